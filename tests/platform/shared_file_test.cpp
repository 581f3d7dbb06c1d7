// The calls behind the simulated bench's shared state file, in the form the
// build picked: the lock file's lock, the change stamp, the one-step
// replacement.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/os/shared_file.h"

namespace {

namespace fs = std::filesystem;
using tk6v::os::FileLock;

class SharedFile : public ::testing::Test {
protected:
    // Each test works in a directory named after it, emptied first in case an earlier run ended
    // before its TearDown.
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / (std::string("tk6v-shared-file-") + test->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The overload with an error code does not throw when the directory cannot be removed.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    // Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as an
    // empty string.
    static std::string contentOf(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir;
};

TEST_F(SharedFile, ReplacingWritesTheWholeContentAndLeavesNoTemporaryFile) {
    const fs::path state = dir / "bench.state.json";
    std::string error;
    ASSERT_TRUE(tk6v::os::replaceFile(state, "first", error)) << error;
    // One MiB over the five bytes already there, so the second call has to replace an existing
    // file with a much longer one.
    const std::string big(1 << 20, 'x');
    ASSERT_TRUE(tk6v::os::replaceFile(state, big, error)) << error;
    EXPECT_EQ(contentOf(state), big);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(SharedFile, ReplacingInAMissingDirectoryFailsWithAMessageNamingTheFile) {
    const fs::path state = dir / "missing" / "bench.state.json";
    std::string error;
    EXPECT_FALSE(tk6v::os::replaceFile(state, "x", error));
    // rfind with position 0 tests for a prefix; the text after the colon is left open.
    EXPECT_EQ(error.rfind("cannot create a temporary file beside " + state.string() + ": ", 0), 0u) << error;
    EXPECT_FALSE(fs::exists(state));
}

TEST_F(SharedFile, TheStampTellsAMissingFileASizeAndAReplacement) {
    const fs::path state = dir / "bench.state.json";
    EXPECT_FALSE(tk6v::os::fileStamp(state).exists);
    std::string error;
    ASSERT_TRUE(tk6v::os::replaceFile(state, "12345", error)) << error;
    const auto first = tk6v::os::fileStamp(state);
    EXPECT_TRUE(first.exists);
    EXPECT_EQ(first.size, 5);
    const auto now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    // Both count from 1970: the bench compares a stamp with the wall clock.
    EXPECT_LT(std::abs(now - first.mtimeNs), std::int64_t{60} * 1000000000);
    EXPECT_EQ(tk6v::os::fileStamp(state), first);
    // The same five bytes again, so size and content cannot tell the two files apart. A coarse
    // file clock may give both the same time, hence a new id or a new time is enough.
    ASSERT_TRUE(tk6v::os::replaceFile(state, "12345", error)) << error;
    const auto second = tk6v::os::fileStamp(state);
    EXPECT_TRUE(second.id != first.id || second.mtimeNs != first.mtimeNs);
}

TEST_F(SharedFile, SharedLocksGoTogetherAnExclusiveOneWaits) {
    // SetUp does not create sub, so acquiring the lock has to create the directory too.
    const fs::path lockFile = dir / "sub" / "bench.state.json.lock";
    std::string error;
    auto reader = FileLock::acquire(lockFile, FileLock::Kind::Shared, error);
    ASSERT_TRUE(reader) << error;
    auto another = FileLock::acquire(lockFile, FileLock::Kind::Shared, error);
    ASSERT_TRUE(another) << error;

    std::atomic<bool> written{false};
    std::thread writer([&] {
        // The thread has its own message string, as error belongs to the main thread.
        std::string threadError;
        auto lock = FileLock::acquire(lockFile, FileLock::Kind::Exclusive, threadError);
        written = lock.has_value();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // An EXPECT, not an ASSERT: returning here would destroy a thread that is still joinable,
    // which ends the program.
    EXPECT_FALSE(written) << "the exclusive lock was granted beside shared ones";
    // Both shared locks must go before the writer can proceed; the join then makes sure its result
    // is in.
    reader.reset();
    another.reset();
    writer.join();
    EXPECT_TRUE(written);
}

TEST_F(SharedFile, ALockFileThatCannotBeCreatedIsAnError) {
    // A regular file in place of the directory makes the creation fail whatever rights the user
    // has.
    const fs::path blocker = dir / "file";
    std::ofstream(blocker) << "x";
    std::string error;
    EXPECT_FALSE(FileLock::acquire(blocker / "bench.lock", FileLock::Kind::Exclusive, error));
    EXPECT_EQ(error.rfind("cannot create the directory " + blocker.string() + ": ", 0), 0u) << error;
}

} // namespace
