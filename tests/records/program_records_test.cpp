// The program's records for its run: taken from the setting in force, off
// with a reason when it is wrong, and the waiting notice delivered on the
// program's own thread through its event loop.

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "platform/text/cp1251.h"
#include "records/records.h"
#include "tests/records/records_fixture.h"

namespace tk6v::records::testing {
namespace {

// ProgramRecords is built here as a run of the program would build it, from the environment, and
// its spool, notices and database are checked. A test sets TK6V_RECORDS first, because the setting
// is taken when the object is made, and then records through its recorder. The end of a block is
// the end of a run, and what was not stored by then waits in the spool for a later one. Notices
// arrive through the Qt event loop, so the tests process events until a notice or a deadline
// comes. The environment below supplies the application object this needs.
class CoreEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app_ = new QCoreApplication(argc_, argv_); }
    void TearDown() override { delete app_; }

private:
    // QCoreApplication keeps references to the argument count and array, so they are members and
    // live as long as the application.
    int argc_ = 1;
    char name_[32] = "program_records_test";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication* app_ = nullptr;
};
// The call registers the environment while statics are initialized, before the tests run.
// GoogleTest takes ownership and deletes it; the variable exists just to make the call.
[[maybe_unused]] const auto* const kCore = ::testing::AddGlobalTestEnvironment(new CoreEnvironment);

class ProgramRecordsTest : public ::testing::Test {
protected:
    void set(const std::string& setting) { ::setenv("TK6V_RECORDS", setting.c_str(), 1); }
    // The spool lies under this directory, so a test does not touch the records of the user who
    // runs it.
    void SetUp() override { ::setenv("XDG_DATA_HOME", dir_.path().c_str(), 1); }
    void TearDown() override {
        ::unsetenv("TK6V_RECORDS");
        ::unsetenv("XDG_DATA_HOME");
    }
    ScratchDir dir_;
};

TEST_F(ProgramRecordsTest, OffKeepsNoRecorder) {
    set("off");
    ProgramRecords records([](const std::string&) {});
    EXPECT_EQ(records.recorder(), nullptr);
    // No recorder and no problem means switched off by choice; a wrong setting also has no
    // recorder but gives a reason.
    EXPECT_EQ(records.problem(), "");
}

TEST_F(ProgramRecordsTest, AWrongSettingKeepsNoneAndSaysWhy) {
    set("mysql://db/x");
    ProgramRecords records([](const std::string&) {});
    EXPECT_EQ(records.recorder(), nullptr);
    // A search from the end limited to position 0 tests for a prefix, so the rest of the reason
    // may change freely.
    EXPECT_EQ(records.problem().rfind("TK6V_RECORDS: the records setting \"mysql://db/x\"", 0), 0u)
        << records.problem();
}

TEST_F(ProgramRecordsTest, EachDatabaseHasASpoolOfItsOwn) {
    Target a, b, c;
    a.kind = b.kind = Target::Kind::Sqlite;
    a.file = dir_.path() / "a.sqlite";
    // The directory x does not exist, so the two paths must be made equal as text and not by
    // asking the file system.
    b.file = dir_.path() / "x" / ".." / "a.sqlite"; // the same file
    c.kind = Target::Kind::Postgres;
    c.host = "lab";
    c.database = "records";
    EXPECT_EQ(spoolDirOf(a), spoolDirOf(b));
    EXPECT_NE(spoolDirOf(a), spoolDirOf(c));
    // Same host, different database: the spool must differ by the name alone.
    Target d = c;
    d.database = "other";
    EXPECT_NE(spoolDirOf(c), spoolDirOf(d));
    EXPECT_EQ(spoolDirOf(a).parent_path(), dir_.path() / "tk6v" / "spool");
}

// An absent file counts as 0 sessions and is not opened, so that looking does not create it. A
// failed open gives -1, which matches no expected count. The sessions are those of module 1, the
// first in a new database.
long long sessionsIn(const std::filesystem::path& file) {
    if (!std::filesystem::exists(file))
        return 0;
    Target t;
    t.kind = Target::Kind::Sqlite;
    t.file = file;
    std::string error;
    auto store = Store::open(t, error);
    EXPECT_TRUE(store) << error;
    return store ? static_cast<long long>(store->sessions(1).size()) : -1;
}

// Records spooled while one database was away wait for it, whatever the next
// run's setting names.
TEST_F(ProgramRecordsTest, RecordsAreStoredOnlyIntoTheirOwnDatabase) {
    const auto away = dir_.path() / "away";
    std::ofstream{away}; // a file where the database's directory should be
    const auto lab = away / "records.sqlite";
    const auto local = dir_.path() / "local.sqlite";
    set("sqlite:" + lab.string());
    {
        ProgramRecords records([](const std::string&) {});
        // The database cannot be created under a plain file, so this record is still in the spool
        // when the block ends.
        records.recorder()->moduleOpened(testModule(), defaultImage());
    }
    set("sqlite:" + local.string());
    {
        ProgramRecords records([](const std::string&) {});
        records.recorder()->moduleOpened(testModule(), defaultImage());
        ASSERT_TRUE(stored(*records.recorder())) << records.recorder()->lastError();
    }
    EXPECT_EQ(sessionsIn(local), 1) << "the local run's own session only";
    // With the file gone, the directory can be made. The third run records nothing itself, so the
    // session then found in the lab's database is the one from the first run.
    std::filesystem::remove(away);
    set("sqlite:" + lab.string());
    {
        ProgramRecords records([](const std::string&) {});
        ASSERT_TRUE(stored(*records.recorder())) << records.recorder()->lastError();
    }
    EXPECT_EQ(sessionsIn(lab), 1);
    EXPECT_EQ(sessionsIn(local), 1);
}

TEST_F(ProgramRecordsTest, RecordsOfAnEarlierVersionAreLeftAndSaidSo) {
    // The record lies directly in the spool directory, where databases now have subdirectories of
    // their own. That place marks it as an earlier version's.
    const auto old = dir_.path() / "tk6v" / "spool" / "00000000000000000001.json";
    std::filesystem::create_directories(old.parent_path());
    std::ofstream(old) << "{}";
    set("sqlite:" + (dir_.path() / "records.sqlite").string());
    ::testing::internal::CaptureStderr();
    {
        ProgramRecords records([](const std::string&) {});
        ASSERT_TRUE(stored(*records.recorder()));
    }
    // The capture ends after the block, so it includes what the object prints both at its start
    // and at its end.
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("p_tk6v: 1 records in " + old.parent_path().string() + " were spooled by an earlier version"),
              std::string::npos)
        << err;
    EXPECT_TRUE(std::filesystem::exists(old));
}

TEST_F(ProgramRecordsTest, TheWaitingNoticeRunsOnceOnTheProgramsThread) {
    std::ofstream(dir_.path() / "blocked"); // a file where the database's directory should be
    set("sqlite:" + (dir_.path() / "blocked" / "records.sqlite").string());
    int notices = 0;
    std::string notice;
    bool onMainThread = true;
    {
        ProgramRecords records([&](const std::string& text) {
            ++notices;
            notice = text;
            // The flag is carried along, so a single call on another thread leaves it false.
            onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        });
        ASSERT_NE(records.recorder(), nullptr);
        moduleClosed(); // nothing open: nothing recorded
        records.recorder()->moduleOpened(testModule(), defaultImage());
        records.recorder()->selfTest(0, "ok");
        // The deadline is there for a notice that does not come; normally the loop ends at the
        // first one.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (notices == 0 && std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents();
        // One more record after the notice must not bring another. The 200 ms that follow give a
        // wrong second notice time to arrive.
        records.recorder()->selfTest(1, "again");
        const auto more = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (std::chrono::steady_clock::now() < more)
            QCoreApplication::processEvents();
        // The opening and two self-tests; the early moduleClosed added nothing.
        EXPECT_EQ(records.recorder()->waiting(), 3u);
    }
    EXPECT_EQ(notices, 1);
    // Which database waits, and why.
    const std::string which = (dir_.path() / "blocked" / "records.sqlite").string() + ": ";
    EXPECT_EQ(notice.rfind(which, 0), 0u) << notice;
    EXPECT_GT(notice.size(), which.size()) << notice;
    EXPECT_TRUE(onMainThread);
    // install returns the recorder that was installed until now, so null shows that the object
    // took its own away.
    EXPECT_EQ(install(nullptr), nullptr) << "the program's records are no longer installed after its end";
}

// On opening a verified module the program is told until when its calibration
// holds and how that stands: valid, in its last 30 days, past.
TEST_F(ProgramRecordsTest, OpeningAVerifiedModuleTellsUntilWhenItsCalibrationHolds) {
    const std::filesystem::path file = dir_.path() / "due.sqlite";
    set("sqlite:" + file.string());
    ::setenv("XDG_CONFIG_HOME", (dir_.path() / "config").c_str(), 1); // the default interval, 12 months
    Target target;
    target.kind = Target::Kind::Sqlite;
    target.file = file;
    {
        ProgramRecords records([](const std::string&) {});
        Recorder* r = records.recorder();
        ASSERT_NE(r, nullptr);
        r->moduleOpened(testModule(), defaultImage());
        r->measurement(makeBlock(2, 1.0, 0.00005, 2)); // passes
        r->moduleClosed();
        ASSERT_TRUE(r->waitStored(std::chrono::seconds(20))) << r->lastError();
    }
    struct Case {
        int daysLeft;
        DueLevel level;
    };
    for (const Case c : {Case{100, DueLevel::Valid}, Case{10, DueLevel::Soon}, Case{-3, DueLevel::Past}}) {
        // The opening is dated back so that twelve months later falls daysLeft from today. Month
        // ends can shift this by a day: for 29 February 2028 the opening is 28 February 2027 and
        // the due date 28 February 2028. The due date is therefore computed again from the
        // opening, and the cases keep well away from the limits at 0 and 30 days.
        const Date opened = addMonths(addDays(today(), c.daysLeft), -12);
        const Date due = addMonths(opened, 12);
        // Session 1 is the one with the passing measurement. The openings made in this loop add
        // sessions without one, and these do not move the due date.
        execOn(target, {"UPDATE sessions SET opened_at = '" + isoText(opened) + "T10:00:00.000Z' WHERE id = 1"});
        std::vector<std::pair<DueLevel, std::string>> told;
        ProgramRecords records([](const std::string&) {},
                               [&](DueLevel level, const std::string& text) { told.emplace_back(level, text); });
        records.recorder()->moduleOpened(testModule(), defaultImage());
        records.recorder()->moduleClosed();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (told.empty() && std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        ASSERT_EQ(told.size(), 1u) << c.daysLeft;
        EXPECT_EQ(told[0].first, c.level) << c.daysLeft;
        // The callback's text is in the program's Windows-1251, so the expected text is converted
        // too.
        EXPECT_EQ(told[0].second, text::fromUtf8("Поверка действительна до " + russianText(due)));
    }
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(ProgramRecordsTest, OpeningAModuleNeverVerifiedTellsNothing) {
    set("sqlite:" + (dir_.path() / "new.sqlite").string());
    bool told = false;
    ProgramRecords records([](const std::string&) {}, [&](DueLevel, const std::string&) { told = true; });
    records.recorder()->moduleOpened(testModule(), defaultImage());
    records.recorder()->moduleClosed();
    ASSERT_TRUE(records.recorder()->waitStored(std::chrono::seconds(20)));
    // The absence of a message cannot be awaited, so events are processed for two seconds after
    // the records are stored.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    EXPECT_FALSE(told);
}

} // namespace
} // namespace tk6v::records::testing
