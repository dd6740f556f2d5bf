// The HTTP client and its four routines against the loopback fixture server, the recording proxy
// and microsocks.
#include "core/downloadfile.h"
#include "core/net/fetch.h"
#include "core/net/httproutines.h"
#include "core/net/jclhttp.h"
#include "core/net/netstate.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "httpfixture.h"
#include "httpproxy.h"
#include "peerprocess.h"
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrl>
#include <QTimer>
#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A server on loopback that answers every connection with the same raw bytes, whatever they are
// (the fixture only writes well-formed replies), then closes it.
class RawServer {
public:
    explicit RawServer(const QByteArray &reply) : m_reply(reply)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(m_fd, 8) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~RawServer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    QString url(const QString &path = QStringLiteral("/raw")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }

private:
    void serve()
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                continue;
            QByteArray request;
            char buf[4096];
            while (!request.contains("\r\n\r\n")) {
                pollfd q{c, POLLIN, 0};
                const ssize_t n = ::poll(&q, 1, 2000) > 0 ? ::recv(c, buf, sizeof buf, 0) : -1;
                if (n <= 0)
                    break;
                request.append(buf, qsizetype(n));
            }
            (void)::send(c, m_reply.constData(), size_t(m_reply.size()), MSG_NOSIGNAL);
            ::shutdown(c, SHUT_WR);
            while (::recv(c, buf, sizeof buf, 0) > 0) {
            }
            ::close(c);
        }
    }

    QByteArray m_reply;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

class TstHttp : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    peers::HttpFixture web, tls;
    peers::HttpProxy proxy;
    peers::SocksPeer socks;

    QString get(const QString &path, bool *ok = nullptr, QString *cookies = nullptr, bool sync = false,
                bool compress = false)
    {
        QString url = web.url(path), content, c = cookies ? *cookies : QString();
        const bool r = HttpGetText(url, content, c, false, sync, false, 0, compress, true, false, "UA", QString());
        if (ok)
            *ok = r;
        if (cookies)
            *cookies = c;
        return content;
    }
    QString folder() const { return tmp.path() + QLatin1Char('/'); }
    int download(const QString &path, QString &name, int samemod = 2, int nametype = 0, QString *url = nullptr)
    {
        QString u = web.url(path);
        const int r = HttpGetFile(u, QString(), folder(), false, samemod, 0, name, nametype, false, true, false, "k=v;");
        if (url)
            *url = u;
        return r;
    }
    // What an earlier attempt of the download of path left: its partial file, recorded for that
    // address.
    bool ownPartial(const QString &name, const QString &path, const QByteArray &b)
    {
        if (!writeFile(folder() + name + "._tmp", b))
            return false;
        part_record(folder() + name + "._tmp", {part_source(web.url(path)), -1, QString()});
        return true;
    }
    static bool writeFile(const QString &p, const QByteArray &b)
    {
        QFile f(p);
        return f.open(QIODevice::WriteOnly) && f.write(b) == b.size();
    }
    static QByteArray readFile(const QString &p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(web.start());
        QString cert, key;
        QVERIFY(peers::make_certificate(tmp.path(), &cert, &key));
        QVERIFY(tls.start(cert, key));
        QVERIFY(proxy.start());
        QVERIFY2(socks.start(), qPrintable(socks.error()));
        net_init();
    }
    void init()
    {
        rdatabase = TRDATABASE();
        rdatabase.isproxy = 9; // none
        nettimeout = 10;
        stopflag = timeoutflag = workflag = false;
        web.clearRequests();
        proxy.clearRequests();
        qputenv("http_proxy", "");
        qputenv("https_proxy", "");
    }

    void cookieText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pairs"); // what the manager holds, as name|value lines
        QTest::addColumn<QString>("written");
        QTest::newRow("rule form") << "a=1;b=2;" << "a|1\nb|2" << "a=1;b=2;";
        QTest::newRow("browser form, trimmed") << "a=1; b=2" << "a|1\nb|2" << "a=1;b=2;";
        QTest::newRow("empty pairs skipped") << "a=1;;  ;" << "a|1" << "a=1;";
        QTest::newRow("name without value") << "x" << "x|" << "x=;";
        QTest::newRow("value keeps its =") << "t=a=b;" << "t|a=b" << "t=a=b;";
        QTest::newRow("last of a name wins, at its place") << "a=1;b=2;a=3;" << "a|1\nb|2\na|3" << "b=2;a=3;";
        QTest::newRow("blank") << "  " << "" << "";
    }
    void cookieText()
    {
        QFETCH(QString, text);
        QFETCH(QString, pairs);
        QFETCH(QString, written);
        TCookieManager m;
        CookiesFromText(m, text, "http://example.com/a/b.html", true);
        QStringList got;
        for (const auto &c : m.Cookies)
            got << c.name + '|' + c.value;
        QCOMPARE(got.join('\n'), pairs);
        QCOMPARE(CookiesToText(m), written);
    }

    // The rule's cookies go out in order; a cookie the site sets again moves to the end.
    void cookiesRoundTrip()
    {
        QString cookies = "a=1;b=2;";
        bool ok = false;
        const QString page = get("/cookies?set=a%3D3", &ok, &cookies, true);
        QVERIFY(ok);
        QCOMPARE(page, QString("Cookie: a=1; b=2"));
        QCOMPARE(cookies, QString("b=2;a=3;"));
        // Without syncookies the text stays and reply cookies are ignored.
        cookies = "a=1;";
        get("/cookies?set=z%3D9", &ok, &cookies, false);
        QCOMPARE(cookies, QString("a=1;"));
    }

    // A site sets its cookies for itself or a domain above it, never for another site: a cookie
    // whose Domain the answering host does not lie in is dropped, so it is neither sent to that
    // other site on a redirect nor kept in the rule's cookie text.
    void cookiesOfAnotherDomain_data()
    {
        QTest::addColumn<QString>("from");   // host that sets the cookie
        QTest::addColumn<QString>("domain"); // its Domain attribute
        QTest::addColumn<QString>("to");     // host the redirect leads to
        QTest::addColumn<bool>("kept");
        QTest::newRow("another host") << "127.0.0.1" << "localhost" << "localhost" << false;
        QTest::newRow("a sibling") << "www.localhost" << "other.localhost" << "other.localhost" << false;
        QTest::newRow("the tail of an address") << "127.0.0.1" << "0.0.1" << "127.0.0.1" << false;
        QTest::newRow("a longer name ending alike") << "www.localhost" << "xwww.localhost" << "xwww.localhost"
                                                    << false;
        QTest::newRow("the domain above") << "www.localhost" << ".localhost" << "localhost" << true;
        QTest::newRow("its own address") << "127.0.0.1" << "127.0.0.1" << "127.0.0.1" << true;
    }
    void cookiesOfAnotherDomain()
    {
        QFETCH(QString, from);
        QFETCH(QString, domain);
        QFETCH(QString, to);
        QFETCH(bool, kept);
        const QString port = QString::number(web.port());
        const QString target = "http://" + to + ":" + port + "/cookies";
        QString url = "http://" + from + ":" + port + "/cookies?set="
                      + QUrl::toPercentEncoding("t=1; Domain=" + domain) + "&to=" + QUrl::toPercentEncoding(target);
        QString content, cookies;
        QVERIFY(HttpGetText(url, content, cookies, false, true, false, 0, false, true, false, "UA", QString()));
        QCOMPARE(url, target);
        QCOMPARE(content, kept ? QString("Cookie: t=1") : QString("Cookie: "));
        QCOMPARE(cookies, kept ? QString("t=1;") : QString());
    }

    // The cookies a site sets are bounded as a browser bounds them: one whose name and value pass
    // 4096 bytes is dropped, and a domain keeps its 180 newest cookies.  They went whole into
    // the rule's cookie text, which grew with every visit and went out in every request.
    void cookieJarBounded_data()
    {
        QTest::addColumn<int>("count"); // cookies the reply sets, c0=... upwards
        QTest::addColumn<int>("valuesize");
        QTest::addColumn<int>("first"); // the first one kept (count: none kept)
        QTest::newRow("a cookie at the size limit") << 1 << 4094 << 0;
        QTest::newRow("a cookie over the size limit") << 1 << 4095 << 1;
        QTest::newRow("180 cookies") << 180 << 8 << 0;
        QTest::newRow("300 cookies") << 300 << 8 << 120;
    }
    void cookieJarBounded()
    {
        QFETCH(int, count);
        QFETCH(int, valuesize);
        QFETCH(int, first);
        QByteArray reply = "HTTP/1.1 200 OK\r\n";
        QString expected;
        for (int i = 0; i < count; ++i) {
            const QByteArray name = "c" + QByteArray::number(i);
            const QByteArray value = QByteArray(valuesize, 'v');
            reply += "Set-Cookie: " + name + "=" + value + "; Path=/\r\n";
            if (i >= first)
                expected += name + "=" + value + ";";
        }
        reply += "Content-Length: 2\r\n\r\nok";
        RawServer raw(reply);
        QString url = raw.url(), content, cookies;
        QVERIFY(HttpGetText(url, content, cookies, false, true, false, 0, false, true, false, "UA", QString()));
        QCOMPARE(content, QString("ok"));
        QCOMPARE(cookies.size(), expected.size());
        QCOMPARE(cookies, expected);
    }

    // A header is one line.  A settings memo typed with a last Enter (user agent, languages) or a
    // pasted cookie text with line breaks must not end the request's headers there: what follows
    // (the referer, the cookies) would be sent as the start of another request.
    void headerValuesStayOnOneLine_data()
    {
        QTest::addColumn<QString>("useragent");
        QTest::addColumn<QString>("acceptlan");
        QTest::addColumn<QString>("cookies");
        QTest::addColumn<QByteArray>("sentAgent");
        QTest::addColumn<QByteArray>("sentLanguages");
        QTest::addColumn<QByteArray>("sentCookies");
        QTest::newRow("last line break") << "Mozilla/5.0\r\n" << "zh-CN\r\n" << "k=v;\r\n"
                                         << QByteArray("Mozilla/5.0") << QByteArray("zh-CN") << QByteArray("k=v;");
        QTest::newRow("two lines") << "Mozilla/5.0\r\n(X11)" << "zh-CN,\nen" << "k=v;\r\n\r\nm=n;"
                                   << QByteArray("Mozilla/5.0 (X11)") << QByteArray("zh-CN, en") << QByteArray("k=v; m=n;");
    }
    void headerValuesStayOnOneLine()
    {
        QFETCH(QString, useragent);
        QFETCH(QString, acceptlan);
        QFETCH(QString, cookies);
        QFETCH(QByteArray, sentAgent);
        QFETCH(QByteArray, sentLanguages);
        QFETCH(QByteArray, sentCookies);
        rdatabase.acceptlan = acceptlan;
        rdatabase.userAgent = useragent;
        // A page through the text routine, a file through the download routine.
        QString url = web.url("/page/utf8"), content, none;
        QVERIFY(HttpGetText(url, content, none, false, false, false, 0, false, false, false, useragent, "ref.html"));
        QString file = web.url("/file/small.bin?size=100"), name = "small.bin";
        QCOMPARE(HttpGetFile(file, web.url("/page/ref.html"), folder(), false, 2, 0, name, 0, false, true, false,
                             cookies),
                 0);
        const auto reqs = web.requests();
        QCOMPARE(reqs.size(), 2);
        for (const auto &r : reqs) {
            QCOMPARE(r.header("User-Agent"), sentAgent);
            QCOMPARE(r.header("Accept-Language"), sentLanguages);
            QCOMPARE(r.header("Referer"), web.url("/page/ref.html").toUtf8());
        }
        QCOMPARE(reqs.last().header("Cookie"), sentCookies);
    }

    void requestHeaders()
    {
        rdatabase.acceptlan = "zh-CN,zh;q=0.9";
        QString url = web.url("/page/utf8#frag"), content, cookies;
        QVERIFY(HttpGetText(url, content, cookies, false, false, false, 0, false, false, false, "UA-Test", "ref.html"));
        const auto reqs = web.requestsTo("/page/utf8");
        QCOMPARE(reqs.size(), 1);
        const auto &r = reqs.first();
        QCOMPARE(r.header("User-Agent"), QByteArray("UA-Test"));
        QCOMPARE(r.header("Referer"), web.url("/page/ref.html").toUtf8());
        QCOMPARE(r.header("Accept-Language"), QByteArray("zh-CN,zh;q=0.9"));
        QCOMPARE(r.header("Connection"), QByteArray("Keep-Alive"));
        QCOMPARE(r.header("Cache-Control"), QByteArray("no-cache"));
        QVERIFY(!r.hasHeader("Accept-Encoding"));
        QCOMPARE(r.target, QByteArray("/page/utf8")); // the fragment stays home
    }

    void decoding_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("compress");
        QTest::addColumn<QString>("expected");
        QTest::newRow("utf-8 page") << "/page/utf8" << false << "朱镕基";
        QTest::newRow("gbk page") << "/page/gbk" << false << "朱镕基";
        QTest::newRow("gzip asked and inflated") << "/enc/gzip" << true << "压缩的内容 gzip body";
        QTest::newRow("raw deflate") << "/enc/deflate" << false << "压缩的内容 deflate body";
        QTest::newRow("zlib deflate") << "/enc/zlib" << false << "压缩的内容 deflate body";
        QTest::newRow("deflate with compression on") << "/enc/deflate" << true << "压缩的内容 deflate body";
    }
    void decoding()
    {
        QFETCH(QString, path);
        QFETCH(bool, compress);
        QFETCH(QString, expected);
        bool ok = false;
        const QString page = get(path, &ok, nullptr, false, compress);
        QVERIFY(ok);
        QVERIFY2(page.contains(expected), qPrintable(page));
        if (compress)
            QVERIFY(web.requests().last().header("Accept-Encoding").contains("gzip"));
    }

    void headerBeforeContent()
    {
        QString url = web.url("/echo"), content, cookies;
        QVERIFY(HttpGetText(url, content, cookies, true, false, false, 0, false, true, false, "UA", QString()));
        QVERIFY(content.startsWith("HTTP/1.1 200"));
        QVERIFY(content.endsWith("\r\nGET\n"));
    }

    void redirects_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("body");
        QTest::newRow("302 turns POST into GET") << "302" << "GET" << "";
        QTest::newRow("303 turns POST into GET") << "303" << "GET" << "";
        QTest::newRow("307 keeps POST") << "307" << "POST" << "x=1";
    }
    void redirects()
    {
        QFETCH(QString, code);
        QFETCH(QString, method);
        QFETCH(QString, body);
        int status = 0;
        QString content, cookies;
        QVERIFY(HttpPostText(status, content, cookies, false, false, false, false, 0, false, true, false, "x=1",
                             QString(), web.url("/redirect?to=/echo&code=" + code)));
        QCOMPARE(status, 200);
        QCOMPARE(content, method + "\n" + body);
    }
    // A reply whose first header line is a folded continuation continues no header of its own: it
    // is a broken reply, and the fetch fails without harm, whatever reply the client's handles
    // read before (libcurl joins such a line to the last header it read on the handle).
    void foldedFirstHeader_data()
    {
        QTest::addColumn<bool>("redirected"); // reached through a redirect of the fixture
        QTest::addColumn<bool>("download");
        QTest::newRow("page after another page") << false << false;
        QTest::newRow("page behind a redirect") << true << false;
        QTest::newRow("download after another page") << false << true;
        QTest::newRow("download behind a redirect") << true << true;
    }
    void foldedFirstHeader()
    {
        QFETCH(bool, redirected);
        QFETCH(bool, download);
        RawServer raw("HTTP/1.1 200 OK\r\n\tX-Folded: a continuation of nothing\r\nContent-Length: 5\r\n\r\nhello");
        bool ok = false;
        QVERIFY(get("/page/utf8", &ok).contains("朱镕基"));
        QString url = redirected ? web.url("/redirect?to=" + QString::fromLatin1(QUrl::toPercentEncoding(raw.url())))
                                 : raw.url();
        QString content, cookies, name = "f.txt";
        if (download) {
            QCOMPARE(HttpGetFile(url, QString(), folder(), false, 2, 0, name, 0, false, true, false, QString()), 1);
            QVERIFY(!QFile::exists(folder() + "f.txt"));
        } else {
            QVERIFY(!HttpGetText(url, content, cookies, false, false, false, 0, false, true, false, "UA", QString()));
            QVERIFY(content.isEmpty());
        }
        QVERIFY(get("/page/utf8", &ok).contains("朱镕基"));
        QVERIFY(ok);
    }

    void getReturnsFinalAddress()
    {
        QString url = web.url("/redirect?to=/page/utf8"), content, cookies;
        QVERIFY(HttpGetText(url, content, cookies, false, false, false, 0, false, true, false, "UA", QString()));
        QCOMPARE(url, web.url("/page/utf8"));
        QVERIFY(content.contains("朱镕基"));
    }

    // What the status bar is told in one call, in order: the connection, the request going out,
    // the reply's header, a redirect, and the end.
    void statusReports_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("post");
        QTest::addColumn<QStringList>("statuses");
        const QStringList one{"正在连接", "正在发送数据", "正在接收数据"};
        QTest::newRow("page") << "/page/utf8" << false << one + QStringList{""};
        QTest::newRow("post") << "/echo" << true << one + QStringList{""};
        QTest::newRow("redirect") << "/redirect?to=/page/utf8" << false << one + QStringList{"重定向网址"} + one + QStringList{""};
    }
    void statusReports()
    {
        QFETCH(QString, path);
        QFETCH(bool, post);
        QFETCH(QStringList, statuses);
        QStringList got;
        set_netstatus_sinks([&got](const QString &s) { got << s; }, nullptr);
        QString url = web.url(path), content, cookies;
        int status = 0;
        const bool ok = post ? HttpPostText(status, content, cookies, false, false, false, false, 0, false, true, false,
                                            "x=1", QString(), url)
                             : HttpGetText(url, content, cookies, false, false, false, 0, false, true, false, "UA", QString());
        set_netstatus_sinks(nullptr, nullptr);
        QVERIFY(ok);
        QCOMPARE(got, statuses);
    }

    // No connection outlives its request: pages, posts, files and the hops of a redirect, one
    // call after another, each come over a connection of their own.
    void connectionPerRequest()
    {
        web.clearRequests();
        bool ok = false;
        for (int i = 0; i < 3; ++i) {
            get("/page/utf8", &ok);
            QVERIFY(ok);
        }
        get("/redirect?to=/page/gbk", &ok);
        QVERIFY(ok);
        int status = 0;
        QString content, cookies;
        QVERIFY(HttpPostText(status, content, cookies, false, false, false, false, 0, false, true, false, "x=1",
                             QString(), web.url("/echo")));
        QString name = "conn.bin";
        QCOMPARE(download("/file/conn.bin?size=100", name), 0);
        const auto reqs = web.requests();
        QCOMPARE(reqs.size(), 7);
        QSet<int> ports;
        for (const auto &r : reqs)
            ports.insert(r.remotePort);
        QCOMPARE(ports.size(), 7);
    }

    void statusAndBodies()
    {
        int status = 0;
        QString content, cookies;
        // An error status is no failure: the page is the content.
        QVERIFY(HttpPostText(status, content, cookies, false, false, false, false, 0, false, true, false, "a=1",
                             QString(), web.url("/only-get")));
        QCOMPARE(status, 405);
        QCOMPARE(content, QString("Method Not Allowed"));
        QCOMPARE(web.requests().last().header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        bool ok = false;
        QCOMPARE(get("/empty", &ok), QString());
        QVERIFY(ok);
        // A transfer cut off after 300 of its 1000 bytes brings no page: a piece is not the page.
        QCOMPARE(get("/cut", &ok), QString());
        QVERIFY(!ok);
        // Nobody listening: false.
        QString url = "http://127.0.0.1:" + QString::number(peers::free_port()) + "/", c2;
        QVERIFY(!HttpGetText(url, content, c2, false, false, false, 0, false, true, false, "UA", QString()));
    }

    void httpsWithSelfSignedCertificate()
    {
        QString url = tls.url("/page/utf8"), content, cookies;
        QVERIFY(HttpGetText(url, content, cookies, false, false, false, 0, false, true, false, "UA", QString()));
        QVERIFY(content.contains("朱镕基"));
    }

    void proxies()
    {
        rdatabase.isproxy = 1;
        rdatabase.proxyURL = "127.0.0.1";
        rdatabase.proxyport = proxy.port();
        bool ok = false;
        get("/page/utf8", &ok);
        QVERIFY(ok);
        QString url = tls.url("/page/utf8"), content, cookies;
        QVERIFY(HttpGetText(url, content, cookies, false, false, false, 0, false, true, false, "UA", QString()));
        const auto seen = proxy.requests();
        QCOMPARE(seen.size(), 2);
        QCOMPARE(seen[0].requestLine, "GET " + web.url("/page/utf8").toUtf8() + " HTTP/1.1");
        QCOMPARE(seen[1].requestLine, "CONNECT 127.0.0.1:" + QByteArray::number(tls.port()) + " HTTP/1.1");
        // noproxy of a form post goes direct.
        int status = 0;
        QVERIFY(HttpPostText(status, content, cookies, false, true, false, false, 0, false, true, false, "a=1",
                             QString(), web.url("/echo")));
        QCOMPARE(proxy.requests().size(), 2);

        rdatabase.isproxy = 2;
        rdatabase.proxyport = socks.port();
        QVERIFY(get("/page/utf8", &ok).contains("朱镕基"));
        rdatabase.proxyport = peers::free_port(); // nobody there: the request must fail
        get("/page/utf8", &ok);
        QVERIFY(!ok);
    }

    // isproxy 0 takes the system's (browser's) proxy for "http", for http and https alike;
    // without a proxy setting the environment's proxy variables do not leak in.
    void systemProxy()
    {
        qunsetenv("no_proxy");
        qunsetenv("NO_PROXY");
        const QByteArray p = "http://127.0.0.1:" + QByteArray::number(proxy.port());
        qputenv("http_proxy", p);
        qputenv("https_proxy", "http://127.0.0.1:" + QByteArray::number(peers::free_port()));
        rdatabase.isproxy = 9;
        bool ok = false;
        get("/page/utf8", &ok);
        QVERIFY(ok);
        QCOMPARE(proxy.requests().size(), 0);
        rdatabase.isproxy = 0;
        get("/page/utf8", &ok);
        QVERIFY(ok);
        QString url = tls.url("/page/utf8"), content, cookies;
        QVERIFY(HttpGetText(url, content, cookies, false, false, false, 0, false, true, false, "UA", QString()));
        QCOMPARE(proxy.requests().size(), 2);
    }

    // isproxy 0 here: the system's proxy variables as curl itself reads them, in the proxy's own
    // scheme, with the hosts that no_proxy leaves out going direct.
    void environmentProxy_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");   // %HTTP% the recording proxy, %SOCKS% microsocks, %DEAD% nobody
        QTest::addColumn<QByteArray>("noproxy"); // NAME=value, or empty
        QTest::addColumn<QString>("via");        // http, socks, direct, or none (the fetch fails)
        QTest::newRow("ALL_PROXY socks5") << QByteArray("ALL_PROXY") << QByteArray("socks5://127.0.0.1:%SOCKS%")
                                          << QByteArray() << "socks";
        QTest::newRow("all_proxy socks5h") << QByteArray("all_proxy") << QByteArray("socks5h://127.0.0.1:%SOCKS%")
                                           << QByteArray() << "socks";
        QTest::newRow("http_proxy socks5") << QByteArray("http_proxy") << QByteArray("socks5://127.0.0.1:%SOCKS%")
                                           << QByteArray() << "socks";
        QTest::newRow("socks5 with nobody there fails") << QByteArray("ALL_PROXY")
                                                        << QByteArray("socks5://127.0.0.1:%DEAD%") << QByteArray()
                                                        << "none";
        QTest::newRow("http_proxy http") << QByteArray("http_proxy") << QByteArray("http://127.0.0.1:%HTTP%")
                                         << QByteArray() << "http";
        QTest::newRow("http_proxy without scheme") << QByteArray("http_proxy") << QByteArray("127.0.0.1:%HTTP%")
                                                   << QByteArray() << "http";
        QTest::newRow("no_proxy names the host") << QByteArray("http_proxy") << QByteArray("http://127.0.0.1:%DEAD%")
                                                 << QByteArray("no_proxy=example.com,127.0.0.1") << "direct";
        QTest::newRow("NO_PROXY names the host") << QByteArray("ALL_PROXY") << QByteArray("socks5://127.0.0.1:%DEAD%")
                                                 << QByteArray("NO_PROXY=127.0.0.1") << "direct";
        QTest::newRow("no_proxy star") << QByteArray("http_proxy") << QByteArray("http://127.0.0.1:%DEAD%")
                                       << QByteArray("no_proxy=*") << "direct";
        QTest::newRow("no_proxy of another host") << QByteArray("http_proxy") << QByteArray("http://127.0.0.1:%HTTP%")
                                                  << QByteArray("no_proxy=example.com") << "http";
    }
    void environmentProxy()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, noproxy);
        QFETCH(QString, via);
        const QList<QByteArray> names = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ftp_proxy",
                                         "FTP_PROXY",  "all_proxy",  "ALL_PROXY",   "no_proxy",    "NO_PROXY"};
        for (const QByteArray &n : names)
            qunsetenv(n.constData());
        value.replace("%HTTP%", QByteArray::number(proxy.port()))
            .replace("%SOCKS%", QByteArray::number(socks.port()))
            .replace("%DEAD%", QByteArray::number(peers::free_port()));
        qputenv(variable.constData(), value);
        if (!noproxy.isEmpty())
            qputenv(noproxy.left(noproxy.indexOf('=')).constData(), noproxy.mid(noproxy.indexOf('=') + 1));
        rdatabase.isproxy = 0;
        bool ok = false;
        const QString page = get("/page/utf8", &ok);
        for (const QByteArray &n : names)
            qunsetenv(n.constData());
        qputenv("no_proxy", "*");
        QCOMPARE(ok, via != "none");
        QCOMPARE(page.contains("朱镕基"), via != "none");
        QCOMPARE(int(proxy.requests().size()), via == "http" ? 1 : 0);
        QCOMPARE(int(web.requestsTo("/page/utf8").size()), via == "none" ? 0 : 1);
    }

    // The time-out cuts a transfer that stalls, not one that is slow but moving.
    void timeouts()
    {
        nettimeout = 1;
        QElapsedTimer t;
        t.start();
        bool ok = false;
        QCOMPARE(get("/stall", &ok), QString()); // what came is a piece: the fetch failed
        QVERIFY(!ok);
        QVERIFY2(t.elapsed() >= 900 && t.elapsed() < 4000, qPrintable(QString::number(t.elapsed())));
        // Four seconds in all, four times the time-out and longer than the speed floor's window;
        // its pauses (a fifth of the time-out) and its rate (five times the floor) keep a margin
        // for a loaded machine, where every pause stretches.
        t.restart();
        const QString slow = get("/slow?n=20&ms=200", &ok);
        QVERIFY(ok);
        QCOMPARE(slow.size(), 2000);
        QVERIFY2(t.elapsed() >= 3800, qPrintable(QString::number(t.elapsed())));
    }

    // The watchdog's routine and Stop end a stalled transfer at once; the client is registered
    // while its routine runs and gone afterwards.
    void watchdogAndStop_data()
    {
        QTest::addColumn<bool>("watchdog");
        QTest::newRow("watchdog") << true;
        QTest::newRow("stop") << false;
    }
    void watchdogAndStop()
    {
        QFETCH(bool, watchdog);
        nettimeout = 60;
        int registered = -1;
        bool net = false;
        QTimer::singleShot(300, [&] {
            registered = int(httpclients->size());
            net = netflag;
            if (watchdog)
                net_watchdog();
            else
                run_stop();
        });
        QElapsedTimer t;
        t.start();
        get("/stall");
        QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(registered, 1);
        QVERIFY(net);
        QCOMPARE(httpclients->size(), 0);
        QVERIFY(!netflag);
        QVERIFY(!timeoutflag);
    }
    // The main window's watchdog, with its one-second tick shortened: it counts idlecount up and
    // gives up a transfer that has been silent for more than nettimeout + 5 ticks.  A stalled
    // transfer is ended by it; a slow one that keeps moving outlives that limit.
    void watchdogPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("cut");
        QTest::newRow("stalled") << "/stall" << true;
        QTest::newRow("slow but moving") << "/slow?n=25&ms=80" << false;
    }
    void watchdogPath()
    {
        QFETCH(QString, path);
        QFETCH(bool, cut);
        nettimeout = 60; // the client's own time-out stays out of the way
        const int tick = 20;
        const int limit = (nettimeout + 5 + 1) * tick;
        workflag = true;
        idlecount = 0;
        bool fired = false;
        int ticks = 0, firedat = -1;
        QTimer timer;
        timer.setInterval(tick);
        connect(&timer, &QTimer::timeout, [&] {
            ++ticks;
            ++idlecount;
            if (workflag && netflag && idlecount > nettimeout + 5) {
                if (!fired)
                    firedat = ticks;
                fired = true;
                net_watchdog();
            }
        });
        timer.start();
        QElapsedTimer t;
        t.start();
        bool ok = false;
        const QString page = get(path, &ok);
        const qint64 took = t.elapsed();
        timer.stop();
        workflag = false;
        QCOMPARE(fired, cut);
        if (cut) {
            // Not before the limit; and ended at the tick that gave up on it, counted in ticks:
            // on a loaded machine the ticks come late, and the limit with them.
            QVERIFY2(took >= limit - 2 * tick, qPrintable(QString::number(took)));
            QVERIFY2(ticks <= firedat + 1, qPrintable(QString("%1 ticks, gave up at %2").arg(ticks).arg(firedat)));
            QVERIFY2(took < 30000, qPrintable(QString::number(took))); // the server stalls for a minute
            QCOMPARE(page, QString()); // the piece that came is not taken
        } else {
            QVERIFY2(took > limit, qPrintable(QString::number(took)));
            QCOMPARE(page.size(), 2500);
        }
    }

    // A server that refuses POST (405) is asked again with GET: the file download with its
    // query posted, and the page fetched by posting its query.
    void postRefusedRetriedAsGet()
    {
        TFileFetch rule;
        rule.usegetpost = true;
        QString name = "g1";
        QVERIFY(file_download(rule, web.url("/only-get?x=1"), QString(), 2, name, 0, folder()));
        QCOMPARE(readFile(folder() + "g1"), QByteArray("GET ok"));
        auto reqs = web.requestsTo("/only-get");
        QCOMPARE(reqs.size(), 2);
        QCOMPARE(reqs[0].method + ' ' + reqs[0].body, QByteArray("POST x=1"));
        QCOMPARE(reqs[1].method, QByteArray("GET"));

        web.clearRequests();
        QString url = web.url("/only-get?a=1"), content, cookies;
        QVERIFY(url_getpost(url, content, cookies, false, false, false, false, 0, false, true, false, "b=2", "UA",
                            QString()));
        QCOMPARE(content, QString("GET ok"));
        reqs = web.requestsTo("/only-get");
        QCOMPARE(reqs.size(), 2);
        QCOMPARE(reqs[0].method + ' ' + reqs[0].body, QByteArray("POST a=1&b=2"));
        QCOMPARE(reqs[1].method, QByteArray("GET"));
    }
    void stopEndsDelay()
    {
        QTimer::singleShot(100, [] { stopflag = true; });
        QElapsedTimer t;
        t.start();
        delay(5000);
        QVERIFY(t.elapsed() < 1000);
    }
    void stoppedBeforeStart()
    {
        stopflag = true;
        bool ok = true;
        get("/page/utf8", &ok);
        QVERIFY(!ok);
        QCOMPARE(web.requests().size(), 0);
        QString name = "s1";
        QCOMPARE(download("/file/a.bin", name), 1);
    }

    // ---- downloads ----

    void downloadWhole()
    {
        QString name = "f1";
        QCOMPARE(download("/file/a.bin?size=1000", name), 0);
        QCOMPARE(name, QString("f1"));
        QCOMPARE(readFile(folder() + "f1"), peers::file_payload(1000));
        QVERIFY(!QFile::exists(folder() + "f1._tmp"));
        const auto r = web.requests().last();
        QCOMPARE(r.header("Cookie"), QByteArray("k=v;"));
        QVERIFY(!r.hasHeader("Range"));
    }
    // The rule's cookies go with a download to its own site only: a redirect to another host or
    // port gets none of them (the site's login went to whatever address a redirect named).
    void downloadCookiesStayWithTheSite_data()
    {
        QTest::addColumn<QString>("to"); // the redirect's target, %P the fixture's port
        QTest::addColumn<bool>("sent");
        QTest::newRow("same site") << "http://127.0.0.1:%P/file/c.bin?size=40" << true;
        QTest::newRow("relative") << "/file/c.bin?size=40" << true;
        QTest::newRow("another host") << "http://localhost:%P/file/c.bin?size=40" << false;
        QTest::newRow("another port") << "http://127.0.0.1:%Q/file/c.bin?size=40" << false;
    }
    void downloadCookiesStayWithTheSite()
    {
        QFETCH(QString, to);
        QFETCH(bool, sent);
        to.replace("%P", QString::number(web.port())).replace("%Q", QString::number(tls.port()));
        if (to.contains(QString::number(tls.port())))
            to.replace("http://", "https://");
        peers::HttpFixture &target = to.startsWith("https") ? tls : web;
        target.clearRequests();
        QString name = "ck";
        QCOMPARE(download("/redirect?to=" + QUrl::toPercentEncoding(to), name, 2, 0), 0);
        QCOMPARE(readFile(folder() + "ck"), peers::file_payload(40));
        QVERIFY(QFile::remove(folder() + "ck"));
        const auto r = target.requestsTo("/file/c.bin").last();
        QCOMPARE(r.header("Cookie"), sent ? QByteArray("k=v;") : QByteArray());
        QCOMPARE(web.requestsTo("/redirect").last().header("Cookie"), QByteArray("k=v;"));
    }
    void downloadResumes()
    {
        QVERIFY(ownPartial("f2", "/file/a.bin?size=3000", peers::file_payload(1000)));
        QString name = "f2";
        QCOMPARE(download("/file/a.bin?size=3000", name), 0);
        QCOMPARE(web.requests().last().header("Range"), QByteArray("bytes=1000-"));
        QCOMPARE(readFile(folder() + "f2"), peers::file_payload(3000));
        QVERIFY(!QFile::exists(folder() + "f2._tmp"));
    }
    void downloadAlreadyComplete()
    {
        // The server answers 416 to a resume past its end: the part on disk is the file.
        QVERIFY(ownPartial("f3", "/file/a.bin?size=1000", peers::file_payload(1000)));
        QString name = "f3";
        QCOMPARE(download("/file/a.bin?size=1000", name), 0);
        QCOMPARE(readFile(folder() + "f3"), peers::file_payload(1000));
    }
    void downloadRangeIgnored()
    {
        QVERIFY(writeFile(folder() + "f4._tmp", QByteArray(500, 'j')));
        QString name = "f4";
        QCOMPARE(download("/file/a.bin?size=1000&norange=1", name), 0);
        QCOMPARE(readFile(folder() + "f4"), peers::file_payload(1000));
    }
    // A server that answers the resumed download with another range than the one asked for:
    // the part on disk and that range never make the file.  A range from the start replaces
    // the part (as a whole body does); any other range fails the download and drops the part,
    // so that the next attempt fetches the file whole.
    void downloadWrongRange_data()
    {
        QTest::addColumn<int>("rangefrom");
        QTest::addColumn<int>("result");
        QTest::newRow("from the start") << 0 << 0;
        QTest::newRow("from another byte") << 200 << 1;
    }
    void downloadWrongRange()
    {
        QFETCH(int, rangefrom);
        QFETCH(int, result);
        const QString base = "wr" + QString::number(rangefrom);
        QVERIFY(ownPartial(base, "/file/a.bin?size=1000&rangefrom=" + QString::number(rangefrom),
                           peers::file_payload(500)));
        QString name = base;
        QCOMPARE(download("/file/a.bin?size=1000&rangefrom=" + QString::number(rangefrom), name), result);
        QCOMPARE(web.requests().last().header("Range"), QByteArray("bytes=500-"));
        if (result == 0) {
            QCOMPARE(readFile(folder() + base), peers::file_payload(1000));
        } else {
            QVERIFY(!QFile::exists(folder() + base));
            QCOMPARE(QFileInfo(folder() + base + "._tmp").size(), qint64(0));
            QCOMPARE(download("/file/a.bin?size=1000", name), 0);
            QCOMPARE(readFile(folder() + base), peers::file_payload(1000));
        }
    }
    void downloadErrorStatusFails()
    {
        QString name = "f5";
        QCOMPARE(download("/status?code=404", name), 1);
        QVERIFY(!QFile::exists(folder() + "f5"));
        QCOMPARE(readFile(folder() + "f5._tmp"), QByteArray()); // no error page kept for a resume
        QFile::remove(folder() + "f5._tmp");
    }
    // An error answer leaves no file behind; what an earlier attempt left stays for a resume.
    void downloadErrorStatusLeavesNothing_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("partial"); // bytes an earlier attempt left
        QTest::newRow("400") << 400 << 0;
        QTest::newRow("404") << 404 << 0;
        QTest::newRow("500") << 500 << 0;
        QTest::newRow("503 after a partial attempt") << 503 << 300;
    }
    void downloadErrorStatusLeavesNothing()
    {
        QFETCH(int, code);
        QFETCH(int, partial);
        if (partial)
            QVERIFY(ownPartial("e1", "/status?code=" + QString::number(code), peers::file_payload(partial)));
        QString name = "e1";
        QCOMPARE(download("/status?code=" + QString::number(code), name), 1);
        QVERIFY(!QFile::exists(folder() + "e1"));
        QCOMPARE(QFile::exists(folder() + "e1._tmp"), partial > 0);
        if (partial)
            QCOMPARE(readFile(folder() + "e1._tmp"), peers::file_payload(partial));
        part_remove(folder() + "e1._tmp");
    }
    // A reply of no bytes at all is no file: the download fails and leaves nothing behind, so
    // that an article never publishes a reference to an empty file as a saved one.
    void downloadOfNothingFails()
    {
        QString name = "z1";
        QCOMPARE(download("/empty", name), 1);
        QVERIFY(!QFile::exists(folder() + "z1"));
        QVERIFY(!QFile::exists(folder() + "z1._tmp"));
    }
    void downloadCutKeepsPartForResume()
    {
        QString name = "f6";
        QCOMPARE(download("/cut", name), 1);
        QCOMPARE(readFile(folder() + "f6._tmp").size(), 300);
        part_remove(folder() + "f6._tmp");
    }
    // A Location with a blank in its path (a file name with a space, as many servers write it) is
    // followed with the blank encoded, as the transfer library does when it follows a redirect
    // itself.  An absolute address was handed on with its blank, which the library refuses: the
    // download failed.
    void downloadRedirectWithBlank_data()
    {
        QTest::addColumn<bool>("absolute");
        QTest::newRow("absolute address") << true;
        QTest::newRow("relative address") << false;
    }
    void downloadRedirectWithBlank()
    {
        QFETCH(bool, absolute);
        const QString to = (absolute ? web.url() : QString()) + "/file/my file.bin?size=30";
        QString name = "h", url;
        QCOMPARE(download("/redirect?to=" + QUrl::toPercentEncoding(to), name, 2, 2, &url), 0);
        QCOMPARE(name, QString("my file.bin"));
        QCOMPARE(readFile(folder() + name), peers::file_payload(30));
        QCOMPARE(web.requests().last().target, QByteArray("/file/my%20file.bin?size=30"));
        QVERIFY(QFile::remove(folder() + name));
    }
    // The FTP address of the Location is handed on as the server wrote it: a name in Chinese,
    // sent as raw UTF-8 bytes, stays that name (it was handed on read byte by byte as Latin-1, so
    // the file server was asked for a file it does not have).
    void downloadRedirectedToFtp_data()
    {
        QTest::addColumn<QString>("ftp");
        QTest::newRow("plain") << "ftp://127.0.0.1:2121/pub/x.bin";
        QTest::newRow("Chinese name") << QString::fromUtf16(u"ftp://127.0.0.1:2121/pub/中文 文件.bin");
    }
    void downloadRedirectedToFtp()
    {
        QFETCH(QString, ftp);
        QString name = "f7", url;
        QCOMPARE(download("/redirect?to=" + QUrl::toPercentEncoding(ftp), name, 2, 0, &url), 2);
        QCOMPARE(url, ftp);
        QVERIFY(!QFile::exists(folder() + "f7"));
    }
    void downloadSameName()
    {
        QVERIFY(writeFile(folder() + "same", "old"));
        QString name = "same";
        QCOMPARE(download("/file/a.bin?size=100", name, 1), 3); // skipped at the header
        QCOMPARE(readFile(folder() + "same"), QByteArray("old"));
        QVERIFY(!QFile::exists(folder() + "same._tmp"));
        QCOMPARE(download("/file/a.bin?size=100", name, 2), 0); // replaced
        QCOMPARE(readFile(folder() + "same"), peers::file_payload(100));
    }
    void downloadNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("nametype");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0 keeps the caller's name") << "/file/pic.png?cd=x.gif" << 0 << "n0";
        QTest::newRow("1 adds the reply's extension") << "/file/pic.png?cd=x.gif" << 1 << "n1.gif";
        QTest::newRow("2 takes the reply's name") << "/file/pic.png?cd=x.gif" << 2 << "x.gif";
        QTest::newRow("2 from the address") << "/file/pic.png" << 2 << "pic.png";
        QTest::newRow("3 reply name, caller's extension") << "/file/pic.png" << 3 << "pic.dat";
    }
    void downloadNames()
    {
        QFETCH(QString, path);
        QFETCH(int, nametype);
        QFETCH(QString, expected);
        QString name = nametype == 3 ? QString("n3.dat") : "n" + QString::number(nametype);
        QCOMPARE(download(path + (path.contains('?') ? "&" : "?") + "size=50", name, 2, nametype), 0);
        QCOMPARE(name, expected);
        QVERIFY(QFile::exists(folder() + expected));
    }
    // A hostile site names its file "..", ".", nothing at all, or with control characters: the
    // file is stored inside the folder under a name the folder can hold (the address's name
    // when the reply's names the folder, the caller's when neither names a file), and a skip
    // for an existing name is never reported when only the folder itself "exists".
    void downloadHostileNames_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("nametype");
        QTest::addColumn<int>("samemod");
        QTest::addColumn<QString>("expected");
        QTest::newRow("parent folder, skip mode") << "/file/x.bin?cd=.." << 2 << 1 << "x.bin";
        QTest::newRow("parent folder, overwrite mode") << "/file/x.bin?cd=.." << 2 << 2 << "x.bin";
        QTest::newRow("this folder") << "/file/x.bin?cd=." << 2 << 1 << "x.bin";
        QTest::newRow("parent folder as extension") << "/file/x.bin?cd=.." << 1 << 2 << "h.bin";
        QTest::newRow("address without a name") << "/file/?type=image/webp" << 2 << 1 << "h";
        QTest::newRow("address of dots") << "/file/..%2e?type=image/webp" << 2 << 1 << "h";
        QTest::newRow("line feed in the name") << "/file/x.bin?cd=a%250Ab.png" << 2 << 2 << "a%0ab.png";
        QTest::newRow("tab and NUL in the name") << "/file/x.bin?cd=a%2509%2500b.png" << 2 << 2 << "a%09%00b.png";
        QTest::newRow("slashes up the tree") << "/file/x.bin?cd=..%252f..%252fup.png" << 2 << 2 << "..%2f..%2fup.png";
    }
    void downloadHostileNames()
    {
        QFETCH(QString, path);
        QFETCH(int, nametype);
        QFETCH(int, samemod);
        QFETCH(QString, expected);
        QTemporaryDir outer(tmp.path() + "/names-XXXXXX");
        const QString box = outer.filePath("in") + '/';
        QVERIFY(QDir().mkpath(box));
        QString u = web.url(path + (path.contains('?') ? "&" : "?") + "size=50"), name = "h";
        QCOMPARE(HttpGetFile(u, QString(), box, false, samemod, 0, name, nametype, false, true, false, QString()), 0);
        QCOMPARE(name, expected);
        QCOMPARE(readFile(box + expected), peers::file_payload(50));
        QCOMPARE(QDir(box).entryList(QDir::Files | QDir::Hidden), QStringList{expected});
        QCOMPARE(QDir(outer.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"in"});
    }
    void postFileRefused()
    {
        QString url = web.url("/only-get"), name = "p1";
        QCOMPARE(HttpPostFile(url, "a=1", QString(), false, 2, 0, name, 0, false, true, false, QString(), folder()), 4);
        url = web.url("/file/a.bin?size=20");
        QCOMPARE(HttpPostFile(url, "a=1", QString(), false, 2, 0, name, 0, false, true, false, QString(), folder()), 0);
        QCOMPARE(readFile(folder() + "p1"), peers::file_payload(20));
        QCOMPARE(web.requests().last().method, QByteArray("POST"));
    }
};

QTEST_MAIN(TstHttp)
#include "tst_http.moc"
