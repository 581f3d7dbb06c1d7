// The simulated carrier library as a table for the dispatch of vortuna.h.

#include "platform/vortuna/vortuna_backend.h"
#include "sim/visa/simulated_visa.h"
#include "sim/vortuna/simulated_vortuna.h"

namespace tk6v::vortuna {
namespace {

// Every entry turns an exception into a status: none may leave a C call.
#define TK6V_VORTUNA_GUARDED(name, params, args)                                                                       \
    ViStatus name params noexcept {                                                                                    \
        return visa::simulated::guarded([&] { return simulated::name args; });                                         \
    }
TK6V_VORTUNA_FUNCTIONS(TK6V_VORTUNA_GUARDED)
#undef TK6V_VORTUNA_GUARDED

} // namespace

const Functions& simulatedFunctions() {
#define TK6V_VORTUNA_SIMULATED(name, params, args) &name,
    static const Functions functions{TK6V_VORTUNA_FUNCTIONS(TK6V_VORTUNA_SIMULATED)};
#undef TK6V_VORTUNA_SIMULATED
    return functions;
}

} // namespace tk6v::vortuna

// Lets a stand-in carrier library loaded into this process serve the calls
// from this simulated bench (the tests' system backend).
extern "C" const tk6v::vortuna::Functions* tk6v_simulated_vortuna() {
    return &tk6v::vortuna::simulatedFunctions();
}
