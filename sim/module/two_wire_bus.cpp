/*
 * Runs a state machine over line levels. setLine() stores the new level and hands a clock edge to
 * clockRises() or clockFalls(), and a data change under a high clock to the start/stop handler.
 * Bytes from the master reach the target on a rising edge and bytes to the master are fetched on a
 * falling one, so target callbacks run inside setLine().
 */
#include "sim/module/two_wire_bus.h"

#include <stdexcept>

namespace tk6v::sim {

TwoWireBitDecoder::TwoWireBitDecoder(TwoWireTarget& target) : target_(target) {}

// The target is not told: no stop() is sent, even in the middle of a transfer.
void TwoWireBitDecoder::reset() {
    state_ = State::idle;
    clock_ = true;
    masterData_ = true;
    targetData_ = true;
    firstByte_ = false;
    shift_ = 0;
    bits_ = 0;
    readTransfer_ = false;
    acked_ = false;
}

bool TwoWireBitDecoder::data() const {
    return masterData_ && targetData_;
}

bool TwoWireBitDecoder::setLine(Line line, bool high) {
    if (line == Line::clock) {
        // Driving the clock to the level it already has is no edge, so it cannot count a bit
        // twice.
        if (high != clock_) {
            clock_ = high;
            if (high)
                clockRises();
            else
                clockFalls();
        }
        return data();
    }
    // The wired level is compared, not the master's own: while the target holds the line low, the
    // master's release changes nothing on the bus and is no stop.
    const bool before = data();
    masterData_ = high;
    const bool after = data();
    if (clock_ && before != after)
        dataChangesWhileClockHigh(after);
    return after;
}

void TwoWireBitDecoder::dataChangesWhileClockHigh(bool high) {
    targetData_ = true;
    if (high) {
        state_ = State::idle;
        target_.stop();
        return;
    }
    state_ = State::receiving;
    firstByte_ = true;
    readTransfer_ = false;
    shift_ = 0;
    bits_ = 0;
    target_.start();
}

// Bits are sampled while the clock rises; the target changes its output only
// while the clock falls.
void TwoWireBitDecoder::clockRises() {
    switch (state_) {
    case State::idle:
    case State::ignoring:
    case State::acknowledging:
    case State::transmitting: return;
    case State::receiving:
        if (bits_ >= 8)
            throw std::logic_error("two-wire decoder: a ninth bit while receiving");
        shift_ = static_cast<std::uint8_t>((shift_ << 1) | (data() ? 1 : 0));
        if (++bits_ == 8) {
            // The lowest bit of the control byte gives the direction: 0xA1 asks for a read, 0xA0
            // for a write.
            if (firstByte_)
                readTransfer_ = (shift_ & 1) != 0;
            acked_ = target_.writeByte(shift_);
        }
        return;
    case State::awaitingAck: acked_ = !data(); return;
    }
    throw std::logic_error("two-wire decoder in an impossible state");
}

void TwoWireBitDecoder::clockFalls() {
    switch (state_) {
    case State::idle:
    case State::ignoring: return;
    case State::receiving:
        // The clock also falls right after a start, with bits_ still 0; only the fall after the
        // eighth bit begins the acknowledge.
        if (bits_ == 8) {
            if (acked_) {
                targetData_ = false;
                state_ = State::acknowledging;
            } else {
                state_ = State::ignoring;
            }
        }
        return;
    case State::acknowledging:
        targetData_ = true;
        if (firstByte_ && readTransfer_) {
            // The fall that ends the acknowledge clock must already put bit 7 on the line, because
            // the master samples it at the next rise.
            shift_ = target_.readByte();
            bits_ = 0;
            targetData_ = (shift_ & 0x80) != 0;
            state_ = State::transmitting;
        } else {
            firstByte_ = false;
            shift_ = 0;
            bits_ = 0;
            state_ = State::receiving;
        }
        return;
    case State::transmitting:
        // bits_ counts the bits already clocked out: after the first it is 1 and bit 6 goes out;
        // at 8 the line is released for the master's acknowledge.
        if (++bits_ < 8) {
            targetData_ = ((shift_ >> (7 - bits_)) & 1) != 0;
        } else {
            targetData_ = true;
            state_ = State::awaitingAck;
        }
        return;
    case State::awaitingAck:
        // Here acked_ holds the master's answer, sampled at the ninth rise, not the target's.
        if (acked_) {
            shift_ = target_.readByte();
            bits_ = 0;
            targetData_ = (shift_ & 0x80) != 0;
            state_ = State::transmitting;
        } else {
            state_ = State::ignoring;
        }
        return;
    }
    throw std::logic_error("two-wire decoder in an impossible state");
}

} // namespace tk6v::sim
