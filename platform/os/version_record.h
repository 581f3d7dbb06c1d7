#pragma once
// The file version a program file declares, read without running it. On
// Windows it is "FileVersion" of the version resource's first translation. On
// other systems, which have no version resources, a file declares its version
// in an ELF note of owner "TK6V", type 1, whose descriptor is the version text
// (math/file_fields.h), read from the file without loading it.

#include <optional>
#include <string>
#include <string_view>

namespace tk6v::os {

// The version text of a file (a Windows-1251 name), up to its terminator;
// nothing when the file carries no version record (on Linux also when it is not
// an ELF file of this machine's byte order). A malformed file is read no
// further than its end.
std::optional<std::string> fileVersion(std::string_view name);

} // namespace tk6v::os
