// The bench's fault plan on VISA calls: the chosen call answers the chosen
// status without doing its work, and the count of open objects shows it.

#include <gtest/gtest.h>

#include "sim/visa/live_objects.h"
#include "tests/visa/visa_fixture.h"

namespace tk6v::visa::testing {
namespace {

using sim::CarrierFunction;

constexpr ViStatus kFault = static_cast<ViStatus>(0xBFFF003E); // VI_ERROR_IO
// The top bit is clear, so this status is positive, a completion with a warning; kFault has the
// bit set and is negative, an error.
constexpr ViStatus kWarning = static_cast<ViStatus>(0x3FFF0084);
constexpr const char* kVxi = "VXI0::3::INSTR";

class VisaFaults : public VisaTest {
protected:
    // The session is opened before a test plans its fault, so even a fault on viOpen cannot hit
    // this step.
    void SetUp() override {
        VisaTest::SetUp();
        vi_ = open(kVxi);
    }
    // A nonzero nth counts matching calls from 1 and hits that one alone, as OnlyTheNthCallFails
    // shows with 2. With the default 0 the first matching call is already hit.
    void fail(CarrierFunction call, ViStatus status, std::uint32_t nth = 0, std::string resource = "") {
        bench_.bench().addFault({call, status, nth, std::move(resource), 0});
    }
    ViSession vi_ = VI_NULL;
};

struct Step {
    ViSession rm;
    ViSession vi;
};

// One row plans a fault on call, runs act and compares both the status and the change in open
// objects. The act functions are plain pointers that get their handles through Step, so the table
// needs no fixture.
struct FaultCase {
    const char* name;
    CarrierFunction call;
    const char* resource; // the fault's restriction; empty: any
    ViStatus (*act)(const Step&);
    ViStatus expected;
    int liveDelta; // objects opened (or closed, negative) by the call
};

// GoogleTest finds this by argument lookup and prints the case name on failure instead of the raw
// bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

ViStatus openManager(const Step&) {
    ViSession rm = VI_NULL;
    return viOpenDefaultRM(&rm);
}
// No find list is asked for, so a search that succeeds leaves no object open. The row
// ManagerCallsMeetNoResourceFault relies on this with its delta of 0.
ViStatus findInstr(const Step& s) {
    return viFindRsrc(s.rm, "?*INSTR", nullptr, nullptr, nullptr);
}
// The search has to succeed before the faulted call is reached. Its list is left open on purpose
// of the count: the FindNext row expects a delta of 1.
ViStatus findNext(const Step& s) {
    ViFindList list = VI_NULL;
    char desc[VI_FIND_BUFLEN] = {};
    const ViStatus found = viFindRsrc(s.rm, "?*INSTR", &list, nullptr, desc);
    return found < 0 ? found : viFindNext(list, desc);
}
ViStatus openVxi(const Step& s) {
    ViSession vi = VI_NULL;
    return viOpen(s.rm, kVxi, VI_NO_LOCK, 0, &vi);
}
// Names a resource other than kVxi, so a fault restricted to kVxi must let this open through,
// leaving one more live object.
ViStatus openUsb(const Step& s) {
    ViSession vi = VI_NULL;
    return viOpen(s.rm, "USB0::0x1A2B::0x1004::RQ0522::INSTR", VI_NO_LOCK, 0, &vi);
}
ViStatus closeSession(const Step& s) {
    return viClose(s.vi);
}
ViStatus readTimeout(const Step& s) {
    ViUInt32 ms = 0;
    return viGetAttribute(s.vi, VI_ATTR_TMO_VALUE, &ms);
}
ViStatus storeUserData(const Step& s) {
    return viSetAttribute(s.vi, VI_ATTR_USER_DATA, 0x1234);
}
ViStatus lockExclusive(const Step& s) {
    return viLock(s.vi, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr);
}
// The lock comes first because unlocking a session that holds none is an error of its own and
// would hide the planned status. A failed lock is returned as it is.
ViStatus unlockAfterLock(const Step& s) {
    const ViStatus locked = viLock(s.vi, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr);
    return locked < 0 ? locked : viUnlock(s.vi);
}
ViStatus clearDevice(const Step& s) {
    return viClear(s.vi);
}
ViStatus query(const Step& s) {
    char reply[64] = {};
    return viQueryf(s.vi, "*IDN?\n", "%t", reply);
}

class VisaCallFault : public VisaFaults, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(VisaCallFault, AnswersThePlannedStatusInsteadOfTheWork) {
    const FaultCase& c = GetParam();
    fail(c.call, kFault, 0, c.resource);
    // Counted after the fault is planned and right before the act, so the difference belongs to
    // the act alone.
    const std::size_t before = liveObjectCount();

    EXPECT_EQ(c.act({rm_, vi_}), c.expected);

    // Both counts are made signed before subtracting, since an unsigned difference would wrap if
    // the act closed an object.
    EXPECT_EQ(static_cast<long>(liveObjectCount()) - static_cast<long>(before), c.liveDelta);
}

// A fault without a resource hits the call on any of them. With kVxi it hits viOpen of that name
// and calls on its session, but not viFindRsrc, which runs on the manager. A faulted Close has a
// delta of 0: the session stays open.
const FaultCase kFaultCases[] = {
    {"OpenDefaultRM", CarrierFunction::ViOpenDefaultRM, "", openManager, kFault, 0},
    {"FindRsrc", CarrierFunction::ViFindRsrc, "", findInstr, kFault, 0},
    {"FindNext", CarrierFunction::ViFindNext, "", findNext, kFault, 1},
    {"Open", CarrierFunction::ViOpen, "", openVxi, kFault, 0},
    {"OpenOfTheChosenResource", CarrierFunction::ViOpen, kVxi, openVxi, kFault, 0},
    {"OpenOfAnotherResource", CarrierFunction::ViOpen, kVxi, openUsb, VI_SUCCESS, 1},
    {"ManagerCallsMeetNoResourceFault", CarrierFunction::ViFindRsrc, kVxi, findInstr, VI_SUCCESS, 0},
    {"Close", CarrierFunction::ViClose, "", closeSession, kFault, 0},
    {"CloseOfTheChosenResource", CarrierFunction::ViClose, kVxi, closeSession, kFault, 0},
    {"GetAttribute", CarrierFunction::ViGetAttribute, "", readTimeout, kFault, 0},
    {"SetAttribute", CarrierFunction::ViSetAttribute, kVxi, storeUserData, kFault, 0},
    {"Lock", CarrierFunction::ViLock, "", lockExclusive, kFault, 0},
    {"Unlock", CarrierFunction::ViUnlock, "", unlockAfterLock, kFault, 0},
    {"Clear", CarrierFunction::ViClear, "", clearDevice, kFault, 0},
    {"Queryf", CarrierFunction::ViQueryf, "", query, kFault, 0},
};

INSTANTIATE_TEST_SUITE_P(Calls, VisaCallFault, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The plan names call 2, so the first and third reads succeed and only the middle one answers the
// fault.
TEST_F(VisaFaults, OnlyTheNthCallFails) {
    fail(CarrierFunction::ViGetAttribute, kFault, 2);
    ViUInt32 ms = 0;
    EXPECT_EQ(viGetAttribute(vi_, VI_ATTR_TMO_VALUE, &ms), VI_SUCCESS);
    EXPECT_EQ(viGetAttribute(vi_, VI_ATTR_TMO_VALUE, &ms), kFault);
    EXPECT_EQ(viGetAttribute(vi_, VI_ATTR_TMO_VALUE, &ms), VI_SUCCESS);
}

// The first store is done before the fault is planned. The plan covers viSetAttribute only, so the
// final read works and shows 0x55, not the refused 0x66.
TEST_F(VisaFaults, AFailedStoreLeavesTheValueAsItWas) {
    ASSERT_EQ(viSetAttribute(vi_, VI_ATTR_USER_DATA, 0x55), VI_SUCCESS);
    fail(CarrierFunction::ViSetAttribute, kFault);
    EXPECT_EQ(viSetAttribute(vi_, VI_ATTR_USER_DATA, 0x66), kFault);
    ViAttrState stored = 0;
    ASSERT_EQ(viGetAttribute(vi_, VI_ATTR_USER_DATA, &stored), VI_SUCCESS);
    EXPECT_EQ(stored, 0x55u);
}

// A planned status that is not an error does not replace the work. Reading 500 shows that the
// store took place although the caller was answered kWarning.
TEST_F(VisaFaults, AWarningIsAnsweredAfterTheWorkIsDone) {
    fail(CarrierFunction::ViSetAttribute, kWarning);
    EXPECT_EQ(viSetAttribute(vi_, VI_ATTR_TMO_VALUE, 500), kWarning);
    bench_.bench().clearFaults();
    ViUInt32 ms = 0;
    ASSERT_EQ(viGetAttribute(vi_, VI_ATTR_TMO_VALUE, &ms), VI_SUCCESS);
    EXPECT_EQ(ms, 500u);
}

// The handle is checked before the plan is applied: an unknown handle answers VI_ERROR_INV_OBJECT,
// not kFault.
TEST_F(VisaFaults, AnInvalidHandleIsStillReportedAsSuch) {
    fail(CarrierFunction::ViClose, kFault);
    EXPECT_EQ(viClose(static_cast<ViObject>(0xBEEF)), VI_ERROR_INV_OBJECT);
}

} // namespace
} // namespace tk6v::visa::testing
