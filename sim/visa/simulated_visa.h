#pragma once
// The simulated bench's VISA operations by name, for the simulated carrier
// library, which opens its sessions on the same bench whatever backend the
// program uses, and for the VISA library other programs load.

#include "platform/visa/visa_functions.h"

namespace tk6v::visa::simulated {

#define TK6V_VISA_DECLARE(name, params, args) ViStatus name params;
TK6V_VISA_FUNCTIONS(TK6V_VISA_DECLARE)
#undef TK6V_VISA_DECLARE

// The formatted writes and reads beyond the program's own calls, which the
// simulated bench's VISA library serves to other programs.
ViStatus viVPrintf(ViSession vi, ViConstString writeFmt, ViVAList params);
ViStatus viVScanf(ViSession vi, ViConstString readFmt, ViVAList params);

// The name and meaning of each completion and error code this VISA returns;
// any other code is VI_WARN_UNKNOWN_STATUS with a text naming it.
ViStatus viStatusDesc(ViObject object, ViStatus status, ViChar desc[]);

// The status of the exception being handled, its reason told once on standard
// error: no exception may leave a VISA or carrier-library call. A state file
// that cannot be written is VI_ERROR_IO (the device took the message, but what
// it did could not be kept), exhausted memory VI_ERROR_ALLOC, anything else
// VI_ERROR_SYSTEM_ERROR. Only to be called inside a catch block.
ViStatus statusOfCurrentException() noexcept;

// Runs work, turning an exception into its status.
template <typename Work>
ViStatus guarded(Work&& work) noexcept {
    try {
        return work();
    } catch (...) {
        return statusOfCurrentException();
    }
}

} // namespace tk6v::visa::simulated
