// The property-page skeleton of the effects: the page binds to the filter's parameter
// interface, writes every edit through at once, keeps a saved copy of the parameters that
// Apply refreshes, and puts the saved copy back when it is closed while still dirty.
#pragma once
#include <commctrl.h>
#include <streams.h>

template <class Params>
class CEffectPage : public CBasePropertyPage {
  public:
    CEffectPage(LPUNKNOWN pUnk, REFIID paramsIid)
        : CBasePropertyPage(TEXT("Effect page"), pUnk, 101, 306), m_ParamsIid(paramsIid) {}

    HRESULT OnConnect(IUnknown* pUnknown) override {
        if (m_pParams) {
            m_pParams->Release();
            m_pParams = nullptr;
        }
        if (FAILED(pUnknown->QueryInterface(m_ParamsIid, reinterpret_cast<void**>(&m_pParams))) ||
            !m_pParams) {
            m_pParams = nullptr;
            return E_NOINTERFACE;
        }
        return S_OK;
    }

    HRESULT OnDisconnect() override {
        if (!m_pParams) return E_UNEXPECTED;
        if (m_bDirty) RestoreParameters();
        m_pParams->Release();
        m_pParams = nullptr;
        return S_OK;
    }

    HRESULT OnActivate() override {
        // Filling the fields raises their change notices; those are not edits.
        m_bFilling = true;
        InitControls(m_Dlg);
        m_bFilling = false;
        return S_OK;
    }

    HRESULT OnDeactivate() override { return S_OK; }

    INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == WM_COMMAND) {
            if (!m_bFilling && m_pParams) OnCommand(LOWORD(wParam), HIWORD(wParam));
            return 0;
        }
        if (uMsg == WM_VSCROLL) {
            if (!m_bFilling && m_pParams) OnScroll(reinterpret_cast<HWND>(lParam));
            return 0;
        }
        return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
    }

  protected:
    virtual void RestoreParameters() = 0;
    virtual void InitControls(HWND hDlg) = 0;
    virtual void OnCommand(int id, int code) = 0;
    virtual void OnScroll(HWND control) = 0;

    void MarkDirty() {
        m_bDirty = TRUE;
        if (m_pPageSite) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
    }
    // True when `control` is the dialog's control `id`.
    bool IsControl(HWND control, int id) const {
        return control && control == GetDlgItem(m_Dlg, id);
    }
    // A field's value as a signed number (0 when it holds none).
    int FieldValue(int id) const {
        BOOL ok = FALSE;
        return static_cast<int>(GetDlgItemInt(m_Dlg, id, &ok, TRUE));
    }

    // -v for a slider position, without overflow at the most negative value.
    static LPARAM Negated(LONG v) { return static_cast<LPARAM>(-static_cast<LONGLONG>(v)); }

    Params* m_pParams = nullptr;
    const IID m_ParamsIid;
    bool m_bFilling = false;
};
