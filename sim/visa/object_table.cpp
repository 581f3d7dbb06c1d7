/*
 * Maps handles to objects and folded resource names to lock records, in one table shared by the
 * process. Callers hold mutex() across a lookup and the use of what it returns. liveObjectCount()
 * is the exception: it takes the mutex itself, so calling it with the mutex held would deadlock.
 * Giving up a lock signals lockReleased().
 */
#include "sim/visa/object_table.h"

#include "sim/visa/live_objects.h"

#include <cctype>

namespace tk6v::visa {

std::string foldCase(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

ObjectTable& objectTable() {
    static ObjectTable table;
    return table;
}

std::size_t liveObjectCount() {
    ObjectTable& table = objectTable();
    std::lock_guard guard(table.mutex());
    return table.size();
}

ViObject ObjectTable::add(Object object) {
    // Once the counter wraps around, VI_NULL and handles still open are skipped.
    do
        ++lastHandle_;
    while (lastHandle_ == VI_NULL || objects_.count(lastHandle_) != 0);
    objects_.emplace(lastHandle_, std::move(object));
    return lastHandle_;
}

// The pointer leads into a map node, so it survives adding and removing other objects but dangles
// once this one is removed.
Object* ObjectTable::find(ViObject handle) {
    auto it = objects_.find(handle);
    return it == objects_.end() ? nullptr : &it->second;
}

Object* ObjectTable::find(ViObject handle, Object::Kind kind) {
    Object* o = find(handle);
    return o != nullptr && o->kind == kind ? o : nullptr;
}

void ObjectTable::remove(ViObject handle) {
    auto it = objects_.find(handle);
    if (it == objects_.end())
        return;
    if (it->second.kind == Object::Kind::Manager) {
        // The handles are collected first because each nested remove() erases from objects_, which
        // would invalidate the iterator of a running loop.
        std::vector<ViObject> children;
        for (const auto& [h, o] : objects_)
            if (o.kind != Object::Kind::Manager && o.manager == handle)
                children.push_back(h);
        for (ViObject child : children)
            remove(child);
    } else if (it->second.kind == Object::Kind::Session) {
        // Must come before the erase, which destroys the resource name passed here.
        releaseLocks(handle, it->second.resource.resource);
    }
    objects_.erase(handle);
}

ResourceLock& ObjectTable::lockOf(const std::string& resource) {
    // A missing record is created empty, even for a mere query, and none is ever erased, so
    // references to records stay valid.
    return locks_[foldCase(resource)];
}

bool ObjectTable::unlock(ViSession session, const std::string& resource) {
    ResourceLock& lock = lockOf(resource);
    // The exclusive lock unwinds first: with exclusive depth 2 and shared depth 1, two calls free
    // the exclusive lock and the third the shared one.
    if (lock.exclusiveOwner == session) {
        if (--lock.exclusiveDepth == 0)
            lock.exclusiveOwner = VI_NULL;
    } else if (auto it = lock.sharedDepth.find(session); it != lock.sharedDepth.end()) {
        if (--it->second == 0)
            lock.sharedDepth.erase(it);
        if (lock.sharedDepth.empty())
            lock.sharedKey.clear();
    } else {
        return false;
    }
    // Waiters are woken even if only a nesting level was dropped, so they must check the lock
    // again.
    lockReleased_.notify_all();
    return true;
}

void ObjectTable::releaseLocks(ViSession session, const std::string& resource) {
    ResourceLock& lock = lockOf(resource);
    // Unlike unlock(), this drops all nesting levels at once.
    if (lock.exclusiveOwner == session) {
        lock.exclusiveOwner = VI_NULL;
        lock.exclusiveDepth = 0;
    }
    lock.sharedDepth.erase(session);
    if (lock.sharedDepth.empty())
        lock.sharedKey.clear();
    lockReleased_.notify_all();
}

bool ObjectTable::mayAccess(ViSession session, const std::string& resource) {
    const ResourceLock& lock = lockOf(resource);
    // An exclusive lock outranks shared ones: a session holding only a shared lock is shut out
    // while another holds the exclusive one.
    if (lock.exclusiveOwner != VI_NULL)
        return lock.exclusiveOwner == session;
    return lock.sharedDepth.empty() || lock.sharedDepth.count(session) != 0;
}

ViAccessMode ObjectTable::lockState(const std::string& resource) {
    const ResourceLock& lock = lockOf(resource);
    if (lock.exclusiveOwner != VI_NULL)
        return VI_EXCLUSIVE_LOCK;
    return lock.sharedDepth.empty() ? VI_NO_LOCK : VI_SHARED_LOCK;
}

} // namespace tk6v::visa
