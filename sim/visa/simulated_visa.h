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

} // namespace tk6v::visa::simulated
