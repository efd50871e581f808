// "Bitmap Slider" and its thumb "SlbThumb": a fader whose thumb is a sibling window over the
// slider's track. The thumb holds the value and range and sends the notifications, with the
// slider's id and handle, to the common parent; the slider draws the track and turns keys
// and clicks on the track into thumb messages.
#include <initializer_list>

#include "qctl.h"

namespace {

// Per-window state of the slider, kept in block slot 0 from WM_CREATE to WM_NCDESTROY. It holds no
// position or range: those live in the thumb's ThumbInfo and are reached by messages. The
// rectangles are in slider client coordinates and are recomputed by Geometry on each move or size.
struct SlbInfo {
    HWND thumb;
    // Parts 1 and 4 are the first and last end strips, 2 and 3 the track before and after the
    // thumb. Zero means no press is being held.
    UINT pressed;  // part 1..4, with kInside while the pointer is in a pressed end strip
    // Timer ticks still to be skipped before a held press starts to repeat.
    int delay;
    RECT first, track, last;
    COLORREF text, face, hilite, shadow;
    // Zero means no accent, so black cannot serve as one.
    COLORREF accent;
};
// Lies above the low four bits, so masking with 0xF recovers the part number.
const UINT kInside = 0x10;

// State of the thumb window, and the only place where value and range are stored. The handlers
// keep value between min and max.
struct ThumbInfo {
    // The slider, which is a sibling and not the parent. It can be null or gone during teardown,
    // hence the IsWindow tests before it is used.
    HWND owner;
    LONG min, max, value;
    RECT track;  // parent coordinates
    UINT flags;
    // Distance from the thumb's leading edge to the pointer when the drag began.
    int offset;
    COLORREF focus;
};
enum { kDragging = 1, kFocusLook = 2, kUserFlag = 4 };

// The order matters: LoadIcons loads each thumb kind as an unbroken run from its first to its last
// enumerator, and kIconNames follows the same order.
enum { kHMed, kHMFocus, kVMed, kVDim, kVMFocus, kVSmall, kVSmDim, kVDark, kVSFocus, kIcons };
const char* const kIconNames[kIcons] = {"HMED",   "HMFOCUS", "VMED",  "VDIM",   "VMFOCUS",
                                        "VSMALL", "VSMDIM",  "VDARK", "VSFOCUS"};
HICON g_icons[kIcons];
// Number of living sliders that use the shared g_icons; the icons are released when it falls to
// zero.
int g_nIconSliders;

const COLORREF kDarkFace = RGB(0x80, 0x80, 0x80);
// The flat look needs all four bits together. With only some of them set, Flat is false and the
// ordinary painting code honours each bit separately.
const UINT kFlatBits = SLBS_FLAT | SLBS_DRAWNTHUMB | SLBS_NOCENTERLINE | SLBS_NOTICKS;

SlbInfo* Slider(HWND h) {
    return static_cast<SlbInfo*>(QcBlock(h, 0));
}
ThumbInfo* Thumb(HWND h) {
    return static_cast<ThumbInfo*>(QcBlock(h, 0));
}
DWORD Style(HWND h) {
    return DWORD(GetWindowLongA(h, GWL_STYLE));
}
bool Vertical(DWORD s) {
    return s & SLBS_VERT;
}
bool Flat(DWORD s) {
    return (s & kFlatBits) == kFlatBits;
}
bool Drawn(DWORD s) {
    return s & SLBS_DRAWNTHUMB;
}

// Loads just the run of icons that this style can show and skips entries already loaded, so
// further sliders of the same kind share them.
void LoadIcons(DWORD style) {
    int first, last;
    switch (style & 3) {
        case 1:
            first = kVMed, last = kVMFocus;
            break;
        case 3:
            first = kVSmall, last = kVSFocus;
            break;
        default:
            first = kHMed, last = kHMFocus;
            break;
    }
    for (int i = first; i <= last; ++i)
        if (!g_icons[i]) g_icons[i] = LoadIconA(g_hInstQctl, kIconNames[i]);
}

// The size follows from the owner's style and, for icon thumbs of kind 3, from its face colour.
// Drawn thumbs also scale with the track, so the size has to be taken again whenever the track or
// face changes.
SIZE ThumbSize(HWND thumb, ThumbInfo* t) {
    SlbInfo* s = IsWindow(t->owner) ? Slider(t->owner) : nullptr;
    // The thumb carries a copy of the slider's low style bits, which stands in once the owner is
    // gone.
    DWORD style = IsWindow(t->owner) ? Style(t->owner) : Style(thumb);
    int tw = t->track.right - t->track.left, th = t->track.bottom - t->track.top;
    if (Flat(style)) return Vertical(style) ? SIZE{tw, 9} : SIZE{16, th - 2};
    if (Drawn(style)) return Vertical(style) ? SIZE{tw - 2, 16} : SIZE{16, th - 2};
    switch (style & 3) {
        case 1:
            return {23, 32};
        case 3:
            return (s && s->face == kDarkFace) ? SIZE{14, 19} : SIZE{19, 25};
        default:
            return {12, 17};
    }
}

// Turns the value into a window position. The travel is the track length less the thumb's own
// length, so both ends of the range keep the thumb inside the track. With a track of 112 pixels, a
// 12 pixel thumb and range 0 to 99, value 50 gives 100 * 50 / 99 = 50 pixels from the start.
void PlaceThumb(HWND thumb, ThumbInfo* t) {
    SIZE sz = ThumbSize(thumb, t);
    DWORD style = IsWindow(t->owner) ? Style(t->owner) : Style(thumb);
    const RECT& r = t->track;
    LONG span = t->max - t->min;
    // Keeps the divisions below from dividing by zero.
    if (span <= 0) span = 1;
    int x, y;
    if (Vertical(style)) {
        x = r.left + (r.right - r.left - sz.cx) / 2;
        // The product is formed in 64 bits, since a wide range times the travel could overflow 32.
        y = r.top + int(LONGLONG(t->value - t->min) * (r.bottom - r.top - sz.cy) / span);
    } else {
        x = r.left + int(LONGLONG(r.right - r.left - sz.cx) * (t->value - t->min) / span);
        y = r.top + (r.bottom - r.top - sz.cy) / 2;
    }
    SetWindowPos(thumb, nullptr, x, y, sz.cx, sz.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(thumb, nullptr, FALSE);
}

// Repaints the slider at once. This is needed after a move because the slider uncovers old thumb
// pixels and, in the vertical drawn style, draws its ticks only up to the thumb.
void RefreshOwner(ThumbInfo* t) {
    if (!IsWindow(t->owner)) return;
    InvalidateRect(t->owner, nullptr, FALSE);
    UpdateWindow(t->owner);
}

// Sends the slider's id and handle in place of the thumb's, so the parent sees a single control.
// The call is synchronous: the value must be stored before it, as the parent may ask for the
// position while handling it.
void Notify(HWND thumb, ThumbInfo* t, UINT code) {
    HWND owner = t->owner;
    SendMessageA(GetParent(thumb), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(owner), code),
                 reinterpret_cast<LPARAM>(owner));
}

// Stores, moves and repaints, but neither clamps nor notifies. Callers must pass a value within
// the range and call Notify themselves when the parent should hear of it.
void SetThumbValue(HWND thumb, ThumbInfo* t, LONG v) {
    t->value = v;
    PlaceThumb(thumb, t);
    UpdateWindow(thumb);
    RefreshOwner(t);
}

// The thumb is not a child of the slider, so its rectangle goes through screen coordinates.
// Without a thumb the result is empty.
RECT ThumbRectInSlider(HWND slider, SlbInfo* s) {
    RECT r = {0, 0, 0, 0};
    if (!s->thumb) return r;
    GetWindowRect(s->thumb, &r);
    MapWindowPoints(nullptr, slider, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// ---- thumb ----

// The thumb's own messages; false for any other message.
bool ThumbMessage(HWND h, ThumbInfo* t, UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    LRESULT& r = *result;
    r = 0;
    // A page is a twelfth of the range, rounded down: 0 to 99 gives 99 / 12 = 8.
    LONG step = (t->max - t->min) / 12;
    switch (msg) {
        // Clamps to the range and returns the previous position. The parent gets no notification,
        // so it can set the position from its own handler without a loop.
        case SLBT_SETPOS: {
            LONG old = t->value;
            LONG v = LONG(wp);
            if (v < t->min) v = t->min;
            if (v > t->max) v = t->max;
            SetThumbValue(h, t, v);
            r = old;
            return true;
        }
        case SLBT_GETPOS:
            r = t->value;
            return true;
        case SLBT_SETRANGE: {
            LRESULT old = MAKELONG(WORD(t->min), WORD(t->max));
            // Both limits are unsigned words, so they run from 0 to 65535 and cannot be negative.
            LONG mn = LOWORD(lp), mx = HIWORD(lp);
            // An empty or reversed range switches the control off: the thumb is hidden, the slider
            // disabled and the range set to 0 to 99. A later valid range enables it again.
            if (mn >= mx) {
                ShowWindow(h, SW_HIDE);
                mn = 0;
                mx = 99;
                if (IsWindow(t->owner)) EnableWindow(t->owner, FALSE);
            } else if (IsWindow(t->owner)) {
                // The thumb is shown only if the slider is visible; otherwise it would appear
                // alone in the parent.
                if (IsWindowVisible(t->owner)) ShowWindow(h, SW_SHOWNA);
                // Enabling the slider sends it WM_ENABLE when the state changes, and that handler
                // passes the state on to the thumb.
                EnableWindow(t->owner, TRUE);
            }
            t->min = mn;
            t->max = mx;
            // A new range also resets the position to its minimum, without a notification.
            SetThumbValue(h, t, mn);
            r = old;
            return true;
        }
        case SLBT_GETRANGE:
            r = MAKELONG(WORD(t->min), WORD(t->max));
            return true;
        case SLBT_SETFLAG: {
            LRESULT old = (t->flags & kUserFlag) ? 1 : 0;
            t->flags = (wp & 1) ? (t->flags | kUserFlag) : (t->flags & ~kUserFlag);
            InvalidateRect(h, nullptr, FALSE);
            UpdateWindow(h);
            r = old;
            return true;
        }
        case SLBT_GETFLAG:
            r = (t->flags & kUserFlag) ? 1 : 0;
            return true;
        case SLBT_TOMIN: {
            LONG old = t->value;
            // Notifies only on a real change; at the minimum already, the message does nothing but
            // return the position.
            if (t->value != t->min) {
                SetThumbValue(h, t, t->min);
                Notify(h, t, SLBN_TOMIN);
            }
            r = old;
            return true;
        }
        // Up means toward the minimum. At the limit neither a repaint nor a notification follows,
        // so a held press falls silent there.
        case SLBT_LINEUP:
            if (t->value > t->min) {
                SetThumbValue(h, t, t->value - 1);
                Notify(h, t, SLBN_LINEUP);
            }
            r = 0;
            return true;
        case SLBT_LINEDOWN:
            if (t->value < t->max) {
                SetThumbValue(h, t, t->value + 1);
                Notify(h, t, SLBN_LINEDOWN);
            }
            r = 0;
            return true;
        case SLBT_PAGEUP:
            // A full page is taken only if it ends above the minimum; otherwise the thumb goes
            // exactly to it. With range 0 to 99 and step 8, value 20 goes to 12, while value 8
            // goes to 0.
            if (t->min + step < t->value) {
                SetThumbValue(h, t, t->value - step);
                Notify(h, t, SLBN_PAGEUP);
            } else if (t->value > t->min) {
                SetThumbValue(h, t, t->min);
                Notify(h, t, SLBN_PAGEUP);
            }
            r = 0;
            return true;
        case SLBT_PAGEDOWN:
            // The mirror case: value 90 goes to 98, while value 91 would reach 99 and is set to
            // the maximum directly.
            if (t->value + step < t->max) {
                SetThumbValue(h, t, t->value + step);
                Notify(h, t, SLBN_PAGEDOWN);
            } else if (t->value < t->max) {
                SetThumbValue(h, t, t->max);
                Notify(h, t, SLBN_PAGEDOWN);
            }
            r = 0;
            return true;
        case SLBT_TOMAX:
            if (t->value != t->max) {
                SetThumbValue(h, t, t->max);
                Notify(h, t, SLBN_TOMAX);
            }
            r = 0;
            return true;
        case SLBT_SETTRACK:
            if (!lp) return true;
            // The rectangle is copied, so the sender may pass a local. It must be in coordinates
            // of the common parent, because PlaceThumb hands positions straight to SetWindowPos.
            t->track = *reinterpret_cast<const RECT*>(lp);
            PlaceThumb(h, t);
            r = 0;
            return true;
        case SLBT_GETTRACK:
            if (!lp) return true;
            *reinterpret_cast<RECT*>(lp) = t->track;
            r = 0;
            return true;
        case SLBT_SETFOCUSLOOK: {
            LRESULT old = (t->flags & kFocusLook) ? 1 : 0;
            t->flags = wp ? (t->flags | kFocusLook) : (t->flags & ~kFocusLook);
            // Repaints only when the look really changes. The slider is painted first and the
            // thumb last, so the thumb ends up on top.
            if (LRESULT(wp ? 1 : 0) != old) {
                InvalidateRect(h, nullptr, FALSE);
                RefreshOwner(t);
                UpdateWindow(h);
            }
            r = old;
            return true;
        }
        case SLBT_GETFOCUSLOOK:
            r = (t->flags & kFocusLook) ? 1 : 0;
            return true;
        case SLBT_SETOWNER: {
            HWND w = reinterpret_cast<HWND>(wp);
            // A handle that is no window is refused and 0 returned; otherwise the result is the
            // new owner, not the previous one.
            if (!IsWindow(w)) return true;
            t->owner = w;
            r = reinterpret_cast<LRESULT>(w);
            return true;
        }
        case SLBT_GETOWNER:
            r = reinterpret_cast<LRESULT>(t->owner);
            return true;
        case SLBT_SETFOCUSCOLOR: {
            COLORREF old = t->focus;
            // Only stored; the colour shows at the next paint.
            t->focus = COLORREF(lp);
            r = LRESULT(old);
            return true;
        }
        case SLBT_GETOWNERID:
            r = IsWindow(t->owner) ? GetDlgCtrlID(t->owner) : 0;
            return true;
    }
    return false;
}

// Creates a new brush at each call; the caller has to delete it, after selecting it out of any
// device context.
HBRUSH CheckerFaceShadow(SlbInfo* s) {
    return QcCheckerBrush(s->face, s->shadow);
}

void PaintDrawnThumb(HWND h, ThumbInfo* t, SlbInfo* s, DWORD style, HDC dc) {
    RECT rc;
    GetClientRect(h, &rc);
    bool enabled = IsWindowEnabled(h);
    // Both are needed: the slider must have the focus, and its style must ask for it to be shown.
    bool focused = (t->flags & kFocusLook) && (style & SLBS_SHOWFOCUS);
    COLORREF grip = focused ? t->focus : (Flat(style) ? s->shadow : s->text);
    if (Flat(style)) {
        QcFillRectColor(dc, &rc, s->face);
        RECT inner = rc;
        QcBevel(dc, &inner, QCB_RAISED | QCB_NOINNER, s->hilite, s->shadow, FALSE);
    } else {
        // The black fill remains visible as a two pixel frame around the smaller face drawn next.
        QcFillRectColor(dc, &rc, RGB(0, 0, 0));
        RECT inner = rc;
        InflateRect(&inner, -2, -2);
        if (enabled) {
            QcFillRectColor(dc, &inner, s->face);
        } else {
            // A disabled thumb gets a checkered face in place of the solid one.
            HBRUSH b = CheckerFaceShadow(s);
            FillRect(dc, &inner, b);
            DeleteObject(b);
        }
        RECT stripe = {inner.left, inner.top, inner.right, inner.top + 1};
        QcFillRectColor(dc, &stripe, s->hilite);
        stripe = {inner.left, inner.top, inner.left + 1, inner.bottom};
        QcFillRectColor(dc, &stripe, s->hilite);
        if (s->accent) {
            RECT a = Vertical(style)
                         ? RECT{inner.left + 1, inner.top + 2, inner.right - 1, inner.top + 3}
                         : RECT{inner.left + 2, inner.top + 1, inner.left + 3, inner.bottom - 1};
            QcFillRectColor(dc, &a, s->accent);
        }
    }
    RECT g;
    // The grip line is two pixels thick on an even length and one on an odd length. A height of 16
    // gives mid 8 and rows 7 to 8; a height of 9 gives mid 4 and row 3 alone.
    if (Vertical(style)) {
        int mid = (rc.top + rc.bottom) / 2;
        g = {rc.left + 2, mid - 1, rc.right - 2, mid + ((rc.bottom - rc.top) % 2 ? 0 : 1)};
    } else {
        int mid = (rc.left + rc.right) / 2;
        g = {mid - 1, rc.top + 2, mid + ((rc.right - rc.left) % 2 ? 0 : 1), rc.bottom - 2};
    }
    // Set last so that the disabled look overrides both the focus colour and the normal one.
    if (!enabled) grip = s->shadow;
    QcFillRectColor(dc, &g, grip);
}

void PaintThumb(HWND h, ThumbInfo* t) {
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even without an owner: they validate the window, and without
    // them WM_PAINT would keep coming back.
    HDC dc = BeginPaint(h, &ps);
    SlbInfo* s = IsWindow(t->owner) ? Slider(t->owner) : nullptr;
    if (s) {
        DWORD style = Style(t->owner);
        if (Drawn(style)) {
            PaintDrawnThumb(h, t, s, style, dc);
        } else {
            QcFaceFill(h, dc, s->face);
            bool disabled = !IsWindowEnabled(h);
            bool focused = (t->flags & kFocusLook) && (style & SLBS_SHOWFOCUS);
            int icon;
            switch (style & 3) {
                case 1:
                    // Disabled takes precedence over focused here and in the next case. The
                    // horizontal kind has no dimmed icon and keeps its usual one.
                    icon = disabled ? kVDim : focused ? kVMFocus : kVMed;
                    break;
                case 3:
                    icon = disabled               ? kVSmDim
                           : focused              ? kVSFocus
                           : s->face == kDarkFace ? kVDark
                                                  : kVSmall;
                    break;
                default:
                    icon = focused ? kHMFocus : kHMed;
                    break;
            }
            if (g_icons[icon]) DrawIcon(dc, 0, 0, g_icons[icon]);
        }
    }
    EndPaint(h, &ps);
}

// ---- slider ----

void Geometry(HWND h, SlbInfo* s) {
    RECT rc;
    GetClientRect(h, &rc);
    int w = rc.right, hh = rc.bottom;
    RECT thumbTrack;
    // The end strips are one pixel thick, and the thumb's track is what lies between them, so the
    // thumb never covers a strip.
    if (Vertical(Style(h))) {
        s->first = {0, 0, w, 1};
        s->last = {0, hh - 1, w, hh};
        thumbTrack = {0, 1, w, hh - 1};
    } else {
        s->first = {0, 0, 1, hh};
        s->last = {w - 1, 0, w, hh};
        thumbTrack = {1, 0, w - 1, hh};
    }
    s->track = rc;
    // The thumb is positioned in the parent's coordinates. A horizontal slider at (10, 20), 100
    // wide and 20 high, has the inner track 1 to 99 by 0 to 20, which becomes 11 to 109 by 20 to
    // 40.
    MapWindowPoints(h, GetParent(h), reinterpret_cast<POINT*>(&thumbTrack), 2);
    if (s->thumb) SendMessageA(s->thumb, SLBT_SETTRACK, 0, reinterpret_cast<LPARAM>(&thumbTrack));
}

// LineTo leaves out the end point, so x1 and y1 are exclusive, like the right and bottom of a
// RECT.
void Line(HDC dc, HPEN pen, int x0, int y0, int x1, int y1) {
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
}

void PaintSliderInto(HWND h, SlbInfo* s, HDC dc) {
    DWORD style = Style(h);
    RECT rc;
    GetClientRect(h, &rc);
    // The flat style includes the bits for no ticks and no centre line, so returning early leaves
    // out nothing.
    if (Flat(style)) {
        QcFillRectColor(dc, &rc, s->face);
        RECT r = rc;
        InflateRect(&r, -2, -1);
        HBRUSH b = CheckerFaceShadow(s);
        HPEN black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
        HGDIOBJ ob = SelectObject(dc, b), op = SelectObject(dc, black);
        Rectangle(dc, r.left, r.top, r.right, r.bottom);
        // Brush and pen must be selected out before they are deleted; GDI objects still in use by
        // a device context cannot be freed properly.
        SelectObject(dc, ob);
        SelectObject(dc, op);
        DeleteObject(b);
        DeleteObject(black);
        InflateRect(&r, -1, -1);
        QcBevel(dc, &r, QCB_NOINNER, s->hilite, s->shadow, FALSE);
        return;
    }
    QcFillRectColor(dc, &rc, QcNoSysColors() ? RGB(0xC0, 0xC0, 0xC0) : s->face);
    QcBevel(dc, &rc, QCB_NOINNER, s->hilite, s->shadow, FALSE);
    HPEN dark = CreatePen(PS_SOLID, 1, s->accent ? s->accent : s->shadow);
    HPEN light = CreatePen(PS_SOLID, 1, s->hilite);
    if (!(style & SLBS_NOTICKS)) {
        if (!Vertical(style)) {
            RECT a = rc;
            InflateRect(&a, -1, -7);
            int w = a.right - a.left;
            // Three etched ticks, dark with a light line beside them, at the quarters: a width of
            // 100 puts them 25, 50 and 75 pixels from the right end.
            for (int k = 1; k <= 3; ++k) {
                int x = a.right - (w * k) / 4;
                Line(dc, dark, x, a.top, x, a.bottom);
                Line(dc, light, x + 1, a.top, x + 1, a.bottom);
            }
        } else if (Drawn(style)) {
            RECT a = rc;
            InflateRect(&a, -1, -1);
            // The ladder of lines runs from the bottom up to the thumb's lower edge, five pixels
            // apart, so it grows with the thumb's height. The picture therefore depends on the
            // value, and each move must repaint the slider.
            RECT tr = ThumbRectInSlider(h, s);
            for (int y = a.bottom - 5; y > tr.bottom; y -= 5)
                Line(dc, dark, a.left + 3, y, a.right - 3, y);
        } else {
            RECT a = rc;
            InflateRect(&a, -7, -1);
            // Makes the tick length odd so that it centres on the line drawn below. With rc from 0
            // to 30 the ticks cover columns 7 to 21, whose middle is 14, the same column the
            // centre line uses.
            if ((rc.right - rc.left) % 2 == 0) a.right -= 1;
            int hh = a.bottom - a.top;
            // Uneven spacing in twelfths, measured from the bottom: a height of 120 gives ticks
            // 10, 20, 40, 60, 80 and 110 pixels up.
            for (int k : {1, 2, 4, 6, 8, 11}) {
                int y = a.bottom - (hh * k) / 12;
                Line(dc, dark, a.left, y, a.right, y);
                Line(dc, light, a.left, y + 1, a.right, y + 1);
            }
        }
    }
    if (!(style & SLBS_NOCENTERLINE)) {
        RECT a = rc;
        InflateRect(&a, -1, -1);
        COLORREF cols[3] = {s->shadow, s->text, s->hilite};
        if (Vertical(style)) {
            // c is the middle of the three columns. Edges 1 and 29 sum to 30, so c is 14 and the
            // columns are 13, 14 and 15; with an odd sum, such as 31, c is 15.
            int sum = a.left + a.right, c = sum / 2 - (sum % 2 ? 0 : 1);
            for (int i = 0; i < 3; ++i) {
                RECT l = {c - 1 + i, a.top, c + i, a.bottom};
                QcFillRectColor(dc, &l, cols[i]);
            }
        } else {
            int sum = a.top + a.bottom, c = sum / 2 - (sum % 2 ? 0 : 1);
            for (int i = 0; i < 3; ++i) {
                RECT l = {a.left, c - 1 + i, a.right, c + i};
                QcFillRectColor(dc, &l, cols[i]);
            }
        }
    }
    DeleteObject(dark);
    DeleteObject(light);
}

void PaintSlider(HWND h, SlbInfo* s) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(h, &ps);
    RECT rc;
    GetClientRect(h, &rc);
    HDC mem = CreateCompatibleDC(hdc);
    // One pixel larger than the client area each way, so the bitmap size is never zero even when
    // the slider is empty.
    HBITMAP bmp = CreateCompatibleBitmap(hdc, rc.right + 1, rc.bottom + 1);
    // Drawing goes to the bitmap first and reaches the screen in one copy, which avoids flicker
    // while the thumb is dragged. If either object could not be created, the same routine paints
    // directly.
    if (mem && bmp) {
        HGDIOBJ old = SelectObject(mem, bmp);
        PaintSliderInto(h, s, mem);
        BitBlt(hdc, 0, 0, rc.right, rc.bottom, mem, 0, 0, SRCCOPY);
        // The bitmap has to leave the memory context before it can be deleted.
        SelectObject(mem, old);
    } else {
        PaintSliderInto(h, s, hdc);
    }
    if (bmp) DeleteObject(bmp);
    if (mem) DeleteDC(mem);
    EndPaint(h, &ps);
    // The slider's paint may cover its thumb, a sibling above it: the thumb paints again.
    if (s->thumb && IsWindowVisible(s->thumb)) InvalidateRect(s->thumb, nullptr, FALSE);
}

LRESULT Forward(SlbInfo* s, UINT msg, WPARAM wp, LPARAM lp) {
    return s->thumb ? SendMessageA(s->thumb, msg, wp, lp) : 0;
}

// Compares along the slider's own axis only. A point level with the thumb's leading edge or beyond
// it counts as not before.
bool BeforeThumb(HWND h, SlbInfo* s, POINT pt) {
    RECT tr = ThumbRectInSlider(h, s);
    return Vertical(Style(h)) ? pt.y < tr.top : pt.x < tr.left;
}

// Ends a held press. It may run twice for one release, which is harmless: the second time pressed
// is already zero and no strip is redrawn.
void StopRepeat(HWND h, SlbInfo* s) {
    KillTimer(h, 1);
    UINT part = s->pressed & 0xF;
    s->pressed = 0;
    if (part == 1) InvalidateRect(h, &s->first, FALSE);
    if (part == 4) InvalidateRect(h, &s->last, FALSE);
}

void OnButtonDown(HWND h, SlbInfo* s, WPARAM wp, LPARAM lp) {
    // Comes first, so even a press that is ignored below gives the slider the keyboard.
    SetFocus(h);
    if (s->pressed || !s->thumb) return;
    InvalidateRect(s->thumb, nullptr, FALSE);
    UpdateWindow(s->thumb);
    POINT pt = {QC_X(lp), QC_Y(lp)};
    RECT tr = ThumbRectInSlider(h, s);
    if (PtInRect(&tr, pt)) {
        POINT tp = pt;
        // The thumb expects its own client coordinates, from which it takes the drag offset. It
        // also captures the mouse itself, so the slider starts no repeat here.
        MapWindowPoints(h, s->thumb, &tp, 1);
        SendMessageA(s->thumb, WM_LBUTTONDOWN, wp, MAKELPARAM(tp.x, tp.y));
        return;
    }
    if (PtInRect(&s->first, pt) || PtInRect(&s->last, pt)) {
        bool first = PtInRect(&s->first, pt);
        // With a timer of 100 ms, four ticks are skipped and the fifth acts, so stepping repeats
        // after about 500 ms. The paging branch skips two and starts after about 300 ms.
        s->delay = 4;
        SendMessageA(s->thumb, first ? SLBT_LINEUP : SLBT_LINEDOWN, 0, 0);
        s->pressed = (first ? 1 : 4) | kInside;
        InvalidateRect(h, first ? &s->first : &s->last, FALSE);
    } else {
        s->delay = 2;
        bool before = BeforeThumb(h, s, pt);
        s->pressed = before ? 2 : 3;
        SendMessageA(s->thumb, before ? SLBT_PAGEUP : SLBT_PAGEDOWN, 0, 0);
    }
    // The press repeats while it is held.
    SetCapture(h);
    SetTimer(h, 1, 100, nullptr);
}

void OnTimer(HWND h, SlbInfo* s) {
    if (!s->pressed || !s->thumb) return;
    if (s->delay > 0) {
        --s->delay;
        return;
    }
    POINT pt;
    // WM_TIMER carries no pointer position, so the current one is read afresh.
    GetCursorPos(&pt);
    ScreenToClient(h, &pt);
    UINT part = s->pressed & 0xF;
    if (part == 1 || part == 4) {
        // Leaving the strip only pauses the stepping; it goes on when the pointer returns, because
        // pressed is still set.
        if (PtInRect(part == 1 ? &s->first : &s->last, pt))
            SendMessageA(s->thumb, part == 1 ? SLBT_LINEUP : SLBT_LINEDOWN, 0, 0);
        return;
    }
    RECT tr = ThumbRectInSlider(h, s);
    // Paging stops once the thumb has arrived under the pointer.
    if (!PtInRect(&s->track, pt) || PtInRect(&tr, pt)) return;
    bool before = BeforeThumb(h, s, pt);
    // The side is fixed by the press. If a page carries the thumb past the pointer, nothing more
    // is sent, and the thumb does not swing back and forth.
    if (part == 2 && before) SendMessageA(s->thumb, SLBT_PAGEUP, 0, 0);
    if (part == 3 && !before) SendMessageA(s->thumb, SLBT_PAGEDOWN, 0, 0);
}

void OnKeyDown(SlbInfo* s, WPARAM vk) {
    if (!s->thumb) return;
    bool ctrl = QcCtrl();
    // Zero means the key has no meaning here, and nothing is sent.
    UINT msg = 0;
    switch (vk) {
        case VK_LEFT:
        case VK_UP:
            msg = SLBT_LINEUP;
            break;
        case VK_RIGHT:
        case VK_DOWN:
            msg = SLBT_LINEDOWN;
            break;
        case VK_ADD:
            msg = ctrl ? SLBT_TOMAX : SLBT_LINEUP;
            break;
        case VK_SUBTRACT:
            msg = ctrl ? SLBT_TOMIN : SLBT_LINEDOWN;
            break;
    }
    if (msg) SendMessageA(s->thumb, msg, 0, 0);
}

// A nonzero wp asks for a repaint, so several colours can be set with one redraw at the end.
// Returns the previous colour.
LRESULT SetColor(HWND h, COLORREF* slot, WPARAM wp, LPARAM lp) {
    COLORREF old = *slot;
    *slot = COLORREF(lp);
    if (wp) InvalidateRect(h, nullptr, TRUE);
    return LRESULT(old);
}

LRESULT OnSliderCreate(HWND h, LPARAM lp) {
    SlbInfo* s = static_cast<SlbInfo*>(QcAllocBlock(h, 0, sizeof(SlbInfo)));
    // Returning -1 makes window creation fail.
    if (!s) return -1;
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
    DWORD style = DWORD(cs->style);
    // The thumb inherits the low 16 style bits, so its own procedure can tell the orientation.
    // WS_VISIBLE and WS_DISABLED are not passed on; the thumb is shown separately below.
    DWORD thumbStyle = (style & 0xFFFF) | (style & WS_CLIPSIBLINGS) | WS_CHILD;
    // The slider's parent becomes the thumb's parent, and h travels as the creation parameter that
    // the thumb stores as its owner. The size stays zero until Geometry sends the first track.
    HWND thumb = CreateWindowExA(0, "SlbThumb", "", thumbStyle, 0, 0, 0, 0, cs->hwndParent, nullptr,
                                 cs->hInstance, h);
    if (!thumb) return -1;
    s->thumb = thumb;
    s->text = QcColor(QC_TEXT);
    s->face = QcColor(QC_FACE);
    s->hilite = QcColor(QC_HILITE);
    s->shadow = QcColor(QC_SHADOW);
    s->accent = 0;
    SetWindowPos(thumb, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    if (!Drawn(style)) {
        LoadIcons(style);
        ++g_nIconSliders;
    }
    return 0;
}

void OnSliderNcDestroy(HWND h, SlbInfo* s) {
    if (!s) return;
    // A drawn slider is not in the count, and the short circuit keeps it from lowering it.
    if (!Drawn(Style(h)) && --g_nIconSliders <= 0) {
        g_nIconSliders = 0;
        for (auto& i : g_icons) {
            if (i) DestroyIcon(i);
            // Cleared so that LoadIcons loads the icon again for a later slider.
            i = nullptr;
        }
    }
    // The parent may have destroyed the thumb already, since both are its children.
    if (s->thumb && IsWindow(s->thumb)) {
        // Detached first, so messages the thumb handles while it is being destroyed no longer
        // reach this slider's block.
        if (ThumbInfo* t = Thumb(s->thumb)) t->owner = nullptr;
        DestroyWindow(s->thumb);
    }
    QcFreeBlock(h, 0);
}

}  // namespace

LRESULT CALLBACK ThumbWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CREATE) {
        ThumbInfo* t = static_cast<ThumbInfo*>(QcAllocBlock(h, 0, sizeof(ThumbInfo)));
        if (!t) return -1;
        t->owner = static_cast<HWND>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
        // The block starts zeroed, so this completes a range of 0 to 99 with the position at 0.
        t->max = 99;
        if (!IsWindow(t->owner)) return -1;
        return 0;
    }
    ThumbInfo* t = Thumb(h);
    if (msg == WM_NCDESTROY) {
        QcFreeBlock(h, 0);
        return DefWindowProcA(h, msg, wp, lp);
    }
    // Some messages arrive before WM_CREATE has made the block, and these get the default
    // handling.
    if (!t) return DefWindowProcA(h, msg, wp, lp);
    // Relies on SLBT_SETPOS being the lowest and SLBT_GETOWNERID the highest of the thumb's
    // message numbers; a new one must fall between them.
    if (msg >= SLBT_SETPOS && msg <= SLBT_GETOWNERID) {
        LRESULT r;
        if (ThumbMessage(h, t, msg, wp, lp, &r)) return r;
    }
    switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            // The keyboard focus belongs to the slider, which handles the keys.
            if (IsWindow(t->owner)) SetFocus(t->owner);
            if (t->flags & kDragging) return 0;
            SetCapture(h);
            t->flags |= kDragging;
            // Remembering where the thumb was gripped keeps it from jumping under the pointer at
            // the first move.
            t->offset = Vertical(Style(h)) ? QC_Y(lp) : QC_X(lp);
            Notify(h, t, SLBN_THUMBDOWN);
            return 0;
        }
        case WM_MOUSEMOVE: {
            if (!(t->flags & kDragging)) return 0;
            POINT pt = {QC_X(lp), QC_Y(lp)};
            // The thumb moves during the drag, so its own coordinates shift with it; the parent's
            // stay fixed.
            MapWindowPoints(h, GetParent(h), &pt, 1);
            bool vert = Vertical(Style(h));
            SIZE sz = ThumbSize(h, t);
            RECT wr;
            GetWindowRect(h, &wr);
            MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&wr), 2);
            // p is the wanted leading edge of the thumb, and lo to d the span it may take. Beyond
            // either end it is held there and the value set to the limit exactly.
            int p = (vert ? pt.y : pt.x) - t->offset;
            int lo = vert ? t->track.top : t->track.left;
            int d = (vert ? t->track.bottom - sz.cy : t->track.right - sz.cx);
            if (p < lo) {
                p = lo;
                t->value = t->min;
            } else if (p > d) {
                p = d;
                t->value = t->max;
            } else {
                // The reverse of PlaceThumb: with lo 0, d 100 and range 0 to 99, p at 50 gives 99
                // * 50 / 100 = 49. The test for d > lo avoids a division by zero when the thumb
                // fills the track.
                t->value = d > lo ? t->min + LONG(LONGLONG(t->max - t->min) * (p - lo) / (d - lo))
                                  : t->min;
            }
            // Placed at p directly and not through PlaceThumb, so the thumb follows the pointer
            // smoothly even when several pixels share a value.
            SetWindowPos(h, nullptr, vert ? wr.left : p, vert ? p : wr.top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            InvalidateRect(h, nullptr, FALSE);
            UpdateWindow(h);
            RefreshOwner(t);
            // Sent for each mouse move of a drag, also when the value has stayed the same.
            Notify(h, t, SLBN_THUMBTRACK);
            return 0;
        }
        case WM_LBUTTONUP:
            if (!(t->flags & kDragging)) return 0;
            ReleaseCapture();
            t->flags &= ~kDragging;
            InvalidateRect(h, nullptr, FALSE);
            UpdateWindow(h);
            Notify(h, t, SLBN_THUMBUP);
            return 0;
        case WM_ERASEBKGND:
            // Reports the background as erased; painting fills it, and a separate erase would
            // flicker.
            return 1;
        case WM_PAINT:
            PaintThumb(h, t);
            return 0;
    }
    return DefWindowProcA(h, msg, wp, lp);
}

LRESULT CALLBACK SliderWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CREATE) return OnSliderCreate(h, lp);
    SlbInfo* s = Slider(h);
    if (msg == WM_NCDESTROY) {
        OnSliderNcDestroy(h, s);
        return DefWindowProcA(h, msg, wp, lp);
    }
    if (!s) return DefWindowProcA(h, msg, wp, lp);
    switch (msg) {
        case SLB_SETPOS:
        case SLB_GETPOS:
        case SLB_SETRANGE:
        case SLB_GETRANGE:
        case SLB_SETFLAG:
        case SLB_GETFLAG:
            // The message number passes through unchanged, so each SLB_ value here must equal the
            // SLBT_ value the thumb tests for.
            return Forward(s, msg, wp, lp);
        case SLB_SETACCENTCOLOR: {
            COLORREF old = s->accent;
            s->accent = COLORREF(lp);
            return LRESULT(old);
        }
        case SLB_SETFOCUSCOLOR:
            return Forward(s, SLBT_SETFOCUSCOLOR, wp, lp);
        case CTLM_SETTEXTCOLOR:
            return SetColor(h, &s->text, wp, lp);
        case CTLM_SETHILITECOLOR:
            return SetColor(h, &s->hilite, wp, lp);
        case CTLM_SETSHADOWCOLOR:
            return SetColor(h, &s->shadow, wp, lp);
        case CTLM_SETFACECOLOR: {
            LRESULT old = SetColor(h, &s->face, wp, lp);
            // The thumb's size depends on the face colour.
            if (s->thumb) {
                RECT track;
                // Setting the same track again makes PlaceThumb take a new size: for kind 3,
                // kDarkFace changes it from 19 by 25 to 14 by 19.
                SendMessageA(s->thumb, SLBT_GETTRACK, 0, reinterpret_cast<LPARAM>(&track));
                SendMessageA(s->thumb, SLBT_SETTRACK, 0, reinterpret_cast<LPARAM>(&track));
            }
            return old;
        }
        case WM_GETDLGCODE:
            // Without this a dialog would use the arrow keys to move between its controls.
            return DLGC_WANTARROWS;
        case WM_SETFOCUS:
            Forward(s, SLBT_SETFOCUSLOOK, 1, 0);
            return 0;
        case WM_KILLFOCUS:
            Forward(s, SLBT_SETFOCUSLOOK, 0, 0);
            return 0;
        case WM_ENABLE:
            // Being a sibling, the thumb does not follow the slider's enabled state, visibility or
            // position by itself; this case, WM_SHOWWINDOW and WM_MOVE pass them on.
            if (s->thumb) EnableWindow(s->thumb, BOOL(wp));
            return 0;
        case WM_SHOWWINDOW:
            if (s->thumb) ShowWindow(s->thumb, wp ? SW_SHOWNA : SW_HIDE);
            return DefWindowProcA(h, msg, wp, lp);
        case WM_ERASEBKGND:
            return 0;
        case WM_MOVE:
        case WM_SIZE:
            Geometry(h, s);
            return 0;
        case WM_KEYDOWN:
            OnKeyDown(s, wp);
            return 0;
        case WM_LBUTTONDOWN:
        // The second press of a quick pair arrives as a double click and must count as a press
        // too.
        case WM_LBUTTONDBLCLK:
            OnButtonDown(h, s, wp, lp);
            return 0;
        case WM_MOUSEMOVE: {
            UINT part = s->pressed & 0xF;
            if (part == 1 || part == 4) {
                POINT pt = {QC_X(lp), QC_Y(lp)};
                RECT* strip = part == 1 ? &s->first : &s->last;
                UINT inside = PtInRect(strip, pt) ? kInside : 0;
                // The strip is redrawn only when the pointer crosses its edge, not on each move.
                if ((s->pressed & kInside) != inside) {
                    s->pressed = part | inside;
                    InvalidateRect(h, strip, FALSE);
                }
            }
            return 0;
        }
        case WM_LBUTTONUP:
            // Releasing the capture sends WM_CAPTURECHANGED, which already runs StopRepeat.
            ReleaseCapture();
            StopRepeat(h, s);
            return 0;
        case WM_CANCELMODE:
        // Covers a press that ends without a button release, such as when another window takes the
        // capture; otherwise the timer would go on repeating.
        case WM_CAPTURECHANGED:
            StopRepeat(h, s);
            return 0;
        case WM_TIMER:
            if (wp == 1) OnTimer(h, s);
            return 0;
        case WM_PAINT:
            PaintSlider(h, s);
            return 0;
    }
    return DefWindowProcA(h, msg, wp, lp);
}
