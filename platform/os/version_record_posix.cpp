/*
 * Finds the version text by walking an ELF file's section headers and searching its note sections.
 * fileVersion checks the identification bytes and picks the 32-bit or 64-bit layout,
 * versionInSections loads each plausible note section, and versionInNotes steps through its notes.
 * The first matching note wins. Offsets and sizes come from the file itself, so each is compared
 * with the real size before it is used.
 */
#include "platform/os/version_record.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <elf.h>
#include <vector>

#include "math/file_fields.h"
#include "platform/os/files.h"

namespace tk6v::os {

namespace {

namespace ff = tk6v::file_fields;

// Note sections larger than this hold no version record of ours.
constexpr std::uint64_t kMaxNoteSection = 1u << 20;

// Elf32 and Elf64 only carry header types, so that one template can serve both layouts.
struct Elf32 {
    using Ehdr = Elf32_Ehdr;
    using Shdr = Elf32_Shdr;
};
struct Elf64 {
    using Ehdr = Elf64_Ehdr;
    using Shdr = Elf64_Shdr;
};

// Comparing with size - offset avoids a sum that could wrap, and offset <= size must be tested
// first. In a 100-byte file a 12-byte read at 90 fails, as only 10 bytes remain.
template <typename T>
bool readAt(BinaryFile& file, std::uint64_t offset, T& out) {
    const auto size = static_cast<std::uint64_t>(file.size());
    return offset <= size && sizeof(T) <= size - offset && file.seek(static_cast<std::int64_t>(offset)) &&
           file.read(&out, sizeof(T)) == sizeof(T);
}

// memcpy allows any alignment and keeps the machine's byte order, which fileVersion has checked.
// The caller ensures that four bytes remain at this position.
std::uint32_t word(const std::vector<char>& bytes, std::uint64_t at) {
    std::uint32_t w;
    std::memcpy(&w, bytes.data() + at, sizeof w);
    return w;
}

// Rounds up to a multiple of a nonzero alignment: 5 with alignment 4 gives 8 / 4 * 4 = 8, while 8
// stays 8.
std::uint64_t aligned(std::uint64_t n, std::uint64_t alignment) {
    return (n + alignment - 1) / alignment * alignment;
}

// The version text among the notes of one note section.
std::optional<std::string> versionInNotes(const std::vector<char>& notes, std::uint64_t alignment) {
    // Three 32-bit words: owner size, text size and type. With alignment 4, an owner of 5 bytes
    // and a text of 7 put the owner at 12, the text at 20 and the next note at 28.
    constexpr std::uint64_t kHeader = 12;
    for (std::uint64_t at = 0; at + kHeader <= notes.size();) {
        const std::uint64_t ownerSize = word(notes, at);
        const std::uint64_t textSize = word(notes, at + 4);
        const std::uint32_t type = word(notes, at + 8);
        const std::uint64_t owner = at + kHeader;
        const std::uint64_t text = owner + aligned(ownerSize, alignment);
        const std::uint64_t next = text + aligned(textSize, alignment);
        // The sizes are 32-bit values added in 64 bits, so the sums cannot wrap. A note that runs
        // past the section ends the search, because no later note can be located.
        if (next > notes.size())
            return std::nullopt;
        // The size is compared before memcmp, so the comparison stays within the expected owner
        // name.
        if (type == ff::kVersionNoteType && ownerSize == ff::kVersionNoteOwnerSize &&
            std::memcmp(notes.data() + owner, ff::kVersionNoteOwner.data(), ownerSize) == 0) {
            const char* begin = notes.data() + text;
            return std::string(begin, ::strnlen(begin, textSize));
        }
        at = next;
    }
    return std::nullopt;
}

template <typename Elf>
std::optional<std::string> versionInSections(BinaryFile& file) {
    typename Elf::Ehdr header{};
    // The loop below steps by the size of Shdr, so a table with another entry size is refused. An
    // offset of 0 means there is no section table.
    if (!readAt(file, 0, header) || header.e_shentsize != sizeof(typename Elf::Shdr) || header.e_shoff == 0)
        return std::nullopt;
    std::uint64_t count = header.e_shnum;
    if (count == 0) {
        // Extended numbering: the count stands in the first section header.
        typename Elf::Shdr first{};
        if (!readAt(file, header.e_shoff, first))
            return std::nullopt;
        count = first.sh_size;
    }
    // A table cannot hold more headers than fit in the file, which bounds the loop and the offset
    // product. With 64-byte headers, 6400 bytes allow at most 100.
    if (count > static_cast<std::uint64_t>(file.size()) / sizeof(typename Elf::Shdr))
        return std::nullopt;
    for (std::uint64_t i = 0; i < count; ++i) {
        typename Elf::Shdr section{};
        if (!readAt(file, header.e_shoff + i * sizeof section, section))
            return std::nullopt;
        const auto size = static_cast<std::uint64_t>(file.size());
        // An unsuitable section is skipped, not treated as an error, so a later one can still
        // supply the version. The size cap also bounds the buffer allocated below.
        if (section.sh_type != SHT_NOTE || section.sh_size > kMaxNoteSection || section.sh_offset > size ||
            section.sh_size > size - section.sh_offset)
            continue;
        std::vector<char> notes(section.sh_size);
        if (!file.seek(static_cast<std::int64_t>(section.sh_offset)) ||
            file.read(notes.data(), notes.size()) != notes.size())
            continue;
        if (auto version = versionInNotes(notes, section.sh_addralign == 8 ? 8 : 4))
            return version;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> fileVersion(std::string_view name) {
    auto file = BinaryFile::open(name, BinaryFile::Mode::Read);
    // The identification bytes have the same layout in both classes, so they can be read before
    // the class is known.
    unsigned char ident[EI_NIDENT]{};
    if (!file || file->read(ident, sizeof ident) != sizeof ident || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return std::nullopt;
    constexpr unsigned char kNativeOrder = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    if (ident[EI_DATA] != kNativeOrder)
        return std::nullopt;
    switch (ident[EI_CLASS]) {
    case ELFCLASS32: return versionInSections<Elf32>(*file);
    case ELFCLASS64: return versionInSections<Elf64>(*file);
    default: return std::nullopt;
    }
}

} // namespace tk6v::os
