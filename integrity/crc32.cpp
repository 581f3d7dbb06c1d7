// CRC-32 of ISO 3309 / ITU-T V.42 / IEEE 802.3, bits least significant first.
// Short blocks and the tail of a long one run through the byte table; long
// blocks, on a processor with carry-less multiplication, are first folded 64
// bytes at a time into one 16-byte block that has the same CRC as everything
// before it.

#include <array>
#include <cstddef>
#include <cstdint>

#include "integrity/QvantCRC32.h"
#include "integrity/crc32_stream.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr std::uint32_t kReflectedPolynomial = 0xEDB88320u;
constexpr std::uint32_t kInitial = 0xFFFFFFFFu;

constexpr std::array<std::uint32_t, 256> makeByteTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t v = 0; v < 256; ++v) {
        std::uint32_t c = v;
        for (int bit = 0; bit < 8; ++bit)
            c = (c >> 1) ^ ((c & 1u) ? kReflectedPolynomial : 0u);
        table[v] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kByteTable = makeByteTable();

std::uint32_t updateBytes(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ kByteTable[(crc ^ data[i]) & 0xFFu];
    return crc;
}

#if defined(__x86_64__)

// x^n mod P as a multiplier of the folding: the 32 remainder bits reflected into
// the upper half of a 64-bit word, so that a carry-less product of reflected
// operands lands in reflected order.
constexpr std::uint64_t reflectedPower(unsigned n) {
    std::uint64_t r = 1;
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x100000000ull)
            r ^= 0x104C11DB7ull;
    }
    std::uint64_t out = 0;
    for (unsigned d = 0; d < 32; ++d)
        if ((r >> d) & 1u)
            out |= 1ull << (63 - d);
    return out;
}

// Multipliers that move a 16-byte block forward by bits bits: its first eight
// bytes stand for x^64 times their polynomial, the last eight for 1 times it.
struct FoldConstants {
    std::uint64_t first;
    std::uint64_t last;
};
constexpr FoldConstants foldBy(unsigned bits) {
    return {reflectedPower(63 + bits), reflectedPower(bits - 1)};
}

constexpr FoldConstants kFold128 = foldBy(128);
constexpr FoldConstants kFold256 = foldBy(256);
constexpr FoldConstants kFold384 = foldBy(384);
constexpr FoldConstants kFold512 = foldBy(512);
constexpr std::size_t kFoldedMinimum = 64;

[[gnu::target("pclmul,sse2")]] inline __m128i constants(FoldConstants k) {
    return _mm_set_epi64x(static_cast<long long>(k.last), static_cast<long long>(k.first));
}

[[gnu::target("pclmul,sse2")]] inline __m128i fold(__m128i block, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(block, k, 0x00), _mm_clmulepi64_si128(block, k, 0x11));
}

[[gnu::target("pclmul,sse2")]] inline __m128i load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Needs at least kFoldedMinimum bytes.
[[gnu::target("pclmul,sse2")]] std::uint32_t updateFolded(std::uint32_t crc, const std::uint8_t* data,
                                                          std::size_t length) {
    const __m128i by512 = constants(kFold512);
    __m128i a = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i b = load(data + 16);
    __m128i c = load(data + 32);
    __m128i d = load(data + 48);
    data += 64;
    length -= 64;
    for (; length >= 64; data += 64, length -= 64) {
        a = _mm_xor_si128(fold(a, by512), load(data));
        b = _mm_xor_si128(fold(b, by512), load(data + 16));
        c = _mm_xor_si128(fold(c, by512), load(data + 32));
        d = _mm_xor_si128(fold(d, by512), load(data + 48));
    }
    const __m128i by128 = constants(kFold128);
    __m128i x = _mm_xor_si128(_mm_xor_si128(fold(a, constants(kFold384)), fold(b, constants(kFold256))),
                              _mm_xor_si128(fold(c, by128), d));
    for (; length >= 16; data += 16, length -= 16)
        x = _mm_xor_si128(fold(x, by128), load(data));
    alignas(16) std::uint8_t last[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), x);
    return updateBytes(updateBytes(0, last, sizeof last), data, length);
}

bool canFold() {
    static const bool supported = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
    return supported;
}

#endif

std::uint32_t update(std::uint32_t crc, const std::uint8_t* data, std::size_t length) {
#if defined(__x86_64__)
    if (length >= kFoldedMinimum && canFold())
        return updateFolded(crc, data, length);
#endif
    return updateBytes(crc, data, length);
}

} // namespace

void tk6v::integrity::Crc32Stream::add(const std::uint8_t* data, std::size_t length) {
    register_ = update(register_, data, length);
}

extern "C" uint32_t Crc32(const uint8_t* data, uint64_t length) {
    if (length == 0)
        return 0;
    return ~update(kInitial, data, static_cast<std::size_t>(length));
}
