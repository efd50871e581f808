// Initialisation of COM per thread: CoInitialize(Ex), CoUninitialize.
#include "apartment.h"

#include <atomic>
#include <new>

namespace zel::ole32 {
namespace {

struct ThreadState {
    ULONG count = 0;
    bool multithreaded = false;
};

thread_local ThreadState tState;
// Threads that joined the multithreaded apartment; while any remains, every thread of the
// process may use COM, as it may on Windows.
std::atomic<LONG> gMultithreaded{0};

}  // namespace

bool ThreadInitialised() {
    return tState.count > 0 || gMultithreaded.load() > 0;
}

namespace {

std::atomic<bool> gSystemClassesChecked{false};

// The graph manager and the system filters of quartz.dll are registered classes of every
// machine: a fresh machine root gets them the first time a program starts COM.
void RegisterSystemClasses() {
    if (gSystemClassesChecked.exchange(true)) return;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT,
                      u"CLSID\\{E436EBB3-524F-11CE-9F53-0020AF0BA770}\\InprocServer32", 0, KEY_READ,
                      &key) == ERROR_SUCCESS) {
        RegCloseKey(key);
        return;
    }
    DWORD error = GetLastError();
    HMODULE quartz = LoadLibraryA("quartz.dll");
    if (!quartz) {
        SetLastError(error);
        return;
    }
    if (auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(quartz, "DllRegisterServer")))
        reg();
    FreeLibrary(quartz);
    SetLastError(error);
}

}  // namespace

}  // namespace zel::ole32

using namespace zel::ole32;

STDAPI_(DWORD) CoBuildVersion(void) {
    return (23u << 16) | 700u;
}

STDAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
    if (pvReserved) return E_INVALIDARG;
    if (dwCoInit &
        ~DWORD(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY))
        return E_INVALIDARG;
    bool multi = !(dwCoInit & COINIT_APARTMENTTHREADED);
    if (tState.count > 0) {
        if (tState.multithreaded != multi) return RPC_E_CHANGED_MODE;
        ++tState.count;
        return S_FALSE;
    }
    tState.count = 1;
    tState.multithreaded = multi;
    if (multi) ++gMultithreaded;
    RegisterSystemClasses();
    return S_OK;
}

STDAPI CoInitialize(LPVOID pvReserved) {
    return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED);
}

STDAPI_(void) CoUninitialize(void) {
    if (tState.count == 0) return;
    if (--tState.count == 0 && tState.multithreaded) {
        tState.multithreaded = false;
        --gMultithreaded;
    }
}
