// The plan of carrier-library faults: which calls fail, with what, and when.

#include "sim/bench/fault_plan.h"

#include <gtest/gtest.h>

namespace tk6v::sim {
namespace {

constexpr std::int32_t kTimeout = static_cast<std::int32_t>(0xBFFF0015);

struct Call {
    CarrierFunction call;
    const char* carrier;
    int slot;
    std::int32_t expected;
};

struct PlanCase {
    const char* name;
    CallFault fault;
    std::vector<Call> calls;
};

class FaultPlanCase : public ::testing::TestWithParam<PlanCase> {};

TEST_P(FaultPlanCase, FailsExactlyTheChosenCalls) {
    FaultPlan plan;
    plan.add(GetParam().fault);
    int i = 0;
    for (const Call& c : GetParam().calls)
        EXPECT_EQ(plan.onCall(c.call, c.carrier, c.slot), c.expected) << "call " << i++;
}

const PlanCase kCases[] = {
    {"EveryCall",
     {CarrierFunction::MIn16, kTimeout, 0, "", 0},
     {{CarrierFunction::MIn16, "A", 1, kTimeout},
      {CarrierFunction::MOut16, "A", 1, 0},
      {CarrierFunction::MIn16, "B", 4, kTimeout}}},
    {"OnlyTheNthMatchingCall",
     {CarrierFunction::MOut16, -7, 3, "", 0},
     {{CarrierFunction::MOut16, "A", 1, 0},
      {CarrierFunction::MIn16, "A", 1, 0},
      {CarrierFunction::MOut16, "A", 1, 0},
      {CarrierFunction::MOut16, "A", 1, -7},
      {CarrierFunction::MOut16, "A", 1, 0}}},
    {"OneCarrierOnly",
     {CarrierFunction::MemQ, -3, 0, "B", 0},
     {{CarrierFunction::MemQ, "A", 0, 0}, {CarrierFunction::MemQ, "B", 0, -3}}},
    {"OneSlotOnlyCountsItsOwnCalls",
     {CarrierFunction::MStart, -4, 2, "", 3},
     {{CarrierFunction::MStart, "A", 2, 0},
      {CarrierFunction::MStart, "A", 3, 0},
      {CarrierFunction::MStart, "A", 2, 0},
      {CarrierFunction::MStart, "A", 3, -4}}},
    {"WarningStatus",
     {CarrierFunction::Init, 0x3FFF0084, 1, "", 0},
     {{CarrierFunction::Init, "A", 0, 0x3FFF0084}, {CarrierFunction::Init, "A", 0, 0}}},
};

INSTANTIATE_TEST_SUITE_P(Plans, FaultPlanCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FaultPlan, ClearRemovesOneCallsFaultsOrAll) {
    FaultPlan plan;
    plan.add({CarrierFunction::MIn16, -1, 0, "", 0});
    plan.add({CarrierFunction::MOut16, -2, 0, "", 0});
    plan.setSilent("USB0::1::INSTR", true);
    plan.clear(CarrierFunction::MIn16);
    EXPECT_EQ(plan.onCall(CarrierFunction::MIn16, "A", 1), 0);
    EXPECT_EQ(plan.onCall(CarrierFunction::MOut16, "A", 1), -2);
    EXPECT_TRUE(plan.isSilent("USB0::1::INSTR"));
    plan.clear();
    EXPECT_EQ(plan.onCall(CarrierFunction::MOut16, "A", 1), 0);
    EXPECT_FALSE(plan.isSilent("USB0::1::INSTR"));
}

TEST(FaultPlan, SilentBoxesAreListedOnce) {
    FaultPlan plan;
    plan.setSilent("USB0::1::INSTR", true);
    plan.setSilent("USB0::1::INSTR", true);
    EXPECT_EQ(plan.silentBoxes().size(), 1u);
    plan.setSilent("USB0::1::INSTR", false);
    EXPECT_FALSE(plan.isSilent("USB0::1::INSTR"));
}

TEST(CarrierFunctionNames, RoundTripWithAndWithoutPrefix) {
    for (std::size_t i = 0; i < kCarrierFunctionNames.size(); ++i) {
        const auto call = static_cast<CarrierFunction>(i);
        EXPECT_EQ(callByName(callName(call)), call);
        EXPECT_EQ(callByName(callName(call).substr(8)), call);
    }
    EXPECT_EQ(callName(CarrierFunction::MReadPacket), "vortuna_m_read_packet");
    EXPECT_FALSE(callByName("vortuna_m_nothing"));
    EXPECT_FALSE(callByName(""));
}

} // namespace
} // namespace tk6v::sim
