// CRC-32 of ISO 3309 / ITU-T V.42 / IEEE 802.3, bits least significant first.
// Short blocks and the tail of a long one run through the byte table; long
// blocks, on a processor with carry-less multiplication, are first folded 64
// bytes at a time (128 with 256-bit carry-less multiplication) into one
// 16-byte block that has the same CRC as everything before it.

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
constexpr FoldConstants kFold1024 = foldBy(1024);
constexpr std::size_t kFoldedMinimum = 64;
// How far ahead of the folding the next lines are asked for: on a block far
// larger than the cache the folding otherwise waits on memory. On 64 MiB,
// 1 to 8 KiB ahead all gain about a fifth over none; 2 KiB varied least.
constexpr std::size_t kPrefetchDistance = 2048;

[[gnu::target("pclmul,sse2")]] inline __m128i constants(FoldConstants k) {
    return _mm_set_epi64x(static_cast<long long>(k.last), static_cast<long long>(k.first));
}

[[gnu::target("pclmul,sse2")]] inline __m128i fold(__m128i block, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(block, k, 0x00), _mm_clmulepi64_si128(block, k, 0x11));
}

[[gnu::target("pclmul,sse2")]] inline __m128i load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The four 16-byte blocks that stand for everything folded so far.
struct FoldState {
    __m128i a, b, c, d;
};

// With 256-bit carry-less multiplication, 128 bytes a step in four pairs of
// blocks; then the pairs fold back into four blocks. Consumes whole steps while
// at least 128 bytes remain.
#define TK6V_WIDE_FOLD [[gnu::target("pclmul,vpclmulqdq,avx2")]]

TK6V_WIDE_FOLD inline __m256i pairOf(FoldConstants k) {
    return _mm256_set_epi64x(static_cast<long long>(k.last), static_cast<long long>(k.first),
                             static_cast<long long>(k.last), static_cast<long long>(k.first));
}

TK6V_WIDE_FOLD inline __m256i foldPair(__m256i pair, __m256i k) {
    return _mm256_xor_si256(_mm256_clmulepi64_epi128(pair, k, 0x00), _mm256_clmulepi64_epi128(pair, k, 0x11));
}

TK6V_WIDE_FOLD inline __m256i loadPair(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

TK6V_WIDE_FOLD void foldWide(FoldState& s, const std::uint8_t*& data, std::size_t& length) {
    __m256i w = _mm256_set_m128i(s.b, s.a);
    __m256i x = _mm256_set_m128i(s.d, s.c);
    __m256i y = loadPair(data);
    __m256i z = loadPair(data + 32);
    data += 64;
    length -= 64;
    const __m256i by1024 = pairOf(kFold1024);
    for (; length >= 128; data += 128, length -= 128) {
        _mm_prefetch(reinterpret_cast<const char*>(data + kPrefetchDistance), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char*>(data + kPrefetchDistance + 64), _MM_HINT_T0);
        w = _mm256_xor_si256(foldPair(w, by1024), loadPair(data));
        x = _mm256_xor_si256(foldPair(x, by1024), loadPair(data + 32));
        y = _mm256_xor_si256(foldPair(y, by1024), loadPair(data + 64));
        z = _mm256_xor_si256(foldPair(z, by1024), loadPair(data + 96));
    }
    const __m256i by512 = pairOf(kFold512);
    w = _mm256_xor_si256(foldPair(w, by512), y);
    x = _mm256_xor_si256(foldPair(x, by512), z);
    s = {_mm256_castsi256_si128(w), _mm256_extracti128_si256(w, 1), _mm256_castsi256_si128(x),
         _mm256_extracti128_si256(x, 1)};
}

bool canFoldWide() {
    static const bool supported = __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx2");
    return supported;
}

// Needs at least kFoldedMinimum bytes.
[[gnu::target("pclmul,sse2")]] std::uint32_t updateFolded(std::uint32_t crc, const std::uint8_t* data,
                                                          std::size_t length) {
    const __m128i by512 = constants(kFold512);
    FoldState s{_mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(crc))), load(data + 16), load(data + 32),
                load(data + 48)};
    data += 64;
    length -= 64;
    if (length >= 192 && canFoldWide())
        foldWide(s, data, length);
    for (; length >= 64; data += 64, length -= 64) {
        _mm_prefetch(reinterpret_cast<const char*>(data + kPrefetchDistance), _MM_HINT_T0);
        s.a = _mm_xor_si128(fold(s.a, by512), load(data));
        s.b = _mm_xor_si128(fold(s.b, by512), load(data + 16));
        s.c = _mm_xor_si128(fold(s.c, by512), load(data + 32));
        s.d = _mm_xor_si128(fold(s.d, by512), load(data + 48));
    }
    const __m128i by128 = constants(kFold128);
    __m128i x = _mm_xor_si128(_mm_xor_si128(fold(s.a, constants(kFold384)), fold(s.b, constants(kFold256))),
                              _mm_xor_si128(fold(s.c, by128), s.d));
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
