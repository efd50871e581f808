// Service and registry helpers of the driver libraries.
#include "drvutil.h"

#include <string>

namespace {

// Opens registry keys beneath a kernel driver's Parameters key, and finds or creates the driver's
// service through the service control manager. The service calls share one REG_ACCESS node:
// DrvCreateServicesNode stores the name and opens the manager handle, and DrvOpenService uses
// both. The handle stays open after success, and also when the service could not be opened, so
// callers finish with DrvCloseServiceManager in either case.
const std::u16string kServicesPath = u"SYSTEM\\CurrentControlSet\\Services\\";
const std::u16string kParameters = u"Parameters";
constexpr size_t kMaxRegPath = 259;

}  // namespace

// The key is created when absent, so a call may write to the registry. Driver name "abc" with path
// "0" gives SYSTEM\CurrentControlSet\Services\abc\Parameters\0; a null or empty path stops at
// Parameters. The caller closes the returned key.
extern "C" HKEY DrvOpenRegKey(LPCWSTR DriverName, LPCWSTR Path) {
    if (!DriverName) return nullptr;
    std::u16string path = kServicesPath + DriverName + u"\\" + kParameters;
    if (Path && *Path) path += std::u16string(u"\\") + Path;
    if (path.size() > kMaxRegPath) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) {
        SetLastError(rc);
        return nullptr;
    }
    return key;
}

extern "C" SC_HANDLE DrvOpenService(PREG_ACCESS RegAccess) {
    return OpenServiceW(RegAccess->ServiceManagerHandle, RegAccess->DriverName, SERVICE_ALL_ACCESS);
}

extern "C" VOID DrvCloseService(PREG_ACCESS, SC_HANDLE ServiceHandle) {
    CloseServiceHandle(ServiceHandle);
}

// Creates the kernel-driver service; the database lock is retried a bounded number of times,
// so that a program that never releases it cannot hang the caller.
static SC_HANDLE CreateDriverService(PREG_ACCESS RegAccess, UINT DriverType) {
    std::u16string image =
        std::u16string(u"\\SystemRoot\\System32\\drivers\\") + RegAccess->DriverName + u".SYS";
    SC_LOCK lock = nullptr;
    for (int attempt = 0; attempt < DRV_SERVICE_LOCK_RETRIES; ++attempt) {
        lock = LockServiceDatabase(RegAccess->ServiceManagerHandle);
        // Only a lock held by someone else is worth waiting for; another error ends the loop at
        // once. A hundred tries 100 ms apart make about ten seconds.
        if (lock || GetLastError() != ERROR_SERVICE_DATABASE_LOCKED) break;
        Sleep(100);
    }
    if (!lock) return nullptr;
    const char16_t* group =
        DriverType == SYNTH_KERNEL_MODE_DRIVER_TYPE ? u"Synthesizer Drivers" : u"Base";
    SC_HANDLE service = CreateServiceW(RegAccess->ServiceManagerHandle, RegAccess->DriverName,
                                       nullptr, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                       SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, image.c_str(),
                                       group, nullptr, u"\0", nullptr, nullptr);
    // Unlocking may change the last error, so the one left by CreateServiceW is kept for the
    // caller.
    DWORD error = GetLastError();
    UnlockServiceDatabase(lock);
    SetLastError(error);
    return service;
}

extern "C" BOOL DrvCreateServicesNode(LPCWSTR DriverName, UINT DriverType, PREG_ACCESS RegAccess,
                                      BOOL Create) {
    RegAccess->DriverName = DriverName;
    if (!RegAccess->ServiceManagerHandle) {
        RegAccess->ServiceManagerHandle = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        if (!RegAccess->ServiceManagerHandle) return FALSE;
    }
    SC_HANDLE service = DrvOpenService(RegAccess);
    if (!service && GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST && Create)
        service = CreateDriverService(RegAccess, DriverType);
    if (!service) return FALSE;

    SERVICE_STATUS status{};
    // A service of another type is refused, and here the manager handle is closed too, so callers
    // that test it find null.
    if (!QueryServiceStatus(service, &status) || status.dwServiceType != SERVICE_KERNEL_DRIVER) {
        DWORD error = GetLastError();
        CloseServiceHandle(RegAccess->ServiceManagerHandle);
        RegAccess->ServiceManagerHandle = nullptr;
        DrvCloseService(RegAccess, service);
        SetLastError(error);
        return FALSE;
    }
    DrvCloseService(RegAccess, service);
    return TRUE;
}

extern "C" VOID DrvCloseServiceManager(PREG_ACCESS RegAccess) {
    if (RegAccess->ServiceManagerHandle) {
        CloseServiceHandle(RegAccess->ServiceManagerHandle);
        RegAccess->ServiceManagerHandle = nullptr;
    }
    if (RegAccess->TempDriverName[0]) DeleteFileW(RegAccess->TempDriverName);
}
