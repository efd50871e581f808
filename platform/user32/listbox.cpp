// The LISTBOX control: a scrolling column of items (strings or owner-drawn), with single,
// multiple or extended selection, and the drop-down list of a combo box ("ComboLBox").
#include "listbox.h"

#include <algorithm>
#include <cstring>

namespace zel::user {

namespace {

// WM_TIMER compares wParam with this id, so timers set on the window by others do not scroll the
// list.
constexpr UINT_PTR kScrollTimer = 1;
constexpr UINT kScrollInterval = 100;  // ms between steps of the drag auto-scroll
// WM_GETDLGCODE answers, kept local to this control.
constexpr LRESULT kWantArrows = 0x0001, kWantChars = 0x0080;

// One row. A list with strings keeps the LPARAM it was given as text and leaves data at 0 until
// LB_SETITEMDATA; a list without strings keeps the LPARAM itself in data.
struct Item {
    std::u16string text;
    ULONG_PTR data = 0;
    bool selected = false;
    UINT height = 0;  // owner-drawn variable items only
};

// The state of one list box. It is allocated at WM_NCCREATE, reached through the window's extra
// bytes and freed at WM_NCDESTROY. The indices here refer to items, so whatever inserts or removes
// rows must adjust them too.
struct ListBox {
    HWND self = nullptr;
    HWND combo = nullptr;  // the combo box this list drops from
    // Copied once from the creation parameters; a later change of the window's style does not
    // reach it.
    DWORD style = 0;
    std::vector<Item> items;
    // SetCur keeps this in step with Item::selected, so that a single-selection list has at most
    // one marked item. Multiple and extended lists record their selection in the items alone.
    int cur = -1;     // the selection of a single-selection list
    int caret = 0;    // the item with the focus rectangle
    int anchor = -1;  // where extended and range selections start
    int top = 0;
    int itemHeight = 16;
    HFONT font = nullptr;
    bool focused = false;
    // While this is false, Invalidate does nothing; WM_SETREDRAW repaints the whole list when it
    // turns drawing on again.
    bool redraw = true;
    bool tracking = false;  // left button held since a press in the list
    // Set while ApplyIntegralHeight resizes the window, so that the WM_SIZE this causes does not
    // resize it again.
    bool inSize = false;
    int lastY = 0;          // mouse position while tracking, for the auto-scroll
    std::vector<int> tabs;  // tab stops in pixels

    bool Single() const { return !(style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)); }
    bool Extended() const { return (style & LBS_EXTENDEDSEL) != 0; }
    bool OwnerDraw() const { return (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
    bool Variable() const { return (style & LBS_OWNERDRAWVARIABLE) != 0; }
    // A list that is not owner-drawn always has strings; an owner-drawn one has them only with
    // LBS_HASSTRINGS. This decides whether an LPARAM is read as a text pointer or as plain data.
    bool HasStrings() const { return !OwnerDraw() || (style & LBS_HASSTRINGS); }
    int Count() const { return static_cast<int>(items.size()); }
    bool Valid(int i) const { return i >= 0 && i < Count(); }
};

// The pointer is null before WM_NCCREATE and after WM_NCDESTROY, and callers have to check for
// that.
ListBox* Get(HWND hwnd) {
    return reinterpret_cast<ListBox*>(GetWindowLongPtrW(hwnd, 0));
}

// Where notifications and owner-draw requests go: the parent, or the combo's parent.
HWND Owner(const ListBox& lb) {
    return GetParent(lb.combo ? lb.combo : lb.self);
}
// In a drop-down list the owner sees the combo's id and, through CtlType, ODT_COMBOBOX, so its
// draw and measure handlers treat list and combo as one control.
UINT CtlId(const ListBox& lb) {
    return static_cast<UINT>(GetDlgCtrlID(lb.combo ? lb.combo : lb.self));
}
UINT CtlType(const ListBox& lb) {
    return lb.combo ? ODT_COMBOBOX : ODT_LISTBOX;
}

void Notify(const ListBox& lb, int code) {
    if (lb.combo) return;  // the combo box reports for its list itself
    // Only these three codes depend on LBS_NOTIFY; the focus notifications go out without it.
    if ((code == LBN_SELCHANGE || code == LBN_DBLCLK || code == LBN_SELCANCEL) &&
        !(lb.style & LBS_NOTIFY))
        return;
    if (HWND owner = Owner(lb))
        Send(owner, WM_COMMAND, MAKEWPARAM(CtlId(lb), code), reinterpret_cast<LPARAM>(lb.self));
}

int ClientHeight(const ListBox& lb) {
    RECT rc;
    GetClientRect(lb.self, &rc);
    return rc.bottom - rc.top;
}

// Rows of a variable list have their own heights. An index outside the items falls back to the
// common height, which gives LB_GETITEMRECT a usable row for index 0 of an empty list.
int HeightOf(const ListBox& lb, int i) {
    if (lb.Variable() && lb.Valid(i)) return static_cast<int>(lb.items[i].height);
    return lb.itemHeight;
}

// How many items fit fully from the top item (at least one).
int PageSize(const ListBox& lb) {
    int h = ClientHeight(lb);
    // An owner can answer WM_MEASUREITEM with 0, so the divisor is held at 1 or more.
    if (!lb.Variable()) return std::max(1, h / std::max(1, lb.itemHeight));
    // The count stops at the last item, so near the end of a variable list the page is shorter
    // than the window could hold.
    int n = 0, y = 0;
    for (int i = lb.top; i < lb.Count(); ++i) {
        y += HeightOf(lb, i);
        if (y > h) break;
        ++n;
    }
    return std::max(1, n);
}

// The highest top index that still fills the window.
int MaxTop(const ListBox& lb) {
    int h = ClientHeight(lb);
    if (!lb.Variable()) {
        int page = std::max(1, h / std::max(1, lb.itemHeight));
        return std::max(0, lb.Count() - page);
    }
    int y = 0;
    // Adds up heights from the last item backwards until they overflow the window; the top is then
    // the item after the one that did not fit. If the last item alone is too tall, the min keeps
    // the result at that item.
    for (int i = lb.Count() - 1; i >= 0; --i) {
        y += HeightOf(lb, i);
        if (y > h) return std::min(lb.Count() - 1, i + 1);
    }
    return 0;
}

// The row in client coordinates, relative to the top item. Items scrolled off above get negative
// positions: item 2 with top 5 and a height of 16 starts at -48.
RECT ItemRect(const ListBox& lb, int i) {
    RECT client;
    GetClientRect(lb.self, &client);
    int y = 0;
    if (!lb.Variable()) {
        y = (i - lb.top) * lb.itemHeight;
    } else if (i >= lb.top) {
        for (int k = lb.top; k < i; ++k) y += HeightOf(lb, k);
    } else {
        for (int k = i; k < lb.top; ++k) y -= HeightOf(lb, k);
    }
    return RECT{0, y, client.right, y + HeightOf(lb, i)};
}

// The item under a client y coordinate, clamped to the items shown; -1 when empty.
int ItemAtY(const ListBox& lb, int y) {
    if (lb.items.empty()) return -1;
    // A point above the client area means the item just before the top one, which is what lets a
    // pointer there lead upwards.
    if (y < 0) return std::max(0, lb.top - 1);
    int top = 0;
    for (int i = lb.top; i < lb.Count(); ++i) {
        int h = HeightOf(lb, i);
        if (y < top + h) return i;
        top += h;
    }
    return lb.Count() - 1;
}

void Invalidate(const ListBox& lb) {
    if (lb.redraw) InvalidateRect(lb.self, nullptr, TRUE);
}

// Keeps the scroll bar's range and position in step with the items and the top index.
void UpdateScroll(ListBox& lb) {
    if (!(lb.style & WS_VSCROLL)) return;  // the bar itself comes and goes with the range
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    if (lb.style & LBS_DISABLENOSCROLL) si.fMask |= SIF_DISABLENOSCROLL;
    si.nMin = 0;
    // The range includes nMax and the thumb can go no further than nMax - nPage + 1, which matches
    // MaxTop: 20 items with a page of 6 give nMax 19 and a last position of 14.
    si.nMax = std::max(0, lb.Count() - 1);
    si.nPage = static_cast<UINT>(
        lb.Variable() ? PageSize(lb) : std::max(1, ClientHeight(lb) / std::max(1, lb.itemHeight)));
    si.nPos = lb.top;
    SetScrollInfo(lb.self, SB_VERT, &si, lb.redraw);
}

// The way scrolling changes the top index: it clamps, then updates the bar and repaints only if
// the index really changed. Code that changes the item count or heights clamps lb.top itself and
// repaints anyway.
void SetTop(ListBox& lb, int top) {
    top = std::clamp(top, 0, MaxTop(lb));
    if (top == lb.top) return;
    lb.top = top;
    UpdateScroll(lb);
    Invalidate(lb);
}

// Scrolls the least distance that shows item i whole.
void ShowItem(ListBox& lb, int i) {
    if (!lb.Valid(i)) return;
    if (i < lb.top) {
        SetTop(lb, i);
        return;
    }
    int h = ClientHeight(lb);
    // Tries later tops until the rows from there to i fit. With a window of 10 equal rows and top
    // 5, showing item 15 moves the top to 6. An item taller than the window ends up as the top
    // itself.
    int top = lb.top;
    while (top < i) {
        int bottom = 0;
        for (int k = top; k <= i; ++k) bottom += HeightOf(lb, k);
        if (bottom <= h) break;
        ++top;
    }
    SetTop(lb, top);
}

// Sets row height and default tab stops from the current font. The old font goes back into the DC
// before it is released.
void MeasureFont(ListBox& lb) {
    HDC hdc = GetDC(lb.self);
    HGDIOBJ old = SelectObject(hdc, lb.font ? lb.font : GetStockObject(SYSTEM_FONT));
    TEXTMETRICW tm{};
    GetTextMetricsW(hdc, &tm);
    SelectObject(hdc, old);
    ReleaseDC(lb.self, hdc);
    lb.itemHeight = std::max<int>(1, tm.tmHeight);
    // Default tab stops every 32 dialog units (eight average characters).
    lb.tabs.clear();
    int unit = std::max<int>(1, tm.tmAveCharWidth) * 8;
    for (int x = unit; x < 4096; x += unit) lb.tabs.push_back(x);
}

// Asks the owner for a row height, offering the current lb.itemHeight as the default. Without an
// owner, or if the owner leaves the field alone, that default is the answer.
UINT Measure(const ListBox& lb, int index, ULONG_PTR data) {
    MEASUREITEMSTRUCT mis{
        CtlType(lb), CtlId(lb), static_cast<UINT>(index), 0, static_cast<UINT>(lb.itemHeight),
        data};
    if (HWND owner = Owner(lb))
        Send(owner, WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
    return mis.itemHeight;
}

// Where a new item goes in a sorted list: after the items that do not sort after it.
int SortedPosition(const ListBox& lb, const Item& item) {
    int lo = 0, hi = lb.Count();
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        int order;
        if (lb.HasStrings()) {
            order = lstrcmpiW(lb.items[mid].text.c_str(), item.text.c_str());
        } else {
            COMPAREITEMSTRUCT cis{CtlType(lb),
                                  CtlId(lb),
                                  lb.combo ? lb.combo : lb.self,
                                  static_cast<UINT>(mid),
                                  lb.items[mid].data,
                                  static_cast<UINT>(-1),
                                  item.data,
                                  GetUserDefaultLCID()};
            HWND owner = Owner(lb);
            // The owner compares the existing item, passed first, with the new one, passed as
            // index -1 since it has no place yet. Without an owner all items count as equal and
            // the new one goes to the end.
            order = owner ? static_cast<int>(Send(owner, WM_COMPAREITEM, cis.CtlID,
                                                  reinterpret_cast<LPARAM>(&cis)))
                          : 0;
        }
        if (order > 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Index -1 appends, and a sorted insert ignores the index. Returns the final index or LB_ERR. The
// position is settled before measuring because WM_MEASUREITEM reports it to the owner.
LRESULT Insert(ListBox& lb, int index, LPARAM lp, bool sorted) {
    if (index < -1 || index > lb.Count()) return LB_ERR;
    Item item;
    if (lb.HasStrings())
        item.text = Wide(reinterpret_cast<LPCWSTR>(lp));
    else
        item.data = static_cast<ULONG_PTR>(lp);
    if (sorted)
        index = SortedPosition(lb, item);
    else if (index == -1)
        index = lb.Count();
    if (lb.Variable()) item.height = Measure(lb, index, item.data);
    lb.items.insert(lb.items.begin() + index, std::move(item));
    // Indices at or after the new item move down by one.
    if (lb.cur >= index) ++lb.cur;
    // An unset value of -1 is below every index and so stays unset.
    if (lb.anchor >= index) ++lb.anchor;
    // The first item of an empty list goes in at 0, where the caret already is; moving the caret
    // then would put it past the end.
    if (lb.caret >= index && lb.Count() > 1) ++lb.caret;
    UpdateScroll(lb);
    Invalidate(lb);
    return index;
}

// Lets the owner free what it attached to a row. Plain string lists send this only for rows with
// non-zero data. Callers send it before removing the row, so index and data still match.
void SendDeleteItem(const ListBox& lb, int i) {
    const Item& item = lb.items[i];
    if (!lb.OwnerDraw() && !item.data) return;
    DELETEITEMSTRUCT dis{CtlType(lb), CtlId(lb), static_cast<UINT>(i),
                         lb.combo ? lb.combo : lb.self, item.data};
    if (HWND owner = Owner(lb))
        Send(owner, WM_DELETEITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
}

// Returns the number of items left, or LB_ERR. Indices above the removed item move down by one.
LRESULT Delete(ListBox& lb, int i) {
    if (!lb.Valid(i)) return LB_ERR;
    SendDeleteItem(lb, i);
    lb.items.erase(lb.items.begin() + i);
    auto shift = [&](int& v, int none) {
        if (v == i)
            v = none;
        else if (v > i)
            --v;
    };
    shift(lb.cur, -1);
    shift(lb.anchor, -1);
    // If the caret's own item goes, the caret stays in place on the item that moved up, or on the
    // new last one. Deleting item 4 of 5 leaves it at 3, and an emptied list leaves it at 0.
    shift(lb.caret, std::min(i, std::max(0, lb.Count() - 1)));
    lb.top = std::clamp(lb.top, 0, MaxTop(lb));
    UpdateScroll(lb);
    Invalidate(lb);
    return lb.Count();
}

// Tells the owner about every row before the rows are dropped. WM_DESTROY uses this as well, so
// item data is released while the list window can still be named as the sender.
void Reset(ListBox& lb) {
    for (int i = 0; i < lb.Count(); ++i) SendDeleteItem(lb, i);
    lb.items.clear();
    lb.cur = lb.anchor = -1;
    lb.caret = 0;
    lb.top = 0;
    UpdateScroll(lb);
    Invalidate(lb);
}

// Single selection: selects one item (or none) and shows it.
bool SetCur(ListBox& lb, int i) {
    if (i == lb.cur) return false;
    if (lb.Valid(lb.cur)) lb.items[lb.cur].selected = false;
    lb.cur = i;
    if (lb.Valid(i)) {
        lb.items[i].selected = true;
        lb.caret = i;
        lb.anchor = i;
        ShowItem(lb, i);
    }
    Invalidate(lb);
    return true;
}

// Multiple selection: sets the state of the items first..last (inclusive, any order).
void SelectRange(ListBox& lb, int first, int last, bool on) {
    if (first > last) std::swap(first, last);
    // Ends outside the list are cut off, so a range such as 3 to 65535 runs to the last item and
    // an empty list is left alone.
    first = std::max(first, 0);
    last = std::min(last, lb.Count() - 1);
    for (int i = first; i <= last; ++i) lb.items[i].selected = on;
    Invalidate(lb);
}

void SelectOnly(ListBox& lb, int first, int last) {
    for (auto& item : lb.items) item.selected = false;
    SelectRange(lb, first, last, true);
}

void SetCaret(ListBox& lb, int i) {
    lb.caret = i;
    ShowItem(lb, i);
    Invalidate(lb);
}

// Text of an item for the ANSI and unicode getters; no-string lists hand out the item data.
LRESULT GetText(const ListBox& lb, int i, LPWSTR buffer) {
    if (!lb.Valid(i)) return LB_ERR;
    if (!lb.HasStrings()) {
        if (buffer) std::memcpy(buffer, &lb.items[i].data, sizeof(ULONG_PTR));
        return sizeof(ULONG_PTR);
    }
    const std::u16string& text = lb.items[i].text;
    if (buffer) {
        std::copy(text.begin(), text.end(), buffer);
        buffer[text.size()] = 0;
    }
    return static_cast<LRESULT>(text.size());
}

// An exact match compares the whole text, otherwise only as many characters as were searched for.
// Both ignore case.
bool Matches(const std::u16string& text, const std::u16string& what, bool exact) {
    if (exact) return lstrcmpiW(text.c_str(), what.c_str()) == 0;
    if (what.size() > text.size()) return false;
    return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, text.c_str(),
                          static_cast<int>(what.size()), what.c_str(),
                          static_cast<int>(what.size())) == CSTR_EQUAL;
}

// Searches from the item after `start` to the end, then from the beginning, once round.
LRESULT Find(const ListBox& lb, int start, LPARAM lp, bool exact) {
    int n = lb.Count();
    if (n == 0) return LB_ERR;
    if (start < 0 || start >= n) start = -1;
    std::u16string what;
    if (lb.HasStrings()) what = Wide(reinterpret_cast<LPCWSTR>(lp));
    for (int k = 1; k <= n; ++k) {
        // Tries n items and comes to the start item last: with 5 items and start 2 the order is 3,
        // 4, 0, 1, 2. A start of -1 begins with item 0.
        int i = (start + k) % n;
        bool hit = lb.HasStrings() ? Matches(lb.items[i].text, what, exact)
                                   : lb.items[i].data == static_cast<ULONG_PTR>(lp);
        if (hit) return i;
    }
    return LB_ERR;
}

// ---- painting ----

void DrawTabbed(ListBox& lb, HDC hdc, const std::u16string& text, int x, int y) {
    bool tabs = (lb.style & LBS_USETABSTOPS) != 0;
    size_t pos = 0;
    int cx = x;
    while (true) {
        size_t tab = tabs ? text.find(u'\t', pos) : std::u16string::npos;
        size_t end = tab == std::u16string::npos ? text.size() : tab;
        TextOutW(hdc, cx, y, text.c_str() + pos, static_cast<int>(end - pos));
        if (tab == std::u16string::npos) break;
        SIZE size{};
        GetTextExtentPoint32W(hdc, text.c_str() + pos, static_cast<int>(end - pos), &size);
        int reached = cx + size.cx - x;
        // Tab stops count from the start of the text. upper_bound finds the first stop strictly
        // past the text drawn: with stops at 64 and 128, a width of 64 moves on to 128. Past the
        // last stop a tab is a gap of 8 pixels.
        auto next = std::upper_bound(lb.tabs.begin(), lb.tabs.end(), reached);
        cx = x + (next != lb.tabs.end() ? *next : reached + 8);
        pos = tab + 1;
    }
}

void DrawItem(ListBox& lb, HDC hdc, int i, const RECT& rc) {
    const Item& item = lb.items[i];
    bool enabled = IsWindowEnabled(lb.self);
    bool focus = lb.focused && i == lb.caret;
    // The owner draws the row completely, including selection and focus, so nothing is added after
    // its answer.
    if (lb.OwnerDraw()) {
        UINT state = (item.selected ? ODS_SELECTED : 0) | (focus ? ODS_FOCUS : 0) |
                     (enabled ? 0 : ODS_DISABLED);
        DRAWITEMSTRUCT dis{
            CtlType(lb), CtlId(lb), static_cast<UINT>(i), ODA_DRAWENTIRE, state, lb.self, hdc,
            rc,          item.data};
        if (HWND owner = Owner(lb))
            Send(owner, WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    // The colours are put back after each row, because the next unselected row relies on those set
    // by Paint or by the owner.
    COLORREF oldText = GetTextColor(hdc), oldBk = GetBkColor(hdc);
    if (item.selected) {
        FillRect(hdc, &rc, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(hdc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        SetBkColor(hdc, GetSysColor(COLOR_HIGHLIGHT));
    } else if (!enabled) {
        SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));
    }
    DrawTabbed(lb, hdc, item.text, rc.left + 2, rc.top);
    SetTextColor(hdc, oldText);
    SetBkColor(hdc, oldBk);
    // Drawn last, so that neither the highlight nor the text covers it.
    if (focus) DrawFocusRect(hdc, &rc);
}

void Paint(ListBox& lb, HDC hdc) {
    RECT client;
    GetClientRect(lb.self, &client);
    HGDIOBJ oldFont = SelectObject(hdc, lb.font ? lb.font : GetStockObject(SYSTEM_FONT));
    HBRUSH brush = nullptr;
    // The owner may set text colours on the DC and return a background brush. Without a brush the
    // system window colours are used.
    if (HWND owner = Owner(lb))
        brush =
            reinterpret_cast<HBRUSH>(Send(owner, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(hdc),
                                          reinterpret_cast<LPARAM>(lb.self)));
    if (!brush) {
        brush = GetSysColorBrush(COLOR_WINDOW);
        SetTextColor(hdc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(hdc, GetSysColor(COLOR_WINDOW));
    }
    FillRect(hdc, &client, brush);
    // Text is drawn without its own background, so the owner's brush or the highlight shows
    // through between the letters.
    SetBkMode(hdc, TRANSPARENT);
    for (int i = lb.top; i < lb.Count(); ++i) {
        RECT rc = ItemRect(lb, i);
        // A partly visible last row is still drawn; the loop stops at the first row wholly below
        // the window.
        if (rc.top >= client.bottom) break;
        DrawItem(lb, hdc, i, rc);
    }
    // An empty list with the focus still shows where the caret is.
    if (lb.items.empty() && lb.focused && !lb.OwnerDraw()) {
        RECT rc{0, 0, client.right, lb.itemHeight};
        DrawFocusRect(hdc, &rc);
    }
    SelectObject(hdc, oldFont);
}

// ---- input ----

// Moves the caret to item i as a key or a click would, with the modifier keys given.
void MoveTo(ListBox& lb, int i, bool shift, bool ctrl, bool fromMouse) {
    if (!lb.Valid(i)) return;
    if (lb.style & LBS_NOSEL) {
        SetCaret(lb, i);
        return;
    }
    if (lb.Single()) {
        lb.caret = i;
        bool changed = SetCur(lb, i);
        // SetCur returns early when the item is already selected, so this call is what brings it
        // back into view after scrolling.
        ShowItem(lb, i);
        if (changed) Notify(lb, LBN_SELCHANGE);
        return;
    }
    if (!lb.Extended()) {  // multiple selection: a click toggles, a key only moves
        if (fromMouse) {
            lb.items[i].selected = !lb.items[i].selected;
            lb.anchor = i;
        }
        SetCaret(lb, i);
        Notify(lb, LBN_SELCHANGE);
        return;
    }
    if (shift) {
        // A range needs a fixed end. Without a valid anchor the old caret serves, so this must
        // come before SetCaret moves it.
        if (!lb.Valid(lb.anchor)) lb.anchor = lb.Valid(lb.caret) ? lb.caret : i;
        // Ctrl+Shift gives the range the anchor's own state and leaves other items alone; Shift
        // alone clears everything outside the range. With the anchor at 2, Shift and item 5 select
        // exactly 2 to 5.
        if (ctrl)
            SelectRange(lb, lb.anchor, i, lb.items[lb.anchor].selected);
        else
            SelectOnly(lb, lb.anchor, i);
    } else if (ctrl) {
        if (fromMouse) {
            lb.items[i].selected = !lb.items[i].selected;
            lb.anchor = i;
        }
    } else {
        SelectOnly(lb, i, i);
        lb.anchor = i;
    }
    SetCaret(lb, i);
    Notify(lb, LBN_SELCHANGE);
}

bool KeyState(int vk) {
    return (GetKeyState(vk) & 0x8000) != 0;
}

// With LBS_WANTKEYBOARDINPUT the owner answers first: -2 or less means it handled the key, -1 asks
// for the normal action, and 0 or more names the item to move to.
void KeyDown(ListBox& lb, WPARAM vk) {
    if (lb.style & LBS_WANTKEYBOARDINPUT) {
        HWND owner = Owner(lb);
        LRESULT r = owner ? Send(owner, WM_VKEYTOITEM, MAKEWPARAM(vk, lb.caret),
                                 reinterpret_cast<LPARAM>(lb.self))
                          : -1;
        if (r <= -2) return;
        if (r >= 0) {
            // An answer past the end means the last item. In an empty list it becomes -1, which
            // MoveTo ignores.
            MoveTo(lb, static_cast<int>(std::min<LRESULT>(r, lb.Count() - 1)), false, false, false);
            return;
        }
    }
    if (lb.items.empty()) return;
    bool shift = KeyState(VK_SHIFT), ctrl = KeyState(VK_CONTROL);
    int caret = lb.Valid(lb.caret) ? lb.caret : 0;
    int page = PageSize(lb);
    int target;
    switch (vk) {
        case VK_UP:
        case VK_LEFT:
            target = caret - 1;
            break;
        case VK_DOWN:
        case VK_RIGHT:
            target = caret + 1;
            break;
        case VK_PRIOR:
            // A page step is one row short of the page, so one row stays in sight: with 10 rows,
            // Page Down from item 0 goes to 9. The max keeps a one-row list moving.
            target = caret - std::max(1, page - 1);
            break;
        case VK_NEXT:
            target = caret + std::max(1, page - 1);
            break;
        case VK_HOME:
            target = 0;
            break;
        case VK_END:
            target = lb.Count() - 1;
            break;
        case VK_SPACE:
            // Space has nothing to do in a single-selection list, where the caret's item is
            // selected as the caret moves. In an extended list without Ctrl it acts like a click;
            // otherwise it toggles the caret's item.
            if (lb.Single() || (lb.style & LBS_NOSEL)) return;
            if (lb.Extended() && !ctrl) {
                MoveTo(lb, caret, shift, false, true);
            } else {
                lb.items[caret].selected = !lb.items[caret].selected;
                lb.anchor = caret;
                Invalidate(lb);
                Notify(lb, LBN_SELCHANGE);
            }
            return;
        default:
            return;
    }
    target = std::clamp(target, 0, lb.Count() - 1);
    MoveTo(lb, target, shift, ctrl, false);
}

void Char(ListBox& lb, WPARAM ch) {
    if ((lb.style & LBS_WANTKEYBOARDINPUT) && !lb.HasStrings()) {
        HWND owner = Owner(lb);
        LRESULT r = owner ? Send(owner, WM_CHARTOITEM, MAKEWPARAM(ch, lb.caret),
                                 reinterpret_cast<LPARAM>(lb.self))
                          : -1;
        if (r >= 0)
            MoveTo(lb, static_cast<int>(std::min<LRESULT>(r, lb.Count() - 1)), false, false, false);
        return;
    }
    // Control characters start no search. Space is left out for multiple selection because KeyDown
    // has already used it to change the selection.
    if (!lb.HasStrings() || ch < 0x20 || (ch == u' ' && !lb.Single())) return;
    std::u16string prefix(1, static_cast<char16_t>(ch));
    // The search starts after the caret, so typing the same letter again steps through the items
    // that begin with it and then wraps round.
    LRESULT i = Find(lb, lb.caret, reinterpret_cast<LPARAM>(prefix.c_str()), false);
    if (i != LB_ERR) MoveTo(lb, static_cast<int>(i), false, false, false);
}

void ButtonDown(ListBox& lb, int x, int y, WPARAM keys, bool dbl) {
    if (lb.combo) {
        RECT client;
        GetClientRect(lb.self, &client);
        // Presses beyond the client area reach the list while it has the mouse capture; they close
        // the drop-down without accepting an item.
        if (x < client.left || x >= client.right || y < client.top || y >= client.bottom) {
            ComboListEnded(lb.combo, false);
            return;
        }
        lb.tracking = true;
        // SetCur and not MoveTo: pressing in a dropped list only marks the item, and ButtonUp is
        // what accepts it.
        SetCur(lb, ItemAtY(lb, y));
        return;
    }
    if (GetFocus() != lb.self) SetFocus(lb.self);
    if (!IsWindow(lb.self)) return;
    int i = ItemAtY(lb, y);
    if (i < 0) return;
    bool shift = (keys & MK_SHIFT) != 0, ctrl = (keys & MK_CONTROL) != 0;
    // The second press of a double click must not toggle off an item that the first press has just
    // selected in a multiple-selection list. In a single-selection list the repeat is harmless, as
    // SetCur sees no change.
    if (!dbl || !lb.items[i].selected || lb.Single()) MoveTo(lb, i, shift, ctrl, true);
    lb.tracking = true;
    lb.lastY = y;
    // The capture keeps moves and the release coming when the pointer leaves the window, which the
    // auto-scroll depends on.
    SetCapture(lb.self);
    if (dbl) Notify(lb, LBN_DBLCLK);
}

// One step of selection tracking while the button is held: follows the pointer, scrolling
// when it is above or below the items.
void Track(ListBox& lb, int y) {
    lb.lastY = y;
    int h = ClientHeight(lb);
    bool outside = y < 0 || y >= h;
    if (outside) {
        // The timer takes over outside the list, since a pointer held still sends no moves.
        // Setting the same id again replaces the running timer, so further moves do not add more;
        // lastY tells AutoScroll which way to go.
        SetTimer(lb.self, kScrollTimer, kScrollInterval, nullptr);
        return;
    }
    KillTimer(lb.self, kScrollTimer);
    int i = ItemAtY(lb, y);
    if (i < 0 || (lb.style & LBS_NOSEL)) return;
    if (lb.combo) {
        SetCur(lb, i);
    } else if (lb.Single()) {
        MoveTo(lb, i, false, false, false);
    } else if (lb.Extended() && i != lb.caret) {
        // Dragging is a Shift move: the range runs from the anchor set by the press to the current
        // item, and Ctrl keeps the other items. The caret test avoids repeating the work and the
        // notification for each small move within one row.
        MoveTo(lb, i, true, KeyState(VK_CONTROL), false);
    }
}

// A timer step while the pointer is held outside: goes one item past the visible edge. With top 5
// and a page of 10 the target is 15 and the top becomes 6.
void AutoScroll(ListBox& lb) {
    if (!lb.tracking || lb.items.empty()) {
        KillTimer(lb.self, kScrollTimer);
        return;
    }
    int h = ClientHeight(lb);
    int target;
    if (lb.lastY < 0)
        target = std::max(0, lb.top - 1);
    else if (lb.lastY >= h)
        target = std::min(lb.Count() - 1, lb.top + PageSize(lb));
    else
        return;
    if (lb.combo || (lb.style & LBS_NOSEL) || !lb.Single()) {
        ShowItem(lb, target);
        if (lb.combo)
            SetCur(lb, target);
        else if (lb.Extended())
            MoveTo(lb, target, true, KeyState(VK_CONTROL), false);
        else
            SetCaret(lb, target);
    } else {
        MoveTo(lb, target, false, false, false);
    }
}

void ButtonUp(ListBox& lb, int x, int y) {
    if (!lb.tracking && !lb.combo) return;
    bool was = lb.tracking;
    lb.tracking = false;
    KillTimer(lb.self, kScrollTimer);
    if (lb.combo) {
        RECT client;
        GetClientRect(lb.self, &client);
        bool inside = x >= 0 && x < client.right && y >= 0 && y < client.bottom;
        // Letting go over the list accepts the marked item. Outside it, or with nothing marked,
        // the list stays open.
        if (inside && lb.Valid(lb.cur)) ComboListEnded(lb.combo, true);
        (void)was;
        return;
    }
    // tracking is already false here, so the WM_CAPTURECHANGED this causes finds nothing left to
    // end.
    if (GetCapture() == lb.self) ReleaseCapture();
}

// Shrinks the window so that no row is cut off at the bottom: a client height of 100 with rows of
// 16 leaves 4 over, and the window becomes 4 lower for 6 whole rows. A window no taller than one
// row is left alone.
void ApplyIntegralHeight(ListBox& lb) {
    if ((lb.style & LBS_NOINTEGRALHEIGHT) || lb.Variable() || lb.inSize) return;
    int h = ClientHeight(lb);
    int rem = h % std::max(1, lb.itemHeight);
    if (rem == 0 || h <= lb.itemHeight) return;
    RECT rc;
    GetWindowRect(lb.self, &rc);
    lb.inSize = true;
    SetWindowPos(lb.self, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top - rem,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    lb.inSize = false;
}

void Create(ListBox& lb, const CREATESTRUCTW* cs) {
    // Must come first: Owner, CtlId and CtlType look at lb.combo, and Measure below uses all
    // three.
    if (lb.style & LBS_COMBOBOX) lb.combo = static_cast<HWND>(cs->lpCreateParams);
    if (lb.style & LBS_NOREDRAW) lb.redraw = false;
    MeasureFont(lb);
    // A fixed owner-drawn list is measured once for all rows, after MeasureFont has supplied the
    // default that is offered to the owner.
    if (lb.style & LBS_OWNERDRAWFIXED) lb.itemHeight = static_cast<int>(Measure(lb, 0, 0));
    ApplyIntegralHeight(lb);
    UpdateScroll(lb);
}

LRESULT Scroll(ListBox& lb, WPARAM wp) {
    // Page steps overlap by one row, as with Page Up and Page Down. SetTop clamps every target, so
    // steps past either end need no check here.
    int page = PageSize(lb);
    switch (LOWORD(wp)) {
        case SB_LINEUP:
            SetTop(lb, lb.top - 1);
            break;
        case SB_LINEDOWN:
            SetTop(lb, lb.top + 1);
            break;
        case SB_PAGEUP:
            SetTop(lb, lb.top - std::max(1, page - 1));
            break;
        case SB_PAGEDOWN:
            SetTop(lb, lb.top + std::max(1, page - 1));
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            SetTop(lb, static_cast<int>(HIWORD(wp)));
            break;
        case SB_TOP:
            SetTop(lb, 0);
            break;
        case SB_BOTTOM:
            SetTop(lb, MaxTop(lb));
            break;
    }
    return 0;
}

// Dispatches the messages of a live list. index is wp read as a signed number, so that the -1 used
// by several LB_ messages survives.
LRESULT Handle(ListBox& lb, UINT msg, WPARAM wp, LPARAM lp) {
    HWND hwnd = lb.self;
    int index = static_cast<int>(static_cast<INT_PTR>(wp));
    switch (msg) {
        case WM_CREATE:
            Create(lb, reinterpret_cast<CREATESTRUCTW*>(lp));
            return 0;
        case WM_DESTROY:
            Reset(lb);
            return 0;
        case WM_SIZE:
            ApplyIntegralHeight(lb);
            // The clamp follows the resize because a taller window lowers MaxTop; otherwise blank
            // space could stay below the last item.
            lb.top = std::clamp(lb.top, 0, MaxTop(lb));
            UpdateScroll(lb);
            return 0;
        case WM_PAINT:
        case WM_PRINTCLIENT: {
            PAINTSTRUCT ps;
            // A DC in wParam is drawn on directly; only without one is a BeginPaint and EndPaint
            // pair needed.
            HDC hdc = wp ? reinterpret_cast<HDC>(wp) : BeginPaint(hwnd, &ps);
            if (hdc) Paint(lb, hdc);
            if (!wp) EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;  // painted with the item background
        case WM_SETFONT:
            lb.font = reinterpret_cast<HFONT>(wp);
            // Owner-drawn lists keep the height their owner gave them, whatever the font.
            if (!lb.OwnerDraw()) {
                MeasureFont(lb);
                ApplyIntegralHeight(lb);
            }
            if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(lb.font);
        case WM_SETREDRAW:
            lb.redraw = wp != 0;
            if (lb.redraw) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETDLGCODE:
            return kWantArrows | kWantChars;
        case WM_SETFOCUS:
            lb.focused = true;
            Invalidate(lb);
            Notify(lb, LBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            lb.focused = false;
            if (lb.tracking) {
                // Cleared before the capture is released, so the WM_CAPTURECHANGED that follows
                // does nothing more.
                lb.tracking = false;
                KillTimer(hwnd, kScrollTimer);
                if (GetCapture() == hwnd) ReleaseCapture();
            }
            Invalidate(lb);
            Notify(lb, LBN_KILLFOCUS);
            return 0;
        case WM_KEYDOWN:
            KeyDown(lb, wp);
            return 0;
        case WM_CHAR:
            Char(lb, wp);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            ButtonDown(lb, static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp)), wp,
                       msg == WM_LBUTTONDBLCLK);
            return 0;
        case WM_MOUSEMOVE:
            if (lb.tracking || (lb.combo && GetCapture() == hwnd)) {
                int x = static_cast<SHORT>(LOWORD(lp)), y = static_cast<SHORT>(HIWORD(lp));
                RECT client;
                GetClientRect(hwnd, &client);
                // A dropped list follows the pointer over it even with the button up.
                if (!lb.combo || lb.tracking ||
                    (x >= 0 && x < client.right && y >= 0 && y < client.bottom))
                    Track(lb, y);
            }
            return 0;
        case WM_LBUTTONUP:
            ButtonUp(lb, static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp)));
            return 0;
        case WM_CAPTURECHANGED:
            // Another window took the mouse in the middle of a drag, so no release will arrive and
            // the tracking has to end here.
            if (lb.tracking && !lb.combo) {
                lb.tracking = false;
                KillTimer(hwnd, kScrollTimer);
            }
            return 0;
        case WM_TIMER:
            if (wp == kScrollTimer) AutoScroll(lb);
            return 0;
        case WM_VSCROLL:
            return Scroll(lb, wp);

        case LB_ADDSTRING:
            return Insert(lb, -1, lp, (lb.style & LBS_SORT) != 0);
        case LB_INSERTSTRING:
            return Insert(lb, index, lp, false);
        case LB_DELETESTRING:
            return Delete(lb, index);
        case LB_RESETCONTENT:
            Reset(lb);
            return TRUE;
        case LB_GETCOUNT:
            return lb.Count();
        case LB_GETTEXT:
            return GetText(lb, index, reinterpret_cast<LPWSTR>(lp));
        case LB_GETTEXTLEN:
            return GetText(lb, index, nullptr);
        case LB_GETITEMDATA:
            return lb.Valid(index) ? static_cast<LRESULT>(lb.items[index].data) : LB_ERR;
        case LB_SETITEMDATA:
            if (!lb.Valid(index)) return LB_ERR;
            lb.items[index].data = static_cast<ULONG_PTR>(lp);
            return TRUE;
        case LB_GETCURSEL:
            if (lb.Single()) return lb.Valid(lb.cur) ? lb.cur : LB_ERR;
            return lb.Valid(lb.caret) ? lb.caret : LB_ERR;
        case LB_SETCURSEL:
            if (!lb.Single() || (lb.style & LBS_NOSEL)) return LB_ERR;
            if (index != -1 && !lb.Valid(index)) return LB_ERR;
            SetCur(lb, index);
            // Clearing the selection with -1 also answers LB_ERR, although it worked.
            return index == -1 ? LB_ERR : index;
        case LB_GETSEL:
            if (!lb.Valid(static_cast<int>(wp))) return LB_ERR;
            return lb.items[wp].selected ? 1 : 0;
        case LB_SETSEL: {
            int i = static_cast<int>(static_cast<INT_PTR>(lp));
            if (lb.Single() || (lb.style & LBS_NOSEL)) return LB_ERR;
            // Item -1 addresses all items at once and leaves caret and anchor alone.
            if (i == -1) {
                SelectRange(lb, 0, lb.Count() - 1, wp != 0);
                return LB_OKAY;
            }
            if (!lb.Valid(i)) return LB_ERR;
            lb.items[i].selected = wp != 0;
            if (wp) {
                lb.caret = i;
                lb.anchor = i;
            }
            Invalidate(lb);
            return LB_OKAY;
        }
        case LB_GETSELCOUNT:
            if (lb.Single()) return LB_ERR;
            return std::count_if(lb.items.begin(), lb.items.end(),
                                 [](const Item& item) { return item.selected; });
        case LB_GETSELITEMS: {
            if (lb.Single()) return LB_ERR;
            auto* out = reinterpret_cast<INT*>(lp);
            int n = 0;
            // Here index is the room in the caller's array, in entries. Copying stops when it is
            // full, and the number written is returned.
            for (int i = 0; i < lb.Count() && n < index; ++i)
                if (lb.items[i].selected) out[n++] = i;
            return n;
        }
        case LB_SELITEMRANGE:
            if (lb.Single()) return LB_ERR;
            if (lb.Count()) SelectRange(lb, LOWORD(lp), HIWORD(lp), wp != 0);
            return LB_OKAY;
        case LB_SELITEMRANGEEX: {
            if (lb.Single()) return LB_ERR;
            int first = index, last = static_cast<int>(lp);
            // A backwards range clears instead of selecting.
            if (lb.Count()) SelectRange(lb, first, last, first <= last);
            return LB_OKAY;
        }
        case LB_GETCARETINDEX:
            return lb.caret;
        case LB_SETCARETINDEX:
            if (!lb.Valid(index)) return LB_ERR;
            lb.caret = index;
            if (lp) {  // partly visible is enough
                RECT rc = ItemRect(lb, index);
                if (rc.bottom <= 0 || rc.top >= ClientHeight(lb)) ShowItem(lb, index);
            } else {
                ShowItem(lb, index);
            }
            Invalidate(lb);
            return LB_OKAY;
        case LB_GETANCHORINDEX:
            return lb.anchor;
        case LB_SETANCHORINDEX:
            if (index != -1 && !lb.Valid(index)) return LB_ERR;
            lb.anchor = index;
            return LB_OKAY;
        case LB_GETTOPINDEX:
            return lb.top;
        case LB_SETTOPINDEX:
            if (!lb.Valid(index) && !(index == 0 && lb.items.empty())) return LB_ERR;
            SetTop(lb, index);
            return LB_OKAY;
        case LB_GETITEMRECT: {
            if (!lb.Valid(index) && !(index == 0 && lb.items.empty())) return LB_ERR;
            RECT rc = ItemRect(lb, index);
            if (lp) *reinterpret_cast<RECT*>(lp) = rc;
            // Answers 1 if any part of the row is inside the window, 0 if it is scrolled out of
            // view. The rectangle is filled in either way.
            return rc.top < ClientHeight(lb) && rc.bottom > 0 ? 1 : 0;
        }
        case LB_ITEMFROMPOINT: {
            int x = static_cast<SHORT>(LOWORD(lp)), y = static_cast<SHORT>(HIWORD(lp));
            RECT client;
            GetClientRect(hwnd, &client);
            if (lb.items.empty()) return MAKELONG(0xFFFF, 1);
            int i = ItemAtY(lb, y);
            RECT rc = ItemRect(lb, i);
            // The low word names the nearest item even when the point misses it; the high word is
            // 1 for such a miss, for example in the blank space below the last row.
            bool outside = x < 0 || x >= client.right || y < 0 || y >= client.bottom ||
                           y < rc.top || y >= rc.bottom;
            return MAKELONG(i, outside ? 1 : 0);
        }
        case LB_GETITEMHEIGHT:
            if (lb.Variable()) return lb.Valid(index) ? HeightOf(lb, index) : LB_ERR;
            return lb.itemHeight;
        case LB_SETITEMHEIGHT: {
            int h = LOWORD(lp);
            if (h <= 0 || h > 255) return LB_ERR;
            if (lb.Variable()) {
                if (!lb.Valid(index)) return LB_ERR;
                lb.items[index].height = static_cast<UINT>(h);
            } else {
                lb.itemHeight = h;
            }
            // Taller or shorter rows change how many fit, so the top index and the scroll bar have
            // to be brought up to date.
            lb.top = std::clamp(lb.top, 0, MaxTop(lb));
            UpdateScroll(lb);
            Invalidate(lb);
            return LB_OKAY;
        }
        case LB_FINDSTRING:
            return Find(lb, index, lp, false);
        case LB_FINDSTRINGEXACT:
            return Find(lb, index, lp, true);
        case LB_SELECTSTRING: {
            LRESULT i = Find(lb, index, lp, false);
            if (i == LB_ERR) return LB_ERR;
            if (lb.Single()) {
                SetCur(lb, static_cast<int>(i));
            } else {
                lb.items[i].selected = true;
                SetCaret(lb, static_cast<int>(i));
            }
            return i;
        }
        case LB_SETTABSTOPS: {
            if (!(lb.style & LBS_USETABSTOPS)) return FALSE;
            HDC hdc = GetDC(hwnd);
            HGDIOBJ old = SelectObject(hdc, lb.font ? lb.font : GetStockObject(SYSTEM_FONT));
            TEXTMETRICW tm{};
            GetTextMetricsW(hdc, &tm);
            SelectObject(hdc, old);
            ReleaseDC(hwnd, hdc);
            int avg = std::max<int>(1, tm.tmAveCharWidth);
            // Stops arrive in dialog units, a quarter of the average character width each: 32
            // units at a width of 7 are 56 pixels.
            auto pixels = [avg](int du) { return du * avg / 4; };
            auto* stops = reinterpret_cast<const INT*>(lp);
            lb.tabs.clear();
            int every = wp == 0 ? 32 : wp == 1 ? stops[0] : 0;
            if (every > 0) {
                for (int x = pixels(every); x < 4096; x += pixels(every)) lb.tabs.push_back(x);
            } else {
                for (WPARAM k = 0; k < wp; ++k) lb.tabs.push_back(pixels(stops[k]));
                // DrawTabbed finds the next stop by binary search, which needs them in ascending
                // order.
                std::sort(lb.tabs.begin(), lb.tabs.end());
            }
            Invalidate(lb);
            return TRUE;
        }
        case LB_GETLOCALE:
            return static_cast<LRESULT>(GetUserDefaultLCID());
        case LB_INITSTORAGE:
            return static_cast<LRESULT>(lb.items.size() + wp);
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

// Owns the ListBox object from WM_NCCREATE to WM_NCDESTROY and hands everything in between to
// Handle. Messages outside that span find a null pointer and get the default handling.
LRESULT CALLBACK ListBoxWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* lb = new ListBox;
        lb->self = hwnd;
        lb->style = static_cast<DWORD>(reinterpret_cast<CREATESTRUCTW*>(lp)->style);
        // Owner-drawn lists without LBS_HASSTRINGS cannot sort by text: they ask the owner.
        SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(lb));
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    ListBox* lb = Get(hwnd);
    if (msg == WM_NCDESTROY) {
        // The pointer is cleared before the object is deleted, so a later message cannot reach
        // freed memory through Get.
        SetWindowLongPtrW(hwnd, 0, 0);
        delete lb;
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    if (!lb) return DefWindowProcW(hwnd, msg, wp, lp);
    try {
        return Handle(*lb, msg, wp, lp);
    } catch (...) {
        return LB_ERRSPACE;
    }
}

namespace {

bool HasStrings(HWND hwnd) {
    ListBox* lb = Get(hwnd);
    return lb && lb->HasStrings();
}

// The ANSI entry: converts the string messages of lists with strings.
LRESULT CALLBACK ListBoxWndProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case LB_ADDSTRING:
        case LB_INSERTSTRING:
        case LB_FINDSTRING:
        case LB_FINDSTRINGEXACT:
        case LB_SELECTSTRING: {
            // Without strings the LPARAM is plain data and must not be read as text, so the
            // message leaves the switch unconverted.
            if (!HasStrings(hwnd)) break;
            std::u16string text = Wide(reinterpret_cast<LPCSTR>(lp));
            // The converted text lives until this call returns, which is enough because Insert
            // copies it into the item and Find only reads it.
            return ListBoxWndProc(hwnd, msg, wp, reinterpret_cast<LPARAM>(text.c_str()));
        }
        case LB_GETTEXT:
        case LB_GETTEXTLEN: {
            // Both answer in ANSI characters, so both read the item's text.
            if (!HasStrings(hwnd)) break;
            // Asks for the wide length first to size the buffer, with one extra place for the
            // terminator that GetText writes. The ANSI length may differ from it, so the answer is
            // counted after conversion.
            LRESULT len = ListBoxWndProc(hwnd, LB_GETTEXTLEN, wp, 0);
            if (len == LB_ERR) return LB_ERR;
            std::u16string text(static_cast<size_t>(len) + 1, u'\0');
            ListBoxWndProc(hwnd, LB_GETTEXT, wp, reinterpret_cast<LPARAM>(text.data()));
            text.resize(static_cast<size_t>(len));
            std::string ansi = Ansi(text);
            if (msg == LB_GETTEXT)
                std::memcpy(reinterpret_cast<char*>(lp), ansi.c_str(), ansi.size() + 1);
            return static_cast<LRESULT>(ansi.size());
        }
        default:
            break;
    }
    return CallConverted(ListBoxWndProc, true, hwnd, msg, wp, lp);
}

// Registration happens as a side effect of initialising this constant. Both classes share the same
// procedures and reserve one pointer of extra window bytes, the slot that Get reads; the second is
// registered only if the first succeeds.
const bool registered = AddSystemClass({u"ListBox", ListBoxWndProc, CS_DBLCLKS | CS_PARENTDC,
                                        static_cast<int>(sizeof(void*)), 0x0083,
                                        MAKEINTRESOURCEW(32512), nullptr, ListBoxWndProcA}) &&
                        AddSystemClass({u"ComboLBox", ListBoxWndProc, CS_DBLCLKS | CS_SAVEBITS,
                                        static_cast<int>(sizeof(void*)), 0, MAKEINTRESOURCEW(32512),
                                        nullptr, ListBoxWndProcA});

}  // namespace

}  // namespace zel::user
