// Named events, mutexes and semaphores shared by the machine's processes. Their state lives
// in the machine's process table (zel/session.h), so a process waits on an object another
// process signals, and a mutex whose owner dies is abandoned. Each process holds one
// SharedObject per named object it has open; the table counts the processes that do and
// frees the object when the last one closes it or ends.
#pragma once
#include <windows.h>

#include <memory>

#include "zel/sync.h"

namespace zel::sync {

class ZEL_API SharedObject : public Waitable {
  public:
    enum Kind : uint32_t { kEvent = 1, kMutex = 2, kSemaphore = 3 };

    SharedObject(int index, Kind kind) : Waitable(Class::kShared), index_(index), kind_(kind) {}
    ~SharedObject() override;
    const char* TypeName() const override;
    Kind kind() const { return kind_; }
    int Index() const { return index_; }

    bool IsSignaled(uint32_t tid) const override;
    bool Acquire(uint32_t tid) override;

    // Dispatcher lock held. Each wakes this process's waiters and kicks the other processes.
    void SetEvent(sched::Lock& lock);
    void ResetEvent(sched::Lock& lock);
    void PulseEvent(sched::Lock& lock);
    // ERROR_SUCCESS, or ERROR_NOT_OWNER.
    DWORD ReleaseMutex(sched::Lock& lock, uint32_t tid);
    // ERROR_SUCCESS, or ERROR_TOO_MANY_POSTS.
    DWORD ReleaseSemaphore(sched::Lock& lock, LONG count, LONG* previous);

  private:
    int index_;
    Kind kind_;
};

// Creates or opens a named object; null when the machine shares no objects (the caller then
// keeps the object in the process). *existed tells that the name was taken; *wrongKind that
// it names another kind of object. `init` sets a new object's state: event (manual, initial),
// mutex (initially owned by the caller), semaphore (initial, maximum).
struct SharedInit {
    bool manual = false;
    bool signaled = false;
    bool owned = false;
    LONG count = 0;
    LONG maximum = 0;
};
std::shared_ptr<SharedObject> CreateShared(const char16_t* name, SharedObject::Kind kind,
                                           const SharedInit& init, bool* existed, bool* wrongKind);
// Opens an existing one; null with *missing or *wrongKind set (or neither when the machine
// shares no objects).
std::shared_ptr<SharedObject> OpenShared(const char16_t* name, SharedObject::Kind kind,
                                         bool* missing, bool* wrongKind);
// True when named objects live in the machine's table.
bool SharesObjects();
// A thread ended: the shared mutexes it owns are abandoned (dispatcher lock held).
void AbandonSharedMutexes(sched::Lock& lock, uint32_t tid);

}  // namespace zel::sync
