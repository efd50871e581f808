// The wait functions, Sleep and alertable waits. Every wait blocks in the scheduler, so the
// machine clock knows when all threads are idle.
#include <windows.h>

#include <thread>
#include <vector>

#include "zel/sync_objects.h"

namespace zel::sync {
namespace {

using Objects = std::vector<std::shared_ptr<Waitable>>;

// Resolves the handles of a wait; false with the last error set when one is unusable.
bool Resolve(DWORD count, const HANDLE* handles, BOOL waitAll, Objects& objects) {
    if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    for (DWORD i = 0; i < count; ++i) {
        auto object = HandleTable::Get().LookupAs<Waitable>(handles[i]);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        objects.push_back(std::move(object));
    }
    if (waitAll) {
        // Waiting for the same object twice cannot be satisfied atomically.
        for (DWORD i = 0; i < count; ++i)
            for (DWORD j = i + 1; j < count; ++j)
                if (objects[i] == objects[j]) {
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return false;
                }
    }
    return true;
}

// Waits with the dispatcher lock held on entry; returns with it released.
DWORD WaitLocked(sched::Lock& lock, const Objects& objects, bool waitAll, Ticks deadline,
                 bool alertable, const std::function<bool()>& extra) {
    uint32_t tid = sched::CurrentThreadId();
    DWORD count = static_cast<DWORD>(objects.size());
    DWORD result = WAIT_FAILED;
    std::function<bool()> trySatisfy = [&]() -> bool {
        if (waitAll) {
            for (auto& object : objects)
                if (!object->IsSignaled(tid)) return false;
            if (extra && !extra()) return false;
            result = WAIT_OBJECT_0;
            bool abandonedSeen = false;
            for (DWORD i = 0; i < count; ++i)
                if (objects[i]->Acquire(tid) && !abandonedSeen) {
                    abandonedSeen = true;
                    result = WAIT_ABANDONED_0 + i;
                }
            return true;
        }
        for (DWORD i = 0; i < count; ++i) {
            if (!objects[i]->IsSignaled(tid)) continue;
            result = (objects[i]->Acquire(tid) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
            return true;
        }
        if (extra && extra()) {
            result = WAIT_OBJECT_0 + count;
            return true;
        }
        return false;
    };
    auto status = sched::BlockUntil(lock, trySatisfy, deadline, alertable);
    if (status == sched::WaitStatus::TimedOut) result = WAIT_TIMEOUT;
    HonourSuspension(lock);
    lock.unlock();
    if (status == sched::WaitStatus::Alerted) {
        sched::RunApcs();
        return WAIT_IO_COMPLETION;
    }
    return result;
}

}  // namespace

Ticks DeadlineAfterMs(DWORD milliseconds) {
    if (milliseconds == INFINITE) return kNever;
    return sched::TheClock().Now() + static_cast<Ticks>(milliseconds) * kTicksPerMs;
}

DWORD WaitForObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                     BOOL alertable, const std::function<bool()>& extra) {
    if (count == 0 && !extra) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    Objects objects;
    if (!Resolve(count, handles, waitAll, objects)) return WAIT_FAILED;
    EnsureThreadEndHook();
    Ticks deadline = DeadlineAfterMs(milliseconds);
    sched::Lock lock(sched::DispatcherMutex());
    return WaitLocked(lock, objects, waitAll, deadline, alertable, extra);
}

}  // namespace zel::sync

namespace sched = zel::sched;

extern "C" {

DWORD WINAPI WaitForSingleObject(HANDLE h, DWORD milliseconds) {
    return zel::sync::WaitForObjects(1, &h, FALSE, milliseconds, FALSE);
}

DWORD WINAPI WaitForSingleObjectEx(HANDLE h, DWORD milliseconds, BOOL alertable) {
    return zel::sync::WaitForObjects(1, &h, FALSE, milliseconds, alertable);
}

DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                    DWORD milliseconds) {
    return zel::sync::WaitForObjects(count, handles, waitAll, milliseconds, FALSE);
}

DWORD WINAPI WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll,
                                      DWORD milliseconds, BOOL alertable) {
    return zel::sync::WaitForObjects(count, handles, waitAll, milliseconds, alertable);
}

DWORD WINAPI SignalObjectAndWait(HANDLE toSignal, HANDLE toWaitOn, DWORD milliseconds,
                                 BOOL alertable) {
    auto signal = zel::HandleTable::Get().Lookup(toSignal);
    zel::sync::Objects objects;
    if (!signal || !zel::sync::Resolve(1, &toWaitOn, FALSE, objects)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    zel::sync::EnsureThreadEndHook();
    zel::Ticks deadline = zel::sync::DeadlineAfterMs(milliseconds);
    // Signalling and starting the wait happen under one hold of the dispatcher lock, so no
    // other thread can see the signal without this thread already waiting.
    sched::Lock lock(sched::DispatcherMutex());
    if (!zel::sync::SignalLocked(lock, signal)) return WAIT_FAILED;
    return zel::sync::WaitLocked(lock, objects, false, deadline, alertable, {});
}

DWORD WINAPI SleepEx(DWORD milliseconds, BOOL alertable) {
    if (milliseconds == 0 && !alertable) {
        // A yield. Loops that Sleep(0) until another thread acts poll the clock, so a virtual
        // clock can move when nothing else can run.
        std::this_thread::yield();
        sched::TheClock().Poll();
        return 0;
    }
    zel::Ticks deadline = zel::sync::DeadlineAfterMs(milliseconds);
    sched::Lock lock(sched::DispatcherMutex());
    auto status = sched::BlockUntil(lock, {}, deadline, alertable);
    zel::sync::HonourSuspension(lock);
    lock.unlock();
    if (status == sched::WaitStatus::Alerted) {
        sched::RunApcs();
        return WAIT_IO_COMPLETION;
    }
    return 0;
}

VOID WINAPI Sleep(DWORD milliseconds) {
    SleepEx(milliseconds, FALSE);
}

}  // extern "C"
