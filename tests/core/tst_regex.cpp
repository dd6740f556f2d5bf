// Regular-expression helpers: anchoring, escaping, templates, joins, replacement with "$n",
// the pattern cache, and robustness against bad patterns, lone surrogates and huge pages.
#include "core/cleanuptags.h"
#include "core/regex.h"
#include "core/runstate.h"
#include "support/eventgaps.h"
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <thread>
#include <vector>
#include <QtTest>

class TstRegex : public QObject {
    Q_OBJECT
private slots:
    void anchor_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("anchored");
        QTest::newRow("leading run") << "[\\s\\S]*?abc" << "^[\\s\\S]*?abc";
        QTest::newRow("trailing group") << "abc([\\s\\S]*?)" << "abc([\\s\\S]*?)$";
        QTest::newRow("named group") << "(?<title>[\\s\\S]*?)</a>" << "^(?<title>[\\s\\S]*?)</a>";
        QTest::newRow("middle only") << "a[\\s\\S]*?b" << "a[\\s\\S]*?b";
        QTest::newRow("both") << "([\\s\\S]*?)x[\\s\\S]*?" << "^([\\s\\S]*?)x[\\s\\S]*?$";
    }
    void anchor()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, anchored);
        QCOMPARE(reg_anchor(pattern), anchored);
    }

    void literal()
    {
        QCOMPARE(reg_escape("(1+1)*2"), QString("\\(1\\+1\\)\\*2"));
        QCOMPARE(reg_escape("\\"), QString("\\\\"));
        QCOMPARE(reg_escape("[a]{b}^$.|?"), QString("\\[a\\]\\{b\\}\\^\\$\\.\\|\\?"));
        QCOMPARE(reg_literal("a.b\r\n\r\nc"), QString("a\\.b\\s+c"));
        QCOMPARE(reg_literal("a\tb c"), QString("a\tb c"));
        QCOMPARE(reg_literal(""), QString());
        // The literal pattern matches the text itself and white space of any kind for its breaks.
        QVERIFY(reg_test(reg_literal("x(1)\r\ny"), "..x(1) \t y.."));
    }

    // A text made literal matches itself, also when it holds line separators that the
    // engine's white space does not cover (NEL, U+2028, U+2029): they stay literal
    // characters, and only the ASCII breaks become runs of white space.
    void literalMatchesItself_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("next line") << QString("a") + QChar(0x85) + "b" << QString("a") + QChar(0x85) + "b";
        QTest::newRow("line separator") << QString("a") + QChar(0x2028) + "b" << QString("a") + QChar(0x2028) + "b";
        QTest::newRow("paragraph separator") << QString("a") + QChar(0x2029) + "b" << QString("a") + QChar(0x2029) + "b";
        QTest::newRow("vertical tab and form feed") << "a\v\fb" << "a\\s+b";
    }
    void literalMatchesItself()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QCOMPARE(reg_literal(text), pattern);
        QVERIFY(reg_test(reg_literal(text), text));
    }

    void matchItems()
    {
        Tregpara rows;
        reg_matchitems("<li><%title%></li>", "<LI>A</LI><li>B</li>", rows, true);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0], Tregrow({{"title", "A"}}));
        QCOMPARE(rows[1], Tregrow({{"title", "B"}}));

        reg_matchitems("<li><%title%></li>", "<LI>A</LI><li>B</li>", rows, false);
        QCOMPARE(rows.size(), 1);

        // Pairs come in the fixed order, whatever the order in the template.
        reg_matchitems("<a title=\"<%title%>\" href=\"<%fileid%>\"><%itemdata%></a>",
                       "<a title=\"T\" href=\"/1.html\">x</a>", rows, true);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0], Tregrow({{"fileid", "/1.html"}, {"title", "T"}, {"itemdata1", "x"}}));

        // "<%var%>" skips anything; line breaks of the template match any white space.
        reg_matchitems("<b><%var%>:<%content%>\r\n</b>", "<b>skip:kept </b>", rows, true);
        QCOMPARE(rows, Tregpara({Tregrow({{"content", "kept"}})}));

        // A template that begins with a capture tag captures from the start of the text.
        reg_matchitems("<%title%></a>", "one</a>two</a>", rows, true);
        QCOMPARE(rows, Tregpara({Tregrow({{"title", "one"}})}));
    }

    void matchItemsFailures()
    {
        Tregpara rows{Tregrow({{"x", "y"}})};
        reg_matchitems("<%title%>-<%title%>", "a-b", rows, true);
        QVERIFY(rows.isEmpty());
        rows = {Tregrow({{"x", "y"}})};
        reg_matchitems("", "a-b", rows, true);
        QCOMPARE(rows.size(), 1);
        reg_matchitems("<%title%>", " \r\n", rows, true);
        QCOMPARE(rows.size(), 1);
        // Metacharacters of the template are literal.
        reg_matchitems("(<%title%>)", "x(y)z", rows, true);
        QCOMPARE(rows, Tregpara({Tregrow({{"title", "y"}})}));
    }

    void matchAll()
    {
        Tregarray table{{"old"}};
        reg_matchall("(a)|(b)", "xaybz", table, true);
        QCOMPARE(table, Tregarray({{"a", "a", ""}, {"b", "", "b"}}));
        reg_matchall("(a)|(b)", "xaybz", table, false);
        QCOMPARE(table.size(), 1);
        reg_matchall("(", "xaybz", table, true);
        QVERIFY(table.isEmpty());
        table = {{"kept"}};
        reg_matchall("", "xaybz", table, true);
        QCOMPARE(table, Tregarray({{"kept"}}));
    }

    void joinAndFirst()
    {
        QCOMPARE(reg_joinall("<i>([\\s\\S]*?)</i>", "<i></i><i>a</i><i></i><i>b</i>", "#", false), QString("a##b"));
        QCOMPARE(reg_joinall("x", "xx", "#", false), QString());
        QCOMPARE(reg_joinall("(", "xx", "#", false), QString());
        QCOMPARE(reg_joinall("<ul>([\\s\\S]*?)</ul>", "<UL>1</UL><ul>2</ul>", "", false), QString("12"));
        QCOMPARE(reg_joinall("([\\s\\S]*?)</ul>", "a</ul>b</ul>", "|", true), QString("a"));
        QCOMPARE(reg_first("b", "abc", false), QString());
        QCOMPARE(reg_first("a(b)", "xABc", false), QString("B"));
        QCOMPARE(reg_first("a([\\s\\S]*?)", "xabc", true), QString("bc"));
        QCOMPARE(reg_first("a(q)?b", "ab", false), QString());
    }

    void testing()
    {
        QVERIFY(reg_test("AB", "xaby", true));
        QVERIFY(!reg_test("AB", "xaby", false));
        QVERIFY(!reg_test(" ", "x", true));
        QVERIFY(!reg_test("x", " ", true));
        QVERIFY(!reg_test("(", "(", true));
    }

    void replace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("repl");
        QTest::addColumn<bool>("dollar");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("result");
        QTest::newRow("dollar literal") << "x=5" << "(\\d)" << "[$1]" << false << true << "x=[$1]";
        QTest::newRow("dollar group") << "x=5" << "(\\d)" << "[$1]" << true << true << "x=[5]";
        QTest::newRow("backslash literal") << "a" << "a" << "\\n\\" << true << true << "\\n\\";
        QTest::newRow("group not taking part") << "ab" << "(x)?b" << "[$1]" << true << true << "a[]";
        QTest::newRow("missing group stays") << "ab" << "b" << "$5" << true << true << "a$5";
        QTest::newRow("two digits") << "abcdefghijk" << "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)" << "$11$1" << true << true << "ka";
        QTest::newRow("one digit then text") << "ab" << "(a)(b)" << "$10" << true << true << "a0";
        QTest::newRow("named") << "ab" << "(?<n>a)" << "${n}!" << true << true << "a!b";
        QTest::newRow("first only") << "a1b2" << "\\d" << "#" << false << false << "a#b2";
        QTest::newRow("all") << "a1b2" << "\\d" << "#" << false << true << "a#b#";
        QTest::newRow("case ignored") << "ABab" << "ab" << "x" << false << true << "xx";
        QTest::newRow("invalid pattern") << "a(b" << "(" << "x" << false << true << "a(b";
        QTest::newRow("blank text") << "  " << "\\s" << "x" << false << true << "  ";
        QTest::newRow("empty matches") << "ab" << "x*" << "-" << false << true << "-a-b-";
        QTest::newRow("empty match after the last") << "abx" << "x*" << "-" << false << true << "-a-b--";
    }
    void replace()
    {
        QFETCH(QString, text);
        QFETCH(QString, pattern);
        QFETCH(QString, repl);
        QFETCH(bool, dollar);
        QFETCH(bool, all);
        QFETCH(QString, result);
        QCOMPARE(reg_replace(text, pattern, repl, dollar, true, all), result);
    }

    void loneSurrogate()
    {
        const QString lone = QString("<li>a") + QChar(0xD800) + "</li><li>b</li>";
        Tregpara rows;
        reg_matchitems("<li><%title%></li>", lone, rows, true);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0][0].value, QString("a") + QChar(0xD800)); // the subject's own text
        QCOMPARE(rows[1][0].value, QString("b"));
        QCOMPARE(reg_replace(lone, "b", "c", false), QString("<li>a") + QChar(0xD800) + "</li><li>c</li>");
        QVERIFY(reg_test("li", QString(QChar(0xDC00)) + "li"));
        // A lone surrogate is matched as U+FFFD, with case kept or not.
        for (const bool ignorecase : {false, true})
            QVERIFY(reg_test(QString("a") + QChar(0xFFFD) + "b", QString("a") + QChar(0xDFFF) + "b", ignorecase));
        // Found wherever it stands, as one character of its own.
        for (const QChar lonely : {QChar(0xD800), QChar(0xDBFF), QChar(0xDC00), QChar(0xDFFF)})
            for (const int at : {0, 1, 2, 3, 4, 5, 254, 255, 256, 257, 1027})
                for (const int after : {0, 1, 2, 3, 300}) {
                    const QString t = QString(at, QLatin1Char('a')) + "x" + lonely + "x" + QString(after, QLatin1Char('a'));
                    QCOMPARE(reg_first("x(.)x", t, false), QString(lonely));
                }
        // A proper pair is matched as one character.
        const QString pair = QString::fromUcs4(U"x\U0001F600y");
        QCOMPARE(reg_first("x(.)y", pair, false), QString::fromUcs4(U"\U0001F600"));
    }

    // The matching loops call the engine directly; every match, group and replacement must be
    // what the platform's classes give for the same pattern and options: empty matches (the
    // next attempt one character on, a surrogate pair counting as one), case folding beyond
    // ASCII, groups that did not take part, named groups and every "$" form of replacements.
    void loopsAgreeWithPlatform_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ignorecase");
        const QString astral = QString::fromUcs4(U"a\U0001F600b\U00010400");
        QTest::newRow("empty matches") << "x*" << "axxb" << true;
        QTest::newRow("empty matches over a surrogate pair") << "" << astral << true;
        QTest::newRow("lazy run alone") << "[\\s\\S]*?" << "ab\r\ncd" << true;
        QTest::newRow("empty at CR LF") << "(?=\\n)|$" << "a\r\nb\r\n" << true;
        QTest::newRow("optional groups") << "(a)|(b)(c)?" << "abcab" << true;
        QTest::newRow("named groups") << "<li>(?<title>[\\s\\S]*?)</li>" << "<LI>A</li><li>b</LI>" << true;
        QTest::newRow("case beyond ASCII") << "σ(k)ſ" << "ΣKSσkS ςKs" << true;
        QTest::newRow("case kept") << "Ab" << "ab AB Ab" << false;
        QTest::newRow("dot and pairs") << "(.)" << astral << true;
        QTest::newRow("back-reference") << "(a+)b\\1" << "aabaa ab a" << true;
        QTest::newRow("anchors") << "^a|b$" << "ab\nab" << true;
        QTest::newRow("no match") << "z" << "abc" << true;
        // Literal pieces joined by lazy runs, as templates and cleanup rules write them.
        const QString items = "<LI><A HREF=\"/a/1.html\">第1条 News</a></li>\r\n<li><a href=\"/b\"></A>"
                              "<li><a href=\"x\">unfinished";
        QTest::newRow("template pieces") << "<li><a href=\"(?<fileid>[\\s\\S]*?)\">(?<title>[\\s\\S]*?)</a>" << items
                                         << true;
        QTest::newRow("template pieces, case kept")
            << "<li><a href=\"(?<fileid>[\\s\\S]*?)\">(?<title>[\\s\\S]*?)</a>" << items << false;
        QTest::newRow("overlapping pieces") << "aab[\\s\\S]*?ab" << "aaab aab ab aaabab aab" << true;
        QTest::newRow("Kelvin sign and long s") << "sk([\\s\\S]*?)ks"
                                                << QString("S") + QChar(0x212A) + "1K" + QChar(0x17F) + " sk2ks" << true;
        QTest::newRow("Kelvin sign, case kept") << "sk([\\s\\S]*?)ks"
                                                << QString("s") + QChar(0x212A) + "1ks sk2ks" << false;
        QTest::newRow("one-character pieces across blocks")
            << "a([\\s\\S]*?)b" << "xxxxxxxAxxxxxxxxxxxxxxxxbxxxxxxxxxxxxxxxxxxxxaxxxxxxxxxxxxxxxxxxxxxxxxB" << true;
        QTest::newRow("CJK and full width") << "第([\\s\\S]*?)条" << "第１条第二条第三" << true;
        QTest::newRow("escaped pieces") << "\\(a\\)[\\s\\S]*?\\$\\.\\{" << "(A)x$.{ (a)$.{" << true;
        QTest::newRow("plain word") << "Copyright" << "copyright COPYRIGHT Copyrigh" << true;
        QTest::newRow("pieces beyond plain case") << "é([\\s\\S]*?)É" << "Éxé éyÉ" << true;
        // A rule's line breaks ("\\s+"), with the blanks of its indentation.
        const QString indented = "<UL>\r\n    <li>a</li>\n\t<li>b</li>\r\n</ul><ul>\n  <li>c</li></ul><ul> x\r\n </ul>";
        QTest::newRow("line breaks of an indented rule")
            << "<ul>\\s+    ([\\s\\S]*?)\\s+</ul>" << indented << true;
        QTest::newRow("line break between pieces") << "</li>\\s+<li>([\\s\\S]*?)</li>" << indented << true;
        QTest::newRow("blanks on both sides") << "a \\s+ b([\\s\\S]*?)c" << "a b a  b a \n\n bxc a \t bc" << true;
        QTest::newRow("line break at the end") << "<ul>([\\s\\S]*?)x\\s+" << indented << true;
        QTest::newRow("line break after a run") << "<li>([\\s\\S]*?)\\s+\\t<li>" << indented << true;
    }

    // Pieces with the line breaks of a rule between them find what the engine finds, on texts of
    // every mix of blanks, line breaks, letters and markup.
    void blankRunsAgreeWithPlatform()
    {
        const QStringList patterns = {
            "a\\s+b([\\s\\S]*?)c", "<u>\\s+  ([\\s\\S]*?)\\s+</u>", "a([\\s\\S]*?)\\s+ b\\s+c",
            "a \\s+\\tb[\\s\\S]*?c\\s+", "<u>(?<fileid>[\\s\\S]*?)x\\s+y", "ab\\s+[\\s\\S]*?ba\\s+",
            // A run between two line breaks, as a list area rule of three lines writes it.
            "<u>\\s+([\\s\\S]*?)\\s+</u>", "a\\s+ ([\\s\\S]*?)\\s+ b", "a\\s+\\t([\\s\\S]*?)\\s+b\\s+c",
            "x\\s+[\\s\\S]*?\\s+y([\\s\\S]*?)z", "a\\s+([\\s\\S]*?)\\s+b([\\s\\S]*?)\\s+c",
        };
        const QString alphabet = QStringLiteral("ab c\t\r\n<u>/xyzAB    \n\n");
        quint32 seed = 12345;
        auto next = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 16) & 0x7fff;
        };
        int compared = 0;
        for (int round = 0; round < 6000; ++round) {
            QString text;
            const int n = 1 + int(next() % 40);
            for (int i = 0; i < n; ++i)
                text += alphabet.at(int(next() % alphabet.size()));
            for (const QString &pattern : patterns) {
                const QRegularExpression qre(pattern, QRegularExpression::CaseInsensitiveOption);
                QList<qsizetype> expected, got;
                for (auto it = qre.globalMatch(text); it.hasNext();) {
                    const QRegularExpressionMatch m = it.next();
                    for (int g = 0; g <= qre.captureCount(); ++g)
                        expected << m.capturedStart(g) << m.capturedEnd(g);
                }
                const RegSubject subject(text);
                const RegPattern re = reg_pattern(pattern);
                QVERIFY(reg_each(re, subject, true, [&](const RegMatch &m) {
                    for (int g = 0; g <= re.captureCount(); ++g)
                        got << m.start(g) << m.end(g);
                    return true;
                }));
                QVERIFY2(got == expected, qPrintable(pattern + " on " + QString(text).replace("\r", "\\r").replace("\n", "\\n").replace("\t", "\\t")));
                ++compared;
            }
        }
        QCOMPARE(compared, 6000 * int(patterns.size()));
    }
    void loopsAgreeWithPlatform()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(bool, ignorecase);
        const QRegularExpression qre(pattern, ignorecase ? QRegularExpression::CaseInsensitiveOption
                                                         : QRegularExpression::NoPatternOption);
        QVERIFY(qre.isValid());
        QStringList expected;
        for (auto it = qre.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            QString row;
            for (int g = 0; g <= qre.captureCount(); ++g)
                row += QString("[%1,%2]").arg(m.capturedStart(g)).arg(m.capturedEnd(g));
            expected << row;
        }
        const RegPattern re = reg_pattern(pattern, ignorecase);
        QCOMPARE(re.captureCount(), qre.captureCount());
        for (const QString &name : qre.namedCaptureGroups())
            if (!name.isEmpty())
                QCOMPARE(re.groupIndex(name), int(qre.namedCaptureGroups().indexOf(name)));
        QStringList got;
        const RegSubject subject(text);
        QVERIFY(reg_each(re, subject, true, [&](const RegMatch &m) {
            QString row;
            for (int g = 0; g <= re.captureCount(); ++g)
                row += QString("[%1,%2]").arg(m.start(g)).arg(m.end(g));
            got << row;
            return true;
        }));
        QCOMPARE(got, expected);

        if (pattern.isEmpty())
            return;   // a blank pattern leaves the text as it is (see replace)
        // Replacement with every "$" form, as the platform's matches expand it.
        const QString repl = "<\\|$1|$0|${1}|${title}|$&|$9|$12|$>";
        QString prepared = repl;
        prepared.replace("\\", "\\\\");
        const std::optional<QString> platform = reg_replace_with(
            qre, text, true, [&](const QRegularExpressionMatch &m, const RegSubject &s) { return reg_expand(prepared, m, s); });
        QVERIFY(platform.has_value());
        QCOMPARE(reg_replace(text, pattern, repl, true, ignorecase), *platform);
    }

    // Matching a long page lets pending events run (at most every 50 ms), and only on the
    // window's thread.
    void pumpsWhileMatching()
    {
        QString page;
        for (int i = 0; i < 400000; ++i)
            page += QStringLiteral("<li>%1</li>").arg(i % 10);
        int fired = 0;
        QTimer::singleShot(0, this, [&] { ++fired; });
        QElapsedTimer t;
        t.start();
        Tregarray table;
        reg_matchall("<li>([\\s\\S]*?)</li>", page, table, true);
        QCOMPARE(table.size(), 400000);
        if (t.elapsed() > 60)
            QCOMPARE(fired, 1);

        int other = 0;
        std::thread worker([&] {
            Tregarray rows;
            reg_matchall("<li>([\\s\\S]*?)</li>", page, rows, true);
            other = int(rows.size());
        });
        worker.join();
        QCOMPARE(other, 400000);
    }

    // A pattern that backtracks at every start over a hostile text runs for a second or more
    // inside one call of the engine.  The window keeps handling its events meanwhile (a timer of
    // 10 ms keeps firing), and the result is the one the engine gives.
    void longSearchKeepsTheWindowAnswering_data()
    {
        QTest::addColumn<QString>("routine");
        QTest::addColumn<QString>("expected");
        QTest::newRow("every match") << "matchall" << "ab";
        QTest::newRow("first group") << "first" << "b";
        QTest::newRow("replacement") << "replace" << "!x";
        QTest::newRow("test") << "test" << "true";
    }
    void longSearchKeepsTheWindowAnswering()
    {
        QFETCH(QString, routine);
        QFETCH(QString, expected);
        const QString pattern = "(?:a+)+([bc])";
        const QString text = (QString(22, 'a') + "!").repeated(24) + "!ab";
        testsupport::EventGaps gaps;
        QString got;
        if (routine == "matchall") {
            Tregarray table;
            reg_matchall(pattern, text, table, true);
            got = table.size() == 1 ? table[0].value(0) : QString::number(table.size());
        } else if (routine == "first") {
            got = reg_first(pattern, text, false);
        } else if (routine == "replace") {
            got = reg_replace(text, pattern, "x", false).right(2);
        } else {
            got = reg_test(pattern, text) ? "true" : "false";
        }
        gaps.stop();
        QCOMPARE(got, expected);
        // The events run all along: never more than a fraction of the search goes by without them.
        QVERIFY2(gaps.answering(), qPrintable(gaps.report()));
    }

    // Stop pressed during such a search ends it at once, as a failure of the engine: no table,
    // the text unchanged.  A Stop left over from an earlier run does not end the next search.
    void stopEndsALongSearch_data()
    {
        QTest::addColumn<QString>("routine");
        QTest::newRow("every match") << "matchall";
        QTest::newRow("first group") << "first";
        QTest::newRow("replacement") << "replace";
        QTest::newRow("test") << "test";
    }
    void stopEndsALongSearch()
    {
        QFETCH(QString, routine);
        const QString pattern = "(?:a+)+([bc])";
        const QString text = (QString(22, 'a') + "!").repeated(40) + "ab";
        stopflag = false;
        QTimer::singleShot(200, this, [] { stopflag = true; });
        QElapsedTimer t;
        t.start();
        if (routine == "matchall") {
            Tregarray table{{"old"}};
            reg_matchall(pattern, text, table, true);
            QVERIFY(table.isEmpty());
        } else if (routine == "first") {
            QCOMPARE(reg_first(pattern, text, false), QString());
        } else if (routine == "replace") {
            QCOMPARE(reg_replace(text, pattern, "x", false), text);
        } else {
            QVERIFY(!reg_test(pattern, text));
        }
        QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
        // Stop still set from that run: a search that needs the long way still gets there.
        QVERIFY(stopflag);
        const QString shorter = (QString(20, 'a') + "!").repeated(2) + "ab";
        QCOMPARE(reg_first(pattern, shorter, false), QString("b"));
        stopflag = false;
    }

    void cacheKeepsCaseApart()
    {
        QVERIFY(reg_compile("ab", true).isValid());
        QVERIFY(reg_compile("ab", true).match("AB").hasMatch());
        QVERIFY(!reg_compile("ab", false).match("AB").hasMatch());
        QVERIFY(!reg_compile("(", true).isValid());
    }

    void cacheSharedByThreads()
    {
        // The rewrite thread matches while the window thread does: each works through more
        // patterns than the cache keeps, and every result must still be its own.
        std::atomic<int> wrong{0};
        auto work = [&wrong](int seed) {
            for (int i = 0; i < 1500; ++i) {
                const QString n = QString::number((seed * 7919 + i) % 1300);
                if (reg_replace("id=" + n + ";", "id=(" + n + ");", "[$1]", true) != "[" + n + "]")
                    ++wrong;
                if (reg_first("<" + n + ">([\\s\\S]*?)</" + n + ">", "<" + n + ">v" + n + "</" + n + ">", false) !=
                    "v" + n)
                    ++wrong;
            }
        };
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back(work, t);
        work(4);
        for (std::thread &t : threads)
            t.join();
        QCOMPARE(wrong.load(), 0);
    }

    void pathologicalPatternEnds()
    {
        // Nested repeats over a 5 MB page run into the engine's match limit: no match, no crash.
        const QString page(5 * 1024 * 1024, QLatin1Char('x'));
        QElapsedTimer t;
        t.start();
        Tregarray table{{"old"}};
        reg_matchall("(x+x+)+\\d", page, table, true);
        QVERIFY(table.isEmpty());
        QCOMPARE(reg_replace(page, "(x+x+)+\\d", "y", false).size(), page.size());
        QVERIFY(!reg_test("x(?:x|y)*?\\d", page));
        QCOMPARE(reg_first("((?:x|xx)+)\\d", page, false), QString());
        QVERIFY2(t.elapsed() < 60000, "matching stopped at the engine's limits");
    }

    // Pieces joined by lazy runs are found without the engine's step-by-step runs, in time
    // linear in the text: they find what the engine finds wherever the engine answers, and go on
    // where the engine gives up at its match limit (a list area of ten million characters and
    // more is one lazy run).  spans: the matches expected of the pieces, start and end.
    void piecesRunPastTheEngineLimit_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qsizetype>>("spans");
        const qsizetype limit = 10000000;
        auto run = [](qsizetype n, char c) { return QString(n, QLatin1Char(c)); };
        QTest::newRow("one run, just below") << "a([\\s\\S]*?)b" << "a" + run(limit - 1, 'x') + "b"
                                             << QList<qsizetype>{0, limit + 1};
        QTest::newRow("one run, at the limit") << "a([\\s\\S]*?)b" << "a" + run(limit, 'x') + "b"
                                               << QList<qsizetype>{0, limit + 2};
        QTest::newRow("one run, three times the limit") << "a([\\s\\S]*?)b" << "a" + run(3 * limit, 'x') + "b"
                                                        << QList<qsizetype>{0, 3 * limit + 2};
        QTest::newRow("no end, just below") << "a([\\s\\S]*?)b" << "ab a" + run(limit - 1, 'x')
                                            << QList<qsizetype>{0, 2};
        QTest::newRow("no end, at the limit") << "a([\\s\\S]*?)b" << "ab a" + run(limit, 'x') << QList<qsizetype>{0, 2};
        QTest::newRow("two runs, at the limit") << "a([\\s\\S]*?)b[\\s\\S]*?c"
                                                << "a" + run(limit / 2, 'x') + "b" + run(limit / 2 - 1, 'y') + "c"
                                                << QList<qsizetype>{0, limit + 2};
        QTest::newRow("two runs, no end") << "a([\\s\\S]*?)b[\\s\\S]*?c" << "a" + run(1000000, 'x') + "b" + run(4000000, 'y')
                                          << QList<qsizetype>{};
        QString again = "a";
        for (int i = 0; i < 3; ++i)
            again += run(1000000, 'x') + "b";
        QTest::newRow("middle piece again and again") << "a([\\s\\S]*?)b[\\s\\S]*?c" << again + run(1500000, 'y')
                                                      << QList<qsizetype>{};
    }
    void piecesRunPastTheEngineLimit()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(QList<qsizetype>, spans);
        const QRegularExpression qre(pattern, QRegularExpression::CaseInsensitiveOption);
        const RegSubject subject(text);
        QList<qsizetype> expected, got;
        const bool platform = reg_foreach(qre, subject, true, [&](const QRegularExpressionMatch &m) {
            expected << m.capturedStart(0) << m.capturedEnd(0);
            return true;
        });
        const bool ours = reg_each(reg_pattern(pattern), subject, true, [&](const RegMatch &m) {
            got << m.start(0) << m.end(0);
            return true;
        });
        QVERIFY(ours);
        QCOMPARE(got, spans);
        if (platform)
            QCOMPARE(got, expected);
    }

    // A search that stops at the engine's limits says so: a list area or a list analysis that
    // gives nothing because of them is not taken for a page without a match.
    void limitIsToldApart_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("limited");
        QTest::addColumn<int>("found");
        const QString huge = "<ul title=Σ>\n" + QString(12000000, QLatin1Char('x')) + "</ul>";
        // A letter of more than one case beyond ASCII: a pattern for the engine itself.
        QTest::newRow("engine at its limit") << "<ul title=Σ>\n<%content%></ul>" << huge << true << 0;
        QTest::newRow("pieces past the limit") << "title=<%content%></ul>" << huge << false << 1;
        QTest::newRow("no match") << "<ol><%content%></ol>" << huge << false << 0;
        QTest::newRow("small match") << "<ul title=Σ>\n<%content%></ul>" << QString("<ul title=σ>\n1</ul>") << false << 1;
    }
    void limitIsToldApart()
    {
        QFETCH(QString, rule);
        QFETCH(QString, text);
        QFETCH(bool, limited);
        QFETCH(int, found);
        // The area pattern as a list run makes it, and the same rule as a page template.
        QString pattern = reg_literal(rule);
        pattern.replace("<%content%>", "([\\s\\S]*?)");
        bool stopped = !limited;
        const QString area = reg_joinall(pattern, text, QString(), true, &stopped);
        QCOMPARE(stopped, limited);
        QCOMPARE(!area.isEmpty(), found > 0);
        Tregpara rows{{Tsubpara{"old", "row"}}};
        stopped = !limited;
        reg_matchitems(QString(rule).replace("<%content%>", "<%fileid%>"), text, rows, true, &stopped);
        QCOMPARE(stopped, limited);
        QCOMPARE(int(rows.size()), found);
    }

    void limitAfterSomeMatches()
    {
        // Two matches come first, then an attempt runs into the engine's limits: the search
        // as a whole failed, so no partial table and no half-replaced page.
        const QString pattern = "(x+x+)+\\d|ab(\\d)";
        const QString page = "ab1,ab2," + QString(1024 * 1024, QLatin1Char('x'));
        Tregarray table;
        reg_matchall(pattern, page, table, true);
        QVERIFY(table.isEmpty());
        QCOMPARE(reg_joinall(pattern, page, "#", false), QString());
        QCOMPARE(reg_replace(page, pattern, "y", false), page);
        QCOMPARE(tag_apply(page, pattern, "y"), page);
        // The first match alone is found before the limit is reached.
        QCOMPARE(reg_first("ab(\\d)", page, false), QString("1"));
    }
};

QTEST_GUILESS_MAIN(TstRegex)
#include "tst_regex.moc"
