// Test helpers for COM servers: registering a library in the test's fresh machine root, and
// the number of references an object holds.
#pragma once
#include <objbase.h>

namespace zeltest {

// Calls the library's DllRegisterServer (or DllUnregisterServer), as the installed system's
// set-up does; the library's own failure, or the loader's as an HRESULT.
inline HRESULT RegisterServer(const char* module, bool unregister = false) {
    HMODULE h = LoadLibraryA(module);
    if (!h) return HRESULT_FROM_WIN32(GetLastError());
    auto entry = reinterpret_cast<HRESULT (*)()>(
        GetProcAddress(h, unregister ? "DllUnregisterServer" : "DllRegisterServer"));
    HRESULT hr = entry ? entry() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    FreeLibrary(h);
    return hr;
}

// The reference count an object is left with (AddRef and Release once).
inline ULONG RefCount(IUnknown* unknown) {
    unknown->AddRef();
    return unknown->Release();
}

// COM initialised for the life of a scope.
class ComScope {
  public:
    explicit ComScope(DWORD model = COINIT_MULTITHREADED) : hr_(CoInitializeEx(nullptr, model)) {}
    ~ComScope() {
        if (SUCCEEDED(hr_)) CoUninitialize();
    }
    HRESULT result() const { return hr_; }

  private:
    HRESULT hr_;
};

}  // namespace zeltest
