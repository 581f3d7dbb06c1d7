// What the simulated VISA says of its statuses: their descriptions, and the
// status of an exception stopped at a call's boundary.

#include <array>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "sim/bench/bench.h"
#include "sim/bench/state_file.h"
#include "sim/visa/simulated_visa.h"
// The event statuses, which only the VISA library serves, are described too.

namespace tk6v::visa::simulated {
namespace {

// Turns VISA status codes into text and C++ exceptions into VISA status codes. viStatusDesc
// searches a constant table of code and text pairs, and answers an unlisted code with a text
// holding its number and a warning. statusOfCurrentException works from the exception in flight:
// it rethrows it to learn its type, then picks the status. The two share no state, and the table
// never changes, so lookups need no lock.
struct Description {
    ViStatus status;
    const char* text;
};

// The array takes its length from the rows, so describing another status takes one more row and no
// count to adjust. The search goes from the top and stops at the first match, so a second row for
// the same code would never be reached.
constexpr std::array kDescriptions = std::to_array<Description>({
    {VI_SUCCESS, "VI_SUCCESS: the operation completed successfully."},
    {VI_SUCCESS_EVENT_DIS, "VI_SUCCESS_EVENT_DIS: the event was already disabled."},
    {VI_SUCCESS_QUEUE_EMPTY, "VI_SUCCESS_QUEUE_EMPTY: no event was queued."},
    {VI_SUCCESS_TERM_CHAR, "VI_SUCCESS_TERM_CHAR: the read ended at the termination character."},
    {VI_SUCCESS_MAX_CNT, "VI_SUCCESS_MAX_CNT: the read filled the count given; more data follows."},
    {VI_WARN_NULL_OBJECT, "VI_WARN_NULL_OBJECT: the object reference is VI_NULL."},
    {VI_WARN_NSUP_ATTR_STATE, "VI_WARN_NSUP_ATTR_STATE: the attribute state is not supported here."},
    {VI_WARN_UNKNOWN_STATUS, "VI_WARN_UNKNOWN_STATUS: the status code is not known."},
    {VI_SUCCESS_NESTED_SHARED, "VI_SUCCESS_NESTED_SHARED: the session now holds the shared lock once more."},
    {VI_SUCCESS_NESTED_EXCLUSIVE, "VI_SUCCESS_NESTED_EXCLUSIVE: the session now holds the exclusive lock once more."},
    {VI_ERROR_SYSTEM_ERROR, "VI_ERROR_SYSTEM_ERROR: the VISA system could not be started."},
    {VI_ERROR_INV_OBJECT, "VI_ERROR_INV_OBJECT: the session or object reference is not valid."},
    {VI_ERROR_RSRC_LOCKED, "VI_ERROR_RSRC_LOCKED: another session's lock keeps the resource from this one."},
    {VI_ERROR_INV_EXPR, "VI_ERROR_INV_EXPR: the resource expression is not valid."},
    {VI_ERROR_RSRC_NFOUND, "VI_ERROR_RSRC_NFOUND: no such resource is present."},
    {VI_ERROR_INV_RSRC_NAME, "VI_ERROR_INV_RSRC_NAME: the resource name cannot be parsed."},
    {VI_ERROR_INV_ACC_MODE, "VI_ERROR_INV_ACC_MODE: the access mode is not valid."},
    {VI_ERROR_TMO, "VI_ERROR_TMO: the time-out passed before the operation completed."},
    {VI_ERROR_CLOSING_FAILED, "VI_ERROR_CLOSING_FAILED: the object could not be closed."},
    {VI_ERROR_NSUP_ATTR, "VI_ERROR_NSUP_ATTR: the object does not carry this attribute."},
    {VI_ERROR_NSUP_ATTR_STATE, "VI_ERROR_NSUP_ATTR_STATE: the attribute cannot take this state."},
    {VI_ERROR_ATTR_READONLY, "VI_ERROR_ATTR_READONLY: the attribute can only be read."},
    {VI_ERROR_INV_LOCK_TYPE, "VI_ERROR_INV_LOCK_TYPE: the lock type is not valid."},
    {VI_ERROR_INV_ACCESS_KEY, "VI_ERROR_INV_ACCESS_KEY: the access key is not valid."},
    {VI_ERROR_INV_EVENT, "VI_ERROR_INV_EVENT: the resource does not raise this event."},
    {VI_ERROR_INV_MECH, "VI_ERROR_INV_MECH: the event mechanism is not valid."},
    {VI_ERROR_BERR, "VI_ERROR_BERR: a bus error occurred during the transfer."},
    {VI_ERROR_INV_SETUP, "VI_ERROR_INV_SETUP: the settings of the operation do not fit together."},
    {VI_ERROR_ALLOC, "VI_ERROR_ALLOC: not enough system resources for the operation."},
    {VI_ERROR_IO, "VI_ERROR_IO: an input/output error occurred."},
    {VI_ERROR_INV_FMT, "VI_ERROR_INV_FMT: the format is not valid."},
    {VI_ERROR_NSUP_FMT, "VI_ERROR_NSUP_FMT: the format holds a directive this VISA does not take."},
    {VI_ERROR_INV_OFFSET, "VI_ERROR_INV_OFFSET: the offset is not valid."},
    {VI_ERROR_NSUP_OPER, "VI_ERROR_NSUP_OPER: the object does not support this operation."},
    {VI_ERROR_USER_BUF, "VI_ERROR_USER_BUF: a buffer given is not valid."},
    {VI_ERROR_RSRC_BUSY, "VI_ERROR_RSRC_BUSY: the resource is busy and cannot be opened."},
    {VI_ERROR_SESN_NLOCKED, "VI_ERROR_SESN_NLOCKED: the session holds no lock on the resource."},
});

} // namespace

// The object handle is unnamed because it plays no part: the answer depends on the status alone,
// and no handle is looked up, so the table lock is not taken.
ViStatus viStatusDesc(ViObject, ViStatus status, ViChar desc[]) {
    if (desc == nullptr)
        return VI_ERROR_USER_BUF;
    for (const Description& d : kDescriptions)
        if (d.status == status) {
            // The bound is VI_FIND_BUFLEN, so the caller's buffer must hold that many bytes; a
            // longer text would be cut but still zero-terminated.
            std::snprintf(desc, VI_FIND_BUFLEN, "%s", d.text);
            return VI_SUCCESS;
        }
    // Error codes are negative, so the cast to unsigned shows their bit pattern: a status of -1
    // reads 0xFFFFFFFF. The text is filled in even though the call returns a warning.
    std::snprintf(desc, VI_FIND_BUFLEN, "Unknown status code 0x%08X.", static_cast<unsigned>(status));
    return VI_WARN_UNKNOWN_STATUS;
}

ViStatus statusOfCurrentException() noexcept {
    try {
        // A bare throw raises the exception now being handled again, so the handlers below can
        // sort it by type. With no exception in flight it would end the program through
        // std::terminate.
        throw;
    } catch (const sim::StateError& e) {
        sim::tellStateNotKept(e.what());
        return VI_ERROR_IO;
    } catch (const std::bad_alloc&) {
        // This handler has to stand before the one for std::exception, which is a base of
        // std::bad_alloc and would otherwise take it and yield the system error.
        return VI_ERROR_ALLOC;
    } catch (const std::exception& e) {
        sim::tellCallFailed(e.what());
    } catch (...) {
        sim::tellCallFailed("an exception of no known type");
    }
    // Reached from the last two handlers, which report the failure and then fall out of the try
    // block.
    return VI_ERROR_SYSTEM_ERROR;
}

} // namespace tk6v::visa::simulated
