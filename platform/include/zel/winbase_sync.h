/* kernel32: threads, synchronisation objects, waits, thread-local storage, interlocked
   operations and time. */
#pragma once
#include <windef.h>
#include <zel/winbase_core.h>

/* Declares the kernel32 threading and timing calls with the constants and records they use. The
   create and open calls give a HANDLE, which the wait calls block on and calls such as SetEvent,
   ReleaseMutex or ReleaseSemaphore signal. Critical sections have no handle: the caller supplies
   the memory, initialises it, enters and leaves in pairs, and deletes it at the end. APCs queued
   to a thread run when it waits alertably through one of the Ex calls or SignalObjectAndWait. */
#define WAIT_OBJECT_0 0x00000000L
/* A wait on several objects adds the index to the base: 0x82 means the mutex at index 2 was
   abandoned. The caller does own that mutex, but the data it guards may be half changed. */
#define WAIT_ABANDONED 0x00000080L
#define WAIT_ABANDONED_0 0x00000080L
#define WAIT_IO_COMPLETION 0x000000C0L
#define WAIT_TIMEOUT 258L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)
/* The most handles one WaitForMultipleObjects call takes, which also keeps the result ranges
   apart: 0 to 63 for signalled and 0x80 to 0xBF for abandoned, just below WAIT_IO_COMPLETION at
   0xC0. */
#define MAXIMUM_WAIT_OBJECTS 64
/* 259 is 0x103, the same number as STATUS_PENDING. A thread that really exits with 259 looks as if
   it were still running, so wait on the handle to learn whether it has ended. */
#define STILL_ACTIVE 259L
#ifndef STATUS_PENDING
#define STATUS_PENDING ((DWORD)0x00000103L)
#endif

/* The thread does not run until ResumeThread, which gives the creator time to set its priority or
   store its handle first. */
#define CREATE_SUSPENDED 0x00000004
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000

#define THREAD_BASE_PRIORITY_LOWRT 15
#define THREAD_BASE_PRIORITY_MAX 2
#define THREAD_BASE_PRIORITY_MIN (-2)
#define THREAD_BASE_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST THREAD_BASE_PRIORITY_MIN
/* The middle levels are derived from the ends: -2 + 1 gives -1 here, and 2 - 1 gives 1 for
   THREAD_PRIORITY_ABOVE_NORMAL. */
#define THREAD_PRIORITY_BELOW_NORMAL (THREAD_PRIORITY_LOWEST + 1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_HIGHEST THREAD_BASE_PRIORITY_MAX
#define THREAD_PRIORITY_ABOVE_NORMAL (THREAD_PRIORITY_HIGHEST - 1)
#define THREAD_PRIORITY_TIME_CRITICAL THREAD_BASE_PRIORITY_LOWRT
#define THREAD_PRIORITY_IDLE THREAD_BASE_PRIORITY_IDLE
/* Lies far outside the range of -15 to 15, so GetThreadPriority can report failure without
   clashing with a real priority. */
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

#define TLS_MINIMUM_AVAILABLE 64
/* TlsAlloc's failure value. Index 0 is valid, so test against this constant and not against zero. */
#define TLS_OUT_OF_INDEXES ((DWORD)0xFFFFFFFF)

#define EVENT_MODIFY_STATE 0x0002
#define EVENT_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3)
#define MUTEX_MODIFY_STATE 0x0001
#define MUTEX_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | MUTEX_MODIFY_STATE)
#define SEMAPHORE_MODIFY_STATE 0x0002
#define SEMAPHORE_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0x3)
#define THREAD_TERMINATE 0x0001
#define THREAD_SUSPEND_RESUME 0x0002
#define THREAD_GET_CONTEXT 0x0008
#define THREAD_SET_CONTEXT 0x0010
#define THREAD_SET_INFORMATION 0x0020
#define THREAD_QUERY_INFORMATION 0x0040
#define THREAD_ALL_ACCESS (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE | 0xFFFF)

/* The calling convention is part of the type. A start routine must be declared WINAPI rather than
   cast to fit, or caller and routine may disagree on how arguments are passed. */
typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID lpThreadParameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;
typedef VOID(CALLBACK* PAPCFUNC)(ULONG_PTR dwParam);

/* A critical section is plain data with the Windows layout, changed with atomic operations;
   OwningThread holds the owner's thread id. */
typedef struct _RTL_CRITICAL_SECTION_DEBUG* PRTL_CRITICAL_SECTION_DEBUG;
/* Must stay at one address while in use, so do not copy or move it. RecursionCount lets the owner
   enter again, and the section is free once it has left as many times as it entered. */
typedef struct _RTL_CRITICAL_SECTION {
    PRTL_CRITICAL_SECTION_DEBUG DebugInfo;
    LONG LockCount;
    LONG RecursionCount;
    HANDLE OwningThread;
    HANDLE LockSemaphore;
    ULONG_PTR SpinCount;
} RTL_CRITICAL_SECTION, *PRTL_CRITICAL_SECTION;
typedef RTL_CRITICAL_SECTION CRITICAL_SECTION;
typedef PRTL_CRITICAL_SECTION PCRITICAL_SECTION;
typedef PRTL_CRITICAL_SECTION LPCRITICAL_SECTION;

ZEL_BEGIN_DECLS

/* Threads */
ZEL_API HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                                   LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                                   DWORD dwCreationFlags, LPDWORD lpThreadId);
/* Does not return, so C++ destructors of objects on the thread's stack are not run; returning from
   the start routine runs them. */
ZEL_API __attribute__((noreturn)) VOID WINAPI ExitThread(DWORD dwExitCode);
ZEL_API BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
ZEL_API DWORD WINAPI GetCurrentThreadId(void);
ZEL_API DWORD WINAPI GetThreadId(HANDLE Thread);
/* Suspends are counted and the previous count is returned, so two calls need two ResumeThread
   calls. A thread stopped while it holds a lock keeps the lock. */
ZEL_API DWORD WINAPI SuspendThread(HANDLE hThread);
ZEL_API DWORD WINAPI ResumeThread(HANDLE hThread);
ZEL_API BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority);
ZEL_API int WINAPI GetThreadPriority(HANDLE hThread);
/* Only queues the call: it runs on the target thread, once that thread is in an alertable wait. */
ZEL_API DWORD WINAPI QueueUserAPC(PAPCFUNC pfnAPC, HANDLE hThread, ULONG_PTR dwData);

/* Thread-local storage */
ZEL_API DWORD WINAPI TlsAlloc(void);
ZEL_API BOOL WINAPI TlsFree(DWORD dwTlsIndex);
/* Null is both the initial value of a slot and the failure result; the last error tells them
   apart. */
ZEL_API LPVOID WINAPI TlsGetValue(DWORD dwTlsIndex);
ZEL_API BOOL WINAPI TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue);

/* Events, mutexes, semaphores */
ZEL_API HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                                   BOOL bInitialState, LPCSTR lpName);
/* If the name already exists, the existing event is returned, bInitialState and bManualReset are
   ignored, and the last error is ERROR_ALREADY_EXISTS. An auto-reset event releases one waiter and
   resets itself; a manual one stays set until ResetEvent. */
ZEL_API HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset,
                                   BOOL bInitialState, LPCWSTR lpName);
ZEL_API HANDLE WINAPI OpenEventA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
ZEL_API HANDLE WINAPI OpenEventW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
ZEL_API BOOL WINAPI SetEvent(HANDLE hEvent);
ZEL_API BOOL WINAPI ResetEvent(HANDLE hEvent);
ZEL_API BOOL WINAPI PulseEvent(HANDLE hEvent);
ZEL_API HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner,
                                   LPCSTR lpName);
ZEL_API HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner,
                                   LPCWSTR lpName);
ZEL_API HANDLE WINAPI OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
ZEL_API HANDLE WINAPI OpenMutexW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
/* Must be called by the owning thread, once for each wait that acquired the mutex. */
ZEL_API BOOL WINAPI ReleaseMutex(HANDLE hMutex);
ZEL_API HANDLE WINAPI CreateSemaphoreA(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes,
                                       LONG lInitialCount, LONG lMaximumCount, LPCSTR lpName);
ZEL_API HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES lpSemaphoreAttributes,
                                       LONG lInitialCount, LONG lMaximumCount, LPCWSTR lpName);
ZEL_API HANDLE WINAPI OpenSemaphoreA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
ZEL_API HANDLE WINAPI OpenSemaphoreW(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCWSTR lpName);
/* Fails and leaves the count alone if it would pass the maximum: with a count of 3 and a maximum
   of 4, releasing 2 adds nothing. */
ZEL_API BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount);

/* Critical sections */
ZEL_API VOID WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
ZEL_API BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection,
                                                          DWORD dwSpinCount);
ZEL_API DWORD WINAPI SetCriticalSectionSpinCount(LPCRITICAL_SECTION lpCriticalSection,
                                                 DWORD dwSpinCount);
ZEL_API VOID WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
/* Does not block. TRUE means the section is held and needs a matching LeaveCriticalSection; FALSE
   means it must not be left. */
ZEL_API BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
ZEL_API VOID WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
ZEL_API VOID WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

/* Waits */
ZEL_API DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
ZEL_API DWORD WINAPI WaitForSingleObjectEx(HANDLE hHandle, DWORD dwMilliseconds, BOOL bAlertable);
/* Without bWaitAll the result gives the lowest signalled index, so an object early in the array
   that is often signalled can starve later ones. With bWaitAll no object's state changes until all
   can be taken together. */
ZEL_API DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                            DWORD dwMilliseconds);
ZEL_API DWORD WINAPI WaitForMultipleObjectsEx(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll,
                                              DWORD dwMilliseconds, BOOL bAlertable);
ZEL_API DWORD WINAPI SignalObjectAndWait(HANDLE hObjectToSignal, HANDLE hObjectToWaitOn,
                                         DWORD dwMilliseconds, BOOL bAlertable);
ZEL_API VOID WINAPI Sleep(DWORD dwMilliseconds);
ZEL_API DWORD WINAPI SleepEx(DWORD dwMilliseconds, BOOL bAlertable);

/* Interlocked operations */
ZEL_API LONG WINAPI InterlockedIncrement(LONG volatile* Addend);
/* Returns the new value, as InterlockedIncrement does, so a reference count is finished when this
   returns 0. Use that result; a second read of the variable may see another thread's change. */
ZEL_API LONG WINAPI InterlockedDecrement(LONG volatile* Addend);
ZEL_API LONG WINAPI InterlockedExchange(LONG volatile* Target, LONG Value);
/* Returns the value from before the addition: 5 plus 3 stores 8 and returns 5. */
ZEL_API LONG WINAPI InterlockedExchangeAdd(LONG volatile* Addend, LONG Value);
/* The new value comes before the one compared with. The old value is returned, so the exchange
   took place exactly when the result equals Comperand. */
ZEL_API LONG WINAPI InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange,
                                               LONG Comperand);
ZEL_API PVOID WINAPI InterlockedExchangePointer(PVOID volatile* Target, PVOID Value);
ZEL_API PVOID WINAPI InterlockedCompareExchangePointer(PVOID volatile* Destination, PVOID Exchange,
                                                       PVOID Comperand);

/* Time */
ZEL_API DWORD WINAPI GetTickCount(void);
/* The 32-bit GetTickCount wraps after 2^32 ms, about 49.7 days; this one does not in practice.
   With the 32-bit form compare unsigned differences: from 0xFFFFFFF0 to 0x10 is 0x20, or 32 ms. */
ZEL_API ULONGLONG WINAPI GetTickCount64(void);
ZEL_API VOID WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime);
ZEL_API VOID WINAPI GetLocalTime(LPSYSTEMTIME lpSystemTime);
ZEL_API VOID WINAPI GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
ZEL_API BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
ZEL_API BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
/* Applies the current offset from UTC, not the one in force on the date converted, so a summer
   time seen in winter can be an hour out. */
ZEL_API BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
ZEL_API BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);
ZEL_API LONG WINAPI CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);
ZEL_API BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
/* Counts per second. Elapsed seconds are the difference of two counter readings divided by this;
   multiply before an integer division or short times become 0. */
ZEL_API BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);

ZEL_END_DECLS

#ifdef UNICODE
#define CreateEvent CreateEventW
#define OpenEvent OpenEventW
#define CreateMutex CreateMutexW
#define OpenMutex OpenMutexW
#define CreateSemaphore CreateSemaphoreW
#define OpenSemaphore OpenSemaphoreW
#else
#define CreateEvent CreateEventA
#define OpenEvent OpenEventA
#define CreateMutex CreateMutexA
#define OpenMutex OpenMutexA
#define CreateSemaphore CreateSemaphoreA
#define OpenSemaphore OpenSemaphoreA
#endif
