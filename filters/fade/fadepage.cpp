// The fade page: four columns (start, end, curve, time), each a field with an up-down and an
// inverted slider below it, all writing to the filter as they move.
#include "fade.h"
#include "resource.h"

namespace {

// One column: its controls, the up-down and slider ranges, and the slider's top value
// (position = top - value).
struct Column {
    int edit, spin, slider;
    // The spin range is in the parameter's own units, the slider range in positions: curve -10 to
    // 10 sits at positions 20 to 0, since its top is 10.
    int spinLow, spinHigh, sliderLow, sliderHigh, top;
};
const Column kColumns[4] = {
    {IDC_START, IDC_START_SPIN, IDC_START_SLIDER, 0, 100, 0, 100, 100},
    {IDC_END, IDC_END_SPIN, IDC_END_SLIDER, 0, 100, 0, 100, 100},
    {IDC_CURVE, IDC_CURVE_SPIN, IDC_CURVE_SLIDER, -10, 10, 0, 20, 10},
    {IDC_TIME, IDC_TIME_SPIN, IDC_TIME_SLIDER, 0, 30000, 1, 30000, 30000},
};

}  // namespace

CFadePage::CFadePage(LPUNKNOWN pUnk) : CEffectPage<IVFadeParams>(pUnk, IID_IVFadeParams) {}

CUnknown* WINAPI CFadePage::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    // The nothrow form returns null on failure, which is what lets the error reach the caller
    // through phr.
    auto* page = new (std::nothrow) CFadePage(pUnk);
    if (!page) *phr = E_OUTOFMEMORY;
    return page;
}

void CFadePage::InitControls(HWND hDlg) {
    m_pParams->get_StartLevel(&m_SavedStartLevel);
    m_pParams->get_EndLevel(&m_SavedEndLevel);
    m_pParams->get_Curve(&m_SavedCurve);
    m_pParams->get_Time(&m_SavedTime);
    // The controls take whole numbers, so a time of 2500.9 shows as 2500; m_SavedTime keeps the
    // fraction for RestoreParameters.
    const LONG values[4] = {m_SavedStartLevel, m_SavedEndLevel, m_SavedCurve,
                            SaturateDouble(m_SavedTime, -2147483647 - 1, 2147483647)};
    for (int i = 0; i < 4; ++i) {
        const Column& c = kColumns[i];
        // An up-down takes its upper limit in the low word, the opposite order to the slider range
        // below. Both pack 16-bit halves, so no limit in the table may pass 32767.
        SendDlgItemMessageW(hDlg, c.spin, UDM_SETRANGE, 0, MAKELONG(c.spinHigh, c.spinLow));
        SetDlgItemInt(hDlg, c.edit, static_cast<UINT>(values[i]), TRUE);
        SendDlgItemMessageW(hDlg, c.slider, TBM_SETRANGE, FALSE,
                            MAKELONG(c.sliderLow, c.sliderHigh));
        // Widened before subtracting, because a time saturated at -2147483648 would overflow 32
        // bits here.
        SendDlgItemMessageW(hDlg, c.slider, TBM_SETPOS, TRUE,
                            static_cast<LPARAM>(c.top - static_cast<LONGLONG>(values[i])));
    }
}

// TBM_SETPOS sends no scroll message, so moving the slider from here does not lead back into
// OnScroll.
void CFadePage::OnCommand(int id, int code) {
    if (code != EN_CHANGE) return;
    for (int i = 0; i < 4; ++i) {
        const Column& c = kColumns[i];
        if (id != c.edit) continue;
        int v = FieldValue(c.edit);
        switch (i) {
            case 0:
                m_pParams->put_StartLevel(v);
                break;
            case 1:
                m_pParams->put_EndLevel(v);
                break;
            case 2:
                m_pParams->put_Curve(v);
                break;
            default:
                m_pParams->put_Time(v);
                break;
        }
        MarkDirty();
        SendDlgItemMessageW(m_Dlg, c.slider, TBM_SETPOS, TRUE,
                            static_cast<LPARAM>(c.top - static_cast<LONGLONG>(v)));
    }
}

void CFadePage::OnScroll(HWND control) {
    for (int i = 0; i < 4; ++i) {
        const Column& c = kColumns[i];
        if (!IsControl(control, c.slider)) continue;
        // Undoes the inversion: position 14 on the curve slider gives 10 - 14 = -4.
        int v = c.top - static_cast<int>(SendMessageW(control, TBM_GETPOS, 0, 0));
        switch (i) {
            case 0:
                m_pParams->put_StartLevel(v);
                break;
            case 1:
                m_pParams->put_EndLevel(v);
                break;
            case 2:
                m_pParams->put_Curve(v);
                break;
            default:
                m_pParams->put_Time(v);
                break;
        }
        MarkDirty();
        // Setting the text raises EN_CHANGE; if that reaches OnCommand, it stores the same value
        // again and the exchange ends there.
        SetDlgItemInt(m_Dlg, c.edit, static_cast<UINT>(v), TRUE);
    }
}

// The filter already has the values, written as the controls changed, so applying only makes them
// the ones RestoreParameters goes back to.
HRESULT CFadePage::OnApplyChanges() {
    m_pParams->get_StartLevel(&m_SavedStartLevel);
    m_pParams->get_EndLevel(&m_SavedEndLevel);
    m_pParams->get_Curve(&m_SavedCurve);
    m_pParams->get_Time(&m_SavedTime);
    return S_OK;
}

// Goes back to the values of the last OnApplyChanges, or of InitControls if nothing was applied.
void CFadePage::RestoreParameters() {
    m_pParams->put_StartLevel(m_SavedStartLevel);
    m_pParams->put_EndLevel(m_SavedEndLevel);
    m_pParams->put_Curve(m_SavedCurve);
    m_pParams->put_Time(m_SavedTime);
}
