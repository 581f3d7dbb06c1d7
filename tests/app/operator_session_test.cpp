// An operator's sessions from start-up to the protocol file, through the real
// widgets: calibrating a blank module and measuring it before and after, and
// every button of the pages in demo mode.

// Before Qt, whose slots keyword would break it.
#include "sim/bench/bench.h"
#include "tests/app/bench_session.h"

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/t_tk6v/state.h"
#include "app/t_tk6v/status_line.h"
#include "driver/vortk6v.h"
#include "platform/ui/ui.h"
#include "resources/t_tk6v.h"
#include "sim/module/module.h"
#include "sim/module/module_config.h"

namespace tk6v::apptest {
namespace {

// Gains up to 1.5 % off the default, the EEPROM all 0xFF: channel 1 is
// within 0.1 % of the default on the 1 V range, the others 0.4 % to 1.2 % off.
const std::string kBlankModule = R"({"seed": 14, "eeprom": "blank"})";
constexpr double kPermErr1V = 0.003;

class OperatorSession : public BenchSession {
protected:
    // The 1 V measurement, the verdicts it adds to the protocol file.
    std::vector<std::string> measureOneVolt() {
        const auto before = verdictsOf(utf8(protocolFile())).size();
        measure(1.0, VORTK6V_RANGE_1V);
        auto all = verdictsOf(utf8(protocolFile()));
        return {all.begin() + static_cast<long>(before), all.end()};
    }
    std::vector<std::string> logBoxVerdicts() {
        std::string box;
        for (const auto& line : logBox())
            box += line + "\n";
        return verdictsOf(box);
    }
};

TEST_F(OperatorSession, CalibratingABlankModuleBringsEveryChannelIntoTolerance) {
    startOn(kBlankModule);
    // Uncalibrated, the module reads 1 V as default gain / true gain volts.
    std::vector<std::string> expected;
    for (int ch = 0; ch < 4; ++ch) {
        const double reading = sim::kDefaultGain[1] / module().analog().gain[ch][1][0];
        ASSERT_GT(std::fabs(std::fabs(reading - 1.0) - kPermErr1V), 3e-4)
            << "channel " << ch + 1 << " is no borderline case";
        expected.push_back(std::fabs(reading - 1.0) > kPermErr1V ? "Не норма" : "Норма");
    }
    ASSERT_EQ(expected, (std::vector<std::string>{"Норма", "Не норма", "Не норма", "Не норма"}));
    EXPECT_EQ(measureOneVolt(), expected);

    std::array<float, 24> calibrated{};
    for (const double volts : {0.1, 1.0, 10.0, -0.1, -1.0, -10.0})
        calibratePoint(volts);
    for (int row = 1; row <= 6; ++row)
        for (int c = 1; c <= 4; ++c)
            calibrated[static_cast<std::size_t>(4 * (row - 1) + c - 1)] = coefficient(row, c);
    letMessagesAge();
    press(panels.cp, CP_WRITE_EEPROM);
    EXPECT_EQ(statusLine(), "Коэффициенты записаны успешно");

    restart();

    for (int row = 1; row <= 6; ++row)
        for (int c = 1; c <= 4; ++c)
            EXPECT_EQ(coefficient(row, c), calibrated[static_cast<std::size_t>(4 * (row - 1) + c - 1)])
                << "row " << row << ", channel " << c;
    const std::vector<std::string> allPass(4, "Норма");
    EXPECT_EQ(measureOneVolt(), allPass);
    press(panels.pp, PP_SHOW_LOG);
    EXPECT_EQ(logBoxVerdicts(), allPass) << "the protocol window of this run";
    EXPECT_EQ(verdictsOf(utf8(protocolFile())).size(), 8u) << "both runs appended to one file";
}

// What a button of a page reports in demo mode.
struct DemoButton {
    const char* name;
    std::function<int()> panel;
    int control;
    bool invalidSession; // the driver's invalid-session error, else nothing on the status line
};

void PrintTo(const DemoButton& c, std::ostream* os) {
    *os << c.name;
}

class DemoMode : public BenchSession, public testing::WithParamInterface<DemoButton> {};

std::string invalidSessionText() {
    char text[VORTK6V_TEXT_SIZE] = {};
    vortk6v_error_message(VI_NULL, VI_ERROR_INV_OBJECT, text);
    return utf8(text);
}

TEST_P(DemoMode, AButtonReportsTheInvalidSessionOrDoesNoHarm) {
    startInDemoMode();
    popups_.cancelFile();
    letMessagesAge();
    enter(panels.cp, CP_U, 1.0);
    const float before = coefficient(2, 1);

    press(GetParam().panel(), GetParam().control);

    if (GetParam().invalidSession) {
        EXPECT_EQ(statusLine(), invalidSessionText());
        EXPECT_EQ(textColorOf(panels.mp, MP_ERROR_MESSAGE), static_cast<int>(kErrorColor));
    } else {
        EXPECT_EQ(statusLine(), "");
    }
    EXPECT_EQ(coefficient(2, 1), before);
    EXPECT_EQ(mezSession, VI_NULL);
}

INSTANTIATE_TEST_SUITE_P(Buttons, DemoMode,
                         testing::Values(DemoButton{"CpStart", [] { return panels.cp; }, CP_START, true},
                                         DemoButton{"CpInputVal", [] { return panels.cp; }, CP_INPUT_VAL, true},
                                         DemoButton{"CpWriteEeprom", [] { return panels.cp; }, CP_WRITE_EEPROM, true},
                                         DemoButton{"CpReadEeprom", [] { return panels.cp; }, CP_READ_EEPROM, true},
                                         DemoButton{"CpResetCf", [] { return panels.cp; }, CP_RESET_CF, true},
                                         DemoButton{"CpRelay", [] { return panels.cp; }, CP_RELE_SWITCH, true},
                                         DemoButton{"PpStart", [] { return panels.pp; }, PP_START, true},
                                         DemoButton{"PpRelay", [] { return panels.pp; }, PP_RELE_SWITCH, true},
                                         DemoButton{"PpShowLog", [] { return panels.pp; }, PP_SHOW_LOG, false},
                                         DemoButton{"PpFileName", [] { return panels.pp; }, PP_FILE_NAME_S, false},
                                         DemoButton{"MpSelfTest", [] { return panels.mp; }, MP_SELFTEST, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DemoMode, TheRangeRingsSkipTheDriver) {
    startInDemoMode();
    letMessagesAge();
    pickRange(panels.pp, VORTK6V_RANGE_0V1);
    pickRange(panels.cp, VORTK6V_RANGE_1V);
    EXPECT_EQ(statusLine(), "");
    EXPECT_EQ(permErrCh[3], 0.003);
}

} // namespace
} // namespace tk6v::apptest
