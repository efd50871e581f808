// Threads, APCs, thread-local storage, critical sections and interlocked operations.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>

#include "spawn.h"

namespace {

TEST(Thread, SuspendedStartRunsOnlyAfterTheLastResume) {
    std::atomic<bool> ran{false};
    DWORD id = 0, seenId = 0;
    HANDLE t = Spawn(
        [&] {
            ran = true;
            seenId = GetCurrentThreadId();
            return DWORD(7);
        },
        CREATE_SUSPENDED, &id);
    ASSERT_NE(t, nullptr);
    Sleep(100);
    EXPECT_FALSE(ran);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    // The exit code reads STILL_ACTIVE until the thread has ended, and a thread held before its
    // start counts as active too.
    EXPECT_EQ(code, (DWORD)STILL_ACTIVE);
    // Both calls return the count from before the change. The thread was created at 1,
    // SuspendThread takes it to 2, and the first ResumeThread takes it back to 1, which still
    // holds the thread.
    EXPECT_EQ(SuspendThread(t), 1u);
    EXPECT_EQ(ResumeThread(t), 2u);
    EXPECT_EQ(WaitForSingleObject(t, 100), (DWORD)WAIT_TIMEOUT);
    EXPECT_FALSE(ran);
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(ran);
    // At zero ResumeThread returns 0 and leaves the count alone. The open handle keeps the ended
    // thread's object reachable.
    EXPECT_EQ(ResumeThread(t), 0u);
    EXPECT_EQ(GetThreadId(t), id);
    EXPECT_EQ(seenId, id);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_EQ(Join(t), 7u);
}

TEST(Thread, SuspendedRunningThreadStopsAtItsNextWait) {
    std::atomic<int> laps{0};
    std::atomic<bool> stop{false};
    HANDLE t = Spawn([&] {
        while (!stop) {
            Sleep(10);
            ++laps;
        }
        return DWORD(0);
    });
    Sleep(25);
    // The worker's sleeps end at 10 and 20 ms, so at 25 it has counted two laps and is inside its
    // third sleep.
    EXPECT_EQ(laps.load(), 2);
    EXPECT_EQ(SuspendThread(t), 0u);
    Sleep(100);  // its Sleep ends at 30 but does not return while suspended
    EXPECT_EQ(laps.load(), 2);
    EXPECT_EQ(ResumeThread(t), 1u);
    // The resume at 125 ms lets the overdue sleep return, which makes lap 3. The next sleep runs
    // until 135, so at 130 the count is still 3.
    Sleep(5);
    EXPECT_EQ(laps.load(), 3);
    stop = true;
    EXPECT_EQ(Join(t), 0u);
}

void ExitFromDeepInside() {
    ExitThread(42);
}

TEST(Thread, ExitThreadSetsTheExitCodeAndSkipsTheRest) {
    std::atomic<bool> after{false};
    HANDLE t = Spawn([&] {
        // ExitThread ends the thread from inside the nested call, so the exit code is 42 and
        // neither the store nor the return of 1 below is reached.
        ExitFromDeepInside();
        after = true;
        return DWORD(1);
    });
    EXPECT_EQ(Join(t), 42u);
    EXPECT_FALSE(after);
}

TEST(Thread, PrioritiesReadBackAndBadValuesFail) {
    // THREAD_PRIORITY_TIME_CRITICAL comes last on purpose of the later check: the duplicated
    // handle must read back the value this loop leaves behind.
    for (int p : {THREAD_PRIORITY_IDLE, THREAD_PRIORITY_LOWEST, THREAD_PRIORITY_BELOW_NORMAL,
                  THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                  THREAD_PRIORITY_TIME_CRITICAL}) {
        EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), p));
        EXPECT_EQ(GetThreadPriority(GetCurrentThread()), p);
    }
    SetLastError(0);
    // 3 lies between THREAD_PRIORITY_HIGHEST (2) and THREAD_PRIORITY_TIME_CRITICAL (15) but is not
    // a named level. The refused call must leave the priority as it was.
    EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), 3));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    // A real handle for the current thread, the usual way to hand it to another thread.
    HANDLE self = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self,
                                0, FALSE, DUPLICATE_SAME_ACCESS));
    EXPECT_EQ(GetThreadId(self), GetCurrentThreadId());
    EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_TIME_CRITICAL);
    // A thread object is signalled when its thread ends, so a running thread that polls itself
    // gets a time-out.
    EXPECT_EQ(WaitForSingleObject(self, 0), (DWORD)WAIT_TIMEOUT);
    CloseHandle(self);
    EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 10), (DWORD)WAIT_TIMEOUT);

    // An event handle is valid but of the wrong type. Each function reports that with its own
    // failure value; ResumeThread uses -1 because 0 is a legitimate previous count.
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(GetThreadPriority(event), THREAD_PRIORITY_ERROR_RETURN);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    DWORD code;
    EXPECT_FALSE(GetExitCodeThread(event, &code));
    EXPECT_EQ(ResumeThread(event), (DWORD)-1);
    CloseHandle(event);
}

// Sum of the arguments passed to CountApc, not the number of calls. The total shows which APCs
// have run: 5, then 5 + 2 = 7, then 8.
std::atomic<int> g_apcCalls{0};
std::atomic<DWORD> g_apcThread{0};
void CALLBACK CountApc(ULONG_PTR add) {
    g_apcCalls += static_cast<int>(add);
    g_apcThread = GetCurrentThreadId();
}

// The timeline is exact: the first APC is queued at 10 ms, the event is set at 20 and the second
// APC is queued at 30. The event is auto-reset, so the worker's first wait consumes the signal and
// its third wait really blocks.
TEST(Apc, RunsOnlyInAlertableWaits) {
    HANDLE go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<DWORD> plainWait{0}, pendingApcWait{0}, interruptedWait{0};
    std::atomic<DWORD> interruptedAt{0};
    DWORD workerId = 0;
    HANDLE worker = Spawn(
        [&] {
            plainWait = WaitForSingleObject(go, INFINITE);
            // The APC left pending by the plain wait runs here at once, so even an infinite sleep
            // returns, with WAIT_IO_COMPLETION.
            pendingApcWait = SleepEx(INFINITE, TRUE);
            interruptedWait = WaitForSingleObjectEx(go, 5000, TRUE);
            interruptedAt = GetTickCount();
            return DWORD(0);
        },
        0, &workerId);
    Sleep(10);
    ASSERT_TRUE(QueueUserAPC(CountApc, worker, 5));
    Sleep(10);
    EXPECT_EQ(g_apcCalls.load(), 0);  // the non-alertable wait ignored it
    SetEvent(go);
    Sleep(10);  // the worker ran the APC and now waits, alertable, for the event
    EXPECT_EQ(g_apcCalls.load(), 5);
    ASSERT_TRUE(QueueUserAPC(CountApc, worker, 2));
    EXPECT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(plainWait.load(), WAIT_OBJECT_0);
    EXPECT_EQ(pendingApcWait.load(), (DWORD)WAIT_IO_COMPLETION);
    EXPECT_EQ(interruptedWait.load(), (DWORD)WAIT_IO_COMPLETION);
    // The second APC cuts the 5000 ms wait short at the moment it is queued.
    EXPECT_EQ(interruptedAt.load(), 30u);
    EXPECT_EQ(g_apcCalls.load(), 7);
    EXPECT_EQ(g_apcThread.load(), workerId);

    // Queued to itself, an APC runs at the next alertable wait, even one with no time-out.
    ASSERT_TRUE(QueueUserAPC(CountApc, GetCurrentThread(), 1));
    // The event is not signalled, so without the pending APC this poll would return WAIT_TIMEOUT.
    // The SleepEx below finds the queue empty and returns 0.
    EXPECT_EQ(WaitForSingleObjectEx(go, 0, TRUE), (DWORD)WAIT_IO_COMPLETION);
    EXPECT_EQ(g_apcCalls.load(), 8);
    EXPECT_EQ(SleepEx(0, TRUE), 0u);

    // A finished thread takes no more APCs.
    EXPECT_EQ(QueueUserAPC(CountApc, worker, 1), 0u);
    // An event fails the handle lookup, whereas the ended worker above is found as a thread and
    // then refused.
    EXPECT_EQ(QueueUserAPC(CountApc, go, 1), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
    CloseHandle(worker);
    CloseHandle(go);
}

TEST(Tls, ValuesArePerThreadAndFreedIndexesStartEmpty) {
    DWORD index = TlsAlloc();
    ASSERT_NE(index, TLS_OUT_OF_INDEXES);
    int mine = 0;
    ASSERT_TRUE(TlsSetValue(index, &mine));
    // TlsGetValue clears the last error on success, because a null result is also what an empty
    // slot gives. The stale 123 proves that it was cleared.
    SetLastError(123);
    EXPECT_EQ(TlsGetValue(index), &mine);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
    HANDLE other = Spawn([&] {
        int theirs = 0;
        // The slot must start out null in the new thread although the main thread has already
        // stored a pointer under the same index.
        DWORD ok = TlsGetValue(index) == nullptr;
        TlsSetValue(index, &theirs);
        return ok && TlsGetValue(index) == &theirs ? 1u : 0u;
    });
    EXPECT_EQ(Join(other), 1u);
    EXPECT_EQ(TlsGetValue(index), &mine);

    EXPECT_TRUE(TlsFree(index));
    EXPECT_FALSE(TlsFree(index));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_EQ(TlsAlloc(), index);  // lowest free index again
    // The reused index must not show the pointer stored before TlsFree.
    EXPECT_EQ(TlsGetValue(index), nullptr);
    EXPECT_EQ(TlsGetValue(100000), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(TlsSetValue(100000, nullptr));
}

TEST(Tls, RunsOutOfIndexes) {
    // The indexes are not freed, so the process has none left when the test ends.
    DWORD count = 0;
    while (TlsAlloc() != TLS_OUT_OF_INDEXES) ++count;
    EXPECT_GE(count, DWORD(TLS_MINIMUM_AVAILABLE));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_ITEMS);
}

TEST(CriticalSection, IsRecursiveAndBlocksOthersUntilFullyLeft) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    // Each call uses a new thread, because TryEnterCriticalSection by the owner would succeed
    // recursively. A successful try leaves again at once, so the probe does not change who holds
    // the section.
    auto otherCanEnter = [&] {
        return Join(Spawn([&] {
            if (!TryEnterCriticalSection(&cs)) return DWORD(0);
            LeaveCriticalSection(&cs);
            return DWORD(1);
        }));
    };
    EnterCriticalSection(&cs);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    EXPECT_EQ(cs.RecursionCount, 2);
    EXPECT_EQ(otherCanEnter(), 0u);
    // This leave only drops the recursion count from 2 to 1, so other threads stay locked out
    // until the second one.
    LeaveCriticalSection(&cs);
    EXPECT_EQ(otherCanEnter(), 0u);
    LeaveCriticalSection(&cs);
    EXPECT_EQ(otherCanEnter(), 1u);
    DeleteCriticalSection(&cs);
}

TEST(CriticalSection, WaiterGetsItWhenASleepingOwnerLeaves) {
    CRITICAL_SECTION cs;
    ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
    HANDLE owner = Spawn([&] {
        EnterCriticalSection(&cs);
        Sleep(100);
        LeaveCriticalSection(&cs);
        return DWORD(0);
    });
    // Lets the owner enter first. This thread then blocks from 1 ms until the owner leaves at 100.
    Sleep(1);
    EnterCriticalSection(&cs);
    EXPECT_EQ(GetTickCount(), 100u);
    // OwningThread holds the owner's thread id cast to a HANDLE, not a real handle.
    EXPECT_EQ(cs.OwningThread, (HANDLE)(uintptr_t)GetCurrentThreadId());
    LeaveCriticalSection(&cs);
    Join(owner);
    DeleteCriticalSection(&cs);
}

TEST(CriticalSection, ThreadsContendingForItLoseNoUpdate) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    long counter = 0;  // deliberately not atomic: only the section protects it
    HANDLE threads[4];
    for (HANDLE& t : threads)
        t = Spawn([&] {
            for (int i = 0; i < 20000; ++i) {
                EnterCriticalSection(&cs);
                EnterCriticalSection(&cs);  // nested
                counter = counter + 1;
                LeaveCriticalSection(&cs);
                LeaveCriticalSection(&cs);
                // Yields outside the section, 20 times per thread, so that the threads interleave.
                if (i % 1000 == 0) Sleep(0);
            }
            return DWORD(0);
        });
    // The threads use cs and counter by reference, so all four must end before the total is read
    // and the section deleted. The total is 4 * 20000.
    WaitForMultipleObjects(4, threads, TRUE, INFINITE);
    for (HANDLE t : threads) CloseHandle(t);
    EXPECT_EQ(counter, 80000);
    EXPECT_EQ(cs.OwningThread, nullptr);
    EXPECT_TRUE(TryEnterCriticalSection(&cs));  // left free, with no hand-over pending
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
}

TEST(CriticalSection, LeaveByANonOwnerChangesNothing) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // Join makes sure the foreign leave has finished before the owner and count are checked.
    Join(Spawn([&] {
        LeaveCriticalSection(&cs);
        return DWORD(0);
    }));
    EXPECT_EQ(cs.OwningThread, (HANDLE)(uintptr_t)GetCurrentThreadId());
    EXPECT_EQ(cs.RecursionCount, 1);
    EXPECT_EQ(Join(Spawn([&] { return DWORD(TryEnterCriticalSection(&cs)); })), 0u);
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
}

TEST(Interlocked, ReturnsTheDocumentedValues) {
    LONG v = 5;
    // Increment and decrement return the new value; the exchange and compare-exchange calls return
    // the old one. Here v goes 5, 6, 5, 9, 12.
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchange(&v, 9), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 7), 12);  // no match: unchanged
    EXPECT_EQ(v, 12);
    // The returned old value equals the comparand, 12, which is how a caller knows that the 1 was
    // stored.
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
    EXPECT_EQ(v, 1);
    int a, b;
    PVOID p = &a;
    EXPECT_EQ(InterlockedExchangePointer(&p, &b), &a);
    // The comparand is the last argument. p holds &b, not &a, so nothing is stored and &b comes
    // back.
    EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &a), &b);
    EXPECT_EQ(p, &b);
    EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &b), &b);
    EXPECT_EQ(p, &a);
}

TEST(Interlocked, IncrementsFromManyThreadsAddUp) {
    LONG counter = 0;
    HANDLE threads[4];
    for (HANDLE& t : threads)
        t = Spawn([&] {
            for (int i = 0; i < 20000; ++i) InterlockedIncrement(&counter);
            return DWORD(0);
        });
    // The final count is read only after every increment is done.
    WaitForMultipleObjects(4, threads, TRUE, INFINITE);
    EXPECT_EQ(counter, 80000);
    for (HANDLE t : threads) CloseHandle(t);
}

}  // namespace
