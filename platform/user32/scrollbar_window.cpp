// The scroll bars of a window's frame and the scroll bar functions of the API. A frame bar's
// values live with the window from the first call that sets them (or from the first look at a
// window made with WS_HSCROLL/WS_VSCROLL); setting a range shows the bar when it can scroll and
// hides it when it cannot, unless SIF_DISABLENOSCROLL asks for a disabled bar instead.
// Control bars (SB_CTL) are reached through their SBM_ messages.
#include <cstdint>

#include "frame.h"
#include "scrollbar.h"

namespace zel::user::scroll {

namespace {

// Anything but SB_VERT gives WS_HSCROLL, so callers rule out SB_CTL and SB_BOTH before they get
// here.
DWORD StyleBit(int which) {
    return which == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
}

// Lock held. A window made with frame bars starts with the range 0..100.
WindowBars* BarsOf(Window& w, bool create) {
    // Without `create`, a window that has neither style bit nor earlier values yields null, which
    // FrameValues turns into ERROR_NO_SCROLLBARS.
    if (!w.scrollBars && (create || (w.style & (WS_HSCROLL | WS_VSCROLL))))
        w.scrollBars = std::make_shared<WindowBars>();
    return w.scrollBars.get();
}

// The two values accepted here are also the indexes into WindowBars::bar, so this test has to come
// before any indexing with a caller's number.
bool FrameBar(int which) {
    return which == SB_HORZ || which == SB_VERT;
}

// Adds or removes frame bars; the window is framed again so that its client area follows.
void ShowFrameBars(HWND hwnd, DWORD bits, bool show) {
    bool changed;
    {
        // The lock covers only the style change. SetWindowPos below sends messages to the window,
        // so it has to run after the guard is gone.
        auto guard = Lock();
        Window* w = Find(hwnd);
        if (!w) return;
        BarsOf(*w, true);
        DWORD old = w->style;
        w->style = show ? old | bits : old & ~bits;
        changed = old != w->style;
    }
    // Asking for a state the window already has stops here, which spares it a needless reframing.
    if (changed)
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Draws one frame bar now, when it is shown.
void DrawFrameBar(HWND hwnd, int which) {
    RECT r;
    Bar b;
    {
        // Position and values are copied under the lock and drawn from the copies after it is
        // released. A bar without its style bit, or in a window that cannot be seen, is skipped.
        auto guard = Lock();
        Window* w = Find(hwnd);
        if (!w || !w->scrollBars || !(w->style & StyleBit(which)) || !IsReallyVisible(*w)) return;
        FrameParts p = Parts(*w);
        r = which == SB_VERT ? p.vscroll : p.hscroll;
        b = w->scrollBars->bar[which];
    }
    if (HDC hdc = GetWindowDC(hwnd)) {
        Draw(hdc, b, r, which == SB_VERT, true, GetSysColorBrush(COLOR_SCROLLBAR));
        ReleaseDC(hwnd, hdc);
    }
}

// Stores the values first, then decides what the screen needs: reframing when the bar has to
// appear or go, otherwise at most a redraw of the bar. The result is the position Apply returns,
// or 0 for a bad window.
int SetFrameInfo(HWND hwnd, int which, const SCROLLINFO& si, bool redraw) {
    bool could, can, shown;
    int pos;
    {
        auto guard = Lock();
        Window* w = Check(hwnd);
        if (!w) return 0;
        Bar& b = BarsOf(*w, true)->bar[which];
        could = Scrolls(b);
        pos = Apply(b, si);
        can = Scrolls(b);
        shown = (w->style & StyleBit(which)) != 0;
    }
    // A call that sets only the position never shows or hides the bar.
    if (si.fMask & (SIF_RANGE | SIF_PAGE)) {
        if (si.fMask & SIF_DISABLENOSCROLL) {
            // The arrows are rewritten only when the ability to scroll flipped or the bar is about
            // to appear. Otherwise a state set through EnableScrollBar survives repeated range
            // updates.
            if (could != can || !shown) {
                UINT arrows = can ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH;
                auto guard = Lock();
                // The lock was dropped in between, so the window is looked up again and may be
                // gone.
                if (Window* w = Find(hwnd)) w->scrollBars->bar[which].arrows = arrows;
            }
            if (!shown) {
                ShowFrameBars(hwnd, StyleBit(which), true);
                return pos;
            }
        } else if (can != shown) {
            // A hidden bar that can now scroll is shown and a shown one that cannot is hidden.
            // When both agree, the code falls through to the plain redraw.
            ShowFrameBars(hwnd, StyleBit(which), can);
            return pos;
        }
    }
    if (redraw) DrawFrameBar(hwnd, which);
    return pos;
}

// Lock held. The frame bar values of a window, or null with the last error set.
Bar* FrameValues(HWND hwnd, int which) {
    // The pointer returned leads into the window's own values, so it may be used only until the
    // caller's guard ends.
    Window* w = Check(hwnd);
    if (!w) return nullptr;
    if (!FrameBar(which) || !BarsOf(*w, false)) {
        SetLastError(ERROR_NO_SCROLLBARS);
        return nullptr;
    }
    return &w->scrollBars->bar[which];
}

// `both` admits SB_BOTH, which only ShowScrollBar and EnableScrollBar can handle. SB_CTL passes
// too, so every caller branches on it before touching frame values.
bool CheckWindowAndBar(HWND hwnd, int which, bool both) {
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    if (which == SB_HORZ || which == SB_VERT || which == SB_CTL || (both && which == SB_BOTH))
        return true;
    SetLastError(ERROR_NO_SCROLLBARS);
    return false;
}

}  // namespace

// Takes a snapshot of a shown frame bar. On false, `out` is left untouched.
bool ReadWindowBar(HWND hwnd, int which, BarView* out) {
    auto guard = Lock();
    Window* w = Find(hwnd);
    if (!w || !FrameBar(which) || !(w->style & StyleBit(which)) || !BarsOf(*w, false)) return false;
    FrameParts p = Parts(*w);
    RECT r = which == SB_VERT ? p.vscroll : p.hscroll;
    RECT win = ScreenWindowRect(*w);
    // Parts are relative to the window's corner, while the mouse is tracked in screen coordinates.
    // A bar at x 180 in a window at x 500 ends up at 680.
    OffsetRect(&r, win.left, win.top);
    out->bar = w->scrollBars->bar[which];
    out->screen = r;
    out->vertical = which == SB_VERT;
    out->enabled = true;
    return true;
}

// `change` runs with the lock held, so it should do no more than edit the Bar. The bar is redrawn
// afterwards even if nothing was altered.
void ChangeWindowBar(HWND hwnd, int which, const std::function<void(Bar&)>& change) {
    {
        auto guard = Lock();
        Window* w = Find(hwnd);
        if (!w || !FrameBar(which) || !BarsOf(*w, false)) return;
        change(w->scrollBars->bar[which]);
    }
    DrawFrameBar(hwnd, which);
}

}  // namespace zel::user::scroll

namespace zel::user {

void DrawWindowScrollBars(HWND hwnd, HDC hdc, const RECT& vscroll, const RECT& hscroll) {
    scroll::Bar bars[2];
    {
        auto guard = Lock();
        Window* w = Find(hwnd);
        if (!w) return;
        // A window without values leaves the default-made bars in place. Copies are taken so that
        // no drawing happens under the lock.
        if (scroll::WindowBars* b = scroll::BarsOf(*w, false)) {
            bars[0] = b->bar[0];
            bars[1] = b->bar[1];
        }
    }
    HBRUSH page = GetSysColorBrush(COLOR_SCROLLBAR);
    // An empty rectangle means that this bar is not part of the frame.
    if (!IsRectEmpty(&vscroll)) scroll::Draw(hdc, bars[SB_VERT], vscroll, true, true, page);
    if (!IsRectEmpty(&hscroll)) scroll::Draw(hdc, bars[SB_HORZ], hscroll, false, true, page);
}

void TrackWindowScrollBar(HWND hwnd, int which, POINT screen) {
    // A hidden message-only window takes the mouse for the bar, so that the window's own
    // procedure never has to pass mouse messages on while the button is held.
    HWND tracker = CreateWindowExW(0, u"ZelScrollTracker", u"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                   nullptr, nullptr, nullptr);
    if (!tracker) return;
    // Once StartTracking succeeds, the tracking owns the window and destroys it when it ends,
    // possibly before this call returns. Only after a refusal is it still ours to destroy.
    if (!scroll::StartTracking(hwnd, which, screen, tracker)) DestroyWindow(tracker);
}

namespace {

LRESULT CALLBACK TrackerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // WM_DESTROY ends the tracking but comes back as not handled, so the default procedure still
    // gets it.
    if (scroll::TrackingMessage(hwnd, msg, wp, lp)) return 0;
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// The variable exists for its initializer, which registers the class during static initialization.
const bool registered =
    AddSystemClass({u"ZelScrollTracker", TrackerProc, 0, 0, 0, nullptr, nullptr});

}  // namespace

}  // namespace zel::user

using namespace zel::user;
using namespace zel::user::scroll;

extern "C" {

int WINAPI SetScrollInfo(HWND hwnd, int nBar, LPCSCROLLINFO lpsi, BOOL redraw) {
    if (!CheckWindowAndBar(hwnd, nBar, false)) return 0;
    if (nBar == SB_CTL)
        return static_cast<int>(
            SendMessageW(hwnd, SBM_SETSCROLLINFO, redraw, reinterpret_cast<LPARAM>(lpsi)));
    if (!ValidInfo(lpsi)) return 0;
    return SetFrameInfo(hwnd, nBar, *lpsi, redraw != FALSE);
}

BOOL WINAPI GetScrollInfo(HWND hwnd, int nBar, LPSCROLLINFO lpsi) {
    if (!CheckWindowAndBar(hwnd, nBar, false)) return FALSE;
    if (nBar == SB_CTL)
        return static_cast<BOOL>(
            SendMessageW(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(lpsi)));
    if (!ValidInfo(lpsi)) return FALSE;
    // Held until Fill has finished, because `b` points into the window's values.
    auto guard = Lock();
    Bar* b = FrameValues(hwnd, nBar);
    return b && Fill(*b, lpsi);
}

int WINAPI SetScrollPos(HWND hwnd, int nBar, int nPos, BOOL redraw) {
    if (!CheckWindowAndBar(hwnd, nBar, false)) return 0;
    if (nBar == SB_CTL) return static_cast<int>(SendMessageW(hwnd, SBM_SETPOS, nPos, redraw));
    int old;
    {
        auto guard = Lock();
        Window* w = Find(hwnd);
        if (!w) return 0;
        // SetFrameInfo returns the position after the change, while this function reports the one
        // before it, so that is read first.
        old = BarsOf(*w, true)->bar[nBar].pos;
    }
    SCROLLINFO si{sizeof(si), SIF_POS, 0, 0, 0, nPos, 0};
    SetFrameInfo(hwnd, nBar, si, redraw != FALSE);
    return old;
}

int WINAPI GetScrollPos(HWND hwnd, int nBar) {
    if (!CheckWindowAndBar(hwnd, nBar, false)) return 0;
    if (nBar == SB_CTL) return static_cast<int>(SendMessageW(hwnd, SBM_GETPOS, 0, 0));
    auto guard = Lock();
    Bar* b = FrameValues(hwnd, nBar);
    // 0 can be a real position or a failure; in the failure case FrameValues has set the last
    // error.
    return b ? b->pos : 0;
}

BOOL WINAPI SetScrollRange(HWND hwnd, int nBar, int nMinPos, int nMaxPos, BOOL redraw) {
    if (!CheckWindowAndBar(hwnd, nBar, false)) return FALSE;
    // Computed in 64 bits because the difference may not fit an int: -2000000000 to 2000000000
    // spans 4000000000, which is above 0x7FFFFFFF and is refused. A reversed range gives a
    // negative span and is refused too.
    int64_t span = static_cast<int64_t>(nMaxPos) - nMinPos;
    if (span < 0 || span > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_SCROLLBAR_RANGE);
        return FALSE;
    }
    if (nBar == SB_CTL) {
        SendMessageW(hwnd, redraw ? SBM_SETRANGEREDRAW : SBM_SETRANGE, nMinPos, nMaxPos);
        return TRUE;
    }
    SCROLLINFO si{sizeof(si), SIF_RANGE, nMinPos, nMaxPos, 0, 0, 0};
    SetFrameInfo(hwnd, nBar, si, redraw != FALSE);
    return TRUE;
}

BOOL WINAPI GetScrollRange(HWND hwnd, int nBar, LPINT lpMinPos, LPINT lpMaxPos) {
    if (!lpMinPos || !lpMaxPos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpMinPos = *lpMaxPos = 0;
    if (!CheckWindowAndBar(hwnd, nBar, false)) return FALSE;
    if (nBar == SB_CTL) {
        SendMessageW(hwnd, SBM_GETRANGE, reinterpret_cast<WPARAM>(lpMinPos),
                     reinterpret_cast<LPARAM>(lpMaxPos));
        return TRUE;
    }
    // The outputs were zeroed before the window was checked, so a failure from here on leaves 0
    // and 0 in them.
    auto guard = Lock();
    Bar* b = FrameValues(hwnd, nBar);
    if (!b) return FALSE;
    *lpMinPos = b->min;
    *lpMaxPos = b->max;
    return TRUE;
}

BOOL WINAPI ShowScrollBar(HWND hwnd, int wBar, BOOL show) {
    if (!CheckWindowAndBar(hwnd, wBar, true)) return FALSE;
    if (wBar == SB_CTL) {
        ShowWindow(hwnd, show ? SW_SHOW : SW_HIDE);
        return TRUE;
    }
    // Both bits go in one call, so SB_BOTH reframes the window once.
    DWORD bits = wBar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL) : StyleBit(wBar);
    ShowFrameBars(hwnd, bits, show != FALSE);
    return TRUE;
}

BOOL WINAPI EnableScrollBar(HWND hwnd, UINT wSBflags, UINT wArrows) {
    int which = static_cast<int>(wSBflags);
    if (!CheckWindowAndBar(hwnd, which, true)) return FALSE;
    if (which == SB_CTL)
        return static_cast<BOOL>(SendMessageW(hwnd, SBM_ENABLE_ARROWS, wArrows, 0));
    bool changed[2] = {false, false};
    {
        auto guard = Lock();
        Window* w = Find(hwnd);
        if (!w) return FALSE;
        WindowBars* bars = BarsOf(*w, true);
        for (int i : {SB_HORZ, SB_VERT}) {
            if (which != SB_BOTH && which != i) continue;
            // Only the two disable bits are kept, and a clear bit enables its arrow.
            UINT arrows = wArrows & ESB_DISABLE_BOTH;
            changed[i] = bars->bar[i].arrows != arrows;
            bars->bar[i].arrows = arrows;
        }
    }
    for (int i : {SB_HORZ, SB_VERT})
        if (changed[i]) DrawFrameBar(hwnd, i);
    // TRUE means that a state really changed; repeating the same call returns FALSE.
    return changed[0] || changed[1];
}

}  // extern "C"
