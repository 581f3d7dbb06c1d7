/*
 * Checks how a slot of the carrier takes, keeps and hands out a module's results in single, block
 * and cycle mode. A test allocates memory, sets mode, size and timing, starts, then advances a
 * manual clock and asks the slot what has happened by then. Counted from 0, result n is due at the
 * first delay plus n clock periods, which gives figures such as 399 + 24 * 400. Reading the last
 * result or a block leaves the data in place, while reading a packet consumes it. Further tests
 * cover refusals, overrun, events, sign extension and the conversion of ticks.
 */
#include "slot_bench.h"

#include <gtest/gtest.h>

#include <vector>

namespace tk6v::sim {
namespace {

using namespace std::chrono_literals;
using testing::SlotBench;

// The common start for most tests: memory for 1000 samples, 1 V at the input and the 10 V range,
// settled before any acquisition begins. Mode, sizes and timing are left to the test.
class Acquisition : public ::testing::Test {
protected:
    Acquisition() {
        b.allocate(1000);
        b.module.setInputVoltage(1.0);
        b.select(reg::SRC_INPUTS, reg::kRange10V);
        b.settle();
    }
    // Moves the clock to a tick counted from the last start(), not by that many ticks. Calls
    // therefore have to go forward: at(318798) followed by at(318799) advances a single tick.
    void at(Ticks sinceStart) { b.clk.advance(fromTicks(sinceStart - (ticksNow() - started))); }
    // Notes the tick of the start, which at() counts from. A test that calls b.slot.start()
    // directly would leave at() with the old origin.
    void start() {
        ASSERT_EQ(b.slot.start(), CarrierResult::ok);
        started = ticksNow();
    }

    SlotBench b{idealModuleConfig()};
    Ticks started = 0;
};

// A tick is 1/16 us, so a 100 us conversion takes 1600 ticks and 200 of them take 320 000. The
// first delay is 199 * 1600 + 399 = 318 799. The acquisition is still running one tick before that
// and over on the tick itself.
TEST_F(Acquisition, SingleMeasurementOfTheSelfTestEndsByItselfWithinTwentyTwoMilliseconds) {
    b.slot.setMode(SlotAcquisition::kModeSingle);
    b.configure(8, 200, true); // 100 us, 200 summed: delay 318 799, clock 320 000
    ASSERT_EQ(b.slot.firstDelayTicks(), 318799);
    ASSERT_EQ(b.slot.clockTicks(), 320000);
    start();
    at(318798);
    EXPECT_TRUE(b.slot.acquiring());
    EXPECT_EQ(b.slot.howMuchData(), 0);
    at(318799);
    EXPECT_FALSE(b.slot.acquiring());
    b.clk.advance(2ms);
    EXPECT_EQ(b.slot.howMuchData(), 1) << "one result, then the module stopped";
    RawSample last{};
    std::int32_t index = -1;
    std::int32_t taken = -1;
    b.slot.readLast(last, &index, &taken);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(taken, 1);
    // The result is the sum of 200 conversions, so it is divided by 200 after the gain is applied.
    // The tolerance is the voltage of one code.
    EXPECT_NEAR(testing::signExtend23(last[0]) * kDefaultGain[2] / 200, 1.0, kDefaultGain[2]);
}

// The last of 100 results is due at 399 + 99 * 3200 = 317 199 ticks. One tick earlier 99 are
// there, and a read of the whole block is refused instead of being filled in part.
TEST_F(Acquisition, BlockOfTheMeasurementPanelEndsAfterItsLastResult) {
    b.slot.setMode(SlotAcquisition::kModeBlock);
    b.slot.setBlockSize(100);
    b.configure(16, 1, false); // 0.2 ms a result
    start();
    const Ticks end = 399 + 99 * 3200;
    at(end - 1);
    EXPECT_TRUE(b.slot.acquiring());
    EXPECT_EQ(b.slot.howMuchData(), 99);
    std::vector<RawSample> block(100);
    EXPECT_EQ(b.slot.readBlock(1, 100, block.data()), CarrierResult::notReady);
    at(end);
    EXPECT_FALSE(b.slot.acquiring());
    // A full second more would have room for thousands of results, yet the count must stay at the
    // block size.
    b.clk.advance(1s);
    EXPECT_EQ(b.slot.howMuchData(), 100);
    ASSERT_EQ(b.slot.readBlock(1, 100, block.data()), CarrierResult::ok);
    RawSample last{};
    b.slot.readLast(last, nullptr, nullptr);
    EXPECT_EQ(block.back(), last);
    EXPECT_EQ(b.slot.readBlock(1, 100, block.data()), CarrierResult::ok) << "a block read does not consume";
}

// Nothing has been started here, so the arguments are checked before the slot looks at whether a
// block is ready.
TEST_F(Acquisition, BlockReadRejectsBadCountsAndBuffers) {
    std::vector<RawSample> block(2);
    EXPECT_EQ(b.slot.readBlock(1, 0, block.data()), CarrierResult::badArgument);
    EXPECT_EQ(b.slot.readBlock(1, -5, block.data()), CarrierResult::badArgument);
    EXPECT_EQ(b.slot.readBlock(1, 1, nullptr), CarrierResult::badArgument);
}

// Two counts are at work: the module stops itself after one result, while the carrier counts to
// its block size of 10 and never gets there. Ending such an acquisition is up to the caller.
TEST_F(Acquisition, SingleResultFlagInBlockModeLeavesTheBlockUnfinished) {
    b.slot.setMode(SlotAcquisition::kModeBlock);
    b.slot.setBlockSize(10);
    b.configure(2, 1, true);
    start();
    b.clk.advance(1s);
    EXPECT_TRUE(b.slot.acquiring()) << "the module stopped after one result; the carrier still waits";
    EXPECT_EQ(b.slot.howMuchData(), 1);
}

// At 399 + 24 * 400 = 9999 ticks 25 results exist. They leave as 10, 10 and 5, and each read
// lowers howMuchData() by what it delivered.
TEST_F(Acquisition, CycleModeHandsOutPacketsInOrderUntilStopped) {
    b.slot.setMode(SlotAcquisition::kModeCycle);
    b.slot.setPacketSize(10);
    b.configure(2, 1, false); // 25 us a result
    start();
    at(399 + 24 * 400);
    EXPECT_EQ(b.slot.howMuchData(), 25);
    std::vector<RawSample> packet(10);
    std::int32_t delivered = 0;
    ASSERT_EQ(b.slot.readPacket(0, packet.data(), delivered), CarrierResult::ok);
    EXPECT_EQ(delivered, 10);
    EXPECT_EQ(b.slot.howMuchData(), 15);
    ASSERT_EQ(b.slot.readPacket(0, packet.data(), delivered), CarrierResult::ok);
    ASSERT_EQ(b.slot.readPacket(0, packet.data(), delivered), CarrierResult::ok);
    // A short packet is no error. The caller has to go by delivered, since the buffer's entries
    // behind it are not part of this packet; the newest result is therefore at index 4.
    EXPECT_EQ(delivered, 5) << "no more than there is";
    RawSample last{};
    b.slot.readLast(last, nullptr, nullptr);
    EXPECT_EQ(packet[4], last);
    EXPECT_TRUE(b.slot.acquiring());
    b.slot.stop();
    EXPECT_FALSE(b.slot.acquiring());
    b.clk.advance(1s);
    EXPECT_EQ(b.slot.howMuchData(), 0) << "nothing taken after the stop";
}

// In 100 ms, or 1 600 000 ticks, (1 600 000 - 399) / 400 + 1 = 4000 results are taken while memory
// holds 8. The oldest give way, so the packet ends with the newest result, and the taken count
// includes those that were overwritten.
TEST_F(Acquisition, CycleModeKeepsTheNewestResultsWhenMemoryOverflows) {
    b.allocate(8);
    b.slot.setMode(SlotAcquisition::kModeCycle);
    b.slot.setPacketSize(8);
    b.configure(2, 1, false);
    start();
    b.clk.advance(100ms);
    EXPECT_EQ(b.slot.howMuchData(), 8);
    std::vector<RawSample> packet(8);
    std::int32_t delivered = 0;
    b.slot.readPacket(0, packet.data(), delivered);
    std::int32_t taken = 0;
    RawSample last{};
    b.slot.readLast(last, nullptr, &taken);
    EXPECT_EQ(delivered, 8);
    EXPECT_EQ(packet.back(), last);
    EXPECT_EQ(taken, (toTicks(100ms) - 399) / 400 + 1);
}

// The mode is given as a plain number: 0 single, 1 block, 2 cycle. A zero or false in the other
// fields means that the call is left out, not that it is made with zero.
struct StartCase {
    const char* name;
    std::int32_t allocSamples; // 0: none
    std::int16_t mode;
    std::int32_t size; // block or packet size, 0: not set
    bool clockSet;
    CarrierResult expected;
};

// GoogleTest finds this by its name and argument type and prints the case's name instead of its
// raw bytes.
void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class StartRefusal : public ::testing::TestWithParam<StartCase> {};

// Builds its own bench, because the fixture above has already allocated memory and one of the
// cases is a start without any. A refused start must also leave the slot idle.
TEST_P(StartRefusal, StartChecksMemoryClockAndSizes) {
    const StartCase& c = GetParam();
    SlotBench b(idealModuleConfig());
    if (c.allocSamples > 0)
        b.allocate(c.allocSamples);
    b.slot.setMode(c.mode);
    if (c.size > 0)
        (c.mode == SlotAcquisition::kModeBlock ? b.slot.setBlockSize(c.size) : b.slot.setPacketSize(c.size));
    if (c.clockSet)
        b.configure(2, 1, false);
    EXPECT_EQ(b.slot.start(), c.expected);
    EXPECT_EQ(b.slot.acquiring(), c.expected == CarrierResult::ok);
}

// With memory for 10 samples a size of 10 fits and 11 does not. Single mode needs no memory, but
// no start goes ahead without a clock, and block and cycle mode need their size as well.
INSTANTIATE_TEST_SUITE_P(Checks, StartRefusal,
                         ::testing::Values(StartCase{"no_memory", 0, 1, 10, true, CarrierResult::notAllocated},
                                           StartCase{"single_without_memory", 0, 0, 0, true, CarrierResult::ok},
                                           StartCase{"no_clock", 10, 0, 0, false, CarrierResult::notConfigured},
                                           StartCase{"block_size_unset", 10, 1, 0, true, CarrierResult::notConfigured},
                                           StartCase{"block_too_large", 10, 1, 11, true, CarrierResult::memoryTooSmall},
                                           StartCase{"packet_unset", 10, 2, 0, true, CarrierResult::notConfigured},
                                           StartCase{"packet_too_large", 10, 2, 11, true,
                                                     CarrierResult::memoryTooSmall},
                                           StartCase{"block_fits", 10, 1, 10, true, CarrierResult::ok},
                                           StartCase{"single", 1, 0, 0, true, CarrierResult::ok}),
                         [](const auto& info) { return std::string(info.param.name); });

// Modes run from 0 to 2, and sizes and the clock must be above zero. The accepted calls at the end
// show that the refusals come from the values and not from the state of the slot.
TEST_F(Acquisition, ConfigurationArgumentsAreChecked) {
    EXPECT_EQ(b.slot.setMode(3), CarrierResult::badArgument);
    EXPECT_EQ(b.slot.setMode(-1), CarrierResult::badArgument);
    EXPECT_EQ(b.slot.setBlockSize(0), CarrierResult::badArgument);
    EXPECT_EQ(b.slot.setPacketSize(-1), CarrierResult::badArgument);
    EXPECT_EQ(b.slot.setTrigLength(2), CarrierResult::badArgument);
    EXPECT_EQ(b.slot.setClock(0), CarrierResult::badArgument);
    EXPECT_EQ(b.slot.setFirstDelay(-1), CarrierResult::badArgument);
    EXPECT_EQ(b.slot.setSampleWidth(2), CarrierResult::badArgument);
    EXPECT_EQ(b.slot.setSampleWidth(4), CarrierResult::ok);
    EXPECT_EQ(b.slot.setTrigLength(1), CarrierResult::ok);
    EXPECT_EQ(b.slot.trigLength(), 1);
}

// Mode, sizes and memory are fixed while results are being taken. The clock is the exception: it
// is accepted at once but used from the next start.
TEST_F(Acquisition, ConfigurationIsRefusedWhileAcquiringAndTheClockWaitsForTheNextStart) {
    b.slot.setMode(SlotAcquisition::kModeCycle);
    b.slot.setPacketSize(10);
    b.configure(2, 1, false);
    start();
    std::int32_t granted = 0;
    EXPECT_EQ(b.slot.setMode(SlotAcquisition::kModeBlock), CarrierResult::running);
    EXPECT_EQ(b.slot.setPacketSize(5), CarrierResult::running);
    EXPECT_EQ(b.slot.setBlockSize(5), CarrierResult::running);
    EXPECT_EQ(b.slot.alloc(160, granted), CarrierResult::running);
    EXPECT_EQ(b.slot.mode(), SlotAcquisition::kModeCycle);
    EXPECT_EQ(b.slot.setClock(4000), CarrierResult::ok);
    // At 3999 ticks the tenth result is due with the old period of 400. With the new 4000 there
    // would be just one.
    at(399 + 9 * 400);
    EXPECT_EQ(b.slot.howMuchData(), 10) << "still 400 ticks a result";
}

// A sample takes 16 bytes, so 1000 bytes are rounded down to 62 samples, or 992 bytes. 15 bytes
// hold no sample at all and are a bad argument, while more than the whole memory is a lack of
// memory; neither touches the allocation that exists.
TEST_F(Acquisition, AllocationRoundsToWholeSamplesAndKeepsTheOldOneOnFailure) {
    std::int32_t granted = 0;
    EXPECT_EQ(b.slot.alloc(1000, granted), CarrierResult::ok);
    EXPECT_EQ(granted, 992);
    EXPECT_EQ(b.slot.allocatedBytes(), 992);
    EXPECT_EQ(b.slot.alloc(b.memory.size() + 16, granted), CarrierResult::noMemory);
    EXPECT_EQ(b.slot.allocatedBytes(), 992);
    EXPECT_EQ(b.slot.alloc(15, granted), CarrierResult::badArgument);
    EXPECT_EQ(b.slot.allocatedAddress(), 0);
}

// The second start comes without a stop. It sets the stored and taken counts back to zero, yet the
// last result stays readable, so a taken count of 0 is what tells a caller that the value is old.
TEST_F(Acquisition, RestartBeginsAFreshAcquisition) {
    b.slot.setMode(SlotAcquisition::kModeCycle);
    b.slot.setPacketSize(10);
    b.configure(2, 1, false);
    start();
    b.clk.advance(1ms);
    ASSERT_GT(b.slot.howMuchData(), 0);
    start();
    EXPECT_EQ(b.slot.howMuchData(), 0);
    std::int32_t taken = -1;
    RawSample last{};
    b.slot.readLast(last, nullptr, &taken);
    EXPECT_EQ(taken, 0);
    EXPECT_NE(last, RawSample{}) << "the last result stays until a new one comes";
}

// Unlike a restart, a reset clears the last result too. Clock and memory stay (1000 samples of 16
// bytes are 16 000), so a plain start is enough to measure again.
TEST_F(Acquisition, ResetDiscardsResultsAndKeepsTheConfiguration) {
    b.slot.setMode(SlotAcquisition::kModeSingle);
    b.configure(8, 200, true);
    start();
    b.clk.advance(30ms);
    b.slot.reset();
    RawSample last{};
    b.slot.readLast(last, nullptr, nullptr);
    EXPECT_EQ(last, RawSample{});
    EXPECT_EQ(b.slot.howMuchData(), 0);
    EXPECT_FALSE(b.slot.acquiring());
    EXPECT_EQ(b.slot.clockTicks(), 320000);
    EXPECT_EQ(b.slot.allocatedBytes(), 16000);
    start();
    b.clk.advance(22ms);
    EXPECT_EQ(b.slot.howMuchData(), 1);
}

// The first delay runs from the trigger, not from the start. 318 799 ticks are about 19.92 ms, so
// the acquisition still runs 19 ms after the trigger and has ended at 20 ms.
TEST_F(Acquisition, ConfiguredTriggerHoldsTheAcquisitionUntilItFires) {
    b.slot.setMode(SlotAcquisition::kModeSingle);
    b.configure(8, 200, true);
    b.slot.configTrigger(1);
    start();
    b.clk.advance(1s);
    EXPECT_TRUE(b.slot.acquiring());
    EXPECT_EQ(b.slot.howMuchData(), 0);
    b.slot.fireTrigger();
    b.clk.advance(19ms);
    EXPECT_TRUE(b.slot.acquiring());
    b.clk.advance(1ms);
    EXPECT_FALSE(b.slot.acquiring());
}

// The slot has no time-out of its own: without results it acquires until stop(), so a caller who
// polls must set the limit.
TEST_F(Acquisition, StalledConvertersNeverEndTheAcquisition) {
    b.module.faults().conversionsStall = true;
    b.slot.setMode(SlotAcquisition::kModeSingle);
    b.configure(8, 200, true);
    start();
    b.clk.advance(10s);
    EXPECT_TRUE(b.slot.acquiring());
    b.slot.stop();
    EXPECT_FALSE(b.slot.acquiring());
}

// Carrier timing set against the module's: clock and delay are in ticks, and a conversion takes
// 200 ticks times the divider.
struct OverrunCase {
    const char* name;
    int divider;
    int summed;
    std::int32_t clock;
    std::int32_t delay;
    bool overrun;
};

void PrintTo(const OverrunCase& c, std::ostream* os) {
    *os << c.name;
}

class Overrun : public ::testing::TestWithParam<OverrunCase> {};

TEST_P(Overrun, CarrierClockFasterThanTheConversionsLatchesOverrun) {
    const OverrunCase& c = GetParam();
    SlotBench b(idealModuleConfig());
    b.allocate(4);
    b.slot.setMode(SlotAcquisition::kModeSingle);
    // configure() comes first because it sets a matching clock and first delay; the two calls
    // after it put the case's own values in their place.
    b.configure(c.divider, c.summed, true);
    b.slot.setClock(c.clock);
    b.slot.setFirstDelay(c.delay);
    b.slot.start();
    // The comparison is exact, so the overrun bit and the general fault flag have to be set
    // together and no other status bit may appear.
    EXPECT_EQ(b.module.registerValue(reg::RGSTAT), c.overrun ? reg::stat::kFaultFlag | reg::stat::kFaultOverrun : 0);
}

// For divider 8 and 200 summed, a result needs 200 * 1600 = 320 000 ticks, and a clock of 319 999
// is one too few. The short delay of 318 399 is one tick under 199 * 1600 = 318 400.
INSTANTIATE_TEST_SUITE_P(Clocks, Overrun,
                         ::testing::Values(OverrunCase{"self_test_100us_200", 8, 200, 320000, 318799, false},
                                           OverrunCase{"reset_25us_1", 2, 1, 400, 399, false},
                                           OverrunCase{"calibration_200us_100", 16, 100, 320000, 317199, false},
                                           OverrunCase{"clock_too_fast", 8, 200, 319999, 318799, true},
                                           OverrunCase{"first_delay_too_short", 8, 200, 320000, 318399, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same acquisition runs twice, first with events off. The single event at the end shows that
// the first run's end is not delivered late once events are turned on.
TEST_F(Acquisition, EndOfAcquisitionReachesTheHandlerOnlyWhileEventsAreOn) {
    std::vector<std::int32_t> events;
    b.slot.setEventHandler([&](std::int32_t e) { events.push_back(e); });
    b.slot.setMode(SlotAcquisition::kModeSingle);
    b.configure(8, 200, true);
    start();
    b.clk.advance(22ms);
    // Polled for its effect and not for the answer, so that the first run differs from the second
    // in nothing but the event switch.
    b.slot.acquiring();
    EXPECT_TRUE(events.empty());
    b.slot.configEvent(true);
    start();
    b.clk.advance(22ms);
    EXPECT_FALSE(b.slot.acquiring());
    EXPECT_EQ(events, std::vector<std::int32_t>{SlotAcquisition::kEventEnd});
}

// The handler calls back into the slot while an event is being delivered. That must neither block
// nor deliver the same event again.
TEST_F(Acquisition, CyclePacketsRaiseEventsAndTheHandlerMayCallBack) {
    std::vector<std::int32_t> events;
    std::vector<std::int32_t> seenData;
    b.slot.setEventHandler([&](std::int32_t e) {
        events.push_back(e);
        seenData.push_back(b.slot.howMuchData());
    });
    b.slot.configEvent(true);
    b.slot.setMode(SlotAcquisition::kModeCycle);
    b.slot.setPacketSize(5);
    b.configure(2, 1, false);
    start();
    at(399 + 11 * 400);
    EXPECT_EQ(b.slot.howMuchData(), 12);
    EXPECT_EQ(events, (std::vector<std::int32_t>{SlotAcquisition::kEventPacket, SlotAcquisition::kEventPacket}));
    // The clock jumps to result 12 in one step, so both packet events, for results 5 and 10, are
    // delivered on the next query. The handler sees 12 results each time and cannot take the count
    // as that of its packet.
    EXPECT_EQ(seenData, (std::vector<std::int32_t>{12, 12}));
}

// An event raised while events are off is dropped, not saved. Later ones arrive in order with
// their numbers unchanged, negative ones included.
TEST_F(Acquisition, RaisedEventsAreDeliveredWhenEventsAreOn) {
    std::vector<std::int32_t> events;
    b.slot.setEventHandler([&](std::int32_t e) { events.push_back(e); });
    b.slot.raiseEvent(10);
    b.slot.configEvent(true);
    EXPECT_TRUE(b.slot.eventsOn());
    b.slot.raiseEvent(10);
    b.slot.raiseEvent(-1);
    EXPECT_EQ(events, (std::vector<std::int32_t>{10, -1}));
}

// A carrier that sign-extends hands out bits 23 to 31 as copies of bit 22, in
// every read; one that does not leaves them clear.
class RawWords : public Acquisition, public ::testing::WithParamInterface<double> {};

// Reads the same three results with sign extension off and on and compares them word by word, for
// the last result, the block and the packet.
TEST_P(RawWords, SignExtendingCarrierCopiesBit22IntoTheUpperBitsOfEveryRead) {
    b.module.setInputVoltage(GetParam());
    b.slot.setMode(SlotAcquisition::kModeBlock);
    b.slot.setBlockSize(3);
    b.configure(8, 1, false);
    start();
    at(399 + 3 * 1600);
    ASSERT_FALSE(b.slot.acquiring());

    // The packet is filled for the extended set alone, because reading it consumes the results.
    struct Reads {
        RawSample last{};
        std::vector<RawSample> block = std::vector<RawSample>(3);
        std::vector<RawSample> packet = std::vector<RawSample>(3);
    };
    // Uses just the reads that leave the data in place, so it can run twice over the same
    // acquisition.
    const auto readAll = [&](Reads& r) {
        b.slot.readLast(r.last, nullptr, nullptr);
        ASSERT_EQ(b.slot.readBlock(1, 3, r.block.data()), CarrierResult::ok);
    };
    Reads latched;
    Reads extended;
    readAll(latched);
    EXPECT_FALSE(b.slot.signExtendedWords()) << "a carrier hands out the codes as latched unless told";
    // Set after the results were taken: the extension is applied when words are handed out, so
    // results already in memory are affected too.
    b.slot.setSignExtendedWords(true);
    readAll(extended);
    std::int32_t delivered = 0;
    ASSERT_EQ(b.slot.readPacket(1, extended.packet.data(), delivered), CarrierResult::ok);
    ASSERT_EQ(delivered, 3);

    const bool negative = GetParam() < 0;
    // As an example, a latched 0x7FFFFF must come out as 0xFFFFFFFF, while a code with bit 22
    // clear stays as it is.
    const auto check = [&](const RawSample& as, const RawSample& ex) {
        for (std::size_t c = 0; c < as.size(); ++c) {
            EXPECT_LE(as[c], 0x7FFFFFu) << "bits 23 to 31 clear as latched";
            EXPECT_EQ((as[c] & 0x400000u) != 0, negative);
            EXPECT_EQ(ex[c], static_cast<std::uint32_t>(testing::signExtend23(as[c])));
            EXPECT_EQ(ex[c] & 0x7FFFFFu, as[c]) << "the code itself is the same";
        }
    };
    check(latched.last, extended.last);
    for (std::size_t i = 0; i < 3; ++i) {
        check(latched.block[i], extended.block[i]);
        check(latched.block[i], extended.packet[i]);
    }
}

// -12 V lies beyond the 10 V range; its code must still fit in 23 bits and keep its sign.
INSTANTIATE_TEST_SUITE_P(Inputs, RawWords, ::testing::Values(1.0, -1.0, -12.0));

// The slot borrows the memory by reference and has to give its part back, so the memory must
// outlive it. The inner block ends the slot's life before the last check.
TEST(SlotAcquisitionLifetime, ReleasesItsMemoryWhenDestroyed) {
    clock::ManualClock clk;
    clock::ScopedClock scoped(clk);
    CarrierMemory memory(1024);
    Module module(idealModuleConfig());
    {
        SlotAcquisition slot(module, memory, 2);
        std::int32_t granted = 0;
        ASSERT_EQ(slot.alloc(1024, granted), CarrierResult::ok);
        EXPECT_EQ(memory.largestFree(), 0);
    }
    EXPECT_EQ(memory.largestFree(), 1024);
}

} // namespace
} // namespace tk6v::sim

namespace tk6v::sim {
namespace {

class TickConversion : public ::testing::TestWithParam<Ticks> {};

// A tick is 62.5 ns, not a whole number of nanoseconds. A duration cut down to whole ones would
// stop short of the tick, so fromTicks() has to return one that reaches it and converts back to
// the same count.
TEST_P(TickConversion, LettingTheTicksPassReachesExactlyThatTick) {
    clock::ManualClock clk;
    clock::ScopedClock scoped(clk);
    clk.advance(std::chrono::hours(24 * 365 * 10)); // a clock that has run for years
    const Ticks before = ticksNow();
    clk.advance(fromTicks(GetParam()));
    EXPECT_EQ(ticksNow() - before, GetParam());
    EXPECT_EQ(toTicks(fromTicks(GetParam())), GetParam());
}

// The odd counts are those where half a nanosecond is at stake. The last one, 8 176 000 000 ticks,
// does not fit in 32 bits, hence the LL.
INSTANTIATE_TEST_SUITE_P(Ticks, TickConversion,
                         ::testing::Values(1, 399, 3200, 318799, 320000, 16000000, 511LL * 16000000));

} // namespace
} // namespace tk6v::sim
