// The VISA operations over the simulated bench's resources.

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "platform/clock/clock.h"
#include "platform/visa/visa_backend.h"
#include "sim/bench/bench.h"
#include "sim/visa/attributes.h"
#include "sim/visa/object_table.h"
#include "sim/visa/query_format.h"
#include "sim/visa/rsrc_expression.h"
#include "sim/visa/simulated_visa.h"

namespace {

using namespace tk6v::visa;
namespace sim = tk6v::sim;
using Kind = Object::Kind;
using Call = sim::CarrierFunction;

// Carries out the VISA calls on the simulated bench. Each operation passes a lambda to visaCall,
// which locks the object table, resolves the handle, asks the bench's fault plan and then runs the
// lambda, turning exceptions into statuses. Messages go through sendMessage, which parks the
// device's answer in the session, and takeReply hands it out later. Waiting for a lock or for a
// missing reply releases the table mutex, so object pointers obtained earlier must not be used
// afterwards. The operations are finally published as one function table.
void copyText(ViChar* out, std::string_view text, std::size_t size) {
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "INTF[board]::part::...": an interface name of letters and '-', an optional
// board number, then at least one non-empty part, all printable ASCII.
bool isWellFormedName(std::string_view name) {
    // The name has to open with a letter, which also rules out a leading '-' that the scan further
    // down would let through.
    if (name.empty() || !isLetter(name.front()))
        return false;
    // Rejects spaces, control characters and bytes outside ASCII. Where char is signed those bytes
    // are negative and fail the first test; where it is unsigned they fail the second.
    for (char c : name)
        if (c <= ' ' || c > '~')
            return false;
    const auto first = name.find("::");
    if (first == std::string_view::npos)
        return false;
    std::size_t i = 0;
    // Letters and hyphens first, then digits, and together they must reach the first "::".
    // "GPIB-VXI0::" passes, while "GPIB0A::" stops at the 'A', one short of the separator, and is
    // refused.
    while (i < first && (isLetter(name[i]) || name[i] == '-'))
        ++i;
    while (i < first && isDigit(name[i]))
        ++i;
    if (i != first)
        return false;
    // Each round starts on a "::" and checks the part behind it. For "GPIB0::22::INSTR" the
    // separators stand at 5 and 9, giving the parts "22" and "INSTR"; the search then finds no
    // further separator and the loop ends.
    for (std::size_t pos = first; pos != std::string_view::npos;) {
        const std::size_t start = pos + 2;
        const std::size_t end = name.find("::", start);
        const std::size_t len = (end == std::string_view::npos ? name.size() : end) - start;
        // A trailing "::" leaves a part of length 0. A single colon inside a part is refused too,
        // so "GPIB0:::1" fails on the part ":1".
        if (len == 0 || name.substr(start, len).find(':') != std::string_view::npos)
            return false;
        pos = end;
    }
    return true;
}

// Walks back from the first "::" over the digits before it and reads them as a decimal number.
// "TCPIP12::" gives 12, and an interface name without digits gives 0. The name must contain a
// "::", since the walk starts from there.
ViUInt16 boardNumber(std::string_view name) {
    const auto end = name.find("::");
    std::size_t begin = end;
    while (begin > 0 && isDigit(name[begin - 1]))
        --begin;
    ViUInt16 n = 0;
    for (std::size_t i = begin; i < end; ++i)
        n = static_cast<ViUInt16>(n * 10 + (name[i] - '0'));
    return n;
}

// Waits on the one clock until the lock can be granted or the time-out passed.
class LockRequest {
public:
    // Keeps its own copy of the resource name, because wait lets the table go and the session that
    // held the name may be closed meanwhile. A null key counts as an empty one, which asks for a
    // generated key.
    LockRequest(ViSession vi, const std::string& resource, ViAccessMode type, ViConstKeyId key)
        : vi_(vi), resource_(resource), type_(type), key_(key == nullptr ? "" : key) {}

    // Grants the lock now or answers nothing when another session holds one.
    std::optional<ViStatus> tryGrant(ObjectTable& table, std::string& grantedKey) {
        // Must run with the table mutex held. It either changes the lock and returns a success
        // status or returns nothing and leaves owners, depths and key as they were, so wait can
        // repeat it freely.
        ResourceLock& lock = table.lockOf(resource_);
        if (type_ == VI_EXCLUSIVE_LOCK) {
            // An owner asking again only goes one level deeper, and needs one unlock for each
            // level.
            if (lock.exclusiveOwner == vi_) {
                ++lock.exclusiveDepth;
                return VI_SUCCESS_NESTED_EXCLUSIVE;
            }
            // The session's own shared lock does not stand in its way. With session 7 as the sole
            // sharer the size is 1 against an allowance of 1, so 7 may also take the exclusive
            // lock; with 7 and 8 sharing, 2 exceeds 1 and 7 has to wait.
            const bool othersShare = lock.sharedDepth.size() > (lock.sharedDepth.count(vi_) != 0 ? 1u : 0u);
            if (lock.exclusiveOwner != VI_NULL || othersShare)
                return std::nullopt;
            lock.exclusiveOwner = vi_;
            lock.exclusiveDepth = 1;
            return VI_SUCCESS;
        }
        // Another session's exclusive lock blocks sharing, but a session that holds the exclusive
        // lock itself may add a shared one.
        if (lock.exclusiveOwner != VI_NULL && lock.exclusiveOwner != vi_)
            return std::nullopt;
        // Checked before the key comparison, so a session that already shares the lock nests
        // without presenting the key again and gets the key in force.
        if (auto it = lock.sharedDepth.find(vi_); it != lock.sharedDepth.end()) {
            ++it->second;
            grantedKey = lock.sharedKey;
            return VI_SUCCESS_NESTED_SHARED;
        }
        // Joining sessions must present the key in force. A wrong or missing key is treated like a
        // lock held by others: the request waits and ends in VI_ERROR_RSRC_LOCKED if nothing
        // changes before the deadline.
        if (!lock.sharedDepth.empty() && key_ != lock.sharedKey)
            return std::nullopt;
        // The first sharer decides the key: its own, or one built from its handle, such as
        // "tk6v-shared-5" for handle 5. Handles are not reused soon, so generated keys differ
        // between sessions.
        if (lock.sharedDepth.empty())
            lock.sharedKey = key_.empty() ? "tk6v-shared-" + std::to_string(vi_) : key_;
        lock.sharedDepth[vi_] = 1;
        grantedKey = lock.sharedKey;
        return VI_SUCCESS;
    }

    // Expects guard to hold the table mutex and returns with it held again, though it may have
    // been released in between. Callers must look up anew any object they still need after it.
    ViStatus wait(std::unique_lock<std::mutex>& guard, ViUInt32 timeoutMs, std::string& grantedKey) {
        ObjectTable& table = objectTable();
        auto& clock = tk6v::clock::current();
        // The deadline is fixed once, so wake-ups that do not lead to a grant cannot stretch the
        // total wait.
        const auto deadline = clock.now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            // Repeated each round, because another thread can close the session, or its manager,
            // while the mutex is released. Granting a lock to a vanished handle would leave an
            // owner that nobody can unlock.
            if (table.find(vi_, Kind::Session) == nullptr)
                return VI_ERROR_INV_OBJECT;
            // Tried before the deadline is looked at, so a time-out of 0 still makes one attempt,
            // and a lock freed right at the deadline is still granted.
            if (auto granted = tryGrant(table, grantedKey))
                return *granted;
            const auto now = clock.now();
            if (now >= deadline)
                return VI_ERROR_RSRC_LOCKED;
            // A condition variable measures real time and would not notice a manual clock moving
            // on, so here the wait is a sleep on that clock. The mutex is released first so that
            // other threads can reach the table during the sleep.
            if (clock.isManual()) {
                guard.unlock();
                clock.sleepFor(deadline - now);
                guard.lock();
            } else {
                // Releases the mutex while waiting. It may wake early or for a lock on some other
                // resource, which is why the loop checks everything again.
                table.lockReleased().wait_for(guard, deadline - now);
            }
        }
    }

private:
    ViSession vi_;
    std::string resource_;
    ViAccessMode type_;
    std::string key_;
};

// Gathers narrow values in one 32-bit number, then stores it in the width the attribute table
// gives. Writing a wider type than that would run over the caller's variable. Texts and the 64-bit
// user value do not fit the number and are stored directly.
ViStatus writeAttribute(const Object& o, const AttrInfo& info, ObjectTable& table, void* value) {
    const sim::VisaResource& r = o.resource;
    ViStatus status = VI_SUCCESS;
    std::uint32_t number = 0;
    switch (info.id) {
    case VI_ATTR_RSRC_NAME: copyText(static_cast<ViChar*>(value), r.resource, kAttrTextSize); return VI_SUCCESS;
    case VI_ATTR_TCPIP_ADDR: copyText(static_cast<ViChar*>(value), r.tcpipAddress, kAttrTextSize); return VI_SUCCESS;
    // The 32-bit attribute below reads the low half of this same field, so 0x100000002 reads there
    // as 2.
    case VI_ATTR_USER_DATA_64: *static_cast<ViUInt64*>(value) = o.userData; return VI_SUCCESS;
    case VI_ATTR_USER_DATA_32: number = static_cast<std::uint32_t>(o.userData); break;
    case VI_ATTR_RSRC_LOCK_STATE: number = table.lockState(r.resource); break;
    case VI_ATTR_TMO_VALUE: number = o.timeoutMs; break;
    case VI_ATTR_INTF_TYPE: number = static_cast<std::uint16_t>(r.interface); break;
    case VI_ATTR_INTF_NUM: number = boardNumber(r.resource); break;
    case VI_ATTR_SLOT:
        // A negative slot status is the result of the read, and the caller's variable is left
        // untouched. A status of zero or above is kept and returned along with the slot number.
        if (r.slotStatus < 0)
            return r.slotStatus;
        status = r.slotStatus;
        number = r.slot;
        break;
    case VI_ATTR_MANF_ID: number = r.manufacturerId; break;
    case VI_ATTR_MODEL_CODE: number = r.modelCode; break;
    // Signed values pass through their 16-bit pattern: -1 becomes 0xFFFF here and is turned back
    // into -1 by the Int16 case below.
    case VI_ATTR_MAINFRAME_LA: number = static_cast<std::uint16_t>(r.mainframeLA); break;
    case VI_ATTR_VXI_LA: number = static_cast<std::uint16_t>(r.vxiLA); break;
    default: return VI_ERROR_NSUP_ATTR;
    }
    switch (info.type) {
    case AttrType::UInt16: *static_cast<ViUInt16*>(value) = static_cast<ViUInt16>(number); break;
    case AttrType::Int16:
        *static_cast<ViInt16*>(value) = static_cast<ViInt16>(static_cast<std::uint16_t>(number));
        break;
    case AttrType::UInt32: *static_cast<ViUInt32*>(value) = number; break;
    // These types have returned in the switch above. A new attribute of either type needs its own
    // direct store there.
    case AttrType::UInt64:
    case AttrType::Text: return VI_ERROR_NSUP_ATTR;
    }
    return status;
}

// The resource a call on the object works on; managers and find lists name none.
std::string_view resourceOf(const Object& o) {
    return o.kind == Kind::Session ? std::string_view(o.resource.resource) : std::string_view();
}

// What the bench's fault plan makes of the call: a negative status is its
// result, a warning takes the place of its success, 0 lets it run as it is.
ViStatus plannedStatus(sim::CarrierFunction call, std::string_view resource) {
    // Without an active bench there is no fault plan, and the call runs as it is.
    sim::Bench* bench = sim::tryActiveBench(nullptr);
    return bench == nullptr ? VI_SUCCESS : bench->checkVisaCall(call, resource);
}

bool carries(const Object& o, const AttrInfo& info) {
    if (o.kind == Kind::Manager)
        return (info.carriers & kManagerBit) != 0;
    // Find lists carry no attributes, so reading or setting any on one gives VI_ERROR_NSUP_ATTR
    // although the handle itself is valid.
    if (o.kind == Kind::FindList)
        return false;
    return (info.carriers & intfBit(static_cast<int>(o.resource.interface))) != 0;
}

// The objects an operation works on. A device operation on a manager or a find
// list is VI_ERROR_NSUP_OPER; any other object of the wrong kind is unknown to it.
enum class Target : std::uint8_t { None, Manager, FindList, AnyObject, Device };

struct CallContext {
    ObjectTable& table;
    std::unique_lock<std::mutex>& guard; // a wait lets it go meanwhile
    Object* object;                      // null for Target::None
};

ViStatus lookUp(ObjectTable& table, ViObject id, Target target, Object*& object) {
    switch (target) {
    // The handle is not looked at, and object stays null, so work run for this target must not use
    // it.
    case Target::None: return VI_SUCCESS;
    case Target::Manager: object = table.find(id, Kind::Manager); break;
    case Target::FindList: object = table.find(id, Kind::FindList); break;
    case Target::AnyObject: object = table.find(id); break;
    case Target::Device:
        object = table.find(id);
        if (object != nullptr && object->kind != Kind::Session)
            return VI_ERROR_NSUP_OPER;
        break;
    }
    return object == nullptr ? VI_ERROR_INV_OBJECT : VI_SUCCESS;
}

// What every operation shares: the table lock, the object looked up, the fault
// plan asked with the resource the call works on (planResource, else the
// object's), then the work; a warning of the plan replaces a success.
template <typename Work>
ViStatus unguardedCall(Call call, ViObject id, Target target, Work work,
                       const std::function<std::string_view(const Object*)>& planResource) {
    // The order decides which error wins. An unknown handle is reported before the fault plan is
    // asked, and a planned failure returns before work has run, so it has no side effects on the
    // table or the device.
    ObjectTable& table = objectTable();
    std::unique_lock guard(table.mutex());
    Object* object = nullptr;
    if (const ViStatus found = lookUp(table, id, target, object); found != VI_SUCCESS)
        return found;
    // The view points into the object or the bench's resource, so it is used for the plan at once,
    // before work can release the mutex or remove the object.
    const std::string_view resource = planResource        ? planResource(object)
                                      : object == nullptr ? std::string_view()
                                                          : resourceOf(*object);
    const ViStatus planned = plannedStatus(call, resource);
    if (planned < 0)
        return planned;
    CallContext context{table, guard, object};
    return sim::withPlannedWarning(planned, work(context));
}

template <typename Work>
ViStatus visaCall(Call call, ViObject id, Target target, Work work,
                  const std::function<std::string_view(const Object*)>& planResource = nullptr) {
    // By the time the guarded wrapper handles an exception, unwinding has destroyed the lock
    // inside unguardedCall. The mutex is therefore free while the failure is being reported.
    return simulated::guarded([&] { return unguardedCall(call, id, target, work, planResource); });
}

// Delivers one whole message, sent with END, to the session's device. What the
// device answers waits in the session until read or cleared; a new message
// drops a reply left unread.
ViStatus sendMessage(ViSession vi, CallContext& c, std::string_view message) {
    if (!c.table.mayAccess(vi, c.object->resource.resource))
        return VI_ERROR_RSRC_LOCKED;
    sim::Bench* bench = sim::tryActiveBench(nullptr);
    // The device is looked up by name on the bench for each message, not taken from the copy made
    // when the session was opened. A resource that is no longer there gives VI_ERROR_NLISTENERS.
    const sim::VisaResource* device = bench == nullptr ? nullptr : bench->findResource(c.object->resource.resource);
    if (device == nullptr)
        return VI_ERROR_NLISTENERS;
    const sim::Bench::DeviceAnswer answer = bench->deliver(*device, message);
    if (!answer.listened)
        return VI_ERROR_NLISTENERS;
    // The device took the message, but the bench lost what it made of it.
    if (!answer.kept) {
        sim::tellStateNotKept(bench->stateWarning());
        return VI_ERROR_IO;
    }
    // The device ends its message with a line feed, which "%t" reads too.
    c.object->reply = answer.reply ? *answer.reply + "\n" : std::string();
    return VI_SUCCESS;
}

// Takes up to count bytes of the session's waiting reply. Without one, the read
// waits out the session's time-out on the one clock, the table free meanwhile.
ViStatus takeReply(ViSession vi, CallContext& c, std::size_t count, std::string& taken) {
    if (!c.table.mayAccess(vi, c.object->resource.resource))
        return VI_ERROR_RSRC_LOCKED;
    std::string& reply = c.object->reply;
    if (reply.empty()) {
        // The time-out is copied before the unlock, because another thread may close the session
        // during the sleep and c.object would then dangle. The mutex is not taken again: callers
        // must return on this error without touching the table or the object.
        const ViUInt32 timeoutMs = c.object->timeoutMs;
        c.guard.unlock();
        tk6v::clock::current().sleepFor(std::chrono::milliseconds(timeoutMs));
        return VI_ERROR_TMO;
    }
    // With "12.5\n" waiting and a count of 3, this takes "12." and leaves "5\n", so the result is
    // VI_SUCCESS_MAX_CNT. The next read of 3 takes the rest and returns VI_SUCCESS. A count of
    // npos takes everything.
    taken = reply.substr(0, count);
    reply.erase(0, taken.size());
    // The message ends with its last byte (END); a shorter buffer leaves the rest for the next read.
    return reply.empty() ? VI_SUCCESS : VI_SUCCESS_MAX_CNT;
}

} // namespace

namespace tk6v::visa::simulated {

ViStatus viOpenDefaultRM(ViSession* rm) {
    if (rm == nullptr)
        return VI_ERROR_USER_BUF;
    // Without a bench there is no VISA installation to talk to.
    if (sim::tryActiveBench(nullptr) == nullptr)
        return VI_ERROR_SYSTEM_ERROR;
    // No handle exists yet, so the target is None and the id is VI_NULL. A default Object is
    // already a manager with the default time-out.
    return visaCall(Call::ViOpenDefaultRM, VI_NULL, Target::None, [&](CallContext& c) {
        *rm = c.table.add(Object{});
        return VI_SUCCESS;
    });
}

ViStatus viFindRsrc(ViSession rm, ViConstString expr, ViFindList* list, ViUInt32* count, ViChar desc[]) {
    return visaCall(Call::ViFindRsrc, rm, Target::Manager, [&](CallContext& c) {
        // Cleared before the checks below, so when one of them fails the caller holds no stale
        // list handle or count.
        if (list != nullptr)
            *list = VI_NULL;
        if (count != nullptr)
            *count = 0;
        if (expr == nullptr)
            return VI_ERROR_INV_EXPR;
        const auto compiled = ResourceExpression::compile(expr);
        if (!compiled)
            return VI_ERROR_INV_EXPR;
        sim::Bench* bench = sim::tryActiveBench(nullptr);
        if (bench == nullptr)
            return VI_ERROR_SYSTEM_ERROR;
        Object found;
        found.kind = Kind::FindList;
        found.manager = rm;
        for (const sim::VisaResource& r : bench->resources())
            if (compiled->matches(r.resource))
                found.found.push_back(r.resource);
        if (found.found.empty())
            return VI_ERROR_RSRC_NFOUND;
        // The count covers all matches, the first included. It and the first name are read before
        // found is moved into the table.
        if (count != nullptr)
            *count = static_cast<ViUInt32>(found.found.size());
        if (desc != nullptr)
            copyText(desc, found.found.front(), VI_FIND_BUFLEN);
        // The first name has gone out through desc, so viFindNext continues with the second. With
        // three matches it succeeds twice and then reports VI_ERROR_RSRC_NFOUND. This holds even
        // when desc was null.
        found.next = 1;
        // A caller that passes no list pointer gets no find list created, so there is nothing it
        // would have to close.
        if (list != nullptr)
            *list = c.table.add(std::move(found));
        return VI_SUCCESS;
    });
}

ViStatus viFindNext(ViFindList list, ViChar desc[]) {
    return visaCall(Call::ViFindNext, list, Target::FindList, [&](CallContext& c) {
        if (desc == nullptr)
            return VI_ERROR_USER_BUF;
        // Running off the end leaves the list open and next unchanged. Further calls give the same
        // error until the list is closed.
        if (c.object->next >= c.object->found.size())
            return VI_ERROR_RSRC_NFOUND;
        copyText(desc, c.object->found[c.object->next++], VI_FIND_BUFLEN);
        return VI_SUCCESS;
    });
}

// viOpen's work: the resource looked up before the table is locked.
static ViStatus openSession(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViSession* vi) {
    sim::Bench* bench = sim::tryActiveBench(nullptr);
    const sim::VisaResource* known = bench == nullptr || name == nullptr ? nullptr : bench->findResource(name);
    // Gives the fault plan the name of the resource to be opened. The object looked up here is the
    // manager, which names none, so a plan for this resource could not match without it.
    const auto opened = [&](const Object*) {
        return known == nullptr ? std::string_view() : std::string_view(known->resource);
    };
    return visaCall(
        Call::ViOpen, rm, Target::Manager,
        [&](CallContext& c) {
            if (vi == nullptr)
                return VI_ERROR_USER_BUF;
            *vi = VI_NULL;
            // A spelling the bench knows needs no "::" ("ASRL1").
            if (name == nullptr || (known == nullptr && !isWellFormedName(name)))
                return VI_ERROR_INV_RSRC_NAME;
            // Bits other than the two lock kinds and VI_LOAD_CONFIG are refused, and so is asking
            // for both locks at once. VI_LOAD_CONFIG is accepted but has no further effect here.
            if ((mode & ~(VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK | VI_LOAD_CONFIG)) != 0 ||
                (mode & (VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK)) == (VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK))
                return VI_ERROR_INV_ACC_MODE;
            if (bench == nullptr)
                return VI_ERROR_SYSTEM_ERROR;
            if (known == nullptr)
                return VI_ERROR_RSRC_NFOUND;
            if (!known->opens)
                return VI_ERROR_RSRC_BUSY;
            Object session;
            session.kind = Kind::Session;
            session.manager = rm;
            session.resource = *known;
            // The session goes into the table before its lock is requested, because the lock is
            // recorded under its handle and wait gives up when that handle is not found.
            const ViSession added = c.table.add(std::move(session));
            const ViAccessMode lockType = mode & (VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK);
            if (lockType != VI_NO_LOCK) {
                std::string key;
                const ViStatus locked =
                    LockRequest(added, known->resource, lockType, nullptr).wait(c.guard, timeout, key);
                // Without the lock the open fails as a whole, so the session is taken out again
                // and the caller's handle stays VI_NULL.
                if (locked < 0) {
                    c.table.remove(added);
                    return locked;
                }
            }
            *vi = added;
            return VI_SUCCESS;
        },
        opened);
}

ViStatus viOpen(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViSession* vi) {
    // Guarded a second time because the bench lookup and the making of the callback happen before
    // visaCall's own guard is entered.
    return guarded([&] { return openSession(rm, name, mode, timeout, vi); });
}

ViStatus viClose(ViObject object) {
    // Closing VI_NULL is a warning, not an error, and returns before the table or the fault plan
    // is consulted.
    if (object == VI_NULL)
        return VI_WARN_NULL_OBJECT;
    return visaCall(Call::ViClose, object, Target::AnyObject, [&](CallContext& c) {
        c.table.remove(object);
        return VI_SUCCESS;
    });
}

ViStatus viGetAttribute(ViObject object, ViAttr attr, void* value) {
    return visaCall(Call::ViGetAttribute, object, Target::AnyObject, [&](CallContext& c) {
        const auto info = findAttribute(attr);
        // An unknown attribute and one this object does not carry give the same error, and both
        // are checked before the value pointer.
        if (!info || !carries(*c.object, *info))
            return VI_ERROR_NSUP_ATTR;
        if (value == nullptr)
            return VI_ERROR_USER_BUF;
        return writeAttribute(*c.object, *info, c.table, value);
    });
}

ViStatus viSetAttribute(ViObject object, ViAttr attr, ViAttrState value) {
    return visaCall(Call::ViSetAttribute, object, Target::AnyObject, [&](CallContext& c) {
        const auto info = findAttribute(attr);
        if (!info || !carries(*c.object, *info))
            return VI_ERROR_NSUP_ATTR;
        if (!info->writable)
            return VI_ERROR_ATTR_READONLY;
        if (attr == VI_ATTR_USER_DATA_64) {
            c.object->userData = value;
            return VI_SUCCESS;
        }
        if (attr == VI_ATTR_USER_DATA_32) {
            c.object->userData = static_cast<ViUInt32>(value);
            return VI_SUCCESS;
        }
        // Of the writable attributes in the table only the time-out is left here. Where
        // ViAttrState has 64 bits, a larger value is refused; the cast below would otherwise cut
        // 0x100000001 down to 1. Another writable attribute needs its own branch above.
        if (value > 0xFFFFFFFFu)
            return VI_ERROR_NSUP_ATTR_STATE;
        c.object->timeoutMs = static_cast<ViUInt32>(value);
        return VI_SUCCESS;
    });
}

ViStatus viLock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout, ViConstKeyId requestedKey, ViChar accessKey[]) {
    return visaCall(Call::ViLock, vi, Target::Device, [&](CallContext& c) {
        if (lockType != VI_EXCLUSIVE_LOCK && lockType != VI_SHARED_LOCK)
            return VI_ERROR_INV_LOCK_TYPE;
        std::string key;
        // A copy, since the wait can release the mutex and the session may be closed meanwhile; a
        // reference into c.object could then dangle.
        const std::string resource = c.object->resource.resource;
        const ViStatus status = LockRequest(vi, resource, lockType, requestedKey).wait(c.guard, timeout, key);
        // Nested grants are positive statuses, so they hand out the key as well. Exclusive locks
        // have no key, and accessKey is left untouched for them.
        if (status >= 0 && lockType == VI_SHARED_LOCK && accessKey != nullptr)
            copyText(accessKey, key, VI_FIND_BUFLEN);
        return status;
    });
}

ViStatus viUnlock(ViSession vi) {
    return visaCall(Call::ViUnlock, vi, Target::Device, [&](CallContext& c) {
        // Drops one level per call, so a lock taken twice needs two calls before another session
        // can have it.
        return c.table.unlock(vi, c.object->resource.resource) ? VI_SUCCESS : VI_ERROR_SESN_NLOCKED;
    });
}

ViStatus viClear(ViSession vi) {
    return visaCall(Call::ViClear, vi, Target::Device, [&](CallContext& c) {
        if (!c.table.mayAccess(vi, c.object->resource.resource))
            return VI_ERROR_RSRC_LOCKED;
        // Discards the unread answer; nothing is sent to the device. A read that follows waits out
        // its time-out unless a new message brings a reply.
        c.object->reply.clear();
        return VI_SUCCESS;
    });
}

ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 count, ViUInt32* retCount) {
    return visaCall(Call::ViWrite, vi, Target::Device, [&](CallContext& c) {
        if (retCount != nullptr)
            *retCount = 0;
        // A null buffer is accepted with a count of 0 and delivers an empty message.
        if (buf == nullptr && count > 0)
            return VI_ERROR_USER_BUF;
        const ViStatus status =
            sendMessage(vi, c, std::string_view(reinterpret_cast<const char*>(buf), buf == nullptr ? 0 : count));
        // A message is taken whole or not at all, so the count reported is either the full count
        // or the 0 set above.
        if (status >= 0 && retCount != nullptr)
            *retCount = count;
        return status;
    });
}

ViStatus viRead(ViSession vi, ViBuf buf, ViUInt32 count, ViUInt32* retCount) {
    return visaCall(Call::ViRead, vi, Target::Device, [&](CallContext& c) {
        if (retCount != nullptr)
            *retCount = 0;
        if (buf == nullptr)
            return VI_ERROR_USER_BUF;
        std::string reply;
        const ViStatus status = takeReply(vi, c, count, reply);
        if (status < 0)
            return status;
        // takeReply never returns more than count bytes, so this fits the caller's buffer. No
        // terminating zero is added; the caller has to go by retCount.
        std::memcpy(buf, reply.data(), reply.size());
        if (retCount != nullptr)
            *retCount = static_cast<ViUInt32>(reply.size());
        return status;
    });
}

// Formatted writes and reads count as writes and reads to the bench's fault plan.
ViStatus viVPrintf(ViSession vi, ViConstString writeFmt, ViVAList params) {
    return visaCall(Call::ViWrite, vi, Target::Device, [&](CallContext& c) {
        if (writeFmt == nullptr)
            return VI_ERROR_USER_BUF;
        std::string message;
        va_list args;
        // Works on a copy because a va_list parameter may have decayed to a pointer, in which case
        // its address is not a va_list*. Each copy has to be ended in this function.
        va_copy(args, params);
        const ViStatus status = renderWriteFormat(writeFmt, &args, message);
        va_end(args);
        return status == VI_SUCCESS ? sendMessage(vi, c, message) : status;
    });
}

ViStatus viVScanf(ViSession vi, ViConstString readFmt, ViVAList params) {
    return visaCall(Call::ViRead, vi, Target::Device, [&](CallContext& c) {
        if (readFmt == nullptr)
            return VI_ERROR_USER_BUF;
        ReplyTarget target;
        va_list args;
        va_copy(args, params);
        // The format is checked before the reply is taken, so a malformed one leaves the reply
        // waiting for another read.
        const ViStatus parsed = parseReadFormat(readFmt, &args, target);
        va_end(args);
        if (parsed != VI_SUCCESS)
            return parsed;
        // "%t" reads the whole message, up to its END.
        std::string reply;
        const ViStatus status = takeReply(vi, c, std::string::npos, reply);
        if (status < 0)
            return status;
        // The reply has already left the session in full. Whatever does not fit the target is lost
        // and cannot be read later.
        storeReply(target, reply);
        return VI_SUCCESS;
    });
}

ViStatus viVQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ViVAList params) {
    return visaCall(Call::ViQueryf, vi, Target::Device, [&](CallContext& c) {
        if (writeFmt == nullptr || readFmt == nullptr)
            return VI_ERROR_USER_BUF;
        std::string message;
        ReplyTarget target;
        va_list args;
        va_copy(args, params);
        // Both formats draw on one argument list: the write directives take theirs first, and the
        // read directive goes on where they stopped. For "%d" with "%#t" the caller passes the
        // int, then the size pointer, then the buffer. Swapping the two calls would misread the
        // arguments.
        ViStatus status = renderWriteFormat(writeFmt, &args, message);
        if (status == VI_SUCCESS)
            status = parseReadFormat(readFmt, &args, target);
        va_end(args);
        // Nothing has been sent so far, so an error in either format leaves the device and any
        // waiting reply untouched.
        if (status != VI_SUCCESS)
            return status;
        // The query's own message replaces any reply an earlier write left unread.
        status = sendMessage(vi, c, message);
        std::string reply;
        if (status >= 0)
            status = takeReply(vi, c, std::string::npos, reply);
        if (status < 0)
            return status;
        storeReply(target, reply);
        return VI_SUCCESS;
    });
}

} // namespace tk6v::visa::simulated

namespace tk6v::visa {

const Functions& simulatedFunctions() {
#define TK6V_VISA_SIMULATED(name, params, args) &simulated::name,
    // Filled by position, so the members of Functions must stand in the order of the
    // TK6V_VISA_FUNCTIONS list. Being static, it is built once on first use, and the reference
    // stays valid until the program ends.
    static const Functions functions{TK6V_VISA_FUNCTIONS(TK6V_VISA_SIMULATED)};
#undef TK6V_VISA_SIMULATED
    return functions;
}

} // namespace tk6v::visa

// Lets a stand-in VISA library loaded into this process serve the calls from
// this simulated bench (the tests' system backend).
extern "C" const tk6v::visa::Functions* tk6v_simulated_visa() {
    // C linkage keeps the symbol name plain, so it can be looked up by that name at run time. The
    // pointer refers to the static table and must not be freed.
    return &tk6v::visa::simulatedFunctions();
}
