// The calls on a mezzanine slot: registers, acquisition, reading and events.

#include <cstring>
#include <string>

#include "sim/vortuna/call_support.h"
#include "sim/vortuna/simulated_vortuna.h"
#include "sim/visa/simulated_visa.h"

namespace {

using namespace tk6v::vortuna;
using tk6v::sim::BusResult;
using tk6v::sim::CarrierFunction;

// The argument text "a, b, ...", made only when a trace records the call.
template <typename... T>
ArgumentText join(T... values) {
    // The values are captured by copy because the text is built after join has returned; captured
    // by reference, they would be read when the parameters no longer exist.
    return [=] {
        // The fold runs left to right and puts in a separator only once the text holds something,
        // so join(0, 100) gives "0, 100" and join() gives an empty text.
        std::string text;
        ((text += (text.empty() ? "" : ", ") + std::to_string(values)), ...);
        return text;
    };
}

// Keeps the two ways an offset can be wrong apart for the caller: a misaligned one is an invalid
// offset, an unmapped one a bus error.
ViStatus busStatus(BusResult result) {
    switch (result) {
    case BusResult::ok: return VI_SUCCESS;
    case BusResult::misaligned: return VI_ERROR_INV_OFFSET;
    case BusResult::unmapped: return VI_ERROR_BERR;
    }
    // Reached only by a value that is none of the enumerators, which counts as a bus error. The
    // switch has no default, so a compiler can still warn when a new BusResult has no case here.
    return VI_ERROR_BERR;
}

// A call taking the unit first: the slot has one unit, 0.
template <typename Work>
ViStatus unitCall(CarrierFunction function, ViSession s, ViInt16 unit, const ArgumentText& arguments, Work work) {
    // The unit is checked inside the work given to slotCall, so a wrong unit takes the same path
    // as the other refusals. The unit is the second argument, hence VI_ERROR_PARAMETER2, and work
    // does not run at all then. Work sees the acquisition only; a call that needs the bench or the
    // module goes to slotCall itself.
    return slotCall(function, s, arguments,
                    [&](SlotContext& c) -> ViStatus { return unit != 0 ? VI_ERROR_PARAMETER2 : work(c.acquisition); });
}

} // namespace

namespace tk6v::vortuna::simulated {

// Refusals name the argument by its place with the session counted first: offset is 2 and value is
// 3. The other calls here number their errors the same way.
ViStatus vortuna_m_in16(ViSession s, ViUInt32 offset, ViUInt16* value) {
    return slotCall(CarrierFunction::MIn16, s, join(offset), [&](SlotContext& c) {
        // Checked before the bus is touched, because in16 takes the target as a reference and a
        // null pointer must not be dereferenced to make one.
        if (value == nullptr)
            return VI_ERROR_PARAMETER3;
        return busStatus(c.acquisition.module().in16(offset, *value));
    });
}

ViStatus vortuna_m_out16(ViSession s, ViUInt32 offset, ViUInt16 value) {
    // Written out instead of using join because the value is traced in hex, which std::to_string
    // does not give.
    const auto arguments = [&] { return std::to_string(offset) + ", " + hex(value); };
    return slotCall(CarrierFunction::MOut16, s, arguments, [&](SlotContext& c) {
        // The write comes first, since syncState has to see what this very write changed. The
        // state is synchronised even when the bus refused the write.
        const ViStatus status = busStatus(c.acquisition.module().out16(offset, value));
        // An EEPROM write cycle may have changed what the bench keeps; one it
        // could not keep is not reported as done.
        if (!c.state->bench.syncState()) {
            tk6v::sim::tellStateNotKept(c.state->bench.stateWarning());
            // An error of the write itself wins, as VISA errors are below zero: a misaligned
            // offset still returns VI_ERROR_INV_OFFSET. Only a write that went through has its
            // status replaced by kStatusStateNotKept.
            return status < VI_SUCCESS ? status : kStatusStateNotKept;
        }
        return status;
    });
}

ViStatus vortuna_m_sample_width(ViSession s, ViInt16 unit, ViInt16 words) {
    // statusOf gets the error that fits a refused value: words is the third argument. The other
    // setters hand over the number of their own value in the same way.
    return unitCall(CarrierFunction::MSampleWidth, s, unit, join(unit, words),
                    [&](auto& a) { return statusOf(a.setSampleWidth(words), VI_ERROR_PARAMETER3); });
}

ViStatus vortuna_m_handler(ViSession s, vortuna_event_fn handler) {
    const auto arguments = [&] { return std::string(handler == nullptr ? "null" : "function"); };
    return slotCall(CarrierFunction::MHandler, s, arguments, [&](SlotContext& c) {
        // Slots count from 1 and the owners from 0, so slot 1 uses handlerOwner[0].
        const auto index = static_cast<std::size_t>(c.slot - 1);
        if (handler == nullptr) {
            // The owner and the acquisition's function are cleared together, so no session stays
            // noted as the owner of a handler that is gone.
            c.state->handlerOwner[index] = VI_NULL;
            c.acquisition.setEventHandler(nullptr);
            return VI_SUCCESS;
        }
        // The function hears of events with the session it was installed on.
        c.state->handlerOwner[index] = c.mezzanine;
        // The function and the session are copied into the callback, which is kept by the
        // acquisition and called after this call has returned.
        c.acquisition.setEventHandler([handler, s](std::int32_t event) { handler(s, event); });
        return VI_SUCCESS;
    });
}

ViStatus vortuna_m_config_event(ViSession s, ViInt16 on) {
    return slotCall(CarrierFunction::MConfigEvent, s, join(on), [&](SlotContext& c) {
        // Only 0 and 1 are taken; 2 or -1 is refused and the setting stays as it was.
        if (on != 0 && on != 1)
            return VI_ERROR_PARAMETER2;
        c.acquisition.configEvent(on == 1);
        return VI_SUCCESS;
    });
}

// Answers with 1 or 0, the same two values that vortuna_m_config_event takes.
ViStatus vortuna_m_config_event_q(ViSession s, ViInt32 value, ViInt16* on) {
    return slotCall(CarrierFunction::MConfigEventQ, s, join(value), [&](SlotContext& c) {
        if (on == nullptr)
            return VI_ERROR_PARAMETER3;
        *on = c.acquisition.eventsOn() ? 1 : 0;
        return VI_SUCCESS;
    });
}

ViStatus vortuna_m_config_trigger(ViSession s, ViInt16 unit, ViInt32 trigger) {
    return unitCall(CarrierFunction::MConfigTrigger, s, unit, join(unit, trigger), [&](auto& a) {
        a.configTrigger(trigger);
        return VI_SUCCESS;
    });
}

ViStatus vortuna_m_config_trigger_q(ViSession s, ViInt16 unit, ViInt16* trigger) {
    return unitCall(CarrierFunction::MConfigTriggerQ, s, unit, join(unit), [&](auto& a) {
        if (trigger == nullptr)
            return VI_ERROR_PARAMETER3;
        *trigger = static_cast<ViInt16>(a.trigger());
        return VI_SUCCESS;
    });
}

ViStatus vortuna_m_mode(ViSession s, ViInt16 unit, ViInt16 mode) {
    return unitCall(CarrierFunction::MMode, s, unit, join(unit, mode),
                    [&](auto& a) { return statusOf(a.setMode(mode), VI_ERROR_PARAMETER3); });
}

ViStatus vortuna_m_mode_q(ViSession s, ViInt16 unit, ViInt16* mode) {
    return unitCall(CarrierFunction::MModeQ, s, unit, join(unit), [&](auto& a) {
        if (mode == nullptr)
            return VI_ERROR_PARAMETER3;
        *mode = a.mode();
        return VI_SUCCESS;
    });
}

ViStatus vortuna_m_block_size(ViSession s, ViInt16 unit, ViInt32 samples) {
    return unitCall(CarrierFunction::MBlockSize, s, unit, join(unit, samples),
                    [&](auto& a) { return statusOf(a.setBlockSize(samples), VI_ERROR_PARAMETER3); });
}

ViStatus vortuna_m_block_size_q(ViSession s, ViInt16 unit, ViInt32* samples) {
    return unitCall(CarrierFunction::MBlockSizeQ, s, unit, join(unit), [&](auto& a) {
        if (samples == nullptr)
            return VI_ERROR_PARAMETER3;
        *samples = a.blockSize();
        return VI_SUCCESS;
    });
}

ViStatus vortuna_m_packet_size(ViSession s, ViInt16 unit, ViInt32 samples) {
    return unitCall(CarrierFunction::MPacketSize, s, unit, join(unit, samples),
                    [&](auto& a) { return statusOf(a.setPacketSize(samples), VI_ERROR_PARAMETER3); });
}

ViStatus vortuna_m_packet_size_q(ViSession s, ViInt16 unit, ViInt32* samples) {
    return unitCall(CarrierFunction::MPacketSizeQ, s, unit, join(unit), [&](auto& a) {
        if (samples == nullptr)
            return VI_ERROR_PARAMETER3;
        *samples = a.packetSize();
        return VI_SUCCESS;
    });
}

ViStatus vortuna_m_trig_length(ViSession s, ViInt16 on) {
    // There is no unit argument here, so the call goes to slotCall directly and a refused value is
    // argument 2, not 3.
    return slotCall(CarrierFunction::MTrigLength, s, join(on),
                    [&](SlotContext& c) { return statusOf(c.acquisition.setTrigLength(on), VI_ERROR_PARAMETER2); });
}

ViStatus vortuna_m_alloc(ViSession s, ViInt16 unit, ViInt32 bytes, ViInt32* granted) {
    return unitCall(CarrierFunction::MAlloc, s, unit, join(unit, bytes), [&](auto& a) {
        // Checked before alloc runs, because alloc writes the granted size through a reference. A
        // missing pointer is argument 4, a refused size argument 3.
        if (granted == nullptr)
            return VI_ERROR_PARAMETER4;
        return statusOf(a.alloc(bytes, *granted), VI_ERROR_PARAMETER3);
    });
}

ViStatus vortuna_m_alloc_q(ViSession s, ViInt16 unit, ViInt32* bytes, ViInt32* address) {
    return unitCall(CarrierFunction::MAllocQ, s, unit, join(unit), [&](auto& a) {
        if (bytes == nullptr)
            return VI_ERROR_PARAMETER3;
        *bytes = a.allocatedBytes();
        // The address is optional: with a null pointer it is left out and the call still succeeds,
        // while bytes is required.
        if (address != nullptr)
            *address = a.allocatedAddress();
        return VI_SUCCESS;
    });
}

ViStatus vortuna_m_clock(ViSession s, ViInt16 unit, ViInt32 ticks) {
    return unitCall(CarrierFunction::MClock, s, unit, join(unit, ticks),
                    [&](auto& a) { return statusOf(a.setClock(ticks), VI_ERROR_PARAMETER3); });
}

ViStatus vortuna_m_first_delay(ViSession s, ViInt16 unit, ViInt32 ticks) {
    return unitCall(CarrierFunction::MFirstDelay, s, unit, join(unit, ticks),
                    [&](auto& a) { return statusOf(a.setFirstDelay(ticks), VI_ERROR_PARAMETER3); });
}

ViStatus vortuna_m_reset(ViSession s, ViInt16 unit) {
    return unitCall(CarrierFunction::MReset, s, unit, join(unit), [&](auto& a) {
        a.reset();
        return VI_SUCCESS;
    });
}

ViStatus vortuna_m_start(ViSession s, ViInt16 unit) {
    // Goes to slotCall rather than unitCall because it needs the bench as well as the acquisition,
    // so the check of the unit is repeated here.
    return slotCall(CarrierFunction::MStart, s, join(unit), [&](SlotContext& c) {
        if (unit != 0)
            return VI_ERROR_PARAMETER2;
        // What the bench tool changed meanwhile (calibrator, EEPROM) applies from here.
        if (!c.state->bench.reloadIfChanged())
            tk6v::sim::tellStateNotApplied(c.state->bench.stateWarning());
        // Runs even when the reload failed: that is told, but does not stop the acquisition from
        // starting.
        return statusOf(c.acquisition.start(), VI_ERROR_PARAMETER2);
    });
}

ViStatus vortuna_m_stop(ViSession s, ViInt16 unit) {
    return unitCall(CarrierFunction::MStop, s, unit, join(unit), [&](auto& a) {
        a.stop();
        return VI_SUCCESS;
    });
}

ViStatus vortuna_m_state(ViSession s, ViInt16 unit, ViInt16* acquiring) {
    return unitCall(CarrierFunction::MState, s, unit, join(unit), [&](auto& a) {
        if (acquiring == nullptr)
            return VI_ERROR_PARAMETER3;
        *acquiring = a.acquiring() ? 1 : 0;
        return VI_SUCCESS;
    });
}

ViStatus vortuna_m_howmuch_data_q(ViSession s, ViInt16 unit, ViInt32* samples) {
    return unitCall(CarrierFunction::MHowmuchDataQ, s, unit, join(unit), [&](auto& a) {
        if (samples == nullptr)
            return VI_ERROR_PARAMETER3;
        *samples = a.howMuchData();
        return VI_SUCCESS;
    });
}

ViStatus vortuna_m_read_last(ViSession s, void* buffer, ViInt32* a, ViInt32* b) {
    return slotCall(CarrierFunction::MReadLast, s, join(), [&](SlotContext& c) {
        if (buffer == nullptr)
            return VI_ERROR_PARAMETER2;
        // Read into a zeroed local sample first and then copied bytewise, as the caller's buffer
        // is untyped and need not be aligned for a sample. The caller must have room for sizeof
        // last bytes.
        tk6v::sim::RawSample last{};
        c.acquisition.readLast(last, a, b);
        std::memcpy(buffer, last.data(), sizeof last);
        return VI_SUCCESS;
    });
}

ViStatus vortuna_m_read_block(ViSession s, ViInt32 selector, ViInt32 count, void* buffer) {
    return slotCall(CarrierFunction::MReadBlock, s, join(selector, count), [&](SlotContext& c) {
        // A count of zero passes on to the acquisition. The count is judged before the buffer, so
        // a call with both wrong gets VI_ERROR_PARAMETER3. No buffer size is passed, so the buffer
        // must have room for what count asks for.
        if (count < 0)
            return VI_ERROR_PARAMETER3;
        if (buffer == nullptr)
            return VI_ERROR_PARAMETER4;
        return statusOf(c.acquisition.readBlock(selector, count, buffer), VI_ERROR_PARAMETER3);
    });
}

ViStatus vortuna_m_read_packet(ViSession s, ViInt32 selector, void* buffer, ViInt32* delivered) {
    return slotCall(CarrierFunction::MReadPacket, s, join(selector), [&](SlotContext& c) {
        if (buffer == nullptr)
            return VI_ERROR_PARAMETER3;
        if (delivered == nullptr)
            return VI_ERROR_PARAMETER4;
        *delivered = 0;
        // The count of delivered samples was set to 0 beforehand, so a refused read does not leave
        // the caller with an old number. Both pointers are checked by now, and a refusal is put
        // down to the selector, argument 2.
        return statusOf(c.acquisition.readPacket(selector, buffer, *delivered), VI_ERROR_PARAMETER2);
    });
}

} // namespace tk6v::vortuna::simulated
