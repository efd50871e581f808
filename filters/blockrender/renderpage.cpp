// The blocking renderer's property page: two options that take effect as they are clicked.
#include <new>

#include "blockrender.h"
#include "resource.h"

// The property frame drives the page: OnConnect takes a reference to the filter's options,
// OnActivate copies them into the check boxes, clicks go straight back through the same pointer,
// and OnDisconnect gives the reference up. The page keeps no copy of the values, so the filter
// stays their one owner.
CBlockingRendererPage::CBlockingRendererPage(LPUNKNOWN pUnk)
    : CBasePropertyPage(TEXT("Blocking renderer page"), pUnk, IDD_RENDERER, IDS_TITLE) {}

CBlockingRendererPage::~CBlockingRendererPage() {
    if (m_pOptions) m_pOptions->Release();
}

CUnknown* WINAPI CBlockingRendererPage::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* page = new (std::nothrow) CBlockingRendererPage(pUnk);
    if (!page && phr) *phr = E_OUTOFMEMORY;
    return page;
}

HRESULT CBlockingRendererPage::OnConnect(IUnknown* pUnknown) {
    // Connecting again without a disconnect would otherwise leak the reference already held.
    if (m_pOptions) {
        m_pOptions->Release();
        m_pOptions = nullptr;
    }
    if (FAILED(pUnknown->QueryInterface(IID_IVRendererOptions,
                                        reinterpret_cast<void**>(&m_pOptions)))) {
        m_pOptions = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

HRESULT CBlockingRendererPage::OnDisconnect() {
    if (!m_pOptions) return E_UNEXPECTED;
    m_pOptions->Release();
    // Clearing the pointer keeps the destructor from releasing it a second time and makes a
    // repeated disconnect return E_UNEXPECTED.
    m_pOptions = nullptr;
    return S_OK;
}

HRESULT CBlockingRendererPage::OnActivate() {
    LONG sync = 0, stream = 0;
    if (m_pOptions) {
        m_pOptions->get_SyncToTimer(&sync);
        m_pOptions->get_StreamDuringPause(&stream);
    }
    // With no options connected both values are still 0, so both boxes show unchecked.
    CheckDlgButton(m_Dlg, IDC_SYNC_TO_TIMER, sync ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(m_Dlg, IDC_STREAM_DURING_PAUSE, stream ? BST_CHECKED : BST_UNCHECKED);
    return S_OK;
}

INT_PTR CBlockingRendererPage::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam,
                                                LPARAM lParam) {
    // While options are connected, a click on any button ends here, even when it matches neither
    // id.
    if (uMsg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED && m_pOptions) {
        // An option changes at once; Apply and Cancel leave it as it is.
        const LONG on = IsDlgButtonChecked(hwnd, LOWORD(wParam)) == BST_CHECKED ? 1 : 0;
        if (LOWORD(wParam) == IDC_SYNC_TO_TIMER) m_pOptions->put_SyncToTimer(on);
        if (LOWORD(wParam) == IDC_STREAM_DURING_PAUSE) m_pOptions->put_StreamDuringPause(on);
        return 0;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}
