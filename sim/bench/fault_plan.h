#pragma once
// Faults of the carrier library and of VISA that the bench can be told to
// produce: a chosen call fails with a chosen status, on its n-th call or on
// every call, and a carrier box can be made to ignore the identification query.
// The carrier-library and VISA stand-ins ask the plan before they do the work
// of each call.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tk6v::sim {

enum class CarrierFunction : std::uint8_t {
    Init,
    Close,
    MemQ,
    ErrorMessage,
    MTypeQ,
    MInit,
    MClose,
    MSetAttribute,
    MGetAttribute,
    MIn16,
    MOut16,
    MSampleWidth,
    MHandler,
    MConfigEvent,
    MConfigEventQ,
    MConfigTrigger,
    MConfigTriggerQ,
    MMode,
    MModeQ,
    MBlockSize,
    MBlockSizeQ,
    MPacketSize,
    MPacketSizeQ,
    MTrigLength,
    MAlloc,
    MAllocQ,
    MClock,
    MFirstDelay,
    MReset,
    MStart,
    MStop,
    MState,
    MHowmuchDataQ,
    MReadLast,
    MReadBlock,
    MReadPacket,
    // The VISA operations, after the carrier library's so that stored plans
    // keep their meaning.
    ViOpenDefaultRM,
    ViFindRsrc,
    ViFindNext,
    ViOpen,
    ViClose,
    ViGetAttribute,
    ViSetAttribute,
    ViLock,
    ViUnlock,
    ViClear,
    ViQueryf,
    ViWrite,
    ViRead,
};

// The functions' own names, in the order of CarrierFunction.
inline constexpr std::array<std::string_view, 49> kCarrierFunctionNames = {
    "vortuna_init",
    "vortuna_close",
    "vortuna_mem_q",
    "vortuna_error_message",
    "vortuna_m_type_q",
    "vortuna_m_init",
    "vortuna_m_close",
    "vortuna_m_set_attribute",
    "vortuna_m_get_attribute",
    "vortuna_m_in16",
    "vortuna_m_out16",
    "vortuna_m_sample_width",
    "vortuna_m_handler",
    "vortuna_m_config_event",
    "vortuna_m_config_event_q",
    "vortuna_m_config_trigger",
    "vortuna_m_config_trigger_q",
    "vortuna_m_mode",
    "vortuna_m_mode_q",
    "vortuna_m_block_size",
    "vortuna_m_block_size_q",
    "vortuna_m_packet_size",
    "vortuna_m_packet_size_q",
    "vortuna_m_trig_length",
    "vortuna_m_alloc",
    "vortuna_m_alloc_q",
    "vortuna_m_clock",
    "vortuna_m_first_delay",
    "vortuna_m_reset",
    "vortuna_m_start",
    "vortuna_m_stop",
    "vortuna_m_state",
    "vortuna_m_howmuch_data_q",
    "vortuna_m_read_last",
    "vortuna_m_read_block",
    "vortuna_m_read_packet",
    "viOpenDefaultRM",
    "viFindRsrc",
    "viFindNext",
    "viOpen",
    "viClose",
    "viGetAttribute",
    "viSetAttribute",
    "viLock",
    "viUnlock",
    "viClear",
    "viQueryf",
    "viWrite",
    "viRead",
};
static_assert(kCarrierFunctionNames.size() == static_cast<std::size_t>(CarrierFunction::ViRead) + 1);

std::string_view callName(CarrierFunction call);
constexpr bool isVisaCall(CarrierFunction call) {
    return call >= CarrierFunction::ViOpenDefaultRM;
}
// Whether the call can name a slot: the vortuna_m_ calls do, the others work on
// the carrier alone or are VISA calls, so a fault restricted to a slot would
// never fire on them.
constexpr bool namesSlot(CarrierFunction call) {
    return call >= CarrierFunction::MTypeQ && !isVisaCall(call);
}
// The call with that function name; the "vortuna_" prefix of a carrier call
// may be left out.
std::optional<CarrierFunction> callByName(std::string_view name);

struct CallFault {
    CarrierFunction call = CarrierFunction::Init;
    std::int32_t status = 0; // negative: an error, positive: a warning
    // 0: every matching call fails; n: only the n-th matching call after the
    // plan was set (or reloaded) fails.
    std::uint32_t nth = 0;
    // Restricts the fault to one carrier (its resource string); empty: any. A
    // VISA fault so restricted fires on the calls on sessions of that resource
    // and on the opens of it, never on the calls on a resource manager.
    std::string carrier;
    // Restricts the fault to the calls on one slot 1..4; 0: any call. A fault
    // restricted to a slot never fires on a call that names no slot.
    int slot = 0;

    bool operator==(const CallFault&) const = default;
};

// The status of a call the plan let go ahead: a planned warning takes the
// place of its success, an error of its own stands.
constexpr std::int32_t withPlannedWarning(std::int32_t planned, std::int32_t status) {
    return status == 0 && planned > 0 ? planned : status;
}

class FaultPlan {
public:
    // Counts the call and answers the status it must fail with, or 0 to go on.
    // carrier is empty for a call that names no carrier of the bench, slot 0
    // for one that names no slot (the calls made on the carrier session); such
    // a call meets only the faults that do not restrict that.
    std::int32_t onCall(CarrierFunction call, std::string_view carrier, int slot);

    const std::vector<CallFault>& faults() const { return faults_; }
    bool isSilent(std::string_view resource) const;
    const std::vector<std::string>& silentBoxes() const { return silent_; }

    // Replaces the plan (call counts start afresh).
    void assign(std::vector<CallFault> faults, std::vector<std::string> silent);

    bool operator==(const FaultPlan& o) const { return faults_ == o.faults_ && silent_ == o.silent_; }

private:
    std::vector<CallFault> faults_;
    std::vector<std::uint32_t> counts_; // matching calls seen, one per fault
    std::vector<std::string> silent_;
};

} // namespace tk6v::sim
