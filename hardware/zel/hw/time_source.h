// The time base of the card's timed work (playing, recording, MIDI at wire speed). The card
// never sleeps or starts threads: it reads Now() and asks for a callback at a deadline. The
// machine binds this to its clock; tests use ManualTimeSource and move it by hand.
#pragma once
#include <zel/hw/api.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace zel::hw {

// 100-ns units, the unit of the machine clock.
using Ticks = int64_t;
constexpr Ticks kTicksPerMicrosecond = 10;
constexpr Ticks kTicksPerMillisecond = 10000;
constexpr Ticks kTicksPerSecond = 10000000;

class ZEL_HW_API TimeSource {
  public:
    using TimerId = uint64_t;
    virtual ~TimeSource() = default;
    virtual Ticks Now() = 0;
    // Calls callback once, at or after deadline. Callbacks may access the card; they must not
    // be called while the caller of Schedule still holds a card lock on another thread.
    virtual TimerId Schedule(Ticks deadline, std::function<void()> callback) = 0;
    // Drops a callback that has not run yet; unknown ids are ignored. Cancel must not wait for
    // a callback that is already running: the card cancels while holding its own lock, which
    // that callback may be waiting for.
    virtual void Cancel(TimerId id) = 0;
};

// A time source that moves only when told: Advance runs every callback that falls due, in
// deadline order (and in scheduling order for equal deadlines), with Now() at its deadline.
class ZEL_HW_API ManualTimeSource : public TimeSource {
  public:
    Ticks Now() override;
    TimerId Schedule(Ticks deadline, std::function<void()> callback) override;
    void Cancel(TimerId id) override;
    void Advance(Ticks delta);
    void AdvanceTo(Ticks time);
    size_t PendingCount();

  private:
    std::recursive_mutex mutex_;
    Ticks now_ = 0;
    TimerId next_ = 1;
    // Keyed by (deadline, id) so equal deadlines keep their scheduling order.
    std::map<std::pair<Ticks, TimerId>, std::function<void()>> timers_;
};

}  // namespace zel::hw
