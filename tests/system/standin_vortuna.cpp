// A stand-in for the carrier maker's library installed on a bench PC: a shared
// library exporting the vortuna_ names, served from the simulated bench of the
// program that loaded it.

#include "platform/vortuna/vortuna_backend.h"
#include "tests/system/standin.h"

namespace {
using tk6v::vortuna::Functions;
constexpr const char* kBenchEntry = "tk6v_simulated_vortuna";
} // namespace

extern "C" {

TK6V_STANDIN_COUNTER
TK6V_VORTUNA_FUNCTIONS(TK6V_STANDIN_FORWARD)

} // extern "C"
