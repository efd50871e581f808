// Events, mutexes, semaphores, named objects and the wait functions.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <vector>

#include "spawn.h"
#include "zel/sync.h"

namespace {

// Every other platform thread is blocked once a Sleep returns: the clock only moves when all
// threads wait, so this is a barrier for "the workers have reached their waits".
void LetOthersBlock() {
    Sleep(1);
}

// Each event starts signalled. The first wait uses up an auto-reset event, so the second times
// out, while a manual-reset event satisfies both until it is reset.
TEST(Event, AutoResetReleasesOneWaitManualResetStaysSignalled) {
    for (BOOL manual : {FALSE, TRUE}) {
        HANDLE e = CreateEventA(nullptr, manual, TRUE, nullptr);
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
        EXPECT_EQ(WaitForSingleObject(e, 0), manual ? WAIT_OBJECT_0 : (DWORD)WAIT_TIMEOUT);
        // Must also succeed for the auto-reset event, which is already unsignalled here.
        ASSERT_TRUE(ResetEvent(e));
        EXPECT_EQ(WaitForSingleObject(e, 0), (DWORD)WAIT_TIMEOUT);
        CloseHandle(e);
    }
}

TEST(Event, AWaitKeepsItsObjectWhenItsOnlyHandleIsClosed) {
    HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DWORD start = GetTickCount();
    HANDLE waiter = Spawn([&] { return WaitForSingleObject(e, 50); });
    // The waiter must be inside its wait before the handle is closed; otherwise it would start
    // with a stale handle and fail instead of timing out.
    LetOthersBlock();
    ASSERT_TRUE(CloseHandle(e));
    // The freed handle value goes to a new, signalled event: the waiter still waits for the
    // object it started with, and signalling the new one makes it look at that object again.
    HANDLE reused = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_TRUE(SetEvent(reused));
    EXPECT_EQ(Join(waiter), (DWORD)WAIT_TIMEOUT);
    // Exact rather than approximate, because time passes only while every thread waits. The 1 ms
    // spent in LetOthersBlock falls within the waiter's 50.
    EXPECT_EQ(GetTickCount() - start, 50u);
    // Still signalled, although auto-reset: the waiter did not consume it.
    EXPECT_EQ(WaitForSingleObject(reused, 0), WAIT_OBJECT_0);
    CloseHandle(reused);
}

// Checks the first and last handles and the two on either side of index 1024, with enough events
// open at once to pass that boundary.
TEST(Event, HandlesBeyondTheFirstThousandSignalAndClose) {
    std::vector<HANDLE> events(1500);
    for (HANDLE& h : events) ASSERT_NE(h = CreateEventA(nullptr, TRUE, FALSE, nullptr), nullptr);
    for (size_t i : {size_t(0), size_t(1023), size_t(1024), events.size() - 1}) {
        ASSERT_TRUE(SetEvent(events[i])) << i;
        // Waits on the event and a neighbour: the one before it, or the one after when i is 0. For
        // i = 1024 the pair is 1023 and 1024, so index 1 is expected; for i = 0 it is index 0.
        EXPECT_EQ(WaitForMultipleObjects(2, &events[i - (i > 0)], FALSE, 0),
                  WAIT_OBJECT_0 + (i > 0))
            << i;
        // Without this the event would still be signalled when it serves as the lower neighbour in
        // the next round, as 1023 does for 1024.
        ASSERT_TRUE(ResetEvent(events[i])) << i;
    }
    for (HANDLE h : events) CloseHandle(h);
    SetLastError(0);
    EXPECT_FALSE(SetEvent(events.back()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
}

TEST(Event, PulseReleasesCurrentWaitersAndLeavesEventReset) {
    struct Case {
        BOOL manual;
        int released;
    };
    for (Case c : {Case{FALSE, 1}, Case{TRUE, 2}}) {
        HANDLE e = CreateEventA(nullptr, c.manual, FALSE, nullptr);
        std::atomic<int> released{0};
        auto waiter = [&] {
            // The timeout must be finite: after a pulse of the auto-reset event one waiter stays
            // blocked, and it ends by timing out without being counted.
            if (WaitForSingleObject(e, 1000) == WAIT_OBJECT_0) ++released;
            return DWORD(0);
        };
        HANDLE threads[] = {Spawn(waiter), Spawn(waiter)};
        // A pulse reaches only threads that are already waiting, so both must have blocked first.
        LetOthersBlock();
        ASSERT_TRUE(PulseEvent(e));
        EXPECT_EQ(WaitForSingleObject(e, 0), (DWORD)WAIT_TIMEOUT);
        // Both threads must finish before the count is read and before the locals they captured by
        // reference go away.
        WaitForMultipleObjects(2, threads, TRUE, INFINITE);
        EXPECT_EQ(released.load(), c.released) << "manual=" << c.manual;
        for (HANDLE h : threads) CloseHandle(h);
        CloseHandle(e);
    }
}

// Events, mutexes and semaphores share one set of names, and the ANSI and wide calls see the same
// set. Opening a name as another kind of object gives ERROR_INVALID_HANDLE, and names are
// case-sensitive, so "zel.ready" is not found.
TEST(NamedObjects, OpenAndCreateShareOneObjectPerName) {
    HANDLE a = CreateEventA(nullptr, TRUE, FALSE, "Zel.Ready");
    ASSERT_NE(a, nullptr);
    // A successful first creation must set the last error to success, since that is how callers
    // tell a new object from an existing one.
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_SUCCESS);
    HANDLE b = CreateEventW(nullptr, FALSE, TRUE, u"Zel.Ready");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
    HANDLE c = OpenEventA(EVENT_ALL_ACCESS, FALSE, "Zel.Ready");
    ASSERT_NE(c, nullptr);
    SetEvent(c);
    // b's own arguments were ignored: the object is a's manual-reset event.
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    // A second successful wait on one signal is possible only with a manual-reset event.
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);

    struct Failure {
        HANDLE handle;
        DWORD error;
    };
    const Failure failures[] = {
        {CreateMutexA(nullptr, FALSE, "Zel.Ready"), ERROR_INVALID_HANDLE},
        {OpenSemaphoreA(SEMAPHORE_ALL_ACCESS, FALSE, "Zel.Ready"), ERROR_INVALID_HANDLE},
        {OpenEventA(EVENT_ALL_ACCESS, FALSE, "zel.ready"), ERROR_FILE_NOT_FOUND},
        {OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"Zel.Missing"), ERROR_FILE_NOT_FOUND},
    };
    for (const Failure& f : failures) EXPECT_EQ(f.handle, nullptr);
    // The array's calls have all run before its loop starts, so the error code is read here,
    // directly after a call of its own.
    SetLastError(0);
    OpenEventA(EVENT_ALL_ACCESS, FALSE, "zel.ready");
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
    CreateMutexA(nullptr, FALSE, "Zel.Ready");
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);

    for (HANDLE h : {a, b, c}) CloseHandle(h);
    // The name goes with the last handle.
    EXPECT_EQ(OpenEventA(EVENT_ALL_ACCESS, FALSE, "Zel.Ready"), nullptr);
}

TEST(Mutex, OwnershipIsRecursiveAndOnlyTheOwnerReleases) {
    HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // owned twice now
    HANDLE other = Spawn([&] {
        // Bit 1 means the wait timed out and bit 2 means the release was refused for lack of
        // ownership. The expected 3 says that both happened.
        DWORD result = WaitForSingleObject(m, 0) == WAIT_TIMEOUT ? 1 : 0;
        if (!ReleaseMutex(m) && GetLastError() == ERROR_NOT_OWNER) result |= 2;
        return result;
    });
    EXPECT_EQ(Join(other), 3u);
    // Two releases match the two acquisitions, one from creation and one from the wait. The third
    // finds the mutex unowned and fails.
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_TRUE(ReleaseMutex(m));
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_OWNER);
    CloseHandle(m);
}

TEST(Mutex, OwnerThreadExitAbandonsIt) {
    HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Takes the mutex and exits without releasing it.
    HANDLE owner = Spawn([&] { return WaitForSingleObject(m, 0); });
    EXPECT_EQ(Join(owner), WAIT_OBJECT_0);
    // The first wait after the owner died reports the abandonment, at its index.
    HANDLE handles[] = {e, m};
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_ABANDONED_0 + 1);
    // An abandoned wait still grants ownership, so the release succeeds. The next wait returns the
    // ordinary result, because the abandonment is reported once.
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));

    // A waiter blocked when the owner exits is released with WAIT_ABANDONED.
    HANDLE holder = Spawn([&] {
        WaitForSingleObject(m, 0);
        Sleep(100);
        return DWORD(0);
    });
    // Lets the holder take the mutex first; otherwise this thread could get it and never see the
    // abandonment.
    LetOthersBlock();
    EXPECT_EQ(WaitForSingleObject(m, INFINITE), WAIT_ABANDONED);
    // An absolute clock value, so the clock must read 0 when the test starts. The earlier steps
    // here do not advance it: they poll with a zero timeout or join a thread that can run.
    EXPECT_EQ(GetTickCount(), 100u);
    Join(holder);
    CloseHandle(m);
    CloseHandle(e);
}

TEST(Semaphore, CountsDownAndRefusesPostsBeyondItsMaximum) {
    struct Bad {
        LONG initial, maximum;
    };
    // An initial count above the maximum, a maximum of zero, and a negative initial count.
    for (Bad b : {Bad{3, 2}, Bad{0, 0}, Bad{-1, 2}}) {
        SetLastError(0);
        EXPECT_EQ(CreateSemaphoreA(nullptr, b.initial, b.maximum, nullptr), nullptr);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    }
    HANDLE s = CreateSemaphoreA(nullptr, 1, 3, nullptr);
    // A value no count can have, so a result that was never written would show.
    LONG previous = -1;
    // 1 + 2 reaches the maximum of 3 exactly, which is allowed. One more post must fail.
    EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
    EXPECT_EQ(previous, 1);
    previous = -1;
    EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_TOO_MANY_POSTS);
    EXPECT_FALSE(ReleaseSemaphore(s, 0, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    // Exactly three waits succeed, so the refused posts left the count at 3.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), (DWORD)WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseSemaphore(s, 1, &previous));
    EXPECT_EQ(previous, 0);
    CloseHandle(s);
}

TEST(WaitMultiple, WaitAnyTakesLowestSignalledAndWaitAllTakesAllAtOnce) {
    HANDLE a = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE b = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    HANDLE c = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    HANDLE abc[] = {a, b, c};
    // Only b and c are signalled. The lowest signalled index wins and that event alone is
    // consumed, so successive waits give 1, then 2, then a timeout.
    EXPECT_EQ(WaitForMultipleObjects(3, abc, FALSE, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(3, abc, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, abc, FALSE, 0), (DWORD)WAIT_TIMEOUT);

    // Wait-all with one object missing consumes nothing.
    SetEvent(b);
    // A count of 2 covers just a and b, and a is not signalled.
    EXPECT_EQ(WaitForMultipleObjects(2, abc, TRUE, 0), (DWORD)WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);

    // A blocked wait-all completes when the last object is signalled and takes them all,
    // while a wait-any on the same auto-reset event competes with it fairly.
    SetEvent(b);
    HANDLE all = Spawn([&] { return WaitForMultipleObjects(2, abc, TRUE, INFINITE); });
    LetOthersBlock();
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);  // still free: wait-all took nothing
    SetEvent(b);
    // Setting b alone does not complete the wait-all. Signalling a as well makes both available,
    // and the wait consumes them together, so the wait-any below finds neither.
    SetEvent(a);
    EXPECT_EQ(Join(all), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForMultipleObjects(2, abc, FALSE, 0), (DWORD)WAIT_TIMEOUT);
    for (HANDLE h : abc) CloseHandle(h);
}

TEST(WaitMultiple, BadArgumentsFail) {
    // Static so that the lambdas in the table can use them without capturing and still convert to
    // plain function pointers.
    static HANDLE e, m, closed;
    static HANDLE many[MAXIMUM_WAIT_OBJECTS + 1];
    e = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    m = CreateMutexA(nullptr, FALSE, nullptr);
    closed = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    // The variable keeps the stale value. No handle should be opened between here and the cases,
    // as it could receive the same value and make it valid again.
    CloseHandle(closed);
    // Repeated handles are accepted by a wait-any but refused by a wait-all, which the "all twice"
    // row relies on.
    for (HANDLE& h : many) h = e;
    struct Case {
        const char* what;
        DWORD (*call)();
        DWORD result;
        DWORD error;
    };
    const Case cases[] = {
        {"null", [] { return WaitForSingleObject(nullptr, 0); }, WAIT_FAILED, ERROR_INVALID_HANDLE},
        {"closed", [] { return WaitForSingleObject(closed, 0); }, WAIT_FAILED,
         ERROR_INVALID_HANDLE},
        {"garbage", [] { return WaitForSingleObject((HANDLE)(uintptr_t)0x7ff4, 0); }, WAIT_FAILED,
         ERROR_INVALID_HANDLE},
        {"none", [] { return WaitForMultipleObjects(0, many, FALSE, 0); }, WAIT_FAILED,
         ERROR_INVALID_PARAMETER},
        {"too many", [] { return WaitForMultipleObjects(65, many, FALSE, 0); }, WAIT_FAILED,
         ERROR_INVALID_PARAMETER},
        {"all twice", [] { return WaitForMultipleObjects(2, many, TRUE, 0); }, WAIT_FAILED,
         ERROR_INVALID_PARAMETER},
        {"set mutex", [] { return (DWORD)SetEvent(m); }, FALSE, ERROR_INVALID_HANDLE},
        {"reset closed", [] { return (DWORD)ResetEvent(closed); }, FALSE, ERROR_INVALID_HANDLE},
        {"pulse process", [] { return (DWORD)PulseEvent(GetCurrentProcess()); }, FALSE,
         ERROR_INVALID_HANDLE},
        {"release event", [] { return (DWORD)ReleaseMutex(e); }, FALSE, ERROR_INVALID_HANDLE},
        {"post event", [] { return (DWORD)ReleaseSemaphore(e, 1, nullptr); }, FALSE,
         ERROR_INVALID_HANDLE},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(c.call(), c.result) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    // The limit itself, 64 handles, is accepted; the "too many" row goes one past it.
    EXPECT_EQ(WaitForMultipleObjects(MAXIMUM_WAIT_OBJECTS, many, FALSE, 0), WAIT_OBJECT_0);
    CloseHandle(e);
    CloseHandle(m);
}

TEST(WaitMultiple, ExtraConditionEndsTheWaitAfterTheObjects) {
    // The hook a message queue uses: state under the dispatcher lock, Wake after changing it.
    bool posted = false;
    auto isPosted = [&] { return posted; };
    HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE poster = Spawn([&] {
        Sleep(40);
        // Held from the change through the wake-up, so a waiter cannot test the condition, miss
        // the change and then block.
        zel::sched::Lock lock(zel::sched::DispatcherMutex());
        posted = true;
        zel::sched::Wake(lock);
        return DWORD(0);
    });
    // The extra condition is reported as the index just past the objects: 1 with one handle here,
    // and 0 in the call below that passes none.
    EXPECT_EQ(zel::sync::WaitForObjects(1, &e, FALSE, 1000, FALSE, isPosted), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(GetTickCount(), 40u);
    // Returns at once despite the infinite timeout, because posted is still true.
    EXPECT_EQ(zel::sync::WaitForObjects(0, nullptr, FALSE, INFINITE, FALSE, isPosted),
              WAIT_OBJECT_0);
    SetEvent(e);
    // Both the event and the condition hold now, and the object takes precedence, so the result is
    // index 0.
    EXPECT_EQ(zel::sync::WaitForObjects(1, &e, FALSE, 0, FALSE, isPosted), WAIT_OBJECT_0);
    Join(poster);
    CloseHandle(e);
}

TEST(SignalObjectAndWait, SignalsThenWaitsAndChecksOwnership) {
    HANDLE ping = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE pong = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE partner = Spawn([&] { return SignalObjectAndWait(pong, ping, INFINITE, FALSE); });
    EXPECT_EQ(WaitForSingleObject(pong, INFINITE), WAIT_OBJECT_0);
    // Releases the partner through ping, then waits for a second pong. The first was consumed by
    // the wait above and nobody sends another, so the wait times out.
    EXPECT_EQ(SignalObjectAndWait(ping, pong, 50, FALSE), (DWORD)WAIT_TIMEOUT);
    EXPECT_EQ(Join(partner), WAIT_OBJECT_0);

    HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
    SetLastError(0);
    // This thread does not own the mutex, so the signal step fails and the call ends there. Had it
    // gone on to wait, the unsignalled ping would have given WAIT_TIMEOUT.
    EXPECT_EQ(SignalObjectAndWait(m, ping, 0, FALSE), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOT_OWNER);
    for (HANDLE h : {ping, pong, m}) CloseHandle(h);
}

}  // namespace
