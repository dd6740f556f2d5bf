// Cleanup-rule tags: keywords, wildcards, random values, back-references, the not-equal
// filter, the empty-value rule and the three modes of applying a rule.
#include "core/cleanuptags.h"
#include "core/random.h"
#include "core/regex.h"
#include "core/text.h"
#include "support/seqrandom.h"
#include <QtTest>

namespace {
using testsupport::SeqRandom;

// A find prepared the way the cleanup groups prepare it.
QString prepared_find(const QString &find, QString &replacement)
{
    QString f = tag_random(tag_var(reg_literal(find)));
    tag_itemdata(f, replacement);
    return reg_anchor(f);
}
} // namespace

class TstCleanupTags : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { random_set(nullptr); }

    void keywords()
    {
        QVERIFY(keyword_any("a red apple", "red<%space%>apple green"));
        QVERIFY(keyword_any("Green", "red<%SPACE%>apple green"));
        QVERIFY(!keyword_any("red-apple", "red<%space%>apple"));
        QVERIFY(!keyword_any("anything", "   "));
    }

    void contentPattern()
    {
        QString rule = "<div class=\"c\"><%var%>\r\n<%content%></div>";
        content_pattern(rule);
        QCOMPARE(rule, QString("<div class=\"c\">[\\s\\S]*?\\s+([\\s\\S]*?)</div>"));
        QCOMPARE(tag_var("a<%VAR%>b"), QString("a[\\s\\S]*?b"));
    }

    void rulePatterns_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<bool>("every");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("every, any case") << "a<%fileid%>b<%FILEID%>" << "<%fileid%>" << true
                                         << "a([\\s\\S]*?)b([\\s\\S]*?)";
        QTest::newRow("first only") << "a<%fileid%>b<%FileId%>" << "<%fileid%>" << false
                                    << "a([\\s\\S]*?)b<%FileId%>";
        QTest::newRow("literal text and var") << "x.y<%var%>(<%content%>)" << "<%content%>" << true
                                              << "x\\.y[\\s\\S]*?\\(([\\s\\S]*?)\\)";
        QTest::newRow("no tag") << "plain" << "<%content%>" << false << "plain";
    }
    void rulePatterns()
    {
        QFETCH(QString, rule);
        QFETCH(QString, tag);
        QFETCH(bool, every);
        QFETCH(QString, pattern);
        QCOMPARE(rule_pattern(rule, tag, every), pattern);
    }

    void randomSpecs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("allowed");
        QTest::newRow("number range") << "<%r=1-3%>" << QStringList{"1", "2", "3"};
        QTest::newRow("letter range") << "<%r=a-c%>" << QStringList{"a", "b", "c"};
        QTest::newRow("reversed") << "<%r=5-2%>" << QStringList{"2", "3", "4", "5"};
        QTest::newRow("list") << "<%r=x,y%>" << QStringList{"x", "y"};
        QTest::newRow("list of ranges") << "<%r=1-2,8-9%>" << QStringList{"1", "2", "8", "9"};
        QTest::newRow("not a range") << "<%r=1-2-3%>" << QStringList{"1-2-3"};
        QTest::newRow("mixed parts") << "<%R=1-cd%>" << QStringList{"1-cd"};
        QTest::newRow("empty list") << "<%r=,,%>" << QStringList{""};
    }
    void randomSpecs()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, allowed);
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            const QString v = tag_random(text);
            QVERIFY2(allowed.contains(v), qPrintable(v));
            seen.insert(v);
        }
        QCOMPARE(seen.size(), allowed.size()); // every value can come up
    }

    void randomTagsDrawApart()
    {
        SeqRandom seq({0, 2});
        random_set(&seq);
        QCOMPARE(tag_random("<%r=1-3%>-<%r=1-3%>"), QString("1-3"));
        QCOMPARE(tag_random("no tags"), QString("no tags"));
    }

    void itemData()
    {
        QString find = "<%itemdata2%>:<%itemdata1%>", repl = "<%itemdata1%>=<%itemdata2%>";
        tag_itemdata(find, repl);
        QCOMPARE(find, QString("([\\s\\S]*?):([\\s\\S]*?)"));
        QCOMPARE(repl, QString("$2=$1"));

        find = "<%itemdata%>-";
        repl = "$<%ITEMDATA%>";
        tag_itemdata(find, repl);
        QCOMPARE(find, QString("([\\s\\S]*?)-"));
        QCOMPARE(repl, QString("#$#$1"));

        find = "plain";
        repl = "x<%itemdata3%>y";
        tag_itemdata(find, repl);
        QCOMPARE(find, QString("plain"));
        QCOMPARE(repl, QString("xy"));

        repl = "<%itemdata1%>";
        tag_backref("<%itemdata1%>", 9, repl);
        QCOMPARE(repl, QString("<%itemdata1%>"));
    }

    void backReferencesApply_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("result");
        QTest::newRow("swap") << "a:b" << "<%itemdata2%>:<%itemdata1%>" << "<%itemdata1%>=<%itemdata2%>" << "b=a";
        QTest::newRow("author's dollar") << "price 5" << "price <%itemdata%>" << "$<%itemdata%>.00" << "$5.00";
        QTest::newRow("literal find") << "a.b axb" << "a.b" << "[$1\\]" << "[$1\\] axb";
        QTest::newRow("wildcard") << "<p class=x>t</p>" << "<p<%var%>>" << "<p>" << "<p>t</p>";
        QTest::newRow("case ignored") << "ABC abc" << "abc" << "x" << "x x";
        QTest::newRow("line breaks match white space") << "a \t b" << "a\r\nb" << "ab" << "ab";
    }
    void backReferencesApply()
    {
        QFETCH(QString, value);
        QFETCH(QString, find);
        QFETCH(QString, replacement);
        QFETCH(QString, result);
        QString repl = replacement;
        const QString f = prepared_find(find, repl);
        QCOMPARE(tag_apply(value, f, repl), result);
    }

    void notEqual_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("result");
        QTest::newRow("in number range") << "5" << "<%eq!=1-10,abc%>" << "5";
        QTest::newRow("equal entry") << "abc" << "<%eq!=1-10,abc%>" << "abc";
        QTest::newRow("case differs") << "ABC" << "<%eq!=1-10,abc%>" << "R";
        QTest::newRow("above range") << "11" << "<%eq!=1-10,abc%>" << "R";
        QTest::newRow("fraction in range") << "2.5" << "<%eq!=2-3%>" << "2.5";
        QTest::newRow("in letter range") << "c" << "<%eq!=a-f%>" << "c";
        QTest::newRow("outside letter range") << "g" << "<%eq!=a-f%>" << "R";
        QTest::newRow("reversed range") << "3" << "<%eq!=9 - 1%>" << "3";
        QTest::newRow("entries not trimmed") << "b" << "<%eq!=a, b%>" << "R";
        QTest::newRow("bad range matches nothing") << "1-2-3" << "<%eq!=1-2-3%>" << "R";
        QTest::newRow("blank form") << "v" << "<%eq!= %>" << "v";
        QTest::newRow("no tag") << "v" << "plain" << "v";
    }
    void notEqual()
    {
        QFETCH(QString, value);
        QFETCH(QString, find);
        QFETCH(QString, result);
        QCOMPARE(tag_noteq(value, find, "R"), result);
    }

    void emptyValue_data()
    {
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("result");
        QTest::newRow("empty replacement") << "<%null%>" << "" << "";
        QTest::newRow("null") << "<%null%>" << "default" << "default";
        QTest::newRow("var") << "<%var%>" << "default" << "default";
        QTest::newRow("item kept in replacement") << "<%itemdata1%>" << "x<%itemdata1%>" << "x";
        QTest::newRow("item absent from replacement") << "<%itemdata1%>" << "x<%itemdata2%>" << "before";
        QTest::newRow("other find") << "abc" << "x" << "before";
    }
    void emptyValue()
    {
        QFETCH(QString, find);
        QFETCH(QString, replacement);
        QFETCH(QString, result);
        QString v = "before";
        tag_nullvar(find, replacement, v);
        QCOMPARE(v, result);
    }

    void randomValuePerReplacement()
    {
        SeqRandom seq({0, 1, 2});
        random_set(&seq);
        QCOMPARE(tag_apply("a a a", "a", "<%r=x,y,z%>"), QString("x y z"));
    }

    void failingFindKeepsValue()
    {
        // An unbalanced group that a random value brought into the find.
        QString repl = "x";
        const QString f = tag_random("<%r=(%>");
        QCOMPARE(f, QString("("));
        QCOMPARE(tag_apply("keep me", f, repl), QString("keep me"));
        QCOMPARE(tag_apply("keep me", "", "x"), QString("keep me"));
    }

    void someMatches()
    {
        for (int round = 0; round < 50; ++round) {
            const QString r = tag_apply("a1a2a3a4a5", "a<%p=2%>", "b");
            QCOMPARE(countsub("b", r), 2);
            QCOMPARE(countsub("a", r), 3);
        }
        QCOMPARE(tag_apply("a1a2a3a4a5", "a<%p=9%>", "b"), QString("b1b2b3b4b5"));
        QCOMPARE(tag_apply("a1a2a3a4a5", "a<%p=0%>", "b"), QString("a1a2a3a4a5"));
        for (int round = 0; round < 50; ++round) {
            const int n = countsub("b", tag_apply("a1a2a3a4a5", "a<%p=2-3%>", "b"));
            QVERIFY(n == 2 || n == 3);
        }
        QCOMPARE(tag_apply("a(b", "(<%p=1%>", "x"), QString("a(b"));
    }

    // Tags left standing are found wherever they stand in a long value: every place around
    // the blocks of characters the search looks at together.
    void leftoversAnywhere()
    {
        for (const QString &tag : {QString("<%x%>"), QString("<[d]>")}) {
            for (const int at : {0, 1, 6, 7, 8, 14, 15, 16, 17, 31, 32, 33, 2046, 2047, 2048, 2049, 4111}) {
                for (const int after : {0, 1, 15, 16, 40}) {
                    const QString value = QString(at, QLatin1Char('a')) + tag + QString(after, QLatin1Char('b'));
                    QString v = value;
                    tag_leftovers_remove(v);
                    QCOMPARE(v, QString(at, QLatin1Char('a')) + QString(after, QLatin1Char('b')));
                }
            }
        }
        // Both kinds in one value, and a "<" or a "%" alone that is no tag.
        QString v = QString(3000, QLatin1Char('a')) + "<[d]>" + QString(20, QLatin1Char('<')) + " %<%x%>";
        tag_leftovers_remove(v);
        QCOMPARE(v, QString(3000, QLatin1Char('a')) + QString(20, QLatin1Char('<')) + " %");
    }

    void insertions()
    {
        const QString value = "<b>bold</b> year 2024 <a href=\"u\">link text</a> end";
        for (int round = 0; round < 200; ++round) {
            const QString r = tag_apply(value, "<%p=3%>", "#");
            QCOMPARE(countsub("#", r), 3);
            QCOMPARE(QString(r).remove('#'), value);
            QVERIFY2(!r.contains("<b#") && !r.contains("20#") && !r.contains("link#") && !r.contains("#text"),
                     qPrintable(r));
            QVERIFY2(!QRegularExpression("<[^>]*#").match(r).hasMatch(), qPrintable(r));
            QVERIFY2(!QRegularExpression("<a [^#]*#[^#]*</a>").match(r).hasMatch(), qPrintable(r));
        }
    }

    // A "<" with no ">" after it makes the rest of the text one open tag: every position
    // drawn there moves to the end.  Where each position lands is worked out once, not
    // searched again for every drawn position.
    void strayLessThan_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<quint64>("draw");
        QTest::addColumn<QString>("result");
        QTest::newRow("before the stray sign") << "ab<cd" << quint64(2) << "abX<cd";
        QTest::newRow("inside the open tag") << "ab<cd" << quint64(3) << "ab<cdX";
        QTest::newRow("after a closed tag") << "a<b>c<d" << quint64(4) << "a<b>Xc<d";
        QTest::newRow("digits inside the open tag") << "1<23" << quint64(2) << "1<23X";
    }
    void strayLessThan()
    {
        QFETCH(QString, value);
        QFETCH(quint64, draw);
        QFETCH(QString, result);
        SeqRandom seq({draw});
        random_set(&seq);
        QCOMPARE(tag_apply(value, "<%p=1%>", "X"), result);
    }

    void strayLessThanAtLength()
    {
        // As many insertions as there are characters after one stray "<": each lands at the
        // start or at the end.  This once took a time cubic in the length.
        const QString value = "<" + QString(4000, 'a');
        QElapsedTimer timer;
        timer.start();
        const QString r = tag_apply(value, "<%p=5000%>", "X");
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(countsub("X", r), int(value.size()));
        const qsizetype at = r.indexOf('<');
        QCOMPARE(r.mid(at, value.size()), value);
        QCOMPARE(QString(r).remove('X'), value);
    }

    void insertionPositions()
    {
        // Drawn positions 1 .. L+1 are taken as drawn at both ends; one before the last
        // character keeps that character after the insertion.
        SeqRandom seq({0});
        random_set(&seq);
        QCOMPARE(tag_apply("abc", "<%p=1%>", "X"), QString("Xabc"));
        seq.values = {3};
        seq.next = 0;
        QCOMPARE(tag_apply("abc", "<%p=1%>", "X"), QString("abcX"));
        seq.values = {2};
        seq.next = 0;
        QCOMPARE(tag_apply("abc", "<%p=1%>", "X"), QString("abXc"));
        // Between two digits the position moves right until it is no longer between digits.
        seq.values = {1};
        seq.next = 0;
        QCOMPARE(tag_apply("123a", "<%p=1%>", "X"), QString("123Xa"));
        // Full-width digits are digits too; ideographs of numbers are not.
        seq.next = 0;
        QCOMPARE(tag_apply("１２a", "<%p=1%>", "X"), QString("１２Xa"));
        seq.next = 0;
        QCOMPARE(tag_apply("一二a", "<%p=1%>", "X"), QString("一X二a"));
        // A back-reference has nothing to refer to; the author's dollar stays.
        seq.values = {0};
        seq.next = 0;
        QCOMPARE(tag_apply("ab", "<%p=1%>", "$1#$#"), QString("$ab"));
        // Never more insertions than visible characters.
        QCOMPARE(countsub("X", tag_apply("<i>ab</i>", "<%p=9%>", "X")), 2);
        // An insertion that looks like the mark a tag stands behind while places are drawn
        // stays where it was drawn; the tags come back where they were.
        seq.values = {0, 2};
        seq.next = 0;
        QCOMPARE(tag_apply("<b>x</b>", "<%p=1%>", "<1>"), QString("<1><b>x</b>"));
        seq.next = 1;
        QCOMPARE(tag_apply("<b>x</b>y", "<%p=1%>", "<2>"), QString("<b><2>x</b>y"));
    }
};

QTEST_GUILESS_MAIN(TstCleanupTags)
#include "tst_cleanuptags.moc"
