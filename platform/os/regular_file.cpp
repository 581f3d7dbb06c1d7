/*
 * Fills a string from a read callback until it reports the end, an error, or more than limit
 * bytes. The expected size is a first guess, and the bytes actually read decide the result.
 */
#include "platform/os/regular_file_read.h"

#include <algorithm>

namespace tk6v::os::detail {

ReadRefusal readWhole(std::size_t expected, std::size_t limit, std::string& text, const ReadSome& readSome) {
    if (expected > limit)
        return ReadRefusal::TooLarge;
    text.resize(expected);
    std::size_t done = 0;
    for (;;) {
        // The file may grow while it is read: one byte beyond the limit tells.
        if (done == text.size()) {
            if (done > limit)
                break;
            // With expected 0, limit 10000 and reads that fill the buffer, the sizes run 4096,
            // 8192, 10001.
            text.resize(std::min(limit + 1, std::max<std::size_t>(done * 2, 4096)));
        }
        const std::ptrdiff_t n = readSome(text.data() + done, text.size() - done);
        if (n < 0) {
            text.clear();
            return ReadRefusal::SystemError;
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

} // namespace tk6v::os::detail
