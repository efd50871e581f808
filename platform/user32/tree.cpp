// The window tree and window data: parents, owners and siblings, enumeration and search,
// enabling, window longs and subclassing, properties and window text.
#include <cstring>

#include "remote.h"
#include "wm.h"
#include "zel/text.h"

namespace zel::user {

namespace {

// Window procedures handed to a caller of the other character set are wrapped in a handle
// that CallWindowProc recognises, as Windows does, so that text messages are converted.
struct ProcThunk {
    WNDPROC proc;
    bool unicode;
};
// Entry i is known to callers as kThunkBase + i. Entries are only appended and not removed or
// moved, so a handle stays valid for the life of the process. Users of the table hold the lock.
std::vector<ProcThunk>& Thunks() {
    static std::vector<ProcThunk> thunks;
    return thunks;
}
constexpr uintptr_t kThunkBase = 0xFFFF0000u;

// Returns the procedure itself when both sides use the same character set, and a thunk handle
// otherwise. GetLong and SetLong call this with the lock already held, so Lock has to allow
// nesting on one thread.
WNDPROC ProcFor(WNDPROC proc, bool procUnicode, bool callerUnicode) {
    if (!proc || procUnicode == callerUnicode) return proc;
    auto guard = Lock();
    auto& t = Thunks();
    // An existing entry for the same pair is reused, so repeated queries give the same handle and
    // do not grow the table. The first pair gets 0xFFFF0000, the next 0xFFFF0001.
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].proc == proc && t[i].unicode == procUnicode)
            return reinterpret_cast<WNDPROC>(kThunkBase + i);
    t.push_back({proc, procUnicode});
    return reinterpret_cast<WNDPROC>(kThunkBase + t.size() - 1);
}

// The procedure behind a value that a caller passes in, and its character set.
void ResolveProc(WNDPROC value, bool callerUnicode, WNDPROC* proc, bool* unicode) {
    auto v = reinterpret_cast<uintptr_t>(value);
    auto guard = Lock();
    auto& t = Thunks();
    // The lower bound is tested first so that the unsigned subtraction cannot wrap. A value
    // outside the table is taken as a real procedure in the caller's character set.
    if (v >= kThunkBase && v - kThunkBase < t.size()) {
        *proc = t[v - kThunkBase].proc;
        *unicode = t[v - kThunkBase].unicode;
    } else {
        *proc = value;
        *unicode = callerUnicode;
    }
}

// Shared by the GetWindowLong family. A non-negative index is a byte offset into the window's
// extra bytes, a negative one selects a field; width is the caller's value size in bytes, and
// unicode is the caller's character set, needed only for the window procedure.
LONG_PTR GetLong(HWND hwnd, int index, size_t width, bool unicode) {
    auto guard = Lock();
    Window* w = Check(hwnd);
    if (!w) return 0;
    if (index >= 0) {
        // The whole value must fit: with 8 extra bytes, offset 4 is accepted for width 4 but
        // refused for width 8, which would end at 12.
        if (index + width > w->extra.size()) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        // Starting from zero keeps the bytes that a narrow copy does not fill defined. memcpy also
        // allows offsets that are not aligned.
        LONG_PTR v = 0;
        memcpy(&v, w->extra.data() + index, width);
        // Four-byte values are sign-extended, so stored bytes of 0xFFFFFFFF read back as -1 and
        // not as 4294967295.
        if (width == 4) v = static_cast<LONG>(v);
        return v;
    }
    switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(ProcFor(w->proc, w->unicode, unicode));
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(w->instance);
        case GWLP_HWNDPARENT:
            // One index serves two links: the parent for a child window and the owner for any
            // other.
            return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
        case GWLP_ID:
            return w->id;
        case GWLP_USERDATA:
            return width == 4 ? static_cast<LONG>(w->userData) : w->userData;
        case GWL_STYLE:
            // The cast to LONG makes a style with its top bit set, such as WS_POPUP, come back
            // negative, in the pointer-sized calls too.
            return static_cast<LONG>(w->style);
        case GWL_EXSTYLE:
            return static_cast<LONG>(w->exStyle);
        default:
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
    }
}

// Counterpart of GetLong with the same meaning of index, width and unicode. It returns the
// previous value, and 0 on failure.
LONG_PTR SetLong(HWND hwnd, int index, LONG_PTR value, size_t width, bool unicode) {
    // Styles take their own path because the window is told before and after the change. The lock
    // is held only around the read and the write, not while the window procedure runs.
    if (index == GWL_STYLE || index == GWL_EXSTYLE) {
        STYLESTRUCT ss;
        {
            auto guard = Lock();
            Window* w = Check(hwnd);
            if (!w) return 0;
            ss.styleOld = index == GWL_STYLE ? w->style : w->exStyle;
        }
        ss.styleNew = static_cast<DWORD>(value);
        // The receiver gets a pointer to ss and may change styleNew; whatever it leaves there is
        // stored.
        Send(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
        {
            auto guard = Lock();
            // The window is looked up again because its procedure may have destroyed it during the
            // message, which would leave the earlier pointer dangling.
            Window* w = Find(hwnd);
            if (!w) return 0;
            (index == GWL_STYLE ? w->style : w->exStyle) = ss.styleNew;
        }
        Send(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
        // A previous value of 0 looks the same as failure, so the error is cleared on success to
        // let the caller tell them apart.
        SetLastError(0);
        return static_cast<LONG>(ss.styleOld);
    }
    auto guard = Lock();
    Window* w = Check(hwnd);
    if (!w) return 0;
    LONG_PTR old = 0;
    if (index >= 0) {
        if (index + width > w->extra.size()) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        // The old bytes must be read before the next line overwrites them.
        memcpy(&old, w->extra.data() + index, width);
        memcpy(w->extra.data() + index, &value, width);
        if (width == 4) old = static_cast<LONG>(old);
        SetLastError(0);
        return old;
    }
    switch (index) {
        case GWLP_WNDPROC: {
            // A window procedure can be replaced only from the thread that owns the window.
            if (w->tid != GetCurrentThreadId()) {
                SetLastError(ERROR_ACCESS_DENIED);
                return 0;
            }
            // The old value is taken first, since ResolveProc overwrites both proc and unicode.
            // The window takes on the character set of its new procedure, and passing back a thunk
            // handle restores the original pair.
            old = reinterpret_cast<LONG_PTR>(ProcFor(w->proc, w->unicode, unicode));
            ResolveProc(reinterpret_cast<WNDPROC>(value), unicode, &w->proc, &w->unicode);
            break;
        }
        case GWLP_HINSTANCE:
            old = reinterpret_cast<LONG_PTR>(w->instance);
            w->instance = reinterpret_cast<HINSTANCE>(value);
            break;
        case GWLP_HWNDPARENT:
            if (w->style & WS_CHILD) {
                old = reinterpret_cast<LONG_PTR>(w->parent);
                // Children are moved through SetParent, which keeps the children lists of both
                // parents in step with the parent link. It takes the lock itself.
                guard.unlock();
                SetParent(hwnd, reinterpret_cast<HWND>(value));
                return old;
            }
            old = reinterpret_cast<LONG_PTR>(w->owner);
            // The owner is stored as the top-level window of the given one, so naming a control
            // makes its top-level window the owner.
            w->owner = value ? TopLevelOf(reinterpret_cast<HWND>(value)) : nullptr;
            break;
        case GWLP_ID:
            old = w->id, w->id = value;
            break;
        case GWLP_USERDATA:
            old = w->userData, w->userData = value;
            break;
        default:
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
    }
    SetLastError(0);
    return old;
}

// Builds the key under which a property is stored. An atom such as 123 becomes "#123", the same
// key as that string; other names are widened and folded to upper case, so "Foo" set by an ANSI
// caller is found as "FOO" by a wide one.
std::u16string PropName(const void* name, bool unicode) {
    if (IS_INTRESOURCE(name))
        return u"#" + text::AnsiToWide(std::to_string(reinterpret_cast<uintptr_t>(name)));
    return text::FoldUpper(unicode ? Wide(static_cast<LPCWSTR>(name))
                                   : Wide(static_cast<LPCSTR>(name)));
}

// Replaces the data of an existing name in place, which keeps names unique in the list. The handle
// is stored as given, and a replaced one is not freed here.
BOOL SetPropImpl(HWND hwnd, const void* name, HANDLE data, bool unicode) {
    auto guard = Lock();
    Window* w = Check(hwnd);
    if (!w) return FALSE;
    if (!name) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    std::u16string key = PropName(name, unicode);
    for (auto& p : w->props)
        if (p.name == key) return p.data = data, TRUE;
    w->props.push_back({key, 0, data});
    return TRUE;
}

// Serves both reading and removing. A null result can mean no window, no such property or a
// property whose data is null.
HANDLE GetPropImpl(HWND hwnd, const void* name, bool unicode, bool remove) {
    auto guard = Lock();
    Window* w = Find(hwnd);
    if (!w || !name) return nullptr;
    std::u16string key = PropName(name, unicode);
    for (auto it = w->props.begin(); it != w->props.end(); ++it) {
        if (it->name != key) continue;
        HANDLE data = it->data;
        // The data was copied out before this, and the function returns at once because erase
        // invalidates the iterator.
        if (remove) w->props.erase(it);
        return data;
    }
    return nullptr;
}

// Returns a copy, so callers can walk it without the lock while callbacks create, move or destroy
// windows. An unknown handle gives an empty list.
std::vector<HWND> ChildrenOf(HWND parent) {
    auto guard = Lock();
    Window* w = Find(parent);
    return w ? w->children : std::vector<HWND>();
}

// Lists each child directly before its own descendants: if B and C are children and D is inside B,
// the order is B, D, C. The lock is taken per level, not for the whole walk.
void Descendants(HWND parent, std::vector<HWND>& out) {
    for (HWND c : ChildrenOf(parent)) {
        out.push_back(c);
        Descendants(c, out);
    }
}

// A null pointer for class or title matches anything. Both sides are folded, so the comparison
// ignores case.
bool TitleMatches(const Window& w, const std::u16string* cls, const std::u16string* title) {
    if (cls && text::FoldUpper(w.cls->name) != text::FoldUpper(*cls)) return false;
    if (title && text::FoldUpper(w.text) != text::FoldUpper(*title)) return false;
    return true;
}

// Looks through direct children only, in list order, starting behind after when it is given. That
// window must itself be a child of parent, or nothing is found.
HWND FindImpl(HWND parent, HWND after, const std::u16string* cls, const std::u16string* title) {
    auto guard = Lock();
    // No parent means the desktop, whose children are the top-level windows.
    if (!parent) parent = Desktop();
    Window* p = Check(parent);
    if (!p) return nullptr;
    auto& v = p->children;
    auto it = v.begin();
    if (after) {
        it = std::find(v.begin(), v.end(), after);
        if (it == v.end()) return nullptr;
        ++it;
    }
    for (; it != v.end(); ++it) {
        Window* w = Find(*it);
        if (w && TitleMatches(*w, cls, title)) return w->hwnd;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

// Common path of the FindWindow functions: brings class and title of either character set to
// UTF-16, searches this process through FindImpl, and then tries other processes.
template <class Str>
HWND FindWindowT(HWND parent, HWND after, Str cls, Str title) {
    std::u16string c, t;
    if (cls && IS_INTRESOURCE(cls)) {
        // The class may be given as an atom, so it is turned into the class name that the
        // comparison works with.
        auto wc = FindClassAtom(static_cast<ATOM>(reinterpret_cast<uintptr_t>(cls)), nullptr);
        if (!wc) return SetLastError(ERROR_CANNOT_FIND_WND_CLASS), nullptr;
        c = wc->name;
    } else if (cls) {
        c = Wide(cls);
    }
    if (title) t = Wide(title);
    // A class or title that was not given is passed on as null, so that it filters nothing.
    HWND found = FindImpl(parent, after, cls ? &c : nullptr, title ? &t : nullptr);
    // Top-level windows of the machine's other processes come after this process's own.
    if (!found && (!parent || parent == Desktop()) && !after) {
        for (const auto& e : remote::Others()) {
            bool match = (!cls || text::FoldUpper(e.cls) == text::FoldUpper(c)) &&
                         (!title || text::FoldUpper(e.title) == text::FoldUpper(t));
            if (match) {
                // The failed local search has set ERROR_FILE_NOT_FOUND, which must not outlive a
                // match found here.
                SetLastError(ERROR_SUCCESS);
                return e.hwnd;
            }
        }
    }
    return found;
}

}  // namespace

}  // namespace zel::user

using namespace zel::user;

extern "C" {

BOOL WINAPI IsWindow(HWND hwnd) {
    // This process's windows are tried first, then those of other processes.
    return Find(hwnd) != nullptr || remote::Lookup(hwnd).has_value();
}

BOOL WINAPI IsWindowVisible(HWND hwnd) {
    {
        // The block ends the lock before the remote query below. A local window is judged by
        // IsReallyVisible, a remote one only by its own WS_VISIBLE bit.
        auto guard = Lock();
        if (Window* w = Find(hwnd)) return IsReallyVisible(*w) ? TRUE : FALSE;
    }
    // A top-level window of another process, as its owner has it.
    auto style = remote::Style(hwnd);
    return style && (*style & WS_VISIBLE) ? TRUE : FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND hwnd) {
    auto guard = Lock();
    Window* w = Check(hwnd);
    // Only the window's own flag counts; a disabled parent is not considered.
    return w && !(w->style & WS_DISABLED);
}

BOOL WINAPI IsWindowUnicode(HWND hwnd) {
    auto guard = Lock();
    Window* w = Check(hwnd);
    // Reports the current procedure's character set, so subclassing through SetLong can change the
    // answer.
    return w && w->unicode;
}

BOOL WINAPI IsIconic(HWND hwnd) {
    {
        // Same order as in IsWindowVisible: the local window under the lock, then the remote style
        // without it.
        auto guard = Lock();
        if (Window* w = Find(hwnd)) return (w->style & WS_MINIMIZE) ? TRUE : FALSE;
    }
    // A top-level window of another process, as its owner has it.
    auto style = remote::Style(hwnd);
    return style && (*style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL WINAPI IsZoomed(HWND hwnd) {
    {
        auto guard = Lock();
        if (Window* w = Find(hwnd)) return (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
    }
    // A top-level window of another process, as its owner has it.
    auto style = remote::Style(hwnd);
    return style && (*style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL WINAPI IsChild(HWND parent, HWND hwnd) {
    auto guard = Lock();
    Window* w = Find(hwnd);
    // Climbs parent links and stops at the first window without WS_CHILD, so owned popups do not
    // count. The comparison is with parents only, which means a window is not its own child.
    while (w && (w->style & WS_CHILD)) {
        if (w->parent == parent) return TRUE;
        w = Find(w->parent);
    }
    return FALSE;
}

// Returns whether the window was disabled before. Messages are sent only when the state really
// changes, and after the lock has been released; from there on only the handle is used, not the
// pointer.
BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable) {
    bool wasDisabled;
    {
        auto guard = Lock();
        Window* w = Check(hwnd);
        if (!w) return FALSE;
        wasDisabled = (w->style & WS_DISABLED) != 0;
        if (enable && wasDisabled) {
            w->style &= ~WS_DISABLED;
        } else if (!enable && !wasDisabled) {
            w->style |= WS_DISABLED;
        } else {
            // Already in the requested state: no message is sent.
            return wasDisabled;
        }
    }
    if (!enable) {
        // A window being disabled first ends any mode it is in (capture, tracking), and loses
        // the focus if it or a descendant has it.
        Send(hwnd, WM_CANCELMODE, 0, 0);
        HWND focus = GetFocus();
        // By now WS_DISABLED is set, so the focus is taken away from a window that already counts
        // as disabled.
        if (focus && (focus == hwnd || IsChild(hwnd, focus))) SetFocus(nullptr);
    }
    Send(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

HWND WINAPI GetDesktopWindow(void) {
    return Desktop();
}

HWND WINAPI GetParent(HWND hwnd) {
    auto guard = Lock();
    Window* w = Check(hwnd);
    if (!w) return nullptr;
    // WS_CHILD is tested before WS_POPUP. A window with neither style gives null even when it has
    // an owner; GetWindow with GW_OWNER reports that one.
    if (w->style & WS_CHILD) return w->parent;
    if (w->style & WS_POPUP) return w->owner;
    return nullptr;
}

// Moves a window to another parent and returns the previous one. The list of the old parent, the
// list of the new one and the parent link change under one lock, so others do not see them
// disagree. The style bits are left as they are.
HWND WINAPI SetParent(HWND child, HWND newParent) {
    auto guard = Lock();
    Window* w = Check(child);
    if (!w) return nullptr;
    if (!newParent) newParent = Desktop();
    Window* p = Check(newParent);
    if (!p) return nullptr;
    // Walks from the new parent up to the desktop and refuses if it meets the window itself, since
    // that would close a loop. With B inside A, making B the parent of A goes from B to A and
    // fails.
    for (Window* a = p; a && !a->isDesktop; a = Find(a->parent))
        if (a == w) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
    HWND old = w->parent;
    if (Window* op = Find(old)) {
        auto& v = op->children;
        v.erase(std::remove(v.begin(), v.end(), child), v.end());
    }
    // The front of the list is the top of the sibling order, so the window arrives above its new
    // siblings.
    p->children.insert(p->children.begin(), child);
    w->parent = newParent;
    return old;
}

HWND WINAPI GetAncestor(HWND hwnd, UINT flags) {
    auto guard = Lock();
    Window* w = Check(hwnd);
    if (!w || w->isDesktop) return nullptr;
    switch (flags) {
        case GA_PARENT:
            // Gives the plain parent link, so unlike GetParent it does not report the owner of a
            // popup.
            return w->parent;
        case GA_ROOT:
            return TopLevelOf(hwnd);
        case GA_ROOTOWNER: {
            HWND root = TopLevelOf(hwnd);
            // GetParent follows owners of popups as well as parents, so this climbs from an owned
            // popup to the window at the end of the chain.
            for (HWND p = GetParent(root); p; p = GetParent(p)) root = p;
            return root;
        }
        default:
            return nullptr;
    }
}

HWND WINAPI GetWindow(HWND hwnd, UINT cmd) {
    auto guard = Lock();
    Window* w = Check(hwnd);
    if (!w) return nullptr;
    // Returns a reference, so a window without a parent needs the static empty list to refer to.
    // The references are used only while the lock is held.
    auto siblings = [&]() -> const std::vector<HWND>& {
        static const std::vector<HWND> none;
        Window* p = Find(w->parent);
        return p ? p->children : none;
    };
    switch (cmd) {
        case GW_HWNDFIRST: {
            auto& v = siblings();
            return v.empty() ? nullptr : v.front();
        }
        case GW_HWNDLAST: {
            auto& v = siblings();
            return v.empty() ? nullptr : v.back();
        }
        case GW_HWNDNEXT:
        case GW_HWNDPREV: {
            auto& v = siblings();
            auto it = std::find(v.begin(), v.end(), hwnd);
            if (it == v.end()) return nullptr;
            // The list runs from top to bottom, so next means further down. Neither direction
            // wraps around at the ends.
            if (cmd == GW_HWNDNEXT) return ++it == v.end() ? nullptr : *it;
            return it == v.begin() ? nullptr : *--it;
        }
        case GW_OWNER:
            return w->owner;
        case GW_CHILD:
            return w->children.empty() ? nullptr : w->children.front();
        case GW_ENABLEDPOPUP:
            // Takes the first match from the top: a visible, enabled top-level window owned
            // directly by hwnd. Popups owned by such a popup are not followed.
            for (HWND top : Find(Desktop())->children) {
                Window* o = Find(top);
                if (o && o->owner == hwnd && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED))
                    return top;
            }
            return nullptr;
        default:
            SetLastError(ERROR_INVALID_GW_COMMAND);
            return nullptr;
    }
}

HWND WINAPI GetTopWindow(HWND hwnd) {
    return GetWindow(hwnd ? hwnd : Desktop(), GW_CHILD);
}
HWND WINAPI GetNextWindow(HWND hwnd, UINT cmd) {
    return GetWindow(hwnd, cmd);
}

HWND WINAPI GetLastActivePopup(HWND hwnd) {
    HWND popup = GetWindow(hwnd, GW_ENABLEDPOPUP);
    // Without an enabled popup the window itself is the answer, so the result is not null for a
    // non-null argument.
    return popup ? popup : hwnd;
}

BOOL WINAPI EnumWindows(WNDENUMPROC fn, LPARAM lp) {
    // Walks a copy of the list with no lock held during the callback. Each handle is checked again
    // because an earlier callback may have destroyed that window. A callback that returns zero
    // ends the whole enumeration, remote windows included.
    for (HWND h : ChildrenOf(Desktop()))
        if (IsWindow(h) && !fn(h, lp)) return FALSE;
    for (const auto& e : remote::Others())
        if (IsWindow(e.hwnd) && !fn(e.hwnd, lp)) return FALSE;
    return TRUE;
}

BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC fn, LPARAM lp) {
    std::vector<HWND> all;
    // The full list is gathered before the first callback, so windows created during the
    // enumeration are not visited.
    Descendants(parent ? parent : Desktop(), all);
    for (HWND h : all)
        if (IsWindow(h) && !fn(h, lp)) return FALSE;
    return TRUE;
}

BOOL WINAPI EnumThreadWindows(DWORD tid, WNDENUMPROC fn, LPARAM lp) {
    std::vector<HWND> mine;
    {
        // Handles are collected under the lock and the callbacks run after it is released, so a
        // callback may change the window tree.
        auto guard = Lock();
        for (HWND h : Find(Desktop())->children)
            if (Window* w = Find(h); w && w->tid == tid) mine.push_back(h);
    }
    for (HWND h : mine)
        if (IsWindow(h) && !fn(h, lp)) return FALSE;
    return TRUE;
}

HWND WINAPI FindWindowA(LPCSTR cls, LPCSTR title) {
    // No parent and no starting window: this searches all top-level windows, and so may also find
    // one in another process.
    return FindWindowT(nullptr, nullptr, cls, title);
}
HWND WINAPI FindWindowW(LPCWSTR cls, LPCWSTR title) {
    return FindWindowT(nullptr, nullptr, cls, title);
}
HWND WINAPI FindWindowExA(HWND parent, HWND after, LPCSTR cls, LPCSTR title) {
    return FindWindowT(parent, after, cls, title);
}
HWND WINAPI FindWindowExW(HWND parent, HWND after, LPCWSTR cls, LPCWSTR title) {
    return FindWindowT(parent, after, cls, title);
}

DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD pid) {
    // A handle unknown in this process is looked up among the others before Check gets to reject
    // it.
    if (!Find(hwnd))
        if (auto e = remote::Lookup(hwnd)) {
            if (pid) *pid = e->pid;
            return e->tid;
        }
    auto guard = Lock();
    Window* w = Check(hwnd);
    if (!w) return 0;
    if (pid) *pid = GetCurrentProcessId();
    return w->tid;
}

int WINAPI GetDlgCtrlID(HWND hwnd) {
    auto guard = Lock();
    Window* w = Check(hwnd);
    if (!w) return 0;
    // Other windows have no control id to report, so they give 0 whatever the id field holds.
    return (w->style & WS_CHILD) ? static_cast<int>(w->id) : 0;
}

HWND WINAPI GetDlgItem(HWND parent, int id) {
    auto guard = Lock();
    Window* p = Check(parent);
    if (!p) return nullptr;
    // Only direct children are searched, and when ids repeat the one nearest the top wins.
    for (HWND c : p->children)
        if (Window* w = Find(c); w && static_cast<int>(w->id) == id) return c;
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

LONG WINAPI GetWindowLongA(HWND h, int i) {
    // The 4, 8 and 2 passed by these wrappers are value sizes in bytes, and the last argument
    // tells whether the caller is wide. The size decides how many extra bytes are touched.
    return static_cast<LONG>(GetLong(h, i, 4, false));
}
LONG WINAPI GetWindowLongW(HWND h, int i) {
    return static_cast<LONG>(GetLong(h, i, 4, true));
}
LONG_PTR WINAPI GetWindowLongPtrA(HWND h, int i) {
    return GetLong(h, i, 8, false);
}
LONG_PTR WINAPI GetWindowLongPtrW(HWND h, int i) {
    return GetLong(h, i, 8, true);
}
WORD WINAPI GetWindowWord(HWND h, int i) {
    return static_cast<WORD>(GetLong(h, i, 2, true));
}
LONG WINAPI SetWindowLongA(HWND h, int i, LONG v) {
    // The LONG is sign-extended on its way into SetLong, but only four bytes reach the extra
    // bytes.
    return static_cast<LONG>(SetLong(h, i, v, 4, false));
}
LONG WINAPI SetWindowLongW(HWND h, int i, LONG v) {
    return static_cast<LONG>(SetLong(h, i, v, 4, true));
}
LONG_PTR WINAPI SetWindowLongPtrA(HWND h, int i, LONG_PTR v) {
    return SetLong(h, i, v, 8, false);
}
LONG_PTR WINAPI SetWindowLongPtrW(HWND h, int i, LONG_PTR v) {
    return SetLong(h, i, v, 8, true);
}
WORD WINAPI SetWindowWord(HWND h, int i, WORD v) {
    return static_cast<WORD>(SetLong(h, i, v, 2, true));
}

LRESULT WINAPI CallWindowProcA(WNDPROC fn, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    WNDPROC proc;
    bool unicode;
    // Looks up the real procedure and its character set if fn is a thunk handle. CallProc then
    // gets both character sets, the target's and the caller's, and so can convert text between
    // them.
    ResolveProc(fn, false, &proc, &unicode);
    return CallProc(proc, unicode, hwnd, msg, wp, lp, false);
}

LRESULT WINAPI CallWindowProcW(WNDPROC fn, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    WNDPROC proc;
    bool unicode;
    ResolveProc(fn, true, &proc, &unicode);
    return CallProc(proc, unicode, hwnd, msg, wp, lp, true);
}

BOOL WINAPI SetPropA(HWND h, LPCSTR n, HANDLE d) {
    return SetPropImpl(h, n, d, false);
}
BOOL WINAPI SetPropW(HWND h, LPCWSTR n, HANDLE d) {
    return SetPropImpl(h, n, d, true);
}
HANDLE WINAPI GetPropA(HWND h, LPCSTR n) {
    return GetPropImpl(h, n, false, false);
}
HANDLE WINAPI GetPropW(HWND h, LPCWSTR n) {
    return GetPropImpl(h, n, true, false);
}
HANDLE WINAPI RemovePropA(HWND h, LPCSTR n) {
    // The last argument makes the lookup also remove the entry; the data goes back to the caller,
    // who has to release it if needed.
    return GetPropImpl(h, n, false, true);
}
HANDLE WINAPI RemovePropW(HWND h, LPCWSTR n) {
    return GetPropImpl(h, n, true, true);
}

int WINAPI EnumPropsA(HWND hwnd, PROPENUMPROCA fn) {
    std::vector<Prop> props;
    {
        auto guard = Lock();
        Window* w = Find(hwnd);
        if (!w) return -1;
        // Works on a copy so that the callback can add or remove properties and runs without the
        // lock.
        props = w->props;
    }
    // Stays -1 when the window has no properties; otherwise the result is that of the last
    // callback, where 0 stops the loop.
    int result = -1;
    for (auto& p : props) {
        // The converted name lives only for this one callback. Names appear in their stored form,
        // folded to upper case or as "#" with the atom number.
        std::string name = Ansi(p.name);
        if (!(result = fn(hwnd, name.c_str(), p.data))) break;
    }
    return result;
}

int WINAPI EnumPropsW(HWND hwnd, PROPENUMPROCW fn) {
    std::vector<Prop> props;
    {
        auto guard = Lock();
        Window* w = Find(hwnd);
        if (!w) return -1;
        // Copied for the same reason as in EnumPropsA; here the names need no conversion.
        props = w->props;
    }
    int result = -1;
    for (auto& p : props)
        if (!(result = fn(hwnd, p.name.c_str(), p.data))) break;
    return result;
}

BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR s) {
    if (!Check(hwnd)) return FALSE;
    // The text is set through a message, so the window procedure and any subclass take part, and
    // its answer decides the result.
    return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s)) != 0;
}
BOOL WINAPI SetWindowTextW(HWND hwnd, LPCWSTR s) {
    if (!Check(hwnd)) return FALSE;
    return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s)) != 0;
}

// Windows of other threads answer from their stored text without a message.
int WINAPI GetWindowTextA(HWND hwnd, LPSTR buffer, int max) {
    // Terminating the buffer first leaves the caller with an empty string on the failure paths
    // below.
    if (buffer && max > 0) buffer[0] = 0;
    // Another process's window answers from its published title.
    if (!Find(hwnd))
        if (auto e = remote::Lookup(hwnd)) return CopyOut(e->title, buffer, max);
    {
        auto guard = Lock();
        Window* w = Check(hwnd);
        if (!w) return 0;
        if (w->tid != GetCurrentThreadId()) return CopyOut(w->text, buffer, max);
    }
    // The lock has been released by here, so the window procedure runs without it. A window of the
    // calling thread is asked by message, which lets a subclass supply its own text.
    if (!buffer || max <= 0) return 0;
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, max, reinterpret_cast<LPARAM>(buffer)));
}
int WINAPI GetWindowTextW(HWND hwnd, LPWSTR buffer, int max) {
    if (buffer && max > 0) buffer[0] = 0;
    // Another process's window answers from its published title.
    if (!Find(hwnd))
        if (auto e = remote::Lookup(hwnd)) return CopyOut(e->title, buffer, max);
    {
        auto guard = Lock();
        Window* w = Check(hwnd);
        if (!w) return 0;
        if (w->tid != GetCurrentThreadId()) return CopyOut(w->text, buffer, max);
    }
    if (!buffer || max <= 0) return 0;
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, max, reinterpret_cast<LPARAM>(buffer)));
}
int WINAPI GetWindowTextLengthA(HWND hwnd) {
    if (!Check(hwnd)) return 0;
    // The length comes from the window procedure, so it can differ from the stored text when a
    // subclass answers for itself.
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
}
int WINAPI GetWindowTextLengthW(HWND hwnd) {
    if (!Check(hwnd)) return 0;
    return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

}  // extern "C"
