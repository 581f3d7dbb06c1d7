/*
 * Checks how a fixed range of carrier addresses is shared out among numbered owners, each holding
 * at most one run. Requests that cannot be met return -1.
 */
#include "sim/module/carrier_memory.h"

#include <gtest/gtest.h>

namespace tk6v::sim {
namespace {

TEST(CarrierMemory, PlacesAllocationsFirstFitAndReusesReleasedRuns) {
    CarrierMemory m(1000);
    EXPECT_EQ(m.allocate(1, 300), 0);
    EXPECT_EQ(m.allocate(2, 300), 300);
    EXPECT_EQ(m.allocate(3, 400), 600);
    EXPECT_EQ(m.largestFree(), 0);
    m.release(2);
    EXPECT_EQ(m.largestFree(), 300);
    EXPECT_EQ(m.allocate(4, 200), 300);
    EXPECT_EQ(m.addressOf(4), 300);
    EXPECT_EQ(m.allocatedTo(4), 200);
    // The 200 placed at 300 leave only 500 to 599 free, so 101 is one too many.
    EXPECT_EQ(m.allocate(5, 101), -1);
}

TEST(CarrierMemory, ReallocationReplacesTheOwnersBlockAndAFailureKeepsIt) {
    CarrierMemory m(1000);
    ASSERT_EQ(m.allocate(1, 600), 0);
    EXPECT_EQ(m.allocate(1, 1000), 0) << "its own block does not stand in the way";
    EXPECT_EQ(m.allocate(1, 1001), -1);
    EXPECT_EQ(m.allocatedTo(1), 1000);
}

TEST(CarrierMemory, EmptyRequestsAndUnknownOwners) {
    // A negative size is treated as an empty memory.
    CarrierMemory m(-5);
    EXPECT_EQ(m.size(), 0);
    EXPECT_EQ(m.allocate(1, 0), -1);
    EXPECT_EQ(m.allocatedTo(9), 0);
    EXPECT_EQ(m.addressOf(9), -1);
    m.release(9);
    EXPECT_EQ(m.largestFree(), 0);
}

} // namespace
} // namespace tk6v::sim
