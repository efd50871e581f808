// The clipboard: one per machine, opened by one thread at a time. The owner's process holds
// the global memory (or GDI object) handed to SetClipboardData and frees it when emptied; it
// also writes the bytes of each global-memory format to a file under the machine root and
// lists the formats in the machine's process table, from which the other processes take in
// copies when they look at the clipboard. A format set without data is rendered by its owner
// (WM_RENDERFORMAT) when any process asks for it. Text is offered in the other text formats
// too, converted when asked for.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "system.h"
#include "wm.h"
#include "zel/machine.h"
#include "zel/session.h"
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
    uint32_t generation = 0;  // of the machine's clipboard that `data` shows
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

// ---- The machine's clipboard, shared by its processes.

constexpr uint32_t kClipMagic = 0x50494C43;  // "CLIP"
constexpr size_t kMaxFormats = 128;

struct SharedFormat {
    uint32_t format;
    uint32_t hasData;  // its bytes are in the format's file
};

struct SharedBoard {
    uint32_t magic;
    uint32_t generation;  // changes with every change of contents or owner
    int32_t openSlot;     // -1: closed
    uint32_t openTid;
    int32_t ownerSlot;    // -1: no owner process
    uint32_t ownerHwnd;
    uint32_t count;
    SharedFormat formats[kMaxFormats];
};

// Table lock held; null when the machine shares nothing.
SharedBoard* Shared() {
    size_t size = 0;
    auto* b = static_cast<SharedBoard*>(session::SharedArea(session::kClipboardRegion, &size));
    if (!b || session::SelfSlot() < 0) return nullptr;
    if (b->magic != kClipMagic) {
        *b = {};
        b->openSlot = b->ownerSlot = -1;
        b->magic = kClipMagic;
    }
    return b;
}

std::filesystem::path FormatFile(UINT format) {
    return machine().Root() / "clipboard" / std::to_string(format);
}

bool IsGlobalFormat(UINT format) {
    return !(format == CF_BITMAP || format == CF_PALETTE || format == CF_DSPBITMAP ||
             format == CF_ENHMETAFILE || format == CF_METAFILEPICT ||
             (format >= CF_GDIOBJFIRST && format <= CF_GDIOBJLAST) ||
             (format >= CF_PRIVATEFIRST && format <= CF_PRIVATELAST));
}

// A process went away (table lock held): it no longer has the clipboard open, and what it
// promised to render is lost; what it rendered stays.
void ProcessGone(int slot) {
    size_t size = 0;
    auto* b = static_cast<SharedBoard*>(session::SharedArea(session::kClipboardRegion, &size));
    if (!b || b->magic != kClipMagic) return;
    if (b->openSlot == slot) b->openSlot = -1;
    if (b->ownerSlot != slot) return;
    b->ownerSlot = -1;
    b->ownerHwnd = 0;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < b->count; ++i)
        if (b->formats[i].hasData) b->formats[kept++] = b->formats[i];
    b->count = kept;
    ++b->generation;
}
[[maybe_unused]] const bool g_goneHook = (session::AddGoneHook(ProcessGone), true);

bool IsOwnerProcess(const SharedBoard& b) {
    return b.ownerSlot == session::SelfSlot();
}

// The owner lists a format and writes its bytes for the other processes (board lock held).
void PublishFormat(Clipboard& c, UINT format, HANDLE h) {
    session::TableLock table;
    SharedBoard* b = table.Held() ? Shared() : nullptr;
    if (!b || !IsOwnerProcess(*b)) return;
    bool hasData = false;
    if (h && IsGlobalFormat(format)) {
        std::error_code ec;
        std::filesystem::create_directories(FormatFile(format).parent_path(), ec);
        std::ofstream file(FormatFile(format), std::ios::binary | std::ios::trunc);
        if (const void* p = GlobalLock(h)) {
            file.write(static_cast<const char*>(p), static_cast<std::streamsize>(GlobalSize(h)));
            GlobalUnlock(h);
        }
        hasData = file.good();
    }
    uint32_t i = 0;
    while (i < b->count && b->formats[i].format != format) ++i;
    if (i == b->count) {
        if (b->count >= kMaxFormats) return;
        ++b->count;
    }
    b->formats[i] = {format, hasData ? 1u : 0u};
    c.generation = ++b->generation;
}

HANDLE ReadFormat(UINT format) {
    std::ifstream file(FormatFile(format), std::ios::binary);
    if (!file) return nullptr;
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    HANDLE h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (void* p = GlobalLock(h)) {
        std::copy(bytes.begin(), bytes.end(), static_cast<char*>(p));
        GlobalUnlock(h);
    }
    return h;
}

// True when another process owns the clipboard and has rendered the format.
bool RenderedElsewhere(UINT format) {
    session::TableLock table;
    SharedBoard* b = table.Held() ? Shared() : nullptr;
    if (!b || IsOwnerProcess(*b)) return false;
    for (uint32_t i = 0; i < b->count; ++i)
        if (b->formats[i].format == format) return b->formats[i].hasData != 0;
    return false;
}

// Takes in the machine's clipboard when another process changed it (board lock held).
void Refresh(Clipboard& c) {
    std::vector<SharedFormat> formats;
    HWND owner;
    {
        session::TableLock table;
        SharedBoard* b = table.Held() ? Shared() : nullptr;
        if (!b || b->generation == c.generation || IsOwnerProcess(*b)) {
            if (b) c.generation = b->generation;
            return;
        }
        c.generation = b->generation;
        formats.assign(b->formats, b->formats + b->count);
        owner = reinterpret_cast<HWND>(uintptr_t{b->ownerHwnd});
    }
    for (auto& [format, h] : c.data) FreeData(format, h);
    for (HANDLE h : c.synthesized) GlobalFree(h);
    c.data.clear();
    c.order.clear();
    c.synthesized.clear();
    for (const auto& f : formats) {
        c.order.push_back(f.format);
        c.data[f.format] = f.hasData ? ReadFormat(f.format) : nullptr;
    }
    c.owner = owner;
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

void ClipboardOwnerDestroying(HWND hwnd) {
    Clipboard& c = Board();
    bool promised = false;
    {
        std::lock_guard<std::recursive_mutex> g(c.mutex);
        if (c.owner != hwnd) return;
        for (auto& [format, h] : c.data) promised = promised || !h;
    }
    // What it promised is rendered now, while it can still be, for the programs that paste.
    if (promised) SendMessageW(hwnd, WM_RENDERALLFORMATS, 0, 0);
}

}  // namespace zel::user

using namespace zel::user;
namespace session = zel::session;

extern "C" {

BOOL WINAPI OpenClipboard(HWND hwnd) {
    Clipboard& c = Board();
    std::lock_guard<std::recursive_mutex> g(c.mutex);
    if (hwnd && !Check(hwnd)) return FALSE;
    if (c.open && c.openTid != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    {
        // Open in another process: refused as for another thread.
        session::TableLock table;
        if (SharedBoard* b = table.Held() ? Shared() : nullptr) {
            if (b->openSlot >= 0 && b->openSlot != session::SelfSlot()) {
                SetLastError(ERROR_ACCESS_DENIED);
                return FALSE;
            }
            b->openSlot = session::SelfSlot();
            b->openTid = GetCurrentThreadId();
        }
    }
    Refresh(c);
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
    session::TableLock table;
    if (SharedBoard* b = table.Held() ? Shared() : nullptr)
        if (b->openSlot == session::SelfSlot()) b->openSlot = -1;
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
    session::TableLock table;
    if (SharedBoard* b = table.Held() ? Shared() : nullptr) {
        for (uint32_t i = 0; i < b->count; ++i) {
            std::error_code ec;
            std::filesystem::remove(FormatFile(b->formats[i].format), ec);
        }
        b->count = 0;
        b->ownerSlot = session::SelfSlot();
        b->ownerHwnd = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(c.owner));
        c.generation = ++b->generation;
    }
    return TRUE;
}

HANDLE WINAPI SetClipboardData(UINT format, HANDLE h) {
    Clipboard& c = Board();
    std::lock_guard<std::recursive_mutex> g(c.mutex);
    // The owner renders a format it promised (WM_RENDERFORMAT) without opening the clipboard.
    auto promised = c.data.find(format);
    bool rendering = promised != c.data.end() && !promised->second && c.owner && Find(c.owner);
    if (!OpenedByMe(c) && !rendering) return SetLastError(ERROR_CLIPBOARD_NOT_OPEN), nullptr;
    if (!format) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
    auto it = c.data.find(format);
    if (it != c.data.end()) {
        if (it->second != h) FreeData(format, it->second);
    } else {
        c.order.push_back(format);
    }
    c.data[format] = h;
    // A format set without data is rendered by the owner on request (WM_RENDERFORMAT).
    PublishFormat(c, format, h);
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
    // Rendered by another process: its bytes are in the format's file now.
    if (it != c.data.end() && !it->second && RenderedElsewhere(format)) it->second = ReadFormat(format);
    return it == c.data.end() ? nullptr : it->second;
}

BOOL WINAPI IsClipboardFormatAvailable(UINT format) {
    Clipboard& c = Board();
    std::lock_guard<std::recursive_mutex> g(c.mutex);
    Refresh(c);
    if (c.data.count(format)) return TRUE;
    return IsText(format) && TextSource(c) != 0;
}

UINT WINAPI EnumClipboardFormats(UINT format) {
    Clipboard& c = Board();
    std::lock_guard<std::recursive_mutex> g(c.mutex);
    Refresh(c);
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
    Refresh(c);
    int n = static_cast<int>(c.data.size());
    if (TextSource(c))
        for (UINT f : {CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT})
            if (!c.data.count(f)) ++n;
    return n;
}

HWND WINAPI GetClipboardOwner(void) {
    Clipboard& c = Board();
    std::lock_guard<std::recursive_mutex> g(c.mutex);
    Refresh(c);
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
