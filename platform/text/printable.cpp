#include "platform/text/printable.h"

#include <cstdio>

namespace tk6v::text {

namespace {

void escape(std::string& out, const char* format, unsigned code) {
    char text[8];
    std::snprintf(text, sizeof text, format, code);
    out += text;
}

} // namespace

std::string printable(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0u;
        if (byte == '\n')
            out += "\\n";
        else if (byte == '\r')
            out += "\\r";
        else if (byte == '\t')
            out += "\\t";
        else if (byte < 0x20 || byte == 0x7F)
            escape(out, "\\x%02X", byte);
        else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // U+0080 to U+009F in UTF-8: 0xC2 and the character's own byte.
            escape(out, "\\u%04X", next);
            ++i;
        } else
            out += static_cast<char>(byte);
    }
    return out;
}

} // namespace tk6v::text
