/*
 * Serves machine time in 100-ns ticks: a real clock measures the host's steady clock from
 * construction, while a virtual one reads the counter behind now_, which Machine may point at the
 * session's shared one, and leaves moving it to the scheduler.
 */
#include "zel/clock.h"

#include "zel/sched.h"

namespace zel {
namespace {

// 1601-01-01 to 1970-01-01 in 100-ns units.
constexpr int64_t kUnixEpochFileTime = 116444736000000000LL;
// The virtual clock starts at 2000-01-01 00:00:00 UTC, so test results do not depend on the date.
constexpr int64_t kVirtualBootUnixSeconds = 946684800LL;

}  // namespace

Clock::Clock(bool isVirtual) : virtual_(isVirtual), realStart_(std::chrono::steady_clock::now()) {
    if (virtual_) {
        bootFileTime_ = kUnixEpochFileTime + kVirtualBootUnixSeconds * kTicksPerSecond;
    } else {
        // The wall clock is read just once; Now() counts on the steady clock, so later changes to
        // the host's date do not shift it.
        auto now = std::chrono::system_clock::now().time_since_epoch();
        bootFileTime_ = kUnixEpochFileTime +
                        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
    }
}

Clock::~Clock() = default;

Ticks Clock::Now() {
    if (virtual_) return now_->load(std::memory_order_acquire);
    auto elapsed = std::chrono::steady_clock::now() - realStart_;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 100;
}

std::chrono::steady_clock::time_point Clock::RealTimeOf(Ticks ticks) const {
    // Far deadlines saturate instead of overflowing the time_point.
    constexpr Ticks kFar = Ticks(100) * 365 * 24 * 3600 * kTicksPerSecond;
    // A hundred years is about 3.15e18 ns, which fits in 64 bits (9.22e18) with room for
    // realStart_.
    if (ticks > kFar) ticks = kFar;
    return realStart_ + std::chrono::nanoseconds(ticks * 100);
}

Ticks Clock::Poll() {
    if (!virtual_) return Now();
    return sched::detail::PollVirtual(kNever);
}

Ticks Clock::Stall(Ticks until) {
    if (!virtual_) return Now();
    return sched::detail::PollVirtual(until);
}

void Clock::Advance(Ticks delta) {
    // A zero or negative delta is ignored, so this call cannot turn time back.
    if (virtual_ && delta > 0) sched::detail::AdvanceVirtual(delta);
}

}  // namespace zel
