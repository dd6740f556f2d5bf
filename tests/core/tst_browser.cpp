// What the program takes from the system's browser: the proxy for a scheme and the cookie store
// of its own browser profile.
#include "platform/browser.h"
#include <QTemporaryDir>
#include <QtTest>

class TstBrowser : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;

    // Replaces the proxy variables of this process. All spellings are removed first, so the
    // settings of the machine that runs the tests cannot decide a row; an empty argument leaves
    // its variable unset.
    static void setProxies(const QByteArray &http, const QByteArray &https, const QByteArray &all)
    {
        for (const char *n : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ftp_proxy", "FTP_PROXY",
                              "all_proxy", "ALL_PROXY"})
            qunsetenv(n);
        if (!http.isEmpty())
            qputenv("http_proxy", http);
        if (!https.isEmpty())
            qputenv("https_proxy", https);
        if (!all.isEmpty())
            qputenv("all_proxy", all);
    }

private slots:
    void proxyForScheme_data()
    {
        QTest::addColumn<QByteArray>("http");
        QTest::addColumn<QByteArray>("https");
        QTest::addColumn<QByteArray>("all");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("expected"); // host:port, empty for none
        QTest::newRow("http entry") << QByteArray("http://10.0.0.1:8080") << QByteArray("http://10.0.0.2:3128")
                                    << QByteArray() << "http" << "10.0.0.1:8080";
        QTest::newRow("https entry") << QByteArray("http://10.0.0.1:8080") << QByteArray("http://10.0.0.2:3128")
                                     << QByteArray() << "https" << "10.0.0.2:3128";
        // An https entry does not serve http, so no proxy is found for that scheme.
        QTest::newRow("only https names no http proxy") << QByteArray() << QByteArray("http://10.0.0.2:3128")
                                                        << QByteArray() << "http" << "";
        QTest::newRow("entry without scheme serves all") << QByteArray() << QByteArray() << QByteArray("10.0.0.3:1080")
                                                         << "http" << "10.0.0.3:1080";
        QTest::newRow("no proxy") << QByteArray() << QByteArray() << QByteArray() << "http" << "";
        // A host without a port counts as no proxy at all; no default port is filled in.
        QTest::newRow("no port") << QByteArray("http://10.0.0.1") << QByteArray() << QByteArray() << "http" << "";
    }
    void proxyForScheme()
    {
        QFETCH(QByteArray, http);
        QFETCH(QByteArray, https);
        QFETCH(QByteArray, all);
        QFETCH(QString, scheme);
        QFETCH(QString, expected);
        setProxies(http, https, all);
        QString host;
        // A value the lookup has to overwrite: it sets the port to 0 when it finds nothing.
        int port = -1;
        const bool found = ie_proxyhost(scheme, host, port);
        QCOMPARE(found, !expected.isEmpty());
        // Joins host and port the way the table writes them, with an empty text for no proxy, so
        // one comparison covers both outcomes.
        QCOMPARE(found ? host + ':' + QString::number(port) : QString(), expected);
        if (!found)
            QCOMPARE(port, 0);
        // Leaves no proxy behind for the tests that follow.
        setProxies({}, {}, {});
    }

    // The login browser's cookies reach the rules: HTTP-only ones only through the extended
    // lookup; other hosts, paths and expired cookies stay out.
    void cookieStore()
    {
        // The folder below tmp has not been created yet, so the first lookup runs without any
        // cookie store.
        browser_setprofiledir(tmp.path() + "/profile");
        QString cookies = "stale";
        QVERIFY(!ie_cookie_ex("http://www.example.com/", cookies));
        QCOMPARE(cookies, QString());
        // The first of the two switches marks the cookie HTTP-only, which is why sid is missing
        // from the plain lookup further down. The last argument is the expiry time: 0 sets none,
        // while the 1000 of the cookie "old" lies far in the past.
        QVERIFY(browser_storecookie(".example.com", "/", "sid", "42", true, false, 0));
        QVERIFY(browser_storecookie("www.example.com", "/", "lang", "zh", false, false, 0));
        QVERIFY(browser_storecookie("www.example.com", "/admin", "adm", "1", false, false, 0));
        QVERIFY(browser_storecookie("other.org", "/", "x", "y", false, false, 0));
        QVERIFY(browser_storecookie("www.example.com", "/", "old", "v", false, false, 1000));
        // The answer is false although cookies were found; the result is in the text. Cookie adm
        // stays out because its path does not cover this page, x because of its host and old
        // because it has expired.
        QVERIFY(!ie_cookie_ex("http://www.example.com/page.html", cookies));
        QCOMPARE(cookies, QString("sid=42; lang=zh"));
        ie_cookie("http://www.example.com/page.html", cookies);
        QCOMPARE(cookies, QString("lang=zh"));
        // Stored again: replaced; an empty value removes it.
        QVERIFY(browser_storecookie("www.example.com", "/", "lang", "en", false, false, 0));
        QVERIFY(browser_storecookie(".example.com", "/", "sid", QString(), true, false, 0));
        // This page lies under /admin, so adm appears now; sid is gone and lang has its new value.
        ie_cookie_ex("http://www.example.com/admin/x", cookies);
        QCOMPARE(cookies, QString("adm=1; lang=en"));
    }

    // A rule gets the cookies a browser would send to its login page and no others: a host's own
    // cookie stays with that host, a path covers its own folder only.
    void cookieScope_data()
    {
        // A domain with a leading dot covers the host itself and the hosts below it; without the
        // dot it means that one host only.
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("sent");
        QTest::newRow("domain cookie, host below") << ".example.com" << "/" << "http://www.example.com/" << true;
        QTest::newRow("domain cookie, the domain itself") << ".example.com" << "/" << "http://example.com/" << true;
        // Host names are compared without regard to case.
        QTest::newRow("host cookie, same host") << "example.com" << "/" << "http://EXAMPLE.com/a" << true;
        QTest::newRow("host cookie, host below") << "example.com" << "/" << "http://www.example.com/" << false;
        // The host ends in the same letters, but not at a dot, so comparing the ends of the texts
        // alone would wrongly accept it.
        QTest::newRow("domain cookie, look-alike host") << ".example.com" << "/" << "http://badexample.com/" << false;
        QTest::newRow("path, page in its folder") << "example.com" << "/admin" << "http://example.com/admin/x" << true;
        QTest::newRow("path, the page itself") << "example.com" << "/admin" << "http://example.com/admin" << true;
        QTest::newRow("path, folder with slash") << "example.com" << "/admin/" << "http://example.com/admin/x" << true;
        // The address starts with /admin, but the next character is not a slash, so it is another
        // folder.
        QTest::newRow("path, longer name") << "example.com" << "/admin" << "http://example.com/administrator" << false;
        // The browser keeps a host in its ASCII form and a path as it was sent, percent-encoded; the
        // login page's address shows both as the user reads them.
        QTest::newRow("domain cookie, Chinese host below") << ".xn--fiqs8s.com" << "/" << "http://www.中国.com/" << true;
        QTest::newRow("host cookie, Chinese host") << "xn--fiqs8s.com" << "/" << "http://中国.com/login" << true;
        QTest::newRow("host cookie, other Chinese host") << "xn--fiqs8s.com" << "/" << "http://中文.com/" << false;
        // The codes are the UTF-8 bytes of 新闻, so the stored path and the address name the same
        // folder.
        QTest::newRow("path in Chinese") << "example.com" << "/%E6%96%B0%E9%97%BB" << "http://example.com/新闻/a"
                                         << true;
        QTest::newRow("path in Chinese, other folder") << "example.com" << "/%E6%96%B0%E9%97%BB"
                                                       << "http://example.com/新/a" << false;
        // The reverse case: the stored path is plain text and the address is encoded.
        QTest::newRow("path in Chinese, kept as text") << "example.com" << "/新闻" << "http://example.com/%E6%96%B0%E9%97%BB/a"
                                                       << true;
    }
    void cookieScope()
    {
        QFETCH(QString, domain);
        QFETCH(QString, path);
        QFETCH(QString, url);
        QFETCH(bool, sent);
        // Each row gets its own empty profile; in a shared one the cookie of an earlier row could
        // be sent and hide a failure.
        QTemporaryDir profile;
        browser_setprofiledir(profile.path());
        QVERIFY(browser_storecookie(domain, path, "k", "v", false, false, 0));
        QString cookies;
        // False is expected whether or not the cookie is sent, so only the text decides the row.
        QVERIFY(!ie_cookie_ex(url, cookies));
        QCOMPARE(cookies, sent ? QString("k=v") : QString());
    }
};

// The tests need an application object but no window system.
QTEST_GUILESS_MAIN(TstBrowser)
#include "tst_browser.moc"
