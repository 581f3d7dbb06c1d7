#pragma once
// The two-wire bus between the module's RGEE lines and its serial EEPROM, at
// the level of line changes. The decoder turns line levels into bus conditions
// (start, stop, bits on clock edges, acknowledge) and hands whole bytes to a
// byte-level target; the data line is open drain, so the level on the bus is the
// wired AND of what the master and the target drive.

#include <cstdint>

namespace tk6v::sim {

// A device on the bus as seen byte by byte.
class TwoWireTarget {
public:
    virtual ~TwoWireTarget() = default;
    // A start or repeated start condition.
    virtual void start() = 0;
    // A stop condition.
    virtual void stop() = 0;
    // A byte written by the master; the first byte after a start is the control
    // byte. True when the target acknowledges it.
    virtual bool writeByte(std::uint8_t byte) = 0;
    // The next byte the target sends, asked for once the target has acknowledged
    // a read control byte or the master has acknowledged the previous byte.
    virtual std::uint8_t readByte() = 0;
};

enum class Line : std::uint8_t { clock, data };

class TwoWireBitDecoder {
public:
    enum class State : std::uint8_t {
        idle,          // no transfer: waiting for a start
        receiving,     // shifting in a byte from the master
        acknowledging, // the target holds the data line low through the ninth clock
        transmitting,  // the target drives the bits of a byte
        awaitingAck,   // the master acknowledges (low) or not (high) on the ninth clock
        ignoring,      // not for this target, or the master did not acknowledge: wait for start or stop
    };

    explicit TwoWireBitDecoder(TwoWireTarget& target);

    // The master drives one line: high = released, low = pulled. Returns the data
    // line as the bus carries it after the change.
    bool setLine(Line line, bool high);

    bool clock() const { return clock_; }
    bool data() const; // the wired AND of master and target
    State state() const { return state_; }
    // Power-on: both lines released, no transfer.
    void reset();

private:
    void clockRises();
    void clockFalls();
    void dataChangesWhileClockHigh(bool high);

    TwoWireTarget& target_;
    State state_ = State::idle;
    bool clock_ = true;
    bool masterData_ = true;
    bool targetData_ = true;
    bool firstByte_ = false; // the byte being received is the control byte
    std::uint8_t shift_ = 0;
    int bits_ = 0;
    bool readTransfer_ = false;
    bool acked_ = false; // the target acknowledged the byte just received
};

} // namespace tk6v::sim
