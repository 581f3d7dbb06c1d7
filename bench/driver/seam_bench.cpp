// What the run-time seam costs a register write: vortuna_m_out16 through the
// dispatch into the carrier library loaded with dlopen (the test stand-in,
// which serves it from the simulated bench) against the same write made on the
// simulated library linked in directly, in the same iterations. Figure:
// loaded_over_direct, goal at most 1.05.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "driver/registers.h"
#include "platform/clock/clock.h"
#include "platform/vortuna/vortuna_backend.h"
#include "sim/bench/bench.h"
#include "sim/vortuna/simulated_vortuna.h"
#include "vortuna.h"

namespace {

constexpr double kGoal = 1.05;
constexpr int kWritesPerRound = 1000;
constexpr ViInt16 kCalibratedSlot = 2;

using Steady = std::chrono::steady_clock;

void RegisterWriteThroughLoadedLibrary(benchmark::State& state) {
    tk6v::clock::ManualClock manual;
    tk6v::clock::ScopedClock scopedClock(manual);
    tk6v::sim::ScopedBench bench(
        std::make_unique<tk6v::sim::Bench>(tk6v::sim::defaultWorld(), std::filesystem::path{}));
    const std::string resource = bench.bench().carrierResource(0).resource;
    ViSession carrier = VI_NULL;
    ViSession slot = VI_NULL;
    if (vortuna_init(resource.c_str(), 1, 1, &carrier) != VI_SUCCESS ||
        vortuna_m_init(carrier, kCalibratedSlot, &slot) != VI_SUCCESS) {
        state.SkipWithError("the carrier of the default bench does not open");
        return;
    }
    if (const std::string error = tk6v::vortuna::backend().useSystem(tk6v::vortuna::systemLibraryNames());
        !error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    Steady::duration direct{};
    Steady::duration loaded{};
    ViUInt16 value = 0;
    bool ok = true;
    const auto writeDirect = [&] {
        for (int i = 0; i < kWritesPerRound; ++i)
            ok &= tk6v::vortuna::simulated::vortuna_m_out16(slot, tk6v::driver::reg::RGsum, ++value & 0x1FF) ==
                  VI_SUCCESS;
    };
    const auto writeLoaded = [&] {
        for (int i = 0; i < kWritesPerRound; ++i)
            ok &= vortuna_m_out16(slot, tk6v::driver::reg::RGsum, ++value & 0x1FF) == VI_SUCCESS;
    };
    const auto timed = [](auto write) {
        const auto start = Steady::now();
        write();
        return Steady::now() - start;
    };
    bool directFirst = true;
    for (auto _ : state) {
        // Each goes first in every other round, so neither gains by the order.
        if (directFirst) {
            direct += timed(writeDirect);
            loaded += timed(writeLoaded);
        } else {
            loaded += timed(writeLoaded);
            direct += timed(writeDirect);
        }
        directFirst = !directFirst;
    }
    tk6v::vortuna::backend().useSimulated();
    vortuna_close(carrier);
    if (!ok) {
        state.SkipWithError("a register write failed");
        return;
    }
    const double ratio = std::chrono::duration<double>(loaded) / std::chrono::duration<double>(direct);
    const double writes = static_cast<double>(state.iterations()) * kWritesPerRound;
    state.counters["loaded_over_direct"] = ratio;
    state.counters["direct_ns"] = std::chrono::duration<double, std::nano>(direct).count() / writes;
    state.counters["within_goal"] = ratio <= kGoal ? 1 : 0;
}

} // namespace

BENCHMARK(RegisterWriteThroughLoadedLibrary)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
