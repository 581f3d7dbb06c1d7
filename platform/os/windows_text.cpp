/*
 * Converts text between Windows-1251 and the wide form used by system calls, one character at a
 * time through the cp1251 tables, and turns error codes into message text.
 */
#include "platform/os/windows_text.h"

#include <system_error>

#include "platform/text/cp1251.h"

namespace tk6v::os::windows {

// codePointOf gives 0 both for a real zero byte and for 0x98, so the byte itself decides which
// becomes U+FFFD.
std::wstring wideName(std::string_view cp1251) {
    std::wstring wide;
    wide.reserve(cp1251.size());
    for (const char c : cp1251) {
        const char32_t cp = text::codePointOf(static_cast<unsigned char>(c));
        // Every Windows-1251 character lies in the basic plane; 0x98 has none.
        wide += static_cast<wchar_t>(cp != 0 || c == '\0' ? cp : 0xFFFD);
    }
    return wide;
}

std::string fromWide(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (const wchar_t w : wide) {
        const int b = text::byteFor(static_cast<char32_t>(w));
        out += static_cast<char>(b < 0 ? '?' : b);
    }
    return out;
}

std::string errorText(DWORD code) {
    std::string text = std::system_category().message(static_cast<int>(code));
    // The final dot and blanks go too, so "Access is denied." can end a longer message.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

} // namespace tk6v::os::windows
