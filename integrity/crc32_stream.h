#pragma once
// The CRC-32 of Crc32 over bytes that arrive in pieces, so that a file of any
// size is checked without holding it whole.

#include <cstddef>
#include <cstdint>

namespace tk6v::integrity {

class Crc32Stream {
public:
    void add(const std::uint8_t* data, std::size_t length);
    // Crc32 of everything added (0 for nothing, as Crc32 of no bytes).
    std::uint32_t value() const { return ~register_; }

private:
    std::uint32_t register_ = 0xFFFFFFFFu;
};

} // namespace tk6v::integrity
