// DefWindowProc: the default handling of the messages a window procedure passes on.
#include "frame.h"
#include "menu.h"
#include "paint.h"
#include "remote.h"
#include "scrollbar.h"
#include "zel/text.h"

namespace zel::user {

namespace {

// Answers the window messages that a program's own procedure leaves alone. Both exported entry
// points feed one switch and differ only in a flag that says whether text parameters are ANSI or
// UTF-16. Several cases merely send a further message to the same window, so releasing the mouse
// on the close button travels through WM_SYSCOMMAND and WM_CLOSE to DestroyWindow, and the program
// can step in at each stage. Cases that go on to send or draw first copy what they need from the
// window record and let go of the lock.
HBRUSH ClassBrush(HWND hwnd) {
    auto guard = Lock();
    Window* w = Find(hwnd);
    if (!w) return nullptr;
    auto v = reinterpret_cast<uintptr_t>(w->cls->brush);
    // A class brush may be a system colour index plus one, which keeps index 0 distinct from no
    // brush. COLOR_WINDOW + 1 is stored as 6 and gives index 5; values above 31 are taken as real
    // handles.
    if (v > 0 && v <= 31) return GetSysColorBrush(static_cast<int>(v - 1));
    return w->cls->brush;
}

// Keeps the title as UTF-16 whichever form came in, so WM_GETTEXT can answer both kinds of caller.
// WM_NCCREATE uses it too, for the initial title.
LRESULT SetText(HWND hwnd, LPARAM lp, bool unicode) {
    std::u16string text =
        unicode ? Wide(reinterpret_cast<LPCWSTR>(lp)) : Wide(reinterpret_cast<LPCSTR>(lp));
    bool caption;
    {
        auto guard = Lock();
        Window* w = Find(hwnd);
        if (!w) return FALSE;
        w->text = text;
        // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. Testing for non-zero would take a
        // window with a plain border for one with a title bar.
        caption = (w->style & WS_CAPTION) == WS_CAPTION;
    }
    remote::Publish(hwnd);  // the machine's other processes find it by its new title
    if (caption) RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
    return TRUE;
}

// Sets the colours on the control's device context and returns the brush for its background. These
// are system brushes, so the receiver must not delete them.
LRESULT CtlColor(UINT msg, HDC hdc) {
    bool window = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
    if (msg == WM_CTLCOLORSCROLLBAR) {
        SetBkColor(hdc, GetSysColor(COLOR_WINDOW));
        SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_SCROLLBAR));
    }
    SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(hdc, GetSysColor(window ? COLOR_WINDOW : COLOR_3DFACE));
    return reinterpret_cast<LRESULT>(GetSysColorBrush(window ? COLOR_WINDOW : COLOR_3DFACE));
}

LRESULT SysCommand(HWND hwnd, WPARAM wp, LPARAM lp) {
    // The low four bits can carry a hit-test code, as WM_NCLBUTTONDOWN puts there: SC_VSCROLL
    // 0xF070 with HTVSCROLL 7 arrives as 0xF077 and is masked back to 0xF070.
    switch (wp & 0xFFF0) {
        case SC_CLOSE:
            // Goes through the window procedure so the program can refuse to close or ask the user
            // first.
            Send(hwnd, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(hwnd, SW_MAXIMIZE);
            break;
        case SC_RESTORE:
            ShowWindow(hwnd, SW_RESTORE);
            break;
        case SC_HSCROLL:
        case SC_VSCROLL:
            TrackWindowScrollBar(
                hwnd, (wp & 0xFFF0) == SC_VSCROLL ? SB_VERT : SB_HORZ,
                POINT{static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))});
            break;
        case SC_KEYMENU:
        case SC_MOUSEMENU:
            // wp is passed on unmasked, which keeps the hit-test code in its low bits.
            menu::SysCommand(hwnd, wp, lp);
            break;
        default:
            break;
    }
    return 0;
}

// Gives the next window up for messages that climb from child to parent. WS_CHILD is checked
// because a window without it must end the climb even if its parent field is set. The lock is
// released on return, so callers can send.
HWND ParentOfChild(HWND hwnd) {
    auto guard = Lock();
    Window* w = Find(hwnd);
    return w && (w->style & WS_CHILD) ? w->parent : nullptr;
}

LRESULT DefProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode) {
    switch (msg) {
        case WM_NCCREATE: {
            if (!lp) return TRUE;
            // Both CREATESTRUCT forms keep the name at the same place.
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
            // The name field can hold a small integer in place of a pointer; reading that as a
            // string would fault.
            if (cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
                SetText(hwnd, reinterpret_cast<LPARAM>(cs->lpszName), unicode);
            return TRUE;
        }
        case WM_NCCALCSIZE: {
            auto guard = Lock();
            Window* w = Find(hwnd);
            if (!w || !lp) return 0;
            RECT* rc = wp ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->rgrc[0]
                          : reinterpret_cast<RECT*>(lp);
            // The bar's height is worked out from the full window width, so it has to be measured
            // before the frame is taken off the rectangle.
            int bar = menu::BarHeight(*w, rc->right - rc->left);
            *rc = ClientFromWindow(*rc, w->style, w->exStyle, false);
            // The clamp stops the client area turning inside out: with 10 rows left and a bar of
            // 20, top stops at bottom and the height is 0.
            rc->top = std::min(rc->top + bar, rc->bottom);
            return 0;
        }
        case WM_NCHITTEST:
            // Screen coordinates are signed, since a monitor can lie left of or above the primary
            // one: a low word of 0xFFF6 means -10, not 65526.
            return HitTest(hwnd,
                           POINT{static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))});
        case WM_NCPAINT: {
            HDC hdc = GetWindowDC(hwnd);
            if (hdc) {
                DrawFrame(hwnd, hdc);
                ReleaseDC(hwnd, hdc);
            }
            return 0;
        }
        case WM_NCACTIVATE: {
            {
                auto guard = Lock();
                Window* w = Find(hwnd);
                if (!w) return TRUE;
                w->active = wp != 0;
            }
            // Sent after the new state is stored and the lock released, because it can run the
            // program's procedure. A wParam of 1 stands for the whole frame.
            Send(hwnd, WM_NCPAINT, 1, 0);
            return TRUE;
        }
        case WM_ERASEBKGND: {
            HBRUSH brush = ClassBrush(hwnd);
            if (!brush) return 0;
            RECT rc;
            GetClientRect(hwnd, &rc);
            FillRect(reinterpret_cast<HDC>(wp), &rc, brush);
            return 1;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // BeginPaint validates the update region. Without this pair the region would stay
            // dirty and WM_PAINT would keep coming back.
            if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_SETTEXT:
            return SetText(hwnd, lp, unicode);
        case WM_GETTEXT: {
            std::u16string text;
            {
                auto guard = Lock();
                Window* w = Find(hwnd);
                if (!w) return 0;
                text = w->text;
            }
            if (unicode) return CopyOut(text, reinterpret_cast<LPWSTR>(lp), static_cast<int>(wp));
            return CopyOut(text, reinterpret_cast<LPSTR>(lp), static_cast<int>(wp));
        }
        case WM_GETTEXTLENGTH: {
            auto guard = Lock();
            Window* w = Find(hwnd);
            if (!w) return 0;
            // The ANSI length is counted on converted text, as one UTF-16 unit may become more
            // than one byte.
            return unicode ? static_cast<LRESULT>(w->text.size())
                           : static_cast<LRESULT>(Ansi(w->text).size());
        }
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_WINDOWPOSCHANGED: {
            auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
            RECT client;
            DWORD style;
            {
                auto guard = Lock();
                Window* w = Find(hwnd);
                if (!w || !pos) return 0;
                // Taken once, so WM_SIZE reports this size even if the program's WM_MOVE handler
                // changes the window again.
                client = w->rcClient;
                style = w->style;
            }
            // The flags are negative: a clear SWP_NOMOVE means the window did move. A program that
            // handles WM_WINDOWPOSCHANGED without passing it on therefore gets neither WM_MOVE nor
            // WM_SIZE from here.
            if (!(pos->flags & SWP_NOMOVE))
                Send(hwnd, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
            if (!(pos->flags & SWP_NOSIZE)) {
                WPARAM type = (style & WS_MINIMIZE)   ? SIZE_MINIMIZED
                              : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED
                                                      : SIZE_RESTORED;
                Send(hwnd, WM_SIZE, type,
                     MAKELPARAM(client.right - client.left, client.bottom - client.top));
            }
            return 0;
        }
        case WM_SETCURSOR: {
            // Each parent's default handling asks its own parent first, so the outermost window
            // has the first say, and TRUE from it ends the search.
            if (HWND parent = ParentOfChild(hwnd))
                if (Send(parent, WM_SETCURSOR, wp, lp)) return TRUE;
            // The cast to short matters for negative codes: HTERROR is -2 and would otherwise
            // compare as 65534.
            short hit = static_cast<short>(LOWORD(lp));
            if (hit == HTCLIENT) {
                HCURSOR cursor;
                {
                    auto guard = Lock();
                    Window* w = Find(hwnd);
                    cursor = w ? w->cls->cursor : nullptr;
                }
                if (cursor) {
                    SetCursor(cursor);
                    return TRUE;
                }
                return FALSE;
            }
            if (hit == HTERROR && (HIWORD(lp) == WM_LBUTTONDOWN || HIWORD(lp) == WM_RBUTTONDOWN ||
                                   HIWORD(lp) == WM_MBUTTONDOWN)) {
                MessageBeep(0);
                return FALSE;
            }
            WORD shape = 32512;  // the arrow
            // Opposite borders and corners share a shape, since they are dragged along the same
            // line; other hit codes keep the arrow.
            switch (hit) {
                case HTLEFT:
                case HTRIGHT:
                    shape = 32644;
                    break;
                case HTTOP:
                case HTBOTTOM:
                    shape = 32645;
                    break;
                case HTTOPLEFT:
                case HTBOTTOMRIGHT:
                    shape = 32642;
                    break;
                case HTTOPRIGHT:
                case HTBOTTOMLEFT:
                    shape = 32643;
                    break;
            }
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(shape)));
            // FALSE although a cursor was set, so a child that asked this window goes on to choose
            // its own.
            return FALSE;
        }
        case WM_MOUSEACTIVATE: {
            if (HWND parent = ParentOfChild(hwnd)) {
                LRESULT r = Send(parent, WM_MOUSEACTIVATE, wp, lp);
                // The MA_ codes start at 1, so 0 means the parent gave no answer.
                if (r) return r;
            }
            return MA_ACTIVATE;
        }
        case WM_ACTIVATE:
            if (LOWORD(wp) != WA_INACTIVE && !IsIconic(hwnd)) SetFocus(hwnd);
            return 0;
        case WM_CANCELMODE:
            CancelScrollTracking(hwnd);
            // The capture is released only when this window holds it, so another window's drag is
            // not cut short.
            if (GetCapture() == hwnd) ReleaseCapture();
            return 0;
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
            return CtlColor(msg, reinterpret_cast<HDC>(wp));
        case WM_SYSCOMMAND:
            return SysCommand(hwnd, wp, lp);
        case WM_SYSKEYDOWN:
            // The Alt bit is checked because WM_SYSKEYDOWN also arrives without Alt when no window
            // has the focus. The close is posted, so this key message finishes while the window
            // still exists.
            if (wp == VK_F4 && (HIWORD(lp) & KF_ALTDOWN))
                PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            menu::MenuKey(hwnd, msg, wp, lp);
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYUP:
        case WM_SYSCHAR:
            menu::MenuKey(hwnd, msg, wp, lp);
            return 0;
        case WM_NCLBUTTONDOWN:
            if (wp == HTMENU || wp == HTSYSMENU) Send(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU + wp, lp);
            if (wp == HTHSCROLL || wp == HTVSCROLL)
                Send(hwnd, WM_SYSCOMMAND, (wp == HTVSCROLL ? SC_VSCROLL : SC_HSCROLL) | wp, lp);
            return 0;
        case WM_NCLBUTTONUP:
            switch (wp) {
                case HTCLOSE:
                    Send(hwnd, WM_SYSCOMMAND, SC_CLOSE, lp);
                    break;
                case HTMAXBUTTON:
                    Send(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lp);
                    break;
                case HTMINBUTTON:
                    Send(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, lp);
                    break;
            }
            return 0;
        case WM_NCLBUTTONDBLCLK:
            // The second press of a quick pair arrives as a double click. Handling it as another
            // press makes rapid clicks on a scroll bar all count.
            if (wp == HTHSCROLL || wp == HTVSCROLL)
                return DefProc(hwnd, WM_NCLBUTTONDOWN, wp, lp, unicode);
            if (wp == HTCAPTION) {
                DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
                if (style & WS_MAXIMIZEBOX)
                    Send(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lp);
            }
            return 0;
        case WM_CONTEXTMENU:
        case WM_MOUSEWHEEL:
            if (HWND parent = ParentOfChild(hwnd)) return Send(parent, msg, wp, lp);
            return 0;
        case WM_QUERYENDSESSION:
        case WM_QUERYOPEN:
            return TRUE;
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
            return -1;  // the list box does its default action
        case WM_NOTIFYFORMAT:
            return IsWindowUnicode(hwnd) ? NFR_UNICODE : NFR_ANSI;
        case WM_PRINT: {
            HDC hdc = reinterpret_cast<HDC>(wp);
            // The order is that of the layers: the background must be erased before the client
            // content is drawn over it.
            if (lp & PRF_NONCLIENT) DrawFrame(hwnd, hdc);
            if (lp & PRF_ERASEBKGND) Send(hwnd, WM_ERASEBKGND, wp, 0);
            if (lp & PRF_CLIENT) Send(hwnd, WM_PRINTCLIENT, wp, lp);
            return 0;
        }
        default:
            return 0;
    }
}

}  // namespace

}  // namespace zel::user

extern "C" {

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return zel::user::DefProc(hwnd, msg, wp, lp, false);
}

LRESULT WINAPI DefWindowProcW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return zel::user::DefProc(hwnd, msg, wp, lp, true);
}

}  // extern "C"
