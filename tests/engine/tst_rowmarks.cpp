// The status of an article row when the article database refuses to write it (locked by another
// program, read-only, full): a published article is never published a second time, automatic
// mode stops with the reason in the work log, and the status is written once the database takes
// it again.
#include "core/dm.h"
#include "core/logsink.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "engine/work.h"
#include "engine/work/engineglobals.h"
#include "engine/worklog.h"
#include "peers/httpfixture.h"
#include "support/testsupport.h"
#include <QPlainTextEdit>
#include <QSqlQueryModel>
#include <QTreeWidget>
#include <QtTest>

class TstRowMarks : public QObject {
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
    int addrow(const QString &path)
    {
        data("insert into list(planid,cid,listlink,title,link,litpic,paras,actionflag,postflag,errflag,chkflag) "
             "values(1,1,:l,'列表标题',:k,'','',0,0,0,0)",
             {{":l", site.url("/list.html")}, {":k", site.url(path)}});
        return sql::scalar(DM->FconnData(), "select max(id) from list").toInt();
    }

    // The three ways the article database refuses a write, put in place and taken away again.
    QString refusal;
    void refuse(bool on)
    {
        const QSqlDatabase d = DM->FconnData();
        if (refusal == "locked") {
            // Another program holds the database's write lock.
            if (on) {
                QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "otherprogram");
                other.setDatabaseName(tmp->filePath("data.sdb"));
                QVERIFY(other.open());
                QVERIFY(sql::exec(other, "BEGIN IMMEDIATE"));
            } else {
                {
                    QSqlDatabase other = QSqlDatabase::database("otherprogram", false);
                    QVERIFY(sql::exec(other, "ROLLBACK"));
                    other.close();
                }
                QSqlDatabase::removeDatabase("otherprogram");
            }
        } else if (refusal == "read-only") {
            QVERIFY(sql::exec(d, on ? "PRAGMA query_only=1" : "PRAGMA query_only=0"));
        } else {
            // Full: the file may not grow, and each change of a row needs room.
            if (on) {
                data("create table if not exists fill(x)");
                data("create trigger grow after update on list begin insert into fill values(zeroblob(65536)); end");
                const int pages = sql::scalar(d, "PRAGMA page_count").toInt();
                QVERIFY(pages > 0);
                QVERIFY(sql::exec(d, QString("PRAGMA max_page_count=%1").arg(pages)));
            } else {
                QVERIFY(sql::exec(d, "PRAGMA max_page_count=1073741823"));
                data("drop trigger grow");
            }
        }
    }

private slots:
    void initTestCase()
    {
        dm = new TDM(this);
        QVERIFY(site.start());
        peers::CannedPage ok;
        ok.body = "1";
        site.setPage("/post", ok);
        peers::CannedPage page;
        page.body = "<h1>文章标题</h1><div id=\"c\">正文</div>";
        site.setPage("/art/1.html", page);
        site.setPage("/art/2.html", page);
    }
    void init()
    {
        delete tmp;
        tmp = new QTemporaryDir;
        QVERIFY(testsupport::use_fresh_program_folder(tmp->path()));
        base("insert into rule_c(id,name,g_id,Urllist,RLlisttitle,pagesname,pagesitem,userpararule,userparaflag) "
             "values(1,'采集',0,'http://127.0.0.1/list.html','<a href=\"<%fileid%>\">',:pn,:pi,:ur,:uf)",
             {{":pn", "文章页"},
              {":pi", "<@文章页@>标题\r\n正文<@/文章页@>"},
              {":ur", "<@标题@><h1><%content%></h1><@/标题@><@正文@><div id=\"c\"><%content%></div><@/正文@>"},
              {":uf", "<@标题@>0,0,0,,0,,0,0,0<@/标题@><@正文@>0,0,0,,0,,0,0,0<@/正文@>"}});
        base("insert into rule_key(id,name,g_id) values(1,'中间',0)");
        base("update base set trymax=0");
        base("insert into rule_post(id,name,g_id,URLpost,ptitle,Len_t_s,Len_t_l) values(1,'发布',0,:u,'title',0,200)",
             {{":u", site.url("/post")}});
        base("insert into glist(g_id,g_name,g_type) values (1,'1 组','plan')");
        base("insert into plan(id,name,g_id,rulecj,rulemg,rulepost) values(1,'方案1',1,1,1,1)");
        TFrm_work::chkplan_hook = [](const QString &, QString &) { return true; };
        rdatabase = TRDATABASE();
        curplanid.clear();
        automode = workflag = stopflag = editoropen = nextplanflag = false;
        failcount = 0;
        site.clearRequests();
    }
    void cleanup()
    {
        w.reset();
        automode = false;
        sql::close(TDM::base_connection());
        sql::close(TDM::data_connection());
        delete tmp;
        tmp = nullptr;
    }

    // The site takes the article, its row cannot be marked: automatic mode stops with the reason,
    // the next steps do not publish it again, and its status is written once the database takes
    // writes again.
    void publishedRowThatCannotBeMarked_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("locked by another program") << "locked";
        QTest::newRow("read-only") << "read-only";
        QTest::newRow("full") << "full";
    }
    void publishedRowThatCannotBeMarked()
    {
        QFETCH(QString, how);
        refusal = how;
        w.reset(new TFrm_work(nullptr, {"wordharvest"}));
        w->Timer_timeout->stop();
        trycount = 1;
        const int id = addrow("/art/1.html");
        w->CT_work->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);
        QVERIFY(w->chkplanselect("1"));
        curplanid = "1";
        refuse(true);

        // An automatic step publishes the article; its row refuses the mark.
        automode = true;
        nextplanflag = false;
        run_start();
        w->autofile();
        QCOMPARE(site.requestsTo("/post").size(), 1);
        QVERIFY(!automode);
        QVERIFY2(info().contains("错误：文章已发布，但文章数据库无法记录其状态（"), qPrintable(info()));
        QVERIFY(info().contains("状态：操作中断"));
        QVERIFY(!info().contains("状态：文章处理结束"));
        QCOMPARE(rdataconfig.postsucceed, 0);
        QCOMPARE(rowvalue(id, "actionflag"), 0);

        // The next steps, by hand and by automatic mode, do not publish it again.
        w->btn_dofClick();
        run_start();
        QVERIFY(!w->workfile(QString::number(id)));
        run_stop();
        QVERIFY(info().contains("提示：此文章的状态尚未能写入文章数据库，本次运行不再处理"));
        automode = true;
        run_start();
        w->autofile();
        automode = false;
        QCOMPARE(site.requestsTo("/post").size(), 1);
        QCOMPARE(rowvalue(id, "actionflag"), 0);

        // Once the database takes writes again, the next step writes the status first.
        refuse(false);
        const int next = addrow("/art/2.html");
        w->btn_dofClick();
        QCOMPARE(rowvalue(id, "actionflag"), 1);
        QCOMPARE(rowvalue(id, "postflag"), 1);
        QCOMPARE(rowvalue(id, "errflag"), 0);
        QVERIFY(info().contains("状态：文章状态已补记入文章数据库"));
        // That step goes on with the next article; the first one is still published once.
        QCOMPARE(rowvalue(next, "postflag"), 1);
        QCOMPARE(site.requestsTo("/post").size(), 2);
        QVERIFY(!workflag);
    }

    // A row that failed before anything was published, and could not be marked, is not taken
    // again in this run either; its status is written later.
    void failedRowThatCannotBeMarked()
    {
        refusal = "read-only";
        w.reset(new TFrm_work(nullptr, {"wordharvest"}));
        w->Timer_timeout->stop();
        trycount = 1;
        const int id = addrow("/art/missing.html");
        curplanid = "1";
        refuse(true);
        w->btn_dofClick();
        QCOMPARE(site.requestsTo("/art/missing.html").size(), 1);
        QVERIFY2(info().contains("错误：文章数据库无法记录文章状态（"), qPrintable(info()));
        w->btn_dofClick();
        QCOMPARE(site.requestsTo("/art/missing.html").size(), 1);
        QVERIFY(info().contains("状态：没有待处理的文章"));
        refuse(false);
        w->btn_dofClick();
        QCOMPARE(rowvalue(id, "actionflag"), 1);
        QCOMPARE(rowvalue(id, "errflag"), 2);
        QCOMPARE(site.requestsTo("/art/missing.html").size(), 1);
    }

    // Closing the window, also in the middle of a step, gives a waiting status its last chance;
    // one the database still refuses is named, since the next run may take that row again.
    void closingWritesOrNamesWaitingStatuses_data()
    {
        QTest::addColumn<bool>("stillrefused");
        QTest::newRow("taken at closing") << false;
        QTest::newRow("still refused at closing") << true;
    }
    void closingWritesOrNamesWaitingStatuses()
    {
        QFETCH(bool, stillrefused);
        refusal = "read-only";
        w.reset(new TFrm_work(nullptr, {"wordharvest"}));
        w->Timer_timeout->stop();
        trycount = 1;
        const int id = addrow("/art/missing.html");
        curplanid = "1";
        refuse(true);
        w->btn_dofClick();
        QVERIFY2(info().contains("错误：文章数据库无法记录文章状态（"), qPrintable(info()));
        refuse(stillrefused);
        workflag = true; // as when the window closes while a step runs
        w->FormCloseQuery();
        workflag = false;
        QCOMPARE(rowvalue(id, "actionflag"), stillrefused ? 0 : 1);
        QCOMPARE(info().contains("警告：文章数据库无法记录以下文章的状态，下次运行可能重复处理：" + QString::number(id)),
                 stillrefused);
        refuse(false);
    }
};

QTEST_MAIN(TstRowMarks)
#include "tst_rowmarks.moc"
