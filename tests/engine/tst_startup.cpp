// Start-up of the real program in a temporary program folder.
#include "core/sqldb.h"
#include "platform/instancelock.h"
#include "support/testsupport.h"
#include <QProcess>
#include <QtTest>

class TstStartup : public QObject {
    Q_OBJECT

    static QString program(const QString &dir) { return dir + "/wordharvest"; }

    // Runs the program until it ends by itself; returns what it wrote to standard error.
    static QString runToEnd(const QString &dir, int *exitCode = nullptr)
    {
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

    static bool waitForLock(const QString &dir)
    {
        const QString lock = instance_lockpath(instance_name(QDir(dir).canonicalPath() + "/"));
        QDeadlineTimer dl(20000);
        while (!dl.hasExpired()) {
            if (QFile::exists(lock))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    static void stop(QProcess &p)
    {
        p.terminate();
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished();
        }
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
        QVERIFY(waitForLock(a.path()));

        int code = -1;
        const QString err = runToEnd(a.path(), &code);
        QVERIFY2(err.contains("程序不能重复执行，请复制程序文件夹到他处另行执行"), qPrintable(err));
        QCOMPARE(code, 0);

        QProcess other;
        other.start(program(b.path()), {});
        QVERIFY(other.waitForStarted());
        QVERIFY(waitForLock(b.path()));
        QTest::qWait(1500);
        QCOMPARE(other.state(), QProcess::Running);
        QCOMPARE(first.state(), QProcess::Running);
        stop(other);
        stop(first);
        QVERIFY(!QString::fromUtf8(other.readAllStandardError()).contains("失败"));
    }

    void selfTest_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("size");   // -1: remove the file
        QTest::addColumn<QString>("message");
        QTest::newRow("qx.sdb of 999 bytes") << "qx.sdb" << 999 << "\"qx.sdb\"文件丢失或无效";
        QTest::newRow("qx.sdb missing") << "qx.sdb" << -1 << "\"qx.sdb\"文件丢失或无效";
        QTest::newRow("data.sdb of 10 bytes") << "data.sdb" << 10 << "\"data.sdb\"文件丢失或无效";
        QTest::newRow("qxmain.sql missing") << "qxmain.sql" << -1 << "\"qxmain.sql\"文件丢失";
        QTest::newRow("qx.sdb not a database") << "qx.sdb" << 4096 << "升级数据失败，请恢复数据库文件qx.sdb的备份重新运行";
    }
    void selfTest()
    {
        QFETCH(QString, file);
        QFETCH(int, size);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(testsupport::copy_program_folder(dir.path()));
        QFile::remove(dir.filePath(file));
        if (size >= 0)
            QVERIFY(testsupport::write_file(dir.filePath(file), QByteArray(size, 'x')));
        const QString err = runToEnd(dir.path());
        QVERIFY2(err.contains(message), qPrintable(err));
    }

    void thousandBytesPassTheSizeTest()
    {
        // An article database of exactly 1000 bytes passes the size test; the program starts.
        QTemporaryDir dir;
        QVERIFY(testsupport::copy_program_folder(dir.path()));
        QVERIFY(testsupport::write_file(dir.filePath("data.sdb"), QByteArray(1000, '\0')));
        QProcess p;
        p.start(program(dir.path()), {});
        QVERIFY(p.waitForStarted());
        QVERIFY(waitForLock(dir.path()));
        QTest::qWait(1500);
        QCOMPARE(p.state(), QProcess::Running);
        stop(p);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(!err.contains("文件丢失或无效"), qPrintable(err));
    }

    void oldDatabaseIsUpgradedAtStart()
    {
        QTemporaryDir dir;
        QVERIFY(testsupport::copy_program_folder(dir.path()));
        QString e;
        QVERIFY2(testsupport::sql_on_file(dir.filePath("qx.sdb"),
                                          {"update base set softver='3.0.9'",
                                           "insert into plan (id, name) values (77, '旧方案')"}, &e), qPrintable(e));
        QProcess p;
        p.start(program(dir.path()), {});
        QVERIFY(p.waitForStarted());
        QVERIFY(waitForLock(dir.path()));
        QTest::qWait(2000);
        QCOMPARE(p.state(), QProcess::Running);
        stop(p);
        const QString conn = "check";
        QVERIFY(sql::open(conn, dir.filePath("qx.sdb")));
        QCOMPARE(sql::scalar(sql::db(conn), "select softver from base").toString(), QString("3.0.13"));
        QCOMPARE(sql::scalar(sql::db(conn), "select name from plan where id=77").toString(), QString("旧方案"));
        sql::close(conn);
    }

    void failedUpgradeRefusesStart()
    {
        QTemporaryDir dir;
        QVERIFY(testsupport::copy_program_folder(dir.path()));
        QVERIFY(testsupport::sql_on_file(dir.filePath("qx.sdb"),
                                         {"update base set softver='3.0.9'", "alter table glist add column stale text"}));
        const QString err = runToEnd(dir.path());
        QVERIFY2(err.contains("升级数据失败，请恢复数据库文件qx.sdb的备份重新运行"), qPrintable(err));
        QVERIFY(testsupport::sql_on_file(dir.filePath("qx.sdb"), {"select stale from glist"}));
    }
};

QTEST_GUILESS_MAIN(TstStartup)
#include "tst_startup.moc"
