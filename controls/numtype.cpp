// "NumType": a numeric entry field with step buttons. The user types a number, steps it with
// the buttons or keypad keys (auto-repeat that speeds up) and commits it with Enter or by
// leaving the field; the parent can convert values and texts and veto keys, mouse messages
// and the focus through the registered message "VN_MESSAGE".
#include <new>
#include <utility>

#include "qctl.h"

namespace {

const int kTextMax = 31;

// One per window: OnNcCreate allocates it zeroed and stores its address in window slot 0, and
// WM_NCDESTROY clears the slot and deletes it.
struct NtField {
    // An invalid typed text falls back to committed, and Escape goes back to atFocus. With
    // NTS_ALLOWNONE, value may also be min - 1, which stands for "none".
    LONG min, max, value, committed, atFocus;
    RECT up, down, text, visText, client;
    // Nonzero only while a button or key is held; its sign also picks which button is drawn
    // pressed.
    LONG step;
    int frame;
    LONG_PTR user;
    // caret is also the permission to type, since OnChar ignores characters without it. edited
    // means that g_edit holds text not yet turned into value.
    bool selected, caret, wide, edited;
    LONG delay, accel, period, repeats;
    char none[kTextMax + 1];
    HFONT font;
};

// Shared by all fields: only the focused one edits.
char g_edit[kTextMax + 1];
// Kept equal to the length of g_edit, whose terminator sits at this index.
int g_editLen;
// The field that owns g_edit. It can differ from GetFocus(), because a field whose parent refused
// the focus does not become the owner.
HWND g_focusField;
enum { kUp, kDepUp, kDn, kDepDn, kUpGry, kDnGry, kBitmaps };
HBITMAP g_bmp[kBitmaps];
HFONT g_fieldFont;
int g_nFields;

NtField* Field(HWND h) {
    return reinterpret_cast<NtField*>(GetWindowLongPtrA(h, QC_SLOT(0)));
}
DWORD Style(HWND h) {
    return DWORD(GetWindowLongA(h, GWL_STYLE));
}

// The step of the * and / keys and of Shift with a button. Range 1 to 100 has span 99 and gives
// 10; 0 to 200 gives 12; 0 to 1000 gives 100.
LONG BigStep(const NtField* f) {
    LONG span = f->max - f->min;
    if (span < 0) span = -span;
    return span <= 100 ? 10 : span <= 256 ? 12 : 100;
}

// The lowest value the field may hold: with NTS_ALLOWNONE and min 1 this is 0, the "none" value.
LONG Bottom(HWND h, const NtField* f) {
    return (Style(h) & NTS_ALLOWNONE) ? f->min - 1 : f->min;
}

// Asks the parent synchronously, so the record can live on the stack. The parent's lValue is
// copied back whatever the result, so a caller passing &f->value lets the parent change the field
// even without a veto.
LRESULT SendVn(HWND h, NtField*, UINT code, UINT msg, WPARAM wp, LPARAM lp, LONG* value,
               char* text) {
    VnInfo vi = {};
    vi.wID = WORD(GetDlgCtrlID(h));
    vi.hwnd = h;
    vi.msg = msg;
    vi.wParam = LOWORD(wp);
    vi.lParam = lp;
    vi.lValue = value ? *value : 0;
    vi.lpText = text;
    LRESULT r = SendMessageA(GetParent(h), g_uVnMessage, code, reinterpret_cast<LPARAM>(&vi));
    if (value) *value = vi.lValue;
    return r;
}

// The text shown for a value, into a 32-byte buffer.
void TextOf(HWND h, NtField* f, LONG v, char* out) {
    DWORD style = Style(h);
    // A parent that writes nothing thus leaves an empty text.
    out[0] = 0;
    if ((style & NTS_ALLOWNONE) && v == f->min - 1) {
        lstrcpynA(out, f->none, kTextMax + 1);
    } else if (style & NTS_PARENTFORMAT) {
        // v is this function's own copy, so a change the parent makes to lValue does not reach the
        // field.
        SendVn(h, f, VN_GETTEXT, 0, 0, 0, &v, out);
        // Ends the string even if the parent filled all 32 bytes.
        out[kTextMax] = 0;
    } else {
        wsprintfA(out, "%ld", v);
    }
}

// The value a text spells, or false when the text is not valid.
bool ValueOf(HWND h, NtField* f, const char* text, LONG* out) {
    // Tries the "none" text first, then the parent, then plain decimal. The range is not checked
    // here; callers clamp the result or restore the committed value.
    DWORD style = Style(h);
    if ((style & NTS_ALLOWNONE) && lstrcmpA(text, f->none) == 0) {
        *out = f->min - 1;
        return true;
    }
    if (style & NTS_PARENTFORMAT) {
        char buf[kTextMax + 1];
        // The parent gets a copy, so whatever it writes leaves the caller's text alone. A zero
        // answer is no rejection: the text still goes through the decimal parser below.
        lstrcpynA(buf, text, sizeof buf);
        LONG v = 0;
        if (SendVn(h, f, VN_GETVALUE, 0, 0, 0, &v, buf)) {
            *out = v;
            return true;
        }
    }
    const char* p = text;
    bool negative = false;
    if (*p == '-' && f->min < 0) {
        negative = true;
        ++p;
    }
    // Rejects an empty text and a lone minus sign.
    if (!*p) return false;
    long long v = 0;
    for (; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        v = v * 10 + (*p - '0');
        // Lets the magnitude 2147483648 through, because it is valid with a minus; the check after
        // the sign is applied rejects it as a positive number. Stopping here also keeps v from
        // overflowing on long digit strings.
        if (v > 0x80000000LL) return false;
    }
    if (negative) v = -v;
    if (v > 0x7FFFFFFFLL) return false;
    *out = LONG(v);
    return true;
}

bool Focused(HWND h) {
    return g_focusField == h && GetFocus() == h;
}

// Replaces the edit buffer with the formatted value. Does nothing for a field that does not own
// the buffer, as it would overwrite another field's typing.
void Reload(HWND h, NtField* f) {
    if (g_focusField != h) return;
    TextOf(h, f, f->value, g_edit);
    g_editLen = lstrlenA(g_edit);
}

// Ends typing: until a click in the text or a new focus recreates the caret, OnChar drops
// characters.
void RemoveCaret(HWND h, NtField* f) {
    if (f->caret) HideCaret(h);
    f->caret = false;
}

// Paints at once rather than when the queue is idle; painting also moves the caret to the end of
// the new text.
void RepaintText(HWND h) {
    InvalidateRect(h, nullptr, FALSE);
    UpdateWindow(h);
}

void Post(HWND h, UINT code) {
    QcPostCommand(h, code);
}

// Takes the typed text when it was edited: a valid one becomes the value, an invalid one
// brings the committed value back.
void TakeTyped(HWND h, NtField* f) {
    // The edited flag is left set: ApplyStep and Commit clear it afterwards, while NTM_GETVALUE
    // leaves it so that typing can go on.
    if (!f->edited || g_focusField != h) return;
    LONG v;
    f->value = ValueOf(h, f, g_edit, &v) ? v : f->committed;
}

// Makes one step of f->step, called by StartStep and then by each timer tick. It leaves committed
// alone, so EndStep can report the whole run.
void ApplyStep(HWND h, NtField* f) {
    DWORD style = Style(h);
    // Read before the typed text is taken, so a value that changed only through typing also counts
    // as a change.
    LONG before = f->value;
    // The step starts from what the user sees: with value 5 and "42" typed, a step of 1 gives 43.
    TakeTyped(h, f);
    bool noneText = (style & NTS_ALLOWNONE) && g_focusField == h && lstrcmpA(g_edit, f->none) == 0;
    // A typed value outside the range is only brought to the end, not stepped: 500 with max 100
    // becomes 100.
    if (f->value > f->max) {
        f->value = f->max;
    } else if (f->value < Bottom(h, f) || (noneText && f->step != -1)) {
        f->value = f->min;
    } else if ((style & NTS_ALLOWNONE) && f->value + f->step == f->min - 1) {
        f->value = f->min - 1;
    } else {
        LONG v = f->value + f->step;
        // Without NTS_WRAP a step past an end is dropped, not shortened: 95 + 10 with max 100
        // stays 95. With it the value goes to the opposite end, here min, and no remainder is
        // carried over.
        if (v >= f->min && v <= f->max) {
            f->value = v;
        } else if (style & NTS_WRAP) {
            f->value = v > f->max ? f->min : f->max;
            Post(h, VN_WRAPPED);
        }
    }
    if (f->value != before && (style & NTS_NOTIFYSTEP)) Post(h, VN_CHANGED);
    // Must come before the repaint, which draws g_edit for the editing field.
    Reload(h, f);
    // The character that the same keypad press produces arrives after this and finds no caret, so
    // OnChar does not add a "+" to the text.
    RemoveCaret(h, f);
    f->selected = f->edited = false;
    RepaintText(h);
}

// Sets a value from the program without notifying the parent. Committed and atFocus follow, so
// neither invalid typing nor Escape brings an older value back. A value below Bottom becomes min,
// not "none".
void SetValue(HWND h, NtField* f, LONG v) {
    if (v > f->max)
        v = f->max;
    else if (v < Bottom(h, f))
        v = f->min;
    f->value = f->committed = f->atFocus = v;
    Reload(h, f);
    RepaintText(h);
}

// Posts once per change: a second call finds both values equal and stays silent.
void CommitIfChanged(HWND h, NtField* f) {
    if (f->value != f->committed) Post(h, VN_CHANGED);
    f->committed = f->value;
}

void Commit(HWND h, NtField* f, bool enter) {
    TakeTyped(h, f);
    // Unlike a step, which clamps, a commit discards an out-of-range entry: 500 with max 100 and 7
    // committed gives 7.
    if (f->value > f->max || f->value < Bottom(h, f)) f->value = f->committed;
    RemoveCaret(h, f);
    f->selected = f->edited = false;
    CommitIfChanged(h, f);
    // Not needed on leaving: OnKillFocus gives up the buffer and its repaint formats the value
    // itself.
    if (enter) Reload(h, f);
    RepaintText(h);
}

// Steps once immediately and lets the timer repeat it. repeats starts at 1 to count this first
// step, and f->step must be set before ApplyStep reads it.
void StartStep(HWND h, NtField* f, LONG step) {
    f->step = step;
    f->repeats = 1;
    SetTimer(h, 0, UINT(f->delay), nullptr);
    ApplyStep(h, f);
}

// Ends a run begun by a button or a key. f->step is cleared before UpdateWindow so that the button
// is drawn released, and the run is reported as one VN_CHANGED if the value differs from the
// committed one.
void EndStep(HWND h, NtField* f) {
    KillTimer(h, 0);
    f->repeats = 1;
    f->step = 0;
    InvalidateRect(h, &f->up, FALSE);
    InvalidateRect(h, &f->down, FALSE);
    CommitIfChanged(h, f);
    ReleaseCapture();
    UpdateWindow(h);
}

// Ctrl with a step key or button: straight to an end, committed.
void SetEnd(HWND h, NtField* f, LONG v) {
    // Compared first, because SetValue overwrites committed.
    bool differs = v != f->committed;
    SetValue(h, f, v);
    if (differs) Post(h, VN_CHANGED);
}

// Measures the field's font, or the system font when it has none. The old font goes back into the
// DC before the DC is released.
int FontHeight(HWND h, NtField* f) {
    HDC dc = GetDC(h);
    HGDIOBJ old = SelectObject(dc, f->font ? f->font : GetStockObject(SYSTEM_FONT));
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    return tm.tmHeight;
}

void Layout(HWND h, NtField* f) {
    DWORD style = Style(h);
    GetClientRect(h, &f->client);
    BITMAP bm = {};
    // Button size used when the bitmap could not be loaded.
    bm.bmWidth = 11;
    bm.bmHeight = 9;
    if (g_bmp[kUp]) GetObjectA(g_bmp[kUp], sizeof bm, &bm);
    int c = f->client.bottom / 2;
    int right = f->client.right - f->frame + ((style & NTS_NOFRAME) ? 1 : 0);
    // The buttons meet at the middle and share one pixel row. With height 20 and 9-pixel bitmaps,
    // up covers rows 2 to 10 and down rows 10 to 18; OnButtonDown tests up first, so row 10 counts
    // as up.
    f->up = {right - bm.bmWidth, c - bm.bmHeight + 1, right, c + 1};
    f->down = {right - bm.bmWidth, c, right, c + bm.bmHeight};
    int fh = FontHeight(h, f);
    // Centres one line of text: middle 10 and font height 16 give rows 2 to 17.
    f->text = {f->client.left + f->frame + 3, c - fh / 2, f->up.left - 2, c - fh / 2 + fh};
    f->visText = f->text;
    if (style & (NTS_LED | NTS_INVERSE)) InvalidateRect(h, nullptr, TRUE);
}

SIZE TextSize(HDC dc, const char* text) {
    SIZE s = {0, 0};
    GetTextExtentPoint32A(dc, text, lstrlenA(text), &s);
    return s;
}

// Draws the whole field and, as a side effect, updates f->wide and the caret position. Paint calls
// it with a memory DC or, failing that, the window's own.
void PaintInto(HWND h, NtField* f, HDC dc) {
    DWORD style = Style(h);
    bool dark = style & (NTS_LED | NTS_INVERSE);
    RECT rc = f->client;
    QcFillRectColor(dc, &rc, GetSysColor(COLOR_WINDOW));
    QcFillRectColor(dc, &rc, dark ? RGB(0, 0, 0) : GetSysColor(COLOR_WINDOW));
    COLORREF fg, bg;
    // NTS_LED takes precedence when NTS_INVERSE is set too.
    if (style & NTS_LED) {
        fg = f->selected ? RGB(0, 0, 0xFF) : RGB(0, 0xFF, 0);
        bg = f->selected ? RGB(0xAA, 0xAA, 0xAA) : RGB(0, 0, 0);
    } else if (style & NTS_INVERSE) {
        fg = f->selected ? RGB(0, 0, 0) : RGB(0, 0xFF, 0xFF);
        bg = f->selected ? RGB(0xFF, 0xFF, 0xFF) : RGB(0, 0, 0);
    } else if (f->selected) {
        fg = GetSysColor(COLOR_HIGHLIGHTTEXT);
        bg = GetSysColor(COLOR_HIGHLIGHT);
    } else {
        fg = GetSysColor(IsWindowEnabled(h) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
        bg = GetSysColor(COLOR_WINDOW);
    }
    // Shadow at top and left with highlight at bottom and right makes the field look sunken; a
    // black line runs just inside.
    if (!(style & NTS_NOFRAME)) {
        int fw = f->frame;
        COLORREF sh = QcColor(QC_SHADOW), hi = QcColor(QC_HILITE);
        for (int i = 0; i < fw; ++i) {
            RECT t = {rc.left + i, rc.top + i, rc.right - i, rc.top + i + 1};
            RECT l = {rc.left + i, rc.top + i, rc.left + i + 1, rc.bottom - i};
            QcFillRectColor(dc, &t, sh);
            QcFillRectColor(dc, &l, sh);
        }
        RECT t = {rc.left + fw, rc.top + fw, rc.right - fw, rc.top + fw + 1};
        RECT l = {rc.left + fw, rc.top + fw, rc.left + fw + 1, rc.bottom - fw};
        QcFillRectColor(dc, &t, RGB(0, 0, 0));
        QcFillRectColor(dc, &l, RGB(0, 0, 0));
        for (int i = 0; i < fw; ++i) {
            RECT b = {rc.left + i, rc.bottom - 1 - i, rc.right - i, rc.bottom - i};
            RECT r = {rc.right - 1 - i, rc.top + i, rc.right - i, rc.bottom - i};
            QcFillRectColor(dc, &b, hi);
            QcFillRectColor(dc, &r, hi);
        }
        RECT b = {rc.left + fw + 1, rc.bottom - 1 - fw, rc.right - fw, rc.bottom - fw};
        RECT r = {rc.right - 1 - fw, rc.top + fw + 1, rc.right - fw, rc.bottom - fw};
        QcFillRectColor(dc, &b, RGB(0, 0, 0));
        QcFillRectColor(dc, &r, RGB(0, 0, 0));
    }
    HDC mem = CreateCompatibleDC(dc);
    bool enabled = IsWindowEnabled(h);
    // The disabled look wins over the pressed one.
    HBITMAP up = g_bmp[!enabled ? kUpGry : f->step > 0 ? kDepUp : kUp];
    HBITMAP dn = g_bmp[!enabled ? kDnGry : f->step < 0 ? kDepDn : kDn];
    for (auto [bmp, r] : {std::pair{up, f->up}, std::pair{dn, f->down}}) {
        // A bitmap that failed to load leaves its button undrawn, though the button still responds
        // to clicks.
        if (!bmp) continue;
        HGDIOBJ old = SelectObject(mem, bmp);
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
    }
    DeleteDC(mem);

    char text[kTextMax + 1];
    // The editing field shows the raw buffer, even if it is not a valid value. Any other field
    // formats its value, which with NTS_PARENTFORMAT sends VN_GETTEXT to the parent during
    // painting.
    if (g_focusField == h)
        lstrcpynA(text, g_edit, sizeof text);
    else
        TextOf(h, f, f->value, text);
    HGDIOBJ of = SelectObject(dc, f->font ? f->font : GetStockObject(SYSTEM_FONT));
    SetTextColor(dc, fg);
    SetBkColor(dc, bg);
    SetBkMode(dc, f->selected ? OPAQUE : TRANSPARENT);
    SIZE s = TextSize(dc, text);
    f->wide = s.cx > f->text.right - f->text.left;
    // Text that is too wide is aligned right so that its end stays visible: with right edge 80 and
    // width 90 it starts at -10, and the clipping hides the start.
    int x = f->wide ? f->visText.right - s.cx : f->text.left;
    ExtTextOutA(dc, x, f->text.top, ETO_CLIPPED, &f->text, text, UINT(lstrlenA(text)), nullptr);
    SelectObject(dc, of);
    // Editing happens only at the end of the text, so the caret always goes there.
    if (f->caret) SetCaretPos(x + s.cx, f->text.top);
}

void Paint(HWND h, NtField* f) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(h, &ps);
    HDC mem = CreateCompatibleDC(hdc);
    // Made from the window's DC, because a new memory DC is monochrome and would give a monochrome
    // bitmap.
    HBITMAP bmp = CreateCompatibleBitmap(hdc, f->client.right, f->client.bottom);
    if (mem && bmp) {
        HGDIOBJ old = SelectObject(mem, bmp);
        PaintInto(h, f, mem);
        BitBlt(hdc, 0, 0, f->client.right, f->client.bottom, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
    } else {
        // Short of memory, the field is still drawn, directly into the window.
        PaintInto(h, f, hdc);
    }
    if (bmp) DeleteObject(bmp);
    if (mem) DeleteDC(mem);
    EndPaint(h, &ps);
}

// Returning false makes the window creation fail. The first field loads the bitmaps and font for
// all; OnNcDestroyed frees them with the last one.
bool OnNcCreate(HWND h) {
    NtField* f = new (std::nothrow) NtField{};
    if (!f) return false;
    if (g_nFields++ == 0) {
        // The order must match the enum that indexes g_bmp.
        static const char* const kNames[kBitmaps] = {"UpBtnBmp",    "DepUpBtnBmp", "DnBtnBmp",
                                                     "DepDnBtnBmp", "UpGryBtnBmp", "DnGryBtnBmp"};
        for (int i = 0; i < kBitmaps; ++i) g_bmp[i] = LoadBitmapA(g_hInstQctl, kNames[i]);
        g_fieldFont = QcCreateFont(8, "helv", 0, 0, TRUE);
    }
    f->min = 1;
    f->max = 100;
    f->value = f->committed = f->atFocus = 1;
    f->frame = (Style(h) & NTS_NOFRAME) ? 0 : 1;
    f->delay = 200;
    f->accel = 5;
    f->period = 50;
    f->repeats = 1;
    lstrcpyA(f->none, "--");
    // May be null if the font could not be made; drawing and measuring then use the system font.
    f->font = g_fieldFont;
    SetWindowLongPtrA(h, QC_SLOT(0), reinterpret_cast<LONG_PTR>(f));
    return true;
}

// Frees only the shared font. One set through WM_SETFONT stays the sender's to delete.
void OnNcDestroyed(NtField* f) {
    delete f;
    if (--g_nFields <= 0) {
        g_nFields = 0;
        for (auto& b : g_bmp) {
            if (b) DeleteObject(b);
            b = nullptr;
        }
        if (g_fieldFont) DeleteObject(g_fieldFont);
        g_fieldFont = nullptr;
    }
}

void OnSetFocus(HWND h, NtField* f, WPARAM wp) {
    // A nonzero answer refuses editing: the window keeps the keyboard focus, but without the
    // buffer or a caret.
    if ((Style(h) & NTS_PARENTFOCUS) &&
        SendVn(h, f, VN_SETFOCUS, WM_SETFOCUS, wp, 0, &f->value, nullptr))
        return;
    g_focusField = h;
    TextOf(h, f, f->value, g_edit);
    g_editLen = lstrlenA(g_edit);
    f->atFocus = f->value;
    CreateCaret(h, nullptr, 2, f->text.bottom - f->text.top);
    // Set before the repaint, which places the caret only when this flag is on; the caret is shown
    // after that, already in position.
    f->caret = true;
    // The whole text starts selected, so the first typed character replaces it.
    f->selected = true;
    f->edited = false;
    RepaintText(h);
    ShowCaret(h);
}

void OnKillFocus(HWND h, NtField* f) {
    if (g_focusField != h) return;
    // Stops the timer, which would otherwise go on stepping a field that has lost the focus.
    if (f->step) EndStep(h, f);
    Commit(h, f, false);
    DestroyCaret();
    f->caret = false;
    // Only after Commit, because TakeTyped ignores a field that does not own the buffer. The
    // repaint then shows the formatted value.
    g_focusField = nullptr;
    RepaintText(h);
}

void OnButtonDown(HWND h, NtField* f, LPARAM lp) {
    bool hadFocus = GetFocus() == h;
    if (!hadFocus) SetFocus(h);
    POINT pt = {QC_X(lp), QC_Y(lp)};
    int dir = PtInRect(&f->up, pt) ? 1 : PtInRect(&f->down, pt) ? -1 : 0;
    if (dir) {
        // A jump to an end needs no timer or capture, as nothing repeats.
        if (QcCtrl()) {
            SetEnd(h, f, dir > 0 ? f->max : f->min);
            return;
        }
        StartStep(h, f, dir * (QcShift() ? BigStep(f) : 1));
        // Makes the button release arrive here even if the pointer has left the field, so the run
        // ends.
        SetCapture(h);
        return;
    }
    // A click that brings the focus has already selected the text in OnSetFocus. A later one
    // selects it again and restores the caret that a step, Enter or Escape removed.
    if (hadFocus && g_focusField == h) {
        f->selected = true;
        if (!f->caret) {
            CreateCaret(h, nullptr, 2, f->text.bottom - f->text.top);
            f->caret = true;
            RepaintText(h);
            ShowCaret(h);
        } else {
            RepaintText(h);
        }
        SetCapture(h);
    }
}

bool IsStepKey(WPARAM vk) {
    return vk == VK_MULTIPLY || vk == VK_DIVIDE || vk == VK_ADD || vk == VK_SUBTRACT;
}

void OnKeyDown(HWND h, NtField* f, WPARAM vk) {
    // The keyboard's own repeat sends more key-down messages while a key is held; they are dropped
    // because the timer does the repeating.
    if (!IsStepKey(vk) || f->step) return;
    bool ctrl = QcCtrl();
    switch (vk) {
        case VK_MULTIPLY:
            StartStep(h, f, BigStep(f));
            break;
        case VK_DIVIDE:
            StartStep(h, f, -BigStep(f));
            break;
        case VK_ADD:
            if (ctrl)
                SetEnd(h, f, f->max);
            else
                StartStep(h, f, 1);
            break;
        case VK_SUBTRACT:
            if (ctrl)
                SetEnd(h, f, f->min);
            else
                StartStep(h, f, -1);
            break;
    }
}

void OnChar(HWND h, NtField* f, char ch) {
    if (!f->caret || g_focusField != h) return;
    switch (ch) {
        case '\b':
            if (f->selected) {
                // Backspace on a selection clears the whole text, not one character.
                g_editLen = 0;
            } else if (g_editLen > 0) {
                --g_editLen;
            }
            g_edit[g_editLen] = 0;
            f->selected = false;
            f->edited = true;
            // An emptied field holds the committed value until something new is typed.
            if (g_editLen == 0) f->value = f->committed;
            break;
        case '\r':
            Commit(h, f, true);
            return;
        case 27:
            f->value = f->atFocus;
            // Tells the parent if a step run was committed since the focus came: entered at 5,
            // stepped to 8, Escape returns to 5 and posts VN_CHANGED.
            CommitIfChanged(h, f);
            Reload(h, f);
            RemoveCaret(h, f);
            f->selected = f->edited = false;
            break;
        default:
            if (f->selected) g_editLen = 0;
            f->selected = false;
            // Characters beyond 31 are dropped. Digits are not checked here but when the text is
            // taken.
            if (g_editLen < kTextMax) g_edit[g_editLen++] = ch;
            g_edit[g_editLen] = 0;
            f->edited = true;
            break;
    }
    RepaintText(h);
}

bool IsMouse(UINT msg) {
    return msg == WM_MOUSEMOVE || msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP ||
           msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN || msg == WM_RBUTTONUP ||
           msg == WM_RBUTTONDBLCLK;
}

}  // namespace

LRESULT CALLBACK NumTypeWndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        if (!OnNcCreate(h)) return FALSE;
        return DefWindowProcA(h, msg, wp, lp);
    }
    NtField* f = Field(h);
    // Messages that come before WM_NCCREATE find no state yet.
    if (!f) return DefWindowProcA(h, msg, wp, lp);
    if (msg == WM_NCDESTROY) {
        // Gives up the edit buffer, so no destroyed window remains its owner.
        if (g_focusField == h) g_focusField = nullptr;
        LRESULT r = DefWindowProcA(h, msg, wp, lp);
        SetWindowLongPtrA(h, QC_SLOT(0), 0);
        OnNcDestroyed(f);
        return r;
    }
    DWORD style = Style(h);
    if ((style & NTS_PARENTMOUSE) && IsMouse(msg)) {
        LRESULT veto = SendVn(h, f, VN_MOUSE, msg, wp, lp, &f->value, nullptr);
        // The parent sees mouse moves but cannot suppress them.
        if (veto && msg != WM_MOUSEMOVE) return 0;
    }
    if ((style & NTS_PARENTKEYS) && (msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR) &&
        SendVn(h, f, VN_KEY, msg, wp, lp, &f->value, nullptr))
        return 0;
    switch (msg) {
        case WM_CREATE:
            DefWindowProcA(h, msg, wp, lp);
            Layout(h, f);
            return 0;
        case WM_SIZE:
            Layout(h, f);
            return 0;
        case NTM_SETVALUE:
            SetValue(h, f, LONG(lp));
            return 0;
        case NTM_GETVALUE:
            if (Focused(h)) {
                // Reads the typed text without committing it: committed stays as it was, so Enter
                // or leaving the field can still report the change.
                LONG before = f->value;
                TakeTyped(h, f);
                if (f->value > f->max)
                    f->value = f->max;
                else if (f->value < Bottom(h, f))
                    f->value = f->min;
                if (f->value != before && (style & NTS_NOTIFYSTEP)) Post(h, VN_CHANGED);
            }
            return f->value;
        case NTM_SETRANGE: {
            auto* r = reinterpret_cast<const NtRange*>(lp);
            if (!r) return 0;
            f->min = r->lMin;
            f->max = r->lMax;
            if (f->value > f->max)
                f->value = f->max;
            else if (f->value < f->min)
                f->value = f->min;
            Reload(h, f);
            RepaintText(h);
            return 0;
        }
        case NTM_GETFRAMEWIDTH:
            return f->frame;
        case NTM_GETBUTTONWIDTH:
            return f->up.right - f->up.left;
        case NTM_GETBUTTONHEIGHT:
            // The shared middle row counts once: two 9-pixel buttons give 17.
            return f->down.bottom - f->up.top;
        case NTM_SETNONETEXT:
            if (lp) lstrcpynA(f->none, reinterpret_cast<LPCSTR>(lp), sizeof f->none);
            return 0;
        case NTM_SETREPEAT: {
            auto* r = reinterpret_cast<const NtRepeat*>(lp);
            if (!r) return 0;
            f->delay = r->lDelay;
            // repeats is already 2 at the first tick, so a count of 0 or 1 is never met and the
            // fast period never starts.
            f->accel = r->lAccel < 0 ? 0 : r->lAccel;
            f->period = r->lPeriod;
            return 0;
        }
        case NTM_SETUSERDATA: {
            LONG_PTR old = f->user;
            f->user = LONG_PTR(wp);
            return old;
        }
        case WM_GETDLGCODE:
            return DLGC_WANTCHARS;
        case WM_SETTEXT:
            if (!lp) return 0;
            // Only the editing field may use the buffer, so the focus is taken first; if the
            // parent refuses it, the text is ignored.
            SetFocus(h);
            if (g_focusField == h) {
                lstrcpynA(g_edit, reinterpret_cast<LPCSTR>(lp), sizeof g_edit);
                g_editLen = lstrlenA(g_edit);
                // Treated like typing: the text becomes a value only with the next step, commit or
                // NTM_GETVALUE.
                f->edited = true;
                f->selected = false;
                RepaintText(h);
            }
            return 0;
        case WM_GETTEXT: {
            if (!lp || wp == 0) return 0;
            int n = g_editLen < int(wp) - 1 ? g_editLen : int(wp) - 1;
            char* out = reinterpret_cast<char*>(lp);
            CopyMemory(out, g_edit, SIZE_T(n));
            out[n] = 0;
            return n;
        }
        case WM_SETFONT:
            f->font = reinterpret_cast<HFONT>(wp);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(f->font);
        case WM_ENABLE:
            InvalidateRect(h, &f->up, FALSE);
            InvalidateRect(h, &f->down, FALSE);
            return 0;
        case WM_ERASEBKGND:
            // Claims the background is erased, which avoids flicker; painting fills the whole
            // client area itself.
            return 1;
        case WM_PAINT:
            Paint(h, f);
            return 0;
        case WM_SETFOCUS:
            OnSetFocus(h, f, wp);
            return 0;
        case WM_KILLFOCUS:
            OnKillFocus(h, f);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONDBLCLK:
            OnButtonDown(h, f, lp);
            return 0;
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
            if (f->step)
                EndStep(h, f);
            else if (GetCapture() == h)
                ReleaseCapture();
            return 0;
        case WM_TIMER:
            // A tick already queued when KillTimer ran can still arrive; a zero step drops it.
            if (wp == 0 && f->step) {
                ++f->repeats;
                ApplyStep(h, f);
                // Setting the same timer again replaces its period. With the default count of 5,
                // the first step and four ticks of 200 ms come before the 50 ms pace.
                if (f->repeats == f->accel) SetTimer(h, 0, UINT(f->period), nullptr);
            }
            return 0;
        case WM_KEYDOWN:
            OnKeyDown(h, f, wp);
            return 0;
        case WM_KEYUP:
            if (IsStepKey(wp) && f->step) EndStep(h, f);
            return 0;
        case WM_CHAR:
            OnChar(h, f, char(wp));
            return 0;
    }
    return DefWindowProcA(h, msg, wp, lp);
}
