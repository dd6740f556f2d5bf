// The article record: loading an article with its plan and rules, its data items and
// publishing fields.
#include "core/appdir.h"
#include "core/article.h"
#include "core/dm.h"
#include "core/random.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/tags.h"
#include "support/testsupport.h"
#include <QtTest>

namespace {

// Gathers an item's option fields under their own names, so that one comparison covers them
// together. The title, the rule and pageindex are not part of the map.
QVariantMap options(const TRParaItem &i)
{
    return {{"isglobal", i.isglobal}, {"isdown", i.isdown},     {"isurl", i.isurl},         {"zlgroup", i.zlgroup},
            {"isfake", i.isfake},     {"extname", i.extname},   {"issp", i.issp},           {"istotrim", i.istotrim},
            {"isnonull", i.isnonull}, {"isdecode", i.isdecode}, {"splitcode", i.splitcode}, {"noreferer", i.noreferer},
            {"cutlen", i.cutlen},     {"istopy", i.istopy},     {"charcase", i.charcase},   {"hzlgroup", i.hzlgroup}};
}

QStringList titles(const TRDataFile &f)
{
    QStringList out;
    for (const TRParaItem &i : f.userparas)
        out << i.title;
    return out;
}

} // namespace

// Every test starts from a fresh copy of both databases holding plan 1 and article 5. A test that
// needs another state changes the rows by SQL before it loads the article, so it does not depend
// on what an earlier test left behind.
class TstArticle : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    TDM *dm = nullptr;

    // Runs the statements in order on the base connection. A failing one is reported with its own
    // text and ends this helper, but not the test that called it.
    void base(const QStringList &statements)
    {
        for (const QString &s : statements) {
            QString err;
            QVERIFY2(sql::exec(DM->FConnbase(), s, {}, &err), qPrintable(s + ": " + err));
        }
    }
    void data(const QStringList &statements)
    {
        for (const QString &s : statements) {
            QString err;
            QVERIFY2(sql::exec(DM->FconnData(), s, {}, &err), qPrintable(s + ": " + err));
        }
    }

private slots:
    void initTestCase() { dm = new TDM(this); }
    void init()
    {
        // The previous test left both databases open on the same paths, so the connections are
        // closed before the files are copied over.
        sql::close(TDM::base_connection());
        sql::close(TDM::data_connection());
        QVERIFY(testsupport::copy_program_folder(tmp.path(), {"qx.sdb", "data.sdb"}));
        // The open calls below take no path, so the program folder has to be set first.
        set_app_dir(tmp.path());
        QVERIFY(db_openbase());
        QVERIFY(db_opendata());
        // These globals outlive a single test: trimmedItemRule switches istrimrule on, and loading
        // a plan changes articledelay.
        rdatabase = TRDATABASE();
        articledelay = 0;
        // Plan 1 with a complete set of rules: two collection page levels.
        base({"insert into plan (id, name, rulecj, rulemg, rulepost, plandelay) values (1, '早报', 1, 1, 1, 12)",
              "insert into rule_c (id, name, Urllist, RLlisttitle, pagesname, pagesitem, pagesrule, spfrompage,"
              " userpararule, userparaflag) values (1, 'c', 'http://a.cn/', '<a href=\"<%fileid%>\">', "
              "'目录页' || char(13,10) || '正文页', "
              "'<@目录页@>作者<@/目录页@>' || char(13,10) || '<@正文页@>正文' || char(13,10) || ' ' || char(13,10) || '标题<@/正文页@>', "
              "'<@目录页@><a href=\"<%fileid%>\"><@/目录页@>', '正文页', "
              "'<@作者@> <p><%content%></p> <@/作者@>', '<@正文@>-1,0,0,净化<@/正文@><@作者@>0,-1,0,,0,jpg,0,-1,-1<@/作者@>')",
              "insert into rule_key (id, name) values (1, 'k')",
              "insert into rule_post (id, name, URLpost, ptitle, pcontent, psurl, paralistvalue) values (1, 'p', "
              "'http://s/post', 'title', 'content', 'from', '<@from@><@/from@>' || char(13,10) || '<@tag@>新闻<@/tag@>')"});
        // The blanks around the texts are deliberate: loadsArticle checks which columns lose them
        // on loading and which keep them.
        data({"insert into list (id, planid, cid, listlink, title, link, litpic, paras, posttime, errflag) values "
              "(5, 1, 1, ' http://a.cn/list ', ' 标题 ', ' http://a.cn/1.html ', ' http://a.cn/1.jpg ', "
              "' <@附加信息1@>x<@/附加信息1@> ', '2026-03-05 07:08:09', 3)"});
    }

    void loadsArticle()
    {
        TRDataFile f;
        // Leftovers of an earlier article, which loading has to clear.
        f.errmsg = "old";
        f.savepath = "old";
        TRDataPlan plan;
        article_load(f, plan, "5");
        QVERIFY2(f.have, qPrintable(f.errmsg));
        QCOMPARE(f.errmsg, QString());
        QCOMPARE(f.id, 5);
        QCOMPARE(f.planid, 1);
        QCOMPARE(f.cid, 1);
        QCOMPARE(f.errflag, 3);
        QCOMPARE(f.listlink, QString("http://a.cn/list"));
        // The title keeps the blanks of its row, unlike the links, the picture and the paras
        // column, which are trimmed.
        QCOMPARE(f.title, QString(" 标题 "));
        QCOMPARE(f.listtitle, QString(" 标题 "));
        QCOMPARE(f.link, QString("http://a.cn/1.html"));
        QCOMPARE(f.litpic, QString("http://a.cn/1.jpg"));
        QCOMPARE(f.listparas, QString("<@附加信息1@>x<@/附加信息1@>"));
        QCOMPARE(f.posttime, QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9)));
        QCOMPARE(f.savepath, QString());
        QVERIFY(plan.have);
        QCOMPARE(plan.name, QString("早报"));
        // The plan's plandelay of 12 arrives in the global variable, which init had set to 0.
        QCOMPARE(articledelay, 12);
        QVERIFY(f.datacj.have && f.datakey.have && f.datapost.have);

        // The items follow the page levels: 作者 from 目录页, then 正文 and 标题 from 正文页. The blank line
        // between the last two makes no item. The picture and the article address are listed on no
        // level and are appended at the end.
        QCOMPARE(titles(f), QStringList({"作者", "正文", "标题", "缩略图", "文章网址"}));
        // pageindex counts the page levels from 1, so 目录页 is 1 and 正文页 is 2. The appended picture
        // item belongs to no level and has 0.
        QCOMPARE(f.userparas[0].pageindex, 1);
        QCOMPARE(f.userparas[1].pageindex, 2);
        QCOMPARE(f.userparas[2].pageindex, 2);
        QCOMPARE(f.userparas[3].pageindex, 0);
        // The rule's spfrompage names 正文页, the second level.
        QCOMPARE(f.subpageindex, 2);
        // The blanks inside the rule's block survive because istrimrule is off; trimmedItemRule
        // covers the other case.
        QCOMPARE(f.userparas[0].rule, QString(" <p><%content%></p> "));
        // The flags of 作者 are "0,-1,0,,0,jpg,0,-1,-1": the second field is isdown, the sixth
        // extname, the eighth istotrim and the ninth isnonull.
        QVERIFY(f.userparas[0].isdown && f.userparas[0].istotrim && f.userparas[0].isnonull);
        QCOMPARE(f.userparas[0].extname, QString("jpg"));
        // The flags of 正文 stop after the fourth field, "-1,0,0,净化", which is enough for isglobal
        // and the group.
        QVERIFY(f.userparas[1].isglobal);
        QCOMPARE(f.userparas[1].zlgroup, QString("净化"));

        // One entry for the list page plus one for each of the two levels. Entry 0 is the list
        // page: its link is known after loading, its text is still empty.
        QCOMPARE(f.Htmls.size(), 3);
        QCOMPARE(f.HtmlsLink.size(), 3);
        QCOMPARE(f.HtmlsLink[0], QString("http://a.cn/list"));
        QCOMPARE(f.Htmls[0], QString());

        QCOMPARE(f.postparas.size(), 4);
        // The first two come from paralistvalue in its order. The empty template of "from" is
        // filled with the article address because psurl names that field, while "tag" keeps its
        // fixed text. Title and content are not listed there, so they are appended with the
        // placeholder of their item.
        const QStringList expected[] = {{"from", "<[文章网址]>"}, {"tag", "新闻"}, {"title", "<[标题]>"}, {"content", "<[正文]>"}};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(f.postparas[i].name, expected[i][0]);
            QCOMPARE(f.postparas[i].rule, expected[i][1]);
            QCOMPARE(f.postparas[i].value, QString());
        }
    }

    void trimmedItemRule()
    {
        // The same stored rule as in loadsArticle now loses its outer blanks. The switch is set
        // after init, which has just put the defaults back.
        rdatabase.istrimrule = true;
        TRDataFile f;
        TRDataPlan plan;
        article_load(f, plan, "5");
        QVERIFY(f.have);
        QCOMPARE(f.userparas[0].rule, QString("<p><%content%></p>"));
    }

    void itemsOfOneLevel()
    {
        // With one level, and 标题 missing from its list, the title item has to be supplied by
        // loading itself.
        base({"update rule_c set pagesname='正文页', pagesitem='<@正文页@>正文' || char(13,10) || '作者<@/正文页@>', "
              "pagesrule='', spfrompage='' where id=1"});
        TRDataFile f;
        TRDataPlan plan;
        article_load(f, plan, "5");
        QVERIFY2(f.have, qPrintable(f.errmsg));
        // The listed items come first; the title, the picture and the address follow in this
        // order.
        QCOMPARE(titles(f), QStringList({"正文", "作者", "标题", "缩略图", "文章网址"}));
        // An empty spfrompage gives -1, not 0.
        QCOMPARE(f.subpageindex, -1);
        QCOMPARE(f.Htmls.size(), 2);
    }

    // Each row breaks one link of the chain from article to plan to its three rules, or asks for a
    // row that does not exist. The statements go to the base or the data connection, and the
    // message has to match exactly.
    void failures_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("baseSql");
        QTest::addColumn<QString>("dataSql");
        QTest::addColumn<QString>("errmsg");
        QTest::newRow("empty id") << "" << "" << "" << "未找到该文章";
        QTest::newRow("no row") << "6" << "" << "" << "未找到该文章";
        // The row exists here, yet an article without a title is reported the same way as a
        // missing one.
        QTest::newRow("NULL title") << "5" << "" << "update list set title=NULL" << "未找到该文章";
        QTest::newRow("plan deleted") << "5" << "delete from plan" << "" << "未找到选中的方案（）！";
        QTest::newRow("collection rule deleted") << "5" << "delete from rule_c" << ""
                                                 << "未找到方案 早报 所选择的采集规则！";
        // The rule's row is still there but lacks a required field; the message names the rule by
        // its own name, here "c".
        QTest::newRow("collection rule incomplete") << "5" << "update rule_c set RLlisttitle=''" << ""
                                                    << "采集规则（c）的“列表分析规则”未填，请修改！";
        QTest::newRow("middle rule deleted") << "5" << "delete from rule_key" << ""
                                             << "未找到方案 早报 所选择的中间规则！";
        QTest::newRow("publishing rule deleted") << "5" << "delete from rule_post" << ""
                                                 << "未找到方案 早报 所选择的发布规则！";
        QTest::newRow("no title parameter") << "5" << "update rule_post set ptitle=''" << ""
                                            << "发布规则（p）的“标题参数名”未设置，请修改！";
        // A failing query has its own message and is not mistaken for a missing row.
        QTest::newRow("article table gone") << "5" << "" << "drop table list" << "读取文章信息发生异常";
    }
    void failures()
    {
        QFETCH(QString, id);
        QFETCH(QString, baseSql);
        QFETCH(QString, dataSql);
        QFETCH(QString, errmsg);
        // An empty statement in the table means that this database stays as init made it.
        if (!baseSql.isEmpty())
            base({baseSql});
        if (!dataSql.isEmpty())
            data({dataSql});
        TRDataFile f;
        // Set beforehand so that the check below proves that a failed load clears the flag.
        f.have = true;
        TRDataPlan plan;
        article_load(f, plan, id);
        QVERIFY(!f.have);
        QCOMPARE(f.errmsg, errmsg);
    }

    // Row ids grow past the 32-bit range in a long-lived article table (its counter never goes
    // back): the record keeps the row's own id, by which the engine marks the row afterwards.
    void idBeyond32Bits()
    {
        // The largest signed 32-bit number is 2147483647; cut to 32 bits, this id would come out
        // as -1294967291.
        data({"update list set id=3000000005 where id=5"});
        TRDataFile f;
        TRDataPlan plan;
        article_load(f, plan, "3000000005");
        QVERIFY2(f.have, qPrintable(f.errmsg));
        QCOMPARE(f.id, qint64(3000000005));
    }

    void missingTimeIsNow()
    {
        WhFixedClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        // The clock has to be in place before loading, since that is when the missing time is
        // filled in.
        clock_set(&clock);
        data({"update list set posttime=NULL"});
        TRDataFile f;
        TRDataPlan plan;
        article_load(f, plan, "5");
        // The fixed clock is a local object, so it is taken out before the checks: a failing check
        // leaves the function at once and would leave the global pointing to a destroyed clock.
        clock_set(nullptr);
        QVERIFY(f.have);
        QCOMPARE(f.posttime, clock.now());
    }

    // The row's time as the program stores it, in the other forms a row may hold, and texts that
    // are no time at all (read as now).
    void storedTimeText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QDateTime>("expected");
        // Must equal the time of the fixed clock in storedTimeText, because the unreadable rows
        // expect exactly this value.
        const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5));
        QTest::newRow("as stored") << "2026-03-05 07:08:09" << QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9));
        QTest::newRow("with blanks around") << " 2026-12-31 23:59:59 " << QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59));
        QTest::newRow("ISO form") << "2026-03-05T07:08:09" << QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9));
        QTest::newRow("no such day") << "2026-02-30 07:08:09" << now;
        QTest::newRow("no such hour") << "2026-03-05 24:08:09" << now;
        // Full-width digits are digits to Unicode, but they do not count as part of a stored time.
        QTest::newRow("other digits") << "２０２６-03-05 07:08:09" << now;
        QTest::newRow("no time") << "昨天" << now;
    }
    void storedTimeText()
    {
        QFETCH(QString, stored);
        QFETCH(QDateTime, expected);
        WhFixedClock clock(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        clock_set(&clock);
        data({QString("update list set posttime='%1'").arg(stored)});
        TRDataFile f;
        TRDataPlan plan;
        article_load(f, plan, "5");
        clock_set(nullptr);
        QVERIFY(f.have);
        QCOMPARE(f.posttime, expected);
    }

    // The flags are a comma-separated list whose positions follow the order of the keys in
    // options(), from isglobal first to hzlgroup sixteenth.
    void itemFlags_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QVariantMap>("expected");
        // An item with no option set. It needs every key that options() returns, otherwise no row
        // could compare equal.
        const QVariantMap none{{"isglobal", false}, {"isdown", false}, {"isurl", false}, {"zlgroup", ""},
                               {"isfake", false}, {"extname", ""}, {"issp", false}, {"istotrim", false},
                               {"isnonull", false}, {"isdecode", false}, {"splitcode", ""}, {"noreferer", false},
                               {"cutlen", 0}, {"istopy", false}, {"charcase", 0}, {"hzlgroup", ""}};
        // Starts from the empty set and replaces the named options, so a row states only what
        // differs and still checks that the rest stayed unset.
        auto with = [&](const QVariantMap &changes) {
            QVariantMap m = none;
            for (auto it = changes.cbegin(); it != changes.cend(); ++it)
                m[it.key()] = it.value();
            return m;
        };
        QTest::newRow("empty") << "" << none;
        // Three fields set nothing, although each holds -1; the next row shows the first field
        // counting once there is a fourth.
        QTest::newRow("three fields") << "-1,-1,-1" << none;
        QTest::newRow("four fields, blank group") << "-1,0,0, " << with({{"isglobal", true}});
        // The seventh field sets issp, but the -1 in the eighth has no effect: istotrim counts
        // only when the ninth field is there too, as the next row shows.
        QTest::newRow("eight fields") << "0,0,0,g,-1,png,-1,-1" << with({{"zlgroup", "g"}, {"isfake", true}, {"extname", "png"}, {"issp", true}});
        QTest::newRow("nine fields") << "0,0,0,,0,,0,-1,-1" << with({{"istotrim", true}, {"isnonull", true}});
        // "True" and "1" are read as set just like -1, and the quotes around the separator are not
        // part of it.
        QTest::newRow("all sixteen")
            << "True,1,-1,前,-1,gif,-1,-1,-1,-1,\"|\",-1,20,-1,2,后"
            << QVariantMap{{"isglobal", true}, {"isdown", true}, {"isurl", true}, {"zlgroup", "前"}, {"isfake", true},
                           {"extname", "gif"}, {"issp", true}, {"istotrim", true}, {"isnonull", true}, {"isdecode", true},
                           {"splitcode", "|"}, {"noreferer", true}, {"cutlen", 20}, {"istopy", true}, {"charcase", 2},
                           {"hzlgroup", "后"}};
        // A quoted 0 or -1 stands for no separator, not for that text.
        QTest::newRow("separator 0") << "0,0,0,,0,,0,0,0,0,\"0\"" << none;
        QTest::newRow("separator -1") << "0,0,0,,0,,0,0,0,0,\"-1\"" << none;
        QTest::newRow("separator unquoted") << "0,0,0,,0,,0,0,0,0,<br>" << with({{"splitcode", "<br>"}});
        // Unreadable fields fall back to the unset value: "yes" is not true, and neither "x" as
        // cutlen nor "1.5" as charcase is a whole number.
        QTest::newRow("unreadable values") << "yes,0,0,,0,,0,0,0,0,,0,x,0,1.5" << none;
        // The separator is the one field of free text between quotes: its commas are its own.
        QTest::newRow("separator holding commas")
            << "0,0,0, ,0,,0,0,0,0,\", ,\",-1,20,-1,2,后"
            << with({{"splitcode", ", ,"}, {"noreferer", true}, {"cutlen", 20}, {"istopy", true}, {"charcase", 2},
                     {"hzlgroup", "后"}});
        QTest::newRow("separator of a comma, list ending there")
            << "0,0,0, ,0,,0,0,0,0,\",\"" << with({{"splitcode", ","}});
        // Without a closing quote the comma splits as usual: the separator is a quote followed by
        // a, and the -1 behind the comma is read as noreferer.
        QTest::newRow("unclosed quote: plain fields") << "0,0,0, ,0,,0,0,0,0,\"a,-1" << with({{"splitcode", "\"a"}, {"noreferer", true}});
    }
    void itemFlags()
    {
        QFETCH(QString, flags);
        QFETCH(QVariantMap, expected);
        TRParaItem item;
        itemflags_read(flags, item);
        QCOMPARE(options(item), expected);
    }

    // Separators written by the editor in the quoted form (as every list before held them) and
    // in the escaped form of a separator that the quotes cannot carry.
    void itemFlagSeparatorForms_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("splitcode");
        // The codes decode to quote, comma, quote, a text that would end the quoted form too
        // early.
        QTest::newRow("escaped quote comma quote") << "0,0,0, ,0,,0,0,0,0,%22%2C%22,-1,20,0,0," << "\",\"";
        // The escaped form is what makes a separator of 0 possible, since the quoted "0" reads as
        // none.
        QTest::newRow("escaped 0 is the text 0") << "0,0,0, ,0,,0,0,0,0,%30,-1,20,0,0," << "0";
        QTest::newRow("escaped, lower-case digits, UTF-8") << "0,0,0, ,0,,0,0,0,0,%e3%80%81,-1,20,0,0," << "、";
        QTest::newRow("quoted percent codes stay as typed") << "0,0,0, ,0,,0,0,0,0,\"%22\",-1,20,0,0," << "%22";
        // Only a field made up entirely of codes is decoded; the trailing x leaves the whole text
        // as it stands.
        QTest::newRow("unquoted, not all codes") << "0,0,0, ,0,,0,0,0,0,%22x,-1,20,0,0," << "%22x";
    }
    void itemFlagSeparatorForms()
    {
        QFETCH(QString, flags);
        QFETCH(QString, splitcode);
        TRParaItem item;
        itemflags_read(flags, item);
        QCOMPARE(item.splitcode, splitcode);
        // Every row has -1 and 20 right behind the separator, so these two checks show that
        // reading it did not shift the later fields.
        QVERIFY(item.noreferer);
        QCOMPARE(item.cutlen, 20);
    }

    // Every option list the writer makes reads back to the same options, whatever the separator
    // holds, also as a block among other items' blocks of the rule's column (the way the editor
    // stores it and the article reads it).  The separators are made of the pieces that the list
    // and the column split on, in every order up to three pieces.
    void itemFlagsReadBackAsWritten()
    {
        const QStringList pieces = {"\"",   ",",     "\"\"", "<@",  "@>",     "<@/作者@>", "<@作者@>", "\r\n",
                                    "\n",   "0",     "-1",    "%",   "%22",    "%2C",     " ",       "a",
                                    "中",    "#-0-#", "\t",   "<br>", "\",\""};
        // The list starts with no separator at all. With 21 pieces it grows to 1 + 21 + 441 + 9261
        // = 9724 separators.
        QStringList separators = {QString()};
        for (const QString &a : pieces) {
            separators << a;
            for (const QString &b : pieces) {
                separators << a + b;
                for (const QString &c : pieces)
                    separators << a + b + c;
            }
        }
        int variant = 0;
        for (const QString &sep : separators) {
            TRParaItem in;
            in.splitcode = sep;
            // The options around the separator change from list to list, so that a field read
            // from the wrong place shows.
            ++variant;
            // The low bits of the counter drive the switches. For variant 33, isglobal and
            // istotrim are set, isnonull and noreferer are not, cutlen is 33 and charcase is 0.
            in.isglobal = variant & 1;
            in.isdown = variant & 2;
            in.isurl = true;
            in.zlgroup = variant & 4 ? QStringLiteral("前 组") : QString();
            in.isfake = variant & 8;
            in.extname = QStringLiteral("jpg");
            in.issp = variant & 16;
            in.istotrim = variant & 32;
            // The opposite of its neighbour istotrim, so that reading one in place of the other
            // fails in each round.
            in.isnonull = !(variant & 32);
            in.isdecode = variant & 64;
            in.noreferer = !(variant & 1);
            in.cutlen = variant % 97;
            in.istopy = variant & 128;
            in.charcase = variant % 3;
            in.hzlgroup = variant & 8 ? QStringLiteral("后") : QString();
            const QString flags = itemflags_write(in);
            // The list has to stay on one line even when the separator itself contains line
            // breaks.
            QCOMPARE(flags.count(QLatin1Char('\n')) + flags.count(QLatin1Char('\r')), 0);

            TRParaItem direct;
            itemflags_read(flags, direct);
            QCOMPARE(options(direct), options(in));

            // The tested item sits between two others in the column. If a separator holding
            // "<@/作者@>" ended its block early, or hid the start of the next one, the checks on 作者
            // and 来源 would fail.
            QString column = section_replace(QString(), "标题", "标题", "0,0,0, ,0,,0,0,0,0,\"\",0,0,0,0,");
            column = section_replace(column, "作者", "作者", flags);
            column = section_replace(column, "来源", "来源", "-1,0,0, ,0,,0,0,0,0,\"|\",0,5,0,0,");
            TRParaItem stored, other;
            itemflags_read(section_get("作者", column), stored);
            QCOMPARE(options(stored), options(in));
            itemflags_read(section_get("来源", column), other);
            QCOMPARE(other.splitcode, QString("|"));
            QCOMPARE(other.cutlen, 5);
        }
    }

    void publishingFields()
    {
        // No plan and no database row are needed here: article_items works from the record's
        // publishing rule alone.
        TRDataFile f;
        f.datapost.ptitle = "title";
        f.datapost.pcontent = "Content";
        f.datapost.paralistvalue = "<@TITLE@>[<[标题]>]<@/TITLE@>\r\n<@content@><@/content@>";
        article_items(f, {});
        // Two fields and not four: TITLE and content already stand for ptitle and pcontent, whose
        // case differs.
        QCOMPARE(f.postparas.size(), 2);
        QCOMPARE(f.postparas[0].name, QString("TITLE"));
        QCOMPARE(f.postparas[0].rule, QString("[<[标题]>]"));
        // Listed in another case: not appended again, and the empty template is not
        // filled because the name differs in case.
        QCOMPARE(f.postparas[1].name, QString("content"));
        QCOMPARE(f.postparas[1].rule, QString());
    }
};

// The class with Q_OBJECT is defined in a source file, so its moc output has to be included at the
// end.
QTEST_GUILESS_MAIN(TstArticle)
#include "tst_article.moc"
