#pragma once
// The simulated carrier library's calls by name, for the table handed to the
// dispatch and for measuring a call made without it.

#include "platform/vortuna/vortuna_functions.h"

namespace tk6v::vortuna::simulated {

#define TK6V_VORTUNA_DECLARE(name, params, args) ViStatus name params;
TK6V_VORTUNA_FUNCTIONS(TK6V_VORTUNA_DECLARE)
#undef TK6V_VORTUNA_DECLARE

} // namespace tk6v::vortuna::simulated
