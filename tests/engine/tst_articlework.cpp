// Article processing of the main window against a loopback site: the page chain, the title,
// the duplicate check with its answers, the data items with pagination, the row's status and
// a stop in the middle of an article.
#include "core/appdir.h"
#include "core/article.h"
#include "core/dm.h"
#include "core/inifile.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/url.h"
#include "engine/work.h"
#include "engine/work/article.h"
#include "engine/work/engineglobals.h"
#include "engine/work/items.h"
#include "engine/work/paging.h"
#include "engine/worklog.h"
#include "peers/httpfixture.h"
#include "peers/peerprocess.h"
#include "support/testsupport.h"
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QSqlQueryModel>
#include <QUrlQuery>
#include <QtTest>
#include <atomic>
#include <thread>

using peers::CannedPage;

namespace {
CannedPage html(const QString &body)
{
    CannedPage p;
    p.body = body.toUtf8();
    return p;
}
CannedPage text(const QByteArray &body)
{
    CannedPage p;
    p.contentType = "text/plain; charset=utf-8";
    p.body = body;
    return p;
}
// Item flag list with the paged, trim and not-empty switches (fields 7, 9, 10 of the list).
QString flags(bool isglobal, bool issp, bool istotrim = false, bool isnonull = false, bool isfake = false)
{
    return QStringLiteral("%1,0,0,,%5,,%2,%3,%4")
        .arg(int(isglobal))
        .arg(int(issp))
        .arg(int(istotrim))
        .arg(int(isnonull))
        .arg(int(isfake));
}
} // namespace

class TstArticleWork : public QObject {
    Q_OBJECT
    QTemporaryDir *tmp = nullptr;
    TDM *dm = nullptr;
    peers::HttpFixture site;
    std::unique_ptr<TFrm_work> w;

    void base(const QString &statement, const sql::Params &p = {})
    {
        QString e;
        QVERIFY2(sql::exec(DM->FConnbase(), statement, p, &e), qPrintable(statement + ": " + e));
    }
    void data(const QString &statement, const sql::Params &p = {})
    {
        QString e;
        QVERIFY2(sql::exec(DM->FconnData(), statement, p, &e), qPrintable(statement + ": " + e));
    }
    int rowvalue(int id, const QString &column)
    {
        return sql::scalar(DM->FconnData(), "select " + column + " from list where id=:id", {{":id", id}}).toInt();
    }
    QString info() const { return w->log->Info->toPlainText(); }
    // One article row of plan 1 at the path.
    int addrow(const QString &path, const QString &title = "列表标题", int plan = 1)
    {
        data("insert into list(planid,cid,listlink,title,link,litpic,paras,actionflag,postflag,errflag,chkflag) "
             "values(:p,1,:l,:t,:k,'','',0,0,0,0)",
             {{":p", plan}, {":l", site.url("/list.html")}, {":t", title}, {":k", site.url(path)}});
        return sql::scalar(DM->FconnData(), "select max(id) from list").toInt();
    }
    void cj(const QString &column, const QVariant &value)
    {
        base("update rule_c set " + column + "=:v where id=1", {{":v", value}});
    }
    // An article whose content is paged by the links "<a class="pg" href=...>" of its first
    // page, at most maxpages pages, loaded with its first page and its title taken.
    void pagedArticle(const QString &path, int maxpages, TRDataFile &file)
    {
        cj("subpageflag", 1);
        cj("subpagemax", maxpages);
        cj("RLpageurl", "<a class=\"pg\" href=\"<%fileid%>\">");
        cj("spfrompage", "文章页");
        cj("userparaflag", "<@标题@>" + flags(false, false) + "<@/标题@><@正文@>" + flags(false, true) + "<@/正文@>");
        start();
        const int id = addrow(path);
        TRDataPlan plan;
        article_load(file, plan, QString::number(id));
        QVERIFY2(file.have, qPrintable(file.errmsg));
        QVERIFY(getfilepages(file));
        QCOMPARE(worktitle(file), 0);
    }
    void start()
    {
        w.reset(new TFrm_work(nullptr, {"wordharvest"}));
        trycount = 1;
        run_start();
    }

private slots:
    void initTestCase()
    {
        dm = new TDM(this);
        QVERIFY(site.start());
        peers::CannedPage ok;
        ok.body = "1";
        site.setPage("/post", ok);
    }
    void init()
    {
        delete tmp;
        tmp = new QTemporaryDir;
        QVERIFY(testsupport::use_fresh_program_folder(tmp->path()));
        // One level of article pages with the title and the content, no duplicate check.
        base("insert into rule_c(id,name,g_id,Urllist,RLlisttitle,pagesname,pagesitem,userpararule,userparaflag) "
             "values(1,'采集',0,'http://127.0.0.1/list.html','<a href=\"<%fileid%>\">',:pn,:pi,:ur,:uf)",
             {{":pn", "文章页"},
              {":pi", "<@文章页@>标题\r\n正文<@/文章页@>"},
              {":ur", "<@标题@><h1><%content%></h1><@/标题@><@正文@><div id=\"c\"><%content%></div><@/正文@>"},
              {":uf", "<@标题@>" + flags(false, false) + "<@/标题@><@正文@>" + flags(false, false) + "<@/正文@>"}});
        base("insert into rule_key(id,name,g_id) values(1,'中间',0)");
        // The target accepts every post.
        base("insert into rule_post(id,name,g_id,URLpost,ptitle,Len_t_s,Len_t_l) "
             "values(1,'发布',0,:u,'title',0,200)",
             {{":u", site.url("/post")}});
        base("insert into plan(id,name,g_id,rulecj,rulemg,rulepost) values(1,'方案1',0,1,1,1),(2,'方案2',0,1,1,1)");
        rdatabase = TRDATABASE();
        curplanid.clear();
        automode = workflag = stopflag = editoropen = nextplanflag = false;
        failcount = 0;
        site.clearRequests();
    }
    void cleanup()
    {
        w.reset();
        sql::close(TDM::base_connection());
        sql::close(TDM::data_connection());
    }

    // Three page levels; the second page lacks the link to the third.
    void chainEndsWhereTheLinkIsMissing()
    {
        cj("pagesname", "第一页\r\n第二页\r\n第三页");
        cj("pagesitem", "<@第一页@>标题<@/第一页@><@第二页@>正文<@/第二页@><@第三页@>作者<@/第三页@>");
        cj("pagesrule", "<@第一页@><a id=\"next\" href=\"<%fileid%>\"><@/第一页@>"
                        "<@第二页@><a id=\"next\" href=\"<%fileid%>\"><@/第二页@>");
        cj("userpararule", "<@标题@><h1><%content%></h1><@/标题@><@正文@><div id=\"c\"><%content%></div><@/正文@>"
                           "<@作者@><i><%content%></i><@/作者@>");
        site.setPage("/chain/1.html", html("<h1>第一页标题</h1><a id=\"next\" href=\"2.html\">下一页</a>"));
        site.setPage("/chain/2.html", html("<div id=\"c\">正文内容</div><p>没有下一页</p>"));
        site.setPage("/chain/3.html", html("<i>作者</i>"));
        start();
        const int id = addrow("/chain/1.html");
        QVERIFY(w->workfile(QString::number(id)));
        QCOMPARE(site.requestsTo("/chain/1.html").size(), 1);
        QCOMPARE(site.requestsTo("/chain/2.html").size(), 1);
        QCOMPARE(site.requestsTo("/chain/3.html").size(), 0);
        // The second page is fetched with itself as referer.
        QCOMPARE(site.requestsTo("/chain/2.html").first().header("Referer"), site.url("/chain/2.html").toUtf8());
        QVERIFY(info().contains("警告：获取下级采集页网址失败，部分数据项将无法取值！"));
        QVERIFY(info().contains("状态：文章处理结束"));
        QCOMPARE(rowvalue(id, "errflag"), 0);
        QCOMPARE(rowvalue(id, "postflag"), 1);
        QCOMPARE(rowvalue(id, "actionflag"), 1);
        QVERIFY(!sql::scalar(DM->FconnData(), "select posttime from list where id=:id", {{":id", id}}).isNull());
    }

    // An article read from a local file (a shared rule's list address can name one) never
    // makes the program ask the web for an address made from what the file holds: the next
    // page level and the paging links of a local page stay local, or are refused in red.
    void localArticleFeedsNoWebRequest_data()
    {
        QTest::addColumn<QVariantMap>("rule");
        QTest::addColumn<QString>("page"); // the local article page; %STEAL% the recording site's address
        const QString twolevels = "第一页\r\n第二页";
        QTest::newRow("next level by its link")
            << QVariantMap{{"pagesname", twolevels},
                           {"pagesitem", "<@第一页@>标题<@/第一页@><@第二页@>正文<@/第二页@>"},
                           {"pagesrule", "<@第一页@><a id=\"next\" href=\"<%fileid%>\"><@/第一页@>"}}
            << "<h1>t</h1><a id=\"next\" href=\"%STEAL%?key=SECRET\">";
        QTest::newRow("next level by its address")
            << QVariantMap{{"pagesname", twolevels},
                           {"pagesitem", "<@第一页@>标题<@/第一页@><@第二页@>正文<@/第二页@>"},
                           {"pagesrule", "<@第一页@><b id=\"k\"><%fileid%></b><@/第一页@>"},
                           {"pagesurl", "<@第一页@>%STEAL%?key=<%fileid%><@/第一页@>"}}
            << "<h1>t</h1><b id=\"k\">SECRET</b>";
        QTest::newRow("paging links")
            << QVariantMap{{"subpageflag", 1}, {"subpagemax", 3}, {"RLpageurl", "<a class=\"pg\" href=\"<%fileid%>\">"},
                           {"spfrompage", "文章页"}}
            << "<h1>t</h1><div id=\"c\">x</div><a class=\"pg\" href=\"%STEAL%?key=SECRET\">";
        QTest::newRow("counted paging")
            << QVariantMap{{"subpageflag", 2}, {"subpageRL2", "<%fileid%>_<%var%>.html"},
                           {"subpageurl2", "%STEAL%?key=<%fileid%>&p=<%step%>"}, {"subpagestep", 1},
                           {"subpagestart", "1"}, {"subpageend", "3"}, {"spcodevalid", 0}, {"spfrompage", "文章页"}}
            << "<h1>t</h1><div id=\"c\">x</div>";
    }
    void localArticleFeedsNoWebRequest()
    {
        QFETCH(QVariantMap, rule);
        QFETCH(QString, page);
        const QString steal = site.url("/steal");
        for (auto it = rule.cbegin(); it != rule.cend(); ++it)
            cj(it.key(), it.value().toString().replace("%STEAL%", steal));
        const QString local = tmp->filePath("a_1.html");
        QFile f(local);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(html(page.replace("%STEAL%", steal)).body);
        f.close();
        data("insert into list(planid,cid,listlink,title,link,litpic,paras,actionflag,postflag,errflag,chkflag) "
             "values(1,1,:l,'列表标题',:k,'','',0,0,0,0)",
             {{":l", tmp->filePath("list.html")}, {":k", local}});
        const int id = sql::scalar(DM->FconnData(), "select max(id) from list").toInt();
        start();
        w->workfile(QString::number(id));
        QCOMPARE(site.requestsTo("/steal").size(), 0);
        QVERIFY2(info().contains("错误：本地网页的内容不能用于网络访问，已拒绝网址：" + steal), qPrintable(info()));
    }

    // A row sent back to be processed (重新发布, or the grid's 处理 box) keeps its old flags: only
    // the status of a published article whose files did not reach the site (8) means "published,
    // send the files only"; a row published before or found a duplicate is published again.
    void rowSentBackIsPublishedUnlessOnlyItsFilesAreMissing_data()
    {
        QTest::addColumn<int>("errflag");
        QTest::addColumn<int>("posts");
        QTest::newRow("published before") << 0 << 1;
        QTest::newRow("a duplicate before") << 1 << 1;
        QTest::newRow("published, files missing") << 8 << 0;
    }
    void rowSentBackIsPublishedUnlessOnlyItsFilesAreMissing()
    {
        QFETCH(int, errflag);
        QFETCH(int, posts);
        site.setPage("/again/1.html", html("<h1>标题</h1><div id=\"c\">正文</div>"));
        start();
        const int id = addrow("/again/1.html");
        data("update list set postflag=1,errflag=:e,actionflag=0 where id=:id", {{":e", errflag}, {":id", id}});
        QVERIFY(w->workfile(QString::number(id)));
        QCOMPARE(site.requestsTo("/post").size(), posts);
        QCOMPARE(rowvalue(id, "actionflag"), 1);
        QCOMPARE(rowvalue(id, "postflag"), 1);
        QCOMPARE(rowvalue(id, "errflag"), 0);
    }

    void duplicateCheckAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("errflag");
        QTest::addColumn<int>("postflag");
        QTest::newRow("[YES] in capitals among blanks") << QByteArray(" [YES] ") << 1 << 1;
        QTest::newRow("both [no] and [yes]") << QByteArray("[no] ... [yes]") << 1 << 1;
        QTest::newRow("1") << QByteArray("1") << 1 << 1;
        QTest::newRow("0 publishes") << QByteArray(" 0 ") << 0 << 1;
        QTest::newRow("[No] publishes") << QByteArray("result [No]") << 0 << 1;
        QTest::newRow("2 is no answer") << QByteArray("2") << 4 << 0;
        QTest::newRow("empty answer") << QByteArray("") << 4 << 0;
    }
    void duplicateCheckAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, errflag);
        QFETCH(int, postflag);
        base("update rule_post set URLchk=:u where id=1", {{":u", site.url("/chk?a=1&amp;t=<%title%>")}});
        site.setPage("/art/1.html", html("<h1>新 闻</h1><div id=\"c\">正文</div>"));
        site.setPage("/chk", text(answer));
        start();
        const int id = addrow("/art/1.html");
        QCOMPARE(w->workfile(QString::number(id)), errflag == 0);
        QCOMPARE(rowvalue(id, "errflag"), errflag);
        QCOMPARE(rowvalue(id, "postflag"), postflag);
        QCOMPARE(rowvalue(id, "actionflag"), 1);
        // The check sends the processed title form-encoded in the address and in the posted query.
        const auto checks = site.requestsTo("/chk");
        QCOMPARE(checks.size(), 1);
        QVERIFY2(checks.first().target.toUpper().contains("T=%E6%96%B0+%E9%97%BB"), checks.first().target.constData());
        QVERIFY2(checks.first().body.contains("a=1"), checks.first().body.constData());
    }

    // A title the rule's code page cannot hold is not asked about with "?" in its place: the
    // check fails with status 4 and nothing is sent.
    void duplicateCheckOfAnUnencodableTitle()
    {
        base("update rule_post set URLchk=:u,codepage=936 where id=1", {{":u", site.url("/chk?t=<%title%>")}});
        site.setPage("/art/emoji.html", html("<h1>点赞👍</h1><div id=\"c\">正文</div>"));
        site.setPage("/chk", text("0"));
        start();
        const int id = addrow("/art/emoji.html");
        QVERIFY(!w->workfile(QString::number(id)));
        QVERIFY2(info().contains("状态：检查参数编码转换失败"), qPrintable(info()));
        QCOMPARE(rowvalue(id, "errflag"), 4);
        QCOMPARE(rowvalue(id, "postflag"), 0);
        QVERIFY(site.requestsTo("/chk").isEmpty());
        QVERIFY(site.requestsTo("/post").isEmpty());
    }

    // The check never empties the stored cookies of the publishing rule; only a simulated web
    // publishing rule sends them and stores what the site sets.
    void storedCookiesOfThePublishingRule_data()
    {
        QTest::addColumn<bool>("loginpost");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QString>("stored");
        QTest::newRow("interface publishing") << false << QByteArray() << QString("sid=1;");
        QTest::newRow("simulated web publishing") << true << QByteArray("sid=1") << QString("sid=1;seen=2;");
    }
    void storedCookiesOfThePublishingRule()
    {
        QFETCH(bool, loginpost);
        QFETCH(QByteArray, sent);
        QFETCH(QString, stored);
        base("update rule_post set URLchk=:u,isloginpost=:l,postokcode='1',postcookies='sid=1;',configs='{\"syncookies\":\"1\"}' "
             "where id=1",
             {{":u", site.url("/chkc?t=<%title%>")}, {":l", loginpost ? 1 : 0}});
        site.setPage("/art/2.html", html("<h1>标题</h1><div id=\"c\">正文</div>"));
        CannedPage answer = text("[no]");
        answer.headers = {{"Set-Cookie", "seen=2; Path=/"}};
        site.setPage("/chkc", answer);
        start();
        const int id = addrow("/art/2.html");
        QVERIFY(w->workfile(QString::number(id)));
        const auto checks = site.requestsTo("/chkc");
        QCOMPARE(checks.size(), 1);
        QCOMPARE(checks.first().header("Cookie"), sent);
        QCOMPARE(sql::scalar(DM->FConnbase(), "select postcookies from rule_post where id=1").toString(), stored);
    }

    // The collection rule's cookies are stored after a published article, and only when they
    // changed: the same jar written again would be a commit of the configuration database (its
    // change counter moves) without anything stored changing.
    void collectionCookiesStoredWhenChanged_data()
    {
        QTest::addColumn<QByteArray>("setcookie");
        QTest::addColumn<bool>("written");
        QTest::newRow("the site sets no cookie") << QByteArray() << false;
        QTest::newRow("the site sets a cookie") << QByteArray("seen=2; Path=/") << true;
    }
    void collectionCookiesStoredWhenChanged()
    {
        QFETCH(QByteArray, setcookie);
        QFETCH(bool, written);
        cj("lgcookies", "sid=1;");
        cj("configs", "{\"syncookies\":true}");
        CannedPage page = html("<h1>标题</h1><div id=\"c\">正文</div>");
        if (!setcookie.isEmpty())
            page.headers = {{"Set-Cookie", setcookie}};
        site.setPage("/art/cookie.html", page);
        start();
        const int id = addrow("/art/cookie.html");
        auto counter = [this] { return testsupport::read_file(tmp->filePath("qx.sdb")).mid(24, 4); };
        const QByteArray before = counter();
        QVERIFY(w->workfile(QString::number(id)));
        QCOMPARE(rowvalue(id, "postflag"), 1);
        const QString stored = sql::scalar(DM->FConnbase(), "select lgcookies from rule_c where id=1").toString();
        QCOMPARE(counter() != before, written);
        if (written)
            QVERIFY2(stored.contains("seen=2") && stored.contains("sid=1"), qPrintable(stored));
        else
            QCOMPARE(stored, QString("sid=1;"));
    }

    void statusOfFailedSteps_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("keyrule");   // statement part for rule_key
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("errflag");
        QTest::addColumn<int>("chkflag");
        QTest::newRow("page missing") << "" << "" << "错误：访问采集页网址失败！" << 2 << 0;
        QTest::newRow("title without keyword")
            << "<h1>标题</h1><div id=\"c\">正文</div>" << "key_title='体育\r\n足球'" << "状态：标题无关键词" << 3 << 0;
        QTest::newRow("sensitive title")
            << "<h1>坏标题</h1><div id=\"c\">正文</div>" << "mg_title='\r\n 坏 '" << "状态：标题有敏感词 “坏”" << 3
            << 1;
        QTest::newRow("content without keyword")
            << "<h1>标题</h1><div id=\"c\">正文</div>" << "key_content='体育'" << "状态：正文数据项无关键词" << 6 << 1;
        QTest::newRow("sensitive content")
            << "<h1>标题</h1><div id=\"c\">正文有禁词</div>" << "mg_content='禁词'" << "状态：正文数据项有敏感词 “禁词”"
            << 6 << 1;
        QTest::newRow("title too long") << "<h1>很长很长的标题</h1><div id=\"c\">x</div>" << ""
                                        << "错误：标题字数大于或小于发布设置" << 3 << 0;
    }
    void statusOfFailedSteps()
    {
        QFETCH(QString, page);
        QFETCH(QString, keyrule);
        QFETCH(QString, message);
        QFETCH(int, errflag);
        QFETCH(int, chkflag);
        if (!keyrule.isEmpty())
            base("update rule_key set " + keyrule + " where id=1");
        base("update rule_post set Len_t_l=6 where id=1");
        const QString path = "/fail/" + QString::number(qHash(QString(QTest::currentDataTag()))) + ".html";
        site.setPage(path.toUtf8(), html(page));
        start();
        const int id = addrow(path);
        // No page: the address refuses connections.
        if (page.isEmpty())
            data("update list set link='http://127.0.0.1:1/none.html' where id=:id", {{":id", id}});
        QVERIFY(!w->workfile(QString::number(id)));
        QVERIFY2(info().contains(message), qPrintable(info()));
        QCOMPARE(rowvalue(id, "errflag"), errflag);
        QCOMPARE(rowvalue(id, "chkflag"), chkflag);
        QCOMPARE(rowvalue(id, "actionflag"), 1);
        QCOMPARE(rowvalue(id, "postflag"), 0);
        QCOMPARE(failcount, errflag == 2 ? 1 : 0);
    }

    // An article page answered with an error status is a failed fetch: tried again, and after
    // the last attempt the row gets status 2; an error page is never published.  A page that
    // answers on a later attempt is published.
    void errorPagesAreFailedFetches_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("failures"); // error answers before a good one (9: always)
        QTest::addColumn<bool>("usegetpost");
        QTest::addColumn<int>("errflag");
        QTest::newRow("503") << 503 << 9 << false << 2;
        QTest::newRow("500") << 500 << 9 << false << 2;
        QTest::newRow("404") << 404 << 9 << false << 2;
        QTest::newRow("500, post then get") << 500 << 9 << true << 2;
        QTest::newRow("503 once, then the article") << 503 << 1 << false << 0;
    }
    void errorPagesAreFailedFetches()
    {
        QFETCH(int, status);
        QFETCH(int, failures);
        QFETCH(bool, usegetpost);
        QFETCH(int, errflag);
        const QByteArray path = "/err/" + QByteArray::number(qHash(QString(QTest::currentDataTag()))) + ".html";
        std::atomic_int served{0};
        site.setHandler(path, [&](const peers::RecordedRequest &) {
            CannedPage p = html(served < failures ? "<h1>服务器忙</h1><div id=\"c\">请稍后再试</div>"
                                                  : "<h1>真标题</h1><div id=\"c\">真正文</div>");
            if (served++ < failures)
                p.status = status;
            return p;
        });
        cj("usegetpost", usegetpost ? 1 : 0);
        start();
        trycount = 2;
        const int id = addrow(QString::fromUtf8(path));
        QCOMPARE(w->workfile(QString::number(id)), errflag == 0);
        QCOMPARE(rowvalue(id, "errflag"), errflag);
        QCOMPARE(rowvalue(id, "actionflag"), 1);
        const auto posts = site.requestsTo("/post");
        if (errflag == 0) {
            QCOMPARE(posts.size(), 1);
            QVERIFY(posts.first().body.contains(form_encode("真标题", 0).toUtf8()));
        } else {
            QVERIFY(posts.isEmpty());
            QVERIFY(info().contains("状态：访问网页失败，尝试重新访问"));
            QVERIFY(info().contains("错误：访问采集页网址失败！"));
            QCOMPARE(failcount, 1);
        }
        site.setHandler(path, {});
    }

    // NUL characters of a page go before anything is taken from it: the posted title has none.
    void nulCharactersLeaveThePage()
    {
        site.setPage("/nul.html", html(QString("<h1>标") + QChar(0) + QString("题</h1><div id=\"c\">正") + QChar(0) +
                                       QString("文</div>")));
        start();
        const int id = addrow("/nul.html");
        QVERIFY(w->workfile(QString::number(id)));
        const QByteArray body = site.requestsTo("/post").value(0).body;
        QVERIFY2(body.contains("title=" + form_encode("标题", 0).toUtf8()), body.constData());
        QVERIFY(!body.contains("%00"));
    }

    // A hostile page whose separators or NUL characters run into the millions: every step that
    // takes them out or turns them into line breaks does so in one pass, so the article ends
    // with its own outcome in moments instead of holding the window for minutes.
    void manySeparatorsInBoundedTime_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QString>("itemflags");
        QTest::addColumn<int>("errflag");
        const auto repeated = [](const QString &piece, int n) {
            QString s;
            s.reserve(piece.size() * n);
            for (int i = 0; i < n; ++i)
                s += piece;
            return s;
        };
        QTest::newRow("a page of NUL characters")
            << "<h1>标题</h1><div id=\"c\">" + repeated(QStringLiteral(u"x\0"), 20000000) + "</div>" << "" << "" << 0;
        // The title's matches are joined and the separators stripped: a title far too long.
        QTest::newRow("a title of millions of matches")
            << "<div id=\"c\">正文</div>" + repeated("axb", 12000000)
            << "<@标题@>a<%content%>b<@/标题@><@正文@><div id=\"c\"><%content%></div><@/正文@>"
            << "<@标题@>" + flags(true, false) + "<@/标题@><@正文@>" + flags(false, false) + "<@/正文@>" << 3;
        // An address list of millions of entries, none of them a file to fetch.
        QTest::newRow("an address item of millions of entries")
            << "<h1>标题</h1>" + repeated("axb", 3000000)
            << "<@标题@><h1><%content%></h1><@/标题@><@正文@>a<%content%>b<@/正文@>"
            << "<@标题@>" + flags(false, false) + "<@/标题@><@正文@>1,0,1,,0,,0,0,0<@/正文@>" << 0;
        // The page goes to the source view, whose lines end in line feeds.
        QTest::newRow("a page of millions of line breaks")
            << "<h1>标题</h1><div id=\"c\">" + repeated("x\r\n", 20000000) + "</div>" << "" << "" << 0;
    }
    void manySeparatorsInBoundedTime()
    {
        QFETCH(QString, page);
        QFETCH(QString, rules);
        QFETCH(QString, itemflags);
        QFETCH(int, errflag);
        if (!rules.isEmpty())
            cj("userpararule", rules);
        if (!itemflags.isEmpty())
            cj("userparaflag", itemflags);
        cj("down", 1);
        cj("filedownurl", "getfile");
        QTemporaryDir folder;
        base("update plan set filepath=:f where id=1", {{":f", folder.path()}});
        base("update rule_post set Len_t_s=1,len_c_l=100000000 where id=1");
        const QString path = "/bounded/" + QString::number(qHash(QString(QTest::currentDataTag()))) + ".html";
        site.setPage(path.toUtf8(), html(page));
        page.clear();
        start();
        const int id = addrow(path);
        QElapsedTimer t;
        t.start();
        QCOMPARE(w->workfile(QString::number(id)), errflag == 0);
        QVERIFY2(t.elapsed() < 40000, qPrintable(QString::number(t.elapsed()) + " ms"));
        QCOMPARE(rowvalue(id, "errflag"), errflag);
        QCOMPARE(rowvalue(id, "actionflag"), 1);
        QCOMPARE(site.requestsTo("/post").size(), errflag == 0 ? 1 : 0);
        QVERIFY(!site.requestsTo("/post").value(0).body.contains("%00"));
    }

    // A translation service that fails leaves the translated value empty: the value's own checks
    // fail the article with their status, and where none refuses the empty value the step that
    // translated fails it; the untranslated text is never published.
    void failedTranslationFailsTheArticle_data()
    {
        QTest::addColumn<QString>("items");   // data items to translate
        QTest::addColumn<QString>("params");  // publishing fields to translate
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("errflag");
        QTest::newRow("title item") << "标题" << "" << "错误：标题无内容" << 3;
        QTest::newRow("title of the check") << "" << "title" << "错误：翻译后的标题字数大于或小于发布设置" << 3;
        QTest::newRow("content item") << "正文" << "" << "状态：翻译失败" << 6;
        QTest::newRow("content field") << "" << "content" << "错误：content无内容" << 9;
    }
    void failedTranslationFailsTheArticle()
    {
        QFETCH(QString, items);
        QFETCH(QString, params);
        QFETCH(QString, message);
        QFETCH(int, errflag);
        peers::CannedPage broken;
        broken.status = 500;
        broken.body = "busy";
        site.setPage("/translate", broken);
        QVERIFY(IniFile(tmp->filePath("Wordharvest.ini")).writeString("translate", "serviceA", site.url("/translate")));
        base("update rule_post set pcontent='content',Len_t_s=1,Len_c_s=1,Len_c_l=1000,transmod=0,TransLang=:l,"
             "TransParas=:p where id=1",
             {{":l", "{\"slang\":\"zh-CN\",\"dlang\":\"en\",\"items\":\"" + items + "\"}"}, {":p", params}});
        site.setPage("/tr/1.html", html("<h1>中文标题</h1><div id=\"c\">中文正文</div>"));
        start();
        const int id = addrow("/tr/1.html");
        QVERIFY(!w->workfile(QString::number(id)));
        QVERIFY(info().contains("状态：翻译失败"));
        QVERIFY2(info().contains(message), qPrintable(info()));
        QVERIFY(!site.requestsTo("/translate").isEmpty());
        QVERIFY(site.requestsTo("/post").isEmpty());
        QCOMPARE(rowvalue(id, "errflag"), errflag);
        QCOMPARE(rowvalue(id, "postflag"), 0);
        QCOMPARE(rowvalue(id, "actionflag"), 1);
    }

    // The empty id takes the first unprocessed row of the plan the work query shows; with none
    // left the plan is done.  An automatic start shows its current plan.
    void emptyIdTakesTheNextRowOfTheCurrentPlan()
    {
        site.setPage("/art/3.html", html("<h1>方案二</h1><div id=\"c\">正文</div>"));
        base("update base set isauto=1");
        IniFile(tmp->filePath("Wordharvest.ini")).writeString("base", "curplanid", "2");
        const int other = addrow("/art/3.html", "方案一的文章", 1);
        const int mine = addrow("/art/3.html", "方案二的文章", 2);
        start();
        QCOMPARE(curplanid, QString("2"));
        QCOMPARE(DM->FQwork->rowCount(), 1);
        QVERIFY(w->workfile(""));
        QCOMPARE(rowvalue(mine, "actionflag"), 1);
        QCOMPARE(rowvalue(other, "actionflag"), 0);
        QVERIFY(!nextplanflag);
        QCOMPARE(DM->FQwork->rowCount(), 0);

        QVERIFY(w->workfile(" "));
        QVERIFY(info().contains("状态：没有待处理的文章"));
        QVERIFY(nextplanflag);
        QCOMPARE(rowvalue(other, "actionflag"), 0);
    }

    // A stop while the page is on its way leaves the row unprocessed.
    void stopLeavesTheRowUnprocessed()
    {
        site.setHandler("/slow.html", [](const peers::RecordedRequest &) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            return html("<h1>标题</h1><div id=\"c\">正文</div>");
        });
        start();
        const int id = addrow("/slow.html");
        QTimer::singleShot(100, [] { stopflag = true; });
        QVERIFY(!w->workfile(QString::number(id)));
        QCOMPARE(rowvalue(id, "actionflag"), 0);
        QCOMPARE(rowvalue(id, "errflag"), 0);
        QCOMPARE(rowvalue(id, "postflag"), 0);
        // The next call does nothing while the stop stands.
        QVERIFY(!w->workfile(QString::number(id)));
    }

    // Pagination in both modes: which further pages are fetched and what the paged content becomes.
    void paging_data()
    {
        QTest::addColumn<QVariantMap>("rule");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QStringList>("pages");     // "name=content" of pages in the same folder
        QTest::addColumn<QStringList>("fetched");   // further pages fetched once each
        QTest::addColumn<QStringList>("unfetched");
        QTest::addColumn<QString>("content");
        const QVariantMap counted{{"subpageflag", 2},
                                  {"subpageRL2", "<%fileid%>_<%var%>.html"},
                                  {"subpageurl2", "<%fileid%>_<%step%>.html"},
                                  {"subpagestep", 1},
                                  {"spcodevalid", 0}};
        QVariantMap up = counted;
        up["subpagestart"] = "01";
        up["subpageend"] = "05";
        QTest::newRow("counted 01 to 05") << up << "a_01.html"
                                          << QStringList{"a_01=p1", "a_02=p2", "a_03=p3", "a_04=p4", "a_05=p5"}
                                          << QStringList{"a_02", "a_03", "a_04"} << QStringList{"a_05"}
                                          << "p1#-0-#p2#-0-#p3#-0-#p4";
        QVariantMap down = counted;
        down["subpagestart"] = "10";
        down["subpageend"] = "8";
        QTest::newRow("counted 10 down to 8") << down << "b_10.html" << QStringList{"b_10=ten", "b_9=nine", "b_09=x", "b_8=eight"}
                                              << QStringList{"b_9"} << QStringList{"b_09", "b_8"} << "ten#-0-#nine";
        QVariantMap same = counted;
        same["subpagestart"] = same["subpageend"] = "3";
        QTest::newRow("counted start equals end") << same << "c_3.html" << QStringList{"c_3=only", "c_4=next"}
                                                  << QStringList{} << QStringList{"c_4"} << "only";
        // A step past the largest or smallest number ends the pages as a step past the end does.
        QVariantMap top = counted;
        top["subpagestart"] = "9223372036854775806";
        top["subpageend"] = "9223372036854775807";
        top["subpagestep"] = 2;
        QTest::newRow("counted past the largest number")
            << top << "h_9223372036854775806.html"
            << QStringList{"h_9223372036854775806=p1", "h_9223372036854775807=p2"} << QStringList{}
            << QStringList{"h_9223372036854775807"} << "p1";
        QVariantMap bottom = top;
        bottom["subpagestart"] = "-9223372036854775807";
        bottom["subpageend"] = "-9223372036854775808";
        QTest::newRow("counted past the smallest number")
            << bottom << "i_-9223372036854775807.html"
            << QStringList{"i_-9223372036854775807=p1", "i_-9223372036854775808=p2"} << QStringList{}
            << QStringList{"i_-9223372036854775808"} << "p1";
        QVariantMap invalid = up;
        invalid["spcodevalid"] = 1;
        QTest::newRow("empty valid-page code") << invalid << "d_01.html" << QStringList{"d_01=p1", "d_02=p2"}
                                               << QStringList{"d_02"} << QStringList{"d_03"} << "p1";
        QVariantMap lastpage = up;
        lastpage["subpageendcode"] = "末页";
        lastpage["spendcodevalid"] = 1;
        QTest::newRow("end code on the third page") << lastpage << "e_01.html"
                                                    << QStringList{"e_01=p1", "e_02=p2", "e_03=p3末页", "e_04=p4"}
                                                    << QStringList{"e_02", "e_03"} << QStringList{"e_04"}
                                                    << "p1#-0-#p2#-0-#p3末页";
        // The codes are found whatever the case of A-Z.
        QVariantMap lastcase = up;
        lastcase["subpageendcode"] = "END";
        lastcase["spendcodevalid"] = 1;
        QTest::newRow("end code in another case") << lastcase << "f_01.html"
                                                  << QStringList{"f_01=p1", "f_02=p2end", "f_03=p3"}
                                                  << QStringList{"f_02"} << QStringList{"f_03"} << "p1#-0-#p2end";
        QVariantMap validcase = up;
        validcase["subpagecode"] = "Article";
        validcase["spcodevalid"] = 1;
        QTest::newRow("valid-page code in another case")
            << validcase << "g_01.html" << QStringList{"g_01=p1", "g_02=p2ARTICLE", "g_03=p3"}
            << QStringList{"g_02", "g_03"} << QStringList{"g_04"} << "p1#-0-#p2ARTICLE";
        const QVariantMap collected{{"subpageflag", 1}, {"subpagemax", 3}, {"RLpageurl", "<a class=\"pg\" href=\"<%fileid%>\">"}};
        const QString links = "<a class=\"pg\" href=\"m_1.html\"><a class=\"pg\" href=\"m_2.html\">"
                              "<a class=\"pg\" href=\"M_2.HTML\"><a class=\"pg\" href=\"m_3.html\"><a class=\"pg\" href=\"m_4.html\">";
        QTest::newRow("collected, at most three pages")
            << collected << "m_1.html"
            << QStringList{"m_1=" + links, "m_2=B" + links, "m_3=C" + links, "m_4=D" + links}
            << QStringList{"m_2", "m_3"} << QStringList{"m_4"} << "B#-0-#C";
    }
    void paging()
    {
        QFETCH(QVariantMap, rule);
        QFETCH(QString, first);
        QFETCH(QStringList, pages);
        QFETCH(QStringList, fetched);
        QFETCH(QStringList, unfetched);
        QFETCH(QString, content);
        const QString folder = "/pg" + QString::number(qHash(QString(QTest::currentDataTag()))) + "/";
        for (const QString &p : pages) {
            const QString name = p.section('=', 0, 0), body = p.section('=', 1);
            // The content of a page that only carries links is not part of the item.
            const QString item = body.startsWith('<') ? QString() : "<div id=\"c\">" + body.section('<', 0, 0) + "</div>";
            site.setPage((folder + name + ".html").toUtf8(), html("<h1>标题</h1>" + item + body));
        }
        for (auto it = rule.cbegin(); it != rule.cend(); ++it)
            cj(it.key(), it.value());
        cj("spfrompage", "文章页");
        cj("userparaflag", "<@标题@>" + flags(false, false) + "<@/标题@><@正文@>" + flags(false, true) + "<@/正文@>");
        start();
        const int id = addrow(folder + first);
        TRDataFile file;
        TRDataPlan plan;
        article_load(file, plan, QString::number(id));
        QVERIFY2(file.have, qPrintable(file.errmsg));
        QVERIFY(getfilepages(file));
        QCOMPARE(worktitle(file), 0);
        QCOMPARE(workparas(file), 0);
        QCOMPARE(site.requestsTo((folder + first).toUtf8()).size(), 1);
        for (const QString &p : fetched)
            QCOMPARE(site.requestsTo((folder + p + ".html").toUtf8()).size(), 1);
        for (const QString &p : unfetched)
            QCOMPARE(site.requestsTo((folder + p + ".html").toUtf8()).size(), 0);
        QString value;
        for (const TRParaItem &item : file.userparas)
            if (item.title == "正文")
                value = item.value;
        QCOMPARE(value, content);
    }

    // A hostile page carries tens of thousands of page links, each page a new set: the
    // article still takes its few pages in moments, and no page is asked for twice.
    void manyPageLinks()
    {
        const int n = 60000;
        const auto links = [n](int page) {
            QString s;
            s.reserve(n * 40);
            for (int i = 0; i < n; ++i)
                s += "<a class=\"pg\" href=\"q_" + QString::number(page * n + i) + ".html\">";
            return s;
        };
        site.setPage("/many/q_0.html", html("<h1>标题</h1><div id=\"c\">p0</div>" + links(0)));
        site.setPage("/many/q_1.html", html("<h1>标题</h1><div id=\"c\">p1</div>" + links(1)));
        site.setPage("/many/q_2.html", html("<h1>标题</h1><div id=\"c\">p2</div>" + links(2)));
        TRDataFile file;
        pagedArticle("/many/q_0.html", 3, file);
        if (QTest::currentTestFailed())
            return;
        QElapsedTimer t;
        t.start();
        QCOMPARE(workparas(file), 0);
        QVERIFY2(t.elapsed() < 15000, qPrintable(QString::number(t.elapsed()) + " ms"));
        // The first page's own links are taken in order; three pages in all.
        QCOMPARE(site.requestsTo("/many/q_0.html").size(), 1);
        QCOMPARE(site.requestsTo("/many/q_1.html").size(), 1);
        QCOMPARE(site.requestsTo("/many/q_2.html").size(), 1);
        QCOMPARE(site.requestsTo("/many/q_3.html").size(), 0);
        QString value;
        for (const TRParaItem &item : file.userparas)
            if (item.title == "正文")
                value = item.value;
        QCOMPARE(value, QString("p0#-0-#p1#-0-#p2"));
    }

    // A pasted rule may ask for any number of pages, and a site may paginate without end (each
    // page links to a new one): paging takes at most as many pages as the rule editor allows.
    void endlessPagingEnds()
    {
        // The site's pages end after 2100, for a run that would otherwise never end.
        site.setHandler("/endless/p.html", [](const peers::RecordedRequest &r) {
            const int n = QUrlQuery(QUrl::fromEncoded("http://h" + r.target)).queryItemValue("n").toInt();
            const QString next = n < 2100 ? QString("<a class=\"pg\" href=\"p.html?n=%1\">").arg(n + 1) : QString();
            return html(QString("<h1>标题</h1><div id=\"c\">p%1</div>").arg(n) + next);
        });
        TRDataFile file;
        pagedArticle("/endless/p.html?n=0", 1000000, file);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(workparas(file), 0);
        site.setHandler("/endless/p.html", {});
        QCOMPARE(site.requestsTo("/endless/p.html").size(), 2000);
        QVERIFY(info().contains("提示：分页数量已超过上限，更多将忽略"));
        QString value;
        for (const TRParaItem &item : file.userparas)
            if (item.title == "正文")
                value = item.value;
        QVERIFY(value.endsWith("#-0-#p1999"));
    }

    // The chain of one data item: the list title, trimming around page separators, several
    // matches, the rewrite before the sensitive-word test, the empty-value test.
    void dataItems_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QString>("itemflags");
        QTest::addColumn<QString>("keyrule");
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("titleresult");
        QTest::addColumn<int>("itemsresult");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("logline");
        const QString h1 = "<@标题@><h1><%content%></h1><@/标题@>";
        const QString para = "<@正文@><p><%content%></p><@/正文@>";
        QTest::newRow("no title rule: the list title")
            << "<@正文@><p><%content%></p><@/正文@>" << "<@正文@>" + flags(false, false) + "<@/正文@>" << ""
            << "<h1>页面标题</h1><p>正文</p>" << 0 << 0 << "列表标题" << "正文" << "状态：沿用列表标题";
        QTest::newRow("title parts trimmed around the separator")
            << h1 + para << "<@标题@>" + flags(true, false, true) + "<@/标题@>" << ""
            << "<h1> 甲 </h1><h1>　乙 </h1><p>x</p>" << 0 << 0 << "甲乙" << "x" << "状态：更新文章标题";
        QTest::newRow("three matches, trimmed, the blank one dropped")
            << h1 + para << "<@正文@>" + flags(true, false, true) + "<@/正文@>" << ""
            << "<h1>T</h1><p> a </p><p> </p><p>b </p>" << 0 << 0 << "T" << "a#-0-#b" << "状态：数据项分析完成";
        QTest::newRow("sensitive word tested on the rewritten content")
            << h1 + para << "<@正文@>" + flags(false, false, false, false, true) + "<@/正文@>"
            << "synword='好=坏',mg_content='坏'" << "<h1>T</h1><p>好文章</p>" << 0 << 2 << "T" << ""
            << "状态：正文数据项有敏感词 “坏”";
        QTest::newRow("cut by characters keeps a whole emoji")
            << h1 + para << "<@标题@>" + flags(false, false) + ",0,,0,4<@/标题@>" << ""
            << QString::fromUtf8("<h1>表情包😀测试</h1><p>x</p>") << 0 << 0 << QString::fromUtf8("表情包😀") << "x"
            << "状态：更新文章标题";
        QTest::newRow("empty value not allowed")
            << h1 + para << "<@正文@>" + flags(false, false, false, true) + "<@/正文@>" << ""
            << "<h1>T</h1>" << 0 << 1 << "T" << "" << "错误：有不允许空值的数据项 [正文] 整理结果为空";
    }
    void dataItems()
    {
        QFETCH(QString, rules);
        QFETCH(QString, itemflags);
        QFETCH(QString, keyrule);
        QFETCH(QString, page);
        QFETCH(int, titleresult);
        QFETCH(int, itemsresult);
        QFETCH(QString, title);
        QFETCH(QString, content);
        QFETCH(QString, logline);
        cj("userpararule", rules);
        cj("userparaflag", itemflags);
        if (!keyrule.isEmpty())
            base("update rule_key set " + keyrule + " where id=1");
        const QString path = "/items/" + QString::number(qHash(QString(QTest::currentDataTag()))) + ".html";
        site.setPage(path.toUtf8(), html(page));
        start();
        const int id = addrow(path);
        TRDataFile file;
        TRDataPlan plan;
        article_load(file, plan, QString::number(id));
        QVERIFY2(file.have, qPrintable(file.errmsg));
        QVERIFY(getfilepages(file));
        QCOMPARE(worktitle(file), titleresult);
        QCOMPARE(file.title, title);
        QCOMPARE(workparas(file), itemsresult);
        if (itemsresult == 0)
            for (const TRParaItem &item : file.userparas)
                if (item.title == "正文")
                    QCOMPARE(item.value, content);
        QVERIFY2(info().contains(logline), qPrintable(info()));
    }

    // The second image of an article is missing: the article fails with status 7 and the image
    // already saved for it does not stay behind in the download folder (nor any partial file).
    void failedDownloadLeavesNoFiles()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        peers::CannedPage image;
        image.contentType = "image/png";
        image.body = "\x89PNG\r\n\x1A\nnot much of a picture";
        site.setPage("/dl/one.png", image);
        site.setPage("/dl/article.html",
                     html("<h1>标题</h1><div id=\"c\"><img src=\"" + site.url("/dl/one.png") + "\"><img src=\""
                          + site.url("/dl/gone.png") + "\"></div>"));
        cj("down", 1);
        cj("filetype", "png");
        cj("filedownsign", "src");
        cj("userparaflag", "<@标题@>" + flags(false, false) + "<@/标题@><@正文@>0,1,0,,0,,0,0,0<@/正文@>");
        base("update plan set filepath=:f where id=1", {{":f", folder.path()}});
        start();
        const int id = addrow("/dl/article.html");
        QVERIFY(!w->workfile(QString::number(id)));
        QCOMPARE(rowvalue(id, "errflag"), 7);
        QCOMPARE(site.requestsTo("/dl/one.png").size(), 1);
        QVERIFY(!site.requestsTo("/dl/gone.png").isEmpty());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList());
    }

    // Stop pressed while the files of an article just published are on their way to the FTP
    // server: the site has the article, so its row is marked published with status 8 (its files
    // deleted) and the next step does not publish it a second time; a later run sends its files.
    void stopDuringTheUploadAfterPublishing()
    {
        QTemporaryDir folder, ftproot;
        QVERIFY(folder.isValid() && ftproot.isValid());
        peers::FtpPeer ftp;
        // 400 KB at 20 KB a second: the upload is still running when the stop comes.
        QVERIFY2(ftp.start(ftproot.path(), QString(), QString(), 20000), qPrintable(ftp.error()));
        peers::CannedPage image;
        image.contentType = "image/png";
        image.body = "\x89PNG\r\n\x1A\n" + QByteArray(400000, 'x');
        site.setPage("/up/big.png", image);
        site.setPage("/up/article.html",
                     html("<h1>标题</h1><div id=\"c\"><img src=\"" + site.url("/up/big.png") + "\"></div>"));
        cj("down", 1);
        cj("filetype", "png");
        cj("filedownsign", "src");
        cj("userparaflag", "<@标题@>" + flags(false, false) + "<@/标题@><@正文@>0,1,0,,0,,0,0,0<@/正文@>");
        base("update plan set filepath=:f,postsort=0 where id=1", {{":f", folder.path()}});
        base("update rule_post set FTP=1,FTPserver='127.0.0.1',FTPport=:p,FTPuser='tester',FTPpsw='secret',"
             "FTPpasv=1,pathfile='/up' where id=1",
             {{":p", ftp.port()}});
        start();
        const int id = addrow("/up/article.html");
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            if (!QDir(ftproot.filePath("up")).entryList(QDir::Files).isEmpty())
                stopflag = true;
        });
        watch.start(20);
        QVERIFY(!w->workfile(QString::number(id)));
        watch.stop();
        QCOMPARE(site.requestsTo("/post").size(), 1);
        QVERIFY(stopflag);
        QCOMPARE(rowvalue(id, "postflag"), 1);
        QCOMPARE(rowvalue(id, "errflag"), 8);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList());

        run_start();
        QVERIFY(w->workfile(""));
        QVERIFY(info().contains("状态：没有待处理的文章"));
        QCOMPARE(site.requestsTo("/post").size(), 1);
    }

    // Stop pressed while the replies of an article already on the site are being sent: the row
    // leaves the unprocessed set (status 10) and the next run does not publish it a second time.
    void stopDuringTheRepliesAfterPublishing()
    {
        site.setPage("/rp/article.html",
                     html("<h1>标题</h1><div id=\"c\">页一</div><div id=\"c\">页二</div><div id=\"c\">页三</div>"));
        cj("userparaflag", "<@标题@>" + flags(false, false) + "<@/标题@><@正文@>" + flags(true, false) + "<@/正文@>");
        peers::CannedPage answer;
        answer.body = "[reply]tid=7[/reply]";
        site.setPage("/rp/post", answer);
        // The first reply asks for the stop and is answered only after the window has seen it.
        site.setHandler("/rp/reply", [](const peers::RecordedRequest &) {
            QMetaObject::invokeMethod(qApp, [] { stopflag = true; }, Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            peers::CannedPage ok;
            ok.body = "1";
            return ok;
        });
        base("update rule_post set URLpost=:p,URLreply=:r,isreply=1,pcontent='content',Len_c_s=0,len_c_l=100000,"
             "paralist=:pl,paralistvalue=:pv where id=1",
             {{":p", site.url("/rp/post")},
              {":r", site.url("/rp/reply")},
              {":pl", "title\r\ncontent"},
              {":pv", "<@title@><[标题]><@/title@><@content@><[正文]><@/content@>"}});
        start();
        const int id = addrow("/rp/article.html");
        QVERIFY(!w->workfile(QString::number(id)));
        QCOMPARE(site.requestsTo("/rp/post").size(), 1);
        QVERIFY(!site.requestsTo("/rp/reply").isEmpty());
        QVERIFY(stopflag);
        QCOMPARE(rowvalue(id, "actionflag"), 1);
        QCOMPARE(rowvalue(id, "errflag"), 10);

        run_start();
        QVERIFY(w->workfile(""));
        QVERIFY(info().contains("状态：没有待处理的文章"));
        QCOMPARE(site.requestsTo("/rp/post").size(), 1);
    }

    void delfilesRemovesTheArticlesDownloads()
    {
        QTemporaryDir dir;
        for (const QString name : {"a.jpg", "b.png", "c._tmp", "keep.jpg"})
            QVERIFY(testsupport::write_file(dir.filePath(name), "x"));
        TRDataFile file;
        file.datacj.down = true;
        file.savepath = dir.path();
        file.upfiles = "http://h/img/a.jpg, http://h/b.png";
        delfiles(file);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"keep.jpg"});
    }
};

QTEST_MAIN(TstArticleWork)
#include "tst_articlework.moc"
