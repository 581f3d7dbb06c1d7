/*
 * Checks the module's register map through 16-bit bus accesses: which bits read back, the power-on
 * values, which offsets answer, and how injected faults and register contents act on the
 * conversion setup. Each test creates its own Module, so nothing carries over between cases and
 * every register starts from its power-on value. The table-driven tests write a value and compare
 * the read-back or the decoded ConversionSetup with the table. The last part repeats the
 * self-test's walking-one pattern and checks which faults it can detect.
 */
#include "sim/module/module.h"
#include "sim/module/registers.h"

#include <gtest/gtest.h>

namespace tk6v::sim {
namespace {

std::uint16_t readReg(Module& m, std::uint32_t offset) {
    // The preset value makes a read that reports ok without storing anything stand out. EXPECT is
    // used because GoogleTest's ASSERT macros need a function returning void; after a failed read
    // the preset is returned and the test goes on.
    std::uint16_t v = 0xDEAD;
    EXPECT_EQ(m.in16(offset, v), BusResult::ok) << "offset " << offset;
    return v;
}

struct ReadBackCase {
    const char* name;
    std::uint32_t offset;
    std::uint16_t written;
    std::uint16_t readBack;
};

void PrintTo(const ReadBackCase& c, std::ostream* os) {
    *os << c.name;
}

class RegisterReadBack : public ::testing::TestWithParam<ReadBackCase> {};

TEST_P(RegisterReadBack, ReadsBackOnlyItsImplementedBits) {
    const ReadBackCase& c = GetParam();
    Module m(idealModuleConfig());
    // Read-only and undecoded offsets must accept the write with ok too: inside the window the bus
    // answers even where no register keeps the value.
    ASSERT_EQ(m.out16(c.offset, c.written), BusResult::ok);
    EXPECT_EQ(readReg(m, c.offset), c.readBack);
}

// Written and read-back values differ where bits are missing: 0xFFFF in RGsum leaves 0x01FF, its
// nine bits. Offsets 0 and 12 lie inside the window but have no register, so they read as a
// floating bus.
INSTANTIATE_TEST_SUITE_P(Map, RegisterReadBack,
                         ::testing::Values(ReadBackCase{"RGCOM1_bit15_reads_0", reg::RGCOM1, 0xFFFF, 0x7FFF},
                                           ReadBackCase{"RGCOM1_ranges_and_sources", reg::RGCOM1, 0x6FEA, 0x6FEA},
                                           ReadBackCase{"RGCOM2_all_bits", reg::RGCOM2, 0xFFFF, 0xFFFF},
                                           ReadBackCase{"RGsum_nine_bits", reg::RGsum, 0xFFFF, 0x01FF},
                                           ReadBackCase{"RGsum_200", reg::RGsum, 200, 200},
                                           ReadBackCase{"RGMid_is_read_only", reg::RGMid, 0x1234, 0x0001},
                                           ReadBackCase{"RGSTAT_is_read_only", reg::RGSTAT, 0x001F, 0x0000},
                                           ReadBackCase{"RGINT_is_write_only", reg::RGINT, 0x001F, reg::kFloatingBus},
                                           ReadBackCase{"RGCLR_reads_0", reg::RGCLR, 0xFFFF, 0x0000},
                                           ReadBackCase{"undecoded_offset_0", 0, 0x1234, reg::kFloatingBus},
                                           ReadBackCase{"undecoded_offset_12", 12, 0x1234, reg::kFloatingBus}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleRegisters, PowerOnStateConnectsNoSourceAndSumsOneConversion) {
    Module m(idealModuleConfig());
    EXPECT_EQ(readReg(m, reg::RGMid), 0x0001);
    EXPECT_EQ(readReg(m, reg::RGCOM1), reg::com1::kSourceMask);
    EXPECT_EQ(readReg(m, reg::RGCOM2), 0x0000);
    // The start value is 1 and not 0, because a sum of 0 counts as 512 conversions.
    EXPECT_EQ(readReg(m, reg::RGsum), 1);
    EXPECT_EQ(readReg(m, reg::RGSTAT), 0);
    EXPECT_EQ(readReg(m, reg::RGEE), reg::ee::kData) << "released data line reads high";
    // RGINT reads as a floating bus, so its content has to be taken from registerValue() instead
    // of a bus read.
    EXPECT_EQ(m.registerValue(reg::RGINT), 0);
}

TEST(ModuleRegisters, PowerOnRestoresRegistersAfterUse) {
    Module m(idealModuleConfig());
    // Each value differs from the power-on state, so a register that powerOn() skipped would be
    // noticed.
    m.out16(reg::RGCOM1, 0x7FFF);
    m.out16(reg::RGsum, 200);
    m.out16(reg::RGINT, 0x10);
    m.powerOn();
    EXPECT_EQ(readReg(m, reg::RGCOM1), reg::com1::kSourceMask);
    EXPECT_EQ(readReg(m, reg::RGsum), 1);
    EXPECT_EQ(m.registerValue(reg::RGINT), 0);
}

TEST(ModuleRegisters, OffsetsOutsideTheWindowOrOddDoNotAnswer) {
    Module m(idealModuleConfig());
    std::uint16_t v = 0x5555;
    // Offsets 3 and 5 are odd and give misaligned; kWindowBytes is the first offset past the
    // window and gives unmapped.
    EXPECT_EQ(m.in16(3, v), BusResult::misaligned);
    EXPECT_EQ(m.out16(5, 0), BusResult::misaligned);
    EXPECT_EQ(m.in16(reg::kWindowBytes, v), BusResult::unmapped);
    EXPECT_EQ(m.out16(0x1000, 0), BusResult::unmapped);
    EXPECT_EQ(v, 0x5555) << "a failed read leaves the caller's value alone";
}

TEST(ModuleRegisters, ReadingRgclrClearsTheLatchedFault) {
    Module m(idealModuleConfig());
    // Only the overload bit is latched here; the general fault flag that RGSTAT shows beside it is
    // added by the module.
    m.latchFault(reg::stat::kFaultOverload);
    EXPECT_EQ(readReg(m, reg::RGSTAT), reg::stat::kFaultFlag | reg::stat::kFaultOverload);
    EXPECT_EQ(readReg(m, reg::RGSTAT), reg::stat::kFaultFlag | reg::stat::kFaultOverload)
        << "reading RGSTAT does not clear it";
    // The value is dropped because the read itself is what clears the fault.
    readReg(m, reg::RGCLR);
    EXPECT_EQ(readReg(m, reg::RGSTAT), 0);
}

TEST(ModuleRegisters, EepromWriteEnableOfRgcom2DrivesTheWriteProtectInput) {
    Module m(idealModuleConfig());
    EXPECT_TRUE(m.eeprom().writeProtected());
    // The extra low bits stay set in both writes, so only the enable bit can account for the
    // change of the write-protect input.
    m.out16(reg::RGCOM2, reg::com2::kEepromWriteEnable | 0x0007);
    EXPECT_FALSE(m.eeprom().writeProtected());
    m.out16(reg::RGCOM2, 0x0007);
    EXPECT_TRUE(m.eeprom().writeProtected());
}

TEST(ModuleRegisters, WrongModelCodeShowsInRgmid) {
    Module m(idealModuleConfig());
    m.setModelCode(2);
    EXPECT_EQ(readReg(m, reg::RGMid) & reg::kModelCodeMask, 2);
}

struct FaultCase {
    const char* name;
    std::uint32_t offset;
    // Initialised in the order used by the tables below: ignore writes, mask of bits stuck high,
    // mask of bits stuck low.
    RegisterFault fault;
    std::uint16_t written;
    std::uint16_t readBack;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class RegisterFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RegisterFaults, FaultShowsOnReadBack) {
    const FaultCase& c = GetParam();
    Module m(idealModuleConfig());
    // The fault is set after construction and before the write, so a register that ignores writes
    // keeps its power-on value: 1 for RGsum, 0x3F00 for RGCOM1.
    m.faults().at(c.offset) = c.fault;
    m.out16(c.offset, c.written);
    EXPECT_EQ(readReg(m, c.offset), c.readBack);
}

// A stuck mask changes only its own bits: 0x03FF with bit 9 stuck low reads 0x01FF. RGMid is
// read-only, so its 0x0003 is the fixed 0x0001 with bit 1 forced high.
INSTANTIATE_TEST_SUITE_P(
    Injected, RegisterFaults,
    ::testing::Values(FaultCase{"RGsum_ignores_writes", reg::RGsum, {true, 0, 0}, 200, 1},
                      FaultCase{"RGCOM1_ignores_writes", reg::RGCOM1, {true, 0, 0}, 0x2FFF, 0x3F00},
                      FaultCase{"RGCOM1_bit3_stuck_high", reg::RGCOM1, {false, 0x0008, 0}, 0x0000, 0x0008},
                      FaultCase{"RGCOM2_bit9_stuck_low", reg::RGCOM2, {false, 0, 0x0200}, 0x03FF, 0x01FF},
                      FaultCase{"RGsum_bit0_stuck_low", reg::RGsum, {false, 0, 0x0001}, 0x0001, 0x0000},
                      FaultCase{"RGMid_bit1_stuck_high", reg::RGMid, {false, 0x0002, 0}, 0, 0x0003}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModuleRegisters, StuckSumBitChangesWhatTheConvertersSum) {
    Module m(idealModuleConfig());
    m.faults().at(reg::RGsum).stuckLow = 0x0080;
    m.out16(reg::RGsum, 200); // 0b11001000: bit 7 lost
    // The fault must reach the converters and not just the read-back: 72 conversions are summed
    // instead of 200.
    EXPECT_EQ(m.conversionSetup().summed, 200 - 128);
}

struct SetupCase {
    const char* name;
    std::uint16_t com2;
    std::uint16_t sum;
    ConversionSetup expected;
};

void PrintTo(const SetupCase& c, std::ostream* os) {
    *os << c.name;
}

class ConversionSetupFromRegisters : public ::testing::TestWithParam<SetupCase> {};

TEST_P(ConversionSetupFromRegisters, DividerPrescalerSumAndSingleMode) {
    const SetupCase& c = GetParam();
    Module m(idealModuleConfig());
    // RGCOM2 supplies the divider, the prescaler and single mode, while RGsum supplies the count,
    // so both are written before the setup is decoded.
    m.out16(reg::RGCOM2, c.com2);
    m.out16(reg::RGsum, c.sum);
    const ConversionSetup s = m.conversionSetup();
    EXPECT_EQ(s.conversionTicks, c.expected.conversionTicks);
    EXPECT_EQ(s.summed, c.expected.summed);
    EXPECT_EQ(s.singleResult, c.expected.singleResult);
}

// A conversion takes 200 ticks times the low ten bits of RGCOM2 plus one: 0x0001 gives 400 and
// 0x03FF gives 204800. Bit 13 multiplies this by 100, so 0x200A gives 11 * 200 * 100 = 220000. Bit
// 12 selects single results, and a sum of 0 counts as 512.
INSTANTIATE_TEST_SUITE_P(Clock, ConversionSetupFromRegisters,
                         ::testing::Values(SetupCase{"d2_25us", 0x0001, 1, {400, 1, false}},
                                           SetupCase{"d8_100us_single_200", 0x1007, 200, {1600, 200, true}},
                                           SetupCase{"prescaled_d11", 0x200A, 3, {220000, 3, false}},
                                           SetupCase{"largest_divider", 0x03FF, 511, {1024 * 200, 511, false}},
                                           SetupCase{"sum_zero_wraps_to_512", 0x0000, 0, {200, 512, false}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tk6v::sim

namespace tk6v::sim {
namespace {

// The self-test's walking one over the lowest `bits` bits of a register.
bool walkingOnePasses(Module& m, std::uint32_t offset, int bits) {
    // For nine bits the mask is 0x01FF; bits above it are neither walked nor judged.
    const std::uint16_t mask = static_cast<std::uint16_t>((1u << bits) - 1);
    std::uint16_t last = 0;
    m.in16(offset, last);
    for (int i = 0; i < bits; ++i) {
        const std::uint16_t bit = static_cast<std::uint16_t>(1u << i);
        // Bits above the walk are written back as last read, so the rest of the register keeps its
        // setting. RGCOM1 starts at 0x3F00, which makes the first write 0x3F01.
        m.out16(offset, static_cast<std::uint16_t>((last & ~mask) | bit));
        m.in16(offset, last);
        // Comparing all walked bits, and not just the one set, also catches a neighbour that is
        // stuck high.
        if ((last & mask) != bit)
            return false;
    }
    return true;
}

struct WalkCase {
    const char* name;
    std::uint32_t offset;
    int bits;
    // An empty initialiser in the table means a healthy register.
    RegisterFault fault;
    bool passes;
};

void PrintTo(const WalkCase& c, std::ostream* os) {
    *os << c.name;
}

class WalkingOne : public ::testing::TestWithParam<WalkCase> {};

TEST_P(WalkingOne, SelfTestRegisterWalkFindsFaultyBits) {
    const WalkCase& c = GetParam();
    Module m(idealModuleConfig());
    m.faults().at(c.offset) = c.fault;
    EXPECT_EQ(walkingOnePasses(m, c.offset, c.bits), c.passes);
}

// A fault shows at the step that needs the other level. Bit 0 stuck high passes the first step and
// fails the second, reading 0x03 for 0x02; bit 8 stuck low fails only at the ninth. The stuck bit
// 14 of RGCOM1 lies above the eight walked bits, so the walk passes in spite of it.
INSTANTIATE_TEST_SUITE_P(
    SelfTest, WalkingOne,
    ::testing::Values(WalkCase{"RGsum_healthy", reg::RGsum, 9, {}, true},
                      WalkCase{"RGCOM1_healthy", reg::RGCOM1, 8, {}, true},
                      WalkCase{"RGCOM2_healthy", reg::RGCOM2, 10, {}, true},
                      WalkCase{"RGsum_bit8_stuck_low", reg::RGsum, 9, {false, 0, 0x0100}, false},
                      WalkCase{"RGCOM1_bit0_stuck_high", reg::RGCOM1, 8, {false, 0x0001, 0}, false},
                      WalkCase{"RGCOM2_ignores_writes", reg::RGCOM2, 10, {true, 0, 0}, false},
                      WalkCase{"RGCOM1_stuck_bit_above_the_walk", reg::RGCOM1, 8, {false, 0x4000, 0}, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tk6v::sim
