// The lab's part of the database on both backends: its standards, certificate
// numbers that no two benches share, and the modules' intervals.

#include <QSqlQuery>

#include <set>
#include <thread>

#include "records/session_start.h"
#include "tests/records/records_fixture.h"

namespace tk6v::records::testing {
namespace {

// The store's lab functions run here against a real database, once for SQLite and once for
// PostgreSQL. SetUp makes a database and records a scripted session into it through a Recorder, so
// that the tests can name session 1 and module 1. A test then opens its own Store on the same
// target, changes something and reads it back. The recording has to be stored before that, as
// certificates and intervals refer to those rows. Two tests record further sessions, one of them
// into a database that starts at the first schema step.
class LabStoreTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // The skip returns from SetUp before db_ is made, so a machine without a PostgreSQL server
        // reports the reason and does not fail.
        if (GetParam() == Backend::Postgres && !postgresUnavailable().empty())
            GTEST_SKIP() << postgresUnavailable();
        db_ = std::make_unique<TestDatabase>(GetParam(), dir_.path());
        Recorder recorder(configFor(db_->target(), dir_.path() / "spool"));
        recordScriptedSession(recorder);
        ASSERT_TRUE(stored(recorder)) << recorder.lastError();
    }

    // A shorter list of migrations leaves the database at an earlier schema step. A failed open is
    // reported here but still returns null, so callers assert on the pointer before they use it.
    std::unique_ptr<Store> open(const std::vector<Migration>& migrations = schemaMigrations()) {
        std::string error;
        auto store = Store::open(db_->target(), error, migrations);
        EXPECT_TRUE(store) << error;
        return store;
    }

    // Two rows made here differ in nothing but the serial, so a refusal of the second "123" comes
    // from the serial. The last braces are the accuracy: 20 ppm, a floor of 10 microvolts and a
    // coverage factor of 2.
    static StandardRow calibrator(const std::string& serial) {
        return {0,
                "калибратор Н4-7",
                serial,
                "С-ГЭ/12-2026",
                "ФБУ \"Ростест\"",
                "2026-03-01",
                "2027-03-01",
                {20, 10e-6, 2}};
    }

    ScratchDir dir_;
    std::unique_ptr<TestDatabase> db_;
};

TEST_P(LabStoreTest, AStandardIsKeptOnceBySerial) {
    auto store = open();
    ASSERT_TRUE(store);
    std::string error;
    ASSERT_TRUE(store->addStandard(calibrator("123"), error)) << error;
    ASSERT_TRUE(store->addStandard(calibrator("456"), error)) << error;
    EXPECT_FALSE(store->addStandard(calibrator("123"), error));
    EXPECT_FALSE(error.empty());
    const auto all = store->standards();
    // The refused row left nothing behind: three calls, two standards.
    ASSERT_EQ(all.size(), 2u);
    const auto one = store->standard("123");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->name, "калибратор Н4-7");
    EXPECT_EQ(one->issuer, "ФБУ \"Ростест\"");
    EXPECT_EQ(one->dueOn, "2027-03-01");
    EXPECT_EQ(one->accuracy.ppm, 20);
    EXPECT_EQ(one->accuracy.floorV, 10e-6);
    EXPECT_EQ(one->accuracy.coverage, 2);
    EXPECT_FALSE(store->standard("789"));
}

TEST_P(LabStoreTest, CertificateNumbersFollowEachOtherPerPrefixAndYear) {
    auto store = open();
    ASSERT_TRUE(store);
    std::string error;
    // The last text argument is the number of the certificate being replaced, empty when there is
    // none.
    const auto first = store->issueCertificate(1, "ЛАБ", 2027, "метролог", "2027-01-04T12:00:00Z", "", error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(first->number, "ЛАБ-2027-00001");
    const auto second =
        store->issueCertificate(1, "ЛАБ", 2027, "метролог", "2027-01-04T12:01:00Z", first->number, error);
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(second->number, "ЛАБ-2027-00002");
    // The count belongs to the pair of prefix and year: ЛАБ has reached 2 in 2027, yet both a new
    // year and a new prefix start again from 00001.
    EXPECT_EQ(store->issueCertificate(1, "ЛАБ", 2028, "метролог", "2028-01-01T00:00:00Z", "", error)->number,
              "ЛАБ-2028-00001");
    EXPECT_EQ(store->issueCertificate(1, "ДР", 2027, "метролог", "2027-01-04T12:00:00Z", "", error)->number,
              "ДР-2027-00001");
    ASSERT_TRUE(store->setCertificateHash(second->id, std::string(64, 'a'), error)) << error;
    // The latest of the session, naming the one it replaces.
    const auto latest = store->certificateOf(1);
    ASSERT_TRUE(latest);
    // Four certificates were issued for session 1. This one came last but carries an earlier time
    // than the one of 2028, so the latest goes by the order of issue and not by the time given.
    EXPECT_EQ(latest->number, "ДР-2027-00001");
    EXPECT_FALSE(store->certificateOf(2));
}

TEST_P(LabStoreTest, TwoBenchesIssuingAtOnceNeverShareANumber) {
    constexpr int kEach = 15;
    std::vector<std::string> numbers[2];
    std::string errors[2];
    // A thread opens its own Store and writes to the elements of its own bench index, so the two
    // share no result and need no lock. Errors are kept and compared after the joins.
    auto issuer = [&](int bench) {
        std::string error;
        auto store = Store::open(db_->target(), error);
        if (!store) {
            errors[bench] = error;
            return;
        }
        for (int i = 0; i < kEach; ++i) {
            const auto c = store->issueCertificate(1, "ЛАБ", 2027, "стенд-" + std::to_string(bench),
                                                   "2027-01-04T12:00:00Z", "", error);
            if (!c) {
                errors[bench] = error;
                return;
            }
            numbers[bench].push_back(c->number);
        }
    };
    std::thread a(issuer, 0), b(issuer, 1);
    a.join();
    b.join();
    EXPECT_EQ(errors[0], "");
    EXPECT_EQ(errors[1], "");
    std::set<std::string> all(numbers[0].begin(), numbers[0].end());
    all.insert(numbers[1].begin(), numbers[1].end());
    // A set drops duplicates, so 30 numbers remain out of 2 x 15 only if none was given twice.
    ASSERT_EQ(all.size(), 2u * kEach) << "a number was given twice";
    char last[32];
    // The five padded digits make the order of the texts the order of the numbers. With 30
    // distinct numbers, a largest one of ЛАБ-2027-00030 leaves no room for a gap.
    std::snprintf(last, sizeof last, "ЛАБ-2027-%05d", 2 * kEach);
    EXPECT_EQ(*all.rbegin(), last) << "numbers are contiguous";
}

TEST_P(LabStoreTest, AnIntervalIsSetAndChanged) {
    auto store = open();
    ASSERT_TRUE(store);
    std::string error;
    // A module without an interval of its own gives an empty result, not a default.
    EXPECT_FALSE(store->interval(1));
    ASSERT_TRUE(store->setInterval(1, 6, error)) << error;
    EXPECT_EQ(store->interval(1), 6);
    ASSERT_TRUE(store->setInterval(1, 24, error)) << error;
    EXPECT_EQ(store->interval(1), 24);
}

TEST_P(LabStoreTest, ADatabaseOfTheFirstStepGetsTheLabsTablesAndKeepsItsSessions) {
    {
        const std::vector<Migration> first(schemaMigrations().begin(), schemaMigrations().begin() + 1);
        // The fixture's database is already at the latest step: a fresh one at the first.
        db_.reset();
        // The reset above is a step of its own because make_unique alone would build the new
        // database while the old one still existed.
        db_ = std::make_unique<TestDatabase>(GetParam(), dir_.path() / "first");
        auto store = open(first);
        ASSERT_TRUE(store);
        EXPECT_EQ(store->schemaVersion(), 1);
    }
    Recorder recorder(configFor(db_->target(), dir_.path() / "spool-first"));
    recordScriptedSession(recorder);
    ASSERT_TRUE(stored(recorder)) << recorder.lastError();
    auto store = open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->schemaVersion(), kLabSchemaVersion);
    EXPECT_EQ(store->modules().size(), 1u);
    std::string error;
    EXPECT_TRUE(store->issueCertificate(1, "ЛАБ", 2027, "метролог", "2027-01-04T12:00:00Z", "", error)) << error;
}

// What a session's start offers comes from the sessions stored: the bench's
// positions with the numbers given with their conditions, and the standard
// its latest session named.
TEST_P(LabStoreTest, TheConditionsNumberAPositionAndNameTheBenchsLastStandard) {
    ModuleIdentity other = testModule();
    other.slot = 3;
    {
        Recorder recorder(configFor(db_->target(), dir_.path() / "spool"));
        recorder.moduleOpened(other, defaultImage());
        recorder.conditions({"123", 21.0, 50.0, "ТК6В-0417"});
        recorder.moduleOpened(testModule(), defaultImage());
        // Opening the second module ended the session of the first without a call to moduleClosed,
        // so these empty conditions belong to the second.
        recorder.conditions({"", std::nullopt, std::nullopt, {}});
        recorder.moduleClosed();
        ASSERT_TRUE(stored(recorder)) << recorder.lastError();
    }
    auto store = open();
    ASSERT_TRUE(store);
    std::string error;
    const auto choices = readSessionChoices(*store, "стенд-1", error);
    ASSERT_TRUE(choices) << error;
    // Positions are counted, not sessions: the database holds more than two sessions by now.
    ASSERT_EQ(choices->positions.size(), 2u);
    EXPECT_EQ(choices->positions[0].identity.slot, testModule().slot);
    EXPECT_EQ(choices->positions[0].number, "") << "its conditions gave no number";
    EXPECT_EQ(choices->positions[1].identity.slot, 3u);
    EXPECT_EQ(choices->positions[1].number, "ТК6В-0417");
    EXPECT_EQ(store->moduleNumber(choices->positions[1].id), "ТК6В-0417");
    EXPECT_EQ(choices->lastStandard, "123") << "a later session that named none does not count";
    // A bench without sessions is no error: the read succeeds and its lists are empty.
    const auto elsewhere = readSessionChoices(*store, "стенд-2", error);
    ASSERT_TRUE(elsewhere) << error;
    EXPECT_TRUE(elsewhere->positions.empty());
    EXPECT_EQ(elsewhere->lastStandard, "");
}

INSTANTIATE_TEST_SUITE_P(Backends, LabStoreTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

} // namespace
} // namespace tk6v::records::testing
