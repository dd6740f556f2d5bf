// The rewrite: synonym table, paragraph shuffle and the worker's job hand-over.
#include "core/logsink.h"
#include "core/net/fetch.h"
#include "core/runstate.h"
#include "engine/rewrite.h"
#include <QCryptographicHash>
#include <QTimer>
#include <QtTest>

namespace {
// Keeps the Info lines with their colours.
class Lines : public LogSink {
public:
    QList<QPair<QString, TColor>> info;
    void append(LogView view, const QString &text, TColor colour) override
    {
        if (view == LogView::Info)
            info.append({text, colour});
    }
    void blankline(LogView) override {}
    void clearviews() override {}
};

// A job that keeps the worker busy for a good while.
void bigjob(QString &text, QString &table)
{
    // Every line rewrites every character of the text.
    text = QString(300000, QChar(0x4e00));
    for (int i = 0; i < 4000; ++i)
        table += QStringLiteral("一=一\r\n");
}
} // namespace

class TstRewrite : public QObject {
    Q_OBJECT

    static QString rewrite(const QString &text, const QString &table, const QString &sep, quint32 seed = 1)
    {
        QRandomGenerator rng(seed);
        return syn_apply(text, syn_parse(table, sep), random_from(rng));
    }
private slots:
    void synonyms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("sep");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lines act in order") << "好" << "好=佳\r\n佳=美" << "=" << "美";
        QTest::newRow("no replacement deletes") << "旧书旧报" << "旧=" << "=" << "书报";
        QTest::newRow("line beginning with separator ignored") << "旧书" << "=旧" << "=" << "旧书";
        QTest::newRow("two-character separator") << "甲方" << "甲||乙" << "||" << "乙方";
        QTest::newRow("any case") << "Apple apple APPLE" << "apple=pear" << "=" << "pear pear pear";
        QTest::newRow("LF and CR lines, blanks at line end") << "ab" << "a=x  \nb=y\r" << "=" << "xy";
        QTest::newRow("empty table") << "abc" << "" << "=" << "abc";
        QTest::newRow("separator case-sensitive") << "aXb" << "aXb" << "x" << "aXb";
    }
    void synonyms()
    {
        QFETCH(QString, text);
        QFETCH(QString, table);
        QFETCH(QString, sep);
        QFETCH(QString, expected);
        QCOMPARE(rewrite(text, table, sep), expected);
    }

    // Generated tables and texts with fixed random draws, pinned to the outputs the
    // line-by-line rewrite gives: chains (a line acting on what an earlier one wrote),
    // alternatives, deletions, any case (with the folding of special letters), characters
    // outside the BMP and words across the 100,000-character pieces.
    void synonymsPinned_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("sep");
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<QString>("expected");   // the output, or its SHA-1 when long

        // Words of kmin..kmax characters; alternatives no longer than kmin, so the text never
        // grows without bound while lines act on what earlier lines wrote.
        auto gen = [](quint32 seed, const QString &alphabet, int textlen, int lines, int kmin, int kmax,
                      const QString &sep) {
            QRandomGenerator r(seed);
            auto word = [&](int lo, int hi) {
                QString w;
                const int n = lo + int(r.bounded(hi - lo + 1));
                for (int i = 0; i < n; ++i)
                    w += alphabet.at(int(r.bounded(int(alphabet.size()))));
                return w;
            };
            QString text;
            while (text.size() < textlen)
                text += word(1, 6) + (r.bounded(4) == 0 ? QStringLiteral(" ") : QString());
            QString table;
            for (int i = 0; i < lines; ++i) {
                table += word(kmin, kmax);
                const int alts = int(r.bounded(4));
                if (alts == 0)
                    table += sep;
                for (int a = 0; a < alts; ++a)
                    table += sep + word(1, kmin);
                table += i % 3 == 0 ? QStringLiteral("\r\n") : QStringLiteral("\n");
            }
            return QPair<QString, QString>(text, table);
        };
        const QString cjk = QStringLiteral("的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种面而方后多定行学法所民得经");
        const QString latin = QStringLiteral("abcdeABCDE");
        const QString special = QStringLiteral("sSſßkKKσΣςİiIµμ");
        const QString astral = QString::fromUcs4(U"a\U00010400\U00010428\U0001F600b");
        struct Case {
            const char *name;
            QString alphabet;
            int textlen, lines, kmin, kmax;
            QString sep;
        };
        const QList<Case> cases = {
            {"CJK, short table", cjk, 400, 60, 1, 2, QStringLiteral("=")},
            {"CJK, long table", cjk, 20000, 3000, 2, 3, QStringLiteral("=")},
            {"Latin in any case", latin, 3000, 400, 2, 3, QStringLiteral("=")},
            {"special case folding", special, 2000, 300, 1, 2, QStringLiteral("=")},
            {"outside the BMP", astral, 2000, 200, 1, 3, QStringLiteral("=")},
            {"two-character separator", latin, 2000, 200, 2, 3, QStringLiteral("||")},
            {"pieces of 100,000 characters", latin, 250000, 300, 3, 4, QStringLiteral("=")},
        };
        const QList<QByteArray> expected = {
            "4f61e4de0524dcd953f1278cc94692ffa9f963d6", "9dfc178b74a0d656416771c62dfc5741abc8fa22",
            "a34b2bab1af95ee5db407711831c4e8b85320874", "8271119cf90ba563f70bb73da9c2195ff884d1e7",
            "a73a01a35bab0ba2a778fb7cf732ed263f0fee62", "659d9b6eef27cb614cd52cb600790d9f29255e74",
            "5dd293f900360eda000315eed914b2a92ba0e719",
        };
        for (int i = 0; i < cases.size(); ++i) {
            const Case &c = cases[i];
            const auto [text, table] = gen(100 + quint32(i), c.alphabet, c.textlen, c.lines, c.kmin, c.kmax, c.sep);
            QTest::newRow(c.name) << text << table << c.sep << quint32(7 + i) << QString::fromLatin1(expected[i]);
        }
        QTest::newRow("replacement holds its own word") << "aXa" << "a=aa\nAA=b" << "=" << 1u << "bXb";
        QTest::newRow("replacement makes a later word") << "abc" << "b=xy\nAxY=q\nyc=z" << "=" << 1u << "qc";
        QTest::newRow("deletion joins a later word") << "aXbXc" << "X=\nab=1\nbc=2" << "=" << 1u << "1c";
    }
    void synonymsPinned()
    {
        QFETCH(QString, text);
        QFETCH(QString, table);
        QFETCH(QString, sep);
        QFETCH(quint32, seed);
        QFETCH(QString, expected);
        const QString out = rewrite(text, table, sep, seed);
        QVERIFY(out != text);
        if (expected.size() == 40)
            QCOMPARE(QString::fromLatin1(QCryptographicHash::hash(out.toUtf8(), QCryptographicHash::Sha1).toHex()),
                     expected);
        else
            QCOMPARE(out, expected);
    }

    void alternativesDrawnPerLine()
    {
        const QList<SynLine> l = syn_parse("天=日==昊", "=");
        QCOMPARE(l.size(), 1);
        QCOMPARE(l[0].choices, QStringList({"日", "昊"}));
        QSet<QString> seen;
        for (quint32 seed = 1; seed < 40; ++seed) {
            const QString r = rewrite("天天", "天=日==昊", "=", seed);
            QVERIFY(r == "日日" || r == "昊昊");   // one draw per line and piece
            seen << r;
        }
        QCOMPARE(seen.size(), 2);
    }

    void wordAcrossPieceBoundaryIsKept()
    {
        QString text(99999, 'x');
        text += "ab";
        const QString r = rewrite(text, "ab=Z\nxx=y", "=");
        QVERIFY(r.endsWith("ab"));
        QVERIFY(!r.contains("xx"));
    }

    // Lines that feed on each other double the text with every line ("a=aa" forty times would
    // ask for a trillion times its memory): the rewrite ends where the text would pass the
    // largest text the program takes, with the text as far as it got.
    void growthEndsAtTheLimit_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("count");
        QTest::newRow("one piece") << "a" << 1000;
        QTest::newRow("several pieces") << "a" << 250000;
        QTest::newRow("word outside the BMP") << QString::fromUcs4(U"\U0001F600") << 1000;
    }
    void growthEndsAtTheLimit()
    {
        QFETCH(QString, unit);
        QFETCH(int, count);
        const QString text = unit.repeated(count);
        const qint64 saved = net_replylimit;
        net_replylimit = 4 << 20;
        const QString out = rewrite(text, (unit + "=" + unit + unit + "\r\n").repeated(40), "=");
        net_replylimit = saved;
        QVERIFY2(out.size() > text.size() && out.size() <= 4 << 20, qPrintable(QString::number(out.size())));
        QCOMPARE(out.count(unit) * unit.size(), out.size());
    }

    void shuffleMoves_data()
    {
        QTest::addColumn<int>("paragraphs");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("moves");
        QTest::newRow("25 paragraphs strength 3") << 25 << 3 << 9;
        QTest::newRow("9 characters, two paragraphs, strength 1") << 2 << 1 << 1;
        QTest::newRow("capped at paragraphs - 1") << 3 << 10 << 2;
        QTest::newRow("one paragraph") << 1 << 5 << 0;
    }
    void shuffleMoves()
    {
        QFETCH(int, paragraphs);
        QFETCH(int, level);
        QFETCH(int, moves);
        QStringList p;
        for (int i = 0; i < paragraphs; ++i)
            p << QString("<p>%1").arg(i, 2, 10, QChar('0'));
        const QString text = paragraphs == 2 ? QString("<p>a<p>bcd") : p.join(QString());
        // Every move takes a paragraph out and puts it back: two draws.
        int draws = 0;
        QRandomGenerator rng(5);
        const QString out = para_shuffle(text, level, [&](quint32 bound) { ++draws; return rng.bounded(bound); });
        QCOMPARE(draws, 2 * moves);
        QStringList a = out.split("<p>", Qt::SkipEmptyParts), b = text.split("<p>", Qt::SkipEmptyParts);
        a.sort();
        b.sort();
        QCOMPARE(a, b);   // nothing lost, nothing doubled
    }

    void shuffleLimits()
    {
        QRandomGenerator rng(3);
        QCOMPARE(para_shuffle("<p>a<p>b", 5, random_from(rng)), QString("<p>a<p>b"));   // 8 characters: never
        QCOMPARE(para_shuffle("<p>abc<p>def", 0, random_from(rng)), QString("<p>abc<p>def"));
        // Pages stay pages: paragraphs never cross "#-0-#".
        const QString paged = "<p>1<p>2<p>3#-0-#<p>4<p>5<p>6";
        for (quint32 s = 0; s < 10; ++s) {
            QRandomGenerator r(s);
            const QStringList pages = para_shuffle(paged, 10, random_from(r)).split("#-0-#");
            QCOMPARE(pages.size(), 2);
            QVERIFY(pages[0].contains("1") && pages[0].contains("2") && pages[0].contains("3"));
        }
        QRandomGenerator r2(7);
        const QString br = para_shuffle("head<BR>one<br/>two<Br>three", 10, random_from(r2));
        QVERIFY(br.contains("<BR>one") && br.contains("<br/>two") && br.contains("<Br>three") && br.contains("head"));
    }

    void workerHandsBackByJob()
    {
        Tsynthread worker;
        TRsynword job;
        job.sourcetxt = "好";
        job.synwords = "好=佳";
        const quint64 first = worker.beginsyn(job, 1);
        QString result;
        auto wait = [&](quint64 id) {
            QDeadlineTimer dl(10000);
            while (!dl.hasExpired()) {
                if (worker.take(id, result))
                    return true;
                QTest::qWait(5);
            }
            return false;
        };
        QVERIFY(wait(first));
        QCOMPARE(result, QString("佳"));

        // An abandoned job's result is never handed to the next job.
        TRsynword big;
        big.sourcetxt = QString(300000, QChar(0x4e00));
        for (int i = 0; i < 2000; ++i)
            big.synwords += QString("%1=x\r\n").arg(QChar(0x4e00 + i % 50));
        const quint64 abandoned = worker.beginsyn(big, 2);
        worker.giveup(abandoned);
        job.sourcetxt = "佳";
        job.synwords = "佳=美";
        const quint64 second = worker.beginsyn(job, 3);
        QVERIFY(wait(second));
        QCOMPARE(result, QString("美"));
        QVERIFY(!worker.take(abandoned, result));
        worker.shutdown();
    }

    // The GUI side hands the job to the worker and waits while pumping events.
    void dosynwordThroughWorker()
    {
        Tsynthread worker;
        stopflag = false;
        idlecount = 0;
        nettimeout = 60;
        QCOMPARE(dosynword(&worker, "好文", "好=佳\r\n佳=美", "=", 0), QString("美文"));
        QCOMPARE(dosynword(&worker, "  ", "好=佳", "=", 0), QString("  "));   // blank: nothing to do
        QVERIFY(!netflag);
    }

    void dosynwordGivesUp_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::addColumn<QString>("warning");
        QTest::newRow("time-out") << false << "警告：伪原创超时";
        QTest::newRow("stop") << true << "警告：运行中止";
    }
    // A job that outlasts the time-out (or is stopped) is given up with a purple line; the
    // article goes on with the text as it stands, and the next job gets its own result.
    void dosynwordGivesUp()
    {
        QFETCH(bool, stop);
        QFETCH(QString, warning);
        Lines lines;
        set_logsink(&lines);
        Tsynthread worker;
        stopflag = false;
        idlecount = 0;
        nettimeout = stop ? 60 : 0;
        // The main window's tick counts idle seconds; here a faster one does.
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            ++idlecount;
            if (stop)
                stopflag = true;
        });
        ticker.start(30);
        QString text, table;
        bigjob(text, table);
        QElapsedTimer t;
        t.start();
        const QString out = dosynword(&worker, text, table, "=", 0);
        ticker.stop();
        set_logsink(nullptr);
        QVERIFY(t.elapsed() < 5000);
        QCOMPARE(lines.info.size(), 1);
        QCOMPARE(lines.info[0].first, warning);
        QCOMPARE(lines.info[0].second, logcolor::purple);
        QCOMPARE(out.size() > 0, true);
        if (!stop)
            QCOMPARE(out, text);
        QVERIFY(!netflag);

        stopflag = false;
        idlecount = 0;
        nettimeout = 60;
        QCOMPARE(dosynword(&worker, "好", "好=佳", "=", 0), QString("佳"));
    }

    // Stop while the job still waits behind one the worker is busy with: the job is withdrawn
    // and the article goes on at once with its text unchanged, instead of waiting out the
    // whole time-out for a result that never comes.
    void stopWhileTheJobWaits()
    {
        Lines lines;
        set_logsink(&lines);
        Tsynthread worker;
        QString text, table;
        bigjob(text, table);
        TRsynword busy;
        busy.sourcetxt = text;
        busy.synwords = table;
        const quint64 first = worker.beginsyn(busy, 1);
        QTest::qWait(200); // the worker takes it up
        QVERIFY(worker.busy());
        stopflag = true;
        idlecount = 0;
        nettimeout = 30;
        QElapsedTimer t;
        t.start();
        const QString out = dosynword(&worker, "好文", "好=佳", "=", 0);
        const qint64 waited = t.elapsed();
        stopflag = false;
        set_logsink(nullptr);
        QCOMPARE(out, QString("好文"));
        QVERIFY2(waited < 3000, qPrintable(QString::number(waited) + " ms"));
        QCOMPARE(lines.info.size(), 1);
        QCOMPARE(lines.info[0].first, QString("警告：运行中止"));
        QVERIFY(!netflag);
        worker.giveup(first);
        // The worker is free for the next job, which gets its own result.
        idlecount = 0;
        nettimeout = 60;
        QCOMPARE(dosynword(&worker, "好", "好=佳", "=", 0), QString("佳"));
    }
};

QTEST_GUILESS_MAIN(TstRewrite)
#include "tst_rewrite.moc"
