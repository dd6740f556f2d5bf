// A plan run through the built program in automatic mode, killed without warning (SIGKILL) in the
// middle of its work, then started again.  The source site answers slowly, so the kill lands
// while a page is on its way: the list page, or an article page after two articles were done.
// Nothing the first run had done may be lost: the databases stay whole, the collected rows stay,
// the articles it had finished are not done again, and the second start takes up the work and
// finishes every article.
#include "core/sqldb.h"
#include "httpfixture.h"
#include "support/testsupport.h"
#include <QProcess>
#include <QSettings>
#include <QThread>
#include <QtTest>
#include <atomic>

using peers::CannedPage;

namespace {

const int kArticles = 6;

CannedPage page(const QString &html)
{
    CannedPage p;
    p.body = html.toUtf8();
    return p;
}

struct Row {
    int actionflag = -1, postflag = -1, errflag = -1;
};

} // namespace

class TstKilledRun : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> tmp;
    QString folder;   // the program folder of this row

    QString inFolder(const QString &name) const { return folder + QLatin1Char('/') + name; }
    peers::HttpFixture source, target;
    QMutex postsLock;
    QStringList posts;   // the titles posted, in order

    QMap<QString, Row> rows() const
    {
        QMap<QString, Row> out;
        const QVariantList v = testsupport::query_file(inFolder("data.sdb"),
                                                       "select title,actionflag,postflag,errflag from list", 4);
        for (qsizetype i = 0; i + 3 < v.size(); i += 4)
            out.insert(v[i].toString(), Row{v[i + 1].toInt(), v[i + 2].toInt(), v[i + 3].toInt()});
        return out;
    }
    int processed() const
    {
        int n = 0;
        for (const Row &r : rows())
            n += r.actionflag == 1;
        return n;
    }
    QStringList postedTitles()
    {
        QMutexLocker l(&postsLock);
        return posts;
    }

    void setupSites()
    {
        QString list = "<html><body><ul id=\"list\">\r\n";
        for (int i = 1; i <= kArticles; ++i)
            list += QString("<li><a href=\"/a/%1.html\">文章%1</a></li>\r\n").arg(i);
        list += "</ul></body></html>";
        source.setHandler("/list.html", [list](const peers::RecordedRequest &) {
            QThread::msleep(800);
            return page(list);
        });
        for (int i = 1; i <= kArticles; ++i)
            source.setHandler(QString("/a/%1.html").arg(i).toLatin1(), [i](const peers::RecordedRequest &) {
                QThread::msleep(400);
                return page(QString("<html><body><h1>文章%1</h1><div class=\"p\">第%1篇的内容</div></body></html>").arg(i));
            });
        target.setHandler("/post", [this](const peers::RecordedRequest &r) {
            QString title;
            for (const QByteArray &part : r.body.split('&'))
                if (part.startsWith("title="))
                    title = QString::fromUtf8(QByteArray::fromPercentEncoding(part.mid(6).replace('+', ' ')));
            {
                QMutexLocker l(&postsLock);
                posts << title;
            }
            CannedPage p;
            p.contentType = "text/plain";
            p.body = "1";
            return p;
        });
    }

    void setupDatabases()
    {
        const QString conn = QStringLiteral("killedrun-setup");
        QString e;
        QVERIFY2(sql::open(conn, inFolder("qx.sdb"), &e), qPrintable(e));
        auto exec = [&](const QString &statement, const sql::Params &params) {
            return testsupport::exec_or_say(conn, statement, params);
        };
        const QString flags = "0,0,0,,0,,0,-1,-1,0,\"\",0,0,0,0,"; // trimmed, not empty
        const bool ok =
            exec("update base set delaytime=:d,trymax=1,readtimeout=20,recplansel=:sel,isauto=0,autoupdate=0",
                 {{":d", 1}, {":sel", ",1"}}) &&
            exec("insert into glist(g_id,g_name,g_type) values(:g,:n,'plan')", {{":g", 903}, {":n", "中断"}}) &&
            exec("insert into rule_c(id,name,g_id,Urllist,RLlist,RLlisttitle,Urlfile,getall,pagesname,pagesitem,"
                 "userparaname,userpararule,userparaflag,down,accessdelay,charset) "
                 "values(:id,:name,0,:urllist,:rllist,:rltitle,'',1,:pn,:pi,'',:ur,:uf,0,0,0)",
                 {{":id", 1},
                  {":name", "中断采集"},
                  {":urllist", source.url("/list.html")},
                  {":rllist", "<ul id=\"list\"><%content%></ul>"},
                  {":rltitle", "<li><a href=\"<%fileid%>\"><%title%></a></li>"},
                  {":pn", "内容页"},
                  {":pi", "<@内容页@>标题\r\n正文<@/内容页@>"},
                  {":ur", "<@标题@><h1><%content%></h1><@/标题@><@正文@><div class=\"p\"><%content%></div><@/正文@>"},
                  {":uf", "<@标题@>" + flags + "<@/标题@><@正文@>" + flags + "<@/正文@>"}}) &&
            exec("insert into rule_key(id,name,g_id) values(:id,:name,0)", {{":id", 1}, {":name", "中断中间"}}) &&
            exec("insert into rule_post(id,name,g_id,URLpost,Len_t_s,Len_t_l,Len_c_s,len_c_l,ptitle,pcontent,"
                 "codepage,transmod) values(:id,:name,0,:post,1,100,1,5000,'title','content',65001,0)",
                 {{":id", 1}, {":name", "中断发布"}, {":post", target.url("/post")}}) &&
            exec("insert into plan(id,name,g_id,rulecj,rulemg,rulepost,chkmode,plandelay,dayaction) "
                 "values(1,'中断方案',:g,1,1,1,0,0,0)",
                 {{":g", 903}});
        sql::close(conn);
        QSqlDatabase::removeDatabase(conn);
        QVERIFY(ok);
    }

    // Starts the program in automatic mode; waits until until() holds or the time is up.
    bool runUntil(QProcess &program, const std::function<bool()> &until, int ms)
    {
        program.setProcessEnvironment(testsupport::program_environment());
        program.setWorkingDirectory(folder);
        program.start(inFolder("wordharvest"), {"/auto"});
        if (!program.waitForStarted())
            return false;
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired() && program.state() == QProcess::Running) {
            if (until())
                return true;
            QTest::qWait(50);
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(source.start());
        QVERIFY(target.start());
        setupSites();
    }
    void init()
    {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        folder = tmp->path();
        QVERIFY(testsupport::copy_program_folder(folder));
        setupDatabases();
        source.clearRequests();
        QMutexLocker l(&postsLock);
        posts.clear();
    }

    void killedRunLosesNothing_data()
    {
        QTest::addColumn<int>("articlesDone");   // articles finished before the end
        QTest::addColumn<bool>("killed");        // else asked to end (SIGTERM), as at a shutdown
        QTest::newRow("killed fetching the list page") << 0 << true;
        QTest::newRow("killed fetching an article") << 2 << true;
        QTest::newRow("ended fetching the list page") << 0 << false;
        QTest::newRow("ended fetching an article") << 2 << false;
    }
    void killedRunLosesNothing()
    {
        QFETCH(int, articlesDone);
        QFETCH(bool, killed);
        // First run: killed while the next page is on its way (the list page is the first).
        QProcess first;
        const bool midway = runUntil(
            first,
            [this, articlesDone] {
                return processed() == articlesDone && source.requests().size() == 1 + articlesDone;
            },
            60000);
        QTest::qWait(200);
        if (killed) {
            first.kill();
            first.waitForFinished();
        } else {
            // The page under way is given up; the program ends of itself, normally.
            first.terminate();
            QVERIFY2(first.waitForFinished(10000), "the program did not end when asked to");
            QCOMPARE(first.exitStatus(), QProcess::NormalExit);
            QCOMPARE(first.exitCode(), 0);
        }
        QVERIFY2(midway, qPrintable(QString::fromUtf8(first.readAllStandardError()).right(3000)));
        const QMap<QString, Row> before = rows();
        QCOMPARE(before.size(), articlesDone ? kArticles : 0);
        QStringList doneBefore;
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (it->actionflag == 1)
                doneBefore << it.key();
        QCOMPARE(doneBefore.size(), articlesDone);
        QCOMPARE(postedTitles().size(), articlesDone);

        // Both databases are whole.
        for (const char *file : {"data.sdb", "qx.sdb"})
            QCOMPARE(testsupport::query_file(inFolder(file), "pragma integrity_check", 1),
                     QVariantList({QVariant("ok")}));

        // Second run: goes on where the first stopped and finishes.
        QProcess second;
        const bool finished = runUntil(second, [this] { return processed() == kArticles; }, 60000);
        QTest::qWait(1500);
        second.terminate();
        if (!second.waitForFinished(15000)) {
            second.kill();
            second.waitForFinished();
        }
        const QString err = QString::fromUtf8(second.readAllStandardError()).right(3000);
        QVERIFY2(finished, qPrintable(err));
        QVERIFY2(!err.contains("程序不能重复执行"), qPrintable(err));
        const QMap<QString, Row> after = rows();
        QCOMPARE(after.size(), kArticles);
        const QStringList posted = postedTitles();
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            QCOMPARE(QList<int>({it->actionflag, it->postflag, it->errflag}), QList<int>({1, 1, 0}));
            QVERIFY2(posted.contains(it.key()), qPrintable(it.key() + ": " + posted.join(',')));
        }
        // What the first run had finished was not done again.
        for (const QString &t : doneBefore)
            QCOMPARE(posted.count(t), 1);
    }
};

QTEST_MAIN(TstKilledRun)
#include "tst_killedrun.moc"
