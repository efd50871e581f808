/*
 * Service and registry helpers shared by the user-mode driver library and the configuration
 * library: the kernel driver's Parameters key and card keys, the service control manager and
 * the driver's service.
 */
#pragma once
#include <windows.h>
#include <winsvc.h>

/* Load-order groups that DrvCreateServicesNode gives a new service. */
#define SOUND_KERNEL_MODE_DRIVER_TYPE 1
#define SYNTH_KERNEL_MODE_DRIVER_TYPE 2

/* What one caller keeps between service requests; a zero-filled node is the starting state. */
typedef struct _REG_ACCESS {
    SC_HANDLE ServiceManagerHandle;
    LPCWSTR DriverName;             /* the service name, kept alive by the caller */
    WCHAR TempDriverName[MAX_PATH]; /* deleted when the node is closed, unless empty */
} REG_ACCESS, *PREG_ACCESS;

/* Retries of the service database lock, 100 ms apart, before creation gives up. */
#define DRV_SERVICE_LOCK_RETRIES 100

#ifdef __cplusplus
extern "C" {
#endif
HKEY DrvOpenRegKey(LPCWSTR DriverName, LPCWSTR Path);
SC_HANDLE DrvOpenService(PREG_ACCESS RegAccess);
VOID DrvCloseService(PREG_ACCESS RegAccess, SC_HANDLE ServiceHandle);
BOOL DrvCreateServicesNode(LPCWSTR DriverName, UINT DriverType, PREG_ACCESS RegAccess, BOOL Create);
VOID DrvCloseServiceManager(PREG_ACCESS RegAccess);
#ifdef __cplusplus
}
#endif
