#pragma once
// The driver's record of one driver handle and the helpers every operation
// shares: the session check, register access, waits and bounded text copies.

#include <chrono>
#include <cstddef>
#include <cstdint>

#include "driver/vortk6v.h"
#include "math/coefficient_image.h"
#include "visa.h"

namespace tk6v::driver {

struct DriverSession {
    std::int32_t valid;
    ViSession mezzSession;
    ViSession visaSession;
    std::int32_t modeSet;
    std::int32_t rangeMask;
    std::int32_t periodSet;
    std::int32_t sumSet;
    std::int16_t busyGuard;
    std::uint32_t lastRaw[4];
    std::uint16_t status;
    double period;
    std::int32_t running;
    std::int32_t initStatus;
    std::int32_t allocated;
    std::uint16_t inputSource;
    vortk6v_user_handler userHandler;
    std::uint16_t eventMask;
    TranslateParams params;
    CoeffImage coeffs;
    ViSession resourceManager; // opened for this session, closed with it
};

static_assert(sizeof(CoeffImage) == coeff::kImageBytes, "the record holds the EEPROM image as it is");
static_assert(offsetof(CoeffImage, gains.gain[1][2][1]) == 4 * coeff::gainWord(1, 2, 1), "gains in the image's order");

// The record bound to a driver handle, or null when the handle has none.
DriverSession* boundSession(ViSession vi);

// The session check every operation starts with: runs operation on the record
// bound to vi, or answers VI_ERROR_INV_OBJECT when vi names none.
template <typename Operation>
ViStatus onSession(ViSession vi, Operation operation) {
    DriverSession* s = boundSession(vi);
    return s == nullptr ? VI_ERROR_INV_OBJECT : operation(*s);
}

// Clears the configuration and the acquisition state; coefficients, offsets,
// source, events and the memory flag stay.
void clearState(DriverSession& s);

// When busyGuard is set: refuses while an acquisition runs, else clears it.
ViStatus busyGuard(ViSession vi, DriverSession& s);

ViStatus readReg(ViSession vi, ViUInt32 offset, std::uint16_t& value);
ViStatus writeReg(ViSession vi, ViUInt32 offset, std::uint16_t value);

// RGSTAT (kept in s.status when read) then RGCLR: the RGCLR status when not 0,
// else the RGSTAT status.
ViStatus readStatusAndClear(ViSession vi, DriverSession& s);

// Switches RGCOM1 bits 8-13 to pattern through SRC_ALL, checking each write.
ViStatus switchSource(ViSession vi, std::uint16_t pattern, std::chrono::milliseconds settle);

// Sets up and starts one acquisition with the given source; with a non-zero
// count the sample period, with a non-zero period single mode and the range of
// every channel are set first.
ViStatus startWithSource(ViSession vi, ViInt16 sumCount, std::uint16_t pattern, double period, ViInt16 rangeCode);

void wait(std::chrono::milliseconds d);

// Copies a zero-terminated text into a buffer of size bytes, cut to fit.
void copyText(char* out, std::size_t size, const char* text);
// Appends to the zero-terminated text in a buffer of size bytes, cut to fit.
void appendText(char* out, std::size_t size, const char* text);

// The driver's event function, installed with the carrier at binding.
ViInt16 eventFunction(ViSession vi, ViInt32 event);

} // namespace tk6v::driver
