// Message dispatch: a window message finds its handler in the object's message map (and its
// bases) and is handed over with its parameters unpacked; commands and notifications go
// through the command routing; notifications from a control are first offered to the control's
// own object (reflection).
#include <afxwin.h>


#include "zel/afx_app.h"

// Turns one window message into one handler call on a window object. OnWndMsg sends commands to
// OnCommand and notifications to OnNotify, and these offer the message to the control's own object
// before routing it with OnCmdMsg. Other messages are looked up in the class's message map through
// a per-thread cache, and the entry's signature code selects how wParam and lParam become
// arguments. Reflection reads the message from the thread's lastSentMsg, so that record must
// describe the message being dispatched. The handlers at the end pass the current message to the
// window's default processing when a class has nothing of its own to do.
BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

namespace {

// Relies on the WM_CTLCOLOR numbers being consecutive, from the message box to the static control.
// The same order gives the control type by subtraction later.
bool IsColorMessage(UINT m) { return m >= WM_CTLCOLORMSGBOX && m <= WM_CTLCOLORSTATIC; }

// The map entry of a window message, cached per thread: maps never change, so the search
// through the chain of base maps runs once per map and message number on each thread.
const AFX_MSGMAP_ENTRY* Find(const AFX_MSGMAP* top, UINT message) {
    // The most derived map is searched first, so a class's entry hides one for the same message in
    // a base. The walk ends at a map without a base function or whose base function returns null.
    for (const AFX_MSGMAP* map = top; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        // Entries have no count: each table must end with an AfxSig_end entry, or the loop runs
        // past it.
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e) {
            // Numbers from 0xC000 up come from RegisterWindowMessage and are known only at run
            // time, so they cannot stand in a constant table and are matched differently.
            if (message < 0xC000) {
                // Command and notification entries carry a control code or an ID in the same
                // table. Requiring both to be zero keeps them from being taken for plain message
                // handlers.
                if (e->nMessage == message && e->nCode == 0 && e->nID == 0) return e;
            } else if (e->nMessage == 0xC000 && *reinterpret_cast<const UINT*>(e->nSig) == message) {
                // For a registered message the entry's nSig is not a signature but the address of
                // the variable holding the number. It is read at search time, after the program
                // has had a chance to register the message.
                return e;
            }
        }
    }
    return nullptr;
}

// A direct-mapped cache in front of the search: one slot per hash of map and message.
struct CacheSlot {
    // Map and message together are the key. The hash alone is not enough, since different pairs
    // can share a slot.
    const AFX_MSGMAP* map = nullptr;
    UINT message = 0;
    // Null is a valid cached answer: the map chain has no handler for this message.
    const AFX_MSGMAP_ENTRY* entry = nullptr;
};

// Gives the same answer as Find, usually without the walk. A colliding pair simply replaces the
// slot's content, so a collision costs a new search and does not give a wrong entry.
const AFX_MSGMAP_ENTRY* Lookup(const AFX_MSGMAP* map, UINT message) {
    // One cache per thread needs no locking. The entries point into the message maps, which must
    // therefore stay loaded while a thread can still look them up.
    thread_local CacheSlot cache[512];
    // The mask keeps nine bits, giving slots 0 to 511. The multiplier is odd, so for one map any
    // 512 consecutive message numbers fall into different slots. For message 15 the product's low
    // nine bits are 351, which are then mixed with the map's address bits.
    size_t slot = ((reinterpret_cast<uintptr_t>(map) >> 4) ^ (message * 2654435761u)) & 511;
    CacheSlot& c = cache[slot];
    // Both parts of the key must match before the stored entry, or the stored miss, is used.
    if (c.map == map && c.message == message) return c.entry;
    const AFX_MSGMAP_ENTRY* e = Find(map, message);
    // Registered message numbers are only known once registered: never cache a miss for them.
    if (e || message < 0xC000) c = CacheSlot{map, message, e};
    return e;
}

template <typename F>
F As(AFX_PMSG pfn) {
    // The map stores handlers of different shapes under one pointer type. Calling through the
    // result is valid only if F is the type the handler was declared with, so F must agree with
    // the signature code of the entry.
    return reinterpret_cast<F>(pfn);
}

}  // namespace

// TRUE means handled, with the reply in *pResult. FALSE leaves *pResult untouched and tells the
// caller that the message still needs its default processing. pResult must not be null.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    LRESULT result = 0;
    if (message == WM_COMMAND) {
        // The reply to a handled command is fixed at 1, since command routing returns no value of
        // its own.
        if (OnCommand(wParam, lParam)) {
            *pResult = 1;
            return TRUE;
        }
        return FALSE;
    }
    if (message == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // OnNotify reads the header without checking it, so the null test has to come first. A
        // notification without a sending window counts as not handled.
        if (hdr && hdr->hwndFrom && OnNotify(wParam, lParam, &result)) {
            *pResult = result;
            return TRUE;
        }
        return FALSE;
    }
    // Colours, owner drawing and scrolling of a control: its own object may answer first.
    if (IsColorMessage(message) || message == WM_DRAWITEM || message == WM_MEASUREITEM ||
        message == WM_COMPAREITEM || message == WM_DELETEITEM || message == WM_HSCROLL || message == WM_VSCROLL ||
        message == WM_PARENTNOTIFY) {
        // Stays null when the message names no control. A scroll message from the window's own
        // scroll bar, for instance, has a zero lParam and goes straight to this window's map.
        HWND child = nullptr;
        if (IsColorMessage(message)) child = reinterpret_cast<HWND>(lParam);
        else if (message == WM_DRAWITEM && lParam) child = reinterpret_cast<DRAWITEMSTRUCT*>(lParam)->hwndItem;
        else if (message == WM_HSCROLL || message == WM_VSCROLL) child = reinterpret_cast<HWND>(lParam);
        else if (message == WM_MEASUREITEM && lParam) child = ::GetDlgItem(m_hWnd, static_cast<int>(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->CtlID));
        else if (message == WM_COMPAREITEM && lParam) child = reinterpret_cast<COMPAREITEMSTRUCT*>(lParam)->hwndItem;
        else if (message == WM_DELETEITEM && lParam) child = reinterpret_cast<DELETEITEMSTRUCT*>(lParam)->hwndItem;
        // A colour message can name the window itself, as WM_CTLCOLORDLG does for a dialog.
        // Comparing with m_hWnd keeps such a message out of reflection and lets this window's own
        // handler answer.
        if (child && child != m_hWnd && ReflectLastMsg(child, &result)) {
            *pResult = result;
            return TRUE;
        }
    }

    // A class has one map entry for the whole family of colour messages. The variable message
    // keeps the original number, from which the control type is worked out below.
    UINT lookup = IsColorMessage(message) ? WM_CTLCOLOR : message;
    const AFX_MSGMAP_ENTRY* e = Lookup(GetMessageMap(), lookup);
    if (!e) return FALSE;
    AFX_PMSG f = e->pfn;
    // A registered message's entry has an address in nSig, which would match no case here. Its
    // handler always has the general form that takes wParam and lParam as they are.
    UINT_PTR sig = e->nMessage == 0xC000 ? AfxSig_lwl : e->nSig;
    // Each case must cast to exactly the parameter list its signature code stands for, because the
    // compiler cannot check the two against each other. Cases whose handler returns nothing leave
    // result at 0.
    switch (sig) {
        case AfxSig_vv:
            (this->*As<void (CWnd::*)()>(f))();
            break;
        case AfxSig_bv:
            result = (this->*As<BOOL (CWnd::*)()>(f))();
            break;
        case AfxSig_wv:
            result = (this->*As<UINT (CWnd::*)()>(f))();
            break;
        case AfxSig_lwl:
            result = (this->*As<LRESULT (CWnd::*)(WPARAM, LPARAM)>(f))(wParam, lParam);
            break;
        case AfxSig_is:
            result = (this->*As<int (CWnd::*)(LPCREATESTRUCT)>(f))(reinterpret_cast<LPCREATESTRUCT>(lParam));
            break;
        // Both halves of lParam go through short so that negative values survive. An lParam of
        // 0xFFF60014 gives 20 and -10; without the cast the second would be 65526.
        case AfxSig_vwii:
            (this->*As<void (CWnd::*)(UINT, int, int)>(f))(static_cast<UINT>(wParam), static_cast<short>(LOWORD(lParam)),
                                                          static_cast<short>(HIWORD(lParam)));
            break;
        case AfxSig_vii:
            (this->*As<void (CWnd::*)(int, int)>(f))(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
            break;
        case AfxSig_vwp:
            (this->*As<void (CWnd::*)(UINT, CPoint)>(f))(static_cast<UINT>(wParam), CPoint(lParam));
            break;
        // Here the halves of lParam are counts and flags rather than coordinates, so they stay
        // unsigned.
        case AfxSig_vwww:
            (this->*As<void (CWnd::*)(UINT, UINT, UINT)>(f))(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
            break;
        case AfxSig_bD:
            result = (this->*As<BOOL (CWnd::*)(CDC*)>(f))(CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
            break;
        case AfxSig_hDWw: {
            // Turns the message number into the control type: WM_CTLCOLORMSGBOX gives 0 and
            // WM_CTLCOLORSTATIC gives 6.
            UINT type = message - WM_CTLCOLORMSGBOX;
            HBRUSH brush = (this->*As<HBRUSH (CWnd::*)(CDC*, CWnd*, UINT)>(f))(
                CDC::FromHandle(reinterpret_cast<HDC>(wParam)), FromHandle(reinterpret_cast<HWND>(lParam)), type);
            result = reinterpret_cast<LRESULT>(brush);
            break;
        }
        case AfxSig_hDw: {
            UINT type = message - (WM_REFLECT_BASE + WM_CTLCOLORMSGBOX);
            HBRUSH brush = (this->*As<HBRUSH (CWnd::*)(CDC*, UINT)>(f))(CDC::FromHandle(reinterpret_cast<HDC>(wParam)), type);
            if (!brush) return FALSE;  // the parent's colours then
            result = reinterpret_cast<LRESULT>(brush);
            break;
        }
        // The scroll position is sign-extended before it becomes a UINT. A high word of 0xFFFB
        // arrives as 0xFFFFFFFB, which a handler converting it to int reads as -5.
        case AfxSig_vwwW:
            (this->*As<void (CWnd::*)(UINT, UINT, CScrollBar*)>(f))(
                LOWORD(wParam), static_cast<short>(HIWORD(wParam)),
                reinterpret_cast<CScrollBar*>(FromHandle(reinterpret_cast<HWND>(lParam))));
            break;
        case AfxSig_vww:
            (this->*As<void (CWnd::*)(UINT, UINT)>(f))(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
            break;
        case AfxSig_vW:
            (this->*As<void (CWnd::*)(CWnd*)>(f))(FromHandle(reinterpret_cast<HWND>(wParam)));
            break;
        // The high word is passed as it is, so the BOOL may be any nonzero value and should not be
        // compared with TRUE.
        case AfxSig_vwWb:
            (this->*As<void (CWnd::*)(UINT, CWnd*, BOOL)>(f))(LOWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)),
                                                             HIWORD(wParam));
            break;
        case AfxSig_vwl:
            (this->*As<void (CWnd::*)(UINT, LPARAM)>(f))(static_cast<UINT>(wParam), lParam);
            break;
        case AfxSig_vt:
            (this->*As<void (CWnd::*)(UINT_PTR)>(f))(static_cast<UINT_PTR>(wParam));
            break;
        case AfxSig_vMwb:
            (this->*As<void (CWnd::*)(CMenu*, UINT, BOOL)>(f))(CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)),
                                                              LOWORD(lParam), HIWORD(lParam));
            break;
        case AfxSig_iWww:
            result = (this->*As<int (CWnd::*)(CWnd*, UINT, UINT)>(f))(FromHandle(reinterpret_cast<HWND>(wParam)),
                                                                      LOWORD(lParam), HIWORD(lParam));
            break;
        case AfxSig_bWww:
            result = (this->*As<BOOL (CWnd::*)(CWnd*, UINT, UINT)>(f))(FromHandle(reinterpret_cast<HWND>(wParam)),
                                                                       LOWORD(lParam), HIWORD(lParam));
            break;
        case AfxSig_vs:
            (this->*As<void (CWnd::*)(void*)>(f))(reinterpret_cast<void*>(lParam));
            break;
        case AfxSig_bs:
            result = (this->*As<BOOL (CWnd::*)(void*)>(f))(reinterpret_cast<void*>(lParam));
            break;
        case AfxSig_vis:
            (this->*As<void (CWnd::*)(int, void*)>(f))(static_cast<int>(wParam), reinterpret_cast<void*>(lParam));
            break;
        case AfxSig_vbw:
            (this->*As<void (CWnd::*)(BOOL, UINT)>(f))(static_cast<BOOL>(wParam), static_cast<UINT>(lParam));
            break;
        case AfxSig_vbh:
            (this->*As<void (CWnd::*)(BOOL, DWORD)>(f))(static_cast<BOOL>(wParam), static_cast<DWORD>(lParam));
            break;
        case AfxSig_vb:
            (this->*As<void (CWnd::*)(BOOL)>(f))(static_cast<BOOL>(wParam));
            break;
        case AfxSig_bb:
            result = (this->*As<BOOL (CWnd::*)(BOOL)>(f))(static_cast<BOOL>(wParam));
            break;
        case AfxSig_vWp:
            (this->*As<void (CWnd::*)(CWnd*, CPoint)>(f))(FromHandle(reinterpret_cast<HWND>(wParam)), CPoint(lParam));
            break;
        case AfxSig_wp:
            result = (this->*As<UINT (CWnd::*)(CPoint)>(f))(CPoint(lParam));
            break;
        case AfxSig_bWs:
            result = (this->*As<BOOL (CWnd::*)(CWnd*, void*)>(f))(FromHandle(reinterpret_cast<HWND>(wParam)),
                                                                   reinterpret_cast<void*>(lParam));
            break;
        case AfxSig_vwwh:
            (this->*As<void (CWnd::*)(UINT, UINT, HMENU)>(f))(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam));
            break;
        // An unknown signature cannot be called, as its parameters are not known. The message is
        // reported as not handled, as if the entry did not exist. A new signature code needs a
        // case of its own here.
        default:
            return FALSE;
    }
    *pResult = result;
    return TRUE;
}

// The low word of wParam is the command or control ID and the high word the notification code. A
// zero lParam means that no control sent it.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT nID = LOWORD(wParam);
    HWND control = reinterpret_cast<HWND>(lParam);
    // A menu sends 0 here and an accelerator 1. Both become CN_COMMAND below, so one handler
    // serves the two.
    int nCode = HIWORD(wParam);
    if (!control) {
        // From a menu or an accelerator: a command its update handler disabled does not run.
        if (nCode != 0 && nCode != 1) return FALSE;
        nCode = CN_COMMAND;
        // TRUE reports the disabled command as dealt with, which stops it from going on to further
        // processing.
        if (!AfxCommandEnabled(this, nID)) return TRUE;
    } else {
        if (ReflectLastMsg(control)) return TRUE;  // the control's own object took it
    }
    // Reached by enabled commands and by control notifications that the control's own object did
    // not take. Routing then looks for a handler by ID and code.
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

// Expects a valid header, which OnWndMsg has checked before calling. The ID is taken from the
// header, so the wParam is left unnamed.
BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* pResult) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    HWND control = hdr->hwndFrom;
    UINT nID = static_cast<UINT>(hdr->idFrom);
    if (control && ReflectLastMsg(control, pResult)) return TRUE;
    // Carries the reply pointer along with the header, so that a handler found by the routing can
    // write its result directly to the caller's variable.
    AFX_NOTIFY notify{pResult, hdr};
    // Packs the notification code into the low word and WM_NOTIFY into the high word, which keeps
    // it apart from a WM_COMMAND code of the same value. NM_CLICK is -2, so its low word 0xFFFE
    // and WM_NOTIFY 0x004E make 0x004EFFFE.
    return OnCmdMsg(nID, static_cast<int>(MAKELONG(hdr->code, WM_NOTIFY)), &notify, nullptr);
}

// Offers the message this thread is handling to the child's object. FALSE, also given when the
// child has no permanent object, leaves the message to the parent.
BOOL CWnd::ReflectLastMsg(HWND child, LRESULT* pResult) {
    CWnd* wnd = zel::afx::WindowObject(child);
    if (!wnd) return FALSE;
    // The child may belong to another module than the parent. Its handler must run with that
    // module's state, and the previous state comes back when this object goes out of scope.
    AFX_MAINTAIN_STATE keep(zel::afx::WindowState(child));
    const MSG& m = zel::afx::Thread().lastSentMsg;
    // The fields are passed by value, so a handler that sends further messages, and so changes
    // lastSentMsg, does not alter the arguments of this call.
    return wnd->OnChildNotify(m.message, m.wParam, m.lParam, pResult);
}

// The point where a control class can override how it answers its parent's messages. By default
// the message is looked up in the control's own map.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message == WM_COMMAND) {
        int code = HIWORD(wParam);
        // The class-qualified call skips any override of OnCmdMsg, so a reflected message does not
        // travel along a derived class's command route. The ID is 0 because the control answers
        // for itself and need not know which ID its parent gave it.
        if (CWnd::OnCmdMsg(0, static_cast<int>(MAKELONG(code, WM_REFLECT_BASE + WM_COMMAND)), nullptr, nullptr)) {
            if (pResult) *pResult = 1;
            return TRUE;
        }
        return FALSE;
    }
    if (message == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        LRESULT local = 0;
        // A caller may pass no result pointer, but a handler still needs somewhere to write. The
        // local takes the value, which is then dropped.
        AFX_NOTIFY notify{pResult ? pResult : &local, hdr};
        return CWnd::OnCmdMsg(0, static_cast<int>(MAKELONG(hdr->code, WM_REFLECT_BASE + WM_NOTIFY)), &notify, nullptr);
    }
    if (IsColorMessage(message) || message == WM_DRAWITEM || message == WM_MEASUREITEM || message == WM_COMPAREITEM ||
        message == WM_DELETEITEM || message == WM_HSCROLL || message == WM_VSCROLL) {
        // The reflected number differs from the plain one, so a control's handler for its own
        // WM_HSCROLL, for example, is not mistaken for one that answers on its parent's behalf.
        UINT reflected = IsColorMessage(message) ? WM_REFLECT_BASE + WM_CTLCOLOR : WM_REFLECT_BASE + message;
        const AFX_MSGMAP_ENTRY* e = Lookup(GetMessageMap(), reflected);
        // Without a reflected handler the answer is FALSE, and the parent's own map gets its turn.
        if (!e) return FALSE;
        LRESULT result = 0;
        UINT sent = IsColorMessage(message) ? WM_REFLECT_BASE + message : reflected;
        // Colours keep their own message number so the handler learns the control type.
        if (e->nSig == AfxSig_hDw) {
            HBRUSH brush = (this->*As<HBRUSH (CWnd::*)(CDC*, UINT)>(e->pfn))(CDC::FromHandle(reinterpret_cast<HDC>(wParam)),
                                                                             message - WM_CTLCOLORMSGBOX);
            if (!brush) return FALSE;
            if (pResult) *pResult = reinterpret_cast<LRESULT>(brush);
            return TRUE;
        }
        // The reflected number is outside the ranges OnWndMsg reflects, so this call goes to the
        // map lookup and cannot reflect the message again.
        if (!OnWndMsg(sent, wParam, lParam, &result)) return FALSE;
        // Handlers for drawing and measuring return nothing, which leaves result at 0. The sender
        // expects TRUE for a processed message, so that is given instead. The other messages keep
        // the handler's value.
        if (pResult) *pResult = message == WM_DRAWITEM || message == WM_MEASUREITEM ? TRUE : result;
        return TRUE;
    }
    return FALSE;
}

// ---- Default handlers: the window's own processing of the current message ----

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()); }
// These handlers ignore their parameters, as Default() works from the message being handled. A
// derived handler that passes changed values to its base therefore does not change what the window
// processes.
void CWnd::OnDestroy() { Default(); }
void CWnd::OnNcDestroy() { Default(); }
// For an ordinary window the default processing destroys it. An override can refuse to close by
// returning without calling this.
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnMove(int, int) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnActivate(UINT, CWnd*, BOOL) { Default(); }
void CWnd::OnActivateApp(BOOL, DWORD) { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnEnable(BOOL) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
void CWnd::OnInitMenuPopup(CMenu*, UINT, BOOL) { Default(); }
void CWnd::OnMenuSelect(UINT, UINT, HMENU) { Default(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
// The default processing turns this message into WM_CONTEXTMENU. An override that does not call it
// also stops OnContextMenu from being reached by a right click.
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnNcLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
// The default processing gives the Alt combinations their system meaning, such as Alt+F4, so an
// override should pass on the keys it does not use.
void CWnd::OnSysKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) { Default(); }
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) { Default(); }
// Where the message has a reply, the default's value is narrowed to the handler's return type, and
// OnWndMsg widens it again into the message result.
BOOL CWnd::OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return reinterpret_cast<HBRUSH>(Default()); }
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }
void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT) { Default(); }
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) { return static_cast<BOOL>(Default()); }
int CWnd::OnMouseActivate(CWnd*, UINT, UINT) { return static_cast<int>(Default()); }
void CWnd::OnGetMinMaxInfo(MINMAXINFO*) { Default(); }
// The structure is the one lParam points to. Unlike plain arguments, changes made to it before
// calling this are seen by the default processing.
void CWnd::OnWindowPosChanging(WINDOWPOS*) { Default(); }
// The default processing sends WM_SIZE and WM_MOVE from here. An override that leaves this call
// out no longer gets OnSize and OnMove after a position change.
void CWnd::OnWindowPosChanged(WINDOWPOS*) { Default(); }
void CWnd::OnContextMenu(CWnd*, CPoint) { Default(); }
BOOL CWnd::OnQueryNewPalette() { return static_cast<BOOL>(Default()); }
void CWnd::OnPaletteChanged(CWnd*) { Default(); }
void CWnd::OnPaletteIsChanging(CWnd*) { Default(); }
BOOL CWnd::OnHelpInfo(HELPINFO*) { return static_cast<BOOL>(Default()); }
UINT CWnd::OnNcHitTest(CPoint) { return static_cast<UINT>(Default()); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::OnCancelMode() { Default(); }
void CWnd::OnCaptureChanged(CWnd*) { Default(); }
BOOL CWnd::OnNcActivate(BOOL) { return static_cast<BOOL>(Default()); }
BOOL CWnd::OnCopyData(CWnd*, COPYDATASTRUCT*) { return static_cast<BOOL>(Default()); }
void CWnd::OnParentNotify(UINT, LPARAM) { Default(); }
void CWnd::OnSysColorChange() { Default(); }
