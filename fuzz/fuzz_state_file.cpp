// The state-file loader on any bytes: either a state that is stored and read
// back unchanged, or one StateError line that names the file. Never a crash, a
// hang or another exception.

#include "sim/bench/state_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const tk6v::sim::BenchState state = tk6v::sim::parseState(text, "state.json");
        if (!(tk6v::sim::parseState(tk6v::sim::formatState(state), "stored.json") == state))
            __builtin_trap();
    } catch (const tk6v::sim::StateError& e) {
        const std::string what = e.what();
        if (what.rfind("state.json:", 0) != 0 || what.find('\n') != std::string::npos)
            __builtin_trap();
    }
    return 0;
}
