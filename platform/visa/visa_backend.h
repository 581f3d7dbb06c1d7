#pragma once
// Which VISA serves the calls of visa.h. The simulated bench (sim/visa) serves
// them until the program chooses otherwise; useSystem switches to the VISA
// library installed on the machine, loaded at run time and resolved function by
// function. A new backend is one more table of these functions.

#include <string>
#include <vector>

#include "platform/visa/visa_functions.h"

namespace tk6v::visa {

struct Functions {
#define TK6V_VISA_FIELD(name, params, args) ViStatus(*name) params;
    TK6V_VISA_FUNCTIONS(TK6V_VISA_FIELD)
#undef TK6V_VISA_FIELD
};

// Names the VISA library file to load instead of the usual ones.
inline constexpr const char* kLibraryVariable = "TK6V_VISA_LIBRARY";

// The simulated bench's VISA.
const Functions& simulatedFunctions();

// The library files tried in order: the file TK6V_VISA_LIBRARY names, else the
// usual names of an installed VISA on Linux, found along the loader's search path.
std::vector<std::string> systemLibraryNames();

// Loads the first of the files that exists and resolves every function. On a
// failure the calls stay where they were and the answer is the one-line reason
// ("VISA library libvisa.so.0 has no function viVQueryf"); empty on success.
std::string useSystem(const std::vector<std::string>& libraryNames);
void useSimulated();
bool usesSimulated();

// The functions in use; the dispatch functions of visa.h call through it.
const Functions& activeFunctions();

} // namespace tk6v::visa
