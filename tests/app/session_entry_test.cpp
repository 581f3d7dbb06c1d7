// What the operator types at a session's start, read and judged: figures
// with a point or a comma, empty fields left out, numbers out of their
// domain refused, an expired standard and conditions outside the lab's
// limits warned of, or the standard refused when the lab says so.

#include <gtest/gtest.h>

#include <ostream>

#include "app/session/session_entry.h"
#include "platform/text/cp1251.h"

namespace tk6v::session {
namespace {

// The result is an optional inside an optional. An empty outer one means the text was refused, and
// a full outer one holding an empty inner one means the field was left blank. The two must stay
// apart, because a blank field is accepted and a bad one stops the entry.
TEST(TypedFigure, ReadsAPointOrACommaAndLeavesOutAnEmptyField) {
    using Typed = std::optional<std::optional<double>>;
    // Built from an empty inner optional, so the outer one is engaged; `Typed{}` below is the
    // other case, with nothing in the outer one.
    const Typed leftOut{std::optional<double>{}};
    EXPECT_EQ(typedFigure("21.5"), Typed(21.5));
    EXPECT_EQ(typedFigure(" 21,5 "), Typed(21.5));
    EXPECT_EQ(typedFigure("-3"), Typed(-3.0));
    EXPECT_EQ(typedFigure(""), leftOut);
    EXPECT_EQ(typedFigure("   "), leftOut);
    // The accepted form is narrower than what strtod takes: "2e1", "inf" and "nan" would pass
    // there and are refused here, as are a trailing unit and a second separator.
    for (const char* bad : {"тепло", "21.5C", "2e1", "inf", "nan", "1,2,3", "--1"})
        EXPECT_EQ(typedFigure(text::fromUtf8(bad)), Typed{}) << bad;
}

// Only the serial and the due date matter to these cases; the name is fixed because the expected
// messages quote it.
records::StandardRow standard(const std::string& serial, const std::string& due) {
    return {0, "калибратор Н4-7", serial, "С-1", "ФБУ", "2026-01-10", due, {20, 2e-6, 2}};
}

// A fixed day keeps the cases independent of the clock. It is one day after the due date
// 2027-01-03, so standard 222 has just expired, while 111, due 2027-06-01, is still valid.
const records::Date kToday{2027, 1, 4};

// The cases fill this by position, so a field added in the middle shifts the values after it. The
// name also becomes part of the googletest test name, so it may hold only letters, digits and
// underscores.
struct EntryCase {
    const char* name;
    SessionFields fields;
    bool askNumber;
    bool refuseExpired;
    // What is recorded (UTF-8), when it is taken.
    bool taken;
    // From here to the module number, the values are compared only when `taken` is true; refused
    // cases leave them empty.
    std::string standard;
    std::optional<double> temperature, humidity;
    std::string moduleNumber;
    // The start of the refusal or of each warning (UTF-8).
    std::string refusal;
    // Compared whole, in order and by count, whereas the refusal is matched by its beginning.
    std::vector<std::string> warnings;
};

// googletest finds this by argument-dependent lookup and prints the case's name instead of a dump
// of its bytes.
void PrintTo(const EntryCase& c, std::ostream* os) {
    *os << c.name;
}

class SessionEntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(SessionEntryTest, TakesRefusesOrWarnsAsTheLabSays) {
    const EntryCase& c = GetParam();
    records::SessionStart start;
    start.askNumber = c.askNumber;
    // The second value of a case's fields is an index into this list: 0 picks the valid 111, 1 the
    // expired 222, and -1 none.
    start.standards = {standard("111", "2027-06-01"), standard("222", "2027-01-03")};
    start.lab.refuseExpiredStandard = c.refuseExpired;
    const SessionEntry entry = readSessionEntry(c.fields, start, kToday);
    // The comparison is cut to the expected length, so an empty expectation would match any
    // refusal; the next check closes that gap by requiring both to be empty or neither.
    EXPECT_EQ(text::toUtf8(entry.refusal).substr(0, c.refusal.size()), c.refusal);
    EXPECT_EQ(entry.refusal.empty(), c.refusal.empty());
    // Has to be an ASSERT, since the conditions are dereferenced below.
    ASSERT_EQ(entry.conditions.has_value(), c.taken);
    if (c.taken) {
        EXPECT_EQ(entry.conditions->standard, c.standard);
        EXPECT_EQ(entry.conditions->temperature, c.temperature);
        EXPECT_EQ(entry.conditions->humidity, c.humidity);
        EXPECT_EQ(entry.conditions->moduleNumber, c.moduleNumber);
    }
    ASSERT_EQ(entry.warnings.size(), c.warnings.size());
    for (std::size_t i = 0; i < c.warnings.size(); ++i)
        EXPECT_EQ(text::toUtf8(entry.warnings[i]), c.warnings[i]);
}

std::string cp(const char* utf8) {
    return text::fromUtf8(utf8);
}

// The limits quoted in the warnings, 15.0..25.0 °C and 30.0..80.0 %, come from a default
// SessionStart, as the test sets none. With 28 and 12.5 both are broken, yet the entry is taken
// with two warnings, temperature first. The two expired-standard cases have the same fields and
// differ only in `refuseExpired`, which turns the warning into a refusal.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionEntryTest,
    ::testing::Values(
        EntryCase{"Everything",
                  {cp(" ТК6В-0417 "), 0, "21,5", "45"},
                  true,
                  false,
                  true,
                  "111",
                  21.5,
                  45.0,
                  "ТК6В-0417",
                  "",
                  {}},
        EntryCase{
            "NothingButTheDefaults", {"", -1, "", ""}, true, false, true, "", std::nullopt, std::nullopt, "", "", {}},
        EntryCase{"ANumberNotAskedForIsNotTaken",
                  {cp("ТК6В-9999"), 0, "", ""},
                  false,
                  false,
                  true,
                  "111",
                  std::nullopt,
                  std::nullopt,
                  "",
                  "",
                  {}},
        EntryCase{"ATemperatureThatIsNoNumber",
                  {"", 0, cp("тепло"), "45"},
                  true,
                  false,
                  false,
                  "",
                  {},
                  {},
                  "",
                  "Температура: введите число",
                  {}},
        EntryCase{"BelowAbsoluteZero",
                  {"", 0, "-300", ""},
                  true,
                  false,
                  false,
                  "",
                  {},
                  {},
                  "",
                  "Температура: введите число",
                  {}},
        EntryCase{"HumidityOverAHundred",
                  {"", 0, "20", "101"},
                  true,
                  false,
                  false,
                  "",
                  {},
                  {},
                  "",
                  "Влажность: введите число от 0 до 100",
                  {}},
        EntryCase{"OutsideTheLabsLimits",
                  {"", 0, "28", "12.5"},
                  false,
                  false,
                  true,
                  "111",
                  28.0,
                  12.5,
                  "",
                  "",
                  {"Температура 28.0 °C вне пределов лаборатории (15.0..25.0 °C)",
                   "Влажность 12.5 % вне пределов лаборатории (30.0..80.0 %)"}},
        EntryCase{"AnExpiredStandardWarned",
                  {"", 1, "", ""},
                  false,
                  false,
                  true,
                  "222",
                  std::nullopt,
                  std::nullopt,
                  "",
                  "",
                  {"Эталон калибратор Н4-7 (зав. № 222) просрочен: действителен до 03.01.2027"}},
        EntryCase{"AnExpiredStandardRefused",
                  {"", 1, "", ""},
                  false,
                  true,
                  false,
                  "",
                  {},
                  {},
                  "",
                  "Эталон калибратор Н4-7 (зав. № 222) просрочен: действителен до 03.01.2027. Выберите другой эталон.",
                  {}},
        EntryCase{"AValidStandardWhereExpiredOnesAreRefused",
                  {"", 0, "", ""},
                  false,
                  true,
                  true,
                  "111",
                  std::nullopt,
                  std::nullopt,
                  "",
                  "",
                  {}}),
    [](const ::testing::TestParamInfo<EntryCase>& info) { return std::string(info.param.name); });

// The stored ISO date is turned round to day.month.year, and the expiry mark is added for the
// standard due the day before kToday.
TEST(StandardLabel, NamesTheStandardItsDueDateAndWhetherItHasExpired) {
    EXPECT_EQ(text::toUtf8(standardLabel(standard("111", "2027-06-01"), kToday)),
              "калибратор Н4-7 (зав. № 111), до 01.06.2027");
    EXPECT_EQ(text::toUtf8(standardLabel(standard("222", "2027-01-03"), kToday)),
              "калибратор Н4-7 (зав. № 222), до 03.01.2027 - ПРОСРОЧЕН");
}

} // namespace
} // namespace tk6v::session
