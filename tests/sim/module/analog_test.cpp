/*
 * Checks how the simulated module turns an input voltage into the raw codes a reader gets back:
 * gain, offset, noise, clipping, source relays and settling. A typical test builds a ModuleConfig,
 * wraps it in a SlotBench, allocates, sets the voltage, selects source and range, calls settle()
 * and reads a block. Settling comes before the read because conversions made while the relays move
 * see an open input. Raw codes pass through signExtend23 and are compared as step counts or scaled
 * back to volts with the gain. Where exact in-range codes are expected, the noise is zeroed first.
 */
#include "slot_bench.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tk6v::sim {
namespace {

using namespace std::chrono_literals;
using testing::channelStats;
using testing::signExtend23;
using testing::SlotBench;

// Large enough for tight limits: the mean of 2000 samples has a standard error of sd / 44.7, and
// the spread of normal noise is then known to about 1.6 percent.
constexpr int kBlock = 2000;

struct BlockCase {
    const char* name;
    std::uint16_t rangeCode;
    double volts;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failure
// messages instead of the struct's raw bytes, so it must stay in the struct's namespace.
void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name;
}

class BlockStatistics : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockStatistics, MeanAndSpreadFollowGainOffsetAndNoise) {
    const BlockCase& c = GetParam();
    const ModuleConfig config = typicalModuleConfig(7);
    SlotBench b(config);
    b.allocate(kBlock);
    b.module.setInputVoltage(c.volts);
    b.select(reg::SRC_INPUTS, c.rangeCode);
    b.settle();
    const auto block = b.block(kBlock, 2, 1);
    // Range codes count from 1 and the config arrays from 0, so the 10 V range has index 2. Code 0
    // selects no range and would give index -1 here.
    const int r = c.rangeCode - 1;
    for (int ch = 0; ch < kChannels; ++ch) {
        const auto& a = config.analog;
        // The last index is the polarity: 0 for zero or positive volts, 1 for negative, so the
        // -0.7 V case expects the second gain.
        const double gain = a.gain[ch][r][c.volts < 0 ? 1 : 0];
        const double noise = a.noise[ch][r];
        const testing::Stats s = channelStats(block, ch, gain, 1);
        // Quantisation adds lsb^2/12 to the variance and can shift the mean by half an LSB.
        const double expectedSd = std::sqrt(noise * noise + gain * gain / 12.0);
        // Half a step covers the rounding shift; four standard errors, about 0.09 of expectedSd
        // for 2000 samples, cover the noise.
        EXPECT_NEAR(s.mean, c.volts + a.zeroOffset[ch][r], 0.5 * gain + 4 * expectedSd / std::sqrt(kBlock))
            << "channel " << ch + 1;
        EXPECT_NEAR(s.sd, expectedSd, 0.1 * expectedSd) << "channel " << ch + 1;
    }
}

// The voltages stay inside their nominal ranges, since clipping would move the mean and shrink the
// spread. The lambda supplies the test name suffix, which must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Ranges, BlockStatistics,
                         ::testing::Values(BlockCase{"range_0V1", reg::kRange01V, 0.05},
                                           BlockCase{"range_1V_negative", reg::kRange1V, -0.7},
                                           BlockCase{"range_10V", reg::kRange10V, 9.9}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnalogModel, ResultIsTheSumOfTheSummedConversions) {
    ModuleConfig config = idealModuleConfig();
    for (auto& ch : config.analog.noise)
        ch.fill(0.0);
    SlotBench b(config);
    b.allocate(4);
    b.module.setInputVoltage(1.0);
    b.select(reg::SRC_INPUTS, reg::kRange10V);
    b.settle();
    // Rounding happens per conversion, before summing. With a step of 0.003 V, for example, 1 V
    // gives 333, and 200 conversions give 66600, not the 66667 that rounding the sum would give.
    const std::int32_t one = static_cast<std::int32_t>(std::round(1.0 / kDefaultGain[2]));
    EXPECT_EQ(signExtend23(b.block(1, 8, 1)[0][0]), one);
    EXPECT_EQ(signExtend23(b.block(1, 8, 200)[0][0]), 200 * one);
    // 511 is the largest count the nine-bit sum register holds as itself; channel 4 shows that the
    // other channels sum alike.
    EXPECT_EQ(signExtend23(b.block(1, 2, 511)[0][3]), 511 * one);
}

struct SaturationCase {
    const char* name;
    double volts;
    std::int32_t perConversion;
};

void PrintTo(const SaturationCase& c, std::ostream* os) {
    *os << c.name;
}

class Saturation : public ::testing::TestWithParam<SaturationCase> {};

TEST_P(Saturation, OutOfRangeInputSaturatesAndLatchesOverload) {
    SlotBench b(idealModuleConfig());
    b.allocate(4);
    b.module.setInputVoltage(GetParam().volts);
    b.select(reg::SRC_INPUTS, reg::kRange1V);
    b.settle();
    const auto block = b.block(1, 8, 200);
    // One input voltage feeds all channels, so each must clip. Clipping comes before summing,
    // hence 200 times the limit of a single conversion.
    for (std::uint32_t raw : block[0])
        EXPECT_EQ(signExtend23(raw), 200 * GetParam().perConversion);
    // Comparing the whole register also proves that no other fault bit was latched.
    EXPECT_EQ(b.module.registerValue(reg::RGSTAT), reg::stat::kFaultFlag | reg::stat::kFaultOverload);
}

INSTANTIATE_TEST_SUITE_P(Limits, Saturation,
                         ::testing::Values(SaturationCase{"positive", 5.0, kConversionMax},
                                           SaturationCase{"negative", -5.0, kConversionMin}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnalogModel, LargestSumStillFitsTheTwentyThreeBitCode) {
    SlotBench b(idealModuleConfig());
    b.allocate(4);
    b.module.setInputVoltage(-50.0);
    b.select(reg::SRC_INPUTS, reg::kRange10V);
    b.settle();
    b.slot.setMode(SlotAcquisition::kModeSingle);
    b.configure(2, 1, true);
    b.module.out16(reg::RGsum, 0); // the 9-bit counter then sums 512
    // With divider 2 a conversion takes 400 ticks, so one result of 512 conversions needs 204800
    // ticks. The first delay is one tick less, 204799.
    b.slot.setClock(512 * 400);
    b.slot.setFirstDelay(511 * 400 + 399);
    ASSERT_EQ(b.slot.start(), CarrierResult::ok);
    b.clk.advance(20ms);
    RawSample last{};
    b.slot.readLast(last, nullptr, nullptr);
    // A signed 23-bit code reaches down to -4194304, which is 512 times -8192, so the sum fits as
    // long as kConversionMin is not below -8192.
    EXPECT_EQ(signExtend23(last[1]), 512 * kConversionMin);
}

struct SourceCase {
    const char* name;
    std::uint16_t pattern;
    double expected; // volts at channel 2 of the module below
};

void PrintTo(const SourceCase& c, std::ostream* os) {
    *os << c.name;
}

ModuleConfig sourceModule() {
    ModuleConfig c = idealModuleConfig();
    for (auto& ch : c.analog.noise)
        ch.fill(0.0);
    c.analog.references = {9.4, 0.958, 0.0957};
    // Only channel 2 gets a zero error, so closed inputs (0.001 V) can be told apart from no
    // source at all (0 V).
    c.analog.closedInputZero = {0.0, 0.001, 0.0, 0.0};
    return c;
}

class SourceRelays : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SourceRelays, PatternSelectsWhatTheChannelsSee) {
    SlotBench b(sourceModule());
    b.allocate(4);
    // The external voltage is present in every case, so a pattern that wrongly lets it through
    // shows up as 3.3 V.
    b.module.setInputVoltage(3.3);
    b.select(GetParam().pattern, reg::kRange10V);
    b.settle();
    const auto block = b.block(1, 8, 100);
    const double gain = kDefaultGain[2];
    // Dividing by the 100 summed conversions gives the volts of one conversion, which rounding can
    // move by at most half a step.
    EXPECT_NEAR(signExtend23(block[0][1]) * gain / 100, GetParam().expected, gain / 2);
}

// Two references connected together read as their mean: (9.4 + 0.958) / 2 = 5.179 V.
INSTANTIATE_TEST_SUITE_P(Patterns, SourceRelays,
                         ::testing::Values(SourceCase{"external_inputs", reg::SRC_INPUTS, 3.3},
                                           SourceCase{"closed_inputs", reg::SRC_ZERO, 0.001},
                                           SourceCase{"ref_10V", reg::SRC_REF10, 9.4},
                                           SourceCase{"ref_1V", reg::SRC_REF1, 0.958},
                                           SourceCase{"ref_0V1", reg::SRC_REF01, 0.0957},
                                           SourceCase{"none_selected", reg::SRC_ALL, 0.0},
                                           SourceCase{"inputs_without_front_relay", 0x0F, 0.0},
                                           SourceCase{"two_references_shorted", 0x13, (9.4 + 0.958) / 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnalogModel, NegativeInputsUseTheNegativePolarityGain) {
    ModuleConfig c = idealModuleConfig();
    for (auto& ch : c.analog.noise)
        ch.fill(0.0);
    // Different steps per polarity make the choice visible: 2 V / 0.001 gives 2000, while -2 V /
    // 0.002 gives -1000 and would give -2000 with the positive gain.
    c.analog.gain[0][2] = {0.001, 0.002};
    SlotBench b(c);
    b.allocate(4);
    b.select(reg::SRC_INPUTS, reg::kRange10V);
    b.settle();
    b.module.setInputVoltage(2.0);
    EXPECT_EQ(signExtend23(b.block(1, 8, 1)[0][0]), 2000);
    b.module.setInputVoltage(-2.0);
    EXPECT_EQ(signExtend23(b.block(1, 8, 1)[0][0]), -1000);
}

TEST(AnalogModel, RangeCodeZeroConvertsNothing) {
    SlotBench b(idealModuleConfig());
    b.allocate(4);
    b.module.setInputVoltage(5.0);
    b.select(reg::SRC_INPUTS, 0);
    b.settle();
    const auto block = b.block(1, 8, 10);
    // The noise is left on here: without a range not even noise may reach the raw codes.
    EXPECT_EQ(block[0], RawSample{});
}

TEST(AnalogModel, ConversionsWhileTheRelaysSettleSeeAnOpenInput) {
    ModuleConfig c = idealModuleConfig();
    for (auto& ch : c.analog.noise)
        ch.fill(0.0);
    SlotBench b(c);
    b.allocate(4);
    b.module.setInputVoltage(5.0);
    b.select(reg::SRC_INPUTS, reg::kRange10V);
    const std::int32_t five = static_cast<std::int32_t>(std::round(5.0 / kDefaultGain[2]));
    // 100 conversions of 12.5 us span 1.25 ms, all inside the 5 ms of settling.
    EXPECT_EQ(signExtend23(b.block(1, 1, 100)[0][0]), 0);
    b.select(reg::SRC_ZERO, reg::kRange10V);
    b.select(reg::SRC_INPUTS, reg::kRange10V);
    b.settle();
    // The same 100 conversions as in the first block now carry the full 5 V, because settle() ran
    // before them.
    EXPECT_EQ(signExtend23(b.block(1, 1, 100)[0][0]), 100 * five);
}

TEST(AnalogModel, ResultsWorkedOutLateStillSeeTheInputOfTheirTime) {
    ModuleConfig c = idealModuleConfig();
    for (auto& ch : c.analog.noise)
        ch.fill(0.0);
    SlotBench b(c);
    b.allocate(100);
    b.module.setInputVoltage(1.0);
    b.select(reg::SRC_INPUTS, reg::kRange10V);
    b.settle();
    b.slot.setMode(SlotAcquisition::kModeBlock);
    b.slot.setBlockSize(100);
    b.configure(16, 1, false); // 0.2 ms a result
    b.slot.start();
    b.clk.advance(10ms);
    b.module.setInputVoltage(2.0); // nobody asked the carrier meanwhile
    b.clk.advance(20ms);
    std::vector<RawSample> block(100);
    ASSERT_EQ(b.slot.readBlock(1, 100, block.data()), CarrierResult::ok);
    const double gain = kDefaultGain[2];
    // At 0.2 ms a result, the voltage change at 10 ms falls around result 50. Results 48 and 51
    // are the nearest ones checked; 49 and 50 are left out because they lie at the edge.
    EXPECT_NEAR(signExtend23(block[10][0]) * gain, 1.0, gain);
    EXPECT_NEAR(signExtend23(block[48][0]) * gain, 1.0, gain);
    EXPECT_NEAR(signExtend23(block[51][0]) * gain, 2.0, gain);
    EXPECT_NEAR(signExtend23(block[99][0]) * gain, 2.0, gain);
}

TEST(AnalogModel, NoiseIsRepeatableForOneSeedAndDiffersAcrossSeeds) {
    auto run = [](std::uint64_t seed) {
        ModuleConfig c = typicalModuleConfig(3);
        // Replacing only the noise seed keeps gains and offsets equal between runs, so a
        // difference can come only from the noise.
        c.noiseSeed = seed;
        SlotBench b(c);
        b.allocate(50);
        b.module.setInputVoltage(0.5);
        b.select(reg::SRC_INPUTS, reg::kRange1V);
        b.settle();
        return b.block(50, 2, 1);
    };
    EXPECT_EQ(run(11), run(11));
    EXPECT_NE(run(11), run(12));
}

TEST(AnalogModel, RejectsImpossibleConfigurationAndInput) {
    ModuleConfig c = idealModuleConfig();
    c.analog.gain[1][0][1] = 0.0;
    EXPECT_THROW(Module{c}, std::invalid_argument);
    // Each check starts from a fresh config, so the exception can only come from the one value
    // changed after it.
    c = idealModuleConfig();
    c.analog.noise[3][2] = -1e-3;
    EXPECT_THROW(Module{c}, std::invalid_argument);
    c = idealModuleConfig();
    c.analog.references.ref1 = std::nan("");
    EXPECT_THROW(Module{c}, std::invalid_argument);
    Module m(idealModuleConfig());
    EXPECT_THROW(m.setInputVoltage(INFINITY), std::invalid_argument);
    // The rejected voltage must leave the earlier input, here the initial 0 V, in place.
    EXPECT_EQ(m.inputVoltage(), 0.0);
}

} // namespace
} // namespace tk6v::sim
