// The cost of one log entry while the log is near its cut size (102400 bytes), against copying
// the log's text once, which is the least an entry that rebuilds the text can cost.
//
//   rxwi_bench_add_log [Google Benchmark options]
#include "shell/log_text.h"

#include <benchmark/benchmark.h>

namespace {

// A typical summary line of a request.
const QString kEntry = QStringLiteral("[192.168.1.20:51734] Find repair (12345) = 678");

// Fills log with 1000-byte entries until fewer than 2000 bytes are left before the cut.
void FillToJustBelowCut(rxwi::LogText& log) {
    log.Clear();
    const QString filler(1000, QLatin1Char('x'));
    while (log.Text().toUtf8().size() + 2 * filler.size() < rxwi::LogText::kMaxBytes) {
        log.AddLog(rxwi::hletInfo, filler);
    }
}

// Entries one after another on a log that stays between the kept size and the cut size; every
// few hundred entries one of them cuts.
void BM_AddLogNearCut(benchmark::State& state) {
    rxwi::LogText log;
    FillToJustBelowCut(log);
    for (auto _ : state) {
        log.AddLog(rxwi::hletInfo, kEntry);
    }
}
BENCHMARK(BM_AddLogNearCut);

// The one entry that takes the text past the cut size.
void BM_AddLogThatCuts(benchmark::State& state) {
    rxwi::LogText log;
    const QString big(2100, QLatin1Char('y'));  // longer than the room FillToJustBelowCut leaves
    for (auto _ : state) {
        state.PauseTiming();
        FillToJustBelowCut(log);
        state.ResumeTiming();
        log.AddLog(rxwi::hletInfo, big);
    }
}
BENCHMARK(BM_AddLogThatCuts);

// Reference: one copy of a log text of the cut size with the entry appended.
void BM_CopyLogText(benchmark::State& state) {
    const QByteArray text(rxwi::LogText::kMaxBytes - 200, 'x');
    const QByteArray entry = kEntry.toUtf8();
    for (auto _ : state) {
        QByteArray copy = text + "\r\n" + entry;
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_CopyLogText);

}  // namespace

BENCHMARK_MAIN();
