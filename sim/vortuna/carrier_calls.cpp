// The calls on a carrier session and the mezzanine session's lifetime and attributes.

#include <cstring>
#include <string>

#include "sim/vortuna/call_support.h"
#include "sim/vortuna/simulated_vortuna.h"
#include "sim/visa/simulated_visa.h"

namespace {

using namespace tk6v::vortuna;
using tk6v::sim::CarrierFunction;

constexpr std::size_t kTextSize = 256;

// Needs a buffer of kTextSize bytes, whatever the text's length. At most 255 bytes are copied, so
// a 300-byte text is cut and still ends in a zero.
void copyText(ViChar* out, const std::string& text) {
    const std::size_t n = std::min(text.size(), kTextSize - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

std::string quoted(ViConstRsrc text) {
    return text == nullptr ? "null" : "\"" + std::string(text) + "\"";
}

// Runs a call on a carrier session: resolves it, asks the fault plan, records.
template <typename Work>
ViStatus carrierCall(CarrierFunction function, ViSession carrier, int slot, std::string arguments, Work work) {
    const std::string_view name = tk6v::sim::callName(function);
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    CarrierSession* session = r.carrier(carrier);
    if (session == nullptr)
        return recordCall(name, std::move(arguments), VI_ERROR_INV_OBJECT);
    // A copy of the shared pointer, not a reference into the session: vortuna_close removes the
    // session inside work, and the state has to last until work returns.
    const auto state = session->state;
    const ViStatus planned = state->bench.checkCall(function, state->index, slot);
    if (planned < 0)
        return recordCall(name, std::move(arguments), planned);
    return recordCall(name, std::move(arguments), withPlannedWarning(planned, work(*session, *state)));
}

bool isFlag(ViBoolean v) {
    return v == 0 || v == 1;
}

} // namespace

namespace tk6v::vortuna::simulated {

// Cannot go through carrierCall, as there is no session to resolve yet, so it takes the lock, asks
// the fault plan and records by itself. Bad arguments are refused before that, without asking the
// plan.
ViStatus vortuna_init(ViConstRsrc resource, ViBoolean idQuery, ViBoolean reset, ViSession* carrier) {
    constexpr CarrierFunction fn = CarrierFunction::Init;
    const std::string_view name = tk6v::sim::callName(fn);
    const std::string args = quoted(resource) + ", " + std::to_string(idQuery) + ", " + std::to_string(reset);
    // Cleared before the checks, so each failure below leaves VI_NULL in the caller's variable and
    // not an old handle.
    if (carrier != nullptr)
        *carrier = VI_NULL;
    if (resource == nullptr)
        return recordCall(name, args, VI_ERROR_PARAMETER1);
    if (!isFlag(idQuery))
        return recordCall(name, args, VI_ERROR_PARAMETER2);
    if (!isFlag(reset))
        return recordCall(name, args, VI_ERROR_PARAMETER3);
    if (carrier == nullptr)
        return recordCall(name, args, VI_ERROR_PARAMETER4);

    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    tk6v::sim::Bench* bench = tk6v::sim::tryActiveBench(nullptr);
    if (bench == nullptr)
        return recordCall(name, args, VI_ERROR_SYSTEM_ERROR);
    // Empty when the resource is no carrier of the bench. That is not refused yet: the fault plan
    // and VISA's own open get their say first.
    const auto index = bench->carrierIndex(resource);
    const ViStatus planned = bench->checkCall(fn, index, 0);
    if (planned < 0)
        return recordCall(name, args, planned);
    ViSession manager = VI_NULL;
    ViSession session = VI_NULL;
    ViStatus status = visa::simulated::viOpenDefaultRM(&manager);
    if (status < 0)
        return recordCall(name, args, status);
    status = visa::simulated::viOpen(manager, resource, VI_NO_LOCK, 0, &session);
    // VISA's own statuses come first; a resource it opens must still be a carrier.
    if (status >= 0 && !index)
        status = VI_ERROR_FAIL_ID_QUERY;
    if (status < 0) {
        // By VISA's rule, closing the resource manager session also closes what was opened through
        // it, so this releases the session of a resource that opened but is no carrier.
        visa::simulated::viClose(manager);
        return recordCall(name, args, status);
    }
    status = withPlannedWarning(planned, VI_SUCCESS);
    // The state is shared with other sessions on the same carrier, so the reset below changes what
    // they see too. It has to come before addCarrier, because the move leaves opened.state empty.
    CarrierSession opened{manager, r.stateFor(*bench, *index)};
    if (reset == 1)
        for (int slot = 1; slot <= tk6v::sim::kSlotsPerCarrier; ++slot)
            if (auto* acquisition = opened.state->acquisition(slot))
                acquisition->reset();
    r.addCarrier(session, std::move(opened));
    *carrier = session;
    return recordCall(name, args, status);
}

ViStatus vortuna_close(ViSession carrier) {
    // The session reference goes unnamed because closeCarrier ends that session. carrierCall still
    // records the call afterwards, using only its own copies.
    return carrierCall(CarrierFunction::Close, carrier, 0, "", [&](CarrierSession&, CarrierState&) {
        registry().closeCarrier(carrier);
        return VI_SUCCESS;
    });
}

ViStatus vortuna_mem_q(ViSession carrier, ViInt32* memorySize) {
    return carrierCall(CarrierFunction::MemQ, carrier, 0, "", [&](CarrierSession&, CarrierState& state) {
        // Parameter statuses count from the session as parameter 1, so the first argument after it
        // is parameter 2.
        if (memorySize == nullptr)
            return VI_ERROR_PARAMETER2;
        *memorySize = state.bench.memory(state.index).size();
        return VI_SUCCESS;
    });
}

ViStatus vortuna_error_message(ViSession carrier, ViStatus status, ViChar text[256]) {
    constexpr CarrierFunction fn = CarrierFunction::ErrorMessage;
    const std::string args = hex(static_cast<std::uint32_t>(status), 8);
    // Shared by the calls with and without a session. The library's own texts win over VISA's.
    const auto work = [&]() -> ViStatus {
        if (text == nullptr)
            return VI_ERROR_PARAMETER3;
        if (const char* known = statusText(status)) {
            copyText(text, known);
            return VI_SUCCESS;
        }
        // The other VISA codes keep the texts of the VISA this library sits on.
        char visaText[VI_FIND_BUFLEN] = {};
        // Compared with VI_SUCCESS and not with "< 0": an unknown code brings a positive warning,
        // VI_WARN_UNKNOWN_STATUS, which must also end as a bad status parameter.
        if (visa::simulated::viStatusDesc(VI_NULL, status, visaText) != VI_SUCCESS)
            return VI_ERROR_PARAMETER2;
        copyText(text, visaText);
        return VI_SUCCESS;
    };
    if (carrier != VI_NULL)
        return carrierCall(fn, carrier, 0, args, [&](CarrierSession&, CarrierState&) { return work(); });
    // Callers ask without a session: a call of no carrier, which only faults
    // not restricted to one carrier reach.
    Registry& r = registry();
    std::lock_guard guard(r.mutex);
    tk6v::sim::Bench* bench = tk6v::sim::tryActiveBench(nullptr);
    // With no bench there is no plan to ask, and the text is still given.
    const ViStatus planned = bench != nullptr ? bench->checkCall(fn, std::nullopt, 0) : VI_SUCCESS;
    if (planned < 0)
        return recordCall(tk6v::sim::callName(fn), args, planned);
    return recordCall(tk6v::sim::callName(fn), args, withPlannedWarning(planned, work()));
}

ViStatus vortuna_m_type_q(ViSession carrier, ViInt16 slot, ViInt16* fitted, ViInt16* type) {
    // The fault plan gets slot 0 for a number out of range. With four slots, 5 is planned as 0,
    // while the trace keeps the 5 and work answers VI_ERROR_PARAMETER2.
    const int planSlot = slot >= 1 && slot <= tk6v::sim::kSlotsPerCarrier ? slot : 0;
    return carrierCall(CarrierFunction::MTypeQ, carrier, planSlot, std::to_string(slot),
                       [&](CarrierSession&, CarrierState& state) {
                           if (planSlot == 0)
                               return VI_ERROR_PARAMETER2;
                           if (fitted == nullptr)
                               return VI_ERROR_PARAMETER3;
                           if (type == nullptr)
                               return VI_ERROR_PARAMETER4;
                           // Slots count from 1 for the caller and from 0 in the bench's array, so
                           // slot 4 reads slots[3]. The range check above must come first. Type 0
                           // means an empty slot.
                           const ViInt16 code = state.bench.carrier(state.index).slots[slot - 1].type;
                           *fitted = code != 0 ? 1 : 0;
                           *type = code;
                           return VI_SUCCESS;
                       });
}

ViStatus vortuna_m_init(ViSession carrier, ViInt16 slot, ViSession* s) {
    const int planSlot = slot >= 1 && slot <= tk6v::sim::kSlotsPerCarrier ? slot : 0;
    return carrierCall(CarrierFunction::MInit, carrier, planSlot, std::to_string(slot),
                       [&](CarrierSession& session, CarrierState& state) {
                           if (planSlot == 0)
                               return VI_ERROR_PARAMETER2;
                           if (s == nullptr)
                               return VI_ERROR_PARAMETER3;
                           *s = VI_NULL;
                           // An empty slot is refused before VISA is asked for a session, so
                           // nothing has to be closed on this path.
                           if (state.acquisition(slot) == nullptr)
                               return kStatusSlotEmpty;
                           ViSession opened = VI_NULL;
                           const std::string& resource = state.bench.carrierResource(state.index).resource;
                           // Opened through the carrier's manager, on the carrier's resource, to
                           // get a handle of its own. It is registered and handed out only once
                           // the open has succeeded.
                           const ViStatus status =
                               visa::simulated::viOpen(session.manager, resource.c_str(), VI_NO_LOCK, 0, &opened);
                           if (status < 0)
                               return status;
                           registry().addMezzanine(opened, MezzanineSession{carrier, slot, 0, VI_NULL, session.state});
                           *s = opened;
                           return VI_SUCCESS;
                       });
}

ViStatus vortuna_m_close(ViSession s) {
    return slotCall(CarrierFunction::MClose, s, [] { return std::string(); }, [](SlotContext& c) {
        // Closes by c.mezzanine and not by s, because s may be the driver handle bound to the
        // session.
        registry().closeMezzanine(c.mezzanine);
        return VI_SUCCESS;
    });
}

ViStatus vortuna_m_set_attribute(ViSession s, ViAttr id, ViAttrState value) {
    const std::string args = hex(id, 8) + ", " + std::to_string(value);
    return slotCall(CarrierFunction::MSetAttribute, s, [&] { return args; }, [&](SlotContext& c) -> ViStatus {
        Registry& r = registry();
        switch (id) {
        // slotCall has resolved this session under the lock still held, so the lookup finds it.
        case VORTUNA_ATTR_DRIVER_RECORD: r.mezzanine(c.mezzanine).second->driverRecord = value; return VI_SUCCESS;
        case VORTUNA_ATTR_DRIVER_HANDLE: {
            // Only a live VISA session of someone else can stand in for the mezzanine.
            ViUInt16 intf = 0;
            // The cast drops the upper half of a 64-bit value: 0x100000005 would become 5 and
            // might name a live session. The range test on value comes first in the condition to
            // stop that. VI_NULL skips the tests and removes the binding.
            const auto handle = static_cast<ViSession>(value);
            if (value != VI_NULL && (value > 0xFFFFFFFFu || r.isOwnSession(handle) ||
                                     visa::simulated::viGetAttribute(handle, VI_ATTR_INTF_TYPE, &intf) < 0))
                return VI_ERROR_NSUP_ATTR_STATE;
            r.bindDriverHandle(c.mezzanine, handle);
            return VI_SUCCESS;
        }
        case VORTUNA_ATTR_CARRIER_NAME: return VI_ERROR_ATTR_READONLY;
        default: return VI_ERROR_NSUP_ATTR;
        }
    });
}

ViStatus vortuna_m_get_attribute(ViSession s, ViAttr id, void* value) {
    const std::string args = hex(id, 8);
    Registry& r = registry();
    // carrierCall and slotCall lock the same mutex again, which works only because it is
    // recursive. Holding it here keeps the session kind from changing between the test and the
    // call.
    std::lock_guard guard(r.mutex);
    // The carrier's name is read on the carrier session itself.
    if (r.carrier(s) != nullptr)
        return carrierCall(CarrierFunction::MGetAttribute, s, 0, args, [&](CarrierSession&, CarrierState& state) {
            if (id != VORTUNA_ATTR_CARRIER_NAME)
                return VI_ERROR_NSUP_ATTR;
            if (value == nullptr)
                return VI_ERROR_PARAMETER3;
            copyText(static_cast<ViChar*>(value), state.bench.carrier(state.index).name);
            return VI_SUCCESS;
        });
    return slotCall(CarrierFunction::MGetAttribute, s, [&] { return args; }, [&](SlotContext& c) -> ViStatus {
        // The attribute is checked before the pointer, so an unknown id with a null value answers
        // VI_ERROR_NSUP_ATTR.
        if (id != VORTUNA_ATTR_DRIVER_RECORD && id != VORTUNA_ATTR_DRIVER_HANDLE && id != VORTUNA_ATTR_CARRIER_NAME)
            return VI_ERROR_NSUP_ATTR;
        if (value == nullptr)
            return VI_ERROR_PARAMETER3;
        const MezzanineSession& m = *r.mezzanine(c.mezzanine).second;
        // The name needs a buffer of 256 bytes. The other two write a whole ViAttrState, the
        // driver handle included, although it is stored as a narrower ViSession.
        if (id == VORTUNA_ATTR_CARRIER_NAME)
            copyText(static_cast<ViChar*>(value), c.state->bench.carrier(c.state->index).name);
        else
            *static_cast<ViAttrState*>(value) = id == VORTUNA_ATTR_DRIVER_RECORD ? m.driverRecord : m.driverHandle;
        return VI_SUCCESS;
    });
}

} // namespace tk6v::vortuna::simulated
