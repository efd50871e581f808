// The clipboard: one per process, opened by one thread at a time. It owns the global memory
// (or GDI object) handed to SetClipboardData and frees it when emptied. Text is offered in
// the other text formats too, converted when asked for.
#include <map>
#include <mutex>

#include "system.h"
#include "wm.h"
#include "zel/text.h"

namespace zel::user {

namespace {

struct Clipboard {
    std::recursive_mutex mutex;
    bool open = false;
    uint32_t openTid = 0;
    HWND openWindow = nullptr;
    HWND owner = nullptr;
    std::map<UINT, HANDLE> data;  // in the order formats were set (by value here)
    std::vector<UINT> order;      // formats in the order they were set
    std::vector<HANDLE> synthesized;
};

Clipboard& Board() {
    static auto* board = new Clipboard();
    return *board;
}

bool IsText(UINT f) {
    return f == CF_TEXT || f == CF_UNICODETEXT || f == CF_OEMTEXT;
}

bool OpenedByMe(Clipboard& c) {
    return c.open && c.openTid == GetCurrentThreadId();
}

void FreeData(UINT format, HANDLE h) {
    if (!h) return;
    if (format == CF_BITMAP || format == CF_PALETTE || format == CF_DSPBITMAP ||
        (format >= CF_GDIOBJFIRST && format <= CF_GDIOBJLAST))
        DeleteObject(h);
    else if (format != CF_ENHMETAFILE && !(format >= CF_PRIVATEFIRST && format <= CF_PRIVATELAST))
        GlobalFree(h);
}

UINT TextSource(Clipboard& c) {
    for (UINT f : {CF_UNICODETEXT, CF_TEXT, CF_OEMTEXT})
        if (c.data.count(f)) return f;
    return 0;
}

HANDLE Synthesize(Clipboard& c, UINT format) {
    UINT from = TextSource(c);
    if (!from) return nullptr;
    auto* src = static_cast<const char*>(GlobalLock(c.data[from]));
    if (!src) return nullptr;
    std::u16string text = from == CF_UNICODETEXT
                              ? std::u16string(reinterpret_cast<const char16_t*>(src))
                              : text::AnsiToWide(src);
    GlobalUnlock(c.data[from]);
    HANDLE out;
    if (format == CF_UNICODETEXT) {
        out = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
        if (auto* p = static_cast<char16_t*>(GlobalLock(out))) {
            std::copy(text.begin(), text.end(), p);
            p[text.size()] = 0;
            GlobalUnlock(out);
        }
    } else {
        std::string a = text::WideToAnsi(text);
        out = GlobalAlloc(GMEM_MOVEABLE, a.size() + 1);
        if (auto* p = static_cast<char*>(GlobalLock(out))) {
            memcpy(p, a.c_str(), a.size() + 1);
            GlobalUnlock(out);
        }
    }
    c.synthesized.push_back(out);
    return out;
}

}  // namespace

}  // namespace zel::user

using namespace zel::user;

extern "C" {

BOOL WINAPI OpenClipboard(HWND hwnd) {
    Clipboard& c = Board();
    std::lock_guard<std::recursive_mutex> g(c.mutex);
    if (hwnd && !Check(hwnd)) return FALSE;
    if (c.open && c.openTid != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    c.open = true;
    c.openTid = GetCurrentThreadId();
    c.openWindow = hwnd;
    return TRUE;
}

BOOL WINAPI CloseClipboard(void) {
    Clipboard& c = Board();
    std::lock_guard<std::recursive_mutex> g(c.mutex);
    if (!OpenedByMe(c)) return SetLastError(ERROR_CLIPBOARD_NOT_OPEN), FALSE;
    c.open = false;
    c.openTid = 0;
    c.openWindow = nullptr;
    return TRUE;
}

BOOL WINAPI EmptyClipboard(void) {
    Clipboard& c = Board();
    HWND oldOwner;
    {
        std::lock_guard<std::recursive_mutex> g(c.mutex);
        if (!OpenedByMe(c)) return SetLastError(ERROR_CLIPBOARD_NOT_OPEN), FALSE;
        oldOwner = c.owner;
    }
    if (oldOwner && IsWindow(oldOwner)) SendMessageW(oldOwner, WM_DESTROYCLIPBOARD, 0, 0);
    std::lock_guard<std::recursive_mutex> g(c.mutex);
    for (auto& [format, h] : c.data) FreeData(format, h);
    for (HANDLE h : c.synthesized) GlobalFree(h);
    c.data.clear();
    c.order.clear();
    c.synthesized.clear();
    c.owner = c.openWindow;
    return TRUE;
}

HANDLE WINAPI SetClipboardData(UINT format, HANDLE h) {
    Clipboard& c = Board();
    std::lock_guard<std::recursive_mutex> g(c.mutex);
    if (!OpenedByMe(c)) return SetLastError(ERROR_CLIPBOARD_NOT_OPEN), nullptr;
    if (!format) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
    auto it = c.data.find(format);
    if (it != c.data.end()) {
        if (it->second != h) FreeData(format, it->second);
    } else {
        c.order.push_back(format);
    }
    c.data[format] = h;
    // A format set without data is rendered by the owner on request (WM_RENDERFORMAT).
    return h;
}

HANDLE WINAPI GetClipboardData(UINT format) {
    Clipboard& c = Board();
    HWND owner;
    {
        std::lock_guard<std::recursive_mutex> g(c.mutex);
        if (!OpenedByMe(c)) return SetLastError(ERROR_CLIPBOARD_NOT_OPEN), nullptr;
        auto it = c.data.find(format);
        if (it == c.data.end()) {
            if (IsText(format)) return Synthesize(c, format);
            return nullptr;
        }
        if (it->second) return it->second;
        owner = c.owner;
    }
    if (owner && IsWindow(owner)) SendMessageW(owner, WM_RENDERFORMAT, format, 0);
    std::lock_guard<std::recursive_mutex> g(c.mutex);
    auto it = c.data.find(format);
    return it == c.data.end() ? nullptr : it->second;
}

BOOL WINAPI IsClipboardFormatAvailable(UINT format) {
    Clipboard& c = Board();
    std::lock_guard<std::recursive_mutex> g(c.mutex);
    if (c.data.count(format)) return TRUE;
    return IsText(format) && TextSource(c) != 0;
}

UINT WINAPI EnumClipboardFormats(UINT format) {
    Clipboard& c = Board();
    std::lock_guard<std::recursive_mutex> g(c.mutex);
    if (!OpenedByMe(c)) return SetLastError(ERROR_CLIPBOARD_NOT_OPEN), 0;
    std::vector<UINT> all = c.order;
    if (TextSource(c))
        for (UINT f : {CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT})
            if (!c.data.count(f)) all.push_back(f);
    SetLastError(ERROR_SUCCESS);
    if (format == 0) return all.empty() ? 0 : all.front();
    auto it = std::find(all.begin(), all.end(), format);
    if (it == all.end() || ++it == all.end()) return 0;
    return *it;
}

int WINAPI CountClipboardFormats(void) {
    Clipboard& c = Board();
    std::lock_guard<std::recursive_mutex> g(c.mutex);
    int n = static_cast<int>(c.data.size());
    if (TextSource(c))
        for (UINT f : {CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT})
            if (!c.data.count(f)) ++n;
    return n;
}

HWND WINAPI GetClipboardOwner(void) {
    Clipboard& c = Board();
    std::lock_guard<std::recursive_mutex> g(c.mutex);
    return c.owner && IsWindow(c.owner) ? c.owner : nullptr;
}

HWND WINAPI GetOpenClipboardWindow(void) {
    Clipboard& c = Board();
    std::lock_guard<std::recursive_mutex> g(c.mutex);
    return c.open ? c.openWindow : nullptr;
}

UINT WINAPI RegisterClipboardFormatA(LPCSTR name) {
    if (!name || !*name) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    return RegisterName(Wide(name));
}

UINT WINAPI RegisterClipboardFormatW(LPCWSTR name) {
    if (!name || !*name) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    return RegisterName(Wide(name));
}

int WINAPI GetClipboardFormatNameA(UINT format, LPSTR buffer, int max) {
    std::u16string name;
    if (!RegisteredName(format, &name)) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    return CopyOut(name, buffer, max);
}

int WINAPI GetClipboardFormatNameW(UINT format, LPWSTR buffer, int max) {
    std::u16string name;
    if (!RegisteredName(format, &name)) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    return CopyOut(name, buffer, max);
}

}  // extern "C"
