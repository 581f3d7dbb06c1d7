#pragma once
// Which VISA serves the calls of visa.h: the simulated bench (sim/visa) until
// the program chooses otherwise, or the library installed on the machine,
// loaded at run time (platform/visa/backend.h). A new backend is one more
// table of these functions.

#include <string>
#include <vector>

#include "platform/visa/backend.h"
#include "platform/visa/visa_functions.h"

namespace tk6v::visa {

struct Functions {
#define TK6V_VISA_FIELD(name, params, args) ViStatus(*name) params;
    TK6V_VISA_FUNCTIONS(TK6V_VISA_FIELD)
#undef TK6V_VISA_FIELD
};

// Names the library file to load instead of the usual ones.
inline constexpr const char* kLibraryVariable = "TK6V_VISA_LIBRARY";

const Functions& simulatedFunctions();
platform::Backend<Functions>& backend();
// The file TK6V_VISA_LIBRARY names, else the usual names of an installed VISA.
std::vector<std::string> systemLibraryNames();

} // namespace tk6v::visa
