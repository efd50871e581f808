// The progress bar: a range, a position kept inside it, a step, and a bar of blocks (or a
// smooth bar) filled in the highlight colour. Every setter answers the previous value.
#include <algorithm>

#include "common.h"

namespace zel::comctl {

namespace {

// Keeps a value between two limits and paints it as a filled length. ProgressProc fetches the
// window's state, changes it there or through SetPos, and invalidates the window; Paint later
// reads the same state and turns the position into pixels. New positions and new limits both pass
// through Clamp, so Paint can count on a position inside the range whenever the range is not
// empty.
struct Progress {
    int low = 0, high = 100;
    int pos = 0;
    int step = 10;
    COLORREF bar = CLR_DEFAULT;   // the highlight colour
    COLORREF back = CLR_DEFAULT;  // the face colour
};

int Clamp(const Progress& p, int v) {
    // An upside-down range keeps its values as given; the position then stays at the low end.
    if (p.high < p.low) return p.low;
    // std::clamp is undefined for a low bound above the high one, so the reversed range has to be
    // gone by here.
    return std::clamp(v, p.low, p.high);
}

// With a range of 0 to 100, asking for 130 at position 40 stores 100 and answers 40. An unchanged
// position causes no repaint.
int SetPos(HWND hwnd, Progress& p, int v) {
    int old = p.pos;
    p.pos = Clamp(p, v);
    if (p.pos != old) InvalidateRect(hwnd, nullptr, TRUE);
    return old;
}

void Paint(HWND hwnd, const Progress& p, HDC hdc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    // The system colour brush is shared and must not be deleted; a brush made here must be, hence
    // the same test again after its use.
    HBRUSH back = p.back == CLR_DEFAULT ? GetSysColorBrush(COLOR_3DFACE) : CreateSolidBrush(p.back);
    FillRect(hdc, &rc, back);
    if (p.back != CLR_DEFAULT) DeleteObject(back);
    InflateRect(&rc, -1, -1);
    // Widened first, because the distance between two ints may not fit in an int.
    long long span = static_cast<long long>(p.high) - p.low;
    if (span <= 0 || rc.right <= rc.left || rc.bottom <= rc.top) return;
    bool vertical = StyleOf(hwnd) & PBS_VERTICAL;
    int length = vertical ? rc.bottom - rc.top : rc.right - rc.left;
    // Position 50 of 0 to 100 on a length of 200 pixels fills 100.
    int filled = static_cast<int>((static_cast<long long>(p.pos) - p.low) * length / span);
    HBRUSH bar = p.bar == CLR_DEFAULT ? GetSysColorBrush(COLOR_HIGHLIGHT) : CreateSolidBrush(p.bar);
    bool smooth = StyleOf(hwnd) & PBS_SMOOTH;
    int thickness = vertical ? rc.right - rc.left : rc.bottom - rc.top;
    // A thickness of 18 gives blocks of 12 with gaps of 2. For 100 filled pixels they start at 0,
    // 14, 28 and so on, and the last, at 98, is cut to 2. A smooth bar is one block; when nothing
    // is filled its step is 0, but the loop then never starts.
    int block = smooth ? filled : std::max(2, thickness * 2 / 3);
    int gap = smooth ? 0 : 2;
    for (int at = 0; at < filled; at += block + gap) {
        int end = std::min(filled, at + block);
        RECT r = rc;
        if (vertical) {
            // A vertical bar grows upwards from the bottom edge.
            r.bottom = rc.bottom - at;
            r.top = rc.bottom - end;
        } else {
            r.left = rc.left + at;
            r.right = rc.left + end;
        }
        FillRect(hdc, &r, bar);
    }
    if (p.bar != CLR_DEFAULT) DeleteObject(bar);
}

LRESULT CALLBACK ProgressProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Progress* p = Lifetime<Progress>(hwnd, msg);
    if (!p) return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
        case WM_CREATE:
            // A progress bar always has a thin sunken border.
            SetWindowLongW(hwnd, GWL_EXSTYLE, GetWindowLongW(hwnd, GWL_EXSTYLE) | WS_EX_STATICEDGE);
            // The new edge style takes effect once SWP_FRAMECHANGED has the frame worked out
            // again.
            SetWindowPos(
                hwnd, nullptr, 0, 0, 0, 0,
                SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
            return 0;
        case WM_ERASEBKGND:
            // Paint fills the whole client area itself, so erasing first would only flicker.
            return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT:
            return PaintWith(hwnd, msg, wp, [&](HDC hdc) { Paint(hwnd, *p, hdc); });
        case PBM_SETRANGE:
        case PBM_SETRANGE32: {
            // The old limits are packed into 16 bits each, even when they were set as 32-bit
            // values.
            LRESULT old = MAKELONG(static_cast<WORD>(p->low), static_cast<WORD>(p->high));
            if (msg == PBM_SETRANGE) {
                p->low = static_cast<WORD>(LOWORD(lp));
                p->high = static_cast<WORD>(HIWORD(lp));
            } else {
                p->low = static_cast<int>(wp);
                p->high = static_cast<int>(lp);
            }
            // The position must follow the new limits: 80 becomes 50 when the range shrinks to 0
            // to 50.
            p->pos = Clamp(*p, p->pos);
            InvalidateRect(hwnd, nullptr, TRUE);
            return old;
        }
        case PBM_GETRANGE: {
            if (auto* r = reinterpret_cast<PBRANGE*>(lp)) {
                r->iLow = p->low;
                r->iHigh = p->high;
            }
            return wp ? p->low : p->high;
        }
        case PBM_SETPOS:
            return SetPos(hwnd, *p, static_cast<int>(wp));
        case PBM_DELTAPOS:
            return SetPos(hwnd, *p, p->pos + static_cast<int>(wp));
        case PBM_GETPOS:
            return p->pos;
        case PBM_SETSTEP: {
            int old = p->step;
            p->step = static_cast<int>(wp);
            return old;
        }
        case PBM_STEPIT: {
            // Stepping past the end starts again from the beginning.
            int next = p->pos + p->step;
            // With 0 to 100 and step 10, 95 leads to 105 and wraps to 5; with step -10, 5 leads to
            // -5 and wraps to 95. Landing exactly on a limit does not wrap, and SetPos clamps what
            // a step longer than the range leaves over.
            if (p->high > p->low && (next > p->high || next < p->low))
                next = p->step > 0 ? p->low + (next - p->high) : p->high - (p->low - next);
            return SetPos(hwnd, *p, next);
        }
        case PBM_SETBARCOLOR:
        case PBM_SETBKCOLOR: {
            COLORREF& colour = msg == PBM_SETBARCOLOR ? p->bar : p->back;
            COLORREF old = colour;
            colour = static_cast<COLORREF>(lp);
            InvalidateRect(hwnd, nullptr, TRUE);
            return old;
        }
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

// Block size and filled length depend on the window's size, so a resize in either direction
// redraws the whole bar.
const ControlClass kProgressClass{PROGRESS_CLASSW, ProgressProc, CS_HREDRAW | CS_VREDRAW};

}  // namespace zel::comctl
