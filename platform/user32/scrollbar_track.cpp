// Mouse tracking on a scroll bar while the left button is held: arrows and page areas send
// their request at once and repeat on a timer while the mouse stays on them; the thumb follows
// the mouse (SB_THUMBTRACK) and reports where it was let go (SB_THUMBPOSITION). Every action
// ends with SB_ENDSCROLL. The window that holds the capture feeds the messages in.
//
// The state of the tracking in progress lives on the heap, reached through a plain thread-local
// pointer that has no destructor of its own: it is freed only when the tracking ends, and the
// tracking ends at the latest when the capturing window is destroyed (as the thread's windows
// are when it exits), so no window ever sees state freed under it.
#include <memory>
#include <utility>

#include "scrollbar.h"

namespace zel::user::scroll {

namespace {

constexpr UINT_PTR kRepeatTimer = 0xFFF0;

struct Tracking {
    HWND hwnd = nullptr;     // the window with the bar, or the control
    int which = SB_VERT;     // SB_HORZ, SB_VERT or SB_CTL
    HWND capture = nullptr;  // takes the mouse and the repeat timer
    bool ownsCapture = false;
    Part part = kNowhere;
    int grab = 0;  // distance from the thumb's leading edge to the mouse
    int trackPos = 0;
    POINT mouse{};
    bool repeating = false;
};

thread_local Tracking* t_tracking = nullptr;

UINT RequestOf(Part part) {
    switch (part) {
        case kLineUp:
            return SB_LINEUP;
        case kLineDown:
            return SB_LINEDOWN;
        case kPageUp:
            return SB_PAGEUP;
        default:
            return SB_PAGEDOWN;
    }
}

// WM_HSCROLL/WM_VSCROLL to whoever the bar reports to: the window itself for a frame bar,
// the parent for a control (which names itself in lParam).
void Notify(const Tracking& t, bool vertical, UINT code, int pos) {
    HWND target = t.hwnd;
    LPARAM lp = 0;
    if (t.which == SB_CTL) {
        target = GetParent(t.hwnd);
        lp = reinterpret_cast<LPARAM>(t.hwnd);
        if (!target) return;
    }
    Send(target, vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)), lp);
}

// The part under the mouse now, measured against the bar as it is now.
Part PartAtMouse(const Tracking& t, BarView* view) {
    if (!ReadBar(t.hwnd, t.which, view)) return kNowhere;
    Layout l = Measure(view->bar, view->screen, view->vertical, view->enabled);
    return HitPart(l, t.mouse);
}

void SetPressed(const Tracking& t, int pressed) {
    BarView view;
    if (ReadBar(t.hwnd, t.which, &view) && view.bar.pressed == pressed) return;
    ChangeBar(t.hwnd, t.which, [&](Bar& b) { b.pressed = pressed; });
}

// Ends the tracking in progress. `captureGoing`: the capturing window is being destroyed, so it
// is not destroyed here.
void Finish(bool cancelled, bool captureGoing = false) {
    std::unique_ptr<Tracking> t(std::exchange(t_tracking, nullptr));
    if (!t) return;
    KillTimer(t->capture, kRepeatTimer);
    if (!cancelled && GetCapture() == t->capture) ReleaseCapture();
    BarView view;
    bool vertical = ReadBar(t->hwnd, t->which, &view) ? view.vertical : t->which == SB_VERT;
    if (t->part == kThumb) {
        if (!cancelled) Notify(*t, vertical, SB_THUMBPOSITION, t->trackPos);
        ChangeBar(t->hwnd, t->which, [](Bar& b) { b.tracking = false; });
    } else {
        SetPressed(*t, kNowhere);
    }
    Notify(*t, vertical, SB_ENDSCROLL, 0);
    if (t->ownsCapture && !captureGoing) DestroyWindow(t->capture);
}

void MouseMoved(Tracking& t) {
    BarView view;
    if (!ReadBar(t.hwnd, t.which, &view)) return Finish(true);
    Layout l = Measure(view.bar, view.screen, view.vertical, view.enabled);
    if (t.part != kThumb) {
        SetPressed(t, HitPart(l, t.mouse) == t.part ? t.part : kNowhere);
        return;
    }
    int along = view.vertical ? t.mouse.y - view.screen.top : t.mouse.x - view.screen.left;
    int pos = PosFromThumb(view.bar, l, along - t.grab);
    if (pos == t.trackPos) return;
    t.trackPos = pos;
    ChangeBar(t.hwnd, t.which, [&](Bar& b) { b.trackPos = pos; });
    Notify(t, view.vertical, SB_THUMBTRACK, pos);
}

void Repeat(Tracking& t) {
    if (!t.repeating) {
        t.repeating = true;
        SetTimer(t.capture, kRepeatTimer, kRepeatInterval, nullptr);
    }
    BarView view;
    Part now = PartAtMouse(t, &view);
    // A page area stops once the thumb has come under the mouse; an arrow while the mouse is
    // off it.
    if (now != t.part) return;
    SetPressed(t, t.part);
    Notify(t, view.vertical, RequestOf(t.part), 0);
}

}  // namespace

bool StartTracking(HWND hwnd, int which, POINT screen, HWND capture) {
    Finish(true);
    BarView view;
    if (!ReadBar(hwnd, which, &view)) return false;
    Layout l = Measure(view.bar, view.screen, view.vertical, view.enabled);
    // A bar that cannot move ignores presses.
    if (!view.enabled || !Scrolls(view.bar)) return false;
    Part part = HitPart(l, screen);
    if (part == kNowhere) return false;
    if (part == kLineUp && (view.bar.arrows & ESB_DISABLE_LTUP)) return false;
    if (part == kLineDown && (view.bar.arrows & ESB_DISABLE_RTDN)) return false;
    auto t = std::make_unique<Tracking>();
    t->hwnd = hwnd;
    t->which = which;
    t->capture = capture;
    t->ownsCapture = capture != hwnd;
    t->part = part;
    t->mouse = screen;
    t->trackPos = view.bar.pos;
    Tracking& tr = *t;
    t_tracking = t.release();
    SetCapture(capture);
    if (part == kThumb) {
        int along = view.vertical ? screen.y - view.screen.top : screen.x - view.screen.left;
        tr.grab = along - l.thumbStart;
        ChangeBar(hwnd, which, [&](Bar& b) {
            b.tracking = true;
            b.trackPos = b.pos;
        });
        return true;
    }
    SetPressed(tr, part);
    Notify(tr, view.vertical, RequestOf(part), 0);
    if (t_tracking == &tr) SetTimer(capture, kRepeatTimer, kFirstRepeatDelay, nullptr);
    return true;
}

bool TrackingMessage(HWND capture, UINT msg, WPARAM wp, LPARAM lp) {
    Tracking* t = t_tracking;
    if (!t || t->capture != capture) return false;
    switch (msg) {
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP: {
            POINT pt{static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))};
            ClientToScreen(capture, &pt);
            t->mouse = pt;
            MouseMoved(*t);
            if (msg == WM_LBUTTONUP && t_tracking == t) Finish(false);
            return true;
        }
        case WM_TIMER:
            if (wp != kRepeatTimer) return false;
            Repeat(*t);
            return true;
        case WM_CAPTURECHANGED:
            if (reinterpret_cast<HWND>(lp) == capture) return true;
            Finish(true);
            return true;
        case WM_DESTROY:
            // The capturing window goes: the tracking goes with it. The window's own
            // procedure still sees the message.
            Finish(true, true);
            return false;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            return true;
        default:
            return false;
    }
}

bool IsTracking(HWND hwnd, int which) {
    return t_tracking && t_tracking->hwnd == hwnd && t_tracking->which == which;
}

}  // namespace zel::user::scroll

namespace zel::user {

void CancelScrollTracking(HWND hwnd) {
    if (scroll::t_tracking && scroll::t_tracking->hwnd == hwnd) scroll::Finish(true);
}

}  // namespace zel::user
