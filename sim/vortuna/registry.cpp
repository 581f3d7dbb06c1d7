/*
 * Keeps the open carrier and mezzanine sessions, the driver handles that stand for mezzanine
 * sessions, and a weak cache of carrier states. Sessions on one carrier share its state, and the
 * cache does not keep it alive. Lookups hide sessions whose bench is not the active one, though
 * their entries stay until closed. None of these methods locks the mutex, so the caller must hold
 * it.
 */
#include "sim/vortuna/registry.h"

#include "sim/visa/simulated_visa.h"

#include <vector>

namespace tk6v::vortuna {

Registry& registry() {
    static Registry r;
    return r;
}

std::shared_ptr<CarrierState> Registry::stateFor(sim::Bench& bench, std::size_t index) {
    // A new key gets an empty weak pointer, which fails to lock just as an expired one does, so
    // both cases build a fresh state below.
    auto& weak = states_[{&bench, index}];
    if (auto state = weak.lock())
        return state;
    auto state = std::make_shared<CarrierState>(bench, index);
    weak = state;
    return state;
}

bool Registry::current(const CarrierState& state) const {
    return sim::tryActiveBench(nullptr) == &state.bench;
}

CarrierSession* Registry::carrier(ViSession s) {
    auto it = carriers_.find(s);
    return it == carriers_.end() || !current(*it->second.state) ? nullptr : &it->second;
}

std::pair<ViSession, MezzanineSession*> Registry::mezzanine(ViSession s) {
    auto it = mezzanines_.find(s);
    if (it == mezzanines_.end()) {
        // The handle is tried as a session first and as a driver handle second; the returned pair
        // carries the real session either way.
        auto bound = driverHandles_.find(s);
        if (bound == driverHandles_.end())
            return {VI_NULL, nullptr};
        it = mezzanines_.find(bound->second);
        if (it == mezzanines_.end())
            return {VI_NULL, nullptr};
    }
    if (!current(*it->second.state))
        return {VI_NULL, nullptr};
    return {it->first, &it->second};
}

void Registry::bindDriverHandle(ViSession m, ViSession h) {
    MezzanineSession& session = mezzanines_.at(m);
    // The old handle goes first. Binding handle 3 again to session 7 then finds no previous holder
    // below, and so does not clear the field just set.
    if (session.driverHandle != VI_NULL)
        driverHandles_.erase(session.driverHandle);
    session.driverHandle = h;
    if (h == VI_NULL)
        return;
    // The former holder forgets h, otherwise closing it later would erase the mapping that now
    // belongs to m.
    if (auto previous = driverHandles_.find(h); previous != driverHandles_.end())
        mezzanines_.at(previous->second).driverHandle = VI_NULL;
    driverHandles_[h] = m;
}

void Registry::closeMezzanine(ViSession m) {
    auto it = mezzanines_.find(m);
    if (it == mezzanines_.end())
        return;
    // Keep the carrier alive until the session is gone: it may be the last user.
    const std::shared_ptr<CarrierState> state = it->second.state;
    const int index = it->second.slot - 1;
    if (it->second.driverHandle != VI_NULL)
        driverHandles_.erase(it->second.driverHandle);
    // Another session on the same slot may have installed its function since; that one must
    // survive this close.
    if (state->handlerOwner[index] == m) {
        state->handlerOwner[index] = VI_NULL;
        state->acquisition(index + 1)->setEventHandler(nullptr);
    }
    mezzanines_.erase(it);
    visa::simulated::viClose(m);
}

void Registry::closeCarrier(ViSession c) {
    auto it = carriers_.find(c);
    if (it == carriers_.end())
        return;
    // The handles are collected first because closeMezzanine erases from the map being walked.
    std::vector<ViSession> opened;
    for (const auto& [m, session] : mezzanines_)
        if (session.carrier == c)
            opened.push_back(m);
    for (ViSession m : opened)
        closeMezzanine(m);
    const ViSession manager = it->second.manager;
    carriers_.erase(it);
    visa::simulated::viClose(manager);
}

} // namespace tk6v::vortuna
