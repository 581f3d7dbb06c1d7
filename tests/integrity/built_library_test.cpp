// The libraries as the build leaves them: stamped after the link, they check
// with result 0 and declare their version, read from the file, not loaded.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "integrity/QvantCRC32.h"

namespace {

struct BuiltLibrary {
    std::string file;
    std::string version;
    std::string name;
};

void PrintTo(const BuiltLibrary& b, std::ostream* os) {
    *os << b.name;
}

// The build's name of a file in the form of this system's names: on Windows only
// the backslash ends a directory.
std::string systemForm(std::string file) {
#if defined(_WIN32)
    std::replace(file.begin(), file.end(), '/', '\\');
#endif
    return file;
}

class BuiltLibraryFile : public ::testing::TestWithParam<BuiltLibrary> {};

TEST_P(BuiltLibraryFile, ChecksWithItsEmbeddedChecksumAndDeclaresItsVersion) {
    const BuiltLibrary lib{systemForm(GetParam().file), GetParam().version, GetParam().name};
    std::uint32_t stored = 0, computed = 0, whole = 0;
    EXPECT_EQ(CheckFileInternalCRC32(lib.file.c_str(), &stored, &computed, &whole), 0) << lib.file;
    EXPECT_EQ(stored, computed);
    EXPECT_EQ(whole, GetFileCRC32(lib.file.c_str()));
    char version[32], date[11], name[128];
    EXPECT_EQ(GetFInfo(lib.file.c_str(), version, date, nullptr, name), 0);
    EXPECT_EQ(std::string(version), lib.version);
    EXPECT_EQ(std::string(date).size(), 10u) << date;
    EXPECT_EQ(std::string(name), lib.name);
}

INSTANTIATE_TEST_SUITE_P(Libraries, BuiltLibraryFile,
                         ::testing::Values(BuiltLibrary{TK6V_MATH_LIBRARY_FILE, "1.0", TK6V_MATH_LIBRARY_NAME},
                                           BuiltLibrary{TK6V_FIXTURE_LIBRARY_FILE, "2.5-rc1",
                                                        TK6V_FIXTURE_LIBRARY_NAME}));

} // namespace
