// Windows: the framework's window procedure, creation through the CBT hook (so the object
// sees every message of its window from the first), subclassing, default processing and
// destruction with PostNcDestroy.
#include <afxwin.h>

#include "zel/afx_app.h"

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

const CWnd CWnd::wndTop;
const CWnd CWnd::wndBottom;
const CWnd CWnd::wndTopMost;
const CWnd CWnd::wndNoTopMost;

namespace {
constexpr int kDestroyingObject = 0x0001;  // the object's destructor destroys its window

// Runs inside CreateWindowExA before the new window gets its first message. It ties the window to
// the object that HookWindowCreate left waiting, then puts AfxWndProc in front of the class's own
// procedure.
LRESULT CALLBACK CbtFilterHook(int code, WPARAM wParam, LPARAM lParam) {
    auto& t = zel::afx::Thread();
    if (code == HCBT_CREATEWND && t.wndInit) {
        CWnd* wnd = t.wndInit;
        // Cleared before anything else, so a window created from within PreSubclassWindow is not
        // taken for this object's. UnhookWindowCreate also reads the null as proof that the window
        // came.
        t.wndInit = nullptr;
        HWND h = reinterpret_cast<HWND>(wParam);
        try {
            wnd->Attach(h);
            wnd->PreSubclassWindow();
            auto old = reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
            // The previous procedure is kept for DefWindowProc to call. Storing AfxWndProc itself
            // there would make default processing call itself without end.
            if (old != &AfxWndProc) *wnd->GetSuperWndProcAddr() = old;
        } catch (CException* e) {
            MSG msg{h, WM_CREATE, 0, 0, 0, {}};
            AfxProcessWndProcException(e, &msg);
            return 1;  // refuse the window
        } catch (...) {
            return 1;
        }
    }
    return ::CallNextHookEx(t.cbtHook, code, wParam, lParam);
}
}  // namespace

namespace zel::afx {

// One state for each thread, so hook, waiting object and current message need no locking. The
// state of another thread cannot be reached from here.
ThreadState& Thread() {
    thread_local ThreadState state;
    return state;
}

// The next window this thread creates will belong to wnd. Call UnhookWindowCreate right after the
// creation, whether it succeeded or not.
void HookWindowCreate(CWnd* wnd) {
    auto& t = Thread();
    if (!t.cbtHook) t.cbtHook = ::SetWindowsHookExA(WH_CBT, CbtFilterHook, nullptr, ::GetCurrentThreadId());
    t.wndInit = wnd;
}

bool UnhookWindowCreate() {
    auto& t = Thread();
    if (t.cbtHook) {
        ::UnhookWindowsHookEx(t.cbtHook);
        t.cbtHook = nullptr;
    }
    // True if the hook picked the object up. The pointer is cleared in either case, since a
    // creation that failed early would leave the object waiting for some later, unrelated window.
    bool came = t.wndInit == nullptr;
    t.wndInit = nullptr;
    return came;
}

}  // namespace zel::afx

// An exception must not unwind through the window system: report it as the framework does and
// give the message a result that fails it.
LRESULT AfxProcessWndProcException(CException* e, const MSG* msg) {
    LRESULT result = 0;
    // A result of -1 for WM_CREATE makes the creation fail. A failed WM_PAINT has its area marked
    // as painted, or the system would keep sending the message and the report would come up again
    // and again.
    if (msg && msg->message == WM_CREATE) {
        result = -1;
    } else if (msg && msg->message == WM_PAINT) {
        ::ValidateRect(msg->hwnd, nullptr);
    }
    // A user exception means the user has been told already, so it ends here without another box.
    if (!e->IsKindOf(RUNTIME_CLASS(CUserException))) e->ReportError(MB_ICONEXCLAMATION, AFX_IDP_INTERNAL_FAILURE);
    // The exception is used up here; callers must not touch it afterwards.
    e->Delete();
    return result;
}

// Finds the object for the handle, makes the message current for this thread and lets the object's
// WindowProc answer. Exceptions stop here. After WM_NCDESTROY, the last message of a window, it
// also parts object and window.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto& t = zel::afx::Thread();
    AFX_MODULE_STATE* state = nullptr;
    CWnd* wnd = zel::afx::WindowObject(t, hWnd, &state);
    // Windows without an object, for example after Detach, still get the system's default
    // handling.
    if (!wnd) return ::DefWindowProcA(hWnd, message, wParam, lParam);
    if (message == WM_QUERYAFXWNDPROC) return 1;
    // The window's module state for the message; the program's is kept as null.
    AFX_MODULE_STATE* savedState = t.moduleState;
    t.moduleState = state == AfxGetAppModuleState() ? nullptr : state;
    // Handlers send messages that come back through here. Saving the outer one lets Default and
    // GetCurrentMessage see the right message again once the inner one is done.
    MSG saved = t.lastSentMsg;
    t.lastSentMsg = MSG{hWnd, message, wParam, lParam, 0, {}};
    LRESULT result = 0;
    try {
        result = wnd->WindowProc(message, wParam, lParam);
    } catch (CException* e) {
        result = AfxProcessWndProcException(e, &t.lastSentMsg);
    } catch (...) {
        AfxMessageBox(AFX_IDP_INTERNAL_FAILURE, MB_ICONSTOP);
    }
    if (message == WM_NCDESTROY) {
        // The object may be gone already (deleted by its own handler): ask the index again.
        if (CWnd* still = zel::afx::WindowObject(hWnd)) {
            WNDPROC super = *still->GetSuperWndProcAddr();
            // Put back only while AfxWndProc is still installed; if something else was set over it
            // later, that stays in place.
            if (super && reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hWnd, GWLP_WNDPROC)) == &AfxWndProc)
                ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(super));
            // Read now because PostNcDestroy may delete the object.
            bool destroyingObject = (still->m_nFlags & kDestroyingObject) != 0;
            // The main window gone ends the program's message loop.
            CWinApp* app = AfxGetApp();
            if (app && app->m_pMainWnd == still) {
                app->m_pMainWnd = nullptr;
                // A DLL's main window must not end the message loop of the program that loaded it.
                if (!AfxGetModuleState()->m_bDLL) ::PostQuitMessage(0);
            }
            // Detached before PostNcDestroy, so that an object deleting itself there no longer has
            // a window for its destructor to destroy.
            still->Detach();
            // If the destructor started this, the object is already on its way out, and a
            // notification that usually means "delete yourself" would come too late.
            if (!destroyingObject) {
                try {
                    still->PostNcDestroy();
                } catch (CException* e) {
                    AfxProcessWndProcException(e, nullptr);
                } catch (...) {
                }
            }
        }
    }
    // From here on only the thread's state is used, as wnd may point to a deleted object.
    t.lastSentMsg = saved;
    t.moduleState = savedState;
    return result;
}

CWnd::CWnd() = default;

CWnd::~CWnd() {
    // An object that merely carries the handle, without being the one registered for it, leaves
    // the window alone. By now the derived parts are gone, so messages of the destruction reach
    // only the handlers of CWnd.
    if (m_hWnd && zel::afx::WindowObject(m_hWnd) == this) {
        TRACE("a window object was deleted before its window; destroying the window\n");
        m_nFlags |= kDestroyingObject;
        DestroyWindow();
    }
}

WNDPROC* CWnd::GetSuperWndProcAddr() { return &m_pfnSuper; }

BOOL CWnd::PreCreateWindow(CREATESTRUCTA& cs) {
    if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)),
                                                          reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
    return TRUE;
}

void CWnd::PreSubclassWindow() {}
void CWnd::PostNcDestroy() {}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int cx, int cy,
                    HWND parent, HMENU idOrMenu, LPVOID param) {
    CREATESTRUCTA cs{};
    cs.dwExStyle = exStyle;
    cs.lpszClass = className;
    cs.lpszName = windowName;
    cs.style = static_cast<LONG>(style);
    cs.x = x;
    cs.y = y;
    cs.cx = cx;
    cs.cy = cy;
    cs.hwndParent = parent;
    cs.hMenu = idOrMenu;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = param;
    // The structure is passed by reference, and whatever PreCreateWindow changes in it goes into
    // the creation below.
    if (!PreCreateWindow(cs)) {
        // Gives a self-deleting object its chance to go although no window ever existed. After a
        // failed creation such an object must not be used again.
        PostNcDestroy();
        return FALSE;
    }
    // Has to be armed before the call, because WM_NCCREATE and WM_CREATE are sent while it is
    // still running.
    zel::afx::HookWindowCreate(this);
    HWND h = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx,
                               cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    zel::afx::UnhookWindowCreate();
    if (!h) {
        // A window that was refused after the hook attached it went through WM_NCDESTROY.
        if (m_hWnd) Detach();
        return FALSE;
    }
    return TRUE;
}

BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& r, CWnd* parent, UINT id,
                  CCreateContext* context) {
    // Corners become a position and a size: (10, 10, 80, 30) is 70 wide and 20 high. For a child
    // window the menu parameter carries the control id, and the context travels as the creation
    // parameter.
    return CreateEx(0, className, windowName, style | WS_CHILD, r.left, r.top, r.right - r.left, r.bottom - r.top,
                    parent ? parent->m_hWnd : nullptr, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), context);
}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    // A self-deleting object is gone when this returns, so nothing may use its members afterwards.
    return ::DestroyWindow(m_hWnd);
}

// Does for an existing window what the creation hook does for a new one, in the same order:
// attach, tell the object, then swap the procedure. It fails if the window already has an object.
BOOL CWnd::SubclassWindow(HWND h) {
    if (!Attach(h)) return FALSE;
    PreSubclassWindow();
    auto old = reinterpret_cast<WNDPROC>(::SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AfxWndProc)));
    if (old != &AfxWndProc) *GetSuperWndProcAddr() = old;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    HWND item = parent ? ::GetDlgItem(parent->m_hWnd, static_cast<int>(id)) : nullptr;
    // A missing parent or an unknown id gives FALSE and leaves the object unattached.
    return item ? SubclassWindow(item) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    if (!m_hWnd) return nullptr;
    WNDPROC* super = GetSuperWndProcAddr();
    // Without a stored procedure there is nothing to put back. The window itself lives on, and its
    // handle is returned to the caller.
    if (*super) ::SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(*super));
    *super = nullptr;
    return Detach();
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // A subclassed control keeps its own behaviour this way: what the object does not handle goes
    // to the procedure that was there before.
    if (m_pfnSuper) return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// Repeats the message as it arrived, not the values a handler was given or has changed since.
// Useful only while a message is being handled.
LRESULT CWnd::Default() {
    const MSG& m = zel::afx::Thread().lastSentMsg;
    return DefWindowProc(m.message, m.wParam, m.lParam);
}

// Points into the thread's state, so copy the message if it is needed after the handler returns.
const MSG* CWnd::GetCurrentMessage() { return &zel::afx::Thread().lastSentMsg; }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // A handler found in the message maps fills in the result; the default runs only if none took
    // the message.
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }
void CWnd::DoDataExchange(CDataExchange*) {}
BOOL CWnd::IsFrameWnd() const { return FALSE; }
BOOL CWnd::ContinueModal() { return TRUE; }
void CWnd::EndModalLoop(int result) { m_nModalResult = result; }

void CWnd::CalcWindowRect(LPRECT rect, UINT) {
    ::AdjustWindowRectEx(rect, GetStyle(), FALSE, GetExStyle());
}

int CWnd::OnToolHitTest(CPoint point, void*) const {
    // The child window under the point, as the tool tips would ask.
    POINT p = point;
    HWND child = ::ChildWindowFromPoint(m_hWnd, p);
    // Over no child the system returns the parent itself, and outside the window it returns null;
    // both count as no hit.
    if (!child || child == m_hWnd) return -1;
    return ::GetDlgCtrlID(child);
}

BOOL CWnd::EnableToolTips(BOOL) {
    TRACE("EnableToolTips: tool tips need the common controls\n");
    return FALSE;
}

void CWnd::WinHelp(DWORD_PTR data, UINT cmd) {
    if (CWinApp* app = AfxGetApp()) app->WinHelp(data, cmd);
}

// Offers the message to its own window first and then to each parent, up to and including stop.
// Windows without a permanent object are passed over. A message without a window gives FALSE at
// once.
BOOL CWnd::WalkPreTranslateTree(HWND stop, MSG* pMsg) {
    for (HWND h = pMsg->hwnd; h; h = ::GetParent(h)) {
        if (CWnd* wnd = FromHandlePermanent(h))
            if (wnd->PreTranslateMessage(pMsg)) return TRUE;
        if (h == stop) break;
    }
    return FALSE;
}

CWnd* CWnd::GetOwner() const {
    // An owner set explicitly goes before the parent.
    if (m_hWndOwner) return FromHandle(m_hWndOwner);
    return GetParent();
}

CWnd* CWnd::GetTopLevelParent() const {
    HWND h = m_hWnd;
    // Stops at the first window that is not a child, because GetParent would go on from a popup to
    // its owner.
    for (HWND p; (::GetWindowLongA(h, GWL_STYLE) & WS_CHILD) && (p = ::GetParent(h));) h = p;
    return FromHandle(h);
}

CWnd* CWnd::GetParentFrame() const {
    // Begins at the parent, so a frame that asks gets the frame around it and not itself.
    for (CWnd* p = GetParent(); p; p = p->GetParent())
        if (p->IsFrameWnd()) return p;
    return nullptr;
}

CFrameWnd* CWnd::GetTopLevelFrame() const {
    CWnd* frame = IsFrameWnd() ? const_cast<CWnd*>(this) : GetParentFrame();
    // Keeps the last frame found, which is the outermost one. Without any frame the result is
    // null.
    for (CWnd* up = frame; up; up = up->GetParentFrame()) frame = up;
    return reinterpret_cast<CFrameWnd*>(frame);
}

// Picks the window that should own a new dialog: the top-level window of the given parent, of the
// main window or of the active one, and then the popup last active over it.
CWnd* CWnd::GetSafeOwner(CWnd* parent, HWND* topLevel) {
    HWND h = parent ? parent->m_hWnd : nullptr;
    if (!h) {
        CWnd* main = AfxGetMainWnd();
        h = main ? main->m_hWnd : ::GetActiveWindow();
    }
    while (h && (::GetWindowLongA(h, GWL_STYLE) & WS_CHILD)) h = ::GetParent(h);
    // Stored before the step to the popup, so the caller gets the top-level window itself.
    if (topLevel) *topLevel = h;
    if (h) h = ::GetLastActivePopup(h);
    return FromHandle(h);
}

namespace {
// The first descendant with the id: a direct child first, but a child of it with the same id
// (a pane inside a splitter) comes before it.
CWnd* DescendantOf(HWND parent, int id, BOOL onlyPermanent) {
    if (HWND found = ::GetDlgItem(parent, id)) {
        if (::GetTopWindow(found))
            if (CWnd* inner = DescendantOf(found, id, onlyPermanent)) return inner;
        // With onlyPermanent a match that has no permanent object is not accepted, and the search
        // goes on below.
        CWnd* w = onlyPermanent ? CWnd::FromHandlePermanent(found) : CWnd::FromHandle(found);
        if (w) return w;
    }
    // Goes through the children from the top of the z-order, each one in full depth before the
    // next.
    for (HWND child = ::GetTopWindow(parent); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (CWnd* w = DescendantOf(child, id, onlyPermanent)) return w;
    return nullptr;
}
}  // namespace

CWnd* CWnd::GetDescendantWindow(int id, BOOL onlyPermanent) const { return DescendantOf(m_hWnd, id, onlyPermanent); }

void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL deep, BOOL onlyPermanent) {
    for (HWND child = ::GetTopWindow(m_hWnd); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        // The permanent variant sends through the object and skips windows without one; the other
        // reaches every child by its handle. Either way a child gets the message before its own
        // children do.
        if (onlyPermanent) {
            if (CWnd* w = FromHandlePermanent(child)) w->SendMessage(message, wParam, lParam);
        } else {
            ::SendMessageA(child, message, wParam, lParam);
        }
        if (deep && ::GetTopWindow(child)) {
            // Carries the handle only to make the recursive call and is never attached. The handle
            // is taken out again before the destructor, which looks at it, runs.
            CWnd tmp;
            tmp.m_hWnd = child;
            tmp.SendMessageToDescendants(message, wParam, lParam, deep, onlyPermanent);
            tmp.m_hWnd = nullptr;
        }
    }
}

// Removing comes before adding, so a bit named in both ends up set. FALSE means that nothing had
// to change, not that something failed.
BOOL CWnd::ModifyStyle(HWND h, DWORD remove, DWORD add, UINT swpFlags) {
    DWORD style = static_cast<DWORD>(::GetWindowLongA(h, GWL_STYLE));
    DWORD changed = (style & ~remove) | add;
    if (style == changed) return FALSE;
    ::SetWindowLongA(h, GWL_STYLE, static_cast<LONG>(changed));
    // Moves and resizes nothing; it only passes on the caller's flags, such as SWP_FRAMECHANGED to
    // have the border worked out anew. With flags of 0 this step is left out.
    if (swpFlags) ::SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(HWND h, DWORD remove, DWORD add, UINT swpFlags) {
    DWORD style = static_cast<DWORD>(::GetWindowLongA(h, GWL_EXSTYLE));
    DWORD changed = (style & ~remove) | add;
    if (style == changed) return FALSE;
    ::SetWindowLongA(h, GWL_EXSTYLE, static_cast<LONG>(changed));
    if (swpFlags) ::SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
    return TRUE;
}

int CWnd::GetCheckedRadioButton(int first, int last) {
    // Both ends belong to the range, and the first checked button wins. The result 0 means that
    // none is checked.
    for (int id = first; id <= last; ++id)
        if (::IsDlgButtonChecked(m_hWnd, id)) return id;
    return 0;
}

void CWnd::CenterWindow(CWnd* alternateOwner) {
    RECT mine, area;
    ::GetWindowRect(m_hWnd, &mine);
    // Centres over the window given, otherwise a child over its parent and any other window over
    // its owner.
    HWND center = alternateOwner ? alternateOwner->m_hWnd
                                 : (GetStyle() & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
    // A child is placed in its parent's client coordinates, so the area is converted to them.
    // Other windows use screen coordinates, and the screen itself if the owner is missing, hidden
    // or minimised.
    if (GetStyle() & WS_CHILD) {
        ::GetClientRect(center, &area);
        ::MapWindowPoints(center, ::GetParent(m_hWnd), reinterpret_cast<LPPOINT>(&area), 2);
    } else if (center && ::IsWindowVisible(center) && !::IsIconic(center)) {
        ::GetWindowRect(center, &area);
    } else {
        area = RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    }
    int w = mine.right - mine.left, h = mine.bottom - mine.top;
    // In an area from 0 to 800 a window 300 wide starts at 400 - 150 = 250.
    int x = (area.left + area.right) / 2 - w / 2, y = (area.top + area.bottom) / 2 - h / 2;
    ::SetWindowPos(m_hWnd, nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

CWnd* AfxGetMainWnd() {
    CWinApp* app = AfxGetApp();
    return app ? app->GetMainWnd() : nullptr;
}

LPCSTR AfxRegisterWndClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
    // The next call on the same thread overwrites the name, so use it at once or copy it.
    static thread_local char name[96];
    HINSTANCE instance = AfxGetInstanceHandle();
    // The name is made of all the properties, so equal arguments lead to the same class and it is
    // registered only once.
    snprintf(name, sizeof name, "Afx:%p:%x:%p:%p:%p", static_cast<void*>(instance), classStyle,
             static_cast<void*>(cursor), static_cast<void*>(background), static_cast<void*>(icon));
    WNDCLASSA wc{};
    if (::GetClassInfoA(instance, name, &wc)) return name;
    wc.style = classStyle;
    // The creation hook finds this procedure, keeps it for default processing and sets AfxWndProc
    // in its place.
    wc.lpfnWndProc = ::DefWindowProcA;
    wc.hInstance = instance;
    wc.hCursor = cursor;
    wc.hbrBackground = background;
    wc.hIcon = icon;
    wc.lpszClassName = name;
    // Failure is thrown, so callers need not test the name for null.
    if (!::RegisterClassA(&wc)) AfxThrowResourceException();
    return name;
}
