// Reading bench files: what a good file describes, and the exact error text of
// each kind of bad file, naming file, line and field.

#include "sim/bench/bench.h"
#include "tests/sim/bench/temp_dir.h"

#include "platform/json/text_file.h"
#include "platform/text/cp1251.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string_view>

namespace tk6v::sim {
namespace {

using namespace tk6v::literals;
using namespace std::string_view_literals;
using testing::TempDir;

// The tests below address entries by position. Resources come in file order: four crate devices at
// 0 to 3, two boxes at 4 and 5, three instruments at 6 to 8, nine in total. Carriers are numbered
// separately as they are met: the device at logical address 24 is 0, the network box 1 and the USB
// box 2. An entry inserted in the middle shifts the indexes after it.
constexpr const char* kGoodBench = R"({
  "format": 1,
  "crates": [
    {
      "interface": "GPIB-VXI",
      "board": 1,
      "mainframeLA": 16,
      "devices": [
        { "logicalAddress": 24, "slot": 3, "modelCode": "0xF155",
          "carrier": { "name": "К.Б.Р. стенд", "memory": 65536, "calibrator": 1.25, "signExtendedWords": true,
                       "slots": { "1": { "module": { "profile": "ideal", "eeprom": "blank" } },
                                  "3": { "type": 7 } } } },
        { "logicalAddress": 30, "slot": 4, "manufacturerId": 4095, "modelCode": 269 },
        { "logicalAddress": 31, "slot": -1, "modelCode": "0x010D", "resource": "GPIB-VXI1::31::INSTR" },
        { "logicalAddress": 32, "slot": 6, "slotStatus": "warning", "modelCode": "0x0177", "opens": false }
      ]
    }
  ],
  "boxes": [
    { "interface": "TCPIP", "resource": "TCPIP0::10.0.0.7::inst0::INSTR", "address": "10.0.0.7",
      "identification": "QUORVANTIS,VORTUNA,RQ77,3.0",
      "carrier": { "slots": { "2": { "module": { "seed": 5, "eeprom": "0100000002" } } } } },
    { "interface": "USB", "resource": "USB0::0x1A2B::0x1004::RQ78::INSTR", "identification": null,
      "carrier": { "slots": {} } }
  ],
  "instruments": [
    { "interface": "ASRL", "resource": "ASRL1::INSTR" },
    { "interface": "PXI", "resource": "PXI0::3-1::INSTR" },
    { "interface": "USB", "resource": "USB0::0x0957::0x0607::MY1::INSTR", "identification": "OTHER,METER,1,1" }
  ]
}
)";

// Where the file omits a field, the expected value is a derived or default one, so this test also
// pins the defaults.
TEST(BenchFile, ListsResourcesInFileOrderWithTheirAttributes) {
    const BenchWorld w = parseBench(kGoodBench, "good.json");
    ASSERT_EQ(w.resources.size(), 9u);

    const VisaResource& carrier = w.resources[0];
    // The device gives no resource name, so it is built from the crate's interface, its board
    // number 1 and the logical address 24.
    EXPECT_EQ(carrier.resource, "GPIB-VXI1::24::INSTR");
    EXPECT_EQ(carrier.interface, Interface::GpibVxi);
    EXPECT_EQ(carrier.slot, 3);
    EXPECT_EQ(carrier.slotStatus, 0);
    // No manufacturerId is given for this device, so it gets the carrier manufacturer's; the next
    // device states 4095 and keeps it.
    EXPECT_EQ(carrier.manufacturerId, kCarrierManufacturerId);
    // A model code may be hexadecimal text, as here, or a plain number, as the 269 of the next
    // device.
    EXPECT_EQ(carrier.modelCode, 0xF155);
    EXPECT_EQ(carrier.mainframeLA, 16);
    EXPECT_EQ(carrier.vxiLA, 24);
    // The link to a carrier is an optional index into the world's carriers. Index 0 is a real
    // link, so absence is tested through the optional itself and not by comparing with zero.
    EXPECT_EQ(carrier.carrier, 0u);

    EXPECT_EQ(w.resources[1].manufacturerId, 4095);
    EXPECT_EQ(w.resources[1].modelCode, 269);
    EXPECT_FALSE(w.resources[1].carrier);
    // The file's slot -1 is held as 0xFFFF, its 16-bit pattern, so a comparison with -1 would not
    // match.
    EXPECT_EQ(w.resources[2].slot, 0xFFFF);
    // The text "warning" turns into this status number; the first device, which has no slotStatus,
    // gets 0.
    EXPECT_EQ(w.resources[3].slotStatus, 0x3FFF0084);
    EXPECT_FALSE(w.resources[3].opens);

    const VisaResource& lxi = w.resources[4];
    EXPECT_EQ(lxi.interface, Interface::Tcpip);
    EXPECT_EQ(lxi.tcpipAddress, "10.0.0.7");
    EXPECT_EQ(lxi.identification, "QUORVANTIS,VORTUNA,RQ77,3.0");
    EXPECT_EQ(lxi.carrier, 1u);
    // A null identification leaves the optional empty, which differs from a box that answers with
    // a text.
    EXPECT_FALSE(w.resources[5].identification);
    EXPECT_EQ(w.resources[5].carrier, 2u);

    EXPECT_EQ(w.resources[6].interface, Interface::Serial);
    EXPECT_EQ(w.resources[7].interface, Interface::Pxi);
    EXPECT_EQ(w.resources[8].identification, "OTHER,METER,1,1");
    EXPECT_FALSE(w.resources[8].carrier);
}

// Slots are keyed "1" to "4" in the file but stored at 0 to 3, so the file's slot "3" is read back
// as slots[2].
TEST(BenchFile, DescribesCarriersSlotsAndModules) {
    const BenchWorld w = parseBench(kGoodBench, "good.json");
    ASSERT_EQ(w.carriers.size(), 3u);

    const CarrierConfig& vxi = w.carriers[0];
    // The JSON text is UTF-8 while the configuration holds code page 1251, so the expected name
    // goes through the literal that converts it.
    EXPECT_EQ(vxi.name, "К.Б.Р. стенд"_cp1251);
    EXPECT_EQ(vxi.memorySize, 65536);
    EXPECT_DOUBLE_EQ(vxi.calibratorVolts, 1.25);
    EXPECT_TRUE(vxi.signExtendedWords);
    // Slot "1" gives a module and no type, and the type follows from that. Slot "2" is not listed
    // and stays 0. Slot "3" gives a bare type and therefore has no module.
    EXPECT_EQ(vxi.slots[0].type, kMezzanineTk6v);
    ASSERT_TRUE(vxi.slots[0].module);
    // The "ideal" profile leaves the gains at their defaults. The indexes are channel, range and
    // polarity.
    EXPECT_EQ(vxi.slots[0].module->analog.gain[2][2][0], kDefaultGain10V);
    EXPECT_EQ(vxi.slots[0].module->eeprom[0], 0xFF);
    EXPECT_EQ(vxi.slots[1].type, 0);
    EXPECT_EQ(vxi.slots[2].type, 7);
    EXPECT_FALSE(vxi.slots[2].module);

    const CarrierConfig& lxi = w.carriers[1];
    // The file gives this carrier no name, so it takes the resource name of its box.
    EXPECT_EQ(lxi.name, "TCPIP0::10.0.0.7::inst0::INSTR");
    EXPECT_EQ(lxi.memorySize, kDefaultCarrierMemory);
    EXPECT_FALSE(lxi.signExtendedWords) << "codes as latched unless the file says otherwise";
    ASSERT_TRUE(lxi.slots[1].module);
    const auto& ee = lxi.slots[1].module->eeprom;
    // The ten digits "0100000002" make five bytes, 01 00 00 00 02, so index 4 is the last byte
    // given and index 5 the first one left alone.
    EXPECT_EQ(ee[0], 0x01);
    EXPECT_EQ(ee[4], 0x02);
    EXPECT_EQ(ee[5], 0xFF); // the bytes not given stay erased
}

// Checks that the stored coefficients are derived from the module's own gains, the ones its
// simulated analog part has, and not from the defaults.
TEST(BenchFile, CalibratedEepromHoldsTheImageOfTheTrueGains) {
    const BenchWorld w = parseBench(R"({"boxes": [{"interface": "USB", "resource": "USB0::1::INSTR",
        "identification": "QUORVANTIS,VORTUNA,1,1",
        "carrier": {"slots": {"4": {"module": {"seed": 9, "eeprom": "calibrated"}}}}}]})",
                                    "cal.json");
    const ModuleConfig& m = *w.carriers[0].slots[3].module;
    const CoefficientImage expected = coefficientImage(m.analog.gain);
    // The comparison runs over the length of the coefficient image, which is shorter than the
    // EEPROM; the next line checks the first byte after it.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), m.eeprom.begin()));
    EXPECT_EQ(m.eeprom[kCoefficientImageBytes], 0xFF);
    // Without this check the test would also pass if both the gains and the image were built from
    // the defaults. Seed 9 with no profile moves this gain off its default.
    EXPECT_NE(m.analog.gain[0][2][0], kDefaultGain10V); // a typical module is off the default
}

// One refused text with the whole message expected for it. The name becomes part of the test's
// name, so it must be unique and hold nothing but letters, digits and underscores.
struct BadFile {
    const char* name;
    const char* text;
    const char* error;
};

// GoogleTest finds this by argument-dependent lookup. Without it a failing case would be printed
// as the raw bytes of the struct, which are mostly pointers.
void PrintTo(const BadFile& c, std::ostream* os) {
    *os << c.name;
}

class BadBenchFile : public ::testing::TestWithParam<BadFile> {};

// The exception is caught by hand because the complete message is compared, not just its type. An
// exception of another type is not caught here and fails the test.
TEST_P(BadBenchFile, IsRefusedNamingFileLineAndField) {
    try {
        parseBench(GetParam().text, "bad.json");
        // Reached when the parser took the bad text; FAIL also returns from the test.
        FAIL() << "accepted";
    } catch (const BenchError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().error);
    }
}

const BadFile kBadFiles[] = {
    {"CalibratorOnAVxiResource",
     "{\"boxes\": [{\"interface\": \"USB\", \"resource\": \"USB0::1::INSTR\", \"identification\": null,\n"
     "\"carrier\": {\"slots\": {}, \"calibrator\": {\n\"resource\": \"VXI0::4::INSTR\"}}}]}",
     "bad.json:3: boxes[0].carrier.calibrator.resource: expected a GPIB, ASRL, USB or TCPIP resource"},
    {"CalibratorLimitNotPositive",
     "{\"boxes\": [{\"interface\": \"USB\", \"resource\": \"USB0::1::INSTR\", \"identification\": null,\n"
     "\"carrier\": {\"slots\": {}, \"calibrator\": {\n\"limit\": 0}}}]}",
     "bad.json:3: boxes[0].carrier.calibrator.limit: expected a positive number of volts"},
    {"CalibratorVoltsBeyondItsLimit",
     "{\"boxes\": [{\"interface\": \"USB\", \"resource\": \"USB0::1::INSTR\", \"identification\": null,\n"
     "\"carrier\": {\"slots\": {}, \"calibrator\": {\"limit\": 5,\n\"volts\": 6}}}]}",
     "bad.json:3: boxes[0].carrier.calibrator.volts: beyond the calibrator's limit"},
    {"CalibratorUnknownField",
     "{\"boxes\": [{\"interface\": \"USB\", \"resource\": \"USB0::1::INSTR\", \"identification\": null,\n"
     "\"carrier\": {\"slots\": {}, \"calibrator\": {\n\"settle\": 1}}}]}",
     "bad.json:3: boxes[0].carrier.calibrator.settle: unknown field"},
    {"Empty", "",
     "bad.json:1: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
    {"SyntaxErrorOnItsLine", "{\n  \"crates\": [\n    {\n      \"devices\": [ ,\n",
     "bad.json:4: syntax error while parsing value - unexpected ','; expected '[', '{', or a literal"},
    {"UnclosedText", "{\n  \"boxes\": [\n  ],\n  \"instruments\": [ { \"resource\": \"GPIB0::1::INSTR\n } ] }",
     "bad.json:4: syntax error while parsing value - invalid string: control character U+000A (LF) must be "
     "escaped to \\u000A or \\n; last read: '\"GPIB0::1::INSTR<U+000A>'"},
    {"TopLevelNotAnObject", "[]", "bad.json:1: top level: expected an object"},
    {"MisspeltTopLevelField", "{\n  \"crate\": []\n}", "bad.json:2: crate: unknown field"},
    {"FormatOfAnotherVersion", "{\n  \"format\": 2\n}", "bad.json:2: format: unsupported bench format, expected 1"},
    {"FormatNotANumber", "{\n  \"format\": \"1\"\n}", "bad.json:2: format: expected an integer from 1 to 2147483647"},
    {"MissingFieldNamesTheObjectLine",
     "{\"crates\": [\n  {\"devices\": [\n    {\"logicalAddress\": 3,\n     \"slot\": 2}\n  ]}\n]}",
     "bad.json:3: crates[0].devices[0].modelCode: missing field"},
    {"WrongTypeNamesTheFieldLine",
     "{\"crates\": [{\"devices\": [{\"logicalAddress\": 3, \"modelCode\": 269,\n  \"slot\": \"five\"}]}]}",
     "bad.json:2: crates[0].devices[0].slot: expected an integer from -1 to 65535"},
    {"LogicalAddressOutOfRange",
     "{\"crates\": [{\"devices\": [{\"logicalAddress\": 256, \"slot\": 1, \"modelCode\": 1}]}]}",
     "bad.json:1: crates[0].devices[0].logicalAddress: expected an integer from 0 to 255"},
    {"BadCode", "{\"crates\": [{\"devices\": [{\"logicalAddress\": 1, \"slot\": 1,\n \"modelCode\": \"0xZZ\"}]}]}",
     "bad.json:2: crates[0].devices[0].modelCode: expected a 16-bit code, a number or a text \"0x0000\" to \"0xFFFF\""},
    {"UnknownInterface", "{\"boxes\": [\n {\"interface\": \"ASRL\", \"resource\": \"ASRL1::INSTR\"}]}",
     "bad.json:2: boxes[0].interface: unknown interface \"ASRL\", expected one of \"TCPIP\", \"USB\""},
    {"NetworkBoxWithoutAddress",
     "{\"boxes\": [\n {\"interface\": \"TCPIP\", \"resource\": \"TCPIP0::1::INSTR\", \"identification\": null,\n"
     "  \"carrier\": {\"slots\": {}}}]}",
     "bad.json:2: boxes[0].address: missing field"},
    {"BoxWithoutCarrier",
     "{\"boxes\": [\n {\"interface\": \"USB\", \"resource\": \"USB0::1::INSTR\", \"identification\": null}]}",
     "bad.json:2: boxes[0].carrier: missing field"},
    {"SlotOutsideOneToFour",
     "{\"boxes\": [{\"interface\": \"USB\", \"resource\": \"U\", \"identification\": null,\n"
     " \"carrier\": {\"slots\": {\n  \"5\": {\"type\": 2}}}}]}",
     "bad.json:3: boxes[0].carrier.slots.5: unknown slot, expected \"1\" to \"4\""},
    {"ModuleSlotWithoutModule",
     "{\"boxes\": [{\"interface\": \"USB\", \"resource\": \"U\", \"identification\": null,\n"
     " \"carrier\": {\"slots\": {\n  \"1\": {}}}}]}",
     "bad.json:3: boxes[0].carrier.slots.1.module: missing field"},
    {"EepromOddLength",
     "{\"boxes\": [{\"interface\": \"USB\", \"resource\": \"U\", \"identification\": null,\n"
     " \"carrier\": {\"slots\": {\"1\": {\"module\": {\n   \"eeprom\": \"abc\"}}}}}]}",
     "bad.json:3: boxes[0].carrier.slots.1.module.eeprom: expected at most 512 hexadecimal digits, two a byte, "
     "found 3 characters"},
    {"EepromNotHex",
     "{\"boxes\": [{\"interface\": \"USB\", \"resource\": \"U\", \"identification\": null,\n"
     " \"carrier\": {\"slots\": {\"1\": {\"module\": {\"eeprom\": \"01g2\"}}}}}]}",
     "bad.json:2: boxes[0].carrier.slots.1.module.eeprom: not a hexadecimal digit at character 3"},
    {"GainsOfThreeChannels",
     "{\"boxes\": [{\"interface\": \"USB\", \"resource\": \"U\", \"identification\": null,\n"
     " \"carrier\": {\"slots\": {\"1\": {\"module\": {\"eeprom\": \"blank\",\n"
     "  \"gains\": [[[1,1],[1,1],[1,1]], [[1,1],[1,1],[1,1]], [[1,1],[1,1],[1,1]]]}}}}}]}",
     "bad.json:3: boxes[0].carrier.slots.1.module.gains: expected 4 rows, one a channel"},
    {"NegativeGain",
     "{\"boxes\": [{\"interface\": \"USB\", \"resource\": \"U\", \"identification\": null,\n"
     " \"carrier\": {\"slots\": {\"1\": {\"module\": {\"eeprom\": \"blank\", \"gains\": [\n"
     "  [[1,1],[1,1],[1,1]], [[1,1],[1,1],[1,1]], [[1,1],[1,1],[1,1]],\n"
     "  [[1,1],[1,-1],[1,1]]]}}}}}]}",
     "bad.json:4: boxes[0].carrier.slots.1.module.gains[3][1][1]: expected a gain above 0"},
    {"ResourceListedTwice",
     "{\"instruments\": [\n {\"interface\": \"GPIB\", \"resource\": \"GPIB0::1::INSTR\"},\n"
     " {\"interface\": \"GPIB\", \"resource\": \"gpib0::1::instr\"}]}",
     "bad.json:3: instruments[1].resource: resource \"gpib0::1::instr\" is listed twice"},
    {"ResourceListedTwiceInAnotherSpelling",
     "{\"instruments\": [\n {\"interface\": \"GPIB\", \"resource\": \"GPIB0::1::INSTR\"},\n"
     " {\"interface\": \"GPIB\", \"resource\": \"GPIB::1::0\"}]}",
     "bad.json:3: instruments[1].resource: resource \"GPIB::1::0\" is listed twice"},
    {"ResourceNameWithBlank",
     "{\"instruments\": [\n {\"interface\": \"GPIB\",\n  \"resource\": \"GPIB0:: 1::INSTR\"}]}",
     "bad.json:3: instruments[0].resource: a resource name is printable ASCII without blanks"},
    {"MemoryBelowOneSample",
     "{\"boxes\": [{\"interface\": \"USB\", \"resource\": \"U\", \"identification\": null,\n"
     " \"carrier\": {\"slots\": {}, \"memory\": 3}}]}",
     "bad.json:2: boxes[0].carrier.memory: expected an integer from 16 to 2147483647"},
    {"SlotTypeZero",
     "{\"boxes\": [{\"interface\": \"USB\", \"resource\": \"U\", \"identification\": null,\n"
     " \"carrier\": {\"slots\": {\"2\": {\"type\": 0}}}}]}",
     "bad.json:2: boxes[0].carrier.slots.2.type: expected an integer from 1 to 32767"},
    {"VxiFieldOfAnotherInstrument",
     "{\"instruments\": [\n {\"interface\": \"PXI\", \"resource\": \"PXI0::3-1::INSTR\",\n  \"slot\": 3}]}",
     "bad.json:3: instruments[0].slot: only a VXI or GPIB-VXI instrument has this field"},
    {"AddressOfAnInstrumentOffTheNetwork",
     "{\"instruments\": [\n {\"interface\": \"GPIB\", \"resource\": \"GPIB0::5::INSTR\", \"address\": \"1.2.3.4\"}]}",
     "bad.json:2: instruments[0].address: only an instrument on the network has an address"},
    {"SignExtendedWordsNotABoolean",
     "{\"boxes\": [{\"interface\": \"USB\", \"resource\": \"U\", \"identification\": null,\n"
     " \"carrier\": {\"slots\": {},\n  \"signExtendedWords\": 1}}]}",
     "bad.json:3: boxes[0].carrier.signExtendedWords: expected true or false"},
    {"UnknownModuleField",
     "{\"boxes\": [{\"interface\": \"USB\", \"resource\": \"U\", \"identification\": null,\n"
     " \"carrier\": {\"slots\": {\"1\": {\"module\": {\"eeprom\": \"blank\",\n  \"gain\": 1}}}}}]}",
     "bad.json:3: boxes[0].carrier.slots.1.module.gain: unknown field"},
};

// The name field replaces GoogleTest's running number, so a case can be picked by name in a filter
// and keeps its name when the table is reordered.
INSTANTIATE_TEST_SUITE_P(Kinds, BadBenchFile, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// Tests the nesting limit from both sides: far beyond it, and exactly at it.
TEST(BenchFile, DeeplyNestedFileIsRefusedAtTheLevelTooDeep) {
    // A few hundred kilobytes nested this deep would once have taken memory by the gigabyte.
    const std::size_t depth = 200000;
    const std::string text = "{\"crates\":\n" + std::string(depth, '[') + std::string(depth, ']') + "}";
    try {
        parseBench(text, "deep.json");
        FAIL() << "accepted";
    } catch (const BenchError& e) {
        EXPECT_STREQ(e.what(), "deep.json:2: values nested deeper than 64 levels");
    }
    // The outer object is level 1 and the 63 arrays bring the depth to 64, the last level
    // accepted. The text therefore passes the depth check and fails later, because crates[0] is an
    // array and not an object. One more bracket would give 65 levels.
    const std::string fits = "{\"crates\": " + std::string(63, '[') + std::string(63, ']') + "}";
    // The inner handler checks the message and throws again, so that EXPECT_THROW still sees the
    // exception. Without the second throw, the outer check would report that nothing was thrown.
    EXPECT_THROW(
        {
            try {
                parseBench(fits, "fits.json");
            } catch (const BenchError& e) {
                EXPECT_STREQ(e.what(), "fits.json:1: crates[0]: expected an object") << "64 levels are read";
                throw;
            }
        },
        BenchError);
}

// A failure to open has no line to name, so the message holds the path, what was attempted and the
// system's reason.
TEST(BenchFile, UnreadableFileIsNamed) {
    EXPECT_THROW(
        {
            try {
                loadBenchFile("/nonexistent/bench.json");
            } catch (const BenchError& e) {
                EXPECT_STREQ(e.what(),
                             "/nonexistent/bench.json: cannot read the bench file: No such file or directory");
                throw;
            }
        },
        BenchError);
}

// Bytes an editor or a damaged disk leaves in a file, which the line scanner
// once read differently from the parser and crashed on.
struct BadBytes {
    const char* name;
    // A view carries its length, so a NUL inside the text survives. A const char* as in BadFile
    // would end the text at the first NUL and the case would test something else.
    std::string_view text;
    const char* error;
};

void PrintTo(const BadBytes& c, std::ostream* os) {
    *os << c.name;
}

class BadBenchBytes : public ::testing::TestWithParam<BadBytes> {};

// The text is passed on as a std::string built from the view, which keeps embedded NULs and the
// bytes after them.
TEST_P(BadBenchBytes, AreOneLineNamingFileAndLine) {
    try {
        parseBench(std::string(GetParam().text), "bad.json");
        FAIL() << "accepted";
    } catch (const BenchError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().error);
    }
}

// Texts with a raw NUL need the sv suffix, which takes the length from the literal. A byte order
// mark does not move the line count. 1e309 is beyond the largest double, about 1.8e308, and is
// refused while parsing, before fields are checked, so its message has no field path. Control
// characters from keys and values come out as \x1B or \x07, so that a printed message cannot send
// them to a terminal.
const BadBytes kBadBytes[] = {
    {"ByteOrderMarkThenAFault", "\xEF\xBB\xBF{\n\"crates\": 1}"sv, "bad.json:2: crates: expected an array"},
    {"NulBeforeACloser", "{}\0]"sv, "bad.json:1: NUL byte in the text"},
    {"NulBeforeABrace", "{\n\"crates\": []}\0}"sv, "bad.json:2: NUL byte in the text"},
    {"NulInsideAText", "{\"instruments\": [\n{\"interface\": \"GP\0IB\"}]}"sv, "bad.json:2: NUL byte in the text"},
    {"NumberBeyondADouble", "{\"boxes\": [\n{\"carrier\": {\"calibrator\": 1e309}}]}",
     "bad.json:2: number overflow parsing '1e309'"},
    {"NegativeNumberBeyondADouble", "{\"boxes\": [\n{\"carrier\": {\"calibrator\": -1e309}}]}",
     "bad.json:2: number overflow parsing '-1e309'"},
    {"ControlCharactersInAKey", "{\n\"\\u001b[2J\\u009b\": 1}", "bad.json:2: \\x1B[2J\\x9B: unknown field"},
    {"ControlCharacterInAValue", "{\"instruments\": [{\"interface\": \"\\u0007\"}]}",
     "bad.json:1: instruments[0].interface: unknown interface \"\\x07\", expected one of \"GPIB\", \"VXI\", "
     "\"GPIB-VXI\", \"ASRL\", \"PXI\", \"TCPIP\", \"USB\""},
};

INSTANTIATE_TEST_SUITE_P(Kinds, BadBenchBytes, ::testing::ValuesIn(kBadBytes),
                         [](const auto& info) { return std::string(info.param.name); });

// The mark must be accepted as well as not counted: here a good text follows it and has to be read
// in full.
TEST(BenchFile, ByteOrderMarkIsSkipped) {
    const BenchWorld w = parseBench(
        "\xEF\xBB\xBF{\"instruments\": [{\"interface\": \"GPIB\", \"resource\": \"GPIB0::1::INSTR\"}]}", "bom.json");
    ASSERT_EQ(w.resources.size(), 1u);
    EXPECT_EQ(w.resources[0].resource, "GPIB0::1::INSTR");
}

// Things that are not a bench file, given by mistake: refused at once, never
// waited on or read without end.
struct NotAFile {
    // Here make builds the entry inside the given directory and returns its path. An empty path
    // means that the entry cannot be set up for this user, and the case is skipped. The last field
    // is the end of the message, after the part common to these cases.
    const char* name;
    std::function<std::filesystem::path(const TempDir&)> make;
    const char* why;
};

void PrintTo(const NotAFile& c, std::ostream* os) {
    *os << c.name;
}

class NotABenchFile : public ::testing::TestWithParam<NotAFile> {};

TEST_P(NotABenchFile, IsRefusedWithoutReadingIt) {
    // The directory object must outlive the load, since the path returned by make lies inside it.
    const TempDir dir;
    const std::filesystem::path file = GetParam().make(dir);
    // Of the makers below, unreadable() is the one that can return an empty path.
    if (file.empty())
        GTEST_SKIP() << "permissions do not bind this user";
    try {
        loadBenchFile(file);
        FAIL() << "accepted";
    } catch (const BenchError& e) {
        EXPECT_EQ(std::string(e.what()), file.string() + ": cannot read the bench file: " + GetParam().why);
    }
}

// No process opens the writing end, so an ordinary blocking open for reading would wait forever
// and hang the test.
std::filesystem::path fifo(const TempDir& dir) {
    const auto p = dir / "bench.json";
    EXPECT_EQ(::mkfifo(p.c_str(), 0644), 0);
    return p;
}

std::filesystem::path directory(const TempDir& dir) {
    const auto p = dir / "bench.json";
    std::filesystem::create_directory(p);
    return p;
}

// The link leads to a device that delivers zeros without end. The refusal has to come from the
// type of the link's target, since reading until end of file would not finish.
std::filesystem::path devZeroLink(const TempDir& dir) {
    const auto p = dir / "bench.json";
    std::filesystem::create_symlink("/dev/zero", p);
    return p;
}

std::filesystem::path tooLarge(const TempDir& dir) {
    const auto p = dir.write("bench.json", "{}");
    // One byte above the limit is the smallest size refused, and the expected text gives that
    // limit as 64 MiB.
    std::filesystem::resize_file(p, json::kMaxTextFileBytes + 1); // sparse: costs no disk
    return p;
}

std::filesystem::path unreadable(const TempDir& dir) {
    const auto p = dir.write("bench.json", "{}");
    std::filesystem::permissions(p, std::filesystem::perms::none);
    // The superuser can read a file whatever its mode is, so the mode alone does not prove that
    // the load will fail. access() asks the system, and a readable file is turned into the empty
    // path that skips the case.
    return ::access(p.c_str(), R_OK) == 0 ? std::filesystem::path() : p;
}

// The texts of the first four cases are the loader's own wording; "Permission denied" is the
// system's.
INSTANTIATE_TEST_SUITE_P(Kinds, NotABenchFile,
                         ::testing::Values(NotAFile{"Fifo", fifo, "not a regular file"},
                                           NotAFile{"Directory", directory, "a directory, not a file"},
                                           NotAFile{"LinkToDevZero", devZeroLink, "not a regular file"},
                                           NotAFile{"TooLarge", tooLarge, "larger than 64 MiB"},
                                           NotAFile{"Unreadable", unreadable, "Permission denied"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The path is quoted in the message, so its control characters must be escaped just like those in
// the file's text.
TEST(BenchFile, FileNameWithControlCharactersIsShownEscaped) {
    try {
        // A hexadecimal escape takes in as many hex digits as follow it. The ] and the . end the
        // two escapes here; a letter from a to f in their place would become part of the
        // character.
        loadBenchFile("/nonexistent/\x1b]0;title\x07.json");
        FAIL() << "accepted";
    } catch (const BenchError& e) {
        EXPECT_STREQ(e.what(),
                     "/nonexistent/\\x1B]0;title\\x07.json: cannot read the bench file: No such file or directory");
    }
}

} // namespace
} // namespace tk6v::sim
