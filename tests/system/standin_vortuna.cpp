// A stand-in for the carrier maker's library installed on a bench PC: a shared
// library exporting the vortuna_ names, which serves them from the simulated
// bench of the program that loaded it, counting the calls it forwards.

#include <dlfcn.h>

#include "platform/vortuna/vortuna_backend.h"

namespace {

using tk6v::vortuna::Functions;

unsigned long forwarded = 0;

const Functions* bench() {
    using Entry = const Functions* (*)();
    static const Functions* const functions = [] {
        const auto entry = reinterpret_cast<Entry>(dlsym(RTLD_DEFAULT, "tk6v_simulated_vortuna"));
        return entry == nullptr ? nullptr : entry();
    }();
    ++forwarded;
    return functions;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) unsigned long tk6v_standin_calls() { return forwarded; }

#define TK6V_STANDIN_FORWARD(name, params, args)                                           \
    __attribute__((visibility("default"))) ViStatus name params {                        \
        const Functions* f = bench();                                                      \
        return f == nullptr ? VI_ERROR_SYSTEM_ERROR : f->name args;                        \
    }
TK6V_VORTUNA_FUNCTIONS(TK6V_STANDIN_FORWARD)
#undef TK6V_STANDIN_FORWARD

} // extern "C"
