#pragma once
// The two fields a released library file carries in its bytes: the embedded
// checksum field, found by its marker and stamped after the link, and on Linux
// the version record, an ELF note of its own that is read from the file without
// loading it (a Windows file has its version resource instead). Both the
// library that carries them and the code that reads them take the layout from
// here.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/text/cp1251.h"

namespace tk6v::file_fields {

// "ВстроенныйCRC32=" in Windows-1251, without its terminator.
inline constexpr std::size_t kMarkerSize = 16;
inline constexpr std::array<char, kMarkerSize> crcMarker = [] {
    using namespace tk6v::literals;
    constexpr const char* text = "ВстроенныйCRC32="_cp1251;
    std::array<char, kMarkerSize> out{};
    for (std::size_t i = 0; i < kMarkerSize; ++i)
        out[i] = text[i];
    return out;
}();

// Marker, eight hexadecimal digits, 0x00.
inline constexpr std::size_t kDigitCount = 8;
inline constexpr std::size_t kChecksumFieldSize = kMarkerSize + kDigitCount + 1;

// The version record: an ELF note (section .note.tk6v.version) with this owner
// and type whose descriptor is the file version text, zero-terminated and
// zero-padded.
inline constexpr std::array<char, 8> kVersionNoteOwner = {'T', 'K', '6', 'V', 0, 0, 0, 0};
inline constexpr std::uint32_t kVersionNoteOwnerSize = 5; // "TK6V" and its terminator
inline constexpr std::uint32_t kVersionNoteType = 1;
inline constexpr std::size_t kVersionTextSize = 32; // at most 31 characters

struct VersionNote {
    std::uint32_t ownerSize;
    std::uint32_t textSize;
    std::uint32_t type;
    std::array<char, 8> owner;
    std::array<char, kVersionTextSize> text;
};
static_assert(sizeof(VersionNote) == 12 + 8 + kVersionTextSize, "a note has no padding of its own");

} // namespace tk6v::file_fields
