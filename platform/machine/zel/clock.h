// The machine clock: one time base for every time function, wait time-out, timer and engine.
// It runs in real time for users. For tests it is a virtual clock (ZEL_CLOCK=virtual) that
// moves only when a test advances it or when every thread that uses the platform is blocked
// waiting for it.
#pragma once
#include <winnt.h>

#include <cstdint>

namespace zel {

// Time in 100-ns units since the machine started.
using Ticks = int64_t;
constexpr Ticks kTicksPerMs = 10000;
constexpr Ticks kTicksPerSecond = 10000000;
constexpr Ticks kNever = INT64_MAX;

class ZEL_API Clock {
public:
    explicit Clock(bool isVirtual);
    ~Clock();

    bool IsVirtual() const { return virtual_; }
    // Ticks since the machine started.
    Ticks Now();
    // Virtual clock only: moves time forward by delta, releasing every wait that falls due.
    void Advance(Ticks delta);
    // FILETIME value (100 ns since 1601-01-01 UTC) of machine start.
    int64_t BootFileTime() const { return bootFileTime_; }

private:
    bool virtual_;
    int64_t bootFileTime_;
    int64_t realStartNs_;
    Ticks virtualNow_ = 0;
};

}  // namespace zel
