/*
 * Searches VISA for instrument resources, opens each in turn and keeps those that identify
 * themselves as a known carrier. FindVISAinstruments drives the search, and readCarrier chooses by
 * interface type between reading VXI attributes and asking for *IDN?. Accepted records gather in a
 * temporary array and replace the global table after the whole search has succeeded, so a failed
 * scan leaves the earlier table as it was. One buffer serves in turn as search result,
 * identification reply and address text, so what is needed from it must be copied out before the
 * next use.
 */
#include "app/si/instruments.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "platform/text/cp1251.h"

using namespace tk6v::literals;

InstrRecord Instruments[kMaxInstruments];
InstrRecord* CurrentInstr = nullptr;

namespace {

constexpr ViConstString kSearchExpr = "?*INSTR";
constexpr ViConstString kIdnQuery = "*IDN?\n";
// The reply is read into the 256-character search buffer; "%#t" passes its size.
constexpr ViConstString kIdnReplyFmt = "%#t";
constexpr ViUInt32 kLockTimeoutMs = 2000;
// Exclusive limit: slots 0 to 12 pass the VXI check, and slot 0 is dropped later when the table is
// filled.
constexpr ViUInt16 kSlotLimit = 13;
// Clears the top four bits, so a reported 0xF10D matches kModelKb, 0x10D. A masked code can never
// equal kModelBox, which lies above the mask.
constexpr ViUInt16 kModelMask = 0x0FFF;
// A box has no crate slot. This value is not 0, so the final copy keeps the box, and it lies
// outside the range accepted for VXI.
constexpr ViUInt16 kBoxSlot = 255;
constexpr ViInt16 kBoxLogicalAddr = 255;

constexpr std::string_view kBoxIdPrefix = "QUORVANTIS,VORTUNA";
// The serial number follows the prefix and one separator.
constexpr std::size_t kSerialAt = kBoxIdPrefix.size() + 1;

// Each format must take an unsigned, an int and a string in that order, because readVxiCarrier
// passes the same arguments to whichever one it finds.
struct VxiModel {
    ViUInt16 code;
    const char* descrFmt;
};
constexpr VxiModel kVxiModels[] = {
    {kModelKb, "К.Б.  Л.А.крейта:0x%02X, слот:%d\n(%s)"_cp1251},
    {kModelKbr, "К.Б.Р.  Л.А.крейта:0x%02X, слот:%d\n(%s)"_cp1251},
    {kModelKbs, "К.Б.С.  Л.А.крейта:0x%02X, слот:%d\n(%s)"_cp1251},
};
const char* const kLxiDescrFmt = "RondaQ, LXI (%s, №:%s)"_cp1251;
const char* const kUsbDescrFmt = "RondaQ, USB (№:%s)"_cp1251;

// Closes a VISA object when the scope ends, whichever way it ends.
class VisaObject {
public:
    VisaObject() = default;
    ~VisaObject() {
        if (object_ != VI_NULL)
            viClose(object_);
    }
    // A copy would close the same handle twice.
    VisaObject(const VisaObject&) = delete;
    VisaObject& operator=(const VisaObject&) = delete;
    ViObject* out() { return &object_; }
    ViObject get() const { return object_; }

private:
    ViObject object_ = VI_NULL;
};

template <std::size_t N>
void copyText(ViChar (&to)[N], std::string_view from) {
    const std::size_t n = std::min(from.size(), N - 1);
    if (n > 0)
        std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

// The reply's line terminator ends the message; it is not part of its last field.
std::string_view trimTerminator(std::string_view reply) {
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r'))
        reply.remove_suffix(1);
    return reply;
}

bool readVxiCarrier(ViSession vi, InstrRecord& rec, std::string_view name) {
    ViUInt16 slot = 0;
    if (viGetAttribute(vi, VI_ATTR_SLOT, &slot) != VI_SUCCESS || slot >= kSlotLimit)
        return false;
    ViUInt16 manfId = 0;
    if (viGetAttribute(vi, VI_ATTR_MANF_ID, &manfId) < VI_SUCCESS || manfId != carrierManfId)
        return false;
    rec.vxiSlot = slot;
    copyText(rec.rsrcName, name);
    // An attribute that cannot be read leaves the zero of the clean record. A model code of 0 then
    // matches no model and the resource is rejected.
    viGetAttribute(vi, VI_ATTR_MAINFRAME_LA, &rec.mainframeLA);
    viGetAttribute(vi, VI_ATTR_VXI_LA, &rec.logicalAddr);
    viGetAttribute(vi, VI_ATTR_MODEL_CODE, &rec.modelCode);
    rec.modelCode &= kModelMask;
    const auto model = std::find_if(std::begin(kVxiModels), std::end(kVxiModels),
                                    [&](const VxiModel& m) { return m.code == rec.modelCode; });
    if (model == std::end(kVxiModels))
        return false;
    // The address is a signed 16-bit value. Without the inner cast, -1 would be widened and print
    // as 0xFFFFFFFF instead of 0xFFFF.
    std::snprintf(rec.descr, sizeof rec.descr, model->descrFmt,
                  static_cast<unsigned>(static_cast<ViUInt16>(rec.mainframeLA)), static_cast<int>(rec.vxiSlot),
                  rec.rsrcName);
    return true;
}

bool readBox(ViSession vi, InstrRecord& rec, std::string_view name, ViChar (&buffer)[VI_FIND_BUFLEN]) {
    copyText(rec.rsrcName, name);
    viLock(vi, VI_EXCLUSIVE_LOCK, kLockTimeoutMs, VI_NULL, VI_NULL);
    // Drops what an earlier exchange may have left, which could otherwise be read as the answer to
    // *IDN?.
    viClear(vi);
    buffer[0] = '\0';
    ViInt32 size = VI_FIND_BUFLEN;
    const ViStatus query = viQueryf(vi, kIdnQuery, kIdnReplyFmt, &size, buffer);
    viUnlock(vi);
    // A reply that fills the buffer may come without a terminator, and the view made next relies
    // on one.
    buffer[VI_FIND_BUFLEN - 1] = '\0';
    const std::string_view reply = trimTerminator(buffer);
    if (query < VI_SUCCESS || !reply.starts_with(kBoxIdPrefix))
        return false;

    // If ",123,2.1" follows the prefix, fields is "123,2.1", the serial number "123" and the
    // revision "2.1". A reply that ends with the prefix gives empty fields and the revision "n/a".
    const std::string_view fields = reply.size() > kSerialAt ? reply.substr(kSerialAt) : std::string_view{};
    const std::string_view serial = fields.substr(0, fields.find(','));
    copyText(rec.serialNum, serial);
    const std::size_t serialLen = std::strlen(rec.serialNum);
    // The length is that of the stored copy. A serial number cut to 31 characters has no comma at
    // this position, so the revision becomes "n/a".
    if (serialLen < fields.size() && fields[serialLen] == ',') {
        const std::string_view rest = fields.substr(serialLen + 1);
        copyText(rec.revision, rest.substr(0, rest.find(',')));
    } else {
        copyText(rec.revision, "n/a");
    }

    if (rec.intfType == VI_INTF_TCPIP) {
        // The buffer is reused for the address, so reply, fields and serial, which are views into
        // it, must not be used from here on.
        buffer[0] = '\0';
        viGetAttribute(vi, VI_ATTR_TCPIP_ADDR, buffer);
        buffer[VI_FIND_BUFLEN - 1] = '\0';
        std::snprintf(rec.descr, sizeof rec.descr, kLxiDescrFmt, buffer, rec.serialNum);
    } else {
        std::snprintf(rec.descr, sizeof rec.descr, kUsbDescrFmt, rec.serialNum);
    }
    rec.modelCode = kModelBox;
    rec.vxiSlot = kBoxSlot;
    rec.logicalAddr = kBoxLogicalAddr;
    return true;
}

// Reads one resource into rec; true when it is a carrier of ours.
bool readCarrier(ViSession rm, const std::string& name, InstrRecord& rec, ViChar (&buffer)[VI_FIND_BUFLEN]) {
    // A name that does not fit the record would make the carrier library open another resource.
    if (name.size() >= sizeof rec.rsrcName)
        return false;
    VisaObject vi;
    if (viOpen(rm, name.c_str(), VI_NO_LOCK, VI_TMO_IMMEDIATE, vi.out()) != VI_SUCCESS)
        return false;
    if (viGetAttribute(vi.get(), VI_ATTR_INTF_TYPE, &rec.intfType) < VI_SUCCESS)
        return false;
    switch (rec.intfType) {
    case VI_INTF_VXI:
    case VI_INTF_GPIB_VXI: return readVxiCarrier(vi.get(), rec, name);
    case VI_INTF_TCPIP:
    case VI_INTF_USB: return readBox(vi.get(), rec, name, buffer);
    default: return false;
    }
}

} // namespace

int FindVISAinstruments() {
    VisaObject rm;
    ViStatus status = viOpenDefaultRM(rm.out());
    if (status < VI_SUCCESS)
        return status;

    ViChar buffer[VI_FIND_BUFLEN] = {};
    // Declared after rm, so the search list is closed before the session it belongs to.
    VisaObject list;
    ViUInt32 matches = 0;
    status = viFindRsrc(rm.get(), kSearchExpr, list.out(), &matches, buffer);
    // VISA reports a search without matches as an error too, so that case returns a negative
    // status, not 0.
    if (status < VI_SUCCESS)
        return status;

    std::unique_ptr<InstrRecord[]> found(new (std::nothrow) InstrRecord[kMaxInstruments]());
    if (!found)
        return VI_ERROR_ALLOC;

    std::size_t counted = 0;
    for (ViUInt32 k = 0; k < matches && counted < kMaxInstruments; ++k) {
        buffer[VI_FIND_BUFLEN - 1] = '\0';
        // Copied because readBox overwrites the buffer that holds the name.
        const std::string name = buffer;
        InstrRecord& rec = found[counted];
        // Each resource starts from a clean record, so a skipped one leaves nothing behind.
        rec = InstrRecord{};
        if (readCarrier(rm.get(), name, rec, buffer))
            ++counted;
        // viFindRsrc has already delivered the first name, so three matches need two further
        // calls.
        if (k + 1 < matches) {
            status = viFindNext(list.get(), buffer);
            if (status < VI_SUCCESS)
                return status;
        }
    }

    std::fill(std::begin(Instruments), std::end(Instruments), InstrRecord{});
    int stored = 0;
    for (std::size_t i = 0; i < counted; ++i) {
        // stored advances separately from i to leave no gaps: records with slots 3, 0 and 5 fill
        // entries 0 and 1, and 2 is returned.
        if (found[i].vxiSlot == 0)
            continue;
        Instruments[stored] = found[i];
        Instruments[stored].baseHandle = VI_NULL;
        ++stored;
    }
    return stored;
}
