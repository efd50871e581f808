// The list view's state, shared by its model, input and painting files.
#pragma once
#include <string>
#include <vector>

#include "common.h"

namespace zel::comctl::listview {

struct Row {
    std::vector<std::u16string> texts;  // by subitem
    LPARAM param = 0;
    UINT state = 0;
    int image = -1;
};

struct Column {
    std::u16string text;
    int fmt = LVCFMT_LEFT;
    int width = 0;
    int subItem = 0;
};

struct ListView {
    std::vector<Row> rows;
    std::vector<Column> columns;
    HWND header = nullptr;
    HFONT font = nullptr;
    DWORD exStyle = 0;
    int top = 0;      // the first row shown
    int anchor = -1;  // where a Shift selection starts
    HWND edit = nullptr;
    int editing = -1;
    bool ending = false;
    COLORREF back = CLR_DEFAULT;
};

ListView* Of(HWND hwnd);

int RowHeight(HWND hwnd, const ListView& lv);
int HeaderHeight(HWND hwnd, const ListView& lv);
int CountPerPage(HWND hwnd, const ListView& lv);
// The rectangle of a row (whole width of the columns) and of one cell, in client coordinates.
RECT RowRect(HWND hwnd, const ListView& lv, int row);
RECT CellRect(HWND hwnd, const ListView& lv, int row, int column);
// The row and column under a point; -1 when none.
int HitRow(HWND hwnd, const ListView& lv, POINT pt, int* column = nullptr);

// Changes a row's state as a user would see it: LVN_ITEMCHANGING (which may refuse) and
// LVN_ITEMCHANGED. False when refused or nothing changed.
bool SetState(HWND hwnd, int row, UINT state, UINT mask);
void SelectOnly(HWND hwnd, int row);
void EnsureVisible(HWND hwnd, ListView& lv, int row);
void UpdateScroll(HWND hwnd, ListView& lv);

// Label editing.
HWND BeginEdit(HWND hwnd, int row);
void EndEdit(HWND hwnd, bool keep);

void Paint(HWND hwnd, ListView& lv, HDC hdc);

LRESULT Input(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool* handled);

}  // namespace zel::comctl::listview
