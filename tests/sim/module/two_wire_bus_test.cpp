/*
 * Tests the decoder that turns clock and data levels into start, stop and byte calls on a target.
 * The fixture plays the master: it moves one line at a time, and a recording target logs the
 * resulting calls. Tests compare that log, the decoder's state and the level on the shared data
 * line, which is low when either side pulls it low.
 */
#include "sim/module/two_wire_bus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tk6v::sim {
namespace {

// Records the byte-level events; acknowledges what `ack` says and sends `replies`.
class RecordingTarget final : public TwoWireTarget {
public:
    void start() override { log.push_back("start"); }
    void stop() override { log.push_back("stop"); }
    bool writeByte(std::uint8_t byte) override {
        log.push_back("w" + std::to_string(byte));
        return ack;
    }
    std::uint8_t readByte() override {
        log.push_back("r");
        // The replies repeat from the beginning once used up. With none set, the target sends
        // 0xFF, which leaves the line released.
        return replies.empty() ? 0xFF : replies[next++ % replies.size()];
    }

    std::vector<std::string> log;
    bool ack = true;
    std::vector<std::uint8_t> replies;
    std::size_t next = 0;
};

class TwoWireDecoderTest : public ::testing::Test {
protected:
    // Both helpers return what setLine reports, the level on the bus, which can be low although
    // the master asked for high.
    bool clock(bool high) { return bus.setLine(Line::clock, high); }
    bool data(bool high) { return bus.setLine(Line::data, high); }
    void startCondition() {
        clock(true);
        data(true);
        data(false);
        // Ending with the clock low meets the condition clockBit has on entry.
        clock(false);
    }
    // Clock low on entry and on exit; returns the bus data level while the clock was high.
    bool clockBit(bool high) {
        // Data changes while the clock is low. With the clock high the same edge would be a start
        // or a stop.
        data(high);
        clock(true);
        const bool seen = bus.data();
        clock(false);
        return seen;
    }
    // Sends eight clocks and no ninth, so on return an acknowledging target already holds data
    // low.
    void sendBits(std::uint8_t byte) {
        for (int i = 7; i >= 0; --i)
            clockBit(((byte >> i) & 1) != 0);
    }

    RecordingTarget target;
    TwoWireBitDecoder bus{target};
};

TEST_F(TwoWireDecoderTest, DataEdgesWhileClockHighAreStartAndStopOnly) {
    data(false); // clock high: start
    data(true);  // clock high: stop
    clock(false);
    data(false); // clock low: just data
    data(true);
    EXPECT_EQ(target.log, (std::vector<std::string>{"start", "stop"}));
    EXPECT_EQ(bus.state(), TwoWireBitDecoder::State::idle);
}

TEST_F(TwoWireDecoderTest, ByteIsSampledOnRisingEdgesMostSignificantFirst) {
    startCondition();
    sendBits(0xA5);
    EXPECT_EQ(target.log, (std::vector<std::string>{"start", "w165"}));
}

TEST_F(TwoWireDecoderTest, TargetHoldsAcknowledgeThroughTheNinthClockOnly) {
    startCondition();
    sendBits(0xA0);
    clockBit(true); // its acknowledge
    // Sends the seven leading zeros of 0x01. Its last bit is clocked by hand so that the line can
    // be checked at each edge.
    for (int i = 7; i >= 1; --i)
        clockBit(false);
    data(true); // last bit of 0x01
    clock(true);
    EXPECT_TRUE(bus.data()) << "nothing driven before the eighth falling edge";
    clock(false);
    EXPECT_FALSE(bus.data()) << "acknowledge from the eighth falling edge";
    clock(true);
    EXPECT_FALSE(bus.data()) << "held while the ninth clock is high";
    clock(false);
    EXPECT_TRUE(bus.data()) << "released after the ninth clock";
    EXPECT_EQ(bus.state(), TwoWireBitDecoder::State::receiving);
    EXPECT_EQ(target.log, (std::vector<std::string>{"start", "w160", "w1"}));
}

TEST_F(TwoWireDecoderTest, UnacknowledgedByteIsIgnoredUntilTheNextStart) {
    target.ack = false;
    startCondition();
    sendBits(0xA2);
    clockBit(true); // ninth clock: nobody pulls
    EXPECT_EQ(bus.state(), TwoWireBitDecoder::State::ignoring);
    // The target would acknowledge nothing here anyway, so the log is the proof: 0x12 adds no
    // entry to it.
    sendBits(0x12);
    EXPECT_EQ(target.log, (std::vector<std::string>{"start", "w162"}));
    target.ack = true;
    clock(true);
    // Data is still low from the last bit of 0x12, so this rise with the clock high is a stop
    // condition. The fall after it is the start.
    data(true);
    data(false);
    EXPECT_EQ(bus.state(), TwoWireBitDecoder::State::receiving);
}

TEST_F(TwoWireDecoderTest, ReadTransferSendsBytesUntilTheMasterDoesNotAcknowledge) {
    target.replies = {0x5A, 0xC3};
    startCondition();
    sendBits(0xA1);
    clockBit(true); // ninth clock, the target acknowledges and starts sending at its fall
    std::uint8_t first = 0;
    for (int i = 0; i < 8; ++i)
        first = static_cast<std::uint8_t>((first << 1) | (clockBit(true) ? 1 : 0));
    EXPECT_EQ(first, 0x5A);
    EXPECT_TRUE(bus.data()) << "target releases the line for the master's acknowledge";
    clockBit(false); // master acknowledges
    std::uint8_t second = 0;
    for (int i = 0; i < 8; ++i)
        second = static_cast<std::uint8_t>((second << 1) | (clockBit(true) ? 1 : 0));
    EXPECT_EQ(second, 0xC3);
    clockBit(true); // no acknowledge: the read ends
    EXPECT_EQ(bus.state(), TwoWireBitDecoder::State::ignoring);
    // There are just two reads in the log: the missing acknowledge keeps the decoder from fetching
    // a third byte.
    EXPECT_EQ(target.log, (std::vector<std::string>{"start", "w161", "r", "r"}));
}

TEST_F(TwoWireDecoderTest, MasterCannotRaiseALineTheTargetHoldsLow) {
    startCondition();
    sendBits(0xA0); // the acknowledge is on the line from the eighth falling edge
    EXPECT_FALSE(data(true)) << "open drain: the wired AND stays low";
}

TEST_F(TwoWireDecoderTest, ResetReleasesTheBusAndEndsTheTransfer) {
    startCondition();
    // The reset comes while the target holds its acknowledge, so a high data line afterwards shows
    // that it let go.
    sendBits(0xA0);
    bus.reset();
    EXPECT_TRUE(bus.data());
    EXPECT_TRUE(bus.clock());
    EXPECT_EQ(bus.state(), TwoWireBitDecoder::State::idle);
}

} // namespace
} // namespace tk6v::sim
