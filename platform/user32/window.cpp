// Window creation and destruction: the creation messages in their order, owner versus parent,
// destruction of owned windows and children, WM_DESTROY from the top down and WM_NCDESTROY
// from the bottom up.
#include "menu.h"
#include "queue.h"
#include "remote.h"
#include "system.h"
#include "wm.h"

namespace zel::user {

namespace {

// Top-level windows without a position are cascaded from the screen's corner.
POINT DefaultPosition() {
    // The counter lives as long as the process and the remainder wraps it, so with a step of 24
    // the first eight windows start at 0, 24 and so on up to 168 on both axes, and the ninth
    // starts at 0 again.
    static int n = 0;
    int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
    POINT p{step * (n % 8), step * (n % 8)};
    ++n;
    return p;
}

// Climbs from the window to its ancestors and sends WM_PARENTNOTIFY to each, stopping at the first
// link that is not a child or has WS_EX_NOPARENTNOTIFY. The event, id and handle stay those of the
// first window while child moves up. Each level is looked up again, so a handler that destroys a
// window ends the walk.
void NotifyParents(HWND hwnd, UINT event) {
    HWND child = hwnd;
    for (;;) {
        HWND parent;
        int id;
        {
            auto guard = Lock();
            Window* w = Find(child);
            if (!w || !(w->style & WS_CHILD) || (w->exStyle & WS_EX_NOPARENTNOTIFY)) return;
            parent = w->parent;
            id = static_cast<int>(Find(hwnd) ? Find(hwnd)->id : 0);
        }
        // Sent after the block has released the lock, because the receiving window procedure may
        // call back into functions that take it.
        Send(parent, WM_PARENTNOTIFY, MAKEWPARAM(event, id), reinterpret_cast<LPARAM>(hwnd));
        child = parent;
    }
}

// Expects the caller to have marked hwnd as destroying. The child list is copied only after
// WM_DESTROY has been handled, so children that the handler removed are left out, and later
// handlers can change the real list without upsetting the loop.
void SendDestroyTree(HWND hwnd) {
    Send(hwnd, WM_DESTROY, 0, 0);
    std::vector<HWND> children;
    {
        auto guard = Lock();
        if (Window* w = Find(hwnd)) children = w->children;
    }
    for (HWND c : children) {
        auto guard = Lock();
        Window* cw = Find(c);
        // A child that is already being destroyed gets no second WM_DESTROY. The test and the mark
        // are made under one lock.
        if (!cw || cw->destroying) continue;
        cw->destroying = true;
        guard.unlock();
        SendDestroyTree(c);
    }
}

// Frees the children before sending WM_NCDESTROY to the window itself, then removes every trace of
// it: input, timers, paint state, the parent's child list, the class count and the handle table.
// Messages must have gone out before the record is erased, since they are delivered by handle.
void FreeTree(HWND hwnd) {
    std::vector<HWND> children;
    {
        auto guard = Lock();
        if (Window* w = Find(hwnd)) children = w->children;
    }
    for (HWND c : children) FreeTree(c);
    Send(hwnd, WM_NCDESTROY, 0, 0);
    menu::ForgetWindow(hwnd);
    auto guard = Lock();
    auto ref = FindRef(hwnd);
    if (!ref) return;
    Window& w = *ref;
    ForgetWindowInput(hwnd);
    ForgetWindowTimers(hwnd, w.tid);
    ForgetWindowPaint(w);
    if (Window* parent = Find(w.parent)) {
        auto& v = parent->children;
        v.erase(std::remove(v.begin(), v.end(), hwnd), v.end());
    }
    if (w.parent == Desktop()) remote::Withdraw(hwnd);
    w.cls->windows--;
    // Set before the table entry goes, so that code still holding a shared reference can tell the
    // window is gone.
    w.dead = true;
    w.props.clear();
    WM().windows.erase(reinterpret_cast<uintptr_t>(hwnd));
}

// Destroys a window whose creation failed (WM_NCCREATE returned FALSE or WM_CREATE -1).
void AbortCreate(HWND hwnd, bool sendDestroy) {
    {
        // With the mark set, a DestroyWindow call made by a handler during the teardown returns at
        // once instead of starting a second one.
        auto guard = Lock();
        if (Window* w = Find(hwnd)) w->destroying = true;
    }
    if (sendDestroy) SendDestroyTree(hwnd);
    FreeTree(hwnd);
}

// Serves both entry points: Str picks the ANSI or wide structures, and unicode tells Deliver which
// kind of text they carry. The window is registered before its first message, so handlers can use
// its handle. As any handler may destroy it, the record is looked up again after each message
// instead of keeping a pointer.
template <class Str>
HWND Create(DWORD exStyle, Str className, Str windowName, DWORD style, int x, int y, int cx, int cy,
            HWND parentHandle, HMENU menu, HINSTANCE instance, LPVOID param, bool unicode) {
    std::shared_ptr<WndClass> cls =
        IS_INTRESOURCE(className)
            ? FindClassAtom(static_cast<ATOM>(reinterpret_cast<uintptr_t>(className)), instance)
            : FindClass(Wide(className), instance);
    if (!cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    // For a child window the menu argument is its id, so only other windows have a menu resolved
    // here.
    if (!(style & WS_CHILD) && !menu::MenuForNewWindow(*cls, menu)) return nullptr;
    HWND desktop = Desktop();
    HWND parent = desktop, owner = nullptr;
    // The special handle is not a real window, so it is cleared before the parent checks and put
    // back only in the CREATESTRUCT that the handlers see.
    bool messageOnly = parentHandle == HWND_MESSAGE;
    if (messageOnly) parentHandle = nullptr;
    if (style & WS_CHILD) {
        if (!parentHandle) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        if (!Check(parentHandle)) return nullptr;
        parent = parentHandle;
    } else if (parentHandle) {
        if (!Check(parentHandle)) return nullptr;
        owner = TopLevelOf(parentHandle);
    }

    bool topLevel = parent == desktop;
    if (topLevel && !(style & WS_POPUP)) style |= WS_CLIPSIBLINGS | WS_CAPTION;
    // A default x replaces y as well, whatever the caller passed there. Popups and children get 0,
    // 0 instead of a cascaded position.
    if (x == CW_USEDEFAULT) {
        if (topLevel && !(style & WS_POPUP)) {
            POINT p = DefaultPosition();
            x = p.x, y = p.y;
        } else {
            x = y = 0;
        }
    }
    // A default width also replaces the height: a 1920 by 1080 screen gives 1440 by 810.
    if (cx == CW_USEDEFAULT) {
        if (topLevel && !(style & WS_POPUP)) {
            cx = GetSystemMetrics(SM_CXSCREEN) * 3 / 4;
            cy = GetSystemMetrics(SM_CYSCREEN) * 3 / 4;
        } else {
            cx = cy = 0;
        }
    }
    if (cx < 0) cx = 0;
    if (cy < 0) cy = 0;

    auto ref = std::make_shared<Window>();
    HWND hwnd;
    {
        auto guard = Lock();
        State& s = WM();
        // Handles are unique on the machine: each process numbers its windows in its range.
        if (!s.handleBased) {
            s.nextHandle = remote::HandleBase();
            s.handleBased = true;
        }
        hwnd = reinterpret_cast<HWND>(uintptr_t{s.nextHandle});
        s.nextHandle += 4;
        ref->hwnd = hwnd;
        ref->tid = GetCurrentThreadId();
        ref->cls = cls;
        ref->proc = cls->proc;
        ref->unicode = cls->unicode;
        // Visibility is held back until creation has succeeded. The ShowWindow call at the end
        // needs to find the window hidden, or it would skip WM_SHOWWINDOW and the first showing.
        ref->style = style & ~WS_VISIBLE;
        ref->exStyle = exStyle;
        ref->instance = instance;
        ref->id = reinterpret_cast<LONG_PTR>(menu);
        ref->parent = parent;
        ref->owner = owner;
        ref->extra.assign(cls->wndExtra, 0);
        ref->rcWindow = {x, y, x + cx, y + cy};
        // Until WM_NCCALCSIZE is answered, the client area counts as the whole window.
        ref->rcClient = ref->rcWindow;
        s.windows[reinterpret_cast<uintptr_t>(hwnd)] = ref;
        cls->windows++;
        // The front of the list is the top of the z-order. A new ordinary window goes below the
        // topmost ones: with T1, T2, A in the list, B gives T1, T2, B, A.
        auto& siblings = Find(parent)->children;
        if (topLevel && !(exStyle & WS_EX_TOPMOST)) {
            auto it = siblings.begin();
            while (it != siblings.end() && Find(*it) && (Find(*it)->exStyle & WS_EX_TOPMOST)) ++it;
            siblings.insert(it, hwnd);
        } else if (topLevel) {
            siblings.insert(siblings.begin(), hwnd);
        } else {
            siblings.push_back(hwnd);  // children are created at the bottom of the z-order
        }
    }
    EnsureQueue();
    SpyWindowCreated(hwnd);

    using CS = std::conditional_t<std::is_same_v<Str, LPCWSTR>, CREATESTRUCTW, CREATESTRUCTA>;
    CS cs{};
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = messageOnly ? HWND_MESSAGE : parentHandle;
    cs.x = x, cs.y = y, cs.cx = cx, cs.cy = cy;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;

    // The CBT hook may refuse the window.
    {
        using CBT =
            std::conditional_t<std::is_same_v<Str, LPCWSTR>, CBT_CREATEWNDW, CBT_CREATEWNDA>;
        CBT cbt{&cs, HWND_TOP};
        // A nonzero answer refuses the window. It has not yet received WM_CREATE, so it is torn
        // down without WM_DESTROY.
        if (HasHooks(WH_CBT) && CallHooks(WH_CBT, HCBT_CREATEWND, reinterpret_cast<WPARAM>(hwnd),
                                          reinterpret_cast<LPARAM>(&cbt))) {
            AbortCreate(hwnd, false);
            return nullptr;
        }
    }

    if ((style & WS_THICKFRAME) || !(style & (WS_POPUP | WS_CHILD))) {
        MINMAXINFO mmi{};
        int sx = GetSystemMetrics(SM_CXSCREEN), sy = GetSystemMetrics(SM_CYSCREEN);
        RECT frame{0, 0, sx, sy};
        AdjustWindowRectEx(&frame, style, FALSE, exStyle);
        mmi.ptMaxSize = {frame.right - frame.left, frame.bottom - frame.top};
        mmi.ptMaxPosition = {frame.left, frame.top};
        mmi.ptMinTrackSize = {GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
        mmi.ptMaxTrackSize = {GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
        Send(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        // The minimum is applied first and the maximum last, so the maximum wins if a handler sets
        // limits that conflict. The result is copied into cs so that the creation messages report
        // the final size.
        cx = std::min<int>(std::max<int>(cx, mmi.ptMinTrackSize.x), mmi.ptMaxTrackSize.x);
        cy = std::min<int>(std::max<int>(cy, mmi.ptMinTrackSize.y), mmi.ptMaxTrackSize.y);
        cs.cx = cx, cs.cy = cy;
        auto guard = Lock();
        if (Window* w = Find(hwnd)) w->rcWindow = w->rcClient = {x, y, x + cx, y + cy};
    }

    if (!Deliver(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs), unicode)) {
        AbortCreate(hwnd, false);
        return nullptr;
    }
    RECT rc;
    {
        auto guard = Lock();
        Window* w = Find(hwnd);
        if (!w) return nullptr;
        w->created = true;
        rc = w->rcWindow;
    }
    // With FALSE the message carries a single rectangle: the window rectangle goes in and the
    // client rectangle comes back in the same place.
    Send(hwnd, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&rc));
    {
        auto guard = Lock();
        Window* w = Find(hwnd);
        if (!w) return nullptr;
        w->rcClient = rc;
    }
    if (Deliver(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs), unicode) == -1) {
        AbortCreate(hwnd, true);
        return nullptr;
    }
    // Read again because the WM_CREATE handler may have moved or resized the window.
    RECT client;
    {
        auto guard = Lock();
        Window* w = Find(hwnd);
        if (!w) return nullptr;
        client = w->rcClient;
    }
    if (!(style & (WS_MINIMIZE | WS_MAXIMIZE))) {
        Send(hwnd, WM_SIZE, SIZE_RESTORED,
             MAKELPARAM(client.right - client.left, client.bottom - client.top));
        Send(hwnd, WM_MOVE, 0, MAKELPARAM(client.left, client.top));
    }
    // Returns without sending anything for a window that is not a child, so no test is needed
    // here.
    NotifyParents(hwnd, WM_CREATE);
    if (!IsWindow(hwnd)) return nullptr;
    if (style & WS_VISIBLE) {
        int show = (style & WS_MAXIMIZE)   ? SW_SHOWMAXIMIZED
                   : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED
                                           : SW_SHOW;
        ShowWindow(hwnd, show);
    }
    return IsWindow(hwnd) ? hwnd : nullptr;
}

}  // namespace

}  // namespace zel::user

using namespace zel::user;

extern "C" {

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x,
                            int y, int cx, int cy, HWND parent, HMENU menu, HINSTANCE instance,
                            LPVOID param) {
    return Create(exStyle, className, windowName, style, x, y, cx, cy, parent, menu, instance,
                  param, false);
}

HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style,
                            int x, int y, int cx, int cy, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
    return Create(exStyle, className, windowName, style, x, y, cx, cy, parent, menu, instance,
                  param, true);
}

// Destroys a window in a fixed order: hook, mark, parent notice, hiding, owned windows, WM_DESTROY
// down the tree, and then WM_NCDESTROY with the freeing. Only the thread that created the window
// may do it.
BOOL WINAPI DestroyWindow(HWND hwnd) {
    std::vector<HWND> owned;
    bool visible, child;
    {
        auto guard = Lock();
        Window* w = Check(hwnd);
        if (!w || w->isDesktop) {
            if (w) SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        if (w->tid != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        // A nested call from one of the window's own handlers ends here and reports success,
        // leaving the outer call to finish.
        if (w->destroying) return TRUE;
        visible = (w->style & WS_VISIBLE) != 0;
        child = (w->style & WS_CHILD) != 0;
    }
    // The hook can still veto at this point because nothing has been changed yet.
    if (HasHooks(WH_CBT) && CallHooks(WH_CBT, HCBT_DESTROYWND, reinterpret_cast<WPARAM>(hwnd), 0))
        return FALSE;
    ClipboardOwnerDestroying(hwnd);
    {
        auto guard = Lock();
        Window* w = Find(hwnd);
        if (!w) return TRUE;
        w->destroying = true;
        // The handles are gathered first, since destroying a window erases it from the table being
        // walked.
        for (auto& [key, other] : WM().windows)
            if (other->owner == hwnd && !other->dead) owned.push_back(other->hwnd);
    }
    if (child) NotifyParents(hwnd, WM_DESTROY);
    if (visible)
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Owned windows go before the owner's own WM_DESTROY. Each call collects that window's owned
    // windows in turn, so chains of owners are followed.
    for (HWND o : owned) DestroyWindow(o);
    if (!IsWindow(hwnd)) return TRUE;
    SendDestroyTree(hwnd);
    FreeTree(hwnd);
    return TRUE;
}

}  // extern "C"
