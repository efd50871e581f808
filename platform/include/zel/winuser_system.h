/* user32: system metrics and colours, the clipboard, icons and beeps. */
#pragma once
#include <windef.h>

/* Gives programs the system's measurements and colours, the clipboard, and icon and bitmap
   loading. The SM_ and COLOR_ numbers are indices for GetSystemMetrics and GetSysColor, not sizes
   or colours themselves. Clipboard writers open it, empty it, set one handle per format and close
   it; readers open, get and close. Functions that take strings come in A and W forms, and UNICODE
   picks which one the plain name means. */
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CYKANJIWINDOW 18
#define SM_MOUSEPRESENT 19
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_DEBUG 22
#define SM_SWAPBUTTON 23
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXICONSPACING 38
#define SM_CYICONSPACING 39
#define SM_MENUDROPALIGNMENT 40
#define SM_CMOUSEBUTTONS 43
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXMINSPACING 47
#define SM_CYMINSPACING 48
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CYSMCAPTION 51
#define SM_CXSMSIZE 52
#define SM_CYSMSIZE 53
#define SM_CXMENUSIZE 54
#define SM_CYMENUSIZE 55
#define SM_ARRANGE 56
#define SM_CXMINIMIZED 57
#define SM_CYMINIMIZED 58
#define SM_CXMAXTRACK 59
#define SM_CYMAXTRACK 60
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#define SM_NETWORK 63
#define SM_CLEANBOOT 67
#define SM_CXDRAG 68
#define SM_CYDRAG 69
#define SM_SHOWSOUNDS 70
#define SM_CXMENUCHECK 71
#define SM_CYMENUCHECK 72
#define SM_SLOWMACHINE 73
#define SM_MIDEASTENABLED 74
#define SM_MOUSEWHEELPRESENT 75
/* The virtual screen is the bounding box of all monitors. Its origin can be negative when a
   monitor lies left of or above the primary one, so add the origin to the size to find the far
   edge. */
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80

/* Zero is a real colour index here, so a window class that names a system colour as its background
   stores the index plus one, cast to HBRUSH. COLOR_WINDOW, 5, is stored as 6, and null still means
   no brush. */
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_DESKTOP COLOR_BACKGROUND
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_BTNSHADOW 16
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_BTNHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DHILIGHT COLOR_BTNHIGHLIGHT
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28

/* MessageBeep sounds (and message box icon styles). */
#define MB_OK 0x00000000L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
/* The icon styles are values in a four-bit field, not separate flags: 0x30 is also 0x10 | 0x20.
   Mask with 0xF0 and compare the whole result. */
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK

/* Clipboard formats. */
#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_METAFILEPICT 3
#define CF_SYLK 4
#define CF_DIF 5
#define CF_TIFF 6
#define CF_OEMTEXT 7
#define CF_DIB 8
#define CF_PALETTE 9
#define CF_PENDATA 10
#define CF_RIFF 11
#define CF_WAVE 12
/* The same text as CF_TEXT or CF_OEMTEXT, but in UTF-16 units. */
#define CF_UNICODETEXT 13
#define CF_ENHMETAFILE 14
#define CF_HDROP 15
#define CF_LOCALE 16
/* The clipboard owner paints this format itself, so it is set with a null handle. */
#define CF_OWNERDISPLAY 0x0080
#define CF_DSPTEXT 0x0081
#define CF_DSPBITMAP 0x0082
/* Handles in the private range are not freed when the clipboard is emptied; the owner must release
   them. */
#define CF_PRIVATEFIRST 0x0200
#define CF_PRIVATELAST 0x02FF
/* Handles in this range are GDI objects, and emptying the clipboard deletes them. */
#define CF_GDIOBJFIRST 0x0300
#define CF_GDIOBJLAST 0x03FF

ZEL_BEGIN_DECLS
ZEL_API int WINAPI GetSystemMetrics(int nIndex);
ZEL_API DWORD WINAPI GetSysColor(int nIndex);
/* The brush belongs to the system and must not be deleted by the caller. */
ZEL_API HBRUSH WINAPI GetSysColorBrush(int nIndex);
/* The two arrays run in parallel: entry i of the second is the new colour for index i of the
   first, and both need cElements entries. */
ZEL_API BOOL WINAPI SetSysColors(int cElements, const INT* lpaElements,
                                 const COLORREF* lpaRgbValues);
ZEL_API BOOL WINAPI MessageBeep(UINT uType);

/* Fails while another window has the clipboard open. Each success needs a matching CloseClipboard,
   or other programs stay locked out. */
ZEL_API BOOL WINAPI OpenClipboard(HWND hWndNewOwner);
ZEL_API BOOL WINAPI CloseClipboard(void);
/* Frees the old contents and makes the window given to OpenClipboard the owner, so it comes before
   SetClipboardData. */
ZEL_API BOOL WINAPI EmptyClipboard(void);
/* On success the system owns hMem, and the caller must not free it. A null handle promises the
   data for later, when WM_RENDERFORMAT asks for it. */
ZEL_API HANDLE WINAPI SetClipboardData(UINT uFormat, HANDLE hMem);
/* The handle still belongs to the clipboard: copy the data before closing, and do not free it. */
ZEL_API HANDLE WINAPI GetClipboardData(UINT uFormat);
ZEL_API BOOL WINAPI IsClipboardFormatAvailable(UINT format);
/* Start with 0 and pass back each result to get the next format; 0 ends the walk. */
ZEL_API UINT WINAPI EnumClipboardFormats(UINT format);
ZEL_API int WINAPI CountClipboardFormats(void);
ZEL_API HWND WINAPI GetClipboardOwner(void);
ZEL_API HWND WINAPI GetOpenClipboardWindow(void);
ZEL_API UINT WINAPI RegisterClipboardFormatA(LPCSTR lpszFormat);
ZEL_API UINT WINAPI RegisterClipboardFormatW(LPCWSTR lpszFormat);
ZEL_API int WINAPI GetClipboardFormatNameA(UINT format, LPSTR lpszFormatName, int cchMaxCount);
ZEL_API int WINAPI GetClipboardFormatNameW(UINT format, LPWSTR lpszFormatName, int cchMaxCount);

ZEL_API HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
ZEL_API HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
ZEL_API BOOL WINAPI DrawIcon(HDC hDC, int X, int Y, HICON hIcon);

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define IMAGE_ENHMETAFILE 3
#define LR_DEFAULTCOLOR 0x0000
#define LR_MONOCHROME 0x0001
#define LR_LOADFROMFILE 0x0010
#define LR_CREATEDIBSECTION 0x2000
#define LR_DEFAULTSIZE 0x0040
#define LR_SHARED 0x8000

typedef struct _ICONINFO {
    /* TRUE for an icon, FALSE for a cursor; the hotspot fields matter only for a cursor. */
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    /* For a monochrome icon hbmColor is null and this bitmap is double height, with the AND mask
       above the XOR mask: a 32 by 32 icon has a 32 by 64 mask. */
    HBITMAP hbmMask;
    HBITMAP hbmColor;
} ICONINFO, *PICONINFO;

ZEL_API HBITMAP WINAPI LoadBitmapA(HINSTANCE hInstance, LPCSTR lpBitmapName);
ZEL_API HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);
/* The type argument decides what the returned HANDLE is, and so which call releases it. Handles
   loaded with LR_SHARED are not released by the caller. */
ZEL_API HANDLE WINAPI LoadImageA(HINSTANCE hInst, LPCSTR name, UINT type, int cx, int cy,
                                 UINT fuLoad);
ZEL_API HANDLE WINAPI LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy,
                                 UINT fuLoad);
/* Creates new bitmaps for hbmMask and hbmColor, which the caller must delete. */
ZEL_API BOOL WINAPI GetIconInfo(HICON hIcon, PICONINFO piconinfo);
ZEL_API BOOL WINAPI DestroyIcon(HICON hIcon);
ZEL_API HICON WINAPI CopyIcon(HICON hIcon);
ZEL_END_DECLS

#ifdef UNICODE
#define RegisterClipboardFormat RegisterClipboardFormatW
#define GetClipboardFormatName GetClipboardFormatNameW
#define LoadIcon LoadIconW
#define LoadImage LoadImageW
#define LoadBitmap LoadBitmapW
#else
#define RegisterClipboardFormat RegisterClipboardFormatA
#define GetClipboardFormatName GetClipboardFormatNameA
#define LoadIcon LoadIconA
#define LoadImage LoadImageA
#define LoadBitmap LoadBitmapA
#endif
