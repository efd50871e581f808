// The list view's input: selection by the mouse (Ctrl toggles a row, Shift selects a run from
// the anchor) and the keyboard (arrows, pages, Home and End move the focus and the selection,
// Ctrl moves the focus alone, Space selects), vertical scrolling, focus notifications, and
// label editing in an edit control over the first column.
#include <algorithm>

#include "listview.h"

namespace zel::comctl::listview {

namespace {

// Window property names: BeginEdit hangs both values on the edit control, EditProc reads them on
// every message and removes them at WM_NCDESTROY.
const WCHAR kEditOwner[] = u"ZelListViewEditOwner";
const WCHAR kEditProc[] = u"ZelListViewEditProc";

// Reports a click to the parent and returns its answer. A row outside the list, such as -1 for
// empty space, is still reported, but with lParam left at 0.
LRESULT Activate(HWND hwnd, UINT code, int row, int column, POINT pt) {
    ListView* lv = Of(hwnd);
    NMITEMACTIVATE nm{};
    nm.iItem = row;
    nm.iSubItem = column;
    nm.ptAction = pt;
    if (lv && row >= 0 && row < static_cast<int>(lv->rows.size())) nm.lParam = lv->rows[row].param;
    if (GetKeyState(VK_SHIFT) < 0) nm.uKeyFlags |= 0x0004;
    if (GetKeyState(VK_CONTROL) < 0) nm.uKeyFlags |= 0x0001;
    return Notify(hwnd, code, &nm.hdr);
}

bool Multi(HWND hwnd) {
    return !(StyleOf(hwnd) & LVS_SINGLESEL);
}

// Selects the rows from the anchor to `row`, and no others.
void SelectRun(HWND hwnd, int row) {
    ListView* lv = Of(hwnd);
    if (!lv) return;
    // With no anchor the run is the one row. Otherwise the ends are put in order, so anchor 7 and
    // row 3 select rows 3 to 7. The anchor itself is left alone, so the next Shift selection
    // pivots on the same row.
    int anchor = lv->anchor >= 0 ? lv->anchor : row;
    int lo = std::min(anchor, row), hi = std::max(anchor, row);
    // SetState notifies the parent, which may delete rows or destroy the list, so the state and
    // the row count are fetched again on each pass.
    for (int i = 0; (lv = Of(hwnd)) != nullptr && i < static_cast<int>(lv->rows.size()); ++i)
        SetState(hwnd, i, (i >= lo && i <= hi) ? LVIS_SELECTED : 0, LVIS_SELECTED);
    SetState(hwnd, row, LVIS_FOCUSED, LVIS_FOCUSED);
}

// Handles a button press in a fixed order: finish any label edit, take the focus, hit-test, change
// the selection, then report the click. The first two can run parent code, so the state is fetched
// again before the hit test sees it.
void Press(HWND hwnd, POINT pt, bool right) {
    ListView* lv = Of(hwnd);
    if (!lv) return;
    if (lv->edit) EndEdit(hwnd, true);
    if (GetFocus() != hwnd) SetFocus(hwnd);
    if (!(lv = Of(hwnd))) return;
    int column = -1;
    int row = HitRow(hwnd, *lv, pt, &column);
    // Without full-row selection only the first column's cell is the row's label.
    if (row >= 0 && column != 0 && !(lv->exStyle & LVS_EX_FULLROWSELECT)) row = -1;
    bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    if (row < 0) {
        // A plain press on empty space clears the selection; with Ctrl or Shift held it is kept.
        if (!ctrl && !shift) SelectOnly(hwnd, -1);
    } else if (right) {
        // A right press on a row already selected keeps the whole selection, so a menu opened from
        // it can act on all of those rows.
        if (!(lv->rows[row].state & LVIS_SELECTED)) SelectOnly(hwnd, row);
        lv = Of(hwnd);
        if (lv) lv->anchor = row;
    } else if (Multi(hwnd) && shift) {
        SelectRun(hwnd, row);
    } else if (Multi(hwnd) && ctrl) {
        // Read before SetState, which changes the very bit being toggled. The focus moves to the
        // row whether it ends up selected or not.
        bool selected = lv->rows[row].state & LVIS_SELECTED;
        SetState(hwnd, row, (selected ? 0 : LVIS_SELECTED) | LVIS_FOCUSED,
                 LVIS_SELECTED | LVIS_FOCUSED);
        if ((lv = Of(hwnd)) != nullptr) lv->anchor = row;
    } else {
        SelectOnly(hwnd, row);
        if ((lv = Of(hwnd)) != nullptr) lv->anchor = row;
    }
    // The selection notifications may have destroyed the window. A press that hit no label reports
    // -1 for both row and column.
    if (IsWindow(hwnd))
        Activate(hwnd, right ? NM_RCLICK : NM_CLICK, row, row >= 0 ? column : -1, pt);
}

// The focus is stored only as a state bit in the rows, so finding it is a linear search; -1 means
// no row has it.
int FocusedRow(const ListView& lv) {
    for (size_t i = 0; i < lv.rows.size(); ++i)
        if (lv.rows[i].state & LVIS_FOCUSED) return static_cast<int>(i);
    return -1;
}

// Returns true when the key is dealt with and false to leave it to the caller. The parent hears
// LVN_KEYDOWN first for every key, and the row count and focus are read only afterwards because
// its handler may change the list.
bool KeyDown(HWND hwnd, WPARAM vk, LPARAM lp) {
    NMLVKEYDOWN kd{};
    kd.wVKey = static_cast<WORD>(vk);
    kd.flags = static_cast<UINT>(HIWORD(lp));
    Notify(hwnd, LVN_KEYDOWN, &kd.hdr);
    ListView* lv = Of(hwnd);
    if (!lv) return true;
    int n = static_cast<int>(lv->rows.size());
    int focus = FocusedRow(*lv);
    int page = std::max(1, CountPerPage(hwnd, *lv));
    int to;
    switch (vk) {
        case VK_UP:
            to = focus < 0 ? 0 : focus - 1;
            break;
        case VK_DOWN:
            to = focus < 0 ? 0 : focus + 1;
            break;
        case VK_PRIOR:
            // A page moves one row less than it holds, so the old focus row stays in view: with 10
            // rows a page, focus 25 goes to 16, or to 34 with Page Down. Results out of range are
            // clamped below.
            to = focus - page + 1;
            break;
        case VK_NEXT:
            to = focus + page - 1;
            break;
        case VK_HOME:
            to = 0;
            break;
        case VK_END:
            to = n - 1;
            break;
        case VK_SPACE:
            // Ctrl+Space toggles the row in a multiple-selection list. Otherwise Space only ever
            // adds the focused row and never clears it. Either way the row becomes the new anchor.
            if (focus >= 0) {
                bool selected = lv->rows[focus].state & LVIS_SELECTED;
                if (GetKeyState(VK_CONTROL) < 0 && Multi(hwnd))
                    SetState(hwnd, focus, selected ? 0 : LVIS_SELECTED, LVIS_SELECTED);
                else if (!selected)
                    SetState(hwnd, focus, LVIS_SELECTED, LVIS_SELECTED);
                if ((lv = Of(hwnd)) != nullptr) lv->anchor = focus;
            }
            return true;
        case VK_RETURN:
            Notify(hwnd, NM_RETURN);
            return true;
        case VK_F2:
            if ((StyleOf(hwnd) & LVS_EDITLABELS) && focus >= 0) BeginEdit(hwnd, focus);
            return true;
        default:
            return false;
    }
    // An empty list must leave here: std::clamp with an upper bound of -1 below its lower bound of
    // 0 is undefined.
    if (n == 0) return true;
    to = std::clamp(to, 0, n - 1);
    bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    if (Multi(hwnd) && shift) {
        // The first Shift move fixes the anchor at the row being left, or at row 0 when nothing
        // had the focus.
        if (lv->anchor < 0) lv->anchor = std::max(focus, 0);
        SelectRun(hwnd, to);
    } else if (Multi(hwnd) && ctrl) {
        // The anchor stays where it was, so a later Shift selection still starts from the old
        // place.
        SetState(hwnd, to, LVIS_FOCUSED, LVIS_FOCUSED);
    } else {
        SelectOnly(hwnd, to);
        if ((lv = Of(hwnd)) != nullptr) lv->anchor = to;
    }
    if ((lv = Of(hwnd)) != nullptr) EnsureVisible(hwnd, *lv, to);
    return true;
}

// Works out a new top row from the scroll code in the low word of wp. Codes it doesn't know return
// before an open edit is disturbed.
void Scroll(HWND hwnd, WPARAM wp) {
    ListView* lv = Of(hwnd);
    if (!lv) return;
    int page = std::max(1, CountPerPage(hwnd, *lv));
    int top = lv->top;
    switch (LOWORD(wp)) {
        case SB_LINEUP:
            --top;
            break;
        case SB_LINEDOWN:
            ++top;
            break;
        case SB_PAGEUP:
            top -= page;
            break;
        case SB_PAGEDOWN:
            top += page;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            SCROLLINFO si{};
            si.cbSize = sizeof si;
            // The position carried in the message has only 16 bits; nTrackPos has 32, so lists
            // longer than 65535 rows can still be dragged.
            si.fMask = SIF_TRACKPOS;
            GetScrollInfo(hwnd, SB_VERT, &si);
            top = si.nTrackPos;
            break;
        }
        case SB_TOP:
            top = 0;
            break;
        case SB_BOTTOM:
            top = static_cast<int>(lv->rows.size());
            break;
        default:
            return;
    }
    // The edit control sits at fixed client coordinates and would be left over the wrong row once
    // the rows move.
    if (lv->edit) EndEdit(hwnd, true);
    if (!(lv = Of(hwnd))) return;
    // Stored without a range check: a line up from row 0 gives -1, and SB_BOTTOM gives the row
    // count. Paint indexes the rows from top, so UpdateScroll has to follow before the next paint.
    lv->top = top;
    UpdateScroll(hwnd, *lv);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Subclass procedure of the label edit. It turns Enter, Escape and loss of focus into EndEdit and
// hands the rest to the control's original procedure.
LRESULT CALLBACK EditProc(HWND edit, UINT msg, WPARAM wp, LPARAM lp) {
    auto old = reinterpret_cast<WNDPROC>(GetPropW(edit, kEditProc));
    auto owner = static_cast<HWND>(GetPropW(edit, kEditOwner));
    switch (msg) {
        case WM_GETDLGCODE:
            // Inside a dialog, Enter and Escape would otherwise go to the default and Cancel
            // buttons and never reach the edit.
            return DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
            if (wp == VK_RETURN || wp == VK_ESCAPE) {
                // Enter keeps the text and Escape drops it. EndEdit normally destroys this window,
                // so the message isn't passed on afterwards.
                EndEdit(owner, wp == VK_RETURN);
                return 0;
            }
            break;
        case WM_CHAR:
            if (wp == u'\r' || wp == 27) return 0;
            break;
        case WM_KILLFOCUS: {
            // The original procedure runs first, while the window still exists, because EndEdit
            // may destroy it.
            LRESULT r = CallWindowProcW(old, edit, msg, wp, lp);
            EndEdit(owner, true);
            return r;
        }
        case WM_NCDESTROY:
            // The last message the window gets: the original procedure is put back and the
            // properties removed. The local copy in old still serves the call below.
            SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
            RemovePropW(edit, kEditProc);
            RemovePropW(edit, kEditOwner);
            break;
        default:
            break;
    }
    return CallWindowProcW(old, edit, msg, wp, lp);
}

}  // namespace

// Opens an edit control over the row's first cell and returns it, or null when the row is out of
// range, the parent refuses or the window can't be created. An edit already open is committed
// first.
HWND BeginEdit(HWND hwnd, int row) {
    ListView* lv = Of(hwnd);
    if (!lv || row < 0 || row >= static_cast<int>(lv->rows.size())) return nullptr;
    if (lv->edit) EndEdit(hwnd, true);
    if (!(lv = Of(hwnd))) return nullptr;
    if (GetFocus() != hwnd) SetFocus(hwnd);
    // Scrolls before the cell is measured, since the edit is placed at the cell's client
    // coordinates.
    EnsureVisible(hwnd, *lv, row);
    NMLVDISPINFOW di{};
    di.item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    di.item.iItem = row;
    di.item.pszText = lv->rows[row].texts[0].data();
    di.item.lParam = lv->rows[row].param;
    di.item.state = lv->rows[row].state;
    // The parent may refuse the edit.
    if (Notify(hwnd, LVN_BEGINLABELEDITW, &di.hdr)) return nullptr;
    // The parent may have removed rows while answering, so the index is checked again before it is
    // used.
    if (!(lv = Of(hwnd)) || row >= static_cast<int>(lv->rows.size())) return nullptr;
    RECT cell = CellRect(hwnd, *lv, row, 0);
    HWND edit = CreateWindowExW(0, u"Edit", lv->rows[row].texts[0].c_str(),
                                WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, cell.left,
                                cell.top, std::max<int>(cell.right - cell.left, 40),
                                cell.bottom - cell.top, hwnd, nullptr, nullptr, nullptr);
    if (!edit) return nullptr;
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(lv->font), FALSE);
    SetPropW(edit, kEditOwner, hwnd);
    SetPropW(edit, kEditProc,
             reinterpret_cast<HANDLE>(
                 SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc))));
    // Recorded before the edit gets the focus, so that an EndEdit caused by losing it again finds
    // the control.
    lv->edit = edit;
    lv->editing = row;
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
    return edit;
}

// Closes the label edit, if one is open. With keep false the parent gets a null text and the row
// stays unchanged; with keep true the text is stored only if the parent accepts it.
void EndEdit(HWND hwnd, bool keep) {
    ListView* lv = Of(hwnd);
    if (!lv || !lv->edit || lv->ending) return;
    // Blocks re-entry: a parent that moves the focus while handling the notification triggers
    // WM_KILLFOCUS in the edit, which calls back here.
    lv->ending = true;
    HWND edit = lv->edit;
    int row = lv->editing;
    int len = GetWindowTextLengthW(edit);
    // One extra place for the terminator, then cut to the length actually copied: "abc" needs 4
    // units and ends as 3.
    std::u16string text(static_cast<size_t>(len) + 1, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(edit, text.data(), len + 1)));
    NMLVDISPINFOW di{};
    di.item.mask = LVIF_TEXT | LVIF_PARAM;
    di.item.iItem = row;
    di.item.pszText = keep ? text.data() : nullptr;
    if (row >= 0 && row < static_cast<int>(lv->rows.size())) di.item.lParam = lv->rows[row].param;
    // A nonzero answer takes the new text.
    LRESULT take = Notify(hwnd, LVN_ENDLABELEDITW, &di.hdr);
    if ((lv = Of(hwnd)) != nullptr) {
        if (keep && take && row >= 0 && row < static_cast<int>(lv->rows.size()))
            lv->rows[row].texts[0] = text;
        // Cleared before DestroyWindow, whose WM_KILLFOCUS would otherwise end the same edit a
        // second time.
        lv->edit = nullptr;
        lv->editing = -1;
        lv->ending = false;
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    // Asked before the edit is destroyed, as it can't hold the focus afterwards. If the user had
    // already moved elsewhere, the focus isn't pulled back.
    bool hadFocus = GetFocus() == edit;
    DestroyWindow(edit);
    if (hadFocus && IsWindow(hwnd)) SetFocus(hwnd);
}

// Dispatches a message to the handlers above. The result counts only while *handled stays true;
// WM_DESTROY does its work here and still reports false.
LRESULT Input(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool* handled) {
    *handled = true;
    // The casts keep the sign of coordinates left of or above the client area: 0xFFFB becomes -5,
    // not 65531. Only the mouse button cases use the point.
    POINT pt{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
    switch (msg) {
        case WM_LBUTTONDOWN:
            Press(hwnd, pt, false);
            return 0;
        case WM_RBUTTONDOWN:
            Press(hwnd, pt, true);
            return 0;
        case WM_LBUTTONDBLCLK: {
            ListView* lv = Of(hwnd);
            int column = -1;
            int row = lv ? HitRow(hwnd, *lv, pt, &column) : -1;
            Activate(hwnd, NM_DBLCLK, row, column, pt);
            return 0;
        }
        case WM_KEYDOWN:
            if (KeyDown(hwnd, wp, lp)) return 0;
            *handled = false;
            return 0;
        case WM_GETDLGCODE:
            // Keeps a dialog from using the arrow keys to move between its controls.
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_VSCROLL:
            Scroll(hwnd, wp);
            return 0;
        case WM_MOUSEWHEEL:
            // Only the wheel's direction counts, so a delta of 120 or 240 moves one row. Scroll
            // reads just the low word, so the bare code will do as wp.
            Scroll(hwnd, static_cast<short>(HIWORD(wp)) > 0 ? SB_LINEUP : SB_LINEDOWN);
            return 0;
        case WM_SETFOCUS:
            // The selection colours and the focus rectangle depend on the focus, so gaining or
            // losing it needs a repaint.
            InvalidateRect(hwnd, nullptr, TRUE);
            Notify(hwnd, NM_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            InvalidateRect(hwnd, nullptr, TRUE);
            Notify(hwnd, NM_KILLFOCUS);
            return 0;
        case WM_DESTROY:
            if (ListView* lv = Of(hwnd); lv && lv->edit) {
                DestroyWindow(lv->edit);
                lv->edit = nullptr;
            }
            *handled = false;
            return 0;
        default:
            *handled = false;
            return 0;
    }
}

}  // namespace zel::comctl::listview
