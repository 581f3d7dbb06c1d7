#pragma once
// Reading a bench, state or procedure file whole. Only a regular file is read,
// and only up to a size none comes near: a FIFO, a directory or a device given
// by mistake is refused at once instead of blocking the program or filling its
// memory.

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tk6v::json {

// Far above any of these files (a bench of 20,000 instruments is a few megabytes).
inline constexpr std::size_t kMaxTextFileBytes = 64u << 20;

// Why a file was not read: "not a regular file", "larger than 64 MiB" or the
// system's reason ("Permission denied").
class TextFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string readTextFile(const std::filesystem::path& file, std::size_t limit = kMaxTextFileBytes);

} // namespace tk6v::json
