// What the HTTP routines make of replies that are not whole, of a proxy that refuses the
// account of the settings, and to which hosts a collection rule's cookies go: against the raw
// reply server, the fixture server, the recording proxy and microsocks on loopback.
#include "core/downloadfile.h"
#include "core/logsink.h"
#include "core/net/fetch.h"
#include "core/net/httproutines.h"
#include "core/net/netstate.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "httpfixture.h"
#include "httpproxy.h"
#include "peerprocess.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

class Lines : public LogSink {
public:
    QList<QPair<QString, TColor>> lines;
    void append(LogView view, const QString &text, TColor colour) override
    {
        if (view == LogView::Info)
            lines << qMakePair(text, colour);
    }
    void blankline(LogView) override {}
    void clearviews() override {}
    int count(const QString &text, TColor colour) const
    {
        int n = 0;
        for (const auto &l : lines)
            n += l.first == text && l.second == colour;
        return n;
    }
    QString all() const
    {
        QStringList out;
        for (const auto &l : lines)
            out << l.first;
        return out.join('\n');
    }
};

const QString kRefused = QStringLiteral("错误：代理服务器拒绝登录，请在系统-基本设置中检查代理用户和代理密码");

// The page the faulty replies carry (or a piece of it): 20,000 bytes.
QByteArray pagebody()
{
    QByteArray b = "<html><h1>piece</h1>";
    b += QByteArray(20000 - b.size(), 'a');
    return b;
}

// The reply of a case, as pieces.
QList<peers::RawPiece> reply(const QString &which)
{
    const QByteArray body = pagebody();
    const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
    if (which == "shorter than its length")
        return {{ok + "Content-Length: 50000\r\n\r\n" + body}};
    if (which == "chunk cut off")
        return {{ok + "Transfer-Encoding: chunked\r\n\r\n4e20\r\n" + body.left(10000)}};
    if (which == "part nobody asked for")
        return {{"HTTP/1.1 206 Partial Content\r\nContent-Type: text/html\r\nContent-Range: bytes 0-19999/50000\r\n"
                 "Content-Length: 20000\r\n\r\n" + body}};
    if (which == "two lengths, the shorter first")
        return {{ok + "Content-Length: 20000\r\nContent-Length: 50000\r\n\r\n" + body}};
    if (which == "two lengths, the longer first")
        return {{ok + "Content-Length: 50000\r\nContent-Length: 20000\r\n\r\n" + body}};
    if (which == "two lengths in one header")
        return {{ok + "Content-Length: 20000, 50000\r\n\r\n" + body}};
    if (which == "drips until the time-out") {
        QList<peers::RawPiece> pieces = {{ok + "Content-Length: 50000\r\n\r\n" + body.left(100)}};
        for (int i = 0; i < 20; ++i)
            pieces.append({"a", 1000});
        return pieces;
    }
    if (which == "whole, chunked")
        return {{ok + "Transfer-Encoding: chunked\r\n\r\n4e20\r\n" + body + "\r\n0\r\n\r\n"}};
    if (which == "whole, ended by close (HTTP/1.0)")
        return {{"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + body}};
    if (which == "whole, two equal lengths")
        return {{ok + "Content-Length: 20000\r\nContent-Length: 20000\r\n\r\n" + body}};
    return {{ok + "Content-Length: 20000\r\n\r\n" + body}};
}

QByteArray readFile(const QString &p)
{
    QFile f(p);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TstTransferFaults : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    peers::RawHttpServer raw;
    peers::HttpFixture web, tls;
    peers::HttpProxy proxy;
    peers::SocksPeer socks;
    Lines log;
    QString folder() const { return tmp.path() + QLatin1Char('/'); }

private slots:
    void initTestCase()
    {
        QVERIFY(raw.start());
        QVERIFY(web.start());
        QString cert, key;
        QVERIFY(peers::make_certificate(tmp.path(), &cert, &key));
        QVERIFY(tls.start(cert, key));
        QVERIFY(proxy.start());
        QVERIFY2(socks.start("harvester", "right-pass"), qPrintable(socks.error()));
        net_init();
        set_logsink(&log);
    }
    void init()
    {
        rdatabase = TRDATABASE();
        rdatabase.isproxy = 9; // none
        nettimeout = 10;
        stopflag = timeoutflag = workflag = false;
        log.lines.clear();
        raw.clearRequests();
        web.clearRequests();
        proxy.clearRequests();
        proxy.requireAccount(QByteArray(), QByteArray());
        qputenv("http_proxy", "");
        qputenv("https_proxy", "");
    }
    void cleanupTestCase() { set_logsink(nullptr); }

    // A reply whose body is not whole fails the page, the form post and the download alike, with
    // nothing of it taken: a body shorter than its length, a chunk cut off, a part nobody asked
    // for, lengths that disagree, a page cut by the time-out.  A body that the server ends by
    // closing the connection (no length announced) is whole.
    void incompleteBodiesFail_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("whole");
        for (const char *c : {"shorter than its length", "chunk cut off", "part nobody asked for",
                              "two lengths, the shorter first", "two lengths, the longer first",
                              "two lengths in one header", "drips until the time-out"})
            QTest::newRow(c) << QString(c) << false;
        for (const char *c : {"whole, with its length", "whole, chunked", "whole, ended by close (HTTP/1.0)",
                              "whole, two equal lengths"})
            QTest::newRow(c) << QString(c) << true;
    }
    void incompleteBodiesFail()
    {
        QFETCH(QString, which);
        QFETCH(bool, whole);
        nettimeout = 1; // the speed floor's window: three seconds
        const QByteArray path = "/r" + QByteArray::number(qHash(QString(QTest::currentDataTag())));
        raw.setReply(path, reply(which));
        const QByteArray body = pagebody();

        QString url = raw.url(path), content, cookies;
        const bool got = HttpGetText(url, content, cookies, false, false, false, 65001, false, true, false, "UA", QString());
        QCOMPARE(got, whole);
        QCOMPARE(content.toUtf8(), whole ? body : QByteArray());

        int status = 0;
        QString answer;
        const bool posted = HttpPostText(status, answer, cookies, false, false, false, false, 65001, false, true,
                                         false, "a=1", QString(), raw.url(path));
        QCOMPARE(posted, whole);
        QCOMPARE(answer.toUtf8(), whole ? body : QByteArray());

        QString file = raw.url(path), name = "f" + path.mid(2);
        const int stored = HttpGetFile(file, QString(), folder(), false, 2, 0, name, 0, false, true, false, QString());
        QCOMPARE(stored, whole ? 0 : 1);
        QCOMPARE(QFile::exists(folder() + name), whole);
        if (whole)
            QCOMPARE(readFile(folder() + name), body);
        QFile::remove(folder() + name + "._tmp");
        QCOMPARE(raw.requestsTo(path).size(), 3);
    }

    // A download resumed from a part on disk is whole only when the part the server sends reaches
    // the end of the file; the bytes that came stay for the next attempt.
    void resumedPartMustReachTheEnd()
    {
        const QByteArray file = pagebody() + pagebody();
        {
            QFile f(folder() + "res._tmp");
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(file.left(1000)), 1000);
        }
        // Left by an earlier attempt of this very download.
        part_record(folder() + "res._tmp", {part_source(raw.url("/res")), 40000, QString()});
        raw.setReply("/res", {{"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1000-19999/40000\r\n"
                               "Content-Length: 19000\r\n\r\n" + file.mid(1000, 19000)}});
        QString url = raw.url("/res"), name = "res";
        QCOMPARE(HttpGetFile(url, QString(), folder(), false, 2, 0, name, 0, false, true, false, QString()), 1);
        QVERIFY(!QFile::exists(folder() + "res"));
        QCOMPARE(readFile(folder() + "res._tmp"), file.left(20000));
        QCOMPARE(raw.requestsTo("/res").last().header("Range"), QByteArray("bytes=1000-"));
        raw.setReply("/res", {{"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 20000-39999/40000\r\n"
                               "Content-Length: 20000\r\n\r\n" + file.mid(20000)}});
        QCOMPARE(HttpGetFile(url, QString(), folder(), false, 2, 0, name, 0, false, true, false, QString()), 0);
        QCOMPARE(readFile(folder() + "res"), file);
        QFile::remove(folder() + "res");
    }

    // A proxy that refuses the account of the settings (a wrong password) fails the fetch with
    // one line that says so; the site never sees the request.  With the right password the page
    // comes through.  A page that is posted first and fetched when that fails is refused once.
    void proxyRefusesTheLogin_data()
    {
        QTest::addColumn<int>("isproxy");
        QTest::addColumn<bool>("https");
        QTest::addColumn<QString>("password");
        for (const QString &pwd : {QString("wrong-pass"), QString("right-pass")}) {
            QTest::newRow(qPrintable("HTTP proxy, plain request, " + pwd)) << 1 << false << pwd;
            QTest::newRow(qPrintable("HTTP proxy, tunnel, " + pwd)) << 1 << true << pwd;
            QTest::newRow(qPrintable("SOCKS5, " + pwd)) << 2 << false << pwd;
        }
    }
    void proxyRefusesTheLogin()
    {
        QFETCH(int, isproxy);
        QFETCH(bool, https);
        QFETCH(QString, password);
        const bool right = password == "right-pass";
        proxy.requireAccount("harvester", "right-pass");
        rdatabase.isproxy = isproxy;
        rdatabase.proxyURL = "127.0.0.1";
        rdatabase.proxyport = isproxy == 1 ? proxy.port() : socks.port();
        rdatabase.proxyuser = "harvester";
        rdatabase.proxypwd = password;
        peers::HttpFixture &site = https ? tls : web;
        site.clearRequests();

        QString url = site.url("/page/utf8"), content, cookies;
        const bool got = HttpGetText(url, content, cookies, false, false, false, 0, false, true, false, "UA", QString());
        QCOMPARE(got, right);
        QCOMPARE(net_proxyrefused, !right);
        QCOMPARE(content.contains("朱镕基"), right);
        QCOMPARE(log.count(kRefused, logcolor::red), right ? 0 : 1);

        QString file = site.url("/file/p.bin?size=100"), name = "p" + QString::number(isproxy) + (https ? "s" : "");
        QCOMPARE(HttpGetFile(file, QString(), folder(), false, 2, 0, name, 0, false, true, false, QString()),
                 right ? 0 : 1);
        QCOMPARE(QFile::exists(folder() + name), right);
        QFile::remove(folder() + name);
        QCOMPARE(log.count(kRefused, logcolor::red), right ? 0 : 2);

        // Posted, then fetched: the fetch is not asked of the same proxy again.
        url = site.url("/only-get?x=1");
        QCOMPARE(url_getpost(url, content, cookies, false, false, false, false, 0, false, true, false, QString(),
                             "UA", QString()),
                 right);
        QCOMPARE(log.count(kRefused, logcolor::red), right ? 0 : 3);
        QCOMPARE(site.requests().size(), right ? 4 : 0);
        if (isproxy == 1)
            QVERIFY(!proxy.requests().isEmpty());
    }

    // The rule's cookies belong to the site of its list addresses: the list host, the domain
    // right above it and every host below that; never a public suffix, never another site.
    void cookieSiteOfTheRule_data()
    {
        QTest::addColumn<QString>("listurls");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("sent");
        const QString list = "http://www.example.com/list_<%step%>.html\r\n";
        QTest::newRow("the list host") << list << "http://www.example.com/a/1.html" << true;
        QTest::newRow("another port of it") << list << "https://www.example.com:8443/x.jpg" << true;
        QTest::newRow("a sibling host") << list << "http://img.example.com/x.jpg" << true;
        QTest::newRow("the domain above") << list << "http://example.com/x.jpg" << true;
        QTest::newRow("another site") << list << "http://cdn.other.net/x.jpg" << false;
        QTest::newRow("a name ending alike") << list << "http://badexample.com/x.jpg" << false;
        QTest::newRow("the site as a subpath") << list << "http://evil.net/www.example.com/x.jpg" << false;
        QTest::newRow("a two-part list host") << "http://example.com/list.html" << "http://img.example.com/x.jpg"
                                              << true;
        QTest::newRow("not the top-level domain") << "http://example.com/list.html" << "http://other.com/x.jpg"
                                                  << false;
        QTest::newRow("not a public suffix") << "http://site.com.cn/list.html" << "http://other.com.cn/x.jpg"
                                             << false;
        QTest::newRow("below a public suffix") << "http://www.site.com.cn/list.html"
                                               << "http://img.site.com.cn/x.jpg" << true;
        QTest::newRow("an address only itself") << "http://127.0.0.1:8080/list.html" << "http://127.0.0.1/x.jpg"
                                                << true;
        QTest::newRow("another address") << "http://127.0.0.1:8080/list.html" << "http://127.0.0.2/x.jpg" << false;
        QTest::newRow("a name of the address") << "http://127.0.0.1/list.html" << "http://localhost/x.jpg" << false;
        QTest::newRow("any of the list lines") << "http://a.one.org/l.html\r\nhttp://b.two.org/l.html"
                                               << "http://c.two.org/x.jpg" << true;
        QTest::newRow("no list address") << "" << "http://www.example.com/x.jpg" << false;
        QTest::newRow("a local list") << "/srv/pages/list.html" << "http://www.example.com/x.jpg" << false;
    }
    void cookieSiteOfTheRule()
    {
        QFETCH(QString, listurls);
        QFETCH(QString, url);
        QFETCH(bool, sent);
        QCOMPARE(rule_cookiesite(listurls, url), sent);
    }

    // A file that a page names on another host gets none of the rule's cookies; a file of the
    // list's own host gets them as stored.
    void downloadCookiesGoToTheListSiteOnly_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QByteArray>("cookie");
        QTest::newRow("the list host") << "127.0.0.1" << QByteArray("sid=1;");
        QTest::newRow("another host") << "localhost" << QByteArray();
    }
    void downloadCookiesGoToTheListSiteOnly()
    {
        QFETCH(QString, host);
        QFETCH(QByteArray, cookie);
        TFileFetch rule;
        rule.lgcookies = "sid=1;";
        rule.Urllist = web.url("/list.html");
        QString name = "ck" + host;
        const QString url = "http://" + host + ":" + QString::number(web.port()) + "/file/ck.bin?size=40";
        QVERIFY(file_download(rule, url, QString(), 2, name, 0, folder()));
        QCOMPARE(readFile(folder() + name), peers::file_payload(40));
        const auto r = web.requestsTo("/file/ck.bin");
        QCOMPARE(r.size(), 1);
        QCOMPARE(r.last().header("Cookie"), cookie);
    }
    // A download through an HTTP proxy is named by the site's reply alone: the proxy's answer to
    // the tunnel request of an https address is no reply of the site.  It was taken for one, and
    // the name got the reply's extension twice ("tn.bin.bin").
    void downloadThroughProxyNamedOnce_data()
    {
        QTest::addColumn<bool>("https");
        QTest::newRow("tunnel") << true;
        QTest::newRow("plain request") << false;
    }
    void downloadThroughProxyNamedOnce()
    {
        QFETCH(bool, https);
        rdatabase.isproxy = 1;
        rdatabase.proxyURL = "127.0.0.1";
        rdatabase.proxyport = proxy.port();
        const QString base = https ? "tn" : "pn";
        QString file = (https ? tls : web).url("/file/p.bin?size=100"), name = base;
        QCOMPARE(HttpGetFile(file, QString(), folder(), false, 2, 0, name, 1, false, true, false, QString()), 0);
        QCOMPARE(name, base + ".bin");
        QCOMPARE(readFile(folder() + name), peers::file_payload(100));
        QCOMPARE(proxy.requests().size(), 1);
    }
};

QTEST_MAIN(TstTransferFaults)
#include "tst_transferfaults.moc"
