// CBasePropertyPage: a property page built from a dialog resource of the module it lives in,
// with its title from that module's string table.
#pragma once
#include <ocidl.h>

#include "combase.h"

// Base for a property page that a derived class fills in by overriding the On... methods. These
// default to doing nothing and reporting success, except OnReceiveMessage, which answers TRUE to
// WM_INITDIALOG alone. The base keeps the dialog window, the site and the dirty flag within the
// derived page's reach, and tracks privately whether an object is connected, which Activate and
// Apply require.
class CBasePropertyPage : public IPropertyPage, public CUnknown {
  public:
    CBasePropertyPage(LPCTSTR pName, LPUNKNOWN pUnk, int DialogId, int TitleId);
    CBasePropertyPage(LPCSTR pName, LPUNKNOWN pUnk, int DialogId, int TitleId, HRESULT* phr);
    ~CBasePropertyPage() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    virtual HRESULT OnConnect(IUnknown*) { return S_OK; }
    virtual HRESULT OnDisconnect() { return S_OK; }
    virtual HRESULT OnActivate() { return S_OK; }
    virtual HRESULT OnDeactivate() { return S_OK; }
    virtual HRESULT OnApplyChanges() { return S_OK; }
    virtual INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    STDMETHODIMP SetPageSite(LPPROPERTYPAGESITE pPageSite) override;
    STDMETHODIMP Activate(HWND hwndParent, LPCRECT prect, BOOL fModal) override;
    STDMETHODIMP Deactivate() override;
    STDMETHODIMP GetPageInfo(LPPROPPAGEINFO pPageInfo) override;
    STDMETHODIMP SetObjects(ULONG cObjects, LPUNKNOWN* ppUnk) override;
    STDMETHODIMP Show(UINT nCmdShow) override;
    STDMETHODIMP Move(LPCRECT prect) override;
    STDMETHODIMP IsPageDirty() override { return m_bDirty ? S_OK : S_FALSE; }
    STDMETHODIMP Apply() override;
    STDMETHODIMP Help(LPCOLESTR) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(LPMSG) override { return E_NOTIMPL; }

  protected:
    HWND m_hwnd = nullptr;
    // Set by DialogProc on WM_INITDIALOG. Activate stores m_hwnd only after the dialog has been
    // created, so a handler of that message has to use this one.
    HWND m_Dlg = nullptr;
    LPPROPERTYPAGESITE m_pPageSite = nullptr;
    // The base only reads and clears this; a derived page sets it to TRUE so that Apply calls
    // OnApplyChanges.
    BOOL m_bDirty = FALSE;

  private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    BOOL m_bObjectSet = FALSE;
    int m_TitleId;
    int m_DialogId;
};
