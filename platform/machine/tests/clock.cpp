#include "zel/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "zel/machine.h"
#include "zel/sched.h"

namespace {

using zel::kTicksPerMs;
using zel::Ticks;
namespace sched = zel::sched;

zel::Clock& TheClock() {
    return zel::machine().clock();
}

// Blocks the calling thread on the core until `ms` of machine time have passed.
void SleepMs(int ms) {
    sched::Lock lock(sched::DispatcherMutex());
    Ticks deadline = TheClock().Now() + ms * kTicksPerMs;
    EXPECT_EQ(sched::BlockUntil(lock, nullptr, deadline), sched::WaitStatus::TimedOut);
}

TEST(Clock, VirtualStartsAtZeroAndAtYear2000) {
    ASSERT_TRUE(TheClock().IsVirtual());
    EXPECT_EQ(TheClock().Now(), 0);
    EXPECT_EQ(TheClock().BootFileTime(), 125911584000000000LL);
}

TEST(Clock, IdleWaitJumpsToItsDeadlineWithoutRealWaiting) {
    auto start = std::chrono::steady_clock::now();
    SleepMs(5000);
    EXPECT_EQ(TheClock().Now(), 5000 * kTicksPerMs);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(Clock, AdvanceRunsWokenThreadsUntilTheyBlockAgain) {
    std::atomic<int> laps{0};
    auto ref = sched::PrepareThread();
    std::thread worker([&, ref] {
        sched::AdoptThreadState(ref);
        for (int i = 0; i < 5; ++i) {
            SleepMs(10);
            ++laps;
        }
    });
    TheClock().Advance(25 * kTicksPerMs);
    EXPECT_EQ(laps.load(), 2);
    EXPECT_EQ(TheClock().Now(), 25 * kTicksPerMs);
    TheClock().Advance(30 * kTicksPerMs);
    EXPECT_EQ(laps.load(), 5);
    sched::OutsideWait outside;
    worker.join();
}

TEST(Clock, TimersFireInDeadlineOrderAndCancelledOnesDoNot) {
    std::vector<Ticks> fired;  // guarded by the timer thread running them one at a time
    for (int ms : {30, 10, 20, 40})
        sched::At(ms * kTicksPerMs, [&fired] { fired.push_back(TheClock().Now() / kTicksPerMs); });
    uint64_t cancelled = sched::At(15 * kTicksPerMs, [&fired] { fired.push_back(-1); });
    EXPECT_TRUE(sched::Cancel(cancelled));
    EXPECT_FALSE(sched::Cancel(cancelled));
    TheClock().Advance(35 * kTicksPerMs);
    EXPECT_EQ(fired, (std::vector<Ticks>{10, 20, 30}));
    TheClock().Advance(10 * kTicksPerMs);
    EXPECT_EQ(fired, (std::vector<Ticks>{10, 20, 30, 40}));
}

TEST(Clock, LonePollerMovesTimeOnlyAfterRepeatedPolls) {
    EXPECT_EQ(TheClock().Poll(), 0);
    EXPECT_EQ(TheClock().Poll(), 0);
    EXPECT_EQ(TheClock().Now(), 0);
    EXPECT_EQ(TheClock().Poll(), kTicksPerMs);
    // A pending deadline closer than the next millisecond stops the step there.
    std::atomic<bool> woke{false};
    sched::At(kTicksPerMs + 3000, [&] { woke = true; });
    Ticks seen = 0;
    while (!woke) seen = TheClock().Poll();
    EXPECT_EQ(seen, kTicksPerMs + 3000);
}

// Callbacks that may run on any thread run on the lone poller that moves the clock to them,
// at their deadline; callbacks of At stay on the timer thread, and together they keep
// deadline order, then creation order.
TEST(Clock, ALonePollerRunsAnyThreadTimersItselfInOrderWithTheOthers) {
    struct Fired {
        Ticks at;
        bool onTimerThread;
        bool operator==(const Fired&) const = default;
    };
    std::vector<Fired> fired;  // the callbacks run one at a time
    std::atomic<int> count{0};
    auto record = [&] {
        fired.push_back({TheClock().Now(), sched::OnTimerThread()});
        ++count;
    };
    sched::AtOnAnyThread(2 * kTicksPerMs, record);
    sched::At(2 * kTicksPerMs, record);
    sched::AtOnAnyThread(2 * kTicksPerMs + 3200, record);
    uint64_t dropped = sched::AtOnAnyThread(2 * kTicksPerMs + 3000, [&] {
        fired.push_back({-1, false});
    });
    sched::At(3 * kTicksPerMs, record);
    EXPECT_TRUE(sched::Cancel(dropped));
    while (count < 4) TheClock().Poll();
    EXPECT_EQ(fired, (std::vector<Fired>{{2 * kTicksPerMs, false},
                                         {2 * kTicksPerMs, true},
                                         {2 * kTicksPerMs + 3200, false},
                                         {3 * kTicksPerMs, true}}));
}

TEST(Clock, OutsideWaitLetsTheClockMoveForOthers) {
    std::atomic<bool> done{false};
    auto ref = sched::PrepareThread();
    std::thread worker([&, ref] {
        sched::AdoptThreadState(ref);
        SleepMs(300);
        done = true;
    });
    {
        sched::OutsideWait outside;
        worker.join();
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(TheClock().Now(), 300 * kTicksPerMs);
}

}  // namespace
