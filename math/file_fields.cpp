// The embedded checksum field and the version record of this library file.
// Neither is referenced by the code: "used" keeps the compiler from dropping
// them, "retain" keeps the linker from collecting their sections, and being
// static they stay out of the exported symbols. A Windows file declares its
// version in its version resource instead, and its linker collects nothing.

#include <cstddef>

#include "math/file_fields.h"

#ifndef TK6V_FILE_VERSION
#error "TK6V_FILE_VERSION names the file version; tk6v_embed_file_fields defines it"
#endif

namespace {

using namespace tk6v::file_fields;

constexpr std::array<char, kChecksumFieldSize> makeChecksumField() {
    std::array<char, kChecksumFieldSize> field{};
    for (std::size_t i = 0; i < kMarkerSize; ++i)
        field[i] = crcMarker[i];
    for (std::size_t i = 0; i < kDigitCount; ++i)
        field[kMarkerSize + i] = '0';
    return field;
}

static_assert(sizeof(TK6V_FILE_VERSION) <= kVersionTextSize, "a file version has at most 31 characters");

#if defined(_WIN32)

[[gnu::used]] constexpr std::array<char, kChecksumFieldSize> embeddedChecksumField = makeChecksumField();

#else

constexpr VersionNote makeVersionNote(const char (&version)[sizeof(TK6V_FILE_VERSION)]) {
    VersionNote note{kVersionNoteOwnerSize, kVersionTextSize, kVersionNoteType, kVersionNoteOwner, {}};
    for (std::size_t i = 0; i + 1 < sizeof(TK6V_FILE_VERSION); ++i)
        note.text[i] = version[i];
    return note;
}

[[gnu::used, gnu::retain]] constexpr std::array<char, kChecksumFieldSize> embeddedChecksumField = makeChecksumField();

[[gnu::used, gnu::retain, gnu::section(".note.tk6v.version"), gnu::aligned(4)]] constexpr VersionNote versionRecord =
    makeVersionNote(TK6V_FILE_VERSION);

#endif

} // namespace
