/*
 * Models one module as registers plus a history of its input states, so that conversion results
 * can be computed after the fact. Register writes and external voltage changes append timestamped
 * states to that history. `convertResult` later looks up the state in force at the end of each
 * conversion and sums the codes. The caller has to hold the history with `holdInputsFrom` back to
 * the oldest conversion it will still ask for, because everything older is pruned. Stuck-bit
 * faults are applied when a register is used, not when it is stored.
 */
#include "sim/module/module.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace tk6v::sim {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::uint32_t kCodeMask = 0x7FFFFF; // 23-bit result codes

// Runs inside the constructor's initializer list, so a bad configuration throws before the front
// end is built from it. The negated comparisons also reject NaN, for which every ordered
// comparison is false.
const AnalogConfig& validated(const AnalogConfig& analog) {
    for (const auto& channel : analog.gain)
        for (const auto& range : channel)
            for (double gain : range)
                if (!(gain > 0.0) || !std::isfinite(gain))
                    throw std::invalid_argument("module gain must be a positive number of volts per code");
    for (const auto& channel : analog.noise)
        for (double noise : channel)
            if (!(noise >= 0.0) || !std::isfinite(noise))
                throw std::invalid_argument("module noise must be a non-negative number of volts");
    for (const auto& channel : analog.zeroOffset)
        for (double offset : channel)
            if (!std::isfinite(offset))
                throw std::invalid_argument("module zero offset must be a finite number of volts");
    for (double zero : analog.closedInputZero)
        if (!std::isfinite(zero))
            throw std::invalid_argument("closed-input zero must be a finite number of volts");
    const References& refs = analog.references;
    if (!std::isfinite(refs.ref10) || !std::isfinite(refs.ref1) || !std::isfinite(refs.ref01))
        throw std::invalid_argument("internal references must be finite numbers of volts");
    return analog;
}

} // namespace

// 16 MHz against nanoseconds is 2 ticks per 125 ns; the reduced ratio keeps
// the products far from overflow on a clock that has run for years.
constexpr std::int64_t kTicksPerRatio = 2;
constexpr std::int64_t kNanosPerRatio = 125;
// Both sides come to 2,000,000,000, so a changed tick rate fails to compile until the ratio is
// adapted.
static_assert(reg::clk::kTicksPerSecond * kNanosPerRatio == kNanosPerSecond * kTicksPerRatio);

// Rounds towards minus infinity on both sides of zero: 124 ns gives 1 tick, and -1 ns gives -1
// tick rather than 0.
Ticks toTicks(clock::Duration d) {
    const std::int64_t ns = d.count();
    return ns >= 0 ? ns * kTicksPerRatio / kNanosPerRatio
                   : -((-ns * kTicksPerRatio + kNanosPerRatio - 1) / kNanosPerRatio);
}

// Rounded up, so that letting fromTicks(t) pass reaches tick t.
clock::Duration fromTicks(Ticks t) {
    // Tick 1 becomes 63 ns, which `toTicks` turns back into 1, whereas 62 ns would still be tick
    // 0.
    const std::int64_t ns =
        t >= 0 ? (t * kNanosPerRatio + kTicksPerRatio - 1) / kTicksPerRatio : -(-t * kNanosPerRatio / kTicksPerRatio);
    return clock::Duration(ns);
}

Ticks ticksNow() {
    return toTicks(clock::current().now());
}

Module::Module(const ModuleConfig& config)
    : modelCode_(config.modelCode), frontEnd_(validated(config.analog), config.noiseSeed), eeprom_(config.eeprom),
      bus_(eeprom_) {
    powerOn();
}

// A power cycle keeps the external voltage, the model code and the injected faults, but drops the
// input history and any hold on it. The voltage has to be read before `inputs_` is cleared.
void Module::powerOn() {
    const double volts = inputs_.empty() ? 0.0 : inputs_.back().volts;
    com1_ = reg::com1::kSourceMask; // no selection relay closed
    com2_ = 0;
    int_ = 0;
    stat_ = 0;
    ee_ = 0;
    eeLatch_ = true;
    sum_ = 1;
    bus_.reset();
    eeprom_.reset();
    eeprom_.setWriteProtect(true);
    inputs_.clear();
    heldFrom_.reset();
    // `inputs_` must never be empty, since `recordInput` and `inputVoltage` read its last element.
    // The settling time is set to now, so no relay delay follows power-on.
    inputs_.push_back({ticksNow(), registerValue(reg::RGCOM1), volts, ticksNow()});
}

// A bit that is both stuck high and stuck low reads 0, because the low mask is applied last.
// Offsets outside the window throw from `at`.
std::uint16_t Module::applyFaults(std::uint32_t offset, std::uint16_t value) const {
    const RegisterFault& f = faults_.at(offset);
    return static_cast<std::uint16_t>((value | f.stuckHigh) & ~f.stuckLow);
}

// Unlike `in16`, this has no side effects: it records no trace, leaves the status latched, and for
// RGEE gives the written line bits instead of the latched data level.
std::uint16_t Module::registerValue(std::uint32_t offset) const {
    switch (offset) {
    case reg::RGMid: return applyFaults(offset, modelCode_);
    case reg::RGCOM1: return applyFaults(offset, com1_);
    case reg::RGCOM2: return applyFaults(offset, com2_);
    case reg::RGINT: return applyFaults(offset, int_);
    case reg::RGSTAT: return applyFaults(offset, stat_);
    case reg::RGEE: return applyFaults(offset, ee_);
    case reg::RGsum: return applyFaults(offset, sum_);
    default: return reg::kFloatingBus;
    }
}

BusResult Module::in16(std::uint32_t offset, std::uint16_t& value) {
    if (offset >= reg::kWindowBytes)
        return BusResult::unmapped;
    if (offset % 2 != 0)
        return BusResult::misaligned;
    std::uint16_t v = reg::kFloatingBus;
    bool decoded = true;
    switch (offset) {
    case reg::RGMid: v = modelCode_; break;
    case reg::RGCOM1: v = com1_; break;
    case reg::RGCOM2: v = com2_; break;
    case reg::RGSTAT: v = stat_; break;
    case reg::RGEE:
        // The data line as the module's flip-flop took it at the last rising clock.
        v = eeLatch_ ? reg::ee::kData : 0;
        break;
    // The read itself clears the status, and it returns 0 apart from any stuck bits.
    case reg::RGCLR:
        v = 0;
        stat_ = 0;
        break;
    case reg::RGsum: v = sum_; break;
    default:
        decoded = false; // write-only or not decoded: nothing drives the bus
        break;
    }
    // An undriven bus bypasses the stuck bits, so it reads 0xFFFF whatever faults are set.
    value = decoded ? applyFaults(offset, v) : v;
    if (trace_)
        trace_->record(RegisterAccess{offset, RegisterAccess::Kind::read, value});
    return BusResult::ok;
}

BusResult Module::out16(std::uint32_t offset, std::uint16_t value) {
    if (offset >= reg::kWindowBytes)
        return BusResult::unmapped;
    if (offset % 2 != 0)
        return BusResult::misaligned;
    if (trace_)
        trace_->record(RegisterAccess{offset, RegisterAccess::Kind::write, value});
    // The access is already in the trace at this point, and the caller still gets ok, so a dropped
    // write shows only on reading back.
    if (faults_.at(offset).ignoreWrites)
        return BusResult::ok;
    switch (offset) {
    case reg::RGCOM1: {
        com1_ = static_cast<std::uint16_t>(value & reg::com1::kImplemented);
        // The history gets the value with faults applied, so a stuck bit moves the relays too.
        // Passing no settling time lets an external level change already under way run on.
        recordInput(registerValue(reg::RGCOM1), inputVoltage());
        break;
    }
    case reg::RGCOM2:
        com2_ = value;
        eeprom_.setWriteProtect((registerValue(reg::RGCOM2) & reg::com2::kEepromWriteEnable) == 0);
        break;
    case reg::RGINT: int_ = static_cast<std::uint16_t>(value & reg::intr::kImplemented); break;
    case reg::RGEE: writeEe(value); break;
    case reg::RGsum: sum_ = static_cast<std::uint16_t>(value & reg::sum::kMask); break;
    default: break; // read-only or not decoded
    }
    return BusResult::ok;
}

// One write may move both lines; the module's line drivers order them so that
// the data line only changes while the clock is low.
void Module::writeEe(std::uint16_t value) {
    // The bits are inverted against the lines: 0x0400 pulls the clock low and leaves data
    // released, and 0 releases both.
    ee_ = static_cast<std::uint16_t>(value & (reg::ee::kData | reg::ee::kClock));
    const std::uint16_t lines = applyFaults(reg::RGEE, ee_);
    const bool clockHigh = (lines & reg::ee::kClock) == 0;
    const bool dataHigh = (lines & reg::ee::kData) == 0;
    const bool clockWasHigh = bus_.clock();
    // On a two-wire bus a data change while the clock is high means start or stop. A falling clock
    // therefore goes first and a rising clock last; the other order could turn a data bit into
    // such a condition.
    if (clockWasHigh && !clockHigh) {
        bus_.setLine(Line::clock, false);
        bus_.setLine(Line::data, dataHigh);
    } else if (!clockWasHigh && clockHigh) {
        bus_.setLine(Line::data, dataHigh);
        eeLatch_ = bus_.setLine(Line::clock, true);
    } else {
        // With the clock steady, a data change while it is high is a deliberate start or stop.
        bus_.setLine(Line::data, dataHigh);
    }
}

void Module::setInputVoltage(double volts, Ticks settling) {
    if (!std::isfinite(volts))
        throw std::invalid_argument("input voltage must be a finite number of volts");
    recordInput(registerValue(reg::RGCOM1), volts, settling);
}

double Module::inputVoltage() const {
    return inputs_.back().volts;
}

// An absent settling time keeps the external level's pending change, a positive one starts a new
// change, and zero applies the level at once.
void Module::recordInput(std::uint16_t com1, double volts, std::optional<Ticks> settling) {
    const Ticks now = ticksNow();
    const InputState& last = inputs_.back();
    // Only bits 8 to 13 restart the relay delay; a pure range change keeps the previous settling
    // instant. A source change at tick 1000 settles at tick 81000.
    const bool sourceMoved = ((com1 ^ last.com1) & reg::com1::kSourceMask) != 0;
    InputState next{
        now, com1, volts, sourceMoved ? now + kRelaySettleTicks : last.settledAt, last.voltsBefore, last.voltsFrom};
    if (settling && *settling > 0) {
        // A new external level: until it settles the inputs keep the level of now.
        next.voltsBefore = now < last.voltsFrom ? last.voltsBefore : last.volts;
        next.voltsFrom = now + *settling;
    } else if (settling) {
        next.voltsBefore = volts;
        next.voltsFrom = std::numeric_limits<Ticks>::min();
    }
    // Changes within one tick merge into one state, so a tick never has two entries for the binary
    // searches to choose between.
    if (last.from == now)
        inputs_.back() = next;
    else
        inputs_.push_back(next);
    prune();
}

// Moving the hold forward discards states for good; moving it back later does not restore them.
void Module::holdInputsFrom(std::optional<Ticks> t) {
    heldFrom_ = t;
    prune();
}

void Module::prune() {
    // Keep the state in force at the held instant and everything after it.
    auto keepFrom = inputs_.end() - 1;
    if (heldFrom_) {
        const Ticks held = *heldFrom_;
        // With states from ticks 0, 100 and 200 and a hold at 150, the search finds 200 and the
        // step back keeps 100, which was in force at 150. At least one state always survives.
        keepFrom = std::upper_bound(inputs_.begin(), inputs_.end(), held,
                                    [](Ticks t, const InputState& s) { return t < s.from; });
        if (keepFrom != inputs_.begin())
            --keepFrom;
    }
    inputs_.erase(inputs_.begin(), keepFrom);
}

// An instant before the oldest kept state gets that oldest state.
const Module::InputState& Module::inputAt(Ticks t) const {
    auto it =
        std::upper_bound(inputs_.begin(), inputs_.end(), t, [](Ticks v, const InputState& s) { return v < s.from; });
    return it == inputs_.begin() ? *it : *(it - 1);
}

double Module::channelInput(const InputState& state, Ticks t, int channel) const {
    if (t < state.settledAt)
        return 0.0; // contacts in flight: an open input
    const std::uint16_t select = state.com1;
    const AnalogConfig& a = frontEnd_.config();
    double sum = 0.0;
    int connected = 0;
    auto take = [&](bool closed, double volts) {
        if (closed) {
            sum += volts;
            ++connected;
        }
    };
    using namespace reg::com1;
    take((select & kSelectZero) == 0, a.closedInputZero[static_cast<std::size_t>(channel)]);
    take((select & kSelectRef01) == 0, a.references.ref01);
    take((select & kSelectRef1) == 0, a.references.ref1);
    take((select & kSelectRef10) == 0, a.references.ref10);
    // The external inputs need two relays: bit 12 low and bit 13 high.
    take((select & kSelectInputs) == 0 && (select & kFrontRelay) != 0,
         t < state.voltsFrom ? state.voltsBefore : state.volts);
    // Several closed relays short their sources together; none leaves the input open.
    return connected == 0 ? 0.0 : sum / connected;
}

// Bits are masked again after the faults, since a stuck bit could lie outside the 9-bit count. A
// divider field of 79 gives 80 steps of 200 ticks, or 1 ms per conversion; with the prescaler it
// is 100 ms.
ConversionSetup Module::conversionSetup() const {
    const std::uint16_t com2 = registerValue(reg::RGCOM2);
    const std::uint16_t sum = static_cast<std::uint16_t>(registerValue(reg::RGsum) & reg::sum::kMask);
    const Ticks divider = (com2 & reg::com2::kDividerMask) + 1;
    const Ticks step = (com2 & reg::com2::kPrescaler) != 0 ? reg::clk::kPrescaledStepTicks : reg::clk::kBaseStepTicks;
    return {divider * step, sum == 0 ? reg::sum::kCountForZero : static_cast<int>(sum),
            (com2 & reg::com2::kSingleMode) != 0};
}

RawSample Module::convertResult(Ticks end, const ConversionSetup& setup) {
    RawSample raw{};
    bool saturated = false;
    for (int c = 0; c < kChannels; ++c) {
        std::int32_t sum = 0;
        for (int j = 0; j < setup.summed; ++j) {
            // Conversions are placed backwards from `end`: four of 16000 ticks end 48000, 32000,
            // 16000 and 0 ticks before it. Each looks up its own state, so one result can span a
            // relay or voltage change.
            const Ticks t = end - static_cast<Ticks>(setup.summed - 1 - j) * setup.conversionTicks;
            const InputState& state = inputAt(t);
            const int code = (state.com1 >> reg::com1::rangeShift(c)) & reg::com1::kRangeFieldMask;
            const Conversion conv = frontEnd_.convert(c, code - 1, channelInput(state, t, c));
            sum += conv.code;
            saturated = saturated || conv.saturated;
        }
        // The mask keeps the two's-complement form, so -1 becomes 0x7FFFFF. The extreme of 512
        // conversions at -8192 is -4194304, exactly the lowest 23-bit value.
        raw[static_cast<std::size_t>(c)] = static_cast<std::uint32_t>(sum) & kCodeMask;
    }
    if (saturated)
        latchFault(reg::stat::kFaultOverload);
    return raw;
}

// A new fault replaces the previous code, so only the latest is kept; an overload gives 0x12.
void Module::latchFault(std::uint16_t code) {
    stat_ = static_cast<std::uint16_t>((code & reg::stat::kFaultCodeMask) | reg::stat::kFaultFlag);
}

} // namespace tk6v::sim
