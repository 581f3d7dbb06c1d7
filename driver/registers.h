#pragma once
// The module's register map, relay patterns, range codes and clock constants:
// everything the driver writes to the hardware is named here.

#include <chrono>
#include <cstdint>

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

inline constexpr std::uint16_t kModelCodeMask = 0x00FF;
inline constexpr std::uint16_t kModelCode = 1;

// RGCOM1
inline constexpr std::uint16_t kRangeFieldBits = 2;
inline constexpr std::uint16_t kRangeFieldMask = 0x3;
inline constexpr std::uint16_t kSourceShift = 8;
inline constexpr std::uint16_t kSourceMask = 0x3F << kSourceShift;
inline constexpr std::uint16_t kExternalInputsOffBit = 1 << 12; // 0 while the inputs are connected
inline constexpr std::uint16_t kCom1ResetBit = 1 << 14;
// All channels on 10 V, every source bit set, bit 14 set: the state binding leaves.
inline constexpr std::uint16_t kCom1Bound = 0x7FFF;

// RGCOM2
inline constexpr std::uint16_t kDividerMask = 0x03FF;
inline constexpr std::uint16_t kEepromWriteEnable = 1 << 11;
inline constexpr std::uint16_t kSingleSampleMode = 1 << 12;
inline constexpr std::uint16_t kPrescaler = 1 << 13;
// Bits a sample-period change leaves as they are.
inline constexpr std::uint16_t kCom2KeptBySamplePeriod = (1 << 10) | (1 << 12) | (1 << 14) | (1 << 15);

// RGsum
inline constexpr std::uint16_t kSumMask = 0x01FF;
inline constexpr int kSumMin = 1;
inline constexpr int kSumMax = 511;

// RGINT and the session's event mask
inline constexpr std::uint16_t kIntEndFlag = 1 << 4;
inline constexpr std::uint16_t kEventUserFlag = 1 << 5;

// RGSTAT
inline constexpr std::uint16_t kStatFaultCode = 0x0F;
inline constexpr std::uint16_t kStatFaultFlag = 1 << 4;
inline constexpr std::uint16_t kStatMask = kStatFaultCode | kStatFaultFlag;

// Input source patterns, RGCOM1 bits 8-13 as a 6-bit value.
inline constexpr std::uint16_t SRC_INPUTS = 0x2F;
inline constexpr std::uint16_t SRC_ZERO = 0x1E;
inline constexpr std::uint16_t SRC_REF10 = 0x17;
inline constexpr std::uint16_t SRC_REF1 = 0x1B;
inline constexpr std::uint16_t SRC_REF01 = 0x1D;
inline constexpr std::uint16_t SRC_ALL = 0x3F;

// Range codes; the range index used by the conversion is the code minus 1.
inline constexpr int kRange0V1 = 1;
inline constexpr int kRange1V = 2;
inline constexpr int kRange10V = 3;
inline constexpr int kChannels = 4;
inline constexpr int kRanges = 3;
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
inline constexpr std::uint16_t kEeBothHigh = 0x000;
inline constexpr std::uint16_t kEeDataLow = 0x100;
inline constexpr std::uint16_t kEeClockLow = 0x400;
inline constexpr std::uint16_t kEeBothLow = 0x500;
inline constexpr std::uint16_t kEeDataIn = 0x100;
inline constexpr std::uint8_t kEepromWrite = 0xA0; // device 0x50, write
inline constexpr std::uint8_t kEepromRead = 0xA1;  // device 0x50, read
inline constexpr std::uint8_t kEepromFirstAddress = 0x00;
inline constexpr int kEepromPage = 8;
inline constexpr std::chrono::milliseconds kEepromWriteCycle{100};
inline constexpr int kCoeffImageBytes = 104;

// Gain windows by range index: lower and upper bound of the 10 V range, divided
// by 100, 10 or 1.
inline constexpr double kGainLow10V = 0.0009765625;
inline constexpr double kGainHigh10V = 0.0015869140625;
inline constexpr double kRangeDivisor[kRanges] = {100.0, 10.0, 1.0};
inline constexpr double kDefaultGain10V = 0.0013427734375;

inline constexpr char kDriverRevision[] = "1.6.0";
inline constexpr char kInstrumentRevision[] = "<not available>";

} // namespace tk6v::driver
