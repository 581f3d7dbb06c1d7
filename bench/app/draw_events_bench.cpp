// A protocol section written and drawn again and again while the program never
// waits for the operator, as during a long run of checks: the queue of posted
// events is not drained between the draws. The sections late in the run are
// timed against the first ones in the same run; goal at most 1.1.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "app/callbacks.h"
#include "app/chklog/chklog.h"
#include "bench/app/offscreen.h"
#include "platform/ui/ui.h"
#include "resources/t_tk6v.h"

namespace {

constexpr int kSlot = 2;
constexpr int kSectionLines = 12;
constexpr int kTimedSections = 200;
constexpr int kSectionsBetween = 4000;
constexpr double kGoal = 1.1;

// Seconds to write one section of result lines and draw the windows.
double drawnSection() {
    const auto start = std::chrono::steady_clock::now();
    WriteLOG(kSlot, "\nПроверка основной приведённой погрешности\n");
    for (int i = 0; i < kSectionLines; ++i)
        WriteLOG(kSlot, "1.0000e+00, 1.0012e+00, 1.2e-03, 1.400e-03, 0.120%%, 0.140%%, 0.300%%   %d\n", i);
    ProcessDrawEvents();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double sections(int n) {
    double total = 0;
    for (int i = 0; i < n; ++i)
        total += drawnSection();
    return total;
}

// Reported time: the late sections; late_over_early: their time over that of
// the first ones.
void BM_SectionsWithoutDraining(benchmark::State& state) {
    double early = 0;
    double late = 0;
    const ScratchProtocolFile file("sections");
    for (auto _ : state) {
        SetupChlp("t_tk6v.uir", kSlot, "T", 4, file.name());
        DisplayChlp(kSlot, nullptr);
        early += sections(kTimedSections);
        sections(kSectionsBetween);
        const double l = sections(kTimedSections);
        late += l;
        state.SetIterationTime(l);
        DiscardChlp(kSlot);
    }
    const double n = static_cast<double>(state.iterations()) * kTimedSections;
    state.counters["early_ms_per_section"] = 1e3 * early / n;
    state.counters["late_ms_per_section"] = 1e3 * late / n;
    state.counters["late_over_early"] = late / early;
    state.counters["within_goal"] = late / early <= kGoal ? 1 : 0;
}
BENCHMARK(BM_SectionsWithoutDraining)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

TK6V_PANEL_BENCHMARK_MAIN()
