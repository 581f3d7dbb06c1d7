// The program as the operator leaves it: started on the simulated bench (the
// embedded default bench, or the file TK6V_SIM_BENCH names), the first carrier
// taken in the dialog, then the main loop waiting with the main window up.
// Prints the processor time the loop took over the given seconds (default 10)
// as a share of one core, and exits.
//
//   app_idle_main [SECONDS]

#include <QTimer>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "app/si/select_dialog.h"
#include "app/t_tk6v/frame.h"
#include "app/t_tk6v/state.h"
#include "platform/clock/clock.h"
#include "platform/ui/operator.h"

namespace {

double processorSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (!(seconds > 0)) {
        std::fprintf(stderr, "usage: app_idle_main [SECONDS]\n");
        return 2;
    }
    InitPanelRunTime(argc, argv);
    QTimer::singleShot(0, [] { tk6v::ui::op::enterOnItem(siDialog().panel, siDialog().list, 0); });
    if (startUp(argc, argv) < 0)
        return 1;
    if (mezSession == VI_NULL)
        std::fprintf(stderr, "note: no driver session was opened\n");

    auto& clock = tk6v::clock::current();
    const auto wallStart = clock.now();
    const double cpuStart = processorSeconds();
    // A coarse timer may fire up to 5 % early; the window measured is the one asked for.
    QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, [] { quitFlag = 1; });
    int passes = 0;
    while (mainLoopPass())
        ++passes;
    const double cpu = processorSeconds() - cpuStart;
    const double wall = tk6v::clock::toSeconds(clock.now() - wallStart);
    std::printf("main loop idle: %.3f s of processor time over %.3f s = %.3f %% of one core (%d passes)\n", cpu, wall,
                100.0 * cpu / wall, passes + 1);
    shutDown();
    ClosePanelRunTime();
    return 0;
}
