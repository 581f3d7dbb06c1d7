#pragma once
// What both stand-in libraries share: they find the simulated bench of the
// program that loaded them by the name it exports, forward every call to its
// table and count the calls, so a test sees they came through the library.

#include <dlfcn.h>

#define TK6V_STANDIN_EXPORT __attribute__((visibility("default")))

namespace tk6v::standin {

inline unsigned long forwarded = 0;

// The table the program exports under entry, or null when it exports none.
template <typename Functions>
const Functions* bench(const char* entry) {
    using Entry = const Functions* (*)();
    static const Functions* const functions = [entry] {
        const auto find = reinterpret_cast<Entry>(dlsym(RTLD_DEFAULT, entry));
        return find == nullptr ? nullptr : find();
    }();
    ++forwarded;
    return functions;
}

} // namespace tk6v::standin

// One exported function forwarding to the bench's table, VI_ERROR_SYSTEM_ERROR
// in a program without one.
#define TK6V_STANDIN_FORWARD(name, params, args)                                                                       \
    TK6V_STANDIN_EXPORT ViStatus name params {                                                                         \
        const auto* f = tk6v::standin::bench<Functions>(kBenchEntry);                                                  \
        return f == nullptr ? VI_ERROR_SYSTEM_ERROR : f->name args;                                                    \
    }

// How many calls the library forwarded, for the tests to ask.
#define TK6V_STANDIN_COUNTER                                                                                           \
    TK6V_STANDIN_EXPORT unsigned long tk6v_standin_calls() {                                                           \
        return tk6v::standin::forwarded;                                                                               \
    }
