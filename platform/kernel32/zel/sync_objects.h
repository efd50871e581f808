// The thread and mutex objects, shared by the kernel32 files that create, wait on and end
// them. Fields are guarded by the dispatcher lock.
#pragma once
#include <windows.h>

#include <memory>

#include "zel/sync.h"

namespace zel::sync {

class Thread : public Waitable {
  public:
    explicit Thread(sched::ThreadRef state) : state(std::move(state)) {}
    const char* TypeName() const override { return "Thread"; }
    bool IsSignaled(uint32_t) const override { return ended; }

    sched::ThreadRef state;
    uint32_t id = 0;
    bool ended = false;
    DWORD exitCode = STILL_ACTIVE;
    DWORD pendingExitCode = 0;  // set by ExitThread, reported once the thread has ended
    DWORD suspendCount = 0;
    int priority = THREAD_PRIORITY_NORMAL;
};

class Mutex : public Waitable {
  public:
    const char* TypeName() const override { return "Mutex"; }
    bool IsSignaled(uint32_t tid) const override { return owner == 0 || owner == tid; }
    bool Acquire(uint32_t tid) override;

    uint32_t owner = 0;
    DWORD recursion = 0;
    bool abandoned = false;
};

// Makes the calling thread's end abandon the mutexes it owns and signal its thread object.
void EnsureThreadEndHook();
// The thread object of the calling thread, created for threads that CreateThread did not start.
std::shared_ptr<Thread> CurrentThreadObject();
// Registers a thread object under its id (dispatcher lock held).
void RegisterThread(sched::Lock& lock, const std::shared_ptr<Thread>& thread);
// Releases the mutexes a thread owned when it ended: they become abandoned (lock held).
void AbandonMutexes(sched::Lock& lock, uint32_t tid);
// Signals an event, releases a mutex or a semaphore by one (lock held); false with the last
// error set when the object cannot be signalled.
bool SignalLocked(sched::Lock& lock, const std::shared_ptr<KObject>& object);
// Blocks the calling thread while its suspend count is above zero (dispatcher lock held).
void HonourSuspension(sched::Lock& lock);

}  // namespace zel::sync
