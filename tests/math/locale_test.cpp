// The tolerance checks write the same texts whatever numeric locale the calling
// program has set: a decimal point, never the locale's comma.

#include "math/vortk6v_math.h"

#include <gtest/gtest.h>

#include "tests/math/proc_case.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

#if defined(_WIN32)

// Windows names the Russian locale of its bench PCs so; it writes a decimal comma.
constexpr const char* kCommaLocale = "Russian_Russia.1251";

void useTestLocales() {}
void leaveTestLocales() {}

#else

// A locale whose decimal separator is a comma, compiled by the build into a
// directory of its own.
constexpr const char* kLocaleDirectory = TK6V_TEST_LOCALE_DIR;
constexpr const char* kCommaLocale = "ru_RU.UTF-8";

void useTestLocales() {
    ASSERT_EQ(::setenv("LOCPATH", kLocaleDirectory, 1), 0);
}
void leaveTestLocales() {
    ::unsetenv("LOCPATH");
}

#endif

class UnderACommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        useTestLocales();
        ASSERT_NE(std::setlocale(LC_NUMERIC, kCommaLocale), nullptr) << kCommaLocale;
        char probe[8];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        // Without a comma here the cases below would prove nothing.
        ASSERT_STREQ(probe, "1,5");
    }
    void TearDown() override {
        std::setlocale(LC_NUMERIC, "C");
        leaveTestLocales();
    }
};

class ExponentialTexts : public UnderACommaLocale, public ::testing::WithParamInterface<ProcCase> {};

TEST_P(ExponentialTexts, KeepTheDecimalPoint) {
    const ProcCase& k = GetParam();
    char limitText[11];
    char errorText[11];
    EXPECT_EQ(vortk6vMath_povCheckValueProc(k.normValue, k.reference, k.value, k.limitPct, limitText, errorText),
              k.result);
    EXPECT_STREQ(limitText, k.limitText);
    EXPECT_STREQ(errorText, k.errorText);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExponentialTexts,
                         ::testing::Values(ProcCase{"FixedTexts", 10, 10, 9.97, 1.5, 0, "   1.5", "  -0.3"},
                                           ProcCase{"ErrorAndLimitBelowTheFifthDecimal", 100, 100, 100.00001, 0.00002,
                                                    0, "2.0e-05", "1.0e-05"},
                                           ProcCase{"NegativeErrorBelowTheFifthDecimal", 100, 100, 99.99999, 0.00002, 0,
                                                    "2.0e-05", "-1.0e-05"},
                                           ProcCase{"LimitAboveAHundred", 100, 100, 101, 150, 0, "1.5e+02", ">100.0"},
                                           ProcCase{"UnusableLimit", 100, 100, 99, -1.5, 1, "-1.5e+00", "-1.0e+00"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnderACommaLocale, AbsoluteCheckRoundsToSevenDigitsAsUsual) {
    double deviation = 0.0;
    EXPECT_EQ(vortk6vMath_povCheckValueAbs(2.0000041, 2.0, 0.000004, &deviation), 0);
    EXPECT_NEAR(deviation, 0.000004, 1e-15);
    EXPECT_EQ(vortk6vMath_povCheckValueAbs(2.0000046, 2.0, 0.000004, &deviation), 1);
    EXPECT_NEAR(deviation, 0.000005, 1e-15);
}

} // namespace
