// Multimedia timers on the machine clock. One timer thread (a platform thread, so the virtual
// clock waits for its callbacks) runs every timer's callback in deadline order.
#include <mmsystem.h>

#include <map>
#include <set>

#include "zel/sched.h"

namespace {

using zel::Ticks;
namespace sched = zel::sched;

// Runs multimedia timers on one thread that is started by the first timeSetEvent. Setting or
// killing a timer edits the shared TimerState under the dispatcher lock, raises changed and wakes
// the thread, which works out the earliest deadline again. Each pass fires at most one timer, with
// the lock released during its callback. The period requests are only recorded and matched up;
// they do not influence when timers fire.
constexpr UINT kPeriodMin = 1;
constexpr UINT kPeriodMax = 1000000;

struct Timer {
    // The absolute clock time of the next firing, not a delay.
    Ticks due = 0;
    UINT period = 0;  // milliseconds; 0 for a one-shot timer
    // Holds an event handle instead of a function when flags has one of the two event bits.
    LPTIMECALLBACK callback = nullptr;
    DWORD_PTR user = 0;
    UINT flags = 0;
};

// Guarded by the dispatcher lock.
struct TimerState {
    std::map<UINT, Timer> timers;
    // Zero is skipped when the counter wraps, because it means failure to callers and "no timer"
    // in running.
    UINT nextId = 1;
    UINT running = 0;  // the timer whose callback runs now
    // Raised by timeSetEvent and timeKillEvent, cleared by the timer thread before it looks for
    // work.
    bool changed = false;
    bool started = false;
    // Lets timeKillEvent recognise a call made from inside a callback.
    DWORD threadId = 0;
    std::multiset<UINT> periods;  // timeBeginPeriod requests still in force
};

TimerState& State() {
    static TimerState* state = new TimerState;  // used by the timer thread until process exit
    return *state;
}

DWORD WINAPI TimerThread(LPVOID) {
    TimerState& s = State();
    sched::Lock lock(sched::DispatcherMutex());
    for (;;) {
        Ticks deadline = zel::kNever;
        // With no timers the deadline stays at kNever, and only a change ends the wait.
        for (auto& [id, t] : s.timers) deadline = std::min(deadline, t.due);
        // The lock has been held since the scan, so no change can slip in unseen between the two.
        s.changed = false;
        // Satisfied means that the set of timers changed, perhaps with an earlier deadline, so
        // start over. Otherwise the deadline has come.
        if (sched::BlockUntil(
                lock, [&] { return s.changed; }, deadline) == sched::WaitStatus::Satisfied)
            continue;
        // The earliest timer that is due (ties: the older timer first).
        auto next = s.timers.end();
        // The map runs in id order and the comparison is strict, so of equal deadlines the lower
        // id is kept.
        for (auto it = s.timers.begin(); it != s.timers.end(); ++it)
            if (next == s.timers.end() || it->second.due < next->second.due) next = it;
        if (next == s.timers.end() || next->second.due > sched::TheClock().Now()) continue;
        UINT id = next->first;
        // A copy, since the entry may be erased here or by a kill while the lock is open.
        Timer t = next->second;
        // The next deadline is counted from the last one and not from now, so a late callback
        // causes no drift: due at 10, run at 13, next due at 20. A one-shot timer leaves the map
        // before its callback runs.
        if (t.period)
            next->second.due += static_cast<Ticks>(t.period) * zel::kTicksPerMs;
        else
            s.timers.erase(next);
        // Set before the lock is released, so a kill from another thread sees that it has to wait.
        s.running = id;
        // Callbacks may set or kill timers themselves, which takes this same lock.
        lock.unlock();
        auto handle = reinterpret_cast<HANDLE>(t.callback);
        if (t.flags & TIME_CALLBACK_EVENT_SET)
            SetEvent(handle);
        else if (t.flags & TIME_CALLBACK_EVENT_PULSE)
            PulseEvent(handle);
        else
            t.callback(id, 0, t.user, 0, 0);
        lock.lock();
        s.running = 0;
        // Lets a timeKillEvent that waits for this callback check running again.
        sched::Wake(lock);
    }
}

}  // namespace

DWORD WINAPI timeGetTime(void) {
    return GetTickCount();
}

MMRESULT WINAPI timeGetSystemTime(LPMMTIME time, UINT size) {
    if (!time || size < sizeof(MMTIME)) return TIMERR_STRUCT;
    time->wType = TIME_MS;
    time->u.ms = timeGetTime();
    return TIMERR_NOERROR;
}

MMRESULT WINAPI timeGetDevCaps(LPTIMECAPS caps, UINT size) {
    if (!caps || size < sizeof(TIMECAPS)) return TIMERR_NOCANDO;
    caps->wPeriodMin = kPeriodMin;
    caps->wPeriodMax = kPeriodMax;
    return TIMERR_NOERROR;
}

MMRESULT WINAPI timeBeginPeriod(UINT period) {
    if (period < kPeriodMin || period > kPeriodMax) return TIMERR_NOCANDO;
    sched::Lock lock(sched::DispatcherMutex());
    // Equal requests are kept separately: a period begun twice has to be ended twice.
    State().periods.insert(period);
    return TIMERR_NOERROR;
}

MMRESULT WINAPI timeEndPeriod(UINT period) {
    if (period < kPeriodMin || period > kPeriodMax) return TIMERR_NOCANDO;
    sched::Lock lock(sched::DispatcherMutex());
    auto& periods = State().periods;
    auto it = periods.find(period);
    if (it == periods.end()) return TIMERR_NOCANDO;
    // Erasing by iterator removes one request; erasing by value would drop all equal ones.
    periods.erase(it);
    return TIMERR_NOERROR;
}

MMRESULT WINAPI timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user,
                             UINT flags) {
    if (delay < kPeriodMin || delay > kPeriodMax || !callback) return 0;
    TimerState& s = State();
    bool start = false;
    {
        sched::Lock lock(sched::DispatcherMutex());
        // Claimed under the lock, so two first calls at once do not both create a thread.
        if (!s.started) s.started = start = true;
    }
    if (start) {
        DWORD tid = 0;
        // Made without the dispatcher lock, which the new thread takes as its first step.
        HANDLE thread = CreateThread(nullptr, 0, TimerThread, nullptr, 0, &tid);
        sched::Lock lock(sched::DispatcherMutex());
        if (!thread) {
            // Lets a later call try to start the thread again.
            s.started = false;
            return 0;
        }
        // Closing the handle does not end the thread.
        CloseHandle(thread);
        s.threadId = tid;
    }
    sched::Lock lock(sched::DispatcherMutex());
    UINT id = s.nextId++;
    if (s.nextId == 0) s.nextId = 1;
    Timer t;
    t.due = sched::TheClock().Now() + static_cast<Ticks>(delay) * zel::kTicksPerMs;
    t.period = (flags & TIME_PERIODIC) ? delay : 0;
    t.callback = callback;
    t.user = user;
    t.flags = flags;
    s.timers[id] = t;
    s.changed = true;
    // The thread may be asleep until a later deadline than the new one.
    sched::Wake(lock);
    return id;
}

MMRESULT WINAPI timeKillEvent(UINT id) {
    TimerState& s = State();
    sched::Lock lock(sched::DispatcherMutex());
    // False for a one-shot timer whose callback is running, since it has already left the map.
    // That is why running is checked before the id is called unknown.
    bool known = s.timers.erase(id) > 0;
    // A callback that kills its own timer must not wait for itself, as it would never finish. It
    // falls through: a periodic timer gives success, a one-shot one MMSYSERR_INVALPARAM.
    if (s.running == id && s.threadId != GetCurrentThreadId()) {
        // The callback is running: return only once it has finished.
        sched::BlockUntil(
            lock, [&] { return s.running != id; }, zel::kNever);
        return TIMERR_NOERROR;
    }
    if (!known) return MMSYSERR_INVALPARAM;
    s.changed = true;
    sched::Wake(lock);
    return TIMERR_NOERROR;
}
