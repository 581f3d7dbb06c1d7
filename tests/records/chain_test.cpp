// The records' hash chain on both backends: rows changed, removed and
// inserted behind the store's back, each named by verify, and the records an
// earlier version stored before the chain began.

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "tests/records/records_fixture.h"

namespace tk6v::records::testing {
namespace {

// One planted alteration: the statements run past the store, and what
// verify must say of it.
struct Tampering {
    const char* name;
    std::vector<std::string> statements;
    // Must be the very start of the report. The record's key comes after it and is left out, since
    // these rows do not know it.
    const char* finding;
    const char* how; // after the record's key, when the finding names a record
};

void PrintTo(const Tampering& t, std::ostream* os) {
    *os << t.name;
}

// The scripted session's twelve records are rows 1 to 12, in this order:
// opened, measurement, coefficients, measurement, measurement, self-test,
// five checks, closed.
const std::string kCopyColumns = "session_id, seq, kind, recorded_at, os_user, bench, program_version, math_crc,"
                                 " outcome, body";

// Each planting runs on a new database, so row ids and chain positions agree: deleting id 3 leaves
// a gap at position 3, seen from record 4. After the last record no neighbour is left to show the
// gap, so the head gives it away: the chain ends at 11 while the head says 12. A planted copy
// takes the next id, 13. The same statements run on both backends, so they may use only SQL that
// SQLite and PostgreSQL both accept.
const Tampering kTamperings[] = {
    {"verdict_changed",
     {"UPDATE records SET body = REPLACE(body, 'Не норма', 'Норма') WHERE id = 2"},
     "record 2 (",
     ") was altered: its content no longer matches its hash"},
    {"outcome_changed", {"UPDATE records SET outcome = 'записаны' WHERE id = 6"}, "record 6 (", ") was altered"},
    {"moved_in_its_session", {"UPDATE records SET seq = 0 WHERE id = 7"}, "record 7 (", ") was altered"},
    {"middle_removed",
     {"DELETE FROM records WHERE id = 3"},
     "1 record(s) at position 3, before record 4 (",
     "), were removed"},
    {"two_removed",
     {"DELETE FROM records WHERE id IN (5, 6)"},
     "2 record(s) at position 5 to 6, before record 7 (",
     "), were removed"},
    {"first_removed",
     {"DELETE FROM records WHERE id = 1"},
     "1 record(s) at position 1, before record 2 (",
     "), were removed"},
    {"last_removed",
     {"DELETE FROM records WHERE id = 12"},
     "the last 1 record(s) of the chain were removed",
     "it ends at position 11, its head at 12"},
    {"inserted_without_hash",
     {"INSERT INTO records (record_key, " + kCopyColumns + ") SELECT 'planted', " + kCopyColumns +
      " FROM records WHERE id = 4"},
     "record 13 (planted) was inserted: it carries no hash",
     ""},
    {"inserted_with_a_copied_hash",
     {"INSERT INTO records (record_key, " + kCopyColumns +
      ", chain_position, content_hash, chain_hash)"
      " SELECT 'planted', " +
      kCopyColumns + ", chain_position, content_hash, chain_hash FROM records WHERE id = 4"},
     "record 13 (planted) was inserted: it claims position 4, which the chain has passed",
     ""},
    {"head_moved_back",
     {"UPDATE chain_head SET last_position = 11"},
     "the chain's head does not name its last record",
     ""},
};

// Opens a store of its own for each check, so the verdict comes from what the database holds now.
// It uses EXPECT because ASSERT needs a function that returns void. If the store does not open,
// the test has already failed and the report returned is a default one.
ChainReport verifyChainOf(const Target& target) {
    std::string error;
    auto store = Store::open(target, error);
    EXPECT_TRUE(store) << error;
    ChainReport report;
    if (store) {
        EXPECT_TRUE(store->verifyChain(report, error)) << error;
    }
    return report;
}

class ChainTest : public ::testing::TestWithParam<std::tuple<Backend, Tampering>> {
protected:
    // Records the whole session anew for every planting, since each one damages the database it
    // runs on.
    void SetUp() override {
        // The skip comes before the database is created, as there may be no server to create it
        // on. Skipping in SetUp also keeps the test body from running with db_ still null.
        if (backend() == Backend::Postgres && !postgresUnavailable().empty())
            GTEST_SKIP() << postgresUnavailable();
        db_ = std::make_unique<TestDatabase>(backend(), dir_.path());
        Recorder recorder(configFor(db_->target(), dir_.path() / "spool"));
        recordScriptedSession(recorder);
        // Stops the test if the session was not stored: the plantings address rows 1 to 12 and
        // would otherwise change nothing.
        ASSERT_TRUE(stored(recorder)) << recorder.lastError();
    }
    Backend backend() const { return std::get<0>(GetParam()); }

    // Declared before db_ so that it is destroyed after it: the database is created with this
    // directory's path.
    ScratchDir dir_;
    std::unique_ptr<TestDatabase> db_;
};

TEST_P(ChainTest, VerifyNamesThePlantedAlteration) {
    // The untouched chain has to verify first. Otherwise a finding after the planting could have
    // been there all along.
    const ChainReport whole = verifyChainOf(db_->target());
    EXPECT_EQ(whole.broken, "");
    EXPECT_EQ(whole.chained, 12);
    EXPECT_EQ(whole.head.size(), 64u);

    const Tampering& t = std::get<1>(GetParam());
    execOn(db_->target(), t.statements);
    const ChainReport report = verifyChainOf(db_->target());
    // A result of 0 means the report begins with the finding, so another finding placed ahead of
    // it fails the test. The second check accepts its text at any position, and an empty one
    // matches every report.
    EXPECT_EQ(report.broken.find(t.finding), 0u) << report.broken;
    EXPECT_NE(report.broken.find(t.how), std::string::npos) << report.broken;
}

// Gives names such as Sqlite_verdict_changed. GoogleTest allows only letters, digits and
// underscores here, which is why the plantings are named with underscores.
std::string caseName(const ::testing::TestParamInfo<std::tuple<Backend, Tampering>>& info) {
    return std::string(std::get<0>(info.param) == Backend::Sqlite ? "Sqlite" : "Postgres") + "_" +
           std::get<1>(info.param).name;
}

// Ten plantings on two backends make twenty tests.
INSTANTIATE_TEST_SUITE_P(Plantings, ChainTest,
                         ::testing::Combine(::testing::Values(Backend::Sqlite, Backend::Postgres),
                                            ::testing::ValuesIn(kTamperings)),
                         caseName);

// A database of the version before the chain: its records stay readable and
// outside the chain, which begins at the first record stored after.
class EarlierRecordsTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::Postgres && !postgresUnavailable().empty())
            GTEST_SKIP() << postgresUnavailable();
        db_ = std::make_unique<TestDatabase>(GetParam(), dir_.path());
        // Only the first migration is applied, which gives the schema from before the chain. The
        // later openings pass no such list, so they have to bring the schema up to date with the
        // old rows already in it.
        const std::vector<Migration> first(schemaMigrations().begin(), schemaMigrations().begin() + 1);
        std::string error;
        // Kept open to the end of SetUp because the query below works on its connection; the query
        // is declared later and so is destroyed first.
        auto old = Store::open(db_->target(), error, first);
        ASSERT_TRUE(old) << error;
        // What the earlier version wrote: a session's rows without any hash.
        QSqlQuery q(old->database());
        // Module, session and records go in this order because each later insert selects its id
        // from the table filled before it. One row there gives one new row. An empty table would
        // insert nothing, and exec would still succeed.
        ASSERT_TRUE(q.exec("INSERT INTO modules (bench, carrier, resource, crate_la, carrier_slot, slot)"
                           " VALUES ('стенд-0', 'носитель', 'VXI0::2::INSTR', 2, 3, 1)"));
        // The backends write binary values differently, so this one expression is chosen by
        // backend: 104 zero bytes on SQLite, a single zero byte on PostgreSQL.
        ASSERT_TRUE(q.exec(QString::fromStdString(
            "INSERT INTO sessions (session_key, module_id, opened_at, os_user, bench, program_version, math_crc,"
            " as_found) SELECT 'old', id, '2026-01-01T00:00:00.000Z', 'u', 'стенд-0', '1.6', '00000000', " +
            std::string(GetParam() == Backend::Sqlite ? "zeroblob(104)" : "'\\x00'::bytea") + " FROM modules")));
        // Two rows that differ only in their key. In a new database they get ids 1 and 2, which
        // the test below relies on.
        for (const char* key : {"old", "old-1"})
            ASSERT_TRUE(q.exec(QString("INSERT INTO records (record_key, session_id, seq, kind, recorded_at, os_user,"
                                       " bench, program_version, math_crc, outcome, body) SELECT '%1', id, 0,"
                                       " 'selftest', '2026-01-01T00:00:00.000Z', 'u', 'стенд-0', '1.6',"
                                       " '00000000', '0', '{\"code\":0,\"text\":\"\"}' FROM sessions")
                                   .arg(key)))
                << q.lastError().text().toStdString();
    }

    ScratchDir dir_;
    std::unique_ptr<TestDatabase> db_;
};

TEST_P(EarlierRecordsTest, TheChainBeginsAfterThemAndTheirNumberIsKept) {
    {
        // The inner block destroys the recorder before the chain is verified and altered.
        Recorder recorder(configFor(db_->target(), dir_.path() / "spool"));
        recordScriptedSession(recorder);
        ASSERT_TRUE(stored(recorder)) << recorder.lastError();
    }
    ChainReport report = verifyChainOf(db_->target());
    EXPECT_EQ(report.broken, "");
    // The table now holds fourteen rows: the two old ones are counted apart and the twelve new
    // ones form the chain, so old rows without a hash are not reported as inserted.
    EXPECT_EQ(report.unchained, 2);
    EXPECT_EQ(report.unchainedThrough, 2);
    EXPECT_EQ(report.chained, 12);

    // An old row has no place in the chain, so deleting it leaves no gap there. It is noticed by
    // number instead: two were counted and one is left.
    execOn(db_->target(), {"DELETE FROM records WHERE id = 1"});
    report = verifyChainOf(db_->target());
    EXPECT_NE(report.broken.find("1 record(s) stored before the chain began are left of 2"), std::string::npos)
        << report.broken;
}

INSTANTIATE_TEST_SUITE_P(Backends, EarlierRecordsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

// The lab's record kind is chained like the program's: a session's standard
// and conditions changed behind the store's back are named too.
class ConditionsChainTest : public ::testing::TestWithParam<Backend> {};

TEST_P(ConditionsChainTest, TheConditionsRecordIsInTheChainAndTheSessionsSummary) {
    // This fixture has no SetUp, so the skip stands in the body, again ahead of the database.
    if (GetParam() == Backend::Postgres && !postgresUnavailable().empty())
        GTEST_SKIP() << postgresUnavailable();
    ScratchDir dir;
    TestDatabase db(GetParam(), dir.path());
    {
        Recorder recorder(configFor(db.target(), dir.path() / "spool"));
        recordCalibrationSession(recorder);
        ASSERT_TRUE(stored(recorder)) << recorder.lastError();
    }
    ChainReport report = verifyChainOf(db.target());
    EXPECT_EQ(report.broken, "");
    EXPECT_EQ(report.chained, 12);
    {
        // The block closes this store before the alteration below runs.
        std::string error;
        auto store = Store::open(db.target(), error);
        ASSERT_TRUE(store) << error;
        std::vector<std::string> kinds, outcomes;
        // Kinds and outcomes are filled in step, so the same index in both belongs to one entry.
        ASSERT_TRUE(store->history(1, [&](const HistoryRow& row) {
            for (const HistoryRow::Outcome& o : row.outcomes) {
                kinds.push_back(o.kind);
                outcomes.push_back(o.outcome);
            }
        }));
        // An ASSERT, because the lines below read element 0 of both vectors, which is undefined
        // when they are empty.
        ASSERT_FALSE(kinds.empty());
        EXPECT_EQ(kinds[0], kConditions) << "the session's summary, which the history reads";
        EXPECT_NE(outcomes[0].find("21.5 °C"), std::string::npos) << outcomes[0];
    }
    // Record 2 is the conditions, given after the opening.
    execOn(db.target(), {"UPDATE records SET body = REPLACE(body, '21.5', '22.5') WHERE kind = 'conditions'"});
    // Changing 21.5 to 22.5 leaves a body of the same length and form, so the alteration shows
    // only in the hash. Had the text not been in the body, REPLACE would have changed nothing and
    // the checks below would fail.
    report = verifyChainOf(db.target());
    EXPECT_EQ(report.broken.find("record 2 ("), 0u) << report.broken;
    EXPECT_NE(report.broken.find(") was altered"), std::string::npos) << report.broken;
}

INSTANTIATE_TEST_SUITE_P(Backends, ConditionsChainTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

} // namespace
} // namespace tk6v::records::testing
