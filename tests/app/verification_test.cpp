// The verification page: each check chosen on TP, started with "Ввести",
// its entry popup answered through the real widgets, and the section it
// writes checked in the protocol file's Windows-1251 bytes.

#include "sim/bench/bench.h"
#include "tests/app/app_test_support.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "app/si/select_dialog.h"
#include "app/t_tk6v/frame.h"
#include "app/t_tk6v/state.h"
#include "app/t_tk6v/status_line.h"
#include "app/t_tk6v/verification_run.h"
#include "driver/vortk6v.h"
#include "platform/clock/clock.h"
#include "platform/text/cp1251.h"
#include "platform/ui/operator.h"
#include "platform/ui/ui.h"
#include "platform/ui/utility.h"
#include "resources/t_tk6v.h"

namespace {

namespace fs = std::filesystem;
namespace op = tk6v::ui::op;
using tk6v::apptest::kNoCarrierBench;
using tk6v::apptest::textColorOf;
using tk6v::apptest::textOf;
using tk6v::apptest::utf8;
using tk6v::ui::op::PopupScript;
using namespace std::chrono_literals;

// Closing texts on the status line. The second shows at once after a cancelled popup or a timeout,
// but after a driver error it has to wait until the error's text has stood its second.
constexpr const char* kDone = "проверка выполнена";
constexpr const char* kNotDone = "проверка не выполнена";
// The module the program opens on the default bench: slot 2 of the VXI carrier.
constexpr std::size_t kCarrier = 0;
constexpr int kModuleSlot = 2;

constexpr const char* kFromCrateHeadings = "\nПроверка электрической прочности и сопротивления изоляции\n"
                                           "гальванической развязки измерительных частей канала от корпуса крейта.\n";
// Ends in an empty line, which the heading above does not. sections() is compared as one whole
// string, so that difference counts.
constexpr const char* kBetweenInputsHeadings = "\nПроверка электрической прочности и сопротивления изоляции\n"
                                               "гальванической развязки входных линий в выключенном состоянии.\n\n";
// The sum follows from the popup's default values: 0.5 A x 5 V + 0.3 A x 12 V = 2.5 + 3.6 = 6.1 W.
constexpr const char* kSupplyDefaults =
    "\nПроверка токов, потребляемых по цепям питания\nи суммарной потребляемой мощности.\n"
    "Iп(5В)=0.5 А, Uп(5В)=5 B\n"
    "Iп(12В)=0.3 А, Uп(12В)=12 B\n"
    "Pсум=6.1 Вт\n";
// Ends its line, and periodLine() begins with another line end, so an empty line stands between
// the two.
constexpr const char* kPeriodHeading = "\nПроверка периода семплирования\n";

// Read in binary mode, so line ends and Windows-1251 bytes arrive as they lie on disk. A file that
// does not exist gives an empty string, not an error.
std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Time and period are passed as text because their formatting is under test too: a typed 0.1 has
// to come out as "0.10".
std::string periodLine(const std::string& seconds, int samples, const std::string& period) {
    return "\n время измерения " + seconds + "с, кол-во семплов " + std::to_string(samples) +
           ", измеренный период семплирования " + period + "с\n";
}

// Asks the driver without a session, so the expected text can also be had in demo mode, where none
// is open.
std::string messageOf(ViStatus s) {
    char text[VORTK6V_TEXT_SIZE] = {};
    vortk6v_error_message(VI_NULL, s, text);
    return utf8(text);
}

// The manual clock with a look after every wait: what the module does while
// the program waits for it.
class WatchedClock final : public tk6v::clock::Clock {
public:
    // Keeps only a reference, so the base clock has to outlive this one.
    explicit WatchedClock(tk6v::clock::ManualClock& base) : base_(base) {}
    tk6v::clock::Duration now() const override { return base_.now(); }
    // Time moves first and the look comes second, so now() inside afterWait already includes the
    // wait. The moment the wait began is now() minus its argument.
    void sleepFor(tk6v::clock::Duration d) override {
        base_.advance(d);
        if (afterWait)
            afterWait(d);
    }
    bool isManual() const override { return true; }

    // May stay empty; waits then pass without a look.
    std::function<void(tk6v::clock::Duration)> afterWait;

private:
    // The time itself is held here alone, so clock_.advance() in a test and a wait through this
    // clock move the same time.
    tk6v::clock::ManualClock& base_;
};

// Drives the verification page the way the operator does. A test calls start(), prepares a
// PopupScript for the popups it expects, then choose() and run(), and reads the outcome from the
// protocol file, the status line and the simulated module. The script has to exist before run(),
// because the popups open inside that call.
class Verification : public tk6v::apptest::AppTest {
protected:
    // Process id and test name keep tests running side by side out of each other's directory, and
    // the removal clears what an earlier process with the same id left. A parameterised test has a
    // slash in its name, so the path gains a level and create_directories is needed to make both.
    Verification() {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("verification_test_" + std::to_string(::getpid()) + "_" + test->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~Verification() override { fs::remove_all(dir_); }

    // Starts the program on the bench, picks the first carrier (or acknowledges
    // the demo popup), turns to the verification page and names the protocol file.
    void start() {
        // The demo popup opens inside startUp, so its answer is prepared first, and the script
        // lives only as long as that call.
        if (demo_) {
            PopupScript demoPopup;
            demoPopup.acknowledge();
            ASSERT_EQ(startUp(0, nullptr), 0);
        } else {
            // Queued before startUp, because the carrier dialog it answers opens inside that call.
            later([] { op::enterOnItem(siDialog().panel, siDialog().list, 0); });
            ASSERT_EQ(startUp(0, nullptr), 0);
            // A null session would mean a start without the module, and the checks can succeed in
            // that state too, so it has to be caught here.
            ASSERT_NE(mezSession, VI_NULL);
        }
        title_ = utf8(protTitle);
        const QString file = QString::fromStdString(protocolFile().string());
        ASSERT_TRUE(op::selectTab(panels.mp, panels.tab, 1));
        // The same name goes into both pages, so that measurements started on PP and checks
        // started on TP end up in one file.
        ASSERT_TRUE(op::type(panels.pp, PP_FILE_NAME, file));
        ASSERT_TRUE(op::selectTab(panels.mp, panels.tab, 2));
        ASSERT_TRUE(op::type(panels.tp, TP_FILE_NAME, file));
        title_ = utf8(protTitle);
    }
    void startInDemoMode() {
        // The bench is changed before start(), since the program looks for carriers while
        // starting. The flag makes start() expect the demo popup in place of the carrier dialog.
        useBench(kNoCarrierBench);
        demo_ = true;
        start();
    }

    // A Cyrillic name, so a path outside ASCII goes through the page's field and the file calls in
    // these tests.
    fs::path protocolFile() const { return dir_ / "протокол.log"; }
    // The protocol after its title, in UTF-8; asserts the bytes are the title's first.
    std::string sections() const {
        const std::string text = utf8(bytesOf(protocolFile()));
        // Because of this check, a test that expects no sections still demands that the title was
        // written: a missing file fails here.
        EXPECT_EQ(text.substr(0, title_.size()), title_);
        // A text shorter than the title would make substr throw, so it yields an empty string and
        // the failed expectation above tells the story.
        return text.size() < title_.size() ? std::string{} : text.substr(title_.size());
    }

    // Picks a check on the page: 4 is only offered by RING_2, which the
    // layout hides, so it is shown first.
    void choose(int check) {
        if (check == 4) {
            SetCtrlAttribute(panels.tp, TP_RING_2, ATTR_VISIBLE, 1);
            ASSERT_TRUE(op::pick(panels.tp, TP_RING_2, 3));
            return;
        }
        // The ring lists checks 1, 2, 3 and 8 in that order: check 3 is index 2, and check 8 is
        // index 3 because 4 is not among them.
        const int index = check == 8 ? 3 : check - 1;
        ASSERT_TRUE(op::pick(panels.tp, TP_RING, index));
    }
    // Presses "Ввести" once the last message has stood its second, so the
    // closing text of the run can show.
    void run() {
        clock_.advance(2s);
        ASSERT_TRUE(op::press(panels.tp, TP_INPUT));
    }
    // The field is shown only with check 8 chosen, so call choose(8) first.
    void typeTestTime(const char* seconds) { ASSERT_TRUE(op::type(panels.tp, TP_INPUT8_1, seconds)); }

    std::string status() const { return textOf(panels.mp, MP_ERROR_MESSAGE); }
    double samplePeriodShown() const {
        // Starts from a value the control does not show in these tests, so a read that fails
        // cannot pass for a result. The readers below do the same with 9 and -1.
        double v = -1;
        GetCtrlVal(panels.mp, MP_SAMPLE_P, &v);
        return v;
    }
    std::uint16_t relaySwitch(int panel, int control) const {
        std::uint16_t v = 9;
        GetCtrlVal(panel, control, &v);
        return v;
    }
    // Asks the module through the driver and not the panel, so tests can check relay and switches
    // separately. It needs an open session, so it is not for demo mode.
    ViInt16 inputRelay() const {
        ViInt16 on = -1;
        EXPECT_EQ(vortk6v_input_trigger_q(mezSession, &on), VI_SUCCESS);
        return on;
    }
    bool waitSignShown() const {
        // A failed read leaves -1, which counts as shown, so a test that expects the sign hidden
        // fails instead of passing by accident.
        int visible = -1;
        GetCtrlAttribute(panels.tp, TP_INPUT8_2, ATTR_VISIBLE, &visible);
        return visible != 0;
    }
    // This and module() dereference what the bench returns, so they need a bench with a module in
    // slot 2 of its first carrier; the demo bench does not serve.
    tk6v::sim::SlotAcquisition& acquisition() { return *bench().acquisition(kCarrier, kModuleSlot); }
    tk6v::sim::Module& module() { return *bench().module(kCarrier, kModuleSlot); }

    // Closes the input relay with the switch of PP, as the operator does.
    void closeRelay() {
        // The switch is on page PP, so the tab is changed for the press and changed back, because
        // choose() and run() work on TP.
        ASSERT_TRUE(op::selectTab(panels.mp, panels.tab, 1));
        ASSERT_TRUE(op::press(panels.pp, PP_RELE_SWITCH));
        ASSERT_TRUE(op::selectTab(panels.mp, panels.tab, 2));
        // Asked of the module itself, so a test that later expects an open relay is known to have
        // started from a closed one.
        ASSERT_EQ(inputRelay(), 1);
    }

    fs::path dir_;
    std::string title_;
    bool demo_ = false;
};

// Answers an entry popup: fills cells of its table, then presses a button.
struct Entry {
    int table;
    int column;
    std::vector<const char*> values; // rows from 1; null leaves a row as it is
    int button;
};

// The entry is captured by value, because the temporary it is made from is gone when the popup
// opens. Index 0 is row 1: {nullptr, "20"} leaves row 1 alone and writes 20 into row 2.
std::function<void(int)> answer(Entry e) {
    return [e](int popup) {
        for (std::size_t row = 0; row < e.values.size(); ++row)
            if (e.values[row] != nullptr) {
                // EXPECT and not ASSERT: an ASSERT would leave the lambda before the button is
                // pressed, and the popup would stay open.
                EXPECT_TRUE(op::editCell(popup, e.table, static_cast<int>(row) + 1, e.column, e.values[row]));
            }
        EXPECT_TRUE(op::press(popup, e.button));
    };
}

// No cell is touched, so what gets confirmed is what the popup starts with.
std::function<void(int)> press(int button) {
    return [button](int popup) { EXPECT_TRUE(op::press(popup, button)); };
}

// The operator takes their time over a popup, then presses a button.
std::function<void(int)> pressAfter(tk6v::clock::ManualClock& clock, int button) {
    // The clock is held by reference and has to outlive the script. The half minute passes with
    // the popup still open, which matters for check 4, where the module is running behind it.
    return [&clock, button](int popup) {
        clock.advance(30s);
        EXPECT_TRUE(op::press(popup, button));
    };
}

// --- the page

TEST_F(Verification, TheTestTimeShowsOnlyWhileTheSamplingPeriodIsChosen) {
    start();
    int visible = -1;
    GetCtrlAttribute(panels.tp, TP_INPUT8_1, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 0);

    choose(8);
    GetCtrlAttribute(panels.tp, TP_INPUT8_1, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 1);
    // 25 microseconds, which is 400 ticks of the 16 MHz clock.
    EXPECT_EQ(samplePeriodShown(), 2.5e-05);
    EXPECT_EQ(testType, 8);

    choose(3);
    GetCtrlAttribute(panels.tp, TP_INPUT8_1, ATTR_VISIBLE, &visible);
    EXPECT_EQ(visible, 0);
    EXPECT_FALSE(waitSignShown());
    EXPECT_EQ(testType, 3);
}

TEST_F(Verification, ChoosingAnInsulationCheckOpensTheRelayAndTurnsBothSwitchesOff) {
    start();
    closeRelay();
    ASSERT_EQ(relaySwitch(panels.pp, PP_RELE_SWITCH), 1);
    // Set directly, so that the CP switch is sure to be on before the choice; otherwise its check
    // below could pass with nothing having been turned off.
    SetCtrlVal(panels.cp, CP_RELE_SWITCH, 1);

    choose(2);

    EXPECT_EQ(inputRelay(), 0);
    EXPECT_EQ(relaySwitch(panels.pp, PP_RELE_SWITCH), 0);
    EXPECT_EQ(relaySwitch(panels.cp, CP_RELE_SWITCH), 0);
}

TEST_F(Verification, ChoosingAnInsulationCheckWithoutAModuleReportsItAndLeavesTheSwitches) {
    startInDemoMode();
    // Turned on first, so that "left alone" can be told from "turned off".
    SetCtrlVal(panels.pp, PP_RELE_SWITCH, 1);

    choose(1);

    // The choice is recorded even though opening the relay failed.
    EXPECT_EQ(testType, 1);
    EXPECT_EQ(status(), messageOf(VI_ERROR_INV_OBJECT));
    EXPECT_EQ(textColorOf(panels.mp, MP_ERROR_MESSAGE), static_cast<int>(kErrorColor));
    EXPECT_EQ(relaySwitch(panels.pp, PP_RELE_SWITCH), 1);
}

TEST_F(Verification, ChoosingACheckClearsAnOldMessageInWhite) {
    start();
    // A message holds the line for a second. This wait lets the warning show, and the one after it
    // lets the choice clear the warning.
    clock_.advance(2s);
    checkErr(VORTK6V_WARN_INPUT_RELAYS);
    ASSERT_EQ(status(), messageOf(VORTK6V_WARN_INPUT_RELAYS));
    clock_.advance(2s);
    choose(3);
    EXPECT_EQ(status(), "");
    EXPECT_EQ(textColorOf(panels.mp, MP_ERROR_MESSAGE), static_cast<int>(kInfoColor));
}

// --- checks 1 and 2: insulation typed in by the operator

TEST_F(Verification, InsulationFromTheCrateWritesTheChannelsAboveZero) {
    start();
    PopupScript script;
    // Rows are channels 1 to 4. Both 0 and -1 have to be left out, so the limit is "above zero"
    // and not merely "not zero".
    script.onPanel(answer({P2_TABLE, 2, {"500", "0", "300", "-1"}, P2_OK_2}));
    choose(1);
    run();

    EXPECT_EQ(sections(), std::string(kFromCrateHeadings) +
                              "Канал 1 сопротивление изоляции не менее 500 мОм U испыт. 200 В\n"
                              "Канал 3 сопротивление изоляции не менее 300 мОм U испыт. 200 В\n");
    EXPECT_EQ(status(), kDone);
    // The confirmation is taken back after the run, so it cannot count for the next popup.
    EXPECT_EQ(vpConfirmed, 0);
}

TEST_F(Verification, InsulationBetweenInputsNamesThePairsAboveZero) {
    start();
    PopupScript script;
    // The table has a row for each of the six pairs of four channels: row 2 is 1 - 3 and row 6 is
    // 3 - 4.
    script.onPanel(answer({VP_TABLE, 3, {nullptr, "20", nullptr, nullptr, nullptr, "1000"}, VP_OK_2}));
    choose(2);
    run();

    EXPECT_EQ(sections(), std::string(kBetweenInputsHeadings) +
                              "между каналами 1 - 3 сопротивление изоляции не менее 20 мОм  U испыт. 150 В\n"
                              "между каналами 3 - 4 сопротивление изоляции не менее 1000 мОм  U испыт. 150 В\n");
    EXPECT_EQ(status(), kDone);
}

TEST_F(Verification, InsulationBetweenInputsAllZeroWritesOnlyTheHeadings) {
    start();
    PopupScript script;
    script.onPanel(press(VP_OK_2));
    choose(2);
    run();
    // A confirmed popup with nothing measured still leaves its headings, unlike a cancelled one,
    // which writes nothing.
    EXPECT_EQ(sections(), kBetweenInputsHeadings);
}

TEST_F(Verification, TwoConfirmedRunsWriteTwoSections) {
    start();
    PopupScript script;
    // The second answer writes 0 over row 1, so the result does not depend on whether the popup
    // remembers the 100 of the first run.
    script.onPanel(answer({P2_TABLE, 2, {"100"}, P2_OK_2})).onPanel(answer({P2_TABLE, 2, {"0", "200"}, P2_OK_2}));
    choose(1);
    run();
    run();

    EXPECT_EQ(sections(), std::string(kFromCrateHeadings) +
                              "Канал 1 сопротивление изоляции не менее 100 мОм U испыт. 200 В\n" + kFromCrateHeadings +
                              "Канал 2 сопротивление изоляции не менее 200 мОм U испыт. 200 В\n");
}

// --- cancelling an entry popup

struct CancelCase {
    const char* name;
    int check;
    int cancelButton;
    double samplePeriodAfter; // SAMPLE_P of MP after the run, check 8 chosen before
};

// Found by GoogleTest when it prints a parameter, so a failure shows the case's name and not its
// raw bytes.
void PrintTo(const CancelCase& c, std::ostream* os) {
    *os << c.name;
}

// Check 4 sets the module up before its popup opens, so SAMPLE_P has moved to 0.0002 even when the
// operator cancels. Checks 1 and 2 leave the value that check 8 put there.
const CancelCase kCancelCases[] = {
    {"InsulationFromTheCrate", 1, P2_COMMANDBUTTON_2, 2.5e-05},
    {"InsulationBetweenInputs", 2, VP_COMMANDBUTTON_2, 2.5e-05},
    {"SupplyPower", 4, P1_COMMANDBUTTON_2, 0.0002},
};

// Takes WithParamInterface and not TestWithParam, because Verification already brings the test
// base class and a second one would clash.
class CancelledEntry : public Verification, public testing::WithParamInterface<CancelCase> {};

TEST_P(CancelledEntry, LeavesTheProtocolUntouched) {
    const CancelCase& c = GetParam();
    start();
    // Puts 2.5e-05 into SAMPLE_P, so it can be seen whether the cancelled check changed it.
    choose(8);
    PopupScript script;
    script.onPanel(pressAfter(clock_, c.cancelButton));
    choose(c.check);
    run();

    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(sections(), "");
    EXPECT_EQ(vpConfirmed, 0);
    EXPECT_EQ(status(), kNotDone);
    EXPECT_EQ(samplePeriodShown(), c.samplePeriodAfter);
    // Matters for check 4 above all: its module was acquiring while the popup stood open, and
    // cancelling has to stop it.
    EXPECT_FALSE(acquisition().acquiring());
}

// The case name becomes part of the test's name, which allows only letters, digits and
// underscores, and through it part of the directory's path.
INSTANTIATE_TEST_SUITE_P(Popups, CancelledEntry, testing::ValuesIn(kCancelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- check 3: the self-test

TEST_F(Verification, MainCharacteristicsRecordTheSelfTestText) {
    start();
    choose(3);
    run();
    EXPECT_EQ(sections(), "\nПроверка основных технических характеристик.\nСамоконтроль завершен успешно\n");
    EXPECT_EQ(status(), kDone);
}

TEST_F(Verification, AFileChosenOnThePageTakesTheChecks) {
    start();
    const fs::path chosen = dir_ / "выбранный.log";
    PopupScript files;
    files.chooseFile(QString::fromStdString(chosen.string()));

    ASSERT_TRUE(op::press(panels.tp, TP_FILE_NAME_S));
    EXPECT_EQ(textOf(panels.tp, TP_FILE_NAME), chosen.string());
    // Both pages take the new name, so later measurements go to the same file as the checks.
    EXPECT_EQ(textOf(panels.pp, PP_FILE_NAME), chosen.string());
    choose(3);
    run();

    EXPECT_EQ(status(), kDone);
    EXPECT_EQ(utf8(bytesOf(chosen)),
              title_ + "\nПроверка основных технических характеристик.\nСамоконтроль завершен успешно\n");
    EXPECT_FALSE(fs::exists(protocolFile())) << "nothing went to the file the page named before";
}

TEST_F(Verification, AFailingSelfTestWritesNothingAndLeavesTheRelayOpen) {
    start();
    closeRelay();
    choose(3);
    // Set after the check is chosen, so that the run is what meets the fault.
    module().faults().conversionsStall = true;
    run();

    EXPECT_EQ(sections(), "");
    EXPECT_EQ(status(), messageOf(VORTK6V_ERROR_SELF_TEST));
    EXPECT_EQ(textColorOf(panels.mp, MP_ERROR_MESSAGE), static_cast<int>(kErrorColor));
    EXPECT_EQ(inputRelay(), 0);
    EXPECT_EQ(relaySwitch(panels.pp, PP_RELE_SWITCH), 0);
}

struct LineEndCase {
    std::size_t length;
    std::size_t kept; // characters of the text before the line end
};

void PrintTo(const LineEndCase& c, std::ostream* os) {
    *os << c.length << " characters";
}

// Needs neither the program nor the bench, so it does not build on Verification.
class SelfTestTextLineEnd : public testing::TestWithParam<LineEndCase> {};

TEST_P(SelfTestTextLineEnd, IsCutToTheBufferNeverOverrun) {
    // On the heap, so a write past the buffer is caught by the address sanitizer.
    auto text = std::make_unique<char[]>(VORTK6V_TEXT_SIZE);
    // The length may be 255 at most, so that the terminator on the next line still falls inside
    // the buffer.
    std::memset(text.get(), 'x', GetParam().length);
    text[GetParam().length] = '\0';
    withLineEnd(text.get(), VORTK6V_TEXT_SIZE);
    // With 256 bytes, 254 characters, the line end and the terminator just fit. At 255 the last
    // character gives way to the line end.
    EXPECT_EQ(std::string(text.get()), std::string(GetParam().kept, 'x') + "\n");
}

INSTANTIATE_TEST_SUITE_P(Lengths, SelfTestTextLineEnd,
                         testing::Values(LineEndCase{0, 0}, LineEndCase{29, 29}, LineEndCase{254, 254},
                                         LineEndCase{255, 254}));

// --- check 4: supply currents while the module runs

TEST_F(Verification, SupplyPowerWithTheDefaultsWhileTheModuleRuns) {
    start();
    bool acquiringMeanwhile = false;
    PopupScript script;
    script.onPanel([&](int popup) {
        // Noted while the popup is open, because the module is already stopped when run() returns.
        acquiringMeanwhile = acquisition().acquiring();
        clock_.advance(30s); // the operator measures the currents
        op::press(popup, P1_OK);
    });
    choose(4);
    run();

    EXPECT_EQ(sections(), kSupplyDefaults);
    EXPECT_EQ(status(), kDone);
    EXPECT_TRUE(acquiringMeanwhile);
    EXPECT_EQ(acquisition().mode(), tk6v::sim::SlotAcquisition::kModeCycle);
    EXPECT_EQ(acquisition().packetSize(), 1000);
    EXPECT_FALSE(acquisition().acquiring());
    EXPECT_EQ(inputRelay(), 0);
    EXPECT_EQ(relaySwitch(panels.cp, CP_RELE_SWITCH), 0);
}

TEST_F(Verification, SupplyPowerTakesTheTypedValues) {
    start();
    PopupScript script;
    script.onPanel([](int popup) {
        EXPECT_TRUE(op::type(popup, P1_I_12, "250"));
        EXPECT_TRUE(op::type(popup, P1_U_12, "12.1"));
        EXPECT_TRUE(op::type(popup, P1_I_5, "420"));
        EXPECT_TRUE(op::type(popup, P1_U_5, "4.95"));
        op::press(popup, P1_OK);
    });
    choose(4);
    run();
    // Currents are typed in milliamperes and written in amperes: 420 becomes 0.42 and 250 becomes
    // 0.25. The sum is 0.42 x 4.95 + 0.25 x 12.1 = 2.079 + 3.025 = 5.104 W.
    EXPECT_EQ(sections(), "\nПроверка токов, потребляемых по цепям питания\nи суммарной потребляемой мощности.\n"
                          "Iп(5В)=0.42 А, Uп(5В)=4.95 B\n"
                          "Iп(12В)=0.25 А, Uп(12В)=12.1 B\n"
                          "Pсум=5.104 Вт\n");
}

TEST_F(Verification, ADriverFailureInSupplyPowerWritesNothingAndLeavesTheRelayOpen) {
    start();
    closeRelay();
    // Hits the set-up of the module, which comes before the popup, so the script below has no
    // answers and must stay unused.
    bench().addFault({tk6v::sim::CarrierFunction::MPacketSize, VI_ERROR_IO, 0, "", 0});
    PopupScript script;
    choose(4);
    run();

    EXPECT_TRUE(script.shown().empty()) << "the popup is not shown";
    EXPECT_EQ(sections(), "");
    EXPECT_EQ(status(), messageOf(VI_ERROR_IO));
    EXPECT_EQ(inputRelay(), 0);
    EXPECT_EQ(relaySwitch(panels.pp, PP_RELE_SWITCH), 0);
    EXPECT_EQ(relaySwitch(panels.cp, CP_RELE_SWITCH), 0);
    // The period had been set before the failing step and is not put back.
    EXPECT_EQ(samplePeriodShown(), 0.0002);
}

// --- check 8: the sampling period

TEST_F(Verification, SamplingPeriodOverATenthOfASecond) {
    start();
    choose(8);
    typeTestTime("0.1");
    // The module reports its end 0.1002 s after the start.
    WatchedClock watched(clock_);
    // Declared after the watched clock, so it is destroyed first and the program does not keep a
    // clock that is gone.
    tk6v::clock::ScopedClock useWatched(watched);
    // Conversions are held back from the start, so the test and not the simulation decides when
    // the module ends.
    module().faults().conversionsStall = true;
    // Below zero means that the module has not been seen running yet.
    tk6v::clock::Duration started{-1};
    watched.afterWait = [&](tk6v::clock::Duration waited) {
        // The look comes after the wait, so the start is put at the beginning of the first wait
        // that finds the module running.
        if (started.count() < 0 && acquisition().acquiring())
            started = watched.now() - waited;
        if (started.count() >= 0 && watched.now() - started >= 100'200us)
            module().faults().conversionsStall = false;
    };
    run();

    // 0.1 s at 25 microseconds is 4000 samples. The measured 0.1002 s divided by 4000 gives
    // 2.505e-05, so the line shows the measured period and not the nominal one.
    EXPECT_EQ(sections(), kPeriodHeading + periodLine("0.10", 4000, "2.505e-05"));
    EXPECT_EQ(acquisition().blockSize(), 4000);
    EXPECT_FALSE(waitSignShown());
    EXPECT_EQ(samplePeriodShown(), 0.0002);
}

TEST_F(Verification, SamplingPeriodShowsTheWaitSignWhileTheModuleRuns) {
    start();
    choose(8);
    typeTestTime("0.5");
    WatchedClock watched(clock_);
    tk6v::clock::ScopedClock useWatched(watched);
    bool shownMeanwhile = false;
    // Remembered once seen, because the sign is hidden again by the time run() returns.
    watched.afterWait = [&](tk6v::clock::Duration) { shownMeanwhile = shownMeanwhile || waitSignShown(); };
    run();
    EXPECT_TRUE(shownMeanwhile);
    EXPECT_FALSE(waitSignShown());
    EXPECT_EQ(sections(), kPeriodHeading + periodLine("0.50", 20000, "2.5e-05"));
}

// Each look wakes the program: over a second the module is looked at a few
// dozen times, not hundreds, and the recorded end is still the true one.
TEST_F(Verification, SamplingPeriodLooksAtTheModuleOnlyNearItsEnd) {
    start();
    choose(8);
    typeTestTime("1");
    WatchedClock watched(clock_);
    tk6v::clock::ScopedClock useWatched(watched);
    int waitsWhileAcquiring = 0;
    // Counts the waits after which the module is still running, so the one that sees the end is
    // left out.
    watched.afterWait = [&](tk6v::clock::Duration) { waitsWhileAcquiring += acquisition().acquiring() ? 1 : 0; };
    run();

    EXPECT_EQ(sections(), kPeriodHeading + periodLine("1.00", 40000, "2.5e-05"));
    // Evenly spaced, 40 looks in the one second would be 25 ms apart.
    EXPECT_LE(waitsWhileAcquiring, 40);
}

TEST_F(Verification, SamplingPeriodOverTenSecondsIsWithinAThousandthOfTheTrueTime) {
    // The default bench's carrier holds the 400 000 samples of the default test time.
    start();
    choose(8);
    // The last of the 400 000 samples is taken 399 + 399 999 x 400 ticks of 16 MHz after the start.
    const double trueTime = (399.0 + 399'999.0 * 400.0) / 16e6;
    run();

    const std::string text = sections();
    const std::string prefix = std::string(kPeriodHeading) + "\n время измерения ";
    ASSERT_EQ(text.substr(0, prefix.size()), prefix);
    const std::string periodMark = "измеренный период семплирования ";
    const auto at = text.find(periodMark);
    ASSERT_NE(at, std::string::npos);
    // stod stops at the unit after the number, so the rest of the line needs no cutting.
    const double period = std::stod(text.substr(at + periodMark.size()));
    EXPECT_NE(text.find("кол-во семплов 400000,"), std::string::npos);
    EXPECT_NEAR(period * 400000, trueTime, 1e-3 * trueTime);
    // The true time is 159 999 999 ticks, 62.5 ns short of 10 s, so a printed 2.5e-05, which gives
    // 10 s, still passes.
    EXPECT_GE(period * 400000, trueTime) << "the end is seen after it happens, never before";
}

TEST_F(Verification, AModuleThatNeverEndsTimesOutWithNothingWritten) {
    start();
    closeRelay();
    choose(8);
    typeTestTime("1");
    module().faults().conversionsStall = true;
    const double before = Timer();
    run();

    EXPECT_EQ(sections(), "");
    // A timeout has no driver error to show first, so the closing text appears at once.
    EXPECT_EQ(status(), kNotDone);
    EXPECT_FALSE(acquisition().acquiring());
    EXPECT_FALSE(waitSignShown());
    EXPECT_EQ(inputRelay(), 0);
    EXPECT_EQ(relaySwitch(panels.pp, PP_RELE_SWITCH), 0);
    EXPECT_EQ(samplePeriodShown(), 0.0002);
    EXPECT_NEAR(Timer() - before, 2.0 + 2.0, 0.1) << "two seconds before the press, twice the test time after";
}

struct CountCase {
    const char* name;
    const char* testTime;
};

void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.name;
}

// At 25 microseconds a sample these give 0.8 of a sample, 4 x 10^10, and 2 147 520 000. The last
// would fit 32 unsigned bits but is above the signed limit of 2 147 483 647.
const CountCase kCountCases[] = {
    {"BelowOneSample", "0.00002"},
    {"CountBeyond32Bits", "1000000"},
    {"CountBeyondTheDriversRange", "53688"},
};

class SampleCountOutOfRange : public Verification, public testing::WithParamInterface<CountCase> {};

TEST_P(SampleCountOutOfRange, TakesTheFailurePath) {
    start();
    closeRelay();
    choose(8);
    typeTestTime(GetParam().testTime);
    // Kept from before the run, so that any count written to the carrier, even a wrapped one,
    // shows as a change.
    const std::int32_t blockBefore = acquisition().blockSize();
    run();

    EXPECT_EQ(sections(), "");
    EXPECT_EQ(status(), messageOf(VI_ERROR_PARAMETER2));
    EXPECT_EQ(textColorOf(panels.mp, MP_ERROR_MESSAGE), static_cast<int>(kErrorColor));
    EXPECT_EQ(acquisition().blockSize(), blockBefore) << "no wrapped count reaches the carrier";
    EXPECT_FALSE(acquisition().acquiring());
    EXPECT_FALSE(waitSignShown());
    EXPECT_EQ(inputRelay(), 0);
    EXPECT_EQ(samplePeriodShown(), 0.0002);
}

INSTANTIATE_TEST_SUITE_P(TestTimes, SampleCountOutOfRange, testing::ValuesIn(kCountCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Verification, AStartTheCarrierRefusesTakesTheFailurePath) {
    // The default 10 s are 400 000 samples, more than the module's quarter of
    // a carrier's 4 MiB holds.
    useBench(R"({"crates": [{"devices": [{"slot": 5, "modelCode": "0x10D", "logicalAddress": 3,
                 "carrier": {"name": "К.Б. №1", "memory": 4194304,
                             "slots": {"2": {"module": {"seed": 7, "eeprom": "calibrated"}}}}}]}]})");
    start();
    closeRelay();
    choose(8);
    run();

    EXPECT_EQ(sections(), "");
    // The count is within the driver's range here, so the refusal comes only at the start, and the
    // text shown is the one about the carrier's memory.
    EXPECT_EQ(status(), "Не хватает памяти носителя");
    EXPECT_EQ(textColorOf(panels.mp, MP_ERROR_MESSAGE), static_cast<int>(kErrorColor));
    EXPECT_FALSE(acquisition().acquiring());
    EXPECT_FALSE(waitSignShown());
    EXPECT_EQ(inputRelay(), 0);
}

TEST_F(Verification, NotDoneFollowsTheErrorOnceItHasStoodItsSecond) {
    start();
    closeRelay();
    bench().addFault({tk6v::sim::CarrierFunction::MPacketSize, VI_ERROR_IO, 0, "", 0});
    choose(4);
    run();
    ASSERT_EQ(status(), messageOf(VI_ERROR_IO));
    bench().clearFaults();

    // Just over the second an error holds the line. The events processed next give the program the
    // chance to put up the closing text.
    clock_.advance(1100ms);
    ProcessSystemEvents();

    EXPECT_EQ(status(), kNotDone);
    // The colour changes along with the text, so the closing text does not stay in the colour of
    // the error.
    EXPECT_EQ(textColorOf(panels.mp, MP_ERROR_MESSAGE), static_cast<int>(kInfoColor));
}

TEST_F(Verification, AFailedStateQueryStopsTheModule) {
    start();
    choose(8);
    typeTestTime("1");
    // Past the queries of the set-up: one of the looks while the module runs.
    bench().addFault({tk6v::sim::CarrierFunction::MState, VI_ERROR_IO, 10, "", 0});
    run();

    EXPECT_EQ(sections(), "");
    EXPECT_EQ(status(), messageOf(VI_ERROR_IO));
    bench().clearFaults();
    EXPECT_FALSE(acquisition().acquiring());
    EXPECT_FALSE(waitSignShown());
}

// --- without a module

TEST_F(Verification, DemoModeRunsTheChecksWithoutTheModule) {
    startInDemoMode();
    PopupScript script;
    // Three answers for five checks, used in order by 1, 2 and 4; checks 3 and 8 open no popup.
    script.onPanel(answer({P2_TABLE, 2, {"500"}, P2_OK_2}))
        .onPanel(answer({VP_TABLE, 3, {"40"}, VP_OK_2}))
        .onPanel(pressAfter(clock_, P1_OK));
    for (int check : {1, 2, 3, 4, 8}) {
        choose(check);
        run();
        EXPECT_EQ(status(), kDone) << "check " << check;
    }

    // Without a module the self-test section carries the driver's text about the missing session,
    // and the period check writes zero time and a single sample, yet each check counts as done.
    EXPECT_EQ(sections(), std::string(kFromCrateHeadings) +
                              "Канал 1 сопротивление изоляции не менее 500 мОм U испыт. 200 В\n" +
                              kBetweenInputsHeadings +
                              "между каналами 1 - 2 сопротивление изоляции не менее 40 мОм  U испыт. 150 В\n"
                              "\nПроверка основных технических характеристик.\nСеанс не открыт\n" +
                              kSupplyDefaults + kPeriodHeading + periodLine("0.00", 1, "0"));
}

TEST_F(Verification, AnUnknownCheckDoesNothingAndSucceeds) {
    start();
    // Set directly, because the page offers no such check and choose() has no ring position for
    // it.
    testType = 5;
    run();
    EXPECT_EQ(sections(), "");
    EXPECT_EQ(status(), kDone);
}

} // namespace

// --- one whole protocol

// What the protocol of one module's verification looks like, kept beside the tests.
const fs::path kWholeProtocol = TK6V_WHOLE_PROTOCOL;

TEST_F(Verification, AWholeVerificationWritesTheKeptProtocol) {
    start();
    // A measurement block on each range, the calibrator near the top of it.
    struct Point {
        int rangeIndex;
        double volts;
        const char* typed;
    };
    // Each point is 90 % of its range. The same voltage is given to the simulated calibrator as a
    // number and to the page as the text an operator would type.
    for (const Point p : {Point{0, 0.09, "0.09"}, Point{1, 0.9, "0.9"}, Point{2, 9.0, "9"}}) {
        // Set before the start button is pressed, so the measurement already finds the voltage at
        // the input.
        bench().setCalibratorVolts(kCarrier, p.volts);
        ASSERT_TRUE(op::selectTab(panels.mp, panels.tab, 1));
        ASSERT_TRUE(op::pick(panels.pp, PP_DIAP, p.rangeIndex));
        ASSERT_TRUE(op::press(panels.pp, PP_RELE_SWITCH));
        ASSERT_TRUE(op::type(panels.pp, PP_U, p.typed));
        ASSERT_TRUE(op::press(panels.pp, PP_START));
    }
    ASSERT_TRUE(op::selectTab(panels.mp, panels.tab, 2));

    PopupScript script;
    script.onPanel(answer({P2_TABLE, 2, {"20000", "20000", "20000", "20000"}, P2_OK_2}))
        .onPanel(answer({VP_TABLE, 3, {"100", "100", "100", "100", "100", "100"}, VP_OK_2}))
        .onPanel(pressAfter(clock_, P1_OK));
    for (int check : {1, 2, 3, 4}) {
        choose(check);
        run();
        // Stops at the first check that fails, since the comparison of the whole file would say
        // less about the cause.
        ASSERT_EQ(status(), kDone) << "check " << check;
    }
    // Outside the loop, because the test time has to be typed between choosing and starting;
    // otherwise the default of 10 s would be used.
    choose(8);
    typeTestTime("0.1");
    run();

    // Compared as raw bytes, so a change in the encoding or the line ends counts as a difference
    // too.
    const std::string written = bytesOf(protocolFile());
    if (written != bytesOf(kWholeProtocol)) {
        // Kept outside dir_, which the destructor removes. The name is fixed, so the next failure
        // overwrites it.
        const fs::path kept = fs::temp_directory_path() / "verification_protocol.actual.log";
        fs::copy_file(protocolFile(), kept, fs::copy_options::overwrite_existing);
        ADD_FAILURE() << "the protocol differs from " << kWholeProtocol << "; it was kept as " << kept << ":\n"
                      << utf8(written);
    }
}
