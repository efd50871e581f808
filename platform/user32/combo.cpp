// The COMBOBOX control: a selection field (an edit child, or a field the combo box draws)
// with a list box that drops down below it in a popup window of class "ComboLBox".
#include <algorithm>
#include <cstring>

#include "listbox.h"

namespace zel::user {

namespace {

// Runs a combo box as a thin layer over a list box, which holds the items and the current
// selection, and an optional edit. A Combo record, kept in the window's extra bytes from
// WM_NCCREATE to WM_NCDESTROY, adds the layout, the dropped state and the selection a cancel goes
// back to. Messages reach Handle through ComboWndProc, after text conversion for ANSI callers.
// Keys from the combo box and from its subclassed edit meet in Key, which moves the selection with
// Step or opens and closes the list with Drop and CloseUp. Measure has to run before Layout, which
// uses the field height.
constexpr int kEditId = 1001;
constexpr int kEdge = 2;  // the sunken border around the field and the button
// Bits of the answer to WM_GETDLGCODE, telling the dialog manager which keys to leave to the
// control.
constexpr LRESULT kWantArrows = 0x0001, kWantAllKeys = 0x0004, kWantChars = 0x0080;

// State of one combo box, owned by its window. The edit is null for the drop-down list kind, and
// much of the code tests that instead of the style.
struct Combo {
    HWND self = nullptr;
    HWND list = nullptr;
    HWND edit = nullptr;
    // The edit's own procedure, to which EditSubclass passes what it does not use. Null until the
    // edit is subclassed.
    WNDPROC editProc = nullptr;
    DWORD style = 0;
    HFONT font = nullptr;
    int committed = -1;  // the selection when the list dropped, restored by a cancel
    int dropHeight = 0;  // the height given at creation: the dropped list extends to it
    // Height of the text plus 2, without the kEdge border around it.
    int fieldHeight = 0;
    bool dropped = false;
    bool extendedUI = false;
    // True while either the combo box or its edit has the focus, so that moves between the two are
    // not reported to the parent.
    bool focused = false;
    bool settingText = false;  // the combo box is changing its edit text itself
    // Set while CloseUp runs, so that a nested call returns at once.
    bool closing = false;

    // The kind is a number in the low two bits, not a set of flags: simple is 1, drop-down 2 and
    // drop-down list 3. Testing one bit would mix them up.
    DWORD Kind() const { return style & 3; }
    bool HasEdit() const { return Kind() == CBS_DROPDOWN || Kind() == CBS_SIMPLE; }
    bool Simple() const { return Kind() == CBS_SIMPLE; }
};

// Null before WM_NCCREATE has stored the record and after WM_NCDESTROY has cleared it, so callers
// have to check.
Combo* Get(HWND hwnd) {
    return reinterpret_cast<Combo*>(GetWindowLongPtrW(hwnd, 0));
}

// Sends WM_COMMAND with the control id in the low word and the code in the high word. The send is
// synchronous: the parent's handler runs before this returns and may change the list or the
// selection.
void Notify(const Combo& cb, int code) {
    if (HWND parent = GetParent(cb.self))
        Send(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(cb.self), code),
             reinterpret_cast<LPARAM>(cb.self));
}

LRESULT ToList(const Combo& cb, UINT msg, WPARAM wp, LPARAM lp) {
    return Send(cb.list, msg, wp, lp);
}

// Negative when nothing is selected.
int Cur(const Combo& cb) {
    return static_cast<int>(ToList(cb, LB_GETCURSEL, 0, 0));
}

// Asks for the length first. The buffer has one unit more for the terminator the list writes,
// which is then cut off. A bad index gives an empty string.
std::u16string ItemText(const Combo& cb, int i) {
    LRESULT len = ToList(cb, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (len < 0) return {};
    std::u16string text(static_cast<size_t>(len) + 1, u'\0');
    ToList(cb, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(len));
    return text;
}

// An owner-drawn combo box without CBS_HASSTRINGS keeps bare item values, which must not be read
// as text.
bool HasStrings(const Combo& cb) {
    return !(cb.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) ||
           (cb.style & CBS_HASSTRINGS);
}

int ButtonWidth() {
    return GetSystemMetrics(SM_CXVSCROLL);
}

RECT ClientRect(const Combo& cb) {
    RECT rc;
    GetClientRect(cb.self, &rc);
    return rc;
}

// A simple combo box has no button and gets an empty rectangle at the right edge, which is neither
// drawn nor hit. Otherwise, with a 100 by 24 client area and a 17 pixel scroll bar width, the
// button is (81, 2, 98, 22).
RECT ButtonRect(const Combo& cb) {
    RECT rc = ClientRect(cb);
    if (cb.Simple()) return RECT{rc.right, kEdge, rc.right, kEdge};
    return RECT{rc.right - kEdge - ButtonWidth(), kEdge, rc.right - kEdge, rc.bottom - kEdge};
}

// Ends where the button begins. Its height comes from fieldHeight and not from the window, because
// a simple combo box has its list below the field.
RECT FieldRect(const Combo& cb) {
    RECT button = ButtonRect(cb);
    return RECT{kEdge, kEdge, button.left, kEdge + cb.fieldHeight};
}

// Shows the selected item in the selection field (the edit's text, or a repaint).
void ShowSelection(Combo& cb) {
    if (cb.edit) {
        int cur = Cur(cb);
        std::u16string text = cur >= 0 && HasStrings(cb) ? ItemText(cb, cur) : u"";
        // Setting the text makes the edit send change notifications. The flag keeps them from
        // reaching the parent as if the user had typed.
        cb.settingText = true;
        SetWindowTextW(cb.edit, text.c_str());
        Send(cb.edit, EM_SETSEL, 0, -1);
        cb.settingText = false;
    }
    InvalidateRect(cb.self, nullptr, TRUE);
}

// The dropped list's place on the screen: under the field, as wide as the combo box.
RECT DroppedRect(const Combo& cb) {
    RECT win;
    GetWindowRect(cb.self, &win);
    int itemHeight = static_cast<int>(ToList(cb, LB_GETITEMHEIGHT, 0, 0));
    // The height given at creation covers box and list together, so the box is taken off; at least
    // one item and the border have to fit.
    int height = std::max(cb.dropHeight - (win.bottom - win.top), itemHeight + 2);
    if (!(cb.style & CBS_NOINTEGRALHEIGHT) && !(cb.style & CBS_OWNERDRAWVARIABLE) &&
        itemHeight > 0) {
        // Rounds down to whole items. Created 120 high with a 24 high box and 16 pixel items: 120
        // - 24 = 96, (96 - 2) / 16 = 5 items, so 80 + 2 = 82. Items of varying height skip this,
        // as no single height fits them.
        int inner = std::max(itemHeight, (height - 2) / itemHeight * itemHeight);
        height = inner + 2;  // the list's border
    }
    return RECT{win.left, win.bottom, win.right, win.bottom + height};
}

// Does nothing when the list is already down, when it is permanently visible, or when there is
// none.
void Drop(Combo& cb) {
    if (cb.dropped || cb.Simple() || !cb.list) return;
    // Sent before the selection and the size are read, because programs often fill the list in
    // answer to it.
    Notify(cb, CBN_DROPDOWN);
    if (!IsWindow(cb.self)) return;
    cb.committed = Cur(cb);
    RECT rc = DroppedRect(cb);
    cb.dropped = true;
    // Shown without activation, so the focus stays with the combo box or its edit and the keys
    // keep coming through Key.
    SetWindowPos(cb.list, HWND_TOPMOST, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // Scrolls the current item into view.
    if (cb.committed >= 0) ToList(cb, LB_SETTOPINDEX, static_cast<WPARAM>(cb.committed), 0);
    // With the mouse captured, the list also hears of clicks outside itself.
    SetCapture(cb.list);
    InvalidateRect(cb.self, nullptr, TRUE);
}

// Rolls the list up: a choice commits the list's selection, a cancel restores the one it had.
void CloseUp(Combo& cb, bool chosen, bool notify = true) {
    // Makes repeated calls harmless, whichever of key, click, focus loss or list ends the drop
    // first.
    if (!cb.dropped || cb.closing) return;
    cb.closing = true;
    // Cleared before the notifications, so a parent that asks for the dropped state gets the new
    // answer.
    cb.dropped = false;
    if (chosen) {
        int cur = Cur(cb);
        // Compares with the selection last reported. Step updates that on every move, so choosing
        // with Enter after the arrow keys does not send CBN_SELCHANGE a second time.
        if (cur != cb.committed) {
            cb.committed = cur;
            // The field is updated first, so the parent reads the new text when it handles the
            // notification.
            ShowSelection(cb);
            if (notify) Notify(cb, CBN_SELCHANGE);
        }
        if (notify) Notify(cb, CBN_SELENDOK);
    } else {
        if (Cur(cb) != cb.committed) {
            // If nothing was selected at the drop, committed is -1, which clears the list's
            // selection.
            ToList(cb, LB_SETCURSEL, static_cast<WPARAM>(cb.committed), 0);
            ShowSelection(cb);
        }
        if (notify) Notify(cb, CBN_SELENDCANCEL);
    }
    // Releases the mouse only if the list still has it; another window may have taken the capture
    // since.
    if (GetCapture() == cb.list) ReleaseCapture();
    ShowWindow(cb.list, SW_HIDE);
    cb.closing = false;
    InvalidateRect(cb.self, nullptr, TRUE);
    if (notify) Notify(cb, CBN_CLOSEUP);
}

// Selection by message: no notifications.
LRESULT SetCurSel(Combo& cb, WPARAM wp) {
    LRESULT r = ToList(cb, LB_SETCURSEL, wp, 0);
    // A selection made by the program becomes the one a cancel returns to.
    cb.committed = Cur(cb);
    ShowSelection(cb);
    return r;
}

// Moves the selection from the keyboard, telling the parent when it changed.
void Step(Combo& cb, int target) {
    int count = static_cast<int>(ToList(cb, LB_GETCOUNT, 0, 0));
    if (count <= 0) return;
    // Lets callers pass a target beyond either end: Page Up from item 2 with a page of 5 asks for
    // -3 and gets 0.
    target = std::clamp(target, 0, count - 1);
    // At either end of the list a key changes nothing, so the parent hears nothing.
    if (target == Cur(cb)) return;
    ToList(cb, LB_SETCURSEL, static_cast<WPARAM>(target), 0);
    // The parent hears of the change at once, so a later cancel does not undo it.
    cb.committed = target;
    ShowSelection(cb);
    Notify(cb, CBN_SELCHANGE);
}

// Keys for the combo box (its own, or forwarded by its edit). True when used.
bool Key(Combo& cb, UINT msg, WPARAM vk, LPARAM lp) {
    // WM_SYSKEYDOWN also comes without Alt, for F10 for instance, so the Alt bit is checked as
    // well.
    bool alt = msg == WM_SYSKEYDOWN && (HIWORD(lp) & KF_ALTDOWN);
    if (alt) {
        // Alt with another key is left to the default handling, which needs it for menus and for
        // closing the window.
        if (vk != VK_DOWN && vk != VK_UP) return false;
        if (cb.dropped)
            CloseUp(cb, true);
        else
            Drop(cb);
        return true;
    }
    if (msg != WM_KEYDOWN) return false;
    int cur = Cur(cb);
    int count = static_cast<int>(ToList(cb, LB_GETCOUNT, 0, 0));
    // While the list is closed, Page Up and Page Down move by one item.
    int page = 1;
    if (cb.dropped) {
        RECT rc;
        GetClientRect(cb.list, &rc);
        int h = static_cast<int>(ToList(cb, LB_GETITEMHEIGHT, 0, 0));
        // One item less than fits, so a known item stays in view: 80 pixels with 16 pixel items
        // give 80 / 16 - 1 = 4. The two limits prevent a division by zero and a page of 0.
        page = std::max(1, rc.bottom / std::max(1, h) - 1);
    }
    switch (vk) {
        case VK_F4:
            // With the extended interface F4 does nothing, and the plain Down arrow opens the list
            // instead.
            if (cb.extendedUI || cb.Simple()) return false;
            if (cb.dropped)
                CloseUp(cb, true);
            else
                Drop(cb);
            return true;
        case VK_DOWN:
            if (cb.extendedUI && !cb.dropped && !cb.Simple()) {
                Drop(cb);
                return true;
            }
            // With nothing selected, either arrow picks the first item.
            Step(cb, cur < 0 ? 0 : cur + 1);
            return true;
        case VK_UP:
            Step(cb, cur < 0 ? 0 : cur - 1);
            return true;
        case VK_PRIOR:
            Step(cb, cur - page);
            return true;
        case VK_NEXT:
            Step(cb, cur + page);
            return true;
        case VK_HOME:
            if (cb.edit) return false;  // moves the edit's caret
            Step(cb, 0);
            return true;
        case VK_END:
            if (cb.edit) return false;
            Step(cb, count - 1);
            return true;
        case VK_RETURN:
            // With the list closed, Enter and Escape are not used here, so they keep their usual
            // meaning.
            if (!cb.dropped) return false;
            CloseUp(cb, true);
            return true;
        case VK_ESCAPE:
            if (!cb.dropped) return false;
            CloseUp(cb, false);
            return true;
        default:
            return false;
    }
}

// Keys typed into the edit that belong to the combo box: arrows, F4 and, while dropped,
// Enter and Escape.
LRESULT CALLBACK EditSubclass(HWND edit, UINT msg, WPARAM wp, LPARAM lp) {
    // Stands in front of the edit's own procedure. It finds the record through the parent window,
    // since the edit carries no link of its own.
    HWND combo = GetParent(edit);
    Combo* cb = combo ? Get(combo) : nullptr;
    if (!cb || !cb->editProc) return DefWindowProcW(edit, msg, wp, lp);
    // Copied before the message is handled, so the call at the end does not go back to the record.
    WNDPROC base = cb->editProc;
    switch (msg) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            // A key the combo box used stops here; otherwise the edit would act on it too, for
            // example by moving its caret.
            if (Key(*cb, msg, wp, lp)) return 0;
            break;
        case WM_CHAR:
            if ((wp == VK_RETURN || wp == VK_ESCAPE) && cb->dropped) return 0;
            break;
        case WM_GETDLGCODE: {
            LRESULT code = CallWindowProcW(base, edit, msg, wp, lp);
            // While the list is down, Enter and Escape have to come here, or the dialog manager
            // would press the default or cancel button. The edit's own answer is kept.
            return cb->dropped ? code | kWantAllKeys : code;
        }
        default:
            break;
    }
    return CallWindowProcW(base, edit, msg, wp, lp);
}

// Turns the focus changes of two windows into one pair of notifications. Both the combo box's own
// messages and the edit's notifications end here.
void Focus(Combo& cb, bool gained) {
    if (gained == cb.focused) return;
    if (!gained) {
        HWND now = GetFocus();
        // The focus went from one part to the other, so the combo box as a whole still has it.
        if (now && (now == cb.self || now == cb.edit)) return;
        // Losing the focus counts as a cancel, and the parent hears of the closing before
        // CBN_KILLFOCUS.
        if (cb.dropped) CloseUp(cb, false);
    }
    cb.focused = gained;
    InvalidateRect(cb.self, nullptr, TRUE);
    Notify(cb, gained ? CBN_SETFOCUS : CBN_KILLFOCUS);
}

// Works out the field height from the font, or from the parent for an owner-drawn combo box. It
// changes no window; Layout applies the result.
void Measure(Combo& cb) {
    HDC hdc = GetDC(cb.self);
    HGDIOBJ old = SelectObject(hdc, cb.font ? cb.font : GetStockObject(SYSTEM_FONT));
    TEXTMETRICW tm{};
    GetTextMetricsW(hdc, &tm);
    // The old font goes back before the DC is released, so the caller's font is not left selected
    // in it.
    SelectObject(hdc, old);
    ReleaseDC(cb.self, hdc);
    // One pixel above and below the text: a 16 pixel font gives 18.
    cb.fieldHeight = tm.tmHeight + 2;
    if (cb.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
        // The owner sizes the selection field (item -1).
        MEASUREITEMSTRUCT mis{ODT_COMBOBOX,
                              static_cast<UINT>(GetDlgCtrlID(cb.self)),
                              static_cast<UINT>(-1),
                              0,
                              static_cast<UINT>(tm.tmHeight),
                              0};
        // The structure starts with the font's height, which stands if there is no parent or the
        // parent leaves it alone. During creation this message arrives before the parent has the
        // control's handle from CreateWindow.
        if (HWND parent = GetParent(cb.self))
            Send(parent, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
        cb.fieldHeight = static_cast<int>(mis.itemHeight) + 2;
    }
}

// Sizes the combo box to its field (the rest of the creation height is the list's) and places
// the edit and, for a simple combo box, the list.
void Layout(Combo& cb) {
    RECT win;
    GetWindowRect(cb.self, &win);
    int width = win.right - win.left;
    if (!cb.Simple()) {
        int height = cb.fieldHeight + 2 * kEdge;
        // Resizing sends WM_SIZE, which calls Layout again. The nested call finds the height right
        // and stops here. A field of 18 gives 18 + 2 * 2 = 22.
        if (win.bottom - win.top != height)
            SetWindowPos(cb.self, nullptr, 0, 0, width, height,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Read after the resize, because it depends on the client area.
    RECT field = FieldRect(cb);
    if (cb.edit)
        SetWindowPos(cb.edit, nullptr, field.left + 1, field.top + 1, field.right - field.left - 2,
                     field.bottom - field.top - 2, SWP_NOZORDER | SWP_NOACTIVATE);
    // The list of a simple combo box fills what is left below the field, or gets height 0 if
    // nothing is left.
    if (cb.Simple() && cb.list) {
        RECT rc = ClientRect(cb);
        int top = field.bottom + kEdge;
        SetWindowPos(cb.list, nullptr, 0, top, rc.right, std::max<int>(0, rc.bottom - top),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Measures, creates the list and the edit, then places them. Without a list it returns false and
// the window's creation fails.
bool Create(Combo& cb, const CREATESTRUCTW* cs) {
    // Has to be saved now, since Layout shrinks the window to its field and the original height is
    // then lost.
    cb.dropHeight = cs->cy;
    Measure(cb);
    // The list gets its own counterpart of each combo style that concerns items, because the two
    // sets of bits differ.
    DWORD listStyle = LBS_COMBOBOX | LBS_NOTIFY | WS_BORDER | WS_VSCROLL;
    if (cb.style & CBS_SORT) listStyle |= LBS_SORT;
    if (cb.style & CBS_HASSTRINGS) listStyle |= LBS_HASSTRINGS;
    if (cb.style & CBS_OWNERDRAWFIXED) listStyle |= LBS_OWNERDRAWFIXED;
    if (cb.style & CBS_OWNERDRAWVARIABLE) listStyle |= LBS_OWNERDRAWVARIABLE;
    if (cb.style & CBS_NOINTEGRALHEIGHT) listStyle |= LBS_NOINTEGRALHEIGHT;
    if (cb.style & CBS_DISABLENOSCROLL) listStyle |= LBS_DISABLENOSCROLL;
    HINSTANCE instance = cs->hInstance;
    RECT rc = ClientRect(cb);
    if (cb.Simple()) {
        // A child that is visible from the start. Partial items are allowed, so the list can fill
        // its space exactly.
        cb.list = CreateWindowExW(0, u"ComboLBox", nullptr,
                                  listStyle | WS_CHILD | WS_VISIBLE | LBS_NOINTEGRALHEIGHT, 0, 0,
                                  rc.right, rc.bottom, cb.self, nullptr, instance, cb.self);
    } else {
        // A popup, because a child would be clipped to the small combo box. It stays hidden, and
        // its height of 100 is replaced when Drop places it. The last argument gives the list its
        // combo box's handle.
        cb.list = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"ComboLBox", nullptr,
                                  listStyle | WS_POPUP, 0, 0, rc.right, 100, cb.self, nullptr,
                                  instance, cb.self);
    }
    if (!cb.list) return false;
    if (cb.HasEdit()) {
        DWORD editStyle =
            WS_CHILD | WS_VISIBLE | ((cb.style & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0);
        cb.edit = CreateWindowExW(0, u"Edit", nullptr, editStyle, 0, 0, 10, 10, cb.self,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(kEditId)), instance,
                                  nullptr);
        if (cb.edit) {
            // Saved before the swap: without it EditSubclass would send the edit's messages to the
            // default procedure.
            cb.editProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(cb.edit, GWLP_WNDPROC));
            SetWindowLongPtrW(cb.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditSubclass));
        }
    }
    Layout(cb);
    return true;
}

// Draws the button sunken while the list is down, with the arrow moved by one pixel so that it
// looks pressed.
void DrawArrowButton(const Combo& cb, HDC hdc) {
    RECT rc = ButtonRect(cb);
    if (rc.right <= rc.left) return;
    FillRect(hdc, &rc, GetSysColorBrush(COLOR_3DFACE));
    RECT edge = rc;
    DrawEdge(hdc, &edge, cb.dropped ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    // A small downward triangle, one row narrower each line.
    int cx = (rc.left + rc.right) / 2 + (cb.dropped ? 1 : 0);
    int cy = (rc.top + rc.bottom) / 2 - 1 + (cb.dropped ? 1 : 0);
    HBRUSH arrow = GetSysColorBrush(IsWindowEnabled(cb.self) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    for (int row = 0; row < 4; ++row) {
        // The rows are 7, 5, 3 and 1 pixels wide, centred on cx.
        RECT line{cx - 3 + row, cy + row, cx + 4 - row, cy + row + 1};
        FillRect(hdc, &line, arrow);
    }
}

void Paint(Combo& cb, HDC hdc) {
    RECT client = ClientRect(cb);
    RECT frame = client;
    // In a simple combo box the border goes around the field alone, as the list has its own.
    if (cb.Simple()) frame.bottom = FieldRect(cb).bottom + kEdge;
    DrawEdge(hdc, &frame, EDGE_SUNKEN, BF_RECT);
    DrawArrowButton(cb, hdc);
    if (cb.edit) return;  // the edit paints the field
    RECT field = FieldRect(cb);
    HGDIOBJ oldFont = SelectObject(hdc, cb.font ? cb.font : GetStockObject(SYSTEM_FONT));
    HBRUSH brush = nullptr;
    // The parent may set text colours in the DC and return a brush, as it does for a list box. A
    // null answer falls back to the window colour.
    if (HWND parent = GetParent(cb.self))
        brush =
            reinterpret_cast<HBRUSH>(Send(parent, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(hdc),
                                          reinterpret_cast<LPARAM>(cb.self)));
    if (!brush) brush = GetSysColorBrush(COLOR_WINDOW);
    FillRect(hdc, &field, brush);
    int cur = Cur(cb);
    bool enabled = IsWindowEnabled(cb.self);
    // While the list is down it shows the selection itself, so the field is left plain.
    bool highlight = cb.focused && !cb.dropped && enabled;
    RECT item{field.left + 1, field.top + 1, field.right - 1, field.bottom - 1};
    if (cb.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) {
        UINT state = ODS_COMBOBOXEDIT | (highlight ? ODS_SELECTED | ODS_FOCUS : 0) |
                     (enabled ? 0 : ODS_DISABLED);
        // With nothing selected the item id becomes -1 and its data 0, and the owner draws an
        // empty field.
        DRAWITEMSTRUCT dis{ODT_COMBOBOX,
                           static_cast<UINT>(GetDlgCtrlID(cb.self)),
                           static_cast<UINT>(cur),
                           ODA_DRAWENTIRE,
                           state,
                           cb.self,
                           hdc,
                           item,
                           cur >= 0 ? static_cast<ULONG_PTR>(
                                          ToList(cb, LB_GETITEMDATA, static_cast<WPARAM>(cur), 0))
                                    : 0};
        if (HWND parent = GetParent(cb.self))
            Send(parent, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
    } else {
        if (highlight) {
            FillRect(hdc, &item, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        } else if (!enabled) {
            SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
        }
        // Keeps the text from painting its own background over the brush or the highlight.
        SetBkMode(hdc, TRANSPARENT);
        if (cur >= 0) {
            std::u16string text = ItemText(cb, cur);
            TextOutW(hdc, item.left + 1, item.top, text.c_str(), static_cast<int>(text.size()));
        }
        if (highlight) DrawFocusRect(hdc, &item);
    }
    SelectObject(hdc, oldFont);
}

// The right and bottom edges are outside, so an empty rectangle contains no point, and the missing
// button of a simple combo box cannot be clicked.
bool Inside(const RECT& rc, int x, int y) {
    return x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
}

// Answers a message itself, passes it to the edit or the list, or leaves it to the default
// procedure. Most CB_ messages map to their LB_ counterpart; those that change the selection also
// update the field and `committed`.
LRESULT Handle(Combo& cb, UINT msg, WPARAM wp, LPARAM lp) {
    HWND hwnd = cb.self;
    switch (msg) {
        case WM_CREATE:
            return Create(cb, reinterpret_cast<CREATESTRUCTW*>(lp)) ? 0 : -1;
        case WM_DESTROY:
            // The popup list is owned, not a child, so it is destroyed here. The list of a simple
            // combo box goes with its parent.
            if (cb.list && !cb.Simple()) DestroyWindow(cb.list);
            cb.list = nullptr;
            return 0;
        case WM_SIZE:
            // Sizes that arrive before Create has made the list are skipped, as Create does the
            // layout itself.
            if (cb.list) Layout(cb);
            return 0;
        case WM_PAINT:
        case WM_PRINTCLIENT: {
            PAINTSTRUCT ps;
            // A DC passed in wParam belongs to the caller, so BeginPaint and EndPaint are used
            // only without one.
            HDC hdc = wp ? reinterpret_cast<HDC>(wp) : BeginPaint(hwnd, &ps);
            if (hdc) Paint(cb, hdc);
            if (!wp) EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: {
            RECT rc = ClientRect(cb);
            FillRect(reinterpret_cast<HDC>(wp), &rc, GetSysColorBrush(COLOR_WINDOW));
            return 1;
        }
        case WM_SETFONT:
            cb.font = reinterpret_cast<HFONT>(wp);
            if (cb.edit) Send(cb.edit, WM_SETFONT, wp, lp);
            if (cb.list) Send(cb.list, WM_SETFONT, wp, lp);
            // An owner-drawn field keeps the height its owner chose, so a new font does not change
            // the layout.
            if (!(cb.style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE))) {
                Measure(cb);
                Layout(cb);
            }
            if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(cb.font);
        case WM_ENABLE:
            if (cb.edit) EnableWindow(cb.edit, wp != 0);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETDLGCODE: {
            LRESULT code = kWantArrows | kWantChars;
            if (cb.dropped) code |= kWantAllKeys;
            return code;
        }
        case WM_SETFOCUS:
            if (cb.edit) {
                // The gain is reported later, when the edit answers with EN_SETFOCUS.
                SetFocus(cb.edit);
                return 0;
            }
            Focus(cb, true);
            return 0;
        case WM_KILLFOCUS:
            Focus(cb, false);
            return 0;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (Key(cb, msg, wp, lp)) return 0;
            return DefWindowProcW(hwnd, msg, wp, lp);
        case WM_CHAR:
            // Typing a character goes to the next item that starts with it. The search begins
            // after the current item and wraps, so repeating a letter steps through the matches.
            // Control characters are skipped.
            if (!cb.edit && wp >= 0x20 && HasStrings(cb)) {
                std::u16string prefix(1, static_cast<char16_t>(wp));
                LRESULT i = ToList(cb, LB_FINDSTRING, static_cast<WPARAM>(Cur(cb)),
                                   reinterpret_cast<LPARAM>(prefix.c_str()));
                if (i >= 0) Step(cb, static_cast<int>(i));
            }
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            int x = static_cast<SHORT>(LOWORD(lp)), y = static_cast<SHORT>(HIWORD(lp));
            SetFocus(cb.edit ? cb.edit : hwnd);
            // Moving the focus runs other handlers, which may destroy this window; the record must
            // not be used after that.
            if (!IsWindow(hwnd)) return 0;
            bool onButton = Inside(ButtonRect(cb), x, y);
            // Without an edit, the whole field works like the button.
            if (onButton || (!cb.edit && !cb.Simple())) {
                if (cb.dropped)
                    CloseUp(cb, true);
                else
                    Drop(cb);
            }
            return 0;
        }
        case WM_COMMAND: {
            HWND from = reinterpret_cast<HWND>(lp);
            // Only the edit's notifications count here. The end of a drop is reported through
            // ComboListEnded instead.
            if (from != cb.edit || !cb.edit) return 0;
            switch (HIWORD(wp)) {
                case EN_SETFOCUS:
                    Focus(cb, true);
                    break;
                case EN_KILLFOCUS:
                    Focus(cb, false);
                    break;
                case EN_UPDATE:
                    if (!cb.settingText) Notify(cb, CBN_EDITUPDATE);
                    break;
                case EN_CHANGE:
                    if (!cb.settingText) {
                        Notify(cb, CBN_EDITCHANGE);
                        // While the list is down it follows what is typed.
                        if (cb.dropped && HasStrings(cb)) {
                            int len = GetWindowTextLengthW(cb.edit);
                            std::u16string text(static_cast<size_t>(len) + 1, u'\0');
                            GetWindowTextW(cb.edit, text.data(), len + 1);
                            LRESULT i = ToList(cb, LB_FINDSTRING, static_cast<WPARAM>(-1),
                                               reinterpret_cast<LPARAM>(text.c_str()));
                            // Moves the list's selection but leaves `committed` and the typed text
                            // alone. A later choice therefore still counts as a change, and a
                            // cancel goes back.
                            if (i >= 0) ToList(cb, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
                        }
                    }
                    break;
            }
            return 0;
        }
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
            // The combo box's parts take their colours from its parent.
            if (HWND parent = GetParent(hwnd)) return Send(parent, msg, wp, lp);
            return DefWindowProcW(hwnd, msg, wp, lp);
        case WM_SETTEXT:
            if (cb.edit) return Send(cb.edit, msg, wp, lp);
            {
                // Without an edit there is no free text: setting the text selects the item that
                // matches it in full, or fails.
                LRESULT i = ToList(cb, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lp);
                if (i < 0) return CB_ERR;
                SetCurSel(cb, static_cast<WPARAM>(i));
                return TRUE;
            }
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH: {
            if (cb.edit) return Send(cb.edit, msg, wp, lp);
            int cur = Cur(cb);
            // A drop-down list reports its selected item as the window text, and an empty text
            // when there is none.
            std::u16string text = cur >= 0 && HasStrings(cb) ? ItemText(cb, cur) : u"";
            if (msg == WM_GETTEXTLENGTH) return static_cast<LRESULT>(text.size());
            return CopyOut(text, reinterpret_cast<LPWSTR>(lp), static_cast<int>(wp));
        }

        case CB_ADDSTRING:
            return ToList(cb, LB_ADDSTRING, wp, lp);
        case CB_INSERTSTRING:
            return ToList(cb, LB_INSERTSTRING, wp, lp);
        case CB_DELETESTRING: {
            int before = Cur(cb);
            LRESULT r = ToList(cb, LB_DELETESTRING, wp, lp);
            // The field is redrawn only when the deletion moved or cleared the selection.
            if (r >= 0 && Cur(cb) != before) ShowSelection(cb);
            cb.committed = Cur(cb);
            return r;
        }
        case CB_RESETCONTENT:
            ToList(cb, LB_RESETCONTENT, 0, 0);
            cb.committed = -1;
            ShowSelection(cb);
            return CB_OKAY;
        case CB_GETCOUNT:
            return ToList(cb, LB_GETCOUNT, 0, 0);
        case CB_GETCURSEL:
            return ToList(cb, LB_GETCURSEL, 0, 0);
        case CB_SETCURSEL:
            return SetCurSel(cb, wp);
        case CB_GETLBTEXT:
            return ToList(cb, LB_GETTEXT, wp, lp);
        case CB_GETLBTEXTLEN:
            return ToList(cb, LB_GETTEXTLEN, wp, lp);
        case CB_FINDSTRING:
            return ToList(cb, LB_FINDSTRING, wp, lp);
        case CB_FINDSTRINGEXACT:
            return ToList(cb, LB_FINDSTRINGEXACT, wp, lp);
        case CB_SELECTSTRING: {
            // Searches first, so that a failed search leaves the selection unchanged.
            LRESULT i = ToList(cb, LB_FINDSTRING, wp, lp);
            if (i < 0) return CB_ERR;
            SetCurSel(cb, static_cast<WPARAM>(i));
            return i;
        }
        case CB_GETITEMDATA:
            return ToList(cb, LB_GETITEMDATA, wp, 0);
        case CB_SETITEMDATA:
            return ToList(cb, LB_SETITEMDATA, wp, lp);
        case CB_GETTOPINDEX:
            return ToList(cb, LB_GETTOPINDEX, 0, 0);
        case CB_SETTOPINDEX:
            return ToList(cb, LB_SETTOPINDEX, wp, 0) < 0 ? CB_ERR : CB_OKAY;
        case CB_SHOWDROPDOWN:
            if (wp)
                Drop(cb);
            else
                CloseUp(cb, false);
            return TRUE;
        case CB_GETDROPPEDSTATE:
            return cb.dropped ? TRUE : FALSE;
        case CB_GETDROPPEDCONTROLRECT:
            if (!lp) return CB_ERR;
            *reinterpret_cast<RECT*>(lp) = DroppedRect(cb);
            return TRUE;
        case CB_GETITEMHEIGHT: {
            int i = static_cast<int>(static_cast<INT_PTR>(wp));
            // Index -1 means the selection field. The 2 pixels added when it was set come off
            // again: setting 20 stores 22 and reads back 20.
            if (i == -1) return cb.fieldHeight - 2;
            return ToList(cb, LB_GETITEMHEIGHT, wp, 0);
        }
        case CB_SETITEMHEIGHT: {
            int i = static_cast<int>(static_cast<INT_PTR>(wp));
            int h = static_cast<int>(static_cast<INT_PTR>(lp));
            if (h <= 0 || h > 255) return CB_ERR;
            if (i == -1) {
                cb.fieldHeight = h + 2;
                Layout(cb);
                InvalidateRect(hwnd, nullptr, TRUE);
                return CB_OKAY;
            }
            return ToList(cb, LB_SETITEMHEIGHT, wp, lp);
        }
        case CB_LIMITTEXT:
            if (cb.edit) Send(cb.edit, EM_LIMITTEXT, wp, 0);
            return TRUE;
        case CB_GETEDITSEL: {
            if (!cb.edit) return CB_ERR;
            DWORD start = 0, end = 0;
            // Read into locals, because either of the caller's pointers may be null.
            LRESULT r = Send(cb.edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                             reinterpret_cast<LPARAM>(&end));
            if (wp) *reinterpret_cast<DWORD*>(wp) = start;
            if (lp) *reinterpret_cast<DWORD*>(lp) = end;
            return r;
        }
        case CB_SETEDITSEL:
            if (!cb.edit) return CB_ERR;
            // The two halves are signed, so 0xFFFF arrives as -1, which EM_SETSEL treats
            // specially.
            Send(cb.edit, EM_SETSEL, static_cast<WPARAM>(static_cast<SHORT>(LOWORD(lp))),
                 static_cast<LPARAM>(static_cast<SHORT>(HIWORD(lp))));
            return TRUE;
        case CB_SETEXTENDEDUI:
            cb.extendedUI = wp != 0;
            return CB_OKAY;
        case CB_GETEXTENDEDUI:
            return cb.extendedUI ? TRUE : FALSE;
        case CB_GETLOCALE:
            return ToList(cb, LB_GETLOCALE, 0, 0);
        case CB_INITSTORAGE:
            return ToList(cb, LB_INITSTORAGE, wp, lp);
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

// Manages the life of the record and passes everything else to Handle.
LRESULT CALLBACK ComboWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* cb = new Combo;
        cb->self = hwnd;
        cb->style = static_cast<DWORD>(reinterpret_cast<CREATESTRUCTW*>(lp)->style);
        // Without owner drawing a combo box always keeps strings.
        if (!(cb->style & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)))
            cb->style |= CBS_HASSTRINGS;
        // Scroll bar styles are meant for the list; the combo box itself has no bars.
        SetWindowLongW(hwnd, GWL_STYLE,
                       GetWindowLongW(hwnd, GWL_STYLE) & ~(WS_VSCROLL | WS_HSCROLL));
        // Stored before the default handling, so that messages sent from here on find the record.
        SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(cb));
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    Combo* cb = Get(hwnd);
    if (msg == WM_NCDESTROY) {
        // Cleared before the record is deleted, so a late message finds null and not freed memory.
        SetWindowLongPtrW(hwnd, 0, 0);
        delete cb;
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    // A window can get messages before WM_NCCREATE; they have no record to work on.
    if (!cb) return DefWindowProcW(hwnd, msg, wp, lp);
    try {
        return Handle(*cb, msg, wp, lp);
    } catch (...) {
        // An exception must not travel through the window system's caller, so a failed allocation,
        // for example, becomes an error result.
        return CB_ERRSPACE;
    }
}

// The ANSI entry: converts the string messages of combo boxes with strings.
LRESULT CALLBACK ComboWndProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Combo* cb = Get(hwnd);
    // Without strings, lParam is an item value, not a pointer, and must not be converted.
    bool strings = cb && HasStrings(*cb);
    switch (msg) {
        case CB_ADDSTRING:
        case CB_INSERTSTRING:
        case CB_FINDSTRING:
        case CB_FINDSTRINGEXACT:
        case CB_SELECTSTRING: {
            if (!strings) break;
            std::u16string text = Wide(reinterpret_cast<LPCSTR>(lp));
            // The converted text is a local that lives until this synchronous call returns.
            return ComboWndProc(hwnd, msg, wp, reinterpret_cast<LPARAM>(text.c_str()));
        }
        case CB_GETLBTEXT:
        case CB_GETLBTEXTLEN: {
            if (!strings) break;
            // Even the length message fetches the text, because the ANSI length may differ from
            // the UTF-16 length.
            LRESULT len = ComboWndProc(hwnd, CB_GETLBTEXTLEN, wp, 0);
            if (len == CB_ERR) return CB_ERR;
            std::u16string text(static_cast<size_t>(len) + 1, u'\0');
            ComboWndProc(hwnd, CB_GETLBTEXT, wp, reinterpret_cast<LPARAM>(text.data()));
            text.resize(static_cast<size_t>(len));
            std::string ansi = Ansi(text);
            // The caller's buffer has to hold the ANSI text and its terminator; no size comes with
            // the message.
            if (msg == CB_GETLBTEXT)
                std::memcpy(reinterpret_cast<char*>(lp), ansi.c_str(), ansi.size() + 1);
            return static_cast<LRESULT>(ansi.size());
        }
        default:
            break;
    }
    // The other messages, and the ones above for combo boxes without strings, go through the
    // general conversion.
    return CallConverted(ComboWndProc, true, hwnd, msg, wp, lp);
}

// Registers the class during static initialisation. The window extra bytes are the size of one
// pointer, the slot at offset 0 where the Combo record is kept.
const bool registered = AddSystemClass({u"ComboBox", ComboWndProc, CS_DBLCLKS | CS_PARENTDC,
                                        static_cast<int>(sizeof(void*)), 0x0085,
                                        MAKEINTRESOURCEW(32512), nullptr, ComboWndProcA});

}  // namespace

// Lets the list report that the drop ended, by a choice or a cancel. Nothing happens if the record
// is gone or the list is already up.
void ComboListEnded(HWND combo, bool chosen) {
    if (Combo* cb = Get(combo)) CloseUp(*cb, chosen);
}

}  // namespace zel::user
