// What the operator waits for on the pages, on the real clock and the default
// bench, against the waits the work requires: one measurement on PP (the
// settling second and the driver's own waits), one calibration point on CP
// (the settling second, the point's acquisition of 100 samples at 0.2 ms and
// the driver's waits), WRITE_EEPROM on CP, the self-test from MP (the
// driver's waits: relays, single measurements, EEPROM write cycles) and
// opening the slot again from MP with "Выбор мезонина" (the driver's reset and
// EEPROM reads; the coefficient table filled). The figure of each is elapsed
// over required; what lies above 1 is the program, the widgets, the driver's
// register traffic and the bench.

#include "sim/bench/bench.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>

#include "app/t_tk6v/state.h"
#include "bench/app/offscreen.h"
#include "bench/app/running_program.h"
#include "bench/counting_clock.h"
#include "platform/clock/clock.h"
#include "platform/ui/operator.h"
#include "platform/ui/ui.h"
#include "resources/t_tk6v.h"

namespace {

using tk6v::clock::Duration;
namespace op = tk6v::ui::op;

constexpr double kGoal = 1.02;
constexpr double kOpenSlotGoal = 1.01;
constexpr double kSettleSeconds = 1.0;
constexpr double kPointAcquisition = 100 * 0.0002;

using tk6v::bench::CountingClock;

// The program with the first carrier picked, on the real clock counting the
// waits asked of it.
class Program : public tk6v::bench::RunningProgram<CountingClock> {
public:
    Program() : RunningProgram("tk6v-pages-bench.log") {}
};

// Times one press per iteration; required is the fixed wait of the action on
// top of what the driver asks of the clock.
void measure(benchmark::State& state, Program& p, double fixedWait, const std::function<bool()>& setup,
             const std::function<bool()>& action, double goal = kGoal) {
    if (!p.ok()) {
        state.SkipWithError("the program did not open the module");
        return;
    }
    double elapsed = 0;
    double required = 0;
    for (auto _ : state) {
        if (!setup()) {
            state.SkipWithError("the operator could not set the action up");
            return;
        }
        const Duration askedBefore = p.clock().asked();
        const Duration start = p.clock().now();
        const bool done = action();
        const double took = tk6v::clock::toSeconds(p.clock().now() - start);
        state.SetIterationTime(took);
        elapsed += took;
        required += fixedWait + tk6v::clock::toSeconds(p.clock().asked() - askedBefore);
        if (!done) {
            state.SkipWithError("the operator could not press the button");
            return;
        }
    }
    const double ratio = elapsed / required;
    state.counters["elapsed_over_required"] = ratio;
    state.counters["required_s"] = required / static_cast<double>(state.iterations());
    state.counters["within_goal"] = ratio <= goal ? 1 : 0;
}

void MeasurementOnPP(benchmark::State& state) {
    Program p;
    measure(
        state, p, kSettleSeconds,
        [] {
            return op::selectTab(panels.mp, panels.tab, 1) && op::type(panels.pp, PP_U, "1.0") &&
                   op::press(panels.pp, PP_RELE_SWITCH);
        },
        [] { return op::press(panels.pp, PP_START); });
}

void CalibrationPointOnCP(benchmark::State& state) {
    Program p;
    measure(
        state, p, kSettleSeconds + kPointAcquisition,
        [] {
            return op::selectTab(panels.mp, panels.tab, 0) && op::type(panels.cp, CP_U, "1.0") &&
                   op::press(panels.cp, CP_RELE_SWITCH);
        },
        [] { return op::press(panels.cp, CP_START); });
}

void WriteEepromOnCP(benchmark::State& state) {
    Program p;
    measure(
        state, p, 0.0, [] { return op::selectTab(panels.mp, panels.tab, 0); },
        [] { return op::press(panels.cp, CP_WRITE_EEPROM); });
}

void SelfTestFromMP(benchmark::State& state) {
    Program p;
    measure(
        state, p, 0.0, [] { return true; }, [] { return op::press(panels.mp, MP_SELFTEST); });
}

void OpenSlotFromMP(benchmark::State& state) {
    Program p;
    measure(
        state, p, 0.0, [] { return true; }, [] { return op::press(panels.mp, MP_MEZ_SELECT); }, kOpenSlotGoal);
}

BENCHMARK(MeasurementOnPP)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CalibrationPointOnCP)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WriteEepromOnCP)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SelfTestFromMP)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(OpenSlotFromMP)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

TK6V_BENCHMARK_MAIN()
