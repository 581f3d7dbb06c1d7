#pragma once
// The real clock, keeping count of the waits asked of it: what a benchmark
// sets an action's elapsed time against.

#include "platform/clock/clock.h"

namespace tk6v::bench {

class CountingClock final : public clock::Clock {
public:
    clock::Duration now() const override { return steady_.now(); }
    void sleepFor(clock::Duration d) override {
        asked_ += d;
        steady_.sleepFor(d);
    }
    bool isManual() const override { return false; }
    clock::Duration asked() const { return asked_; }

private:
    clock::SteadyClock steady_;
    clock::Duration asked_{};
};

} // namespace tk6v::bench
