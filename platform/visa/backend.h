#pragma once
// The table of functions an API's calls go through: the simulated bench's
// until the program chooses otherwise, or one resolved from an installed
// library. VISA and the carrier library each keep one.

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/visa/shared_library.h"

namespace tk6v::platform {

template <typename Functions>
class Backend {
public:
    // Looks every function of a loaded library up; false, with the reason, at the first one missing.
    using Resolve = bool (*)(const SharedLibrary& library, Functions& functions, std::string& error);

    // what names the library in messages ("VISA", "carrier").
    Backend(std::string_view what, const Functions& simulated, Resolve resolve)
        : what_(what), simulated_(simulated), resolve_(resolve) {}

    const Functions& active() const { return *active_.load(std::memory_order_relaxed); }
    void useSimulated() { active_.store(&simulated_); }
    bool usesSimulated() const { return active_.load() == &simulated_; }

    // Loads the first of the files that exists and resolves every function. On
    // a failure the calls stay where they were and the answer is the one-line
    // reason ("VISA library libvisa.so.0 has no function viVQueryf"); empty on success.
    std::string useSystem(const std::vector<std::string>& libraryNames) {
        std::string error;
        const auto library = SharedLibrary::openFirst(what_, libraryNames, error);
        if (!library)
            return error;
        auto resolved = std::make_unique<Functions>();
        if (!resolve_(*library, *resolved, error))
            return error;
        // Kept for the rest of the process, like the library: a call may still be under way.
        loaded_.push_back(std::move(resolved));
        active_.store(loaded_.back().get());
        return {};
    }

private:
    std::string what_;
    const Functions& simulated_;
    Resolve resolve_;
    std::atomic<const Functions*> active_{&simulated_};
    std::vector<std::unique_ptr<Functions>> loaded_;
};

// The file the variable names when it is set, else the usual names.
inline std::vector<std::string> libraryNames(const char* variable, std::vector<std::string> usual) {
    if (const char* file = std::getenv(variable); file != nullptr && *file != '\0')
        return {file};
    return usual;
}

} // namespace tk6v::platform
