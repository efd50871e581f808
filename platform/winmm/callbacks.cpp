// DriverCallback and the callback thread.
#include "callbacks.h"

#include <deque>

#include "zel/sched.h"

namespace zel::winmm {

namespace {

// Runs device callbacks on one thread that takes functions from a shared queue in first-in order.
// DriverCallback queues function callbacks here but posts window and thread messages and sets
// events directly on the calling thread. QueueCallback starts the thread at first use, and
// FlushCallbacks waits by comparing the two running counts, queued and done. The queue's fields
// are shared by these threads under the dispatcher lock.
struct CallbackQueue {
    std::deque<std::function<void()>> items;  // guarded by the dispatcher lock
    uint64_t queued = 0;
    uint64_t done = 0;
    bool started = false;
    DWORD threadId = 0;
};

CallbackQueue& Queue() {
    static CallbackQueue* queue = new CallbackQueue;  // lives as long as the thread
    return *queue;
}

DWORD WINAPI CallbackThread(LPVOID) {
    CallbackQueue& q = Queue();
    for (;;) {
        std::function<void()> fn;
        {
            sched::Lock lock(sched::DispatcherMutex());
            sched::BlockUntil(
                lock, [&] { return !q.items.empty(); }, kNever);
            // The function is moved out and the lock released before it runs, so a callback can
            // itself queue more work.
            fn = std::move(q.items.front());
            q.items.pop_front();
        }
        try {
            fn();
        } catch (...) {
            // A callback's failure must not end the thread that serves every device.
        }
        sched::Lock lock(sched::DispatcherMutex());
        // Counted after the function has returned or thrown, so a flush waits for finished
        // callbacks, not just for removed queue entries.
        ++q.done;
        sched::Wake(lock);
    }
}

using PostFn = BOOL(WINAPI*)(HWND, UINT, WPARAM, LPARAM);
using PostThreadFn = BOOL(WINAPI*)(DWORD, UINT, WPARAM, LPARAM);

// The window system is another module that may be missing: it is found at run time.
FARPROC User32Function(const char* name) {
    HMODULE user32 = GetModuleHandleA("user32.dll");
    if (!user32) user32 = LoadLibraryA("user32.dll");
    return user32 ? GetProcAddress(user32, name) : nullptr;
}

}  // namespace

bool QueueCallback(std::function<void()> fn) {
    CallbackQueue& q = Queue();
    bool start = false;
    {
        sched::Lock lock(sched::DispatcherMutex());
        if (!q.started) {
            // The flag is set under the lock before the thread is created, so two first callers
            // can't both start one.
            q.started = true;
            start = true;
        }
    }
    if (start) {
        DWORD tid = 0;
        HANDLE thread = CreateThread(nullptr, 0, CallbackThread, nullptr, 0, &tid);
        if (!thread) {
            sched::Lock lock(sched::DispatcherMutex());
            // Cleared again so that a later call can retry the start; this callback isn't queued.
            q.started = false;
            return false;
        }
        // Closing the handle doesn't end the thread, which keeps running on its own.
        CloseHandle(thread);
        sched::Lock lock(sched::DispatcherMutex());
        q.threadId = tid;
    }
    sched::Lock lock(sched::DispatcherMutex());
    q.items.push_back(std::move(fn));
    ++q.queued;
    sched::Wake(lock);
    return true;
}

void FlushCallbacks() {
    CallbackQueue& q = Queue();
    sched::Lock lock(sched::DispatcherMutex());
    // On the callback thread the wait would never end, because the running callback isn't counted
    // as done until it returns.
    if (!q.started || q.threadId == GetCurrentThreadId()) return;
    // The goal is fixed at entry. With 5 queued and 3 done it waits for 5, and callbacks queued
    // meanwhile don't prolong it.
    uint64_t target = q.queued;
    sched::BlockUntil(
        lock, [&] { return q.done >= target; }, kNever);
}

}  // namespace zel::winmm

using namespace zel::winmm;

BOOL APIENTRY DriverCallback(DWORD_PTR dwCallback, DWORD dwFlags, HDRVR hDevice, DWORD dwMsg,
                             DWORD_PTR dwUser, DWORD_PTR dwParam1, DWORD_PTR dwParam2) {
    switch (dwFlags & DCB_TYPEMASK) {
        case DCB_NULL:
            return FALSE;
        case DCB_FUNCTION: {
            if (!dwCallback) return FALSE;
            auto fn = reinterpret_cast<LPDRVCALLBACK>(dwCallback);
            // The arguments are captured by value because the driver's call returns before the
            // callback runs. TRUE means queued, not completed.
            return QueueCallback([=] { fn(hDevice, dwMsg, dwUser, dwParam1, dwParam2); });
        }
        case DCB_WINDOW: {
            // Window messages carry the device handle and the first parameter.
            auto post = reinterpret_cast<PostFn>(User32Function("PostMessageA"));
            if (!post || !dwCallback) return FALSE;
            return post(reinterpret_cast<HWND>(dwCallback), dwMsg,
                        reinterpret_cast<WPARAM>(hDevice), static_cast<LPARAM>(dwParam1));
        }
        case DCB_TASK: {
            auto post = reinterpret_cast<PostThreadFn>(User32Function("PostThreadMessageA"));
            if (!post || !dwCallback) return FALSE;
            return post(static_cast<DWORD>(dwCallback), dwMsg, reinterpret_cast<WPARAM>(hDevice),
                        static_cast<LPARAM>(dwParam1));
        }
        case DCB_EVENT:
            // Here the callback value is an event handle, and the message and its parameters are
            // not passed on.
            return SetEvent(reinterpret_cast<HANDLE>(dwCallback));
        default:
            return FALSE;
    }
}
