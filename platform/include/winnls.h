/* kernel32: code pages, locales and string comparison. */
#pragma once
#include <windef.h>

/* The values 0 to 3 are selectors rather than real code pages: the call looks up the page that the
   system or the calling thread currently uses, so the same bytes can convert differently on
   another setup. */
#define CP_ACP 0
#define CP_OEMCP 1
#define CP_MACCP 2
#define CP_THREAD_ACP 3
#define CP_SYMBOL 42
#define CP_UTF7 65000
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_COMPOSITE 0x00000002
#define MB_USEGLYPHCHARS 0x00000004
#define MB_ERR_INVALID_CHARS 0x00000008

#define WC_DISCARDNS 0x00000010
#define WC_SEPCHARS 0x00000020
#define WC_DEFAULTCHAR 0x00000040
#define WC_COMPOSITECHECK 0x00000200
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080

#define NORM_IGNORECASE 0x00000001
#define NORM_IGNORENONSPACE 0x00000002
#define NORM_IGNORESYMBOLS 0x00000004
#define NORM_IGNOREKANATYPE 0x00010000
#define NORM_IGNOREWIDTH 0x00020000
#define SORT_STRINGSORT 0x00001000

/* A comparison returns 1, 2 or 3, which leaves 0 free to report failure. Subtracting 2 gives the
   sign that strcmp callers expect: 1 - 2 = -1 for less, 0 for equal. */
#define CSTR_LESS_THAN 1
#define CSTR_EQUAL 2
#define CSTR_GREATER_THAN 3

#define MAX_LEADBYTES 12
#define MAX_DEFAULTCHAR 2

ZEL_BEGIN_DECLS
ZEL_API int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr,
                                       int cbMultiByte, LPWSTR lpWideCharStr, int cchWideChar);
/* An output size of 0 asks for the needed size in bytes without writing anything. An input length
   of -1 means the string ends at its NUL, and the result then counts the terminator; with an
   explicit length, no terminator is added. */
ZEL_API int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr,
                                       int cchWideChar, LPSTR lpMultiByteStr, int cbMultiByte,
                                       LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);
ZEL_API int WINAPI CompareStringA(LCID Locale, DWORD dwCmpFlags, LPCSTR lpString1, int cchCount1,
                                  LPCSTR lpString2, int cchCount2);
ZEL_API int WINAPI CompareStringW(LCID Locale, DWORD dwCmpFlags, LPCWSTR lpString1, int cchCount1,
                                  LPCWSTR lpString2, int cchCount2);
ZEL_API UINT WINAPI GetACP(void);
ZEL_API UINT WINAPI GetOEMCP(void);
ZEL_API BOOL WINAPI IsValidCodePage(UINT CodePage);
/* This form tests against the ANSI code page, while the Ex form takes the page as an argument. */
ZEL_API BOOL WINAPI IsDBCSLeadByte(BYTE TestChar);
ZEL_API BOOL WINAPI IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar);
ZEL_API LCID WINAPI GetUserDefaultLCID(void);
ZEL_API LCID WINAPI GetSystemDefaultLCID(void);
ZEL_API LCID WINAPI GetThreadLocale(void);
ZEL_API LANGID WINAPI GetUserDefaultLangID(void);
ZEL_API LANGID WINAPI GetSystemDefaultLangID(void);
ZEL_END_DECLS

#ifdef UNICODE
#define CompareString CompareStringW
#else
#define CompareString CompareStringA
#endif
