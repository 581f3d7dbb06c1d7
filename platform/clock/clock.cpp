/*
 * Keeps one atomic pointer to the installed clock, shared by the whole process, and falls back to
 * a static steady clock while it is null.
 */
#include "platform/clock/clock.h"

#include <thread>

namespace tk6v::clock {

Duration SteadyClock::now() const {
    return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
}

void SteadyClock::sleepFor(Duration d) {
    if (d > Duration::zero())
        std::this_thread::sleep_for(d);
}

// Zero and negative steps are dropped, which keeps now() from going back.
void ManualClock::advance(Duration d) {
    if (d > Duration::zero())
        ticks_.fetch_add(d.count());
}

namespace {
SteadyClock steadyClock;
std::atomic<Clock*> installed{nullptr};
} // namespace

Clock& current() {
    Clock* c = installed.load();
    return c ? *c : steadyClock;
}

void install(Clock* c) {
    installed.store(c);
}

// Scopes must end in reverse order of creation, since each puts back the pointer it displaced.
ScopedClock::ScopedClock(Clock& c) : previous_(installed.exchange(&c)) {}

ScopedClock::~ScopedClock() {
    installed.store(previous_);
}

} // namespace tk6v::clock
