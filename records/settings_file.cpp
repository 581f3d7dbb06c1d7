/*
 * Reads the settings file into a list of keys, values and line numbers, and stops at the first
 * line it cannot accept. bytesOf fetches the whole text, read cuts it into lines and checks each
 * key against kKeys and the settings already taken, and at puts the file and line before a
 * message. What a value means is left to the callers.
 */
#include "records/settings_file.h"

#include <algorithm>

#include "platform/os/regular_file.h"

namespace tk6v::records {

namespace {

// The database's setting (target.cpp) and the lab's (lab.cpp).
constexpr std::string_view kKeys[] = {"database",           "lab_name",        "lab_address",
                                      "certificate_prefix", "decision_rule",   "expired_standard",
                                      "temperature_limits", "humidity_limits", "interval_months"};

bool isKey(std::string_view key) {
    return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
}

// The file's bytes, none when it is absent; nullopt with why when they cannot
// be had.
std::optional<std::string> bytesOf(const std::filesystem::path& file, std::string& why) {
    std::string text;
    switch (os::readRegularFile(file, kMaxSettingsFileBytes, text, why)) {
    case os::ReadRefusal::None: return text;
    case os::ReadRefusal::SystemError: {
        std::error_code ec;
        // Absence is looked up only after the read has failed: a missing file counts as empty
        // text, while other system errors refuse the read.
        if (std::filesystem::status(file, ec).type() == std::filesystem::file_type::not_found)
            return std::string{};
        return std::nullopt;
    }
    case os::ReadRefusal::Directory: why = "a directory, not a file"; return std::nullopt;
    case os::ReadRefusal::NotRegular: why = "not a regular file"; return std::nullopt;
    case os::ReadRefusal::TooLarge: break;
    }
    // Reached only for TooLarge; the shift turns 1048576 bytes into 1 MiB.
    why = "larger than " + std::to_string(kMaxSettingsFileBytes >> 20) + " MiB";
    return std::nullopt;
}

} // namespace

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    // Once first is found a last position exists too. For " a b\n" they are 1 and 3, so the length
    // is 3 and the result "a b".
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::optional<SettingsFile> SettingsFile::read(const std::filesystem::path& file, std::string& error) {
    SettingsFile settings;
    settings.file_ = file;
    std::string why;
    const auto text = bytesOf(file, why);
    if (!text) {
        error = file.string() + ": " + why;
        return std::nullopt;
    }
    std::string_view rest = *text;
    // An editor may start the file with a UTF-8 byte-order mark.
    if (rest.substr(0, 3) == "\xEF\xBB\xBF")
        rest.remove_prefix(3);
    // number counts blank and comment lines too, so that messages match what an editor shows.
    for (int number = 1; !rest.empty(); ++number) {
        // Without a final line end, find gives npos and min makes it the length of rest. A last
        // line of 5 characters gives end 5, and the step below removes 5, not 6.
        const auto end = std::min(rest.find('\n'), rest.size());
        const std::string_view line = trimmed(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (line.empty() || line.front() == '#')
            continue;
        const auto eq = line.find('=');
        // The first '=' divides the line, so a value may contain more of them. Without one, the
        // whole line becomes the key and the test below refuses it.
        Setting setting{std::string(trimmed(line.substr(0, eq))), {}, number};
        if (eq == std::string_view::npos || !isKey(setting.key)) {
            error = settings.at(setting, "expected \"database = SETTING\"");
            return std::nullopt;
        }
        if (const Setting* earlier = settings.find(setting.key)) {
            error = settings.at(setting, setting.key + " is set already on line " + std::to_string(earlier->line));
            return std::nullopt;
        }
        setting.value = trimmed(line.substr(eq + 1));
        settings.settings_.push_back(std::move(setting));
    }
    return settings;
}

// The pointer leads into settings_, so it holds only while this object lives and its list is
// unchanged.
const Setting* SettingsFile::find(std::string_view key) const {
    const auto it = std::find_if(settings_.begin(), settings_.end(), [&](const Setting& s) { return s.key == key; });
    return it == settings_.end() ? nullptr : &*it;
}

std::string SettingsFile::at(const Setting& setting, const std::string& why) const {
    return file_.string() + ":" + std::to_string(setting.line) + ": " + why;
}

} // namespace tk6v::records
