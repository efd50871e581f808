// The installable-driver entry: load and free, and the control panel's configure, install and
// remove requests, which the configuration library "zelcfg.dll" carries out.
#include "driver.h"

static const WCHAR DriverName[] = u"zelvanor";
static REG_ACCESS RegAccess;
static BOOL bInstall;
// Whether a load set up the critical section, which a free after a failed load must not
// delete a second time.
static BOOL bCritSecReady;

typedef LONG(APIENTRY* CONFIG_ENTRY)(HWND hWnd);

// Loads the configuration library, calls one of its entries with the parent window and unloads
// it again; 0 when the library or the entry is missing.
static LRESULT CallConfigLibrary(LPCSTR entry, HWND parent) {
    HMODULE library = LoadLibraryW(u"zelcfg.dll");
    if (!library) return 0;
    LRESULT result = 0;
    if (auto proc = reinterpret_cast<CONFIG_ENTRY>(GetProcAddress(library, entry)))
        result = proc(parent);
    FreeLibrary(library);
    return result;
}

static LRESULT Config(HWND parent, HMODULE) {
    return CallConfigLibrary(bInstall ? "Install" : "Configure", parent);
}

static LRESULT ConfigRemove(HWND parent) {
    return CallConfigLibrary("Remove", parent);
}

extern "C" BOOL DrvLibInit(HMODULE Module, BOOL Load, PVOID) {
    if (!Load) {
        TerminateMixer();
        TerminateWave();
        sndFreeDeviceList();
        if (bCritSecReady) DeleteCriticalSection(&mmDrvCritSec);
        bCritSecReady = FALSE;
        return TRUE;
    }
    ghModule = Module;
    hInstance = Module;
    hHeap = GetProcessHeap();
    if (!hHeap) return FALSE;
    DisableThreadLibraryCalls(Module);
    InitializeCriticalSection(&mmDrvCritSec);
    if (sndFindDevices() != MMSYSERR_NOERROR) {
        DeleteCriticalSection(&mmDrvCritSec);
        return FALSE;
    }
    bCritSecReady = TRUE;
    return TRUE;
}

extern "C" ZEL_API LRESULT WINAPI DriverProc(DWORD_PTR id, HDRVR hDriver, UINT msg, LPARAM p1,
                                             LPARAM p2) {
    switch (msg) {
        case DRV_LOAD:
            OutputDebugStringA("Zelvanor - DRV_LOAD\n");
            DrvLibInit(GetDriverModuleHandle(hDriver), TRUE, nullptr);
            return 1;
        case DRV_ENABLE:
            OutputDebugStringA("Zelvanor - DRV_ENABLE\n");
            return 1;
        case DRV_OPEN:
            OutputDebugStringA("Zelvanor - DRV_OPEN\n");
            return 1;
        case DRV_CLOSE:
            return 1;
        case DRV_DISABLE:
            OutputDebugStringA("Zelvanor - DRV_DISABLE\n");
            return 1;
        case DRV_FREE:
            // An install request holds for the rest of this load only.
            bInstall = FALSE;
            DrvLibInit(ghModule, FALSE, nullptr);
            return 1;
        case DRV_CONFIGURE: {
            OutputDebugStringA("Zelvanor - DRV_CONFIGURE\n");
            DrvCreateServicesNode(DriverName, SOUND_KERNEL_MODE_DRIVER_TYPE, &RegAccess, FALSE);
            LRESULT result = Config(reinterpret_cast<HWND>(p1), ghModule);
            DrvCloseServiceManager(&RegAccess);
            return result;
        }
        case DRV_QUERYCONFIGURE: {
            OutputDebugStringA("Zelvanor - DRV_QUERYCONFIGURE\n");
            DrvCreateServicesNode(DriverName, SOUND_KERNEL_MODE_DRIVER_TYPE, &RegAccess, FALSE);
            bool open = RegAccess.ServiceManagerHandle != nullptr;
            DrvCloseServiceManager(&RegAccess);
            return open ? 1 : 0;
        }
        case DRV_INSTALL:
            DrvCreateServicesNode(DriverName, SOUND_KERNEL_MODE_DRIVER_TYPE, &RegAccess, FALSE);
            if (!RegAccess.ServiceManagerHandle) {
                DrvCloseServiceManager(&RegAccess);
                return 0;
            }
            DrvCloseServiceManager(&RegAccess);
            bInstall = TRUE;
            return DRVCNF_RESTART;
        case DRV_REMOVE: {
            DrvCreateServicesNode(DriverName, SOUND_KERNEL_MODE_DRIVER_TYPE, &RegAccess, FALSE);
            if (!RegAccess.ServiceManagerHandle) {
                DrvCloseServiceManager(&RegAccess);
                return 0;
            }
            LRESULT result = ConfigRemove(reinterpret_cast<HWND>(p1));
            DrvCloseServiceManager(&RegAccess);
            return result;
        }
        default:
            return DefDriverProc(id, hDriver, msg, p1, p2);
    }
}
