// Multimedia timers on the virtual clock.
#include <gtest/gtest.h>
#include <mmsystem.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "zel/sched.h"

namespace {

// Tests the multimedia timer functions against a virtual clock, so firing times can be compared
// exactly instead of within a tolerance. Callbacks run on the timer thread and record what they
// see in a Ticks or Blocking object passed through the user parameter. Time moves either by
// AdvanceMs or while the threads are blocked in waits, and the tests then check counts, times and
// return codes.
void AdvanceMs(int ms) {
    zel::sched::TheClock().Advance(static_cast<zel::Ticks>(ms) * zel::kTicksPerMs);
}

struct Ticks {
    std::mutex mutex;
    std::vector<DWORD> times;
    std::vector<UINT> ids;
    // Runs on the timer thread, so the vectors are filled under the mutex. The tests read them
    // without it, after AdvanceMs has returned.
    static void CALLBACK Proc(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
        auto* self = reinterpret_cast<Ticks*>(user);
        std::lock_guard lock(self->mutex);
        self->times.push_back(timeGetTime());
        self->ids.push_back(id);
    }
};

TEST(Timer, PeriodicAndOneShotFireOnExactTicks) {
    Ticks periodic, oneShot;
    // Read before the timers are set: the expected times hold only because the clock stands still
    // between these calls.
    DWORD start = timeGetTime();
    UINT p = timeSetEvent(10, 1, Ticks::Proc, reinterpret_cast<DWORD_PTR>(&periodic),
                          TIME_PERIODIC | TIME_CALLBACK_FUNCTION);
    UINT o = timeSetEvent(25, 1, Ticks::Proc, reinterpret_cast<DWORD_PTR>(&oneShot), TIME_ONESHOT);
    ASSERT_NE(p, 0u);
    ASSERT_NE(o, 0u);
    EXPECT_NE(p, o);
    AdvanceMs(100);
    std::vector<DWORD> expected;
    // Ten firings, at start + 10 up to and including start + 100.
    for (DWORD t = 10; t <= 100; t += 10) expected.push_back(start + t);
    EXPECT_EQ(periodic.times, expected);
    EXPECT_EQ(oneShot.times, std::vector<DWORD>{start + 25});
    EXPECT_EQ(oneShot.ids, std::vector<UINT>{o});
    EXPECT_EQ(timeKillEvent(o), MMSYSERR_INVALPARAM);  // a one-shot timer ends by itself
    EXPECT_EQ(timeKillEvent(p), TIMERR_NOERROR);
    // Long enough for five more periods, so a count that stays at 10 shows that the kill took
    // effect.
    AdvanceMs(50);
    EXPECT_EQ(periodic.times.size(), 10u);
    EXPECT_EQ(timeKillEvent(p), MMSYSERR_INVALPARAM);
}

TEST(Timer, EventTimersSignalTheirEvent) {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    DWORD start = timeGetTime();
    // With TIME_CALLBACK_EVENT_SET the callback parameter carries an event handle instead of a
    // function, hence the cast.
    UINT id = timeSetEvent(30, 0, reinterpret_cast<LPTIMECALLBACK>(event), 0,
                           TIME_PERIODIC | TIME_CALLBACK_EVENT_SET);
    ASSERT_NE(id, 0u);
    // The infinite wait lets the clock run to the next deadline, so the wakeups come at exactly
    // 30, 60 and 90 ms.
    for (DWORD n = 1; n <= 3; ++n) {
        ASSERT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
        EXPECT_EQ(timeGetTime() - start, 30 * n);
    }
    EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
    // More than 30 periods pass here without the event being set.
    EXPECT_EQ(WaitForSingleObject(event, 1000), DWORD(WAIT_TIMEOUT));
    CloseHandle(event);
}

TEST(Timer, BadArguments) {
    Ticks t;
    // The accepted delays are 1 to 1000000 ms. One step outside either end gives id 0, and so does
    // a null callback.
    EXPECT_EQ(timeSetEvent(0, 0, Ticks::Proc, 0, TIME_ONESHOT), 0u);
    EXPECT_EQ(timeSetEvent(1000001, 0, Ticks::Proc, 0, TIME_ONESHOT), 0u);
    EXPECT_EQ(timeSetEvent(10, 0, nullptr, 0, TIME_ONESHOT), 0u);
    EXPECT_EQ(timeKillEvent(12345), MMSYSERR_INVALPARAM);
    EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
    EXPECT_EQ(timeEndPeriod(0), TIMERR_NOCANDO);
    EXPECT_EQ(timeEndPeriod(5), TIMERR_NOCANDO);  // never begun
    EXPECT_EQ(timeBeginPeriod(5), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(5), TIMERR_NOERROR);
    TIMECAPS caps{};
    EXPECT_EQ(timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
    EXPECT_EQ(caps.wPeriodMin, 1u);
    // Four bytes cannot hold the two UINT fields of TIMECAPS.
    EXPECT_EQ(timeGetDevCaps(&caps, 4), TIMERR_NOCANDO);
    MMTIME now{};
    EXPECT_EQ(timeGetSystemTime(&now, sizeof now), TIMERR_NOERROR);
    EXPECT_EQ(now.wType, UINT(TIME_MS));
    EXPECT_EQ(now.u.ms, timeGetTime());
}

// timeKillEvent must not return while the timer's callback runs on the timer thread.
struct Blocking {
    // Both events are manual-reset: once set they stay set, so it does not matter whether the
    // waiter arrives before or after.
    HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> finished{false};
    std::atomic<bool> killReturned{false};
    std::atomic<bool> finishedBeforeKillReturned{false};
    UINT id = 0;
    static void CALLBACK Proc(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
        auto* self = reinterpret_cast<Blocking*>(user);
        SetEvent(self->entered);
        WaitForSingleObject(self->release, INFINITE);
        self->finished = true;
    }
    static DWORD WINAPI Killer(LPVOID param) {
        auto* self = static_cast<Blocking*>(param);
        EXPECT_EQ(timeKillEvent(self->id), TIMERR_NOERROR);
        // Samples finished straight after the kill returns and before killReturned is published. A
        // kill that came back early would store false here.
        self->finishedBeforeKillReturned = self->finished.load();
        self->killReturned = true;
        return 0;
    }
};

TEST(Timer, KillWaitsForARunningCallback) {
    Blocking b;
    b.id = timeSetEvent(10, 0, Blocking::Proc, reinterpret_cast<DWORD_PTR>(&b), TIME_PERIODIC);
    ASSERT_NE(b.id, 0u);
    // From here the callback is known to be inside its wait, so the killer thread meets a running
    // timer and not an idle one.
    ASSERT_EQ(WaitForSingleObject(b.entered, INFINITE), WAIT_OBJECT_0);
    HANDLE killer = CreateThread(nullptr, 0, Blocking::Killer, &b, 0, nullptr);
    Sleep(50);  // every thread is blocked: the clock moves, the kill stays blocked
    EXPECT_FALSE(b.killReturned);
    SetEvent(b.release);
    ASSERT_EQ(WaitForSingleObject(killer, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(b.finishedBeforeKillReturned);
    CloseHandle(killer);
    CloseHandle(b.entered);
    CloseHandle(b.release);
}

}  // namespace
