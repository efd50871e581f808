// Dropped files: a window that accepts them (WS_EX_ACCEPTFILES) is posted WM_DROPFILES with a
// handle to a DROPFILES record holding the point and the names; the window reads them with
// DragQueryFile and DragQueryPoint and frees the handle with DragFinish.
#include <shlobj.h>

#include <algorithm>
#include <cstring>

#include "zel/drop_testing.h"

namespace {

// Reads and builds the DROPFILES record behind an HDROP. The queries lock the handle, copy out
// what they need and unlock it; both DragQueryFile forms go through Query, which has Names turn
// the whole list into wide text and narrows the chosen name for an ANSI caller. DragFinish frees
// the memory, so it must follow the last query. DropFiles is the sending side: it finds an
// accepting window, fills a record in the layout Names reads and posts it.
const DROPFILES* Lock(HDROP drop) {
    return drop ? static_cast<const DROPFILES*>(GlobalLock(reinterpret_cast<HGLOBAL>(drop)))
                : nullptr;
}

void Unlock(HDROP drop) {
    GlobalUnlock(reinterpret_cast<HGLOBAL>(drop));
}

// The names a record holds, wide whichever way they were stored.
std::vector<std::u16string> Names(const DROPFILES* df) {
    std::vector<std::u16string> out;
    auto* base = reinterpret_cast<const uint8_t*>(df) + df->pFiles;
    if (df->fWide) {
        auto* p = reinterpret_cast<const char16_t*>(base);
        // The list ends at an empty name: "a\0bc\0\0" gives "a" and "bc", then the third test
        // finds the zero.
        while (*p) {
            std::u16string name(p);
            p += name.size() + 1;
            out.push_back(name);
        }
    } else {
        auto* p = reinterpret_cast<const char*>(base);
        while (*p) {
            // The length of -1 makes the count include the closing zero; max keeps the sizes valid
            // when the conversion returns 0.
            int n = MultiByteToWideChar(CP_ACP, 0, p, -1, nullptr, 0);
            std::u16string name(static_cast<size_t>(std::max(n, 1)), u'\0');
            MultiByteToWideChar(CP_ACP, 0, p, -1, name.data(), n);
            name.resize(static_cast<size_t>(std::max(n - 1, 0)));
            out.push_back(name);
            p += strlen(p) + 1;
        }
    }
    return out;
}

template <class Char>
UINT Query(HDROP drop, UINT index, Char* out, UINT size) {
    const DROPFILES* df = Lock(drop);
    if (!df) return 0;
    std::vector<std::u16string> names = Names(df);
    Unlock(drop);
    if (index == 0xFFFFFFFF) return static_cast<UINT>(names.size());
    if (index >= names.size()) return 0;
    std::u16string wide = names[index];
    std::basic_string<Char> text;
    if constexpr (sizeof(Char) == 2) {
        text = wide;
    } else {
        int n = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
        text.assign(static_cast<size_t>(std::max(n, 1)), '\0');
        WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, text.data(), n, nullptr, nullptr);
        text.resize(strlen(text.c_str()));
    }
    // Without a buffer the answer is the length the name needs, its zero not counted.
    if (!out || size == 0) return static_cast<UINT>(text.size());
    // One place is kept for the zero: an 8-character name with a size of 5 gives 4 characters and
    // returns 4. The test above keeps size - 1 from wrapping at 0.
    size_t n = std::min<size_t>(text.size(), size - 1);
    std::copy_n(text.begin(), n, out);
    out[n] = 0;
    return static_cast<UINT>(n);
}

}  // namespace

extern "C" {

void WINAPI DragAcceptFiles(HWND hwnd, BOOL accept) {
    if (!IsWindow(hwnd)) return;
    LONG ex = GetWindowLongW(hwnd, GWL_EXSTYLE);
    SetWindowLongW(hwnd, GWL_EXSTYLE,
                   accept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~WS_EX_ACCEPTFILES));
}

UINT WINAPI DragQueryFileW(HDROP drop, UINT index, LPWSTR out, UINT size) {
    return Query(drop, index, out, size);
}

UINT WINAPI DragQueryFileA(HDROP drop, UINT index, LPSTR out, UINT size) {
    return Query(drop, index, out, size);
}

BOOL WINAPI DragQueryPoint(HDROP drop, POINT* pt) {
    const DROPFILES* df = Lock(drop);
    if (!df || !pt) {
        if (df) Unlock(drop);
        return FALSE;
    }
    *pt = df->pt;
    BOOL client = !df->fNC;
    Unlock(drop);
    return client;
}

void WINAPI DragFinish(HDROP drop) {
    if (drop) GlobalFree(reinterpret_cast<HGLOBAL>(drop));
}
}

namespace zel::shell::testing {

bool DropFiles(HWND hwnd, POINT client, const std::vector<std::u16string>& files) {
    HWND target = hwnd;
    POINT screen = client;
    ClientToScreen(hwnd, &screen);
    // Climbs from child to parent until a window accepts files. GetParent gives a top-level
    // window's owner, so the WS_CHILD test ends the search there.
    while (target && !(GetWindowLongW(target, GWL_EXSTYLE) & WS_EX_ACCEPTFILES))
        target = (GetWindowLongW(target, GWL_STYLE) & WS_CHILD) ? GetParent(target) : nullptr;
    if (!target) return false;
    POINT at = screen;
    ScreenToClient(target, &at);
    // One for the zero that ends the list, then one more than each name's length: "a.txt" and "bc"
    // need 1 + 6 + 3 = 10 characters. GMEM_ZEROINIT supplies the zeros, as the copy below writes
    // just the letters.
    size_t chars = 1;
    for (const auto& f : files) chars += f.size() + 1;
    HGLOBAL mem =
        GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + chars * sizeof(char16_t));
    if (!mem) return false;
    auto* df = static_cast<DROPFILES*>(GlobalLock(mem));
    df->pFiles = sizeof(DROPFILES);
    df->pt = at;
    RECT rc;
    GetClientRect(target, &rc);
    df->fNC = !PtInRect(&rc, at);
    df->fWide = TRUE;
    auto* p = reinterpret_cast<char16_t*>(df + 1);
    for (const auto& f : files) {
        std::copy(f.begin(), f.end(), p);
        p += f.size() + 1;
    }
    GlobalUnlock(mem);
    // Once posted, the record belongs to the receiver; if posting fails it is still ours to free.
    if (!PostMessageW(target, WM_DROPFILES, reinterpret_cast<WPARAM>(mem), 0)) {
        GlobalFree(mem);
        return false;
    }
    return true;
}

}  // namespace zel::shell::testing
