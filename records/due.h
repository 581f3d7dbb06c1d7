#pragma once
// Calendar dates of the calibration cycle: when a module's calibration runs
// out, and how a standard or a module stands against a day.

#include <optional>
#include <string>

namespace tk6v::records {

struct Date {
    int year = 0;
    int month = 0;
    int day = 0;
    auto operator<=>(const Date&) const = default;
};

// "YYYY-MM-DD", or the same at the start of a stored time; nullopt when it is
// not a day of the calendar.
std::optional<Date> dateOf(const std::string& text);
// Today in UTC.
Date today();

// The same day months later, the month's last day when it has no such day.
Date addMonths(const Date& date, int months);
Date addDays(const Date& date, int days);
// Days from a to b (negative when b is earlier).
int daysBetween(const Date& a, const Date& b);

std::string isoText(const Date& date);     // "2027-03-01"
std::string russianText(const Date& date); // "01.03.2027"

// Days before a due date from which the program warns.
inline constexpr int kDueWarningDays = 30;

// How a calibration valid until due stands today: valid, running out within
// kDueWarningDays, or past.
enum class DueLevel { Valid, Soon, Past };
DueLevel dueLevel(const Date& due, const Date& today);

} // namespace tk6v::records
