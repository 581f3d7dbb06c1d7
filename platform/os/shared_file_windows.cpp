/*
 * Gives the shared file its Windows form: LockFileEx on a separate lock file, a stamp read from an
 * open handle, and replacement by writing a temporary file and moving it over the target. The
 * FileLock owns its handle from acquire until its destructor. replaceFile does not take the lock,
 * so callers that read, change and write back must hold an exclusive one throughout.
 */
#include "platform/os/shared_file.h"

#include <windows.h>

#include <atomic>
#include <utility>

#include "platform/os/windows_handle.h"
#include "platform/os/windows_text.h"

namespace tk6v::os {

namespace {

using windows::Handle;

// The default argument reads the last error at the call, before the body builds any text. Call it
// before any cleanup that could change that code.
std::string systemError(const std::string& what, const std::filesystem::path& p, DWORD code = GetLastError()) {
    return what + " " + p.string() + ": " + windows::errorText(code);
}

// The whole file, as far as a lock reaches.
constexpr DWORD kWholeLow = MAXDWORD;
// With kWholeLow this forms a 64-bit length of 2^64 - 1 bytes. A range may reach past the end of
// the file, so an empty lock file can be locked too.
constexpr DWORD kWholeHigh = MAXDWORD;

// 100-nanosecond ticks from 1601 to 1970.
constexpr std::int64_t kUnixEpochTicks = 116444736000000000;

} // namespace

std::optional<FileLock> FileLock::acquire(const std::filesystem::path& lockFile, Kind kind, std::string& error) {
    std::error_code ec;
    if (lockFile.has_parent_path())
        std::filesystem::create_directories(lockFile.parent_path(), ec);
    if (ec) {
        error = "cannot create the directory " + lockFile.parent_path().string() + ": " + ec.message();
        return std::nullopt;
    }
    // Full sharing lets every process open the lock file; the waiting happens in LockFileEx, not
    // here.
    Handle file(CreateFileW(lockFile.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        error = systemError("cannot open the lock file", lockFile);
        return std::nullopt;
    }
    OVERLAPPED whole{};
    // Without LOCKFILE_FAIL_IMMEDIATELY the call blocks until the lock is granted. No flag at all
    // means a shared lock.
    const DWORD flags = kind == Kind::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    if (!LockFileEx(file.get(), flags, 0, kWholeLow, kWholeHigh, &whole)) {
        error = systemError("cannot lock", lockFile);
        return std::nullopt;
    }
    return FileLock(reinterpret_cast<std::intptr_t>(file.release()));
}

FileLock::FileLock(FileLock&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}

FileLock::~FileLock() {
    if (handle_ == kNone)
        return;
    const HANDLE file = reinterpret_cast<HANDLE>(handle_);
    // The range must match the locked one exactly: offset 0 from the zeroed structure and the same
    // two length halves.
    OVERLAPPED whole{};
    UnlockFileEx(file, 0, kWholeLow, kWholeHigh, &whole);
    CloseHandle(file);
}

FileStamp fileStamp(const std::filesystem::path& file) {
    // Asking only for attributes and sharing everything keeps this open from getting in the way of
    // readers and writers.
    Handle h(CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (h.get() == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h.get(), &info))
        return {};
    // The cast must come before the shift, since a DWORD has only 32 bits. High 1 and low 2 give
    // 4294967298.
    const auto join = [](DWORD high, DWORD low) { return (static_cast<std::uint64_t>(high) << 32) | low; };
    const auto ticks =
        static_cast<std::int64_t>(join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    // One tick is 100 ns, so 10000000 ticks past the epoch constant become 1000000000 ns, one
    // second after 1970 began.
    return {true, join(info.nFileIndexHigh, info.nFileIndexLow),
            static_cast<std::int64_t>(join(info.nFileSizeHigh, info.nFileSizeLow)), (ticks - kUnixEpochTicks) * 100};
}

bool replaceFile(const std::filesystem::path& target, std::string_view content, std::string& error) {
    static std::atomic<unsigned> counter{0};
    std::filesystem::path tmp = target;
    // The process id separates processes and the atomic counter separates calls within one. Target
    // "state" in process 42 first gives "state.tmp.42.0"; CREATE_NEW fails if that name is already
    // there.
    tmp += ".tmp." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(counter++);
    Handle file(CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        error = systemError("cannot create a temporary file beside", target);
        return false;
    }
    // Only for steps where the file is still open. It must close the handle before deleting,
    // because the file was opened without sharing. Later steps delete the file themselves.
    const auto fail = [&](std::string message) {
        error = std::move(message);
        CloseHandle(file.release());
        DeleteFileW(tmp.c_str());
        return false;
    };
    for (std::size_t done = 0; done < content.size();) {
        DWORD written = 0;
        // WriteFile takes a 32-bit count, so 2.5 GiB goes out as 1, 1 and 0.5 GiB when each write
        // is complete.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 30));
        if (!WriteFile(file.get(), content.data() + done, chunk, &written, nullptr))
            return fail(systemError("cannot write", tmp));
        done += written;
    }
    if (!FlushFileBuffers(file.get()))
        return fail(systemError("cannot sync", tmp));
    if (!CloseHandle(file.release())) {
        error = systemError("cannot close", tmp);
        DeleteFileW(tmp.c_str());
        return false;
    }
    // The move must follow the close, since the open handle shares no delete access. Write-through
    // makes the call wait until the move has reached the disk.
    if (!MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = systemError("cannot replace", target);
        DeleteFileW(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace tk6v::os
