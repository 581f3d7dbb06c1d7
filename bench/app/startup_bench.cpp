// Time from the program's start to the carrier dialog on a bench of 200 VISA
// resources, against the same start on a bench of one carrier. The two starts
// are timed alternately in the same iterations, so a slow phase of the machine
// weighs on both alike. The figure is the ratio of the two; the absolute time
// of the large bench is reported as well.

#include "sim/bench/bench.h"

#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include "app/si/instruments.h"
#include "app/si/select_dialog.h"
#include "app/t_tk6v/frame.h"
#include "app/t_tk6v/state.h"
#include "platform/clock/clock.h"
#include "platform/ui/operator.h"
#include "platform/ui/ui.h"
#include "bench/app/offscreen.h"
#include "bench/app/rotation_bench.h"

namespace {

constexpr int kLargeBench = 200;

std::unique_ptr<tk6v::sim::Bench> benchFrom(const std::string& json) {
    return std::make_unique<tk6v::sim::Bench>(tk6v::sim::parseBench(json, "startup-bench.json"),
                                              std::filesystem::path{});
}

// One start of the program up to the carrier dialog, then the operator
// cancels it and the program is shut down. Seconds to the dialog.
double startToDialog(const std::string& json, int* listed) {
    tk6v::sim::ScopedBench bench(benchFrom(json));
    resetAppState();
    auto& clock = tk6v::clock::current();
    const auto start = clock.now();
    tk6v::clock::Duration shown{};
    QTimer::singleShot(0, [&] {
        shown = clock.now();
        GetNumListItems(siDialog().panel, siDialog().list, listed);
        tk6v::ui::op::press(siDialog().panel, siDialog().cancel);
    });
    startUp(0, nullptr);
    shutDown();
    tk6v::ui::op::discardAll();
    std::fill(std::begin(Instruments), std::end(Instruments), InstrRecord{});
    return tk6v::clock::toSeconds(shown - start);
}

// Reported time: start to the dialog on 200 resources; ratio_to_one_carrier:
// that time over the time on a bench of one carrier.
void BM_StartToCarrierDialog(benchmark::State& state) {
    InitPanelRunTime(0, nullptr);
    const std::string large = tk6v::bench::benchOf(kLargeBench);
    const std::string small = tk6v::bench::benchOf(1);
    double largeTotal = 0;
    double smallTotal = 0;
    for (auto _ : state) {
        int listedLarge = 0;
        int listedSmall = 0;
        const double l = startToDialog(large, &listedLarge);
        smallTotal += startToDialog(small, &listedSmall);
        largeTotal += l;
        state.SetIterationTime(l);
        if (listedLarge < 2 || listedSmall != 1) {
            state.SkipWithError("the dialog did not list the carriers of the bench");
            return;
        }
        state.counters["carriers_listed"] = listedLarge;
    }
    state.counters["ratio_to_one_carrier"] = largeTotal / smallTotal;
    state.counters["one_carrier_ms"] = 1e3 * smallTotal / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StartToCarrierDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

TK6V_BENCHMARK_MAIN()
