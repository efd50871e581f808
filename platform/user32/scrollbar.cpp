// The values of a scroll bar and its look: clamping of page and position, where arrows, page
// areas and thumb lie, and drawing them with the system colours.
#include "scrollbar.h"

#include <algorithm>
#include <cstdint>

namespace zel::user::scroll {

namespace {

// The record without nTrackPos, which callers written before it existed still pass.
constexpr UINT kShortInfoSize = sizeof(SCROLLINFO) - sizeof(int);

// The product is taken in 64 bits, so a pixel length times a full int range does not overflow
// before the division. A zero divisor gives 0. Example: Scale(168, 10, 100) is (1680 + 50) / 100 =
// 17.
int Scale(int64_t value, int64_t mul, int64_t div) {
    if (div == 0) return 0;
    int64_t r = value * mul;
    // Round half away from zero so a drag lands on the nearest position.
    r = r >= 0 ? (r + div / 2) / div : (r - div / 2) / div;
    return static_cast<int>(r);
}

// Skips empty or inverted rectangles, which Draw passes when the thumb touches an arrow and a page
// area has no length.
void Fill(HDC hdc, const RECT& r, HBRUSH brush) {
    if (r.right > r.left && r.bottom > r.top) FillRect(hdc, &r, brush);
}

// Turns two offsets along the bar into a rectangle of the bar's full thickness, so Draw and
// Measure can work in one dimension for both orientations.
RECT Span(const Layout& l, int from, int to) {
    RECT r = l.rect;
    if (l.vertical) {
        r.top = l.rect.top + from;
        r.bottom = l.rect.top + to;
    } else {
        r.left = l.rect.left + from;
        r.right = l.rect.left + to;
    }
    return r;
}

// A solid triangle pointing along the bar (up/left for the first arrow).
void Glyph(HDC hdc, const RECT& r, bool vertical, bool first, COLORREF color, int shift) {
    int w = r.right - r.left, h = r.bottom - r.top;
    int size = std::max(1, (std::min(w, h) - 4) / 4);  // rows of the triangle
    int cx = r.left + w / 2 + shift, cy = r.top + h / 2 + shift;
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ old = SelectObject(hdc, pen);
    // On a 16 by 16 button size is 3, giving rows 1, 3 and 5 pixels wide. LineTo leaves out its
    // end point, hence the extra 1 in its target.
    for (int i = 0; i < size; ++i) {
        // Row i counted from the tip; its half width grows by one per row.
        int along = first ? -size / 2 + i : size / 2 - i;
        if (vertical) {
            MoveToEx(hdc, cx - i, cy + along, nullptr);
            LineTo(hdc, cx + i + 1, cy + along);
        } else {
            MoveToEx(hdc, cx + along, cy - i, nullptr);
            LineTo(hdc, cx + along, cy + i + 1);
        }
    }
    // The pen has to leave the device context before it can be deleted.
    SelectObject(hdc, old);
    DeleteObject(pen);
}

void Arrow(HDC hdc, RECT r, bool vertical, bool first, bool pressed, bool disabled) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    Fill(hdc, r, GetSysColorBrush(COLOR_BTNFACE));
    if (pressed) {
        FrameRect(hdc, &r, GetSysColorBrush(COLOR_BTNSHADOW));
    } else {
        RECT e = r;
        DrawEdge(hdc, &e, EDGE_RAISED, BF_RECT);
    }
    // The highlight copy goes one pixel down and right and is drawn first, so the shadow copy lies
    // over it and the glyph looks etched.
    if (disabled) {
        Glyph(hdc, r, vertical, first, GetSysColor(COLOR_BTNHIGHLIGHT), 1);
        Glyph(hdc, r, vertical, first, GetSysColor(COLOR_BTNSHADOW), 0);
    } else {
        Glyph(hdc, r, vertical, first, GetSysColor(COLOR_BTNTEXT), pressed ? 1 : 0);
    }
}

}  // namespace

// With a range of 0 to 99 and a page of 10 the last position is 90, where the page shows 90 to 99.
// Pages of 0 and 1 both leave the maximum reachable.
int MaxPos(const Bar& b) {
    return b.max - (b.page > 0 ? static_cast<int>(b.page) - 1 : 0);
}

// The difference is widened because max - min can exceed an int. For 0 to 99, a page of 99 still
// scrolls by one position (99 >= 99), while a page of 100 does not.
bool Scrolls(const Bar& b) {
    return static_cast<int64_t>(b.max) - b.min >= std::max<int64_t>(b.page, 1);
}

int Apply(Bar& b, const SCROLLINFO& si) {
    if (si.fMask & SIF_RANGE) {
        // A maximum below the minimum stands for an empty range at the minimum.
        b.min = si.nMin;
        b.max = std::max(si.nMax, si.nMin);
    }
    if (si.fMask & SIF_PAGE) b.page = si.nPage;
    if (si.fMask & SIF_POS) b.pos = si.nPos;
    // Clamping runs whatever the mask names, so a new range or page alone can move the position.
    // The page goes first because MaxPos depends on it: range 0 to 100 with page 200 gives page
    // 101, MaxPos 0 and position 0.
    int64_t span = static_cast<int64_t>(b.max) - b.min + 1;
    if (b.page > span) b.page = static_cast<UINT>(span);
    b.pos = std::clamp(b.pos, b.min, std::max(b.min, MaxPos(b)));
    return b.pos;
}

bool Fill(const Bar& b, SCROLLINFO* si) {
    if (si->fMask & SIF_RANGE) {
        si->nMin = b.min;
        si->nMax = b.max;
    }
    if (si->fMask & SIF_PAGE) si->nPage = b.page;
    if (si->fMask & SIF_POS) si->nPos = b.pos;
    // The short record ends before nTrackPos, so the field is written only when the caller's size
    // includes it. Outside a drag it reports the ordinary position.
    if ((si->fMask & SIF_TRACKPOS) && si->cbSize == sizeof(SCROLLINFO))
        si->nTrackPos = b.tracking ? b.trackPos : b.pos;
    return (si->fMask & SIF_ALL) != 0;
}

// SIF_DISABLENOSCROLL is accepted although Apply and Fill ignore it; the control's SetInfo acts on
// it.
bool ValidInfo(const SCROLLINFO* si) {
    if (!si || (si->cbSize != sizeof(SCROLLINFO) && si->cbSize != kShortInfoSize) ||
        (si->fMask & ~(SIF_ALL | SIF_DISABLENOSCROLL))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

Layout Measure(const Bar& b, const RECT& rect, bool vertical, bool enabled) {
    Layout l;
    l.rect = rect;
    l.vertical = vertical;
    l.length = vertical ? rect.bottom - rect.top : rect.right - rect.left;
    l.arrow = GetSystemMetrics(vertical ? SM_CYVSCROLL : SM_CXHSCROLL);
    // A bar too short for two full arrows splits its length between them and leaves at most one
    // pixel of track.
    if (2 * l.arrow > l.length) l.arrow = std::max(0, l.length / 2);
    int track = l.length - 2 * l.arrow;
    // These early returns leave thumbLength at 0, which HitPart and Draw read as a bar with arrows
    // but no thumb.
    if (!enabled || (b.arrows & ESB_DISABLE_BOTH) == ESB_DISABLE_BOTH || !Scrolls(b)) return l;
    // The thumb takes the page's share of the range. With length 200, arrows of 16, range 0 to 99
    // and page 10, the track is 168 and the thumb 17.
    int thumb = b.page ? Scale(track, b.page, static_cast<int64_t>(b.max) - b.min + 1)
                       : GetSystemMetrics(vertical ? SM_CYVTHUMB : SM_CXHTHUMB);
    thumb = std::max(thumb, kMinThumb);
    if (thumb > track) return l;
    int range = MaxPos(b) - b.min;
    int at = (b.tracking ? b.trackPos : b.pos) - b.min;
    l.thumbLength = thumb;
    // Only the track left over by the thumb is travel. In the same example, position 45 of 90
    // gives 16 + Scale(151, 45, 90) = 16 + 76 = 92.
    l.thumbStart = l.arrow + (range > 0 ? Scale(track - thumb, at, range) : 0);
    return l;
}

// Each part includes its first pixel and excludes its end, so neighbours never overlap. Arrows are
// tested first and still answer when no thumb is shown; the track between them then gives
// kNowhere.
Part HitPart(const Layout& l, POINT pt) {
    if (!PtInRect(&l.rect, pt)) return kNowhere;
    int at = l.vertical ? pt.y - l.rect.top : pt.x - l.rect.left;
    if (at < l.arrow) return kLineUp;
    if (at >= l.length - l.arrow) return kLineDown;
    if (!l.thumbLength) return kNowhere;
    if (at < l.thumbStart) return kPageUp;
    if (at < l.thumbStart + l.thumbLength) return kThumb;
    return kPageDown;
}

// Inverse of the thumb placement in Measure: `start` counts from the bar's beginning, arrow
// included. With the figures used there, start 92 gives Scale(90, 76, 151) = 45 again. A thumb
// dragged past either end is held at the first or last position.
int PosFromThumb(const Bar& b, const Layout& l, int start) {
    int free = l.length - 2 * l.arrow - l.thumbLength;
    if (free <= 0) return b.min;
    start = std::clamp(start - l.arrow, 0, free);
    return b.min + Scale(MaxPos(b) - b.min, start, free);
}

void Draw(HDC hdc, const Bar& b, const RECT& rect, bool vertical, bool enabled, HBRUSH pageBrush) {
    Layout l = Measure(b, rect, vertical, enabled);
    // Each arrow can be off on its own, while Measure hides the thumb only when both are off, the
    // bar is disabled or nothing scrolls.
    bool upOff = !enabled || (b.arrows & ESB_DISABLE_LTUP) || !Scrolls(b);
    bool downOff = !enabled || (b.arrows & ESB_DISABLE_RTDN) || !Scrolls(b);
    Arrow(hdc, Span(l, 0, l.arrow), vertical, true, b.pressed == kLineUp, upOff);
    Arrow(hdc, Span(l, l.length - l.arrow, l.length), vertical, false, b.pressed == kLineDown,
          downOff);
    HBRUSH held = GetSysColorBrush(COLOR_3DDKSHADOW);
    if (!l.thumbLength) {
        Fill(hdc, Span(l, l.arrow, l.length - l.arrow), pageBrush);
        return;
    }
    int thumbEnd = l.thumbStart + l.thumbLength;
    Fill(hdc, Span(l, l.arrow, l.thumbStart), b.pressed == kPageUp ? held : pageBrush);
    Fill(hdc, Span(l, thumbEnd, l.length - l.arrow), b.pressed == kPageDown ? held : pageBrush);
    RECT thumb = Span(l, l.thumbStart, thumbEnd);
    Fill(hdc, thumb, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(hdc, &thumb, EDGE_RAISED, BF_RECT);
}

void DrawSizeGrip(HDC hdc, const RECT& rect, bool grip) {
    Fill(hdc, rect, GetSysColorBrush(COLOR_BTNFACE));
    if (!grip) return;
    // Three pairs of diagonal ridges in the bottom-right corner.
    int size = std::min(rect.right - rect.left, rect.bottom - rect.top);
    HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    HPEN dark = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    HGDIOBJ old = SelectObject(hdc, dark);
    // Groups start every 4 pixels out from the corner, one light line and two dark ones, leaving a
    // gap of face colour. With size 16, d takes 3, 7, 11 and 15, and the last group stops after
    // its light line.
    for (int d = 3; d < size; d += 4) {
        for (int k = 0; k < 3; ++k) {
            SelectObject(hdc, k == 0 ? light : dark);
            int o = d + k;
            if (o >= size) break;
            MoveToEx(hdc, rect.right - 1, rect.bottom - 1 - o, nullptr);
            LineTo(hdc, rect.right - 1 - o, rect.bottom - 1);
        }
    }
    SelectObject(hdc, old);
    DeleteObject(light);
    DeleteObject(dark);
}

// SB_CTL means hwnd is itself the bar; any other value picks one of the window's frame bars.
bool ReadBar(HWND hwnd, int which, BarView* out) {
    return which == SB_CTL ? ReadControlBar(hwnd, out) : ReadWindowBar(hwnd, which, out);
}

void ChangeBar(HWND hwnd, int which, const std::function<void(Bar&)>& change) {
    if (which == SB_CTL)
        ChangeControlBar(hwnd, change);
    else
        ChangeWindowBar(hwnd, which, change);
}

}  // namespace zel::user::scroll
