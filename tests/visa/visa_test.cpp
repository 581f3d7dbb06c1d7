/*
 * These tests pin down what the simulated VISA calls answer to a program: search, opening,
 * attributes, locks, formatted queries and the life of handles. Each test works through the
 * manager rm_ and the bench that VisaTest provides, opening its sessions with open(). Waits are
 * measured on the fixture's clock, so timeouts can be compared exactly. Parameterised suites pair
 * one test body with a table of inputs and expected statuses. Output buffers are often filled with
 * a marker first, so that a call which writes too much, or writes on failure, is noticed.
 */
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/visa/visa_fixture.h"

namespace {

using namespace std::chrono_literals;
using tk6v::visa::testing::VisaTest;

// Collects all matches through one find list. viFindRsrc gives the first name and the total, and
// each viFindNext gives one more: with a count of 3 the loop runs for i = 1 and 2, which makes
// three names.
std::vector<std::string> findAll(ViSession rm, const char* expr, ViStatus* status = nullptr) {
    std::vector<std::string> names;
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    const ViStatus st = viFindRsrc(rm, expr, &list, &count, desc);
    // The status is handed out before the early return, so a caller can tell a failed search from
    // its empty result. On failure desc is not read, as nothing may have been written to it.
    if (status != nullptr)
        *status = st;
    if (st < 0)
        return names;
    names.push_back(desc);
    for (ViUInt32 i = 1; i < count; ++i) {
        EXPECT_EQ(viFindNext(list, desc), VI_SUCCESS);
        names.push_back(desc);
    }
    // One step past the last name has to report that nothing is left; if count were too small,
    // this call would still find a resource.
    EXPECT_EQ(viFindNext(list, desc), VI_ERROR_RSRC_NFOUND);
    viClose(list);
    return names;
}

// --- resource search

TEST_F(VisaTest, InstrExpressionFindsExactlyTheInstrResourcesInBenchOrder) {
    // Comparing whole vectors checks order and number as well as names. The BUSY device belongs in
    // the list: a search reports it although opening it answers VI_ERROR_RSRC_BUSY.
    EXPECT_EQ(findAll(rm_, "?*INSTR"),
              (std::vector<std::string>{"VXI0::3::INSTR", "GPIB-VXI1::24::INSTR", "USB0::0x1A2B::0x1004::RQ0522::INSTR",
                                        "TCPIP0::10.0.0.7::inst0::INSTR", "GPIB0::22::INSTR", "ASRL1::INSTR",
                                        "PXI0::14::INSTR", "USB0::0x0001::0x0002::BUSY::INSTR"}));
}

TEST_F(VisaTest, SearchNarrowsByClassesAndAlternatives) {
    // The alternatives admit VXI0 and GPIB-VXI1, while GPIB0 and PXI0 fit neither of them.
    EXPECT_EQ(findAll(rm_, "(VXI|GPIB-VXI)[0-9]*::?*INSTR"),
              (std::vector<std::string>{"VXI0::3::INSTR", "GPIB-VXI1::24::INSTR"}));
    // The pattern is in lower case and the resource names in upper case, so this also checks that
    // letter case is ignored. The other USB device has BUSY where rq and digits are asked for.
    EXPECT_EQ(findAll(rm_, "usb?*::rq[0-9]+::instr"),
              (std::vector<std::string>{"USB0::0x1A2B::0x1004::RQ0522::INSTR"}));
    // The negated class rejects the first letters of the GPIB, USB, VXI and TCPIP names, which
    // leaves the ones that begin with A and P.
    EXPECT_EQ(findAll(rm_, "[^GUVT]?*"), (std::vector<std::string>{"ASRL1::INSTR", "PXI0::14::INSTR"}));
}

TEST_F(VisaTest, SearchReportsMalformedAndUnmatchedExpressions) {
    // Marker values, so that the checks below can tell a written output from one left alone. They
    // are read after the last of three failed searches: list and count have been set to zero,
    // while desc keeps its text.
    ViFindList list = 77;
    ViUInt32 count = 77;
    char desc[VI_FIND_BUFLEN] = "untouched";
    EXPECT_EQ(viFindRsrc(rm_, "?*INSTR[", &list, &count, desc), VI_ERROR_INV_EXPR);
    EXPECT_EQ(viFindRsrc(rm_, nullptr, &list, &count, desc), VI_ERROR_INV_EXPR);
    EXPECT_EQ(viFindRsrc(rm_, "LAN?*", &list, &count, desc), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(list, VI_NULL);
    EXPECT_EQ(count, 0u);
    EXPECT_STREQ(desc, "untouched");
}

TEST_F(VisaTest, SearchNeedsAResourceManager) {
    // The handle is valid, but it is a session and not a manager. The search answers the same
    // status as for a handle that does not exist.
    const ViSession vi = open("ASRL1::INSTR");
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    EXPECT_EQ(viFindRsrc(vi, "?*", &list, &count, desc), VI_ERROR_INV_OBJECT);
}

// --- opening

struct OpenCase {
    // The resource string given to viOpen, used as the failure message too. Several rows share one
    // string and differ in mode, so it does not identify a row by itself.
    const char* name;
    ViAccessMode mode;
    ViStatus status;
};

// Without this overload GoogleTest would print the struct as raw bytes.
void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

class VisaOpen : public VisaTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(VisaOpen, AnswersTheStatusOfTheName) {
    const auto& c = GetParam();
    // Starts as a value that is not VI_NULL, so a failed open passes only if it really writes
    // VI_NULL over it.
    ViSession vi = 99;
    EXPECT_EQ(viOpen(rm_, c.name, c.mode, 0, &vi), c.status) << c.name;
    if (c.status < 0)
        EXPECT_EQ(vi, VI_NULL);
    else
        EXPECT_NE(vi, VI_NULL);
}

// The rows fall into groups. Spellings that leave out the board number or the class, add a zero
// field or change letter case still open, but USB interface 1 is not found. Mode 8 and both lock
// bits together are invalid modes. A string with no address, an empty field, a leading digit or a
// blank inside a field is a malformed name, which is a different answer from a well-formed name
// that the bench lacks.
INSTANTIATE_TEST_SUITE_P(
    Cases, VisaOpen,
    ::testing::Values(OpenCase{"VXI0::3::INSTR", VI_NO_LOCK, VI_SUCCESS},
                      OpenCase{"vxi0::3::instr", VI_NO_LOCK, VI_SUCCESS},
                      OpenCase{"VXI::3::INSTR", VI_NO_LOCK, VI_SUCCESS}, OpenCase{"GPIB0::22", VI_NO_LOCK, VI_SUCCESS},
                      OpenCase{"GPIB0::22::0::INSTR", VI_NO_LOCK, VI_SUCCESS},
                      OpenCase{"USB0::0x1A2B::0x1004::RQ0522::0::INSTR", VI_NO_LOCK, VI_SUCCESS},
                      OpenCase{"USB::0x1a2b::0x1004::rq0522", VI_NO_LOCK, VI_SUCCESS},
                      OpenCase{"USB0::0x1A2B::0x1004::RQ0522::1::INSTR", VI_NO_LOCK, VI_ERROR_RSRC_NFOUND},
                      OpenCase{"VXI0::3::INSTR", VI_EXCLUSIVE_LOCK, VI_SUCCESS},
                      OpenCase{"VXI0::9::INSTR", VI_NO_LOCK, VI_ERROR_RSRC_NFOUND},
                      OpenCase{"USB0::0x0001::0x0002::BUSY::INSTR", VI_NO_LOCK, VI_ERROR_RSRC_BUSY},
                      OpenCase{"VXI0::3::INSTR", 8, VI_ERROR_INV_ACC_MODE},
                      OpenCase{"VXI0::3::INSTR", VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK, VI_ERROR_INV_ACC_MODE},
                      OpenCase{"", VI_NO_LOCK, VI_ERROR_INV_RSRC_NAME},
                      OpenCase{"VXI0", VI_NO_LOCK, VI_ERROR_INV_RSRC_NAME},
                      OpenCase{"VXI0::::INSTR", VI_NO_LOCK, VI_ERROR_INV_RSRC_NAME},
                      OpenCase{"0VXI::3::INSTR", VI_NO_LOCK, VI_ERROR_INV_RSRC_NAME},
                      OpenCase{"VXI0::3 ::INSTR", VI_NO_LOCK, VI_ERROR_INV_RSRC_NAME}));

TEST_F(VisaTest, AnotherSpellingOpensTheResourceAsTheBenchNamesIt) {
    // The session reports the bench's own spelling, not the one it was opened with, so names read
    // back can be compared with search results.
    const ViSession vi = open("gpib0::22::0");
    char name[256];
    ASSERT_EQ(viGetAttribute(vi, VI_ATTR_RSRC_NAME, name), VI_SUCCESS);
    EXPECT_STREQ(name, "GPIB0::22::INSTR");
}

// The lock belongs to another session, so the open has to wait for it. The clock must move by
// exactly the 300 given to viOpen, and the failed open must replace the 5 in vi by VI_NULL.
TEST_F(VisaTest, ExclusiveOpenWaitsTheOpenTimeoutForAnotherSessionsLock) {
    const ViSession holder = open("VXI0::3::INSTR");
    ASSERT_EQ(viLock(holder, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
    ViSession vi = 5;
    const auto before = clock_.now();
    EXPECT_EQ(viOpen(rm_, "VXI0::3::INSTR", VI_EXCLUSIVE_LOCK, 300, &vi), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(clock_.now() - before, 300ms);
    EXPECT_EQ(vi, VI_NULL);
}

// --- attributes

struct AttrCase {
    const char* resource;
    ViAttr attr;
    ViStatus status;
    std::uint32_t value; // compared over the attribute's width when the status is not an error
    // Bytes the call may write, 2 or 4. Rows that expect an error carry 0, as nothing is written
    // then.
    std::size_t width;
};

void PrintTo(const AttrCase& c, std::ostream* os) {
    *os << c.resource << " attr 0x" << std::hex << c.attr;
}

class VisaAttribute : public VisaTest, public ::testing::WithParamInterface<AttrCase> {};

// Checks two things at once: the value itself, and that not one byte beyond its width is touched.
// A caller that passes a 16-bit variable depends on the second.
TEST_P(VisaAttribute, GivesTheValueInItsOwnWidthOrTheStatus) {
    const auto& c = GetParam();
    const ViSession vi = open(c.resource);
    std::array<unsigned char, 16> buffer;
    buffer.fill(0xAA);
    EXPECT_EQ(viGetAttribute(vi, c.attr, buffer.data()), c.status);
    // After an error the whole buffer must still hold the marker. After a 2-byte success the check
    // runs over bytes 2 to 15.
    const std::size_t written = c.status < 0 ? 0 : c.width;
    for (std::size_t i = written; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], 0xAA) << "byte " << i << " written";
    // Warnings are positive and take this branch too, because they come with a value.
    if (c.status >= 0) {
        std::uint32_t value = 0;
        // A 2-byte value is copied through a variable of its own size. Four bytes would take in
        // the marker: slot 5 would read as 0xAAAA0005 on a little-endian machine.
        if (c.width == 2) {
            std::uint16_t v16;
            std::memcpy(&v16, buffer.data(), 2);
            value = v16;
        } else {
            std::memcpy(&value, buffer.data(), 4);
        }
        EXPECT_EQ(value, c.value);
    }
}

// The slot of GPIB-VXI1 answers a positive status with the value 0xFFFF, so that value is compared
// like any other. Elsewhere a resource without the attribute answers VI_ERROR_NSUP_ATTR, for
// instance a slot on USB or GPIB, and so does an id that no row supports.
INSTANTIATE_TEST_SUITE_P(
    Cases, VisaAttribute,
    ::testing::Values(AttrCase{"VXI0::3::INSTR", VI_ATTR_INTF_TYPE, VI_SUCCESS, VI_INTF_VXI, 2},
                      AttrCase{"VXI0::3::INSTR", VI_ATTR_SLOT, VI_SUCCESS, 5, 2},
                      AttrCase{"VXI0::3::INSTR", VI_ATTR_MANF_ID, VI_SUCCESS, 0x0F5C, 2},
                      AttrCase{"VXI0::3::INSTR", VI_ATTR_MODEL_CODE, VI_SUCCESS, 0x210D, 2},
                      AttrCase{"VXI0::3::INSTR", VI_ATTR_MAINFRAME_LA, VI_SUCCESS, 0, 2},
                      AttrCase{"VXI0::3::INSTR", VI_ATTR_VXI_LA, VI_SUCCESS, 3, 2},
                      AttrCase{"VXI0::3::INSTR", VI_ATTR_INTF_NUM, VI_SUCCESS, 0, 2},
                      AttrCase{"VXI0::3::INSTR", VI_ATTR_TMO_VALUE, VI_SUCCESS, 2000, 4},
                      AttrCase{"VXI0::3::INSTR", VI_ATTR_RSRC_LOCK_STATE, VI_SUCCESS, VI_NO_LOCK, 4},
                      AttrCase{"VXI0::3::INSTR", VI_ATTR_TCPIP_ADDR, VI_ERROR_NSUP_ATTR, 0, 0},
                      AttrCase{"VXI0::3::INSTR", 0x3FFF0FFF, VI_ERROR_NSUP_ATTR, 0, 0},
                      AttrCase{"GPIB-VXI1::24::INSTR", VI_ATTR_INTF_TYPE, VI_SUCCESS, VI_INTF_GPIB_VXI, 2},
                      AttrCase{"GPIB-VXI1::24::INSTR", VI_ATTR_SLOT, 0x3FFF0084, 0xFFFF, 2},
                      AttrCase{"GPIB-VXI1::24::INSTR", VI_ATTR_MAINFRAME_LA, VI_SUCCESS, 128, 2},
                      AttrCase{"GPIB-VXI1::24::INSTR", VI_ATTR_VXI_LA, VI_SUCCESS, 0xFFFF, 2},
                      AttrCase{"GPIB-VXI1::24::INSTR", VI_ATTR_INTF_NUM, VI_SUCCESS, 1, 2},
                      AttrCase{"USB0::0x1A2B::0x1004::RQ0522::INSTR", VI_ATTR_INTF_TYPE, VI_SUCCESS, VI_INTF_USB, 2},
                      AttrCase{"USB0::0x1A2B::0x1004::RQ0522::INSTR", VI_ATTR_MANF_ID, VI_SUCCESS, 0x1A2B, 2},
                      AttrCase{"USB0::0x1A2B::0x1004::RQ0522::INSTR", VI_ATTR_SLOT, VI_ERROR_NSUP_ATTR, 0, 0},
                      AttrCase{"USB0::0x1A2B::0x1004::RQ0522::INSTR", VI_ATTR_MAINFRAME_LA, VI_ERROR_NSUP_ATTR, 0, 0},
                      AttrCase{"TCPIP0::10.0.0.7::inst0::INSTR", VI_ATTR_INTF_TYPE, VI_SUCCESS, VI_INTF_TCPIP, 2},
                      AttrCase{"TCPIP0::10.0.0.7::inst0::INSTR", VI_ATTR_MANF_ID, VI_ERROR_NSUP_ATTR, 0, 0},
                      AttrCase{"GPIB0::22::INSTR", VI_ATTR_INTF_TYPE, VI_SUCCESS, VI_INTF_GPIB, 2},
                      AttrCase{"GPIB0::22::INSTR", VI_ATTR_SLOT, VI_ERROR_NSUP_ATTR, 0, 0},
                      AttrCase{"ASRL1::INSTR", VI_ATTR_INTF_TYPE, VI_SUCCESS, VI_INTF_ASRL, 2},
                      AttrCase{"ASRL1::INSTR", VI_ATTR_INTF_NUM, VI_SUCCESS, 1, 2},
                      AttrCase{"PXI0::14::INSTR", VI_ATTR_SLOT, VI_SUCCESS, 0, 2},
                      AttrCase{"PXI0::14::INSTR", VI_ATTR_VXI_LA, VI_ERROR_NSUP_ATTR, 0, 0}));

// Text attributes are written as terminated strings into a buffer that the caller must make large
// enough, since the call is given no size. The name comes back in the bench's spelling although
// the session was opened in lower case.
TEST_F(VisaTest, TextAttributesFillTheBuffer) {
    const ViSession tcpip = open("tcpip0::10.0.0.7::inst0::instr");
    char text[256];
    ASSERT_EQ(viGetAttribute(tcpip, VI_ATTR_TCPIP_ADDR, text), VI_SUCCESS);
    EXPECT_STREQ(text, "10.0.0.7");
    ASSERT_EQ(viGetAttribute(tcpip, VI_ATTR_RSRC_NAME, text), VI_SUCCESS);
    EXPECT_STREQ(text, "TCPIP0::10.0.0.7::inst0::INSTR");
}

// Checked while compiling: the plain id must follow the pointer size of the build, since the fault
// tests store through it and read back into a ViAttrState.
static_assert(VI_ATTR_USER_DATA_32 == 0x3FFF0007 && VI_ATTR_USER_DATA_64 == 0x3FFF000A);
static_assert(VI_ATTR_USER_DATA == (sizeof(void*) == 8 ? VI_ATTR_USER_DATA_64 : VI_ATTR_USER_DATA_32),
              "the plain user-data id is the one as wide as a pointer");

struct UserDataCase {
    const char* name;
    ViAttr attr;
    std::size_t width; // bytes a read writes and a store keeps
};

void PrintTo(const UserDataCase& c, std::ostream* os) {
    *os << c.name;
}

class VisaUserData : public VisaTest, public ::testing::WithParamInterface<UserDataCase> {
protected:
    // What a read of the attribute writes into a buffer of 0xAB bytes.
    std::array<unsigned char, 16> readBack(ViObject object) {
        // Sixteen bytes are twice the wider attribute, so there is always room behind the value in
        // which an overrun shows.
        std::array<unsigned char, 16> buffer;
        buffer.fill(0xAB);
        EXPECT_EQ(viGetAttribute(object, GetParam().attr, buffer.data()), VI_SUCCESS);
        return buffer;
    }
};

// Both ids run through the same steps. At width 8 the full constant comes back; at width 4 only
// its low half does, 0x1122334455667788 & 0xFFFFFFFF = 0x55667788. The bytes behind the width must
// still be 0xAB.
TEST_P(VisaUserData, KeepsAndWritesExactlyItsStandardWidth) {
    const ViSession a = open("VXI0::3::INSTR");
    // A second session on the same resource. It shows that the value belongs to the session and
    // not to the device.
    const ViSession b = open("VXI0::3::INSTR");
    constexpr std::uint64_t kValue = 0x1122334455667788u;
    ASSERT_EQ(viSetAttribute(a, GetParam().attr, static_cast<ViAttrState>(kValue)), VI_SUCCESS);

    const auto got = readBack(a);
    // Zero at the start, because at width 4 the copy fills only four of its eight bytes.
    std::uint64_t value = 0;
    std::memcpy(&value, got.data(), GetParam().width);
    const std::uint64_t kept = GetParam().width == 8 ? kValue : kValue & 0xFFFFFFFFu;
    EXPECT_EQ(value, kept);
    for (std::size_t i = GetParam().width; i < got.size(); ++i)
        EXPECT_EQ(got[i], 0xAB) << "byte " << i << " written beyond the attribute's width";

    // The other session and the manager both accept the read and must give zero bytes: the store
    // reached neither of them, and the initial value is 0.
    for (ViObject untouched : {ViObject{b}, ViObject{rm_}}) {
        const auto other = readBack(untouched);
        for (std::size_t i = 0; i < GetParam().width; ++i)
            EXPECT_EQ(other[i], 0) << "byte " << i << " of another object's value";
    }
}

INSTANTIATE_TEST_SUITE_P(Ids, VisaUserData,
                         ::testing::Values(UserDataCase{"Bits32", VI_ATTR_USER_DATA_32, 4},
                                           UserDataCase{"Bits64", VI_ATTR_USER_DATA_64, 8}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SetCase {
    ViAttr attr;
    ViAttrState value;
    ViStatus status;
};

// Prints the id and the value in decimal, which is enough to find the row.
void PrintTo(const SetCase& c, std::ostream* os) {
    *os << "attribute " << c.attr << " value " << c.value;
}

class VisaSetAttribute : public VisaTest, public ::testing::WithParamInterface<SetCase> {};

// Only the status is compared. That a successful store really changes the value is checked by the
// user-data test.
TEST_P(VisaSetAttribute, RefusesWhatCannotBeSet) {
    const ViSession vi = open("VXI0::3::INSTR");
    EXPECT_EQ(viSetAttribute(vi, GetParam().attr, GetParam().value), GetParam().status);
}

// The timeout is 32 bits wide, so 0x1FFFFFFFF must be refused; cutting it down would silently
// store 0xFFFFFFFF. An attribute that the session has but does not let change is read-only, while
// one it does not have, such as the TCP/IP address on a VXI session, is unsupported.
INSTANTIATE_TEST_SUITE_P(
    Cases, VisaSetAttribute,
    ::testing::Values(SetCase{VI_ATTR_TMO_VALUE, 5000, VI_SUCCESS},
                      SetCase{VI_ATTR_TMO_VALUE, ViAttrState{0x1FFFFFFFF}, VI_ERROR_NSUP_ATTR_STATE},
                      SetCase{VI_ATTR_SLOT, 3, VI_ERROR_ATTR_READONLY},
                      SetCase{VI_ATTR_INTF_TYPE, 2, VI_ERROR_ATTR_READONLY},
                      SetCase{VI_ATTR_RSRC_NAME, 0, VI_ERROR_ATTR_READONLY},
                      SetCase{VI_ATTR_TCPIP_ADDR, 0, VI_ERROR_NSUP_ATTR}, SetCase{0x3FFF0FFF, 0, VI_ERROR_NSUP_ATTR}));

// A manager has no interface type to report, yet it does accept a timeout.
TEST_F(VisaTest, ManagerCarriesNoInstrumentAttributes) {
    ViUInt16 intf = 0;
    EXPECT_EQ(viGetAttribute(rm_, VI_ATTR_INTF_TYPE, &intf), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(viSetAttribute(rm_, VI_ATTR_TMO_VALUE, 100), VI_SUCCESS);
}

// Manager and find list are valid objects, so device calls on them answer that the operation is
// unsupported, not that the handle is invalid. The list refuses even the user data that a manager
// keeps.
TEST_F(VisaTest, ManagersAndFindListsDoNoDeviceOperations) {
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    ASSERT_EQ(viFindRsrc(rm_, "?*", &list, &count, desc), VI_SUCCESS);
    for (ViObject o : {ViObject{rm_}, ViObject{list}}) {
        EXPECT_EQ(viLock(o, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_ERROR_NSUP_OPER);
        EXPECT_EQ(viUnlock(o), VI_ERROR_NSUP_OPER);
        EXPECT_EQ(viClear(o), VI_ERROR_NSUP_OPER);
        EXPECT_EQ(viQueryf(o, "*IDN?\n", "%t", desc), VI_ERROR_NSUP_OPER);
    }
    ViAttrState data = 0;
    EXPECT_EQ(viGetAttribute(list, VI_ATTR_USER_DATA, &data), VI_ERROR_NSUP_ATTR);
}

// --- locks

class VisaLock : public VisaTest {
protected:
    // Both sessions name the same resource, since locks are contended per resource. Each test
    // starts with neither of them holding a lock.
    void SetUp() override {
        VisaTest::SetUp();
        a_ = open("USB0::0x1A2B::0x1004::RQ0522::INSTR");
        b_ = open("USB0::0x1A2B::0x1004::RQ0522::INSTR");
    }
    ViSession a_ = VI_NULL;
    ViSession b_ = VI_NULL;
};

// The first attempt waits its full 2000 ms. The second asks for no wait, and as before is not
// taken again, the total of still 2000 ms shows that it added nothing.
TEST_F(VisaLock, AnotherSessionsExclusiveLockTimesOutOnTheClock) {
    ASSERT_EQ(viLock(a_, VI_EXCLUSIVE_LOCK, 2000, nullptr, nullptr), VI_SUCCESS);
    const auto before = clock_.now();
    EXPECT_EQ(viLock(b_, VI_EXCLUSIVE_LOCK, 2000, nullptr, nullptr), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(clock_.now() - before, 2000ms);
    EXPECT_EQ(viLock(b_, VI_EXCLUSIVE_LOCK, VI_TMO_IMMEDIATE, nullptr, nullptr), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(clock_.now() - before, 2000ms);
}

// The lock stops b_ from clearing and querying, but attributes stay readable. The state read
// through b_ is that of the resource: it shows the exclusive lock although a_ holds it. The holder
// itself is not hindered.
TEST_F(VisaLock, LockedResourceRefusesTheOtherSessionsIoButNotItsAttributes) {
    ASSERT_EQ(viLock(a_, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
    char reply[256];
    EXPECT_EQ(viClear(b_), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(viQueryf(b_, "*IDN?\n", "%t", reply), VI_ERROR_RSRC_LOCKED);
    ViAccessMode state = VI_NO_LOCK;
    EXPECT_EQ(viGetAttribute(b_, VI_ATTR_RSRC_LOCK_STATE, &state), VI_SUCCESS);
    EXPECT_EQ(state, VI_EXCLUSIVE_LOCK);
    EXPECT_EQ(viClear(a_), VI_SUCCESS);
    EXPECT_EQ(viQueryf(a_, "*IDN?\n", "%t", reply), VI_SUCCESS);
}

// Traced by count: two locks make 2, the first unlock leaves 1 and b_ is still refused, the second
// leaves 0. A third unlock finds nothing to release and is an error, and b_ can then take the
// lock.
TEST_F(VisaLock, NestedLocksNeedAsManyUnlocks) {
    ASSERT_EQ(viLock(a_, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
    EXPECT_EQ(viLock(a_, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS_NESTED_EXCLUSIVE);
    EXPECT_EQ(viUnlock(a_), VI_SUCCESS);
    EXPECT_EQ(viLock(b_, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(viUnlock(a_), VI_SUCCESS);
    EXPECT_EQ(viUnlock(a_), VI_ERROR_SESN_NLOCKED);
    EXPECT_EQ(viLock(b_, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
}

// No unlock is made before the close. If the lock outlived its session, b_ could not get it and
// nobody could release it.
TEST_F(VisaLock, ClosingTheHolderReleasesItsLock) {
    ASSERT_EQ(viLock(a_, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(viClose(a_), VI_SUCCESS);
    EXPECT_EQ(viLock(b_, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
}

// The key decides who may join. b_ gives the same key, joins and may then do I/O; c gives another
// key, or asks for an exclusive lock, and is refused. Having no share in the lock, c is also kept
// from clearing the device.
TEST_F(VisaLock, SharedLockAdmitsTheSessionsThatKnowTheKey) {
    const ViSession c = open("USB0::0x1A2B::0x1004::RQ0522::INSTR");
    char key[VI_FIND_BUFLEN] = "";
    // The key in use is copied to the last argument. The later calls pass null there, which is
    // accepted.
    ASSERT_EQ(viLock(a_, VI_SHARED_LOCK, 0, "bench", key), VI_SUCCESS);
    EXPECT_STREQ(key, "bench");
    EXPECT_EQ(viLock(b_, VI_SHARED_LOCK, 0, "bench", nullptr), VI_SUCCESS);
    EXPECT_EQ(viLock(c, VI_SHARED_LOCK, 0, "other", nullptr), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(viLock(c, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(viClear(b_), VI_SUCCESS);
    EXPECT_EQ(viClear(c), VI_ERROR_RSRC_LOCKED);
}

// VI_NO_LOCK is a state that can be read but not a lock that can be requested. The value 4 is no
// lock type either.
TEST_F(VisaLock, UnknownLockTypeIsRefused) {
    EXPECT_EQ(viLock(a_, VI_NO_LOCK, 0, nullptr, nullptr), VI_ERROR_INV_LOCK_TYPE);
    EXPECT_EQ(viLock(a_, 4, 0, nullptr, nullptr), VI_ERROR_INV_LOCK_TYPE);
}

// --- formatted query

TEST_F(VisaTest, IdentificationQueryReadsTheWholeReplyWithItsTerminator) {
    // The line feed that ends the reply is part of the text, so a program that compares or shows
    // it has to allow for the last character.
    const ViSession vi = open("USB0::0x1A2B::0x1004::RQ0522::INSTR");
    char reply[256];
    ASSERT_EQ(viQueryf(vi, "*IDN?\n", "%t", reply), VI_SUCCESS);
    EXPECT_STREQ(reply, "QUORVANTIS,VORTUNA,RQ0522,2.14\n");
}

// A device takes the common command in any letter case, with or without its
// line feed; anything else is no identification query and gets no answer.
struct IdentificationCase {
    const char* message;
    ViStatus status;
};

void PrintTo(const IdentificationCase& c, std::ostream* os) {
    *os << "status " << c.status;
}

class VisaIdentification : public VisaTest, public ::testing::WithParamInterface<IdentificationCase> {};

// A message that is not recognised gets no reply, so the query ends as a timeout and not as a
// format error, and the buffer must keep its marker text.
TEST_P(VisaIdentification, IsRecognisedInAnyLetterCase) {
    const ViSession vi = open("USB0::0x1A2B::0x1004::RQ0522::INSTR");
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 100), VI_SUCCESS);
    char reply[256] = "untouched";
    EXPECT_EQ(viQueryf(vi, GetParam().message, "%t", reply), GetParam().status);
    EXPECT_STREQ(reply, GetParam().status == VI_SUCCESS ? "QUORVANTIS,VORTUNA,RQ0522,2.14\n" : "untouched");
}

// A blank before the line feed is tolerated, and so is a missing line feed. Without the question
// mark or the asterisk, or with a second command appended, the message no longer counts as the
// query.
INSTANTIATE_TEST_SUITE_P(
    Cases, VisaIdentification,
    ::testing::Values(IdentificationCase{"*idn?\n", VI_SUCCESS}, IdentificationCase{"*Idn?\n", VI_SUCCESS},
                      IdentificationCase{"*iDN?", VI_SUCCESS}, IdentificationCase{"*IDN? \n", VI_SUCCESS},
                      IdentificationCase{"*IDN\n", VI_ERROR_TMO}, IdentificationCase{"IDN?\n", VI_ERROR_TMO},
                      IdentificationCase{"*IDN?;*RST\n", VI_ERROR_TMO}));

// The buffer is larger than the bound and filled with a marker. The read stops at 255 characters,
// the terminator lies at index 255, and index 256 must still hold the marker.
TEST_F(VisaTest, PlainTextReadStopsAtTheDocumentedBound) {
    const ViSession vi = open("GPIB0::22::INSTR");
    std::array<char, 400> reply;
    reply.fill('#');
    ASSERT_EQ(viQueryf(vi, "*IDN?\n", "%t", reply.data()), VI_SUCCESS);
    EXPECT_EQ(std::strlen(reply.data()), 255u);
    EXPECT_EQ(reply[256], '#');
}

TEST_F(VisaTest, CountedTextReadStopsAtTheGivenSize) {
    const ViSession vi = open("USB0::0x1A2B::0x1004::RQ0522::INSTR");
    std::array<char, 32> reply;
    reply.fill('#');
    // On the way in this is the buffer size including the terminator, on the way out the number of
    // characters read. With 11 given, ten characters fit, the terminator goes to index 10 and
    // index 11 stays untouched.
    ViInt32 count = 11;
    ASSERT_EQ(viQueryf(vi, "*IDN?\n", "%#t", &count, reply.data()), VI_SUCCESS);
    EXPECT_EQ(count, 10);
    EXPECT_STREQ(reply.data(), "QUORVANTIS");
    EXPECT_EQ(reply[11], '#');
}

// The device exists and would normally answer, but the bench has silenced it. The wait must last
// exactly the 700 ms set on the session, and a timeout must leave the buffer as it was.
TEST_F(VisaTest, SilentDeviceTimesOutAfterTheSessionTimeout) {
    const ViSession vi = open("USB0::0x1A2B::0x1004::RQ0522::INSTR");
    bench_.bench().setSilent("USB0::0x1A2B::0x1004::RQ0522::INSTR", true);
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 700), VI_SUCCESS);
    char reply[256] = "untouched";
    const auto before = clock_.now();
    EXPECT_EQ(viQueryf(vi, "*IDN?\n", "%t", reply), VI_ERROR_TMO);
    EXPECT_EQ(clock_.now() - before, 700ms);
    EXPECT_STREQ(reply, "untouched");
}

// Nothing is silenced here; this device has no reply to give. As no timeout is set, the wait is
// the session's initial 2000 ms, the value that the attribute table expects.
TEST_F(VisaTest, DeviceWithoutMessagesTimesOutToo) {
    const ViSession vi = open("VXI0::3::INSTR");
    char reply[256];
    const auto before = clock_.now();
    EXPECT_EQ(viQueryf(vi, "*IDN?\n", "%t", reply), VI_ERROR_TMO);
    EXPECT_EQ(clock_.now() - before, 2000ms);
}

struct FormatCase {
    const char* write;
    const char* read;
    ViStatus status;
};

// PrintToString shows the line feed in the message as an escape, which keeps the case name on one
// line.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.write)) << " / " << c.read;
}

class VisaQueryFormat : public VisaTest, public ::testing::WithParamInterface<FormatCase> {};

// Either format can be at fault, and the buffer must be untouched in both cases.
TEST_P(VisaQueryFormat, RefusesFormatsItCannotServe) {
    const ViSession vi = open("USB0::0x1A2B::0x1004::RQ0522::INSTR");
    char reply[256] = "untouched";
    EXPECT_EQ(viQueryf(vi, GetParam().write, GetParam().read, reply), GetParam().status);
    EXPECT_STREQ(reply, "untouched");
}

// The two errors differ: a lone percent sign is an incomplete conversion and thus invalid, while
// %s, a second %t or a %f in the message are well formed but not supported.
INSTANTIATE_TEST_SUITE_P(Cases, VisaQueryFormat,
                         ::testing::Values(FormatCase{"*IDN?\n", "%s", VI_ERROR_NSUP_FMT},
                                           FormatCase{"*IDN?\n", "%t%t", VI_ERROR_NSUP_FMT},
                                           FormatCase{"*IDN?\n", "%", VI_ERROR_INV_FMT},
                                           FormatCase{"*IDN?%", "%t", VI_ERROR_INV_FMT},
                                           FormatCase{"*IDN?%f", "%t", VI_ERROR_NSUP_FMT}));

// The cast makes the variadic argument a char pointer, as %t expects. A count of 0 is refused in
// the same way as a null buffer, since there would be no room even for the terminator.
TEST_F(VisaTest, QueryRefusesANullBuffer) {
    const ViSession vi = open("USB0::0x1A2B::0x1004::RQ0522::INSTR");
    EXPECT_EQ(viQueryf(vi, "*IDN?\n", "%t", static_cast<char*>(nullptr)), VI_ERROR_USER_BUF);
    ViInt32 count = 0;
    char reply[4];
    EXPECT_EQ(viQueryf(vi, "*IDN?\n", "%#t", &count, reply), VI_ERROR_USER_BUF);
}

// --- handles

TEST_F(VisaTest, ClosingTheManagerClosesWhatItOpened) {
    ViSession other = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&other), VI_SUCCESS);
    ViSession mine = VI_NULL;
    ViSession theirs = VI_NULL;
    ASSERT_EQ(viOpen(rm_, "ASRL1::INSTR", VI_NO_LOCK, 0, &mine), VI_SUCCESS);
    ASSERT_EQ(viOpen(other, "ASRL1::INSTR", VI_NO_LOCK, 0, &theirs), VI_SUCCESS);
    ViFindList list = VI_NULL;
    ViUInt32 count = 0;
    char desc[VI_FIND_BUFLEN];
    ASSERT_EQ(viFindRsrc(rm_, "?*", &list, &count, desc), VI_SUCCESS);
    // Locked so that the last lock below has something to prove: theirs can take it only if
    // closing the manager has released the lock that mine held.
    ASSERT_EQ(viLock(mine, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);

    ASSERT_EQ(viClose(rm_), VI_SUCCESS);
    ViUInt16 intf = 0;
    EXPECT_EQ(viGetAttribute(mine, VI_ATTR_INTF_TYPE, &intf), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viFindNext(list, desc), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viGetAttribute(theirs, VI_ATTR_INTF_TYPE, &intf), VI_SUCCESS);
    EXPECT_EQ(viLock(theirs, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
    viClose(other);
    // The manager is already closed, so the member must not keep the stale handle.
    rm_ = VI_NULL;
}

// If numbers were reused, a stale handle would quietly act on a newer session. So the second open
// gives a different number, and the first handle stays invalid while the second is open.
TEST_F(VisaTest, HandlesAreNotReusedAfterClosing) {
    const ViSession first = open("ASRL1::INSTR");
    ASSERT_EQ(viClose(first), VI_SUCCESS);
    const ViSession second = open("ASRL1::INSTR");
    EXPECT_NE(first, second);
    ViUInt16 intf = 0;
    EXPECT_EQ(viGetAttribute(first, VI_ATTR_INTF_TYPE, &intf), VI_ERROR_INV_OBJECT);
}

// A type of this file's own, so that its cases print as their names.
struct HandleCall : std::function<ViStatus(ViObject)> {
    using function::function;
};

void PrintTo(const std::pair<const char*, HandleCall>& c, std::ostream* os) {
    *os << c.first;
}

class VisaBadHandle : public VisaTest, public ::testing::WithParamInterface<std::pair<const char*, HandleCall>> {};

// Each call is tried with null, a closed session, a closed manager and a number that was never
// handed out. All four must give the same answer, whichever kind of object the call expects.
TEST_P(VisaBadHandle, NullStaleAndUnknownHandlesAreInvalidObjects) {
    ViSession stale = open("USB0::0x1A2B::0x1004::RQ0522::INSTR");
    ASSERT_EQ(viClose(stale), VI_SUCCESS);
    ViSession staleManager = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&staleManager), VI_SUCCESS);
    ASSERT_EQ(viClose(staleManager), VI_SUCCESS);
    const auto& call = GetParam().second;
    for (ViObject handle : {ViObject{VI_NULL}, stale, staleManager, ViObject{0xDEADBEEF}})
        EXPECT_EQ(call(handle), VI_ERROR_INV_OBJECT) << GetParam().first << " on " << handle;
}

// A real output buffer shared by the search, next and query calls below, so that a refusal comes
// from the handle and not from a missing buffer.
char gDesc[VI_FIND_BUFLEN];

// The first member of each pair becomes the test name, so it must be unique and made of letters
// and digits. viClose is left out because it answers null with a warning, which the next test
// checks.
INSTANTIATE_TEST_SUITE_P(
    Calls, VisaBadHandle,
    ::testing::Values(std::pair<const char*, HandleCall>{"viFindRsrc",
                                                         [](ViObject h) {
                                                             ViFindList l;
                                                             ViUInt32 n;
                                                             return viFindRsrc(h, "?*", &l, &n, gDesc);
                                                         }},
                      std::pair<const char*, HandleCall>{"viFindNext", [](ViObject h) { return viFindNext(h, gDesc); }},
                      std::pair<const char*, HandleCall>{"viOpen",
                                                         [](ViObject h) {
                                                             ViSession vi;
                                                             return viOpen(h, "ASRL1::INSTR", VI_NO_LOCK, 0, &vi);
                                                         }},
                      std::pair<const char*, HandleCall>{"viGetAttribute",
                                                         [](ViObject h) {
                                                             ViUInt16 v;
                                                             return viGetAttribute(h, VI_ATTR_INTF_TYPE, &v);
                                                         }},
                      std::pair<const char*, HandleCall>{
                          "viSetAttribute", [](ViObject h) { return viSetAttribute(h, VI_ATTR_TMO_VALUE, 10); }},
                      std::pair<const char*, HandleCall>{
                          "viLock", [](ViObject h) { return viLock(h, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr); }},
                      std::pair<const char*, HandleCall>{"viUnlock", [](ViObject h) { return viUnlock(h); }},
                      std::pair<const char*, HandleCall>{"viClear", [](ViObject h) { return viClear(h); }},
                      std::pair<const char*, HandleCall>{
                          "viQueryf", [](ViObject h) { return viQueryf(h, "*IDN?\n", "%t", gDesc); }}),
    [](const auto& info) { return std::string(info.param.first); });

// Closing null is harmless and answers a warning. Closing a handle twice is an error, since the
// first close has made it invalid.
TEST_F(VisaTest, ClosingNullWarnsAndClosingTwiceFails) {
    EXPECT_EQ(viClose(VI_NULL), VI_WARN_NULL_OBJECT);
    const ViSession vi = open("ASRL1::INSTR");
    EXPECT_EQ(viClose(vi), VI_SUCCESS);
    EXPECT_EQ(viClose(vi), VI_ERROR_INV_OBJECT);
}

// The other arguments are valid in each call, so the status can only come from the null pointer.
TEST_F(VisaTest, NullOutPointersAreRefusedNotFollowed) {
    EXPECT_EQ(viOpenDefaultRM(nullptr), VI_ERROR_USER_BUF);
    EXPECT_EQ(viOpen(rm_, "ASRL1::INSTR", VI_NO_LOCK, 0, nullptr), VI_ERROR_USER_BUF);
    const ViSession vi = open("ASRL1::INSTR");
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_INTF_TYPE, nullptr), VI_ERROR_USER_BUF);
}

} // namespace
