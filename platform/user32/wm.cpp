// The window manager's state, window lookup, coordinates and the A/W message conversion.
#include <mutex>
#include <unordered_map>

#include "wm.h"

#include "zel/text.h"

namespace zel::user {

// Keeps the windows in one map keyed by handle value and answers questions about them by following
// parent handles through that map. Rectangles are stored relative to the parent's client area, so
// screen positions are added up along the chain on request. The second half joins callers and
// window procedures of different text encodings: CallProc goes straight through when the encodings
// match, prefers a registered ANSI twin, and otherwise uses CallConverted, whose converted copies
// last as long as the call.
State& WM() {
    static State* state = new State();  // never destroyed: windows may outlive static teardown
    return *state;
}

// The fixed handle lies below 0x10020, where nextHandle starts. Being in the map like other
// windows, the desktop is found by Find, so parent walks end at isDesktop.
HWND Desktop() {
    auto guard = Lock();
    State& s = WM();
    if (!s.desktop) {
        auto w = std::make_shared<Window>();
        w->hwnd = reinterpret_cast<HWND>(uintptr_t{0x10010});
        w->isDesktop = true;
        w->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
        w->rcWindow = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        w->rcClient = w->rcWindow;
        w->created = true;
        s.windows[reinterpret_cast<uintptr_t>(w->hwnd)] = w;
        s.desktop = w->hwnd;
    }
    return s.desktop;
}

// The guard taken here ends on return, so the raw pointer stays good just while the caller holds
// its own lock; the mutex is recursive to allow that. A dead window may still be in the map and is
// treated as absent.
Window* Find(HWND hwnd) {
    auto guard = Lock();
    auto& map = WM().windows;
    auto it = map.find(reinterpret_cast<uintptr_t>(hwnd));
    if (it == map.end() || it->second->dead) return nullptr;
    return it->second.get();
}

// Shares ownership, so the Window's memory outlives its removal from the map. Its fields still
// need the lock, and it may become dead while the reference is held.
WindowRef FindRef(HWND hwnd) {
    auto guard = Lock();
    auto& map = WM().windows;
    auto it = map.find(reinterpret_cast<uintptr_t>(hwnd));
    if (it == map.end() || it->second->dead) return nullptr;
    return it->second;
}

Window* Check(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return w;
}

// Adds up client offsets until the desktop, whose client area starts at the screen origin. A child
// with client corner (10, 20) in a top-level window with client corner (103, 130) gives (113,
// 150).
POINT ClientOrigin(const Window& w) {
    POINT p{w.rcClient.left, w.rcClient.top};
    for (Window* parent = Find(w.parent); parent && !parent->isDesktop;
         parent = Find(parent->parent)) {
        p.x += parent->rcClient.left;
        p.y += parent->rcClient.top;
    }
    return p;
}

POINT WindowOrigin(const Window& w) {
    POINT c = ClientOrigin(w);
    // Both rectangles share one coordinate space, so their difference is the frame's thickness.
    // With client left 103 and window left 100, a screen client x of 103 becomes 100.
    return {c.x - (w.rcClient.left - w.rcWindow.left), c.y - (w.rcClient.top - w.rcWindow.top)};
}

RECT ScreenWindowRect(const Window& w) {
    POINT o = WindowOrigin(w);
    return {o.x, o.y, o.x + w.rcWindow.right - w.rcWindow.left,
            o.y + w.rcWindow.bottom - w.rcWindow.top};
}

RECT ScreenClientRect(const Window& w) {
    POINT o = ClientOrigin(w);
    return {o.x, o.y, o.x + w.rcClient.right - w.rcClient.left,
            o.y + w.rcClient.bottom - w.rcClient.top};
}

// Decided by the parent, not by WS_CHILD.
bool IsTopLevel(const Window& w) {
    return !w.isDesktop && w.parent == WM().desktop;
}
bool IsChildStyle(const Window& w) {
    return (w.style & WS_CHILD) != 0;
}

bool IsReallyVisible(const Window& w) {
    for (const Window* p = &w; p && !p->isDesktop; p = Find(p->parent))
        if (!(p->style & WS_VISIBLE)) return false;
    return true;
}

// Gives null for the desktop itself, for an unknown or dead handle, and when the parent chain
// breaks off.
HWND TopLevelOf(HWND hwnd) {
    auto guard = Lock();
    Window* w = Find(hwnd);
    while (w && !w->isDesktop && !IsTopLevel(*w)) w = Find(w->parent);
    return w && !w->isDesktop ? w->hwnd : nullptr;
}

// Takes the parts off from the outside in: frame, edges, caption, menu, scroll bars. The three
// frame kinds exclude one another, a thick frame winning, while the edge styles add to the width.
RECT ClientFromWindow(const RECT& rc, DWORD style, DWORD exStyle, bool menu) {
    RECT c = rc;
    int border = 0;
    if (style & WS_THICKFRAME)
        border = GetSystemMetrics(SM_CXFRAME);
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        border = GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER)
        border = GetSystemMetrics(SM_CXBORDER);
    if (exStyle & WS_EX_CLIENTEDGE) border += GetSystemMetrics(SM_CXEDGE);
    if (exStyle & WS_EX_STATICEDGE) border += GetSystemMetrics(SM_CXBORDER);
    InflateRect(&c, -border, -border);
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so the whole value is compared; a non-zero
    // test would give a caption to a window that has just a border.
    if ((style & WS_CAPTION) == WS_CAPTION)
        c.top += (exStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION)
                                              : GetSystemMetrics(SM_CYCAPTION);
    if (menu) c.top += GetSystemMetrics(SM_CYMENU);
    if (style & WS_VSCROLL) c.right -= GetSystemMetrics(SM_CXVSCROLL);
    if (style & WS_HSCROLL) c.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    // A window smaller than its frame gets an empty client area, not an inverted one: width 10
    // with border 8 leaves left 8 and right 2, and right is raised to 8.
    if (c.right < c.left) c.right = c.left;
    if (c.bottom < c.top) c.bottom = c.top;
    return c;
}

std::u16string Wide(LPCSTR s) {
    return s ? text::AnsiToWide(s) : std::u16string();
}
std::u16string Wide(LPCWSTR s) {
    return s ? std::u16string(s) : std::u16string();
}
std::string Ansi(const std::u16string& s) {
    return text::WideToAnsi(s);
}

// `max` includes the terminator: "hello" with max 4 stores "hel" and returns 3.
int CopyOut(const std::u16string& text, LPWSTR buffer, int max) {
    if (!buffer || max <= 0) return 0;
    int n = std::min<int>(static_cast<int>(text.size()), max - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    return n;
}

// Converts before measuring, so `max` and the result count bytes of the ANSI text.
int CopyOut(const std::u16string& text, LPSTR buffer, int max) {
    if (!buffer || max <= 0) return 0;
    std::string a = Ansi(text);
    int n = std::min<int>(static_cast<int>(a.size()), max - 1);
    std::copy_n(a.data(), n, buffer);
    buffer[n] = 0;
    return n;
}

namespace {

// Converts one code unit and keeps the first unit of the result. If the conversion yields nothing,
// the original value goes through.
WPARAM ConvertChar(WPARAM wp, bool toUnicode) {
    if (toUnicode) {
        char c = static_cast<char>(wp & 0xff);
        std::u16string w = text::AnsiToWide(std::string_view(&c, 1));
        return w.empty() ? wp : static_cast<WPARAM>(w[0]);
    }
    char16_t c = static_cast<char16_t>(wp & 0xffff);
    std::string a = text::WideToAnsi(std::u16string_view(&c, 1));
    // Without the unsigned cast, a byte such as 0xE9 would be sign-extended into the upper bits of
    // WPARAM where char is signed.
    return a.empty() ? wp : static_cast<WPARAM>(static_cast<unsigned char>(a[0]));
}

}  // namespace

namespace {

// Mutex and map are function-local, so they exist on first use even when a static initialiser of
// another file registers a twin.
std::mutex& TwinMutex() {
    static std::mutex m;
    return m;
}
std::unordered_map<WNDPROC, WNDPROC>& Twins() {
    static std::unordered_map<WNDPROC, WNDPROC> t;
    return t;
}

}  // namespace

void SetAnsiTwin(WNDPROC unicodeProc, WNDPROC ansiProc) {
    std::lock_guard<std::mutex> g(TwinMutex());
    Twins()[unicodeProc] = ansiProc;
}

LRESULT CallProc(WNDPROC proc, bool procUnicode, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                 bool callerUnicode) {
    if (!proc) return 0;
    if (procUnicode == callerUnicode) return proc(hwnd, msg, wp, lp);
    if (procUnicode) {
        // The lock is dropped before the twin runs, because the twin may send messages that come
        // back here and this mutex is not recursive.
        WNDPROC twin = nullptr;
        {
            std::lock_guard<std::mutex> g(TwinMutex());
            auto it = Twins().find(proc);
            if (it != Twins().end()) twin = it->second;
        }
        if (twin) return twin(hwnd, msg, wp, lp);
    }
    return CallConverted(proc, procUnicode, hwnd, msg, wp, lp);
}

// Assumes the caller's encoding is the opposite of procUnicode and does not check it.
LRESULT CallConverted(WNDPROC proc, bool procUnicode, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_SETTEXT:
        case WM_SETTINGCHANGE:
        case EM_REPLACESEL: {
            // A null pointer has no text to convert. Otherwise the converted string dies when the
            // procedure returns, so the procedure must copy what it wants to keep.
            if (!lp) return proc(hwnd, msg, wp, lp);
            if (procUnicode) {
                std::u16string w = Wide(reinterpret_cast<LPCSTR>(lp));
                return proc(hwnd, msg, wp, reinterpret_cast<LPARAM>(w.c_str()));
            }
            std::string a = Ansi(Wide(reinterpret_cast<LPCWSTR>(lp)));
            return proc(hwnd, msg, wp, reinterpret_cast<LPARAM>(a.c_str()));
        }
        case WM_GETTEXT: {
            if (!lp || wp == 0) return proc(hwnd, msg, wp, lp);
            if (procUnicode) {
                // Zero-filled, so a procedure that writes nothing yields empty text. Its return
                // value is ignored; the result is the count that reached the caller's buffer.
                std::u16string buffer(wp, u'\0');
                proc(hwnd, msg, wp, reinterpret_cast<LPARAM>(buffer.data()));
                buffer.resize(text::WideLength(buffer.c_str()));
                return CopyOut(buffer, reinterpret_cast<LPSTR>(lp), static_cast<int>(wp));
            }
            // Leaves room for two bytes per wide character: a request for 10 characters offers the
            // procedure 20 bytes, and CopyOut then cuts the text to 9 and a terminator.
            std::string buffer(wp * 2, '\0');
            proc(hwnd, msg, wp * 2, reinterpret_cast<LPARAM>(buffer.data()));
            buffer.resize(strlen(buffer.c_str()));
            return CopyOut(text::AnsiToWide(buffer), reinterpret_cast<LPWSTR>(lp),
                           static_cast<int>(wp));
        }
        case WM_CHAR:
        case WM_SYSCHAR:
        case WM_DEADCHAR:
        case WM_SYSDEADCHAR:
            return proc(hwnd, msg, ConvertChar(wp, procUnicode), lp);
        case WM_NCCREATE:
        case WM_CREATE: {
            if (!lp) return proc(hwnd, msg, wp, lp);
            if (procUnicode) {
                auto* a = reinterpret_cast<CREATESTRUCTA*>(lp);
                CREATESTRUCTW w;
                static_assert(sizeof(w) == sizeof(*a));
                // The two structures differ just in their string pointers, so a byte copy carries
                // the rest over. A class given as an atom and a null name keep their copied
                // values. The strings are not carried back, since they point to temporaries here.
                memcpy(&w, a, sizeof(w));
                std::u16string name = Wide(a->lpszName);
                std::u16string cls;
                if (!IS_INTRESOURCE(a->lpszClass)) {
                    cls = Wide(a->lpszClass);
                    w.lpszClass = cls.c_str();
                }
                if (a->lpszName) w.lpszName = name.c_str();
                LRESULT r = proc(hwnd, msg, wp, reinterpret_cast<LPARAM>(&w));
                // The procedure may change the fields (MFC does); carry the numbers back.
                a->x = w.x, a->y = w.y, a->cx = w.cx, a->cy = w.cy, a->style = w.style;
                a->dwExStyle = w.dwExStyle;
                return r;
            }
            auto* w = reinterpret_cast<CREATESTRUCTW*>(lp);
            CREATESTRUCTA a;
            memcpy(&a, w, sizeof(a));
            std::string name = w->lpszName ? Ansi(w->lpszName) : std::string();
            std::string cls;
            if (!IS_INTRESOURCE(w->lpszClass)) {
                cls = Ansi(w->lpszClass);
                a.lpszClass = cls.c_str();
            }
            if (w->lpszName) a.lpszName = name.c_str();
            LRESULT r = proc(hwnd, msg, wp, reinterpret_cast<LPARAM>(&a));
            w->x = a.x, w->y = a.y, w->cx = a.cx, w->cy = a.cy, w->style = a.style;
            w->dwExStyle = a.dwExStyle;
            return r;
        }
        default:
            return proc(hwnd, msg, wp, lp);
    }
}

}  // namespace zel::user
