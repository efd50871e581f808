/* user32: window classes, windows, their styles, positions and properties. */
#pragma once
#include <windef.h>

/* Covers a window's life from class registration to destruction. A class record supplies the
   window procedure, CreateWindowEx makes windows of that class, and later calls read or change
   their styles, position, text and attached data by handle. Several records travel to the window
   procedure through lParam, which lets it inspect or adjust a change before it takes effect. A
   class must be registered before its windows are created, and unregistered only after they are
   gone. Most string calls have A and W forms, with UNICODE choosing the plain name. */
typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
/* Returning FALSE stops the enumeration; TRUE asks for the next window. */
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);
/* Called once per property until it returns FALSE. It may remove the property it was handed, but
   must not add others. */
typedef BOOL(CALLBACK* PROPENUMPROCA)(HWND, LPCSTR, HANDLE);
typedef BOOL(CALLBACK* PROPENUMPROCW)(HWND, LPCWSTR, HANDLE);

/* Window styles. */
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
/* The value is WS_BORDER | WS_DLGFRAME, so a plain nonzero test also matches a window with just a
   border. Compare the masked result with WS_CAPTION itself. */
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
/* Shares its bit with WS_MINIMIZEBOX, as WS_TABSTOP does with WS_MAXIMIZEBOX. The first pair
   applies to controls in a dialog, the second to windows with a caption, so read the bit together
   with the kind of window. */
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_TILED WS_OVERLAPPED
#define WS_ICONIC WS_MINIMIZE
#define WS_SIZEBOX WS_THICKFRAME
/* Adds up to 0x00CF0000. WS_OVERLAPPED contributes nothing because it is zero, so it can't be
   tested for with a mask. */
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_TILEDWINDOW WS_OVERLAPPEDWINDOW
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_CHILDWINDOW WS_CHILD

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_ACCEPTFILES 0x00000010L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_MDICHILD 0x00000040L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTEXTHELP 0x00000400L
#define WS_EX_RIGHT 0x00001000L
/* Zero marks the default. Left alignment, left-to-right reading and a right-hand scroll bar are
   recognised by the absence of the opposite bit. */
#define WS_EX_LEFT 0x00000000L
#define WS_EX_RTLREADING 0x00002000L
#define WS_EX_LTRREADING 0x00000000L
#define WS_EX_LEFTSCROLLBAR 0x00004000L
#define WS_EX_RIGHTSCROLLBAR 0x00000000L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_OVERLAPPEDWINDOW (WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE)
#define WS_EX_PALETTEWINDOW (WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST)

/* Class styles. */
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
/* Each window keeps a private device context, so settings made in it last between paints.
   CS_CLASSDC shares one among all windows of the class. */
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_BYTEALIGNCLIENT 0x1000
#define CS_BYTEALIGNWINDOW 0x2000
#define CS_GLOBALCLASS 0x4000

/* The most negative int, used as a marker rather than a coordinate. It works for overlapped
   windows: given as x it lets the system choose the position, and as the width it lets the system
   choose the size. */
#define CW_USEDEFAULT ((int)0x80000000)

/* The same null value as HWND_TOP. The receiving call decides the meaning: a coordinate space for
   MapWindowPoints, a place in the Z order for SetWindowPos. */
#define HWND_DESKTOP ((HWND)0)
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
/* The small negative handles are markers, not windows. This one and HWND_NOTOPMOST go to
   SetWindowPos as the insert-after argument. */
#define HWND_TOPMOST ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)
/* Passed as the parent to create a message-only window, which is not shown and receives no
   broadcasts. */
#define HWND_MESSAGE ((HWND)-3)
#define HWND_BROADCAST ((HWND)0xffff)

/* Window and class long indices. */
#define GWL_WNDPROC (-4)
/* Negative indices name built-in fields. Zero and above are byte offsets into the extra bytes the
   class asked for in cbWndExtra. */
#define GWL_HINSTANCE (-6)
#define GWL_HWNDPARENT (-8)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWL_ID (-12)
/* The GWLP_ names repeat the GWL_ numbers for the Ptr functions, which carry pointer-sized values;
   LONG holds 32 bits and would cut a 64-bit pointer. The styles have no GWLP_ name because they
   fit in 32 bits. */
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_USERDATA (-21)
#define GWLP_ID (-12)

#define GCL_MENUNAME (-8)
#define GCL_HBRBACKGROUND (-10)
/* The number -12 is also GWL_ID, so an index means something only to its own family: GCL_ and
   GCLP_ go to the class functions, GWL_ and GWLP_ to the window ones. */
#define GCL_HCURSOR (-12)
#define GCL_HICON (-14)
#define GCL_HMODULE (-16)
#define GCL_CBWNDEXTRA (-18)
#define GCL_CBCLSEXTRA (-20)
#define GCL_WNDPROC (-24)
#define GCL_STYLE (-26)
/* Read with GetClassWord, since an atom is 16 bits wide. */
#define GCW_ATOM (-32)
#define GCL_HICONSM (-34)
#define GCLP_MENUNAME (-8)
#define GCLP_HBRBACKGROUND (-10)
#define GCLP_HCURSOR (-12)
#define GCLP_HICON (-14)
#define GCLP_HMODULE (-16)
#define GCLP_WNDPROC (-24)
#define GCLP_HICONSM (-34)

/* GetWindow and GetAncestor. */
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
/* Next means below in the Z order, and previous means above. */
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
#define GW_ENABLEDPOPUP 6
/* Gives the true parent and ignores owners, unlike GetParent. GA_ROOT climbs the parents, and
   GA_ROOTOWNER climbs parents and owners. */
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3

/* ShowWindow. */
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
/* Uses the show state that the process was started with. */
#define SW_SHOWDEFAULT 10
#define SW_FORCEMINIMIZE 11
/* The highest command number, for range checks; it does not maximize. */
#define SW_MAX 11
/* WM_SHOWWINDOW lParam. */
#define SW_PARENTCLOSING 1
/* These reuse the numbers of ShowWindow commands but are reasons, not commands. An lParam of zero
   means that ShowWindow itself caused the message. */
#define SW_OTHERZOOM 2
#define SW_PARENTOPENING 3
#define SW_OTHERUNZOOM 4

/* WM_SIZE wParam. */
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
/* Sent to pop-up windows when some other window is maximized; SIZE_MAXHIDE follows the same
   pattern when it is restored. */
#define SIZE_MAXSHOW 3
#define SIZE_MAXHIDE 4
#define SIZENORMAL SIZE_RESTORED
#define SIZEICONIC SIZE_MINIMIZED
#define SIZEFULLSCREEN SIZE_MAXIMIZED

/* SetWindowPos flags. */
#define SWP_NOSIZE 0x0001
/* The SWP_NO flags make SetWindowPos ignore the matching arguments. With SWP_NOMOVE | SWP_NOSIZE |
   SWP_NOZORDER, 0x0007, position, size and order all stay as they were. */
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
/* Forces the frame to be calculated again even when the size stays the same. It is needed after
   SetWindowLong changes a frame style, as the old border would otherwise remain in use. */
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400
#define SWP_DRAWFRAME SWP_FRAMECHANGED
#define SWP_NOREPOSITION SWP_NOOWNERZORDER
#define SWP_DEFERERASE 0x2000
#define SWP_ASYNCWINDOWPOS 0x4000

/* WM_NCHITTEST results. */
#define HTERROR (-2)
/* Passes the hit on to the window below, as long as it belongs to the same thread. */
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTGROWBOX 4
#define HTSIZE HTGROWBOX
#define HTMENU 5
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTMINBUTTON 8
#define HTMAXBUTTON 9
/* The eight sizing edges and corners run without a gap from 10 to 17, so one range check finds
   them all. */
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTBORDER 18
#define HTREDUCE HTMINBUTTON
#define HTZOOM HTMAXBUTTON
#define HTCLOSE 20
#define HTHELP 21

/* WM_NCCALCSIZE results. */
#define WVR_ALIGNTOP 0x0010
#define WVR_ALIGNLEFT 0x0020
#define WVR_ALIGNBOTTOM 0x0040
#define WVR_ALIGNRIGHT 0x0080
#define WVR_HREDRAW 0x0100
#define WVR_VREDRAW 0x0200
#define WVR_REDRAW (WVR_HREDRAW | WVR_VREDRAW)
/* Says that the window procedure has filled the second and third rectangles of NCCALCSIZE_PARAMS
   with the areas to keep, destination first and source second. */
#define WVR_VALIDRECTS 0x0400

/* WM_SYSCOMMAND commands. */
#define SC_SIZE 0xF000
/* The system uses the low four bits of wParam for itself, so mask with 0xFFF0 before comparing:
   0xF012 becomes 0xF010, which is SC_MOVE. */
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_NEXTWINDOW 0xF040
#define SC_PREVWINDOW 0xF050
#define SC_CLOSE 0xF060
#define SC_VSCROLL 0xF070
#define SC_HSCROLL 0xF080
#define SC_MOUSEMENU 0xF090
#define SC_KEYMENU 0xF100
#define SC_ARRANGE 0xF110
#define SC_RESTORE 0xF120
#define SC_TASKLIST 0xF130
#define SC_SCREENSAVE 0xF140
#define SC_HOTKEY 0xF150
#define SC_DEFAULT 0xF160
#define SC_MONITORPOWER 0xF170
#define SC_CONTEXTHELP 0xF180
#define SC_ICON SC_MINIMIZE
#define SC_ZOOM SC_MAXIMIZE

/* WM_NOTIFYFORMAT. */
#define NFR_ANSI 1
#define NFR_UNICODE 2
/* The NF_ values arrive in lParam as the question; the NFR_ values are the answers a window
   returns. */
#define NF_QUERY 3
#define NF_REQUERY 4

/* Window placement. */
#define WPF_SETMINPOSITION 0x0001
/* Makes the next restore maximize the window, whatever its state was before it was minimized. */
#define WPF_RESTORETOMAXIMIZED 0x0002

typedef struct tagWNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    /* Bytes reserved in each window, reached with the nonnegative indices of GetWindowLong;
       cbClsExtra is reserved once for the whole class. */
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    /* Either a real brush or a COLOR_ index plus one. With null the window must paint its own
       background. */
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    /* A string, or a class atom in the low word with the high word zero. */
    LPCSTR lpszClassName;
} WNDCLASSA, *PWNDCLASSA, *LPWNDCLASSA;
/* Matches the A record field by field apart from the string types. Registering through this form
   also makes the window procedure receive text messages in UTF-16. */
typedef struct tagWNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
} WNDCLASSW, *PWNDCLASSW, *LPWNDCLASSW;
typedef struct tagWNDCLASSEXA {
    /* Must be set to the size of the record before the call, for GetClassInfoEx as well as for
       registration. */
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    /* May be null, in which case a small icon is derived from hIcon. */
    HICON hIconSm;
} WNDCLASSEXA, *PWNDCLASSEXA, *LPWNDCLASSEXA;
typedef struct tagWNDCLASSEXW {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
} WNDCLASSEXW, *PWNDCLASSEXW, *LPWNDCLASSEXW;

/* Hands the CreateWindowEx arguments to WM_NCCREATE and WM_CREATE. The fields run in reverse order
   of those arguments, so height comes before width and y before x. */
typedef struct tagCREATESTRUCTA {
    /* The lpParam value given to CreateWindowEx, the usual way to attach an object to its window
       during creation. */
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    /* For a child window this holds the control identifier, not a menu. */
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTA, *LPCREATESTRUCTA;
typedef struct tagCREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
} CREATESTRUCTW, *LPCREATESTRUCTW;

/* During WM_WINDOWPOSCHANGING the window may edit these fields to alter the move; in
   WM_WINDOWPOSCHANGED they only report it. */
typedef struct tagWINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
} WINDOWPOS, *LPWINDOWPOS, *PWINDOWPOS;

typedef struct tagNCCALCSIZE_PARAMS {
    /* On entry the three hold the new window, old window and old client rectangles. On return the
       first must hold the new client rectangle. This record is passed only when wParam is TRUE;
       otherwise lParam points to a single RECT. */
    RECT rgrc[3];
    PWINDOWPOS lppos;
} NCCALCSIZE_PARAMS, *LPNCCALCSIZE_PARAMS;

/* Arrives already filled with defaults in WM_GETMINMAXINFO, so a window overwrites just the limits
   it wants to change. */
typedef struct tagMINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
} MINMAXINFO, *PMINMAXINFO, *LPMINMAXINFO;

typedef struct tagWINDOWPLACEMENT {
    /* Set to the size of the record before either placement call. */
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    /* For ordinary top-level windows this is in workspace coordinates, which leave out the
       taskbar, so it can differ from GetWindowRect. Feed it back to SetWindowPlacement, not
       SetWindowPos. */
    RECT rcNormalPosition;
} WINDOWPLACEMENT, *PWINDOWPLACEMENT, *LPWINDOWPLACEMENT;

typedef struct tagSTYLESTRUCT {
    DWORD styleOld;
    /* Can be changed while WM_STYLECHANGING is handled; by WM_STYLECHANGED it is just a report. */
    DWORD styleNew;
} STYLESTRUCT, *LPSTYLESTRUCT;

ZEL_BEGIN_DECLS
ZEL_API ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass);
/* Returns zero on failure, for example when the class name is already registered for the module. */
ZEL_API ATOM WINAPI RegisterClassW(const WNDCLASSW* lpWndClass);
ZEL_API ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* lpWndClass);
ZEL_API ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* lpWndClass);
/* Fails while a window of the class still exists. */
ZEL_API BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance);
ZEL_API BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance);
ZEL_API BOOL WINAPI GetClassInfoA(HINSTANCE hInstance, LPCSTR lpClassName, LPWNDCLASSA lpWndClass);
ZEL_API BOOL WINAPI GetClassInfoW(HINSTANCE hInstance, LPCWSTR lpClassName, LPWNDCLASSW lpWndClass);
ZEL_API BOOL WINAPI GetClassInfoExA(HINSTANCE hInstance, LPCSTR lpszClass, LPWNDCLASSEXA lpwcx);
ZEL_API BOOL WINAPI GetClassInfoExW(HINSTANCE hInstance, LPCWSTR lpszClass, LPWNDCLASSEXW lpwcx);
ZEL_API int WINAPI GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount);
ZEL_API int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount);
ZEL_API DWORD WINAPI GetClassLongA(HWND hWnd, int nIndex);
ZEL_API DWORD WINAPI GetClassLongW(HWND hWnd, int nIndex);
ZEL_API ULONG_PTR WINAPI GetClassLongPtrA(HWND hWnd, int nIndex);
ZEL_API ULONG_PTR WINAPI GetClassLongPtrW(HWND hWnd, int nIndex);
/* The change reaches every window of the class, not just hWnd, which merely identifies the class. */
ZEL_API DWORD WINAPI SetClassLongA(HWND hWnd, int nIndex, LONG dwNewLong);
ZEL_API DWORD WINAPI SetClassLongW(HWND hWnd, int nIndex, LONG dwNewLong);
ZEL_API ULONG_PTR WINAPI SetClassLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
ZEL_API ULONG_PTR WINAPI SetClassLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
ZEL_API WORD WINAPI GetClassWord(HWND hWnd, int nIndex);

/* Sends WM_NCCREATE and WM_CREATE before it returns, so the window procedure runs before the
   caller has the handle. If either message is refused the result is null. */
ZEL_API HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName, LPCSTR lpWindowName,
                                    DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                                    HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                    LPVOID lpParam);
ZEL_API HWND WINAPI CreateWindowExW(DWORD dwExStyle, LPCWSTR lpClassName, LPCWSTR lpWindowName,
                                    DWORD dwStyle, int X, int Y, int nWidth, int nHeight,
                                    HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                                    LPVOID lpParam);
/* Works only on the thread that created the window. Child and owned windows are destroyed with it. */
ZEL_API BOOL WINAPI DestroyWindow(HWND hWnd);
ZEL_API BOOL WINAPI IsWindow(HWND hWnd);
/* Tests WS_VISIBLE on the window and its parents. A window covered by others still counts as
   visible. */
ZEL_API BOOL WINAPI IsWindowVisible(HWND hWnd);
ZEL_API BOOL WINAPI IsWindowEnabled(HWND hWnd);
ZEL_API BOOL WINAPI IsWindowUnicode(HWND hWnd);
ZEL_API BOOL WINAPI IsIconic(HWND hWnd);
ZEL_API BOOL WINAPI IsZoomed(HWND hWnd);
ZEL_API BOOL WINAPI IsChild(HWND hWndParent, HWND hWnd);
/* Returns whether the window was disabled before, not whether the call succeeded. */
ZEL_API BOOL WINAPI EnableWindow(HWND hWnd, BOOL bEnable);
/* Returns the parent of a child window but the owner of a pop-up; use GetAncestor when only a
   parent will do. */
ZEL_API HWND WINAPI GetParent(HWND hWnd);
/* Leaves WS_CHILD and WS_POPUP as they are, so the caller must adjust the styles to suit the new
   parent. */
ZEL_API HWND WINAPI SetParent(HWND hWndChild, HWND hWndNewParent);
ZEL_API HWND WINAPI GetAncestor(HWND hwnd, UINT gaFlags);
ZEL_API HWND WINAPI GetWindow(HWND hWnd, UINT uCmd);
ZEL_API HWND WINAPI GetTopWindow(HWND hWnd);
ZEL_API HWND WINAPI GetNextWindow(HWND hWnd, UINT wCmd);
ZEL_API HWND WINAPI GetDesktopWindow(void);
ZEL_API HWND WINAPI GetLastActivePopup(HWND hWnd);
ZEL_API BOOL WINAPI EnumWindows(WNDENUMPROC lpEnumFunc, LPARAM lParam);
/* Visits nested descendants too, not just direct children. */
ZEL_API BOOL WINAPI EnumChildWindows(HWND hWndParent, WNDENUMPROC lpEnumFunc, LPARAM lParam);
ZEL_API BOOL WINAPI EnumThreadWindows(DWORD dwThreadId, WNDENUMPROC lpfn, LPARAM lParam);
ZEL_API HWND WINAPI FindWindowA(LPCSTR lpClassName, LPCSTR lpWindowName);
ZEL_API HWND WINAPI FindWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName);
ZEL_API HWND WINAPI FindWindowExA(HWND hWndParent, HWND hWndChildAfter, LPCSTR lpszClass,
                                  LPCSTR lpszWindow);
ZEL_API HWND WINAPI FindWindowExW(HWND hWndParent, HWND hWndChildAfter, LPCWSTR lpszClass,
                                  LPCWSTR lpszWindow);
/* The thread identifier is the return value; the process identifier goes through the pointer,
   which may be null. */
ZEL_API DWORD WINAPI GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);
ZEL_API int WINAPI GetDlgCtrlID(HWND hWnd);
ZEL_API HWND WINAPI GetDlgItem(HWND hDlg, int nIDDlgItem);

ZEL_API LONG WINAPI GetWindowLongA(HWND hWnd, int nIndex);
ZEL_API LONG WINAPI GetWindowLongW(HWND hWnd, int nIndex);
/* Returns the previous value, which can itself be zero. To tell that from failure, clear the last
   error first and check it afterwards. */
ZEL_API LONG WINAPI SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong);
ZEL_API LONG WINAPI SetWindowLongW(HWND hWnd, int nIndex, LONG dwNewLong);
ZEL_API LONG_PTR WINAPI GetWindowLongPtrA(HWND hWnd, int nIndex);
ZEL_API LONG_PTR WINAPI GetWindowLongPtrW(HWND hWnd, int nIndex);
ZEL_API LONG_PTR WINAPI SetWindowLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
ZEL_API LONG_PTR WINAPI SetWindowLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong);
ZEL_API WORD WINAPI GetWindowWord(HWND hWnd, int nIndex);
ZEL_API WORD WINAPI SetWindowWord(HWND hWnd, int nIndex, WORD wNewWord);

/* Stores just the handle value under the name; the window does not own what it refers to. Remove
   each property before the window is destroyed. */
ZEL_API BOOL WINAPI SetPropA(HWND hWnd, LPCSTR lpString, HANDLE hData);
ZEL_API BOOL WINAPI SetPropW(HWND hWnd, LPCWSTR lpString, HANDLE hData);
ZEL_API HANDLE WINAPI GetPropA(HWND hWnd, LPCSTR lpString);
ZEL_API HANDLE WINAPI GetPropW(HWND hWnd, LPCWSTR lpString);
/* Returns the stored handle, so the caller can release what it refers to. */
ZEL_API HANDLE WINAPI RemovePropA(HWND hWnd, LPCSTR lpString);
ZEL_API HANDLE WINAPI RemovePropW(HWND hWnd, LPCWSTR lpString);
ZEL_API int WINAPI EnumPropsA(HWND hWnd, PROPENUMPROCA lpEnumFunc);
ZEL_API int WINAPI EnumPropsW(HWND hWnd, PROPENUMPROCW lpEnumFunc);

ZEL_API BOOL WINAPI SetWindowTextA(HWND hWnd, LPCSTR lpString);
ZEL_API BOOL WINAPI SetWindowTextW(HWND hWnd, LPCWSTR lpString);
/* nMaxCount includes the terminator, so a buffer of 10 receives at most 9 characters. Longer text
   is cut, and the result excludes the terminator. */
ZEL_API int WINAPI GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount);
ZEL_API int WINAPI GetWindowTextW(HWND hWnd, LPWSTR lpString, int nMaxCount);
/* Excludes the terminator, so allocate one more. The result may exceed the true length, so rely on
   the count from GetWindowText. */
ZEL_API int WINAPI GetWindowTextLengthA(HWND hWnd);
ZEL_API int WINAPI GetWindowTextLengthW(HWND hWnd);

/* Returns whether the window was visible before, not whether the call worked. */
ZEL_API BOOL WINAPI ShowWindow(HWND hWnd, int nCmdShow);
/* Coordinates are relative to the parent's client area for a child, and to the screen for a
   top-level window. */
ZEL_API BOOL WINAPI MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL bRepaint);
ZEL_API BOOL WINAPI SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy,
                                 UINT uFlags);
ZEL_API BOOL WINAPI BringWindowToTop(HWND hWnd);
ZEL_API BOOL WINAPI GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* lpwndpl);
ZEL_API BOOL WINAPI SetWindowPlacement(HWND hWnd, const WINDOWPLACEMENT* lpwndpl);
ZEL_API BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect);
/* Left and top are zero, so right and bottom are the client width and height. GetWindowRect gives
   screen coordinates instead. */
ZEL_API BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
/* Grows a wanted client rectangle into the window rectangle that holds it, so left and top can
   turn negative. Scroll bars are not counted, and the menu is taken as one row. */
ZEL_API BOOL WINAPI AdjustWindowRect(LPRECT lpRect, DWORD dwStyle, BOOL bMenu);
ZEL_API BOOL WINAPI AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu, DWORD dwExStyle);
ZEL_API BOOL WINAPI ClientToScreen(HWND hWnd, LPPOINT lpPoint);
ZEL_API BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint);
/* A RECT can be converted as two points by passing 2 for cPoints. A null window on either side
   stands for the screen. */
ZEL_API int WINAPI MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints);
ZEL_API HWND WINAPI WindowFromPoint(POINT Point);
/* Looks at direct children only and includes hidden and disabled ones, which WindowFromPoint
   passes over. */
ZEL_API HWND WINAPI ChildWindowFromPoint(HWND hWndParent, POINT Point);
ZEL_END_DECLS

#ifdef UNICODE
#define WNDCLASS WNDCLASSW
#define WNDCLASSEX WNDCLASSEXW
#define PWNDCLASS PWNDCLASSW
#define LPWNDCLASS LPWNDCLASSW
#define LPWNDCLASSEX LPWNDCLASSEXW
#define CREATESTRUCT CREATESTRUCTW
#define LPCREATESTRUCT LPCREATESTRUCTW
#define PROPENUMPROC PROPENUMPROCW
#define RegisterClass RegisterClassW
#define RegisterClassEx RegisterClassExW
#define UnregisterClass UnregisterClassW
#define GetClassInfo GetClassInfoW
#define GetClassInfoEx GetClassInfoExW
#define GetClassName GetClassNameW
#define GetClassLong GetClassLongW
#define GetClassLongPtr GetClassLongPtrW
#define SetClassLong SetClassLongW
#define SetClassLongPtr SetClassLongPtrW
#define CreateWindowEx CreateWindowExW
#define FindWindow FindWindowW
#define FindWindowEx FindWindowExW
#define GetWindowLong GetWindowLongW
#define SetWindowLong SetWindowLongW
#define GetWindowLongPtr GetWindowLongPtrW
#define SetWindowLongPtr SetWindowLongPtrW
#define SetProp SetPropW
#define GetProp GetPropW
#define RemoveProp RemovePropW
#define EnumProps EnumPropsW
#define SetWindowText SetWindowTextW
#define GetWindowText GetWindowTextW
#define GetWindowTextLength GetWindowTextLengthW
#else
#define WNDCLASS WNDCLASSA
#define WNDCLASSEX WNDCLASSEXA
#define PWNDCLASS PWNDCLASSA
#define LPWNDCLASS LPWNDCLASSA
#define LPWNDCLASSEX LPWNDCLASSEXA
#define CREATESTRUCT CREATESTRUCTA
#define LPCREATESTRUCT LPCREATESTRUCTA
#define PROPENUMPROC PROPENUMPROCA
#define RegisterClass RegisterClassA
#define RegisterClassEx RegisterClassExA
#define UnregisterClass UnregisterClassA
#define GetClassInfo GetClassInfoA
#define GetClassInfoEx GetClassInfoExA
#define GetClassName GetClassNameA
#define GetClassLong GetClassLongA
#define GetClassLongPtr GetClassLongPtrA
#define SetClassLong SetClassLongA
#define SetClassLongPtr SetClassLongPtrA
#define CreateWindowEx CreateWindowExA
#define FindWindow FindWindowA
#define FindWindowEx FindWindowExA
#define GetWindowLong GetWindowLongA
#define SetWindowLong SetWindowLongA
#define GetWindowLongPtr GetWindowLongPtrA
#define SetWindowLongPtr SetWindowLongPtrA
#define SetProp SetPropA
#define GetProp GetPropA
#define RemoveProp RemovePropA
#define EnumProps EnumPropsA
#define SetWindowText SetWindowTextA
#define GetWindowText GetWindowTextA
#define GetWindowTextLength GetWindowTextLengthA
#endif
#define CreateWindowA(c, n, s, x, y, w, h, p, m, i, a) \
    CreateWindowExA(0L, c, n, s, x, y, w, h, p, m, i, a)
#define CreateWindowW(c, n, s, x, y, w, h, p, m, i, a) \
    CreateWindowExW(0L, c, n, s, x, y, w, h, p, m, i, a)
#ifdef UNICODE
#define CreateWindow CreateWindowW
#else
#define CreateWindow CreateWindowA
#endif
