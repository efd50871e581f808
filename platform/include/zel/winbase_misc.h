/* kernel32: memory, messages, strings, environment, version, processes and debug output. */
#pragma once
#include <stdarg.h>
#include <string.h>
#include <windef.h>
#include <zel/winbase_core.h>

/* Heaps. */
#define HEAP_NO_SERIALIZE 0x00000001
#define HEAP_GROWABLE 0x00000002
#define HEAP_GENERATE_EXCEPTIONS 0x00000004
#define HEAP_ZERO_MEMORY 0x00000008
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010

/* Virtual memory. */
#define MEM_COMMIT 0x00001000
/* Reserving claims addresses and committing makes them usable; 0x3000, both bits together, does
   the two in one call. */
#define MEM_RESERVE 0x00002000
#define MEM_RELEASE 0x00008000
#define PAGE_NOACCESS 0x01
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04

/* Global and local memory. */
#define GMEM_FIXED 0x0000
/* A movable block is known by a handle that is not its address: GlobalLock gives the pointer. For
   a fixed block the handle is the pointer itself. */
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_NOT_BANKED 0x1000
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GMEM_NOTIFY 0x4000
#define GMEM_LOWER GMEM_NOT_BANKED
/* The mask leaves out GMEM_MODIFY (0x0080), which has a meaning only when a block is reallocated. */
#define GMEM_VALID_FLAGS 0x7F72
#define GMEM_INVALID_HANDLE 0x8000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
/* This and the lock count describe what GlobalFlags returns, not what GlobalAlloc takes. The same
   bits mean different things there: 0x4000 is GMEM_NOTIFY on the way in, and a low byte of 2 in a
   result means two locks, not GMEM_MOVEABLE. */
#define GMEM_DISCARDED 0x4000
#define GMEM_LOCKCOUNT 0x00FF

#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_NOCOMPACT 0x0010
#define LMEM_NODISCARD 0x0020
#define LMEM_ZEROINIT 0x0040
#define LMEM_MODIFY 0x0080
/* Four bits wide, unlike GMEM_DISCARDABLE (0x0100), so the two sets of flags are not
   interchangeable here. */
#define LMEM_DISCARDABLE 0x0F00
#define LMEM_VALID_FLAGS 0x0F72
#define LMEM_INVALID_HANDLE 0x8000
#define LHND (LMEM_MOVEABLE | LMEM_ZEROINIT)
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
#define NONZEROLHND LMEM_MOVEABLE
#define NONZEROLPTR LMEM_FIXED
#define LMEM_DISCARDED 0x4000
#define LMEM_LOCKCOUNT 0x00FF

/* Lengths are in bytes, not elements. The regions must not overlap, as with memcpy; MoveMemory is
   the one for overlapping regions. */
#define CopyMemory(Destination, Source, Length) memcpy((Destination), (Source), (Length))
#define MoveMemory(Destination, Source, Length) memmove((Destination), (Source), (Length))
/* Takes the length before the fill value, the reverse of memset, and the macro swaps them back. */
#define FillMemory(Destination, Length, Fill) memset((Destination), (Fill), (Length))
#define ZeroMemory(Destination, Length) memset((Destination), 0, (Length))
#define RtlCopyMemory CopyMemory
#define RtlMoveMemory MoveMemory
#define RtlFillMemory FillMemory
#define RtlZeroMemory ZeroMemory

typedef struct _MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    SIZE_T dwTotalPhys;
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;

/* Messages. */
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
/* Needed when a system message is fetched without arguments: its text may contain inserts such as
   %1, which would otherwise be looked up in Arguments. */
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
/* Arguments then points to an array of pointer-sized values, cast to va_list*, instead of a real
   va_list. */
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF

/* Environment and version. */
#define MAX_COMPUTERNAME_LENGTH 15
#define VER_PLATFORM_WIN32s 0
#define VER_PLATFORM_WIN32_WINDOWS 1
#define VER_PLATFORM_WIN32_NT 2
#define VER_NT_WORKSTATION 0x0000001
#define VER_NT_DOMAIN_CONTROLLER 0x0000002
#define VER_NT_SERVER 0x0000003

/* dwOSVersionInfoSize must be set before GetVersionEx is called, since it tells the function which
   record it was given: 5 * 4 + 128 = 148 bytes here, 156 for the EX form. */
typedef struct _OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;
typedef struct _OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
} OSVERSIONINFOW, *POSVERSIONINFOW, *LPOSVERSIONINFOW;
/* The first six fields repeat OSVERSIONINFOA exactly, which is what lets a pointer to this record
   be cast and passed to GetVersionExA. Fields may only differ after szCSDVersion. */
typedef struct _OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    CHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
} OSVERSIONINFOEXA, *POSVERSIONINFOEXA, *LPOSVERSIONINFOEXA;
typedef struct _OSVERSIONINFOEXW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
    WORD wServicePackMajor;
    WORD wServicePackMinor;
    WORD wSuiteMask;
    BYTE wProductType;
    BYTE wReserved;
} OSVERSIONINFOEXW, *POSVERSIONINFOEXW, *LPOSVERSIONINFOEXW;

#define PROCESSOR_INTEL_386 386
#define PROCESSOR_INTEL_486 486
#define PROCESSOR_INTEL_PENTIUM 586
#define PROCESSOR_ARCHITECTURE_INTEL 0
typedef struct _SYSTEM_INFO {
    /* dwOemId overlays both words, so on a little-endian machine the architecture is its low half.
       PROCESSOR_ARCHITECTURE_INTEL is 0, so a zero here is a real answer. */
    union {
        DWORD dwOemId;
        struct {
            WORD wProcessorArchitecture;
            WORD wReserved;
        };
    };
    DWORD dwPageSize;
    LPVOID lpMinimumApplicationAddress;
    LPVOID lpMaximumApplicationAddress;
    DWORD_PTR dwActiveProcessorMask;
    DWORD dwNumberOfProcessors;
    DWORD dwProcessorType;
    /* Reserved regions start on multiples of this value, which can be larger than dwPageSize, the
       unit for committing and protecting. */
    DWORD dwAllocationGranularity;
    WORD wProcessorLevel;
    WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;

/* Processes. */
#define STILL_ACTIVE 259L
#define PROCESS_TERMINATE 0x0001
#define PROCESS_CREATE_THREAD 0x0002
#define PROCESS_VM_OPERATION 0x0008
#define PROCESS_VM_READ 0x0010
#define PROCESS_VM_WRITE 0x0020
#define PROCESS_DUP_HANDLE 0x0040
#define PROCESS_CREATE_PROCESS 0x0080
#define PROCESS_SET_QUOTA 0x0100
#define PROCESS_SET_INFORMATION 0x0200
#define PROCESS_QUERY_INFORMATION 0x0400
/* STANDARD_RIGHTS_REQUIRED and SYNCHRONIZE are not defined in this header; they need to be defined
   only where the macro is used. 0xFFF takes in all the single rights above. */
#define PROCESS_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0xFFF)

ZEL_BEGIN_DECLS
/* Heaps. */
ZEL_API HANDLE WINAPI GetProcessHeap(void);
ZEL_API HANDLE WINAPI HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize);
ZEL_API BOOL WINAPI HeapDestroy(HANDLE hHeap);
ZEL_API LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
/* On failure it returns null and the old block stays valid, so assigning the result straight to
   the only pointer would leak it. HEAP_ZERO_MEMORY clears only the part that was added. */
ZEL_API LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes);
ZEL_API BOOL WINAPI HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
ZEL_API SIZE_T WINAPI HeapSize(HANDLE hHeap, DWORD dwFlags, LPCVOID lpMem);

/* Virtual memory. */
ZEL_API LPVOID WINAPI VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType,
                                   DWORD flProtect);
/* With MEM_RELEASE, dwSize must be 0 and lpAddress the base that VirtualAlloc returned, because
   the whole reservation goes at once. */
ZEL_API BOOL WINAPI VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType);
ZEL_API SIZE_T WINAPI GetLargePageMinimum(void);

/* Global and local memory. */
ZEL_API HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes);
/* With GMEM_MODIFY it changes the block's attributes and ignores dwBytes. Otherwise it resizes,
   and a movable block's data may be elsewhere at the next lock. */
ZEL_API HGLOBAL WINAPI GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags);
/* Null means success; on failure the handle comes back. A test written as for a BOOL would be
   inverted. */
ZEL_API HGLOBAL WINAPI GlobalFree(HGLOBAL hMem);
ZEL_API LPVOID WINAPI GlobalLock(HGLOBAL hMem);
/* Zero is returned when the last lock is dropped as well as on failure; GetLastError is NO_ERROR
   in the first case. */
ZEL_API BOOL WINAPI GlobalUnlock(HGLOBAL hMem);
ZEL_API SIZE_T WINAPI GlobalSize(HGLOBAL hMem);
ZEL_API UINT WINAPI GlobalFlags(HGLOBAL hMem);
ZEL_API HGLOBAL WINAPI GlobalHandle(LPCVOID pMem);
ZEL_API void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer);
ZEL_API HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes);
ZEL_API HLOCAL WINAPI LocalReAlloc(HLOCAL hMem, SIZE_T uBytes, UINT uFlags);
ZEL_API HLOCAL WINAPI LocalFree(HLOCAL hMem);
ZEL_API LPVOID WINAPI LocalLock(HLOCAL hMem);
ZEL_API BOOL WINAPI LocalUnlock(HLOCAL hMem);
ZEL_API SIZE_T WINAPI LocalSize(HLOCAL hMem);
ZEL_API UINT WINAPI LocalFlags(HLOCAL hMem);
ZEL_API HLOCAL WINAPI LocalHandle(LPCVOID pMem);

/* Messages. */
ZEL_API DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId,
                                    DWORD dwLanguageId, LPSTR lpBuffer, DWORD nSize,
                                    va_list* Arguments);
/* With FORMAT_MESSAGE_ALLOCATE_BUFFER, lpBuffer is really the address of a pointer, cast to
   LPWSTR. The function stores a new block there, which the caller releases with LocalFree, and
   nSize becomes a minimum. */
ZEL_API DWORD WINAPI FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId,
                                    DWORD dwLanguageId, LPWSTR lpBuffer, DWORD nSize,
                                    va_list* Arguments);

/* Strings. */
ZEL_API int WINAPI lstrlenA(LPCSTR lpString);
ZEL_API int WINAPI lstrlenW(LPCWSTR lpString);
ZEL_API LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2);
ZEL_API LPWSTR WINAPI lstrcpyW(LPWSTR lpString1, LPCWSTR lpString2);
/* iMaxLength counts the terminator, which is written even when the text is cut: a limit of 4 turns
   "abcdef" into "abc". */
ZEL_API LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength);
ZEL_API LPWSTR WINAPI lstrcpynW(LPWSTR lpString1, LPCWSTR lpString2, int iMaxLength);
ZEL_API LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2);
ZEL_API LPWSTR WINAPI lstrcatW(LPWSTR lpString1, LPCWSTR lpString2);
ZEL_API int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2);
ZEL_API int WINAPI lstrcmpW(LPCWSTR lpString1, LPCWSTR lpString2);
ZEL_API int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2);
ZEL_API int WINAPI lstrcmpiW(LPCWSTR lpString1, LPCWSTR lpString2);

/* Environment. */
ZEL_API UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize);
ZEL_API UINT WINAPI GetWindowsDirectoryW(LPWSTR lpBuffer, UINT uSize);
ZEL_API UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize);
ZEL_API UINT WINAPI GetSystemDirectoryW(LPWSTR lpBuffer, UINT uSize);
/* nSize goes in as the buffer size and comes back as the length without the terminator.
   MAX_COMPUTERNAME_LENGTH leaves the terminator out, so the buffer needs 15 + 1 = 16 characters. */
ZEL_API BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize);
ZEL_API BOOL WINAPI GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize);
/* Zero may mean a missing variable or an empty one; ERROR_ENVVAR_NOT_FOUND identifies the first. */
ZEL_API DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);
ZEL_API DWORD WINAPI GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize);
/* A null lpValue deletes the variable, while an empty string is a value. */
ZEL_API BOOL WINAPI SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue);
ZEL_API BOOL WINAPI SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue);
/* The result counts the terminator, unlike that of GetEnvironmentVariable, so the two lengths
   differ by one for the same text. */
ZEL_API DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize);
ZEL_API DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR lpSrc, LPWSTR lpDst, DWORD nSize);
/* The block is a run of terminated strings closed by one more null, so a walk stops at the first
   empty string. It is released with the Free function of the same width. */
ZEL_API LPCH WINAPI GetEnvironmentStringsA(void);
ZEL_API LPWCH WINAPI GetEnvironmentStringsW(void);
ZEL_API BOOL WINAPI FreeEnvironmentStringsA(LPCH penv);
ZEL_API BOOL WINAPI FreeEnvironmentStringsW(LPWCH penv);
ZEL_API LPSTR WINAPI GetCommandLineA(void);
ZEL_API LPWSTR WINAPI GetCommandLineW(void);
/* The product is held in 64 bits and the quotient is rounded, not cut: MulDiv(7, 1, 2) is 4. It
   returns -1 for a zero denominator or a result that overflows, which a true result of -1 also
   looks like. */
ZEL_API int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator);
ZEL_API void WINAPI GetSystemInfo(LPSYSTEM_INFO lpSystemInfo);

/* Version. */
ZEL_API DWORD WINAPI GetVersion(void);
ZEL_API BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);
ZEL_API BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW lpVersionInformation);

/* Processes. */
ZEL_API DWORD WINAPI GetCurrentProcessId(void);
ZEL_API HANDLE WINAPI OpenProcess(DWORD dwDesiredAccess, BOOL bInheritHandle, DWORD dwProcessId);
/* A running process reports STILL_ACTIVE (259), so a process that ends with exit code 259 cannot
   be told from a running one by this call. */
ZEL_API BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode);
/* noreturn lets the compiler drop whatever follows a call, and destructors of the callers' local
   objects do not run. */
ZEL_API __attribute__((noreturn)) void WINAPI ExitProcess(UINT uExitCode);

/* Debug output. */
ZEL_API void WINAPI OutputDebugStringA(LPCSTR lpOutputString);
ZEL_API void WINAPI OutputDebugStringW(LPCWSTR lpOutputString);
ZEL_END_DECLS

#if defined(__cplusplus) && defined(__x86_64__)
/* On x86-64 a va_list function parameter decays to a pointer, so "&args" inside a function
   that takes a va_list is not a va_list*. These overloads accept that form as well; being
   templates, they never compete with the real functions for NULL or a va_list*. */
template <class DecayedVaList>
inline DWORD FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                            LPSTR lpBuffer, DWORD nSize, DecayedVaList* Arguments) {
    /* A local va_list has the full type, so &copy is a true va_list*. The inner call then matches
       the real function exactly, and a non-template wins over an equally good template, so this
       does not call itself. The copy also leaves the caller's list where it was. */
    va_list copy;
    va_copy(copy, *Arguments);
    DWORD result =
        FormatMessageA(dwFlags, lpSource, dwMessageId, dwLanguageId, lpBuffer, nSize, &copy);
    /* va_copy has to be paired with va_end in the same function, so the result is kept in a
       variable instead of being returned directly. */
    va_end(copy);
    return result;
}
template <class DecayedVaList>
inline DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                            LPWSTR lpBuffer, DWORD nSize, DecayedVaList* Arguments) {
    /* The same step for wide text: only the buffer type and the function called differ, so a
       change to one overload belongs in both. */
    va_list copy;
    va_copy(copy, *Arguments);
    DWORD result =
        FormatMessageW(dwFlags, lpSource, dwMessageId, dwLanguageId, lpBuffer, nSize, &copy);
    va_end(copy);
    return result;
}
#endif

#ifdef UNICODE
/* The switch comes after the overloads, which use the full A and W names. A call through
   FormatMessage therefore reaches the real function or the matching template, whichever fits its
   last argument. */
#define FormatMessage FormatMessageW
#define lstrlen lstrlenW
#define lstrcpy lstrcpyW
#define lstrcpyn lstrcpynW
#define lstrcat lstrcatW
#define lstrcmp lstrcmpW
#define lstrcmpi lstrcmpiW
#define GetWindowsDirectory GetWindowsDirectoryW
#define GetSystemDirectory GetSystemDirectoryW
#define GetComputerName GetComputerNameW
#define GetEnvironmentVariable GetEnvironmentVariableW
#define SetEnvironmentVariable SetEnvironmentVariableW
#define ExpandEnvironmentStrings ExpandEnvironmentStringsW
#define GetEnvironmentStrings GetEnvironmentStringsW
#define FreeEnvironmentStrings FreeEnvironmentStringsW
#define GetCommandLine GetCommandLineW
#define GetVersionEx GetVersionExW
/* The record names switch together with GetVersionEx, so sizeof(OSVERSIONINFO) fits the function
   that is called: 148 bytes in the narrow form, 276 with 2-byte characters. */
#define OSVERSIONINFO OSVERSIONINFOW
#define POSVERSIONINFO POSVERSIONINFOW
#define LPOSVERSIONINFO LPOSVERSIONINFOW
#define OSVERSIONINFOEX OSVERSIONINFOEXW
#define POSVERSIONINFOEX POSVERSIONINFOEXW
#define LPOSVERSIONINFOEX LPOSVERSIONINFOEXW
#define OutputDebugString OutputDebugStringW
#else
#define FormatMessage FormatMessageA
#define lstrlen lstrlenA
#define lstrcpy lstrcpyA
#define lstrcpyn lstrcpynA
#define lstrcat lstrcatA
#define lstrcmp lstrcmpA
#define lstrcmpi lstrcmpiA
#define GetWindowsDirectory GetWindowsDirectoryA
#define GetSystemDirectory GetSystemDirectoryA
#define GetComputerName GetComputerNameA
#define GetEnvironmentVariable GetEnvironmentVariableA
#define SetEnvironmentVariable SetEnvironmentVariableA
#define ExpandEnvironmentStrings ExpandEnvironmentStringsA
#define GetEnvironmentStrings GetEnvironmentStringsA
#define FreeEnvironmentStrings FreeEnvironmentStringsA
#define GetCommandLine GetCommandLineA
#define GetVersionEx GetVersionExA
#define OSVERSIONINFO OSVERSIONINFOA
#define POSVERSIONINFO POSVERSIONINFOA
#define LPOSVERSIONINFO LPOSVERSIONINFOA
#define OSVERSIONINFOEX OSVERSIONINFOEXA
#define POSVERSIONINFOEX POSVERSIONINFOEXA
#define LPOSVERSIONINFOEX LPOSVERSIONINFOEXA
#define OutputDebugString OutputDebugStringA
#endif
