// The hand-moved time source used by tests.
#include <zel/hw/time_source.h>

namespace zel::hw {

Ticks ManualTimeSource::Now() {
    std::lock_guard lock(mutex_);
    return now_;
}

TimeSource::TimerId ManualTimeSource::Schedule(Ticks deadline, std::function<void()> callback) {
    std::lock_guard lock(mutex_);
    TimerId id = next_++;
    // Ids rise with each call, so timers with equal deadlines fire in the order they were
    // scheduled.
    timers_.emplace(std::make_pair(deadline, id), std::move(callback));
    return id;
}

// An unknown id, or a timer AdvanceTo has already taken out, is ignored.
void ManualTimeSource::Cancel(TimerId id) {
    std::lock_guard lock(mutex_);
    for (auto it = timers_.begin(); it != timers_.end(); ++it)
        if (it->first.second == id) {
            timers_.erase(it);
            return;
        }
}

void ManualTimeSource::Advance(Ticks delta) {
    AdvanceTo(Now() + delta);
}

void ManualTimeSource::AdvanceTo(Ticks time) {
    // The earliest timer is looked up afresh each round, so one that a callback schedules at or
    // before time also runs in this call.
    for (;;) {
        std::function<void()> callback;
        {
            std::lock_guard lock(mutex_);
            auto it = timers_.begin();
            if (it == timers_.end() || it->first.first > time) {
                if (time > now_) now_ = time;
                return;
            }
            // The callback sees its own deadline as the current time: going from 10 to 20 with a
            // timer at 15, Now() returns 15 inside it.
            if (it->first.first > now_) now_ = it->first.first;
            callback = std::move(it->second);
            timers_.erase(it);
        }
        // Run outside the lock: a callback usually schedules the next step of its engine.
        callback();
    }
}

size_t ManualTimeSource::PendingCount() {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

}  // namespace zel::hw
