// The capture filter's property page: device, format (through the compression manager's
// chooser) and capture buffer size, all taken by Apply.
#include <commctrl.h>

#include <algorithm>
#include <new>

#include "acmbind.h"
#include "capture.h"
#include "resource.h"

namespace {

// Moves the capture settings between the filter and a dialog. OnConnect takes the configuration
// interface the later steps use, OnActivate fills the two lists and copies the current format into
// m_format, the format button lets the chooser edit that block in place, and OnApplyChanges sends
// everything back. List rows become values by position alone: a size row indexes this table, and a
// device row is a device number, shifted by one when the mapper heads the list. Both lists must
// therefore keep insertion order.
const struct {
    const char16_t* text;
    LONG kilobytes;
} kBufferSizes[] = {{u"2 kBytes", 2},   {u"4 kBytes", 4},   {u"8 kBytes", 8},  {u"12 kBytes", 12},
                    {u"18 kBytes", 18}, {u"24 kBytes", 24}, {u"32 kBytes", 32}};

// OnActivate and OnApplyChanges both ask this, since the answer decides whether row 0 is the
// mapper or device 0.
bool MapperCaps(WAVEINCAPSA* caps) {
    return waveInGetDevCapsA(WAVE_MAPPER, caps, sizeof *caps) == MMSYSERR_NOERROR;
}

void AddString(HWND combo, const char* text) {
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

}  // namespace

CAudioCaptureConfigPage::CAudioCaptureConfigPage(LPUNKNOWN pUnk)
    : CBasePropertyPage(TEXT("Audio capture page"), pUnk, IDD_CAPTURE, IDS_TITLE) {}

CAudioCaptureConfigPage::~CAudioCaptureConfigPage() {
    if (m_pConfig) m_pConfig->Release();
}

CUnknown* WINAPI CAudioCaptureConfigPage::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* page = new (std::nothrow) CAudioCaptureConfigPage(pUnk);
    if (!page && phr) *phr = E_OUTOFMEMORY;
    return page;
}

HRESULT CAudioCaptureConfigPage::OnConnect(IUnknown* pUnknown) {
    // A page connected twice in a row gives up the earlier interface first, so its reference does
    // not leak.
    if (m_pConfig) m_pConfig->Release();
    m_pConfig = nullptr;
    if (FAILED(
            pUnknown->QueryInterface(IID_IVCaptureConfig, reinterpret_cast<void**>(&m_pConfig)))) {
        m_pConfig = nullptr;
        return E_NOINTERFACE;
    }
    return S_OK;
}

HRESULT CAudioCaptureConfigPage::OnDisconnect() {
    if (!m_pConfig) return E_UNEXPECTED;
    m_pConfig->Release();
    m_pConfig = nullptr;
    return S_OK;
}

HRESULT CAudioCaptureConfigPage::OnActivate() {
    if (!m_pConfig) return S_OK;
    HWND devices = GetDlgItem(m_Dlg, IDC_DEVICE);
    WAVEINCAPSA caps{};
    const bool mapper = MapperCaps(&caps);
    if (mapper) AddString(devices, caps.szPname);
    for (UINT i = 0, n = waveInGetNumDevs(); i < n; i++)
        if (waveInGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR)
            AddString(devices, caps.szPname);
    LONG device = -1;
    m_pConfig->GetDevice(&device);
    // The mapper is device -1, so with it listed -1 selects row 0 and device 0 selects row 1.
    // Without it the number is the row, and -1 clears the selection.
    SendMessageW(devices, CB_SETCURSEL, WPARAM(mapper ? device + 1 : device), 0);
    // The block holds the current format and any the chooser may give.
    LONG size = 0;
    m_pConfig->GetFormatSize(&size);
    m_format.assign(
        std::max<size_t>({size_t(size), acmbind::LargestFormatSize(), sizeof(WAVEFORMATEX)}), 0);
    m_pConfig->GetFormat(reinterpret_cast<WAVEFORMATEX*>(m_format.data()));
    HWND sizes = GetDlgItem(m_Dlg, IDC_BUFFER_SIZE);
    for (const auto& entry : kBufferSizes)
        SendMessageW(sizes, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.text));
    SendMessageW(sizes, CB_SETCURSEL, WPARAM(std::size(kBufferSizes) - 1), 0);
    return S_OK;
}

HRESULT CAudioCaptureConfigPage::OnApplyChanges() {
    if (!m_pConfig) return E_UNEXPECTED;
    m_pConfig->SetFormat(reinterpret_cast<WAVEFORMATEX*>(m_format.data()));
    WAVEINCAPSA caps{};
    LONG selection = LONG(SendDlgItemMessageW(m_Dlg, IDC_DEVICE, CB_GETCURSEL, 0, 0));
    m_pConfig->SetDevice(MapperCaps(&caps) ? selection - 1 : selection);
    LONG size = LONG(SendDlgItemMessageW(m_Dlg, IDC_BUFFER_SIZE, CB_GETCURSEL, 0, 0));
    // An empty selection gives CB_ERR, -1, which must not index the table; the buffers then stay
    // as they are.
    if (size >= 0 && size < LONG(std::size(kBufferSizes)))
        m_pConfig->SetBuffers(kBufferSizes[size].kilobytes, 0);
    return S_OK;
}

// CBasePropertyPage calls OnApplyChanges only while m_bDirty is set; the notice to the site lets
// the frame enable its Apply button.
void CAudioCaptureConfigPage::MarkDirty() {
    m_bDirty = TRUE;
    if (m_pPageSite) m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

INT_PTR CAudioCaptureConfigPage::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam,
                                                  LPARAM lParam) {
    if (uMsg == WM_COMMAND) {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        // m_format is empty until OnActivate has run with a filter connected, and the chooser
        // needs a block to read and write.
        if (id == IDC_FORMAT && code == BN_CLICKED && !m_format.empty()) {
            ACMFORMATCHOOSEA choose{};
            choose.cbStruct = sizeof choose;
            choose.fdwStyle = ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT;
            choose.hwndOwner = hwnd;
            choose.pwfx = reinterpret_cast<WAVEFORMATEX*>(m_format.data());
            choose.cbwfx = DWORD(m_format.size());
            acmbind::ChooseFormat(&choose);
            MarkDirty();
        } else if ((id == IDC_DEVICE || id == IDC_BUFFER_SIZE) && code == CBN_SELCHANGE) {
            // CB_SETCURSEL sends no CBN_SELCHANGE, so selecting the initial rows in OnActivate
            // does not mark the page dirty.
            MarkDirty();
        }
        return 0;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}
