#pragma once
// Small ELF files made in memory: a header, one note section and the section
// table, so that the version record reader meets well-formed and broken files
// without a linker.

#include <cstdint>
#include <cstring>
#include <elf.h>
#include <string>

namespace tk6v::testing {

struct Note {
    std::string owner; // with its terminator, as stored
    std::uint32_t type;
    std::string descriptor;
};

inline void appendWord(std::string& out, std::uint32_t w) {
    out.append(reinterpret_cast<const char*>(&w), 4);
}

inline std::string notes(std::initializer_list<Note> list) {
    std::string out;
    for (const Note& n : list) {
        appendWord(out, static_cast<std::uint32_t>(n.owner.size()));
        appendWord(out, static_cast<std::uint32_t>(n.descriptor.size()));
        appendWord(out, n.type);
        out += n.owner;
        out.resize((out.size() + 3) / 4 * 4, '\0');
        out += n.descriptor;
        out.resize((out.size() + 3) / 4 * 4, '\0');
    }
    return out;
}

inline Note versionNote(const std::string& version) {
    std::string text = version;
    text.resize(32, '\0');
    return {std::string("TK6V", 5), 1, text};
}

// An ELF file of class Ehdr/Shdr whose second section is a note section of the
// given bytes; sectionSize overrides the size the section header states.
template <typename Ehdr, typename Shdr>
std::string elfWithNotes(const std::string& noteBytes, unsigned char elfClass, std::uint64_t sectionSize = UINT64_MAX) {
    Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = elfClass;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof(Ehdr);
    header.e_shentsize = sizeof(Shdr);
    header.e_shnum = 2;
    const std::size_t notesAt = sizeof(Ehdr);
    header.e_shoff = notesAt + (noteBytes.size() + 7) / 8 * 8;
    Shdr sections[2]{};
    sections[1].sh_type = SHT_NOTE;
    sections[1].sh_offset = notesAt;
    sections[1].sh_size = sectionSize == UINT64_MAX ? noteBytes.size() : sectionSize;
    sections[1].sh_addralign = 4;
    std::string out(reinterpret_cast<const char*>(&header), sizeof header);
    out += noteBytes;
    out.resize(header.e_shoff, '\0');
    out.append(reinterpret_cast<const char*>(sections), sizeof sections);
    return out;
}

inline std::string elf64(const std::string& noteBytes, std::uint64_t sectionSize = UINT64_MAX) {
    return elfWithNotes<Elf64_Ehdr, Elf64_Shdr>(noteBytes, ELFCLASS64, sectionSize);
}

inline std::string elf32(const std::string& noteBytes) {
    return elfWithNotes<Elf32_Ehdr, Elf32_Shdr>(noteBytes, ELFCLASS32);
}

} // namespace tk6v::testing
