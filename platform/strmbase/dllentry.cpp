// The COM entry points of a filter library over its factory templates. Compiled into each
// library that links the base classes, so every library exports its own.
#include <dlfcn.h>

#include <new>
#include <string>

#include "combase.h"

namespace {

// Counts LockServer locks. It changes by interlocked calls because clients may lock from several
// threads, and DllCanUnloadNow refuses to unload until it is back at zero.
LONG gLockCount = 0;

// Creates objects for one factory template. The reference count starts at zero, so whoever creates
// a factory must call AddRef before handing it out, as DllGetClassObject does. The CBaseObject
// base counts a live factory among the active objects that keep the library loaded.
class CClassFactory final : public IClassFactory, public CBaseObject {
  public:
    explicit CClassFactory(const CFactoryTemplate* pTemplate)
        : CBaseObject(TEXT("Class factory")), m_pTemplate(pTemplate) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        CheckPointer(ppv, E_POINTER);
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&m_cRef)); }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is kept in a local because m_cRef must not be read once the object is deleted.
        LONG n = InterlockedDecrement(&m_cRef);
        if (n == 0) delete this;
        return ULONG(n);
    }
    STDMETHODIMP CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** ppv) override {
        CheckPointer(ppv, E_POINTER);
        *ppv = nullptr;
        // An aggregated object hands out its own IUnknown only.
        if (pUnkOuter && riid != IID_IUnknown) return E_NOINTERFACE;
        HRESULT hr = S_OK;
        CUnknown* pObj = nullptr;
        // A C++ exception must not cross a COM call, so one thrown by a constructor becomes
        // E_FAIL.
        try {
            pObj = m_pTemplate->CreateInstance(pUnkOuter, &hr);
        } catch (...) {
            return E_FAIL;
        }
        if (!pObj) return FAILED(hr) ? hr : E_OUTOFMEMORY;
        // A constructor reports failure through hr while the object still exists. No reference is
        // held yet, so it is deleted directly.
        if (FAILED(hr)) {
            delete pObj;
            return hr;
        }
        // This temporary reference keeps the new object alive during the query. If the query
        // fails, the release drops the count to zero and the object goes away.
        pObj->NonDelegatingAddRef();
        hr = pObj->NonDelegatingQueryInterface(riid, ppv);
        pObj->NonDelegatingRelease();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL fLock) override {
        if (fLock)
            InterlockedIncrement(&gLockCount);
        else
            InterlockedDecrement(&gLockCount);
        return S_OK;
    }

  private:
    const CFactoryTemplate* m_pTemplate;
    LONG m_cRef = 0;
};

}  // namespace

// dladdr finds the module from this function's own address, so each library that compiles this
// code gets itself. A path such as /opt/x/foo.ax is cut to foo.ax for the lookup.
HINSTANCE StrmbaseModule() {
    // The module that holds this code, by its file name, which is its Windows name.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&StrmbaseModule), &info) || !info.dli_fname) return nullptr;
    std::string path = info.dli_fname;
    std::string name = path.substr(path.find_last_of('/') + 1);
    HMODULE module = GetModuleHandleA(name.c_str());
    // When no module is known under that name, the handle of the process's main module is used.
    return module ? module : GetModuleHandleA(nullptr);
}

STDAPI DllGetClassObject(REFCLSID rClsID, REFIID riid, void** pv) {
    CheckPointer(pv, E_POINTER);
    *pv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
    // The first template with a matching class ID wins.
    for (int i = 0; i < g_cTemplates; i++) {
        const CFactoryTemplate* pT = &g_Templates[i];
        if (!pT->IsClassID(rClsID)) continue;
        auto* factory = new (std::nothrow) CClassFactory(pT);
        if (!factory) return E_OUTOFMEMORY;
        factory->AddRef();
        *pv = static_cast<IClassFactory*>(factory);
        return S_OK;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() {
    return (gLockCount == 0 && CBaseObject::ObjectsActive() == 0) ? S_OK : S_FALSE;
}
