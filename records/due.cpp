/*
 * Does the calendar arithmetic for due dates, moving between the plain Date struct and the day
 * count of std::chrono. Text is checked once, in dateOf; the other functions take the dates they
 * are given as real days.
 */
#include "records/due.h"

#include <chrono>
#include <cstdio>

namespace tk6v::records {

namespace {

std::chrono::sys_days daysOf(const Date& d) {
    return std::chrono::sys_days(std::chrono::year(d.year) / std::chrono::month(static_cast<unsigned>(d.month)) /
                                 std::chrono::day(static_cast<unsigned>(d.day)));
}

Date dateFrom(std::chrono::sys_days days) {
    const std::chrono::year_month_day ymd(days);
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

} // namespace

std::optional<Date> dateOf(const std::string& text) {
    if (text.size() < 10 || text[4] != '-' || text[7] != '-' || (text.size() > 10 && text[10] != 'T'))
        return std::nullopt;
    // Has to come before std::stoi, which accepts a sign or leading space and throws on a letter.
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[static_cast<std::size_t>(i)] < '0' || text[static_cast<std::size_t>(i)] > '9')
            return std::nullopt;
    const Date d{std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)), std::stoi(text.substr(8, 2))};
    const std::chrono::year_month_day ymd(std::chrono::year(d.year), std::chrono::month(static_cast<unsigned>(d.month)),
                                          std::chrono::day(static_cast<unsigned>(d.day)));
    // Refuses days that have the right form but do not exist, such as 2026-02-30.
    if (!ymd.ok())
        return std::nullopt;
    return d;
}

Date today() {
    return dateFrom(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
}

Date addMonths(const Date& date, int months) {
    // Counting months from zero lets the division carry into the year: November 2026 plus 3 is
    // 24312 + 10 + 3 = 24325, which gives year 2027, remainder 1, so February.
    const int total = date.year * 12 + (date.month - 1) + months;
    Date out{total / 12, total % 12 + 1, date.day};
    const std::chrono::year_month_day_last last(
        std::chrono::year(out.year), std::chrono::month_day_last(std::chrono::month(static_cast<unsigned>(out.month))));
    // 31 January plus one month becomes 28 February, or 29 in a leap year.
    out.day = std::min(out.day, static_cast<int>(static_cast<unsigned>(last.day())));
    return out;
}

Date addDays(const Date& date, int days) {
    return dateFrom(daysOf(date) + std::chrono::days(days));
}

int daysBetween(const Date& a, const Date& b) {
    return static_cast<int>((daysOf(b) - daysOf(a)).count());
}

std::string isoText(const Date& d) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
    return text;
}

std::string russianText(const Date& d) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", d.day, d.month, d.year);
    return text;
}

DueLevel dueLevel(const Date& due, const Date& today) {
    const int left = daysBetween(today, due);
    // The due day itself still counts as Soon: 0 to 30 days left are Soon, 31 is Valid and -1 is
    // Past.
    return left < 0 ? DueLevel::Past : left <= kDueWarningDays ? DueLevel::Soon : DueLevel::Valid;
}

} // namespace tk6v::records
