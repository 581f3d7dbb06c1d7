// A stand-in for the VISA library installed on a bench PC: a shared library
// exporting the standard VISA names, which serves them from the simulated bench
// of the program that loaded it. It counts the calls it forwards, so a test
// sees they really came through the loaded library.

#include <dlfcn.h>

#include "platform/visa/visa_backend.h"

namespace {

using tk6v::visa::Functions;

unsigned long forwarded = 0;

const Functions* bench() {
    using Entry = const Functions* (*)();
    static const Functions* const functions = [] {
        const auto entry = reinterpret_cast<Entry>(dlsym(RTLD_DEFAULT, "tk6v_simulated_visa"));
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
TK6V_VISA_FUNCTIONS(TK6V_STANDIN_FORWARD)
#undef TK6V_STANDIN_FORWARD

__attribute__((visibility("default"))) ViStatus viQueryf(ViSession vi, ViConstString writeFmt,
                                                         ViConstString readFmt, ...) {
    va_list params;
    va_start(params, readFmt);
    const ViStatus status = viVQueryf(vi, writeFmt, readFmt, params);
    va_end(params);
    return status;
}

} // extern "C"
