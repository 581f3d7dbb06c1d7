/*
 * Loads a file's version resource into memory and looks up "FileVersion" under the first language
 * and code page pair it lists. Each failed step yields nothing. VerQueryValueW returns pointers
 * into the resource buffer, so the buffer must live until the text has been copied out.
 */
#include "platform/os/version_record.h"

#include <windows.h>

#include <cwchar>
#include <vector>

#include "platform/os/windows_text.h"

namespace tk6v::os {

std::optional<std::string> fileVersion(std::string_view name) {
    const std::wstring file = windows::wideName(name);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0)
        return std::nullopt;
    std::vector<unsigned char> resource(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, resource.data()))
        return std::nullopt;
    struct Translation {
        WORD language;
        WORD codePage;
    };
    void* found = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(resource.data(), L"\\VarFileInfo\\Translation", &found, &length) ||
        length < sizeof(Translation))
        return std::nullopt;
    const Translation first = *static_cast<const Translation*>(found);
    wchar_t block[64];
    // Language 0x0419 with code page 1251 (0x04E3) gives the block name 041904e3. The full path is
    // 36 characters, which fits the buffer with its terminator.
    std::swprintf(block, sizeof block / sizeof block[0], L"\\StringFileInfo\\%04x%04x\\FileVersion",
                  static_cast<unsigned>(first.language), static_cast<unsigned>(first.codePage));
    if (!VerQueryValueW(resource.data(), block, &found, &length) || length == 0)
        return std::nullopt;
    const auto* text = static_cast<const wchar_t*>(found);
    // The reported length can include the terminator, so wcsnlen cuts the text at the first zero.
    return windows::fromWide(std::wstring_view(text, ::wcsnlen(text, length)));
}

} // namespace tk6v::os
