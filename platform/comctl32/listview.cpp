// The list view in report mode: rows of texts under a header of columns, each row with a
// value and a state (selected, focused). Items, columns and states are set and read by
// message; every state change is offered to the parent first (LVN_ITEMCHANGING) and reported
// after (LVN_ITEMCHANGED); rows deleted are announced. Input and label editing are in
// listview_input.cpp, painting in listview_paint.cpp.
#include <algorithm>
#include <cstring>

#include "listview.h"

namespace zel::comctl::listview {

namespace {

// Serves the list view's messages from one ListView state per window, whose rows and columns live
// in vectors. The window procedure offers each message to Input first and handles the rest; ANSI
// and wide forms share templates that store UTF-16 and convert at the edges. Rectangles and hit
// tests are worked out afresh from the font, the header window and the top row. State changes on
// existing rows go through SetState, which calls the parent. The parent may delete rows or destroy
// the window meanwhile, so state and indexes have to be checked again after such calls.
std::u16string Widen(const char* s) {
    if (!s) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
    std::u16string out(static_cast<size_t>(std::max(n, 1)), u'\0');
    MultiByteToWideChar(CP_ACP, 0, s, -1, out.data(), n);
    out.resize(static_cast<size_t>(std::max(n - 1, 0)));
    return out;
}

// Copies a text to a caller's buffer of `size` characters, cut to fit; its length.
int Copy(const std::u16string& text, void* out, int size, bool wide) {
    if (!out || size <= 0) return 0;
    if (wide) {
        auto* w = static_cast<WCHAR*>(out);
        // One place is kept for the terminator: "abcdef" into a buffer of 4 gives "abc" and
        // returns 3.
        size_t n = std::min<size_t>(text.size(), static_cast<size_t>(size - 1));
        std::copy_n(text.begin(), n, w);
        w[n] = 0;
        return static_cast<int>(n);
    }
    // The whole text is converted into a temporary string first and cut afterwards, so here the
    // size limit counts bytes of the ANSI code page.
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string a(static_cast<size_t>(std::max(n, 1)), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, a.data(), n, nullptr, nullptr);
    size_t keep = std::min(strlen(a.c_str()), static_cast<size_t>(size - 1));
    memcpy(out, a.data(), keep);
    static_cast<char*>(out)[keep] = 0;
    return static_cast<int>(keep);
}

// Works for both item and column structures. The flag, not the static type, says what pszText
// points to, and the casts let both branches compile for either form. A null pointer gives an
// empty text.
template <class Item>
std::u16string TextOf(const Item& item, bool wide) {
    if (!item.pszText) return {};
    if (wide) return reinterpret_cast<LPCWSTR>(item.pszText);
    return Widen(reinterpret_cast<const char*>(item.pszText));
}

// Returns the parent's answer, which matters for notices the parent may refuse.
LRESULT NotifyRow(HWND hwnd, UINT code, int row, UINT changed = 0, UINT newState = 0,
                  UINT oldState = 0) {
    ListView* lv = Of(hwnd);
    NMLISTVIEW nm{};
    nm.iItem = row;
    nm.uChanged = changed;
    nm.uNewState = newState;
    nm.uOldState = oldState;
    // The row's own value goes along when the row exists; a notice about no single row, sent with
    // -1, carries 0.
    if (lv && row >= 0 && row < static_cast<int>(lv->rows.size())) nm.lParam = lv->rows[row].param;
    return Notify(hwnd, code, &nm.hdr);
}

// Rebuilds the header control from lv.columns, which is the master copy. Whatever changes a
// column's text, width or format must call this afterwards, or the header and the rows drift
// apart.
void SyncHeader(HWND hwnd, ListView& lv) {
    if (!lv.header) return;
    // Item 0 is deleted until none is left, since deleting renumbers the others.
    while (SendMessageW(lv.header, HDM_GETITEMCOUNT, 0, 0) > 0)
        SendMessageW(lv.header, HDM_DELETEITEM, 0, 0);
    for (size_t i = 0; i < lv.columns.size(); ++i) {
        HDITEMW item{};
        item.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
        item.pszText = lv.columns[i].text.data();
        item.cxy = lv.columns[i].width;
        // Only the alignment bits are handed to the header; other column format bits stay in the
        // list view.
        item.fmt = lv.columns[i].fmt & LVCFMT_JUSTIFYMASK;
        SendMessageW(lv.header, HDM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Asks the header where it wants to sit within the client area and moves it there. A hidden header
// is also given zero height.
void LayOutHeader(HWND hwnd, ListView& lv) {
    if (!lv.header) return;
    RECT rc;
    GetClientRect(hwnd, &rc);
    WINDOWPOS pos{};
    HDLAYOUT layout{&rc, &pos};
    SendMessageW(lv.header, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout));
    bool hidden = StyleOf(hwnd) & LVS_NOCOLUMNHEADER;
    SetWindowPos(lv.header, nullptr, pos.x, pos.y, pos.cx, hidden ? 0 : pos.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE | (hidden ? SWP_HIDEWINDOW : SWP_SHOWWINDOW));
}

// Measures with the list's font, or the system font if none was set. The old font is selected back
// before the device context is released.
int TextWidth(HWND hwnd, const ListView& lv, const std::u16string& text) {
    HDC hdc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(hdc, lv.font ? lv.font : GetStockObject(SYSTEM_FONT));
    SIZE size{};
    GetTextExtentPoint32W(hdc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
    return size.cx;
}

// Handles inserting, setting and reading a column for both text forms; only the members named in
// the caller's mask are read or written.
template <class Column>
LRESULT ColumnMessage(HWND hwnd, ListView& lv, UINT msg, int index, Column* c, bool wide) {
    int n = static_cast<int>(lv.columns.size());
    switch (msg) {
        case LVM_INSERTCOLUMNA:
        case LVM_INSERTCOLUMNW: {
            if (!c || index < 0) return -1;
            // The qualified name is needed because the template parameter Column hides the type of
            // the same name.
            listview::Column col;
            if (c->mask & LVCF_TEXT) col.text = TextOf(*c, wide);
            if (c->mask & LVCF_FMT) col.fmt = c->fmt;
            if (c->mask & LVCF_WIDTH) col.width = std::max(0, c->cx);
            // Without an explicit subitem the column takes its final position: inserting at 9 into
            // 3 columns gives subitem 3.
            col.subItem = (c->mask & LVCF_SUBITEM) ? c->iSubItem : std::min(index, n);
            // The first column is always left-aligned.
            index = std::min(index, n);
            // Tested after the index is clamped, so inserting at 5 into an empty list counts as
            // the first column too.
            if (index == 0) col.fmt &= ~LVCFMT_JUSTIFYMASK;
            lv.columns.insert(lv.columns.begin() + index, col);
            SyncHeader(hwnd, lv);
            return index;
        }
        case LVM_SETCOLUMNA:
        case LVM_SETCOLUMNW: {
            if (!c || index < 0 || index >= n) return FALSE;
            listview::Column& col = lv.columns[index];
            if (c->mask & LVCF_TEXT) col.text = TextOf(*c, wide);
            // A new format for column 0 is ignored, which keeps the left alignment set when it was
            // inserted.
            if ((c->mask & LVCF_FMT) && index > 0) col.fmt = c->fmt;
            if (c->mask & LVCF_WIDTH) col.width = std::max(0, c->cx);
            if (c->mask & LVCF_SUBITEM) col.subItem = c->iSubItem;
            SyncHeader(hwnd, lv);
            return TRUE;
        }
        case LVM_GETCOLUMNA:
        case LVM_GETCOLUMNW: {
            if (!c || index < 0 || index >= n) return FALSE;
            const listview::Column& col = lv.columns[index];
            if (c->mask & LVCF_TEXT) Copy(col.text, c->pszText, c->cchTextMax, wide);
            if (c->mask & LVCF_FMT) c->fmt = col.fmt;
            if (c->mask & LVCF_WIDTH) c->cx = col.width;
            if (c->mask & LVCF_SUBITEM) c->iSubItem = col.subItem;
            return TRUE;
        }
        default:
            return 0;
    }
}

// Handles the item messages for both text forms. The row number comes from the structure, except
// for the two item text messages, which carry it in wParam.
template <class Item>
LRESULT ItemMessage(HWND hwnd, ListView& lv, UINT msg, WPARAM wp, Item* item, bool wide) {
    int n = static_cast<int>(lv.rows.size());
    switch (msg) {
        case LVM_INSERTITEMA:
        case LVM_INSERTITEMW: {
            if (!item || item->iItem < 0 || item->iSubItem != 0) return -1;
            Row row;
            // The new row gets a first text even when none was supplied, because the sorted search
            // below reads texts[0].
            row.texts.resize(1);
            if (item->mask & LVIF_TEXT) row.texts[0] = TextOf(*item, wide);
            if (item->mask & LVIF_PARAM) row.param = item->lParam;
            if (item->mask & LVIF_IMAGE) row.image = item->iImage;
            // The initial state is stored directly, without SetState, so the parent gets no state
            // notices for an insertion.
            if (item->mask & LVIF_STATE) row.state = item->state & item->stateMask;
            int at = std::min(item->iItem, n);
            DWORD style = StyleOf(hwnd);
            // A sort style overrides the requested position. If both are set, descending wins.
            if (style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
                bool down = style & LVS_SORTDESCENDING;
                at = 0;
                while (at < n) {
                    int cmp = lstrcmpiW(row.texts[0].c_str(), lv.rows[at].texts[0].c_str());
                    // Stops at the first row that belongs after the new one, so equal texts keep
                    // their order of insertion: "b" put into a, b, c ascending lands at 2.
                    if (down ? cmp > 0 : cmp < 0) break;
                    ++at;
                }
            }
            lv.rows.insert(lv.rows.begin() + at, row);
            // The anchor and the edited row are indexes, so they move with their rows. A value of
            // -1, meaning none, is below every position and stays. This is done before the parent
            // is told, so its handler sees matching indexes.
            if (lv.anchor >= at) ++lv.anchor;
            if (lv.editing >= at) ++lv.editing;
            NotifyRow(hwnd, LVN_INSERTITEM, at);
            UpdateScroll(hwnd, lv);
            InvalidateRect(hwnd, nullptr, TRUE);
            return at;
        }
        case LVM_SETITEMA:
        case LVM_SETITEMW: {
            if (!item || item->iItem < 0 || item->iItem >= n || item->iSubItem < 0) return FALSE;
            Row& row = lv.rows[item->iItem];
            if (item->mask & LVIF_TEXT) {
                // A row's texts grow only as far as the highest subitem written; the readers below
                // treat anything beyond that as empty.
                if (row.texts.size() <= static_cast<size_t>(item->iSubItem))
                    row.texts.resize(item->iSubItem + 1);
                row.texts[item->iSubItem] = TextOf(*item, wide);
            }
            // Value, image and state belong to the row as a whole, so a write to another subitem
            // can change only its text.
            if (item->iSubItem == 0) {
                if (item->mask & LVIF_PARAM) row.param = item->lParam;
                if (item->mask & LVIF_IMAGE) row.image = item->iImage;
                // State comes last because SetState calls the parent, which may change the rows;
                // the row reference is not used after it.
                if (item->mask & LVIF_STATE)
                    SetState(hwnd, item->iItem, item->state, item->stateMask);
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case LVM_GETITEMA:
        case LVM_GETITEMW: {
            if (!item || item->iItem < 0 || item->iItem >= n || item->iSubItem < 0) return FALSE;
            const Row& row = lv.rows[item->iItem];
            if (item->mask & LVIF_TEXT) {
                size_t sub = static_cast<size_t>(item->iSubItem);
                Copy(sub < row.texts.size() ? row.texts[sub] : u"", item->pszText, item->cchTextMax,
                     wide);
            }
            if (item->mask & LVIF_PARAM) item->lParam = row.param;
            if (item->mask & LVIF_IMAGE) item->iImage = row.image;
            // Only the bits the caller asked for in stateMask are reported.
            if (item->mask & LVIF_STATE) item->state = row.state & item->stateMask;
            return TRUE;
        }
        case LVM_GETITEMTEXTA:
        // Returns the number of characters copied, so a row that does not exist and an empty text
        // both give 0.
        case LVM_GETITEMTEXTW: {
            int index = static_cast<int>(wp);
            if (!item || index < 0 || index >= n || item->iSubItem < 0) return 0;
            const Row& row = lv.rows[index];
            size_t sub = static_cast<size_t>(item->iSubItem);
            return Copy(sub < row.texts.size() ? row.texts[sub] : u"", item->pszText,
                        item->cchTextMax, wide);
        }
        case LVM_SETITEMTEXTA:
        case LVM_SETITEMTEXTW: {
            int index = static_cast<int>(wp);
            if (!item || index < 0 || index >= n || item->iSubItem < 0) return FALSE;
            Row& row = lv.rows[index];
            if (row.texts.size() <= static_cast<size_t>(item->iSubItem))
                row.texts.resize(item->iSubItem + 1);
            row.texts[item->iSubItem] = TextOf(*item, wide);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        default:
            return 0;
    }
}

// Every state named in the flags must be present; with no state flag, any row matches.
bool Matches(const Row& row, UINT flags) {
    if ((flags & LVNI_SELECTED) && !(row.state & LVIS_SELECTED)) return false;
    if ((flags & LVNI_FOCUSED) && !(row.state & LVIS_FOCUSED)) return false;
    if ((flags & LVNI_CUT) && !(row.state & LVIS_CUT)) return false;
    if ((flags & LVNI_DROPHILITED) && !(row.state & LVIS_DROPHILITED)) return false;
    return true;
}

// The start row itself is not examined. A negative start searches the whole list, from the last
// row when going up and from the first otherwise: going up from 4 begins at 3.
int NextItem(const ListView& lv, int start, UINT flags) {
    int n = static_cast<int>(lv.rows.size());
    if (flags & LVNI_ABOVE) {
        for (int i = (start < 0 ? n : start) - 1; i >= 0; --i)
            if (Matches(lv.rows[i], flags)) return i;
        return -1;
    }
    // Below and to either side are the same in a report: the following rows.
    for (int i = start < 0 ? 0 : start + 1; i < n; ++i)
        if (Matches(lv.rows[i], flags)) return i;
    return -1;
}

// Removes a row and corrects the indexes kept elsewhere. Scrolling and repainting are left to the
// caller, so clearing the list does not repeat them for each row.
void DeleteRow(HWND hwnd, ListView& lv, int row, bool announce) {
    // Sent while the row is still in place, so NotifyRow can add its value.
    if (announce) NotifyRow(hwnd, LVN_DELETEITEM, row);
    // The parent may have deleted rows during the notice, so the index is tested again.
    if (row >= static_cast<int>(lv.rows.size())) return;
    // Editing ends while the index still names the row being edited; after the erase it would name
    // the next one.
    if (lv.editing == row) EndEdit(hwnd, false);
    lv.rows.erase(lv.rows.begin() + row);
    // Deleting row 2 turns an anchor of 5 into 4, leaves 1 alone and clears an anchor of 2 to -1.
    if (lv.anchor == row)
        lv.anchor = -1;
    else if (lv.anchor > row)
        --lv.anchor;
    if (lv.editing > row) --lv.editing;
}

}  // namespace

ListView* Of(HWND hwnd) {
    return StateOf<ListView>(hwnd);
}

// Measured from the current font at each call, so nothing needs refreshing after a font change.
// The minimum of 16 also keeps divisions by this height away from zero.
int RowHeight(HWND hwnd, const ListView& lv) {
    HDC hdc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(hdc, lv.font ? lv.font : GetStockObject(SYSTEM_FONT));
    TEXTMETRICW tm{};
    GetTextMetricsW(hdc, &tm);
    SelectObject(hdc, old);
    ReleaseDC(hwnd, hdc);
    return std::max<int>(tm.tmHeight + 2, 16);
}

// Reads the header window's present size, so LayOutHeader must have run for the result to match
// the current layout.
int HeaderHeight(HWND hwnd, const ListView& lv) {
    if (!lv.header || (StyleOf(hwnd) & LVS_NOCOLUMNHEADER)) return 0;
    RECT r;
    GetWindowRect(lv.header, &r);
    return r.bottom - r.top;
}

// Counts whole rows only: 200 pixels with a header of 20 and rows of 16 give 11. A window lower
// than its header gives 0.
int CountPerPage(HWND hwnd, const ListView& lv) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    return std::max(0, (rc.bottom - HeaderHeight(hwnd, lv)) / RowHeight(hwnd, lv));
}

// In client coordinates, and as wide as the columns together, not as the window. With a header of
// 20, rows of 16 and top row 3, row 5 starts at 20 + 2 * 16 = 52. Rows above the top row get
// positions above the row area.
RECT RowRect(HWND hwnd, const ListView& lv, int row) {
    int width = 0;
    for (const Column& c : lv.columns) width += c.width;
    int h = RowHeight(hwnd, lv);
    int y = HeaderHeight(hwnd, lv) + (row - lv.top) * h;
    return {0, y, width, y + h};
}

// A column past the last one gives an empty rectangle at the right end of the columns.
RECT CellRect(HWND hwnd, const ListView& lv, int row, int column) {
    RECT r = RowRect(hwnd, lv, row);
    int x = 0;
    for (int i = 0; i < column && i < static_cast<int>(lv.columns.size()); ++i)
        x += lv.columns[i].width;
    int w = column < static_cast<int>(lv.columns.size()) ? lv.columns[column].width : 0;
    return {x, r.top, x + w, r.bottom};
}

// The inverse of RowRect: with a header of 20, rows of 16 and top row 3, a point at y = 60 gives 3
// + 40 / 16 = 5. A point right of the last column hits nothing.
int HitRow(HWND hwnd, const ListView& lv, POINT pt, int* column) {
    if (column) *column = -1;
    int h = RowHeight(hwnd, lv);
    int y = pt.y - HeaderHeight(hwnd, lv);
    // Tested before dividing, because -5 / 16 is cut to 0 and a point on the header would count as
    // the top row.
    if (y < 0 || pt.x < 0) return -1;
    int row = lv.top + y / h;
    if (row >= static_cast<int>(lv.rows.size())) return -1;
    int x = 0;
    for (size_t i = 0; i < lv.columns.size(); ++i) {
        // The right edge belongs to the next column, so a column of width 0 cannot be hit.
        if (pt.x >= x && pt.x < x + lv.columns[i].width) {
            if (column) *column = static_cast<int>(i);
            return row;
        }
        x += lv.columns[i].width;
    }
    return -1;
}

// Changes the bits in mask and returns whether anything was changed. It gives false for a missing
// row, an unchanged state or a refusal by the parent.
bool SetState(HWND hwnd, int row, UINT state, UINT mask) {
    ListView* lv = Of(hwnd);
    if (!lv || row < 0 || row >= static_cast<int>(lv->rows.size())) return false;
    UINT old = lv->rows[row].state;
    // Bits outside the mask survive: a focused row given state LVIS_SELECTED with both bits in the
    // mask ends up selected and no longer focused.
    UINT next = (old & ~mask) | (state & mask);
    if (next == old) return false;
    // A nonzero answer from the parent refuses the change before anything has been stored.
    if (NotifyRow(hwnd, LVN_ITEMCHANGING, row, LVIF_STATE, next, old)) return false;
    // The parent may have destroyed the window or deleted rows while answering, so both are looked
    // up again.
    if (!(lv = Of(hwnd)) || row >= static_cast<int>(lv->rows.size())) return false;
    // Only one row holds the focus; a single-selection list holds one selected row.
    if (next & LVIS_FOCUSED & ~old) {
        for (size_t i = 0; i < lv->rows.size(); ++i)
            if (static_cast<int>(i) != row && (lv->rows[i].state & LVIS_FOCUSED))
                SetState(hwnd, static_cast<int>(i), 0, LVIS_FOCUSED);
    }
    if ((next & LVIS_SELECTED & ~old) && (StyleOf(hwnd) & LVS_SINGLESEL)) {
        for (size_t i = 0; i < lv->rows.size(); ++i)
            if (static_cast<int>(i) != row && (lv->rows[i].state & LVIS_SELECTED))
                SetState(hwnd, static_cast<int>(i), 0, LVIS_SELECTED);
    }
    // The nested calls have notified the parent again, so the window and the row need checking
    // once more.
    if (!(lv = Of(hwnd)) || row >= static_cast<int>(lv->rows.size())) return false;
    // The new state is worked out again from the row as it is now; storing the earlier result
    // would undo what the parent changed in between.
    old = lv->rows[row].state;
    next = (old & ~mask) | (state & mask);
    lv->rows[row].state = next;
    RECT r = RowRect(hwnd, *lv, row);
    // The area right of the last column is repainted too, since RowRect ends with the columns.
    r.right = std::max<LONG>(r.right, 10000);
    InvalidateRect(hwnd, &r, TRUE);
    // Reported after storing, so a parent that asks for the state while handling this gets the new
    // one.
    NotifyRow(hwnd, LVN_ITEMCHANGED, row, LVIF_STATE, next, old);
    return true;
}

// The other rows lose their selection first, then this one gains selection and focus, each through
// SetState and so with notices. A negative row only clears the selection.
void SelectOnly(HWND hwnd, int row) {
    ListView* lv = Of(hwnd);
    if (!lv) return;
    for (size_t i = 0; i < lv->rows.size(); ++i)
        if (static_cast<int>(i) != row && (lv->rows[i].state & LVIS_SELECTED))
            SetState(hwnd, static_cast<int>(i), 0, LVIS_SELECTED);
    if (row >= 0) SetState(hwnd, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void UpdateScroll(HWND hwnd, ListView& lv) {
    int page = CountPerPage(hwnd, lv);
    int n = static_cast<int>(lv.rows.size());
    // Keeps the last page full: 50 rows with 12 to a page allow a top row of at most 38. This
    // stands before the style test, so the limit holds without a scroll bar too.
    lv.top = std::clamp(lv.top, 0, std::max(0, n - page));
    if (StyleOf(hwnd) & LVS_NOSCROLL) return;
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    // The range is inclusive. With the page size given, the bar's furthest position is 49 - 12 + 1
    // = 38 for 50 rows, the same limit as for the top row.
    si.nMax = std::max(0, n - 1);
    si.nPage = static_cast<UINT>(page);
    si.nPos = lv.top;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

void EnsureVisible(HWND hwnd, ListView& lv, int row) {
    // With a page of 0 the formula below would put the top row one past the wanted row, so one row
    // is the least.
    int page = std::max(1, CountPerPage(hwnd, lv));
    int old = lv.top;
    if (row < lv.top) lv.top = row;
    // Scrolls just far enough to make the row the last whole one: with 10 to a page, row 14 gives
    // a top row of 5.
    if (row >= lv.top + page) lv.top = row - page + 1;
    if (lv.top != old) {
        // The edit control was placed for the old scroll position, so editing ends before the rows
        // move.
        if (lv.edit) EndEdit(hwnd, true);
        UpdateScroll(hwnd, lv);
        InvalidateRect(hwnd, nullptr, TRUE);
    }
}

namespace {

LRESULT CALLBACK ListViewProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Without a state for this window there is nothing to work on, and the default procedure takes
    // over.
    ListView* lv = Lifetime<ListView>(hwnd, msg);
    if (!lv) return DefWindowProcW(hwnd, msg, wp, lp);
    bool handled = false;
    // Input sees each message first and can claim it. Its handling may end the window, hence the
    // new lookup below.
    LRESULT input = Input(hwnd, msg, wp, lp, &handled);
    if (handled) return input;
    if (!(lv = Of(hwnd))) return DefWindowProcW(hwnd, msg, wp, lp);
    // Taken after Input has run, so the count matches the rows that the cases below index.
    int n = static_cast<int>(lv->rows.size());
    int index = static_cast<int>(wp);
    switch (msg) {
        case WM_CREATE:
            // The header begins without columns; SyncHeader fills it as they are added. Its items
            // act as buttons unless LVS_NOSORTHEADER is set.
            lv->header = CreateWindowExW(
                0, WC_HEADERW, u"",
                WS_CHILD | HDS_HORZ | ((StyleOf(hwnd) & LVS_NOSORTHEADER) ? 0 : HDS_BUTTONS), 0, 0,
                0, 0, hwnd, nullptr, nullptr, nullptr);
            LayOutHeader(hwnd, *lv);
            UpdateScroll(hwnd, *lv);
            return 0;
        case WM_SIZE:
            LayOutHeader(hwnd, *lv);
            UpdateScroll(hwnd, *lv);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_STYLECHANGED:
            LayOutHeader(hwnd, *lv);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_SETFONT:
            lv->font = reinterpret_cast<HFONT>(wp);
            // The header gets the font before it is laid out, so the layout asks a header that
            // already uses it; the scroll range then follows from the new row height.
            if (lv->header) SendMessageW(lv->header, WM_SETFONT, wp, lp);
            LayOutHeader(hwnd, *lv);
            UpdateScroll(hwnd, *lv);
            if (LOWORD(lp)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(lv->font);
        case WM_ERASEBKGND:
            // Reports the background as erased, so it is not filled separately ahead of painting.
            return 1;
        case WM_PAINT:
        case WM_PRINTCLIENT:
            return PaintWith(hwnd, msg, wp, [&](HDC hdc) { Paint(hwnd, *lv, hdc); });
        case WM_NOTIFY: {
            auto* h = reinterpret_cast<NMHDR*>(lp);
            // The header is a child, so its clicks arrive here. The list view passes them to its
            // own parent as a column click, with iItem at -1 because no row is meant.
            if (h && h->hwndFrom == lv->header && h->code == HDN_ITEMCLICKW &&
                !(StyleOf(hwnd) & LVS_NOSORTHEADER)) {
                NMLISTVIEW nm{};
                nm.iItem = -1;
                nm.iSubItem = reinterpret_cast<NMHEADERW*>(lp)->iItem;
                Notify(hwnd, LVN_COLUMNCLICK, &nm.hdr);
            }
            return 0;
        }
        case LVM_GETITEMCOUNT:
            return n;
        case LVM_SETITEMCOUNT:
            // Only reserves memory for the announced number of rows; the item count does not
            // change.
            lv->rows.reserve(static_cast<size_t>(std::max(0, index)));
            return TRUE;
        case LVM_INSERTITEMA:
        case LVM_SETITEMA:
        case LVM_GETITEMA:
        case LVM_GETITEMTEXTA:
        case LVM_SETITEMTEXTA:
            return ItemMessage(hwnd, *lv, msg, wp, reinterpret_cast<LVITEMA*>(lp), false);
        case LVM_INSERTITEMW:
        case LVM_SETITEMW:
        case LVM_GETITEMW:
        case LVM_GETITEMTEXTW:
        case LVM_SETITEMTEXTW:
            return ItemMessage(hwnd, *lv, msg, wp, reinterpret_cast<LVITEMW*>(lp), true);
        case LVM_DELETEITEM:
            if (index < 0 || index >= n) return FALSE;
            DeleteRow(hwnd, *lv, index, true);
            // The deletion notices may have ended the window, so the state is fetched again before
            // scrolling.
            if ((lv = Of(hwnd)) != nullptr) UpdateScroll(hwnd, *lv);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case LVM_DELETEALLITEMS: {
            // A parent that answers LVN_DELETEALLITEMS with TRUE hears of no single row.
            bool each = !NotifyRow(hwnd, LVN_DELETEALLITEMS, -1);
            while ((lv = Of(hwnd)) != nullptr && !lv->rows.empty()) DeleteRow(hwnd, *lv, 0, each);
            // Null when the window went away during the notices.
            if (lv) {
                lv->top = 0;
                lv->anchor = -1;
                UpdateScroll(hwnd, *lv);
            }
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case LVM_GETNEXTITEM:
            return NextItem(*lv, index, static_cast<UINT>(LOWORD(lp)));
        case LVM_SETITEMSTATE: {
            auto* item = reinterpret_cast<const LVITEMW*>(lp);
            if (!item) return FALSE;
            if (index == -1) {
                // SetState tests the row against the present count, so rows that the parent
                // deletes during this loop are passed over.
                for (int i = 0; i < n; ++i) SetState(hwnd, i, item->state, item->stateMask);
                return TRUE;
            }
            if (index < 0 || index >= n) return FALSE;
            SetState(hwnd, index, item->state, item->stateMask);
            return TRUE;
        }
        case LVM_GETITEMSTATE:
            if (index < 0 || index >= n) return 0;
            return lv->rows[index].state & static_cast<UINT>(lp);
        case LVM_GETSELECTEDCOUNT:
            return std::count_if(lv->rows.begin(), lv->rows.end(),
                                 [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; });
        case LVM_GETITEMRECT: {
            auto* r = reinterpret_cast<RECT*>(lp);
            if (!r || index < 0 || index >= n) return FALSE;
            // On entry the rectangle's left member holds the requested part, so it is read before
            // the answer overwrites it.
            int code = r->left;
            if (code == LVIR_LABEL || code == LVIR_ICON) {
                *r = CellRect(hwnd, *lv, index, 0);
                // An icon's area is reported as empty, at the left edge of the first cell.
                if (code == LVIR_ICON) r->right = r->left;
            } else {
                *r = RowRect(hwnd, *lv, index);
                if (code == LVIR_SELECTBOUNDS && !(lv->exStyle & LVS_EX_FULLROWSELECT))
                    *r = CellRect(hwnd, *lv, index, 0);
            }
            return TRUE;
        }
        case LVM_GETSUBITEMRECT: {
            auto* r = reinterpret_cast<RECT*>(lp);
            // The subitem arrives in the top member. Subitem 0 is accepted even when there are no
            // columns.
            if (!r || index < 0 || index >= n || r->top < 0 ||
                r->top >= std::max<int>(1, static_cast<int>(lv->columns.size())))
                return FALSE;
            // Both request values are saved here because the result is written over them.
            int sub = r->top, code = r->left;
            // Subitem 0 with LVIR_BOUNDS is the whole row, as it has always been.
            *r = sub == 0 && code == LVIR_BOUNDS ? RowRect(hwnd, *lv, index)
                                                 : CellRect(hwnd, *lv, index, sub);
            return TRUE;
        }
        case LVM_HITTEST:
        case LVM_SUBITEMHITTEST: {
            auto* info = reinterpret_cast<LVHITTESTINFO*>(lp);
            if (!info) return -1;
            int column = -1;
            int row = HitRow(hwnd, *lv, info->pt, &column);
            // A plain hit test counts only the first column unless full row selection is on; the
            // subitem test accepts any column.
            bool onItem = row >= 0 && (msg == LVM_SUBITEMHITTEST || column == 0 ||
                                       (lv->exStyle & LVS_EX_FULLROWSELECT));
            info->iItem = onItem ? row : -1;
            if (msg == LVM_SUBITEMHITTEST) info->iSubItem = onItem ? column : -1;
            RECT rc;
            GetClientRect(hwnd, &rc);
            if (onItem)
                info->flags = LVHT_ONITEMLABEL;
            else if (info->pt.y < HeaderHeight(hwnd, *lv))
                info->flags = LVHT_ABOVE;
            else if (info->pt.y >= rc.bottom)
                info->flags = LVHT_BELOW;
            else
                info->flags = LVHT_NOWHERE;
            return info->iItem;
        }
        case LVM_ENSUREVISIBLE:
            if (index < 0 || index >= n) return FALSE;
            EnsureVisible(hwnd, *lv, index);
            return TRUE;
        case LVM_GETTOPINDEX:
            return lv->top;
        case LVM_GETCOUNTPERPAGE:
            return CountPerPage(hwnd, *lv);
        case LVM_SCROLL: {
            // The distance arrives in pixels and is cut to whole rows toward zero: with rows of
            // 16, 40 moves by 2 and -40 by -2. UpdateScroll then brings the top row back into
            // range.
            int rows = static_cast<int>(lp) / RowHeight(hwnd, *lv);
            lv->top += rows;
            if (lv->edit) EndEdit(hwnd, true);
            UpdateScroll(hwnd, *lv);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case LVM_REDRAWITEMS:
            // The whole client area is marked, whatever range of rows was asked for.
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case LVM_INSERTCOLUMNA:
        case LVM_SETCOLUMNA:
        case LVM_GETCOLUMNA:
            return ColumnMessage(hwnd, *lv, msg, index, reinterpret_cast<LVCOLUMNA*>(lp), false);
        case LVM_INSERTCOLUMNW:
        case LVM_SETCOLUMNW:
        case LVM_GETCOLUMNW:
            return ColumnMessage(hwnd, *lv, msg, index, reinterpret_cast<LVCOLUMNW*>(lp), true);
        case LVM_DELETECOLUMN:
            if (index < 0 || index >= static_cast<int>(lv->columns.size())) return FALSE;
            lv->columns.erase(lv->columns.begin() + index);
            // The text at the same position is removed from each row that has one, so later texts
            // stay under their columns.
            for (Row& r : lv->rows)
                if (static_cast<size_t>(index) < r.texts.size())
                    r.texts.erase(r.texts.begin() + index);
            SyncHeader(hwnd, *lv);
            return TRUE;
        case LVM_GETCOLUMNWIDTH:
            if (index < 0 || index >= static_cast<int>(lv->columns.size())) return 0;
            return lv->columns[index].width;
        case LVM_SETCOLUMNWIDTH: {
            if (index < 0 || index >= static_cast<int>(lv->columns.size())) return FALSE;
            // The low word is read as signed, so the negative codes for automatic width are
            // recognised.
            int width = static_cast<short>(LOWORD(lp));
            if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
                int widest = 0;
                for (const Row& r : lv->rows)
                    if (static_cast<size_t>(index) < r.texts.size())
                        widest = std::max(widest, TextWidth(hwnd, *lv, r.texts[index]));
                if (width == LVSCW_AUTOSIZE_USEHEADER)
                    widest = std::max(widest, TextWidth(hwnd, *lv, lv->columns[index].text));
                // Leaves 12 pixels beyond the widest text. The header's own text counts only for
                // LVSCW_AUTOSIZE_USEHEADER.
                width = widest + 12;
            }
            lv->columns[index].width = std::max(0, width);
            SyncHeader(hwnd, *lv);
            return TRUE;
        }
        case LVM_GETHEADER:
            return reinterpret_cast<LRESULT>(lv->header);
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            DWORD old = lv->exStyle;
            // A mask of 0 means all bits are replaced; otherwise only the masked ones change, and
            // the previous style is returned.
            DWORD mask = wp ? static_cast<DWORD>(wp) : 0xFFFFFFFF;
            lv->exStyle = (old & ~mask) | (static_cast<DWORD>(lp) & mask);
            InvalidateRect(hwnd, nullptr, TRUE);
            return old;
        }
        case LVM_GETEXTENDEDLISTVIEWSTYLE:
            return lv->exStyle;
        case LVM_EDITLABELA:
        case LVM_EDITLABELW:
            // A negative index ends any editing in progress instead of starting one.
            if (index < 0) {
                EndEdit(hwnd, false);
                return 0;
            }
            return reinterpret_cast<LRESULT>(BeginEdit(hwnd, index));
        case LVM_GETEDITCONTROL:
            return reinterpret_cast<LRESULT>(lv->edit);
        case LVM_SETBKCOLOR:
            lv->back = static_cast<COLORREF>(lp);
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        case LVM_GETBKCOLOR:
            // CLR_DEFAULT is resolved when asked, so the answer follows a change of the system
            // colours.
            return lv->back == CLR_DEFAULT ? GetSysColor(COLOR_WINDOW) : lv->back;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

}  // namespace zel::comctl::listview

namespace zel::comctl {
// The entry that the registration table points to. CS_DBLCLKS is needed for the window to receive
// double-click messages.
const ControlClass kListViewClass{WC_LISTVIEWW, listview::ListViewProc, CS_DBLCLKS};
}  // namespace zel::comctl
