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

bool ThreadInitialised() { return tState.count > 0 || gMultithreaded.load() > 0; }

}  // namespace zel::ole32

using namespace zel::ole32;

STDAPI_(DWORD) CoBuildVersion(void) { return (23u << 16) | 700u; }

STDAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) {
    if (pvReserved) return E_INVALIDARG;
    if (dwCoInit & ~DWORD(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY))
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
    return S_OK;
}

STDAPI CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

STDAPI_(void) CoUninitialize(void) {
    if (tState.count == 0) return;
    if (--tState.count == 0 && tState.multithreaded) {
        tState.multithreaded = false;
        --gMultithreaded;
    }
}
