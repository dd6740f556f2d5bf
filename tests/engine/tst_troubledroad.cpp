// One plan run whole through the built program in automatic mode, against a troubled source
// site and a broken translation service.  Two plans: the ticked one collects; the other is
// neither ticked nor timed but has rows waiting.  The list page answers 500 once and then comes
// pretty-printed (its links begin with line breaks and blanks, one climbs out of its folder and
// back); one article page answers 503 on every attempt; the translation service answers 500.
// The test starts the program, waits for the ticked plan's rows to be processed, ends it with
// a termination signal and reads what it left: nothing of the other plan was touched, the
// list page was collected on its retry with one row per article, the error page was never
// published, the untranslated article was not posted, and the list URL's counter moved once.
#include "core/sqldb.h"
#include "httpfixture.h"
#include "support/testsupport.h"
#include <QProcess>
#include <QSettings>
#include <QUuid>
#include <QtTest>
#include <atomic>

using peers::CannedPage;

namespace {

CannedPage page(const QString &html, int status = 200)
{
    CannedPage p;
    p.status = status;
    p.body = html.toUtf8();
    return p;
}

struct Row {
    qint64 planid = 0;
    int errflag = -1, postflag = -1, actionflag = -1;
};

} // namespace

class TstTroubledRoad : public QObject {
    Q_OBJECT
    QTemporaryDir prog;
    peers::HttpFixture source, target;
    std::atomic<int> listserved{0};

    QString listLine(int current) const
    {
        return source.url("/news/list.html?page=<%s=noloop,1,9,1," + QString::number(current) + "%>");
    }

    // The rows of table list by article link.
    QMap<QString, Row> rows() const
    {
        QMap<QString, Row> out;
        const QVariantList v =
            testsupport::query_file(prog.filePath("data.sdb"), "select link,planid,errflag,postflag,actionflag from list", 5);
        for (qsizetype i = 0; i + 4 < v.size(); i += 5)
            out.insert(v[i].toString(),
                       Row{v[i + 1].toLongLong(), v[i + 2].toInt(), v[i + 3].toInt(), v[i + 4].toInt()});
        return out;
    }

    void setupSites()
    {
        // The list page: an error page first, then the page itself, pretty-printed.
        source.setHandler("/news/list.html", [this](const peers::RecordedRequest &) {
            if (listserved++ == 0)
                return page("<ul id=\"list\"><li><a href=\"busy.html\">服务器忙</a></li></ul>", 500);
            return page("<html>\n  <body>\n    <ul id=\"list\">\n"
                        "      <li><a href=\"\n          a/1.html\t\">第一篇文章</a></li>\n"
                        "      <li><a href=\"\r\n          ../news/a/2.html \">第二篇文章</a></li>\n"
                        "    </ul>\n  </body>\n</html>\n");
        });
        source.setPage("/news/a/1.html", page("<html><body><h1>第一篇文章</h1><div class=\"p\">中文正文</div></body></html>"));
        source.setPage("/news/a/2.html", page("<html><body><h1>服务器忙</h1><div class=\"p\">请稍后再试</div></body></html>", 503));
        source.setPage("/other/x.html", page("<html><body><h1>别的方案</h1><div class=\"p\">不该处理</div></body></html>"));

        CannedPage broken = page("translation service unavailable", 500);
        broken.contentType = "text/plain";
        target.setPage("/translate", broken);
        CannedPage ok = page("1");
        ok.contentType = "text/plain";
        target.setPage("/post", ok);
    }

    void setupDatabases()
    {
        const QString conn = QStringLiteral("troubled-setup");
        QString e;
        QVERIFY2(sql::open(conn, prog.filePath("qx.sdb"), &e), qPrintable(e));
        auto exec = [&](const QString &statement, const sql::Params &params) {
            return testsupport::exec_or_say(conn, statement, params);
        };
        const QString titleFlags = "0,0,0,,0,,0,-1,-1,0,\"\",0,0,0,0,";  // trimmed, not empty
        const QString contentFlags = "0,0,0,,0,,0,-1,0,0,\"\",0,0,0,0,"; // trimmed, may be empty
        const bool ok =
            exec("update base set delaytime=:d,trymax=1,readtimeout=20,recplansel=:sel,isauto=0,autoupdate=0",
                 {{":d", 1}, {":sel", ",1"}}) &&
            exec("insert into glist(g_id,g_name,g_type) values(:g,:n,'plan')", {{":g", 902}, {":n", "困难"}}) &&
            exec("insert into rule_c(id,name,g_id,Urllist,RLlist,RLlisttitle,Urlfile,getall,pagesname,pagesitem,"
                 "userparaname,userpararule,userparaflag,down,accessdelay,charset) "
                 "values(:id,:name,0,:urllist,:rllist,:rltitle,'',1,:pn,:pi,'',:ur,:uf,0,0,0)",
                 {{":id", 1},
                  {":name", "困难采集"},
                  {":urllist", listLine(1)},
                  {":rllist", "<ul id=\"list\"><%content%></ul>"},
                  {":rltitle", "<li><a href=\"<%fileid%>\"><%title%></a></li>"},
                  {":pn", "内容页"},
                  {":pi", "<@内容页@>标题\r\n正文<@/内容页@>"},
                  {":ur", "<@标题@><h1><%content%></h1><@/标题@><@正文@><div class=\"p\"><%content%></div><@/正文@>"},
                  {":uf", "<@标题@>" + titleFlags + "<@/标题@><@正文@>" + contentFlags + "<@/正文@>"}}) &&
            exec("insert into rule_key(id,name,g_id) values(:id,:name,0)", {{":id", 1}, {":name", "困难中间"}}) &&
            // The content is translated by service A before it is published.
            exec("insert into rule_post(id,name,g_id,URLpost,Len_t_s,Len_t_l,Len_c_s,len_c_l,ptitle,pcontent,"
                 "codepage,transmod,TransLang) values(:id,:name,0,:post,1,100,1,5000,'title','content',936,0,:lang)",
                 {{":id", 1},
                  {":name", "困难发布"},
                  {":post", target.url("/post")},
                  {":lang", "{\"slang\":\"zh-CN\",\"dlang\":\"en\",\"items\":\"正文\"}"}}) &&
            exec("insert into plan(id,name,g_id,rulecj,rulemg,rulepost,chkmode,plandelay,dayaction) "
                 "values(1,'采集方案',:g,1,1,1,0,0,1),(2,'不选的方案',:g,1,1,1,0,0,0)",
                 {{":g", 902}});
        sql::close(conn);
        QSqlDatabase::removeDatabase(conn);
        QVERIFY(ok);
        // Plan 2 has a row waiting.
        QString err;
        QVERIFY2(testsupport::sql_on_file(prog.filePath("data.sdb"),
                                          {"insert into list(planid,cid,title,link,actionflag,postflag,errflag,chkflag) "
                                           "values(2,1,'别的方案','" + source.url("/other/x.html") + "',0,0,0,0)"},
                                          &err),
                 qPrintable(err));
        QSettings ini(prog.filePath("Wordharvest.ini"), QSettings::IniFormat);
        ini.setValue("translate/serviceA", target.url("/translate"));
        ini.sync();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(prog.isValid());
        QVERIFY(testsupport::copy_program_folder(prog.path()));
        QVERIFY(source.start());
        QVERIFY(target.start());
        setupSites();
        setupDatabases();
    }

    void troublesEndAsFailuresOfTheirOwn()
    {
        QProcess program;
        program.setProcessEnvironment(testsupport::program_environment());
        program.setWorkingDirectory(prog.path());
        program.start(prog.filePath("wordharvest"), {"/auto"});
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));

        // Done when the ticked plan's two rows are processed; a few more ticks follow so that a
        // step that would take the other plan's row had its chance.
        const QString a1 = source.url("/news/a/1.html"), a2 = source.url("/news/a/2.html");
        QDeadlineTimer deadline(60000);
        bool done = false;
        while (!deadline.hasExpired() && program.state() == QProcess::Running) {
            const QMap<QString, Row> r = rows();
            if (r.value(a1).actionflag == 1 && r.value(a2).actionflag == 1) {
                done = true;
                break;
            }
            QTest::qWait(100);
        }
        if (done)
            QTest::qWait(4000);
        program.terminate();
        if (!program.waitForFinished(15000)) {
            program.kill();
            program.waitForFinished();
        }
        const QString stderrText = QString::fromUtf8(program.readAllStandardError()).right(3000);
        const QMap<QString, Row> r = rows();
        QStringList seen;
        for (auto it = r.cbegin(); it != r.cend(); ++it)
            seen << QString("%1 plan %2 err %3 post %4 done %5")
                        .arg(it.key())
                        .arg(it->planid)
                        .arg(it->errflag)
                        .arg(it->postflag)
                        .arg(it->actionflag);
        QVERIFY2(done, qPrintable("rows not processed in time\n" + seen.join('\n') + "\n" + stderrText));

        // The other plan's row waits untouched; its page was never asked for.
        const Row other = r.value(source.url("/other/x.html"));
        QCOMPARE(QList<int>({int(other.planid), other.errflag, other.actionflag}), QList<int>({2, 0, 0}));
        QVERIFY(source.requestsTo("/other/x.html").isEmpty());

        // The list page: an error page, then the page on the retry; its two links are two rows
        // with their own addresses.
        QCOMPARE(source.requestsTo("/news/list.html").size(), 2);
        QCOMPARE(r.size(), 3);
        QVERIFY(!r.contains(source.url("/news/busy.html")));

        // The article that answered 503 on both attempts failed its fetch (status 2).
        const Row r2 = r.value(a2);
        QCOMPARE(QList<int>({r2.errflag, r2.postflag, r2.actionflag}), QList<int>({2, 0, 1}));
        QCOMPARE(source.requestsTo("/news/a/2.html").size(), 2);

        // The article whose translation failed was not posted untranslated: it failed at its
        // data items (status 6).
        const Row r1 = r.value(a1);
        QCOMPARE(QList<int>({r1.errflag, r1.postflag, r1.actionflag}), QList<int>({6, 0, 1}));
        QVERIFY(!target.requestsTo("/translate").isEmpty());
        QVERIFY(target.requestsTo("/post").isEmpty());

        // The list URL's counter moved on once: the page was collected.
        const QVariantList urllist = testsupport::query_file(prog.filePath("qx.sdb"), "select Urllist from rule_c where id=1", 1);
        QCOMPARE(urllist.value(0).toString(), listLine(2) + "\r\n");
        QCOMPARE(source.requestsTo("/news/list.html").first().target, QByteArray("/news/list.html?page=1"));
    }
};

QTEST_MAIN(TstTroubledRoad)
#include "tst_troubledroad.moc"
