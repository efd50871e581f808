/* user32: messages, message queues, timers and hooks. */
#pragma once
#include <windef.h>

typedef struct tagMSG {
    /* NULL for messages posted to a thread and not to a window; DispatchMessage has no window
       procedure for those, so the loop must handle them itself. */
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    /* A millisecond tick count that wraps after about 49.7 days, so compare two times by unsigned
       subtraction and not with a less-than test. */
    DWORD time;
    POINT pt;
} MSG, *PMSG, *NPMSG, *LPMSG;

typedef VOID(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
/* For a negative code the procedure must pass the call on through CallNextHookEx without
   processing it. */
typedef LRESULT(CALLBACK* HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);
typedef VOID(CALLBACK* SENDASYNCPROC)(HWND, UINT, ULONG_PTR, LRESULT);

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
/* Produced when the queue holds nothing more urgent and the window has an invalid area. It keeps
   coming until that area is validated, normally by BeginPaint. */
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
/* Never reaches a window procedure: it makes GetMessage return 0, which ends the usual loop. */
#define WM_QUIT 0x0012
#define WM_QUERYOPEN 0x0013
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_ENDSESSION 0x0016
#define WM_SHOWWINDOW 0x0018
#define WM_WININICHANGE 0x001A
#define WM_SETTINGCHANGE WM_WININICHANGE
#define WM_DEVMODECHANGE 0x001B
#define WM_ACTIVATEAPP 0x001C
#define WM_FONTCHANGE 0x001D
#define WM_TIMECHANGE 0x001E
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_CHILDACTIVATE 0x0022
#define WM_QUEUESYNC 0x0023
#define WM_GETMINMAXINFO 0x0024
#define WM_PAINTICON 0x0026
#define WM_ICONERASEBKGND 0x0027
#define WM_NEXTDLGCTL 0x0028
#define WM_SPOOLERSTATUS 0x002A
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_DELETEITEM 0x002D
#define WM_VKEYTOITEM 0x002E
#define WM_CHARTOITEM 0x002F
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_SETHOTKEY 0x0032
#define WM_GETHOTKEY 0x0033
#define WM_QUERYDRAGICON 0x0037
#define WM_COMPAREITEM 0x0039
#define WM_GETOBJECT 0x003D
#define WM_COMPACTING 0x0041
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_POWER 0x0048
#define WM_COPYDATA 0x004A

/* Travels by WM_COPYDATA, which must be sent and not posted, because the receiver may read lpData
   only until it returns. A receiver that needs the data later must copy it. */
typedef struct tagCOPYDATASTRUCT {
    ULONG_PTR dwData;
    /* Size of the lpData block in bytes, not characters, so a wide string needs its length plus
       terminator times sizeof(WCHAR). */
    DWORD cbData;
    PVOID lpData;
} COPYDATASTRUCT, *PCOPYDATASTRUCT;

/* The BSF_ bits control how a broadcast is delivered, while the BSM_ bits go through lpInfo and
   choose who receives it. The two sets overlap numerically and must not be mixed. */
#define BSF_QUERY 0x00000001
#define BSF_IGNORECURRENTTASK 0x00000002
#define BSF_FLUSHDISK 0x00000004
#define BSF_NOHANG 0x00000008
#define BSF_POSTMESSAGE 0x00000010
#define BSF_FORCEIFHUNG 0x00000020
#define BSF_NOTIMEOUTIFNOTHUNG 0x00000040
/* Zero stands for every kind of recipient, so it cannot be combined with the narrower BSM_ bits or
   tested with a mask. */
#define BSM_ALLCOMPONENTS 0x00000000
#define BSM_VXDS 0x00000001
#define BSM_NETDRIVER 0x00000002
#define BSM_INSTALLABLEDRIVERS 0x00000004
#define BSM_APPLICATIONS 0x00000008
#define BSM_ALLDESKTOPS 0x00000010
#define WM_CANCELJOURNAL 0x004B
#define WM_NOTIFY 0x004E
#define WM_INPUTLANGCHANGEREQUEST 0x0050
#define WM_INPUTLANGCHANGE 0x0051
#define WM_TCARD 0x0052
#define WM_HELP 0x0053
#define WM_USERCHANGED 0x0054
#define WM_NOTIFYFORMAT 0x0055
#define WM_CONTEXTMENU 0x007B
#define WM_STYLECHANGING 0x007C
#define WM_STYLECHANGED 0x007D
#define WM_DISPLAYCHANGE 0x007E
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
/* Arrives before WM_CREATE; returning FALSE makes window creation fail, so an unhandled one must
   go to DefWindowProc. */
#define WM_NCCREATE 0x0081
/* The last message a window gets, after WM_DESTROY and after its children are gone, which makes it
   the place to free per-window state. */
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
#define WM_SYNCPAINT 0x0088
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_NCRBUTTONDOWN 0x00A4
#define WM_NCRBUTTONUP 0x00A5
#define WM_NCRBUTTONDBLCLK 0x00A6
#define WM_NCMBUTTONDOWN 0x00A7
#define WM_NCMBUTTONUP 0x00A8
#define WM_NCMBUTTONDBLCLK 0x00A9
/* The FIRST and LAST names are inclusive filter bounds and not messages of their own: WM_KEYFIRST
   equals WM_KEYDOWN, and the range up to WM_KEYLAST covers 0x0100 to 0x0108. */
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
/* Not sent by the keyboard directly: TranslateMessage posts it for a WM_KEYDOWN, so a loop without
   that call gets no characters. */
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_SYSDEADCHAR 0x0107
#define WM_KEYLAST 0x0108
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_MENUCHAR 0x0120
#define WM_ENTERIDLE 0x0121
/* The seven WM_CTLCOLOR messages run without a gap from 0x0132 to 0x0138, so a range test can
   catch them all. The answer is a brush handle, which the receiver still owns. */
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
/* Equal to WM_MOUSEWHEEL, so a WM_MOUSEFIRST to WM_MOUSELAST filter includes the wheel. The
   non-client mouse messages at 0x00A0 lie outside it. */
#define WM_MOUSELAST 0x020A
#define WM_PARENTNOTIFY 0x0210
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
#define WM_NEXTMENU 0x0213
#define WM_SIZING 0x0214
/* Tells a window that it has lost the mouse capture, so drag state should be dropped here and not
   only on button-up. */
#define WM_CAPTURECHANGED 0x0215
#define WM_MOVING 0x0216
#define WM_POWERBROADCAST 0x0218
#define WM_DEVICECHANGE 0x0219
#define WM_MDICREATE 0x0220
#define WM_MDIDESTROY 0x0221
#define WM_MDIACTIVATE 0x0222
#define WM_MDIRESTORE 0x0223
#define WM_MDINEXT 0x0224
#define WM_MDIMAXIMIZE 0x0225
#define WM_MDITILE 0x0226
#define WM_MDICASCADE 0x0227
#define WM_MDIICONARRANGE 0x0228
#define WM_MDIGETACTIVE 0x0229
#define WM_MDISETMENU 0x0230
#define WM_ENTERSIZEMOVE 0x0231
#define WM_EXITSIZEMOVE 0x0232
#define WM_DROPFILES 0x0233
#define WM_MDIREFRESHMENU 0x0234
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304
#define WM_RENDERFORMAT 0x0305
#define WM_RENDERALLFORMATS 0x0306
#define WM_DESTROYCLIPBOARD 0x0307
#define WM_DRAWCLIPBOARD 0x0308
#define WM_PAINTCLIPBOARD 0x0309
#define WM_VSCROLLCLIPBOARD 0x030A
#define WM_SIZECLIPBOARD 0x030B
#define WM_ASKCBFORMATNAME 0x030C
#define WM_CHANGECBCHAIN 0x030D
#define WM_HSCROLLCLIPBOARD 0x030E
#define WM_QUERYNEWPALETTE 0x030F
#define WM_PALETTEISCHANGING 0x0310
#define WM_PALETTECHANGED 0x0311
#define WM_HOTKEY 0x0312
#define WM_PRINT 0x0317
#define WM_PRINTCLIENT 0x0318
/* Messages from here to 0xBFFF are private to an application. Those from WM_USER to 0x7FFF belong
   to a window class, so the same number can mean different things to different controls. */
#define WM_APP 0x8000
#define WM_USER 0x0400

/* WM_GETDLGCODE answers. */
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
/* Same bit as DLGC_WANTALLKEYS: a control that wants one particular message and a control that
   wants all keys give the same answer. */
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

/* WM_ACTIVATE. */
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2
/* WM_MOUSEACTIVATE results. */
#define MA_ACTIVATE 1
/* The EAT results also discard the mouse click, so the window under the pointer does not get the
   button message. */
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4

/* PeekMessage. */
#define PM_NOREMOVE 0x0000
/* Without this bit PeekMessage leaves the message queued, and a loop that only peeks sees the same
   one again. */
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

/* Queue status and MsgWaitForMultipleObjects wake masks. */
#define QS_KEY 0x0001
#define QS_MOUSEMOVE 0x0002
#define QS_MOUSEBUTTON 0x0004
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_PAINT 0x0020
#define QS_SENDMESSAGE 0x0040
#define QS_HOTKEY 0x0080
/* Not part of QS_ALLEVENTS or QS_ALLINPUT below, so a caller that wants this bit must add it. */
#define QS_ALLPOSTMESSAGE 0x0100
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY)
/* Works out to 0xBF: input 0x07, posted 0x08, timer 0x10, paint 0x20 and hotkey 0x80. Only
   QS_SENDMESSAGE, 0x40, separates it from QS_ALLINPUT, which is 0xFF. */
#define QS_ALLEVENTS (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY)
#define QS_ALLINPUT (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY | QS_SENDMESSAGE)
#define MWMO_WAITALL 0x0001
#define MWMO_ALERTABLE 0x0002
/* Makes the wait return for input that is already queued but was seen by an earlier peek; without
   it only new input wakes the thread, which can stall a loop that leaves messages behind. */
#define MWMO_INPUTAVAILABLE 0x0004

/* SendMessageTimeout. */
#define SMTO_NORMAL 0x0000
#define SMTO_BLOCK 0x0001
/* Returns early if the receiver seems hung, instead of waiting out the whole timeout. */
#define SMTO_ABORTIFHUNG 0x0002
#define SMTO_NOTIMEOUTIFNOTHUNG 0x0008

/* InSendMessageEx. */
#define ISMEX_NOSEND 0x00000000
#define ISMEX_SEND 0x00000001
#define ISMEX_NOTIFY 0x00000002
#define ISMEX_CALLBACK 0x00000004
/* Combines with ISMEX_SEND. The sender is still blocked only if, of these two bits, ISMEX_SEND
   alone is set. */
#define ISMEX_REPLIED 0x00000008

/* Hooks. */
#define WH_MSGFILTER (-1)
#define WH_JOURNALRECORD 0
#define WH_JOURNALPLAYBACK 1
#define WH_KEYBOARD 2
#define WH_GETMESSAGE 3
#define WH_CALLWNDPROC 4
#define WH_CBT 5
#define WH_SYSMSGFILTER 6
#define WH_MOUSE 7
#define WH_DEBUG 9
#define WH_SHELL 10
#define WH_FOREGROUNDIDLE 11
#define WH_CALLWNDPROCRET 12
/* The lowest hook number is negative, so a table indexed by hook type must subtract WH_MIN and
   needs WH_MAX - WH_MIN + 1 = 14 slots. */
#define WH_MIN (-1)
#define WH_MAX 12
#define HC_ACTION 0
#define HC_GETNEXT 1
#define HC_SKIP 2
/* Tells a WH_GETMESSAGE-style hook apart from HC_ACTION: the message was only peeked at and may be
   seen again, so do not count it twice. */
#define HC_NOREMOVE 3
#define MSGF_DIALOGBOX 0
#define MSGF_MESSAGEBOX 1
#define MSGF_MENU 2
#define MSGF_SCROLLBAR 5
#define MSGF_NEXTWINDOW 6
#define MSGF_MAX 8
#define MSGF_USER 4096
#define HCBT_MOVESIZE 0
#define HCBT_MINMAX 1
#define HCBT_QS 2
#define HCBT_CREATEWND 3
#define HCBT_DESTROYWND 4
#define HCBT_ACTIVATE 5
#define HCBT_CLICKSKIPPED 6
#define HCBT_KEYSKIPPED 7
#define HCBT_SYSCOMMAND 8
#define HCBT_SETFOCUS 9

/* The header of every WM_NOTIFY record. */
typedef struct tagNMHDR {
    /* Control-specific records put an NMHDR first, so lParam can be read as NMHDR to learn the
       code and then cast to the larger type. */
    HWND hwndFrom;
    UINT_PTR idFrom;
    /* Codes are unique only within a kind of control, so check hwndFrom or idFrom before acting on
       one. */
    UINT code;
} NMHDR, *LPNMHDR;

/* The members run in the reverse order of a window procedure's arguments, so fill them by name and
   not with a positional initializer. */
typedef struct tagCWPSTRUCT {
    LPARAM lParam;
    WPARAM wParam;
    UINT message;
    HWND hwnd;
} CWPSTRUCT, *PCWPSTRUCT, *LPCWPSTRUCT;

typedef struct tagCWPRETSTRUCT {
    /* The value the window procedure has already returned; this record reaches WH_CALLWNDPROCRET
       hooks after the fact. */
    LRESULT lResult;
    LPARAM lParam;
    WPARAM wParam;
    UINT message;
    HWND hwnd;
} CWPRETSTRUCT, *PCWPRETSTRUCT, *LPCWPRETSTRUCT;

/* Forward declarations are enough because the records below hold only pointers; code that reads
   through lpcs needs the full definition. */
struct tagCREATESTRUCTA;
struct tagCREATESTRUCTW;
typedef struct tagCBT_CREATEWNDA {
    struct tagCREATESTRUCTA* lpcs;
    HWND hwndInsertAfter;
} CBT_CREATEWNDA, *LPCBT_CREATEWNDA;
typedef struct tagCBT_CREATEWNDW {
    struct tagCREATESTRUCTW* lpcs;
    HWND hwndInsertAfter;
} CBT_CREATEWNDW, *LPCBT_CREATEWNDW;
typedef struct tagCBTACTIVATESTRUCT {
    /* TRUE if a mouse click caused the activation. */
    BOOL fMouse;
    HWND hWndActive;
} CBTACTIVATESTRUCT, *LPCBTACTIVATESTRUCT;

ZEL_BEGIN_DECLS
ZEL_API LRESULT WINAPI SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
/* Runs the receiver's window procedure and waits for its result, so pointers in the parameters
   stay valid throughout. A receiver on another thread that stops handling messages blocks the
   caller. */
ZEL_API LRESULT WINAPI SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
/* A zero return means failure or timeout, and the receiver's answer comes through lpdwResult, so
   do not confuse the two. */
ZEL_API LRESULT WINAPI SendMessageTimeoutA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam,
                                           UINT fuFlags, UINT uTimeout, DWORD_PTR* lpdwResult);
ZEL_API LRESULT WINAPI SendMessageTimeoutW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam,
                                           UINT fuFlags, UINT uTimeout, DWORD_PTR* lpdwResult);
ZEL_API BOOL WINAPI SendNotifyMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
ZEL_API BOOL WINAPI SendNotifyMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
/* Returns before the message is handled, so the parameters must not point to the caller's locals,
   and TRUE says only that it was queued. */
ZEL_API BOOL WINAPI PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
ZEL_API BOOL WINAPI PostMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
/* Fails if the target thread has no message queue yet; the thread creates one by making a call
   such as PeekMessage. */
ZEL_API BOOL WINAPI PostThreadMessageA(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
ZEL_API BOOL WINAPI PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
ZEL_API VOID WINAPI PostQuitMessage(int nExitCode);
ZEL_API DWORD WINAPI WaitForInputIdle(HANDLE hProcess, DWORD dwMilliseconds);
ZEL_API long WINAPI BroadcastSystemMessageA(DWORD flags, LPDWORD lpInfo, UINT Msg, WPARAM wParam,
                                            LPARAM lParam);
ZEL_API long WINAPI BroadcastSystemMessageW(DWORD flags, LPDWORD lpInfo, UINT Msg, WPARAM wParam,
                                            LPARAM lParam);
/* Despite the BOOL type there are three outcomes: nonzero for a message, 0 for WM_QUIT and -1 for
   an error. A plain while (GetMessage(...)) loop takes the error for a message, so test for -1. */
ZEL_API BOOL WINAPI GetMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
ZEL_API BOOL WINAPI GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
ZEL_API BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                                 UINT wRemoveMsg);
ZEL_API BOOL WINAPI PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax,
                                 UINT wRemoveMsg);
ZEL_API BOOL WINAPI TranslateMessage(const MSG* lpMsg);
ZEL_API LRESULT WINAPI DispatchMessageA(const MSG* lpMsg);
ZEL_API LRESULT WINAPI DispatchMessageW(const MSG* lpMsg);
ZEL_API BOOL WINAPI WaitMessage(void);
/* The high word shows what is in the queue now and the low word what arrived since the last check. */
ZEL_API DWORD WINAPI GetQueueStatus(UINT flags);
ZEL_API BOOL WINAPI GetInputState(void);
/* A result of WAIT_OBJECT_0 + nCount means input arrived and not a handle. Drain the queue before
   waiting again, since input already seen does not wake the next wait. */
ZEL_API DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount, const HANDLE* pHandles, BOOL fWaitAll,
                                               DWORD dwMilliseconds, DWORD dwWakeMask);
ZEL_API DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD nCount, const HANDLE* pHandles,
                                                 DWORD dwMilliseconds, DWORD dwWakeMask,
                                                 DWORD dwFlags);
ZEL_API LONG WINAPI GetMessageTime(void);
ZEL_API DWORD WINAPI GetMessagePos(void);
ZEL_API LPARAM WINAPI GetMessageExtraInfo(void);
ZEL_API BOOL WINAPI InSendMessage(void);
ZEL_API DWORD WINAPI InSendMessageEx(LPVOID lpReserved);
/* Releases a sender from another thread early with this result; the value the window procedure
   returns later is then ignored. */
ZEL_API BOOL WINAPI ReplyMessage(LRESULT lResult);
/* The same string gives the same number, between 0xC000 and 0xFFFF, in every program of the
   session. It is known only at run time and cannot be a case label. */
ZEL_API UINT WINAPI RegisterWindowMessageA(LPCSTR lpString);
ZEL_API UINT WINAPI RegisterWindowMessageW(LPCWSTR lpString);

ZEL_API LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
ZEL_API LRESULT WINAPI DefWindowProcW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam);
/* Use it to call a replaced window procedure and do not call the pointer directly, because the
   value may be a handle that stands for an A/W conversion. */
ZEL_API LRESULT WINAPI CallWindowProcA(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam,
                                       LPARAM lParam);
ZEL_API LRESULT WINAPI CallWindowProcW(WNDPROC lpPrevWndFunc, HWND hWnd, UINT Msg, WPARAM wParam,
                                       LPARAM lParam);

/* With a NULL window nIDEvent is not used as the new timer's ID, so keep the return value for
   KillTimer. With a window, reusing an ID replaces the old timer. */
ZEL_API UINT_PTR WINAPI SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc);
ZEL_API BOOL WINAPI KillTimer(HWND hWnd, UINT_PTR uIDEvent);

/* A thread ID of 0 hooks all threads of the desktop, and the procedure must then live in the DLL
   given by hmod. Pair each success with UnhookWindowsHookEx. */
ZEL_API HHOOK WINAPI SetWindowsHookExA(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId);
ZEL_API HHOOK WINAPI SetWindowsHookExW(int idHook, HOOKPROC lpfn, HINSTANCE hmod, DWORD dwThreadId);
ZEL_API BOOL WINAPI UnhookWindowsHookEx(HHOOK hhk);
ZEL_API LRESULT WINAPI CallNextHookEx(HHOOK hhk, int nCode, WPARAM wParam, LPARAM lParam);
ZEL_API BOOL WINAPI CallMsgFilterA(LPMSG lpMsg, int nCode);
ZEL_API BOOL WINAPI CallMsgFilterW(LPMSG lpMsg, int nCode);
ZEL_END_DECLS

#ifdef UNICODE
#define SendMessage SendMessageW
#define SendMessageTimeout SendMessageTimeoutW
#define SendNotifyMessage SendNotifyMessageW
#define PostMessage PostMessageW
#define PostThreadMessage PostThreadMessageW
#define GetMessage GetMessageW
#define PeekMessage PeekMessageW
#define DispatchMessage DispatchMessageW
#define RegisterWindowMessage RegisterWindowMessageW
#define BroadcastSystemMessage BroadcastSystemMessageW
#define DefWindowProc DefWindowProcW
#define CallWindowProc CallWindowProcW
#define SetWindowsHookEx SetWindowsHookExW
#define CallMsgFilter CallMsgFilterW
#define CBT_CREATEWND CBT_CREATEWNDW
#define LPCBT_CREATEWND LPCBT_CREATEWNDW
#else
#define SendMessage SendMessageA
#define SendMessageTimeout SendMessageTimeoutA
#define SendNotifyMessage SendNotifyMessageA
#define PostMessage PostMessageA
#define PostThreadMessage PostThreadMessageA
#define GetMessage GetMessageA
#define PeekMessage PeekMessageA
#define DispatchMessage DispatchMessageA
#define RegisterWindowMessage RegisterWindowMessageA
#define BroadcastSystemMessage BroadcastSystemMessageA
#define DefWindowProc DefWindowProcA
#define CallWindowProc CallWindowProcA
#define SetWindowsHookEx SetWindowsHookExA
#define CallMsgFilter CallMsgFilterA
#define CBT_CREATEWND CBT_CREATEWNDA
#define LPCBT_CREATEWND LPCBT_CREATEWNDA
#endif
