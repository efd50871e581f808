// The window manager's internal state: classes, windows and the tree they form, shared by the
// files of user32. Window fields are read and changed under WM().mutex (recursive); window
// procedures, hooks and waits are always called without it. Queue state (zel/queue.h) is under
// the dispatcher lock, which may be taken while WM().mutex is held, never the other way round.
#pragma once
#include <windows.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "zel/gdi.h"

namespace zel::user {

struct WndClass {
    std::u16string name;  // as registered
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    bool unicode = false;
    int clsExtra = 0;
    int wndExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON iconSm = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH brush = nullptr;
    LONG_PTR menuName = 0;  // an integer resource id, or a pointer into menuNameText
    std::u16string menuNameText;
    std::string menuNameAnsi;
    std::vector<uint8_t> extra;
    bool global = false;
    bool system = false;
    int windows = 0;
};

namespace scroll {
struct WindowBars;
}

struct Prop {
    std::u16string name;  // folded to upper case; "#atom" for integer atoms
    ATOM atom = 0;
    HANDLE data = nullptr;
};

struct Window {
    HWND hwnd = nullptr;
    uint32_t tid = 0;
    std::shared_ptr<WndClass> cls;
    WNDPROC proc = nullptr;
    bool unicode = false;
    DWORD style = 0;
    DWORD exStyle = 0;
    HINSTANCE instance = nullptr;
    LONG_PTR id = 0;  // child id, or the menu of a top-level window
    LONG_PTR userData = 0;
    std::u16string text;
    HWND parent = nullptr;  // the desktop for top-level windows
    HWND owner = nullptr;
    std::vector<HWND> children;  // z-order, top first
    RECT rcWindow{};             // in the parent's client coordinates
    RECT rcClient{};             // in the parent's client coordinates
    std::vector<uint8_t> extra;
    std::vector<Prop> props;
    WINDOWPLACEMENT placement{};
    bool placementSet = false;
    bool dead = false;        // WM_NCDESTROY has been sent
    bool destroying = false;  // DestroyWindow is under way
    bool created = false;     // WM_NCCREATE succeeded
    // Painting state (paint.cpp).
    gdi::Region update;  // client coordinates
    bool erase = false;
    bool ncPaint = false;
    bool internalPaint = false;
    bool inPaint = false;
    HDC paintDC = nullptr;
    // Surface state (dc.cpp).
    std::shared_ptr<gdi::Surface> surface;  // the backing store of a top-level window
    HDC ownDC = nullptr;                    // CS_OWNDC and CS_CLASSDC windows
    bool active = false;                    // the caption is drawn active (WM_NCACTIVATE)
    bool isDesktop = false;
    std::shared_ptr<scroll::WindowBars> scrollBars;  // frame scroll bars (scrollbar_window.cpp)
};

using WindowRef = std::shared_ptr<Window>;

struct State {
    std::recursive_mutex mutex;
    std::unordered_map<uintptr_t, WindowRef> windows;
    std::vector<std::shared_ptr<WndClass>> classes;
    uint32_t nextHandle = 0x10020;
    bool handleBased = false;  // nextHandle moved to this process's range
    HWND desktop = nullptr;
};

// The one state of the process; usable from static initialisers.
State& WM();
using Guard = std::unique_lock<std::recursive_mutex>;
inline Guard Lock() {
    return Guard(WM().mutex);
}

// The desktop window (created on first use).
HWND Desktop();
// The window of a handle (lock held), or null. Dead windows are not found.
Window* Find(HWND hwnd);
WindowRef FindRef(HWND hwnd);
// Find() that sets ERROR_INVALID_WINDOW_HANDLE when the handle is not a window.
Window* Check(HWND hwnd);

// Lock held. Screen position of a window's client origin, and of its window origin.
POINT ClientOrigin(const Window& w);
POINT WindowOrigin(const Window& w);
RECT ScreenWindowRect(const Window& w);
RECT ScreenClientRect(const Window& w);
bool IsTopLevel(const Window& w);
bool IsChildStyle(const Window& w);
// True when the window and every ancestor are visible.
bool IsReallyVisible(const Window& w);
// Top-level window that contains hwnd (itself when top-level).
HWND TopLevelOf(HWND hwnd);

// Frame widths of a style: the client rectangle that a window rectangle leaves.
RECT ClientFromWindow(const RECT& window, DWORD style, DWORD exStyle, bool menu);

// Calls a window procedure with the A/W conversion the message needs. `callerUnicode` tells
// how the caller's wParam/lParam are encoded.
LRESULT CallProc(WNDPROC proc, bool procUnicode, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                 bool callerUnicode);
// The generic A/W conversion alone (window text, characters, creation structures), for the
// ANSI entry of a built-in class after it has converted its own messages.
LRESULT CallConverted(WNDPROC proc, bool procUnicode, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Names the ANSI entry of a built-in class's unicode procedure: ANSI callers reach the twin,
// which converts the class's own text messages (LB_ADDSTRING, EM_REPLACESEL...) and passes
// the rest to CallConverted(unicodeProc, true, ...).
void SetAnsiTwin(WNDPROC unicodeProc, WNDPROC ansiProc);
// Delivers a message to a window's procedure on the calling thread (hooks included).
LRESULT Deliver(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool callerUnicode);
// SendMessage as used inside user32 (unicode encoding).
LRESULT Send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Text conversions.
std::u16string Wide(LPCSTR s);
std::u16string Wide(LPCWSTR s);
std::string Ansi(const std::u16string& s);
// Copies text into a buffer of `max` characters, truncated and terminated; returns the count.
int CopyOut(const std::u16string& text, LPWSTR buffer, int max);
int CopyOut(const std::u16string& text, LPSTR buffer, int max);

// Classes (class.cpp).
std::shared_ptr<WndClass> FindClass(const std::u16string& name, HINSTANCE instance);

// A built-in class of the window system (BUTTON, EDIT, the dialog class...). Found from every
// module after the program's own local and global classes of the same name; never
// unregistered. Its procedure is a unicode one. `atom` is the class's fixed atom (0x0080 for
// BUTTON, as dialog templates name it) or 0 for a fresh one; `cursor` a system cursor id
// (IDC_ARROW...) or null; `brush` a COLOR_x+1 value or null.
struct SystemClassInfo {
    const char16_t* name;
    WNDPROC proc;
    UINT style;
    int wndExtra;
    ATOM atom;
    LPCWSTR cursor;
    HBRUSH brush;
    WNDPROC ansiProc = nullptr;  // the ANSI twin (SetAnsiTwin), when the class has text messages
};
// Registers a built-in class; usable from static initialisers of user32's files:
//   static const bool registered = AddSystemClass({u"Button", ButtonProc, ...});
bool AddSystemClass(const SystemClassInfo& info);
std::shared_ptr<WndClass> FindClassAtom(ATOM atom, HINSTANCE instance);

// Hooks (hook.cpp): runs the WH_CALLWNDPROC chain of the calling thread.
void CallWndProcHooks(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode);
// Runs a hook chain of the calling thread; 0 when it has none.
LRESULT CallHooks(int idHook, int code, WPARAM wp, LPARAM lp);
bool HasHooks(int idHook);

// Destruction cleanup of other areas (focus, capture, timers, paint, dc).
void ForgetWindowInput(HWND hwnd);
void ForgetWindowTimers(HWND hwnd, uint32_t tid);
void ForgetWindowPaint(Window& w);
// The test harness's message spies (testing.cpp): each delivered message, each new window.
void SpyRecord(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool posted);
void SpyWindowCreated(HWND hwnd);

// Activates the next top-level window after hwnd loses activation (focus.cpp).
void ActivateOtherWindow(HWND hwnd);

}  // namespace zel::user
