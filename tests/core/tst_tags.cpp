// Section blocks, data tags, time tags, the tag builder and the template check.
#include "core/tags.h"
#include <QtTest>

namespace {
// One named value of an article: a data tag whose name equals the title, whatever the case, is
// replaced by the value.
struct Item {
    QString title, value;
};
// An article shaped like the engine's record: only the fields the data tags read.
struct Article {
    // The tag functions accept this local struct, so they reach its members by name, and these
    // names have to match what they read. The extra information is a run of section blocks with
    // numbers 1 and 3 but no 2, which lets dataFields check that a missing number turns into empty
    // text.
    QString listlink = "http://s/list.html", link = "http://s/1.html", listtitle = "List title",
            litpic = "http://s/1.jpg",
            listparas = QString::fromUtf16(u"<@附加信息1@>one<@/附加信息1@>\r\n<@附加信息3@>three<@/附加信息3@>");
    // Order matters: when two titles differ only in case, the first item wins.
    QList<Item> userparas;
};
} // namespace

// Covers the text functions that store, fill and check templates. Section blocks are the storage
// form: section_replace writes them, section_get and sections_split read them, and the extra
// information of an article is kept the same way. Data and time tags are then replaced by values,
// tag_make builds tags from typed text, and template_check reports where a template is wrong.
// Nothing is shared between the tests, since each makes its own strings and articles.
class TstTags : public QObject {
    Q_OBJECT
private slots:
    void sections()
    {
        // Names match in any case and the first matching block wins, so asking for A returns the
        // value of the block named a.
        QCOMPARE(section_get("A", "<@a@>1<@/a@><@A@>2<@/A@>"), QString("1"));
        // The dot in the name stands for itself; read as a pattern it would match the X and return
        // 1.
        QCOMPARE(section_get("a.b", "<@aXb@>1<@/aXb@>"), QString());
        QCOMPARE(section_get("a.b", "<@a.b@>multi\r\nline<@/a.b@>"), QString("multi\r\nline"));
        QCOMPARE(section_get("none", "<@a@>1<@/a@>"), QString());
        // section_name returns the name with its blanks, untrimmed.
        QCOMPARE(section_name("x<@ name @>v<@/ name @>"), QString(" name "));

        QStringList names, values;
        sections_split("<@x@>1<@/x@>\r\n<@y@>2<@/y@>", names, values);
        QCOMPARE(names, QStringList({"x", "y"}));
        QCOMPARE(values, QStringList({"1", "2"}));
        // Blocks may touch or be parted by line breaks. With a single blank between them, as in
        // the next call, the list ends after the first block.
        sections_split("<@x@>1<@/x@><@y@>2<@/y@>", names, values);
        QCOMPARE(names, QStringList({"x", "y"}));
        sections_split("<@x@>1<@/x@> <@y@>2<@/y@>", names, values);
        QCOMPARE(names, QStringList({"x"}));
        QCOMPARE(values, QStringList({"1"}));
        // The lists still hold x and 1 from the call before, so this also shows that both are
        // emptied when no block is found.
        sections_split("no blocks", names, values);
        QVERIFY(names.isEmpty() && values.isEmpty());
    }

    // A save under a name replaces every block of the old and the new name and puts the new
    // block last; names are literal and case does not matter.
    void sectionReplace_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("oldname");
        QTest::addColumn<QString>("newname");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // The new block is put after a line break even when no other text is left, so the result
        // starts with one.
        QTest::newRow("empty column") << "" << "A" << "A" << "v" << "\r\n<@A@>v<@/A@>";
        // Removing A leaves a line break in front of B. It is dropped, and one break is put before
        // the new block, so repeated saves do not pile up empty lines.
        QTest::newRow("same name moves last") << "<@A@>1<@/A@>\r\n<@B@>2<@/B@>" << "A" << "A" << "3"
                                              << "<@B@>2<@/B@>\r\n<@A@>3<@/A@>";
        QTest::newRow("renamed") << "<@A@>1<@/A@>\r\n<@B@>2<@/B@>\r\n" << "A" << "C" << "1"
                                 << "<@B@>2<@/B@>\r\n<@C@>1<@/C@>";
        // The old C block has to go as well: section_get returns the first block of a name, so a
        // leftover would hide the value just saved.
        QTest::newRow("renamed onto a stale block") << "<@C@>old<@/C@><@A@>1<@/A@>" << "A" << "C" << "1"
                                                    << "\r\n<@C@>1<@/C@>";
        QTest::newRow("other case") << "<@abc@>1<@/ABC@> <@x@>2<@/x@>" << "ABC" << "ABC" << "3"
                                    << "<@x@>2<@/x@>\r\n<@ABC@>3<@/ABC@>";
        QTest::newRow("every block of the name") << "<@a@>1<@/a@>k<@a@>2<@/a@>" << "a" << "a" << "3"
                                                 << "k\r\n<@a@>3<@/a@>";
        // Taken as a pattern, a(.+) would also match the name aXXb and delete that block.
        QTest::newRow("pattern characters literal") << "<@a(.+)@>1<@/a(.+)@>\r\n<@aXXb@>2<@/aXXb@>" << "a(.+)"
                                                    << "a(.+)" << "3"
                                                    << "<@aXXb@>2<@/aXXb@>\r\n<@a(.+)@>3<@/a(.+)@>";
    }
    void sectionReplace()
    {
        QFETCH(QString, text);
        QFETCH(QString, oldname);
        QFETCH(QString, newname);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        const QString r = section_replace(text, oldname, newname, value);
        QCOMPARE(r, expected);
        // Reading the value back proves that no earlier block of the new name is left in front of
        // it.
        QCOMPARE(section_get(newname, r), value);
    }

    // A value may hold the mark that parts the list internally: it stays whole, and no block
    // is made of its second half.
    void sectionValueHoldsThePartingMark()
    {
        QStringList names, values;
        // The values keep their own line breaks, while the single and double breaks between the
        // blocks belong to no value.
        sections_split("<@a@>x<%~%>y<@/a@>\r\n<@b@>2<@/b@>\r\n\r\n<@c@>\r\n<%~%>\r\n<@/c@>", names, values);
        QCOMPARE(names, QStringList({"a", "b", "c"}));
        QCOMPARE(values, QStringList({"x<%~%>y", "2", "\r\n<%~%>\r\n"}));
    }

    void dataFields()
    {
        Article a;
        a.userparas = {{QString::fromUtf16(u"标题"), "Processed"}, {QString::fromUtf16(u"作者"), "Li"}};
        QString zl = QString::fromUtf16(
            u"<[列表网址]>|<[文章网址]>|<[标题]>|<[缩略图]>|<[附加信息1]>|<[附加信息2]>|<[附加信息3]>|<[作者]>");
        // In zl mode the values come from the list fields: the title is List title although an
        // item of that name holds Processed. The author exists only as an item, so its tag stays
        // as it is.
        tag_datafields(a, zl, "zl");
        QCOMPARE(zl, QString::fromUtf16(
                         u"http://s/list.html|http://s/1.html|List title|http://s/1.jpg|one||three|<[作者]>"));
        QString para = QString::fromUtf16(u"<[标题]> by <[作者]>");
        // In para mode the same title tag takes its value from userparas.
        tag_datafields(a, para, "para");
        QCOMPARE(para, QString("Processed by Li"));
        QString other = QString::fromUtf16(u"<[标题]>");
        // Mode names are case-sensitive: with ZL the text is left alone.
        tag_datafields(a, other, "ZL");
        QCOMPARE(other, QString::fromUtf16(u"<[标题]>"));
    }

    // A value that the page supplied may read like a data tag: it goes in as it stands and is
    // not read again as the tag of a later field or item.
    void valuesAreNotReadAsTags_data()
    {
        QTest::addColumn<QString>("mode"); // "zl", "para" or "items" (tag_dataitems)
        QTest::addColumn<QString>("listtitle");
        QTest::addColumn<QString>("listparas");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        const QString paras = QString::fromUtf16(u"<@附加信息1@><[附加信息2]><@/附加信息1@><@附加信息2@>two<@/附加信息2@>");
        // The list title is itself the text of the thumbnail tag. Replacing one field after
        // another over the whole text would turn it into the picture address; here it stays, and
        // only the tag written in the template is filled.
        QTest::newRow("zl title") << "zl" << QString::fromUtf16(u"<[缩略图]>") << paras
                                  << QString::fromUtf16(u"<[标题]>|<[缩略图]>")
                                  << QString::fromUtf16(u"<[缩略图]>|http://s/1.jpg");
        QTest::newRow("zl extra information") << "zl" << "t" << paras
                                              << QString::fromUtf16(u"<[附加信息1]>|<[附加信息2]>")
                                              << QString::fromUtf16(u"<[附加信息2]>|two");
        QTest::newRow("para") << "para" << "t" << paras << QString::fromUtf16(u"<[标题]>|<[正文]>")
                              << QString::fromUtf16(u"<[正文]>|body");
        QTest::newRow("items") << "items" << "t" << paras << QString::fromUtf16(u"<[标题]>|<[正文]>")
                               << QString::fromUtf16(u"<[正文]>|body");
        // No item is called 作者, so that tag stays. AB matches both Ab and aB, and the first one
        // supplies 1.
        QTest::newRow("para, the first item of a name in any case")
            << "para" << "t" << paras << QString::fromUtf16(u"<[作者]>|<[AB]>") << QString::fromUtf16(u"<[作者]>|1");
    }
    void valuesAreNotReadAsTags()
    {
        QFETCH(QString, mode);
        QFETCH(QString, listtitle);
        QFETCH(QString, listparas);
        QFETCH(QString, text);
        QFETCH(QString, result);
        Article a;
        a.listtitle = listtitle;
        a.listparas = listparas;
        // The first item's value reads like the tag of the second, which is the trap for both the
        // para and the items rows.
        a.userparas = {{QString::fromUtf16(u"标题"), QString::fromUtf16(u"<[正文]>")},
                       {QString::fromUtf16(u"正文"), "body"},
                       {"Ab", "1"},
                       {"aB", "2"}};
        QString r = text;
        // tag_dataitems returns the filled text and also needs a page number, while tag_datafields
        // changes its argument in place.
        if (mode == "items")
            r = tag_dataitems(a, text, 0);
        else
            tag_datafields(a, r, mode);
        QCOMPARE(r, result);
    }

    void dataItems_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("result");
        // The part before #-^-# is passed over when something follows it. What follows is split
        // into pages at #-0-#, counted from 0: b is page 0 and c is page 1.
        QTest::newRow("page 1") << "a#-^-#b#-0-#c" << 1 << "[c]";
        QTest::newRow("page 0") << "a#-^-#b#-0-#c" << 0 << "[b]";
        QTest::newRow("no such page") << "a#-^-#b#-0-#c" << 2 << "[]";
        // Nothing follows the mark here, so the part before it is used instead of an empty value.
        QTest::newRow("trailing version mark") << "a#-^-#" << 0 << "[a]";
        // A value without marks is not paged, so page 5 still gives the whole text.
        QTest::newRow("single value") << "plain" << 5 << "[plain]";
        QTest::newRow("empty") << "" << 0 << "[]";
    }
    void dataItems()
    {
        QFETCH(QString, value);
        QFETCH(int, page);
        QFETCH(QString, result);
        Article a;
        a.userparas = {{QString::fromUtf16(u"正文"), value}};
        QCOMPARE(tag_dataitems(a, QString::fromUtf16(u"[<[正文]>]"), page), result);
        // sep_strip removes both kinds of mark and keeps the text of all parts.
        QCOMPARE(sep_strip("a#-^-#b#-0-#c"), QString("abc"));
    }

    void timeFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("result");
        // Months are m and minutes are i, so the two never clash. Doubled small letters pad to two
        // digits.
        QTest::newRow("digits") << "yyyy-mm-dd hh:ii:ss" << "2026-03-05 07:08:09";
        QTest::newRow("plain") << "y/m/d h:i:s" << "2026/3/5 7:8:9";
        QTest::newRow("chinese date") << QString::fromUtf16(u"YYYY年M月D日") << QString::fromUtf16(u"二零二六年三月五日");
        // A capital pair takes the first two digits of the year in Chinese numerals, the small
        // pair the last two in figures.
        QTest::newRow("YY first digits") << "YY" << QString::fromUtf16(u"二零");
        QTest::newRow("yy last digits") << "yy" << "26";
        // Format letters are replaced inside words too: in today the d becomes 5 and the y becomes
        // 2026.
        QTest::newRow("letters anywhere") << "today" << "to5a2026";
        QTest::newRow("chinese time") << "H:I:S" << QString::fromUtf16(u"七:八:九");
        QTest::newRow("weekdays") << "W w" << QString::fromUtf16(u"星期四 Thursday");
        // This is the wall-clock time counted as UTC: 20517 days make 1772668800 seconds, and
        // 07:08:09 adds 25689.
        QTest::newRow("unix seconds") << "u" << "1772694489";
        QTest::newRow("empty") << "" << "";
    }
    void timeFormat()
    {
        QFETCH(QString, format);
        QFETCH(QString, result);
        QCOMPARE(time_format(format, QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9))), result);
    }

    void chineseNumerals()
    {
        const QDateTime t(QDate(2026, 12, 20), QTime(21, 30, 59));
        // Tens are written as spoken: 12 has no leading one, 20 and 30 have no trailing zero.
        // Midnight, checked next, is a single zero sign.
        QCOMPARE(time_format("M D H I S", t), QString::fromUtf16(u"十二 二十 二十一 三十 五十九"));
        QCOMPARE(time_format("H", QDateTime(QDate(2026, 1, 1), QTime(0, 0))), QString::fromUtf16(u"零"));
    }

    void timeTags()
    {
        const QDateTime t(QDate(2026, 3, 5), QTime(7, 8, 9));
        QCOMPARE(tag_time("no tags", t), QString("no tags"));
        // A tag with an empty format vanishes instead of staying as text.
        QCOMPARE(tag_time("a<[time=]>b", t), QString("ab"));
        // The tag word matches in any case and blanks around the format are dropped. Each tag is
        // formatted on its own, so mm gives 03 between two years.
        QCOMPARE(tag_time("<[TIME= yyyy ]>/<[time=mm]>/<[time=yyyy]>", t), QString("2026/03/2026"));
    }

    void makeTags_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("tag");
        QTest::newRow("data") << " 标题 " << "data" << QString::fromUtf16(u"<[标题]>");
        QTest::newRow("time") << "yyyy" << "time" << "<[time=yyyy]>";
        QTest::newRow("noeq") << "1,2" << "noeq" << "<%eq!=1,2%>";
        QTest::newRow("random") << "1-9" << "random" << "<%r=1-9%>";
        QTest::newRow("randompos") << "3" << "randompos" << "<%p=3%>";
        QTest::newRow("step") << "loop,1,3,1,1" << "step" << "<%s=loop,1,3,1,1%>";
        QTest::newRow("steploop") << "loop,1,3,1,1" << "steploop" << "<%l=loop,1,3,1,1%>";
        // A value that is blank once trimmed empties the result, whereas an unknown kind leaves it
        // alone. Kinds are case-sensitive, so Data counts as unknown.
        QTest::newRow("blank clears") << "  " << "data" << "";
        QTest::newRow("other kind keeps") << "x" << "Data" << "previous";
    }
    void makeTags()
    {
        QFETCH(QString, value);
        QFETCH(QString, kind);
        QFETCH(QString, tag);
        // Starting from a text that no row builds makes a cleared result distinguishable from an
        // untouched one.
        QString t = "previous";
        tag_make(value, kind, t);
        QCOMPARE(t, tag);
    }

    void templateCheck_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<QString>("msg");
        // X is the position of the finding, counted from 1, and Y its length. The first tag closes
        // at position 8, and the closing and opening marks together are 4 characters.
        QTest::newRow("touching tags") << "<%title%><%content%>" << 0 << 8 << 4 << "";
        // The finding runs from the unclosed opening mark through the next one: 9 characters from
        // position 1.
        QTest::newRow("unclosed tag") << "<%title<%content%>" << 0 << 1 << 9 << "";
        QTest::newRow("double close") << "<%title%>x%>" << 0 << 8 << 5 << "";
        QTest::newRow("clean list") << "<li><%title%></li>" << 0 << 0 << 0 << "";
        QTest::newRow("null alone") << "<%null%>" << 1 << 0 << 0 << "";
        // For type 1 a null tag has to stand alone. The x in front makes it a finding, and the 8
        // characters of the tag are marked.
        QTest::newRow("null with text") << "x<%null%>" << 1 << 2 << 8 << "";
        QTest::newRow("noeq alone") << "<%eq!=1,2%>" << 1 << 0 << 0 << "";
        QTest::newRow("noeq with text") << "a<%eq!=1%>" << 1 << 2 << 9 << "";
        QTest::newRow("two vars") << "a<%var%><%var%>" << 1 << 2 << 14 << "";
        // The finding spans both tags, 13 characters each. Pairs with var are reported in either
        // order, although the title and content tags below may touch.
        QTest::newRow("two items") << "<%itemdata2%><%itemdata5%>" << 1 << 1 << 26 << "";
        QTest::newRow("var then item") << "<%var%><%itemdata3%>" << 1 << 1 << 20 << "";
        QTest::newRow("item then var") << "x<%itemdata3%><%var%>" << 1 << 2 << 20 << "";
        QTest::newRow("touching allowed in finds") << "<%title%><%content%>" << 1 << 0 << 0 << "";
        QTest::newRow("field unclosed") << "<[a<[b]>" << 2 << 1 << 5 << "";
        // From the first closing mark at position 4 through the second there are 5 characters.
        QTest::newRow("field double close") << "<[a]>b]>" << 2 << 4 << 5 << "";
        QTest::newRow("field clean") << QString::fromUtf16(u"<[标题]><[正文]>") << 2 << 0 << 0 << "";
        // Type 3 marks the first subloop tag, 18 characters from position 2, and is the one case
        // here that comes with a message.
        QTest::newRow("two subloops") << "p<%l=loop,1,2,1,1%>/<%l=loop,1,2,1,1%>" << 3 << 2 << 18
                                      << QString::fromUtf16(u"，不能重复使用子循环");
        QTest::newRow("one subloop") << "p<%s=loop,1,2,1,1%>/<%l=loop,1,2,1,1%>" << 3 << 0 << 0 << "";
    }
    void templateCheck()
    {
        QFETCH(QString, text);
        QFETCH(int, type);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(QString, msg);
        const TPosMsg m = template_check(text, type);
        QCOMPARE(m.X, x);
        // X is 0 when nothing is found, and Y is then not compared.
        if (x > 0)
            QCOMPARE(m.Y, y);
        QCOMPARE(m.Msg, msg);
    }
};

// The generated main() makes a QCoreApplication, so these text tests need no display.
QTEST_GUILESS_MAIN(TstTags)
#include "tst_tags.moc"
