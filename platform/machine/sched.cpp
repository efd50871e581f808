// The wait core. One dispatcher lock guards every waiter, the running-thread count and the
// timers. In virtual mode the clock only moves here (or in Clock::Advance/Poll, which come
// here), always under the lock, so a released waiter is counted as running before anyone can
// look at the count again.
#include "zel/sched.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <thread>
#include <vector>

#include "zel/machine.h"
#include "zel/session.h"

namespace zel::sched {

struct ThreadState {
    uint32_t id = 0;
    std::condition_variable cv;
    std::deque<std::function<void()>> apcs;
    std::vector<std::function<void()>> atEnd;
    bool attached = false;  // counted by the scheduler
    bool ended = false;     // detached for good: the thread has finished
    struct Waiter* waiting = nullptr;
    // Busy-wait detection for Clock::Poll.
    Ticks pollAt = -1;
    int pollStreak = 0;
};

struct Waiter {
    ThreadState* thread;
    const std::function<bool()>* trySatisfy;
    Ticks deadline;
    bool alertable;
    // A quiet waiter (Clock::Advance) is released at its deadline only once every thread
    // woken at that same time has blocked again.
    bool quiet;
    bool counted;  // the thread counted as running before it blocked
    bool done = false;
    WaitStatus status = WaitStatus::TimedOut;
};

namespace detail {

struct Core {
    std::mutex mutex;
    std::vector<Waiter*> waiters;  // in the order they blocked
    int running = 0;               // attached threads that are not blocked
    uint32_t nextThreadId = 0x100;
    // Set when the process's main thread ends, which ends the process: the clock stops so
    // that no other thread is woken to run into a process that is tearing itself down.
    bool exiting = false;
    // Whether the process's main thread has reported here; until it has, the process counts
    // as running for the machine's other processes.
    bool mainAttached = false;

    // Timers ordered by deadline, then by creation.
    struct Timer {
        std::function<void()> fn;
        bool anyThread;  // may run on the thread that moves the virtual clock to it
    };
    std::map<std::pair<Ticks, uint64_t>, Timer> timers;
    std::map<uint64_t, Ticks> timerDeadlines;
    uint64_t nextTimerId = 0;
    uint64_t timerGeneration = 0;
    bool timerThreadStarted = false;
    // The thread running a timer callback (the timer thread or a poller), if any.
    ThreadState* timerOwner = nullptr;
    // The timer thread's wait for its next deadline, while it is blocked in it, and whether
    // that wait is for a poller's callback to end.
    Waiter* timerWait = nullptr;
    bool timerWaitsForBusy = false;

    Clock& clock() { return machine().clock(); }
    bool Virtual() { return clock().IsVirtual(); }
    // The virtual clock is shared with the machine's other processes.
    bool Shared() { return Virtual() && session::detail::SharedNow() != nullptr; }
    void SetNow(Ticks t) {
        std::atomic<Ticks>& cell = *clock().now_;
        Ticks seen = cell.load();
        while (t > seen && !cell.compare_exchange_weak(seen, t, std::memory_order_release)) {
        }
    }

    // One more attached thread runs. The first one tells the machine's other processes, so
    // that none of them moves the shared clock past it.
    void Count() {
        if (++running == 1 && Shared()) session::detail::Publish(Published());
    }

    void Release(Waiter& w, WaitStatus status) {
        w.done = true;
        w.status = status;
        if (w.counted) Count();
        w.thread->cv.notify_one();
    }

    session::detail::Publication Published() const {
        session::detail::Publication p{running > 0 || exiting || !mainAttached, kNever, kNever};
        for (Waiter* w : waiters) {
            if (w->done) continue;
            Ticks& d = w->quiet ? p.quietDeadline : p.deadline;
            d = std::min(d, w->deadline);
        }
        return p;
    }

    // Releases what the machine found due here, then publishes again; repeats while the
    // machine stays idle and finds more due here.
    void ReleaseSharedDue(uint32_t due) {
        while (due) {
            ReleaseDue((due & session::detail::kDueQuiet) != 0);
            due = session::detail::Publish(Published());
        }
    }

    Ticks EarliestDeadline() const {
        Ticks earliest = kNever;
        for (Waiter* w : waiters)
            if (!w->done) earliest = std::min(earliest, w->deadline);
        return earliest;
    }

    bool ReleaseDue(bool includeQuiet) {
        Ticks now = clock().Now();
        bool any = false;
        for (Waiter* w : waiters) {
            if (w->done || w->deadline > now || (w->quiet && !includeQuiet)) continue;
            Release(*w, WaitStatus::TimedOut);
            any = true;
        }
        return any;
    }

    // Nothing runs: jump to the earliest deadline and release what falls due. With no
    // deadline at all the process is deadlocked, as it would be on Windows.
    void IdleAdvance() {
        if (!Virtual() || exiting) return;
        if (Shared()) {
            if (running == 0) ReleaseSharedDue(session::detail::Publish(Published()));
            return;
        }
        while (running == 0) {
            if (ReleaseDue(false) || ReleaseDue(true)) return;
            Ticks earliest = EarliestDeadline();
            if (earliest == kNever) return;
            SetNow(earliest);
        }
    }

    ThreadState& AttachLocked();
    void DetachLocked(ThreadState& state);

    Ticks NextTimer() const { return timers.empty() ? kNever : timers.begin()->first.first; }
    void TimersChanged(Lock& lock);
    void RunFirstTimer(Lock& lock);
    void EndTimerCallback(Lock& lock);
    void RunDueTimersHere(Lock& lock);
};

Core& TheCore() {
    // Never destroyed: threads may still wait while the process exits.
    static Core* core = new Core();
    return *core;
}

}  // namespace detail

namespace {

using detail::Core;
using detail::TheCore;

// The calling thread's state. The owner (t_holder) is destroyed when the thread ends; the
// plain pointer and flag stay readable for thread-exit code that runs after it.
thread_local ThreadState* t_self = nullptr;
thread_local bool t_gone = false;
thread_local uint32_t t_id = 0;
struct Holder {
    ThreadRef state;
    ~Holder() {
        if (gettid() == getpid()) {
            Lock lock(detail::TheCore().mutex);
            detail::TheCore().exiting = true;
        }
        DetachCurrentThread();
        t_self = nullptr;
        t_gone = true;
    }
};
thread_local Holder t_holder;
thread_local bool t_timerThread = false;

// Stands for a thread whose state is gone: never counted, never blocks the clock.
ThreadState& GoneState() {
    static ThreadState* gone = [] {
        auto* s = new ThreadState();
        s->ended = true;
        return s;
    }();
    return *gone;
}

void SetSelf(ThreadRef state) {
    t_holder.state = std::move(state);
    t_self = t_holder.state.get();
    t_id = t_self->id;
}

ThreadRef NewState(Core& core) {
    auto state = std::make_shared<ThreadState>();
    state->id = core.nextThreadId;
    core.nextThreadId += 4;
    return state;
}

// The state of the calling thread. The main thread's id is known to the process's starter
// before it runs (MainThreadIdOf), so that a started program's main thread can be named.
ThreadRef NewSelfState(Core& core) {
    if (gettid() != getpid()) return NewState(core);
    auto state = std::make_shared<ThreadState>();
    state->id = MainThreadIdOf(static_cast<uint32_t>(getpid()));
    return state;
}

void TimerThreadMain(ThreadRef state);

}  // namespace

namespace detail {

ThreadState& Core::AttachLocked() {
    if (t_gone) return GoneState();
    if (!t_self) SetSelf(NewSelfState(*this));
    ThreadState& s = *t_self;
    if (!s.attached && !s.ended) {
        s.attached = true;
        if (gettid() == getpid()) mainAttached = true;
        Count();
    }
    return s;
}

void Core::DetachLocked(ThreadState& s) {
    if (s.ended) return;
    s.ended = true;
    if (s.attached) {
        s.attached = false;
        --running;
        IdleAdvance();
    }
}

}  // namespace detail

std::mutex& DispatcherMutex() {
    return TheCore().mutex;
}
Clock& TheClock() {
    return machine().clock();
}

ThreadRef AttachCurrentThread() {
    Lock lock(TheCore().mutex);
    TheCore().AttachLocked();
    return CurrentThreadState();
}

ThreadRef CurrentThreadState() {
    return t_self ? t_holder.state : nullptr;
}

void AtThreadEnd(std::function<void()> fn) {
    Lock lock(TheCore().mutex);
    ThreadState& self = TheCore().AttachLocked();
    if (!self.ended) self.atEnd.push_back(std::move(fn));
}

void DetachCurrentThread() {
    if (!t_self) return;
    for (;;) {
        std::vector<std::function<void()>> atEnd;
        {
            Lock lock(TheCore().mutex);
            atEnd.swap(t_self->atEnd);
        }
        if (atEnd.empty()) break;
        for (auto& fn : atEnd) fn();
    }
    std::deque<std::function<void()>> dropped;  // destroyed outside the lock
    Lock lock(TheCore().mutex);
    TheCore().DetachLocked(*t_self);
    dropped.swap(t_self->apcs);
}

ThreadRef PrepareThread() {
    Core& core = TheCore();
    Lock lock(core.mutex);
    core.AttachLocked().pollStreak = 0;  // a thread that starts threads is not busy-waiting
    auto state = NewState(core);
    state->attached = true;
    core.Count();
    return state;
}

void AdoptThreadState(ThreadRef state) {
    SetSelf(std::move(state));
}

void DiscardPreparedThread(const ThreadRef& state) {
    Lock lock(TheCore().mutex);
    TheCore().DetachLocked(*state);
}

uint32_t MainThreadIdOf(uint32_t pid) {
    return 0x40000000u + ((pid & 0x0FFFFFFFu) << 2);
}

uint32_t ThreadIdOf(const ThreadState& state) {
    return state.id;
}

uint32_t CurrentThreadId() {
    if (!t_self && !t_gone) {
        Lock lock(TheCore().mutex);
        SetSelf(NewSelfState(TheCore()));
    }
    return t_id;
}

bool HasEnded(const ThreadState& state) {
    return state.ended;
}

namespace {

// `published`, when given, points at the waiter while the thread is blocked.
WaitStatus Block(Lock& lock, const std::function<bool()>* trySatisfy, Ticks deadline,
                 bool alertable, bool quiet, Waiter** published = nullptr) {
    Core& core = TheCore();
    ThreadState& self = core.AttachLocked();
    self.pollStreak = 0;  // a wait, even a satisfied one, ends a run of polls
    if (trySatisfy && (*trySatisfy)()) return WaitStatus::Satisfied;
    if (alertable && !self.apcs.empty()) return WaitStatus::Alerted;
    Clock& clock = core.clock();
    if (deadline <= clock.Now()) return WaitStatus::TimedOut;

    Waiter w{&self, trySatisfy, deadline, alertable, quiet, self.attached};
    core.waiters.push_back(&w);
    self.waiting = &w;
    if (published) *published = &w;
    if (w.counted) {
        --core.running;
        core.IdleAdvance();
    }
    while (!w.done) {
        if (clock.IsVirtual() || deadline == kNever) {
            self.cv.wait(lock);
        } else {
            self.cv.wait_until(lock, clock.RealTimeOf(deadline));
            if (!w.done && clock.Now() >= deadline) core.Release(w, WaitStatus::TimedOut);
        }
    }
    self.waiting = nullptr;
    if (published) *published = nullptr;
    core.waiters.erase(std::find(core.waiters.begin(), core.waiters.end(), &w));
    return w.status;
}

}  // namespace

WaitStatus BlockUntil(Lock& lock, const std::function<bool()>& trySatisfy, Ticks deadline,
                      bool alertable) {
    return Block(lock, trySatisfy ? &trySatisfy : nullptr, deadline, alertable, false);
}

void Wake(Lock& lock) {
    (void)lock;
    Core& core = TheCore();
    if (t_self) t_self->pollStreak = 0;  // a thread that signals others is not busy-waiting
    for (Waiter* w : core.waiters)
        if (!w->done && w->trySatisfy && (*w->trySatisfy)())
            core.Release(*w, WaitStatus::Satisfied);
}

bool QueueApc(Lock& lock, ThreadState& thread, std::function<void()> fn) {
    (void)lock;
    if (thread.ended) return false;
    thread.apcs.push_back(std::move(fn));
    if (thread.waiting && thread.waiting->alertable && !thread.waiting->done)
        TheCore().Release(*thread.waiting, WaitStatus::Alerted);
    return true;
}

bool HasPendingApcs(Lock& lock) {
    (void)lock;
    return t_self && !t_self->apcs.empty();
}

bool RunApcs() {
    if (!t_self) return false;
    bool ran = false;
    for (;;) {
        std::function<void()> fn;
        {
            Lock lock(TheCore().mutex);
            if (t_self->apcs.empty()) break;
            fn = std::move(t_self->apcs.front());
            t_self->apcs.pop_front();
        }
        fn();
        ran = true;
    }
    return ran;
}

namespace {

uint64_t AddTimer(Ticks deadline, std::function<void()> fn, bool anyThread) {
    Core& core = TheCore();
    Lock lock(core.mutex);
    // The caller counts on the clock, so it must not run away without it.
    core.AttachLocked().pollStreak = 0;
    uint64_t id = ++core.nextTimerId;
    core.timers.emplace(std::make_pair(deadline, id), Core::Timer{std::move(fn), anyThread});
    core.timerDeadlines.emplace(id, deadline);
    if (!core.timerThreadStarted) {
        core.timerThreadStarted = true;
        auto state = NewState(core);
        state->attached = true;
        core.Count();
        std::thread(TimerThreadMain, std::move(state)).detach();
    }
    core.TimersChanged(lock);
    return id;
}

}  // namespace

uint64_t At(Ticks deadline, std::function<void()> fn) {
    return AddTimer(deadline, std::move(fn), false);
}

uint64_t AtOnAnyThread(Ticks deadline, std::function<void()> fn) {
    return AddTimer(deadline, std::move(fn), true);
}

bool OnTimerThread() {
    return t_timerThread;
}

void TimerCallbackDone() {
    Core& core = TheCore();
    Lock lock(core.mutex);
    if (t_self && core.timerOwner == t_self) core.EndTimerCallback(lock);
}

bool Cancel(uint64_t id) {
    Core& core = TheCore();
    std::function<void()> dropped;  // destroyed outside the lock
    Lock lock(core.mutex);
    auto it = core.timerDeadlines.find(id);
    if (it == core.timerDeadlines.end()) return false;
    auto node = core.timers.find({it->second, id});
    dropped = std::move(node->second.fn);
    core.timers.erase(node);
    core.timerDeadlines.erase(it);
    core.TimersChanged(lock);
    lock.unlock();
    return true;
}

namespace {

void TimerThreadMain(ThreadRef state) {
    AdoptThreadState(std::move(state));
    t_timerThread = true;
    Core& core = TheCore();
    Lock lock(core.mutex);
    for (;;) {
        if (!core.timerOwner && core.NextTimer() <= core.clock().Now()) {
            core.RunFirstTimer(lock);
            continue;
        }
        // While a poller runs a callback, wait for it to end before looking again.
        Ticks next = core.timerOwner ? kNever : core.NextTimer();
        uint64_t generation = core.timerGeneration;
        std::function<bool()> changed = [&core, generation] {
            return core.timerGeneration != generation;
        };
        core.timerWaitsForBusy = core.timerOwner != nullptr;
        Block(lock, &changed, next, false, false, &core.timerWait);
        core.timerWaitsForBusy = false;
    }
}

}  // namespace

namespace detail {

// On the virtual clock the timer thread's wait is moved to the earliest timer in place (its
// deadline is only read under this lock), so that the thread does not wake just to wait
// again; on the real clock, or while it is not in that wait, it is woken to look again.
void Core::TimersChanged(Lock& lock) {
    if (Virtual() && timerWait && !timerWait->done && !timerWaitsForBusy) {
        timerWait->deadline = NextTimer();
        // A timer due now waits for a poller's callback to end; the poller releases it.
        if (!timerOwner && timerWait->deadline <= clock().Now())
            Release(*timerWait, WaitStatus::TimedOut);
        return;
    }
    ++timerGeneration;
    Wake(lock);
}

// Runs the earliest timer on the calling thread, without the lock (held on entry and return).
void Core::RunFirstTimer(Lock& lock) {
    auto first = timers.begin();
    std::function<void()> fn = std::move(first->second.fn);
    timerDeadlines.erase(first->first.second);
    timers.erase(first);
    ThreadState* self = &AttachLocked();
    timerOwner = self;
    lock.unlock();
    try {
        fn();
    } catch (...) {
        // A failing callback must not stop every other timer of the process.
    }
    fn = nullptr;
    lock.lock();
    if (timerOwner == self) EndTimerCallback(lock);
}

void Core::EndTimerCallback(Lock& lock) {
    timerOwner = nullptr;
    if (timerWaitsForBusy) {
        ++timerGeneration;
        Wake(lock);
    }
}

// A lone poller that moved the virtual clock runs the timers that fell due and may run on any
// thread itself, in order, up to the first that must run on the timer thread: each byte of
// the card's wire then costs no switch to the timer thread and back.
void Core::RunDueTimersHere(Lock& lock) {
    bool ran = false;
    while (!timerOwner && !exiting && NextTimer() <= clock().Now() &&
           timers.begin()->second.anyThread) {
        RunFirstTimer(lock);
        ran = true;
    }
    if (ran) TimersChanged(lock);
}

}  // namespace detail

OutsideWait::OutsideWait() : thread_(AttachCurrentThread()) {
    Core& core = TheCore();
    Lock lock(core.mutex);
    if (!thread_->attached) return;
    --core.running;
    core.IdleAdvance();
}

OutsideWait::~OutsideWait() {
    Lock lock(TheCore().mutex);
    if (thread_->attached) TheCore().Count();
}

namespace detail {

// A poller that found another thread able to move time backs off: until the clock moves, it
// gives up its processor a few times before it looks again under the dispatcher lock, so that
// a tight polling loop does not fight the threads doing the work for that lock.
namespace {
constexpr int kBusyBackoff = 8;
thread_local Ticks t_busyAt = -1;
thread_local int t_busySpins = 0;
}  // namespace

Ticks PollVirtual(Ticks stallUntil) {
    Core& core = TheCore();
    if (t_busyAt >= 0) {
        const Ticks seen = core.clock().Now();
        if (seen == t_busyAt && t_busySpins < kBusyBackoff) {
            ++t_busySpins;
            std::this_thread::yield();
            return seen;
        }
        t_busyAt = -1;
    }
    Lock lock(core.mutex);
    ThreadState& self = core.AttachLocked();
    Ticks now = core.clock().Now();
    Ticks othersEarliest = kNever;
    const bool shared = core.Shared();
    if (core.running != 1 || !self.attached || core.exiting ||
        (shared && !session::detail::OthersIdleUntil(&othersEarliest))) {
        // Someone else can still move time; only a lone poller pushes the clock.
        self.pollStreak = 0;
        t_busyAt = now;
        t_busySpins = 0;
        return now;
    }
    if (self.pollAt == now) {
        ++self.pollStreak;
    } else {
        self.pollAt = now;
        self.pollStreak = 1;
    }
    // A stall is a busy wait by definition and moves the clock at its first poll; a plain
    // poller must have seen the same time three times.
    const bool stall = stallUntil != kNever;
    if (stall ? now >= stallUntil : self.pollStreak < 3) return now;
    const Ticks localEarliest = core.EarliestDeadline();
    Ticks target = stall ? stallUntil : (now / kTicksPerMs + 1) * kTicksPerMs;
    target = std::min({target, localEarliest, othersEarliest});
    core.SetNow(target);
    now = core.clock().Now();
    if (!t_timerThread) core.RunDueTimersHere(lock);
    if (core.EarliestDeadline() <= now) core.ReleaseDue(true);
    if (shared && now >= othersEarliest) session::detail::KickDueOthers(now);
    self.pollAt = now;
    self.pollStreak = 1;
    return now;
}

void OnKick(uint32_t due, int tokens) {
    Core& core = TheCore();
    Lock lock(core.mutex);
    if (core.Virtual() && (due & (session::detail::kDuePlain | session::detail::kDueQuiet)))
        core.ReleaseDue((due & session::detail::kDueQuiet) != 0);
    Wake(lock);
    uint32_t more = 0;
    session::detail::TakeTokens(tokens, core.Published(), &more);
    if (core.Virtual()) core.ReleaseSharedDue(more);
}

void AdvanceVirtual(Ticks delta) {
    Core& core = TheCore();
    Lock lock(core.mutex);
    Ticks deadline = core.clock().Now() + delta;
    Block(lock, nullptr, deadline, false, true);
}

}  // namespace detail

}  // namespace zel::sched
