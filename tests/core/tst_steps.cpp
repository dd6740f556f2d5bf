// List-URL step counters: visits that write the advanced counters back into the line, the
// sub-loop running inside the step counters, time-tag fields and the preview.
#include "core/random.h"
#include "core/steps.h"
#include <QtTest>

// Each data row gives a line, the addresses expected from it and sometimes the line left behind.
// The visit tests pass one string to tag_steps again and again, so the counters' state lives in
// that string: what one call writes back is what the next call reads. The preview tests list the
// coming addresses and expect the line untouched. The lower-level parser, stepper and padding are
// checked directly in one test. All of them run under a fixed clock installed before each test, so
// time tags give known text.
class TstSteps : public QObject {
    Q_OBJECT
    WhFixedClock clock{QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9))};

private slots:
    // QtTest runs this before each test function and each data row. It installs the same clock
    // object without resetting its time, so once timeFieldFollowsTheClock has moved it to 6 March
    // the later tests see that day; the preview rows read only the year.
    void init() { clock_set(&clock); }
    void cleanup() { clock_set(nullptr); }

    void visits_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("lineafter");
        // A tag holds form, start, end, step and current value. A visit shows the current value
        // and writes back the next one, so after 1, 2, 3, 1 the line is left at 2.
        QTest::newRow("loop") << "p<%s=loop,1,3,1,1%>.html" << QStringList{"p1.html", "p2.html", "p3.html", "p1.html"}
                              << "p<%s=loop,1,3,1,2%>.html";
        QTest::newRow("noloop") << "p<%s=noloop,1,3,1,1%>.html"
                                << QStringList{"p1.html", "p2.html", "p3.html", "p3.html"} << "p<%s=noloop,1,3,1,3%>.html";
        // The shown value and the one written back are both padded. The rows here fit a width
        // equal to the shorter bound as written: 01 and 10 give two digits, while 10 and 1 in the
        // next row give one, so 7 stays 7.
        QTest::newRow("padded") << "<%s=loop,01,10,1,09%>" << QStringList{"09", "10", "01"} << "<%s=loop,01,10,1,02%>";
        QTest::newRow("downwards") << "<%s=noloop,10,1,3,10%>" << QStringList{"10", "7", "4", "1", "1"}
                                   << "<%s=noloop,10,1,3,1%>";
        // The current value 2 lies outside 5 to 9, so the first visit shows 5, the second 6, and 7
        // is written back.
        QTest::newRow("clamped") << "<%s=loop,5,9,1,2%>" << QStringList{"5", "6"} << "<%s=loop,5,9,1,7%>";
        // 51 plus 50 would be 101, past the end, so the counter shows 100 first and wraps to 1 on
        // the visit after that.
        QTest::newRow("no padding") << "<%s=loop,1,100,50,1%>" << QStringList{"1", "51", "100", "1"}
                                    << "<%s=loop,1,100,50,51%>";
        // Step counters do not carry into each other like digits: both advance on each visit, from
        // 1-6 to 2-5.
        QTest::newRow("two counters") << "<%s=loop,1,2,1,1%>-<%s=loop,5,6,1,6%>" << QStringList{"1-6", "2-5", "1-6"}
                                       << "<%s=loop,1,2,1,2%>-<%s=loop,5,6,1,5%>";
        // The first counter's advanced tag reads like the second's tag as it stands: each
        // counter still advances its own tag.
        QTest::newRow("advanced tag reads like the next") << "<%s=loop,1,3,1,1%>-<%s=loop,1,3,1,2%>"
                                                           << QStringList{"1-2", "2-3", "3-1", "1-2"}
                                                           << "<%s=loop,1,3,1,2%>-<%s=loop,1,3,1,3%>";
        // The step counters wait while the subloop runs and move together when it wraps, after
        // 1/2/2. Five visits bring them back to 1 and 2, so only the subloop differs in the line
        // left behind.
        QTest::newRow("advanced tag reads like the next, with a subloop")
            << "<%s=loop,1,2,1,1%>/<%s=loop,1,2,1,2%>/<%l=loop,1,2,1,1%>"
            << QStringList{"1/2/1", "1/2/2", "2/1/1", "2/1/2", "1/2/1"}
            << "<%s=loop,1,2,1,1%>/<%s=loop,1,2,1,2%>/<%l=loop,1,2,1,2%>";
        QTest::newRow("nested") << "a<%s=loop,1,2,1,1%>b<%l=loop,1,3,1,1%>"
                                << QStringList{"a1b1", "a1b2", "a1b3", "a2b1", "a2b2", "a2b3", "a1b1"}
                                << "a<%s=loop,1,2,1,1%>b<%l=loop,1,3,1,2%>";
        // A subloop wraps even when written as noloop, and its form is rewritten as loop in the
        // stored line.
        QTest::newRow("subloop wraps anyway") << "x<%l=noloop,1,2,1,1%>" << QStringList{"x1", "x2", "x1"}
                                              << "x<%l=loop,1,2,1,2%>";
        QTest::newRow("zero step holds") << "p<%s=loop,1,3,0,2%>" << QStringList{"p2", "p2"} << "p<%s=loop,1,3,0,2%>";
        // With four fields the current value is missing. The tag yields nothing in the address but
        // stays in the line.
        QTest::newRow("no counter") << "p<%s=loop,1,3,1%>.html" << QStringList{"p.html", "p.html"}
                                    << "p<%s=loop,1,3,1%>.html";
        // The malformed subloop stays as text and does not hold the step counter back. The line
        // ends as it began because two visits take the counter from 1 through 2 and back to 1.
        QTest::newRow("bad subloop with step") << "p<%s=loop,1,2,1,1%><%l=x%>" << QStringList{"p1<%l=x%>", "p2<%l=x%>"}
                                               << "p<%s=loop,1,2,1,1%><%l=x%>";
        QTest::newRow("bad subloop alone") << "p<%l=x%>" << QStringList{"", ""} << "p<%l=x%>";
        // Time tags are resolved in the returned address, never in the stored line, which would
        // otherwise be stuck at one date.
        QTest::newRow("plain line") << "http://s/<[time=yyyy]>/list" << QStringList{"http://s/2026/list"}
                                    << "http://s/<[time=yyyy]>/list";
        // Bounds near the ends of the 64-bit range: a step that would leave the range stops at
        // the end value instead of wrapping round to a value outside the counter's range.
        QTest::newRow("huge upward step")
            << "<%s=noloop,1,9223372036854775807,9223372036854775000,5%>"
            << QStringList{"5", "9223372036854775005", "9223372036854775807", "9223372036854775807"}
            << "<%s=noloop,1,9223372036854775807,9223372036854775000,9223372036854775807%>";
        // From the largest value the step leads to 0, then to -9223372036854775807. One more step
        // would pass the lower limit, so it stops at the end, and the visit after that wraps to
        // the start.
        QTest::newRow("huge downward step")
            << "<%s=loop,9223372036854775807,-9223372036854775808,9223372036854775807,9223372036854775807%>"
            << QStringList{"9223372036854775807", QString(19, '0'), "-9223372036854775807",
                           "-9223372036854775808", "9223372036854775807"}
            << "<%s=loop,9223372036854775807,-9223372036854775808,9223372036854775807," + QString(19, '0') + "%>";
        // Zeros go after the minus sign: "0-5" would be no number, and the counter written
        // back with it would be lost on the next visit.
        QTest::newRow("negative values padded")
            << "p<%s=noloop,-10,100,2,-5%>" << QStringList{"p-05", "p-03", "p-01", "p001"}
            << "p<%s=noloop,-10,100,2,003%>";
        // On the first visit the copy matches the counter's tag apart from case and shows 1 as
        // well. The counter's own tag then moves to 2, the copy no longer matches, and it is left
        // as text.
        QTest::newRow("a copy of a counter's tag in other case shows its value")
            << "p<%s=loop,1,3,1,1%>/<%S=LOOP,1,3,1,1%>" << QStringList{"p1/1", "p2/<%S=LOOP,1,3,1,1%>"}
            << "p<%s=loop,1,3,1,3%>/<%S=LOOP,1,3,1,1%>";
        QTest::newRow("upper case tag is text") << "p<%S=loop,1,3,1,1%>" << QStringList{"p<%S=loop,1,3,1,1%>"}
                                                << "p<%S=loop,1,3,1,1%>";
    }
    void visits()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, urls);
        QFETCH(QString, lineafter);
        QStringList got;
        // The number of expected addresses sets the number of visits, so a row that lists one more
        // address also changes the line expected afterwards.
        for (int i = 0; i < urls.size(); ++i)
            got << tag_steps(line);
        QCOMPARE(got, urls);
        QCOMPARE(line, lineafter);
    }

    // Every counter of a line with tens of thousands of them ticks, in well under a second a
    // visit (each counter's tag was taken out of the whole address one after another).
    void thousandsOfCounters()
    {
        const int count = 50000;
        QString line = QString("<%s=loop,1,3,1,1%>/").repeated(count);
        QElapsedTimer t;
        t.start();
        QCOMPARE(tag_steps(line), QString("1/").repeated(count));
        QCOMPARE(tag_steps(line), QString("2/").repeated(count));
        // One limit covers both visits. The line is about 950,000 characters long, so work that
        // grows with counters times length would overrun it.
        QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(line, QString("<%s=loop,1,3,1,3%>/").repeated(count));
    }

    void timeFieldFollowsTheClock()
    {
        // The current value comes from the clock, so there is nothing to advance: the visit leaves
        // the line as it was, and the date changes only when the clock does.
        QString line = "d<%s=loop,20260101,20261231,1,<[time=yyyymmdd]>%>";
        const QString before = line;
        QCOMPARE(tag_steps(line), QString("d20260305"));
        QCOMPARE(line, before);
        clock.set(QDateTime(QDate(2026, 3, 6), QTime(0, 0)));
        QCOMPARE(tag_steps(line), QString("d20260306"));
        // A time tag as the start counts from today's date.
        QString from = "<%s=noloop,<[time=yyyymmdd]>,20261231,1,1%>";
        // The start resolves to 20260306 and the stored current value 1 lies below it, so the
        // visit shows the start. Only the current field is rewritten, to 20260307; the start stays
        // a time tag.
        QCOMPARE(tag_steps(from), QString("20260306"));
        QCOMPARE(from, QString("<%s=noloop,<[time=yyyymmdd]>,20261231,1,20260307%>"));
    }

    void parsing()
    {
        qint64 start = 0, end = 0, current = 0, step = 0;
        bool loops = false, up = false;
        int width = 0;
        // Blanks around the fields are ignored. Start 10 above end 1 makes the counter run
        // downwards, the width 2 comes from the written bounds, and the current value 50, out of
        // range, becomes 10.
        QVERIFY(steploop_parse(" loop , 10 , 01 , 2 , 50 ", start, end, loops, up, width, current, step));
        QCOMPARE(start, 10);
        QCOMPARE(end, 1);
        QVERIFY(loops);
        QVERIFY(!up);
        QCOMPARE(width, 2);
        QCOMPARE(current, 10);
        QCOMPARE(step, 2);
        QVERIFY(!steploop_parse("loop,1,2,1", start, end, loops, up, width, current, step));
        QVERIFY(!steploop_parse("loop,a,2,1,1", start, end, loops, up, width, current, step));
        // The form word is compared with case: LOOP still parses, but the counter does not wrap.
        QVERIFY(steploop_parse("LOOP,1,2,1,1", start, end, loops, up, width, current, step));
        QVERIFY(!loops);

        QString form = "loop,1,3,1,3";
        // The value returned is the current one; the form is rewritten for the next call. With
        // true as the second argument, as the second case shows, noloop wraps too and becomes
        // loop.
        QCOMPARE(steploop_next(form, false), QString("3"));
        QCOMPARE(form, QString("loop,1,3,1,1"));
        form = "noloop,1,3,1,3";
        QCOMPARE(steploop_next(form, true), QString("3"));
        QCOMPARE(form, QString("loop,1,3,1,1"));
        form = "four,1,2,3";
        QCOMPARE(steploop_next(form, false), QString());
        QCOMPARE(form, QString("four,1,2,3"));

        QCOMPARE(num_pad(3, 7), QString("007"));
        QCOMPARE(num_pad(2, 123), QString("123"));
        // The minus sign counts towards the width. A number longer than the width is never cut,
        // and the last check shows that a request for 40 characters yields 21.
        QCOMPARE(num_pad(3, -7), QString("-07"));
        QCOMPARE(num_pad(2, -7), QString("-7"));
        QCOMPARE(num_pad(40, 1).size(), 21);
    }

    void preview_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("max");
        QTest::addColumn<QString>("text");
        QTest::newRow("no counters") << "u/<[time=yyyy]>" << 5 << "u/2026";
        // A preview starts at the current value and stops at the end of the first step counter,
        // even for a looping one, instead of wrapping round.
        QTest::newRow("driving counter stops at end") << "p<%s=loop,1,3,1,2%>" << 10 << "p2\r\np3\r\n";
        QTest::newRow("at most max") << "p<%s=loop,1,9,1,1%>" << 2 << "p1\r\np2\r\n";
        QTest::newRow("with subloop") << "a<%s=loop,1,2,1,1%>b<%l=loop,1,2,1,2%>" << 10 << "a1b2\r\na2b1\r\na2b2\r\n";
        // This subloop runs from its current value 2 to 3 and starts again at 2 for the next outer
        // value. The looping one in the row above goes on from 1 instead.
        QTest::newRow("non-wrapping subloop restarts at current")
            << "a<%s=loop,1,2,1,1%>b<%l=noloop,1,3,1,2%>" << 10 << "a1b2\r\na1b3\r\na2b2\r\na2b3\r\n";
        QTest::newRow("subloop only") << "b<%l=loop,1,3,1,2%>" << 10 << "b2\r\nb3\r\n";
        // The first counter decides where the list ends. The second just ticks along and wraps, so
        // the third line shows 1 again.
        QTest::newRow("second counter ticks") << "<%s=loop,1,3,1,1%>-<%s=loop,1,2,1,1%>" << 10 << "1-1\r\n2-2\r\n3-1\r\n";
        QTest::newRow("zero step ends") << "p<%s=loop,1,3,0,1%>" << 10 << "p1\r\n";
        QTest::newRow("zero count") << "p<%s=loop,1,3,1,1%>" << 0 << "";
        QTest::newRow("huge step stops at the end")
            << "p<%s=noloop,1,9223372036854775807,9223372036854775000,5%>" << 10
            << "p5\r\np9223372036854775005\r\np9223372036854775807\r\n";
        QTest::newRow("huge subloop step stops at the end")
            << "p<%l=noloop,1,9223372036854775807,9223372036854775807,1%>" << 10
            << "p1\r\np9223372036854775807\r\n";
        // Neither counter can move towards its end with a step of -1, so the list holds one line
        // rather than running up to the maximum.
        QTest::newRow("negative step ends") << "p<%s=loop,1,3,-1,1%><%l=loop,1,2,-1,1%>" << 10 << "p11\r\n";
    }
    void preview()
    {
        QFETCH(QString, line);
        QFETCH(int, max);
        QFETCH(QString, text);
        const QString before = line;
        QCOMPARE(tag_stepspreview(line, max), text);
        // Unlike a visit, a preview must not advance the stored counters.
        QCOMPARE(line, before);
    }
};

QTEST_GUILESS_MAIN(TstSteps)
#include "tst_steps.moc"
