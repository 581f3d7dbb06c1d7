#pragma once
// The choice, made once at start, between the simulated bench and the VISA and
// carrier libraries installed on the machine. "sim" or "system" given with
// --backend on the command line, else the environment variable TK6V_BACKEND
// with the same words; the simulated bench without either.

#include <optional>
#include <string>

namespace tk6v::io {

enum class Backend { Simulated, System };

inline constexpr const char* kBackendVariable = "TK6V_BACKEND";

struct BackendChoice {
    Backend backend = Backend::Simulated;
    std::string error; // a word that names no backend: the one-line reason
};

// option: the word of --backend, when the command line gave one.
BackendChoice chooseBackend(const std::optional<std::string>& option);

// Switches VISA and the carrier library to the backend. Empty on success, else
// the one-line reason naming the library and the function it lacks; on a failure
// both stay on the simulated bench.
std::string useBackend(Backend backend);

} // namespace tk6v::io
