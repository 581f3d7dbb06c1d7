// Appending a protocol line to the LOG box of a check-log window holding
// 100,000 lines, against appending it to a box that is empty. Both windows
// are shown and repainted after each batch of lines, and the two batches are
// timed alternately in the same iterations. The figure is the ratio of the
// two times; goal at most 1.2.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "app/callbacks.h"
#include "app/chklog/chklog.h"
#include "bench/app/offscreen.h"
#include "platform/ui/ui.h"
#include "resources/t_tk6v.h"

namespace {

constexpr int kFullBox = 100000;
constexpr int kBatch = 200;
constexpr int kEmptySlot = 2;
constexpr int kFullSlot = 3;
void openSlot(int slot) {
    static const ScratchProtocolFile empty("empty"), full("full");
    SetupChlp("t_tk6v.uir", slot, "T", 4, (slot == kFullSlot ? full : empty).name());
    DisplayChlp(slot, nullptr);
}

// Seconds to append a batch of result lines and repaint.
double appendBatch(int slot) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i)
        WriteLOG(slot, "1.0000e+00, 1.0012e+00, 1.2e-03, 1.400e-03, 0.120%%, 0.140%%, 0.300%%   %d\n", i);
    ProcessDrawEvents();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reported time: a batch into the full box; ratio_full_to_empty: that time
// over the time of a batch into a box emptied before each batch.
void BM_AppendToFullLogBox(benchmark::State& state) {
    openSlot(kFullSlot);
    for (int i = 0; i < kFullBox; ++i)
        WriteLOG(kFullSlot, "%d\n", i);
    int lines = 0;
    GetNumTextBoxLines(chlpSlots[kFullSlot].panel, CHLP_LOG, &lines);
    double fullTotal = 0;
    double emptyTotal = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DiscardChlp(kEmptySlot);
        openSlot(kEmptySlot);
        ProcessDrawEvents();
        state.ResumeTiming();
        emptyTotal += appendBatch(kEmptySlot);
        const double full = appendBatch(kFullSlot);
        fullTotal += full;
        state.SetIterationTime(full);
    }
    state.counters["lines_at_start"] = lines;
    state.counters["ratio_full_to_empty"] = fullTotal / emptyTotal;
    state.counters["empty_us_per_line"] = 1e6 * emptyTotal / (static_cast<double>(state.iterations()) * kBatch);
    DiscardChlp(kEmptySlot);
    DiscardChlp(kFullSlot);
}
BENCHMARK(BM_AppendToFullLogBox)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

TK6V_PANEL_BENCHMARK_MAIN()
