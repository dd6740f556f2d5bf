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

    // The article's values come from the collected pages: a title that reads like a tag or a
    // back-reference is matched and put in as the text it is, never as a row's tag.
    void articleValuesAreText_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("title of a wildcard") << "<%var%>" << Rows{{"<[标题]>", ""}} << "正文内容" << "正文内容";
        QTest::newRow("title of an item capture") << "<%itemdata%>" << Rows{{"<[标题]>", ""}} << "正文内容" << "正文内容";
        QTest::newRow("title of a line-break run") << "a<%crlf%>b" << Rows{{"<[标题]>", "T"}} << "a\r\nb" << "a\r\nb";
        QTest::newRow("title of random places") << "<%p=2%>" << Rows{{"<[标题]>", "X"}} << "正文内容" << "正文内容";
        QTest::newRow("title with pattern characters") << "(a)*" << Rows{{"<[标题]>", ""}} << "x(a)*y(a)" << "xy(a)";
        QTest::newRow("title of a back-reference") << "Win $0 and $&" << Rows{{"奖", "<[标题]>"}} << "奖" << "Win $0 and $&";
        QTest::newRow("title of a replacement mark") << "a#$#b" << Rows{{"奖", "<[标题]>"}} << "奖" << "a#$#b";
        QTest::newRow("title of a random value") << "<%r=1-9%>" << Rows{{"<[标题]>", "x"}} << "<%r=1-9%>" << "x";
    }
    void articleValuesAreText()
    {
        QFETCH(QString, title);
        QFETCH(Rows, rows);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        TRDataFile file;
        file.listtitle = title;
        QString out;
        applyzl(groups(rows), value, "g", out, file);
        QCOMPARE(out, expected);
    }
};

QTEST_MAIN(TstCleanup)
#include "tst_cleanup.moc"
