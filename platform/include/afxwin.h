// The framework's window layer: command targets and message maps, windows with their handle
// maps, dialogs and data exchange, control and menu wrappers, threads and the application.
//
// Strings: non-virtual members take both widths (or are inline and follow the module's own
// UNICODE setting). Virtual members that take strings or text records use the ANSI forms, the
// width the framework's programs are compiled in.
#pragma once
#include <afx.h>
#include <afxgdi.h>
#include <afxres.h>
#include <commctrl.h>

// The framework's windows and controls declare Create with parameters of their own, hiding
// the base class's virtual Create, as the framework does on Windows.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"

// A tool that is no button: its tip does not wait for a press to end.
#ifndef TTF_NOTBUTTON
#define TTF_NOTBUTTON 0x80000000
#endif

// Declared ahead so that the map types, the handler signatures and the class members below can
// name these classes by pointer or reference before their definitions. Inline code can dereference
// one of them only after its full definition has been seen.
class CCmdUI;
class CWnd;
class CMenu;
class CDialog;
class CScrollBar;
class CDataExchange;
class CWinApp;
class CDocument;
class CFrameWnd;
class CView;
class CDocTemplate;
class CRecentFileList;
struct AFX_CMDHANDLERINFO;

// ---- Message maps ---------------------------------------------------------------------------

class CCmdTarget;
// The common type under which a handler is stored in a map, whatever its real parameters are. A
// stored pointer has to be cast back to the type its signature stands for before it is called;
// calling it as it is would pass the wrong arguments.
typedef void (CCmdTarget::*AFX_PMSG)();
// The same for handlers that belong to windows. A pointer to a CWnd member is a different type
// from one to a CCmdTarget member, so a window handler has to go back through a CWnd type before
// the call.
typedef void (CWnd::*AFX_PMSGW)();

// How a handler is called: its parameters and what its result means.
enum AfxSig : UINT_PTR {
    // Zero is kept for the entry that ends a map, so no handler signature may take this value. New
    // signatures go after the existing ones: vv is 1, bv is 2 and so on, and a changed order would
    // alter the numbers compiled into the maps of every module built with this header.
    AfxSig_end = 0,
    AfxSig_vv,        // void ()
    AfxSig_bv,        // BOOL ()
    AfxSig_wv,        // UINT ()
    AfxSig_vw,        // void (UINT): command ranges
    AfxSig_bw,        // BOOL (UINT): extended commands
    // The handler receives the CCmdUI and no separate id. ON_UPDATE_COMMAND_UI_RANGE uses this
    // signature as well, so a handler for a range reads m_nID from the object to learn which
    // command is being asked about.
    AfxSig_cmdui,     // void (CCmdUI*)
    AfxSig_cmduiw,    // void (CCmdUI*, UINT): update ranges
    AfxSig_notify,    // void (NMHDR*, LRESULT*)
    AfxSig_notifyw,   // void (UINT, NMHDR*, LRESULT*)
    AfxSig_bnotify,   // BOOL (NMHDR*, LRESULT*)
    // The general form: the handler gets both message parameters undecoded and its return value is
    // the message's result. ON_MESSAGE and ON_THREAD_MESSAGE both use it, though the class of the
    // handler differs.
    AfxSig_lwl,       // LRESULT (WPARAM, LPARAM)
    AfxSig_is,        // int (LPCREATESTRUCT)
    AfxSig_vwii,      // void (UINT, int, int)
    AfxSig_vii,       // void (int, int)
    AfxSig_vwp,       // void (UINT, CPoint)
    AfxSig_vwww,      // void (UINT, UINT, UINT)
    AfxSig_bD,        // BOOL (CDC*)
    AfxSig_hDWw,      // HBRUSH (CDC*, CWnd*, UINT)
    AfxSig_hDw,       // HBRUSH (CDC*, UINT): reflected colours
    AfxSig_vwwW,      // void (UINT, UINT, CScrollBar*)
    AfxSig_vww,       // void (UINT, UINT)
    AfxSig_vW,        // void (CWnd*)
    AfxSig_vwWb,      // void (UINT, CWnd*, BOOL)
    AfxSig_vwl,       // void (UINT, LPARAM)
    // Separate from the plain UINT form because a timer id is as wide as a pointer; passing it as
    // a UINT would cut off its upper half on a 64-bit system.
    AfxSig_vt,        // void (UINT_PTR)
    AfxSig_vMwb,      // void (CMenu*, UINT, BOOL)
    AfxSig_iWww,      // int (CWnd*, UINT, UINT)
    AfxSig_bWww,      // BOOL (CWnd*, UINT, UINT)
    // One signature serves several record types, such as MINMAXINFO, WINDOWPOS and DRAWITEMSTRUCT,
    // because the handler just receives the address in lParam. The record's type is checked in the
    // ON_WM_ macro, where the handler is cast, and is forgotten afterwards.
    AfxSig_vs,        // void (pointer to a record)
    AfxSig_bs,        // BOOL (pointer to a record)
    AfxSig_vis,       // void (int, pointer to a record)
    AfxSig_vbw,       // void (BOOL, UINT)
    AfxSig_vb,        // void (BOOL)
    AfxSig_bb,        // BOOL (BOOL)
    AfxSig_vWp,       // void (CWnd*, CPoint)
    AfxSig_wp,        // UINT (CPoint)
    AfxSig_bWs,       // BOOL (CWnd*, pointer to a record)
    AfxSig_vwwh,      // void (UINT, UINT, HMENU)
    AfxSig_vbh,       // void (BOOL, DWORD)
};

// One row of a message map. For example ON_CONTROL_RANGE(EN_CHANGE, 100, 109, OnEdit) stores
// WM_COMMAND, EN_CHANGE, 100, 109, AfxSig_vw and the handler, and so covers ten controls. A row
// for a single control has the same id in nID and nLastID; rows for plain window messages leave
// the code and both ids at 0.
struct AFX_MSGMAP_ENTRY {
    UINT nMessage;  // window message, or WM_COMMAND / WM_NOTIFY (plus the reflection base)
    UINT nCode;     // notification code
    UINT nID;       // control id (first of a range)
    UINT nLastID;   // last id of a range
    // Two kinds of value share this field, which is why it is as wide as a pointer. The message
    // number 0xC000 in nMessage tells that an address is stored here; such a row has no room for a
    // signature, so its handler must have the AfxSig_lwl form.
    UINT_PTR nSig;  // AfxSig (for registered messages: the address of the message number)
    AFX_PMSG pfn;
};

// Links a class's rows to those of its base class. The link is a function and not the address of
// the base map, so a base class in another library can be named in a constant initialiser, and its
// map is reached when the function is called.
struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// Added to a message number when a parent hands a control's message back to the control, so that
// the control can map it apart from the same message sent by its own children. WM_NOTIFY (0x004E)
// becomes 0xBC4E and WM_COMMAND (0x0111) becomes 0xBD11. Messages up to 0x03FF stay below 0xC000,
// where registered messages begin.
#define WM_REFLECT_BASE 0xBC00
#ifndef WM_CTLCOLOR
// The system sends a separate message for each kind of control, from 0x0132 to 0x0138. They have
// to be brought to this one number before a map is searched; the handler learns the kind from its
// UINT parameter.
#define WM_CTLCOLOR 0x0019  // every WM_CTLCOLOR* message, in message maps
#endif
// This is the same value as BN_CLICKED, so ON_COMMAND(5, f) and ON_BN_CLICKED(5, f) produce equal
// rows. A button and a menu item that share an id therefore reach the same handler.
#define CN_COMMAND 0
// A full 32-bit value, 0xFFFFFFFF. Codes in ON_NOTIFY rows are cut to 16 bits, so a notification
// code of -1 is stored as 0x0000FFFF and is not taken for an update request.
#define CN_UPDATE_COMMAND_UI ((UINT)(-1))
#define CN_EVENT ((UINT)(-2))
// The framework's own messages. Their numbers lie below WM_USER (0x0400), so they do not collide
// with the messages that window classes define for themselves from WM_USER upwards.
#define WM_QUERYAFXWNDPROC 0x0360
#define WM_SIZEPARENT 0x0361
#define WM_SETMESSAGESTRING 0x0362
#define WM_IDLEUPDATECMDUI 0x0363
#define WM_INITIALUPDATE 0x0364
#define WM_COMMANDHELP 0x0365
#define WM_HELPHITTEST 0x0366
#define WM_EXITHELPMODE 0x0367
#define WM_RECALCPARENT 0x0368
#define WM_SIZECHILD 0x0369
#define WM_KICKIDLE 0x036A
#define WM_QUERYCENTERWND 0x036B
#define WM_FLOATSTATUS 0x036D
#define WM_ACTIVATETOPLEVEL 0x036E

// Bundles the two pointers that a notification handler takes, so that they can travel through the
// single pExtra argument of OnCmdMsg. The handler writes its answer through pResult; the header
// belongs to the sender and is valid for the length of the call.
struct AFX_NOTIFY {
    LRESULT* pResult;
    NMHDR* pNMHDR;
};

#define afx_msg

// Ends in a protected section, so members declared after it are protected until another access
// label follows. A class that uses it must also have a BEGIN_MESSAGE_MAP block in one source file,
// or the two functions stay undefined at link time.
#define DECLARE_MESSAGE_MAP()                                                                  \
  protected:                                                                                   \
    static const AFX_MSGMAP* PASCAL GetThisMessageMap();                                       \
    const AFX_MSGMAP* GetMessageMap() const override;

// The map is built inside a function of the class, so that ThisClass names it for the entries.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                 \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); }          \
    const AFX_MSGMAP* PASCAL theClass::GetThisMessageMap() {                                   \
        typedef theClass ThisClass [[maybe_unused]];                                           \
        typedef baseClass TheBaseClass;                                                        \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {
// Closes the array that BEGIN_MESSAGE_MAP opened, with an all-zero row as its end marker because
// the map carries no count. The rows and the map are function statics, so the returned address
// stays valid while the module is loaded. The two macros work only as a pair, as the first leaves
// a function body open.
#define END_MESSAGE_MAP()                                                                      \
    {0, 0, 0, 0, AfxSig_end, nullptr}                                                          \
    }                                                                                          \
    ;                                                                                          \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                        \
    }

// The inner static_cast makes the compiler check the handler's parameters and result, and picks
// the right one among overloads; the outer cast then drops the type. With the outer cast alone, a
// handler with wrong parameters would compile and be called with arguments it does not expect.
#define AFX_PMSG_CAST(type, pfn) reinterpret_cast<AFX_PMSG>(static_cast<type>(pfn))
// Expands just like AFX_PMSG_CAST. The type given to it is a CWnd member type, so a class that
// does not derive from CWnd fails to compile when it maps a window message.
#define AFX_PMSGW_CAST(type, pfn) reinterpret_cast<AFX_PMSG>(static_cast<type>(pfn))

// The id is cut to 16 bits, the width in which WM_COMMAND carries it. An id written as -1 is thus
// stored as 0xFFFF and matches what arrives in the message.
#define ON_COMMAND(id, fn) {WM_COMMAND, CN_COMMAND, (WORD)(id), (WORD)(id), AfxSig_vv, AFX_PMSG_CAST(void (CCmdTarget::*)(), &ThisClass::fn)},
// The handler is given the id and answers whether it took the command. On FALSE the search goes on
// to other targets, which a handler mapped with ON_COMMAND cannot ask for because it returns
// nothing.
#define ON_COMMAND_EX(id, fn) {WM_COMMAND, CN_COMMAND, (WORD)(id), (WORD)(id), AfxSig_bw, AFX_PMSG_CAST(BOOL (CCmdTarget::*)(UINT), &ThisClass::fn)},
#define ON_COMMAND_EX_RANGE(id, idLast, fn) {WM_COMMAND, CN_COMMAND, (WORD)(id), (WORD)(idLast), AfxSig_bw, AFX_PMSG_CAST(BOOL (CCmdTarget::*)(UINT), &ThisClass::fn)},
#define ON_COMMAND_RANGE(id, idLast, fn) {WM_COMMAND, CN_COMMAND, (WORD)(id), (WORD)(idLast), AfxSig_vw, AFX_PMSG_CAST(void (CCmdTarget::*)(UINT), &ThisClass::fn)},
#define ON_UPDATE_COMMAND_UI(id, fn) {WM_COMMAND, CN_UPDATE_COMMAND_UI, (WORD)(id), (WORD)(id), AfxSig_cmdui, AFX_PMSG_CAST(void (CCmdTarget::*)(CCmdUI*), &ThisClass::fn)},
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, fn) {WM_COMMAND, CN_UPDATE_COMMAND_UI, (WORD)(id), (WORD)(idLast), AfxSig_cmdui, AFX_PMSG_CAST(void (CCmdTarget::*)(CCmdUI*), &ThisClass::fn)},
// Notification codes of the common controls are negative and are cut to 16 bits here. NM_CLICK,
// which is -2, is stored as 0xFFFE, so the code being looked up has to be cut the same way before
// the two are compared.
#define ON_NOTIFY(code, id, fn) {WM_NOTIFY, (WORD)(int)(code), (WORD)(id), (WORD)(id), AfxSig_notify, AFX_PMSG_CAST(void (CCmdTarget::*)(NMHDR*, LRESULT*), &ThisClass::fn)},
#define ON_NOTIFY_RANGE(code, id, idLast, fn) {WM_NOTIFY, (WORD)(int)(code), (WORD)(id), (WORD)(idLast), AfxSig_notifyw, AFX_PMSG_CAST(void (CCmdTarget::*)(UINT, NMHDR*, LRESULT*), &ThisClass::fn)},
// A row in the control's own class, for a notification its parent received. Both ids are 0, since
// the control is itself the sender and there is nothing to tell apart.
#define ON_NOTIFY_REFLECT(code, fn) {WM_NOTIFY + WM_REFLECT_BASE, (WORD)(int)(code), 0, 0, AfxSig_notify, AFX_PMSG_CAST(void (CCmdTarget::*)(NMHDR*, LRESULT*), &ThisClass::fn)},
// The handler's BOOL decides whether the parent still gets the notification: TRUE ends it at the
// control, FALSE lets the parent's map have it too. The form without EX keeps it at the control.
#define ON_NOTIFY_REFLECT_EX(code, fn) {WM_NOTIFY + WM_REFLECT_BASE, (WORD)(int)(code), 0, 0, AfxSig_bnotify, AFX_PMSG_CAST(BOOL (CCmdTarget::*)(NMHDR*, LRESULT*), &ThisClass::fn)},
#define ON_CONTROL(code, id, fn) {WM_COMMAND, (WORD)(code), (WORD)(id), (WORD)(id), AfxSig_vv, AFX_PMSG_CAST(void (CCmdTarget::*)(), &ThisClass::fn)},
#define ON_CONTROL_RANGE(code, id, idLast, fn) {WM_COMMAND, (WORD)(code), (WORD)(id), (WORD)(idLast), AfxSig_vw, AFX_PMSG_CAST(void (CCmdTarget::*)(UINT), &ThisClass::fn)},
#define ON_CONTROL_REFLECT(code, fn) {WM_COMMAND + WM_REFLECT_BASE, (WORD)(code), 0, 0, AfxSig_vv, AFX_PMSG_CAST(void (CCmdTarget::*)(), &ThisClass::fn)},
#define ON_CONTROL_REFLECT_EX(code, fn) {WM_COMMAND + WM_REFLECT_BASE, (WORD)(code), 0, 0, AfxSig_bv, AFX_PMSG_CAST(BOOL (CCmdTarget::*)(), &ThisClass::fn)},
#define ON_MESSAGE(message, fn) {(UINT)(message), 0, 0, 0, AfxSig_lwl, AFX_PMSGW_CAST(LRESULT (CWnd::*)(WPARAM, LPARAM), &ThisClass::fn)},
// The number of a registered message is known only at run time, so the row stores the address of
// the variable that holds it. The variable must be a UINT that outlives the map, and it must have
// its value from RegisterWindowMessage before a message is looked up. The C-style cast accepts a
// variable of another type without complaint.
#define ON_REGISTERED_MESSAGE(var, fn) {0xC000, 0, 0, 0, (UINT_PTR)(UINT*)(&var), AFX_PMSGW_CAST(LRESULT (CWnd::*)(WPARAM, LPARAM), &ThisClass::fn)},
// Built on a CCmdTarget member type, because CWinThread is a command target and not a window;
// ON_MESSAGE would not compile in a thread class.
#define ON_THREAD_MESSAGE(message, fn) {(UINT)(message), 0, 0, 0, AfxSig_lwl, AFX_PMSG_CAST(LRESULT (CCmdTarget::*)(WPARAM, LPARAM), &ThisClass::fn)},

// These short forms fix the code and leave the row to ON_CONTROL, so their handlers take no
// arguments and return nothing. A handler that serves several controls and needs to know which one
// sent the message has to be mapped with ON_CONTROL_RANGE.
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_BN_SETFOCUS(id, fn) ON_CONTROL(BN_SETFOCUS, id, fn)
#define ON_BN_KILLFOCUS(id, fn) ON_CONTROL(BN_KILLFOCUS, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_UPDATE(id, fn) ON_CONTROL(EN_UPDATE, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_EN_MAXTEXT(id, fn) ON_CONTROL(EN_MAXTEXT, id, fn)
#define ON_EN_HSCROLL(id, fn) ON_CONTROL(EN_HSCROLL, id, fn)
#define ON_EN_VSCROLL(id, fn) ON_CONTROL(EN_VSCROLL, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_DBLCLK(id, fn) ON_CONTROL(CBN_DBLCLK, id, fn)
#define ON_CBN_SETFOCUS(id, fn) ON_CONTROL(CBN_SETFOCUS, id, fn)
#define ON_CBN_KILLFOCUS(id, fn) ON_CONTROL(CBN_KILLFOCUS, id, fn)
#define ON_CBN_EDITCHANGE(id, fn) ON_CONTROL(CBN_EDITCHANGE, id, fn)
#define ON_CBN_EDITUPDATE(id, fn) ON_CONTROL(CBN_EDITUPDATE, id, fn)
#define ON_CBN_DROPDOWN(id, fn) ON_CONTROL(CBN_DROPDOWN, id, fn)
#define ON_CBN_CLOSEUP(id, fn) ON_CONTROL(CBN_CLOSEUP, id, fn)
#define ON_CBN_SELENDOK(id, fn) ON_CONTROL(CBN_SELENDOK, id, fn)
#define ON_CBN_SELENDCANCEL(id, fn) ON_CONTROL(CBN_SELENDCANCEL, id, fn)
// LBN_SELCHANGE and CBN_SELCHANGE have the same value, 1, so the rows for a list box and for a
// combo box differ just by the control's id. Using the macro of the other control type would
// compile and also match.
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
#define ON_LBN_SETFOCUS(id, fn) ON_CONTROL(LBN_SETFOCUS, id, fn)
#define ON_LBN_KILLFOCUS(id, fn) ON_CONTROL(LBN_KILLFOCUS, id, fn)
#define ON_LBN_SELCANCEL(id, fn) ON_CONTROL(LBN_SELCANCEL, id, fn)
#define ON_STN_CLICKED(id, fn) ON_CONTROL(STN_CLICKED, id, fn)
#define ON_STN_DBLCLK(id, fn) ON_CONTROL(STN_DBLCLK, id, fn)

// The handler's name is fixed by each macro that uses this one. If a class maps ON_WM_SIZE without
// writing an OnSize, the name finds CWnd::OnSize and the row calls the default handling. The
// reflected forms name methods that CWnd does not have, such as CtlColor, so there the class or a
// base of it must supply one.
#define AFX_WM(msg, sig, type, fn) {msg, 0, 0, 0, sig, AFX_PMSGW_CAST(type, &ThisClass::fn)},
// The handler's result goes back to the system: 0 lets the creation go on and -1 makes it destroy
// the window, so that the create call fails.
#define ON_WM_CREATE() AFX_WM(WM_CREATE, AfxSig_is, int (CWnd::*)(LPCREATESTRUCT), OnCreate)
#define ON_WM_DESTROY() AFX_WM(WM_DESTROY, AfxSig_vv, void (CWnd::*)(), OnDestroy)
#define ON_WM_NCDESTROY() AFX_WM(WM_NCDESTROY, AfxSig_vv, void (CWnd::*)(), OnNcDestroy)
#define ON_WM_CLOSE() AFX_WM(WM_CLOSE, AfxSig_vv, void (CWnd::*)(), OnClose)
#define ON_WM_PAINT() AFX_WM(WM_PAINT, AfxSig_vv, void (CWnd::*)(), OnPaint)
#define ON_WM_SIZE() AFX_WM(WM_SIZE, AfxSig_vwii, void (CWnd::*)(UINT, int, int), OnSize)
#define ON_WM_MOVE() AFX_WM(WM_MOVE, AfxSig_vii, void (CWnd::*)(int, int), OnMove)
#define ON_WM_TIMER() AFX_WM(WM_TIMER, AfxSig_vt, void (CWnd::*)(UINT_PTR), OnTimer)
#define ON_WM_SETFOCUS() AFX_WM(WM_SETFOCUS, AfxSig_vW, void (CWnd::*)(CWnd*), OnSetFocus)
#define ON_WM_KILLFOCUS() AFX_WM(WM_KILLFOCUS, AfxSig_vW, void (CWnd::*)(CWnd*), OnKillFocus)
#define ON_WM_ACTIVATE() AFX_WM(WM_ACTIVATE, AfxSig_vwWb, void (CWnd::*)(UINT, CWnd*, BOOL), OnActivate)
#define ON_WM_ACTIVATEAPP() AFX_WM(WM_ACTIVATEAPP, AfxSig_vbh, void (CWnd::*)(BOOL, DWORD), OnActivateApp)
#define ON_WM_SHOWWINDOW() AFX_WM(WM_SHOWWINDOW, AfxSig_vbw, void (CWnd::*)(BOOL, UINT), OnShowWindow)
#define ON_WM_ENABLE() AFX_WM(WM_ENABLE, AfxSig_vb, void (CWnd::*)(BOOL), OnEnable)
#define ON_WM_SYSCOMMAND() AFX_WM(WM_SYSCOMMAND, AfxSig_vwl, void (CWnd::*)(UINT, LPARAM), OnSysCommand)
#define ON_WM_INITMENUPOPUP() AFX_WM(WM_INITMENUPOPUP, AfxSig_vMwb, void (CWnd::*)(CMenu*, UINT, BOOL), OnInitMenuPopup)
// The menu is passed as a raw handle, where ON_WM_INITMENUPOPUP passes a CMenu pointer. The handle
// can be null, for instance when the menu has just closed.
#define ON_WM_MENUSELECT() AFX_WM(WM_MENUSELECT, AfxSig_vwwh, void (CWnd::*)(UINT, UINT, HMENU), OnMenuSelect)
#define ON_WM_LBUTTONDOWN() AFX_WM(WM_LBUTTONDOWN, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnLButtonDown)
#define ON_WM_LBUTTONUP() AFX_WM(WM_LBUTTONUP, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() AFX_WM(WM_LBUTTONDBLCLK, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() AFX_WM(WM_RBUTTONDOWN, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnRButtonDown)
#define ON_WM_RBUTTONUP() AFX_WM(WM_RBUTTONUP, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnRButtonUp)
#define ON_WM_RBUTTONDBLCLK() AFX_WM(WM_RBUTTONDBLCLK, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnRButtonDblClk)
#define ON_WM_MBUTTONDOWN() AFX_WM(WM_MBUTTONDOWN, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnMButtonDown)
#define ON_WM_MOUSEMOVE() AFX_WM(WM_MOUSEMOVE, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnMouseMove)
// Has the same signature as the client-area mouse messages, but the UINT is a hit-test code
// instead of key flags and the point is in screen coordinates.
#define ON_WM_NCLBUTTONDOWN() AFX_WM(WM_NCLBUTTONDOWN, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnNcLButtonDown)
#define ON_WM_NCLBUTTONDBLCLK() AFX_WM(WM_NCLBUTTONDBLCLK, AfxSig_vwp, void (CWnd::*)(UINT, CPoint), OnNcLButtonDblClk)
#define ON_WM_KEYDOWN() AFX_WM(WM_KEYDOWN, AfxSig_vwww, void (CWnd::*)(UINT, UINT, UINT), OnKeyDown)
#define ON_WM_KEYUP() AFX_WM(WM_KEYUP, AfxSig_vwww, void (CWnd::*)(UINT, UINT, UINT), OnKeyUp)
#define ON_WM_CHAR() AFX_WM(WM_CHAR, AfxSig_vwww, void (CWnd::*)(UINT, UINT, UINT), OnChar)
#define ON_WM_SYSKEYDOWN() AFX_WM(WM_SYSKEYDOWN, AfxSig_vwww, void (CWnd::*)(UINT, UINT, UINT), OnSysKeyDown)
#define ON_WM_SYSCHAR() AFX_WM(WM_SYSCHAR, AfxSig_vwww, void (CWnd::*)(UINT, UINT, UINT), OnSysChar)
// The last argument is the scroll bar control that sent the message. It is null when the bar is
// part of the window itself, so a handler has to test it before use.
#define ON_WM_HSCROLL() AFX_WM(WM_HSCROLL, AfxSig_vwwW, void (CWnd::*)(UINT, UINT, CScrollBar*), OnHScroll)
#define ON_WM_VSCROLL() AFX_WM(WM_VSCROLL, AfxSig_vwwW, void (CWnd::*)(UINT, UINT, CScrollBar*), OnVScroll)
// The reflected form has no scroll bar argument, because the handler runs in the control that was
// scrolled. The same holds for the reflected drawing and colour messages, which leave out the
// control or its id.
#define ON_WM_HSCROLL_REFLECT() AFX_WM(WM_HSCROLL + WM_REFLECT_BASE, AfxSig_vww, void (CWnd::*)(UINT, UINT), HScroll)
#define ON_WM_VSCROLL_REFLECT() AFX_WM(WM_VSCROLL + WM_REFLECT_BASE, AfxSig_vww, void (CWnd::*)(UINT, UINT), VScroll)
#define ON_WM_ERASEBKGND() AFX_WM(WM_ERASEBKGND, AfxSig_bD, BOOL (CWnd::*)(CDC*), OnEraseBkgnd)
// The handler returns the brush for the control's background. The brush has to outlive the call,
// because the system paints with it after the handler has returned and does not delete it.
#define ON_WM_CTLCOLOR() AFX_WM(WM_CTLCOLOR, AfxSig_hDWw, HBRUSH (CWnd::*)(CDC*, CWnd*, UINT), OnCtlColor)
// Lets a control choose its own colours. A null brush means that the control has no wish, and the
// question goes on to the parent's OnCtlColor.
#define ON_WM_CTLCOLOR_REFLECT() AFX_WM(WM_CTLCOLOR + WM_REFLECT_BASE, AfxSig_hDw, HBRUSH (CWnd::*)(CDC*, UINT), CtlColor)
#define ON_WM_DRAWITEM() AFX_WM(WM_DRAWITEM, AfxSig_vis, void (CWnd::*)(int, LPDRAWITEMSTRUCT), OnDrawItem)
#define ON_WM_MEASUREITEM() AFX_WM(WM_MEASUREITEM, AfxSig_vis, void (CWnd::*)(int, LPMEASUREITEMSTRUCT), OnMeasureItem)
#define ON_WM_DRAWITEM_REFLECT() AFX_WM(WM_DRAWITEM + WM_REFLECT_BASE, AfxSig_vs, void (CWnd::*)(LPDRAWITEMSTRUCT), DrawItem)
#define ON_WM_MEASUREITEM_REFLECT() AFX_WM(WM_MEASUREITEM + WM_REFLECT_BASE, AfxSig_vs, void (CWnd::*)(LPMEASUREITEMSTRUCT), MeasureItem)
#define ON_WM_SETCURSOR() AFX_WM(WM_SETCURSOR, AfxSig_bWww, BOOL (CWnd::*)(CWnd*, UINT, UINT), OnSetCursor)
#define ON_WM_MOUSEACTIVATE() AFX_WM(WM_MOUSEACTIVATE, AfxSig_iWww, int (CWnd::*)(CWnd*, UINT, UINT), OnMouseActivate)
#define ON_WM_GETMINMAXINFO() AFX_WM(WM_GETMINMAXINFO, AfxSig_vs, void (CWnd::*)(MINMAXINFO*), OnGetMinMaxInfo)
#define ON_WM_WINDOWPOSCHANGING() AFX_WM(WM_WINDOWPOSCHANGING, AfxSig_vs, void (CWnd::*)(WINDOWPOS*), OnWindowPosChanging)
#define ON_WM_WINDOWPOSCHANGED() AFX_WM(WM_WINDOWPOSCHANGED, AfxSig_vs, void (CWnd::*)(WINDOWPOS*), OnWindowPosChanged)
#define ON_WM_CONTEXTMENU() AFX_WM(WM_CONTEXTMENU, AfxSig_vWp, void (CWnd::*)(CWnd*, CPoint), OnContextMenu)
#define ON_WM_QUERYNEWPALETTE() AFX_WM(WM_QUERYNEWPALETTE, AfxSig_bv, BOOL (CWnd::*)(), OnQueryNewPalette)
#define ON_WM_PALETTECHANGED() AFX_WM(WM_PALETTECHANGED, AfxSig_vW, void (CWnd::*)(CWnd*), OnPaletteChanged)
#define ON_WM_PALETTEISCHANGING() AFX_WM(WM_PALETTEISCHANGING, AfxSig_vW, void (CWnd::*)(CWnd*), OnPaletteIsChanging)
#define ON_WM_HELPINFO() AFX_WM(WM_HELP, AfxSig_bs, BOOL (CWnd::*)(HELPINFO*), OnHelpInfo)
// The point is in screen coordinates, and the result is one of the HT codes. The system uses that
// code to choose between client and non-client mouse messages, so a changed answer also changes
// which mouse handlers run.
#define ON_WM_NCHITTEST() AFX_WM(WM_NCHITTEST, AfxSig_wp, UINT (CWnd::*)(CPoint), OnNcHitTest)
#define ON_WM_GETDLGCODE() AFX_WM(WM_GETDLGCODE, AfxSig_wv, UINT (CWnd::*)(), OnGetDlgCode)
#define ON_WM_CANCELMODE() AFX_WM(WM_CANCELMODE, AfxSig_vv, void (CWnd::*)(), OnCancelMode)
#define ON_WM_CAPTURECHANGED() AFX_WM(WM_CAPTURECHANGED, AfxSig_vW, void (CWnd::*)(CWnd*), OnCaptureChanged)
#define ON_WM_NCACTIVATE() AFX_WM(WM_NCACTIVATE, AfxSig_bb, BOOL (CWnd::*)(BOOL), OnNcActivate)
#define ON_WM_COPYDATA() AFX_WM(WM_COPYDATA, AfxSig_bWs, BOOL (CWnd::*)(CWnd*, COPYDATASTRUCT*), OnCopyData)
#define ON_WM_PARENTNOTIFY() AFX_WM(WM_PARENTNOTIFY, AfxSig_vwl, void (CWnd::*)(UINT, LPARAM), OnParentNotify)
#define ON_WM_SYSCOLORCHANGE() AFX_WM(WM_SYSCOLORCHANGE, AfxSig_vv, void (CWnd::*)(), OnSysColorChange)

// ---- Command targets ------------------------------------------------------------------------

class AFX_API CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
  public:
    CCmdTarget();
    ~CCmdTarget() override;
    // Finds and calls the handler of a command (or its update, or a notification) in this
    // target's message map; true when one took it.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);
    // Begin and End have to be paired, since nested calls are counted and the normal cursor comes
    // back when the last one ends. CWaitCursor does the pairing by scope, also when an exception
    // leaves the block.
    void BeginWaitCursor();
    void EndWaitCursor();
    void RestoreWaitCursor();

    // Written out by hand because this class is the root of the chain: there is no base method to
    // override, so DECLARE_MESSAGE_MAP, with its override, cannot be used here. These two are also
    // public, where the macro makes them protected.
    static const AFX_MSGMAP* PASCAL GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;

  protected:
    // Calls the handler of one map entry for a command, its update or a notification.
    static BOOL PASCAL DispatchCmdMsg(CCmdTarget* target, UINT nID, int nCode, AFX_PMSG pfn, void* pExtra,
                                      UINT_PTR nSig, AFX_CMDHANDLERINFO* pHandlerInfo);
};

// Given to OnCmdMsg when the caller wants to know who would handle a command without running the
// handler: the target and its method are written here instead of being called. A null pointer asks
// for the real call.
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget;
    AFX_PMSG pmf;
};

// The state of one command's user interface (a menu item, a bar button, a pane) as its update
// handler sets it.
class AFX_API CCmdUI {
  public:
    CCmdUI();
    virtual ~CCmdUI() = default;
    // Besides changing the item, a call records in m_bEnableChanged that the handler has decided.
    // DoUpdate looks at that flag, so an override has to set it too. The setters are virtual so
    // that bars and status panes can show the state in their own way.
    virtual void Enable(BOOL on = TRUE);
    virtual void SetCheck(int check = 1);  // 0, 1, or 2 for indeterminate
    // Marks the item as one of a group, with a bullet in place of a check mark in a menu. It
    // changes this one item, so the update handlers of the others have to clear theirs.
    virtual void SetRadio(BOOL on = TRUE);
    virtual void SetText(LPCSTR text);
    // Converts and calls the virtual ANSI form, so an override of that one also serves wide
    // callers. The converted string is gone when this call returns; an override that needs the
    // text later has to copy it.
    void SetText(LPCWSTR text) { SetText(CStringA(text).GetString()); }
    // Set by an update handler to say that it did not settle the matter, so the search for a
    // handler goes on as if this one had not been found.
    void ContinueRouting() { m_bContinueRouting = TRUE; }
    // Asks the target's update handler; with none, disables the item when asked to (menus of
    // frames disable commands that nobody handles).
    BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);

    // The command being updated, and below it its position. Whoever walks over a menu or bar sets
    // m_nIndex for each item and m_nIndexMax once, and calls DoUpdate in between; a handler that
    // inserts or removes items has to adjust both or the walk goes wrong.
    UINT m_nID;
    UINT m_nIndex;
    // Set when the item is in a menu and null otherwise; m_pOther then names the window that shows
    // the command. A handler that changes a menu directly must test this first, because the same
    // handler also runs for a toolbar button with the same id.
    CMenu* m_pMenu;
    CMenu* m_pSubMenu;
    CMenu* m_pParentMenu;
    CWnd* m_pOther;
    BOOL m_bEnableChanged;
    BOOL m_bContinueRouting;
    UINT m_nIndexMax;
};

// ---- Menus ----------------------------------------------------------------------------------

class AFX_API CMenu : public CObject {
    DECLARE_DYNCREATE(CMenu)
  public:
    CMenu() = default;
    ~CMenu() override;
    HMENU m_hMenu = nullptr;
    operator HMENU() const { return m_hMenu; }
    // Reads the member directly, so it needs an existing object; "safe" means that an object
    // without a menu gives null.
    HMENU GetSafeHmenu() const { return m_hMenu; }

    // Can give back a temporary wrapper, which DeleteTempMap later removes. Keep the HMENU, not
    // the pointer, when a menu is needed after the current message.
    static CMenu* PASCAL FromHandle(HMENU h);
    static void PASCAL DeleteTempMap();
    BOOL Attach(HMENU h);
    HMENU Detach();
    // If the system cannot make the menu, Attach gets a null handle, and its result is what the
    // caller sees. The object should hold no menu at this point, since the new handle takes the
    // place of the old one.
    BOOL CreateMenu() { return Attach(::CreateMenu()); }
    BOOL CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
    // From the current resource module.
    BOOL LoadMenu(LPCSTR name) { return Attach(::LoadMenuA(AfxGetResourceHandle(), name)); }
    BOOL LoadMenu(LPCWSTR name) { return Attach(::LoadMenuW(AfxGetResourceHandle(), name)); }
    BOOL LoadMenu(UINT id) { return LoadMenu(MAKEINTRESOURCEA(id)); }
    BOOL DestroyMenu();

    // The meaning of item follows the flags: text for MF_STRING, nothing for MF_SEPARATOR. Only
    // the ANSI form has default arguments, so AppendMenu(MF_SEPARATOR) has a single match. Writing
    // out nullptr for the text would fit both widths equally well and not compile.
    BOOL AppendMenu(UINT flags, UINT_PTR id = 0, LPCSTR item = nullptr) { return ::AppendMenuA(m_hMenu, flags, id, item); }
    BOOL AppendMenu(UINT flags, UINT_PTR id, LPCWSTR item) { return ::AppendMenuW(m_hMenu, flags, id, item); }
    BOOL InsertMenu(UINT pos, UINT flags, UINT_PTR id = 0, LPCSTR item = nullptr) { return ::InsertMenuA(m_hMenu, pos, flags, id, item); }
    BOOL InsertMenu(UINT pos, UINT flags, UINT_PTR id, LPCWSTR item) { return ::InsertMenuW(m_hMenu, pos, flags, id, item); }
    BOOL ModifyMenu(UINT pos, UINT flags, UINT_PTR id = 0, LPCSTR item = nullptr) { return ::ModifyMenuA(m_hMenu, pos, flags, id, item); }
    BOOL ModifyMenu(UINT pos, UINT flags, UINT_PTR id, LPCWSTR item) { return ::ModifyMenuW(m_hMenu, pos, flags, id, item); }
    // Deleting an item that opens a submenu destroys the submenu as well. RemoveMenu takes the
    // item out and leaves the submenu alive, so its handle must then be destroyed or used
    // elsewhere by the caller.
    BOOL DeleteMenu(UINT pos, UINT flags) { return ::DeleteMenu(m_hMenu, pos, flags); }
    BOOL RemoveMenu(UINT pos, UINT flags) { return ::RemoveMenu(m_hMenu, pos, flags); }
    UINT EnableMenuItem(UINT id, UINT enable) { return ::EnableMenuItem(m_hMenu, id, enable); }
    UINT CheckMenuItem(UINT id, UINT check) { return ::CheckMenuItem(m_hMenu, id, check); }
    BOOL CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags) {
        return ::CheckMenuRadioItem(m_hMenu, first, last, item, flags);
    }
    // The system reports failure as -1, which becomes 0xFFFFFFFF here. A loop bounded by this
    // value needs a valid menu.
    UINT GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
    // Gives 0xFFFFFFFF for an item that opens a submenu and 0 for a separator, so both values have
    // to be ruled out before the result is treated as a command.
    UINT GetMenuItemID(int pos) const { return ::GetMenuItemID(m_hMenu, pos); }
    UINT GetMenuState(UINT id, UINT flags) const { return ::GetMenuState(m_hMenu, id, flags); }
    int GetMenuString(UINT id, LPSTR text, int max, UINT flags) const { return ::GetMenuStringA(m_hMenu, id, text, max, flags); }
    int GetMenuString(UINT id, LPWSTR text, int max, UINT flags) const { return ::GetMenuStringW(m_hMenu, id, text, max, flags); }
    // The buffer takes 255 characters and the terminator, so longer text is cut. The buffer starts
    // as zeros, which leaves the string empty if the item does not exist; the returned length is 0
    // in that case too.
    int GetMenuString(UINT id, CString& text, UINT flags) const {
        TCHAR buffer[256] = {};
        int n = GetMenuString(id, buffer, 256, flags);
        text = buffer;
        return n;
    }
    CMenu* GetSubMenu(int pos) const { return FromHandle(::GetSubMenu(m_hMenu, pos)); }
    BOOL SetDefaultItem(UINT item, BOOL byPos = FALSE) { return ::SetMenuDefaultItem(m_hMenu, item, byPos); }
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* wnd, LPCRECT rect = nullptr);
};

// ---- Windows --------------------------------------------------------------------------------

class AFX_API CWnd : public CCmdTarget {
    DECLARE_DYNCREATE(CWnd)
  public:
    CWnd();
    ~CWnd() override;

    // Null until a window is created or attached, and null again once it is gone. The C++ object
    // and the window have separate lives, so a pointer to the object does not prove that there is
    // a window.
    HWND m_hWnd = nullptr;
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }
    // Compares windows and not objects: a temporary and a permanent wrapper of one handle are
    // equal, and so are two objects that have no window.
    bool operator==(const CWnd& w) const { return m_hWnd == w.m_hWnd; }

    // Handle maps: the permanent object of a window in the current module, or a temporary one
    // that lives until the application is next idle.
    static CWnd* PASCAL FromHandle(HWND h);
    // Gives null instead of making a temporary object when the window has none of its own. Use it
    // to find out whether the framework's code stands behind a handle, or before a cast to a
    // derived class.
    static CWnd* PASCAL FromHandlePermanent(HWND h);
    static void PASCAL DeleteTempMap();
    // Enters the pair of handle and object in the permanent map; Detach takes it out and gives
    // back the handle with the window still alive. Attaching does not change the window's
    // procedure, so messages reach this object only after SubclassWindow.
    BOOL Attach(HWND h);
    HWND Detach();
    // Attaches the object and puts the framework's procedure in front of the window's own, which
    // is kept for messages that no handler takes. The window must not already have a permanent
    // object. UnsubclassWindow reverses both steps.
    BOOL SubclassWindow(HWND h);
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    HWND UnsubclassWindow();

    // For a child window, idOrMenu holds the control id; for other windows it is a menu handle,
    // with null for the class's menu. This ANSI form is the virtual one, and the overloads that
    // follow it lead here.
    virtual BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                          int cx, int cy, HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
    BOOL CreateEx(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int cx, int cy,
                  HWND parent, HMENU idOrMenu, LPVOID param = nullptr) {
        return CreateEx(exStyle, CStringA(className).GetString(), CStringA(windowName).GetString(), style, x, y,
                        cx, cy, parent, idOrMenu, param);
    }
    // Turns the edges into position and size: a rectangle of 10, 20, 110, 50 gives x 10, y 20,
    // width 100 and height 30. The id is widened to pointer size before it is passed as a menu
    // handle.
    BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& r, CWnd* parent,
                  UINT id, LPVOID param = nullptr) {
        return CreateEx(exStyle, className, windowName, style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                        parent ? parent->m_hWnd : nullptr, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
    }
    virtual BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& r, CWnd* parent, UINT id,
                        struct CCreateContext* context = nullptr);
    // A null class name is handed on as null, while a null window name becomes an empty string.
    // The converted strings live until the end of the whole return statement, so the pointer taken
    // inside the conditional is still good during the call.
    BOOL Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& r, CWnd* parent, UINT id) {
        return Create(className ? CStringA(className).GetString() : nullptr, CStringA(windowName).GetString(),
                      style, r, parent, id, nullptr);
    }
    virtual BOOL DestroyWindow();

    // Called before the window exists, so m_hWnd cannot be used here. Changes to the record decide
    // the class, style and size of the new window; FALSE gives up the creation.
    virtual BOOL PreCreateWindow(CREATESTRUCTA& cs);
    virtual void PreSubclassWindow();
    // The last call for a window, when the handle is already gone. An object made with new and
    // tied to its window's life can delete itself here; doing so in an earlier handler would leave
    // the framework using a dead object.
    virtual void PostNcDestroy();
    // The start of a message's way through the object. It asks OnWndMsg, which searches the map,
    // and passes what is not handled to DefWindowProc. An override sees each message before the
    // map does and has to call the base for those it does not want.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The return value tells whether the message was handled, and the answer for the sender goes
    // through pResult. The two must not be mixed up: a handled message can well have the result 0.
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_COMMAND and WM_NOTIFY come here and to OnNotify, where the id and code are unpacked and
    // the search becomes one for a command. That lets other targets than this window take part
    // through OnCmdMsg.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // The control's side of reflection: a parent passes on what a child sent it, and TRUE means
    // the control dealt with it. The control classes override this to reach their DrawItem and
    // related methods.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // Sees a message before it is translated and dispatched. TRUE means the message is used up,
    // and then no window procedure gets it.
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual void CalcWindowRect(LPRECT rect, UINT adjust = 0);
    // The loop of a modal window runs while this is true. EndModalLoop stores the result and makes
    // it false; the loop ends when it next looks, not within that call.
    virtual BOOL ContinueModal();
    virtual void EndModalLoop(int result);
    virtual WNDPROC* GetSuperWndProcAddr();
    virtual void WinHelp(DWORD_PTR data, UINT cmd = HELP_CONTEXT);
    // Tool tips: the tool under a point (a child window by default; -1 for none), filled into
    // the record with its text or LPSTR_TEXTCALLBACK (a text made with malloc is freed after use).
    virtual INT_PTR OnToolHitTest(CPoint point, TOOLINFOA* toolInfo) const;
    BOOL EnableToolTips(BOOL enable = TRUE);
    // Offers a mouse message to this window's tool tips (the framework's message loops do).
    void FilterToolTipMessage(MSG* pMsg);

    // The current message's default processing (the window's original procedure).
    LRESULT Default();
    // Looks for a row under the message number plus WM_REFLECT_BASE, so OnChildNotify can offer a
    // parent's message to the map of the control itself.
    BOOL ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    // Static, because a child handle need not have an object. Works on the message being handled
    // at the moment, so it must be called from inside the parent's handling of that message.
    static BOOL PASCAL ReflectLastMsg(HWND child, LRESULT* pResult = nullptr);
    // Starts at the window the message is for and goes up through its parents to stop, offering
    // the message to PreTranslateMessage of those that have an object. The first TRUE ends the
    // walk, so a child can use up a key before its dialog or frame sees it.
    static BOOL PASCAL WalkPreTranslateTree(HWND stop, MSG* pMsg);
    static const MSG* PASCAL GetCurrentMessage();
    // Gets (save) or puts (load) the dialog's data through DoDataExchange; a validation
    // failure has already been reported and answers false.
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    // Lays out the control bars with ids first..last (each takes its edge) and gives the rest
    // to the child leftOver.
    void RepositionBars(UINT first, UINT last, UINT leftOver, UINT flags = 0, LPRECT rectParam = nullptr,
                        LPCRECT clientRect = nullptr, BOOL stretch = TRUE);
    // With reposQuery nothing is moved and the space that would be left comes back in rectParam.
    // With reposExtra rectParam is an input: its edges are taken off the room given to the last
    // child.
    enum RepositionFlags { reposDefault = 0, reposQuery = 1, reposExtra = 2 };
    void SendMessageToDescendants(UINT message, WPARAM wParam = 0, LPARAM lParam = 0, BOOL deep = TRUE,
                                  BOOL onlyPermanent = FALSE);
    // The result can be a temporary wrapper and is then good for the current message only; this is
    // so for the other methods here that go through FromHandle. To keep a control as an object,
    // use DDX_Control or SubclassDlgItem.
    CWnd* GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
    void GetDlgItem(int id, HWND* h) const { *h = ::GetDlgItem(m_hWnd, id); }
    CWnd* GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
    CWnd* GetOwner() const;
    // Stores the owner's handle, not the pointer, so a temporary wrapper can be passed. This is
    // the framework's own notion of an owner, used for routing; the system's owner window stays as
    // it is.
    void SetOwner(CWnd* owner) { m_hWndOwner = owner ? owner->m_hWnd : nullptr; }
    CWnd* GetTopLevelParent() const;
    CWnd* GetParentFrame() const;
    CFrameWnd* GetTopLevelFrame() const;
    static CWnd* PASCAL GetSafeOwner(CWnd* parent = nullptr, HWND* topLevel = nullptr);
    CWnd* GetWindow(UINT cmd) const { return FromHandle(::GetWindow(m_hWnd, cmd)); }
    CWnd* GetTopWindow() const { return FromHandle(::GetTopWindow(m_hWnd)); }
    CWnd* GetNextWindow(UINT flag = GW_HWNDNEXT) const { return FromHandle(::GetWindow(m_hWnd, flag)); }
    // A null parent makes the desktop the parent. The child and popup style bits are not changed
    // by this, so they have to be changed apart when a child becomes a top-level window or the
    // reverse.
    CWnd* SetParent(CWnd* parent) { return FromHandle(::SetParent(m_hWnd, parent ? parent->m_hWnd : nullptr)); }
    CWnd* GetDescendantWindow(int id, BOOL onlyPermanent = FALSE) const;
    CWnd* GetLastActivePopup() const { return FromHandle(::GetLastActivePopup(m_hWnd)); }
    BOOL IsChild(const CWnd* w) const { return ::IsChild(m_hWnd, w->m_hWnd); }
    virtual BOOL IsFrameWnd() const;

    static CWnd* PASCAL GetFocus() { return FromHandle(::GetFocus()); }
    CWnd* SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
    static CWnd* PASCAL GetActiveWindow() { return FromHandle(::GetActiveWindow()); }
    CWnd* SetActiveWindow() { return FromHandle(::SetActiveWindow(m_hWnd)); }
    static CWnd* PASCAL GetForegroundWindow() { return FromHandle(::GetForegroundWindow()); }
    BOOL SetForegroundWindow() { return ::SetForegroundWindow(m_hWnd); }
    static CWnd* PASCAL GetCapture() { return FromHandle(::GetCapture()); }
    CWnd* SetCapture() { return FromHandle(::SetCapture(m_hWnd)); }
    static CWnd* PASCAL GetDesktopWindow() { return FromHandle(::GetDesktopWindow()); }
    static CWnd* PASCAL WindowFromPoint(POINT p) { return FromHandle(::WindowFromPoint(p)); }
    static CWnd* PASCAL FindWindow(LPCSTR cls, LPCSTR name) { return FromHandle(::FindWindowA(cls, name)); }

    // Uses the ANSI entry point whatever the module's width, so text in lParam has to be ANSI. The
    // control wrappers below use the global SendMessage for messages with text, because that
    // follows the module's width and matches their LPCTSTR arguments.
    LRESULT SendMessage(UINT m, WPARAM w = 0, LPARAM l = 0) const { return ::SendMessageA(m_hWnd, m, w, l); }
    BOOL PostMessage(UINT m, WPARAM w = 0, LPARAM l = 0) const { return ::PostMessageA(m_hWnd, m, w, l); }
    LRESULT SendDlgItemMessage(int id, UINT m, WPARAM w = 0, LPARAM l = 0) const {
        return ::SendDlgItemMessageA(m_hWnd, id, m, w, l);
    }

    DWORD GetStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_STYLE)); }
    DWORD GetExStyle() const { return static_cast<DWORD>(::GetWindowLongA(m_hWnd, GWL_EXSTYLE)); }
    BOOL ModifyStyle(DWORD remove, DWORD add, UINT swpFlags = 0) { return ModifyStyle(m_hWnd, remove, add, swpFlags); }
    BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags = 0) { return ModifyStyleEx(m_hWnd, remove, add, swpFlags); }
    // Clears the bits of remove and then sets those of add, so a bit in both ends up set. Nothing
    // is written, and FALSE is the answer, when the style would stay the same. Nonzero swpFlags
    // also make the window redo its frame, without which a new border does not show.
    static BOOL PASCAL ModifyStyle(HWND h, DWORD remove, DWORD add, UINT swpFlags);
    static BOOL PASCAL ModifyStyleEx(HWND h, DWORD remove, DWORD add, UINT swpFlags);
    int GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
    int SetDlgCtrlID(int id) { return static_cast<int>(::SetWindowLongA(m_hWnd, GWL_ID, id)); }

    void SetWindowText(LPCTSTR text) { ::SetWindowText(m_hWnd, text); }
    int GetWindowText(LPTSTR text, int max) const { return ::GetWindowText(m_hWnd, text, max); }
    // The length does not count the terminator: for "Hello" n is 5, the buffer has room for 6
    // characters and 6 is passed as its size. ReleaseBuffer then measures the text again, because
    // the system may report a length greater than what it copies.
    void GetWindowText(CString& text) const {
        int n = ::GetWindowTextLength(m_hWnd);
        ::GetWindowText(m_hWnd, text.GetBufferSetLength(n), n + 1);
        text.ReleaseBuffer();
    }
    int GetWindowTextLength() const { return ::GetWindowTextLength(m_hWnd); }
    void SetDlgItemText(int id, LPCTSTR text) { ::SetDlgItemText(m_hWnd, id, text); }
    int GetDlgItemText(int id, LPTSTR text, int max) const { return static_cast<int>(::GetDlgItemText(m_hWnd, id, text, max)); }
    // Asks the control itself for its length, so the text is not cut at some fixed size. A missing
    // control gives an empty string and 0, which looks the same as an empty control.
    int GetDlgItemText(int id, CString& text) const {
        HWND item = ::GetDlgItem(m_hWnd, id);
        if (!item) {
            text.Empty();
            return 0;
        }
        int n = ::GetWindowTextLength(item);
        ::GetWindowText(item, text.GetBufferSetLength(n), n + 1);
        text.ReleaseBuffer();
        return text.GetLength();
    }
    void SetDlgItemInt(int id, UINT value, BOOL isSigned = TRUE) { ::SetDlgItemInt(m_hWnd, id, value, isSigned); }
    // A value of 0 can be a real entry or a failed conversion; pass ok to tell them apart. A
    // negative number is read properly only with isSigned, and comes back as a UINT that the
    // caller casts to int.
    UINT GetDlgItemInt(int id, BOOL* ok = nullptr, BOOL isSigned = TRUE) const {
        return ::GetDlgItemInt(m_hWnd, id, ok, isSigned);
    }
    void CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
    void CheckRadioButton(int first, int last, int check) { ::CheckRadioButton(m_hWnd, first, last, check); }
    UINT IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
    int GetCheckedRadioButton(int first, int last);
    // The window keeps the font's handle and does not own it, so the font must live as long as the
    // window uses it. A null font selects the system font.
    void SetFont(CFont* font, BOOL redraw = TRUE) {
        SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw);
    }
    CFont* GetFont() const { return CFont::FromHandle(reinterpret_cast<HFONT>(SendMessage(WM_GETFONT))); }
    HICON SetIcon(HICON icon, BOOL big) {
        return reinterpret_cast<HICON>(SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
    }
    CMenu* GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }
    BOOL SetMenu(CMenu* menu) { return ::SetMenu(m_hWnd, menu ? menu->m_hMenu : nullptr); }
    void DrawMenuBar() { ::DrawMenuBar(m_hWnd); }
    // With revert set, the system puts back its standard menu and returns null, so the result is
    // of use only when revert is FALSE.
    CMenu* GetSystemMenu(BOOL revert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert)); }

    BOOL ShowWindow(int cmd) { return ::ShowWindow(m_hWnd, cmd); }
    BOOL IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    BOOL EnableWindow(BOOL enable = TRUE) { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsIconic() const { return ::IsIconic(m_hWnd); }
    BOOL IsZoomed() const { return ::IsZoomed(m_hWnd); }
    void MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE) { ::MoveWindow(m_hWnd, x, y, w, h, repaint); }
    void MoveWindow(LPCRECT r, BOOL repaint = TRUE) { MoveWindow(r->left, r->top, r->right - r->left, r->bottom - r->top, repaint); }
    BOOL SetWindowPos(const CWnd* after, int x, int y, int cx, int cy, UINT flags) {
        // The four marker objects are recognised by their addresses, because they stand for places
        // in the order and not for windows. A null pointer gives the same value as HWND_TOP, so it
        // raises the window unless the flags contain SWP_NOZORDER.
        HWND insert = after == &wndTop ? HWND_TOP : after == &wndBottom ? HWND_BOTTOM
                    : after == &wndTopMost ? HWND_TOPMOST : after == &wndNoTopMost ? HWND_NOTOPMOST
                    : after ? after->m_hWnd : nullptr;
        return ::SetWindowPos(m_hWnd, insert, x, y, cx, cy, flags);
    }
    void BringWindowToTop() { ::BringWindowToTop(m_hWnd); }
    void GetWindowRect(LPRECT r) const { ::GetWindowRect(m_hWnd, r); }
    void GetClientRect(LPRECT r) const { ::GetClientRect(m_hWnd, r); }
    void ClientToScreen(LPPOINT p) const { ::ClientToScreen(m_hWnd, p); }
    // Treats the rectangle as two points, left/top and right/bottom, and converts one after the
    // other; the four fields lie in just that order. With a client area at 100, 50 on the screen,
    // 0, 0, 20, 10 becomes 100, 50, 120, 60.
    void ClientToScreen(LPRECT r) const {
        ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(r));
        ::ClientToScreen(m_hWnd, reinterpret_cast<LPPOINT>(r) + 1);
    }
    void ScreenToClient(LPPOINT p) const { ::ScreenToClient(m_hWnd, p); }
    void ScreenToClient(LPRECT r) const {
        ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(r));
        ::ScreenToClient(m_hWnd, reinterpret_cast<LPPOINT>(r) + 1);
    }
    // A null target means screen coordinates.
    void MapWindowPoints(CWnd* to, LPPOINT p, UINT n) const { ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, p, n); }
    // Passes both corners in a single call with a count of 2. The system takes that as a rectangle
    // and keeps left and right in order when one of the windows is mirrored, which separate calls
    // would not do.
    void MapWindowPoints(CWnd* to, LPRECT r) const { ::MapWindowPoints(m_hWnd, to ? to->m_hWnd : nullptr, reinterpret_cast<LPPOINT>(r), 2); }
    // The caller has to set the record's length field before this call, because it is passed to
    // the system as it is.
    BOOL GetWindowPlacement(WINDOWPLACEMENT* wp) const { return ::GetWindowPlacement(m_hWnd, wp); }
    BOOL SetWindowPlacement(const WINDOWPLACEMENT* wp) { return ::SetWindowPlacement(m_hWnd, wp); }
    void CenterWindow(CWnd* alternateOwner = nullptr);

    void Invalidate(BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, nullptr, erase); }
    void InvalidateRect(LPCRECT r, BOOL erase = TRUE) { ::InvalidateRect(m_hWnd, r, erase); }
    void InvalidateRgn(CRgn* rgn, BOOL erase = TRUE) { ::InvalidateRgn(m_hWnd, rgn ? HRGN(*rgn) : nullptr, erase); }
    void ValidateRect(LPCRECT r) { ::ValidateRect(m_hWnd, r); }
    void UpdateWindow() { ::UpdateWindow(m_hWnd); }
    // By default the repaint happens before the call returns, where Invalidate merely marks the
    // area for a later WM_PAINT. With neither rectangle nor region the whole client area is meant.
    BOOL RedrawWindow(LPCRECT r = nullptr, CRgn* rgn = nullptr, UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE) {
        return ::RedrawWindow(m_hWnd, r, rgn ? HRGN(*rgn) : nullptr, flags);
    }
    // Each device context taken here or by GetWindowDC has to be given back with ReleaseDC of the
    // same window. Dropping the CDC pointer does not do that, as it is just a wrapper from the
    // handle map.
    CDC* GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
    CDC* GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
    int ReleaseDC(CDC* dc) { return ::ReleaseDC(m_hWnd, dc ? dc->m_hDC : nullptr); }
    // For use while WM_PAINT is handled, with EndPaint called on the same record afterwards. It
    // marks the area as painted; a paint handler that skips it and the default handling gets
    // WM_PAINT again without end.
    CDC* BeginPaint(LPPAINTSTRUCT ps) { return CDC::FromHandle(::BeginPaint(m_hWnd, ps)); }
    void EndPaint(LPPAINTSTRUCT ps) { ::EndPaint(m_hWnd, ps); }
    void ScrollWindow(int dx, int dy, LPCRECT scroll = nullptr, LPCRECT clip = nullptr) {
        ::ScrollWindow(m_hWnd, dx, dy, scroll, clip);
    }
    // Without a procedure the timer arrives as WM_TIMER, that is in OnTimer. Setting an id that is
    // in use on this window replaces the running timer.
    UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) { return ::SetTimer(m_hWnd, id, elapse, proc); }
    BOOL KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, bar, pos, redraw); }
    int GetScrollPos(int bar) const { return ::GetScrollPos(m_hWnd, bar); }
    void SetScrollRange(int bar, int minPos, int maxPos, BOOL redraw = TRUE) { ::SetScrollRange(m_hWnd, bar, minPos, maxPos, redraw); }
    BOOL SetScrollInfo(int bar, LPSCROLLINFO info, BOOL redraw = TRUE) { return ::SetScrollInfo(m_hWnd, bar, info, redraw); }
    // Fills in the size and the mask, so the caller may pass an uninitialised record. Fields that
    // the mask leaves out are not written and must not be read afterwards.
    BOOL GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask = SIF_ALL) {
        info->cbSize = sizeof(SCROLLINFO);
        info->fMask = mask;
        return ::GetScrollInfo(m_hWnd, bar, info);
    }
    void ShowScrollBar(UINT bar, BOOL show = TRUE) { ::ShowScrollBar(m_hWnd, bar, show); }
    // Captioned with the application's name unless told otherwise.
    int MessageBox(LPCTSTR text, LPCTSTR caption = nullptr, UINT type = MB_OK) {
        // The local copy keeps the caption alive during the call. If the application has no name
        // either, null is passed and the system uses its own default caption.
        CString title = caption ? CString(caption) : CString(AfxGetAppName());
        return ::MessageBox(m_hWnd, text, title.IsEmpty() ? nullptr : title.GetString(), type);
    }
    // Switches a single extended style bit: TRUE removes nothing and adds it, FALSE removes it and
    // adds nothing.
    void DragAcceptFiles(BOOL accept = TRUE) { ModifyStyleEx(accept ? 0 : WS_EX_ACCEPTFILES, accept ? WS_EX_ACCEPTFILES : 0); }
    BOOL IsDialogMessage(LPMSG msg) { return ::IsDialogMessageA(m_hWnd, msg); }
    // Moving the focus by message lets the dialog also update its default button and select the
    // text of an edit control, which a bare SetFocus leaves out. A wParam of 0 means forward and 1
    // backward; in GotoDlgCtrl the last argument 1 says that wParam is a window handle.
    void NextDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
    void PrevDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
    void GotoDlgCtrl(CWnd* ctrl) { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(ctrl->m_hWnd), 1); }

    // Default handlers of the mapped messages: each lets the window's original procedure
    // handle the current message.
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnDestroy();
    // The last message a window gets. The object is separated from its handle here and
    // PostNcDestroy follows, so an override does its own work first and calls the base last.
    afx_msg void OnNcDestroy();
    afx_msg void OnClose();
    afx_msg void OnPaint();
    // The defaults work on the message as it came in. Passing other values to the base version,
    // say a smaller cx, therefore changes nothing in what the window's own procedure sees.
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnMove(int x, int y);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnKillFocus(CWnd* next);
    afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
    afx_msg void OnActivateApp(BOOL active, DWORD thread);
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnEnable(BOOL enable);
    // The system uses the low four bits of the id for itself, so compare (id & 0xFFF0) with the
    // SC_ constants. Ids not recognised go to the base, or the window can no longer be moved or
    // closed.
    afx_msg void OnSysCommand(UINT id, LPARAM lParam);
    afx_msg void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
    afx_msg void OnMenuSelect(UINT item, UINT flags, HMENU menu);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnRButtonUp(UINT flags, CPoint point);
    afx_msg void OnRButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnMButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnNcLButtonDown(UINT hit, CPoint point);
    afx_msg void OnNcLButtonDblClk(UINT hit, CPoint point);
    afx_msg void OnKeyDown(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnKeyUp(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnSysKeyDown(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnSysChar(UINT ch, UINT repeat, UINT flags);
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
    afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT item);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
    afx_msg int OnMouseActivate(CWnd* top, UINT hit, UINT message);
    // The record is filled in before the call and is changed in place. It can arrive before
    // WM_CREATE, so an override cannot count on what OnCreate sets up.
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnWindowPosChanging(WINDOWPOS* pos);
    afx_msg void OnWindowPosChanged(WINDOWPOS* pos);
    afx_msg void OnContextMenu(CWnd* wnd, CPoint point);
    afx_msg BOOL OnQueryNewPalette();
    afx_msg void OnPaletteChanged(CWnd* focus);
    afx_msg void OnPaletteIsChanging(CWnd* realize);
    afx_msg BOOL OnHelpInfo(HELPINFO* info);
    afx_msg UINT OnNcHitTest(CPoint point);
    afx_msg UINT OnGetDlgCode();
    afx_msg void OnCancelMode();
    afx_msg void OnCaptureChanged(CWnd* wnd);
    afx_msg BOOL OnNcActivate(BOOL active);
    afx_msg BOOL OnCopyData(CWnd* wnd, COPYDATASTRUCT* data);
    afx_msg void OnParentNotify(UINT message, LPARAM lParam);
    afx_msg void OnSysColorChange();

    // Place markers for SetWindowPos, where their addresses are compared. A copy of one would have
    // another address and be taken for an ordinary window.
    static const CWnd wndTop, wndBottom, wndTopMost, wndNoTopMost;

    DECLARE_MESSAGE_MAP()

  protected:
    // Used for messages that no handler takes. Subclassing fills it with the procedure that was in
    // place, which is how a control keeps its normal behaviour behind the framework's handlers.
    WNDPROC m_pfnSuper = nullptr;  // the window's procedure before the framework's
    HWND m_hWndOwner = nullptr;
    // The value for the caller of a modal loop: EndModalLoop leaves it here before the loop stops,
    // so it outlasts the end of the loop.
    int m_nModalResult = 0;
    int m_nFlags = 0;

    friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
};

// The one procedure shared by the framework's windows. It finds the object for the handle in the
// permanent map and calls its WindowProc; exceptions have to be caught on this side, because the
// system's code between sender and receiver cannot be unwound.
AFX_API LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
// A window class for the framework's windows with these settings ("Afx:..."), registered once.
AFX_API LPCSTR AFXAPI AfxRegisterWndClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                                          HICON icon = nullptr);
AFX_API CWnd* AFXAPI AfxGetMainWnd();
// An exception that reached a window procedure: reported and deleted, never passed on to the
// window system.
AFX_API LRESULT AFXAPI AfxProcessWndProcException(CException* e, const MSG* msg);

// ---- Dialogs and data exchange --------------------------------------------------------------

class AFX_API CDataExchange {
  public:
    CDataExchange(CWnd* dlg, BOOL saveAndValidate);
    // The direction: TRUE moves data from the controls into the variables and checks it, FALSE
    // fills the controls from the variables. The same DoDataExchange serves both, so code in it
    // that belongs to one direction has to test this.
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    // Set by PrepareCtrl and PrepareEditCtrl and read by Fail. It is what connects a failed check
    // with a control, since the DDV functions get no id.
    HWND m_hWndLastControl = nullptr;
    // Tells Fail whether the last control was an edit control, so that its text can be selected
    // for retyping in addition to getting the focus.
    BOOL m_bEditLastControl = FALSE;

    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id);
    // Puts the focus back on the control last prepared and ends the exchange (the user was
    // told why by a message box).
    [[noreturn]] void Fail();
};

// Ties a CWnd member to the control by subclassing it, the first time the exchange runs; later
// runs find it attached and leave it. The member must not be used before that, as its handle is
// still null.
AFX_API void AFXAPI DDX_Control(CDataExchange* pDX, int id, CWnd& control);
// The type of the variable picks the overload and with it the parsing and the format. Text that is
// no number is reported and ends the exchange by Fail, so variables that come later in
// DoDataExchange keep their old values.
AFX_API void AFXAPI DDX_Text(CDataExchange* pDX, int id, int& value);
AFX_API void AFXAPI DDX_Text(CDataExchange* pDX, int id, UINT& value);
AFX_API void AFXAPI DDX_Text(CDataExchange* pDX, int id, short& value);
// Handles a BYTE as a small number: the text "65" gives the value 65, not the characters. Values
// outside 0 to 255 are refused.
AFX_API void AFXAPI DDX_Text(CDataExchange* pDX, int id, BYTE& value);
AFX_API void AFXAPI DDX_Text(CDataExchange* pDX, int id, float& value);
AFX_API void AFXAPI DDX_Text(CDataExchange* pDX, int id, double& value);
AFX_API void AFXAPI DDX_Text(CDataExchange* pDX, int id, CStringA& value);
AFX_API void AFXAPI DDX_Text(CDataExchange* pDX, int id, CStringW& value);
AFX_API void AFXAPI DDX_Check(CDataExchange* pDX, int id, int& value);
// The id is that of the first button of the group, and the value counts from 0: with the third
// button checked it is 2, with none it is -1. The group ends at the next control with WS_GROUP, so
// the tab order of the template matters.
AFX_API void AFXAPI DDX_Radio(CDataExchange* pDX, int id, int& value);
AFX_API void AFXAPI DDX_CBIndex(CDataExchange* pDX, int id, int& index);
AFX_API void AFXAPI DDX_LBIndex(CDataExchange* pDX, int id, int& index);
AFX_API void AFXAPI DDX_CBString(CDataExchange* pDX, int id, CStringA& value);
AFX_API void AFXAPI DDX_LBString(CDataExchange* pDX, int id, CStringA& value);
// A check has to come right after the DDX call for the same variable. With another DDX call
// between them, a failure would put the focus on the wrong control.
AFX_API void AFXAPI DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
AFX_API void AFXAPI DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
AFX_API void AFXAPI DDV_MinMaxLong(CDataExchange* pDX, LONG value, LONG minVal, LONG maxVal);
AFX_API void AFXAPI DDV_MinMaxDWord(CDataExchange* pDX, DWORD value, DWORD minVal, DWORD maxVal);
AFX_API void AFXAPI DDV_MinMaxByte(CDataExchange* pDX, BYTE value, BYTE minVal, BYTE maxVal);
AFX_API void AFXAPI DDV_MinMaxDouble(CDataExchange* pDX, double const& value, double minVal, double maxVal);
// In the loading direction it can also limit what the user may type, which again relies on the
// control prepared just before it.
AFX_API void AFXAPI DDV_MaxChars(CDataExchange* pDX, const CStringA& value, int maxChars);
AFX_API void AFXAPI DDV_MaxChars(CDataExchange* pDX, const CStringW& value, int maxChars);

class AFX_API CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
  public:
    CDialog();
    // The name is held as a pointer, so the string must live as long as the dialog may be created.
    // The wide constructor is different: it makes a converted copy inside the object.
    explicit CDialog(LPCSTR templateName, CWnd* parent = nullptr);
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    // A template named in the other width (a wide module's MAKEINTRESOURCE or name).
    explicit CDialog(LPCWSTR templateName, CWnd* parent = nullptr) : CDialog(static_cast<LPCSTR>(nullptr), parent) {
        SetTemplateName(templateName);
    }
    ~CDialog() override;

    // Modeless, from the current resource module.
    BOOL Create(LPCSTR templateName, CWnd* parent = nullptr);
    BOOL Create(UINT templateId, CWnd* parent = nullptr) { return Create(MAKEINTRESOURCEA(templateId), parent); }
    // Stores the name first and then creates from m_lpszTemplateName, which afterwards holds it in
    // the ANSI width or as a resource number.
    BOOL Create(LPCWSTR templateName, CWnd* parent = nullptr) {
        SetTemplateName(templateName);
        return Create(m_lpszTemplateName, parent);
    }
    void SetTemplateName(LPCWSTR templateName);
    BOOL CreateIndirect(LPCDLGTEMPLATE tmpl, CWnd* parent = nullptr);
    // Modal; -1 when the template is missing or the dialog could not be made.
    virtual INT_PTR DoModal();
    // Hands over a template in memory for a later DoModal. The template has to stay in place until
    // DoModal has used it, because the object holds a pointer.
    BOOL InitModalIndirect(LPCDLGTEMPLATE tmpl, CWnd* parent = nullptr);
    // Ends a modal dialog with the result that DoModal returns. The window is still there when
    // this call returns, so the calling handler should finish soon and not begin new work. A
    // modeless dialog is closed with DestroyWindow instead.
    void EndDialog(int result);
    void MapDialogRect(LPRECT r) const { ::MapDialogRect(m_hWnd, r); }
    void SetDefID(UINT id) { SendMessage(DM_SETDEFID, id); }
    // The id is in the low 16 bits and DC_HASDEFID in the high ones, when there is a default
    // button. For a default id of 1 the value is 0x534B0001, so take the low word before
    // comparing.
    DWORD GetDefID() const { return static_cast<DWORD>(SendMessage(DM_GETDEFID)); }
    void SetHelpID(UINT id) { m_nIDHelp = id; }

    // The controls exist at this point and the window is not yet shown. The base version runs the
    // first UpdateData(FALSE), so call it before touching members tied by DDX_Control. Return
    // FALSE after setting the focus yourself; TRUE lets the system set it to the first control.
    virtual BOOL OnInitDialog();
    virtual void OnSetFont(CFont* font);
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // Either a pointer to a name or a resource number made by MAKEINTRESOURCE. It cannot be read
    // as text without testing which one it is; for a wide name it points into m_strTemplateName,
    // so that string must not be changed alone.
    LPCSTR m_lpszTemplateName;
    UINT m_nIDHelp;
    LPCDLGTEMPLATE m_lpDialogTemplate = nullptr;
    CWnd* m_pParentWnd;
    CStringA m_strTemplateName;  // a template name given wide, kept for m_lpszTemplateName

  protected:
    // The default version takes in the data through UpdateData and ends the dialog only if that
    // succeeds. An override that needs the checked values calls UpdateData itself. A modeless
    // dialog must override this and OnCancel, because EndDialog does not destroy its window.
    virtual void OnOK();
    virtual void OnCancel();
    afx_msg LRESULT HandleInitDialog(WPARAM, LPARAM);
    afx_msg LRESULT OnCommandHelp(WPARAM, LPARAM);
    afx_msg LRESULT HandleSetFont(WPARAM, LPARAM);
    // Separates dialogs run by DoModal from those made by Create, whose window has a different way
    // to end.
    BOOL m_bModal = FALSE;

    DECLARE_MESSAGE_MAP()
};

// The procedure given to the system for dialogs. It follows the rules of a dialog procedure and
// not those of a window procedure: the result tells whether the message was handled.
AFX_API INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Controls of the window system ----------------------------------------------------------

class AFX_API CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
  public:
    // The base Create is named with its class because this method hides it. The default id 0xFFFF
    // is IDC_STATIC in 16 bits, meant for labels that are not looked up later.
    BOOL Create(LPCTSTR text, DWORD style, const RECT& r, CWnd* parent, UINT id = 0xFFFF) {
        return CWnd::Create(TEXT("STATIC"), text, style, r, parent, id);
    }
    // Returns the icon shown before, which the caller has to deal with; the control does not own
    // it. It hides the two-argument SetIcon of CWnd, which concerns the icon of a title bar.
    HICON SetIcon(HICON icon) { return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon))); }
    HICON GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETICON)); }
    HBITMAP SetBitmap(HBITMAP b) {
        return reinterpret_cast<HBITMAP>(SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(b)));
    }
};

class AFX_API CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
  public:
    BOOL Create(LPCTSTR text, DWORD style, const RECT& r, CWnd* parent, UINT id) {
        return CWnd::Create(TEXT("BUTTON"), text, style, r, parent, id);
    }
    // Holds the check state together with highlight and focus bits. Use GetCheck when only the
    // check matters, or a focused checkbox gives a value other than 0 and 1.
    UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
    void SetState(BOOL highlight) { SendMessage(BM_SETSTATE, highlight); }
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
    void SetCheck(int check) { SendMessage(BM_SETCHECK, check); }
    // Keeps the low byte, where the button's own style bits are, and drops the window styles:
    // 0x50010003 gives 3, which is BS_AUTOCHECKBOX.
    UINT GetButtonStyle() const { return GetStyle() & 0xFF; }
    void SetButtonStyle(UINT style, BOOL redraw = TRUE) { SendMessage(BM_SETSTYLE, style, redraw); }
    HBITMAP SetBitmap(HBITMAP b) {
        return reinterpret_cast<HBITMAP>(SendMessage(BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(b)));
    }
    HICON SetIcon(HICON i) { return reinterpret_cast<HICON>(SendMessage(BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(i))); }
    // Called for a button with the BS_OWNERDRAW style, which draws nothing by itself. WM_DRAWITEM
    // goes to the parent first and gets here by way of OnChildNotify.
    virtual void DrawItem(LPDRAWITEMSTRUCT item);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class AFX_API CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
  public:
    BOOL Create(DWORD style, const RECT& r, CWnd* parent, UINT id) { return CWnd::Create(TEXT("EDIT"), nullptr, style, r, parent, id); }
    BOOL CanUndo() const { return static_cast<BOOL>(SendMessage(EM_CANUNDO)); }
    int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
    BOOL GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
    void SetModify(BOOL modified = TRUE) { SendMessage(EM_SETMODIFY, modified); }
    // Packs start and end into 16 bits each, so it is of use for short texts only. The overload
    // with two references gets full 32-bit positions.
    DWORD GetSel() const { return static_cast<DWORD>(SendMessage(EM_GETSEL)); }
    void GetSel(int& start, int& end) const {
        // The message writes DWORDs through both pointers, so it gets local variables of exactly
        // that type and the values are converted afterwards.
        DWORD s = 0, e = 0;
        SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
        start = static_cast<int>(s), end = static_cast<int>(e);
    }
    // Setting the selection does not scroll, hence the second message, which brings the caret into
    // view. SetSel(0, -1) selects everything, and a start of -1 removes the selection.
    void SetSel(int start, int end, BOOL noScroll = FALSE) {
        SendMessage(EM_SETSEL, start, end);
        if (!noScroll) SendMessage(EM_SCROLLCARET);
    }
    void ReplaceSel(LPCTSTR text, BOOL canUndo = FALSE) {
        ::SendMessage(m_hWnd, EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text));
    }
    void SetReadOnly(BOOL readOnly = TRUE) { SendMessage(EM_SETREADONLY, readOnly); }
    // A limit of 0 means the largest the control allows, not an empty text. It restricts typing
    // and pasting; text set by the program can be longer.
    void LimitText(int chars = 0) { SendMessage(EM_LIMITTEXT, chars); }
    void SetLimitText(UINT chars) { SendMessage(EM_LIMITTEXT, chars); }
    UINT GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
    // The default -1 stands for the line with the caret, and in LineIndex as well. LineIndex is
    // the way back from a line number to its first character.
    int LineFromChar(int index = -1) const { return static_cast<int>(SendMessage(EM_LINEFROMCHAR, index)); }
    int LineIndex(int line = -1) const { return static_cast<int>(SendMessage(EM_LINEINDEX, line)); }
    int LineLength(int line = -1) const { return static_cast<int>(SendMessage(EM_LINELENGTH, line)); }
    // The message wants the horizontal amount first, so the two arguments change places here.
    void LineScroll(int lines, int chars = 0) { SendMessage(EM_LINESCROLL, chars, lines); }
    BOOL Undo() { return static_cast<BOOL>(SendMessage(EM_UNDO)); }
    void Clear() { SendMessage(WM_CLEAR); }
    void Copy() { SendMessage(WM_COPY); }
    void Cut() { SendMessage(WM_CUT); }
    void Paste() { SendMessage(WM_PASTE); }
    void SetPasswordChar(TCHAR ch) { SendMessage(EM_SETPASSWORDCHAR, ch); }
    // Both flags are given, so both margins are set; left goes in the low word. Margins of 4 and 6
    // are sent as 0x00060004.
    void SetMargins(UINT left, UINT right) { SendMessage(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(left, right)); }
};

class AFX_API CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)
  public:
    BOOL Create(DWORD style, const RECT& r, CWnd* parent, UINT id) { return CWnd::Create(TEXT("LISTBOX"), nullptr, style, r, parent, id); }
    // The list box answers errors with LB_ERR, which is -1, and the wrappers pass it on. An index
    // from one of these methods has to be tested before it is used in another.
    int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
    int SetCurSel(int i) { return static_cast<int>(SendMessage(LB_SETCURSEL, i)); }
    int GetSel(int i) const { return static_cast<int>(SendMessage(LB_GETSEL, i)); }
    // Meant for lists with multiple selection, where SetCurSel does not work. The message takes
    // the flag first and the index second; an index of -1 applies the flag to all entries.
    int SetSel(int i, BOOL select = TRUE) { return static_cast<int>(SendMessage(LB_SETSEL, select, i)); }
    int GetSelCount() const { return static_cast<int>(SendMessage(LB_GETSELCOUNT)); }
    int GetSelItems(int max, LPINT items) const { return static_cast<int>(SendMessage(LB_GETSELITEMS, max, reinterpret_cast<LPARAM>(items))); }
    int GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX)); }
    int SetTopIndex(int i) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, i)); }
    // The value belongs to the caller and means nothing to the list. A bad index gives all bits
    // set, which cannot be told from an entry that stores -1.
    DWORD_PTR GetItemData(int i) const { return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, i)); }
    int SetItemData(int i, DWORD_PTR data) { return static_cast<int>(SendMessage(LB_SETITEMDATA, i, static_cast<LPARAM>(data))); }
    void* GetItemDataPtr(int i) const { return reinterpret_cast<void*>(GetItemData(i)); }
    int SetItemDataPtr(int i, void* p) { return SetItemData(i, reinterpret_cast<DWORD_PTR>(p)); }
    int GetItemRect(int i, LPRECT r) const { return static_cast<int>(SendMessage(LB_GETITEMRECT, i, reinterpret_cast<LPARAM>(r))); }
    int GetText(int i, LPTSTR text) const { return static_cast<int>(::SendMessage(m_hWnd, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text))); }
    // Asks for the length first, because LB_GETTEXT gets no buffer size and writes as much as it
    // has. A bad index gives a negative length, and then the string is emptied and no buffer is
    // requested.
    void GetText(int i, CString& text) const {
        int n = GetTextLen(i);
        if (n < 0) {
            text.Empty();
            return;
        }
        GetText(i, text.GetBufferSetLength(n));
        text.ReleaseBuffer();
    }
    int GetTextLen(int i) const { return static_cast<int>(::SendMessage(m_hWnd, LB_GETTEXTLEN, i, 0)); }
    int GetItemHeight(int i) const { return static_cast<int>(SendMessage(LB_GETITEMHEIGHT, i)); }
    int SetItemHeight(int i, UINT h) { return static_cast<int>(SendMessage(LB_SETITEMHEIGHT, i, h)); }
    // Returns where the entry went. In a sorted list that need not be the end, so use this index
    // for SetItemData. InsertString ignores the sort order, and its index -1 appends.
    int AddString(LPCTSTR s) { return static_cast<int>(::SendMessage(m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s))); }
    // The entries behind the deleted one move up by one, so a loop that deletes should run from
    // the last index down.
    int DeleteString(UINT i) { return static_cast<int>(SendMessage(LB_DELETESTRING, i)); }
    int InsertString(int i, LPCTSTR s) { return static_cast<int>(::SendMessage(m_hWnd, LB_INSERTSTRING, i, reinterpret_cast<LPARAM>(s))); }
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    // The search begins after start and wraps round to the top, so -1 searches the whole list. It
    // matches the beginning of an entry: "ab" finds "abc". FindStringExact wants the whole entry;
    // neither minds upper or lower case.
    int FindString(int start, LPCTSTR s) const { return static_cast<int>(::SendMessage(m_hWnd, LB_FINDSTRING, start, reinterpret_cast<LPARAM>(s))); }
    int FindStringExact(int start, LPCTSTR s) const { return static_cast<int>(::SendMessage(m_hWnd, LB_FINDSTRINGEXACT, start, reinterpret_cast<LPARAM>(s))); }
    int SelectString(int start, LPCTSTR s) { return static_cast<int>(::SendMessage(m_hWnd, LB_SELECTSTRING, start, reinterpret_cast<LPARAM>(s))); }
    void SetHorizontalExtent(int cx) { SendMessage(LB_SETHORIZONTALEXTENT, cx); }
    // This and the next three serve lists with owner-draw styles and are called through
    // OnChildNotify. MeasureItem can be needed while the control is still being created, so a
    // control attached to an object later gets no such call from that time.
    virtual void DrawItem(LPDRAWITEMSTRUCT item);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT item);
    // Gives the order for a sorted owner-draw list without strings: negative, 0 or positive as the
    // first item comes before, with or after the second.
    virtual int CompareItem(LPCOMPAREITEMSTRUCT item);
    virtual void DeleteItem(LPDELETEITEMSTRUCT item);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class AFX_API CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
  public:
    BOOL Create(DWORD style, const RECT& r, CWnd* parent, UINT id) { return CWnd::Create(TEXT("COMBOBOX"), nullptr, style, r, parent, id); }
    int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
    // An index of -1 clears the selection. A change made by the program sends no CBN_SELCHANGE, so
    // code that depends on it has to be called separately.
    int SetCurSel(int i) { return static_cast<int>(SendMessage(CB_SETCURSEL, i)); }
    DWORD_PTR GetItemData(int i) const { return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, i)); }
    int SetItemData(int i, DWORD_PTR data) { return static_cast<int>(SendMessage(CB_SETITEMDATA, i, static_cast<LPARAM>(data))); }
    void* GetItemDataPtr(int i) const { return reinterpret_cast<void*>(GetItemData(i)); }
    int SetItemDataPtr(int i, void* p) { return SetItemData(i, reinterpret_cast<DWORD_PTR>(p)); }
    int GetLBText(int i, LPTSTR text) const { return static_cast<int>(::SendMessage(m_hWnd, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text))); }
    // Works like CListBox::GetText: the length decides the buffer, because the message itself has
    // no limit, and CB_ERR leaves an empty string.
    void GetLBText(int i, CString& text) const {
        int n = GetLBTextLen(i);
        if (n < 0) {
            text.Empty();
            return;
        }
        GetLBText(i, text.GetBufferSetLength(n));
        text.ReleaseBuffer();
    }
    int GetLBTextLen(int i) const { return static_cast<int>(::SendMessage(m_hWnd, CB_GETLBTEXTLEN, i, 0)); }
    int AddString(LPCTSTR s) { return static_cast<int>(::SendMessage(m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s))); }
    int DeleteString(UINT i) { return static_cast<int>(SendMessage(CB_DELETESTRING, i)); }
    int InsertString(int i, LPCTSTR s) { return static_cast<int>(::SendMessage(m_hWnd, CB_INSERTSTRING, i, reinterpret_cast<LPARAM>(s))); }
    void ResetContent() { SendMessage(CB_RESETCONTENT); }
    int FindString(int start, LPCTSTR s) const { return static_cast<int>(::SendMessage(m_hWnd, CB_FINDSTRING, start, reinterpret_cast<LPARAM>(s))); }
    int FindStringExact(int start, LPCTSTR s) const { return static_cast<int>(::SendMessage(m_hWnd, CB_FINDSTRINGEXACT, start, reinterpret_cast<LPARAM>(s))); }
    int SelectString(int start, LPCTSTR s) { return static_cast<int>(::SendMessage(m_hWnd, CB_SELECTSTRING, start, reinterpret_cast<LPARAM>(s))); }
    BOOL LimitText(int chars) { return static_cast<BOOL>(SendMessage(CB_LIMITTEXT, chars)); }
    DWORD GetEditSel() const { return static_cast<DWORD>(SendMessage(CB_GETEDITSEL)); }
    // Both positions travel in one lParam, start in the low word. SetEditSel(0, -1) sends
    // 0xFFFF0000 and selects all the text.
    BOOL SetEditSel(int start, int end) { return static_cast<BOOL>(SendMessage(CB_SETEDITSEL, 0, MAKELONG(start, end))); }
    void ShowDropDown(BOOL show = TRUE) { SendMessage(CB_SHOWDROPDOWN, show); }
    BOOL GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }
    // Index -1 means the selection field; other indexes mean the entries of the list. Unless the
    // heights vary by entry, index 0 sets them all.
    int SetItemHeight(int i, UINT h) { return static_cast<int>(SendMessage(CB_SETITEMHEIGHT, i, h)); }
    int GetItemHeight(int i) const { return static_cast<int>(SendMessage(CB_GETITEMHEIGHT, i)); }
    // The width is a minimum: the dropped list does not become narrower than the combo box itself.
    int SetDroppedWidth(UINT w) { return static_cast<int>(SendMessage(CB_SETDROPPEDWIDTH, w)); }
    // The owner-draw methods match those of CListBox. The index in the record can be -1 when the
    // box is empty, so it has to be tested before an entry is fetched.
    virtual void DrawItem(LPDRAWITEMSTRUCT item);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT item);
    virtual int CompareItem(LPCOMPAREITEMSTRUCT item);
    virtual void DeleteItem(LPDELETEITEMSTRUCT item);
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class AFX_API CScrollBar : public CWnd {
    DECLARE_DYNAMIC(CScrollBar)
  public:
    BOOL Create(DWORD style, const RECT& r, CWnd* parent, UINT id) { return CWnd::Create(TEXT("SCROLLBAR"), nullptr, style, r, parent, id); }
    // These methods fix the bar to SB_CTL, the scroll bar that is a window of its own. They hide
    // the CWnd methods of the same names, which take the bar as their first argument.
    int GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
    int SetScrollPos(int pos, BOOL redraw = TRUE) { return ::SetScrollPos(m_hWnd, SB_CTL, pos, redraw); }
    void GetScrollRange(LPINT minPos, LPINT maxPos) const { ::GetScrollRange(m_hWnd, SB_CTL, minPos, maxPos); }
    void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE) { ::SetScrollRange(m_hWnd, SB_CTL, minPos, maxPos, redraw); }
    BOOL SetScrollInfo(LPSCROLLINFO info, BOOL redraw = TRUE) { return ::SetScrollInfo(m_hWnd, SB_CTL, info, redraw); }
    // Sets size and mask as CWnd::GetScrollInfo does. Its positions have 32 bits, while the
    // position in a scroll message has 16, so read nTrackPos here when the range is large.
    BOOL GetScrollInfo(LPSCROLLINFO info, UINT mask = SIF_ALL) {
        info->cbSize = sizeof(SCROLLINFO);
        info->fMask = mask;
        return ::GetScrollInfo(m_hWnd, SB_CTL, info);
    }
    BOOL EnableScrollBar(UINT arrows = ESB_ENABLE_BOTH) { return ::EnableScrollBar(m_hWnd, SB_CTL, arrows); }
};

// ---- Threads and the application ------------------------------------------------------------

class AFX_API CWinThread : public CCmdTarget {
    DECLARE_DYNAMIC(CWinThread)
  public:
    CWinThread();
    ~CWinThread() override;

    // The window whose end means the end of the thread, and the one from which message filtering
    // and command routing start. Set it in InitInstance.
    CWnd* m_pMainWnd = nullptr;
    CWnd* m_pActiveWnd = nullptr;
    // When TRUE, the object deletes itself as its thread ends. A caller that wants to wait on
    // m_hThread or read the object later has to clear this before the thread can finish.
    BOOL m_bAutoDelete = TRUE;
    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    MSG m_msgCur{};

    // FALSE means that the thread is not to run: the message loop is skipped. ExitInstance gives
    // the exit code after a normal run.
    virtual BOOL InitInstance();
    virtual int ExitInstance();
    // The message loop: while the queue is empty it calls OnIdle with a rising count, otherwise
    // PumpMessage. It leaves when PumpMessage returns FALSE, which is the sign of WM_QUIT.
    virtual int Run();
    virtual BOOL PreTranslateMessage(MSG* pMsg);
    virtual BOOL PumpMessage();
    // TRUE asks for another call with count one higher, as long as no message waits. Long work has
    // to be cut into pieces by count, because the program does not react during a call. An
    // override calls the base, which updates the interface and clears temporary objects.
    virtual BOOL OnIdle(LONG count);
    // Tells whether idle work is due again after this message. Repeated mouse moves at one spot
    // would otherwise restart it over and over; the last position and message kept below serve to
    // recognise them.
    virtual BOOL IsIdleMessage(MSG* pMsg);
    virtual BOOL ProcessMessageFilter(int code, LPMSG pMsg);
    virtual CWnd* GetMainWnd();

  protected:
    int m_nRunDepth = 0;  // inside Run: a WM_QUIT seen by its own pump ends it
    POINT m_ptCursorLast{};
    UINT m_nMsgLast = 0;
};

// The command line as the shell passes it: flags and the first file name.
class AFX_API CCommandLineInfo : public CObject {
  public:
    CCommandLineInfo();
    ~CCommandLineInfo() override;
    // Called once for each argument. For a flag, the leading sign has been taken off and flag is
    // TRUE; last marks the final argument, when the command can be settled.
    virtual void ParseParam(LPCSTR param, BOOL flag, BOOL last);

    BOOL m_bShowSplash = TRUE;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    // FileNew is 0 and is what an empty command line leaves. A program that should start without a
    // document sets FileNothing before ProcessShellCommand.
    enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister, FileNothing = -1 } m_nShellCommand = FileNew;
    CStringA m_strFileName;
    CStringA m_strPrinterName;
    CStringA m_strDriverName;
    CStringA m_strPortName;
};

// The most recently used files: read from and written to the profile, shown in a menu.
class AFX_API CRecentFileList {
  public:
    // The entry format turns a position into the name of a profile entry, in the manner of printf:
    // "File%d" gives File1, File2 and so on. The size fixes how many places the list has.
    CRecentFileList(UINT start, LPCSTR section, LPCSTR entryFormat, int size, int maxDisplayLength = 40);
    virtual ~CRecentFileList();
    // Counts the places and not the files in use; a free place holds an empty string and has to be
    // skipped by callers.
    int GetSize() const { return static_cast<int>(m_names.size()); }
    // Does no range check, so index must lie between 0 and GetSize() - 1. The reference goes
    // straight to the stored path.
    CStringA& operator[](int index) { return m_names[static_cast<size_t>(index)]; }
    virtual void Remove(int index);
    // Puts the path in front. One already in the list moves up instead of appearing twice, and in
    // a full list the last one drops out.
    virtual void Add(LPCSTR path);
    virtual void UpdateMenu(CCmdUI* cmdUI);
    virtual void ReadList();
    virtual void WriteList();
    BOOL GetDisplayName(CStringA& name, int index, LPCSTR currentDir, int currentDirLength, BOOL atLeastName = TRUE) const;

    // The number at which counting begins in the menu and the profile entries, apart from the
    // index into m_names, which begins at 0.
    UINT m_nStart;
    CStringA m_strSectionName;
    CStringA m_strEntryFormat;
    int m_nMaxDisplayLength;
    CStringA m_strOriginal;  // the menu text of the first entry when the list is empty

  protected:
    std::vector<CStringA> m_names;  // m_names.size() is the list's capacity
};

class AFX_API CWinApp : public CWinThread {
    DECLARE_DYNAMIC(CWinApp)
  public:
    // The application object of the module whose code constructs it (a program, or a library
    // with its own application object); the width tells how its name strings are stored.
    // (Inline, so that the name takes the module's own width and CWinApp(NULL) means no name.)
    explicit CWinApp(LPCTSTR appName = nullptr, AFX_MODULE_STATE* state = AfxGetStaticModuleState(),
                     int charSize = sizeof(TCHAR)) {
        // The module state and the string width have to be known before the name is stored, so the
        // order of these two calls matters. The default arguments are evaluated where the
        // constructor is called, which yields the state of that module.
        Construct(state, charSize);
        SetAppName(appName);
    }
    ~CWinApp() override;

    // Strings as the module sets them (TCHAR of that module).
    LPCTSTR m_pszAppName = nullptr;
    // Null until SetRegistryKey; this decides whether settings go to the registry or to the INI
    // file.
    LPCTSTR m_pszRegistryKey = nullptr;
    LPCTSTR m_pszExeName = nullptr;
    LPCTSTR m_pszHelpFilePath = nullptr;
    LPCTSTR m_pszProfileName = nullptr;
    HINSTANCE m_hInstance = nullptr;
    HINSTANCE m_hPrevInstance = nullptr;
    LPTSTR m_lpCmdLine = nullptr;
    int m_nCmdShow = SW_SHOWNORMAL;
    BOOL m_bHelpMode = FALSE;
    CRecentFileList* m_pRecentFileList = nullptr;
    class CDocManager* m_pDocManager = nullptr;
    HCURSOR m_hcurHelp = nullptr;
    HCURSOR m_hcurWaitCursorRestore = nullptr;
    // Counts nested requests for the wait cursor. The cursor is changed on the way from 0 to 1,
    // and the one kept in m_hcurWaitCursorRestore comes back on the way to 0.
    int m_nWaitCursorCount = 0;

    virtual BOOL InitApplication();
    BOOL InitInstance() override;
    int ExitInstance() override;
    int Run() override;
    BOOL OnIdle(LONG count) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL ProcessMessageFilter(int code, LPMSG pMsg) override;
    virtual int DoMessageBox(LPCSTR prompt, UINT type, UINT helpContext);
    virtual void DoWaitCursor(int code);  // 1 on, -1 off, 0 again after a message box
    virtual void WinHelp(DWORD_PTR data, UINT cmd = HELP_CONTEXT);
    virtual CDocument* OpenDocumentFile(LPCSTR fileName);
    // The file prompt of File Open and Save As (see AfxPromptFileName).
    virtual BOOL DoPromptFileName(CStringA& fileName, UINT titleId, DWORD flags, BOOL open, CDocTemplate* tmpl);
    virtual void AddToRecentFileList(LPCSTR path);
    // FALSE means that the user cancelled, and then the close or exit that asked must stop.
    virtual BOOL SaveAllModified();

    // Settings: in the registry under HKEY_CURRENT_USER\Software\<key>\<application> after
    // SetRegistryKey, otherwise in the profile (an INI file; a bare name lives in the Windows
    // folder).
    UINT GetProfileInt(LPCSTR section, LPCSTR entry, int defaultValue);
    BOOL WriteProfileInt(LPCSTR section, LPCSTR entry, int value);
    CStringA GetProfileString(LPCSTR section, LPCSTR entry, LPCSTR defaultValue = nullptr);
    BOOL WriteProfileString(LPCSTR section, LPCSTR entry, LPCSTR value);
    // On success data points to a new buffer that belongs to the caller, and bytes holds its size.
    // On FALSE there is nothing to free.
    BOOL GetProfileBinary(LPCSTR section, LPCSTR entry, BYTE** data, UINT* bytes);
    BOOL WriteProfileBinary(LPCSTR section, LPCSTR entry, LPBYTE data, UINT bytes);
    // Call this before the first setting is read or written, LoadStdProfileSettings included;
    // settings used earlier would have gone to the INI file.
    void SetRegistryKey(LPCSTR key);
    void SetRegistryKey(UINT idKey);
    // The returned key is open and the caller has to close it, and the same is true of
    // GetSectionKey. Both give null when no registry key was set or it cannot be opened.
    HKEY GetAppRegistryKey();
    HKEY GetSectionKey(LPCSTR section);
    void LoadStdProfileSettings(UINT maxMRU = 4);
    void SaveStdProfileSettings();
    void ParseCommandLine(CCommandLineInfo& info);
    // Carries out what ParseCommandLine found. FALSE tells InitInstance to end the program, for
    // instance after a print job from the command line; document templates must have been added
    // before.
    BOOL ProcessShellCommand(CCommandLineInfo& info);
    // This method and the two after it have empty bodies, so calls to them compile and change
    // nothing; the colours given to SetDialogBkColor are ignored.
    void Enable3dControls() {}
    void Enable3dControlsStatic() {}
    void SetDialogBkColor(COLORREF = RGB(192, 192, 192), COLORREF = RGB(0, 0, 0)) {}
    // Looks in the current resource module, while LoadStandardCursor passes a null module and so
    // gets the system's own cursors, such as IDC_WAIT. A name for one kind is not found by the
    // other. The icon methods below are divided the same way.
    HCURSOR LoadCursor(LPCSTR name) const { return ::LoadCursorA(AfxGetResourceHandle(), name); }
    HCURSOR LoadCursor(UINT id) const { return ::LoadCursorA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id)); }
    HCURSOR LoadStandardCursor(LPCSTR name) const { return ::LoadCursorA(nullptr, name); }
    HICON LoadIcon(LPCSTR name) const { return ::LoadIconA(AfxGetResourceHandle(), name); }
    HICON LoadIcon(UINT id) const { return ::LoadIconA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id)); }
    HICON LoadStandardIcon(LPCSTR name) const { return ::LoadIconA(nullptr, name); }
    void AddDocTemplate(CDocTemplate* tmpl);
    // Start here and call GetNextDocTemplate while the position is not null. That call returns the
    // current template and moves the position on, so test the position before each call.
    POSITION GetFirstDocTemplatePosition() const;
    CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
    void CloseAllDocuments(BOOL endSession);

    // The name strings as the framework reads them, whatever width the module set them in.
    CStringA AppString(const void* s) const;

    afx_msg void OnAppExit();
    afx_msg void OnHelp();
    afx_msg void OnHelpIndex();
    afx_msg void OnHelpFinder();
    afx_msg void OnHelpUsing();
    afx_msg void OnContextHelp();
    afx_msg void OnFileNew();
    afx_msg void OnFileOpen();
    // The result makes it fit ON_COMMAND_EX_RANGE, where FALSE lets the command go on to other
    // handlers. The id minus the first id of the range is the index in the recent file list.
    afx_msg BOOL OnOpenRecentFile(UINT id);
    afx_msg void OnUpdateRecentFileMenu(CCmdUI* cmdUI);

    AFX_MODULE_STATE* m_pModuleState;
    // Tells how the LPCTSTR members above are to be read. The framework and the program can be
    // compiled in different widths, so framework code must go through AppString instead of using
    // those pointers as text.
    BOOL m_bWideStrings;

    DECLARE_MESSAGE_MAP()

  private:
    void Construct(AFX_MODULE_STATE* state, int charSize);
    // The inline constructor is compiled in the module and so picks the overload of the module's
    // TCHAR; both are needed because a library of one width serves both kinds of program.
    void SetAppName(LPCSTR name);
    void SetAppName(LPCWSTR name);
    CStringA m_strAppName;      // a copy for the module state, in the framework's width
    std::vector<void*> m_owned;  // the strings the framework allocated for the application

    friend BOOL AFXAPI AfxWinInit(HINSTANCE, HINSTANCE, LPSTR, int);
};

// The program's start: the application's InitInstance, then Run, with the framework's message
// filter in place; the result is the process's exit code.
AFX_API int AFXAPI AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int show);
// Has to run before windows are created, because it puts the instance, the command line and the
// show state in place. AfxWinMain does this itself; a program with its own main function has to
// call it.
AFX_API BOOL AFXAPI AfxWinInit(HINSTANCE instance, HINSTANCE previous, LPSTR cmdLine, int show);
AFX_API void AFXAPI AfxWinTerm();
// Runs one message of the current thread through the framework (used by long operations);
// false when the thread is quitting (the quit message stays for the outer loop).
AFX_API BOOL AFXAPI AfxPumpMessage();
// While locked, temporary wrappers survive idle time, which code needs when it holds one across a
// nested message loop. Calls nest, so each lock needs its unlock, and cleaning up can start again
// after the last one.
AFX_API void AFXAPI AfxLockTempMaps();
AFX_API BOOL AFXAPI AfxUnlockTempMaps();

// The wait cursor: through the application object, or counted in the module state without one.
AFX_API void AFXAPI AfxDoWaitCursor(int code);

// Shows the wait cursor for the life of a scope. Two nested objects count 1, 2, 1, 0, so the inner
// one does not bring back the normal cursor while the outer one is alive.
class CWaitCursor {
  public:
    CWaitCursor() { AfxDoWaitCursor(1); }
    ~CWaitCursor() { AfxDoWaitCursor(-1); }
    // Passes 0, which leaves the count alone and shows the cursor again. It is needed after
    // something like a message box has changed the cursor while the object is alive.
    void Restore() { AfxDoWaitCursor(0); }
    // A copy would be destroyed as well and take 1 off the count without having added it, so the
    // cursor would return to normal too early.
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// Travels by pointer through CWnd::Create to the code that makes a frame's views, telling it which
// view class to create and for which document. The members are borrowed pointers and start as
// null, so the receiver tests those it uses.
struct CCreateContext {
    CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

#pragma GCC diagnostic pop

#include <afxframe.h>
