#include "platform/os/search_path.h"

#include <windows.h>

#include <vector>

#include "platform/os/windows_text.h"

namespace tk6v::os {

std::string machineSearchPath(std::size_t limit) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, windows::wideName(kSearchPathKey).c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return {};
    const std::wstring value = windows::wideName(kSearchPathValue);
    DWORD type = 0;
    DWORD bytes = 0;
    std::vector<wchar_t> text;
    LSTATUS status = RegQueryValueExW(key, value.c_str(), nullptr, &type, nullptr, &bytes);
    // The value can grow between the two queries; ask again with the new size.
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        text.assign(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = static_cast<DWORD>((text.size() - 1) * sizeof(wchar_t));
        status = RegQueryValueExW(key, value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes);
        if (status == ERROR_SUCCESS)
            break;
    }
    RegCloseKey(key);
    // Raw text: a %NAME% reference of an expandable value stays as written.
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    std::wstring_view raw(text.data(), bytes / sizeof(wchar_t));
    raw = raw.substr(0, raw.find(L'\0'));
    std::string path = windows::fromWide(raw);
    if (path.size() > limit)
        path.resize(limit);
    return path;
}

} // namespace tk6v::os
