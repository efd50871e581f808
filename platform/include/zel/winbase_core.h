/* kernel32: last error, handles and the records that every area shares. */
#pragma once
#include <windef.h>
#include <winerror.h>

/* The cast through LONG_PTR widens -1 to pointer size first, so every bit of the handle is set.
   CreateFile and FindFirstFile fail with this value, so a test for null misses the failure. */
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define INFINITE 0xFFFFFFFF

typedef struct _SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef struct _OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    /* Offset and OffsetHigh are the halves of one 64-bit file position: 0x100000010 is Offset 0x10
       with OffsetHigh 1. Pointer overlays the same bytes. */
    union {
        struct {
            DWORD Offset;
            DWORD OffsetHigh;
        };
        PVOID Pointer;
    };
    HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

typedef struct _FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

#define DUPLICATE_CLOSE_SOURCE 0x00000001
#define DUPLICATE_SAME_ACCESS 0x00000002

ZEL_BEGIN_DECLS
ZEL_API DWORD WINAPI GetLastError(void);
ZEL_API void WINAPI SetLastError(DWORD dwErrCode);
ZEL_API BOOL WINAPI CloseHandle(HANDLE hObject);
ZEL_API BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle,
                                    HANDLE hTargetProcessHandle, LPHANDLE lpTargetHandle,
                                    DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwOptions);
ZEL_API HANDLE WINAPI GetCurrentProcess(void);
/* Yields a pseudo-handle that means whichever thread uses it; DuplicateHandle makes a real one for
   another thread. */
ZEL_API HANDLE WINAPI GetCurrentThread(void);
ZEL_END_DECLS
