// Small drawing helpers shared by the parts of the window system that draw themselves
// (frames, menus, controls).
#pragma once
#include <windows.h>

namespace zel::user {

// Fills a rectangle with a system colour; empty rectangles draw nothing.
inline void FillSysColor(HDC hdc, const RECT& r, int color) {
    if (r.right > r.left && r.bottom > r.top) FillRect(hdc, &r, GetSysColorBrush(color));
}

// A one-pixel line from (x0, y0) up to, but not including, (x1, y1).
inline void DrawLine(HDC hdc, int x0, int y0, int x1, int y1, COLORREF color) {
    HPEN pen = CreatePen(PS_SOLID, 1, color);
    HGDIOBJ old = SelectObject(hdc, pen);
    MoveToEx(hdc, x0, y0, nullptr);
    LineTo(hdc, x1, y1);
    SelectObject(hdc, old);
    DeleteObject(pen);
}

}  // namespace zel::user
