// "Swi": a switch, a small square beside its text that shows a coloured indicator (or a
// picture) when it is on; a completed click of any mouse button or the Space key toggles it.
#include "qctl.h"

namespace {

// The per-window record kept in block 0, made in WM_CREATE and freed in WM_NCDESTROY. The state
// toggles between 0 and 1.
struct SwiInfo {
    WORD state;
    // Null means the shared label font is drawn with and this window is counted among its users;
    // SetFont and WM_NCDESTROY keep that count in step.
    HFONT font;
    // Borrowed handles copied from the shared pairs below. Drop deletes the bitmaps, so a window
    // must not delete them itself.
    HBITMAP upWork, upSrc, downWork, downSrc;
};

// The switch being pressed by a mouse button and the one being pressed with Space, null when there
// is no such press. While either names a window, Paint shows g_look for it instead of its state.
HWND g_mouseWnd, g_spaceWnd;
BOOL g_inside;
int g_look;

// The pictures of SWIS_BITMAP switches: the up pair shared by all, a down pair per colour.
struct Pair {
    // src is the loaded resource. work has the same size in the display's format, is refilled from
    // src at each paint and is what gets blitted.
    HBITMAP src, work;
    int users;
};
Pair g_up;
Pair g_down[3];  // red, green, blue
const char* const kDownNames[3] = {"REDSWIDNBTN", "GREENSWIDNBTN", "BLUESWIDNBTN"};

SwiInfo* Info(HWND h) {
    return static_cast<SwiInfo*>(QcBlock(h, 0));
}
DWORD Style(HWND h) {
    return DWORD(GetWindowLongA(h, GWL_STYLE));
}

// Index into g_down and kDownNames, or -1 when no colour bit is set. Red is tested first here,
// while the drawn indicator in Paint tests green first, so a style with both bits gets a red
// picture but a green indicator.
int DownColour(DWORD style) {
    if (style & SWIS_RED) return 0;  // style 3 counts as red for the picture
    if (style & SWIS_GREEN) return 1;
    if (style & SWIS_BLUE) return 2;
    return -1;
}

// Loads the pair on first use and counts the caller. The count rises even when loading fails,
// because WM_NCDESTROY calls Drop without looking at the handles; a failed load is tried again by
// the next Take.
void Take(HWND h, Pair& p, const char* name) {
    if (!p.src) {
        p.src = LoadBitmapA(g_hInstQctl, name);
        BITMAP bm = {};
        if (p.src && GetObjectA(p.src, sizeof bm, &bm)) {
            HDC dc = GetDC(h);
            p.work = CreateCompatibleBitmap(dc, bm.bmWidth, bm.bmHeight);
            ReleaseDC(h, dc);
        }
    }
    ++p.users;
}

// The last user deletes both bitmaps. Clearing the handles makes the next Take load them afresh
// instead of handing out dead ones.
void Drop(Pair& p) {
    if (--p.users > 0) return;
    p.users = 0;
    if (p.src) DeleteObject(p.src);
    if (p.work) DeleteObject(p.work);
    p.src = p.work = nullptr;
}

bool Pressed(HWND h) {
    return g_mouseWnd == h || g_spaceWnd == h;
}

void Paint(HWND h, SwiInfo* s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    DWORD style = Style(h);
    RECT rc;
    GetClientRect(h, &rc);
    COLORREF face = QcColor(QC_FACE);
    QcFillRectColor(dc, &rc, face);
    // The square is one pixel less than the client height: a switch 16 high has a square of side
    // 15.
    int side = rc.bottom - 1;
    // Holds 99 characters and the terminator, so a longer caption is drawn cut off.
    char text[100] = "";
    GetWindowTextA(h, text, sizeof text);
    HGDIOBJ of = SelectObject(dc, s->font ? s->font : QcLabelFont());
    SIZE space = {0, 0};
    GetTextExtentPoint32A(dc, " ", 1, &space);
    // Two pixels plus the width of a space separate square and text. A caption that begins with a
    // space brings its own, so the extra width is left out.
    int gap = 2 + (text[0] == ' ' ? 0 : space.cx);
    RECT sq, tr;
    if (style & SWIS_RIGHT) {
        sq = {rc.right - side, 0, rc.right, side};
        tr = {0, 0, sq.left - gap, rc.bottom};
    } else {
        sq = {0, 0, side, side};
        tr = {side + gap, 0, rc.right, rc.bottom};
    }
    SetBkMode(dc, TRANSPARENT);
    UINT fmt = DT_SINGLELINE | DT_VCENTER | ((style & SWIS_RIGHT) ? DT_RIGHT : DT_LEFT);
    COLORREF textColour = QcColor(QC_TEXT);
    // The embossed look is a highlight copy one pixel up and left, drawn first so that the real
    // text covers it.
    if ((style & SWIS_EMBOSS) && (QcNoSysColors() || textColour == RGB(0, 0, 0))) {
        RECT hi = tr;
        OffsetRect(&hi, -1, -1);
        SetTextColor(dc, QcColor(QC_HILITE));
        DrawTextA(dc, text, -1, &hi, fmt);
    }
    SetTextColor(dc, textColour);
    DrawTextA(dc, text, -1, &tr, fmt);
    SelectObject(dc, of);

    if (style & SWIS_FLAT) InflateRect(&sq, -1, -1);
    COLORREF hi = QcColor(QC_HILITE), sh = QcColor(QC_SHADOW);
    if (!(style & SWIS_BITMAP)) QcBevel(dc, &sq, QCB_NOINNER, hi, sh, FALSE);
    // During a press the look follows the pointer while the state stays as it was until Complete.
    bool on = Pressed(h) ? g_look != 0 : s->state != 0;
    if (style & SWIS_BITMAP) {
        HBITMAP src = on ? s->downSrc : s->upSrc, work = on ? s->downWork : s->upWork;
        BITMAP bm = {};
        // The down handles are null for a style without a colour bit, and then a switch that is on
        // shows no picture.
        if (src && work && GetObjectA(src, sizeof bm, &bm)) {
            QcCopyRecolor(h, work, src);
            // Centred, then moved 2 right and 1 down. A 16 by 14 picture in a square of 17 lands
            // at x = 0 + 2 and y = 1 + 1.
            int x = sq.left + (sq.right - sq.left - bm.bmWidth) / 2 + 2;
            int y = sq.top + (sq.bottom - sq.top - bm.bmHeight) / 2 + 1;
            HDC mem = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(mem, work);
            BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
            // A bitmap can be selected into one DC at a time, and work is shared by other
            // switches, so it has to be released here.
            SelectObject(mem, old);
            DeleteDC(mem);
        }
    } else if (on && (style & SWIS_FLAT)) {
        // Nested rings from the outside in. With a side of 15 the flat square is 13 wide; the
        // black frame leaves 11, the bevel 7, the two checkered rings 5 and then 3 for the centre.
        RECT r = sq;
        FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        InflateRect(&r, -1, -1);
        QcBevel(dc, &r, QCB_RAISED, hi, sh, FALSE);
        InflateRect(&r, -2, -2);
        HBRUSH b = QcCheckerBrush(face, hi);
        FillRect(dc, &r, b);
        DeleteObject(b);
        InflateRect(&r, -1, -1);
        b = QcCheckerBrush(face, sh);
        FillRect(dc, &r, b);
        DeleteObject(b);
        InflateRect(&r, -1, -1);
        QcFillRectColor(dc, &r, QcNoSysColors() ? RGB(0x80, 0x80, 0x80) : face);
    } else if (on) {
        COLORREF ind = (style & SWIS_GREEN) ? RGB(0, 0xFF, 0)
                       : (style & SWIS_RED) ? RGB(0xFF, 0, 0)
                                            : face;
        // With a side of 15 the insets of 2, 3 and 1 leave a 3 by 3 indicator covering pixels 6 to
        // 8 each way.
        RECT r = sq;
        InflateRect(&r, -2, -2);
        QcBevel(dc, &r, QCB_RAISED, hi, sh, FALSE);
        InflateRect(&r, -3, -3);
        QcBevel(dc, &r, QCB_NOINNER, hi, sh, FALSE);
        InflateRect(&r, -1, -1);
        QcFillRectColor(dc, &r, ind);
    }
    if (GetFocus() == h && !(style & SWIS_NOFOCUS)) {
        RECT f = tr;
        InflateRect(&f, -1, -1);
        DrawFocusRect(dc, &f);
    }
    EndPaint(h, &ps);
}

// Begins a press without touching the state. Capture brings in moves and the release from outside
// the window, which WM_MOUSEMOVE and the button-up cases depend on.
void Press(HWND h, SwiInfo* s, bool mouse) {
    if (mouse) SetCapture(h);
    SetFocus(h);
    // A switch that is already on looks the same while pressed, so it needs no repaint.
    if (!s->state) InvalidateRect(h, nullptr, FALSE);
    (mouse ? g_mouseWnd : g_spaceWnd) = h;
    g_inside = TRUE;
    g_look = 1;
}

// Flips the state, paints at once and then posts the command. Callers clear g_mouseWnd or
// g_spaceWnd first, so the press is over by the time Paint runs.
void Complete(HWND h, SwiInfo* s) {
    g_look = s->state ? 0 : 1;
    s->state = WORD(g_look);
    InvalidateRect(h, nullptr, FALSE);
    UpdateWindow(h);
    QcPostCommand(h, 0);
}

// The font stays the caller's; the old one is returned and not deleted. Going from null to a font
// gives up this window's use of the label font, and going back to null takes it up again.
LRESULT SetFont(HWND h, SwiInfo* s, WPARAM wp, LPARAM lp) {
    HFONT old = s->font;
    s->font = reinterpret_cast<HFONT>(wp);
    if (!old && s->font) QcLabelFontDropUser();
    if (old && !s->font) QcLabelFontAddUser();
    if (lp) InvalidateRect(h, nullptr, TRUE);
    return reinterpret_cast<LRESULT>(old);
}

}  // namespace

LRESULT CALLBACK SwiWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CREATE) {
        SwiInfo* s = static_cast<SwiInfo*>(QcAllocBlock(h, 0, sizeof(SwiInfo)));
        // Returning -1 makes window creation fail. WM_NCDESTROY still follows, which is why the
        // block is tested for null there.
        if (!s) return -1;
        DWORD style = Style(h);
        if (QcNoEmboss()) SetWindowLongA(h, GWL_STYLE, LONG(style & ~SWIS_EMBOSS));
        QcLabelFontAddUser();
        if (style & SWIS_BITMAP) {
            Take(h, g_up, "SWIUPBTN");
            s->upSrc = g_up.src;
            s->upWork = g_up.work;
            int c = DownColour(style);
            if (c >= 0) {
                Take(h, g_down[c], kDownNames[c]);
                s->downSrc = g_down[c].src;
                s->downWork = g_down[c].work;
            }
        }
        return 1;
    }
    SwiInfo* s = Info(h);
    if (msg == WM_NCDESTROY) {
        // Window handles can be reused, so a press left behind by this window must not appear to
        // belong to a later one.
        if (g_mouseWnd == h) g_mouseWnd = nullptr;
        if (g_spaceWnd == h) g_spaceWnd = nullptr;
        if (s) {
            if (!s->font) QcLabelFontDropUser();
            QcLabelFontDestroyed();
            // The style is read again to find the pairs taken in WM_CREATE, so the picture and
            // colour bits have to stay unchanged through the window's life for the counts to
            // balance.
            DWORD style = Style(h);
            if (style & SWIS_BITMAP) {
                Drop(g_up);
                int c = DownColour(style);
                if (c >= 0) Drop(g_down[c]);
            }
        }
        QcFreeBlock(h, 0);
        return DefWindowProcA(h, msg, wp, lp);
    }
    // Messages such as WM_NCCREATE arrive before WM_CREATE has made the block.
    if (!s) return DefWindowProcA(h, msg, wp, lp);
    switch (msg) {
        case BM_GETCHECK:
            return s->state;
        case BM_SETCHECK:
            // Any value that differs from the state inverts it, so 2 turns an off switch on and an
            // on switch off. No command is posted.
            if (WORD(wp) != s->state) {
                s->state = s->state ? 0 : 1;
                InvalidateRect(h, nullptr, FALSE);
                UpdateWindow(h);
            }
            return 0;
        case CTLM_SETTEXTCOLOR:
        case CTLM_SETHILITECOLOR:
        case CTLM_SETSHADOWCOLOR:
        case CTLM_SETFACECOLOR:
            return 1;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateRect(h, nullptr, FALSE);
            UpdateWindow(h);
            return 0;
        case WM_SETTEXT:
            // Marks the window now; the default procedure then stores the new text that the later
            // paint reads.
            InvalidateRect(h, nullptr, TRUE);
            break;
        case WM_ERASEBKGND:
            QcFaceFill(h, HDC(wp), QcColor(QC_FACE));
            return 1;
        case WM_SETFONT:
            return SetFont(h, s, wp, lp);
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(s->font);
        case WM_LBUTTONDOWN:
        // The second press of a quick pair arrives as a double-click message and has to count as a
        // press too.
        case WM_LBUTTONDBLCLK:
        case WM_MBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            if (g_spaceWnd == h) return 0;
            Press(h, s, true);
            return 0;
        case WM_MOUSEMOVE:
            if (g_mouseWnd == h && !s->state) {
                RECT rc;
                GetClientRect(h, &rc);
                POINT pt = {QC_X(lp), QC_Y(lp)};
                bool inside = PtInRect(&rc, pt);
                // Repaints just when the pointer crosses the client edge, not at every move.
                if (inside != bool(g_inside)) {
                    g_inside = inside;
                    g_look = inside ? 1 : 0;
                    InvalidateRect(h, nullptr, FALSE);
                }
            }
            return 0;
        case WM_LBUTTONUP:
        case WM_MBUTTONUP:
        case WM_RBUTTONUP:
            if (g_mouseWnd == h) {
                ReleaseCapture();
                bool inside = g_inside;
                // The press ends before Complete, because Complete paints immediately and Paint
                // asks Pressed.
                g_mouseWnd = nullptr;
                if (inside) Complete(h, s);
                InvalidateRect(h, nullptr, FALSE);
            }
            return 0;
        case WM_KEYDOWN:
            // Key auto-repeat sends further WM_KEYDOWN messages; the Pressed test drops them, and
            // also a Space struck during a mouse press.
            if (wp == VK_SPACE && !Pressed(h)) Press(h, s, false);
            return 0;
        case WM_KEYUP:
            if (wp == VK_SPACE && g_spaceWnd == h) {
                g_spaceWnd = nullptr;
                Complete(h, s);
            }
            return 0;
        case WM_PAINT:
            Paint(h, s);
            return 0;
    }
    return DefWindowProcA(h, msg, wp, lp);
}
