// The whole "Калибровка и поверка" of the procedure window on the real clock
// and the default bench, against the waits it requires: at each point the
// procedure's settling time and the page's own (the settling second, and for
// a calibration point its acquisition of 100 samples at 0.2 ms), plus what the
// driver asks of the clock (relays, EEPROM pages). Also the operator's actions:
// the procedure's two presses against those of the same work done by hand on
// the pages.

#include "sim/bench/bench.h"

#include <benchmark/benchmark.h>

#include <string>

#include "app/procedure/procedure.h"
#include "app/procedure/procedure_window.h"
#include "app/t_tk6v/state.h"
#include "bench/app/offscreen.h"
#include "bench/app/running_program.h"
#include "bench/counting_clock.h"
#include "platform/clock/clock.h"
#include "platform/ui/operator.h"
#include "platform/text/cp1251.h"
#include "platform/ui/ui.h"

namespace {

using tk6v::clock::Duration;
namespace op = tk6v::ui::op;
namespace proc = tk6v::procedure;

constexpr double kGoal = 1.05;
constexpr double kPageSettle = 1.0;
constexpr double kPointAcquisition = 100 * 0.0002;
// By hand, per calibration point: set the calibrator, the relay on, the
// voltage typed, "Пуск", "Ввести значение"; per verification point: the range,
// the calibrator, the relay, the voltage, "Пуск"; and the two pages chosen and
// "Запись в EEPROM".
constexpr int kManualPerCalibrationPoint = 5;
constexpr int kManualPerVerificationPoint = 5;
constexpr int kManualOnce = 3;

class Program : public tk6v::bench::RunningProgram<tk6v::bench::CountingClock> {
public:
    Program() : RunningProgram("tk6v-procedure-bench.log") {}
};

void CalibrationAndVerification(benchmark::State& state) {
    Program p;
    if (!p.ok()) {
        state.SkipWithError("the program did not open the module");
        return;
    }
    const proc::Procedure procedure = proc::builtInProcedure();
    double fixed = 0.0;
    for (const auto& c : procedure.calibration)
        fixed += c.settlingSeconds + kPageSettle + kPointAcquisition;
    for (const auto& v : procedure.verification)
        fixed += v.settlingSeconds + v.blocks * kPageSettle;
    double elapsed = 0, required = 0;
    int actions = 0;
    for (auto _ : state) {
        actions = 0;
        const Duration askedBefore = p.clock().asked();
        const Duration start = p.clock().now();
        bool done = op::press(panels.mp, procedureButton());
        ++actions;
        const ProcedureWindow w = procedureWindow();
        done = done && op::press(w.panel, w.both);
        ++actions;
        char result[256] = {};
        GetCtrlVal(w.panel, w.result, result);
        const double took = tk6v::clock::toSeconds(p.clock().now() - start);
        state.SetIterationTime(took);
        elapsed += took;
        required += fixed + tk6v::clock::toSeconds(p.clock().asked() - askedBefore);
        if (!done || std::string(result) != tk6v::text::fromUtf8("Процедура выполнена")) {
            state.SkipWithError("the procedure did not run to its end");
            return;
        }
    }
    const double ratio = elapsed / required;
    state.counters["elapsed_over_required"] = ratio;
    state.counters["required_s"] = required / static_cast<double>(state.iterations());
    state.counters["within_goal"] = ratio <= kGoal ? 1 : 0;
    state.counters["operator_actions"] = actions;
    state.counters["operator_actions_by_hand"] =
        static_cast<double>(kManualPerCalibrationPoint * procedure.calibration.size() +
                            kManualPerVerificationPoint * procedure.verification.size() + kManualOnce);
}

BENCHMARK(CalibrationAndVerification)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

TK6V_BENCHMARK_MAIN()
