#pragma once
// A file read whole into one zeroed buffer of its size plus 8 bytes, so that its
// content is always followed by at least one 0x00 byte.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tk6v::integrity {

inline constexpr std::size_t kImageSlack = 8;

struct FileImage {
    enum class Status { Read, Unreadable, TooShort, NoMemory };

    Status status = Status::Unreadable;
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t length = 0; // bytes actually read; a short read is not an error
};

// Reads a file (a Windows-1251 name; null reads nothing) that must hold at least
// minimumSize bytes (at least 1).
FileImage readFileImage(const char* name, std::int64_t minimumSize);

} // namespace tk6v::integrity
