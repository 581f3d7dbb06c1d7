#pragma once
// The program's benchmarks run as they are: without a window system named in
// the environment they draw offscreen, as the tests do.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

inline void drawOffscreenUnlessTold() {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

// A protocol file of the benchmark's own, removed at its end: the protocol
// module takes only a regular file (the null device would stop the run at
// its popup), and the page cache makes the writes cheap beside the box.
class ScratchProtocolFile {
public:
    explicit ScratchProtocolFile(const std::string& tag)
        : path_(std::filesystem::temp_directory_path() /
                ("tk6v-bench-" + std::to_string(::getpid()) + "-" + tag + ".log")) {}
    ~ScratchProtocolFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    ScratchProtocolFile(const ScratchProtocolFile&) = delete;
    ScratchProtocolFile& operator=(const ScratchProtocolFile&) = delete;
    const char* name() const { return path_.c_str(); }

private:
    std::filesystem::path path_;
};

// BENCHMARK_MAIN with the window system chosen first.
#define TK6V_BENCHMARK_MAIN()                                                                                          \
    int main(int argc, char** argv) {                                                                                  \
        drawOffscreenUnlessTold();                                                                                     \
        benchmark::Initialize(&argc, argv);                                                                            \
        if (benchmark::ReportUnrecognizedArguments(argc, argv))                                                        \
            return 1;                                                                                                  \
        benchmark::RunSpecifiedBenchmarks();                                                                           \
        benchmark::Shutdown();                                                                                         \
        return 0;                                                                                                      \
    }

// The same for a benchmark of the panels themselves: always offscreen, with the
// panel run time up and the program's panels registered around the runs.
#define TK6V_PANEL_BENCHMARK_MAIN()                                                                                    \
    int main(int argc, char** argv) {                                                                                  \
        setenv("QT_QPA_PLATFORM", "offscreen", 0);                                                                     \
        if (InitPanelRunTime(0, nullptr) < 0 || registerProgramCallbacks() < 0 || RegisterTk6vPanels() < 0)            \
            return 1;                                                                                                  \
        benchmark::Initialize(&argc, argv);                                                                            \
        benchmark::RunSpecifiedBenchmarks();                                                                           \
        benchmark::Shutdown();                                                                                         \
        ClosePanelRunTime();                                                                                           \
        return 0;                                                                                                      \
    }
