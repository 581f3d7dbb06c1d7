#pragma once
// The file version a program file declares, read from the file without loading
// it: the stand-in for the Windows version resource. On this OS a file declares
// its version in an ELF note of owner "TK6V", type 1, whose descriptor is the
// version text (math/file_fields.h).

#include <optional>
#include <string>
#include <string_view>

namespace tk6v::os {

// The version text of a file (a Windows-1251 name), up to its terminator;
// nothing when the file is not an ELF file of this machine's byte order or
// carries no version record. A malformed file is read no further than its end.
std::optional<std::string> fileVersion(std::string_view name);

} // namespace tk6v::os
