// Menu objects: HMENU handles, their items and the functions that build, edit and query them.
#include "menu.h"

#include <cstddef>

namespace zel::user::menu {

namespace {

// Allocated once and not freed, so the map stays usable while other statics are being destroyed.
// It owns each Menu through a unique_ptr, so a Menu* survives rehashing and stays valid until
// Destroy drops the entry.
std::unordered_map<uintptr_t, std::unique_ptr<Menu>>& Menus() {
    static auto* menus = new std::unordered_map<uintptr_t, std::unique_ptr<Menu>>();
    return *menus;
}
// Goes up by 4 per menu (0x00300010, 0x00300014, ...). Destroying a menu does not give its value
// back, so a stale handle fails the lookup instead of reaching a newer menu.
uintptr_t g_nextHandle = 0x00300010;

constexpr UINT kTypeBits = MFT_BITMAP | MFT_MENUBARBREAK | MFT_MENUBREAK | MFT_OWNERDRAW |
                           MFT_RADIOCHECK | MFT_SEPARATOR | MFT_RIGHTORDER | MFT_RIGHTJUSTIFY;
// Shares no bit with kTypeBits, which lets one MF_ flag word be split into type and state and lets
// GetMenuState OR them together again.
constexpr UINT kStateBits = MFS_GRAYED | MFS_CHECKED | MFS_HILITE | MFS_DEFAULT;

// Depth first, as Windows searches: a plain item with the command wins at once; a pop-up item
// carrying it is only the answer when nothing below or after it matches.
bool FindCommand(Menu& m, UINT id, Found& out, Found& fallback, int depth) {
    if (depth > 32) return false;  // a menu that contains itself
    for (size_t i = 0; i < m.items.size(); ++i) {
        Item& it = m.items[i];
        if (it.sub) {
            // A pop-up item can outlive the menu it names; a handle that no longer resolves is
            // skipped, not treated as an error.
            if (Menu* sub = Get(it.sub))
                if (FindCommand(*sub, id, out, fallback, depth + 1)) return true;
            // Checked after the descent and only while the fallback is empty, so with equal ids a
            // pop-up item nested deeper is kept over the one that contains it.
            if (it.id == id && !fallback.menu) fallback = {&m, static_cast<int>(i)};
        } else if (it.id == id) {
            out = {&m, static_cast<int>(i)};
            return true;
        }
    }
    // Also reached when only the fallback was filled; FindItem then returns that.
    return false;
}

// Destroys a menu, its window and its whole tree of pop-ups. Taking the node out of the map before
// recursing ends cycles: a second visit to the same handle finds nothing. The node still owns the
// Menu until return, so the loop over its items stays valid.
void Destroy(HMENU handle, int depth) {
    auto node = Menus().extract(reinterpret_cast<uintptr_t>(handle));
    if (node.empty() || depth > 32) return;
    if (node.mapped()->wnd) DestroyWindow(node.mapped()->wnd);
    for (Item& it : node.mapped()->items)
        if (it.sub) Destroy(it.sub, depth + 1);
}

// Turns the flags and arguments of the older calls into an Item for Insert and Modify. It fails
// only when MF_POPUP comes with an unknown handle, and Check has then set the last error.
template <class Str>
bool ItemFromFlags(UINT flags, UINT_PTR idNew, Str data, Item& out) {
    out.type = flags & kTypeBits & ~MFT_RADIOCHECK;  // 0x200 is MF_USECHECKBITMAPS here
    out.state = flags & kStateBits;
    out.id = static_cast<UINT>(idNew);
    // With MF_POPUP, idNew is the handle of the pop-up, and its low 32 bits also stay as the
    // item's id. A command search for that value can therefore find the pop-up item.
    if (flags & MF_POPUP) {
        HMENU sub = reinterpret_cast<HMENU>(idNew);
        Menu* m = Check(sub);
        if (!m) return false;
        m->popup = true;
        out.sub = sub;
    }
    // The flags decide what data means: a bitmap handle, a caller's value for owner draw, nothing
    // for a separator, or else a string. It may be read as text only in the last case.
    if (flags & MF_BITMAP) {
        out.bitmap = reinterpret_cast<HBITMAP>(const_cast<void*>(static_cast<const void*>(data)));
    } else if (flags & MF_OWNERDRAW) {
        out.data = reinterpret_cast<ULONG_PTR>(data);
    } else if (!(flags & MF_SEPARATOR)) {
        out.text = Wide(data);
    }
    return true;
}

// Inserts before the item that pos names. By position in a menu of 3 items, pos 1 moves the old
// item 1 to 2, while pos 7 appends at 3.
template <class Str>
BOOL Insert(HMENU handle, UINT pos, UINT flags, UINT_PTR idNew, Str data) {
    auto guard = Lock();
    Item item;
    if (!Check(handle) || !ItemFromFlags(flags, idNew, data, item)) return FALSE;
    Menu* m = Get(handle);
    int at = static_cast<int>(m->items.size());
    // A command search may find its item in a nested pop-up, so both the target menu and the index
    // are replaced. The value -1 skips the search, fails the size test below and appends.
    if (!(flags & MF_BYPOSITION) && pos != static_cast<UINT>(-1)) {
        Found f = FindItem(handle, pos, flags);
        if (!f.menu) {
            SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
            return FALSE;
        }
        m = f.menu;
        at = f.index;
    } else if (pos < m->items.size()) {
        at = static_cast<int>(pos);
    }
    m->items.insert(m->items.begin() + at, std::move(item));
    return TRUE;
}

template <class Str>
BOOL Modify(HMENU handle, UINT pos, UINT flags, UINT_PTR idNew, Str data) {
    auto guard = Lock();
    if (!Check(handle)) return FALSE;
    Found f = FindItem(handle, pos, flags);
    if (!f.menu) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    Item item;
    // Built in full before the old item is touched, so a bad pop-up handle leaves the menu as it
    // was.
    if (!ItemFromFlags(flags, idNew, data, item)) return FALSE;
    Item& old = *f.item();
    // A pop-up replaced by something else is destroyed, as Windows does.
    if (old.sub && old.sub != item.sub) Destroy(old.sub, 0);
    // The flags carry no check mark bitmaps, so those set earlier are carried over to the
    // replacement.
    item.checked = old.checked, item.unchecked = old.unchecked;
    old = std::move(item);
    return TRUE;
}

// Shared by DeleteMenu and RemoveMenu, which differ only in destroySub. By command, the erased
// item may belong to a pop-up below handle.
BOOL Delete(HMENU handle, UINT pos, UINT flags, bool destroySub) {
    auto guard = Lock();
    if (!Check(handle)) return FALSE;
    Found f = FindItem(handle, pos, flags);
    if (!f.menu) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    // Copied first because erase invalidates the item it is read from.
    HMENU sub = f.item()->sub;
    f.menu->items.erase(f.menu->items.begin() + f.index);
    if (destroySub && sub) Destroy(sub, 0);
    return TRUE;
}

template <class Char>
int GetString(HMENU handle, UINT id, Char* buffer, int max, UINT flags) {
    auto guard = Lock();
    if (!Check(handle)) return 0;
    Found f = FindItem(handle, id, flags);
    if (!f.menu) return 0;
    const Item& it = *f.item();
    if (it.type & (MFT_BITMAP | MFT_OWNERDRAW | MFT_SEPARATOR)) return 0;
    // Without a usable buffer the result is the length the text would need. The narrow version
    // measures after conversion, as its byte count may differ from the number of UTF-16 units.
    if (!buffer || max <= 0) {
        if constexpr (sizeof(Char) == 1) return static_cast<int>(Ansi(it.text).size());
        return static_cast<int>(it.text.size());
    }
    return CopyOut(it.text, buffer, max);
}

// MENUITEMINFO in both encodings.
template <class Info>
bool InfoSizeOk(const Info* info) {
    // Two sizes are accepted: the full structure and the older one that ends just before hbmpItem.
    if (!info || (info->cbSize != sizeof(Info) && info->cbSize != offsetof(Info, hbmpItem))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

template <class Info>
BOOL GetInfo(HMENU handle, UINT item, BOOL byPos, Info* info) {
    auto guard = Lock();
    if (!Check(handle) || !InfoSizeOk(info)) return FALSE;
    Found f = FindItem(handle, item, byPos ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!f.menu) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    const Item& it = *f.item();
    UINT mask = info->fMask;
    if (mask & (MIIM_TYPE | MIIM_FTYPE)) info->fType = it.type;
    if (mask & MIIM_STATE) info->fState = it.state;
    if (mask & MIIM_ID) info->wID = it.id;
    if (mask & MIIM_SUBMENU) info->hSubMenu = it.sub;
    if (mask & MIIM_CHECKMARKS) {
        info->hbmpChecked = it.checked;
        info->hbmpUnchecked = it.unchecked;
    }
    if (mask & MIIM_DATA) info->dwItemData = it.data;
    // The short structure has no hbmpItem, so writing it there would run past the caller's memory.
    if ((mask & MIIM_BITMAP) && info->cbSize == sizeof(Info)) info->hbmpItem = nullptr;
    bool text = (mask & MIIM_STRING) ||
                ((mask & MIIM_TYPE) && !(it.type & (MFT_BITMAP | MFT_SEPARATOR | MFT_OWNERDRAW)));
    // MIIM_TYPE reuses dwTypeData for a bitmap handle or owner-draw value, depending on the item.
    // MIIM_FTYPE alone reports the type and leaves dwTypeData untouched.
    if ((mask & MIIM_TYPE) && (it.type & MFT_BITMAP)) {
        info->dwTypeData = reinterpret_cast<decltype(info->dwTypeData)>(it.bitmap);
    } else if ((mask & MIIM_TYPE) && (it.type & MFT_OWNERDRAW)) {
        info->dwTypeData = reinterpret_cast<decltype(info->dwTypeData)>(it.data);
    } else if (text) {
        size_t length = sizeof(*info->dwTypeData) == 1 ? Ansi(it.text).size() : it.text.size();
        // cch is room on the way in and length on the way out. A caller can pass a null dwTypeData
        // to learn the length, then call again with a buffer.
        if (!info->dwTypeData || info->cch == 0) {
            info->cch = static_cast<UINT>(length);
        } else {
            info->cch =
                static_cast<UINT>(CopyOut(it.text, info->dwTypeData, static_cast<int>(info->cch)));
        }
    }
    return TRUE;
}

// Copies only the fields named in fMask, for both SetInfo and InsertInfo. The pop-up handle is
// checked first, so on failure the item has not been changed.
template <class Info>
bool ApplyInfo(Item& it, const Info* info) {
    UINT mask = info->fMask;
    if (mask & MIIM_SUBMENU) {
        if (info->hSubMenu) {
            Menu* sub = Check(info->hSubMenu);
            if (!sub) return false;
            sub->popup = true;
        }
        // A null hSubMenu detaches the pop-up from the item; the menu itself stays in the map.
        it.sub = info->hSubMenu;
    }
    // Type and content are set together here. The old text and bitmap are cleared first, so an
    // item changed from text to a bitmap keeps no stale caption.
    if (mask & MIIM_TYPE) {
        it.type = info->fType & kTypeBits;
        it.text.clear();
        it.bitmap = nullptr;
        if (info->fType & MFT_BITMAP)
            it.bitmap = reinterpret_cast<HBITMAP>(info->dwTypeData);
        else if (info->fType & MFT_OWNERDRAW)
            it.data = reinterpret_cast<ULONG_PTR>(info->dwTypeData);
        else if (!(info->fType & MFT_SEPARATOR))
            it.text = Wide(info->dwTypeData);
    }
    // MIIM_FTYPE, MIIM_STRING and MIIM_DATA are applied after MIIM_TYPE, so their values win when
    // a mask combines them.
    if (mask & MIIM_FTYPE) it.type = info->fType & kTypeBits;
    if (mask & MIIM_STRING) it.text = Wide(info->dwTypeData);
    if (mask & MIIM_STATE) it.state = info->fState & kStateBits;
    if (mask & MIIM_ID) it.id = info->wID;
    if (mask & MIIM_CHECKMARKS) {
        it.checked = info->hbmpChecked;
        it.unchecked = info->hbmpUnchecked;
    }
    if (mask & MIIM_DATA) it.data = info->dwItemData;
    return true;
}

template <class Info>
BOOL SetInfo(HMENU handle, UINT item, BOOL byPos, const Info* info) {
    auto guard = Lock();
    if (!Check(handle) || !InfoSizeOk(info)) return FALSE;
    Found f = FindItem(handle, item, byPos ? MF_BYPOSITION : MF_BYCOMMAND);
    if (!f.menu) {
        SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
        return FALSE;
    }
    // Changes are made to a copy and stored only on success, so a rejected call leaves the item
    // intact.
    Item copy = *f.item();
    if (!ApplyInfo(copy, info)) return FALSE;
    *f.item() = std::move(copy);
    return TRUE;
}

template <class Info>
BOOL InsertInfo(HMENU handle, UINT item, BOOL byPos, const Info* info) {
    auto guard = Lock();
    Menu* m = Check(handle);
    if (!m || !InfoSizeOk(info)) return FALSE;
    Item it;
    if (!ApplyInfo(it, info)) return FALSE;
    int at = static_cast<int>(m->items.size());
    // As in Insert, a command match may switch m to a nested pop-up. A position at or past the end
    // appends.
    if (!byPos) {
        Found f = FindItem(handle, item, MF_BYCOMMAND);
        if (f.menu) m = f.menu, at = f.index;  // an unknown command appends, as Windows does
    } else if (item < m->items.size()) {
        at = static_cast<int>(item);
    }
    m->items.insert(m->items.begin() + at, std::move(it));
    return TRUE;
}

}  // namespace

// Leaves the last error alone, which suits internal walks where a stale pop-up handle is expected.
// Check is the variant for handles passed in by callers.
Menu* Get(HMENU handle) {
    auto it = Menus().find(reinterpret_cast<uintptr_t>(handle));
    return it == Menus().end() ? nullptr : it->second.get();
}

Menu* Check(HMENU handle) {
    Menu* m = Get(handle);
    if (!m) SetLastError(ERROR_INVALID_MENU_HANDLE);
    return m;
}

// Takes no lock and sets no error; callers hold the guard and choose the error. The result is a
// menu and an index, good only until that menu's items change.
Found FindItem(HMENU handle, UINT item, UINT flags) {
    Menu* m = Get(handle);
    if (!m) return {};
    // A position refers to this menu alone, while a command is searched through its pop-ups too. A
    // negative position cast to UINT becomes huge and fails the range test.
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size()) return {};
        return {m, static_cast<int>(item)};
    }
    Found out, fallback;
    if (FindCommand(*m, item, out, fallback, 0)) return out;
    return fallback;
}

HMENU NewMenu(bool popup) {
    auto guard = Lock();
    auto m = std::make_unique<Menu>();
    m->handle = reinterpret_cast<HMENU>(g_nextHandle);
    g_nextHandle += 4;
    m->popup = popup;
    // Read before the move below, which leaves m null.
    HMENU h = m->handle;
    Menus()[reinterpret_cast<uintptr_t>(h)] = std::move(m);
    return h;
}

// Returns the character after the first single ampersand, in upper case, or 0 if there is none.
// "&File" gives F, and "A&&&b" gives B because the first two ampersands form an escaped pair. An
// ampersand at the very end is ignored.
char16_t Mnemonic(const std::u16string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        // The text after a tab is the shortcut column, which holds no mnemonic.
        if (text[i] == u'\t') break;
        if (text[i] != u'&') continue;
        if (text[i + 1] != u'&') {
            char16_t c = text[i + 1];
            if (c >= u'a' && c <= u'z') c -= 0x20;
            // Latin-1 letters have the same 0x20 gap as ASCII: 0xE9 becomes 0xC9. 0xF7 is the
            // division sign, not a letter, so it is left out.
            if (c >= 0xE0 && c <= 0xFE && c != 0xF7) c -= 0x20;
            return c;
        }
        // Steps over the second ampersand of a pair; otherwise it would be taken as the start of a
        // mnemonic.
        ++i;
    }
    return 0;
}

}  // namespace zel::user::menu

using namespace zel::user;
using namespace zel::user::menu;

extern "C" {

// The pop-up mark is not final: attaching the menu to an item later sets it.
HMENU WINAPI CreateMenu(void) {
    return NewMenu(false);
}

HMENU WINAPI CreatePopupMenu(void) {
    return NewMenu(true);
}

BOOL WINAPI DestroyMenu(HMENU hMenu) {
    auto guard = Lock();
    if (!Check(hMenu)) return FALSE;
    Destroy(hMenu, 0);
    return TRUE;
}

BOOL WINAPI IsMenu(HMENU hMenu) {
    auto guard = Lock();
    return Check(hMenu) != nullptr;
}

// Position -1 is the largest UINT, so with MF_BYPOSITION forced on, Insert finds it past the end
// and appends.
BOOL WINAPI AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR id, LPCSTR item) {
    return Insert(hMenu, static_cast<UINT>(-1), uFlags | MF_BYPOSITION, id, item);
}

BOOL WINAPI AppendMenuW(HMENU hMenu, UINT uFlags, UINT_PTR id, LPCWSTR item) {
    return Insert(hMenu, static_cast<UINT>(-1), uFlags | MF_BYPOSITION, id, item);
}

BOOL WINAPI InsertMenuA(HMENU hMenu, UINT pos, UINT uFlags, UINT_PTR id, LPCSTR item) {
    return Insert(hMenu, pos, uFlags, id, item);
}

BOOL WINAPI InsertMenuW(HMENU hMenu, UINT pos, UINT uFlags, UINT_PTR id, LPCWSTR item) {
    return Insert(hMenu, pos, uFlags, id, item);
}

BOOL WINAPI ModifyMenuA(HMENU hMenu, UINT pos, UINT uFlags, UINT_PTR id, LPCSTR item) {
    return Modify(hMenu, pos, uFlags, id, item);
}

BOOL WINAPI ModifyMenuW(HMENU hMenu, UINT pos, UINT uFlags, UINT_PTR id, LPCWSTR item) {
    return Modify(hMenu, pos, uFlags, id, item);
}

BOOL WINAPI DeleteMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
    return Delete(hMenu, uPosition, uFlags, true);
}

// Detaches the item but keeps its pop-up alive, so the caller can attach that handle elsewhere or
// must destroy it.
BOOL WINAPI RemoveMenu(HMENU hMenu, UINT uPosition, UINT uFlags) {
    return Delete(hMenu, uPosition, uFlags, false);
}

int WINAPI GetMenuItemCount(HMENU hMenu) {
    auto guard = Lock();
    Menu* m = Check(hMenu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

// Returns -1 both for a missing item and for one that opens a pop-up, even though the latter has
// an id stored.
UINT WINAPI GetMenuItemID(HMENU hMenu, int nPos) {
    auto guard = Lock();
    Found f = FindItem(hMenu, static_cast<UINT>(nPos), MF_BYPOSITION);
    if (!f.menu || f.item()->sub) return static_cast<UINT>(-1);
    return f.item()->id;
}

HMENU WINAPI GetSubMenu(HMENU hMenu, int nPos) {
    auto guard = Lock();
    if (!Check(hMenu)) return nullptr;
    Found f = FindItem(hMenu, static_cast<UINT>(nPos), MF_BYPOSITION);
    return f.menu ? f.item()->sub : nullptr;
}

int WINAPI GetMenuStringA(HMENU hMenu, UINT id, LPSTR buffer, int max, UINT flags) {
    return GetString(hMenu, id, buffer, max, flags);
}

int WINAPI GetMenuStringW(HMENU hMenu, UINT id, LPWSTR buffer, int max, UINT flags) {
    return GetString(hMenu, id, buffer, max, flags);
}

UINT WINAPI GetMenuState(HMENU hMenu, UINT uId, UINT uFlags) {
    auto guard = Lock();
    if (!Check(hMenu)) return static_cast<UINT>(-1);
    Found f = FindItem(hMenu, uId, uFlags);
    if (!f.menu) return static_cast<UINT>(-1);
    const Item& it = *f.item();
    UINT flags = it.type | it.state;
    if (it.sub) {
        Menu* sub = Get(it.sub);
        UINT count = sub ? static_cast<UINT>(sub->items.size()) : 0;
        // For a pop-up the item count takes the place of the flags above the low byte. A checked
        // item whose pop-up holds 3 items gives (3 << 8) | 0x18 = 0x318.
        return (count << 8) | ((flags | MF_POPUP) & 0xFF);
    }
    return flags;
}

// uCheck carries both the lookup mode and the new state. The result is the old check bit, or -1 if
// nothing was found.
DWORD WINAPI CheckMenuItem(HMENU hMenu, UINT id, UINT uCheck) {
    auto guard = Lock();
    if (!Check(hMenu)) return static_cast<DWORD>(-1);
    Found f = FindItem(hMenu, id, uCheck);
    if (!f.menu) return static_cast<DWORD>(-1);
    UINT& state = f.item()->state;
    DWORD previous = state & MF_CHECKED;
    state = (state & ~MF_CHECKED) | (uCheck & MF_CHECKED);
    return previous;
}

// Replaces the grayed and disabled bits together and returns their old value, or -1 on failure.
// MF_ENABLED is 0, so passing it clears both.
BOOL WINAPI EnableMenuItem(HMENU hMenu, UINT id, UINT uEnable) {
    HWND barOwner = nullptr;
    BOOL previous;
    {
        auto guard = Lock();
        if (!Check(hMenu)) return -1;
        Found f = FindItem(hMenu, id, uEnable);
        if (!f.menu) return -1;
        UINT& state = f.item()->state;
        previous = static_cast<BOOL>(state & (MF_GRAYED | MF_DISABLED));
        state = (state & ~(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
        if (f.menu->wnd) barOwner = f.menu->wnd;
    }
    // The window handle was copied out so that this call runs after the guard's scope has ended.
    if (barOwner) InvalidateRect(barOwner, nullptr, TRUE);
    return previous;
}

BOOL WINAPI CheckMenuRadioItem(HMENU hMenu, UINT first, UINT last, UINT check, UINT flags) {
    auto guard = Lock();
    if (!Check(hMenu)) return FALSE;
    Found a = FindItem(hMenu, first, flags), b = FindItem(hMenu, last, flags);
    Found c = FindItem(hMenu, check, flags);
    // Both ends must lie in the same menu, since the loop below walks indexes in that one menu.
    if (!a.menu || a.menu != b.menu) return FALSE;
    bool found = false;
    for (int i = a.index; i <= b.index; ++i) {
        Item& it = a.menu->items[i];
        if (it.type & MFT_SEPARATOR) continue;
        // If check falls outside the range, each item in it other than separators is still
        // unchecked and the result is FALSE.
        if (c.menu == a.menu && i == c.index) {
            it.type |= MFT_RADIOCHECK;
            it.state |= MFS_CHECKED;
            found = true;
        } else {
            // Only the check goes; an item that was given the radio type earlier keeps it.
            it.state &= ~MFS_CHECKED;
        }
    }
    return found;
}

BOOL WINAPI GetMenuItemInfoA(HMENU hmenu, UINT item, BOOL byPos, LPMENUITEMINFOA info) {
    return GetInfo(hmenu, item, byPos, info);
}

BOOL WINAPI GetMenuItemInfoW(HMENU hmenu, UINT item, BOOL byPos, LPMENUITEMINFOW info) {
    return GetInfo(hmenu, item, byPos, info);
}

BOOL WINAPI SetMenuItemInfoA(HMENU hmenu, UINT item, BOOL byPos, LPCMENUITEMINFOA info) {
    return SetInfo(hmenu, item, byPos, info);
}

BOOL WINAPI SetMenuItemInfoW(HMENU hmenu, UINT item, BOOL byPos, LPCMENUITEMINFOW info) {
    return SetInfo(hmenu, item, byPos, info);
}

BOOL WINAPI InsertMenuItemA(HMENU hmenu, UINT item, BOOL byPos, LPCMENUITEMINFOA info) {
    return InsertInfo(hmenu, item, byPos, info);
}

BOOL WINAPI InsertMenuItemW(HMENU hmenu, UINT item, BOOL byPos, LPCMENUITEMINFOW info) {
    return InsertInfo(hmenu, item, byPos, info);
}

BOOL WINAPI SetMenuDefaultItem(HMENU hMenu, UINT uItem, UINT fByPos) {
    auto guard = Lock();
    Menu* m = Check(hMenu);
    if (!m) return FALSE;
    int index = -1;
    // With -1 the index stays -1 and matches no item, so the last loop just clears the existing
    // default.
    if (uItem != static_cast<UINT>(-1)) {
        if (fByPos) {
            if (uItem >= m->items.size()) return FALSE;
            index = static_cast<int>(uItem);
        } else {
            // Looks at this menu's own items only, unlike FindItem. An unknown id returns before
            // the old default is cleared.
            for (size_t i = 0; i < m->items.size() && index < 0; ++i)
                if (m->items[i].id == uItem) index = static_cast<int>(i);
            if (index < 0) return FALSE;
        }
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        UINT& state = m->items[i].state;
        state = static_cast<int>(i) == index ? (state | MFS_DEFAULT) : (state & ~MFS_DEFAULT);
    }
    return TRUE;
}

// Reports the first item marked as default, by position or id, or -1. A grayed default counts as
// none unless GMDI_USEDISABLED is given.
UINT WINAPI GetMenuDefaultItem(HMENU hMenu, UINT fByPos, UINT gmdiFlags) {
    auto guard = Lock();
    Menu* m = Check(hMenu);
    if (!m) return static_cast<UINT>(-1);
    for (size_t i = 0; i < m->items.size(); ++i) {
        const Item& it = m->items[i];
        if (!(it.state & MFS_DEFAULT)) continue;
        if ((it.state & MFS_GRAYED) && !(gmdiFlags & GMDI_USEDISABLED))
            return static_cast<UINT>(-1);
        if (it.sub && (gmdiFlags & GMDI_GOINTOPOPUPS)) {
            // The inner call takes Lock() again while this guard is held, so the lock has to be
            // re-entrant. If the pop-up has no usable default, the item that opens it is the
            // answer. With fByPos, an inner result is a position within the pop-up, not within
            // hMenu.
            UINT inner = GetMenuDefaultItem(it.sub, fByPos, gmdiFlags);
            if (inner != static_cast<UINT>(-1)) return inner;
        }
        return fByPos ? static_cast<UINT>(i) : it.id;
    }
    return static_cast<UINT>(-1);
}

// Packs the width into the low word and the height into the high word.
LONG WINAPI GetMenuCheckMarkDimensions(void) {
    return MAKELONG(GetSystemMetrics(SM_CXMENUCHECK), GetSystemMetrics(SM_CYMENUCHECK));
}

BOOL WINAPI SetMenuItemBitmaps(HMENU hMenu, UINT pos, UINT flags, HBITMAP unchecked,
                               HBITMAP checked) {
    auto guard = Lock();
    if (!Check(hMenu)) return FALSE;
    Found f = FindItem(hMenu, pos, flags);
    if (!f.menu) return FALSE;
    f.item()->checked = checked;
    f.item()->unchecked = unchecked;
    return TRUE;
}

}  // extern "C"
