/* user32: update regions, painting and window device contexts. */
#pragma once
#include <windef.h>

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *PPAINTSTRUCT, *NPPAINTSTRUCT, *LPPAINTSTRUCT;

#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800

#define DCX_WINDOW 0x00000001L
#define DCX_CACHE 0x00000002L
#define DCX_NORESETATTRS 0x00000004L
#define DCX_CLIPCHILDREN 0x00000008L
#define DCX_CLIPSIBLINGS 0x00000010L
#define DCX_PARENTCLIP 0x00000020L
#define DCX_EXCLUDERGN 0x00000040L
#define DCX_INTERSECTRGN 0x00000080L
#define DCX_LOCKWINDOWUPDATE 0x00000400L
#define DCX_VALIDATE 0x00200000L

/* ScrollWindowEx. */
#define SW_SCROLLCHILDREN 0x0001
#define SW_INVALIDATE 0x0002
#define SW_ERASE 0x0004

#define PRF_CHECKVISIBLE 0x00000001L
#define PRF_NONCLIENT 0x00000002L
#define PRF_CLIENT 0x00000004L
#define PRF_ERASEBKGND 0x00000008L
#define PRF_CHILDREN 0x00000010L
#define PRF_OWNED 0x00000020L

ZEL_BEGIN_DECLS
ZEL_API HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
ZEL_API BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
ZEL_API HDC WINAPI GetDC(HWND hWnd);
ZEL_API HDC WINAPI GetDCEx(HWND hWnd, HRGN hrgnClip, DWORD flags);
ZEL_API HDC WINAPI GetWindowDC(HWND hWnd);
ZEL_API int WINAPI ReleaseDC(HWND hWnd, HDC hDC);
ZEL_API HWND WINAPI WindowFromDC(HDC hDC);
ZEL_API BOOL WINAPI InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase);
ZEL_API BOOL WINAPI InvalidateRgn(HWND hWnd, HRGN hRgn, BOOL bErase);
ZEL_API BOOL WINAPI ValidateRect(HWND hWnd, const RECT* lpRect);
ZEL_API BOOL WINAPI ValidateRgn(HWND hWnd, HRGN hRgn);
ZEL_API BOOL WINAPI UpdateWindow(HWND hWnd);
ZEL_API BOOL WINAPI RedrawWindow(HWND hWnd, const RECT* lprcUpdate, HRGN hrgnUpdate, UINT flags);
ZEL_API BOOL WINAPI GetUpdateRect(HWND hWnd, LPRECT lpRect, BOOL bErase);
ZEL_API int WINAPI GetUpdateRgn(HWND hWnd, HRGN hRgn, BOOL bErase);
ZEL_API BOOL WINAPI ScrollWindow(HWND hWnd, int XAmount, int YAmount, const RECT* lpRect,
                                 const RECT* lpClipRect);
ZEL_API int WINAPI ScrollWindowEx(HWND hWnd, int dx, int dy, const RECT* prcScroll,
                                  const RECT* prcClip, HRGN hrgnUpdate, LPRECT prcUpdate,
                                  UINT flags);
ZEL_API BOOL WINAPI PrintWindow(HWND hwnd, HDC hdcBlt, UINT nFlags);
ZEL_END_DECLS
