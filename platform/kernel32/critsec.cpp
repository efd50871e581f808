// Critical sections. An uncontended enter takes one atomic compare-exchange and the matching
// leave none: both touch only the caller's CRITICAL_SECTION record. The dispatcher is used only
// when a thread must wait. A thread that waits for a section blocks in the scheduler, so an
// owner that sleeps while holding it still lets the clock move.
//
// The record's fields:
//   LockCount       -1 when free, 0 when held. A thread that changes it from -1 owns the section.
//   RecursionCount  the owner's nesting depth (only the owner touches it).
//   OwningThread    the owner's thread id, or null.
//   LockSemaphore   unused (null).
//   SpinCount       how often a contended enter retries before it blocks.
//
// Leaving frees the section with a plain store and then reads the process's count of threads
// blocked for sections, with no fence in between. A thread about to block raises the count and
// then makes every running thread of the process pass a full barrier (membarrier) before it
// tries the section once more, so either it sees the section free or the leaving owner sees it
// counted and wakes it. Contended enters pay for the barrier; uncontended leaves pay nothing.
// Where the kernel lacks the process-wide barrier, leaving frees the section with a locked
// exchange instead.
#include <windows.h>

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// Threads of the process that block or are about to block for any section. A leave reads this
// count rather than one in the record: once the section is free, another thread may take it,
// leave it and free the memory it lives in, so the leave must not touch the record again.
std::atomic<intptr_t> g_blocked{0};

// True when the process-wide barrier is available, so that a leave can free the section with
// a plain store. Registered once, when the library loads and before any section is used.
const bool g_barrierLeave = [] {
    return syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}();

// The heavy half of the leave/wait handshake: every running thread of the process passes a
// full barrier, so a leave's free store before it is visible and its waiter read after it
// sees the count raised before it.
void BarrierWithLeavers() {
    if (!g_barrierLeave || syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0)
        std::atomic_thread_fence(std::memory_order_seq_cst);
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

// Blocks until the section is free and takes it. The leaving owner wakes the waiters, and the
// one whose check runs first takes the section during that wake, before the leaver can come
// back for it.
void WaitForRelease(LPCRITICAL_SECTION cs) {
    sched::Lock lock(sched::DispatcherMutex());
    sched::BlockUntil(
        lock, [cs] { return TryAcquire(cs); }, zel::kNever);
}

[[gnu::noinline]] void WakeWaiters() {
    sched::Lock lock(sched::DispatcherMutex());
    sched::Wake(lock);
}

// Spins for a while, then blocks until the owner leaves. Kept out of line so
// that the uncontended enter needs no stack frame.
[[gnu::noinline]] void EnterContended(LPCRITICAL_SECTION cs, HANDLE self) {
    for (ULONG_PTR n = std::min(Spin(cs).load(std::memory_order_relaxed), kMaxSpin); n > 0; --n) {
        Pause();
        if (Count(cs).load(std::memory_order_relaxed) == -1 && TryAcquire(cs))
            return Take(cs, self);
    }
    // Counted as a waiter from here on: after the barrier, either the section is seen free or
    // its owner's leave sees the count and wakes this thread.
    g_blocked.fetch_add(1, std::memory_order_seq_cst);
    BarrierWithLeavers();
    if (!TryAcquire(cs)) WaitForRelease(cs);
    g_blocked.fetch_sub(1, std::memory_order_relaxed);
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
    if (g_barrierLeave) [[likely]] {
        Count(cs).store(-1, std::memory_order_release);
        // Only the compiler must keep the waiter read after the store; the waiter's barrier
        // orders the processor.
        std::atomic_signal_fence(std::memory_order_seq_cst);
    } else {
        Count(cs).exchange(-1, std::memory_order_seq_cst);
    }
    if (g_blocked.load(std::memory_order_seq_cst) > 0) [[unlikely]]
        WakeWaiters();
}

VOID WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    sched::Lock lock(sched::DispatcherMutex());
    // Left free rather than zeroed: a zero count would read as held, and a caller that
    // wrongly enters a deleted section would wait for ever.
    *cs = {};
    cs->LockCount = -1;
}

}  // extern "C"
