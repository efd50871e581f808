// Window classes: registration (usable before main), lookup by name without case or by atom,
// local classes of a module and global classes found from any module, class longs and extra
// bytes.
#include <cstring>

#include "wm.h"
#include "zel/text.h"

namespace zel::user {

namespace {

// Keeps the window class table and serves the Win32 calls that register, find, query, change and
// remove classes. The A and W entry points meet in shared templates, which store names as UTF-16
// and keep the menu name in both encodings. A lookup by atom is turned into a lookup by name, so
// both follow one order of preference: the module's own class, then a global one, then a system
// one. The table is shared state behind Lock(), which is taken again by nested calls and so has to
// be re-entrant. A null module handle stands for the main program.
HINSTANCE Instance(HINSTANCE h) {
    return h ? h : GetModuleHandleW(nullptr);
}

// Both sides are folded to upper case, so "Edit" and "EDIT" name the same class.
bool SameName(const std::u16string& a, const std::u16string& b) {
    return text::FoldUpper(a) == text::FoldUpper(b);
}

ATOM NextAtom() {
    static ATOM next = 0xC000;
    return next++;
}

// Builds the whole class before taking the lock, then checks for a clash and adds it, so a refused
// registration leaves the table as it was. Returns 0 with the last error set on failure.
template <class Ex, class Str>
ATOM Register(const Ex& wc, bool unicode, Str menuName, Str className) {
    if (!className || !wc.lpfnWndProc || wc.cbClsExtra < 0 || wc.cbWndExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto cls = std::make_shared<WndClass>();
    // A small integer passed in place of a name is stored as text: 500 becomes "#500".
    if (IS_INTRESOURCE(className)) {
        cls->name = u"#" + text::AnsiToWide(std::to_string(reinterpret_cast<uintptr_t>(className)));
    } else {
        cls->name = Wide(className);
    }
    cls->style = wc.style;
    cls->proc = wc.lpfnWndProc;
    cls->unicode = unicode;
    cls->clsExtra = wc.cbClsExtra;
    cls->wndExtra = wc.cbWndExtra;
    cls->instance = Instance(wc.hInstance);
    cls->icon = wc.hIcon;
    cls->cursor = wc.hCursor;
    cls->brush = wc.hbrBackground;
    // The class extra bytes start as zero, and their count is the limit that class longs are
    // checked against later.
    cls->extra.assign(wc.cbClsExtra, 0);
    cls->global = (wc.style & CS_GLOBALCLASS) != 0;
    // A null menu name also passes this test and is stored as 0, so the conversion below gets a
    // real string.
    if (IS_INTRESOURCE(menuName)) {
        cls->menuName = reinterpret_cast<LONG_PTR>(menuName);
    } else {
        cls->menuNameText = Wide(menuName);
        cls->menuNameAnsi = Ansi(cls->menuNameText);
        // Points into the string owned by this class. Changing menuNameText afterwards would leave
        // the pointer stale.
        cls->menuName = reinterpret_cast<LONG_PTR>(cls->menuNameText.c_str());
    }
    auto guard = Lock();
    for (auto& c : WM().classes) {
        // System classes are left out, so a program may register its own class under a system
        // name. Otherwise a name clashes within one module, or between two global classes; a local
        // "Foo" in one module and a global "Foo" in another can coexist.
        if (!c->system && SameName(c->name, cls->name) &&
            (c->instance == cls->instance || (c->global && cls->global))) {
            SetLastError(ERROR_CLASS_ALREADY_EXISTS);
            return 0;
        }
    }
    // Taken after the clash check, so a refused registration uses up no atom.
    cls->atom = NextAtom();
    WM().classes.push_back(cls);
    return cls->atom;
}

// Finds the class by the same preference as any lookup, so a module with no local class of that
// name can remove a global one. The lock is held from the lookup to the erase, which keeps the
// window count valid in between.
template <class Str>
bool Unregister(Str name, HINSTANCE instance) {
    auto guard = Lock();
    auto cls = IS_INTRESOURCE(name)
                   ? FindClassAtom(static_cast<ATOM>(reinterpret_cast<uintptr_t>(name)), instance)
                   : FindClass(Wide(name), instance);
    // A system class is reported as missing, so programs cannot remove it.
    if (!cls || cls->system) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return false;
    }
    if (cls->windows > 0) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return false;
    }
    auto& v = WM().classes;
    v.erase(std::remove(v.begin(), v.end(), cls), v.end());
    return true;
}

// Copies the fields that the four WNDCLASS layouts share. The strings and the small icon are left
// to the callers, because their types differ or the plain layouts lack them.
template <class Ex>
void Fill(const WndClass& c, Ex* out) {
    out->style = c.style;
    out->lpfnWndProc = c.proc;
    out->cbClsExtra = c.clsExtra;
    out->cbWndExtra = c.wndExtra;
    out->hInstance = c.instance;
    out->hIcon = c.icon;
    out->hCursor = c.cursor;
    out->hbrBackground = c.brush;
}

// The shared pointer keeps the class alive for the caller even if it is unregistered meanwhile.
template <class Str>
std::shared_ptr<WndClass> Lookup(HINSTANCE instance, Str name) {
    auto cls = IS_INTRESOURCE(name)
                   ? FindClassAtom(static_cast<ATOM>(reinterpret_cast<uintptr_t>(name)), instance)
                   : FindClass(Wide(name), instance);
    if (!cls) SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return cls;
}

// An index from 0 up is a byte offset into the class extra bytes; a negative one picks a field.
// The width counts for extra bytes alone: fields come back whole and the callers narrow them.
ULONG_PTR GetClassValue(HWND hwnd, int index, bool unicode, size_t width) {
    auto guard = Lock();
    Window* w = Check(hwnd);
    if (!w) return 0;
    WndClass& c = *w->cls;
    if (index >= 0) {
        // The whole value has to fit: with 8 extra bytes, offset 4 takes a width of 4 (4 + 4 = 8),
        // but a width of 8 is refused (12 > 8).
        if (index + width > c.extra.size()) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        // Zeroed first, since a 2 or 4 byte read leaves the upper bytes untouched.
        ULONG_PTR v = 0;
        memcpy(&v, c.extra.data() + index, width);
        return v;
    }
    switch (index) {
        case GCL_MENUNAME:
            // A resource id is the same in both encodings. For text, the caller gets a pointer
            // into the class, not a copy.
            if (IS_INTRESOURCE(c.menuName)) return c.menuName;
            return unicode ? reinterpret_cast<ULONG_PTR>(c.menuNameText.c_str())
                           : reinterpret_cast<ULONG_PTR>(c.menuNameAnsi.c_str());
        case GCL_HBRBACKGROUND:
            return reinterpret_cast<ULONG_PTR>(c.brush);
        case GCL_HCURSOR:
            return reinterpret_cast<ULONG_PTR>(c.cursor);
        case GCL_HICON:
            return reinterpret_cast<ULONG_PTR>(c.icon);
        case GCL_HICONSM:
            return reinterpret_cast<ULONG_PTR>(c.iconSm);
        case GCL_HMODULE:
            return reinterpret_cast<ULONG_PTR>(c.instance);
        case GCL_CBWNDEXTRA:
            return c.wndExtra;
        case GCL_CBCLSEXTRA:
            return c.clsExtra;
        case GCL_WNDPROC:
            return reinterpret_cast<ULONG_PTR>(c.proc);
        case GCL_STYLE:
            return c.style;
        case GCW_ATOM:
            return c.atom;
        default:
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
    }
}

// Returns the previous value, and 0 on failure, so a 0 may also mean that the old value was 0. The
// menu name, the atom and the two extra byte counts are not settable here and end in the default
// case.
ULONG_PTR SetClassValue(HWND hwnd, int index, LONG_PTR value, size_t width) {
    auto guard = Lock();
    Window* w = Check(hwnd);
    if (!w) return 0;
    WndClass& c = *w->cls;
    ULONG_PTR old = 0;
    if (index >= 0) {
        if (index + width > c.extra.size()) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        memcpy(&old, c.extra.data() + index, width);
        memcpy(c.extra.data() + index, &value, width);
        return old;
    }
    // The fields are handles, a function pointer and an integer, so C-style casts let one lambda
    // serve them all.
    auto swap = [&](auto& field) {
        old = (ULONG_PTR)(field);
        field = (std::remove_reference_t<decltype(field)>)(value);
        return old;
    };
    switch (index) {
        case GCL_HBRBACKGROUND:
            return swap(c.brush);
        case GCL_HCURSOR:
            return swap(c.cursor);
        case GCL_HICON:
            return swap(c.icon);
        case GCL_HICONSM:
            return swap(c.iconSm);
        case GCL_HMODULE:
            return swap(c.instance);
        case GCL_WNDPROC:
            return swap(c.proc);
        case GCL_STYLE:
            return swap(c.style);
        default:
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
    }
}

}  // namespace

// Returns a local class of the module as soon as it is met, but has to walk the full table before
// settling for a global or system one.
std::shared_ptr<WndClass> FindClass(const std::u16string& name, HINSTANCE instance) {
    auto guard = Lock();
    instance = Instance(instance);
    std::shared_ptr<WndClass> global, system;
    for (auto& c : WM().classes) {
        if (!SameName(c->name, name)) continue;
        // Tested before the global flag, because system classes carry that flag too and would
        // otherwise hide a program's global class registered after them.
        if (c->system) {
            if (!system) system = c;
        } else if (!c->global && c->instance == instance) {
            return c;
        } else if (c->global && !global) {
            global = c;
        }
    }
    return global ? global : system;
}

// Makes no check for duplicates. It returns true so that a control can register itself from the
// initialiser of a namespace-scope constant, before main.
bool AddSystemClass(const SystemClassInfo& info) {
    auto cls = std::make_shared<WndClass>();
    cls->name = info.name;
    cls->style = info.style | CS_GLOBALCLASS;
    cls->proc = info.proc;
    cls->unicode = true;
    cls->wndExtra = info.wndExtra;
    cls->instance = nullptr;
    cls->cursor = info.cursor ? LoadCursorW(nullptr, info.cursor) : nullptr;
    cls->brush = info.brush;
    cls->global = true;
    cls->system = true;
    cls->atom = info.atom ? info.atom : NextAtom();
    if (info.ansiProc) SetAnsiTwin(info.proc, info.ansiProc);
    auto guard = Lock();
    WM().classes.push_back(cls);
    return true;
}

// The atom serves to find a name, which is then looked up for the module. If the module has a
// local class of that name, that class is returned, even when the atom belongs to another.
std::shared_ptr<WndClass> FindClassAtom(ATOM atom, HINSTANCE instance) {
    auto guard = Lock();
    for (auto& c : WM().classes)
        if (c->atom == atom) return FindClass(c->name, instance);
    return nullptr;
}

}  // namespace zel::user

using namespace zel::user;

extern "C" {

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
    if (!wc) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    return Register(*wc, false, wc->lpszMenuName, wc->lpszClassName);
}
ATOM WINAPI RegisterClassW(const WNDCLASSW* wc) {
    if (!wc) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    return Register(*wc, true, wc->lpszMenuName, wc->lpszClassName);
}
ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc) {
    if (!wc || wc->cbSize != sizeof(*wc)) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    ATOM atom = Register(*wc, false, wc->lpszMenuName, wc->lpszClassName);
    // The shared template cannot set the small icon, which the plain WNDCLASS lacks. The clash
    // check in Register rules out another class that this lookup would prefer to the new one.
    if (atom) FindClassAtom(atom, wc->hInstance)->iconSm = wc->hIconSm;
    return atom;
}
ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc) {
    if (!wc || wc->cbSize != sizeof(*wc)) return SetLastError(ERROR_INVALID_PARAMETER), 0;
    ATOM atom = Register(*wc, true, wc->lpszMenuName, wc->lpszClassName);
    if (atom) FindClassAtom(atom, wc->hInstance)->iconSm = wc->hIconSm;
    return atom;
}

BOOL WINAPI UnregisterClassA(LPCSTR name, HINSTANCE instance) {
    return Unregister(name, instance);
}
BOOL WINAPI UnregisterClassW(LPCWSTR name, HINSTANCE instance) {
    return Unregister(name, instance);
}

// A null `out` gives FALSE, though the class was found. On success the atom is the return value.
BOOL WINAPI GetClassInfoA(HINSTANCE instance, LPCSTR name, LPWNDCLASSA out) {
    auto cls = Lookup(instance, name);
    if (!cls || !out) return FALSE;
    Fill(*cls, out);
    // The text pointer belongs to the class, so it must not be used after the class is gone.
    out->lpszMenuName = IS_INTRESOURCE(cls->menuName) ? reinterpret_cast<LPCSTR>(cls->menuName)
                                                      : cls->menuNameAnsi.c_str();
    // Hands back the caller's own pointer or atom, not the stored name.
    out->lpszClassName = name;
    return cls->atom;
}
BOOL WINAPI GetClassInfoW(HINSTANCE instance, LPCWSTR name, LPWNDCLASSW out) {
    auto cls = Lookup(instance, name);
    if (!cls || !out) return FALSE;
    Fill(*cls, out);
    // The stored value is already either the id or the wide text pointer, so one cast covers both.
    out->lpszMenuName = reinterpret_cast<LPCWSTR>(cls->menuName);
    out->lpszClassName = name;
    return cls->atom;
}
BOOL WINAPI GetClassInfoExA(HINSTANCE instance, LPCSTR name, LPWNDCLASSEXA out) {
    auto cls = Lookup(instance, name);
    if (!cls || !out) return FALSE;
    Fill(*cls, out);
    out->lpszMenuName = IS_INTRESOURCE(cls->menuName) ? reinterpret_cast<LPCSTR>(cls->menuName)
                                                      : cls->menuNameAnsi.c_str();
    out->lpszClassName = name;
    out->hIconSm = cls->iconSm;
    return cls->atom;
}
BOOL WINAPI GetClassInfoExW(HINSTANCE instance, LPCWSTR name, LPWNDCLASSEXW out) {
    auto cls = Lookup(instance, name);
    if (!cls || !out) return FALSE;
    Fill(*cls, out);
    out->lpszMenuName = reinterpret_cast<LPCWSTR>(cls->menuName);
    out->lpszClassName = name;
    out->hIconSm = cls->iconSm;
    return cls->atom;
}

int WINAPI GetClassNameA(HWND hwnd, LPSTR buffer, int max) {
    auto guard = Lock();
    Window* w = Check(hwnd);
    return w ? CopyOut(w->cls->name, buffer, max) : 0;
}
int WINAPI GetClassNameW(HWND hwnd, LPWSTR buffer, int max) {
    auto guard = Lock();
    Window* w = Check(hwnd);
    return w ? CopyOut(w->cls->name, buffer, max) : 0;
}

// The cast keeps the low 32 bits, so 64-bit pointers and handles need the LongPtr calls, which
// pass a width of 8.
DWORD WINAPI GetClassLongA(HWND h, int i) {
    return (DWORD)GetClassValue(h, i, false, 4);
}
DWORD WINAPI GetClassLongW(HWND h, int i) {
    return (DWORD)GetClassValue(h, i, true, 4);
}
ULONG_PTR WINAPI GetClassLongPtrA(HWND h, int i) {
    return GetClassValue(h, i, false, 8);
}
ULONG_PTR WINAPI GetClassLongPtrW(HWND h, int i) {
    return GetClassValue(h, i, true, 8);
}
// The encoding flag affects nothing but the menu name, so either value would do for a 16-bit read.
WORD WINAPI GetClassWord(HWND h, int i) {
    return (WORD)GetClassValue(h, i, true, 2);
}
DWORD WINAPI SetClassLongA(HWND h, int i, LONG v) {
    return (DWORD)SetClassValue(h, i, v, 4);
}
DWORD WINAPI SetClassLongW(HWND h, int i, LONG v) {
    return (DWORD)SetClassValue(h, i, v, 4);
}
ULONG_PTR WINAPI SetClassLongPtrA(HWND h, int i, LONG_PTR v) {
    return SetClassValue(h, i, v, 8);
}
ULONG_PTR WINAPI SetClassLongPtrW(HWND h, int i, LONG_PTR v) {
    return SetClassValue(h, i, v, 8);
}

}  // extern "C"
