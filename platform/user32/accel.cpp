// Keyboard accelerator tables: loading, creating and copying them, and TranslateAccelerator,
// which turns a matching key or character message into WM_COMMAND or WM_SYSCOMMAND.
#include <cstring>

#include "menu.h"
#include "zel/text.h"

namespace zel::user {

namespace {

using Table = std::vector<ACCEL>;

// Allocated on first use and never deleted, so it stays usable while static objects are being
// destroyed.
std::unordered_map<uintptr_t, Table>& Tables() {
    static auto* tables = new std::unordered_map<uintptr_t, Table>();
    return *tables;
}
// Handles only count upwards, 0x00400010 and then 0x00400014, so a destroyed table's handle is not
// given to the next one.
uintptr_t g_nextAccel = 0x00400010;

HACCEL Store(Table table) {
    auto guard = Lock();
    HACCEL h = reinterpret_cast<HACCEL>(g_nextAccel);
    g_nextAccel += 4;
    Tables()[reinterpret_cast<uintptr_t>(h)] = std::move(table);
    return h;
}

// Hands out a copy, so callers work without the lock and are unaffected if a window procedure
// destroys the table meanwhile.
bool Fetch(HACCEL h, Table* out) {
    auto guard = Lock();
    auto it = Tables().find(reinterpret_cast<uintptr_t>(h));
    if (it == Tables().end()) {
        SetLastError(ERROR_INVALID_ACCEL_HANDLE);
        return false;
    }
    *out = it->second;
    return true;
}

// Only 0x80 to 0xFF depend on the code page; other values, and a byte that converts to nothing,
// come back unchanged.
WORD AnsiToWideKey(WORD key) {
    if (key < 0x80 || key > 0xFF) return key;
    char c = static_cast<char>(key);
    std::u16string w = text::AnsiToWide(std::string_view(&c, 1));
    return w.empty() ? key : w[0];
}

WORD WideToAnsiKey(WORD key) {
    if (key < 0x80) return key;
    char16_t c = key;
    std::string a = text::WideToAnsi(std::u16string_view(&c, 1));
    // The cast to uint8_t prevents sign extension: byte 0xE9 must give 0x00E9, not 0xFFE9. A
    // character that does not fit one byte keeps its wide code.
    return a.size() == 1 ? static_cast<uint8_t>(a[0]) : key;
}

template <class Str, class Find>
HACCEL FromResource(HINSTANCE instance, Str name, Find find) {
    HRSRC res = find(instance, name);
    if (!res) return nullptr;
    HGLOBAL data = LoadResource(instance, res);
    auto* bytes = static_cast<const uint8_t*>(LockResource(data));
    DWORD size = SizeofResource(instance, res);
    if (!bytes) return nullptr;
    Table table;
    // Each entry takes 8 bytes, of which the first six are read. An incomplete tail is ignored: 20
    // bytes yield the entries at 0 and 8, since 16 + 8 exceeds 20.
    for (DWORD at = 0; at + 8 <= size; at += 8) {
        WORD flags, key, id;
        std::memcpy(&flags, bytes + at, 2);
        std::memcpy(&key, bytes + at + 2, 2);
        std::memcpy(&id, bytes + at + 4, 2);
        table.push_back({static_cast<BYTE>(flags & 0x7F), key, id});
        // Bit 0x80 marks the last entry, which is itself kept; the mask above strips the bit from
        // the stored flags.
        if (flags & 0x80) break;
    }
    if (table.empty()) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return Store(std::move(table));
}

HACCEL Create(const ACCEL* entries, int count, bool ansi) {
    if (!entries || count <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Table table(entries, entries + count);
    for (ACCEL& a : table) {
        a.fVirt &= 0x7F;
        // Tables are stored with wide characters whichever function made them. Virtual-key codes
        // are not characters and must not be converted.
        if (ansi && !(a.fVirt & FVIRTKEY)) a.key = AnsiToWideKey(a.key);
    }
    return Store(std::move(table));
}

int Copy(HACCEL h, ACCEL* out, int count, bool ansi) {
    Table table;
    if (!Fetch(h, &table)) return 0;
    // Without a buffer the call asks for the table's size, and count is ignored.
    if (!out) return static_cast<int>(table.size());
    int n = std::min<int>(count, static_cast<int>(table.size()));
    for (int i = 0; i < n; ++i) {
        out[i] = table[i];
        if (ansi && !(out[i].fVirt & FVIRTKEY)) out[i].key = WideToAnsiKey(out[i].key);
    }
    // A negative count, say -3, skips the loop and is reported as 0 entries copied.
    return std::max(n, 0);
}

// The position of the pop-up item that opens `sub`, inside `within`, searched depth first.
bool ParentOf(HMENU within, HMENU sub, int* pos, int depth = 0) {
    menu::Menu* m = menu::Get(within);
    // The depth limit ends the search even if a menu contains itself.
    if (!m || depth > 32) return false;
    for (size_t i = 0; i < m->items.size(); ++i) {
        if (m->items[i].sub == sub) {
            *pos = static_cast<int>(i);
            return true;
        }
        if (m->items[i].sub && ParentOf(m->items[i].sub, sub, pos, depth + 1)) return true;
    }
    return false;
}

// Lets the owner prepare the menu that holds `cmd`, then reports whether the item is enabled;
// false in *found when no item of the menu carries the command.
bool PrepareAndCheck(HWND hwnd, HMENU menu, UINT cmd, bool system, bool* found) {
    HMENU holder = nullptr;
    int pos = 0;
    {
        auto guard = Lock();
        menu::Found f = menu::FindItem(menu, cmd, MF_BYCOMMAND);
        *found = f.menu != nullptr;
        if (!f.menu) return false;
        // The pop-up's handle is kept rather than the Menu pointer, because the lock is released
        // before the messages go out and the owner may change its menus in response.
        if (f.menu->handle != menu && ParentOf(menu, f.menu->handle, &pos)) holder = f.menu->handle;
    }
    Send(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    if (holder)
        Send(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(holder),
             MAKELPARAM(pos, system ? TRUE : FALSE));
    // Read only after the owner has handled the messages, so an item it has just greyed counts as
    // disabled. If it removed the item, the state is -1 and the result is false, though *found
    // stays true.
    UINT state = GetMenuState(menu, cmd, MF_BYCOMMAND);
    return state != static_cast<UINT>(-1) && !(state & (MF_GRAYED | MF_DISABLED));
}

// Looks for the command in the system menu first, then in the menu bar. A command in neither is
// still sent as WM_COMMAND, so accelerators need no menu item.
void Execute(HWND hwnd, UINT cmd) {
    if (GetCapture() || !IsWindowEnabled(hwnd)) return;
    DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
    bool found = false;
    if (style & WS_SYSMENU) {
        HMENU sys = menu::SystemMenuOf(hwnd);
        menu::PrepareSystemMenu(hwnd, sys);
        bool enabled = PrepareAndCheck(hwnd, sys, cmd, true, &found);
        if (found) {
            // A disabled system command is dropped here and does not fall through to WM_COMMAND.
            if (enabled) Send(hwnd, WM_SYSCOMMAND, cmd, 0);
            return;
        }
    }
    // For a child window GetMenu returns its control identifier, not a menu.
    HMENU bar = (style & WS_CHILD) ? nullptr : GetMenu(hwnd);
    if (bar && IsMenu(bar)) {
        bool enabled = PrepareAndCheck(hwnd, bar, cmd, false, &found);
        if (found && (!enabled || IsIconic(hwnd))) return;
    }
    // The high word 1 tells the receiver that an accelerator sent this, where a menu gives 0:
    // command 0x0123 arrives as 0x00010123.
    Send(hwnd, WM_COMMAND, MAKEWPARAM(cmd, 1), 0);
}

// Returns 1 as soon as an entry matches, even when Execute sends nothing, for example because the
// window is disabled; the keystroke then counts as used.
int Translate(HWND hwnd, HACCEL h, const MSG* msg, bool ansi) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Table table;
    if (!Fetch(h, &table)) return 0;
    {
        auto guard = Lock();
        if (!Check(hwnd)) return 0;
    }
    UINT m = msg->message;
    bool keyMsg = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
    bool charMsg = m == WM_CHAR || m == WM_SYSCHAR;
    if (!keyMsg && !charMsg) return 0;
    // Bit 29 of lParam is the message's own record that Alt was down, accepted beside the current
    // key state.
    bool alt = (GetKeyState(VK_MENU) & 0x8000) || (msg->lParam & (1 << 29));
    // Virtual-key entries need exactly these modifiers: Ctrl+Shift gives 0x0C, which does not
    // match an entry for Ctrl alone, 0x08.
    BYTE mods = ((GetKeyState(VK_SHIFT) & 0x8000) ? FSHIFT : 0) |
                ((GetKeyState(VK_CONTROL) & 0x8000) ? FCONTROL : 0) | (alt ? FALT : 0);
    WORD key = static_cast<WORD>(msg->wParam);
    if (charMsg && ansi) key = AnsiToWideKey(key & 0xFF);
    for (const ACCEL& a : table) {
        bool match;
        if (a.fVirt & FVIRTKEY) {
            match = keyMsg && a.key == key && (a.fVirt & (FSHIFT | FCONTROL | FALT)) == mods;
        } else {
            // Characters match as typed; Alt ones only as WM_SYSCHAR, others never with Alt.
            match = charMsg && a.key == key && ((a.fVirt & FALT) != 0) == (m == WM_SYSCHAR);
        }
        if (!match) continue;
        // The first match wins, so a later duplicate of the same key is never reached.
        Execute(hwnd, a.cmd);
        return 1;
    }
    return 0;
}

}  // namespace

}  // namespace zel::user

using namespace zel::user;

extern "C" {

// Only the name is ANSI here: keys from a resource are stored as read, without the conversion that
// CreateAcceleratorTableA applies.
HACCEL WINAPI LoadAcceleratorsA(HINSTANCE instance, LPCSTR name) {
    return FromResource(instance, name, [](HINSTANCE h, LPCSTR n) {
        return FindResourceA(h, n, MAKEINTRESOURCEA(9));
    });
}

HACCEL WINAPI LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name) {
    return FromResource(instance, name, [](HINSTANCE h, LPCWSTR n) {
        return FindResourceW(h, n, MAKEINTRESOURCEW(9));
    });
}

HACCEL WINAPI CreateAcceleratorTableA(LPACCEL entries, int count) {
    return Create(entries, count, true);
}

HACCEL WINAPI CreateAcceleratorTableW(LPACCEL entries, int count) {
    return Create(entries, count, false);
}

BOOL WINAPI DestroyAcceleratorTable(HACCEL hAccel) {
    auto guard = Lock();
    // erase returns 0 for an unknown handle, so destroying a table twice fails the second time.
    if (!Tables().erase(reinterpret_cast<uintptr_t>(hAccel))) {
        SetLastError(ERROR_INVALID_ACCEL_HANDLE);
        return FALSE;
    }
    return TRUE;
}

int WINAPI CopyAcceleratorTableA(HACCEL h, LPACCEL out, int count) {
    return Copy(h, out, count, true);
}

int WINAPI CopyAcceleratorTableW(HACCEL h, LPACCEL out, int count) {
    return Copy(h, out, count, false);
}

// The ANSI form differs only for character messages, whose low byte is widened before it is
// compared with the table.
int WINAPI TranslateAcceleratorA(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg) {
    return Translate(hWnd, hAccTable, lpMsg, true);
}

int WINAPI TranslateAcceleratorW(HWND hWnd, HACCEL hAccTable, LPMSG lpMsg) {
    return Translate(hWnd, hAccTable, lpMsg, false);
}

}  // extern "C"
