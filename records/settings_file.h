#pragma once
// The settings file of the records (records.conf), read once for both of its
// readers, the database's setting (target.*) and the lab's (lab.*): one
// "key = value" a line, lines starting with '#' comments, blank lines passed
// over. A line that sets nothing this file knows is refused here, whichever
// reader asks, so that a mistyped key is never passed over in silence.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tk6v::records {

// Far above any settings file of a few lines; a larger one is not one.
inline constexpr std::size_t kMaxSettingsFileBytes = 1u << 20;

struct Setting {
    std::string key;
    std::string value; // without the white space around it
    int line = 0;      // from 1
};

// text without the spaces, tabs and line ends around it: how a key, a value
// and each part of a value are taken.
std::string_view trimmed(std::string_view text);

class SettingsFile {
public:
    // The settings of file in its order; an absent file has none. nullopt with
    // error naming the file when it cannot be read (not a regular file, larger
    // than kMaxSettingsFileBytes, the system's reason), and its line when that
    // line is not "key = value" with a key of this file or sets a key again.
    static std::optional<SettingsFile> read(const std::filesystem::path& file, std::string& error);

    const std::vector<Setting>& settings() const { return settings_; }
    // The line that sets key, or nullptr when none does.
    const Setting* find(std::string_view key) const;
    // "FILE:LINE: why", how each reader names a wrong value.
    std::string at(const Setting& setting, const std::string& why) const;

private:
    std::filesystem::path file_;
    std::vector<Setting> settings_;
};

} // namespace tk6v::records
