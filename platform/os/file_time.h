#pragma once
// A file's last change in local time: the Windows file-time services on
// Windows, the file's status and the C library's local time elsewhere.

#include <optional>
#include <string_view>

namespace tk6v::os {

struct LocalDateTime {
    int year;   // in full
    int month;  // 1 to 12
    int day;    // 1 to 31
    int hour;   // 0 to 23
    int minute; // 0 to 59
};

// The last-write time of a file (a Windows-1251 name) in local time; nothing
// when the file's times cannot be read.
std::optional<LocalDateTime> lastWriteTime(std::string_view name);

} // namespace tk6v::os
