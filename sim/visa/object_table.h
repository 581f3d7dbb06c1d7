#pragma once
// The objects behind VISA handles: resource managers, instrument sessions and
// find lists, and the locks sessions hold on resources. Handles are unique
// integers handed out in increasing order, so a closed handle stays unknown for
// the next four thousand million opens instead of naming a new object.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sim/bench/world.h"
#include "visa.h"

namespace tk6v::visa {

inline constexpr ViUInt32 kDefaultTimeoutMs = 2000;

struct Object {
    enum class Kind { Manager, Session, FindList };
    Kind kind = Kind::Manager;
    ViSession manager = VI_NULL; // the manager a session or find list came from
    // One user value: the 32-bit id reads and writes its low 4 bytes only.
    std::uint64_t userData = 0;
    ViUInt32 timeoutMs = kDefaultTimeoutMs;
    sim::VisaResource resource;     // sessions: the resource as opened
    std::string reply;              // sessions: what the device has to say and was not read yet
    std::vector<std::string> found; // find lists: names still to hand out
    std::size_t next = 0;
};

// Locks on one resource. A session may hold the exclusive lock and shared
// locks, each nested; sessions holding a shared lock share one key.
struct ResourceLock {
    ViSession exclusiveOwner = VI_NULL;
    std::uint32_t exclusiveDepth = 0;
    std::string sharedKey;
    std::map<ViSession, std::uint32_t> sharedDepth;

    bool empty() const { return exclusiveOwner == VI_NULL && sharedDepth.empty(); }
};

class ObjectTable {
public:
    // Everything below runs with mutex() held by the caller.
    std::mutex& mutex() { return mutex_; }
    std::condition_variable& lockReleased() { return lockReleased_; }

    ViObject add(Object object);
    Object* find(ViObject handle, Object::Kind kind);
    Object* find(ViObject handle);
    std::size_t size() const { return objects_.size(); }
    // Removes the object, its locks, and for a manager everything it opened.
    void remove(ViObject handle);

    // The locks of a resource, keyed by its name folded to lower case.
    ResourceLock& lockOf(const std::string& resource);
    // Drops one nesting level of the session's lock; false when it holds none.
    bool unlock(ViSession session, const std::string& resource);
    // True when no other session's lock keeps session from using its resource.
    bool mayAccess(ViSession session, const std::string& resource);
    ViAccessMode lockState(const std::string& resource);

private:
    void releaseLocks(ViSession session, const std::string& resource);

    std::mutex mutex_;
    std::condition_variable lockReleased_;
    std::map<ViObject, Object> objects_;
    std::map<std::string, ResourceLock> locks_;
    ViObject lastHandle_ = VI_NULL;
};

ObjectTable& objectTable();

std::string foldCase(std::string_view s);

} // namespace tk6v::visa
