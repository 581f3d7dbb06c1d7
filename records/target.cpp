/*
 * Turns a records setting into a Target that says which database takes the records, and derives
 * the directories that go with it. configuredTarget picks the source of the text in a fixed order
 * and hands it to parseTarget, which tells the forms apart by prefix and passes server addresses
 * on to parsePostgres. A failure travels back as nullopt with the reason in the error argument, to
 * which configuredTarget adds where the setting came from. spoolDirOf goes the other way, from a
 * Target to a directory name hashed from its description.
 */
#include "records/target.h"

#include "records/settings_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tk6v::records {

namespace {

constexpr const char* kVariable = "TK6V_RECORDS";
constexpr const char* kSqlitePrefix = "sqlite:";
constexpr const char* kPostgresPrefixes[] = {"postgresql://", "postgres://"};
constexpr const char* kDefaultFile = "records.sqlite";

// An empty HOME counts as unset. The current directory then stands in, so the paths built on it
// become relative.
std::filesystem::path homeDir() {
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? std::filesystem::path(home) : std::filesystem::path(".");
}

// %XX escapes of a URL part, so that a password may hold '@' or '/'.
std::optional<std::string> percentDecoded(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '%') {
            out += s[i];
            continue;
        }
        // At the end of the text substr gives fewer than two characters, so a cut-off escape such
        // as "%4" fails the length check below.
        const std::string hex = s.substr(i + 1, 2);
        // The digits are checked before stoi, which would throw on "zz" and accept a sign, as in
        // "+4".
        if (hex.size() != 2 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return std::nullopt;
        // "40" is 64, the code of '@', so "p%40ss" comes out as "p@ss".
        out += static_cast<char>(std::stoi(hex, nullptr, 16));
        i += 2;
    }
    return out;
}

// Splits "bench:p%40ss@db:5433/lab", the setting without its prefix, into user bench, password
// p@ss, host db, port 5433 and database lab. The parts are cut before they are decoded, so an
// escaped separator cannot shift a boundary.
std::optional<Target> parsePostgres(const std::string& rest, const std::string& setting, std::string& error) {
    Target t;
    t.kind = Target::Kind::Postgres;
    const auto slash = rest.find('/');
    if (slash == std::string::npos || slash + 1 >= rest.size()) {
        error = "the server setting \"" + setting + "\" names no database (postgresql://user@host:port/database)";
        return std::nullopt;
    }
    std::string authority = rest.substr(0, slash);
    const auto database = percentDecoded(rest.substr(slash + 1));
    // The last '@' ends the user part, so an unescaped one further left stays in the user name or
    // password.
    const auto at = authority.rfind('@');
    std::optional<std::string> user = std::string{};
    std::optional<std::string> password = std::string{};
    if (at != std::string::npos) {
        const std::string userInfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
        const auto colon = userInfo.find(':');
        user = percentDecoded(userInfo.substr(0, colon));
        if (colon != std::string::npos)
            password = percentDecoded(userInfo.substr(colon + 1));
    }
    // host, host:port, [v6] or [v6]:port
    std::string host = authority;
    // A colon starts a port only when it stands behind the closing bracket: "[::1]:5433" has one,
    // "[::1]" has none and keeps the default port.
    const auto colon = authority.rfind(':');
    const auto bracket = authority.rfind(']');
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        const std::string port = authority.substr(colon + 1);
        char* end = nullptr;
        // strtol stops at the first character that is no digit, so "5433x" leaves end short of the
        // terminator, and a number too large for long is clamped and fails the range check.
        const long value = std::strtol(port.c_str(), &end, 10);
        if (port.empty() || *end != '\0' || value < 1 || value > 65535) {
            error = "the server setting \"" + setting + "\" has port \"" + port + "\", not a number 1 to 65535";
            return std::nullopt;
        }
        t.port = static_cast<int>(value);
    }
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    // A nullopt among the three means a malformed escape. An empty user or password is accepted.
    if (host.empty() || !database || !user || !password) {
        error = "the server setting \"" + setting + "\" is not postgresql://user@host:port/database";
        return std::nullopt;
    }
    t.host = host;
    t.database = *database;
    t.user = *user;
    t.password = *password;
    return t;
}

} // namespace

std::string Target::describe() const {
    switch (kind) {
    case Kind::Off: return "off";
    case Kind::Sqlite: return file.string();
    // The password is left out, so the spool name hashed from this text stays the same when the
    // password changes.
    case Kind::Postgres: return (user.empty() ? "" : user + "@") + host + ":" + std::to_string(port) + "/" + database;
    }
    return {};
}

std::optional<Target> parseTarget(const std::string& raw, std::string& error) {
    const std::string setting(trimmed(raw));
    if (setting == "off")
        return Target{};
    if (setting.rfind(kSqlitePrefix, 0) == 0) {
        Target t;
        t.kind = Target::Kind::Sqlite;
        t.file = setting.substr(std::char_traits<char>::length(kSqlitePrefix));
        if (t.file.empty()) {
            error = "the setting \"" + setting + "\" names no SQLite file (sqlite:/path/records.sqlite)";
            return std::nullopt;
        }
        return t;
    }
    for (const char* prefix : kPostgresPrefixes)
        if (setting.rfind(prefix, 0) == 0)
            return parsePostgres(setting.substr(std::char_traits<char>::length(prefix)), setting, error);
    error = "the records setting \"" + setting + "\" is none of off, sqlite:FILE, postgresql://user@host:port/database";
    return std::nullopt;
}

std::filesystem::path dataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, since the directory would then depend on where the
    // program was started.
    if (xdg != nullptr && *xdg == '/')
        return std::filesystem::path(xdg) / "tk6v";
    return homeDir() / ".local" / "share" / "tk6v";
}

std::filesystem::path spoolDirOf(const Target& target) {
    std::string identity = target.describe();
    if (target.kind == Target::Kind::Sqlite) {
        std::error_code ec;
        // weakly_canonical accepts a path whose last parts do not exist yet, and makes different
        // spellings of one file share a spool. On an error the path is hashed as written.
        const auto full = std::filesystem::weakly_canonical(std::filesystem::absolute(target.file, ec), ec);
        if (!ec)
            identity = full.string();
    }
    // FNV-1a: a short name of its own for each database, stable across versions.
    std::uint64_t hash = 14695981039346656037ull;
    // Taken as unsigned, bytes above 127 are not sign-extended into the upper bits of the hash.
    for (unsigned char c : identity) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char name[40];
    std::snprintf(name, sizeof name, "%s-%016llx", target.kind == Target::Kind::Postgres ? "postgres" : "sqlite",
                  static_cast<unsigned long long>(hash));
    return dataDir() / "spool" / name;
}

std::filesystem::path settingsFile() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && *xdg == '/')
        return std::filesystem::path(xdg) / "tk6v" / "records.conf";
    return homeDir() / ".config" / "tk6v" / "records.conf";
}

std::optional<Target> configuredTarget(std::string& error) {
    // An empty variable counts as unset. A malformed one ends the search with its error and does
    // not fall through to the settings file.
    if (const char* value = std::getenv(kVariable); value != nullptr && *value != '\0') {
        auto t = parseTarget(value, error);
        if (!t)
            error = std::string(kVariable) + ": " + error;
        return t;
    }
    const auto settings = SettingsFile::read(settingsFile(), error);
    if (!settings)
        return std::nullopt;
    if (const Setting* database = settings->find("database")) {
        auto t = parseTarget(database->value, error);
        if (!t)
            error = settings->at(*database, error);
        return t;
    }
    Target t;
    t.kind = Target::Kind::Sqlite;
    t.file = dataDir() / kDefaultFile;
    return t;
}

} // namespace tk6v::records
