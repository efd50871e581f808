#include "zel/clock.h"

#include <chrono>

namespace zel {
namespace {

// 1601-01-01 to 1970-01-01 in 100-ns units.
constexpr int64_t kUnixEpochFileTime = 116444736000000000LL;
// The virtual clock starts at 2000-01-01 00:00:00 UTC, so test results do not depend on the date.
constexpr int64_t kVirtualBootUnixSeconds = 946684800LL;

int64_t SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

Clock::Clock(bool isVirtual) : virtual_(isVirtual), realStartNs_(SteadyNs()) {
    if (virtual_) {
        bootFileTime_ = kUnixEpochFileTime + kVirtualBootUnixSeconds * kTicksPerSecond;
    } else {
        auto now = std::chrono::system_clock::now().time_since_epoch();
        bootFileTime_ =
            kUnixEpochFileTime + std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
    }
}

Clock::~Clock() = default;

Ticks Clock::Now() {
    if (virtual_) return virtualNow_;
    return (SteadyNs() - realStartNs_) / 100;
}

void Clock::Advance(Ticks delta) {
    if (virtual_ && delta > 0) virtualNow_ += delta;
}

}  // namespace zel
