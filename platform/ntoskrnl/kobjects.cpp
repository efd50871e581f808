// The kernel's dispatcher objects (events, mutexes, semaphores, timers) and the waits on them,
// all on the machine's wait core and clock. Object state lives in the driver's records and is
// read and changed under the dispatcher lock.
#include <algorithm>
#include <map>
#include <vector>

#include "kernel.h"

namespace zel::ntos {
namespace {

// Maps NT's waitable objects, timers, IRQL and DPC calls onto the sched wait core. A waiting call
// gives sched::BlockUntil a predicate that reads SignalState through IsSignaled and takes the
// object through Acquire; a signaling call changes SignalState under the dispatcher lock and calls
// sched::Wake so that waiters look again. An expiring timer signals itself, then queues its DPC
// for the host. Where both locks are needed, Timers().mutex is taken before the dispatcher lock.
// IRQL is kept per thread, and crossing DISPATCH_LEVEL enters or leaves the device-level gate.
enum ObjectType : UCHAR {
    kNotificationEvent = 0,
    kSynchronizationEvent = 1,
    kMutant = 2,
    kSemaphore = 5,
    kNotificationTimer = 8,
    kSynchronizationTimer = 9,
};

PKTHREAD ThreadTag(uint32_t tid) {
    return reinterpret_cast<PKTHREAD>(static_cast<uintptr_t>(tid));
}

bool IsSignaled(DISPATCHER_HEADER* h, uint32_t tid) {
    if (h->Type == kMutant)
        return h->SignalState > 0 || reinterpret_cast<PKMUTANT>(h)->OwnerThread == ThreadTag(tid);
    return h->SignalState > 0;
}

// Applies the side effect of a satisfied wait, so it must run under the same hold of the
// dispatcher lock as the IsSignaled test. Notification events and timers take the default case and
// stay signaled for further waiters.
void Acquire(DISPATCHER_HEADER* h, uint32_t tid) {
    switch (h->Type) {
        case kSynchronizationEvent:
        case kSynchronizationTimer:
            h->SignalState = 0;
            break;
        case kSemaphore:
            --h->SignalState;
            break;
        case kMutant: {
            auto* m = reinterpret_cast<PKMUTANT>(h);
            // SignalState counts down with each nested take, which IsSignaled allows to the owner:
            // 1 is free, 0 is owned once, -1 is owned twice.
            --h->SignalState;
            m->OwnerThread = ThreadTag(tid);
            break;
        }
        default:
            break;
    }
}

// Mutexes the calling thread owns, for the level check.
std::vector<PKMUTEX>& OwnedMutexes() {
    thread_local std::vector<PKMUTEX> owned;
    return owned;
}

// Reports a level violation but does not stop the wait. With a mutex of level 2 held, waiting for
// another of level 1 or 2 complains and level 3 passes.
void BeforeWait(DISPATCHER_HEADER* h) {
    if (h->Type != kMutant) return;
    auto* m = reinterpret_cast<PKMUTEX>(h);
    if (m->OwnerThread == ThreadTag(sched::CurrentThreadId())) return;
    for (PKMUTEX held : OwnedMutexes())
        if (held->Level >= m->Level)
            Complain("MUTEX_LEVEL_NUMBER_VIOLATION: waiting for a mutex of level " +
                     std::to_string(m->Level) + " while holding one of level " +
                     std::to_string(held->Level));
}

void AfterAcquire(DISPATCHER_HEADER* h) {
    if (h->Type != kMutant) return;
    auto* m = reinterpret_cast<PKMUTEX>(h);
    auto& owned = OwnedMutexes();
    if (std::find(owned.begin(), owned.end(), m) == owned.end()) owned.push_back(m);
}

// Common path of both KeWaitFor calls: level checks first, then one blocking wait whose predicate
// tests and takes the objects in a single step, then the bookkeeping of owned mutexes, which a
// time-out or an alert skips.
NTSTATUS Wait(ULONG count, DISPATCHER_HEADER** objects, bool all, BOOLEAN alertable,
              PLARGE_INTEGER timeout) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS) return STATUS_INVALID_PARAMETER;
    // At DISPATCH_LEVEL a poll with a zero time-out is allowed; a null time-out means wait forever
    // and so counts as blocking. The wait still goes ahead after the complaint.
    if (ThreadIrql() > DISPATCH_LEVEL ||
        (ThreadIrql() == DISPATCH_LEVEL && !(timeout && timeout->QuadPart == 0)))
        Complain("a wait at raised IRQL");
    for (ULONG i = 0; i < count; ++i) BeforeWait(objects[i]);
    Ticks deadline = DeadlineOf(timeout);
    uint32_t tid = sched::CurrentThreadId();
    ULONG satisfiedIndex = 0;
    sched::Lock lock(sched::DispatcherMutex());
    auto trySatisfy = [&] {
        if (all) {
            // All objects are tested before the first is taken, so a wait for all that finds one
            // object unsignaled leaves the others unchanged.
            for (ULONG i = 0; i < count; ++i)
                if (!IsSignaled(objects[i], tid)) return false;
            for (ULONG i = 0; i < count; ++i) Acquire(objects[i], tid);
            return true;
        }
        // The lowest signaled index wins and the rest are left alone: with objects 1 and 2
        // signaled, object 1 is taken and the call returns STATUS_WAIT_0 + 1.
        for (ULONG i = 0; i < count; ++i)
            if (IsSignaled(objects[i], tid)) {
                Acquire(objects[i], tid);
                satisfiedIndex = i;
                return true;
            }
        return false;
    };
    auto status = sched::BlockUntil(lock, trySatisfy, deadline, alertable != FALSE);
    lock.unlock();
    if (status == sched::WaitStatus::TimedOut) return STATUS_TIMEOUT;
    if (status == sched::WaitStatus::Alerted) {
        sched::RunApcs();
        return STATUS_USER_APC;
    }
    for (ULONG i = 0; i < count; ++i)
        if (all || i == satisfiedIndex) AfterAcquire(objects[i]);
    return STATUS_WAIT_0 + static_cast<NTSTATUS>(all ? 0 : satisfiedIndex);
}

// Callers get the state from before the change. Lowering the state can't satisfy a wait, so Wake
// is called for a positive one only.
LONG Signal(DISPATCHER_HEADER* h, LONG state) {
    sched::Lock lock(sched::DispatcherMutex());
    LONG previous = h->SignalState;
    h->SignalState = state;
    if (state > 0) sched::Wake(lock);
    return previous;
}

// Timers: the pending callback of each set timer.
struct TimerTable {
    std::mutex mutex;
    // Maps a timer to the id sched::At returned for its callback. An entry means the timer is set;
    // TimerFired and KeCancelTimer remove it.
    std::map<PKTIMER, uint64_t> pending;
};
TimerTable& Timers() {
    // Never destroyed: the host's threads run until the process is gone and may reach it
    // after function statics made later than the machine have been destroyed.
    static auto* table = new TimerTable;
    return *table;
}

void ArmTimer(PKTIMER timer, Ticks deadline);

void TimerFired(PKTIMER timer) {
    PKDPC dpc;
    LONG period;
    {
        std::lock_guard guard(Timers().mutex);
        Timers().pending.erase(timer);
        sched::Lock lock(sched::DispatcherMutex());
        timer->Header.SignalState = 1;
        timer->Header.Inserted = FALSE;
        // Dpc and Period are copied under the lock because the driver may set the timer again with
        // other values once it is released.
        dpc = timer->Dpc;
        period = timer->Period;
        sched::Wake(lock);
    }
    // KeInsertQueueDpc takes the dispatcher lock itself, so it is called after the block above has
    // released it.
    if (dpc) KeInsertQueueDpc(dpc, nullptr, nullptr);
    if (period > 0) {
        std::lock_guard guard(Timers().mutex);
        timer->Header.Inserted = TRUE;
        ArmTimer(timer, sched::TheClock().Now() + Ticks(period) * kTicksPerMs);
    }
}

// Timers().mutex held.
void ArmTimer(PKTIMER timer, Ticks deadline) {
    timer->DueTime.QuadPart = static_cast<ULONGLONG>(deadline);
    // TimerFired starts by taking Timers().mutex, so even a deadline already past can't erase the
    // entry before it has been stored here.
    Timers().pending[timer] = sched::At(deadline, [timer] { TimerFired(timer); });
}

}  // namespace
}  // namespace zel::ntos

using namespace zel;
using namespace zel::ntos;

extern "C" {

VOID KeInitializeEvent(PRKEVENT Event, EVENT_TYPE Type, BOOLEAN State) {
    Event->Header.Type = Type == NotificationEvent ? kNotificationEvent : kSynchronizationEvent;
    Event->Header.Size = sizeof(KEVENT) / sizeof(LONG);
    Event->Header.SignalState = State ? 1 : 0;
    InitializeListHead(&Event->Header.WaitListHead);
}

LONG KeSetEvent(PRKEVENT Event, KPRIORITY, BOOLEAN) {
    return Signal(&Event->Header, 1);
}

LONG KePulseEvent(PRKEVENT Event, KPRIORITY, BOOLEAN) {
    sched::Lock lock(sched::DispatcherMutex());
    LONG previous = Event->Header.SignalState;
    // The event has to be 1 while Wake runs and goes back to 0 before this function ends, so a
    // pulse with nobody waiting leaves no trace.
    Event->Header.SignalState = 1;
    sched::Wake(lock);
    Event->Header.SignalState = 0;
    return previous;
}

VOID KeClearEvent(PRKEVENT Event) {
    Signal(&Event->Header, 0);
}

LONG KeResetEvent(PRKEVENT Event) {
    return Signal(&Event->Header, 0);
}

LONG KeReadStateEvent(PRKEVENT Event) {
    sched::Lock lock(sched::DispatcherMutex());
    return Event->Header.SignalState;
}

VOID KeInitializeMutex(PRKMUTEX Mutex, ULONG Level) {
    Mutex->Header.Type = kMutant;
    Mutex->Header.Size = sizeof(KMUTEX) / sizeof(LONG);
    Mutex->Header.SignalState = 1;
    InitializeListHead(&Mutex->Header.WaitListHead);
    Mutex->OwnerThread = nullptr;
    Mutex->Abandoned = FALSE;
    Mutex->ApcDisable = 1;
    Mutex->Level = Level;
}

// Undoes one take. For a mutex taken twice the state goes from -1 to 0 and ownership stays; the
// second release reaches 1, clears the owner and wakes waiters. The returned previous state is 0
// when this call freed the mutex.
LONG KeReleaseMutex(PRKMUTEX Mutex, BOOLEAN) {
    sched::Lock lock(sched::DispatcherMutex());
    if (Mutex->OwnerThread != ThreadTag(sched::CurrentThreadId())) {
        lock.unlock();
        // A kernel raises STATUS_MUTANT_NOT_OWNED here.
        BugCheck(0x0000000B /* MUTEX_NOT_OWNED style stop */,
                 "KeReleaseMutex by a thread that does not own it");
    }
    LONG previous = Mutex->Header.SignalState;
    if (++Mutex->Header.SignalState == 1) {
        Mutex->OwnerThread = nullptr;
        auto& owned = OwnedMutexes();
        owned.erase(std::remove(owned.begin(), owned.end(), Mutex), owned.end());
        sched::Wake(lock);
    }
    return previous;
}

LONG KeReadStateMutex(PRKMUTEX Mutex) {
    sched::Lock lock(sched::DispatcherMutex());
    return Mutex->Header.SignalState;
}

VOID KeInitializeSemaphore(PRKSEMAPHORE Semaphore, LONG Count, LONG Limit) {
    Semaphore->Header.Type = kSemaphore;
    Semaphore->Header.Size = sizeof(KSEMAPHORE) / sizeof(LONG);
    Semaphore->Header.SignalState = Count;
    InitializeListHead(&Semaphore->Header.WaitListHead);
    Semaphore->Limit = Limit;
}

LONG KeReleaseSemaphore(PRKSEMAPHORE Semaphore, KPRIORITY, LONG Adjustment, BOOLEAN) {
    sched::Lock lock(sched::DispatcherMutex());
    LONG previous = Semaphore->Header.SignalState;
    // Subtracting from the limit avoids an overflow in previous + Adjustment. With a limit of 5
    // and a count of 4, releasing 2 compares 4 > 3 and is refused with the count unchanged; from 3
    // it is allowed and gives 5.
    if (Adjustment <= 0 || previous > Semaphore->Limit - Adjustment) {
        lock.unlock();
        ExRaiseStatus(STATUS_SEMAPHORE_LIMIT_EXCEEDED);
    }
    Semaphore->Header.SignalState += Adjustment;
    sched::Wake(lock);
    return previous;
}

LONG KeReadStateSemaphore(PRKSEMAPHORE Semaphore) {
    sched::Lock lock(sched::DispatcherMutex());
    return Semaphore->Header.SignalState;
}

// Does not look at the table of pending callbacks, so a timer that is still set must be cancelled
// before it is initialized again.
VOID KeInitializeTimerEx(PKTIMER Timer, TIMER_TYPE Type) {
    Timer->Header.Type = Type == NotificationTimer ? kNotificationTimer : kSynchronizationTimer;
    Timer->Header.Size = sizeof(KTIMER) / sizeof(LONG);
    Timer->Header.SignalState = 0;
    Timer->Header.Inserted = FALSE;
    InitializeListHead(&Timer->Header.WaitListHead);
    Timer->DueTime.QuadPart = 0;
    Timer->Dpc = nullptr;
    Timer->Period = 0;
}

VOID KeInitializeTimer(PKTIMER Timer) {
    KeInitializeTimerEx(Timer, NotificationTimer);
}

BOOLEAN KeSetTimerEx(PKTIMER Timer, LARGE_INTEGER DueTime, LONG Period, PKDPC Dpc) {
    // Called before the guard: KeCancelTimer locks Timers().mutex itself, and a std::mutex can't
    // be locked twice by one thread.
    BOOLEAN wasSet = KeCancelTimer(Timer);
    std::lock_guard guard(Timers().mutex);
    {
        sched::Lock lock(sched::DispatcherMutex());
        Timer->Header.SignalState = 0;
        Timer->Header.Inserted = TRUE;
        Timer->Dpc = Dpc;
        Timer->Period = Period;
    }
    ArmTimer(Timer, DeadlineOf(&DueTime));
    return wasSet;
}

BOOLEAN KeSetTimer(PKTIMER Timer, LARGE_INTEGER DueTime, PKDPC Dpc) {
    return KeSetTimerEx(Timer, DueTime, 0, Dpc);
}

// Returns TRUE when a callback was still pending. SignalState is left alone, so a timer that has
// already expired stays signaled.
BOOLEAN KeCancelTimer(PKTIMER Timer) {
    std::lock_guard guard(Timers().mutex);
    auto it = Timers().pending.find(Timer);
    if (it == Timers().pending.end()) return FALSE;
    sched::Cancel(it->second);
    Timers().pending.erase(it);
    sched::Lock lock(sched::DispatcherMutex());
    Timer->Header.Inserted = FALSE;
    return TRUE;
}

BOOLEAN KeReadStateTimer(PKTIMER Timer) {
    sched::Lock lock(sched::DispatcherMutex());
    return Timer->Header.SignalState > 0;
}

NTSTATUS KeWaitForSingleObject(PVOID Object, KWAIT_REASON, KPROCESSOR_MODE, BOOLEAN Alertable,
                               PLARGE_INTEGER Timeout) {
    auto* header = static_cast<DISPATCHER_HEADER*>(Object);
    return Wait(1, &header, false, Alertable, Timeout);
}

NTSTATUS KeWaitForMultipleObjects(ULONG Count, PVOID Object[], WAIT_TYPE WaitType, KWAIT_REASON,
                                  KPROCESSOR_MODE, BOOLEAN Alertable, PLARGE_INTEGER Timeout,
                                  PKWAIT_BLOCK WaitBlockArray) {
    // Mirrors NT's rule that a thread has THREAD_WAIT_OBJECTS wait blocks of its own. The array is
    // checked for presence; the wait itself does not use it.
    if (Count > THREAD_WAIT_OBJECTS && !WaitBlockArray)
        BugCheck(0x0000000C /* MAXIMUM_WAIT_OBJECTS_EXCEEDED */,
                 "more than three objects without wait blocks");
    std::vector<DISPATCHER_HEADER*> headers(Count);
    for (ULONG i = 0; i < Count; ++i) headers[i] = static_cast<DISPATCHER_HEADER*>(Object[i]);
    return Wait(Count, headers.data(), WaitType == WaitAll, Alertable, Timeout);
}

NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE, BOOLEAN Alertable, PLARGE_INTEGER Interval) {
    Ticks deadline = DeadlineOf(Interval);
    sched::Lock lock(sched::DispatcherMutex());
    auto status = sched::BlockUntil(
        lock, [] { return false; }, deadline, Alertable != FALSE);
    lock.unlock();
    if (status == sched::WaitStatus::Alerted) {
        sched::RunApcs();
        return STATUS_USER_APC;
    }
    return STATUS_SUCCESS;
}

// A busy wait: the clock is polled so that a virtual clock moves on while the caller spins.
VOID KeStallExecutionProcessor(ULONG MicroSeconds) {
    auto& clock = sched::TheClock();
    // Ticks are 100 ns, so one microsecond is 10 of them: a stall of 50 ends 500 ticks from now.
    Ticks end = clock.Now() + Ticks(MicroSeconds) * 10;
    while (clock.Stall(end) < end) std::this_thread::yield();
}

PKTHREAD KeGetCurrentThread(void) {
    return ThreadTag(sched::CurrentThreadId());
}

VOID KeQuerySystemTime(PLARGE_INTEGER CurrentTime) {
    auto& clock = sched::TheClock();
    CurrentTime->QuadPart = clock.BootFileTime() + clock.Poll();
}

ULONG KeQueryTimeIncrement(void) {
    return 100000;
}

VOID KeQueryTickCount(PLARGE_INTEGER TickCount) {
    TickCount->QuadPart = sched::TheClock().Poll() / KeQueryTimeIncrement();
}

LARGE_INTEGER KeQueryPerformanceCounter(PLARGE_INTEGER PerformanceFrequency) {
    if (PerformanceFrequency) PerformanceFrequency->QuadPart = kTicksPerSecond;
    LARGE_INTEGER now;
    now.QuadPart = sched::TheClock().Poll();
    return now;
}

// ---- IRQL, spin locks and DPCs ----

KIRQL KeGetCurrentIrql(void) {
    return ThreadIrql();
}

VOID KeRaiseIrql(KIRQL NewIrql, PKIRQL OldIrql) {
    KIRQL current = ThreadIrql();
    if (NewIrql < current)
        BugCheck(0x00000009 /* IRQL_NOT_GREATER_OR_EQUAL */, "KeRaiseIrql to a lower level");
    // The gate is entered once, on the step across DISPATCH_LEVEL; raising further from a device
    // level does not enter it again. The new level is stored after the gate has been entered.
    if (current <= DISPATCH_LEVEL && NewIrql > DISPATCH_LEVEL) EnterDeviceLevel();
    *OldIrql = current;
    ThreadIrql() = NewIrql;
}

VOID KeLowerIrql(KIRQL NewIrql) {
    KIRQL current = ThreadIrql();
    if (NewIrql > current) BugCheck(0x00000009, "KeLowerIrql to a higher level");
    ThreadIrql() = NewIrql;
    // Left on the way back across DISPATCH_LEVEL, balancing the one entry in KeRaiseIrql, and
    // after the lower level is in place.
    if (current > DISPATCH_LEVEL && NewIrql <= DISPATCH_LEVEL) LeaveDeviceLevel();
}

KIRQL KeRaiseIrqlToDpcLevel(void) {
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    return old;
}

VOID KeInitializeSpinLock(PKSPIN_LOCK SpinLock) {
    *SpinLock = 0;
}

VOID KeAcquireSpinLock(PKSPIN_LOCK SpinLock, PKIRQL OldIrql) {
    KIRQL old = ThreadIrql();
    if (old > DISPATCH_LEVEL) BugCheck(0x0000000A, "KeAcquireSpinLock above DISPATCH_LEVEL");
    // The level is raised before spinning and written directly, since a move up to DISPATCH_LEVEL
    // does not involve the device-level gate.
    ThreadIrql() = DISPATCH_LEVEL;
    SpinAcquire(SpinLock);
    *OldIrql = old;
}

VOID KeReleaseSpinLock(PKSPIN_LOCK SpinLock, KIRQL NewIrql) {
    SpinRelease(SpinLock);
    KeLowerIrql(NewIrql);
}

VOID KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK SpinLock) {
    SpinAcquire(SpinLock);
}

VOID KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK SpinLock) {
    SpinRelease(SpinLock);
}

VOID KeInitializeDpc(PRKDPC Dpc, PKDEFERRED_ROUTINE DeferredRoutine, PVOID DeferredContext) {
    Dpc->Type = 19;
    Dpc->Number = 0;
    Dpc->Importance = MediumImportance;
    Dpc->DeferredRoutine = DeferredRoutine;
    Dpc->DeferredContext = DeferredContext;
    Dpc->SystemArgument1 = Dpc->SystemArgument2 = nullptr;
    Dpc->Lock = nullptr;
}

// A DPC can be queued once at a time: a second insert while it is still marked queued returns
// FALSE and keeps the arguments of the first.
BOOLEAN KeInsertQueueDpc(PRKDPC Dpc, PVOID SystemArgument1, PVOID SystemArgument2) {
    Host& host = TheHost();
    sched::Lock lock(sched::DispatcherMutex());
    if (Dpc->Lock) return FALSE;
    static ULONG_PTR queued;
    // The functions here test this field for null or non-null; the address of the static is just a
    // marker for queued.
    Dpc->Lock = &queued;
    Dpc->SystemArgument1 = SystemArgument1;
    Dpc->SystemArgument2 = SystemArgument2;
    if (Dpc->Importance == HighImportance)
        host.dpcs.push_front(Dpc);
    else
        host.dpcs.push_back(Dpc);
    if (!ServingHere()) sched::Wake(lock);
    return TRUE;
}

BOOLEAN KeRemoveQueueDpc(PRKDPC Dpc) {
    Host& host = TheHost();
    sched::Lock lock(sched::DispatcherMutex());
    if (!Dpc->Lock) return FALSE;
    host.dpcs.erase(std::remove(host.dpcs.begin(), host.dpcs.end(), Dpc), host.dpcs.end());
    Dpc->Lock = nullptr;
    return TRUE;
}

}  // extern "C"
