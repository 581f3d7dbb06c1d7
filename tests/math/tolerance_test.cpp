// The absolute and per-cent tolerance checks, verdicts and texts.

#include "math/vortk6v_math.h"

#include <gtest/gtest.h>

#include "tests/math/proc_case.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

// Runs the absolute and the per-cent tolerance checks over tables of arguments and expected
// outcomes, where verdict 0 means within the limit and 1 means out of it. A parameterized test
// takes each row, calls the function, compares the verdict and outputs, and calls again with
// outputs left out as null, which must not change the verdict. The per-cent rows come in several
// tables that feed the same two test bodies, so a new row is checked for its texts, the buffer
// bounds and null outputs at once. Rows share no state and may run in any order.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The limit is in the unit of value and reference, not in per cent as in ProcCase. The name
// becomes part of the test's name, so it has to be unique within its table and hold only letters,
// digits and underscores.
struct AbsCase {
    const char* name;
    double value;
    double reference;
    double limit;
    int32_t result;
    double deviation; // NaN: the deviation is undefined
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AbsCase; without it a failure would print the struct as raw bytes.
void PrintTo(const AbsCase& c, std::ostream* os) {
    *os << c.name;
}

class AbsCheck : public ::testing::TestWithParam<AbsCase> {};

TEST_P(AbsCheck, JudgesTheSevenDigitDeviation) {
    const AbsCase& k = GetParam();
    // No row expects a negative deviation, so a call that leaves the output unwritten fails
    // whichever branch below is taken.
    double deviation = -1.0;

    EXPECT_EQ(vortk6vMath_povCheckValueAbs(k.value, k.reference, k.limit, &deviation), k.result);
    // NaN equals nothing, itself included, and infinity minus infinity is NaN, so neither can be
    // compared by distance. The finite tolerance of 1e-15 forgives the last binary digits but
    // still tells 0.0000041 from 0.000004.
    if (std::isnan(k.deviation))
        EXPECT_TRUE(std::isnan(deviation));
    else if (std::isinf(k.deviation))
        EXPECT_EQ(deviation, k.deviation);
    else
        EXPECT_NEAR(deviation, k.deviation, 1e-15);

    // The deviation is optional: a null pointer has to be accepted and the verdict has to stay the
    // same.
    EXPECT_EQ(vortk6vMath_povCheckValueAbs(k.value, k.reference, k.limit, nullptr), k.result);
}

// The limit is compared after rounding: 2.0000041 against 2.0 deviates by 0.0000041, which counts
// as 0.000004 and passes, while 2.0000046 counts as 0.000005 and fails. A deviation equal to the
// limit passes, even at zero. NaN on either side and an infinite value fail whatever the limit.
INSTANTIATE_TEST_SUITE_P(Cases, AbsCheck,
                         ::testing::Values(AbsCase{"DecimalDigitsOfTheLimitPass", 2.000004, 2.0, 0.000004, 0, 0.000004},
                                           AbsCase{"EighthDigitIsRoundedAway", 2.0000041, 2.0, 0.000004, 0, 0.000004},
                                           AbsCase{"RoundingUpFails", 2.0000046, 2.0, 0.000004, 1, 0.000005},
                                           AbsCase{"NegativeDeviationIsAbsolute", 1.99999, 2.0, 0.00001, 0, 0.00001},
                                           AbsCase{"BeyondTheLimitFails", 2.5, 2.0, 0.4, 1, 0.5},
                                           AbsCase{"EqualValuesPassAZeroLimit", 1.25, 1.25, 0.0, 0, 0.0},
                                           AbsCase{"NaNValueIsOutOfLimit", kNaN, 2.0, 1.0, 1, kNaN},
                                           AbsCase{"NaNReferenceIsOutOfLimit", 2.0, kNaN, 1.0, 1, kNaN},
                                           AbsCase{"InfiniteValueIsOutOfLimit", kInf, 2.0, 1.0, 1, kInf}),
                         [](const auto& info) { return std::string(info.param.name); });

class ProcCheck : public ::testing::TestWithParam<ProcCase> {};

// Buffers larger than the ten characters and terminator, so that writing past
// them shows.
constexpr std::size_t kTextCapacity = 11;
// Must be a character that no expected text contains, or a stray write of it would go unnoticed.
constexpr char kUnwritten = '#';

// The error is (value - reference) / normValue in per cent: 10.1 against 10 with a norm of 10
// gives 1.0.
TEST_P(ProcCheck, WritesBothRoundedTextsAndTheVerdict) {
    const ProcCase& k = GetParam();
    char limitText[kTextCapacity + 5];
    char errorText[kTextCapacity + 5];
    std::fill(std::begin(limitText), std::end(limitText), kUnwritten);
    std::fill(std::begin(errorText), std::end(errorText), kUnwritten);

    EXPECT_EQ(vortk6vMath_povCheckValueProc(k.normValue, k.reference, k.value, k.limitPct, limitText, errorText),
              k.result);

    // The padding is compared too, so the leading spaces in the tables are part of the expected
    // result.
    EXPECT_STREQ(limitText, k.limitText);
    EXPECT_STREQ(errorText, k.errorText);
    // Indexes 11 to 15 lie past the ten characters and the terminator. Both buffers have the same
    // size, so one bound serves both.
    for (std::size_t i = kTextCapacity; i < sizeof limitText; ++i) {
        EXPECT_EQ(limitText[i], kUnwritten) << "limit text written at " << i;
        EXPECT_EQ(errorText[i], kUnwritten) << "error text written at " << i;
    }
}

// Each text may be left out on its own, so both single-null calls are made besides the one with
// neither text.
TEST_P(ProcCheck, NullTextsGiveTheSameVerdict) {
    const ProcCase& k = GetParam();
    char text[kTextCapacity];
    EXPECT_EQ(vortk6vMath_povCheckValueProc(k.normValue, k.reference, k.value, k.limitPct, nullptr, nullptr), k.result);
    EXPECT_EQ(vortk6vMath_povCheckValueProc(k.normValue, k.reference, k.value, k.limitPct, text, nullptr), k.result);
    EXPECT_EQ(vortk6vMath_povCheckValueProc(k.normValue, k.reference, k.value, k.limitPct, nullptr, text), k.result);
}

// The limit's two significant digits set the decimals of both texts: 0.5 reads 0.50 and 15 gives
// whole per cents, so 12.35 reads 12. A nonzero error is not shown as zero: 0.001 % under a limit
// of 0.15 reads 0.01. From 100 % on, the text only says so, with the sign. A zero norm takes that
// same text by the sign of the difference, the positive one when there is no difference, and
// fails.
INSTANTIATE_TEST_SUITE_P(
    Verdicts, ProcCheck,
    ::testing::Values(ProcCase{"WithinLimit", 10, 10, 10.1, 1.5, 0, "   1.5", "    1.0"},
                      ProcCase{"SmallNegativeErrorKeepsItsSign", 10, 10, 9.97, 1.5, 0, "   1.5", "  -0.3"},
                      ProcCase{"BeyondLimit", 10, 10, 10.2, 1.5, 1, "   1.5", "    2.0"},
                      ProcCase{"NegativeBeyondLimit", 10, 10, 9.8, 1.5, 1, "   1.5", "  -2.0"},
                      ProcCase{"ErrorEqualToTheLimitPasses", 100, 100, 101.5, 1.5, 0, "   1.5", "    1.5"},
                      ProcCase{"OneUnitAboveTheLimitFails", 100, 100, 101.6, 1.5, 1, "   1.5", "    1.6"},
                      ProcCase{"NegativeErrorEqualToTheLimitPasses", 100, 100, 98.5, 1.5, 0, "   1.5", "  -1.5"},
                      ProcCase{"HundredthsError", 1, 1, 1.0005, 0.15, 0, "  0.15", "   0.05"},
                      ProcCase{"NoErrorPrintsZero", 1, 1, 1.0, 0.15, 0, "  0.15", "   0.00"},
                      ProcCase{"TinyErrorIsRaisedFromZero", 1, 1, 1.00001, 0.15, 0, "  0.15", "   0.01"},
                      ProcCase{"HundredPercentOverflowsTheText", 100, 100, 200, 0.5, 1, "  0.50", ">100.0"},
                      ProcCase{"NegativeErrorBeyondHundredPercent", 100, 100, -20, 0.5, 1, "  0.50", "> -100.0"},
                      ProcCase{"IntegerTexts", 100, 100, 150, 15, 1, "    15", "     50"},
                      ProcCase{"NegativeIntegerError", 100, 100, 50, 15, 1, "    15", "   -50"},
                      ProcCase{"IntegerErrorRoundsToTheUnit", 100, 100, 112.35, 15, 0, "    15", "     12"},
                      ProcCase{"ZeroNormValueOverflows", 0, 10, 10.5, 1.5, 1, "   1.5", ">100.0"},
                      ProcCase{"ZeroNormValueNegativeOverflows", 0, 10, 9.5, 1.5, 1, "   1.5", "> -100.0"},
                      ProcCase{"ZeroNormValueNoErrorIsUndefined", 0, 10, 10, 1.5, 1, "   1.5", ">100.0"}),
    [](const auto& info) { return std::string(info.param.name); });

// Rounding the limit to two digits can carry it into the next decade, and the error is then judged
// at the carried limit's digit: 0.0997 becomes 0.10, so an error of 0.11 % fails while 0.1006 %
// reads 0.10 and passes. Smaller limits add decimals, up to five for 0.00015; at 0.00002 both
// texts turn exponential.
INSTANTIATE_TEST_SUITE_P(
    Decades, ProcCheck,
    ::testing::Values(
        ProcCase{"LimitRoundsDownToTwoDigits", 100, 100, 100, 1.54, 0, "   1.5", "    0.0"},
        ProcCase{"LimitRoundsUpToTwoDigits", 100, 100, 100, 1.55, 0, "   1.6", "    0.0"},
        ProcCase{"LimitCarriedToTenPointZero", 100, 100, 101, 9.97, 0, "  10.0", "    1.0"},
        ProcCase{"LimitCarriedToHundred", 100, 100, 100, 99.7, 0, "   100", "      0"},
        ProcCase{"LimitCarriedIntoTheNextDecade", 1, 1, 1.0005, 0.0997, 0, "  0.10", "   0.05"},
        ProcCase{"CarriedLimitJudgesAtItsOwnDigit", 1, 1, 1.0011, 0.0997, 1, "  0.10", "   0.11"},
        // 0.1006 % is 101 units of the uncarried limit's third digit, yet reads as
        // the limit does: it passes.
        ProcCase{"ErrorReadingAsTheCarriedLimitPasses", 1, 1, 1.001006, 0.0997, 0, "  0.10", "   0.10"},
        ProcCase{"NegativeErrorReadingAsTheCarriedLimitPasses", 1, 1, 0.998994, 0.0997, 0, "  0.10", "  -0.10"},
        ProcCase{"ThousandthsPositive", 100, 100, 100.012, 0.015, 0, " 0.015", "  0.012"},
        ProcCase{"ThousandthsNegative", 100, 100, 99.988, 0.015, 0, " 0.015", " -0.012"},
        ProcCase{"TenThousandthsPositive", 100, 100, 100.0012, 0.0015, 0, "0.0015", " 0.0012"},
        ProcCase{"TenThousandthsNegative", 100, 100, 99.9988, 0.0015, 0, "0.0015", "-0.0012"},
        ProcCase{"FifthDecimalPositive", 100, 100, 100.0001, 0.0002, 0, "0.00020", " 0.00010"},
        ProcCase{"FifthDecimalNegative", 100, 100, 99.99988, 0.00015, 0, "0.00015", "-0.00012"},
        ProcCase{"ExponentialBelowTheFifthDecimal", 100, 100, 100.00001, 0.00002, 0, "2.0e-05", "1.0e-05"},
        ProcCase{"ExponentialNegative", 100, 100, 99.99999, 0.00002, 0, "2.0e-05", "-1.0e-05"},
        ProcCase{"ExponentialLimitFails", 100, 100, 100.00003, 0.00002, 1, "2.0e-05", "3.0e-05"}),
    [](const auto& info) { return std::string(info.param.name); });

// A limit that is not a positive finite number has no digits to round to:
// nothing passes and both numbers are shown in exponential form.
INSTANTIATE_TEST_SUITE_P(UnusableLimits, ProcCheck,
                         ::testing::Values(ProcCase{"ZeroLimit", 100, 100, 101, 0.0, 1, "0.0e+00", "1.0e+00"},
                                           ProcCase{"NegativeLimit", 100, 100, 99, -1.5, 1, "-1.5e+00", "-1.0e+00"},
                                           ProcCase{"InfiniteLimit", 100, 100, 101, kInf, 1, "inf", "1.0e+00"},
                                           ProcCase{"NaNLimit", 100, 100, 100, kNaN, 1, "nan", "0.0e+00"},
                                           ProcCase{"HugeNegativeLimit", 100, 100, 101, -1.5e300, 1, "-1.5e+300",
                                                    "1.0e+00"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
