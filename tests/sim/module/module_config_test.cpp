/*
 * Checks the module configurations that other tests build on and the byte layout of the
 * coefficient image. Small readers take words and floats out of the image independently of the
 * code that writes it. The seeded tests then hold generated gains, noise and references against
 * fixed limits, and show that a seed determines the module.
 */
#include "sim/module/module_config.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

namespace tk6v::sim {
namespace {

// Assembles the bytes explicitly, lowest first, so the check does not depend on the host's byte
// order.
std::uint32_t word(const std::uint8_t* bytes, std::size_t index) {
    const std::uint8_t* p = bytes + 4 * index;
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Gains fill words 1 to 24. The last, channel index 3, range index 2, negative polarity, is 1 + 1
// + 4 + 18 = 24, which leaves word 25 spare.
float gainWord(const std::uint8_t* bytes, int c, int r, int p) {
    return std::bit_cast<float>(word(bytes, static_cast<std::size_t>(1 + p + 2 * r + 6 * c)));
}

constexpr double kPermissible[kRanges] = {0.0004, 0.003, 0.02};
constexpr double kGainWindowLow = 0.0009765625;
constexpr double kGainWindowHigh = 0.0015869140625;
// The gain window is stated for the 10 V range, and dividing it by these factors gives the window
// for the smaller ranges.
constexpr double kRangeDivisor[kRanges] = {100.0, 10.0, 1.0};

TEST(CoefficientImage, LaysOutMarkerGainsAndSpareWordLittleEndian) {
    GainTable gains{};
    for (int c = 0; c < kChannels; ++c)
        for (int r = 0; r < kRanges; ++r)
            for (int p = 0; p < kPolarities; ++p)
                gains[c][r][p] = 0.001 * (1 + c) + 0.0001 * r + 0.00001 * p;
    // Each gain encodes its own indices, for example 0.00421 for channel 3, range 2, polarity 1,
    // so swapped indices in the layout would show.
    const CoefficientImage image = coefficientImage(gains);
    EXPECT_EQ(image[0], 1);
    EXPECT_EQ(word(image.data(), 0), 1u);
    EXPECT_EQ(word(image.data(), 25), 0u);
    for (int c = 0; c < kChannels; ++c)
        for (int r = 0; r < kRanges; ++r)
            for (int p = 0; p < kPolarities; ++p)
                EXPECT_EQ(gainWord(image.data(), c, r, p), static_cast<float>(gains[c][r][p])) << c << r << p;
}

TEST(ModuleConfigs, IdealModuleRunsOnTheDefaultCoefficientsWithAnErasedEeprom) {
    const ModuleConfig c = idealModuleConfig();
    EXPECT_EQ(c.modelCode, 1);
    EXPECT_EQ(c.analog.gain[2][2][1], 0.0013427734375);
    // The default gains of the smaller ranges pass through float, so the expected value takes the
    // same rounding before the exact comparison.
    EXPECT_EQ(c.analog.gain[0][1][0], static_cast<double>(static_cast<float>(0.0013427734375 / 10)));
    for (std::uint8_t b : c.eeprom)
        ASSERT_EQ(b, SerialEeprom::kErased);
}

class TypicalModule : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(TypicalModule, GainsStayWithinOnePointFivePercentAndInsideThePlausibilityWindow) {
    const ModuleConfig c = typicalModuleConfig(GetParam());
    for (int ch = 0; ch < kChannels; ++ch)
        for (int r = 0; r < kRanges; ++r)
            for (int p = 0; p < kPolarities; ++p) {
                const double g = c.analog.gain[ch][r][p];
                EXPECT_LE(std::abs(g / kDefaultGain[r] - 1.0), 0.016);
                EXPECT_GE(g, kGainWindowLow / kRangeDivisor[r]);
                EXPECT_LE(g, kGainWindowHigh / kRangeDivisor[r]);
            }
}

TEST_P(TypicalModule, NoiseStaysFarInsideEveryPermissibleError) {
    const ModuleConfig c = typicalModuleConfig(GetParam());
    // One tenth of the permissible error is 0.04 mV, 0.3 mV and 2 mV for the three ranges.
    for (int r = 0; r < kRanges; ++r)
        for (int ch = 0; ch < kChannels; ++ch)
            EXPECT_LT(c.analog.noise[ch][r], kPermissible[r] / 10);
}

TEST_P(TypicalModule, ReferencesLieInsideTheSelfTestWindows) {
    // Binding the reference to a member of the returned temporary keeps the whole temporary alive
    // to the end of the test. That would not hold if the member were reached through a function
    // returning a reference.
    const References& refs = typicalModuleConfig(GetParam()).analog.references;
    EXPECT_GE(refs.ref10, 9.38);
    EXPECT_LE(refs.ref10, 9.51);
    EXPECT_GE(refs.ref1, 0.95);
    EXPECT_LE(refs.ref1, 0.97);
    EXPECT_GE(refs.ref01, 0.0946);
    EXPECT_LE(refs.ref01, 0.0964);
}

TEST_P(TypicalModule, StoredCalibrationHoldsTheTrueGainsAndErasedHoldsNothing) {
    const ModuleConfig calibrated = typicalModuleConfig(GetParam(), Calibration::stored);
    const CoefficientImage expected = coefficientImage(calibrated.analog.gain);
    EXPECT_EQ(std::memcmp(calibrated.eeprom.data(), expected.data(), expected.size()), 0);
    // The first byte after the image must still be erased, so storing the calibration writes no
    // further than its own length.
    EXPECT_EQ(calibrated.eeprom[kCoefficientImageBytes], SerialEeprom::kErased);

    const ModuleConfig blank = typicalModuleConfig(GetParam(), Calibration::erased);
    EXPECT_EQ(word(blank.eeprom.data(), 0), 0xFFFFFFFFu);
    // The calibration choice may affect only the EEPROM. If it altered the random draws, the two
    // modules would differ in their true gains.
    EXPECT_EQ(blank.analog.gain, calibrated.analog.gain) << "the same module either way";
}

INSTANTIATE_TEST_SUITE_P(Seeds, TypicalModule, ::testing::Values(1u, 2u, 42u, 2026u));

TEST(ModuleConfigs, SameSeedSameModuleOtherSeedOtherModule) {
    const ModuleConfig a = typicalModuleConfig(5);
    const ModuleConfig b = typicalModuleConfig(5);
    const ModuleConfig other = typicalModuleConfig(6);
    EXPECT_EQ(a.analog.gain, b.analog.gain);
    EXPECT_EQ(a.analog.zeroOffset, b.analog.zeroOffset);
    EXPECT_EQ(a.noiseSeed, b.noiseSeed);
    EXPECT_NE(a.analog.gain, other.analog.gain);
    EXPECT_NE(a.noiseSeed, other.noiseSeed);
}

} // namespace
} // namespace tk6v::sim
