// A stand-in for the VISA library installed on a bench PC: a shared library
// exporting the standard VISA names, served from the simulated bench of the
// program that loaded it.

#include "platform/visa/visa_backend.h"
#include "tests/system/standin.h"

namespace {
using tk6v::visa::Functions;
constexpr const char* kBenchEntry = "tk6v_simulated_visa";
} // namespace

extern "C" {

TK6V_STANDIN_COUNTER
TK6V_VISA_FUNCTIONS(TK6V_STANDIN_FORWARD)

TK6V_STANDIN_EXPORT ViStatus viQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ...) {
    va_list params;
    va_start(params, readFmt);
    const ViStatus status = viVQueryf(vi, writeFmt, readFmt, params);
    va_end(params);
    return status;
}

} // extern "C"
