#include "platform/os/regular_file.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "platform/os/windows_text.h"

namespace tk6v::os {

namespace {

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    ~Handle() {
        if (h_ != INVALID_HANDLE_VALUE)
            CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

ReadRefusal systemError(std::string& text, std::string& why) {
    text.clear();
    why = windows::errorText(GetLastError());
    return ReadRefusal::SystemError;
}

} // namespace

ReadRefusal readRegularFile(const std::filesystem::path& file, std::size_t limit, std::string& text,
                            std::string& why) {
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
    if (static_cast<std::uint64_t>(size.QuadPart) > limit)
        return ReadRefusal::TooLarge;
    text.resize(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    for (;;) {
        // The file may grow while it is read: one byte beyond the limit tells.
        if (done == text.size()) {
            if (done > limit) {
                text.clear();
                return ReadRefusal::TooLarge;
            }
            text.resize(std::min(limit + 1, std::max<std::size_t>(done * 2, 4096)));
        }
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 30));
        DWORD got = 0;
        if (!ReadFile(handle.get(), text.data() + done, want, &got, nullptr))
            return systemError(text, why);
        if (got == 0)
            break;
        done += got;
    }
    if (done > limit) {
        text.clear();
        return ReadRefusal::TooLarge;
    }
    text.resize(done);
    return ReadRefusal::None;
}

} // namespace tk6v::os
