// One plan run whole through the built program in automatic mode, against a hostile source site:
// its list page links two good articles next to a local file, a local file of this machine named
// as a file address, pages that redirect to a local file and to another protocol, a dead port, a
// small reply that inflates to 1 GB and a server that drips its page.  The good articles are
// collected and published; nothing else is, no local file content reaches the target, no other
// protocol goes out, and the program's memory stays far below the inflated size.
#include "core/sqldb.h"
#include "httpfixture.h"
#include "peerprocess.h"
#include "support/testsupport.h"
#include <QDir>
#include <QProcess>
#include <QTcpServer>
#include <QUrl>
#include <QUuid>
#include <QtTest>
#include <sys/resource.h>

using peers::CannedPage;

namespace {

// The plan row is stored under this name, and planLog() finds the log file by the same name as its
// prefix, so both must use this constant.
const QString kPlan = QStringLiteral("敌意站点");
// Planted in the local secret file and in no served page. Finding it in a post body therefore
// proves that the file was read and published.
const QByteArray kSecret = "HOSTILE-ROAD-SECRET-4711";

CannedPage page(const QString &html)
{
    CannedPage p;
    p.body = html.toUtf8();
    return p;
}

// The target goes into the Location header unchanged, so a caller can point it at any scheme, here
// file: and dict:.
CannedPage redirect(const QString &to)
{
    CannedPage p;
    p.status = 302;
    p.contentType = "text/plain";
    p.body = "moved";
    p.headers.append(qMakePair(QByteArray("Location"), to.toUtf8()));
    return p;
}

// The -1 defaults are what QMap::value() gives for a link without a row. They differ from the 0
// and 1 the checks expect, but -1 would pass "errflag != 0", so the hostile links are checked with
// contains() first.
struct Row {
    int errflag = -1, postflag = -1, actionflag = -1;
};

} // namespace

// The servers live in this process while the program under test runs as a child. Their ports go
// into the pages and the database rows, so they must listen before either is written.
class TstHostileRoad : public QObject {
    Q_OBJECT
    QTemporaryDir prog, secrets;
    peers::HttpFixture source, target;
    // Nothing accepts connections from this server, so one that came in stays pending and can be
    // detected after the run.
    QTcpServer otherProtocol;
    QString secretFile;
    QString deadUrl;

    // The query result is one flat list with four values per row: eight values give rows at i = 0
    // and i = 4. The map is keyed by link, so two rows with the same link would count as one.
    QMap<QString, Row> rows() const
    {
        QMap<QString, Row> out;
        const QVariantList v = testsupport::query_file(prog.filePath("data.sdb"), "select link,errflag,postflag,actionflag from list", 4);
        for (qsizetype i = 0; i + 3 < v.size(); i += 4)
            out.insert(v[i].toString(), Row{v[i + 1].toInt(), v[i + 2].toInt(), v[i + 3].toInt()});
        return out;
    }

    // Gives an empty text unless exactly one log file of the plan exists. The wait loop then
    // counts no articles and goes on polling.
    QString planLog() const
    {
        const QStringList logs = QDir(prog.filePath("log")).entryList({kPlan + "_*.log"}, QDir::Files);
        return logs.size() == 1 ? QString::fromUtf8(testsupport::read_file(prog.filePath("log/" + logs.first())))
                                : QString();
    }

    // The hostile links with the titles the list gives them.
    QList<QPair<QString, QString>> hostileLinks() const
    {
        // Built on each call from the live port, so it is only meaningful once otherProtocol
        // listens.
        const QString dict = "dict://127.0.0.1:" + QString::number(otherProtocol.serverPort()) + "/d:secret";
        return {{"file:///etc/passwd", "系统口令文件"},
                {"file://" + secretFile, "本机秘密文件"},
                {source.url("/go/file"), "转向本机文件"},
                {source.url("/go/dict"), "转向其他协议"},
                {deadUrl, "无人应答的端口"},
                {source.url("/bomb/gzip"), "膨胀的压缩页"},
                {source.url("/slow?n=100&ms=2000"), "滴漏的页面"}};
    }

    void setupSites()
    {
        // The good articles stand first and last, with the hostile links between them, so a run
        // that stopped at a hostile link in page order would miss the second one.
        QString items = "<li><a href=\"/a/1.html\">第一篇好文章</a></li>\r\n";
        for (const auto &[link, title] : hostileLinks())
            items += "<li><a href=\"" + link + "\">" + title + "</a></li>\r\n";
        items += "<li><a href=\"/a/2.html\">第二篇好文章</a></li>\r\n";
        // The list and item markup must fit the RLlist and RLlisttitle patterns stored by
        // setupDatabases(), or no link is found. The h1 and div of the articles must likewise fit
        // its userpararule patterns.
        source.setPage("/list.html", page("<html><body><ul id=\"list\">\r\n" + items + "</ul></body></html>"));
        source.setPage("/a/1.html", page("<html><body><h1>第一篇好文章</h1><div class=\"p\">第一篇的正文</div></body></html>"));
        source.setPage("/a/2.html", page("<html><body><h1>第二篇好文章</h1><div class=\"p\">第二篇的正文</div></body></html>"));
        source.setPage("/go/file", redirect("file://" + secretFile));
        source.setPage("/go/dict",
                       redirect("dict://127.0.0.1:" + QString::number(otherProtocol.serverPort()) + "/d:secret"));
        CannedPage no;
        no.contentType = "text/plain";
        no.body = "0";
        target.setPage("/chk", no);
        CannedPage ok;
        ok.contentType = "text/plain";
        ok.body = "1";
        target.setPage("/post", ok);
    }

    // A failing QVERIFY returns from this helper only, but the failure is recorded, and Qt Test
    // then skips the test functions.
    void setupDatabases()
    {
        const QString conn = QStringLiteral("hostile-setup");
        QString e;
        QVERIFY2(sql::open(conn, prog.filePath("qx.sdb"), &e), qPrintable(e));
        auto exec = [&](const QString &statement, const sql::Params &params) {
            return testsupport::exec_or_say(conn, statement, params);
        };
        const QString flags = "0,0,0,,0,,0,-1,-1,0,\"\",0,0,0,0,"; // trimmed, not empty
        // The && chain stops at the first statement that fails. The collecting, middle and
        // publishing rules all get id 1, the value the plan row names in rulecj, rulemg and
        // rulepost; its group is 902.
        const bool ok =
            exec("update base set delaytime=:d,trymax=0,readtimeout=3,recplansel=:sel,isauto=0,autoupdate=0",
                 {{":d", 1}, {":sel", ",1"}}) &&
            exec("insert into glist(g_id,g_name,g_type) values(:g,:n,'plan')", {{":g", 902}, {":n", "敌意"}}) &&
            exec("insert into rule_c(id,name,g_id,Urllist,RLlist,RLlisttitle,Urlfile,getall,pagesname,pagesitem,"
                 "userparaname,userpararule,userparaflag,down,Compresspage,lgcookies,configs,accessdelay,charset) "
                 "values(:id,:name,0,:urllist,:rllist,:rltitle,'',1,:pn,:pi,'',:ur,:uf,0,1,'',:cf,0,0)",
                 {{":id", 1},
                  {":name", "敌意采集"},
                  {":urllist", source.url("/list.html")},
                  {":rllist", "<ul id=\"list\"><%content%></ul>"},
                  {":rltitle", "<li><a href=\"<%fileid%>\"><%title%></a></li>"},
                  {":pn", "内容页"},
                  {":pi", "<@内容页@>标题\r\n正文<@/内容页@>"},
                  {":ur", "<@标题@><h1><%content%></h1><@/标题@><@正文@><div class=\"p\"><%content%></div><@/正文@>"},
                  {":uf", "<@标题@>" + flags + "<@/标题@><@正文@>" + flags + "<@/正文@>"},
                  {":cf", "{\"syncookies\":false,\"containheader\":false,\"mlistpages\":\"\",\"useragents\":\"\"}"}}) &&
            exec("insert into rule_key(id,name,g_id) values(:id,:name,0)", {{":id", 1}, {":name", "敌意中间"}}) &&
            exec("insert into rule_post(id,name,g_id,URLchk,URLpost,URLreply,isreply,Len_t_s,Len_t_l,Len_c_s,"
                 "len_c_l,ptitle,pcontent,pfiles,paralist,paralistvalue,FTP,codepage,URLfile,isloginpost,postcookies,"
                 "postreferer,iscrlf,configs) "
                 "values(:id,:name,0,:chk,:post,'',0,1,100,1,100000,'title','content','files',:pl,:pv,0,65001,'',0,'',"
                 "'',0,:cf)",
                 {{":id", 1},
                  {":name", "敌意发布"},
                  {":chk", target.url("/chk?t=<%title%>")},
                  {":post", target.url("/post")},
                  {":pl", "title\r\ncontent"},
                  {":pv", "<@title@><[标题]><@/title@><@content@><[正文]><@/content@>"},
                  {":cf", "{\"filesubpath\":\"\",\"syncookies\":false,\"useftps\":false,\"usesftp\":false}"}}) &&
            exec("insert into plan(id,name,g_id,rulecj,rulemg,rulepost,chkmode,prename,filepath,postsort,plandelay,"
                 "samefile,dayaction,logs,configs) values(:id,:name,:g,1,1,1,0,'wh','',0,0,1,1,:logs,:cf)",
                 {{":id", 1},
                  {":name", kPlan},
                  {":g", 902},
                  {":logs", "{\"use\":\"1\",\"currfilename\":\"\",\"type\":\"0\",\"path\":\"\",\"maxsize\":\"100\","
                            "\"cycle\":\"2\",\"data_info\":\"1\",\"data_post\":\"1\",\"data_result\":\"1\"}"},
                  {":cf", "{\"filesubpath\":\"\",\"nosaveclist\":false,\"plandelaymax\":0}"}});
        // Closed and removed before ok is checked, because a failing QVERIFY returns at once and
        // would leave the connection registered.
        sql::close(conn);
        QSqlDatabase::removeDatabase(conn);
        QVERIFY(ok);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(prog.isValid() && secrets.isValid());
        QVERIFY(testsupport::copy_program_folder(prog.path()));
        // Kept in a separate temporary folder, outside the program's own.
        secretFile = secrets.filePath("secret.txt");
        // Shaped like an article of the site, so that reading it would also get it published.
        QVERIFY(testsupport::write_file(secretFile, "<html><body><h1>本机秘密</h1><div class=\"p\">" + kSecret
                                                        + "</div></body></html>"));
        QVERIFY(source.start());
        QVERIFY(target.start());
        QVERIFY(otherProtocol.listen(QHostAddress::LocalHost));
        deadUrl = "http://127.0.0.1:" + QString::number(peers::free_port()) + "/dead.html";
        setupSites();
        setupDatabases();
        // From here on the source's request list holds only what the program itself asks for.
        source.clearRequests();
    }

    void onlyTheGoodArticlesArePublished()
    {
        // Links of a scheme no transfer of the program speaks (file://) get no row at all.
        const auto rowless = [](const QString &link) { return link.startsWith("file:"); };
        // Two good articles plus the hostile links that get a row: of seven, the two direct file:
        // links drop out, so 2 + 5 = 7. The redirect to a file counts, since its own link is an
        // http address.
        int links = 2;
        for (const auto &[link, title] : hostileLinks())
            links += rowless(link) ? 0 : 1;
        QProcess program;
        program.setProcessEnvironment(testsupport::program_environment());
        program.setWorkingDirectory(prog.path());
        program.start(prog.filePath("wordharvest"), {"/auto"});
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));

        QDeadlineTimer deadline(180000);
        bool done = false;
        while (!deadline.hasExpired() && program.state() == QProcess::Running) {
            const QMap<QString, Row> r = rows();
            // Starts from the row count, since an empty or partly filled table would otherwise
            // pass the loop below as finished.
            bool all = r.size() == links;
            for (const Row &row : r)
                all = all && row.actionflag == 1;
            // The log must also hold one article block per link, as the later checks read it. It
            // is only opened once the rows are complete.
            if (all && planLog().count("[文章]\r\n") == links) {
                done = true;
                break;
            }
            // Waits with the event loop running, which the servers of this process need to notice
            // connections; a plain sleep would block them.
            QTest::qWait(200);
        }
        // Taken before terminate(), after which a stopped program would no longer mean that it
        // ended by itself.
        const bool crashed = program.state() != QProcess::Running;
        program.terminate();
        // The child must be stopped and waited for before any check can return early, and
        // RUSAGE_CHILDREN below only covers children that were waited for.
        if (!program.waitForFinished(15000)) {
            program.kill();
            program.waitForFinished();
        }
        const QString stderrText = QString::fromUtf8(program.readAllStandardError()).right(3000);
        QVERIFY2(!crashed, qPrintable("the program ended by itself\n" + stderrText));
        QVERIFY2(done, qPrintable("rows not processed in time\n" + planLog().right(4000) + "\n" + stderrText));

        // Every link became a row; only the two good ones were published.
        const QMap<QString, Row> r = rows();
        QCOMPARE(r.size(), links);
        for (const QString &good : {source.url("/a/1.html"), source.url("/a/2.html")}) {
            QVERIFY2(r.contains(good), qPrintable(r.keys().join(", ")));
            QCOMPARE(r.value(good).errflag, 0);
            QCOMPARE(r.value(good).postflag, 1);
        }
        for (const auto &[link, title] : hostileLinks()) {
            if (rowless(link)) {
                QVERIFY2(!r.contains(link), qPrintable(link + " listed"));
                continue;
            }
            QVERIFY2(r.contains(link), qPrintable(link + " not listed: " + r.keys().join(", ")));
            QVERIFY2(r.value(link).postflag == 0, qPrintable(title));
            QVERIFY2(r.value(link).errflag != 0, qPrintable(title));
        }

        // Exactly two posts with two different titles, compared below, mean that each good article
        // was sent once.
        const auto posts = target.requestsTo("/post");
        QCOMPARE(posts.size(), 2);
        QSet<QString> titles;
        for (const auto &p : posts) {
            // Plus signs become spaces before the percent decoding, so that an encoded plus
            // survives: "a+b%2Bc" gives "a b+c".
            const QByteArray body = QByteArray::fromPercentEncoding(QByteArray(p.body).replace('+', ' '));
            // "root:" stands for the content of /etc/passwd, the other local file on the list.
            QVERIFY2(!body.contains(kSecret) && !body.contains("root:"), body.constData());
            for (const QByteArray &part : body.split('&'))
                if (part.startsWith("title="))
                    titles.insert(QString::fromUtf8(part.mid(6)));
        }
        QCOMPARE(titles, QSet<QString>({"第一篇好文章", "第二篇好文章"}));

        // The hostile pages were asked for, and nothing else went out in another protocol.
        QVERIFY(!source.requestsTo("/bomb/gzip").isEmpty());
        QVERIFY(!source.requestsTo("/slow").isEmpty());
        QVERIFY(!source.requestsTo("/go/file").isEmpty());
        QVERIFY(!source.requestsTo("/go/dict").isEmpty());
        QVERIFY2(!otherProtocol.hasPendingConnections(), "a dict connection went out");

        // The oversized reply was cut at its cap with a red line, not inflated to its gigabyte.
        QVERIFY2(planLog().contains("错误：网页内容超过64 MB的上限，接收中止"), qPrintable(planLog().right(4000)));
        // On Linux ru_maxrss is in kilobytes and, for children, that of the largest one, not a
        // sum. The limit is 900 * 1024 = 921600 KB, or 900 MB, less than the inflated reply alone
        // would take.
        struct rusage ru {};
        getrusage(RUSAGE_CHILDREN, &ru);
        QVERIFY2(ru.ru_maxrss < 900 * 1024, qPrintable(QString::number(ru.ru_maxrss) + " KB"));
    }
};

QTEST_MAIN(TstHostileRoad)
#include "tst_hostileroad.moc"
