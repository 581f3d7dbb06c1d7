#include "platform/os/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tk6v::os {

namespace {

class OpenFile {
public:
    explicit OpenFile(int fd) : fd_(fd) {}
    ~OpenFile() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

ReadRefusal systemError(std::string& text, std::string& why) {
    text.clear();
    why = std::strerror(errno);
    return ReadRefusal::SystemError;
}

} // namespace

ReadRefusal readRegularFile(const std::filesystem::path& file, std::size_t limit, std::string& text,
                            std::string& why) {
    text.clear();
    // Without O_NONBLOCK opening a FIFO would wait for a writer.
    const OpenFile fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        return systemError(text, why);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return systemError(text, why);
    if (S_ISDIR(st.st_mode))
        return ReadRefusal::Directory;
    if (!S_ISREG(st.st_mode))
        return ReadRefusal::NotRegular;
    if (static_cast<std::uint64_t>(st.st_size) > limit)
        return ReadRefusal::TooLarge;
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    for (;;) {
        // The file may grow while it is read: one byte beyond the limit tells.
        if (done == text.size()) {
            if (done > limit) {
                text.clear();
                return ReadRefusal::TooLarge;
            }
            text.resize(std::min(limit + 1, std::max<std::size_t>(done * 2, 4096)));
        }
        const ssize_t n = ::read(fd.get(), text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return systemError(text, why);
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    if (done > limit) {
        text.clear();
        return ReadRefusal::TooLarge;
    }
    text.resize(done);
    return ReadRefusal::None;
}

} // namespace tk6v::os
