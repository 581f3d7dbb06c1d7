/*
 * Queries and opens files through the wide-character calls, converting each name just before it is
 * used. Opening depends on getFileInfo to turn away directories and devices, and the size kept in
 * BinaryFile is that of the opened stream.
 */
#include "platform/os/files.h"

#include <windows.h>

#include <cstdio>
#include <io.h>

#include "platform/os/windows_text.h"

namespace tk6v::os {

int getFileInfo(std::string_view name, std::int64_t* size) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(windows::wideName(name).c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = GetLastError();
        switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_ACCESS_DENIED:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_NOT_READY:
        case ERROR_DIRECTORY: return 0;
        // A code up to 0x7FFFFFFF can be negated within an int; zero or a larger code becomes -1,
        // so a failure stays negative.
        default: return error > 0 && error <= 0x7FFFFFFF ? -static_cast<int>(error) : -1;
        }
    }
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
        return 0;
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    // High 1 and low 0 give 4294967296.
    if (size)
        *size = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
    return 1;
}

std::optional<BinaryFile> BinaryFile::open(std::string_view name, Mode mode) {
    if (getFileInfo(name, nullptr) != 1)
        return std::nullopt;
    std::FILE* f = ::_wfopen(windows::wideName(name).c_str(), mode == Mode::Read ? L"rb" : L"r+b");
    if (!f)
        return std::nullopt;
    // A negative length means failure; no BinaryFile owns the stream yet, so it is closed by hand.
    const std::int64_t size = ::_filelengthi64(::_fileno(f));
    if (size < 0) {
        std::fclose(f);
        return std::nullopt;
    }
    return BinaryFile(f, size);
}

bool BinaryFile::seek(std::int64_t offset) {
    return offset >= 0 && ::_fseeki64(file_.get(), offset, SEEK_SET) == 0;
}

} // namespace tk6v::os
