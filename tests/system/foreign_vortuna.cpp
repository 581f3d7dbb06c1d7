// A carrier library that behaves as another maker's build may: its carrier
// handles are numbers of its own, not VISA sessions; it answers a status it
// does not know with VI_WARN_UNKNOWN_STATUS and a generic English text; and,
// when asked to, it fills the whole 256-character text buffer without a
// terminator. Everything else is served from the simulated bench of the
// program that loaded it, like the plain stand-in.

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/vortuna/vortuna_backend.h"
#include "tests/system/standin.h"

namespace {

using tk6v::vortuna::Functions;
constexpr const char* kBenchEntry = "tk6v_simulated_vortuna";
constexpr std::size_t kTextSize = 256;
// Far from the small numbers the simulated bench hands out.
constexpr ViSession kFirstOwnHandle = 0x7C000001;

std::mutex handlesMutex;
std::map<ViSession, ViSession> benchSessionOf; // own handle -> the bench's session
ViSession nextOwnHandle = kFirstOwnHandle;
bool unterminatedTexts = false;

const Functions* bench() {
    return tk6v::standin::bench<Functions>(kBenchEntry);
}

// The bench's session behind one of the library's own handles; any other
// handle (a mezzanine session, a driver handle) goes on as it is.
ViSession toBench(ViSession handle) {
    std::lock_guard guard(handlesMutex);
    const auto it = benchSessionOf.find(handle);
    return it == benchSessionOf.end() ? handle : it->second;
}

void fillText(ViChar text[], const char* known) {
    if (!unterminatedTexts) {
        std::snprintf(text, kTextSize, "%s", known);
        return;
    }
    const std::size_t n = std::min(std::strlen(known), kTextSize);
    std::memcpy(text, known, n);
    std::memset(text + n, '.', kTextSize - n);
}

ViStatus ownInit(ViConstRsrc resource, ViBoolean idQuery, ViBoolean reset, ViSession* carrier) {
    const Functions* f = bench();
    if (f == nullptr)
        return VI_ERROR_SYSTEM_ERROR;
    ViSession session = VI_NULL;
    const ViStatus status = f->vortuna_init(resource, idQuery, reset, carrier == nullptr ? nullptr : &session);
    if (carrier == nullptr)
        return status;
    *carrier = VI_NULL;
    if (status < VI_SUCCESS)
        return status;
    std::lock_guard guard(handlesMutex);
    *carrier = nextOwnHandle++;
    benchSessionOf[*carrier] = session;
    return status;
}

ViStatus ownClose(ViSession carrier) {
    const Functions* f = bench();
    if (f == nullptr)
        return VI_ERROR_SYSTEM_ERROR;
    const ViStatus status = f->vortuna_close(toBench(carrier));
    if (status >= VI_SUCCESS) {
        std::lock_guard guard(handlesMutex);
        benchSessionOf.erase(carrier);
    }
    return status;
}

ViStatus ownErrorMessage(ViSession carrier, ViStatus status, ViChar text[]) {
    const Functions* f = bench();
    if (f == nullptr)
        return VI_ERROR_SYSTEM_ERROR;
    if (text == nullptr)
        return VI_ERROR_PARAMETER3;
    char known[kTextSize] = {};
    if (f->vortuna_error_message(toBench(carrier), status, known) >= VI_SUCCESS) {
        fillText(text, known);
        return VI_SUCCESS;
    }
    char generic[kTextSize];
    std::snprintf(generic, sizeof generic, "Unknown status 0x%08X", static_cast<unsigned>(status));
    fillText(text, generic);
    return VI_WARN_UNKNOWN_STATUS;
}

ViStatus ownGetAttribute(ViSession s, ViAttr id, void* value) {
    const Functions* f = bench();
    if (f == nullptr)
        return VI_ERROR_SYSTEM_ERROR;
    if (id != VORTUNA_ATTR_CARRIER_NAME || value == nullptr)
        return f->vortuna_m_get_attribute(toBench(s), id, value);
    char name[kTextSize] = {};
    const ViStatus status = f->vortuna_m_get_attribute(toBench(s), id, name);
    if (status >= VI_SUCCESS)
        fillText(static_cast<ViChar*>(value), name);
    return status;
}

template <auto A, auto B>
constexpr bool kSame = false;
template <auto A>
constexpr bool kSame<A, A> = true;

// One call: the four above are the library's own, every other goes to the
// bench with its carrier or mezzanine handle looked up.
template <auto Member, typename First, typename... Rest>
ViStatus call(First first, Rest... rest) {
    if constexpr (kSame<Member, &Functions::vortuna_init>)
        return ownInit(first, rest...);
    else if constexpr (kSame<Member, &Functions::vortuna_close>)
        return ownClose(first, rest...);
    else if constexpr (kSame<Member, &Functions::vortuna_error_message>)
        return ownErrorMessage(first, rest...);
    else if constexpr (kSame<Member, &Functions::vortuna_m_get_attribute>)
        return ownGetAttribute(first, rest...);
    else {
        const Functions* f = bench();
        return f == nullptr ? VI_ERROR_SYSTEM_ERROR : (f->*Member)(toBench(first), rest...);
    }
}

} // namespace

#define TK6V_FOREIGN_CALL(name, params, args)                                                                          \
    TK6V_STANDIN_EXPORT ViStatus name params {                                                                         \
        return call<&Functions::name> args;                                                                            \
    }

extern "C" {

TK6V_STANDIN_COUNTER
TK6V_VORTUNA_FUNCTIONS(TK6V_FOREIGN_CALL)

// Makes every text the library gives fill its buffer to the last byte, with no terminator.
TK6V_STANDIN_EXPORT void tk6v_foreign_unterminated_texts(int on) {
    unterminatedTexts = on != 0;
}

} // extern "C"
