#pragma once
// Reads back what the driver put on the EEPROM lines from its RGEE writes: the
// start and stop conditions and the nine-bit frames clocked in between. One
// write that moves both lines changes data while the clock is low, as the
// module does.

#include <cstdint>
#include <vector>

namespace tk6v::driver::test {

struct Frame {
    std::uint8_t byte = 0;
    bool ninth = true; // the master's ninth bit: released (1) or acknowledge (0)
};

struct Transfer {
    std::vector<Frame> frames;
    bool stopped = false; // ended by a stop condition, not by a new start
};

inline std::vector<Transfer> decodeLines(const std::vector<std::uint16_t>& writes) {
    constexpr std::uint16_t kData = 0x100;
    constexpr std::uint16_t kClock = 0x400;
    std::vector<Transfer> transfers;
    bool clockHigh = true;
    bool dataHigh = true;
    int bits = 0;
    unsigned shift = 0;
    for (const std::uint16_t w : writes) {
        const bool clock = (w & kClock) == 0;
        const bool data = (w & kData) == 0;
        if (clockHigh && clock && data != dataHigh) {
            if (!data) {
                transfers.push_back({});
                bits = 0;
                shift = 0;
            } else if (!transfers.empty()) {
                transfers.back().stopped = true;
            }
        } else if (!clockHigh && clock && !transfers.empty() && !transfers.back().stopped) {
            shift = (shift << 1) | (data ? 1u : 0u);
            if (++bits == 9) {
                transfers.back().frames.push_back({static_cast<std::uint8_t>(shift >> 1), (shift & 1) != 0});
                bits = 0;
                shift = 0;
            }
        }
        clockHigh = clock;
        dataHigh = data;
    }
    return transfers;
}

} // namespace tk6v::driver::test
