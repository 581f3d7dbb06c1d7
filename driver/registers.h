#pragma once
// The module's register map, relay patterns, range codes and clock constants:
// everything the driver writes to the hardware is named here.

#include <chrono>
#include <cstdint>

#include "math/coefficient_image.h"
#include "visa.h"

namespace tk6v::driver {

// 16-bit registers, by byte offset in the slot.
namespace reg {
inline constexpr ViUInt32 RGMid = 2;   // read: bits 0-7 model code
inline constexpr ViUInt32 RGCOM1 = 4;  // r/w: ranges, input source, bit 14
inline constexpr ViUInt32 RGCOM2 = 6;  // r/w: divider, EEPROM write enable, single mode, prescaler
inline constexpr ViUInt32 RGINT = 8;   // write: interrupt mask
inline constexpr ViUInt32 RGSTAT = 10; // read: fault code and flag
inline constexpr ViUInt32 RGEE = 14;   // r/w: EEPROM clock and data lines
inline constexpr ViUInt32 RGCLR = 16;  // read: clears the acquisition state, value unused
inline constexpr ViUInt32 RGsum = 18;  // r/w: bits 0-8 conversions summed into one result
} // namespace reg

namespace model {
inline constexpr std::uint16_t kCodeMask = 0x00FF; // RGMid bits 0-7
inline constexpr std::uint16_t kCode = 1;
} // namespace model

// Range codes; the range index used by the conversion is the code minus 1.
inline constexpr int kRange0V1 = 1;
inline constexpr int kRange1V = 2;
inline constexpr int kRange10V = 3;
using coeff::kChannels;
inline constexpr int kRanges = 3;

// One bit a channel (index 0..3), as in the session's set-range record and RGINT.
constexpr std::uint16_t channelBit(int channelIndex) {
    return static_cast<std::uint16_t>(1u << channelIndex);
}
inline constexpr std::uint16_t kAllChannelBits = (1u << kChannels) - 1;

// Input source patterns, RGCOM1 bits 8-13 as a 6-bit value.
inline constexpr std::uint16_t SRC_INPUTS = 0x2F;
inline constexpr std::uint16_t SRC_ZERO = 0x1E;
inline constexpr std::uint16_t SRC_REF10 = 0x17;
inline constexpr std::uint16_t SRC_REF1 = 0x1B;
inline constexpr std::uint16_t SRC_REF01 = 0x1D;
inline constexpr std::uint16_t SRC_ALL = 0x3F;

namespace com1 {
// Each channel's range code in a 2-bit field, channel 1 in bits 0-1.
inline constexpr std::uint16_t kRangeFieldMask = 0x3;
constexpr unsigned rangeShift(int channelIndex) {
    return 2u * static_cast<unsigned>(channelIndex);
}
// The range field of one channel, in place, and that channel's field holding rangeCode.
constexpr std::uint16_t rangeFieldOf(int channelIndex) {
    return static_cast<std::uint16_t>(kRangeFieldMask << rangeShift(channelIndex));
}
constexpr std::uint16_t rangeField(int channelIndex, int rangeCode) {
    return static_cast<std::uint16_t>((rangeCode & kRangeFieldMask) << rangeShift(channelIndex));
}
constexpr int rangeCodeIn(std::uint16_t com1, int channelIndex) {
    return (com1 >> rangeShift(channelIndex)) & kRangeFieldMask;
}
// rangeCode in the field of every channel.
constexpr std::uint16_t allChannels(int rangeCode) {
    std::uint16_t v = 0;
    for (int c = 0; c < kChannels; ++c)
        v = static_cast<std::uint16_t>(v | rangeField(c, rangeCode));
    return v;
}
inline constexpr unsigned kSourceShift = 8;
inline constexpr std::uint16_t kSourceMask = 0x3F00; // bits 8-13, a 0 closes a selection relay
constexpr std::uint16_t sourceField(std::uint16_t pattern) {
    return static_cast<std::uint16_t>((pattern << kSourceShift) & kSourceMask);
}
inline constexpr std::uint16_t kExternalInputsOff = 0x1000; // bit 12: 0 while the inputs are connected
inline constexpr std::uint16_t kResetBit = 0x4000;          // bit 14, set by the reset
// All channels on 10 V, every source relay open, bit 14 set: the state binding leaves.
inline constexpr std::uint16_t kBound = allChannels(kRange10V) | sourceField(SRC_ALL) | kResetBit;
static_assert(kBound == 0x7FFF);
} // namespace com1

namespace com2 {
inline constexpr std::uint16_t kDividerMask = 0x03FF; // divider minus one
inline constexpr std::uint16_t kReserved10 = 0x0400;
inline constexpr std::uint16_t kEepromWriteEnable = 0x0800;
inline constexpr std::uint16_t kSingleMode = 0x1000;
inline constexpr std::uint16_t kPrescaler = 0x2000; // one divider step is 100 base steps
inline constexpr std::uint16_t kReserved14 = 0x4000;
inline constexpr std::uint16_t kReserved15 = 0x8000;
// Bits a sample-period change leaves as they are.
inline constexpr std::uint16_t kKeptBySamplePeriod = kReserved10 | kSingleMode | kReserved14 | kReserved15;
} // namespace com2

namespace sum {
inline constexpr std::uint16_t kMask = 0x01FF; // RGsum bits 0-8
inline constexpr int kMin = 1;
inline constexpr int kMax = 511;
} // namespace sum

namespace intr {
// RGINT: one source flag a channel (channelBit), then the end-of-acquisition flag.
inline constexpr std::uint16_t kEndFlag = 0x0010;
} // namespace intr
// The session's event mask beside the RGINT flags: the user's handler is installed.
inline constexpr std::uint16_t kEventUserFlag = 0x0020;

namespace stat {
inline constexpr std::uint16_t kFaultCode = 0x000F;
inline constexpr std::uint16_t kFaultFlag = 0x0010;
inline constexpr std::uint16_t kMask = kFaultCode | kFaultFlag;
} // namespace stat

// A sample as the carrier takes it: one 32-bit word a channel.
inline constexpr ViInt16 kSampleWords = 4;
inline constexpr ViInt16 kSampleWordBits = 32;

// Conversion clock: a base step of 12.5 us, 200 ticks of 16 MHz; with the
// prescaler one divider step is 100 base steps.
inline constexpr double kBaseStep = 12.5e-6;
inline constexpr std::int64_t kTicksPerSecond = 16'000'000;
inline constexpr std::int64_t kTicksPerStep = 200;
inline constexpr std::int64_t kPrescale = 100;
inline constexpr int kDividerLimit = 1023; // steps below this need no prescaler
inline constexpr double kPeriodMin = 2.49e-5;
inline constexpr double kPeriodMax = 1.0;
inline constexpr std::int64_t kFirstDelayExtraTicks = 399;
inline constexpr std::int64_t kMaxTicksPerResult = kTicksPerSecond; // one second

// Waits the relays and the converter need.
inline constexpr std::chrono::milliseconds kRelaySettle{20};
inline constexpr std::chrono::milliseconds kRelaySettleMeasure{200};
inline constexpr std::chrono::milliseconds kSingleMeasureWait{22};

// Every measurement of the self-test and of the zero offsets.
inline constexpr double kSelfTestPeriod = 100e-6;
inline constexpr int kSelfTestSumCount = 200;

// EEPROM lines in RGEE: bit 8 written 1 pulls data low, bit 10 written 1 pulls
// the clock low; bit 8 read is the data level latched at the last rising clock.
namespace ee {
inline constexpr std::uint16_t kDataLow = 0x100;  // bit 8 written
inline constexpr std::uint16_t kClockLow = 0x400; // bit 10 written
inline constexpr std::uint16_t kBothHigh = 0;
inline constexpr std::uint16_t kBothLow = kDataLow | kClockLow;
inline constexpr std::uint16_t kDataIn = 0x100; // bit 8 read
} // namespace ee
inline constexpr std::uint8_t kEepromWrite = 0xA0; // device 0x50, write
inline constexpr std::uint8_t kEepromRead = 0xA1;  // device 0x50, read
inline constexpr std::uint8_t kEepromFirstAddress = 0x00;
inline constexpr int kEepromPage = 8;
inline constexpr std::chrono::milliseconds kEepromWriteCycle{100};

inline constexpr char kDriverRevision[] = "1.6.0";
inline constexpr char kInstrumentRevision[] = "<not available>";

} // namespace tk6v::driver
