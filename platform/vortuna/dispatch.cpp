// The calls of vortuna.h, each handed to the backend in use.

#include <atomic>
#include <cstdlib>
#include <memory>

#include "platform/visa/shared_library.h"
#include "platform/vortuna/vortuna_backend.h"

namespace tk6v::vortuna {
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
    return {"vortuna_64.dll", "vortuna_32.dll"};
#else
    return {"libvortuna_32.so", "libvortuna.so"};
#endif
}

std::string useSystem(const std::vector<std::string>& libraryNames) {
    std::string error;
    const auto library = platform::SharedLibrary::openFirst("carrier", libraryNames, error);
    if (!library)
        return error;
    auto resolved = std::make_unique<Functions>();
#define TK6V_VORTUNA_RESOLVE(name, params, args)         \
    if (!library->resolve(#name, resolved->name, error)) \
        return error;
    TK6V_VORTUNA_FUNCTIONS(TK6V_VORTUNA_RESOLVE)
#undef TK6V_VORTUNA_RESOLVE
    // Kept for the rest of the process, like the library: a call may still be under way.
    static std::vector<std::unique_ptr<Functions>> loaded;
    loaded.push_back(std::move(resolved));
    active().store(loaded.back().get());
    return {};
}

} // namespace tk6v::vortuna

using tk6v::vortuna::activeFunctions;

extern "C" {

#define TK6V_VORTUNA_FORWARD(name, params, args) \
    ViStatus name params { return activeFunctions().name args; }
TK6V_VORTUNA_FUNCTIONS(TK6V_VORTUNA_FORWARD)
#undef TK6V_VORTUNA_FORWARD

} // extern "C"
