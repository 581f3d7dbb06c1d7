#pragma once
// Where the records go: the embedded SQLite file by default, a PostgreSQL
// server a lab shares between its benches, or nowhere. Named by TK6V_RECORDS,
// else by the line "database = ..." of $XDG_CONFIG_HOME/tk6v/records.conf
// (else ~/.config/tk6v/records.conf):
//
//   off                                      no records kept
//   sqlite:/path/to/records.sqlite           an SQLite file of one's own
//   postgresql://user@host:port/database     a shared server (password in ~/.pgpass)

#include <filesystem>
#include <optional>
#include <string>

namespace tk6v::records {

struct Target {
    enum class Kind { Off, Sqlite, Postgres };
    Kind kind = Kind::Off;
    std::filesystem::path file; // Sqlite
    std::string host;           // Postgres
    int port = 5432;
    std::string database;
    std::string user;
    std::string password;

    // What the operator reads in a message: the file, or user@host:port/database.
    std::string describe() const;
};

// Parses one setting as above; nullopt and error filled when it is not one.
std::optional<Target> parseTarget(const std::string& setting, std::string& error);

// The setting in force (variable, then file, then the default SQLite file under
// dataDir()); nullopt and error filled when the variable or the file is wrong.
std::optional<Target> configuredTarget(std::string& error);

// $XDG_DATA_HOME/tk6v (else ~/.local/share/tk6v): the default database and the spool.
std::filesystem::path dataDir();
// The spool of one database: records wait there for that database and no
// other. dataDir()/spool/sqlite-HASH or postgres-HASH, HASH of the file's full
// path or of user@host:port/database.
std::filesystem::path spoolDirOf(const Target& target);
// The settings file read when TK6V_RECORDS is not set.
std::filesystem::path settingsFile();

} // namespace tk6v::records
