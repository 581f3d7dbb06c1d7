/*
 * Reads a whole disk file into a string through one open handle. Directories, pipes and devices
 * are refused before any byte is read. The size taken from the handle and the caller's limit then
 * go to detail::readWhole, which gets its bytes from a callback around ReadFile.
 */
#include "platform/os/regular_file.h"

#include <windows.h>

#include <algorithm>

#include "platform/os/regular_file_read.h"
#include "platform/os/windows_handle.h"
#include "platform/os/windows_text.h"

namespace tk6v::os {

namespace {

using windows::Handle;

// Call it straight after the failed call, because another system call can replace the thread's
// last error. Clearing text keeps a partial read from reaching the caller.
ReadRefusal systemError(std::string& text, std::string& why) {
    text.clear();
    why = windows::errorText(GetLastError());
    return ReadRefusal::SystemError;
}

} // namespace

ReadRefusal readRegularFile(const std::filesystem::path& file, std::size_t limit, std::string& text, std::string& why) {
    text.clear();
    // A directory opens only with backup semantics; ask first, so it is named.
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return ReadRefusal::Directory;
    const Handle handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE)
        return systemError(text, why);
    // A pipe or a console device is not a file to read whole.
    if (GetFileType(handle.get()) != FILE_TYPE_DISK)
        return ReadRefusal::NotRegular;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle.get(), &size))
        return systemError(text, why);
    const ReadRefusal result =
        detail::readWhole(static_cast<std::size_t>(size.QuadPart), limit, text, [&](char* buffer, std::size_t room) {
            DWORD got = 0;
            // ReadFile counts in a 32-bit DWORD, so one request is capped at 1 GiB and a larger
            // room needs several calls.
            const auto want = static_cast<DWORD>(std::min<std::size_t>(room, std::size_t{1} << 30));
            if (!ReadFile(handle.get(), buffer, want, &got, nullptr))
                return std::ptrdiff_t{-1};
            return static_cast<std::ptrdiff_t>(got);
        });
    if (result == ReadRefusal::SystemError)
        return systemError(text, why);
    return result;
}

} // namespace tk6v::os
