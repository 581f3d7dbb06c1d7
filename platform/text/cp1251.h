#pragma once
// Windows-1251, the encoding of every text that crosses a C interface of the
// system. Sources are UTF-8: a literal written as "Самоконтроль"_cp1251 is
// converted while compiling, so the bytes in the binary are the module's own.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace tk6v::text {

// Unicode code points of the bytes 0x80 to 0xBF; 0xC0 to 0xFF are U+0410 to U+044F.
// 0x98 is unassigned (0).
inline constexpr char32_t kHighHalf[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0000, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

// The byte for a code point, or -1 when Windows-1251 has none.
constexpr int byteFor(char32_t cp) {
    if (cp < 0x80)
        return static_cast<int>(cp);
    if (cp >= 0x0410 && cp <= 0x044F)
        return static_cast<int>(cp - 0x0410 + 0xC0);
    for (int i = 0; i < 64; ++i)
        if (kHighHalf[i] == cp && cp != 0)
            return 0x80 + i;
    return -1;
}

constexpr char32_t codePointOf(unsigned char b) {
    if (b < 0x80)
        return b;
    if (b >= 0xC0)
        return 0x0410 + (b - 0xC0);
    return kHighHalf[b - 0x80];
}

// Decodes one UTF-8 sequence at s[i], advancing i; returns 0xFFFFFFFF on a malformed one.
constexpr char32_t decodeUtf8(std::string_view s, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(s[i++]);
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xE ? 2 : (lead >> 3) == 0x1E ? 3 : -1;
    if (extra < 0)
        return 0xFFFFFFFF;
    char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (; extra > 0; --extra) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) >> 6) != 0x2)
            return 0xFFFFFFFF;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return cp;
}

// UTF-8 to Windows-1251; characters without a byte become '?'.
std::string fromUtf8(std::string_view utf8);
// Windows-1251 to UTF-8; the unassigned byte 0x98 becomes U+FFFD.
std::string toUtf8(std::string_view cp1251);

template <std::size_t N>
struct Utf8Literal {
    char bytes[N]{};
    constexpr Utf8Literal(const char (&s)[N]) {
        for (std::size_t i = 0; i < N; ++i)
            bytes[i] = s[i];
    }
    constexpr std::string_view view() const { return {bytes, N - 1}; }
};

template <Utf8Literal S>
constexpr std::size_t encodedSize() {
    std::size_t n = 0;
    for (std::size_t i = 0; i < S.view().size(); ++n)
        decodeUtf8(S.view(), i);
    return n;
}

template <Utf8Literal S>
struct Encoded {
    static constexpr auto bytes = [] {
        std::array<char, encodedSize<S>() + 1> out{};
        std::size_t n = 0;
        for (std::size_t i = 0; i < S.view().size();) {
            const int b = byteFor(decodeUtf8(S.view(), i));
            if (b < 0)
                throw "character without a Windows-1251 byte"; // a compile error in a constant expression
            out[n++] = static_cast<char>(b);
        }
        return out;
    }();
};

} // namespace tk6v::text

namespace tk6v::literals {
// "Текст"_cp1251: a zero-terminated Windows-1251 text in static storage.
template <tk6v::text::Utf8Literal S>
constexpr const char* operator""_cp1251() {
    return tk6v::text::Encoded<S>::bytes.data();
}
} // namespace tk6v::literals
