// The sampling-period check (check 8 of the verification page) over a test
// time of 1 s on the real clock, on the simulated module of the default bench.
//
// elapsed_over_T: the run's wall time over the test time (goal at most 1.01).
// cpu_share: the processor time of the run over its wall time, as a share of
// one core (goal at most 0.02; looking at the module again at once, without
// waiting, takes 1.0).
// reference_cpu_share: the same acquisition waited for with one Delay of the
// test time and a single look at its end, in the same iteration: what the
// simulated module and the windows cost while nothing polls.
// period_error: the largest deviation of the period the protocol records from
// the true one of the simulated carrier (goal at most 0.001).

#include "sim/bench/bench.h"

#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/chklog/chklog.h"
#include "app/si/select_dialog.h"
#include "app/t_tk6v/frame.h"
#include "app/t_tk6v/state.h"
#include "app/t_tk6v/verification_panel.h"
#include "app/t_tk6v/verification_run.h"
#include "bench/app/offscreen.h"
#include "driver/vortk6v.h"
#include "platform/ui/operator.h"
#include "platform/ui/ui.h"
#include "platform/ui/utility.h"
#include "resources/t_tk6v.h"

namespace {

constexpr double kTestTime = 1.0;
constexpr int kSamplePeriodCheck = 8;
constexpr double kElapsedGoal = 1.01;
constexpr double kCpuShareGoal = 0.02;
constexpr double kPeriodErrorGoal = 0.001;
// The last of the block's samples is taken 399 + (N - 1) x 400 ticks of 16 MHz
// after the start: what the recorded time over N comes to on this carrier.
constexpr double kSamples = kTestTime / kCheckSamplePeriod;
constexpr double kTruePeriod = (399.0 + (kSamples - 1.0) * 400.0) / 16e6 / kSamples;

// The period in the protocol's last line, "... период семплирования 2.5e-05с".
double recordedPeriod(const std::filesystem::path& protocol) {
    std::ifstream in(protocol, std::ios::binary);
    std::string line;
    std::string last;
    while (std::getline(in, line))
        if (!line.empty())
            last = line;
    const auto space = last.rfind(' ');
    return space == std::string::npos ? 0.0 : std::strtod(last.c_str() + space + 1, nullptr);
}

double processorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Span {
    double wall;
    double cpu;
};

template <typename F>
Span measure(F&& f) {
    const double wall0 = Timer();
    const double cpu0 = processorSeconds();
    f();
    return {Timer() - wall0, processorSeconds() - cpu0};
}

// The same block as the check takes, waited for without polling.
bool acquireWithOneWait() {
    const auto samples = static_cast<ViInt32>(kTestTime / kCheckSamplePeriod);
    if (vortk6v_diap(mezSession, 0, VORTK6V_RANGE_10V) < 0 ||
        vortk6v_sample_period(mezSession, kCheckSamplePeriod, kCheckSumCount) < 0 ||
        vortk6v_mode_block(mezSession, samples) < 0 || vortk6v_start(mezSession) < 0)
        return false;
    Delay(kTestTime);
    ViInt16 acquiring = 1;
    while (vortk6v_state(mezSession, &acquiring) >= 0 && acquiring != 0)
        Delay(0.001);
    return acquiring == 0;
}

void BM_SamplePeriodCheck(benchmark::State& state) {
    InitPanelRunTime(0, nullptr);
    resetAppState();
    QTimer::singleShot(0, [] { tk6v::ui::op::enterOnItem(siDialog().panel, siDialog().list, 0); });
    if (startUp(0, nullptr) < 0 || mezSession == VI_NULL) {
        state.SkipWithError("the program did not open the module");
        return;
    }
    const std::filesystem::path protocol =
        std::filesystem::temp_directory_path() / ("period_check_bench_" + std::to_string(::getpid()) + ".log");
    SetCtrlVal(panels.tp, TP_FILE_NAME, protocol.string().c_str());
    SetCtrlVal(panels.tp, TP_INPUT8_1, kTestTime);
    testType = kSamplePeriodCheck;

    Span check{};
    Span reference{};
    double periodError = 0.0;
    for (auto _ : state) {
        int result = 0;
        const Span c = measure([&] { result = writeProt(); });
        bool referenceOk = false;
        const Span r = measure([&] { referenceOk = acquireWithOneWait(); });
        if (result < 0 || !referenceOk) {
            state.SkipWithError("the check or the reference acquisition failed");
            break;
        }
        state.SetIterationTime(c.wall);
        periodError = std::max(periodError, std::abs(recordedPeriod(protocol) / kTruePeriod - 1.0));
        check.wall += c.wall;
        check.cpu += c.cpu;
        reference.wall += r.wall;
        reference.cpu += r.cpu;
    }
    const double n = static_cast<double>(state.iterations());
    const double elapsed = check.wall / n / kTestTime;
    const double cpuShare = check.cpu / check.wall;
    state.counters["elapsed_over_T"] = elapsed;
    state.counters["cpu_share"] = cpuShare;
    state.counters["reference_cpu_share"] = reference.cpu / reference.wall;
    state.counters["period_error"] = periodError;
    state.counters["within_goal"] =
        elapsed <= kElapsedGoal && cpuShare <= kCpuShareGoal && periodError <= kPeriodErrorGoal ? 1 : 0;

    shutDown();
    tk6v::ui::op::discardAll();
    std::filesystem::remove(protocol);
}
BENCHMARK(BM_SamplePeriodCheck)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

TK6V_BENCHMARK_MAIN()
