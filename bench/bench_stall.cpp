// Does the window keep answering while work handles big inputs?  The real main window, shown on
// the offscreen platform over a temporary program folder, and the real routines of the work at
// the sizes of a heavy day: list pages of 10,000 and 50,000 links (1.2 and 6 MB), an article
// table of 1,000,000 rows, a 200 KB article, a rewrite of 1,000,000 characters with a table of
// 10,000 lines.
//
// A 2 ms timer on the GUI thread notes every pass of the event loop (the message pumps of the
// routines included).  For each step the program prints the longest time the thread went without
// a pass, in CPU time of the GUI thread (what the routine itself spent; a loaded machine does not
// inflate it) and in wall time, and how many gaps were longer than the limit.  The message pump of
// long loops lets events through at most every 50 ms, so a routine that pumps shows gaps of a
// little over 50 ms; the limit is 50 ms plus 25 ms for the step that runs between two pumps.
//
//   ./bench/bench_stall [rows of the article table = 1000000]
#include "core/appdir.h"
#include "core/article.h"
#include "core/dm.h"
#include "core/logsink.h"
#include "core/records.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "engine/rewrite.h"
#include "engine/work.h"
#include "engine/work/cleanup.h"
#include "engine/work/listcollect.h"
#include "bench/benchdata.h"
#include "engine/worklog.h"
#include "support/testsupport.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

namespace {

constexpr double kLimitMs = 75;

double thread_cpu_ms()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

double mono_s()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

class StallWatch : public QObject {
public:
    StallWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(2);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }
    void begin()
    {
        maxCpu = maxWall = 0;
        over = 0;
        m_wall.start();
        m_lastWall = 0;
        m_lastCpu = thread_cpu_ms();
        m_timer.start();
    }
    // The routine's return to the event loop ends its last stretch.
    void end()
    {
        tick();
        m_timer.stop();
    }
    double maxCpu = 0, maxWall = 0;
    int over = 0;

private:
    void tick()
    {
        const double cpu = thread_cpu_ms();
        const double wall = double(m_wall.nsecsElapsed()) / 1e6;
        maxCpu = std::max(maxCpu, cpu - m_lastCpu);
        maxWall = std::max(maxWall, wall - m_lastWall);
        if (cpu - m_lastCpu > kLimitMs) {
            ++over;
            // With WH_STALL_TRACE set the stretch is printed in CLOCK_MONOTONIC seconds, to find
            // it in a profile recorded with that clock (perf record -k CLOCK_MONOTONIC).
            if (qEnvironmentVariableIsSet("WH_STALL_TRACE"))
                std::printf("  stretch from %.6f to %.6f\n", mono_s() - (wall - m_lastWall) / 1000.0, mono_s());
        }
        m_lastCpu = cpu;
        m_lastWall = wall;
    }
    QTimer m_timer;
    QElapsedTimer m_wall;
    double m_lastCpu = 0, m_lastWall = 0;
};

StallWatch *g_watch = nullptr;
int g_stalled = 0;

// Runs one routine, then lets the event loop run for a while so that what the routine left for
// it (painting the views it changed) is watched too.
void step(const char *name, const std::function<void()> &routine)
{
    QElapsedTimer t;
    const double cpu0 = thread_cpu_ms();
    t.start();
    g_watch->begin();
    routine();
    const double cpu = thread_cpu_ms() - cpu0;
    const qint64 wall = t.elapsed();
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 400) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(5);
    }
    g_watch->end();
    std::printf("%-40s %7.0f ms cpu %7.0f ms wall   longest without a pass: %6.1f ms cpu %6.1f ms wall  %s\n", name,
                cpu, double(wall), g_watch->maxCpu, g_watch->maxWall,
                g_watch->over ? qPrintable(QStringLiteral("%1 over %2 ms").arg(g_watch->over).arg(kLimitMs)) : "ok");
    std::fflush(stdout);
    if (g_watch->over)
        ++g_stalled;
}

// The list page of the side-by-side script: 200 side links, the list of n links, 200 side links.
QString list_page(int n)
{
    QString page = QStringLiteral("<html><head><title>列表</title></head><body>");
    for (int i = 0; i < 200; ++i)
        page += QStringLiteral("<div class=\"side\"><a href=\"/hot/%1.html\">热门文章%1</a></div>\n").arg(i);
    page += QStringLiteral("<ul class=\"newslist\">\n");
    for (int i = 0; i < n; ++i)
        page += QStringLiteral("<li><a href=\"/news/%1.html\">第%2条新闻标题，关于发展与重要的事情</a><span>2026-11-%3</span></li>\n")
                    .arg(i, 6, 10, QLatin1Char('0'))
                    .arg(i)
                    .arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
    page += QStringLiteral("</ul>");
    for (int i = 0; i < 200; ++i)
        page += QStringLiteral("<div class=\"side\"><a href=\"/hot/%1.html\">热门文章%1</a></div>\n").arg(i);
    return page + QStringLiteral("</body></html>");
}

// About 200 KB of article: paragraphs with links, pictures, styles and scripts.
QString article_page()
{
    QString s = QStringLiteral("<html><body><h1>标题</h1><div class=\"content\">\r\n");
    for (int i = 0; s.size() < 100 * 1024; ++i) {
        s += QStringLiteral("<p style=\"text-indent:2em\">　　第%1段：记者从有关部门获悉，本地广告行业&nbsp;发展迅速。"
                            " Copyright reserved | 来源：某某网</p>\r\n")
                 .arg(i);
        if (i % 5 == 0)
            s += QStringLiteral("<p><a href=\"http://example.com/%1.html\" target=\"_blank\">相关阅读 %1</a>"
                                "<img src=\"/upload/%1.jpg\" alt=\"图%1\" /></p>\r\n")
                     .arg(i);
        if (i % 17 == 0)
            s += QStringLiteral("<script>var s%1 = 1;</script><div class=\"ad\">广告位 %1</div>\r\n").arg(i);
    }
    return s + QStringLiteral("</div></body></html>");
}

// Fifty cleanup rows: plain words, wildcards, captured item data.
QString cleanup_group()
{
    QStringList r;
    for (const char *w : {"广告", "某某网", "Copyright", "reserved", "记者", "有关部门", "迅速", "本地", "来源", "发展"})
        r << QString::fromUtf8(w) + QStringLiteral("<%=%>") + QString::fromUtf8(w).left(1) + QStringLiteral("*");
    r << QStringLiteral("&nbsp;<%=%> ") << QStringLiteral("<script<%var%></script><%=%>")
      << QStringLiteral("<div class=\"ad\"><%var%></div><%=%>") << QStringLiteral("<p style=\"<%var%>\"><%=%><p>")
      << QStringLiteral("<img<%var%>/><%=%>") << QStringLiteral("target=\"_blank\"<%=%>")
      << QStringLiteral("<a href=\"<%itemdata1%>\"<%var%>><%itemdata2%></a><%=%><%itemdata2%>（<%itemdata1%>）")
      << QStringLiteral("第<%itemdata%>段：<%=%>[<%itemdata%>] ");
    for (int i = 0; r.size() < 50; ++i)
        r << QStringLiteral("段落%1<%=%>节%1").arg(i * 13);
    return QStringLiteral("<@正文清理@><%~%>") + r.join(QStringLiteral("<%~%>")) + QStringLiteral("<%~%><@/正文清理@>");
}

// The article table with rows entries of twenty other plans, all processed.
bool fill_articles(qint64 rows)
{
    if (!DM->FconnData().isOpen() && !db_opendata())
        return false;
    return fill_list_rows(DM->FconnData(), rows, 10);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 rows = argc > 1 ? qMax(0LL, QByteArray(argv[1]).toLongLong()) : 1000000;
    TDM dm;
    QTemporaryDir prog;
    if (!prog.isValid() || !testsupport::copy_program_folder(prog.path(), {"qx.sdb", "data.sdb", "qxmain.sql"})) {
        std::fprintf(stderr, "cannot make the program folder\n");
        return 1;
    }
    set_app_dir(prog.path());
    std::printf("article table of %lld rows ...\n", rows);
    std::fflush(stdout);
    if (!db_openbase() || !fill_articles(rows)) {
        std::fprintf(stderr, "cannot fill the databases\n");
        return 1;
    }
    auto window = std::make_unique<TFrm_work>(nullptr, QStringList{QStringLiteral("wordharvest")});
    window->Timer_timeout->stop();
    window->resize(864, 622);
    window->show();
    window->Pageinfo->setCurrentWidget(window->log->codeview);
    QCoreApplication::processEvents();
    StallWatch watch;
    g_watch = &watch;

    TRDataPlan plan;
    plan.id = 3;
    plan.rulecj = 1;
    plan.chkmode = 0;
    plan.selfchk = true;
    curplanid = QStringLiteral("3");
    run_start();
    for (const int links : {10000, 50000}) {
        const QString page = list_page(links);
        const QByteArray n = QByteArray::number(links);
        step(("list page of " + n + " links into 采集源码").constData(),
             [&] { addlog(LogView::codeview, page + QStringLiteral("\r\n")); });
        TRDataFile file;
        file.listlink = QStringLiteral("http://news.example/list/index.html");
        file.datacj.RLlist = QStringLiteral("<ul class=\"newslist\"><%content%></ul>");
        file.datacj.RLlisttitle = QStringLiteral("<li><a href=\"<%fileid%>\"><%title%></a>");
        file.datacj.getall = true;
        file.datacj.lentl = 99999;
        TListItems items;
        step(("list area and entries, " + n + " links").constData(), [&] {
            QString area;
            getlistrange(file, page, area);
            getlistitems(file, area, items);
        });
        step(("entries stored, " + n + " links").constData(), [&] { savelist(file, plan, items); });
        step(("article grid reopened, " + n + " new rows").constData(), [&] { window->openworkquery(curplanid); });
    }
    curplanid = QStringLiteral("10");
    step("article grid on a plan with every row processed", [&] { window->openworkquery(curplanid); });

    const QString article = article_page();
    step("200 KB article into 采集源码", [&] { addlog(LogView::codeview, article); });
    {
        const QString groups = cleanup_group();
        TRDataFile file;
        file.listtitle = QStringLiteral("标题");
        file.link = QStringLiteral("http://example.com/a/1.html");
        step("cleanup group of 50 rows on the 200 KB article", [&] {
            QString result;
            applyzl(groups, article, QStringLiteral("正文清理"), result, file);
        });
    }
    {
        QRandomGenerator r(42);
        const QString table = synonym_table(r, 10000);
        const QString text = synonym_text(r, 1000000);
        step("rewrite of 1,000,000 characters, 10,000 lines", [&] {
            dosynword(text, table, QStringLiteral("="), 0);
        });
        step("rewrite result into 分析数据", [&] { addlog(LogView::codeview_fx, text); });
    }
    run_stop();

    std::printf("%s\n", g_stalled ? "some steps went longer than the limit without a pass" : "every step kept the window answering");
    g_watch = nullptr;
    window->close();
    window.reset();
    sql::close(TDM::base_connection());
    sql::close(TDM::data_connection());
    return g_stalled ? 2 : 0;
}
