// Plausibility of a coefficient image, the default gains and direct access to
// the session's blocks.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "driver/vortk6v.h"
#include "tests/driver/driver_fixture.h"

namespace tk6v::driver::test {
namespace {

// The value is exactly 11/8192, so it has no rounding error as a float and the tests can compare
// gains with EXPECT_EQ.
constexpr float kDefault10V = 0.0013427734375f;

// Every channel and polarity gets the gain of its range: index 2 holds the 10 V gain, index 1 a
// tenth of it and index 0 a hundredth. The division runs in double and is narrowed once, the same
// expression the reset test compares against bit for bit.
CoeffImage defaultImage() {
    CoeffImage image{};
    image.gains.valid = 1;
    for (auto& channel : image.gains.gain)
        for (int r = 0; r < 3; ++r)
            for (float& g : channel[r])
                g = static_cast<float>(0.0013427734375 / (r == 0 ? 100.0 : r == 1 ? 10.0 : 1.0));
    return image;
}

// One gain to plant in an otherwise default image, with the answer testFCoeff must give. The range
// index 0, 1 or 2 stands for 0.1 V, 1 V or 10 V.
struct GainCase {
    const char* name;
    int channel;
    int range;
    int polarity;
    float gain;
    int expected; // 0 plausible, 1 not
};

void PrintTo(const GainCase& c, std::ostream* os) {
    *os << c.name;
}

// The 10 V limits are inclusive and exact as floats: 13/8192 = 0.0015869140625 and 8/8192 =
// 0.0009765625 pass, while 0.0016 and 0.00097 just outside them fail. A gain is judged by its own
// range, so 0.00134 fails at range 0, where the default is about 0.0000134.
const GainCase kGainCases[] = {
    {"upper bound of 10 V passes", 0, 2, 0, 0.0015869140625f, 0},
    {"lower bound of 10 V passes", 3, 2, 1, 0.0009765625f, 0},
    {"above 10 V window fails", 1, 2, 0, 0.0016f, 1},
    {"below 10 V window fails", 2, 2, 1, 0.00097f, 1},
    {"10 V gain in the 0.1 V range fails", 0, 0, 0, 0.00134f, 1},
    {"1 V gain in the 1 V range passes", 2, 1, 1, 0.000134f, 0},
    {"0.1 V upper bound neighbourhood passes", 3, 0, 0, 0.0000158f, 0},
    {"zero gain fails", 1, 1, 0, 0.0f, 1},
    {"negative gain fails", 1, 2, 1, -0.00134f, 1},
    {"NaN fails", 2, 2, 0, std::numeric_limits<float>::quiet_NaN(), 1},
    {"infinity fails", 3, 1, 1, std::numeric_limits<float>::infinity(), 1},
};

class GainWindow : public ::testing::TestWithParam<GainCase> {};

// All other gains keep their plausible defaults, so the answer depends on the one replaced cell.
TEST_P(GainWindow, DecidesByTheWindowOfItsRange) {
    CoeffImage image = defaultImage();
    const GainCase& c = GetParam();
    image.gains.gain[c.channel][c.range][c.polarity] = c.gain;
    EXPECT_EQ(testFCoeff(&image), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(TestFCoeff, GainWindow, ::testing::ValuesIn(kGainCases));

TEST(TestFCoeff, PassesTheDefaultsAndIgnoresTheMarker) {
    CoeffImage image = defaultImage();
    EXPECT_EQ(testFCoeff(&image), 0);
    image.gains.valid = 0;
    EXPECT_EQ(testFCoeff(&image), 0);
}

TEST(TestFCoeff, AMissingImageIsNotPlausible) {
    EXPECT_EQ(testFCoeff(nullptr), 1);
}

class Coefficients : public DriverTest {};

// Both pointers are fetched before the reset and read after it, so the reset has to work in place
// on the session's blocks. The odd values in valid and spare, and the saved sumCount, show that it
// rewrites only gains and offsets and leaves the neighbouring fields alone.
TEST_F(Coefficients, ResetLoadsTheDefaultGainsAndClearsTheOffsets) {
    bindReady();
    CoeffImage* image = nullptr;
    TranslateParams* params = nullptr;
    ASSERT_EQ(vortk6v_getFlashS(vi_, &image), VI_SUCCESS);
    ASSERT_EQ(vortk6v_getCalcS(vi_, &params), VI_SUCCESS);
    image->gains.valid = 7;
    image->spare = 0x12345678;
    const int sumCount = params->sumCount;

    ASSERT_EQ(resetCoeff(vi_), VI_SUCCESS);

    for (int c = 0; c < 4; ++c) {
        for (int p = 0; p < 2; ++p) {
            EXPECT_EQ(image->gains.gain[c][2][p], kDefault10V);
            EXPECT_EQ(image->gains.gain[c][1][p], static_cast<float>(0.0013427734375 / 10.0));
            EXPECT_EQ(image->gains.gain[c][0][p], static_cast<float>(0.0013427734375 / 100.0));
        }
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(params->zero[c][r], 0.0);
    }
    EXPECT_EQ(image->gains.valid, 7u);
    EXPECT_EQ(image->spare, 0x12345678u);
    EXPECT_EQ(params->sumCount, sumCount);
}

TEST_F(Coefficients, BlocksAreTheSessionsOwn) {
    bindReady();
    CoeffImage* image = nullptr;
    TranslateParams* params = nullptr;
    ASSERT_EQ(vortk6v_getFlashS(vi_, &image), VI_SUCCESS);
    ASSERT_EQ(vortk6v_getCalcS(vi_, &params), VI_SUCCESS);
    EXPECT_EQ(image, &record().coeffs);
    EXPECT_EQ(params, &record().params);
    EXPECT_EQ(vortk6v_getFlashS(vi_, nullptr), VI_ERROR_PARAMETER2);
    EXPECT_EQ(vortk6v_getCalcS(vi_, nullptr), VI_ERROR_PARAMETER2);
}

// No session is bound here, and the output pointer must still be null after the refused call.
TEST_F(Coefficients, AccessNeedsABoundSession) {
    CoeffImage* image = nullptr;
    EXPECT_EQ(vortk6v_getFlashS(static_cast<ViSession>(0xBEEF), &image), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(resetCoeff(static_cast<ViSession>(0xBEEF)), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(image, nullptr);
}

} // namespace
} // namespace tk6v::driver::test
