// Scripted bench sessions through the real widgets with records kept: the
// module opened, measured as found, calibrated at six points, written,
// measured as left, its self-test and checks 1-4 and 8, the program ended,
// and the records hold all of it in order; and one module's whole
// verification writes, with records kept, the very protocol kept beside the
// tests that it writes without them.

// Before Qt, whose slots keyword would break it.
#include "sim/bench/bench.h"
#include "tests/app/bench_session.h"

#include <chrono>
#include <filesystem>

#include <unistd.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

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

namespace tk6v::apptest {
namespace {

namespace op = ui::op;
using namespace std::chrono_literals;

// The EEPROM all 0xFF: the module opens on the default gains, 0.4 % to 1.2 % off on three channels.
const std::string kBlankModule = R"({"seed": 14, "eeprom": "blank"})";

// Answers an entry popup: fills column `column` of its table from row 1, then presses `button`.
std::function<void(int)> answer(int table, int column, std::vector<const char*> values, int button) {
    return [=](int popup) {
        for (std::size_t row = 0; row < values.size(); ++row)
            EXPECT_TRUE(op::editCell(popup, table, static_cast<int>(row) + 1, column, values[row]));
        EXPECT_TRUE(op::press(popup, button));
    };
}

class RecordsSession : public BenchSession {
protected:
    records::Target target() const {
        records::Target t;
        t.kind = records::Target::Kind::Sqlite;
        t.file = dir() / "records.sqlite";
        return t;
    }

    void choose(int check) {
        ASSERT_TRUE(op::selectTab(panels.mp, panels.tab, 2));
        if (check == 4) {
            SetCtrlAttribute(panels.tp, TP_RING_2, ATTR_VISIBLE, 1);
            ASSERT_TRUE(op::pick(panels.tp, TP_RING_2, 3));
            return;
        }
        ASSERT_TRUE(op::pick(panels.tp, TP_RING, check == 8 ? 3 : check - 1));
    }

    void runCheck(int check) {
        choose(check);
        if (check == 8) {
            ASSERT_TRUE(op::type(panels.tp, TP_INPUT8_1, "0.1"));
        }
        letMessagesAge();
        ASSERT_TRUE(op::press(panels.tp, TP_INPUT));
    }

    // What the operator does, from the program's start to its end.
    void scriptedSession() {
        startOn(kBlankModule);
        ASSERT_TRUE(op::selectTab(panels.mp, panels.tab, 2));
        ASSERT_TRUE(op::type(panels.tp, TP_FILE_NAME, QString::fromStdString(logPath().string())));
        measure(1.0, VORTK6V_RANGE_1V);
        for (const double volts : {0.1, 1.0, 10.0, -0.1, -1.0, -10.0})
            calibratePoint(volts);
        letMessagesAge();
        press(panels.cp, CP_WRITE_EEPROM);
        ASSERT_EQ(statusLine(), "Коэффициенты записаны успешно");
        measure(1.0, VORTK6V_RANGE_1V);
        measure(10.0, VORTK6V_RANGE_10V);
        press(panels.mp, MP_SELFTEST);
        op::PopupScript script;
        script.onPanel(answer(P2_TABLE, 2, {"20000", "20000", "0", "15000"}, P2_OK_2))
            .onPanel(answer(VP_TABLE, 3, {"100", "100", "100", "100", "100", "100"}, VP_OK_2))
            .onPanel([](int popup) { EXPECT_TRUE(op::press(popup, P1_OK)); });
        for (int check : {1, 2, 3, 4, 8})
            runCheck(check);
        endProgram();
    }
};

TEST_F(RecordsSession, TheRecordsHoldTheWholeSessionInOrder) {
    records::RecorderConfig config;
    config.target = target();
    config.spoolDir = dir() / "spool";
    config.user = "метролог";
    config.bench = "стенд";
    config.programVersion = "1.7.1";
    config.mathCrc = records::loadedMathCrc();
    std::vector<std::string> kinds;
    {
        records::Recorder recorder(config);
        records::Recorder* previous = records::install(&recorder);
        scriptedSession();
        records::install(previous);
        ASSERT_TRUE(recorder.waitStored(std::chrono::seconds(20))) << recorder.lastError();
    }
    const std::string protocol = protocolFile();

    std::string error;
    auto store = records::Store::open(target(), error);
    ASSERT_TRUE(store) << error;
    const auto modules = store->modules();
    ASSERT_EQ(modules.size(), 1u);
    EXPECT_EQ(modules[0].identity.carrierText, "К.Б. №7");
    EXPECT_EQ(modules[0].identity.slot, 1u);
    EXPECT_EQ(modules[0].lastVerdict, "Норма") << "as left, every channel in tolerance";
    const auto sessions = store->sessions(modules[0].id);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_FALSE(sessions[0].closedAt.empty()) << "closed at the program's end";
    ASSERT_TRUE(sessions[0].asLeft);
    EXPECT_NE(*sessions[0].asLeft, sessions[0].asFound);
    // As left is what the calibration page shows.
    const auto rows = store->records(sessions[0].id);
    for (const auto& row : rows)
        kinds.push_back(row.record.kind +
                        (row.record.kind == "check" ? " " + std::to_string(row.record.body.value("check", 0)) : ""));
    // The coefficients written in the session replaced the blank EEPROM's, so
    // the self-test passes, and so does the one that check 3 runs first.
    EXPECT_EQ(kinds, (std::vector<std::string>{"opened", "measurement", "coefficients", "measurement", "measurement",
                                               "selftest", "check 1", "check 2", "selftest", "check 3", "check 4",
                                               "check 8", "closed"}));
    EXPECT_EQ(rows[5].record.body.value("code", -1), 0);
    EXPECT_EQ(rows[8].record.body.value("code", -1), 0);
    const auto asFound = records::measurementOf(rows[1].record.body);
    ASSERT_TRUE(asFound);
    EXPECT_EQ(asFound->readings.size(), 400u);
    EXPECT_EQ(asFound->rangeCode, VORTK6V_RANGE_1V);
    std::vector<std::string> found;
    for (const auto& c : asFound->channels)
        found.push_back(records::verdictText(c.pass));
    // The verdicts the protocol printed for that block.
    const auto printed = verdictsOf(utf8(protocol));
    ASSERT_GE(printed.size(), 12u);
    EXPECT_EQ(found, std::vector<std::string>(printed.begin(), printed.begin() + 4));
    const auto check1 = records::checkOf(rows[6].record.body);
    ASSERT_TRUE(check1);
    EXPECT_EQ(check1->kind, 1);
    ASSERT_EQ(check1->entries.size(), 4u);
    EXPECT_EQ(check1->entries[3].value, "15000");
    const auto check8 = records::checkOf(rows[11].record.body);
    ASSERT_TRUE(check8);
    EXPECT_EQ(check8->kind, 8);
    EXPECT_EQ(check8->measured[1].value, "4000");
}

// What the protocol of one module's whole verification is, kept beside the tests.
std::string keptProtocol() {
    std::ifstream in(TK6V_WHOLE_PROTOCOL, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class KeptProtocol : public AppTest {
protected:
    // After the test's recorder has closed its session into the spool.
    ~KeptProtocol() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_ =
        std::filesystem::temp_directory_path() / ("tk6v-records-kept-" + std::to_string(::getpid()));
};

TEST_F(KeptProtocol, AWholeVerificationWithRecordsWritesTheSameProtocolByteForByte) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    records::RecorderConfig config;
    config.target.kind = records::Target::Kind::Sqlite;
    config.target.file = dir_ / "records.sqlite";
    config.spoolDir = dir_ / "spool";
    records::Recorder recorder(config);
    records::Recorder* previous = records::install(&recorder);

    // The steps of the verification tests' whole protocol, on the default bench.
    later([] { op::enterOnItem(siDialog().panel, siDialog().list, 0); });
    ASSERT_EQ(startUp(0, nullptr), 0);
    ASSERT_NE(mezSession, VI_NULL);
    const QString file = QString::fromStdString((dir_ / "протокол.log").string());
    ASSERT_TRUE(op::selectTab(panels.mp, panels.tab, 1));
    ASSERT_TRUE(op::type(panels.pp, PP_FILE_NAME, file));
    ASSERT_TRUE(op::selectTab(panels.mp, panels.tab, 2));
    ASSERT_TRUE(op::type(panels.tp, TP_FILE_NAME, file));
    struct Point {
        int rangeIndex;
        double volts;
        const char* typed;
    };
    for (const Point p : {Point{0, 0.09, "0.09"}, Point{1, 0.9, "0.9"}, Point{2, 9.0, "9"}}) {
        bench().setCalibratorVolts(0, p.volts);
        ASSERT_TRUE(op::selectTab(panels.mp, panels.tab, 1));
        ASSERT_TRUE(op::pick(panels.pp, PP_DIAP, p.rangeIndex));
        ASSERT_TRUE(op::press(panels.pp, PP_RELE_SWITCH));
        ASSERT_TRUE(op::type(panels.pp, PP_U, p.typed));
        ASSERT_TRUE(op::press(panels.pp, PP_START));
    }
    ASSERT_TRUE(op::selectTab(panels.mp, panels.tab, 2));
    op::PopupScript script;
    script.onPanel(answer(P2_TABLE, 2, {"20000", "20000", "20000", "20000"}, P2_OK_2))
        .onPanel(answer(VP_TABLE, 3, {"100", "100", "100", "100", "100", "100"}, VP_OK_2))
        .onPanel([this](int popup) {
            clock_.advance(30s);
            EXPECT_TRUE(op::press(popup, P1_OK));
        });
    for (int check : {1, 2, 3, 4, 8}) {
        if (check == 4) {
            SetCtrlAttribute(panels.tp, TP_RING_2, ATTR_VISIBLE, 1);
            ASSERT_TRUE(op::pick(panels.tp, TP_RING_2, 3));
        } else {
            ASSERT_TRUE(op::pick(panels.tp, TP_RING, check == 8 ? 3 : check - 1));
        }
        if (check == 8) {
            ASSERT_TRUE(op::type(panels.tp, TP_INPUT8_1, "0.1"));
        }
        clock_.advance(2s);
        ASSERT_TRUE(op::press(panels.tp, TP_INPUT));
    }
    const std::string written = [&] {
        std::ifstream in(dir_ / "протокол.log", std::ios::binary);
        return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }();
    ASSERT_TRUE(recorder.waitStored(std::chrono::seconds(20))) << recorder.lastError();
    records::install(previous);
    EXPECT_EQ(written, keptProtocol()) << "the protocol with records kept differs from the one without";
    std::string error;
    auto store = records::Store::open(config.target, error);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(store->records(1).size(), 1u + 3 + 5 + 1) << "opening, three blocks, five checks and check 3's self-test";
}

} // namespace
} // namespace tk6v::apptest
