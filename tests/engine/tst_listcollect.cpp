// List runs of the main window against a loopback web site: list URL rotation, entries,
// filters, duplicate tests, multi-level list pages and the insertion order.
#include "core/hashtext.h"
#include "core/random.h"
#include "core/records.h"
#include "engine/work/listcollect.h"
#include "peers/httpfixture.h"
#include "support/testsupport.h"
#include "workfixture.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <atomic>
#include <thread>

namespace {
const QString kListTitle = QStringLiteral("<li><a href=\"<%fileid%>\"><%title%></a></li>");

QByteArray listpage(const QList<QPair<QString, QString>> &links)
{
    QByteArray b = "<html><body><div>head</div><ul>";
    for (const auto &l : links)
        b += QStringLiteral("<li><a href=\"%1\">%2</a></li>").arg(l.first, l.second).toUtf8();
    return b + "</ul></body></html>";
}

peers::CannedPage page(const QByteArray &body)
{
    peers::CannedPage p;
    p.body = body;
    return p;
}
} // namespace

class TstListCollect : public QObject {
    Q_OBJECT
    TDM *dm = nullptr;
    WorkFixture fx;
    peers::HttpFixture web;

    QString url(const QString &path) const { return web.url(path); }

private slots:
    void initTestCase()
    {
        dm = new TDM(this);
        QVERIFY(web.start());
    }
    void init()
    {
        QVERIFY(fx.setup());
        trycount = 1;
    }
    void cleanup() { fx.teardown(); }

    // Four linked articles go in bottom-up, so the work query (by id) takes them in page order
    // reversed; a second run finds every one already collected.
    void fourArticlesOnceInReverse()
    {
        web.setPage("/news/list.html", page(listpage({{"a1.html", "第一篇"},
                                                       {"/news/a2.html", "第二篇"},
                                                       {url("/news/a3.html"), "第三篇"},
                                                       {"//127.0.0.1:" + QString::number(web.port()) + "/news/a4.html",
                                                        "第四篇"}})));
        QVERIFY(fx.addrule(1, url("/news/list.html"), kListTitle));
        QVERIFY(fx.addplan(3, 1));
        auto w = fx.window();
        curplanid = "3";
        w->workcjlist();
        QVERIFY2(fx.sink.has("状态：采集列表结束，入库数量：4", logcolor::blue), qPrintable(fx.sink.info().join('\n')));
        QCOMPARE(WorkFixture::column("link"), QStringList({url("/news/a4.html"), url("/news/a3.html"),
                                                            url("/news/a2.html"), url("/news/a1.html")}));
        QCOMPARE(WorkFixture::column("title"), QStringList({"第四篇", "第三篇", "第二篇", "第一篇"}));
        QCOMPARE(WorkFixture::column("hashlink").first(), QString::number(hashtext(url("/news/a4.html"))));
        QCOMPARE(WorkFixture::column("listlink"), QStringList(4, url("/news/list.html")));
        QCOMPARE(WorkFixture::column("planid"), QStringList(4, "3"));
        QVERIFY(!WorkFixture::column("posttime").first().isEmpty());
        // The grid shows the new rows.
        QCOMPARE(DM->FQwork->rowCount(), 4);

        fx.sink.lines.clear();
        w->workcjlist();
        QVERIFY(fx.sink.has("状态：采集列表结束，入库数量：0", logcolor::blue));
        QCOMPARE(WorkFixture::column("id").size(), 4);
    }

    // A list run only reads and inserts rows: the schema is no business of it (an older
    // database gets its indexes when the program starts), not even on a file that lacks them.
    void listRunLeavesTheSchemaAlone()
    {
        web.setPage("/o/list.html", page(listpage({{"1.html", "一"}, {"2.html", "二"}, {"1.html", "一"}})));
        QVERIFY(fx.addrule(1, url("/o/list.html"), kListTitle));
        QVERIFY(fx.addplan(3, 1, 2, true));
        auto w = fx.window();
        QVERIFY(db_opendata());
        QVERIFY(sql::exec(DM->FconnData(), "drop index list_hashlink"));
        QVERIFY(sql::exec(DM->FconnData(), "drop index list_hashtitle"));
        const QString schema = "select group_concat(name || ':' || coalesce(sql, ''), ';') from "
                               "(select * from sqlite_master order by name)";
        const QString before = sql::scalar(DM->FconnData(), schema).toString();
        curplanid = "3";
        w->workcjlist();
        QVERIFY(fx.sink.has("状态：采集列表结束，入库数量：2", logcolor::blue));
        QCOMPARE(WorkFixture::column("link"), QStringList({url("/o/1.html"), url("/o/2.html")}));
        QVERIFY(db_opendata());
        QCOMPARE(sql::scalar(DM->FconnData(), schema).toString(), before);
    }

    // Links are read as a browser reads them: the breaks and blanks of a pretty-printed href go,
    // and so do dot segments, so one article found by two spellings is stored once.
    void linksAsABrowserReadsThem_data()
    {
        QTest::addColumn<QString>("urlfile");
        QTest::newRow("the link as found") << "";
        QTest::newRow("a composed address") << "<%fileid%>";
    }
    void linksAsABrowserReadsThem()
    {
        QFETCH(QString, urlfile);
        web.setPage("/p/list.html", page("<ul>\n<li><a href=\"\n    a.html\t\">甲</a></li>\n"
                                         "<li><a href=\"\r\n  ../p/b.html \">乙</a></li>\n"
                                         "<li><a href=\"b.html\">乙二</a></li>\n"
                                         "<li><a href=\"./sub/../c.html\">丙</a></li>\n</ul>"));
        QVERIFY(fx.addrule(1, url("/p/list.html"), kListTitle));
        QVERIFY(fx.exec("update rule_c set Urlfile=:u where id=1", {{":u", urlfile}}));
        QVERIFY(fx.addplan(3, 1));
        auto w = fx.window();
        curplanid = "3";
        w->workcjlist();
        QCOMPARE(WorkFixture::column("link"), QStringList({url("/p/c.html"), url("/p/b.html"), url("/p/a.html")}));
        QCOMPARE(WorkFixture::column("title"), QStringList({"丙", "乙二", "甲"}));
    }

    // A list page answered with an error status is a failed fetch: tried again, collected when
    // a later attempt brings the page, a failure once every attempt got an error page.
    void errorPagesAreRetried_data()
    {
        QTest::addColumn<int>("failures"); // error answers before the page (9: always)
        QTest::addColumn<int>("rows");
        QTest::newRow("500 once, then the page") << 1 << 2;
        QTest::newRow("404 every time") << 9 << 0;
    }
    void errorPagesAreRetried()
    {
        QFETCH(int, failures);
        QFETCH(int, rows);
        std::atomic_int served{0};
        web.setHandler("/e/list.html", [&](const peers::RecordedRequest &) {
            peers::CannedPage p = page(listpage({{"1.html", "一"}, {"2.html", "二"}}));
            if (served++ < failures) {
                p.status = failures == 1 ? 500 : 404;
                p.body = "<li><a href=\"error.html\">错误页</a></li>";
            }
            return p;
        });
        QVERIFY(fx.addrule(1, url("/e/list.html"), kListTitle));
        QVERIFY(fx.addplan(3, 1));
        auto w = fx.window();
        curplanid = "3";
        trycount = 2;
        run_start();
        w->workcjlist();
        run_stop();
        QCOMPARE(WorkFixture::column("id").size(), rows);
        QVERIFY(fx.sink.has("状态：访问网页失败，尝试重新访问", logcolor::green));
        QCOMPARE(fx.sink.has("错误：访问列表网址失败！", logcolor::red), rows == 0);
        QCOMPARE(failcount, rows == 0 ? 1 : 0);
        QVERIFY(!WorkFixture::column("link").contains(url("/e/error.html")));
        web.setHandler("/e/list.html", {});
    }

    // The advanced counter of a list URL is stored once the page's turn is over (its entries were
    // stored, or every attempt failed); a fetch cut off by a stop, or entries that another program
    // holding the article database kept out, leave the page for the next run.
    void listUrlStoredOnceTheFetchHasEnded_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("advanced");
        QTest::newRow("fetched") << "page" << true;
        QTest::newRow("failed after its retries") << "error" << true;
        QTest::newRow("cut off by a stop") << "stop" << false;
        QTest::newRow("entries refused by a locked database") << "locked" << false;
    }
    void listUrlStoredOnceTheFetchHasEnded()
    {
        QFETCH(QString, outcome);
        QFETCH(bool, advanced);
        web.setHandler("/n/p1.html", [outcome](const peers::RecordedRequest &) {
            peers::CannedPage p = page(listpage({{"x.html", "x"}}));
            if (outcome == "error")
                p.status = 500;
            if (outcome == "stop")
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
            return p;
        });
        const QString line = url("/n/p<%s=noloop,1,9,1,1%>.html");
        QVERIFY(fx.addrule(1, line, kListTitle));
        QVERIFY(fx.addplan(3, 1));
        auto w = fx.window();
        curplanid = "3";
        trycount = 2;
        const QString other = "another-program";
        if (outcome == "locked") {
            QVERIFY(sql::open(other, fx.tmp->filePath("data.sdb")));
            QVERIFY(sql::exec(sql::db(other), "BEGIN EXCLUSIVE"));
        }
        run_start();
        if (outcome == "stop")
            QTimer::singleShot(100, [] { stopflag = true; });
        w->workcjlist();
        run_stop();
        if (outcome == "locked") {
            QVERIFY(fx.sink.has("错误：数据连接异常，无法更新列表", logcolor::red));
            QVERIFY(sql::exec(sql::db(other), "ROLLBACK"));
            sql::close(other);
        }
        const QString stored =
            sql::scalar(DM->FConnbase(), "select Urllist from rule_c where id=:id", {{":id", 1}}).toString();
        QCOMPARE(stored, (advanced ? url("/n/p<%s=noloop,1,9,1,2%>.html") : line) + (advanced ? "\r\n" : ""));
        web.setHandler("/n/p1.html", {});
    }

    // Each run takes the first line, fetches it and moves it to the end with its counters advanced.
    void listUrlsRotate()
    {
        for (const char *p : {"/r/a1.html", "/r/b1.html", "/r/b2.html"})
            web.setPage(p, page(listpage({{"x.html", "x"}})));
        const QString lines = url("/r/a<%s=noloop,1,9,1,1%>.html") + "\r\n" + url("/r/b<%s=noloop,1,9,1,1%>.html") + "\r\n";
        QVERIFY(fx.addrule(1, lines, kListTitle));
        QVERIFY(fx.addplan(3, 1));
        auto w = fx.window();
        curplanid = "3";
        web.clearRequests();
        w->workcjlist();
        w->workcjlist();
        w->workcjlist();
        QStringList fetched;
        for (const auto &r : web.requests())
            fetched << QString::fromUtf8(r.path());
        fetched.removeDuplicates(); // a2 is missing: each attempt asks for it
        QCOMPARE(fetched, QStringList({"/r/a1.html", "/r/b1.html", "/r/a2.html"}));
        const QString stored =
            sql::scalar(DM->FConnbase(), "select Urllist from rule_c where id=:id", {{":id", 1}}).toString();
        QCOMPARE(stored, url("/r/b<%s=noloop,1,9,1,2%>.html") + "\r\n" + url("/r/a<%s=noloop,1,9,1,3%>.html") + "\r\n");
    }

    // Another program holds the article database: the list run waits for it once, reports the
    // failure once as a database failure, keeps nothing, and the next run stores every entry.
    void lockedDatabaseFailsOnce_data()
    {
        QTest::addColumn<QStringList>("lock");
        QTest::addColumn<int>("chkmode");
        QTest::newRow("exclusive lock, link test") << QStringList{"BEGIN EXCLUSIVE"} << 0;
        QTest::newRow("pending write, no test")
            << QStringList{"BEGIN IMMEDIATE", "insert into list(planid,title,link) values (9,'x','y')"} << 3;
    }
    void lockedDatabaseFailsOnce()
    {
        QFETCH(QStringList, lock);
        QFETCH(int, chkmode);
        web.setPage("/k/list.html", page(listpage({{"1.html", "一"}, {"2.html", "二"}, {"3.html", "三"},
                                                    {"4.html", "四"}, {"5.html", "五"}})));
        QVERIFY(fx.addrule(1, url("/k/list.html"), kListTitle));
        QVERIFY(fx.addplan(3, 1, chkmode));
        auto w = fx.window();
        const QString other = "another-program";
        QVERIFY(sql::open(other, fx.tmp->filePath("data.sdb")));
        for (const QString &st : lock)
            QVERIFY(sql::exec(sql::db(other), st));
        curplanid = "3";
        fx.sink.lines.clear();
        QElapsedTimer t;
        t.start();
        w->workcjlist();
        const qint64 took = t.elapsed();
        QVERIFY(sql::exec(sql::db(other), "ROLLBACK"));
        sql::close(other);
        const QStringList lines = fx.sink.info();
        QCOMPARE(lines.count("错误：数据连接异常，无法更新列表"), 1);
        QVERIFY(fx.sink.has("错误：数据连接异常，无法更新列表", logcolor::red));
        for (const QString &l : lines) {
            QVERIFY2(!l.startsWith("警告："), qPrintable(l));
            QVERIFY2(!l.contains("入库数量"), qPrintable(l));
        }
        // One wait for the lock (and one for the grid's query), not one per entry.
        QVERIFY2(took < 20000, qPrintable(QString::number(took)));
        QCOMPARE(WorkFixture::column("id").size(), 0);

        fx.sink.lines.clear();
        w->workcjlist();
        QVERIFY2(fx.sink.has("状态：采集列表结束，入库数量：5", logcolor::blue), qPrintable(fx.sink.info().join('\n')));
        QCOMPARE(WorkFixture::column("id").size(), 5);
    }

    void duplicateTests_data()
    {
        QTest::addColumn<int>("chkmode");
        QTest::addColumn<bool>("selfchk");
        QTest::addColumn<QString>("title");  // the page's title for the link /d/new.html
        QTest::addColumn<int>("inserted");
        // Plan 5 already holds /d/old.html titled 旧文章.
        QTest::newRow("link, known to another plan") << 0 << false << "新文章" << 0;
        QTest::newRow("link, only this plan counts") << 0 << true << "新文章" << 1;
        QTest::newRow("title, same title elsewhere") << 1 << false << "旧文章" << 0;
        QTest::newRow("title, a new title") << 1 << false << "新文章" << 1;
        QTest::newRow("link and title, only the title known") << 2 << false << "旧文章" << 1;
        QTest::newRow("no test") << 3 << false << "新文章" << 1;
        QTest::newRow("blank title is never tested") << 0 << false << "" << 0;
        QTest::newRow("blank title without a test") << 3 << false << "" << 1;
    }
    void duplicateTests()
    {
        QFETCH(int, chkmode);
        QFETCH(bool, selfchk);
        QFETCH(QString, title);
        QFETCH(int, inserted);
        const QString link = chkmode == 0 ? url("/d/old.html") : url("/d/new.html");
        web.setPage("/d/list.html", page(listpage({{link, title}})));
        QVERIFY(fx.addrule(1, url("/d/list.html"), kListTitle));
        QVERIFY(fx.addplan(3, 1, chkmode, selfchk));
        auto w = fx.window();
        QVERIFY(sql::exec(DM->FconnData(),
                          "insert into list(planid,title,hashtitle,link,hashlink) values (5,:t,:ht,:l,:hl)",
                          {{":t", "旧文章"}, {":ht", hashtext("旧文章")}, {":l", url("/d/old.html")},
                           {":hl", hashtext(url("/d/old.html"))}}));
        curplanid = "3";
        w->workcjlist();
        QCOMPARE(WorkFixture::column("id", 3).size(), inserted);
        if (inserted && title.isEmpty())
            QCOMPARE(WorkFixture::column("hashtitle", 3), QStringList({"0"}));
    }

    void titleFilters_data()
    {
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QString>("sensitive");
        QTest::addColumn<int>("shortest");
        QTest::addColumn<int>("longest");
        QTest::addColumn<QStringList>("stored");   // in id order
        const QStringList all = {"Qt 新版发布", "旧闻 一则", "Rust 新闻"};
        QTest::newRow("no filter") << "" << "" << 0 << 99999 << QStringList({all[2], all[1], all[0]});
        QTest::newRow("keywords, any line, A-Z without case") << "qt\r\n\r\nrust" << "" << 0 << 99999
                                                              << QStringList({all[2], all[0]});
        QTest::newRow("a sensitive word drops the entry") << "" << "旧\r\n" << 0 << 99999
                                                          << QStringList({all[2], all[0]});
        QTest::newRow("title length") << "" << "" << 6 << 7 << QStringList({all[2], all[0]});
        QTest::newRow("keywords with and without letters") << "新版\r\nRUST" << "" << 0 << 99999
                                                           << QStringList({all[2], all[0]});
        QTest::newRow("sensitive word in upper case") << "" << "\r\nQT " << 0 << 99999
                                                      << QStringList({all[2], all[1]});
        QTest::newRow("keyword lines all blank filter nothing") << " \r\n\r\n" << "" << 0 << 99999
                                                                << QStringList({all[2], all[1], all[0]});
    }
    void titleFilters()
    {
        QFETCH(QString, keywords);
        QFETCH(QString, sensitive);
        QFETCH(int, shortest);
        QFETCH(int, longest);
        QFETCH(QStringList, stored);
        web.setPage("/f/list.html", page(listpage({{"1.html", "Qt 新版发布"}, {"2.html", "旧闻 一则"}, {"3.html", " Rust 新闻\u3000"}})));
        QVERIFY(fx.addrule(1, url("/f/list.html"), kListTitle));
        QVERIFY(fx.exec("update rule_c set len_t=:s,lentl=:l", {{":s", shortest}, {":l", longest}}));
        QVERIFY(fx.exec("update rule_key set key_title=:k,mg_title=:m", {{":k", keywords}, {":m", sensitive}}));
        QVERIFY(fx.addplan(3, 1));
        auto w = fx.window();
        curplanid = "3";
        w->workcjlist();
        QCOMPARE(WorkFixture::column("title"), stored);
    }

    // The title length range counts characters as the user does: an emoji is one, on a single
    // list level and on the last level of a walk (where the titles of the levels are joined).
    void titleLengthCountsCharacters_data()
    {
        QTest::addColumn<bool>("twolevels");
        QTest::addColumn<int>("longest");
        QTest::addColumn<QStringList>("stored");
        const QString smiles = QString::fromUtf8("😀😀😀");
        QTest::newRow("one level, three emojis in three") << false << 3 << QStringList({smiles});
        QTest::newRow("one level, two are too few") << false << 2 << QStringList();
        QTest::newRow("two levels, five in five") << true << 5 << QStringList({"甲 " + smiles});
    }
    void titleLengthCountsCharacters()
    {
        QFETCH(bool, twolevels);
        QFETCH(int, longest);
        QFETCH(QStringList, stored);
        const QString smiles = QString::fromUtf8("😀😀😀");
        const QByteArray lower = listpage({{"1.html", smiles}, {"2.html", "abcd"}});
        QString configs;
        if (twolevels) {
            web.setPage("/len/list.html", page(listpage({{"c.html", "甲"}})));
            web.setPage("/len/c.html", page(lower));
            // The configs object holds the level array as the text of a JSON string.
            const QJsonArray levels{QJsonObject{{"name", "栏目"}, {"fx", kListTitle}}};
            configs = QString::fromUtf8(QJsonDocument(QJsonObject{
                {"mlistpages", QString::fromUtf8(QJsonDocument(levels).toJson(QJsonDocument::Compact))}})
                                            .toJson(QJsonDocument::Compact));
        } else {
            web.setPage("/len/list.html", page(lower));
        }
        QVERIFY(fx.addrule(1, url("/len/list.html"), kListTitle, configs));
        QVERIFY(fx.exec("update rule_c set len_t=1,lentl=:l", {{":l", longest}}));
        QVERIFY(fx.addplan(3, 1));
        auto w = fx.window();
        curplanid = "3";
        run_start();
        w->workcjlist();
        run_stop();
        QCOMPARE(WorkFixture::column("title"), stored);
    }

    // The keyword test wants one non-blank line in the text; the sensitive-word test names it.
    void lineTests_data()
    {
        QTest::addColumn<QString>("lines");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("any");
        QTest::addColumn<QString>("found");
        QTest::newRow("no lines") << "" << "abc" << true << "";
        QTest::newRow("blank lines only") << "\r\n  \r\n" << "abc" << false << "";
        QTest::newRow("second line, LF, A-Z without case") << "xyz\nB" << "abc" << true << "B";
        QTest::newRow("found line comes back untrimmed") << "\r b \r" << "abc" << true << " b ";
        QTest::newRow("no line occurs") << "x\r\ny" << "abc" << false << "";
        QTest::newRow("line in upper case") << "\r\n ABC \r\n" << "xabcx" << true << " ABC ";
        QTest::newRow("text in upper case") << "bc" << "ABCD" << true << "bc";
        QTest::newRow("letters beyond A-Z keep their case") << "\u00e9" << "\u00c9t\u00c9" << false << "";
        QTest::newRow("line without letters after one with") << "zz\r\n\u65b0\u95fb" << "1\u65b0\u95fbABC" << true
                                                              << "\u65b0\u95fb";
        QTest::newRow("line without letters in upper-case text") << "1-2" << "X1-2Y" << true << "1-2";
        QTest::newRow("first line of the list wins") << "d\r\na" << "abcd" << true << "d";
        QTest::newRow("line longer than the text") << "abcdef" << "abc" << false << "";
    }
    void lineTests()
    {
        QFETCH(QString, lines);
        QFETCH(QString, text);
        QFETCH(bool, any);
        QFETCH(QString, found);
        QCOMPARE(matchanyline(lines, text), any);
        QString line = "stale";
        QCOMPARE(findline(lines, text, line), !found.isEmpty());
        QCOMPARE(line, found);
    }

    void multiLevel_data()
    {
        QTest::addColumn<QString>("mlistpages");
        QTest::addColumn<bool>("secondPageFails");
        QTest::addColumn<QStringList>("titles");   // in id order
        QTest::addColumn<QString>("message");
        const QString level = "[{\"name\":\"栏目\",\"sort\":0,\"num\":0,\"range\":\"<ul><%content%></ul>\","
                              "\"fx\":\"<a href=\\\"<%fileid%>\\\"><%title%></a>\",\"url\":\"\"}]";
        QTest::newRow("two levels, titles joined") << level << false
                                                   << QStringList({"乙 乙二", "乙 乙一", "甲 甲二", "甲 甲一"})
                                                   << "状态：采集列表结束，入库数量：4";
        // The entries of the first category survive the failure of the second.
        QTest::newRow("a failed lower page keeps what was collected") << level << true
                                                                      << QStringList({"甲 甲二", "甲 甲一"})
                                                                      << "状态：未获得多列表页面内容";
        QTest::newRow("not JSON") << QString("[{\"name\":\"栏目\",\"fx\":") << false << QStringList()
                                  << "错误：没有正确配置多列表页。";
    }
    void multiLevel()
    {
        QFETCH(QString, mlistpages);
        QFETCH(bool, secondPageFails);
        QFETCH(QStringList, titles);
        QFETCH(QString, message);
        web.setPage("/m/list.html", page(listpage({{"c1.html", "甲"}, {"c2.html", "乙"}})));
        web.setPage("/m/c1.html", page("<ul><a href=\"c1-1.html\">甲一</a><a href=\"c1-2.html\">甲二</a></ul>"));
        peers::CannedPage second = page("<ul><a href=\"c2-1.html\">乙一</a><a href=\"c2-2.html\">乙二</a></ul>");
        if (secondPageFails) {
            second.status = 500;
            second.body.clear();
        }
        web.setPage("/m/c2.html", second);
        QString configs;
        {
            // The configs object holds the level array as the text of a JSON string.
            QString escaped = mlistpages;
            escaped.replace("\\", "\\\\").replace("\"", "\\\"");
            configs = "{\"mlistpages\":\"" + escaped + "\"}";
        }
        QVERIFY(fx.addrule(1, url("/m/list.html"), kListTitle, configs));
        QVERIFY(fx.addplan(3, 1));
        auto w = fx.window();
        curplanid = "3";
        // As a command runs it: a failed fetch during a job is reported, not a stop.
        run_start();
        w->workcjlist();
        run_stop();
        QVERIFY2(fx.sink.info().contains(message), qPrintable(fx.sink.info().join('\n')));
        QCOMPARE(WorkFixture::column("title"), titles);
        if (!titles.isEmpty())
            QCOMPARE(WorkFixture::column("link").last(), url("/m/c1-1.html"));
    }

    // A walk of three levels: the order in which the records are walked, what an entry inherits
    // from the levels above, and that a level ended early (no page, no list area) gives up only
    // the rest of its own records.
    void multiLevelWalk_data()
    {
        QTest::addColumn<QString>("second");   // the second level's extra keys
        QTest::addColumn<QString>("firstPage"); // what /w/s1a.html gives: page, fail or noarea
        QTest::addColumn<QStringList>("titles"); // in id order
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QStringList>("paras");
        QTest::addColumn<int>("failures");
        const QString p1a = "<@附加信息1@>p1a<@/附加信息1@><@附加信息2@><@/附加信息2@><@附加信息3@><@/附加信息3@>";
        const QString p1b = QString(p1a).replace("p1a", "p1b");
        const QString p2a = QString(p1a).replace("p1a", "p2a");
        QTest::newRow("every page")
            << "" << "page" << QStringList({"乙 三 D", "甲 二 C", "甲 一 B", "甲 一 A"})
            << QStringList({"/w/d.html?k=p2a", "/w/c.html?k=p1b", "/w/b.html?k=p1a", "/w/a.html?k=p1a"})
            << QStringList({p2a, p1b, p1a, p1a}) << 0;
        QTest::newRow("last level from the bottom, one a page")
            << ",\"sort\":1,\"num\":1" << "page" << QStringList({"乙 三 D", "甲 二 C", "甲 一 B"})
            << QStringList({"/w/d.html?k=p2a", "/w/c.html?k=p1b", "/w/b.html?k=p1a"}) << QStringList({p2a, p1b, p1a})
            << 0;
        QTest::newRow("a page that fails ends its level only")
            << "" << "fail" << QStringList({"乙 三 D"}) << QStringList({"/w/d.html?k=p2a"}) << QStringList({p2a}) << 1;
        QTest::newRow("a page without the area ends its level only")
            << ",\"range\":\"<ol><%content%></ol>\"" << "noarea" << QStringList({"乙 三 D"})
            << QStringList({"/w/d.html?k=p2a"}) << QStringList({p2a}) << 0;
    }
    void multiLevelWalk()
    {
        QFETCH(QString, second);
        QFETCH(QString, firstPage);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, links);
        QFETCH(QStringList, paras);
        QFETCH(int, failures);
        web.setPage("/w/list.html", page(listpage({{"c1.html", "甲"}, {"c2.html", "乙"}})));
        web.setPage("/w/c1.html", page("<ul><a href=\"s1a.html\" data=\"p1a\">一</a><a href=\"s1b.html\" data=\"p1b\">二</a></ul>"));
        web.setPage("/w/c2.html", page("<ul><a href=\"s2a.html\" data=\"p2a\">三</a></ul>"));
        peers::CannedPage s1a = page("<ol><a href=\"a.html\">A</a><a href=\"b.html\">B</a></ol>");
        if (firstPage == "fail") {
            s1a.status = 500;
            s1a.body.clear();
        } else if (firstPage == "noarea") {
            s1a.body.replace("ol>", "div>");
        }
        web.setPage("/w/s1a.html", s1a);
        web.setPage("/w/s1b.html", page("<ol><a href=\"c.html\">C</a></ol>"));
        web.setPage("/w/s2a.html", page("<ol><a href=\"d.html\">D</a></ol>"));
        const QString levels =
            "[{\"name\":\"栏目\",\"range\":\"<ul><%content%></ul>\",\"fx\":\"<a href=\\\"<%fileid%>\\\" data=\\\"<%itemdata1%>\\\">"
            "<%title%></a>\",\"url\":\"\"},"
            "{\"name\":\"文章\",\"fx\":\"<a href=\\\"<%fileid%>\\\"><%title%></a>\",\"url\":\"<%fileid%>?k=<%itemdata1%>\""
            + second + "}]";
        const QString configs = QString::fromUtf8(QJsonDocument(QJsonObject{{"mlistpages", levels}}).toJson(QJsonDocument::Compact));
        QVERIFY(fx.addrule(1, url("/w/list.html"), kListTitle, configs));
        QVERIFY(fx.addplan(3, 1));
        auto w = fx.window();
        curplanid = "3";
        run_start();
        w->workcjlist();
        run_stop();
        const QString log = fx.sink.info().join('\n');
        QCOMPARE(WorkFixture::column("title"), titles);
        QCOMPARE(WorkFixture::column("link"), links.replaceInStrings(QRegularExpression("^"), url("")));
        QCOMPARE(WorkFixture::column("paras"), paras);
        QVERIFY2(failcount == failures, qPrintable(log));
    }

    // A pasted rule may hold thousands of list levels, each on the page of the level above:
    // the walk goes down them all on a small stack (the program's own main thread on some
    // systems has 1 MB) and stores the one entry at the bottom.
    void thousandsOfLevels()
    {
        const int levels = 3000;
        web.setPage("/deep/list.html", page(listpage({{"p.html", "x"}})));
        web.setPage("/deep/p.html", page("<a href=\"p.html\">x</a>"));
        QStringList array;
        for (int i = 0; i < levels; ++i)
            array << "{\"name\":\"层\",\"fx\":\"<a href=\\\"<%fileid%>\\\"><%title%></a>\"}";
        const QString configs = QString::fromUtf8(
            QJsonDocument(QJsonObject{{"mlistpages", "[" + array.join(',') + "]"}}).toJson(QJsonDocument::Compact));
        QVERIFY(fx.addrule(1, url("/deep/list.html"), kListTitle, configs));
        QVERIFY(fx.addplan(3, 1));
        auto w = fx.window();
        curplanid = "3";
        web.clearRequests();
        run_start();
        {
            testsupport::StackLimit small(1024 * 1024);
            w->workcjlist();
        }
        run_stop();
        QVERIFY2(web.requestsTo("/deep/p.html").size() == levels, qPrintable(fx.sink.info().mid(0, 40).join('\n')));
        QCOMPARE(WorkFixture::column("title"), QStringList(QStringList(levels + 1, "x").join(' ')));
        QCOMPARE(WorkFixture::column("link"), QStringList(url("/deep/p.html")));
    }

    // Random order: each draw takes one of the entries not yet walked (counted in page order)
    // and walks it next; the limit counts accepted entries, which go in last first.
    void randomOrder_data()
    {
        QTest::addColumn<int>("getnum"); // 0: all
        QTest::addColumn<QStringList>("titles"); // in id order
        QTest::newRow("all") << 0 << QStringList({"文1", "文5", "文2", "文3", "文0", "文4"});
        QTest::newRow("four of six") << 4 << QStringList({"文2", "文3", "文0", "文4"});
    }
    void randomOrder()
    {
        QFETCH(int, getnum);
        QFETCH(QStringList, titles);
        // The draws for six entries: 4 of 6, 0 of 5, 2 of 4, 1 of 3, 1 of 2, 0 of 1.
        struct Scripted : WhRandom {
            QList<quint64> script = {4, 0, 2, 1, 1, 0};
            quint64 draw(quint64 n) override { return n <= 6 && !script.isEmpty() ? script.takeFirst() : 0; }
        } scripted;
        random_set(&scripted);
        const auto back = qScopeGuard([] { random_set(nullptr); });
        QList<QPair<QString, QString>> links;
        for (int i = 0; i < 6; ++i)
            links << qMakePair(QString("r%1.html").arg(i), QString("文%1").arg(i));
        web.setPage("/r/list.html", page(listpage(links)));
        QVERIFY(fx.addrule(1, url("/r/list.html"), kListTitle));
        QVERIFY(fx.exec("update rule_c set sort=2,getall=:all,getnum=:num where id=1",
                        {{":all", getnum == 0 ? 1 : 0}, {":num", getnum}}));
        QVERIFY(fx.addplan(3, 1));
        auto w = fx.window();
        curplanid = "3";
        w->workcjlist();
        QCOMPARE(WorkFixture::column("title"), titles);
        QVERIFY(scripted.script.isEmpty());
    }

    // A page carrying the hijack signature is fetched again; the sixth pass is taken as it is.
    void hijackedPageIsFetchedAgain()
    {
        std::atomic_int served{0};
        web.setHandler("/h/list.html", [&](const peers::RecordedRequest &) {
            const int n = ++served;
            return page(n < 3 ? QByteArray("<script>hijack()</script>") : listpage({{"ok.html", "好文章"}}));
        });
        QVERIFY(fx.addrule(1, url("/h/list.html"), kListTitle));
        QVERIFY(fx.addplan(3, 1));
        QVERIFY(fx.exec("update base set Trojancode='HIJACK'"));
        auto w = fx.window();
        base_load();
        curplanid = "3";
        w->workcjlist();
        QCOMPARE(served.load(), 3);
        QCOMPARE(WorkFixture::column("title"), QStringList({"好文章"}));
    }

    // Without a page the run counts a failed fetch and says so.
    void emptyPageCountsAFailure()
    {
        peers::CannedPage p = page(QByteArray());
        p.status = 500;
        web.setPage("/e/list.html", p);
        QVERIFY(fx.addrule(1, url("/e/list.html"), kListTitle));
        QVERIFY(fx.addplan(3, 1));
        auto w = fx.window();
        curplanid = "3";
        run_start();
        w->workcjlist();
        run_stop();
        QCOMPARE(failcount, 1);
        QVERIFY(fx.sink.has("错误：未采集到列表网页源文件！", logcolor::red));
        QVERIFY(fx.sink.has("状态：未获得列表内容，操作停止！", logcolor::black));
    }
};

QTEST_MAIN(TstListCollect)
#include "tst_listcollect.moc"
