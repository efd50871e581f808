// Critical sections. An uncontended enter and leave touch only the caller's CRITICAL_SECTION
// record, with atomic operations; the dispatcher is used only when a thread must wait. A thread
// that waits for a section blocks in the scheduler, so an owner that sleeps while holding it
// still lets the clock move.
//
// The record's fields:
//   LockCount       -1 when free; otherwise the number of threads that hold or wait for the
//                   section, minus one. A thread that raises it from -1 owns the section.
//   RecursionCount  the owner's nesting depth (only the owner touches it).
//   OwningThread    the owner's thread id, or null.
//   LockSemaphore   hand-overs not yet taken by a waiter (changed under the dispatcher lock).
//   SpinCount       how often a contended enter retries before it blocks.
// A leave that finds waiters keeps LockCount at or above zero and hands the section over, so a
// thread that arrives later cannot take it from the waiter it was given to.
#include <windows.h>

#include <algorithm>
#include <atomic>

#include "zel/sched.h"

namespace sched = zel::sched;

// The 64-bit Windows layout, which code that embeds the record in its own structures expects.
static_assert(sizeof(CRITICAL_SECTION) == 40);
static_assert(offsetof(CRITICAL_SECTION, OwningThread) == 16);
static_assert(offsetof(CRITICAL_SECTION, SpinCount) == 32);

namespace {

// Spinning beyond this is pointless: the owner is more likely asleep than about to leave.
constexpr ULONG_PTR kMaxSpin = 4000;

// The calling thread's id as an owner value, kept per thread so that the uncontended path
// needs no call into the scheduler. Thread ids never change once a thread has run code of
// its own. The variable keeps the default TLS model: the library is also loaded at run time
// into programs not linked with it, where the static TLS block may have no room left.
thread_local HANDLE t_owner = nullptr;

[[gnu::noinline]] HANDLE FirstSelf() {
    t_owner = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(sched::CurrentThreadId()));
    return t_owner;
}

std::atomic_ref<LONG> Count(LPCRITICAL_SECTION cs) {
    return std::atomic_ref<LONG>(cs->LockCount);
}
std::atomic_ref<HANDLE> Owner(LPCRITICAL_SECTION cs) {
    return std::atomic_ref<HANDLE>(cs->OwningThread);
}
std::atomic_ref<ULONG_PTR> Spin(LPCRITICAL_SECTION cs) {
    return std::atomic_ref<ULONG_PTR>(cs->SpinCount);
}

// Pending hand-overs, kept in LockSemaphore (dispatcher lock held).
uintptr_t HandOvers(LPCRITICAL_SECTION cs) {
    return reinterpret_cast<uintptr_t>(cs->LockSemaphore);
}
void SetHandOvers(LPCRITICAL_SECTION cs, uintptr_t n) {
    cs->LockSemaphore = reinterpret_cast<HANDLE>(n);
}

void Take(LPCRITICAL_SECTION cs, HANDLE self) {
    Owner(cs).store(self, std::memory_order_relaxed);
    cs->RecursionCount = 1;
}

bool TryAcquire(LPCRITICAL_SECTION cs) {
    LONG expected = -1;
    return Count(cs).compare_exchange_strong(expected, 0, std::memory_order_acquire,
                                             std::memory_order_relaxed);
}

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Blocks until a leaving owner hands the section to this thread.
void WaitForHandOver(LPCRITICAL_SECTION cs) {
    sched::Lock lock(sched::DispatcherMutex());
    sched::BlockUntil(
        lock,
        [cs] {
            uintptr_t pending = HandOvers(cs);
            if (pending == 0) return false;
            SetHandOvers(cs, pending - 1);
            return true;
        },
        zel::kNever);
}

[[gnu::noinline]] void HandOver(LPCRITICAL_SECTION cs) {
    sched::Lock lock(sched::DispatcherMutex());
    SetHandOvers(cs, HandOvers(cs) + 1);
    sched::Wake(lock);
}

// Spins for a while, then waits for the owner to hand the section over. Kept out of line so
// that the uncontended enter needs no stack frame.
[[gnu::noinline]] void EnterContended(LPCRITICAL_SECTION cs, HANDLE self) {
    for (ULONG_PTR n = std::min(Spin(cs).load(std::memory_order_relaxed), kMaxSpin); n > 0; --n) {
        Pause();
        if (Count(cs).load(std::memory_order_relaxed) == -1 && TryAcquire(cs))
            return Take(cs, self);
    }
    // Counted as a waiter from here on: either the section fell free meanwhile, or its owner
    // will hand it over on leaving.
    if (Count(cs).fetch_add(1, std::memory_order_acquire) != -1) WaitForHandOver(cs);
    Take(cs, self);
}

// A thread's first enter learns its id first; kept apart so that the usual enter saves no
// register for the call.
[[gnu::noinline]] void EnterFirst(LPCRITICAL_SECTION cs) {
    FirstSelf();
    EnterCriticalSection(cs);
}

}  // namespace

extern "C" {

VOID WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs) {
    InitializeCriticalSectionAndSpinCount(cs, 0);
}

BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount) {
    *cs = {};
    cs->LockCount = -1;  // no owner and no waiters
    cs->SpinCount = spinCount;
    return TRUE;
}

DWORD WINAPI SetCriticalSectionSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount) {
    return static_cast<DWORD>(Spin(cs).exchange(spinCount, std::memory_order_relaxed));
}

VOID WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs) {
    HANDLE self = t_owner;
    if (!self) [[unlikely]]
        return EnterFirst(cs);
    if (Owner(cs).load(std::memory_order_relaxed) == self) {
        ++cs->RecursionCount;
        return;
    }
    if (TryAcquire(cs)) [[likely]]
        return Take(cs, self);
    EnterContended(cs, self);
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    HANDLE self = t_owner ? t_owner : FirstSelf();
    if (Owner(cs).load(std::memory_order_relaxed) == self) {
        ++cs->RecursionCount;
        return TRUE;
    }
    if (!TryAcquire(cs)) return FALSE;
    Take(cs, self);
    return TRUE;
}

VOID WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs) {
    // Leaving a section the thread does not own is a caller bug; ignoring it keeps the
    // rightful owner's state intact. A thread that never entered one has no id yet and
    // owns nothing.
    HANDLE self = t_owner;
    if (!self || Owner(cs).load(std::memory_order_relaxed) != self || cs->RecursionCount <= 0)
        return;
    if (--cs->RecursionCount > 0) return;
    Owner(cs).store(nullptr, std::memory_order_relaxed);
    if (Count(cs).fetch_sub(1, std::memory_order_release) > 0) HandOver(cs);
}

VOID WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    sched::Lock lock(sched::DispatcherMutex());
    // Left free rather than zeroed: a zero count would read as held, and a caller that
    // wrongly enters a deleted section would wait for ever.
    *cs = {};
    cs->LockCount = -1;
}

}  // extern "C"
