// The list cut of a real list page file, for a side-by-side figure with what a user would
// script instead (Python's re, parsel).  The page comes from the side-by-side script:
//
//     /usr/bin/python3 peer_linkcut.py 10000 /tmp/list10k.html
//     ./bench/bench_linkcut /tmp/list10k.html
//
// "cut" is the list area and every link/title pair (the part the script does too), shown also
// as its two halves ("area alone", "pairs alone"); "entries" adds what a list run makes of the
// pairs (addresses made absolute, titles trimmed, keyword tests), once without keyword and
// sensitive-word lists and once with them.  Each prints its best time as the last lines of the
// output.
#include "core/article.h"
#include "core/logsink.h"
#include "core/regex.h"
#include "engine/work/listcollect.h"
#include "platform/memtrim.h"
#include <QCoreApplication>
#include <QFile>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <limits>

namespace {

const QString area_rule = QStringLiteral("<ul class=\"newslist\"><%content%></ul>");
const QString item_rule = QStringLiteral("<li><a href=\"<%fileid%>\"><%title%></a>");

QString g_page;
double g_best_cut = std::numeric_limits<double>::max();
double g_best_entries = std::numeric_limits<double>::max();
double g_best_words = std::numeric_limits<double>::max();
double g_best_area = std::numeric_limits<double>::max();
double g_best_pairs = std::numeric_limits<double>::max();
qsizetype g_pairs = 0, g_entries = 0, g_words = 0;

// Log lines are dropped: only the cutting is measured.
class Quiet : public LogSink {
public:
    void append(LogView, const QString &, TColor) override {}
    void blankline(LogView) override {}
    void clearviews() override {}
};

using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

void BM_cut(benchmark::State &state)
{
    for (auto _ : state) {
        const auto t = Clock::now();
        const QString area = listarea_cut(area_rule, g_page);
        Tregpara rows;
        reg_matchitems(item_rule, area, rows, true);
        const double ms = ms_since(t);
        state.SetIterationTime(ms / 1000);
        g_best_cut = std::min(g_best_cut, ms);
        g_pairs = rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["pairs"] = double(g_pairs);
}
BENCHMARK(BM_cut)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The two halves of the cut apart: the list area taken out of the page (one search through the
// page and one copy of the area), and the pairs cut from an area already taken out.
void BM_area(benchmark::State &state)
{
    for (auto _ : state) {
        const auto t = Clock::now();
        const QString area = listarea_cut(area_rule, g_page);
        const double ms = ms_since(t);
        state.SetIterationTime(ms / 1000);
        g_best_area = std::min(g_best_area, ms);
        benchmark::DoNotOptimize(area);
    }
}
BENCHMARK(BM_area)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_pairs(benchmark::State &state)
{
    const QString area = listarea_cut(area_rule, g_page);
    for (auto _ : state) {
        const auto t = Clock::now();
        Tregpara rows;
        reg_matchitems(item_rule, area, rows, true);
        const double ms = ms_since(t);
        state.SetIterationTime(ms / 1000);
        g_best_pairs = std::min(g_best_pairs, ms);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_pairs)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A rule's keyword and sensitive-word lists for the titles: every title holds the keyword (after
// a few lines that no title holds), none holds a sensitive word.
QString word_lines(const char *last, int count)
{
    QString lines;
    for (int i = 0; i < count; ++i)
        lines += QStringLiteral(" Word%1 无关词%1 \r\n").arg(i);
    return lines + QString::fromUtf8(last);
}

void entries(benchmark::State &state, bool words)
{
    TRDataFile file;
    if (words) {
        file.datakey.key_title = word_lines("新闻", 5);
        file.datakey.mg_title = word_lines("Sensitive", 30);
    }
    file.listlink = QStringLiteral("http://news.example/list/index.html");
    file.datacj.RLlist = area_rule;
    file.datacj.RLlisttitle = item_rule;
    file.datacj.getall = true;
    file.datacj.lentl = 99999;
    for (auto _ : state) {
        const auto t = Clock::now();
        QString area;
        getlistrange(file, g_page, area);
        TListItems items;
        getlistitems(file, area, items);
        const double ms = ms_since(t);
        state.SetIterationTime(ms / 1000);
        double &best = words ? g_best_words : g_best_entries;
        best = std::min(best, ms);
        (words ? g_words : g_entries) = items.size();
        benchmark::DoNotOptimize(items);
    }
    state.counters["entries"] = double(words ? g_words : g_entries);
}
void BM_entries(benchmark::State &state) { entries(state, false); }
BENCHMARK(BM_entries)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
void BM_entries_words(benchmark::State &state) { entries(state, true); }
BENCHMARK(BM_entries_words)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    tune_allocator(); // as the program starts
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PAGE.html [benchmark options]\n"
                             "PAGE.html: written by peer_linkcut.py LINKS PAGE.html\n",
                     argv[0]);
        return 2;
    }
    QFile f(QString::fromLocal8Bit(argv[1]));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    g_page = QString::fromUtf8(f.readAll());
    Quiet quiet;
    set_logsink(&quiet);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    set_logsink(nullptr);
    std::printf("page %.2f MB\n", double(g_page.toUtf8().size()) / 1e6);
    if (g_best_cut < std::numeric_limits<double>::max())
        std::printf("ours, cut: %.2f ms (%lld pairs)\n", g_best_cut, (long long)g_pairs);
    if (g_best_area < std::numeric_limits<double>::max())
        std::printf("ours, area alone: %.2f ms\n", g_best_area);
    if (g_best_pairs < std::numeric_limits<double>::max())
        std::printf("ours, pairs alone: %.2f ms\n", g_best_pairs);
    if (g_best_entries < std::numeric_limits<double>::max())
        std::printf("ours, entries: %.2f ms (%lld entries)\n", g_best_entries, (long long)g_entries);
    if (g_best_words < std::numeric_limits<double>::max())
        std::printf("ours, entries with keyword and sensitive-word lists: %.2f ms (%lld entries)\n", g_best_words,
                    (long long)g_words);
    return 0;
}
