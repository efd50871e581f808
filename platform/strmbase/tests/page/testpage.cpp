// A property page with one check box: clicking it makes the page dirty; applying counts.
#include <streams.h>

#include "testpage.h"

namespace {

// One count for the whole module, raised by whichever page instance applies, so TestPageApplied
// can read it without a pointer to a page.
int gApplied = 0;

class CTestPage final : public CBasePropertyPage {
  public:
    explicit CTestPage(LPUNKNOWN pUnk) : CBasePropertyPage(NAME("Test page"), pUnk, 101, 306) {}
    INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        // For WM_COMMAND the low word of wParam is the control id and the high word its
        // notification code. Both must match, so other notifications of the same control go to the
        // base class.
        if (uMsg == WM_COMMAND && LOWORD(wParam) == 1005 && HIWORD(wParam) == BN_CLICKED) {
            m_bDirty = TRUE;
            // The flag is set before this call because the site may ask the page at once whether
            // it is dirty.
            if (m_pPageSite) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
            return 0;
        }
        return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
    }
    HRESULT OnApplyChanges() override {
        gApplied++;
        return S_OK;
    }
};

CUnknown* CALLBACK CreatePage(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* p = new (std::nothrow) CTestPage(pUnk);
    // *phr is written only on failure, so the caller must have set it to a success code
    // beforehand.
    if (!p) *phr = E_OUTOFMEMORY;
    return p;
}

}  // namespace

CFactoryTemplate g_Templates[] = {{u"Test Page", &CLSID_TestPage, CreatePage, nullptr, nullptr}};
int g_cTemplates = 1;

STDAPI DllRegisterServer() {
    return AMovieDllRegisterServer();
}
STDAPI DllUnregisterServer() {
    return AMovieDllUnregisterServer();
}
extern "C" ZEL_API int TestPageApplied() {
    return gApplied;
}
