// The popup "Начало сеанса" on a bench whose program keeps records: at the
// first session of a position it asks the module's number, offers the lab's
// standards with the bench's last one first, takes the conditions and
// records them; an expired standard is refused where the lab says so, and
// conditions outside its limits are warned of. Without an answer from the
// database it still asks, and says why it offers no standard.

// Before Qt, whose slots keyword would break it.
#include "sim/bench/bench.h"
#include "tests/app/bench_session.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/procedure/procedure_window.h"
#include "app/session/session_start_dialog.h"
#include "app/si/instruments.h"
#include "app/t_tk6v/frame.h"
#include "app/t_tk6v/state.h"
#include "driver/vortk6v.h"
#include "platform/ui/operator.h"
#include "platform/ui/ui.h"
#include "records/records.h"
#include "records/store.h"
#include "resources/t_tk6v.h"
#include "tests/records/records_fixture.h"

namespace tk6v::apptest {
namespace {

namespace op = ui::op;
using records::testing::commandOutput;

const std::string kModule = R"({"seed": 14, "eeprom": "calibrated"})";

records::StandardRow standard(const std::string& serial, const std::string& due) {
    return {0, "калибратор Н4-7", serial, "С-1", "ФБУ", "2026-01-10", due, {20, 2e-6, 2}};
}

// Each test follows the same order: settings and environment first, then startRecording(), then
// the popup's handler, then startOn(), which opens the popup and runs the handler inside the call.
// What was stored is read after the run has ended.
class SessionStartPopup : public BenchSession {
protected:
    // Data, settings and database all go to the test's own directory, so the user's own files play
    // no part. The variables have to be set before startRecording(), which creates the records
    // from them.
    SessionStartPopup() {
        ::setenv("XDG_DATA_HOME", (dir() / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir() / "config").c_str(), 1);
        ::setenv("TK6V_RECORDS", ("sqlite:" + database().string()).c_str(), 1);
        std::string error;
        auto store = records::Store::open(target(), error);
        EXPECT_TRUE(store) << error;
        // These dates are judged against the real clock, so they lie far to either side: 111 is
        // valid until the end of 2099 and 222 expired in 2020. The checks are EXPECTs because
        // googletest's ASSERT macros cannot be used in a constructor, hence also the test of
        // `store` before its use.
        for (const auto& s : {standard("111", "2099-12-31"), standard("222", "2020-01-01")})
            EXPECT_TRUE(store && store->addStandard(s, error)) << error;
    }
    ~SessionStartPopup() override {
        // The run ends while the variables still point at the test's directory; if the test has
        // already ended it, this does nothing.
        endRecordedRun();
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "TK6V_RECORDS"})
            ::unsetenv(name);
    }

    std::filesystem::path database() const { return dir() / "records.sqlite"; }
    records::Target target() const {
        records::Target t;
        t.kind = records::Target::Kind::Sqlite;
        t.file = database();
        return t;
    }

    // Call this before startRecording(), so that the file is there when the records are created.
    // The temporary stream closes at the end of its statement, which puts the lines on disk.
    void labSettings(const std::string& lines) {
        std::filesystem::create_directories(dir() / "config" / "tk6v");
        std::ofstream(dir() / "config" / "tk6v" / "records.conf") << lines;
    }

    // An ASSERT here leaves only this helper, not the test that called it.
    void startRecording() {
        records_ = std::make_unique<records::ProgramRecords>([](const std::string&) {});
        ASSERT_EQ(records_->problem(), "");
    }

    // Ends the program as the operator does; its records are then stored.
    void endRecordedRun() {
        // A null pointer means recording never started or has already ended, so a test,
        // conditionsStored() and the destructor may each call this.
        if (!records_)
            return;
        // The program ends first, while the records still exist to take in the session's closing;
        // only then are they destroyed.
        endProgram();
        records_.reset();
    }

    // The conditions each stored session recorded, in order; nullopt for a session without.
    std::vector<std::optional<records::SessionConditions>> conditionsStored() {
        // Reading before the run has ended could miss records not yet stored.
        endRecordedRun();
        std::vector<std::optional<records::SessionConditions>> out;
        std::string error;
        auto store = records::Store::open(target(), error);
        EXPECT_TRUE(store) << error;
        if (!store)
            return out;
        for (const auto& m : store->modules())
            for (const auto& s : store->sessions(m.id)) {
                // Each session gets an empty place first, which stays nullopt unless a conditions
                // record is found; if there were several, the last would count.
                out.emplace_back();
                for (const auto& r : store->records(s.id))
                    if (r.record.kind == records::kConditions)
                        out.back() = records::conditionsOf(r.record.body);
            }
        return out;
    }

    // The ring's index of the standard of that serial.
    static int indexOf(int panel, int ring, const std::string& serial) {
        // Returns -1 when no label matches. The serial is searched for with its brackets, so "11"
        // does not match the label of "111".
        int count = 0;
        GetNumListItems(panel, ring, &count);
        for (int i = 0; i < count; ++i) {
            char label[MAX_TEXT_LEN + 1] = {};
            GetLabelFromIndex(panel, ring, i, label);
            if (utf8(label).find("(зав. № " + serial + ")") != std::string::npos)
                return i;
        }
        return -1;
    }

    // Gives the first session's answers: the number, the first standard, the
    // temperature as typed and 45 %.
    static void answerFirstSession(int popup, const char* temperature) {
        // Item 0 of the ring is "не указан", so item 1 is the first real standard, 111.
        const SessionStartDialog d = sessionStartDialog();
        EXPECT_TRUE(op::type(popup, d.number, "ТК6В-0417"));
        EXPECT_TRUE(op::pick(popup, d.standard, 1));
        EXPECT_TRUE(op::type(popup, d.temperature, temperature));
        EXPECT_TRUE(op::type(popup, d.humidity, "45"));
        EXPECT_TRUE(op::press(popup, d.enter));
    }

    // Leaves out the panels that were shown, so an empty result means that no message box came up.
    static std::vector<std::string> messages(const op::PopupScript& script) {
        std::vector<std::string> out;
        for (const auto& s : script.shown())
            if (s.kind == ui::detail::PopupKind::Message)
                out.push_back(utf8(s.title) + ": " + utf8(s.text));
        return out;
    }

    // Null before startRecording() and after endRecordedRun(), which relies on that.
    std::unique_ptr<records::ProgramRecords> records_;
};

// Two sessions are opened at the same position. The first handler answers in full and the second
// skips, so the stored records show both outcomes, and the second popup shows what was remembered
// from the first.
TEST_F(SessionStartPopup, TheFirstSessionOfAPositionAsksItsNumberAndTheNextOffersTheLastStandard) {
    startRecording();
    popups_.onPanel([](int popup) {
        const SessionStartDialog d = sessionStartDialog();
        ASSERT_EQ(popup, d.panel);
        EXPECT_EQ(textOf(popup, d.number), "");
        EXPECT_EQ(indexOf(popup, d.standard, "111"), 1) << "after \"не указан\"";
        int index = -1;
        GetCtrlIndex(popup, d.standard, &index);
        EXPECT_EQ(index, 0) << "no standard used on this bench yet";
        EXPECT_EQ(textOf(popup, d.limits), "Пределы лаборатории: 15.0..25.0 °C, 30.0..80.0 %");
        answerFirstSession(popup, "21,5");
    });
    startOn(kModule);
    // The panel handle is tested first, so visibility is asked only of a panel that exists.
    EXPECT_EQ(sessionStartDialog().panel > 0 && isVisible(sessionStartDialog().panel), false);

    // The procedure window shows the standard just given, so the answer reached the running
    // program as well as the database.
    ASSERT_TRUE(op::press(panels.mp, procedureButton()));
    EXPECT_EQ(textOf(procedureWindow().panel, procedureWindow().standard),
              "калибратор Н4-7 (зав. № 111), до 31.12.2099");
    ASSERT_TRUE(op::closeWindow(procedureWindow().panel));

    // The same position again: its number is known, the standard offered first.
    popups_.onPanel([](int popup) {
        const SessionStartDialog d = sessionStartDialog();
        EXPECT_EQ(textOf(popup, d.number), "ТК6В-0417");
        EXPECT_FALSE(op::type(popup, d.number, "другой")) << "asked once, at the first session";
        int index = -1;
        GetCtrlIndex(popup, d.standard, &index);
        // The ring now opens on 111 instead of item 0, because the first session used it.
        EXPECT_EQ(index, indexOf(popup, d.standard, "111"));
        EXPECT_TRUE(op::press(popup, d.skip));
    });
    // Selecting the module again starts the second session and so runs the handler queued above.
    ASSERT_TRUE(op::press(panels.mp, MP_MEZ_SELECT));
    EXPECT_TRUE(messages(popups_).empty());

    const auto stored = conditionsStored();
    ASSERT_EQ(stored.size(), 2u);
    ASSERT_TRUE(stored[0]);
    EXPECT_EQ(stored[0]->standard, "111");
    EXPECT_EQ(stored[0]->temperature, 21.5);
    EXPECT_EQ(stored[0]->humidity, 45.0);
    EXPECT_EQ(stored[0]->moduleNumber, "ТК6В-0417");
    EXPECT_FALSE(stored[1]) << "skipped: nothing recorded";
    std::string error;
    auto store = records::Store::open(target(), error);
    ASSERT_TRUE(store) << error;
    // The number is kept with the module, not just in the session's conditions, which is why the
    // second popup could show it.
    EXPECT_EQ(store->moduleNumber(store->modules().at(0).id), "ТК6В-0417");
}

// The whole way: what the operator gave at the start is on the session's certificate.
TEST_F(SessionStartPopup, TheSessionsCertificateCarriesWhatItsStartGave) {
    startRecording();
    popups_.onPanel([](int popup) { answerFirstSession(popup, "21.5"); });
    startOn(kModule);
    measure(1.0, VORTK6V_RANGE_1V);
    // The session must be closed and stored before the separate records tool opens the same
    // database.
    endRecordedRun();

    const std::string pdf = (dir() / "certificate.pdf").string();
    // The database is new for this test, so its first session has id 1. Standard error is joined
    // to the output so that a failure message shows why the tool failed.
    const std::string issued =
        commandOutput(std::string("'") + TK6V_RECORDS_TOOL + "' --database 'sqlite:" + database().string() +
                      "' certificate 1 -o '" + pdf + "' 2>&1");
    ASSERT_NE(issued.find("issued"), std::string::npos) << issued;
    const std::string text = commandOutput("pdftotext -layout '" + pdf + "' -");
    for (const char* expected : {"ТК6В-0417", "калибратор Н4-7", "111", "31.12.2099", "21.5 °C", "45.0 %"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
    // The phrase for a condition not given must be absent; without its ending it also matches the
    // other genders and the plural of the word.
    EXPECT_EQ(text.find("в сеансе не указан"), std::string::npos) << text;
}

TEST_F(SessionStartPopup, AnExpiredStandardIsRefusedWhereTheLabSaysAndConditionsOutsideItsLimitsWarned) {
    // These limits replace the default 15.0..25.0 °C. Humidity is neither limited here nor typed,
    // so it adds no warning.
    labSettings("expired_standard = refuse\ntemperature_limits = 18..22\n");
    startRecording();
    // One acknowledgement is for the refusal, which comes up while the panel's handler is still
    // running, and one for the temperature warning.
    popups_.acknowledge().acknowledge();
    popups_.onPanel([](int popup) {
        const SessionStartDialog d = sessionStartDialog();
        EXPECT_TRUE(op::pick(popup, d.standard, indexOf(popup, d.standard, "222")));
        EXPECT_TRUE(op::type(popup, d.temperature, "30"));
        EXPECT_TRUE(op::press(popup, d.enter));
        EXPECT_TRUE(isVisible(popup)) << "refused: the popup stays, with what was typed";
        EXPECT_EQ(textOf(popup, d.temperature), "30");
        // Only the standard is changed. The 30 typed before stays, lies above 22, and is taken
        // with a warning on the second press.
        EXPECT_TRUE(op::pick(popup, d.standard, indexOf(popup, d.standard, "111")));
        EXPECT_TRUE(op::press(popup, d.enter));
    });
    startOn(kModule);
    // The exact list also shows that the refused attempt gave no temperature warning: it appears
    // once, after the refusal.
    EXPECT_EQ(messages(popups_),
              (std::vector<std::string>{"Начало сеанса: Эталон калибратор Н4-7 (зав. № 222) просрочен: действителен до "
                                        "01.01.2020. Выберите другой эталон.",
                                        "ВНИМАНИЕ!: Температура 30.0 °C вне пределов лаборатории (18.0..22.0 °C)"}));
    EXPECT_EQ(textColorOf(panels.mp, MP_ERROR_MESSAGE), 0xFFFF00) << "a warning on the status line";

    const auto stored = conditionsStored();
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_TRUE(stored[0]);
    EXPECT_EQ(stored[0]->standard, "111");
    // The warning does not alter the figure, which is recorded as typed; the blank humidity is
    // stored as absent, not as zero.
    EXPECT_EQ(stored[0]->temperature, 30.0);
    EXPECT_FALSE(stored[0]->humidity);
}

// The database address is replaced after the constructor has set it and before startRecording()
// uses it. That helper still requires an empty problem(), so an unreachable database must not stop
// the program from recording.
TEST_F(SessionStartPopup, WithoutTheDatabaseItAsksTheNumberAndSaysWhyNoStandardIsOffered) {
    // Nothing listens on port 1 of the loopback: the connection is refused at once.
    ::setenv("TK6V_RECORDS", "postgresql://tk6v@127.0.0.1:1/records", 1);
    startRecording();
    popups_.onPanel([](int popup) {
        const SessionStartDialog d = sessionStartDialog();
        int count = 0;
        GetNumListItems(popup, d.standard, &count);
        EXPECT_EQ(count, 1) << "\"не указан\" only";
        EXPECT_NE(textOf(popup, d.limits).find("Эталоны лаборатории недоступны: база данных не ответила"),
                  std::string::npos);
        // Typing succeeds here, while in the second session of the first test the same field
        // refuses it: with no answer from the database, the number counts as unknown.
        EXPECT_TRUE(op::type(popup, d.number, "ТК6В-0417")) << "the records cannot tell: it asks";
        EXPECT_TRUE(op::press(popup, d.skip));
    });
    startOn(kModule);
    // The session popup is the only one shown, so the lack of a database is told in its limits
    // line and not in a message box.
    EXPECT_EQ(popups_.shown().size(), 1u);
}

} // namespace
} // namespace tk6v::apptest
