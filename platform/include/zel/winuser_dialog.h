/* user32: dialog boxes, the dialog manager, message boxes and WinHelp. */
#pragma once
#include <windef.h>

/* Dialog template styles. */
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_3DLOOK 0x04L
#define DS_FIXEDSYS 0x08L
#define DS_NOFAILCREATE 0x10L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
/* Two bits, 0x40 | 0x08 = 0x48. Test with (style & DS_SHELLFONT) == DS_SHELLFONT, because a
   nonzero result alone is also true for plain DS_SETFONT. */
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

#ifndef MAKEINTATOM
/* Carries a 16-bit number in a string pointer: 0x8002 becomes a pointer with that value, which
   must not be read as text. LPTSTR follows UNICODE, so the result suits the plain names, not an
   explicit call of the other form. */
#define MAKEINTATOM(i) ((LPTSTR)(ULONG_PTR)((WORD)(i)))
#endif

/* The dialog class and its window extra bytes. */
#define WC_DIALOG MAKEINTATOM(0x8002)
#define DWLP_MSGRESULT 0
/* Byte offsets into the window's extra bytes, spaced for 8-byte values: the message result at 0,
   the procedure at 8, the program's own value at 16. */
#define DWLP_DLGPROC 8
#define DWLP_USER 16
/* A class that uses DefDlgProc must reserve at least this many extra bytes. The three slots above
   end at 24, and the other 24 belong to the dialog manager. A class's own extra data goes from 48
   on. */
#define DLGWINDOWEXTRA 48

/* Dialog messages. */
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DM_REPOSITION (WM_USER + 2)
/* Found in the high word of DM_GETDEFID's result when there is a default button, whose id is then
   in the low word. A result of 0 means there is none. */
#define DC_HASDEFID 0x534B

/* Dialog box command ids. */
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDTRYAGAIN 10
#define IDCONTINUE 11

/* Message box styles (MB_OK and the icon styles are with MessageBeep). */
#define MB_OKCANCEL 0x00000001L
/* The button sets are numbers in the low four bits, not flags. Combining two gives a third: 0x1 |
   0x4 is 5, which is MB_RETRYCANCEL. */
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_USERICON 0x00000080L
#define MB_DEFBUTTON1 0x00000000L
/* The default button is also a number, counted from 0 in bits 8 to 11, so 0x300 picks the fourth
   button and is not a mix of the second and third. */
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_HELP 0x00004000L
#define MB_NOFOCUS 0x00008000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_DEFAULT_DESKTOP_ONLY 0x00020000L
#define MB_TOPMOST 0x00040000L
#define MB_RIGHT 0x00080000L
#define MB_RTLREADING 0x00100000L
#define MB_SERVICE_NOTIFICATION 0x00200000L
/* The masks split a style into its fields. MB_YESNOCANCEL | MB_USERICON | MB_DEFBUTTON2 is 0x183:
   type 3, icon 0x80, default button 0x100. */
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L
#define MB_DEFMASK 0x00000F00L
#define MB_MODEMASK 0x00003000L
#define MB_MISCMASK 0x0000C000L

/* WinHelp commands. */
#define HELP_CONTEXT 0x0001L
#define HELP_QUIT 0x0002L
#define HELP_INDEX 0x0003L
/* Same value as HELP_INDEX, as HELP_SETCONTENTS is to HELP_SETINDEX, so a switch cannot have a
   case for both names. */
#define HELP_CONTENTS 0x0003L
#define HELP_HELPONHELP 0x0004L
#define HELP_SETINDEX 0x0005L
#define HELP_SETCONTENTS 0x0005L
#define HELP_CONTEXTPOPUP 0x0008L
#define HELP_FORCEFILE 0x0009L
#define HELP_KEY 0x0101L
#define HELP_COMMAND 0x0102L
#define HELP_PARTIALKEY 0x0105L
#define HELP_MULTIKEY 0x0201L
#define HELP_SETWINPOS 0x0203L
#define HELP_CONTEXTMENU 0x000a
#define HELP_FINDER 0x000b
#define HELP_WM_HELP 0x000c
#define HELP_SETPOPUP_POS 0x000d
#define HELP_TCARD 0x8000
#define HELP_TCARD_DATA 0x0010
#define HELP_TCARD_OTHER_CALLER 0x0011

/* WM_HELP. */
#define HELPINFO_WINDOW 0x0001
#define HELPINFO_MENUITEM 0x0002

#ifdef __cplusplus
extern "C" {
#endif

/* Unlike a window procedure it returns TRUE for a message it handled and FALSE to leave it to the
   dialog manager. A message's result usually goes in the DWLP_MSGRESULT slot instead; a few
   messages, WM_INITDIALOG among them, use the return value itself. */
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

/* The binary templates: 2-byte packed, as resources hold them. */
#pragma pack(push, 2)
typedef struct {
    /* Packing makes this header 18 bytes: 4 + 4 + 2 and four shorts. With natural alignment it
       would be padded to 20, and sizeof would step past the start of the menu, class and title
       data that follow it. */
    DWORD style;
    DWORD dwExtendedStyle;
    /* The number of item records after the header. It must match them, since the reader relies on
       it to know where to stop. */
    WORD cdit;
    /* Position and size are in dialog units, which scale with the dialog's font, not in pixels. */
    short x;
    short y;
    short cx;
    short cy;
} DLGTEMPLATE, *LPDLGTEMPLATEA, *LPDLGTEMPLATEW, *LPDLGTEMPLATE;
typedef const DLGTEMPLATE *LPCDLGTEMPLATEA, *LPCDLGTEMPLATEW, *LPCDLGTEMPLATE;

/* Also 18 bytes, followed by the item's class, title and creation data of varying length. Each
   item starts on a 4-byte boundary, so code that walks or builds a template must round the offset
   up: an item that ends at 50 is followed by one at 52. */
typedef struct {
    DWORD style;
    DWORD dwExtendedStyle;
    short x;
    short y;
    short cx;
    short cy;
    WORD id;
} DLGITEMTEMPLATE, *PDLGITEMTEMPLATEA, *PDLGITEMTEMPLATEW, *PDLGITEMTEMPLATE;
#pragma pack(pop)

/* Declared after the packing is restored, so it has natural alignment. Moving it inside the packed
   block would change its layout for 8-byte handles. */
typedef struct tagHELPINFO {
    UINT cbSize;
    int iContextType;
    int iCtrlId;
    /* A window handle or a menu handle, depending on whether iContextType is HELPINFO_WINDOW or
       HELPINFO_MENUITEM; check that before using it. */
    HANDLE hItemHandle;
    DWORD_PTR dwContextId;
    POINT MousePos;
} HELPINFO, *LPHELPINFO;

typedef void(CALLBACK* MSGBOXCALLBACK)(LPHELPINFO lpHelpInfo);

/* Set cbSize to the size of the record. lpszIcon is used when dwStyle has MB_USERICON, and is then
   loaded from hInstance; the text and caption may also be string resource ids from that module. */
typedef struct tagMSGBOXPARAMSA {
    UINT cbSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCSTR lpszText;
    LPCSTR lpszCaption;
    DWORD dwStyle;
    LPCSTR lpszIcon;
    DWORD_PTR dwContextHelpId;
    MSGBOXCALLBACK lpfnMsgBoxCallback;
    DWORD dwLanguageId;
} MSGBOXPARAMSA, *PMSGBOXPARAMSA, *LPMSGBOXPARAMSA;

typedef struct tagMSGBOXPARAMSW {
    UINT cbSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpszText;
    LPCWSTR lpszCaption;
    DWORD dwStyle;
    LPCWSTR lpszIcon;
    DWORD_PTR dwContextHelpId;
    MSGBOXCALLBACK lpfnMsgBoxCallback;
    DWORD dwLanguageId;
} MSGBOXPARAMSW, *PMSGBOXPARAMSW, *LPMSGBOXPARAMSW;

#ifdef __cplusplus
}
#endif

ZEL_BEGIN_DECLS
ZEL_API HWND WINAPI CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam);
/* Modeless: returns the window at once, or null on failure. The caller's message loop must pass
   messages to IsDialogMessage for the keyboard to work, and the dialog is closed with
   DestroyWindow, not EndDialog. */
ZEL_API HWND WINAPI CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam);
ZEL_API HWND WINAPI CreateDialogIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA lpTemplate,
                                               HWND hWndParent, DLGPROC lpDialogFunc,
                                               LPARAM dwInitParam);
ZEL_API HWND WINAPI CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate,
                                               HWND hWndParent, DLGPROC lpDialogFunc,
                                               LPARAM dwInitParam);
/* Modal: disables the owner and runs its own message loop, returning the value given to EndDialog.
   Failure gives -1, or 0 for an invalid parent, so keep those values out of nResult. */
ZEL_API INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam);
ZEL_API INT_PTR WINAPI DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent,
                                       DLGPROC lpDialogFunc, LPARAM dwInitParam);
ZEL_API INT_PTR WINAPI DialogBoxIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA hDialogTemplate,
                                               HWND hWndParent, DLGPROC lpDialogFunc,
                                               LPARAM dwInitParam);
ZEL_API INT_PTR WINAPI DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate,
                                               HWND hWndParent, DLGPROC lpDialogFunc,
                                               LPARAM dwInitParam);
/* Marks the dialog to end; the window goes when control is back in the modal loop, so code after
   this call still runs. */
ZEL_API BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult);
/* For the window procedure of a private dialog class. A DLGPROC must not call it, because it calls
   the DLGPROC itself and would recurse. */
ZEL_API LRESULT WINAPI DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
ZEL_API LRESULT WINAPI DefDlgProcW(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam);
ZEL_API LONG WINAPI GetDialogBaseUnits(void);
/* Converts dialog units to pixels in place, using this dialog's font, whereas GetDialogBaseUnits
   goes by the system font. A horizontal unit is a quarter of the average character width and a
   vertical one an eighth of the height: with 8 by 16 characters, 50 by 14 becomes 100 by 28. */
ZEL_API BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect);
/* TRUE means the message has been dealt with, so it must not go on to TranslateMessage and
   DispatchMessage or it would act twice. */
ZEL_API BOOL WINAPI IsDialogMessageA(HWND hDlg, LPMSG lpMsg);
ZEL_API BOOL WINAPI IsDialogMessageW(HWND hDlg, LPMSG lpMsg);

/* cchMax includes the closing null, so a size of 10 holds at most 9 characters and longer text is
   cut. */
ZEL_API UINT WINAPI GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax);
ZEL_API UINT WINAPI GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int cchMax);
ZEL_API BOOL WINAPI SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString);
ZEL_API BOOL WINAPI SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString);
/* 0 is both a valid number and the failure result; pass lpTranslated to tell them apart. With
   bSigned set, cast the UINT result to int. */
ZEL_API UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned);
ZEL_API BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned);
ZEL_API LRESULT WINAPI SendDlgItemMessageA(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam,
                                           LPARAM lParam);
ZEL_API LRESULT WINAPI SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam,
                                           LPARAM lParam);
ZEL_API BOOL WINAPI CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);
ZEL_API UINT WINAPI IsDlgButtonChecked(HWND hDlg, int nIDButton);
/* Checks one button and clears the others whose ids lie in the range, so a group needs consecutive
   ids with no unrelated button between them. */
ZEL_API BOOL WINAPI CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton,
                                     int nIDCheckButton);
ZEL_API HWND WINAPI GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious);
ZEL_API HWND WINAPI GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious);

ZEL_API int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
/* Returns the id of the button pressed, such as IDYES, or 0 on failure. Compare with the id: IDNO
   is 7, so a plain truth test takes No as agreement. */
ZEL_API int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType);
ZEL_API int WINAPI MessageBoxExA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType,
                                 WORD wLanguageId);
ZEL_API int WINAPI MessageBoxExW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType,
                                 WORD wLanguageId);
ZEL_API int WINAPI MessageBoxIndirectA(const MSGBOXPARAMSA* lpmbp);
ZEL_API int WINAPI MessageBoxIndirectW(const MSGBOXPARAMSW* lpmbp);

/* The meaning of dwData depends on uCommand: a number for HELP_CONTEXT, a pointer to text for
   HELP_KEY. Send HELP_QUIT when the program is done with help. */
ZEL_API BOOL WINAPI WinHelpA(HWND hWndMain, LPCSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);
ZEL_API BOOL WINAPI WinHelpW(HWND hWndMain, LPCWSTR lpszHelp, UINT uCommand, ULONG_PTR dwData);
ZEL_END_DECLS

#define CreateDialogA(h, n, p, f) CreateDialogParamA(h, n, p, f, 0L)
#define CreateDialogW(h, n, p, f) CreateDialogParamW(h, n, p, f, 0L)
#define CreateDialogIndirectA(h, t, p, f) CreateDialogIndirectParamA(h, t, p, f, 0L)
#define CreateDialogIndirectW(h, t, p, f) CreateDialogIndirectParamW(h, t, p, f, 0L)
#define DialogBoxA(h, n, p, f) DialogBoxParamA(h, n, p, f, 0L)
#define DialogBoxW(h, n, p, f) DialogBoxParamW(h, n, p, f, 0L)
#define DialogBoxIndirectA(h, t, p, f) DialogBoxIndirectParamA(h, t, p, f, 0L)
#define DialogBoxIndirectW(h, t, p, f) DialogBoxIndirectParamW(h, t, p, f, 0L)

#ifdef UNICODE
#define CreateDialogParam CreateDialogParamW
#define CreateDialogIndirectParam CreateDialogIndirectParamW
#define DialogBoxParam DialogBoxParamW
#define DialogBoxIndirectParam DialogBoxIndirectParamW
#define CreateDialog CreateDialogW
#define CreateDialogIndirect CreateDialogIndirectW
#define DialogBox DialogBoxW
#define DialogBoxIndirect DialogBoxIndirectW
#define DefDlgProc DefDlgProcW
#define IsDialogMessage IsDialogMessageW
#define GetDlgItemText GetDlgItemTextW
#define SetDlgItemText SetDlgItemTextW
#define SendDlgItemMessage SendDlgItemMessageW
#define MessageBox MessageBoxW
#define MessageBoxEx MessageBoxExW
#define MessageBoxIndirect MessageBoxIndirectW
#define WinHelp WinHelpW
typedef MSGBOXPARAMSW MSGBOXPARAMS;
/* Types get typedefs where functions get macros. Both branches must define the same names, or code
   builds in one text mode and fails in the other. */
typedef PMSGBOXPARAMSW PMSGBOXPARAMS;
typedef LPMSGBOXPARAMSW LPMSGBOXPARAMS;
#else
#define CreateDialogParam CreateDialogParamA
#define CreateDialogIndirectParam CreateDialogIndirectParamA
#define DialogBoxParam DialogBoxParamA
#define DialogBoxIndirectParam DialogBoxIndirectParamA
#define CreateDialog CreateDialogA
#define CreateDialogIndirect CreateDialogIndirectA
#define DialogBox DialogBoxA
#define DialogBoxIndirect DialogBoxIndirectA
#define DefDlgProc DefDlgProcA
#define IsDialogMessage IsDialogMessageA
#define GetDlgItemText GetDlgItemTextA
#define SetDlgItemText SetDlgItemTextA
#define SendDlgItemMessage SendDlgItemMessageA
#define MessageBox MessageBoxA
#define MessageBoxEx MessageBoxExA
#define MessageBoxIndirect MessageBoxIndirectA
#define WinHelp WinHelpA
typedef MSGBOXPARAMSA MSGBOXPARAMS;
typedef PMSGBOXPARAMSA PMSGBOXPARAMS;
typedef LPMSGBOXPARAMSA LPMSGBOXPARAMS;
#endif
