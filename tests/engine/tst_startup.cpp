// Start-up of the real program in a temporary program folder.
#include "core/appdir.h"
#include "core/dm.h"
#include "core/sqldb.h"
#include "engine/start.h"
#include "platform/instancelock.h"
#include "support/testsupport.h"
#include <QProcess>
#include <QTemporaryFile>
#include <functional>
#include <QtTest>

// Checks start-up by putting a copy of the program in a temporary folder, altering its files and
// watching what a start does. Starts that must be refused go through runToEnd, which collects
// standard error and the exit code. Starts that must succeed are awaited with waitForLock,
// observed for a while and ended with stop, after which the databases can be opened and compared.
// Two tests run the launcher inside the test process instead, so there the program folder is
// process-wide state, set with set_app_dir before a TDM is made. The tests use fresh folders, so
// none depends on what another left behind.
class TstStartup : public QObject {
    Q_OBJECT

    static QString program(const QString &dir) { return dir + "/wordharvest"; }

    // Runs the program until it ends by itself; returns what it wrote to standard error.
    static QString runToEnd(const QString &dir, int *exitCode = nullptr)
    {
        // Gives the program 30 seconds. One that is still running, or that never started, yields
        // the marker text and leaves exitCode untouched; callers therefore preset it to -1, so
        // that their comparison with 0 fails.
        QProcess p;
        p.setWorkingDirectory(dir);
        p.start(program(dir), {});
        if (!p.waitForFinished(30000)) {
            p.kill();
            p.waitForFinished();
            return "<still running>";
        }
        if (exitCode)
            *exitCode = p.exitCode();
        return QString::fromUtf8(p.readAllStandardError());
    }

    // Polls every 50 ms, for at most 20 seconds, until the running program holds the lock of its
    // folder. QProcess::waitForStarted only tells that the process exists; the lock tells that the
    // program has got as far as claiming its folder.
    static bool waitForLock(const QString &dir)
    {
        // The lock name is derived from the path with symbolic links resolved and a slash at the
        // end. A temporary folder reached through a link would otherwise give another name than
        // the real folder, and the wait would run out.
        const QString name = instance_name(QDir(dir).canonicalPath() + "/");
        QDeadlineTimer dl(20000);
        while (!dl.hasExpired()) {
            if (instance_running(name))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    // Asks the program to end and kills it after 5 seconds. The last wait collects the killed
    // process, so the caller can read the remaining output and open the databases without the
    // program still using them. How the program ended is not checked here.
    static void stop(QProcess &p)
    {
        p.terminate();
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished();
        }
    }

    // Makes a file or folder unwritable for the program (and for this process), by the first way
    // that works for the user the tests run as: the mode bits (a normal user), the immutable
    // attribute or a read-only bind mount (the administrator, whom the mode bits do not stop).
    // undo puts it back.  False when none works here.
    static bool writable(const QString &path, bool folder)
    {
        // Tries a real write instead of reading the mode bits, since these do not bind an
        // administrator. The probe file is deleted when it goes out of scope.
        if (folder) {
            QTemporaryFile probe(path + "/probe.XXXXXX");
            return probe.open();
        }
        // ReadWrite keeps the content of the file; WriteOnly alone would truncate the database
        // being probed.
        QFile f(path);
        return f.open(QIODevice::ReadWrite);
    }
    static int run(const QString &program, const QStringList &args)
    {
        // Returns -1 when the command is not installed, takes over 10 seconds or crashes, so a
        // caller need only compare with 0 to know that it worked.
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(10000))
            return -1;
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    static bool make_unwritable(const QString &path, bool folder, std::function<void()> &undo)
    {
        // Every way follows the same pattern: apply it, store how to take it back in undo, then
        // test with writable whether it really stops this user. On success undo is left to the
        // caller, who must run it before the folder can be deleted.
        const QFile::Permissions mode = QFile::permissions(path);
        QFile::setPermissions(path, mode & ~(QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup |
                                            QFile::WriteOther));
        // Path and mode are captured by value, because undo is called after this function has
        // returned.
        undo = [path, mode] { QFile::setPermissions(path, mode); };
        if (!writable(path, folder))
            return true;
        // A way that had no effect is taken back before the next is tried, so at most one is in
        // force and a single undo is enough.
        undo();
        if (run("chattr", {"+i", path}) == 0) {
            undo = [path] { run("chattr", {"-i", path}); };
            if (!writable(path, folder))
                return true;
            undo();
        }
        // A read-only remount needs an existing mount point, so the path is first mounted onto
        // itself. undo is set between the two steps, so that the mount is also removed when the
        // remount fails.
        if (run("mount", {"--bind", path, path}) == 0) {
            undo = [path] { run("umount", {path}); };
            if (run("mount", {"-o", "remount,ro,bind", path}) == 0 && !writable(path, folder))
                return true;
            undo();
        }
        // The last way has already been taken back here; the empty function keeps the caller's
        // guard from doing it a second time.
        undo = [] {};
        return false;
    }

private slots:
    void secondStartRefusedCopyElsewhereRuns()
    {
        QTemporaryDir a, b;
        QVERIFY(testsupport::copy_program_folder(a.path()));
        QVERIFY(testsupport::copy_program_folder(b.path()));
        QProcess first;
        first.start(program(a.path()), {});
        QVERIFY(first.waitForStarted());
        // Without this wait the two starts from folder a would race for the lock, and the first
        // could be the one refused.
        QVERIFY(waitForLock(a.path()));

        // A refused start counts as a normal end: the message goes to standard error and the exit
        // code is 0.
        int code = -1;
        const QString err = runToEnd(a.path(), &code);
        QVERIFY2(err.contains("程序不能重复执行，请复制程序文件夹到他处另行执行"), qPrintable(err));
        QCOMPARE(code, 0);

        QProcess other;
        other.start(program(b.path()), {});
        QVERIFY(other.waitForStarted());
        QVERIFY(waitForLock(b.path()));
        // Leaves a refused copy time to end. qWait also runs the event loop, which QProcess needs
        // to notice an end; state() after a plain sleep could still say Running.
        QTest::qWait(1500);
        QCOMPARE(other.state(), QProcess::Running);
        QCOMPARE(first.state(), QProcess::Running);
        stop(other);
        stop(first);
        QVERIFY(!QString::fromUtf8(other.readAllStandardError()).contains("失败"));
    }

    // One running copy per program folder, whatever the second start's environment, and for as
    // long as the first one runs: also when its temporary folder is another one (another user's
    // session, a scheduled start) or when the temporary files have been cleaned up meanwhile.
    void secondStartRefusedWhateverTheTemporaryFolder_data()
    {
        // In the first row the second start gets a temporary folder of its own; in the second row
        // both share one, whose files are deleted while the first copy runs. A lock that rests on
        // a file in the temporary folder would fail in both.
        QTest::addColumn<bool>("othertemp");
        QTest::addColumn<bool>("cleaned");
        QTest::newRow("another temporary folder") << true << false;
        QTest::newRow("temporary files cleaned up") << false << true;
    }
    void secondStartRefusedWhateverTheTemporaryFolder()
    {
        QFETCH(bool, othertemp);
        QFETCH(bool, cleaned);
        QTemporaryDir dir, tmpa, tmpb;
        QVERIFY(testsupport::copy_program_folder(dir.path()));
        // Replaces only TMPDIR, which Qt consults for its temporary folder on Unix; the rest of
        // the environment is inherited, so the program still finds its libraries and display.
        auto withtemp = [](QProcess &p, const QString &tmp) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("TMPDIR", tmp);
            p.setProcessEnvironment(env);
        };
        QProcess first;
        withtemp(first, tmpa.path());
        first.start(program(dir.path()), {});
        QVERIFY(first.waitForStarted());
        QVERIFY(waitForLock(dir.path()));
        // Lets the first copy create the temporary files it uses, so that the cleaning below has
        // something to remove.
        QTest::qWait(500);
        if (cleaned)
            for (const QString &f : QDir(tmpa.path()).entryList(QDir::Files | QDir::Hidden))
                QFile::remove(tmpa.filePath(f));
        QProcess second;
        withtemp(second, othertemp ? tmpb.path() : tmpa.path());
        second.start(program(dir.path()), {});
        QVERIFY(second.waitForStarted());
        // The result is kept and the second copy stopped before the check, because a failing
        // QVERIFY leaves the function at once.
        const bool ended = second.waitForFinished(20000);
        if (!ended)
            stop(second);
        QVERIFY2(ended, "a second copy runs from the same folder");
        QVERIFY(QString::fromUtf8(second.readAllStandardError()).contains("程序不能重复执行，请复制程序文件夹到他处另行执行"));
        QCOMPARE(first.state(), QProcess::Running);
        stop(first);
    }

    void selfTest_data()
    {
        // 999 is one byte below the limit that thousandBytesPassTheSizeTest shows to be accepted.
        // The 4096-byte files get past the size test and so must fail later, with the message of
        // the connection test.
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("size");   // -1: remove the file
        QTest::addColumn<QString>("message");
        QTest::newRow("qx.sdb of 999 bytes") << "qx.sdb" << 999 << "\"qx.sdb\"文件丢失或无效";
        QTest::newRow("qx.sdb missing") << "qx.sdb" << -1 << "\"qx.sdb\"文件丢失或无效";
        QTest::newRow("data.sdb of 10 bytes") << "data.sdb" << 10 << "\"data.sdb\"文件丢失或无效";
        QTest::newRow("qxmain.sql missing") << "qxmain.sql" << -1 << "\"qxmain.sql\"文件丢失";
        // A file of the right size that is no database (or a damaged one) fails the connection test.
        QTest::newRow("qx.sdb not a database") << "qx.sdb" << 4096 << "数据库连接失败，无法启动";
        QTest::newRow("data.sdb not a database") << "data.sdb" << 4096 << "无法连接文章数据库！";
        QTest::newRow("qx.sdb with a damaged header") << "qx.sdb" << -2 << "数据库连接失败，无法启动";
        QTest::newRow("data.sdb with a damaged header") << "data.sdb" << -2 << "无法连接文章数据库！";
    }
    void selfTest()
    {
        QFETCH(QString, file);
        QFETCH(int, size); // -2: the file's page size and counters overwritten
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(testsupport::copy_program_folder(dir.path()));
        // The header of an SQLite file is 100 bytes long. Writing 84 bytes from offset 16 fills it
        // to its end (16 + 84 = 100) and keeps the 16-byte format string before it, so the file
        // still looks like a database and has its old size.
        if (size == -2) {
            QFile f(dir.filePath(file));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(16));
            QCOMPARE(f.write(QByteArray(84, '\xff')), qint64(84));
        } else {
            // Size -1 stops after the removal; any size from 0 up is written anew, as that many
            // 'x' characters.
            QFile::remove(dir.filePath(file));
            if (size >= 0)
                QVERIFY(testsupport::write_file(dir.filePath(file), QByteArray(size, 'x')));
        }
        int code = -1;
        const QString err = runToEnd(dir.path(), &code);
        QVERIFY2(err.contains(message), qPrintable(err));
        QCOMPARE(code, 0);
        // Holds for the 4096-byte and the damaged files: they must be reported as a failed
        // connection, not as a failed upgrade.
        if (file.endsWith(".sdb") && size != 999 && size != 10 && size != -1)
            QVERIFY2(!err.contains("升级数据失败"), qPrintable(err));
    }

    // The launcher's panel tells where the start stopped.
    void launcherStatus_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("size");   // -1: remove the file, 0: leave it, -3: not upgradable
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("status");
        QTest::newRow("fresh folder") << "" << 0 << true << "Wordharvest 正在初始化......";
        QTest::newRow("small configuration database") << "qx.sdb" << 999 << false << "缺少数据库文件，Wordharvest启动失败";
        QTest::newRow("no article database") << "data.sdb" << -1 << false << "缺少数据库文件，Wordharvest启动失败";
        QTest::newRow("no schema script") << "qxmain.sql" << -1 << false << "缺少文件，Wordharvest启动失败";
        QTest::newRow("configuration database that is no database")
            << "qx.sdb" << 4096 << false << "Wordharvest数据库连接失败，无法启动";
        QTest::newRow("article database that is no database")
            << "data.sdb" << 4096 << false << "Wordharvest数据库连接失败，无法启动";
        // The status text is the same as for a successful start, so only the result of start()
        // tells this row from the fresh folder.
        QTest::newRow("failed version check") << "qx.sdb" << -3 << false << "Wordharvest 正在初始化......";
    }
    void launcherStatus()
    {
        QFETCH(QString, file);
        QFETCH(int, size);
        QFETCH(bool, result);
        QFETCH(QString, status);
        QTemporaryDir dir;
        QVERIFY(testsupport::copy_program_folder(dir.path()));
        if (size == -3) {
            // An old table with a column that the current schema lacks cannot be upgraded.
            QVERIFY(testsupport::sql_on_file(dir.filePath(file), olderDatabase("3.0.9") + QStringList{
                                                                     "alter table glist add column stale text"}));
        } else if (size != 0) {
            // Size 0 skips both branches, so the fresh row, which has no file name, changes
            // nothing.
            QFile::remove(dir.filePath(file));
            if (size > 0)
                QVERIFY(testsupport::write_file(dir.filePath(file), QByteArray(size, 'x')));
        }
        // The launcher runs inside the test here, so its status can be read before and after
        // start(). The folder is set first, so that the objects made next work on the copy.
        set_app_dir(dir.path());
        TDM dm;
        TFrm_start launcher;
        QCOMPARE(launcher.windowTitle(), QString("Wordharvest launcher"));
        QCOMPARE(launcher.size(), QSize(344, 55));
        QCOMPARE(launcher.status(), QString("Wordharvest 正在启动......"));
        QCOMPARE(launcher.start(), result);
        QCOMPARE(launcher.status(), status);
    }

    // An article database made before its indexes existed gets them when the program starts,
    // with its rows as they were; the next start finds nothing to add.
    void olderArticleDatabaseGetsIndexes()
    {
        QTemporaryDir dir;
        QVERIFY(testsupport::copy_program_folder(dir.path()));
        const QString data = dir.filePath("data.sdb");
        const QString conn = "check";
        // Joins the index names in sorted order into one string, so that two states of the
        // database can be compared whatever order the indexes were created in.
        const QString indexes = "select group_concat(name, ',') from (select name from sqlite_master "
                                "where type='index' and tbl_name='list' order by name)";
        const QString rows = "select group_concat(id || planid || title || hashlink || link, ';') from list";
        QVERIFY(sql::open(conn, data));
        // The expected indexes are read from the untouched copy before they are dropped. The count
        // of six makes sure the later comparison is not between two empty lists.
        const QString fresh = sql::scalar(sql::db(conn), indexes).toString();
        sql::close(conn);
        QCOMPARE(fresh.split(',').size(), 6);
        QString e;
        // Turns the copy into the older form: no indexes, and two rows with chosen ids that leave
        // a gap.
        QVERIFY2(testsupport::sql_on_file(data,
                                          {"drop index list_plan_action", "drop index list_plan_post",
                                           "drop index list_post", "drop index list_action",
                                           "drop index list_hashlink", "drop index list_hashtitle",
                                           "insert into list (id, planid, title, hashlink, link) "
                                           "values (7, 2, '旧文章', -5, 'http://a.com/7.html')",
                                           "insert into list (id, planid, title, hashlink, link) "
                                           "values (9, 3, '第二篇', 11, 'http://a.com/9.html')"},
                                          &e),
                 qPrintable(e));
        // The first pass must add the indexes, the second must leave everything the same. TDM and
        // the launcher live in an inner block, so they are gone before the test opens its own
        // connection.
        for (int start = 0; start < 2; ++start) {
            {
                set_app_dir(dir.path());
                TDM dm;
                TFrm_start launcher;
                QVERIFY(launcher.start());
            }
            QVERIFY(sql::open(conn, data));
            {
                // d lives in a block of its own, so that no handle to the connection is left when
                // sql::close runs.
                QSqlDatabase d = sql::db(conn);
                QCOMPARE(sql::scalar(d, indexes).toString(), fresh);
                QCOMPARE(sql::scalar(d, rows).toString(),
                         QString("72旧文章-5http://a.com/7.html;93第二篇11http://a.com/9.html"));
                // SQLite keeps the highest id given out here. It must still be 9, so that the next
                // article gets 10 and no id is used twice.
                QCOMPARE(sql::scalar(d, "select seq from sqlite_sequence where name='list'").toInt(), 9);
            }
            sql::close(conn);
        }
    }

    // An import stopped halfway (the program killed) left its work copy in the work folder; the
    // next start of the program removes it, and leaves the rest of the program folder alone.
    void startRemovesWorkCopiesLeftBehind()
    {
        QTemporaryDir dir;
        QVERIFY(testsupport::copy_program_folder(dir.path()));
        QVERIFY(QDir(dir.path()).mkpath("qxwork"));
        // The left-over copy lies in qxwork. The file qx.sdb.keep has a similar name but lies in
        // the program folder itself, and must survive.
        const QString left = dir.filePath("qxwork/qx.sdb.aB3dE9");
        QVERIFY(testsupport::write_file(left, QByteArray(200000, 'q')));
        QVERIFY(testsupport::write_file(dir.filePath("qx.sdb.keep"), "mine"));
        QProcess p;
        p.start(program(dir.path()), {});
        QVERIFY(p.waitForStarted());
        QVERIFY(waitForLock(dir.path()));
        // The removal may come after the lock is taken, so the check is repeated for up to 20
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(left), 20000);
        QCOMPARE(p.state(), QProcess::Running);
        stop(p);
        QVERIFY(QFileInfo::exists(dir.filePath("qx.sdb.keep")));
        QVERIFY(QFileInfo::exists(dir.filePath("qx.sdb")));
    }

    // A program folder or database that cannot be written is named once, at start, in a message;
    // the program still starts.  Nothing is said when everything can be written.
    void unwritablePlacesAreNamedAtStart_data()
    {
        // An empty place changes nothing; "." stands for the program folder itself.
        QTest::addColumn<QString>("place");
        QTest::newRow("everything writable") << "";
        QTest::newRow("article database") << "data.sdb";
        QTest::newRow("configuration database") << "qx.sdb";
        QTest::newRow("program folder") << ".";
    }
    void unwritablePlacesAreNamedAtStart()
    {
        QFETCH(QString, place);
        QTemporaryDir dir;
        QVERIFY(testsupport::copy_program_folder(dir.path()));
        const bool folder = place == ".";
        const QString path = folder ? dir.path() : dir.filePath(place);
        std::function<void()> undo = [] {};
        // Calls whatever undo holds when the test ends, also after a failed check or a skip. It is
        // declared after dir and so runs before dir is destroyed; a folder that is still
        // unwritable could not be deleted.
        auto putback = qScopeGuard([&] { undo(); });
        if (!place.isEmpty() && !make_unwritable(path, folder, undo))
            QSKIP("no way to make a file unwritable here: the mode bits do not stop this user, and neither "
                  "the immutable attribute nor a read-only bind mount is allowed");
        QProcess p;
        p.start(program(dir.path()), {});
        QVERIFY(p.waitForStarted());
        QVERIFY(waitForLock(dir.path()));
        QString err;
        // With everything writable there is no message to wait for, so the loop listens for its
        // full 3 seconds. Otherwise it ends as soon as the message appears, or after 20 seconds.
        QDeadlineTimer dl(place.isEmpty() ? 3000 : 20000);
        while (!dl.hasExpired() && !err.contains("不能写入")) {
            p.waitForReadyRead(200);
            err += QString::fromUtf8(p.readAllStandardError());
        }
        // Time for a repeated message to show up. The rest of the output is added after the stop,
        // so the count of exactly 1 below covers the whole run.
        QTest::qWait(1500);
        QCOMPARE(p.state(), QProcess::Running);
        stop(p);
        err += QString::fromUtf8(p.readAllStandardError());
        if (place.isEmpty()) {
            QVERIFY2(!err.contains("不能写入"), qPrintable(err));
            return;
        }
        QCOMPARE(err.count("以下位置不能写入"), 1);
        // The message must give the resolved path: the folder with a slash at its end, a file as
        // that same path followed by its name.
        const QString named = folder ? "程序文件夹 " + QDir::toNativeSeparators(QDir(dir.path()).canonicalPath() + "/")
                                     : "文件 " + QDir::toNativeSeparators(QDir(dir.path()).canonicalPath() + "/" + place);
        QVERIFY2(err.contains(named), qPrintable(err));
    }

    void thousandBytesPassTheSizeTest()
    {
        // An article database of exactly 1000 bytes passes the size test; the program starts.  (A
        // database of one 512-byte page with 488 bytes after it: SQLite reads the page count from
        // its header.)
        QTemporaryDir dir;
        QVERIFY(testsupport::copy_program_folder(dir.path()));
        const QString data = dir.filePath("data.sdb");
        // The page size can only be chosen for a new database, so the copied one is removed first.
        // Setting user_version makes SQLite write the first page; the page size alone would leave
        // the file empty.
        QFile::remove(data);
        QVERIFY(testsupport::sql_on_file(data, {"pragma page_size=512", "pragma user_version=1"}));
        QFile f(data);
        QCOMPARE(f.size(), qint64(512));
        QVERIFY(f.open(QIODevice::Append));
        // 512 + 488 = 1000 bytes, one more than the 999 that selfTest sees refused for qx.sdb.
        QCOMPARE(f.write(QByteArray(488, '\0')), qint64(488));
        f.close();
        QCOMPARE(QFileInfo(data).size(), qint64(1000));
        QProcess p;
        p.start(program(dir.path()), {});
        QVERIFY(p.waitForStarted());
        QVERIFY(waitForLock(dir.path()));
        QTest::qWait(1500);
        QCOMPARE(p.state(), QProcess::Running);
        stop(p);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(!err.contains("文件丢失或无效") && !err.contains("无法连接文章数据库"), qPrintable(err));
    }

    // The configuration database of an older program: rows in all six tables, and a
    // rule table that still lacks a column the current schema has.
    static QStringList olderDatabase(const QString &softver)
    {
        // The values are chosen to be recognised after an upgrade: delaytime 45 and one or two
        // named rows per table. Dropping subpagepost gives the upgrade a column to add.
        // failedUpgradeRefusesStart and launcherStatus append statements that make the upgrade
        // impossible.
        return {"update base set softver='" + softver + "', delaytime=45",
                "insert into glist (g_id, g_name, g_type) values (3, '分组', 'plan')",
                "insert into plan (id, name, g_id) values (77, '旧方案', 3)",
                "insert into plan (id, name, g_id) values (80, '第二', 3)",
                "insert into rule_c (id, name, g_id) values (7, '采集', 3)",
                "insert into rule_key (id, name, g_id) values (5, '中间', 3)",
                "insert into rule_post (id, name, g_id) values (6, '发布', 3)",
                "alter table rule_c drop column subpagepost"};
    }

    void olderDatabaseAtStart_data()
    {
        QTest::addColumn<QString>("softver");
        QTest::addColumn<bool>("upgraded");
        // As plain text "3.0.9" sorts after "3.0.13", the version an upgrade writes, so comparing
        // the two as strings would not find it older.
        QTest::newRow("3.0.9 is upgraded") << "3.0.9" << true;
        QTest::newRow("3.1.0 is left as it is") << "3.1.0" << false;
    }
    void olderDatabaseAtStart()
    {
        QFETCH(QString, softver);
        QFETCH(bool, upgraded);
        QTemporaryDir dir;
        QVERIFY(testsupport::copy_program_folder(dir.path()));
        QString e;
        QVERIFY2(testsupport::sql_on_file(dir.filePath("qx.sdb"), olderDatabase(softver), &e), qPrintable(e));
        QProcess p;
        p.start(program(dir.path()), {});
        QVERIFY(p.waitForStarted());
        QVERIFY(waitForLock(dir.path()));
        // Time for the upgrade to finish after the lock is taken. The program is then stopped
        // before the database is opened, so the test reads a file nobody is writing.
        QTest::qWait(2000);
        QCOMPARE(p.state(), QProcess::Running);
        stop(p);
        const QString conn = "check";
        QVERIFY(sql::open(conn, dir.filePath("qx.sdb")));
        {
            QSqlDatabase d = sql::db(conn);
            // An upgraded database carries 3.0.13; the 3.1.0 one keeps its own version. The checks
            // on the rows are the same for both, since an upgrade must not lose or change data.
            QCOMPARE(sql::scalar(d, "select softver from base").toString(), upgraded ? QString("3.0.13") : softver);
            QCOMPARE(sql::scalar(d, "select count(*) from base").toInt(), 1);
            QCOMPARE(sql::scalar(d, "select delaytime from base").toInt(), 45);
            QCOMPARE(sql::scalar(d, "select group_concat(g_id || g_name) from glist").toString(), QString("3分组"));
            QCOMPARE(sql::scalar(d, "select group_concat(id || name) from (select * from plan order by id)").toString(),
                     QString("77旧方案,80第二"));
            QCOMPARE(sql::scalar(d, "select id || name || g_id from rule_c").toString(), QString("7采集3"));
            QCOMPARE(sql::scalar(d, "select id || name || g_id from rule_key").toString(), QString("5中间3"));
            QCOMPARE(sql::scalar(d, "select id || name || g_id from rule_post").toString(), QString("6发布3"));
            // The dropped column is back after an upgrade and still absent when the database was
            // left alone.
            QCOMPARE(sql::columns(d, "rule_c").contains("subpagepost"), upgraded);
            // In LIKE an underscore matches any character, so it is escaped to mean itself. The
            // pattern finds names such as "_plan_old"; none may remain once the start is over.
            QCOMPARE(sql::scalar(d, "select count(*) from sqlite_master where name like '\\_%\\_old' escape '\\'").toInt(), 0);
        }
        sql::close(conn);
    }

    void failedUpgradeRefusesStart()
    {
        QTemporaryDir dir;
        QVERIFY(testsupport::copy_program_folder(dir.path()));
        // An old table with a column that the current schema lacks cannot be copied.
        QVERIFY(testsupport::sql_on_file(dir.filePath("qx.sdb"),
                                         olderDatabase("3.0.9") + QStringList{"alter table glist add column stale text",
                                                                              "update glist set stale='s'"}));
        // Taken after the older form has been made, so it is the exact state the program finds.
        // The file must be the same byte for byte after the refused start, not merely hold the
        // same rows.
        const QByteArray before = testsupport::read_file(dir.filePath("qx.sdb"));
        const QString err = runToEnd(dir.path());
        QVERIFY2(err.contains("升级数据失败，请恢复数据库文件qx.sdb的备份重新运行"), qPrintable(err));
        QVERIFY(testsupport::read_file(dir.filePath("qx.sdb")) == before);
        // Succeeds only while glist still has its extra column, so the old table is still the one
        // in place.
        QVERIFY(testsupport::sql_on_file(dir.filePath("qx.sdb"), {"select stale from glist"}));
        const QString conn = "check";
        QVERIFY(sql::open(conn, dir.filePath("qx.sdb")));
        QCOMPARE(sql::scalar(sql::db(conn), "select count(*) from sqlite_master where name like '%old%'").toInt(), 0);
        // Version and row count run together: "3.0.9" and 1 give "3.0.91", so the version was not
        // raised and base still has its single row.
        QCOMPARE(sql::scalar(sql::db(conn), "select softver || count(*) from base").toString(), QString("3.0.91"));
        sql::close(conn);
    }
};

QTEST_MAIN(TstStartup)
#include "tst_startup.moc"
