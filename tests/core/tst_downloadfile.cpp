// The files a download writes into its folder, over HTTP against the loopback fixture and over FTP
// against pyftpdlib: which partial file is continued, what a "rename" leaves, where a server's
// name puts the file, and that no file is written through a symbolic link.
#include "core/downloadfile.h"
#include "core/files.h"
#include "core/logsink.h"
#include "core/net/fetch.h"
#include "core/net/ftpget.h"
#include "core/net/httproutines.h"
#include "core/net/netstate.h"
#include "core/runstate.h"
#include "httpfixture.h"
#include "peerprocess.h"
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

struct LogLines : LogSink {
    QStringList lines;
    void append(LogView, const QString &text, TColor) override { lines << text; }
    void blankline(LogView) override {}
    void clearviews() override {}
};

// A file that the throttled server sends for several seconds.
const int kSlowSize = 900000;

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

} // namespace

class TstDownloadFile : public QObject {
    Q_OBJECT
    LogLines sink;
    QTemporaryDir root, local, outside;
    peers::HttpFixture web;
    peers::FtpPeer ftp, slow;

    QString dir() const { return local.path() + '/'; }
    QString ftpaddr(const peers::FtpPeer &p, const QString &path) const
    {
        return "ftp://tester:secret@127.0.0.1:" + QString::number(p.port()) + path;
    }
    QString httpaddr(const QString &path) const { return web.url(path); }
    // The server's modification time of a file it serves, as the FTP download records it.
    QString ftptime(const QString &path) const
    {
        return QString::number(QFileInfo(root.path() + path).lastModified().toSecsSinceEpoch());
    }
    int httpget(const QString &path, QString &name, int samemod, int nametype)
    {
        QString u = web.url(path);
        return HttpGetFile(u, QString(), dir(), false, samemod, 0, name, nametype, false, true, false, QString());
    }
    int get(bool overftp, const QString &path, QString &name, int samemod, int nametype)
    {
        if (overftp)
            return FtpGetFile(name, ftpaddr(ftp, path), dir(), nametype, samemod);
        return httpget(path, name, samemod, nametype);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(web.start());
        QVERIFY2(ftp.start(root.path()), qPrintable(ftp.error()));
        QVERIFY2(slow.start(root.path(), QString(), QString(), 300000), qPrintable(slow.error()));
        QVERIFY(writeFile(root.path() + "/pub/file.bin", peers::file_payload(1000)));
        QVERIFY(writeFile(root.path() + "/pub/a.bin", peers::file_payload(1000)));
        QVERIFY(writeFile(root.path() + "/pub/slow.bin", peers::file_payload(kSlowSize)));
        QVERIFY(writeFile(root.path() + "/pub/..\\..\\evil.txt", "evil"));
        QVERIFY(writeFile(root.path() + "/pub/C:evil.txt", "evil"));
        net_init();
        set_logsink(&sink);
    }
    void cleanupTestCase() { set_logsink(nullptr); }
    void init()
    {
        nettimeout = 10;
        stopflag = timeoutflag = false;
        ftppassive = true;
        sink.lines.clear();
        web.clearRequests();
        QDir(local.path()).removeRecursively();
        QDir().mkpath(local.path());
        QDir(outside.path()).removeRecursively();
        QDir().mkpath(outside.path());
    }

    // A partial file is continued only when it is this download's own: named after the caller's
    // name and recorded with this address, the server's size and its modification time.  Another
    // article's partial of the same server name, or bytes of unknown or other origin, are never
    // joined to the file.
    void ftpContinuesOnlyItsOwnPartial_data()
    {
        QTest::addColumn<int>("nametype");
        QTest::addColumn<QString>("caller");
        QTest::addColumn<QString>("partial"); // the partial file found in the folder
        QTest::addColumn<QString>("record");  // its record: address|size|time ("" none; %T the server's time)
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("continued");
        const QString own = "/pub/file.bin|1000|%T";
        QTest::newRow("another article's partial of the same server name")
            << 2 << "art8" << "file.bin._tmp" << own << "file.bin" << false;
        QTest::newRow("the caller's name, no record") << 0 << "r.bin" << "r.bin._tmp" << "" << "r.bin" << false;
        QTest::newRow("the caller's name, another address")
            << 0 << "r.bin" << "r.bin._tmp" << "/pub/a.bin|1000|%T" << "r.bin" << false;
        QTest::newRow("the caller's name, another size") << 0 << "r.bin" << "r.bin._tmp" << "/pub/file.bin|1200|%T"
                                                         << "r.bin" << false;
        QTest::newRow("the caller's name, another time") << 0 << "r.bin" << "r.bin._tmp" << "/pub/file.bin|1000|1"
                                                         << "r.bin" << false;
        QTest::newRow("its own, server's name") << 2 << "art8" << "art8._tmp" << own << "file.bin" << true;
        QTest::newRow("its own, caller's name") << 0 << "r.bin" << "r.bin._tmp" << own << "r.bin" << true;
    }
    void ftpContinuesOnlyItsOwnPartial()
    {
        QFETCH(int, nametype);
        QFETCH(QString, caller);
        QFETCH(QString, partial);
        QFETCH(QString, record);
        QFETCH(QString, stored);
        QFETCH(bool, continued);
        const QByteArray part(400, 'x');
        QVERIFY(writeFile(dir() + partial, part));
        if (!record.isEmpty()) {
            const QStringList r = record.split('|');
            part_record(dir() + partial, {part_source(ftpaddr(ftp, r[0])), r[1].toLongLong(),
                                          QString(r[2]).replace("%T", ftptime("/pub/file.bin"))});
        }
        QString name = caller;
        QCOMPARE(FtpGetFile(name, ftpaddr(ftp, "/pub/file.bin"), dir(), nametype, 2), 1);
        QCOMPARE(name, stored);
        QCOMPARE(readFile(dir() + stored),
                 continued ? part + peers::file_payload(1000).mid(400) : peers::file_payload(1000));
    }

    // A download cut short leaves its partial file, and the next attempt continues it: the bytes
    // already there stay, only the rest is fetched.
    void ftpCutDownloadContinues()
    {
        QTimer::singleShot(300, [] { stopflag = true; });
        QString name = "cut.bin";
        const QString url = ftpaddr(slow, "/pub/slow.bin");
        QCOMPARE(FtpGetFile(name, url, dir(), 0, 2), 0);
        const qint64 have = QFileInfo(dir() + "cut.bin._tmp").size();
        QVERIFY2(have > 0 && have < kSlowSize, qPrintable(QString::number(have)));
        // Marked, so that a continuation shows in the result.
        QVERIFY(writeFile(dir() + "cut.bin._tmp", QByteArray(have, 'm')));
        stopflag = false;
        QCOMPARE(FtpGetFile(name, url, dir(), 0, 2), 1);
        QCOMPARE(readFile(dir() + "cut.bin"), QByteArray(have, 'm') + peers::file_payload(kSlowSize).mid(have));
        QVERIFY(QDir(local.path()).entryList({"*._tmp"}, QDir::Files).isEmpty());
    }

    // Over HTTP the same: only a partial recorded for this address is continued (with a Range
    // request); a partial of another origin is not asked to be continued and is replaced.  When
    // the server's file has another size than the one the partial began, the download fails and
    // drops the partial, so that the next attempt fetches the file whole.
    void httpContinuesOnlyItsOwnPartial_data()
    {
        QTest::addColumn<QString>("record"); // address|size ("" none)
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("ranged");
        QTest::newRow("no record") << "" << 0 << false;
        QTest::newRow("another address") << "/file/b.bin?size=1000|1000" << 0 << false;
        QTest::newRow("its own") << "/file/a.bin?size=1000|1000" << 0 << true;
        QTest::newRow("its own, size unknown") << "/file/a.bin?size=1000|-1" << 0 << true;
        QTest::newRow("its own, the file changed size") << "/file/a.bin?size=1000|900" << 1 << true;
    }
    // A partial file as long as the file or longer: the server refuses the range past its end,
    // which makes the partial file the file only when the server's file has exactly its length.
    void httpCompletePartial_data()
    {
        QTest::addColumn<int>("partbytes");
        QTest::addColumn<int>("result");
        QTest::newRow("complete") << 1000 << 0;
        QTest::newRow("the file shrank") << 1200 << 1;
    }
    void httpCompletePartial()
    {
        QFETCH(int, partbytes);
        QFETCH(int, result);
        QByteArray part = peers::file_payload(1000);
        part += QByteArray(partbytes - part.size(), 'x');
        QVERIFY(writeFile(dir() + "c._tmp", part));
        part_record(dir() + "c._tmp", {part_source(web.url("/file/a.bin?size=1000")), -1, QString()});
        QString name = "c";
        QCOMPARE(httpget("/file/a.bin?size=1000", name, 2, 0), result);
        QCOMPARE(web.requests().last().header("Range"), "bytes=" + QByteArray::number(partbytes) + "-");
        if (result == 0) {
            QCOMPARE(readFile(dir() + "c"), part);
        } else {
            QVERIFY(!QFile::exists(dir() + "c"));
            QVERIFY(!QFile::exists(dir() + "c._tmp"));
            QCOMPARE(httpget("/file/a.bin?size=1000", name, 2, 0), 0);
            QCOMPARE(readFile(dir() + "c"), peers::file_payload(1000));
        }
    }
    void httpContinuesOnlyItsOwnPartial()
    {
        QFETCH(QString, record);
        QFETCH(int, result);
        QFETCH(bool, ranged);
        const QByteArray part(400, 'x');
        QVERIFY(writeFile(dir() + "h._tmp", part));
        if (!record.isEmpty()) {
            const QStringList r = record.split('|');
            part_record(dir() + "h._tmp", {part_source(web.url(r[0])), r[1].toLongLong(), QString()});
        }
        QString name = "h";
        QCOMPARE(httpget("/file/a.bin?size=1000", name, 2, 0), result);
        QCOMPARE(web.requests().last().header("Range"), ranged ? QByteArray("bytes=400-") : QByteArray());
        if (result == 0) {
            QCOMPARE(readFile(dir() + "h"), ranged ? part + peers::file_payload(1000).mid(400)
                                                   : peers::file_payload(1000));
        } else {
            QVERIFY(!QFile::exists(dir() + "h"));
            QVERIFY(!QFile::exists(dir() + "h._tmp"));
        }
    }
    // A partial recorded with the server's validator asks for the rest only while the server's
    // file still has it (If-Range), so a changed file comes whole.
    void httpResumeCarriesTheValidator()
    {
        QVERIFY(writeFile(dir() + "v._tmp", QByteArray(400, 'x')));
        part_record(dir() + "v._tmp", {part_source(web.url("/file/a.bin?size=1000")), 1000, "\"tag-1\""});
        QString name = "v";
        QCOMPARE(httpget("/file/a.bin?size=1000", name, 2, 0), 0);
        QCOMPARE(web.requests().last().header("If-Range"), QByteArray("\"tag-1\""));
    }

    // "Rename" (samemod 0) keeps the file of the same name and stores the download under the
    // caller's name with the file's extension, or under a free name beside it when that one is
    // taken too: it never replaces a file.
    void renameNeverOverwrites_data()
    {
        QTest::addColumn<bool>("overftp");
        QTest::addColumn<QString>("path");
        QTest::newRow("ftp") << true << "/pub/a.bin";
        QTest::newRow("http") << false << "/file/a.bin?size=1000";
    }
    void renameNeverOverwrites()
    {
        QFETCH(bool, overftp);
        QFETCH(QString, path);
        QVERIFY(writeFile(dir() + "a.bin", "first"));
        QVERIFY(writeFile(dir() + "art7.bin", "second"));
        QString name = "art7";
        QCOMPARE(get(overftp, path, name, 0, 2), overftp ? 1 : 0);
        QCOMPARE(name, QString("art7_1.bin"));
        QCOMPARE(readFile(dir() + "a.bin"), QByteArray("first"));
        QCOMPARE(readFile(dir() + "art7.bin"), QByteArray("second"));
        QCOMPARE(readFile(dir() + "art7_1.bin"), peers::file_payload(1000));
    }

    // A symbolic link in the download folder, where the file or its partial file goes, is
    // replaced by the download; what it points at (outside the folder) is never created or
    // written.
    void linksAreNeverWrittenThrough_data()
    {
        QTest::addColumn<bool>("overftp");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("targetexists");
        QTest::addColumn<int>("samemod");
        for (const bool overftp : {true, false}) {
            const char *p = overftp ? "ftp" : "http";
            QTest::addRow("%s, dangling link as the file", p) << overftp << "got.bin" << false << 2;
            QTest::addRow("%s, dangling link as the file, rename", p) << overftp << "got.bin" << false << 0;
            QTest::addRow("%s, dangling link as the partial file", p) << overftp << "got.bin._tmp" << false << 2;
            QTest::addRow("%s, link to a file as the partial file", p) << overftp << "got.bin._tmp" << true << 2;
            QTest::addRow("%s, link to a file as the file, replace", p) << overftp << "got.bin" << true << 2;
            QTest::addRow("%s, link to a file as the file, skip", p) << overftp << "got.bin" << true << 1;
        }
    }
    void linksAreNeverWrittenThrough()
    {
        QFETCH(bool, overftp);
        QFETCH(QString, link);
        QFETCH(bool, targetexists);
        QFETCH(int, samemod);
        const QString target = outside.path() + "/target";
        if (targetexists)
            QVERIFY(writeFile(target, "mine"));
        QVERIFY(QFile::link(target, dir() + link));
        QString name = "got.bin";
        QCOMPARE(get(overftp, overftp ? "/pub/a.bin" : "/file/a.bin?size=1000", name, samemod, 0), overftp ? 1 : 0);
        QCOMPARE(name, QString("got.bin"));
        QVERIFY(!QFileInfo(dir() + name).isSymLink());
        QCOMPARE(readFile(dir() + name), peers::file_payload(1000));
        if (targetexists)
            QCOMPARE(readFile(target), QByteArray("mine"));
        else
            QVERIFY(!QFileInfo::exists(target));
    }

    // A file copied from this machine (the page of a local rule) replaces a link of its name too.
    void localCopyReplacesALink()
    {
        const QString source = outside.path() + "/source.bin", target = outside.path() + "/target";
        QVERIFY(writeFile(source, peers::file_payload(100)));
        QVERIFY(QFile::link(target, dir() + "loc.bin"));
        QString name = "loc.bin";
        QVERIFY(file_download(TFileFetch(), source, QString(), 2, name, 0, dir()));
        QVERIFY(!QFileInfo(dir() + name).isSymLink());
        QCOMPARE(readFile(dir() + name), peers::file_payload(100));
        QVERIFY(!QFileInfo::exists(target));
    }

    // The server's own file name is made file-safe as a web reply's is: a name that would climb
    // out of the folder or name a drive where backslashes and drive letters count stays one file
    // inside the folder.
    void ftpServerNameStaysInTheFolder_data()
    {
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("stored");
        QTest::newRow("backslashes up") << "..\\..\\evil.txt" << "..%5c..%5cevil.txt";
        QTest::newRow("drive relative") << "C:evil.txt" << "C%3aevil.txt";
    }
    void ftpServerNameStaysInTheFolder()
    {
        QFETCH(QString, remote);
        QFETCH(QString, stored);
        QString name = "art9";
        QCOMPARE(FtpGetFile(name, ftpaddr(ftp, "/pub/" + remote), dir(), 2, 2), 1);
        QCOMPARE(name, stored);
        QCOMPARE(QDir(local.path()).entryList(QDir::Files | QDir::Hidden), QStringList{stored});
        QCOMPARE(readFile(dir() + stored), QByteArray("evil"));
    }

    // A folder that takes no file is noted, so that the caller can name it, and the next FTP
    // attempt keeps its mode; a download that merely fails at the site is not noted.
    void storeFailureIsNoted_data()
    {
        QTest::addColumn<bool>("overftp");
        QTest::addColumn<QString>("blocked");
        QTest::newRow("ftp, partial file") << true << "w.bin._tmp";
        QTest::newRow("http, partial file") << false << "w.bin._tmp";
        QTest::newRow("ftp, finished file") << true << "w.bin";
        QTest::newRow("http, finished file") << false << "w.bin";
    }
    void storeFailureIsNoted()
    {
        QFETCH(bool, overftp);
        QFETCH(QString, blocked);
        // A folder (not empty) in the place of the partial or of the finished file: nothing can
        // be written or moved there.
        QVERIFY(QDir().mkpath(dir() + blocked + "/x"));
        download_storeclear();
        QString name = "w.bin";
        QVERIFY(get(overftp, overftp ? "/pub/a.bin" : "/file/a.bin?size=1000", name, 2, 0) != (overftp ? 1 : 0));
        QCOMPARE(download_storefailed(), local.path());
        QVERIFY(ftppassive); // the server's mode was not at fault
        // Nothing is kept to be continued: the file came whole, the folder would not take it.
        QVERIFY(!QFileInfo::exists(dir() + "w.bin.src._tmp"));
        download_storeclear();
        name = "w2.bin";
        QVERIFY(get(overftp, overftp ? "/pub/missing.bin" : "/status?code=404", name, 2, 0) != (overftp ? 1 : 0));
        QCOMPARE(download_storefailed(), QString());
    }

    // The record of a partial file reads back as written, whatever the address and validator.
    void recordRoundTrip_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("validator");
        QTest::newRow("plain") << "http://a/b.jpg" << qint64(12) << "\"abc\"";
        QTest::newRow("no validator, size unknown") << "ftp://u:p@h/x y.bin" << qint64(-1) << "";
        QTest::newRow("odd text") << "http://h/\"q\"\\\n中文" << qint64(1) << "W/\"x\\\"\" \r\n中";
        QTest::newRow("large") << "http://h/" << qint64(1) << "Tue, 15 Nov 1994 12:45:26 GMT";
    }
    void recordRoundTrip()
    {
        QFETCH(QString, url);
        QFETCH(qint64, size);
        QFETCH(QString, validator);
        const QString part = part_path(dir(), "rt");
        QVERIFY(writeFile(part, "x"));
        part_record(part, {part_source(url), size, validator});
        PartOrigin back;
        QVERIFY(part_origin(part, back));
        QCOMPARE(back.source, part_source(url));
        QCOMPARE(back.size, size);
        QCOMPARE(back.validator, validator);
        part_remove(part);
        QVERIFY(QDir(local.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
};

QTEST_MAIN(TstDownloadFile)
#include "tst_downloadfile.moc"
