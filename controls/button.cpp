// "Bitmap Button": a push button with a 3-D face drawn from two edge patterns, showing a
// caller's bitmap or its text, an optional lamp for its latched state, and notifications for
// press, release with Shift or Ctrl, auto-repeat and the held pointer leaving and returning.
#include <initializer_list>

#include "qctl.h"

namespace {

// Kept per window in block 1: OnCreate allocates it and OnNcDestroy frees it, deleting hWork
// first. hCaller and hFont belong to the program and are not deleted here.
struct BtnState {
    HBITMAP hWork;    // ours, the caller bitmap's size
    HBITMAP hCaller;  // the caller's
    // Null means the shared label font. OnCreate, WM_SETFONT and OnNcDestroy keep that font's user
    // count in step with this field.
    HFONT hFont;
    // Milliseconds before the first PBN_REPEAT and between later ones; OnCreate sets 500 and
    // PBB_REPEAT can replace it.
    UINT period;
    BYTE flags;
};
// kPressed is the look of being down and is cleared while a held pointer is outside the button;
// g_held, not this bit, tells that the mouse hold goes on. kLatched flips when a press completes.
enum { kPressed = 1, kLatched = 2 };

// Kept in block 2, filled from the library's colours at creation and changed one by one through
// the CTLM_ messages.
struct BtnColors {
    COLORREF text, face, hilite, shadow;
    WORD user;
};

// These values index g_lamps and the name tables in LoadLamps, so the order must be the same in
// all three places.
enum { kGreen, kRed, kBlue };
// Lamp slots per colour: on, off, and their copies for a dark (0x808080) face.
struct LampSet {
    // The dark slots stay null on a display with few colours; PaintInto then falls back to the
    // plain pair.
    HBITMAP on, off, darkOn, darkOff;
};

// The button holding the mouse capture, or null. Presses by the space bar or PBB_REPEAT do not set
// it, so EndHold leaves them alone.
HWND g_held;
// One switch for all buttons, not one per window; FALSE makes PaintInto draw callers' bitmaps
// unchanged.
BOOL g_recolor = TRUE;
HBITMAP g_hBorder, g_hBottom;
LampSet g_lamps[3];
// One size serves every lamp colour and is overwritten by the latest load, so the lamp bitmaps
// need equal dimensions.
SIZE g_lampSize;
// When this count falls to zero, OnNcDestroy deletes the shared lamps and edge patterns.
int g_nButtons;

const COLORREF kDarkFace = RGB(0x80, 0x80, 0x80);

BtnState* State(HWND h) {
    return static_cast<BtnState*>(QcBlock(h, 1));
}
BtnColors* Colors(HWND h) {
    return static_cast<BtnColors*>(QcBlock(h, 2));
}
DWORD Style(HWND h) {
    return DWORD(GetWindowLongA(h, GWL_STYLE));
}

// If several lamp bits are set, green wins over red and red over blue; -1 means no lamp.
int LampColor(DWORD style) {
    if (style & PBNS_GREENLAMP) return kGreen;
    if (style & PBNS_REDLAMP) return kRed;
    if (style & PBNS_BLUELAMP) return kBlue;
    return -1;
}

// Returns a new bitmap that the caller must delete, or null if there is no source or its size
// can't be read.
HBITMAP DarkCopy(HBITMAP src) {
    BITMAP bm = {};
    if (!src || !GetObjectA(src, sizeof bm, &bm)) return nullptr;
    HDC screen = GetDC(nullptr);
    // Made from the screen DC because a fresh memory DC holds a monochrome bitmap and would yield
    // a monochrome copy.
    HBITMAP copy = CreateCompatibleBitmap(screen, bm.bmWidth, bm.bmHeight);
    HDC a = CreateCompatibleDC(screen), b = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oa = SelectObject(a, copy), ob = SelectObject(b, src);
    BitBlt(a, 0, 0, bm.bmWidth, bm.bmHeight, b, 0, 0, SRCCOPY);
    // A bitmap can be selected into one DC at a time, so both are released before the DCs go and
    // before QcRecolor gets the copy.
    SelectObject(a, oa);
    SelectObject(b, ob);
    DeleteDC(a);
    DeleteDC(b);
    QcRecolor(copy, RGB(0xC0, 0xC0, 0xC0), kDarkFace);
    return copy;
}

void LoadLamps(int colour) {
    static const char* const kOn[] = {"BMPGRON", "BMPRDON", "BMPBUON"};
    static const char* const kOff[] = {"BMPGROFF", "BMPRDOFF", "BMPBUOFF"};
    LampSet& s = g_lamps[colour];
    // The "on" slot doubles as the mark that this colour is loaded, so later buttons of the same
    // colour share the bitmaps.
    if (s.on) return;
    HBITMAP last;
    if (g_bColorDisplay) {
        s.on = LoadBitmapA(g_hInstQctl, kOn[colour]);
        s.off = LoadBitmapA(g_hInstQctl, kOff[colour]);
        s.darkOn = DarkCopy(s.on);
        s.darkOff = DarkCopy(s.off);
        last = s.off;
    } else {
        // Fewer than 16 colours: the black pair serves every colour.
        s.on = LoadBitmapA(g_hInstQctl, "BMPBKON");
        s.off = LoadBitmapA(g_hInstQctl, "BMPBKOFF");
        last = s.off;
    }
    BITMAP bm = {};
    if (last && GetObjectA(last, sizeof bm, &bm)) g_lampSize = {bm.bmWidth, bm.bmHeight};
}

// The slots are nulled as well as deleted, because LoadLamps and OnCreate take a non-null handle
// as loaded. A button created later then loads everything afresh.
void DeleteShared() {
    for (auto& s : g_lamps) {
        for (HBITMAP* b : {&s.on, &s.off, &s.darkOn, &s.darkOff}) {
            if (*b) DeleteObject(*b);
            *b = nullptr;
        }
    }
    if (g_hBorder) DeleteObject(g_hBorder);
    if (g_hBottom) DeleteObject(g_hBottom);
    g_hBorder = g_hBottom = nullptr;
}

COLORREF BtnText() {
    return QcColor(QC_TEXT);
}

// Putting the old bitmap back after the copy lets one memory DC serve many calls and leaves bmp
// free to be deleted, as PaintInto does with its grey image.
void Draw(HDC dc, HDC mem, HBITMAP bmp, int x, int y, int w, int h, int sx, int sy, DWORD rop) {
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(dc, x, y, w, h, mem, sx, sy, rop);
    SelectObject(mem, old);
}

// Rows of an edge pattern across the width, in pieces no wider than the pattern.
void EdgeRows(HDC dc, HDC mem, HBITMAP pattern, int left, int right, int y, int rows, int srcY,
              int srcX) {
    // A pattern that failed to load leaves the plain face showing instead of an edge.
    if (!pattern || rows <= 0) return;
    for (int x = left; x < right;) {
        int w = right - x;
        // The pattern is taken as 200 pixels wide, less the columns skipped by srcX. A span of 450
        // is drawn as 200, 200 and 50 with srcX 0, but as 199, 199 and 52 with srcX 1. srcX must
        // stay below 200 or x would not advance.
        if (w > 200 - srcX) w = 200 - srcX;
        Draw(dc, mem, pattern, x, y, w, rows, srcX, srcY, SRCCOPY);
        x += w;
    }
}

// The greyed image of a bitmap: highlight where a drawn pixel has background below-right of
// it, shadow where a background pixel has a drawn one there, face elsewhere.
HBITMAP DisabledImage(HBITMAP img, BtnColors* c) {
    BITMAP bm = {};
    // The caller owns the returned bitmap; on null PaintInto falls back to the ungreyed image.
    if (!GetObjectA(img, sizeof bm, &bm)) return nullptr;
    int w = bm.bmWidth, h = bm.bmHeight;
    HDC screen = GetDC(nullptr);
    HDC src = CreateCompatibleDC(screen), m = CreateCompatibleDC(screen),
        t = CreateCompatibleDC(screen), out = CreateCompatibleDC(screen);
    HBITMAP result = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    HBITMAP mask = CreateBitmap(w, h, 1, 1, nullptr), tmp = CreateBitmap(w, h, 1, 1, nullptr);
    HGDIOBJ os = SelectObject(src, img), om = SelectObject(m, mask), ot = SelectObject(t, tmp),
            oo = SelectObject(out, result);
    // Background (the top-left pixel's colour) is 1 in the mask.
    SetBkColor(src, GetPixel(src, 0, 0));
    // A copy from colour to monochrome turns pixels of the source DC's background colour into 1
    // and the rest into 0, which is why that colour was set first.
    BitBlt(m, 0, 0, w, h, src, 0, 0, SRCCOPY);
    RECT all = {0, 0, w, h};
    // Pixels that neither the highlight nor the shadow pass touches keep this colour, such as the
    // inside of a solid shape.
    QcFillRectColor(out, &all, c->face);
    // With white and black set here, a monochrome source expands to all ones or all zeros, which
    // the masked brush copies below depend on.
    SetBkColor(out, RGB(255, 255, 255));
    SetTextColor(out, RGB(0, 0, 0));
    // Highlight: 0 where the pixel is drawn and the one below-right is background.
    PatBlt(t, 0, 0, w, h, BLACKNESS);
    // The last row and column have no neighbour below-right and stay black, so a drawn pixel there
    // is highlighted as if background followed. For a lone drawn pixel at (3,3), the highlight
    // falls on (3,3) and the shadow on (2,2).
    BitBlt(t, 0, 0, w - 1, h - 1, m, 1, 1, NOTSRCCOPY);
    BitBlt(t, 0, 0, w, h, m, 0, 0, SRCPAINT);
    HBRUSH br = CreateSolidBrush(c->hilite);
    HGDIOBJ ob = SelectObject(out, br);
    // This raster operation keeps the destination where the mask is 1 and paints the selected
    // brush where it is 0.
    BitBlt(out, 0, 0, w, h, t, 0, 0, 0xB8074A);
    SelectObject(out, ob);
    DeleteObject(br);
    // Shadow: 0 where the pixel is background and the one below-right is drawn.
    PatBlt(t, 0, 0, w, h, WHITENESS);
    // Here the last row and column stay white, so they get no shadow.
    BitBlt(t, 0, 0, w - 1, h - 1, m, 1, 1, SRCCOPY);
    BitBlt(t, 0, 0, w, h, m, 0, 0, MERGEPAINT);
    br = CreateSolidBrush(c->shadow);
    ob = SelectObject(out, br);
    BitBlt(out, 0, 0, w, h, t, 0, 0, 0xB8074A);
    SelectObject(out, ob);
    DeleteObject(br);
    // The bitmaps are deselected first, since GDI does not delete one that is still in a DC and
    // the caller needs the result free.
    SelectObject(src, os);
    SelectObject(m, om);
    SelectObject(t, ot);
    SelectObject(out, oo);
    DeleteDC(src);
    DeleteDC(m);
    DeleteDC(t);
    DeleteDC(out);
    DeleteObject(mask);
    DeleteObject(tmp);
    return result;
}

// Draws the whole button in client coordinates, whether dc is Paint's memory DC or the window's
// own. Later steps lie on top of earlier ones: frame and face, lamp, edges, content, focus and
// default frames, and finally the inversion.
void PaintInto(HWND hwnd, HDC dc, BtnState* s, BtnColors* c) {
    DWORD style = Style(hwnd);
    // PBNS_ALWAYSENABLED changes the look alone; it does not make a disabled window take input.
    BOOL enabled = IsWindowEnabled(hwnd) || (style & PBNS_ALWAYSENABLED);
    BOOL pressed = s->flags & kPressed, latched = (s->flags & kLatched) != 0;
    BOOL inverted = (style & PBNS_LATCHLOOK) && (latched || pressed);
    // A latch-look button shows its state by inversion, so its content does not move; other
    // buttons move theirs one pixel right and down while pressed.
    int shift = pressed && !(style & PBNS_LATCHLOOK) ? 1 : 0;
    RECT client, fr;
    GetClientRect(hwnd, &client);
    fr = client;
    // Moving the frame one pixel out puts its line outside the client area, where it is clipped.
    // With a client width of 40 the left line lands at -1, and PBNS_NORIGHTEDGE puts the right one
    // at 40.
    if (!(style & PBNS_LEFTEDGE)) fr.left -= 1;
    if (style & PBNS_NORIGHTEDGE) fr.right += 1;
    if (style & PBNS_SUNKENEDGE) {
        QcBevel(dc, &fr, QCB_NOINNER, c->hilite, c->shadow, FALSE);
        InflateRect(&fr, -1, -1);
        // The shrink has just brought the left line back into view, so it is pushed out again.
        if (!(style & PBNS_LEFTEDGE)) fr.left -= 1;
    }
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME));
    HBRUSH face = CreateSolidBrush(QcNoSysColors() ? RGB(0xC0, 0xC0, 0xC0) : c->face);
    HGDIOBJ op = SelectObject(dc, pen), ob = SelectObject(dc, face);
    Rectangle(dc, fr.left, fr.top, fr.right, fr.bottom);
    SelectObject(dc, op);
    SelectObject(dc, ob);
    DeleteObject(pen);
    DeleteObject(face);

    HDC mem = CreateCompatibleDC(dc);
    int lamp = LampColor(style);
    if (lamp >= 0) {
        const LampSet& ls = g_lamps[lamp];
        // The dark lamps fit exactly one face colour, the one DarkCopy painted into them; other
        // faces get the plain pair.
        bool dark = c->face == kDarkFace && ls.darkOn;
        HBITMAP img = latched ? (dark ? ls.darkOn : ls.on) : (dark ? ls.darkOff : ls.off);
        int d = (style & (PBNS_THINTOP | PBNS_SHALLOW)) ? 2 : 4;
        // The lamp sits two pixels below the top edge. With fr.right 60 and a lamp 10 wide, x is
        // 46; pressing a button with the 4-pixel edge moves it to 48.
        int x = fr.right - g_lampSize.cx - 4, y = d + 2;
        if (pressed) x += d / 2, y += d / 2;
        if (img) Draw(dc, mem, img, x, y, g_lampSize.cx, g_lampSize.cy, 0, 0, SRCCOPY);
    }

    RECT r = fr;
    InflateRect(&r, -1, -1);
    if (!inverted) {
        int top = (style & (PBNS_THINTOP | PBNS_SHALLOW)) ? 2 : 4;
        int bottom = 4;
        int sx = pressed ? 1 : 0;
        // Blitting a monochrome pattern to a colour DC takes text colour for 0 bits and background
        // colour for 1 bits, so these calls tint the edges.
        SetTextColor(dc, c->hilite);
        SetBkColor(dc, c->face);
        EdgeRows(dc, mem, g_hBorder, r.left, r.right, r.top, top, 0, sx);
        // The pressed look has one more row at the top and one fewer at the bottom, with the
        // pattern started one column later.
        if (pressed) EdgeRows(dc, mem, g_hBorder, r.left, r.right, r.top + top, 1, 3, sx);
        int rows = pressed ? bottom - 1 : bottom;
        SetTextColor(dc, c->shadow);
        // The source row is chosen so that the pattern's row 4 ends at the bottom: rows 1 to 4
        // when up, 2 to 4 when pressed.
        EdgeRows(dc, mem, g_hBottom, r.left, r.right, r.bottom - rows, rows, 5 - rows, sx);
    }

    RECT content = r;
    // Content is centred in what the lamp leaves free, not in the whole button.
    if (lamp >= 0) content.right -= g_lampSize.cx + 4;
    if (s->hCaller) {
        BITMAP bm = {};
        GetObjectA(s->hCaller, sizeof bm, &bm);
        int x = content.left + (content.right - content.left - bm.bmWidth) / 2 + shift;
        int y = content.top + (content.bottom - content.top - bm.bmHeight) / 2 + shift;
        if (g_recolor && s->hWork) {
            // hWork is filled again from the caller's bitmap at each paint, so new colours take
            // effect but the caller must keep its bitmap alive while it is set.
            QcCopyRecolor(hwnd, s->hWork, s->hCaller);
            HBITMAP grey = enabled ? nullptr : DisabledImage(s->hWork, c);
            Draw(dc, mem, grey ? grey : s->hWork, x, y, bm.bmWidth, bm.bmHeight, 0, 0, SRCCOPY);
            if (grey) DeleteObject(grey);
        } else {
            // Unchanged; a monochrome bitmap takes the text and face colours.
            SetBkColor(dc, c->face);
            SetTextColor(dc, c->text);
            Draw(dc, mem, s->hCaller, x, y, bm.bmWidth, bm.bmHeight, 0, 0, SRCCOPY);
        }
    } else {
        // Text beyond 99 characters is cut off.
        char text[100] = "";
        GetWindowTextA(hwnd, text, sizeof text);
        HGDIOBJ of = SelectObject(dc, s->hFont ? s->hFont : QcLabelFont());
        // Without this the second pass of the text would wipe out the first with its background.
        SetBkMode(dc, TRANSPARENT);
        RECT t = content;
        OffsetRect(&t, shift, shift);
        RECT t1 = t;
        OffsetRect(&t1, 1, 1);
        UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_CENTER;
        if (enabled) {
            // Embossed text uses the library's text colour, plain text the button's own; this is
            // why CTLM_SETTEXTCOLOR also sets PBNS_NOEMBOSS.
            if (!(style & PBNS_NOEMBOSS)) {
                SetTextColor(dc, c->hilite);
                DrawTextA(dc, text, -1, &t, fmt);
                SetTextColor(dc, BtnText());
                DrawTextA(dc, text, -1, &t1, fmt);
            } else {
                SetTextColor(dc, c->text);
                DrawTextA(dc, text, -1, &t, fmt);
            }
        } else {
            // The highlight goes one pixel down and right and is drawn first, so the grey text
            // covers it except along its lower right edges.
            SetTextColor(dc, c->hilite);
            DrawTextA(dc, text, -1, &t1, fmt);
            SetTextColor(dc, RGB(0x80, 0x80, 0x80));
            DrawTextA(dc, text, -1, &t, fmt);
        }
        SelectObject(dc, of);
    }

    if (style & PBNS_FOCUSABLE) {
        if (GetFocus() == hwnd) {
            RECT f = client;
            InflateRect(&f, -2, (style & PBNS_THINTOP) ? -3 : -4);
            f.right -= 1;
            if (style & PBNS_SUNKENEDGE) f.right -= 1;
            OffsetRect(&f, shift, shift);
            // DrawFocusRect works by XOR and a second call would erase it; that cannot happen here
            // because the face beneath is redrawn at each paint.
            DrawFocusRect(dc, &f);
        }
        if ((style & PBNS_DEFAULT) && !(style & PBNS_NODEFFRAME)) {
            RECT d = fr;
            InflateRect(&d, -1, -1);
            HBRUSH b = CreateSolidBrush(GetSysColor(COLOR_WINDOWFRAME));
            FrameRect(dc, &d, b);
            DeleteObject(b);
        }
    }
    // Comes last so that lamp, content and focus mark are inverted with the face; the inset leaves
    // the outer frame line as it was.
    if (inverted) {
        RECT in = fr;
        InflateRect(&in, -1, -1);
        InvertRect(dc, &in);
    }
    DeleteDC(mem);
}

// Composes the picture off screen and copies it in one step to avoid flicker. If the memory DC or
// bitmap can't be made, it draws straight to the window.
void Paint(HWND hwnd, BtnState* s, BtnColors* c) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    HDC mem = CreateCompatibleDC(hdc);
    HBITMAP bmp = mem ? CreateCompatibleBitmap(hdc, rc.right, rc.bottom) : nullptr;
    if (mem && bmp) {
        HGDIOBJ old = SelectObject(mem, bmp);
        PaintInto(hwnd, mem, s, c);
        BitBlt(hdc, 0, 0, rc.right, rc.bottom, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
    } else {
        PaintInto(hwnd, hdc, s, c);
    }
    if (bmp) DeleteObject(bmp);
    if (mem) DeleteDC(mem);
    EndPaint(hwnd, &ps);
}

// UpdateWindow paints before returning, so callers that repaint first and notify second have the
// new look on screen before the command goes out.
void Repaint(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
}

// Plain buttons report nothing but BN_CLICKED, which Release sends itself.
void Notify(HWND hwnd, UINT code) {
    if (Style(hwnd) & PBNS_PLAIN) return;
    QcSendCommand(hwnd, code);
}

// Common to mouse and space bar. The flag is set before painting because PaintInto reads it.
void Press(HWND hwnd, BtnState* s, UINT code) {
    s->flags |= kPressed;
    SetTimer(hwnd, 1, s->period, nullptr);
    Repaint(hwnd);
    Notify(hwnd, code);
}

// The end of a press: the code by the keys held, the latch toggled.
void Release(HWND hwnd, BtnState* s, bool shift, bool ctrl) {
    KillTimer(hwnd, 1);
    // A pointer that left the button has already cleared the flag, so letting go outside neither
    // sends a code nor toggles the latch.
    if (!(s->flags & kPressed)) return;
    // Shift takes precedence when both keys are down.
    UINT code = shift ? PBN_SHFTUP : ctrl ? PBN_CTRLUP : PBN_UP;
    QcTrace(code == PBN_SHFTUP   ? "Sending PBN_SHFTUP\n"
            : code == PBN_CTRLUP ? "Sending PBN_CTRLUP\n"
                                 : "Sending PBN_UP\n");
    bool plain = Style(hwnd) & PBNS_PLAIN;
    if (plain) QcTrace("Sending BN_CLICKED\n");
    s->flags &= ~kPressed;
    s->flags ^= kLatched;
    Repaint(hwnd);
    if (plain)
        QcSendCommand(hwnd, BN_CLICKED);
    else
        QcSendCommand(hwnd, code);
}

// Ends a mouse hold for button-up, lost focus and cancelled mode alike. g_held is cleared before
// anything else, so a call that arrives while the capture is released or the command runs returns
// at once.
void EndHold(HWND hwnd, BtnState* s, bool shift, bool ctrl) {
    if (g_held != hwnd) return;
    g_held = nullptr;
    ReleaseCapture();
    Release(hwnd, s, shift, ctrl);
    KillTimer(hwnd, 1);
}

LRESULT OnCreate(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    BtnState* s = static_cast<BtnState*>(QcAllocBlock(hwnd, 1, sizeof(BtnState)));
    BtnColors* c = static_cast<BtnColors*>(QcAllocBlock(hwnd, 2, sizeof(BtnColors)));
    // Returning -1 from WM_CREATE makes the window's creation fail.
    if (!s || !c) return -1;
    c->text = QcColor(QC_TEXT);
    c->face = QcColor(QC_FACE);
    c->hilite = QcColor(QC_HILITE);
    c->shadow = QcColor(QC_SHADOW);
    DWORD style = Style(hwnd);
    if (QcNoEmboss()) SetWindowLongA(hwnd, GWL_STYLE, LONG(style | PBNS_NOEMBOSS));
    int lamp = LampColor(style);
    if (lamp >= 0) LoadLamps(lamp);
    if (!g_hBorder) g_hBorder = LoadBitmapA(g_hInstQctl, "PBNBORDER");
    if (!g_hBottom) g_hBottom = LoadBitmapA(g_hInstQctl, "PBNBOTTOM");
    ++g_nButtons;
    // Position and size even, so that buttons placed edge to edge line up.
    RECT wr;
    GetWindowRect(hwnd, &wr);
    HWND parent = GetParent(hwnd);
    // GetWindowRect gives screen coordinates but MoveWindow wants the parent's, so both corners
    // are mapped as two points.
    if (parent) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&wr), 2);
    // Clearing the lowest bit rounds down: a button at 13,7 sized 41 by 22 becomes 12,6 and 40 by
    // 22.
    int x = wr.left & ~1, y = wr.top & ~1, w = (wr.right - wr.left) & ~1,
        h = (wr.bottom - wr.top) & ~1;
    if (x != wr.left || y != wr.top || w != wr.right - wr.left || h != wr.bottom - wr.top)
        MoveWindow(hwnd, x, y, w, h, FALSE);
    s->period = 500;
    QcLabelFontAddUser();
    DefWindowProcA(hwnd, msg, wp, lp);
    if (style & PBNS_DEFAULT) {
        int id = GetDlgCtrlID(hwnd);
        QcTrace("PBN %d preparing to send DM_SETDEFID to HWND %x\n", id, QC_H(parent));
        SendMessageA(parent, DM_SETDEFID, WPARAM(id), 0);
        QcTrace("PBN %d sent DM_SETDEFID to HWND %x\n", id, QC_H(parent));
        // The style is read afresh, which keeps PBNS_NOEMBOSS set above, and the default bit is
        // put back if handling DM_SETDEFID cleared it.
        SetWindowLongA(hwnd, GWL_STYLE, GetWindowLongA(hwnd, GWL_STYLE) | PBNS_DEFAULT);
    }
    return 0;
}

void OnNcDestroy(HWND hwnd, BtnState* s) {
    // A button with its own font gave up its share of the label font in WM_SETFONT, so it must not
    // be counted off twice.
    if (s && !s->hFont) QcLabelFontDropUser();
    QcLabelFontDestroyed();
    if (--g_nButtons <= 0) {
        g_nButtons = 0;
        DeleteShared();
    }
    if (g_held == hwnd) g_held = nullptr;
    if (s && s->hWork) DeleteObject(s->hWork);
    QcFreeBlock(hwnd, 1);
    QcFreeBlock(hwnd, 2);
}

LRESULT SetColor(HWND hwnd, COLORREF* slot, WPARAM wp, LPARAM lp) {
    *slot = COLORREF(lp);
    if (wp) InvalidateRect(hwnd, nullptr, TRUE);
    return 1;
}

}  // namespace

// Creation and destruction are handled ahead of the null test. Messages such as WM_NCCREATE arrive
// before OnCreate has allocated the blocks and go to the default procedure.
LRESULT CALLBACK ButtonWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CREATE) return OnCreate(hwnd, msg, wp, lp);
    BtnState* s = State(hwnd);
    BtnColors* c = Colors(hwnd);
    if (msg == WM_NCDESTROY) {
        OnNcDestroy(hwnd, s);
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
    if (!s || !c) return DefWindowProcA(hwnd, msg, wp, lp);
    switch (msg) {
        // Hands back the previous bitmap, which stays the caller's to delete. hWork is remade at
        // the new size and filled when painting; a nonzero low word in lp holds back the repaint.
        case PBB_SETBITMAP: {
            HBITMAP old = s->hCaller;
            s->hCaller = reinterpret_cast<HBITMAP>(wp);
            if (s->hWork) DeleteObject(s->hWork);
            s->hWork = nullptr;
            BITMAP bm = {};
            if (s->hCaller && GetObjectA(s->hCaller, sizeof bm, &bm)) {
                HDC dc = GetDC(hwnd);
                s->hWork = CreateCompatibleBitmap(dc, bm.bmWidth, bm.bmHeight);
                ReleaseDC(hwnd, dc);
            }
            if (!LOWORD(lp)) InvalidateRect(hwnd, nullptr, FALSE);
            return reinterpret_cast<LRESULT>(old);
        }
        // The value 1 presses the button and 0 releases a pressed one, both without the usual down
        // or up notification. Another value becomes the period and the old one is returned, so 250
        // on a new button returns 500. A timer already running keeps its old pace.
        case PBB_REPEAT:
            if (wp == 1) {
                if (!(s->flags & kPressed)) {
                    s->flags |= kPressed;
                    SetTimer(hwnd, 1, s->period, nullptr);
                    Repaint(hwnd);
                }
                return 0;
            }
            if (wp == 0 && (s->flags & kPressed)) {
                KillTimer(hwnd, 1);
                s->flags &= ~kPressed;
                s->flags ^= kLatched;
                Repaint(hwnd);
                return 0;
            } else {
                UINT old = s->period;
                s->period = UINT(wp);
                return old;
            }
        case PBB_SETDEFAULT: {
            DWORD style = Style(hwnd);
            int id = GetDlgCtrlID(hwnd);
            if (wp == 1) {
                SetWindowLongA(hwnd, GWL_STYLE, LONG(style | PBNS_DEFAULT));
                QcTrace("PBN %d received set style - we are now DEFPUSHBTN\n", id);
            } else if (wp == 0) {
                SetWindowLongA(hwnd, GWL_STYLE, LONG(style & ~PBNS_DEFAULT));
                QcTrace("PBN %d received set style - we are no longer DEFPUSHBTN\n", id);
            }
            Repaint(hwnd);
            return 1;
        }
        // Only the low byte counts, and no command is sent; the window is repainted just when the
        // state changes.
        case PBB_SETLATCH: {
            BYTE was = s->flags & kLatched;
            BYTE now = LOBYTE(wp) ? kLatched : 0;
            s->flags = BYTE((s->flags & ~kLatched) | now);
            if (was != now) Repaint(hwnd);
            return 1;
        }
        case PBB_GETLATCH:
            return (s->flags & kLatched) ? 1 : 0;
        case PBB_SETUSERWORD:
            c->user = LOWORD(wp);
            return 1;
        case PBB_SETRECOLOR:
            g_recolor = LOWORD(wp) != 0;
            return 1;
        case CTLM_SETTEXTCOLOR:
            SetWindowLongA(hwnd, GWL_STYLE, LONG(Style(hwnd) | PBNS_NOEMBOSS));
            return SetColor(hwnd, &c->text, wp, lp);
        case CTLM_SETHILITECOLOR:
            return SetColor(hwnd, &c->hilite, wp, lp);
        case CTLM_SETSHADOWCOLOR:
            return SetColor(hwnd, &c->shadow, wp, lp);
        case CTLM_SETFACECOLOR:
            return SetColor(hwnd, &c->face, wp, lp);
        // Dialogs find and move their default button by this answer, so it must follow the style
        // bit that PBB_SETDEFAULT changes.
        case WM_GETDLGCODE:
            return (Style(hwnd) & PBNS_DEFAULT) ? DLGC_DEFPUSHBUTTON
                                                : (DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
        case WM_SETTEXT: {
            LRESULT r = DefWindowProcA(hwnd, msg, wp, lp);
            InvalidateRect(hwnd, nullptr, FALSE);
            return r;
        }
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_SETFONT: {
            HFONT old = s->hFont;
            s->hFont = reinterpret_cast<HFONT>(wp);
            // Going from label font to own font drops a user, going back adds one, and exchanging
            // one own font for another leaves the count alone.
            if (!old && s->hFont) QcLabelFontDropUser();
            if (old && !s->hFont) QcLabelFontAddUser();
            if (lp) InvalidateRect(hwnd, nullptr, FALSE);
            return reinterpret_cast<LRESULT>(old);
        }
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(s->hFont);
        case WM_SETFOCUS:
            Repaint(hwnd);
            return 0;
        case WM_KILLFOCUS:
            InvalidateRect(hwnd, nullptr, FALSE);
            // Losing the focus completes a mouse hold as an ordinary release, so PBN_UP is sent if
            // the pointer was inside.
            EndHold(hwnd, s, false, false);
            UpdateWindow(hwnd);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (s->flags & kPressed) return 0;
            // SetFocus must come before g_held changes: a button losing the focus ends its own
            // hold in WM_KILLFOCUS, and EndHold acts only while g_held still names it.
            if (Style(hwnd) & PBNS_FOCUSABLE) SetFocus(hwnd);
            g_held = hwnd;
            SetCapture(hwnd);
            Press(hwnd, s, msg == WM_LBUTTONDOWN ? PBN_DOWN : PBN_DBLDOWN);
            return 0;
        case WM_MOUSEMOVE:
            if (g_held == hwnd) {
                RECT rc;
                GetClientRect(hwnd, &rc);
                POINT pt = {QC_X(lp), QC_Y(lp)};
                bool inside = PtInRect(&rc, pt);
                // Leaving keeps the capture and the timer; clearing the flag is enough to silence
                // PBN_REPEAT until the pointer returns.
                if ((s->flags & kPressed) && !inside) {
                    s->flags &= ~kPressed;
                    Repaint(hwnd);
                    Notify(hwnd, PBN_LEAVE);
                } else if (!(s->flags & kPressed) && inside) {
                    s->flags |= kPressed;
                    Repaint(hwnd);
                    Notify(hwnd, PBN_ENTER);
                }
            }
            return 0;
        case WM_TIMER:
            if (wp == 1 && (s->flags & kPressed)) Notify(hwnd, PBN_REPEAT);
            return 0;
        case WM_LBUTTONUP:
            EndHold(hwnd, s, wp & MK_SHIFT, wp & MK_CONTROL);
            return 0;
        case WM_CANCELMODE:
            EndHold(hwnd, s, false, false);
            return 0;
        case WM_KEYDOWN:
            if (wp == VK_SPACE) {
                // Windows repeats WM_KEYDOWN while a key is held; the flag lets just the first one
                // through, and repeats come from the timer instead.
                if (!(s->flags & kPressed)) Press(hwnd, s, PBN_DOWN);
                return 0;
            }
            break;
        case WM_KEYUP:
            if (wp == VK_SPACE) {
                if (s->flags & kPressed) Release(hwnd, s, QcShift(), QcCtrl());
                return 0;
            }
            break;
        case WM_PAINT:
            Paint(hwnd, s, c);
            return 0;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}
