/*
 * Guards a shared file with flock on a lock file and replaces its content through a temporary file
 * and a rename. The lock sits on a separate file because each replacement gives the target a new
 * inode, which a lock on the old one would not cover. replaceFile takes no lock itself, so callers
 * that read, change and write back must hold an exclusive FileLock throughout.
 */
#include "platform/os/shared_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/posix_fd.h"

#include <utility>

namespace tk6v::os {

namespace {

using posix::Fd;

std::string systemError(const std::string& what, const std::filesystem::path& p) {
    return what + " " + p.string() + ": " + std::strerror(errno);
}

// write may accept only part of the data, so the loop goes on from the count done. A signal that
// interrupts it before any byte is written just repeats the call.
bool writeAll(int fd, std::string_view data, const std::filesystem::path& p, std::string& error) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = systemError("cannot write", p);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::optional<FileLock> FileLock::acquire(const std::filesystem::path& lockFile, Kind kind, std::string& error) {
    std::error_code ec;
    if (lockFile.has_parent_path())
        std::filesystem::create_directories(lockFile.parent_path(), ec);
    if (ec) {
        error = "cannot create the directory " + lockFile.parent_path().string() + ": " + ec.message();
        return std::nullopt;
    }
    // O_CLOEXEC keeps the descriptor out of programs started by exec, where a copy could hold the
    // lock after this process ends.
    Fd fd(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (fd.get() < 0) {
        error = systemError("cannot open the lock file", lockFile);
        return std::nullopt;
    }
    while (::flock(fd.get(), kind == Kind::Shared ? LOCK_SH : LOCK_EX) != 0) {
        if (errno != EINTR) {
            error = systemError("cannot lock", lockFile);
            return std::nullopt;
        }
    }
    return FileLock(fd.release());
}

// The source is left at kNone, so only the final owner unlocks. acquire relies on this when its
// temporary moves into the optional.
FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}

FileLock::~FileLock() {
    if (handle_ == kNone)
        return;
    const int fd = static_cast<int>(handle_);
    ::flock(fd, LOCK_UN);
    ::close(fd);
}

// Any stat failure, not just a missing file, gives the default stamp with exists false. A time of
// 5 s and 7 ns becomes 5000000007.
FileStamp fileStamp(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return {};
    return {true, static_cast<std::uint64_t>(st.st_ino), static_cast<std::int64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool replaceFile(const std::filesystem::path& target, std::string_view content, std::string& error) {
    const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : ".";
    // The temporary file lies in the target's own directory, because rename cannot cross file
    // systems.
    std::string pattern = (dir / (target.filename().string() + ".tmp.XXXXXX")).string();
    Fd fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        error = systemError("cannot create a temporary file beside", target);
        return false;
    }
    // Taken after mkostemp, which writes the chosen name over the X characters in pattern.
    const std::filesystem::path tmp = pattern;
    // The message is built before the file is removed, so it still reports the errno of the failed
    // step.
    const auto fail = [&](std::string message) {
        error = std::move(message);
        std::error_code ignored;
        std::filesystem::remove(tmp, ignored);
        return false;
    };
    if (!writeAll(fd.get(), content, tmp, error))
        return fail(error);
    // mkostemp creates the file with mode 0600; 0644 lets other users read it. The sync comes
    // before the rename so that the new name cannot reach the disk ahead of its content.
    if (::fchmod(fd.get(), 0644) != 0 || ::fsync(fd.get()) != 0)
        return fail(systemError("cannot sync", tmp));
    if (::close(fd.release()) != 0)
        return fail(systemError("cannot close", tmp));
    if (::rename(tmp.c_str(), target.c_str()) != 0)
        return fail(systemError("cannot replace", target));
    // The rename lasts only once the directory entry is on disk.
    Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The target is already replaced here, so a failed directory sync does not turn the result
    // into false.
    if (dirFd.get() >= 0)
        ::fsync(dirFd.get());
    return true;
}

} // namespace tk6v::os
