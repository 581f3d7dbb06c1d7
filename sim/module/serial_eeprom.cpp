/*
 * Steps a byte memory through its bus protocol: start opens a transfer, the first byte selects
 * device and direction, and what follows sets the address, fills a page latch or reads memory out.
 * Latched bytes reach the memory only at stop, through commitPage, which also begins the write
 * cycle. The address pointer survives stop and start, so writing just an address and starting
 * again reads from there.
 */
#include "sim/module/serial_eeprom.h"

#include <algorithm>
#include <stdexcept>

namespace tk6v::sim {

namespace {
constexpr std::uint8_t kReadBit = 0x01;
constexpr std::uint8_t kPageOffsetMask = static_cast<std::uint8_t>(SerialEeprom::kPageSize - 1);
} // namespace

SerialEeprom::SerialEeprom() {
    memory_.fill(kErased);
}

SerialEeprom::SerialEeprom(std::span<const std::uint8_t> contents) {
    load(contents);
}

void SerialEeprom::load(std::span<const std::uint8_t> contents) {
    if (contents.size() > kSize)
        throw std::invalid_argument("EEPROM contents longer than the 256-byte memory");
    memory_.fill(kErased);
    std::copy(contents.begin(), contents.end(), memory_.begin());
}

void SerialEeprom::reset() {
    phase_ = Phase::idle;
    pointer_ = 0;
    hasPageData_ = false;
    pageDirty_.fill(false);
}

bool SerialEeprom::busy() const {
    return clock::current().now() < busyUntil_;
}

void SerialEeprom::start() {
    // A start in the middle of a page write abandons the page.
    hasPageData_ = false;
    pageDirty_.fill(false);
    phase_ = Phase::control;
}

bool SerialEeprom::writeByte(std::uint8_t byte) {
    switch (phase_) {
    case Phase::control:
        // The device answers to 0xA0 for writing and 0xA1 for reading. A refusal drops back to
        // idle, so polling for the end of a write cycle takes a new start each time.
        if (silent_ || busy() || (byte >> 1) != kDeviceAddress) {
            phase_ = Phase::idle;
            return false;
        }
        phase_ = (byte & kReadBit) != 0 ? Phase::reading : Phase::address;
        return true;
    case Phase::address:
        pointer_ = byte;
        // Address 0x2D gives base 0x28 and offset 5: three bytes fill offsets 5 to 7 and a fourth
        // goes to 0x28.
        pageBase_ = static_cast<std::uint8_t>(byte & ~kPageOffsetMask);
        phase_ = Phase::writing;
        return true;
    case Phase::writing:
        page_[pointer_ & kPageOffsetMask] = byte;
        pageDirty_[pointer_ & kPageOffsetMask] = true;
        hasPageData_ = true;
        // The page latch counts in the low three address bits only: a page wraps.
        pointer_ = static_cast<std::uint8_t>(pageBase_ | ((pointer_ + 1) & kPageOffsetMask));
        return true;
    case Phase::idle:
    case Phase::reading: return false;
    }
    return false;
}

std::uint8_t SerialEeprom::readByte() {
    if (phase_ != Phase::reading)
        return kErased; // not driving: the line stays released
    const std::uint8_t byte = memory_[pointer_];
    pointer_ = static_cast<std::uint8_t>(pointer_ + 1);
    return byte;
}

void SerialEeprom::stop() {
    // A transfer that only set the address has no page data and so starts no write cycle; neither
    // does a write-protected one.
    if (phase_ == Phase::writing && hasPageData_ && !writeProtect_)
        commitPage();
    hasPageData_ = false;
    pageDirty_.fill(false);
    phase_ = Phase::idle;
}

void SerialEeprom::commitPage() {
    for (std::size_t i = 0; i < kPageSize; ++i) {
        if (!pageDirty_[i])
            continue;
        std::uint8_t& cell = memory_[pageBase_ + i];
        if (cell != page_[i]) {
            cell = page_[i];
            changed_ = true;
        }
    }
    // The device goes busy even if the page matched the memory and changed_ was left alone.
    busyUntil_ = clock::current().now() + kWriteCycle;
}

} // namespace tk6v::sim
