/*
 * Runs the tk6v-crc command line inside the test process and checks its exit code and what it
 * prints. The run helper hands string streams to the tool and returns what they caught, so a test
 * reads like a shell command. Tests that need a file write it into the fixture's scratch
 * directory, often as a small body around the checksum marker and eight zero digits, which stamp
 * fills in and check compares. A file has to be stamped before check can match it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "integrity/QvantCRC32.h"
#include "math/file_fields.h"
#include "tests/integrity/scratch_dir.h"
#include "tools/tk6v-crc/crc_tool.h"

namespace {

using tk6v::testing::ScratchDir;

struct ToolRun {
    int exit;
    std::string out;
    std::string err;
};

// The arguments are views, so the strings behind them must live until the tool returns. A
// temporary path inside the braces does, as it lasts to the end of the full expression.
ToolRun run(std::vector<std::string_view> args) {
    std::ostringstream out, err;
    const int exit = tk6v::crc_tool::run(args, out, err);
    return {exit, out.str(), err.str()};
}

const std::string kMarker(tk6v::file_fields::crcMarker.data(), tk6v::file_fields::kMarkerSize);

class CrcTool : public ::testing::Test {
protected:
    ScratchDir dir;
    // The field is the marker, eight digits and a zero byte, with text on both sides so that it
    // lies inside the file. The zero is appended as a string of length one, because a zero within
    // a literal would end the text there.
    std::string fielded() { return dir.write("lib.so", "head" + kMarker + "00000000" + std::string(1, '\0') + "tail"); }
};

struct UsageCase {
    const char* name;
    std::vector<std::string_view> args;
    const char* error;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in
// place of raw bytes.
void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class CrcToolUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CrcToolUsage, IsTheReasonAndTheUsageLine) {
    const ToolRun r = run(GetParam().args);
    EXPECT_EQ(r.exit, tk6v::crc_tool::kUsageError);
    EXPECT_EQ(r.err, std::string("tk6v-crc: ") + GetParam().error + "\nusage: tk6v-crc stamp|check|crc FILE\n");
    EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CrcToolUsage,
    ::testing::Values(UsageCase{"Nothing", {}, "missing command"},
                      UsageCase{"NoFile", {"check"}, "check takes one FILE"},
                      UsageCase{"UnknownCommand", {"verify", "lib.so"}, "unknown command \"verify\""},
                      UsageCase{"TwoFiles", {"check", "a.so", "b.so"}, "check takes one FILE"},
                      UsageCase{"UnknownOption", {"--fast", "crc", "a.so"}, "unknown option \"--fast\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CrcToolCommandLine, HelpAndVersionAnswerOnStandardOutput) {
    const ToolRun help = run({"--help"});
    EXPECT_EQ(help.exit, 0);
    // With position 0, rfind can match at the very start alone: a starts-with test that leaves the
    // rest of the help free.
    EXPECT_EQ(help.out.rfind("usage: tk6v-crc stamp|check|crc FILE\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
    const ToolRun version = run({"crc", "--version"});
    EXPECT_EQ(version.exit, 0);
    EXPECT_EQ(version.out.rfind("tk6v-crc ", 0), 0u) << version.out;
}

TEST_F(CrcTool, TheFileMayComeBeforeTheCommandAndAfterADoubleDash) {
    const auto file = fielded();
    const ToolRun stamped = run({"stamp", "--", file});
    ASSERT_EQ(stamped.exit, 0) << stamped.err;
    const ToolRun checked = run({"check", file});
    EXPECT_EQ(checked.exit, 0) << checked.err;
}

TEST_F(CrcTool, StampThenCheckMatches) {
    const auto file = fielded();
    const ToolRun stamped = run({"stamp", file});
    ASSERT_EQ(stamped.exit, 0) << stamped.err;
    const ToolRun checked = run({"check", file});
    EXPECT_EQ(checked.exit, 0);
    EXPECT_EQ(checked.err, "");
    // result=0 stored=XXXXXXXX computed=XXXXXXXX file=XXXXXXXX
    ASSERT_EQ(checked.out.size(), 57u) << checked.out;
    // Offsets in the line: the first label takes 16 characters, 8 digits lead to 24, " computed="
    // to 34, 8 digits to 42, " file=" to 48, and 8 digits with the newline make 57. The size is
    // asserted first because substr throws when its start lies past the end.
    const std::string stored = checked.out.substr(16, 8);
    EXPECT_EQ(checked.out.substr(0, 16), "result=0 stored=");
    EXPECT_EQ(checked.out.substr(24, 10), " computed=");
    EXPECT_EQ(checked.out.substr(34, 8), stored);
    EXPECT_EQ(checked.out.substr(42, 6), " file=");
    // The file= value covers the stamped digits too, so it must equal what crc prints for the file
    // after stamping.
    EXPECT_EQ(checked.out.substr(48), run({"crc", file}).out);
    EXPECT_EQ(stamped.out, "stamped " + file + " CRC32=" + stored + "\n");
}

TEST_F(CrcTool, CheckOfAnAlteredFileIsAMismatch) {
    const auto file = fielded();
    ASSERT_EQ(run({"stamp", file}).exit, 0);
    std::string bytes = tk6v::testing::readAll(file);
    // The last byte of "tail" lies behind the field, so the stored digits stay intact while the
    // computed value moves away from them.
    bytes.back() = 'X';
    dir.write("lib.so", bytes);
    const ToolRun r = run({"check", file});
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.out.substr(0, 9), "result=1 ");
}

TEST_F(CrcTool, CheckOfAFileWithoutFieldExitsWithTwo) {
    const auto file = dir.write("plain.so", "123456789");
    const ToolRun r = run({"check", file});
    EXPECT_EQ(r.exit, 2);
    // CBF43926 is the well-known CRC-32 of these nine digits. With no field in the file, computed
    // and file agree, and exit code 2 keeps the case apart from a mismatch, which gives 1.
    EXPECT_EQ(r.out, "result=-1 stored=00000000 computed=CBF43926 file=CBF43926\n");
    EXPECT_EQ(r.err, "tk6v-crc: " + file + " holds no checksum field\n");
    EXPECT_EQ(run({"stamp", file}).exit, 1);
}

TEST_F(CrcTool, CrcPrintsTheWholeFileCrc) {
    const ToolRun r = run({"crc", dir.write("digits", "123456789")});
    EXPECT_EQ(r.exit, 0);
    EXPECT_EQ(r.out, "CBF43926\n");
}

// Read in pieces of a megabyte: the last one short, the CRC that of the whole.
TEST_F(CrcTool, CrcOfAFileOfManyPiecesIsTheCrcOfItsContent) {
    // 3 MiB and 17 bytes make three full pieces and one of 17. The generator's 32-bit state wraps
    // by design, and its top byte varies the content so that lost or swapped pieces would change
    // the CRC.
    std::string content((3u << 20) + 17, '\0');
    std::uint32_t x = 1;
    for (char& c : content)
        c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    char expected[10];
    std::snprintf(expected, sizeof expected, "%08X\n",
                  static_cast<unsigned>(Crc32(reinterpret_cast<const std::uint8_t*>(content.data()), content.size())));
    const ToolRun r = run({"crc", dir.write("big.bin", content)});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, expected);
}

// stamp and check read the file whole: one that is too large for that is
// refused by name, never reported as holding no field, and is not touched.
TEST_F(CrcTool, StampAndCheckRefuseAFileTooLargeToReadWhole) {
    const std::string file = fielded();
    std::filesystem::resize_file(file, (std::uintmax_t{1} << 30) + 1); // sparse: costs no disk
    const std::string error = "tk6v-crc: cannot read " + file + " whole: 1073741825 bytes, at most 1073741824\n";
    for (const std::string_view command : {"stamp", "check"}) {
        const ToolRun r = run({command, file});
        // For check, 1 is also the code of a mismatch; the empty standard output tells the two
        // apart, since a mismatch prints a result line.
        EXPECT_EQ(r.exit, 1) << command;
        EXPECT_EQ(r.err, error) << command;
        EXPECT_EQ(r.out, "") << command;
    }
    EXPECT_EQ(std::filesystem::file_size(file), (std::uintmax_t{1} << 30) + 1);
}

struct Unreadable {
    std::string_view command;
    int exit;
};

void PrintTo(const Unreadable& u, std::ostream* os) {
    *os << u.command;
}

// Takes the parameter interface and not TestWithParam, because that class brings a Test base of
// its own and CrcTool already has one.
class CrcToolMissingFile : public CrcTool, public ::testing::WithParamInterface<Unreadable> {};

TEST_P(CrcToolMissingFile, IsAOneLineError) {
    const std::string missing = (dir.path() / "missing.so").string();
    const ToolRun r = run({GetParam().command, missing});
    EXPECT_EQ(r.exit, GetParam().exit);
    EXPECT_EQ(r.err, "tk6v-crc: cannot read " + missing + ": No such file or directory\n");
    const ToolRun onDirectory = run({GetParam().command, dir.path().string()});
    EXPECT_EQ(onDirectory.exit, GetParam().exit);
    EXPECT_EQ(onDirectory.err, "tk6v-crc: cannot read " + dir.path().string() + ": not a regular file\n");
}

// For a file it cannot open, check answers 2, so that a missing file does not look like a
// mismatch.
INSTANTIATE_TEST_SUITE_P(Commands, CrcToolMissingFile,
                         ::testing::Values(Unreadable{"stamp", 1}, Unreadable{"check", 2}, Unreadable{"crc", 1}),
                         [](const auto& info) { return std::string(info.param.command); });

// The release check of the math library as the build leaves it.
TEST(CrcToolOnTheBuiltLibrary, CheckMatches) {
    const ToolRun r = run({"check", TK6V_MATH_LIBRARY_FILE});
    EXPECT_EQ(r.exit, 0) << r.out << r.err;
    EXPECT_EQ(r.out.substr(0, 9), "result=0 ");
    EXPECT_EQ(r.err, "");
}

TEST_F(CrcTool, ACyrillicFileNameWorks) {
    const auto file = dir.write("библиотека.so", "head" + kMarker + "00000000" + std::string(1, '\0'));
    EXPECT_EQ(run({"stamp", file}).exit, 0);
    EXPECT_EQ(run({"check", file}).exit, 0);
}

} // namespace
