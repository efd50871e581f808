/* comdlg32: the common dialogs (open and save file names, colours). */
#pragma once
#include <windows.h>

/* Both hook types have the same signature, so the compiler will not notice one passed for the
   other. */
typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR(CALLBACK* LPCCHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

/* The record is both request and answer: the dialog reads the settings, then writes the chosen
   name, offsets and some flags back into it. Buffers belong to the caller and must stay valid
   during the call. */
typedef struct tagOFNA {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    /* A list of string pairs, a label and then a pattern, ended by an extra null: "Text\0*.txt\0"
       plus the literal's own null. */
    LPCSTR lpstrFilter;
    LPSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    /* Counts from 1, so 2 means the second pair; 0 stands for the custom filter. On return it
       holds the user's choice. */
    DWORD nFilterIndex;
    /* Read as the initial name before it is written, so set the first character to null when there
       is none; an uninitialized buffer would be taken as a name. */
    LPSTR lpstrFile;
    /* The size is in characters, not bytes, and includes the terminator. If the path does not fit,
       the call fails. */
    DWORD nMaxFile;
    LPSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCSTR lpstrInitialDir;
    LPCSTR lpstrTitle;
    DWORD Flags;
    /* Both offsets count characters from the start of lpstrFile. For C:\a\b.txt, nFileOffset is 5,
       the b, and nFileExtension is 7, the first t. */
    WORD nFileOffset;
    WORD nFileExtension;
    /* Added when the user types no extension, and written without the dot. */
    LPCSTR lpstrDefExt;
    LPARAM lCustData;
    /* Ignored unless Flags has OFN_ENABLEHOOK; likewise lpTemplateName needs OFN_ENABLETEMPLATE. */
    LPOFNHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
} OPENFILENAMEA, *LPOPENFILENAMEA;

/* Must keep the same member order as OPENFILENAMEA; sizes such as nMaxFile then count 16-bit
   units. */
typedef struct tagOFNW {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter;
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPWSTR lpstrFile;
    DWORD nMaxFile;
    LPWSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    LPOFNHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
} OPENFILENAMEW, *LPOPENFILENAMEW;

/* The record's size before the last three members were added; both sizes are accepted. */
#define OPENFILENAME_SIZE_VERSION_400A offsetof(OPENFILENAMEA, pvReserved)
/* Taken with offsetof, the size follows the target's pointer width and alignment. Moving or
   inserting a member before pvReserved would change it and break callers that pass it. */
#define OPENFILENAME_SIZE_VERSION_400W offsetof(OPENFILENAMEW, pvReserved)

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_SHOWHELP 0x00000010
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_ENABLETEMPLATEHANDLE 0x00000080
#define OFN_NOVALIDATE 0x00000100
/* Changes the layout of lpstrFile. With OFN_EXPLORER, several choices come back as the folder and
   then each name, separated by nulls and ended by two; without it, spaces separate them. */
#define OFN_ALLOWMULTISELECT 0x00000200
/* An answer, not a request: set on return when the typed extension differs from lpstrDefExt. */
#define OFN_EXTENSIONDIFFERENT 0x00000400
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_SHAREAWARE 0x00004000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_NOTESTFILECREATE 0x00010000
#define OFN_NONETWORKBUTTON 0x00020000
#define OFN_NOLONGNAMES 0x00040000
#define OFN_EXPLORER 0x00080000
#define OFN_NODEREFERENCELINKS 0x00100000
#define OFN_LONGNAMES 0x00200000
#define OFN_ENABLEINCLUDENOTIFY 0x00400000
#define OFN_ENABLESIZING 0x00800000

/* Notifications to the hook of an explorer-style dialog. */
#define CDN_FIRST (0U - 601U)
#define CDN_INITDONE (CDN_FIRST - 0)
#define CDN_SELCHANGE (CDN_FIRST - 1)
#define CDN_FOLDERCHANGE (CDN_FIRST - 2)
#define CDN_SHAREVIOLATION (CDN_FIRST - 3)
#define CDN_HELP (CDN_FIRST - 4)
/* To keep the dialog open, the hook sets a nonzero DWLP_MSGRESULT and returns nonzero. */
#define CDN_FILEOK (CDN_FIRST - 5)
#define CDN_TYPECHANGE (CDN_FIRST - 6)
#define CDN_INCLUDEITEM (CDN_FIRST - 7)

/* Messages the hook sends the dialog. */
#define CDM_FIRST (WM_USER + 100)
/* In an explorer-style dialog the hook's window is a child, so these go to its parent. The path
   queries take the buffer size in wParam and the buffer in lParam. */
#define CDM_GETSPEC (CDM_FIRST + 0)
#define CDM_GETFILEPATH (CDM_FIRST + 1)
#define CDM_GETFOLDERPATH (CDM_FIRST + 2)
#define CDM_GETFOLDERIDLIST (CDM_FIRST + 3)
#define CDM_SETCONTROLTEXT (CDM_FIRST + 4)
#define CDM_HIDECONTROL (CDM_FIRST + 5)
#define CDM_SETDEFEXT (CDM_FIRST + 6)

/* Starts with the NMHDR so the hook can check the code before casting lParam. lpOFN leads back to
   the caller's record, and with it lCustData. */
typedef struct _OFNOTIFYA {
    NMHDR hdr;
    LPOPENFILENAMEA lpOFN;
    LPSTR pszFile;
} OFNOTIFYA, *LPOFNOTIFYA;

typedef struct _OFNOTIFYW {
    NMHDR hdr;
    LPOPENFILENAMEW lpOFN;
    LPWSTR pszFile;
} OFNOTIFYW, *LPOFNOTIFYW;

/* The controls of the file dialogs, which a child template may name. */
#define chx1 0x0410
#define pshHelp 0x040e
#define stc2 0x0441
#define stc3 0x0442
#define stc4 0x0443
/* In a child template, a control with this id marks the space where the standard controls go. */
#define stc32 0x045f
#define lst1 0x0460
#define lst2 0x0461
#define cmb1 0x0470
#define cmb2 0x0471
#define edt1 0x0480

/* Registered messages. */
#define LBSELCHSTRINGA "commdlg_LBSelChangedNotify"
/* The message number comes from RegisterWindowMessage at run time, so it cannot be a case label.
   The A and W strings spell the same names and so give the same number. */
#define SHAREVISTRINGA "commdlg_ShareViolation"
#define FILEOKSTRINGA "commdlg_FileNameOK"
#define COLOROKSTRINGA "commdlg_ColorOK"
#define SETRGBSTRINGA "commdlg_SetRGBColor"
#define HELPMSGSTRINGA "commdlg_help"
#define LBSELCHSTRINGW u"commdlg_LBSelChangedNotify"
#define SHAREVISTRINGW u"commdlg_ShareViolation"
#define FILEOKSTRINGW u"commdlg_FileNameOK"
#define COLOROKSTRINGW u"commdlg_ColorOK"
#define SETRGBSTRINGW u"commdlg_SetRGBColor"
#define HELPMSGSTRINGW u"commdlg_help"

/* ChooseColor. */
typedef struct tagCHOOSECOLORA {
    DWORD lStructSize;
    HWND hwndOwner;
    /* Typed HWND here, unlike the HINSTANCE in OPENFILENAMEA, so a module handle needs a cast. */
    HWND hInstance;
    /* Used as the starting colour when CC_RGBINIT is set, and receives the chosen colour on
       success. */
    COLORREF rgbResult;
    /* Points to 16 colours that the dialog reads and updates; keep the array between calls to
       preserve the user's custom colours. */
    COLORREF* lpCustColors;
    DWORD Flags;
    LPARAM lCustData;
    LPCCHOOKPROC lpfnHook;
    LPCSTR lpTemplateName;
} CHOOSECOLORA, *LPCHOOSECOLORA;

typedef struct tagCHOOSECOLORW {
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;
    COLORREF* lpCustColors;
    DWORD Flags;
    LPARAM lCustData;
    LPCCHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
} CHOOSECOLORW, *LPCHOOSECOLORW;

#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004
#define CC_SHOWHELP 0x00000008
/* Values differ from the OFN_ flags: 0x10 is the hook here, but OFN_SHOWHELP for file dialogs. */
#define CC_ENABLEHOOK 0x00000010
#define CC_ENABLETEMPLATE 0x00000020
#define CC_ENABLETEMPLATEHANDLE 0x00000040
#define CC_SOLIDCOLOR 0x00000080
#define CC_ANYCOLOR 0x00000100

ZEL_BEGIN_DECLS

ZEL_API BOOL WINAPI GetOpenFileNameA(LPOPENFILENAMEA);
ZEL_API BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW);
ZEL_API BOOL WINAPI GetSaveFileNameA(LPOPENFILENAMEA);
ZEL_API BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW);
ZEL_API short WINAPI GetFileTitleA(LPCSTR, LPSTR, WORD);
/* Returns 0 on success, a positive size when the buffer is too small, and a negative value for an
   invalid name. */
ZEL_API short WINAPI GetFileTitleW(LPCWSTR, LPWSTR, WORD);
/* Call this right after a dialog returns FALSE: zero means the user cancelled, nonzero that it
   failed. */
ZEL_API DWORD WINAPI CommDlgExtendedError(void);
ZEL_API BOOL WINAPI ChooseColorA(LPCHOOSECOLORA);
ZEL_API BOOL WINAPI ChooseColorW(LPCHOOSECOLORW);

ZEL_END_DECLS

#define CommDlg_OpenSave_GetSpecW(d, s, m) (int)SendMessageW(d, CDM_GETSPEC, (WPARAM)(m), (LPARAM)(s))
#define CommDlg_OpenSave_GetFilePathW(d, s, m) \
    (int)SendMessageW(d, CDM_GETFILEPATH, (WPARAM)(m), (LPARAM)(s))
#define CommDlg_OpenSave_GetFolderPathW(d, s, m) \
    (int)SendMessageW(d, CDM_GETFOLDERPATH, (WPARAM)(m), (LPARAM)(s))
#define CommDlg_OpenSave_SetControlText(d, id, text) \
    (void)SendMessage(d, CDM_SETCONTROLTEXT, (WPARAM)(id), (LPARAM)(text))
#define CommDlg_OpenSave_HideControl(d, id) (void)SendMessage(d, CDM_HIDECONTROL, (WPARAM)(id), 0)

#ifdef UNICODE
#define OPENFILENAME OPENFILENAMEW
#define LPOPENFILENAME LPOPENFILENAMEW
#define OFNOTIFY OFNOTIFYW
#define LPOFNOTIFY LPOFNOTIFYW
#define CHOOSECOLOR CHOOSECOLORW
#define LPCHOOSECOLOR LPCHOOSECOLORW
#define OPENFILENAME_SIZE_VERSION_400 OPENFILENAME_SIZE_VERSION_400W
#define HELPMSGSTRING HELPMSGSTRINGW
#define FILEOKSTRING FILEOKSTRINGW
#define SETRGBSTRING SETRGBSTRINGW
#define COLOROKSTRING COLOROKSTRINGW
#define LBSELCHSTRING LBSELCHSTRINGW
#define SHAREVISTRING SHAREVISTRINGW
#define GetOpenFileName GetOpenFileNameW
#define GetSaveFileName GetSaveFileNameW
#define GetFileTitle GetFileTitleW
#define ChooseColor ChooseColorW
#else
#define OPENFILENAME OPENFILENAMEA
#define LPOPENFILENAME LPOPENFILENAMEA
#define OFNOTIFY OFNOTIFYA
#define LPOFNOTIFY LPOFNOTIFYA
#define CHOOSECOLOR CHOOSECOLORA
#define LPCHOOSECOLOR LPCHOOSECOLORA
#define OPENFILENAME_SIZE_VERSION_400 OPENFILENAME_SIZE_VERSION_400A
#define HELPMSGSTRING HELPMSGSTRINGA
#define FILEOKSTRING FILEOKSTRINGA
#define SETRGBSTRING SETRGBSTRINGA
#define COLOROKSTRING COLOROKSTRINGA
#define LBSELCHSTRING LBSELCHSTRINGA
#define SHAREVISTRING SHAREVISTRINGA
#define GetOpenFileName GetOpenFileNameA
#define GetSaveFileName GetSaveFileNameA
#define GetFileTitle GetFileTitleA
#define ChooseColor ChooseColorA
#endif
