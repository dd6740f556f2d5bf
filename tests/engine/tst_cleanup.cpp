// Cleanup groups applied to item values, with and without an article.
#include "core/article.h"
#include "core/random.h"
#include "engine/work/cleanup.h"
#include <QtTest>

namespace {

// A section list holding one group "g" with the given rows (find, replacement pairs).
QString groups(const QList<QPair<QString, QString>> &rows, const QString &raw = QString())
{
    QString body = QStringLiteral("<%~%>");
    for (const auto &r : rows)
        body += r.first + QStringLiteral("<%=%>") + r.second + QStringLiteral("<%~%>");
    body += raw;
    return QStringLiteral("<@other@><%~%>a<%=%>OTHER<%~%><@/other@>\r\n<@g@>") + body + QStringLiteral("<@/g@>");
}

using Rows = QList<QPair<QString, QString>>;

} // namespace

class TstCleanup : public QObject {
    Q_OBJECT
private slots:
    void rows_data()
    {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty find gives a default") << Rows{{"", "无"}} << "" << "无";
        QTest::newRow("default leaves a value alone") << Rows{{"", "无"}} << "有" << "有";
        QTest::newRow("null marker gives a default") << Rows{{"<%null%>", "无"}} << "" << "无";
        QTest::newRow("blank run with vertical bar") << Rows{{"<%blank%>", " "}} << "a | b" << "a b";
        QTest::newRow("ideographic space is blank") << Rows{{"<%blank%>", "-"}} << "a\u3000\tb" << "a-b";
        QTest::newRow("line break run") << Rows{{"a<%crlf%>b", "X"}} << "a\r\n\n\rb" << "X";
        QTest::newRow("dot is literal") << Rows{{".", "!"}} << "a.b" << "a!b";
        QTest::newRow("any case") << Rows{{"abc", "x"}} << "ABC abc" << "x x";
        QTest::newRow("rows act in order") << Rows{{"a", "b"}, {"b", "c"}} << "ab" << "cc";
        QTest::newRow("wildcard") << Rows{{"<b><%var%></b>", ""}} << "x<b>1</b>y<b>2</b>z" << "xyz";
        QTest::newRow("captured item data") << Rows{{"[<%itemdata1%>]", "(<%itemdata1%>)"}} << "[a] [b]" << "(a) (b)";
        QTest::newRow("line break in a cell") << Rows{{"a<%br%>b", "c<%br%>d"}} << "a\r\nb" << "c\r\nd";
        QTest::newRow("leftover tag removed") << Rows{{"x", "<%var!=q%>y"}} << "x" << "y";
        QTest::newRow("not-equal keeps listed value") << Rows{{"<%eq!=1,2%>", "other"}} << "2" << "2";
        QTest::newRow("not-equal replaces others") << Rows{{"<%eq!=1,2%>", "other"}} << "3" << "other";
        QTest::newRow("data tag removed without article") << Rows{{"a", "<[标题]>b"}} << "a" << "b";
        QTest::newRow("data tag removed from a default") << Rows{{"", "<[标题]>def"}} << "" << "def";
        QTest::newRow("leftover tag removed from a default") << Rows{{"<%null%>", "<%var!=q%>def"}} << "" << "def";
        QTest::newRow("captured default") << Rows{{"<%itemdata1%>", "x<%itemdata1%>"}} << "" << "x";
        // Every row ends with the tags left standing removed, also a row that matches nothing:
        // from the value as it came, and a tag that the removal itself joined together.
        QTest::newRow("tag of the value, no row matching") << Rows{{"zz", "q"}} << "a<%b%>c<[d]>e" << "ace";
        QTest::newRow("tag joined by the removal") << Rows{{"x", "<<%a%>%b%>y"}, {"zz", "q"}} << "x" << "y";
        QTest::newRow("joined twice") << Rows{{"x", "<<<%a%>%b%>%c%>y"}, {"zz", "q"}, {"zz", "q"}} << "x" << "y";
    }
    void rows()
    {
        QFETCH(Rows, rows);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QString out;
        applyzl2(groups(rows), value, "g", out);
        QCOMPARE(out, expected);
    }

    void partWithoutSeparatorIsSkipped()
    {
        // The middle part has no "<%=%>"; rows around it still apply.
        const QString g = "<@g@><%~%>a<%=%>b<%~%>broken<%~%>c<%=%>d<%~%><@/g@>";
        QString out;
        applyzl2(g, "ac broken", "g", out);
        QCOMPARE(out, QString("bd broken"));
    }

    void storedLineBreaksInBody()
    {
        // The editor stores a line break inside a cell as a real CR LF.
        const QString g = "<@g@><%~%>x\r\ny<%=%>z<%~%><@/g@>";
        QString out;
        applyzl2(g, "1x\r\ny2", "g", out);
        QCOMPARE(out, QString("1z2"));
    }

    void unknownOrBlankGroupKeepsValue_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("unknown") << "nosuch";
        QTest::newRow("blank") << "  ";
    }
    void unknownOrBlankGroupKeepsValue()
    {
        QFETCH(QString, name);
        QString out = "junk";
        applyzl2(groups({{"a", "b"}}), "aaa", name, out);
        QCOMPARE(out, QString("aaa"));
    }

    void articleDataTagsAndTime()
    {
        TRDataFile file;
        file.listtitle = "列表标题";
        file.link = "http://h/a.html";
        WhFixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10)));
        clock_set(&clock);
        QString out;
        applyzl(groups({{"T", "<[标题]>"}, {"U", "<[文章网址]>"}, {"D", "<[time=yyyy-mm-dd]>"}}), "T U D", "g", out, file);
        clock_set(nullptr);
        QCOMPARE(out, QString("列表标题 http://h/a.html 2024-03-05"));
        // A default names an item the article does not have: the tag does not reach the text.
        applyzl(groups({{"", "<[没有这项]>默认"}}), "", "g", out, file);
        QCOMPARE(out, QString("默认"));
    }

    // The article's values are text of the collected page: they reach the result as they
    // stand, never read as rule text (the engine's back-references, random values,
    // captured item data, wildcards of a find).  Tag text they bring is removed with the
    // other tags left standing, as that of the value itself.
    void articleValuesStayLiteral_data()
    {
        QTest::addColumn<QString>("find");
        QTest::addColumn<QString>("repl");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("price in a replacement") << "x" << "<[标题]>" << "Apps for $0.99" << "x" << "Apps for $0.99";
        QTest::newRow("whole-match reference") << "x" << "[<[标题]>]" << "$& ${0}" << "ax" << "a[$& ${0}]";
        QTest::newRow("backslashes") << "x" << "<[标题]>" << "C:\\a\\$1" << "x" << "C:\\a\\$1";
        QTest::newRow("beside captured item data")
            << "<%itemdata1%>!" << "<[标题]>-<%itemdata1%>" << "<%itemdata1%>$1" << "ab!" << "$1-ab";
        QTest::newRow("random value not drawn") << "a" << "<[标题]>" << "<%r=7-7%>x" << "a" << "x";
        QTest::newRow("default keeps a reference") << "" << "<[标题]>" << "$0 off" << "" << "$0 off";
        QTest::newRow("wildcard in a find") << "<[标题]>" << "" << "a<%var%>z" << "abz a<%var%>z" << "abz ";
        QTest::newRow("dots in a find") << "<[标题]>" << "-" << "a.c" << "abc a.c" << "abc -";
        QTest::newRow("random count in a find") << "<[标题]>" << "-" << "<%p=1%>q" << "q q" << "q q";
        QTest::newRow("private-use characters")
            << "x" << "\uE000<[标题]>\uE001" << "\uE002\uE000" << "x\uE003" << "\uE000\uE002\uE000\uE001\uE003";
    }
    void articleValuesStayLiteral()
    {
        QFETCH(QString, find);
        QFETCH(QString, repl);
        QFETCH(QString, title);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        TRDataFile file;
        file.listtitle = title;
        file.link = "http://h/a.html";
        QString out;
        applyzl(groups({{find, repl}}), value, "g", out, file);
        QCOMPARE(out, expected);
    }
};

QTEST_MAIN(TstCleanup)
#include "tst_cleanup.moc"
