// The calls of visa.h, each handed to the backend in use.

#include "platform/visa/backend.h"
#include "platform/visa/visa_backend.h"

namespace tk6v::visa {
namespace {

// Expands to resolve("viOpenDefaultRM", f.viOpenDefaultRM, error) && ... && true. The chain stops
// at the first missing function, so error names that one, and the final true closes the last &&.
bool resolveAll(const platform::SharedLibrary& library, Functions& f, std::string& error) {
#define TK6V_VISA_RESOLVE(name, params, args) library.resolve(#name, f.name, error)&&
    return TK6V_VISA_FUNCTIONS(TK6V_VISA_RESOLVE) true;
#undef TK6V_VISA_RESOLVE
}

} // namespace

// Built on the first call, so a VISA call made during static initialisation already finds a table.
platform::Backend<Functions>& backend() {
    static platform::Backend<Functions> b("VISA", simulatedFunctions(), resolveAll);
    return b;
}

std::vector<std::string> systemLibraryNames() {
#ifdef _WIN32
    return platform::libraryNames(kLibraryVariable, {"visa64.dll", "visa32.dll"});
#else
    // NI-VISA and Debian's libvisa, then the Keysight and Rohde & Schwarz VISAs.
    return platform::libraryNames(kLibraryVariable, {"libvisa.so.0", "libvisa.so", "libiovisa.so", "librsvisa.so"});
#endif
}

} // namespace tk6v::visa

extern "C" {

// The table is read anew on each call, so a switch of backend takes effect from the next call on.
#define TK6V_VISA_FORWARD(name, params, args)                                                                          \
    ViStatus name params {                                                                                             \
        return tk6v::visa::backend().active().name args;                                                               \
    }
TK6V_VISA_FUNCTIONS(TK6V_VISA_FORWARD)
#undef TK6V_VISA_FORWARD

ViStatus viQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ...) {
    // Variable arguments cannot be passed on as they are, so they travel as a va_list; the status
    // is held until va_end has run.
    va_list params;
    va_start(params, readFmt);
    const ViStatus status = tk6v::visa::backend().active().viVQueryf(vi, writeFmt, readFmt, params);
    va_end(params);
    return status;
}

} // extern "C"
