// The calls of vortuna.h, each handed to the backend in use.

#include "platform/visa/backend.h"
#include "platform/vortuna/vortuna_backend.h"

namespace tk6v::vortuna {
namespace {

// Each row becomes one lookup joined by &&, so a single missing function rejects the library and
// later rows are not tried.
bool resolveAll(const platform::SharedLibrary& library, Functions& f, std::string& error) {
#define TK6V_VORTUNA_RESOLVE(name, params, args) library.resolve(#name, f.name, error)&&
    return TK6V_VORTUNA_FUNCTIONS(TK6V_VORTUNA_RESOLVE) true;
#undef TK6V_VORTUNA_RESOLVE
}

} // namespace

platform::Backend<Functions>& backend() {
    // The word "carrier" opens the messages, as in "carrier library libvortuna.so has no function
    // vortuna_init".
    static platform::Backend<Functions> b("carrier", simulatedFunctions(), resolveAll);
    return b;
}

std::vector<std::string> systemLibraryNames() {
#ifdef _WIN32
    return platform::libraryNames(kLibraryVariable, {"vortuna_64.dll", "vortuna_32.dll"});
#else
    // Tried in this order, unless the variable is set: then its file is the only candidate, with
    // no fallback to these.
    return platform::libraryNames(kLibraryVariable, {"libvortuna_32.so", "libvortuna.so"});
#endif
}

} // namespace tk6v::vortuna

extern "C" {

// For vortuna_close this yields a function that returns active().vortuna_close (carrier), so
// callers link to a fixed name while the table behind it can change.
#define TK6V_VORTUNA_FORWARD(name, params, args)                                                                       \
    ViStatus name params {                                                                                             \
        return tk6v::vortuna::backend().active().name args;                                                            \
    }
TK6V_VORTUNA_FUNCTIONS(TK6V_VORTUNA_FORWARD)
#undef TK6V_VORTUNA_FORWARD

} // extern "C"
