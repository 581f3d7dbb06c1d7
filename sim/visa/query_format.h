#pragma once
// The formats of viQueryf. Writing: literal text, "%%", "%s" (a text) and "%d"
// (an int). Reading: one directive, "%t" (the whole reply up to the END, its
// terminator included) or "%#t" (the same, with the buffer size passed first).
//
// A plain "%t" carries no size, so it is bounded by kPlainTextBound bytes, the
// terminating zero included: the size of the reply buffer the program passes.
// "%#t" takes a ViInt32* holding the buffer size in bytes (terminator included)
// and gives back the number of characters stored. Characters beyond the bound
// are dropped, never written.

#include <cstdarg>
#include <string>
#include <string_view>

#include "visa.h"

namespace tk6v::visa {

inline constexpr ViInt32 kPlainTextBound = 256;

// Formats the message to send; VI_ERROR_INV_FMT for a malformed format,
// VI_ERROR_NSUP_FMT for a directive not listed above.
ViStatus renderWriteFormat(const char* format, va_list* args, std::string& message);

struct ReplyTarget {
    char* buffer = nullptr;
    ViInt32 size = 0;         // bytes available, the terminator included
    ViInt32* count = nullptr; // "%#t" only: receives the characters stored
};

// Takes the read directive's arguments; VI_ERROR_USER_BUF for a null buffer or
// a size below 1, format statuses as above.
ViStatus parseReadFormat(const char* format, va_list* args, ReplyTarget& target);

// Stores as much of reply as the target holds, always zero-terminated.
void storeReply(const ReplyTarget& target, std::string_view reply);

} // namespace tk6v::visa
