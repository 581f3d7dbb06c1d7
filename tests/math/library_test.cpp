// The library file as the program meets it: loaded by path, its four C names
// resolvable, its embedded checksum matching, and nothing else of ours visible.

#include "integrity/QvantCRC32.h"
#include "math/vortk6v_math.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>

#include "tests/math/pe_image.h"
#else
#include <dlfcn.h>
#include <elf.h>
#endif

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kLibraryFile = VORTK6V_MATH_FILE;

constexpr std::array<const char*, 4> kExports{
    "vortk6vMath_translateResults",
    "vortk6vMath_translateResultsTech",
    "vortk6vMath_povCheckValueAbs",
    "vortk6vMath_povCheckValueProc",
};

#if !defined(_WIN32)

// Names a sanitizer runtime or the linker may add to a shared object; none is ours.
constexpr std::array<std::string_view, 6> kForeignPrefixes{
    "__asan", "___asan", "__odr_asan", "__ubsan", "__sanitizer", "__lsan",
};
// Compared whole, not as prefixes: a symbol that merely begins with "_end" still counts as ours.
constexpr std::array<std::string_view, 5> kLinkerNames{"_init", "_fini", "_edata", "_end", "__bss_start"};

bool isForeign(std::string_view name) {
    // For a name shorter than the prefix, substr returns the whole name, which then differs from
    // the prefix.
    const auto startsWith = [&](std::string_view prefix) { return name.substr(0, prefix.size()) == prefix; };
    return std::any_of(kForeignPrefixes.begin(), kForeignPrefixes.end(), startsWith) ||
           std::find(kLinkerNames.begin(), kLinkerNames.end(), name) != kLinkerNames.end();
}

#endif

// A file that cannot be opened gives an empty vector, which is why the callers assert that it is
// not empty before they look for names.
std::vector<char> readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename T>
bool readAt(const std::vector<char>& file, std::size_t offset, T& out) {
    // The offset is compared first because the subtraction is unsigned and would wrap for an
    // offset past the end. In a file of 10 bytes, 4 bytes at offset 8 are refused, since only 2
    // are left.
    if (offset > file.size() || file.size() - offset < sizeof(T))
        return false;
    std::memcpy(&out, file.data() + offset, sizeof(T));
    return true;
}

#if !defined(_WIN32)

// The names the dynamic symbol table of an ELF64 file defines (what `nm -D
// --defined-only` lists). Empty when the file cannot be read as one.
std::set<std::string> definedDynamicSymbols(const std::vector<char>& file) {
    std::set<std::string> names;
    Elf64_Ehdr header{};
    // The structures below are the 64-bit ones, so a file of the other ELF class would be read at
    // wrong offsets and is turned away here.
    if (!readAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64)
        return names;
    for (std::size_t s = 0; s < header.e_shnum; ++s) {
        Elf64_Shdr symbols{};
        // A header that runs past the end of the file stops the walk; the names gathered so far
        // are returned.
        if (!readAt(file, header.e_shoff + s * header.e_shentsize, symbols))
            return names;
        if (symbols.sh_type != SHT_DYNSYM || symbols.sh_entsize == 0)
            continue;
        Elf64_Shdr strings{};
        // For a symbol table, sh_link is the index of the section that holds its strings; st_name
        // below is an offset into that section.
        if (!readAt(file, header.e_shoff + symbols.sh_link * header.e_shentsize, strings))
            return names;
        // Entry 0 of an ELF symbol table is reserved and names nothing, so the count starts at 1.
        for (std::size_t k = 1; k < symbols.sh_size / symbols.sh_entsize; ++k) {
            Elf64_Sym symbol{};
            if (!readAt(file, symbols.sh_offset + k * symbols.sh_entsize, symbol))
                return names;
            const unsigned binding = ELF64_ST_BIND(symbol.st_info);
            // An undefined symbol is one the library imports, and a local one cannot be found by
            // other modules; neither is an export.
            if (symbol.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK))
                continue;
            if (symbol.st_name >= strings.sh_size)
                continue;
            const char* name = file.data() + strings.sh_offset + symbol.st_name;
            names.emplace(name, strnlen(name, strings.sh_size - symbol.st_name));
        }
    }
    return names;
}

#endif

// Loads the library by its path before each test and releases it afterwards. Both platform
// branches offer the same resolve and loadedFile, so the shared tests need no conditions. When the
// assertion in SetUp fails, the test body is skipped but TearDown still runs, hence its null
// check.
class LoadedLibrary : public ::testing::Test {
protected:
#if defined(_WIN32)
    void SetUp() override {
        handle_ = LoadLibraryA(kLibraryFile);
        ASSERT_NE(handle_, nullptr) << "error " << GetLastError();
    }
    void TearDown() override {
        if (handle_ != nullptr)
            FreeLibrary(handle_);
    }

    template <typename F>
    F* resolve(const char* name) {
        return reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(handle_, name)));
    }

    // The file the loader mapped.
    std::string loadedFile() const {
        char name[MAX_PATH]{};
        return GetModuleFileNameA(handle_, name, MAX_PATH) > 0 ? name : "";
    }

private:
    HMODULE handle_ = nullptr;
#else
    void SetUp() override {
        // RTLD_NOW binds every undefined function at once, so a missing dependency fails here and
        // not at some later call. RTLD_LOCAL keeps the library's names out of the global scope;
        // the tests reach them through the handle.
        handle_ = dlopen(kLibraryFile, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    void TearDown() override {
        if (handle_ != nullptr)
            dlclose(handle_);
    }

    template <typename F>
    F* resolve(const char* name) {
        // F is a function type, or void when only the presence of the name matters. A name that is
        // not found gives null.
        return reinterpret_cast<F*>(dlsym(handle_, name));
    }

    // The file the loader mapped for the library's first export.
    std::string loadedFile() {
        Dl_info info{};
        void* translate = resolve<void>("vortk6vMath_translateResults");
        // dladdr tells which mapped object contains the address of the export. A failure at any
        // step gives an empty string, which the checksum test rejects before using the name.
        return translate != nullptr && dladdr(translate, &info) != 0 && info.dli_fname != nullptr ? info.dli_fname : "";
    }

private:
    void* handle_ = nullptr;
#endif
};

TEST_F(LoadedLibrary, ResolvesAllFourExports) {
    for (const char* name : kExports)
        EXPECT_NE(resolve<void>(name), nullptr) << name;
}

TEST_F(LoadedLibrary, ResolvedFunctionsWork) {
    // decltype takes only the signature from the header; the calls go to the addresses found in
    // the loaded file.
    auto* translate = resolve<decltype(vortk6vMath_translateResults)>("vortk6vMath_translateResults");
    auto* tech = resolve<decltype(vortk6vMath_translateResultsTech)>("vortk6vMath_translateResultsTech");
    auto* abs = resolve<decltype(vortk6vMath_povCheckValueAbs)>("vortk6vMath_povCheckValueAbs");
    auto* proc = resolve<decltype(vortk6vMath_povCheckValueProc)>("vortk6vMath_povCheckValueProc");
    ASSERT_NE(translate, nullptr);
    ASSERT_NE(tech, nullptr);
    ASSERT_NE(abs, nullptr);
    ASSERT_NE(proc, nullptr);

    TranslateParams params{};
    params.sumCount = 2;
    GainCoeffs coeffs{};
    coeffs.gain[0][0][0] = 0.5f;
    double sample[4] = {};
    // The input is a 32-bit code in the first bytes of a double, and the result replaces it in
    // place as a double. The expected 2.0 equals the code 8 times the gain 0.5, divided by
    // sumCount 2.
    const uint32_t code = 8;
    std::memcpy(sample, &code, sizeof code);
    EXPECT_EQ(translate(&params, &coeffs, sample, 1), 0);
    EXPECT_EQ(sample[0], 2.0);

    // The call above left its result in sample[0], so the code has to be put back before the next
    // one.
    std::memcpy(sample, &code, sizeof code);
    sample[3] = 2.0;
    EXPECT_EQ(tech(&params, nullptr, sample, 1), 0);
    EXPECT_EQ(sample[0], 0.5);

    // The deviation is 0.5, twice the limit. The null pointer shows that the deviation output may
    // be left out.
    EXPECT_EQ(abs(1.0, 1.5, 0.25, nullptr), 1);
    char limitText[11];
    char errorText[11];
    // The value is 0.1 above a reference of 10, which is 1.0 per cent of the norm value 10 and
    // within 1.5.
    EXPECT_EQ(proc(10, 10, 10.1, 1.5, limitText, errorText), 0);
    EXPECT_STREQ(errorText, "    1.0");
}

// The file the loader actually mapped, not merely the one the build names,
// carries a checksum that matches.
TEST_F(LoadedLibrary, TheLoadedFileChecksWithItsEmbeddedChecksum) {
    const std::string file = loadedFile();
    ASSERT_NE(file, "");
    uint32_t stored = 0;
    uint32_t computed = 0;
    // Both numbers start at zero, so their equality below means something only together with the
    // return code 0.
    EXPECT_EQ(CheckFileInternalCRC32(file.c_str(), &stored, &computed, nullptr), 0) << file;
    EXPECT_EQ(stored, computed);
}

#if defined(_WIN32)

TEST_F(LoadedLibrary, DeclaresFileVersion10ThroughTheVersionApi) {
    const std::string file = loadedFile();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
    // Windows returns size 0 when the file has no version resource.
    ASSERT_GT(size, 0u) << file;
    std::vector<char> resource(size);
    ASSERT_TRUE(GetFileVersionInfoA(file.c_str(), 0, size, resource.data()));
    void* found = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(resource.data(), "\\VarFileInfo\\Translation", &found, &length));
    // Translation is an array of pairs of 16-bit words, language then code page; four bytes are
    // the first pair.
    ASSERT_GE(length, 4u);
    const auto* translation = static_cast<const WORD*>(found);
    char block[64];
    // The string block is named by that pair in hexadecimal: language 0x0409 with code page 0x04b0
    // would give "\StringFileInfo\040904b0\FileVersion".
    std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\FileVersion", translation[0], translation[1]);
    ASSERT_TRUE(VerQueryValueA(resource.data(), block, &found, &length)) << block;
    EXPECT_STREQ(static_cast<const char*>(found), "1.0");
    char version[32];
    // The integrity library's own reader must report the same version as the Windows calls above;
    // the outputs not needed are null.
    EXPECT_EQ(GetFInfo(file.c_str(), version, nullptr, nullptr, nullptr), 0);
    EXPECT_STREQ(version, "1.0");
}

TEST(LibraryFile, ExportsOnlyTheFourNames) {
    const std::vector<char> file = readFile(kLibraryFile);
    ASSERT_FALSE(file.empty()) << kLibraryFile;
    // Equality of sets fails on a missing name as well as on an extra one.
    EXPECT_EQ(tk6v::testing::exportedNames(file), std::set<std::string>(kExports.begin(), kExports.end()));
}

// The C++ runtime is linked in: the library needs nothing a bench PC lacks.
TEST(LibraryFile, ImportsOnlyKernel32AndMsvcrt) {
    const std::vector<char> file = readFile(kLibraryFile);
    ASSERT_FALSE(file.empty()) << kLibraryFile;
    // The names are compared as the import table spells them, letter case included.
    EXPECT_EQ(tk6v::testing::importedLibraries(file), (std::set<std::string>{"KERNEL32.dll", "msvcrt.dll"}));
}

#else

TEST(LibraryFile, ExportsOnlyTheFourNames) {
    const std::vector<char> file = readFile(kLibraryFile);
    ASSERT_FALSE(file.empty()) << kLibraryFile;
    std::set<std::string> ours;
    for (const std::string& name : definedDynamicSymbols(file))
        if (!isForeign(name))
            ours.insert(name);

    EXPECT_EQ(ours, std::set<std::string>(kExports.begin(), kExports.end()));
}

#endif

} // namespace
