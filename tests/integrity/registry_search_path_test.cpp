// The machine-wide search path on Windows: the raw "Path" value of the system's
// environment key, and the file search along it. Each test writes its own value
// into the registry of the run's Wine prefix and puts the old one back.

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "integrity/QvantCRC32.h"
#include "platform/os/search_path.h"
#include "platform/text/cp1251.h"
#include "tests/integrity/scratch_dir.h"

namespace {

using tk6v::testing::ScratchDir;
using namespace tk6v::literals;

const std::wstring kKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// Each byte goes through the Windows-1251 table to one wide character. The cast to unsigned char
// matters where char is signed: byte 0xC2 would otherwise be -62.
std::wstring wide(const std::string& cp1251) {
    std::wstring out;
    for (const char c : cp1251)
        out += static_cast<wchar_t>(tk6v::text::codePointOf(static_cast<unsigned char>(c)));
    return out;
}

// Sets the "Path" value (or removes it) for a scope, then the previous one again.
class ScopedRegistryPath {
public:
    // Opens the key for reading and writing and keeps the old value as raw bytes with its type, so
    // that it can go back unchanged. The first query has no buffer and gives only type and size;
    // the second fills a buffer of that size. If the value does not exist, saved_ stays empty.
    ScopedRegistryPath() {
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKey.c_str(), 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                                  nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
        DWORD bytes = 0;
        if (RegQueryValueExW(key_, L"Path", nullptr, &type_, nullptr, &bytes) == ERROR_SUCCESS) {
            saved_.emplace(bytes, '\0');
            RegQueryValueExW(key_, L"Path", nullptr, &type_, reinterpret_cast<BYTE*>(saved_->data()), &bytes);
        }
    }
    ~ScopedRegistryPath() {
        // A value that did not exist before is deleted rather than written back empty. This runs
        // also when a test stops at a failed ASSERT, since that only returns from the test body.
        if (saved_)
            RegSetValueExW(key_, L"Path", 0, type_, reinterpret_cast<const BYTE*>(saved_->data()),
                           static_cast<DWORD>(saved_->size()));
        else
            RegDeleteValueW(key_, L"Path");
        RegCloseKey(key_);
    }
    ScopedRegistryPath(const ScopedRegistryPath&) = delete;
    ScopedRegistryPath& operator=(const ScopedRegistryPath&) = delete;

    // A Windows-1251 text as a string value of the given type.
    void set(const std::string& text, DWORD type = REG_EXPAND_SZ) {
        const std::wstring value = wide(text);
        // The registry counts bytes, and the terminator belongs to the value: three characters
        // take (3 + 1) * 2 = 8 bytes. type_ is left alone, because it belongs to the saved value.
        ASSERT_EQ(RegSetValueExW(key_, L"Path", 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    void setNumber(DWORD number) {
        ASSERT_EQ(RegSetValueExW(key_, L"Path", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number),
                  ERROR_SUCCESS);
    }
    void remove() { RegDeleteValueW(key_, L"Path"); }

private:
    HKEY key_ = nullptr;
    DWORD type_ = 0;
    std::optional<std::string> saved_;
};

constexpr std::size_t kUnlimited = 1 << 20;

// The value is shared by everything that runs in the prefix, so two of these tests running at once
// would overwrite each other's setting.
class RegistrySearchPath : public ::testing::Test {
protected:
    ScopedRegistryPath registry;
};

TEST_F(RegistrySearchPath, IsTheValueAsStoredWithReferencesNotExpanded) {
    for (const DWORD type : {DWORD{REG_SZ}, DWORD{REG_EXPAND_SZ}}) {
        // Both string types must give the same text. The empty entry and the closing backslash
        // stay in it, as splitting is left to the file search.
        registry.set("%SystemRoot%\\system32;C:\\CVI\\bin;;D:\\lib\\", type);
        EXPECT_EQ(tk6v::os::machineSearchPath(kUnlimited), "%SystemRoot%\\system32;C:\\CVI\\bin;;D:\\lib\\");
    }
}

TEST_F(RegistrySearchPath, CyrillicDirectoriesBecomeWindows1251) {
    registry.set("C:\\библиотеки"_cp1251);
    EXPECT_EQ(tk6v::os::machineSearchPath(kUnlimited), std::string("C:\\библиотеки"_cp1251));
}

TEST_F(RegistrySearchPath, AMissingOrNonTextValueAddsNothing) {
    registry.remove();
    EXPECT_EQ(tk6v::os::machineSearchPath(kUnlimited), "");
    registry.setNumber(7);
    EXPECT_EQ(tk6v::os::machineSearchPath(kUnlimited), "");
}

TEST_F(RegistrySearchPath, NeverExceedsItsLimit) {
    std::string long_;
    for (int i = 0; i < 3000; ++i)
        long_ += "C:\\directory-with-a-long-name-" + std::to_string(i) + ";";
    registry.set(long_);
    // The text has 103890 characters, so each limit cuts it: 0 gives nothing, 5 gives "C:\di", and
    // 65535 falls well before its end.
    for (const std::size_t limit : {std::size_t{0}, std::size_t{5}, std::size_t{65535}}) {
        const std::string path = tk6v::os::machineSearchPath(limit);
        EXPECT_EQ(path, long_.substr(0, limit));
    }
}

struct Closer {
    void operator()(PathSearch* s) const { ClosePathFName(s); }
};
using Search = std::unique_ptr<PathSearch, Closer>;

// Directories under the scratch directory on the search path; a file is put
// into the ones named.
class RegistryPathSearch : public RegistrySearchPath {
protected:
    ScratchDir dir;
    const std::string file = "vortk6v_math.dll";
    char path[QVANT_PATH_SIZE]{};

    std::string at(const std::string& relative) const { return (dir.path() / relative).string(); }
    std::string in(const std::string& relative) const { return at(relative) + "\\" + file; }

    void configure(const std::vector<std::string>& directories) {
        std::string text;
        for (const auto& d : directories)
            text += (text.empty() ? "" : ";") + d;
        registry.set(text);
    }
    void put(const std::string& relative) { dir.write(relative + "/" + file, "copy in " + relative); }

    // Every full name a search finds, FirstPathFname's first.
    std::vector<std::string> allFound(const char* directory) {
        std::vector<std::string> found;
        Search s(FirstPathFname(directory, file.c_str(), path));
        if (!s)
            return found;
        found.push_back(path);
        while (NextPathFName(s.get(), file.c_str(), path) > 0)
            found.push_back(path);
        return found;
    }
};

TEST_F(RegistryPathSearch, TheGivenDirectoryWinsOverTheSearchPath) {
    configure({at("lib1"), at("lib2")});
    put("given");
    put("lib2");
    EXPECT_EQ(allFound(at("given").c_str()), (std::vector<std::string>{in("given"), in("lib2")}));
}

TEST_F(RegistryPathSearch, WithoutADirectoryTheSearchStartsWithTheFirstPathDirectory) {
    configure({at("lib1"), at("lib2")});
    put("lib1");
    put("lib2");
    for (const char* none : {static_cast<const char*>(nullptr), ""})
        EXPECT_EQ(allFound(none), (std::vector<std::string>{in("lib1"), in("lib2")}));
}

TEST_F(RegistryPathSearch, OneTrailingSeparatorIsRemovedFromEachDirectory) {
    configure({at("lib1") + "\\", at("lib2") + "/"});
    put("given");
    put("lib1");
    put("lib2");
    const std::string given = at("given") + "\\";
    EXPECT_EQ(allFound(given.c_str()), (std::vector<std::string>{in("given"), in("lib1"), in("lib2")}));
    // Two backslashes lose one and the search adds its own, so the found name again has two before
    // the file.
    configure({at("lib1") + "\\\\"});
    EXPECT_EQ(allFound(nullptr), (std::vector<std::string>{at("lib1") + "\\\\" + file}));
}

TEST_F(RegistryPathSearch, AReferenceToAVariableIsTriedLiterally) {
    // If the reference were expanded, the search would find the copy in lib1 through this
    // variable; the null value at the end removes it again.
    ASSERT_TRUE(SetEnvironmentVariableA("TK6V_LIBS", at("lib1").c_str()));
    configure({"%TK6V_LIBS%"});
    put("lib1");
    EXPECT_TRUE(allFound(nullptr).empty());
    SetEnvironmentVariableA("TK6V_LIBS", nullptr);
}

// A name relative to the root shows which directory found it: only the empty
// entry forms "\\" + name, the file on the current drive.
TEST_F(RegistryPathSearch, AnEmptyEntryIsTheRootOfTheCurrentDrive) {
    configure({at("lib1") + ";;" + at("lib2")});
    put("lib1");
    const std::string full = in("lib1");
    ASSERT_EQ(full.substr(1, 2), ":\\") << full;
    // Drops drive and root: "Z:\t\lib1\f" becomes "t\lib1\f". The assertion before it makes sure
    // the name has that form.
    const std::string fromRoot = full.substr(3);
    char previous[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, previous), 0u);
    // A name that begins with a backslash is resolved on the current drive, so the process moves
    // to the scratch directory for the search. It moves back before the handle is checked, since a
    // failed ASSERT would leave the test at once.
    ASSERT_TRUE(SetCurrentDirectoryA(at("").c_str()));
    Search s(FirstPathFname(at("given").c_str(), fromRoot.c_str(), path));
    SetCurrentDirectoryA(previous);
    ASSERT_TRUE(s);
    EXPECT_EQ(std::string(path), "\\" + fromRoot);
}

TEST_F(RegistryPathSearch, NothingFoundGivesNoHandle) {
    configure({at("lib1")});
    put("elsewhere");
    EXPECT_EQ(FirstPathFname(at("given").c_str(), file.c_str(), path), nullptr);
    registry.remove();
    EXPECT_EQ(FirstPathFname(nullptr, file.c_str(), path), nullptr);
}

TEST_F(RegistryPathSearch, ADirectoryOfThatNameIsNotAFile) {
    configure({at("lib1"), at("lib2")});
    dir.mkdir("lib1/" + file);
    put("lib2");
    EXPECT_EQ(allFound(nullptr), (std::vector<std::string>{in("lib2")}));
}

TEST_F(RegistryPathSearch, CyrillicDirectoryAndFileNamesAreFound) {
    dir.write("каталог/модуль.dll", "x");
    // The directory comes through the registry as wide text, the file name straight from the
    // caller in Windows-1251; the found name holds both in Windows-1251.
    configure({at("") + "каталог"_cp1251});
    Search s(FirstPathFname(nullptr, "модуль.dll"_cp1251, path));
    ASSERT_TRUE(s);
    EXPECT_EQ(std::string(path), at("") + "каталог\\модуль.dll"_cp1251);
}

TEST_F(RegistryPathSearch, OnlyTheFirst256DirectoriesAreSearched) {
    std::vector<std::string> directories;
    for (int i = 0; i < 300; ++i)
        directories.push_back(at("d" + std::to_string(i)));
    configure(directories);
    put("d254");
    put("d255");
    // One of the 256 places goes to the given directory, so the path's own entries reach only to
    // d254; without it they reach to d255.
    EXPECT_EQ(allFound(at("given").c_str()), std::vector<std::string>{in("d254")});
    EXPECT_EQ(allFound(nullptr), (std::vector<std::string>{in("d254"), in("d255")}));
}

} // namespace
