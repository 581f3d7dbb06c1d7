/*
 * Renders the outgoing message, works out from the read format where the reply goes, and copies
 * the reply there. The va_list is passed by pointer, so each function leaves it after the
 * arguments it took; with one list for both formats, the write format must be rendered first.
 */
#include "sim/visa/query_format.h"

#include <algorithm>
#include <cstring>

namespace tk6v::visa {

ViStatus renderWriteFormat(const char* format, va_list* args, std::string& message) {
    message.clear();
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            message += *p;
            continue;
        }
        // A '%' at the very end moves p onto the terminator, and returning there keeps the loop
        // from stepping past it.
        switch (*++p) {
        case '%': message += '%'; break;
        case 's': {
            const char* text = va_arg(*args, const char*);
            if (text == nullptr)
                return VI_ERROR_USER_BUF;
            message += text;
            break;
        }
        case 'd': message += std::to_string(va_arg(*args, int)); break;
        case '\0': return VI_ERROR_INV_FMT;
        default: return VI_ERROR_NSUP_FMT;
        }
    }
    return VI_SUCCESS;
}

ViStatus parseReadFormat(const char* format, va_list* args, ReplyTarget& target) {
    const std::string_view f(format);
    if (f == "%t") {
        target.buffer = va_arg(*args, char*);
        target.size = kPlainTextBound;
        target.count = nullptr;
    } else if (f == "%#t") {
        target.count = va_arg(*args, ViInt32*);
        target.buffer = va_arg(*args, char*);
        if (target.count == nullptr)
            return VI_ERROR_USER_BUF;
        // The count is input here and output in storeReply(): with 4 passed in, the reply "ABCDE"
        // is stored as "ABC" and the count becomes 3.
        target.size = *target.count;
    } else if (f.empty() || f.back() == '%') {
        return VI_ERROR_INV_FMT;
    } else {
        return VI_ERROR_NSUP_FMT;
    }
    if (target.buffer == nullptr || target.size < 1)
        return VI_ERROR_USER_BUF;
    return VI_SUCCESS;
}

void storeReply(const ReplyTarget& target, std::string_view reply) {
    // Needs a size of at least 1, as parseReadFormat() ensures; 0 would turn into a huge bound.
    const auto n = std::min(reply.size(), static_cast<std::size_t>(target.size - 1));
    std::memcpy(target.buffer, reply.data(), n);
    target.buffer[n] = '\0';
    if (target.count != nullptr)
        *target.count = static_cast<ViInt32>(n);
}

} // namespace tk6v::visa
