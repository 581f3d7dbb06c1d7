// The coefficient image in the module's EEPROM: the exact line sequences of a
// read and a page-wise write, their failures, and an image surviving a new
// session.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "driver/vortk6v.h"
#include "sim/module/registers.h"
#include "tests/driver/driver_fixture.h"
#include "tests/driver/line_decoder.h"

namespace tk6v::driver::test {
namespace {

namespace reg = sim::reg;
using Kind = sim::RegisterAccess::Kind;
using namespace std::chrono_literals;

// These count register accesses to RGEE, reads and writes together. A sent byte includes one read
// for the acknowledge, and a received byte includes eight, one for each data bit. The expected
// totals below and the planned failure in the midway test both rest on these numbers.
constexpr int kSendAccesses = 27;
constexpr int kReceiveAccesses = 28;
constexpr int kStartAccesses = 3;
constexpr int kStopAccesses = 2;

class Eeprom : public DriverTest {
protected:
    // Takes the bytes from the bench and not through the driver, so a read or write can be checked
    // against an independent source. n must not exceed the size of the image.
    std::vector<std::uint8_t> stored(int slot, std::size_t n) {
        const sim::EepromImage image = bench().eeprom(0, slot);
        return {image.begin(), image.begin() + static_cast<std::ptrdiff_t>(n)};
    }
};

TEST_F(Eeprom, ReadingTheImageIsOneAddressedReadOf104Bytes) {
    bindReady();
    sim::Trace& t = trace();
    std::vector<ViByte> buffer(104, 0);

    ASSERT_EQ(mspd_read(vi_, buffer.data(), 104), VI_SUCCESS);

    EXPECT_EQ(std::vector<std::uint8_t>(buffer.begin(), buffer.end()), stored(kCalibratedSlot, 104));
    const auto accesses = t.registerAccesses();
    EXPECT_TRUE(std::all_of(accesses.begin(), accesses.end(), [](const auto& a) { return a.offset == reg::RGEE; }));
    // Two starts, three sent bytes (0xA0, 0x00 and 0xA1), 104 received bytes and one stop give 6 +
    // 81 + 2912 + 2 = 3001 accesses.
    EXPECT_EQ(accesses.size(),
              std::size_t{2 * kStartAccesses + 3 * kSendAccesses + 104 * kReceiveAccesses + kStopAccesses});

    const auto transfers = decodeLines(writesTo(reg::RGEE));
    // The first transfer only sets the address. It ends in a repeated start and not in a stop, so
    // the decoder opens a second transfer, which holds the read command and the 104 data bytes,
    // 105 frames in all.
    ASSERT_EQ(transfers.size(), 2u);
    ASSERT_EQ(transfers[0].frames.size(), 2u);
    EXPECT_EQ(transfers[0].frames[0].byte, 0xA0);
    EXPECT_EQ(transfers[0].frames[1].byte, 0x00);
    EXPECT_FALSE(transfers[0].stopped);
    ASSERT_EQ(transfers[1].frames.size(), 105u);
    EXPECT_EQ(transfers[1].frames[0].byte, 0xA1);
    // The decoder sees only what the driver wrote, so for received bytes just the ninth bit is
    // checked here; the data itself was compared through the buffer above. Frames 1 to 103 are
    // acknowledged to ask for more, and frame 104 is not, which ends the read.
    for (std::size_t i = 1; i < 104; ++i)
        EXPECT_FALSE(transfers[1].frames[i].ninth) << "byte " << i << " is acknowledged";
    EXPECT_TRUE(transfers[1].frames[104].ninth) << "the last byte is not acknowledged";
    EXPECT_TRUE(transfers[1].stopped);
}

TEST_F(Eeprom, ACountBelowOnePageStoresNothingButStillAddressesAndEndsTheRead) {
    bindReady();
    sim::Trace& t = trace();
    std::vector<ViByte> buffer(8, 0x5A);

    // Bytes are stored in whole pages of eight, so a count of 7 rounds down to none and the buffer
    // keeps its 0x5A fill.
    ASSERT_EQ(mspd_read(vi_, buffer.data(), 7), VI_SUCCESS);

    EXPECT_EQ(buffer, std::vector<ViByte>(8, 0x5A));
    // A single received byte remains although nothing is stored: 6 + 81 + 28 + 2 = 117 accesses.
    EXPECT_EQ(t.registerAccesses().size(),
              std::size_t{2 * kStartAccesses + 3 * kSendAccesses + kReceiveAccesses + kStopAccesses});
    const auto transfers = decodeLines(writesTo(reg::RGEE));
    ASSERT_EQ(transfers.size(), 2u);
    ASSERT_EQ(transfers[1].frames.size(), 2u);
    EXPECT_EQ(transfers[1].frames[0].byte, 0xA1);
    EXPECT_TRUE(transfers[1].frames[1].ninth) << "the byte clocked out is not acknowledged";
    EXPECT_TRUE(transfers[1].stopped);
}

// The EEPROM drives the first bit of its reply as soon as it has acknowledged
// the read command: a read that takes no byte must still clock one out and
// leave the data line free, or the next transfer finds the bus held.
TEST_F(Eeprom, AReadOfLessThanAPageLeavesTheBusFreeForTheNextRead) {
    bindReady();
    const sim::EepromImage stored = bench().eeprom(0, kCalibratedSlot);
    std::vector<ViByte> few(8, 0x5A);
    ASSERT_EQ(mspd_read(vi_, few.data(), 7), VI_SUCCESS);

    // The second read starts from the line state the short one left, so its bytes can match the
    // EEPROM only if the bus was free.
    std::vector<ViByte> image(104);
    ASSERT_EQ(mspd_read(vi_, image.data(), 104), VI_SUCCESS);

    EXPECT_TRUE(std::equal(image.begin(), image.end(), stored.begin()));
}

TEST_F(Eeprom, WritingTheImageIsThirteenPagesWithWriteEnableOnlyMeanwhile) {
    bindReady();
    std::vector<ViByte> image(104);
    // A step of 7 gives 104 different byte values even after wrapping, for example 262 becomes 6
    // at i = 37. A swapped page or a shifted byte therefore cannot go unnoticed.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<ViByte>(i * 7 + 3);
    sim::Trace& t = trace();
    // Waits made while binding are already in the list, so its length is noted here and they are
    // left out of the comparison below.
    const std::size_t waitsBefore = clock_.waits().size();

    ASSERT_EQ(mspd_write(vi_, image.data(), 104), VI_SUCCESS);

    EXPECT_EQ(stored(kCalibratedSlot, 104), std::vector<std::uint8_t>(image.begin(), image.end()));
    const auto accesses = t.registerAccesses();
    ASSERT_GE(accesses.size(), 3u);
    // The first access reads RGCOM2, and the expected writes are built from that value, so the
    // test also holds the driver to keeping the other bits of the register when it sets and clears
    // write enable.
    EXPECT_EQ(accesses.front(), (sim::RegisterAccess{reg::RGCOM2, Kind::read, accesses.front().value}));
    const std::uint16_t com2 = accesses.front().value;
    EXPECT_EQ(accesses[1], (sim::RegisterAccess{reg::RGCOM2, Kind::write,
                                                static_cast<std::uint16_t>(com2 | reg::com2::kEepromWriteEnable)}));
    EXPECT_EQ(accesses.back(),
              (sim::RegisterAccess{reg::RGCOM2, Kind::write,
                                   static_cast<std::uint16_t>(com2 & ~reg::com2::kEepromWriteEnable)}));
    EXPECT_TRUE(
        std::all_of(accesses.begin() + 2, accesses.end() - 1, [](const auto& a) { return a.offset == reg::RGEE; }));
    // The three accesses to RGCOM2 are taken off. Each page costs 3 + 10 * 27 + 2 = 275 accesses,
    // and thirteen pages cost 3575.
    EXPECT_EQ(accesses.size() - 3, std::size_t{13 * (kStartAccesses + 10 * kSendAccesses + kStopAccesses)});

    const auto transfers = decodeLines(writesTo(reg::RGEE));
    ASSERT_EQ(transfers.size(), 13u);
    for (std::size_t p = 0; p < transfers.size(); ++p) {
        // Ten frames are the control byte, the start address and eight data bytes. Page 12 starts
        // at address 96 and so ends at byte 103, the last of the image.
        ASSERT_EQ(transfers[p].frames.size(), 10u);
        EXPECT_EQ(transfers[p].frames[0].byte, 0xA0);
        EXPECT_EQ(transfers[p].frames[1].byte, p * 8) << "page " << p;
        for (std::size_t i = 0; i < 8; ++i)
            EXPECT_EQ(transfers[p].frames[2 + i].byte, image[p * 8 + i]);
        EXPECT_TRUE(transfers[p].stopped);
    }
    const std::vector<clock::Duration> waits(clock_.waits().begin() + static_cast<std::ptrdiff_t>(waitsBefore),
                                             clock_.waits().end());
    // One wait follows for each page, the last included, and there are no other waits in the
    // write.
    EXPECT_EQ(waits, std::vector<clock::Duration>(13, 100ms));
    EXPECT_EQ(module().registerValue(reg::RGCOM2) & reg::com2::kEepromWriteEnable, 0);
}

TEST_F(Eeprom, AnUnansweredControlByteEndsTheWriteButClearsWriteEnable) {
    bindReady();
    module().eeprom().setSilent(true);
    std::vector<ViByte> image(104, 0x11);
    trace();

    EXPECT_EQ(mspd_write(vi_, image.data(), 104), VORTK6V_ERROR_EEPROM_NACK);

    // The first write sets the enable bit and the second clears it, so the EEPROM is not left
    // writable when a page fails.
    const auto com2Writes = writesTo(reg::RGCOM2);
    ASSERT_EQ(com2Writes.size(), 2u);
    EXPECT_NE(com2Writes[0] & reg::com2::kEepromWriteEnable, 0);
    EXPECT_EQ(com2Writes[1] & reg::com2::kEepromWriteEnable, 0);
    const auto transfers = decodeLines(writesTo(reg::RGEE));
    // Only the control byte went out: the missing acknowledge stops the page before its address,
    // and no later page is tried.
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_EQ(transfers[0].frames.size(), 1u);
    EXPECT_FALSE(transfers[0].stopped) << "a failed page ends without a stop condition";
    EXPECT_EQ(module().registerValue(reg::RGCOM2) & reg::com2::kEepromWriteEnable, 0);
}

TEST_F(Eeprom, AFailedWriteEnableSkipsThePagesAndStillClearsIt) {
    bindReady();
    std::vector<ViByte> image(104, 0x22);
    trace();
    // The count starts here, after binding, so the first 16-bit write to fail is the one that sets
    // write enable.
    failCall(sim::CarrierFunction::MOut16, 1);

    EXPECT_EQ(mspd_write(vi_, image.data(), 104), kCarrierFault);

    EXPECT_TRUE(writesTo(reg::RGEE).empty());
    const auto com2Writes = writesTo(reg::RGCOM2);
    // The failed write never reached the module, so the trace holds only the clearing one. That
    // later success does not hide the first error, which is still what the call returns.
    ASSERT_EQ(com2Writes.size(), 1u);
    EXPECT_EQ(com2Writes[0] & reg::com2::kEepromWriteEnable, 0);
}

TEST_F(Eeprom, AnUnreadableRgcom2WritesNothing) {
    bindReady();
    std::vector<ViByte> image(104, 0x33);
    const auto before = stored(kCalibratedSlot, 104);
    trace();
    failCall(sim::CarrierFunction::MIn16, 1);

    EXPECT_EQ(mspd_write(vi_, image.data(), 104), kCarrierFault);

    // Without the value read from RGCOM2 there is nothing to set or clear the bit in, so even the
    // clearing write is left out.
    EXPECT_TRUE(writesTo(reg::RGCOM2).empty());
    EXPECT_TRUE(writesTo(reg::RGEE).empty());
    EXPECT_EQ(stored(kCalibratedSlot, 104), before);
}

TEST_F(Eeprom, AnUnansweredReadKeepsTheBytesSoFarAndSendsNoStop) {
    bindReady();
    module().eeprom().setSilent(true);
    std::vector<ViByte> buffer(104, 0x44);
    trace();

    EXPECT_EQ(mspd_read(vi_, buffer.data(), 104), VORTK6V_ERROR_EEPROM_NACK);

    // The read gives up during addressing, before a data byte is clocked in, so the caller's fill
    // is untouched.
    EXPECT_EQ(buffer, std::vector<ViByte>(104, 0x44));
    const auto transfers = decodeLines(writesTo(reg::RGEE));
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_FALSE(transfers[0].stopped);
}

TEST_F(Eeprom, AReadFailingMidwayKeepsTheBytesReceivedBeforeIt) {
    bindReady();
    std::vector<ViByte> buffer(104, 0x5A);
    // Three acknowledges of the addressing, then eight data reads a byte: the
    // first bit of the third byte fails.
    failCall(sim::CarrierFunction::MIn16, 3 + 2 * 8 + 1);
    trace();

    EXPECT_EQ(mspd_read(vi_, buffer.data(), 104), kCarrierFault);

    const auto expected = stored(kCalibratedSlot, 2);
    EXPECT_EQ(buffer[0], expected[0]);
    EXPECT_EQ(buffer[1], expected[1]);
    // A byte is stored only once all its bits are in. The third byte failed at its first bit, so
    // 102 bytes keep the fill value.
    EXPECT_EQ(std::vector<ViByte>(buffer.begin() + 2, buffer.end()), std::vector<ViByte>(102, 0x5A));
    const auto transfers = decodeLines(writesTo(reg::RGEE));
    ASSERT_EQ(transfers.size(), 2u);
    EXPECT_FALSE(transfers[1].stopped);
}

TEST_F(Eeprom, BadArgumentsAreRefusedBeforeTheBus) {
    bindReady();
    std::vector<ViByte> buffer(16, 0);
    trace();
    // The error names the position of the bad argument, the buffer being second and the count
    // third. The count -8 is a multiple of the page size, so it is refused for its sign alone.
    EXPECT_EQ(mspd_read(VI_NULL, buffer.data(), 8), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(mspd_read(vi_, buffer.data(), -8), VI_ERROR_PARAMETER3);
    EXPECT_EQ(mspd_write(vi_, buffer.data(), -8), VI_ERROR_PARAMETER3);
    EXPECT_EQ(mspd_read(vi_, nullptr, 8), VI_ERROR_PARAMETER2);
    EXPECT_EQ(mspd_write(vi_, nullptr, 8), VI_ERROR_PARAMETER2);
    EXPECT_TRUE(trace_.registerAccesses().empty());
}

TEST_F(Eeprom, AWrittenImageIsReadBackByTheNextSession) {
    bindReady();
    CoeffImage* image = nullptr;
    ASSERT_EQ(vortk6v_getFlashS(vi_, &image), VI_SUCCESS);
    ASSERT_EQ(image->gains.valid, 1u);
    // The factor changes every gain but keeps it plausible: a default 10 V gain goes from about
    // 0.001343 to 0.001356, still below the upper bound of about 0.001587.
    for (auto& channel : image->gains.gain)
        for (auto& range : channel)
            for (float& g : range)
                g *= 1.01f;
    image->spare = 0xCAFEF00D;
    ASSERT_EQ(testFCoeff(image), 0);
    // The image pointer leads into the session's own record, so a copy is taken before the session
    // closes and the pointer is fetched again from the new one.
    CoeffImage written = *image;
    ASSERT_EQ(mspd_write(vi_, reinterpret_cast<const ViByte*>(image), 104), VI_SUCCESS);
    closeSession();

    bindReady();
    ASSERT_EQ(vortk6v_getFlashS(vi_, &image), VI_SUCCESS);
    EXPECT_EQ(std::memcmp(image, &written, sizeof written), 0);
}

} // namespace
} // namespace tk6v::driver::test
