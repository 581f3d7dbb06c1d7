/*
 * Converts whole strings between UTF-8 and Windows-1251 using the per-character functions of the
 * header; unconvertible input is replaced, never reported as an error.
 */
#include "platform/text/cp1251.h"

namespace tk6v::text {

std::string fromUtf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        // decodeUtf8 consumes at least one byte, so the loop ends. It leaves a wrong continuation
        // byte for the next pass: bytes D0 41 give "?A".
        const int b = byteFor(decodeUtf8(utf8, i));
        out.push_back(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}

std::string toUtf8(std::string_view cp1251) {
    std::string out;
    out.reserve(cp1251.size() * 2);
    for (const char c : cp1251) {
        char32_t cp = codePointOf(static_cast<unsigned char>(c));
        if (cp == 0 && c != 0)
            cp = 0xFFFD;
        // 0xC0 maps to U+0410 and becomes D0 90. The largest value here is U+FFFD, so three bytes
        // are enough.
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

} // namespace tk6v::text
