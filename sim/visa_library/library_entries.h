#pragma once
// What libtk6v-visa-sim.so exports besides the standard VISA names.

#include "platform/clock/clock.h"
#include "platform/vortuna/vortuna_backend.h"

#define TK6V_LIBRARY_EXPORT __attribute__((visibility("default")))

extern "C" {

// The carrier library's calls served from this library's bench: the simulated
// carrier library (libvortuna_32.so) forwards to them, so both libraries reach
// one bench in a process.
TK6V_LIBRARY_EXPORT const tk6v::vortuna::Functions* tk6v_visa_sim_carrier_functions();
// Makes the library's bench wait on a clock of the program that loaded it, as
// the tests' manual clock; null returns to the steady clock.
TK6V_LIBRARY_EXPORT void tk6v_visa_sim_use_clock(tk6v::clock::Clock* clock);

} // extern "C"
