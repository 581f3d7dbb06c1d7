// Check 8, the sampling period: the module takes one block of N samples at
// 25 µs, N the test time over the period, and the program times it from the
// start to the moment the module reports its end.

#include <algorithm>

#include "app/chklog/chklog.h"
#include "app/t_tk6v/measurement_panel.h"
#include "app/t_tk6v/state.h"
#include "app/t_tk6v/status_line.h"
#include "app/t_tk6v/verification_run.h"
#include "driver/vortk6v.h"
#include "platform/clock/clock.h"
#include "platform/text/cp1251.h"
#include "platform/ui/ui.h"
#include "platform/ui/utility.h"
#include "records/records.h"
#include "resources/t_tk6v.h"

using namespace tk6v::literals;

namespace {

constexpr ViInt16 kAllChannels = 0;
constexpr ViInt16 kRange10V = VORTK6V_RANGE_10V;
// The module is given twice the test time to report its end.
constexpr double kTimeOutFactor = 2.0;
// The driver takes a block size up to the largest 32-bit signed count.
constexpr double kBlockSizeLimit = 2147483648.0;
// Each look at the module wakes the program, so the looks are placed: the
// wait halves towards a window around the expected end, and within the window
// the looks fall on a fine grid from the start, a two-thousandth of the test
// time apart, so the recorded time is at most 0.05 % late. A module still
// running past the window is looked at every five-hundredth of the test time
// (at most 5 ms) until the time-out.
constexpr double kWindowShareOfTestTime = 1.0 / 200.0;
constexpr double kFineShareOfTestTime = 1.0 / 2000.0;
constexpr double kLateShareOfTestTime = 1.0 / 500.0;
constexpr double kLongestLatePause = 0.005;
constexpr const char* kHeading = "\nПроверка периода семплирования\n"_cp1251;
constexpr const char* kResultLine =
    "\n время измерения %.2fс, кол-во семплов %d, измеренный период семплирования %gс\n"_cp1251;

enum class Acquisition { Ended, TimedOut, Failed };

void showWaitSign(bool on) {
    SetCtrlAttribute(panels.tp, TP_INPUT8_2, ATTR_VISIBLE, on ? 1 : 0);
}

// When to look next, from the start t0: halving the way to the window around
// the expected end, on the fine grid within it, at the late pace past it.
class LookSchedule {
public:
    LookSchedule(tk6v::clock::Duration t0, double testTime, double expectedTime)
        : t0_(t0), fine_(tk6v::clock::fromSeconds(testTime * kFineShareOfTestTime)),
          windowStart_(t0 + tk6v::clock::fromSeconds(expectedTime * (1.0 - kWindowShareOfTestTime))),
          windowEnd_(t0 + tk6v::clock::fromSeconds(expectedTime * (1.0 + kWindowShareOfTestTime))),
          late_(tk6v::clock::fromSeconds(std::min(testTime * kLateShareOfTestTime, kLongestLatePause))) {}

    // Waits until the next look is due; the windows stay painted meanwhile,
    // except on the fine grid, whose waits are too short to repaint.
    void waitFrom(tk6v::clock::Duration now) const {
        using tk6v::clock::Duration;
        if (now + fine_ < windowStart_) {
            Delay(tk6v::clock::toSeconds((windowStart_ - now) / 2));
        } else if (now < windowEnd_ && fine_ > Duration::zero()) {
            const Duration next = t0_ + fine_ * ((now - t0_) / fine_ + 1);
            tk6v::clock::current().sleepFor(next - now);
        } else {
            Delay(tk6v::clock::toSeconds(late_));
        }
    }

private:
    tk6v::clock::Duration t0_;
    tk6v::clock::Duration fine_;
    tk6v::clock::Duration windowStart_;
    tk6v::clock::Duration windowEnd_;
    tk6v::clock::Duration late_;
};

// Looks at the module until it reports its end or the time-out passes; t1 is
// the time of the last look. Between looks the operator's input waits, so the
// run stays one call.
Acquisition waitForEnd(tk6v::clock::Duration t0, double testTime, double expectedTime, double& t1) {
    const LookSchedule schedule(t0, testTime, expectedTime);
    const double start = tk6v::clock::toSeconds(t0);
    for (;;) {
        const tk6v::clock::Duration now = tk6v::clock::current().now();
        t1 = tk6v::clock::toSeconds(now);
        if (t1 >= start + kTimeOutFactor * testTime)
            return Acquisition::TimedOut;
        ViInt16 acquiring = 0;
        if (!driverOk(vortk6v_state(mezSession, &acquiring)))
            return Acquisition::Failed;
        if (acquiring == 0)
            return Acquisition::Ended;
        schedule.waitFrom(now);
    }
}

// No figure of a check that did not run to its end: the module stopped when
// it was started, the wait sign gone, the failure's resets.
int failPeriodCheck(bool started) {
    if (started)
        checkErr(vortk6v_stop(mezSession));
    showWaitSign(false);
    return failRun();
}

} // namespace

int checkSamplePeriod() {
    double testTime = 0.0;
    GetCtrlVal(panels.tp, TP_INPUT8_1, &testTime);
    ViInt32 samples = 1;
    double t0 = 0.0;
    double t1 = 0.0;
    if (mezSession != VI_NULL) {
        showWaitSign(true);
        DisplayPanel(panels.tp);
        if (!driverOk(vortk6v_diap(mezSession, kAllChannels, kRange10V)) ||
            !driverOk(vortk6v_sample_period(mezSession, kCheckSamplePeriod, kCheckSumCount)))
            return failPeriodCheck(false);
        const double count = testTime / kCheckSamplePeriod;
        // A count the driver cannot take is refused as the driver refuses 0.
        if (!(count >= 0.0 && count < kBlockSizeLimit)) {
            checkErr(VI_ERROR_PARAMETER2);
            return failPeriodCheck(false);
        }
        samples = static_cast<ViInt32>(count);
        if (!driverOk(vortk6v_mode_block(mezSession, samples)) ||
            !driverOk(vortk6v_mask_interrupt(mezSession, 0, nullptr, 0)))
            return failPeriodCheck(false);
        const ViStatus started = vortk6v_start(mezSession);
        const tk6v::clock::Duration start = tk6v::clock::current().now();
        t0 = tk6v::clock::toSeconds(start);
        if (!driverOk(started))
            return failPeriodCheck(false);
        if (waitForEnd(start, testTime, samples * kCheckSamplePeriod, t1) != Acquisition::Ended)
            return failPeriodCheck(true);
        showWaitSign(false);
    }
    WriteLOG(kLogSlot, "%s", kHeading);
    WriteLOG(kLogSlot, kResultLine, t1 - t0, samples, (t1 - t0) / samples);
    tk6v::records::check(8, {{"время испытания, с", testTime}},
                         {{"время измерения, с", t1 - t0},
                          {"кол-во семплов", static_cast<int>(samples)},
                          {"период семплирования, с", (t1 - t0) / samples}});
    return endRun(0);
}
