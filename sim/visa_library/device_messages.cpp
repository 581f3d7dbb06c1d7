#include "sim/visa_library/device_messages.h"

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/clock/clock.h"
#include "sim/bench/bench.h"
#include "sim/visa/object_table.h"
#include "sim/visa/query_format.h"
#include "sim/visa/simulated_visa.h"

namespace tk6v::visa::library {
namespace {

// Each session's unread output, guarded by the object table's mutex.
std::map<ViSession, std::string>& pendingOutput() {
    static std::map<ViSession, std::string> output;
    return output;
}

// The session a device operation works on, with the table locked: null and
// the status when there is none or another session's lock keeps it out.
Object* deviceSession(ObjectTable& table, ViSession vi, ViStatus& status) {
    Object* object = table.find(vi);
    status = object == nullptr                                 ? VI_ERROR_INV_OBJECT
             : object->kind != Object::Kind::Session           ? VI_ERROR_NSUP_OPER
             : !table.mayAccess(vi, object->resource.resource) ? VI_ERROR_RSRC_LOCKED
                                                               : VI_SUCCESS;
    return status == VI_SUCCESS ? object : nullptr;
}

bool isIdentificationQuery(std::string_view message) {
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.remove_suffix(1);
    return foldCase(message) == "*idn?";
}

// What the device answers to a message: its identification, ended by a line
// feed, for "*IDN?"; nothing to anything else or when it keeps silent.
std::optional<std::string> answerTo(const Object& session, std::string_view message) {
    if (!isIdentificationQuery(message))
        return std::nullopt;
    sim::Bench* bench = sim::tryActiveBench(nullptr);
    const sim::VisaResource* device = bench == nullptr ? nullptr : bench->findResource(session.resource.resource);
    if (device == nullptr)
        return std::nullopt;
    auto reply = bench->identification(*device);
    return reply ? std::optional<std::string>(*reply + "\n") : std::nullopt;
}

ViStatus send(ViSession vi, std::string_view message) {
    ObjectTable& table = objectTable();
    std::lock_guard guard(table.mutex());
    ViStatus status = VI_SUCCESS;
    Object* session = deviceSession(table, vi, status);
    if (session == nullptr)
        return status;
    // A new message makes the device drop what it had not yet sent.
    if (auto answer = answerTo(*session, message))
        pendingOutput()[vi] = std::move(*answer);
    else
        pendingOutput().erase(vi);
    return VI_SUCCESS;
}

// Takes up to count bytes of the session's output into reply. Without any, the
// read waits out the session's time-out on the one clock, the table free meanwhile.
ViStatus receive(ViSession vi, std::size_t count, std::string& reply) {
    ObjectTable& table = objectTable();
    std::unique_lock guard(table.mutex());
    ViStatus status = VI_SUCCESS;
    Object* session = deviceSession(table, vi, status);
    if (session == nullptr)
        return status;
    auto pending = pendingOutput().find(vi);
    if (pending == pendingOutput().end()) {
        const ViUInt32 timeoutMs = session->timeoutMs;
        guard.unlock();
        clock::current().sleepFor(std::chrono::milliseconds(timeoutMs));
        return VI_ERROR_TMO;
    }
    std::string& output = pending->second;
    reply = output.substr(0, count);
    output.erase(0, reply.size());
    if (!output.empty())
        return VI_SUCCESS_MAX_CNT;
    pendingOutput().erase(pending);
    return VI_SUCCESS;
}

} // namespace

ViStatus write(ViSession vi, ViConstBuf buf, ViUInt32 count, ViUInt32* retCount) {
    if (retCount != nullptr)
        *retCount = 0;
    if (buf == nullptr && count > 0)
        return VI_ERROR_USER_BUF;
    const ViStatus status = send(vi, std::string_view(reinterpret_cast<const char*>(buf), buf == nullptr ? 0 : count));
    if (status >= 0 && retCount != nullptr)
        *retCount = count;
    return status;
}

ViStatus read(ViSession vi, ViBuf buf, ViUInt32 count, ViUInt32* retCount) {
    if (retCount != nullptr)
        *retCount = 0;
    if (buf == nullptr)
        return VI_ERROR_USER_BUF;
    std::string reply;
    const ViStatus status = receive(vi, count, reply);
    if (status < 0)
        return status;
    std::memcpy(buf, reply.data(), reply.size());
    if (retCount != nullptr)
        *retCount = static_cast<ViUInt32>(reply.size());
    return status;
}

ViStatus vprintf(ViSession vi, ViConstString writeFmt, ViVAList params) {
    if (writeFmt == nullptr)
        return VI_ERROR_USER_BUF;
    std::string message;
    va_list args;
    va_copy(args, params);
    const ViStatus status = renderWriteFormat(writeFmt, &args, message);
    va_end(args);
    return status == VI_SUCCESS ? send(vi, message) : status;
}

ViStatus vscanf(ViSession vi, ViConstString readFmt, ViVAList params) {
    if (readFmt == nullptr)
        return VI_ERROR_USER_BUF;
    ReplyTarget target;
    va_list args;
    va_copy(args, params);
    const ViStatus parsed = parseReadFormat(readFmt, &args, target);
    va_end(args);
    if (parsed != VI_SUCCESS)
        return parsed;
    // "%t" reads the whole message, up to its END.
    std::string reply;
    const ViStatus status = receive(vi, std::string::npos, reply);
    if (status < 0)
        return status;
    storeReply(target, reply);
    return VI_SUCCESS;
}

ViStatus vqueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ViVAList params) {
    {
        ObjectTable& table = objectTable();
        std::lock_guard guard(table.mutex());
        if (table.find(vi, Object::Kind::Session) != nullptr)
            pendingOutput().erase(vi);
    }
    return simulated::viVQueryf(vi, writeFmt, readFmt, params);
}

ViStatus clear(ViSession vi) {
    const ViStatus status = simulated::viClear(vi);
    if (status >= 0) {
        std::lock_guard guard(objectTable().mutex());
        pendingOutput().erase(vi);
    }
    return status;
}

ViStatus close(ViObject object) {
    const ViStatus status = simulated::viClose(object);
    if (status >= 0) {
        ObjectTable& table = objectTable();
        std::lock_guard guard(table.mutex());
        std::erase_if(pendingOutput(), [&](const auto& entry) { return table.find(entry.first) == nullptr; });
    }
    return status;
}

} // namespace tk6v::visa::library
