// The wait core: every platform wait (kernel32 waits and Sleep, critical sections, message
// queues, multimedia timers, the kernel host, the card's engines) blocks and wakes threads here,
// so that one clock can tell when the whole process is idle.
//
// Rules for users:
// - State that a wait condition reads is protected by the dispatcher lock (DispatcherMutex()).
//   Change it under that lock, then call Wake(lock) so blocked waiters re-examine it.
// - A wait is a "try-satisfy" function: called under the dispatcher lock, it returns true when
//   the wait is over, and may then take what it waited for (an auto-reset event's signal, a
//   mutex). It may run on any thread (the one that calls Wake). It must not take any lock,
//   block or call Wake.
// - A thread that uses the platform is attached to the scheduler (automatically on its first
//   wait, clock poll, thread creation or timer, or by AttachCurrentThread) and detached when
//   it ends. When the process's main thread ends the virtual clock stops for good. In virtual mode
//   the clock jumps to the earliest deadline only when every attached thread is blocked here,
//   so an attached thread must not block anywhere else (std::mutex, join, read on a pipe) for
//   long while others wait for time to pass; wrap such a wait in an OutsideWait.
#pragma once
#include <winnt.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "zel/clock.h"

namespace zel::sched {

using Lock = std::unique_lock<std::mutex>;

// The dispatcher lock: protects every waitable object's state and the scheduler.
ZEL_API std::mutex& DispatcherMutex();

// A thread known to the scheduler: its id and its queue of asynchronous procedure calls.
struct ThreadState;
using ThreadRef = std::shared_ptr<ThreadState>;

// Attaches the calling thread if it is not yet attached; returns its state.
ZEL_API ThreadRef AttachCurrentThread();
// The calling thread's state, or null when it has none yet.
ZEL_API ThreadRef CurrentThreadState();
// Runs fn on the calling thread when it ends (before it is detached), in registration order.
ZEL_API void AtThreadEnd(std::function<void()> fn);
// Detaches the calling thread now (it stops counting as a running thread). Also done when the
// thread ends; calling it twice is harmless.
ZEL_API void DetachCurrentThread();

// A state for a thread that is about to be started. It counts as running from this moment,
// so the clock cannot jump between creating a thread and its first instruction. The new
// thread calls AdoptThreadState() first thing. The calling thread is attached too.
ZEL_API ThreadRef PrepareThread();
ZEL_API void AdoptThreadState(ThreadRef state);
// Drops a prepared state whose thread could not be started.
ZEL_API void DiscardPreparedThread(const ThreadRef& state);

// Thread ids: multiples of four, never zero, unique for the life of the process (and across
// the machine's processes for their main threads).
ZEL_API uint32_t ThreadIdOf(const ThreadState& state);
ZEL_API uint32_t CurrentThreadId();
// The id of the main thread of process `pid` (a host pid): every process gives its main
// thread this id, so a process's starter knows it.
ZEL_API uint32_t MainThreadIdOf(uint32_t pid);
// True when the thread state has been detached (its thread ended).
ZEL_API bool HasEnded(const ThreadState& state);

enum class WaitStatus { Satisfied, TimedOut, Alerted };

// Blocks the calling thread (lock held on entry and on return) until trySatisfy returns true,
// the clock reaches `deadline` (absolute ticks; kNever for none), or, when alertable, an APC
// is queued to the thread. trySatisfy is tried first, so a wait that is already satisfied
// returns at once; then pending APCs end an alertable wait; then an expired deadline. APCs are
// not run here: the caller runs them with RunApcs() after releasing the lock.
ZEL_API WaitStatus BlockUntil(Lock& lock, const std::function<bool()>& trySatisfy, Ticks deadline,
                              bool alertable = false);
// Re-examines every blocked waiter after the caller changed waitable state (lock held).
// Waiters whose condition now holds count as running again before this returns.
ZEL_API void Wake(Lock& lock);

// Queues fn to run on the thread the next time it is in an alertable wait. Lock held.
// False when the thread has ended.
ZEL_API bool QueueApc(Lock& lock, ThreadState& thread, std::function<void()> fn);
// True when the calling thread has queued APCs. Lock held.
ZEL_API bool HasPendingApcs(Lock& lock);
// Runs the calling thread's queued APCs (lock NOT held); true when at least one ran.
ZEL_API bool RunApcs();

// Timers: fn runs at `deadline` on the scheduler's timer thread (an attached thread, so the
// virtual clock waits for the callback to finish). Callbacks run one at a time, in deadline
// order, without the dispatcher lock. Returns an id for Cancel.
ZEL_API uint64_t At(Ticks deadline, std::function<void()> fn);
// A timer whose callback may also run on the thread that moves the virtual clock to its
// deadline (a lone poller), instead of waking the timer thread for it. Order and exclusion are
// those of At: one callback at a time, in deadline order. Only for short callbacks that take
// no lock a polling thread could hold (the card's engines).
ZEL_API uint64_t AtOnAnyThread(Ticks deadline, std::function<void()> fn);
// True on the scheduler's timer thread.
ZEL_API bool OnTimerThread();
// Called by a timer callback that goes on with work of its own after its timed part (a poller
// serving the interrupts the card raised): other timers may run from here on.
ZEL_API void TimerCallbackDone();
// Removes a timer that has not started running; false when it ran, is running or is unknown.
ZEL_API bool Cancel(uint64_t id);

// While alive, the calling thread counts as blocked: for waits outside the platform (joining
// a host thread, reading a pipe) that must not hold the virtual clock still.
class ZEL_API OutsideWait {
  public:
    OutsideWait();
    ~OutsideWait();
    OutsideWait(const OutsideWait&) = delete;
    OutsideWait& operator=(const OutsideWait&) = delete;

  private:
    ThreadRef thread_;
};

// The machine clock (zel::machine().clock()).
ZEL_API Clock& TheClock();

namespace detail {
// A poll of the virtual clock; `stallUntil` (kNever for a plain poll) marks a stall to that time.
Ticks PollVirtual(Ticks stallUntil);
void AdvanceVirtual(Ticks delta);
// Another process of the machine kicked this one: release the waiters that fell due (Due
// bits of zel/session.h), re-examine every wait, then take back `tokens` kicks.
void OnKick(uint32_t due, int tokens);
}  // namespace detail

}  // namespace zel::sched
