#pragma once
// Which carrier library serves the calls of vortuna.h: the simulated bench (sim/vortuna) until
// the program chooses otherwise, or the library installed on the machine,
// loaded at run time (platform/visa/backend.h). A new backend is one more
// table of these functions.

#include <string>
#include <vector>

#include "platform/visa/backend.h"
#include "platform/vortuna/vortuna_functions.h"

namespace tk6v::vortuna {

struct Functions {
#define TK6V_VORTUNA_FIELD(name, params, args) ViStatus(*name) params;
    TK6V_VORTUNA_FUNCTIONS(TK6V_VORTUNA_FIELD)
#undef TK6V_VORTUNA_FIELD
};

// Names the library file to load instead of the usual ones.
inline constexpr const char* kLibraryVariable = "TK6V_CARRIER_LIBRARY";

const Functions& simulatedFunctions();
platform::Backend<Functions>& backend();
// The file TK6V_CARRIER_LIBRARY names, else the maker's library under its usual names.
std::vector<std::string> systemLibraryNames();

} // namespace tk6v::vortuna
