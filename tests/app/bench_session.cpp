// Before Qt, whose slots keyword would break it.
#include "sim/bench/bench.h"

#include "tests/app/bench_session.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>

#include <unistd.h>

#include "app/si/instruments.h"
#include "app/si/select_dialog.h"
#include "app/t_tk6v/frame.h"
#include "app/t_tk6v/state.h"
#include "platform/text/cp1251.h"
#include "platform/ui/ui.h"
#include "resources/t_tk6v.h"

namespace tk6v::apptest {

namespace op = ui::op;
using namespace std::chrono_literals;

namespace {

// Needs a running test, as current_test_info is null outside one. The slashes in the names of
// parameterised tests would make subdirectories, so "Points/CalibrationPoint" becomes
// "Points_CalibrationPoint".
std::filesystem::path freshDirectory() {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    // The process id as well: another build tree may run the same test at once.
    const auto dir =
        std::filesystem::temp_directory_path() / ("tk6v-panels-" + name + "-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same name and process id left, as an old state.json
    // would be read back.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace

BenchSession::BenchSession() : dir_(freshDirectory()) {}

BenchSession::~BenchSession() {
    // The overload with an error code does not throw when the removal fails, as a destructor must
    // not.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void BenchSession::startOn(const std::string& moduleJson, int crateLA) {
    startOn(moduleJson, "0.0", crateLA);
}

void BenchSession::startOn(const std::string& moduleJson, const std::string& calibratorJson, int crateLA) {
    // Both JSON arguments are pasted in as they are, so each must be a complete JSON value. The
    // temporary stream closes at the end of this statement, so the file is complete before
    // useBenchFiles opens it.
    std::ofstream(dir_ / "bench.json") << R"({"crates": [{"mainframeLA": )" << crateLA
                                       << R"(, "devices": [{"slot": 5, "modelCode": "0x10D", "logicalAddress": 3,
              "carrier": {"name": "К.Б. №7", "calibrator": )"
                                       << calibratorJson << R"(, "slots": {"1": {"module": )" << moduleJson
                                       << "}}}}]}]}";
    useBenchFiles(dir_ / "bench.json", dir_ / "state.json");
    startProgram();
}

// The bench stays installed, so shutDown still has it while closing the session.
void BenchSession::endProgram() {
    shutDown();
    op::discardAll();
    resetAppState();
    std::fill(std::begin(Instruments), std::end(Instruments), InstrRecord{});
    CurrentInstr = nullptr;
}

void BenchSession::restart() {
    endProgram();
    // The bench is built anew from its files, so only what they hold carries over to the next run.
    useBenchFiles(dir_ / "bench.json", dir_ / "state.json");
    startProgram();
}

void BenchSession::startInDemoMode() {
    useBench(kNoCarrierBench);
    // Queued before startUp, which shows the popup and waits for its answer.
    popups_.acknowledge();
    ASSERT_EQ(startUp(0, nullptr), 0);
    enterText(panels.pp, PP_FILE_NAME, logPath().string());
}

void BenchSession::startProgram() {
    // Queued before startUp, because the dialog waits inside it. The dialog is looked up only when
    // the action runs, and item 0 is the bench's one carrier.
    later([] { op::enterOnItem(siDialog().panel, siDialog().list, 0); });
    ASSERT_EQ(startUp(0, nullptr), 0);
    ASSERT_NE(mezSession, VI_NULL);
    enterText(panels.pp, PP_FILE_NAME, logPath().string());
}

sim::Module& BenchSession::module() {
    return *bench().module(0, 1);
}

void BenchSession::setCalibrator(double volts) {
    bench().setCalibratorVolts(0, volts);
}

void BenchSession::showPage(int panel) {
    if (panel == panels.cp || panel == panels.pp) {
        // A failed assertion leaves only this helper; the calling action still goes on to its own
        // check.
        ASSERT_TRUE(op::selectTab(panels.mp, panels.tab, panel == panels.cp ? 0 : 1));
    }
}

void BenchSession::press(int panel, int control) {
    showPage(panel);
    ASSERT_TRUE(op::press(panel, control)) << "control " << control << " of panel " << panel;
}

void BenchSession::enter(int panel, int control, double value) {
    showPage(panel);
    // Seventeen significant digits bring a double back unchanged.
    ASSERT_TRUE(op::type(panel, control, QString::number(value, 'g', 17)));
}

void BenchSession::enterText(int panel, int control, const std::string& utf8Text) {
    showPage(panel);
    ASSERT_TRUE(op::type(panel, control, QString::fromStdString(utf8Text)));
}

void BenchSession::pickRange(int panel, int rangeCode) {
    showPage(panel);
    // Range codes count from 1 and list items from 0: code 3 picks item 2.
    ASSERT_TRUE(op::pick(panel, panel == panels.cp ? CP_DIAP : PP_DIAP, rangeCode - 1));
}

// No range is picked, as the page takes it from the entered U.
void BenchSession::calibratePoint(double volts) {
    setCalibrator(volts);
    press(panels.cp, CP_RELE_SWITCH);
    enter(panels.cp, CP_U, volts);
    press(panels.cp, CP_START);
    press(panels.cp, CP_INPUT_VAL);
}

void BenchSession::measure(double volts, int rangeCode) {
    setCalibrator(volts);
    pickRange(panels.pp, rangeCode);
    press(panels.pp, PP_RELE_SWITCH);
    enter(panels.pp, PP_U, volts);
    press(panels.pp, PP_START);
}

float BenchSession::coefficient(int row, int column) {
    float value = 0;
    // MakePoint takes the column first, so coefficient(2, 3) reads row 2 of channel 3's column.
    EXPECT_GE(GetTableCellVal(panels.cp, CP_TABLE, MakePoint(column, row), &value), 0);
    return value;
}

std::string BenchSession::statusLine() {
    return textOf(panels.mp, MP_ERROR_MESSAGE);
}

std::string BenchSession::protocolFile() {
    // Binary mode keeps the bytes as written; a missing file gives an empty string.
    std::ifstream in(logPath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> BenchSession::logBox() {
    std::vector<std::string> lines;
    const int chlp = op::panelNamed("CHLP");
    int count = 0;
    if (chlp <= 0 || GetNumTextBoxLines(chlp, CHLP_LOG, &count) < 0)
        return lines;
    for (int i = 0; i < count; ++i) {
        char line[4096] = {};
        GetTextBoxLine(chlp, CHLP_LOG, i, line, sizeof line);
        lines.push_back(utf8(line));
    }
    return lines;
}

void BenchSession::letMessagesAge() {
    // Moves the manual clock, so no real time is spent waiting.
    clock_.advance(2s);
}

std::vector<std::string> verdictsOf(const std::string& utf8Text) {
    // The two words cannot be confused: "Не норма" has a small letter where "Норма" has a capital,
    // so the shorter one is not found inside the longer.
    static const std::regex verdict("Не норма|Норма");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(utf8Text.begin(), utf8Text.end(), verdict); it != std::sregex_iterator(); ++it)
        out.push_back(it->str());
    return out;
}

} // namespace tk6v::apptest
