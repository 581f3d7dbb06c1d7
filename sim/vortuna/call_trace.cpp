/*
 * Keeps one process-wide trace pointer and adds each reported call to it; with none attached,
 * recording only passes the status through.
 */
#include "sim/vortuna/call_trace.h"

#include <atomic>
#include <cstdio>

namespace tk6v::vortuna {

namespace {
std::atomic<sim::Trace*> attached{nullptr};
}

// Scopes must end in reverse order, or a destructor puts back a trace already gone.
ScopedCallTrace::ScopedCallTrace(sim::Trace& trace) : previous_(attached.exchange(&trace)) {}
ScopedCallTrace::~ScopedCallTrace() {
    attached.store(previous_);
}

ViStatus recordCall(std::string_view name, std::string arguments, ViStatus status) {
    if (sim::Trace* trace = attached.load())
        trace->record(sim::CarrierCall{std::string(name), std::move(arguments), status});
    return status;
}

ViStatus recordCall(std::string_view name, const ArgumentText& arguments, ViStatus status) {
    if (sim::Trace* trace = attached.load())
        trace->record(sim::CarrierCall{std::string(name), arguments(), status});
    return status;
}

std::string hex(std::uint32_t value, int digits) {
    // Eight digits need 11 bytes with "0x" and the terminator; hex(0x1A) gives "0x001A".
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

} // namespace tk6v::vortuna
