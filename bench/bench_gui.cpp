// The main window's own cost while work runs: the real window, shown on the offscreen platform
// at its first size, over a temporary program folder.  Each benchmark does what one article
// makes the window do and then lets the event loop run once, the way the work's message pumps
// do, so painting is counted:
//   - 20 lines added to "工作记录" at its cap;
//   - one transfer's reports (state text and percentages) into the status bar and progress bar;
//   - the article grid refreshed after an article.
//
//   ./bench/bench_gui [--benchmark_filter=...]
#include "core/appdir.h"
#include "core/dm.h"
#include "core/logsink.h"
#include "core/net/netstate.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/ui/paintlater.h"
#include "engine/work.h"
#include "engine/worklog.h"
#include "support/testsupport.h"
#include <QApplication>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

TFrm_work *g_window = nullptr;

void pass() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// Lets the event loop run until the widget has been painted again (painting waits for the end
// of the paint interval), so that the painting is counted with what caused it.
void settle(QWidget *w)
{
    if (!w->updatesEnabled())
        QThread::msleep(kPaintInterval);
    while (!w->updatesEnabled()) {
        QThread::msleep(2);
        pass();
    }
    pass();
}

void BM_log_line_at_cap(benchmark::State &state)
{
    g_window->Pageinfo->setCurrentWidget(g_window->log->Info);
    for (int i = 0; i < 1000; ++i)
        info(QStringLiteral("状态：第%1行，填满记录").arg(i));
    pass();
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            info(QStringLiteral("执行：开始处理文章： 第%1篇文章，标题有一点长，足以在窄窗口里折行显示出来").arg(++n),
                 logcolor::blue);
            pass();
        }
        settle(g_window->log->Info);
    }
}
BENCHMARK(BM_log_line_at_cap)->Unit(benchmark::kMicrosecond);

// A hidden view ("发送代码") takes lines while "工作记录" shows.
void BM_log_line_hidden_view(benchmark::State &state)
{
    g_window->Pageinfo->setCurrentWidget(g_window->log->Info);
    int n = 0;
    for (auto _ : state) {
        addlog(LogView::codeview_post, QStringLiteral("title=第%1篇文章&content=正文").arg(++n));
        pass();
    }
}
BENCHMARK(BM_log_line_hidden_view)->Unit(benchmark::kMicrosecond);

// One transfer: connecting, sending, receiving in 20 steps, closed; a pump after each report.
void BM_transfer_reports(benchmark::State &state)
{
    for (auto _ : state) {
        net_status(QStringLiteral("正在连接"));
        pass();
        net_progress(0);
        net_status(QStringLiteral("正在接收数据"));
        pass();
        for (int p = 5; p <= 100; p += 5) {
            net_progress(p);
            pass();
        }
        net_progress(0);
        net_status(QStringLiteral("连接已关闭"));
        settle(g_window->PBar);
    }
}
BENCHMARK(BM_transfer_reports)->Unit(benchmark::kMicrosecond);

// After an article the grid shows the plan's unprocessed rows again (one row fewer).
void BM_grid_refresh(benchmark::State &state)
{
    for (auto _ : state) {
        g_window->refreshworkquery();
        settle(g_window->D_list->viewport());
    }
}
BENCHMARK(BM_grid_refresh)->Unit(benchmark::kMicrosecond);

bool fill_articles(int rows)
{
    if (!DM->FconnData().isOpen() && !db_opendata())
        return false;
    QSqlDatabase d = DM->FconnData();
    d.transaction();
    QSqlQuery q(d);
    q.prepare(QStringLiteral("insert into list(planid,cid,title,link,actionflag,postflag) values(1,1,:t,:l,0,0)"));
    for (int i = 1; i <= rows; ++i) {
        q.bindValue(QStringLiteral(":t"), QStringLiteral("第%1篇文章").arg(i));
        q.bindValue(QStringLiteral(":l"), QStringLiteral("http://127.0.0.1/a/%1.html").arg(i));
        if (!q.exec())
            return false;
    }
    return d.commit();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TDM dm;
    QTemporaryDir prog;
    if (!prog.isValid() || !testsupport::copy_program_folder(prog.path(), {"qx.sdb", "data.sdb", "qxmain.sql"})) {
        std::fprintf(stderr, "cannot make the program folder\n");
        return 1;
    }
    set_app_dir(prog.path());
    if (!db_openbase() || !fill_articles(300)) {
        std::fprintf(stderr, "cannot open the databases\n");
        return 1;
    }
    auto window = std::make_unique<TFrm_work>(nullptr, QStringList{QStringLiteral("wordharvest")});
    g_window = window.get();
    window->Timer_timeout->stop();
    window->resize(864, 622);
    window->show();
    window->openworkquery(QStringLiteral("1"));
    pass();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_window = nullptr;
    window->close();
    window.reset();
    sql::close(TDM::base_connection());
    sql::close(TDM::data_connection());
    return 0;
}
