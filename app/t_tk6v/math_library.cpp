/*
 * Finds the math library file and describes it in one line of text with its version, date and
 * checksum. The program's own check gathers two directories, the current one and the one the
 * loader used, and hands them to the general search. That search joins them into one list, takes
 * the first file found and compares its embedded checksum before reading the version details.
 */
#include "app/t_tk6v/math_library.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "integrity/QvantCRC32.h"
#include "math/vortk6v_math.h"
#include "platform/text/cp1251.h"
#include "platform/ui/ui.h"
#include "platform/ui/utility.h"

using namespace tk6v::literals;

namespace {

// Results of the embedded checksum check.
constexpr std::int32_t kChecksumMatches = 0;
constexpr std::int32_t kChecksumDiffers = 1;

constexpr std::size_t kVersionSize = 32;
// Room for ten characters and the terminator.
constexpr std::size_t kDateSize = 11;

const char* const kLibraryLineFmt = "libvortk6v_math.so, версия:%s, дата:%s, CRC32=%08X"_cp1251;
const char* const kNotFound = "libvortk6v_math.so не найден"_cp1251;
const char* const kNoChecksum = "libvortk6v_math.so: контрольная сумма не найдена"_cp1251;

} // namespace

std::string loadedMathLibraryDirectory() {
    Dl_info info{};
    // The address of a function the library exports leads dladdr to the file that was really
    // loaded, wherever the loader found it.
    if (dladdr(reinterpret_cast<void*>(&vortk6vMath_translateResults), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::error_code error;
    const std::filesystem::path file = std::filesystem::canonical(info.dli_fname, error);
    if (error)
        return {};
    const std::string native = file.parent_path().string();
    const std::string bytes = tk6v::text::fromUtf8(native);
    // A path with characters outside Windows-1251 does not survive the round trip, and an empty
    // string is returned in place of a name that would point elsewhere.
    return tk6v::text::toUtf8(bytes) == native ? bytes : std::string{};
}

MathLibraryCheck checkMathLibrary(const std::vector<std::string>& directories) {
    // The search takes its given directory as a list, cut at ";" like the search path.
    std::string given;
    for (const std::string& directory : directories) {
        // An empty entry would leave a stray separator: "/a", "" and "/b" give "/a;/b".
        if (directory.empty())
            continue;
        if (!given.empty())
            given += ';';
        given += directory;
    }
    MathLibraryCheck check;
    char path[QVANT_PATH_SIZE] = {};
    PathSearch* search = FirstPathFname(given.empty() ? nullptr : given.c_str(), kMathLibraryFile, path);
    if (search == nullptr) {
        check.line = kNotFound;
        return check;
    }
    // The first match is enough, and its name is already in path, so the search is closed at once.
    ClosePathFName(search);
    check.path = path;
    std::uint32_t stored = 0;
    std::uint32_t computed = 0;
    std::uint32_t fileCrc = 0;
    const std::int32_t verdict = CheckFileInternalCRC32(path, &stored, &computed, &fileCrc);
    check.checksumDiffers = verdict == kChecksumDiffers;
    // Any other verdict means there was no comparison, so checksumDiffers stays false. A file that
    // differs still goes on to get its full description line.
    if (verdict != kChecksumMatches && verdict != kChecksumDiffers) {
        check.line = kNoChecksum;
        return check;
    }
    char version[kVersionSize] = {};
    char date[kDateSize] = {};
    GetFInfo(path, version, date, nullptr, nullptr);
    char line[MAX_TEXT_LEN + 1] = {};
    std::snprintf(line, sizeof line, kLibraryLineFmt, version, date, static_cast<unsigned>(fileCrc));
    check.line = line;
    return check;
}

MathLibraryCheck checkProgramMathLibrary() {
    char directory[MAX_PATHNAME_LEN] = {};
    GetDir(directory);
    return checkMathLibrary({directory, loadedMathLibraryDirectory()});
}
