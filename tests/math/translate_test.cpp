// Raw codes to volts in place, and the inverse that derives gains from codes.

#include "math/vortk6v_math.h"
#include "tests/math/test_codes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Checks the conversion of raw codes to volts, code × gain / sumCount − zero, and its inverse,
// which finds the gain that makes a code read as a known reference voltage. Both work in place on
// one buffer: 32-bit codes packed at the front go in, and one double per channel and sample comes
// out over the same bytes. A test adjusts the fixture's parameters, fills the codes, adds the
// reference as the last double for the inverse, calls the library and only then reads doubles
// back. Expected volts come from a plain formula in the fixture, from single-sample conversions or
// from worked figures.
constexpr std::size_t kChannels = 4;

// A caller's sample buffer of exactly count * 32 bytes on the heap, so that the
// sanitizer sees any access past its end; codes fill the first half on entry.
class SampleBuffer {
public:
    // The bytes start as zero, so a channel whose word is not set holds the code 0.
    explicit SampleBuffer(std::size_t samples) : bytes_(samples * kChannels * sizeof(double)) {}

    // Codes are packed four bytes apart: sample 1, channel 2 starts at byte 24, inside the double
    // of sample 0, channel 3. Codes therefore have to be set before the conversion, not after it.
    void setWord(std::size_t sample, std::size_t channel, uint32_t word) {
        std::memcpy(bytes_.data() + (sample * kChannels + channel) * sizeof word, &word, sizeof word);
    }
    // Doubles are eight bytes apart. The last one of a buffer of n samples starts at byte 32n - 8,
    // past the 16n bytes of codes, so the reference can be stored there without harming a code.
    void setDouble(std::size_t sample, std::size_t channel, double x) {
        std::memcpy(bytes_.data() + (sample * kChannels + channel) * sizeof x, &x, sizeof x);
    }
    // Meaningful only after a conversion, or for a double that was set; before that the bytes are
    // still packed codes.
    double value(std::size_t sample, std::size_t channel) const {
        double x = 0.0;
        std::memcpy(&x, bytes_.data() + (sample * kChannels + channel) * sizeof x, sizeof x);
        return x;
    }
    void* data() { return bytes_.data(); }
    const std::vector<unsigned char>& bytes() const { return bytes_; }

private:
    // Plain bytes hold both codes and doubles, and they compare exactly even where a double would
    // be NaN, which is unequal to itself.
    std::vector<unsigned char> bytes_;
};

// Gains and offsets that are exact in binary, distinct for every channel, range
// and polarity, so that a wrong table entry cannot give the right volts.
class Translation : public ::testing::Test {
protected:
    Translation() {
        for (std::size_t c = 0; c < kChannels; ++c) {
            for (std::size_t r = 0; r < 3; ++r) {
                // The exponent 10 + 4r + c differs for each range and channel, from 2^-10 for the
                // first pair to 2^-21 for the last. Three times a power of two is not itself one,
                // so no negative gain equals a positive one.
                const double unit = std::ldexp(1.0, -static_cast<int>(10 + 4 * r + c));
                coeffs.gain[c][r][0] = static_cast<float>(unit);
                coeffs.gain[c][r][1] = static_cast<float>(3.0 * unit);
                params.zero[c][r] = std::ldexp(static_cast<double>(1 + c + 4 * r), -8);
            }
            // Tests that set no range of their own read the third table entry, so their
            // expectations index it with 2.
            params.range[c] = 2;
        }
        params.sumCount = 1;
    }

    // Reads the parameters as they are now, so set ranges and sumCount first. The range has to be
    // 0 to 2, since it indexes the tables unchecked. Code 1 on channel 0 in range 0 gives 2^-10 -
    // 1/256 = -0.0029296875.
    double expectedVolts(std::size_t c, int32_t code) const {
        const int r = params.range[c];
        // The factor per volt is the gain over the summed count, rounded once.
        const double k = static_cast<double>(coeffs.gain[c][r][code < 0 ? 1 : 0]) / params.sumCount;
        // The division comes before the multiplication. The other order may round differently, and
        // callers compare these volts for exact equality.
        return code * k - params.zero[c][r];
    }

    TranslateParams params{};
    GainCoeffs coeffs{};
};

struct CodeCase {
    const char* name;
    uint32_t word;
    int32_t code; // the code the word stands for; its sign picks the gain
};

void PrintTo(const CodeCase& c, std::ostream* os) {
    *os << c.name;
}

class TranslateCode : public Translation, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(TranslateCode, UsesTheSignExtendedCodeAndTheGainOfItsPolarity) {
    const CodeCase& k = GetParam();
    for (int32_t range = 0; range < 3; ++range) {
        for (std::size_t c = 0; c < kChannels; ++c)
            params.range[c] = range;
        // A new buffer for every range, because the conversion has overwritten the codes of the
        // last one.
        SampleBuffer buffer(1);
        for (std::size_t c = 0; c < kChannels; ++c)
            buffer.setWord(0, c, k.word);

        EXPECT_EQ(vortk6vMath_translateResults(&params, &coeffs, buffer.data(), 1), 0);

        for (std::size_t c = 0; c < kChannels; ++c)
            EXPECT_EQ(buffer.value(0, c), expectedVolts(c, k.code)) << "channel " << c << " range " << range;
    }
}

// Only the low 23 bits count, and bit 22 is the sign: 0x003FFFFF is the largest code, 4194303, and
// 0x00400000 the smallest, -4194304. Rows with the nine high bits set expect the same code as
// without them.
INSTANTIATE_TEST_SUITE_P(Words, TranslateCode,
                         ::testing::Values(CodeCase{"Zero", 0x00000000u, 0}, CodeCase{"One", 0x00000001u, 1},
                                           CodeCase{"HighBitsIgnoredOnPositive", 0xFF800001u, 1},
                                           CodeCase{"LargestPositive", 0x003FFFFFu, 4194303},
                                           CodeCase{"SignBitAlone", 0x00400000u, -4194304},
                                           CodeCase{"SignBitWithHighBits", 0xFFC00000u, -4194304},
                                           CodeCase{"MinusOne", 0x007FFFFFu, -1},
                                           CodeCase{"AllBitsSet", 0xFFFFFFFFu, -1},
                                           CodeCase{"HighBitsOnlyIsZero", 0xFF800000u, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The buffer is left at its initial zeros. On channel 0 the offset in range 2 is 9/256, so the
// result is -0.03515625.
TEST_F(Translation, CodeOfZeroGivesMinusTheZeroOffset) {
    SampleBuffer buffer(1);
    vortk6vMath_translateResults(&params, &coeffs, buffer.data(), 1);
    for (std::size_t c = 0; c < kChannels; ++c)
        EXPECT_EQ(buffer.value(0, c), -params.zero[c][2]);
}

// 4000 summed over 4 readings is 1000 per reading; times 0.001 that is 1 V, less the offset of
// 0.25.
TEST_F(Translation, SummedCodeIsDividedBySumCount) {
    params.sumCount = 4;
    coeffs.gain[1][2][0] = 0.001f;
    params.zero[1][2] = 0.25;
    SampleBuffer buffer(1);
    buffer.setWord(0, 1, 4000);

    vortk6vMath_translateResults(&params, &coeffs, buffer.data(), 1);

    // Exact up to the single-precision gain.
    EXPECT_NEAR(buffer.value(0, 1), 1.0 - 0.25, 1e-7);
}

TEST_F(Translation, EachChannelUsesItsOwnRange) {
    params.range[0] = 0;
    params.range[1] = 2;
    params.range[2] = 1;
    params.range[3] = 0;
    SampleBuffer buffer(1);
    // The signs alternate, so channels 0 and 3 share range 0 but need different gains. Channel 0
    // gives 1000 / 1024 - 1/256 = 0.97265625.
    const std::array<int32_t, kChannels> codes{1000, -2000, 3000, -4000};
    for (std::size_t c = 0; c < kChannels; ++c)
        buffer.setWord(0, c, static_cast<uint32_t>(codes[c]));

    vortk6vMath_translateResults(&params, &coeffs, buffer.data(), 1);

    for (std::size_t c = 0; c < kChannels; ++c)
        EXPECT_EQ(buffer.value(0, c), expectedVolts(c, codes[c]));
}

using tk6v::mathtest::wordAt;

class TranslateBlock : public Translation, public ::testing::WithParamInterface<std::size_t> {};

// A block converted in place equals each of its samples converted on its own:
// no code is overwritten before it is read, across any block length.
TEST_P(TranslateBlock, InPlaceBlockMatchesSamplesConvertedOneByOne) {
    const std::size_t count = GetParam();
    params.range[0] = 0;
    params.range[1] = 1;
    params.range[2] = 2;
    params.range[3] = 1;
    // Dividing by 7 makes the factors inexact, so a block that rounds differently from a single
    // sample shows up in the exact comparison.
    params.sumCount = 7;
    SampleBuffer block(count);
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t c = 0; c < kChannels; ++c)
            block.setWord(i, c, wordAt(i * kChannels + c));

    // The volts of sample 0 fill bytes 0 to 31, where the codes of samples 0 and 1 lie. Converting
    // from the front without reading ahead would destroy the codes of sample 1.
    EXPECT_EQ(vortk6vMath_translateResults(&params, &coeffs, block.data(), static_cast<int32_t>(count)), 0);

    // Each sample is rebuilt from the same word index, since the block no longer holds its codes.
    // The assertion stops at the first mismatch instead of reporting thousands.
    for (std::size_t i = 0; i < count; ++i) {
        SampleBuffer one(1);
        for (std::size_t c = 0; c < kChannels; ++c)
            one.setWord(0, c, wordAt(i * kChannels + c));
        vortk6vMath_translateResults(&params, &coeffs, one.data(), 1);
        for (std::size_t c = 0; c < kChannels; ++c)
            ASSERT_EQ(block.value(i, c), one.value(0, c)) << "sample " << i << " channel " << c;
    }
}

// Odd lengths leave a sample over for code that works on groups of two or more.
INSTANTIATE_TEST_SUITE_P(Lengths, TranslateBlock, ::testing::Values(2, 3, 100, 1001));

class NothingToConvert : public Translation, public ::testing::WithParamInterface<int32_t> {};

// The buffer holds real codes and a reference, so a call that ignored the count would change its
// bytes.
TEST_P(NothingToConvert, LeavesTheBufferUntouched) {
    SampleBuffer buffer(2);
    for (std::size_t k = 0; k < 2 * kChannels; ++k)
        buffer.setWord(k / kChannels, k % kChannels, wordAt(k));
    buffer.setDouble(1, 3, 1.5);
    const std::vector<unsigned char> before = buffer.bytes();

    EXPECT_EQ(vortk6vMath_translateResults(&params, &coeffs, buffer.data(), GetParam()), 0);
    EXPECT_EQ(buffer.bytes(), before);
    // The inverse takes null for the gain table, as it derives gains and needs none.
    EXPECT_EQ(vortk6vMath_translateResultsTech(&params, nullptr, buffer.data(), GetParam()), 0);
    EXPECT_EQ(buffer.bytes(), before);
}

// The smallest int32_t has no positive counterpart and turns into a huge length when converted to
// an unsigned size.
INSTANTIATE_TEST_SUITE_P(Counts, NothingToConvert, ::testing::Values(0, -1, std::numeric_limits<int32_t>::min()));

// Parameters with no defined conversion: a range index outside 0..2 or a summed
// count below one. Those channels come out NaN, the others convert as usual.
struct UndefinedCase {
    const char* name;
    std::array<int32_t, kChannels> range;
    int32_t sumCount;
    std::array<bool, kChannels> nan;
};

void PrintTo(const UndefinedCase& c, std::ostream* os) {
    *os << c.name;
}

class UndefinedParams : public Translation, public ::testing::WithParamInterface<UndefinedCase> {
protected:
    // Runs after the fixture's constructor, so it replaces the default ranges and sumCount while
    // the gains and offsets stay.
    void SetUp() override {
        const UndefinedCase& k = GetParam();
        for (std::size_t c = 0; c < kChannels; ++c)
            params.range[c] = k.range[c];
        params.sumCount = k.sumCount;
    }
};

TEST_P(UndefinedParams, TranslateGivesNaNForThoseChannelsOnly) {
    const UndefinedCase& k = GetParam();
    SampleBuffer buffer(3);
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t c = 0; c < kChannels; ++c)
            buffer.setWord(i, c, 1000u * (i + 1));

    vortk6vMath_translateResults(&params, &coeffs, buffer.data(), 3);

    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t c = 0; c < kChannels; ++c) {
            // The formula is evaluated for defined channels only; an undefined range would index
            // outside its tables.
            if (k.nan[c])
                EXPECT_TRUE(std::isnan(buffer.value(i, c))) << "sample " << i << " channel " << c;
            else
                EXPECT_EQ(buffer.value(i, c), expectedVolts(c, static_cast<int32_t>(1000 * (i + 1))));
        }
    }
}

// Only sample 0 is checked. The codes of sample 1 stay zero, and a zero code gives NaN for a
// reason of its own.
TEST_P(UndefinedParams, TechGivesNaNForThoseChannelsOnly) {
    const UndefinedCase& k = GetParam();
    SampleBuffer buffer(2);
    for (std::size_t c = 0; c < kChannels; ++c)
        buffer.setWord(0, c, 2000);
    buffer.setDouble(1, 3, 1.0);

    vortk6vMath_translateResultsTech(&params, nullptr, buffer.data(), 2);

    for (std::size_t c = 0; c < kChannels; ++c) {
        if (k.nan[c])
            EXPECT_TRUE(std::isnan(buffer.value(0, c))) << "channel " << c;
        else
            EXPECT_TRUE(std::isfinite(buffer.value(0, c))) << "channel " << c;
    }
}

// An invalid range spoils its own channel, while a sumCount of 0 or -3 spoils all four although
// their ranges are valid.
INSTANTIATE_TEST_SUITE_P(
    Params, UndefinedParams,
    ::testing::Values(UndefinedCase{"RangeMinusOne", {-1, 0, 1, 2}, 1, {true, false, false, false}},
                      UndefinedCase{"RangeThree", {0, 3, 2, 1}, 1, {false, true, false, false}},
                      UndefinedCase{"RangeFarOut",
                                    {2, 1, std::numeric_limits<int32_t>::min(), 100000},
                                    5,
                                    {false, false, true, true}},
                      UndefinedCase{"SumCountZero", {0, 1, 2, 0}, 0, {true, true, true, true}},
                      UndefinedCase{"SumCountNegative", {0, 1, 2, 0}, -3, {true, true, true, true}}),
    [](const auto& info) { return std::string(info.param.name); });

struct TechCase {
    const char* name;
    double reference;
    double zero;
    int32_t sumCount;
    int32_t code;
    double gain;
};

void PrintTo(const TechCase& c, std::ostream* os) {
    *os << c.name;
}

class TechGain : public Translation, public ::testing::WithParamInterface<TechCase> {};

// The gain is (reference + zero) × sumCount / code, the conversion formula solved for the gain.
TEST_P(TechGain, GainMakesTheCodeReadAsTheReference) {
    const TechCase& k = GetParam();
    params.zero[2][1] = k.zero;
    params.range[2] = 1;
    params.sumCount = k.sumCount;
    SampleBuffer buffer(1);
    buffer.setWord(0, 2, static_cast<uint32_t>(k.code));
    // This slot is also where the gain of channel 3 comes out, so the reference is gone after the
    // call and the test reads channel 2.
    buffer.setDouble(0, 3, k.reference);

    EXPECT_EQ(vortk6vMath_translateResultsTech(&params, nullptr, buffer.data(), 1), 0);

    EXPECT_DOUBLE_EQ(buffer.value(0, 2), k.gain);
}

// For the first row (1.0 + 0.01) / 2000 = 0.000505. With a negative code and reference (-1.0 +
// 0.01) / -2000 = 0.000495, still positive. Four summed readings give 1.0 × 4 / 4000 = 0.001.
INSTANTIATE_TEST_SUITE_P(Cases, TechGain,
                         ::testing::Values(TechCase{"PositiveCode", 1.0, 0.01, 1, 2000, 0.000505},
                                           TechCase{"NegativeCodeGivesPositiveGain", -1.0, 0.01, 1, -2000, 0.000495},
                                           TechCase{"SummedCode", 1.0, 0.0, 4, 4000, 0.001}),
                         [](const auto& info) { return std::string(info.param.name); });

// No gain can bring a zero code to the reference. The result has to be NaN, not the infinity a
// plain division by zero would give, and the channel with code 5 must not suffer from it.
TEST_F(Translation, TechGivesNaNForACodeOfZero) {
    SampleBuffer buffer(1);
    buffer.setWord(0, 0, 0);
    buffer.setWord(0, 1, 0xFF800000u); // zero once the ignored bits are dropped
    buffer.setWord(0, 2, 5);
    buffer.setDouble(0, 3, 1.0);

    vortk6vMath_translateResultsTech(&params, nullptr, buffer.data(), 1);

    EXPECT_TRUE(std::isnan(buffer.value(0, 0)));
    EXPECT_TRUE(std::isnan(buffer.value(0, 1)));
    EXPECT_TRUE(std::isfinite(buffer.value(0, 2)));
}

// A gain derived by the inverse and stored as a single-precision coefficient
// brings the same code back to the reference voltage.
TEST_F(Translation, TechGainsRoundTripThroughTranslate) {
    constexpr std::size_t kSamples = 3;
    constexpr double kReference = 0.73;
    // Both ends of the code range, and small and large codes of either sign, twelve for three
    // samples of four channels.
    const std::array<int32_t, kSamples * kChannels> codes{1200000, -1300000, 400, -7,      4194303,  -4194304,
                                                          999,     -999,     17,  3000000, -3000000, 1};
    params.range[0] = 0;
    params.range[1] = 1;
    params.range[2] = 2;
    params.range[3] = 1;
    params.sumCount = 200;
    SampleBuffer buffer(kSamples);
    for (std::size_t k = 0; k < codes.size(); ++k)
        buffer.setWord(k / kChannels, k % kChannels, static_cast<uint32_t>(codes[k]));
    buffer.setDouble(kSamples - 1, 3, kReference);

    vortk6vMath_translateResultsTech(&params, nullptr, buffer.data(), kSamples);

    for (std::size_t k = 0; k < codes.size(); ++k) {
        const std::size_t i = k / kChannels;
        const std::size_t c = k % kChannels;
        // Only the entry this code uses is replaced, so picking the wrong range or polarity would
        // read a fixture gain and miss the reference.
        GainCoeffs derived = coeffs;
        derived.gain[c][params.range[c]][codes[k] < 0 ? 1 : 0] = static_cast<float>(buffer.value(i, c));
        SampleBuffer one(1);
        one.setWord(0, c, static_cast<uint32_t>(codes[k]));
        vortk6vMath_translateResults(&params, &derived, one.data(), 1);
        // Storing the gain in single precision costs a relative error of up to 2^-24, about 6e-8.
        // It acts on the voltage before the offset is subtracted, which is reference + zero, so
        // the tolerance scales with that sum.
        const double scale = kReference + params.zero[c][params.range[c]];
        EXPECT_NEAR(one.value(0, c), kReference, std::fabs(scale) * 1e-7) << "code " << codes[k];
    }
}

} // namespace
