#pragma once
// Which carrier library serves the calls of vortuna.h. The simulated bench
// (sim/vortuna) serves them until the program chooses otherwise; useSystem
// switches to the maker's library installed on the machine, loaded at run time
// and resolved function by function. A new backend is one more table of these
// functions.

#include <string>
#include <vector>

#include "platform/vortuna/vortuna_functions.h"

namespace tk6v::vortuna {

struct Functions {
#define TK6V_VORTUNA_FIELD(name, params, args) ViStatus(*name) params;
    TK6V_VORTUNA_FUNCTIONS(TK6V_VORTUNA_FIELD)
#undef TK6V_VORTUNA_FIELD
};

// Names the carrier library file to load instead of the usual ones.
inline constexpr const char* kLibraryVariable = "TK6V_CARRIER_LIBRARY";

// The simulated bench's carrier library.
const Functions& simulatedFunctions();

// The library files tried in order: the file TK6V_CARRIER_LIBRARY names, else
// the maker's library under its Linux names, found along the loader's search path.
std::vector<std::string> systemLibraryNames();

// Loads the first of the files that exists and resolves every function. On a
// failure the calls stay where they were and the answer is the one-line reason
// ("carrier library libvortuna_32.so has no function vortuna_m_clock"); empty on success.
std::string useSystem(const std::vector<std::string>& libraryNames);
void useSimulated();
bool usesSimulated();

// The functions in use; the dispatch functions of vortuna.h call through it.
const Functions& activeFunctions();

} // namespace tk6v::vortuna
