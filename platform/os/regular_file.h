#pragma once
// Reading a file whole when, and only when, it is a regular file of at most a
// given size: a FIFO, a directory or a device given by mistake is refused at
// once instead of blocking the program or filling its memory.

#include <cstddef>
#include <filesystem>
#include <string>

namespace tk6v::os {

enum class ReadRefusal { None, SystemError, Directory, NotRegular, TooLarge };

// The file's bytes into text; on refusal, text is empty and why holds the
// system's reason for a SystemError.
ReadRefusal readRegularFile(const std::filesystem::path& file, std::size_t limit, std::string& text, std::string& why);

} // namespace tk6v::os
