#pragma once
// Line numbers for the values of a JSON text, so that an error in a file can
// name the line where the wrong object stands. nlohmann::json keeps no
// positions; this scans the text once more after it parsed.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tk6v::json {

// Line (from 1) of the byte at offset in text; offset past the end counts as the last byte.
int lineAtOffset(std::string_view text, std::size_t offset);

// Offset of the first '{' or '[' (outside strings) that opens a level deeper
// than limit, or none. The files read nest a dozen levels at most; bounding
// them keeps a hostile file from costing memory quadratic in its depth.
std::optional<std::size_t> firstTooDeep(std::string_view text, std::size_t limit);

// Line of the first character of every value, keyed by its path: "" for the
// root, then ".key" for a member and "[i]" for an element ("crates[0].devices[1].slot").
// The text must be valid JSON.
std::map<std::string, int> valueLines(std::string_view text);

} // namespace tk6v::json
