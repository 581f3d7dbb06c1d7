// Carrier discovery on a bench of 20,000 VISA resources against one of 2,000,
// both with the same 40 VXI carriers among GPIB instruments. Discovery opens
// every resource once, so a lookup that does not grow with the bench keeps the
// ratio near ten; a scan of every name on every open makes it a hundred. The
// two discoveries are timed alternately in the same iterations.

#include "sim/bench/bench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include "app/si/instruments.h"
#include "platform/clock/clock.h"

namespace {

constexpr int kSmall = 2'000;
constexpr int kLarge = 20'000;
constexpr int kCarriers = 40;
constexpr double kGoalRatio = 12.0;

// A bench of n resources: kCarriers VXI carriers in one crate, the rest GPIB
// instruments on as many boards as they need.
std::string benchOf(int n) {
    std::string devices;
    for (int la = 1; la <= kCarriers; ++la)
        devices += std::string(la > 1 ? "," : "") + R"({"logicalAddress": )" + std::to_string(la) + R"(, "slot": )" +
                   std::to_string(1 + la % 12) +
                   R"(, "modelCode": "0x10D", "carrier": {"slots": {"2": {"module": {"eeprom": "calibrated"}}}}})";
    std::string instruments;
    for (int i = 0; i < n - kCarriers; ++i)
        instruments += std::string(i > 0 ? "," : "") + R"({"interface": "GPIB", "resource": "GPIB)" +
                       std::to_string(i / 30) + "::" + std::to_string(1 + i % 30) +
                       R"(::INSTR", "identification": "OMNIMETER,DM-8,1,1"})";
    return R"({"crates": [{"devices": [)" + devices + R"(]}], "instruments": [)" + instruments + "]}";
}

// Seconds one discovery takes on the bench; found is the number of carriers kept.
double discover(const std::string& json, int* found) {
    tk6v::sim::ScopedBench bench(std::make_unique<tk6v::sim::Bench>(tk6v::sim::parseBench(json, "discovery-bench.json"),
                                                                    std::filesystem::path{}));
    std::fill(std::begin(Instruments), std::end(Instruments), InstrRecord{});
    auto& clock = tk6v::clock::current();
    const auto start = clock.now();
    *found = FindVISAinstruments();
    return tk6v::clock::toSeconds(clock.now() - start);
}

// Reported time: discovery on 20,000 resources; large_ratio: that over the
// discovery on 2,000.
void BM_DiscoveryLargeBenchVersusSmall(benchmark::State& state) {
    const std::string small = benchOf(kSmall);
    const std::string large = benchOf(kLarge);
    double smallSeconds = 0.0;
    double largeSeconds = 0.0;
    for (auto _ : state) {
        int foundSmall = 0;
        int foundLarge = 0;
        smallSeconds += discover(small, &foundSmall);
        const double seconds = discover(large, &foundLarge);
        largeSeconds += seconds;
        state.SetIterationTime(seconds);
        if (foundSmall != kCarriers || foundLarge != kCarriers) {
            state.SkipWithError("discovery did not keep the bench's carriers");
            return;
        }
    }
    const double ratio = largeSeconds / smallSeconds;
    state.counters["large_ratio"] = ratio;
    state.counters["small_ms"] = 1e3 * smallSeconds / static_cast<double>(state.iterations());
    state.counters["goal_met"] = ratio <= kGoalRatio ? 1.0 : 0.0;
}
BENCHMARK(BM_DiscoveryLargeBenchVersusSmall)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
