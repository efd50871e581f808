// The system menu (one copy per window, made on first use), and the menus a window owns from
// its creation to its destruction.
#include "menu.h"

namespace zel::user::menu {

namespace {

// Read and changed with the lock held. The map is allocated once and never freed, so it stays
// usable while static objects are destroyed at exit.
std::unordered_map<HWND, HMENU>& SystemMenus() {
    static auto* menus = new std::unordered_map<HWND, HMENU>();
    return *menus;
}

HMENU MakeSystemMenu() {
    HMENU m = NewMenu(true);
    struct {
        UINT id;
        const char16_t* text;
    } items[] = {
        {SC_RESTORE, u"&Restore"},     {SC_MOVE, u"&Move"},         {SC_SIZE, u"&Size"},
        {SC_MINIMIZE, u"Mi&nimize"},   {SC_MAXIMIZE, u"Ma&ximize"}, {0, nullptr},
        {SC_CLOSE, u"&Close\tAlt+F4"},
    };
    // The entry with null text becomes the separator above Close.
    for (const auto& it : items) AppendMenuW(m, it.text ? MF_STRING : MF_SEPARATOR, it.id, it.text);
    SetMenuDefaultItem(m, SC_CLOSE, FALSE);
    // SystemMenuOf calls this with the lock already held, so the lock has to be recursive.
    auto guard = Lock();
    Get(m)->system = true;
    return m;
}

}  // namespace

HMENU SystemMenuOf(HWND hwnd) {
    auto guard = Lock();
    if (!zel::user::Check(hwnd)) return nullptr;
    auto& menus = SystemMenus();
    auto it = menus.find(hwnd);
    // The stored copy may have been destroyed through its handle; a dead one is replaced by a new
    // menu.
    if (it != menus.end() && Get(it->second)) return it->second;
    HMENU m = MakeSystemMenu();
    menus[hwnd] = m;
    return m;
}

void PrepareSystemMenu(HWND hwnd, HMENU sys) {
    DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
    bool noClose = GetClassLongW(hwnd, GCL_STYLE) & CS_NOCLOSE;
    bool max = style & WS_MAXIMIZE, min = style & WS_MINIMIZE;
    auto enable = [&](UINT id, bool on) {
        EnableMenuItem(sys, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    };
    // A maximized window with a sizing frame and both boxes gets Restore and Minimize, with Move,
    // Size and Maximize grayed. Minimized, it gets Restore, Move and Maximize instead.
    enable(SC_RESTORE, max || min);
    enable(SC_MOVE, !max);
    enable(SC_SIZE, (style & WS_THICKFRAME) && !max && !min);
    enable(SC_MINIMIZE, (style & WS_MINIMIZEBOX) && !min);
    enable(SC_MAXIMIZE, (style & WS_MAXIMIZEBOX) && !max);
    enable(SC_CLOSE, !noClose);
}

bool MenuForNewWindow(const WndClass& cls, HMENU& menu) {
    if (menu) {
        if (!IsMenu(menu)) return false;  // ERROR_INVALID_MENU_HANDLE
        return true;
    }
    if (cls.menuName) {
        // Saved so that a failed load does not show up as the error of a window creation that
        // succeeds.
        DWORD error = GetLastError();
        menu = LoadMenuW(cls.instance, reinterpret_cast<LPCWSTR>(cls.menuName));
        SetLastError(error);  // a class menu that cannot be loaded leaves the window without one
    }
    return true;
}

void ForgetWindow(HWND hwnd) {
    HMENU bar = nullptr, sys = nullptr;
    {
        auto guard = Lock();
        // A child's id is no menu handle, so only top-level windows give up a bar here.
        if (Window* w = Find(hwnd))
            if (!(w->style & WS_CHILD) && IsTopLevel(*w)) bar = reinterpret_cast<HMENU>(w->id);
        auto it = SystemMenus().find(hwnd);
        if (it != SystemMenus().end()) {
            sys = it->second;
            // Removed along with the window, so a later window with the same handle value cannot
            // inherit this menu.
            SystemMenus().erase(it);
        }
        // Menus already destroyed elsewhere are dropped. The live ones are destroyed after the
        // lock is released.
        if (bar && !Get(bar)) bar = nullptr;
        if (sys && !Get(sys)) sys = nullptr;
    }
    if (bar) DestroyMenu(bar);
    if (sys) DestroyMenu(sys);
}

}  // namespace zel::user::menu

using namespace zel::user;
using namespace zel::user::menu;

extern "C" {

HMENU WINAPI GetSystemMenu(HWND hWnd, BOOL bRevert) {
    if (!bRevert) return SystemMenuOf(hWnd);
    // Reverting only discards the window's copy; the next SystemMenuOf builds a default one. Null
    // is returned on success as well, so it does not signal failure.
    HMENU copy = nullptr;
    {
        auto guard = Lock();
        if (!Check(hWnd)) return nullptr;
        auto it = SystemMenus().find(hWnd);
        if (it != SystemMenus().end()) {
            copy = it->second;
            SystemMenus().erase(it);
        }
    }
    if (copy && IsMenu(copy)) DestroyMenu(copy);
    return nullptr;
}

}  // extern "C"
