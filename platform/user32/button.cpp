// The button control: push and default push buttons, check boxes, three-state boxes, radio
// buttons, group boxes and owner-drawn buttons. The mouse or the space bar holds a button down
// (with the capture, so that leaving it lets it up again); letting it go inside clicks it: the
// automatic kinds change their check first, then the parent hears BN_CLICKED.
#include <string>

#include "wm.h"

namespace zel::user {

namespace {

// Keeps one heap-allocated state record per button window, stored in the window's extra bytes at
// offset 0 from WM_NCCREATE until WM_NCDESTROY. ButtonWndProc fetches it for each message and
// turns mouse and key input into Hold and Release, which drive the pressed look through SetPushed.
// Check changes travel as BM_SETCHECK messages into SetCheck. Both setters store the new bits
// first and then call Redraw, so Paint, which picks a painter by the kind of button, sees the
// final state. The kind itself is not cached: it is read from the window style again each time.
struct Button {
    UINT state = 0;      // BST_ check bits, BST_PUSHED, BST_FOCUS
    bool held = false;   // the mouse or the space bar holds it down
    bool space = false;  // ... and it is the space bar
    HFONT font = nullptr;
    HANDLE image = nullptr;
    WPARAM imageType = IMAGE_BITMAP;
};

// Side of the check box square in pixels. The fixed offsets of the check mark and the radio dot
// are laid out for this size, so they must change together with it.
constexpr int kCheckSize = 13;

// Null before WM_NCCREATE has stored the record and again once WM_NCDESTROY has cleared it, so
// callers that can run at those times test the result.
Button* StateOf(HWND hwnd) {
    return reinterpret_cast<Button*>(GetWindowLongPtrW(hwnd, 0));
}

DWORD StyleOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
}

// The kind is a number held in the low style bits, not a set of flags, so it has to be compared
// for equality and never tested bit by bit.
UINT TypeOf(DWORD style) {
    return style & BS_TYPEMASK;
}

bool IsRadio(UINT type) {
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

bool IsCheckKind(UINT type) {
    return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
           type == BS_AUTO3STATE || IsRadio(type);
}

// The highest check state a kind of button can hold.
UINT MaxCheck(UINT type) {
    if (type == BS_3STATE || type == BS_AUTO3STATE) return BST_INDETERMINATE;
    return IsCheckKind(type) ? BST_CHECKED : BST_UNCHECKED;
}

// The message is sent, not posted: the parent's handler runs to its end before this returns, and
// it may change or even destroy the button. A button without a parent tells nobody.
void Notify(HWND hwnd, WORD code) {
    HWND parent = GetParent(hwnd);
    if (!parent) return;
    auto id = static_cast<WORD>(GetWindowLongPtrW(hwnd, GWLP_ID));
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(hwnd));
}

// Lets the parent set colours on the DC and choose the background brush. When it answers null,
// DefWindowProcW supplies the default. A button without a parent asks itself. Callers must not
// delete the brush, since it is not theirs.
HBRUSH CtlColor(HWND hwnd, UINT msg, HDC hdc) {
    HWND parent = GetParent(hwnd);
    if (!parent) parent = hwnd;
    auto brush = reinterpret_cast<HBRUSH>(
        SendMessageW(parent, msg, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(hwnd)));
    if (!brush)
        brush = reinterpret_cast<HBRUSH>(DefWindowProcW(parent, msg, reinterpret_cast<WPARAM>(hdc),
                                                        reinterpret_cast<LPARAM>(hwnd)));
    return brush;
}

std::u16string TextOf(HWND hwnd) {
    int n = GetWindowTextLengthW(hwnd);
    // One extra unit makes room for the terminator; the resize then trims the string to the count
    // really copied, which is 0 for an empty caption.
    std::u16string text(static_cast<size_t>(n) + 1, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), n + 1)));
    return text;
}

SIZE ImageSize(const Button& b) {
    if (!b.image) return {0, 0};
    // An icon handle cannot be read as a BITMAP, so icons take the system icon size. A missing
    // image or a failed query gives 0 by 0, which draws nothing.
    if (b.imageType == IMAGE_ICON)
        return {GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)};
    BITMAP bm{};
    if (!GetObjectW(b.image, sizeof bm, &bm)) return {0, 0};
    return {bm.bmWidth, bm.bmHeight};
}

void DrawImage(HDC hdc, const Button& b, int x, int y) {
    if (b.imageType == IMAGE_ICON) {
        DrawIcon(hdc, x, y, static_cast<HICON>(b.image));
        return;
    }
    SIZE size = ImageSize(b);
    HDC mem = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(mem, b.image);
    BitBlt(hdc, x, y, size.cx, size.cy, mem, 0, 0, SRCCOPY);
    // The bitmap must leave the memory DC before the DC is deleted; the bitmap stays alive for the
    // next paint.
    SelectObject(mem, old);
    DeleteDC(mem);
}

// Draws the button's label (text, icon or bitmap) in an area, placed by the alignment bits or
// the kind's defaults; returns where it went (the focus rectangle goes around it).
RECT DrawLabel(HWND hwnd, HDC hdc, const Button& b, DWORD style, RECT area, DWORD defaultH,
               DWORD defaultV) {
    // BS_CENTER is BS_LEFT and BS_RIGHT together, and BS_VCENTER is BS_TOP and BS_BOTTOM together.
    // Masking therefore yields one of three placements, or 0 when the style names none and the
    // caller's default applies.
    DWORD h = style & BS_CENTER, v = style & BS_VCENTER;
    if (!h) h = defaultH;
    if (!v) v = defaultV;
    // The style bit and the type of the stored image must agree, otherwise the caption is drawn.
    // With BS_BITMAP set and no image stored yet, the label is empty: no caption takes its place.
    bool image = ((style & BS_ICON) && b.imageType == IMAGE_ICON) ||
                 ((style & BS_BITMAP) && b.imageType == IMAGE_BITMAP);
    std::u16string text = image ? std::u16string() : TextOf(hwnd);
    bool multi = (style & BS_MULTILINE) != 0;
    UINT hflag = h == BS_CENTER ? DT_CENTER : h == BS_RIGHT ? DT_RIGHT : DT_LEFT;
    UINT format = hflag | (multi ? DT_WORDBREAK : DT_SINGLELINE);
    SIZE size;
    if (image) {
        size = ImageSize(b);
    } else {
        // DT_CALCRECT only measures. The width given here is where multi-line text wraps, so it
        // has to be the real width of the area.
        RECT calc{0, 0, area.right - area.left, area.bottom - area.top};
        DrawTextW(hdc, text.c_str(), -1, &calc, format | DT_CALCRECT);
        size = {calc.right - calc.left, calc.bottom - calc.top};
    }
    RECT placed;
    // Centring splits the spare room: in an area from 5 to 70, a label 25 wide starts at 5 + (65 -
    // 25) / 2 = 25. A label wider than the area gets a negative share and sticks out on both
    // sides.
    placed.left = h == BS_LEFT    ? area.left
                  : h == BS_RIGHT ? area.right - size.cx
                                  : area.left + (area.right - area.left - size.cx) / 2;
    placed.top = v == BS_TOP      ? area.top
                 : v == BS_BOTTOM ? area.bottom - size.cy
                                  : area.top + (area.bottom - area.top - size.cy) / 2;
    placed.right = placed.left + size.cx;
    placed.bottom = placed.top + size.cy;
    if (image) {
        if (b.image) DrawImage(hdc, b, placed.left, placed.top);
        return placed;
    }
    // An empty rectangle tells FocusAround that there is nothing to outline.
    if (text.empty()) return RECT{0, 0, 0, 0};
    if (style & WS_DISABLED) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    int oldMode = SetBkMode(hdc, TRANSPARENT);
    RECT draw = placed;
    // Wrapped text is drawn across the full width it was measured with, so the lines break at the
    // same places and align within the whole area.
    if (multi) draw.left = area.left, draw.right = area.right;
    DrawTextW(hdc, text.c_str(), -1, &draw, format);
    SetBkMode(hdc, oldMode);
    return placed;
}

// Takes the label rectangle by value, grows it by one pixel and clips it to the client area.
// DrawFocusRect inverts pixels, so the background must have been repainted first or a second call
// would erase the outline.
void FocusAround(HDC hdc, RECT rc, const RECT& area) {
    if (IsRectEmpty(&rc)) return;
    InflateRect(&rc, 1, 1);
    IntersectRect(&rc, &rc, &area);
    DrawFocusRect(hdc, &rc);
}

void PaintPush(HWND hwnd, HDC hdc, const Button& b, DWORD style, bool pushed) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    // Push buttons ask for their colours but draw with the system's: a 3D face needs more than
    // the one brush the parent can give.
    CtlColor(hwnd, WM_CTLCOLORBTN, hdc);
    HBRUSH face = GetSysColorBrush(COLOR_3DFACE);
    bool isDefault = TypeOf(style) == BS_DEFPUSHBUTTON;
    // The outer frame takes one pixel on each side, and the 3D edge is then drawn inside it. For a
    // raised default button of 75 by 23, the frame and the two-pixel edge leave a face from (3, 3)
    // to (72, 20).
    if (isDefault || (style & BS_FLAT)) {
        FrameRect(hdc, &rc, GetSysColorBrush(COLOR_WINDOWFRAME));
        InflateRect(&rc, -1, -1);
    }
    if (style & BS_FLAT) {
        if (pushed) {
            FrameRect(hdc, &rc, GetSysColorBrush(COLOR_3DSHADOW));
            InflateRect(&rc, -1, -1);
        }
    } else if (pushed && isDefault) {
        FrameRect(hdc, &rc, GetSysColorBrush(COLOR_3DSHADOW));
        InflateRect(&rc, -1, -1);
    } else {
        // BF_ADJUST shrinks the rectangle to the inside of the edge, so the fill that follows does
        // not paint over it.
        DrawEdge(hdc, &rc, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST);
    }
    FillRect(hdc, &rc, face);
    RECT area = rc;
    InflateRect(&area, -2, -2);
    // The label moves one pixel right and down while pressed; the focus rectangle is computed from
    // the face and stays where it is.
    if (pushed) OffsetRect(&area, 1, 1);
    // Set after the parent was asked, so its text colour is replaced here. DrawLabel may still
    // change it to grey for a disabled button.
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    DrawLabel(hwnd, hdc, b, style, area, BS_CENTER, BS_VCENTER);
    if (b.state & BST_FOCUS) {
        RECT focus = rc;
        InflateRect(&focus, -2, -2);
        DrawFocusRect(hdc, &focus);
    }
}

void DrawCheckMark(HDC hdc, const RECT& box, COLORREF color) {
    // Seven columns, three pixels tall each, falling then rising.
    static const int tops[7] = {2, 3, 4, 3, 2, 1, 0};
    // The mark covers seven by seven pixels and starts three pixels in, which centres it: 3 + 7 +
    // 3 = 13. Column 2, for example, has top 4 and fills rows 7 to 9 of the box, the lowest point
    // of the mark.
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 3; ++j)
            SetPixel(hdc, box.left + 3 + i, box.top + 3 + tops[i] + j, color);
}

void PaintCheck(HWND hwnd, HDC hdc, const Button& b, DWORD style) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    HBRUSH brush = CtlColor(hwnd, WM_CTLCOLORSTATIC, hdc);
    // WM_ERASEBKGND paints nothing, so the whole client area has to be filled here before the box
    // and the label go on top.
    if (brush) FillRect(hdc, &rc, brush);
    UINT type = TypeOf(style);
    bool leftText = (style & BS_LEFTTEXT) != 0;
    RECT box;
    box.left = leftText ? rc.right - kCheckSize : rc.left;
    DWORD v = style & BS_VCENTER;
    // With neither vertical bit set the box is centred: in a client area 20 high, (20 - 13) / 2 =
    // 3, so it covers rows 3 to 15.
    box.top = v == BS_TOP      ? rc.top
              : v == BS_BOTTOM ? rc.bottom - kCheckSize
                               : rc.top + (rc.bottom - rc.top - kCheckSize) / 2;
    box.right = box.left + kCheckSize;
    box.bottom = box.top + kCheckSize;
    bool disabled = (style & WS_DISABLED) != 0;
    // While it is pressed, the box takes the face colour, which is the visible feedback before the
    // check itself changes.
    COLORREF ground = GetSysColor((b.state & BST_PUSHED) || disabled ? COLOR_3DFACE : COLOR_WINDOW);
    COLORREF mark = GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
    // The two lowest bits hold the check as a number from 0 to 2; the pushed and focus bits lie
    // above them.
    UINT check = b.state & 3;
    if (IsRadio(type)) {
        HBRUSH fill = CreateSolidBrush(ground);
        HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DSHADOW));
        HGDIOBJ oldBrush = SelectObject(hdc, fill), oldPen = SelectObject(hdc, pen);
        Ellipse(hdc, box.left, box.top, box.right - 1, box.bottom - 1);
        if (check) {
            HBRUSH dot = CreateSolidBrush(mark);
            // The circle is drawn in a square of 12 pixels, so a dot from 4 to 8 leaves four
            // pixels on each side.
            RECT d{box.left + 4, box.top + 4, box.left + 8, box.top + 8};
            FillRect(hdc, &d, dot);
            DeleteObject(dot);
        }
        // The old brush and pen go back first, because GDI objects must not be deleted while they
        // are selected into a DC.
        SelectObject(hdc, oldBrush), SelectObject(hdc, oldPen);
        DeleteObject(fill), DeleteObject(pen);
    } else {
        RECT inner = box;
        DrawEdge(hdc, &inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        // An indeterminate box shows its mark greyed on the face colour.
        if (check == BST_INDETERMINATE) ground = GetSysColor(COLOR_3DFACE);
        HBRUSH fill = CreateSolidBrush(ground);
        FillRect(hdc, &inner, fill);
        DeleteObject(fill);
        if (check == BST_CHECKED) DrawCheckMark(hdc, box, mark);
        if (check == BST_INDETERMINATE) DrawCheckMark(hdc, box, GetSysColor(COLOR_3DSHADOW));
    }
    RECT area = rc;
    // The label gets the rest of the width less a gap of four pixels: with the box on the left at
    // 0 to 13, text starts at 17.
    if (leftText)
        area.right = box.left - 4;
    else
        area.left = box.right + 4;
    RECT label = DrawLabel(hwnd, hdc, b, style, area, BS_LEFT, BS_VCENTER);
    if (b.state & BST_FOCUS) FocusAround(hdc, label, rc);
}

void PaintGroup(HWND hwnd, HDC hdc, const Button& b, DWORD style) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    HBRUSH brush = CtlColor(hwnd, WM_CTLCOLORSTATIC, hdc);
    // The caption height comes from the font selected in the DC, so Paint must select the button's
    // font before calling this.
    TEXTMETRICW tm{};
    GetTextMetricsW(hdc, &tm);
    // The frame runs through the middle of the caption line; the inside is left alone, since
    // the controls it groups are its siblings.
    RECT frame = rc;
    // With a text height of 16 the two-pixel etched line lies on rows 7 and 8, level with the
    // middle of the caption.
    frame.top += tm.tmHeight / 2 - 1;
    DrawEdge(hdc, &frame, EDGE_ETCHED, BF_RECT);
    std::u16string text = TextOf(hwnd);
    if (text.empty()) return;
    RECT calc{0, 0, 0, 0};
    DrawTextW(hdc, text.c_str(), -1, &calc, DT_SINGLELINE | DT_CALCRECT);
    int width = calc.right - calc.left;
    DWORD h = style & BS_CENTER;
    int x = h == BS_RIGHT    ? rc.right - 8 - width
            : h == BS_CENTER ? rc.left + (rc.right - rc.left - width) / 2
                             : rc.left + 8;
    // Wipes the frame behind the caption, with two spare pixels at each end. A left-aligned
    // caption 40 wide starts at 8, so columns 6 to 49 are cleared. This must come after the frame
    // and before the text.
    RECT behind{x - 2, rc.top, x + width + 2, rc.top + tm.tmHeight};
    if (brush) FillRect(hdc, &behind, brush);
    if (style & WS_DISABLED) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    int oldMode = SetBkMode(hdc, TRANSPARENT);
    RECT at{x, rc.top, x + width, rc.top + tm.tmHeight};
    DrawTextW(hdc, text.c_str(), -1, &at, DT_SINGLELINE | DT_LEFT);
    SetBkMode(hdc, oldMode);
    (void)b;
}

void PaintOwner(HWND hwnd, HDC hdc, const Button& b, DWORD style, UINT action) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    HBRUSH brush = CtlColor(hwnd, WM_CTLCOLORBTN, hdc);
    // Only a full draw clears the background. For a focus or selection change the parent finds its
    // earlier drawing still there and can update just a part of it.
    if (brush && action == ODA_DRAWENTIRE) FillRect(hdc, &rc, brush);
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = static_cast<UINT>(GetWindowLongPtrW(hwnd, GWLP_ID));
    dis.itemID = 0;
    dis.itemAction = action;
    dis.itemState = ((b.state & BST_PUSHED) ? ODS_SELECTED : 0) |
                    ((b.state & BST_FOCUS) ? ODS_FOCUS : 0) |
                    ((style & WS_DISABLED) ? ODS_DISABLED : 0);
    dis.hwndItem = hwnd;
    dis.hDC = hdc;
    dis.rcItem = rc;
    HWND parent = GetParent(hwnd);
    // The structure lives on this stack frame and the DC is borrowed, so both are valid only while
    // the parent handles the message.
    if (parent) SendMessageW(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

void Paint(HWND hwnd, HDC hdc, UINT action) {
    Button* b = StateOf(hwnd);
    if (!b) return;
    DWORD style = StyleOf(hwnd);
    UINT type = TypeOf(style);
    // The painters measure and draw with whatever font is selected, so this comes before them;
    // without WM_SETFONT it is the system font.
    HGDIOBJ oldFont = SelectObject(hdc, b->font ? b->font : GetStockObject(SYSTEM_FONT));
    if (type == BS_OWNERDRAW) {
        PaintOwner(hwnd, hdc, *b, style, action);
    } else if (type == BS_GROUPBOX) {
        PaintGroup(hwnd, hdc, *b, style);
    } else if (IsCheckKind(type)) {
        // A push-like check button looks pressed while it is held and also while it is checked or
        // indeterminate.
        if (style & BS_PUSHLIKE)
            PaintPush(hwnd, hdc, *b, style, (b->state & (BST_PUSHED | 3)) != 0);
        else
            PaintCheck(hwnd, hdc, *b, style);
    } else {
        PaintPush(hwnd, hdc, *b, style, (b->state & BST_PUSHED) != 0);
        if (type == BS_USERBUTTON) Notify(hwnd, BN_PAINT);
    }
    SelectObject(hdc, oldFont);
}

// Shows a change of state at once, as the control does outside WM_PAINT.
void Redraw(HWND hwnd, UINT action) {
    // Nothing is lost when the window is hidden: the state is already stored, and the next
    // WM_PAINT draws from it.
    if (!IsWindowVisible(hwnd)) return;
    HDC hdc = GetDC(hwnd);
    if (!hdc) return;
    Paint(hwnd, hdc, action);
    ReleaseDC(hwnd, hdc);
}

// Unchecks the other automatic radio buttons of the group the button belongs to: from the
// nearest sibling at or before it with WS_GROUP up to the next one.
void CheckInGroup(HWND hwnd) {
    HWND first = hwnd;
    // Walks back to the start of the group. For siblings A (WS_GROUP), B, C and D (WS_GROUP) with
    // C chosen, it stops at A; the loop below then unchecks A and B, skips C and ends at D.
    // Without a WS_GROUP style the group starts at the first sibling.
    while (!(StyleOf(first) & WS_GROUP)) {
        HWND prev = GetWindow(first, GW_HWNDPREV);
        if (!prev) break;
        first = prev;
    }
    for (HWND h = first; h; h = GetWindow(h, GW_HWNDNEXT)) {
        if (h != first && (StyleOf(h) & WS_GROUP)) break;
        if (h == hwnd) continue;
        // Sent as a message so that the sibling's own procedure also drops its tab stop and
        // redraws. It sends the parent no BN_CLICKED.
        if (TypeOf(StyleOf(h)) == BS_AUTORADIOBUTTON && StateOf(h))
            SendMessageW(h, BM_SETCHECK, BST_UNCHECKED, 0);
    }
}

void SetCheck(HWND hwnd, Button& b, WPARAM check) {
    DWORD style = StyleOf(hwnd);
    UINT type = TypeOf(style);
    UINT max = MaxCheck(type);
    if (max == BST_UNCHECKED) return;
    // Values above the maximum are clamped: asking a two-state box for BST_INDETERMINATE gives
    // BST_CHECKED.
    UINT value = static_cast<UINT>(check) > max ? max : static_cast<UINT>(check);
    // A radio button is a tab stop only while it is checked, so Tab lands on the chosen one.
    if (IsRadio(type)) {
        DWORD wanted = value ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
        if (wanted != style) SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(wanted));
    }
    // Tested only after the tab stop was brought in line, so setting the same check again still
    // corrects that style.
    if ((b.state & 3) == value) return;
    b.state = (b.state & ~3u) | value;
    Redraw(hwnd, ODA_SELECT);
}

void SetPushed(HWND hwnd, Button& b, bool pushed) {
    // Mouse moves call this repeatedly; leaving early when nothing changes avoids a redraw and a
    // notification for each of them.
    if (((b.state & BST_PUSHED) != 0) == pushed) return;
    b.state = pushed ? (b.state | BST_PUSHED) : (b.state & ~BST_PUSHED);
    DWORD style = StyleOf(hwnd);
    Redraw(hwnd, ODA_SELECT);
    if (TypeOf(style) == BS_USERBUTTON || (style & BS_NOTIFY))
        Notify(hwnd, pushed ? BN_HILITE : BN_UNHILITE);
}

// The button was let go inside: the automatic kinds move their check, the parent hears it.
void Clicked(HWND hwnd, Button& b) {
    UINT type = TypeOf(StyleOf(hwnd));
    UINT check = b.state & 3;
    switch (type) {
        case BS_AUTOCHECKBOX:
            // The new check goes through the window procedure rather than straight to SetCheck, so
            // a subclass of the button sees it too. The manual kinds skip this switch and leave
            // the check to the parent.
            SendMessageW(hwnd, BM_SETCHECK, check ? BST_UNCHECKED : BST_CHECKED, 0);
            break;
        case BS_AUTO3STATE:
            // Cycles unchecked, checked, indeterminate and back: 0 to 1, 1 to 2, and (2 + 1) % 3 =
            // 0.
            SendMessageW(hwnd, BM_SETCHECK, (check + 1) % 3, 0);
            break;
        case BS_AUTORADIOBUTTON:
            SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0);
            CheckInGroup(hwnd);
            break;
        default:
            break;
    }
    Notify(hwnd, BN_CLICKED);
}

// Ends a hold by the mouse or the space bar; clicks when the button was still down.
void Release(HWND hwnd, Button& b, bool inside) {
    if (!b.held) return;
    // Cleared before the capture is released, because ReleaseCapture sends WM_CAPTURECHANGED back
    // to this window and that handler acts only on a held button.
    b.held = false;
    b.space = false;
    // Remembered before the pressed bit is cleared: if the pointer was dragged out, the bit is
    // already off and no click follows.
    bool wasPushed = (b.state & BST_PUSHED) != 0;
    SetPushed(hwnd, b, false);
    if (GetCapture() == hwnd) ReleaseCapture();
    // SetPushed may have notified the parent, which can destroy the window and with it the record
    // behind b, so the window is checked before the record is used again.
    if (wasPushed && inside && IsWindow(hwnd)) Clicked(hwnd, b);
}

void Hold(HWND hwnd, Button& b, bool space) {
    b.held = true;
    b.space = space;
    // The capture must be taken before the focus: the WM_SETFOCUS handler sees it and keeps an
    // automatic radio button from choosing itself before the mouse is let go.
    SetCapture(hwnd);
    SetFocus(hwnd);
    SetPushed(hwnd, b, true);
}

// Tells the dialog manager how to treat the button, for instance which push button can take over
// the default and which ones the arrow keys move between.
LRESULT DlgCode(UINT type) {
    switch (type) {
        case BS_PUSHBUTTON:
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_DEFPUSHBUTTON:
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX:
            return DLGC_STATIC;
        default:
            return DLGC_BUTTON;
    }
}

LRESULT CALLBACK ButtonWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(new Button()));
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    Button* b = StateOf(hwnd);
    // Messages that arrive before WM_NCCREATE or after WM_NCDESTROY find no record and get default
    // handling.
    if (!b) return DefWindowProcW(hwnd, msg, wp, lp);
    DWORD style = StyleOf(hwnd);
    UINT type = TypeOf(style);
    switch (msg) {
        case WM_NCDESTROY:
            // The slot is cleared before the record is deleted, so a message sent during the final
            // default handling cannot reach freed memory.
            SetWindowLongPtrW(hwnd, 0, 0);
            delete b;
            return DefWindowProcW(hwnd, msg, wp, lp);
        case WM_NCHITTEST:
            // A group box lets the mouse through to the sibling controls it surrounds.
            if (type == BS_GROUPBOX) return HTTRANSPARENT;
            return DefWindowProcW(hwnd, msg, wp, lp);
        case WM_GETDLGCODE:
            return DlgCode(type);
        case WM_ERASEBKGND:
            // Claims the erase as done; the painters fill their own background, which avoids a
            // flash between erase and draw.
            return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT: {
            PAINTSTRUCT ps;
            // A DC passed in wp belongs to the sender and is drawn on directly. BeginPaint runs
            // only without one, and EndPaint below must keep the same condition.
            HDC hdc = msg == WM_PAINT && !wp ? BeginPaint(hwnd, &ps) : reinterpret_cast<HDC>(wp);
            if (hdc) Paint(hwnd, hdc, ODA_DRAWENTIRE);
            if (msg == WM_PAINT && !wp) EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_SETFONT:
            b->font = reinterpret_cast<HFONT>(wp);
            if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(b->font);
        case WM_SETTEXT: {
            // The default handler stores the text first, so the repaint requested below reads the
            // new caption.
            LRESULT r = DefWindowProcW(hwnd, msg, wp, lp);
            if (type == BS_GROUPBOX) {
                // The old caption may stick out past the new one over the parent's ground.
                RECT rc;
                GetWindowRect(hwnd, &rc);
                HWND parent = GetParent(hwnd);
                // A RECT is passed as two points, turning the screen rectangle into the parent's
                // coordinates.
                MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
                RedrawWindow(parent, &rc, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
            } else {
                InvalidateRect(hwnd, nullptr, TRUE);
            }
            return r;
        }
        case WM_ENABLE:
            if (type == BS_USERBUTTON && !wp) Notify(hwnd, BN_DISABLE);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_LBUTTONDBLCLK:
            // These buttons report the second press of a double click and do not go down for it.
            // The others treat it as a plain press, so quick repeated clicks each count.
            if ((style & BS_NOTIFY) || type == BS_RADIOBUTTON || type == BS_USERBUTTON ||
                type == BS_OWNERDRAW) {
                Notify(hwnd, BN_DOUBLECLICKED);
                return 0;
            }
            [[fallthrough]];
        case WM_LBUTTONDOWN:
            Hold(hwnd, *b, false);
            return 0;
        case WM_MOUSEMOVE:
            if (b->held && !b->space && GetCapture() == hwnd) {
                RECT rc;
                GetClientRect(hwnd, &rc);
                // Under capture the pointer can be left of or above the window, so the coordinates
                // are signed: 0xFFFB means -5, not 65531.
                POINT pt{static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))};
                SetPushed(hwnd, *b, PtInRect(&rc, pt) != 0);
            }
            return 0;
        case WM_LBUTTONUP:
            if (b->held && !b->space) {
                RECT rc;
                GetClientRect(hwnd, &rc);
                POINT pt{static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))};
                Release(hwnd, *b, PtInRect(&rc, pt) != 0);
            }
            return 0;
        case WM_KEYDOWN:
            // Bit 30 of lp is set when the key was already down, so auto-repeat does not start
            // another hold.
            if (wp == VK_SPACE && !(lp & 0x40000000) && !b->held) Hold(hwnd, *b, true);
            return 0;
        case WM_KEYUP:
            // The pointer position does not matter for the space bar, so the release counts as
            // inside.
            if (wp == VK_SPACE && b->held && b->space) Release(hwnd, *b, true);
            return 0;
        case WM_CAPTURECHANGED:
            // Someone else took the mouse: the button lets go without clicking.
            if (b->held && reinterpret_cast<HWND>(lp) != hwnd) {
                b->held = b->space = false;
                SetPushed(hwnd, *b, false);
            }
            return 0;
        case WM_SETFOCUS:
            b->state |= BST_FOCUS;
            Redraw(hwnd, ODA_FOCUS);
            if (style & BS_NOTIFY) Notify(hwnd, BN_SETFOCUS);
            // Reached by the keyboard (arrows in a dialog), an automatic radio button chooses
            // itself; by the mouse it waits for the click.
            if (type == BS_AUTORADIOBUTTON && GetCapture() != hwnd && !(b->state & BST_CHECKED)) {
                SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0);
                CheckInGroup(hwnd);
                Notify(hwnd, BN_CLICKED);
            }
            return 0;
        case WM_KILLFOCUS:
            if (b->held) {
                // Losing the focus cancels the hold without a click. The flags go first so that
                // the WM_CAPTURECHANGED sent by ReleaseCapture finds nothing to do.
                b->held = b->space = false;
                if (GetCapture() == hwnd) ReleaseCapture();
                SetPushed(hwnd, *b, false);
            }
            b->state &= ~BST_FOCUS;
            Redraw(hwnd, ODA_FOCUS);
            if (style & BS_NOTIFY) Notify(hwnd, BN_KILLFOCUS);
            return 0;
        case WM_SYSCOLORCHANGE:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case BM_GETCHECK:
            return IsCheckKind(type) ? (b->state & 3) : 0;
        case BM_SETCHECK:
            SetCheck(hwnd, *b, wp);
            return 0;
        case BM_GETSTATE:
            return b->state;
        case BM_SETSTATE:
            // Changes only the pressed look and takes no capture or hold, so a later mouse release
            // does not click because of it.
            SetPushed(hwnd, *b, wp != 0);
            return 0;
        case BM_SETSTYLE: {
            // Only the low 16 bits, the button's own styles, are replaced; the general window
            // styles above them stay. 0x50010000 with wp 1 becomes 0x50010001.
            DWORD next = (style & 0xFFFF0000u) | (static_cast<DWORD>(wp) & 0xFFFFu);
            if (next != style) SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(next));
            if (lp) {
                InvalidateRect(hwnd, nullptr, TRUE);
                UpdateWindow(hwnd);
            }
            return 0;
        }
        case BM_CLICK:
            // A click as the mouse makes one: down then up at the top left corner.
            SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
            // Position (0, 0) lies inside a client area that is not empty, so Release takes it as
            // a click, and the parent has been notified by the time this returns.
            SendMessageW(hwnd, WM_LBUTTONUP, 0, 0);
            return 0;
        case BM_GETIMAGE:
            return (wp == IMAGE_BITMAP || wp == IMAGE_ICON) && wp == b->imageType
                       ? reinterpret_cast<LRESULT>(b->image)
                       : 0;
        case BM_SETIMAGE: {
            if (wp != IMAGE_BITMAP && wp != IMAGE_ICON) return 0;
            // Only an image of the type being set is handed back as the old one. The control does
            // not delete images, neither here nor when the window goes.
            HANDLE old = b->imageType == wp ? b->image : nullptr;
            b->image = reinterpret_cast<HANDLE>(lp);
            b->imageType = wp;
            InvalidateRect(hwnd, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(old);
        }
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

// Initialising this constant registers the class. CS_DBLCLKS is needed for WM_LBUTTONDBLCLK to
// arrive, and the extra bytes of one pointer hold the Button record.
const bool registered =
    AddSystemClass({u"Button", ButtonWndProc, CS_DBLCLKS | CS_PARENTDC,
                    static_cast<int>(sizeof(void*)), 0x0080, MAKEINTRESOURCEW(32512), nullptr});

}  // namespace

}  // namespace zel::user
