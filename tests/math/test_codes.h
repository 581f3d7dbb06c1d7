#pragma once
// Conversion codes for the math tests.

#include <cstddef>
#include <cstdint>

namespace tk6v::mathtest {

// Codes with every sign, magnitude and junk in the ignored bits, different on
// every channel and sample.
inline uint32_t wordAt(std::size_t index) {
    uint32_t x = static_cast<uint32_t>(index) * 2654435761u + 0x9E3779B9u;
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    return x;
}

} // namespace tk6v::mathtest
