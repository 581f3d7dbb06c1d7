// The spool: records wait while the database is away, across a restart of the
// program too, and are then stored in order, each once; the operator is told
// once that records are waiting.

#include <QSqlQuery>
#include <QVariant>

#include <atomic>
#include <fstream>

#include <unistd.h>

#include "records/spool.h"
#include "tests/records/records_fixture.h"

namespace tk6v::records::testing {
namespace {

// The seq of every stored record, in store order, and how many of each key.
struct StoredRecords {
    std::vector<int> seqs;
    long long duplicates = 0;
};

// Opens a store of its own, so it sees what reached the database and not what a recorder believes.
// Ordering by id gives the order of insertion. Twelve rows with eleven distinct keys would make
// duplicates 1. A failed open is reported with EXPECT and an early return, since ASSERT cannot be
// used in a function that returns a value.
StoredRecords storedRecords(const Target& target) {
    std::string error;
    auto store = Store::open(target, error);
    EXPECT_TRUE(store) << error;
    StoredRecords out;
    if (!store)
        return out;
    QSqlQuery q(store->database());
    q.exec("SELECT seq FROM records ORDER BY id");
    while (q.next())
        out.seqs.push_back(q.value(0).toInt());
    QSqlQuery d(store->database());
    d.exec("SELECT COUNT(*) - COUNT(DISTINCT record_key) FROM records");
    if (d.next())
        out.duplicates = d.value(0).toLongLong();
    return out;
}

std::vector<int> upTo(int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        v.push_back(i);
    return v;
}

// Keeps the spool and the blocked database side by side in one scratch directory, so a test can
// end an outage without touching the records that wait.
class SpoolTest : public ::testing::Test {
protected:
    // An SQLite file whose directory is a plain file for now: every attempt fails
    // until unblock() puts a directory there.
    Target blockedTarget() {
        // The temporary stream creates an empty file and closes it at the end of the statement. No
        // path below a plain file can be opened, so SQLite fails at db/records.sqlite.
        std::ofstream(dir_.path() / "db");
        Target t;
        t.kind = Target::Kind::Sqlite;
        t.file = dir_.path() / "db" / "records.sqlite";
        return t;
    }
    // The file has to go first, as a directory cannot be created under a name that a file holds.
    void unblock() {
        std::filesystem::remove(dir_.path() / "db");
        std::filesystem::create_directory(dir_.path() / "db");
    }
    std::filesystem::path spoolDir() const { return dir_.path() / "spool"; }

    ScratchDir dir_;
};

TEST_F(SpoolTest, FilesWaitInTheirOrderAndNumberingGoesOnAfterARestart) {
    std::string error;
    {
        Spool spool(spoolDir());
        for (const char* text : {"a", "b", "c"})
            ASSERT_TRUE(spool.append(text, error)) << error;
        // Takes away file 1, the oldest. Files 2 and 3 remain, and the spool opened after the
        // block must go on from them: "d" becomes number 4 and does not fill the gap.
        Spool::remove(spool.pending()[0]);
    }
    Spool again(spoolDir());
    ASSERT_TRUE(again.append("d", error));
    std::vector<std::string> texts;
    for (const auto& file : again.pending())
        texts.push_back(*Spool::read(file));
    EXPECT_EQ(texts, (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(again.pending().back().filename(), "00000000000000000004.json");
}

TEST_F(SpoolTest, TemporaryFilesOfEndedProgramsAreCleared) {
    std::filesystem::create_directories(spoolDir());
    // The name carries the process id of its writer. 999999999 is above the largest id Linux gives
    // out, so that writer cannot be running; the other file bears this test's own id and has to
    // stay.
    const auto ended = spoolDir() / ".tmp-999999999-00000000000000000001.json";
    const auto running = spoolDir() / (".tmp-" + std::to_string(::getpid()) + "-00000000000000000002.json");
    std::ofstream(ended) << "{";
    std::ofstream(running) << "{";
    Spool spool(spoolDir());
    EXPECT_FALSE(std::filesystem::exists(ended));
    EXPECT_TRUE(std::filesystem::exists(running)) << "a running program may be writing it";
    EXPECT_TRUE(spool.pending().empty());
}

TEST_F(SpoolTest, TwoProgramsOnOneSpoolNeverTakeEachOthersPlace) {
    std::string error;
    Spool first(spoolDir());
    Spool second(spoolDir()); // both start counting from the same place
    // The first letter picks the spool, so the two take turns. After "a1" has the first place, the
    // second spool still counts from the start and must move past it for "b1". Four texts in the
    // order of the calls show that none was overwritten or put ahead.
    for (const char* text : {"a1", "b1", "a2", "b2"})
        ASSERT_TRUE((text[0] == 'a' ? first : second).append(text, error)) << error;
    std::vector<std::string> texts;
    for (const auto& file : Spool(spoolDir()).pending())
        texts.push_back(*Spool::read(file));
    EXPECT_EQ(texts, (std::vector<std::string>{"a1", "b1", "a2", "b2"}));
}

TEST_F(SpoolTest, RecordsWaitWhileTheDatabaseIsAwayAndAreThenStoredOnceInOrder) {
    const Target target = blockedTarget();
    std::atomic<int> notices{0};
    RecorderConfig config = configFor(target, spoolDir());
    config.onWaiting = [&](const std::string&) { ++notices; };
    Recorder recorder(config);
    const auto kinds = recordScriptedSession(recorder);
    // With 50 ms between attempts, this wait spans several failed ones, so the single notice
    // expected below is tested against repeated attempts as well as against many records.
    EXPECT_FALSE(recorder.waitStored(std::chrono::milliseconds(300)));
    EXPECT_EQ(recorder.waiting(), kinds.size());
    EXPECT_EQ(Spool(spoolDir()).pending().size(), kinds.size());
    EXPECT_FALSE(recorder.lastError().empty());
    unblock();
    ASSERT_TRUE(stored(recorder)) << recorder.lastError();
    EXPECT_EQ(notices.load(), 1); // once for the whole outage, not once per record or attempt
    EXPECT_TRUE(Spool(spoolDir()).pending().empty());
    const StoredRecords s = storedRecords(target);
    EXPECT_EQ(s.seqs, upTo(static_cast<int>(kinds.size())));
    EXPECT_EQ(s.duplicates, 0);
}

// Three recorders follow one another as three runs of the program: one in an outage, one that
// empties the spool, one in a new outage. They share the counter through config, so 2 means one
// notice for each outage and none from the run that stored.
TEST_F(SpoolTest, ASecondOutageIsToldAgain) {
    TestDatabase db(Backend::Sqlite, dir_.path());
    std::atomic<int> notices{0};
    RecorderConfig config = configFor(blockedTarget(), spoolDir());
    config.onWaiting = [&](const std::string&) { ++notices; };
    {
        Recorder recorder(config);
        recorder.moduleOpened(testModule(), defaultImage());
        EXPECT_FALSE(recorder.waitStored(std::chrono::milliseconds(200)));
    }
    unblock();
    {
        Recorder recorder(config); // takes over the spool, stores it: the outage is over
        ASSERT_TRUE(stored(recorder)) << recorder.lastError();
    }
    // By now db is a directory with the database in it, hence remove_all. The recorder that used
    // it ended with its block, and the plain file put in its place brings the outage back.
    std::filesystem::remove_all(dir_.path() / "db");
    std::ofstream(dir_.path() / "db");
    Recorder recorder(config);
    recorder.moduleOpened(testModule(), defaultImage());
    EXPECT_FALSE(recorder.waitStored(std::chrono::milliseconds(200)));
    EXPECT_EQ(notices.load(), 2);
}

TEST_F(SpoolTest, RecordsLeftInTheSpoolAtTheEndOfARunAreStoredByTheNext) {
    const Target target = blockedTarget();
    std::size_t recorded = 0;
    {
        Recorder recorder(configFor(target, spoolDir()));
        recorded = recordScriptedSession(recorder).size();
        recorder.moduleOpened(testModule(), defaultImage()); // a session still open at the end
    }
    EXPECT_EQ(Spool(spoolDir()).pending().size(), recorded + 2); // its opening and the closing the end adds
    unblock();
    Recorder recorder(configFor(target, spoolDir()));
    ASSERT_TRUE(stored(recorder)) << recorder.lastError();
    const StoredRecords s = storedRecords(target);
    std::vector<int> expected = upTo(static_cast<int>(recorded));
    // Numbering starts again with each session: the twelve records of the scripted one are 0 to
    // 11, and the session left open adds its opening, 0, and its closing, 1.
    expected.insert(expected.end(), {0, 1});
    EXPECT_EQ(s.seqs, expected);
    EXPECT_EQ(s.duplicates, 0);
}

TEST_F(SpoolTest, ARecordStoredButStillInTheSpoolIsNotStoredTwice) {
    TestDatabase db(Backend::Sqlite, dir_.path());
    std::vector<std::string> copies;
    {
        Recorder recorder(configFor(db.target(), spoolDir()));
        recorder.moduleOpened(testModule(), defaultImage());
        recorder.selfTest(0, "ok");
        // Kept as the spool held them: the program stops before it removes them.
        for (const auto& file : Spool(spoolDir()).pending())
            copies.push_back(*Spool::read(file));
        ASSERT_TRUE(stored(recorder));
    }
    std::string error;
    Spool spool(spoolDir());
    // Puts the saved texts back as new spool files, although their records already have rows. The
    // next recorder has to clear them from the spool without adding a second row for any of them.
    for (const std::string& text : copies)
        ASSERT_TRUE(spool.append(text, error));
    Recorder recorder(configFor(db.target(), spoolDir()));
    ASSERT_TRUE(stored(recorder)) << recorder.lastError();
    const StoredRecords s = storedRecords(db.target());
    EXPECT_EQ(s.seqs, (std::vector<int>{0, 1, 2})); // and the closing the end of the first run added
}

TEST_F(SpoolTest, ADamagedSpoolFileIsSetAsideAndTheOthersAreStored) {
    const Target target = blockedTarget();
    {
        Recorder recorder(configFor(target, spoolDir()));
        recorder.moduleOpened(testModule(), defaultImage());
        recorder.selfTest(0, "ok");
    }
    const auto files = Spool(spoolDir()).pending();
    // Opening, self-test and the closing added when the recorder ended. The files stand in the
    // order of recording, so files[1] is the record with seq 1, the one absent from the result
    // below.
    ASSERT_EQ(files.size(), 3u);
    std::ofstream(files[1], std::ios::trunc) << "{\"key\": \"half a rec";
    unblock();
    Recorder recorder(configFor(target, spoolDir()));
    ASSERT_TRUE(stored(recorder)) << recorder.lastError();
    EXPECT_EQ(storedRecords(target).seqs, (std::vector<int>{0, 2}));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(files[1]).replace_extension(".bad")));
}

// Spool files of a run whose records are whole JSON but not storable: a field
// of the wrong type, or a session whose opening is gone. Each is set aside and
// the records after it are stored.
TEST_F(SpoolTest, ARecordThatCannotBeStoredIsSetAsideAndTheWorkerGoesOn) {
    struct Case {
        const char* name;
        std::size_t damaged; // which file of opening, self-test, self-test, closing
        void (*damage)(nlohmann::json& record);
        std::vector<int> stored;
    };
    // In the first two cases only the damaged record is lost, so 0, 2 and 3 are stored. In the
    // third the opening itself is refused, and the records after it have no session to belong to,
    // so nothing is stored. The damage is done to parsed JSON and written back, so each file still
    // parses.
    const std::vector<Case> cases = {
        {"a self-test's code as a text", 1, [](nlohmann::json& j) { j["body"]["code"] = "x"; }, {0, 2, 3}},
        {"a check's number as a text",
         1,
         [](nlohmann::json& j) {
             // Turns the self-test into a complete check first, so that the number's type is the
             // one thing wrong with it.
             j["kind"] = kCheck;
             j["body"] = checkBody({1, "R", {}, {}});
             j["body"]["check"] = "1";
         },
         {0, 2, 3}},
        {"the opening's carrier slot out of range",
         0,
         [](nlohmann::json& j) { j["body"]["carrier_slot"] = 7.8e108; },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh directory for each case: the .bad files and rows of one case would otherwise be
        // found by the next.
        ScratchDir dir;
        const auto spool = dir.path() / "spool";
        TestDatabase db(Backend::Sqlite, dir.path());
        {
            Target nowhere;
            nowhere.kind = Target::Kind::Sqlite;
            // No directory can be created under /proc, so this database never opens and the
            // records of the first recorder all stay in the spool.
            nowhere.file = "/proc/no-records-here/records.sqlite";
            Recorder recorder(configFor(nowhere, spool));
            recorder.moduleOpened(testModule(), defaultImage());
            recorder.selfTest(0, "ok");
            recorder.selfTest(1, "again");
        }
        const auto files = Spool(spool).pending();
        ASSERT_EQ(files.size(), 4u);
        auto j = nlohmann::json::parse(*Spool::read(files[c.damaged]));
        c.damage(j);
        std::ofstream(files[c.damaged], std::ios::trunc) << j.dump();
        ::testing::internal::CaptureStderr();
        Recorder recorder(configFor(db.target(), spool));
        const bool done = stored(recorder);
        // Ends the capture before the assertion that may leave the test. GoogleTest allows one
        // capture of stderr at a time, and an assertion's message would otherwise be swallowed
        // with the rest.
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(done) << recorder.lastError();
        EXPECT_EQ(storedRecords(db.target()).seqs, c.stored);
        for (std::size_t i = 0; i < files.size(); ++i) {
            const auto bad = std::filesystem::path(files[i]).replace_extension(".bad");
            // An empty list of stored records means that the whole session was refused, so files 1
            // to 3 must be set aside along with the damaged opening.
            const bool setAside = i == c.damaged || c.stored.empty();
            EXPECT_EQ(std::filesystem::exists(bad), setAside) << bad;
            // The message has to name the file as it was in the spool, so the .bad name is turned
            // back into .json before the search. Files that were stored must not be mentioned.
            EXPECT_EQ(err.find(bad.filename().replace_extension(".json").string()) != std::string::npos, setAside)
                << err;
        }
        EXPECT_TRUE(Spool(spool).pending().empty());
    }
}

// No moduleOpened comes first, so there is no session for these calls to join; they must leave
// neither a waiting record nor a spool file.
TEST_F(SpoolTest, CallsOutsideASessionRecordNothing) {
    TestDatabase db(Backend::Sqlite, dir_.path());
    Recorder recorder(configFor(db.target(), spoolDir()));
    recorder.selfTest(0, "Демо режим");
    recorder.measurement(makeBlock(3, 10, 0, 7));
    recorder.moduleClosed();
    EXPECT_EQ(recorder.waiting(), 0u);
    EXPECT_TRUE(Spool(spoolDir()).pending().empty());
}

TEST_F(SpoolTest, APostgresServerStoppedMidSessionLosesNothing) {
    if (!postgresUnavailable().empty())
        GTEST_SKIP() << postgresUnavailable();
    // Declared before the recorder and so destroyed after it, while the scratch directory it lives
    // in, a member of the fixture, goes last.
    PrivateServer server(dir_.path());
    ASSERT_TRUE(server.ok()) << "the private PostgreSQL server did not start";
    std::atomic<int> notices{0};
    RecorderConfig config = configFor(server.target(), spoolDir());
    config.onWaiting = [&](const std::string&) { ++notices; };
    Recorder recorder(config);
    recorder.moduleOpened(testModule(), defaultImage());
    recorder.measurement(makeBlock(2, 1.0, 0.0008, 1));
    ASSERT_TRUE(stored(recorder)) << recorder.lastError();

    ASSERT_TRUE(server.stop());
    // The opening and the first block are already stored as 0 and 1. These three records, 2 to 4,
    // are made while the server is down and have to wait in the spool.
    recorder.coefficientsWritten(calibratedImage(), 0);
    recorder.measurement(makeBlock(2, 1.0, 0, 2));
    recorder.selfTest(0, "Самоконтроль пройден успешно");
    EXPECT_FALSE(recorder.waitStored(std::chrono::milliseconds(500)));
    EXPECT_EQ(recorder.waiting(), 3u);
    EXPECT_EQ(notices.load(), 1);

    ASSERT_TRUE(server.start());
    // Recorded after the server is back, yet it must be stored behind the three that waited:
    // upTo(6) asks for 0 to 5 in order. The notice count must still be 1, as the recovery is no
    // new outage.
    recorder.moduleClosed();
    ASSERT_TRUE(stored(recorder)) << recorder.lastError();
    const StoredRecords s = storedRecords(server.target());
    EXPECT_EQ(s.seqs, upTo(6));
    EXPECT_EQ(s.duplicates, 0);
    EXPECT_EQ(notices.load(), 1);
}

} // namespace
} // namespace tk6v::records::testing
