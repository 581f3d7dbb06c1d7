// Texts made safe for a terminal: the control characters escaped, the rest kept.

#include "platform/text/printable.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using tk6v::text::Escapes;

struct PrintableCase {
    const char* name;
    // A std::string rather than a pointer, so that a text can hold a NUL; such rows give the
    // length themselves, as in std::string("a\0b\x7F", 4).
    std::string text;
    std::string shown;
    // Last and with a default, so the rows that leave it out test the named form.
    Escapes escapes = Escapes::Named;
};

void PrintTo(const PrintableCase& c, std::ostream* os) {
    *os << c.name;
}

const PrintableCase kCases[] = {
    {"PlainAndCyrillic", "К.Б. №7 VXI0::3::INSTR", "К.Б. №7 VXI0::3::INSTR"},
    {"LineEnds", "a\nb\r\nc", "a\\nb\\r\\nc"},
    {"Tab", "a\tb", "a\\tb"},
    {"EscapeSequence", "\x1B[2J\x1B]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
    {"NulAndDel", std::string("a\0b\x7F", 4), "a\\x00b\\x7F"},
    {"C1ControlInUtf8",
     "a\xC2\x9B"
     "31mb\xC2\x85",
     "a\\u009B31mb\\u0085"},
    {"LatinAfterC1Kept", "\xC2\xA0\xC3\xA9", "\xC2\xA0\xC3\xA9"},
    {"NotUtf8Kept", "\xFF\xC2", "\xFF\xC2"},
    {"BackslashKept", "C:\\bench\\lab.json", "C:\\bench\\lab.json"},
    // The form of the JSON files' error texts: every control character by its code.
    {"HexLineEndsAndTab", "a\nb\r\n\tc", "a\\x0Ab\\x0D\\x0A\\x09c", Escapes::Hex},
    {"HexEscapeSequence", std::string("\x1B[2J\0\x7F", 6), "\\x1B[2J\\x00\\x7F", Escapes::Hex},
    {"HexC1ControlInUtf8",
     "a\xC2\x9B"
     "31mb\xC2\x80",
     "a\\x9B31mb\\x80", Escapes::Hex},
    {"HexKeepsTheRest", "К.Б. \xC2\xA0\xFF\xC2", "К.Б. \xC2\xA0\xFF\xC2", Escapes::Hex},
};

class Printable : public testing::TestWithParam<PrintableCase> {};

TEST_P(Printable, EscapesControlCharactersOnly) {
    EXPECT_EQ(tk6v::text::printable(GetParam().text, GetParam().escapes), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Texts, Printable, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
