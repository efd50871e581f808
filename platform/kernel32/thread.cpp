// Threads: creation (optionally suspended), exit and exit codes, suspend counts, priorities,
// APCs, and the GetCurrentThread() pseudo handle.
#include <pthread.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "zel/loader_hooks.h"
#include "zel/process.h"
#include "zel/sync_objects.h"

namespace zel::sync {
namespace {

// Thread objects by thread id, for the pseudo handle and for the end of each thread.
std::unordered_map<uint32_t, std::shared_ptr<Thread>>& Threads() {
    // Allocated once and never destroyed, so threads that end during process exit can still use
    // the map. Its users hold the dispatcher mutex.
    static auto* threads = new std::unordered_map<uint32_t, std::shared_ptr<Thread>>();
    return *threads;
}

// Per thread, so that EnsureThreadEndHook registers the end hook once however often it is called.
thread_local bool t_endHookSet = false;
// Set in ThreadMain, where the attach notice is sent, so that FinishThread sends a detach notice
// only for such threads.
thread_local bool t_startedByCreateThread = false;

void EndCurrentThread() {
    uint32_t tid = sched::CurrentThreadId();
    sched::Lock lock(sched::DispatcherMutex());
    AbandonMutexes(lock, tid);
    auto it = Threads().find(tid);
    if (it == Threads().end()) return;
    if (auto thread = it->second) {
        // The code becomes visible only now. Until this point GetExitCodeThread still reads the
        // old exitCode, even though FinishThread has already stored the pending one.
        thread->exitCode = thread->pendingExitCode;
        thread->ended = true;
    }
    // Drops only the map's reference. Open handles keep the object, so the exit code can be read
    // after the thread is gone.
    Threads().erase(it);
    // Comes after ended is set, so that threads waiting for this one find it finished when they
    // check again.
    sched::Wake(lock);
}

// Carries the start data to the new thread. CreateThread allocates it; ThreadMain owns it once
// pthread_create succeeds, and CreateThread deletes it if that fails.
struct StartBlock {
    std::shared_ptr<Thread> thread;
    LPTHREAD_START_ROUTINE start;
    LPVOID parameter;
};

// Ends the calling thread's life as a Windows thread: modules see the detach, mutexes are
// abandoned, the thread object is signalled and the thread stops counting for the clock.
void FinishThread(DWORD exitCode) {
    {
        // CurrentThreadObject takes the dispatcher lock itself, so it is called before the lock is
        // taken here.
        auto self = CurrentThreadObject();
        sched::Lock lock(sched::DispatcherMutex());
        // Must be stored before the thread detaches, because EndCurrentThread copies it into
        // exitCode.
        self->pendingExitCode = exitCode;
    }
    if (t_startedByCreateThread) loader::NotifyThreadDetach();
    sched::DetachCurrentThread();
}

void* ThreadMain(void* p) {
    std::unique_ptr<StartBlock> block(static_cast<StartBlock*>(p));
    // Takes over the state that CreateThread prepared, so this thread runs under the id already
    // given to the creator. HonourSuspension below looks the thread up by that id.
    sched::AdoptThreadState(block->thread->state);
    t_startedByCreateThread = true;
    EnsureThreadEndHook();
    {
        sched::Lock lock(sched::DispatcherMutex());
        // A thread created suspended stops here, before the attach notice and before its start
        // routine.
        HonourSuspension(lock);
    }
    loader::NotifyThreadAttach();
    auto start = block->start;
    auto parameter = block->parameter;
    // The start routine may run for long or leave through ExitThread and not come back, so the
    // block and its thread reference are released first.
    block.reset();
    DWORD code = start(parameter);
    FinishThread(code);
    return nullptr;
}

// The result depends on the calling thread: the same pseudo handle names a different object in
// each one. Null means that the value is not a pseudo handle.
std::shared_ptr<KObject> ResolvePseudoHandle(HANDLE h) {
    if (h == GetCurrentThread()) return CurrentThreadObject();
    if (h == GetCurrentProcess()) return zel::process::Current();
    return nullptr;
}

// Installed when kernel32 loads, so GetCurrentThread() works as a handle everywhere.
const bool g_pseudoInstalled = [] {
    HandleTable::Get().SetPseudoResolver(ResolvePseudoHandle);
    return true;
}();

// A handle to another kind of object fails like an invalid one, and the error is set here so
// callers only return their failure value. The shared pointer keeps the thread object alive if the
// handle is closed meanwhile.
std::shared_ptr<Thread> LookupThread(HANDLE h) {
    auto thread = HandleTable::Get().LookupAs<Thread>(h);
    if (!thread) SetLastError(ERROR_INVALID_HANDLE);
    return thread;
}

}  // namespace

void EnsureThreadEndHook() {
    if (t_endHookSet) return;
    t_endHookSet = true;
    sched::AtThreadEnd(EndCurrentThread);
}

// The lock parameter shows that the caller must hold the dispatcher mutex.
void RegisterThread(sched::Lock&, const std::shared_ptr<Thread>& thread) {
    Threads()[thread->id] = thread;
}

std::shared_ptr<Thread> CurrentThreadObject() {
    auto state = sched::AttachCurrentThread();
    uint32_t tid = sched::CurrentThreadId();
    {
        sched::Lock lock(sched::DispatcherMutex());
        auto it = Threads().find(tid);
        if (it != Threads().end()) return it->second;
    }
    // A thread that CreateThread did not start (the main thread, host threads).
    auto thread = std::make_shared<Thread>(state);
    // The id is filled in before the object is registered, since other threads can find it from
    // then on.
    thread->id = tid;
    {
        sched::Lock lock(sched::DispatcherMutex());
        RegisterThread(lock, thread);
    }
    // Without the hook, the object would stay in the map and never be marked as ended.
    EnsureThreadEndHook();
    return thread;
}

// Call with the lock held. Blocks while the calling thread's suspend count is above zero;
// ResumeThread wakes it when the count reaches zero. There is no time-out.
void HonourSuspension(sched::Lock& lock) {
    uint32_t tid = sched::CurrentThreadId();
    auto it = Threads().find(tid);
    if (it == Threads().end() || !it->second || it->second->suspendCount == 0) return;
    auto thread = it->second;  // kept while the lock is let go
    sched::BlockUntil(
        lock, [&] { return thread->suspendCount == 0; }, kNever);
}

}  // namespace zel::sync

using zel::sync::LookupThread;
using zel::sync::Thread;
namespace sched = zel::sched;

extern "C" {

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                           LPVOID parameter, DWORD flags, LPDWORD threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The state comes first because it supplies the id, which is needed before the host thread
    // exists.
    auto state = sched::PrepareThread();
    auto thread = std::make_shared<Thread>(state);
    thread->id = sched::ThreadIdOf(*state);
    thread->suspendCount = (flags & CREATE_SUSPENDED) ? 1 : 0;
    {
        sched::Lock lock(sched::DispatcherMutex());
        // Registered before pthread_create, so the new thread finds its own object and suspend
        // count as soon as it starts.
        zel::sync::RegisterThread(lock, thread);
    }
    // A stack size of 0 keeps the pthread default. A request for 64 KiB is raised to 1 MiB, and
    // one for 4 MiB stays as it is.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Nothing joins the pthread; Windows code waits on the Thread object instead.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // Windows rounds small stacks up; never go below what the host needs.
    if (stackSize > 0) pthread_attr_setstacksize(&attr, std::max<size_t>(stackSize, 1 << 20));
    auto* block = new zel::sync::StartBlock{thread, start, parameter};
    pthread_t handle;
    int rc = pthread_create(&handle, &attr, zel::sync::ThreadMain, block);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // The new thread never ran, so the block still belongs to this function. The registration
        // and the prepared state are undone as well, and the error is set last so that the cleanup
        // cannot overwrite it.
        delete block;
        sched::Lock lock(sched::DispatcherMutex());
        zel::sync::Threads().erase(thread->id);
        lock.unlock();
        sched::DiscardPreparedThread(state);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Read from the local reference, because the new thread may already have freed the block.
    if (threadId) *threadId = thread->id;
    return zel::HandleTable::Get().Insert(thread, THREAD_ALL_ACCESS);
}

void WINAPI ExitThread(DWORD exitCode) {
    // The exit code is recorded before pthread_exit, which does not return. A start routine that
    // returns goes through the same FinishThread call.
    zel::sync::FinishThread(exitCode);
    pthread_exit(nullptr);
}

BOOL WINAPI GetExitCodeThread(HANDLE h, LPDWORD exitCode) {
    auto thread = LookupThread(h);
    if (!thread) return FALSE;
    if (!exitCode) {
        SetLastError(ERROR_NOACCESS);
        return FALSE;
    }
    // EndCurrentThread writes exitCode under this lock. A running thread gives STILL_ACTIVE (259),
    // so one that really exits with 259 looks the same.
    sched::Lock lock(sched::DispatcherMutex());
    *exitCode = thread->exitCode;
    return TRUE;
}

DWORD WINAPI GetCurrentThreadId(void) {
    return sched::CurrentThreadId();
}

DWORD WINAPI GetThreadId(HANDLE h) {
    auto thread = LookupThread(h);
    // The id is set before the object can be reached through a handle, so it is read without the
    // lock.
    return thread ? thread->id : 0;
}

DWORD WINAPI SuspendThread(HANDLE h) {
    auto thread = LookupThread(h);
    if (!thread) return static_cast<DWORD>(-1);
    sched::Lock lock(sched::DispatcherMutex());
    if (thread->ended) {
        SetLastError(ERROR_ACCESS_DENIED);
        return static_cast<DWORD>(-1);
    }
    // Saved before any blocking: a thread that suspends itself returns this old count only after
    // another thread has resumed it.
    DWORD previous = thread->suspendCount++;
    // Another thread stops at its next wait; the calling thread stops now.
    if (thread->id == sched::CurrentThreadId()) zel::sync::HonourSuspension(lock);
    return previous;
}

DWORD WINAPI ResumeThread(HANDLE h) {
    auto thread = LookupThread(h);
    if (!thread) return static_cast<DWORD>(-1);
    sched::Lock lock(sched::DispatcherMutex());
    DWORD previous = thread->suspendCount;
    // Only the step from 1 to 0 wakes the thread; from 2 to 1 it stays held. A count of zero is
    // not lowered, so extra calls do no harm.
    if (previous > 0 && --thread->suspendCount == 0) sched::Wake(lock);
    return previous;
}

BOOL WINAPI SetThreadPriority(HANDLE h, int priority) {
    auto thread = LookupThread(h);
    if (!thread) return FALSE;
    // Only the named levels pass. A number between them, such as 3, is refused and the stored
    // priority stays unchanged.
    switch (priority) {
        case THREAD_PRIORITY_IDLE:
        case THREAD_PRIORITY_LOWEST:
        case THREAD_PRIORITY_BELOW_NORMAL:
        case THREAD_PRIORITY_NORMAL:
        case THREAD_PRIORITY_ABOVE_NORMAL:
        case THREAD_PRIORITY_HIGHEST:
        case THREAD_PRIORITY_TIME_CRITICAL:
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
    sched::Lock lock(sched::DispatcherMutex());
    thread->priority = priority;
    return TRUE;
}

int WINAPI GetThreadPriority(HANDLE h) {
    auto thread = LookupThread(h);
    // The error value lies outside the levels that SetThreadPriority accepts, so it cannot be
    // mistaken for a priority.
    if (!thread) return THREAD_PRIORITY_ERROR_RETURN;
    sched::Lock lock(sched::DispatcherMutex());
    return thread->priority;
}

DWORD WINAPI QueueUserAPC(PAPCFUNC apc, HANDLE h, ULONG_PTR data) {
    auto thread = LookupThread(h);
    if (!thread) return 0;
    if (!apc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The check for an ended thread and the queueing share one lock, so the thread cannot be
    // marked as ended between them.
    sched::Lock lock(sched::DispatcherMutex());
    if (thread->ended || !thread->state ||
        !sched::QueueApc(lock, *thread->state, [apc, data] { apc(data); })) {
        SetLastError(ERROR_GEN_FAILURE);
        return 0;
    }
    return 1;
}

}  // extern "C"
