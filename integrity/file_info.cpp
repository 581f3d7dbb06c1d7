// A file's version, last-write date and time, and name without its directory.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "integrity/QvantCRC32.h"
#include "platform/os/file_time.h"
#include "platform/os/files.h"
#include "platform/os/version_record.h"

namespace {

constexpr std::size_t kVersionSize = 32;
constexpr std::size_t kDateSize = 11;
constexpr std::size_t kTimeSize = 6;
constexpr std::size_t kNameSize = 128;
constexpr const char* kNoVersion = "n/a";

// Copies text into a buffer of size bytes, cut to fit.
void copyCut(char* out, std::size_t size, std::string_view text) {
    // Needs a size of at least 1, or size - 1 would wrap; a 200-character name for 128 bytes keeps
    // 127 plus the terminator.
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

} // namespace

extern "C" int32_t GetFInfo(const char* fileName, char* version, char* date, char* time, char* name) {
    // Emptied first, so date and time stay empty strings when the write time is unknown.
    for (char* out : {version, date, time, name})
        if (out)
            out[0] = '\0';
    const std::string_view file = fileName ? fileName : "";
    if (name) {
        // A name that ends in a separator gives an empty text; one without a separator is taken
        // whole.
        const auto last = file.find_last_of(tk6v::os::kDirectoryEnds);
        copyCut(name, kNameSize, last == std::string_view::npos ? file : file.substr(last + 1));
    }
    if ((date || time) && fileName) {
        if (const auto written = tk6v::os::lastWriteTime(file)) {
            // Day 5, month 3, year 2024 gives 05-03-2024, whose ten characters and terminator fill
            // the 11 bytes exactly.
            if (date)
                std::snprintf(date, kDateSize, "%02i-%02i-%i", written->day, written->month, written->year);
            if (time)
                std::snprintf(time, kTimeSize, "%02i:%02i", written->hour, written->minute);
        }
    }
    if (version) {
        // A null name counts as a file without a version and gets "n/a".
        const auto declared = fileName ? tk6v::os::fileVersion(file) : std::nullopt;
        copyCut(version, kVersionSize, declared ? std::string_view(*declared) : kNoVersion);
    }
    return 0;
}
