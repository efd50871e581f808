// The "ScrollBar" control: a bar of its own (SBS_HORZ/SBS_VERT) or a size box, driven by its
// SBM_ messages, the mouse and, with the focus, the keyboard. It reports to its parent with
// WM_HSCROLL/WM_VSCROLL carrying its own handle in lParam, and asks the parent for the page
// brush with WM_CTLCOLORSCROLLBAR.
#include <memory>

#include "scrollbar.h"

namespace zel::user::scroll {

namespace {

// Per-window state. ScrollBarProc allocates it on WM_NCCREATE, keeps the pointer in the window's
// extra bytes at offset 0 and deletes it on WM_NCDESTROY.
struct Control {
    Bar bar;
};

LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Valid only for windows of this class, since another class may keep anything at offset 0. Callers
// must handle null, which it gives once WM_NCDESTROY has cleared the slot.
Control* StateOf(HWND hwnd) {
    return reinterpret_cast<Control*>(GetWindowLongPtrW(hwnd, 0));
}

DWORD StyleOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
}

bool IsSizeBox(DWORD style) {
    return style & (SBS_SIZEBOX | SBS_SIZEGRIP);
}

// UpdateWindow paints before returning, so the change is visible at once, and the parent is asked
// for its brush during this call.
void Redraw(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
}

// The control only reports the request and leaves its own position alone; the parent answers by
// setting a new one. The position half of wParam is 0 here.
void NotifyParent(HWND hwnd, UINT code) {
    HWND parent = GetParent(hwnd);
    if (!parent) return;
    UINT msg = (StyleOf(hwnd) & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
    Send(parent, msg, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(hwnd));
}

// The thickness the alignment styles give the control inside the rectangle it was made with.
void Align(HWND hwnd, const CREATESTRUCTW& cs) {
    DWORD style = cs.style;
    int x = cs.x, y = cs.y, cx = cs.cx, cy = cs.cy;
    int thickX = GetSystemMetrics(SM_CXVSCROLL), thickY = GetSystemMetrics(SM_CYHSCROLL);
    // The left and right alignment styles share these bits with top and bottom, so one pair of
    // tests serves both orientations. A vertical bar at x 10, 100 wide, aligned last with a
    // thickness of 17, ends up at x 93.
    bool first = style & SBS_TOPALIGN, last = style & SBS_BOTTOMALIGN;
    if (!first && !last) return;
    if (IsSizeBox(style)) {
        if (last) x += cx - thickX, y += cy - thickY;
        cx = thickX, cy = thickY;
    } else if (style & SBS_VERT) {
        if (last) x += cx - thickX;
        cx = thickX;
    } else {
        if (last) y += cy - thickY;
        cy = thickY;
    }
    MoveWindow(hwnd, x, y, cx, cy, FALSE);
}

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    if (!hdc) return;
    RECT rc;
    GetClientRect(hwnd, &rc);
    DWORD style = StyleOf(hwnd);
    if (IsSizeBox(style)) {
        DrawSizeGrip(hdc, rc, true);
    } else if (Control* c = StateOf(hwnd)) {
        HWND parent = GetParent(hwnd);
        HBRUSH brush = nullptr;
        // The parent may supply the page brush. It is not deleted here, and a null answer or a
        // missing parent falls back to the system colour.
        if (parent)
            brush = reinterpret_cast<HBRUSH>(Send(parent, WM_CTLCOLORSCROLLBAR,
                                                  reinterpret_cast<WPARAM>(hdc),
                                                  reinterpret_cast<LPARAM>(hwnd)));
        if (!brush) brush = GetSysColorBrush(COLOR_SCROLLBAR);
        Draw(hdc, c->bar, rc, (style & SBS_VERT) != 0, IsWindowEnabled(hwnd), brush);
    }
    EndPaint(hwnd, &ps);
}

// Applies a SCROLLINFO to the control; a range that stops scrolling under SIF_DISABLENOSCROLL
// disables both arrows, and one that scrolls again enables them.
int SetInfo(HWND hwnd, Control& c, const SCROLLINFO& si, bool redraw) {
    // Arrows change only when scrollability flips, so a state set through SBM_ENABLE_ARROWS
    // survives updates that leave it as it was. For 0 to 99, raising the page from 10 to 100 flips
    // it and disables both.
    bool could = Scrolls(c.bar);
    int pos = Apply(c.bar, si);
    bool can = Scrolls(c.bar);
    if ((si.fMask & SIF_DISABLENOSCROLL) && (si.fMask & (SIF_RANGE | SIF_PAGE)) && could != can)
        c.bar.arrows = can ? ESB_ENABLE_BOTH : ESB_DISABLE_BOTH;
    if (redraw) Redraw(hwnd);
    return pos;
}

// Both arrow key pairs work in either orientation. Unknown keys give ~0u because 0 is already
// SB_LINEUP.
UINT KeyRequest(WPARAM vk) {
    switch (vk) {
        case VK_UP:
        case VK_LEFT:
            return SB_LINEUP;
        case VK_DOWN:
        case VK_RIGHT:
            return SB_LINEDOWN;
        case VK_PRIOR:
            return SB_PAGEUP;
        case VK_NEXT:
            return SB_PAGEDOWN;
        case VK_HOME:
            return SB_TOP;
        case VK_END:
            return SB_BOTTOM;
        default:
            return ~0u;
    }
}

// Cases that return have consumed the message; those that break go on to DefWindowProcW.
LRESULT Message(HWND hwnd, Control& c, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE:
            Align(hwnd, *reinterpret_cast<CREATESTRUCTW*>(lp));
            return 0;
        case WM_PAINT:
            Paint(hwnd);
            return 0;
        case WM_ERASEBKGND:
            return 1;  // painting covers every pixel
        case WM_ENABLE:
        case WM_SIZE:
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_GETDLGCODE:
            // Keeps a dialog from using the arrow keys to move the focus, so they arrive here as
            // WM_KEYDOWN.
            return DLGC_WANTARROWS;
        case WM_LBUTTONDOWN:
        // The class has CS_DBLCLKS, so the second of two quick presses arrives as a double click.
        // Treating it as a press keeps fast clicking on an arrow from losing steps.
        case WM_LBUTTONDBLCLK: {
            if (IsSizeBox(StyleOf(hwnd))) return 0;
            if (StyleOf(hwnd) & WS_TABSTOP) SetFocus(hwnd);
            // The SHORT casts keep the sign of the coordinates, and tracking expects a screen
            // point.
            POINT pt{static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))};
            ClientToScreen(hwnd, &pt);
            StartTracking(hwnd, SB_CTL, pt, hwnd);
            return 0;
        }
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
        case WM_TIMER:
        case WM_CAPTURECHANGED:
        case WM_DESTROY:
            // WM_DESTROY is offered to the tracking too, while the Control still exists;
            // WM_NCDESTROY frees it later.
            if (TrackingMessage(hwnd, msg, wp, lp)) return 0;
            break;
        case WM_KEYDOWN:
        case WM_KEYUP: {
            UINT code = KeyRequest(wp);
            if (code == ~0u || IsSizeBox(StyleOf(hwnd))) break;
            // A held key repeats WM_KEYDOWN and so repeats the request; its release sends
            // SB_ENDSCROLL.
            NotifyParent(hwnd, msg == WM_KEYDOWN ? code : SB_ENDSCROLL);
            return 0;
        }
        case SBM_SETPOS: {
            int old = c.bar.pos;
            SCROLLINFO si{sizeof(si), SIF_POS, 0, 0, 0, static_cast<int>(wp), 0};
            // The requested position is clamped by Apply, and the sender gets the previous one
            // back.
            SetInfo(hwnd, c, si, lp != 0);
            return old;
        }
        case SBM_GETPOS:
            return c.bar.pos;
        case SBM_SETRANGE:
        case SBM_SETRANGEREDRAW: {
            int old = c.bar.pos;
            SCROLLINFO si{sizeof(si), SIF_RANGE, static_cast<int>(wp), static_cast<int>(lp), 0,
                          0,          0};
            int pos = SetInfo(hwnd, c, si, msg == SBM_SETRANGEREDRAW);
            // The old position is returned only if the new range forced it to move. With no page,
            // position 80 and a new range of 0 to 50, the bar goes to 50 and the result is 80.
            return pos != old ? old : 0;
        }
        case SBM_GETRANGE:
            if (wp) *reinterpret_cast<LPINT>(wp) = c.bar.min;
            if (lp) *reinterpret_cast<LPINT>(lp) = c.bar.max;
            return 0;
        case SBM_ENABLE_ARROWS: {
            // Bits other than the two arrow bits are dropped. Asking for the present state returns
            // FALSE without a redraw.
            UINT arrows = static_cast<UINT>(wp) & ESB_DISABLE_BOTH;
            if (arrows == c.bar.arrows) return FALSE;
            c.bar.arrows = arrows;
            Redraw(hwnd);
            return TRUE;
        }
        case SBM_SETSCROLLINFO: {
            auto* si = reinterpret_cast<const SCROLLINFO*>(lp);
            if (!ValidInfo(si)) return 0;
            // Unlike SBM_SETPOS, this returns the new position after clamping.
            return SetInfo(hwnd, c, *si, wp != 0);
        }
        case SBM_GETSCROLLINFO: {
            auto* si = reinterpret_cast<SCROLLINFO*>(lp);
            if (!ValidInfo(si)) return FALSE;
            return Fill(c.bar, si);
        }
        default:
            break;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        // Stored before the default handling so that later creation messages find their state.
        // Messages that arrive earlier see null and get default handling.
        SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(new Control));
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    Control* c = StateOf(hwnd);
    if (msg == WM_NCDESTROY) {
        // The slot is cleared before the delete, so StateOf gives null for whatever still reaches
        // the window.
        SetWindowLongPtrW(hwnd, 0, 0);
        delete c;
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    if (!c) return DefWindowProcW(hwnd, msg, wp, lp);
    return Message(hwnd, *c, msg, wp, lp);
}

// The initialiser registers the class as the program loads. The extra bytes hold one Control
// pointer, and IsScrollBarControl checks for the same 0x0084, so the two must change together.
const bool registered =
    AddSystemClass({u"ScrollBar", ScrollBarProc, CS_DBLCLKS | CS_VREDRAW | CS_HREDRAW | CS_PARENTDC,
                    static_cast<int>(sizeof(Control*)), 0x0084, MAKEINTRESOURCEW(32512), nullptr});

// True when hwnd is a window of the built-in scroll bar class.
bool IsScrollBarControl(HWND hwnd) {
    // The window found is used only while the lock is held; just the answer leaves this function.
    auto guard = Lock();
    Window* w = Find(hwnd);
    return w && w->cls->system && w->cls->atom == 0x0084;
}

}  // namespace

// The class is checked before StateOf reads the pointer. Size boxes have no bar to track and are
// refused, and `out` stays untouched on failure.
bool ReadControlBar(HWND hwnd, BarView* out) {
    if (!IsScrollBarControl(hwnd)) return false;
    Control* c = StateOf(hwnd);
    if (!c || IsSizeBox(StyleOf(hwnd))) return false;
    RECT rc;
    GetClientRect(hwnd, &rc);
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&rc), 2);
    // A copy: changing it does not affect the control, which is what ChangeControlBar is for.
    out->bar = c->bar;
    out->screen = rc;
    out->vertical = (StyleOf(hwnd) & SBS_VERT) != 0;
    out->enabled = IsWindowEnabled(hwnd) != FALSE;
    return true;
}

// `change` works on the live bar and nothing clamps its values afterwards, so it must leave page
// and position in range. For a window of another class it is not called.
void ChangeControlBar(HWND hwnd, const std::function<void(Bar&)>& change) {
    if (!IsScrollBarControl(hwnd)) return;
    if (Control* c = StateOf(hwnd)) {
        change(c->bar);
        Redraw(hwnd);
    }
}

}  // namespace zel::user::scroll
