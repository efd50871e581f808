/*
 * Implements the reference counting and interface lookup that COM objects derived from CUnknown
 * share, along with a library-wide count of live objects kept by CBaseObject's constructor and
 * destructor.
 */
#include "combase.h"

#include <new>

LONG CBaseObject::m_cObjects = 0;

CBaseObject::CBaseObject(LPCTSTR) {
    InterlockedIncrement(&m_cObjects);
}
CBaseObject::~CBaseObject() {
    InterlockedDecrement(&m_cObjects);
}

// Without an outer object the owner is the object's own non-delegating IUnknown, so delegated
// calls come back to it. The count starts at zero, and whoever creates the object takes the first
// reference.
CUnknown::CUnknown(LPCTSTR pName, LPUNKNOWN pUnk)
    : CBaseObject(pName), m_pUnknown(pUnk ? pUnk : static_cast<LPUNKNOWN>(&m_nonDelegating)) {
    m_nonDelegating.self = this;
}

CUnknown::CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT*) : CUnknown(pName, pUnk) {}

STDMETHODIMP CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (riid == IID_IUnknown) {
        *ppv = static_cast<IUnknown*>(&m_nonDelegating);
        NonDelegatingAddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingAddRef() {
    LONG n = InterlockedIncrement(&m_cRef);
    return ULONG(n > 1 ? n : 1);
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingRelease() {
    LONG n = InterlockedDecrement(&m_cRef);
    if (n == 0) {
        // Guard against the destructor's own AddRef/Release pairs deleting it again.
        m_cRef = m_cRef + 1;
        delete this;
        return 0;
    }
    return ULONG(n > 1 ? n : 1);
}

STDAPI GetInterface(LPUNKNOWN pUnk, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    *ppv = pUnk;
    pUnk->AddRef();
    return S_OK;
}
