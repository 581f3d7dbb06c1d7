// libtk6v-visa-sim.so as a C program that links it sees it: the calls pyvisa
// does not make (the formatted I/O, a query after an unread reply, parsing with
// the interface board) and the errors of each call's wrong objects and values.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>

#include "sim/visa_library/visa_library.h"

namespace {

// Each test gets its own resource manager session in rm_. Tests may leave device sessions and find
// lists open, because closing a VISA resource manager also closes what was opened through it.
class VisaLibrary : public testing::Test {
protected:
    // Runs once, before the first test of the suite, so the variables are in place before the
    // first VISA call. setenv copies its value, so the temporary path string may die at once; the
    // last argument, 1, replaces a value already in the environment.
    static void SetUpTestSuite() {
        // The bench is read on the first call, from the files these name.
        const auto state = std::filesystem::temp_directory_path() / "tk6v-visa-library-test";
        // Succeeds as well when the directory is left over from an earlier run.
        std::filesystem::create_directories(state);
        ::setenv("TK6V_SIM_BENCH", TK6V_TEST_BENCH, 1);
        ::setenv("TK6V_SIM_STATE", (state / "state.json").c_str(), 1);
    }

    // A fatal failure here makes gtest skip the test body, so no test runs with a null rm_.
    void SetUp() override { ASSERT_EQ(viOpenDefaultRM(&rm_), VI_SUCCESS); }
    void TearDown() override { viClose(rm_); }

    // Uses EXPECT because the ASSERT macros return without a value and can't stand in a function
    // that returns one; a failed open therefore hands VI_NULL to the caller. The timeout of 10 ms
    // keeps the reads that are meant to end in VI_ERROR_TMO short.
    ViSession open(const char* name) {
        ViSession vi = VI_NULL;
        EXPECT_EQ(viOpen(rm_, name, VI_NO_LOCK, 0, &vi), VI_SUCCESS) << name;
        EXPECT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 10), VI_SUCCESS);
        return vi;
    }

    ViSession rm_ = VI_NULL;
};

constexpr const char* kBox = "TCPIP0::192.168.0.40::inst0::INSTR";
// The newline is part of the reply, so the string comparisons also check that %t keeps it.
constexpr const char* kBoxReply = "QUORVANTIS,VORTUNA,RQ0530,2.14\n";

TEST_F(VisaLibrary, FormattedWriteAndReadExchangeOneMessage) {
    const ViSession vi = open(kBox);
    EXPECT_EQ(viPrintf(vi, "%s\n", "*IDN?"), VI_SUCCESS);
    char reply[256] = {};
    EXPECT_EQ(viScanf(vi, "%t", reply), VI_SUCCESS);
    EXPECT_STREQ(reply, kBoxReply);
    // A timeout, and not an empty success, is how a read with nothing pending ends.
    EXPECT_EQ(viScanf(vi, "%t", reply), VI_ERROR_TMO) << "the reply was read whole";

    // With %#t the size comes in through a pointer and counts the terminator: 11 leaves room for
    // the ten characters of QUORVANTIS and the final null, so the text stops before the first
    // comma.
    ViInt32 size = 11;
    EXPECT_EQ(viPrintf(vi, "*IDN?\n"), VI_SUCCESS);
    EXPECT_EQ(viScanf(vi, "%#t", &size, reply), VI_SUCCESS);
    EXPECT_STREQ(reply, "QUORVANTIS");
    // A conversion the library doesn't support and a malformed format have different codes: %d is
    // well formed but refused, while a lone percent sign has no conversion at all.
    EXPECT_EQ(viScanf(vi, "%d", &size), VI_ERROR_NSUP_FMT);
    EXPECT_EQ(viPrintf(vi, "%"), VI_ERROR_INV_FMT);
    viClose(vi);
}

TEST_F(VisaLibrary, AQueryReadsItsOwnReplyNotAnUnreadOne) {
    const ViSession vi = open(kBox);
    const char message[] = "*IDN?\n";
    ViUInt32 written = 0;
    // The count leaves out the terminating null: the array holds 7 bytes and 6 are sent.
    ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>(message), sizeof message - 1, &written), VI_SUCCESS);
    EXPECT_EQ(written, sizeof message - 1);
    char reply[256] = {};
    // Both replies have the same text, so the comparison alone can't tell which one was read. The
    // timeout of the next viRead does: had the query taken the older reply, its own would still be
    // waiting.
    EXPECT_EQ(viQueryf(vi, "*IDN?\n", "%t", reply), VI_SUCCESS);
    EXPECT_STREQ(reply, kBoxReply);
    ViByte rest[64];
    // Starts at 99 so that 0 proves the failed read wrote the count.
    ViUInt32 count = 99;
    EXPECT_EQ(viRead(vi, rest, sizeof rest, &count), VI_ERROR_TMO);
    EXPECT_EQ(count, 0u);
    // Another message makes the device drop the reply not yet read.
    ASSERT_EQ(viPrintf(vi, "*IDN?\n"), VI_SUCCESS);
    // *RST gives no reply of its own, so the timeout below shows that the pending *IDN? reply is
    // gone.
    ASSERT_EQ(viPrintf(vi, "*RST\n"), VI_SUCCESS);
    EXPECT_EQ(viRead(vi, rest, sizeof rest, &count), VI_ERROR_TMO);
    viClose(vi);
}

TEST_F(VisaLibrary, DeviceCallsNeedAnOpenSessionOfTheirOwn) {
    ViByte buf[16];
    ViUInt32 count = 0;
    // The manager is a live object without device I/O, hence VI_ERROR_NSUP_OPER; a number that
    // names no session gives VI_ERROR_INV_OBJECT instead.
    EXPECT_EQ(viRead(rm_, buf, sizeof buf, &count), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(viWrite(rm_, buf, 1, &count), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(viPrintf(0x7FFFFFF0u, "*IDN?\n"), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viRead(open(kBox), nullptr, 4, &count), VI_ERROR_USER_BUF);

    const ViSession owner = open(kBox);
    const ViSession other = open(kBox);
    // Two sessions on one resource: the exclusive lock shuts out the other session but not its
    // owner, and the refusal ends with viUnlock.
    ASSERT_EQ(viLock(owner, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
    EXPECT_EQ(viPrintf(other, "*IDN?\n"), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(viPrintf(owner, "*IDN?\n"), VI_SUCCESS);
    EXPECT_EQ(viClear(owner), VI_SUCCESS);
    EXPECT_EQ(viRead(owner, buf, sizeof buf, &count), VI_ERROR_TMO) << "the clear dropped the reply";
    EXPECT_EQ(viUnlock(owner), VI_SUCCESS);
    EXPECT_EQ(viPrintf(other, "*IDN?\n"), VI_SUCCESS);
}

// One name and what parsing it must give. When status is an error, type, board and canonical are
// not compared, so those cases carry 0 and nullptr.
struct ParseCase {
    const char* label;
    const char* name;
    ViStatus status;
    ViUInt16 type;
    ViUInt16 board;
    const char* canonical;
};

// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of ParseCase;
// otherwise the raw bytes of the struct would be printed.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << '"' << c.name << '"';
}

class ParsingNames : public VisaLibrary, public testing::WithParamInterface<ParseCase> {};

// Every spelling of the grammar (sim/bench/resource_name.h) names the bench's
// resource, and the name comes back as the bench lists it.
TEST_P(ParsingNames, GivesTheInterfaceBoardAndName) {
    const ParseCase& c = GetParam();
    // The outputs start with values that no case expects, so each comparison below proves that the
    // call wrote them. This matters most for alias, which must come back empty.
    ViUInt16 type = 0xFFFF;
    ViUInt16 board = 0xFFFF;
    char rsrcClass[VI_FIND_BUFLEN] = "x";
    char expanded[VI_FIND_BUFLEN] = "x";
    char alias[VI_FIND_BUFLEN] = "x";
    EXPECT_EQ(viParseRsrcEx(rm_, c.name, &type, &board, rsrcClass, expanded, alias), c.status);
    if (c.status != VI_SUCCESS)
        return;
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(board, c.board);
    EXPECT_STREQ(rsrcClass, "INSTR");
    EXPECT_STREQ(expanded, c.canonical);
    EXPECT_STREQ(alias, "");
    // The older call shares the parser's rules and takes a null board pointer.
    EXPECT_EQ(viParseRsrc(rm_, c.name, &type, nullptr), VI_SUCCESS);
    // What parses opens, as a client parses a name and then opens it.
    ViSession vi = VI_NULL;
    ASSERT_EQ(viOpen(rm_, c.name, VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    char opened[VI_FIND_BUFLEN] = {};
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_RSRC_NAME, opened), VI_SUCCESS);
    EXPECT_STREQ(opened, c.canonical);
    viClose(vi);
}

// Short forms are completed and numbers normalised: 6699 and 4100 become 0x1A2B and 0x1004, 03
// becomes 3, and a left-out board is 0. Secondary address 0 is dropped, but 5 names another
// resource, which the bench lacks. A well-formed name that isn't on the bench gives
// VI_ERROR_RSRC_NFOUND, a malformed one VI_ERROR_INV_RSRC_NAME. The labels become test names, so
// they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Names, ParsingNames,
    testing::Values(
        ParseCase{"Vxi", "VXI0::3::INSTR", VI_SUCCESS, VI_INTF_VXI, 0, "VXI0::3::INSTR"},
        ParseCase{"OtherCase", "vxi0::9::instr", VI_SUCCESS, VI_INTF_VXI, 0, "VXI0::9::INSTR"},
        ParseCase{"VxiShort", "VXI::03", VI_SUCCESS, VI_INTF_VXI, 0, "VXI0::3::INSTR"},
        ParseCase{"GpibVxiOnBoard1", "gpib-vxi1::12", VI_SUCCESS, VI_INTF_GPIB_VXI, 1, "GPIB-VXI1::12::INSTR"},
        ParseCase{"GpibVxiWithSecondary0", "GPIB-VXI1::12::0::INSTR", VI_SUCCESS, VI_INTF_GPIB_VXI, 1,
                  "GPIB-VXI1::12::INSTR"},
        ParseCase{"GpibVxiWithSecondary5", "GPIB-VXI1::12::5::INSTR", VI_ERROR_RSRC_NFOUND, 0, 0, nullptr},
        ParseCase{"GpibShort", "gpib::22", VI_SUCCESS, VI_INTF_GPIB, 0, "GPIB0::22::INSTR"},
        ParseCase{"GpibWithSecondary0", "GPIB0::22::0::INSTR", VI_SUCCESS, VI_INTF_GPIB, 0, "GPIB0::22::INSTR"},
        ParseCase{"GpibWithSecondary5", "GPIB0::22::5::INSTR", VI_ERROR_RSRC_NFOUND, 0, 0, nullptr},
        ParseCase{"UsbWithInterface0", "USB0::0x1A2B::0x1004::RQ0522::0::INSTR", VI_SUCCESS, VI_INTF_USB, 0,
                  "USB0::0x1A2B::0x1004::RQ0522::INSTR"},
        ParseCase{"UsbDecimal", "usb::6699::4100::rq0522", VI_SUCCESS, VI_INTF_USB, 0,
                  "USB0::0x1A2B::0x1004::RQ0522::INSTR"},
        ParseCase{"TcpipWithoutDevice", "TCPIP::192.168.0.40", VI_SUCCESS, VI_INTF_TCPIP, 0,
                  "TCPIP0::192.168.0.40::inst0::INSTR"},
        ParseCase{"Serial", "ASRL1::INSTR", VI_SUCCESS, VI_INTF_ASRL, 1, "ASRL1::INSTR"},
        ParseCase{"SerialWithoutClass", "asrl1", VI_SUCCESS, VI_INTF_ASRL, 1, "ASRL1::INSTR"},
        ParseCase{"Pxi", "pxi0::2-3::instr", VI_SUCCESS, VI_INTF_PXI, 0, "PXI0::2-3::INSTR"},
        ParseCase{"Absent", "GPIB0::9::INSTR", VI_ERROR_RSRC_NFOUND, 0, 0, nullptr},
        ParseCase{"NoInterface", "FOO0::1::INSTR", VI_ERROR_INV_RSRC_NAME, 0, 0, nullptr},
        ParseCase{"EmptyPart", "VXI0::::INSTR", VI_ERROR_INV_RSRC_NAME, 0, 0, nullptr},
        ParseCase{"NoParts", "VXI0", VI_ERROR_INV_RSRC_NAME, 0, 0, nullptr},
        ParseCase{"Empty", "", VI_ERROR_INV_RSRC_NAME, 0, 0, nullptr}),
    [](const testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.label); });

TEST_F(VisaLibrary, ParsingNeedsAManager) {
    ViUInt16 type = 0;
    ViUInt16 board = 0;
    // A device session is a valid handle but no manager, so it counts as the wrong object.
    EXPECT_EQ(viParseRsrc(open(kBox), kBox, &type, &board), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viParseRsrc(rm_, nullptr, &type, &board), VI_ERROR_INV_RSRC_NAME);
}

TEST_F(VisaLibrary, ClassAndRevisionAreReadOnlyAndWhereTheyBelong) {
    char text[256] = {};
    ViVersion version = 0;
    ViFindList list = VI_NULL;
    // The find list is an object with a handle of its own, which gives the attribute calls a third
    // kind of object to refuse. The count and the description are optional here.
    ASSERT_EQ(viFindRsrc(rm_, "?*", &list, nullptr, nullptr), VI_SUCCESS);
    EXPECT_EQ(viGetAttribute(rm_, VI_ATTR_RSRC_CLASS, text), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(viGetAttribute(list, VI_ATTR_RSRC_SPEC_VERSION, &version), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(viGetAttribute(rm_, VI_ATTR_RSRC_SPEC_VERSION, nullptr), VI_ERROR_USER_BUF);
    EXPECT_EQ(viSetAttribute(rm_, VI_ATTR_RSRC_SPEC_VERSION, 1), VI_ERROR_ATTR_READONLY);
    EXPECT_EQ(viGetAttribute(0x7FFFFFF0u, VI_ATTR_RSRC_CLASS, text), VI_ERROR_INV_OBJECT);
}

TEST_F(VisaLibrary, EventCallsCheckTypeAndMechanism) {
    const ViSession vi = open(kBox);
    // Nothing has been enabled, so both calls succeed with a completion code that says there was
    // nothing to do.
    EXPECT_EQ(viDisableEvent(vi, VI_ALL_ENABLED_EVENTS, VI_ALL_MECH), VI_SUCCESS_EVENT_DIS);
    EXPECT_EQ(viDiscardEvents(vi, VI_ALL_ENABLED_EVENTS, 1), VI_SUCCESS_QUEUE_EMPTY);
    EXPECT_EQ(viDisableEvent(vi, 0x3FFF200B, VI_ALL_MECH), VI_ERROR_INV_EVENT);
    EXPECT_EQ(viDiscardEvents(vi, VI_ALL_ENABLED_EVENTS, 8), VI_ERROR_INV_MECH);
    EXPECT_EQ(viDiscardEvents(vi, VI_ALL_ENABLED_EVENTS, 0), VI_ERROR_INV_MECH);
    // The event type that viDisableEvent rejects as invalid meets VI_ERROR_NSUP_OPER here, on a
    // device session and on the manager alike.
    EXPECT_EQ(viEnableEvent(vi, 0x3FFF200B, 1, 0), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(viEnableEvent(rm_, 0x3FFF200B, 1, 0), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(viDisableEvent(0x7FFFFFF0u, VI_ALL_ENABLED_EVENTS, VI_ALL_MECH), VI_ERROR_INV_OBJECT);
}

TEST_F(VisaLibrary, StatusDescriptionsNameTheCode) {
    char text[VI_FIND_BUFLEN] = {};
    EXPECT_EQ(viStatusDesc(rm_, VI_ERROR_RSRC_NFOUND, text), VI_SUCCESS);
    // rfind with position 0 looks only at the start of the text, so this checks the prefix and
    // leaves the wording after it free.
    EXPECT_EQ(std::string(text).rfind("VI_ERROR_RSRC_NFOUND: ", 0), 0u) << text;
    // An unknown code is a warning, not an error, and the text is still filled in. The cast is
    // needed because the literal doesn't fit a signed 32-bit status.
    EXPECT_EQ(viStatusDesc(rm_, static_cast<ViStatus>(0xBFFF1234), text), VI_WARN_UNKNOWN_STATUS);
    EXPECT_STREQ(text, "Unknown status code 0xBFFF1234.");
    EXPECT_EQ(viStatusDesc(rm_, VI_SUCCESS, nullptr), VI_ERROR_USER_BUF);
}

} // namespace
