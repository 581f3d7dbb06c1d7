#pragma once
// A file system that takes only a few more bytes of one file, as a full disk
// does: the size limit of the process, its signal ignored, so that a write
// across the limit stops short and the next one fails with EFBIG.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <sys/resource.h>

namespace tk6v::apptest {

class FullDisk {
public:
    FullDisk(const std::filesystem::path& file, std::uintmax_t room) {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_), 0);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = static_cast<rlim_t>(std::filesystem::file_size(file) + room);
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FullDisk() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit saved_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

} // namespace tk6v::apptest
