// The calls of visa.h, each handed to the backend in use.

#include <atomic>
#include <cstdlib>
#include <memory>

#include "platform/visa/shared_library.h"
#include "platform/visa/visa_backend.h"

namespace tk6v::visa {
namespace {

std::atomic<const Functions*>& active() {
    static std::atomic<const Functions*> functions{&simulatedFunctions()};
    return functions;
}

} // namespace

const Functions& activeFunctions() { return *active().load(std::memory_order_relaxed); }

void useSimulated() { active().store(&simulatedFunctions()); }

bool usesSimulated() { return &activeFunctions() == &simulatedFunctions(); }

std::vector<std::string> systemLibraryNames() {
    if (const char* file = std::getenv(kLibraryVariable); file != nullptr && *file != '\0')
        return {file};
#ifdef _WIN32
    return {"visa64.dll", "visa32.dll"};
#else
    // NI-VISA and Debian's libvisa, then the Keysight and Rohde & Schwarz VISAs.
    return {"libvisa.so.0", "libvisa.so", "libiovisa.so", "librsvisa.so"};
#endif
}

std::string useSystem(const std::vector<std::string>& libraryNames) {
    std::string error;
    const auto library = platform::SharedLibrary::openFirst("VISA", libraryNames, error);
    if (!library)
        return error;
    auto resolved = std::make_unique<Functions>();
#define TK6V_VISA_RESOLVE(name, params, args)              \
    if (!library->resolve(#name, resolved->name, error)) \
        return error;
    TK6V_VISA_FUNCTIONS(TK6V_VISA_RESOLVE)
#undef TK6V_VISA_RESOLVE
    // Kept for the rest of the process, like the library: a call may still be under way.
    static std::vector<std::unique_ptr<Functions>> loaded;
    loaded.push_back(std::move(resolved));
    active().store(loaded.back().get());
    return {};
}

} // namespace tk6v::visa

using tk6v::visa::activeFunctions;

extern "C" {

#define TK6V_VISA_FORWARD(name, params, args) \
    ViStatus name params { return activeFunctions().name args; }
TK6V_VISA_FUNCTIONS(TK6V_VISA_FORWARD)
#undef TK6V_VISA_FORWARD

ViStatus viQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ...) {
    va_list params;
    va_start(params, readFmt);
    const ViStatus status = activeFunctions().viVQueryf(vi, writeFmt, readFmt, params);
    va_end(params);
    return status;
}

} // extern "C"
