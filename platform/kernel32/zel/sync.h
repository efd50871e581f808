// Waitable kernel objects and the wait functions, for platform modules that add their own
// waitable objects (processes, change notifications, waitable timers) or their own wait
// conditions (message queues). Object state is read and changed under the dispatcher lock
// (zel::sched::DispatcherMutex()); after a change that may satisfy a waiter, call
// zel::sched::Wake(lock) before releasing it.
#pragma once
#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "zel/object.h"
#include "zel/sched.h"

namespace zel::sync {

class ZEL_API Waitable : public KObject {
  public:
    // The classes the event functions act on, told apart without a cast.
    enum class Class : uint8_t { kOther, kEvent, kShared };

    Waitable() = default;
    explicit Waitable(Class cls) : class_(cls) {}
    ~Waitable() override;
    Class WaitableClass() const { return class_; }
    // Dispatcher lock held. True when a wait by thread `tid` would be satisfied now.
    virtual bool IsSignaled(uint32_t tid) const = 0;
    // Dispatcher lock held, and only after IsSignaled(tid): consumes the signal for a waiter
    // that is satisfied (an auto-reset event resets, a semaphore counts down, a mutex becomes
    // owned). Returns true when the waiter receives an abandoned mutex.
    virtual bool Acquire(uint32_t tid) {
        (void)tid;
        return false;
    }

  private:
    Class class_ = Class::kOther;
};

// An event object, for modules that signal waiters (overlapped I/O, notifications).
class ZEL_API Event : public Waitable {
  public:
    Event(bool manualReset, bool initialState)
        : Waitable(Class::kEvent), manual_(manualReset), signaled_(initialState) {}
    ~Event() override;
    const char* TypeName() const override { return "Event"; }
    bool IsSignaled(uint32_t) const override { return signaled_; }
    bool Acquire(uint32_t) override;
    // Dispatcher lock held.
    void Set(sched::Lock& lock);
    // Dispatcher lock held: Set without the wake, which the caller does (sched::Wake) before
    // it lets the lock go.
    void Signal() { signaled_ = true; }
    void Reset(sched::Lock&) { signaled_ = false; }
    void Pulse(sched::Lock& lock);

  private:
    bool manual_;
    bool signaled_;
};

// Absolute deadline on the machine clock for a time-out in milliseconds (INFINITE: none).
ZEL_API Ticks DeadlineAfterMs(DWORD milliseconds);

// WaitForMultipleObjectsEx with one more condition: `extra`, when given, is checked under the
// dispatcher lock after the objects (wait-any) or together with them (wait-all); when it holds
// the wait returns WAIT_OBJECT_0 + count (wait-any) or WAIT_OBJECT_0 (wait-all). With `extra`,
// count may be 0. Sets the last error as the wait functions do.
ZEL_API DWORD WaitForObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                             BOOL alertable, const std::function<bool()>& extra = {});

}  // namespace zel::sync
