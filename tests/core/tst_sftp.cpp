// The SFTP client the uploads drive, against OpenSSH's sshd on loopback with its own
// configuration and a key made for the test.
#include "core/appdir.h"
#include "core/net/jclftp.h"
#include "core/net/netstate.h"
#include "core/runstate.h"
#include "httpfixture.h"
#include "peerprocess.h"
#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TstSftp : public QObject {
    Q_OBJECT
    QTemporaryDir root, programdir;
    peers::SshPeer ssh;

    void session(TJclsftp &c)
    {
        c.Server = "127.0.0.1";
        c.Port = ssh.port();
        c.UserName = ssh.user();
        c.KeyFile = ssh.keyFile();
        c.Timeout = 10000;
    }
    static QByteArray readFile(const QString &p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(ssh.start(), qPrintable(ssh.error()));
        // The upload client remembers the host key of this run's server here, not beside the test.
        set_app_dir(programdir.path());
        net_init();
    }
    void init()
    {
        stopflag = timeoutflag = false;
        nettimeout = 10;
    }

    void uploadDownloadWithFolders()
    {
        TJclsftp c;
        session(c);
        QVERIFY(!c.DoOpenCreatDir(root.path() + "/x")); // not connected
        QVERIFY2(c.Open(), qPrintable(c.LastError()));
        QVERIFY(c.Connected());
        const QString folder = root.path() + "/site/a b/图片";
        QVERIFY(c.DoOpenCreatDir("/" + folder));
        QCOMPARE(c.CurrentDir(), folder);
        QVERIFY(QDir(folder).exists());

        const QByteArray data = peers::file_payload(70000);
        QByteArray first = data.left(30000), rest = data.mid(30000);
        QBuffer b1(&first), b2(&rest);
        b1.open(QIODevice::ReadOnly);
        b2.open(QIODevice::ReadOnly);
        QVERIFY2(c.Upload(&b1, "f.bin"), qPrintable(c.LastError()));
        bool ok = false;
        QCOMPARE(c.GetFileSize("f.bin", &ok), qint64(30000));
        QVERIFY(ok);
        QVERIFY(c.Upload(&b2, "f.bin", true)); // continued at the end
        QCOMPARE(readFile(folder + "/f.bin"), data);
        QCOMPARE(c.GetFileSize("missing.bin", &ok), qint64(-1));
        QVERIFY(ok);
        QVERIFY(!c.FileExists("missing.bin"));

        QByteArray back;
        QBuffer out(&back);
        out.open(QIODevice::WriteOnly);
        QVERIFY(c.Download("f.bin", &out, 1000));
        QCOMPARE(back, data.mid(1000));
        QVERIFY(!c.ChangeDir(root.path() + "/none"));
        QCOMPARE(c.CurrentDir(), folder);
    }

    // A remote folder is made under the name written, whatever quotes and backslashes it holds
    // (the folder commands carry the path as a quoted argument).
    void createFolderNamedAsWritten_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("backslash inside") << "up\\2024";
        QTest::newRow("backslash at the end") << "up\\";
        QTest::newRow("backslash before a quote") << "a\\\"b";
        QTest::newRow("double quote") << "say \"hi\"";
        QTest::newRow("single quote") << "it's";
    }
    void createFolderNamedAsWritten()
    {
        QFETCH(QString, name);
        TJclsftp c;
        session(c);
        QVERIFY2(c.Open(), qPrintable(c.LastError()));
        const QString base = root.path() + "/named/" + QTest::currentDataTag();
        QVERIFY(QDir().mkpath(base));
        QVERIFY2(c.DoOpenCreatDir(base + "/" + name + "/in"), qPrintable(c.LastError()));
        QCOMPARE(c.CurrentDir(), base + "/" + name + "/in");
        QVERIFY(QDir(base + "/" + name + "/in").exists());
        QCOMPARE(QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{name});
    }

    // Stop and the watchdog close the shared SFTP client.
    void abortClosesSharedClient()
    {
        uploadsftp = new TJclsftp;
        session(*uploadsftp);
        QVERIFY(uploadsftp->Open());
        abortall();
        QVERIFY(!uploadsftp->Connected());
        QVERIFY(uploadsftp->Open()); // a later pass connects again
        upload_freeall();
        QVERIFY(!uploadsftp);
    }

    void refusedLogin()
    {
        TJclsftp c;
        session(c);
        c.KeyFile.clear();
        c.Password = "wrong";
        QVERIFY(!c.Open());
        QVERIFY(!c.Connected());
        c.Port = peers::free_port();
        QVERIFY(!c.Open());
    }
};

QTEST_MAIN(TstSftp)
#include "tst_sftp.moc"
