// Named kernel objects kept in the machine's process table, shared by its processes.
#include "zel/shared_objects.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "zel/machine.h"
#include "zel/session.h"

namespace zel::sync {
namespace {

constexpr size_t kNameLength = 260;
constexpr uint32_t kAreaMagic = 0x4F424A53;  // "SJBO"

struct Record {
    uint32_t kind;  // 0: free
    char16_t name[kNameLength];
    uint64_t openBy;  // one bit per slot of a process that has it open
    // Event.
    int32_t manual;
    int32_t signaled;
    // Mutex: the owner is a thread of the process in a slot.
    int32_t ownerSlot;
    uint32_t ownerTid;
    uint32_t recursion;
    int32_t abandoned;
    // Semaphore.
    int32_t count;
    int32_t maximum;
};

struct Area {
    uint32_t magic;
    uint32_t capacity;
    Record records[1];
};

Area* TheArea() {
    machine();  // the machine joins its process table as it starts
    size_t size = 0;
    auto* area = static_cast<Area*>(session::SharedArea(session::kObjectRegion, &size));
    if (!area || session::SelfSlot() < 0) return nullptr;
    return area;
}

uint32_t Capacity(size_t size) {
    return static_cast<uint32_t>((size - offsetof(Area, records)) / sizeof(Record));
}

// Table lock held: makes the area usable on first use.
Area* Prepared() {
    size_t size = 0;
    auto* area = static_cast<Area*>(session::SharedArea(session::kObjectRegion, &size));
    if (!area) return nullptr;
    if (area->magic != kAreaMagic) {
        std::memset(static_cast<void*>(area), 0, size);
        area->capacity = Capacity(size);
        area->magic = kAreaMagic;
    }
    return area;
}

Record& At(int index) {
    return TheArea()->records[index];
}

uint64_t SelfBit() {
    return uint64_t(1) << session::SelfSlot();
}

// Table lock held: a process went away, so it no longer has objects open and its threads
// own no mutex (they are abandoned).
void ProcessGone(int slot) {
    size_t size = 0;
    auto* area = static_cast<Area*>(session::SharedArea(session::kObjectRegion, &size));
    if (!area || area->magic != kAreaMagic) return;
    for (uint32_t i = 0; i < area->capacity; ++i) {
        Record& r = area->records[i];
        if (!r.kind) continue;
        if (r.kind == SharedObject::kMutex && r.ownerSlot == slot && r.recursion > 0) {
            r.ownerSlot = -1;
            r.ownerTid = 0;
            r.recursion = 0;
            r.abandoned = 1;
        }
        r.openBy &= ~(uint64_t(1) << slot);
        if (!r.openBy) r.kind = 0;
    }
}

[[maybe_unused]] const bool g_goneHook = (session::AddGoneHook(ProcessGone), true);

// This process's object for each open name, so that its handles share one.
std::mutex g_localMutex;
std::map<std::u16string, std::weak_ptr<SharedObject>>& Local() {
    static auto* local = new std::map<std::u16string, std::weak_ptr<SharedObject>>();
    return *local;
}

// Shared mutexes each thread owns, so that its end can abandon them (dispatcher lock).
std::unordered_map<uint32_t, std::vector<std::weak_ptr<SharedObject>>>& Owned() {
    static auto* owned = new std::unordered_map<uint32_t, std::vector<std::weak_ptr<SharedObject>>>();
    return *owned;
}

// After a change other processes may wait for: wake this one's waiters, kick the others.
void Signal(sched::Lock& lock) {
    sched::Wake(lock);
    session::KickAll();
}

}  // namespace

SharedObject::~SharedObject() {
    std::lock_guard<std::mutex> local(g_localMutex);
    session::TableLock table;
    if (!table.Held() || !TheArea()) return;
    Record& r = At(index_);
    // A newer object of this process may have opened the same record meanwhile: it keeps
    // the process's mark.
    auto it = Local().find(r.name);
    if (r.kind && it != Local().end() && !it->second.expired()) return;
    r.openBy &= ~SelfBit();
    if (!r.openBy) r.kind = 0;
}

const char* SharedObject::TypeName() const {
    switch (kind_) {
        case kEvent: return "Event";
        case kMutex: return "Mutex";
        default: return "Semaphore";
    }
}

bool SharedObject::IsSignaled(uint32_t tid) const {
    session::TableLock table;
    const Record& r = At(index_);
    switch (kind_) {
        case kEvent: return r.signaled != 0;
        case kMutex:
            return r.recursion == 0 || (r.ownerSlot == session::SelfSlot() && r.ownerTid == tid);
        default: return r.count > 0;
    }
}

bool SharedObject::Acquire(uint32_t tid) {
    session::TableLock table;
    Record& r = At(index_);
    switch (kind_) {
        case kEvent:
            if (!r.manual) r.signaled = 0;
            return false;
        case kSemaphore: --r.count; return false;
        default: break;
    }
    if (r.recursion > 0 && r.ownerSlot == session::SelfSlot() && r.ownerTid == tid) {
        ++r.recursion;
        return false;
    }
    r.ownerSlot = session::SelfSlot();
    r.ownerTid = tid;
    r.recursion = 1;
    bool wasAbandoned = r.abandoned != 0;
    r.abandoned = 0;
    Owned()[tid].push_back(std::static_pointer_cast<SharedObject>(shared_from_this()));
    return wasAbandoned;
}

void SharedObject::SetEvent(sched::Lock& lock) {
    {
        session::TableLock table;
        At(index_).signaled = 1;
    }
    Signal(lock);
}

void SharedObject::ResetEvent(sched::Lock&) {
    session::TableLock table;
    At(index_).signaled = 0;
}

void SharedObject::PulseEvent(sched::Lock& lock) {
    // This process's waiters that the signal satisfies are released at once; another
    // process's waiters only see the pulse when they re-examine the event before the reset,
    // which the kick does not wait for.
    {
        session::TableLock table;
        At(index_).signaled = 1;
    }
    sched::Wake(lock);
    session::TableLock table;
    At(index_).signaled = 0;
}

DWORD SharedObject::ReleaseMutex(sched::Lock& lock, uint32_t tid) {
    {
        session::TableLock table;
        Record& r = At(index_);
        if (r.recursion == 0 || r.ownerSlot != session::SelfSlot() || r.ownerTid != tid)
            return ERROR_NOT_OWNER;
        if (--r.recursion > 0) return ERROR_SUCCESS;
        r.ownerSlot = -1;
        r.ownerTid = 0;
    }
    Signal(lock);
    return ERROR_SUCCESS;
}

DWORD SharedObject::ReleaseSemaphore(sched::Lock& lock, LONG count, LONG* previous) {
    {
        session::TableLock table;
        Record& r = At(index_);
        if (count > r.maximum - r.count) return ERROR_TOO_MANY_POSTS;
        if (previous) *previous = r.count;
        r.count += count;
    }
    Signal(lock);
    return ERROR_SUCCESS;
}

bool SharesObjects() {
    return TheArea() != nullptr;
}

namespace {

// Table lock held: the record of a name, or -1.
int Find(Area* area, const char16_t* name) {
    for (uint32_t i = 0; i < area->capacity; ++i) {
        const Record& r = area->records[i];
        if (r.kind && std::u16string_view(r.name) == name) return static_cast<int>(i);
    }
    return -1;
}

// The process's object for a record it opens (lock order: local map, then table).
std::shared_ptr<SharedObject> Attach(Area* area, int index, SharedObject::Kind kind,
                                     const char16_t* name) {
    auto& slot = Local()[name];
    if (auto existing = slot.lock()) return existing;
    area->records[index].openBy |= SelfBit();
    auto object = std::make_shared<SharedObject>(index, kind);
    slot = object;
    return object;
}

}  // namespace

std::shared_ptr<SharedObject> CreateShared(const char16_t* name, SharedObject::Kind kind,
                                           const SharedInit& init, bool* existed, bool* wrongKind) {
    *existed = *wrongKind = false;
    if (!TheArea() || std::u16string_view(name).size() >= kNameLength) return nullptr;
    std::lock_guard<std::mutex> local(g_localMutex);
    session::TableLock table;
    Area* area = table.Held() ? Prepared() : nullptr;
    if (!area) return nullptr;
    int index = Find(area, name);
    if (index >= 0) {
        *existed = true;
        if (area->records[index].kind != kind) {
            *wrongKind = true;
            return nullptr;
        }
        return Attach(area, index, kind, name);
    }
    for (uint32_t i = 0; i < area->capacity && index < 0; ++i)
        if (!area->records[i].kind) index = static_cast<int>(i);
    if (index < 0) return nullptr;
    Record& r = area->records[index];
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    std::u16string_view(name).copy(r.name, kNameLength - 1);
    r.kind = kind;
    r.manual = init.manual;
    r.signaled = init.signaled;
    r.ownerSlot = -1;
    r.count = init.count;
    r.maximum = init.maximum;
    // A stale entry of an earlier object of this name is not this one.
    Local().erase(name);
    return Attach(area, index, kind, name);
}

std::shared_ptr<SharedObject> OpenShared(const char16_t* name, SharedObject::Kind kind,
                                         bool* missing, bool* wrongKind) {
    *missing = *wrongKind = false;
    if (!TheArea()) return nullptr;
    std::lock_guard<std::mutex> local(g_localMutex);
    session::TableLock table;
    Area* area = table.Held() ? Prepared() : nullptr;
    if (!area) return nullptr;
    int index = Find(area, name);
    if (index < 0) {
        *missing = true;
        return nullptr;
    }
    if (area->records[index].kind != kind) {
        *wrongKind = true;
        return nullptr;
    }
    return Attach(area, index, kind, name);
}

void AbandonSharedMutexes(sched::Lock& lock, uint32_t tid) {
    auto it = Owned().find(tid);
    if (it == Owned().end()) return;
    auto owned = std::move(it->second);
    Owned().erase(it);
    bool any = false;
    for (auto& weak : owned) {
        auto object = weak.lock();
        if (!object) continue;
        session::TableLock table;
        Record& r = At(object->Index());
        if (r.recursion == 0 || r.ownerSlot != session::SelfSlot() || r.ownerTid != tid) continue;
        r.ownerSlot = -1;
        r.ownerTid = 0;
        r.recursion = 0;
        r.abandoned = 1;
        any = true;
    }
    if (any) Signal(lock);
}

}  // namespace zel::sync
