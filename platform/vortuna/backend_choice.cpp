/*
 * Turns the word from the command line or the environment into a backend choice, then switches the
 * VISA and carrier libraries together. A word that names no backend leaves the choice on Simulated
 * with error filled in, so error has to be read before backend is used.
 */
#include "platform/vortuna/backend_choice.h"

#include <cstdlib>
#include <string_view>

#include "platform/visa/visa_backend.h"
#include "platform/vortuna/vortuna_backend.h"

namespace tk6v::io {
namespace {

BackendChoice fromWord(std::string_view word, std::string_view source) {
    if (word == "sim")
        return {Backend::Simulated, {}};
    if (word == "system")
        return {Backend::System, {}};
    return {Backend::Simulated, std::string(source) + ": \"" + std::string(word) + "\" is neither sim nor system"};
}

} // namespace

BackendChoice chooseBackend(const std::optional<std::string>& option) {
    if (option)
        return fromWord(*option, "--backend");
    // An empty variable counts as not set, while an empty --backend word goes to fromWord and is
    // reported.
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
        // VISA has already switched at this point; putting it back keeps both libraries on the
        // same backend.
        visa::backend().useSimulated();
        return error;
    }
    return {};
}

} // namespace tk6v::io
