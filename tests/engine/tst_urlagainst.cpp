// Links found on a page made absolute against it: a drive path stays a local path only on a page
// that is itself a local file.
#include "core/url.h"
#include "engine/work/pagefetch.h"
#include <QtTest>

// Checks how a link found on a page becomes a full address, first through url_against alone, then
// with url_clean run on the link beforehand. Qt Test runs each slot once for every row that its
// partner ending in _data supplies, so the tables hold the cases and each slot body is a single
// exact string comparison. Rows share no state and need no network or disk, so a new case is just
// one more row.
class TstUrlAgainst : public QObject {
    Q_OBJECT
private slots:
    void resolve_data()
    {
        // Column names and types must match the QFETCH lines in resolve(), and each row streams
        // its values in this order.
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expected");
        QTest::newRow("web page, drive path") << "http://h.com/d/list.html" << "C:/secret/a.html"
                                              << "http://h.com/d/C:/secret/a.html";
        QTest::newRow("https page, another drive")
            << "https://h.com/list.html" << "D:/x.txt" << "https://h.com/D:/x.txt";
        QTest::newRow("local page, drive path") << "C:/site/list.html" << "C:/site/a.html" << "C:/site/a.html";
        QTest::newRow("web page, rooted link") << "http://h.com/d/list.html" << "/etc/passwd"
                                               << "http://h.com/etc/passwd";
        QTest::newRow("web page, relative link") << "http://h.com/d/list.html" << "a.html" << "http://h.com/d/a.html";
        QTest::newRow("web page, own scheme") << "http://h.com/d/list.html" << "https://o.com/a.html"
                                              << "https://o.com/a.html";
    }
    void resolve()
    {
        QFETCH(QString, base);
        QFETCH(QString, link);
        QFETCH(QString, expected);
        QCOMPARE(url_against(base, link), expected);
    }

    // The address a list entry gets: its link cleaned, then made absolute against the list page.
    // Links as pages write them, the plain ones and the odd ones; the results were taken from
    // the slow general routine before any shortcut existed and must not move.
    void entryAddress_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expected");
        const QString page = "http://h.com/d/list.html";
        const QString query = "https://h.com/d/list.php?u=/x/y.html&p=2#f/g";
        QTest::newRow("plain relative") << page << "a.html" << "http://h.com/d/a.html";
        QTest::newRow("relative folder") << page << "r0/p1.html" << "http://h.com/d/r0/p1.html";
        QTest::newRow("current folder") << page << "./a.html" << "http://h.com/d/a.html";
        QTest::newRow("parent folder") << page << "../a.html" << "http://h.com/a.html";
        // The page has one folder to leave but the link climbs three times; the surplus steps are
        // dropped and the host stays.
        QTest::newRow("above the host") << page << "../../../a.html" << "http://h.com/a.html";
        QTest::newRow("dot segments inside") << page << "x/./y/../a.html" << "http://h.com/d/x/a.html";
        QTest::newRow("ends in a dot") << page << "x/." << "http://h.com/d/x/";
        // Only a part that is exactly one or two dots is special; a name that merely starts with a
        // dot is kept.
        QTest::newRow("dot file") << page << ".well/a.html" << "http://h.com/d/.well/a.html";
        QTest::newRow("root-relative") << page << "/a/b.html" << "http://h.com/a/b.html";
        QTest::newRow("root-relative with dots") << page << "/a/./b/../c.html" << "http://h.com/a/c.html";
        QTest::newRow("root alone") << page << "/" << "http://h.com/";
        QTest::newRow("scheme-relative") << page << "//cdn.h.com/x/../i.png" << "http://cdn.h.com/i.png";
        QTest::newRow("scheme-relative on https") << query << "//cdn.h.com/i.png" << "https://cdn.h.com/i.png";
        // Dot parts are resolved in the path only: x/.. disappears, while /../z after the question
        // mark stays as written.
        QTest::newRow("absolute") << page << "http://o.com/x/../y.html?q=/../z" << "http://o.com/y.html?q=/../z";
        QTest::newRow("absolute, capitals") << page << "HTTPS://O.com/A/b.html" << "HTTPS://O.com/A/b.html";
        QTest::newRow("other scheme") << page << "ftp://o.com/a" << "ftp://o.com/a";
        QTest::newRow("digits in the scheme") << page << "h2x://o.com/a" << "h2x://o.com/a";
        // As a browser reads them: the page's own scheme without slashes is relative, other
        // schemes are addresses of their own, a query replaces the page's query.
        QTest::newRow("one slash after the scheme") << page << "http:/o.com/a" << "http://h.com/o.com/a";
        QTest::newRow("javascript") << page << "javascript:void(0)" << "javascript:void(0)";
        QTest::newRow("mail") << page << "mailto:a@b.com" << "mailto:a@b.com";
        QTest::newRow("only a query") << query << "?page=3" << "https://h.com/d/list.php?page=3";
        // The page's query is kept and only its fragment is replaced, unlike the row above, where
        // the query goes too.
        QTest::newRow("only a fragment") << query << "#top" << "https://h.com/d/list.php?u=/x/y.html&p=2#top";
        QTest::newRow("relative on a page with a query") << query << "a.html" << "https://h.com/d/a.html";
        QTest::newRow("query keeps its dots") << page << "a.php?u=../b/./c#../d" << "http://h.com/d/a.php?u=../b/./c#../d";
        QTest::newRow("entities") << page << "a.php?x=1&amp;y=2" << "http://h.com/d/a.php?x=1&y=2";
        // Both entities stand for a slash, so the link must be decoded before it is resolved; only
        // then does it start at the root.
        QTest::newRow("numeric entity") << page << "&#47;a&#x2f;b.html" << "http://h.com/a/b.html";
        QTest::newRow("escaped slashes") << page << "\\/a\\/b.html" << "http://h.com/a/b.html";
        // Backslashes become slashes up to the question mark; the one in the query is data and
        // stays.
        QTest::newRow("backslashes before the query") << page << "a\\b\\c.html?x=\\y" << "http://h.com/d/a/b/c.html?x=\\y";
        QTest::newRow("blanks around") << page << "  a.html " << "http://h.com/d/a.html";
        QTest::newRow("blank inside") << page << "a b.html" << "http://h.com/d/a b.html";
        QTest::newRow("tab") << page << "\ta.html" << "http://h.com/d/a.html";
        QTest::newRow("line break") << page << "a.html\r\nb.html" << "http://h.com/d/a.html";
        // The ideographic space counts as blank too, so nothing is left of the link and the result
        // is the page's folder, not the page.
        QTest::newRow("blank") << page << " \u3000" << "http://h.com/d/";
        QTest::newRow("empty") << page << "" << "http://h.com/d/";
        QTest::newRow("non-ASCII") << page << "新闻/文章 1.html" << "http://h.com/d/新闻/文章 1.html";
        // An encoded slash is not decoded, so ..%2F does not act as a step to the parent folder.
        QTest::newRow("percent-encoded") << page << "%E6%96%B0/a%2F..%2Fb.html" << "http://h.com/d/%E6%96%B0/a%2F..%2Fb.html";
        // The file prefix is dropped, and the drive path left over is then relative, as on any web
        // page.
        QTest::newRow("local file address") << page << "file://localhost/C:/x.html" << "http://h.com/d/C:/x.html";
        QTest::newRow("drive path on a web page") << page << "C:/x/a.html" << "http://h.com/d/C:/x/a.html";
        QTest::newRow("drive path on a local page") << "C:/site/list.html" << "C:/x/../a.html" << "C:/a.html";
        QTest::newRow("relative on a local page") << "C:\\site\\list.html" << "a.html" << "C:/site/a.html";
        QTest::newRow("page of a host alone") << "http://h.com" << "a.html" << "http://h.com/a.html";
        QTest::newRow("page without a scheme") << "h.com/d/list.html" << "a.html" << "http://h.com/d/a.html";
        // The base ends in a slash, so d is itself the folder that the link leaves; the port is
        // kept.
        QTest::newRow("page with a port") << "http://h.com:8080/d/" << "../a.html" << "http://h.com:8080/a.html";
        QTest::newRow("page with entities") << "http://h.com/d/l.php?a=1&amp;b=/2" << "a.html" << "http://h.com/d/a.html";
        QTest::newRow("empty page") << "" << "a.html" << "http:///a.html";
    }
    void entryAddress()
    {
        QFETCH(QString, base);
        QFETCH(QString, link);
        QFETCH(QString, expected);
        // Cleaning comes first because entities and backslashes can hide the slashes that decide
        // how the link is resolved. The base is passed uncleaned.
        QCOMPARE(url_against(base, url_clean(link)), expected);
    }
};

QTEST_GUILESS_MAIN(TstUrlAgainst)
#include "tst_urlagainst.moc"
