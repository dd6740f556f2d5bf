// The main window: settings file, closing, automatic start, plan tree and command guards.
#include "core/appdir.h"
#include "core/dm.h"
#include "core/inifile.h"
#include "core/logsink.h"
#include "core/msg.h"
#include "core/net/jclhttp.h"
#include "core/net/netstate.h"
#include "core/runstate.h"
#include "core/schema.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/ui/grouptree_ui.h"
#include "core/ui/paintlater.h"
#include "engine/welcome.h"
#include "engine/work.h"
#include "engine/worklog.h"
#include "platform/instancelock.h"
#include "support/testsupport.h"
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QProcess>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTreeWidget>
#include <QtTest>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {
// Plans 3, 5, 7 and 9 in two groups, each with complete rules so that ticking them passes the check.
const QStringList kPlans = {
    "insert into glist(g_id,g_name,g_type) values (1,'1 新闻','plan'),(2,'2 博客','plan'),(3,'空组','plan')",
    "insert into rule_c(id,name,g_id,Urllist,RLlisttitle,pagesname,pagesitem) values "
    "(1,'采集',0,'http://127.0.0.1/list.html','<a href=\"<%fileid%>\">','文章页','<@文章页@>标题<@/文章页@>')",
    "insert into rule_key(id,name,g_id) values (1,'中间',0)",
    "insert into rule_post(id,name,g_id,URLpost,ptitle) values (1,'发布',0,'http://127.0.0.1/post','title')",
    // Captions sort like the ids, so tree order is id order.
    "insert into plan(id,name,g_id,rulecj,rulemg,rulepost) values "
    "(3,'方案3',1,1,1,1),(5,'方案5',1,1,1,1),(7,'方案7',2,1,1,1),(9,'方案9',2,1,1,1)"};

// What the message routine printed while f ran (on the offscreen platform it prints to standard error).
template <class F>
QString stderr_of(F f)
{
    std::fflush(stderr);
    QTemporaryFile file;
    file.open();
    const int saved = ::dup(2);
    ::dup2(file.handle(), 2);
    f();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    file.seek(0);
    return QString::fromUtf8(file.readAll());
}
}

// Records the addresses the system's default handler was asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

class TstMainWindow : public QObject {
    Q_OBJECT
    QTemporaryDir *tmp = nullptr;
    TDM *dm = nullptr;

    QString ini() const { return tmp->filePath("Wordharvest.ini"); }
    void run(const QStringList &statements)
    {
        for (const QString &s : statements) {
            QString e;
            QVERIFY2(sql::exec(DM->FConnbase(), s, {}, &e), qPrintable(s + ": " + e));
        }
    }
    TFrm_work *make(const QStringList &args = {"wordharvest"})
    {
        auto *w = new TFrm_work(nullptr, args);
        return w;
    }
    QTreeWidgetItem *node(TFrm_work *w, const QString &id)
    {
        for (QTreeWidgetItem *n : tree_nodes(w->CT_work))
            if (n->parent() && node_data(n).id == id)
                return n;
        return nullptr;
    }

private slots:
    void initTestCase() { dm = new TDM(this); }
    void init()
    {
        delete tmp;
        tmp = new QTemporaryDir;
        QVERIFY(testsupport::use_fresh_program_folder(tmp->path(), false));
        run(kPlans);
        rdatabase = TRDATABASE();
        curplanid.clear();
        automode = workflag = stopflag = editoropen = false;
        productver = 30111;
        TFrm_work::chkplan_hook = nullptr;
    }
    // The last program folder goes too: each run would leave one behind.
    void cleanupTestCase()
    {
        sql::close(TDM::base_connection());
        sql::close(TDM::data_connection());
        delete tmp;
        tmp = nullptr;
    }
    void cleanup()
    {
        sql::close(TDM::base_connection());
        sql::close(TDM::data_connection());
    }

    void layoutAndCaptions()
    {
        std::unique_ptr<TFrm_work> w(make());
        QCOMPARE(w->windowTitle(), QString("Wordharvest3 基础版 v3.1.11"));
        QStringList tabs;
        for (int i = 0; i < w->Pageinfo->count(); ++i)
            tabs << w->Pageinfo->tabText(i);
        QCOMPARE(tabs, QStringList({"欢迎", "工作记录", "采集源码", "分析数据", "发送代码", "返回信息"}));
        QCOMPARE(w->Pageinfo->tabPosition(), QTabWidget::South);
        QVERIFY(!w->Btn_stop->isEnabled());
        QVERIFY(w->Btn_auto->isEnabled());
        QVERIFY(w->Timer_timeout->isActive());
        QCOMPARE(w->Timer_timeout->interval(), 1000);
        // Only groups that hold plans appear, every plan unticked.
        QCOMPARE(w->CT_work->topLevelItemCount(), 2);
        for (QTreeWidgetItem *n : tree_nodes(w->CT_work))
            QCOMPARE(n->checkState(0), Qt::Unchecked);
        // The welcome view is not made before the first activation.
        QVERIFY(!w->Webinfo->started());
        IniFile f(ini());
        QCOMPARE(f.readString("product", "type"), QString("ze3voru"));
        QVERIFY(!f.readString("product", "softname").isEmpty());
        QCOMPARE(f.readInteger("product", "ver"), 30111);
    }

    // The menus as the user reads them: the main menu, the plan tree's menu with its shortcuts
    // and the tray menu ("-" a separator).
    void menuEntries()
    {
        std::unique_ptr<TFrm_work> w(make());
        auto entries = [](const QList<QAction *> &actions) {
            QStringList out;
            for (QAction *a : actions) {
                QString e = a->isSeparator() ? QString("-") : a->text();
                if (!a->shortcut().isEmpty())
                    e += " " + a->shortcut().toString();
                out << e;
                if (a->menu())
                    for (QAction *sub : a->menu()->actions())
                        out << "  " + (sub->isSeparator() ? QString("-") : sub->text());
            }
            return out;
        };
        QCOMPARE(entries(w->menuBar()->actions()),
                 QStringList({"系统", "  基本设置", "  导入旧版配置", "  备份与恢复", "  锁定设置", "  退出", "制订方案",
                              "采集配置", "中间配置", "发布配置", "文章列表", "  未发布文章", "  已发布文章", "锁定", "帮助",
                              "  帮助中心", "  检查更新", "  更新日志", "  使用手册", "  QX网站", "  -", "  关于 QX"}));
        QCOMPARE(entries(w->treemenu->actions()),
                 QStringList({"编辑方案 Alt+P", "-", "全部选中 Alt+S", "全部取消 Alt+U", "-", "展开全部 Alt+E",
                              "折叠全部 Alt+L"}));
        QCOMPARE(entries(w->traymenu->actions()), QStringList({"显示主窗口", "自动运行", "退出"}));
        QVERIFY(w->ballrun->isCheckable());
    }

    void closingStoresSelectionsPlacementAndPlan()
    {
        std::unique_ptr<TFrm_work> w(make());
        for (const QString id : {"9", "3", "5"})
            node(w.get(), id)->setCheckState(0, Qt::Checked);
        curplanid = "5";
        rdatabase.recmg = 12;
        w->move(40, 30);
        w->resize(700, 500);
        w->close();
        QCOMPARE(sql::scalar(DM->FConnbase(), "select recplansel from base").toString(), QString(",3,5,9"));
        QCOMPARE(sql::scalar(DM->FConnbase(), "select recmg from base").toInt(), 12);
        QVERIFY(stopflag);
        QVERIFY(!w->Timer_timeout->isActive());
        IniFile f(ini());
        QCOMPARE(f.readString("base", "curplanid"), QString("5"));
        QCOMPARE(f.readInteger("show", "Width"), 700);
        QCOMPARE(f.readInteger("show", "height"), 500);
        QCOMPARE(f.readInteger("show", "Left"), w->x());
        QCOMPARE(f.readInteger("show", "Top"), w->y());
    }

    void closingFreesTransferClientsUnlessAJobHoldsThem_data()
    {
        QTest::addColumn<bool>("working");
        QTest::newRow("no job: freed") << false;
        QTest::newRow("a job waits in its transfer: left to it") << true;
    }
    void closingFreesTransferClientsUnlessAJobHoldsThem()
    {
        QFETCH(bool, working);
        std::unique_ptr<TFrm_work> w(make());
        QVERIFY(httpclients && ftpclients);
        QVERIFY(w->synthread);
        auto *c = new TJclhttp;
        http_register(c);
        workflag = working;
        w->close();
        QVERIFY(!w->synthread);
        QCOMPARE(httpclients != nullptr && httpclients->contains(c), working);
        if (working) {
            http_unregister(c);
            delete c;
        }
        workflag = false;
    }

    void transferStateShowsInTheStatusBar()
    {
        std::unique_ptr<TFrm_work> w(make());
        net_status(QStringLiteral("正在传送数据"));
        net_progress(40);
        QCOMPARE(w->SBarPanel0->text(), QString("正在传送数据"));
        QCOMPARE(w->PBar->value(), 40);
        w.reset();
        net_status(QStringLiteral("连接已关闭"));   // no window: only remembered
        QCOMPARE(net_laststatus(), QString("连接已关闭"));
    }

    // The progress bar keeps pictures of how it looked; each value still shows as the style draws
    // it, the same after a picture was taken as the first time.
    void progressBarShowsItsValue_data()
    {
        QTest::addColumn<QList<int>>("values");
        QTest::newRow("empty") << QList<int>{0};
        QTest::newRow("40 % after 0, 40, 0") << QList<int>{0, 40, 0, 40};
        QTest::newRow("full after 100, 7") << QList<int>{100, 7, 100};
    }
    void progressBarShowsItsValue()
    {
        QFETCH(QList<int>, values);
        std::unique_ptr<TFrm_work> w(make());
        w->Timer_timeout->stop();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Both bars drawn over the same ground.
        auto shot = [](QWidget *bar) {
            QImage img(bar->size(), QImage::Format_ARGB32_Premultiplied);
            img.fill(bar->palette().color(QPalette::Window));
            bar->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
            return img;
        };
        // A bar of the same kind, size and colours, drawn by the style itself.
        QProgressBar plain;
        plain.setRange(0, 100);
        plain.setTextVisible(false);
        plain.setPalette(w->PBar->palette());
        plain.resize(w->PBar->size());
        for (int v : values) {
            net_progress(v);
            QTRY_VERIFY(w->PBar->updatesEnabled());
            QCoreApplication::processEvents();
            plain.setValue(v);
            QCOMPARE(w->PBar->value(), v);
            QCOMPARE(shot(w->PBar), shot(&plain));
        }
    }

    // While work runs, the status bar, the progress bar, the log views and the grid change many
    // times a second; each is painted at most once per paint interval, and the last change is
    // painted when the interval ends.
    void burstsArePaintedOncePerInterval_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("progress bar") << "progress";
        QTest::newRow("transfer state") << "state";
        QTest::newRow("work record") << "log";
        QTest::newRow("article grid") << "grid";
    }
    void burstsArePaintedOncePerInterval()
    {
        QFETCH(QString, target);
        QVERIFY(db_opendata());
        QVERIFY(sql::exec(DM->FconnData(), "insert into list(planid,title,actionflag) values (3,'a',0),(3,'b',0)"));
        std::unique_ptr<TFrm_work> w(make());
        w->Timer_timeout->stop();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->Pageinfo->setCurrentWidget(w->log->Info);
        w->openworkquery("3");
        QWidget *painted = target == "progress" ? static_cast<QWidget *>(w->PBar)
                           : target == "state"  ? static_cast<QWidget *>(w->SBarPanel0)
                           : target == "log"    ? w->log->Info->viewport()
                                                : w->D_list->viewport();
        QTest::qWait(kPaintInterval + 100);   // whatever the opening left is painted
        PaintCounter counter(painted);
        QElapsedTimer t;
        t.start();
        int atLast = 0;   // paints when the last change was made
        for (int i = 1; i <= 60; ++i) {
            if (target == "progress")
                net_progress(i);
            else if (target == "state")
                net_status(QString("正在接收数据 %1").arg(i));
            else if (target == "log")
                addlog(LogView::Info, QString("状态：第%1行").arg(i));
            else
                w->refreshworkquery();
            atLast = counter.paints;
            QCoreApplication::processEvents();
            QTest::qWait(2);
        }
        const int during = counter.paints;
        const qint64 elapsed = t.elapsed();
        // Each paint ends a hold of one interval; the first hold may have begun before the burst.
        QVERIFY2(during <= elapsed / kPaintInterval + 2,
                 qPrintable(QString("%1 paints in %2 ms").arg(during).arg(elapsed)));
        // The final state is painted within the interval.
        QTRY_VERIFY_WITH_TIMEOUT(counter.paints > atLast, 5000);
        if (target == "progress")
            QCOMPARE(w->PBar->value(), 60);
        if (target == "log") {
            QScrollBar *bar = w->log->Info->verticalScrollBar();
            QCOMPARE(bar->value(), bar->maximum());
            QVERIFY(w->log->Info->textCursor().atEnd());
        }
    }

    // Every view keeps its cap, its first and last lines and their colours whether it shows or not
    // while the lines come; when its tab is opened it shows its last line, with the caret after it.
    void viewsAtTheirCapShowTheirEnd_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("cap");
        QTest::addColumn<bool>("shown");
        QTest::newRow("工作记录, shown") << int(LogView::Info) << 1000 << true;
        QTest::newRow("工作记录, hidden") << int(LogView::Info) << 1000 << false;
        QTest::newRow("采集源码, hidden") << int(LogView::codeview) << 3000 << false;
        QTest::newRow("分析数据, shown") << int(LogView::codeview_fx) << 3000 << true;
        QTest::newRow("发送代码, hidden") << int(LogView::codeview_post) << 1000 << false;
        QTest::newRow("返回信息, hidden") << int(LogView::codeview_result) << 1200 << false;
        QTest::newRow("返回信息, shown") << int(LogView::codeview_result) << 1200 << true;
    }
    void viewsAtTheirCapShowTheirEnd()
    {
        QFETCH(int, view);
        QFETCH(int, cap);
        QFETCH(bool, shown);
        std::unique_ptr<TFrm_work> w(make());
        w->Timer_timeout->stop();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QPlainTextEdit *e = w->log->view(LogView(view));
        QWidget *tab = e == w->log->codeview_result ? e->parentWidget() : e;
        w->Pageinfo->setCurrentWidget(shown ? tab : w->TabWelcome);
        QCoreApplication::processEvents();
        // Lines long enough to wrap in the work record, a blank one that ends at the top, and
        // a text of three lines at the end.
        const QString longer = QString("，这一行足够长，在工作记录里会折成两行以上显示出来").repeated(3);
        addlog(LogView(view), "第0行");
        addlog(LogView(view), "");
        auto line = [&longer](int i) { return QString("第%1行").arg(i) + (i % 7 ? QString() : longer); };
        for (int i = 1; i <= cap + 5; ++i) {
            addlog(LogView(view), line(i), i % 2 ? logcolor::blue : logcolor::red);
            if (i % 50 == 0)
                QCoreApplication::processEvents();
        }
        addlog(LogView(view), "末一\r\n末二\r\n末三", logcolor::green);
        QCOMPARE(e->document()->blockCount(), cap);
        // The first lines went at the cap; the blank line that led then went with them.
        QCOMPARE(e->document()->firstBlock().text(), QString("第%1行").arg(9));
        QCOMPARE(e->document()->lastBlock().text(), QString("末三"));
        const QTextBlock blue = e->document()->findBlockByNumber(cap - 6);
        QCOMPARE(blue.text(), line(cap + 3));
        QCOMPARE(blue.begin().fragment().charFormat().foreground().color(), QColor(0, 0, 255));
        QCOMPARE(blue.next().begin().fragment().charFormat().foreground().color(), QColor(255, 0, 0));
        QCOMPARE(e->document()->lastBlock().begin().fragment().charFormat().foreground().color(),
                 QColor(0, 128, 0));
        QTest::qWait(kPaintInterval + 100);
        if (!shown)
            w->Pageinfo->setCurrentWidget(tab);
        QTRY_VERIFY(e->viewport()->updatesEnabled());
        QCoreApplication::processEvents();
        QVERIFY(e->textCursor().atEnd());
        QScrollBar *bar = e->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        // The last line is inside the view.
        const QRect caret = e->cursorRect();
        QVERIFY2(caret.top() >= 0 && caret.bottom() <= e->viewport()->height(),
                 qPrintable(QString("caret at %1..%2 in %3").arg(caret.top()).arg(caret.bottom())
                                .arg(e->viewport()->height())));
    }

    // A list run switches the grid's painting off for the whole run; a refresh just before it
    // must not switch it on again when its own wait ends.
    void gridSwitchedOffStaysOffAfterARefresh()
    {
        QVERIFY(db_opendata());
        QVERIFY(sql::exec(DM->FconnData(), "insert into list(planid,title,actionflag) values (3,'a',0)"));
        std::unique_ptr<TFrm_work> w(make());
        w->Timer_timeout->stop();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->openworkquery("3");
        w->D_list->setUpdatesEnabled(false);
        QTest::qWait(kPaintInterval + 100);
        QVERIFY(!w->D_list->viewport()->updatesEnabled());
        QVERIFY(!w->D_list->horizontalHeader()->updatesEnabled());
        w->D_list->setUpdatesEnabled(true);
        QVERIFY(w->D_list->viewport()->updatesEnabled());
        QVERIFY(w->D_list->horizontalHeader()->updatesEnabled());
    }

    // A title of a megabyte (a list page cut wrong, or made so on purpose) is drawn as far as
    // its cell shows it: painting the grid does not stop the window for seconds.
    void hugeTitlesKeepTheGridAnswering()
    {
        QVERIFY(db_opendata());
        QVERIFY(sql::exec(DM->FconnData(), "insert into list(planid,title,link,actionflag) with recursive n(i) as "
                                           "(select 1 union all select i+1 from n where i<30) "
                                           "select 3,i||printf('%.1000000c','x'),'http://a/'||i,0 from n"));
        std::unique_ptr<TFrm_work> w(make());
        w->Timer_timeout->stop();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QElapsedTimer clock;
        clock.start();
        w->openworkquery("3");
        QTest::qWait(kPaintInterval + 100);
        const QImage shot = w->D_list->viewport()->grab().toImage();
        QVERIFY2(clock.elapsed() < kPaintInterval + 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!shot.isNull());
    }

    // Sent and sensitive articles show "True" in blue, and after an article the rows show their
    // own values one place up (the grid keeps pictures of the cells it has drawn).
    void gridShowsFlagsInBlue()
    {
        QVERIFY(db_opendata());
        QVERIFY(sql::exec(DM->FconnData(), "insert into list(planid,title,actionflag,postflag,chkflag) values "
                                           "(3,'未发送',0,0,0),(3,'已发送',0,1,0),(3,'敏感',0,0,1),(3,'末行',0,0,0)"));
        std::unique_ptr<TFrm_work> w(make());
        w->Timer_timeout->stop();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->openworkquery("3");
        QTest::qWait(kPaintInterval + 100);
        auto cell = [&w](int row, const char *field) {
            const int c = DM->FQwork->record().indexOf(field);
            const QRect r = w->D_list->visualRect(DM->FQwork->index(row, c));
            return w->D_list->viewport()->grab(r).toImage();
        };
        auto blue = [](const QImage &img) {
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    n += c.blue() > 200 && c.red() < 60 && c.green() < 60;
                }
            return n;
        };
        QVERIFY(blue(cell(1, "postflag")) > 0);
        QVERIFY(blue(cell(2, "chkflag")) > 0);
        QCOMPARE(blue(cell(0, "postflag")), 0);
        QCOMPARE(blue(cell(1, "chkflag")), 0);
        QCOMPARE(blue(cell(2, "postflag")), 0);
        // The first article processed: the sent row is now first.
        QVERIFY(sql::exec(DM->FconnData(), "update list set actionflag=1 where title='未发送'"));
        w->refreshworkquery();
        QTest::qWait(kPaintInterval + 100);
        QVERIFY(blue(cell(0, "postflag")) > 0);
        QVERIFY(blue(cell(1, "chkflag")) > 0);
        QCOMPARE(blue(cell(2, "postflag")) + blue(cell(2, "chkflag")), 0);
    }

    void wheelTakesOneStepPerMessage_data()
    {
        QTest::addColumn<bool>("grid");
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("step");
        QTest::newRow("work record, +240: one line up") << false << 240 << -1;
        QTest::newRow("work record, -240: one line down") << false << -240 << 1;
        QTest::newRow("work record, -15: one line down") << false << -15 << 1;
        QTest::newRow("grid, -240: next article") << true << -240 << 1;
        QTest::newRow("grid, +240: previous article") << true << 240 << -1;
    }
    void wheelTakesOneStepPerMessage()
    {
        QFETCH(bool, grid);
        QFETCH(int, delta);
        QFETCH(int, step);
        QVERIFY(db_opendata());
        QVERIFY(sql::exec(DM->FconnData(), "insert into list(planid,title,actionflag) values "
                                           "(3,'a',0),(3,'b',0),(3,'c',0),(3,'d',0)"));
        std::unique_ptr<TFrm_work> w(make());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QWidget *target = nullptr;
        std::function<int()> position;
        if (grid) {
            w->D_list->setCurrentIndex(DM->FQwork->index(1, DM->FQwork->record().indexOf("title")));
            target = w->D_list->viewport();
            position = [&w] { return w->D_list->currentIndex().row(); };
        } else {
            w->Pageinfo->setCurrentWidget(w->log->Info);
            for (int i = 0; i < 300; ++i)
                addlog(LogView::Info, QString::number(i));
            QScrollBar *bar = w->log->Info->verticalScrollBar();
            QVERIFY(bar->maximum() > 20);
            bar->setValue(10);
            target = w->log->Info->viewport();
            position = [bar] { return bar->value(); };
        }
        const int before = position();
        const QPointF at(5, 5);
        QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
        QCOMPARE(position(), before + step);
    }

    void closingWithNothingTickedStoresEmpty()
    {
        run({"update base set recplansel=',3'"});
        std::unique_ptr<TFrm_work> w(make());
        w->close();
        QCOMPARE(sql::scalar(DM->FConnbase(), "select recplansel from base").toString(), QString(""));
    }

    void automaticStart_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("isauto");
        QTest::addColumn<bool>("automatic");
        QTest::newRow("/AUTOSTART") << QStringList{"wh", "/AUTOSTART"} << false << true;
        QTest::newRow("/auto among others") << QStringList{"wh", "x", "/auto"} << false << true;
        QTest::newRow("-auto") << QStringList{"wh", "-auto"} << false << false;
        QTest::newRow("no argument") << QStringList{"wh"} << false << false;
        QTest::newRow("program name only") << QStringList{"/auto"} << false << false;
        QTest::newRow("base setting isauto") << QStringList{"wh"} << true << true;
    }
    void automaticStart()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, isauto);
        QFETCH(bool, automatic);
        run({QString("update base set isauto=%1, recplansel=',3,9'").arg(isauto ? 1 : 0)});
        IniFile(ini()).writeString("base", "curplanid", "7");
        std::unique_ptr<TFrm_work> w(make(args));
        QCOMPARE(automode, automatic);
        QCOMPARE(w->autostart(), automatic);
        // An automatic start takes the remembered plan, empties the key and ticks the remembered plans.
        QCOMPARE(curplanid, automatic ? QString("7") : QString());
        QCOMPARE(IniFile(ini()).readString("base", "curplanid"), automatic ? QString("") : QString("7"));
        QCOMPARE(node(w.get(), "3")->checkState(0), automatic ? Qt::Checked : Qt::Unchecked);
        QCOMPARE(node(w.get(), "9")->checkState(0), automatic ? Qt::Checked : Qt::Unchecked);
        QCOMPARE(node(w.get(), "5")->checkState(0), Qt::Unchecked);
    }

    void placement_data()
    {
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("centred");
        QTest::newRow("height 0 stays centred") << 10 << 20 << 700 << 0 << QSize(700, 622) << true;
        QTest::newRow("stored size, top -1") << -1 << -1 << 600 << 500 << QSize(600, 500) << true;
        QTest::newRow("stored place") << 15 << 25 << 600 << 500 << QSize(600, 500) << false;
        // A screen that is gone, or a damaged file: the window still opens where it can be seen.
        const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
        QTest::newRow("place beyond every screen") << 3000 << 3000 << 600 << 500 << QSize(600, 500) << true;
        QTest::newRow("size beyond the screen") << 0 << 0 << 100000 << 100000 << room << false;
    }
    void placement()
    {
        QFETCH(int, top);
        QFETCH(int, left);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QSize, size);
        QFETCH(bool, centred);
        IniFile f(ini());
        f.writeInteger("show", "Top", top);
        f.writeInteger("show", "Left", left);
        f.writeInteger("show", "Width", width);
        f.writeInteger("show", "height", height);
        std::unique_ptr<TFrm_work> w(make());
        QCOMPARE(w->size(), size);
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center() -
                              QPoint(size.width() / 2, size.height() / 2);
        QCOMPARE(w->pos(), centred ? centre : QPoint(left, top));
    }

    void productVersion_data()
    {
        QTest::addColumn<int>("inifile");
        QTest::addColumn<int>("database");
        QTest::addColumn<int>("result");
        QTest::newRow("file newer raises the database") << 30200 << 30111 << 30200;
        QTest::newRow("file older is overwritten") << 30000 << 30111 << 30111;
    }
    void productVersion()
    {
        QFETCH(int, inifile);
        QFETCH(int, database);
        QFETCH(int, result);
        productver = database;
        IniFile(ini()).writeInteger("product", "ver", inifile);
        std::unique_ptr<TFrm_work> w(make());
        QCOMPARE(IniFile(ini()).readInteger("product", "ver"), result);
        QCOMPARE(sql::scalar(DM->FConnbase(), "select productver from base").toInt(),
                 inifile > database ? result : 30111);
    }

    void tickingAPlanChecksIt()
    {
        std::unique_ptr<TFrm_work> w(make());
        QStringList checked;
        TFrm_work::chkplan_hook = [&checked](const QString &id, QString &err) {
            checked << id;
            err = "方案“乙”的采集规则没有列表网址";
            return id != "5";
        };
        node(w.get(), "3")->setCheckState(0, Qt::Checked);
        QCOMPARE(node(w.get(), "3")->checkState(0), Qt::Checked);
        QCOMPARE(w->Pageinfo->currentIndex(), 0);
        node(w.get(), "5")->setCheckState(0, Qt::Checked);
        // A plan that fails its check is unticked at once; the reason is in 工作记录, in purple.
        QCOMPARE(node(w.get(), "5")->checkState(0), Qt::Unchecked);
        QCOMPARE(w->Pageinfo->currentWidget(), static_cast<QWidget *>(w->log->Info));
        QVERIFY(w->log->Info->toPlainText().endsWith("警告：方案“乙”的采集规则没有列表网址"));
        QVERIFY(warnseen);
        QCOMPARE(checked, QStringList({"3", "5"}));
        // A whole group is ticked without checking its plans one by one.
        checked.clear();
        w->CT_work->topLevelItem(0)->setCheckState(0, Qt::Checked);
        QTreeWidgetItem *g = node(w.get(), "7")->parent();
        g->setCheckState(0, Qt::Checked);
        QCOMPARE(node(w.get(), "7")->checkState(0), Qt::Checked);
        QCOMPARE(node(w.get(), "9")->checkState(0), Qt::Checked);
        QCOMPARE(g->checkState(0), Qt::Checked);
        QVERIFY(!checked.contains("7"));
        QVERIFY(!checked.contains("9"));
        QVERIFY(w->chkplanselect("9"));
        w->planselect("9", false);
        QVERIFY(!w->chkplanselect("9"));
        QCOMPARE(g->checkState(0), Qt::PartiallyChecked);
        QVERIFY(!w->chkplanselect(""));
    }

    void planWithoutListUrlsCannotBeTicked()
    {
        run({"insert into rule_c(id,name,g_id,Urllist) values (40,'无网址',1,'')",
             "update plan set rulecj=40 where id=3"});
        std::unique_ptr<TFrm_work> w(make());
        node(w.get(), "3")->setCheckState(0, Qt::Checked);
        QCOMPARE(node(w.get(), "3")->checkState(0), Qt::Unchecked);
        QCOMPARE(w->Pageinfo->currentWidget(), static_cast<QWidget *>(w->log->Info));
        const QStringList lines = w->log->Info->toPlainText().split('\n');
        QCOMPARE(lines.last(), QString("警告：采集规则（无网址）的“列表网址”未填，请修改！"));
    }

    void selectingAPlanShowsItsArticles()
    {
        QVERIFY(db_opendata());
        QVERIFY(sql::exec(DM->FconnData(), "insert into list(planid,title,actionflag) values "
                                           "(7,'a',0),(7,'b',0),(7,'c',1),(3,'d',0)"));
        std::unique_ptr<TFrm_work> w(make());
        // An unticked plan can be looked at but does not become current.
        w->CT_work->setCurrentItem(node(w.get(), "7"));
        QCOMPARE(DM->FQwork->rowCount(), 2);
        QVERIFY(curplanid.isEmpty());
        TFrm_work::chkplan_hook = [](const QString &, QString &) { return true; };
        node(w.get(), "3")->setCheckState(0, Qt::Checked);
        w->CT_work->setCurrentItem(node(w.get(), "3"));
        QCOMPARE(curplanid, QString("3"));
        QCOMPARE(DM->FQwork->rowCount(), 1);
        // The grid shows the Part's columns, in order.
        QStringList shown;
        for (int v = 0; v < DM->FQwork->columnCount(); ++v) {
            const int c = w->D_list->horizontalHeader()->logicalIndex(v);
            if (!w->D_list->isColumnHidden(c))
                shown << DM->FQwork->headerData(c, Qt::Horizontal).toString();
        }
        QCOMPARE(shown, QStringList({"文章标题", "发送", "敏感", "错误", "处理", "访问原网址"}));
    }

    void commandGuards()
    {
        std::unique_ptr<TFrm_work> w(make());
        int opened = 0;
        auto show = [&opened] {
            ++opened;
            QVERIFY(editoropen);
        };
        workflag = true;
        const QString err = stderr_of([&] { QVERIFY(!w->opencommand(show)); });
        QVERIFY2(err.contains("正在工作，请停止后使用本项操作！"), qPrintable(err));
        QVERIFY(w->opencommand(show, true));   // the about box is not refused
        QCOMPARE(opened, 1);
        workflag = false;
        editoropen = true;
        QVERIFY(!w->opencommand(show));
        QCOMPARE(opened, 1);
        editoropen = false;
        QVERIFY(w->opencommand(show));
        QCOMPARE(opened, 2);
        QVERIFY(!editoropen);
        // An error in the window still clears the guard.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 w->opencommand([] { throw std::runtime_error("x"); }));
        QVERIFY(!editoropen);
    }

    // A minimised start leaves the window in the tray; where there is no tray (as here) the
    // window is shown minimised instead, so that it can still be reached.
    void startShowsTheWindow_data()
    {
        QTest::addColumn<bool>("minimised");
        QTest::newRow("normal start") << false;
        QTest::newRow("minimised start") << true;
    }
    void startShowsTheWindow()
    {
        QFETCH(bool, minimised);
        std::unique_ptr<TFrm_work> w(make());
        w->showatstart(minimised);
        if (minimised && QSystemTrayIcon::isSystemTrayAvailable()) {
            QVERIFY(!w->isVisible());
            return;
        }
        QVERIFY(w->isVisible());
        QCOMPARE(w->isMinimized(), minimised);
    }

    void trayAutomaticToggle()
    {
        std::unique_ptr<TFrm_work> w(make());
        w->ballrunExecute();
        QVERIFY(automode);
        QVERIFY(w->ballrun->isChecked());
        QVERIFY(!w->Btn_auto->isEnabled());
        QVERIFY(w->Btn_stop->isEnabled());
        w->ballrun->trigger();   // through the menu
        QVERIFY(!automode);
        QVERIFY(!w->ballrun->isChecked());
        QVERIFY(w->Btn_auto->isEnabled());
        QVERIFY(!w->Btn_stop->isEnabled());
    }

    // The tray's "自动运行" shows whether automatic mode is on, however it was switched on or
    // off (the buttons, a timed plan, the tray), and choosing it does the opposite of what it shows.
    void trayCommandFollowsAutomaticMode_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("tray on, then 停止") << false;
        QTest::newRow("on without the tray (a timed plan)") << true;
    }
    void trayCommandFollowsAutomaticMode()
    {
        QFETCH(bool, on);
        std::unique_ptr<TFrm_work> w(make());
        w->Timer_timeout->stop();
        if (on) {
            automode = true;
        } else {
            w->ballrunExecute();
            QVERIFY(automode);
            w->Btn_stopClick();
            QVERIFY(!automode);
        }
        w->traymenu->popup(QPoint(0, 0));
        QCOMPARE(w->ballrun->isChecked(), on);
        w->traymenu->close();
        w->ballrun->trigger();
        QCOMPARE(automode, !on);
        QCOMPARE(w->ballrun->isChecked(), !on);
        QCOMPARE(w->Btn_auto->isEnabled(), on);
        QCOMPARE(w->Btn_stop->isEnabled(), !on);
        automode = false;
    }

    void laterWindowsAreVisiblyDisabled()
    {
        std::unique_ptr<TFrm_work> w(make());
        QStringList disabled;
        for (QAction *a : w->findChildren<QAction *>("later"))
            if (!a->isEnabled())
                disabled << a->text();
        for (const QString t : {"制订方案", "采集配置", "中间配置", "发布配置", "未发布文章", "已发布文章", "基本设置"})
            QVERIFY2(disabled.contains(t), qPrintable(t));
    }

    // A registered window opens from its menu item under its guards; editoropen is set while it
    // shows, and the lock password is asked only where the guard says so.
    void registeredWindowsOpenUnderTheirGuards_data()
    {
        QTest::addColumn<int>("guard");
        QTest::addColumn<bool>("working");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("message");
        const int full = int(TFrm_work::Guard::Full), nolock = int(TFrm_work::Guard::NoLock),
                  none = int(TFrm_work::Guard::None);
        QTest::newRow("full, idle") << full << false << false << true << QString();
        QTest::newRow("full, working") << full << true << false << false << kWorkingRefusal;
        QTest::newRow("full, locked, password refused") << full << false << true << false << QString();
        QTest::newRow("no lock, locked") << nolock << false << true << true << QString();
        QTest::newRow("no lock, working") << nolock << true << false << false << kWorkingRefusal;
        QTest::newRow("none, working and locked") << none << true << true << true << QString();
    }
    void registeredWindowsOpenUnderTheirGuards()
    {
        QFETCH(int, guard);
        QFETCH(bool, working);
        QFETCH(bool, locked);
        QFETCH(bool, opens);
        QFETCH(QString, message);
        bool shown = false, openwhileshown = false;
        TFrm_work::register_window(QStringLiteral("N2"), [&] {
            shown = true;
            openwhileshown = editoropen;
        }, TFrm_work::Guard(guard));
        std::unique_ptr<TFrm_work> w(make());
        QAction *item = w->findChild<QAction *>(QStringLiteral("N2"));
        QVERIFY(item && item->isEnabled());
        // The password dialog is cancelled, so a lock refuses.
        QTimer::singleShot(0, [] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                d->reject();
        });
        workflag = working;
        rdataconfig.islock = locked;
        const QString err = stderr_of([&] { item->trigger(); });
        workflag = false;
        rdataconfig.islock = false;
        TFrm_work::register_window(QStringLiteral("N2"), {});
        QCOMPARE(shown, opens);
        QCOMPARE(openwhileshown, opens);
        QVERIFY(!editoropen);
        if (message.isEmpty())
            QVERIFY2(!err.contains(kWorkingRefusal), qPrintable(err));
        else
            QVERIFY2(err.contains(message), qPrintable(err));
    }

    // The link button visits the article's web page.  A link comes from a list page of some web
    // site: one that names a local file or another program's scheme is not handed to the system's
    // default handler.  Only a window system opens links at all.
    void gridLinkOpensWebAddressesOnly_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        QTest::newRow("http") << "http://127.0.0.1/a/1.html" << true;
        QTest::newRow("https, capitals, blanks") << "  HTTPS://127.0.0.1/a/1.html " << true;
        QTest::newRow("local file") << "file:///etc/passwd" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("network share") << "smb://127.0.0.1/share/run.exe" << false;
        QTest::newRow("no scheme") << "/a/1.html" << false;
    }
    void gridLinkOpensWebAddressesOnly()
    {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        if (msg_unattended())
            QSKIP("links are opened on a window system only");
        UrlRecorder opened;
        const QStringList schemes = {"http", "https", "file", "javascript", "smb"};
        for (const QString &s : schemes)
            QDesktopServices::setUrlHandler(s, &opened, "open");
        QVERIFY(db_opendata());
        QVERIFY(sql::exec(DM->FconnData(), "insert into list(planid,title,link,actionflag) values (3,'a',:l,0)",
                          {{":l", link}}));
        std::unique_ptr<TFrm_work> w(make());
        w->Timer_timeout->stop();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->openworkquery("3");
        int col = -1;
        for (int c = 0; c < DM->FQwork->columnCount(); ++c)
            if (DM->FQwork->headerData(c, Qt::Horizontal).toString() == "访问原网址" && !w->D_list->isColumnHidden(c))
                col = c;
        QVERIFY(col >= 0);
        const QModelIndex cell = DM->FQwork->index(0, col);
        w->D_list->scrollTo(cell);
        QTest::mouseClick(w->D_list->viewport(), Qt::LeftButton, {}, w->D_list->visualRect(cell).center());
        for (const QString &s : schemes)
            QDesktopServices::unsetUrlHandler(s);
        QCOMPARE(opened.urls.size(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(opened.urls.first(), QUrl(link.trimmed()));
    }

    void workRecordIsShownOnce()
    {
        std::unique_ptr<TFrm_work> w(make());
        QCOMPARE(w->Pageinfo->currentIndex(), 0);
        w->showworkrecord();
        QCOMPARE(w->Pageinfo->currentWidget(), static_cast<QWidget *>(w->log->Info));
        w->Pageinfo->setCurrentIndex(0);
        w->showworkrecord();
        QCOMPARE(w->Pageinfo->currentIndex(), 0);
    }

    void returnedInformationOpensAsPage()
    {
        std::unique_ptr<TFrm_work> w(make());
        addlog(LogView::codeview_result, ">>文章标题：\r\n标题\r\n>>发布返回信息：\r\n<b>ok</b>");
        w->btn_re2webClick();
        const QString page = QString::fromUtf8(testsupport::read_file(tmp->filePath("resultcode.html")));
        QCOMPARE(page, QString("<br><br><font color=\"green\" >&gt;&gt;文章标题：</font><br>\n标题\n"
                               "<br><br><font color=\"green\" >&gt;&gt;发布返回信息：</font><br>\n<b>ok</b>"));
    }

    // Closing the program's window while a step waits inside it (a transfer, a pause) or while a
    // modal box is open ends the message loop, but the window stays whole until the step or the
    // box has returned into it: both go on with the window's views and flags on their way out.
    void closingLeavesTheWindowWholeUntilTheWaitReturns_data()
    {
        QTest::addColumn<bool>("modal");
        QTest::newRow("a step waits") << false;
        QTest::newRow("a modal box is open") << true;
    }
    void closingLeavesTheWindowWholeUntilTheWaitReturns()
    {
        QFETCH(bool, modal);
        QPointer<TFrm_work> w = make_main_window({"wordharvest"});
        w->show();
        bool returned = false, whole = false;
        QPointer<QDialog> box;
        QTimer::singleShot(0, w, [&] {
            QTimer::singleShot(100, w, [&] { w->close(); });
            if (modal) {
                w->opencommand([&] {
                    box = new QDialog;
                    box->exec();
                }, true);
            } else {
                // A transfer's wait pumps events until its transfer has ended, a little after
                // the close has aborted it.
                run_start();
                QElapsedTimer waited;
                waited.start();
                while (waited.elapsed() < 400)
                    delay(0);
            }
            whole = !w.isNull();
            if (whole)
                w->setbusycursor(false);
            if (!modal)
                run_stop();
            returned = true;
        });
        // A loop that never ends fails here instead of hanging the suite.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, qApp, [&] {
            if (box)
                box->reject();
            QCoreApplication::quit();
        });
        guard.start(8000);
        QCoreApplication::exec();
        const bool inTime = guard.isActive();
        guard.stop();
        QVERIFY(returned);
        QVERIFY2(whole, "the window was freed under the step or box that still waited in it");
        QVERIFY(inTime);
        QVERIFY(!w.isNull());
        QVERIFY(!w->isVisible());
        delete w;
        delete box;
    }

    void terminationSignalClosesLikeTheButton()
    {
        sql::close(TDM::base_connection());
        QVERIFY(testsupport::copy_program_folder(tmp->path()));
        QVERIFY(testsupport::sql_on_file(tmp->filePath("qx.sdb"), kPlans + QStringList{"update base set recplansel=',3,5'"}));
        IniFile(ini()).writeString("base", "curplanid", "5");
        QProcess p;
        p.start(tmp->filePath("wordharvest"), {"/auto"});
        QVERIFY(p.waitForStarted());
        // The automatic start empties the key; wait for it, then ask the program to end.
        QTRY_VERIFY_WITH_TIMEOUT(IniFile(ini()).readString("show", "Width").isEmpty() &&
                                     IniFile(ini()).readString("base", "curplanid").isEmpty() &&
                                     !IniFile(ini()).readString("product", "type").isEmpty(),
                                 20000);
        QTest::qWait(500);
        p.terminate();
        QVERIFY(p.waitForFinished(10000));
        IniFile f(ini());
        QCOMPARE(f.readString("base", "curplanid"), QString("5"));
        QVERIFY(f.readInteger("show", "Width") > 0);
        QVERIFY(testsupport::sql_on_file(tmp->filePath("qx.sdb"), {}));
        QVERIFY(sql::open("check", tmp->filePath("qx.sdb")));
        QCOMPARE(sql::scalar(sql::db("check"), "select recplansel from base").toString(), QString(",3,5"));
        sql::close("check");
    }
};

QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
