// The EEPROM behind RGEE driven by the driver's own line sequences, one
// register access per line change.
#include "eeprom_master.h"

#include "platform/clock/clock.h"
#include "sim/module/module.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace tk6v::sim {
namespace {

using namespace std::chrono_literals;
using testing::EepromMaster;

constexpr auto kPageWait = 100ms; // what the driver waits after each page

class EepromBitBang : public ::testing::Test {
protected:
    ModuleConfig configWithImage() {
        ModuleConfig c = idealModuleConfig();
        std::iota(c.eeprom.begin(), c.eeprom.end(), std::uint8_t{0});
        return c;
    }
    void enableWrites(bool on) { m.out16(reg::RGCOM2, on ? reg::com2::kEepromWriteEnable : 0); }

    clock::ManualClock clk;
    clock::ScopedClock scoped{clk};
    Module m{configWithImage()};
    EepromMaster master{m};
    Trace trace;
};

TEST_F(EepromBitBang, ReadsTheWholeCoefficientImageFromAddressZero) {
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(master.readFromZero(bytes, 104));
    ASSERT_EQ(bytes.size(), 104u);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], i) << "byte " << i;
}

TEST_F(EepromBitBang, ByteSentCosts27AccessesAndByteReceived28) {
    m.setTrace(&trace);
    master.start();
    trace.clear();
    ASSERT_TRUE(master.sendByte(0xA0));
    EXPECT_EQ(trace.size(), 27u);
    ASSERT_TRUE(master.sendByte(0x00));
    master.start();
    ASSERT_TRUE(master.sendByte(0xA1));
    trace.clear();
    master.receiveByte(true);
    EXPECT_EQ(trace.size(), 28u);
    trace.clear();
    master.receiveByte(false);
    EXPECT_EQ(trace.size(), 28u);
    master.stop();
}

TEST_F(EepromBitBang, ReadOfFewerThanEightBytesAddressesTheDeviceAndLeavesItSending) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(master.readFromZero(bytes, 7)) << "start, 0xA0, 0x00, start, 0xA1 all acknowledged";
    EXPECT_TRUE(bytes.empty());
    // The EEPROM drives bit 7 of byte 0 (a 0) from the ninth clock on, so the
    // stop that follows never shows on the data line.
    EXPECT_EQ(master.read() & reg::ee::kData, 0);
    m.powerOn();
    ASSERT_TRUE(master.readFromZero(bytes, 8));
    EXPECT_EQ(bytes.front(), 0);
}

TEST_F(EepromBitBang, PageWritesStoreTheImageAndReadBack) {
    std::vector<std::uint8_t> image(104);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(0xC0 ^ i);
    enableWrites(true);
    for (int page = 0; page < 13; ++page) {
        ASSERT_TRUE(master.writePage(static_cast<std::uint8_t>(page * 8), &image[page * 8])) << "page " << page;
        clk.advance(kPageWait);
    }
    enableWrites(false);
    EXPECT_TRUE(m.eeprom().changed());
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(master.readFromZero(back, 104));
    EXPECT_EQ(back, image);
    EXPECT_EQ(m.eeprom().contents()[104], 104) << "beyond the image untouched";
}

TEST_F(EepromBitBang, PageWriteFromTheMiddleWrapsInsideThePage) {
    const std::uint8_t bytes[8] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
    enableWrites(true);
    ASSERT_TRUE(master.writePage(20, bytes));
    clk.advance(kPageWait);
    const auto& rom = m.eeprom().contents();
    EXPECT_EQ(rom[20], 0x10);
    EXPECT_EQ(rom[23], 0x13);
    EXPECT_EQ(rom[16], 0x14) << "the fifth byte wraps to the start of page 16..23";
    EXPECT_EQ(rom[19], 0x17);
    EXPECT_EQ(rom[24], 24) << "the next page is not touched";
}

TEST_F(EepromBitBang, NoAcknowledgeDuringTheWriteCycle) {
    const std::uint8_t bytes[8] = {};
    enableWrites(true);
    ASSERT_TRUE(master.writePage(0, bytes));
    master.start();
    EXPECT_FALSE(master.sendByte(0xA0)) << "the write cycle has just begun";
    clk.advance(kPageWait);
    EXPECT_TRUE(master.writePage(8, bytes)) << "answers again once the cycle is over";
}

TEST_F(EepromBitBang, WritesAreIgnoredUnlessRgcom2EnablesThem) {
    const std::uint8_t bytes[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_TRUE(master.writePage(0, bytes)) << "a protected device still acknowledges";
    clk.advance(kPageWait);
    EXPECT_EQ(m.eeprom().contents()[0], 0);
    EXPECT_EQ(m.eeprom().contents()[1], 1) << "still the loaded byte";
    EXPECT_FALSE(m.eeprom().changed());
}

TEST_F(EepromBitBang, SilentEepromFailsTheControlByte) {
    m.eeprom().setSilent(true);
    std::vector<std::uint8_t> bytes;
    EXPECT_FALSE(master.readFromZero(bytes, 104));
}

TEST_F(EepromBitBang, RgeeReadsTheDataLatchedAtTheLastRisingClockNotTheLiveLine) {
    master.start();
    ASSERT_TRUE(master.sendByte(0xA0)) << "acknowledge read after the clock fell again";
    EXPECT_EQ(master.read() & reg::ee::kData, 0) << "still the acknowledge, though the EEPROM released the line";
    m.out16(reg::RGEE, testing::kBothHigh); // clock rises on the released line
    EXPECT_EQ(master.read() & reg::ee::kData, reg::ee::kData);
    m.out16(reg::RGEE, testing::kClockLow);
    m.out16(reg::RGEE, testing::kBothLow); // data pulled low while the clock is low
    EXPECT_EQ(master.read() & reg::ee::kData, reg::ee::kData) << "no rising clock since: the latch holds";
}

TEST_F(EepromBitBang, FallingClockFallsBeforeTheDataLineRises) {
    // After a last bit of 0 the write 0x400 drops the clock and releases data in
    // one access; data rising first would be a stop in the middle of the page.
    enableWrites(true);
    const std::uint8_t evenBytes[8] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
    ASSERT_TRUE(master.writePage(0, evenBytes));
    clk.advance(kPageWait);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(m.eeprom().contents()[static_cast<std::size_t>(i)], evenBytes[i]);
}

TEST_F(EepromBitBang, RisingClockRisesAfterTheDataLineFalls) {
    // The stop writes 0x100 from 0x400: data falls, then the clock rises; the
    // other order would be a start that abandons the page.
    enableWrites(true);
    const std::uint8_t bytes[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ASSERT_TRUE(master.writePage(0, bytes));
    EXPECT_TRUE(m.eeprom().busy()) << "the stop started the write cycle";
    clk.advance(kPageWait);
    EXPECT_EQ(m.eeprom().contents()[0], 0xFF);
}

TEST_F(EepromBitBang, PowerOnAbortsATransferAndReleasesTheLines) {
    master.start();
    ASSERT_TRUE(master.sendByte(0xA0));
    m.powerOn();
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(master.readFromZero(bytes, 8));
    EXPECT_EQ(bytes[7], 7);
}

} // namespace
} // namespace tk6v::sim
