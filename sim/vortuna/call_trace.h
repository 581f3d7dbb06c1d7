#pragma once
// Carrier calls recorded into a trace: every call of the library with the
// arguments it was given (the session left out) and the status it returned.
// Tests attach the same trace to the module to see both layers interleaved.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "sim/module/trace.h"
#include "vortuna.h"

namespace tk6v::vortuna {

// Attaches a trace for the lifetime of a scope, restoring the previous one after.
class ScopedCallTrace {
public:
    explicit ScopedCallTrace(sim::Trace& trace);
    ~ScopedCallTrace();
    ScopedCallTrace(const ScopedCallTrace&) = delete;
    ScopedCallTrace& operator=(const ScopedCallTrace&) = delete;

private:
    sim::Trace* previous_;
};

// Records the call when a trace is attached and answers its status.
ViStatus recordCall(std::string_view name, std::string arguments, ViStatus status);

// A call's argument text, formatted only when a trace is there to take it: the
// register calls come by the thousand when an EEPROM is read.
using ArgumentText = std::function<std::string()>;
ViStatus recordCall(std::string_view name, const ArgumentText& arguments, ViStatus status);

// Argument texts: numbers in decimal, hex(v) as "0x" and at least digits digits.
std::string hex(std::uint32_t value, int digits = 4);

} // namespace tk6v::vortuna
