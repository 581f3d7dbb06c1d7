#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/time.h>

#include "tests/integrity/elf_image.h"
#endif

#include "integrity/QvantCRC32.h"
#include "platform/os/files.h"
#include "platform/text/cp1251.h"
#include "tests/integrity/scratch_dir.h"

namespace {

using namespace tk6v::testing;

struct Info {
    std::int32_t result;
    std::string version, date, time, name;
};

Info infoOf(const std::string& file) {
    char version[32], date[11], time[6], name[128];
    std::memset(version, 'x', sizeof version);
    const std::int32_t result = GetFInfo(file.c_str(), version, date, time, name);
    return {result, version, date, time, name};
}

// Sets a file's last-write time to a moment of local time.
void touchLocal(const std::string& file, int year, int month, int day, int hour, int minute) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = 30;
    local.tm_isdst = -1;
#if defined(_WIN32)
    // Seconds since 1970 as 100-nanosecond ticks since 1601.
    const auto ticks = (static_cast<ULONGLONG>(std::mktime(&local)) + 11644473600ull) * 10000000ull;
    const FILETIME written{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    const std::filesystem::path name = std::u8string(file.begin(), file.end());
    const HANDLE h = CreateFileW(name.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << file;
    const BOOL set = SetFileTime(h, nullptr, &written, &written);
    CloseHandle(h);
    ASSERT_TRUE(set) << file;
#else
    const timeval times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
    ASSERT_EQ(::utimes(file.c_str(), times), 0);
#endif
}

struct NameCase {
    std::string path;
    std::string name;
};

void PrintTo(const NameCase& n, std::ostream* os) {
    *os << '"' << n.path << '"';
}

class FileInfoName : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileInfoName, IsThePartAfterTheLastSeparator) {
    char name[128];
    EXPECT_EQ(GetFInfo(GetParam().path.c_str(), nullptr, nullptr, nullptr, name), 0);
    EXPECT_EQ(std::string(name), GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Paths, FileInfoName,
#if defined(_WIN32)
                         // Only the backslash ends a directory.
                         ::testing::Values(NameCase{"C:\\CVI\\bin\\vortk6v_math.dll", "vortk6v_math.dll"},
                                           NameCase{"C:/CVI/bin\\vortk6v_math.dll", "vortk6v_math.dll"},
                                           NameCase{"C:/CVI/bin/vortk6v_math.dll", "C:/CVI/bin/vortk6v_math.dll"},
                                           NameCase{"vortk6v_math.dll", "vortk6v_math.dll"}, NameCase{"C:\\CVI\\", ""},
                                           NameCase{"", ""},
                                           NameCase{"D:\\" + std::string(200, 'n'), std::string(127, 'n')}));
#else
                          ::testing::Values(NameCase{"/usr/lib/libvortk6v_math.so", "libvortk6v_math.so"},
                                            NameCase{"C:\\CVI\\bin\\vortk6v_math.dll", "vortk6v_math.dll"},
                                            NameCase{"/mnt/c\\share\\lib.so", "lib.so"},
                                            NameCase{"vortk6v_math.dll", "vortk6v_math.dll"}, NameCase{"/usr/lib/", ""},
                                            NameCase{"", ""},
                                            NameCase{"/d/" + std::string(200, 'n'), std::string(127, 'n')}));
#endif

class FileInfo : public ::testing::Test {
protected:
    ScratchDir dir;
};

TEST_F(FileInfo, AFileWithoutVersionRecordGivesNaAndItsLocalDateAndTime) {
    const auto file = dir.write("plain.txt", "no version here");
    touchLocal(file, 2024, 3, 5, 7, 9);
    const Info info = infoOf(file);
    EXPECT_EQ(info.result, 0);
    EXPECT_EQ(info.version, "n/a");
    EXPECT_EQ(info.date, "05-03-2024");
    EXPECT_EQ(info.time, "07:09");
    EXPECT_EQ(info.name, "plain.txt");
}

TEST_F(FileInfo, AMissingFileGivesNaAndNoDateOrTime) {
    const Info info = infoOf((dir.path() / "missing.so").string());
    EXPECT_EQ(info.result, 0);
    EXPECT_EQ(info.version, "n/a");
    EXPECT_EQ(info.date, "");
    EXPECT_EQ(info.time, "");
    EXPECT_EQ(info.name, "missing.so");
}

TEST_F(FileInfo, EveryOutputMayBeLeftOut) {
    const auto file = dir.write("plain.txt", "x");
    EXPECT_EQ(GetFInfo(file.c_str(), nullptr, nullptr, nullptr, nullptr), 0);
    char version[32];
    EXPECT_EQ(GetFInfo(nullptr, version, nullptr, nullptr, nullptr), 0);
    EXPECT_STREQ(version, "n/a");
}

TEST_F(FileInfo, ACyrillicFileNameGivesItsDateAndName) {
    using namespace tk6v::literals;
    const auto file = dir.write("модуль.so", "x");
    touchLocal(file, 2025, 12, 31, 23, 59);
    const Info info = infoOf(dir.path().string() + tk6v::os::kDirectorySeparator + "модуль.so"_cp1251);
    EXPECT_EQ(info.date, "31-12-2025");
    EXPECT_EQ(info.time, "23:59");
    EXPECT_EQ(info.name, "модуль.so"_cp1251);
}

#if !defined(_WIN32)

// ELF files with and without a version record; a broken one is never read past
// its end and gives "n/a".
struct ElfCase {
    const char* what;
    std::string bytes;
    std::string version;
};

void PrintTo(const ElfCase& e, std::ostream* os) {
    *os << e.what;
}

class VersionRecord : public FileInfo, public ::testing::WithParamInterface<ElfCase> {};

TEST_P(VersionRecord, IsReadFromTheFile) {
    const auto file = dir.write("lib.so", GetParam().bytes);
    EXPECT_EQ(infoOf(file).version, GetParam().version);
}

const Note kBuildId{std::string("GNU", 4), 3, std::string(20, '\x5A')};

INSTANTIATE_TEST_SUITE_P(
    Files, VersionRecord,
    ::testing::Values(
        ElfCase{"elf64", elf64(notes({versionNote("1.0")})), "1.0"},
        ElfCase{"elf32", elf32(notes({versionNote("2.3.4")})), "2.3.4"},
        ElfCase{"after_another_note", elf64(notes({kBuildId, versionNote("1.7.1")})), "1.7.1"},
        ElfCase{"cut_to_31_characters", elf64(notes({{std::string("TK6V", 5), 1, std::string(40, 'v')}})),
                std::string(31, 'v')},
        ElfCase{"other_owner", elf64(notes({{std::string("TK6W", 5), 1, "1.0"}})), "n/a"},
        ElfCase{"other_type", elf64(notes({{std::string("TK6V", 5), 2, "1.0"}})), "n/a"},
        ElfCase{"section_past_the_end", elf64(notes({versionNote("1.0")}), 1 << 16), "n/a"},
        ElfCase{"note_past_its_section",
                elf64(notes({{std::string("TK6V", 5), 1, std::string(64, 'v')}}), 12 + 8 + 16), "n/a"},
        ElfCase{"truncated_header", elf64(notes({versionNote("1.0")})).substr(0, 40), "n/a"},
        ElfCase{"truncated_section_table", [] {
                    std::string b = elf64(notes({versionNote("1.0")}));
                    return b.substr(0, b.size() - 10);
                }(), "n/a"},
        ElfCase{"other_byte_order", [] {
                    std::string b = elf64(notes({versionNote("1.0")}));
                    b[EI_DATA] = ELFDATA2MSB;
                    return b;
                }(), "n/a"},
        ElfCase{"not_elf", "plain text with TK6V and 1.0 in it", "n/a"}),
    [](const auto& info) { return std::string(info.param.what); });

#endif

} // namespace
