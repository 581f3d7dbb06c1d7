#pragma once
// The local spool: every record is written here first, one file a record named
// by its place in line, and removed once the database holds it. A record the
// database cannot take now (server down, disk full, file locked) waits here,
// across a restart of the program too, and is stored later in the same order.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tk6v::records {

class Spool {
public:
    explicit Spool(std::filesystem::path dir);

    // Writes text as the last record in line (a temporary file linked into
    // place, so a record is either whole or absent, under a name no other
    // program on the same spool holds); its file, or nullopt with error filled
    // when the spool cannot be written.
    std::optional<std::filesystem::path> append(const std::string& text, std::string& error);
    // The records waiting, first in line first.
    std::vector<std::filesystem::path> pending() const;
    // A damaged file is set aside under the name ".bad" and no longer waits.
    static void setAside(const std::filesystem::path& file);
    static std::optional<std::string> read(const std::filesystem::path& file);
    static void remove(const std::filesystem::path& file);

    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::uint64_t next_ = 1;
};

} // namespace tk6v::records
