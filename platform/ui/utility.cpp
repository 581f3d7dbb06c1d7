// Timer, Delay, GetDir and StdDev.

#include "platform/ui/utility.h"

#include "platform/clock/clock.h"
#include "platform/text/cp1251.h"
#include "platform/ui/runtime.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cmath>
#include <cstring>
#include <filesystem>

extern "C" {

double Timer(void) {
    return tk6v::clock::toSeconds(tk6v::clock::current().now());
}

int Delay(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0)
        return UIEBadArgument;
    // The hold is declared before the branch, so it covers the whole wait on both paths, including
    // the ProcessDrawEvents call on the first one.
    auto& clock = tk6v::clock::current();
    tk6v::ui::detail::InputHold hold;
    // Without an application object no event loop can run, and a manual clock would not advance
    // inside one, so both cases let the clock itself pass the time.
    if (clock.isManual() || !tk6v::ui::detail::initialized()) {
        clock.sleepFor(tk6v::clock::fromSeconds(seconds));
        if (tk6v::ui::detail::initialized())
            ProcessDrawEvents();
        return 0;
    }
    const auto deadline = clock.now() + tk6v::clock::fromSeconds(seconds);
    // The clock is read again after each loop because the Qt timer runs on its own time and may
    // fire before the deadline. A remainder of 0.4 ms is rounded up to 1 ms; rounded down it would
    // start zero timers over and over.
    for (auto now = clock.now(); now < deadline; now = clock.now()) {
        // Windows are repainted and uncovered meanwhile; what the operator
        // does waits in the queue until the next ProcessSystemEvents.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        QEventLoop loop;
        QTimer::singleShot(left, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return 0;
}

int GetDir(char* directory) {
    if (!directory)
        return UIEBadArgument;
    // Emptied first, so each later failure leaves an empty text in the buffer.
    directory[0] = '\0';
    std::error_code error;
    const std::string native = std::filesystem::current_path(error).string();
    if (error)
        return UIEBadText;
    // Converting back and comparing with the original finds characters that Windows-1251 could not
    // hold. The longest accepted path is 259 bytes plus the terminator.
    const std::string bytes = tk6v::text::fromUtf8(native);
    if (tk6v::text::toUtf8(bytes) != native || bytes.size() + 1 > MAX_PATHNAME_LEN)
        return UIEBadText;
    std::memcpy(directory, bytes.c_str(), bytes.size() + 1);
    return 0;
}

int StdDev(const double* values, int n, double* mean, double* standardDeviation) {
    if (!values || n < 1 || !mean || !standardDeviation)
        return UIEBadArgument;
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += values[i];
    // A second pass is needed because the squares are taken around the finished mean. For 1 and 3
    // the mean is 2, the squares sum to 2, and the deviation is sqrt(2 / 2) = 1; a single value
    // gives 0.
    const double m = sum / n;
    double squares = 0;
    for (int i = 0; i < n; ++i)
        squares += (values[i] - m) * (values[i] - m);
    *mean = m;
    *standardDeviation = std::sqrt(squares / n);
    return 0;
}

} // extern "C"
