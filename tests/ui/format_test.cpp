/*
 * Checks the two conversions behind numeric fields: formatNumber turns a value into the text
 * shown, and parseNumber reads typed text back or reports that it is no number. Both run over
 * tables of cases in GoogleTest's parameterised form. They need no widgets and share no state, so
 * the cases may run in any order.
 */
#include "platform/ui/number_format.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tk6v::ui {
namespace {

// The precision is the number of digits after the decimal point, in the exponent formats as well.
struct FormatCase {
    double value;
    int format;
    int precision;
    const char* shown;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.shown;
}

class FormatNumber : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatNumber, ShowsTheValueInItsFormat) {
    const auto& c = GetParam();
    EXPECT_EQ(formatNumber(c.value, c.format, c.precision).toStdString(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FormatNumber,
    ::testing::Values(
        // The input voltage fields: scientific, four decimals.
        FormatCase{0, VAL_SCIENTIFIC_FORMAT, 4, "0.0000E+0"}, FormatCase{1.25, VAL_SCIENTIFIC_FORMAT, 4, "1.2500E+0"},
        FormatCase{-0.0004, VAL_SCIENTIFIC_FORMAT, 4, "-4.0000E-4"},
        FormatCase{12345, VAL_SCIENTIFIC_FORMAT, 2, "1.23E+4"},
        // Rounding up to the next power of ten moves the exponent.
        FormatCase{9.99996, VAL_SCIENTIFIC_FORMAT, 4, "1.0000E+1"},
        // The sample period: engineering, no decimals, the point kept.
        FormatCase{0.0002, VAL_ENGINEERING_FORMAT, 0, "200.E-6"},
        FormatCase{2.5e-05, VAL_ENGINEERING_FORMAT, 0, "25.E-6"}, FormatCase{1.5, VAL_ENGINEERING_FORMAT, 0, "2.E+0"},
        FormatCase{999.7, VAL_ENGINEERING_FORMAT, 0, "1.E+3"}, FormatCase{0.0012, VAL_ENGINEERING_FORMAT, 1, "1.2E-3"},
        FormatCase{0, VAL_ENGINEERING_FORMAT, 0, "0.E+0"}, FormatCase{300, VAL_FLOATING_PT_FORMAT, 2, "300.00"},
        FormatCase{12, VAL_FLOATING_PT_FORMAT, 3, "12.000"},
        FormatCase{1.0000612, VAL_FLOATING_PT_FORMAT, 5, "1.00006"}, FormatCase{65535, VAL_DECIMAL_FORMAT, 0, "65535"},
        FormatCase{-32768, VAL_DECIMAL_FORMAT, 0, "-32768"}));

// The value is compared only when valid is true; the zeros of the refused texts mean nothing.
struct ParseCase {
    const char* typed;
    bool valid;
    double value;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << "\"" << c.typed << "\"";
}

class ParseNumber : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseNumber, ReadsWhatTheOperatorTyped) {
    const auto& c = GetParam();
    const auto v = parseNumber(QString::fromUtf8(c.typed));
    ASSERT_EQ(v.has_value(), c.valid) << c.typed;
    // An empty optional must not be dereferenced, hence the condition.
    if (c.valid) {
        EXPECT_DOUBLE_EQ(*v, c.value);
    }
}

// Point and comma both separate decimals, and spaces around the number are ignored. "1e999" is
// refused because it exceeds the range of a double.
INSTANTIATE_TEST_SUITE_P(Texts, ParseNumber,
                         ::testing::Values(ParseCase{"1.5", true, 1.5}, ParseCase{"1,5", true, 1.5},
                                           ParseCase{" -0.1 ", true, -0.1}, ParseCase{"200.E-6", true, 0.0002},
                                           ParseCase{"1.2500E+0", true, 1.25}, ParseCase{"2e-5", true, 2e-5},
                                           ParseCase{"", false, 0}, ParseCase{"abc", false, 0},
                                           ParseCase{"1.2.3", false, 0}, ParseCase{"1e999", false, 0},
                                           ParseCase{"nan", false, 0}));

} // namespace
} // namespace tk6v::ui
