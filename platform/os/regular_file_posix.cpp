/*
 * Opens a path, judges its type from the descriptor and lets readWhole pull the bytes through a
 * callback on read. Checking the open descriptor rather than the name means the file checked is
 * the file read. Fd closes it on each return.
 */
#include "platform/os/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/posix_fd.h"
#include "platform/os/regular_file_read.h"

namespace tk6v::os {

namespace {

using posix::Fd;

// Must come straight after the failed call, before another one can change errno.
ReadRefusal systemError(std::string& text, std::string& why) {
    text.clear();
    why = std::strerror(errno);
    return ReadRefusal::SystemError;
}

} // namespace

ReadRefusal readRegularFile(const std::filesystem::path& file, std::size_t limit, std::string& text, std::string& why) {
    text.clear();
    // Without O_NONBLOCK opening a FIFO would wait for a writer.
    const Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0)
        return systemError(text, why);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return systemError(text, why);
    if (S_ISDIR(st.st_mode))
        return ReadRefusal::Directory;
    if (!S_ISREG(st.st_mode))
        return ReadRefusal::NotRegular;
    const ReadRefusal result =
        detail::readWhole(static_cast<std::size_t>(st.st_size), limit, text, [&](char* buffer, std::size_t room) {
            // A read interrupted by a signal before any data arrived is tried again rather than
            // reported as an error.
            for (;;) {
                const ssize_t n = ::read(fd.get(), buffer, room);
                if (n >= 0 || errno != EINTR)
                    return static_cast<std::ptrdiff_t>(n);
            }
        });
    // readWhole reports just that a read failed; the reason is still in errno.
    if (result == ReadRefusal::SystemError)
        return systemError(text, why);
    return result;
}

} // namespace tk6v::os
