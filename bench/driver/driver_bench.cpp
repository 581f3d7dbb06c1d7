// What the operator waits for, on the real clock, against the waits the
// module's protocols require: binding a session, the self-test, and writing
// the coefficient image to the EEPROM and reading it back. The figure of each
// is the elapsed time over the sum of the waits the driver asked the clock for
// in the same run (relay settling, single measurements, EEPROM write cycles);
// what lies above 1 is register traffic, the carrier calls and the bench.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver/vortk6v.h"
#include "bench/counting_clock.h"
#include "platform/clock/clock.h"
#include "sim/bench/bench.h"
#include "vortuna.h"

namespace {

using tk6v::clock::Duration;

constexpr double kGoal = 1.05;
constexpr int kCalibratedSlot = 2;

using tk6v::bench::CountingClock;

// The default bench, nothing kept beyond the run, the carrier open.
class BenchSession {
public:
    BenchSession()
        : clock_(), scopedClock_(clock_),
          bench_(std::make_unique<tk6v::sim::Bench>(tk6v::sim::defaultWorld(), std::filesystem::path{})),
          resource_(bench_.bench().carrierResource(0).resource) {
        ok_ = vortuna_init(resource_.c_str(), 1, 1, &carrier_) == VI_SUCCESS;
    }
    ~BenchSession() {
        close();
        if (carrier_ != VI_NULL)
            vortuna_close(carrier_);
    }
    bool bind() {
        if (!ok_ || vortk6v_init(resource_.c_str(), 1, 1, &vi_) != VI_SUCCESS)
            return false;
        return vortk6v_connect(vi_, carrier_, kCalibratedSlot, 1, 1) == VI_SUCCESS;
    }
    void close() {
        if (vi_ != VI_NULL)
            vortk6v_close(vi_);
        vi_ = VI_NULL;
    }
    ViSession vi() const { return vi_; }
    CountingClock& clock() { return clock_; }

private:
    CountingClock clock_;
    tk6v::clock::ScopedClock scopedClock_;
    tk6v::sim::ScopedBench bench_;
    std::string resource_;
    ViSession carrier_ = VI_NULL;
    ViSession vi_ = VI_NULL;
    bool ok_ = false;
};

// Times one operation per iteration and reports elapsed over required waits.
template <typename Setup, typename Operation, typename Teardown>
void measure(benchmark::State& state, BenchSession& s, Setup setup, Operation operation, Teardown teardown) {
    Duration elapsed{};
    Duration waits{};
    for (auto _ : state) {
        if (!setup()) {
            state.SkipWithError("the bench session could not be set up");
            return;
        }
        const Duration askedBefore = s.clock().asked();
        const Duration start = s.clock().now();
        const bool done = operation();
        const Duration took = s.clock().now() - start;
        state.SetIterationTime(tk6v::clock::toSeconds(took));
        elapsed += took;
        waits += s.clock().asked() - askedBefore;
        teardown();
        if (!done) {
            state.SkipWithError("the operation failed");
            return;
        }
    }
    const double ratio = tk6v::clock::toSeconds(elapsed) / tk6v::clock::toSeconds(waits);
    state.counters["elapsed_over_waits"] = ratio;
    state.counters["waits_s"] = tk6v::clock::toSeconds(waits) / static_cast<double>(state.iterations());
    state.counters["within_goal"] = ratio <= kGoal ? 1 : 0;
}

void Binding(benchmark::State& state) {
    BenchSession s;
    ViSession vi = VI_NULL;
    measure(
        state, s, [] { return true; },
        [&] {
            const bool bound = s.bind();
            vi = s.vi();
            return bound && vi != VI_NULL;
        },
        [&] { s.close(); });
}

void SelfTest(benchmark::State& state) {
    BenchSession s;
    const bool ready = s.bind() && vortk6v_alloc(s.vi(), 1000) == VI_SUCCESS;
    ViInt16 code = -1;
    char text[VORTK6V_TEXT_SIZE] = {};
    measure(
        state, s, [&] { return ready; },
        [&] { return vortk6v_self_test(s.vi(), &code, text) == VI_SUCCESS && code == 0; }, [] {});
}

void EepromImageWriteAndReadBack(benchmark::State& state) {
    BenchSession s;
    CoeffImage* image = nullptr;
    const bool ready = s.bind() && vortk6v_getFlashS(s.vi(), &image) == VI_SUCCESS;
    std::vector<ViByte> back(sizeof(CoeffImage));
    measure(
        state, s, [&] { return ready; },
        [&] {
            const auto* bytes = reinterpret_cast<const ViByte*>(image);
            return mspd_write(s.vi(), bytes, sizeof(CoeffImage)) == VI_SUCCESS &&
                   mspd_read(s.vi(), back.data(), sizeof(CoeffImage)) == VI_SUCCESS &&
                   std::equal(back.begin(), back.end(), bytes);
        },
        [] {});
}

BENCHMARK(Binding)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SelfTest)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EepromImageWriteAndReadBack)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
