#pragma once
// The machine-wide search path. On Windows it is the raw text of the "Path"
// value under the system's environment key in the registry, %NAME% references
// left as written. On other systems it is the directories the dynamic loader
// searches for every program, that is the directories of its configuration file
// (include lines expanded in order) followed by the standard library
// directories.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tk6v::os {

// The directories in search order as one Windows-1251 text separated by ";",
// cut to at most limit bytes. A missing or unreadable source adds nothing.
std::string machineSearchPath(std::size_t limit);

#if defined(_WIN32)

// Under HKEY_LOCAL_MACHINE.
inline constexpr const char* kSearchPathKey = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
inline constexpr const char* kSearchPathValue = "Path";

#else

inline constexpr const char* kLoaderConfigFile = "/etc/ld.so.conf";
inline constexpr std::array<std::string_view, 2> kStandardLibraryDirectories = {"/lib", "/usr/lib"};
// Nesting of include lines followed; deeper ones (and include cycles) are skipped.
inline constexpr int kMaxIncludeDepth = 8;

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

#endif

} // namespace tk6v::os
