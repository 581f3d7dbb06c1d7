// The whole process from its start to the carrier dialog on the screen, on a
// bench of 2,000 VISA resources (40 carriers) against the default bench, the
// two started alternately in the same iterations. Each start is a new process
// of this program, which then does what p_tk6v does: its records, the panel
// run time, the resource search, the dialog; it reports the moment the dialog
// is up through a pipe and ends there. The figure is the time on the large
// bench (goal at most 100 ms); its ratio to the default bench is reported too.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/si/select_dialog.h"
#include "app/t_tk6v/frame.h"
#include "app/t_tk6v/status_line.h"
#include "bench/app/offscreen.h"
#include "bench/app/rotation_bench.h"
#include "platform/ui/operator.h"
#include "platform/ui/ui.h"
#include "records/records.h"

extern char** environ;

namespace {

constexpr int kResources = 2000;
constexpr int kCarriers = 40;
constexpr double kGoalMs = 100.0;
constexpr const char* kChildFlag = "--start-to-dialog";

// In the started process: the program's start, with a look at each pass of
// the event loop until the carrier dialog is up; then the number of carriers
// it lists to the pipe.
void reportWhenShown(int fd) {
    int visible = 0;
    if (siDialog().panel > 0 && GetPanelAttribute(siDialog().panel, ATTR_VISIBLE, &visible) >= 0 && visible) {
        int listed = 0;
        GetNumListItems(siDialog().panel, siDialog().list, &listed);
        if (write(fd, &listed, sizeof listed) != sizeof listed)
            _exit(2);
        _exit(0);
    }
    tk6v::ui::op::soon([fd] { reportWhenShown(fd); });
}

int runChild(int fd) {
    const tk6v::records::ProgramRecords records([](const std::string&) {});
    if (InitPanelRunTime(0, nullptr) < 0)
        return 1;
    tk6v::ui::op::soon([fd] { reportWhenShown(fd); });
    startUp(0, nullptr);
    return 3; // the dialog never came up
}

struct Scratch {
    std::filesystem::path dir;
    Scratch() {
        char pattern[] = "/tmp/tk6v-process-start.XXXXXX";
        dir = mkdtemp(pattern);
    }
    ~Scratch() { std::filesystem::remove_all(dir); }
};

// Milliseconds from the start of a new process to its dialog, listing listed
// carriers; negative when it did not come up. benchFile empty: the default bench.
double startToDialog(const std::string& self, const Scratch& scratch, const std::string& benchFile, int& listed) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TK6V_SIM_", 9) != 0 && std::strncmp(*e, "XDG_", 4) != 0)
            env.emplace_back(*e);
    const std::string home = scratch.dir.string();
    env.push_back("XDG_DATA_HOME=" + home + "/data");
    env.push_back("XDG_STATE_HOME=" + home + "/state");
    env.push_back("XDG_CONFIG_HOME=" + home + "/config");
    if (!benchFile.empty())
        env.push_back("TK6V_SIM_BENCH=" + benchFile);
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string flag = kChildFlag;
    std::string fd = std::to_string(fds[1]);
    std::string program = self;
    char* argv[] = {program.data(), flag.data(), fd.data(), nullptr};

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data());
    close(fds[1]);
    const bool up = spawned == 0 && read(fds[0], &listed, sizeof listed) == sizeof listed;
    const auto end = std::chrono::steady_clock::now();
    close(fds[0]);
    int status = 0;
    if (spawned == 0)
        waitpid(pid, &status, 0);
    return up ? std::chrono::duration<double, std::milli>(end - start).count() : -1;
}

std::string selfPath() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

// Reported time: the start on 2,000 resources; ms_2000_resources the same,
// ms_default_bench the start on the default bench, ratio_to_default theirs.
void BM_ProcessStartToCarrierDialog(benchmark::State& state) {
    const Scratch scratch;
    const std::string benchFile = (scratch.dir / "bench-2000.json").string();
    std::ofstream(benchFile) << tk6v::bench::benchWithCarriers(kResources, kCarriers);
    const std::string self = selfPath();
    double large = 0;
    double small = 0;
    for (auto _ : state) {
        int listedLarge = 0;
        int listedDefault = 0;
        const double l = startToDialog(self, scratch, benchFile, listedLarge);
        const double s = startToDialog(self, scratch, "", listedDefault);
        if (l < 0 || s < 0 || listedLarge != kCarriers || listedDefault < 1) {
            state.SkipWithError("the carrier dialog did not come up listing the bench's carriers");
            return;
        }
        large += l;
        small += s;
        state.SetIterationTime(l / 1e3);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms_2000_resources"] = large / n;
    state.counters["ms_default_bench"] = small / n;
    state.counters["ratio_to_default"] = large / small;
    state.counters["goal_met"] = large / n <= kGoalMs ? 1 : 0;
}
BENCHMARK(BM_ProcessStartToCarrierDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    drawOffscreenUnlessTold();
    if (argc == 3 && std::strcmp(argv[1], kChildFlag) == 0)
        return runChild(std::atoi(argv[2]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
