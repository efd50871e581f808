/* Multiple-document windows: the MDI client window class "MDICLIENT", the frame's and the
   children's default procedures, and the keys of the Window menu. */
#pragma once

/* This header includes nothing itself, so HANDLE, UINT and ZEL_API must be defined before it is
   read. A pointer to this record is the creation parameter of the "MDICLIENT" window. */
typedef struct tagCLIENTCREATESTRUCT {
    HANDLE hWindowMenu;
    /* Child windows are numbered upward from here: with 100, the third child gets 102. Keep that
       range clear of the frame's own command IDs. */
    UINT idFirstChild;
} CLIENTCREATESTRUCT, *LPCLIENTCREATESTRUCT;

typedef struct tagMDICREATESTRUCTA {
    LPCSTR szClass;
    LPCSTR szTitle;
    HANDLE hOwner;
    int x;
    int y;
    int cx;
    int cy;
    /* Unless the client window has MDIS_ALLCHILDSTYLES, only a limited set of style bits is taken
       from here. */
    DWORD style;
    LPARAM lParam;
} MDICREATESTRUCTA, *LPMDICREATESTRUCTA;

typedef struct tagMDICREATESTRUCTW {
    LPCWSTR szClass;
    LPCWSTR szTitle;
    HANDLE hOwner;
    int x;
    int y;
    int cx;
    int cy;
    DWORD style;
    LPARAM lParam;
} MDICREATESTRUCTW, *LPMDICREATESTRUCTW;

#define MDIS_ALLCHILDSTYLES 0x0001
#define MDITILE_VERTICAL 0x0000
#define MDITILE_HORIZONTAL 0x0001
#define MDITILE_SKIPDISABLED 0x0002

#ifdef __cplusplus
extern "C" {
#endif
/* The frame must pass on each WM_COMMAND it does not handle itself, because picks from the list of
   children in the Window menu arrive that way. */
ZEL_API LRESULT WINAPI DefFrameProcA(HWND hWnd, HWND hWndMDIClient, UINT uMsg, WPARAM wParam, LPARAM lParam);
ZEL_API LRESULT WINAPI DefFrameProcW(HWND hWnd, HWND hWndMDIClient, UINT uMsg, WPARAM wParam, LPARAM lParam);
ZEL_API LRESULT WINAPI DefMDIChildProcA(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
ZEL_API LRESULT WINAPI DefMDIChildProcW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
/* Call it in the message loop before TranslateMessage; a nonzero result means the key was used up
   and must not be dispatched. */
ZEL_API BOOL WINAPI TranslateMDISysAccel(HWND hWndClient, LPMSG lpMsg);
ZEL_API HWND WINAPI CreateMDIWindowA(LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                                     int nWidth, int nHeight, HWND hWndParent, HINSTANCE hInstance, LPARAM lParam);
ZEL_API HWND WINAPI CreateMDIWindowW(LPCWSTR lpClassName, LPCWSTR lpWindowName, DWORD dwStyle, int X, int Y,
                                     int nWidth, int nHeight, HWND hWndParent, HINSTANCE hInstance, LPARAM lParam);
#ifdef __cplusplus
}
#endif

#ifdef UNICODE
typedef MDICREATESTRUCTW MDICREATESTRUCT;
typedef LPMDICREATESTRUCTW LPMDICREATESTRUCT;
#define DefFrameProc DefFrameProcW
#define DefMDIChildProc DefMDIChildProcW
#define CreateMDIWindow CreateMDIWindowW
#else
typedef MDICREATESTRUCTA MDICREATESTRUCT;
typedef LPMDICREATESTRUCTA LPMDICREATESTRUCT;
#define DefFrameProc DefFrameProcA
#define DefMDIChildProc DefMDIChildProcA
#define CreateMDIWindow CreateMDIWindowA
#endif
