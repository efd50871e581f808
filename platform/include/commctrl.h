/* comctl32: the common controls. */
#pragma once
#include <windows.h>
#include <prsht.h>

/* InitCommonControlsEx. */
typedef struct tagINITCOMMONCONTROLSEX {
    /* Holds the record's own size in bytes, sizeof(INITCOMMONCONTROLSEX). The caller fills it in
       before passing the record to InitCommonControlsEx. */
    DWORD dwSize;
    /* Holds one or more ICC_ bits joined with OR, naming the window classes to register. */
    DWORD dwICC;
} INITCOMMONCONTROLSEX, *LPINITCOMMONCONTROLSEX;

#define ICC_LISTVIEW_CLASSES 0x00000001
#define ICC_TREEVIEW_CLASSES 0x00000002
#define ICC_BAR_CLASSES 0x00000004
#define ICC_TAB_CLASSES 0x00000008
#define ICC_UPDOWN_CLASS 0x00000010
#define ICC_PROGRESS_CLASS 0x00000020
#define ICC_HOTKEY_CLASS 0x00000040
#define ICC_ANIMATE_CLASS 0x00000080
/* This is the OR of the eight bits above it, 0x01 through 0x80. The classes from ICC_DATE_CLASSES
   on lie outside it and need their own bits. */
#define ICC_WIN95_CLASSES 0x000000FF
#define ICC_DATE_CLASSES 0x00000100
#define ICC_USEREX_CLASSES 0x00000200
#define ICC_COOL_CLASSES 0x00000400
#define ICC_INTERNET_CLASSES 0x00000800
#define ICC_PAGESCROLLER_CLASS 0x00001000
#define ICC_NATIVEFNTCTL_CLASS 0x00002000
#define ICC_STANDARD_CLASSES 0x00004000
#define ICC_LINK_CLASS 0x00008000

/* Notification codes every control shares. */
#define NM_FIRST (0U - 0U)
/* The codes count down from zero in unsigned arithmetic, which wraps: this one is 0xFFFFFFFF and
   NM_CLICK is 0xFFFFFFFE. Compare them with an unsigned code, as a widened signed value would not
   match. */
#define NM_OUTOFMEMORY (NM_FIRST - 1)
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_RDBLCLK (NM_FIRST - 6)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)
/* The numbering jumps from 8 to 12 here, so a code cannot be worked out from its place in the
   list. */
#define NM_CUSTOMDRAW (NM_FIRST - 12)
#define NM_HOVER (NM_FIRST - 13)

/* Each control's own codes start at a base well below the shared ones: 0U - 721U wraps to
   0xFFFFFD2F, and the tab control's base to 0xFFFFFDDA. */
#define UDN_FIRST (0U - 721U)
#define TCN_FIRST (0U - 550U)

/* Colour values with a meaning of their own. */
#define CLR_NONE 0xFFFFFFFFL
/* The top byte is set here and in CLR_NONE, while a colour built with RGB has zero there, so
   neither value can be mistaken for a real RGB colour. */
#define CLR_DEFAULT 0xFF000000L

/* Messages every control shares. */
#define CCM_FIRST 0x2000
/* The shared messages start at 0x2000, far above the WM_USER + n numbers the classes below use, so
   one number can mean the same thing to several controls. */
#define CCM_SETBKCOLOR (CCM_FIRST + 1)
#define CCM_SETUNICODEFORMAT (CCM_FIRST + 5)
#define CCM_GETUNICODEFORMAT (CCM_FIRST + 6)

/* Up-down control. */
#define UPDOWN_CLASSA "msctls_updown32"
/* The u prefix gives a string of 16-bit units whatever the width of wchar_t. An L string would
   have the wrong unit size where wchar_t is 32 bits wide. */
#define UPDOWN_CLASSW u"msctls_updown32"

/* The limits are symmetric, 32767 and -32767, so -32768 falls outside them although it fits in 16
   bits. */
#define UD_MAXVAL 0x7fff
#define UD_MINVAL (-UD_MAXVAL)

#define UDS_WRAP 0x0001
#define UDS_SETBUDDYINT 0x0002
#define UDS_ALIGNRIGHT 0x0004
#define UDS_ALIGNLEFT 0x0008
/* With this style the control takes the window before it in the z-order as its buddy, so the order
   in which the windows are created matters. */
#define UDS_AUTOBUDDY 0x0010
#define UDS_ARROWKEYS 0x0020
#define UDS_HORZ 0x0040
#define UDS_NOTHOUSANDS 0x0080
#define UDS_HOTTRACK 0x0100

/* Both limits travel as 16-bit halves of lParam, with the maximum in the low word: a range of 0 to
   100 is MAKELPARAM(100, 0). Swapping them reverses the direction of the arrows. */
#define UDM_SETRANGE (WM_USER + 101)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETACCEL (WM_USER + 107)
#define UDM_GETACCEL (WM_USER + 108)
#define UDM_SETBASE (WM_USER + 109)
#define UDM_GETBASE (WM_USER + 110)
/* Here the limits are full 32-bit values and come in the other order from UDM_SETRANGE: the
   minimum in wParam and the maximum in lParam. */
#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDM_SETPOS32 (WM_USER + 113)
#define UDM_GETPOS32 (WM_USER + 114)

#define UDN_DELTAPOS (UDN_FIRST - 1)

/* One step of an acceleration table: after nSec seconds of holding an arrow, the position moves by
   nInc at a time. UDM_SETACCEL takes an array of these, sorted by rising nSec. */
typedef struct _UDACCEL {
    UINT nSec;
    UINT nInc;
} UDACCEL, *LPUDACCEL;

/* The record behind UDN_DELTAPOS, sent before the position changes. The header comes first so that
   the lParam of WM_NOTIFY can be read as an NMHDR before the code is known. With iPos 10 and
   iDelta -1 the proposed position is 9; a nonzero reply refuses it. */
typedef struct _NM_UPDOWN {
    NMHDR hdr;
    int iPos;
    int iDelta;
} NMUPDOWN, *LPNMUPDOWN, NM_UPDOWN, *LPNM_UPDOWN;

/* Progress bar. */
#define PROGRESS_CLASSA "msctls_progress32"
#define PROGRESS_CLASSW u"msctls_progress32"

#define PBS_SMOOTH 0x01
#define PBS_VERTICAL 0x04

/* Numbers based on WM_USER have meaning just within one window class: WM_USER + 1 is also
   TBM_GETRANGEMIN and SB_SETTEXTA, so a message sent to the wrong control is taken for another
   one. This message packs the minimum in the low word, unlike UDM_SETRANGE. */
#define PBM_SETRANGE (WM_USER + 1)
#define PBM_SETPOS (WM_USER + 2)
#define PBM_DELTAPOS (WM_USER + 3)
#define PBM_SETSTEP (WM_USER + 4)
#define PBM_STEPIT (WM_USER + 5)
#define PBM_SETRANGE32 (WM_USER + 6)
#define PBM_GETRANGE (WM_USER + 7)
#define PBM_GETPOS (WM_USER + 8)
#define PBM_SETBARCOLOR (WM_USER + 9)
#define PBM_SETBKCOLOR CCM_SETBKCOLOR

/* The members are full ints, so PBM_GETRANGE can report limits set with PBM_SETRANGE32 that would
   not fit in 16 bits. */
typedef struct {
    int iLow;
    int iHigh;
} PBRANGE, *PPBRANGE;

/* Trackbar. */
#define TRACKBAR_CLASSA "msctls_trackbar32"
#define TRACKBAR_CLASSW u"msctls_trackbar32"

#define TBS_AUTOTICKS 0x0001
#define TBS_VERT 0x0002
/* Zero marks a default and cannot be tested with a bit mask; a horizontal trackbar is one without
   TBS_VERT. */
#define TBS_HORZ 0x0000
#define TBS_TOP 0x0004
#define TBS_BOTTOM 0x0000
/* Shares its bit with TBS_TOP, and TBS_VERT decides which of the two it means. Adding this bit to
   a horizontal trackbar puts the ticks on top. */
#define TBS_LEFT 0x0004
#define TBS_RIGHT 0x0000
#define TBS_BOTH 0x0008
#define TBS_NOTICKS 0x0010
#define TBS_ENABLESELRANGE 0x0020
#define TBS_FIXEDLENGTH 0x0040
#define TBS_NOTHUMB 0x0080
#define TBS_TOOLTIPS 0x0100

#define TBM_GETPOS (WM_USER)
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_GETTIC (WM_USER + 3)
#define TBM_SETTIC (WM_USER + 4)
#define TBM_SETPOS (WM_USER + 5)
/* wParam is the redraw flag, and lParam packs the minimum in the low word and the maximum in the
   high word. */
#define TBM_SETRANGE (WM_USER + 6)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_CLEARTICS (WM_USER + 9)
#define TBM_SETSEL (WM_USER + 10)
#define TBM_SETSELSTART (WM_USER + 11)
#define TBM_SETSELEND (WM_USER + 12)
#define TBM_GETPTICS (WM_USER + 14)
#define TBM_GETTICPOS (WM_USER + 15)
#define TBM_GETNUMTICS (WM_USER + 16)
#define TBM_GETSELSTART (WM_USER + 17)
#define TBM_GETSELEND (WM_USER + 18)
#define TBM_CLEARSEL (WM_USER + 19)
/* The frequency takes effect on a trackbar created with TBS_AUTOTICKS; otherwise ticks are placed
   one by one with TBM_SETTIC. */
#define TBM_SETTICFREQ (WM_USER + 20)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_GETPAGESIZE (WM_USER + 22)
#define TBM_SETLINESIZE (WM_USER + 23)
#define TBM_GETLINESIZE (WM_USER + 24)
#define TBM_GETTHUMBRECT (WM_USER + 25)
#define TBM_GETCHANNELRECT (WM_USER + 26)
#define TBM_SETTHUMBLENGTH (WM_USER + 27)
#define TBM_GETTHUMBLENGTH (WM_USER + 28)

/* These codes arrive in the low word of wParam with WM_HSCROLL or WM_VSCROLL, not through
   WM_NOTIFY. */
#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
/* For this code and TB_THUMBTRACK the high word of wParam carries the position. For the other
   codes, ask with TBM_GETPOS. */
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8

/* Tab control. */
#define WC_TABCONTROLA "SysTabControl32"
#define WC_TABCONTROLW u"SysTabControl32"

#define TCS_SCROLLOPPOSITE 0x0001
#define TCS_BOTTOM 0x0002
/* The same bit as TCS_BOTTOM: it means the right side when TCS_VERTICAL is also set, and the
   bottom otherwise. */
#define TCS_RIGHT 0x0002
#define TCS_MULTISELECT 0x0004
#define TCS_FLATBUTTONS 0x0008
#define TCS_FORCEICONLEFT 0x0010
#define TCS_FORCELABELLEFT 0x0020
#define TCS_HOTTRACK 0x0040
#define TCS_VERTICAL 0x0080
#define TCS_TABS 0x0000
#define TCS_BUTTONS 0x0100
#define TCS_SINGLELINE 0x0000
#define TCS_MULTILINE 0x0200
#define TCS_RIGHTJUSTIFY 0x0000
#define TCS_FIXEDWIDTH 0x0400
#define TCS_RAGGEDRIGHT 0x0800
#define TCS_FOCUSONBUTTONDOWN 0x1000
#define TCS_OWNERDRAWFIXED 0x2000
#define TCS_TOOLTIPS 0x4000
#define TCS_FOCUSNEVER 0x8000

#define TCM_FIRST 0x1300
#define TCM_GETIMAGELIST (TCM_FIRST + 2)
#define TCM_SETIMAGELIST (TCM_FIRST + 3)
#define TCM_GETITEMCOUNT (TCM_FIRST + 4)
/* The A and W forms are separate messages, here 0x1305 against 0x133C for TCM_GETITEMW. The
   message must match the record type, since the number tells the control how to read pszText. */
#define TCM_GETITEMA (TCM_FIRST + 5)
#define TCM_SETITEMA (TCM_FIRST + 6)
#define TCM_INSERTITEMA (TCM_FIRST + 7)
#define TCM_DELETEITEM (TCM_FIRST + 8)
#define TCM_DELETEALLITEMS (TCM_FIRST + 9)
#define TCM_GETITEMRECT (TCM_FIRST + 10)
#define TCM_GETCURSEL (TCM_FIRST + 11)
#define TCM_SETCURSEL (TCM_FIRST + 12)
#define TCM_HITTEST (TCM_FIRST + 13)
#define TCM_SETITEMEXTRA (TCM_FIRST + 14)
#define TCM_ADJUSTRECT (TCM_FIRST + 40)
#define TCM_SETITEMSIZE (TCM_FIRST + 41)
#define TCM_GETROWCOUNT (TCM_FIRST + 44)
#define TCM_GETCURFOCUS (TCM_FIRST + 47)
#define TCM_SETCURFOCUS (TCM_FIRST + 48)
#define TCM_GETITEMW (TCM_FIRST + 60)
#define TCM_SETITEMW (TCM_FIRST + 61)
#define TCM_INSERTITEMW (TCM_FIRST + 62)

#define TCIF_TEXT 0x0001
#define TCIF_IMAGE 0x0002
#define TCIF_RTLREADING 0x0004
#define TCIF_PARAM 0x0008
#define TCIF_STATE 0x0010

#define TCIS_BUTTONPRESSED 0x0001
#define TCIS_HIGHLIGHTED 0x0002

#define TCHT_NOWHERE 0x0001
#define TCHT_ONITEMICON 0x0002
#define TCHT_ONITEMLABEL 0x0004
/* The OR of the icon and label bits, 0x0006. Test it with a mask, since a hit on just one of them
   sets 0x0002 or 0x0004. */
#define TCHT_ONITEM (TCHT_ONITEMICON | TCHT_ONITEMLABEL)

#define TCN_KEYDOWN (TCN_FIRST - 0)
#define TCN_SELCHANGE (TCN_FIRST - 1)
/* Comes before the selection moves, and a TRUE reply keeps the current tab. TCN_SELCHANGE follows
   once the move has happened. */
#define TCN_SELCHANGING (TCN_FIRST - 2)

/* One record serves for setting and for getting a tab. The TCIF_ bits in mask say which members
   take part, so a member whose bit is clear is not used. */
typedef struct tagTCITEMA {
    UINT mask;
    DWORD dwState;
    DWORD dwStateMask;
    LPSTR pszText;
    /* When getting text this is the size in characters of the buffer at pszText; it is not used
       when setting. */
    int cchTextMax;
    int iImage;
    LPARAM lParam;
} TCITEMA, *LPTCITEMA;

/* Has the same members in the same order as TCITEMA. Just the character type of pszText differs,
   so a cast between the two compiles but garbles the text. */
typedef struct tagTCITEMW {
    UINT mask;
    DWORD dwState;
    DWORD dwStateMask;
    LPWSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
} TCITEMW, *LPTCITEMW;

/* The caller fills in pt in client coordinates, and TCM_HITTEST writes TCHT_ bits to flags and
   returns the tab index, or -1 for none. */
typedef struct tagTCHITTESTINFO {
    POINT pt;
    UINT flags;
} TCHITTESTINFO, *LPTCHITTESTINFO;

#pragma pack(push, 1)
/* Packing to one byte puts flags directly after the two-byte wVKey. With default alignment two
   bytes of padding would come between them, and flags would be read from the wrong place. */
typedef struct tagNMTCKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
} NMTCKEYDOWN;
#pragma pack(pop)

#define TabCtrl_GetItemCount(hwnd) (int)SendMessage((hwnd), TCM_GETITEMCOUNT, 0, 0L)
#define TabCtrl_GetCurSel(hwnd) (int)SendMessage((hwnd), TCM_GETCURSEL, 0, 0L)
#define TabCtrl_SetCurSel(hwnd, i) (int)SendMessage((hwnd), TCM_SETCURSEL, (WPARAM)(i), 0L)
/* With bLarger TRUE, a display area in prc becomes the window rectangle that surrounds it; with
   FALSE, a window rectangle becomes its display area. The rectangle is changed in place. */
#define TabCtrl_AdjustRect(hwnd, bLarger, prc) \
    (void)SendMessage((hwnd), TCM_ADJUSTRECT, (WPARAM)(BOOL)(bLarger), (LPARAM)(RECT*)(prc))

/* Styles every bar control shares. */
#define CCS_TOP 0x00000001L
#define CCS_NOMOVEY 0x00000002L
/* The value is CCS_TOP and CCS_NOMOVEY together, so testing one bit is not enough: compare (style
   & 3) with 3. */
#define CCS_BOTTOM 0x00000003L
#define CCS_NORESIZE 0x00000004L
#define CCS_NOPARENTALIGN 0x00000008L
#define CCS_ADJUSTABLE 0x00000020L
#define CCS_NODIVIDER 0x00000040L
#define CCS_VERT 0x00000080L

/* Status bar. */
#define STATUSCLASSNAMEA "msctls_statusbar32"
#define STATUSCLASSNAMEW u"msctls_statusbar32"

#define SBARS_SIZEGRIP 0x0100
#define SBARS_TOOLTIPS 0x0800

#define SB_SETTEXTA (WM_USER + 1)
#define SB_GETTEXTA (WM_USER + 2)
#define SB_GETTEXTLENGTHA (WM_USER + 3)
/* wParam is the number of parts and lParam an array of their right edges, not widths. An edge of
   -1 stretches that part to the end of the bar. */
#define SB_SETPARTS (WM_USER + 4)
#define SB_GETPARTS (WM_USER + 6)
#define SB_GETBORDERS (WM_USER + 7)
#define SB_SETMINHEIGHT (WM_USER + 8)
#define SB_SIMPLE (WM_USER + 9)
#define SB_GETRECT (WM_USER + 10)
#define SB_SETTEXTW (WM_USER + 11)
#define SB_GETTEXTLENGTHW (WM_USER + 12)
#define SB_GETTEXTW (WM_USER + 13)
#define SB_ISSIMPLE (WM_USER + 14)
#define SB_SETBKCOLOR CCM_SETBKCOLOR

/* The SBT_ bits lie above the low byte, so SB_SETTEXT can carry them along with the part index in
   wParam: part 2 with SBT_POPOUT is 0x0202. */
#define SBT_OWNERDRAW 0x1000
#define SBT_NOBORDERS 0x0100
#define SBT_POPOUT 0x0200
#define SBT_RTLREADING 0x0400
#define SB_SIMPLEID 0x00ff

/* Animation control. */
#define ANIMATE_CLASSA "SysAnimate32"
#define ANIMATE_CLASSW u"SysAnimate32"

#define ACS_CENTER 0x0001
#define ACS_TRANSPARENT 0x0002
#define ACS_AUTOPLAY 0x0004
#define ACS_TIMER 0x0008

#define ACM_OPENA (WM_USER + 100)
#define ACM_PLAY (WM_USER + 101)
#define ACM_STOP (WM_USER + 102)
#define ACM_OPENW (WM_USER + 103)

/* The animation control reports through WM_COMMAND, with the code in the high word of wParam,
   hence small positive numbers. */
#define ACN_START 1
#define ACN_STOP 2

/* Image lists. */
struct _IMAGELIST;
/* The structure is left incomplete, so callers can pass the handle around but not look inside, and
   C++ rejects a handle of another kind. */
typedef struct _IMAGELIST* HIMAGELIST;

#define ILC_MASK 0x00000001
#define ILC_COLOR 0x00000000
/* The colour depth is a field, not a set of flags: 0x18 is 24 bits per pixel, and 0xFE fills the
   field. Mask with 0xFE and compare; ILC_MASK lies outside it. */
#define ILC_COLORDDB 0x000000FE
#define ILC_COLOR4 0x00000004
#define ILC_COLOR8 0x00000008
#define ILC_COLOR16 0x00000010
#define ILC_COLOR24 0x00000018
#define ILC_COLOR32 0x00000020

#define ILD_NORMAL 0x00000000
#define ILD_TRANSPARENT 0x00000001
#define ILD_BLEND25 0x00000002
/* Two names for one bit, as are ILD_SELECTED and ILD_BLEND for ILD_BLEND50, so a switch cannot
   list both. */
#define ILD_FOCUS 0x00000002
#define ILD_BLEND50 0x00000004
#define ILD_SELECTED 0x00000004
#define ILD_BLEND 0x00000004
#define ILD_MASK 0x00000010
#define ILD_IMAGE 0x00000020

/* An index of -1 tells ImageList_ReplaceIcon to append instead of replacing; in
   ImageList_RemoveAll the same -1 means every image. */
#define ImageList_AddIcon(himl, hicon) ImageList_ReplaceIcon(himl, -1, hicon)
#define ImageList_RemoveAll(himl) ImageList_Remove(himl, -1)
#define ImageList_LoadBitmapA(hi, lpbmp, cx, cGrow, crMask) \
    ImageList_LoadImageA(hi, lpbmp, cx, cGrow, crMask, IMAGE_BITMAP, 0)
#define ImageList_LoadBitmapW(hi, lpbmp, cx, cGrow, crMask) \
    ImageList_LoadImageW(hi, lpbmp, cx, cGrow, crMask, IMAGE_BITMAP, 0)

ZEL_BEGIN_DECLS

ZEL_API void WINAPI InitCommonControls(void);
ZEL_API BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* picce);
ZEL_API HWND WINAPI CreateStatusWindowA(LONG style, LPCSTR lpszText, HWND hwndParent, UINT wID);
ZEL_API HWND WINAPI CreateStatusWindowW(LONG style, LPCWSTR lpszText, HWND hwndParent, UINT wID);
ZEL_API void WINAPI DrawStatusTextA(HDC hDC, LPCRECT lprc, LPCSTR pszText, UINT uFlags);
ZEL_API void WINAPI DrawStatusTextW(HDC hDC, LPCRECT lprc, LPCWSTR pszText, UINT uFlags);

/* A list made here is released with ImageList_Destroy. cInitial is the starting room in images,
   and cGrow how many more to make room for when it is full. */
ZEL_API HIMAGELIST WINAPI ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow);
ZEL_API BOOL WINAPI ImageList_Destroy(HIMAGELIST himl);
ZEL_API int WINAPI ImageList_GetImageCount(HIMAGELIST himl);
/* Returns the index of the first new image, or -1 on failure; since 0 is a valid index, do not
   test the result as a truth value. */
ZEL_API int WINAPI ImageList_Add(HIMAGELIST himl, HBITMAP hbmImage, HBITMAP hbmMask);
ZEL_API int WINAPI ImageList_AddMasked(HIMAGELIST himl, HBITMAP hbmImage, COLORREF crMask);
ZEL_API int WINAPI ImageList_ReplaceIcon(HIMAGELIST himl, int i, HICON hicon);
/* Later images move down by one, so indices kept elsewhere go stale. Remove several from the
   highest index down. */
ZEL_API BOOL WINAPI ImageList_Remove(HIMAGELIST himl, int i);
ZEL_API BOOL WINAPI ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle);
ZEL_API BOOL WINAPI ImageList_DrawEx(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, int dx,
                                     int dy, COLORREF rgbBk, COLORREF rgbFg, UINT fStyle);
ZEL_API BOOL WINAPI ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy);
ZEL_API COLORREF WINAPI ImageList_SetBkColor(HIMAGELIST himl, COLORREF clrBk);
ZEL_API COLORREF WINAPI ImageList_GetBkColor(HIMAGELIST himl);
ZEL_API HIMAGELIST WINAPI ImageList_LoadImageA(HINSTANCE hi, LPCSTR lpbmp, int cx, int cGrow,
                                               COLORREF crMask, UINT uType, UINT uFlags);
ZEL_API HIMAGELIST WINAPI ImageList_LoadImageW(HINSTANCE hi, LPCWSTR lpbmp, int cx, int cGrow,
                                               COLORREF crMask, UINT uType, UINT uFlags);

ZEL_END_DECLS

#ifdef UNICODE
#define UPDOWN_CLASS UPDOWN_CLASSW
#define PROGRESS_CLASS PROGRESS_CLASSW
#define TRACKBAR_CLASS TRACKBAR_CLASSW
#define WC_TABCONTROL WC_TABCONTROLW
#define STATUSCLASSNAME STATUSCLASSNAMEW
#define ANIMATE_CLASS ANIMATE_CLASSW
#define SB_SETTEXT SB_SETTEXTW
#define SB_GETTEXT SB_GETTEXTW
#define SB_GETTEXTLENGTH SB_GETTEXTLENGTHW
#define ACM_OPEN ACM_OPENW
#define CreateStatusWindow CreateStatusWindowW
#define DrawStatusText DrawStatusTextW
#define ImageList_LoadImage ImageList_LoadImageW
#define ImageList_LoadBitmap ImageList_LoadBitmapW
#define TCITEM TCITEMW
#define LPTCITEM LPTCITEMW
#define TCM_GETITEM TCM_GETITEMW
#define TCM_SETITEM TCM_SETITEMW
#define TCM_INSERTITEM TCM_INSERTITEMW
#else
#define UPDOWN_CLASS UPDOWN_CLASSA
#define PROGRESS_CLASS PROGRESS_CLASSA
#define TRACKBAR_CLASS TRACKBAR_CLASSA
#define WC_TABCONTROL WC_TABCONTROLA
#define STATUSCLASSNAME STATUSCLASSNAMEA
#define ANIMATE_CLASS ANIMATE_CLASSA
#define SB_SETTEXT SB_SETTEXTA
#define SB_GETTEXT SB_GETTEXTA
#define SB_GETTEXTLENGTH SB_GETTEXTLENGTHA
#define ACM_OPEN ACM_OPENA
#define CreateStatusWindow CreateStatusWindowA
#define DrawStatusText DrawStatusTextA
#define ImageList_LoadImage ImageList_LoadImageA
#define ImageList_LoadBitmap ImageList_LoadBitmapA
#define TCITEM TCITEMA
#define LPTCITEM LPTCITEMA
#define TCM_GETITEM TCM_GETITEMA
#define TCM_SETITEM TCM_SETITEMA
#define TCM_INSERTITEM TCM_INSERTITEMA
#endif
