// Work-engine benchmarks: the synonym rewrite, and a list run's analysis and storing of a
// 10,000-link list page into article tables of different sizes (the time must not grow with
// the table: duplicate tests go through the hash indexes, inserts through one transaction).
#include "core/appdir.h"
#include "core/article.h"
#include "core/dm.h"
#include "core/logsink.h"
#include "core/runstate.h"
#include "core/schema.h"
#include "core/sqldb.h"
#include "engine/rewrite.h"
#include "engine/work/listcollect.h"
#include "bench/benchdata.h"
#include "platform/memtrim.h"
#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

void synonyms(benchmark::State &state, int lines, qsizetype chars)
{
    QRandomGenerator r(42);
    const QString table = synonym_table(r, lines);
    const QString text = synonym_text(r, chars);
    const QList<SynLine> parsed = syn_parse(table, QStringLiteral("="));
    for (auto _ : state) {
        QRandomGenerator rng(7);
        benchmark::DoNotOptimize(syn_apply(text, parsed, random_from(rng)));
    }
    state.counters["lines"] = double(parsed.size());
    state.counters["chars"] = double(text.size());
    state.SetBytesProcessed(state.iterations() * qint64(text.size()) * 2);
}

// 20,000 lines on a 50 KB article (25,000 characters).
void BM_synonyms_20000_lines_50KB(benchmark::State &state) { synonyms(state, 20000, 50 * 1024 / 2); }
BENCHMARK(BM_synonyms_20000_lines_50KB)->Unit(benchmark::kMillisecond);

// 10,000 lines on 1,000,000 characters (ten pieces of 100,000).
void BM_synonyms_10000_lines_1M(benchmark::State &state) { synonyms(state, 10000, 1000000); }
BENCHMARK(BM_synonyms_10000_lines_1M)->Unit(benchmark::kMillisecond)->Iterations(2);

struct ListDb {
    std::unique_ptr<QTemporaryDir> dir;
    qint64 rows = -1;
};
ListDb g_db;

// A copy of the built database kept in the folder WH_BENCH_CACHE names, when it is set: a
// million rows take long to insert, longer still under an instruction counter.
QString cached_database(qint64 rows)
{
    const QString dir = qEnvironmentVariable("WH_BENCH_CACHE");
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/list-%1.sdb").arg(rows);
}

// data.sdb with the article table holding rows entries of other plans and of this one.
bool make_database(qint64 rows)
{
    if (g_db.rows == rows)
        return true;
    sql::close(TDM::data_connection());
    g_db.dir = std::make_unique<QTemporaryDir>();
    set_app_dir(g_db.dir->path() + QLatin1Char('/'));
    const QString cache = cached_database(rows);
    if (!cache.isEmpty() && QFile::copy(cache, app_dir() + QStringLiteral("data.sdb")) && db_opendata()) {
        g_db.rows = rows;
        return true;
    }
    // The program's own schema script makes the empty file's tables and indexes.
    if (!db_opendata() || !db_checkdata(DM->FconnData()) || !fill_list_rows(DM->FconnData(), rows, 1))
        return false;
    if (!cache.isEmpty()) {
        sql::close(TDM::data_connection());
        QFile::copy(app_dir() + QStringLiteral("data.sdb"), cache);
        if (!db_opendata())
            return false;
    }
    g_db.rows = rows;
    return true;
}

// One list page of 10,000 new links analysed and stored (duplicate test by link within the plan).
void BM_listrun_10000_links(benchmark::State &state)
{
    if (!make_database(state.range(0))) {
        state.SkipWithError("no database");
        return;
    }
    TRDataFile file;
    file.listlink = QStringLiteral("http://new.example/list/index.html");
    file.datacj.RLlisttitle = QStringLiteral("<li><a href=\"<%fileid%>\"><%title%></a></li>");
    file.datacj.getall = true;
    file.datacj.lentl = 99999;
    TRDataPlan plan;
    plan.id = 3;
    plan.rulecj = 1;
    plan.chkmode = 0;
    plan.selfchk = true;
    curplanid = QStringLiteral("3");
    static int round = 0; // new links in every repetition too
    for (auto _ : state) {
        state.PauseTiming();
        QString page = QStringLiteral("<ul>");
        for (int i = 0; i < 10000; ++i)
            page += QStringLiteral("<li><a href=\"r%1/p%2.html\">新文章 %1-%2</a></li>").arg(round).arg(i);
        page += QStringLiteral("</ul>");
        ++round;
        loginfo.clear();
        state.ResumeTiming();
        TListItems items;
        getlistitems(file, page, items);
        savelist(file, plan, items);
        // The log's copy into the file runs in the background: it is part of the run's cost.
        sql::checkpoint_wait();
    }
    state.counters["table_rows"] = double(state.range(0));
}
// CPU time of the whole process, the background copy of the log included.
BENCHMARK(BM_listrun_10000_links)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->MeasureProcessCPUTime();

} // namespace

int main(int argc, char **argv)
{
    tune_allocator(); // as the program starts
    QCoreApplication app(argc, argv);
    TDM dm;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sql::close(TDM::data_connection());
    return 0;
}
