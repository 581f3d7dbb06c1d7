#pragma once
// The attributes this VISA serves: the type each value has (the width written
// through viGetAttribute's pointer), whether it can be set, and which objects
// carry it. An attribute the object does not carry is VI_ERROR_NSUP_ATTR.

#include <array>
#include <cstdint>
#include <optional>

#include "visa.h"

namespace tk6v::visa {

enum class AttrType : std::uint8_t {
    UInt16, // ViUInt16
    Int16,  // ViInt16
    UInt32, // ViUInt32, ViAccessMode
    UInt64, // ViUInt64
    Text,   // ViChar[256]
};

// Which objects carry an attribute: bit (1 << interface type) for instrument
// sessions, plus the manager's bit.
using CarrierMask = std::uint32_t;
inline constexpr CarrierMask intfBit(int intf) {
    return CarrierMask{1} << intf;
}
inline constexpr CarrierMask kManagerBit = CarrierMask{1} << 31;
inline constexpr CarrierMask kEveryInterface = intfBit(VI_INTF_GPIB) | intfBit(VI_INTF_VXI) |
                                               intfBit(VI_INTF_GPIB_VXI) | intfBit(VI_INTF_ASRL) |
                                               intfBit(VI_INTF_PXI) | intfBit(VI_INTF_TCPIP) | intfBit(VI_INTF_USB);
inline constexpr CarrierMask kVxiLike = intfBit(VI_INTF_VXI) | intfBit(VI_INTF_GPIB_VXI);
// A 32-bit VISA serves no 64-bit user value.
inline constexpr CarrierMask kUserData64Carriers = sizeof(void*) > 4 ? kEveryInterface | kManagerBit : 0;

struct AttrInfo {
    ViAttr id;
    AttrType type;
    bool writable;
    CarrierMask carriers;
};

inline constexpr std::array<AttrInfo, 13> kAttributes = {{
    {VI_ATTR_RSRC_NAME, AttrType::Text, false, kEveryInterface},
    {VI_ATTR_RSRC_LOCK_STATE, AttrType::UInt32, false, kEveryInterface},
    {VI_ATTR_USER_DATA_32, AttrType::UInt32, true, kEveryInterface | kManagerBit},
    {VI_ATTR_USER_DATA_64, AttrType::UInt64, true, kUserData64Carriers},
    {VI_ATTR_TMO_VALUE, AttrType::UInt32, true, kEveryInterface | kManagerBit},
    {VI_ATTR_INTF_TYPE, AttrType::UInt16, false, kEveryInterface},
    {VI_ATTR_INTF_NUM, AttrType::UInt16, false, kEveryInterface},
    {VI_ATTR_SLOT, AttrType::Int16, false, kVxiLike | intfBit(VI_INTF_PXI)},
    {VI_ATTR_MANF_ID, AttrType::UInt16, false, kVxiLike | intfBit(VI_INTF_PXI) | intfBit(VI_INTF_USB)},
    {VI_ATTR_MODEL_CODE, AttrType::UInt16, false, kVxiLike | intfBit(VI_INTF_PXI) | intfBit(VI_INTF_USB)},
    {VI_ATTR_MAINFRAME_LA, AttrType::Int16, false, kVxiLike},
    {VI_ATTR_VXI_LA, AttrType::Int16, false, kVxiLike},
    {VI_ATTR_TCPIP_ADDR, AttrType::Text, false, intfBit(VI_INTF_TCPIP)},
}};

inline constexpr std::optional<AttrInfo> findAttribute(ViAttr id) {
    for (const AttrInfo& a : kAttributes)
        if (a.id == id)
            return a;
    return std::nullopt;
}

// The text attributes fill a buffer of this many bytes, the terminator included.
inline constexpr std::size_t kAttrTextSize = 256;

} // namespace tk6v::visa
