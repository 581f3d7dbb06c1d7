#pragma once
// Register map of the ТК6В module: 16-bit registers at even byte offsets of the
// slot's register window, with their bit fields. The model, its tests and the
// bench tools take every offset and mask from here.

#include <cstdint>

#include "math/coefficient_image.h"

namespace tk6v::sim::reg {

// The module decodes a 32-byte window; offsets beyond it do not answer.
inline constexpr std::uint32_t kWindowBytes = 32;

inline constexpr std::uint32_t RGMid = 2;   // read: bits 0..7 model code
inline constexpr std::uint32_t RGCOM1 = 4;  // read/write: ranges, source relays, bit 14
inline constexpr std::uint32_t RGCOM2 = 6;  // read/write: divider, EEPROM write enable, single mode, prescaler
inline constexpr std::uint32_t RGINT = 8;   // write: interrupt mask
inline constexpr std::uint32_t RGSTAT = 10; // read: fault code and fault flag
inline constexpr std::uint32_t RGEE = 14;   // read/write: EEPROM clock and data lines
inline constexpr std::uint32_t RGCLR = 16;  // read: clears the latched status
inline constexpr std::uint32_t RGsum = 18;  // read/write: conversions summed into one result

// What an undriven register (write-only or not decoded) reads as.
inline constexpr std::uint16_t kFloatingBus = 0xFFFF;

inline constexpr std::uint8_t kModelCodeTk6v = 1;
inline constexpr std::uint16_t kModelCodeMask = 0x00FF;

namespace com1 {
using coeff::kChannels;
inline constexpr std::uint16_t kRangeFieldMask = 0x3; // per channel, channel 1 in bits 0..1
inline constexpr unsigned rangeShift(int channelIndex) {
    return 2u * static_cast<unsigned>(channelIndex);
}
inline constexpr std::uint16_t kRangesMask = 0x00FF;
inline constexpr unsigned kSourceShift = 8;
inline constexpr std::uint16_t kSourceMask = 0x3F00;   // bits 8..13, a 0 closes a selection relay
inline constexpr std::uint16_t kSelectZero = 0x0100;   // bit 8 low: closed inputs
inline constexpr std::uint16_t kSelectRef01 = 0x0200;  // bit 9 low: the 0.095 V reference
inline constexpr std::uint16_t kSelectRef1 = 0x0400;   // bit 10 low: the 0.96 V reference
inline constexpr std::uint16_t kSelectRef10 = 0x0800;  // bit 11 low: the 9.45 V reference
inline constexpr std::uint16_t kSelectInputs = 0x1000; // bit 12 low: the external inputs
inline constexpr std::uint16_t kFrontRelay = 0x2000;   // bit 13 high: front connector relay closed
inline constexpr std::uint16_t kBit14 = 0x4000;        // set by the driver's reset
inline constexpr std::uint16_t kImplemented = 0x7FFF;  // bit 15 reads 0
} // namespace com1

// Source patterns as the 6-bit value of RGCOM1 bits 8..13.
inline constexpr std::uint16_t SRC_INPUTS = 0x2F;
inline constexpr std::uint16_t SRC_ZERO = 0x1E;
inline constexpr std::uint16_t SRC_REF10 = 0x17;
inline constexpr std::uint16_t SRC_REF1 = 0x1B;
inline constexpr std::uint16_t SRC_REF01 = 0x1D;
inline constexpr std::uint16_t SRC_ALL = 0x3F;

// Range codes of the 2-bit fields; the range index is the code minus 1.
inline constexpr std::uint16_t kRange01V = 1;
inline constexpr std::uint16_t kRange1V = 2;
inline constexpr std::uint16_t kRange10V = 3;

namespace com2 {
inline constexpr std::uint16_t kDividerMask = 0x03FF; // divider minus one
inline constexpr std::uint16_t kEepromWriteEnable = 0x0800;
inline constexpr std::uint16_t kSingleMode = 0x1000;
inline constexpr std::uint16_t kPrescaler = 0x2000; // conversion step x100
} // namespace com2

namespace clk {
inline constexpr std::int64_t kTicksPerSecond = 16'000'000; // carrier ticks
inline constexpr std::int64_t kBaseStepTicks = 200;         // 12.5 us
inline constexpr std::int64_t kPrescaledStepTicks = 20'000; // 1.25 ms
} // namespace clk

namespace intr {
inline constexpr std::uint16_t kSourceFlags = 0x000F;
inline constexpr std::uint16_t kEndFlag = 0x0010;
inline constexpr std::uint16_t kImplemented = 0x001F;
} // namespace intr

namespace stat {
inline constexpr std::uint16_t kFaultCodeMask = 0x000F;
inline constexpr std::uint16_t kFaultFlag = 0x0010;
// Fault codes latched by the module until RGCLR is read.
inline constexpr std::uint16_t kFaultOverrun = 1;  // a result was taken before its conversions were done
inline constexpr std::uint16_t kFaultOverload = 2; // a conversion saturated
} // namespace stat

namespace ee {
inline constexpr std::uint16_t kData = 0x0100;  // written 1 pulls the data line low; read: latched data level
inline constexpr std::uint16_t kClock = 0x0400; // written 1 pulls the clock line low
} // namespace ee

namespace sum {
inline constexpr std::uint16_t kMask = 0x01FF;
// The 9-bit counter wraps: 0 sums 512 conversions.
inline constexpr int kCountForZero = 512;
} // namespace sum

} // namespace tk6v::sim::reg
