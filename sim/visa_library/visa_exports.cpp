// The standard VISA names of libtk6v-visa-sim.so, each served from the
// simulated bench of this library (the bench file and state file the
// environment names, as for the program).

#include <cstdarg>

#include "sim/visa/simulated_visa.h"
#include "sim/visa_library/events.h"
#include "sim/visa_library/library_entries.h"
#include "sim/visa_library/resource_attributes.h"
#include "sim/visa_library/resource_names.h"

namespace simulated = tk6v::visa::simulated;
namespace library = tk6v::visa::library;

extern "C" {

// The simulated:: qualifier matters here and in the wrappers below: this function carries the same
// name at global scope, so an unqualified call would call itself without end.
TK6V_LIBRARY_EXPORT ViStatus viOpenDefaultRM(ViSession* rm) {
    return simulated::viOpenDefaultRM(rm);
}

TK6V_LIBRARY_EXPORT ViStatus viFindRsrc(ViSession rm, ViConstString expr, ViFindList* list, ViUInt32* count,
                                        ViChar desc[]) {
    return simulated::viFindRsrc(rm, expr, list, count, desc);
}

TK6V_LIBRARY_EXPORT ViStatus viFindNext(ViFindList list, ViChar desc[]) {
    return simulated::viFindNext(list, desc);
}

TK6V_LIBRARY_EXPORT ViStatus viParseRsrc(ViSession rm, ViConstRsrc name, ViUInt16* intfType, ViUInt16* intfNum) {
    // An exception must not cross the C boundary, so guarded turns it into a status. The three
    // null pointers stand for the outputs only viParseRsrcEx has, so parseResource must go on
    // accepting null for them.
    return simulated::guarded(
        [&] { return library::parseResource(rm, name, intfType, intfNum, nullptr, nullptr, nullptr); });
}

TK6V_LIBRARY_EXPORT ViStatus viParseRsrcEx(ViSession rm, ViConstRsrc name, ViUInt16* intfType, ViUInt16* intfNum,
                                           ViChar rsrcClass[], ViChar expandedUnaliasedName[], ViChar aliasIfExists[]) {
    // Shares parseResource with viParseRsrc, so both names report the same interface type and
    // number for a resource. A change to the parser shows in both.
    return simulated::guarded([&] {
        return library::parseResource(rm, name, intfType, intfNum, rsrcClass, expandedUnaliasedName, aliasIfExists);
    });
}

TK6V_LIBRARY_EXPORT ViStatus viOpen(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout,
                                    ViSession* vi) {
    return simulated::viOpen(rm, name, mode, timeout, vi);
}

TK6V_LIBRARY_EXPORT ViStatus viClose(ViObject object) {
    return simulated::viClose(object);
}

TK6V_LIBRARY_EXPORT ViStatus viGetAttribute(ViObject object, ViAttr attr, void* value) {
    // Goes to the library layer, not to simulated::viGetAttribute, which the carrier code calls
    // directly; what changes in library::getAttribute does not reach those calls. The type behind
    // value depends on attr, so the caller has to pass a variable of the width that attribute has.
    return simulated::guarded([&] { return library::getAttribute(object, attr, value); });
}

TK6V_LIBRARY_EXPORT ViStatus viSetAttribute(ViObject object, ViAttr attr, ViAttrState value) {
    return simulated::guarded([&] { return library::setAttribute(object, attr, value); });
}

TK6V_LIBRARY_EXPORT ViStatus viStatusDesc(ViObject object, ViStatus status, ViChar desc[]) {
    // The guard sits here because the function it calls is shared: vortuna_error_message calls
    // simulated::viStatusDesc directly, from inside the guard of its own table entry.
    return simulated::guarded([&] { return simulated::viStatusDesc(object, status, desc); });
}

TK6V_LIBRARY_EXPORT ViStatus viLock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout, ViConstKeyId requestedKey,
                                    ViChar accessKey[]) {
    return simulated::viLock(vi, lockType, timeout, requestedKey, accessKey);
}

TK6V_LIBRARY_EXPORT ViStatus viUnlock(ViSession vi) {
    return simulated::viUnlock(vi);
}

TK6V_LIBRARY_EXPORT ViStatus viClear(ViSession vi) {
    return simulated::viClear(vi);
}

TK6V_LIBRARY_EXPORT ViStatus viRead(ViSession vi, ViBuf buf, ViUInt32 count, ViUInt32* retCount) {
    return simulated::viRead(vi, buf, count, retCount);
}

TK6V_LIBRARY_EXPORT ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 count, ViUInt32* retCount) {
    return simulated::viWrite(vi, buf, count, retCount);
}

TK6V_LIBRARY_EXPORT ViStatus viVPrintf(ViSession vi, ViConstString writeFmt, ViVAList params) {
    // Once a callee has read arguments from params, its value is indeterminate for the caller, who
    // may only end it or start it again.
    return simulated::viVPrintf(vi, writeFmt, params);
}

TK6V_LIBRARY_EXPORT ViStatus viPrintf(ViSession vi, ViConstString writeFmt, ...) {
    // C++ cannot pass an ellipsis on, so the arguments are gathered in a va_list and handed to the
    // same function viVPrintf uses.
    va_list params;
    va_start(params, writeFmt);
    // The status is held in a local so that va_end runs before the return; each va_start needs its
    // va_end in the same function.
    const ViStatus status = simulated::viVPrintf(vi, writeFmt, params);
    va_end(params);
    return status;
}

TK6V_LIBRARY_EXPORT ViStatus viVScanf(ViSession vi, ViConstString readFmt, ViVAList params) {
    return simulated::viVScanf(vi, readFmt, params);
}

TK6V_LIBRARY_EXPORT ViStatus viScanf(ViSession vi, ViConstString readFmt, ...) {
    va_list params;
    va_start(params, readFmt);
    // The variable arguments are the addresses the parsed values are written to, and each must
    // match the type its conversion in readFmt asks for.
    const ViStatus status = simulated::viVScanf(vi, readFmt, params);
    va_end(params);
    return status;
}

TK6V_LIBRARY_EXPORT ViStatus viVQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ViVAList params) {
    return simulated::viVQueryf(vi, writeFmt, readFmt, params);
}

TK6V_LIBRARY_EXPORT ViStatus viQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ...) {
    va_list params;
    // Starts after readFmt, the last named parameter. One list serves both formats: the values for
    // writeFmt come first, then the addresses for readFmt, so "CH%d\n" with "%lf" takes an int
    // followed by a double pointer.
    va_start(params, readFmt);
    const ViStatus status = simulated::viVQueryf(vi, writeFmt, readFmt, params);
    va_end(params);
    return status;
}

TK6V_LIBRARY_EXPORT ViStatus viEnableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism,
                                           ViEventFilter context) {
    return simulated::guarded([&] { return library::enableEvent(vi, eventType, mechanism, context); });
}

TK6V_LIBRARY_EXPORT ViStatus viDisableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism) {
    return simulated::guarded([&] { return library::disableEvent(vi, eventType, mechanism); });
}

TK6V_LIBRARY_EXPORT ViStatus viDiscardEvents(ViSession vi, ViEventType eventType, ViUInt16 mechanism) {
    return simulated::guarded([&] { return library::discardEvents(vi, eventType, mechanism); });
}

const tk6v::vortuna::Functions* tk6v_visa_sim_carrier_functions() {
    // The table is a function-local static, so the pointer stays good for as long as the library
    // is loaded and the caller must not free it.
    return &tk6v::vortuna::simulatedFunctions();
}

void tk6v_visa_sim_use_clock(tk6v::clock::Clock* clock) {
    tk6v::clock::install(clock);
}

} // extern "C"
