#pragma once
// The machine-wide search path of this OS: the directories the dynamic loader
// searches for every program, that is the directories of its configuration file
// (include lines expanded in order) followed by the standard library
// directories. It stands in for the path value of the Windows registry.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tk6v::os {

inline constexpr const char* kLoaderConfigFile = "/etc/ld.so.conf";
inline constexpr std::array<std::string_view, 2> kStandardLibraryDirectories = {"/lib", "/usr/lib"};
// Nesting of include lines followed; deeper ones (and include cycles) are skipped.
inline constexpr int kMaxIncludeDepth = 8;

// The directories in search order as one Windows-1251 text separated by ";",
// cut to at most limit bytes; reading stops once the limit is reached. A missing
// or unreadable configuration file adds nothing.
std::string machineSearchPath(std::size_t limit);

// The configuration file machineSearchPath reads.
std::string loaderConfigFile();

// Reads another configuration file (a name in the file system's encoding) for
// the lifetime of a scope, then the previous one again.
class ScopedLoaderConfig {
public:
    explicit ScopedLoaderConfig(std::string file);
    ~ScopedLoaderConfig();
    ScopedLoaderConfig(const ScopedLoaderConfig&) = delete;
    ScopedLoaderConfig& operator=(const ScopedLoaderConfig&) = delete;

private:
    std::string previous_;
};

} // namespace tk6v::os
