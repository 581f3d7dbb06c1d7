#pragma once
// Texts from a file, a database or a peer, made safe to print on a terminal:
// a control character in them could otherwise drive the terminal (ESC, BEL,
// CSI) or break a line or a table column (CR, LF).

#include <string>
#include <string_view>

namespace tk6v::text {

// How a control character is written.
enum class Escapes {
    // "\n", "\r" and "\t" by name, any other C0 character and DEL as "\x1B", a
    // C1 character (U+0080 to U+009F) as "\u009B".
    Named,
    // Every one as "\x" and its code in two hexadecimal digits ("\x0A", "\x1B",
    // "\x9B" for U+009B): the form of the error texts of JSON files.
    Hex,
};

// The UTF-8 text with every control character written as an escape.
// Everything else, bytes that are not UTF-8 included, passes unchanged.
std::string printable(std::string_view utf8, Escapes escapes = Escapes::Named);

} // namespace tk6v::text
