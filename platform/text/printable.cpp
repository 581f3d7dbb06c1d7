/*
 * Copies a text byte by byte and puts an escape in place of each control character, recognising
 * the two-byte C1 characters by looking one byte ahead.
 */
#include "platform/text/printable.h"

#include <cstdio>

namespace tk6v::text {

namespace {

void escape(std::string& out, const char* format, unsigned code) {
    char text[8];
    std::snprintf(text, sizeof text, format, code);
    out += text;
}

const char* namedEscape(unsigned char byte) {
    switch (byte) {
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: return nullptr;
    }
}

} // namespace

std::string printable(std::string_view utf8, Escapes escapes) {
    const bool named = escapes == Escapes::Named;
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // At the end of the text next is 0, so a final lone 0xC2 is copied unchanged.
        const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0u;
        if (const char* name = named ? namedEscape(byte) : nullptr)
            out += name;
        else if (byte < 0x20 || byte == 0x7F)
            escape(out, "\\x%02X", byte);
        else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // U+0080 to U+009F in UTF-8: 0xC2 and the character's own byte.
            escape(out, named ? "\\u%04X" : "\\x%02X", next);
            // The second byte is already part of the escape.
            ++i;
        } else
            out += static_cast<char>(byte);
    }
    return out;
}

} // namespace tk6v::text
