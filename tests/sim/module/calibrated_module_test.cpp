// A typical module read the way the driver reads it: coefficients from its
// EEPROM image, zero offsets measured on closed inputs, codes converted as
// code x gain / N - zero.
#include "slot_bench.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace tk6v::sim {
namespace {

using namespace std::chrono_literals;
using testing::signExtend23;
using testing::SlotBench;

// Permissible errors in volts, indexed by range code minus 1.
constexpr double kPermissible[kRanges] = {0.0004, 0.003, 0.02};

// Word 0 of the image is skipped, then polarity varies fastest, range next and channel slowest.
// Channel index 1, range index 2, negative polarity is word 1 + 1 + 4 + 6 = 12, at byte 48.
// Building the word from bytes keeps the result independent of the host's byte order.
float storedGain(const SerialEeprom::Image& rom, int c, int r, int p) {
    const std::size_t at = 4 * static_cast<std::size_t>(1 + p + 2 * r + 6 * c);
    const std::uint32_t bits = static_cast<std::uint32_t>(rom[at]) | static_cast<std::uint32_t>(rom[at + 1]) << 8 |
                               static_cast<std::uint32_t>(rom[at + 2]) << 16 |
                               static_cast<std::uint32_t>(rom[at + 3]) << 24;
    return std::bit_cast<float>(bits);
}

// Converts codes with one fixed set of gains and with zeros that start at 0. Call measureZero()
// before relying on volts(), or the module's zero offsets stay in the readings.
class DriverView {
public:
    // Gains are copied once here, so a later change to the EEPROM does not reach this object.
    DriverView(SlotBench& b, bool useStoredGains) : b_(b) {
        for (int c = 0; c < kChannels; ++c)
            for (int r = 0; r < kRanges; ++r)
                for (int p = 0; p < kPolarities; ++p)
                    gain_[c][r][p] =
                        useStoredGains ? storedGain(b.module.eeprom().contents(), c, r, p) : kDefaultGain[r];
    }

    // One single-result measurement of the self-test: 100 us, 200 summed.
    std::array<double, kChannels> single(std::uint16_t pattern, std::uint16_t rangeCode) {
        b_.select(pattern, rangeCode);
        b_.clk.advance(200ms);
        b_.slot.setMode(SlotAcquisition::kModeSingle);
        b_.configure(8, 200, true);
        b_.slot.start();
        // 200 conversions of 100 us take 20 ms, so 22 ms lets the single result finish before it
        // is read.
        b_.clk.advance(22ms);
        RawSample raw{};
        b_.slot.readLast(raw, nullptr, nullptr);
        return volts(raw, rangeCode - 1, 200);
    }
    // single() already subtracts the present zero, so the reading is only what remains and has to
    // be added. With 0.002 V stored and 0.003 V really there, it reads 0.001 V and the sum becomes
    // 0.003 V. Assigning instead would spoil a second call.
    void measureZero() {
        for (std::uint16_t code = 1; code <= 3; ++code) {
            const auto reading = single(reg::SRC_ZERO, code);
            for (int c = 0; c < kChannels; ++c)
                zero_[c][code - 1] += reading[static_cast<std::size_t>(c)];
        }
    }
    // r is the table index, not the range code, and summed must equal the count the carrier was
    // set to, since it scales the code back to one conversion. The sign of the code selects the
    // polarity gain, and the zero, held in volts, is subtracted last.
    std::array<double, kChannels> volts(const RawSample& raw, int r, int summed) const {
        std::array<double, kChannels> v{};
        for (int c = 0; c < kChannels; ++c) {
            const std::int32_t code = signExtend23(raw[static_cast<std::size_t>(c)]);
            v[static_cast<std::size_t>(c)] =
                code * static_cast<double>(gain_[c][r][code < 0 ? 1 : 0]) / summed - zero_[c][r];
        }
        return v;
    }

private:
    SlotBench& b_;
    std::array<std::array<std::array<float, kPolarities>, kRanges>, kChannels> gain_{};
    RangeTable zero_{};
};

class CalibratedModule : public ::testing::TestWithParam<std::uint64_t> {};

// The closed-input windows check what is left after the zero has been subtracted, so measureZero()
// must run first.
TEST_P(CalibratedModule, ReferencesAndResidualZeroPassTheSelfTestWindows) {
    SlotBench b(typicalModuleConfig(GetParam()));
    b.allocate(16);
    DriverView driver(b, true);
    driver.measureZero();
    struct Window {
        std::uint16_t pattern;
        std::uint16_t code;
        double low;
        double high;
    };
    for (const Window& w : {Window{reg::SRC_REF10, 3, 9.38, 9.51}, Window{reg::SRC_REF1, 2, 0.95, 0.97},
                            Window{reg::SRC_REF01, 1, 0.0946, 0.0964}, Window{reg::SRC_ZERO, 1, -0.0002, 0.0002},
                            Window{reg::SRC_ZERO, 2, -0.0015, 0.0015}, Window{reg::SRC_ZERO, 3, -0.01, 0.01}})
        for (double v : driver.single(w.pattern, w.code)) {
            EXPECT_GE(v, w.low) << "range code " << w.code;
            EXPECT_LE(v, w.high) << "range code " << w.code;
        }
}

struct Point {
    std::uint16_t code;
    double volts;
};

constexpr Point kPoints[] = {{1, 0.1}, {1, -0.1}, {2, 1.0}, {2, -1.0}, {3, 10.0}, {3, -10.0}};

// The largest error of the mean of a 100-sample block over channels and points.
double worstBlockError(std::uint64_t seed, bool calibrated, int& failingChannels) {
    SlotBench b(typicalModuleConfig(seed));
    b.allocate(100);
    DriverView driver(b, calibrated);
    driver.measureZero();
    double worst = 0.0;
    failingChannels = 0;
    for (const Point& p : kPoints) {
        b.module.setInputVoltage(p.volts);
        b.select(reg::SRC_INPUTS, p.code);
        b.clk.advance(20ms);
        const auto block = b.block(100, 16, 1); // the measurement panel: 0.2 ms, 1 summed
        for (int c = 0; c < kChannels; ++c) {
            double sum = 0.0;
            for (const RawSample& s : block)
                sum += driver.volts(s, p.code - 1, 1)[static_cast<std::size_t>(c)];
            // Expresses the error as a fraction of the range's permissible error, so ranges can
            // share one maximum. A mean of 10.005 V at 10 V gives 0.005 / 0.02 = 0.25.
            const double error = std::abs(sum / 100.0 - p.volts) / kPermissible[p.code - 1];
            worst = std::max(worst, error);
            // Counts channel and point pairs, so one channel can count up to six times.
            if (error > 1.0)
                ++failingChannels;
        }
    }
    return worst;
}

TEST_P(CalibratedModule, StoredCoefficientsMeetThePermissibleErrorWithRoomToSpare) {
    int failing = 0;
    EXPECT_LT(worstBlockError(GetParam(), true, failing), 0.25);
    EXPECT_EQ(failing, 0);
}

// The zeros are still measured here, which leaves mainly the gain error. A gain 1 percent off
// shifts 10 V by 0.1 V, five times the permissible 0.02 V.
TEST_P(CalibratedModule, DefaultCoefficientsMissThePermissibleErrorOnSomeChannels) {
    int failing = 0;
    worstBlockError(GetParam(), false, failing);
    EXPECT_GT(failing, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, CalibratedModule, ::testing::Values(1u, 2u, 42u, 2026u));

} // namespace
} // namespace tk6v::sim
