/*
 * Reads a whole regular file into a string in one pass over one descriptor, throwing TextFileError
 * with a readable reason when it cannot be opened or read, is not a regular file, or exceeds the
 * caller's limit.
 */
#include "sim/bench/text_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tk6v::sim {

namespace {

// Closes the descriptor on every way out of the reader, throws included; the negative value of a
// failed open is held but never closed.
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

// Whole mebibytes are shortened: 1048576 gives "1 MiB", while 1500000 gives "1500000 bytes".
std::string sizeText(std::size_t bytes) {
    return bytes % (1u << 20) == 0 ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes) + " bytes";
}

} // namespace

std::string readTextFile(const std::filesystem::path& file, std::size_t limit) {
    // Without O_NONBLOCK opening a FIFO would wait for a writer.
    const OpenFile fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        throw TextFileError(std::strerror(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw TextFileError(std::strerror(errno));
    // Opening a directory read-only succeeds, so it has to be told apart here.
    if (S_ISDIR(st.st_mode))
        throw TextFileError("a directory, not a file");
    if (!S_ISREG(st.st_mode))
        throw TextFileError("not a regular file");
    const std::string tooLarge = "larger than " + sizeText(limit);
    if (static_cast<std::uint64_t>(st.st_size) > limit)
        throw TextFileError(tooLarge);
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    for (;;) {
        // The file may grow while it is read: one byte beyond the limit tells.
        if (done == text.size()) {
            if (done > limit)
                throw TextFileError(tooLarge);
            // The size from fstat is only a first guess. With a limit of 100 and a 100-byte file,
            // the buffer grows to 101 and the next read returns 0, so the file is accepted; a
            // 101st byte would make done exceed the limit.
            text.resize(std::min(limit + 1, std::max<std::size_t>(done * 2, 4096)));
        }
        const ssize_t n = ::read(fd.get(), text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw TextFileError(std::strerror(errno));
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    if (done > limit)
        throw TextFileError(tooLarge);
    text.resize(done);
    return text;
}

} // namespace tk6v::sim
