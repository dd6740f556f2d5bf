// The main window's own cost while work runs: the real window, shown on the offscreen platform
// at its first size, over a temporary program folder.  Each benchmark does what one article
// makes the window do and then lets the event loop run once, the way the work's message pumps
// do, so painting is counted:
//   - 20 lines added to "工作记录" at its cap;
//   - one transfer's reports (state text and percentages) into the status bar and progress bar;
//   - the article grid refreshed after an article;
//   - all of what one article of the whole-road benchmark makes the window do.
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

// A hidden view ("发送代码") at its cap takes lines while "工作记录" shows.
void BM_log_line_hidden_view(benchmark::State &state)
{
    g_window->Pageinfo->setCurrentWidget(g_window->log->Info);
    for (int i = 0; i < TWorkLog::cap(LogView::codeview_post); ++i)
        addlog(LogView::codeview_post, QStringLiteral("填满第%1行").arg(i));
    pass();
    int n = 0;
    for (auto _ : state) {
        addlog(LogView::codeview_post, QStringLiteral("title=第%1篇文章&content=正文").arg(++n));
        pass();
    }
}
BENCHMARK(BM_log_line_hidden_view)->Unit(benchmark::kMicrosecond);

// One transfer's reports, a pump after each, as the transfer clients make them.
void one_transfer()
{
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
    pass();
}

// One transfer: connecting, sending, receiving in 20 steps, closed; a pump after each report.
void BM_transfer_reports(benchmark::State &state)
{
    for (auto _ : state) {
        one_transfer();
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


// One article's share; a function of its own so that an instruction counter can take it alone
// (valgrind --tool=callgrind --toggle-collect='*one_article*').
[[gnu::noinline]] void one_article(int n, const QString &page, const QString &body)
{
    QSqlQuery q(DM->FconnData());
    const QString title = QStringLiteral("第%1篇文章").arg(n);
    const QString file = QStringLiteral("/tmp/bench/upload/wh%1.png").arg(n);
    clearview();
    info(QStringLiteral("\r\n2026-12-13 05:23:21\r\n执行：开始处理文章： ") + title, logcolor::blue);
    addlog(LogView::codeview_result, QStringLiteral("\r\n>>文章标题："), logcolor::green);
    addlog(LogView::codeview_result, title + QStringLiteral("\r\n"), logcolor::blue);
    info(QStringLiteral("执行：开始采集页面： http://127.0.0.1:42315/a/%1.html").arg(n), logcolor::blue);
    one_transfer();
    addlog(LogView::codeview, QStringLiteral(">>http://127.0.0.1:42315/a/%1.html页面源文件:").arg(n), logcolor::blue);
    addlog(LogView::codeview, page);
    addlog(LogView::codeview, log_separator(), logcolor::green);
    info(QStringLiteral("状态：采集页面完成"));
    info(QStringLiteral("状态：更新文章标题"));
    info(QStringLiteral("执行：检查文章重复"), logcolor::blue);
    info(QStringLiteral("状态：文章没有重复"));
    info(QStringLiteral("执行：数据项分析开始"), logcolor::blue);
    addlog(LogView::codeview_fx, QStringLiteral(">>标题数据项分析结果"), logcolor::blue);
    addlog(LogView::codeview_fx, title);
    addlog(LogView::codeview_fx, QStringLiteral(">>内容数据项分析结果："), logcolor::blue);
    addlog(LogView::codeview_fx, body);
    addlog(LogView::codeview_fx, log_separator(), logcolor::green);
    info(QStringLiteral("状态：数据项分析完成"));
    info(QStringLiteral("执行：开始下载文件：\r\n      http://127.0.0.1:42315/img/%1.png").arg(n), logcolor::blue);
    one_transfer();
    info(QStringLiteral("状态：文件保存为:\r\n      ") + file);
    addlog(LogView::codeview_post, QStringLiteral(">>检查参数项："), logcolor::green);
    addlog(LogView::codeview_post, QStringLiteral("t=") + title);
    addblankline(LogView::codeview_post);
    addlog(LogView::codeview_result, QStringLiteral(">>检查返回信息："), logcolor::green);
    one_transfer();
    addlog(LogView::codeview_result, QStringLiteral("0\r\n"));
    info(QStringLiteral("执行：文章发布开始"), logcolor::blue);
    addlog(LogView::codeview_post, QStringLiteral(">>发布参数项："), logcolor::green);
    addlog(LogView::codeview_post, QStringLiteral("files=http://img.example.com/up/wh%1.png").arg(n));
    addlog(LogView::codeview_post, QStringLiteral("title=") + title);
    addlog(LogView::codeview_post, QStringLiteral("content=") + body);
    addlog(LogView::codeview_post, QStringLiteral("cat=新闻"));
    one_transfer();
    addlog(LogView::codeview_result, QStringLiteral(">>发布返回信息："), logcolor::green);
    addlog(LogView::codeview_result, QStringLiteral("1\r\n"));
    info(QStringLiteral("状态：文章发布完成"));
    info(QStringLiteral("状态：FTP上传开始"));
    info(QStringLiteral("执行：开始上传文件:\r\n      ") + file, logcolor::blue);
    one_transfer();
    info(QStringLiteral("状态：成功上传文件为：\r\n      /site/up/wh%1.png (2143 字节)").arg(n));
    info(QStringLiteral("状态：文章处理结束"), logcolor::blue);
    info(QStringLiteral("2026-12-13 05:23:22"), logcolor::blue);
    // The article is done: its row leaves the grid and a new one waits at the end.
    q.exec(QStringLiteral("update list set actionflag=1 where id=(select min(id) from list where actionflag=0)"));
    q.exec(QStringLiteral("insert into list(planid,cid,title,link,actionflag,postflag) "
                          "values(1,1,'新文章','http://127.0.0.1/a/new.html',0,0)"));
    g_window->refreshworkquery();
    settle(g_window->D_list->viewport());
    settle(g_window->log->Info);
    settle(g_window->PBar);
}

// Everything one article of the whole-road benchmark makes the window do: its lines into the five
// views (the source view and the analysis views are emptied first), five transfers (page, image,
// check, post, upload), the grid shown again one row further on, and the painting of all of it.
// Arg 0: the welcome tab shows, as after an automatic start; arg 1: the work record shows.
void BM_article_window(benchmark::State &state)
{
    QWidget *shown = state.range(0) ? static_cast<QWidget *>(g_window->log->Info)
                                    : static_cast<QWidget *>(g_window->TabWelcome);
    g_window->Pageinfo->setCurrentWidget(shown);
    for (int i = 0; i < 1000; ++i)
        info(QStringLiteral("状态：第%1行，填满记录").arg(i));
    for (int i = 0; i < 1200; ++i)
        addlog(LogView::codeview_result, QStringLiteral("填满第%1行").arg(i));
    for (int i = 0; i < 1000; ++i)
        addlog(LogView::codeview_post, QStringLiteral("填满第%1行").arg(i));
    settle(g_window->log->Info);
    QString page;
    for (int i = 0; i < 40; ++i)
        page += QStringLiteral("<p class=\"c%1\">这是一段用来测量整条路成本的正文文字。</p>\r\n").arg(i);
    const QString body = QStringLiteral("这是一段用来测量整条路成本的正文文字。").repeated(8);
    int n = 0;
    for (auto _ : state)
        one_article(++n, page, body);
}
BENCHMARK(BM_article_window)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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
