// Scrolling a window's client area: the pixels move (gdi's ScrollDC), the uncovered part is
// invalidated, pending invalid parts move along, and children may move with the contents.
#include "paint.h"

using namespace zel::user;

extern "C" {

int WINAPI ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip,
                          HRGN update, LPRECT updateRect, UINT flags) {
    RECT client;
    if (!GetClientRect(hwnd, &client)) return ERROR;
    RECT area = scroll ? *scroll : client;
    HRGN uncovered = update ? update : CreateRectRgn(0, 0, 0, 0);
    HDC hdc = GetDC(hwnd);
    if (!hdc) {
        if (!update) DeleteObject(uncovered);
        return ERROR;
    }
    RECT clipTo = clip ? *clip : client;
    ScrollDC(hdc, dx, dy, &area, &clipTo, uncovered, updateRect);
    ReleaseDC(hwnd, hdc);
    {
        // What was waiting to be painted inside the scrolled area moves with the pixels.
        auto guard = Lock();
        if (Window* w = Find(hwnd); w && !w->update.Empty()) {
            zel::gdi::Region inside = w->update.Intersect(zel::gdi::Region(area));
            zel::gdi::Region moved = inside;
            moved.Offset(dx, dy);
            moved = moved.Intersect(zel::gdi::Region(clipTo));
            w->update = w->update.Subtract(inside).Union(moved);
        }
    }
    if (flags & SW_SCROLLCHILDREN) {
        std::vector<HWND> children;
        {
            auto guard = Lock();
            if (Window* w = Find(hwnd)) children = w->children;
        }
        for (HWND c : children) {
            RECT rc;
            GetWindowRect(c, &rc);
            MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&rc), 2);
            RECT hit;
            if (scroll && !IntersectRect(&hit, &rc, &area)) continue;
            SetWindowPos(c, nullptr, rc.left + dx, rc.top + dy, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    if (flags & SW_INVALIDATE) InvalidateRgn(hwnd, uncovered, (flags & SW_ERASE) != 0);
    RECT box;
    int kind = GetRgnBox(uncovered, &box);
    if (!update) DeleteObject(uncovered);
    return kind;
}

BOOL WINAPI ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip) {
    return ScrollWindowEx(hwnd, dx, dy, scroll, clip, nullptr, nullptr,
                          SW_INVALIDATE | SW_ERASE | (scroll ? 0 : SW_SCROLLCHILDREN)) != ERROR;
}

}  // extern "C"
