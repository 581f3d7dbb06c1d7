// The simulated bench through the real carrier calls: the module's EEPROM
// driven line by line, a block acquisition against the calibrator, the default
// bench as a resource search sees it, and the bench state across a restart.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "sim/module/registers.h"
#include "tests/vortuna/carrier_fixture.h"

namespace {

using namespace std::chrono_literals;
using namespace tk6v::vortuna::testing;
namespace reg = tk6v::sim::reg;

// --- the EEPROM, bit by bit through RGEE

constexpr ViUInt16 kBothHigh = 0x000;
// A set bit pulls its line low and a clear bit releases it. 0x100 acts on data, 0x400 on the
// clock, and 0x500 = 0x100 | 0x400 on both.
constexpr ViUInt16 kDataLow = 0x100;
constexpr ViUInt16 kClockLow = 0x400;
constexpr ViUInt16 kBothLow = 0x500;
constexpr std::size_t kPage = 8;

// Plays the master of a two-wire bus by writing line states to RGEE. Data bits change while the
// clock is low; a data edge while the clock is high means start or stop. start, send and receive
// all return with the clock low, which is the state the next transfer begins from.
class EepromLines {
public:
    explicit EepromLines(ViSession s) : s_(s) {}

    // ASSERT_EQ returns from write alone, so after a failed call the test is marked failed but the
    // line sequence still carries on.
    void write(ViUInt16 lines) { ASSERT_EQ(vortuna_m_out16(s_, reg::RGEE, lines), VI_SUCCESS); }
    bool dataHigh() {
        ViUInt16 v = 0;
        EXPECT_EQ(vortuna_m_in16(s_, reg::RGEE, &v), VI_SUCCESS);
        return (v & reg::ee::kData) != 0;
    }

    // Data falls while the clock is high, which is the start condition. Releasing both lines first
    // lets the same sequence serve as a repeated start after a byte that left the clock low.
    void start() {
        write(kBothHigh);
        write(kDataLow);
        write(kBothLow);
    }
    // Data rises while the clock is high, the stop condition, and both lines end released.
    void stop() {
        write(kDataLow);
        write(kBothHigh);
    }
    // Clock is low here; true when the EEPROM acknowledged.
    bool send(std::uint8_t byte) {
        // Highest bit first, each bit set up with the clock low and held while it goes high. For
        // 0xA0 the first bit writes kClockLow, kBothHigh, kClockLow and the second kBothLow,
        // kDataLow, kBothLow.
        for (int bit = 7; bit >= 0; --bit) {
            const bool one = (byte >> bit) & 1;
            write(one ? kClockLow : kBothLow);
            write(one ? kBothHigh : kDataLow);
            if (bit > 0)
                write(one ? kClockLow : kBothLow);
        }
        // Lowers the clock after bit 0 and releases data in the same write, so that the EEPROM can
        // drive the line for the ninth clock.
        write(kClockLow);
        write(kBothHigh);
        write(kClockLow);
        return !dataHigh();
    }
    // Releases data so that the EEPROM can drive it, clocks in eight bits and answers with the
    // ninth. Pass true for more while further bytes are wanted.
    std::uint8_t receive(bool more) {
        std::uint8_t byte = 0;
        write(kClockLow);
        for (int i = 0; i < 8; ++i) {
            write(kBothHigh);
            // Sampled with the clock high; each bit pushes the earlier ones up, so the first one
            // received ends as bit 7.
            byte = static_cast<std::uint8_t>((byte << 1) | (dataHigh() ? 1 : 0));
            write(kClockLow);
        }
        // Pulling data low through the ninth clock asks for the next byte. Leaving it high ends
        // the read, so the EEPROM lets go of the line and a stop can follow.
        if (more) {
            write(kBothLow);
            write(kDataLow);
            write(kClockLow);
        } else {
            write(kClockLow);
            write(kBothHigh);
            write(kClockLow);
        }
        return byte;
    }

private:
    ViSession s_;
};

// Sends 0xA0 to write the byte address 0, then a repeated start and 0xA1 to turn the direction to
// reading. The bytes then come in sequence from address 0, and the last one is not acknowledged.
std::vector<std::uint8_t> readImage(ViSession s, std::size_t n) {
    EepromLines lines(s);
    std::vector<std::uint8_t> image;
    lines.start();
    EXPECT_TRUE(lines.send(0xA0));
    EXPECT_TRUE(lines.send(0x00));
    lines.start();
    EXPECT_TRUE(lines.send(0xA1));
    for (std::size_t i = 0; i < n; ++i)
        image.push_back(lines.receive(i + 1 < n));
    lines.stop();
    return image;
}

// Writes whole pages; reports whether RGCOM2 bit 11 stood set during every page.
bool writeImage(ViSession s, tk6v::clock::ManualClock& clock, tk6v::sim::Module& module,
                const std::vector<std::uint8_t>& image) {
    EepromLines lines(s);
    ViUInt16 com2 = 0;
    EXPECT_EQ(vortuna_m_in16(s, reg::RGCOM2, &com2), VI_SUCCESS);
    // The other RGCOM2 bits are carried over from the value just read, and the write after the
    // loop puts them back with the enable cleared.
    EXPECT_EQ(vortuna_m_out16(s, reg::RGCOM2, com2 | reg::com2::kEepromWriteEnable), VI_SUCCESS);
    bool enabledThroughout = true;
    // The division drops a last partial page, so the image length should be a multiple of 8. Page
    // 3, for example, is sent to byte address 24.
    for (std::size_t page = 0; page < image.size() / kPage; ++page) {
        lines.start();
        EXPECT_TRUE(lines.send(0xA0));
        EXPECT_TRUE(lines.send(static_cast<std::uint8_t>(page * kPage)));
        for (std::size_t i = 0; i < kPage; ++i)
            EXPECT_TRUE(lines.send(image[page * kPage + i])) << "byte " << page * kPage + i;
        // Looked up in the module itself while the page is still open, before the stop ends the
        // transfer.
        enabledThroughout = enabledThroughout && (module.registerValue(reg::RGCOM2) & reg::com2::kEepromWriteEnable);
        lines.stop();
        clock.sleepFor(100ms); // the EEPROM's write cycle
    }
    EXPECT_EQ(vortuna_m_out16(s, reg::RGCOM2, com2 & ~reg::com2::kEepromWriteEnable), VI_SUCCESS);
    return enabledThroughout;
}

// Multiplying by the odd number 37 gives a different low byte for each i below 256, so within 256
// bytes no value repeats and a misplaced page shows up. The first bytes are 0x5A, 0x7F and 0x10.
std::vector<std::uint8_t> testImage() {
    std::vector<std::uint8_t> image(tk6v::sim::kCoefficientImageBytes);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(0x5A ^ (i * 37));
    return image;
}

TEST_F(CarrierTest, EepromImageWrittenLineByLineReadsBackIdentical) {
    const ViSession s = openSlot(3);
    const auto image = testImage();
    EXPECT_TRUE(writeImage(s, clock_, module(3), image));
    EXPECT_EQ(module(3).registerValue(reg::RGCOM2) & reg::com2::kEepromWriteEnable, 0);
    EXPECT_EQ(readImage(s, image.size()), image);
    // Compares the bench's own copy as well, so that matching mistakes in sending and receiving
    // over the lines cannot hide each other.
    const auto stored = bench_.bench().eeprom(0, 3);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), stored.begin()));
}

TEST_F(CarrierTest, EepromIgnoresWritesWithoutTheWriteEnable) {
    const ViSession s = openSlot(3);
    const auto before = readImage(s, kPage);
    EepromLines lines(s);
    lines.start();
    // The acknowledgements are left unchecked, since the test is about the stored bytes only.
    lines.send(0xA0);
    lines.send(0x00);
    for (std::size_t i = 0; i < kPage; ++i)
        lines.send(0x11);
    lines.stop();
    // Waits as long as writeImage does, so that a page taken by mistake would be stored before the
    // second read.
    clock_.sleepFor(100ms);
    EXPECT_EQ(readImage(s, kPage), before);
}

// --- a block acquisition against the calibrator

constexpr int kSummed = 10;
constexpr ViUInt16 kDivider = 8;                     // 8 x 12.5 us = 100 us a conversion
// 12.5 us is 200 ticks of 16 MHz, so a conversion takes 8 * 200 = 1600 ticks. A result sums ten of
// them, 16000 ticks or 1 ms, and a block of 100 results lasts about 100 ms.
constexpr ViInt32 kConversionTicks = kDivider * 200; // in 16 MHz ticks
constexpr ViInt32 kResultTicks = kSummed * kConversionTicks;
constexpr ViInt32 kBlock = 100;

// Word 0 of the image is skipped; the gains follow as 4-byte floats with polarity varying fastest,
// then range, then channel. Channel 0, range 2, polarity 1 is word 1 + 1 + 4 = 6, at byte 24.
float gainOf(const tk6v::sim::EepromImage& image, int channel, int range, int polarity) {
    float g;
    std::memcpy(&g, image.data() + 4 * (1 + polarity + 2 * range + 6 * channel), sizeof g);
    return g;
}

// Bit 22 is the sign. 0x3FFFFF stays 4194303, while 0x7FFFFF becomes 8388607 - 8388608 = -1.
std::int32_t signExtend23(std::uint32_t word) {
    const auto code = static_cast<std::int32_t>(word & 0x7FFFFF);
    return code & 0x400000 ? code - 0x800000 : code;
}

// Both values are in volts; spread is the sample standard deviation, divided by n - 1.
struct ChannelStats {
    double mean = 0;
    double spread = 0;
};

// Sets slot 1 up for blocks of 100 results, each the sum of ten conversions. A test calls select
// for the source and then measure, which can be repeated because it starts a fresh acquisition
// each time.
class BlockAcquisition : public CarrierTest {
protected:
    void SetUp() override {
        CarrierTest::SetUp();
        s_ = openSlot(1);
        ASSERT_EQ(vortuna_m_sample_width(s_, 0, 4), VI_SUCCESS);
        // The register takes the divider less one, so 8 is written as 7.
        ASSERT_EQ(vortuna_m_out16(s_, reg::RGCOM2, kDivider - 1), VI_SUCCESS);
        ASSERT_EQ(vortuna_m_out16(s_, reg::RGsum, kSummed), VI_SUCCESS);
        ASSERT_EQ(vortuna_m_mode(s_, 0, VORTUNA_MODE_BLOCK), VI_SUCCESS);
        ASSERT_EQ(vortuna_m_block_size(s_, 0, kBlock), VI_SUCCESS);
        ASSERT_EQ(vortuna_m_trig_length(s_, 1), VI_SUCCESS);
        ViInt32 granted = 0;
        ASSERT_EQ(vortuna_m_alloc(s_, 0, kBlock * VORTUNA_BYTES_PER_SAMPLE, &granted), VI_SUCCESS);
        // A smaller grant could not hold the whole block, so the setup stops here.
        ASSERT_EQ(granted, kBlock * VORTUNA_BYTES_PER_SAMPLE);
        // 9 * 1600 + 399 = 14799 ticks, which is less than the 16000 ticks between results.
        ASSERT_EQ(vortuna_m_first_delay(s_, 0, (kSummed - 1) * kConversionTicks + 399), VI_SUCCESS);
        ASSERT_EQ(vortuna_m_clock(s_, 0, kResultTicks), VI_SUCCESS);
    }

    // All channels in the 10 V range on the given source, settled.
    void select(std::uint16_t source) {
        ASSERT_EQ(vortuna_m_out16(s_, reg::RGCOM1, static_cast<ViUInt16>(0xFF | source << reg::com1::kSourceShift)),
                  VI_SUCCESS);
        clock_.sleepFor(200ms);
    }

    // Runs one block to its end and reduces it to a mean and spread per channel. The 1 s wait is
    // about ten times the length of the block.
    std::array<ChannelStats, 4> measure() {
        std::array<ChannelStats, 4> stats{};
        EXPECT_EQ(vortuna_m_start(s_, 0), VI_SUCCESS);
        clock_.sleepFor(1s);
        // Starts at 1 so that a call that leaves it unwritten fails the check.
        ViInt16 acquiring = 1;
        EXPECT_EQ(vortuna_m_state(s_, 0, &acquiring), VI_SUCCESS);
        EXPECT_EQ(acquiring, 0);
        std::vector<std::uint32_t> words(kBlock * 4);
        EXPECT_EQ(vortuna_m_read_block(s_, 1, kBlock, words.data()), VI_SUCCESS);
        const auto image = bench_.bench().calibratedImage(0, 1);
        for (int c = 0; c < 4; ++c) {
            std::vector<double> volts;
            for (int i = 0; i < kBlock; ++i) {
                // The four channels are interleaved: result 2 of channel index 3 is word 2 * 4 + 3
                // = 11.
                const std::uint32_t w = words[static_cast<std::size_t>(i * 4 + c)];
                EXPECT_EQ(w & ~0x7FFFFFu, 0u) << "a 23-bit sum";
                const std::int32_t code = signExtend23(w);
                // The sign of the code picks the gain, since each polarity has its own, and range
                // 2 is the 10 V range set by select. Dividing by ten turns the sum back into a
                // single conversion.
                volts.push_back(code * static_cast<double>(gainOf(image, c, 2, code < 0 ? 1 : 0)) / kSummed);
            }
            double sum = 0;
            for (double v : volts)
                sum += v;
            stats[c].mean = sum / kBlock;
            double square = 0;
            for (double v : volts)
                square += (v - stats[c].mean) * (v - stats[c].mean);
            stats[c].spread = std::sqrt(square / (kBlock - 1));
        }
        return stats;
    }

    ViSession s_ = VI_NULL;
};

TEST_F(BlockAcquisition, ConvertedMeanAndSpreadMatchTheCalibrator) {
    // The zero source is measured first, so that subtracting its mean removes the channel's offset
    // from the comparison.
    select(reg::SRC_ZERO);
    const auto zero = measure();
    select(reg::SRC_INPUTS);
    const auto input = measure();
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(input[c].mean - zero[c].mean, kCalibratorVolts, 0.003) << "channel " << c + 1;
        EXPECT_LT(input[c].spread, 0.003) << "channel " << c + 1;
        EXPECT_GT(input[c].spread, 0.0) << "the module is not noiseless";
    }
}

TEST_F(BlockAcquisition, ReadingBeforeTheBlockIsCompleteReportsDataNotReady) {
    select(reg::SRC_INPUTS);
    ASSERT_EQ(vortuna_m_start(s_, 0), VI_SUCCESS);
    // At 1 ms a result, about ten of the 100 are there after 10 ms.
    clock_.sleepFor(std::chrono::milliseconds(10));
    ViInt32 ready = 0;
    ASSERT_EQ(vortuna_m_howmuch_data_q(s_, 0, &ready), VI_SUCCESS);
    EXPECT_GT(ready, 0);
    EXPECT_LT(ready, kBlock);
    std::vector<std::uint32_t> words(kBlock * 4);
    EXPECT_EQ(vortuna_m_read_block(s_, 1, kBlock, words.data()), static_cast<ViStatus>(0xBFFC0026));
}

TEST_F(BlockAcquisition, CalibratorChangesTakeEffectAtTheNextStart) {
    select(reg::SRC_INPUTS);
    const auto before = measure();
    bench_.bench().setCalibratorVolts(0, -2.0);
    const auto after = measure();
    // The same source is used both times, so the offset cancels. The drop of 7 V to -2 V means the
    // calibrator starts at 5 V.
    EXPECT_NEAR(after[0].mean - before[0].mean, -7.0, 0.003);
}

// --- events of the acquisition

struct Delivered {
    ViSession session = VI_NULL;
    std::vector<ViInt32> events;
};
// Global because the handler is a plain function that gets only a session and an event. Reset it
// before each phase that checks it.
Delivered gDelivered;

ViInt16 recordEvent(ViSession s, ViInt32 event) {
    gDelivered.session = s;
    gDelivered.events.push_back(event);
    return 1;
}

TEST_F(BlockAcquisition, EndOfBlockReachesTheHandlerWithTheSessionItWasInstalledOn) {
    ViSession rm = VI_NULL;
    ViSession driver = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, kVxiCarrier, VI_NO_LOCK, 0, &driver), VI_SUCCESS);
    ASSERT_EQ(vortuna_m_set_attribute(s_, VORTUNA_ATTR_DRIVER_HANDLE, driver), VI_SUCCESS);
    gDelivered = {};
    ASSERT_EQ(vortuna_m_handler(driver, recordEvent), VI_SUCCESS);

    // The first run has a handler but no config_event call, and must deliver nothing.
    ASSERT_EQ(vortuna_m_start(s_, 0), VI_SUCCESS);
    clock_.sleepFor(1s);
    ViInt16 acquiring = 1;
    ASSERT_EQ(vortuna_m_state(s_, 0, &acquiring), VI_SUCCESS);
    EXPECT_TRUE(gDelivered.events.empty()) << "delivery is off";

    ASSERT_EQ(vortuna_m_config_event(driver, 1), VI_SUCCESS);
    ViInt16 on = 0;
    // Set through driver and read back through s_, which shows that the two sessions share the
    // setting.
    ASSERT_EQ(vortuna_m_config_event_q(s_, 0, &on), VI_SUCCESS);
    EXPECT_EQ(on, 1);
    ASSERT_EQ(vortuna_m_start(s_, 0), VI_SUCCESS);
    clock_.sleepFor(1s);
    ASSERT_EQ(vortuna_m_state(s_, 0, &acquiring), VI_SUCCESS);
    EXPECT_EQ(gDelivered.events, std::vector<ViInt32>{tk6v::sim::SlotAcquisition::kEventEnd});
    EXPECT_EQ(gDelivered.session, driver);

    // Closing the session that installed the function stops the delivery.
    ASSERT_EQ(vortuna_m_close(driver), VI_SUCCESS);
    gDelivered = {};
    tk6v::sim::SlotAcquisition& acquisition = *bench_.bench().acquisition(0, 1);
    // Raised directly on the acquisition, so no further run is needed to show that the handler is
    // gone.
    acquisition.raiseEvent(tk6v::sim::SlotAcquisition::kEventEnd);
    EXPECT_TRUE(gDelivered.events.empty());
    viClose(rm);
}

// --- the default bench through a resource search

TEST(DefaultBench, ResourceSearchShowsEveryResourceOfEveryKind) {
    tk6v::sim::ScopedBench bench(std::make_unique<tk6v::sim::Bench>(tk6v::sim::defaultWorld(), ""));
    ViSession rm = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    // In a VISA expression "?*" matches any run of characters, so this finds every resource whose
    // name ends in INSTR. The first match is already in desc, which is why viFindNext is called
    // from the second one on.
    ASSERT_EQ(viFindRsrc(rm, "?*INSTR", &list, &count, desc), VI_SUCCESS);
    ASSERT_EQ(count, bench.bench().resources().size());
    std::set<ViUInt16> kinds;
    for (ViUInt32 i = 0; i < count; ++i) {
        if (i > 0) {
            ASSERT_EQ(viFindNext(list, desc), VI_SUCCESS);
        }
        EXPECT_EQ(desc, bench.bench().resources()[i].resource);
        ViSession vi = VI_NULL;
        ASSERT_EQ(viOpen(rm, desc, VI_NO_LOCK, 0, &vi), VI_SUCCESS) << desc;
        ViUInt16 intf = 0;
        ASSERT_EQ(viGetAttribute(vi, VI_ATTR_INTF_TYPE, &intf), VI_SUCCESS);
        kinds.insert(intf);
        viClose(vi);
    }
    EXPECT_EQ(kinds, (std::set<ViUInt16>{VI_INTF_GPIB, VI_INTF_VXI, VI_INTF_USB}));
    viClose(rm);
}

// --- the bench state across a restart

TEST(BenchRestart, EepromAndCalibratorSurviveReopeningTheBenchFromItsFiles) {
    const auto dir = std::filesystem::temp_directory_path() / ("tk6v-platform-restart-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left, for instance when a
    // failed ASSERT returned before the cleanup at the end.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const tk6v::sim::BenchLocation where{dir / "bench.json", dir / "bench.state.json"};
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // the bench is opened.
    std::ofstream(where.benchFile) << kBenchText;
    tk6v::clock::ManualClock clock;
    tk6v::clock::ScopedClock scopedClock(clock);
    const auto image = testImage();
    {
        // The inner scope destroys this bench before the second one opens, so what the second sees
        // has to come from the files. The manual clock lives outside both scopes.
        tk6v::sim::ScopedBench bench(tk6v::sim::Bench::open(where));
        ViSession carrier = VI_NULL;
        ViSession s = VI_NULL;
        ASSERT_EQ(vortuna_init(kVxiCarrier, 1, 1, &carrier), VI_SUCCESS);
        ASSERT_EQ(vortuna_m_init(carrier, 3, &s), VI_SUCCESS);
        writeImage(s, clock, *bench.bench().module(0, 3), image);
        bench.bench().setCalibratorVolts(0, 1.25);
        ASSERT_EQ(vortuna_close(carrier), VI_SUCCESS);
    }
    {
        tk6v::sim::ScopedBench bench(tk6v::sim::Bench::open(where));
        ViSession carrier = VI_NULL;
        ViSession s = VI_NULL;
        ASSERT_EQ(vortuna_init(kVxiCarrier, 1, 1, &carrier), VI_SUCCESS);
        ASSERT_EQ(vortuna_m_init(carrier, 3, &s), VI_SUCCESS);
        EXPECT_EQ(readImage(s, image.size()), image);
        EXPECT_DOUBLE_EQ(bench.bench().calibratorVolts(0), 1.25);
        ASSERT_EQ(vortuna_close(carrier), VI_SUCCESS);
    }
    std::filesystem::remove_all(dir);
}

} // namespace
