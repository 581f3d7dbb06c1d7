// What the carrier library pays for keeping the bench's state in step: the
// reload at every acquisition start when the tool changed nothing, against
// reading the state file (what a reload costs when it did); and the look for
// changed EEPROMs after every slot register write, against the register write
// itself. Each pair is timed alternately in the same iterations.

#include "sim/bench/bench.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using tk6v::sim::Bench;

constexpr double kReloadGoalRatio = 0.1; // an unchanged reload costs at most a tenth of a read
constexpr double kSyncGoalRatio = 2.0;   // the look costs at most two bare register writes

double secondsSince(tk6v::clock::Duration start) {
    return tk6v::clock::toSeconds(tk6v::clock::current().now() - start);
}

class StateDir {
public:
    StateDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tk6v-state-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
    }
    ~StateDir() {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// read_ratio: an unchanged reloadIfChanged over a read of the state file.
void BM_ReloadUnchangedVersusRead(benchmark::State& state) {
    const StateDir dir;
    if (dir.path().empty()) {
        state.SkipWithError("no temporary directory");
        return;
    }
    const auto statePath = dir.path() / "bench.state.json";
    Bench bench(tk6v::sim::defaultWorld(), statePath);
    bench.setCalibratorVolts(0, 1.0);
    bench.resetEeprom(0, 2, tk6v::sim::EepromReset::Calibrated);
    bench.resetEeprom(0, 4, tk6v::sim::EepromReset::Blank);
    // Aged past the window in which a just-written file counts as changed.
    std::filesystem::last_write_time(statePath, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    bench.reloadIfChanged();
    tk6v::sim::StateFile reader(statePath);

    double reloadSeconds = 0.0;
    double readSeconds = 0.0;
    for (auto _ : state) {
        auto start = tk6v::clock::current().now();
        auto read = reader.read();
        benchmark::DoNotOptimize(read);
        readSeconds += secondsSince(start);

        start = tk6v::clock::current().now();
        bench.reloadIfChanged();
        const double seconds = secondsSince(start);
        reloadSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    const double ratio = reloadSeconds / readSeconds;
    state.counters["read_ratio"] = ratio;
    state.counters["goal_met"] = ratio <= kReloadGoalRatio ? 1.0 : 0.0;
}
BENCHMARK(BM_ReloadUnchangedVersusRead)->UseManualTime()->Unit(benchmark::kMicrosecond);

// out16_ratio: syncState with no EEPROM changed over one module register write;
// the reported time is that of 1000 calls.
void BM_SyncUnchangedVersusRegisterWrite(benchmark::State& state) {
    Bench bench(tk6v::sim::defaultWorld(), {});
    tk6v::sim::Module& module = *bench.module(0, 2);
    constexpr int kRepeats = 1000;

    double syncSeconds = 0.0;
    double writeSeconds = 0.0;
    std::uint16_t value = 0;
    for (auto _ : state) {
        auto start = tk6v::clock::current().now();
        for (int i = 0; i < kRepeats; ++i)
            module.out16(tk6v::sim::reg::RGsum, static_cast<std::uint16_t>(1 + (value++ & 0xFF)));
        writeSeconds += secondsSince(start);

        start = tk6v::clock::current().now();
        for (int i = 0; i < kRepeats; ++i)
            bench.syncState();
        const double seconds = secondsSince(start);
        syncSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    const double ratio = syncSeconds / writeSeconds;
    state.counters["ns_per_sync"] = 1e9 * syncSeconds / (static_cast<double>(state.iterations()) * kRepeats);
    state.counters["out16_ratio"] = ratio;
    state.counters["goal_met"] = ratio <= kSyncGoalRatio ? 1.0 : 0.0;
}
BENCHMARK(BM_SyncUnchangedVersusRegisterWrite)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
