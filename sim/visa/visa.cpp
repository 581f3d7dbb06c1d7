// The VISA operations over the simulated bench's resources.

#include "visa.h"

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <optional>
#include <string>

#include "platform/clock/clock.h"
#include "platform/visa/attributes.h"
#include "platform/visa/object_table.h"
#include "platform/visa/query_format.h"
#include "platform/visa/rsrc_expression.h"
#include "sim/bench/bench.h"

namespace {

using namespace tk6v::visa;
namespace sim = tk6v::sim;
using Kind = Object::Kind;
using Call = sim::CarrierFunction;

void copyText(ViChar* out, std::string_view text, std::size_t size) {
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "INTF[board]::part::...": an interface name of letters and '-', an optional
// board number, then at least one non-empty part, all printable ASCII.
bool isWellFormedName(std::string_view name) {
    if (name.empty() || !isLetter(name.front()))
        return false;
    for (char c : name)
        if (c <= ' ' || c > '~')
            return false;
    const auto first = name.find("::");
    if (first == std::string_view::npos)
        return false;
    std::size_t i = 0;
    while (i < first && (isLetter(name[i]) || name[i] == '-'))
        ++i;
    while (i < first && isDigit(name[i]))
        ++i;
    if (i != first)
        return false;
    for (std::size_t pos = first; pos != std::string_view::npos;) {
        const std::size_t start = pos + 2;
        const std::size_t end = name.find("::", start);
        const std::size_t len = (end == std::string_view::npos ? name.size() : end) - start;
        if (len == 0 || name.substr(start, len).find(':') != std::string_view::npos)
            return false;
        pos = end;
    }
    return true;
}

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

bool isIdentificationQuery(std::string_view message) {
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.remove_suffix(1);
    return foldCase(message) == "*idn?";
}

// Waits on the one clock until the lock can be granted or the time-out passed.
class LockRequest {
public:
    LockRequest(ViSession vi, const std::string& resource, ViAccessMode type, ViConstKeyId key)
        : vi_(vi), resource_(resource), type_(type), key_(key == nullptr ? "" : key) {}

    // Grants the lock now or answers nothing when another session holds one.
    std::optional<ViStatus> tryGrant(ObjectTable& table, std::string& grantedKey) {
        ResourceLock& lock = table.lockOf(resource_);
        if (type_ == VI_EXCLUSIVE_LOCK) {
            if (lock.exclusiveOwner == vi_) {
                ++lock.exclusiveDepth;
                return VI_SUCCESS_NESTED_EXCLUSIVE;
            }
            const bool othersShare =
                lock.sharedDepth.size() > (lock.sharedDepth.count(vi_) != 0 ? 1u : 0u);
            if (lock.exclusiveOwner != VI_NULL || othersShare)
                return std::nullopt;
            lock.exclusiveOwner = vi_;
            lock.exclusiveDepth = 1;
            return VI_SUCCESS;
        }
        if (lock.exclusiveOwner != VI_NULL && lock.exclusiveOwner != vi_)
            return std::nullopt;
        if (auto it = lock.sharedDepth.find(vi_); it != lock.sharedDepth.end()) {
            ++it->second;
            grantedKey = lock.sharedKey;
            return VI_SUCCESS_NESTED_SHARED;
        }
        if (!lock.sharedDepth.empty() && key_ != lock.sharedKey)
            return std::nullopt;
        if (lock.sharedDepth.empty())
            lock.sharedKey = key_.empty() ? "tk6v-shared-" + std::to_string(vi_) : key_;
        lock.sharedDepth[vi_] = 1;
        grantedKey = lock.sharedKey;
        return VI_SUCCESS;
    }

    ViStatus wait(std::unique_lock<std::mutex>& guard, ViUInt32 timeoutMs, std::string& grantedKey) {
        ObjectTable& table = objectTable();
        auto& clock = tk6v::clock::current();
        const auto deadline = clock.now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (table.find(vi_, Kind::Session) == nullptr)
                return VI_ERROR_INV_OBJECT;
            if (auto granted = tryGrant(table, grantedKey))
                return *granted;
            const auto now = clock.now();
            if (now >= deadline)
                return VI_ERROR_RSRC_LOCKED;
            if (clock.isManual()) {
                guard.unlock();
                clock.sleepFor(deadline - now);
                guard.lock();
            } else {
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

ViStatus writeAttribute(const Object& o, const AttrInfo& info, ObjectTable& table, void* value) {
    const sim::VisaResource& r = o.resource;
    ViStatus status = VI_SUCCESS;
    std::uint32_t number = 0;
    switch (info.id) {
    case VI_ATTR_RSRC_NAME:
        copyText(static_cast<ViChar*>(value), r.resource, kAttrTextSize);
        return VI_SUCCESS;
    case VI_ATTR_TCPIP_ADDR:
        copyText(static_cast<ViChar*>(value), r.tcpipAddress, kAttrTextSize);
        return VI_SUCCESS;
    case VI_ATTR_USER_DATA:
        *static_cast<ViAddr*>(value) = o.userData;
        return VI_SUCCESS;
    case VI_ATTR_RSRC_LOCK_STATE:
        number = table.lockState(r.resource);
        break;
    case VI_ATTR_TMO_VALUE:
        number = o.timeoutMs;
        break;
    case VI_ATTR_INTF_TYPE:
        number = static_cast<std::uint16_t>(r.interface);
        break;
    case VI_ATTR_INTF_NUM:
        number = boardNumber(r.resource);
        break;
    case VI_ATTR_SLOT:
        if (r.slotStatus < 0)
            return r.slotStatus;
        status = r.slotStatus;
        number = r.slot;
        break;
    case VI_ATTR_MANF_ID:
        number = r.manufacturerId;
        break;
    case VI_ATTR_MODEL_CODE:
        number = r.modelCode;
        break;
    case VI_ATTR_MAINFRAME_LA:
        number = static_cast<std::uint16_t>(r.mainframeLA);
        break;
    case VI_ATTR_VXI_LA:
        number = static_cast<std::uint16_t>(r.vxiLA);
        break;
    default:
        return VI_ERROR_NSUP_ATTR;
    }
    switch (info.type) {
    case AttrType::UInt16:
        *static_cast<ViUInt16*>(value) = static_cast<ViUInt16>(number);
        break;
    case AttrType::Int16:
        *static_cast<ViInt16*>(value) = static_cast<ViInt16>(static_cast<std::uint16_t>(number));
        break;
    case AttrType::UInt32:
        *static_cast<ViUInt32*>(value) = number;
        break;
    case AttrType::Address:
    case AttrType::Text:
        return VI_ERROR_NSUP_ATTR;
    }
    return status;
}

// The session a device operation works on; managers and find lists do none.
ViStatus deviceSession(ObjectTable& table, ViSession vi, Object*& session) {
    session = table.find(vi);
    if (session == nullptr)
        return VI_ERROR_INV_OBJECT;
    return session->kind == Kind::Session ? VI_SUCCESS : VI_ERROR_NSUP_OPER;
}

// The resource a call on the object works on; managers and find lists name none.
std::string_view resourceOf(const Object& o) {
    return o.kind == Kind::Session ? std::string_view(o.resource.resource) : std::string_view();
}

// What the bench's fault plan makes of the call: a negative status is its
// result, a warning takes the place of its success, 0 lets it run as it is.
ViStatus plannedStatus(sim::CarrierFunction call, std::string_view resource) {
    sim::Bench* bench = sim::tryActiveBench(nullptr);
    return bench == nullptr ? VI_SUCCESS : bench->checkVisaCall(call, resource);
}

ViStatus withPlanned(ViStatus planned, ViStatus status) {
    return status == VI_SUCCESS && planned > 0 ? planned : status;
}

bool carries(const Object& o, const AttrInfo& info) {
    if (o.kind == Kind::Manager)
        return (info.carriers & kManagerBit) != 0;
    if (o.kind == Kind::FindList)
        return false;
    return (info.carriers & intfBit(static_cast<int>(o.resource.interface))) != 0;
}

} // namespace

extern "C" {

ViStatus viOpenDefaultRM(ViSession* rm) {
    if (rm == nullptr)
        return VI_ERROR_USER_BUF;
    // Without a bench there is no VISA installation to talk to.
    if (tk6v::sim::tryActiveBench(nullptr) == nullptr)
        return VI_ERROR_SYSTEM_ERROR;
    const ViStatus planned = plannedStatus(Call::ViOpenDefaultRM, {});
    if (planned < 0)
        return planned;
    ObjectTable& table = objectTable();
    std::lock_guard guard(table.mutex());
    *rm = table.add(Object{});
    return withPlanned(planned, VI_SUCCESS);
}

ViStatus viFindRsrc(ViSession rm, ViConstString expr, ViFindList* list, ViUInt32* count, ViChar desc[]) {
    ObjectTable& table = objectTable();
    std::lock_guard guard(table.mutex());
    if (table.find(rm, Kind::Manager) == nullptr)
        return VI_ERROR_INV_OBJECT;
    const ViStatus planned = plannedStatus(Call::ViFindRsrc, {});
    if (planned < 0)
        return planned;
    if (list != nullptr)
        *list = VI_NULL;
    if (count != nullptr)
        *count = 0;
    if (expr == nullptr)
        return VI_ERROR_INV_EXPR;
    const auto compiled = ResourceExpression::compile(expr);
    if (!compiled)
        return VI_ERROR_INV_EXPR;
    Object found;
    found.kind = Kind::FindList;
    found.manager = rm;
    tk6v::sim::Bench* bench = tk6v::sim::tryActiveBench(nullptr);
    if (bench == nullptr)
        return VI_ERROR_SYSTEM_ERROR;
    for (const sim::VisaResource& r : bench->resources())
        if (compiled->matches(r.resource))
            found.found.push_back(r.resource);
    if (found.found.empty())
        return VI_ERROR_RSRC_NFOUND;
    if (count != nullptr)
        *count = static_cast<ViUInt32>(found.found.size());
    if (desc != nullptr)
        copyText(desc, found.found.front(), VI_FIND_BUFLEN);
    found.next = 1;
    if (list != nullptr)
        *list = table.add(std::move(found));
    return withPlanned(planned, VI_SUCCESS);
}

ViStatus viFindNext(ViFindList list, ViChar desc[]) {
    ObjectTable& table = objectTable();
    std::lock_guard guard(table.mutex());
    Object* o = table.find(list, Kind::FindList);
    if (o == nullptr)
        return VI_ERROR_INV_OBJECT;
    const ViStatus planned = plannedStatus(Call::ViFindNext, {});
    if (planned < 0)
        return planned;
    if (desc == nullptr)
        return VI_ERROR_USER_BUF;
    if (o->next >= o->found.size())
        return VI_ERROR_RSRC_NFOUND;
    copyText(desc, o->found[o->next++], VI_FIND_BUFLEN);
    return withPlanned(planned, VI_SUCCESS);
}

ViStatus viOpen(ViSession rm, ViConstRsrc name, ViAccessMode mode, ViUInt32 timeout, ViSession* vi) {
    ObjectTable& table = objectTable();
    std::unique_lock guard(table.mutex());
    if (table.find(rm, Kind::Manager) == nullptr)
        return VI_ERROR_INV_OBJECT;
    if (vi == nullptr)
        return VI_ERROR_USER_BUF;
    *vi = VI_NULL;
    tk6v::sim::Bench* bench = tk6v::sim::tryActiveBench(nullptr);
    const sim::VisaResource* known =
        bench == nullptr || name == nullptr ? nullptr : bench->findResource(name);
    const ViStatus planned = plannedStatus(Call::ViOpen, known == nullptr ? std::string_view() : known->resource);
    if (planned < 0)
        return planned;
    if (name == nullptr || !isWellFormedName(name))
        return VI_ERROR_INV_RSRC_NAME;
    if ((mode & ~(VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK | VI_LOAD_CONFIG)) != 0 ||
        (mode & (VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK)) == (VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK))
        return VI_ERROR_INV_ACC_MODE;
    if (bench == nullptr)
        return VI_ERROR_SYSTEM_ERROR;
    const sim::VisaResource* resource = known;
    if (resource == nullptr)
        return VI_ERROR_RSRC_NFOUND;
    if (!resource->opens)
        return VI_ERROR_RSRC_BUSY;
    Object session;
    session.kind = Kind::Session;
    session.manager = rm;
    session.resource = *resource;
    const ViSession opened = table.add(std::move(session));
    const ViAccessMode lockType = mode & (VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK);
    if (lockType != VI_NO_LOCK) {
        std::string key;
        const ViStatus locked = LockRequest(opened, resource->resource, lockType, nullptr).wait(guard, timeout, key);
        if (locked < 0) {
            table.remove(opened);
            return locked;
        }
    }
    *vi = opened;
    return withPlanned(planned, VI_SUCCESS);
}

ViStatus viClose(ViObject object) {
    if (object == VI_NULL)
        return VI_WARN_NULL_OBJECT;
    ObjectTable& table = objectTable();
    std::lock_guard guard(table.mutex());
    const Object* o = table.find(object);
    if (o == nullptr)
        return VI_ERROR_INV_OBJECT;
    const ViStatus planned = plannedStatus(Call::ViClose, resourceOf(*o));
    if (planned < 0)
        return planned;
    table.remove(object);
    return withPlanned(planned, VI_SUCCESS);
}

ViStatus viGetAttribute(ViObject object, ViAttr attr, void* value) {
    ObjectTable& table = objectTable();
    std::lock_guard guard(table.mutex());
    Object* o = table.find(object);
    if (o == nullptr)
        return VI_ERROR_INV_OBJECT;
    const ViStatus planned = plannedStatus(Call::ViGetAttribute, resourceOf(*o));
    if (planned < 0)
        return planned;
    const auto info = findAttribute(attr);
    if (!info || !carries(*o, *info))
        return VI_ERROR_NSUP_ATTR;
    if (value == nullptr)
        return VI_ERROR_USER_BUF;
    return withPlanned(planned, writeAttribute(*o, *info, table, value));
}

ViStatus viSetAttribute(ViObject object, ViAttr attr, ViAttrState value) {
    ObjectTable& table = objectTable();
    std::lock_guard guard(table.mutex());
    Object* o = table.find(object);
    if (o == nullptr)
        return VI_ERROR_INV_OBJECT;
    const ViStatus planned = plannedStatus(Call::ViSetAttribute, resourceOf(*o));
    if (planned < 0)
        return planned;
    const auto info = findAttribute(attr);
    if (!info || !carries(*o, *info))
        return VI_ERROR_NSUP_ATTR;
    if (!info->writable)
        return VI_ERROR_ATTR_READONLY;
    if (attr == VI_ATTR_USER_DATA) {
        o->userData = reinterpret_cast<ViAddr>(value);
        return withPlanned(planned, VI_SUCCESS);
    }
    if (value > 0xFFFFFFFFu)
        return VI_ERROR_NSUP_ATTR_STATE;
    o->timeoutMs = static_cast<ViUInt32>(value);
    return withPlanned(planned, VI_SUCCESS);
}

ViStatus viLock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout, ViConstKeyId requestedKey, ViChar accessKey[]) {
    ObjectTable& table = objectTable();
    std::unique_lock guard(table.mutex());
    Object* o = nullptr;
    if (const ViStatus status = deviceSession(table, vi, o); status != VI_SUCCESS)
        return status;
    const ViStatus planned = plannedStatus(Call::ViLock, resourceOf(*o));
    if (planned < 0)
        return planned;
    if (lockType != VI_EXCLUSIVE_LOCK && lockType != VI_SHARED_LOCK)
        return VI_ERROR_INV_LOCK_TYPE;
    std::string key;
    const std::string resource = o->resource.resource;
    const ViStatus status = LockRequest(vi, resource, lockType, requestedKey).wait(guard, timeout, key);
    if (status >= 0 && lockType == VI_SHARED_LOCK && accessKey != nullptr)
        copyText(accessKey, key, VI_FIND_BUFLEN);
    return withPlanned(planned, status);
}

ViStatus viUnlock(ViSession vi) {
    ObjectTable& table = objectTable();
    std::lock_guard guard(table.mutex());
    Object* o = nullptr;
    if (const ViStatus status = deviceSession(table, vi, o); status != VI_SUCCESS)
        return status;
    const ViStatus planned = plannedStatus(Call::ViUnlock, resourceOf(*o));
    if (planned < 0)
        return planned;
    return table.unlock(vi, o->resource.resource) ? withPlanned(planned, VI_SUCCESS) : VI_ERROR_SESN_NLOCKED;
}

ViStatus viClear(ViSession vi) {
    ObjectTable& table = objectTable();
    std::lock_guard guard(table.mutex());
    Object* o = nullptr;
    if (const ViStatus status = deviceSession(table, vi, o); status != VI_SUCCESS)
        return status;
    const ViStatus planned = plannedStatus(Call::ViClear, resourceOf(*o));
    if (planned < 0)
        return planned;
    return table.mayAccess(vi, o->resource.resource) ? withPlanned(planned, VI_SUCCESS) : VI_ERROR_RSRC_LOCKED;
}

ViStatus viQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ...) {
    ObjectTable& table = objectTable();
    std::unique_lock guard(table.mutex());
    Object* o = nullptr;
    if (const ViStatus status = deviceSession(table, vi, o); status != VI_SUCCESS)
        return status;
    const ViStatus planned = plannedStatus(Call::ViQueryf, resourceOf(*o));
    if (planned < 0)
        return planned;
    if (writeFmt == nullptr || readFmt == nullptr)
        return VI_ERROR_USER_BUF;
    if (!table.mayAccess(vi, o->resource.resource))
        return VI_ERROR_RSRC_LOCKED;

    std::string message;
    ReplyTarget target;
    va_list args;
    va_start(args, readFmt);
    ViStatus status = renderWriteFormat(writeFmt, &args, message);
    if (status == VI_SUCCESS)
        status = parseReadFormat(readFmt, &args, target);
    va_end(args);
    if (status != VI_SUCCESS)
        return status;

    if (isIdentificationQuery(message)) {
        tk6v::sim::Bench* bench = tk6v::sim::tryActiveBench(nullptr);
        const sim::VisaResource* device = bench == nullptr ? nullptr : bench->findResource(o->resource.resource);
        if (auto reply = device == nullptr ? std::nullopt : bench->identification(*device)) {
            // The device ends its message with a line feed, which "%t" reads too.
            storeReply(target, *reply + "\n");
            return withPlanned(planned, VI_SUCCESS);
        }
    }
    // No answer comes: the read waits out the session's time-out.
    const ViUInt32 timeoutMs = o->timeoutMs;
    guard.unlock();
    tk6v::clock::current().sleepFor(std::chrono::milliseconds(timeoutMs));
    return VI_ERROR_TMO;
}

} // extern "C"
