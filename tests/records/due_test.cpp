// Dates of the calibration cycle: read, moved by months and days, and written.

#include <gtest/gtest.h>

#include "records/due.h"

namespace tk6v::records {
namespace {

// Fixed dates check the calendar helpers: reading a plain day or a timestamp that begins with one,
// stepping by months and days, counting days between dates, and writing both text forms.
TEST(DueTest, ADayOfTheCalendarIsReadAndOthersAreNot) {
    EXPECT_EQ(dateOf("2027-03-01"), (Date{2027, 3, 1}));
    EXPECT_EQ(dateOf("2026-12-18T20:53:28.123Z"), (Date{2026, 12, 18}));
    for (const char* bad : {"2027-02-29", "2027-13-01", "2027-3-01", "01.03.2027", "2027-03-01x", "", "2027-00-10"})
        EXPECT_FALSE(dateOf(bad)) << bad;
    EXPECT_TRUE(dateOf("2028-02-29"));
}

TEST(DueTest, MonthsLandOnTheSameDayOrTheMonthsLast) {
    EXPECT_EQ(addMonths({2026, 12, 18}, 12), (Date{2027, 12, 18}));
    EXPECT_EQ(addMonths({2027, 1, 31}, 1), (Date{2027, 2, 28}));
    // February has no 30th, so the step stops at its last day, the 29th in the leap year 2028.
    EXPECT_EQ(addMonths({2027, 11, 30}, 3), (Date{2028, 2, 29}));
    EXPECT_EQ(addMonths({2027, 5, 15}, 120), (Date{2037, 5, 15}));
}

TEST(DueTest, DaysAcrossMonthsAndYears) {
    EXPECT_EQ(daysBetween({2026, 12, 31}, {2027, 1, 1}), 1);
    // The count is signed: an earlier second date gives a negative number.
    EXPECT_EQ(daysBetween({2027, 3, 1}, {2027, 2, 1}), -28);
    // Eleven days reach 31 December, and the other 19 end on 19 January.
    EXPECT_EQ(addDays({2027, 12, 20}, 30), (Date{2028, 1, 19}));
    EXPECT_EQ(russianText({2027, 3, 1}), "01.03.2027");
    EXPECT_EQ(isoText({2027, 3, 1}), "2027-03-01");
}

} // namespace
} // namespace tk6v::records
