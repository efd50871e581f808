/* kernel32: starting programs and ending processes. */
#pragma once
#include <windef.h>
#include <zel/winbase_core.h>
#include <zel/winbase_misc.h>

/* Declares what is needed to start a program, end it and read the start-up settings the current
   process was given. The caller fills a STARTUPINFO, passes it to CreateProcess with the creation
   flags, and gets the new process and its first thread back in a PROCESS_INFORMATION. That
   hProcess is what TerminateProcess and GetProcessId then work on. The W and A forms differ in
   their text types, and UNICODE picks between them. */
#define DEBUG_PROCESS 0x00000001
#define DEBUG_ONLY_THIS_PROCESS 0x00000002
#define CREATE_NEW_CONSOLE 0x00000010
#define NORMAL_PRIORITY_CLASS 0x00000020
#define IDLE_PRIORITY_CLASS 0x00000040
#define HIGH_PRIORITY_CLASS 0x00000080
#define CREATE_NEW_PROCESS_GROUP 0x00000200
/* Describes the block behind lpEnvironment, which is a plain LPVOID. It is needed for wide text
   even with CreateProcessW, since the compiler cannot check the type. */
#define CREATE_UNICODE_ENVIRONMENT 0x00000400
#define CREATE_DEFAULT_ERROR_MODE 0x04000000
#define CREATE_NO_WINDOW 0x08000000
#define DETACHED_PROCESS 0x00000008

/* These bits go in dwFlags of STARTUPINFO and say which of its other fields count; a field whose
   bit is clear is ignored. */
#define STARTF_USESHOWWINDOW 0x00000001
#define STARTF_USESIZE 0x00000002
#define STARTF_USEPOSITION 0x00000004
#define STARTF_USESTDHANDLES 0x00000100

/* Zero the whole record, then set cb to its size before use. With 8-byte pointers the size is 104:
   the eight DWORDs from dwX end at 64, the two WORDs at 68, and padding puts lpReserved2 at 72. */
typedef struct _STARTUPINFOA {
    DWORD cb;
    LPSTR lpReserved;
    LPSTR lpDesktop;
    LPSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    /* The three handles count with STARTF_USESTDHANDLES, and they must be inheritable, with
       bInheritHandles TRUE, for the child to use them. */
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

typedef struct _STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
} STARTUPINFOW, *LPSTARTUPINFOW;

/* Filled on success. The caller owns both handles and must close both; closing them does not end
   the process. */
typedef struct _PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
} PROCESS_INFORMATION, *PPROCESS_INFORMATION, *LPPROCESS_INFORMATION;

ZEL_BEGIN_DECLS

/* The entry point of a Windows program, called by the platform's start-up code. Declared
   here so that a definition in C++ has C linkage. */
int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nShowCmd);


ZEL_API BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine,
                                   LPSECURITY_ATTRIBUTES lpProcessAttributes,
                                   LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                                   DWORD dwCreationFlags, LPVOID lpEnvironment,
                                   LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                                   LPPROCESS_INFORMATION lpProcessInformation);
/* lpCommandLine is not const because the wide form may write to it, so pass a writable buffer and
   not a string literal. */
ZEL_API BOOL WINAPI CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine,
                                   LPSECURITY_ATTRIBUTES lpProcessAttributes,
                                   LPSECURITY_ATTRIBUTES lpThreadAttributes, BOOL bInheritHandles,
                                   DWORD dwCreationFlags, LPVOID lpEnvironment,
                                   LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                                   LPPROCESS_INFORMATION lpProcessInformation);
/* Success is a result above 31; lower values are error codes, so a test against zero is not
   enough. */
ZEL_API UINT WINAPI WinExec(LPCSTR lpCmdLine, UINT uCmdShow);
ZEL_API BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode);
ZEL_API DWORD WINAPI GetProcessId(HANDLE Process);
ZEL_API VOID WINAPI GetStartupInfoA(LPSTARTUPINFOA lpStartupInfo);
ZEL_API VOID WINAPI GetStartupInfoW(LPSTARTUPINFOW lpStartupInfo);
ZEL_API BOOL WINAPI GetProcessWorkingSetSize(HANDLE hProcess, PSIZE_T lpMinimumWorkingSetSize,
                                             PSIZE_T lpMaximumWorkingSetSize);

ZEL_END_DECLS

#ifdef UNICODE
#define CreateProcess CreateProcessW
#define GetStartupInfo GetStartupInfoW
#define STARTUPINFO STARTUPINFOW
#define LPSTARTUPINFO LPSTARTUPINFOW
#else
#define CreateProcess CreateProcessA
#define GetStartupInfo GetStartupInfoA
#define STARTUPINFO STARTUPINFOA
#define LPSTARTUPINFO LPSTARTUPINFOA
#endif
