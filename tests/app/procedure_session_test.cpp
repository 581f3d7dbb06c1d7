// The procedure window through the real widgets: a blank module calibrated and
// verified by one "Калибровка и поверка" with the calibrator on the bus and
// with the manual one, the records it leaves against those of the same work by
// hand, and every way a run can end early, each leaving the calibrator's output
// off, the relay open and the EEPROM as it was unless its write was reached.

// Before Qt, whose slots keyword would break it.
#include "sim/bench/bench.h"
#include "tests/app/bench_session.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/procedure/manual_calibrator.h"
#include "app/procedure/procedure.h"
#include "app/procedure/procedure_window.h"
#include "app/si/instruments.h"
#include "app/si/select_dialog.h"
#include "app/t_tk6v/frame.h"
#include "app/t_tk6v/state.h"
#include "driver/vortk6v.h"
#include "platform/ui/operator.h"
#include "platform/ui/ui.h"
#include "records/records.h"
#include "records/recorder.h"
#include "records/store.h"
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

    // Runs action at the look that ends the last calibration point, its
    // output switched off after it was on: the EEPROM write comes next.
    void atEndOfCalibration(std::function<void()> action) {
        action_ = std::move(action);
        later([this] { watchLastPoint(false); });
    }

    struct Recorded {
        records::SessionRow session;
        std::vector<records::RecordRow> rows;
        std::vector<std::string> kinds() const {
            std::vector<std::string> out;
            for (const auto& row : rows)
                out.push_back(row.record.kind);
            return out;
        }
    };
    // What the records hold of one program run made by `session`, kept in a
    // database of its own named `name`.
    Recorded recorded(const std::string& name, const std::function<void()>& session) {
        records::RecorderConfig config;
        config.target.kind = records::Target::Kind::Sqlite;
        config.target.file = dir() / (name + ".sqlite");
        config.spoolDir = dir() / (name + "-spool");
        {
            records::Recorder recorder(config);
            records::Recorder* previous = records::install(&recorder);
            session();
            records::install(previous);
            EXPECT_TRUE(recorder.waitStored(std::chrono::seconds(20))) << recorder.lastError();
        }
        std::string error;
        auto store = records::Store::open(config.target, error);
        if (!store) {
            ADD_FAILURE() << error;
            return {};
        }
        const auto modules = store->modules();
        if (modules.size() != 1) {
            ADD_FAILURE() << modules.size() << " modules recorded";
            return {};
        }
        const auto sessions = store->sessions(modules[0].id);
        if (sessions.size() != 1) {
            ADD_FAILURE() << sessions.size() << " sessions recorded";
            return {};
        }
        return {sessions[0], store->records(sessions[0].id)};
    }

    ProcedureWindow w;

private:
    void look() {
        if (--looksLeft_ == 0)
            action_();
        else
            later([this] { look(); });
    }
    // At each look of the run; it ends with the run, so that nothing is left
    // queued for a later test when the moment never came.
    void watchLastPoint(bool outputWasOn) {
        const auto shown = steps();
        const auto running = [](const std::string& s) { return s.rfind("[идёт]", 0) == 0; };
        if (std::none_of(shown.begin(), shown.end(), running))
            return;
        const bool lastPointRuns = shown.size() > 5 && running(shown[5]);
        const bool on = bench().calibratorOutputOn(0);
        if (lastPointRuns && outputWasOn && !on)
            action_();
        else
            later([this, was = lastPointRuns && (outputWasOn || on)] { watchLastPoint(was); });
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

// The built-in procedure's verification levels, in its order.
struct Level {
    double volts;
    int rangeCode;
};
const Level kVerificationLevels[] = {{0.09, VORTK6V_RANGE_0V1}, {-0.09, VORTK6V_RANGE_0V1}, {0.9, VORTK6V_RANGE_1V},
                                     {-0.9, VORTK6V_RANGE_1V},  {9.0, VORTK6V_RANGE_10V},   {-9.0, VORTK6V_RANGE_10V}};

TEST_F(ProcedureSession, TheRecordsHoldWhatTheSameStepsByHandGive) {
    // By hand: the blocks as found, the six points, the write, the blocks as left.
    const Recorded byHand = recorded("by-hand", [&] {
        startOn(kBlankModule, kCalibratorOnBus);
        for (const Level& l : kVerificationLevels)
            measure(l.volts, l.rangeCode);
        for (const double volts : {0.1, 1.0, 10.0, -0.1, -1.0, -10.0})
            calibratePoint(volts);
        press(panels.cp, CP_WRITE_EEPROM);
        for (const Level& l : kVerificationLevels)
            measure(l.volts, l.rangeCode);
        endProgram();
    });
    // The same module, blank again, through the window: "Поверка", then "Калибровка и поверка".
    std::filesystem::remove(dir() / "state.json");
    const Recorded byProcedure = recorded("procedure", [&] {
        open();
        ASSERT_TRUE(op::press(w.panel, w.verify));
        ASSERT_EQ(result(), "Процедура выполнена");
        ASSERT_TRUE(op::press(w.panel, w.both));
        ASSERT_EQ(result(), "Процедура выполнена");
        endProgram();
    });

    std::vector<std::string> kinds{"opened"};
    kinds.insert(kinds.end(), 6, "measurement");
    kinds.push_back("coefficients");
    kinds.insert(kinds.end(), 6, "measurement");
    kinds.push_back("closed");
    EXPECT_EQ(byProcedure.kinds(), kinds);
    ASSERT_EQ(byHand.kinds(), kinds);
    for (std::size_t i = 0; i < std::min(byHand.rows.size(), byProcedure.rows.size()); ++i)
        EXPECT_EQ(byProcedure.rows[i].record.body, byHand.rows[i].record.body) << "record " << i << ", " << kinds[i];
    EXPECT_EQ(byProcedure.session.asFound, byHand.session.asFound);
    ASSERT_TRUE(byProcedure.session.asLeft) << "the write succeeded";
    EXPECT_EQ(byProcedure.session.asLeft, byHand.session.asLeft);
    EXPECT_FALSE(byProcedure.session.closedAt.empty());
    // Each block as the protocol judged it; as left, every one in tolerance.
    const auto printed = verdictsOf(utf8(protocolFile()));
    ASSERT_EQ(printed.size(), 4u * 24) << "both runs, twelve blocks each";
    std::vector<std::string> recordedVerdicts;
    for (const auto& row : byProcedure.rows)
        if (const auto block = records::measurementOf(row.record.body))
            for (const auto& c : block->channels)
                recordedVerdicts.push_back(records::verdictText(c.pass));
    EXPECT_EQ(recordedVerdicts, std::vector<std::string>(printed.begin() + 48, printed.end()));
    EXPECT_EQ(std::vector<std::string>(recordedVerdicts.begin() + 24, recordedVerdicts.end()),
              std::vector<std::string>(24, "Норма"));
}

// The program as a newcomer runs it, from a directory of its own: the protocol
// goes to the page's own "tk6v.log" there.
class InItsOwnDirectory {
public:
    explicit InItsOwnDirectory(const std::filesystem::path& dir) { std::filesystem::current_path(dir); }
    ~InItsOwnDirectory() { std::filesystem::current_path(before_); }
    InItsOwnDirectory(const InItsOwnDirectory&) = delete;
    InItsOwnDirectory& operator=(const InItsOwnDirectory&) = delete;

private:
    std::filesystem::path before_ = std::filesystem::current_path();
};

TEST_F(ProcedureSession, TwoClicksCalibrateAndVerifyTheDefaultBenchsBlankModule) {
    const InItsOwnDirectory cwd(dir());
    useDefaultBench();
    later([] { op::enterOnItem(siDialog().panel, siDialog().list, 0); });
    ASSERT_EQ(startUp(0, nullptr), 0);
    // Opening the blank module in slot 4: the pick, and OK to the blank EEPROM's message.
    popups_.acknowledge();
    ASSERT_TRUE(op::pick(panels.mp, MP_MEZ_NUM, 1));
    const std::size_t opening = popups_.shown().size();
    ASSERT_EQ(opening, 1u);
    EXPECT_EQ(utf8(popups_.shown()[0].text), "Ошибка инициализации. Проведите самоконтроль");
    std::uint16_t slot = 0;
    GetCtrlVal(panels.mp, MP_MEZ_NUM, &slot);
    ASSERT_EQ(slot, 4);
    const auto blank = bench().eeprom(0, 4);
    ASSERT_TRUE(std::all_of(blank.begin(), blank.end(), [](std::uint8_t b) { return b == 0xFF; }));
    popups_.onPanel([](int) {});

    ASSERT_TRUE(op::press(panels.mp, procedureButton()));
    w = procedureWindow();
    ASSERT_TRUE(op::press(w.panel, w.both));

    EXPECT_EQ(result(), "Процедура выполнена");
    EXPECT_EQ(statusLine(), "Процедура выполнена");
    ASSERT_EQ(popups_.shown().size(), opening + 1) << "nothing asked of the operator";
    EXPECT_EQ(popups_.shown().back().panel, w.panel);
    std::ifstream in(dir() / "tk6v.log", std::ios::binary);
    const std::string protocol{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(verdictsOf(utf8(protocol)), std::vector<std::string>(24, "Норма"));
    EXPECT_EQ(bench().eeprom(0, 4)[0], 1) << "the image's marker";
    EXPECT_FALSE(bench().calibratorOutputOn(0));
    EXPECT_EQ(bench().module(0, 4)->registerValue(sim::reg::RGCOM1) & sim::reg::com1::kFrontRelay, 0);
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
enum class Cause {
    StopButton,
    WindowClosed,
    ExitRequested,
    CalibratorSilent,
    CalibratorRefuses,
    CalibratorGone,
    StateNotKept
};

struct Ending {
    const char* name;
    Cause cause;
    const char* reason;
    bool stopped; // the step shows "остановлен" rather than "ошибка"
};

const Ending kEndings[] = {
    {"StopButton", Cause::StopButton, "Остановлено оператором", true},
    {"WindowClosed", Cause::WindowClosed, "Остановлено оператором", true},
    {"ProgramExitRequested", Cause::ExitRequested, "Остановлено оператором", true},
    {"CalibratorTimesOut", Cause::CalibratorSilent, "Калибратор не отвечает: SYST:ERR?", false},
    {"CalibratorRefusesEverySetting", Cause::CalibratorRefuses,
     "Калибратор отказал (OUTP OFF): -300,\"Device-specific error\"", false},
    {"CalibratorLeavesTheBus", Cause::CalibratorGone, "Калибратор не найден на шине: OUTP OFF", false},
    {"TheBenchCannotKeepTheOutput", Cause::StateNotKept, "Ошибка связи с калибратором (0xBFFF003E): OUTP OFF", false},
};

void PrintTo(const Ending& e, std::ostream* os) {
    *os << e.name;
}

class EndingsTest : public ProcedureSession, public ::testing::WithParamInterface<Ending> {
protected:
    // Mid-point: after the output was switched on, before the measurement.
    void cause() {
        constexpr int kMidPoint = 5;
        switch (GetParam().cause) {
        case Cause::StopButton: atLook(kMidPoint, [this] { EXPECT_TRUE(op::press(w.panel, w.stop)); }); break;
        case Cause::WindowClosed: atLook(kMidPoint, [this] { EXPECT_TRUE(op::closeWindow(w.panel)); }); break;
        case Cause::ExitRequested:
            // The exit button's callback, as the run time fires it: the main
            // window takes no input while the procedure window is up.
            atLook(kMidPoint, [] {
                EXPECT_FALSE(op::press(panels.mp, MP_MP_EXIT));
                mp_exit(panels.mp, MP_MP_EXIT, EVENT_COMMIT, nullptr, 0, 0);
            });
            break;
        case Cause::CalibratorSilent:
            atLook(kMidPoint, [this] { bench().setCalibratorFault(0, sim::CalibratorFault::Silent); });
            break;
        case Cause::CalibratorRefuses: bench().setCalibratorFault(0, sim::CalibratorFault::Error); break;
        case Cause::CalibratorGone:
            atLook(kMidPoint, [this] { bench().setCalibratorFault(0, sim::CalibratorFault::Gone); });
            break;
        case Cause::StateNotKept:
            atLook(kMidPoint, [this] {
                const auto state = dir() / "state.json";
                std::filesystem::remove(state);
                std::filesystem::create_directory(state); // nothing can be stored there
            });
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
    if (GetParam().cause == Cause::ExitRequested) {
        EXPECT_EQ(exitRequest, 1) << "the main loop asks whether to exit next";
    }
}

INSTANTIATE_TEST_SUITE_P(Procedure, EndingsTest, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.name); });

// How the EEPROM write fails once it has begun.
enum class WriteFault { StateNotKept, CarrierCallFails };

struct FailedWrite {
    const char* name;
    WriteFault fault;
};

const FailedWrite kFailedWrites[] = {
    {"TheBenchCannotKeepIt", WriteFault::StateNotKept},
    {"ARegisterWriteFailsMidway", WriteFault::CarrierCallFails},
};

void PrintTo(const FailedWrite& f, std::ostream* os) {
    *os << f.name;
}

std::string messageOf(ViStatus s) {
    char text[VORTK6V_TEXT_SIZE] = {};
    vortk6v_error_message(VI_NULL, s, text);
    return utf8(text);
}

class FailedWriteTest : public ProcedureSession, public ::testing::WithParamInterface<FailedWrite> {
protected:
    // Makes the write fail once begun; the reason the run must give, never a success.
    std::string failWrite() {
        switch (GetParam().fault) {
        case WriteFault::StateNotKept:
            atEndOfCalibration([this] {
                const auto state = dir() / "state.json";
                std::filesystem::remove(state);
                std::filesystem::create_directory(state); // nothing can be stored there
            });
            return "Имитатор стенда не сохранил запись в EEPROM";
        case WriteFault::CarrierCallFails:
            // A register write some pages into the write's thirteen: bit by
            // bit, a page takes some three hundred.
            atEndOfCalibration([this] { bench().addFault({sim::CarrierFunction::MOut16, VI_ERROR_IO, 1000, "", 0}); });
            return messageOf(VI_ERROR_IO);
        }
        return {};
    }
};

TEST_P(FailedWriteTest, StopsTheRunWithoutClaimingSuccess) {
    std::string reason;
    testing::internal::CaptureStderr();
    const Recorded kept = recorded("failed-write", [&] {
        open();
        reason = failWrite();
        ASSERT_TRUE(op::press(w.panel, w.both));
        EXPECT_EQ(result(), reason);
        EXPECT_EQ(statusLine(), reason);
        EXPECT_FALSE(bench().calibratorOutputOn(0));
        EXPECT_TRUE(relayOpen());
        const auto shown = steps();
        ASSERT_EQ(shown.size(), 13u);
        EXPECT_EQ(shown[5].rfind("[выполнен]", 0), 0u) << shown[5];
        EXPECT_EQ(shown[6], "[ошибка]  Запись в EEPROM");
        EXPECT_FALSE(eepromBlank()) << "the write had begun";
        for (std::size_t i = 7; i < shown.size(); ++i)
            EXPECT_EQ(shown[i].rfind("[ожидает]", 0), 0u) << "no verification after a failed write: " << shown[i];
        endProgram();
    });
    testing::internal::GetCapturedStderr();
    // The records say the write failed, and keep no image as left.
    EXPECT_EQ(kept.kinds(), (std::vector<std::string>{"opened", "coefficients", "closed"}));
    if (kept.rows.size() == 3) {
        EXPECT_LT(kept.rows[1].record.body.value("status", 0), 0);
    }
    EXPECT_FALSE(kept.session.asLeft);
}

INSTANTIATE_TEST_SUITE_P(Procedure, FailedWriteTest, ::testing::ValuesIn(kFailedWrites),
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
