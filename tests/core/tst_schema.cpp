// The version check and the upgrade of the configuration database.
#include "core/appdir.h"
#include "core/dm.h"
#include "core/schema.h"
#include "core/sqldb.h"
#include "support/testsupport.h"
#include <QSqlRecord>
#include <QtTest>

// Checks the version decision and the upgrade of the SQLite configuration database on files in a
// temporary folder. Most tests let makeOld write a small old database, run db_checkver or
// db_upgrade on it, and then query the result or compare dump texts taken before and after. The
// slots share the folder, the base connection and qxmain.sql, so a test that alters the script has
// to put it back for those that follow.
class TstSchema : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    TDM *dm = nullptr;

    QString db() const { return tmp.filePath("qx.sdb"); }

    // A configuration database of an older version: few columns, rows in all six tables.
    void makeOld(const QString &softver, const QStringList &extra = {})
    {
        // The previous test may have left the base connection open. It must let go of the file
        // before the file is deleted and rebuilt, or it would go on using the old one.
        sql::close(TDM::base_connection());
        QFile::remove(db());
        // The ids have gaps on purpose, so that renumbered rows would show. Inserting and deleting
        // plan 50 leaves 40 as the highest id while SQLite's autoincrement counter stays at 50.
        // softver is pasted between quotes, so it must not contain one.
        QStringList s = {
            "create table base (id integer primary key, softver text, productver integer, delaytime integer)",
            "create table glist (g_id integer primary key autoincrement, g_name text, g_type integer)",
            "create table plan (id integer primary key autoincrement, name text, g_id integer)",
            "create table rule_c (id integer primary key autoincrement, name text, g_id integer)",
            "create table rule_key (id integer primary key autoincrement, name text, g_id integer)",
            "create table rule_post (id integer primary key autoincrement, name text, g_id integer)",
            "insert into base values (1, '" + softver + "', 30009, 45)",
            "insert into glist values (3, '分组', 1)",
            "insert into glist values (8, 'g2', 2)",
            "insert into plan values (12, '方案', 3)",
            "insert into plan values (40, 'p2', 3)",
            "insert into plan values (50, 'deleted', 3)",
            "delete from plan where id=50",
            "insert into rule_c values (7, '采集', 8)",
            "insert into rule_key values (5, '中间', 8)",
            "insert into rule_post values (6, '发布', 8)",
        };
        QString err;
        // On failure this returns from makeOld only; the calling test is marked as failed but runs
        // on.
        QVERIFY2(testsupport::sql_on_file(db(), s + extra, &err), qPrintable(err));
    }
    QString dump()
    {
        // Every table's rows as text, for comparing a database before and after.
        const QString conn = "dump";
        // A separate connection name keeps the base connection out of the comparison.
        sql::open(conn, db());
        QString out;
        {
            // The inner block destroys d and the queries before removeDatabase, which needs the
            // connection to be no longer in use.
            QSqlDatabase d = sql::db(conn);
            for (const QString &t : d.tables()) {
                QSqlQuery q(d);
                // Sorting by the first column makes the text independent of storage order. The
                // plan table of makeOld gives "plan:12|方案|3|40|p2|3|".
                q.exec("select * from \"" + t + "\" order by 1");
                out += t + ":";
                while (q.next())
                    for (int i = 0; i < q.record().count(); ++i)
                        out += q.value(i).toString() + "|";
                out += "\n";
            }
        }
        sql::close(conn);
        QSqlDatabase::removeDatabase(conn);
        return out;
    }

private slots:
    void initTestCase()
    {
        dm = new TDM(this);
        // Points the program at the same folder as db(), so that the checks work on the file the
        // tests write.
        set_app_dir(tmp.path());
        QVERIFY(testsupport::copy_program_folder(tmp.path(), {"qxmain.sql"}));
    }

    void freshSchemaHasEveryTable()
    {
        QVERIFY(testsupport::copy_program_folder(tmp.path(), {"qx.sdb"}));
        QVERIFY(db_checkver());
        QStringList tables = DM->FConnbase().tables();
        tables.sort();
        // The anchored pattern drops other tables, such as SQLite's own, so 6 is reached only if
        // none of the six is missing.
        QCOMPARE(tables.filter(QRegularExpression("^(base|glist|plan|rule_c|rule_key|rule_post)$")).size(), 6);
        // Item tables: id first, name second, as copying and the rule text rely on.
        for (const char *t : {"plan", "rule_c", "rule_key", "rule_post"}) {
            const QStringList c = sql::columns(DM->FConnbase(), t);
            QCOMPARE(c.value(0), QString("id"));
            QCOMPARE(c.value(1), QString("name"));
            // indexOf gives -1 for a missing column, so this also proves that g_id exists.
            QVERIFY(c.indexOf("g_id") >= 2);
        }
    }

    void upgradeDecision_data()
    {
        QTest::addColumn<QString>("softver");
        QTest::addColumn<bool>("upgraded");
        // Compared as text, "3.0.9" would sort after "3.0.13", because '9' is greater than '1'.
        // The parts have to be compared as numbers.
        QTest::newRow("3.0.9 is older") << "3.0.9" << true;
        QTest::newRow("2.6 is older") << "2.6" << true;
        QTest::newRow("empty is upgraded") << "" << true;
        QTest::newRow("current") << "3.0.13" << false;
        QTest::newRow("newer") << "3.1.0" << false;
        // Blanks around the version must not count: as plain text a leading blank would sort
        // before any digit and make this version look older.
        QTest::newRow("current between blanks") << " 3.0.13 " << false;
        QTest::newRow("newer after a blank") << " 3.1.0" << false;
        QTest::newRow("older between blanks") << " 3.0.9 " << true;
    }
    void upgradeDecision()
    {
        QFETCH(QString, softver);
        QFETCH(bool, upgraded);
        makeOld(softver);
        const QString before = dump();
        QVERIFY(db_checkver());
        // 30009 comes from the base row of makeOld and is expected whether or not an upgrade took
        // place.
        QCOMPARE(productver, 30009);
        const QStringList cols = sql::columns(DM->FConnbase(), "plan");
        // The old plan table has exactly three columns, so a fourth shows that the new schema is
        // in place.
        QCOMPARE(cols.size() > 3, upgraded);
        QSqlDatabase d = DM->FConnbase();
        if (!upgraded) {
            sql::close(TDM::base_connection());
            QCOMPARE(dump(), before);
            return;
        }
        QCOMPARE(sql::scalar(d, "select softver from base").toString(), QString("3.0.13"));
        QCOMPARE(sql::scalar(d, "select delaytime from base where id=1").toInt(), 45);
        QCOMPARE(sql::scalar(d, "select group_concat(id) from plan").toString(), QString("12,40"));
        QCOMPARE(sql::scalar(d, "select name from plan where id=12").toString(), QString("方案"));
        QCOMPARE(sql::scalar(d, "select g_name from glist where g_id=3").toString(), QString("分组"));
        // Joining name and g_id checks with one value that both columns arrived in the right row.
        QCOMPARE(sql::scalar(d, "select name||g_id from rule_c where id=7").toString(), QString("采集8"));
        QCOMPARE(sql::scalar(d, "select name from rule_key where id=5").toString(), QString("中间"));
        QCOMPARE(sql::scalar(d, "select name from rule_post where id=6").toString(), QString("发布"));
        // The escape makes the underscores literal, where LIKE would otherwise take each as any
        // character. A count of 0 means that no renamed original such as _plan_old is left behind.
        QCOMPARE(sql::scalar(d, "select count(*) from sqlite_master where name like '\\_%\\_old' escape '\\'").toInt(), 0);
        // A new row gets an id never used before, not the id of a deleted newest row.
        QVERIFY(sql::exec(d, "insert into plan (name) values ('n')"));
        // The counter stood at 50, so the next id is 51. Had only the rows been copied, it would
        // be 41, one after the highest remaining id.
        QCOMPARE(sql::scalar(d, "select max(id) from plan").toInt(), 51);
        QVERIFY(sql::exec(d, "insert into glist (g_name) values ('n')"));
        QCOMPARE(sql::scalar(d, "select max(g_id) from glist").toInt(), 9);
    }

    void upgradeOfCurrentDatabaseKeepsRows()
    {
        makeOld("3.0.9");
        QVERIFY(db_checkver());
        QString err;
        // Calling db_upgrade directly passes by the version decision, so the upgrade runs again on
        // tables that already have the new layout. The two plan rows must be neither lost nor
        // doubled.
        QVERIFY2(db_upgrade(DM->FConnbase(), err), qPrintable(err));
        QCOMPARE(sql::scalar(DM->FConnbase(), "select count(*) from plan").toInt(), 2);
    }

    void failedCopyLeavesDatabaseAsItWas()
    {
        // An old table with a column the script lacks cannot be copied.
        makeOld("3.0.9", {"alter table rule_key add column gone_column text",
                          "update rule_key set gone_column='x'"});
        // The bytes are stricter than the dump: they also reveal a changed table definition or
        // counter where the rows read the same.
        const QByteArray bytes = testsupport::read_file(db());
        const QString before = dump();
        QVERIFY(!db_checkver());
        sql::close(TDM::base_connection());
        QCOMPARE(dump(), before);
        QCOMPARE(testsupport::read_file(db()), bytes);
    }

    void missingScriptFails()
    {
        makeOld("3.0.9");
        // Renamed rather than deleted, so that the script can be put back at the end for the later
        // tests.
        QVERIFY(QFile::rename(tmp.filePath("qxmain.sql"), tmp.filePath("qxmain.bak")));
        const QString before = dump();
        QVERIFY(!db_checkver());
        sql::close(TDM::base_connection());
        QCOMPARE(dump(), before);
        QVERIFY(QFile::rename(tmp.filePath("qxmain.bak"), tmp.filePath("qxmain.sql")));
    }

    void upgradeErrorsAreChinese_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message"); // how the error text begins
        QTest::newRow("no script") << "noscript" << "无法读取升级脚本qxmain.sql";
        QTest::newRow("empty script") << "emptyscript" << "升级脚本qxmain.sql为空";
        QTest::newRow("faulty script") << "badscript" << "执行升级脚本qxmain.sql失败：";
        // The added column holds no value in any row; its mere presence has to make the copy fail.
        QTest::newRow("column the script lacks") << "column" << "复制原数据失败：";
    }
    void upgradeErrorsAreChinese()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        makeOld("3.0.9", fault == "column" ? QStringList{"alter table rule_key add column gone_column text"} : QStringList{});
        const QString script = tmp.filePath("qxmain.sql");
        // Saved before any fault is made, since three of the four cases damage the script. The
        // "column" case changes only the database, through makeOld.
        const QByteArray kept = testsupport::read_file(script);
        if (fault == "noscript")
            QVERIFY(QFile::remove(script));
        else if (fault == "emptyscript")
            QVERIFY(testsupport::write_file(script, "  \n"));
        else if (fault == "badscript")
            QVERIFY(testsupport::write_file(script, "create tabel x (y);"));
        // Only opens the database, so that the upgrade can be called by hand and its error text
        // read.
        db_openbase();
        QString err;
        const bool ok = db_upgrade(DM->FConnbase(), err);
        // Restored before the first check of the result, because a failing QVERIFY returns at once
        // and would leave the damaged script to later tests.
        QVERIFY(testsupport::write_file(script, kept));
        QVERIFY(!ok);
        // Only the beginning is compared, as details may follow the messages that end in a colon.
        QVERIFY2(err.startsWith(message), qPrintable(err));
    }

    void copyStatement()
    {
        makeOld("3.0.9");
        QVERIFY(db_openbase());
        // After the rename there is no plan table, so the column list below can only come from
        // _plan_old.
        QVERIFY(sql::exec(DM->FConnbase(), "alter table plan rename to _plan_old"));
        QString stmt;
        QVERIFY(table_copysql(DM->FConnbase(), "plan", stmt));
        // Naming the columns on both sides makes the copy independent of their order in the new
        // table, and columns that only the new table has get their defaults.
        QCOMPARE(stmt, QString("INSERT INTO \"main\".\"plan\" (id,name,g_id) SELECT id,name,g_id FROM \"_plan_old\";"));
    }
};

// Runs the slots with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TstSchema)
#include "tst_schema.moc"
