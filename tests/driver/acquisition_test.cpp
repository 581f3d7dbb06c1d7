// Acquisition settings against the module's registers and the carrier calls:
// input source switching, ranges, sample period, modes, memory, start and stop.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "driver/vortk6v.h"
#include "sim/module/registers.h"
#include "tests/driver/driver_fixture.h"

namespace tk6v::driver::test {
namespace {

namespace reg = sim::reg;
using Kind = sim::RegisterAccess::Kind;
using namespace std::chrono_literals;

// Moves the source field down so that it compares directly with the unshifted reg::SRC_ patterns.
// Going the other way needs the shift by 8 again, as the expected RGCOM1 values in the tests do.
std::uint16_t sourceBits(std::uint16_t com1) {
    return (com1 & reg::com1::kSourceMask) >> reg::com1::kSourceShift;
}

// Tests here follow one scheme: bring the session up, call trace() to drop what the set-up
// recorded, make the driver call, then compare register accesses, carrier calls and the session
// record. The three are compared separately because several refused or failing calls leave one of
// them changed and another untouched, and the tests pin down which.
class Acquisition : public DriverTest {
protected:
    // Copies the waits from index from up to the end. A caller takes clock_.waits().size() before
    // the driver call, so the result holds the delays asked for since then. The index must not
    // exceed the current size, and both calls of waits() must name the same container for the
    // iterators to form a range.
    std::vector<clock::Duration> waitsSince(std::size_t from) const {
        return {clock_.waits().begin() + static_cast<std::ptrdiff_t>(from), clock_.waits().end()};
    }
    std::uint16_t com1() { return module().registerValue(reg::RGCOM1); }
    // The argument text of the last call of that name, or "" when none.
    std::string lastArguments(const std::string& name) const {
        const auto calls = callsTo(name);
        // Calling back() on an empty vector is undefined, so a missing call yields "" instead.
        // That also differs from any argument text a test expects, so a call that was not made
        // shows up as a plain mismatch.
        return calls.empty() ? std::string{} : calls.back().arguments;
    }
    // Register accesses and carrier calls in order, without the session look-ups
    // and the carrier calls that carry the register accesses themselves.
    std::vector<std::string> steps() const {
        std::vector<std::string> out;
        // A register access made through the carrier is recorded twice, as the vortuna_m_in16 or
        // vortuna_m_out16 call and as the access itself. Dropping the call leaves one line for it,
        // such as "R 6 0xFFFF". The continue acts on this loop, so other carrier calls still reach
        // describe().
        for (const sim::TraceEntry& e : trace_.entries()) {
            if (const auto* call = std::get_if<sim::CarrierCall>(&e))
                if (call->name == "vortuna_m_get_attribute" || call->name == "vortuna_m_in16" ||
                    call->name == "vortuna_m_out16")
                    continue;
            out.push_back(sim::describe(e));
        }
        return out;
    }
    // Gives a start its mode, ranges and period; channel 0 sets the four ranges at once. Memory is
    // not allocated here and has to come from bindReady(). A failing ASSERT leaves this helper but
    // not the test that called it, so such a test runs on with a partial configuration.
    void configureSingle() {
        ASSERT_EQ(vortk6v_mode_1(vi_), VI_SUCCESS);
        ASSERT_EQ(vortk6v_diap(vi_, 0, VORTK6V_RANGE_10V), VI_SUCCESS);
        ASSERT_EQ(vortk6v_sample_period(vi_, 100e-6, 200), VI_SUCCESS);
    }
};

// --- input source

TEST_F(Acquisition, SwitchingToTheInputsOpensEveryRelayFirst) {
    bindReady();
    const std::uint16_t before = com1();
    ASSERT_EQ(sourceBits(before), reg::SRC_ZERO);
    trace();
    const std::size_t waits = clock_.waits().size();

    ASSERT_EQ(vortk6v_input_trigger(vi_, 1), VI_SUCCESS);

    // The switch takes two writes: first the source bits all set, which opens the relays, then the
    // new pattern. Going straight from the old pattern to the new one could leave two sources
    // connected for a moment. Both writes keep the range bits and bit 14, and both are read back.
    const auto allOpen = static_cast<std::uint16_t>(before | reg::com1::kSourceMask);
    const auto inputs = static_cast<std::uint16_t>((before & ~reg::com1::kSourceMask) | (reg::SRC_INPUTS << 8));
    EXPECT_EQ(trace_.accessesTo(reg::RGCOM1), (std::vector<sim::RegisterAccess>{
                                                  {reg::RGCOM1, Kind::read, before},
                                                  {reg::RGCOM1, Kind::write, allOpen},
                                                  {reg::RGCOM1, Kind::read, allOpen},
                                                  {reg::RGCOM1, Kind::write, inputs},
                                                  {reg::RGCOM1, Kind::read, inputs},
                                              }));
    // One 20 ms wait belongs to each of the two relay writes, giving the contacts time to settle
    // before the next step.
    EXPECT_EQ(waitsSince(waits), (std::vector<clock::Duration>{20ms, 20ms}));
    EXPECT_EQ(record().inputSource, reg::SRC_INPUTS);
}

TEST_F(Acquisition, ASourceAlreadySelectedIsNotWrittenAgain) {
    bindReady();
    ASSERT_EQ(vortk6v_input_trigger(vi_, 1), VI_SUCCESS);
    trace();
    const std::size_t waits = clock_.waits().size();

    EXPECT_EQ(vortk6v_input_trigger(vi_, 1), VI_SUCCESS);

    // A read of RGCOM1 would still be accepted here. What must not happen is a relay movement or
    // its 20 ms wait when the wanted source is already connected.
    EXPECT_TRUE(writesTo(reg::RGCOM1).empty());
    EXPECT_EQ(clock_.waits().size(), waits);
}

TEST_F(Acquisition, ARelayRegisterThatDoesNotReadBackIsAnInstrumentError) {
    bindReady();
    // The fault holds this bit at 0, so a pattern written with the bit set cannot read back equal.
    // Since the record takes the new pattern even so, record().inputSource alone does not prove
    // that the relays followed.
    module().faults().at(reg::RGCOM1).stuckLow = reg::com1::kFrontRelay;

    EXPECT_EQ(vortk6v_input_trigger(vi_, 1), VORTK6V_ERROR_INSTRUMENT);
    EXPECT_EQ(record().inputSource, reg::SRC_INPUTS) << "the recorded source keeps the new pattern";
}

TEST_F(Acquisition, InputTriggerTakesOnlyAFlag) {
    bindReady();
    EXPECT_EQ(vortk6v_input_trigger(vi_, 2), VI_ERROR_PARAMETER2);
    EXPECT_EQ(vortk6v_input_trigger_s(vi_, -1), VI_ERROR_PARAMETER2);
    // Both refused calls must leave the source as the binding set it, which shows that the flag is
    // checked before the record changes.
    EXPECT_EQ(record().inputSource, reg::SRC_ZERO);
}

TEST_F(Acquisition, TheTestTriggerConnectsTheInputsNowAndTheReferenceAtStart) {
    bindReady();
    configureSingle();
    ASSERT_EQ(vortk6v_input_trigger_s(vi_, 1), VI_SUCCESS);
    // The register and the record differ on purpose after this call: the inputs are connected,
    // while the record already names the reference. The start goes by the record, so it moves the
    // relays to SRC_REF10 and then returns the warning for a start without the inputs connected.
    EXPECT_EQ(sourceBits(com1()), reg::SRC_INPUTS);
    EXPECT_EQ(record().inputSource, reg::SRC_REF10);

    EXPECT_EQ(vortk6v_start(vi_), VORTK6V_WARN_INPUT_RELAYS);
    EXPECT_EQ(sourceBits(com1()), reg::SRC_REF10);
}

TEST_F(Acquisition, TheInputQueryTellsWhetherTheExternalInputsAreConnected) {
    bindReady();
    // Starts at a value that is neither answer, so the first query has to write its output to
    // pass.
    ViInt16 on = -1;
    ASSERT_EQ(vortk6v_input_trigger(vi_, 1), VI_SUCCESS);
    ASSERT_EQ(vortk6v_input_trigger_q(vi_, &on), VI_SUCCESS);
    EXPECT_EQ(on, 1);
    ASSERT_EQ(vortk6v_input_trigger(vi_, 0), VI_SUCCESS);
    ASSERT_EQ(vortk6v_input_trigger_q(vi_, &on), VI_SUCCESS);
    EXPECT_EQ(on, 0);
    EXPECT_EQ(vortk6v_input_trigger_q(vi_, nullptr), VI_ERROR_PARAMETER2);
}

// --- ranges

struct RangeCase {
    ViInt16 channel;
    ViInt16 code;
    std::uint16_t lowByte; // RGCOM1 bits 0-7 after, from 0xFF
    std::int32_t rangeMask;
    std::int32_t ranges[4]; // range indices after, from 0
};

void PrintTo(const RangeCase& c, std::ostream* os) {
    *os << "channel " << c.channel << ", code " << c.code;
}

class RangeSetting : public Acquisition, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeSetting, WritesTheChannelsFieldAndFollowsItInTheConversion) {
    bindReady();
    ASSERT_EQ(com1() & reg::com1::kRangesMask, 0xFF);
    // The reset sets the recorded indices and the range mask back to 0 but leaves the register at
    // 0xFF. Both expected results therefore start from known values, and they start from different
    // ones: with channel 2 and code 3 the register cannot show a change, while the index goes from
    // 0 to 2.
    ASSERT_EQ(vortk6v_reset(vi_), VI_SUCCESS);
    ASSERT_EQ(com1() & reg::com1::kRangesMask, 0xFF) << "the reset writes no range bits";
    const RangeCase& c = GetParam();

    ASSERT_EQ(vortk6v_diap(vi_, c.channel, c.code), VI_SUCCESS);

    EXPECT_EQ(com1() & reg::com1::kRangesMask, c.lowByte);
    EXPECT_EQ(record().rangeMask, c.rangeMask);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(record().params.range[k], c.ranges[k]) << "channel " << k + 1;
    ViInt16 code = -1;
    ASSERT_EQ(vortk6v_diap_q(vi_, c.channel, &code), VI_SUCCESS);
    // For channel 0 the query succeeds with code 0, whatever code was set for the four channels
    // together.
    EXPECT_EQ(code, c.channel == 0 ? 0 : c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Diap, RangeSetting,
    ::testing::Values(RangeCase{1, 2, 0xFE, 0x1, {1, 0, 0, 0}}, RangeCase{3, 2, 0xEF, 0x4, {0, 0, 1, 0}},
                      RangeCase{4, 1, 0x7F, 0x8, {0, 0, 0, 0}}, RangeCase{2, 3, 0xFF, 0x2, {0, 2, 0, 0}},
                      RangeCase{0, 1, 0x55, 0xF, {0, 0, 0, 0}}, RangeCase{0, 2, 0xAA, 0xF, {1, 1, 1, 1}}));

// One refused call and its status. Each row has a single bad argument, so the table says nothing
// about which argument is checked first. Code 0 is refused both for one channel and for channel 0.
struct BadRange {
    ViInt16 channel;
    ViInt16 code;
    ViStatus status;
};

void PrintTo(const BadRange& c, std::ostream* os) {
    *os << "channel " << c.channel << ", code " << c.code;
}

class RangeRefused : public Acquisition, public ::testing::WithParamInterface<BadRange> {};

TEST_P(RangeRefused, LeavesRegisterAndConversionAlone) {
    bindReady();
    // Copies the values, since record() gives access to the live session and would show a change
    // on both sides of the comparison.
    const std::int32_t before[4] = {record().params.range[0], record().params.range[1], record().params.range[2],
                                    record().params.range[3]};
    trace();

    EXPECT_EQ(vortk6v_diap(vi_, GetParam().channel, GetParam().code), GetParam().status);

    EXPECT_TRUE(writesTo(reg::RGCOM1).empty());
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(record().params.range[k], before[k]);
}

INSTANTIATE_TEST_SUITE_P(Diap, RangeRefused,
                         ::testing::Values(BadRange{5, 3, VI_ERROR_PARAMETER2}, BadRange{-1, 3, VI_ERROR_PARAMETER2},
                                           BadRange{1, 4, VI_ERROR_PARAMETER3}, BadRange{1, -1, VI_ERROR_PARAMETER3},
                                           BadRange{1, 0, VI_ERROR_PARAMETER3}, BadRange{0, 0, VI_ERROR_PARAMETER3}));

TEST_F(Acquisition, ARangeTheModuleDidNotTakeIsNotUsedForConversion) {
    bindReady();
    ASSERT_EQ(record().params.range[0], 2);
    // Makes the first register write of the range call fail. The index may follow only after a
    // successful write: with the module still on 10 V, the conversion would otherwise scale its
    // samples with the gain of the 0.1 V range.
    failCall(sim::CarrierFunction::MOut16, 1);

    EXPECT_EQ(vortk6v_diap(vi_, 1, VORTK6V_RANGE_0V1), kCarrierFault);

    EXPECT_EQ(record().params.range[0], 2);
    EXPECT_EQ(com1() & reg::com1::kRangeFieldMask, reg::kRange10V);
}

TEST_F(Acquisition, RangeQueryChecksItsArguments) {
    bindReady();
    ViInt16 code = 0;
    EXPECT_EQ(vortk6v_diap_q(vi_, 5, &code), VI_ERROR_PARAMETER2);
    EXPECT_EQ(vortk6v_diap_q(vi_, 1, nullptr), VI_ERROR_PARAMETER3);
}

// --- sample period

struct PeriodCase {
    double period;
    ViInt16 count;
    std::uint16_t divider; // RGCOM2 bits 0-9 plus one
    bool prescaler;
    // Counted in 12.5 us steps even where the prescaler is on: 12.8 ms is 1024 such steps and is
    // kept as it is, while the divider of 11 makes the clock 11 * 20000 = 220000 ticks. The clock
    // therefore cannot be worked out from this field.
    double kept; // the period the session reports
    std::int64_t firstDelay;
    std::int64_t clock;
};

void PrintTo(const PeriodCase& c, std::ostream* os) {
    *os << c.period << " s, count " << c.count;
}

class SamplePeriod : public Acquisition, public ::testing::WithParamInterface<PeriodCase> {};

TEST_P(SamplePeriod, SetsDividerPrescalerDelayAndClock) {
    bindReady();
    const PeriodCase& c = GetParam();
    trace();

    ASSERT_EQ(vortk6v_sample_period(vi_, c.period, c.count), VI_SUCCESS);

    const std::uint16_t com2 = module().registerValue(reg::RGCOM2);
    // The field holds the divider minus one, so ten bits reach from 1 to 1024.
    EXPECT_EQ((com2 & reg::com2::kDividerMask) + 1, c.divider);
    EXPECT_EQ((com2 & reg::com2::kPrescaler) != 0, c.prescaler);
    // Setting a period also has to leave the EEPROM write enable off, whatever it was before.
    EXPECT_EQ(com2 & reg::com2::kEepromWriteEnable, 0);
    EXPECT_EQ(module().registerValue(reg::RGsum) & reg::sum::kMask, c.count);
    EXPECT_EQ(lastArguments("vortuna_m_first_delay"), "0, " + std::to_string(c.firstDelay));
    EXPECT_EQ(lastArguments("vortuna_m_clock"), "0, " + std::to_string(c.clock));
    ViReal64 period = 0;
    ViInt16 count = 0;
    ASSERT_EQ(vortk6v_sample_period_q(vi_, &period, &count), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(period, c.kept);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(record().params.sumCount, c.count);
    EXPECT_EQ(record().periodSet, 1);
    EXPECT_EQ(record().sumSet, 1);
}

INSTANTIATE_TEST_SUITE_P(Examples, SamplePeriod,
                         ::testing::Values(PeriodCase{25e-6, 1, 2, false, 25e-6, 399, 400},
                                           PeriodCase{100e-6, 200, 8, false, 100e-6, 318799, 320000},
                                           PeriodCase{12.8e-3, 1, 11, true, 12.8e-3, 399, 220000},
                                           PeriodCase{1.0, 1, 800, true, 1.0, 399, 16000000},
                                           PeriodCase{0.2e-3, 1, 16, false, 0.2e-3, 399, 3200},
                                           PeriodCase{2.49e-5, 1, 2, false, 25e-6, 399, 400},
                                           PeriodCase{30e-6, 3, 3, false, 37.5e-6, 1599, 1800},
                                           // a whole number of steps whose double quotient lands a hair above 13
                                           PeriodCase{162.5e-6, 1, 13, false, 162.5e-6, 399, 2600}));

// One period setting with the RGCOM2 value it starts from. From 0xFFFF, 100 us gives 0xD407: bits
// 11 and 13 are cleared and the divider field holds 8 - 1 = 7. From 0x0FFF, 12.8 ms gives 0x240A:
// bit 13, the prescaler, is set, bit 11 is cleared, bit 10 stays, and the field holds 11 - 1 = 10.
struct PeriodTraceCase {
    double period;
    ViInt16 count;
    std::uint16_t com2Before;
    std::vector<std::string> steps;
};

void PrintTo(const PeriodTraceCase& c, std::ostream* os) {
    *os << c.period << " s, count " << c.count << ", RGCOM2 " << c.com2Before;
}

class SamplePeriodTrace : public Acquisition, public ::testing::WithParamInterface<PeriodTraceCase> {};

TEST_P(SamplePeriodTrace, KeepsTheOtherControlBitsAndChecksTheCount) {
    bindReady();
    const PeriodTraceCase& c = GetParam();
    // Puts the starting value into RGCOM2 before trace(), so that this write is not among the
    // compared steps.
    ASSERT_EQ(vortuna_m_out16(vi_, reg::RGCOM2, c.com2Before), VI_SUCCESS);
    trace();

    ASSERT_EQ(vortk6v_sample_period(vi_, c.period, c.count), VI_SUCCESS);

    EXPECT_EQ(steps(), c.steps);
}

// Bits 10, 12, 14 and 15 stay; write enable and prescaler follow the period.
INSTANTIATE_TEST_SUITE_P(
    Examples, SamplePeriodTrace,
    ::testing::Values(PeriodTraceCase{100e-6,
                                      200,
                                      0xFFFF,
                                      {"R 6 0xFFFF", "W 6 0xD407", "W 18 0x00C8", "R 18 0x00C8",
                                       "vortuna_m_first_delay(0, 318799) -> 0", "vortuna_m_clock(0, 320000) -> 0"}},
                      PeriodTraceCase{12.8e-3,
                                      1,
                                      0x0FFF,
                                      {"R 6 0x0FFF", "W 6 0x240A", "W 18 0x0001", "R 18 0x0001",
                                       "vortuna_m_first_delay(0, 399) -> 0", "vortuna_m_clock(0, 220000) -> 0"}},
                      PeriodTraceCase{25e-6,
                                      1,
                                      0x2000,
                                      {"R 6 0x2000", "W 6 0x0001", "W 18 0x0001", "R 18 0x0001",
                                       "vortuna_m_first_delay(0, 399) -> 0", "vortuna_m_clock(0, 400) -> 0"}}));

TEST_F(Acquisition, APeriodOutsideItsLimitsChangesNothing) {
    bindReady();
    // The limit applies to the requested period and not to the rounded one: 24 us would round up
    // to the allowed 25 us but is refused, while 24.9 us is accepted elsewhere. NaN makes ordered
    // comparisons false, so a check that looks for values too small or too large would let it
    // through. Zero is missing here because it asks for the stored period.
    for (const double bad : {2.4e-5, 1.0001, 0.0 - 1e-4, std::numeric_limits<double>::quiet_NaN()}) {
        trace();
        EXPECT_EQ(vortk6v_sample_period(vi_, bad, 1), VI_ERROR_PARAMETER2) << bad;
        EXPECT_TRUE(trace_.registerAccesses().empty()) << bad;
        EXPECT_DOUBLE_EQ(record().period, 100e-6);
    }
}

TEST_F(Acquisition, AResultLongerThanOneSecondIsRefusedAfterTheRegistersWereWritten) {
    bindReady();
    trace();

    // Two periods of 1 s make a clock of 32000000 ticks, twice the allowed second. By the time
    // this is noticed, RGCOM2, RGsum and the first delay of 16000000 + 399 ticks have been sent.
    // The cleared sumSet records that the setting is not complete.
    EXPECT_EQ(vortk6v_sample_period(vi_, 1.0, 2), VI_ERROR_PARAMETER3);

    EXPECT_EQ(writesTo(reg::RGCOM2).size(), 1u);
    EXPECT_EQ(writesTo(reg::RGsum), (std::vector<std::uint16_t>{2}));
    EXPECT_EQ(record().sumSet, 0);
    EXPECT_EQ(lastArguments("vortuna_m_first_delay"), "0, 16000399");
    EXPECT_TRUE(callsTo("vortuna_m_clock").empty());
}

TEST_F(Acquisition, AFirstDelayBeyondThirtyTwoBitsIsNotSent) {
    bindReady();
    trace();

    // The delay would be 199 * 16000000 + 399 = 3184000399 ticks, above the signed 32-bit limit of
    // 2147483647. It has to be caught before the carrier call, where a narrowed value would arrive
    // as a different delay.
    EXPECT_EQ(vortk6v_sample_period(vi_, 1.0, 200), VI_ERROR_PARAMETER3);

    EXPECT_TRUE(callsTo("vortuna_m_first_delay").empty());
    EXPECT_TRUE(callsTo("vortuna_m_clock").empty());
    EXPECT_EQ(record().sumSet, 0);
}

TEST_F(Acquisition, ACountOutsideOneTo511IsRefusedAfterThePeriodWasApplied) {
    bindReady();
    // The count has nine bits, so 512 is the first value too large. The period is handled before
    // the count, hence one RGCOM2 write in each round although the call fails, and the session
    // keeps its old count of 200 beside the new period.
    for (const ViInt16 bad : {ViInt16{512}, ViInt16{-1}}) {
        trace();
        EXPECT_EQ(vortk6v_sample_period(vi_, 25e-6, bad), VI_ERROR_PARAMETER3);
        EXPECT_EQ(writesTo(reg::RGCOM2).size(), 1u);
        EXPECT_TRUE(writesTo(reg::RGsum).empty());
        EXPECT_DOUBLE_EQ(record().period, 25e-6);
        EXPECT_EQ(record().params.sumCount, 200);
    }
}

TEST_F(Acquisition, ACountTheModuleDoesNotHoldIsAConfigurationError) {
    bindReady();
    // Bit 8 reads as 1 whatever is written: the count 20, or 0x014, comes back as 0x114, which is
    // 276. The read-back after the write is what turns this into an error and keeps the old count
    // in the record.
    module().faults().at(reg::RGsum).stuckHigh = 0x100;

    EXPECT_EQ(vortk6v_sample_period(vi_, 100e-6, 20), VORTK6V_ERROR_CONFIG);
    EXPECT_EQ(record().params.sumCount, 200);
}

TEST_F(Acquisition, ZeroPeriodAndCountResendTheStoredSetting) {
    bindReady();
    ASSERT_EQ(vortk6v_sample_period(vi_, 100e-6, 200), VI_SUCCESS);
    trace();

    // Zero means "keep what is stored" for either argument. With both kept the module already
    // holds its values, so the delay and the clock are sent to the carrier without touching a
    // register.
    ASSERT_EQ(vortk6v_sample_period(vi_, 0.0, 0), VI_SUCCESS);

    EXPECT_TRUE(trace_.registerAccesses().empty());
    EXPECT_EQ(lastArguments("vortuna_m_first_delay"), "0, 318799");
    EXPECT_EQ(lastArguments("vortuna_m_clock"), "0, 320000");
}

TEST_F(Acquisition, AKeptPeriodIsResentInWholeTicks) {
    bindReady();
    // 1291 steps: the period in seconds times 16 MHz falls a hair short of 258200.
    ASSERT_EQ(vortk6v_sample_period(vi_, 1291 * 12.5e-6, 1), VI_SUCCESS);
    trace();

    // Zero keeps the period while the count changes to 2, so the ticks are worked out again from
    // the stored seconds. Cutting off the fraction would give 258199 ticks and make both results
    // wrong; rounding to the nearest tick gives 258200.
    ASSERT_EQ(vortk6v_sample_period(vi_, 0.0, 2), VI_SUCCESS);

    EXPECT_EQ(lastArguments("vortuna_m_first_delay"), "0, " + std::to_string(258200 + 399));
    EXPECT_EQ(lastArguments("vortuna_m_clock"), "0, " + std::to_string(2 * 258200));
}

// --- modes and memory

TEST_F(Acquisition, ModesSetSingleSampleBitAndTheCarrier) {
    bindReady();
    ViInt16 mode = -1;
    ViInt32 size = -1;

    ASSERT_EQ(vortk6v_mode_block(vi_, 100), VI_SUCCESS);
    // Block and cycle mode need this bit clear and single mode needs it set, while the carrier is
    // told the mode separately. A sample size left over from block or cycle mode is not reported
    // in single mode, which is why size is set to -1 before the last query.
    EXPECT_EQ(module().registerValue(reg::RGCOM2) & reg::com2::kSingleMode, 0);
    ASSERT_EQ(vortk6v_mode_q(vi_, &mode, &size), VI_SUCCESS);
    EXPECT_EQ(mode, VORTUNA_MODE_BLOCK);
    EXPECT_EQ(size, 100);

    ASSERT_EQ(vortk6v_mode_cycle(vi_, 50), VI_SUCCESS);
    ASSERT_EQ(vortk6v_mode_q(vi_, &mode, &size), VI_SUCCESS);
    EXPECT_EQ(mode, VORTUNA_MODE_CYCLE);
    EXPECT_EQ(size, 50);

    ASSERT_EQ(vortk6v_mode_1(vi_), VI_SUCCESS);
    EXPECT_NE(module().registerValue(reg::RGCOM2) & reg::com2::kSingleMode, 0);
    size = -1;
    ASSERT_EQ(vortk6v_mode_q(vi_, &mode, &size), VI_SUCCESS);
    EXPECT_EQ(mode, VORTUNA_MODE_SINGLE);
    EXPECT_EQ(size, -1) << "single mode has no size";
}

// One mode call with the RGCOM2 value it starts from. Starting at 0x0000 shows bit 12 being set
// for single mode, and starting at 0xFFFF shows it being cleared to 0xEFFF for the other two, with
// the remaining bits unchanged either way.
struct ModeTraceCase {
    const char* name;
    // A plain function pointer holds vortk6v_mode_1 directly; the other modes take a size, so
    // lambdas without captures supply it and convert to this type.
    ViStatus (*set)(ViSession);
    std::uint16_t com2Before;
    std::vector<std::string> steps;
};

void PrintTo(const ModeTraceCase& c, std::ostream* os) {
    *os << c.name;
}

class ModeTrace : public Acquisition, public ::testing::WithParamInterface<ModeTraceCase> {};

TEST_P(ModeTrace, TogglesOnlyTheSingleSampleBitThenTellsTheCarrier) {
    bindReady();
    const ModeTraceCase& c = GetParam();
    ASSERT_EQ(vortuna_m_out16(vi_, reg::RGCOM2, c.com2Before), VI_SUCCESS);
    // The binding leaves this flag at 1, so it is cleared first to prove that the mode call sets
    // it.
    record().modeSet = 0;
    trace();

    ASSERT_EQ(c.set(vi_), VI_SUCCESS);

    EXPECT_EQ(steps(), c.steps);
    EXPECT_EQ(record().modeSet, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ModeTrace,
    ::testing::Values(ModeTraceCase{"single",
                                    &vortk6v_mode_1,
                                    0x0000,
                                    {"R 6 0x0000", "W 6 0x1000", "vortuna_m_mode(0, 0) -> 0",
                                     "vortuna_m_trig_length(0) -> 0"}},
                      ModeTraceCase{"block",
                                    [](ViSession vi) { return vortk6v_mode_block(vi, 100); },
                                    0xFFFF,
                                    {"R 6 0xFFFF", "W 6 0xEFFF", "vortuna_m_mode(0, 1) -> 0",
                                     "vortuna_m_block_size(0, 100) -> 0", "vortuna_m_trig_length(1) -> 0"}},
                      ModeTraceCase{"cycle",
                                    [](ViSession vi) { return vortk6v_mode_cycle(vi, 50); },
                                    0xFFFF,
                                    {"R 6 0xFFFF", "W 6 0xEFFF", "vortuna_m_mode(0, 2) -> 0",
                                     "vortuna_m_packet_size(0, 50) -> 0", "vortuna_m_trig_length(1) -> 0"}}),
    [](const ::testing::TestParamInfo<ModeTraceCase>& info) { return std::string(info.param.name); });

TEST_F(Acquisition, AnEmptyBlockIsRefused) {
    bindReady();
    trace();
    EXPECT_EQ(vortk6v_mode_block(vi_, 0), VI_ERROR_PARAMETER2);
    EXPECT_TRUE(trace_.registerAccesses().empty());
    EXPECT_TRUE(callsTo("vortuna_m_mode").empty());
}

TEST_F(Acquisition, MemoryIsCountedInSamplesOfSixteenBytes) {
    ASSERT_EQ(bind(), VI_SUCCESS);
    trace();
    ASSERT_EQ(vortk6v_alloc(vi_, 1000), VI_SUCCESS);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test
    // that ignores the further arguments. A sample is four 32-bit words, or 16 bytes, hence 1000 *
    // 16 = 16000.
    EXPECT_EQ(lastArguments("vortuna_m_alloc").rfind("0, 16000", 0), 0u);
    ViInt32 samples = 0;
    ASSERT_EQ(vortk6v_alloc_q(vi_, &samples), VI_SUCCESS);
    EXPECT_EQ(samples, 1000);
    EXPECT_EQ(record().allocated, 1);
}

TEST_F(Acquisition, AMemorySizeWhoseBytesDoNotFitIsRefused) {
    ASSERT_EQ(bind(), VI_SUCCESS);
    EXPECT_EQ(vortk6v_alloc(vi_, -1), VI_ERROR_PARAMETER2);
    // The largest count that fits is 134217727. One more gives 134217728 * 16 = 2^31 bytes, just
    // past the largest ViInt32, so the limit has to be checked before multiplying.
    EXPECT_EQ(vortk6v_alloc(vi_, std::numeric_limits<ViInt32>::max() / 16 + 1), VI_ERROR_PARAMETER2);
    EXPECT_EQ(record().allocated, 0);
}

// --- start, state, stop

TEST_F(Acquisition, StartRefusesAnIncompleteConfiguration) {
    ASSERT_EQ(bind(), VI_SUCCESS);
    EXPECT_EQ(vortk6v_start(vi_), VORTK6V_ERROR_CONFIG) << "no memory yet";
    ASSERT_EQ(vortk6v_alloc(vi_, 1000), VI_SUCCESS);
    // The binding has already set mode, ranges, period and count. The reset takes these back, so
    // the calls that follow can supply them one at a time and show that a start with a part still
    // lacking is refused.
    ASSERT_EQ(vortk6v_reset(vi_), VI_SUCCESS);

    EXPECT_EQ(vortk6v_start(vi_), VORTK6V_ERROR_CONFIG);
    ASSERT_EQ(vortk6v_mode_1(vi_), VI_SUCCESS);
    EXPECT_EQ(vortk6v_start(vi_), VORTK6V_ERROR_CONFIG);
    for (ViInt16 ch = 1; ch <= 3; ++ch)
        ASSERT_EQ(vortk6v_diap(vi_, ch, VORTK6V_RANGE_1V), VI_SUCCESS);
    ASSERT_EQ(vortk6v_sample_period(vi_, 100e-6, 200), VI_SUCCESS);
    EXPECT_EQ(vortk6v_start(vi_), VORTK6V_ERROR_CONFIG) << "channel 4 has no range";
    ASSERT_EQ(vortk6v_diap(vi_, 4, VORTK6V_RANGE_1V), VI_SUCCESS);

    EXPECT_EQ(vortk6v_start(vi_), VORTK6V_WARN_INPUT_RELAYS);
    EXPECT_EQ(record().running, 1);
}

TEST_F(Acquisition, StartWithTheInputsConnectedIsClean) {
    bindReady();
    configureSingle();
    ASSERT_EQ(vortk6v_input_trigger(vi_, 1), VI_SUCCESS);
    EXPECT_EQ(vortk6v_start(vi_), VI_SUCCESS);
}

TEST_F(Acquisition, AStartReadsRgclrJustBeforeTheCarrierStarts) {
    bindReady();
    configureSingle();
    // Comes before trace(), so that the compared steps belong to the start alone.
    ASSERT_EQ(vortk6v_mask_interrupt(vi_, 1, nullptr, 0), VI_SUCCESS);
    const std::uint16_t before = com1();
    trace();

    ASSERT_EQ(vortk6v_start(vi_), VORTK6V_WARN_INPUT_RELAYS);

    char com1Read[16];
    // The source recorded is already connected, so the start reads RGCOM1 once and writes nothing.
    // The text needs 11 characters with its terminator and fits the buffer. RGCLR, at offset 16,
    // must be read after the relay check and directly before the carrier starts.
    std::snprintf(com1Read, sizeof com1Read, "R 4 0x%04X", before);
    EXPECT_EQ(steps(), (std::vector<std::string>{"vortuna_m_config_event(1) -> 0", com1Read, "R 16 0x0000",
                                                 "vortuna_m_start(0) -> 0"}));
}

TEST_F(Acquisition, ASessionBoundWithoutResetStartsOnClosedInputs) {
    ASSERT_EQ(bind(kCalibratedSlot, 1, 0), VI_SUCCESS);
    ASSERT_EQ(vortk6v_alloc(vi_, 1000), VI_SUCCESS);
    // Zero means that no source has been chosen in this session. The start then takes the closed
    // inputs and records them, so that later calls find a real pattern.
    ASSERT_EQ(record().inputSource, 0);

    EXPECT_EQ(vortk6v_start(vi_), VORTK6V_WARN_INPUT_RELAYS);

    EXPECT_EQ(sourceBits(com1()), reg::SRC_ZERO);
    EXPECT_EQ(record().inputSource, reg::SRC_ZERO);
}

TEST_F(Acquisition, TheStateQueryNoticesTheEndOfASingleAcquisition) {
    bindReady();
    configureSingle();
    ASSERT_EQ(vortk6v_start(vi_), VORTK6V_WARN_INPUT_RELAYS);
    ViInt16 acquiring = 0;
    ASSERT_EQ(vortk6v_state(vi_, &acquiring), VI_SUCCESS);
    EXPECT_NE(acquiring, 0);
    EXPECT_EQ(record().running, 1);

    // One sample takes 200 periods of 100 us, or 20 ms, so 30 ms is past its end. The driver
    // learns of the end through this query: it clears running and reads RGSTAT and then RGCLR.
    clock_.sleepFor(30ms);
    trace();
    ASSERT_EQ(vortk6v_state(vi_, &acquiring), VI_SUCCESS);

    EXPECT_EQ(acquiring, 0);
    EXPECT_EQ(record().running, 0);
    const auto accesses = trace_.registerAccesses();
    ASSERT_EQ(accesses.size(), 2u);
    EXPECT_EQ(accesses[0].offset, reg::RGSTAT);
    EXPECT_EQ(accesses[1].offset, reg::RGCLR);
    EXPECT_EQ(vortk6v_state(vi_, nullptr), VI_ERROR_PARAMETER2);
}

TEST_F(Acquisition, AFailedStateQueryIsNotTakenAsTheEnd) {
    bindReady();
    configureSingle();
    ASSERT_EQ(vortk6v_start(vi_), VORTK6V_WARN_INPUT_RELAYS);
    clock_.sleepFor(30ms);
    // The time is up, but the query itself fails. Its output then says nothing about the module,
    // so running must stay 1 until a query succeeds.
    failCall(sim::CarrierFunction::MState, 1);
    ViInt16 acquiring = 0;

    EXPECT_EQ(vortk6v_state(vi_, &acquiring), kCarrierFault);

    EXPECT_EQ(record().running, 1);
}

TEST_F(Acquisition, StopEndsTheAcquisition) {
    bindReady();
    ASSERT_EQ(vortk6v_mode_block(vi_, 100), VI_SUCCESS);
    ASSERT_EQ(vortk6v_start(vi_), VORTK6V_WARN_INPUT_RELAYS);

    ASSERT_EQ(vortk6v_stop(vi_), VI_SUCCESS);

    EXPECT_EQ(record().running, 0);
    ViInt16 acquiring = 1;
    ASSERT_EQ(vortk6v_state(vi_, &acquiring), VI_SUCCESS);
    EXPECT_EQ(acquiring, 0);
}

TEST_F(Acquisition, AFailingStopKeepsTheSessionRunning) {
    bindReady();
    ASSERT_EQ(vortk6v_mode_block(vi_, 100), VI_SUCCESS);
    ASSERT_EQ(vortk6v_start(vi_), VORTK6V_WARN_INPUT_RELAYS);
    // Makes the first register read of the stop fail. The session stays marked as running, so the
    // caller can see that the acquisition may not have ended and stop again.
    failCall(sim::CarrierFunction::MIn16, 1);

    EXPECT_EQ(vortk6v_stop(vi_), kCarrierFault);
    EXPECT_EQ(record().running, 1);
}

TEST_F(Acquisition, TheBusyGuardRefusesWhileAcquiringAndClearsItselfAfter) {
    bindReady();
    ASSERT_EQ(vortk6v_mode_block(vi_, 100), VI_SUCCESS);
    ASSERT_EQ(vortk6v_start(vi_), VORTK6V_WARN_INPUT_RELAYS);
    // Sets the guard directly in the record. The refused calls below have valid arguments, so the
    // busy status cannot be confused with a parameter error, and they leave the guard set. Once
    // the acquisition is stopped, the next guarded call goes through and the guard reads 0.
    record().busyGuard = 1;

    EXPECT_EQ(vortk6v_diap(vi_, 0, VORTK6V_RANGE_1V), VORTK6V_ERROR_BUSY);
    EXPECT_EQ(vortk6v_sample_period(vi_, 1e-4, 1), VORTK6V_ERROR_BUSY);
    EXPECT_EQ(vortk6v_mode_1(vi_), VORTK6V_ERROR_BUSY);
    EXPECT_EQ(vortk6v_alloc(vi_, 10), VORTK6V_ERROR_BUSY);
    EXPECT_EQ(vortk6v_config_trigger(vi_, 0), VORTK6V_ERROR_BUSY);
    EXPECT_EQ(vortk6v_displacement(vi_), VORTK6V_ERROR_BUSY);
    EXPECT_EQ(vortk6v_start(vi_), VORTK6V_ERROR_BUSY);
    EXPECT_EQ(record().busyGuard, 1);

    ASSERT_EQ(vortk6v_stop(vi_), VI_SUCCESS);
    EXPECT_EQ(vortk6v_diap(vi_, 0, VORTK6V_RANGE_1V), VI_SUCCESS);
    EXPECT_EQ(record().busyGuard, 0);
}

TEST_F(Acquisition, OperationsNeedABoundSession) {
    const ViSession stranger = static_cast<ViSession>(0xBEEF);
    ViInt16 v = 0;
    ViReal64 p = 0;
    EXPECT_EQ(vortk6v_diap(stranger, 0, 3), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(vortk6v_sample_period(stranger, 1e-4, 1), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(vortk6v_sample_period_q(stranger, &p, &v), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(vortk6v_mode_1(stranger), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(vortk6v_alloc(stranger, 10), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(vortk6v_start(stranger), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(vortk6v_stop(stranger), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(vortk6v_state(stranger, &v), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(vortk6v_input_trigger(stranger, 1), VI_ERROR_INV_OBJECT);
    ViInt16 words = 0;
    ViInt16 bits = 0;
    // The sample width does not depend on a session: four words of 32 bits are reported even for
    // an unknown handle.
    EXPECT_EQ(vortk6v_sample_width_q(stranger, &words, &bits), VI_SUCCESS);
    EXPECT_EQ(words, 4);
    EXPECT_EQ(bits, 32);
}

} // namespace
} // namespace tk6v::driver::test
