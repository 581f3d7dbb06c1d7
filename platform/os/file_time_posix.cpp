/*
 * Takes a file's modification time from stat and breaks it down into local calendar fields.
 */
#include "platform/os/file_time.h"

#include <ctime>
#include <sys/stat.h>

#include "platform/os/files.h"

namespace tk6v::os {

std::optional<LocalDateTime> lastWriteTime(std::string_view name) {
    struct stat st {};
    if (::stat(nativeName(name).c_str(), &st) != 0)
        return std::nullopt;
    std::tm local{};
    const std::time_t written = st.st_mtime;
    if (!::localtime_r(&written, &local))
        return std::nullopt;
    // std::tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    return LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

} // namespace tk6v::os
