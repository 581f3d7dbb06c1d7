/*
 * Checks that a trace attached to a module keeps register accesses and carrier calls in one common
 * order, and can also list each kind separately. The module records its own accesses, while
 * carrier calls are added by hand.
 */
#include "sim/module/module.h"
#include "sim/module/trace.h"

#include <gtest/gtest.h>

namespace tk6v::sim {
namespace {

using Kind = RegisterAccess::Kind;

TEST(Trace, RecordsRegisterAccessesAndCarrierCallsInOrder) {
    Module m(idealModuleConfig());
    Trace trace;
    m.setTrace(&trace);
    std::uint16_t v = 0;
    m.out16(reg::RGsum, 200);
    trace.record(CarrierCall{"vortuna_m_start", "0", 0});
    m.in16(reg::RGsum, v);
    m.in16(3, v); // does not reach the module
    // Detaching comes before the last read, which therefore leaves no entry. The read at offset 3
    // is refused as misaligned, so three entries remain.
    m.setTrace(nullptr);
    m.in16(reg::RGsum, v);

    ASSERT_EQ(trace.size(), 3u);
    EXPECT_EQ(trace.registerAccesses(),
              (std::vector<RegisterAccess>{{reg::RGsum, Kind::write, 200}, {reg::RGsum, Kind::read, 200}}));
    EXPECT_EQ(trace.carrierCalls(), (std::vector<CarrierCall>{{"vortuna_m_start", "0", 0}}));
    EXPECT_EQ(describe(trace.entries()[0]), "W 18 0x00C8");
    EXPECT_EQ(describe(trace.entries()[1]), "vortuna_m_start(0) -> 0");
    EXPECT_EQ(describe(trace.entries()[2]), "R 18 0x00C8");
}

TEST(Trace, IgnoredWritesAreStillRecordedAsTheyCrossedTheBus) {
    Module m(idealModuleConfig());
    Trace trace;
    m.setTrace(&trace);
    // The trace holds the 0x2FFF that was sent, while the read shows the register's unchanged
    // 0x3F00.
    m.faults().at(reg::RGCOM1).ignoreWrites = true;
    m.out16(reg::RGCOM1, 0x2FFF);
    std::uint16_t v = 0;
    m.in16(reg::RGCOM1, v);
    EXPECT_EQ(trace.accessesTo(reg::RGCOM1),
              (std::vector<RegisterAccess>{{reg::RGCOM1, Kind::write, 0x2FFF}, {reg::RGCOM1, Kind::read, 0x3F00}}));
    trace.clear();
    EXPECT_EQ(trace.size(), 0u);
}

} // namespace
} // namespace tk6v::sim
