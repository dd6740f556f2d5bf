// Plan and rule records loaded from a fresh configuration database.
#include "core/appdir.h"
#include "core/dm.h"
#include "core/json.h"
#include "core/random.h"
#include "core/records.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "support/testsupport.h"
#include <QSet>
#include <QtTest>

namespace {

// Hands out the given values in turn, then zeros.
class ScriptedRandom : public WhRandom {
public:
    // Consumed from the front by draw(), so a value left here after a load means that the loader
    // drew fewer times than the script foresaw.
    QList<quint64> values;
    // Keeps the upper bound asked for at each draw. A caller can thus check how many choices the
    // loader saw, and that no draw took place.
    QList<quint64> bounds;
    quint64 draw(quint64 n) override
    {
        // The bound is noted even when no value is left. The scripted value is returned as it is,
        // without a check against n, so scripts must stay below the bound themselves.
        bounds << n;
        return values.isEmpty() ? 0 : values.takeFirst();
    }
};

// Turns a record into a map from member name to value, so that data rows can name just the members
// they care about. A member missing here makes compareFields() fail with its name; add it here
// before using it in a row.
QVariantMap fields(const TRDataCj &r)
{
    return {{"name", r.name}, {"Urllist", r.Urllist}, {"RLlist", r.RLlist}, {"Urlfile", r.Urlfile},
            {"codepage", r.codepage}, {"getnum", r.getnum}, {"urlattr", r.urlattr},
            {"filedownsign", r.filedownsign}, {"URLlogin", r.URLlogin}, {"lentl", r.lentl},
            {"subpagemax", r.subpagemax}, {"isurlencode", r.isurlencode}, {"syncookies", r.syncookies},
            {"containheader", r.containheader}, {"mlistpages", r.mlistpages}, {"ismlist", r.ismlist},
            {"useragents", r.useragents}};
}

QVariantMap fields(const TRDataKey &r)
{
    // logow is widened to double so that it turns into text the same way as the double literals in
    // the data rows: 1.0 gives "1" on both sides.
    return {{"name", r.name}, {"key_title", r.key_title}, {"synword", r.synword}, {"wordsplit", r.wordsplit},
            {"imgwzrandom", r.imgwzrandom}, {"imgwz", r.imgwz}, {"logow", double(r.logow)}};
}

QVariantMap fields(const TRDataPost &r)
{
    // The keys follow the spelling of the members, not of the columns: the column len_c_l is
    // checked as "Len_c_l", and URLfile as "Urlfile".
    return {{"name", r.name}, {"URLpost", r.URLpost}, {"replyfield", r.replyfield}, {"Len_t_s", r.Len_t_s},
            {"Len_t_l", r.Len_t_l}, {"Len_c_s", r.Len_c_s}, {"Len_c_l", r.Len_c_l}, {"prlyno", r.prlyno},
            {"FTPport", r.FTPport}, {"FTPpasv", r.FTPpasv}, {"ftpproxytype", r.ftpproxytype},
            {"ftpproxyport", r.ftpproxyport}, {"useftps", r.useftps}, {"usesftp", r.usesftp},
            {"syncookies", r.syncookies}, {"filesubpath", r.filesubpath}, {"charsetcp", r.charsetcp},
            {"codepage", r.codepage}, {"TransLang_s", r.TransLang_s}, {"TransLang_d", r.TransLang_d},
            {"TransItems", r.TransItems}, {"TransParas", r.TransParas}, {"postreferer", r.postreferer},
            {"Urlfile", r.Urlfile}};
}

QVariantMap fields(const TRDataPlan &r)
{
    return {{"name", r.name}, {"plandelaymin", r.plandelaymin}, {"plandelaymax", r.plandelaymax},
            {"samefile", r.samefile}, {"autotime", r.autotime}, {"filesubpath", r.filesubpath},
            {"nosaveclist", r.nosaveclist}, {"log_use", r.log_use}, {"log_type", r.log_type},
            {"log_path", r.log_path}, {"log_maxsize", r.log_maxsize}, {"log_cycle", r.log_cycle},
            {"log_datainfo", r.log_datainfo}, {"log_datapost", r.log_datapost},
            {"log_dataresult", r.log_dataresult}, {"prename", r.prename}};
}

// Builds a synonym table of n distinct lines without a final break: lines(2) gives "L0=M0", CR LF,
// "L1=M1". The draw tests rely on the lines being distinct.
QString lines(int n)
{
    QStringList l;
    // One arg() call fills both "%1" places, so the two sides of a line carry the same number.
    for (int i = 0; i < n; ++i)
        l << QString("L%1=M%1").arg(i);
    return l.join("\r\n");
}

} // namespace

// Every test row runs against its own copy of the databases: init() prepares it, the test writes a
// row with run(), calls a loader and compares the record. The loaders also read and write the
// global rdatabase and the global random source, so both are put back between rows.
class TstRecords : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    TDM *dm = nullptr;
    ScriptedRandom random;

    // Executes the statements in order, since an update needs the row inserted before it. A
    // failing statement ends this helper only: the failure is recorded, but the calling test goes
    // on to its next line.
    void run(const QStringList &statements)
    {
        for (const QString &s : statements) {
            QString err;
            QVERIFY2(sql::exec(DM->FConnbase(), s, {}, &err), qPrintable(s + ": " + err));
        }
    }

    // Checks the named fields of a loaded record against a table row "field=value;...".
    template <typename Record>
    void compareFields(const Record &r, const QVariantMap &expected)
    {
        // Values are compared as text, which lets a row write 100, true or "a" without matching
        // the exact type of the member. Only the expected keys are looked at, and the first
        // mismatch ends the comparison.
        const QVariantMap got = fields(r);
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            QVERIFY2(got.contains(it.key()), qPrintable(it.key()));
            QCOMPARE(got.value(it.key()).toString(), it.value().toString());
        }
    }

private slots:
    void initTestCase() { dm = new TDM(this); }
    void init()
    {
        // The connection of the previous row is closed before its files are copied anew to the
        // same folder; otherwise it could stay open on the old content.
        sql::close(TDM::base_connection());
        QVERIFY(testsupport::copy_program_folder(tmp.path(), {"qx.sdb", "data.sdb"}));
        // The program folder has to be set before db_openbase(), so that the copy in the temporary
        // folder is the one opened.
        set_app_dir(tmp.path());
        QVERIFY(db_openbase());
        // Tests change istrimrule and userAgent in this global, and a loader can write userAgent.
        // A fresh value keeps one row from deciding the result of the next.
        rdatabase = TRDATABASE();
        random.values.clear();
        random.bounds.clear();
        // From here on draws come from the script. Tests that want real draws call
        // random_set(nullptr) themselves.
        random_set(&random);
    }
    // Runs after a failed row too, so the scripted source never stays installed beyond the row
    // that used it.
    void cleanup() { random_set(nullptr); }

    void invalidAndMissing_data()
    {
        // The four messages stand in the order of the loaders called below: collection rule,
        // middle rule, publishing rule, plan.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("empty id") << "" << QStringList{"采集规则编号无效", "中间规则编号无效", "发布规则编号无效", "方案编号无效"};
        QTest::newRow("blank id") << "  " << QStringList{"采集规则编号无效", "中间规则编号无效", "发布规则编号无效", "方案编号无效"};
        QTest::newRow("no row") << "99" << QStringList{"未找到该采集规则", "未找到该中间规则", "未找到该发布规则", "未找到该方案"};
        // Rows with id 1 exist in the four tables, so this text would find them if it became part
        // of the condition. Expecting "not found" pins down that the id is compared as one value.
        QTest::newRow("no number") << "1 or 1=1" << QStringList{"未找到该采集规则", "未找到该中间规则", "未找到该发布规则", "未找到该方案"};
    }
    void invalidAndMissing()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, messages);
        run({"insert into rule_c (id, name) values (1, 'c')", "insert into rule_key (id, name) values (1, 'k')",
             "insert into rule_post (id, name) values (1, 'p')", "insert into plan (id, name) values (1, 'p')"});
        TRDataCj c;
        // The record starts as if loaded before. A failed load must clear have and set errmsg, yet
        // leave the other members alone, as the name "kept" shows.
        c.have = true;
        c.name = "kept";
        cjrule_load(c, id);
        QVERIFY(!c.have);
        QCOMPARE(c.errmsg, messages[0]);
        QCOMPARE(c.name, QString("kept"));
        TRDataKey k;
        keyrule_load(k, id);
        QVERIFY(!k.have);
        QCOMPARE(k.errmsg, messages[1]);
        TRDataPost p;
        postrule_load(p, id);
        QVERIFY(!p.have);
        QCOMPARE(p.errmsg, messages[2]);
        TRDataPlan plan;
        plan_load(plan, id);
        QVERIFY(!plan.have);
        QCOMPARE(plan.errmsg, messages[3]);
    }

    void collectionRule_data()
    {
        // This column holds the SET part of an SQL update, so values are SQL literals: char(13,10)
        // is a CR LF, and quotes inside JSON are escaped for C++ only.
        QTest::addColumn<QString>("set");
        QTest::addColumn<bool>("trimrule");
        QTest::addColumn<QVariantMap>("expected");
        // Only id and name are written, so the other numbers come from the table's defaults or the
        // loader. The name of a collection rule is trimmed, unlike those of middle and publishing
        // rules below.
        QTest::newRow("fresh row defaults") << "name=' 规则 '" << false
            << QVariantMap{{"name", "规则"}, {"subpagemax", 100}, {"isurlencode", true}, {"getnum", 10}, {"lentl", 99999}};
        QTest::newRow("bare URL in capitals") << "Urllist=' HTTP:// ', Urlfile='http://', URLlogin='http://'" << false
            << QVariantMap{{"Urllist", ""}, {"Urlfile", ""}, {"URLlogin", ""}};
        QTest::newRow("longer URL stays") << "Urllist=' http://a.cn/ '" << false << QVariantMap{{"Urllist", "http://a.cn/"}};
        // A charset of 1 means that usercodepage decides, and text that is no number gives 0. With
        // another charset, such as 936 two rows below, usercodepage is ignored.
        QTest::newRow("user code page no number") << "charset=1, usercodepage='abc'" << false << QVariantMap{{"codepage", 0}};
        QTest::newRow("user code page") << "charset=1, usercodepage='950'" << false << QVariantMap{{"codepage", 950}};
        QTest::newRow("fixed code page") << "charset=936, usercodepage='65001'" << false << QVariantMap{{"codepage", 936}};
        QTest::newRow("negative getnum") << "getnum=-5" << false << QVariantMap{{"getnum", 0}};
        // Lines become the alternatives of a pattern, trimmed and joined by "|". CR LF counts as
        // one break, so no empty alternative arises, which would match anywhere. In filedownsign
        // the metacharacters are escaped: a(1) becomes a\(1\).
        QTest::newRow("attribute alternatives") << "urlattr=' src' || char(13,10) || 'href ', filedownsign='data.src' || char(13,10) || 'a(1)'"
            << false << QVariantMap{{"urlattr", "src|href"}, {"filedownsign", "data\\.src|a\\(1\\)"}};
        QTest::newRow("alternatives by LF") << "urlattr='src' || char(10) || 'href' || char(10) || 'data', filedownsign='a' || char(10) || 'b'"
            << false << QVariantMap{{"urlattr", "src|href|data"}, {"filedownsign", "a|b"}};
        QTest::newRow("alternatives by CR") << "urlattr='src' || char(13) || 'href', filedownsign='a' || char(13) || 'b'"
            << false << QVariantMap{{"urlattr", "src|href"}, {"filedownsign", "a|b"}};
        QTest::newRow("rules kept untrimmed") << "RLlist=' <div> '" << false << QVariantMap{{"RLlist", " <div> "}};
        QTest::newRow("rules trimmed") << "RLlist=' <div> '" << true << QVariantMap{{"RLlist", "<div>"}};
        // NULL and the table default are different cases: getnum is 10 in a fresh row but 0 when
        // NULL, while lentl is 99999 in both.
        QTest::newRow("NULL length limit") << "lentl=NULL, getnum=NULL" << false << QVariantMap{{"lentl", 99999}, {"getnum", 0}};
        // Numbers too large for an int are held at 2147483647 instead of wrapping round to a
        // negative or small limit. This covers integers beyond 64 bits as well as floating-point
        // values.
        QTest::newRow("limits beyond 64 bits") << "lentl=99999999999999999999, getnum=1e20, subpagemax=1e300" << false
            << QVariantMap{{"lentl", 2147483647}, {"getnum", 2147483647}, {"subpagemax", 2147483647}};
        // Booleans may be stored as the strings "1" or "True". The page list is itself JSON inside
        // a JSON string, hence the double escaping; once unescaped it is kept as text, and its
        // entry turns ismlist on although the key is in capitals.
        QTest::newRow("configs as stored strings")
            << "configs='{\"syncookies\":\"1\",\"containheader\":\"True\",\"mlistpages\":\"[{\\\"NAME\\\":\\\"a\\\"}]\"}'" << false
            << QVariantMap{{"syncookies", true}, {"containheader", true}, {"mlistpages", "[{\"NAME\":\"a\"}]"}, {"ismlist", true}};
        QTest::newRow("configs template") << "configs='" + kCjConfigsTemplate + "'" << false
            << QVariantMap{{"syncookies", false}, {"containheader", false}, {"ismlist", false}, {"useragents", ""}};
        // The closing brace is missing. The whole text is then rejected, so syncookies stays false
        // even though its value stands before the error.
        QTest::newRow("configs malformed") << "configs='{\"syncookies\":true'" << false
            << QVariantMap{{"syncookies", false}, {"ismlist", false}};
        // Members are read one after another. syncookies is taken, "maybe" is no boolean and ends
        // the reading, and mlistpages is never reached, so it stays empty and ismlist false.
        QTest::newRow("configs wrong type stops reading")
            << "configs='{\"syncookies\":1,\"containheader\":\"maybe\",\"mlistpages\":\"[{\\\"name\\\":1}]\"}'" << false
            << QVariantMap{{"syncookies", true}, {"containheader", false}, {"mlistpages", ""}, {"ismlist", false}};
        QTest::newRow("configs array") << "configs='[1]'" << false << QVariantMap{{"syncookies", false}};
    }
    void collectionRule()
    {
        QFETCH(QString, set);
        QFETCH(bool, trimrule);
        QFETCH(QVariantMap, expected);
        // The row is inserted first and updated afterwards, so columns not named in the data row
        // keep the defaults of the table.
        run({"insert into rule_c (id, name) values (3, 'c')", "update rule_c set " + set + " where id=3"});
        rdatabase.istrimrule = trimrule;
        TRDataCj r;
        // A message left from an earlier load must be gone after a successful one.
        r.errmsg = "old";
        cjrule_load(r, "3");
        QVERIFY(r.have);
        QCOMPARE(r.errmsg, QString());
        QCOMPARE(r.id, 3);
        compareFields(r, expected);
    }

    void userAgentDraw()
    {
        rdatabase.userAgent = "base UA";
        // The list holds raw line breaks inside the JSON string and one blank line. Blank lines do
        // not count: three agents remain, so the draw is asked for a value below 3, and index 2
        // gives "UA3" with its trailing blank removed.
        run({"insert into rule_c (id, name, configs) values (1, 'a', '{\"useragents\":\" UA1\r\nUA2\r\n\r\nUA3 \"}')",
             "insert into rule_c (id, name, configs) values (2, 'b', '" + kCjConfigsTemplate + "')"});
        random.values = {2};
        TRDataCj r;
        cjrule_load(r, "1");
        QCOMPARE(random.bounds, QList<quint64>{3});
        QCOMPARE(rdatabase.userAgent, QString("UA3"));
        // A rule without agents of its own neither draws nor touches rdatabase.userAgent. The
        // agent chosen by the rule before it therefore stays in force.
        cjrule_load(r, "2");
        QVERIFY(r.have);
        QCOMPARE(rdatabase.userAgent, QString("UA3"));
        QCOMPARE(random.bounds.size(), 1);

        // With the real source, 200 loads should reach each of the three agents. If the draws are
        // even, missing one has a chance of about 3 * (2/3)^200, far below anything that would
        // make this test fail by chance.
        random_set(nullptr);
        QSet<QString> seen;
        for (int i = 0; i < 200; ++i) {
            cjrule_load(r, "1");
            seen << rdatabase.userAgent;
        }
        QCOMPARE(seen, QSet<QString>({"UA1", "UA2", "UA3"}));
    }

    void middleRule_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QList<quint64>>("draws");
        QTest::addColumn<QVariantMap>("expected");
        // The name keeps its blanks, while key_title is trimmed at both ends with its inner line
        // break kept.
        QTest::newRow("name kept as typed") << "name=' k ', key_title=' a' || char(13,10) || 'b '" << QList<quint64>{}
            << QVariantMap{{"name", " k "}, {"key_title", "a\r\nb"}, {"wordsplit", "="}, {"imgwz", 5}, {"logow", 1.0}};
        // A drawn line leaves the list and the rest close up. Draw 9 takes L9 of L0 to L9; draw 0
        // takes L0; L1 to L8 remain, where index 4 is L5. The result keeps the order of the draws,
        // not that of the table.
        QTest::newRow("three of ten lines") << "usenum=3, synword='" + lines(10) + "'" << QList<quint64>{9, 0, 4}
            << QVariantMap{{"synword", "L9=M9\r\nL0=M0\r\nL5=M5"}};
        // When as many lines are wanted as exist, nothing is drawn and the order stays. The next
        // row shows the same for usenum 0, which means no limit rather than no lines.
        QTest::newRow("all ten lines") << "usenum=10, synword='" + lines(10) + "'" << QList<quint64>{}
            << QVariantMap{{"synword", lines(10)}};
        QTest::newRow("usenum 0 keeps all") << "usenum=0, synword='" + lines(10) + "'" << QList<quint64>{}
            << QVariantMap{{"synword", lines(10)}};
        // Only the end is trimmed: the blank before "a=b" is kept, while the trailing breaks and
        // blanks go.
        QTest::newRow("right-trimmed table") << "synword=' a=b' || char(13,10,13,10) || '  '" << QList<quint64>{}
            << QVariantMap{{"synword", " a=b"}};
        // A blank separator falls back to "=", as does NULL in the next row, so a table can still
        // be split into its two sides.
        QTest::newRow("blank separator") << "wordsplit='  '" << QList<quint64>{} << QVariantMap{{"wordsplit", "="}};
        QTest::newRow("NULL separator") << "wordsplit=NULL, imgwz=NULL, logow=NULL" << QList<quint64>{}
            << QVariantMap{{"wordsplit", "="}, {"imgwz", 0}, {"logow", 0.0}};
        QTest::newRow("separator") << "wordsplit=' | '" << QList<quint64>{} << QVariantMap{{"wordsplit", "|"}};
        QTest::newRow("random position") << "configs='{\"imgwzrandom\":\"-1\"}'" << QList<quint64>{}
            << QVariantMap{{"imgwzrandom", true}};
        QTest::newRow("template") << "configs='" + kKeyConfigsTemplate + "'" << QList<quint64>{}
            << QVariantMap{{"imgwzrandom", false}};
    }
    void middleRule()
    {
        QFETCH(QString, set);
        QFETCH(QList<quint64>, draws);
        QFETCH(QVariantMap, expected);
        run({"insert into rule_key (id, name) values (4, 'k')", "update rule_key set " + set + " where id=4"});
        // The script has to be in place before the load, because the lines are drawn while the
        // rule is being loaded.
        random.values = draws;
        TRDataKey r;
        keyrule_load(r, "4");
        QVERIFY(r.have);
        compareFields(r, expected);
        // Proves that no scripted draw was left over. It does not notice additional draws, since
        // those would get zeros.
        QVERIFY(random.values.isEmpty());
    }

    void synonymDrawIsDistinct()
    {
        // Real draws over 50 loads check the property that the scripted row shows for one case
        // only: no line is taken twice and none is made up.
        random_set(nullptr);
        run({"insert into rule_key (id, name, usenum, synword) values (4, 'k', 3, '" + lines(10) + "')"});
        const QStringList all = lines(10).split("\r\n");
        for (int i = 0; i < 50; ++i) {
            TRDataKey r;
            keyrule_load(r, "4");
            const QStringList got = r.synword.split("\r\n");
            QCOMPARE(got.size(), 3);
            // The ten lines differ from one another, so a set smaller than 3 could only come from
            // the same line being drawn twice.
            QCOMPARE(QSet<QString>(got.begin(), got.end()).size(), 3);
            for (const QString &l : got)
                QVERIFY(all.contains(l));
        }
    }

    void publishingRule_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QVariantMap>("expected");
        // Lists are stored with a comma before and after their items, so an empty list is ",," and
        // not an empty string. Code that splits or searches them has to expect the outer commas.
        QTest::newRow("fresh row defaults") << "name=' p '"
            << QVariantMap{{"name", " p "}, {"prlyno", "replyno"}, {"Len_t_l", 200}, {"Len_c_l", 5000}, {"FTPport", 21},
                           {"ftpproxyport", 80}, {"codepage", 65001}, {"TransItems", ",,"}, {"TransParas", ",,"},
                           {"filesubpath", ""}};
        // A blank replyfield is replaced by pcontent, trimmed. If replyfield has text of its own,
        // as in the next row, that text wins.
        QTest::newRow("reply field from content") << "pcontent=' body ', replyfield='  '" << QVariantMap{{"replyfield", "body"}};
        QTest::newRow("reply field") << "pcontent='body', replyfield=' r '" << QVariantMap{{"replyfield", "r"}};
        // The sign of a limit is dropped rather than the value set to 0: -80 becomes 80. This
        // differs from getnum of a collection rule, where -5 gives 0.
        QTest::newRow("negative limits") << "Len_t_s=-10, Len_t_l=-80, Len_c_s=-1, len_c_l=-9"
            << QVariantMap{{"Len_t_s", 10}, {"Len_t_l", 80}, {"Len_c_s", 1}, {"Len_c_l", 9}};
        QTest::newRow("NULL limits") << "Len_t_s=NULL, Len_t_l=NULL, Len_c_s=NULL, len_c_l=NULL"
            << QVariantMap{{"Len_t_s", 0}, {"Len_t_l", 200}, {"Len_c_s", 0}, {"Len_c_l", 5000}};
        QTest::newRow("unreadable limit") << "Len_t_l='abc'" << QVariantMap{{"Len_t_l", 200}};
        // The four limits are read as a group. '9x' is no number, so the readable 7, 80 and 3 are
        // given up too and the defaults 0, 200, 0 and 5000 apply together.
        QTest::newRow("one unreadable limit resets the range")
            << "Len_t_s=7, Len_t_l=80, Len_c_s=3, len_c_l='9x'"
            << QVariantMap{{"Len_t_s", 0}, {"Len_t_l", 200}, {"Len_c_s", 0}, {"Len_c_l", 5000}};
        // Counterpart of the row above: numbers stored as text, even with blanks around them, are
        // readable and do not trigger the reset.
        QTest::newRow("readable limits stay")
            << "Len_t_s=7, Len_t_l='80', Len_c_s=3, len_c_l=' 900 '"
            << QVariantMap{{"Len_t_s", 7}, {"Len_t_l", 80}, {"Len_c_s", 3}, {"Len_c_l", 900}};
        // The sign is dropped and the size limited without overflow, so -9999999999 ends at
        // 2147483647 like its positive twin.
        QTest::newRow("ten-digit limits") << "len_c_l=9999999999, Len_c_s=-9999999999"
            << QVariantMap{{"Len_c_l", 2147483647}, {"Len_c_s", 2147483647}};
        QTest::newRow("NULL ports") << "FTPport=NULL, ftpproxyport=NULL, ftpisproxy=2"
            << QVariantMap{{"FTPport", 21}, {"ftpproxyport", 80}, {"ftpproxytype", 2}};
        // With useftps on, passive mode is set to 1 whatever the column says. The next row shows
        // that usesftp alone leaves FTPpasv at 0.
        QTest::newRow("FTPS forces passive") << "FTPpasv=0, configs='{\"useftps\":\"1\"}'"
            << QVariantMap{{"FTPpasv", 1}, {"useftps", true}, {"usesftp", false}};
        QTest::newRow("active without FTPS") << "FTPpasv=0, configs='{\"useftps\":\"\",\"usesftp\":\"True\"}'"
            << QVariantMap{{"FTPpasv", 0}, {"usesftp", true}};
        // Strict JSON forbids raw line breaks inside a string, but stored rows may hold them, so
        // they must be read. Both lists then turn their lines into comma-separated items; the
        // escaped form in the next row gives the same result.
        QTest::newRow("items with raw line break")
            << "TransLang='{\"slang\":\"zh\",\"dlang\":\"en\",\"items\":\"标题' || char(13,10) || '正文\"}', TransParas='title' || char(13,10) || 'body'"
            << QVariantMap{{"TransLang_s", "zh"}, {"TransLang_d", "en"}, {"TransItems", ",标题,正文,"}, {"TransParas", ",title,body,"}};
        QTest::newRow("items escaped") << "TransLang='{\"items\":\"标题\\r\\n正文\"}'" << QVariantMap{{"TransItems", ",标题,正文,"}};
        QTest::newRow("TransLang malformed") << "TransLang='{\"slang\":'" << QVariantMap{{"TransLang_s", ""}, {"TransItems", ",,"}};
        // With empty configs the sub-folder comes from the older number in ymupdir, where 2 stands
        // for the template shown. An unknown number gives no sub-folder.
        QTest::newRow("legacy sub-folder") << "configs='', ymupdir=2" << QVariantMap{{"filesubpath", "<[time=yyyymm/dd/]>"}};
        QTest::newRow("legacy unknown kind") << "configs='', ymupdir=7" << QVariantMap{{"filesubpath", ""}};
        // Both sources are present here, and the template in configs wins over ymupdir.
        QTest::newRow("sub-folder from configs") << "ymupdir=2, configs='{\"filesubpath\":\"<[time=yyyy\\/mm\\/]>\",\"syncookies\":true}'"
            << QVariantMap{{"filesubpath", "<[time=yyyy/mm/]>"}, {"syncookies", true}};
        // charsetcp keeps the stored 1, the choice itself, while codepage holds the number that
        // results from it.
        QTest::newRow("user code page") << "codepage=1, usercodepage='950'" << QVariantMap{{"charsetcp", 1}, {"codepage", 950}};
        // The referer is kept only when isloginpost is 1; otherwise it is emptied even though the
        // column holds text.
        QTest::newRow("referer without web posting") << "isloginpost=0, postreferer='http://r/'" << QVariantMap{{"postreferer", ""}};
        QTest::newRow("referer with web posting") << "isloginpost=1, postreferer=' http://r/ '" << QVariantMap{{"postreferer", "http://r/"}};
        QTest::newRow("bare URLs") << "URLpost='Http://', URLfile=' http://f/ '" << QVariantMap{{"URLpost", ""}, {"Urlfile", "http://f/"}};
    }
    void publishingRule()
    {
        QFETCH(QString, set);
        QFETCH(QVariantMap, expected);
        run({"insert into rule_post (id, name) values (6, 'p')", "update rule_post set " + set + " where id=6"});
        TRDataPost r;
        postrule_load(r, "6");
        QVERIFY(r.have);
        compareFields(r, expected);
    }

    void plan_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QVariantMap>("expected");
        // The temporary folder is created once with the test object and keeps its path, so the
        // expected log folder can be worked out here, before init() has filled it.
        const QString log = QDir(tmp.path()).filePath("log");
        QTest::newRow("fresh row") << "name=' 方案 ', prename=' p '"
            << QVariantMap{{"name", "方案"}, {"prename", "p"}, {"plandelaymin", 30}, {"plandelaymax", 30}, {"samefile", 1},
                           {"log_use", false}, {"log_path", log}, {"log_maxsize", 100}, {"log_cycle", 2}, {"filesubpath", ""}};
        QTest::newRow("NULL defaults") << "plandelay=NULL, samefile=NULL, logs=NULL, configs=NULL"
            << QVariantMap{{"plandelaymin", 30}, {"plandelaymax", 30}, {"samefile", 1}, {"log_maxsize", 100}};
        // The upper delay may not lie below the lower one: 5 is raised to 30. Without this the
        // difference between the two would be negative.
        QTest::newRow("upper delay raised") << "plandelay=30, configs='{\"plandelaymax\":5}'" << QVariantMap{{"plandelaymax", 30}};
        QTest::newRow("upper delay") << "plandelay=10, configs='{\"plandelaymax\":\"60\",\"nosaveclist\":\"1\"}'"
            << QVariantMap{{"plandelaymin", 10}, {"plandelaymax", 60}, {"nosaveclist", true}};
        QTest::newRow("template") << "plandelay=10, configs='" + kPlanConfigsTemplate + "'"
            << QVariantMap{{"plandelaymax", 10}, {"nosaveclist", false}};
        // Delays that the plan window cannot give (an imported or hand-edited row) stay inside its
        // range of 0 to 99999 seconds; the engine draws the next delay from their difference.
        QTest::newRow("delays beyond the range") << "plandelay=-99999999999, configs='{\"plandelaymax\":2147483647}'"
            << QVariantMap{{"plandelaymin", 0}, {"plandelaymax", 99999}};
        // The lower delay is limited to 99999 first. With no upper delay in configs, the upper one
        // then follows the limited value, not the stored one.
        QTest::newRow("delay beyond 64 bits") << "plandelay=99999999999999999999, configs=''"
            << QVariantMap{{"plandelaymin", 99999}, {"plandelaymax", 99999}};
        QTest::newRow("negative delays") << "plandelay=-5, configs='{\"plandelaymax\":-3}'"
            << QVariantMap{{"plandelaymin", 0}, {"plandelaymax", 0}};
        // Text that is no number counts as absent and gives the default of 30, unlike a negative
        // number, which is read and then limited to 0.
        QTest::newRow("delays as text") << "plandelay='abc', configs='{\"plandelaymax\":\"x\"}'"
            << QVariantMap{{"plandelaymin", 30}, {"plandelaymax", 30}};
        QTest::newRow("legacy sub-folder") << "configs='', ymdir=3" << QVariantMap{{"filesubpath", "<[time=yyyy\\mm\\dd\\]>"}};
        // Only the text between the two tags is kept, without the blanks around it. A value
        // without the tags, as in the next row, gives an empty string even if it looks like a
        // time.
        QTest::newRow("timing window") << "autotime=' <@AutoTime@> 08:00;18:00;,1,2, <@/AutoTime@>'"
            << QVariantMap{{"autotime", "08:00;18:00;,1,2,"}};
        QTest::newRow("no timing window") << "autotime='08:00'" << QVariantMap{{"autotime", ""}};
        QTest::newRow("logs object")
            << "logs='{\"use\":\"True\",\"currfilename\":\"\",\"type\":\"1\",\"path\":\"\\/var\\/log\",\"maxsize\":\"200\",\"cycle\":\"3\",\"data_info\":true,\"data_post\":\"0\",\"data_result\":\"1\"}'"
            << QVariantMap{{"log_use", true}, {"log_type", 1}, {"log_path", "/var/log"}, {"log_maxsize", 200}, {"log_cycle", 3},
                           {"log_datainfo", true}, {"log_datapost", false}, {"log_dataresult", true}};
        // Zeros stored in the logs object are taken as they are; the 100 and 2 of a fresh row do
        // not replace them.
        QTest::newRow("logs template") << "logs='" + kPlanLogsTemplate + "'"
            << QVariantMap{{"log_use", false}, {"log_path", log}, {"log_maxsize", 0}, {"log_cycle", 0}};
        // Reading stops at the type that is no number. The use flag read before it stays on, the
        // path "p" after it is not taken, and the default log folder applies.
        QTest::newRow("logs wrong type") << "logs='{\"use\":1,\"type\":\"x\",\"path\":\"p\"}'"
            << QVariantMap{{"log_use", true}, {"log_type", 0}, {"log_path", log}};
    }
    void plan()
    {
        QFETCH(QString, set);
        QFETCH(QVariantMap, expected);
        run({"insert into plan (id, name) values (8, 'p')", "update plan set " + set + " where id=8"});
        TRDataPlan r;
        // log_currfile is state of a former run of the plan, so loading has to clear it.
        r.log_currfile = "old";
        plan_load(r, "8");
        QVERIFY(r.have);
        QCOMPARE(r.log_currfile, QString());
        compareFields(r, expected);
    }

    // Every column NULL: the row still loads, with the documented defaults.
    void allColumnsNull()
    {
        for (const QString table : {"rule_c", "rule_key", "rule_post", "plan"}) {
            QStringList sets;
            // The column names are taken from the table itself, so a column added later is covered
            // here without a change. Only id is left out, because the loaders look the row up by
            // it.
            for (const QString &c : sql::columns(DM->FConnbase(), table))
                if (c != "id")
                    sets << c + "=NULL";
            // The update writes NULL over the table's defaults; leaving the columns out of the
            // insert would only have brought those defaults back.
            run({"insert into " + table + " (id) values (2)", "update " + table + " set " + sets.join(", ") + " where id=2"});
        }
        TRDataCj c;
        cjrule_load(c, "2");
        QVERIFY(c.have);
        QCOMPARE(c.lentl, 99999);
        QCOMPARE(c.name, QString());
        TRDataKey k;
        keyrule_load(k, "2");
        QVERIFY(k.have);
        QCOMPARE(k.wordsplit, QString("="));
        TRDataPost p;
        postrule_load(p, "2");
        QVERIFY(p.have);
        QCOMPARE(p.Len_t_l, 200);
        QCOMPARE(p.Len_c_l, 5000);
        QCOMPARE(p.FTPport, 21);
        QCOMPARE(p.TransItems, QString(",,"));
        TRDataPlan plan;
        plan_load(plan, "2");
        QVERIFY(plan.have);
        QCOMPARE(plan.plandelaymin, 30);
        QCOMPARE(plan.samefile, 1);
        QCOMPARE(plan.log_maxsize, 100);
    }

    void readingFailures()
    {
        // The rows are written while the old columns still exist. Row 1 has empty configs and so
        // needs ymupdir or ymdir; row 2 has configs and does not. After the drop only row 1 may
        // fail, which shows that the old column is read on demand.
        run({"insert into rule_post (id, name, configs) values (1, 'a', '')",
             "insert into rule_post (id, name, configs) values (2, 'b', '" + kPostConfigsTemplate + "')",
             "insert into plan (id, name, configs) values (1, 'a', '')",
             "insert into plan (id, name, configs) values (2, 'b', '" + kPlanConfigsTemplate + "')",
             "alter table rule_post drop column ymupdir", "alter table plan drop column ymdir"});
        TRDataPost p;
        postrule_load(p, "1");
        QVERIFY(!p.have);
        QCOMPARE(p.errmsg, QString("初始化发布规则出现异常"));
        // The same record is used again, so a load that works after a failed one must set have to
        // true again.
        postrule_load(p, "2");
        QVERIFY(p.have);
        TRDataPlan plan;
        plan_load(plan, "1");
        QVERIFY(!plan.have);
        QCOMPARE(plan.errmsg, QString("初始化方案出现异常"));
        plan_load(plan, "2");
        QVERIFY(plan.have);
        QCOMPARE(plan.errmsg, QString());
    }

    void queryFailures()
    {
        // Without the tables the queries themselves fail. The three rule loaders report an
        // exception, whereas plan_load() answers as if the plan did not exist; callers cannot tell
        // these two cases apart for a plan.
        run({"drop table rule_c", "drop table rule_key", "drop table rule_post", "drop table plan"});
        TRDataCj c;
        cjrule_load(c, "1");
        QCOMPARE(c.errmsg, QString("初始化采集规则出现异常"));
        TRDataKey k;
        keyrule_load(k, "1");
        QCOMPARE(k.errmsg, QString("初始化中间规则出现异常"));
        TRDataPost p;
        postrule_load(p, "1");
        QCOMPARE(p.errmsg, QString("初始化发布规则出现异常"));
        TRDataPlan plan;
        plan_load(plan, "1");
        QVERIFY(!plan.have);
        QCOMPARE(plan.errmsg, QString("未找到该方案"));
    }

    void opensConnectionWhenClosed()
    {
        run({"insert into plan (id, name) values (5, 'x')"});
        // The row is already in the database file, so it outlives the connection. plan_load() has
        // to open the connection again by itself, without db_openbase() being called here.
        sql::close(TDM::base_connection());
        TRDataPlan plan;
        plan_load(plan, "5");
        QVERIFY(plan.have);
        QCOMPARE(plan.name, QString("x"));
    }

    // The editors rewrite the keys they own; a key they do not know survives.
    void unknownConfigKeySurvives()
    {
        // Written exactly as json_write() would put it, with "\/" for the slash and no blanks,
        // because the last comparison is made on the text and not on the values.
        const QString stored = "{\"syncookies\":true,\"future\":{\"a\":[1,\"x\\/y\"]},\"containheader\":false,"
                               "\"mlistpages\":\"\",\"useragents\":\"UA\"}";
        run({"insert into rule_c (id, name, configs) values (1, 'a', '" + stored + "')"});
        TRDataCj r;
        cjrule_load(r, "1");
        // The record carries the configs text unchanged besides the members read from it. An
        // editor needs this text to keep what it does not know.
        QCOMPARE(r.configs, stored);
        JsonValue o;
        QVERIFY(json_object(r.configs, o));
        // set() on an existing key has to replace the value where it stands. If it moved the key
        // to the end, "future" would change its place and the text would no longer equal the
        // stored one.
        o.set("syncookies", JsonValue::boolean(r.syncookies));
        o.set("containheader", JsonValue::boolean(r.containheader));
        o.set("mlistpages", JsonValue::string(r.mlistpages));
        o.set("useragents", JsonValue::string(r.useragents));
        QCOMPARE(json_write(o), stored);
    }

    void nonblankLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("trimmed");
        QTest::addColumn<QStringList>("lines");
        // A line of blanks and tabs only is dropped in both modes. The flag decides just whether
        // the remaining lines lose their outer blanks.
        QTest::newRow("trimmed") << " a \r\n\r\n \t\r\nb" << true << QStringList{"a", "b"};
        QTest::newRow("as they stand") << " a \r\n\r\n \t\r\nb" << false << QStringList{" a ", "b"};
        QTest::newRow("only blanks") << "\r\n  \r\n" << false << QStringList{};
    }
    void nonblankLines()
    {
        QFETCH(QString, text);
        QFETCH(bool, trimmed);
        QFETCH(QStringList, lines);
        QCOMPARE(nonblank_lines(text, trimmed), lines);
    }

    void textLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        // An empty text has no lines at all, while a lone break below gives one empty line. A
        // final break ends its line and does not start another.
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("CR LF") << "a\r\nb" << QStringList{"a", "b"};
        QTest::newRow("final break") << "a\r\n" << QStringList{"a"};
        // CR LF, LF and CR each end a line, and CR LF counts once. Unlike nonblank_lines(), blank
        // lines between breaks are kept, so line positions stay true.
        QTest::newRow("LF and CR") << "a\nb\rc" << QStringList{"a", "b", "c"};
        QTest::newRow("blank lines kept") << "a\r\n\r\nb" << QStringList{"a", "", "b"};
        QTest::newRow("only a break") << "\r\n" << QStringList{""};
    }
    void textLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(text_lines(text), lines);
    }
};

// The GUI-less main suffices, as the records need only an event-capable core application. The moc
// file is included after it because the Q_OBJECT class is defined in this source and not in a
// header.
QTEST_GUILESS_MAIN(TstRecords)
#include "tst_records.moc"
