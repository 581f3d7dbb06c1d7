#pragma once
// Widening 32-bit raw codes into 64-bit doubles inside the caller's buffer.
//
// The double of word j covers words 2j and 2j + 1, so the buffer is walked from
// its end in chunks: a chunk's codes are copied out before its doubles are stored,
// and those stores land at or above word 2 * first, never on the codes still
// waiting below word first. Any other order overwrites codes before they are read.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tk6v::math {

inline constexpr std::size_t kChannels = 4;
// Samples per chunk: 2 KiB of codes and 4 KiB of doubles, well inside L1.
inline constexpr std::size_t kChunkSamples = 128;

// A raw word holds a 23-bit two's-complement code; bits 23..31 are ignored.
inline constexpr int kCodeBits = 23;

constexpr int32_t signExtendCode(uint32_t word) {
    return static_cast<int32_t>(word << (32 - kCodeBits)) >> (32 - kCodeBits);
}

// convertChunk(codes, volts, samples) turns samples * kChannels sign-extended
// codes into as many doubles, channel c of sample s at index s * kChannels + c.
template <typename ConvertChunk>
void widenInPlace(void* data, int32_t count, ConvertChunk convertChunk) {
    auto* bytes = static_cast<unsigned char*>(data);
    std::size_t end = static_cast<std::size_t>(count);
    while (end > 0) {
        const std::size_t samples = std::min(end, kChunkSamples);
        const std::size_t first = end - samples;
        const std::size_t values = samples * kChannels;

        uint32_t words[kChunkSamples * kChannels];
        std::memcpy(words, bytes + first * kChannels * sizeof(uint32_t), values * sizeof(uint32_t));
        int32_t codes[kChunkSamples * kChannels];
        for (std::size_t k = 0; k < values; ++k) codes[k] = signExtendCode(words[k]);

        double converted[kChunkSamples * kChannels];
        convertChunk(codes, converted, samples);
        std::memcpy(bytes + first * kChannels * sizeof(double), converted, values * sizeof(double));
        end = first;
    }
}

} // namespace tk6v::math
