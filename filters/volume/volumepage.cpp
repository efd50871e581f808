// The volume control page: an inverted slider (top = 200 %) and a percent field with an
// up-down, both writing the gain to the filter as they move.
#include "resource.h"
#include "volume.h"

// Shows the filter's gain on a slider and in a percent field, and writes each edit straight to the
// filter, so the sound changes before Apply. InitControls reads the current parameters into the
// saved copies; OnCommand and OnScroll then change the live gain and keep both controls in step.
// OnApplyChanges moves the saved copies forward, and RestoreParameters writes them back.
CVolumePage::CVolumePage(LPUNKNOWN pUnk) : CEffectPage<IVVolumeParams>(pUnk, IID_IVVolumeParams) {}

CUnknown* WINAPI CVolumePage::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* page = new (std::nothrow) CVolumePage(pUnk);
    if (!page) *phr = E_OUTOFMEMORY;
    return page;
}

void CVolumePage::InitControls(HWND hDlg) {
    // UDM_SETRANGE takes the upper limit in the low word, whereas TBM_SETRANGE below takes the
    // minimum there.
    SendDlgItemMessageW(hDlg, IDC_SPIN, UDM_SETRANGE, 0, MAKELONG(200, 0));
    m_pParams->get_Gain(&m_SavedGain);
    SetDlgItemInt(hDlg, IDC_GAIN,
                  static_cast<UINT>(SaturateDouble(m_SavedGain, -2147483647 - 1, 2147483647)),
                  TRUE);
    SendDlgItemMessageW(hDlg, IDC_SLIDER, TBM_SETRANGE, FALSE, MAKELONG(0, 200));
    SendDlgItemMessageW(hDlg, IDC_SLIDER, TBM_SETTIC, 0, 100);
    // The slider starts at the 100 % mark whatever the gain.
    SendDlgItemMessageW(hDlg, IDC_SLIDER, TBM_SETPOS, TRUE, 101);
    SendDlgItemMessageW(hDlg, IDC_SLIDER, TBM_SETPOS, TRUE, 100);
    m_pParams->get_PeakMode(&m_SavedPeakMode);
}

void CVolumePage::OnCommand(int id, int code) {
    if (id != IDC_GAIN || code != EN_CHANGE) return;
    // The field keeps three characters at most.
    WCHAR text[64] = {};
    int n = GetDlgItemTextW(m_Dlg, IDC_GAIN, text, 64);
    if (n > 3) {
        text[3] = 0;
        // Setting the text sends EN_CHANGE again; the nested call finds three characters and goes
        // no further here. "1505" becomes "150".
        SetDlgItemTextW(m_Dlg, IDC_GAIN, text);
    }
    int v = FieldValue(IDC_GAIN);
    if (v > 200) {
        MessageBeep(0);
        v = 200;
        SetDlgItemInt(m_Dlg, IDC_GAIN, static_cast<UINT>(v), TRUE);
    }
    m_pParams->put_Gain(v);
    MarkDirty();
    // The slider's top is position 0, so 150 % sits at position 50.
    SendDlgItemMessageW(m_Dlg, IDC_SLIDER, TBM_SETPOS, TRUE, 200 - v);
}

void CVolumePage::OnScroll(HWND control) {
    if (!IsControl(control, IDC_SLIDER)) return;
    int v = 200 - static_cast<int>(SendMessageW(control, TBM_GETPOS, 0, 0));
    m_pParams->put_Gain(v);
    MarkDirty();
    // This raises EN_CHANGE, so OnCommand writes the same gain once more. It ends there, because
    // TBM_SETPOS sends no scroll message.
    SetDlgItemInt(m_Dlg, IDC_GAIN, static_cast<UINT>(v), TRUE);
}

HRESULT CVolumePage::OnApplyChanges() {
    m_pParams->get_Gain(&m_SavedGain);
    m_pParams->get_PeakMode(&m_SavedPeakMode);
    return S_OK;
}

void CVolumePage::RestoreParameters() {
    m_pParams->put_Gain(m_SavedGain);
    m_pParams->put_PeakMode(m_SavedPeakMode);
}
