// The search of a file in a given directory and then along the machine-wide
// search path. The handle owns one text buffer that holds the directories one
// after the other, and a fixed table of where each starts.

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <new>
#include <string>

#include "integrity/QvantCRC32.h"
#include "platform/os/files.h"
#include "platform/os/search_path.h"

namespace {

constexpr std::size_t kTextSize = 65536;
constexpr std::size_t kMaxEntries = 256;
constexpr char kListSeparator = ';';

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

// Forms directory, separator, fileName in path; 1 when that file exists, 0 when
// not or when the name does not fit the caller's buffer, negative on a query
// error.
int tryCandidate(const char* directory, const char* fileName, char* path) {
    const std::size_t dirLength = std::strlen(directory);
    const std::size_t nameLength = std::strlen(fileName);
    const bool fits = dirLength + 1 + nameLength < QVANT_PATH_SIZE;
    std::string full;
    full.reserve(dirLength + 1 + nameLength);
    full.append(directory, dirLength).append(1, tk6v::os::kDirectorySeparator).append(fileName, nameLength);
    const std::size_t copied = std::min(full.size(), static_cast<std::size_t>(QVANT_PATH_SIZE - 1));
    std::memcpy(path, full.data(), copied);
    path[copied] = '\0';
    return fits ? tk6v::os::getFileInfo(full, nullptr) : 0;
}

} // namespace

struct PathSearch {
    std::array<char, kTextSize> text{};
    // Start of each directory text in search order; the list ends at the first
    // null entry.
    std::array<char*, kMaxEntries> entry{};
    std::bitset<kMaxEntries> tried;

    void fill(const char* directory) {
        std::size_t used = 0;
        if (directory && *directory) {
            // Leaves room for the ";" and the terminator.
            used = std::min(std::strlen(directory), kTextSize - 2);
            std::memcpy(text.data(), directory, used);
            text[used++] = kListSeparator;
        }
        const std::string systemPath = tk6v::os::machineSearchPath(kTextSize - 1 - used);
        std::memcpy(text.data() + used, systemPath.data(), systemPath.size());
        split(used + systemPath.size());
        for (char* e : entry) {
            if (!e)
                break;
            const std::size_t length = std::strlen(e);
            if (length > 0 && isSeparator(e[length - 1]))
                e[length - 1] = '\0';
        }
    }

    // Cuts the text at every ";" into at most kMaxEntries directory texts.
    void split(std::size_t end) {
        std::size_t count = 0;
        entry[count++] = text.data();
        for (std::size_t i = 0; i < end; ++i) {
            if (text[i] != kListSeparator)
                continue;
            text[i] = '\0';
            if (count == kMaxEntries) {
                std::fill(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(), '\0');
                break;
            }
            entry[count++] = text.data() + i + 1;
        }
    }
};

extern "C" PathSearch* FirstPathFname(const char* directory, const char* fileName, char* path) {
    if (!fileName || !path)
        return nullptr;
    auto* search = new (std::nothrow) PathSearch();
    if (!search)
        return nullptr;
    search->fill(directory);
    if (tryCandidate(search->entry[0], fileName, path) == 1 || NextPathFName(search, fileName, path) > 0)
        return search;
    delete search;
    return nullptr;
}

extern "C" int32_t NextPathFName(PathSearch* handle, const char* fileName, char* path) {
    if (path)
        path[0] = '\0';
    if (!handle || !fileName || !path)
        return 0;
    for (std::size_t i = 1; i < kMaxEntries && handle->entry[i]; ++i) {
        if (handle->tried[i])
            continue;
        handle->tried[i] = true;
        if (const int found = tryCandidate(handle->entry[i], fileName, path); found != 0)
            return found;
    }
    return 0;
}

extern "C" void ClosePathFName(PathSearch* handle) {
    delete handle;
}
