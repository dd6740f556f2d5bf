// Where the entries of a list run lead: links resolved as a browser resolves them (the page's
// base element, links of other schemes, IPv6 hosts), pages read from local files that never
// feed a request to the web, and list pages far larger than usual.
#include "core/article.h"
#include "core/regex.h"
#include "engine/work/listcollect.h"
#include "peers/httpfixture.h"
#include "support/testsupport.h"
#include "workfixture.h"
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <memory>

namespace {
const QString kListTitle = QStringLiteral("<li><a href=\"<%fileid%>\"><%title%></a></li>");

peers::CannedPage page(const QByteArray &body)
{
    peers::CannedPage p;
    p.body = body;
    return p;
}

// A list page whose head holds a base element, with links of every scheme a page may write.
QByteArray basedpage(const QByteArray &base)
{
    return "<html><head><base href=\"" + base + "\"><title>t</title></head><body><ul>"
           "<li><a href=\"a.html\">甲</a></li>"
           "<li><a href=\"javascript:void(0)\">乙</a></li>"
           "<li><a href=\" JavaScript:alert(1)\">乙二</a></li>"
           "<li><a href=\"data:text/html,x\">丙</a></li>"
           "<li><a href=\"mailto:a@b.com\">丁</a></li>"
           "<li><a href=\"about:blank\">戊</a></li>"
           "<li><a href=\"tel:+86123\">己</a></li>"
           "<li><a href=\"?p=2\">庚</a></li>"
           "<li><a href=\"../up.html\">辛</a></li>"
           "</ul></body></html>";
}

bool anyRequestHolds(const peers::HttpFixture &web, const QByteArray &word)
{
    for (const peers::RecordedRequest &r : web.requests())
        if (r.target.toLower().contains(word))
            return true;
    return false;
}
} // namespace

class TstListLinks : public QObject {
    Q_OBJECT
    TDM *dm = nullptr;
    WorkFixture fx;

    // The loopback site of one row: on 127.0.0.1, or on ::1.
    std::unique_ptr<peers::HttpFixture> site(const QString &host)
    {
        auto web = std::make_unique<peers::HttpFixture>();
        if (!web->start_on(host))
            return nullptr;
        return web;
    }

private slots:
    void initTestCase() { dm = new TDM(this); }
    void init()
    {
        QVERIFY(fx.setup());
        trycount = 1;
    }
    void cleanup() { fx.teardown(); }

    // The links of the list page are resolved against its base element; links of schemes no
    // transfer speaks give no row; an IPv6 host is reached with its brackets as they are.
    void entriesAsABrowserResolvesThem_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("base"); // the base element's href, relative to the site
        QTest::addColumn<QStringList>("links"); // stored, in id order
        QTest::newRow("base folder") << "127.0.0.1" << "/other/"
                                     << QStringList{"/up.html", "/other/?p=2", "/other/a.html"};
        QTest::newRow("base page with a query") << "127.0.0.1" << "/other/x.php?q=1"
                                                << QStringList{"/up.html", "/other/x.php?p=2", "/other/a.html"};
        QTest::newRow("IPv6 host, base folder") << "::1" << "/other/"
                                                << QStringList{"/up.html", "/other/?p=2", "/other/a.html"};
    }
    void entriesAsABrowserResolvesThem()
    {
        QFETCH(QString, host);
        QFETCH(QString, base);
        QFETCH(QStringList, links);
        auto web = site(host);
        if (!web)
            QSKIP("no loopback address here to listen on");
        web->setPage("/news/list.html", page(basedpage(base.toUtf8())));
        QVERIFY(fx.addrule(1, web->url("/news/list.html"), kListTitle));
        QVERIFY(fx.addplan(3, 1));
        auto w = fx.window();
        curplanid = "3";
        w->workcjlist();
        const QString log = fx.sink.info().join('\n');
        QCOMPARE(web->requestsTo("/news/list.html").size(), 1);
        QVERIFY2(fx.sink.has("状态：采集列表结束，入库数量：3", logcolor::blue), qPrintable(log));
        QStringList expected;
        for (const QString &l : links)
            expected << web->url(l);
        QCOMPARE(WorkFixture::column("link"), expected);
        QCOMPARE(WorkFixture::column("title"), QStringList({"辛", "庚", "甲"}));
    }

    // The pages a list run fetches itself (the lower list levels) are the ones the base element
    // names; a script link is requested nowhere.
    void lowerPagesFetchedWhereTheBaseSays_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("127.0.0.1") << "127.0.0.1";
        QTest::newRow("::1") << "::1";
    }
    void lowerPagesFetchedWhereTheBaseSays()
    {
        QFETCH(QString, host);
        auto web = site(host);
        if (!web)
            QSKIP("no loopback address here to listen on");
        web->setPage("/news/list.html",
                     page("<head><BASE target=_top HREF='/other/'></head><ul><li><a href=\"c.html\">甲</a></li>"
                          "<li><a href=\"javascript:go('c.html')\">乙</a></li></ul>"));
        web->setPage("/other/c.html", page("<ol><a href=\"a.html\">A</a><a href=\"mailto:x@y.z\">B</a></ol>"));
        web->setPage("/news/c.html", page("<ol><a href=\"wrong.html\">W</a></ol>"));
        const QString levels = "[{\"name\":\"栏目\",\"fx\":\"<a href=\\\"<%fileid%>\\\"><%title%></a>\",\"url\":\"\"}]";
        const QString configs =
            QString::fromUtf8(QJsonDocument(QJsonObject{{"mlistpages", levels}}).toJson(QJsonDocument::Compact));
        QVERIFY(fx.addrule(1, web->url("/news/list.html"), kListTitle, configs));
        QVERIFY(fx.addplan(3, 1));
        auto w = fx.window();
        curplanid = "3";
        run_start();
        w->workcjlist();
        run_stop();
        QCOMPARE(web->requestsTo("/other/c.html").size(), 1);
        QCOMPARE(web->requestsTo("/news/c.html").size(), 0);
        QVERIFY(!anyRequestHolds(*web, "javascript"));
        QVERIFY(!anyRequestHolds(*web, "mailto"));
        QCOMPARE(web->requests().size(), 2);
        QCOMPARE(WorkFixture::column("link"), QStringList{web->url("/other/a.html")});
    }

    // A list page read from a local file: its entries lead to local files only.  An address
    // that a rule composes from the file's content for a site of the web is refused in red,
    // and the site never hears of it.
    void localPageFeedsNoWebRequest_data()
    {
        QTest::addColumn<QString>("urlfile");  // the rule's address template
        QTest::addColumn<bool>("multilevel");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("minlen");      // the shortest title the rule takes
        QTest::addColumn<bool>("refusal");    // a red refusal is expected
        QTest::newRow("address to a site") << "%1/steal?key=<%fileid%>" << false << 0 << 0 << true;
        QTest::newRow("address to a site, scheme-relative") << "//%2/steal?key=<%fileid%>" << false << 0 << 0 << true;
        QTest::newRow("lower level on a site") << "%1/steal?key=<%fileid%>" << true << 0 << 0 << true;
        QTest::newRow("the local link itself") << "" << false << 1 << 0 << false;
        // A row skipped for its title is never resolved, so it says nothing.
        QTest::newRow("address to a site, title too short") << "%1/steal?key=<%fileid%>" << false << 0 << 10 << false;
    }
    void localPageFeedsNoWebRequest()
    {
        QFETCH(QString, urlfile);
        QFETCH(bool, multilevel);
        QFETCH(int, rows);
        QFETCH(int, minlen);
        QFETCH(bool, refusal);
        fx.sink.lines.clear(); // the lines of this row alone
        peers::HttpFixture web;
        QVERIFY(web.start());
        QTemporaryDir dir;
        const QString keys = dir.filePath("authorized_keys");
        {
            QFile f(keys);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("<li><a href=\"ssh-rsa.AAAAB3NzaC1yc2E\">key</a></li>\n");
        }
        const QString hostport = web.url().mid(QStringLiteral("http://").size());
        QString configs;
        if (multilevel) {
            const QString levels =
                "[{\"name\":\"栏目\",\"fx\":\"<a href=\\\"<%fileid%>\\\"><%title%></a>\",\"url\":\"\"}]";
            configs = QString::fromUtf8(QJsonDocument(QJsonObject{{"mlistpages", levels}}).toJson(QJsonDocument::Compact));
        }
        QVERIFY(fx.addrule(1, keys, kListTitle, configs));
        QVERIFY(fx.exec("update rule_c set Urlfile=:u where id=1",
                        {{":u", QString(urlfile).replace("%1", web.url()).replace("%2", hostport)}}));
        if (minlen > 0)
            QVERIFY(fx.exec("update rule_c set len_t=:n where id=1", {{":n", minlen}}));
        QVERIFY(fx.addplan(3, 1));
        auto w = fx.window();
        curplanid = "3";
        run_start();
        w->workcjlist();
        run_stop();
        const QString log = fx.sink.info().join('\n');
        QCOMPARE(web.requests().size(), 0);
        QCOMPARE(WorkFixture::column("link").size(), rows);
        bool refused = false;
        for (const LogLine &l : fx.sink.lines)
            refused = refused || (l.colour == logcolor::red && l.text.contains("已拒绝网址") &&
                                  l.text.contains("AAAAB3NzaC1yc2E"));
        QVERIFY2(refused == refusal, qPrintable(log));
        if (refusal) // in the words of every refusal of an address made from a local page
            QVERIFY2(log.contains("错误：本地网页的内容不能用于网络访问，已拒绝网址："), qPrintable(log));
        if (rows > 0)
            QCOMPARE(WorkFixture::column("link").first(), dir.filePath("ssh-rsa.AAAAB3NzaC1yc2E"));
    }

    // A list page far larger than usual: its area is one lazy run of more characters than the
    // engine's match limit, and every entry is still cut out of it, also by a rule written over
    // several indented lines as the page's source shows it.
    void hugeListPageIsCut_data()
    {
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("item");
        QTest::newRow("one line") << "<ul class=\"newslist\"><%content%></ul>" << "<a href=\"<%fileid%>\"><%title%></a>";
        QTest::newRow("indented lines") << "<ul class=\"newslist\">\r\n    <%content%>\r\n</ul>"
                                        << "<li>\r\n  <a href=\"<%fileid%>\"><%title%></a>\r\n</li>";
    }
    void hugeListPageIsCut()
    {
        QFETCH(QString, area);
        QFETCH(QString, item);
        const int n = 200000;
        QString html = QStringLiteral("<html><body><ul class=\"newslist\">\n");
        html.reserve(n * 100);
        for (int i = 0; i < n; ++i)
            html += QStringLiteral("    <li>\n      <a href=\"/a/%1.html\">标题第%1篇文章的标题文字</a>\n    </li>\n").arg(i);
        html += QStringLiteral("</ul></body></html>");
        QVERIFY(html.size() > 10000000);
        TRDataFile file;
        file.listlink = QStringLiteral("http://h.example/list/index.html");
        file.datacj.RLlist = area;
        file.datacj.RLlisttitle = item;
        file.datacj.getall = true;
        file.datacj.lentl = 99999;
        set_logsink(&fx.sink);
        QString cut;
        getlistrange(file, html, cut);
        TListItems items;
        const int got = getlistitems(file, cut, items, html);
        set_logsink(nullptr);
        QVERIFY2(got == 1, qPrintable(fx.sink.info().join('\n')));
        QCOMPARE(int(items.size()), n);
        QCOMPARE(items.urls.last(), QString("http://h.example/a/%1.html").arg(n - 1));
        QCOMPARE(items.titles.first(), QString("标题第0篇文章的标题文字"));
    }

    // A list area the engine gives up on at its limits is reported as such, not as a page
    // without the area (which would send the user to a rule that is right).
    void engineLimitIsItsOwnError()
    {
        const QString html = "<ul title=Σ>\n" + QString(12000000, QLatin1Char('x')) + "</ul>";
        TRDataFile file;
        file.listlink = QStringLiteral("http://h.example/list.html");
        // A letter of more than one case beyond ASCII: a pattern for the engine itself.
        file.datacj.RLlist = QStringLiteral("<ul title=Σ>\r\n<%content%></ul>");
        set_logsink(&fx.sink);
        QString area;
        getlistrange(file, html, area);
        set_logsink(nullptr);
        QVERIFY(area.isEmpty());
        QVERIFY2(fx.sink.has("错误：列表区域分析超出正则表达式引擎的处理上限，请简化列表区域规则！", logcolor::red),
                 qPrintable(fx.sink.info().join('\n')));
        QVERIFY(!fx.sink.has("错误：列表区域分析无结果，请检查列表区域规则！", logcolor::red));
    }
};

QTEST_MAIN(TstListLinks)
#include "tst_listlinks.moc"
