/* advapi32: the service control manager. */
#pragma once
#include <windef.h>

#define SERVICES_ACTIVE_DATABASEA "ServicesActive"
#define SERVICES_ACTIVE_DATABASEW u"ServicesActive"
#define SERVICES_FAILED_DATABASEA "ServicesFailed"
#define SERVICES_FAILED_DATABASEW u"ServicesFailed"
/* In a dependency list this prefix marks a load-order group, which keeps group names apart from
   service names. */
#define SC_GROUP_IDENTIFIERA '+'
#define SC_GROUP_IDENTIFIERW u'+'

/* Passed to ChangeServiceConfig for the type, start or error argument that should stay as it is.
   It has all bits set because 0 is already a real value there, such as SERVICE_BOOT_START; for the
   string arguments null means the same. */
#define SERVICE_NO_CHANGE 0xffffffff

/* Service types (also in the kernel headers). */
#ifndef SERVICE_KERNEL_DRIVER
#define SERVICE_KERNEL_DRIVER 0x00000001
/* The guard tests SERVICE_KERNEL_DRIVER alone. If a kernel header has defined that name, this
   whole block is skipped, so that header must supply the start types and error levels too. */
#define SERVICE_FILE_SYSTEM_DRIVER 0x00000002
#define SERVICE_ADAPTER 0x00000004
#define SERVICE_RECOGNIZER_DRIVER 0x00000008
#define SERVICE_DRIVER \
    (SERVICE_KERNEL_DRIVER | SERVICE_FILE_SYSTEM_DRIVER | SERVICE_RECOGNIZER_DRIVER)
#define SERVICE_WIN32_OWN_PROCESS 0x00000010
#define SERVICE_WIN32_SHARE_PROCESS 0x00000020
#define SERVICE_WIN32 (SERVICE_WIN32_OWN_PROCESS | SERVICE_WIN32_SHARE_PROCESS)
#define SERVICE_INTERACTIVE_PROCESS 0x00000100
/* Works out to 0x30 | 0x4 | 0xB | 0x100 = 0x13F. */
#define SERVICE_TYPE_ALL \
    (SERVICE_WIN32 | SERVICE_ADAPTER | SERVICE_DRIVER | SERVICE_INTERACTIVE_PROCESS)
/* Start types are consecutive numbers, not bits, so compare them with ==. Zero is a valid choice
   here, and a zeroed configuration therefore means boot start. */
#define SERVICE_BOOT_START 0x00000000
#define SERVICE_SYSTEM_START 0x00000001
#define SERVICE_AUTO_START 0x00000002
#define SERVICE_DEMAND_START 0x00000003
#define SERVICE_DISABLED 0x00000004
#define SERVICE_ERROR_IGNORE 0x00000000
#define SERVICE_ERROR_NORMAL 0x00000001
#define SERVICE_ERROR_SEVERE 0x00000002
#define SERVICE_ERROR_CRITICAL 0x00000003
#endif

/* Filter bits for listing services, not the states of one service: SERVICE_ACTIVE and
   SERVICE_STOPPED are both 1 but belong to different arguments. */
#define SERVICE_ACTIVE 0x00000001
#define SERVICE_INACTIVE 0x00000002
#define SERVICE_STATE_ALL (SERVICE_ACTIVE | SERVICE_INACTIVE)

/* Control codes are consecutive numbers for ControlService. They differ from the access rights
   with similar names: SERVICE_CONTROL_STOP is 1, while the right needed to send it, SERVICE_STOP,
   is 0x20. */
#define SERVICE_CONTROL_STOP 0x00000001
#define SERVICE_CONTROL_PAUSE 0x00000002
#define SERVICE_CONTROL_CONTINUE 0x00000003
#define SERVICE_CONTROL_INTERROGATE 0x00000004
#define SERVICE_CONTROL_SHUTDOWN 0x00000005

/* The values of dwCurrentState. They start at 1, so a zeroed SERVICE_STATUS holds no valid state.
   The pending states are transitions, which a caller polls until a settled state appears. */
#define SERVICE_STOPPED 0x00000001
#define SERVICE_START_PENDING 0x00000002
#define SERVICE_STOP_PENDING 0x00000003
#define SERVICE_RUNNING 0x00000004
#define SERVICE_CONTINUE_PENDING 0x00000005
#define SERVICE_PAUSE_PENDING 0x00000006
#define SERVICE_PAUSED 0x00000007

/* A bit mask for dwControlsAccepted. A service can accept several controls at once, and pause and
   continue share one bit. */
#define SERVICE_ACCEPT_STOP 0x00000001
#define SERVICE_ACCEPT_PAUSE_CONTINUE 0x00000002
#define SERVICE_ACCEPT_SHUTDOWN 0x00000004

#define SC_MANAGER_CONNECT 0x0001
#define SC_MANAGER_CREATE_SERVICE 0x0002
#define SC_MANAGER_ENUMERATE_SERVICE 0x0004
#define SC_MANAGER_LOCK 0x0008
#define SC_MANAGER_QUERY_LOCK_STATUS 0x0010
#define SC_MANAGER_MODIFY_BOOT_CONFIG 0x0020
/* Works out to 0xF003F. These rights apply to a manager handle; the same low bits mean other
   things on a service handle, where 0x0002 is SERVICE_CHANGE_CONFIG. */
#define SC_MANAGER_ALL_ACCESS                                                        \
    (STANDARD_RIGHTS_REQUIRED | SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE |     \
     SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_LOCK | SC_MANAGER_QUERY_LOCK_STATUS | \
     SC_MANAGER_MODIFY_BOOT_CONFIG)

#define SERVICE_QUERY_CONFIG 0x0001
#define SERVICE_CHANGE_CONFIG 0x0002
#define SERVICE_QUERY_STATUS 0x0004
#define SERVICE_ENUMERATE_DEPENDENTS 0x0008
#define SERVICE_START 0x0010
#define SERVICE_STOP 0x0020
#define SERVICE_PAUSE_CONTINUE 0x0040
#define SERVICE_INTERROGATE 0x0080
#define SERVICE_USER_DEFINED_CONTROL 0x0100
/* The nine specific rights fill bits 0 to 8, so the result is 0xF0000 | 0x1FF = 0xF01FF. */
#define SERVICE_ALL_ACCESS                                                                \
    (STANDARD_RIGHTS_REQUIRED | SERVICE_QUERY_CONFIG | SERVICE_CHANGE_CONFIG |            \
     SERVICE_QUERY_STATUS | SERVICE_ENUMERATE_DEPENDENTS | SERVICE_START | SERVICE_STOP | \
     SERVICE_PAUSE_CONTINUE | SERVICE_INTERROGATE | SERVICE_USER_DEFINED_CONTROL)

/* Manager and service handles share this one type, so the compiler does not notice when one is
   passed in place of the other. */
DECLARE_HANDLE(SC_HANDLE);
typedef SC_HANDLE* LPSC_HANDLE;
/* A plain void pointer, so unlike SC_HANDLE it accepts a pointer of any object type without a
   complaint. */
typedef LPVOID SC_LOCK;

typedef struct _SERVICE_STATUS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    /* Has a meaning only when dwWin32ExitCode is ERROR_SERVICE_SPECIFIC_ERROR; otherwise ignore
       it. */
    DWORD dwServiceSpecificExitCode;
    /* A service raises this while a start, stop, pause or continue is pending. A waiting caller
       that sees no increase within dwWaitHint milliseconds can assume that the service is stuck. */
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
} SERVICE_STATUS, *LPSERVICE_STATUS;

/* The string pointers lead into the same caller buffer, behind the structure. Copying the
   structure alone does not copy the text, and freeing the buffer invalidates every pointer in it. */
typedef struct _QUERY_SERVICE_CONFIGA {
    DWORD dwServiceType;
    DWORD dwStartType;
    DWORD dwErrorControl;
    LPSTR lpBinaryPathName;
    LPSTR lpLoadOrderGroup;
    DWORD dwTagId;
    /* A list of NUL-terminated names closed by an empty one, so printing it as an ordinary string
       shows just the first entry. */
    LPSTR lpDependencies;
    LPSTR lpServiceStartName;
    LPSTR lpDisplayName;
} QUERY_SERVICE_CONFIGA, *LPQUERY_SERVICE_CONFIGA;

typedef struct _QUERY_SERVICE_CONFIGW {
    DWORD dwServiceType;
    DWORD dwStartType;
    DWORD dwErrorControl;
    LPWSTR lpBinaryPathName;
    LPWSTR lpLoadOrderGroup;
    DWORD dwTagId;
    LPWSTR lpDependencies;
    LPWSTR lpServiceStartName;
    LPWSTR lpDisplayName;
} QUERY_SERVICE_CONFIGW, *LPQUERY_SERVICE_CONFIGW;

/* Unlike the registry functions, these report failure as a null handle or FALSE and leave the
   reason in GetLastError. */
ZEL_BEGIN_DECLS

ZEL_API SC_HANDLE WINAPI OpenSCManagerA(LPCSTR lpMachineName, LPCSTR lpDatabaseName,
                                        DWORD dwDesiredAccess);
/* A null machine name means the local machine, and a null database name means the active database. */
ZEL_API SC_HANDLE WINAPI OpenSCManagerW(LPCWSTR lpMachineName, LPCWSTR lpDatabaseName,
                                        DWORD dwDesiredAccess);
ZEL_API SC_HANDLE WINAPI CreateServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName,
                                        LPCSTR lpDisplayName, DWORD dwDesiredAccess,
                                        DWORD dwServiceType, DWORD dwStartType,
                                        DWORD dwErrorControl, LPCSTR lpBinaryPathName,
                                        LPCSTR lpLoadOrderGroup, LPDWORD lpdwTagId,
                                        LPCSTR lpDependencies, LPCSTR lpServiceStartName,
                                        LPCSTR lpPassword);
/* Returns an open handle to the new service, to be closed even if the caller has no further use
   for it. lpDependencies takes the double-terminated list form, so a literal needs an explicit
   extra NUL at its end. */
ZEL_API SC_HANDLE WINAPI CreateServiceW(SC_HANDLE hSCManager, LPCWSTR lpServiceName,
                                        LPCWSTR lpDisplayName, DWORD dwDesiredAccess,
                                        DWORD dwServiceType, DWORD dwStartType,
                                        DWORD dwErrorControl, LPCWSTR lpBinaryPathName,
                                        LPCWSTR lpLoadOrderGroup, LPDWORD lpdwTagId,
                                        LPCWSTR lpDependencies, LPCWSTR lpServiceStartName,
                                        LPCWSTR lpPassword);
ZEL_API SC_HANDLE WINAPI OpenServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName,
                                      DWORD dwDesiredAccess);
ZEL_API SC_HANDLE WINAPI OpenServiceW(SC_HANDLE hSCManager, LPCWSTR lpServiceName,
                                      DWORD dwDesiredAccess);
ZEL_API BOOL WINAPI StartServiceA(SC_HANDLE hService, DWORD dwNumServiceArgs,
                                  LPCSTR* lpServiceArgVectors);
ZEL_API BOOL WINAPI StartServiceW(SC_HANDLE hService, DWORD dwNumServiceArgs,
                                  LPCWSTR* lpServiceArgVectors);
/* TRUE means that the control was delivered, not that the service has finished acting on it. After
   a stop the returned status may still be SERVICE_STOP_PENDING, so poll QueryServiceStatus. */
ZEL_API BOOL WINAPI ControlService(SC_HANDLE hService, DWORD dwControl,
                                   LPSERVICE_STATUS lpServiceStatus);
ZEL_API BOOL WINAPI QueryServiceStatus(SC_HANDLE hService, LPSERVICE_STATUS lpServiceStatus);
ZEL_API BOOL WINAPI ChangeServiceConfigA(SC_HANDLE hService, DWORD dwServiceType, DWORD dwStartType,
                                         DWORD dwErrorControl, LPCSTR lpBinaryPathName,
                                         LPCSTR lpLoadOrderGroup, LPDWORD lpdwTagId,
                                         LPCSTR lpDependencies, LPCSTR lpServiceStartName,
                                         LPCSTR lpPassword, LPCSTR lpDisplayName);
ZEL_API BOOL WINAPI ChangeServiceConfigW(SC_HANDLE hService, DWORD dwServiceType, DWORD dwStartType,
                                         DWORD dwErrorControl, LPCWSTR lpBinaryPathName,
                                         LPCWSTR lpLoadOrderGroup, LPDWORD lpdwTagId,
                                         LPCWSTR lpDependencies, LPCWSTR lpServiceStartName,
                                         LPCWSTR lpPassword, LPCWSTR lpDisplayName);
ZEL_API BOOL WINAPI QueryServiceConfigA(SC_HANDLE hService, LPQUERY_SERVICE_CONFIGA lpServiceConfig,
                                        DWORD cbBufSize, LPDWORD pcbBytesNeeded);
/* Usually called twice: first with a size of 0, which fails but stores the needed byte count, then
   with a buffer of that size. sizeof(QUERY_SERVICE_CONFIGW) is too small as soon as there are
   strings to return. */
ZEL_API BOOL WINAPI QueryServiceConfigW(SC_HANDLE hService, LPQUERY_SERVICE_CONFIGW lpServiceConfig,
                                        DWORD cbBufSize, LPDWORD pcbBytesNeeded);
/* Marks the service for deletion; it goes away once it has stopped and its open handles are
   closed. */
ZEL_API BOOL WINAPI DeleteService(SC_HANDLE hService);
/* Returns null on failure. A lock obtained here must be given back through UnlockServiceDatabase,
   not CloseServiceHandle. */
ZEL_API SC_LOCK WINAPI LockServiceDatabase(SC_HANDLE hSCManager);
ZEL_API BOOL WINAPI UnlockServiceDatabase(SC_LOCK ScLock);
/* Closes manager and service handles alike, and each needs its own call. */
ZEL_API BOOL WINAPI CloseServiceHandle(SC_HANDLE hSCObject);

ZEL_END_DECLS

#ifdef UNICODE
#define SERVICES_ACTIVE_DATABASE SERVICES_ACTIVE_DATABASEW
#define OpenSCManager OpenSCManagerW
#define CreateService CreateServiceW
#define OpenService OpenServiceW
#define StartService StartServiceW
#define ChangeServiceConfig ChangeServiceConfigW
#define QueryServiceConfig QueryServiceConfigW
#define QUERY_SERVICE_CONFIG QUERY_SERVICE_CONFIGW
#define LPQUERY_SERVICE_CONFIG LPQUERY_SERVICE_CONFIGW
#else
#define SERVICES_ACTIVE_DATABASE SERVICES_ACTIVE_DATABASEA
#define OpenSCManager OpenSCManagerA
#define CreateService CreateServiceA
#define OpenService OpenServiceA
#define StartService StartServiceA
#define ChangeServiceConfig ChangeServiceConfigA
#define QueryServiceConfig QueryServiceConfigA
#define QUERY_SERVICE_CONFIG QUERY_SERVICE_CONFIGA
#define LPQUERY_SERVICE_CONFIG LPQUERY_SERVICE_CONFIGA
#endif
