// A spool record as it is read back: every kind the program writes comes back
// whole, and a field of the wrong type or range is refused with its name, so
// that nothing stored later meets a value it cannot hold.

#include <gtest/gtest.h>

#include <string>

#include "records/record.h"
#include "tests/records/records_fixture.h"

namespace tk6v::records::testing {
namespace {

using nlohmann::json;

// Records are built as the program writes them, turned into JSON and read back by
// Record::fromJson, first whole and then damaged. recordOf puts a body into a record with fixed
// outer fields, and good gives the JSON of a sound record of the kind asked for. A row of kDamages
// names such a kind, changes one thing in its JSON and states how the reason for the refusal must
// begin; the parameterized test runs once for a row. The last two tests cover text that is not
// JSON and an opening from an earlier version.
Record recordOf(const char* kind, json body) {
    Record r;
    r.key = "k1";
    r.session = "s1";
    r.seq = 1;
    r.kind = kind;
    r.stamp = {"2026-12-18T20:00:01.000Z", "метролог", "стенд-1", "1.7.1", "1A2B3C4D"};
    r.body = std::move(body);
    return r;
}

TEST(RecordTest, EveryKindTheProgramWritesComesBackWhole) {
    // The order matters, as the conditions are picked out by index 5 below. The values include
    // awkward ones that must survive: a negative status, a humidity not given and a body without
    // fields.
    const std::vector<Record> records = {
        recordOf(kOpened, openedBody(testModule(), defaultImage())),
        recordOf(kMeasurement, measurementBody(makeBlock(2, 1.0, 0.0008, 1))),
        recordOf(kCoefficients, coefficientsBody(defaultImage(), calibratedImage(), -1073807339)),
        recordOf(kSelfTest, selfTestBody(0, "Самоконтроль пройден успешно")),
        recordOf(kCheck, checkBody({4, "токов", {{"I_12, мА", "300"}}, {{"Pсум, Вт", "6.1"}}})),
        recordOf(kConditions, conditionsBody({"Н4-7 №123", 21.5, std::nullopt, "ТК6В-0417"})),
        recordOf(kClosed, json::object()),
    };
    for (const Record& r : records) {
        std::string why;
        const auto back = Record::fromJson(r.toJson(), why);
        ASSERT_TRUE(back) << r.kind << ": " << why;
        // The two texts are compared, so a field lost or changed on the way shows without a
        // comparison for each field.
        EXPECT_EQ(back->toJson(), r.toJson());
        EXPECT_EQ(back->problem(), "");
    }
    const auto conditions = conditionsOf(records[5].body);
    ASSERT_TRUE(conditions);
    EXPECT_EQ(conditions->standard, "Н4-7 №123");
    EXPECT_EQ(conditions->temperature, 21.5);
    // A humidity not given stays absent and does not turn into 0, which would be a valid reading.
    EXPECT_FALSE(conditions->humidity);
    EXPECT_EQ(conditions->moduleNumber, "ТК6В-0417");
}

struct Damage {
    const char* name;
    // Selects the sound record from good, so it must be a kind whose body has the field that the
    // damage touches.
    const char* kind; // of the record damaged
    // Applied to the record's JSON as the program writes it.
    void (*damage)(json& record);
    // The test compares just the beginning, so a row can stop as soon as the field and the fault
    // are clear.
    const char* why; // the start of the reason given
};

// The JSON goes through toJson and is parsed again, so the damage is done to what the program
// would really write. Kinds are compared as strings, since comparing the pointers would not
// compare the text. A kind without a branch here falls through to the self-test record, so a new
// kind in the table needs its own branch.
json good(const char* kind) {
    if (kind == std::string(kOpened))
        return json::parse(recordOf(kOpened, openedBody(testModule(), defaultImage())).toJson());
    if (kind == std::string(kMeasurement))
        return json::parse(recordOf(kMeasurement, measurementBody(makeBlock(2, 1.0, 0, 1))).toJson());
    if (kind == std::string(kCoefficients))
        return json::parse(recordOf(kCoefficients, coefficientsBody(defaultImage(), defaultImage(), 0)).toJson());
    if (kind == std::string(kCheck))
        return json::parse(recordOf(kCheck, checkBody({1, "R", {{"канал 1", "500"}}, {}})).toJson());
    if (kind == std::string(kConditions))
        return json::parse(recordOf(kConditions, conditionsBody({"123", 20.0, 50.0, "ТК6В-0417"})).toJson());
    return json::parse(recordOf(kSelfTest, selfTestBody(0, "ok")).toJson());
}

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of the raw
// bytes of the structure.
void PrintTo(const Damage& d, std::ostream* os) {
    *os << d.name;
}

class RecordDamageTest : public ::testing::TestWithParam<Damage> {};

TEST_P(RecordDamageTest, IsRefusedWithTheFieldNamed) {
    json j = good(GetParam().kind);
    // The damage works on the parsed JSON and the result is written out again below, so fromJson
    // meets well-formed text and has to object to the content.
    GetParam().damage(j);
    std::string why;
    EXPECT_FALSE(Record::fromJson(j.dump(), why));
    // An empty or different reason fails as well: being refused is not enough, the right field
    // must be named.
    EXPECT_EQ(why.rfind(GetParam().why, 0), 0u) << why;
}

// The names become parts of test names, so they must be unique and made of letters, digits or
// underscores. The lambdas capture nothing, which lets them convert to the plain function pointer
// in Damage. Some values sit just past a rule: 1ll << 40 is whole but too large for 32 bits, the
// text with a zero byte is given its length 3 because it would otherwise end after "a", and
// erasing one reading leaves a count that four channels cannot share evenly.
const Damage kDamages[] = {
    {"SelfTestCodeAText", kSelfTest, [](json& j) { j["body"]["code"] = "x"; }, "\"body.code\" is not a whole number"},
    {"SelfTestCodeAFraction", kSelfTest, [](json& j) { j["body"]["code"] = 1.5; }, "\"body.code\" is not a whole"},
    {"SelfTestCodeTooLarge", kSelfTest, [](json& j) { j["body"]["code"] = 1ll << 40; }, "\"body.code\" is not"},
    {"SelfTestTextANumber", kSelfTest, [](json& j) { j["body"]["text"] = 3; }, "\"body.text\" is not a text"},
    {"SelfTestTextWithNul", kSelfTest, [](json& j) { j["body"]["text"] = std::string("a\0b", 3); },
     "\"body.text\" is not a text"},
    {"StatusAText", kCoefficients, [](json& j) { j["body"]["status"] = "0"; }, "\"body.status\" is not a whole"},
    {"ImageNotHex", kCoefficients, [](json& j) { j["body"]["written"] = std::string(208, 'G'); },
     "\"body.written\" is not a coefficient image"},
    {"ImageShort", kCoefficients, [](json& j) { j["body"]["replaced"] = "00"; }, "\"body.replaced\" is not a coeff"},
    {"TemperatureAText", kConditions, [](json& j) { j["body"]["temperature"] = "20"; },
     "\"body.temperature\" is not a temperature"},
    {"TemperatureBelowAbsoluteZero", kConditions, [](json& j) { j["body"]["temperature"] = -300; },
     "\"body.temperature\" is not a temperature in degrees Celsius, -273.15 or more"},
    {"HumidityOverAHundred", kConditions, [](json& j) { j["body"]["humidity"] = 100.5; },
     "\"body.humidity\" is not a relative humidity 0 to 100 per cent"},
    {"HumidityNegative", kConditions, [](json& j) { j["body"]["humidity"] = -1; }, "\"body.humidity\" is not a rel"},
    {"HumidityAText", kConditions, [](json& j) { j["body"]["humidity"] = "50"; }, "\"body.humidity\" is not a rel"},
    {"StandardANumber", kConditions, [](json& j) { j["body"]["standard"] = 123; }, "\"body.standard\" is not a text"},
    {"StandardMissing", kConditions, [](json& j) { j["body"].erase("standard"); }, "\"body.standard\" is missing"},
    {"ModuleNumberANumber", kConditions, [](json& j) { j["body"]["module_number"] = 417; },
     "\"body.module_number\" is not a text"},
    {"CheckAText", kCheck, [](json& j) { j["body"]["check"] = "1"; }, "\"body.check\" is not a whole number"},
    {"EntryValueANumber", kCheck, [](json& j) { j["body"]["entries"][0]["value"] = 500; },
     "\"body.entries[0].value\" is not a text"},
    {"EntriesAnObject", kCheck, [](json& j) { j["body"]["measured"] = json::object(); },
     "\"body.measured\" is not an array"},
    {"CarrierSlotHuge", kOpened, [](json& j) { j["body"]["carrier_slot"] = 7.8e108; },
     "\"body.carrier_slot\" is not a whole number 0 to 65535"},
    {"CrateNegative", kOpened, [](json& j) { j["body"]["crate_la"] = -1; }, "\"body.crate_la\" is not a whole"},
    {"SlotMissing", kOpened, [](json& j) { j["body"].erase("slot"); }, "\"body.slot\" is missing"},
    {"AsFoundMissing", kOpened, [](json& j) { j["body"].erase("as_found"); }, "\"body.as_found\" is missing"},
    {"AsFoundFromElsewhere", kOpened, [](json& j) { j["body"]["as_found_from"] = "flash"; },
     "\"body.as_found_from\" is neither \"eeprom\" nor \"driver\""},
    {"RangeOutside", kMeasurement, [](json& j) { j["body"]["range"] = 4; }, "\"body.range\" is not a whole number 1"},
    {"ReadingAText", kMeasurement, [](json& j) { j["body"]["readings"][5] = "1.0"; },
     "\"body.readings\" holds a reading that is not a number"},
    {"ReadingsNotWholeSamples", kMeasurement, [](json& j) { j["body"]["readings"].erase(0); },
     "\"body.readings\" is not an array of whole samples"},
    {"ThreeChannels", kMeasurement, [](json& j) { j["body"]["channels"].erase(3); },
     "\"body.channels\" is not an array of four channels"},
    {"DigitsAText", kMeasurement, [](json& j) { j["body"]["channels"][2]["digits"] = "3"; },
     "\"body.channels[2].digits\" is not a whole number"},
    {"VerdictUnknown", kMeasurement, [](json& j) { j["body"]["channels"][0]["verdict"] = "ok"; },
     "\"body.channels[0].verdict\" is neither"},
    {"ChannelNotAnObject", kMeasurement, [](json& j) { j["body"]["channels"][1] = 1; },
     "\"body.channels[1]\" is not an object"},
    {"SeqAFraction", kSelfTest, [](json& j) { j["seq"] = 1.5; }, "\"seq\" is not a whole number"},
    {"SeqNegative", kSelfTest, [](json& j) { j["seq"] = -1; }, "\"seq\" is not a whole number"},
    {"KeyEmpty", kSelfTest, [](json& j) { j["key"] = ""; }, "\"key\" is empty"},
    {"SessionWithALineEnd", kSelfTest, [](json& j) { j["session"] = "s\n1"; }, "\"key\" or \"session\" holds"},
    {"UserANumber", kSelfTest, [](json& j) { j["user"] = 7; }, "\"user\" is not a text"},
    {"BodyAnArray", kSelfTest, [](json& j) { j["body"] = json::array(); }, "\"body\" is not an object"},
    {"KindUnknown", kSelfTest, [](json& j) { j["kind"] = "reboot"; }, "\"kind\" \"reboot\" is none"},
    {"NotAnObject", kSelfTest, [](json& j) { j = json::array({1}); }, "the record is not an object"},
    {"NestedTooDeep", kSelfTest,
     [](json& j) {
         // An empty array is wrapped 100 times, so the value is more than 100 levels deep while
         // still being valid JSON.
         json deep = json::array();
         for (int i = 0; i < 100; ++i)
             deep = json::array({deep});
         j["body"]["extra"] = deep;
     },
     "nested deeper"},
};

// The row's name replaces the index in the test name, so a failure says which damage was let
// through.
INSTANTIATE_TEST_SUITE_P(Damages, RecordDamageTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST(RecordTest, TextThatIsNotJsonIsRefused) {
    std::string why;
    // The text breaks off inside a string, like a file whose writing was cut short.
    EXPECT_FALSE(Record::fromJson("{\"key\": \"half a rec", why));
    EXPECT_EQ(why, "not JSON");
}

TEST(RecordTest, AnOpeningOfAnEarlierVersionWithoutItsCarrierSlotIsRead) {
    json j = good(kOpened);
    // These two fields may be missing, unlike slot and as_found, whose absence the table above
    // expects to be refused.
    j["body"].erase("carrier_slot");
    j["body"].erase("as_found_from");
    std::string why;
    const auto r = Record::fromJson(j.dump(), why);
    ASSERT_TRUE(r) << why;
    // The missing carrier slot reads as 0, so this value can also mean that the slot was not
    // recorded.
    EXPECT_EQ(moduleOf(r->body)->carrierSlot, 0u);
    // Its image was the driver's working set: the only one it kept.
    EXPECT_EQ(asFoundSourceOf(r->body), AsFoundSource::Driver);
}

} // namespace
} // namespace tk6v::records::testing
