/*
 * Drives the simulated serial EEPROM byte by byte, as a bus master would, and checks its
 * addressing, page writes, write cycle, protection and acknowledgement. The fixture builds whole
 * transactions from start, control byte, address, data and stop, and reads back through the same
 * calls. Time comes from a manual clock, so a write cycle ends when a test advances it. To see
 * bytes stored, a test has to lift the write protection, send the page and let the cycle pass
 * before reading.
 */
#include "sim/module/serial_eeprom.h"

#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace tk6v::sim {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kWrite = 0xA0;
constexpr std::uint8_t kRead = 0xA1;

class SerialEepromTest : public ::testing::Test {
protected:
    // A byte-level page write: start, control, address, data, stop.
    bool writeAt(std::uint8_t address, const std::vector<std::uint8_t>& bytes) {
        rom.start();
        // A byte not acknowledged ends the transaction at once, and no stop follows it.
        if (!rom.writeByte(kWrite) || !rom.writeByte(address))
            return false;
        for (std::uint8_t b : bytes)
            if (!rom.writeByte(b))
                return false;
        // The stop commits the page and begins the write cycle; until then the data bytes are just
        // held.
        rom.stop();
        return true;
    }
    std::vector<std::uint8_t> readAt(std::uint8_t address, int n) {
        rom.start();
        EXPECT_TRUE(rom.writeByte(kWrite));
        EXPECT_TRUE(rom.writeByte(address));
        // The address-only write above loaded the pointer; a repeated start turns to reading with
        // no stop in between.
        rom.start();
        EXPECT_TRUE(rom.writeByte(kRead));
        std::vector<std::uint8_t> out;
        for (int i = 0; i < n; ++i)
            out.push_back(rom.readByte());
        rom.stop();
        return out;
    }
    void writeEnabled(std::uint8_t address, const std::vector<std::uint8_t>& bytes) {
        rom.setWriteProtect(false);
        ASSERT_TRUE(writeAt(address, bytes));
        // Steps past the whole write cycle so the caller can read back at once; a busy memory
        // acknowledges no control byte.
        clk.advance(SerialEeprom::kWriteCycle);
    }

    // The order of these members matters: the scoped clock refers to clk, and the memory is
    // constructed after both and destroyed before them.
    clock::ManualClock clk;
    clock::ScopedClock scoped{clk};
    SerialEeprom rom;
};

TEST_F(SerialEepromTest, StartsErasedAndHoldsLoadedContents) {
    EXPECT_EQ(readAt(0, 2), (std::vector<std::uint8_t>{0xFF, 0xFF}));
    const std::vector<std::uint8_t> image{1, 2, 3};
    rom.load(image);
    EXPECT_EQ(readAt(0, 4), (std::vector<std::uint8_t>{1, 2, 3, 0xFF}));
    EXPECT_FALSE(rom.changed()) << "loading is not a write";
}

TEST_F(SerialEepromTest, RefusesContentsLongerThanTheMemory) {
    const std::vector<std::uint8_t> tooLong(SerialEeprom::kSize + 1, 0);
    EXPECT_THROW(rom.load(tooLong), std::invalid_argument);
    EXPECT_THROW(SerialEeprom{tooLong}, std::invalid_argument);
}

TEST_F(SerialEepromTest, SequentialReadWrapsFromTheLastAddressToTheFirst) {
    // Each cell holds its own address, so the bytes read tell where they came from: four reads
    // from 254 give 254, 255, 0, 1 and leave the pointer at 2.
    std::vector<std::uint8_t> image(SerialEeprom::kSize);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i);
    rom.load(image);
    EXPECT_EQ(readAt(254, 4), (std::vector<std::uint8_t>{254, 255, 0, 1}));
    EXPECT_EQ(rom.addressPointer(), 2);
}

// One write into erased memory, with the contents and pointer expected afterwards.
struct PageCase {
    const char* name;
    std::uint8_t address;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> page16; // addresses 0..15 afterwards
    std::uint8_t pointerAfter;
};

void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.name;
}

class PageWrite : public SerialEepromTest, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PageWrite, StoresInsideItsPage) {
    const PageCase& c = GetParam();
    writeEnabled(c.address, c.bytes);
    // Checked before readAt, which loads the pointer anew.
    EXPECT_EQ(rom.addressPointer(), c.pointerAfter);
    EXPECT_EQ(readAt(0, 16), c.page16);
    EXPECT_TRUE(rom.changed());
}

constexpr std::uint8_t E = 0xFF;

// Pages are 8 bytes long, and data and pointer wrap inside them. Four bytes from address 6 land at
// 6, 7, 0 and 1 and leave the pointer at 2; a full page from 8 brings it back to 8.
INSTANTIATE_TEST_SUITE_P(
    Pages, PageWrite,
    ::testing::Values(
        PageCase{"whole_page", 8, {1, 2, 3, 4, 5, 6, 7, 8}, {E, E, E, E, E, E, E, E, 1, 2, 3, 4, 5, 6, 7, 8}, 8},
        PageCase{
            "wraps_to_the_start_of_its_page", 6, {1, 2, 3, 4}, {3, 4, E, E, E, E, 1, 2, E, E, E, E, E, E, E, E}, 2},
        PageCase{"ninth_byte_overwrites_the_first",
                 0,
                 {1, 2, 3, 4, 5, 6, 7, 8, 9},
                 {9, 2, 3, 4, 5, 6, 7, 8, E, E, E, E, E, E, E, E},
                 1},
        PageCase{"single_byte", 13, {0x42}, {E, E, E, E, E, E, E, E, E, E, E, E, E, 0x42, E, E}, 14}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialEepromTest, DoesNotAnswerDuringTheWriteCycle) {
    rom.setWriteProtect(false);
    ASSERT_TRUE(writeAt(0, {7}));
    EXPECT_TRUE(rom.busy());
    rom.start();
    EXPECT_FALSE(rom.writeByte(kRead));
    // The refused attempt does not prolong the cycle: its time still counts from the stop.
    clk.advance(SerialEeprom::kWriteCycle - 1ns);
    rom.start();
    EXPECT_FALSE(rom.writeByte(kWrite)) << "still busy 1 ns before the end";
    clk.advance(1ns);
    EXPECT_FALSE(rom.busy());
    EXPECT_EQ(readAt(0, 1), (std::vector<std::uint8_t>{7}));
}

TEST_F(SerialEepromTest, AddressOnlyWriteSetsThePointerWithoutAWriteCycle) {
    rom.setWriteProtect(false);
    // With no data bytes the stop has nothing to program, so no cycle begins.
    ASSERT_TRUE(writeAt(0x20, {}));
    EXPECT_FALSE(rom.busy());
    EXPECT_EQ(rom.addressPointer(), 0x20);
    EXPECT_FALSE(rom.changed());
}

TEST_F(SerialEepromTest, WriteProtectAcknowledgesButStoresNothing) {
    ASSERT_TRUE(rom.writeProtected()) << "protected until enabled";
    // Every byte is acknowledged all the same; the writer notices the protection by the missing
    // busy time or by reading back.
    EXPECT_TRUE(writeAt(0, {1, 2, 3}));
    EXPECT_FALSE(rom.busy());
    EXPECT_EQ(readAt(0, 3), (std::vector<std::uint8_t>{E, E, E}));
    EXPECT_FALSE(rom.changed());
}

TEST_F(SerialEepromTest, RewritingTheSameBytesLeavesTheChangedFlagClear) {
    rom.load(std::vector<std::uint8_t>{5, 6});
    writeEnabled(0, {5, 6});
    EXPECT_FALSE(rom.changed());
    writeEnabled(0, {5, 7});
    EXPECT_TRUE(rom.changed());
    rom.clearChanged();
    EXPECT_FALSE(rom.changed());
}

TEST_F(SerialEepromTest, RepeatedStartAbandonsAPageNotYetStopped) {
    rom.setWriteProtect(false);
    rom.start();
    ASSERT_TRUE(rom.writeByte(kWrite));
    ASSERT_TRUE(rom.writeByte(0));
    ASSERT_TRUE(rom.writeByte(0x11));
    // The second start drops the held 0x11, so the stop after it finds nothing to program.
    rom.start();
    rom.stop();
    EXPECT_FALSE(rom.busy());
    EXPECT_EQ(readAt(0, 1), (std::vector<std::uint8_t>{E}));
}

TEST_F(SerialEepromTest, OtherDeviceAddressesAndASilentDeviceAreNotAcknowledged) {
    rom.start();
    EXPECT_FALSE(rom.writeByte(0xA2));
    rom.setSilent(true);
    rom.start();
    EXPECT_FALSE(rom.writeByte(kWrite));
    rom.setSilent(false);
    rom.start();
    EXPECT_TRUE(rom.writeByte(kWrite));
}

TEST_F(SerialEepromTest, ResetKeepsTheMemoryAndClearsThePointer) {
    writeEnabled(3, {9});
    // The write to address 3 left the pointer at 4, so the zero below is the work of the reset.
    rom.reset();
    EXPECT_EQ(rom.addressPointer(), 0);
    EXPECT_EQ(rom.contents()[3], 9);
}

} // namespace
} // namespace tk6v::sim
