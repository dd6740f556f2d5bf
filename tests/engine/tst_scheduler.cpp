// The scheduler of the main window: plan rotation, the daily quota, timed plans and the
// watchdog that breaks a stalled transfer while steps run from the timer.
#include "core/inifile.h"
#include "core/random.h"
#include "core/sqldb.h"
#include "core/ui/grouptree_ui.h"
#include "engine/manadb.h"
#include "engine/work/scheduler.h"
#include "peers/httpfixture.h"
#include "workfixture.h"
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <thread>

namespace {
const QString kListTitle = QStringLiteral("<li><a href=\"<%fileid%>\"><%title%></a></li>");

peers::CannedPage listpage(const QString &prefix, int count)
{
    peers::CannedPage p;
    p.body = "<ul>";
    for (int i = 1; i <= count; ++i)
        p.body += QStringLiteral("<li><a href=\"%1-%2.html\">%1 第%2篇</a></li>").arg(prefix).arg(i).toUtf8();
    p.body += "</ul>";
    return p;
}

// 2026-12-14 is a Monday (weekday number 2).
const QDateTime kMonday9(QDate(2026, 12, 14), QTime(9, 0));
const QString kWorkdays = QStringLiteral("<@autotime@>08:30;17:00;,2,3,4,5,6,<@/autotime@>");
} // namespace

class TstScheduler : public QObject {
    Q_OBJECT
    TDM *dm = nullptr;
    WorkFixture fx;
    peers::HttpFixture web;
    WhFixedClock clock{kMonday9};

    void tick(TFrm_work *w, const QString &id, bool on)
    {
        w->planselect(id, on);
        QCOMPARE(w->chkplanselect(id), on);
    }
    // Plans 3, 5 and 7 on rules 1, 2 and 3, each rule with its own list page.
    void threePlans()
    {
        for (int i : {3, 5, 7}) {
            web.setPage(QString("/s/list%1.html").arg(i).toUtf8(), listpage(QString("p%1").arg(i), 2));
            QVERIFY(fx.addrule(i, web.url(QString("/s/list%1.html").arg(i)), kListTitle));
            QVERIFY(fx.addplan(i, i));
        }
    }

    // A click of the mouse on the plan's node in the plan tree, as the user makes it.
    void clickplan(TFrm_work *w, const QString &id)
    {
        QTreeWidgetItem *node = nullptr;
        for (QTreeWidgetItem *n : tree_nodes(w->CT_work))
            if (n->parent() && node_data(n).id == id)
                node = n;
        QVERIFY(node);
        w->CT_work->scrollToItem(node);
        QTest::mouseClick(w->CT_work->viewport(), Qt::LeftButton, {}, w->CT_work->visualItemRect(node).center());
        QCOMPARE(w->CT_work->currentItem(), node);
    }
    // A page at path that is held back until release is set; entered tells that its request came.
    void slowpage(const QByteArray &path, const peers::CannedPage &page, std::atomic_bool &entered,
                  std::atomic_bool &release)
    {
        web.setHandler(path, [&entered, &release, page](const peers::RecordedRequest &) {
            entered = true;
            for (int i = 0; i < 1000 && !release; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return page;
        });
    }
    // Clicks the plan's node once the page has been asked for (while the step waits for it),
    // then lets the page go.
    void clickwhilewaiting(TFrm_work *w, QTimer &timer, const QString &id, std::atomic_bool &entered,
                           std::atomic_bool &release, bool &clicked)
    {
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, this, [=, this, &timer, &entered, &release, &clicked] {
            if (!entered || clicked)
                return;
            clicked = true;
            timer.stop();
            clickplan(w, id);
            release = true;
        });
        timer.start();
    }
    void addrow(int plan, const QString &path)
    {
        QVERIFY(sql::exec(DM->FconnData(),
                          "insert into list(planid,cid,title,link,actionflag,postflag,errflag,chkflag) "
                          "values(:p,1,'待处理',:l,0,0,0,0)",
                          {{":p", plan}, {":l", web.url(path)}}));
    }

private slots:
    void initTestCase()
    {
        dm = new TDM(this);
        QVERIFY(web.start());
    }
    void init()
    {
        QVERIFY(fx.setup());
        clock.set(kMonday9);
        clock_set(&clock);
        timedpause = false;
        timedtick = stepcounter = 0;
    }
    void cleanup()
    {
        clock_set(nullptr);
        automode = false;
        fx.teardown();
    }

    // Rotation in tree order over the ticked plans; an unticked current plan keeps its place.
    void planRotation()
    {
        threePlans();
        auto w = fx.window();
        for (const char *id : {"3", "5", "7"})
            tick(w.get(), id, true);
        curplanid = "3";
        QStringList chosen;
        for (int i = 0; i < 3; ++i) {
            w->workcurplan();
            chosen << curplanid;
        }
        QCOMPARE(chosen, QStringList({"5", "7", "3"}));
        curplanid = "5";
        tick(w.get(), "5", false);
        w->workcurplan();
        QCOMPARE(curplanid, QString("7"));
        // The grid follows the current plan.
        QCOMPARE(WorkFixture::column("id", 7).size(), DM->FQwork->rowCount());

        // With nothing ticked automatic mode ends at the next choice.
        automode = true;
        for (const char *id : {"3", "7"})
            tick(w.get(), id, false);
        w->workcurplan();
        QVERIFY(!automode);
        QVERIFY(curplanid.isEmpty());
    }

    // dayaction 2: two runs a day, the third refused, a new day starts the count again.
    void dailyQuota()
    {
        threePlans();
        QVERIFY(fx.exec("update plan set dayaction=2 where id=5"));
        auto w = fx.window();
        QVERIFY(w->plandayaction("3", false));   // no quota
        QVERIFY(!w->plandayaction("", false));
        QVERIFY(w->plandayaction("5", true));    // checking counts nothing
        QVERIFY(w->plandayaction("5", false));
        QVERIFY(w->plandayaction("5", false));
        QVERIFY(!w->plandayaction("5", false));
        QVERIFY(!w->plandayaction("5", true));
        clock.set(kMonday9.addDays(1));
        QVERIFY(w->plandayaction("5", false));
        IniFile ini(inifile_path());
        QCOMPARE(ini.readInteger("planday", "plan5"), 1);
        QCOMPARE(ini.readString("planday", "plantime5"), kMonday9.addDays(1).toString(kPlanTimeFormat));
    }

    // Start on a plan over its quota says so and moves on; the timer passes such a plan over.
    void quotaMovesToNextPlan()
    {
        threePlans();
        QVERIFY(fx.exec("update plan set dayaction=1 where id=5"));
        auto w = fx.window();
        for (const char *id : {"3", "5", "7"})
            tick(w.get(), id, true);
        QVERIFY(w->plandayaction("5", false));   // today's one run is used up

        curplanid = "5";
        w->Btn_autoClick();
        QVERIFY(fx.sink.has("状态：本方案今日执行数已经完成", logcolor::blue));
        QCOMPARE(curplanid, QString("7"));
        QVERIFY(automode);

        // Plan 3 is done; the next plan, 5, is refused, so the timer collects plan 7's list.
        web.clearRequests();
        curplanid = "3";
        nextplanflag = true;
        w->Timer_timeout->setInterval(10);
        QTRY_VERIFY_WITH_TIMEOUT(!web.requestsTo("/s/list7.html").isEmpty(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!workflag, 5000);
        automode = false;
        QCOMPARE(curplanid, QString("7"));
        QVERIFY(web.requestsTo("/s/list5.html").isEmpty());
        QCOMPARE(WorkFixture::column("title", 7), QStringList({"p7 第2篇", "p7 第1篇"}));
    }

    // Every ticked plan over its quota: the timer says so instead of collecting anything.  The
    // application title follows the plan of a list run and goes back to the product's name when
    // no plan is left ticked.
    void quotaSpentAndTheTitle()
    {
        threePlans();
        QVERIFY(fx.exec("update plan set dayaction=1 where id in (3,5)"));
        auto w = fx.window();
        for (const char *id : {"3", "5"}) {
            tick(w.get(), id, true);
            QVERIFY(w->plandayaction(id, false));
        }
        web.clearRequests();
        curplanid = "3";
        automode = true;
        nextplanflag = true;
        w->Timer_timeout->setInterval(10);
        auto quotalines = [&] {
            int n = 0;
            for (const LogLine &l : fx.sink.lines)
                n += l.view == LogView::Info && l.text.trimmed() == "状态：本方案今日执行数已经完成" &&
                     l.colour == logcolor::blue;
            return n;
        };
        QTRY_VERIFY_WITH_TIMEOUT(quotalines() >= 2, 5000);
        automode = false;
        QTRY_VERIFY_WITH_TIMEOUT(!workflag, 5000);
        w->Timer_timeout->stop();
        QVERIFY(web.requests().isEmpty());

        tick(w.get(), "7", true);
        curplanid = "5";
        w->Btn_dolClick();
        QCOMPARE(curplanid, QString("7"));
        QCOMPARE(apptitle(), QString("方案7  -  ") + kAppTitle);
        QCOMPARE(w->windowTitle(), QString("方案7  -  ") + kCaption);
        for (const char *id : {"3", "5", "7"})
            tick(w.get(), id, false);
        w->workcurplan();
        QCOMPARE(apptitle(), kAppTitle);
        QCOMPARE(w->windowTitle(), kCaption);
    }

    // Start on a plan without waiting articles collects its list at once; the steps after it
    // take those articles, also when the run before had ended with a plan that had nothing left.
    void startCollectsAndThenTakesTheArticles()
    {
        threePlans();
        auto w = fx.window();
        w->Timer_timeout->stop();
        tick(w.get(), "3", true);
        tick(w.get(), "5", true);
        curplanid = "3";
        // Plan 3 has nothing left: the automatic step says so, and the user stops.
        automode = true;
        nextplanflag = false;
        articledelay = 0;
        w->Timer_timeoutTimer();
        QTRY_VERIFY_WITH_TIMEOUT(!workflag, 5000);
        QVERIFY(fx.sink.has("状态：没有待处理的文章", logcolor::black));
        w->Btn_stopClick();
        QVERIFY(!automode);

        web.clearRequests();
        w->Btn_autoClick();
        QCOMPARE(web.requests().size(), 1);
        QCOMPARE(web.requests().first().path(), QByteArray("/s/list3.html"));
        QCOMPARE(WorkFixture::column("title", 3).size(), 2);
        web.clearRequests();
        w->Timer_timeout->setInterval(10);
        w->Timer_timeout->start();
        // Both new articles of plan 3 are taken before any list is visited again (plan 3's or
        // the next plan's); how far the steps get after that depends on the machine's pace.
        const auto articles = [&] {
            int n = 0;
            for (const auto &r : web.requests())
                n += r.path().startsWith("/s/p3-") ? 1 : 0;
            return n;
        };
        QTRY_VERIFY_WITH_TIMEOUT(articles() >= 2, 10000);
        automode = false;
        QTRY_VERIFY_WITH_TIMEOUT(!workflag, 5000);
        w->Timer_timeout->stop();
        int taken = 0;
        for (const auto &r : web.requests()) {
            if (taken == 2)
                break;
            QVERIFY2(!r.path().startsWith("/s/list"), r.path().constData());
            taken += r.path().startsWith("/s/p3-") ? 1 : 0;
        }
    }

    // A list page that sends nothing is cut off by the watchdog while the timer keeps ticking,
    // and automatic mode goes on with the next step.
    void watchdogBreaksStalledPage()
    {
        std::atomic_bool release{false};
        std::atomic_int served{0};
        web.setHandler("/w/list.html", [&](const peers::RecordedRequest &) {
            if (++served == 1)
                for (int i = 0; i < 1000 && !release; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return listpage("w", 3);
        });
        QVERIFY(fx.addrule(1, web.url("/w/list.html"), kListTitle));
        QVERIFY(fx.addplan(3, 1));
        QVERIFY(fx.exec("update base set readtimeout=1"));
        auto w = fx.window();
        QCOMPARE(nettimeout, 1);
        tick(w.get(), "3", true);
        int ticksWhileFetching = 0;
        connect(w->Timer_timeout, &QTimer::timeout, this, [&] {
            if (workflag && netflag)
                ++ticksWhileFetching;
        });
        curplanid = "3";
        automode = true;
        nextplanflag = true;
        w->Timer_timeout->setInterval(20);
        QTRY_VERIFY_WITH_TIMEOUT(fx.sink.has("错误：访问列表网址失败！", logcolor::red), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!workflag, 5000);
        release = true;
        // Watchdog after more than time-out + 5 silent ticks.
        QVERIFY2(ticksWhileFetching >= 7, qPrintable(QString::number(ticksWhileFetching)));
        QVERIFY(automode);
        QVERIFY(WorkFixture::column("id").isEmpty());

        // The next list step of the same run gets the page.
        nextplanflag = true;
        QTRY_COMPARE_WITH_TIMEOUT(WorkFixture::column("id").size(), 3, 5000);
        automode = false;
        QTRY_VERIFY_WITH_TIMEOUT(!workflag, 5000);
    }

    // "采集目录" collects the selected ticked plan, else the ticked plan after the current one.
    void manualListCommand()
    {
        threePlans();
        auto w = fx.window();
        for (const char *id : {"3", "5", "7"})
            tick(w.get(), id, true);
        w->CT_work->setCurrentItem(nullptr);
        curplanid = "3";
        web.clearRequests();
        w->Btn_dolClick();
        QCOMPARE(curplanid, QString("5"));
        QCOMPARE(web.requests().size(), 1);
        QCOMPARE(web.requests().first().path(), QByteArray("/s/list5.html"));
        QVERIFY(!workflag);

        for (QTreeWidgetItem *n : tree_nodes(w->CT_work))
            if (node_data(n).id == "7" && n->parent())
                w->CT_work->setCurrentItem(n);
        curplanid = "3";
        w->Btn_dolClick();
        QCOMPARE(curplanid, QString("7"));
        QCOMPARE(WorkFixture::column("title", 7), QStringList({"p7 第2篇", "p7 第1篇"}));
        // The choice does not stick to the selection: the next command rotates on.
        w->Btn_dolClick();
        QCOMPARE(curplanid, QString("3"));
    }

    // "暂停定时" keeps timed plans from starting; once it is off the next tick looks at them.
    void pausedTimedPlans()
    {
        QVERIFY(fx.addrule(1, web.url("/t/list.html"), kListTitle));
        QVERIFY(fx.addplan(2, 1));
        QVERIFY(fx.exec("update plan set istime=1,autotime=:t where id=2",
                        {{":t", "<@autotime@>08:30;17:00;,2,<@/autotime@>"}}));
        auto w = fx.window();
        w->pausetimer->setChecked(true);
        QVERIFY(timedpause);
        timedtick = 0;
        w->Timer_timeout->setInterval(5);
        QTRY_VERIFY_WITH_TIMEOUT(timedtick > 12, 3000);
        QVERIFY(!w->chkplanselect("2"));
        w->pausetimer->setChecked(false);
        QTRY_VERIFY_WITH_TIMEOUT(w->chkplanselect("2"), 2000);
        QVERIFY(timedtick < 10);
        automode = false;
    }

    // An automatic article step takes the current plan's rows only, never a row of a plan that
    // nobody ticked: neither one the grid shows after a click nor the first row of all plans.
    void articleStepKeepsToTheCurrentPlan_data()
    {
        QTest::addColumn<bool>("timed");
        QTest::newRow("a timed plan opens its window") << true;
        QTest::newRow("an unticked plan is clicked") << false;
    }
    void articleStepKeepsToTheCurrentPlan()
    {
        QFETCH(bool, timed);
        // Plan 2 (timed, or ticked and current) and plan 9, neither ticked nor timed.
        web.setPage("/k/list.html", listpage("k", 1));
        QVERIFY(fx.addrule(1, web.url("/k/list.html"), kListTitle));
        QVERIFY(fx.addplan(2, 1));
        QVERIFY(fx.addplan(9, 1));
        if (timed)
            QVERIFY(fx.exec("update plan set istime=1,autotime=:t where id=2",
                            {{":t", "<@autotime@>08:30;17:00;,2,3,4,5,6,<@/autotime@>"}}));
        peers::CannedPage article;
        article.body = "<h1>x</h1>";
        web.setPage("/k/mine.html", article);
        web.setPage("/k/other.html", article);
        auto w = fx.window();
        auto addrow = [&](int plan, const char *path) {
            QVERIFY(sql::exec(DM->FconnData(),
                              "insert into list(planid,cid,title,link,actionflag,postflag,errflag,chkflag) "
                              "values(:p,1,'待处理',:l,0,0,0,0)",
                              {{":p", plan}, {":l", web.url(path)}}));
        };
        addrow(9, "/k/other.html");
        if (!timed) {
            addrow(2, "/k/mine.html");
            tick(w.get(), "2", true);
            curplanid = "2";
            for (QTreeWidgetItem *n : tree_nodes(w->CT_work))
                if (n->parent() && node_data(n).id == "9")
                    w->CT_work->setCurrentItem(n);
            // The grid shows plan 9; plan 9 does not become current.
            QCOMPARE(DM->FQwork->rowCount(), 1);
            QVERIFY(curplanid != "9");
        }
        w->openworkquery(timed ? QString() : QString("9"));
        web.clearRequests();
        automode = !timed;
        nextplanflag = false;
        articledelay = 0;
        w->Timer_timeout->setInterval(10);
        // The timed plan collects its list; the ticked plan processes its own article.
        const QByteArray expected = timed ? "/k/list.html" : "/k/mine.html";
        QTRY_VERIFY_WITH_TIMEOUT(!web.requestsTo(expected).isEmpty(), 8000);
        QTRY_VERIFY_WITH_TIMEOUT(!workflag, 5000);
        automode = false;
        w->Timer_timeout->stop();
        QVERIFY(web.requestsTo("/k/other.html").isEmpty());
        QCOMPARE(WorkFixture::column("actionflag", 9), QStringList{"0"});
        QVERIFY(curplanid != "9");
    }

    // An article that cannot even be loaded (its plan was deleted, or its rules were made
    // incomplete after the plan was ticked) is never marked, so the next step would take it
    // again: automatic mode passes over its plan instead, and the other ticked plans go on.
    void articleThatCannotBeLoadedDoesNotHoldTheRun_data()
    {
        QTest::addColumn<QString>("breakage");
        QTest::newRow("collection rule without list URLs") << "update rule_c set Urllist='' where id=3";
        QTest::newRow("plan deleted") << "delete from plan where id=3";
    }
    void articleThatCannotBeLoadedDoesNotHoldTheRun()
    {
        QFETCH(QString, breakage);
        threePlans();
        auto w = fx.window();
        tick(w.get(), "3", true);
        tick(w.get(), "5", true);
        QVERIFY(sql::exec(DM->FconnData(),
                          "insert into list(planid,cid,title,link,actionflag,postflag,errflag,chkflag) "
                          "values(3,1,'待处理',:l,0,0,0,0)",
                          {{":l", web.url("/s/p3-1.html")}}));
        QVERIFY(fx.exec(breakage));
        web.clearRequests();
        curplanid = "3";
        automode = true;
        nextplanflag = false;
        articledelay = 0;
        w->Timer_timeout->setInterval(10);
        // Plan 5 gets its turn: its list is collected.
        QTRY_VERIFY_WITH_TIMEOUT(!web.requestsTo("/s/list5.html").isEmpty(), 5000);
        automode = false;
        QTRY_VERIFY_WITH_TIMEOUT(!workflag, 5000);
        w->Timer_timeout->stop();
        // The broken article was never fetched, and stays unprocessed.
        QVERIFY(web.requestsTo("/s/p3-1.html").isEmpty());
        QCOMPARE(WorkFixture::column("actionflag", 3), QStringList{"0"});
    }

    // A list run keeps its plan while it waits for its page: a click on another plan meanwhile
    // neither makes the plan's own duplicate test look at the clicked plan nor stores the
    // articles it has already collected a second time.
    void listRunKeepsItsPlanWhileAPlanIsClicked_data()
    {
        QTest::addColumn<QString>("clicked");
        QTest::newRow("an unticked plan") << "9";
        QTest::newRow("another ticked plan") << "5";
    }
    void listRunKeepsItsPlanWhileAPlanIsClicked()
    {
        QFETCH(QString, clicked);
        std::atomic_bool entered{false}, release{false};
        slowpage("/c/list.html", listpage("c", 2), entered, release);
        web.setPage("/c/other.html", listpage("o", 1));
        QVERIFY(fx.addrule(1, web.url("/c/list.html"), kListTitle));
        QVERIFY(fx.addrule(2, web.url("/c/other.html"), kListTitle));
        QVERIFY(fx.addplan(3, 1, 0, true));
        QVERIFY(fx.addplan(5, 2, 0, true));
        QVERIFY(fx.addplan(9, 2, 0, true));
        auto w = fx.window();
        w->Timer_timeout->stop();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        tick(w.get(), "3", true);
        tick(w.get(), "5", true);
        // The first run collects plan 3's two articles ("采集目录" takes the selected ticked plan).
        release = true;
        clickplan(w.get(), "3");
        w->Btn_dolClick();
        QCOMPARE(WorkFixture::column("title", 3).size(), 2);
        // The second run finds them collected, although the tree is clicked while it waits.
        entered = release = false;
        QTimer clicker;
        bool done = false;
        clickwhilewaiting(w.get(), clicker, clicked, entered, release, done);
        clickplan(w.get(), "3");
        w->Btn_dolClick();
        QVERIFY(done);
        QCOMPARE(WorkFixture::column("title", 3).size(), 2);
        QVERIFY(fx.sink.has("状态：采集列表结束，入库数量：0", logcolor::blue));
        QCOMPARE(WorkFixture::column("id").size(), 2);
    }

    // A click on an unticked plan while an article of the ticked plan is fetched does not end
    // the ticked plan's turn: its next article comes next, with no list run in between (which
    // would spend one of the plan's daily runs).
    void articleStepKeepsThePlansTurn()
    {
        std::atomic_bool entered{false}, release{false};
        peers::CannedPage article;
        article.body = "<h1>x</h1>";
        slowpage("/b/a1.html", article, entered, release);
        // The second article is held too, so that automatic mode ends while it is under way.
        std::atomic_bool entered2{false}, release2{false};
        slowpage("/b/a2.html", article, entered2, release2);
        web.setPage("/b/list.html", listpage("b", 1));
        QVERIFY(fx.addrule(1, web.url("/b/list.html"), kListTitle));
        QVERIFY(fx.addplan(3, 1, 0, false, 5));
        QVERIFY(fx.addplan(9, 1));
        auto w = fx.window();
        fx.sink.lines.clear();
        addrow(3, "/b/a1.html");
        addrow(3, "/b/a2.html");
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        tick(w.get(), "3", true);
        curplanid = "3";
        QTimer clicker;
        bool done = false;
        clickwhilewaiting(w.get(), clicker, "9", entered, release, done);
        web.clearRequests();
        automode = true;
        nextplanflag = false;
        articledelay = 0;
        w->Timer_timeout->setInterval(10);
        QTRY_VERIFY_WITH_TIMEOUT(entered2, 8000);
        automode = false;
        release2 = true;
        QTRY_VERIFY_WITH_TIMEOUT(!workflag, 5000);
        w->Timer_timeout->stop();
        QVERIFY(done);
        QStringList order;
        for (const auto &r : web.requests())
            order << QString::fromUtf8(r.path());
        QCOMPARE(order.mid(0, 2), QStringList({"/b/a1.html", "/b/a2.html"}));
        QVERIFY2(!fx.sink.has("状态：没有待处理的文章", logcolor::black), qPrintable(fx.sink.info().join("\n")));
        // No daily run was spent.
        IniFile ini(inifile_path());
        QCOMPARE(ini.readInteger("planday", "plan3", -1), -1);
        QCOMPARE(curplanid, QString("3"));
    }

    // Automatic mode works ticked plans only: a current plan that is not ticked (kept from the
    // last session, or made current by an article of it processed by hand) gives its turn to
    // the ticked plans, and with none ticked automatic mode ends without any work.
    void automaticModeWorksTickedPlansOnly_data()
    {
        QTest::addColumn<bool>("autostart");
        QTest::addColumn<bool>("anyticked");
        QTest::newRow("/auto, the stored current plan not ticked") << true << true;
        QTest::newRow("开始, an article of the plan done by hand, nothing ticked") << false << false;
    }
    void automaticModeWorksTickedPlansOnly()
    {
        QFETCH(bool, autostart);
        QFETCH(bool, anyticked);
        peers::CannedPage article;
        article.body = "<h1>x</h1>";
        for (const char *path : {"/u/mine.html", "/u/other1.html", "/u/other2.html"})
            web.setPage(path, article);
        web.setPage("/u/list3.html", listpage("u3", 1));
        web.setPage("/u/list9.html", listpage("u9", 1));
        QVERIFY(fx.addrule(1, web.url("/u/list3.html"), kListTitle));
        QVERIFY(fx.addrule(2, web.url("/u/list9.html"), kListTitle));
        QVERIFY(fx.addplan(3, 1));
        QVERIFY(fx.addplan(9, 2));
        QVERIFY(db_opendata());
        addrow(3, "/u/mine.html");
        addrow(9, "/u/other1.html");
        addrow(9, "/u/other2.html");
        std::unique_ptr<TFrm_work> w;
        if (autostart) {
            // The last session ticked plan 3 and had plan 9 current.
            QVERIFY(fx.exec("update base set recplansel=',3'"));
            IniFile ini(app_dir() + "Wordharvest.ini");
            QVERIFY(ini.writeString("base", "curplanid", "9"));
            w.reset(new TFrm_work(nullptr, {"wordharvest", "/auto"}));
            set_logsink(&fx.sink);
            QVERIFY(automode);
            QVERIFY(w->chkplanselect("3"));
            QCOMPARE(curplanid, QString("9"));
        } else {
            w = fx.window();
            w->Timer_timeout->stop();
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            // A new user looks at plan 9 and double-clicks its first article.
            clickplan(w.get(), "9");
            QCOMPARE(DM->FQwork->rowCount(), 2);
            const QModelIndex cell = DM->FQwork->index(0, DM->FQwork->record().indexOf("title"));
            w->D_listDblClick(cell);
            QCOMPARE(web.requestsTo("/u/other1.html").size(), 1);
            w->Btn_auto->click();
            QVERIFY(!automode);
        }
        web.clearRequests();
        w->Timer_timeout->setInterval(10);
        w->Timer_timeout->start();
        if (anyticked) {
            QTRY_VERIFY_WITH_TIMEOUT(!web.requestsTo("/u/mine.html").isEmpty(), 8000);
        } else {
            QTest::qWait(300);
        }
        automode = false;
        QTRY_VERIFY_WITH_TIMEOUT(!workflag, 5000);
        w->Timer_timeout->stop();
        QVERIFY(web.requestsTo("/u/other1.html").isEmpty());
        QVERIFY(web.requestsTo("/u/other2.html").isEmpty());
        QVERIFY(web.requestsTo("/u/list9.html").isEmpty());
        QCOMPARE(WorkFixture::column("actionflag", 9).count("0"), autostart ? 2 : 1);
    }

    // A timed plan that its window has ticked leaves the work like a plan whose window closed
    // when its timing is switched off, or the plan is deleted, meanwhile: unticked, out of the
    // list of timed plans, and not remembered as ticked at closing.
    void timedPlanNoLongerTimed_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("timing switched off") << "update plan set istime=0 where id=2";
        QTest::newRow("timing window emptied") << "update plan set autotime='' where id=2";
        QTest::newRow("plan deleted") << "delete from plan where id=2";
    }
    void timedPlanNoLongerTimed()
    {
        QFETCH(QString, change);
        QVERIFY(fx.addrule(1, web.url("/t/list.html"), kListTitle));
        QVERIFY(fx.addplan(2, 1));
        QVERIFY(fx.addplan(5, 1));
        QVERIFY(fx.exec("update plan set istime=1,autotime=:t where id=2", {{":t", kWorkdays}}));
        auto w = fx.window();
        w->Timer_timeout->stop();
        tick(w.get(), "5", true);
        chktimeplan();
        QVERIFY(w->chkplanselect("2"));
        QCOMPARE(rdatabase.autoplan, QString(",2,"));
        QVERIFY(fx.exec(change));
        base_load();   // as the plan editor does when it closes
        automode = false;
        timedtick = 9;
        w->Timer_timeoutTimer();
        QVERIFY(!w->chkplanselect("2"));
        QVERIFY(w->chkplanselect("5"));
        QCOMPARE(rdatabase.autoplan, QString(","));
        w->FormCloseQuery();
        QCOMPARE(sql::scalar(DM->FConnbase(), "select recplansel from base").toString(), QString(",5"));
    }

    // The wait before the next plan stays inside the range of the settings window, as the other
    // counts of the settings do, whatever the row holds.
    void delayBetweenPlansKeptInRange_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("used");
        QTest::newRow("negative") << QVariant(-30) << 0;
        QTest::newRow("in range") << QVariant(45) << 45;
        QTest::newRow("beyond the range") << QVariant(2147483647) << 99999;
        QTest::newRow("empty") << QVariant() << 30;
    }
    void delayBetweenPlansKeptInRange()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, used);
        QVERIFY(fx.exec("update base set delaytime=:d", {{":d", stored}}));
        base_load();
        QCOMPARE(rdatabase.delaytime, used);
    }

    // A backup made in the database management window leaves the plan tree as it was: the plans
    // it shows ticked are those automatic mode works.
    void backupKeepsTheTickedPlans()
    {
        threePlans();
        auto w = fx.window();
        w->Timer_timeout->stop();
        tick(w.get(), "3", true);
        tick(w.get(), "7", true);
        // The selection the last session stored is not this session's.
        QVERIFY(fx.exec("update base set recplansel=',5'"));
        {
            Tfrm_manadb m;
            m.init("backup");
            const QString out = testsupport::stderr_of([&] { QVERIFY(m.backup(fx.tmp->filePath("bak.sdb"))); });
            QVERIFY2(out.contains("备份完成！"), qPrintable(out));
        }
        QVERIFY(w->chkplanselect("3"));
        QVERIFY(!w->chkplanselect("5"));
        QVERIFY(w->chkplanselect("7"));
        // Automatic mode moves from plan 3 to plan 7, the next plan ticked in the tree.
        web.clearRequests();
        curplanid = "3";
        automode = true;
        nextplanflag = true;
        w->Timer_timeout->setInterval(10);
        w->Timer_timeout->start();
        QTRY_VERIFY_WITH_TIMEOUT(!web.requestsTo("/s/list7.html").isEmpty(), 5000);
        automode = false;
        QTRY_VERIFY_WITH_TIMEOUT(!workflag, 5000);
        w->Timer_timeout->stop();
        QVERIFY(web.requestsTo("/s/list5.html").isEmpty());
        QCOMPARE(web.requests().first().path(), QByteArray("/s/list7.html"));
    }

    void timingWindow_data()
    {
        QTest::addColumn<QString>("autotime");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<bool>("inside");
        const QString weekdays = "08:30;17:00;,2,3,4,5,6,";
        QTest::newRow("Monday inside") << weekdays << kMonday9 << true;
        QTest::newRow("at the start") << weekdays << QDateTime(kMonday9.date(), QTime(8, 30)) << true;
        QTest::newRow("at the end") << weekdays << QDateTime(kMonday9.date(), QTime(17, 0)) << false;
        QTest::newRow("Sunday") << weekdays << kMonday9.addDays(-1) << false;
        QTest::newRow("Saturday is 7") << "08:30;17:00;,7," << kMonday9.addDays(-2) << true;
        QTest::newRow("end before start") << "22:00;02:00;,1,2,3,4,5,6,7," << QDateTime(kMonday9.date(), QTime(23, 0))
                                          << false;
        QTest::newRow("two parts") << "08:30;17:00" << kMonday9 << false;
    }
    void timingWindow()
    {
        QFETCH(QString, autotime);
        QFETCH(QDateTime, now);
        QFETCH(bool, inside);
        QCOMPARE(timewindow_inside(autotime, now), inside);
    }

    // Timed plans 2 and 12: both enter their windows, then plan 2 leaves its own.  Only ",2,"
    // leaves the list of timed plans (cutting "2," would turn ",2,12," into ",1,").
    void timedPlansTickAndUntick()
    {
        QVERIFY(fx.addrule(1, web.url("/t/list.html"), kListTitle));
        for (int id : {2, 12}) {
            QVERIFY(fx.addplan(id, 1));
            QVERIFY(fx.exec("update plan set istime=1,autotime=:t where id=:id",
                            {{":t", "<@autotime@>08:30;17:00;,2,3,4,5,6,<@/autotime@>"}, {":id", id}}));
        }
        auto w = fx.window();
        QCOMPARE(rdatabase.allautoplan, QString(",2,12,"));
        chktimeplan();
        QCOMPARE(rdatabase.autoplan, QString(",2,12,"));
        QVERIFY(w->chkplanselect("2") && w->chkplanselect("12"));
        QVERIFY(automode);
        automode = false;

        QVERIFY(fx.exec("update plan set autotime=:t where id=2", {{":t", "<@autotime@>10:00;11:00;,2,<@/autotime@>"}}));
        chktimeplan();
        QCOMPARE(rdatabase.autoplan, QString(",12,"));
        QVERIFY(!w->chkplanselect("2"));
        QVERIFY(w->chkplanselect("12"));
        // Ticked again by hand, it stays ticked.
        tick(w.get(), "2", true);
        chktimeplan();
        QVERIFY(w->chkplanselect("2"));
        QCOMPARE(autoplan_remove(",2,12,22,", "2"), QString(",12,22,"));
    }

    // A timed plan whose window closes while one of its steps runs is left once that step has
    // ended: the steps that follow neither take its waiting articles nor collect its list.
    void planLeavingItsWindowDuringAStep()
    {
        web.setPage("/l/list.html", listpage("l", 1));
        QVERIFY(fx.addrule(1, web.url("/l/list.html"), kListTitle));
        QVERIFY(fx.addplan(2, 1));
        QVERIFY(fx.exec("update plan set istime=1,autotime=:t where id=2", {{":t", kWorkdays}}));
        auto w = fx.window();
        w->Timer_timeout->stop();
        peers::CannedPage article;
        article.body = "<h1>x</h1>";
        for (const char *path : {"/l/a1.html", "/l/a2.html"}) {
            web.setPage(path, article);
            QVERIFY(sql::exec(DM->FconnData(),
                              "insert into list(planid,cid,title,link,actionflag,postflag,errflag,chkflag) "
                              "values(2,1,'待处理',:l,0,0,0,0)",
                              {{":l", web.url(path)}}));
        }
        chktimeplan();
        QVERIFY(w->chkplanselect("2"));
        QVERIFY(automode);
        curplanid = "2";

        // One of plan 2's article steps is running when its window closes at 17:00.
        nextplanflag = false;
        articledelay = 0;
        run_start();
        clock.set(QDateTime(kMonday9.date(), QTime(17, 5)));
        chktimeplan();
        QVERIFY(!w->chkplanselect("2"));
        run_stop();

        web.clearRequests();
        w->Timer_timeout->setInterval(10);
        w->Timer_timeout->start();
        // Nothing else is ticked: automatic mode ends at the change of plan.
        QTRY_VERIFY_WITH_TIMEOUT(!automode, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!workflag, 5000);
        w->Timer_timeout->stop();
        QVERIFY2(web.requests().isEmpty(), web.requests().value(0).path().constData());
        QCOMPARE(WorkFixture::column("actionflag", 2), QStringList({"0", "0"}));
        QVERIFY(curplanid.isEmpty());
    }

    // The settings are read again while a timed plan is inside its window: by Start, or by a
    // configuration window that closes (the timed plans are not looked at while it shows).  When
    // the window has closed meanwhile, the plan still leaves the work at the next look.
    void timedPlanLeavesAfterTheSettingsAreReadAgain_data()
    {
        QTest::addColumn<bool>("editor");
        QTest::newRow("Start pressed near the end of the window") << false;
        QTest::newRow("configuration window open over the end of the window") << true;
    }
    void timedPlanLeavesAfterTheSettingsAreReadAgain()
    {
        QFETCH(bool, editor);
        QVERIFY(fx.addrule(1, web.url("/t/list.html"), kListTitle));
        QVERIFY(fx.addplan(2, 1));
        QVERIFY(fx.exec("update plan set istime=1,autotime=:t where id=2", {{":t", kWorkdays}}));
        auto w = fx.window();
        w->Timer_timeout->stop();
        clock.set(QDateTime(kMonday9.date(), QTime(16, 55)));
        chktimeplan();
        QVERIFY(w->chkplanselect("2"));
        if (editor) {
            editoropen = true;
            clock.set(QDateTime(kMonday9.date(), QTime(17, 5)));
            for (int i = 0; i < 12; ++i)
                w->Timer_timeoutTimer();
            QVERIFY(w->chkplanselect("2"));
            editoropen = false;
            base_load();   // as the plan editor and the base settings do when they close
        } else {
            base_load();   // as Start does
            clock.set(QDateTime(kMonday9.date(), QTime(17, 0, 5)));
        }
        automode = false;   // this tick only looks at the timed plans
        timedtick = 9;
        w->Timer_timeoutTimer();
        QVERIFY(!w->chkplanselect("2"));
        QCOMPARE(rdatabase.autoplan, QString(","));
        automode = false;
    }

    // The program closes (by hand, or the restart limit of automatic mode) while a timed plan is
    // inside its window, and starts again automatically.  Inside the window the plan is ticked
    // again; after the window it is not, while a plan ticked by hand stays ticked.
    void restartKeepsTimedPlansToTheirWindows_data()
    {
        QTest::addColumn<QTime>("restart");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("inside the window") << QTime(10, 0) << true;
        QTest::newRow("after the window") << QTime(17, 30) << false;
    }
    void restartKeepsTimedPlansToTheirWindows()
    {
        QFETCH(QTime, restart);
        QFETCH(bool, ticked);
        QVERIFY(fx.addrule(1, web.url("/t/list.html"), kListTitle));
        QVERIFY(fx.addplan(2, 1));
        QVERIFY(fx.addplan(5, 1));
        QVERIFY(fx.exec("update plan set istime=1,autotime=:t where id=2", {{":t", kWorkdays}}));
        {
            auto w = fx.window();
            w->Timer_timeout->stop();
            chktimeplan();
            tick(w.get(), "5", true);
            QVERIFY(w->chkplanselect("2"));
            automode = false;
        }
        // A new process knows nothing but what the files hold.
        rdatabase = TRDATABASE();
        curplanid.clear();
        clock.set(QDateTime(kMonday9.date(), restart));
        TFrm_work w(nullptr, {"wordharvest", "/auto"});
        w.Timer_timeout->stop();
        QVERIFY(automode);
        chktimeplan();
        QCOMPARE(w.chkplanselect("2"), ticked);
        QVERIFY(w.chkplanselect("5"));
        automode = false;
    }
};

QTEST_MAIN(TstScheduler)
#include "tst_scheduler.moc"
