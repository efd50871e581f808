// The delay page ("Echo"): Speed is the delay in milliseconds (1..2000), Length the feedback
// in percent (0..99). Fields clamp what is typed, sliders run inverted, and every change goes
// to the filter at once without making the page dirty. While the filter streams, Speed is
// disabled: the line's length is fixed until the next start.
#include <stdio.h>

#include "delay.h"
#include "resource.h"

CDelayPage::CDelayPage(LPUNKNOWN pUnk) : CEffectPage<IVDelayParams>(pUnk, IID_IVDelayParams) {}

CUnknown* WINAPI CDelayPage::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* page = new (std::nothrow) CDelayPage(pUnk);
    if (!page) *phr = E_OUTOFMEMORY;
    return page;
}

HRESULT CDelayPage::OnConnect(IUnknown* pUnknown) {
    HRESULT hr = CEffectPage<IVDelayParams>::OnConnect(pUnknown);
    if (FAILED(hr)) return hr;
    // Both interfaces are required. Without IVBypass the parameter interface is given back too, so
    // a failed connect leaves the page holding neither.
    if (FAILED(pUnknown->QueryInterface(IID_IVBypass, reinterpret_cast<void**>(&m_pBypass))) ||
        !m_pBypass) {
        m_pBypass = nullptr;
        m_pParams->Release();
        m_pParams = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

HRESULT CDelayPage::OnDisconnect() {
    if (!m_pParams) return E_UNEXPECTED;
    // The notices must not go on to a window that is gone (or to one that takes its handle).
    LONG window = 0;
    // The window is cleared only if it is still this dialog; one registered by another page stays.
    // Handles are compared as LONG, the form in which OnActivate stored them.
    if (SUCCEEDED(m_pParams->get_NotifyWindow(&window)) && m_Dlg &&
        window == static_cast<LONG>(reinterpret_cast<LONG_PTR>(m_Dlg)))
        m_pParams->put_NotifyWindow(0);
    m_pParams->Release();
    m_pParams = nullptr;
    if (m_pBypass) m_pBypass->Release();
    m_pBypass = nullptr;
    return S_OK;
}

HRESULT CDelayPage::OnActivate() {
    CEffectPage<IVDelayParams>::OnActivate();
    // The window is registered before the state is asked for, so a stream that is already running
    // by then is still noticed by the query below.
    m_pParams->put_NotifyWindow(static_cast<LONG>(reinterpret_cast<LONG_PTR>(m_Dlg)));
    LONG stopped = 1;
    // Posting the message to the page itself lets OnReceiveMessage do the disabling, in the one
    // place that handles it.
    if (SUCCEEDED(m_pParams->get_Stopped(&stopped)) && stopped == 0)
        PostMessageW(m_Dlg, WM_DELAY_STREAMING, 0, 0);
    return S_OK;
}

INT_PTR CDelayPage::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_DELAY_STREAMING) {
        // Only an lParam of 1 unlocks Speed; the 0 posted by OnActivate locks it. The message
        // still goes on to the base class.
        BOOL enable = lParam == 1;
        for (int id : {IDC_SPEED_SLIDER, IDC_SPEED, IDC_SPEED_SPIN})
            EnableWindow(GetDlgItem(hwnd, id), enable);
    }
    return CEffectPage<IVDelayParams>::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}

void CDelayPage::InitControls(HWND hDlg) {
    // An up-down takes its upper limit in the low word and a slider its lower limit there, hence
    // the opposite argument order below. Ranges come before positions because a slider clamps a
    // position to its current range.
    SendDlgItemMessageW(hDlg, IDC_SPEED_SPIN, UDM_SETRANGE, 0, MAKELONG(2000, 1));
    SendDlgItemMessageW(hDlg, IDC_LENGTH_SPIN, UDM_SETRANGE, 0, MAKELONG(99, 0));
    SendDlgItemMessageW(hDlg, IDC_SPEED_SLIDER, TBM_SETRANGE, FALSE, MAKELONG(0, 1999));
    SendDlgItemMessageW(hDlg, IDC_LENGTH_SLIDER, TBM_SETRANGE, FALSE, MAKELONG(0, 99));
    double feedback = 0, delay = 0;
    m_pParams->get_Feedback(&feedback);
    m_pParams->get_DelayTime(&delay);
    LONG length = SaturateDouble(feedback * 100, -2147483647 - 1, 2147483647);
    LONG speed = SaturateDouble(delay, -2147483647 - 1, 2147483647);
    char text[16];
    snprintf(text, sizeof text, "%d", static_cast<int>(length));
    SetDlgItemTextA(hDlg, IDC_LENGTH, text);
    // Widened to 64 bits because 99 minus the lowest LONG would overflow. A feedback of 0.7 shows
    // as 70 with the slider at 29.
    SendDlgItemMessageW(hDlg, IDC_LENGTH_SLIDER, TBM_SETPOS, TRUE,
                        static_cast<LPARAM>(99 - static_cast<LONGLONG>(length)));
    snprintf(text, sizeof text, "%d", static_cast<int>(speed));
    SetDlgItemTextA(hDlg, IDC_SPEED, text);
    // Position 0 is 2000 ms and position 1999 is 1 ms, so a delay of 100 ms sits at 1900.
    SendDlgItemMessageW(hDlg, IDC_SPEED_SLIDER, TBM_SETPOS, TRUE,
                        static_cast<LPARAM>(2000 - static_cast<LONGLONG>(speed)));
}

void CDelayPage::OnCommand(int id, int code) {
    if (code != EN_CHANGE) return;
    if (id == IDC_SPEED) {
        int v = FieldValue(IDC_SPEED);
        // Typing 5000 stores 2000 and puts the slider at 0; an entry of 0 counts as 1. Setting a
        // slider position by message sends no scroll notice, so this does not come back through
        // OnScroll.
        v = v <= 0 ? 1 : v > 2000 ? 2000 : v;
        m_pParams->put_DelayTime(v);
        SendDlgItemMessageW(m_Dlg, IDC_SPEED_SLIDER, TBM_SETPOS, TRUE, 2000 - v);
    } else if (id == IDC_LENGTH) {
        int v = FieldValue(IDC_LENGTH);
        // The cap keeps the stored feedback at 0.99 or less: 150 becomes 99, with the slider at 0.
        v = v >= 100 ? 99 : v < 0 ? 0 : v;
        m_pParams->put_Feedback(v * 0.01);
        SendDlgItemMessageW(m_Dlg, IDC_LENGTH_SLIDER, TBM_SETPOS, TRUE, 99 - v);
    }
}

void CDelayPage::OnScroll(HWND control) {
    char text[16];
    if (IsControl(control, IDC_SPEED_SLIDER)) {
        snprintf(text, sizeof text, "%d",
                 2000 - static_cast<int>(SendMessageW(control, TBM_GETPOS, 0, 0)));
        // The slider only rewrites the field. The edit control then reports EN_CHANGE, and
        // OnCommand passes the value to the filter, so both ways of editing share one path.
        SetDlgItemTextA(m_Dlg, IDC_SPEED, text);
    } else if (IsControl(control, IDC_LENGTH_SLIDER)) {
        snprintf(text, sizeof text, "%d",
                 99 - static_cast<int>(SendMessageW(control, TBM_GETPOS, 0, 0)));
        SetDlgItemTextA(m_Dlg, IDC_LENGTH, text);
    }
}
