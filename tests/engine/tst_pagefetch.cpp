// The engine's retried fetches against a loopback site: the list page of a list run, the page of
// an article and the duplicate check of the publishing rule.  They share their passes of
// attempts and the hijack test, and differ in the wait before an attempt, the retry line, the
// response headers and what counts as a failed attempt.
#include "core/records.h"
#include "peers/httpfixture.h"
#include "peers/httpproxy.h"
#include "workfixture.h"
#include <QElapsedTimer>
#include <atomic>
#include <mutex>
#include <thread>

namespace {
const QString kListTitle = QStringLiteral("<li><a href=\"<%fileid%>\"><%title%></a></li>");
// The flags of a data item that is neither global, paged, trimmed nor required.
const QString kItemFlags = QStringLiteral("0,0,0,,0,,0,0,0");

peers::CannedPage page(const QByteArray &body, int status = 200)
{
    peers::CannedPage p;
    p.body = body;
    p.status = status;
    return p;
}
QByteArray listpage(const QString &link, const QString &title, const QByteArray &extra = QByteArray())
{
    return "<ul><li><a href=\"" + link.toUtf8() + "\">" + title.toUtf8() + "</a></li></ul>" + extra;
}
QByteArray article(const QString &title, const QByteArray &extra = QByteArray())
{
    return "<h1>" + title.toUtf8() + "</h1>" + extra;
}
// Times of the requests a handler saw, in ms since the test's clock started.
struct Clock {
    QElapsedTimer timer;
    std::mutex mutex;
    QList<qint64> seen;
    void mark()
    {
        std::lock_guard<std::mutex> lock(mutex);
        seen << timer.elapsed();
    }
    QList<qint64> times()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen;
    }
};
} // namespace

class TstPageFetch : public QObject {
    Q_OBJECT
    TDM *dm = nullptr;
    WorkFixture fx;
    peers::HttpFixture web;
    peers::RawHttpServer raw;
    std::unique_ptr<TFrm_work> w;

    QString url(const QString &path) const { return web.url(path); }
    // A folder of this test row's own on the site.
    QString folder() const { return "/r" + QString::number(qHash(QString(QTest::currentDataTag()))) + "/"; }
    // The address a fetch of the kind asks for: the list page, the article page or the check.
    QString target(const QString &kind) const
    {
        return folder() + (kind == "list" ? "list.html" : kind == "check" ? "chk" : "a.html");
    }
    int count(LogView view, const QString &text, TColor colour) const
    {
        int n = 0;
        for (const LogLine &l : fx.sink.lines)
            n += l.view == view && l.text.trimmed() == text && l.colour == colour;
        return n;
    }
    bool logged(LogView view, const QString &part) const
    {
        for (const LogLine &l : fx.sink.lines)
            if (l.view == view && l.text.contains(part))
                return true;
        return false;
    }
    int rowvalue(int id, const QString &column) const
    {
        return sql::scalar(DM->FconnData(), "select " + column + " from list where id=:id", {{":id", id}}).toInt();
    }
    QString postedtitle() const
    {
        const auto posts = web.requestsTo("/post");
        return posts.isEmpty() ? QString() : QUrlQuery(QString::fromUtf8(posts.last().body)).queryItemValue("t", QUrl::FullyDecoded);
    }

    // Runs the fetch of one kind: "list" a list run over the list page at path, "article" the
    // processing of an article at path, "check" the processing of an article whose duplicate
    // check asks path.  site: the server path is on, when it is not the fixture.  Answers the
    // id of the article row (0 for a list run).
    int run(const QString &kind, const QString &path, int tries, const QString &site = QString())
    {
        const QString art = kind == "check" ? folder() + "art.html" : path;
        const QString at = site.isEmpty() ? url(path) : site + path;
        if (kind == "check") {
            web.setPage(art.toUtf8(), page(article("正常标题")));
            fx.exec("update rule_post set URLchk=:u where id=1", {{":u", at + "?t=<%title%>"}});
        }
        if (kind == "list")
            fx.exec("update rule_c set Urllist=:u where id=1", {{":u", at}});
        w = fx.window();
        trycount = tries;
        curplanid = "3";
        run_start();
        if (kind == "list") {
            w->workcjlist();
            return 0;
        }
        sql::exec(DM->FconnData(),
                  "insert into list(planid,cid,listlink,title,link,litpic,paras,actionflag,postflag,errflag,chkflag) "
                  "values(3,1,'','列表标题',:l,'','',0,0,0,0)",
                  {{":l", kind == "article" ? at : url(art)}});
        const int id = sql::scalar(DM->FconnData(), "select max(id) from list").toInt();
        w->workfile(QString::number(id));
        return id;
    }

    // The rule downloads the png images of the content item (an img's src) into folder.
    bool downloadImages(const QString &folder)
    {
        return fx.exec("update rule_c set down=1,filetype='png',filedownsign='src',pagesitem=:pi,userpararule=:r,"
                       "userparaflag=:f where id=1",
                       {{":pi", "<@文章页@>标题\r\n正文<@/文章页@>"},
                        {":r", "<@标题@><h1><%content%></h1><@/标题@><@正文@><div id=\"c\"><%content%></div><@/正文@>"},
                        {":f", "<@标题@>" + kItemFlags + "<@/标题@><@正文@>0,1,0,,0,,0,0,0<@/正文@>"}})
               && fx.exec("update plan set filepath=:p where id=3", {{":p", folder}});
    }

private slots:
    void initTestCase()
    {
        dm = new TDM(this);
        QVERIFY(web.start());
        QVERIFY(raw.start());
        web.setPage("/post", page("1"));
    }
    void init()
    {
        QVERIFY(fx.setup());
        fx.sink.lines.clear();
        QVERIFY(fx.addrule(1, url("/none.html"), kListTitle));
        QVERIFY(fx.exec("update rule_c set userpararule=:r,userparaflag=:f where id=1",
                        {{":r", "<@标题@><h1><%content%></h1><@/标题@>"}, {":f", "<@标题@>" + kItemFlags + "<@/标题@>"}}));
        QVERIFY(fx.exec("update rule_post set URLpost=:u,Len_t_s=0,Len_t_l=200 where id=1", {{":u", url("/post")}}));
        QVERIFY(fx.addplan(3, 1));
        web.clearRequests();
        raw.clearRequests();
    }
    void cleanup()
    {
        run_stop();
        w.reset();
        fx.teardown();
    }

    // Every attempt of a pass is made, a line between failed attempts says so, and the fetch
    // then fails with the message of its caller.  A dropped connection fails an attempt of each
    // fetch; an answer with an error status fails an attempt of a page but is the duplicate
    // check's answer.
    void attempts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("tries");
        QTest::addColumn<int>("failures"); // failed attempts before the good answer (9: always)
        QTest::addColumn<int>("status");   // of a failed attempt; 0 a dropped connection
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("retryline");
        QTest::addColumn<int>("retries");
        QTest::addColumn<QString>("outcome"); // an Info line
        const QString pageretry = "状态：访问网页失败，尝试重新访问", checkretry = "执行：重试检查文章重复";
        QTest::newRow("list page, 500 every time") << "list" << 3 << 9 << 500 << 3 << pageretry << 2
                                                   << "错误：访问列表网址失败！";
        QTest::newRow("list page, dropped once") << "list" << 3 << 1 << 0 << 2 << pageretry << 1 << "执行：分析列表区域";
        QTest::newRow("article page, 503 every time") << "article" << 3 << 9 << 503 << 3 << pageretry << 2
                                                      << "错误：访问采集页网址失败！";
        QTest::newRow("article page, dropped twice") << "article" << 3 << 2 << 0 << 3 << pageretry << 2
                                                     << "状态：采集页面完成";
        QTest::newRow("check, dropped every time") << "check" << 3 << 9 << 0 << 3 << checkretry << 2
                                                   << "错误：访问检查网址无返回值";
        QTest::newRow("check, dropped twice") << "check" << 3 << 2 << 0 << 3 << checkretry << 2 << "状态：文章没有重复";
        QTest::newRow("check, 503 is its answer") << "check" << 3 << 9 << 503 << 1 << checkretry << 0
                                                  << "错误：访问检查网址返回值无效";
        QTest::newRow("check, one attempt") << "check" << 1 << 9 << 0 << 1 << checkretry << 0
                                            << "错误：访问检查网址无返回值";
    }
    void attempts()
    {
        QFETCH(QString, kind);
        QFETCH(int, tries);
        QFETCH(int, failures);
        QFETCH(int, status);
        QFETCH(int, requests);
        QFETCH(QString, retryline);
        QFETCH(int, retries);
        QFETCH(QString, outcome);
        const QString path = target(kind);
        const QByteArray good = kind == "list" ? listpage("x.html", "文章") : kind == "check" ? "0" : article("标题");
        std::atomic_int served{0};
        web.setHandler(path.toUtf8(), [&](const peers::RecordedRequest &) {
            if (served++ >= failures)
                return page(good);
            peers::CannedPage p = page(kind == "check" ? "busy" : article("服务器忙"), status ? status : 200);
            p.drop = status == 0;
            return p;
        });
        run(kind, path, tries);
        web.setHandler(path.toUtf8(), {});
        QCOMPARE(served.load(), requests);
        QCOMPARE(count(LogView::Info, retryline, logcolor::green), retries);
        // Each fetch says its own retry line only.
        const QString other = retryline.startsWith("状态") ? "执行：重试检查文章重复" : "状态：访问网页失败，尝试重新访问";
        QCOMPARE(count(LogView::Info, other, logcolor::green), 0);
        QVERIFY2(fx.sink.info().contains(outcome), qPrintable(fx.sink.info().join('\n')));
        // Only the list page shows each attempt, in the source view.
        QCOMPARE(count(LogView::codeview, "访问列表网址:", logcolor::blue), kind == "list" ? requests : 0);
    }

    // An answer that holds the hijack signature (in any case) is asked for again, six times in
    // all at most; the answer of the last pass is the one used.
    void hijackSignature_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("hijacks"); // hijacked answers before a clean one (9: always)
        QTest::addColumn<int>("requests");
        QTest::addColumn<QString>("taken"); // the list title or the posted title; the check: its Info line
        QTest::newRow("list page, hijacked twice") << "list" << 2 << 3 << "真文章";
        QTest::newRow("list page, hijacked always") << "list" << 9 << 6 << "劫持文章";
        QTest::newRow("article page, hijacked twice") << "article" << 2 << 3 << "真标题";
        QTest::newRow("article page, hijacked always") << "article" << 9 << 6 << "劫持标题";
        QTest::newRow("check, hijacked twice") << "check" << 2 << 3 << "状态：文章没有重复";
        QTest::newRow("check, hijacked always") << "check" << 9 << 6 << "状态：目标网站已有该文章";
    }
    void hijackSignature()
    {
        QFETCH(QString, kind);
        QFETCH(int, hijacks);
        QFETCH(int, requests);
        QFETCH(QString, taken);
        QVERIFY(fx.exec("update base set Trojancode='HiJack'"));
        const QString path = target(kind);
        std::atomic_int served{0};
        web.setHandler(path.toUtf8(), [&](const peers::RecordedRequest &) {
            const bool hijacked = served++ < hijacks;
            const QByteArray mark = served % 2 ? "<script>hijack()</script>" : "<script>HIJACK()</script>";
            if (kind == "list")
                return page(hijacked ? listpage("h.html", "劫持文章", mark) : listpage("t.html", "真文章"));
            if (kind == "article")
                return page(hijacked ? article("劫持标题", mark) : article("真标题"));
            return page(hijacked ? " [yes] " + mark : QByteArray(" [no] "));
        });
        const int id = run(kind, path, 1);
        web.setHandler(path.toUtf8(), {});
        QCOMPARE(served.load(), requests);
        if (kind == "list")
            QCOMPARE(WorkFixture::column("title"), QStringList({taken}));
        else if (kind == "article")
            QCOMPARE(postedtitle(), taken);
        else
            QVERIFY2(fx.sink.info().contains(taken), qPrintable(fx.sink.info().join('\n')));
        if (id)
            QCOMPARE(rowvalue(id, "actionflag"), 1);
    }

    // The rule's access delay passes before every attempt at a page, and never before an
    // attempt of the duplicate check.
    void waitBeforeAttempts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("list page") << "list";
        QTest::newRow("article page") << "article";
        QTest::newRow("check") << "check";
    }
    void waitBeforeAttempts()
    {
        QFETCH(QString, kind);
        const QString path = target(kind);
        QVERIFY(fx.exec("update rule_c set accessdelay=1 where id=1"));
        Clock pageclock, checkclock;
        std::atomic_int served{0};
        // The first attempt fails, the second brings the answer.
        auto twice = [&](Clock &clock, const QByteArray &body) {
            return [&clock, &served, body](const peers::RecordedRequest &) {
                clock.mark();
                peers::CannedPage p = page(body);
                p.drop = served++ == 0;
                return p;
            };
        };
        if (kind == "check") {
            web.setHandler((folder() + "art.html").toUtf8(), [&](const peers::RecordedRequest &) {
                pageclock.mark();
                return page(article("正常标题"));
            });
            web.setHandler(path.toUtf8(), twice(checkclock, "0"));
        } else {
            web.setHandler(path.toUtf8(), twice(pageclock, kind == "list" ? listpage("x.html", "文章") : article("标题")));
        }
        pageclock.timer.start();
        checkclock.timer = pageclock.timer;
        const int id = run(kind, path, 2);
        web.setHandler(path.toUtf8(), {});
        web.setHandler((folder() + "art.html").toUtf8(), {});
        const QList<qint64> pages = pageclock.times(), checks = checkclock.times();
        if (kind == "check") {
            QCOMPARE(pages.size(), 1);
            QCOMPARE(checks.size(), 2);
            QCOMPARE(rowvalue(id, "postflag"), 1);
            // Right after the page, and right after the failed attempt.
            QVERIFY2(checks[0] - pages[0] < 800, qPrintable(QString::number(checks[0] - pages[0])));
            QVERIFY2(checks[1] - checks[0] < 800, qPrintable(QString::number(checks[1] - checks[0])));
        } else {
            QCOMPARE(pages.size(), 2);
            QVERIFY2(pages[0] >= 1000, qPrintable(QString::number(pages[0])));
            QVERIFY2(pages[1] - pages[0] >= 1000, qPrintable(QString::number(pages[1] - pages[0])));
        }
    }

    // With the rule's response headers switched on, only the article page carries them: the list
    // page comes without them, and the duplicate check reads the bare answer.
    void responseHeaders_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("headers");
        QTest::newRow("list page") << "list" << false;
        QTest::newRow("article page") << "article" << true;
        QTest::newRow("check") << "check" << false;
    }
    void responseHeaders()
    {
        QFETCH(QString, kind);
        QFETCH(bool, headers);
        QVERIFY(fx.exec("update rule_c set configs='{\"containheader\":true}' where id=1"));
        const QString path = target(kind);
        peers::CannedPage p = page(kind == "list" ? listpage("x.html", "文章") : kind == "check" ? "0" : article("标题"));
        p.headers = {{"X-Probe", "probe-value"}};
        web.setPage(path.toUtf8(), p);
        const int id = run(kind, path, 1);
        const LogView view = kind == "check" ? LogView::codeview_result : LogView::codeview;
        QCOMPARE(logged(view, "probe-value"), headers);
        if (kind == "list") {
            QVERIFY(logged(view, "<ul>"));
            QCOMPARE(WorkFixture::column("title"), QStringList({"文章"}));
        } else {
            QCOMPARE(rowvalue(id, "errflag"), 0);
            QCOMPARE(rowvalue(id, "postflag"), 1);
        }
    }

    // A stop while an answer is on its way ends the fetch at once: no further attempt, no
    // failure message, and an article stays unprocessed.
    void stopDuringAnAttempt_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("failure");
        QTest::newRow("list page") << "list" << "错误：访问列表网址失败！";
        QTest::newRow("article page") << "article" << "错误：访问采集页网址失败！";
        QTest::newRow("check") << "check" << "错误：访问检查网址无返回值";
    }
    void stopDuringAnAttempt()
    {
        QFETCH(QString, kind);
        QFETCH(QString, failure);
        const QString path = target(kind);
        std::atomic_int served{0};
        web.setHandler(path.toUtf8(), [&](const peers::RecordedRequest &) {
            ++served;
            // The stop comes from the program's own thread, while it waits for this answer.
            QMetaObject::invokeMethod(QCoreApplication::instance(), [] { stopflag = true; }, Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            peers::CannedPage p = page("x");
            p.drop = true;
            return p;
        });
        const int id = run(kind, path, 3);
        web.setHandler(path.toUtf8(), {});
        QCOMPARE(served.load(), 1);
        QVERIFY(!fx.sink.info().contains(failure));
        QCOMPARE(count(LogView::Info, "状态：访问网页失败，尝试重新访问", logcolor::green), 0);
        QCOMPARE(count(LogView::Info, "执行：重试检查文章重复", logcolor::green), 0);
        if (id) {
            QCOMPARE(rowvalue(id, "actionflag"), 0);
            QCOMPARE(rowvalue(id, "errflag"), 0);
            QVERIFY(web.requestsTo("/post").isEmpty());
        } else {
            QVERIFY(WorkFixture::column("id").isEmpty());
        }
    }

    // A page whose body did not arrive whole is a failed fetch, tried again and then reported
    // by its caller: a cut list page brings no entry, an article whose page is cut is marked 2
    // and never published, a cut answer of the duplicate check is no answer (4), a cut image
    // fails the article's downloads (7) and leaves no file.  A body that the server ends by
    // closing the connection is whole.
    void cutBodiesAreFailedFetches_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("fault");
        for (const char *kind : {"list", "article", "check", "file"})
            for (const char *fault : {"shorter than its length", "chunk cut off", "part nobody asked for",
                                      "two lengths", "drips until the time-out", "whole, ended by close"})
                QTest::newRow(qPrintable(QString("%1, %2").arg(kind, fault))) << QString(kind) << QString(fault);
    }
    void cutBodiesAreFailedFetches()
    {
        QFETCH(QString, kind);
        QFETCH(QString, fault);
        const bool whole = fault.startsWith("whole");
        QVERIFY(fx.exec("update base set readtimeout=1")); // the speed floor's window: three seconds
        QByteArray body = kind == "list"    ? listpage("x.html", "切断的文章")
                          : kind == "check" ? QByteArray("0")
                          : kind == "file"  ? QByteArray("\x89PNG\r\n\x1A\n")
                                            : article("切断的标题");
        body += QByteArray(20000 - body.size(), ' ');
        const QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n";
        QList<peers::RawPiece> reply;
        if (fault == "shorter than its length")
            reply = {{head + "Content-Length: 50000\r\n\r\n" + body}};
        else if (fault == "chunk cut off")
            reply = {{head + "Transfer-Encoding: chunked\r\n\r\n4e20\r\n" + body.left(10000)}};
        else if (fault == "part nobody asked for")
            reply = {{"HTTP/1.1 206 Partial Content\r\nContent-Type: text/html; charset=utf-8\r\n"
                      "Content-Range: bytes 0-19999/50000\r\nContent-Length: 20000\r\n\r\n" + body}};
        else if (fault == "two lengths")
            reply = {{head + "Content-Length: 20000\r\nContent-Length: 50000\r\n\r\n" + body}};
        else if (fault == "drips until the time-out") {
            reply = {{head + "Content-Length: 50000\r\n\r\n" + body.left(200)}};
            for (int i = 0; i < 15; ++i)
                reply.append({" ", 1000});
        } else
            reply = {{"HTTP/1.0 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + body}};
        QTemporaryDir downloads;
        const QString path = kind == "file" ? folder() + "x.png" : target(kind);
        raw.setReply(path.toUtf8(), reply);
        int id = 0;
        if (kind == "file") {
            QVERIFY(downloadImages(downloads.path()));
            web.setPage(target("article").toUtf8(),
                        page(article("标题", "<div id=\"c\"><img src=\"" + raw.url(path).toUtf8() + "\"></div>")));
            id = run("article", target("article"), 2);
            // A whole image is stored as it came; a cut one is never stored as the image (what
            // came may wait as a partial file for a resumed download).
            QStringList files = QDir(downloads.path()).entryList(QDir::Files);
            files.removeIf([](const QString &name) { return name.endsWith("._tmp"); });
            QCOMPARE(files.size(), whole ? 1 : 0);
            if (whole) {
                QFile f(downloads.filePath(files.first()));
                QVERIFY(f.open(QIODevice::ReadOnly));
                QCOMPARE(f.readAll(), body);
            }
        } else {
            id = run(kind, path, 2, raw.url());
        }
        QCOMPARE(raw.requestsTo(path.toUtf8()).size(), whole ? 1 : 2);
        if (kind == "list") {
            QCOMPARE(WorkFixture::column("title"), whole ? QStringList({"切断的文章"}) : QStringList());
            QCOMPARE(fx.sink.has("错误：访问列表网址失败！", logcolor::red), !whole);
            return;
        }
        QCOMPARE(rowvalue(id, "errflag"), whole ? 0 : kind == "article" ? 2 : kind == "file" ? 7 : 4);
        QCOMPARE(rowvalue(id, "actionflag"), 1);
        QCOMPARE(rowvalue(id, "postflag"), whole ? 1 : 0);
        QCOMPARE(web.requestsTo("/post").size(), whole ? 1 : 0);
        if (kind == "article") {
            QCOMPARE(fx.sink.info().contains("状态：采集页面完成"), whole);
            QCOMPARE(fx.sink.has("错误：访问采集页网址失败！", logcolor::red), !whole);
        } else if (kind == "file") {
            QCOMPARE(fx.sink.info().contains("状态：文件下载失败"), !whole);
        } else {
            QCOMPARE(fx.sink.has("错误：访问检查网址无返回值", logcolor::red), !whole);
        }
    }

    // A proxy that refuses the account of the settings is said once, in its own words: the same
    // account is not tried again, and the fetch fails as its caller reports it.
    void proxyRefusalSaidOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("failure");
        QTest::newRow("list page") << "list" << "错误：访问列表网址失败！";
        QTest::newRow("article page") << "article" << "错误：访问采集页网址失败！";
    }
    void proxyRefusalSaidOnce()
    {
        QFETCH(QString, kind);
        QFETCH(QString, failure);
        peers::HttpProxy proxy;
        QVERIFY(proxy.start());
        proxy.requireAccount("harvester", "right-pass");
        QVERIFY(fx.exec("update base set isproxy=1,proxyURL='127.0.0.1',proxyport=:p,proxyuser='harvester',"
                        "proxypwd='wrong-pass'",
                        {{":p", proxy.port()}}));
        const QString path = target(kind);
        web.setPage(path.toUtf8(), page(kind == "list" ? listpage("x.html", "文章") : article("标题")));
        const int id = run(kind, path, 3);
        QCOMPARE(count(LogView::Info, "错误：代理服务器拒绝登录，请在系统-基本设置中检查代理用户和代理密码", logcolor::red), 1);
        QCOMPARE(count(LogView::Info, "状态：访问网页失败，尝试重新访问", logcolor::green), 0);
        QCOMPARE(count(LogView::Info, failure, logcolor::red), 1);
        // The advice to check the rule's addresses would send the user the wrong way.
        for (const LogLine &l : fx.sink.lines)
            QVERIFY2(!(l.view == LogView::Info && l.text.startsWith("提示：请")), qPrintable(l.text));
        QCOMPARE(proxy.requests().size(), 1);
        QVERIFY(web.requestsTo(path.toUtf8()).isEmpty());
        if (id) {
            QCOMPARE(rowvalue(id, "errflag"), 2);
            QVERIFY(web.requestsTo("/post").isEmpty());
        }
    }

    // The collection rule's cookies go with the pages and files of its list site only: an
    // article page or an image of the article on another host gets none of them.
    void ruleCookiesStayWithTheListSite_data()
    {
        QTest::addColumn<QString>("pagehost");
        QTest::addColumn<QString>("imagehost");
        QTest::newRow("page and image at the list host") << "127.0.0.1" << "127.0.0.1";
        QTest::newRow("an image on another host") << "127.0.0.1" << "localhost";
        QTest::newRow("the page on another host") << "localhost" << "127.0.0.1";
    }
    void ruleCookiesStayWithTheListSite()
    {
        QFETCH(QString, pagehost);
        QFETCH(QString, imagehost);
        QTemporaryDir downloads;
        QVERIFY(downloads.isValid());
        const QString port = ":" + QString::number(web.port());
        const QString image = folder() + "x.png";
        peers::CannedPage png = page("\x89PNG\r\n\x1A\nnot much of a picture");
        png.contentType = "image/png";
        web.setPage(image.toUtf8(), png);
        const QString path = folder() + "a.html";
        web.setPage(path.toUtf8(), page("<h1>标题</h1><div id=\"c\"><img src=\"http://" + imagehost.toUtf8() + port.toUtf8()
                                        + image.toUtf8() + "\"></div>"));
        QVERIFY(fx.exec("update rule_c set lgcookies='sid=1;' where id=1"));
        QVERIFY(downloadImages(downloads.path()));
        const int id = run("article", path, 1, "http://" + pagehost + port);
        QCOMPARE(rowvalue(id, "errflag"), 0);
        QCOMPARE(rowvalue(id, "postflag"), 1);
        const auto pages = web.requestsTo(path.toUtf8()), images = web.requestsTo(image.toUtf8());
        QCOMPARE(pages.size(), 1);
        QCOMPARE(images.size(), 1);
        QCOMPARE(pages.last().header("Host"), (pagehost + port).toUtf8());
        QCOMPARE(pages.last().header("Cookie"), pagehost == "127.0.0.1" ? QByteArray("sid=1") : QByteArray());
        QCOMPARE(images.last().header("Host"), (imagehost + port).toUtf8());
        QCOMPARE(images.last().header("Cookie"), imagehost == "127.0.0.1" ? QByteArray("sid=1;") : QByteArray());
    }
};

QTEST_MAIN(TstPageFetch)
#include "tst_pagefetch.moc"
