// The menu bar of a top-level window: attaching it, its layout in rows under the caption, its
// drawing in the frame, and item rectangles and hit tests for bars and open pop-ups.
#include <algorithm>

#include "frame.h"
#include "menu.h"

namespace zel::user::menu {

namespace {

// The id field is a menu handle only for a window without WS_CHILD, so the style is tested before
// the id is read as one. A non-zero id still need not name a live menu; BarOf looks it up.
bool HasBar(const Window& w) {
    return IsTopLevel(w) && !(w.style & WS_CHILD) && w.id != 0;
}

// Where a window's bar starts, for a window `width` wide, in window coordinates.
RECT BarArea(const Window& w, int width) {
    // The height is only a tall placeholder, since just the left, top and right of the result are
    // used.
    RECT win{0, 0, width, 0x4000};
    // Scroll bars and client edges lie below or inside the bar, so their styles are masked out;
    // otherwise they would narrow the bar or shift it down.
    RECT c = ClientFromWindow(win, w.style & ~(WS_VSCROLL | WS_HSCROLL),
                              w.exStyle & ~(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE), false);
    return {c.left, c.top, c.right, c.top};
}

// Lays the bar out for a window `width` wide; returns the bar's height.
int Layout(const Window& w, Menu& m, int width) {
    RECT area = BarArea(w, width);
    int row = GetSystemMetrics(SM_CYMENU);
    // A memory DC is enough for measuring, but its font must be the one DrawBar selects.
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldFont = SelectObject(hdc, Font());
    int x = area.left, y = area.top;
    size_t rowStart = 0, rightFrom = SIZE_MAX;
    // Items from the first right-justified one on are pushed to the row's right end.
    auto finishRow = [&](size_t end) {
        // With the row ending at 400 and its items at x = 310, the right-justified group moves by
        // 90. A full row is not moved.
        if (rightFrom < end) {
            int shift = area.right - x;
            if (shift > 0)
                for (size_t i = rightFrom; i < end; ++i) OffsetRect(&m.items[i].rect, shift, 0);
        }
        rightFrom = SIZE_MAX;
    };
    for (size_t i = 0; i < m.items.size(); ++i) {
        Item& it = m.items[i];
        SIZE s = MeasureItem(hdc, w.hwnd, it, true);
        // An item wider than the whole bar stays where it is when it already starts a row, so no
        // empty row precedes it.
        bool breakHere = (it.type & (MFT_MENUBREAK | MFT_MENUBARBREAK)) ||
                         (x + s.cx > area.right && i > rowStart);
        if (i > 0 && breakHere) {
            // The row must be finished before x is reset, because the shift is worked out from
            // where its last item ended.
            finishRow(i);
            x = area.left;
            y += row;
            rowStart = i;
        }
        // Only the first such item of a row counts; those after it move along whatever their own
        // type.
        if ((it.type & MFT_RIGHTJUSTIFY) && rightFrom == SIZE_MAX) rightFrom = i;
        it.rect = {x, y, x + s.cx, y + row};
        x += s.cx;
    }
    finishRow(m.items.size());
    SelectObject(hdc, oldFont);
    DeleteDC(hdc);
    // The last row is added here, so a menu without items still gets one row. Three rows of 20
    // give y 40 below the top and a height of 60.
    return y + row - area.top;
}

// The rectangle of an item in screen coordinates, from the bar of hwnd or an open pop-up.
bool ScreenRectOf(HWND hwnd, HMENU handle, UINT pos, RECT* out) {
    auto guard = Lock();
    Menu* m = Check(handle);
    if (!m || pos >= m->items.size()) return false;
    POINT origin;
    // An open pop-up is recognised by its window. Its rectangles are client coordinates, while
    // those of a bar count from the window's corner, hence the two origins.
    if (m->wnd) {
        Window* pw = Find(m->wnd);
        if (!pw) return false;
        origin = ClientOrigin(*pw);
    } else {
        Window* w = zel::user::Check(hwnd);
        if (!w || BarOf(*w) != m) return false;
        // Stored rectangles may date from another width or item list, so they are renewed before
        // use.
        LayoutBar(*w, *m);
        origin = WindowOrigin(*w);
    }
    *out = m->items[pos].rect;
    OffsetRect(out, origin.x, origin.y);
    return true;
}

}  // namespace

Menu* BarOf(const Window& w) {
    return HasBar(w) ? Get(reinterpret_cast<HMENU>(w.id)) : nullptr;
}

// Layout also stores the item rectangles for this width, so asking about a width other than the
// current one leaves them fitting that width until the next layout.
int BarHeight(const Window& w, int width) {
    Menu* m = BarOf(w);
    return m ? Layout(w, *m, width) : 0;
}

void LayoutBar(const Window& w, Menu& m) {
    Layout(w, m, w.rcWindow.right - w.rcWindow.left);
}

RECT BarRect(const Window& w) {
    Menu* m = BarOf(w);
    if (!m) return {};
    int width = w.rcWindow.right - w.rcWindow.left;
    RECT r = BarArea(w, width);
    r.bottom = r.top + Layout(w, *m, width);
    return r;
}

void DrawBar(HWND hwnd, HDC hdc) {
    HMENU handle;
    RECT bar;
    std::vector<Item> items;
    {
        auto guard = Lock();
        Window* w = Find(hwnd);
        Menu* m = w ? BarOf(*w) : nullptr;
        if (!m) return;
        handle = m->handle;
        // BarRect lays the items out as it measures, so it must run before they are copied.
        bar = BarRect(*w);
        // Drawing works on a copy because owner-drawn items send a message to the owner, which
        // must not happen under the lock.
        items = m->items;
    }
    FillRect(hdc, &bar, GetSysColorBrush(COLOR_MENU));
    HGDIOBJ oldFont = SelectObject(hdc, Font());
    for (const Item& it : items) DrawItem(hdc, hwnd, handle, it, it.rect, true);
    SelectObject(hdc, oldFont);
}

}  // namespace zel::user::menu

using namespace zel::user;
using namespace zel::user::menu;

extern "C" {

HMENU WINAPI GetMenu(HWND hWnd) {
    auto guard = Lock();
    Window* w = Check(hWnd);
    if (!w || (w->style & WS_CHILD)) return nullptr;
    return reinterpret_cast<HMENU>(w->id);
}

BOOL WINAPI SetMenu(HWND hWnd, HMENU hMenu) {
    {
        auto guard = Lock();
        Window* w = Check(hWnd);
        if (!w) return FALSE;
        if (w->style & WS_CHILD) {
            SetLastError(ERROR_CHILD_WINDOW_MENU);
            return FALSE;
        }
        // Null is accepted and removes the bar. The menu attached before is not destroyed, so it
        // stays with the caller.
        if (hMenu && !Check(hMenu)) return FALSE;
        if (hMenu) Get(hMenu)->popup = false;
        w->id = reinterpret_cast<LONG_PTR>(hMenu);
    }
    // Called after the lock is released, since it sends messages to the window. SWP_FRAMECHANGED
    // has the client area recomputed for the new bar height.
    SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

BOOL WINAPI DrawMenuBar(HWND hWnd) {
    {
        auto guard = Lock();
        Window* w = Check(hWnd);
        if (!w) return FALSE;
        if (!BarOf(*w)) return TRUE;
    }
    // The bar may need another row now: recompute the frame, which repaints it.
    SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

BOOL WINAPI GetMenuItemRect(HWND hWnd, HMENU hMenu, UINT uItem, LPRECT lprcItem) {
    if (!lprcItem) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return ScreenRectOf(hWnd, hMenu, uItem, lprcItem);
}

int WINAPI MenuItemFromPoint(HWND hWnd, HMENU hMenu, POINT ptScreen) {
    // An invalid handle yields -1, so the loop is skipped and -1 returned.
    int count = GetMenuItemCount(hMenu);
    for (int i = 0; i < count; ++i) {
        RECT rc;
        if (ScreenRectOf(hWnd, hMenu, static_cast<UINT>(i), &rc) && PtInRect(&rc, ptScreen))
            return i;
    }
    return -1;
}

BOOL WINAPI HiliteMenuItem(HWND hWnd, HMENU hMenu, UINT item, UINT hilite) {
    {
        auto guard = Lock();
        if (!Check(hWnd) || !Check(hMenu)) return FALSE;
        // One argument serves twice: MF_BYPOSITION selects how the item is found, MF_HILITE the
        // state it gets.
        Found f = FindItem(hMenu, item, hilite);
        if (!f.menu) return FALSE;
        UINT& state = f.item()->state;
        state = (hilite & MF_HILITE) ? (state | MFS_HILITE) : (state & ~MFS_HILITE);
    }
    // The bar belongs to the frame, so RDW_FRAME is needed to repaint it.
    RedrawWindow(hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    return TRUE;
}

}  // extern "C"
