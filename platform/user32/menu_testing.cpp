// The test harness's menu helpers: reading and clicking the items of an open pop-up menu.
#include "menu.h"
#include "zel/testing.h"

namespace zel::user::testing {

// Lets a test read the item texts of an open pop-up or click one of its items; both methods ask
// the popup for its menu handle and read the items under the lock.
std::vector<std::u16string> MenuItemTexts(HWND popup) {
    HMENU handle = reinterpret_cast<HMENU>(Send(popup, MN_GETHMENU, 0, 0));
    std::vector<std::u16string> texts;
    auto guard = Lock();
    if (menu::Menu* m = menu::Get(handle))
        for (const menu::Item& it : m->items) texts.push_back(it.text);
    return texts;
}

bool ChooseMenuItem(HWND popup, UINT id) {
    HMENU handle = reinterpret_cast<HMENU>(Send(popup, MN_GETHMENU, 0, 0));
    RECT rc{};
    {
        auto guard = Lock();
        menu::Menu* m = menu::Get(handle);
        if (!m) return false;
        auto it = std::find_if(m->items.begin(), m->items.end(),
                               [&](const menu::Item& i) { return i.id == id && !i.sub; });
        if (it == m->items.end()) return false;
        rc = it->rect;
    }
    // The click goes to the item's centre, once the lock is released: edges at 10 and 30 give 20.
    Click(popup, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    return true;
}

}  // namespace zel::user::testing
