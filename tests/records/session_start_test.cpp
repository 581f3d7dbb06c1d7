// What a session's start asks, from what the database held and what this run
// opened: the module's number only at a position met for the first time, the
// standard offered first, and the choices shared with the reading thread.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <thread>

#include "records/session_start.h"

namespace tk6v::records {
namespace {

using namespace std::chrono_literals;

ModuleIdentity at(unsigned slot) {
    return {"VXI carrier \"ВК-1\"", "VXI0::2::INSTR", 2, slot, 5};
}

StandardRow standard(const std::string& serial, const std::string& due) {
    return {0, "калибратор Н4-7", serial, "С-1", "ФБУ", "2026-01-10", due, {20, 2e-6, 2}};
}

// Slot 1 is known with a number and slot 2 without one; slot 3 is absent, which is what makes it
// new in the cases. The last standard, 222, is second in the list, so offering simply the first
// would be noticed.
SessionChoices held() {
    SessionChoices c;
    c.standards = {standard("111", "2027-06-01"), standard("222", "2026-12-31")};
    c.lastStandard = "222";
    c.positions = {{1, at(1), "ТК6В-0417"}, {2, at(2), ""}};
    return c;
}

// The fields down to chosen are what sessionStartOf is given, the rest what it must answer.
// Choices without a value stand for a database that gave no answer.
struct StartCase {
    const char* name;
    std::optional<SessionChoices> choices;
    unsigned slot;
    std::vector<PositionRow> openedBefore;
    std::string chosen;
    bool askNumber;
    std::string knownNumber;
    bool standardsKnown;
    std::string defaultStandard;
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class SessionStartTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(SessionStartTest, AsksWhatThePositionAndTheRunCallFor) {
    const StartCase& c = GetParam();
    LabSettings lab;
    lab.refuseExpiredStandard = true;
    const SessionStart start = sessionStartOf(c.choices, at(c.slot), c.openedBefore, c.chosen, lab);
    EXPECT_EQ(start.askNumber, c.askNumber);
    EXPECT_EQ(start.knownNumber, c.knownNumber);
    EXPECT_EQ(start.standardsKnown, c.standardsKnown);
    EXPECT_EQ(start.standards.size(), c.standardsKnown ? 2u : 0u);
    EXPECT_EQ(start.defaultStandard, c.defaultStandard);
    EXPECT_TRUE(start.lab.refuseExpiredStandard) << "the lab's settings go with the questions";
}

SessionChoices withoutLast() {
    SessionChoices c = held();
    c.lastStandard = "999"; // a standard the lab no longer keeps
    return c;
}

// Slot 3 is asked about until openedBefore holds it, even with an empty number. A number in
// openedBefore fills in for slot 2, whose stored one is empty. The run's own choice, 111, goes
// before the last standard, 222, but without an answer from the database even a chosen 111 leaves
// the default empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionStartTest,
    ::testing::Values(
        StartCase{"KnownPositionWithANumber", held(), 1, {}, "", false, "ТК6В-0417", true, "222"},
        StartCase{"KnownPositionLeftWithoutOne", held(), 2, {}, "", false, "", true, "222"},
        StartCase{"NewPosition", held(), 3, {}, "", true, "", true, "222"},
        StartCase{"NewPositionOpenedBeforeInThisRun", held(), 3, {{0, at(3), ""}}, "", false, "", true, "222"},
        StartCase{"ANumberGivenEarlierInThisRun", held(), 2, {{0, at(2), "ТК6В-1"}}, "", false, "ТК6В-1", true, "222"},
        StartCase{"TheRunsOwnChoiceComesFirst", held(), 1, {}, "111", false, "ТК6В-0417", true, "111"},
        StartCase{"ALastStandardNoLongerKept", withoutLast(), 1, {}, "", false, "ТК6В-0417", true, ""},
        StartCase{"NoAnswerAsksForTheNumber", std::nullopt, 1, {}, "111", true, "", false, ""},
        StartCase{"NoAnswerButOpenedBefore", std::nullopt, 1, {{0, at(1), ""}}, "", false, "", false, ""}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// Seen from 4 January 2027, a standard due that very day still holds, while one due on the 3rd has
// expired.
TEST(StandardExpiry, AStandardHoldsThroughItsDueDay) {
    const Date day{2027, 1, 4};
    EXPECT_FALSE(expiredOn(standard("1", "2027-01-04"), day));
    EXPECT_FALSE(expiredOn(standard("1", "2028-01-01"), day));
    EXPECT_TRUE(expiredOn(standard("1", "2027-01-03"), day));
    EXPECT_TRUE(expiredOn(standard("1", "когда-нибудь"), day)) << "a due date that is no date is not trusted";
}

TEST(SessionChoiceCache, WaitsForTheFirstReadThenKeepsTheLatest) {
    SessionChoiceCache cache;
    EXPECT_FALSE(cache.get(1ms)) << "nothing read yet";
    std::thread reader([&] {
        std::this_thread::sleep_for(20ms);
        cache.firstRead(held());
    });
    // The 10 s is only an upper bound: the reader hands over its choices after about 20 ms, and
    // that has to end the wait.
    const auto first = cache.get(10s);
    // Joined before the assertion, because ASSERT_TRUE leaves the test on failure and destroying a
    // thread that is still joinable ends the whole program.
    reader.join();
    ASSERT_TRUE(first) << "the wait ends with the first read";
    EXPECT_EQ(first->lastStandard, "222");
    SessionChoices later = held();
    later.lastStandard = "111";
    cache.refresh(later);
    EXPECT_EQ(cache.get(0ms)->lastStandard, "111");
}

// An empty first read is an answer too: it releases those waiting, and the cache stays empty until
// refresh brings choices.
TEST(SessionChoiceCache, AFailedFirstReadEndsTheWaitAndALaterReadFillsIt) {
    SessionChoiceCache cache;
    cache.firstRead(std::nullopt);
    EXPECT_FALSE(cache.get(10s)) << "the database did not answer: no wait, no choices";
    cache.refresh(held());
    EXPECT_TRUE(cache.get(0ms));
}

} // namespace
} // namespace tk6v::records
