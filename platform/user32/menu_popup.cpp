// Drawing of menu items, the layout of pop-up menus and the "#32768" window class that shows
// an open pop-up.
#include <algorithm>

#include "draw.h"
#include "menu.h"

namespace zel::user::menu {

namespace {

// Byte offsets into the window's extra memory, whose size of two LONG_PTR is set at class
// registration. A further slot needs that size raised.
constexpr int kSlotMenu = 0;
constexpr int kSlotOwner = sizeof(LONG_PTR);
// PopupWindowSize and CreatePopupWindow share these styles, so the computed frame matches the real
// one.
constexpr DWORD kPopupStyle = WS_POPUP | WS_DLGFRAME | WS_CLIPSIBLINGS;
constexpr DWORD kPopupExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;

// Width of the margin kept on both sides of a pop-up item, for the check mark on the left and the
// submenu arrow on the right. Measuring and drawing must agree on it.
int CheckWidth() {
    return GetSystemMetrics(SM_CXMENUCHECK) + 6;
}

std::pair<std::u16string, std::u16string> SplitTab(const std::u16string& text) {
    size_t tab = text.find(u'\t');
    // Only the first tab splits: "Open\tCtrl+O" gives "Open" and "Ctrl+O". Without a tab the
    // second part is empty.
    if (tab == std::u16string::npos) return {text, {}};
    return {text.substr(0, tab), text.substr(tab + 1)};
}

SIZE TextSize(HDC hdc, const std::u16string& text) {
    RECT rc{0, 0, 0, 0};
    // Empty text still gets the font's height, so its row does not collapse.
    if (text.empty()) {
        TEXTMETRICW tm{};
        GetTextMetricsW(hdc, &tm);
        return {0, tm.tmHeight};
    }
    DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &rc, DT_CALCRECT | DT_SINGLELINE);
    return {rc.right - rc.left, rc.bottom - rc.top};
}

void Text(HDC hdc, const std::u16string& text, RECT rc, UINT format, bool gray, bool hilite) {
    if (gray && !hilite) {
        // Disabled text is embossed: a light copy one pixel down and right under the shadow.
        RECT shifted = rc;
        OffsetRect(&shifted, 1, 1);
        SetTextColor(hdc, GetSysColor(COLOR_3DHILIGHT));
        DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &shifted, format);
        SetTextColor(hdc, GetSysColor(COLOR_3DSHADOW));
    } else {
        SetTextColor(hdc, GetSysColor(gray     ? COLOR_GRAYTEXT
                                      : hilite ? COLOR_HIGHLIGHTTEXT
                                               : COLOR_MENUTEXT));
    }
    // In the embossed case this draws the shadow over the light copy, so the order of the two
    // calls matters.
    DrawTextW(hdc, text.c_str(), static_cast<int>(text.size()), &rc, format);
}

void Paint(HWND hwnd, HDC hdc) {
    HMENU handle = reinterpret_cast<HMENU>(GetWindowLongPtrW(hwnd, kSlotMenu));
    HWND owner = reinterpret_cast<HWND>(GetWindowLongPtrW(hwnd, kSlotOwner));
    std::vector<Item> items;
    {
        auto guard = Lock();
        Menu* m = Get(handle);
        // The menu may have been destroyed while its window still exists; then nothing is drawn.
        if (!m) return;
        // Items are copied so that owners can be sent WM_DRAWITEM without the lock held.
        items = m->items;
    }
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(hdc, &client, GetSysColorBrush(COLOR_MENU));
    HGDIOBJ oldFont = SelectObject(hdc, Font());
    for (const Item& it : items) {
        // LayoutPopup leaves 4 pixels before such a column, and the two lines fall into that gap:
        // a column at 104 has them at 102 and 103.
        if ((it.type & MFT_MENUBARBREAK) && it.rect.left > 0) {
            DrawLine(hdc, it.rect.left - 2, 0, it.rect.left - 2, client.bottom,
                     GetSysColor(COLOR_3DSHADOW));
            DrawLine(hdc, it.rect.left - 1, 0, it.rect.left - 1, client.bottom,
                     GetSysColor(COLOR_3DHILIGHT));
        }
        DrawItem(hdc, owner, handle, it, it.rect, false);
    }
    SelectObject(hdc, oldFont);
}

LRESULT CALLBACK PopupProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_NCCREATE: {
            auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
            // The menu handle arrives as the creation parameter. The owner's slot is filled only
            // after creation, by CreatePopupWindow.
            SetWindowLongPtrW(hwnd, kSlotMenu, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
            break;
        }
        case WM_MOUSEACTIVATE:
            // Clicking in a pop-up must not take activation from the owner.
            return MA_NOACTIVATE;
        case MN_GETHMENU:
            return GetWindowLongPtrW(hwnd, kSlotMenu);
        case WM_ERASEBKGND:
            // Paint fills the whole client area itself, so erasing first would only flicker.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC hdc = BeginPaint(hwnd, &ps);
            if (hdc) Paint(hwnd, hdc);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_NCDESTROY: {
            auto guard = Lock();
            // Marks the menu as closed, which ScreenRectOf and RedrawPopup rely on. The comparison
            // keeps a menu that another window shows by now untouched.
            if (Menu* m = Get(reinterpret_cast<HMENU>(GetWindowLongPtrW(hwnd, kSlotMenu))))
                if (m->wnd == hwnd) m->wnd = nullptr;
            break;
        }
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

const bool registered = AddSystemClass({u"#32768", PopupProc, CS_SAVEBITS | CS_DBLCLKS,
                                        2 * static_cast<int>(sizeof(LONG_PTR)), 0x8000,
                                        MAKEINTRESOURCEW(32512), nullptr});

}  // namespace

// A stock font, so callers restore the previous one but never delete this.
HFONT Font() {
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

SIZE MeasureItem(HDC hdc, HWND owner, const Item& it, bool bar) {
    int rowHeight = GetSystemMetrics(SM_CYMENU);
    if (it.type & MFT_OWNERDRAW) {
        // The sizes start at 0 and stay so without an owner.
        MEASUREITEMSTRUCT mis{ODT_MENU, 0, it.id, 0, 0, it.data};
        if (owner) Send(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
        // The owner's width excludes the check margin, which is added for pop-ups only. On a bar
        // the owner's height is ignored, since rows have a fixed height.
        int w = static_cast<int>(mis.itemWidth) + (bar ? 0 : CheckWidth());
        return {w, bar ? rowHeight : static_cast<int>(mis.itemHeight)};
    }
    // Zero width in a pop-up keeps a separator from widening its column; it is stretched to the
    // column later.
    if (it.type & MFT_SEPARATOR) return {bar ? 8 : 0, bar ? rowHeight : rowHeight / 2};
    if (it.type & MFT_BITMAP) {
        BITMAP bm{};
        // A missing or dead bitmap counts as empty, leaving just margins and row height.
        if (!it.bitmap || !GetObjectW(it.bitmap, sizeof(bm), &bm)) bm.bmWidth = bm.bmHeight = 0;
        return {bm.bmWidth + (bar ? 4 : 2 * CheckWidth()), std::max<int>(bm.bmHeight, rowHeight)};
    }
    auto [label, accel] = SplitTab(it.text);
    SIZE text = TextSize(hdc, label);
    if (bar) return {text.cx + 16, rowHeight};
    int width = CheckWidth() + text.cx + CheckWidth();
    // With margins of 19, a label of 50 and an accelerator of 40, the width is 19 + 50 + 19 + 12 +
    // 40 = 140.
    if (!accel.empty()) width += 12 + TextSize(hdc, accel).cx;
    return {width, std::max<int>(text.cy + 6, rowHeight - 2)};
}

void DrawItem(HDC hdc, HWND owner, HMENU menu, const Item& it, RECT rc, bool bar) {
    bool hilite = it.state & MFS_HILITE;
    // MFS_GRAYED covers both the MF_GRAYED and MF_DISABLED bits, so either one grays the item. The
    // owner-drawn branch tests them separately to report each state.
    bool gray = it.state & MFS_GRAYED;
    if (it.type & MFT_OWNERDRAW) {
        UINT state = (hilite ? ODS_SELECTED : 0) | ((it.state & MF_GRAYED) ? ODS_GRAYED : 0) |
                     ((it.state & MF_DISABLED) ? ODS_DISABLED : 0) |
                     ((it.state & MFS_CHECKED) ? ODS_CHECKED : 0) |
                     ((it.state & MFS_DEFAULT) ? ODS_DEFAULT : 0);
        // For menus the structure's window field carries the menu handle, hence the cast.
        DRAWITEMSTRUCT dis{
            ODT_MENU, 0,  it.id,  ODA_DRAWENTIRE, state, reinterpret_cast<HWND>(menu),
            hdc,      rc, it.data};
        if (owner) Send(owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    if (it.type & MFT_SEPARATOR) {
        FillRect(hdc, &rc, GetSysColorBrush(COLOR_MENU));
        if (!bar) {
            // In a separator from 0 to 10 the dark line is at 4 and the light one at 5.
            int y = (rc.top + rc.bottom) / 2 - 1;
            DrawLine(hdc, rc.left + 1, y, rc.right - 1, y, GetSysColor(COLOR_3DSHADOW));
            DrawLine(hdc, rc.left + 1, y + 1, rc.right - 1, y + 1, GetSysColor(COLOR_3DHILIGHT));
        }
        return;
    }
    FillRect(hdc, &rc, GetSysColorBrush(hilite ? COLOR_HIGHLIGHT : COLOR_MENU));
    int oldMode = SetBkMode(hdc, TRANSPARENT);
    COLORREF ink = GetSysColor(hilite ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    if (it.type & MFT_BITMAP) {
        BITMAP bm{};
        if (it.bitmap && GetObjectW(it.bitmap, sizeof(bm), &bm)) {
            HDC mem = CreateCompatibleDC(hdc);
            HGDIOBJ old = SelectObject(mem, it.bitmap);
            // The offset is the left part of the margins MeasureItem reserved: 2 of 4 on a bar,
            // one of two check widths in a pop-up.
            int x = rc.left + (bar ? 2 : CheckWidth());
            BitBlt(hdc, x, rc.top + (rc.bottom - rc.top - bm.bmHeight) / 2, bm.bmWidth, bm.bmHeight,
                   mem, 0, 0, SRCCOPY);
            // The bitmap must leave the DC before the DC is deleted, or it would stay selected and
            // unusable elsewhere.
            SelectObject(mem, old);
            DeleteDC(mem);
        }
    } else if (bar) {
        Text(hdc, it.text, rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE, gray, hilite);
    } else {
        auto [label, accel] = SplitTab(it.text);
        // Label and accelerator share this rectangle, aligned to opposite ends; the measured gap
        // keeps them apart.
        RECT textRc{rc.left + CheckWidth(), rc.top, rc.right - CheckWidth(), rc.bottom};
        Text(hdc, label, textRc, DT_LEFT | DT_VCENTER | DT_SINGLELINE, gray, hilite);
        if (!accel.empty())
            Text(hdc, accel, textRc, DT_RIGHT | DT_VCENTER | DT_SINGLELINE, gray, hilite);
        int cy = (rc.top + rc.bottom) / 2;
        if (it.state & MFS_CHECKED) {
            int cx = rc.left + CheckWidth() / 2;
            if (it.type & MFT_RADIOCHECK) {
                HBRUSH dot = CreateSolidBrush(ink);
                RECT r{cx - 3, cy - 3, cx + 3, cy + 3};
                FillRect(hdc, &r, dot);
                DeleteObject(dot);
            } else {
                // The tick is drawn three times, each a pixel lower, to thicken it.
                for (int d = 0; d < 3; ++d) {
                    DrawLine(hdc, cx - 3, cy - 1 + d, cx - 1, cy + 1 + d, ink);
                    DrawLine(hdc, cx - 1, cy + 1 + d, cx + 4, cy - 4 + d, ink);
                }
            }
        }
        if (it.sub) {
            int x = rc.right - CheckWidth() / 2 - 2;
            // The vertical strokes have ends 7, 5, 3 and 1 pixels apart, forming an arrow that
            // points right.
            for (int d = 0; d < 4; ++d) DrawLine(hdc, x + d, cy - 3 + d, x + d, cy + 4 - d, ink);
        }
    }
    SetBkMode(hdc, oldMode);
}

void LayoutPopup(HWND owner, Menu& m) {
    HDC hdc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldFont = SelectObject(hdc, Font());
    int x = 0, y = 0, column = 0, height = 0;
    size_t first = 0;
    auto closeColumn = [&](size_t end) {
        // Items first get their own width and are widened once the column's widest is known, so a
        // highlight covers the full column.
        for (size_t i = first; i < end; ++i) m.items[i].rect.right = x + column;
        x += column;
    };
    for (size_t i = 0; i < m.items.size(); ++i) {
        Item& it = m.items[i];
        SIZE s = MeasureItem(hdc, owner, it, false);
        // A break on the first item is ignored, since there is no column to close yet.
        if (i > 0 && (it.type & (MFT_MENUBREAK | MFT_MENUBARBREAK))) {
            closeColumn(i);
            if (it.type & MFT_MENUBARBREAK) x += 4;
            first = i, y = 0, column = 0;
        }
        it.rect = {x, y, x + s.cx, y + s.cy};
        y += s.cy;
        column = std::max<int>(column, s.cx);
        // The tallest column sets the height, while widths add up: columns of 80 and 60 with a bar
        // break make 80 + 4 + 60 = 144.
        height = std::max(height, y);
    }
    closeColumn(m.items.size());
    // Keeps the client area from being empty when the menu has no items.
    m.size = {std::max(x, 2), std::max(height, 2)};
    SelectObject(hdc, oldFont);
    DeleteDC(hdc);
}

SIZE PopupWindowSize(const Menu& m) {
    RECT rc{0, 0, m.size.cx, m.size.cy};
    AdjustWindowRectEx(&rc, kPopupStyle, FALSE, kPopupExStyle);
    return {rc.right - rc.left, rc.bottom - rc.top};
}

HWND CreatePopupWindow(HWND owner, Menu& m, int x, int y) {
    constexpr DWORD style = kPopupStyle;
    constexpr DWORD exStyle = kPopupExStyle;
    SIZE size = PopupWindowSize(m);
    int w = size.cx, h = size.cy;
    // Kept on the screen.
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    // Limiting to 0 last means a pop-up larger than the screen shows its top left part. On a
    // screen 1024 wide, a 200 wide one asked for at 950 opens at 824.
    x = std::max(0, std::min(x, sw - w));
    y = std::max(0, std::min(y, sh - h));
    // Creation sends messages that might destroy the menu, so afterwards it is found again by
    // handle instead of through m.
    HMENU handle = m.handle;
    HWND hwnd = CreateWindowExW(exStyle, MAKEINTRESOURCEW(0x8000), u"", style, x, y, w, h, owner,
                                nullptr, nullptr, handle);
    if (!hwnd) return nullptr;
    // The window is created hidden because painting needs the owner; both this slot and the menu's
    // wnd are set before it is shown.
    SetWindowLongPtrW(hwnd, kSlotOwner, reinterpret_cast<LONG_PTR>(owner));
    {
        auto guard = Lock();
        if (Menu* mm = Get(handle)) mm->wnd = hwnd;
    }
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Paints at once rather than when the message queue gets to it.
    UpdateWindow(hwnd);
    return hwnd;
}

void RedrawPopup(HMENU handle) {
    HWND wnd;
    {
        auto guard = Lock();
        Menu* m = Get(handle);
        wnd = m ? m->wnd : nullptr;
    }
    // Done after the lock is released, as UpdateWindow runs Paint before it returns. A menu that
    // is not open needs nothing.
    if (wnd) {
        InvalidateRect(wnd, nullptr, TRUE);
        UpdateWindow(wnd);
    }
}

}  // namespace zel::user::menu
