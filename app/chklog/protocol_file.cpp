#include "app/chklog/protocol_file.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/text/cp1251.h"

namespace chklog {

namespace {

// Only a regular file: a FIFO is opened without waiting for a reader, then refused.
bool isRegularFile(int file) {
    struct stat st {};
    return ::fstat(file, &st) == 0 && S_ISREG(st.st_mode);
}

// Takes off what a failed message left at the end.
void cutBack(int file, off_t length) {
    while (::ftruncate(file, length) != 0 && errno == EINTR) {
    }
}

} // namespace

int openProtocolFile(const char* name) {
    if (name == nullptr)
        return -1;
    const std::string native = tk6v::text::toUtf8(name);
    int file = ::open(native.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (file < 0)
        return -1;
    if (!isRegularFile(file) || ::fcntl(file, F_SETFL, O_APPEND) != 0) {
        ::close(file);
        return -1;
    }
    if (file == 0) {
        // 0 means a free slot: move the file off descriptor 0 (stdin was closed).
        const int moved = ::fcntl(file, F_DUPFD_CLOEXEC, 1);
        ::close(file);
        file = moved;
    }
    return file > 0 ? file : -1;
}

int appendToProtocolFile(int file, const char* text, std::size_t length) {
    struct stat before {};
    if (::fstat(file, &before) != 0)
        return errno;
    bool started = false;
    while (length > 0) {
        const ssize_t written = ::write(file, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : EIO;
            if (started)
                cutBack(file, before.st_size);
            return error;
        }
        started = true;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
    return 0;
}

void closeProtocolFile(int file) {
    ::fsync(file);
    ::close(file);
}

} // namespace chklog
