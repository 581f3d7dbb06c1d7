/*
 * Checks the conversion between UTF-8 and Windows-1251 in both directions, and the _cp1251 literal
 * that encodes text written in the source. The expected bytes are written as hex escapes, so they
 * do not depend on the code under test. Texts with a byte for every character must survive both
 * ways; the last test covers input that cannot.
 */
#include "platform/text/cp1251.h"

#include <gtest/gtest.h>

using namespace tk6v::literals;
using tk6v::text::fromUtf8;
using tk6v::text::toUtf8;

// The expected string is split after \xE9 because a hex escape swallows every hex digit that
// follows, and the C of CRC32 is one.
TEST(Cp1251Literal, EncodesWhileCompiling) {
    // The checksum marker's bytes as the module's files carry them.
    EXPECT_EQ(std::string("ВстроенныйCRC32="_cp1251), "\xC2\xF1\xF2\xF0\xEE\xE5\xED\xED\xFB\xE9"
                                                      "CRC32=");
    EXPECT_EQ(std::string("Ёё№ «»"_cp1251), "\xA8\xB8\xB9\x20\xAB\xBB");
    EXPECT_EQ(std::string(""_cp1251), "");
}

struct RoundTrip {
    const char* utf8;
    const char* cp1251;
};

void PrintTo(const RoundTrip& c, std::ostream* os) {
    *os << c.utf8;
}

class Cp1251RoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(Cp1251RoundTrip, ConvertsBothWays) {
    EXPECT_EQ(fromUtf8(GetParam().utf8), GetParam().cp1251);
    EXPECT_EQ(toUtf8(GetParam().cp1251), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Cp1251RoundTrip,
    ::testing::Values(RoundTrip{"ascii 123", "ascii 123"}, RoundTrip{"АаЯя", "\xC0\xE0\xDF\xFF"},
                      RoundTrip{"Ђ‚€–—™µ", "\x80\x82\x88\x96\x97\x99\xB5"},
                      RoundTrip{"Самоконтроль завершен успешно",
                                "\xD1\xE0\xEC\xEE\xEA\xEE\xED\xF2\xF0\xEE\xEB\xFC \xE7\xE0\xE2\xE5\xF0\xF8\xE5\xED "
                                "\xF3\xF1\xEF\xE5\xF8\xED\xEE"}));

// One question mark stands for a whole character: 漢 takes three bytes in UTF-8 but gives a single
// "?". The euro sign has a byte, 0x88, and stays. In the other direction 0x98 is unassigned in
// Windows-1251 and becomes U+FFFD, the bytes EF BF BD.
TEST(Cp1251, CharactersWithoutAByteBecomeQuestionMarks) {
    EXPECT_EQ(fromUtf8("a€b漢c"), "a\x88"
                                  "b?c");
    EXPECT_EQ(fromUtf8("x\xFFy"), "x?y"); // malformed UTF-8
    EXPECT_EQ(toUtf8("\x98"), "\xEF\xBF\xBD");
}
