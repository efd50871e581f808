// Mouse and keyboard input: the key state tables, the cursor, and the routing of mouse events
// by hit test (a disabled child passes the mouse to its parent) with WM_MOUSEACTIVATE,
// WM_PARENTNOTIFY, WM_SETCURSOR and double-click synthesis, and of keys to the focus with
// repeat and previous-state bits.
#include <algorithm>
#include <array>
#include <mutex>

#include "input.h"
#include "queue.h"

namespace zel::user {

namespace {

// The keyboard as the hardware sees it (GetAsyncKeyState).
std::array<BYTE, 256> g_async{};
// The keyboard as the calling thread has read it from its queue (GetKeyState).
thread_local std::array<BYTE, 256> t_keys{};

// g_cursor, the clip rectangle, the display count and the cursor shape are read and written under
// InputMutex. g_clip means something only while g_clipped is set, and its right and bottom edges
// are exclusive, hence the "- 1" in the clamps.
POINT g_cursor{0, 0};
RECT g_clip{0, 0, 0, 0};
bool g_clipped = false;
int g_cursorCount = 0;  // ShowCursor's display count
HCURSOR g_cursorShape = nullptr;
UINT g_doubleClickTime = 500;

// The last press that may still become the first half of a double click. A later press pairs with
// it only if window, message and hit code are equal and time and place are near enough; valid is
// dropped once a pair is made or an event is swallowed.
struct LastClick {
    HWND hwnd = nullptr;
    UINT msg = 0;
    LONG hit = 0;
    DWORD time = 0;
    POINT pt{};
    bool valid = false;
};
LastClick g_lastClick;

// The function-local static is built on first use, so the order of static initialisation does not
// matter. The mutex is not recursive: GetCursorPos, InjectMouse and the other functions that lock
// it must not be called while it is held.
std::mutex& InputMutex() {
    static std::mutex m;
    return m;
}

// Folds a left or right modifier into the side-neutral code that key messages carry in wParam.
// Other keys pass through unchanged.
UINT Generic(UINT vk) {
    switch (vk) {
        case VK_LSHIFT:
        case VK_RSHIFT:
            return VK_SHIFT;
        case VK_LCONTROL:
        case VK_RCONTROL:
            return VK_CONTROL;
        case VK_LMENU:
        case VK_RMENU:
            return VK_MENU;
        default:
            return vk;
    }
}

// The counterpart of Generic: a side-neutral modifier is taken as the left key, so
// InjectKey(VK_SHIFT) changes the VK_LSHIFT entry and SetState derives VK_SHIFT from it.
UINT Sided(UINT vk) {
    switch (vk) {
        case VK_SHIFT:
            return VK_LSHIFT;
        case VK_CONTROL:
            return VK_LCONTROL;
        case VK_MENU:
            return VK_LMENU;
        default:
            return vk;
    }
}

// Bit 0x80 means down and bit 0x01 is the toggle. From 0x00 a press gives 0x81, auto-repeat leaves
// it at 0x81, the release gives 0x01, the next press 0x80 and its release 0x00. vk indexes the
// table unchecked, so it must be below 256.
void SetState(std::array<BYTE, 256>& keys, UINT vk, bool down) {
    if (down) {
        if (!(keys[vk] & 0x80)) keys[vk] ^= 0x01;  // toggled on each press
        keys[vk] |= 0x80;
    } else {
        keys[vk] &= ~0x80;
    }
    static const UINT pairs[][3] = {{VK_SHIFT, VK_LSHIFT, VK_RSHIFT},
                                    {VK_CONTROL, VK_LCONTROL, VK_RCONTROL},
                                    {VK_MENU, VK_LMENU, VK_RMENU}};
    // A side-neutral modifier is down while either side is. With left Shift held, pressing right
    // Shift leaves VK_SHIFT down and does not toggle it again; it goes up once both sides are up.
    for (auto& p : pairs) {
        if (vk != p[1] && vk != p[2]) continue;
        bool any = (keys[p[1]] | keys[p[2]]) & 0x80;
        if (any && !(keys[p[0]] & 0x80)) keys[p[0]] ^= 0x01;
        keys[p[0]] = static_cast<BYTE>((keys[p[0]] & 0x01) | (any ? 0x80 : 0));
    }
}

// Turns a virtual key into the scan code for key messages and MapVirtualKeyW; 0 means the key has
// none here. The letter string is indexed by scan code minus 0x10, with NULs filling the gaps
// between rows: 'A' stands at index 14 and gives 0x1E.
UINT ScanCode(UINT vk) {
    static const char letters[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
    if (vk >= 'A' && vk <= 'Z') {
        for (UINT i = 0; i < sizeof(letters); ++i)
            if (static_cast<UINT>(letters[i]) == vk) return 0x10 + i;
    }
    // The digit row runs 1 to 9 and then 0, so '9' gives 0x0A and '0' needs its own value after
    // it.
    if (vk >= '1' && vk <= '9') return 0x02 + (vk - '1');
    if (vk == '0') return 0x0B;
    if (vk >= VK_F1 && vk <= VK_F10) return 0x3B + (vk - VK_F1);
    switch (vk) {
        case VK_ESCAPE:
            return 0x01;
        case VK_BACK:
            return 0x0E;
        case VK_TAB:
            return 0x0F;
        case VK_RETURN:
            return 0x1C;
        case VK_LCONTROL:
        case VK_RCONTROL:
        case VK_CONTROL:
            return 0x1D;
        case VK_LSHIFT:
        case VK_SHIFT:
            return 0x2A;
        case VK_RSHIFT:
            return 0x36;
        case VK_LMENU:
        case VK_RMENU:
        case VK_MENU:
            return 0x38;
        case VK_SPACE:
            return 0x39;
        case VK_HOME:
            return 0x47;
        case VK_UP:
            return 0x48;
        case VK_PRIOR:
            return 0x49;
        case VK_LEFT:
            return 0x4B;
        case VK_RIGHT:
            return 0x4D;
        case VK_END:
            return 0x4F;
        case VK_DOWN:
            return 0x50;
        case VK_NEXT:
            return 0x51;
        case VK_INSERT:
            return 0x52;
        case VK_DELETE:
            return 0x53;
        case VK_F11:
            return 0x57;
        case VK_F12:
            return 0x58;
        default:
            return 0;
    }
}

// Keys whose messages carry the extended bit, 1 << 24 in lParam. It tells keys with a shared scan
// code apart: both Ctrl keys give 0x1D, but only the right one is extended.
bool Extended(UINT vk) {
    switch (vk) {
        case VK_RCONTROL:
        case VK_RMENU:
        case VK_INSERT:
        case VK_DELETE:
        case VK_HOME:
        case VK_END:
        case VK_PRIOR:
        case VK_NEXT:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
        case VK_DIVIDE:
            return true;
        default:
            return false;
    }
}

// The window under a point that a transparent child lets the mouse through to: the deepest
// window at the point among its lower siblings (a group box over its radio buttons, a label
// over a control), else its parent.
HWND Beneath(HWND transparent, POINT pt) {
    auto guard = Lock();
    Window* w = Find(transparent);
    // Only a child has siblings to look through. For a top-level window the null result ends the
    // loop in MouseTarget without a target.
    if (!w || !(w->style & WS_CHILD)) return nullptr;
    Window* p = Find(w->parent);
    if (!p) return nullptr;
    auto it = std::find(p->children.begin(), p->children.end(), transparent);
    // The search starts at the transparent window itself and runs forward, so siblings in front of
    // it are not considered again. That also lets MouseTarget repeat the call without going round
    // in circles.
    for (; it != p->children.end(); ++it) {
        Window* c = Find(*it);
        if (!c || c == w || !(c->style & WS_VISIBLE)) continue;
        RECT r = ScreenWindowRect(*c);
        if (!PtInRect(&r, pt)) continue;
        // A disabled sibling blocks whatever lies behind it, and the mouse goes to the shared
        // parent.
        if (c->style & WS_DISABLED) return w->parent;
        // Walks down from the sibling to the deepest visible window at the point. A point on a
        // window's border or caption stops the walk there, because children are looked for only
        // inside the client area.
        for (Window* level = c;;) {
            RECT client = ScreenClientRect(*level);
            if (!PtInRect(&client, pt)) return level->hwnd;
            Window* next = nullptr;
            for (HWND h : level->children) {
                Window* k = Find(h);
                if (!k || !(k->style & WS_VISIBLE)) continue;
                RECT kr = ScreenWindowRect(*k);
                if (PtInRect(&kr, pt)) {
                    next = k;
                    break;
                }
            }
            // With no child at the point, or a disabled one, the current level takes the mouse
            // itself.
            if (!next || (next->style & WS_DISABLED)) return level->hwnd;
            level = next;
        }
    }
    return w->parent;
}

// The window under a screen point that receives the mouse, and its hit-test code.
HWND MouseTarget(POINT pt, LONG* hit) {
    HWND target = WindowFromPoint(pt);
    *hit = HTNOWHERE;
    // Asks each candidate for its hit code until one does not answer HTTRANSPARENT. If the
    // candidates run out, the result is null and *hit stays HTNOWHERE.
    while (target) {
        LRESULT h = Send(target, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
        if (h != HTTRANSPARENT) {
            *hit = static_cast<LONG>(h);
            break;
        }
        target = Beneath(target, pt);
    }
    // A disabled window can still be the target. HTERROR overrides its own hit code, so that
    // InjectMouse sends it WM_SETCURSOR but queues no mouse message.
    if (target && !IsWindowEnabled(target)) *hit = HTERROR;
    return target;
}

// The key-table entry of a button message, or 0 for a move, which callers use as the test for "not
// a button event".
UINT ButtonOf(UINT msg) {
    switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            return VK_LBUTTON;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            return VK_RBUTTON;
        case WM_MBUTTONDOWN:
        case WM_MBUTTONUP:
            return VK_MBUTTON;
        default:
            return 0;
    }
}

bool IsDown(UINT msg) {
    return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN;
}

}  // namespace

// Updates the calling thread's key table from the two key codes of a queued message; 0 marks an
// unused slot. When a sided modifier is pressed, the first slot already sets the neutral key, so
// the second finds it down and does not toggle it twice.
void ApplyKeyState(const BYTE keys[2], bool down) {
    for (int i = 0; i < 2; ++i)
        if (keys[i]) SetState(t_keys, keys[i], down);
}

// Works in three stages: update the hardware state under InputMutex, find the target and send it
// the synchronous messages without that mutex, then queue the mouse message for the target's
// thread. Cursor and button state change even when no window receives the event.
void InjectMouse(UINT msg, POINT pt, UINT keys) {
    UINT button = ButtonOf(msg);
    DWORD time = GetTickCount();
    {
        std::lock_guard<std::mutex> g(InputMutex());
        if (g_clipped) {
            pt.x = std::clamp(pt.x, g_clip.left, g_clip.right - 1);
            pt.y = std::clamp(pt.y, g_clip.top, g_clip.bottom - 1);
        }
        g_cursor = pt;
        if (button) SetState(g_async, button, IsDown(msg));
        // Button bits from the caller are thrown away and rebuilt from g_async after this event
        // was applied. A left press therefore reports MK_LBUTTON and its release does not. Shift
        // and Ctrl given by the caller are kept and only added to.
        keys &= ~(MK_LBUTTON | MK_RBUTTON | MK_MBUTTON);
        if (g_async[VK_LBUTTON] & 0x80) keys |= MK_LBUTTON;
        if (g_async[VK_RBUTTON] & 0x80) keys |= MK_RBUTTON;
        if (g_async[VK_MBUTTON] & 0x80) keys |= MK_MBUTTON;
        if (g_async[VK_SHIFT] & 0x80) keys |= MK_SHIFT;
        if (g_async[VK_CONTROL] & 0x80) keys |= MK_CONTROL;
    }

    LONG hit = HTCLIENT;
    // A captured mouse skips the hit test, activation, WM_PARENTNOTIFY and WM_SETCURSOR. The event
    // counts as a client hit wherever the pointer is, so its client coordinates may be negative.
    HWND target = CaptureWindow();
    bool captured = target != nullptr;
    if (!captured) target = MouseTarget(pt, &hit);
    if (!target) return;

    if (!captured) {
        HWND top = TopLevelOf(target);
        bool eat = false;
        if (IsDown(msg) && hit != HTERROR) {
            // The clicked window is asked only when its top-level window is not yet active. Its
            // answer decides two separate things: whether to activate, and whether the click
            // itself is swallowed.
            if (top && GetActiveWindow() != top) {
                LRESULT ma = Send(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                                  MAKELPARAM(hit, msg));
                if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT) ActivateWindow(top, true);
                eat = ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT;
            }
            if (hit == HTCLIENT) {
                // Each parent of a clicked child hears of it, in its own client coordinates.
                HWND child = target;
                // Climbs from the clicked window for as long as the current one is a child without
                // WS_EX_NOPARENTNOTIFY. The guard covers just the lookup and is gone before Send
                // runs the parent's window procedure.
                for (;;) {
                    HWND parent;
                    {
                        auto guard = Lock();
                        Window* w = Find(child);
                        if (!w || !(w->style & WS_CHILD) || (w->exStyle & WS_EX_NOPARENTNOTIFY))
                            break;
                        parent = w->parent;
                    }
                    POINT p = pt;
                    ScreenToClient(parent, &p);
                    Send(parent, WM_PARENTNOTIFY, MAKEWPARAM(msg, 0), MAKELPARAM(p.x, p.y));
                    child = parent;
                }
            }
        }
        Send(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(hit, msg));
        // A swallowed press must not count as the first half of a double click, so the record is
        // dropped. HTNOWHERE alone does not return: the event goes on as a non-client message with
        // that hit code.
        if (eat || hit == HTERROR || hit == HTNOWHERE) {
            if (button) {
                std::lock_guard<std::mutex> g(InputMutex());
                g_lastClick.valid = false;
            }
            if (hit == HTERROR || eat) return;
        }
    }

    UINT out = msg;
    bool client = hit == HTCLIENT;
    if (IsDown(msg)) {
        bool dbl = false;
        {
            std::lock_guard<std::mutex> g(InputMutex());
            LastClick& last = g_lastClick;
            int dx = GetSystemMetrics(SM_CXDOUBLECLK) / 2,
                dy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
            // The unsigned subtraction survives the wrap of the tick count: from 0xFFFFFFF0 to
            // 0x10 is 0x20, or 32 ms. The distance allowed each way is half the system metric, so
            // a width of 4 accepts 2 pixels left or right.
            dbl = last.valid && last.hwnd == target && last.msg == msg && last.hit == hit &&
                  time - last.time <= g_doubleClickTime && std::abs(pt.x - last.pt.x) <= dx &&
                  std::abs(pt.y - last.pt.y) <= dy;
            // In the client area the window class must ask for double clicks with CS_DBLCLKS;
            // elsewhere they are always made. The window lock is taken here while InputMutex is
            // held, so code that needs both must keep that order or risk a deadlock.
            if (dbl && client) {
                auto guard = Lock();
                Window* w = Find(target);
                dbl = w && (w->cls->style & CS_DBLCLKS);
            }
            if (dbl) {
                last.valid = false;  // a third click starts over
            } else {
                // A press that completes no pair becomes the new first click, so a press in
                // another window or too late starts a fresh count.
                last = {target, msg, hit, time, pt, true};
            }
        }
        // Each button's double-click message lies 2 above its press: WM_LBUTTONDOWN 0x201 becomes
        // 0x203 and WM_RBUTTONDOWN 0x204 becomes 0x206.
        if (dbl) out = msg + (WM_LBUTTONDBLCLK - WM_LBUTTONDOWN);
    }
    MSG m{target, out, 0, 0, time, pt};
    if (client) {
        POINT c = pt;
        ScreenToClient(target, &c);
        m.wParam = keys;
        m.lParam = MAKELPARAM(c.x, c.y);
    } else {
        // Client and non-client mouse messages come in the same order, so a shift of the base
        // converts them: WM_LBUTTONDOWN 0x201 becomes WM_NCLBUTTONDOWN 0xA1. Here wParam is the
        // hit code and the position stays in screen coordinates.
        m.message = out - WM_MOUSEFIRST + WM_NCMOUSEMOVE;
        m.wParam = static_cast<WPARAM>(hit);
        m.lParam = MAKELPARAM(pt.x, pt.y);
    }
    QueuedMessage q{m};
    // The button travels with the message, so that a thread's own key table can follow what it has
    // read and not what the hardware does meanwhile.
    if (button) {
        q.keys[0] = static_cast<BYTE>(button);
        q.down = IsDown(msg);
    }
    uint32_t tid;
    {
        auto guard = Lock();
        Window* w = Find(target);
        // The messages sent above ran window procedures that may have destroyed the target, so it
        // is looked up again before its thread is used.
        if (!w) return;
        tid = w->tid;
    }
    PostToThread(tid, q, msg == WM_MOUSEMOVE ? QS_MOUSEMOVE : QS_MOUSEBUTTON);
}

// Records the key in g_async, builds the WM_KEY* or WM_SYSKEY* message and queues it for the
// thread of the focus window. The message names the side-neutral key, while q.keys carries the
// sided one as well.
void InjectKey(UINT vk, bool down) {
    UINT sided = Sided(vk & 0xff);
    UINT generic = Generic(sided);
    bool wasDown, alt, ctrl;
    {
        std::lock_guard<std::mutex> g(InputMutex());
        // The earlier state must be read before SetState overwrites it; it becomes the
        // previous-state bit that marks auto-repeat.
        wasDown = g_async[sided] & 0x80;
        SetState(g_async, sided, down);
        alt = g_async[VK_MENU] & 0x80;
        ctrl = g_async[VK_CONTROL] & 0x80;
    }
    // Alt makes a system key unless Ctrl is down too, and F10 is one by itself. On the release of
    // Alt, SetState has already cleared VK_MENU, so the last term is what still yields
    // WM_SYSKEYUP.
    bool sys = (alt && !ctrl) || generic == VK_F10 || (generic == VK_MENU && !ctrl);
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // Repeat count 1 in the low word, scan code from bit 16, then the flags. Pressing 'A' gives
    // 0x001E0001 and its release 0xC01E0001; the right arrow going down gives 0x014D0001.
    LPARAM lp = 1 | (ScanCode(sided) << 16);
    if (Extended(sided)) lp |= 1 << 24;
    if (alt && !ctrl) lp |= 1 << 29;
    if (wasDown) lp |= 1 << 30;
    if (!down) lp |= 1u << 31;
    HWND active;
    HWND target = FocusOfForeground(&active);
    if (!target) {
        // Without a focus the active window gets the keys as system keys.
        target = active;
        if (msg == WM_KEYDOWN) msg = WM_SYSKEYDOWN;
        if (msg == WM_KEYUP) msg = WM_SYSKEYUP;
    }
    POINT pt;
    GetCursorPos(&pt);
    QueuedMessage q{MSG{target, msg, generic, lp, GetTickCount(), pt}};
    q.keys[0] = static_cast<BYTE>(sided);
    q.keys[1] = static_cast<BYTE>(generic != sided ? generic : 0);
    q.down = down;
    // With neither a focus nor an active window the message has a null hwnd and goes to the
    // calling thread.
    uint32_t tid = GetCurrentThreadId();
    if (target) {
        auto guard = Lock();
        if (Window* w = Find(target)) tid = w->tid;
    }
    EnsureQueue();
    PostToThread(tid, q, QS_KEY);
}

}  // namespace zel::user

using namespace zel::user;

extern "C" {

// The down bit is spread to 0xFF80, which makes the SHORT negative, so callers such as
// TranslateMessage can test "< 0". Bit 0 is the toggle, as for Caps Lock.
SHORT WINAPI GetKeyState(int vk) {
    if (vk < 0 || vk > 255) return 0;
    BYTE s = t_keys[vk];
    return static_cast<SHORT>(((s & 0x80) ? 0xFF80 : 0) | (s & 0x01));
}

// Reads the shared hardware table, so it sees a key before its message has been read. The toggle
// bit is not reported.
SHORT WINAPI GetAsyncKeyState(int vk) {
    if (vk < 0 || vk > 255) return 0;
    std::lock_guard<std::mutex> g(InputMutex());
    return static_cast<SHORT>((g_async[vk] & 0x80) ? 0x8000 : 0);
}

BOOL WINAPI GetKeyboardState(PBYTE out) {
    if (!out) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    std::copy(t_keys.begin(), t_keys.end(), out);
    return TRUE;
}

BOOL WINAPI SetKeyboardState(LPBYTE in) {
    if (!in) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    std::copy(in, in + 256, t_keys.begin());
    return TRUE;
}

UINT WINAPI MapVirtualKeyW(UINT code, UINT type) {
    switch (type) {
        case 0:
            return ScanCode(code);  // MAPVK_VK_TO_VSC
        case 1:                     // MAPVK_VSC_TO_VK
            // Several keys can share a scan code and the lowest virtual key wins: 0x1D gives
            // VK_CONTROL and not VK_LCONTROL, while 0x36 gives VK_RSHIFT.
            for (UINT vk = 1; vk < 256; ++vk)
                if (ScanCode(vk) == code) return vk;
            return 0;
        case 2:  // MAPVK_VK_TO_CHAR
            if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9')) return code;
            if (code == VK_SPACE) return ' ';
            return 0;
        default:
            return 0;
    }
}
UINT WINAPI MapVirtualKeyA(UINT code, UINT type) {
    return MapVirtualKeyW(code, type);
}

BOOL WINAPI ClipCursor(const RECT* rc) {
    std::lock_guard<std::mutex> g(InputMutex());
    if (rc) {
        g_clip = *rc;
        g_clipped = true;
        // The cursor is pulled into the new rectangle at once, without a WM_MOUSEMOVE being
        // injected.
        g_cursor.x = std::clamp(g_cursor.x, g_clip.left, g_clip.right - 1);
        g_cursor.y = std::clamp(g_cursor.y, g_clip.top, g_clip.bottom - 1);
    } else {
        g_clipped = false;
    }
    return TRUE;
}

BOOL WINAPI GetClipCursor(LPRECT rc) {
    if (!rc) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    std::lock_guard<std::mutex> g(InputMutex());
    *rc = g_clipped ? g_clip
                    : RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return TRUE;
}

BOOL WINAPI GetCursorPos(LPPOINT pt) {
    if (!pt) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    std::lock_guard<std::mutex> g(InputMutex());
    *pt = g_cursor;
    return TRUE;
}

BOOL WINAPI SetCursorPos(int x, int y) {
    {
        std::lock_guard<std::mutex> g(InputMutex());
        if (g_clipped) {
            x = std::clamp<int>(x, g_clip.left, g_clip.right - 1);
            y = std::clamp<int>(y, g_clip.top, g_clip.bottom - 1);
        }
        // The screen bounds come last, so they win over a clip rectangle that reaches outside the
        // screen.
        x = std::clamp(x, 0, GetSystemMetrics(SM_CXSCREEN) - 1);
        y = std::clamp(y, 0, GetSystemMetrics(SM_CYSCREEN) - 1);
        // Setting the present position again makes no mouse move. The block ends before
        // InjectMouse because that locks InputMutex itself.
        if (g_cursor.x == x && g_cursor.y == y) return TRUE;
    }
    // Moving the cursor is a mouse move for the window under it.
    InjectMouse(WM_MOUSEMOVE, POINT{x, y}, 0);
    return TRUE;
}

int WINAPI ShowCursor(BOOL show) {
    std::lock_guard<std::mutex> g(InputMutex());
    return show ? ++g_cursorCount : --g_cursorCount;
}

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
    std::lock_guard<std::mutex> g(InputMutex());
    HCURSOR old = g_cursorShape;
    g_cursorShape = cursor;
    return old;
}

HCURSOR WINAPI GetCursor(void) {
    std::lock_guard<std::mutex> g(InputMutex());
    return g_cursorShape;
}

UINT WINAPI GetDoubleClickTime(void) {
    return g_doubleClickTime;
}

BOOL WINAPI SetDoubleClickTime(UINT ms) {
    // Zero restores the default of 500 ms.
    g_doubleClickTime = ms ? ms : 500;
    return TRUE;
}

BOOL WINAPI SwapMouseButton(BOOL) {
    return FALSE;
}

// Makes a character message from a key press, using the thread's own key table, so the modifiers
// are those in force when the key message was read. TRUE means that the message was a key press,
// not that a character was produced.
BOOL WINAPI TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
    UINT vk = static_cast<UINT>(msg->wParam);
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    bool caps = GetKeyState(VK_CAPITAL) & 1;
    WCHAR ch = 0;
    if (vk >= 'A' && vk <= 'Z') {
        // Shift and Caps Lock cancel each other out. Adding 32 turns 'A' (65) into 'a' (97); with
        // Ctrl the letter becomes a control code instead, so Ctrl+C gives 3.
        ch = static_cast<WCHAR>((shift != caps) ? vk : vk + 32);
        if (ctrl) ch = static_cast<WCHAR>(vk - 'A' + 1);
    } else if (vk >= '0' && vk <= '9') {
        // Indexed by the digit: Shift+2 picks '@'. Caps Lock has no effect outside the letters.
        static const char shifted[] = ")!@#$%^&*(";
        ch = static_cast<WCHAR>(shift ? shifted[vk - '0'] : vk);
    } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        ch = static_cast<WCHAR>('0' + vk - VK_NUMPAD0);
    } else {
        switch (vk) {
            case VK_SPACE:
                ch = ' ';
                break;
            case VK_RETURN:
                ch = ctrl ? '\n' : '\r';
                break;
            case VK_BACK:
                ch = 8;
                break;
            case VK_TAB:
                ch = '\t';
                break;
            case VK_ESCAPE:
                ch = 27;
                break;
            case VK_MULTIPLY:
                ch = '*';
                break;
            case VK_ADD:
                ch = '+';
                break;
            case VK_SUBTRACT:
                ch = '-';
                break;
            case VK_DECIMAL:
                ch = '.';
                break;
            case VK_DIVIDE:
                ch = '/';
                break;
            case 0xBA:
                ch = shift ? ':' : ';';
                break;
            case 0xBB:
                ch = shift ? '+' : '=';
                break;
            case 0xBC:
                ch = shift ? '<' : ',';
                break;
            case 0xBD:
                ch = shift ? '_' : '-';
                break;
            case 0xBE:
                ch = shift ? '>' : '.';
                break;
            case 0xBF:
                ch = shift ? '?' : '/';
                break;
            default:
                return TRUE;  // a key without a character is still "translated"
        }
    }
    UINT out = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
    uint32_t tid = GetCurrentThreadId();
    // The character keeps the key message's lParam, time and position, so repeat count and scan
    // code can still be read from it.
    QueuedMessage q{MSG{msg->hwnd, out, ch, msg->lParam, msg->time, msg->pt}};
    // The character comes before any other posted message, as if it were next in the queue.
    zel::sched::Lock lock(zel::sched::DispatcherMutex());
    // A thread without a queue loses the character, yet the call still returns TRUE.
    if (Queue* queue = QueueOf(lock, tid)) {
        queue->posted.push_front(q);
        queue->changed |= QS_KEY;
    }
    return TRUE;
}

}  // extern "C"
