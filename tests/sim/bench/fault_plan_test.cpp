// The plan of carrier-library faults: which calls fail, with what, and when.

#include "sim/bench/fault_plan.h"

#include <gtest/gtest.h>

namespace tk6v::sim {
namespace {

// Checks FaultPlan by replaying short call sequences against it and comparing the status that
// onCall returns each time. The table cases load one CallFault with assign and then feed it calls
// in order, since a fault may depend on how many matching calls came before. Separate tests cover
// a second assign, the silent resources, and the mapping between CarrierFunction values and their
// text names.
constexpr std::int32_t kTimeout = static_cast<std::int32_t>(0xBFFF0015);

struct Call {
    CarrierFunction call;
    const char* carrier;
    int slot;
    // 0 means the plan lets the call through; another value is the injected status.
    std::int32_t expected;
};

struct PlanCase {
    const char* name;
    // Field order is call, status, nth, carrier, slot. Zero for nth means every matching call, ""
    // any carrier, and slot 0 any slot.
    CallFault fault;
    std::vector<Call> calls;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PlanCase.
void PrintTo(const PlanCase& c, std::ostream* os) {
    *os << c.name;
}

class FaultPlanCase : public ::testing::TestWithParam<PlanCase> {};

TEST_P(FaultPlanCase, FailsExactlyTheChosenCalls) {
    FaultPlan plan;
    plan.assign({GetParam().fault}, {});
    int i = 0;
    for (const Call& c : GetParam().calls)
        EXPECT_EQ(plan.onCall(c.call, c.carrier, c.slot), c.expected) << "call " << i++;
}

// Calls that don't match leave the count alone. With slot 3 and nth 2, the calls on slots 2, 3, 2,
// 3 give 0, 0, 0, -4, because only the second call on slot 3 completes the count. An nth fault
// fires once: after the third MOut16 returns -7, the fourth returns 0.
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
    {"OneSlotNeverReachesCallsOnTheCarrierSession",
     {CarrierFunction::MGetAttribute, -4, 0, "", 2},
     {{CarrierFunction::MGetAttribute, "A", 0, 0},
      {CarrierFunction::MGetAttribute, "A", 1, 0},
      {CarrierFunction::MGetAttribute, "A", 2, -4}}},
    {"OneCarrierNeverReachesCallsOfNoCarrier",
     {CarrierFunction::ErrorMessage, -6, 0, "A", 0},
     {{CarrierFunction::ErrorMessage, "", 0, 0}, {CarrierFunction::ErrorMessage, "A", 0, -6}}},
    {"AnyCarrierReachesCallsOfNoCarrier",
     {CarrierFunction::Init, -8, 0, "", 0},
     {{CarrierFunction::Init, "", 0, -8}, {CarrierFunction::Init, "B", 0, -8}}},
    {"WarningStatus",
     {CarrierFunction::Init, 0x3FFF0084, 1, "", 0},
     {{CarrierFunction::Init, "A", 0, 0x3FFF0084}, {CarrierFunction::Init, "A", 0, 0}}},
};

INSTANTIATE_TEST_SUITE_P(Plans, FaultPlanCase, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FaultPlan, AssignStartsTheCountsAfresh) {
    FaultPlan plan;
    plan.assign({{CarrierFunction::MIn16, -1, 2, "", 0}}, {});
    EXPECT_EQ(plan.onCall(CarrierFunction::MIn16, "A", 1), 0);
    // One matching call has already been counted. Had the count survived this assign, the next
    // call would be the second and return -1 too early.
    plan.assign({{CarrierFunction::MIn16, -1, 2, "", 0}}, {"USB0::1::INSTR"});
    EXPECT_EQ(plan.onCall(CarrierFunction::MIn16, "A", 1), 0);
    EXPECT_EQ(plan.onCall(CarrierFunction::MIn16, "A", 1), -1);
    EXPECT_TRUE(plan.isSilent("USB0::1::INSTR"));
    EXPECT_FALSE(plan.isSilent("USB0::2::INSTR"));
}

TEST(CarrierFunctionNames, RoundTripWithAndWithoutPrefix) {
    for (std::size_t i = 0; i < kCarrierFunctionNames.size(); ++i) {
        const auto call = static_cast<CarrierFunction>(i);
        EXPECT_EQ(callByName(callName(call)), call);
        if (!isVisaCall(call)) {
            // The prefix "vortuna_" is 8 characters long, so substr(8) leaves the short name,
            // which must find the same function.
            EXPECT_EQ(callByName(callName(call).substr(8)), call);
        }
    }
    EXPECT_EQ(callName(CarrierFunction::MReadPacket), "vortuna_m_read_packet");
    EXPECT_FALSE(callByName("vortuna_m_nothing"));
    EXPECT_FALSE(callByName(""));
}

TEST(CarrierFunctionNames, VisaCallsGoByTheirOwnNamesAndNameNoSlot) {
    EXPECT_EQ(callName(CarrierFunction::ViOpenDefaultRM), "viOpenDefaultRM");
    EXPECT_EQ(callByName("viSetAttribute"), CarrierFunction::ViSetAttribute);
    EXPECT_FALSE(callByName("vortuna_viOpen")) << "the carrier library's prefix is not theirs";
    EXPECT_FALSE(namesSlot(CarrierFunction::ViOpen));
    EXPECT_FALSE(isVisaCall(CarrierFunction::MReadPacket));
    EXPECT_TRUE(namesSlot(CarrierFunction::MReadPacket));
}

} // namespace
} // namespace tk6v::sim
