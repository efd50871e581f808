// What the common controls share: their class table, the notifications they send their parent
// and small helpers for state kept behind a window's first extra pointer.
#pragma once
#include <commctrl.h>

#include <string>

namespace zel::comctl {

// One window class of the library.
struct ControlClass {
    LPCWSTR name;
    WNDPROC proc;
    UINT style;
};

// The classes, registered when the library is loaded (and again by InitCommonControls after
// a program unregistered them).
void RegisterClasses(HINSTANCE module);
void UnregisterClasses(HINSTANCE module);

extern const ControlClass kUpDownClass;
extern const ControlClass kProgressClass;
extern const ControlClass kTrackbarClass;
extern const ControlClass kTabClass;
extern const ControlClass kStatusClass;
extern const ControlClass kAnimateClass;
extern const ControlClass kToolTipClass;
extern const ControlClass kHeaderClass;
extern const ControlClass kListViewClass;

// Sends WM_NOTIFY with the header filled for the control to its parent (or to `to`).
LRESULT Notify(HWND control, UINT code, NMHDR* header, HWND to = nullptr);
inline LRESULT Notify(HWND control, UINT code) {
    NMHDR h{};
    return Notify(control, code, &h);
}

inline DWORD StyleOf(HWND hwnd) {
    return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
}

// The control's state object, kept in its first extra pointer.
template <class T>
T* StateOf(HWND hwnd) {
    return reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, 0));
}

// Creates the state at WM_NCCREATE and deletes it at WM_NCDESTROY; other messages get the
// state (null before creation and after destruction).
template <class T>
T* Lifetime(HWND hwnd, UINT msg) {
    if (msg == WM_NCCREATE) {
        SetWindowLongPtrW(hwnd, 0, reinterpret_cast<LONG_PTR>(new T()));
    } else if (msg == WM_NCDESTROY) {
        delete StateOf<T>(hwnd);
        SetWindowLongPtrW(hwnd, 0, 0);
        return nullptr;
    }
    return StateOf<T>(hwnd);
}

// Paints through WM_PAINT or WM_PRINTCLIENT with the given painter.
template <class F>
LRESULT PaintWith(HWND hwnd, UINT msg, WPARAM wp, F paint) {
    PAINTSTRUCT ps;
    bool own = msg == WM_PAINT && !wp;
    HDC hdc = own ? BeginPaint(hwnd, &ps) : reinterpret_cast<HDC>(wp);
    if (hdc) paint(hdc);
    if (own) EndPaint(hwnd, &ps);
    return 0;
}

}  // namespace zel::comctl

namespace zel::comctl {

enum class Arrow { Up, Down, Left, Right };

// A push button face with a small arrow on it, raised or pressed, greyed when disabled.
void DrawArrowButton(HDC hdc, const RECT& rc, Arrow arrow, bool pressed, bool disabled);

// A window's text as a wide string.
std::u16string TextOf(HWND hwnd);

}  // namespace zel::comctl
