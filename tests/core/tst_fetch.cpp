// The fetch routines on local paths, body inflation, and file downloads through the special
// links, the post-with-query switch and local copies, against the loopback fixture server.
#include "core/logsink.h"
#include "core/net/fetch.h"
#include "core/net/netstate.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "httpfixture.h"
#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <sys/resource.h>
#include <QtTest>
#include <zlib.h>

namespace {

class Lines : public LogSink {
public:
    QStringList lines;
    void append(LogView view, const QString &text, TColor) override
    {
        if (view == LogView::Info)
            lines << text;
    }
    void blankline(LogView) override {}
    void clearviews() override {}
};

QByteArray deflated(const QByteArray &in, int windowBits)
{
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(in.size()))) + 32, 0);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

bool write(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

QByteArray read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TstFetch : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    peers::HttpFixture web;
    Lines log;
    QString dir(const QString &sub) const { return tmp.path() + '/' + sub + '/'; }

private slots:
    void initTestCase()
    {
        QVERIFY(web.start());
        net_init();
        set_logsink(&log);
        QVERIFY(QDir().mkpath(dir("local/sub")));
        QVERIFY(QDir().mkpath(dir("out")));
        const QByteArray page = QStringLiteral("本地页面 local").toUtf8();
        QVERIFY(write(dir("local") + "page.txt", page));
        QVERIFY(write(dir("local") + "packed.txt", deflated(page, 15 + 16)));
        QVERIFY(write(dir("local") + "b.dat", "12345"));
        web.clearRequests();
    }
    void cleanupTestCase() { set_logsink(nullptr); }
    void init()
    {
        rdatabase = TRDATABASE();
        rdatabase.isproxy = 9;
        nettimeout = 10;
        stopflag = timeoutflag = false;
        web.clearRequests();
        log.lines.clear();
    }

    void bodyInflate_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray text = "deflated text deflated text deflated text";
        QTest::newRow("zlib-wrapped") << deflated(text, 15) << text;
        QTest::newRow("raw deflate") << deflated(text, -15) << text;
        QTest::newRow("not compressed") << text << text;
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void bodyInflate()
    {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, expected);
        QCOMPARE(body_inflate(body), expected);
    }

    // Whatever address a page or a server names, a fetch speaks http and https only (and a
    // download also hands ftp on): no local file is read, no other protocol goes out.
    void onlyWebSchemes_data()
    {
        QTest::addColumn<QString>("address"); // %SECRET% the secret file, %PORT% a listening port
        QTest::newRow("file address") << "file://%SECRET%";
        QTest::newRow("file address of localhost") << "file://localhost%SECRET%";
        QTest::newRow("dict address") << "dict://127.0.0.1:%PORT%/d:secret";
        QTest::newRow("gopher address") << "gopher://127.0.0.1:%PORT%/1secret";
        QTest::newRow("telnet address") << "telnet://127.0.0.1:%PORT%/";
        QTest::newRow("redirect to a file") << "%WEB%/redirect?to=file://%SECRET%";
        QTest::newRow("redirect to dict") << "%WEB%/redirect?to=dict://127.0.0.1:%PORT%/d:x";
        QTest::newRow("redirect to gopher, 301") << "%WEB%/redirect?code=301&to=gopher://127.0.0.1:%PORT%/1x";
    }
    void onlyWebSchemes()
    {
        QFETCH(QString, address);
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost));
        QVERIFY(QDir().mkpath(dir("secret")));
        const QString secret = dir("secret") + "secret.txt";
        QVERIFY(write(secret, "TOP-SECRET-LINE\n"));
        address.replace("%SECRET%", secret).replace("%PORT%", QString::number(other.serverPort()));
        address.replace("%WEB%", web.url());
        if (address.contains("/redirect?to="))
            address = address.left(address.indexOf("to=") + 3) + QUrl::toPercentEncoding(address.mid(address.indexOf("to=") + 3));

        QString url = address, content, cookies;
        QVERIFY(!url_get(url, content, cookies, false, false, false, 65001, false, true, false, "UA", QString()));
        QVERIFY(!content.contains("TOP-SECRET"));
        int status = 0;
        QVERIFY(!url_post(status, content, cookies, false, false, false, false, 65001, false, true, false, "a=1",
                          QString(), address));
        QVERIFY(!content.contains("TOP-SECRET"));

        TFileFetch rule;
        QString name = "copied";
        QVERIFY(!file_download(rule, address, QString(), 2, name, 0, dir("out")));
        QVERIFY(!QFile::exists(dir("out") + name));
        for (const QString &f : QDir(dir("out")).entryList(QDir::Files))
            QVERIFY2(!read(dir("out") + f).contains("TOP-SECRET"), qPrintable(f));
        QTest::qWait(50);
        QVERIFY2(!other.hasPendingConnections(), "another protocol went out");
    }

    // Every reply is capped, decoded: a small reply that inflates to 1 GB, a body without end,
    // fail the fetch at the cap with a red line, quickly and without holding the whole thing.
    void repliesCapped_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("compress");
        QTest::newRow("gzip, 1 MB to 1 GB") << "/bomb/gzip" << true;
        QTest::newRow("deflate, 1 MB to 1 GB") << "/bomb/deflate" << false;
        QTest::newRow("endless chunked body") << "/endless" << false;
    }
    void repliesCapped()
    {
        QFETCH(QString, path);
        QFETCH(bool, compress);
        QElapsedTimer t;
        t.start();
        QString url = web.url(path), content, cookies;
        QVERIFY(!url_get(url, content, cookies, false, false, false, 65001, compress, true, false, "UA", QString()));
        QVERIFY(content.isEmpty());
        QVERIFY2(t.elapsed() < 20000, qPrintable(QString::number(t.elapsed())));
        QVERIFY2(log.lines.contains("错误：网页内容超过64 MB的上限，接收中止"), qPrintable(log.lines.join('|')));
        // Peak memory stays a small multiple of the 64 MB cap (the whole would be 1 GB or more).
        struct rusage ru {};
        getrusage(RUSAGE_SELF, &ru);
        QVERIFY2(ru.ru_maxrss < 700 * 1024, qPrintable(QString::number(ru.ru_maxrss)));
    }

    // A large page below the cap arrives whole, and the routine holds a few copies of it at most.
    void largePageWhole()
    {
        const QByteArray body = QByteArray(50 << 20, 'a');
        peers::CannedPage big;
        big.contentType = "text/html; charset=utf-8";
        big.body = body;
        web.setPage("/big.html", big);
        struct rusage before {};
        getrusage(RUSAGE_SELF, &before);
        QString url = web.url("/big.html"), content, cookies;
        QVERIFY(url_get(url, content, cookies, false, false, false, 0, false, true, false, "UA", QString()));
        QCOMPARE(content.size(), body.size());
        struct rusage after {};
        getrusage(RUSAGE_SELF, &after);
        // The fixture's own copies of the page count here too.
        QVERIFY2(after.ru_maxrss - before.ru_maxrss < 8 * 50 * 1024,
                 qPrintable(QString("%1 KB -> %2 KB").arg(before.ru_maxrss).arg(after.ru_maxrss)));
        web.setPage("/big.html", peers::CannedPage());
    }

    // A download has its own, larger cap: the file and its part are dropped, the call fails.
    void downloadCapped_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("compress");
        QTest::newRow("gzip bomb") << "/bomb/gzip" << true;
        QTest::newRow("endless chunked body") << "/endless" << false;
    }
    void downloadCapped()
    {
        QFETCH(QString, path);
        QFETCH(bool, compress);
        const qint64 saved = net_filelimit;
        net_filelimit = qint64(8) << 20;
        TFileFetch rule;
        rule.Compresspage = compress;
        QString name = "capped";
        const bool ok = file_download(rule, web.url(path), QString(), 2, name, 0, dir("out"));
        net_filelimit = saved;
        QVERIFY(!ok);
        QVERIFY(!QFile::exists(dir("out") + "capped"));
        QVERIFY(!QFile::exists(dir("out") + "capped._tmp"));
        QVERIFY2(log.lines.contains("错误：文件超过8 MB的上限，下载中止"), qPrintable(log.lines.join('|')));
    }

    // A server that drips its page (here 100 bytes every two seconds, 50 bytes a second) is cut
    // after the network time-out, though every piece restarts the idle count.
    void drippingServerCut()
    {
        nettimeout = 3;
        QElapsedTimer t;
        t.start();
        QString url = web.url("/slow?n=100&ms=2000"), content, cookies;
        url_get(url, content, cookies, false, false, false, 65001, false, true, false, "UA", QString());
        QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(content.size() < 10000);
    }

    // A local path is read as a page; a folder or a mask is listed entry by entry.
    // A page that trickles just above the speed floor (300 bytes a second, for hours) ends after
    // ten times the time-out in all, as a failed fetch (what arrived by then is a piece of it): it
    // held the one thread that runs every plan for as long as the server liked.
    void tricklingPageEnds()
    {
        nettimeout = 1;
        QElapsedTimer t;
        t.start();
        QString url = web.url("/slow?n=100000&ms=333"), content, cookies;
        QVERIFY(!url_get(url, content, cookies, false, false, false, 65001, false, true, false, "UA", QString()));
        QVERIFY2(t.elapsed() >= 9000 && t.elapsed() < 25000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(content.isEmpty());
    }
    void localPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("expected"); // the page, or the names listed in order
        QTest::newRow("file") << "page.txt" << QStringList{"本地页面 local"};
        QTest::newRow("gzip file unpacked") << "packed.txt" << QStringList{"本地页面 local"};
        QTest::newRow("folder") << "" << QStringList{"b.dat", "packed.txt", "page.txt", "sub"};
        QTest::newRow("mask") << "p*.txt" << QStringList{"packed.txt", "page.txt"};
        QTest::newRow("nothing matches") << "*.none" << QStringList{};
    }
    void localPaths()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, expected);
        QString url = dir("local") + path, content, cookies;
        QVERIFY(url_get(url, content, cookies, false, false, false, 65001, false, true, false, "UA", QString()));
        QVERIFY(web.requests().isEmpty());
        if (path.endsWith(".txt") && !path.contains('*')) {
            QCOMPARE(content, expected.first());
            return;
        }
        QStringList names;
        const QStringList blocks = content.split("\r\n\r\n", Qt::SkipEmptyParts);
        for (int i = 0; i < blocks.size(); ++i) {
            const QStringList l = blocks[i].split("\r\n");
            QCOMPARE(l.value(0), QString::number(i + 1) + '.');
            QVERIFY(l.value(1) == "[Dir]" || l.value(1) == "[File]");
            QVERIFY(l.value(2).startsWith("Name:  "));
            names << l.value(2).mid(7);
            QCOMPARE(l.value(3), "Path:  " + dir("local") + names.last());
            if (l.value(1) == "[File]")
                QVERIFY(l.value(4).startsWith("Size:  "));
        }
        QCOMPARE(names, expected);
    }

    // file_download: special links are decoded first; a link that decodes to nothing fails
    // without a transfer; an address without a query is fetched by GET even with usegetpost;
    // a local file is copied.
    void download_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("usegetpost");
        QTest::addColumn<int>("nametype");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("stored");   // name on return
        QTest::addColumn<QByteArray>("method"); // of the one request; empty: none
        QTest::addColumn<QString>("logline");
        const QString file = web.url("/file/t.bin?size=10");
        QTest::newRow("thunder link") << "thunder://" + QString::fromLatin1(("AA" + file + "ZZ").toUtf8().toBase64())
                                      << false << 0 << true << "d1" << QByteArray("GET")
                                      << "执行：文件网址解析：\r\n      " + file;
        QTest::newRow("link without its frame") << "thunder://" + QString::fromLatin1(file.toUtf8().toBase64()) << false
                                                << 0 << false << "d2" << QByteArray() << "状态：文件网址解码失败";
        QTest::newRow("usegetpost without query") << web.url("/file/t.bin") << true << 0 << true << "d3"
                                                  << QByteArray("GET") << "";
        QTest::newRow("usegetpost with query") << file << true << 0 << true << "d4" << QByteArray("POST") << "";
        QTest::newRow("local copy, its own name") << dir("local") + "b.dat" << false << 2 << true << "b.dat"
                                                   << QByteArray() << "";
    }
    void download()
    {
        QFETCH(QString, address);
        QFETCH(bool, usegetpost);
        QFETCH(int, nametype);
        QFETCH(bool, ok);
        QFETCH(QString, stored);
        QFETCH(QByteArray, method);
        QFETCH(QString, logline);
        TFileFetch rule;
        rule.usegetpost = usegetpost;
        QString name = QString(QTest::currentDataTag()).startsWith("local") ? QString("x") : QString(stored).toUpper();
        QCOMPARE(file_download(rule, address, QString(), 2, name, nametype, dir("out")), ok);
        QCOMPARE(log.lines.value(0), QString("执行：开始下载文件："));
        QCOMPARE(log.lines.value(1), "      " + address);
        if (!logline.isEmpty())
            QVERIFY2(log.lines.contains(logline), qPrintable(log.lines.join('|')));
        const auto reqs = web.requests();
        QCOMPARE(reqs.size(), method.isEmpty() ? 0 : 1);
        if (!method.isEmpty())
            QCOMPARE(reqs[0].method, method);
        if (ok) {
            QCOMPARE(name, stored); // the caller's name in lower case, or the local file's name
            const QByteArray got = read(dir("out") + stored);
            if (method.isEmpty())
                QCOMPARE(got, QByteArray("12345"));
            else
                QVERIFY(!got.isEmpty() && got == peers::file_payload(got.size()));
        }
    }
};

QTEST_GUILESS_MAIN(TstFetch)
#include "tst_fetch.moc"
