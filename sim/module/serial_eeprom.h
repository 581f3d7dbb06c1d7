#pragma once
// The module's serial EEPROM at byte level: 256 bytes at device address 0x50,
// one address byte, sequential reads, page writes of 8 bytes that wrap inside
// their page, a write cycle on the one clock during which the device answers to
// nothing, and a write-protect input.

#include "sim/module/two_wire_bus.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/clock/clock.h"

namespace tk6v::sim {

class SerialEeprom final : public TwoWireTarget {
public:
    static constexpr std::uint8_t kDeviceAddress = 0x50;
    static constexpr std::size_t kSize = 256;
    static constexpr std::size_t kPageSize = 8;
    static constexpr std::uint8_t kErased = 0xFF;
    static constexpr clock::Duration kWriteCycle = std::chrono::milliseconds(5);

    using Image = std::array<std::uint8_t, kSize>;

    // Erased memory, or contents from the start (the rest erased); contents
    // longer than the memory are refused with std::invalid_argument.
    SerialEeprom();
    explicit SerialEeprom(std::span<const std::uint8_t> contents);

    // Power-on reset of the bus logic: no transfer, address pointer 0. The memory
    // and a write cycle already under way are kept.
    void reset();

    void start() override;
    void stop() override;
    bool writeByte(std::uint8_t byte) override;
    std::uint8_t readByte() override;

    // High on the write-protect input: page writes are acknowledged but not stored.
    void setWriteProtect(bool on) { writeProtect_ = on; }
    bool writeProtected() const { return writeProtect_; }
    // Fault: the device never acknowledges, as if absent.
    void setSilent(bool on) { silent_ = on; }
    bool busy() const; // a write cycle is under way

    const Image& contents() const { return memory_; }
    void load(std::span<const std::uint8_t> contents);
    // Set when a write cycle changed the memory; the bench persists the image then.
    bool changed() const { return changed_; }
    void clearChanged() { changed_ = false; }
    std::uint8_t addressPointer() const { return pointer_; }

private:
    enum class Phase : std::uint8_t { idle, control, address, writing, reading };
    void commitPage();

    Image memory_{};
    Phase phase_ = Phase::idle;
    std::uint8_t pointer_ = 0;
    std::array<std::uint8_t, kPageSize> page_{};
    std::array<bool, kPageSize> pageDirty_{};
    std::uint8_t pageBase_ = 0;
    bool hasPageData_ = false;
    bool writeProtect_ = true;
    bool silent_ = false;
    bool changed_ = false;
    clock::Duration busyUntil_{};
};

} // namespace tk6v::sim
