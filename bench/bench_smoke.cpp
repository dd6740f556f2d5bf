/*
 * Times hashtext alone, on one text built before the timed loop.
 */
#include "core/hashtext.h"
#include <benchmark/benchmark.h>
#include <QString>

// hashtext over 1 MB of text.
static void BM_hashtext_1MB(benchmark::State &state)
{
    const QString text(512 * 1024, QChar(u'字'));
    for (auto _ : state)
        benchmark::DoNotOptimize(hashtext(text));
    // UTF-16 takes two bytes a character: 524288 * 2 = 1048576 per pass.
    state.SetBytesProcessed(state.iterations() * qint64(text.size()) * 2);
}
BENCHMARK(BM_hashtext_1MB);

BENCHMARK_MAIN();
