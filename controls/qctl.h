// What the control library's classes share: the module handle, qctl.ini, the fixed colours,
// the per-window blocks, the drawing routines and the shared label font and pattern brush.
#pragma once
#include <windows.h>

#include "qctl32.h"

// Window slots hold addresses, so each is pointer-sized.
#define QC_SLOT(n) ((n) * (int)sizeof(LONG_PTR))

// The library's module.
extern HINSTANCE g_hInstQctl;
// The settings file, "qctl.ini" once the library has started.
extern char g_szIniFile[];
// True when the display shows at least 16 colours (planes x bits per pixel above 3).
extern BOOL g_bColorDisplay;
// The screen height, read when "Num" and "Knob" register.
extern int g_cyScreen;

// Colour roles with their fixed stand-ins.
enum QcRole { QC_FACE, QC_TEXT, QC_HILITE, QC_SHADOW };
#define QC_DKSHADOW RGB(0x40, 0x40, 0x40)

BOOL QcNoSysColors(void);
BOOL QcNoEmboss(void);
COLORREF QcColor(int role);
BOOL QcMeasureColorDisplay(void);

// Per-window blocks: zero-filled movable local memory, locked while the window lives.
void* QcAllocBlock(HWND hwnd, int slot, SIZE_T size);
void* QcBlock(HWND hwnd, int slot);
void QcFreeBlock(HWND hwnd, int slot);

// Debugger output with a printf format.
void QcTrace(LPCSTR fmt, ...);
// A handle as the 32-bit number the traces print.
#define QC_H(h) ((unsigned)(UINT_PTR)(h))

// Drawing routines.
void QcCopyRecolor(HWND hwnd, HBITMAP target, HBITMAP source);
void QcRecolor(HBITMAP bmp, COLORREF oldColor, COLORREF newColor);
void QcFaceFill(HWND hwnd, HDC hdc, COLORREF color);
void QcFillRectColor(HDC hdc, const RECT* rc, COLORREF color);
HBRUSH QcMakeBrush(COLORREF color, BOOL* own);
#define QCB_FRAME 0x0001
#define QCB_RAISED 0x0002
#define QCB_GROOVE 0x0004
#define QCB_NOINNER 0x0008
#define QCB_NOFRAMEPEN1 0x0100
#define QCB_NOFRAMEPEN2 0x1000
#define QCB_NOOUTER 0x4000
void QcBevel(HDC hdc, const RECT* rc, UINT flags, COLORREF light, COLORREF dark, BOOL third);
void QcBevelClient(HWND hwnd, HDC hdc, UINT flags, COLORREF light, COLORREF dark, BOOL third);
void QcBevelBrushes(HDC hdc, const RECT* rc, UINT flags, HBRUSH light, HBRUSH dark, BOOL third);
void QcBevelPen(HDC hdc, const RECT* rc, UINT flags);
void QcBevelPens(HDC hdc, const RECT* rc, UINT flags, HPEN light, HPEN dark);
HBRUSH QcCheckerBrush(COLORREF a, COLORREF b);

// Fonts: the factory reads the size, face, family and charset keys of qctl.ini.
HFONT QcCreateFont(int size, LPCSTR face, int type, BYTE family, BOOL charsetLookup);
HFONT QcLabelFont(void);          // made on first need
void QcLabelFontAddUser(void);    // a window relies on the shared font
void QcLabelFontDropUser(void);   // one stops relying on it
void QcLabelFontDestroyed(void);  // a window of a font-sharing class went: delete at count 0
int QcLabelFontUsers(void);
HFONT QcLabelFontHandle(void);  // the font if it exists, without making it

// The dark-shadow pattern brush, shared by "3DFrame" windows.
HBRUSH QcShadowBrush(void);
void QcShadowBrushAddUser(void);
void QcShadowBrushDropUser(void);

// The remembered value and last key, shared by knobs and "Num" selectors.
extern LONG g_lRemembered;
extern UINT g_uLastKey;

// Shift and Ctrl held now.
BOOL QcShift(void);
BOOL QcCtrl(void);

// Notifications.
void QcPostCommand(HWND hwnd, UINT code);
LRESULT QcSendCommand(HWND hwnd, UINT code);

// The class procedures.
LRESULT CALLBACK FrameWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK NumWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ChkWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK SwiWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK LedNumberWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK LedBmpWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK SliderWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ThumbWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ButtonWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EmbossWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK KnobWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK NumTypeWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK IronWndProc(HWND, UINT, WPARAM, LPARAM);

// "VN_MESSAGE", registered at start-up.
extern UINT g_uVnMessage;

// Signed client coordinates of a mouse message.
#define QC_X(lp) ((int)(short)LOWORD(lp))
#define QC_Y(lp) ((int)(short)HIWORD(lp))
