#pragma once
// The one clock of the program. The simulated bench and the panel run time's
// Timer and Delay read it, so that on the manual clock of the tests every wait
// of the module's protocols costs nothing and stays exact.

#include <atomic>
#include <chrono>

namespace tk6v::clock {

using Duration = std::chrono::nanoseconds;

class Clock {
public:
    virtual ~Clock() = default;
    // Time since an arbitrary fixed origin; never goes back.
    virtual Duration now() const = 0;
    // Lets d pass: the real clock sleeps, the manual clock moves on at once.
    virtual void sleepFor(Duration d) = 0;
    // True when time moves only by sleepFor/advance, never by itself.
    virtual bool isManual() const = 0;
};

class SteadyClock final : public Clock {
public:
    Duration now() const override;
    void sleepFor(Duration d) override;
    bool isManual() const override { return false; }
};

class ManualClock final : public Clock {
public:
    Duration now() const override { return Duration(ticks_.load()); }
    void sleepFor(Duration d) override { advance(d); }
    bool isManual() const override { return true; }
    void advance(Duration d);

private:
    std::atomic<Duration::rep> ticks_{0};
};

// The clock everything reads; the steady clock unless one was installed.
Clock& current();
// Installs c as the current clock (nullptr restores the steady clock).
void install(Clock* c);

// Installs a clock for the lifetime of a scope, restoring the previous one after.
class ScopedClock {
public:
    explicit ScopedClock(Clock& c);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

inline double toSeconds(Duration d) {
    return std::chrono::duration<double>(d).count();
}
inline Duration fromSeconds(double s) {
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s));
}

} // namespace tk6v::clock
