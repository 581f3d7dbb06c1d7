/*
 * Turns the command line or the environment into a backend choice, then applies it to VISA and the
 * carrier library together. chooseBackend only reads and reports; useBackend does the switching,
 * and keeps the two on the same side.
 */
#include "platform/vortuna/backend_choice.h"

#include <cstdlib>

#include "platform/visa/visa_backend.h"
#include "platform/vortuna/vortuna_backend.h"

namespace tk6v::io {
namespace {

BackendChoice fromWord(std::string_view word, std::string_view source) {
    if (word == "sim")
        return {Backend::Simulated, {}};
    if (word == "system")
        return {Backend::System, {}};
    // The source opens the message, as in --backend: "foo" is neither sim nor system.
    return {Backend::Simulated, std::string(source) + ": \"" + std::string(word) + "\" is neither sim nor system"};
}

} // namespace

BackendChoice chooseBackend(int argc, const char* const* argv) {
    // The first matching option wins, and even a bad word there keeps the environment from being
    // consulted.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with(kBackendOption))
            return fromWord(arg.substr(kBackendOption.size()), kBackendOption.substr(0, kBackendOption.size() - 1));
    }
    if (const char* word = std::getenv(kBackendVariable); word != nullptr && *word != '\0')
        return fromWord(word, kBackendVariable);
    return {};
}

std::string useBackend(Backend backend) {
    if (backend == Backend::Simulated) {
        visa::backend().useSimulated();
        vortuna::backend().useSimulated();
        return {};
    }
    if (std::string error = visa::backend().useSystem(visa::systemLibraryNames()); !error.empty())
        return error;
    if (std::string error = vortuna::backend().useSystem(vortuna::systemLibraryNames()); !error.empty()) {
        // VISA has already switched by now, so it is taken back; otherwise real VISA sessions
        // would meet a simulated carrier.
        visa::backend().useSimulated();
        return error;
    }
    return {};
}

} // namespace tk6v::io
