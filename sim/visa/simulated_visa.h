#pragma once
// The simulated bench's VISA operations by name, for the simulated carrier
// library, which opens its sessions on the same bench whatever backend the
// program uses.

#include "platform/visa/visa_functions.h"

namespace tk6v::visa::simulated {

#define TK6V_VISA_DECLARE(name, params, args) ViStatus name params;
TK6V_VISA_FUNCTIONS(TK6V_VISA_DECLARE)
#undef TK6V_VISA_DECLARE

} // namespace tk6v::visa::simulated
