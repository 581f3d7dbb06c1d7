/*
 * Checks the CRC-32 that a library file carries in its own bytes: sample files are written to a
 * scratch directory, stamped with SetupFileInternalCRC32 and read back through
 * CheckFileInternalCRC32. The embedded value covers the file with its digits counted as "0", so it
 * differs from the CRC of the finished file, which GetFileCRC32 gives. fieldFile builds the usual
 * sample, and check gathers the result with the three reported values. A test that needs a valid
 * field must stamp before it checks.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "integrity/QvantCRC32.h"
#include "math/file_fields.h"
#include "platform/text/cp1251.h"
#include "tests/integrity/scratch_dir.h"

namespace {

using tk6v::testing::readAll;
using tk6v::testing::ScratchDir;

const std::string kMarker(tk6v::file_fields::crcMarker.data(), tk6v::file_fields::kMarkerSize);

std::uint32_t crcOf(const std::string& s) {
    return Crc32(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// Some bytes before the field and after it, as in a real library file.
std::string fieldFile(const std::string& digits, const std::string& after = std::string("\0tail bytes", 11)) {
    // The literal is split after \x7F because a hex escape takes every hex digit that follows, and
    // the E of ELF is one. The length 11 is given so that the two zero bytes at the end are kept;
    // with the 16 marker bytes it puts the digits at offset 27.
    return std::string("\x7F"
                       "ELF head\0\0",
                       11) +
           kMarker + digits + after;
}

struct Checked {
    std::int32_t result;
    std::uint32_t stored;
    std::uint32_t computed;
    std::uint32_t file;
};

Checked check(const std::string& name) {
    // The fill values stand out, so an output that was left unwritten can be told from one set to
    // 0; the test of unreadable files relies on this for c.file.
    Checked c{99, 0xAAAAAAAAu, 0xAAAAAAAAu, 0xAAAAAAAAu};
    c.result = CheckFileInternalCRC32(name.c_str(), &c.stored, &c.computed, &c.file);
    return c;
}

class EmbeddedChecksum : public ::testing::Test {
protected:
    ScratchDir dir;
};

TEST(CrcMarker, IsTheWindows1251TextOfTheField) {
    const unsigned char expected[] = {0xC2, 0xF1, 0xF2, 0xF0, 0xEE, 0xE5, 0xED, 0xED,
                                      0xFB, 0xE9, 0x43, 0x52, 0x43, 0x33, 0x32, 0x3D};
    EXPECT_EQ(kMarker, std::string(reinterpret_cast<const char*>(expected), sizeof expected));
}

TEST_F(EmbeddedChecksum, AStampedFileChecksAndItsWholeFileCrcDiffersFromTheEmbeddedOne) {
    const auto file = dir.write("lib.so", fieldFile("00000000"));
    ASSERT_EQ(SetupFileInternalCRC32(file.c_str()), 0);
    const Checked c = check(file);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.stored, c.computed);
    // The digits were "00000000" before stamping and the byte after them was already zero, so the
    // computed value is the plain CRC of the file as first written.
    EXPECT_EQ(c.computed, crcOf(fieldFile("00000000")));
    EXPECT_EQ(c.file, crcOf(readAll(file)));
    EXPECT_EQ(c.file, GetFileCRC32(file.c_str()));
    EXPECT_NE(c.file, c.stored);
}

TEST_F(EmbeddedChecksum, StampingChangesOnlyTheDigitsAndTheByteAfterThemAndKeepsTheLength) {
    // The byte after the digits is a Z here, which makes the terminator written by the stamping
    // visible. The second Z and the long tail must come through unchanged.
    const std::string original = fieldFile("12345678", "ZZ" + std::string(200, 'x'));
    const auto file = dir.write("lib.so", original);
    ASSERT_EQ(SetupFileInternalCRC32(file.c_str()), 0);
    const std::string stamped = readAll(file);
    ASSERT_EQ(stamped.size(), original.size());
    const std::size_t digits = original.find(kMarker) + kMarker.size();
    for (std::size_t i = 0; i < original.size(); ++i) {
        if (i < digits || i > digits + 8) {
            ASSERT_EQ(stamped[i], original[i]) << "byte " << i;
        }
    }
    EXPECT_EQ(stamped[digits + 8], '\0');
    EXPECT_EQ(check(file).result, 0);
}

TEST_F(EmbeddedChecksum, StampingAgainLeavesAStampedFileAsItIs) {
    const auto file = dir.write("lib.so", fieldFile("00000000"));
    ASSERT_EQ(SetupFileInternalCRC32(file.c_str()), 0);
    const std::string once = readAll(file);
    ASSERT_EQ(SetupFileInternalCRC32(file.c_str()), 0);
    EXPECT_EQ(readAll(file), once);
}

TEST_F(EmbeddedChecksum, OnlyTheFirstFieldIsStampedAndChecked) {
    const auto file = dir.write("lib.so", fieldFile("00000000") + kMarker + "FFFFFFFF" + std::string(1, '\0'));
    ASSERT_EQ(SetupFileInternalCRC32(file.c_str()), 0);
    const std::string stamped = readAll(file);
    // rfind reaches the second marker, whose digits would no longer be FFFFFFFF if the stamping
    // had gone on past the first.
    EXPECT_EQ(stamped.substr(stamped.rfind(kMarker) + kMarker.size(), 8), "FFFFFFFF");
    EXPECT_EQ(check(file).result, 0);
}

// Offsets into a stamped fieldFile: its first byte, the terminator after the
// digits, the byte after that, its last byte, and the digits themselves.
class ChangedStampedFile : public EmbeddedChecksum, public ::testing::WithParamInterface<int> {};

TEST_P(ChangedStampedFile, NoLongerChecks) {
    const auto file = dir.write("lib.so", fieldFile("00000000"));
    ASSERT_EQ(SetupFileInternalCRC32(file.c_str()), 0);
    std::string bytes = readAll(file);
    // Negative parameters count from the end: the stamped file has 11 + 16 + 8 + 11 = 46 bytes, so
    // -1 becomes 45.
    const int at = GetParam() < 0 ? static_cast<int>(bytes.size()) + GetParam() : GetParam();
    // Writes "1", or "2" where a "1" already stands, so the byte differs whatever digits the CRC
    // gave. At the terminator's place this makes a ninth digit, which the parse takes in with the
    // others.
    bytes[static_cast<std::size_t>(at)] = static_cast<char>(bytes[static_cast<std::size_t>(at)] == '1' ? '2' : '1');
    dir.write("lib.so", bytes);
    EXPECT_EQ(check(file).result, 1);
}

constexpr int kDigitsAt = 11 + 16;
INSTANTIATE_TEST_SUITE_P(Offsets, ChangedStampedFile,
                         ::testing::Values(0, kDigitsAt, kDigitsAt + 3, kDigitsAt + 7, kDigitsAt + 8, kDigitsAt + 9,
                                           -1));

TEST_F(EmbeddedChecksum, LowerCaseDigitsCheck) {
    const auto file = dir.write("lib.so", fieldFile("00000000"));
    ASSERT_EQ(SetupFileInternalCRC32(file.c_str()), 0);
    std::string bytes = readAll(file);
    for (std::size_t i = kDigitsAt; i < kDigitsAt + 8; ++i)
        bytes[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(bytes[i])));
    dir.write("lib.so", bytes);
    EXPECT_EQ(check(file).result, 0);
}

// What follows the marker is read as the standard unsigned parse in base 16
// reads it, and every character it took counts as "0".
struct FieldText {
    std::string text;
    std::uint32_t stored;
    std::size_t consumed;
};

void PrintTo(const FieldText& f, std::ostream* os) {
    *os << '"' << f.text << '"';
}

class FieldParse : public EmbeddedChecksum, public ::testing::WithParamInterface<FieldText> {};

TEST_P(FieldParse, StoredValueAndMaskedCharacters) {
    const FieldText& p = GetParam();
    const std::string content = fieldFile(p.text);
    const auto file = dir.write("lib.so", content);
    std::string masked = content;
    // Replaces just the consumed characters by as many zeros, so the length stays. With consumed 0
    // nothing is masked and the computed value equals the whole file's CRC.
    masked.replace(kDigitsAt, p.consumed, p.consumed, '0');
    const Checked c = check(file);
    EXPECT_EQ(c.stored, p.stored);
    EXPECT_EQ(c.computed, crcOf(masked));
    EXPECT_EQ(c.file, crcOf(content));
    EXPECT_EQ(c.result, 1);
}

// White space, a sign and a 0x prefix count as consumed when digits follow: " \t\n1A" takes 5
// characters. In "0Xz" only the 0 is a number, so 1 is taken. "-1" wraps to 0xFFFFFFFF, nine
// digits overflow to the same value, and text without a number takes nothing, not even the blanks.
INSTANTIATE_TEST_SUITE_P(Forms, FieldParse,
                         ::testing::Values(FieldText{"DEADBEEF", 0xDEADBEEFu, 8}, FieldText{"deadBEEF", 0xDEADBEEFu, 8},
                                           FieldText{" \t\n1A", 0x1Au, 5}, FieldText{"+ff", 0xFFu, 3},
                                           FieldText{"-1", 0xFFFFFFFFu, 2}, FieldText{"0x10", 0x10u, 4},
                                           FieldText{"0Xz", 0u, 1}, FieldText{"123456789", 0xFFFFFFFFu, 9},
                                           FieldText{"G1234567", 0u, 0}, FieldText{"  ", 0u, 0}));

TEST_F(EmbeddedChecksum, AMarkerAtTheVeryEndIsNoField) {
    // Without a single byte after the marker the result is -1, yet both CRCs are still reported,
    // over the unmasked content. One byte more is enough for a field.
    const auto atEnd = dir.write("end.so", "head" + kMarker);
    const Checked c = check(atEnd);
    EXPECT_EQ(c.result, -1);
    EXPECT_EQ(c.stored, 0u);
    EXPECT_EQ(c.computed, crcOf("head" + kMarker));
    EXPECT_EQ(c.file, c.computed);

    const auto oneMore = dir.write("one.so", "head" + kMarker + "5");
    EXPECT_EQ(check(oneMore).stored, 5u);
}

TEST_F(EmbeddedChecksum, AFileThatCannotBeReadReportsMinusOneAndLeavesFileCrcAlone) {
    std::vector<std::string> files{(dir.path() / "missing.so").string(), dir.write("empty.so", ""),
                                   dir.mkdir("directory.so")};
#if !defined(_WIN32)
    // The pipe has no writer: opening it for reading would wait for ever.
    // Windows has no named pipe in the file system to try.
    const std::string pipe = (dir.path() / "pipe.so").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    files.push_back(pipe);
#endif
    for (const std::string& file : files) {
        const Checked c = check(file);
        EXPECT_EQ(c.result, -1) << file;
        EXPECT_EQ(c.stored, 0u) << file;
        EXPECT_EQ(c.computed, 0u) << file;
        EXPECT_EQ(c.file, 0xAAAAAAAAu) << file;
        EXPECT_EQ(GetFileCRC32(file.c_str()), 0u) << file;
        EXPECT_EQ(SetupFileInternalCRC32(file.c_str()), -1) << file;
    }
    EXPECT_EQ(CheckFileInternalCRC32(nullptr, nullptr, nullptr, nullptr), -1);
}

TEST_F(EmbeddedChecksum, NullResultPointersAreSkipped) {
    const auto file = dir.write("lib.so", fieldFile("00000000"));
    ASSERT_EQ(SetupFileInternalCRC32(file.c_str()), 0);
    EXPECT_EQ(CheckFileInternalCRC32(file.c_str(), nullptr, nullptr, nullptr), 0);
}

// Files the stamping refuses, left byte for byte as they were.
struct Unstampable {
    const char* why;
    std::string content;
};

void PrintTo(const Unstampable& u, std::ostream* os) {
    *os << u.why;
}

class RefusedStamp : public EmbeddedChecksum, public ::testing::WithParamInterface<Unstampable> {};

TEST_P(RefusedStamp, FailsWithoutTouchingTheFile) {
    const auto file = dir.write("lib.so", GetParam().content);
    EXPECT_EQ(SetupFileInternalCRC32(file.c_str()), -1);
    EXPECT_EQ(readAll(file), GetParam().content);
}

// The sizes sit at the limits: 16 + 3 bytes in the first, and in the last seven digits where eight
// are needed. "CRC32=" without the ten letters before it is not the marker.
INSTANTIATE_TEST_SUITE_P(Files, RefusedStamp,
                         ::testing::Values(Unstampable{"19 bytes", kMarker + "123"},
                                           Unstampable{"no marker", std::string(100, 'x') + "CRC32=00000000"},
                                           Unstampable{"marker at the end", std::string(30, 'x') + kMarker},
                                           Unstampable{"digits cut off by the end",
                                                       std::string(30, 'x') + kMarker + "0000000"}),
                         [](const auto& info) {
                             std::string name = info.param.why;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// Eight digits up to the last byte are enough: with no byte after them the terminator is left out,
// and the file keeps its 30 + 16 + 8 = 54 bytes.
TEST_F(EmbeddedChecksum, DigitsThatEndTheFileAreStampedAndCheck) {
    const auto file = dir.write("lib.so", std::string(30, 'x') + kMarker + "00000000");
    ASSERT_EQ(SetupFileInternalCRC32(file.c_str()), 0);
    EXPECT_EQ(readAll(file).size(), 30 + kMarker.size() + 8);
    EXPECT_EQ(check(file).result, 0);
}

TEST_F(EmbeddedChecksum, ACyrillicFileNameWorks) {
    using namespace tk6v::literals;
    const auto file = dir.write("каталог/библиотека.so", fieldFile("00000000"));
    // The functions take the name in Windows-1251, while the file was created under the name as
    // the source spells it, so the name has to be converted before the file is opened.
    const std::string name = (dir.path().string() + "/") + "каталог/библиотека.so"_cp1251;
    ASSERT_EQ(SetupFileInternalCRC32(name.c_str()), 0);
    EXPECT_EQ(check(name).result, 0);
    EXPECT_EQ(GetFileCRC32(name.c_str()), crcOf(readAll(file)));
}

} // namespace
