// URL helpers: cleaning, resolving, normalising, encoding and decoding.
#include "core/url.h"
#include "core/records.h"
#include <QtTest>

// Runs the URL helpers over tables of addresses and compares their results with literal expected
// text. Qt Test calls each slot ending in _data first, then runs the slot of the same name once
// per row, where QFETCH reads the columns by name and type. Most slots check returned strings;
// absoluteList and the link-fixing slots pass a string that the helper rewrites in place and also
// check its bool result. The class has no members, so rows and slots depend on no order among
// themselves.
class TstUrl : public QObject {
    Q_OBJECT
private slots:
    void clean_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        // The C++ literal stands for http:\/\/a.com\/x, the way script strings write slashes; each
        // \/ becomes / and &amp; becomes &.
        QTest::newRow("entities and escaped slashes") << "http:\\/\\/a.com\\/x?a=1&amp;b=2" << "http://a.com/x?a=1&b=2";
        QTest::newRow("first line only") << "http://a.com/x\r\nmore text" << "http://a.com/x";
        // The question mark is the border: \d\x.php turns into /d/x.php, while the backslash in
        // p=a\b is data and must survive.
        QTest::newRow("backslashes before the query") << "http://a.com\\d\\x.php?p=a\\b" << "http://a.com/d/x.php?p=a\\b";
        // Outer blanks stay when there is an address between them; only text made of nothing but
        // blanks, as in the last row, comes back empty.
        QTest::newRow("not trimmed") << " http://a.com/ " << " http://a.com/ ";
        QTest::newRow("local file address") << "file://localhost/C:/dir/a.html" << "C:/dir/a.html";
        // U+3000, the ideographic space, counts as a blank here just as tab and space do.
        QTest::newRow("blank") << "\t\u3000 " << "";
    }
    void clean()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(url_clean(url), expected);
    }

    void parts_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("dir");
        QTest::newRow("page") << "https://a.com/d/p.html?x=1" << "https://" << "https://a.com" << "https://a.com/d/";
        QTest::newRow("no scheme") << "a.com/d/p.html" << "http://" << "http://a.com" << "http://a.com/d/";
        // The folder ends in a slash even when the address has no path, so a file name can be
        // appended directly; the root has no closing slash.
        QTest::newRow("host alone") << "http://a.com" << "http://" << "http://a.com" << "http://a.com/";
        QTest::newRow("host and query") << "http://a.com?u=x/y" << "http://" << "http://a.com" << "http://a.com/";
        QTest::newRow("slash in query") << "http://a.com/d/p.php?u=b/c" << "http://" << "http://a.com" << "http://a.com/d/";
        QTest::newRow("local path") << "C:\\web\\p.html" << "http://" << "C:" << "C:/web/";
        QTest::newRow("ftp") << "ftp://h.net:21/pub/f.zip" << "ftp://" << "ftp://h.net:21" << "ftp://h.net:21/pub/";
    }
    void parts()
    {
        QFETCH(QString, url);
        QFETCH(QString, scheme);
        QFETCH(QString, root);
        QFETCH(QString, dir);
        QCOMPARE(url_scheme(url), scheme);
        QCOMPARE(url_schemecolon(url), scheme.chopped(2));
        QCOMPARE(url_root(url), root);
        QCOMPARE(url_dir(url), dir);
    }

    void resolve_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expected");
        // The base has a file name, a query and a fragment, so each row shows which of the three a
        // kind of link keeps.
        const QString page = "https://a.com/news/p.html?id=3#top";
        // An empty link returns the base unchanged, with #top. A link of blanks only, further
        // down, keeps the query but loses the fragment.
        QTest::newRow("empty link") << page << "" << page;
        QTest::newRow("scheme-relative") << page << "//cdn.b.com/i.png" << "https://cdn.b.com/i.png";
        QTest::newRow("root-relative") << page << "/img/i.png" << "https://a.com/img/i.png";
        QTest::newRow("own scheme") << page << "ftp://f.com/x" << "ftp://f.com/x";
        QTest::newRow("bare file name") << page << "q.html" << "https://a.com/news/q.html";
        // The new query replaces ?id=3 and drops #top, but the file name p.html stays; joining it
        // to the folder would lose the page.
        QTest::newRow("only a query") << page << "?page=2" << "https://a.com/news/p.html?page=2";
        QTest::newRow("only a fragment") << page << "#end" << "https://a.com/news/p.html?id=3#end";
        QTest::newRow("host page") << "http://a.com" << "x.html" << "http://a.com/x.html";
        // Dot segments go as in a browser, so one page has one address.
        QTest::newRow("parent of the folder") << "http://a.com/utf8/list.html" << "../utf8/art/5210.html"
                                              << "http://a.com/utf8/art/5210.html";
        QTest::newRow("root-relative with dots") << page << "/a/./b/../c.html" << "https://a.com/a/c.html";
        // The page lies in /news/, so the first .. reaches the root; the other two find nothing to
        // remove and are dropped, leaving the host in place.
        QTest::newRow("above the host") << page << "../../../x.html" << "https://a.com/x.html";
        QTest::newRow("own scheme with dots") << page << "http://b.com/x/../y" << "http://b.com/y";
        QTest::newRow("ends in a parent") << page << "sub/.." << "https://a.com/news/";
        // Only the .. before q is resolved, which removes news. Dots after the question mark or
        // the hash are data and stay as written.
        QTest::newRow("query keeps its dots") << page << "../q?u=/a/../b#/../c" << "https://a.com/q?u=/a/../b#/../c";
        // Every scheme form, as a browser reads it: addresses of other schemes stay as written.
        QTest::newRow("javascript") << page << "javascript:void(0)" << "javascript:void(0)";
        QTest::newRow("javascript with blanks and capitals") << page << " JavaScript:go(1) " << "JavaScript:go(1)";
        // The line break has to go before the scheme is looked for; otherwise java\nscript:go(1)
        // would be joined to the page's folder as a relative path.
        QTest::newRow("javascript split by a line break") << page << "java\nscript:go(1)" << "javascript:go(1)";
        QTest::newRow("data") << page << "data:text/html,<b>x</b>" << "data:text/html,<b>x</b>";
        QTest::newRow("mailto") << page << "mailto:a@b.com" << "mailto:a@b.com";
        QTest::newRow("about") << page << "about:blank" << "about:blank";
        QTest::newRow("tel") << page << "tel:+86-10-1234" << "tel:+86-10-1234";
        // After its first letter a scheme may hold digits, plus, minus and dot, so the test for
        // one must accept more than letters.
        QTest::newRow("scheme with digits and signs") << page << "view-source+x.1:y" << "view-source+x.1:y";
        QTest::newRow("own scheme without a host") << page << "urn:isbn:123" << "urn:isbn:123";
        // With the page's own scheme and no double slash, the rest is a relative link: q.html
        // joins /news/. With a different web scheme, as in http:b.com/x below, the rest begins
        // with a host.
        QTest::newRow("page's own scheme without slashes") << page << "https:q.html" << "https://a.com/news/q.html";
        QTest::newRow("page's own scheme, one slash") << page << "https:/img/i.png" << "https://a.com/img/i.png";
        QTest::newRow("another web scheme without slashes") << page << "http:b.com/x" << "http://b.com/x";
        QTest::newRow("another web scheme, one slash") << page << "http:/b.com/x" << "http://b.com/x";
        // A single letter before the colon is taken for a drive, so the link is joined to the
        // folder like a relative path.
        QTest::newRow("a drive is no scheme") << page << "C:/x.html" << "https://a.com/news/C:/x.html";
        // The slash comes before the colon, so a/b cannot be a scheme and the colon is part of a
        // file name.
        QTest::newRow("colon later in the path") << page << "a/b:c.html" << "https://a.com/news/a/b:c.html";
        QTest::newRow("blank link") << page << "  " << "https://a.com/news/p.html?id=3";
        // Blanks at the ends are trimmed, while tabs and line breaks are also removed from the
        // middle, which joins the pieces into q.html.
        QTest::newRow("tab and line break inside") << page << " q\t.ht\r\nml " << "https://a.com/news/q.html";
        // Hosts written as IPv6 literals.
        const QString v6 = "http://[::1]:8080/d/p.html?x=1";
        // The colons inside the brackets are neither a scheme's end nor a port's start, and the
        // port after the bracket belongs to the root: /d/ is left by .. and [::1]:8080 stays.
        QTest::newRow("IPv6 page, relative") << v6 << "../x.html" << "http://[::1]:8080/x.html";
        QTest::newRow("IPv6 page, rooted") << v6 << "/y.html" << "http://[::1]:8080/y.html";
        QTest::newRow("IPv6 page, query") << v6 << "?p=2" << "http://[::1]:8080/d/p.html?p=2";
        QTest::newRow("IPv6 link, scheme-relative") << page << "//[fe80::1]:81/z" << "https://[fe80::1]:81/z";
        QTest::newRow("IPv6 link, own scheme") << page << "http://[2001:db8::1]/a/../b" << "http://[2001:db8::1]/b";
        QTest::newRow("IPv6 host alone") << "http://[::1]:8080" << "a.html" << "http://[::1]:8080/a.html";
    }
    void resolve()
    {
        QFETCH(QString, base);
        QFETCH(QString, link);
        QFETCH(QString, expected);
        QCOMPARE(url_resolve(base, link), expected);
    }

    // The address a page's links are resolved against: its first base element with an address,
    // when that is an address of the web.
    void pageBase_data()
    {
        QTest::addColumn<QString>("pageurl");
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("expected");
        const QString page = "https://a.com/news/p.html?id=3";
        QTest::newRow("no base") << page << "<head><title>t</title></head>" << page;
        // The base address may itself be relative; it is resolved against the page address before
        // it is returned.
        QTest::newRow("relative folder") << page << "<head><base href=\"/other/\"></head>" << "https://a.com/other/";
        // An unquoted value ends at the blank before target, and tag and attribute names match in
        // either case.
        QTest::newRow("other host, unquoted, capitals") << page << "<BASE HREF=http://b.com/x/ target=_top>"
                                                        << "http://b.com/x/";
        QTest::newRow("single quotes, more attributes") << page << "<base target='_blank' href='../up/'>"
                                                        << "https://a.com/up/";
        // The first base has no href and is passed over, the second supplies the address, and the
        // third no longer counts.
        QTest::newRow("first with an address") << page << "<base target=_top><base href=\"/y/\"><base href=\"/z/\">"
                                               << "https://a.com/y/";
        // &#47; is a slash, so the entities must be decoded before resolving; the value is then
        // /e/, relative to the root.
        QTest::newRow("entities") << page << "<base href=\"&#47;e&#47;\">" << "https://a.com/e/";
        QTest::newRow("IPv6 base") << page << "<base href=\"http://[::1]:81/b/\">" << "http://[::1]:81/b/";
        // The tag name has to end right after base, or basefont would match. With no usable base
        // the page address comes back whole, query included.
        QTest::newRow("basefont is no base") << page << "<basefont href=\"/f/\">" << page;
        QTest::newRow("script base ignored") << page << "<base href=\"javascript:alert(1)\">" << page;
        QTest::newRow("data base ignored") << page << "<base href=\"data:text/html,x\">" << page;
        QTest::newRow("local base ignored") << page << "<base href=\"file:///etc/\">" << page;
        // The base is a valid web address here, but a page on a drive keeps its own address
        // regardless.
        QTest::newRow("local page keeps its folder") << "C:/site/list.html" << "<base href=\"http://b.com/\">"
                                                     << "C:/site/list.html";
        QTest::newRow("unended tag") << page << "<base href=\"/y/\"" << page;
        // A base counts only before the body starts, and the capital BODY shows that this border
        // is found in either case.
        QTest::newRow("in the body") << page << "<head></head><BODY><base href=\"/y/\">" << page;
    }
    void pageBase()
    {
        QFETCH(QString, pageurl);
        QFETCH(QString, html);
        QFETCH(QString, expected);
        QCOMPARE(page_base(pageurl, html), expected);
    }

    void normalize_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("parent segment") << "a/b/../c" << "a/c";
        // Without a scheme the first segment is treated as the host, so it is never removed by dot
        // segments, as the next row shows with two dots.
        QTest::newRow("current segment at host") << "host/./x" << "host/x";
        QTest::newRow("nothing above the host") << "host/../x" << "host/x";
        QTest::newRow("with scheme") << "http://h.com/a/b/./../c/d.html" << "http://h.com/a/c/d.html";
        // Segments a and b are taken up, each .. removes one of them, and c then follows the host
        // directly.
        QTest::newRow("two parents") << "http://h.com/a/b/../../c" << "http://h.com/c";
        QTest::newRow("query untouched") << "http://h.com/a/../b?x=/../y" << "http://h.com/b?x=/../y";
        // Backslashes must count as separators before dots are resolved: \a\..\b is read as
        // /a/../b and gives /b.
        QTest::newRow("backslashes") << "http://h.com\\a\\..\\b" << "http://h.com/b";
        // Only a segment that is exactly one or two dots is special; .well is an ordinary name,
        // which the .. after it removes.
        QTest::newRow("dot file is a segment") << "http://h.com/.well/../x" << "http://h.com/x";
        QTest::newRow("trailing current") << "http://h.com/a/." << "http://h.com/a/";
        QTest::newRow("fragment untouched") << "http://h.com/a/../b#/../c" << "http://h.com/b#/../c";
        // The drive is kept like a host, and b is removed by the .. behind it.
        QTest::newRow("drive path") << "C:/a/b/../c.txt" << "C:/a/c.txt";
    }
    void normalize()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(url_normalize(url), expected);
    }

    void absoluteList()
    {
        // One entry per line: blanks around an address, an empty line, a full address, one covered
        // by the exception, a scheme-relative one and one that climbs a folder.
        QString links = " /a.html \r\n\r\nb/c.html\r\nhttp://x.com/y\r\nskip/me.html\r\n//cdn.com/z.js\r\n../up.html\r\n";
        // The exception list has empty lines at both ends, which must not match every link. SKIP/
        // matches skip/me.html despite its case, so that entry stays relative.
        QVERIFY(urls_absolute("http://h.com/d/p.html", "\r\nSKIP/\r\n", links));
        // The line breaks become #-0-# between entries. The empty second line remains as an empty
        // entry, hence two separators in a row, and the final line break adds none.
        QCOMPARE(links, QString("http://h.com/a.html#-0-##-0-#http://h.com/d/b/c.html#-0-#http://x.com/y"
                                "#-0-#skip/me.html#-0-#http://cdn.com/z.js#-0-#http://h.com/up.html"));
        QString none = "a.html";
        // A blank page address gives false and must leave the caller's list as it was.
        QVERIFY(!urls_absolute(" ", "", none));
        QCOMPARE(none, QString("a.html"));
        QString blank = " \r\n";
        QVERIFY(!urls_absolute("http://h.com/", "", blank));
    }

    void fixLinks()
    {
        QString html = "<img src=\"/i/a.png\"><a href='x.html'>x</a><a href=x.html>y</a>"
                       "<a href=\"http://o.com/\">o</a><img src=\"keep/b.png\"><a href=\"?p=2\">2</a>";
        // The third argument names the attributes, separated by a bar, and the fourth holds the
        // exceptions; keep/ leaves keep/b.png relative.
        QVERIFY(links_fix("http://h.com/d/p.html", html, "src|href", "keep/"));
        // Each value keeps its own quoting, whether double, single or none, because only the
        // address between the delimiters is exchanged.
        QCOMPARE(html, QString("<img src=\"http://h.com/i/a.png\"><a href='http://h.com/d/x.html'>x</a>"
                               "<a href=http://h.com/d/x.html>y</a><a href=\"http://o.com/\">o</a>"
                               "<img src=\"keep/b.png\"><a href=\"http://h.com/d/p.html?p=2\">2</a>"));
        QString plain = "<p>no links</p>";
        QVERIFY(!links_fix("http://h.com/", plain, "src|href", ""));
        QVERIFY(!links_fix("http://h.com/", plain, "", ""));
        // From the collection rule: its attribute names and exception lines.
        TRDataCj rule;
        // This overload takes the attribute names from urlattr and the exceptions from ljxzlw.
        // Since src is not named, c.png stays relative.
        rule.urlattr = "href";
        rule.ljxzlw = "keep/";
        QString page = "<a href=\"keep/a.html\">k</a><a href=\"b.html\">b</a><img src=\"c.png\">";
        QVERIFY(links_fix("http://h.com/d/", page, rule));
        QCOMPARE(page, QString("<a href=\"keep/a.html\">k</a><a href=\"http://h.com/d/b.html\">b</a><img src=\"c.png\">"));
    }

    // Each value is replaced where it was found, so an attribute name that holds the value
    // stays whole, and equal attributes elsewhere are each fixed once.
    void fixLinksInPlace_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("fixed");
        // The text ref also occurs inside href. Replacing its first occurrence in the tag would
        // damage the attribute name instead of the value.
        QTest::newRow("value inside the name") << "<a href=\"ref\">r</a>" << "<a href=\"http://h.com/d/ref\">r</a>";
        QTest::newRow("image value inside the name") << "<img src=\"s\">" << "<img src=\"http://h.com/d/s\">";
        QTest::newRow("unquoted value inside the name") << "<a href=f>f</a>" << "<a href=http://h.com/d/f>f</a>";
        // Replacing by text across the page would put the folder in front of the first link twice;
        // each value must be handled at its own position.
        QTest::newRow("same link twice") << "<a href=\"x.html\">1</a><a href=\"x.html\">2</a>"
                                         << "<a href=\"http://h.com/d/x.html\">1</a><a href=\"http://h.com/d/x.html\">2</a>";
        // The blanks are not part of the address, so they stay between the quotes on both sides of
        // the resolved link.
        QTest::newRow("blanks inside the quotes") << "<a href=\" y.html \">y</a>"
                                                  << "<a href=\" http://h.com/d/y.html \">y</a>";
        // The value is decoded before it is resolved and written back with a plain &, not with the
        // entity.
        QTest::newRow("entity in the value") << "<a href=\"a?b=1&amp;c=2\">a</a>"
                                             << "<a href=\"http://h.com/d/a?b=1&c=2\">a</a>";
        // Addresses of other schemes get no page folder in front of them.
        QTest::newRow("script link stays") << "<a href=\"javascript:go(1)\">g</a><a href=\"g.html\">h</a>"
                                           << "<a href=\"javascript:go(1)\">g</a><a href=\"http://h.com/d/g.html\">h</a>";
        // Nothing in this row changes, yet fixLinksInPlace expects true: the result reports that
        // links were found, not that the text differs.
        QTest::newRow("mail and data links stay") << "<a href='mailto:a@b.c'>m</a><img src=\"data:image/png;base64,AA\">"
                                                  << "<a href='mailto:a@b.c'>m</a><img src=\"data:image/png;base64,AA\">";
    }
    void fixLinksInPlace()
    {
        QFETCH(QString, html);
        QFETCH(QString, fixed);
        QVERIFY(links_fix("http://h.com/d/p.html", html, "src|href", ""));
        QCOMPARE(html, fixed);
    }

    void fixManyLinks()
    {
        // Every link fixed in one pass over the page: once every fixed link copied the page.
        QString html;
        QString expected;
        // The number appears twice in each line, and one arg call fills both places. The page
        // grows to about 1.9 million characters, so copying it for each of 40000 links would move
        // some 75 billion.
        for (int i = 0; i < 40000; ++i) {
            html += QString("<li><a href=\"a/%1.html\">item %1</a></li>\n").arg(i);
            expected += QString("<li><a href=\"http://h.com/d/a/%1.html\">item %1</a></li>\n").arg(i);
        }
        // The clock starts after both texts are built, so the limit covers links_fix alone; on
        // failure the message gives the milliseconds taken.
        QElapsedTimer timer;
        timer.start();
        QVERIFY(links_fix("http://h.com/d/p.html", html, "href", ""));
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(html, expected);
    }

    void names()
    {
        QCOMPARE(url_nofragment("http://a.com/x#y#z"), QString("http://a.com/x"));
        // The extension keeps its dot and its case and is looked for only after the last slash;
        // the dot in d.x therefore gives nothing for the next address.
        QCOMPARE(url_ext("http://a.com/d.x/f.JPG"), QString(".JPG"));
        QCOMPARE(url_ext("http://a.com/d.x/file"), QString());
        // The query is not cut off here. Characters that Windows file names cannot hold are
        // escaped instead, so ? becomes %3f and | becomes %7c.
        QCOMPARE(url_ext("f.php?a|b"), QString(".php%3fa%7cb"));
        // The question mark is part of the name for this helper too, so .jpg after it is kept.
        QCOMPARE(url_name("http://a.com/d/f?.jpg"), QString("f%3f.jpg"));
        QCOMPARE(url_name("C:\\d\\f.jpg"), QString("f.jpg"));
        QCOMPARE(url_name("plain"), QString("plain"));
    }

    void encode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("codepage");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("form");
        QTest::newRow("blank") << "a b" << 0 << "a%20b" << "a+b";
        QTest::newRow("utf-8") << "中" << 65001 << "%e4%b8%ad" << "%e4%b8%ad";
        QTest::newRow("gbk") << "中" << 936 << "%d6%d0" << "%d6%d0";
        // url_encode leaves / ? = and & working as separators but escapes the hash, which would
        // otherwise start a fragment. form_encode treats the text as one value and escapes all of
        // them.
        QTest::newRow("reserved") << "a/b?c=d&e#f" << 0 << "a/b?c=d&e%23f" << "a%2fb%3fc%3dd%26e%23f";
        QTest::newRow("url escapes") << "\"%*+<>[\\]^`{|}" << 0 << "%22%25%2a%2b%3c%3e%5b%5c%5d%5e%60%7b%7c%7d"
                                     << "%22%25*%2b%3c%3e%5b%5c%5d%5e%60%7b%7c%7d";
        // The two encoders differ on two characters here: the address form escapes * and keeps ~,
        // the form encoding does the reverse.
        QTest::newRow("form keeps") << "!$'()*-.@_~" << 0 << "!$'()%2a-.@_~" << "!$'()*-.@_%7e";
        // GBK has no code for U+00A0; the address form then shows a question mark, while the form
        // encoding treats it as a blank and writes a plus.
        QTest::newRow("no-break space in gbk") << "a\u00A0b" << 936 << "a?b" << "a+b";
        QTest::newRow("unknown code page is ANSI") << "中" << 20261 << "%d6%d0" << "%d6%d0";
    }
    void encode()
    {
        QFETCH(QString, text);
        QFETCH(int, codepage);
        QFETCH(QString, url);
        QFETCH(QString, form);
        QCOMPARE(url_encode(text, codepage), url);
        QCOMPARE(form_encode(text, codepage), form);
    }

    void encodeAnsi()
    {
        // There is no code page argument: the characters become GBK bytes and the blank a plus,
        // matching what form_encode gives for 936.
        QCOMPARE(url_encode_ansi("中 文"), QString("%d6%d0+%ce%c4"));
    }

    void decode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("codepage");
        QTest::addColumn<QString>("expected");
        QTest::newRow("utf-8 character") << "%E4%B8%AD" << 65001 << "中";
        QTest::newRow("gbk character") << "%d6%d0+x" << 936 << "中 x";
        // %zz has no hex digits and %4 ends too early, so both are copied literally instead of
        // being dropped.
        QTest::newRow("bad escape copied") << "100%zz%4" << 65001 << "100%zz%4";
        QTest::newRow("nothing to decode") << "a-b" << 65001 << "a-b";
        // Characters that are already decoded pass through between escapes, while the three
        // escaped bytes after them are still joined into one UTF-8 character.
        QTest::newRow("wide characters kept") << "中文%20%E6%96%87" << 65001 << "中文 文";
        // The second byte of this GBK character is 0x40, a plain @ in the text. Converting the
        // escaped byte alone would lose the pair B9 40, so plain bytes must be gathered with it.
        QTest::newRow("gbk trail byte is ascii") << "%B9@" << 936 << "笯";
    }
    void decode()
    {
        QFETCH(QString, text);
        QFETCH(int, codepage);
        QFETCH(QString, expected);
        QCOMPARE(url_decodecs(text, codepage), expected);
    }

    void decodeRepair()
    {
        // UTF-8 bytes of a name that were read as GBK come back as the name.
        QCOMPARE(url_decodecp("涓嬭浇.zip", 65001), QString("下载.zip"));
        // A correct name must not be repaired: its GBK bytes D6 D0 CE C4 are not valid UTF-8, so
        // it comes back unchanged.
        QCOMPARE(url_decodecp("中文.txt", 65001), QString("中文.txt"));
        QCOMPARE(url_decodecp("%E4%B8%AD.txt", 65001), QString("中.txt"));
        QCOMPARE(url_decodecp("", 65001), QString());
    }

    void query_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("codepage");
        QTest::addColumn<QString>("expected");
        // A part without an equals sign stays bare; no = is added to it.
        QTest::newRow("pair then bare part") << "a=1&flag" << 65001 << "a=1&flag";
        QTest::newRow("encoded in code page") << "q=中 文&amp;t=x" << 936 << "q=%d6%d0+%ce%c4&t=x";
        // The choice is made per value: q already holds escapes and stays, even though they are
        // UTF-8 bytes with capital digits, while r is encoded in the given code page.
        QTest::newRow("already encoded stays") << "q=%E4%B8%AD&r=中" << 936 << "q=%E4%B8%AD&r=%d6%d0";
        QTest::newRow("empty parts dropped") << "&&a=1&&" << 65001 << "a=1";
        QTest::newRow("empty") << "" << 65001 << "";
    }
    void query()
    {
        QFETCH(QString, query);
        QFETCH(int, codepage);
        QFETCH(QString, expected);
        QCOMPARE(query_encode(query, codepage), expected);
    }

    void reencode_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("codepage");
        QTest::addColumn<QString>("expected");
        // Path and query use different encodings: the path becomes UTF-8 whatever the code page
        // given, and only the query follows 936.
        QTest::newRow("raw path in utf-8, query in gbk")
            << "http://a.com/中/x.php?k=中" << 936 << "http://a.com/%e4%b8%ad/x.php?k=%d6%d0";
        // One escape in the path marks it as encoded, so even the raw blank before x is left
        // alone; escaping again would turn %E4 into %25E4.
        QTest::newRow("encoded path stays") << "http://a.com/%E4%B8%AD x/" << 936 << "http://a.com/%E4%B8%AD x/";
        QTest::newRow("no query") << "http://a.com/a b" << 936 << "http://a.com/a%20b";
        // An IPv6 host keeps its brackets: encoded, they name no host.
        QTest::newRow("IPv6 host") << "http://[::1]:8080/中 x?k=中" << 936 << "http://[::1]:8080/%e4%b8%ad%20x?k=%d6%d0";
        QTest::newRow("IPv6 host alone") << "http://[fe80::1]" << 936 << "http://[fe80::1]";
        // Brackets are kept only around a host; in a path they are escaped like other reserved
        // characters.
        QTest::newRow("brackets in the path") << "http://a.com/[1]" << 936 << "http://a.com/%5b1%5d";
        QTest::newRow("blank") << " \u3000" << 936 << "";
    }
    void reencode()
    {
        QFETCH(QString, url);
        QFETCH(int, codepage);
        QFETCH(QString, expected);
        QCOMPARE(url_reencode(url, codepage), expected);
    }
};

// This main creates no application object, so the tests here cannot rely on an event loop. The moc
// output is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TstUrl)
#include "tst_url.moc"
