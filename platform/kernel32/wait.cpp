// The wait functions, Sleep and alertable waits. Every wait blocks in the scheduler, so the
// machine clock knows when all threads are idle.
#include <windows.h>

#include <thread>
#include <vector>

#include "zel/sync_objects.h"

namespace zel::sync {
namespace {

using Objects = std::vector<std::shared_ptr<Waitable>>;

// True when a wait-all names one object twice, which cannot be satisfied atomically.
bool HasDuplicates(Waitable* const* objects, DWORD count) {
    for (DWORD i = 0; i < count; ++i)
        for (DWORD j = i + 1; j < count; ++j)
            if (objects[i] == objects[j]) return true;
    return false;
}

// Resolves the handles of a wait through the table, pseudo handles included, holding a
// reference to each object; false with the last error set when one is unusable.
bool Resolve(DWORD count, const HANDLE* handles, Objects& objects) {
    for (DWORD i = 0; i < count; ++i) {
        auto object = HandleTable::Get().LookupAs<Waitable>(handles[i]);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        objects.push_back(std::move(object));
    }
    return true;
}

// One wait's state, read by its try-satisfy function on whichever thread runs it.
struct WaitContext {
    Waitable* const* objects;
    DWORD count;
    bool waitAll;
    uint32_t tid;
    const std::function<bool()>& extra;
    Ticks deadline;
    // The handle table's lock while the objects are read straight from it, or null when the
    // caller holds references to them. The first check lets go of it, after taking references
    // if the thread is going to block.
    std::unique_lock<std::mutex>* table;
    Objects pinned;
    DWORD result = WAIT_FAILED;

    bool Satisfy() {
        if (waitAll) {
            for (DWORD i = 0; i < count; ++i)
                if (!objects[i]->IsSignaled(tid)) return false;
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
    }

    // The first check runs on the waiting thread itself, before it blocks.
    bool TrySatisfy() {
        bool satisfied = Satisfy();
        if (table) {
            if (!satisfied && deadline > sched::TheClock().Now()) {
                pinned.reserve(count);
                for (DWORD i = 0; i < count; ++i)
                    pinned.push_back(
                        std::static_pointer_cast<Waitable>(objects[i]->shared_from_this()));
            }
            table->unlock();
            table = nullptr;
        }
        return satisfied;
    }
};

// Waits with the dispatcher lock held on entry; returns with it released. With `table`, the
// objects were read from the handle table under that lock, which the wait lets go of.
DWORD WaitLocked(sched::Lock& lock, Waitable* const* objects, DWORD count, bool waitAll,
                 Ticks deadline, bool alertable, const std::function<bool()>& extra,
                 std::unique_lock<std::mutex>* table) {
    WaitContext wait{objects, count, waitAll, sched::CurrentThreadId(), extra, deadline, table, {}};
    auto status = sched::BlockUntil(
        lock, [&wait] { return wait.TrySatisfy(); }, deadline, alertable);
    if (wait.table) wait.table->unlock();
    DWORD result = status == sched::WaitStatus::TimedOut ? WAIT_TIMEOUT : wait.result;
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
    if ((count == 0 && !extra) || count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    EnsureThreadEndHook();
    // A zero time-out is due at once, whatever the time: no need to read the clock for it.
    Ticks deadline = milliseconds == 0 ? 0 : DeadlineAfterMs(milliseconds);
    // Handles of waitable objects are read straight from the table, with no reference taken
    // unless the thread has to block. A wait with a condition of the caller's resolves them
    // with references first, since the condition may look handles up itself.
    Waitable* direct[MAXIMUM_WAIT_OBJECTS];
    sched::Lock lock(sched::DispatcherMutex());
    auto table = HandleTable::Get().ReadLock();
    DWORD found = 0;
    while (found < count && (direct[found] = HandleTable::Get().WaitableOf(handles[found])))
        ++found;
    Objects objects;
    if (found < count || extra) {
        // A pseudo handle, or one that names nothing waitable: resolved through the table.
        table.unlock();
        lock.unlock();
        if (!Resolve(count, handles, objects)) return WAIT_FAILED;
        for (DWORD i = 0; i < count; ++i) direct[i] = objects[i].get();
        lock.lock();
    }
    if (waitAll && HasDuplicates(direct, count)) {
        if (table.owns_lock()) table.unlock();
        lock.unlock();
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    return WaitLocked(lock, direct, count, waitAll, deadline, alertable, extra,
                      table.owns_lock() ? &table : nullptr);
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
    if (!signal || !zel::sync::Resolve(1, &toWaitOn, objects)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    zel::sync::EnsureThreadEndHook();
    zel::Ticks deadline = zel::sync::DeadlineAfterMs(milliseconds);
    zel::sync::Waitable* waitOn = objects[0].get();
    // Signalling and starting the wait happen under one hold of the dispatcher lock, so no
    // other thread can see the signal without this thread already waiting.
    sched::Lock lock(sched::DispatcherMutex());
    if (!zel::sync::SignalLocked(lock, signal)) return WAIT_FAILED;
    return zel::sync::WaitLocked(lock, &waitOn, 1, false, deadline, alertable, {}, nullptr);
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
