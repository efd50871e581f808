// The DC offset page: the left offset on an inverted slider (top = +999) and a field with an
// up-down, and the "Suggest" box for measure mode.
#include "dcoffset.h"
#include "resource.h"

CDcOffsetPage::CDcOffsetPage(LPUNKNOWN pUnk)
    : CEffectPage<IVDcOffsetParams>(pUnk, IID_IVDcOffsetParams) {}

CUnknown* WINAPI CDcOffsetPage::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* page = new (std::nothrow) CDcOffsetPage(pUnk);
    if (!page) *phr = E_OUTOFMEMORY;
    return page;
}

void CDcOffsetPage::InitControls(HWND hDlg) {
    // The up-down message takes the maximum in its low word, while the trackbar message below
    // takes the minimum there.
    SendDlgItemMessageW(hDlg, IDC_SPIN, UDM_SETRANGE, 0, MAKELONG(999, -999));
    m_pParams->get_LeftOffset(&m_SavedLeftOffset);
    SetDlgItemInt(hDlg, IDC_OFFSET, static_cast<UINT>(m_SavedLeftOffset), TRUE);
    SendDlgItemMessageW(hDlg, IDC_SLIDER, TBM_SETRANGE, FALSE, MAKELONG(-999, 999));
    // A vertical trackbar has its minimum at the top, so an offset of 300 is position -300.
    SendDlgItemMessageW(hDlg, IDC_SLIDER, TBM_SETPOS, TRUE, Negated(m_SavedLeftOffset));
    m_pParams->get_Measure(&m_SavedMeasure);
    CheckDlgButton(hDlg, IDC_SUGGEST, m_SavedMeasure ? BST_CHECKED : BST_UNCHECKED);
}

void CDcOffsetPage::OnCommand(int id, int code) {
    if (id == IDC_OFFSET && code == EN_CHANGE) {
        int v = FieldValue(IDC_OFFSET);
        m_pParams->put_LeftOffset(v);
        MarkDirty();
        // Setting the position by message raises no scroll notice, so this doesn't come back
        // through OnScroll.
        SendDlgItemMessageW(m_Dlg, IDC_SLIDER, TBM_SETPOS, TRUE, Negated(v));
    } else if (id == IDC_SUGGEST) {
        m_pParams->put_Measure(IsDlgButtonChecked(m_Dlg, IDC_SUGGEST) == BST_CHECKED ? 1 : 0);
        MarkDirty();
    }
}

void CDcOffsetPage::OnScroll(HWND control) {
    if (!IsControl(control, IDC_SLIDER)) return;
    int v = -static_cast<int>(SendMessageW(control, TBM_GETPOS, 0, 0));
    m_pParams->put_LeftOffset(v);
    MarkDirty();
    // This raises EN_CHANGE, so OnCommand stores the same value once more and the exchange ends
    // there.
    SetDlgItemInt(m_Dlg, IDC_OFFSET, static_cast<UINT>(v), TRUE);
}

HRESULT CDcOffsetPage::OnApplyChanges() {
    // Edits are already in the filter; applying only moves the point that RestoreParameters goes
    // back to.
    m_pParams->get_LeftOffset(&m_SavedLeftOffset);
    m_pParams->get_Measure(&m_SavedMeasure);
    return S_OK;
}

// The right offset is left alone, as no control here changes it.
void CDcOffsetPage::RestoreParameters() {
    m_pParams->put_LeftOffset(m_SavedLeftOffset);
    m_pParams->put_Measure(m_SavedMeasure);
}
