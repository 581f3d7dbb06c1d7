#pragma once
// Widening 32-bit raw codes into 64-bit doubles inside the caller's buffer.
//
// Sample i's four codes occupy bytes 16i..16i+15 and its four doubles bytes
// 32i..32i+31. Walking from the last sample to the first, and reading a sample's
// codes whole before storing its doubles, every store lands on codes already
// converted (or, for sample 0, on its own codes just read), never on codes still
// waiting. Any other order overwrites codes before they are read.

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tk6v::math {

inline constexpr std::size_t kChannels = 4;

// A raw word holds a 23-bit two's-complement code; bits 23..31 are ignored.
inline constexpr int kCodeBits = 23;
inline constexpr int kIgnoredBits = 32 - kCodeBits;

// One sample as the vector unit holds it: four codes, then four doubles in two halves.
using Codes = int32_t __attribute__((vector_size(16)));
using DoublePair = double __attribute__((vector_size(16)));

struct Sample {
    DoublePair low;  // channels 1 and 2
    DoublePair high; // channels 3 and 4
};

// The codes of a sample's four raw words, sign-extended from bit 22.
inline Codes signExtendCodes(Codes words) {
    return (words << kIgnoredBits) >> kIgnoredBits;
}

// convert(codes) gives the four doubles of one sample's sign-extended codes.
template <typename Convert>
void widenInPlace(void* data, int32_t count, Convert convert) {
    auto* bytes = static_cast<unsigned char*>(data);
    for (std::size_t i = static_cast<std::size_t>(count); i-- > 0;) {
        Codes words;
        std::memcpy(&words, bytes + i * sizeof(Codes), sizeof words);
        const Sample converted = convert(signExtendCodes(words));
        std::memcpy(bytes + i * sizeof(Sample), &converted, sizeof converted);
    }
}

// Volts v × k − z per channel, k the gain of the code's polarity.
struct VoltFactors {
    double positive[kChannels];
    double negative[kChannels];
    double zero[kChannels];
};

#if defined(__x86_64__)

// Cached stores keep a block the caller reads next in the cache; streaming
// stores write a block larger than the cache straight to memory, without first
// reading the lines they overwrite.
enum class Stores { Cached, Streaming };

inline bool streamable(const void* data) {
    return reinterpret_cast<std::uintptr_t>(data) % 16 == 0;
}

// The baseline x86-64 form: SSE2, two lanes of doubles per instruction. The
// high pair of codes is moved down before its conversion, so both pairs
// convert in the vector unit.
template <Stores S>
void voltsInPlaceSse2(const VoltFactors& f, void* data, std::size_t count) {
    const __m128d positiveLow = _mm_loadu_pd(f.positive), positiveHigh = _mm_loadu_pd(f.positive + 2);
    const __m128d negativeLow = _mm_loadu_pd(f.negative), negativeHigh = _mm_loadu_pd(f.negative + 2);
    const __m128d zeroLow = _mm_loadu_pd(f.zero), zeroHigh = _mm_loadu_pd(f.zero + 2);
    const __m128d origin = _mm_setzero_pd();
    auto* bytes = static_cast<unsigned char*>(data);
    for (std::size_t i = count; i-- > 0;) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
        const __m128i codes = _mm_srai_epi32(_mm_slli_epi32(words, kIgnoredBits), kIgnoredBits);
        const __m128d low = _mm_cvtepi32_pd(codes);
        const __m128d high = _mm_cvtepi32_pd(_mm_shuffle_epi32(codes, _MM_SHUFFLE(1, 0, 3, 2)));
        const __m128d lowPositive = _mm_cmpge_pd(low, origin);
        const __m128d highPositive = _mm_cmpge_pd(high, origin);
        const __m128d kLow = _mm_or_pd(_mm_and_pd(lowPositive, positiveLow), _mm_andnot_pd(lowPositive, negativeLow));
        const __m128d kHigh =
            _mm_or_pd(_mm_and_pd(highPositive, positiveHigh), _mm_andnot_pd(highPositive, negativeHigh));
        const __m128d voltsLow = _mm_sub_pd(_mm_mul_pd(low, kLow), zeroLow);
        const __m128d voltsHigh = _mm_sub_pd(_mm_mul_pd(high, kHigh), zeroHigh);
        auto* out = reinterpret_cast<double*>(bytes + 32 * i);
        if constexpr (S == Stores::Streaming) {
            _mm_stream_pd(out, voltsLow);
            _mm_stream_pd(out + 2, voltsHigh);
        } else {
            _mm_storeu_pd(out, voltsLow);
            _mm_storeu_pd(out + 2, voltsHigh);
        }
    }
    if constexpr (S == Stores::Streaming)
        _mm_sfence();
}

// The wider form for a processor with AVX2: a sample's four codes convert,
// pick their gains and scale in one instruction each. The same operations in
// the same order as the baseline form, so the volts are the same bits.
template <Stores S>
[[gnu::target("avx2")]] void voltsInPlaceAvx2(const VoltFactors& f, void* data, std::size_t count) {
    const __m256d positive = _mm256_loadu_pd(f.positive);
    const __m256d negative = _mm256_loadu_pd(f.negative);
    const __m256d zero = _mm256_loadu_pd(f.zero);
    const __m256d origin = _mm256_setzero_pd();
    auto* bytes = static_cast<unsigned char*>(data);
    for (std::size_t i = count; i-- > 0;) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
        const __m128i codes = _mm_srai_epi32(_mm_slli_epi32(words, kIgnoredBits), kIgnoredBits);
        const __m256d v = _mm256_cvtepi32_pd(codes);
        const __m256d k = _mm256_blendv_pd(negative, positive, _mm256_cmp_pd(v, origin, _CMP_GE_OQ));
        const __m256d volts = _mm256_sub_pd(_mm256_mul_pd(v, k), zero);
        auto* out = reinterpret_cast<double*>(bytes + 32 * i);
        if constexpr (S == Stores::Streaming) {
            // A 16-byte aligned buffer is enough: the halves go out one by one.
            _mm_stream_pd(out, _mm256_castpd256_pd128(volts));
            _mm_stream_pd(out + 2, _mm256_extractf128_pd(volts, 1));
        } else {
            _mm256_storeu_pd(out, volts);
        }
    }
    if constexpr (S == Stores::Streaming)
        _mm_sfence();
}

#endif

} // namespace tk6v::math
