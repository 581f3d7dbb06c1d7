/*
 * Takes the last-write time in UTC, shifts it to local time and splits that into calendar fields.
 */
#include "platform/os/file_time.h"

#include <windows.h>

#include "platform/os/windows_text.h"

namespace tk6v::os {

std::optional<LocalDateTime> lastWriteTime(std::string_view name) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    FILETIME local{};
    SYSTEMTIME fields{};
    // The chain stops at the first failure, so no step reads a structure left unfilled.
    if (!GetFileAttributesExW(windows::wideName(name).c_str(), GetFileExInfoStandard, &data) ||
        !FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !FileTimeToSystemTime(&local, &fields))
        return std::nullopt;
    return LocalDateTime{fields.wYear, fields.wMonth, fields.wDay, fields.wHour, fields.wMinute};
}

} // namespace tk6v::os
