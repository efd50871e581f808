// Painting the list view: rows of cells in their columns' alignment, the selection in the
// highlight colour (greyed without the focus, and only with LVS_SHOWSELALWAYS), across the
// whole row with LVS_EX_FULLROWSELECT, and the focus rectangle.
#include <algorithm>

#include "listview.h"

namespace zel::comctl::listview {

// Draws the background, then each visible row from the bottom layer up: highlight, cell texts,
// focus rectangle. lv.top must be a valid row index or, in an empty list, 0.
void Paint(HWND hwnd, ListView& lv, HDC hdc) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    HBRUSH back =
        lv.back == CLR_DEFAULT ? GetSysColorBrush(COLOR_WINDOW) : CreateSolidBrush(lv.back);
    FillRect(hdc, &rc, back);
    // Only the brush created here is deleted; the one from GetSysColorBrush belongs to the system.
    if (lv.back != CLR_DEFAULT) DeleteObject(back);
    HGDIOBJ oldFont = SelectObject(hdc, lv.font ? lv.font : GetStockObject(SYSTEM_FONT));
    SetBkMode(hdc, TRANSPARENT);
    bool focused = GetFocus() == hwnd;
    bool showSelection = focused || (StyleOf(hwnd) & LVS_SHOWSELALWAYS);
    bool fullRow = lv.exStyle & LVS_EX_FULLROWSELECT;
    int n = static_cast<int>(lv.rows.size());
    // One row beyond the full page covers a partly visible last row: top 10 with 8 a page draws
    // rows 10 to 18, fewer if the list ends sooner.
    int last = std::min(n, lv.top + CountPerPage(hwnd, lv) + 1);
    for (int row = lv.top; row < last; ++row) {
        const Row& r = lv.rows[row];
        bool selected = showSelection && (r.state & LVIS_SELECTED);
        COLORREF selBack = GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_3DFACE);
        COLORREF selText = GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
        if (selected && fullRow) {
            RECT whole = RowRect(hwnd, lv, row);
            HBRUSH b = CreateSolidBrush(selBack);
            FillRect(hdc, &whole, b);
            DeleteObject(b);
        }
        for (size_t c = 0; c < lv.columns.size(); ++c) {
            RECT cell = CellRect(hwnd, lv, row, static_cast<int>(c));
            if (cell.right <= cell.left) continue;
            // Texts are looked up by the column's subitem, not its position; a row with too few
            // texts shows an empty cell.
            size_t sub = static_cast<size_t>(lv.columns[c].subItem);
            std::u16string text = sub < r.texts.size() ? r.texts[sub] : u"";
            // Without full-row selection only the first column is highlighted and takes the
            // selected text colour.
            bool inked = selected && (fullRow || c == 0);
            if (inked && !fullRow) {
                HBRUSH b = CreateSolidBrush(selBack);
                FillRect(hdc, &cell, b);
                DeleteObject(b);
            }
            SetTextColor(hdc, inked ? selText : GetSysColor(COLOR_WINDOWTEXT));
            RECT textRect = cell;
            InflateRect(&textRect, -6, 0);
            int fmt = lv.columns[c].fmt & LVCFMT_JUSTIFYMASK;
            UINT align = fmt == LVCFMT_CENTER  ? DT_CENTER
                         : fmt == LVCFMT_RIGHT ? DT_RIGHT
                                               : DT_LEFT;
            // The edit control shows this text while it is being edited; the cell's highlight has
            // already been drawn.
            if (lv.editing == row && c == 0) continue;
            DrawTextW(hdc, text.c_str(), -1, &textRect,
                      align | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
        }
        if (focused && (r.state & LVIS_FOCUSED)) {
            RECT f = fullRow ? RowRect(hwnd, lv, row) : CellRect(hwnd, lv, row, 0);
            DrawFocusRect(hdc, &f);
        }
    }
    // Puts the caller's font back, so the device context doesn't keep the list's font selected.
    SelectObject(hdc, oldFont);
}

}  // namespace zel::comctl::listview
