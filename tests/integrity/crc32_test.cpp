#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "integrity/QvantCRC32.h"
#include "integrity/crc32_stream.h"

namespace {

std::uint32_t crcOf(const std::string& s) {
    return Crc32(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

// Bit by bit, straight from the polynomial: the reference the table and the
// folding must agree with.
std::uint32_t bitwiseCrc(const std::uint8_t* data, std::size_t length) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::vector<std::uint8_t> pattern(std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    std::uint32_t x = 0x12345678u;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}

struct KnownCrc {
    const char* name;
    std::string text;
    std::uint32_t crc;
};

void PrintTo(const KnownCrc& c, std::ostream* os) {
    *os << c.name;
}

class Crc32KnownValue : public ::testing::TestWithParam<KnownCrc> {};

TEST_P(Crc32KnownValue, MatchesTheStandardCheckValue) {
    EXPECT_EQ(crcOf(GetParam().text), GetParam().crc);
}

INSTANTIATE_TEST_SUITE_P(
    Standard, Crc32KnownValue,
    ::testing::Values(KnownCrc{"NoBytes", "", 0x00000000u}, KnownCrc{"Digits1To9", "123456789", 0xCBF43926u},
                      KnownCrc{"OneLetter", "a", 0xE8B7BE43u}, KnownCrc{"Abc", "abc", 0x352441C2u},
                      KnownCrc{"QuickBrownFox", "The quick brown fox jumps over the lazy dog", 0x414FA339u},
                      KnownCrc{"ThirtyTwoZeroBytes", std::string(32, '\0'), 0x190A55ADu},
                      KnownCrc{"ThirtyTwoFFBytes", std::string(32, '\xFF'), 0xFF6CAB0Bu}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Crc32, ZeroLengthIgnoresThePointer) {
    EXPECT_EQ(Crc32(nullptr, 0), 0u);
}

// Every length around the 16- and 64-byte steps of the folding, at every
// alignment of a 16-byte load, and a few long blocks.
TEST(Crc32, AgreesWithTheBitwiseReferenceAtEveryLengthAndAlignment) {
    const auto bytes = pattern(1 << 20);
    for (std::size_t offset = 0; offset < 16; ++offset)
        for (std::size_t length = 0; length <= 640; ++length)
            ASSERT_EQ(Crc32(bytes.data() + offset, length), bitwiseCrc(bytes.data() + offset, length))
                << "offset " << offset << " length " << length;
    for (const std::size_t length : {std::size_t{4096 + 13}, std::size_t{65536}, bytes.size() - 7})
        EXPECT_EQ(Crc32(bytes.data() + 7, length), bitwiseCrc(bytes.data() + 7, length)) << "length " << length;
}

// Pieces that start and end inside and across the 64-byte folding steps, one
// of them empty: the stream's CRC is the CRC of the whole.
TEST(Crc32Stream, PiecesGiveTheCrcOfTheWhole) {
    const auto bytes = pattern(70000);
    tk6v::integrity::Crc32Stream stream;
    EXPECT_EQ(stream.value(), Crc32(bytes.data(), 0));
    std::size_t at = 0;
    for (const std::size_t piece : {1, 0, 63, 64, 65, 127, 4096, 10000})
        stream.add(bytes.data() + at, piece), at += piece;
    stream.add(bytes.data() + at, bytes.size() - at);
    EXPECT_EQ(stream.value(), bitwiseCrc(bytes.data(), bytes.size()));
}

} // namespace
