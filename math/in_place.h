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

inline DoublePair lowPair(Codes codes) {
    return __builtin_convertvector(__builtin_shufflevector(codes, codes, 0, 1), DoublePair);
}
inline DoublePair highPair(Codes codes) {
    return lowPair(__builtin_shufflevector(codes, codes, 2, 3, 0, 1));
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

} // namespace tk6v::math
