/*
 * Compares the directory list that machineSearchPath returns with the text expected from loader
 * configuration files written for each test. A test writes its files into the fixture's scratch
 * directory, names one of them through a ScopedLoaderConfig and asks for the list while that
 * object lives. The call itself is given only a length limit, so the scope object is what ties a
 * result to its file.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/os/search_path.h"
#include "platform/text/cp1251.h"
#include "tests/integrity/scratch_dir.h"

namespace {

using tk6v::os::machineSearchPath;
using tk6v::os::ScopedLoaderConfig;
using tk6v::testing::ScratchDir;

constexpr std::size_t kUnlimited = 1 << 20;
// The semicolon joins this to the directories before it. Where none come before, or the text so
// far already ends in one, the tests drop it with substr(1).
const std::string kStandardTail = ";/lib;/usr/lib";

class LoaderSearchPath : public ::testing::Test {
protected:
    // Made anew with the fixture for each test. A ScopedLoaderConfig local to a test body ends
    // before this directory is removed.
    ScratchDir dir;
    std::string conf(const std::string& relative, const std::string& content) { return dir.write(relative, content); }
};

TEST_F(LoaderSearchPath, ListsTheConfiguredDirectoriesInOrderThenTheStandardOnes) {
    ScopedLoaderConfig scoped(conf("ld.so.conf", "/opt/a\n  /opt/b  \n# a comment\n\n/opt/c # trailing\n"));
    EXPECT_EQ(machineSearchPath(kUnlimited), "/opt/a;/opt/b;/opt/c" + kStandardTail);
}

TEST_F(LoaderSearchPath, ExpandsIncludesInPlaceInSortedOrderRelativeToTheIncludingFile) {
    conf("conf.d/20-second.conf", "/opt/second\n");
    conf("conf.d/10-first.conf", "/opt/first\n");
    conf("conf.d/skipped.txt", "/opt/skipped\n");
    conf("extra.conf", "/opt/extra\n");
    ScopedLoaderConfig scoped(conf("ld.so.conf", "/opt/before\ninclude conf.d/*.conf extra.conf\nhwcap 0 nosegneg\n"
                                                 "include /nowhere/*.conf\n/opt/after\n"));
    EXPECT_EQ(machineSearchPath(kUnlimited),
              "/opt/before;/opt/first;/opt/second;/opt/extra;/opt/after" + kStandardTail);
}

TEST_F(LoaderSearchPath, AnIncludeCycleIsReadOnce) {
    conf("b.conf", "/opt/b\ninclude a.conf\n");
    ScopedLoaderConfig scoped(conf("a.conf", "/opt/a\ninclude b.conf\ninclude a.conf\n"));
    EXPECT_EQ(machineSearchPath(kUnlimited), "/opt/a;/opt/b" + kStandardTail);
}

TEST_F(LoaderSearchPath, IncludesNestedDeeperThanTheLimitAreSkipped) {
    std::string expected;
    for (int level = 11; level >= 0; --level)
        conf("c" + std::to_string(level) + ".conf",
             "/opt/level" + std::to_string(level) + "\ninclude c" + std::to_string(level + 1) + ".conf\n");
    // Level 0 is the configured file itself, so kMaxIncludeDepth + 1 files count. The twelve files
    // written above must outnumber them, or nothing is left to be skipped.
    for (int level = 0; level <= tk6v::os::kMaxIncludeDepth; ++level)
        expected += "/opt/level" + std::to_string(level) + ";";
    ScopedLoaderConfig scoped((dir.path() / "c0.conf").string());
    EXPECT_EQ(machineSearchPath(kUnlimited), expected + kStandardTail.substr(1));
}

TEST_F(LoaderSearchPath, AMissingConfigurationGivesTheStandardDirectories) {
    ScopedLoaderConfig scoped((dir.path() / "none.conf").string());
    EXPECT_EQ(machineSearchPath(kUnlimited), kStandardTail.substr(1));
}

TEST_F(LoaderSearchPath, DirectoryNamesBecomeWindows1251) {
    using namespace tk6v::literals;
    ScopedLoaderConfig scoped(conf("ld.so.conf", "/opt/библиотеки\n"));
    // The ten Cyrillic letters take twenty bytes in the UTF-8 file and ten in the expected result.
    EXPECT_EQ(machineSearchPath(kUnlimited), std::string("/opt/библиотеки"_cp1251) + kStandardTail);
}

TEST_F(LoaderSearchPath, NeverExceedsItsLimit) {
    std::string lines;
    for (int i = 0; i < 20000; ++i)
        lines += "/opt/directory-with-a-long-name-" + std::to_string(i) + "\n";
    ScopedLoaderConfig scoped(conf("ld.so.conf", lines));
    for (const std::size_t limit : {std::size_t{0}, std::size_t{5}, std::size_t{65535}}) {
        const std::string path = machineSearchPath(limit);
        // The 20000 lines come to over 700000 bytes, so each limit is reached exactly, and the cut
        // may fall inside a name: 5 gives "/opt/".
        EXPECT_EQ(path.size(), limit);
        EXPECT_EQ(path, machineSearchPath(kUnlimited * 2).substr(0, limit));
    }
}

TEST_F(LoaderSearchPath, TheScopeRestoresThePreviousConfiguration) {
    const std::string before = tk6v::os::loaderConfigFile();
    {
        ScopedLoaderConfig scoped(conf("ld.so.conf", "/opt/a\n"));
        EXPECT_NE(tk6v::os::loaderConfigFile(), before);
    }
    EXPECT_EQ(tk6v::os::loaderConfigFile(), before);
}

} // namespace
