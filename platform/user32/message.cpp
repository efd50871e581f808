// Message queues: sending (across threads, delivered while the receiver waits in its queue
// calls), posting, retrieval in Windows' order (sent, posted and input, quit, paint, timers),
// dispatching, timers on the machine clock, WaitMessage and MsgWaitForMultipleObjects.
#include <functional>
#include <unordered_map>

#include "paint.h"
#include "queue.h"
#include "remote.h"
#include "wm.h"
#include "x11.h"
#include "zel/process.h"
#include "zel/session.h"
#include "zel/sync.h"

namespace zel::user {

// Gives each thread that needs one a Queue holding sent messages, posted messages, a quit flag,
// windows to paint and timers. Senders and posters add to the target's queue under the dispatcher
// mutex, set bits in `changed` and wake the waiters. Retrieve first runs sent messages, then lets
// Look pick one message, and blocks when there is none. Window data has its own lock, Lock().
// Window procedures run with neither lock held by this code, since they may call back into these
// functions, so state is read again after such calls.
thread_local std::function<void()>* t_onQueued = nullptr;
thread_local bool t_fromRemote = false;

void DestroyThreadWindows();

namespace {

// The map is allocated once and not freed, so threads that end late in process shutdown can still
// use it. Its users hold the dispatcher mutex.
std::unordered_map<uint32_t, std::shared_ptr<Queue>>& Queues() {
    static auto* queues = new std::unordered_map<uint32_t, std::shared_ptr<Queue>>();
    return *queues;
}

struct ThreadMessageState {
    MSG current{};
    int sendDepth = 0;  // > 0 while a message sent from another thread is being handled
};
// `current` holds the last message removed from the queue, for GetMessageTime and GetMessagePos.
thread_local ThreadMessageState tls;

Ticks Now() {
    return sched::TheClock().Now();
}

bool InRange(UINT msg, UINT min, UINT max) {
    // 0 and 0 mean no filter, so WM_NULL alone cannot be asked for.
    if (min == 0 && max == 0) return true;
    if (min <= max) return msg >= min && msg <= max;
    return msg >= min || msg <= max;  // a reversed range excludes the messages between
}

bool HwndMatches(HWND filter, HWND hwnd) {
    if (!filter) return true;
    // A filter of -1 selects the messages that belong to no window, such as those from
    // PostThreadMessage.
    if (filter == reinterpret_cast<HWND>(-1)) return hwnd == nullptr;
    return filter == hwnd;
}

// Runs once at the end of a thread that has a queue. The windows go first, without the mutex,
// while the queue is still registered.
void OnThreadEnd() {
    DestroyThreadWindows();  // for threads that the loader does not see end
    sched::Lock lock(sched::DispatcherMutex());
    auto& qs = Queues();
    auto it = qs.find(GetCurrentThreadId());
    if (it == qs.end()) return;
    // Messages not yet handled are marked done; otherwise their senders would wait in SendImpl for
    // a reply that cannot come.
    for (auto& s : it->second->sent) s->done = true;
    it->second->sent.clear();
    it->second->ended = true;
    qs.erase(it);
    sched::Wake(lock);
}

// Runs the messages that other threads sent to this one. Lock held on entry and return.
bool ProcessSent(sched::Lock& lock, Queue& q) {
    bool any = false;
    while (!q.sent.empty()) {
        auto s = q.sent.front();
        // Removed before the lock is released: the handler may send or wait itself and re-enter
        // this function, which would run the same message twice.
        q.sent.pop_front();
        lock.unlock();
        tls.sendDepth++;
        // An entry from RunOnThread carries a function instead of a message and gives the result
        // 0. `s` shares ownership, so the entry survives a sender that timed out.
        LRESULT r = s->run ? (s->run(), 0) : Deliver(s->hwnd, s->msg, s->wp, s->lp, s->unicode);
        tls.sendDepth--;
        lock.lock();
        s->result = r;
        s->done = true;
        sched::Wake(lock);
        any = true;
    }
    return any;
}

int FindPosted(const Queue& q, HWND hwnd, UINT min, UINT max) {
    for (size_t i = 0; i < q.posted.size(); ++i) {
        const MSG& m = q.posted[i].msg;
        if (HwndMatches(hwnd, m.hwnd) && InRange(m.message, min, max)) return static_cast<int>(i);
    }
    return -1;
}

// Returns the first due timer in list order, not the one overdue the longest. A system timer
// ignores the filters, so the caret goes on blinking while a program asks for other messages only.
int FindTimer(const Queue& q, HWND hwnd, UINT min, UINT max, Ticks now, bool system) {
    for (size_t i = 0; i < q.timers.size(); ++i) {
        const Timer& t = q.timers[i];
        if (t.due > now || t.system != system) continue;
        if (system || (HwndMatches(hwnd, t.hwnd) && InRange(WM_TIMER, min, max)))
            return static_cast<int>(i);
    }
    return -1;
}

bool PaintMatches(const Queue& q, HWND hwnd, UINT min, UINT max) {
    if (!InRange(WM_PAINT, min, max) || q.paint.empty()) return false;
    if (!hwnd) return true;
    return std::find(q.paint.begin(), q.paint.end(), hwnd) != q.paint.end();
}

// The deadline for blocking: the earliest timer, system ones included, or kNever without timers.
Ticks NextDue(const Queue& q) {
    Ticks due = kNever;
    for (auto& t : q.timers) due = std::min(due, t.due);
    return due;
}

// A parent that needs painting paints before its children, whatever order they were
// invalidated in.
HWND PaintFirst(HWND hwnd) {
    auto guard = Lock();
    HWND best = hwnd;
    Window* w = Find(hwnd);
    while (w && (w->style & WS_CHILD)) {
        w = Find(w->parent);
        // Goes on to the outermost child ancestor chain, so the highest window that needs painting
        // wins: if A contains B, B contains C, and A and C are invalid, A is returned. Windows of
        // other threads and the desktop are passed over.
        if (w && !w->isDesktop && NeedsPaint(*w) && w->tid == GetCurrentThreadId()) best = w->hwnd;
    }
    return best;
}

enum class Found { None, Message, Quit };

// One look at the queue: fills *out with the next message that the filter allows.
Found Look(sched::Lock& lock, Queue& q, MSG* out, HWND hwnd, UINT min, UINT max, UINT flags,
           bool* systemTimer, QueuedMessage* input) {
    *systemTimer = false;
    input->keys[0] = input->keys[1] = 0;
    (void)lock;
    // Everything in the queue counts as seen from here on, even if it stays there. WaitMessage
    // therefore blocks after a peek that left messages behind, until something new arrives.
    q.changed = 0;
    int i = FindPosted(q, hwnd, min, max);
    if (i >= 0) {
        *input = q.posted[i];
        *out = input->msg;
        if (flags & PM_REMOVE) q.posted.erase(q.posted.begin() + i);
        return Found::Message;
    }
    // Quit is a flag tested after the posted messages, so matching messages already posted are
    // still delivered before WM_QUIT.
    if (q.quit && InRange(WM_QUIT, min, max)) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q.quitCode), 0, 0, {0, 0}};
        if (flags & PM_REMOVE) q.quit = false;
        return Found::Quit;
    }
    Ticks now = Now();
    int t = FindTimer(q, hwnd, min, max, now, true);
    if (t >= 0) {
        Timer& timer = q.timers[t];
        // Set again even when only peeking, because Retrieve handles this timer itself. Counting
        // from now drops missed periods: a 500 ms timer seen 2 seconds late fires once, then 500
        // ms later.
        timer.due = now + timer.interval * kTicksPerMs;
        *out = MSG{timer.hwnd, WM_NULL, 0, 0, 0, {0, 0}};
        *systemTimer = true;
        return Found::Message;
    }
    // WM_PAINT is made on demand and stays due, PM_REMOVE or not, until SetNeedsPaint or
    // ForgetWindowTimers takes the window off the list.
    if (PaintMatches(q, hwnd, min, max)) {
        HWND target = hwnd ? hwnd : q.paint.front();
        *out = MSG{target, WM_PAINT, 0, 0, static_cast<DWORD>(now / kTicksPerMs), {0, 0}};
        return Found::Message;
    }
    t = FindTimer(q, hwnd, min, max, now, false);
    if (t >= 0) {
        Timer& timer = q.timers[t];
        *out = MSG{timer.hwnd,
                   WM_TIMER,
                   timer.id,
                   reinterpret_cast<LPARAM>(timer.proc),
                   static_cast<DWORD>(now / kTicksPerMs),
                   {0, 0}};
        // A peek without removal leaves the timer due, so the next look finds the same WM_TIMER.
        if (flags & PM_REMOVE) timer.due = now + timer.interval * kTicksPerMs;
        return Found::Message;
    }
    return Found::None;
}

// Must name the same sources as Look, plus sent messages. A source missing here would leave
// Retrieve asleep beside a waiting message, and an extra one would make it spin.
bool Available(const Queue& q, HWND hwnd, UINT min, UINT max) {
    Ticks now = Now();
    return !q.sent.empty() || FindPosted(q, hwnd, min, max) >= 0 ||
           (q.quit && InRange(WM_QUIT, min, max)) || PaintMatches(q, hwnd, min, max) ||
           FindTimer(q, hwnd, min, max, now, false) >= 0 ||
           FindTimer(q, hwnd, min, max, now, true) >= 0;
}

// GetMessage and PeekMessage. Returns false when nothing was found (Peek) and sets *quit.
bool Retrieve(MSG* msg, HWND hwnd, UINT min, UINT max, UINT flags, bool wait, bool unicode) {
    // The reference can be used without the lock because the map entry is removed only by this
    // thread's own OnThreadEnd.
    Queue& q = EnsureQueue();
    for (;;) {
        MSG m{};
        bool systemTimer;
        QueuedMessage input;
        Found found;
        {
            sched::Lock lock(sched::DispatcherMutex());
            ProcessSent(lock, q);
            found = Look(lock, q, &m, hwnd, min, max, flags, &systemTimer, &input);
            if (found == Found::None) {
                if (PresentPending()) {
                    // Out of messages: show what was painted before waiting or reporting so.
                    lock.unlock();
                    PresentFlush();
                    // The lock was released for the flush, so something may have arrived
                    // meanwhile; the queue is looked at again before waiting.
                    continue;
                }
                if (!wait) return false;
                // The first wait for input with nothing to do ends the starter's
                // WaitForInputIdle.
                session::MarkInputIdle();
                // Wakes for a matching message or for the next timer. A timer that comes due ends
                // the wait by the deadline, and the next round finds it.
                sched::BlockUntil(
                    lock, [&] { return Available(q, hwnd, min, max); }, NextDue(q));
                continue;
            }
        }
        // The caret's timer is used up here, so callers do not see its WM_NULL message.
        if (systemTimer) {
            CaretBlink(m.hwnd);
            continue;
        }
        // Only without a window filter; a caller that named a window gets the message for that
        // window.
        if (m.message == WM_PAINT && !hwnd) m.hwnd = PaintFirst(m.hwnd);
        // The keyboard hooks see key strokes only, not the characters made from them.
        bool key = (m.message == WM_KEYDOWN || m.message == WM_KEYUP ||
                    m.message == WM_SYSKEYDOWN || m.message == WM_SYSKEYUP) &&
                   input.keys[0] != 0;
        // A hook that returns nonzero refuses the key: the caller does not get it, and the search
        // goes on.
        if (key && HasHooks(WH_KEYBOARD) &&
            CallHooks(WH_KEYBOARD, (flags & PM_REMOVE) ? HC_ACTION : HC_NOREMOVE, m.wParam,
                      m.lParam)) {
            if (!(flags & PM_REMOVE)) {
                // A refused key that was only peeked at is removed all the same.
                sched::Lock lock(sched::DispatcherMutex());
                int i = FindPosted(q, hwnd, min, max);
                if (i >= 0) q.posted.erase(q.posted.begin() + i);
            }
            continue;
        }
        // Key state follows the messages taken, not those only peeked at, so one key stroke is not
        // applied twice.
        if ((flags & PM_REMOVE) && (input.keys[0] || input.keys[1]))
            ApplyKeyState(input.keys, input.down);
        // The hook gets the local copy and may change it; what it leaves there is what the caller
        // receives.
        if (HasHooks(WH_GETMESSAGE))
            CallHooks(WH_GETMESSAGE, HC_ACTION, flags & PM_REMOVE, reinterpret_cast<LPARAM>(&m));
        // ANSI callers expect the character in the code page. Values up to 0x7F are the same in
        // both forms and stay as they are.
        if (!unicode && (m.message == WM_CHAR || m.message == WM_SYSCHAR) && m.wParam > 0x7f) {
            std::string a = Ansi(std::u16string(1, static_cast<char16_t>(m.wParam)));
            if (!a.empty()) m.wParam = static_cast<unsigned char>(a[0]);
        }
        *msg = m;
        if (flags & PM_REMOVE) SetCurrentMessage(m);
        return true;
    }
}

}  // namespace

// The windows of a thread die with it.
void DestroyThreadWindows() {
    // The handles are collected first and destroyed after the lock is released, because destroying
    // windows alters the map being walked and runs window procedures. Child windows go with their
    // parents.
    std::vector<HWND> mine;
    {
        auto guard = Lock();
        for (auto& [key, w] : WM().windows)
            if (w->tid == GetCurrentThreadId() && !w->dead && IsTopLevel(*w))
                mine.push_back(w->hwnd);
    }
    for (HWND h : mine) DestroyWindow(h);
}

// The unused lock parameter makes callers show that they hold the mutex. For another thread's
// queue the pointer is good only until that lock is released, since the thread may end.
Queue* QueueOf(sched::Lock&, uint32_t tid) {
    auto& qs = Queues();
    auto it = qs.find(tid);
    return it == qs.end() ? nullptr : it->second.get();
}

// Makes the calling thread's queue on first use. It takes the dispatcher mutex itself, so callers
// must call it before they lock.
Queue& EnsureQueue() {
    uint32_t tid = GetCurrentThreadId();
    {
        sched::Lock lock(sched::DispatcherMutex());
        if (Queue* q = QueueOf(lock, tid)) return *q;
        auto q = std::make_shared<Queue>();
        q->tid = tid;
        Queues()[tid] = q;
    }
    // Registered once, when the queue is made; later calls return above.
    sched::AtThreadEnd(OnThreadEnd);
    sched::Lock lock(sched::DispatcherMutex());
    return *QueueOf(lock, tid);
}

// Returns false when the thread has no queue, and leaves the error code to the caller. `qsBit`
// says which kinds of input are reported as new.
bool PostToThread(uint32_t tid, const QueuedMessage& m, DWORD qsBit) {
    sched::Lock lock(sched::DispatcherMutex());
    Queue* q = QueueOf(lock, tid);
    if (!q) return false;
    q->posted.push_back(m);
    q->changed |= qsBit;
    sched::Wake(lock);
    return true;
}

// Queues a function for another thread and returns without waiting for it. It runs in ProcessSent,
// at the target's next queue call or when its current wait wakes. If the result is false, the
// function will not run.
bool RunOnThread(uint32_t tid, std::function<void()> fn) {
    auto s = std::make_shared<SentMessage>(SentMessage{nullptr, WM_NULL, 0, 0, true, true});
    s->run = std::move(fn);
    sched::Lock lock(sched::DispatcherMutex());
    Queue* q = QueueOf(lock, tid);
    if (!q) return false;
    q->sent.push_back(s);
    q->changed |= QS_SENDMESSAGE;
    sched::Wake(lock);
    return true;
}

void SetNeedsPaint(uint32_t tid, HWND hwnd, bool needs) {
    sched::Lock lock(sched::DispatcherMutex());
    Queue* q = QueueOf(lock, tid);
    if (!q) return;
    auto it = std::find(q->paint.begin(), q->paint.end(), hwnd);
    // A window is listed once however often it is invalidated, and `changed` is set only when it
    // joins the list.
    if (needs && it == q->paint.end()) {
        q->paint.push_back(hwnd);
        q->changed |= QS_PAINT;
        sched::Wake(lock);
    } else if (!needs && it != q->paint.end()) {
        q->paint.erase(it);
    }
}

void SetSystemTimer(HWND hwnd, UINT interval, bool on) {
    Queue& q = EnsureQueue();
    sched::Lock lock(sched::DispatcherMutex());
    auto& v = q.timers;
    // A thread has at most one system timer: the old one is removed whether a new one follows or
    // not.
    v.erase(std::remove_if(v.begin(), v.end(), [&](const Timer& t) { return t.system; }), v.end());
    if (on) v.push_back({hwnd, 0, interval, nullptr, Now() + interval * kTicksPerMs, true});
    sched::Wake(lock);
}

// Clears what the queue still holds for a window. A leftover paint entry would make Look return
// WM_PAINT for a window that no longer exists, again and again. The system timer is kept.
void ForgetWindowTimers(HWND hwnd, uint32_t tid) {
    sched::Lock lock(sched::DispatcherMutex());
    Queue* q = QueueOf(lock, tid);
    if (!q) return;
    auto& v = q->timers;
    v.erase(std::remove_if(v.begin(), v.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && !t.system; }),
            v.end());
    auto& p = q->paint;
    p.erase(std::remove(p.begin(), p.end(), hwnd), p.end());
    // Posted messages for the window are dropped when it is gone.
    auto& m = q->posted;
    m.erase(std::remove_if(m.begin(), m.end(),
                           [&](const QueuedMessage& x) { return x.msg.hwnd == hwnd; }),
            m.end());
}

void SetCurrentMessage(const MSG& msg) {
    tls.current = msg;
}

// Calls a window's procedure on the current thread. The procedure and its character set are copied
// under the lock and the call is made without it. A missing or dead window gives 0, which looks
// the same as a reply of 0.
LRESULT Deliver(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool callerUnicode) {
    WNDPROC proc;
    bool unicode;
    {
        auto guard = Lock();
        auto& map = WM().windows;
        auto it = map.find(reinterpret_cast<uintptr_t>(hwnd));
        if (it == map.end() || it->second->dead) return 0;
        proc = it->second->proc;
        unicode = it->second->unicode;
    }
    if (HasHooks(WH_CALLWNDPROC)) CallWndProcHooks(hwnd, msg, wp, lp, callerUnicode);
    SpyRecord(hwnd, msg, wp, lp, false);
    return CallProc(proc, unicode, hwnd, msg, wp, lp, callerUnicode);
}

LRESULT Send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return SendImpl(hwnd, msg, wp, lp, true);
}

// Broadcasts go window by window, windows of other processes go through remote, and windows of
// this thread are called directly. For another thread the message is queued; the caller then waits
// for the reply, unless `notify` is set. `deadline` is an absolute time, so a broadcast does not
// start it afresh for each window.
LRESULT SendImpl(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode, bool notify,
                 Ticks deadline, bool* timedOut) {
    if (timedOut) *timedOut = false;
    if (hwnd == HWND_BROADCAST) {
        std::vector<HWND> tops;
        {
            auto guard = Lock();
            tops = Find(Desktop())->children;
        }
        // The handler of one window may destroy another that is still in the copied list.
        for (HWND h : tops)
            if (IsWindow(h)) SendImpl(h, msg, wp, lp, unicode, notify, deadline);
        remote::Broadcast(msg, wp, lp, !notify);
        return TRUE;
    }
    if (!Find(hwnd) && remote::Lookup(hwnd)) {
        bool ok;
        return remote::Send(hwnd, msg, wp, lp, &ok);
    }
    uint32_t tid;
    {
        auto guard = Lock();
        Window* w = Check(hwnd);
        if (!w) return 0;
        tid = w->tid;
    }
    // A direct call, which overtakes everything waiting in this thread's own queue.
    if (tid == GetCurrentThreadId()) return Deliver(hwnd, msg, wp, lp, unicode);

    auto s = std::make_shared<SentMessage>(SentMessage{hwnd, msg, wp, lp, unicode, notify});
    // The sender needs a queue as well, to be sent messages while it waits.
    Queue& mine = EnsureQueue();
    sched::Lock lock(sched::DispatcherMutex());
    Queue* q = QueueOf(lock, tid);
    if (!q) return 0;
    q->sent.push_back(s);
    q->changed |= QS_SENDMESSAGE;
    sched::Wake(lock);
    // A message from another process is in its queue now: its delivery ends.
    if (t_onQueued) {
        (*t_onQueued)();
        t_onQueued = nullptr;
    }
    if (notify) return TRUE;
    // While waiting for the reply, this thread answers messages sent to it, so two threads
    // that send to each other do not deadlock.
    while (!s->done) {
        // Checks for the reply again after handling messages, since it may have arrived while the
        // lock was released.
        if (ProcessSent(lock, mine)) continue;
        auto status = sched::BlockUntil(
            lock, [&] { return s->done || !mine.sent.empty(); }, deadline);
        // Only the wait is given up: the message stays queued and the receiver may still handle
        // it. The second test accepts a reply that came just at the deadline.
        if (status == sched::WaitStatus::TimedOut && !s->done) {
            if (timedOut) *timedOut = true;
            return 0;
        }
    }
    return s->result;
}

}  // namespace zel::user

using namespace zel::user;
using namespace zel;

namespace {

// A broadcast posts to a copied list of top-level windows and reports TRUE even if single posts
// fail. Otherwise FALSE means that nothing was queued.
BOOL PostImpl(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (hwnd == HWND_BROADCAST) {
        std::vector<HWND> tops;
        {
            auto guard = zel::user::Lock();
            tops = Find(Desktop())->children;
        }
        for (HWND h : tops) PostImpl(h, msg, wp, lp);
        remote::Broadcast(msg, wp, lp, false);
        return TRUE;
    }
    if (hwnd && !Find(hwnd) && remote::Lookup(hwnd)) return remote::Post(hwnd, msg, wp, lp);
    uint32_t tid;
    if (!hwnd) {
        tid = GetCurrentThreadId();
        // A post without a window goes to the calling thread, which may not have a queue yet;
        // PostToThread does not make one.
        EnsureQueue();
    } else {
        auto guard = zel::user::Lock();
        Window* w = Check(hwnd);
        if (!w) return FALSE;
        tid = w->tid;
    }
    POINT pt;
    GetCursorPos(&pt);
    // Time and cursor position are those of the posting, not of the retrieval.
    QueuedMessage m{MSG{hwnd, msg, wp, lp, GetTickCount(), pt}};
    if (!PostToThread(tid, m, QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) {
        SetLastError(hwnd ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

// Fails if the target thread has no queue, which EnsureQueue makes at that thread's first call
// that needs one. A thread that expects such messages must make one, for instance by peeking,
// before others post to it.
BOOL PostThreadImpl(DWORD tid, UINT msg, WPARAM wp, LPARAM lp) {
    POINT pt;
    GetCursorPos(&pt);
    QueuedMessage m{MSG{nullptr, msg, wp, lp, GetTickCount(), pt}};
    if (!PostToThread(tid, m, QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return TRUE;
}

LRESULT DispatchImpl(const MSG* msg, bool unicode) {
    if (!msg) return 0;
    // A timer with a callback carries it in lParam. It is called before the window is examined, so
    // thread timers, which have no window, work too.
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (!msg->hwnd) return 0;
    if (!IsWindow(msg->hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    {
        auto guard = zel::user::Lock();
        Window* w = Find(msg->hwnd);
        // A window procedure runs on the thread that owns the window, so messages for other
        // threads' windows are refused.
        if (w && w->tid != GetCurrentThreadId()) {
            SetLastError(ERROR_MESSAGE_SYNC_ONLY);
            return 0;
        }
    }
    // Dispatching skips the WH_CALLWNDPROC hooks, which see sent messages only.
    WNDPROC proc;
    bool procUnicode;
    {
        auto guard = zel::user::Lock();
        Window* w = Find(msg->hwnd);
        if (!w) return 0;
        proc = w->proc;
        procUnicode = w->unicode;
    }
    SpyRecord(msg->hwnd, msg->message, msg->wParam, msg->lParam, true);
    LRESULT r =
        CallProc(proc, procUnicode, msg->hwnd, msg->message, msg->wParam, msg->lParam, unicode);
    return r;
}

UINT_PTR NextTimerId() {
    // Shared by all threads without a lock of its own; SetTimer calls this with the dispatcher
    // mutex held. The first id is 0x7FF1.
    static UINT_PTR next = 0x7FF0;
    return ++next;
}

// Waits for the handles and the queue together. The wait is cut into slices that end at the next
// timer, because a timer coming due wakes nobody.
DWORD MsgWaitImpl(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms, DWORD mask,
                  DWORD flags) {
    Queue& q = EnsureQueue();
    bool inputAvailable = flags & MWMO_INPUTAVAILABLE;
    // The test for the queue's side of the wait. Normally posted messages and painting count only
    // when new, by the bits in `changed`; MWMO_INPUTAVAILABLE also accepts those seen before.
    // Unhandled sent messages and due timers count in both cases, if the mask asks for them.
    auto extra = [&q, mask, inputAvailable] {
        Ticks now = sched::TheClock().Now();
        if (inputAvailable) {
            if ((mask & (QS_POSTMESSAGE | QS_INPUT)) && !q.posted.empty()) return true;
            if ((mask & QS_PAINT) && !q.paint.empty()) return true;
        }
        if ((mask & QS_SENDMESSAGE) && !q.sent.empty()) return true;
        if ((mask & QS_TIMER))
            for (auto& t : q.timers)
                if (!t.system && t.due <= now) return true;
        return (q.changed & mask) != 0;
    };
    Ticks end = ms == INFINITE ? kNever : sched::TheClock().Now() + Ticks(ms) * kTicksPerMs;
    for (;;) {
        Ticks due;
        {
            sched::Lock lock(sched::DispatcherMutex());
            due = kNever;
            if (mask & QS_TIMER)
                for (auto& t : q.timers)
                    if (!t.system) due = std::min(due, t.due);
        }
        Ticks stop = std::min(end, due);
        Ticks now = sched::TheClock().Now();
        // Rounded up to whole milliseconds: 2.3 ms become 3. Rounding down would give slices of 0
        // just before the end and make the loop spin. A time already past gives 0, a single poll.
        DWORD slice = stop == kNever ? INFINITE
                                     : static_cast<DWORD>(std::max<Ticks>(
                                           0, (stop - now + kTicksPerMs - 1) / kTicksPerMs));
        DWORD r =
            sync::WaitForObjects(count, handles, waitAll, slice, flags & MWMO_ALERTABLE, extra);
        if (r != WAIT_TIMEOUT) return r;
        // A timeout before `end` was only the end of a slice, and the next round finds the timer
        // due.
        if (sched::TheClock().Now() >= end) return WAIT_TIMEOUT;
    }
}

}  // namespace

extern "C" {

LRESULT WINAPI SendMessageA(HWND h, UINT m, WPARAM w, LPARAM l) {
    return SendImpl(h, m, w, l, false);
}
LRESULT WINAPI SendMessageW(HWND h, UINT m, WPARAM w, LPARAM l) {
    return SendImpl(h, m, w, l, true);
}

// Returns 1 for success and hands the reply over in *result, because the reply itself may be 0. On
// a timeout *result is not touched.
static LRESULT SendTimeout(HWND h, UINT m, WPARAM w, LPARAM l, UINT timeout, DWORD_PTR* result,
                           bool unicode) {
    if (h != HWND_BROADCAST && !IsWindow(h)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    bool timedOut;
    LRESULT r = SendImpl(h, m, w, l, unicode, false, sync::DeadlineAfterMs(timeout), &timedOut);
    if (timedOut) {
        SetLastError(ERROR_TIMEOUT);
        return 0;
    }
    if (result) *result = static_cast<DWORD_PTR>(r);
    return 1;
}

LRESULT WINAPI SendMessageTimeoutA(HWND h, UINT m, WPARAM w, LPARAM l, UINT, UINT timeout,
                                   DWORD_PTR* result) {
    return SendTimeout(h, m, w, l, timeout, result, false);
}
LRESULT WINAPI SendMessageTimeoutW(HWND h, UINT m, WPARAM w, LPARAM l, UINT, UINT timeout,
                                   DWORD_PTR* result) {
    return SendTimeout(h, m, w, l, timeout, result, true);
}
// For a window of the calling thread the procedure has already run when this returns; for another
// thread the message is only queued.
BOOL WINAPI SendNotifyMessageA(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (h != HWND_BROADCAST && !Check(h)) return FALSE;
    SendImpl(h, m, w, l, false, true);
    return TRUE;
}
BOOL WINAPI SendNotifyMessageW(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (h != HWND_BROADCAST && !Check(h)) return FALSE;
    SendImpl(h, m, w, l, true, true);
    return TRUE;
}

BOOL WINAPI PostMessageA(HWND h, UINT m, WPARAM w, LPARAM l) {
    return PostImpl(h, m, w, l);
}
BOOL WINAPI PostMessageW(HWND h, UINT m, WPARAM w, LPARAM l) {
    return PostImpl(h, m, w, l);
}
BOOL WINAPI PostThreadMessageA(DWORD t, UINT m, WPARAM w, LPARAM l) {
    return PostThreadImpl(t, m, w, l);
}
BOOL WINAPI PostThreadMessageW(DWORD t, UINT m, WPARAM w, LPARAM l) {
    return PostThreadImpl(t, m, w, l);
}

// Sets a flag instead of queuing a message. Calling it again before WM_QUIT is taken replaces the
// exit code.
VOID WINAPI PostQuitMessage(int code) {
    Queue& q = EnsureQueue();
    sched::Lock lock(sched::DispatcherMutex());
    q.quit = true;
    q.quitCode = code;
    q.changed |= QS_POSTMESSAGE;
    sched::Wake(lock);
}

BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT min, UINT max) {
    // Errors give -1, which a plain loop condition takes for true; 0 is returned only for WM_QUIT.
    if (!msg) return SetLastError(ERROR_INVALID_PARAMETER), -1;
    if (hwnd && !Check(hwnd)) return -1;
    Retrieve(msg, hwnd, min, max, PM_REMOVE, true, false);
    return msg->message != WM_QUIT;
}
BOOL WINAPI GetMessageW(LPMSG msg, HWND hwnd, UINT min, UINT max) {
    if (!msg) return SetLastError(ERROR_INVALID_PARAMETER), -1;
    if (hwnd && !Check(hwnd)) return -1;
    Retrieve(msg, hwnd, min, max, PM_REMOVE, true, true);
    return msg->message != WM_QUIT;
}
BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT min, UINT max, UINT flags) {
    if (hwnd && hwnd != reinterpret_cast<HWND>(-1) && !Check(hwnd)) return FALSE;
    // Without a caller's MSG the result goes to a local one; with PM_REMOVE the message is then
    // taken and lost.
    MSG local;
    return Retrieve(msg ? msg : &local, hwnd, min, max, flags, false, false);
}
BOOL WINAPI PeekMessageW(LPMSG msg, HWND hwnd, UINT min, UINT max, UINT flags) {
    if (hwnd && hwnd != reinterpret_cast<HWND>(-1) && !Check(hwnd)) return FALSE;
    MSG local;
    return Retrieve(msg ? msg : &local, hwnd, min, max, flags, false, true);
}

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    return DispatchImpl(msg, false);
}
LRESULT WINAPI DispatchMessageW(const MSG* msg) {
    return DispatchImpl(msg, true);
}

// Returns when something new has come or an ordinary timer is due. TRUE does not promise a
// message: a sent message handled here leaves its bit in `changed`. Callers peek again, and that
// look clears the bits.
BOOL WINAPI WaitMessage(void) {
    Queue& q = EnsureQueue();
    sched::Lock lock(sched::DispatcherMutex());
    for (;;) {
        if (ProcessSent(lock, q)) continue;
        if (q.changed) return TRUE;
        Ticks now = sched::TheClock().Now();
        HWND blink = nullptr;
        bool blinkDue = false;
        for (auto& t : q.timers) {
            if (t.due > now) continue;
            if (!t.system) return TRUE;
            // The caret's timer is handled here rather than reported. It is set again before the
            // lock is released, as the list may change during CaretBlink.
            t.due = now + t.interval * kTicksPerMs;
            blink = t.hwnd, blinkDue = true;
        }
        if (blinkDue) {
            lock.unlock();
            CaretBlink(blink);
            lock.lock();
            continue;
        }
        // A thread waiting here waits for input, as in GetMessage: the modal loops of dialog
        // and message boxes end the starter's WaitForInputIdle too.
        session::MarkInputIdle();
        sched::BlockUntil(
            lock, [&] { return q.changed != 0 || !q.sent.empty(); }, NextDue(q));
    }
}

// The high word tells what is in the queue now, the low word what is new. After one ordinary post,
// asking for QS_POSTMESSAGE, 0x0008, gives 0x00080008; a second call gives 0x00080000.
DWORD WINAPI GetQueueStatus(UINT flags) {
    Queue& q = EnsureQueue();
    sched::Lock lock(sched::DispatcherMutex());
    DWORD now = 0;
    for (auto& m : q.posted) {
        // Posted messages are sorted by number, so a key message posted by a program counts as
        // QS_KEY. WM_MOUSEMOVE is tested first because it is also the start of the mouse range.
        UINT msg = m.msg.message;
        if (msg >= WM_KEYFIRST && msg <= WM_KEYLAST)
            now |= QS_KEY;
        else if (msg == WM_MOUSEMOVE)
            now |= QS_MOUSEMOVE;
        else if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST)
            now |= QS_MOUSEBUTTON;
        else
            now |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    }
    if (q.quit) now |= QS_POSTMESSAGE;
    if (!q.paint.empty()) now |= QS_PAINT;
    if (!q.sent.empty()) now |= QS_SENDMESSAGE;
    Ticks t = sched::TheClock().Now();
    for (auto& timer : q.timers)
        if (!timer.system && timer.due <= t) now |= QS_TIMER;
    DWORD changed = q.changed & flags;
    // Only the kinds that were asked for lose their new mark.
    q.changed &= ~flags;
    return ((now & flags) << 16) | changed;
}

BOOL WINAPI GetInputState(void) {
    return (GetQueueStatus(QS_INPUT) >> 16) != 0;
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms,
                                       DWORD mask) {
    return MsgWaitImpl(count, handles, waitAll, ms, mask, 0);
}
DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD ms, DWORD mask,
                                         DWORD flags) {
    return MsgWaitImpl(count, handles, flags & MWMO_WAITALL, ms, mask, flags);
}

LONG WINAPI GetMessageTime(void) {
    return static_cast<LONG>(tls.current.time);
}
DWORD WINAPI GetMessagePos(void) {
    // Each coordinate is cut to 16 bits, so callers must read the halves as signed values.
    return MAKELONG(static_cast<SHORT>(tls.current.pt.x), static_cast<SHORT>(tls.current.pt.y));
}
LPARAM WINAPI GetMessageExtraInfo(void) {
    return 0;
}
BOOL WINAPI InSendMessage(void) {
    return tls.sendDepth > 0;
}
DWORD WINAPI InSendMessageEx(LPVOID) {
    return tls.sendDepth > 0 ? ISMEX_SEND : ISMEX_NOSEND;
}
BOOL WINAPI ReplyMessage(LRESULT) {
    return tls.sendDepth > 0;
}

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    if (hwnd) {
        auto guard = zel::user::Lock();
        Window* w = Check(hwnd);
        if (!w) return 0;
        // The timer goes into the calling thread's queue, so only the window's own thread may set
        // it.
        if (w->tid != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    // An interval of 0 becomes 10 ms.
    if (elapse < 10) elapse = 10;
    if (elapse > 0x7FFFFFFF) elapse = 0x7FFFFFFF;
    Queue& q = EnsureQueue();
    sched::Lock lock(sched::DispatcherMutex());
    Ticks due = sched::TheClock().Now() + Ticks(elapse) * kTicksPerMs;
    if (!hwnd) {
        // Thread timers: an existing id is replaced, otherwise a new id is made.
        bool found = false;
        for (auto& t : q.timers)
            if (!t.system && !t.hwnd && t.id == id && id) {
                t.interval = elapse, t.proc = proc, t.due = due, found = true;
            }
        if (!found) {
            // The requested id is not used for a new thread timer; the caller needs the returned
            // one for KillTimer.
            id = NextTimerId();
            q.timers.push_back({nullptr, id, elapse, proc, due, false});
        }
        sched::Wake(lock);
        return id;
    }
    // Setting an existing timer again replaces its interval and callback and restarts the
    // countdown.
    for (auto& t : q.timers)
        if (!t.system && t.hwnd == hwnd && t.id == id) {
            t.interval = elapse, t.proc = proc, t.due = due;
            sched::Wake(lock);
            // 0 would mean failure, so a timer with id 0 reports 1. It is still stored as 0, and
            // WM_TIMER and KillTimer use that.
            return id ? id : 1;
        }
    q.timers.push_back({hwnd, id, elapse, proc, due, false});
    sched::Wake(lock);
    return id ? id : 1;
}

// Looks in the calling thread's queue only. WM_TIMER is made from this list on demand, so a tick
// that was due but not yet retrieved disappears with the timer.
BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id) {
    if (hwnd && !Check(hwnd)) return FALSE;
    Queue& q = EnsureQueue();
    sched::Lock lock(sched::DispatcherMutex());
    auto& v = q.timers;
    auto it = std::find_if(v.begin(), v.end(), [&](const Timer& t) {
        return !t.system && t.hwnd == hwnd && t.id == id;
    });
    if (it == v.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    v.erase(it);
    return TRUE;
}

}  // extern "C"

// The other side of session::MarkInputIdle, which Retrieve and WaitMessage call when a thread
// first waits with nothing to do.
extern "C" DWORD WINAPI WaitForInputIdle(HANDLE process, DWORD milliseconds) {
    return zel::process::WaitInputIdle(process, milliseconds);
}
