#pragma once
// tk6v-crc, the release tool of the embedded checksum:
//   tk6v-crc stamp FILE   stamps the file's checksum field (exit 0, or 1 on failure)
//   tk6v-crc check FILE   the check's result code and its stored, computed and
//                         whole-file CRCs (exit 0 match, 1 mismatch, 2 no field
//                         or unreadable)
//   tk6v-crc crc FILE     the CRC-32 of the whole file (exit 0, or 1 when unreadable)
// -h/--help, --version and "--" as every program of the project has them; a
// usage error prints the usage on err and exits with kUsageError.

#include <ostream>
#include <span>
#include <string_view>

namespace tk6v::crc_tool {

inline constexpr int kUsageError = 2;

// args without the program name; FILE is a name in UTF-8 (on Windows the
// program converts its wide arguments).
int run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

} // namespace tk6v::crc_tool
