/* user32: keyboard, mouse, capture, focus, activation, cursors and the caret. */
#pragma once
#include <windef.h>

#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_PRINT 0x2A
#define VK_EXECUTE 0x2B
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5

/* Mouse message key states. */
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

/* Key message lParam bits. */
#define KF_EXTENDED 0x0100
#define KF_DLGMODE 0x0800
#define KF_MENUMODE 0x1000
#define KF_ALTDOWN 0x2000
#define KF_REPEAT 0x4000
#define KF_UP 0x8000

/* System cursors and icons. */
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDC_IBEAM MAKEINTRESOURCE(32513)
#define IDC_WAIT MAKEINTRESOURCE(32514)
#define IDC_CROSS MAKEINTRESOURCE(32515)
#define IDC_UPARROW MAKEINTRESOURCE(32516)
#define IDC_SIZE MAKEINTRESOURCE(32640)
#define IDC_ICON MAKEINTRESOURCE(32641)
#define IDC_SIZENWSE MAKEINTRESOURCE(32642)
#define IDC_SIZENESW MAKEINTRESOURCE(32643)
#define IDC_SIZEWE MAKEINTRESOURCE(32644)
#define IDC_SIZENS MAKEINTRESOURCE(32645)
#define IDC_SIZEALL MAKEINTRESOURCE(32646)
#define IDC_NO MAKEINTRESOURCE(32648)
#define IDC_HAND MAKEINTRESOURCE(32649)
#define IDC_APPSTARTING MAKEINTRESOURCE(32650)
#define IDC_HELP MAKEINTRESOURCE(32651)
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
#define IDI_WINLOGO MAKEINTRESOURCE(32517)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK

ZEL_BEGIN_DECLS
ZEL_API SHORT WINAPI GetKeyState(int nVirtKey);
ZEL_API SHORT WINAPI GetAsyncKeyState(int vKey);
ZEL_API BOOL WINAPI GetKeyboardState(PBYTE lpKeyState);
ZEL_API BOOL WINAPI SetKeyboardState(LPBYTE lpKeyState);
ZEL_API UINT WINAPI MapVirtualKeyA(UINT uCode, UINT uMapType);
ZEL_API UINT WINAPI MapVirtualKeyW(UINT uCode, UINT uMapType);

ZEL_API HWND WINAPI SetCapture(HWND hWnd);
ZEL_API BOOL WINAPI ReleaseCapture(void);
ZEL_API HWND WINAPI GetCapture(void);
ZEL_API BOOL WINAPI ClipCursor(const RECT* lpRect);
ZEL_API BOOL WINAPI GetClipCursor(LPRECT lpRect);
ZEL_API BOOL WINAPI GetCursorPos(LPPOINT lpPoint);
ZEL_API BOOL WINAPI SetCursorPos(int X, int Y);
ZEL_API int WINAPI ShowCursor(BOOL bShow);
ZEL_API HCURSOR WINAPI SetCursor(HCURSOR hCursor);
ZEL_API HCURSOR WINAPI GetCursor(void);
ZEL_API HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName);
ZEL_API HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
ZEL_API BOOL WINAPI DestroyCursor(HCURSOR hCursor);
ZEL_API UINT WINAPI GetDoubleClickTime(void);
ZEL_API BOOL WINAPI SetDoubleClickTime(UINT uInterval);
ZEL_API BOOL WINAPI SwapMouseButton(BOOL fSwap);

ZEL_API HWND WINAPI SetFocus(HWND hWnd);
ZEL_API HWND WINAPI GetFocus(void);
ZEL_API HWND WINAPI SetActiveWindow(HWND hWnd);
ZEL_API HWND WINAPI GetActiveWindow(void);
ZEL_API BOOL WINAPI SetForegroundWindow(HWND hWnd);
ZEL_API HWND WINAPI GetForegroundWindow(void);

ZEL_API BOOL WINAPI CreateCaret(HWND hWnd, HBITMAP hBitmap, int nWidth, int nHeight);
ZEL_API BOOL WINAPI DestroyCaret(void);
ZEL_API BOOL WINAPI SetCaretPos(int X, int Y);
ZEL_API BOOL WINAPI GetCaretPos(LPPOINT lpPoint);
ZEL_API BOOL WINAPI ShowCaret(HWND hWnd);
ZEL_API BOOL WINAPI HideCaret(HWND hWnd);
ZEL_API UINT WINAPI GetCaretBlinkTime(void);
ZEL_API BOOL WINAPI SetCaretBlinkTime(UINT uMSeconds);
ZEL_END_DECLS

#ifdef UNICODE
#define LoadCursor LoadCursorW
#define MapVirtualKey MapVirtualKeyW
#else
#define LoadCursor LoadCursorA
#define MapVirtualKey MapVirtualKeyA
#endif
