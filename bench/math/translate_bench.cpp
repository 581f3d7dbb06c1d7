// The in-place conversion against memcpy of the same 32 MiB, and per sample on
// the 100-sample blocks the measurement panel reads.
//
// A conversion destroys its input, so every timed pass needs freshly laid raw
// codes. They are copied in from a pristine image outside the timed region, and
// a pass over a scratch buffer larger than the last-level cache then evicts them:
// the conversion and the memcpy reference both start from memory, not from
// whatever the refill left in the cache. The two are timed alternately in the
// same iterations, so a slow phase of the machine weighs on both alike.

#include "math/vortk6v_math.h"
#include "platform/clock/clock.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kChannels = 4;
constexpr std::size_t kLargeSamples = 1'048'576; // 32 MiB of doubles
constexpr std::size_t kBlockSamples = 100;       // one block of the measurement panel
constexpr std::size_t kBlocks = 64;              // blocks converted per timed pass
constexpr std::size_t kScratchBytes = 64u << 20; // twice a 32 MiB last-level cache
constexpr double kGoalRatio = 0.70;
constexpr double kGoalNsPerSample = 2.5;

constexpr std::size_t bufferBytes(std::size_t samples) {
    return samples * kChannels * sizeof(double);
}
constexpr std::size_t rawBytes(std::size_t samples) {
    return samples * kChannels * sizeof(uint32_t);
}

// Codes of both signs around the whole 23-bit span, with junk in the ignored bits.
std::vector<uint32_t> rawImage(std::size_t samples) {
    std::vector<uint32_t> words(samples * kChannels);
    uint32_t x = 0x12345678u;
    for (uint32_t& w : words) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        w = x;
    }
    return words;
}

struct Session {
    TranslateParams params{};
    GainCoeffs coeffs{};
    Session() {
        for (std::size_t c = 0; c < kChannels; ++c) {
            for (std::size_t r = 0; r < 3; ++r) {
                coeffs.gain[c][r][0] = 1.19e-6f * static_cast<float>(r + 1);
                coeffs.gain[c][r][1] = 1.21e-6f * static_cast<float>(r + 1);
                params.zero[c][r] = 1e-4 * static_cast<double>(c + 1);
            }
            params.range[c] = static_cast<int32_t>(c % 3);
        }
        params.sumCount = 200;
    }
};

void evictCaches(std::vector<unsigned char>& scratch) {
    static unsigned char pass = 0;
    std::memset(scratch.data(), ++pass, scratch.size());
    benchmark::ClobberMemory();
}

double secondsSince(tk6v::clock::Duration start) {
    return tk6v::clock::toSeconds(tk6v::clock::current().now() - start);
}

// Reported time: the conversion of 1,048,576 samples; memcpy_ratio: its time over
// that of memcpy of the same 32 MiB, the goal being at most 0.70.
void BM_TranslateVersusMemcpy(benchmark::State& state) {
    const Session session;
    const std::vector<uint32_t> pristine = rawImage(kLargeSamples);
    std::vector<unsigned char> samples(bufferBytes(kLargeSamples));
    std::vector<unsigned char> source(bufferBytes(kLargeSamples));
    std::vector<unsigned char> target(bufferBytes(kLargeSamples));
    std::vector<unsigned char> scratch(kScratchBytes);
    std::memcpy(source.data(), pristine.data(), rawBytes(kLargeSamples));
    std::memcpy(source.data() + rawBytes(kLargeSamples), pristine.data(), rawBytes(kLargeSamples));

    double translateSeconds = 0.0;
    double memcpySeconds = 0.0;
    for (auto _ : state) {
        evictCaches(scratch);
        auto start = tk6v::clock::current().now();
        std::memcpy(target.data(), source.data(), target.size());
        benchmark::ClobberMemory();
        memcpySeconds += secondsSince(start);

        std::memcpy(samples.data(), pristine.data(), rawBytes(kLargeSamples));
        evictCaches(scratch);
        start = tk6v::clock::current().now();
        vortk6vMath_translateResults(&session.params, &session.coeffs, samples.data(),
                                     static_cast<int32_t>(kLargeSamples));
        benchmark::ClobberMemory();
        const double seconds = secondsSince(start);
        translateSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    const double ratio = translateSeconds / memcpySeconds;
    state.counters["memcpy_ratio"] = ratio;
    state.counters["goal_met"] = ratio <= kGoalRatio ? 1.0 : 0.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bufferBytes(kLargeSamples)));
}
BENCHMARK(BM_TranslateVersusMemcpy)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);

// ns_per_sample: one sample of four codes converted within a 100-sample block,
// the goal being at most 2.5 ns.
// The blocks are refilled outside the timed region and stay in the cache, as a
// block does right after the carrier library has copied it in.
void BM_TranslateBlocksOf100(benchmark::State& state) {
    const Session session;
    const std::vector<uint32_t> pristine = rawImage(kBlockSamples * kBlocks);
    std::vector<unsigned char> blocks(bufferBytes(kBlockSamples) * kBlocks);
    double seconds = 0.0;
    for (auto _ : state) {
        for (std::size_t b = 0; b < kBlocks; ++b)
            std::memcpy(blocks.data() + b * bufferBytes(kBlockSamples), pristine.data() + b * kBlockSamples * kChannels,
                        rawBytes(kBlockSamples));
        benchmark::ClobberMemory();
        const auto start = tk6v::clock::current().now();
        for (std::size_t b = 0; b < kBlocks; ++b)
            vortk6vMath_translateResults(&session.params, &session.coeffs,
                                         blocks.data() + b * bufferBytes(kBlockSamples),
                                         static_cast<int32_t>(kBlockSamples));
        benchmark::ClobberMemory();
        const double pass = secondsSince(start);
        seconds += pass;
        state.SetIterationTime(pass);
    }
    const double ns = 1e9 * seconds / static_cast<double>(state.iterations() * kBlockSamples * kBlocks);
    state.counters["ns_per_sample"] = ns;
    state.counters["goal_met"] = ns <= kGoalNsPerSample ? 1.0 : 0.0;
}
BENCHMARK(BM_TranslateBlocksOf100)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
