// Reading samples, blocks and packets from the carrier, converted to volts in
// place with the session's offsets and gains.

#include <cstring>

#include "driver/registers.h"
#include "driver/session.h"
#include "math/vortk6v_math.h"
#include "vortuna.h"

using namespace tk6v::driver;

namespace {

// Keeps the low 23 bits of a channel word: 0x80000001 is stored as 1.
constexpr std::uint32_t kCodeMask = 0x7FFFFF;

// Count is in samples of four channels, not in values. The carrier's 32-bit words are replaced by
// doubles in the same buffer, which therefore needs 32 bytes a sample although only 16 arrive.
void convert(DriverSession& s, void* buffer, ViInt32 count) {
    vortk6vMath_translateResults(&s.params, &s.coeffs.gains, buffer, count);
}

} // namespace

extern "C" {

ViStatus vortk6v_read_sample(ViSession vi, ViReal64 buffer[4], ViInt32* a, ViInt32* b) {
    return onSession(vi, [&](DriverSession& s) -> ViStatus {
        if (s.running == 1) {
            // A single acquisition stops by itself; the state query notices that.
            std::uint16_t com2 = 0;
            if (const ViStatus st = readReg(vi, reg::RGCOM2, com2); st < 0)
                return st;
            // Called for its effect on the session, the acquiring value itself is not used. In
            // continuous mode the query is skipped.
            if ((com2 & com2::kSingleMode) != 0) {
                ViInt16 acquiring = 0;
                if (const ViStatus st = vortk6v_state(vi, &acquiring); st < 0)
                    return st;
            }
        }
        // A null buffer is passed on to the carrier and ends the call here, with nothing converted
        // and lastRaw unchanged.
        const ViStatus st = vortuna_m_read_last(vi, buffer, a, b);
        if (st < 0 || buffer == nullptr)
            return st;
        std::uint32_t raw[4];
        // The raw words must be saved before convert overwrites them with volts.
        std::memcpy(raw, buffer, sizeof raw);
        for (int c = 0; c < kChannels; ++c)
            s.lastRaw[c] = raw[c] & kCodeMask;
        convert(s, buffer, 1);
        return st;
    });
}

// For 100 samples the carrier fills 1600 bytes, but the caller must provide 400 doubles, 3200
// bytes, for the result.
ViStatus vortk6v_read_block(ViSession vi, ViInt32 selector, ViInt32 count, ViReal64 buffer[]) {
    return onSession(vi, [&](DriverSession& s) -> ViStatus {
        const ViStatus st = vortuna_m_read_block(vi, selector, count, buffer);
        if (st >= 0)
            convert(s, buffer, count);
        return st;
    });
}

ViStatus vortk6v_read_packet(ViSession vi, ViInt32 selector, ViReal64 buffer[], ViInt32* delivered) {
    return onSession(vi, [&](DriverSession& s) -> ViStatus {
        // Checked before the read because the conversion takes its sample count from here.
        if (delivered == nullptr)
            return VI_ERROR_PARAMETER4;
        const ViStatus st = vortuna_m_read_packet(vi, selector, buffer, delivered);
        if (st >= 0)
            convert(s, buffer, *delivered);
        return st;
    });
}

ViStatus vortk6v_numReadyData(ViSession vi, ViInt32* samples) {
    return vortuna_m_howmuch_data_q(vi, 0, samples);
}

// Gives the masked codes saved by vortk6v_read_sample; block and packet reads do not update them.
ViStatus vortk6v_getLastResult(ViSession vi, ViUInt32 raw[4]) {
    return onSession(vi, [&](DriverSession& s) -> ViStatus {
        if (raw == nullptr)
            return VI_ERROR_PARAMETER2;
        std::memcpy(raw, s.lastRaw, sizeof s.lastRaw);
        return VI_SUCCESS;
    });
}

} // extern "C"
