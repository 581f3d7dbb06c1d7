// What a large bench file costs to load: 20,000 instruments against 2,000 of
// the same kind. A load that grows with the file stays near ten times the
// smaller one; a check of every resource name against every other (as the
// duplicate check once was) would be a hundred.

#include "sim/bench/bench.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int kSmall = 2'000;
constexpr int kLarge = 20'000;
constexpr double kGoalRatio = 20.0; // twice linear, far below quadratic

double secondsSince(tk6v::clock::Duration start) {
    return tk6v::clock::toSeconds(tk6v::clock::current().now() - start);
}

std::string instruments(int count) {
    std::string text = "{\"instruments\": [\n";
    for (int i = 0; i < count; ++i)
        text += std::string(i ? ",\n" : "") + "{\"interface\": \"GPIB\", \"resource\": \"GPIB" +
                std::to_string(i / 30) + "::" + std::to_string(i % 30) + "::INSTR\", \"identification\": \"METER," +
                std::to_string(i) + "\"}";
    return text + "\n]}\n";
}

// large_ratio: loading 20,000 instruments over loading 2,000.
void BM_LoadLargeBenchVersusSmall(benchmark::State& state) {
    const std::string small = instruments(kSmall);
    const std::string large = instruments(kLarge);
    double smallSeconds = 0.0;
    double largeSeconds = 0.0;
    for (auto _ : state) {
        auto start = tk6v::clock::current().now();
        benchmark::DoNotOptimize(tk6v::sim::parseBench(small, "small.json"));
        smallSeconds += secondsSince(start);

        start = tk6v::clock::current().now();
        benchmark::DoNotOptimize(tk6v::sim::parseBench(large, "large.json"));
        const double seconds = secondsSince(start);
        largeSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    const double ratio = largeSeconds / smallSeconds;
    state.counters["large_ratio"] = ratio;
    state.counters["goal_met"] = ratio <= kGoalRatio ? 1.0 : 0.0;
}
BENCHMARK(BM_LoadLargeBenchVersusSmall)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
