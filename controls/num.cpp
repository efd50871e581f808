// "Num": an integer in a bevelled box, changed by clicks (upper half up, lower half down,
// with repeat), by dragging vertically with the pointer hidden, or with keys. It shows the
// value as a number, as hundredths, as minutes and seconds, or lets the parent draw it.
#include "qctl.h"

namespace {

struct NumInfo {
    // SetValue and Step hold value within min and max. A change of either limit must also call
    // DragPixels.
    LONG min, max, value;
    // Pointer travel for one unit in a drag. Move divides by it, so it must not be 0.
    WORD dragPixels;
    // Where the value was last drawn. Paint sets it and RepaintValue invalidates only this part.
    RECT textRect;
    // Null while the window uses the shared label font, whose users are counted.
    HFONT font;
    LONG page;
    COLORREF text, face, hilite, shadow;
};

// The spin picture shared by all "Num" windows, loaded when one is created and deleted when
// g_nNums falls to 0.
HBITMAP g_hSpin;
int g_nNums;
// The one mouse interaction at a time.
BOOL g_pressing;
// Above 0 while the button repeats. Move sets it to 0 when the pointer leaves the window, which
// lets a drag begin.
int g_repeats;
int g_direction;  // 1 up, 2 down
int g_anchor;     // 0 until a drag begins

const UINT kTimer = 100;

NumInfo* Info(HWND h) {
    return static_cast<NumInfo*>(QcBlock(h, 0));
}
DWORD Style(HWND h) {
    return DWORD(GetWindowLongA(h, GWL_STYLE));
}

// Spreads the whole range over about 500 pixels: 0 to 100 gives 5 pixels a unit, and 0 to 1000
// gives 0, raised to 1. A span of 1 or less is handled apart, which also avoids dividing by 0.
void DragPixels(NumInfo* n) {
    LONG span = n->max - n->min;
    LONG px = span <= 1 ? 500 : 500 / span;
    n->dragPixels = WORD(px < 1 ? 1 : px);
}

int Depth(DWORD style) {
    return (style & NUMS_NOBEVEL) ? 0 : (style & NUMS_SINGLE) ? 1 : 2;
}

// The text of the value, with its length.
int ValueText(HWND h, NumInfo* n, char* out, int size) {
    DWORD style = Style(h);
    LONG v = n->value;
    char text[64];
    // With NUMS_NONEVALUE the lowest value stands for "none" and shows the window's own text. That
    // text is asked of DefWindowProcA directly, because a WM_GETTEXT sent to this window would
    // come back to this function.
    if ((style & NUMS_NONEVALUE) && v == n->min) {
        DefWindowProcA(h, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
        if (!text[0]) lstrcpyA(text, "-");
    } else if ((style & NUMS_TIME) && (style & NUMS_HUNDREDTHS)) {
        // 12345 becomes "2:03.45": 2 minutes, 3 seconds and 45 hundredths.
        wsprintfA(text, "%d:%02d.%02d", int(v / 6000), int((v / 100) % 60), int(v % 100));
    } else if (style & NUMS_TIME) {
        // The value is in seconds here, so 125 becomes "2:05".
        wsprintfA(text, "%ld:%02d", long(v / 60), int(v % 60));
    } else if (style & NUMS_HUNDREDTHS) {
        wsprintfA(text, "%ld.%02d", long(v / 100), int(v % 100));
    } else {
        wsprintfA(text, "%ld", long(v));
    }
    // A null buffer asks for the length alone, as WM_GETTEXTLENGTH does.
    if (!out) return lstrlenA(text);
    if (size <= 0) return 0;
    // The copy is cut to size - 1 characters and terminated, so the length is taken from the copy
    // and not from text.
    lstrcpynA(out, text, size);
    return lstrlenA(out);
}

// UpdateWindow paints at once, so the number keeps up with a fast drag or repeat instead of
// waiting for the queue to empty.
void RepaintValue(HWND h, NumInfo* n) {
    InvalidateRect(h, &n->textRect, TRUE);
    UpdateWindow(h);
}

// Clamps without notifying the parent; that is left to the callers. The lower limit is applied
// last, so it wins if the limits cross.
void SetValue(HWND h, NumInfo* n, LONG v) {
    if (v > n->max) v = n->max;
    if (v < n->min) v = n->min;
    if (v == n->value) return;
    n->value = v;
    RepaintValue(h, n);
}

// Moves the value by d. Past a limit it stops there or, with NUMS_WRAP, goes to the opposite limit
// without carrying the excess: in 0 to 100, 95 plus 10 gives 0.
void Step(HWND h, NumInfo* n, LONG d) {
    DWORD style = Style(h);
    LONG v = n->value + d;
    if (v > n->max) {
        if (style & NUMS_WRAP) {
            QcPostCommand(h, NUMN_WRAPPED);
            v = n->min;
        } else {
            v = n->max;
        }
    } else if (v < n->min) {
        if (style & NUMS_WRAP) {
            QcPostCommand(h, NUMN_WRAPPED);
            v = n->max;
        } else {
            v = n->min;
        }
    }
    // With equal limits a wrap ends on the same value, so NUMN_WRAPPED is sent but NUMN_CHANGED
    // isn't.
    if (v == n->value) return;
    if (style & NUMS_NOTIFYEACH) QcPostCommand(h, NUMN_CHANGED);
    n->value = v;
    RepaintValue(h, n);
}

void OnKeyDown(HWND h, NumInfo* n, UINT vk) {
    LONG before = n->value;
    bool ctrl = QcCtrl();
    switch (vk) {
        case VK_HOME:
            SetValue(h, n, n->min);
            break;
        case VK_END:
            SetValue(h, n, n->max);
            break;
        case VK_ESCAPE:
        case VK_INSERT:
            // Returns to the value left by the last handled key or mouse release. The variable is
            // global, so that may have been in another window.
            SetValue(h, n, g_lRemembered);
            break;
        case VK_PRIOR:
        case VK_DIVIDE:
            Step(h, n, -n->page);
            break;
        case VK_NEXT:
        case VK_MULTIPLY:
            Step(h, n, n->page);
            break;
        case VK_ADD:
            if (ctrl)
                SetValue(h, n, n->max);
            else
                Step(h, n, 1);
            break;
        case VK_SUBTRACT:
            if (ctrl)
                SetValue(h, n, n->min);
            else
                Step(h, n, -1);
            break;
        default:
            // Keys not handled here must leave g_uLastKey alone, or their release would notify the
            // parent.
            return;
    }
    g_uLastKey = vk;
    g_lRemembered = n->value;
    if (n->value != before && (Style(h) & NUMS_NOTIFYEACH)) QcPostCommand(h, NUMN_CHANGED);
}

// Takes the first step at once and starts the repeat timer. The capture brings later moves and the
// release here even from outside the window, which dragging depends on.
void Press(HWND h, NumInfo* n, LPARAM lp) {
    SetCapture(h);
    SetFocus(h);
    RECT rc;
    GetClientRect(h, &rc);
    bool lower = QC_Y(lp) >= rc.bottom / 2;
    g_direction = lower ? 2 : 1;
    Step(h, n, lower ? -1 : 1);
    SetTimer(h, kTimer, 400, nullptr);
    g_repeats = 1;
    g_anchor = 0;
    g_pressing = TRUE;
}

// A press has two phases. While it repeats, moving inside the window only picks the direction.
// Leaving the window ends the repeat, and the moves after that drag the value.
void Move(HWND h, NumInfo* n, LPARAM lp) {
    if (!g_pressing || GetCapture() != h) return;
    RECT rc;
    GetClientRect(h, &rc);
    POINT pt = {QC_X(lp), QC_Y(lp)};
    if (g_repeats > 0) {
        if (PtInRect(&rc, pt)) {
            g_direction = pt.y >= rc.bottom / 2 ? 2 : 1;
        } else {
            KillTimer(h, kTimer);
            g_repeats = 0;
        }
        return;
    }
    ClientToScreen(h, &pt);
    if (!g_anchor) {
        // The hidden pointer is held at mid-screen to give it equal room both ways. This first
        // move only places it and changes no value.
        g_anchor = g_cyScreen / 2;
        ShowCursor(FALSE);
        SetCursorPos(pt.x, g_anchor);
        return;
    }
    // SetCursorPos causes a mouse move of its own, which ends here.
    if (pt.y == g_anchor) return;
    g_direction = pt.y < g_anchor ? 1 : 2;
    // With the anchor at 540 and 5 pixels a unit, a pointer at 528 gives 2 steps up. A shorter
    // move gives 0 and leaves the pointer where it is, so slow movement adds up to a whole step.
    LONG steps = (g_anchor - pt.y) / LONG(n->dragPixels);
    if (steps) {
        Step(h, n, steps);
        SetCursorPos(pt.x, g_anchor);
    }
}

void Release(HWND h, NumInfo* n) {
    // The up messages of all three buttons come here, so a right click that only restored the
    // value ends without a notification.
    if (!g_pressing) return;
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    ReleaseCapture();
    KillTimer(h, kTimer);
    if (g_anchor) {
        RECT wr;
        GetWindowRect(h, &wr);
        SetCursorPos((wr.left + wr.right) / 2, (wr.top + wr.bottom) / 2);
        // Balances the ShowCursor(FALSE) in Move. Windows counts these calls, so it must run only
        // if a drag began.
        ShowCursor(TRUE);
        g_anchor = 0;
    }
    g_pressing = FALSE;
    g_lRemembered = n->value;
    QcPostCommand(h, NUMN_CHANGED);
}

void Paint(HWND h, NumInfo* n) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    DWORD style = Style(h);
    RECT rc;
    GetClientRect(h, &rc);
    COLORREF bg, fg;
    if (style & NUMS_GREEN) {
        bg = RGB(0, 0, 0);
        fg = RGB(0, 0xFF, 0);
    } else if (style & NUMS_CYAN) {
        bg = RGB(0, 0, 0);
        fg = RGB(0, 0xFF, 0xFF);
    } else {
        bg = GetSysColor(COLOR_WINDOW);
        fg = GetSysColor(COLOR_WINDOWTEXT);
    }
    if (!IsWindowEnabled(h)) fg = COLORREF(fg / 2);
    int depth = Depth(style);
    RECT inside = rc;
    InflateRect(&inside, -depth, -depth);
    QcFillRectColor(dc, &inside, bg);
    HGDIOBJ of = SelectObject(dc, n->font ? n->font : QcLabelFont());
    SetTextColor(dc, fg);
    SetBkColor(dc, bg);
    if (depth) {
        bool fixed = QcNoSysColors();
        UINT flags = style & (QCB_FRAME | QCB_RAISED | QCB_GROOVE | QCB_NOINNER | QCB_NOOUTER);
        QcBevel(dc, &rc, flags, fixed ? RGB(0xFF, 0xFF, 0xFF) : n->hilite,
                fixed ? RGB(0x80, 0x80, 0x80) : n->shadow, FALSE);
    }
    // The right limit for the value. The spin picture, if shown, moves it left to its own edge.
    int valueRight = rc.right - depth - 1;
    if ((style & NUMS_SPIN) && g_hSpin) {
        BITMAP bm = {};
        GetObjectA(g_hSpin, sizeof bm, &bm);
        int x = rc.right - depth - bm.bmWidth - 4;
        int y = (rc.bottom - bm.bmHeight) / 2;
        // A picture taller than the box starts below the top bevel, and the clipping keeps its
        // lower end off the bottom one.
        if (y < depth + 1) y = depth + 1;
        int save = SaveDC(dc);
        IntersectClipRect(dc, inside.left, inside.top, inside.right, inside.bottom);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ ob = SelectObject(mem, g_hSpin);
        BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        SelectObject(mem, ob);
        DeleteDC(mem);
        RestoreDC(dc, save);
        valueRight = x;
    }
    // The parent draws the value into rcItem, which leaves out the bevel and spin picture, and
    // finds the number in itemData. The focus frame is still drawn below.
    if (style & NUMS_OWNERDRAW) {
        DRAWITEMSTRUCT di = {};
        di.CtlType = ODT_QCTLNUM;
        di.CtlID = UINT(GetDlgCtrlID(h));
        di.hwndItem = h;
        di.hDC = dc;
        if (depth)
            di.rcItem = {depth + 1, depth + 1, valueRight, rc.bottom - depth - 1};
        else
            di.rcItem = {0, 0, valueRight, rc.bottom};
        di.itemData = ULONG_PTR(n->value);
        SendMessageA(GetParent(h), WM_DRAWITEM, WPARAM(di.CtlID), reinterpret_cast<LPARAM>(&di));
    } else {
        char text[32];
        int len = ValueText(h, n, text, sizeof text);
        SIZE s = {0, 0};
        GetTextExtentPoint32A(dc, text, len, &s);
        int x = depth + 3;
        if (style & NUMS_CENTER) {
            // With valueRight 80, text 30 wide and a depth of 2, x is 24. Text too wide for the
            // box starts at 0.
            x = (valueRight - s.cx - depth + 1) / 2;
            if (x < 0) x = 0;
        }
        SetBkMode(dc, TRANSPARENT);
        TextOutA(dc, x, (rc.bottom - s.cy) / 2, text, len);
    }
    if (depth)
        n->textRect = {depth + 2, depth + 2, valueRight, rc.bottom - depth - 2};
    else
        n->textRect = {1, 1, valueRight, rc.bottom - 1};
    if (GetFocus() == h) {
        RECT f = rc;
        if (depth) InflateRect(&f, -(depth + 1), -(depth + 1));
        HPEN pen = g_bColorDisplay ? CreatePen(PS_SOLID, 1, RGB(0x80, 0x80, 0x80))
                                   : CreatePen(PS_DOT, 1, RGB(0, 0, 0));
        HGDIOBJ op = SelectObject(dc, pen);
        // Without the null brush, Rectangle would fill over the value.
        HGDIOBJ obr = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, f.left, f.top, f.right, f.bottom);
        SelectObject(dc, obr);
        SelectObject(dc, op);
        DeleteObject(pen);
    }
    SelectObject(dc, of);
    EndPaint(h, &ps);
}

LRESULT SetColor(HWND h, COLORREF* slot, WPARAM wp, LPARAM lp) {
    COLORREF old = *slot;
    *slot = COLORREF(lp);
    if (wp) InvalidateRect(h, nullptr, TRUE);
    return LRESULT(old);
}

LRESULT OnCreate(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    NumInfo* n = static_cast<NumInfo*>(QcAllocBlock(h, 0, sizeof(NumInfo)));
    if (!n) return -1;
    if (!g_hSpin) g_hSpin = LoadBitmapA(g_hInstQctl, "NUMBMP");
    ++g_nNums;
    // A new window has no font of its own and so counts as a user of the label font. WM_SETFONT
    // and OnNcDestroy keep that count right.
    QcLabelFontAddUser();
    n->hilite = QcColor(QC_HILITE);
    n->shadow = QcColor(QC_SHADOW);
    n->page = 10;
    n->max = 100;
    n->value = 1;
    DragPixels(n);
    DefWindowProcA(h, msg, wp, lp);
    return 0;
}

void OnNcDestroy(HWND h, NumInfo* n) {
    if (--g_nNums <= 0) {
        g_nNums = 0;
        if (g_hSpin) DeleteObject(g_hSpin);
        g_hSpin = nullptr;
    }
    if (n && !n->font) QcLabelFontDropUser();
    QcLabelFontDestroyed();
    QcFreeBlock(h, 0);
}

}  // namespace

LRESULT CALLBACK NumWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CREATE) return OnCreate(h, msg, wp, lp);
    NumInfo* n = Info(h);
    if (msg == WM_NCDESTROY) {
        OnNcDestroy(h, n);
        return DefWindowProcA(h, msg, wp, lp);
    }
    if (!n) return DefWindowProcA(h, msg, wp, lp);
    switch (msg) {
        case CB_GETCURSEL:
            return n->value;
        case CB_SETCURSEL:
            SetValue(h, n, LONG(lp));
            return 1;
        case NUMM_SETMIN:
            // Makes room for the "none" value just below the requested minimum: asking for 0 sets
            // min to -1.
            n->min = LONG(lp) - ((Style(h) & NUMS_NONEVALUE) ? 1 : 0);
            if (n->value < n->min) SetValue(h, n, n->min);
            DragPixels(n);
            return 1;
        case NUMM_SETMAX:
            n->max = LONG(lp);
            if (n->value > n->max) SetValue(h, n, n->max);
            DragPixels(n);
            return 1;
        case NUMM_SETPAGE: {
            LONG old = n->page;
            n->page = LONG(wp);
            return old;
        }
        case CTLM_SETTEXTCOLOR:
            return SetColor(h, &n->text, wp, lp);
        case CTLM_SETHILITECOLOR:
            return SetColor(h, &n->hilite, wp, lp);
        case CTLM_SETSHADOWCOLOR:
            return SetColor(h, &n->shadow, wp, lp);
        case CTLM_SETFACECOLOR:
            return SetColor(h, &n->face, wp, lp);
        case WM_GETTEXT:
            if (!lp || wp == 0) return 0;
            return ValueText(h, n, reinterpret_cast<char*>(lp), int(wp));
        case WM_GETTEXTLENGTH:
            return ValueText(h, n, nullptr, 0);
        case WM_GETDLGCODE:
            // In a dialog this brings typed characters here, where WM_CHAR swallows them.
            return DLGC_WANTCHARS;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // The focus frame lies outside textRect, so the whole window is repainted.
            InvalidateRect(h, nullptr, TRUE);
            UpdateWindow(h);
            return 0;
        case WM_CHAR:
            return 1;
        case WM_ENABLE:
            InvalidateRect(h, nullptr, FALSE);
            return 0;
        case WM_ERASEBKGND: {
            RECT rc;
            GetClientRect(h, &rc);
            QcFillRectColor(HDC(wp), &rc, n->face);
            return 1;
        }
        case WM_SETFONT: {
            HFONT old = n->font;
            n->font = reinterpret_cast<HFONT>(wp);
            // The count changes only on a switch between the label font and an own font, not from
            // one own font to another. The fonts set here are never deleted, as they stay the
            // sender's.
            if (!old && n->font) QcLabelFontDropUser();
            if (old && !n->font) QcLabelFontAddUser();
            if (lp) InvalidateRect(h, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(old);
        }
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(n->font);
        case WM_KEYDOWN:
            OnKeyDown(h, n, UINT(wp));
            return 0;
        case WM_KEYUP:
            // A held key sends many WM_KEYDOWN messages, but without NUMS_NOTIFYEACH the parent
            // hears of the change once, at the release.
            if (UINT(wp) == g_uLastKey) {
                if (!(Style(h) & NUMS_NOTIFYEACH)) QcPostCommand(h, NUMN_CHANGED);
                g_uLastKey = 0;
            }
            return 0;
        case WM_RBUTTONDOWN:
            SetValue(h, n, g_lRemembered);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_MBUTTONDOWN:
            Press(h, n, lp);
            return 0;
        case WM_MOUSEMOVE:
            Move(h, n, lp);
            return 0;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
            Release(h, n);
            return 0;
        case WM_TIMER:
            // A timer message already queued can arrive after KillTimer, so g_pressing is tested
            // too.
            if (wp == kTimer && g_pressing) {
                ++g_repeats;
                Step(h, n, g_direction == 1 ? 1 : -1);
                // Press starts the count at 1, so the first six ticks come 400 ms apart and later
                // ones every 80 ms.
                if (g_repeats > 6) SetTimer(h, kTimer, 80, nullptr);
            }
            return 0;
        case WM_PAINT:
            Paint(h, n);
            return 0;
    }
    return DefWindowProcA(h, msg, wp, lp);
}
