#pragma once
// The carrier's acquisition for one slot: mode, block and packet size, memory,
// result clock and first-result delay in 16 MHz ticks, start and stop, the
// samples in memory, event delivery and the trigger. Time is the one clock:
// nothing runs in the background; every call first works out what the module
// has delivered since the previous one. Each call maps onto one vortuna_m_ call.

#include "sim/module/carrier_memory.h"
#include "sim/module/module.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace tk6v::sim {

enum class CarrierResult : std::uint8_t {
    ok,
    badArgument,    // a value outside what the call takes
    noMemory,       // the carrier memory has no free run that long
    notAllocated,   // start without memory for the slot
    memoryTooSmall, // the block or packet does not fit the slot's memory
    notConfigured,  // start before the result clock was set
    running,        // not while an acquisition runs
    notReady,       // fewer samples in memory than asked for
};

class SlotAcquisition {
public:
    static constexpr std::int16_t kModeSingle = 0;
    static constexpr std::int16_t kModeBlock = 1;
    static constexpr std::int16_t kModeCycle = 2;
    static constexpr std::int32_t kBytesPerSample = 16;
    static constexpr std::int16_t kSampleWords = 4;

    // Carrier event numbers raised to the event handler while events are on.
    static constexpr std::int32_t kEventEnd = 2;    // a block or single acquisition ended
    static constexpr std::int32_t kEventPacket = 4; // a packet is complete (cycle mode)

    using EventHandler = std::function<void(std::int32_t event)>;

    // slot identifies the allocation in memory; module and memory outlive this.
    SlotAcquisition(Module& module, CarrierMemory& memory, int slot);
    ~SlotAcquisition();
    SlotAcquisition(const SlotAcquisition&) = delete;
    SlotAcquisition& operator=(const SlotAcquisition&) = delete;

    Module& module() { return module_; }

    CarrierResult setSampleWidth(std::int16_t words); // the module delivers 4
    std::int16_t sampleWidth() const { return sampleWidth_; }
    CarrierResult setMode(std::int16_t mode);
    std::int16_t mode() const { return mode_; }
    CarrierResult setBlockSize(std::int32_t samples);
    std::int32_t blockSize() const { return blockSize_; }
    CarrierResult setPacketSize(std::int32_t samples);
    std::int32_t packetSize() const { return packetSize_; }
    CarrierResult setTrigLength(std::int16_t on);
    std::int16_t trigLength() const { return trigLength_; }

    // How the carrier hands out the module's 23-bit codes: as latched, bits 23
    // to 31 clear (the default), or sign-extended from bit 22 to 32 bits, as
    // some carriers do.
    void setSignExtendedWords(bool on) { signExtendedWords_ = on; }
    bool signExtendedWords() const { return signExtendedWords_; }

    // bytes is rounded down to whole samples; granted receives what was placed.
    CarrierResult alloc(std::int32_t bytes, std::int32_t& granted);
    std::int32_t allocatedBytes() const;
    std::int32_t allocatedAddress() const;

    CarrierResult setClock(std::int32_t ticks);      // ticks per result, > 0
    CarrierResult setFirstDelay(std::int32_t ticks); // ticks from start to the first result, >= 0
    std::int32_t clockTicks() const { return clock_; }
    std::int32_t firstDelayTicks() const { return firstDelay_; }

    // Stops, discards the samples and the last result; keeps the configuration.
    void reset();
    // Starts afresh (an acquisition under way is stopped first).
    CarrierResult start();
    void stop();
    bool acquiring();
    std::int32_t howMuchData();

    // The last result taken (zeros before any); index: its number since the
    // start, taken: results taken since the start.
    void readLast(RawSample& last, std::int32_t* index, std::int32_t* taken);
    // count samples, the oldest first, as four raw words each; the slot holds
    // one block, so the selector picks nothing.
    CarrierResult readBlock(std::int32_t selector, std::int32_t count, void* buffer);
    // Up to one packet of the samples not yet read (cycle mode), oldest first.
    CarrierResult readPacket(std::int32_t selector, void* buffer, std::int32_t& delivered);

    void setEventHandler(EventHandler handler);
    void configEvent(bool on);
    bool eventsOn() const { return eventsOn_; }
    // Queues an event; it reaches the handler, when events are on, at the end of
    // the current call or at once when no call is under way.
    void raiseEvent(std::int32_t event);

    // Trigger 0 starts at once; any other configuration waits after start for
    // fireTrigger() before the first-result delay begins.
    void configTrigger(std::int32_t trigger);
    std::int32_t trigger() const { return trigger_; }
    void fireTrigger();

private:
    class Call; // every public operation runs inside one
    void catchUp();
    void deliverEvents();
    void queueEvent(std::int32_t event);
    void holdInputs();
    RawSample handedOut(const RawSample& latched) const;
    void copySamples(std::size_t count, void* buffer) const;
    std::int64_t capacitySamples() const;
    Ticks resultTime(std::int64_t k) const;

    Module& module_;
    CarrierMemory& memory_;
    int slot_;

    std::int16_t sampleWidth_ = kSampleWords;
    std::int16_t mode_ = kModeSingle;
    std::int32_t blockSize_ = 0;
    std::int32_t packetSize_ = 0;
    std::int16_t trigLength_ = 0;
    std::int32_t clock_ = 0;
    std::int32_t firstDelay_ = 0;
    std::int32_t trigger_ = 0;
    bool signExtendedWords_ = false;

    bool running_ = false;
    bool waitingForTrigger_ = false;
    Ticks origin_ = 0;   // start, or the trigger: results k at origin_ + delay + k * clock
    Ticks runClock_ = 0; // clock and delay as they were at the start
    Ticks runDelay_ = 0;
    ConversionSetup setup_;
    std::int64_t taken_ = 0; // results worked out since the start
    std::int64_t packetsRaised_ = 0;
    std::deque<RawSample> samples_; // in memory and not yet taken by a packet read, oldest first
    RawSample last_{};

    bool eventsOn_ = false;
    EventHandler handler_;
    std::vector<std::int32_t> pendingEvents_;
    int depth_ = 0; // calls under way (the handler may call back)
    bool delivering_ = false;
};

} // namespace tk6v::sim
