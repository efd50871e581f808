// COM objects of the filter base classes: the non-delegating IUnknown, object counting for
// DllCanUnloadNow, and the class factory templates of a filter library.
#pragma once
#include <objbase.h>

#include <new>
#include <string>
#include <string_view>

#include "wxutil.h"

interface INonDelegatingUnknown {
    STDMETHOD(NonDelegatingQueryInterface)(REFIID, LPVOID*) = 0;
    STDMETHOD_(ULONG, NonDelegatingAddRef)() = 0;
    STDMETHOD_(ULONG, NonDelegatingRelease)() = 0;
};
typedef INonDelegatingUnknown* PNDUNKNOWN;

// Counts the objects alive in the library.
class CBaseObject {
  public:
    explicit CBaseObject(LPCTSTR pName);
    virtual ~CBaseObject();
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;
    static LONG ObjectsActive() { return m_cObjects; }

  private:
    static LONG m_cObjects;
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
  public:
    CUnknown(LPCTSTR pName, LPUNKNOWN pUnk);
    CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    virtual ~CUnknown() = default;
    LPUNKNOWN GetOwner() const { return m_pUnknown; }
    STDMETHODIMP NonDelegatingQueryInterface(REFIID, void**) override;
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

  protected:
    volatile LONG m_cRef = 0;

  private:
    // The object's own IUnknown, over its non-delegating methods; an aggregating object holds
    // this one.
    struct NonDelegating final : IUnknown {
        CUnknown* self = nullptr;
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
            return self->NonDelegatingQueryInterface(riid, ppv);
        }
        STDMETHODIMP_(ULONG) AddRef() override { return self->NonDelegatingAddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return self->NonDelegatingRelease(); }
    } m_nonDelegating;
    const LPUNKNOWN m_pUnknown;
};

// Hands out an interface pointer with a reference.
STDAPI GetInterface(LPUNKNOWN pUnk, void** ppv);

// The IUnknown of a class derived from CUnknown: everything goes to the owner.
#define DECLARE_IUNKNOWN                                            \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { \
        return GetOwner()->QueryInterface(riid, ppv);               \
    }                                                               \
    STDMETHODIMP_(ULONG) AddRef() override {                        \
        return GetOwner()->AddRef();                                \
    }                                                               \
    STDMETHODIMP_(ULONG) Release() override {                       \
        return GetOwner()->Release();                               \
    }

typedef CUnknown*(CALLBACK* LPFNNewCOMObject)(LPUNKNOWN pUnkOuter, HRESULT* phr);
typedef void(CALLBACK* LPFNInitRoutine)(BOOL bLoading, const CLSID* rclsid);

struct AMOVIESETUP_FILTER;  // reftime.h

class CFactoryTemplate {
  public:
    const WCHAR* m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

    BOOL IsClassID(REFCLSID rclsid) const { return IsEqualCLSID(*m_ClsID, rclsid); }
    CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) const { return m_lpfnNew(pUnk, phr); }
};

// Every filter library defines its templates.
extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;

// The module the base classes are linked into.
HINSTANCE StrmbaseModule();
