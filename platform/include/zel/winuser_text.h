/* user32: formatted strings and character helpers. */
#pragma once
#include <stdarg.h>
#include <windef.h>

#ifndef WINAPIV
#define WINAPIV
#endif

/* Formats text into caller buffers, steps through strings and changes or tests the case of
   characters. The A forms work on bytes in the ANSI code page, the W forms on UTF-16 units. */
ZEL_BEGIN_DECLS
ZEL_API int WINAPIV wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...);
ZEL_API int WINAPIV wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...);
/* Takes an argument list already started with va_start, so a variadic wrapper can forward its own
   arguments. */
ZEL_API int WINAPI wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist);
ZEL_API int WINAPI wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist);

/* Steps over a whole double-byte character, where adding one could land on its second byte. At the
   terminator it returns the same position. */
ZEL_API LPSTR WINAPI CharNextA(LPCSTR lpsz);
ZEL_API LPWSTR WINAPI CharNextW(LPCWSTR lpsz);
/* Needs the start of the string because a byte seen alone may be a lead or a trail byte. At the
   start it returns the start. */
ZEL_API LPSTR WINAPI CharPrevA(LPCSTR lpszStart, LPCSTR lpszCurrent);
ZEL_API LPWSTR WINAPI CharPrevW(LPCWSTR lpszStart, LPCWSTR lpszCurrent);
/* With a high word of zero the argument is one character, and the result is that character
   converted; otherwise the string is converted in place and returned. */
ZEL_API LPSTR WINAPI CharUpperA(LPSTR lpsz);
ZEL_API LPWSTR WINAPI CharUpperW(LPWSTR lpsz);
ZEL_API LPSTR WINAPI CharLowerA(LPSTR lpsz);
ZEL_API LPWSTR WINAPI CharLowerW(LPWSTR lpsz);
/* Works on a counted buffer, so no terminator is needed, and returns the number of characters
   processed. */
ZEL_API DWORD WINAPI CharUpperBuffA(LPSTR lpsz, DWORD cchLength);
ZEL_API DWORD WINAPI CharUpperBuffW(LPWSTR lpsz, DWORD cchLength);
ZEL_API DWORD WINAPI CharLowerBuffA(LPSTR lpsz, DWORD cchLength);
ZEL_API DWORD WINAPI CharLowerBuffW(LPWSTR lpsz, DWORD cchLength);
ZEL_API BOOL WINAPI IsCharAlphaA(CHAR ch);
ZEL_API BOOL WINAPI IsCharAlphaW(WCHAR ch);
ZEL_API BOOL WINAPI IsCharAlphaNumericA(CHAR ch);
ZEL_API BOOL WINAPI IsCharAlphaNumericW(WCHAR ch);
ZEL_API BOOL WINAPI IsCharUpperA(CHAR ch);
ZEL_API BOOL WINAPI IsCharUpperW(WCHAR ch);
ZEL_API BOOL WINAPI IsCharLowerA(CHAR ch);
ZEL_API BOOL WINAPI IsCharLowerW(WCHAR ch);
ZEL_END_DECLS

#ifdef UNICODE
#define wsprintf wsprintfW
#define wvsprintf wvsprintfW
#define CharNext CharNextW
#define CharPrev CharPrevW
#define CharUpper CharUpperW
#define CharLower CharLowerW
#define CharUpperBuff CharUpperBuffW
#define CharLowerBuff CharLowerBuffW
#define IsCharAlpha IsCharAlphaW
#define IsCharAlphaNumeric IsCharAlphaNumericW
#define IsCharUpper IsCharUpperW
#define IsCharLower IsCharLowerW
#else
#define wsprintf wsprintfA
#define wvsprintf wvsprintfA
#define CharNext CharNextA
#define CharPrev CharPrevA
#define CharUpper CharUpperA
#define CharLower CharLowerA
#define CharUpperBuff CharUpperBuffA
#define CharLowerBuff CharLowerBuffA
#define IsCharAlpha IsCharAlphaA
#define IsCharAlphaNumeric IsCharAlphaNumericA
#define IsCharUpper IsCharUpperA
#define IsCharLower IsCharLowerA
#endif
