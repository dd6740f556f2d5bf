// Names that a web reply gives its file (Content-Disposition, the address), through the real
// download from the loopback fixture: the file lands inside the folder asked for, under a name
// the folder accepts.
#include "core/net/fetch.h"
#include "core/net/httproutines.h"
#include "core/net/netstate.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "httpfixture.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TstWebNames : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    peers::HttpFixture web;

    static QByteArray readFile(const QString &p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(web.start());
        net_init();
    }
    void init()
    {
        rdatabase = TRDATABASE();
        rdatabase.isproxy = 9; // none
        nettimeout = 10;
        stopflag = timeoutflag = workflag = false;
    }

    // A name longer than a folder takes (255 bytes) is shortened before its extension; the
    // download once failed on it.
    void longNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("nametype");
        QTest::addColumn<QString>("expected");
        const QString zh = QString::fromUtf16(u"中");
        const QString zhcd = QString("%25E4%25B8%25AD").repeated(100);
        QTest::newRow("Chinese name from the reply") << "/file/x.bin?cd=" + zhcd + ".zip" << 2 << zh.repeated(82) + ".zip";
        QTest::newRow("reply name, caller's extension") << "/file/x.bin?cd=" + zhcd + ".zip" << 3 << zh.repeated(82) + ".dat";
        QTest::newRow("long plain name") << "/file/x.bin?cd=" + QString(300, 'a') + ".zip" << 2 << QString(246, 'a') + ".zip";
        QTest::newRow("question marks") << "/file/x.bin?cd=" + QString("%3F").repeated(100) << 2 << QString("%3f").repeated(83);
        QTest::newRow("long extension") << "/file/x.bin?cd=a." + QString(300, 'e') << 1 << "h." + QString(248, 'e');
        QTest::newRow("long name in the address") << "/file/" + QString(300, 'b') + ".bin" << 2 << QString(246, 'b') + ".bin";
    }
    void longNames()
    {
        QFETCH(QString, path);
        QFETCH(int, nametype);
        QFETCH(QString, expected);
        QTemporaryDir outer(tmp.path() + "/names-XXXXXX");
        const QString box = outer.filePath("in") + '/';
        QVERIFY(QDir().mkpath(box));
        QString u = web.url(path + (path.contains('?') ? "&" : "?") + "size=50");
        QString name = nametype == 3 ? QString("h.dat") : QString("h");
        QCOMPARE(HttpGetFile(u, QString(), box, false, 2, 0, name, nametype, false, true, false, QString()), 0);
        QCOMPARE(name, expected);
        QCOMPARE(readFile(box + expected), peers::file_payload(50));
        QCOMPARE(QDir(box).entryList(QDir::Files | QDir::Hidden), QStringList{expected});
        QCOMPARE(QDir(outer.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"in"});
    }

    // A server that writes its file's name into Content-Disposition as raw bytes (UTF-8 or GBK):
    // the file is saved under that name in Chinese.  It was saved under the bytes read one by one
    // as Latin-1 ("ä¸\u00ad.zip", with control characters among them).
    void rawNames_data()
    {
        QTest::addColumn<QString>("cd");
        QTest::addColumn<QString>("expected");
        QTest::newRow("utf-8") << "%E4%B8%8B%E8%BD%BD.zip" << QString::fromUtf16(u"下载.zip");
        QTest::newRow("utf-8, odd length") << "%E4%B8%AD.zip" << QString::fromUtf16(u"中.zip");
        QTest::newRow("utf-8, longer") << "%E4%B8%AD%E6%96%87%E6%96%87%E6%A1%A3.doc" << QString::fromUtf16(u"中文文档.doc");
        QTest::newRow("gbk") << "%D6%D0%CE%C4.doc" << QString::fromUtf16(u"中文.doc");
        QTest::newRow("escaped utf-8") << "%25E4%25B8%25AD.zip" << QString::fromUtf16(u"中.zip");
    }
    void rawNames()
    {
        QFETCH(QString, cd);
        QFETCH(QString, expected);
        QTemporaryDir box(tmp.path() + "/raw-XXXXXX");
        QString u = web.url("/file/x.bin?size=50&cd=" + cd), name = "h";
        QCOMPARE(HttpGetFile(u, QString(), box.path() + '/', false, 2, 0, name, 2, false, true, false, QString()), 0);
        QCOMPARE(name, expected);
        QCOMPARE(QDir(box.path()).entryList(QDir::Files | QDir::Hidden), QStringList{expected});
        QCOMPARE(readFile(box.filePath(expected)), peers::file_payload(50));
    }

    // A reply name that comes down to dots only once its query and fragment are cut ("..#x")
    // names no file: the caller's name is kept.  The folder's parent passed for a stored file
    // of that name, so "skip an existing file" reported the download as skipped.
    void dotsOnlyNames_data()
    {
        QTest::addColumn<QString>("cd");
        QTest::addColumn<int>("samemod");
        QTest::newRow("..#x, skip an existing file") << "..%23x" << 1;
        QTest::newRow("..#x, replace an existing file") << "..%23x" << 2;
    }
    void dotsOnlyNames()
    {
        QFETCH(QString, cd);
        QFETCH(int, samemod);
        QTemporaryDir outer(tmp.path() + "/dots-XXXXXX");
        const QString box = outer.filePath("in") + '/';
        QVERIFY(QDir().mkpath(box));
        QString u = web.url("/file/x.bin?size=50&cd=" + cd), name = "h";
        QCOMPARE(HttpGetFile(u, QString(), box, false, samemod, 0, name, 2, false, true, false, QString()), 0);
        QVERIFY2(name.startsWith("h"), qPrintable(name));
        QCOMPARE(QDir(box).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        QCOMPARE(readFile(box + name), peers::file_payload(50));
        QCOMPARE(QDir(outer.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"in"});
    }

    // A reply that names its file as a download's partial file ("h._tmp", the very file this
    // download writes, or another download's) keeps the caller's name.  The download took its
    // own partial file for an existing file of that name: "skip" reported it skipped with nothing
    // stored, "replace" deleted the fetched bytes and failed; another download's partial file was
    // replaced by this one's bytes.
    void partialFileNames_data()
    {
        QTest::addColumn<QString>("cd");
        QTest::addColumn<int>("samemod");
        QTest::newRow("its own partial file, skip") << "h._tmp" << 1;
        QTest::newRow("its own partial file, replace") << "h._tmp" << 2;
        QTest::newRow("its own partial file, rename") << "h._tmp" << 0;
        QTest::newRow("another download's partial file") << "other._tmp" << 2;
        QTest::newRow("another download's, upper case") << "other._TMP" << 2;
    }
    void partialFileNames()
    {
        QFETCH(QString, cd);
        QFETCH(int, samemod);
        QTemporaryDir box(tmp.path() + "/part-XXXXXX");
        const QString dir = box.path() + '/';
        const QByteArray other(30, 'o');
        QFile o(dir + "other._tmp");
        QVERIFY(o.open(QIODevice::WriteOnly) && o.write(other) == other.size());
        o.close();
        QString u = web.url("/file/x.bin?size=50&cd=" + cd), name = "h";
        QCOMPARE(HttpGetFile(u, QString(), dir, false, samemod, 0, name, 2, false, true, false, QString()), 0);
        QCOMPARE(name, QString("h"));
        QCOMPARE(readFile(dir + "h"), peers::file_payload(50));
        QCOMPARE(readFile(dir + "other._tmp"), other);
        QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList({"h", "other._tmp"}));
    }
};

QTEST_MAIN(TstWebNames)
#include "tst_webnames.moc"
