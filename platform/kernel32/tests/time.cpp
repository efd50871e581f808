// The machine clock as Windows code sees it: time-outs, idle advance, busy-wait polling and
// the time conversion functions.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "spawn.h"
#include "zel/clock.h"
#include "zel/machine.h"

namespace {

TEST(VirtualTime, WaitTimeoutExpiresAtOnceOnTheMachineClock) {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    auto realStart = std::chrono::steady_clock::now();
    DWORD start = GetTickCount();
    // Nobody sets the event, so the wait can end only by time-out. The machine clock must move by
    // the full 5000 ms while far less real time passes.
    EXPECT_EQ(WaitForSingleObject(event, 5000), (DWORD)WAIT_TIMEOUT);
    EXPECT_EQ(GetTickCount() - start, 5000u);
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(2));
    CloseHandle(event);
}

TEST(VirtualTime, SleepingThreadsWakeInDeadlineOrderAtExactTicks) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    std::vector<std::string> log;
    auto sleeper = [&](const char* name, DWORD period, int laps) {
        // The parameters are captured by value because they are gone once sleeper returns, while
        // the thread still runs. The section and the log outlive the threads and are shared by
        // reference.
        return Spawn([&, name, period, laps] {
            for (int i = 0; i < laps; ++i) {
                Sleep(period);
                EnterCriticalSection(&cs);
                log.push_back(name + std::to_string(GetTickCount()));
                LeaveCriticalSection(&cs);
            }
            return DWORD(0);
        });
    };
    HANDLE threads[] = {sleeper("A", 100, 4), sleeper("B", 250, 2)};
    EXPECT_EQ(WaitForMultipleObjects(2, threads, TRUE, INFINITE), WAIT_OBJECT_0);
    // A wakes at multiples of 100 and B at multiples of 250, so B250 falls between A200 and A300.
    // The tick is part of each entry, so a late wake-up fails as well as a wrong order.
    EXPECT_EQ(log, (std::vector<std::string>{"A100", "A200", "B250", "A300", "A400", "B500"}));
    for (HANDLE h : threads) CloseHandle(h);
    DeleteCriticalSection(&cs);
}

TEST(VirtualTime, SignalFromAnotherThreadBeatsTheWaitersDeadline) {
    // The waiter is woken the moment the event is set, before the setter blocks again, so the
    // clock never jumps to the waiter's 10 ms deadline.
    HANDLE go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Both events are auto-reset, so each signal releases one wait and the two threads take strict
    // turns.
    HANDLE ack = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    constexpr int kRounds = 200;
    HANDLE worker = Spawn([&] {
        DWORD timeouts = 0;
        for (int i = 0; i < kRounds; ++i) {
            if (WaitForSingleObject(go, 10) != WAIT_OBJECT_0) ++timeouts;
            SetEvent(ack);
        }
        return timeouts;
    });
    for (int i = 0; i < kRounds; ++i) {
        SetEvent(go);
        WaitForSingleObject(ack, INFINITE);
    }
    EXPECT_EQ(Join(worker), 0u);
    // All 200 rounds happen without the clock moving, which also makes 999 the exact tick expected
    // below.
    EXPECT_EQ(GetTickCount(), 0u);

    HANDLE late = Spawn([&] {
        // The signal comes 1 ms before the 1000 ms deadline, so the wait must succeed and the
        // clock must stop at 999.
        Sleep(999);
        SetEvent(go);
        return DWORD(0);
    });
    EXPECT_EQ(WaitForSingleObject(go, 1000), WAIT_OBJECT_0);
    EXPECT_EQ(GetTickCount(), 999u);
    Join(late);
    CloseHandle(go);
    CloseHandle(ack);
}

TEST(VirtualTime, BusyWaitOnTickCountEndsAndSeesOtherThreadsOnTime) {
    DWORD start = GetTickCount();
    // Nothing here sleeps or waits, so the loop can end only if polling the tick count moves the
    // clock.
    while (GetTickCount() - start < 200) {
    }
    EXPECT_EQ(GetTickCount(), 200u);

    std::atomic<bool> flag{false};
    HANDLE setter = Spawn([&] {
        Sleep(50);
        flag = true;
        return DWORD(0);
    });
    start = GetTickCount();
    // The 1000 ms limit turns a flag that is never seen into a failed check instead of an endless
    // loop.
    DWORD seenAt = start;
    while (!flag && seenAt - start < 1000) seenAt = GetTickCount();
    EXPECT_TRUE(flag);
    // An exact 50 means that the clock did not run past the setter's deadline before the setter
    // had run.
    EXPECT_EQ(seenAt - start, 50u);
    Join(setter);
}

TEST(VirtualTime, Sleep0LoopLetsTimeMove) {
    std::atomic<bool> flag{false};
    HANDLE setter = Spawn([&] {
        // The main thread only yields and has no deadline of its own, so time has to advance to
        // this one while it keeps looping.
        Sleep(20);
        flag = true;
        return DWORD(0);
    });
    while (!flag) Sleep(0);
    EXPECT_EQ(Join(setter), 0u);
    EXPECT_EQ(GetTickCount(), 20u);
}

TEST(VirtualTime, TickCountWrapsAfter2To32Milliseconds) {
    // GetTickCount keeps the low 32 bits of the milliseconds: 2^32 + 5 reads as 5, while
    // GetTickCount64 keeps the whole value.
    zel::machine().clock().Advance((0x100000000LL + 5) * zel::kTicksPerMs);
    EXPECT_EQ(GetTickCount(), 5u);
    EXPECT_EQ(GetTickCount64(), 0x100000005ULL);
}

TEST(RealTime, TimeoutsWaitForRealTimeAndSignalsStillWake) {
    // The clock mode is read when the machine starts, which is on first use in this process.
    setenv("ZEL_CLOCK", "real", 1);
    // This first use starts the machine, so it must come after the environment variable is set.
    ASSERT_FALSE(zel::machine().clock().IsVirtual());
    HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    auto realStart = std::chrono::steady_clock::now();
    DWORD start = GetTickCount();
    EXPECT_EQ(WaitForSingleObject(e, 30), (DWORD)WAIT_TIMEOUT);
    // Only lower bounds are checked in real time, since the host may wake a thread late.
    EXPECT_GE(std::chrono::steady_clock::now() - realStart, std::chrono::milliseconds(30));
    EXPECT_GE(GetTickCount() - start, 30u);

    HANDLE setter = Spawn([&] {
        Sleep(20);
        return DWORD(SetEvent(e));
    });
    // With no time-out, only the event can end this wait.
    EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(Join(setter), 1u);
    CloseHandle(e);
}

TEST(SystemTime, StartsAtYear2000AndFollowsTheClock) {
    SYSTEMTIME st;
    GetSystemTime(&st);
    EXPECT_EQ(st.wYear, 2000);
    EXPECT_EQ(st.wMonth, 1);
    EXPECT_EQ(st.wDay, 1);
    // Day 6 is Saturday; the week counts from Sunday as 0.
    EXPECT_EQ(st.wDayOfWeek, 6);
    // 61500 ms is 1 minute, 1 second and 500 ms, which gives the three fields checked below.
    Sleep(61500);
    GetLocalTime(&st);
    EXPECT_EQ(st.wMinute, 1);
    EXPECT_EQ(st.wSecond, 1);
    EXPECT_EQ(st.wMilliseconds, 500);
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    ULARGE_INTEGER v{{ft.dwLowDateTime, ft.dwHighDateTime}};
    // A FILETIME counts 100 ns units since 1601, so the sleep adds 61500 * 10000 = 615000000 to
    // the value for 1 January 2000.
    EXPECT_EQ(v.QuadPart, 125911584000000000ULL + 615000000ULL);

    LARGE_INTEGER frequency, counter;
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    ASSERT_TRUE(QueryPerformanceCounter(&counter));
    EXPECT_EQ(frequency.QuadPart, 10000000);
    // At 10 MHz the counter uses the same 100 ns unit, and it started at zero with the clock.
    EXPECT_EQ(counter.QuadPart, 615000000);
}

TEST(SystemTime, ConvertsBothWays) {
    struct Case {
        SYSTEMTIME st;  // year, month, day of week, day, h, m, s, ms
        uint64_t fileTime;
    };
    // The leap-day case is 59 days after 1 January (31 + 28), and 12:34:56.789 is 45296789 ms into
    // the day. The first case is the zero point of FILETIME.
    const Case cases[] = {
        {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ULL},
        {{2000, 1, 6, 1, 0, 0, 0, 0}, 125911584000000000ULL},
        {{2000, 2, 2, 29, 12, 34, 56, 789},
         125911584000000000ULL + 59 * 864000000000ULL + 45296789ULL * 10000},
        {{30827, 12, 5, 31, 23, 59, 59, 999}, 0x7FFF35F4F06C58F0ULL},
    };
    for (const Case& c : cases) {
        FILETIME ft;
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft)) << c.st.wYear;
        EXPECT_EQ((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime, c.fileTime);
        SYSTEMTIME back;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        // The comparison covers the day of the week too. The conversion back computes it from the
        // date, so the table must hold the right day.
        EXPECT_EQ(memcmp(&back, &c.st, sizeof back), 0) << c.st.wYear << " " << back.wDayOfWeek;
    }
}

TEST(SystemTime, RejectsInvalidValues) {
    // Each entry breaks one rule: a year before 1601, month 13, 29 February in 1900 (not a leap
    // year), 31 April, day 0, hour 24, minute 60 and millisecond 1000.
    const SYSTEMTIME bad[] = {
        {1600, 12, 0, 31, 0, 0, 0, 0}, {2001, 13, 0, 1, 0, 0, 0, 0},   {1900, 2, 0, 29, 0, 0, 0, 0},
        {2000, 4, 0, 31, 0, 0, 0, 0},  {2000, 1, 0, 0, 0, 0, 0, 0},    {2000, 1, 0, 1, 24, 0, 0, 0},
        {2000, 1, 0, 1, 0, 60, 0, 0},  {2000, 1, 0, 1, 0, 0, 0, 1000},
    };
    for (const SYSTEMTIME& st : bad) {
        FILETIME ft;
        // Cleared on each pass so that the error left by the previous entry cannot satisfy the
        // check.
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth;
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
    }
    // The high half sets the top bit, which makes the value negative as a signed 64-bit number.
    FILETIME tooLarge{0, 0x80000000};
    SYSTEMTIME st;
    EXPECT_FALSE(FileTimeToSystemTime(&tooLarge, &st));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_PARAMETER);
}

TEST(SystemTime, CompareFileTimeOrdersByFullValue) {
    // a is 0x1FFFFFFFF and b is 0x200000000, just one apart. Comparing the low halves first would
    // give the wrong order.
    FILETIME a{0xFFFFFFFF, 1}, b{0, 2};
    EXPECT_EQ(CompareFileTime(&a, &b), -1);
    EXPECT_EQ(CompareFileTime(&b, &a), 1);
    EXPECT_EQ(CompareFileTime(&a, &a), 0);
    FILETIME local;
    ASSERT_TRUE(FileTimeToLocalFileTime(&a, &local));
    // Local time equals UTC here, so the conversion leaves the value unchanged.
    EXPECT_EQ(CompareFileTime(&a, &local), 0);
}

}  // namespace
