// The bench-file loader on any bytes: either a bench that the simulated layer
// can build, or one BenchError line that names the file. Never a crash, a hang
// or another exception.

#include "sim/bench/bench.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        tk6v::sim::Bench bench(tk6v::sim::parseBench(text, "bench.json"), {});
        for (const auto& r : bench.resources())
            if (bench.findResource(r.resource) == nullptr)
                __builtin_trap();
    } catch (const tk6v::sim::BenchError& e) {
        const std::string what = e.what();
        if (what.rfind("bench.json:", 0) != 0 || what.find('\n') != std::string::npos)
            __builtin_trap();
    }
    return 0;
}
