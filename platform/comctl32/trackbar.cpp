// The trackbar: a thumb that slides along a channel over a range, with tick marks (automatic
// at a frequency, or set one by one) above, below or on both sides. The thumb is dragged or
// paged by the mouse (a press on the channel repeats while held) and moved by the keyboard;
// every move reaches the parent as WM_HSCROLL or WM_VSCROLL with a TB_ code and the control as
// lParam. The geometry follows the current style at each paint and query, so styles changed at
// run time show at the next paint.
#include <algorithm>
#include <vector>

#include "common.h"

namespace zel::comctl {

namespace {

constexpr UINT_PTR kPageTimer = 1;
// The first pause is longer than the later ones, so that a short click moves by one page only.
constexpr UINT kFirstRepeatMs = 400;
constexpr UINT kRepeatMs = 100;
// An odd size gives the thumb a middle pixel: 11 / 2 = 5 pixels on either side of the centre and
// the centre itself.
constexpr int kThumbThickness = 11;  // along the channel
constexpr int kThumbLength = 19;     // across it
constexpr int kTickRoom = 6;         // room for ticks on a side
constexpr int kChannelWidth = 6;

// Position changes are clamped to min..max. Where max lies below min, the upper bound used is min,
// which leaves min as the only position.
struct Trackbar {
    int min = 0, max = 100;
    int pos = 0;
    // The default page is a fifth of the default range, the same rule that a range change applies.
    int line = 1, page = 20;
    int freq = 1;
    std::vector<int> tics;  // set by TBM_SETTIC, sorted
    // Set on a press and back to None when the button is released or the capture is lost. Page
    // means the press fell outside the thumb.
    enum class Drag { None, Thumb, Page } drag = Drag::None;
    int dragOffset = 0;     // from the press to the thumb's centre
    POINT pagePoint{};      // where the channel was pressed
    bool keyMoved = false;  // a key moved the thumb since the last TB_ENDTRACK
};

Trackbar* Of(HWND hwnd) {
    return StateOf<Trackbar>(hwnd);
}

bool Vertical(HWND hwnd) {
    return StyleOf(hwnd) & TBS_VERT;
}

// Which sides carry ticks: "before" is the top (horizontal) or the left (vertical).
void TickSides(DWORD style, bool* before, bool* after) {
    // TBS_NOTICKS overrides the side styles. Otherwise TBS_BOTH gives both sides, TBS_TOP only the
    // first, and neither of them the bottom or right.
    if (style & TBS_NOTICKS) {
        *before = *after = false;
        return;
    }
    *before = (style & TBS_BOTH) || (style & TBS_TOP);
    *after = (style & TBS_BOTH) || !(style & TBS_TOP);
}

struct Geometry {
    RECT channel;  // in client coordinates
    RECT thumb;
    int start, end;  // the span of thumb centres along the channel
};

// Works as if the bar were horizontal and swaps the axes at the end. With a width of 218, start is
// 9, end is 209 and the span 200; at position 25 of 0..100 the centre is 9 + 50 = 59 and the thumb
// covers 54 up to, but not including, 65.
Geometry Layout(HWND hwnd, const Trackbar& t) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    DWORD style = StyleOf(hwnd);
    bool vertical = style & TBS_VERT;
    bool before, after;
    TickSides(style, &before, &after);
    int along = vertical ? rc.bottom : rc.right;
    // Only ticks before the thumb push it away from the edge; those after it use the space beyond.
    int across = before ? kTickRoom : 2;
    (void)after;
    Geometry g{};
    g.start = kThumbThickness / 2 + 4;
    // A control too small for the thumb's travel gets a span of 0 instead of a negative one.
    g.end = std::max(g.start, along - kThumbThickness / 2 - 4);
    int span = g.end - g.start;
    // Widened first, because the difference between two ints can exceed an int, as can its product
    // with the span.
    long long range = static_cast<long long>(t.max) - t.min;
    int centre = g.start;
    // An empty range would divide by zero, so the thumb then rests at the start.
    if (range > 0)
        centre += static_cast<int>((static_cast<long long>(t.pos) - t.min) * span / range);
    int mid = across + kThumbLength / 2;
    // The channel reaches half a thumb beyond both end centres, so the thumb lies within its
    // length at min and at max.
    RECT channel{g.start - kThumbThickness / 2, mid - kChannelWidth / 2,
                 g.end + kThumbThickness / 2 + 1, mid + kChannelWidth / 2};
    RECT thumb{centre - kThumbThickness / 2, across, centre + kThumbThickness / 2 + 1,
               across + kThumbLength};
    if (vertical) {
        // Swapping x and y of both rectangles turns the layout vertical, with min at the top.
        g.channel = {channel.top, channel.left, channel.bottom, channel.right};
        g.thumb = {thumb.top, thumb.left, thumb.bottom, thumb.right};
    } else {
        g.channel = channel;
        g.thumb = thumb;
    }
    return g;
}

// The position whose thumb centre is nearest a coordinate along the channel.
int PositionAt(const Trackbar& t, const Geometry& g, int coord) {
    int span = g.end - g.start;
    // With no travel there is nothing to divide by, so each coordinate means min.
    if (span <= 0) return t.min;
    long long range = static_cast<long long>(t.max) - t.min;
    // Pointer positions beyond the ends count as the ends.
    long long offset = std::clamp(coord - g.start, 0, span);
    // The inverse of the scaling in Layout. Adding half the span rounds to the nearest: with span
    // 200 and range 100, an offset of 51 gives (5100 + 100) / 200 = 26.
    return t.min + static_cast<int>((offset * range + span / 2) / span);
}

int Along(HWND hwnd, POINT pt) {
    return Vertical(hwnd) ? pt.y : pt.x;
}

void Report(HWND hwnd, WORD code) {
    Trackbar* t = Of(hwnd);
    HWND parent = GetParent(hwnd);
    // The state is looked up here because callers pass only the window. Without a parent nothing
    // is sent.
    if (!t || !parent) return;
    // Only the two thumb codes carry the position, cut to 16 bits: 70000 arrives as 4464.
    // TBM_GETPOS returns it whole.
    WORD pos = (code == TB_THUMBPOSITION || code == TB_THUMBTRACK) ? static_cast<WORD>(t->pos) : 0;
    // The parent handles this before the call returns, so the position must be stored before
    // reporting.
    SendMessageW(parent, Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos),
                 reinterpret_cast<LPARAM>(hwnd));
}

void Move(HWND hwnd, Trackbar& t, int pos) {
    // std::clamp needs a lower bound no greater than the upper one, hence the inner max. Nothing
    // is reported here; callers do that themselves after the move.
    pos = std::clamp(pos, t.min, std::max(t.min, t.max));
    if (pos == t.pos) return;
    t.pos = pos;
    InvalidateRect(hwnd, nullptr, TRUE);
}

// One page towards the pressed point; false once the thumb has reached it.
bool PageTowardsPress(HWND hwnd) {
    Trackbar* t = Of(hwnd);
    if (!t) return false;
    Geometry g = Layout(hwnd, *t);
    // The layout is computed anew on each step, so this sees where the last page move left the
    // thumb.
    if (PtInRect(&g.thumb, t->pagePoint)) return false;
    int coord = Along(hwnd, t->pagePoint);
    int centre =
        Vertical(hwnd) ? (g.thumb.top + g.thumb.bottom) / 2 : (g.thumb.left + g.thumb.right) / 2;
    // Compared along the channel only. With a page of 20 and position 50, a press before the
    // centre goes to 30 and one after it to 70.
    bool up = coord < centre;
    Move(hwnd, *t, up ? t->pos - t->page : t->pos + t->page);
    // The code is sent even when the position was already at its limit.
    Report(hwnd, up ? TB_PAGEUP : TB_PAGEDOWN);
    return true;
}

std::vector<int> TickPositions(HWND hwnd, const Trackbar& t) {
    std::vector<int> out;
    if (StyleOf(hwnd) & TBS_NOTICKS) return out;
    // The ends get ticks of their own, and the steps below add only values strictly between them,
    // so neither end is listed twice. For 0..100 with a frequency of 30 the list is 0, 30, 60, 90,
    // 100.
    out.push_back(t.min);
    if (StyleOf(hwnd) & TBS_AUTOTICKS) {
        // Counted in 64 bits so that stepping past a max near the top of int cannot overflow.
        for (long long p = static_cast<long long>(t.min) + t.freq; t.freq > 0 && p < t.max;
             p += t.freq)
            out.push_back(static_cast<int>(p));
    } else {
        // Set ticks stay stored when the range shrinks and are filtered here, so they show again
        // if it grows back.
        for (int p : t.tics)
            if (p > t.min && p < t.max) out.push_back(p);
    }
    // An empty range leaves the single tick at min.
    if (t.max > t.min) out.push_back(t.max);
    return out;
}

void Paint(HWND hwnd, const Trackbar& t, HDC hdc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    HWND parent = GetParent(hwnd);
    // The parent is asked for the background brush as it would be for a static control, so the bar
    // can blend with its surroundings. A null answer falls back to the face colour.
    HBRUSH ground = parent ? reinterpret_cast<HBRUSH>(SendMessageW(parent, WM_CTLCOLORSTATIC,
                                                                   reinterpret_cast<WPARAM>(hdc),
                                                                   reinterpret_cast<LPARAM>(hwnd)))
                           : nullptr;
    FillRect(hdc, &rc, ground ? ground : GetSysColorBrush(COLOR_3DFACE));
    Geometry g = Layout(hwnd, t);
    RECT channel = g.channel;
    // BF_ADJUST shrinks this copy to the inside of the edge, so the fill below does not paint over
    // the border.
    DrawEdge(hdc, &channel, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    FillRect(hdc, &channel, GetSysColorBrush(COLOR_WINDOW));
    DWORD style = StyleOf(hwnd);
    bool vertical = style & TBS_VERT;
    bool before, after;
    TickSides(style, &before, &after);
    HBRUSH ink = GetSysColorBrush(COLOR_BTNTEXT);
    long long range = static_cast<long long>(t.max) - t.min;
    for (int p : TickPositions(hwnd, t)) {
        int c = g.start;
        if (range > 0)
            c += static_cast<int>((static_cast<long long>(p) - t.min) * (g.end - g.start) / range);
        int lo = vertical ? g.thumb.left : g.thumb.top;
        int hi = vertical ? g.thumb.right : g.thumb.bottom;
        auto tick = [&](int from, int to) {
            RECT r = vertical ? RECT{from, c, to, c + 1} : RECT{c, from, c + 1, to};
            FillRect(hdc, &r, ink);
        };
        // Ticks are 3 pixels long with a pixel between them and the thumb. With the thumb's near
        // side at 6 they cover 2 to 4, inside the room Layout set aside.
        if (before) tick(lo - 4, lo - 1);
        if (after) tick(hi + 1, hi + 4);
    }
    if (!(style & TBS_NOTHUMB)) {
        RECT thumb = g.thumb;
        FillRect(hdc, &thumb, GetSysColorBrush(COLOR_3DFACE));
        // The thumb looks pressed while dragged, which is why the start and the end of a drag both
        // invalidate the window.
        DrawEdge(hdc, &thumb, t.drag == Trackbar::Drag::Thumb ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    }
    if (GetFocus() == hwnd) DrawFocusRect(hdc, &rc);
}

LRESULT CALLBACK TrackbarProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Trackbar* t = Lifetime<Trackbar>(hwnd, msg);
    if (!t) return DefWindowProcW(hwnd, msg, wp, lp);
    auto redraw = [&](bool yes) {
        if (yes) InvalidateRect(hwnd, nullptr, TRUE);
    };
    switch (msg) {
        case WM_ERASEBKGND:
            // Paint covers the whole client area, so there is nothing to erase.
            return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT:
            return PaintWith(hwnd, msg, wp, [&](HDC hdc) { Paint(hwnd, *t, hdc); });
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
        case WM_STYLECHANGED:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETDLGCODE:
            // Without this a dialog would use the arrow keys to move between controls and they
            // would not reach the bar.
            return DLGC_WANTARROWS;
        case WM_LBUTTONDOWN: {
            SetFocus(hwnd);
            POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
            Geometry g = Layout(hwnd, *t);
            // With the capture, moves and the release still arrive when the pointer is outside the
            // control.
            SetCapture(hwnd);
            if (PtInRect(&g.thumb, pt)) {
                t->drag = Trackbar::Drag::Thumb;
                int centre = Vertical(hwnd) ? (g.thumb.top + g.thumb.bottom) / 2
                                            : (g.thumb.left + g.thumb.right) / 2;
                // Keeps the thumb from jumping to the pointer. Pressed at 62 with the centre at 59
                // the offset is 3, so moving to 82 puts the wanted centre at 79.
                t->dragOffset = Along(hwnd, pt) - centre;
                InvalidateRect(hwnd, nullptr, TRUE);
                return 0;
            }
            t->drag = Trackbar::Drag::Page;
            t->pagePoint = pt;
            // The first page is taken at once, and the timer is set only if one was.
            if (PageTowardsPress(hwnd)) SetTimer(hwnd, kPageTimer, kFirstRepeatMs, nullptr);
            return 0;
        }
        case WM_TIMER:
            if (wp == kPageTimer) {
                if (t->drag == Trackbar::Drag::Page && PageTowardsPress(hwnd)) {
                    // Reuses the id, which swaps the long first delay for the short repeat.
                    SetTimer(hwnd, kPageTimer, kRepeatMs, nullptr);
                } else {
                    KillTimer(hwnd, kPageTimer);
                }
            }
            return 0;
        case WM_MOUSEMOVE: {
            POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
            if (t->drag == Trackbar::Drag::Page) {
                // A held press pages towards wherever the pointer now is, not to where it first
                // went down.
                t->pagePoint = pt;
            } else if (t->drag == Trackbar::Drag::Thumb) {
                Geometry g = Layout(hwnd, *t);
                int pos = PositionAt(*t, g, Along(hwnd, pt) - t->dragOffset);
                // The parent hears of a drag only when the position changes, not for each pixel.
                if (pos != t->pos) {
                    Move(hwnd, *t, pos);
                    Report(hwnd, TB_THUMBTRACK);
                }
            }
            return 0;
        }
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED:
        case WM_CANCELMODE: {
            // Releasing the capture sends WM_CAPTURECHANGED straight back to this procedure. As
            // drag is cleared before that, the nested call stops here and the end is reported
            // once.
            if (t->drag == Trackbar::Drag::None) return 0;
            bool thumb = t->drag == Trackbar::Drag::Thumb;
            t->drag = Trackbar::Drag::None;
            KillTimer(hwnd, kPageTimer);
            if (GetCapture() == hwnd) ReleaseCapture();
            InvalidateRect(hwnd, nullptr, TRUE);
            // A thumb drag ends with its final position and then TB_ENDTRACK; paging ends with
            // TB_ENDTRACK alone.
            if (thumb) Report(hwnd, TB_THUMBPOSITION);
            Report(hwnd, TB_ENDTRACK);
            return 0;
        }
        case WM_KEYDOWN: {
            int pos = t->pos;
            WORD code;
            switch (wp) {
                case VK_LEFT:
                case VK_UP:
                    // The sums may go past the range, as Move clamps them.
                    code = TB_LINEUP, pos -= t->line;
                    break;
                case VK_RIGHT:
                case VK_DOWN:
                    code = TB_LINEDOWN, pos += t->line;
                    break;
                case VK_PRIOR:
                    code = TB_PAGEUP, pos -= t->page;
                    break;
                case VK_NEXT:
                    code = TB_PAGEDOWN, pos += t->page;
                    break;
                case VK_HOME:
                    code = TB_TOP, pos = t->min;
                    break;
                case VK_END:
                    code = TB_BOTTOM, pos = t->max;
                    break;
                default:
                    return DefWindowProcW(hwnd, msg, wp, lp);
            }
            Move(hwnd, *t, pos);
            // Set even if the thumb was already at its limit, because the parent is still sent a
            // code and is owed the closing one.
            t->keyMoved = true;
            Report(hwnd, code);
            return 0;
        }
        case WM_KEYUP:
            // A held key sends many key-down messages but a single key-up, so one TB_ENDTRACK
            // closes the whole run. Keys not handled above do not cause one.
            if (t->keyMoved) {
                t->keyMoved = false;
                Report(hwnd, TB_ENDTRACK);
            }
            return 0;
        case TBM_GETPOS:
            return t->pos;
        case TBM_GETRANGEMIN:
            return t->min;
        case TBM_GETRANGEMAX:
            return t->max;
        case TBM_SETPOS:
            // A position set by the program is not reported to the parent; wParam says whether to
            // repaint now.
            t->pos = std::clamp(static_cast<int>(lp), t->min, std::max(t->min, t->max));
            redraw(wp);
            return 0;
        case TBM_SETRANGE:
        case TBM_SETRANGEMIN:
        case TBM_SETRANGEMAX:
            if (msg == TBM_SETRANGE) {
                // The two ends are packed as signed 16-bit values, so 0xFFF6 in the low half means
                // -10. Larger ranges need the separate messages.
                t->min = static_cast<short>(LOWORD(lp));
                t->max = static_cast<short>(HIWORD(lp));
            } else if (msg == TBM_SETRANGEMIN) {
                t->min = static_cast<int>(lp);
            } else {
                t->max = static_cast<int>(lp);
            }
            // The page follows the range: a fifth of it.
            t->page = std::max(1, static_cast<int>((static_cast<long long>(t->max) - t->min) / 5));
            // The old position may fall outside the new range. With min 50 and max 20 it becomes
            // 50.
            t->pos = std::clamp(t->pos, t->min, std::max(t->min, t->max));
            redraw(wp);
            return 0;
        case TBM_SETTIC: {
            int p = static_cast<int>(lp);
            if (p < t->min || p > t->max) return FALSE;
            // The search keeps the list sorted, and a tick already there is not added again,
            // though the answer is still TRUE.
            auto at = std::lower_bound(t->tics.begin(), t->tics.end(), p);
            if (at == t->tics.end() || *at != p) t->tics.insert(at, p);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case TBM_GETTIC:
            // The index covers only ticks set one by one, whereas TBM_GETNUMTICS counts what is
            // drawn, ends included: ticks at 25 and 50 in 0..100 have indexes 0 and 1 but a count
            // of 4.
            if (wp >= t->tics.size()) return -1;
            return t->tics[wp];
        case TBM_GETNUMTICS:
            return static_cast<LRESULT>(TickPositions(hwnd, *t).size());
        case TBM_CLEARTICS:
            // The ticks at the two ends are not stored here and remain.
            t->tics.clear();
            redraw(wp);
            return 0;
        case TBM_SETTICFREQ:
            // Zero or a negative frequency is ignored and the former one kept, since stepping by
            // it would not advance.
            if (static_cast<int>(wp) > 0) t->freq = static_cast<int>(wp);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case TBM_SETPAGESIZE: {
            int old = t->page;
            // Lasts until the next range change, which works the page out again, so a program
            // should set the range first.
            t->page = static_cast<int>(lp);
            return old;
        }
        case TBM_GETPAGESIZE:
            return t->page;
        case TBM_SETLINESIZE: {
            int old = t->line;
            t->line = static_cast<int>(lp);
            return old;
        }
        case TBM_GETLINESIZE:
            return t->line;
        case TBM_GETCHANNELRECT:
        case TBM_GETTHUMBRECT: {
            auto* out = reinterpret_cast<RECT*>(lp);
            if (!out) return 0;
            Geometry g = Layout(hwnd, *t);
            if (msg == TBM_GETCHANNELRECT) {
                *out = g.channel;
            } else {
                *out = g.thumb;
            }
            return 0;
        }
        case TBM_GETTHUMBLENGTH:
            return kThumbLength;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

// The layout depends on the client size, so these styles have the whole control repainted when
// either dimension changes.
const ControlClass kTrackbarClass{TRACKBAR_CLASSW, TrackbarProc, CS_HREDRAW | CS_VREDRAW};

}  // namespace zel::comctl
