/*
 * Matches calls against a list of planned faults and answers the status to fail with. assign sets
 * the list and zeroes one counter per fault; onCall then advances the counters, so its answer
 * depends on the calls made before.
 */
#include "sim/bench/fault_plan.h"

#include <algorithm>

namespace tk6v::sim {

namespace {
constexpr std::string_view kPrefix = "vortuna_";
}

std::string_view callName(CarrierFunction call) {
    return kCarrierFunctionNames[static_cast<std::size_t>(call)];
}

std::optional<CarrierFunction> callByName(std::string_view name) {
    for (std::size_t i = 0; i < kCarrierFunctionNames.size(); ++i) {
        const std::string_view full = kCarrierFunctionNames[i];
        if (name == full || (full.starts_with(kPrefix) && name == full.substr(kPrefix.size())))
            return static_cast<CarrierFunction>(i);
    }
    return std::nullopt;
}

std::int32_t FaultPlan::onCall(CarrierFunction call, std::string_view carrier, int slot) {
    std::int32_t result = 0;
    // The loop goes on after a hit so that later faults still count the call. With nth 1 and nth 2
    // on the same call, the first call gets the first status, the second call the second.
    for (std::size_t i = 0; i < faults_.size(); ++i) {
        const CallFault& f = faults_[i];
        if (f.call != call || (!f.carrier.empty() && f.carrier != carrier) || (f.slot != 0 && f.slot != slot))
            continue;
        const std::uint32_t seen = ++counts_[i];
        if (result == 0 && (f.nth == 0 || f.nth == seen))
            result = f.status;
    }
    return result;
}

bool FaultPlan::isSilent(std::string_view resource) const {
    return std::find(silent_.begin(), silent_.end(), resource) != silent_.end();
}

void FaultPlan::assign(std::vector<CallFault> faults, std::vector<std::string> silent) {
    faults_ = std::move(faults);
    counts_.assign(faults_.size(), 0);
    silent_ = std::move(silent);
}

} // namespace tk6v::sim
