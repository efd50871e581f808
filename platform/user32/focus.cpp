// Focus, activation and capture. Each thread has its own focus, active window and capture, as
// each Windows message queue does; the foreground window is the active window of the
// foreground thread.
#include <unordered_map>

#include "input.h"
#include "remote.h"
#include "queue.h"

namespace zel::user {

namespace {

// Input state of one thread; null means that it has no such window.
struct ThreadInput {
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
};

// The map is allocated once and not deleted, so it stays usable while static objects are destroyed
// at exit. Code here takes Lock() before touching it.
std::unordered_map<uint32_t, ThreadInput>& Inputs() {
    static auto* map = new std::unordered_map<uint32_t, ThreadInput>();
    return *map;
}

// Thread whose active window is the foreground window, or 0 before any activation. Guarded by
// Lock() like the map.
uint32_t g_foregroundTid = 0;

// State of the calling thread, created empty on first use. The caller holds the lock.
ThreadInput& Mine() {
    return Inputs()[GetCurrentThreadId()];
}

// Returns a copy in z-order, so callers can send messages to the windows without holding the lock
// while handlers change the list.
std::vector<HWND> TopLevelsOf(uint32_t tid) {
    auto guard = Lock();
    std::vector<HWND> out;
    for (HWND h : Find(Desktop())->children)
        if (Window* w = Find(h); w && w->tid == tid) out.push_back(h);
    return out;
}

// Stores the new focus before sending anything, so a WM_KILLFOCUS handler that calls GetFocus sees
// the new window. The lock is released around each Send because handlers run arbitrary code.
// Setting the same focus again sends nothing.
void ChangeFocus(HWND hwnd) {
    HWND old;
    {
        auto guard = Lock();
        old = Mine().focus;
        if (old == hwnd) return;
        Mine().focus = hwnd;
    }
    if (old && IsWindow(old)) Send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd && IsWindow(hwnd)) {
        auto guard = Lock();
        if (Mine().focus != hwnd) return;  // WM_KILLFOCUS moved the focus elsewhere
        guard.unlock();
        Send(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
}

// Deactivates the old window, records the new one, tells both threads' windows if the foreground
// thread changed, then activates the new window. Returns the previously active window, or null
// when a CBT hook refuses by returning nonzero. A null hwnd leaves the thread with no active
// window but does not change the foreground thread.
HWND Activate(HWND hwnd, bool mouse) {
    HWND old;
    {
        auto guard = Lock();
        old = Mine().active;
        if (old == hwnd) return old;
    }
    if (HasHooks(WH_CBT)) {
        CBTACTIVATESTRUCT cbt{mouse, old};
        if (CallHooks(WH_CBT, HCBT_ACTIVATE, reinterpret_cast<WPARAM>(hwnd),
                      reinterpret_cast<LPARAM>(&cbt)))
            return nullptr;
    }
    if (old && IsWindow(old)) {
        Send(old, WM_NCACTIVATE, FALSE, 0);
        Send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old)),
             reinterpret_cast<LPARAM>(hwnd));
    }
    uint32_t me = GetCurrentThreadId();
    uint32_t previousThread;
    {
        auto guard = Lock();
        Mine().active = hwnd;
        previousThread = g_foregroundTid;
        if (hwnd) g_foregroundTid = me;
        if (Window* w = Find(hwnd)) {
            // The active window comes to the top of its z-order band.
            Window* p = Find(w->parent);
            auto& v = p->children;
            v.erase(std::remove(v.begin(), v.end(), hwnd), v.end());
            auto pos = v.begin();
            // A window that is not topmost goes below the topmost ones. Activating B in the order
            // T1, T2, A, B, where T1 and T2 are topmost, gives T1, T2, B, A; a topmost window goes
            // to the very front.
            if (!(w->exStyle & WS_EX_TOPMOST))
                while (pos != v.end() && Find(*pos) && (Find(*pos)->exStyle & WS_EX_TOPMOST)) ++pos;
            v.insert(pos, hwnd);
        }
    }
    // WM_ACTIVATEAPP goes out when the foreground moves between threads, not on a switch between
    // windows of one thread. A previousThread of 0 means there is nobody to deactivate.
    if (hwnd && previousThread != me) {
        if (previousThread)
            for (HWND h : TopLevelsOf(previousThread))
                Send(h, WM_ACTIVATEAPP, FALSE, static_cast<LPARAM>(me));
        for (HWND h : TopLevelsOf(me))
            Send(h, WM_ACTIVATEAPP, TRUE, static_cast<LPARAM>(previousThread));
    }
    if (hwnd && IsWindow(hwnd)) {
        Send(hwnd, WM_NCACTIVATE, TRUE, 0);
        Send(hwnd, WM_ACTIVATE, MAKEWPARAM(mouse ? WA_CLICKACTIVE : WA_ACTIVE, IsIconic(hwnd)),
             reinterpret_cast<LPARAM>(old));
    }
    // The focus stays inside the active window.
    HWND focus = GetFocus();
    // Read after WM_ACTIVATE, whose handler may have set the focus. Focus that is neither on the
    // new active window nor on one of its children is cleared.
    if (focus && (!hwnd || (focus != hwnd && !IsChild(hwnd, focus)))) ChangeFocus(nullptr);
    return old;
}

}  // namespace

HWND ActivateWindow(HWND hwnd, bool mouse) {
    return Activate(hwnd, mouse);
}

// Picks a successor for hwnd: its owner if usable, otherwise the first usable top-level window in
// z-order. Usable means another window of this thread that is visible and enabled. If there is
// none, Activate gets null and the thread ends up without an active window.
void ActivateOtherWindow(HWND hwnd) {
    HWND next = nullptr;
    {
        auto guard = Lock();
        Window* w = Find(hwnd);
        auto usable = [&](HWND h) {
            Window* o = Find(h);
            return o && h != hwnd && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED) &&
                   o->tid == GetCurrentThreadId();
        };
        if (w && w->owner && usable(w->owner)) next = w->owner;
        if (!next)
            for (HWND h : Find(Desktop())->children)
                if (usable(h)) {
                    next = h;
                    break;
                }
    }
    Activate(next, false);
}

// Looks through all threads for a captured window, unlike GetCapture, which answers for the
// calling thread.
HWND CaptureWindow() {
    auto guard = Lock();
    for (auto& [tid, in] : Inputs())
        if (in.capture) return in.capture;
    return nullptr;
}

// Returns the foreground thread's focus and writes its active window to *active. Both are null
// when that thread has no entry; find is used so that the lookup does not create one.
HWND FocusOfForeground(HWND* active) {
    auto guard = Lock();
    auto it = Inputs().find(g_foregroundTid);
    if (it == Inputs().end()) {
        *active = nullptr;
        return nullptr;
    }
    *active = it->second.active;
    return it->second.focus;
}

// Removes the window from every thread's state without sending messages, so that no stale handle
// is left behind.
void ForgetWindowInput(HWND hwnd) {
    auto guard = Lock();
    for (auto& [tid, in] : Inputs()) {
        if (in.focus == hwnd) in.focus = nullptr;
        if (in.active == hwnd) in.active = nullptr;
        if (in.capture == hwnd) in.capture = nullptr;
    }
    ForgetCaret(hwnd);
}

}  // namespace zel::user

using namespace zel::user;

extern "C" {

HWND WINAPI SetFocus(HWND hwnd) {
    // Taken before Activate, which may clear the focus on its own and would lose the value to
    // return.
    HWND old = GetFocus();
    if (!hwnd) {
        ChangeFocus(nullptr);
        return old;
    }
    HWND top;
    {
        auto guard = Lock();
        Window* w = Check(hwnd);
        if (!w) return nullptr;
        if (w->tid != GetCurrentThreadId()) return SetLastError(ERROR_ACCESS_DENIED), nullptr;
        // Walks from the window up through its child ancestors to the first one that is not a
        // child. If any of them is minimized or disabled, the focus stays where it is and null is
        // returned.
        for (Window* a = w; a && !a->isDesktop; a = Find(a->parent)) {
            if (a->style & (WS_MINIMIZE | WS_DISABLED)) return nullptr;
            if (!(a->style & WS_CHILD)) break;
        }
        top = TopLevelOf(hwnd);
    }
    if (HasHooks(WH_CBT) && CallHooks(WH_CBT, HCBT_SETFOCUS, reinterpret_cast<WPARAM>(hwnd),
                                      reinterpret_cast<LPARAM>(old)))
        return nullptr;
    // Activation comes first because Activate drops a focus that lies outside the new active
    // window, and its message handlers may move the focus as well.
    if (GetActiveWindow() != top) Activate(top, false);
    ChangeFocus(hwnd);
    return old;
}

HWND WINAPI GetFocus(void) {
    auto guard = Lock();
    return Mine().focus;
}

HWND WINAPI SetActiveWindow(HWND hwnd) {
    if (hwnd) {
        auto guard = Lock();
        Window* w = Check(hwnd);
        if (!w) return nullptr;
        if (w->tid != GetCurrentThreadId()) return SetLastError(ERROR_ACCESS_DENIED), nullptr;
        // A child cannot be active itself, so its top-level window is activated instead.
        if (!IsTopLevel(*w)) hwnd = TopLevelOf(hwnd);
    }
    return Activate(hwnd, false);
}

HWND WINAPI GetActiveWindow(void) {
    auto guard = Lock();
    return Mine().active;
}

BOOL WINAPI SetForegroundWindow(HWND hwnd) {
    // A handle that Find does not know but remote::Lookup does is passed on to the remote side.
    if (!Find(hwnd) && remote::Lookup(hwnd)) return remote::Foreground(hwnd);
    uint32_t tid;
    {
        auto guard = Lock();
        Window* w = Check(hwnd);
        if (!w) return FALSE;
        tid = w->tid;
        hwnd = TopLevelOf(hwnd);
    }
    if (tid == GetCurrentThreadId()) {
        Activate(hwnd, false);
        return TRUE;
    }
    // Another thread's window: that thread activates it when it next looks at its queue.
    SendNotifyMessageW(hwnd, WM_NULL, 0, 0);
    {
        auto guard = Lock();
        g_foregroundTid = tid;
        Inputs()[tid].active = hwnd;
    }
    return TRUE;
}

HWND WINAPI GetForegroundWindow(void) {
    HWND active;
    FocusOfForeground(&active);
    return active;
}

// The new capture is stored before the old window hears WM_CAPTURECHANGED, so its handler already
// sees the change. Capturing the same window again sends no message.
HWND WINAPI SetCapture(HWND hwnd) {
    HWND old;
    {
        auto guard = Lock();
        if (!Check(hwnd)) return nullptr;
        old = Mine().capture;
        Mine().capture = hwnd;
    }
    if (old && old != hwnd && IsWindow(old))
        Send(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    return old;
}

// Clears the state first, then notifies the former capture window with a null successor. Succeeds
// even when nothing was captured.
BOOL WINAPI ReleaseCapture(void) {
    HWND old;
    {
        auto guard = Lock();
        old = Mine().capture;
        Mine().capture = nullptr;
    }
    if (old && IsWindow(old)) Send(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND WINAPI GetCapture(void) {
    auto guard = Lock();
    return Mine().capture;
}

}  // extern "C"
