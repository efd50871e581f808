// "Chk": a check button drawn as a bevelled key with its text on the face and a lamp in its
// upper right corner showing its state. Pressing animates the key going in by scrolling its
// face; a completed click toggles it, or, with CHKS_REPEAT, reports press, repeat and release.
#include "qctl.h"

namespace {

// Kept in block 0 from WM_CREATE to WM_NCDESTROY. The font and bitmaps are the caller's and are
// not deleted here.
struct ChkInfo {
    COLORREF face;
    // Nonzero lights the lamp and, without CHKS_PUSHLOOK, keeps the key in. With CHKS_REPEAT
    // neither clicks nor BM_SETCHECK change it.
    BYTE state;
    HFONT font;
    HBITMAP upOn, upOff, down;  // the caller's, for CHKS_BITMAP
};

// The one press at a time of all "Chk" windows.
HWND g_mouseWnd, g_spaceWnd;
// Whether the pointer was inside at the last change seen by Move; Release counts a click only if
// so.
BOOL g_inside;
// The look of the window being pressed, 1 for in; Look consults it only while Pressed is true.
int g_look;

struct Lamps {
    HBITMAP on, off;
};
// Shared by all "Chk" windows, loaded on first need and deleted when the last window goes.
Lamps g_lamps[3];
SIZE g_lampSize;
int g_nChks;

ChkInfo* Info(HWND h) {
    return static_cast<ChkInfo*>(QcBlock(h, 0));
}
DWORD Style(HWND h) {
    return DWORD(GetWindowLongA(h, GWL_STYLE));
}
// Values above 2 count as 2, so the index stays within the three lamp slots.
int LampIndex(DWORD style) {
    return (style & CHKS_LAMPMASK) >= 2 ? 2 : int(style & CHKS_LAMPMASK);
}
// Used both as the distance Animate scrolls the face and as the shift Paint gives it, so a repaint
// lands where the animation left off.
int Depth(DWORD style) {
    return (style & CHKS_THIN) ? 1 : 2;
}

void LoadLamps(DWORD style) {
    static const char* const kOn[] = {"BMPGRON", "BMPRDON", "BMPBUON"};
    static const char* const kOff[] = {"BMPGROFF", "BMPRDOFF", "BMPBUOFF"};
    int i = LampIndex(style);
    Lamps& l = g_lamps[i];
    // A loaded "on" bitmap marks the slot as done, and further windows share it.
    if (l.on) return;
    l.on = LoadBitmapA(g_hInstQctl, g_bColorDisplay ? kOn[i] : "BMPBKON");
    l.off = LoadBitmapA(g_hInstQctl, g_bColorDisplay ? kOff[i] : "BMPBKOFF");
    BITMAP bm = {};
    if (l.on && GetObjectA(l.on, sizeof bm, &bm)) g_lampSize = {bm.bmWidth, bm.bmHeight};
}

// Stays true while a held pointer is outside; g_look tells whether the key is in at that moment.
bool Pressed(HWND h) {
    return g_mouseWnd == h || g_spaceWnd == h;
}

// The look shown now: 1 pushed in.
int Look(HWND h, ChkInfo* c) {
    // A press overrides the stored state. Otherwise a push-look key is out, and another key is in
    // exactly when its state is on.
    if (Pressed(h)) return g_look;
    if (Style(h) & CHKS_PUSHLOOK) return 0;
    return c->state ? 1 : 0;
}

UINT BevelFlags(HWND h, int look) {
    DWORD style = Style(h);
    UINT flags = 0;
    if ((style & CHKS_FRAME) || GetFocus() == h) flags |= QCB_FRAME;
    if (style & CHKS_THIN) flags |= QCB_NOINNER;
    if (!look) flags |= QCB_RAISED;
    return flags;
}

// The lamp moves with the face except in the push look. With a client width of 80, a lamp 10 wide
// and the thick bevel it is drawn at 64,5 when out and 66,7 when in.
void DrawLamp(HWND h, ChkInfo* c, HDC dc, int look) {
    DWORD style = Style(h);
    if (style & (CHKS_NOLAMP | CHKS_BITMAP)) return;
    const Lamps& l = g_lamps[LampIndex(style)];
    HBITMAP img = c->state ? l.on : l.off;
    if (!img) return;
    RECT rc;
    GetClientRect(h, &rc);
    int s = (style & CHKS_PUSHLOOK) ? 0 : look * ((style & CHKS_THIN) ? 1 : 2);
    int x = rc.right + ((style & CHKS_THIN) ? 2 : 0) + s - g_lampSize.cx - 6;
    int y = ((style & CHKS_THIN) ? 0 : 1) + s + 4;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, img);
    BitBlt(dc, x, y, g_lampSize.cx, g_lampSize.cy, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
}

// Draws at once, without waiting for WM_PAINT. Callers must set the state first, because both the
// picture and the look come from it.
void RedrawLamp(HWND h, ChkInfo* c) {
    HDC dc = GetDC(h);
    DrawLamp(h, c, dc, Look(h, c));
    ReleaseDC(h, dc);
}

// The key going in (or coming out): the bevel in its new look, the face inside it moved
// diagonally by the bevel depth.
void Animate(HWND h, bool in) {
    DWORD style = Style(h);
    // A bitmap key has separate pictures for its looks, so there is nothing to scroll.
    if (style & CHKS_BITMAP) {
        InvalidateRect(h, nullptr, FALSE);
        return;
    }
    int d = Depth(style);
    RECT rc;
    GetClientRect(h, &rc);
    HDC dc = GetDC(h);
    QcBevelPen(dc, &rc, BevelFlags(h, in ? 1 : 0));
    RECT face = rc;
    InflateRect(&face, -(d + 1), -(d + 1));
    // The face is both scroll and clip rectangle, so the bevel stays untouched. No update region
    // is asked for; the strip uncovered by the move keeps its old pixels until the next paint.
    if (in)
        ScrollDC(dc, d, d, &face, &face, nullptr, nullptr);
    else
        ScrollDC(dc, -d, -d, &face, &face, nullptr, nullptr);
    ReleaseDC(h, dc);
}

// DrawText hides a single & and shows && as one, so the same is done before measuring: "&Save &&
// Go" is measured as "Save & Go". The limit of 99 leaves room for the final zero.
int TextWidthNoMarks(HDC dc, const char* text) {
    char plain[100];
    int n = 0;
    for (const char* p = text; *p && n < 99; ++p) {
        if (*p == '&') {
            if (p[1] == '&') plain[n++] = *++p;
            continue;
        }
        plain[n++] = *p;
    }
    plain[n] = 0;
    SIZE s = {0, 0};
    GetTextExtentPoint32A(dc, plain, n, &s);
    return s.cx;
}

void Paint(HWND h, ChkInfo* c) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    DWORD style = Style(h);
    int look = Look(h, c);
    RECT rc;
    GetClientRect(h, &rc);
    if (style & CHKS_BITMAP) {
        HBITMAP img;
        // A missing picture is replaced by upOn, which must be present in any case because its
        // size is used for all three.
        if (look)
            img = c->down ? c->down : c->upOn;
        else if (c->state)
            img = c->upOn;
        else
            img = c->upOff ? c->upOff : c->upOn;
        BITMAP bm = {};
        if (!img || !c->upOn || !GetObjectA(c->upOn, sizeof bm, &bm)) {
            QcTrace("No hbmp present!!\n");
        } else {
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, img);
            if (!old) {
                QcTrace("SelectObject failed in PaintChk\n");
            } else {
                QcTrace("bltting hBmp %x\n", QC_H(img));
                BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
                SelectObject(mem, old);
            }
            DeleteDC(mem);
        }
        EndPaint(h, &ps);
        return;
    }
    int d = Depth(style);
    bool pushlook = style & CHKS_PUSHLOOK;
    int shift = (pushlook && !Pressed(h)) ? 0 : look * d;
    QcBevelPen(dc, &rc, BevelFlags(h, look));
    RECT face = rc;
    if (!(style & CHKS_FRAME)) face.right -= 1;
    InflateRect(&face, -(d + 3), -(d + 3));
    OffsetRect(&face, shift, shift);
    // Text is drawn transparently, so the old text has to be filled over here first.
    QcFillRectColor(dc, &face, QcColor(QC_FACE));
    char text[100] = "";
    GetWindowTextA(h, text, sizeof text);
    HGDIOBJ of = c->font ? SelectObject(dc, c->font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    RECT tr = rc;
    InflateRect(&tr, -(d + 2), -(d + 2));
    OffsetRect(&tr, shift, shift);
    UINT fmt = DT_SINGLELINE | DT_VCENTER | ((style & CHKS_CENTER) ? DT_CENTER : DT_LEFT);
    // The highlight lies one pixel up and left and is drawn first, so the text proper covers it.
    if (style & CHKS_EMBOSS) {
        RECT hi = tr;
        OffsetRect(&hi, -1, -1);
        SetTextColor(dc, QcColor(QC_HILITE));
        DrawTextA(dc, text, -1, &hi, fmt);
    }
    SetTextColor(dc, QcColor(QC_TEXT));
    DrawTextA(dc, text, -1, &tr, fmt);
    // Must follow the fill, which reaches into the lamp's corner.
    DrawLamp(h, c, dc, look);
    if (GetFocus() == h) {
        int s = pushlook ? 0 : look * ((style & CHKS_THIN) ? 1 : 2);
        int tw = TextWidthNoMarks(dc, text);
        TEXTMETRICA tm = {};
        GetTextMetricsA(dc, &tm);
        int left;
        if (style & CHKS_CENTER) {
            left = (s + rc.right - tw) / 2;
            if (!(style & CHKS_NOLAMP)) left -= 7;
        } else {
            left = 2 + s + ((style & CHKS_THIN) ? 0 : 1) + ((style & CHKS_FRAME) ? 1 : 0);
        }
        int top = (rc.bottom - tm.tmHeight) / 2 + s;
        RECT f = {left, top, left + tw + 2, top + tm.tmHeight};
        DrawFocusRect(dc, &f);
    }
    if (of) SelectObject(dc, of);
    EndPaint(h, &ps);
}

// The focus is taken before the press is recorded: WM_SETFOCUS repaints at once and must still
// show the old look, which Animate then scrolls in. UpdateWindow afterwards paints whatever is
// pending with the new look.
void Press(HWND h, ChkInfo* c, bool mouse, bool dbl) {
    DWORD style = Style(h);
    if (mouse) SetCapture(h);
    SetFocus(h);
    // A key that is on and not push-look is already in, so there is nothing to animate.
    if (!c->state || (style & CHKS_PUSHLOOK)) Animate(h, true);
    (mouse ? g_mouseWnd : g_spaceWnd) = h;
    g_inside = TRUE;
    g_look = 1;
    UpdateWindow(h);
    if (mouse && (style & CHKS_REPEAT)) {
        SetTimer(h, 1, 500, nullptr);
        // Notification codes are plain numbers: 1 press, 2 double-click press, 3 repeat, 4
        // release, 0 click, 5 click with Shift, 6 click with Ctrl and 7 right button.
        QcSendCommand(h, dbl ? 2 : 1);
    }
}

// A completed press: the look settles, the state toggles (unless momentary), the lamp shows it.
void Complete(HWND h, ChkInfo* c) {
    DWORD style = Style(h);
    bool was = c->state != 0;
    // An off key was already pushed in by Press and just stays there; an on key comes out now. So
    // state 0 ends with look and state 1, and state 1 ends with both 0.
    if (was || (style & CHKS_PUSHLOOK)) Animate(h, false);
    g_look = was ? 0 : 1;
    if (!(style & CHKS_REPEAT)) c->state = BYTE(g_look);
    RedrawLamp(h, c);
}

// g_mouseWnd is cleared before Complete, so that the lamp is placed by the new state and not by
// the look of the press. Letting go outside sends no code.
void Release(HWND h, ChkInfo* c, WPARAM keys) {
    if (g_mouseWnd != h) return;
    ReleaseCapture();
    KillTimer(h, 1);
    bool inside = g_inside;
    g_mouseWnd = nullptr;
    if (!inside) return;
    Complete(h, c);
    InvalidateRect(h, nullptr, FALSE);
    // CHKS_REPEAT takes precedence over the keys, and Ctrl over Shift.
    UINT code = (Style(h) & CHKS_REPEAT) ? 4 : (keys & MK_CONTROL) ? 6 : (keys & MK_SHIFT) ? 5 : 0;
    QcPostCommand(h, code);
}

void Move(HWND h, ChkInfo* c, LPARAM lp) {
    if (g_mouseWnd != h) return;
    // A key that is on stays in wherever the pointer goes, so g_inside stays TRUE and letting go
    // outside still completes the click.
    if (c->state && !(Style(h) & CHKS_PUSHLOOK)) return;
    RECT rc;
    GetClientRect(h, &rc);
    POINT pt = {QC_X(lp), QC_Y(lp)};
    bool inside = PtInRect(&rc, pt);
    // Acts just when the edge is crossed; a second Animate in the same direction would scroll the
    // face too far.
    if (inside == bool(g_inside)) return;
    g_inside = inside;
    Animate(h, inside);
    g_look = inside ? 1 : 0;
}

LRESULT SetBitmap(HWND h, ChkInfo* c, WPARAM wp, LPARAM lp) {
    HBITMAP bmp = reinterpret_cast<HBITMAP>(wp);
    HBITMAP* slot;
    switch (lp) {
        case 1:
            slot = &c->upOn;
            QcTrace("hBmpUpOn changing to %x\n", QC_H(bmp));
            break;
        case 2:
            slot = &c->upOff;
            QcTrace("hBmpUpOff changing to %x\n", QC_H(bmp));
            break;
        case 3:
            slot = &c->down;
            QcTrace("hBmpDown changing to %x\n", QC_H(bmp));
            break;
        default:
            return 1;
    }
    HBITMAP old = *slot;
    int look = Look(h, c);
    // upOn always counts as on show because it gives the size and stands in for missing pictures.
    // upOff matters while the key is out and off, down while it is in.
    bool onShow = lp == 1 || (lp == 3 && look) || (lp == 2 && !look && !c->state);
    if (lp == 1 || bmp != old) *slot = bmp;
    if (onShow && bmp != old) {
        QcTrace("Bmp changed, Updating Window\n");
        InvalidateRect(h, nullptr, FALSE);
        UpdateWindow(h);
    }
    // The replaced bitmap goes back to the caller, who remains its owner.
    return reinterpret_cast<LRESULT>(old);
}

}  // namespace

LRESULT CALLBACK ChkWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CREATE) {
        ChkInfo* c = static_cast<ChkInfo*>(QcAllocBlock(h, 0, sizeof(ChkInfo)));
        if (!c) return -1;
        DWORD style = Style(h);
        if (QcNoEmboss()) SetWindowLongA(h, GWL_STYLE, LONG(style & ~CHKS_EMBOSS));
        if (!(style & CHKS_NOLAMP)) LoadLamps(style);
        ++g_nChks;
        c->face = QcColor(QC_FACE);
        DefWindowProcA(h, msg, wp, lp);
        return 0;
    }
    ChkInfo* c = Info(h);
    if (msg == WM_NCDESTROY) {
        // A window destroyed in mid-press must not stay recorded, or the shared press would name a
        // dead handle.
        if (g_mouseWnd == h) g_mouseWnd = nullptr;
        if (g_spaceWnd == h) g_spaceWnd = nullptr;
        if (--g_nChks <= 0) {
            g_nChks = 0;
            for (auto& l : g_lamps) {
                if (l.on) DeleteObject(l.on);
                if (l.off) DeleteObject(l.off);
                l = {};
            }
        }
        QcFreeBlock(h, 0);
        return DefWindowProcA(h, msg, wp, lp);
    }
    if (!c) return DefWindowProcA(h, msg, wp, lp);
    DWORD style = Style(h);
    switch (msg) {
        case BM_GETCHECK:
            return c->state;
        case BM_SETCHECK:
            // No command is sent for a change made this way. A push-look key changes its lamp
            // without moving; another key moves to its opposite look, and the lamp is drawn after
            // the state has changed.
            if (BYTE(wp) != c->state && !(style & CHKS_REPEAT)) {
                if (style & CHKS_PUSHLOOK) {
                    c->state = BYTE(wp);
                } else {
                    Animate(h, !c->state);
                    c->state = c->state ? 0 : 1;
                }
                InvalidateRect(h, nullptr, FALSE);
                RedrawLamp(h, c);
            }
            return 1;
        case CHK_SETFACECOLOR:
            c->face = COLORREF(lp);
            InvalidateRect(h, nullptr, TRUE);
            return 1;
        case CHK_SETBITMAP:
            return SetBitmap(h, c, wp, lp);
        case WM_SETFOCUS:
            InvalidateRect(h, nullptr, FALSE);
            UpdateWindow(h);
            return 0;
        case WM_KILLFOCUS:
            InvalidateRect(h, nullptr, TRUE);
            return 0;
        case WM_SETTEXT:
            // The break lets the default procedure store the new text; the paint comes later and
            // reads it then.
            InvalidateRect(h, nullptr, TRUE);
            break;
        case WM_ERASEBKGND:
            QcFaceFill(h, HDC(wp), QcColor(QC_FACE));
            return 1;
        case WM_SETFONT:
            c->font = reinterpret_cast<HFONT>(wp);
            if (lp) InvalidateRect(h, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(c->font);
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
            // While the space bar holds the key, mouse presses are ignored so that the two kinds
            // of press don't overlap.
            if (g_spaceWnd == h) return 0;
            Press(h, c, true, msg == WM_LBUTTONDBLCLK);
            return 0;
        case WM_MOUSEMOVE:
            Move(h, c, lp);
            return 0;
        case WM_LBUTTONUP:
        case WM_MBUTTONUP:
            Release(h, c, wp);
            return 0;
        case WM_RBUTTONUP: {
            RECT rc;
            GetClientRect(h, &rc);
            POINT pt = {QC_X(lp), QC_Y(lp)};
            if (PtInRect(&rc, pt)) QcPostCommand(h, 7);
            return 0;
        }
        case WM_TIMER:
            // Move sets g_look to 0 when the pointer leaves, which pauses the repeats without
            // stopping the timer.
            if (wp == 1 && g_mouseWnd == h && g_look) QcSendCommand(h, 3);
            return 0;
        case WM_KEYDOWN:
            // Pressed filters out the keyboard's own repeats as well as a space bar used during a
            // mouse press.
            if (wp == VK_SPACE && !Pressed(h)) Press(h, c, false, false);
            return 0;
        case WM_KEYUP:
            if (wp == VK_SPACE && g_spaceWnd == h) {
                // Cleared before Complete for the same reason as in Release: the lamp must follow
                // the stored state. From the keyboard the code is 5 with Shift and otherwise 0.
                g_spaceWnd = nullptr;
                Complete(h, c);
                InvalidateRect(h, nullptr, FALSE);
                QcPostCommand(h, QcShift() ? 5 : 0);
            }
            return 0;
        case WM_PAINT:
            Paint(h, c);
            return 0;
    }
    return DefWindowProcA(h, msg, wp, lp);
}
