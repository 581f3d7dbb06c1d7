// The measurement page through its widgets: the range and relay it sets, the
// protocol file it opens, and the measurements it does not log.

// Before Qt, whose slots keyword would break it.
#include "sim/bench/bench.h"
#include "tests/app/bench_session.h"
#include "tests/app/full_disk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/t_tk6v/measurement_panel.h"
#include "app/t_tk6v/state.h"
#include "app/t_tk6v/status_line.h"
#include "driver/vortk6v.h"
#include "platform/ui/ui.h"
#include "resources/t_tk6v.h"
#include "sim/module/module.h"

namespace tk6v::apptest {
namespace {

namespace op = ui::op;
// The tests with this bench count verdicts and do not read them, so they hold whether a channel
// passes or fails.
const std::string kCalibrated = R"({"seed": 14, "eeprom": "calibrated"})";

// Counts matches that do not overlap: each search resumes after the whole of the last match, so
// "aa" is found twice in "aaaa". part must not be empty, since its length is what moves the search
// on.
std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

class Measurement : public BenchSession {
protected:
    // Reads what the page shows, which may differ from the module's own relay. The 9 is neither on
    // nor off, so a read that stores nothing fails every comparison.
    int relayOf(int panel, int control) {
        std::uint16_t v = 9;
        GetCtrlVal(panel, control, &v);
        return v;
    }
    // Asks the driver and not a widget, so a test can tell a switched module from a switched
    // button. A helper that returns a value cannot use ASSERT, so a failed query is recorded and
    // the -1 goes back to the caller.
    ViInt16 moduleRelay() {
        ViInt16 on = -1;
        EXPECT_EQ(vortk6v_input_trigger_q(mezSession, &on), VI_SUCCESS);
        return on;
    }
};

// One setting of the range ring: the code the driver must report back, the error limit expected
// for every channel, and the range's wording in the protocol.
struct RangeCase {
    int code;
    double permErr;
    const char* label;
};

// GoogleTest finds this by argument type and prints it in place of the bytes of the struct.
void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << "range code " << c.code;
}

class MeasurementRange : public Measurement, public testing::WithParamInterface<RangeCase> {};

// One measurement must leave the same range in the module, the error limits and the protocol, and
// leave the relay off everywhere.
TEST_P(MeasurementRange, SetsTheModuleAndThePermissibleErrorOfTheRing) {
    const RangeCase& c = GetParam();
    startOn(kCalibrated);

    // Half of the full range in each case: code 1 takes 0.05 of 0.1 V, code 2 takes 0.5 of 1 V,
    // code 3 takes 5 of 10 V.
    measure(c.code == 1 ? 0.05 : c.code == 2 ? 0.5 : 5.0, c.code);

    // The driver numbers channels from 1, while permErrCh is indexed from 0.
    for (ViInt16 channel = 1; channel <= 4; ++channel) {
        ViInt16 code = 0;
        EXPECT_EQ(vortk6v_diap_q(mezSession, channel, &code), VI_SUCCESS);
        EXPECT_EQ(code, c.code);
    }
    for (double e : permErrCh)
        EXPECT_EQ(e, c.permErr);
    EXPECT_EQ(relayOf(panels.pp, PP_RELE_SWITCH), 0);
    EXPECT_EQ(relayOf(panels.cp, CP_RELE_SWITCH), 0);
    EXPECT_EQ(moduleRelay(), 0);
    // Starts away from the expected 0, so a read that stores nothing cannot pass.
    double u = -1;
    GetCtrlVal(panels.pp, PP_U, &u);
    EXPECT_EQ(u, 0.0) << "U is back at its default";
    const std::string file = utf8(protocolFile());
    // The line break in the pattern ties the label to the end of its line, and the spaces require
    // an indent of at least 30.
    EXPECT_NE(file.find(std::string(30, ' ') + "Диапазон " + c.label + "\n"), std::string::npos);
    // One verdict for each of the four channels.
    EXPECT_EQ(verdictsOf(file).size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Ranges, MeasurementRange,
                         testing::Values(RangeCase{1, 0.0004, "до 0.1B"}, RangeCase{2, 0.003, "до 1B"},
                                         RangeCase{3, 0.02, "до 10B"}),
                         [](const auto& info) { return "Code" + std::to_string(info.param.code); });

// 0 and 4 lie just outside the codes 1 to 3. The function needs neither bench nor panels, hence no
// fixture.
TEST(PermErrDiap, IsZeroForACodeTheRingNeverOffers) {
    EXPECT_EQ(permErrDiap(0), 0.0);
    EXPECT_EQ(permErrDiap(4), 0.0);
}

TEST_F(Measurement, TheRelaySwitchOfOnePageLeavesTheOther) {
    startOn(kCalibrated);

    press(panels.cp, CP_RELE_SWITCH);

    EXPECT_EQ(moduleRelay(), 1);
    EXPECT_EQ(relayOf(panels.cp, CP_RELE_SWITCH), 1);
    EXPECT_EQ(relayOf(panels.pp, PP_RELE_SWITCH), 0);
}

// Code 1 differs from the 3 expected on the other ring, so a choice copied across would show.
TEST_F(Measurement, TheRangeRingOfOnePageSetsTheModuleButNotTheOtherRing) {
    startOn(kCalibrated);

    pickRange(panels.cp, 1);

    ViInt16 code = 0;
    EXPECT_EQ(vortk6v_diap_q(mezSession, 4, &code), VI_SUCCESS);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(permErrCh[0], 0.0004);
    std::uint16_t ring = 0;
    GetCtrlVal(panels.pp, PP_DIAP, &ring);
    EXPECT_EQ(ring, 3);
}

TEST_F(Measurement, ChoosingAFileWithoutALogOnlyFillsTheField) {
    startOn(kCalibrated);
    const auto chosen = dir() / "chosen.log";
    // The answer is prepared before the press that asks for the file.
    popups_.chooseFile(QString::fromStdString(chosen.string()));

    press(panels.pp, PP_FILE_NAME_S);

    EXPECT_EQ(textOf(panels.pp, PP_FILE_NAME), chosen.string());
    EXPECT_FALSE(std::filesystem::exists(chosen));
    // Only the first measurement creates the file, as no log was open when the name was chosen.
    measure(0.5, 2);
    EXPECT_TRUE(std::filesystem::exists(chosen));
}

// With a log already open, the chosen name is compared with the current one. The title stands once
// per opening, so its count tells whether the file was opened again.
TEST_F(Measurement, TheSameFileAgainKeepsTheLogAndAnotherSwitchesAtOnce) {
    startOn(kCalibrated);
    measure(0.5, 2);
    const std::string title = utf8(protTitle);
    ASSERT_EQ(countOf(utf8(protocolFile()), title), 1u);

    popups_.chooseFile(QString::fromStdString(logPath().string()));
    press(panels.pp, PP_FILE_NAME_S);
    measure(0.5, 2);
    EXPECT_EQ(countOf(utf8(protocolFile()), title), 1u) << "not opened again";
    // Two measurements of four channels each, in the same file.
    EXPECT_EQ(verdictsOf(utf8(protocolFile())).size(), 8u);

    const auto other = dir() / "other.log";
    popups_.chooseFile(QString::fromStdString(other.string()));
    press(panels.pp, PP_FILE_NAME_S);
    EXPECT_TRUE(std::filesystem::exists(other)) << "opened at once";
    EXPECT_EQ(std::string(logFileName), other.string());
}

// Two measurements meet the same failure, but only one popup may appear. The eight verdicts in the
// log window show that both measurements were still logged there.
TEST_F(Measurement, AProtocolFileThatCannotBeOpenedIsSaidOnceAndTheLogStaysOnScreen) {
    startOn(kCalibrated);
    // The parent directory does not exist, so the file cannot be created.
    const auto unreachable = dir() / "no-such-directory" / "tk6v.log";
    enterText(panels.pp, PP_FILE_NAME, unreachable.string());
    popups_.acknowledge();

    measure(0.5, 2);
    measure(0.5, 2);

    EXPECT_EQ(popups_.shown().size(), 1u);
    EXPECT_EQ(popups_.unanswered(), 0);
    press(panels.pp, PP_SHOW_LOG);
    std::string box;
    // verdictsOf takes one text, so the lines of the box are joined again.
    for (const auto& line : logBox())
        box += line + "\n";
    EXPECT_EQ(verdictsOf(box).size(), 8u);
    EXPECT_FALSE(std::filesystem::exists(unreachable));
}

TEST_F(Measurement, AProtocolThatCannotBeWrittenIsSaidOnceOnTheStatusLineAndStandardError) {
    startOn(kCalibrated);
    measure(0.5, 2); // the log is open
    const std::string before = protocolFile();
    std::string err;
    {
        // With no room left the limit equals the log's present size, and its first further byte is
        // refused. The limit binds every file the process writes, so the block must end before the
        // log is expected to grow again.
        const FullDisk full(logPath(), 0);
        testing::internal::CaptureStderr();
        measure(0.5, 2);
        err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(statusLine(), "Ошибка записи в файл протокола: " + std::string(std::strerror(EFBIG)));
        EXPECT_EQ(textColorOf(panels.mp, MP_ERROR_MESSAGE), static_cast<int>(kErrorColor));
        // Reading the captured text ends the capture, so a second one is started and its text
        // appended. The count below then covers both failures.
        testing::internal::CaptureStderr();
        measure(0.5, 2);
        err += testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(protocolFile(), before) << "nothing torn";
    const std::string told =
        "p_tk6v: cannot write the protocol file " + logPath().string() + ": " + std::strerror(EFBIG);
    EXPECT_EQ(countOf(err, told), 1u) << err << "warning: " << bench().stateWarning();
    measure(0.5, 2);
    // Only the measurement made after the limit was lifted is added; the two that failed are not
    // written later.
    EXPECT_EQ(verdictsOf(utf8(protocolFile())).size(), verdictsOf(utf8(before)).size() + 4);
}

TEST_F(Measurement, AStateFileTheToolLeftUnreadableIsSaidAtTheNextStart) {
    startOn(kCalibrated);
    measure(0.5, 2); // the state file holds the calibrator
    const auto state = dir() / "state.json";
    // The temporary stream closes at the end of this statement, so the cut-off JSON is on disk
    // before the next measurement.
    std::ofstream(state, std::ios::binary | std::ios::trunc) << "{\"format\": 1,";

    testing::internal::CaptureStderr();
    // Two rounds, so that the count below proves the warning is not repeated. With the first
    // measurement they make 3 x 4 = 12 verdicts.
    for (int i = 0; i < 2; ++i) { // as measure() does, without storing a calibrator voltage
        press(panels.pp, PP_RELE_SWITCH);
        enter(panels.pp, PP_U, 0.5);
        press(panels.pp, PP_START);
    }
    const std::string err = testing::internal::GetCapturedStderr();

    const std::string told = "simulated bench state not applied: " + state.string() + ":";
    EXPECT_EQ(countOf(err, told), 1u) << err;
    EXPECT_EQ(verdictsOf(utf8(protocolFile())).size(), 12u) << "the bench measures on as it was";
}

// The second title at the end also shows that reopening appends: the text of the first opening is
// still there.
TEST_F(Measurement, SwitchingSlotsDiscardsTheLog) {
    startOn(kCalibrated);
    measure(0.5, 2);
    press(panels.pp, PP_SHOW_LOG);
    ASSERT_GT(op::panelNamed("CHLP"), 0);

    press(panels.mp, MP_MEZ_SELECT);

    EXPECT_EQ(op::panelNamed("CHLP"), 0);
    EXPECT_EQ(std::string(logFileName), "");
    measure(0.5, 2);
    EXPECT_EQ(countOf(utf8(protocolFile()), utf8(protTitle)), 2u) << "the next measurement opens the file afresh";
}

TEST_F(Measurement, AModuleStillBusyAfterTheSecondLogsNothingAndSaysNothing) {
    startOn(kCalibrated);
    measure(0.5, 2); // the log is open
    const std::string before = protocolFile();
    module().faults().conversionsStall = true;
    // Old messages are dealt with before the measurement, so the empty status line expected below
    // speaks for this measurement alone.
    letMessagesAge();
    checkErr(VI_SUCCESS);

    measure(0.5, 2);

    EXPECT_EQ(protocolFile(), before);
    EXPECT_EQ(statusLine(), "");
    // A completed measurement ends with the relay off, as the range test checks. This one stops
    // earlier, so module and button both stay on.
    EXPECT_EQ(moduleRelay(), 1) << "the relay stays as it was";
    EXPECT_EQ(relayOf(panels.pp, PP_RELE_SWITCH), 1);
}

// The log is open before the fault is set, so the unchanged file shows that a failed reading
// leaves not even a heading behind.
TEST_F(Measurement, AFailingBlockReadStopsTheMeasurementWithItsError) {
    startOn(kCalibrated);
    measure(0.5, 2);
    const std::string before = protocolFile();
    bench().addFault({sim::CarrierFunction::MReadBlock, VI_ERROR_IO, 0, "", 0});

    measure(0.5, 2);
    bench().clearFaults();

    EXPECT_EQ(protocolFile(), before);
    EXPECT_FALSE(statusLine().empty());
    EXPECT_EQ(textColorOf(panels.mp, MP_ERROR_MESSAGE), static_cast<int>(kErrorColor));
}

} // namespace
} // namespace tk6v::apptest
