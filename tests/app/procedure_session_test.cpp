// The procedure window through the real widgets: a blank module calibrated and
// verified by one "Калибровка и поверка" with the calibrator on the bus and
// with the manual one, and every way a run can end early, each leaving the
// calibrator's output off, the relay open and the EEPROM as it was.

// Before Qt, whose slots keyword would break it.
#include "sim/bench/bench.h"
#include "tests/app/bench_session.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <functional>
#include <string>
#include <vector>

#include "app/procedure/manual_calibrator.h"
#include "app/procedure/procedure.h"
#include "app/procedure/procedure_window.h"
#include "app/t_tk6v/state.h"
#include "platform/ui/operator.h"
#include "platform/ui/ui.h"
#include "resources/t_tk6v.h"
#include "sim/module/module.h"

namespace tk6v::apptest {
namespace {

namespace op = ui::op;

const std::string kBlankModule = R"({"seed": 14, "eeprom": "blank"})";
const std::string kCalibratorOnBus =
    R"({"resource": "GPIB0::4::INSTR", "identification": "METRONIX,MC-7010,1,1.20", "settling": 0.2})";

class ProcedureSession : public BenchSession {
protected:
    ~ProcedureSession() override { ::unsetenv(procedure::kProcedureSetting); }

    void open(const std::string& calibrator = kCalibratorOnBus) {
        startOn(kBlankModule, calibrator);
        // The window is modal while it runs: the popup script sees it first.
        popups_.onPanel([](int) {});
        ASSERT_TRUE(op::press(panels.mp, procedureButton()));
        w = procedureWindow();
        ASSERT_GT(w.panel, 0);
        ASSERT_TRUE(isVisible(w.panel));
    }
    std::string result() { return textOf(w.panel, w.result); }
    bool relayOpen() {
        std::uint16_t cp = 1, pp = 1;
        GetCtrlVal(panels.cp, CP_RELE_SWITCH, &cp);
        GetCtrlVal(panels.pp, PP_RELE_SWITCH, &pp);
        return cp == 0 && pp == 0 && (module().registerValue(sim::reg::RGCOM1) & sim::reg::com1::kFrontRelay) == 0;
    }
    bool eepromBlank() {
        const auto image = bench().eeprom(0, 1);
        return std::all_of(image.begin(), image.end(), [](std::uint8_t b) { return b == 0xFF; });
    }
    std::vector<std::string> steps() {
        std::vector<std::string> out;
        int n = 0;
        GetNumListItems(w.panel, w.steps, &n);
        for (int i = 0; i < n; ++i) {
            char label[256] = {};
            GetLabelFromIndex(w.panel, w.steps, i, label);
            out.push_back(utf8(label));
        }
        return out;
    }
    // Runs action at the n-th time the program looks at the operator's input.
    void atLook(int n, std::function<void()> action) {
        looksLeft_ = n;
        action_ = std::move(action);
        later([this] { look(); });
    }

    ProcedureWindow w;

private:
    void look() {
        if (--looksLeft_ == 0)
            action_();
        else
            later([this] { look(); });
    }

    int looksLeft_ = 0;
    std::function<void()> action_;
};

TEST_F(ProcedureSession, OneCommandCalibratesAndVerifiesTheBlankModule) {
    open();
    EXPECT_EQ(textOf(w.panel, w.procedure), "Калибровка и поверка ТК6В");
    ASSERT_TRUE(op::press(w.panel, w.both));
    EXPECT_EQ(result(), "Процедура выполнена");
    EXPECT_EQ(statusLine(), "Процедура выполнена");
    const auto shown = steps();
    ASSERT_EQ(shown.size(), 13u);
    for (const auto& s : shown)
        EXPECT_EQ(s.rfind("[выполнен]", 0), 0u) << s;
    // Six blocks of four channels, every range and polarity as left.
    const std::string protocol = utf8(protocolFile());
    EXPECT_EQ(verdictsOf(protocol), std::vector<std::string>(24, "Норма"));
    for (const char* range : {"до 0.1B", "до 1B", "до 10B"})
        EXPECT_NE(protocol.find(std::string("Диапазон ") + range), std::string::npos) << range;
    EXPECT_FALSE(eepromBlank());
    EXPECT_EQ(bench().eeprom(0, 1)[0], 1) << "the image's marker";
    EXPECT_FALSE(bench().calibratorOutputOn(0));
    EXPECT_TRUE(relayOpen());
    int progress = 0;
    GetCtrlVal(w.panel, w.progress, &progress);
    EXPECT_EQ(progress, 100);
}

TEST_F(ProcedureSession, TheManualCalibratorAsksForEveryLevelAndTheRunIsTheSame) {
    open();
    ASSERT_TRUE(op::pick(w.panel, w.calibrator, 1)); // "Ручной калибратор", after the one on the bus
    int asked = 0;
    // The operator sets the calibrator by hand, as each popup says.
    std::function<void(int)> answer = [&](int) {
        const procedure::ManualPrompt p = procedure::manualPrompt();
        const std::string text = textOf(p.panel, p.text);
        ++asked;
        const std::string set = "Установите на калибраторе ";
        if (text.rfind(set, 0) == 0)
            bench().setCalibratorVolts(0, std::stod(text.substr(set.size())));
        else
            bench().setCalibratorOutput(0, false);
        popups_.onPanel(answer);
        EXPECT_TRUE(op::press(p.panel, p.proceed));
    };
    popups_.onPanel(answer);
    ASSERT_TRUE(op::press(w.panel, w.both));
    EXPECT_EQ(result(), "Процедура выполнена");
    EXPECT_EQ(asked, 24) << "a level and the output off at each of twelve points";
    EXPECT_EQ(verdictsOf(utf8(protocolFile())), std::vector<std::string>(24, "Норма"));
    EXPECT_FALSE(bench().calibratorOutputOn(0));
}

TEST_F(ProcedureSession, AbortingTheManualPromptStopsBeforeTheEeprom) {
    open();
    ASSERT_TRUE(op::pick(w.panel, w.calibrator, 1));
    popups_.onPanel(
        [](int) { EXPECT_TRUE(op::press(procedure::manualPrompt().panel, procedure::manualPrompt().abort)); });
    ASSERT_TRUE(op::press(w.panel, w.both));
    EXPECT_EQ(result(), "Прервано оператором");
    EXPECT_EQ(steps()[0].rfind("[ошибка]", 0), 0u) << steps()[0];
    EXPECT_TRUE(eepromBlank());
    EXPECT_TRUE(relayOpen());
}

// How a run ends early, and what the window and the status line say.
enum class Cause { StopButton, WindowClosed, CalibratorSilent, CalibratorRefuses, CalibratorGone };

struct Ending {
    const char* name;
    Cause cause;
    const char* reason;
    bool stopped; // the step shows "остановлен" rather than "ошибка"
};

const Ending kEndings[] = {
    {"StopButton", Cause::StopButton, "Остановлено оператором", true},
    {"WindowClosed", Cause::WindowClosed, "Остановлено оператором", true},
    {"CalibratorTimesOut", Cause::CalibratorSilent, "Калибратор не отвечает: SYST:ERR?", false},
    {"CalibratorRefusesEverySetting", Cause::CalibratorRefuses,
     "Калибратор отказал (OUTP OFF): -300,\"Device-specific error\"", false},
    {"CalibratorLeavesTheBus", Cause::CalibratorGone, "Калибратор не найден на шине: OUTP OFF", false},
};

class EndingsTest : public ProcedureSession, public ::testing::WithParamInterface<Ending> {
protected:
    // Mid-point: after the output was switched on, before the measurement.
    void cause() {
        constexpr int kMidPoint = 5;
        switch (GetParam().cause) {
        case Cause::StopButton: atLook(kMidPoint, [this] { EXPECT_TRUE(op::press(w.panel, w.stop)); }); break;
        case Cause::WindowClosed: atLook(kMidPoint, [this] { EXPECT_TRUE(op::closeWindow(w.panel)); }); break;
        case Cause::CalibratorSilent:
            atLook(kMidPoint, [this] { bench().setCalibratorFault(0, sim::CalibratorFault::Silent); });
            break;
        case Cause::CalibratorRefuses: bench().setCalibratorFault(0, sim::CalibratorFault::Error); break;
        case Cause::CalibratorGone:
            atLook(kMidPoint, [this] { bench().setCalibratorFault(0, sim::CalibratorFault::Gone); });
            break;
        }
    }
};

TEST_P(EndingsTest, LeaveTheOutputOffTheRelayOpenAndTheEepromUntouched) {
    open();
    cause();
    ASSERT_TRUE(op::press(w.panel, w.both));
    EXPECT_EQ(result(), GetParam().reason);
    EXPECT_EQ(statusLine(), GetParam().reason);
    EXPECT_FALSE(bench().calibratorOutputOn(0));
    EXPECT_TRUE(relayOpen());
    EXPECT_TRUE(eepromBlank());
    const auto shown = steps();
    const std::string state = GetParam().stopped ? "[остановлен]" : "[ошибка]";
    EXPECT_EQ(shown.at(0).rfind(state, 0), 0u) << shown.at(0);
    int dimmed = 1;
    GetCtrlAttribute(w.panel, w.both, ATTR_DIMMED, &dimmed);
    EXPECT_EQ(dimmed, 0) << "the commands are offered again";
}

INSTANTIATE_TEST_SUITE_P(Procedure, EndingsTest, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProcedureSession, AValueTheCalibratorRefusesStopsTheRun) {
    open(R"({"resource": "GPIB0::4::INSTR", "identification": "METRONIX,MC-7010,1,1.20", "limit": 5})");
    ASSERT_TRUE(op::press(w.panel, w.both));
    EXPECT_EQ(result(), "Калибратор отказал (SOUR:VOLT +1.000000E+01): -222,\"Data out of range\"");
    EXPECT_FALSE(bench().calibratorOutputOn(0));
    EXPECT_TRUE(eepromBlank());
    EXPECT_TRUE(relayOpen());
}

TEST_F(ProcedureSession, TablesOutsideTheWindowsAreNotWritten) {
    // The module's true gain on the 10 V range far off: the point's coefficient
    // lands outside its plausibility window.
    open();
    module().analog().gain[2][2][0] *= 1.5;
    ASSERT_TRUE(op::press(w.panel, w.calibrate));
    EXPECT_EQ(result(), "Ошибка в коэффициентах. Запись не возможна");
    EXPECT_TRUE(eepromBlank());
    EXPECT_FALSE(bench().calibratorOutputOn(0));
}

TEST_F(ProcedureSession, ABadProcedureFileIsToldAndTheBuiltInOneIsUsed) {
    const auto file = dir() / "lab.json";
    std::ofstream(file) << "{\"format\": 1,\n\"calibration\": 3}";
    ::setenv(procedure::kProcedureSetting, file.c_str(), 1);
    open();
    EXPECT_EQ(result(), file.string() + ":2: calibration: expected an array");
    EXPECT_EQ(textOf(w.panel, w.procedure), "Калибровка и поверка ТК6В");
    EXPECT_EQ(steps().size(), 13u);
}

} // namespace
} // namespace tk6v::apptest
