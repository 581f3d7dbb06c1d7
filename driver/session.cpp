/*
 * Finds the driver record behind a handle and carries out the register and relay sequences that
 * the operations build on. The record's address lives in a carrier attribute, so each lookup goes
 * through boundSession. An acquisition start runs in a fixed order: configuration, input source,
 * status clear, carrier start. The record's status, running and busyGuard fields carry the
 * acquisition state from one call to the next.
 */
#include "driver/session.h"

#include <algorithm>
#include <cstring>

#include "driver/registers.h"
#include "platform/clock/clock.h"
#include "vortuna.h"

namespace tk6v::driver {

DriverSession* boundSession(ViSession vi) {
    ViAttrState address = 0;
    if (vortuna_m_get_attribute(vi, VORTUNA_ATTR_DRIVER_RECORD, &address) < 0 || address == 0)
        return nullptr;
    auto* s = reinterpret_cast<DriverSession*>(address);
    // Any other marker value is treated like a missing record, so callers see one kind of refusal.
    return s->valid == 1 ? s : nullptr;
}

void clearState(DriverSession& s) {
    s.modeSet = 0;
    s.rangeMask = 0;
    s.periodSet = 0;
    s.sumSet = 0;
    s.busyGuard = 0;
    std::memset(s.lastRaw, 0, sizeof s.lastRaw);
    // Only the ranges are zeroed, not the whole of params, because the zero offsets live in the
    // same structure and must survive.
    std::memset(s.params.range, 0, sizeof s.params.range);
    s.params.sumCount = 0;
    s.period = 0.0;
    s.status = 0;
    s.running = 0;
}

ViStatus busyGuard(ViSession vi, DriverSession& s) {
    if (s.busyGuard == 0)
        return VI_SUCCESS;
    // A state query that fails leaves acquiring 0: the operation goes ahead and meets the carrier's own refusal.
    ViInt16 acquiring = 0;
    vortk6v_state(vi, &acquiring);
    if (acquiring != 0)
        return VORTK6V_ERROR_BUSY;
    // Once the module is found idle the flag drops, and later calls skip the carrier query.
    s.busyGuard = 0;
    return VI_SUCCESS;
}

ViStatus readReg(ViSession vi, ViUInt32 offset, std::uint16_t& value) {
    // Starting from 0 gives the caller a defined value if the read fails without writing one.
    ViUInt16 v = 0;
    const ViStatus st = vortuna_m_in16(vi, offset, &v);
    value = v;
    return st;
}

ViStatus writeReg(ViSession vi, ViUInt32 offset, std::uint16_t value) {
    return vortuna_m_out16(vi, offset, value);
}

ViStatus readStatusAndClear(ViSession vi, DriverSession& s) {
    std::uint16_t status = 0;
    const ViStatus statStatus = readReg(vi, reg::RGSTAT, status);
    if (statStatus == VI_SUCCESS)
        s.status = status;
    std::uint16_t ignored = 0;
    // RGCLR is read even after RGSTAT failed; the read itself does the clearing and its value is
    // of no use.
    const ViStatus clrStatus = readReg(vi, reg::RGCLR, ignored);
    return clrStatus != VI_SUCCESS ? clrStatus : statStatus;
}

namespace {

// Writes value to RGCOM1 and checks that the register holds it.
ViStatus writeCom1Checked(ViSession vi, std::uint16_t value) {
    if (const ViStatus st = writeReg(vi, reg::RGCOM1, value); st < 0)
        return st;
    std::uint16_t back = 0;
    if (const ViStatus st = readReg(vi, reg::RGCOM1, back); st < 0)
        return st;
    return back == value ? VI_SUCCESS : VORTK6V_ERROR_INSTRUMENT;
}

} // namespace

ViStatus switchSource(ViSession vi, std::uint16_t pattern, std::chrono::milliseconds settle) {
    std::uint16_t v = 0;
    if (const ViStatus st = readReg(vi, reg::RGCOM1, v); st < 0)
        return st;
    const std::uint16_t target = com1::sourceField(pattern);
    // With the source already selected, no relay moves and neither wait is spent.
    if ((v & com1::kSourceMask) == target)
        return VI_SUCCESS;
    // Every relay opens first so that two sources are never connected together.
    const auto allOpen = static_cast<std::uint16_t>(v | com1::sourceField(SRC_ALL));
    if (const ViStatus st = writeCom1Checked(vi, allOpen); st < 0)
        return st;
    wait(kRelaySettle);
    // Only the source field changes: 0x3F05 with a target of 0x3E00 gives 0x3E05.
    const auto selected = static_cast<std::uint16_t>((allOpen & ~com1::kSourceMask) | target);
    if (const ViStatus st = writeCom1Checked(vi, selected); st < 0)
        return st;
    wait(settle);
    return VI_SUCCESS;
}

ViStatus startWithSource(ViSession vi, ViInt16 sumCount, std::uint16_t pattern, double period, ViInt16 rangeCode) {
    return onSession(vi, [&](DriverSession& s) -> ViStatus {
        // A zero count keeps the present period and count; a zero period below likewise keeps mode
        // and ranges.
        if (sumCount != 0)
            if (const ViStatus st = vortk6v_sample_period(vi, period, sumCount); st < 0)
                return st;
        if (period != 0.0) {
            if (const ViStatus st = vortk6v_mode_1(vi); st < 0)
                return st;
            if (const ViStatus st = vortk6v_diap(vi, 0, rangeCode); st < 0)
                return st;
        }
        if (const ViStatus st = switchSource(vi, pattern, kRelaySettleMeasure); st < 0)
            return st;
        // Old status is dropped just before the start, so what is read later belongs to this
        // acquisition.
        s.status = 0;
        std::uint16_t ignored = 0;
        if (const ViStatus st = readReg(vi, reg::RGCLR, ignored); st < 0)
            return st;
        if (const ViStatus st = vortuna_m_start(vi, 0); st < 0)
            return st;
        s.running = 1;
        return VI_SUCCESS;
    });
}

void wait(std::chrono::milliseconds d) {
    tk6v::clock::current().sleepFor(d);
}

void copyText(char* out, std::size_t size, const char* text) {
    if (out == nullptr || size == 0)
        return;
    // One byte is reserved for the terminator: a 256-byte buffer takes at most 255 characters.
    const std::size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

void appendText(char* out, std::size_t size, const char* text) {
    if (out == nullptr || size == 0)
        return;
    // The limit of size - 1 leaves copyText at least one byte, even if no terminator is found.
    // With 250 of 256 bytes used, 5 more characters fit.
    const std::size_t used = strnlen(out, size - 1);
    copyText(out + used, size - used, text);
}

} // namespace tk6v::driver
