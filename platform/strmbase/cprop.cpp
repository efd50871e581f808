/*
 * Runs a property page as a COM object around a modeless dialog. The frame hands over a site and
 * one object through SetPageSite and SetObjects, then Activate creates the dialog, and DialogProc
 * finds its way back to the page through a pointer kept in the window. The On... methods are the
 * points where a derived page joins in; SetObjects, Apply and DialogProc catch the exceptions of
 * those they call. Deactivate destroys the window, and the last release drops the site and the
 * object.
 */
#include "cprop.h"

#include <string.h>

#include <string>

CBasePropertyPage::CBasePropertyPage(LPCTSTR pName, LPUNKNOWN pUnk, int DialogId, int TitleId)
    : CUnknown(pName, pUnk), m_TitleId(TitleId), m_DialogId(DialogId) {}

CBasePropertyPage::CBasePropertyPage(LPCSTR, LPUNKNOWN pUnk, int DialogId, int TitleId, HRESULT*)
    : CUnknown(nullptr, pUnk), m_TitleId(TitleId), m_DialogId(DialogId) {}

CBasePropertyPage::~CBasePropertyPage() {
    if (m_hwnd) DestroyWindow(m_hwnd);
    if (m_pPageSite) m_pPageSite->Release();
}

STDMETHODIMP CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IPropertyPage) return GetInterface(static_cast<IPropertyPage*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CBasePropertyPage::NonDelegatingRelease() {
    // The last release also lets go of the objects the page was shown for.
    LONG n = InterlockedDecrement(&m_cRef);
    if (n == 0) {
        // The count goes back to one so that AddRef and Release pairs during the cleanup below do
        // not delete the page a second time.
        m_cRef = m_cRef + 1;
        SetPageSite(nullptr);
        // Done here and not in the destructor, where a virtual call would no longer reach a
        // derived OnDisconnect.
        SetObjects(0, nullptr);
        delete this;
        return 0;
    }
    return ULONG(n > 1 ? n : 1);
}

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND, UINT uMsg, WPARAM, LPARAM) {
    return uMsg == WM_INITDIALOG ? TRUE : FALSE;
}

// Messages that arrive before WM_INITDIALOG, such as WM_SETFONT, find no stored pointer and get
// FALSE, which leaves them to the default handling.
INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    CBasePropertyPage* page;
    if (uMsg == WM_INITDIALOG) {
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        page = reinterpret_cast<CBasePropertyPage*>(lParam);
        // GetPageInfo creates its hidden dialog with a null page, so that dialog never reaches
        // OnReceiveMessage.
        if (!page) return FALSE;
        page->m_Dlg = hwnd;
    } else {
        page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
        if (!page) return FALSE;
    }
    try {
        return page->OnReceiveMessage(hwnd, uMsg, wParam, lParam);
    } catch (...) {
        return FALSE;
    }
}

STDMETHODIMP CBasePropertyPage::SetPageSite(LPPROPERTYPAGESITE pPageSite) {
    if (pPageSite) {
        // A site is not replaced directly: it has to be cleared with null first.
        if (m_pPageSite) return E_UNEXPECTED;
        m_pPageSite = pPageSite;
        m_pPageSite->AddRef();
    } else {
        if (!m_pPageSite) return E_UNEXPECTED;
        m_pPageSite->Release();
        m_pPageSite = nullptr;
    }
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Activate(HWND hwndParent, LPCRECT pRect, BOOL) {
    CheckPointer(pRect, E_POINTER);
    if (!m_bObjectSet || m_hwnd) return E_UNEXPECTED;
    // The dialog comes from the module that holds the page.
    m_hwnd = CreateDialogParamW(StrmbaseModule(), MAKEINTRESOURCEW(m_DialogId), hwndParent,
                                &DialogProc, reinterpret_cast<LPARAM>(this));
    if (!m_hwnd) return E_OUTOFMEMORY;
    HRESULT hr = OnActivate();
    // A page that fails to activate must not keep its window, or the next Activate would be turned
    // down by the m_hwnd test above.
    if (FAILED(hr)) {
        DestroyWindow(m_hwnd);
        m_hwnd = nullptr;
        return hr;
    }
    Move(pRect);
    return Show(SW_SHOWNORMAL);
}

STDMETHODIMP CBasePropertyPage::Deactivate() {
    if (!m_hwnd) return E_UNEXPECTED;
    HRESULT hr = OnDeactivate();
    // A refusal from OnDeactivate leaves the window open and the page active.
    if (FAILED(hr)) return hr;
    DestroyWindow(m_hwnd);
    m_hwnd = nullptr;
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::GetPageInfo(LPPROPPAGEINFO pPageInfo) {
    CheckPointer(pPageInfo, E_POINTER);
    // The title goes out in a task-allocator block, which the frame frees.
    WCHAR title[256] = {};
    int n = LoadStringW(StrmbaseModule(), UINT(m_TitleId), title, 256);
    // LoadStringW returns the length without the terminator, hence the extra character: a
    // four-letter title takes 5 WCHARs, 10 bytes. A title that is not found gives 0 and so an
    // empty string.
    pPageInfo->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc((size_t(n) + 1) * sizeof(WCHAR)));
    if (!pPageInfo->pszTitle) return E_OUTOFMEMORY;
    memcpy(pPageInfo->pszTitle, title, (size_t(n) + 1) * sizeof(WCHAR));
    pPageInfo->cb = sizeof(PROPPAGEINFO);
    pPageInfo->pszDocString = nullptr;
    pPageInfo->pszHelpFile = nullptr;
    pPageInfo->dwHelpContext = 0;
    // The size of the dialog in pixels, from a hidden instance of it.
    pPageInfo->size.cx = 340;
    pPageInfo->size.cy = 150;
    HWND probe = CreateDialogParamW(StrmbaseModule(), MAKEINTRESOURCEW(m_DialogId),
                                    GetDesktopWindow(), &DialogProc, 0);
    // If the dialog cannot be created, the 340 by 150 set above stands.
    if (probe) {
        RECT rc;
        GetWindowRect(probe, &rc);
        pPageInfo->size.cx = rc.right - rc.left;
        pPageInfo->size.cy = rc.bottom - rc.top;
        DestroyWindow(probe);
    }
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::SetObjects(ULONG cObjects, LPUNKNOWN* ppUnk) {
    if (cObjects == 1) {
        if (!ppUnk || !*ppUnk) return E_POINTER;
        m_bObjectSet = TRUE;
        HRESULT hr;
        try {
            hr = OnConnect(*ppUnk);
        } catch (...) {
            hr = E_FAIL;
        }
        if (FAILED(hr)) m_bObjectSet = FALSE;
        return hr;
    }
    if (cObjects == 0) {
        if (!m_bObjectSet) return S_OK;
        // Cleared before the call, so the page counts as empty even when OnDisconnect fails.
        m_bObjectSet = FALSE;
        try {
            return OnDisconnect();
        } catch (...) {
            return E_FAIL;
        }
    }
    return E_UNEXPECTED;
}

STDMETHODIMP CBasePropertyPage::Show(UINT nCmdShow) {
    if (!m_hwnd) return E_UNEXPECTED;
    if (nCmdShow != SW_SHOW && nCmdShow != SW_SHOWNORMAL && nCmdShow != SW_HIDE)
        return E_INVALIDARG;
    ShowWindow(m_hwnd, int(nCmdShow));
    InvalidateRect(m_hwnd, nullptr, TRUE);
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Move(LPCRECT pRect) {
    CheckPointer(pRect, E_POINTER);
    if (!m_hwnd) return E_UNEXPECTED;
    MoveWindow(m_hwnd, pRect->left, pRect->top, pRect->right - pRect->left,
               pRect->bottom - pRect->top, TRUE);
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Apply() {
    if (!m_bObjectSet || !m_pPageSite) return E_UNEXPECTED;
    if (!m_bDirty) return S_OK;
    HRESULT hr;
    try {
        hr = OnApplyChanges();
    } catch (...) {
        hr = E_FAIL;
    }
    // After a failure the page stays dirty, so a later Apply tries again.
    if (SUCCEEDED(hr)) m_bDirty = FALSE;
    return hr;
}
