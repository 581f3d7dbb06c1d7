#pragma once
// The calls behind a file that several processes share (the simulated bench's
// state file): a whole-file lock held on a lock file beside it, the stamp that
// tells a change, and the replacement of its content in one step. Each failure
// comes back as a message that names the file and the system's reason.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tk6v::os {

class FileLock {
public:
    enum class Kind { Shared, Exclusive };

    // Creates the lock file (and its directory) when missing and waits until the
    // lock is held; nothing, with error set, when that fails.
    static std::optional<FileLock> acquire(const std::filesystem::path& lockFile, Kind kind, std::string& error);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(std::intptr_t handle) : handle_(handle) {}
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t handle_; // a descriptor, or a Windows handle
};

// What tells one version of a file from another.
struct FileStamp {
    bool exists = false;
    std::uint64_t id = 0; // the inode, or the Windows file index
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0; // last write, nanoseconds since 1970 UTC

    bool operator==(const FileStamp&) const = default;
};

FileStamp fileStamp(const std::filesystem::path& file);

// Writes content to a new file beside target, forces it to disk and renames it
// over target, so a reader sees the old content or the new one, never a torn
// one. On failure target is as it was and error is set.
bool replaceFile(const std::filesystem::path& target, std::string_view content, std::string& error);

} // namespace tk6v::os
