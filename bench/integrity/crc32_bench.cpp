// Crc32 against zlib's crc32 on the same 64 MiB. The two are timed alternately
// in the same iterations, so a slow phase of the machine weighs on both alike;
// the figure is the throughput ratio, the goal at least 3.5 times zlib's, with
// the results identical.

#include "integrity/QvantCRC32.h"
#include "platform/clock/clock.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t kBytes = 64u << 20;
constexpr double kGoalRatio = 3.5;

std::vector<std::uint8_t> randomBytes() {
    std::vector<std::uint8_t> bytes(kBytes);
    std::uint32_t x = 0x2545F491u;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return bytes;
}

double secondsSince(tk6v::clock::Duration start) {
    return tk6v::clock::toSeconds(tk6v::clock::current().now() - start);
}

std::uint32_t zlibCrc(const std::vector<std::uint8_t>& bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most a uInt per call.
    for (std::size_t at = 0; at < bytes.size(); at += 1u << 30) {
        const auto n = static_cast<uInt>(std::min<std::size_t>(bytes.size() - at, 1u << 30));
        crc = crc32(crc, bytes.data() + at, n);
    }
    return static_cast<std::uint32_t>(crc);
}

// Reported time: Crc32 of 64 MiB; zlib_ratio: its throughput over zlib's.
void BM_Crc32VersusZlib(benchmark::State& state) {
    const std::vector<std::uint8_t> bytes = randomBytes();
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        auto start = tk6v::clock::current().now();
        const std::uint32_t crc = Crc32(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(crc);
        const double oursSeconds = secondsSince(start);
        start = tk6v::clock::current().now();
        const std::uint32_t expected = zlibCrc(bytes);
        benchmark::DoNotOptimize(expected);
        reference += secondsSince(start);
        ours += oursSeconds;
        state.SetIterationTime(oursSeconds);
        if (crc != expected) {
            state.SkipWithError("Crc32 and zlib's crc32 differ");
            return;
        }
    }
    const double ratio = reference / ours;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
    state.counters["zlib_ratio"] = ratio;
    state.counters["goal_met"] = ratio >= kGoalRatio ? 1 : 0;
}
BENCHMARK(BM_Crc32VersusZlib)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
