// The file source's property page: the file's duration, the play positions and the loop box.
// Edits act on the filter at once; closing without Apply puts back what was saved.
#include <new>
#include <string>

#include "filesrc.h"
#include "resource.h"

namespace {

// A field's text as a sample number; false for an empty field, a sign or anything but digits.
bool ReadNumber(HWND dlg, int id, LONGLONG* value) {
    // Only spaces around the digits are skipped: " 12 " gives 12, while "1 2" is refused at the
    // inner space. The output is written only on success, so after false the caller's variable is
    // unchanged.
    WCHAR text[64] = {};
    GetDlgItemTextW(dlg, id, text, 64);
    std::u16string s(text);
    while (!s.empty() && s.back() == u' ') s.pop_back();
    size_t at = s.find_first_not_of(u' ');
    if (at == std::u16string::npos) return false;
    LONGLONG v = 0;
    for (size_t i = at; i < s.size(); i++) {
        if (s[i] < u'0' || s[i] > u'9') return false;
        // Checked before multiplying so that v cannot overflow: the largest v let through is
        // 922337203685477579, and a last digit of 9 then gives 9223372036854775799, which still
        // fits. The few LONGLONG values above that are refused as well.
        if (v > (0x7FFFFFFFFFFFFFFFLL - 9) / 10) return false;
        v = v * 10 + (s[i] - u'0');
    }
    *value = v;
    return true;
}

void ShowNumber(HWND dlg, int id, LONGLONG value) {
    // Decimal digits are ASCII, so widening them one by one gives valid UTF-16.
    std::string digits = std::to_string(value);
    std::u16string text(digits.begin(), digits.end());
    SetDlgItemTextW(dlg, id, text.c_str());
}

}  // namespace

CFileSourcePage::CFileSourcePage(LPUNKNOWN pUnk)
    : CBasePropertyPage(TEXT("File source page"), pUnk, IDD_FILESOURCE, IDS_TITLE) {}

CFileSourcePage::~CFileSourcePage() {
    Unbind();
}

CUnknown* WINAPI CFileSourcePage::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* page = new (std::nothrow) CFileSourcePage(pUnk);
    if (!page && phr) *phr = E_OUTOFMEMORY;
    return page;
}

// Clearing the pointers makes a repeated call harmless, since OnConnect, OnDisconnect and the
// destructor each run this whether or not the page is bound.
void CFileSourcePage::Unbind() {
    if (m_pRange) m_pRange->Release();
    if (m_pSeeking) m_pSeeking->Release();
    m_pRange = nullptr;
    m_pSeeking = nullptr;
}

// Takes the snapshot that OnDisconnect puts back. Both interfaces are used unchecked, so the
// caller must know that the page is bound.
void CFileSourcePage::Save() {
    m_pRange->GetPlayMode(&m_repeat, &m_leadIn, &m_reserved);
    m_pSeeking->GetPositions(&m_current, &m_stop);
    m_pSeeking->GetDuration(&m_duration);
}

HRESULT CFileSourcePage::OnConnect(IUnknown* pUnknown) {
    // A second connection without a disconnect would otherwise leak the references already held.
    Unbind();
    if (FAILED(pUnknown->QueryInterface(IID_IVPlayRange, reinterpret_cast<void**>(&m_pRange))) ||
        FAILED(
            pUnknown->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&m_pSeeking)))) {
        // When only the second query failed, the reference gained by the first must be given back.
        if (m_pRange && !m_pSeeking) m_pRange->Release();
        m_pRange = nullptr;
        m_pSeeking = nullptr;
        return E_NOINTERFACE;
    }
    Save();
    return S_OK;
}

HRESULT CFileSourcePage::OnDisconnect() {
    if (!m_pRange || !m_pSeeking) return E_UNEXPECTED;
    // What was saved at connection or at the last Apply goes back.
    m_pRange->SetPlayMode(m_repeat, m_leadIn, m_reserved);
    m_pSeeking->SetPositions(&m_current, AM_SEEKING_AbsolutePositioning, &m_stop,
                             AM_SEEKING_AbsolutePositioning);
    Unbind();
    return S_OK;
}

// Fills the controls from the snapshot, not from the filter, so it relies on the Save made in
// OnConnect.
HRESULT CFileSourcePage::OnActivate() {
    ShowNumber(m_Dlg, IDC_DURATION, m_duration);
    ShowNumber(m_Dlg, IDC_START, m_current);
    ShowNumber(m_Dlg, IDC_STOP, m_stop);
    CheckDlgButton(m_Dlg, IDC_LOOP, m_repeat ? BST_CHECKED : BST_UNCHECKED);
    return S_OK;
}

// The edits are already in the filter; applying them only moves the snapshot forward, so that a
// later disconnect puts back these values and not the older ones.
HRESULT CFileSourcePage::OnApplyChanges() {
    if (m_pRange && m_pSeeking) Save();
    return S_OK;
}

void CFileSourcePage::MarkDirty() {
    m_bDirty = TRUE;
    if (m_pPageSite) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

INT_PTR CFileSourcePage::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_DESTROY) return 1;
    if (uMsg != WM_COMMAND || !m_pRange || !m_pSeeking)
        return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    LONGLONG current = 0, stop = 0, duration = 0, value = 0;
    // The live values are read afresh for each command, because every edit is checked against the
    // other end of the range as it is now.
    m_pSeeking->GetPositions(&current, &stop);
    m_pSeeking->GetDuration(&duration);
    if (id == IDC_START && code == EN_KILLFOCUS) {
        // A start equal to the stop is accepted: with a stop of 1000, 1000 passes, while 1001 puts
        // the old number back in the field.
        if (ReadNumber(hwnd, IDC_START, &value) && value <= stop) {
            m_pSeeking->SetPositions(&value, AM_SEEKING_AbsolutePositioning, &stop,
                                     AM_SEEKING_AbsolutePositioning);
            MarkDirty();
        } else {
            ShowNumber(hwnd, IDC_START, current);
        }
    } else if (id == IDC_STOP && code == EN_KILLFOCUS) {
        if (ReadNumber(hwnd, IDC_STOP, &value) && value <= duration && value >= current) {
            m_pSeeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &value,
                                     AM_SEEKING_AbsolutePositioning);
            MarkDirty();
        } else {
            ShowNumber(hwnd, IDC_STOP, stop);
        }
    } else if (id == IDC_LOOP && code == BN_CLICKED) {
        LONG repeat = 0, leadIn = 0, reserved = 0;
        // The mode is set as a whole, so the lead-in and the reserved value are read first and
        // handed back unchanged.
        m_pRange->GetPlayMode(&repeat, &leadIn, &reserved);
        m_pRange->SetPlayMode(IsDlgButtonChecked(hwnd, IDC_LOOP) == BST_CHECKED ? 1 : 0, leadIn,
                              reserved);
        MarkDirty();
    }
    return 0;
}
