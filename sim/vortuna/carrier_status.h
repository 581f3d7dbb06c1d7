#pragma once
// Statuses of the carrier library: its own codes and the VISA codes it returns,
// each with the Russian text vortuna_error_message gives for it.

#include <array>
#include <cstdint>
#include <string_view>

#include "vortuna.h"

namespace tk6v::vortuna {

// Own codes. The two texted by the driver as well keep the driver's numbers.
inline constexpr ViStatus kStatusNoMemory = static_cast<ViStatus>(0xBFFC0022);     // no free run that long
inline constexpr ViStatus kStatusNotReady = static_cast<ViStatus>(0xBFFC0026);     // fewer samples than asked
inline constexpr ViStatus kStatusNotAllocated = static_cast<ViStatus>(0xBFFC0F01); // start without memory
inline constexpr ViStatus kStatusNoClock = static_cast<ViStatus>(0xBFFC0F02);      // start before the clock was set
inline constexpr ViStatus kStatusRunning = static_cast<ViStatus>(0xBFFC0F03);      // not while acquiring
inline constexpr ViStatus kStatusSlotEmpty = static_cast<ViStatus>(0xBFFC0F04);    // no mezzanine in the slot
// The simulated bench could not store an EEPROM write in its state file.
inline constexpr ViStatus kStatusStateNotKept = static_cast<ViStatus>(0xBFFC0F05);

struct StatusText {
    ViStatus status;
    const char* text; // Windows-1251
};

// The text of a status this library returns, or null for any other.
const char* statusText(ViStatus status);

} // namespace tk6v::vortuna
