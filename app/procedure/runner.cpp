/*
 * Plans a procedure as a list of steps and carries them out by operating the module's calibration
 * and measurement pages together with a calibrator. planSteps orders the work and estimates its
 * time; runProcedure checks that there is something to do and a module session, then hands the
 * list to Run. Run sets page controls and calls the page callbacks directly, as if the operator
 * had pressed them, and reads the result from shared state such as pointMeasured and the status
 * line. Any failure or operator's stop travels up as a Stop and ends the run through safeEnd.
 */
#include "app/procedure/runner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "app/t_tk6v/calibration_panel.h"
#include "app/t_tk6v/measurement_panel.h"
#include "app/t_tk6v/state.h"
#include "app/t_tk6v/status_line.h"
#include "driver/vortk6v.h"
#include "platform/text/cp1251.h"
#include "platform/ui/ui.h"
#include "platform/ui/utility.h"
#include "resources/t_tk6v.h"

using namespace tk6v::literals;

namespace tk6v::procedure {

namespace {

// The waits of the pages: a calibration point settles a second and sums 100
// samples at 0.2 ms; a block settles a second; an EEPROM page takes 0.1 s.
constexpr double kPointSeconds = 1.0 + 100 * 0.0002;
// These times feed the plan's estimate and delay nothing. A built-in calibration point counts as
// 0.5 + 1.02 = 1.52 s, a verification point as 0.5 + 1.0 = 1.5 s.
constexpr double kBlockSeconds = 1.0;
constexpr double kEepromSeconds = 13 * 0.1;
// How often a settling wait looks at the operator's input.
constexpr double kStopLook = 0.05;
constexpr int kChannels = 4;

// The sign is always written, and trailing zeros are not: 0.09 gives +0.09 and -10.0 gives -10.
std::string volts(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%+g", v);
    return text;
}

const char* rangeLabel(int code) {
    switch (code) {
    case 1: return "до 0.1B";
    case 2: return "до 1B";
    default: return "до 10B";
    }
}

// Carried in an optional by the step methods: no value means go on, a value ends the run with its
// reason.
struct Stop {
    std::string reason;
};

// Holds references only, so the procedure, calibrator, steps and view must outlive it. It serves
// one run, because the count of points taken is not reset.
class Run {
public:
    Run(const Procedure& p, Calibrator& c, std::vector<Step>& steps, RunView& view)
        : p_(p), calibrator_(c), steps_(steps), view_(view) {}

    RunOutcome go() {
        for (std::size_t i = 0; i < steps_.size(); ++i) {
            current_ = i;
            setState(StepState::Running);
            if (auto stop = step(steps_[i])) {
                // An operator's stop is told from a failure by its text alone, so every such stop
                // has to be built from stoppedText.
                setState(stop->reason == stoppedText() ? StepState::Stopped : StepState::Failed);
                safeEnd();
                return {false, stop->reason};
            }
            setState(StepState::Done);
        }
        return {true, {}};
    }

private:
    static std::string stoppedText() { return "Остановлено оператором"_cp1251; }

    void setState(StepState s) {
        steps_[current_].state = s;
        view_.stepChanged(steps_, current_);
    }

    std::optional<Stop> checkStop() {
        if (view_.stopRequested())
            return Stop{stoppedText()};
        return std::nullopt;
    }

    std::optional<Stop> calibratorStep(const CalibratorStep& s) {
        // A calibrator's failure is reported ahead of a stop requested at the same time, so its
        // reason is not lost.
        if (!s.done)
            return Stop{s.reason};
        return checkStop();
    }

    // A page's action through its callback; failed when it put an error or a
    // refusal on the status line.
    std::optional<Stop> page(int (*callback)(int, int, int, void*, int, int), int panel, int control) {
        // The callback's return value is not used. A failure shows as a change in this counter, so
        // it must be read before the call.
        const unsigned long before = statusFailures();
        callback(panel, control, EVENT_COMMIT, nullptr, 0, 0);
        if (statusFailures() != before)
            return Stop{statusText()};
        return checkStop();
    }

    static std::string statusText() {
        char text[kStatusTextSize] = {};
        GetCtrlVal(panels.mp, MP_ERROR_MESSAGE, text);
        return text;
    }

    std::optional<Stop> relay(int panel, int control, int on) {
        // Setting the switch from code does not fire its callback, so releSwitch is called through
        // page to act on the new value.
        SetCtrlVal(panel, control, on);
        return page(releSwitch, panel, control);
    }

    std::optional<Stop> settle(double seconds) {
        // Waiting against a fixed end keeps the time spent on the operator's events from
        // lengthening the wait. With 0.12 s the delays are about 0.05, 0.05 and 0.02; with 0 there
        // is no delay and no look for a stop.
        const double end = Timer() + seconds;
        // A remainder below the clock's resolution would never pass.
        for (double left = seconds; left > 1e-6; left = end - Timer()) {
            Delay(std::min(left, kStopLook));
            if (auto stop = checkStop())
                return stop;
        }
        return std::nullopt;
    }

    // Output off, range, level, output on: the level never above the range
    // the module is on, nor above what the calibrator gives.
    std::optional<Stop> apply(int panel, int ring, int rangeCode, double level) {
        if (auto s = calibratorStep(calibrator_.setOutput(false)))
            return s;
        SetCtrlVal(panel, ring, static_cast<unsigned short>(rangeCode));
        if (auto s = page(changeDiap, panel, ring))
            return s;
        // The output is still off here, so a level that is too high is refused before it reaches
        // the module. A level of 0.9 V passes on range 2, whose top is 1 V, but not on range 1.
        if (std::fabs(level) > rangeVolts(rangeCode) || std::fabs(level) > calibrator_.limitVolts())
            return Stop{text::fromUtf8("Напряжение " + volts(level) + " В вне диапазона модуля или калибратора")};
        if (auto s = calibratorStep(calibrator_.setVoltage(level)))
            return s;
        return calibratorStep(calibrator_.setOutput(true));
    }

    // The index s.point refers to the calibration or the verification list depending on the kind;
    // the EEPROM step does not use it.
    std::optional<Stop> step(const Step& s) {
        switch (s.kind) {
        case Step::Kind::CalibrationPoint: return calibrationPoint(p_.calibration[s.point]);
        case Step::Kind::VerificationPoint: return verificationPoint(p_.verification[s.point]);
        case Step::Kind::WriteEeprom: return writeEeprom();
        }
        return std::nullopt;
    }

    // The signal is applied and the relay closed before the settling wait, so that the wait covers
    // both. The point is then measured, entered in the table, and the relay opened before the
    // output goes off.
    std::optional<Stop> calibrationPoint(const CalibrationPoint& point) {
        if (auto s = apply(panels.cp, CP_DIAP, rangeForVoltage(point.volts), point.volts))
            return s;
        if (auto s = relay(panels.cp, CP_RELE_SWITCH, 1))
            return s;
        if (auto s = settle(point.settlingSeconds))
            return s;
        SetCtrlVal(panels.cp, CP_U, point.volts);
        if (auto s = page(calibrPoint, panels.cp, CP_START))
            return s;
        // The flag is the handshake between the two page actions: measuring must leave it set, and
        // entering the point must clear it again. Either mismatch ends the run even if the status
        // line showed no failure.
        if (!pointMeasured)
            return Stop{"Точка не измерена"_cp1251};
        if (auto s = page(inputVal, panels.cp, CP_INPUT_VAL))
            return s;
        if (pointMeasured)
            return Stop{"Точка не введена"_cp1251};
        // Counted only after the point was entered; writeEeprom compares this number with the
        // plan.
        ++pointsTaken_;
        if (auto s = relay(panels.cp, CP_RELE_SWITCH, 0))
            return s;
        return calibratorStep(calibrator_.setOutput(false));
    }

    // The settling wait is done once, before the first block. With three blocks the relay is
    // closed once before the wait and twice more inside the loop.
    std::optional<Stop> verificationPoint(const VerificationPoint& point) {
        if (auto s = apply(panels.pp, PP_DIAP, point.rangeCode, point.volts))
            return s;
        if (auto s = relay(panels.pp, PP_RELE_SWITCH, 1))
            return s;
        if (auto s = settle(point.settlingSeconds))
            return s;
        for (int b = 0; b < point.blocks; ++b) {
            // The measurement opens the relay after its block.
            if (b > 0)
                if (auto s = relay(panels.pp, PP_RELE_SWITCH, 1))
                    return s;
            // Set anew for each block, because a finished block leaves zero in this field, and the
            // check below depends on that.
            SetCtrlVal(panels.pp, PP_U, point.volts);
            if (auto s = page(startTest, panels.pp, PP_START))
                return s;
            double left = 0.0;
            GetCtrlVal(panels.pp, PP_U, &left);
            // A block still running after its second is dropped without a word.
            if (left != 0.0)
                return Stop{"Модуль не закончил измерение: блок не записан"_cp1251};
        }
        if (auto s = relay(panels.pp, PP_RELE_SWITCH, 0))
            return s;
        return calibratorStep(calibrator_.setOutput(false));
    }

    // Refuses to write unless six points were planned and all of them were taken in this run, so a
    // partial calibration does not reach the EEPROM.
    std::optional<Stop> writeEeprom() {
        if (pointsTaken_ != p_.calibration.size() || p_.calibration.size() != 6)
            return Stop{"Сняты не все точки калибровки: запись не выполнена"_cp1251};
        // The table as the page would write it, checked before anything is written.
        CoeffImage image{};
        image.gains.valid = 1;
        // Columns are channels and rows are range within polarity, both counted from 1: channel 2,
        // the second polarity and the first range come from column 2, row 4, and go to
        // gain[1][0][1]. The local image serves the check and is not passed to writeEEPROM.
        for (int c = 1; c <= kChannels; ++c)
            for (int r = 0; r < 3; ++r)
                for (int pol = 0; pol < 2; ++pol)
                    GetTableCellVal(panels.cp, CP_TABLE, MakePoint(c, 1 + 3 * pol + r),
                                    &image.gains.gain[c - 1][r][pol]);
        if (testFCoeff(&image) != 0)
            return Stop{"Ошибка в коэффициентах. Запись не возможна"_cp1251};
        return page(writeEEPROM, panels.cp, CP_WRITE_EEPROM);
    }

    // Whatever stopped the run: the output off and the relay open.
    void safeEnd() {
        // Results are ignored on purpose here, since each action has to be tried whatever became
        // of the one before. Calling releSwitch directly and not through page also keeps a pending
        // stop from cutting this short.
        calibrator_.setOutput(false);
        SetCtrlVal(panels.cp, CP_RELE_SWITCH, 0);
        releSwitch(panels.cp, CP_RELE_SWITCH, EVENT_COMMIT, nullptr, 0, 0);
        SetReleSwitch(0);
    }

    const Procedure& p_;
    Calibrator& calibrator_;
    std::vector<Step>& steps_;
    RunView& view_;
    std::size_t current_ = 0;
    std::size_t pointsTaken_ = 0;
};

} // namespace

// Calibration comes first and ends with the EEPROM step, so in a combined run the coefficients are
// written before the first verification point. The built-in procedure gives 6 + 1 + 6 = 13 steps
// for both jobs, 7 for calibration and 6 for verification.
std::vector<Step> planSteps(const Procedure& procedure, RunMode mode) {
    std::vector<Step> steps;
    if (mode != RunMode::Verification && !procedure.calibration.empty()) {
        for (std::size_t i = 0; i < procedure.calibration.size(); ++i) {
            const CalibrationPoint& c = procedure.calibration[i];
            steps.push_back({Step::Kind::CalibrationPoint, i,
                             text::fromUtf8("Калибровка ") + volts(c.volts) + text::fromUtf8(" В"),
                             c.settlingSeconds + kPointSeconds});
        }
        steps.push_back({Step::Kind::WriteEeprom, 0, "Запись в EEPROM"_cp1251, kEepromSeconds});
    }
    if (mode != RunMode::Calibration)
        for (std::size_t i = 0; i < procedure.verification.size(); ++i) {
            const VerificationPoint& v = procedure.verification[i];
            // Settling counts once and each block adds a second, so 0.5 s and three blocks make
            // 3.5 s.
            steps.push_back({Step::Kind::VerificationPoint, i,
                             text::fromUtf8("Поверка ") + volts(v.volts) + text::fromUtf8(" В, ") +
                                 text::fromUtf8(rangeLabel(v.rangeCode)),
                             v.settlingSeconds + v.blocks * kBlockSeconds});
        }
    return steps;
}

RunOutcome runProcedure(const Procedure& procedure, RunMode mode, Calibrator& calibrator, std::vector<Step>& steps,
                        RunView& view) {
    // Replaced before the checks below, so the caller's list fits the requested mode even when the
    // run is refused.
    steps = planSteps(procedure, mode);
    // Happens, for example, when calibration is asked of a procedure that has only verification
    // points.
    if (steps.empty())
        return {false, "В процедуре нет точек для этой работы"_cp1251};
    if (mezSession == VI_NULL)
        return {false, "Модуль не открыт: выберите мезонин"_cp1251};
    return Run(procedure, calibrator, steps, view).go();
}

} // namespace tk6v::procedure
