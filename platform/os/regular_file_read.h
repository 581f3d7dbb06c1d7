#pragma once
// What both forms of readRegularFile share once the file is open.

#include <cstddef>
#include <functional>
#include <string>

#include "platform/os/regular_file.h"

namespace tk6v::os::detail {

// Reads at most size bytes into buffer: how many (0 at the end), or -1 on an
// error whose reason the caller keeps.
using ReadSome = std::function<std::ptrdiff_t(char* buffer, std::size_t size)>;

// The file's bytes into text, expecting about expected of them and refusing
// more than limit.
ReadRefusal readWhole(std::size_t expected, std::size_t limit, std::string& text, const ReadSome& readSome);

} // namespace tk6v::os::detail
