// FTP and FTPS: address splitting, FtpGetFile and the long-lived client the uploads drive, against
// pyftpdlib on loopback.
#include "core/downloadfile.h"
#include "core/net/fetch.h"
#include "core/net/ftpget.h"
#include "core/net/jclftp.h"
#include "core/net/netstate.h"
#include "core/runstate.h"
#include "core/logsink.h"
#include "httpfixture.h"
#include "peerprocess.h"
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Keeps the work log's lines for the checks.
struct LogLines : LogSink {
    QStringList lines;
    void append(LogView, const QString &text, TColor) override { lines << text; }
    void blankline(LogView) override {}
    void clearviews() override {}
};

class TstFtp : public QObject {
    Q_OBJECT
    LogLines sink;
    QTemporaryDir root, local, certs;
    peers::FtpPeer ftp, ftps, slow, late, lateQuit, drip;

    static bool writeFile(const QString &p, const QByteArray &b)
    {
        QDir().mkpath(QFileInfo(p).path());
        QFile f(p);
        return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
    }
    static QByteArray readFile(const QString &p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QString addr(const peers::FtpPeer &p, const QString &path, const QString &scheme = "ftp") const
    {
        return scheme + "://tester:secret@127.0.0.1:" + QString::number(p.port()) + path;
    }
    QString dir() const { return local.path() + '/'; }
    // What an earlier attempt of the download of path left: its partial file, recorded with the
    // address, the server's size and modification time of the file.
    bool ownPartial(const QString &name, const peers::FtpPeer &p, const QString &path, const QByteArray &b)
    {
        if (!writeFile(dir() + name + "._tmp", b))
            return false;
        const QFileInfo remote(root.path() + path);
        part_record(dir() + name + "._tmp", {part_source(addr(p, path)), remote.size(),
                                             QString::number(remote.lastModified().toSecsSinceEpoch())});
        return true;
    }
    void session(TJclftp &c, const peers::FtpPeer &p)
    {
        c.Server = "127.0.0.1";
        c.Port = p.port();
        c.UserName = "tester";
        c.Password = "secret";
        c.Timeout = 10000;
    }

private slots:
    void initTestCase()
    {
        QString cert, key;
        QVERIFY(peers::make_certificate(certs.path(), &cert, &key));
        QVERIFY2(ftp.start(root.path()), qPrintable(ftp.error()));
        QVERIFY2(ftps.start(root.path(), cert, key), qPrintable(ftps.error()));
        QVERIFY2(slow.start(root.path(), QString(), QString(), 100000), qPrintable(slow.error()));
        QVERIFY2(late.start(root.path(), QString(), QString(), 0, {"--final-delay", "6"}), qPrintable(late.error()));
        QVERIFY2(drip.start(root.path(), QString(), QString(), 0, {"--final-drip", "6"}), qPrintable(drip.error()));
        QVERIFY2(lateQuit.start(root.path(), QString(), QString(), 0, {"--quit-delay", "20"}),
                 qPrintable(lateQuit.error()));
        QVERIFY(writeFile(root.path() + "/pub/data/file.bin", peers::file_payload(1000)));
        QVERIFY(writeFile(root.path() + "/pub/big.bin", peers::file_payload(3000000)));
        net_init();
        set_logsink(&sink);
    }
    void init()
    {
        nettimeout = 10;
        stopflag = timeoutflag = false;
        ftppassive = true;
        sink.lines.clear();
        QDir(local.path()).removeRecursively();
        QDir().mkpath(local.path());
    }

    void split_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("parts"); // scheme|host|file|folder|password|user|port
        QTest::newRow("host and file") << "ftp://Files.Example.com/a.zip"
                                       << "ftp|files.example.com|a.zip|/|anonymous@example.com|anonymous|21";
        QTest::newRow("account, port, two levels") << "FTPS://me:pw@HOST.cn:2121/x/y z/f.txt"
                                                   << "ftps|host.cn|f.txt|x/y z|pw|me|2121";
        QTest::newRow("user without password") << "ftp://me@host/f" << "ftp|||/|anonymous@example.com|anonymous|21";
        QTest::newRow("host only") << "ftp://host:99" << "ftp|host||/|anonymous@example.com|anonymous|99";
        QTest::newRow("empty") << "" << "ftp|||/|anonymous@example.com|anonymous|21";
    }
    void split()
    {
        QFETCH(QString, url);
        QFETCH(QString, parts);
        QString scheme, host, file, folder, password, user, port;
        ftpurl_split(url, scheme, host, file, folder, password, user, port);
        QCOMPARE(QStringList({scheme, host, file, folder, password, user, port}).join('|'), parts);
    }

    void getWhole()
    {
        QString name = "w";
        QCOMPARE(FtpGetFile(name, addr(ftp, "/pub/data/file.bin"), dir(), 1, 2), 1);
        QCOMPARE(name, QString("w.bin"));
        QCOMPARE(readFile(dir() + "w.bin"), peers::file_payload(1000));
        QCOMPARE(httpclients->size() + ftpclients->size(), 0);
        QVERIFY(!netflag);
    }
    void getResumesOrRefetches_data()
    {
        QTest::addColumn<int>("localsize");
        QTest::newRow("400 bytes continue") << 400;
        QTest::newRow("1200 bytes fetched anew") << 1200;
    }
    // What an earlier attempt of this download left (its partial file) is continued or fetched anew.
    void getResumesOrRefetches()
    {
        QFETCH(int, localsize);
        QByteArray part = peers::file_payload(1000).left(qMin(localsize, 1000));
        part += QByteArray(localsize - part.size(), 'z');
        QVERIFY(ownPartial("r.bin", ftp, "/pub/data/file.bin", part));
        QString name = "r.bin";
        QCOMPARE(FtpGetFile(name, addr(ftp, "/pub/data/file.bin"), dir(), 0, 0), 1);
        QCOMPARE(readFile(dir() + "r.bin"), peers::file_payload(1000));
        QVERIFY(!QFile::exists(dir() + "r.bin._tmp"));
    }
    // A partial file is really continued: the bytes it holds stay and only the rest is fetched.
    void getContinuesFromThePartialFile()
    {
        QByteArray part = QByteArray(400, 'p');
        QVERIFY(ownPartial("c.bin", ftp, "/pub/data/file.bin", part));
        QString name = "c.bin";
        QCOMPARE(FtpGetFile(name, addr(ftp, "/pub/data/file.bin"), dir(), 0, 2), 1);
        QCOMPARE(readFile(dir() + "c.bin"), part + peers::file_payload(1000).mid(400));
    }

    // A file the server does not have fails the download and touches no local file, whatever
    // the same-name mode.
    void getMissingTouchesNothing_data()
    {
        QTest::addColumn<int>("nametype");
        QTest::addColumn<int>("samemod");
        for (int samemod = 0; samemod <= 2; ++samemod) {
            QTest::addRow("caller's name, samemod %d", samemod) << 0 << samemod;
            QTest::addRow("server's name, samemod %d", samemod) << 2 << samemod;
        }
    }
    void getMissingTouchesNothing()
    {
        QFETCH(int, nametype);
        QFETCH(int, samemod);
        const QByteArray data = "keep me: 27 bytes of data!\n";
        QVERIFY(writeFile(dir() + "keepme.bin", data));
        QString name = "keepme.bin";
        QCOMPARE(FtpGetFile(name, addr(ftp, "/pub/data/keepme.bin"), dir(), nametype, samemod), 0);
        QCOMPARE(readFile(dir() + "keepme.bin"), data);
        QCOMPARE(QDir(local.path()).entryList(QDir::Files), QStringList{"keepme.bin"});
    }

    // A finished file of the same name (another article's "file.bin") is never continued: the
    // same-name mode decides, and its bytes stay as they are unless samemod 2 replaces them.
    void getFinishedFileNeverJoined_data()
    {
        QTest::addColumn<int>("nametype");
        QTest::addColumn<int>("samemod");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("stored"); // the name given back
        QTest::addColumn<bool>("replaced");  // file.bin holds the remote file afterwards
        QTest::newRow("server's name, skip") << 2 << 1 << 2 << "file.bin" << false;
        QTest::newRow("server's name, rename") << 2 << 0 << 1 << "art7.bin" << false;
        QTest::newRow("server's name, overwrite") << 2 << 2 << 1 << "file.bin" << true;
        QTest::newRow("caller's name, skip") << 0 << 1 << 2 << "file.bin" << false;
    }
    void getFinishedFileNeverJoined()
    {
        QFETCH(int, nametype);
        QFETCH(int, samemod);
        QFETCH(int, result);
        QFETCH(QString, stored);
        QFETCH(bool, replaced);
        const QByteArray other(400, 'u');
        QVERIFY(writeFile(dir() + "file.bin", other));
        QString name = nametype == 0 ? "file.bin" : "art7";
        QCOMPARE(FtpGetFile(name, addr(ftp, "/pub/data/file.bin"), dir(), nametype, samemod), result);
        QCOMPARE(name, stored);
        QCOMPARE(readFile(dir() + "file.bin"), replaced ? peers::file_payload(1000) : other);
        if (result == 1)
            QCOMPARE(readFile(dir() + stored), peers::file_payload(1000));
        QVERIFY(QDir(local.path()).entryList({"*._tmp"}, QDir::Files).isEmpty());
    }

    // The name the server's file gives the local file is one the folder holds: a name that comes
    // down to dots (the folder itself or its parent) keeps the caller's name, and a long name is
    // shortened so that its partial file ("._tmp" added) still fits.  The dots once passed for
    // an existing file (a skip reported with nothing stored) and the long name failed every time.
    void getServerNamesFitTheFolder_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<int>("nametype");
        QTest::addColumn<int>("samemod");
        QTest::addColumn<QString>("stored");
        QTest::newRow("name without extension is the folder, skip") << "..x" << 3 << 1 << "h";
        QTest::newRow("name without extension is the parent, replace") << "...x" << 3 << 2 << "h";
        QTest::newRow("name without extension is the parent, rename") << "...x" << 3 << 0 << "h";
        QTest::newRow("253 bytes, server's name") << QString(249, 'a') + ".bin" << 2 << 2 << QString(246, 'a') + ".bin";
        QTest::newRow("251 bytes, server's name, skip") << QString(247, 'b') + ".bin" << 2 << 1
                                                        << QString(246, 'b') + ".bin";
        QTest::newRow("252 bytes, caller's extension")
            << QString(248, 'c') + ".bin" << 3 << 2 << QString(248, 'c').left(246) + ".dat";
    }
    void getServerNamesFitTheFolder()
    {
        QFETCH(QString, remote);
        QFETCH(int, nametype);
        QFETCH(int, samemod);
        QFETCH(QString, stored);
        QVERIFY(writeFile(root.path() + "/pub/names/" + remote, peers::file_payload(300)));
        QTemporaryDir outer(local.path() + "/box-XXXXXX");
        const QString box = outer.filePath("in") + '/';
        QVERIFY(QDir().mkpath(box));
        QString name = nametype == 3 && remote.size() > 10 ? "h.dat" : "h";
        QCOMPARE(FtpGetFile(name, addr(ftp, "/pub/names/" + remote), box, nametype, samemod), 1);
        QCOMPARE(name, stored);
        QCOMPARE(readFile(box + stored), peers::file_payload(300));
        QCOMPARE(QDir(box).entryList(QDir::Files | QDir::Hidden), QStringList{stored});
        QCOMPARE(QDir(outer.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"in"});
    }

    // The download's connection is closed when the call ends, and the status bar says so.
    void getEndsWithTheConnectionClosed_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("result");
        QTest::newRow("stored") << "/pub/data/file.bin" << 1;
        QTest::newRow("remote file missing") << "/pub/data/missing.bin" << 0;
        QTest::newRow("remote folder missing") << "/nofolder/file.bin" << 0;
    }
    void getEndsWithTheConnectionClosed()
    {
        QFETCH(QString, path);
        QFETCH(int, result);
        net_status(QString());
        QString name = "s";
        QCOMPARE(FtpGetFile(name, addr(ftp, path), dir(), 0, 2), result);
        QCOMPARE(net_laststatus(), QString("连接已关闭"));
        QCOMPARE(net_lastprogress(), 0);
    }
    void getIdenticalSkipped()
    {
        QVERIFY(writeFile(dir() + "same.bin", peers::file_payload(1000)));
        QString name = "same";
        QCOMPARE(FtpGetFile(name, addr(ftp, "/pub/data/file.bin"), dir(), 1, 1), 2);
        // samemod 0: stored again under the caller's name with the remote extension.
        QVERIFY(writeFile(dir() + "keep", peers::file_payload(1000)));
        name = "keep";
        QCOMPARE(FtpGetFile(name, addr(ftp, "/pub/data/file.bin"), dir(), 0, 0), 1);
        QCOMPARE(name, QString("keep.bin"));
        QVERIFY(QFile::exists(dir() + "keep.bin"));
    }
    void getOverTls()
    {
        ftppassive = false;
        QString name = "t";
        QCOMPARE(FtpGetFile(name, addr(ftps, "/pub/data/file.bin", "ftps"), dir(), 2, 2), 1);
        QCOMPARE(name, QString("file.bin"));
        QCOMPARE(readFile(dir() + "file.bin"), peers::file_payload(1000));
        QVERIFY(ftppassive); // FTPS always goes passive
    }
    void getActiveMode()
    {
        ftppassive = false;
        QString name = "a";
        QCOMPARE(FtpGetFile(name, addr(ftp, "/pub/data/file.bin"), dir(), 0, 2), 1);
        QCOMPARE(readFile(dir() + "a"), peers::file_payload(1000));
        QVERIFY(!ftppassive);
    }
    void getFailures()
    {
        QString name = "m";
        // A missing file fails the transfer: the next attempt uses the other mode.
        QCOMPARE(FtpGetFile(name, addr(ftp, "/pub/data/missing.bin"), dir(), 0, 2), 0);
        QVERIFY(!ftppassive);
        // Failures to connect or to enter the folder leave the mode alone.
        QCOMPARE(FtpGetFile(name, addr(ftp, "/nofolder/file.bin"), dir(), 0, 2), 0);
        QCOMPARE(FtpGetFile(name, "ftp://tester:wrong@127.0.0.1:" + QString::number(ftp.port()) + "/pub/data/file.bin",
                            dir(), 0, 2),
                 0);
        QCOMPARE(FtpGetFile(name, "ftp://tester@127.0.0.1/pub/data/file.bin", dir(), 0, 2), 0);
        QVERIFY(!ftppassive);
    }

    // A file longer than the download limit is cut off where it passes it, whatever the server
    // announced: the download fails with one red line and leaves neither the file nor a part
    // that could only grow past the limit on the next attempt.  The limit counts the part that
    // an earlier attempt left.
    void getStopsAtTheLimit_data()
    {
        QTest::addColumn<int>("limitmb");
        QTest::addColumn<int>("partbytes");
        QTest::addColumn<int>("result");
        QTest::newRow("whole file over the limit") << 1 << 0 << 0;
        QTest::newRow("continued part passes the limit") << 1 << 900000 << 0;
        QTest::newRow("continued part within the limit") << 4 << 900000 << 1;
    }
    void getStopsAtTheLimit()
    {
        QFETCH(int, limitmb);
        QFETCH(int, partbytes);
        QFETCH(int, result);
        const qint64 saved = net_filelimit;
        net_filelimit = qint64(limitmb) << 20;
        const QByteArray whole = peers::file_payload(3000000);
        if (partbytes)
            QVERIFY(ownPartial("big.bin", ftp, "/pub/big.bin", whole.left(partbytes)));
        QString name = "big.bin";
        const int got = FtpGetFile(name, addr(ftp, "/pub/big.bin"), dir(), 0, 2);
        net_filelimit = saved;
        QCOMPARE(got, result);
        QCOMPARE(sink.lines.contains(QStringLiteral("错误：文件超过%1 MB的上限，下载中止").arg(limitmb)), result == 0);
        QCOMPARE(QFile::exists(dir() + "big.bin"), result == 1);
        QVERIFY(!QFile::exists(dir() + "big.bin._tmp"));
        if (result == 1)
            QCOMPARE(readFile(dir() + "big.bin"), whole);
        QCOMPARE(ftpclients->size(), 0);
    }

    // Stop and the watchdog abort a running download through the registry.
    void watchdogAbortsDownload()
    {
        int registered = -1;
        QTimer::singleShot(400, [&] {
            registered = int(ftpclients->size());
            net_watchdog();
        });
        QElapsedTimer t;
        t.start();
        QString name = "big";
        QCOMPARE(FtpGetFile(name, addr(slow, "/pub/big.bin"), dir(), 0, 2), 0);
        QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(registered, 1);
        QCOMPARE(ftpclients->size(), 0);
    }

    // A server that holds back its reply after the file's bytes for six seconds, or drips lines
    // of it for six seconds: the window's events keep being passed while the download waits for
    // it (libcurl waits inside one call and gives the program a word about once a second or with
    // each line: a 100 ms timer keeps ticking, with no gap much above a second), and the file is
    // stored once the reply comes.
    void finalReplyWaitPassesEvents_data()
    {
        QTest::addColumn<bool>("dripped");
        QTest::newRow("held back") << false;
        QTest::newRow("dripped") << true;
    }
    void finalReplyWaitPassesEvents()
    {
        QFETCH(bool, dripped);
        const peers::FtpPeer &late = dripped ? drip : this->late;
        QElapsedTimer t, gap;
        qint64 longest = 0;
        int ticks = 0;
        QTimer tick;
        tick.setInterval(100);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            ++ticks;
            longest = qMax(longest, gap.restart());
        });
        t.start();
        gap.start();
        tick.start();
        QString name = "late";
        QCOMPARE(FtpGetFile(name, addr(late, "/pub/data/file.bin"), dir(), 0, 2), 1);
        tick.stop();
        longest = qMax(longest, gap.elapsed());
        QVERIFY2(t.elapsed() >= 5000, qPrintable(QString::number(t.elapsed())));
        QVERIFY2(longest < 1600 && ticks >= 4, qPrintable(QString("%1 ms, %2 ticks").arg(longest).arg(ticks)));
        QCOMPARE(readFile(dir() + "late"), peers::file_payload(1000));
    }

    // Stop and the watchdog end that wait at once; a file whose final reply never came is no
    // success and is not stored.
    void stopEndsTheFinalReplyWait_data()
    {
        QTest::addColumn<bool>("watchdog");
        QTest::addColumn<bool>("dripped");
        QTest::newRow("Stop, held back") << false << false;
        QTest::newRow("watchdog, held back") << true << false;
        QTest::newRow("Stop, dripped") << false << true;
        QTest::newRow("watchdog, dripped") << true << true;
    }
    void stopEndsTheFinalReplyWait()
    {
        QFETCH(bool, watchdog);
        QFETCH(bool, dripped);
        const peers::FtpPeer &late = dripped ? drip : this->late;
        QElapsedTimer t;
        qint64 stoppedat = -1;
        QTimer stopper;
        stopper.setSingleShot(true);
        QObject::connect(&stopper, &QTimer::timeout, [&] {
            stoppedat = t.elapsed();
            if (watchdog) {
                net_watchdog();
            } else {
                stopflag = true;
                abortall();
            }
        });
        t.start();
        stopper.start(2000);
        QString name = "cut";
        const int got = FtpGetFile(name, addr(late, "/pub/data/file.bin"), dir(), 0, 2);
        const qint64 took = t.elapsed();
        QVERIFY2(stoppedat > 0, qPrintable(QString("not stopped; the call took %1 ms").arg(took)));
        // The reply would end the wait after six seconds; the stop comes after two, and ends it
        // at libcurl's next word.
        QVERIFY2(took < 4500 && took - stoppedat < 1500,
                 qPrintable(QString("%1 ms in all, %2 ms after the stop").arg(took).arg(took - stoppedat)));
        QCOMPARE(got, 0);
        QVERIFY(!QFile::exists(dir() + "cut"));
        QCOMPARE(ftpclients->size(), 0);
        QVERIFY(!netflag);
    }

    // A server that holds back its answer to the goodbye (QUIT): ending the connection does not
    // wait for it, neither at the end of a download nor when the upload client is closed.
    void goodbyeIsNotWaitedFor()
    {
        QElapsedTimer t;
        t.start();
        QString name = "bye";
        QCOMPARE(FtpGetFile(name, addr(lateQuit, "/pub/data/file.bin"), dir(), 0, 2), 1);
        QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(readFile(dir() + "bye"), peers::file_payload(1000));
        TJclftp c;
        session(c, lateQuit);
        QVERIFY(c.Open());
        QVERIFY(c.ChangeDir("/pub"));
        t.restart();
        c.Close();
        QVERIFY2(t.elapsed() < 1000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!c.Connected());
    }

    // ---- the long-lived client of the uploads ----

    void sessionFolders()
    {
        TJclftp c;
        session(c, ftp);
        QVERIFY(!c.DoOpenCreatDir("/up")); // not connected: no command at all
        QVERIFY(c.Open());
        QVERIFY(c.Connected());
        QVERIFY(c.DoOpenCreatDir("//up/a b/新建"));
        QCOMPARE(c.CurrentDir(), QString("/up/a b/新建"));
        QVERIFY(QDir(root.path() + "/up/a b/新建").exists()); // blanks kept, no split
        QVERIFY(c.DoOpenCreatDir("/pub/data"));
        QVERIFY(!c.ChangeDir("/pub/none"));
        QCOMPARE(c.CurrentDir(), QString("/pub/data"));
        bool ok = false;
        QCOMPARE(c.GetFileSize("file.bin", &ok), qint64(1000));
        QVERIFY(ok);
        QCOMPARE(c.GetFileSize("none.bin", &ok), qint64(-1));
        QVERIFY(ok);
        QVERIFY(c.Noop());
        c.Close();
        QVERIFY(!c.Connected());
    }
    void sessionUploadAndAppend_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("passive");
        QTest::newRow("ftp passive") << false << true;
        QTest::newRow("ftp active") << false << false;
        QTest::newRow("ftps") << true << true;
    }
    void sessionUploadAndAppend()
    {
        QFETCH(bool, tls);
        QFETCH(bool, passive);
        TJclftp c;
        session(c, tls ? ftps : ftp);
        c.UseTLS = tls;
        c.Passive = passive;
        QVERIFY(c.Open());
        const QString folder = QString("/up/s%1%2").arg(tls).arg(passive);
        QVERIFY(c.DoOpenCreatDir(folder));
        const QByteArray data = peers::file_payload(5000);
        QByteArray first = data.left(2000);
        QBuffer b1(&first);
        b1.open(QIODevice::ReadOnly);
        QVERIFY2(c.Upload(&b1, "u.bin"), qPrintable(c.LastError()));
        QCOMPARE(c.GetFileSize("u.bin"), qint64(2000));
        QByteArray rest = data.mid(2000);
        QBuffer b2(&rest);
        b2.open(QIODevice::ReadOnly);
        QVERIFY(c.Upload(&b2, "u.bin", true));
        QCOMPARE(readFile(root.path() + folder + "/u.bin"), data);
        QByteArray back;
        QBuffer out(&back);
        out.open(QIODevice::WriteOnly);
        QVERIFY(c.Download("u.bin", &out));
        QCOMPARE(back, data);
    }
    void sessionDeadConnection()
    {
        TJclftp c;
        session(c, ftp);
        QVERIFY(c.Open());
        // The server goes away and comes back: the kept connection is dead, NOOP says so once.
        ftp.stop();
        QVERIFY(ftp.start(root.path()));
        session(c, ftp);
        QVERIFY(!c.Noop());
    }
    void watchdogAbortsUploadClient()
    {
        uploadftp = new TJclftp;
        session(*uploadftp, slow);
        QVERIFY(uploadftp->Open());
        QVERIFY(uploadftp->ChangeDir("/pub"));
        QByteArray big = peers::file_payload(3000000);
        QBuffer src(&big);
        src.open(QIODevice::ReadOnly);
        QTimer::singleShot(400, [] { net_watchdog(); });
        QElapsedTimer t;
        t.start();
        QVERIFY(!uploadftp->Upload(&src, "up.bin"));
        QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(!uploadftp->Connected());
        upload_freeall();
        QVERIFY(!uploadftp);
    }
    // An upload whose server holds back its reply after the file's bytes is ended by the
    // watchdog during that wait and reported as failed; the connection is given up.
    void watchdogEndsUploadsFinalReplyWait()
    {
        TJclftp c;
        session(c, late);
        QVERIFY(c.Open());
        QVERIFY(c.DoOpenCreatDir("/up/late"));
        QByteArray data = peers::file_payload(5000);
        QBuffer src(&data);
        src.open(QIODevice::ReadOnly);
        QTimer dog;
        dog.setSingleShot(true);
        QObject::connect(&dog, &QTimer::timeout, [] { net_watchdog(); });
        dog.start(2000);
        QElapsedTimer t;
        t.start();
        QVERIFY(!c.Upload(&src, "late.bin"));
        QVERIFY2(t.elapsed() < 4500, qPrintable(QString::number(t.elapsed())));
        QVERIFY(c.Aborted());
        QVERIFY(!c.Connected());
    }
    void unsupportedProxyRefused_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("opens");
        QTest::newRow("USER@HOST") << 1 << false;
        QTest::newRow("SITE") << 2 << false;
        QTest::newRow("OPEN") << 3 << false;
        QTest::newRow("transparent") << 5 << true;
    }
    void unsupportedProxyRefused()
    {
        QFETCH(int, type);
        QFETCH(bool, opens);
        TJclftp c;
        session(c, ftp);
        c.ProxyType = type;
        QVERIFY2(c.Open() == opens, qPrintable(c.LastError()));
        QCOMPARE(sink.lines.size(), opens ? 0 : 1);
        if (!opens)
            QVERIFY(sink.lines.first().startsWith("错误：不支持FTP代理类型"));
    }
};

QTEST_MAIN(TstFtp)
#include "tst_ftp.moc"
