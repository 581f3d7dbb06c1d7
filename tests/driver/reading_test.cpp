// Reading results from the carrier, converted to volts in place.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "driver/vortk6v.h"
#include "sim/module/module_config.h"
#include "sim/module/registers.h"
#include "tests/driver/driver_fixture.h"

namespace tk6v::driver::test {
namespace {

using namespace std::chrono_literals;

// Exercises the driver's read calls against the simulated carrier and module, checking volts, raw
// codes and what happens to the caller's buffer. A measurement binds the session, configures mode,
// range and timing, starts, lets the fixture's clock run past the acquisition and then reads. The
// helpers assume a bound session, so bindReady() comes first. Values lie interleaved by channel,
// four to a sample. Failure cases arm a carrier fault just before the read and compare the buffer
// with a sentinel.
class Reading : public DriverTest {
protected:
    // The measurement panel's block: 100 samples at 0.2 ms on the 10 V range.
    void measureBlock(double volts, std::vector<ViReal64>& block) {
        bench().setCalibratorVolts(0, volts);
        ASSERT_EQ(vortk6v_diap(vi_, 0, VORTK6V_RANGE_10V), VI_SUCCESS);
        ASSERT_EQ(vortk6v_mode_block(vi_, 100), VI_SUCCESS);
        ASSERT_EQ(vortk6v_sample_period(vi_, 0.2e-3, 1), VI_SUCCESS);
        ASSERT_EQ(vortk6v_input_trigger(vi_, 1), VI_SUCCESS);
        ASSERT_EQ(vortk6v_start(vi_), VI_SUCCESS);
        // 100 samples at 0.2 ms take 20 ms, so one second leaves the block complete before its
        // state is asked.
        clock_.sleepFor(1s);
        ViInt16 acquiring = 1;
        ASSERT_EQ(vortk6v_state(vi_, &acquiring), VI_SUCCESS);
        ASSERT_EQ(acquiring, 0);
        // Four channels per sample make 400 values. The buffer must have its full size before the
        // read, which writes through the bare pointer.
        block.assign(100 * 4, 0.0);
        ASSERT_EQ(vortk6v_read_block(vi_, 1, 100, block.data()), VI_SUCCESS);
    }
    // Makes no driver call after the wait, so the session record still says the acquisition is
    // running when this returns. The test of the first read depends on that; a state query added
    // here could take away what it checks.
    void measureSingle(double volts) {
        bench().setCalibratorVolts(0, volts);
        ASSERT_EQ(vortk6v_mode_1(vi_), VI_SUCCESS);
        ASSERT_EQ(vortk6v_diap(vi_, 0, VORTK6V_RANGE_10V), VI_SUCCESS);
        // 200 conversions of 100 µs last 20 ms; the 22 ms wait below covers them with a small
        // margin.
        ASSERT_EQ(vortk6v_sample_period(vi_, 100e-6, 200), VI_SUCCESS);
        ASSERT_EQ(vortk6v_input_trigger(vi_, 1), VI_SUCCESS);
        ASSERT_EQ(vortk6v_start(vi_), VI_SUCCESS);
        clock_.sleepFor(22ms);
    }
};

TEST_F(Reading, ABlockOfTheCalibratedModuleMatchesTheCalibrator) {
    bindReady();
    std::vector<ViReal64> block;
    measureBlock(5.0, block);
    // Index 5, for example, is sample 1, channel 2. An ASSERT inside measureBlock leaves that
    // helper alone, so after a failed setup the block may still be empty and this loop does
    // nothing, with the failure already recorded.
    for (std::size_t i = 0; i < block.size(); ++i)
        EXPECT_NEAR(block[i], 5.0, 0.02) << "sample " << i / 4 << " channel " << i % 4 + 1;
}

TEST_F(Reading, ASampleKeepsItsRawCodesCutTo23Bits) {
    bindReady();
    ASSERT_EQ(vortk6v_reset(vi_), VI_SUCCESS);
    // Ones beforehand, so the zeros expected below must have been written by the call.
    ViUInt32 raw[4] = {1, 1, 1, 1};
    ASSERT_EQ(vortk6v_getLastResult(vi_, raw), VI_SUCCESS);
    EXPECT_EQ(std::vector<ViUInt32>(raw, raw + 4), std::vector<ViUInt32>(4, 0)) << "nothing read since the reset";
    measureSingle(-5.0);

    ViReal64 volts[4] = {};
    ASSERT_EQ(vortk6v_read_sample(vi_, volts, nullptr, nullptr), VI_SUCCESS);

    // The codes belong to the last successful read, so this has to follow vortk6v_read_sample.
    ASSERT_EQ(vortk6v_getLastResult(vi_, raw), VI_SUCCESS);
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(volts[c], -5.0, 0.02);
        EXPECT_LE(raw[c], 0x7FFFFFu);
        // In 23 bits the sign is bit 22, 0x400000. The codes stay unextended: the upper nine bits
        // are zero even for a negative voltage, which the limit of 0x7FFFFF checks.
        EXPECT_NE(raw[c] & 0x400000u, 0u) << "a negative code keeps its sign bit";
    }
}

// Closed inputs presenting one negative step of the 10 V range, measured once
// with a single conversion: the module latches the code -1, 0x7FFFFF in 23 bits.
class MinusOneCode : public Reading, public ::testing::WithParamInterface<bool> {};

TEST_P(MinusOneCode, IsKeptIn23BitsAndConvertsAsMinusOne) {
    bindReady();
    // With sign extension -1 reaches the driver as 0xFFFFFFFF, without it as 0x007FFFFF. Both must
    // end as the same raw code and the same voltage.
    bench().setSignExtendedWords(0, GetParam());
    sim::AnalogConfig& analog = module().analog();
    for (int c = 0; c < 4; ++c) {
        // Offset and noise of the 10 V range, index 2, are cleared so that the closed input alone
        // decides the code; a fraction of a step could otherwise turn -1 into a neighbour.
        analog.zeroOffset[c][2] = 0.0;
        analog.noise[c][2] = 0.0;
        // The second gain of a pair applies to negative codes. An input of minus one such gain
        // divided by the gain gives exactly -1.
        analog.closedInputZero[c] = -analog.gain[c][2][1];
    }
    // With the input trigger off the module measures its closed inputs, which is why the start
    // below answers with the relay warning instead of plain success.
    ASSERT_EQ(vortk6v_input_trigger(vi_, 0), VI_SUCCESS);
    ASSERT_EQ(vortk6v_mode_1(vi_), VI_SUCCESS);
    ASSERT_EQ(vortk6v_diap(vi_, 0, VORTK6V_RANGE_10V), VI_SUCCESS);
    ASSERT_EQ(vortk6v_sample_period(vi_, 100e-6, 1), VI_SUCCESS);
    ASSERT_EQ(vortk6v_start(vi_), VORTK6V_WARN_INPUT_RELAYS);
    clock_.sleepFor(22ms);

    ViReal64 volts[4] = {};
    ASSERT_EQ(vortk6v_read_sample(vi_, volts, nullptr, nullptr), VI_SUCCESS);

    ViUInt32 raw[4] = {};
    ASSERT_EQ(vortk6v_getLastResult(vi_, raw), VI_SUCCESS);
    EXPECT_EQ(std::vector<ViUInt32>(raw, raw + 4), std::vector<ViUInt32>(4, 0x7FFFFFu));
    // The expected volts come from the session's own gains and zero offsets, not from the
    // simulated module's true ones: conversion multiplies the signed code by the gain and then
    // subtracts the stored offset.
    for (int c = 0; c < 4; ++c)
        EXPECT_DOUBLE_EQ(volts[c], -1.0 * record().coeffs.gains.gain[c][2][1] - record().params.zero[c][2])
            << "channel " << c + 1;
}

INSTANTIATE_TEST_SUITE_P(Carriers, MinusOneCode, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The suffix becomes part of the test name, which takes letters and
                             // digits without spaces.
                             return info.param ? std::string("SignExtending") : std::string("AsLatched");
                         });

TEST_F(Reading, TheFirstReadAfterASingleAcquisitionNoticesItsEnd) {
    bindReady();
    measureSingle(1.0);
    // Without this precondition the check after the read could pass on a flag that was already
    // clear.
    ASSERT_EQ(record().running, 1);
    ViReal64 volts[4] = {};
    ASSERT_EQ(vortk6v_read_sample(vi_, volts, nullptr, nullptr), VI_SUCCESS);
    EXPECT_EQ(record().running, 0);
}

TEST_F(Reading, AFailedReadLeavesBufferAndLastCodesAlone) {
    bindReady();
    measureSingle(2.0);
    ViReal64 volts[4] = {};
    // A good read first, so the codes saved in before come from a real measurement and differ from
    // the state after a reset.
    ASSERT_EQ(vortk6v_read_sample(vi_, volts, nullptr, nullptr), VI_SUCCESS);
    ViUInt32 before[4] = {};
    ASSERT_EQ(vortk6v_getLastResult(vi_, before), VI_SUCCESS);
    const ViReal64 untouched[4] = {7.0, 7.0, 7.0, 7.0};
    std::memcpy(volts, untouched, sizeof volts);
    // The count starts when the fault is armed: 1 means the next such call, although a sample has
    // been read already.
    failCall(sim::CarrierFunction::MReadLast, 1);

    EXPECT_EQ(vortk6v_read_sample(vi_, volts, nullptr, nullptr), kCarrierFault);

    EXPECT_EQ(std::memcmp(volts, untouched, sizeof volts), 0);
    ViUInt32 after[4] = {};
    ASSERT_EQ(vortk6v_getLastResult(vi_, after), VI_SUCCESS);
    EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
}

TEST_F(Reading, AFailedBlockReadIsNotConverted) {
    bindReady();
    // Conversion works in place, so running it after the failed call would rescale these values.
    // An unchanged 3.5 in all 16 places shows it was skipped.
    std::vector<ViReal64> block(4 * 4, 3.5);
    failCall(sim::CarrierFunction::MReadBlock, 1);
    EXPECT_EQ(vortk6v_read_block(vi_, 1, 4, block.data()), kCarrierFault);
    EXPECT_EQ(block, std::vector<ViReal64>(16, 3.5));
}

TEST_F(Reading, APacketConvertsExactlyTheSamplesDelivered) {
    bindReady();
    bench().setCalibratorVolts(0, 1.0);
    ASSERT_EQ(vortk6v_mode_cycle(vi_, 10), VI_SUCCESS);
    ASSERT_EQ(vortk6v_sample_period(vi_, 0.2e-3, 1), VI_SUCCESS);
    ASSERT_EQ(vortk6v_input_trigger(vi_, 1), VI_SUCCESS);
    ASSERT_EQ(vortk6v_start(vi_), VI_SUCCESS);
    clock_.sleepFor(1s);
    // Room for 20 samples; the sentinel stays in what the carrier did not deliver.
    std::vector<ViReal64> buffer(20 * 4, -99.0);
    ViInt32 delivered = 0;

    // VISA warnings are positive and errors negative; a packet shorter than its buffer may come
    // with a warning, so anything from 0 up is accepted.
    ASSERT_GE(vortk6v_read_packet(vi_, 1, buffer.data(), &delivered), 0);

    ASSERT_GT(delivered, 0);
    ASSERT_LE(delivered, 10);
    for (ViInt32 i = 0; i < delivered * 4; ++i)
        EXPECT_NEAR(buffer[static_cast<std::size_t>(i)], 1.0, 0.02) << i;
    // If 10 samples arrive, indices 0 to 39 hold volts and 40 to 79 must keep the sentinel.
    // Converting the whole buffer would change it.
    for (std::size_t i = static_cast<std::size_t>(delivered) * 4; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], -99.0) << i;
    EXPECT_EQ(vortk6v_read_packet(vi_, 1, buffer.data(), nullptr), VI_ERROR_PARAMETER4);
    ASSERT_EQ(vortk6v_stop(vi_), VI_SUCCESS);
}

TEST_F(Reading, ReadyDataIsTheCarriersCount) {
    bindReady();
    ASSERT_EQ(vortk6v_mode_block(vi_, 100), VI_SUCCESS);
    ASSERT_EQ(vortk6v_sample_period(vi_, 0.2e-3, 1), VI_SUCCESS);
    // No input trigger was set, so the start warns about the relays but still acquires; the count
    // below proves it.
    ASSERT_EQ(vortk6v_start(vi_), VORTK6V_WARN_INPUT_RELAYS);
    clock_.sleepFor(1s);
    ViInt32 ready = 0;
    ASSERT_EQ(vortk6v_numReadyData(vi_, &ready), VI_SUCCESS);
    EXPECT_EQ(ready, 100);
}

TEST_F(Reading, ReadsNeedABoundSession) {
    // A handle that no test here has bound. The outputs are valid, so the handle is the one reason
    // for refusal.
    const ViSession stranger = static_cast<ViSession>(0xBEEF);
    ViReal64 volts[4] = {};
    ViUInt32 raw[4] = {};
    ViInt32 delivered = 0;
    EXPECT_EQ(vortk6v_read_sample(stranger, volts, nullptr, nullptr), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(vortk6v_read_block(stranger, 1, 1, volts), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(vortk6v_read_packet(stranger, 1, volts, &delivered), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(vortk6v_getLastResult(stranger, raw), VI_ERROR_INV_OBJECT);
}

} // namespace
} // namespace tk6v::driver::test
