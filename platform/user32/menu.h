// Menus inside user32: the menu objects behind HMENU handles, the menu bar of a frame, the
// system menu and the modal menu loop. Menu state is kept under WM().mutex like window state.
#pragma once
#include "wm.h"

namespace zel::user::menu {

struct Item {
    UINT type = 0;   // MFT_ bits
    UINT state = 0;  // MFS_ bits
    UINT id = 0;
    HMENU sub = nullptr;
    std::u16string text;
    HBITMAP bitmap = nullptr;  // the picture of an MFT_BITMAP item
    ULONG_PTR data = 0;
    HBITMAP checked = nullptr, unchecked = nullptr;
    RECT rect{};  // where layout put it: window coordinates on a bar, client ones in a pop-up
};

struct Menu {
    HMENU handle = nullptr;
    bool popup = false;
    bool system = false;  // a window's system menu
    std::vector<Item> items;
    HWND wnd = nullptr;  // the pop-up window while the menu is shown
    SIZE size{};         // of the pop-up's client area after layout
};

// Lock held. The menu of a handle, or null; Check also sets ERROR_INVALID_MENU_HANDLE.
Menu* Get(HMENU handle);
Menu* Check(HMENU handle);

// Lock held. Finds an item by position (MF_BYPOSITION) or by command, searching submenus
// depth first; `menu` is null when there is no such item.
struct Found {
    Menu* menu = nullptr;
    int index = -1;
    Item* item() const { return menu ? &menu->items[index] : nullptr; }
};
Found FindItem(HMENU handle, UINT item, UINT flags);

// Creates an empty menu; `popup` for CreatePopupMenu.
HMENU NewMenu(bool popup);

// The text before the tab that starts an item's accelerator part, and the mnemonic letter
// marked by '&' (0 when none), folded to upper case.
char16_t Mnemonic(const std::u16string& text);

// Menu bar of a top-level window (menu_bar.cpp).
// Height of the bar of a window `width` wide; 0 when it has no menu. Lock held.
int BarHeight(const Window& w, int width);
// The bar's rectangle in window coordinates (empty without a menu). Lock held.
RECT BarRect(const Window& w);
// Lays the bar's items out in window coordinates. Lock held.
void LayoutBar(const Window& w, Menu& m);
// Draws the bar into a window DC (called by the frame's painting).
void DrawBar(HWND hwnd, HDC hdc);
// The window's menu bar, if it has a valid one. Lock held.
Menu* BarOf(const Window& w);

// Pop-up menus (menu_popup.cpp): layout and the "#32768" window class.
void LayoutPopup(HWND owner, Menu& m);
HWND CreatePopupWindow(HWND owner, Menu& m, int x, int y);
void RedrawPopup(HMENU handle);

// The system menu (menu_sys.cpp). The window's own copy, made on first use.
HMENU SystemMenuOf(HWND hwnd);
// Enables the system menu items that fit the window's style and state.
void PrepareSystemMenu(HWND hwnd, HMENU sys);
// Forgets the menus of a window being destroyed.
void ForgetWindow(HWND hwnd);

// The menu loop (menu_track.cpp).
// WM_SYSCOMMAND SC_KEYMENU (lp: the mnemonic letter, 0 for Alt alone, ' ' for the system
// menu) and SC_MOUSEMENU (lp: the screen point; the command's low bits the hit-test code).
void SysCommand(HWND hwnd, WPARAM wp, LPARAM lp);
// The menu keys of DefWindowProc (Alt and F10 alone, Alt+letter).
void MenuKey(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

}  // namespace zel::user::menu

namespace zel::user::menu {

// Drawing (menu_popup.cpp). The font of menus.
HFONT Font();
// The size an item needs, in a pop-up or on a bar (owner-drawn items ask the owner).
SIZE MeasureItem(HDC hdc, HWND owner, const Item& item, bool bar);
// Draws one item into its rectangle of a DC; `menu` names it to owner-drawn items' owners.
void DrawItem(HDC hdc, HWND owner, HMENU menu, const Item& item, RECT rc, bool bar);

}  // namespace zel::user::menu

namespace zel::user::menu {

// CreateWindowEx of a window that is not a child: checks the menu it was given or, without
// one, loads the class's menu. False (with the last error set) when the handle is no menu.
bool MenuForNewWindow(const WndClass& cls, HMENU& menu);

}  // namespace zel::user::menu

namespace zel::user::menu {

// The outer size of the pop-up window that shows a laid-out menu.
SIZE PopupWindowSize(const Menu& m);

}  // namespace zel::user::menu
