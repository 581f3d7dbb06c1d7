/*
 * Carries out the steps shared by the mezzanine calls and turns slot results into statuses. The
 * registry lock is held from resolving the session to recording the outcome, so work runs with the
 * sessions held still against other threads.
 */
#include "sim/vortuna/call_support.h"

namespace tk6v::vortuna {

ViStatus statusOf(sim::CarrierResult result, ViStatus badArgument) {
    switch (result) {
    case sim::CarrierResult::ok: return VI_SUCCESS;
    case sim::CarrierResult::badArgument: return badArgument;
    case sim::CarrierResult::noMemory:
    case sim::CarrierResult::memoryTooSmall: return kStatusNoMemory;
    case sim::CarrierResult::notAllocated: return kStatusNotAllocated;
    case sim::CarrierResult::notConfigured: return kStatusNoClock;
    case sim::CarrierResult::running: return kStatusRunning;
    case sim::CarrierResult::notReady: return kStatusNotReady;
    }
    // Reached only by a value that is none of the cases above; without a default label the
    // compiler can warn about a new enumerator.
    return VI_ERROR_SYSTEM_ERROR;
}

ViStatus slotCall(sim::CarrierFunction function, ViSession s, const ArgumentText& arguments,
                  const std::function<ViStatus(SlotContext&)>& work) {
    const std::string_view name = sim::callName(function);
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    auto [mezzanine, session] = r.mezzanine(s);
    if (session == nullptr)
        return recordCall(name, arguments, VI_ERROR_INV_OBJECT);
    // The acquisition is never null here, since vortuna_m_init registers no session for a slot
    // without one.
    SlotContext context{mezzanine, session->state, session->slot, *session->state->acquisition(session->slot)};
    const ViStatus planned = context.state->bench.checkCall(function, context.state->index, context.slot);
    // A planned error returns before work, so the slot stays unchanged.
    if (planned < 0)
        return recordCall(name, arguments, planned);
    return recordCall(name, arguments, withPlannedWarning(planned, work(context)));
}

} // namespace tk6v::vortuna
