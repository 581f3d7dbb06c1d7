// Acquisition settings (input source, ranges, sample period, mode, memory) and
// the start, stop and state of an acquisition.

#include <cmath>
#include <cstdint>
#include <limits>

#include "driver/registers.h"
#include "driver/session.h"
#include "vortuna.h"

using namespace tk6v::driver;

namespace {

// Whole 12.5 us steps in a period, rounded up. The divider is worked out from
// this whole number, not from the rounded period divided again by the step:
// that quotient lands a hair above the whole number for many periods (13 steps
// would become 14).
std::int64_t stepsIn(double period) {
    // Rounding up means the period is never shorter than asked for: 90 us / 12.5 us = 7.2 gives 8
    // steps, which is 100 us.
    return static_cast<std::int64_t>(std::ceil(period / kBaseStep));
}

// The two patterns serve two moments: recorded stays in the session for vortk6v_start, now goes to
// the switch at once. A value of on other than 0 or 1 is refused before either takes effect, so
// the callers may work out their patterns before it is checked.
ViStatus setSourceAndSwitch(ViSession vi, ViInt16 on, std::uint16_t recorded, std::uint16_t now) {
    return onSession(vi, [&](DriverSession& s) -> ViStatus {
        if (on != 0 && on != 1)
            return VI_ERROR_PARAMETER2;
        s.inputSource = recorded;
        return switchSource(vi, now, kRelaySettle);
    });
}

// Read, change, write: bits of RGCOM2 in neither mask, such as the sample period's divider, keep
// their values. The clear mask is applied first, so a bit in both masks ends up set.
ViStatus changeCom2(ViSession vi, std::uint16_t set, std::uint16_t clear) {
    std::uint16_t v = 0;
    if (const ViStatus st = readReg(vi, reg::RGCOM2, v); st < 0)
        return st;
    return writeReg(vi, reg::RGCOM2, static_cast<std::uint16_t>((v & ~clear) | set));
}

// Puts the module and the carrier into the same mode: first the module's single-mode bit, then the
// carrier's mode, size and trigger length. The first error ends the sequence, and the writes
// before it are not undone.
ViStatus setMode(ViSession vi, ViInt16 mode, ViInt32 size) {
    return onSession(vi, [&](DriverSession& s) -> ViStatus {
        if (const ViStatus st = busyGuard(vi, s); st < 0)
            return st;
        // An empty block is refused before anything is written. A packet size of 0 in cycle mode
        // is passed on to the carrier library.
        if (mode == VORTUNA_MODE_BLOCK && size == 0)
            return VI_ERROR_PARAMETER2;
        const bool single = mode == VORTUNA_MODE_SINGLE;
        if (const ViStatus st = changeCom2(vi, single ? com2::kSingleMode : 0, single ? 0 : com2::kSingleMode); st < 0)
            return st;
        if (const ViStatus st = vortuna_m_mode(vi, 0, mode); st < 0)
            return st;
        if (mode == VORTUNA_MODE_BLOCK) {
            if (const ViStatus st = vortuna_m_block_size(vi, 0, size); st < 0)
                return st;
        } else if (mode == VORTUNA_MODE_CYCLE) {
            if (const ViStatus st = vortuna_m_packet_size(vi, 0, size); st < 0)
                return st;
        }
        if (const ViStatus st = vortuna_m_trig_length(vi, single ? 0 : 1); st < 0)
            return st;
        // vortk6v_start requires this flag, so it is set only after every step above has
        // succeeded.
        s.modeSet = 1;
        return VI_SUCCESS;
    });
}

} // namespace

extern "C" {

ViStatus vortk6v_input_trigger(ViSession vi, ViInt16 on) {
    const std::uint16_t pattern = on == 1 ? SRC_INPUTS : SRC_ZERO;
    return setSourceAndSwitch(vi, on, pattern, pattern);
}

ViStatus vortk6v_input_trigger_s(ViSession vi, ViInt16 on) {
    // On: the inputs connect now, the next start measures the 10 V reference.
    return setSourceAndSwitch(vi, on, on == 1 ? SRC_REF10 : SRC_ZERO, on == 1 ? SRC_INPUTS : SRC_ZERO);
}

// The answer comes from the module's register, not from s.inputSource, so it describes the present
// connection and not the source the next start will use. The register bit means "off", hence the
// inverted test.
ViStatus vortk6v_input_trigger_q(ViSession vi, ViInt16* on) {
    if (on == nullptr)
        return VI_ERROR_PARAMETER2;
    std::uint16_t v = 0;
    if (const ViStatus st = readReg(vi, reg::RGCOM1, v); st < 0)
        return st;
    *on = (v & com1::kExternalInputsOff) == 0 ? 1 : 0;
    return VI_SUCCESS;
}

// Channel 0 means all channels, 1 to kChannels a single one. The arguments are checked before the
// register is touched.
ViStatus vortk6v_diap(ViSession vi, ViInt16 channel, ViInt16 rangeCode) {
    return onSession(vi, [&](DriverSession& s) -> ViStatus {
        if (const ViStatus st = busyGuard(vi, s); st < 0)
            return st;
        if (channel < 0 || channel > kChannels)
            return VI_ERROR_PARAMETER2;
        // Code 0 has no gain or zero-offset slot: the conversion would index outside
        // its tables.
        if (rangeCode < kRange0V1 || rangeCode > kRange10V)
            return VI_ERROR_PARAMETER3;
        std::uint16_t v = 0;
        if (const ViStatus st = readReg(vi, reg::RGCOM1, v); st < 0)
            return st;
        // Channels count from 1 for the caller and from 0 inside: channel 3 gives first = last =
        // 2, channel 0 gives the whole span.
        const int first = channel == 0 ? 0 : channel - 1;
        const int last = channel == 0 ? kChannels - 1 : channel - 1;
        // Only the range fields of the chosen channels are replaced. RGCOM1 also holds the
        // external-inputs bit, which must survive, and a single write then changes all chosen
        // channels together.
        for (int c = first; c <= last; ++c)
            v = static_cast<std::uint16_t>((v & ~com1::rangeFieldOf(c)) | com1::rangeField(c, rangeCode));
        if (const ViStatus st = writeReg(vi, reg::RGCOM1, v); st < 0)
            return st;
        // The conversion follows the module only once the module took the range.
        for (int c = first; c <= last; ++c)
            s.params.range[c] = rangeCode - 1;
        // The mask collects the channels whose range has been set. vortk6v_start refuses to run
        // until it is complete, whether by one call for channel 0 or by one for each channel.
        if (channel == 0)
            s.rangeMask = kAllChannelBits;
        else
            s.rangeMask |= channelBit(channel - 1);
        return VI_SUCCESS;
    });
}

// Channel 0 has no single range to report, so it yields code 0, which vortk6v_diap does not
// accept. The register is read even then, so a failed read is still reported.
ViStatus vortk6v_diap_q(ViSession vi, ViInt16 channel, ViInt16* rangeCode) {
    return onSession(vi, [&](DriverSession&) -> ViStatus {
        if (channel < 0 || channel > kChannels)
            return VI_ERROR_PARAMETER2;
        if (rangeCode == nullptr)
            return VI_ERROR_PARAMETER3;
        std::uint16_t v = 0;
        if (const ViStatus st = readReg(vi, reg::RGCOM1, v); st < 0)
            return st;
        *rangeCode = channel == 0 ? 0 : static_cast<ViInt16>(com1::rangeCodeIn(v, channel - 1));
        return VI_SUCCESS;
    });
}

// Sets the period, the number of conversions summed into a result, or both; a zero leaves that
// value as it is. The carrier's first delay and clock depend on both, so they are worked out again
// on every call that gets that far.
ViStatus vortk6v_sample_period(ViSession vi, ViReal64 period, ViInt16 sumCount) {
    return onSession(vi, [&](DriverSession& s) -> ViStatus {
        if (const ViStatus st = busyGuard(vi, s); st < 0)
            return st;

        std::int64_t periodTicks = 0;     // one period in 16 MHz ticks
        std::int64_t conversionTicks = 0; // what one conversion takes on the module
        if (period != 0.0) {
            // Written as a negated range so that NaN, which fails both comparisons, is refused
            // too.
            if (!(period >= kPeriodMin && period <= kPeriodMax))
                return VI_ERROR_PARAMETER2;
            const std::int64_t steps = stepsIn(period);
            const bool prescaler = steps >= kDividerLimit;
            // With the prescaler the divider is rounded up again, so a conversion can take longer
            // than the period in whole steps. That is why conversionTicks and periodTicks are kept
            // apart.
            const std::int64_t divider = prescaler ? (steps + kPrescale - 1) / kPrescale : steps;
            conversionTicks = divider * kTicksPerStep * (prescaler ? kPrescale : 1);
            std::uint16_t com2 = 0;
            if (const ViStatus st = readReg(vi, reg::RGCOM2, com2); st < 0)
                return st;
            // The register holds the divider less one: 8 steps without the prescaler are stored as
            // 7.
            com2 =
                static_cast<std::uint16_t>((com2 & com2::kKeptBySamplePeriod) | ((divider - 1) & com2::kDividerMask) |
                                           (prescaler ? com2::kPrescaler : 0));
            if (const ViStatus st = writeReg(vi, reg::RGCOM2, com2); st < 0)
                return st;
            // The session keeps the rounded period, not the requested one, and
            // vortk6v_sample_period_q reports it: 90 us reads back as 100 us.
            s.period = static_cast<double>(steps) * kBaseStep;
            s.periodSet = 1;
            periodTicks = steps * kTicksPerStep;
        } else {
            periodTicks = std::llround(s.period * static_cast<double>(kTicksPerSecond));
            conversionTicks = periodTicks;
        }

        if (sumCount != 0) {
            if (sumCount < sum::kMin || sumCount > sum::kMax)
                return VI_ERROR_PARAMETER3;
            if (const ViStatus st = writeReg(vi, reg::RGsum, static_cast<std::uint16_t>(sumCount)); st < 0)
                return st;
            std::uint16_t back = 0;
            if (const ViStatus st = readReg(vi, reg::RGsum, back); st < 0)
                return st;
            // The count is read back, and the session adopts it only if the module really holds
            // it. Otherwise the conversion would work with a different count from the module's.
            if ((back & sum::kMask) != sumCount)
                return VORTK6V_ERROR_CONFIG;
            s.params.sumCount = sumCount;
            s.sumSet = 1;
        }
        const std::int64_t count = sumCount != 0 ? sumCount : s.params.sumCount;

        // For 100 us (1,600 ticks) and a count of 10, the first delay is 9 * 1,600 = 14,400 ticks
        // plus the extra, and a result takes 16,000 ticks, or 1 ms. A count of 1 leaves the extra
        // alone. The 64-bit arithmetic lets the limits be checked before narrowing.
        const std::int64_t firstDelay = (count - 1) * periodTicks + kFirstDelayExtraTicks;
        const std::int64_t perResult = count * conversionTicks;
        // A delay beyond the carrier's 32-bit ticks only comes with a result time
        // far over the one-second limit, refused below.
        if (firstDelay >= std::numeric_limits<ViInt32>::min() && firstDelay <= std::numeric_limits<ViInt32>::max())
            if (const ViStatus st = vortuna_m_first_delay(vi, 0, static_cast<ViInt32>(firstDelay)); st < 0)
                return st;
        if (perResult > kMaxTicksPerResult) {
            // Clearing the flag makes vortk6v_start refuse the combination. In this function only
            // an accepted non-zero sumCount sets it again; a shorter period alone does not.
            s.sumSet = 0;
            return VI_ERROR_PARAMETER3;
        }
        const ViStatus st = vortuna_m_clock(vi, 0, static_cast<ViInt32>(perResult));
        return st < 0 ? st : VI_SUCCESS;
    });
}

// The period comes from the session, the count from the module's register.
ViStatus vortk6v_sample_period_q(ViSession vi, ViReal64* period, ViInt16* sumCount) {
    return onSession(vi, [&](DriverSession& s) -> ViStatus {
        if (period == nullptr)
            return VI_ERROR_PARAMETER2;
        if (sumCount == nullptr)
            return VI_ERROR_PARAMETER3;
        *period = s.period;
        std::uint16_t v = 0;
        if (const ViStatus st = readReg(vi, reg::RGsum, v); st < 0)
            return st;
        *sumCount = static_cast<ViInt16>(v & sum::kMask);
        return VI_SUCCESS;
    });
}

// The widths are constants, so the session is not consulted and either pointer may be null.
ViStatus vortk6v_sample_width_q(ViSession, ViInt16* words, ViInt16* bits) {
    if (words != nullptr)
        *words = kSampleWords;
    if (bits != nullptr)
        *bits = kSampleWordBits;
    return VI_SUCCESS;
}

ViStatus vortk6v_mode_1(ViSession vi) {
    return setMode(vi, VORTUNA_MODE_SINGLE, 0);
}

ViStatus vortk6v_mode_block(ViSession vi, ViInt32 blockSize) {
    return setMode(vi, VORTUNA_MODE_BLOCK, blockSize);
}

ViStatus vortk6v_mode_cycle(ViSession vi, ViInt32 packetSize) {
    return setMode(vi, VORTUNA_MODE_CYCLE, packetSize);
}

// size is optional, and in single mode it is left untouched because there is no size to report.
ViStatus vortk6v_mode_q(ViSession vi, ViInt16* mode, ViInt32* size) {
    return onSession(vi, [&](DriverSession&) -> ViStatus {
        if (mode == nullptr)
            return VI_ERROR_PARAMETER2;
        if (const ViStatus st = vortuna_m_mode_q(vi, 0, mode); st < 0)
            return st;
        if (size != nullptr) {
            if (*mode == VORTUNA_MODE_BLOCK)
                return vortuna_m_block_size_q(vi, 0, size);
            if (*mode == VORTUNA_MODE_CYCLE)
                return vortuna_m_packet_size_q(vi, 0, size);
        }
        return VI_SUCCESS;
    });
}

ViStatus vortk6v_alloc(ViSession vi, ViInt32 samples) {
    return onSession(vi, [&](DriverSession& s) -> ViStatus {
        if (const ViStatus st = busyGuard(vi, s); st < 0)
            return st;
        // The carrier counts bytes in 32 bits.
        if (samples < 0 || samples > std::numeric_limits<ViInt32>::max() / VORTUNA_BYTES_PER_SAMPLE)
            return VI_ERROR_PARAMETER2;
        ViInt32 granted = 0;
        // The granted size is not passed to the caller; vortk6v_alloc_q asks the carrier for the
        // current one.
        const ViStatus st = vortuna_m_alloc(vi, 0, samples * VORTUNA_BYTES_PER_SAMPLE, &granted);
        if (st >= 0)
            s.allocated = 1;
        return st;
    });
}

ViStatus vortk6v_alloc_q(ViSession vi, ViInt32* samples) {
    return onSession(vi, [&](DriverSession&) -> ViStatus {
        if (samples == nullptr)
            return VI_ERROR_PARAMETER2;
        // The carrier's byte count is divided as an unsigned number, so one with the top bit set
        // does not turn negative. The address is required by the call but not used.
        ViInt32 bytes = 0;
        ViInt32 address = 0;
        const ViStatus st = vortuna_m_alloc_q(vi, 0, &bytes, &address);
        if (st < 0)
            return st;
        *samples = static_cast<ViInt32>(static_cast<ViUInt32>(bytes) / VORTUNA_BYTES_PER_SAMPLE);
        return st;
    });
}

ViStatus vortk6v_start(ViSession vi) {
    return onSession(vi, [&](DriverSession& s) -> ViStatus {
        if (const ViStatus st = busyGuard(vi, s); st < 0)
            return st;
        // Each setup call leaves its mark in the session: mode, all channel ranges, period, sum
        // count and memory. One missing mark refuses the start before the hardware is touched.
        if (s.modeSet == 0 || s.rangeMask != kAllChannelBits || s.periodSet == 0 || s.sumSet == 0 || s.allocated == 0)
            return VORTK6V_ERROR_CONFIG;
        if (s.eventMask != 0)
            if (const ViStatus st = vortuna_m_config_event(vi, 1); st < 0)
                return st;
        // A session bound without reset has no source recorded yet: keep the
        // inputs closed rather than open every relay.
        if (s.inputSource == 0)
            s.inputSource = SRC_ZERO;
        if (const ViStatus st = startWithSource(vi, 0, s.inputSource, 0.0, 0); st < 0)
            return st;
        // The acquisition has already started when this warning is returned. It tells the caller
        // that the samples come from a source other than the inputs, as after
        // vortk6v_input_trigger_s with 1.
        return s.inputSource != SRC_INPUTS ? VORTK6V_WARN_INPUT_RELAYS : VI_SUCCESS;
    });
}

// There is no busyGuard here, since stopping has to work during an acquisition. If a step fails,
// running keeps its value, and a later vortk6v_state can still deal with the end.
ViStatus vortk6v_stop(ViSession vi) {
    return onSession(vi, [&](DriverSession& s) -> ViStatus {
        if (const ViStatus st = vortuna_m_stop(vi, 0); st < 0)
            return st;
        if (const ViStatus st = readStatusAndClear(vi, s); st < 0)
            return st;
        s.running = 0;
        return VI_SUCCESS;
    });
}

ViStatus vortk6v_state(ViSession vi, ViInt16* acquiring) {
    return onSession(vi, [&](DriverSession& s) -> ViStatus {
        if (acquiring == nullptr)
            return VI_ERROR_PARAMETER2;
        // A failed query says nothing about the acquisition: it is not taken as its end.
        const ViStatus st = vortuna_m_state(vi, 0, acquiring);
        if (st < 0)
            return st;
        // The first query that finds a running acquisition ended also collects its status, and
        // returns that result. If this fails, running stays set and the next query tries again,
        // although acquiring already reads 0.
        if (s.running != 0 && *acquiring == 0) {
            const ViStatus ended = readStatusAndClear(vi, s);
            if (ended >= 0)
                s.running = 0;
            return ended;
        }
        return st;
    });
}

} // extern "C"
