// Sending an article's files to pyftpdlib (FTP and FTPS) and sshd (SFTP) on loopback: files
// already there, continued files, folders, forced publishing and the log lines.
#include "core/appdir.h"
#include "core/logsink.h"
#include "core/net/jclftp.h"
#include "core/net/netstate.h"
#include "core/runstate.h"
#include "engine/work/download.h"
#include "engine/work/upload.h"
#include "httpfixture.h"
#include "peerprocess.h"
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

class LogRecorder : public LogSink {
public:
    QStringList info;
    void append(LogView view, const QString &text, TColor) override
    {
        if (view == LogView::Info)
            info << text;
    }
    void blankline(LogView) override {}
    void clearviews() override {}
};

bool writeFile(const QString &p, const QByteArray &b)
{
    QDir().mkpath(QFileInfo(p).path());
    QFile f(p);
    return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
}

QByteArray readFile(const QString &p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The shared FTP client, keeping the commands it sends.
class RecordingFtp : public TJclftp {
public:
    QList<QByteArray> commands;

protected:
    void onCommandSent(const QByteArray &line) override
    {
        commands << line.trimmed();
        TJclftp::onCommandSent(line);
    }
};

} // namespace

class TstUpload : public QObject {
    Q_OBJECT
    QTemporaryDir root, local, certs, programdir;
    peers::FtpPeer ftp, ftps;
    peers::SshPeer ssh;
    LogRecorder log;

    TRDataFile article(const peers::FtpPeer &server, const QString &pathfile)
    {
        TRDataFile f;
        f.posttime = QDateTime(QDate(2026, 7, 8), QTime(9, 10, 11));
        f.savepath = local.path() + "/";
        f.datacj.down = true;
        TRDataPost &p = f.datapost;
        p.FTP = true;
        p.FTPserver = "127.0.0.1";
        p.FTPport = server.port();
        p.FTPuser = "tester";
        p.FTPpsw = "secret";
        p.FTPpasv = 1;
        p.pathfile = pathfile;
        return f;
    }
    // The local files a.bin (1000 bytes) and b.bin (2000 bytes) as the article's downloads.
    void twoFiles(TRDataFile &f)
    {
        QVERIFY(writeFile(local.path() + "/a.bin", peers::file_payload(1000)));
        QVERIFY(writeFile(local.path() + "/b.bin", peers::file_payload(2000)));
        f.upfiles = "http://pub/x/a.bin,http://pub/x/b.bin";
    }

private slots:
    void initTestCase()
    {
        QString cert, key;
        QVERIFY(peers::make_certificate(certs.path(), &cert, &key));
        QVERIFY2(ftp.start(root.path()), qPrintable(ftp.error()));
        QVERIFY2(ftps.start(root.path(), cert, key), qPrintable(ftps.error()));
        QVERIFY2(ssh.start(), qPrintable(ssh.error()));
        // The keys the servers of this run show are remembered here, not beside the test.
        set_app_dir(programdir.path());
        net_init();
        set_logsink(&log);
    }
    void cleanupTestCase()
    {
        upload_freeall();
        set_logsink(nullptr);
    }
    void init()
    {
        log.info.clear();
        stopflag = false;
        trycount = 2;
        nettimeout = 10;
        QDir(local.path()).removeRecursively();
        QDir().mkpath(local.path());
    }

    // Files sent last first into the folder and its sub-folder; one already there whole is not
    // sent again, a shorter one is continued, a longer one replaced.
    void sizes_data()
    {
        QTest::addColumn<bool>("ftps");
        QTest::addColumn<int>("remote");     // bytes of a.bin already on the server, -1 none
        QTest::addColumn<QString>("line");   // the log line about a.bin, empty none
        QTest::addColumn<bool>("keepsremote"); // the remote a.bin keeps its own bytes
        QTest::newRow("new") << false << -1 << "" << false;
        QTest::newRow("same size") << false << 1000 << "状态：文件已存在" << true;
        QTest::newRow("shorter") << false << 400 << "状态：开始续传文件" << false;
        QTest::newRow("longer") << false << 1500 << "" << false;
        QTest::newRow("ftps same size") << true << 1000 << "状态：文件已存在" << true;
        QTest::newRow("ftps shorter") << true << 400 << "状态：开始续传文件" << false;
    }
    void sizes()
    {
        QFETCH(bool, ftps);
        QFETCH(int, remote);
        QFETCH(QString, line);
        QFETCH(bool, keepsremote);
        const QString folder = root.path() + "/site/" + QTest::currentDataTag() + "/2026";
        QDir(folder).removeRecursively();
        TRDataFile f = article(ftps ? this->ftps : ftp, "\\site\\" + QString(QTest::currentDataTag()));
        f.datapost.filesubpath = "<[time=yyyy]>";
        f.datapost.useftps = ftps;
        twoFiles(f);
        // Remote bytes: the local ones for a continued file, other ones for a file already there.
        QByteArray there = peers::file_payload(qMax(remote, 0));
        if (keepsremote)
            there.fill('z');
        if (remote >= 0)
            QVERIFY(writeFile(folder + "/a.bin", there));
        TRDataPlan plan;
        QVERIFY(upload_files(f, plan));
        QCOMPARE(readFile(folder + "/a.bin"), keepsremote ? there : peers::file_payload(1000));
        QCOMPARE(readFile(folder + "/b.bin"), peers::file_payload(2000));
        if (!line.isEmpty())
            QVERIFY2(log.info.contains(line), qPrintable(log.info.join('\n')));
        const QString sentb = "状态：成功上传文件为：\r\n      /site/" + QString(QTest::currentDataTag()) + "/2026/b.bin (2000 字节)";
        QVERIFY2(log.info.contains(sentb), qPrintable(log.info.join('\n')));
        // Sent in reverse order of the list.
        QVERIFY(log.info.indexOf(sentb) < log.info.indexOf("执行：开始上传文件:\r\n      " + local.path() + "/a.bin"));
        QVERIFY(uploadftp && uploadftp->Connected());
    }

    // Folder settings that cannot be used fail before any connection.  A sub-folder filled from
    // the article's items (text of the collected page) never leads out of the rule's folder.
    void badFolders_data()
    {
        QTest::addColumn<QString>("pathfile");
        QTest::addColumn<QString>("subpath");
        QTest::addColumn<QString>("item"); // the value of the article's item 作者
        QTest::addColumn<QString>("line");
        QTest::newRow("colon") << "/up:load" << "" << "" << "错误：FTP附件目录参数错误，请检查设置";
        QTest::newRow("double slash") << "/a//b" << "" << "" << "错误：FTP附件目录参数错误，请检查设置";
        QTest::newRow("bad sub folder") << "/up" << "a?b" << "" << "错误：文件子目录名称[ a?b ]无效";
    }
    void badFolders()
    {
        QFETCH(QString, pathfile);
        QFETCH(QString, subpath);
        QFETCH(QString, item);
        QFETCH(QString, line);
        upload_freeall();
        TRDataFile f = article(ftp, pathfile);
        f.datapost.filesubpath = subpath;
        TRParaItem author;
        author.title = "作者";
        author.value = item;
        f.userparas << author;
        twoFiles(f);
        TRDataPlan plan;
        QVERIFY(!upload_files(f, plan));
        QVERIFY2(log.info.contains(line), qPrintable(log.info.join('\n')));
        QVERIFY(!uploadftp || !uploadftp->Connected());
        QVERIFY(!QDir(root.path() + "/up").exists());
        QVERIFY(!QDir(root.path() + "/outside").exists());
    }

    // The sub-folder goes up as the downloads made it, where the article's public addresses say
    // the files are: empty parts and parts of dots (text of the collected page among them) are
    // dropped alike, so the files never leave the rule's folder and the article never fails at
    // a sub-folder its downloads took.
    void subFolderAsTheDownloadsMadeIt_data()
    {
        QTest::addColumn<QString>("subpath");
        QTest::addColumn<QString>("item"); // the value of the article's item 作者
        QTest::addColumn<QString>("remote");
        QTest::newRow("parent folder first") << "../新闻" << "" << "/up/site/新闻";
        QTest::newRow("double slash") << "a//b" << "" << "/up/site/a/b";
        QTest::newRow("parent folder from an item") << "<[作者]>/" << "../../outside" << "/up/site/outside";
        QTest::newRow("parent folder with backslashes") << "<[作者]>" << "..\\..\\outside" << "/up/site/outside";
        QTest::newRow("parent folder in the middle") << "2026/<[作者]>/x" << "../../../outside" << "/up/site/2026/outside/x";
    }
    void subFolderAsTheDownloadsMadeIt()
    {
        QFETCH(QString, subpath);
        QFETCH(QString, item);
        QFETCH(QString, remote);
        upload_freeall();
        QDir(root.path() + "/up").removeRecursively();
        TRDataFile f = article(ftp, "/up/site");
        f.datapost.filesubpath = subpath;
        TRParaItem author;
        author.title = "作者";
        author.value = item;
        f.userparas << author;
        twoFiles(f);
        // Where the downloads put it in the public addresses.
        QCOMPARE("/up/site/" + subfolder_resolve(f, subpath), remote);
        TRDataPlan plan;
        QVERIFY2(upload_files(f, plan), qPrintable(log.info.join('\n')));
        QCOMPARE(readFile(root.path() + remote + "/a.bin"), peers::file_payload(1000));
        QCOMPARE(readFile(root.path() + remote + "/b.bin"), peers::file_payload(2000));
        QVERIFY(!QDir(root.path() + "/outside").exists());
        QDir(root.path() + "/up").removeRecursively();
    }

    // Nothing to send counts as success without a connection.
    void nothingToSend_data()
    {
        QTest::addColumn<bool>("down");
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("files");
        QTest::newRow("no downloads") << false << true << "http://pub/a.bin";
        QTest::newRow("no file server") << true << false << "http://pub/a.bin";
        QTest::newRow("no files") << true << true << "";
    }
    void nothingToSend()
    {
        QFETCH(bool, down);
        QFETCH(bool, server);
        QFETCH(QString, files);
        TRDataFile f = article(ftp, "/none");
        f.datacj.down = down;
        f.datapost.FTP = server;
        f.upfiles = files;
        TRDataPlan plan;
        QVERIFY(upload_files(f, plan));
        QVERIFY(log.info.isEmpty());
        QVERIFY(!QDir(root.path() + "/none").exists());
    }

    // A missing local file fails the upload, unless forcepost drops it and sends the rest.
    void missingLocalFile_data()
    {
        QTest::addColumn<bool>("forcepost");
        QTest::newRow("fails") << false;
        QTest::newRow("forcepost") << true;
    }
    void missingLocalFile()
    {
        QFETCH(bool, forcepost);
        trycount = 1;
        const QString dir = QString("/miss/") + QTest::currentDataTag();
        TRDataFile f = article(ftp, dir);
        QVERIFY(writeFile(local.path() + "/a.bin", peers::file_payload(10)));
        f.upfiles = "http://pub/a.bin,http://pub/gone.bin";
        TRDataPlan plan;
        plan.forcepost = forcepost;
        plan.deldownfile = true;
        QCOMPARE(upload_files(f, plan), forcepost);
        QVERIFY(log.info.contains("提示：检测到文件无效"));
        QCOMPARE(QFile::exists(root.path() + dir + "/a.bin"), forcepost);
        QCOMPARE(QFile::exists(local.path() + "/a.bin"), !forcepost); // deldownfile after sending
    }

    // A file that cannot be stored (a folder holds its name) is retried; with "自动" the retry
    // switches the mode, over FTPS the mode stays passive.
    void retries_data()
    {
        QTest::addColumn<bool>("ftps");
        QTest::addColumn<int>("pasv");
        QTest::addColumn<QString>("retry");
        QTest::addColumn<bool>("passiveafter");
        QTest::newRow("automatic") << false << 2 << "状态：FTP更换为PORT模式重试上传" << false;
        QTest::newRow("passive") << false << 1 << "状态：FTP准备重试上传" << true;
        QTest::newRow("ftps automatic") << true << 2 << "状态：FTP准备重试上传" << true;
    }
    void retries()
    {
        QFETCH(bool, ftps);
        QFETCH(int, pasv);
        QFETCH(QString, retry);
        QFETCH(bool, passiveafter);
        const QString dir = QString("/retry/") + QTest::currentDataTag();
        QVERIFY(QDir().mkpath(root.path() + dir + "/a.bin/inside"));
        TRDataFile f = article(ftps ? this->ftps : ftp, dir);
        f.datapost.FTPpasv = pasv;
        f.datapost.useftps = ftps;
        QVERIFY(writeFile(local.path() + "/a.bin", peers::file_payload(10)));
        f.upfiles = "http://pub/a.bin";
        TRDataPlan plan;
        QVERIFY(!upload_files(f, plan));
        QCOMPARE(log.info.count("错误：FTP上传失败"), 2);
        QVERIFY2(log.info.contains(retry), qPrintable(log.info.join('\n')));
        QCOMPARE(ftppassive, passiveafter);
    }

    // The commands of two articles' uploads: the first walks into the folder, creating what is
    // missing, one part after the other; the next one, over the kept connection, sends the
    // liveness question, one change into the whole folder, the size before, the file and the
    // size after, and nothing else of our own.
    void commandsPerArticle()
    {
        upload_freeall();
        auto *rec = new RecordingFtp;
        uploadftp = rec;
        TRDataFile f = article(ftp, "/kept/up");
        QVERIFY(writeFile(local.path() + "/a.bin", peers::file_payload(100)));
        f.upfiles = "http://pub/a.bin";
        TRDataPlan plan;
        QVERIFY(upload_files(f, plan));
        QList<QByteArray> folders;
        for (const QByteArray &c : std::as_const(rec->commands))
            if (c.startsWith("CWD ") || c.startsWith("MKD "))
                folders << c;
        QCOMPARE(folders, (QList<QByteArray>{"CWD /kept/up", "CWD /", "CWD /kept", "MKD /kept", "CWD /kept",
                                             "CWD /kept/up", "MKD /kept/up", "CWD /kept/up"}));
        rec->commands.clear();
        QVERIFY(writeFile(local.path() + "/b.bin", peers::file_payload(100)));
        f.upfiles = "http://pub/b.bin";
        QVERIFY(upload_files(f, plan));
        QCOMPARE(rec->commands, (QList<QByteArray>{"NOOP", "CWD /kept/up", "SIZE /kept/up/b.bin", "EPSV",
                                                   "STOR /kept/up/b.bin", "SIZE /kept/up/b.bin", "REST 0"}));
        QCOMPARE(readFile(root.path() + "/kept/up/b.bin"), peers::file_payload(100));
        // The folder went away on the server: the change asked with the question is refused,
        // and the folder is walked into and made again as for the first article.
        QVERIFY(QDir(root.path() + "/kept").removeRecursively());
        rec->commands.clear();
        QVERIFY(upload_files(f, plan));
        QCOMPARE(rec->commands.mid(0, 11),
                 (QList<QByteArray>{"NOOP", "CWD /kept/up", "CWD /kept/up", "CWD /", "CWD /kept", "MKD /kept",
                                    "CWD /kept", "CWD /kept/up", "MKD /kept/up", "CWD /kept/up", "SIZE /kept/up/b.bin"}));
        QCOMPARE(readFile(root.path() + "/kept/up/b.bin"), peers::file_payload(100));
        // Another proxy setting closes the kept connection after the question: the new one
        // changes into the folder itself.
        f.datapost.ftpproxytype = 5;
        rec->commands.clear();
        QVERIFY(upload_files(f, plan));
        const qsizetype login = rec->commands.indexOf("PWD");
        QVERIFY2(login > 0, rec->commands.join(' ').constData());
        QCOMPARE(rec->commands.mid(0, 2), (QList<QByteArray>{"NOOP", "CWD /kept/up"}));
        QCOMPARE(rec->commands.value(login + 1), QByteArray("CWD /kept/up"));
    }

    // A server that cannot tell a file's size: the upload switches to sending without checks
    // after one reconnect that does not count as an attempt (one attempt is all there is), and
    // its success lines say the files were sent, not checked.
    void serverWithoutSizes()
    {
        peers::FtpPeer nosize;
        QVERIFY2(nosize.start(root.path(), QString(), QString(), 0, {"--no-size"}), qPrintable(nosize.error()));
        upload_freeall();
        trycount = 1;
        TRDataFile f = article(nosize, "/nosize");
        twoFiles(f);
        TRDataPlan plan;
        QVERIFY2(upload_files(f, plan), qPrintable(log.info.join('\n')));
        QCOMPARE(log.info.count("提示：FTP无法进行远程文件验证，切换无验证模式上传"), 1);
        QVERIFY(!log.info.contains("错误：FTP上传失败"));
        QVERIFY2(log.info.contains("状态：上传文件为：\r\n      /nosize/a.bin (1000 字节)"), qPrintable(log.info.join('\n')));
        QVERIFY(log.info.contains("状态：上传文件为：\r\n      /nosize/b.bin (2000 字节)"));
        QCOMPARE(readFile(root.path() + "/nosize/a.bin"), peers::file_payload(1000));
        QCOMPARE(readFile(root.path() + "/nosize/b.bin"), peers::file_payload(2000));
        upload_freeall();
    }

    // A time-out of 0 seconds in the base settings sets no time-out, as for web requests: a
    // server that takes a while to confirm a file (it reads slowly) still stores it.
    void noTimeoutSetting()
    {
        peers::FtpPeer slow;
        QVERIFY2(slow.start(root.path(), QString(), QString(), 100000), qPrintable(slow.error()));
        upload_freeall();
        nettimeout = 0;
        TRDataFile f = article(slow, "/slow");
        QVERIFY(writeFile(local.path() + "/a.bin", peers::file_payload(800000)));
        f.upfiles = "http://pub/a.bin";
        TRDataPlan plan;
        QVERIFY2(upload_files(f, plan), qPrintable(log.info.join('\n')));
        QCOMPARE(readFile(root.path() + "/slow/a.bin"), peers::file_payload(800000));
        upload_freeall();
    }

    // A file whose sending the watchdog cut off (the server went silent) is tried again: the
    // next attempt is a real one, continued from what the server holds, not cut off at once.
    void watchdogAbortIsRetried()
    {
        peers::FtpPeer slow;
        QVERIFY2(slow.start(root.path(), QString(), QString(), 500000), qPrintable(slow.error()));
        upload_freeall();
        trycount = 2;
        TRDataFile f = article(slow, "/cut");
        QVERIFY(writeFile(local.path() + "/a.bin", peers::file_payload(3000000)));
        f.upfiles = "http://pub/a.bin";
        TRDataPlan plan;
        // The watchdog strikes once the file is on its way.
        QTimer watchdog;
        watchdog.setInterval(100);
        connect(&watchdog, &QTimer::timeout, this, [&watchdog] {
            if (net_laststatus() == "正在传送数据" && net_lastprogress() > 5) {
                watchdog.stop();
                net_watchdog();
            }
        });
        watchdog.start();
        QVERIFY2(upload_files(f, plan), qPrintable(log.info.join('\n')));
        QVERIFY(!watchdog.isActive());
        QCOMPARE(log.info.count("错误：FTP上传失败"), 1);
        QVERIFY(log.info.contains("状态：开始续传文件"));
        QCOMPARE(readFile(root.path() + "/cut/a.bin"), peers::file_payload(3000000));
        upload_freeall();
    }

    // A rule that asks for FTPS never sends over a plain connection kept from a rule without it
    // (same server and account): the kept connection is closed and the new one speaks TLS.
    void keptPlainConnectionNotUsedForFtps()
    {
        upload_freeall();
        auto *rec = new RecordingFtp;
        uploadftp = rec;
        TRDataFile f = article(ftps, "/tlsafter");
        QVERIFY(writeFile(local.path() + "/a.bin", peers::file_payload(100)));
        f.upfiles = "http://pub/a.bin";
        TRDataPlan plan;
        QVERIFY(upload_files(f, plan));
        auto tlsat = [rec] {
            for (qsizetype i = 0; i < rec->commands.size(); ++i)
                if (rec->commands[i].startsWith("AUTH "))
                    return i;
            return qsizetype(-1);
        };
        QCOMPARE(tlsat(), -1);
        rec->commands.clear();
        f.datapost.useftps = true;
        QVERIFY(writeFile(local.path() + "/b.bin", peers::file_payload(100)));
        f.upfiles = "http://pub/b.bin";
        QVERIFY2(upload_files(f, plan), qPrintable(log.info.join('\n')));
        // The login and the file go over the protected connection.
        const qsizetype tls = tlsat();
        QVERIFY2(tls >= 0, rec->commands.join(' ').constData());
        QVERIFY(tls < rec->commands.indexOf("USER tester"));
        QVERIFY(rec->commands.indexOf("PROT P") < rec->commands.indexOf("STOR /tlsafter/b.bin"));
        QCOMPARE(readFile(root.path() + "/tlsafter/b.bin"), peers::file_payload(100));
    }

    // A sub-folder taken from the article's items that holds a line break never reaches the
    // server as a command of its own: the folder is refused, the connection stays.
    void lineBreakInFolder()
    {
        upload_freeall();
        auto *rec = new RecordingFtp;
        uploadftp = rec;
        trycount = 1;
        TRDataFile f = article(ftp, "/inject");
        f.datapost.filesubpath = "a\r\nDELE victim.bin";
        QVERIFY(writeFile(root.path() + "/inject/victim.bin", "keep"));
        QVERIFY(writeFile(local.path() + "/a.bin", peers::file_payload(10)));
        f.upfiles = "http://pub/a.bin";
        TRDataPlan plan;
        QVERIFY(!upload_files(f, plan));
        QVERIFY2(log.info.contains("错误：FTP目录 /inject/a\r\nDELE victim.bin 访问失败"), qPrintable(log.info.join('\n')));
        for (const QByteArray &c : std::as_const(rec->commands))
            QVERIFY2(!c.contains("DELE") && !c.startsWith("MKD /inject/a"), c.constData());
        QVERIFY(QFile::exists(root.path() + "/inject/victim.bin"));
    }

    // SFTP with the shared client: a new file, then the same again (already there).
    void sftp()
    {
        delete uploadsftp;
        uploadsftp = new TJclsftp;
        uploadsftp->KeyFile = ssh.keyFile();
        const QString folder = root.path() + "/sftp/up";
        TRDataFile f = article(ftp, folder);
        f.datapost.usesftp = true;
        f.datapost.FTPport = ssh.port();
        f.datapost.FTPuser = ssh.user();
        f.datapost.FTPpsw.clear();
        twoFiles(f);
        TRDataPlan plan;
        QVERIFY2(upload_files(f, plan), qPrintable(log.info.join('\n')));
        QVERIFY(!uploadftp);
        QCOMPARE(readFile(folder + "/a.bin"), peers::file_payload(1000));
        QVERIFY(log.info.contains("状态：成功上传文件为：\r\n      " + folder + "/b.bin (2000 字节)"));
        log.info.clear();
        QVERIFY(upload_files(f, plan));
        QCOMPARE(log.info.count("状态：文件已存在"), 2);
    }
};

QTEST_MAIN(TstUpload)
#include "tst_upload.moc"
