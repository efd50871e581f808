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

// The graph manager and the system filters of quartz.dll, and the shell's Internet shortcut
// in shell32.dll, are registered classes of every machine: a fresh machine root gets them the
// first time a program starts COM.
struct SystemLibrary {
    const char16_t* classKey;  // one class the library registers
    const char* module;
};
const SystemLibrary kSystemLibraries[] = {
    {u"CLSID\\{E436EBB3-524F-11CE-9F53-0020AF0BA770}\\InprocServer32", "quartz.dll"},
    {u"CLSID\\{FBF23B40-E3F0-101B-8488-00AA003E56F8}\\InprocServer32", "shell32.dll"},
};

void RegisterSystemClasses() {
    if (gSystemClassesChecked.exchange(true)) return;
    DWORD error = GetLastError();
    for (const SystemLibrary& library : kSystemLibraries) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, library.classKey, 0, KEY_READ, &key) ==
            ERROR_SUCCESS) {
            RegCloseKey(key);
            continue;
        }
        HMODULE module = LoadLibraryA(library.module);
        if (!module) continue;
        if (auto reg = reinterpret_cast<HRESULT (*)()>(GetProcAddress(module, "DllRegisterServer")))
            reg();
        FreeLibrary(module);
    }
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
