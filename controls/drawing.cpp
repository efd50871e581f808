// The shared drawing: copy-and-recolour of the library's four-colour pictures, the face fill,
// the 3-D bevel in brush and pen form, the dark-shadow pattern brush and the fonts made from
// qctl.ini.
#include "qctl.h"

namespace {

// The dark-shadow brush exists only while someone uses it: QcShadowBrushAddUser makes it, and the
// drop that brings g_nShadowUsers to zero deletes it. QcMakeBrush lends it out meanwhile.
HBRUSH g_hbrShadow;
int g_nShadowUsers;
// The label font is made on first demand by QcLabelFont, whatever the count says. The count
// matters only for deletion, which QcLabelFontDestroyed refuses while it is above zero.
HFONT g_hfLabel;
int g_nLabelUsers;

// FALSE covers two cases: a colour bitmap, with *out filled in, and a handle GetObject cannot
// describe, with *out left untouched.
BOOL IsMonochrome(HBITMAP bmp, BITMAP* out) {
    BITMAP bm = {};
    if (!GetObjectA(bmp, sizeof bm, &bm)) return FALSE;
    if (out) *out = bm;
    return bm.bmPlanes == 1 && bm.bmBitsPixel == 1;
}

// A pattern brush made from "DK_SHAD" for one use, or null when it cannot be loaded.
HBRUSH MakeShadowBrush() {
    HBITMAP bmp = LoadBitmapA(g_hInstQctl, "DK_SHAD");
    if (!bmp) return nullptr;
    HBRUSH br = CreatePatternBrush(bmp);
    // A pattern brush keeps its own copy of the pattern, so the bitmap can go at once.
    DeleteObject(bmp);
    return br;
}

}  // namespace

// Recolours in place through a one-bit mask. The bitmap must not be selected into another DC,
// since GDI allows a bitmap in only one memory DC at a time. Monochrome bitmaps are left alone.
void QcRecolor(HBITMAP bmp, COLORREF oldColor, COLORREF newColor) {
    BITMAP bm = {};
    if (!bmp || IsMonochrome(bmp, &bm)) return;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HDC maskDc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HBITMAP mask = CreateBitmap(bm.bmWidth, bm.bmHeight, 1, 1, nullptr);
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    HGDIOBJ oldMask = SelectObject(maskDc, mask);
    // Pixels of the old colour become 1 in the mask.
    SetBkColor(dc, oldColor);
    BitBlt(maskDc, 0, 0, bm.bmWidth, bm.bmHeight, dc, 0, 0, SRCCOPY);
    // Brush where the mask is 1, the bitmap where it is 0.
    SetBkColor(dc, RGB(255, 255, 255));
    // A one-bit source is expanded with these two colours. White gives all one bits and black all
    // zero bits, so the mask takes each pixel whole, from either the brush or the bitmap; other
    // colours here would mix the bits of both.
    SetTextColor(dc, RGB(0, 0, 0));
    HBRUSH br = CreateSolidBrush(newColor);
    HGDIOBJ oldBr = SelectObject(dc, br);
    BitBlt(dc, 0, 0, bm.bmWidth, bm.bmHeight, maskDc, 0, 0, 0xE20746);
    SelectObject(dc, oldBr);
    DeleteObject(br);
    // Both bitmaps leave their DCs before the clean-up, because GDI will not delete a bitmap that
    // is still selected.
    SelectObject(maskDc, oldMask);
    SelectObject(dc, oldBmp);
    DeleteObject(mask);
    DeleteDC(maskDc);
    DeleteDC(dc);
}

// The size comes from the target, so the source should be at least as large. The source is only
// read; all recolouring happens in the target.
void QcCopyRecolor(HWND hwnd, HBITMAP target, HBITMAP source) {
    BITMAP bm = {};
    if (!target || !source || !GetObjectA(target, sizeof bm, &bm)) return;
    HDC wdc = GetDC(hwnd);
    HDC dst = CreateCompatibleDC(wdc);
    HDC src = CreateCompatibleDC(wdc);
    ReleaseDC(hwnd, wdc);
    HGDIOBJ o1 = SelectObject(dst, target);
    HGDIOBJ o2 = SelectObject(src, source);
    BitBlt(dst, 0, 0, bm.bmWidth, bm.bmHeight, src, 0, 0, SRCCOPY);
    SelectObject(src, o2);
    // The target has to be free again here, as QcRecolor selects it into a DC of its own.
    SelectObject(dst, o1);
    DeleteDC(src);
    DeleteDC(dst);
    if (QcNoSysColors()) return;
    // The order matters when a system colour equals a later fixed one.
    QcRecolor(target, RGB(0xFF, 0xFF, 0xFF), GetSysColor(COLOR_BTNHIGHLIGHT));
    // For example, if the highlight colour is itself C0C0C0, the pixels that were white are now
    // C0C0C0 too, and this call turns them into the face colour along with the original grey.
    QcRecolor(target, RGB(0xC0, 0xC0, 0xC0), GetSysColor(COLOR_BTNFACE));
    QcRecolor(target, RGB(0x80, 0x80, 0x80), GetSysColor(COLOR_BTNSHADOW));
    QcRecolor(target, RGB(0, 0, 0), GetSysColor(COLOR_BTNTEXT));
}

// *own tells the caller whether to delete the brush. The result can be null even when *own is
// TRUE, so callers test both.
HBRUSH QcMakeBrush(COLORREF color, BOOL* own) {
    *own = TRUE;
    // QC_DKSHADOW is a marker for the pattern brush and must be caught before the value is treated
    // as a colour.
    if (color == QC_DKSHADOW) {
        if (g_hbrShadow) {
            *own = FALSE;
            return g_hbrShadow;
        }
        // Without a registered user there is no shared brush, so the caller gets one for this use
        // and has to delete it.
        return MakeShadowBrush();
    }
    return CreateSolidBrush(color);
}

void QcFillRectColor(HDC hdc, const RECT* rc, COLORREF color) {
    BOOL own;
    HBRUSH br = QcMakeBrush(color, &own);
    if (!br) return;
    FillRect(hdc, rc, br);
    if (own) DeleteObject(br);
}

void QcFaceFill(HWND hwnd, HDC hdc, COLORREF color) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    QcFillRectColor(hdc, &rc, color);
}

// The brush stays the property of this module. The result is null while there are no users or when
// the pattern could not be loaded.
HBRUSH QcShadowBrush(void) {
    return g_hbrShadow;
}

// The user is counted even if the brush could not be made, so that each add still pairs with one
// drop. The next add then tries to make it again.
void QcShadowBrushAddUser(void) {
    if (!g_hbrShadow) g_hbrShadow = MakeShadowBrush();
    ++g_nShadowUsers;
}

void QcShadowBrushDropUser(void) {
    if (--g_nShadowUsers <= 0) {
        // Resetting to zero keeps a surplus drop from leaving a negative count, which would make
        // the next user's brush vanish too early.
        g_nShadowUsers = 0;
        if (g_hbrShadow) DeleteObject(g_hbrShadow);
        g_hbrShadow = nullptr;
    }
}

// The caller owns the returned brush. Pixel (0,0) gets a and (1,0) gets b; with an even side of 8
// the alternation carries on across neighbouring tiles.
HBRUSH QcCheckerBrush(COLORREF a, COLORREF b) {
    HDC screen = GetDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 8, 8);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) SetPixel(dc, x, y, (x + y) % 2 ? b : a);
    SelectObject(dc, old);
    DeleteDC(dc);
    HBRUSH br = CreatePatternBrush(bmp);
    DeleteObject(bmp);
    return br;
}

// ---- the bevel ----

namespace {

// The right and bottom edges are exclusive, as in FillRect. Null brushes and empty boxes are
// skipped, so very small rectangles simply lose lines.
void Box(HDC hdc, HBRUSH br, int l, int t, int r, int b) {
    if (!br || r <= l || b <= t) return;
    RECT rc = {l, t, r, b};
    FillRect(hdc, &rc, br);
}

// Lines 1 to 3 on the reduced rectangle (right and bottom name the last pixel).
void BrushLines(HDC hdc, int l, int t, int r, int b, UINT flags, HBRUSH tl, HBRUSH br, BOOL third) {
    // For a 10 by 10 rectangle at the origin, r and b are 9. The left column fills rows 0 to 8 and
    // the top row columns 0 to 9; the right column then starts at row 1. The top right corner thus
    // belongs to tl and the bottom left one to br.
    if (!(flags & QCB_NOOUTER)) {
        Box(hdc, tl, l, t, l + 1, b);
        Box(hdc, tl, l, t, r + 1, t + 1);
        Box(hdc, br, r, t + 1, r + 1, b + 1);
        Box(hdc, br, l, b, r + 1, b + 1);
    }
    if (!(flags & QCB_NOINNER)) {
        Box(hdc, tl, l + 1, t + 1, l + 2, b - 1);
        Box(hdc, tl, l + 1, t + 1, r, t + 2);
        Box(hdc, br, r - 1, t + 2, r, b);
        Box(hdc, br, l + 1, b - 1, r, b);
    }
    // The third line depends only on its own argument and keeps its place two pixels in, even when
    // the outer or inner lines are switched off.
    if (third) {
        Box(hdc, tl, l + 2, t + 2, l + 3, b - 2);
        Box(hdc, tl, l + 2, t + 2, r - 1, t + 3);
        Box(hdc, br, r - 2, t + 3, r - 1, b - 1);
        Box(hdc, br, l + 2, b - 2, r - 1, b - 1);
    }
}

// The outline is drawn with whatever pen the caller has in the DC; the null brush keeps the inside
// untouched.
void PlainFrame(HDC hdc, const RECT& r) {
    HGDIOBJ old = SelectObject(hdc, GetStockObject(NULL_BRUSH));
    Rectangle(hdc, r.left, r.top, r.right, r.bottom);
    SelectObject(hdc, old);
}

}  // namespace

void QcBevelBrushes(HDC hdc, const RECT* rc, UINT flags, HBRUSH light, HBRUSH dark, BOOL third) {
    RECT r = *rc;
    if (flags & QCB_FRAME) {
        PlainFrame(hdc, r);
        InflateRect(&r, -1, -1);
    }
    // Sunken is the default: dark at the top left, light at the bottom right. QCB_RAISED swaps
    // them.
    HBRUSH tl = dark, br = light;
    if (flags & QCB_RAISED) tl = light, br = dark;
    // RECT edges are exclusive while BrushLines expects the last pixel, hence the minus one.
    int l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1;
    BrushLines(hdc, l, t, rr, b, flags, tl, br, third);
    // The groove repeats the lines one pixel further in with the colours swapped. Its outer lines
    // fall on the inner lines of the first pass, so it has to be drawn second.
    if (flags & QCB_GROOVE) BrushLines(hdc, l + 1, t + 1, rr - 1, b - 1, flags, br, tl, third);
}

void QcBevel(HDC hdc, const RECT* rc, UINT flags, COLORREF light, COLORREF dark, BOOL third) {
    BOOL ownLight, ownDark;
    HBRUSH bl = QcMakeBrush(light, &ownLight);
    HBRUSH bd = QcMakeBrush(dark, &ownDark);
    QcBevelBrushes(hdc, rc, flags, bl, bd, third);
    // A brush that is not owned is the shared shadow brush and must survive this call.
    if (bl && ownLight) DeleteObject(bl);
    if (bd && ownDark) DeleteObject(bd);
}

void QcBevelClient(HWND hwnd, HDC hdc, UINT flags, COLORREF light, COLORREF dark, BOOL third) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    QcBevel(hdc, &rc, flags, light, dark, third);
}

namespace {

// Polyline leaves out the last point, so callers end each path one pixel beyond the last one they
// want drawn.
void Poly(HDC hdc, HPEN pen, POINT a, POINT b, POINT c) {
    POINT pts[3] = {a, b, c};
    HGDIOBJ old = SelectObject(hdc, pen);
    Polyline(hdc, pts, 3);
    SelectObject(hdc, old);
}

void PenLines(HDC hdc, int l, int t, int r, int b, UINT flags, HPEN tl, HPEN br) {
    if (!(flags & QCB_NOOUTER)) Poly(hdc, tl, {l, b - 1}, {l, t}, {r, t});
    if (!(flags & QCB_NOINNER)) {
        Poly(hdc, tl, {r - 1, t + 1}, {l + 1, t + 1}, {l + 1, b - 1});
        Poly(hdc, br, {l + 1, b - 1}, {r - 1, b - 1}, {r - 1, t});
    }
    // This comes last and starts at (r, t), so the top right corner takes the br pen here, unlike
    // in BrushLines. The end at l - 1 makes the line include column l.
    if (!(flags & QCB_NOOUTER)) Poly(hdc, br, {r, t}, {r, b}, {l - 1, b});
}

}  // namespace

void QcBevelPens(HDC hdc, const RECT* rc, UINT flags, HPEN light, HPEN dark) {
    RECT r = *rc;
    if (flags & QCB_FRAME) {
        // Either of the two flags suppresses the frame line, but the rectangle still shrinks, so
        // the bevel keeps its place.
        if (!(flags & (QCB_NOFRAMEPEN1 | QCB_NOFRAMEPEN2))) PlainFrame(hdc, r);
        InflateRect(&r, -1, -1);
    }
    HPEN tl = dark, br = light;
    if (flags & QCB_RAISED) tl = light, br = dark;
    int l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1;
    PenLines(hdc, l, t, rr, b, flags, tl, br);
    if (flags & QCB_GROOVE) PenLines(hdc, l + 1, t + 1, rr - 1, b - 1, flags, br, tl);
}

void QcBevelPen(HDC hdc, const RECT* rc, UINT flags) {
    HPEN light = CreatePen(PS_SOLID, 1, QcColor(QC_HILITE));
    HPEN dark = CreatePen(PS_SOLID, 1, QcColor(QC_SHADOW));
    QcBevelPens(hdc, rc, flags, light, dark);
    DeleteObject(light);
    DeleteObject(dark);
}

// ---- fonts ----

HFONT QcCreateFont(int size, LPCSTR face, int type, BYTE family, BOOL charsetLookup) {
    LOGFONTA lf = {};
    char key[16];
    // The size in decimal is the ini key, and a value found there is used directly as lfHeight.
    wsprintfA(key, "%d", size);
    // Size 8 is treated as 9 points, giving a default of -MulDiv(9, 96, 72) = -12; size 10 gives
    // -13. A negative height asks for character height without internal leading.
    int points = size == 8 ? 9 : size;
    lf.lfHeight = int(GetPrivateProfileIntA("qctl", key, -MulDiv(points, 96, 72), g_szIniFile));
    char given[144] = "";
    GetPrivateProfileStringA("qctl", face, "", given, sizeof given, g_szIniFile);
    // The ini file can map the requested face to another one. Without an entry the face name
    // itself is used, cut to 31 characters.
    lstrcpynA(lf.lfFaceName, given[0] ? given : face, LF_FACESIZE);
    lf.lfPitchAndFamily = family;
    if (!family)
        lf.lfPitchAndFamily = BYTE(GetPrivateProfileIntA("qctl", "family", 0, g_szIniFile));
    if (charsetLookup) {
        LOGFONTA sys = {};
        GetObjectA(GetStockObject(SYSTEM_FONT), sizeof sys, &sys);
        int def = sys.lfCharSet == 128 ? 128 : 0;
        lf.lfCharSet = BYTE(GetPrivateProfileIntA("qctl", "charset", def, g_szIniFile));
    }
    // Type 0 is plain, 1 bold, 2 italic and 3 both.
    lf.lfWeight = (type == 1 || type == 3) ? 700 : 400;
    lf.lfItalic = (type == 2 || type == 3);
    return CreateFontIndirectA(&lf);
}

// Asking for the font does not count as using it. Callers that keep the handle also call
// QcLabelFontAddUser, or it may be deleted under them.
HFONT QcLabelFont(void) {
    if (!g_hfLabel) g_hfLabel = QcCreateFont(8, "helv", 0, 0, TRUE);
    return g_hfLabel;
}

// Never creates the font, so null tells the caller that none exists yet.
HFONT QcLabelFontHandle(void) {
    return g_hfLabel;
}
int QcLabelFontUsers(void) {
    return g_nLabelUsers;
}
void QcLabelFontAddUser(void) {
    ++g_nLabelUsers;
}
void QcLabelFontDropUser(void) {
    if (g_nLabelUsers > 0) --g_nLabelUsers;
}

// Performs the deletion itself, and only when no user is left, so it may be called after any drop.
void QcLabelFontDestroyed(void) {
    if (g_nLabelUsers == 0 && g_hfLabel) {
        DeleteObject(g_hfLabel);
        g_hfLabel = nullptr;
    }
}
