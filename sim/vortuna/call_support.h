#pragma once
// What every carrier call shares: the registry lock, the fault plan asked
// before the work, and the record of the call in the attached trace.

#include <functional>
#include <memory>
#include <string>

#include "sim/vortuna/call_trace.h"
#include "sim/vortuna/carrier_status.h"
#include "sim/vortuna/registry.h"

namespace tk6v::vortuna {

// The slot a mezzanine call works on. The session itself is not handed on: an
// event function called during the work may close it.
struct SlotContext {
    ViSession mezzanine;
    std::shared_ptr<CarrierState> state;
    int slot;
    sim::SlotAcquisition& acquisition;
};

// Runs a mezzanine call: resolves s (the session or its driver handle), asks
// the fault plan, runs work, records the call. A warning of the plan replaces
// a successful result.
ViStatus slotCall(sim::CarrierFunction function, ViSession s, const ArgumentText& arguments,
                  const std::function<ViStatus(SlotContext&)>& work);

// The status of a result of the slot acquisition; badArgument names the
// parameter status for a value the call does not take.
ViStatus statusOf(sim::CarrierResult result, ViStatus badArgument);

using sim::withPlannedWarning;

} // namespace tk6v::vortuna
