#pragma once
// The driver's EEPROM line sequences on RGEE, written out by hand: every line
// change is one register write, exactly as the driver issues them.

#include "sim/module/module.h"
#include "sim/module/registers.h"

#include <cstdint>
#include <vector>

namespace tk6v::sim::testing {

inline constexpr std::uint16_t kBothHigh = 0x000;
inline constexpr std::uint16_t kDataLow = 0x100;
inline constexpr std::uint16_t kClockLow = 0x400;
inline constexpr std::uint16_t kBothLow = 0x500;

class EepromMaster {
public:
    explicit EepromMaster(Module& m) : m_(m) {}

    void start() { put({kBothHigh, kDataLow, kBothLow}); }
    void stop() { put({kDataLow, kBothHigh}); }

    // True when the EEPROM acknowledged.
    bool sendByte(std::uint8_t byte) {
        for (int i = 7; i >= 0; --i) {
            const bool one = ((byte >> i) & 1) != 0;
            put({one ? kClockLow : kBothLow});
            put({one ? kBothHigh : kDataLow});
            if (i > 0)
                put({one ? kClockLow : kBothLow});
        }
        put({kClockLow, kBothHigh, kClockLow});
        return (read() & reg::ee::kData) == 0;
    }

    std::uint8_t receiveByte(bool more) {
        put({kClockLow});
        std::uint8_t byte = 0;
        for (int i = 0; i < 8; ++i) {
            put({kBothHigh});
            byte = static_cast<std::uint8_t>((byte << 1) | ((read() & reg::ee::kData) != 0 ? 1 : 0));
            put({kClockLow});
        }
        if (more)
            put({kBothLow, kDataLow, kClockLow});
        else
            put({kClockLow, kBothHigh, kClockLow});
        return byte;
    }

    // mspd_read: the bytes of whole pages from address 0; empty when a byte
    // was not acknowledged.
    bool readFromZero(std::vector<std::uint8_t>& out, int n) {
        const int count = n / 8 * 8;
        out.clear();
        start();
        if (!sendByte(0xA0) || !sendByte(0x00))
            return false;
        start();
        if (!sendByte(0xA1))
            return false;
        for (int i = 0; i < count; ++i)
            out.push_back(receiveByte(i + 1 < count));
        stop();
        return true;
    }

    // One page of mspd_write; false at the first byte not acknowledged.
    bool writePage(std::uint8_t address, const std::uint8_t* bytes, int n = 8) {
        start();
        if (!sendByte(0xA0) || !sendByte(address))
            return false;
        for (int i = 0; i < n; ++i)
            if (!sendByte(bytes[i]))
                return false;
        stop();
        return true;
    }

    std::uint16_t read() {
        std::uint16_t v = 0;
        m_.in16(reg::RGEE, v);
        return v;
    }

private:
    void put(std::initializer_list<std::uint16_t> values) {
        for (std::uint16_t v : values)
            m_.out16(reg::RGEE, v);
    }

    Module& m_;
};

} // namespace tk6v::sim::testing
