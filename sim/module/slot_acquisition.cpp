/*
 * Works out on demand which results a running acquisition has produced by now and keeps them in a
 * queue bounded by the slot's memory. An operation that needs the present state opens a Call,
 * whose constructor runs catchUp and whose destructor delivers events once the outermost Call
 * ends. start freezes the clock, delay and conversion setup, and result times follow from these
 * and the origin. Code that changes the running state, the origin or the count of results calls
 * holdInputs afterwards, so that the module knows from when its inputs matter.
 */
#include "sim/module/slot_acquisition.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tk6v::sim {

// Brings the acquisition up to the present before the operation and hands the
// events it raised to the handler after the outermost operation.
class SlotAcquisition::Call {
public:
    explicit Call(SlotAcquisition& a) : a_(a) {
        ++a_.depth_;
        a_.catchUp();
    }
    // Delivery waits for depth 0, when the operation has finished its own changes, so a handler
    // that calls back in finds a consistent state.
    ~Call() {
        if (--a_.depth_ == 0)
            a_.deliverEvents();
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

private:
    SlotAcquisition& a_;
};

SlotAcquisition::SlotAcquisition(Module& module, CarrierMemory& memory, int slot)
    : module_(module), memory_(memory), slot_(slot) {
    module_.holdInputsFrom(std::nullopt);
}

SlotAcquisition::~SlotAcquisition() {
    memory_.release(slot_);
    module_.holdInputsFrom(std::nullopt);
}

CarrierResult SlotAcquisition::setSampleWidth(std::int16_t words) {
    Call call(*this);
    if (words != kSampleWords)
        return CarrierResult::badArgument;
    sampleWidth_ = words;
    return CarrierResult::ok;
}

CarrierResult SlotAcquisition::setMode(std::int16_t mode) {
    Call call(*this);
    if (mode != kModeSingle && mode != kModeBlock && mode != kModeCycle)
        return CarrierResult::badArgument;
    // The Call above has already caught up, so an acquisition whose last result is due by now has
    // ended and no longer blocks the change.
    if (running_)
        return CarrierResult::running;
    mode_ = mode;
    return CarrierResult::ok;
}

CarrierResult SlotAcquisition::setBlockSize(std::int32_t samples) {
    Call call(*this);
    if (samples < 1)
        return CarrierResult::badArgument;
    if (running_)
        return CarrierResult::running;
    blockSize_ = samples;
    return CarrierResult::ok;
}

CarrierResult SlotAcquisition::setPacketSize(std::int32_t samples) {
    Call call(*this);
    if (samples < 1)
        return CarrierResult::badArgument;
    if (running_)
        return CarrierResult::running;
    packetSize_ = samples;
    return CarrierResult::ok;
}

CarrierResult SlotAcquisition::setTrigLength(std::int16_t on) {
    Call call(*this);
    if (on != 0 && on != 1)
        return CarrierResult::badArgument;
    trigLength_ = on;
    return CarrierResult::ok;
}

CarrierResult SlotAcquisition::alloc(std::int32_t bytes, std::int32_t& granted) {
    Call call(*this);
    granted = 0;
    if (bytes < kBytesPerSample)
        return CarrierResult::badArgument;
    if (running_)
        return CarrierResult::running;
    // 100 bytes become 96, which is six whole samples.
    const std::int32_t whole = bytes / kBytesPerSample * kBytesPerSample;
    if (memory_.allocate(slot_, whole) < 0) {
        // On failure the caller learns what the slot holds after the attempt, and the samples are
        // left alone.
        granted = memory_.allocatedTo(slot_);
        return CarrierResult::noMemory;
    }
    samples_.clear();
    granted = whole;
    return CarrierResult::ok;
}

std::int32_t SlotAcquisition::allocatedBytes() const {
    return memory_.allocatedTo(slot_);
}

std::int32_t SlotAcquisition::allocatedAddress() const {
    return memory_.addressOf(slot_);
}

std::int64_t SlotAcquisition::capacitySamples() const {
    return memory_.allocatedTo(slot_) / kBytesPerSample;
}

// Clock and delay are taken at the next start; an acquisition under way keeps its own.
CarrierResult SlotAcquisition::setClock(std::int32_t ticks) {
    Call call(*this);
    if (ticks < 1)
        return CarrierResult::badArgument;
    clock_ = ticks;
    return CarrierResult::ok;
}

CarrierResult SlotAcquisition::setFirstDelay(std::int32_t ticks) {
    Call call(*this);
    if (ticks < 0)
        return CarrierResult::badArgument;
    firstDelay_ = ticks;
    return CarrierResult::ok;
}

void SlotAcquisition::reset() {
    Call call(*this);
    running_ = false;
    waitingForTrigger_ = false;
    samples_.clear();
    last_ = {};
    taken_ = 0;
    packetsRaised_ = 0;
    // This also drops events that the catch-up at the top of this call has just queued.
    pendingEvents_.clear();
    holdInputs();
}

// The checks come before any change, so a refused start leaves an acquisition under way running.
// Events of the old run that the catch-up queued are still delivered after a successful start.
CarrierResult SlotAcquisition::start() {
    Call call(*this);
    const std::int64_t capacity = capacitySamples();
    // A single result is kept as the last result, memory or not: the driver
    // measures the zero offsets while binding, before any memory is allocated.
    if (capacity == 0 && mode_ != kModeSingle)
        return CarrierResult::notAllocated;
    if (clock_ == 0)
        return CarrierResult::notConfigured;
    if (mode_ == kModeBlock && blockSize_ == 0)
        return CarrierResult::notConfigured;
    if (mode_ == kModeCycle && packetSize_ == 0)
        return CarrierResult::notConfigured;
    if ((mode_ == kModeBlock && blockSize_ > capacity) || (mode_ == kModeCycle && packetSize_ > capacity))
        return CarrierResult::memoryTooSmall;

    samples_.clear();
    taken_ = 0;
    packetsRaised_ = 0;
    runClock_ = clock_;
    runDelay_ = firstDelay_;
    setup_ = module_.conversionSetup();
    // A result taken before its conversions are done, or a first result that
    // would need conversions from before the start, overruns the module.
    const Ticks summing = static_cast<Ticks>(setup_.summed) * setup_.conversionTicks;
    // With 10 conversions of 200 ticks summed, the clock must be at least 2000 ticks and the delay
    // at least 1800, as the first conversion lies nine steps before the result. The fault is only
    // latched; the acquisition starts all the same.
    if (runClock_ < summing || runDelay_ < summing - setup_.conversionTicks)
        module_.latchFault(reg::stat::kFaultOverrun);
    running_ = true;
    waitingForTrigger_ = trigger_ != 0;
    origin_ = ticksNow();
    // Needs the running and trigger flags, the origin, the frozen clock and the zeroed count, so
    // it comes last.
    holdInputs();
    return CarrierResult::ok;
}

// The samples, the last result and the count stay readable until the next start or reset.
void SlotAcquisition::stop() {
    Call call(*this);
    running_ = false;
    waitingForTrigger_ = false;
    holdInputs();
}

bool SlotAcquisition::acquiring() {
    Call call(*this);
    return running_;
}

std::int32_t SlotAcquisition::howMuchData() {
    Call call(*this);
    return static_cast<std::int32_t>(samples_.size());
}

void SlotAcquisition::readLast(RawSample& last, std::int32_t* index, std::int32_t* taken) {
    Call call(*this);
    last = handedOut(last_);
    // Index 0 stands both for the first result and for none; taken tells the two apart.
    if (index)
        *index = static_cast<std::int32_t>(taken_ > 0 ? taken_ - 1 : 0);
    if (taken)
        *taken = static_cast<std::int32_t>(taken_);
}

// Sign extension happens on the way out, so switching it also affects samples already in memory.
// With it on, 0x7FFFFF becomes 0xFFFFFFFF, while 0x3FFFFF has bit 22 clear and stays as it is.
RawSample SlotAcquisition::handedOut(const RawSample& latched) const {
    if (!signExtendedWords_)
        return latched;
    constexpr std::uint32_t kSignBit = 0x400000;
    constexpr std::uint32_t kUpperBits = 0xFF800000;
    RawSample words = latched;
    for (std::uint32_t& w : words)
        if (w & kSignBit)
            w |= kUpperBits;
    return words;
}

// The caller makes sure that count does not exceed the samples held and that the buffer has 16
// bytes for each.
void SlotAcquisition::copySamples(std::size_t count, void* buffer) const {
    auto* out = static_cast<unsigned char*>(buffer);
    for (std::size_t i = 0; i < count; ++i) {
        const RawSample words = handedOut(samples_[i]);
        std::memcpy(out + i * sizeof(RawSample), words.data(), sizeof(RawSample));
    }
}

CarrierResult SlotAcquisition::readBlock(std::int32_t, std::int32_t count, void* buffer) {
    Call call(*this);
    if (count < 1 || buffer == nullptr)
        return CarrierResult::badArgument;
    if (static_cast<std::size_t>(count) > samples_.size())
        return CarrierResult::notReady;
    // The samples stay in memory, so the same block can be read again; readPacket removes what it
    // hands out.
    copySamples(static_cast<std::size_t>(count), buffer);
    return CarrierResult::ok;
}

CarrierResult SlotAcquisition::readPacket(std::int32_t, void* buffer, std::int32_t& delivered) {
    Call call(*this);
    delivered = 0;
    if (buffer == nullptr)
        return CarrierResult::badArgument;
    // With no packet size set, everything in memory is handed out. An empty memory gives ok with
    // delivered 0.
    std::size_t n = samples_.size();
    if (packetSize_ > 0)
        n = std::min(n, static_cast<std::size_t>(packetSize_));
    copySamples(n, buffer);
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(n));
    delivered = static_cast<std::int32_t>(n);
    return CarrierResult::ok;
}

void SlotAcquisition::setEventHandler(EventHandler handler) {
    Call call(*this);
    handler_ = std::move(handler);
}

void SlotAcquisition::configEvent(bool on) {
    Call call(*this);
    // The catch-up ran under the old setting: switching on does not bring up events from before,
    // and switching off discards those still queued, because delivery checks the flag again.
    eventsOn_ = on;
}

void SlotAcquisition::raiseEvent(std::int32_t event) {
    Call call(*this);
    queueEvent(event);
}

void SlotAcquisition::configTrigger(std::int32_t trigger) {
    Call call(*this);
    // Looked at by start alone, so a run already waiting goes on waiting for fireTrigger.
    trigger_ = trigger;
}

void SlotAcquisition::fireTrigger() {
    Call call(*this);
    if (!running_ || !waitingForTrigger_)
        return;
    waitingForTrigger_ = false;
    // The delay counts from the trigger, so the origin set by start is replaced.
    origin_ = ticksNow();
    holdInputs();
}

void SlotAcquisition::queueEvent(std::int32_t event) {
    if (eventsOn_)
        pendingEvents_.push_back(event);
}

void SlotAcquisition::deliverEvents() {
    // A handler that calls back in gets here again through its own Call. The inner pass returns at
    // once and the outer loop picks up whatever was queued, which keeps events in order and
    // handlers from nesting.
    if (delivering_)
        return;
    delivering_ = true;
    while (!pendingEvents_.empty()) {
        const std::int32_t event = pendingEvents_.front();
        pendingEvents_.erase(pendingEvents_.begin());
        if (eventsOn_ && handler_)
            handler_(event);
    }
    delivering_ = false;
}

Ticks SlotAcquisition::resultTime(std::int64_t k) const {
    return origin_ + runDelay_ + k * runClock_;
}

// The module needs its inputs from the first conversion of the next result on.
void SlotAcquisition::holdInputs() {
    if (!running_ || waitingForTrigger_) {
        module_.holdInputsFrom(std::nullopt);
        return;
    }
    // With origin 1000, delay 1800 and clock 2000, result 0 is due at 2800. Summing 10 conversions
    // of 200 ticks, its first conversion is at 2800 - 9 * 200 = 1000.
    module_.holdInputsFrom(resultTime(taken_) - static_cast<Ticks>(setup_.summed - 1) * setup_.conversionTicks);
}

void SlotAcquisition::catchUp() {
    if (!running_ || waitingForTrigger_ || module_.faults().conversionsStall)
        return;
    const Ticks now = ticksNow();
    const Ticks first = resultTime(0);
    if (now < first)
        return;
    // A result due exactly now counts. With the first at 2800, a clock of 2000 and now at 7000,
    // 4200 / 2000 + 1 gives 3 results: 2800, 4800 and 6800. start refuses a zero clock, so the
    // division holds.
    std::int64_t due = (now - first) / runClock_ + 1;
    if (setup_.singleResult)
        due = std::min<std::int64_t>(due, 1); // the module stops by itself
    if (mode_ == kModeBlock)
        due = std::min<std::int64_t>(due, blockSize_);
    if (due <= taken_)
        return;

    // Without memory just the last result is kept. With room for 4 samples, 2 taken and 10 due,
    // the count jumps to 6 and results 6 to 9 are converted, so numbering and times stay true
    // despite the skip.
    const std::int64_t capacity = capacitySamples();
    if (capacity == 0) {
        for (std::int64_t k = taken_; k < due; ++k)
            last_ = module_.convertResult(resultTime(k), setup_);
    } else if (due - taken_ > capacity) {
        // Results the memory would overwrite before anybody could read them.
        samples_.clear();
        taken_ = due - capacity;
    }
    for (std::int64_t k = taken_; k < due && capacity > 0; ++k) {
        last_ = module_.convertResult(resultTime(k), setup_);
        // A full memory gives up its oldest sample for the new one.
        if (static_cast<std::int64_t>(samples_.size()) >= capacity)
            samples_.pop_front();
        samples_.push_back(last_);
    }
    taken_ = due;

    // Counts packets over all results taken, skipped ones included: with packets of 100, going
    // from 250 to 420 results raises two events. start refuses cycle mode without a packet size,
    // so the divisor is not zero.
    if (mode_ == kModeCycle)
        for (; packetsRaised_ < taken_ / packetSize_; ++packetsRaised_)
            queueEvent(kEventPacket);
    const bool ended = mode_ == kModeBlock ? taken_ >= blockSize_ : setup_.singleResult;
    if (ended) {
        running_ = false;
        // Queued after the packet events, so the handler hears of the end last.
        queueEvent(kEventEnd);
    }
    holdInputs();
}

} // namespace tk6v::sim
