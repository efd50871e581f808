// "LED BMP", a lamp drawn from a caller's bitmap in an on or off colour, and "LED NUMBER",
// a one- or two-digit seven-segment display drawn from the library's digit bitmaps.
#include "qctl.h"

namespace {

// The state of one "LED BMP" window, made at WM_CREATE and freed at WM_NCDESTROY. A state of 0 is
// off and any other value is lit.
struct LedInfo {
    // As large as hCaller and replaced along with it by LBM_SETBITMAP. Only bitmaps that aren't
    // monochrome are drawn through it, yet PaintLed draws no lamp at all while it is null.
    HBITMAP hWork;    // ours
    HBITMAP hCaller;  // the caller's
    WORD state;
};

DWORD Style(HWND h) {
    return DWORD(GetWindowLongA(h, GWL_STYLE));
}

// Draws from the top left corner of bmp. On a colour dc a monochrome bmp takes the text colour for
// its 0 bits and the background colour for its 1 bits, so PaintLed sets both before the call. bmp
// is deselected at the end because a bitmap can't be deleted while a DC holds it.
void Blit(HDC dc, HBITMAP bmp, int x, int y, int w, int h, DWORD rop) {
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(dc, x, y, w, h, mem, 0, 0, rop);
    SelectObject(mem, old);
    DeleteDC(mem);
}

void PaintLed(HWND h, LedInfo* l) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    BITMAP bm = {};
    if (l->hWork && l->hCaller && GetObjectA(l->hCaller, sizeof bm, &bm)) {
        DWORD style = Style(h);
        COLORREF on = RGB(0, 0xFF, 0), off = RGB(0, 0x7F, 0);
        // LBS_RED wins if both bits are set, and neither bit means green. The off colour is the
        // same hue at half strength.
        if (style & LBS_RED)
            on = RGB(0xFF, 0, 0), off = RGB(0x7F, 0, 0);
        else if (style & LBS_CYAN)
            on = RGB(0, 0xFF, 0xFF), off = RGB(0, 0x7F, 0x7F);
        bool lit = l->state != 0;
        bool mono = bm.bmPlanes == 1 && bm.bmBitsPixel == 1;
        if (mono && g_bColorDisplay) {
            // The bitmap's 0 bits light up in the lamp colour.
            SetTextColor(dc, lit ? on : off);
            SetBkColor(dc, RGB(0, 0, 0));
            Blit(dc, l->hCaller, 0, 0, bm.bmWidth, bm.bmHeight, 0xEE0086);
        } else if (mono) {
            if (lit) {
                SetTextColor(dc, RGB(0, 0, 0));
                SetBkColor(dc, RGB(0xFF, 0xFF, 0xFF));
                Blit(dc, l->hCaller, 0, 0, bm.bmWidth, bm.bmHeight, 0xBB0226);
            } else {
                // On a monochrome display an unlit lamp is a black rectangle, whatever the bitmap
                // holds.
                RECT r = {0, 0, bm.bmWidth, bm.bmHeight};
                FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            }
        } else {
            QcCopyRecolor(h, l->hWork, l->hCaller);
            Blit(dc, l->hWork, 0, 0, bm.bmWidth, bm.bmHeight, 0xEE0086);
        }
        // Dims an unlit lamp by tiling a mask over it with AND: black mask pixels blacken the lamp
        // and white ones leave it as it is.
        if ((style & LBS_DIMOFF) && !lit && g_bColorDisplay) {
            HBITMAP mask = LoadBitmapA(g_hInstQctl, "LEBMASK");
            if (mask) {
                BITMAP mb = {};
                GetObjectA(mask, sizeof mb, &mb);
                SetTextColor(dc, RGB(0, 0, 0));
                SetBkColor(dc, RGB(0xFF, 0xFF, 0xFF));
                for (int y = 0; y < bm.bmHeight; y += mb.bmHeight)
                    for (int x = 0; x < bm.bmWidth; x += mb.bmWidth) {
                        // The last tile of a row is cut at the bitmap's edge: with a lamp 20 wide
                        // and a mask 8 wide, the tile at x = 16 is 4 wide. The height is cut
                        // likewise.
                        int w = bm.bmWidth - x < mb.bmWidth ? bm.bmWidth - x : mb.bmWidth;
                        int hh = bm.bmHeight - y < mb.bmHeight ? bm.bmHeight - y : mb.bmHeight;
                        Blit(dc, mask, x, y, w, hh, SRCAND);
                    }
                DeleteObject(mask);
            } else {
                TextOutA(dc, 0, 0, "bogus mask", 5);
            }
        }
    }
    EndPaint(h, &ps);
}

}  // namespace

LRESULT CALLBACK LedBmpWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CREATE) {
        LedInfo* l = static_cast<LedInfo*>(QcAllocBlock(h, 0, sizeof(LedInfo)));
        if (!l) return -1;
        l->state = 1;
        return 1;
    }
    LedInfo* l = static_cast<LedInfo*>(QcBlock(h, 0));
    if (msg == WM_NCDESTROY) {
        if (l && l->hWork) DeleteObject(l->hWork);
        QcFreeBlock(h, 0);
        return DefWindowProcA(h, msg, wp, lp);
    }
    // Messages such as WM_NCCREATE arrive before WM_CREATE has made the block.
    if (!l) return DefWindowProcA(h, msg, wp, lp);
    switch (msg) {
        // Returns the former bitmap, which is never deleted here because it belongs to the caller.
        // A nonzero low word of lp puts off the repaint. If wp is null or no bitmap, hWork stays
        // null and the lamp isn't drawn.
        case LBM_SETBITMAP: {
            HBITMAP old = l->hCaller;
            if (l->hWork) DeleteObject(l->hWork);
            l->hWork = nullptr;
            l->hCaller = reinterpret_cast<HBITMAP>(wp);
            BITMAP bm = {};
            if (l->hCaller && GetObjectA(l->hCaller, sizeof bm, &bm)) {
                HDC dc = GetDC(h);
                // Made from the window's DC, since a bitmap compatible with a fresh memory DC
                // would be monochrome.
                l->hWork = CreateCompatibleBitmap(dc, bm.bmWidth, bm.bmHeight);
                ReleaseDC(h, dc);
            }
            if (!LOWORD(lp)) InvalidateRect(h, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(old);
        }
        case LBM_SETSTATE: {
            WORD old = l->state;
            l->state = WORD(wp);
            InvalidateRect(h, nullptr, TRUE);
            return old;
        }
        case 1027:
        case 1028:
            return 1;
        case CTLM_SETTEXTCOLOR: {
            // Both colour bits are cleared first, so pure green needs no bit of its own. Any
            // colour but pure red, cyan or green leaves the style as it was.
            DWORD style = Style(h) & ~(LBS_RED | LBS_CYAN);
            if (COLORREF(lp) == RGB(0xFF, 0, 0))
                style |= LBS_RED;
            else if (COLORREF(lp) == RGB(0, 0xFF, 0xFF))
                style |= LBS_CYAN;
            else if (COLORREF(lp) != RGB(0, 0xFF, 0))
                return 1;
            SetWindowLongA(h, GWL_STYLE, LONG(style));
            if (wp) InvalidateRect(h, nullptr, TRUE);
            return 1;
        }
        case WM_PAINT:
            PaintLed(h, l);
            return 0;
    }
    return DefWindowProcA(h, msg, wp, lp);
}

// ---- LED NUMBER ----

namespace {

// The digits of a family have consecutive resource ids starting at base: with base 20, the digit 7
// is bitmap 27.
struct Family {
    int base;
    const char* off;
    const char* err;
};

Family FamilyOf(DWORD style) {
    // The first matching bit wins, so LNS_RED overrides both sizes.
    if (style & LNS_RED) return {20, "LENOFF_R", "LENERR_R"};
    if (style & LNS_BIG) return {30, "LENOFF_B", "LENERR_B"};
    if (style & LNS_SMALL) return {40, "LENOFF_SB", "LENERR_SB"};
    return {10, "LENOFF", "LENERR"};
}

// Loads the image for one position: the digit, the off image (-1) or the error image.
HBITMAP Image(const Family& f, int what) {
    if (what == -1) return LoadBitmapA(g_hInstQctl, f.off);
    if (what < 0 || what > 9) return LoadBitmapA(g_hInstQctl, f.err);
    return LoadBitmapA(g_hInstQctl, MAKEINTRESOURCEA(f.base + what));
}

void PaintNumber(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    DWORD style = Style(h);
    // The value is kept in the window's extra word. Read as signed, 0xFFFF is -1, which shows the
    // display switched off.
    short v = short(GetWindowWord(h, 0));
    Family fam = FamilyOf(style);
    RECT rc;
    GetClientRect(h, &rc);
    // -2 means that there is no second position. Any value that doesn't fit the display becomes
    // 10, for which Image loads the error bitmap.
    int first, second = -2;
    if (style & LNS_SINGLE) {
        first = v == -1 ? -1 : (v >= 0 && v <= 9) ? v : 10;
    } else if (v == -1) {
        first = second = -1;
    } else if (v >= 0 && v <= 99) {
        // 42 gives 4 and 2, while 7 gives 0 and 7, so a leading zero is shown.
        first = v / 10;
        second = v % 10;
    } else {
        first = second = 10;
    }
    HBITMAP a = Image(fam, first);
    HBITMAP b = second != -2 ? Image(fam, second) : nullptr;
    BITMAP bm = {};
    if (a && GetObjectA(a, sizeof bm, &bm)) {
        int y = (rc.bottom - bm.bmHeight) / 2;
        if (style & LNS_SINGLE) {
            Blit(dc, a, (rc.right - bm.bmWidth) / 2, y, bm.bmWidth, bm.bmHeight, SRCCOPY);
        } else {
            // Both positions use the size of the first image. In a client area 60 wide with images
            // 20 wide, the first starts at 8 and the second at 31, leaving a gap of 3 pixels.
            int x = rc.right / 2 - bm.bmWidth - 2;
            Blit(dc, a, x, y, bm.bmWidth, bm.bmHeight, SRCCOPY);
            if (b) Blit(dc, b, x + bm.bmWidth + 3, y, bm.bmWidth, bm.bmHeight, SRCCOPY);
        }
    }
    if (a) DeleteObject(a);
    if (b) DeleteObject(b);
    EndPaint(h, &ps);
}

// Upwards the value runs from 99 to 100, which shows the error image, then to -1 (off) and 0.
// Downwards it has no such turn: after -1 comes -2, an error again. The parent isn't told.
void Bump(HWND h, int delta) {
    short v = short(GetWindowWord(h, 0));
    if (delta > 0)
        v = v == 100 ? -1 : short(v + 1);
    else
        v = short(v - 1);
    SetWindowWord(h, 0, WORD(v));
    InvalidateRect(h, nullptr, FALSE);
}

}  // namespace

LRESULT CALLBACK LedNumberWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case LNM_SETVALUE: {
            // The old value is returned unsigned, so a display that was off returns 65535, not -1.
            WORD old = GetWindowWord(h, 0);
            SetWindowWord(h, 0, LOWORD(wp));
            InvalidateRect(h, nullptr, FALSE);
            return old;
        }
        case CTLM_SETTEXTCOLOR: {
            DWORD style = Style(h);
            if (COLORREF(lp) == RGB(0xFF, 0, 0))
                style |= LNS_RED;
            else if (COLORREF(lp) == RGB(0, 0xFF, 0))
                style &= ~LNS_RED;
            else
                return 0;
            SetWindowLongA(h, GWL_STYLE, LONG(style));
            if (wp) InvalidateRect(h, nullptr, TRUE);
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            Bump(h, 1);
            return 0;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            Bump(h, -1);
            return 0;
        case WM_PAINT:
            PaintNumber(h);
            return 0;
    }
    return DefWindowProcA(h, msg, wp, lp);
}
