#include "sim/visa_library/events.h"

#include <mutex>

#include "sim/visa/object_table.h"

namespace tk6v::visa::library {
namespace {

// Mechanisms of the standard: queue 1, handler 2, suspended handler 4.
constexpr ViUInt16 kMechanisms = 1 | 2 | 4;

// VI_SUCCESS for a session, else why the call cannot be made on the object.
ViStatus checkSession(ViSession vi) {
    ObjectTable& table = objectTable();
    std::lock_guard guard(table.mutex());
    const Object* o = table.find(vi);
    return o == nullptr ? VI_ERROR_INV_OBJECT : o->kind != Object::Kind::Session ? VI_ERROR_NSUP_OPER : VI_SUCCESS;
}

// The status of disabling or discarding: done is the success for all events.
ViStatus nothingEnabled(ViSession vi, ViEventType eventType, ViUInt16 mechanism, ViStatus done) {
    if (const ViStatus status = checkSession(vi); status != VI_SUCCESS)
        return status;
    if (eventType != VI_ALL_ENABLED_EVENTS)
        return VI_ERROR_INV_EVENT;
    if (mechanism != VI_ALL_MECH && (mechanism == 0 || (mechanism & ~kMechanisms) != 0))
        return VI_ERROR_INV_MECH;
    return done;
}

} // namespace

ViStatus enableEvent(ViSession vi, ViEventType, ViUInt16, ViEventFilter) {
    const ViStatus status = checkSession(vi);
    return status == VI_SUCCESS ? VI_ERROR_NSUP_OPER : status;
}

ViStatus disableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism) {
    return nothingEnabled(vi, eventType, mechanism, VI_SUCCESS_EVENT_DIS);
}

ViStatus discardEvents(ViSession vi, ViEventType eventType, ViUInt16 mechanism) {
    return nothingEnabled(vi, eventType, mechanism, VI_SUCCESS_QUEUE_EMPTY);
}

} // namespace tk6v::visa::library
