// The procedure file: the built-in procedure, a lab's own, and a bad file
// told in one line while the built-in one is used.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/procedure/procedure.h"
#include "platform/text/cp1251.h"

namespace tk6v::procedure {
namespace {

TEST(ProcedureFile, TheBuiltInOneIsTheSixPointsAndNinetyPerCentOfEachRange) {
    const Procedure p = builtInProcedure();
    EXPECT_EQ(text::toUtf8(p.name), "Калибровка и поверка ТК6В");
    // An empty origin marks a procedure that came from no file; the fallback test below relies on
    // the same sign.
    EXPECT_TRUE(p.origin.empty());
    // ASSERT rather than EXPECT, because the loop indexes six elements and must not run on a
    // shorter list.
    ASSERT_EQ(p.calibration.size(), 6u);
    const double cal[] = {0.1, 1.0, 10.0, -0.1, -1.0, -10.0};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(p.calibration[i].volts, cal[i]);
        EXPECT_DOUBLE_EQ(p.calibration[i].settlingSeconds, kDefaultSettlingSeconds);
    }
    ASSERT_EQ(p.verification.size(), 6u);
    // Verification points go in pairs, plus then minus, range by range, while calibration takes
    // the three positive levels first. For i = 3 the range code is 3 / 2 + 1 = 2 and the sign is
    // negative, giving -0.9 V on the 1 V range.
    for (std::size_t i = 0; i < 6; ++i) {
        const VerificationPoint& v = p.verification[i];
        EXPECT_EQ(v.rangeCode, static_cast<int>(i / 2 + 1));
        EXPECT_DOUBLE_EQ(v.volts, (i % 2 == 0 ? 0.9 : -0.9) * rangeVolts(v.rangeCode));
        EXPECT_EQ(v.blocks, 1);
    }
}

TEST(ProcedureFile, ALabsOwnGivesSettlingTimesAndBlocks) {
    // The top-level settling applies to a point that gives none: the first point gets 2 s, the
    // second keeps its own 0.25 s. An empty calibration list is accepted as long as there are
    // verification points.
    const Procedure p = parseProcedure(R"({"format": 1, "name": "Только поверка", "settling": 2,
        "calibration": [],
        "verification": [{"range": "1", "volts": -0.5, "blocks": 3},
                         {"range": "10", "volts": 5, "settling": 0.25}]})",
                                       "lab.json");
    EXPECT_EQ(text::toUtf8(p.name), "Только поверка");
    EXPECT_EQ(p.origin, "lab.json");
    EXPECT_TRUE(p.calibration.empty());
    ASSERT_EQ(p.verification.size(), 2u);
    // The file names a range by its volts, while the code counts ranges from 1, so "1" becomes 2.
    EXPECT_EQ(p.verification[0].rangeCode, 2);
    EXPECT_EQ(p.verification[0].blocks, 3);
    EXPECT_DOUBLE_EQ(p.verification[0].settlingSeconds, 2.0);
    EXPECT_DOUBLE_EQ(p.verification[1].settlingSeconds, 0.25);
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct BadProcedure {
    const char* name;
    const char* text;
    const char* error;
};

const BadProcedure kBad[] = {
    {"Syntax", "{\n\"format\": 1,,",
     "lab.json:2: syntax error while parsing object key - unexpected ','; expected "
     "string literal"},
    {"OtherFormat", "{\"format\": 2,\n\"calibration\": [], \"verification\": []}",
     "lab.json:1: format: unsupported procedure format, expected 1"},
    {"UnknownField", "{\"format\": 1, \"calibration\": [], \"verification\": [],\n\"point\": 1}",
     "lab.json:2: point: unknown field"},
    {"AboveTheRange", "{\"format\": 1, \"calibration\": [], \"verification\": [\n{\"range\": \"1\", \"volts\": 1.5}]}",
     "lab.json:2: verification[0].volts: expected a voltage inside the range, not 0"},
    {"UnknownRange", "{\"format\": 1, \"calibration\": [], \"verification\": [\n{\"range\": \"5\", \"volts\": 1}]}",
     "lab.json:2: verification[0].range: expected \"0.1\", \"1\" or \"10\""},
    {"TwoPointsOnARow",
     "{\"format\": 1, \"verification\": [], \"calibration\": [{\"volts\": 0.1},\n{\"volts\": 0.05}]}",
     "lab.json:2: calibration[1].volts: a second point on the same range and polarity"},
    {"NotAllSixRows", "{\"format\": 1, \"verification\": [],\n\"calibration\": [{\"volts\": 0.1}]}",
     "lab.json:2: calibration: expected one point on each range in each polarity (six), or none"},
    {"NegativeSettling",
     "{\"format\": 1, \"calibration\": [], \"verification\": [\n{\"range\": \"1\", \"volts\": 1, \"settling\": -1}]}",
     "lab.json:2: verification[0].settling: expected seconds from 0 to 600"},
    {"NothingToDo", "{\"format\": 1, \"calibration\": [], \"verification\": []}",
     "lab.json:1: top level: a procedure needs calibration or verification points"},
};

class BadProcedures : public ::testing::TestWithParam<BadProcedure> {};

TEST_P(BadProcedures, AreOneLineWithFileLineAndWhatIsWrong) {
    try {
        parseProcedure(GetParam().text, "lab.json");
        // Reached only when the text was accepted; FAIL records the failure and returns, so the
        // catch below does not see it.
        FAIL() << "accepted";
    } catch (const std::runtime_error& e) {
        // The whole message is compared, so a change of wording in the parser must be repeated in
        // the table.
        EXPECT_EQ(std::string(e.what()), GetParam().error);
    }
}

INSTANTIATE_TEST_SUITE_P(Procedure, BadProcedures, ::testing::ValuesIn(kBad),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProcedureFile, ABadFileIsToldAndTheBuiltInOneIsUsed) {
    const auto file = std::filesystem::path(::testing::TempDir()) / "tk6v-bad-procedure.json";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(file) << "{\"format\": 1,\n\"calibration\": 3}";
    const LoadedProcedure loaded = loadProcedureFile(file.string());
    std::filesystem::remove(file);
    EXPECT_EQ(loaded.warning, file.string() + ":2: calibration: expected an array");
    EXPECT_TRUE(loaded.procedure.origin.empty());
    EXPECT_EQ(loaded.procedure.calibration.size(), 6u);

    const LoadedProcedure missing = loadProcedureFile("/nonexistent/lab.json");
    // rfind from position 0 tests only the beginning; the reason after the colon is left open.
    EXPECT_EQ(missing.warning.rfind("/nonexistent/lab.json: cannot read the procedure file: ", 0), 0u)
        << missing.warning;
    EXPECT_EQ(missing.procedure.verification.size(), 6u);
}

} // namespace
} // namespace tk6v::procedure
