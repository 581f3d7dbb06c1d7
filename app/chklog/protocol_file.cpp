/*
 * Wraps a POSIX file descriptor for a log that is opened once, appended to message by message and
 * synced on closing.
 */
#include "app/chklog/protocol_file.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/text/cp1251.h"

namespace chklog {

int openProtocolFile(const char* name) {
    if (name == nullptr)
        return -1;
    const std::string native = tk6v::text::toUtf8(name);
    int file = ::open(native.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (file == 0) {
        // 0 means a free slot: move the file off descriptor 0 (stdin was closed).
        const int moved = ::fcntl(file, F_DUPFD_CLOEXEC, 1);
        ::close(file);
        file = moved;
    }
    // A failed open and a failed move off descriptor 0 both end up here as -1.
    return file > 0 ? file : -1;
}

void appendToProtocolFile(int file, const char* text, std::size_t length) {
    // One write may take just part of the text, so the loop sends the rest. An interrupted call is
    // repeated; another error, or no progress, ends it.
    while (length > 0) {
        const ssize_t written = ::write(file, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

void closeProtocolFile(int file) {
    ::fsync(file);
    ::close(file);
}

} // namespace chklog
