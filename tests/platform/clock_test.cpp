/*
 * Tests a manual clock that moves only by sleeping or advancing, the nested replacement of the
 * current clock, the real steady clock and the conversion between durations and seconds.
 */
#include "platform/clock/clock.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace tk6v::clock;

TEST(ManualClock, MovesOnlyWhenToldAndSleepCostsNothing) {
    ManualClock manual;
    EXPECT_EQ(manual.now(), Duration::zero());
    manual.sleepFor(22ms);
    manual.advance(1s);
    manual.advance(-5s); // time never goes back
    // 22 ms slept plus 1000 ms advanced; the step of -5 s adds nothing.
    EXPECT_EQ(manual.now(), 1022ms);
    EXPECT_TRUE(manual.isManual());
}

TEST(CurrentClock, ScopedClockInstallsAndRestores) {
    EXPECT_FALSE(current().isManual());
    ManualClock outer, inner;
    {
        ScopedClock a(outer);
        {
            ScopedClock b(inner);
            EXPECT_EQ(&current(), &inner);
        }
        EXPECT_EQ(&current(), &outer);
    }
    EXPECT_FALSE(current().isManual());
}

TEST(SteadyClock, SleepLetsAtLeastThatMuchTimePass) {
    SteadyClock steady;
    const Duration before = steady.now();
    steady.sleepFor(2ms);
    // Only a lower bound, since a sleep may run long.
    EXPECT_GE(steady.now() - before, 2ms);
}

TEST(Seconds, ConvertBothWays) {
    EXPECT_DOUBLE_EQ(toSeconds(1500ms), 1.5);
    EXPECT_EQ(fromSeconds(0.0002), 200us);
}
