#pragma once
// The sessions of the carrier library. Carrier and mezzanine sessions are VISA
// sessions on the carrier's resource, so their handles never collide with each
// other nor with a driver handle. A mezzanine session may be named by the
// driver handle set as its VORTUNA_ATTR_DRIVER_HANDLE; that mapping lives here,
// apart from VISA, so it outlasts the driver closing its VISA session first.

#include <array>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "sim/bench/bench.h"
#include "vortuna.h"

namespace tk6v::vortuna {

// A carrier of the bench as this library drives it; the bench owns its memory
// and the acquisition of each slot. Shared by the sessions on the carrier and
// kept while one of them (or a call under way) still needs it.
struct CarrierState {
    CarrierState(sim::Bench& b, std::size_t i) : bench(b), index(i) {}

    // Null for a slot without the module.
    sim::SlotAcquisition* acquisition(int slot) { return bench.acquisition(index, slot); }

    sim::Bench& bench;
    std::size_t index;
    // The mezzanine session whose event function each slot delivers to; 0: none.
    std::array<ViSession, sim::kSlotsPerCarrier> handlerOwner{};
};

struct CarrierSession {
    ViSession manager = VI_NULL;
    std::shared_ptr<CarrierState> state;
};

struct MezzanineSession {
    ViSession carrier = VI_NULL;
    int slot = 0; // 1..4
    ViAttrState driverRecord = 0;
    ViSession driverHandle = VI_NULL;
    std::shared_ptr<CarrierState> state;
};

class Registry {
public:
    // Held for every call; recursive because an event function called from
    // inside a call may call the library again.
    std::recursive_mutex mutex;

    // The state of a carrier of the active bench, built on first use.
    std::shared_ptr<CarrierState> stateFor(sim::Bench& bench, std::size_t index);

    // Sessions of the active bench only: one left from another bench is unknown.
    CarrierSession* carrier(ViSession s);
    // The mezzanine session s names, itself or as its driver handle.
    std::pair<ViSession, MezzanineSession*> mezzanine(ViSession s);

    void addCarrier(ViSession s, CarrierSession session) { carriers_.emplace(s, std::move(session)); }
    void addMezzanine(ViSession s, MezzanineSession session) { mezzanines_.emplace(s, std::move(session)); }
    // Names mezzanine m by driver handle h (0: by none); h is taken from any other.
    void bindDriverHandle(ViSession m, ViSession h);
    bool isOwnSession(ViSession s) const { return carriers_.count(s) != 0 || mezzanines_.count(s) != 0; }

    // Closes a mezzanine session: its driver handle, its event function, its VISA session.
    void closeMezzanine(ViSession m);
    // Closes a carrier session and every mezzanine session opened on it.
    void closeCarrier(ViSession c);

private:
    bool current(const CarrierState& state) const;

    std::map<ViSession, CarrierSession> carriers_;
    std::map<ViSession, MezzanineSession> mezzanines_;
    std::map<ViSession, ViSession> driverHandles_; // driver handle -> mezzanine session
    std::map<std::pair<const sim::Bench*, std::size_t>, std::weak_ptr<CarrierState>> states_;
};

Registry& registry();

} // namespace tk6v::vortuna
