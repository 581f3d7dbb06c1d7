// Interrupt sources, event delivery, the user event function and the trigger.

#include "driver/registers.h"
#include "driver/session.h"
#include "vortuna.h"

using namespace tk6v::driver;

namespace {

// Carrier event numbers the driver translates.
constexpr ViInt32 kEventModuleStatus = 0;
constexpr ViInt32 kEventFirst = 2;
constexpr ViInt32 kEventSecond = 4;
constexpr ViInt32 kEventReset = 10;
constexpr ViInt32 kEventLostA = -1;
constexpr ViInt32 kEventLostB = -2;

// Driver codes given to the user function.
constexpr ViInt32 kCodeFaultBase = -20; // plus the fault code of RGSTAT
// Fault codes 1 to 15 map to -19 to -5, so they never collide with this value, kCodeUnknown or the
// lost events -1 and -2.
constexpr ViInt32 kCodeFaultFlag = -3;
constexpr ViInt32 kCodeUnknown = -4;
constexpr ViInt32 kCodeFirst = 1;
constexpr ViInt32 kCodeSecond = 2;
constexpr ViInt32 kCodeReset = 3;

// A code of 0 means there is nothing to tell the user; handled false makes eventFunction return 0
// whatever the user's handler answers.
struct Translated {
    ViInt32 code;
    bool handled;
};

// Prefers the status kept in the session and reads RGSTAT only when that holds no fault bits; a
// failed read counts as no fault. The fault code wins over the flag: 0x0013 gives 3 - 20 = -17,
// while 0x0010 gives -3.
ViInt32 moduleStatusCode(ViSession vi, const DriverSession& s) {
    std::uint16_t word = s.status & stat::kMask;
    if (word == 0) {
        std::uint16_t fresh = 0;
        if (readReg(vi, reg::RGSTAT, fresh) < 0)
            return 0;
        word = fresh & stat::kMask;
    }
    if ((word & stat::kFaultCode) != 0)
        return (word & stat::kFaultCode) + kCodeFaultBase;
    return (word & stat::kFaultFlag) != 0 ? kCodeFaultFlag : 0;
}

Translated translate(ViSession vi, const DriverSession& s, ViInt32 event) {
    // The user flag gates only the first and second events; faults, resets, lost and unknown
    // events go to the handler without it.
    const bool user = (s.eventMask & kEventUserFlag) != 0;
    switch (event) {
    case kEventModuleStatus: return {moduleStatusCode(vi, s), false};
    case kEventFirst: return {user ? kCodeFirst : 0, true};
    case kEventSecond: return {user ? kCodeSecond : 0, true};
    case kEventReset:
        // An event function has no caller to report a failed reset to; the code tells the user's handler.
        vortk6v_reset(vi);
        return {kCodeReset, true};
    case kEventLostA:
    case kEventLostB: return {event, false};
    default: return {kCodeUnknown, true};
    }
}

} // namespace

namespace tk6v::driver {

// Returns 1 only for a handled event that the user's handler did not answer with 0; with no
// handler, or code 0, the answer counts as 1. Event 2 with the user flag off thus returns 1
// without calling the handler, while event -1 is passed on and returns 0.
ViInt16 eventFunction(ViSession vi, ViInt32 event) {
    DriverSession* s = boundSession(vi);
    if (s == nullptr)
        return 0;
    const Translated t = translate(vi, *s, event);
    const ViInt16 answer = (s->userHandler != nullptr && t.code != 0) ? s->userHandler(vi, t.code) : 1;
    return t.handled && answer != 0 ? 1 : 0;
}

} // namespace tk6v::driver

extern "C" {

// Null flags select no channel. An end flag with channels 1 and 3 writes 0x0015 to RGINT; with the
// user flag the session keeps 0x0035.
ViStatus vortk6v_mask_interrupt(ViSession vi, ViInt16 endFlag, const ViInt16 flags[4], ViInt16 userFlag) {
    return onSession(vi, [&](DriverSession& s) -> ViStatus {
        std::uint16_t mask = endFlag != 0 ? intr::kEndFlag : 0;
        if (flags != nullptr)
            for (int k = 0; k < kChannels; ++k)
                if (flags[k] != 0)
                    mask |= channelBit(k);
        if (const ViStatus st = writeReg(vi, reg::RGINT, mask); st < 0)
            return st;
        // The user flag has no bit in RGINT, so it alone must keep carrier events on even when the
        // register mask is 0.
        const bool on = mask != 0 || userFlag != 0;
        if (const ViStatus st = vortuna_m_config_event(vi, on ? 1 : 0); st < 0)
            return st;
        // Stored only after both hardware steps succeeded, because translate and the mask query
        // rely on it.
        s.eventMask = static_cast<std::uint16_t>(mask | (userFlag != 0 ? kEventUserFlag : 0));
        return VI_SUCCESS;
    });
}

// Answers from the session's mask, as RGINT is write-only. While the carrier reports events off,
// every flag reads 0; null outputs are skipped.
ViStatus vortk6v_mask_interrupt_q(ViSession vi, ViInt16* endFlag, ViInt16 flags[4], ViInt32 value) {
    return onSession(vi, [&](DriverSession& s) -> ViStatus {
        ViInt16 on = 0;
        if (const ViStatus st = vortuna_m_config_event_q(vi, value, &on); st < 0)
            return st;
        const std::uint16_t m = on != 0 ? s.eventMask : 0;
        if (endFlag != nullptr)
            *endFlag = (m & intr::kEndFlag) != 0 ? 1 : 0;
        if (flags != nullptr)
            for (int k = 0; k < kChannels; ++k)
                flags[k] = ((m >> k) & 1) != 0 ? 1 : 0;
        return VI_SUCCESS;
    });
}

// A null handler removes the current one. Installing one does not set the user flag: codes 1 and 2
// also need vortk6v_mask_interrupt.
ViStatus vortk6v_set_user_ihandle(ViSession vi, vortk6v_user_handler handler) {
    return onSession(vi, [&](DriverSession& s) -> ViStatus {
        s.userHandler = handler;
        return VI_SUCCESS;
    });
}

ViStatus vortk6v_config_trigger(ViSession vi, ViInt32 trigger) {
    return onSession(vi, [&](DriverSession& s) -> ViStatus {
        if (const ViStatus st = busyGuard(vi, s); st < 0)
            return st;
        return vortuna_m_config_trigger(vi, 0, trigger);
    });
}

} // extern "C"
