// The records database on both backends: a whole scripted session stored in
// order, each record once, texts as they are, and the schema's versions.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "tests/records/records_fixture.h"

namespace tk6v::records::testing {
namespace {

// Runs the records store against SQLite and PostgreSQL with the same test bodies, the backend
// being the test parameter. SetUp makes a database of its own for the test, open() connects a
// Store to it, and the tests write through Store::put, through a Recorder or by plain SQL, then
// read back through the store or by counting rows. recordOf builds records whose keys, sequence
// numbers and times follow from one another, so an opening (seq 0) has to be put before the
// session's other records. The later tests set two writers against each other to check that rows
// and chain positions stay single.
class StoreTest : public ::testing::TestWithParam<Backend> {
protected:
    // A skip here returns before db_ is made and keeps the test body from running, so the bodies
    // may use db_ without checking it.
    void SetUp() override {
        if (GetParam() == Backend::Postgres && !postgresUnavailable().empty())
            GTEST_SKIP() << postgresUnavailable();
        db_ = std::make_unique<TestDatabase>(GetParam(), dir_.path());
    }

    // EXPECT is used because ASSERT cannot return from a function that gives back a value. The
    // caller therefore gets a null store on failure and has to assert on it before use.
    std::unique_ptr<Store> open() {
        std::string error;
        auto store = Store::open(db_->target(), error);
        EXPECT_TRUE(store) << error;
        return store;
    }

    // The opening takes the bare session as its key and later records add their number: session
    // "s1" gives "s1" for seq 0 and "s1-1" for seq 1. The tests look for these keys in error texts
    // and in the table.
    Record recordOf(const std::string& kind, nlohmann::json body, const std::string& session, int seq) {
        Record r;
        r.key = seq == 0 ? session : session + "-" + std::to_string(seq);
        r.session = session;
        r.seq = seq;
        r.kind = kind;
        // The number fills the last digit of the seconds, so seq 2 is stamped 20:00:02. Only 0 to
        // 9 give a well-formed time, and openings of different sessions share the time 20:00:00.
        r.stamp = {"2026-12-18T20:00:0" + std::to_string(seq) + ".000Z", "метролог", "стенд-1", "1.7.1", "1A2B3C4D"};
        r.body = std::move(body);
        return r;
    }

    // Gives -1 when the query fails, so a missing table is not taken for an empty one. The table's
    // name is joined into the text because SQL cannot bind an identifier.
    long long count(Store& store, const char* table) {
        QSqlQuery q(store.database());
        q.exec(QString("SELECT COUNT(*) FROM ") + table);
        return q.next() ? q.value(0).toLongLong() : -1;
    }

    // Declared before db_, so it is destroyed after it: the database object goes while its
    // directory is still held.
    ScratchDir dir_;
    std::unique_ptr<TestDatabase> db_;
};

TEST_P(StoreTest, AScriptedSessionIsStoredWholeInOrder) {
    std::vector<std::string> kinds;
    {
        // The inner scope ends the recorder before the store is opened, so what follows is read
        // from the database through a fresh connection and not from anything the recorder still
        // holds.
        Recorder recorder(configFor(db_->target(), dir_.path() / "spool"));
        kinds = recordScriptedSession(recorder);
        ASSERT_TRUE(stored(recorder)) << recorder.lastError();
    }
    auto store = open();
    ASSERT_TRUE(store);
    const auto modules = store->modules();
    ASSERT_EQ(modules.size(), 1u);
    EXPECT_EQ(modules[0].identity.carrierText, testModule().carrierText);
    EXPECT_EQ(modules[0].identity.resource, "VXI0::2::INSTR");
    EXPECT_EQ(modules[0].bench, "стенд-1");
    // Judged by the blocks after the write: both pass; the failing as-found block does not count.
    EXPECT_EQ(modules[0].lastVerdict, "Норма");

    const auto sessions = store->sessions(modules[0].id);
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].asFound, defaultImage());
    ASSERT_TRUE(sessions[0].asLeft);
    EXPECT_EQ(*sessions[0].asLeft, calibratedImage());
    EXPECT_FALSE(sessions[0].closedAt.empty());
    EXPECT_EQ(sessions[0].stamp.user, "метролог");
    EXPECT_EQ(sessions[0].stamp.mathCrc, "1A2B3C4D");

    // The script's list of kinds is the expected order. Sequence numbers have to run from 0
    // without a gap, and row ids have to rise with them, so sorting by either gives the same
    // session.
    const auto rows = store->records(sessions[0].id);
    ASSERT_EQ(rows.size(), kinds.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].record.seq, static_cast<int>(i));
        EXPECT_EQ(rows[i].record.kind, kinds[i]);
        if (i > 0) {
            EXPECT_GT(rows[i].id, rows[i - 1].id);
        }
    }
    // The readings come back to the last bit.
    const auto asFound = measurementOf(rows[1].record.body);
    ASSERT_TRUE(asFound);
    // Rebuilt with the arguments that give the script's as-found block, so the readings can be
    // compared for exact equality, without a tolerance. The 0.0008 error is what makes channel 3
    // and the block's outcome fail.
    const MeasurementBlock expected = makeBlock(2, 1.0, 0.0008, 1);
    EXPECT_EQ(asFound->readings, expected.readings);
    EXPECT_EQ(asFound->channels[3].ux, expected.channels[3].ux);
    EXPECT_FALSE(asFound->channels[3].pass);
    EXPECT_EQ(rows[1].outcome, "до 1B: Не норма");
    EXPECT_EQ(rows[3].outcome, "до 1B: Норма");
    const auto check4 = checkOf(rows[9].record.body);
    ASSERT_TRUE(check4);
    EXPECT_EQ(check4->entries[0].name, "I_12, мА");
    EXPECT_EQ(check4->measured[0].value, "6.1");
}

TEST_P(StoreTest, ARecordStoredAgainAfterALostAnswerIsKeptOnce) {
    auto store = open();
    ASSERT_TRUE(store);
    std::string error;
    const Record opened = recordOf(kOpened, openedBody(testModule(), defaultImage()), "s1", 0);
    // Its key is "s1-1", and it can be stored only because the opening "s1" goes in ahead of it in
    // the loop below.
    const Record block = recordOf(kMeasurement, measurementBody(makeBlock(1, 0.1, 0, 4)), "s1", 1);
    // The repeats come after both records are stored, so the opening is sent again when its
    // session already has a later record. put has to answer true for a repeat, and four calls
    // leave two records, one session and one module.
    for (const Record* r : {&opened, &block, &opened, &block})
        ASSERT_TRUE(store->put(*r, error)) << error;
    EXPECT_EQ(count(*store, "records"), 2);
    EXPECT_EQ(count(*store, "sessions"), 1);
    EXPECT_EQ(count(*store, "modules"), 1);
}

TEST_P(StoreTest, ARecordOfASessionNotStoredIsRefusedAndNothingIsKept) {
    auto store = open();
    ASSERT_TRUE(store);
    std::string error;
    // No opening was put for the session "unknown", so there is no session row to attach the
    // record to. put has to say so and not create one.
    EXPECT_FALSE(store->put(recordOf(kSelfTest, selfTestBody(0, "ok"), "unknown", 1), error));
    EXPECT_NE(error.find("not stored"), std::string::npos) << error;
    EXPECT_EQ(count(*store, "records"), 0);
}

TEST_P(StoreTest, QuotesAndCyrillicAreStoredAsTheyAre) {
    // Holds what would break SQL built by joining text: an apostrophe that ends a literal, a
    // statement after it, a comment mark, a backslash and the LIKE wildcards. Any escaping left in
    // the stored text would show in the comparisons below.
    const std::string nasty = "Носитель \"ВК\" O'Brien'); DROP TABLE modules; -- \\ % _";
    auto store = open();
    ASSERT_TRUE(store);
    std::string error;
    ModuleIdentity m = testModule();
    m.carrierText = nasty;
    m.resource = "USB0::0x1234::'С\"1'::INSTR";
    ASSERT_TRUE(store->put(recordOf(kOpened, openedBody(m, defaultImage()), "q1", 0), error)) << error;
    ASSERT_TRUE(store->put(recordOf(kCheck, checkBody({1, nasty, {{nasty, "'500'"}}, {}}), "q1", 1), error)) << error;
    // The second session opens the same module, so the look-up has to compare these texts exactly.
    // A mismatch on a quote or wildcard would add a second module row.
    ASSERT_TRUE(store->put(recordOf(kOpened, openedBody(m, defaultImage()), "q2", 0), error)) << error;
    const auto modules = store->modules();
    ASSERT_EQ(modules.size(), 1u); // the same module again, found by its texts
    EXPECT_EQ(modules[0].identity.carrierText, nasty);
    EXPECT_EQ(modules[0].identity.resource, m.resource);
    // Session q1 is expected first in the list. It holds the opening and the check, hence two
    // rows, while q2 has only its opening.
    const auto rows = store->records(store->sessions(modules[0].id).at(0).id);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(checkOf(rows[1].record.body)->entries[0].name, nasty);
    EXPECT_EQ(checkOf(rows[1].record.body)->entries[0].value, "'500'");
}

TEST_P(StoreTest, ModulesShowTheirLastVerificationAndVerdict) {
    auto store = open();
    ASSERT_TRUE(store);
    std::string error;
    ModuleIdentity other = testModule();
    // The slot alone differs from testModule(), which is enough to make it another module.
    other.slot = 4;
    const MeasurementBlock good = makeBlock(2, 1.0, 0, 5);
    const MeasurementBlock bad = makeBlock(2, 1.0, 0.0008, 6);
    // Session a passes, b passes and then fails, c has no measurement. The verdict has to come
    // from b's last block: c, though newer, must not blank it, and a's pass must not outlive it.
    const std::vector<Record> records = {
        recordOf(kOpened, openedBody(testModule(), defaultImage()), "a", 0),
        recordOf(kMeasurement, measurementBody(good), "a", 1),
        recordOf(kOpened, openedBody(testModule(), defaultImage()), "b", 0),
        recordOf(kMeasurement, measurementBody(good), "b", 1),
        recordOf(kMeasurement, measurementBody(bad), "b", 2),
        recordOf(kOpened, openedBody(testModule(), defaultImage()), "c", 0), // opened, nothing measured
        recordOf(kOpened, openedBody(other, defaultImage()), "d", 0),
    };
    for (const Record& r : records)
        ASSERT_TRUE(store->put(r, error)) << error;
    const auto modules = store->modules();
    ASSERT_EQ(modules.size(), 2u);
    EXPECT_EQ(modules[0].lastVerdict, "Не норма"); // session b, the last one measured
    // This is the time of a seq 0 stamp, so it is the session's opening. The measurements of b are
    // stamped 20:00:01 and 20:00:02 and would show here if their times were used.
    EXPECT_EQ(modules[0].lastVerified, "2026-12-18T20:00:00.000Z");
    EXPECT_TRUE(modules[1].lastVerified.empty());
    EXPECT_EQ(store->sessions(modules[0].id).size(), 3u);
}

// Modules 1 to counts.size(), module m with counts[m - 1] sessions, stored in
// turn as benches would store them, so that each module's lie among the
// others'. Returns each module's session ids in order.
std::vector<std::vector<long long>> addSessions(Store& store, const std::vector<int>& counts) {
    QSqlDatabase& db = store.database();
    // One transaction around the inserts spares a commit for each row, which matters with the 1709
    // sessions of the batch test.
    EXPECT_TRUE(db.transaction());
    std::vector<std::vector<long long>> ids(counts.size());
    for (std::size_t m = 0; m < counts.size(); ++m) {
        QSqlQuery module(db);
        module.prepare("INSERT INTO modules (bench, carrier, resource, crate_la, carrier_slot, slot)"
                       " VALUES ('b', 'c', 'r', 1, 1, ?)");
        // Slot m + 1 keeps the modules distinct. In a fresh database the ids also count up from 1
        // in this order, and the session insert below relies on that when it gives m + 1 as
        // module_id.
        module.addBindValue(static_cast<int>(m + 1));
        EXPECT_TRUE(module.exec());
    }
    QSqlQuery session(db);
    session.prepare("INSERT INTO sessions (session_key, module_id, opened_at, os_user, bench, program_version,"
                    " math_crc, as_found) VALUES (?, ?, '2026-01-01T00:00:00.000Z', 'u', 'b', 'v', 'c', ?)");
    // Counts along with the ids the database hands out, so the expected lists need no reading
    // back. This holds only while the sessions table is empty at the start and no insert fails.
    long long id = 0;
    // Round i gives one session to each module that still lacks some. With counts {1, 500, 1201,
    // 7} the first round uses ids 1 to 4, the next gives 5, 6 and 7 to modules 2, 3 and 4, so
    // module 2 begins 2, 5.
    for (int i = 0; i < *std::max_element(counts.begin(), counts.end()); ++i)
        for (std::size_t m = 0; m < counts.size(); ++m)
            if (i < counts[m]) {
                session.addBindValue(QString("s%1").arg(++id));
                session.addBindValue(static_cast<int>(m + 1));
                session.addBindValue(QByteArray(static_cast<qsizetype>(kImageSize), '\x01'));
                EXPECT_TRUE(session.exec()) << session.lastError().text().toStdString();
                ids[m].push_back(id);
            }
    EXPECT_TRUE(db.commit());
    return ids;
}

// The flag carries history's own answer apart from the ids, because an empty list can mean either
// a module without sessions or a failed read.
std::vector<long long> historyIds(Store& store, long long moduleId, bool& read) {
    std::vector<long long> ids;
    read = store.history(moduleId, [&](const HistoryRow& row) { ids.push_back(row.id); });
    return ids;
}

// PostgreSQL's history comes in batches of 500: none, one short, exactly one
// (the next comes empty), several and a part.
TEST_P(StoreTest, AHistoryComesWholeAndInOrderAcrossItsBatches) {
    auto store = open();
    ASSERT_TRUE(store);
    // 500 fills one batch exactly, and 1201 is two full batches and 201 more. Since the modules'
    // ids are interleaved, a batch that forgot the module or resumed at the wrong id would give a
    // wrong list.
    const std::vector<int> counts = {1, 500, 1201, 7};
    const auto expected = addSessions(*store, counts);
    for (std::size_t m = 0; m < counts.size(); ++m) {
        bool read = false;
        EXPECT_EQ(historyIds(*store, static_cast<long long>(m + 1), read), expected[m]) << "module " << m + 1;
        EXPECT_TRUE(read) << "module " << m + 1;
    }
    bool read = false;
    EXPECT_TRUE(historyIds(*store, 9, read).empty());
    EXPECT_TRUE(read) << "a module without sessions";
}

TEST_P(StoreTest, AHistoryReadInTheCallersTransactionLeavesItOpen) {
    auto store = open();
    ASSERT_TRUE(store);
    const auto expected = addSessions(*store, {600});
    ASSERT_TRUE(store->database().transaction());
    QSqlQuery q(store->database());
    // Leaves 550 of 600 rows, still more than one batch of 500. The reading below sees 550 only if
    // it runs inside this open transaction.
    ASSERT_TRUE(q.exec("DELETE FROM sessions WHERE id > 550"));
    bool read = false;
    EXPECT_EQ(historyIds(*store, 1, read).size(), 550u);
    EXPECT_TRUE(read);
    // Had history committed or ended the transaction, the 50 deleted rows could not come back and
    // the last comparison would fail.
    ASSERT_TRUE(store->database().rollback()) << store->database().lastError().text().toStdString();
    EXPECT_EQ(historyIds(*store, 1, read), expected[0]);
}

TEST_P(StoreTest, AHistoryThatCannotBeReadLeavesTheConnectionReady) {
    auto store = open();
    ASSERT_TRUE(store);
    const auto expected = addSessions(*store, {3});
    // Taking the table away under an open store makes the history query fail at the server, not at
    // connecting.
    execOn(db_->target(), {"ALTER TABLE sessions RENAME TO sessions_elsewhere"});
    bool read = true;
    EXPECT_TRUE(historyIds(*store, 1, read).empty());
    EXPECT_FALSE(read);
    execOn(db_->target(), {"ALTER TABLE sessions_elsewhere RENAME TO sessions"});
    // The same store is used again on purpose. On PostgreSQL a failed statement blocks its
    // transaction until it is rolled back, so this reading succeeds only if history ended the one
    // it began.
    EXPECT_EQ(historyIds(*store, 1, read), expected[0]);
    EXPECT_TRUE(read);
}

TEST_P(StoreTest, AFreshDatabaseGetsTheCurrentSchemaOnce) {
    // The first run creates the schema and the second finds it in place. A single schema_version
    // row after both shows that opening again adds nothing.
    for (int run = 0; run < 2; ++run) {
        auto store = open();
        ASSERT_TRUE(store);
        EXPECT_EQ(store->schemaVersion(), schemaMigrations().back().version);
        EXPECT_EQ(count(*store, "schema_version"), 1);
    }
}

TEST_P(StoreTest, ALaterStepIsAppliedOnOpeningAndKeepsWhatIsStored) {
    std::string error;
    {
        auto store = open();
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->put(recordOf(kOpened, openedBody(testModule(), defaultImage()), "m", 0), error)) << error;
    }
    std::vector<Migration> later = schemaMigrations();
    // Counted from the last real step, so the test goes on working when migrations are added.
    const int next = later.back().version + 1;
    later.push_back({next, {"ALTER TABLE modules ADD COLUMN note TEXT"}, {"ALTER TABLE modules ADD COLUMN note TEXT"}});
    auto store = Store::open(db_->target(), error, later);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(store->schemaVersion(), next);
    EXPECT_EQ(store->modules().size(), 1u);
    // The select succeeds only if the new column exists, which proves the step was run and not
    // merely its number written down.
    QSqlQuery q(store->database());
    EXPECT_TRUE(q.exec("SELECT note FROM modules"));
}

TEST_P(StoreTest, ADatabaseOfANewerProgramIsRefusedAndLeftAlone) {
    std::string error;
    {
        auto store = open();
        ASSERT_TRUE(store);
        QSqlQuery q(store->database());
        ASSERT_TRUE(q.exec("UPDATE schema_version SET version = 99"));
    }
    EXPECT_FALSE(Store::open(db_->target(), error));
    EXPECT_NE(
        error.find("schema version 99, newer than this program's " + std::to_string(schemaMigrations().back().version)),
        std::string::npos)
        << error;
    std::vector<Migration> upTo99 = schemaMigrations();
    // An empty step numbered 99 makes this program as new as the database. Opening then succeeds
    // at 99, which shows the refused attempt left the version as it was.
    upTo99.push_back({99, {}, {}});
    auto store = Store::open(db_->target(), error, upTo99);
    ASSERT_TRUE(store) << error;
    EXPECT_EQ(store->schemaVersion(), 99);
}

TEST_P(StoreTest, ASecondRowUnderAStoredKeyIsRefused) {
    auto store = open();
    ASSERT_TRUE(store);
    std::string error;
    ASSERT_TRUE(store->put(recordOf(kOpened, openedBody(testModule(), defaultImage()), "u1", 0), error)) << error;
    // The same key inserted past put's own look-up, as a second bench racing it would.
    QSqlQuery q(store->database());
    // The id is left out, so the refusal cannot come from a repeated id. Both inserts run outside
    // a transaction, so on PostgreSQL the first failure does not block the second statement.
    EXPECT_FALSE(q.exec("INSERT INTO records (record_key, session_id, seq, kind, recorded_at, os_user, bench,"
                        " program_version, math_crc, outcome, body)"
                        " SELECT record_key, session_id, seq, kind, recorded_at, os_user, bench, program_version,"
                        " math_crc, outcome, body FROM records"));
    EXPECT_FALSE(q.exec("INSERT INTO sessions (session_key, module_id, opened_at, os_user, bench, program_version,"
                        " math_crc, as_found) SELECT session_key, module_id, opened_at, os_user, bench,"
                        " program_version, math_crc, as_found FROM sessions"));
    EXPECT_EQ(count(*store, "records"), 1);
    EXPECT_EQ(count(*store, "sessions"), 1);
}

TEST_P(StoreTest, AnOpeningThatFailsHalfwayLeavesNoSessionNorModule) {
    auto store = open();
    ASSERT_TRUE(store);
    // The opening's own row is its last: refusing it fails the opening after
    // its module and session rows are written.
    const std::vector<std::string> refuse =
        GetParam() == Backend::Sqlite
            ? std::vector<std::string>{"CREATE TRIGGER refuse BEFORE INSERT ON records"
                                       " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"}
            : std::vector<std::string>{
                  "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS"
                  " $$BEGIN RAISE EXCEPTION 'refused by the test'; END$$",
                  "CREATE TRIGGER refuse BEFORE INSERT ON records FOR EACH ROW EXECUTE FUNCTION refuse()"};
    for (const std::string& sql : refuse) {
        QSqlQuery q(store->database());
        ASSERT_TRUE(q.exec(QString::fromStdString(sql))) << sql;
    }
    std::string error;
    // Starts as true so that the check below proves put cleared it. The flag tells a record that
    // can never be stored from a database that failed this time.
    bool refused = true;
    EXPECT_FALSE(store->put(recordOf(kOpened, openedBody(testModule(), defaultImage()), "h1", 0), error, &refused));
    EXPECT_NE(error.find("refused by the test"), std::string::npos) << error;
    EXPECT_FALSE(refused) << "a database that fails may take the record later";
    EXPECT_EQ(count(*store, "modules"), 0);
    EXPECT_EQ(count(*store, "sessions"), 0);
    EXPECT_EQ(count(*store, "records"), 0);
}

TEST_P(StoreTest, ARecordOutOfItsRangeIsRefusedForGood) {
    auto store = open();
    ASSERT_TRUE(store);
    std::string error;
    bool refused = false;
    nlohmann::json body = selfTestBody(0, "ok");
    // Text stands where a whole number is required. Session r1 was never opened either, yet the
    // error names the field, so the body is checked before the session is looked up.
    body["code"] = "x";
    EXPECT_FALSE(store->put(recordOf(kSelfTest, body, "r1", 1), error, &refused));
    EXPECT_TRUE(refused);
    EXPECT_EQ(error, "record r1-1: \"body.code\" is not a whole number -2147483648 to 2147483647");
}

// Two benches storing at once into one database: each waits its turn, and
// neither tells the operator that records are waiting.
TEST_P(StoreTest, TwoWritersAtOnceSeeNoWaitingNotice) {
    constexpr int kRounds = 15;
    // The notice's counter, text and mutex are declared before the recorders, whose callbacks
    // refer to them, so they outlive both. The counter is atomic because either recorder may raise
    // it.
    std::atomic<int> notices{0};
    std::string lastNotice;
    std::mutex noticeMutex;
    auto config = [&](const char* spool) {
        RecorderConfig c = configFor(db_->target(), dir_.path() / spool);
        // The retry is also longer than the 20 seconds of waitStored, so a failed attempt ends the
        // round as a failure.
        c.retry = std::chrono::seconds(60); // a failed attempt would show as a lost race, not be hidden by a retry
        c.onWaiting = [&](const std::string& notice) {
            ++notices;
            std::lock_guard lock(noticeMutex);
            lastNotice = notice;
        };
        return c;
    };
    Recorder first(config("spool-1"));
    Recorder second(config("spool-2"));
    for (int round = 0; round < kRounds; ++round) {
        // A module neither has opened before: both add it at the same moment.
        ModuleIdentity m = testModule();
        m.carrierText = "носитель " + std::to_string(round);
        std::thread other([&] {
            second.moduleOpened(m, defaultImage());
            second.measurement(makeBlock(2, 1.0, 0, 2));
            second.moduleClosed();
        });
        first.moduleOpened(m, defaultImage());
        first.measurement(makeBlock(2, 1.0, 0, 1));
        first.moduleClosed();
        other.join();
        // Waiting for both in each round lets the next one start with nothing pending, so the two
        // meet again on a new module.
        ASSERT_TRUE(first.waitStored(std::chrono::seconds(20))) << first.lastError();
        ASSERT_TRUE(second.waitStored(std::chrono::seconds(20))) << second.lastError();
    }
    EXPECT_EQ(notices.load(), 0) << lastNotice;
    auto store = open();
    ASSERT_TRUE(store);
    EXPECT_EQ(count(*store, "modules"), kRounds);
    EXPECT_EQ(count(*store, "sessions"), 2 * kRounds);
    // Each recorder stores an opening, a measurement and a closing per round: 6 records, so 15
    // rounds give 90 records, 30 sessions and 15 modules.
    EXPECT_EQ(count(*store, "records"), 6 * kRounds);
    // The chain's order was decided inside each write: no two links share a place.
    ChainReport report;
    std::string error;
    ASSERT_TRUE(store->verifyChain(report, error)) << error;
    EXPECT_EQ(report.broken, "");
    EXPECT_EQ(report.chained, 6 * kRounds);
}

// A second writer takes its place in the chain only once the first has
// committed: it reads the head inside its write, after the other's change.
TEST_P(StoreTest, TheChainsPlaceIsTakenInsideTheWrite) {
    auto first = open();
    auto second = open();
    ASSERT_TRUE(first && second);
    std::string error;
    ASSERT_TRUE(first->put(recordOf(kOpened, openedBody(testModule(), defaultImage()), "w", 0), error)) << error;
    QSqlDatabase& db = first->database();
    QSqlQuery q(db);
    if (GetParam() == Backend::Sqlite) {
        // IMMEDIATE takes SQLite's write lock at once. A plain BEGIN would wait until the first
        // write and let the other writer in. On PostgreSQL the lock on the head's row does the
        // same work.
        ASSERT_TRUE(q.exec("BEGIN IMMEDIATE"));
    } else {
        ASSERT_TRUE(db.transaction());
        ASSERT_TRUE(q.exec("SELECT last_position FROM chain_head WHERE id = 1 FOR UPDATE"));
    }
    std::atomic<bool> putOk{false};
    std::string putError;
    std::thread other([&] { putOk = second->put(recordOf(kSelfTest, selfTestBody(0, "ok"), "w", 1), putError); });
    // Time for the second writer to reach its read of the head, were it not held.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Moves the head from 1, the opening's place, to 2 without adding a record. The second writer
    // then gets 3 if it reads the head after the commit, and 2 if it read it before.
    ASSERT_TRUE(q.exec("UPDATE chain_head SET last_position = last_position + 1"));
    // Each backend is ended the way it was begun: SQLite's transaction was opened by a statement
    // and not through Qt's transaction().
    ASSERT_TRUE(GetParam() == Backend::Sqlite ? q.exec("COMMIT") : db.commit());
    other.join();
    ASSERT_TRUE(putOk) << putError;
    QSqlQuery place(second->database());
    ASSERT_TRUE(place.exec("SELECT chain_position FROM records WHERE record_key = 'w-1'"));
    ASSERT_TRUE(place.next());
    EXPECT_EQ(place.value(0).toLongLong(), 3) << "the head the first writer left, not the one before";
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

TEST(StoreErrorTest, AServersErrorIsOneLine) {
    if (!postgresUnavailable().empty())
        GTEST_SKIP() << postgresUnavailable();
    std::string error;
    Target target = *parseTarget(std::getenv("TK6V_TEST_PG"), error);
    // The server, port and user stay valid, so the refusal comes from the server itself and
    // carries the database's name.
    target.database = "tk6v_no_such_database";
    EXPECT_FALSE(Store::open(target, error));
    EXPECT_NE(error.find("tk6v_no_such_database"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // Two spaces together would show that the lines of the server's message were joined without
    // folding their breaks and indents.
    EXPECT_EQ(error.find("  "), std::string::npos) << error;
}

} // namespace
} // namespace tk6v::records::testing
