// The machine clock: one time base for every time function, wait time-out, timer and engine.
// It runs in real time for users. For tests it is a virtual clock (ZEL_CLOCK=virtual) that
// moves only when a test advances it, when every thread that uses the platform is blocked in a
// platform wait (it then jumps to the earliest deadline), or when the only running thread keeps
// polling it (busy-wait loops on GetTickCount). The waits themselves live in zel/sched.h.
#pragma once
#include <winnt.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace zel {

// Time in 100-ns units since the machine started.
using Ticks = int64_t;
constexpr Ticks kTicksPerMs = 10000;
constexpr Ticks kTicksPerSecond = 10000000;
constexpr Ticks kNever = INT64_MAX;

namespace sched::detail {
struct Core;
}

class ZEL_API Clock {
  public:
    explicit Clock(bool isVirtual);
    ~Clock();

    bool IsVirtual() const { return virtual_; }
    // Ticks since the machine started. Never moves time.
    Ticks Now();
    // Now(), for callers that read the time in a loop waiting for it to change. In virtual
    // mode, when the calling thread is the only one running and its last two polls saw the
    // same time, this poll moves the clock to the next millisecond (or to the next pending
    // deadline if sooner), releasing the waits that fall due.
    Ticks Poll();
    // Poll() for a busy wait that ends at `until` (a processor stall): in virtual mode a lone
    // running thread moves the clock at once, to `until` or to an earlier pending deadline,
    // so a wait of microseconds costs microseconds and not the next millisecond.
    Ticks Stall(Ticks until);
    // Poll() in whole milliseconds.
    int64_t PollMs() { return Poll() / kTicksPerMs; }
    // Virtual clock only: the calling thread waits while time moves forward by delta. Time
    // moves through every pending deadline in order and each thread woken on the way runs
    // until it blocks again; Advance returns once the clock has reached now + delta and every
    // other thread is blocked again. No effect on the real clock.
    void Advance(Ticks delta);
    // FILETIME value (100 ns since 1601-01-01 UTC) of machine start.
    int64_t BootFileTime() const { return bootFileTime_; }
    // The steady_clock instant at which the real clock reads `ticks`.
    std::chrono::steady_clock::time_point RealTimeOf(Ticks ticks) const;

  private:
    friend struct sched::detail::Core;
    bool virtual_;
    int64_t bootFileTime_;
    std::chrono::steady_clock::time_point realStart_;
    std::atomic<Ticks> virtualNow_{0};
    // The virtual time: virtualNow_, or the cell that the machine's processes share.
    std::atomic<Ticks>* now_ = &virtualNow_;
    friend class Machine;
};

}  // namespace zel
