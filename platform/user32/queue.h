// Per-thread message queues. A queue's contents are read and changed under the dispatcher
// lock; a thread waiting in its queue calls blocks through the scheduler, so the virtual
// clock knows when every thread is idle, and wakes for sent and posted messages, paint and
// timers.
#pragma once
#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "zel/sched.h"

namespace zel::user {

struct SentMessage {
    HWND hwnd;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    bool unicode;
    bool notify;  // SendNotifyMessage: nobody waits for the result
    LRESULT result = 0;
    bool done = false;
    std::function<void()> run =
        nullptr;  // work handed to the thread instead of a message (RunOnThread)
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT interval;  // milliseconds
    TIMERPROC proc;
    Ticks due;
    bool system;  // the caret's blink timer: handled inside the queue, never returned
};

struct QueuedMessage {
    MSG msg;
    // The key state that retrieving this input message sets for the thread (vk 0: none).
    BYTE keys[2] = {0, 0};
    bool down = false;
};

struct Queue {
    uint32_t tid = 0;
    std::deque<QueuedMessage> posted;
    std::deque<std::shared_ptr<SentMessage>> sent;
    bool quit = false;
    int quitCode = 0;
    std::vector<HWND> paint;  // windows with an update region or an internal paint
    std::vector<Timer> timers;
    DWORD changed = 0;  // QS_ bits of what arrived since the last look at the queue
    bool ended = false;
};

// The queue of a thread, or null (dispatcher lock held).
Queue* QueueOf(sched::Lock& lock, uint32_t tid);
// The calling thread's queue, created on first use.
Queue& EnsureQueue();

// Posts an input or ordinary message to the queue of a thread (dispatcher lock taken here).
bool PostToThread(uint32_t tid, const QueuedMessage& m, DWORD qsBit);
// Runs fn on thread tid where it answers sent messages, as a notify message would be: for
// events that arrive on threads of their own (the display's input). False when tid has no queue.
bool RunOnThread(uint32_t tid, std::function<void()> fn);
// Marks a window of thread tid as needing WM_PAINT, or not.
void SetNeedsPaint(uint32_t tid, HWND hwnd, bool needs);

// Sends a message with the caller's encoding, across threads when the window's thread differs.
LRESULT SendImpl(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode, bool notify = false,
                 Ticks deadline = kNever, bool* timedOut = nullptr);

// The caret's blink tick, run by the queue of the caret's thread (caret.cpp).
void CaretBlink(HWND hwnd);
// Arms or disarms the calling thread's system timer for hwnd.
void SetSystemTimer(HWND hwnd, UINT interval, bool on);

// The message time and cursor position of the last retrieved message of the calling thread.
void SetCurrentMessage(const MSG& msg);

// Key state of the calling thread, updated as input messages are retrieved (input.cpp).
void ApplyKeyState(const BYTE keys[2], bool down);

}  // namespace zel::user
