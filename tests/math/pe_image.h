/*
 * Finds names in a PE file held in memory by following its headers without loading it. The
 * constructor collects the section table and the addresses of two data directories; the queries
 * then turn the relative virtual addresses (RVAs) stored in the file into file offsets and read
 * the names there. The two free functions at the end do both steps for one call.
 */
#pragma once
// Reads the export and import tables of a PE file (a Windows DLL) from its
// bytes, as `objdump -p` lists them. Empty sets when the file is not one.

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tk6v::testing {

// Keeps a reference to the bytes, not a copy, so the vector must outlive the object.
class PeImage {
public:
    explicit PeImage(const std::vector<char>& file) : file_(file) {
        std::uint32_t pe = 0, signature = 0;
        std::uint16_t sections = 0, optionalSize = 0, magic = 0;
        // The field at 0x3C holds the offset of the "PE" signature. The number of sections and the
        // size of the optional header come from the file header after it.
        if (!read(0x3C, pe) || !read(pe, signature) || signature != 0x00004550 || !read(pe + 6, sections) ||
            !read(pe + 20, optionalSize) || !read(pe + 24, magic))
            return;
        // The signature takes 4 bytes and the file header 20, so the optional header starts 24
        // bytes on.
        const std::uint32_t optional = pe + 24;
        // Data directories of PE32+ and PE32.
        const std::uint32_t directories = optional + (magic == 0x20B ? 112 : 96);
        // A directory entry is 8 bytes, an RVA and a size; only the RVA is kept.
        for (int d = 0; d < 2; ++d)
            if (!read(directories + 8 * d, directory_[d]))
                return;
        const std::uint32_t table = optional + optionalSize;
        // Section headers are 40 bytes each and follow the optional header, whose size is taken
        // from the file.
        for (std::uint16_t i = 0; i < sections; ++i) {
            Section s{};
            if (!read(table + 40 * i + 8, s.virtualSize) || !read(table + 40 * i + 12, s.virtualAddress) ||
                !read(table + 40 * i + 16, s.rawSize) || !read(table + 40 * i + 20, s.rawOffset))
                return;
            sections_.push_back(s);
        }
        // Set last, so an early return above leaves the object invalid and both queries give empty
        // sets.
        valid_ = true;
    }

    std::set<std::string> exportedNames() const {
        std::set<std::string> names;
        std::uint32_t count = 0, nameTable = 0;
        const auto dir = offsetOf(directory_[0]);
        // The export directory holds the number of names at 24 and the RVA of the name table at
        // 32. Exports known only by ordinal are not in that table.
        if (!valid_ || directory_[0] == 0 || !dir || !read(*dir + 24, count) || !read(*dir + 32, nameTable))
            return names;
        const auto table = offsetOf(nameTable);
        for (std::uint32_t i = 0; table && i < count; ++i) {
            std::uint32_t nameRva = 0;
            if (!read(*table + 4 * i, nameRva))
                break;
            if (const auto name = textAt(nameRva))
                names.insert(*name);
        }
        return names;
    }

    std::set<std::string> importedLibraries() const {
        std::set<std::string> names;
        const auto dir = offsetOf(directory_[1]);
        // Import descriptors are 20 bytes each, with the RVA of the library's name at 12. The list
        // has no count; a zero name ends it.
        for (std::uint32_t at = dir.value_or(0); valid_ && dir; at += 20) {
            std::uint32_t nameRva = 0;
            if (!read(at + 12, nameRva) || nameRva == 0)
                break;
            if (const auto name = textAt(nameRva))
                names.insert(*name);
        }
        return names;
    }

private:
    struct Section {
        std::uint32_t virtualSize, virtualAddress, rawSize, rawOffset;
    };

    template <typename T>
    bool read(std::uint64_t offset, T& out) const {
        if (offset > file_.size() || file_.size() - offset < sizeof(T))
            return false;
        std::memcpy(&out, file_.data() + offset, sizeof(T));
        return true;
    }

    // For a section at RVA 0x1000 whose data starts at 0x400 in the file, RVA 0x1234 becomes
    // 0x634. An address outside all sections gives nullopt.
    std::optional<std::uint32_t> offsetOf(std::uint32_t rva) const {
        for (const Section& s : sections_)
            if (rva >= s.virtualAddress && rva - s.virtualAddress < std::max(s.virtualSize, s.rawSize))
                return s.rawOffset + (rva - s.virtualAddress);
        return std::nullopt;
    }

    std::optional<std::string> textAt(std::uint32_t rva) const {
        const auto at = offsetOf(rva);
        if (!at || *at >= file_.size())
            return std::nullopt;
        const char* begin = file_.data() + *at;
        // The length is bounded by the end of the file, so a name without a terminator stops
        // there.
        return std::string(begin, ::strnlen(begin, file_.size() - *at));
    }

    const std::vector<char>& file_;
    bool valid_ = false;
    std::uint32_t directory_[2]{}; // RVAs of the export and import directories
    std::vector<Section> sections_;
};

inline std::set<std::string> exportedNames(const std::vector<char>& file) {
    return PeImage(file).exportedNames();
}
inline std::set<std::string> importedLibraries(const std::vector<char>& file) {
    return PeImage(file).importedLibraries();
}

} // namespace tk6v::testing
