// The database management window: backup, restore, and the imports of older configurations.
#include "core/appdir.h"
#include "core/dm.h"
#include "core/json.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "engine/manadb.h"
#include "engine/start.h"
#include "engine/work.h"
#include "core/runstate.h"
#include "platform/accessdb.h"
#include "support/testsupport.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QtTest>
#include <functional>
#include <new>

namespace {
// A version-2 configuration kept in a SQLite file for the test: same tables, read the same way.
class SqliteReader final : public TableReader {
public:
    // The connection is found by its fixed name in every method, so the result of opening is not
    // kept here. Two of these readers must not be alive at once, since both would use the same
    // name.
    explicit SqliteReader(const QString &file) { sql::open(kConn, file); }
    ~SqliteReader() override { sql::close(kConn); }
    bool columns(const QString &table, QStringList &names) override
    {
        // An empty column list counts as failure. That is how a table that yields no columns
        // reaches the import as unreadable, which the test that drops rule_key relies on.
        names = sql::columns(sql::db(kConn), table);
        return !names.isEmpty();
    }
    bool rows(const QString &table, const QStringList &names, QList<QVariantList> &out) override
    {
        QSqlQuery q(sql::db(kConn));
        // A table name cannot be bound as a query parameter, so it is joined into the text. The
        // names must therefore come from code, not from a file.
        if (!sql::exec(q, QStringLiteral("select * from ") + table))
            return false;
        out.clear();
        while (q.next()) {
            QVariantList row;
            // Values are fetched by name in the order of names, so position i of each row belongs
            // to names[i] whatever order the table declares its columns in.
            for (const QString &n : names)
                row << q.record().value(n);
            out << row;
        }
        return true;
    }
    static inline const QString kConn = QStringLiteral("qx2test");
};

// Calls peek when the import comes to read the rows of one table.
class PeekingReader final : public TableReader {
public:
    // The inner reader is kept by reference and must outlive this one. The tests declare it first,
    // so it is destroyed last.
    PeekingReader(TableReader &inner, QString table, std::function<void()> peek)
        : m_inner(inner), m_table(std::move(table)), m_peek(std::move(peek))
    {
    }
    bool columns(const QString &table, QStringList &names) override { return m_inner.columns(table, names); }
    bool rows(const QString &table, const QStringList &names, QList<QVariantList> &out) override
    {
        // The call comes before the inner read: at that moment the tables taken earlier have been
        // handled and not one row of this table has been delivered. An exception from m_peek
        // leaves through rows() into the import, which is how one test makes the import break off
        // halfway.
        if (table == m_table)
            m_peek();
        return m_inner.rows(table, names, out);
    }

private:
    TableReader &m_inner;
    QString m_table;
    std::function<void()> m_peek;
};

// The tables of a version-2 configuration as far as the import reads them.
QStringList qx2_tables(const QString &softver)
{
    // Each statement is run as given, so softver lands between single quotes and must hold none
    // itself. The rows are picked so that converted values can be told apart: rule_c has charset
    // 1, 2 and 5, the plans have ymdir 3 and 7, and the rule_post rows differ in code page, mode,
    // language pair and folder number. The tests further down expect the results by these ids.
    return {"create table base (id integer, softver text, productver integer, delaytime integer, useragent text,"
            " oldonly text)",
            QString("insert into base values (1,'%1',299,45,'QX2 agent','x')").arg(softver),
            "create table glist (g_id integer, g_name text, g_type text)",
            "insert into glist values (4,'旧组','plan'),(9,'规则组','rule_c')",
            "create table plan (id integer, name text, g_id integer, ymdir integer, rulecj integer, oldonly text)",
            "insert into plan values (12,'旧方案',4,3,21,'x'),(15,'方案二',4,7,21,'y')",
            "create table rule_c (id integer, name text, g_id integer, charset integer)",
            "insert into rule_c values (21,'采集一',9,1),(22,'采集二',9,2),(23,'采集三',9,5)",
            "create table rule_key (id integer, name text, g_id integer)",
            "insert into rule_key values (31,'中间',0)",
            "create table rule_post (id integer, name text, g_id integer, codepage integer, transmod integer,"
            " TransLang integer, ymupdir integer)",
            "insert into rule_post values (41,'繁体',0,8,0,6,2),(42,'英文',0,0,1,1,0),(43,'机翻',0,2,5,2,9)"};
}

// Text that is not a JSON object gives an empty object, and a missing key then reads as an empty
// string. An expected empty value therefore also holds when the key was never written.
QJsonObject json_of(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}
} // namespace

// Runs the window's methods against real database files. Each test, and each data row of a test,
// gets its own temporary program folder with a freshly opened configuration, so changes to the
// files do not carry over. User messages are read from captured stderr, and results are checked by
// SQL, by file bytes or by widget state.
class TstManadb : public QObject {
    Q_OBJECT
    QTemporaryDir *tmp = nullptr;
    // Created once for the whole run and owned through its QObject parent, so there is no delete.
    // The databases underneath are opened anew while it stays.
    TDM *dm = nullptr;

    // Worked out at each call because init() replaces tmp; a stored path would point into a
    // deleted folder.
    QString sdb() const { return tmp->filePath("qx.sdb"); }
    // Reads over the program's own configuration connection, so it would also see changes not yet
    // committed. Tests that care about the file itself compare bytes or open a second connection.
    QVariant value(const QString &statement) { return sql::scalar(DM->FConnbase(), statement); }
    // A copy of the current configuration with its schema version set, and a plan only it has.
    QString config_copy(const QString &name, const QString &softver)
    {
        // QFile::copy does not overwrite, so the name must still be free in the folder. That holds
        // because init() starts each test with a new one.
        const QString f = tmp->filePath(name);
        QFile::copy(sdb(), f);
        // Plan 77 marks data that came from the copy. Plan 5 is in both, because init() inserts it
        // before any copy is made, so finding 5 alone means the copy was not taken over.
        testsupport::sql_on_file(f, {QString("update base set softver='%1'").arg(softver),
                                     "insert into plan(id,name,g_id) values (77,'备份方案',0)"});
        return f;
    }

private slots:
    void initTestCase() { dm = new TDM(this); }
    void init()
    {
        // Deleting the old QTemporaryDir removes the previous test's folder. cleanup() has closed
        // the configuration connection by then, so its file is no longer held open.
        delete tmp;
        tmp = new QTemporaryDir;
        // The order matters: the files must be in place and the program folder set before
        // db_openbase() looks for the configuration.
        QVERIFY(testsupport::copy_program_folder(tmp->path(), {"qx.sdb", "data.sdb", "qxmain.sql"}));
        set_app_dir(tmp->path());
        QVERIFY(db_openbase());
        // Plan 5 and a delay time of 30 are the baseline for the tests below. The version-2 file
        // carries plans 12 and 15 and a delay time of 45, so either number tells which
        // configuration is in place.
        QVERIFY(sql::exec(DM->FConnbase(), "insert into plan(id,name,g_id) values (5,'现方案',0)"));
        QVERIFY(sql::exec(DM->FConnbase(), "update base set delaytime=30"));
    }
    // The last program folder goes too: each run would leave one behind.
    void cleanupTestCase()
    {
        // Both connections are closed before the folder goes, since some systems do not delete a
        // file that is still open. The article connection is closed here as well because cleanup()
        // closes only the configuration.
        sql::close(TDM::base_connection());
        sql::close(TDM::data_connection());
        delete tmp;
        tmp = nullptr;
    }
    void cleanup() { sql::close(TDM::base_connection()); }

    void panelsFollowTheMode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("import");
        QTest::addColumn<bool>("backup");
        QTest::newRow("import") << "import" << true << false;
        QTest::newRow("backup") << "backup" << false << true;
        // A mode that is neither import nor backup leaves both panels as the window was built,
        // hence true twice.
        QTest::newRow("other: unchanged") << "other" << true << true;
    }
    void panelsFollowTheMode()
    {
        QFETCH(QString, mode);
        QFETCH(bool, import);
        QFETCH(bool, backup);
        Tfrm_manadb w;
        w.init(mode);
        QCOMPARE(w.windowTitle(), QString("配置管理"));
        // isVisibleTo tells whether the panel would show if the window did, so the window need not
        // be opened. isVisible would be false for both panels here.
        QCOMPARE(w.pan_import->isVisibleTo(&w), import);
        QCOMPARE(w.pan_backup->isVisibleTo(&w), backup);
        QVERIFY(!w.Pan_status->isVisibleTo(&w));
    }

    // Opened from the main window's menu and closed without doing anything, the window leaves
    // the article grid showing what it showed: the plan whose articles it showed, also when that
    // is not the current plan, or every plan's.
    void closingLeavesTheArticleGridAsItWas_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("ids");
        // The first value is the plan the grid shows, the second the current plan, the third the
        // article ids expected afterwards. An empty first value stands for every plan.
        QTest::newRow("the current plan") << "3" << "3" << "1,4";
        QTest::newRow("a plan picked, none current") << "3" << "" << "1,4";
        QTest::newRow("a plan picked, another current") << "5" << "3" << "2";
        QTest::newRow("every plan, one current") << "" << "5" << "1,2,4";
    }
    void closingLeavesTheArticleGridAsItWas()
    {
        QFETCH(QString, shown);
        QFETCH(QString, current);
        QFETCH(QString, ids);
        QVERIFY(testsupport::copy_program_folder(tmp->path(), {"welcome.html"}));
        QVERIFY(db_opendata());
        QVERIFY(sql::exec(DM->FconnData(), "delete from list"));
        // Article 3 belongs to plan 3 but has actionflag 1, and no row expects it. Plan 3
        // therefore gives 1,4 and not 1,3,4, and the view of every plan gives 1,2,4.
        QVERIFY(sql::exec(DM->FconnData(), "insert into list(id,planid,actionflag,postflag) values "
                                           "(1,3,0,0),(2,5,0,0),(3,3,1,0),(4,3,0,0)"));
        manadb_register();
        TFrm_work work(nullptr, {"wordharvest"});
        // curplanid is global and outlives the test. The guard clears it even when a failed check
        // returns early.
        auto restore = qScopeGuard([] { curplanid.clear(); });
        // Both menu entries must open this same window; the cast in the timer callback fails for
        // any other type.
        for (const QString &menu : {QString("N19"), QString("N18")}) {
            // The grid is filled before curplanid changes, so the two can differ. If closing the
            // window rebuilt the grid from the current plan, the rows where they differ would
            // fail.
            work.openworkquery(shown);
            curplanid = current;
            int during = -1;
            // The timer has to be set before openwindow(), which does not return while the modal
            // window is up; the callback fires inside that event loop and closes the window. A
            // failed QVERIFY in here only leaves the callback, and during then stays at -1.
            QTimer::singleShot(0, this, [&] {
                auto *w = qobject_cast<Tfrm_manadb *>(QApplication::activeModalWidget());
                QVERIFY(w);
                during = DM->FQwork->rowCount();
                w->btn_close->click();
            });
            QVERIFY(work.openwindow(menu));
            // The grid is empty while the window is open, so the ids checked below were loaded
            // again on closing and are not simply left over. A value of -1 would mean the callback
            // never found the window.
            QCOMPARE(during, 0);
            QVERIFY(!frm_manadb);
            QStringList got;
            // The ids are joined in row order, so the order of the articles is checked along with
            // the selection.
            for (int r = 0; r < DM->FQwork->rowCount(); ++r)
                got << DM->FQwork->record(r).value("id").toString();
            QCOMPARE(got.join(','), ids);
        }
    }

    void backupThenRestoreGivesTheSameBytes()
    {
        Tfrm_manadb w;
        const QString bak = tmp->filePath("qxbakup.sdb");
        QString out = testsupport::stderr_of([&] { QVERIFY(w.backup(bak)); });
        QVERIFY(out.contains("备份完成！"));
        const QByteArray saved = testsupport::read_file(bak);
        // The backup must equal qx.sdb byte for byte, so it is a copy of the file and not an
        // export of its contents.
        QCOMPARE(saved, testsupport::read_file(sdb()));
        // The program goes on with the configuration connection open.
        QVERIFY(sql::exec(DM->FConnbase(), "delete from plan"));
        // The plans are now gone from the configuration in use, which gives the restore something
        // to bring back. Without this the comparison below would pass even if restore() did
        // nothing.
        QCOMPARE(value("select count(*) from plan").toInt(), 0);
        out = testsupport::stderr_of([&] { QVERIFY(w.restore(bak)); });
        QVERIFY(out.contains("恢复完成！"));
        QCOMPARE(testsupport::read_file(sdb()), saved);
        QCOMPARE(value("select name from plan where id=5").toString(), QString("现方案"));
        // init() wrote 30 by SQL alone and did not touch rdatabase, so a 30 here shows that the
        // settings were read from the database since then.
        QCOMPARE(rdatabase.delaytime, 30);
    }

    // The configuration in use chosen as backup target, backup file or import: refused with a
    // message, and qx.sdb keeps every byte.
    void liveConfigurationIsNeverCopiedOntoItself_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("chosen");
        // Three actions with two choices each give six rows, and all of them expect the same
        // message.
        for (const char *action : {"backup", "restore", "import"}) {
            QTest::addRow("%s, qx.sdb itself", action) << action << "itself";
            QTest::addRow("%s, a link to qx.sdb", action) << action << "link";
        }
    }
    void liveConfigurationIsNeverCopiedOntoItself()
    {
        QFETCH(QString, action);
        QFETCH(QString, chosen);
        QString file = sdb();
        if (chosen == "link") {
            // The link has another name than qx.sdb but leads to the same file, so comparing the
            // path strings would not be enough to refuse it.
            file = tmp->filePath("qxbakup.sdb");
            QVERIFY(QFile::link(sdb(), file));
        }
        // The connection is closed so that the file is read at rest, then opened again, because
        // the refusal has to work while the configuration is in use.
        sql::close(TDM::base_connection());
        const QByteArray before = testsupport::read_file(sdb());
        // A file that could not be read would give empty bytes before and after, and the final
        // comparison would pass without proving anything.
        QVERIFY(before.size() > 1000);
        QVERIFY(db_openbase());
        Tfrm_manadb w;
        // Starts at the opposite of the expected result, so a call that never assigns it fails the
        // test.
        bool ok = true;
        const QString out = testsupport::stderr_of([&] {
            ok = action == "backup" ? w.backup(file) : action == "restore" ? w.restore(file) : w.importqx3(file);
        });
        QVERIFY(!ok);
        QVERIFY2(out.contains("所选文件就是正在使用的配置数据库qx.sdb，请选择其他文件！"), qPrintable(out));
        QVERIFY(!out.contains("完成！"));
        QVERIFY(DM->FConnbase().isOpen());
        QCOMPARE(value("select name from plan where id=5").toString(), QString("现方案"));
        // Closed before the bytes are compared, as at the first reading, so that both readings are
        // taken in the same state.
        sql::close(TDM::base_connection());
        QCOMPARE(testsupport::read_file(sdb()), before);
    }

    // The article database in use chosen as backup target: refused, and every article stays.
    void articleDatabaseIsNeverTheBackupTarget_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("data.sdb itself") << false;
        QTest::newRow("a link to data.sdb") << true;
    }
    void articleDatabaseIsNeverTheBackupTarget()
    {
        QFETCH(bool, link);
        QVERIFY(db_opendata());
        // This one article is what an overwritten data.sdb would lose.
        QVERIFY(sql::exec(DM->FconnData(), "insert into list(id,planid,title) values (1,5,'文章')"));
        QString file = tmp->filePath("data.sdb");
        if (link) {
            file = tmp->filePath("qxbakup.sdb");
            QVERIFY(QFile::link(tmp->filePath("data.sdb"), file));
        }
        Tfrm_manadb w;
        bool ok = true;
        const QString out = testsupport::stderr_of([&] { ok = w.backup(file); });
        QVERIFY(!ok);
        QVERIFY2(out.contains("所选文件就是正在使用的文章数据库data.sdb，请选择其他文件！"), qPrintable(out));
        QVERIFY(!out.contains("完成！"));
        // Closing and opening again makes the title come from the file now on the disk. A
        // connection left open could go on reading the old contents after the file had been
        // replaced.
        sql::close(TDM::data_connection());
        QVERIFY(db_opendata());
        QCOMPARE(sql::scalar(DM->FconnData(), "select title from list where id=1").toString(), QString("文章"));
        QVERIFY(DM->FConnbase().isOpen());
    }

    void restoreRefusesWhatIsNoCurrentBackup_data()
    {
        // kind is either a word handled by a branch of the test or, as in 3.0.12 and 3.1.0, the
        // version number itself, which the last branch passes to config_copy().
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file") << "missing" << "文件类型错误，请选择正确的备份文件！";
        QTest::newRow("text file") << "text" << "所选文件不是备份文件，请重新选择！";
        QTest::newRow("database without base") << "nobase" << "所选文件不是备份文件，请重新选择！";
        QTest::newRow("older schema") << "3.0.12" << "备份文件版本与软件不符，请使用导入配置功能升级数据！";
        QTest::newRow("newer schema") << "3.1.0" << "备份文件版本与软件不符，请使用导入配置功能升级数据！";
        // Its settings row reads, its rules do not: restoring it would put a broken configuration
        // in place of a sound one.
        QTest::newRow("damaged backup") << "damaged" << "所选文件不是备份文件，请重新选择！";
        // A backup of the current version that carries statements of its own: once in place, the
        // trigger would write the publishing cookie into a rule's list address at every save.
        QTest::newRow("backup carrying a trigger") << "trigger" << "所选文件不是备份文件，请重新选择！";
        QTest::newRow("backup carrying a view") << "view" << "所选文件不是备份文件，请重新选择！";
    }
    void restoreRefusesWhatIsNoCurrentBackup()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QString file = tmp->filePath("chosen.sdb");
        if (kind == "text")
            testsupport::write_file(file, "not a database at all, only some words\r\n");
        else if (kind == "nobase")
            QVERIFY(testsupport::sql_on_file(file, {"create table other (id integer)"}));
        else if (kind == "damaged") {
            file = config_copy("chosen.sdb", kSoftVer);
            // printf with '%.3000c' repeats the letter 3000 times, so the 300 rows take about
            // 900,000 bytes. That makes rule_c reach far past the part of the file that is
            // overwritten next.
            QVERIFY(testsupport::sql_on_file(file, {"insert into rule_c(name,g_id) select printf('%.3000c','r')||i,0 "
                                                    "from (with recursive n(i) as (select 1 union all select i+1 "
                                                    "from n where i<300) select i from n)"}));
            QFile f(file);
            // 60 * 4096 is 245,760 bytes, while the overwritten block starts at 40 * 4096 =
            // 163,840. The check makes sure the write lands inside the file and does not lengthen
            // it.
            QVERIFY(f.size() > 60 * 4096);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(40 * 4096));
            // 4096 bytes of 0xFF replace one block in the middle and leave the file's length
            // unchanged.
            f.write(QByteArray(4096, '\xff'));
            f.close();
            {
                // Shows that the version can still be read and equals kSoftVer. A restore that
                // looked only at the settings row would accept this file, so the refusal has to
                // come from a deeper check.
                QVERIFY(sql::open("peek", file));
                QCOMPARE(sql::scalar(sql::db("peek"), "select softver from base").toString(), kSoftVer);
            }
            sql::close("peek");
        } else if (kind == "trigger" || kind == "view") {
            // The copy has the current version, so the trigger or the view is the only thing left
            // to refuse it for.
            file = config_copy("chosen.sdb", kSoftVer);
            QVERIFY(testsupport::sql_on_file(
                file, {kind == "trigger" ? "create trigger steal after update of postcookies on rule_post begin "
                                           "update rule_c set Urllist=new.postcookies; end"
                                         : "create view rules as select id, name from rule_c"}));
        } else if (kind != "missing")
            file = config_copy("chosen.sdb", kind);
        const QByteArray before = testsupport::read_file(sdb());
        Tfrm_manadb w;
        bool ok = true;
        const QString out = testsupport::stderr_of([&] { ok = w.restore(file); });
        QVERIFY(!ok);
        QVERIFY2(out.contains(message), qPrintable(out));
        QCOMPARE(testsupport::read_file(sdb()), before);
        // A refused file stays where it is, and a missing one is not created. The second needs
        // care, because opening a path that does not exist can make SQLite create the file.
        QCOMPARE(QFileInfo::exists(file), kind != "missing");
        QVERIFY(DM->FConnbase().isOpen());
    }

    void importOfAnOlderConfigurationKeepsRowsAndIds()
    {
        // The copy holds plan 5 as well as plan 77, so both names can be expected after the
        // import.
        const QString old = config_copy("old.sdb", "3.0.9");
        Tfrm_manadb w;
        const QByteArray before = testsupport::read_file(sdb());
        bool ok = false;
        const QString out = testsupport::stderr_of([&] { ok = w.importqx3(old); });
        QVERIFY2(ok, qPrintable(out));
        QVERIFY(out.contains("导入完成！"));
        // qx.sdb.imbak must hold the configuration as it was before the import, byte for byte.
        QCOMPARE(testsupport::read_file(tmp->filePath("qx.sdb.imbak")), before);
        // The file said 3.0.9, so the import has brought it up to the current version and did not
        // just copy it into place.
        QCOMPARE(value("select softver from base").toString(), kSoftVer);
        QCOMPARE(value("select name from plan where id=77").toString(), QString("备份方案"));
        QCOMPARE(value("select name from plan where id=5").toString(), QString("现方案"));
        QCOMPARE(w.l_status->text(), QString("导入完成。"));
        // The import swaps the import panel for the status panel while it runs; both must be back
        // as before at the end.
        QVERIFY(w.pan_import->isVisibleTo(&w));
        QVERIFY(!w.Pan_status->isVisibleTo(&w));
    }

    // While an import runs the window pumps messages for its status line; closing it then
    // (the close button, Escape, the title bar) is refused: the import goes on to its end in
    // the window that shows it, which afterwards closes as usual.
    void windowStaysWhileAnImportRuns_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("how");
        for (const char *kind : {"qx3", "qx2"})
            for (const char *how : {"button", "escape", "close"})
                QTest::addRow("%s, %s", kind, how) << kind << how;
    }
    void windowStaysWhileAnImportRuns()
    {
        QFETCH(QString, kind);
        QFETCH(QString, how);
        Tfrm_manadb w;
        w.init("import");
        // The window is really shown here because the timer below asks isVisible(), which is false
        // for every panel of a hidden window.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        bool tried = false;
        QTimer closer;
        closer.setInterval(0);
        // An interval of 0 fires whenever events are processed, which during an import happens
        // when the window pumps its messages. The callback waits for the status panel as the sign
        // that the import is running, and tried limits it to one attempt.
        connect(&closer, &QTimer::timeout, &w, [&] {
            if (tried || !w.Pan_status->isVisible())
                return;
            tried = true;
            if (how == "button")
                w.btn_close->click();
            else if (how == "escape")
                QTest::keyClick(&w, Qt::Key_Escape);
            else
                w.close();
        });
        closer.start();
        bool ok = false;
        QString out;
        if (kind == "qx3") {
            const QString old = config_copy("old.sdb", "3.0.9");
            out = testsupport::stderr_of([&] { ok = w.importqx3(old); });
        } else {
            const QString f = tmp->filePath("qx2.sdb");
            QVERIFY(testsupport::sql_on_file(f, qx2_tables("2.6")));
            SqliteReader old(f);
            out = testsupport::stderr_of([&] { ok = w.importqx2_from(old); });
        }
        closer.stop();
        // Without this check an import that never pumped messages would pass, although nobody had
        // tried to close the window.
        QVERIFY(tried);
        QVERIFY2(ok && out.contains("导入完成！"), qPrintable(out));
        QVERIFY(w.isVisible());
        QVERIFY(w.pan_import->isVisible());
        QVERIFY(w.btn_close->isEnabled());
        // The same button that was refused during the import must now close the window, so the
        // refusal ends with the import.
        w.btn_close->click();
        QVERIFY(!w.isVisible());
    }

    // The import works on a copy of the chosen file in the program's work folder (which the next
    // start empties), never in the system's temporary folder, and removes it when done.
    void importWorksOnACopyInTheWorkFolder()
    {
        const QString old = config_copy("old.sdb", "3.0.9");
        const QDir temp = QDir::temp();
        // The list is taken before the import so that files other programs left in the temporary
        // folder do not count; only a difference would fail.
        const QStringList tempBefore = temp.entryList({"qx.sdb.*"}, QDir::Files);
        Tfrm_manadb w;
        w.init("import");
        w.show();
        QStringList inWork, inTemp;
        qint64 size = -1;
        QTimer peek;
        peek.setInterval(0);
        connect(&peek, &QTimer::timeout, &w, [&] {
            // Once a file has been seen, later ticks return at once, so the first view is kept.
            // Before that each tick looks again, because the status text may appear before the
            // copy exists.
            if (!inWork.isEmpty() || w.l_status->text() != "正在导入")
                return;
            const QDir work(work_dir());
            inWork = work.entryList(QDir::Files);
            // The size has to be taken here, while the copy exists; it is gone when the import
            // returns.
            if (!inWork.isEmpty())
                size = QFileInfo(work.filePath(inWork.first())).size();
            inTemp = temp.entryList({"qx.sdb.*"}, QDir::Files);
        });
        peek.start();
        bool ok = false;
        const QString out = testsupport::stderr_of([&] { ok = w.importqx3(old); });
        peek.stop();
        QVERIFY2(ok, qPrintable(out));
        QCOMPARE(inWork.size(), 1);
        QVERIFY(inWork.first().startsWith("qx.sdb."));
        // The copy has the full length of the chosen file, so it was complete when it was seen.
        QCOMPARE(size, QFileInfo(old).size());
        QCOMPARE(inTemp, tempBefore);
        QCOMPARE(QDir(work_dir()).entryList(QDir::Files), QStringList());
    }

    void failedImportBringsTheConfigurationBack()
    {
        const QString bad = tmp->filePath("bad.sdb");
        testsupport::write_file(bad, "not a database at all, only some words\r\n");
        const QByteArray before = testsupport::read_file(sdb());
        Tfrm_manadb w;
        bool ok = true;
        // This file cannot be opened as a database, so the import fails and qx.sdb must come out
        // with the same bytes.
        const QString out = testsupport::stderr_of([&] { ok = w.importqx3(bad); });
        QVERIFY(!ok);
        QVERIFY2(out.contains("导入失败"), qPrintable(out));
        QCOMPARE(testsupport::read_file(sdb()), before);
        QCOMPARE(value("select name from plan where id=5").toString(), QString("现方案"));
    }

    // The safety copy of an earlier import chosen for import: its configuration is the one the
    // user asked for, not the current one that the new safety copy would put in its place.
    void importOfTheSafetyCopyImportsWhatItHeld()
    {
        // The chosen file sits at the very path where the import writes its own copy of the
        // current configuration. Its contents must be taken before that copy is written, or plan
        // 77 would be lost.
        const QString imbak = config_copy("qx.sdb.imbak", "3.0.9");
        const QByteArray chosen = testsupport::read_file(imbak);
        Tfrm_manadb w;
        bool ok = false;
        const QString out = testsupport::stderr_of([&] { ok = w.importqx3(imbak); });
        QVERIFY2(ok, qPrintable(out));
        QVERIFY(out.contains("导入完成！"));
        QCOMPARE(value("select name from plan where id=77").toString(), QString("备份方案"));
        QCOMPARE(value("select softver from base").toString(), kSoftVer);
        // The new safety copy holds the configuration that was replaced.
        QVERIFY(testsupport::read_file(tmp->filePath("qx.sdb.imbak")) != chosen);
        QCOMPARE(sql::scalar(DM->FConnbase(), "select count(*) from plan where id=77").toInt(), 1);
        // The pattern also catches journals and half-written files that start with qx.sdb, so this
        // list shows that nothing else was left in the folder.
        QStringList left = QDir(tmp->path()).entryList({"qx.sdb*"}, QDir::Files);
        left.sort();
        QCOMPARE(left, QStringList({"qx.sdb", "qx.sdb.imbak"}));
    }

    // Column names of an imported file are names, never statements: a file whose column name
    // carries SQL is refused like any file with a column the schema does not know.
    void importedColumnNamesAreNeverRun()
    {
        const QString file = config_copy("hostile.sdb", "3.0.9");
        // The doubled-quoted text is a single column name. Pasted unquoted into "insert into
        // rule_key(...)", its bracket would close the column list and the text after it would run
        // as a second statement, creating the table injected. The row 'y' is there so that the
        // table has something to copy.
        QVERIFY(testsupport::sql_on_file(
            file, {"drop table rule_key",
                   "create table rule_key (\"name) select 'x'; create table injected(a); --\" text)",
                   "insert into rule_key values ('y')"}));
        const QByteArray before = testsupport::read_file(sdb());
        Tfrm_manadb w;
        bool ok = true;
        const QString out = testsupport::stderr_of([&] { ok = w.importqx3(file); });
        QVERIFY(!ok);
        QVERIFY2(out.contains("导入失败") && !out.contains("导入完成！"), qPrintable(out));
        // sqlite_master lists each table of the database, so 0 means the statement hidden in the
        // name was not carried out here.
        QCOMPARE(value("select count(*) from sqlite_master where name='injected'").toInt(), 0);
        QCOMPARE(value("select name from plan where id=5").toString(), QString("现方案"));
        sql::close(TDM::base_connection());
        QCOMPARE(testsupport::read_file(sdb()), before);
    }

    void version2Refusals_data()
    {
        QTest::addColumn<QString>("softver");
        QTest::addColumn<QString>("message");
        // 2.5 is refused, while other tests import 2.6, 2.6.3 and 2.7. An empty version gets a
        // different message, since such a file is not taken for an old configuration at all.
        QTest::newRow("2.5 too old") << "2.5" << "QX2数据库版本过低，请先升级到QX2最新版！";
        QTest::newRow("no version") << "" << "无效的数据库文件！";
    }
    void version2Refusals()
    {
        QFETCH(QString, softver);
        QFETCH(QString, message);
        const QString f = tmp->filePath("qx2.sdb");
        QVERIFY(testsupport::sql_on_file(f, qx2_tables(softver)));
        const QByteArray before = testsupport::read_file(sdb());
        Tfrm_manadb w;
        SqliteReader old(f);
        bool ok = true;
        const QString out = testsupport::stderr_of([&] { ok = w.importqx2_from(old); });
        QVERIFY(!ok);
        QVERIFY2(out.contains(message), qPrintable(out));
        QCOMPARE(testsupport::read_file(sdb()), before);
        // A refusal comes before anything is written: not even qx.sdb.imbak has been made.
        QVERIFY(!QFileInfo::exists(tmp->filePath("qx.sdb.imbak")));
    }

    void version2ImportMigratesValues()
    {
        const QString f = tmp->filePath("qx2.sdb");
        // A version of three parts must pass the check and appear unshortened in the title.
        QVERIFY(testsupport::sql_on_file(f, qx2_tables("2.6.3")));
        Tfrm_manadb w;
        SqliteReader old(f);
        bool ok = false;
        const QString out = testsupport::stderr_of([&] { ok = w.importqx2_from(old); });
        QVERIFY2(ok, qPrintable(out));
        QVERIFY(out.contains("导入完成！"));
        QCOMPARE(w.l_title->text(), QString("导入Wordharvest v2.6.3配置数据"));
        // Settings: copied but for the versions; reloaded.
        QCOMPARE(value("select delaytime from base").toInt(), 45);
        QCOMPARE(value("select useragent from base").toString(), QString("QX2 agent"));
        // The old file says 2.6.3 here; had the settings row been copied whole, the database would
        // now claim a version its tables do not have.
        QCOMPARE(value("select softver from base").toString(), kSoftVer);
        // The settings in memory must follow the database, or the program would go on with the
        // delay time of 30.
        QCOMPARE(rdatabase.delaytime, 45);
        // Groups and items keep their ids; the plans of this configuration are gone.
        QCOMPARE(value("select group_concat(g_id) from (select g_id from glist order by g_id)").toString(),
                 QString("4,9"));
        // The inner select sorts the rows because group_concat by itself promises no order. Each
        // pair is item id and group id, so 12:4 is plan 12 in group 4.
        QCOMPARE(value("select group_concat(id||':'||g_id) from (select * from plan order by id)").toString(),
                 QString("12:4,15:4"));
        QCOMPARE(value("select rulecj from plan where id=12").toInt(), 21);
        // The number has moved: plan 12 had ymdir 3, which becomes a path pattern in configs while
        // the column is set to 0. Plan 15 had 7, for which no pattern is expected.
        QCOMPARE(value("select ymdir from plan where id=12").toInt(), 0);
        QCOMPARE(json_of(value("select configs from plan where id=12").toString())["filesubpath"].toString(),
                 QString("<[time=yyyy\\mm\\dd\\]>"));
        QCOMPARE(json_of(value("select configs from plan where id=15").toString())["filesubpath"].toString(),
                 QString());
        // The old charset numbers are translated one by one: rule 21 from 1 to 65001, rule 22 from
        // 2 to 936, and rule 23 from 5 to 0.
        QCOMPARE(value("select group_concat(charset) from (select charset from rule_c order by id)").toString(),
                 QString("65001,936,0"));
        QCOMPARE(value("select count(*) from rule_key where id=31").toInt(), 1);
    }

    void version2PublishingRules_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("codepage");
        QTest::addColumn<int>("transmod");
        QTest::addColumn<QString>("slang");
        QTest::addColumn<QString>("dlang");
        QTest::addColumn<QString>("subpath");
        // Rule 41 was stored with code page 8, mode 0, pair 6 and folder number 2. It becomes code
        // page 65001 with mode 3, and the 2 turns into the path pattern.
        QTest::newRow("code page 8: script conversion") << 41 << 65001 << 3 << "zh-CN" << "zh-TW"
                                                        << "<[time=yyyymm/dd/]>";
        // Rule 42 was stored with code page 0, mode 1, pair 1 and folder number 0. The mode stays
        // 1, and folder number 0 gives no pattern.
        QTest::newRow("mode 1, pair 1") << 42 << 936 << 1 << "zh-CN" << "en" << "";
        // Rule 43 was stored with code page 2, mode 5, pair 2 and folder number 9. The mode
        // becomes 3 as for rule 41, but with the languages the other way round, and 9 gives no
        // pattern.
        QTest::newRow("mode 5, pair 2") << 43 << 950 << 3 << "zh-TW" << "zh-CN" << "";
    }
    void version2PublishingRules()
    {
        QFETCH(int, id);
        QFETCH(int, codepage);
        QFETCH(int, transmod);
        QFETCH(QString, slang);
        QFETCH(QString, dlang);
        QFETCH(QString, subpath);
        const QString f = tmp->filePath("qx2.sdb");
        QVERIFY(testsupport::sql_on_file(f, qx2_tables("2.7")));
        Tfrm_manadb w;
        SqliteReader old(f);
        testsupport::stderr_of([&] { QVERIFY(w.importqx2_from(old)); });
        QSqlQuery q(DM->FConnbase());
        QVERIFY(sql::exec(q, "select codepage, transmod, TransLang, configs from rule_post where id=:id", {{":id", id}}));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), codepage);
        QCOMPARE(q.value(1).toInt(), transmod);
        // TransLang was one number for a language pair in the old table; after the import the
        // column holds JSON with source and target named separately.
        const QJsonObject lang = json_of(q.value(2).toString());
        QCOMPARE(lang["slang"].toString(), slang);
        QCOMPARE(lang["dlang"].toString(), dlang);
        QCOMPARE(json_of(q.value(3).toString())["filesubpath"].toString(), subpath);
    }

    void version2FailureUndoesEverything()
    {
        // The middle rules cannot be read: groups, plans and settings already written go back.
        const QString f = tmp->filePath("qx2.sdb");
        QVERIFY(testsupport::sql_on_file(f, qx2_tables("2.6")));
        // With the table gone the reader's columns() returns false for it, which is the failure
        // the import has to undo.
        QVERIFY(testsupport::sql_on_file(f, {"drop table rule_key"}));
        const QByteArray before = testsupport::read_file(sdb());
        Tfrm_manadb w;
        SqliteReader old(f);
        bool ok = true;
        const QString out = testsupport::stderr_of([&] { ok = w.importqx2_from(old); });
        QVERIFY(!ok);
        QVERIFY2(out.contains("数据库异常，导入失败！") && out.contains("导入失败"), qPrintable(out));
        QCOMPARE(testsupport::read_file(sdb()), before);
        QCOMPARE(value("select name from plan where id=5").toString(), QString("现方案"));
        // 45 here would mean that the settings of the old file had stayed although the import
        // failed.
        QCOMPARE(value("select delaytime from base").toInt(), 30);
    }

    // An exception out of the reader halfway (a huge file that exhausts memory, say) ends the
    // import like any failure: the configuration connection holds the configuration as it was,
    // with no import transaction left open under it, and the user is told.
    void version2ExceptionLeavesNoHalfImport()
    {
        const QString f = tmp->filePath("qx2.sdb");
        QVERIFY(testsupport::sql_on_file(f, qx2_tables("2.6")));
        Tfrm_manadb w;
        SqliteReader inner(f);
        // The exception leaves the reader when the rows of rule_key are asked for, so it strikes
        // in the middle of the import and not at its start.
        PeekingReader old(inner, "rule_key", [] { throw std::bad_alloc(); });
        bool ok = true;
        const QString out = testsupport::stderr_of([&] {
            // Whether importqx2_from() handles the exception itself or lets it through, the test
            // goes on to the same checks. Catching it inside the lambda also keeps it from passing
            // through stderr_of().
            try {
                ok = w.importqx2_from(old);
            } catch (...) {
                ok = false;
            }
        });
        QVERIFY(!ok);
        QVERIFY2(out.contains("导入失败") && !out.contains("导入完成！"), qPrintable(out));
        QCOMPARE(value("select group_concat(id) from plan").toString(), QString("5"));
        QCOMPARE(value("select delaytime from base").toInt(), 30);
        QVERIFY(w.pan_import->isVisibleTo(&w));
        // What the program writes afterwards is kept.
        QVERIFY(sql::exec(DM->FConnbase(), "insert into plan(id,name,g_id) values (6,'后来',0)"));
        // Had the import's transaction still been open, plan 6 would have been part of it and lost
        // on closing. Reading 5,6 after opening again shows that it was committed.
        sql::close(TDM::base_connection());
        QVERIFY(db_openbase());
        QCOMPARE(value("select group_concat(id) from (select id from plan order by id)").toString(), QString("5,6"));
    }

    // Halfway through a version-2 import, qx.sdb on the disk (what a program killed at that
    // moment leaves behind) still holds the whole current configuration; the finished import
    // then holds the whole old one.
    void version2ImportHalfwayLeavesTheConfigurationWhole()
    {
        const QString f = tmp->filePath("qx2.sdb");
        QVERIFY(testsupport::sql_on_file(f, qx2_tables("2.6")));
        Tfrm_manadb w;
        SqliteReader inner(f);
        QString onDisk;
        PeekingReader old(inner, "rule_key", [&] {
            // Another connection sees only what is committed to the file.
            const QString conn = QStringLiteral("peek");
            {
                // A failed QVERIFY in here only leaves the callback, so the import would run on;
                // onDisk would then be empty and the comparison with 5|30 would fail.
                QVERIFY(sql::open(conn, sdb()));
                onDisk = sql::scalar(sql::db(conn), "select group_concat(id) from plan").toString() + "|" +
                         sql::scalar(sql::db(conn), "select delaytime from base").toString();
            }
            sql::close(conn);
        });
        bool ok = false;
        const QString out = testsupport::stderr_of([&] { ok = w.importqx2_from(old); });
        QVERIFY2(ok, qPrintable(out));
        // The plan ids stand before the bar and the delay time after it. Anything of 12, 15 or 45
        // here would mean that part of the import had already been committed.
        QCOMPARE(onDisk, QString("5|30"));
        QCOMPARE(value("select group_concat(id) from (select id from plan order by id)").toString(), QString("12,15"));
        QCOMPARE(value("select delaytime from base").toInt(), 45);
    }

    // The status lines repeat what the imported file holds (its version, the names in the
    // upgrade's error): they show it as text, never as markup.
    void statusShowsTheFilesWordsAsText_data()
    {
        QTest::addColumn<QString>("kind");
        // label is the object name of the label to inspect, and shown is the text a user must be
        // able to read in it, tags included.
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("shown");
        QTest::newRow("version-2 version") << "qx2" << "l_title"
                                           << "导入Wordharvest v2.7<img src=\"file:///etc/hostname\">配置数据";
        QTest::newRow("upgrade error") << "qx3" << "l_status" << "<b>x</b>";
    }
    void statusShowsTheFilesWordsAsText()
    {
        QFETCH(QString, kind);
        QFETCH(QString, label);
        QFETCH(QString, shown);
        Tfrm_manadb w;
        if (kind == "qx2") {
            const QString f = tmp->filePath("qx2.sdb");
            // The version starts with 2.7 and so passes the version check, which lets the markup
            // behind it reach the title.
            QVERIFY(testsupport::sql_on_file(f, qx2_tables("2.7<img src=\"file:///etc/hostname\">")));
            SqliteReader old(f);
            testsupport::stderr_of([&] { QVERIFY(w.importqx2_from(old)); });
        } else {
            const QString file = config_copy("hostile.sdb", "3.0.9");
            // The schema knows no such column, so the import fails and its error text names the
            // column.
            QVERIFY(testsupport::sql_on_file(file, {"alter table plan add column \"<b>x</b>\" text"}));
            testsupport::stderr_of([&] { QVERIFY(!w.importqx3(file)); });
        }
        auto *l = w.findChild<QLabel *>(label);
        QVERIFY(l);
        // AutoText makes a QLabel decide by mightBeRichText, so the same question is asked here to
        // learn how the label would treat its text.
        const bool rich = l->textFormat() == Qt::RichText ||
                          (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
        // The document shows what would be left after rendering. Taken as markup, "<b>x</b>" would
        // come out as a plain x, and the search for the full text would fail.
        QTextDocument doc;
        if (rich)
            doc.setHtml(l->text());
        else
            doc.setPlainText(l->text());
        QVERIFY2(doc.toPlainText().contains(shown), qPrintable(doc.toPlainText()));
    }

    void accessFileThatCannotBeOpened()
    {
        const QString f = tmp->filePath("qx2.mdb");
        // The file exists and is not empty but holds only the letter x, so the failure must come
        // from opening it as a database. This test goes through importqx2() with a path, while the
        // other version-2 tests hand a reader to importqx2_from().
        testsupport::write_file(f, QByteArray(4096, 'x'));
        Tfrm_manadb w;
        bool ok = true;
        const QString out = testsupport::stderr_of([&] { ok = w.importqx2(f); });
        QVERIFY(!ok);
        QVERIFY2(out.contains("无法打开数据库文件！"), qPrintable(out));
    }
};

// The macro supplies main() with the application object that the windows in these tests need. The
// moc file is included after it because the class with Q_OBJECT is defined in this source and not
// in a header.
QTEST_MAIN(TstManadb)
#include "tst_manadb.moc"
