// Carrier discovery against bench files: which resources become carrier
// records, with which texts, and that nothing opened is left open.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/si/instruments.h"
#include "platform/clock/clock.h"
#include "platform/text/cp1251.h"
#include "sim/bench/bench.h"
#include "visa.h"

namespace {

using tk6v::sim::Bench;
using tk6v::sim::ScopedBench;

// Takes the bench as JSON text written in the test and hands back sole ownership, which passes on
// to the ScopedBench built from it.
std::unique_ptr<Bench> benchFrom(const std::string& json) {
    return std::make_unique<Bench>(tk6v::sim::parseBench(json, "discovery.json"), std::filesystem::path{});
}

// What one entry of Instruments has to hold after a scan. The handle is not listed because the
// test wants VI_NULL there for every record.
struct Expected {
    std::string rsrcName;
    std::string descr; // UTF-8
    // The code after masking for a VXI device, so 0xF10D on the bench is expected as 0x10D. Each
    // box in the table is expected with 0x1004, whatever its resource name says.
    ViUInt16 modelCode;
    ViInt16 mainframeLA;
    ViInt16 logicalAddr;
    // Boxes sit in no crate, so their records carry 255 here and in logicalAddr, and 0 in
    // mainframeLA.
    ViUInt16 vxiSlot;
    ViUInt16 intfType;
    std::string serialNum;
    // Empty for VXI carriers. For a box it is the reply field after the serial number, or "n/a"
    // when the reply ends before that field or the serial number had to be cut.
    std::string revision;
};

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores. The records stand in the order the scan must store them; an empty list means the
// scan must return 0.
struct DiscoveryCase {
    const char* name;
    std::string bench;
    std::vector<Expected> records;
};

// A crate of one device with the given attributes.
std::string crate(const std::string& device, const std::string& crateFields = R"("mainframeLA": 0)") {
    // Both texts are pasted in unchanged. The device text may therefore hold several devices
    // parted by commas, as VxiUnlistedModelLeavesNoGap does, but crateFields must not be empty,
    // because a comma follows it and the JSON would not parse.
    return R"({"crates": [{)" + crateFields + R"(, "devices": [)" + device + "]}]}";
}

// A bare JSON member for appending to a device or box. It has to stay above kCases: both are built
// at start-up in the order they are written, and the table copies this string.
const std::string kCarrier = R"("carrier": {"slots": {}})";

// The idn text is a raw JSON value, so callers supply the quotes themselves and can pass null for
// a box that gives no reply. A non-empty extra must begin with its own comma, since it is pasted
// straight after idn.
std::string box(const std::string& intf, const std::string& resource, const std::string& idn,
                const std::string& extra = "") {
    return R"({"boxes": [{"interface": ")" + intf + R"(", "resource": ")" + resource + R"(", "identification": )" +
           idn + extra + ", " + kCarrier + "}]}";
}

// A resource with neither an identification nor a carrier, for the interface kinds that the scan
// must pass over.
std::string instrument(const std::string& intf, const std::string& resource) {
    return R"({"instruments": [{"interface": ")" + intf + R"(", "resource": ")" + resource + R"("}]})";
}

// The box cases fix how a reply is cut up. One character after the maker and model is dropped
// whatever it is, so "VORTUNAX77,r2" gives serial 77 and revision r2. A serial of 40 digits keeps
// 31, and the revision then reads "n/a". For the name length, 22 characters of prefix, 98 sevens
// and 7 of "::INSTR" make 127, which with the terminator fills 128 bytes and is accepted; with 110
// sevens the name has 139 and the box is skipped.
const DiscoveryCase kCases[] = {
    {"VxiModel10D",
     crate(R"({"slot": 3, "modelCode": "0x10D", "logicalAddress": 16, )" + kCarrier + "}", R"("mainframeLA": 5)"),
     {{"VXI0::16::INSTR", "К.Б.  Л.А.крейта:0x05, слот:3\n(VXI0::16::INSTR)", 0x10D, 5, 16, 3, VI_INTF_VXI, "", ""}}},
    {"VxiModel155",
     crate(R"({"slot": 12, "modelCode": "0x155", "logicalAddress": 8, )" + kCarrier + "}"),
     {{"VXI0::8::INSTR", "К.Б.Р.  Л.А.крейта:0x00, слот:12\n(VXI0::8::INSTR)", 0x155, 0, 8, 12, VI_INTF_VXI, "", ""}}},
    {"VxiModel177OverGpibVxi",
     crate(R"({"slot": 1, "modelCode": "0x177", "logicalAddress": 2, )" + kCarrier + "}",
           R"("interface": "GPIB-VXI", "mainframeLA": 255)"),
     {{"GPIB-VXI0::2::INSTR", "К.Б.С.  Л.А.крейта:0xFF, слот:1\n(GPIB-VXI0::2::INSTR)", 0x177, 255, 2, 1,
       VI_INTF_GPIB_VXI, "", ""}}},
    {"VxiModelUpperBitsIgnored",
     crate(R"({"slot": 2, "modelCode": "0xF10D", "logicalAddress": 4, )" + kCarrier + "}"),
     {{"VXI0::4::INSTR", "К.Б.  Л.А.крейта:0x00, слот:2\n(VXI0::4::INSTR)", 0x10D, 0, 4, 2, VI_INTF_VXI, "", ""}}},
    {"VxiOtherManufacturerSkipped",
     crate(R"({"slot": 2, "modelCode": "0x10D", "manufacturerId": "0x0FFB", "logicalAddress": 4})"),
     {}},
    {"VxiSlotZeroSkipped", crate(R"({"slot": 0, "modelCode": "0x10D", "logicalAddress": 4})"), {}},
    {"VxiSlot13Skipped", crate(R"({"slot": 13, "modelCode": "0x10D", "logicalAddress": 4})"), {}},
    {"VxiSlotUndeterminedSkipped", crate(R"({"slot": -1, "modelCode": "0x10D", "logicalAddress": 4})"), {}},
    {"VxiSlotWarningSkipped",
     crate(R"({"slot": 2, "slotStatus": "warning", "modelCode": "0x10D", "logicalAddress": 4})"),
     {}},
    {"VxiUnlistedModelLeavesNoGap",
     crate(
         R"({"slot": 2, "modelCode": "0x200", "logicalAddress": 4}, {"slot": 5, "modelCode": "0x10D", "logicalAddress": 6, )" +
         kCarrier + "}"),
     {{"VXI0::6::INSTR", "К.Б.  Л.А.крейта:0x00, слот:5\n(VXI0::6::INSTR)", 0x10D, 0, 6, 5, VI_INTF_VXI, "", ""}}},
    {"VxiThatDoesNotOpenSkipped",
     crate(R"({"slot": 2, "modelCode": "0x10D", "logicalAddress": 4, "opens": false})"),
     {}},
    {"UsbBoxWithSerialAndRevision",
     box("USB", "USB0::0x1234::0x5678::77::INSTR", R"("QUORVANTIS,VORTUNA,A123,fw 2.1")"),
     {{"USB0::0x1234::0x5678::77::INSTR", "RondaQ, USB (№:A123)", 0x1004, 0, 255, 255, VI_INTF_USB, "A123", "fw 2.1"}}},
    {"LxiBoxShowsItsAddress",
     box("TCPIP", "TCPIP0::10.0.0.7::inst0::INSTR", R"("QUORVANTIS,VORTUNA,B9,1.0,extra")",
         R"(, "address": "10.0.0.7")"),
     {{"TCPIP0::10.0.0.7::inst0::INSTR", "RondaQ, LXI (10.0.0.7, №:B9)", 0x1004, 0, 255, 255, VI_INTF_TCPIP, "B9",
       "1.0"}}},
    {"BoxReplyEndingAfterSerial",
     box("USB", "USB0::1::2::3::INSTR", R"("QUORVANTIS,VORTUNA,S42")"),
     {{"USB0::1::2::3::INSTR", "RondaQ, USB (№:S42)", 0x1004, 0, 255, 255, VI_INTF_USB, "S42", "n/a"}}},
    {"BoxLongSerialCutTo31",
     box("USB", "USB0::1::2::3::INSTR", R"("QUORVANTIS,VORTUNA,0123456789012345678901234567890123456789,r1")"),
     {{"USB0::1::2::3::INSTR", "RondaQ, USB (№:0123456789012345678901234567890)", 0x1004, 0, 255, 255, VI_INTF_USB,
       "0123456789012345678901234567890", "n/a"}}},
    {"BoxPrefixWithoutComma",
     box("USB", "USB0::1::2::3::INSTR", R"("QUORVANTIS,VORTUNAX77,r2")"),
     {{"USB0::1::2::3::INSTR", "RondaQ, USB (№:77)", 0x1004, 0, 255, 255, VI_INTF_USB, "77", "r2"}}},
    {"BoxReplyOfPrefixAlone",
     box("USB", "USB0::1::2::3::INSTR", R"("QUORVANTIS,VORTUNA")"),
     {{"USB0::1::2::3::INSTR", "RondaQ, USB (№:)", 0x1004, 0, 255, 255, VI_INTF_USB, "", "n/a"}}},
    {"BoxOfAnotherMakerSkipped", box("USB", "USB0::1::2::3::INSTR", R"("ACME,METER,1,2")"), {}},
    {"BoxThatDoesNotAnswerSkipped", box("USB", "USB0::1::2::3::INSTR", "null"), {}},
    {"BoxThatDoesNotOpenSkipped",
     box("USB", "USB0::1::2::3::INSTR", R"("QUORVANTIS,VORTUNA,1,2")", R"(, "opens": false)"),
     {}},
    {"BoxAfterASkippedVxiDeviceTakesNoneOfItsAttributes",
     R"({"crates": [{"mainframeLA": 7, "devices": [{"slot": 2, "modelCode": "0x999", "logicalAddress": 9}]}],
         "boxes": [{"interface": "USB", "resource": "USB0::1::2::3::INSTR",
                    "identification": "QUORVANTIS,VORTUNA,S1,r1", "carrier": {"slots": {}}}]})",
     {{"USB0::1::2::3::INSTR", "RondaQ, USB (№:S1)", 0x1004, 0, 255, 255, VI_INTF_USB, "S1", "r1"}}},
    // Stored cut, the name would make the carrier library open another resource.
    {"BoxWhoseNameDoesNotFitTheRecordSkipped",
     box("USB", "USB0::0x1A2B::0x1004::" + std::string(110, '7') + "::INSTR", R"("QUORVANTIS,VORTUNA,S1,r1")"),
     {}},
    {"BoxWhoseNameJustFitsTheRecord",
     box("USB", "USB0::0x1A2B::0x1004::" + std::string(98, '7') + "::INSTR", R"("QUORVANTIS,VORTUNA,S1,r1")"),
     {{"USB0::0x1A2B::0x1004::" + std::string(98, '7') + "::INSTR", "RondaQ, USB (№:S1)", 0x1004, 0, 255, 255,
       VI_INTF_USB, "S1", "r1"}}},
    {"GpibInstrumentSkipped", instrument("GPIB", "GPIB0::5::INSTR"), {}},
    {"SerialInstrumentSkipped", instrument("ASRL", "ASRL1::INSTR"), {}},
    {"PxiInstrumentSkipped", instrument("PXI", "PXI0::3-4::INSTR"), {}},
};

// Cases print as their names in test listings.
void PrintTo(const DiscoveryCase& c, std::ostream* os) {
    *os << c.name;
}

// A box that does not answer costs its I/O time-out: on the manual clock, nothing.
class DiscoveryTest : public testing::Test {
    // Must be declared before useClock_, which refers to it: members are destroyed in reverse
    // order, so the clock is still alive when the scope lets go of it.
    tk6v::clock::ManualClock clock_;
    tk6v::clock::ScopedClock useClock_{clock_};
};

// Kept apart from DiscoveryTest so that the TEST_F tests below need no parameter. The fixture
// already derives from testing::Test, hence WithParamInterface and not TestWithParam, which would
// bring in a second Test base.
class Discovery : public DiscoveryTest, public testing::WithParamInterface<DiscoveryCase> {};

// Installs the bench of the case for the length of the test, scans once, and compares the table
// entry by entry and then the entry behind the last record.
TEST_P(Discovery, StoresTheCarriersOfTheBench) {
    const DiscoveryCase& c = GetParam();
    ScopedBench bench(benchFrom(c.bench));
    Instruments[0].modelCode = 1; // a stale entry is not left behind

    // Stops the test on a wrong count, as the loop would otherwise compare entries the scan never
    // filled. The size is cast to int because the scan returns a negative VISA status on failure.
    ASSERT_EQ(FindVISAinstruments(), static_cast<int>(c.records.size()));
    for (std::size_t i = 0; i < c.records.size(); ++i) {
        const Expected& e = c.records[i];
        const InstrRecord& r = Instruments[i];
        SCOPED_TRACE(i);
        // The right-hand side is a std::string, so this compares characters and not pointers; the
        // serial number and revision below rely on the same.
        EXPECT_EQ(r.rsrcName, e.rsrcName);
        EXPECT_EQ(tk6v::text::toUtf8(r.descr), e.descr);
        EXPECT_EQ(r.modelCode, e.modelCode);
        // The scan only describes a carrier; no open session is passed on in the record.
        EXPECT_EQ(r.baseHandle, VI_NULL);
        EXPECT_EQ(r.mainframeLA, e.mainframeLA);
        EXPECT_EQ(r.logicalAddr, e.logicalAddr);
        EXPECT_EQ(r.vxiSlot, e.vxiSlot);
        EXPECT_EQ(r.intfType, e.intfType);
        EXPECT_EQ(r.serialNum, e.serialNum);
        EXPECT_EQ(r.revision, e.revision);
    }
    // A model code of 0 marks the end of the table. In the cases without records this is entry 0,
    // where the stale 1 was planted, so it also proves that the scan cleared it.
    EXPECT_EQ(Instruments[c.records.size()].modelCode, 0);
}

// Uses the case name as the suffix, which gives names such as
// Kinds/Discovery.StoresTheCarriersOfTheBench/VxiModel10D to filter by.
INSTANTIATE_TEST_SUITE_P(Kinds, Discovery, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Five resources give three records: the unlisted model at address 17 and the GPIB instrument drop
// out, and the records close up behind them, with the VXI carriers ahead of the box.
TEST_F(DiscoveryTest, KeepsSearchOrderAcrossFamilies) {
    ScopedBench bench(benchFrom(R"({
        "crates": [{"devices": [
            {"slot": 3, "modelCode": "0x10D", "logicalAddress": 16, "carrier": {"slots": {}}},
            {"slot": 4, "modelCode": "0x999", "logicalAddress": 17},
            {"slot": 5, "modelCode": "0x155", "logicalAddress": 18, "carrier": {"slots": {}}}]}],
        "boxes": [{"interface": "USB", "resource": "USB0::1::2::3::INSTR",
                   "identification": "QUORVANTIS,VORTUNA,7,1", "carrier": {"slots": {}}}],
        "instruments": [{"interface": "GPIB", "resource": "GPIB0::5::INSTR"}]})"));

    ASSERT_EQ(FindVISAinstruments(), 3);
    EXPECT_STREQ(Instruments[0].rsrcName, "VXI0::16::INSTR");
    EXPECT_STREQ(Instruments[1].rsrcName, "VXI0::18::INSTR");
    EXPECT_STREQ(Instruments[2].rsrcName, "USB0::1::2::3::INSTR");
    EXPECT_EQ(Instruments[3].modelCode, 0);
}

TEST_F(DiscoveryTest, StoresAtMost256Records) {
    std::string boxes;
    // Each box has its own index as serial number, so the serial read back from an entry tells
    // which box landed there.
    for (int i = 0; i < 300; ++i)
        boxes += std::string(i ? "," : "") + R"({"interface": "USB", "resource": "USB0::1::2::)" + std::to_string(i) +
                 R"(::INSTR", "identification": "QUORVANTIS,VORTUNA,)" + std::to_string(i) +
                 R"(,1", "carrier": {"slots": {}}})";
    ScopedBench bench(benchFrom(R"({"boxes": [)" + boxes + "]}"));

    ASSERT_EQ(FindVISAinstruments(), 256);
    EXPECT_STREQ(Instruments[0].serialNum, "0");
    // Entry 255 holding box 255 shows that the first 256 boxes are kept in order and the last 44
    // are dropped.
    EXPECT_STREQ(Instruments[255].serialNum, "255");
}

TEST_F(DiscoveryTest, NoResourceAtAllGivesANegativeStatusAndKeepsTheTable) {
    ScopedBench bench(benchFrom("{}"));
    // Planted so that its survival proves the table is left alone when the search finds nothing,
    // unlike a scan that finds resources but no carriers.
    Instruments[0].modelCode = kModelKb;
    EXPECT_EQ(FindVISAinstruments(), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(Instruments[0].modelCode, kModelKb);
    // Instruments is global and outlives the test, so the planted entry is removed by hand. The
    // checks above are EXPECT, which lets this line run even when they fail.
    Instruments[0] = InstrRecord{};
}

TEST_F(DiscoveryTest, ResourcesWithoutCarriersGiveZero) {
    ScopedBench bench(benchFrom(instrument("GPIB", "GPIB0::5::INSTR")));
    EXPECT_EQ(FindVISAinstruments(), 0);
    EXPECT_EQ(Instruments[0].modelCode, 0);
}

// VISA hands out handles in increasing order, so every handle between two
// managers opened around the scan belongs to the scan and must be closed.
TEST_F(DiscoveryTest, ClosesEverySessionItOpened) {
    // Mixes two carriers with two devices that are turned down, one for slot 0 and one for its
    // reply, so that the paths that reject a device are covered as well as those that store one.
    ScopedBench bench(benchFrom(R"({
        "crates": [{"devices": [
            {"slot": 3, "modelCode": "0x10D", "logicalAddress": 16, "carrier": {"slots": {}}},
            {"slot": 0, "modelCode": "0x10D", "logicalAddress": 17}]}],
        "boxes": [{"interface": "USB", "resource": "USB0::1::2::3::INSTR",
                   "identification": "QUORVANTIS,VORTUNA,7,1", "carrier": {"slots": {}}},
                  {"interface": "USB", "resource": "USB0::1::2::4::INSTR",
                   "identification": "OTHER", "carrier": {"slots": {}}}]})"));
    ViSession before = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&before), VI_SUCCESS);
    ASSERT_EQ(FindVISAinstruments(), 2);
    ViSession after = VI_NULL;
    ASSERT_EQ(viOpenDefaultRM(&after), VI_SUCCESS);

    // Guards against an empty loop: with before at 1 and after at 2 there would be no handle to
    // try, and the test would pass without checking anything.
    ASSERT_GT(after, before + 1);
    // Closing a handle that is already closed gives VI_ERROR_INV_OBJECT. A session the scan had
    // left open would close with success here and fail the check, which names the handle.
    for (ViObject h = before + 1; h < after; ++h)
        EXPECT_EQ(viClose(h), VI_ERROR_INV_OBJECT) << "handle " << h;
    viClose(after);
    viClose(before);
}

} // namespace
