// Critical sections. The state lives in the caller's CRITICAL_SECTION record and is changed
// under the dispatcher lock; a thread that waits for a section blocks in the scheduler, so an
// owner that sleeps while holding it still lets the clock move.
#include <windows.h>

#include "zel/sched.h"

namespace sched = zel::sched;

// The 64-bit Windows layout, which code that embeds the record in its own structures expects.
static_assert(sizeof(CRITICAL_SECTION) == 40);
static_assert(offsetof(CRITICAL_SECTION, OwningThread) == 16);
static_assert(offsetof(CRITICAL_SECTION, SpinCount) == 32);

namespace {

HANDLE AsOwner(uint32_t tid) {
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(tid));
}

// Takes a free section for `tid` (dispatcher lock held).
bool TryTake(LPCRITICAL_SECTION cs, uint32_t tid) {
    if (cs->OwningThread != nullptr) return false;
    cs->OwningThread = AsOwner(tid);
    cs->RecursionCount = 1;
    return true;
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
    sched::Lock lock(sched::DispatcherMutex());
    auto previous = static_cast<DWORD>(cs->SpinCount);
    cs->SpinCount = spinCount;
    return previous;
}

VOID WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs) {
    uint32_t tid = sched::CurrentThreadId();
    sched::Lock lock(sched::DispatcherMutex());
    if (cs->OwningThread == AsOwner(tid)) {
        ++cs->RecursionCount;
        return;
    }
    ++cs->LockCount;
    if (TryTake(cs, tid)) return;
    sched::BlockUntil(
        lock, [cs, tid] { return TryTake(cs, tid); }, zel::kNever);
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    uint32_t tid = sched::CurrentThreadId();
    sched::Lock lock(sched::DispatcherMutex());
    if (cs->OwningThread == AsOwner(tid)) {
        ++cs->RecursionCount;
        return TRUE;
    }
    if (!TryTake(cs, tid)) return FALSE;
    ++cs->LockCount;
    return TRUE;
}

VOID WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs) {
    uint32_t tid = sched::CurrentThreadId();
    sched::Lock lock(sched::DispatcherMutex());
    // Leaving a section the thread does not own is a caller bug; ignoring it keeps the
    // rightful owner's state intact.
    if (cs->OwningThread != AsOwner(tid) || cs->RecursionCount <= 0) return;
    if (--cs->RecursionCount > 0) return;
    cs->OwningThread = nullptr;
    --cs->LockCount;
    sched::Wake(lock);
}

VOID WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    sched::Lock lock(sched::DispatcherMutex());
    *cs = {};
}

}  // extern "C"
