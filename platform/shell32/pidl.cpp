// Item identifier lists, the shell's names for folders, and the calls that make and read them.
#include "pidl.h"

#include <cstring>

namespace zel::shell {

namespace {

// Each item the shell makes starts with a two-byte mark saying what it names.
const BYTE kComputerMark[2] = {'Z', 'C'};
// A folder item is laid out as a two-byte size, this mark, then the UTF-16 path with its
// terminating zero. The size counts itself and the mark.
const BYTE kFolderMark[2] = {'Z', 'F'};

// Copies the bytes instead of casting the pointer, since a list with an odd item size puts the
// next size at an odd address.
USHORT SizeAt(const BYTE* p) {
    USHORT cb;
    memcpy(&cb, p, sizeof cb);
    return cb;
}

}  // namespace

Item ReadItem(LPCITEMIDLIST pidl) {
    Item item;
    if (!pidl) return item;
    auto* p = reinterpret_cast<const BYTE*>(pidl);
    USHORT cb = SizeAt(p);
    if (cb == 0) {
        item.kind = ItemKind::Desktop;
        return item;
    }
    // An item under four bytes has no room for a mark, so comparing one would read past it.
    if (cb < 4) return item;
    // A list of one item: the item, then the zero size that ends the list.
    if (SizeAt(p + cb) != 0) return item;
    if (cb == 4 && memcmp(p + 2, kComputerMark, 2) == 0) {
        item.kind = ItemKind::Computer;
        return item;
    }
    // The path must be whole 16-bit units and hold at least one character besides its zero. The
    // lower bound also keeps the subtraction below from wrapping: a size of 4 would give minus one
    // character.
    if (memcmp(p + 2, kFolderMark, 2) != 0 || (cb - 4) % 2 != 0 || cb < 8) return item;
    size_t chars = (cb - 4) / 2 - 1;  // the path and its terminating zero
    item.path.resize(chars);
    memcpy(item.path.data(), p + 4, chars * 2);
    // A zero inside the path would cut it short for callers that take it as a C string, so the
    // list counts as Unknown.
    if (item.path.find(u'\0') != std::u16string::npos) return {};
    item.kind = ItemKind::Folder;
    return item;
}

LPITEMIDLIST MakeItem(const Item& item) {
    size_t cb = 0;
    if (item.kind == ItemKind::Computer) cb = 4;
    if (item.kind == ItemKind::Folder) cb = 4 + (item.path.size() + 1) * 2;
    // The limit keeps the item's size within its 16-bit field, so the cast below loses nothing.
    if (item.kind == ItemKind::Unknown || cb > 0xFFF0) return nullptr;
    auto* p = static_cast<BYTE*>(CoTaskMemAlloc(cb + 2));
    if (!p) return nullptr;
    // The zero fill supplies both the path's terminator and the zero size that ends the list; the
    // copies below write neither.
    memset(p, 0, cb + 2);
    auto size = static_cast<USHORT>(cb);
    memcpy(p, &size, 2);
    if (item.kind == ItemKind::Computer) memcpy(p + 2, kComputerMark, 2);
    if (item.kind == ItemKind::Folder) {
        memcpy(p + 2, kFolderMark, 2);
        memcpy(p + 4, item.path.c_str(), item.path.size() * 2);
    }
    return reinterpret_cast<LPITEMIDLIST>(p);
}

}  // namespace zel::shell

using zel::shell::Item;
using zel::shell::ItemKind;

extern "C" {

HRESULT WINAPI SHGetMalloc(LPMALLOC* malloc) {
    if (!malloc) return E_INVALIDARG;
    return CoGetMalloc(MEMCTX_TASK, malloc);
}

HRESULT WINAPI SHGetSpecialFolderLocation(HWND hwnd, int csidl, LPITEMIDLIST* pidl) {
    if (!pidl) return E_INVALIDARG;
    *pidl = nullptr;
    Item item;
    if (csidl == CSIDL_DESKTOP) {
        item.kind = ItemKind::Desktop;
    } else if (csidl == CSIDL_DRIVES) {
        item.kind = ItemKind::Computer;
    } else {
        WCHAR path[MAX_PATH];
        if (!SHGetSpecialFolderPathW(hwnd, path, csidl, FALSE)) {
            DWORD e = GetLastError();
            // A folder number the path lookup rejects is reported as a bad argument, other
            // failures as their own Win32 code.
            return e == ERROR_INVALID_PARAMETER ? E_INVALIDARG : HRESULT_FROM_WIN32(e);
        }
        item.kind = ItemKind::Folder;
        try {
            item.path = path;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    if (item.kind == ItemKind::Desktop) {
        *pidl = static_cast<LPITEMIDLIST>(CoTaskMemAlloc(sizeof(USHORT)));
        if (*pidl) (*pidl)->mkid.cb = 0;
    } else {
        *pidl = zel::shell::MakeItem(item);
    }
    return *pidl ? S_OK : E_OUTOFMEMORY;
}

BOOL WINAPI SHGetPathFromIDListW(LPCITEMIDLIST pidl, LPWSTR out) {
    if (!out) return FALSE;
    out[0] = 0;
    Item item;
    // ReadItem allocates the path and may throw, and no exception may leave through the C
    // interface.
    try {
        item = zel::shell::ReadItem(pidl);
    } catch (...) {
        return FALSE;
    }
    if (item.kind == ItemKind::Desktop) {
        // The desktop's file-system folder.
        return SHGetSpecialFolderPathW(nullptr, out, CSIDL_DESKTOPDIRECTORY, FALSE) ||
               SHGetSpecialFolderPathW(nullptr, out, CSIDL_DESKTOPDIRECTORY, TRUE);
    }
    // The buffer is taken to hold MAX_PATH characters, 260 with the zero, so 259 is the longest
    // path that fits.
    if (item.kind != ItemKind::Folder || item.path.size() >= MAX_PATH) return FALSE;
    memcpy(out, item.path.c_str(), (item.path.size() + 1) * sizeof(WCHAR));
    return TRUE;
}

BOOL WINAPI SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR out) {
    if (!out) return FALSE;
    out[0] = 0;
    WCHAR wide[MAX_PATH];
    if (!SHGetPathFromIDListW(pidl, wide)) return FALSE;
    // The length of -1 converts the terminator too. A path can take more bytes than characters in
    // the ANSI code page, so a failed conversion clears whatever was written.
    if (!WideCharToMultiByte(CP_ACP, 0, wide, -1, out, MAX_PATH, nullptr, nullptr)) {
        out[0] = 0;
        return FALSE;
    }
    return TRUE;
}
}
