// Window positions: SetWindowPos with z-order, flags and WM_WINDOWPOSCHANGING/CHANGED,
// ShowWindow, placement, rectangles and coordinate mapping.
#include "paint.h"
#include "queue.h"
#include "remote.h"
#include "zel/process.h"
#include "wm.h"
#include "x11.h"

namespace zel::user {

namespace {

bool SameSize(const RECT& a, const RECT& b) {
    return a.right - a.left == b.right - b.left && a.bottom - a.top == b.bottom - b.top;
}

// Moves the window within its parent's child list, whose front is the top of the z-order. It takes
// no lock itself: the caller must hold it, as SetWindowPos does.
void Restack(Window& w, HWND after) {
    Window* parent = Find(w.parent);
    if (!parent) return;
    auto& v = parent->children;
    v.erase(std::remove(v.begin(), v.end(), w.hwnd), v.end());
    bool topLevel = IsTopLevel(w);
    // The topmost bit is settled before the place is chosen, because the search below reads it.
    // Children never gain or lose it here.
    if (after == HWND_TOPMOST && topLevel) w.exStyle |= WS_EX_TOPMOST;
    if (after == HWND_NOTOPMOST && topLevel) w.exStyle &= ~WS_EX_TOPMOST;
    auto isTopmost = [](HWND h) {
        Window* o = Find(h);
        return o && (o->exStyle & WS_EX_TOPMOST);
    };
    auto pos = v.begin();
    if (after == HWND_BOTTOM) {
        pos = v.end();
    } else if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        // Non-topmost windows go below the topmost ones.
        if (topLevel && !(w.exStyle & WS_EX_TOPMOST))
            while (pos != v.end() && isTopmost(*pos)) ++pos;
    } else {
        // Searched after the window has been taken out, so the place is right for the shortened
        // list: moving A after B in A, B, C first leaves B, C and then gives B, A, C. If after is
        // not in the list, the window goes to the front.
        auto it = std::find(v.begin(), v.end(), after);
        pos = it == v.end() ? v.begin() : it + 1;
    }
    v.insert(pos, w.hwnd);
}

// Fills in the default limits and then lets the window change them through WM_GETMINMAXINFO. The
// lock is released before the message is sent.
void MinMax(HWND hwnd, MINMAXINFO* mmi) {
    DWORD style, exStyle;
    {
        auto guard = Lock();
        Window* w = Find(hwnd);
        if (!w) return;
        style = w->style, exStyle = w->exStyle;
    }
    RECT frame{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // Grows the screen rectangle by the frame, so that a maximized window's client area fills the
    // screen and its borders fall outside. With a border of 4 on every side, a 1920 by 1080 screen
    // gives position -4, -4 and size 1928 by 1088.
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    *mmi = {};
    mmi->ptMaxSize = {frame.right - frame.left, frame.bottom - frame.top};
    mmi->ptMaxPosition = {frame.left, frame.top};
    mmi->ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi->ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    Send(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(mmi));
}

}  // namespace

}  // namespace zel::user

using namespace zel::user;

extern "C" {

// Works in stages: check and snapshot, normalise the request, let the window alter it, compute the
// client area, store the result under one lock, then activate, repaint and report. Handlers run
// between the stages without the lock, so the window is looked up again before anything is
// written.
BOOL WINAPI SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
    WINDOWPOS wp{hwnd, after, x, y, cx, cy, flags};
    RECT oldWindow, oldClient;
    DWORD style;
    bool child;
    {
        auto guard = Lock();
        Window* w = Check(hwnd);
        if (!w) return FALSE;
        if (w->isDesktop) return SetLastError(ERROR_ACCESS_DENIED), FALSE;
        oldWindow = w->rcWindow, oldClient = w->rcClient, style = w->style;
        child = (style & WS_CHILD) != 0;
        // HWND_TOP is null and skips this check. Any other real handle must name a sibling, as the
        // z-order is kept separately in each parent's list.
        if (after && after != HWND_BOTTOM && after != HWND_TOPMOST && after != HWND_NOTOPMOST &&
            !(flags & SWP_NOZORDER)) {
            Window* a = Find(after);
            if (!a) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
            if (a->parent != w->parent) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
        }
    }
    // Flags that change nothing are added, as Windows does, so that WM_WINDOWPOSCHANGED
    // tells exactly what moved.
    if (!(wp.flags & SWP_NOSIZE) && cx == oldWindow.right - oldWindow.left &&
        cy == oldWindow.bottom - oldWindow.top)
        wp.flags |= SWP_NOSIZE;
    if (!(wp.flags & SWP_NOMOVE) && x == oldWindow.left && y == oldWindow.top)
        wp.flags |= SWP_NOMOVE;
    // Showing a visible window or hiding a hidden one is dropped from the flags, so the later
    // steps that test them run only on a real change.
    if ((wp.flags & SWP_SHOWWINDOW) && (style & WS_VISIBLE)) wp.flags &= ~SWP_SHOWWINDOW;
    if ((wp.flags & SWP_HIDEWINDOW) && !(style & WS_VISIBLE)) wp.flags &= ~SWP_HIDEWINDOW;
    // The caller's ignored values are replaced by the current ones, so handlers and the rectangle
    // computed below see true numbers.
    if (wp.flags & SWP_NOSIZE)
        wp.cx = oldWindow.right - oldWindow.left, wp.cy = oldWindow.bottom - oldWindow.top;
    if (wp.flags & SWP_NOMOVE) wp.x = oldWindow.left, wp.y = oldWindow.top;
    // The limits are applied before WM_WINDOWPOSCHANGING is sent, so a handler of that message can
    // still set a size beyond them.
    if (!(wp.flags & SWP_NOSIZE) && ((style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD)))) {
        MINMAXINFO mmi;
        MinMax(hwnd, &mmi);
        wp.cx = std::min<int>(std::max<int>(wp.cx, mmi.ptMinTrackSize.x), mmi.ptMaxTrackSize.x);
        wp.cy = std::min<int>(std::max<int>(wp.cy, mmi.ptMinTrackSize.y), mmi.ptMaxTrackSize.y);
    }
    if (wp.cx < 0) wp.cx = 0;
    if (wp.cy < 0) wp.cy = 0;

    // The handler may edit wp, so from here on the position, size, order and flags are taken from
    // wp and not from the arguments.
    if (!(wp.flags & SWP_NOSENDCHANGING))
        Send(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if (!IsWindow(hwnd)) return FALSE;

    RECT newWindow{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    RECT newClient;
    // The window is asked for its client area only if its size or frame changes. The array goes in
    // as new window, old window and old client, and its first entry comes back as the new client.
    if (!SameSize(newWindow, oldWindow) || (wp.flags & SWP_FRAMECHANGED)) {
        NCCALCSIZE_PARAMS params{};
        params.rgrc[0] = newWindow;
        params.rgrc[1] = oldWindow;
        params.rgrc[2] = oldClient;
        params.lppos = &wp;
        Send(hwnd, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
        newClient = params.rgrc[0];
    } else {
        newClient = oldClient;
        // A pure move carries the client along by the same distance: from 10, 10 to 30, 15 shifts
        // it by 20 and 5.
        OffsetRect(&newClient, newWindow.left - oldWindow.left, newWindow.top - oldWindow.top);
    }
    // Compared again because a handler may have altered the coordinates since the flags were first
    // set. The repainting below and WM_WINDOWPOSCHANGED both depend on them.
    if (SameSize(newWindow, oldWindow) && !(wp.flags & SWP_FRAMECHANGED)) wp.flags |= SWP_NOSIZE;
    if (newWindow.left == oldWindow.left && newWindow.top == oldWindow.top) wp.flags |= SWP_NOMOVE;

    HWND parent;
    bool nowVisible;
    UINT classStyle;
    {
        // Rectangles, z-order and visibility change together under one lock, so no other thread
        // sees a half-moved window. What the later steps need is copied out before the lock is
        // released.
        auto guard = Lock();
        Window* w = Find(hwnd);
        if (!w) return FALSE;
        w->rcWindow = newWindow;
        w->rcClient = newClient;
        if (!(wp.flags & SWP_NOZORDER)) Restack(*w, wp.hwndInsertAfter);
        if (wp.flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
        if (wp.flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
        parent = w->parent;
        nowVisible = (w->style & WS_VISIBLE) != 0;
        classStyle = w->cls->style;
        OnWindowGeometry(*w);
    }

    if (!child) {
        // Showing a top-level window activates it unless SWP_NOACTIVATE is given, and hiding the
        // active one passes activation on. A visible window whose z-order was changed is activated
        // too, which is how BringWindowToTop activates.
        if ((wp.flags & SWP_SHOWWINDOW) && !(wp.flags & SWP_NOACTIVATE)) {
            SetActiveWindow(hwnd);
        } else if ((wp.flags & SWP_HIDEWINDOW) && GetActiveWindow() == hwnd) {
            ActivateOtherWindow(hwnd);
        } else if (!(wp.flags & (SWP_NOACTIVATE | SWP_NOZORDER)) && nowVisible) {
            SetActiveWindow(hwnd);
        }
    } else if ((wp.flags & SWP_HIDEWINDOW)) {
        HWND focus = GetFocus();
        // Focus must not stay in a hidden child or anything inside it, so it moves to the parent.
        if (focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(parent);
    }

    // Repainting: what was uncovered in the parent and what the window now shows.
    if (!(wp.flags & SWP_NOREDRAW)) {
        bool moved = !(wp.flags & SWP_NOMOVE), sized = !(wp.flags & SWP_NOSIZE);
        if (child && ((wp.flags & (SWP_HIDEWINDOW | SWP_SHOWWINDOW)) || moved || sized)) {
            // style is the snapshot from before the change: a child that was hidden until now had
            // covered nothing in the parent.
            if (style & WS_VISIBLE) InvalidateParentArea(parent, oldWindow);
        }
        if (nowVisible) {
            if (wp.flags & (SWP_SHOWWINDOW | SWP_FRAMECHANGED)) {
                RedrawWindow(hwnd, nullptr, nullptr,
                             RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
            } else if (sized) {
                // CS_HREDRAW and CS_VREDRAW ask for a full repaint, each only when its own
                // dimension has changed.
                bool all = ((classStyle & CS_HREDRAW) &&
                            newWindow.right - newWindow.left != oldWindow.right - oldWindow.left) ||
                           ((classStyle & CS_VREDRAW) &&
                            newWindow.bottom - newWindow.top != oldWindow.bottom - oldWindow.top);
                if (all) {
                    RedrawWindow(hwnd, nullptr, nullptr,
                                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
                } else {
                    // Only the newly exposed strips of the client area need painting.
                    RECT client{0, 0, newClient.right - newClient.left,
                                newClient.bottom - newClient.top};
                    // Growing the client from 100 by 50 to 120 by 60 gives a right strip from 100,
                    // 0 to 120, 60 and a bottom strip from 0, 50 to 120, 60. When a side shrinks,
                    // its strip has its edges reversed, counts as empty and is skipped.
                    LONG oldW = oldClient.right - oldClient.left;
                    LONG oldH = oldClient.bottom - oldClient.top;
                    RECT right{oldW, 0, client.right, client.bottom};
                    RECT bottom{0, oldH, client.right, client.bottom};
                    if (!IsRectEmpty(&right)) InvalidateRect(hwnd, &right, TRUE);
                    if (!IsRectEmpty(&bottom)) InvalidateRect(hwnd, &bottom, TRUE);
                    InvalidateFrame(hwnd);
                }
            } else if (moved && child) {
                RedrawWindow(hwnd, nullptr, nullptr,
                             RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
            }
        }
    }

    // Frames and backgrounds are painted at once unless the caller defers them; the client
    // areas get WM_PAINT through the queue.
    if (!(wp.flags & (SWP_DEFERERASE | SWP_NOREDRAW))) {
        // A child that has just been hidden can't paint the area it left, so the parent erases it.
        if (child && (style & WS_VISIBLE) && !nowVisible)
            RedrawWindow(parent, nullptr, nullptr, RDW_ERASENOW | RDW_ALLCHILDREN);
        if (nowVisible) RedrawWindow(hwnd, nullptr, nullptr, RDW_ERASENOW | RDW_ALLCHILDREN);
    }
    if (!child) PresentWindowChanged(hwnd);
    // Sent last, when the stored state already matches what wp reports.
    Send(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
    return TRUE;
}

// Leaves z-order and activation alone. With repaint FALSE, SetWindowPos skips both the
// invalidation and the immediate erasing.
BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int cx, int cy, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, cx, cy,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL WINAPI BringWindowToTop(HWND hwnd) {
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Returns whether the window was visible before, not whether the call worked. Each command becomes
// a style change where one is needed, followed by a SetWindowPos call that does the moving,
// showing and activation.
BOOL WINAPI ShowWindow(HWND hwnd, int cmd) {
    // A handle not found in this process but known to remote is passed on there.
    if (!Find(hwnd) && remote::Lookup(hwnd)) return remote::Show(hwnd, cmd);
    DWORD style;
    RECT window;
    bool child;
    {
        auto guard = Lock();
        Window* w = Check(hwnd);
        if (!w) return FALSE;
        style = w->style;
        window = w->rcWindow;
        child = (style & WS_CHILD) != 0;
        // The first call records the current rectangle, so that a later restore has one to return
        // to even if the window was created minimized or maximized.
        if (!w->placementSet) {
            w->placement.rcNormalPosition = window;
            w->placementSet = true;
        }
    }
    bool wasVisible = (style & WS_VISIBLE) != 0;
    if (cmd < 0 || cmd > SW_MAX) {
        SetLastError(ERROR_INVALID_SHOWWIN_COMMAND);
        return FALSE;
    }
    // SW_SHOWDEFAULT shows the window as the program's starter asked in its STARTUPINFO.
    if (cmd == SW_SHOWDEFAULT) cmd = zel::process::StartupShowCommand();
    // Children are neither activated nor restacked by being shown.
    UINT noActivate = child ? SWP_NOACTIVATE | SWP_NOZORDER : 0;
    switch (cmd) {
        case SW_HIDE:
            // Hiding a hidden window sends no messages.
            if (!wasVisible) return FALSE;
            Send(hwnd, WM_SHOWWINDOW, FALSE, 0);
            SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER |
                             (GetActiveWindow() == hwnd ? 0 : SWP_NOACTIVATE));
            return TRUE;
        case SW_SHOWMAXIMIZED: {
            if (!wasVisible) Send(hwnd, WM_SHOWWINDOW, TRUE, 0);
            MINMAXINFO mmi;
            MinMax(hwnd, &mmi);
            {
                auto guard = Lock();
                Window* w = Find(hwnd);
                if (!w) return FALSE;
                // The normal rectangle is saved only when coming from the normal state. Going from
                // minimized to maximized keeps the earlier one, which would otherwise be
                // overwritten by the minimized rectangle.
                if (!(w->style & (WS_MAXIMIZE | WS_MINIMIZE)))
                    w->placement.rcNormalPosition = window;
                w->style = (w->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
            }
            // SWP_FRAMECHANGED makes SetWindowPos ask for the client area again even if the size
            // happens to stay the same, since the style has changed.
            SetWindowPos(hwnd, HWND_TOP, mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxSize.x,
                         mmi.ptMaxSize.y, SWP_SHOWWINDOW | SWP_FRAMECHANGED | noActivate);
            return wasVisible;
        }
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
        case SW_FORCEMINIMIZE: {
            if (!wasVisible) Send(hwnd, WM_SHOWWINDOW, TRUE, 0);
            {
                auto guard = Lock();
                Window* w = Find(hwnd);
                if (!w) return FALSE;
                if (!(w->style & (WS_MAXIMIZE | WS_MINIMIZE)))
                    w->placement.rcNormalPosition = window;
                w->style = (w->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
            }
            int cx = GetSystemMetrics(SM_CXMINIMIZED), cy = GetSystemMetrics(SM_CYMINIMIZED);
            // Puts the minimized window in the bottom left corner: with a height of 30 on a screen
            // 1080 high, y is 1050.
            int y = GetSystemMetrics(SM_CYSCREEN) - cy;
            SetWindowPos(hwnd, nullptr, 0, y, cx, cy,
                         SWP_SHOWWINDOW | SWP_FRAMECHANGED | SWP_NOZORDER |
                             (cmd == SW_SHOWMINIMIZED ? noActivate : SWP_NOACTIVATE));
            // Of the minimizing commands, only SW_MINIMIZE hands activation to another window
            // here.
            if (cmd == SW_MINIMIZE && GetActiveWindow() == hwnd) ActivateOtherWindow(hwnd);
            return wasVisible;
        }
        default: {
            // Tests the style from before the call. SW_SHOW is not among the restoring commands,
            // so a minimized window shown with it stays minimized.
            bool restore = (style & (WS_MINIMIZE | WS_MAXIMIZE)) &&
                           (cmd == SW_SHOWNORMAL || cmd == SW_RESTORE || cmd == SW_SHOWNOACTIVATE ||
                            cmd == SW_SHOWDEFAULT);
            UINT activate = (cmd == SW_SHOWNA || cmd == SW_SHOWNOACTIVATE) ? SWP_NOACTIVATE : 0;
            if (restore) {
                RECT normal;
                {
                    auto guard = Lock();
                    Window* w = Find(hwnd);
                    if (!w) return FALSE;
                    w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
                    normal = w->placement.rcNormalPosition;
                }
                if (!wasVisible) Send(hwnd, WM_SHOWWINDOW, TRUE, 0);
                SetWindowPos(hwnd, HWND_TOP, normal.left, normal.top, normal.right - normal.left,
                             normal.bottom - normal.top,
                             SWP_SHOWWINDOW | SWP_FRAMECHANGED | activate | noActivate);
                return wasVisible;
            }
            // A window already visible and not being restored needs no move or messages, at most
            // activation.
            if (wasVisible) {
                if (!child && !activate && cmd != SW_SHOWNA) SetActiveWindow(hwnd);
                return TRUE;
            }
            Send(hwnd, WM_SHOWWINDOW, TRUE, 0);
            // Shows the window where it is. The two commands that don't activate also leave its
            // z-order alone.
            SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0,
                         SWP_SHOWWINDOW | SWP_NOSIZE | SWP_NOMOVE | activate | noActivate |
                             ((cmd == SW_SHOWNA || cmd == SW_SHOWNOACTIVATE) ? SWP_NOZORDER : 0));
            return FALSE;
        }
    }
}

BOOL WINAPI GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp) {
    auto guard = Lock();
    Window* w = Check(hwnd);
    if (!w) return FALSE;
    if (!wp) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    wp->length = sizeof(*wp);
    wp->flags = 0;
    // Hidden is tested first, so a hidden window reports SW_HIDE even if it is also minimized or
    // maximized.
    wp->showCmd = !(w->style & WS_VISIBLE)   ? SW_HIDE
                  : (w->style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                  : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                             : SW_SHOWNORMAL;
    wp->ptMinPosition = {-1, -1};
    wp->ptMaxPosition = {-1, -1};
    // The saved rectangle counts only while the window is minimized or maximized. Otherwise the
    // current one is given, as the window may have moved since the saving.
    wp->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) && w->placementSet
                               ? w->placement.rcNormalPosition
                               : w->rcWindow;
    return TRUE;
}

// Stores the normal rectangle first and calls ShowWindow last, because a restore there reads the
// stored value. The length field must match the structure's size exactly.
BOOL WINAPI SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp) {
    if (!Check(hwnd)) return FALSE;
    if (!wp || wp->length != sizeof(*wp)) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    bool normal;
    {
        auto guard = Lock();
        Window* w = Find(hwnd);
        w->placement.rcNormalPosition = wp->rcNormalPosition;
        w->placementSet = true;
        normal = !(w->style & (WS_MINIMIZE | WS_MAXIMIZE));
    }
    const RECT& r = wp->rcNormalPosition;
    // A minimized or maximized window is not moved now: the new rectangle takes effect when it is
    // restored.
    if (normal)
        SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hwnd, static_cast<int>(wp->showCmd));
    return TRUE;
}

// A child's stored rectangle is relative to its parent's client area, so it has to be converted to
// screen coordinates.
BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rc) {
    auto guard = Lock();
    Window* w = Check(hwnd);
    if (!w || !rc) return FALSE;
    *rc = ScreenWindowRect(*w);
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rc) {
    auto guard = Lock();
    Window* w = Check(hwnd);
    if (!w || !rc) return FALSE;
    *rc = {0, 0, w->rcClient.right - w->rcClient.left, w->rcClient.bottom - w->rcClient.top};
    return TRUE;
}

// Takes a client rectangle and grows it in place to the window rectangle that would surround it.
BOOL WINAPI AdjustWindowRectEx(LPRECT rc, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rc) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    // The frame is the difference between a window rectangle and the client it leaves.
    RECT probe{0, 0, 10000, 10000};
    RECT client = ClientFromWindow(probe, style, exStyle, menu);
    // If the probe leaves a client from 4, 23 to 9996, 9996, the frame is 4 wide at the left,
    // right and bottom and 23 high at the top, so 0, 0, 200, 100 becomes -4, -23, 204, 104.
    rc->left -= client.left;
    rc->top -= client.top;
    rc->right += probe.right - client.right;
    rc->bottom += probe.bottom - client.bottom;
    return TRUE;
}

BOOL WINAPI AdjustWindowRect(LPRECT rc, DWORD style, BOOL menu) {
    return AdjustWindowRectEx(rc, style, menu, 0);
}

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT pt) {
    auto guard = Lock();
    Window* w = Check(hwnd);
    if (!w || !pt) return FALSE;
    POINT o = ClientOrigin(*w);
    pt->x += o.x, pt->y += o.y;
    return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT pt) {
    auto guard = Lock();
    Window* w = Check(hwnd);
    if (!w || !pt) return FALSE;
    POINT o = ClientOrigin(*w);
    pt->x -= o.x, pt->y -= o.y;
    return TRUE;
}

// Shifts the points by the difference between the two client origins. A null or desktop handle
// stands for the screen, with its origin at 0, 0. Both handles are checked before any point is
// changed.
int WINAPI MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT count) {
    auto guard = Lock();
    POINT a{0, 0}, b{0, 0};
    if (from && from != Desktop()) {
        Window* w = Check(from);
        if (!w) return 0;
        a = ClientOrigin(*w);
    }
    if (to && to != Desktop()) {
        Window* w = Check(to);
        if (!w) return 0;
        b = ClientOrigin(*w);
    }
    // From an origin of 100, 50 to one of 30, 20 the shift is 70, 30, so the point 5, 5 becomes
    // 75, 35.
    LONG dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; i < count; ++i) pts[i].x += dx, pts[i].y += dy;
    // Windows that share an origin give a result of 0, the same as a failure, so the error is
    // cleared to let the caller tell them apart.
    SetLastError(0);
    return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

// Goes down from the desktop one level at a time, taking the first visible window in z-order that
// contains the point. The result is the deepest window reached, or null if no window is there.
HWND WINAPI WindowFromPoint(POINT pt) {
    auto guard = Lock();
    HWND found = nullptr;
    Window* level = Find(Desktop());
    while (level) {
        Window* next = nullptr;
        for (HWND h : level->children) {
            Window* c = Find(h);
            if (!c || !(c->style & WS_VISIBLE)) continue;
            RECT r = ScreenWindowRect(*c);
            if (!PtInRect(&r, pt)) continue;
            // A disabled child is passed over in favour of its parent, while a disabled window
            // without WS_CHILD is itself the result. Either way the search ends, and siblings
            // lying underneath are not tried.
            if (c->style & WS_DISABLED) {
                if (!(c->style & WS_CHILD)) found = c->hwnd;
                next = nullptr;
                level = nullptr;
                break;
            }
            next = c;
            break;
        }
        if (!next) break;
        found = next->hwnd;
        RECT client = ScreenClientRect(*next);
        // A point on the frame belongs to the window itself, as children lie within the client
        // area.
        if (!PtInRect(&client, pt)) break;
        level = next;
    }
    return found;
}

// Looks only one level deep and does not test styles, so hidden and disabled children are found
// too. The point is in the parent's client coordinates, like the children's stored rectangles.
// Outside the client area the result is null, and where no child lies it is the parent.
HWND WINAPI ChildWindowFromPoint(HWND parent, POINT pt) {
    auto guard = Lock();
    Window* p = Check(parent);
    if (!p) return nullptr;
    RECT client{0, 0, p->rcClient.right - p->rcClient.left, p->rcClient.bottom - p->rcClient.top};
    if (!PtInRect(&client, pt)) return nullptr;
    for (HWND h : p->children) {
        Window* c = Find(h);
        if (c && PtInRect(&c->rcWindow, pt)) return h;
    }
    return parent;
}

}  // extern "C"
