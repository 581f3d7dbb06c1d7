/*
 * Checks StdDev against worked blocks of numbers, and GetDir against directories created for the
 * test. The directory fixture changes the working directory of the whole process, so it remembers
 * the old one and restores it before deleting its tree.
 */
#include "platform/text/cp1251.h"
#include "platform/ui/ui.h"
#include "platform/ui/utility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

namespace {

struct StdDevCase {
    std::vector<double> values;
    double mean, deviation;
};

void PrintTo(const StdDevCase& c, std::ostream* os) {
    *os << c.values.size() << " values";
}

class StdDevOf : public ::testing::TestWithParam<StdDevCase> {};

// The deviation divides by N, not N - 1: for 2, 4, 4, 4, 5, 5, 7, 9 the mean is 5, the squares sum
// to 32, and the root of 32 / 8 is 2.
TEST_P(StdDevOf, GivesMeanAndDeviationOverN) {
    const auto& c = GetParam();
    // Starts at -1 so that an expected deviation of 0 cannot pass on a value never written.
    double mean = -1, deviation = -1;
    ASSERT_EQ(StdDev(c.values.data(), static_cast<int>(c.values.size()), &mean, &deviation), 0);
    EXPECT_NEAR(mean, c.mean, 1e-12);
    EXPECT_NEAR(deviation, c.deviation, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Blocks, StdDevOf,
                         ::testing::Values(StdDevCase{{2, 4, 4, 4, 5, 5, 7, 9}, 5, 2}, StdDevCase{{1.0012}, 1.0012, 0},
                                           StdDevCase{{-1.001, -1.0014}, -1.0012, 0.0002},
                                           StdDevCase{{0.5, 0.5, 0.5}, 0.5, 0}));

TEST(StdDev, RefusesAnEmptyBlockOrMissingOutputs) {
    const double v[] = {1.0};
    double mean = 0, deviation = 0;
    EXPECT_EQ(StdDev(v, 0, &mean, &deviation), UIEBadArgument);
    EXPECT_EQ(StdDev(nullptr, 1, &mean, &deviation), UIEBadArgument);
    EXPECT_EQ(StdDev(v, 1, nullptr, &deviation), UIEBadArgument);
}

// Runs the body in a directory of its own, then returns.
class InDirectory : public ::testing::Test {
protected:
    void enter(const std::filesystem::path& dir) {
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        // Leaves the tree before removing it, since a process's current directory may not be
        // removable.
        std::filesystem::current_path(home_);
        std::filesystem::remove_all(root_);
    }
    std::filesystem::path home_ = std::filesystem::current_path();
    // The process id keeps test processes running side by side out of each other's tree.
    std::filesystem::path root_ =
        std::filesystem::temp_directory_path() / ("tk6v-getdir-" + std::to_string(::getpid()));
};

TEST_F(InDirectory, GetDirGivesTheCurrentDirectoryInWindows1251) {
    enter(root_ / "Протоколы");
    char dir[MAX_PATHNAME_LEN];
    ASSERT_EQ(GetDir(dir), 0);
    EXPECT_EQ(std::string(dir), tk6v::text::fromUtf8(std::filesystem::current_path().string()));
    // The folder's nine Cyrillic letters must come back as nine single bytes, not as UTF-8 pairs.
    EXPECT_NE(std::string(dir).find("\xCF\xF0\xEE\xF2\xEE\xEA\xEE\xEB\xFB"), std::string::npos);
}

TEST_F(InDirectory, GetDirRefusesADirectoryItCannotNameExactly) {
    char dir[MAX_PATHNAME_LEN] = "stale";
    // The snowman has no place in Windows-1251, so the call must refuse and empty the stale buffer
    // rather than substitute a character.
    enter(root_ / "snow\u2603");
    EXPECT_EQ(GetDir(dir), UIEBadText);
    EXPECT_STREQ(dir, "");
    // Two names of 120 characters under the root make a path too long for the buffer, which is
    // refused rather than cut short.
    enter(root_ / std::string(120, 'a') / std::string(120, 'b'));
    EXPECT_EQ(GetDir(dir), UIEBadText);
    EXPECT_EQ(GetDir(nullptr), UIEBadArgument);
}

} // namespace
