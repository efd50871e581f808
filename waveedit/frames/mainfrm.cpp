// The wave editor's main frame.
#include "mainfrm.h"

#include "apprc.h"
#include "transport.h"
#include "vsettings.h"
#include "vutil.h"
#include "wavdoc.h"

IMPLEMENT_DYNAMIC(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_MESSAGE(WM_KM_GRAPHDONE, OnGraphDone)
ON_MESSAGE(WM_KM_CLIPDONE, OnClipboardDone)
ON_MESSAGE(WM_KM_GRAPHERROR, OnGraphError)
ON_MESSAGE(WM_KM_GRAPHTEXT, OnGraphText)
END_MESSAGE_MAP()

namespace {

const UINT kIndicators[] = {ID_SEPARATOR, ID_KM_INDICATOR_RATE, ID_KM_INDICATOR_BITS,
                            ID_KM_INDICATOR_CHANNELS, ID_KM_INDICATOR_SPACE};
const int kWidths[] = {0, 60, 36, 48, 60};

}  // namespace

CMainFrame::CMainFrame() : m_clipboardTransport(std::make_unique<VClipboardGraphXport>()) {}

CMainFrame::~CMainFrame() = default;

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTA& cs) {
    if (!CMDIFrameWnd::PreCreateWindow(cs)) return FALSE;
    cs.style &= ~FWS_PREFIXTITLE;
    return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
    CWavorin32Doc::ResetDocumentCount();
    if (!m_toolBar.CreateToolBar(this, WS_CHILD | WS_VISIBLE | CBRS_TOP, AFX_IDW_TOOLBAR))
        return -1;
    if (!m_statusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR) ||
        !m_statusBar.SetIndicators(kIndicators, 5))
        return -1;
    for (int i = 1; i < 5; ++i)
        m_statusBar.SetPaneInfo(i, kIndicators[i],
                                i < 4 ? SBPS_DISABLED | SBPS_NOBORDERS : SBPS_NORMAL, kWidths[i]);
    // The transports of documents made before the frame existed post here from now on.
    return 0;
}

void CMainFrame::OnClose() {
    SaveWindowPlacement();
    CMDIFrameWnd::OnClose();
}

void CMainFrame::RestoreWindowPlacement(int show) {
    CWinApp* app = AfxGetApp();
    BYTE* data = nullptr;
    UINT size = 0;
    WINDOWPLACEMENT placement = {};
    BOOL have = app && app->GetProfileBinary("Settings", "WindowPlacement", &data, &size) &&
                size == sizeof(WINDOWPLACEMENT);
    if (have) memcpy(&placement, data, sizeof placement);
    delete[] data;
    if (VSectionDefault().GetAutoMaxApp()) {
        ShowWindow(SW_SHOWMAXIMIZED);
        return;
    }
    if (!have) {
        ShowWindow(show);
        return;
    }
    placement.length = sizeof placement;
    // Off every screen: back to the desktop's corner with its size.
    RECT desktop = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    RECT& r = placement.rcNormalPosition;
    if (r.right <= desktop.left || r.left >= desktop.right || r.bottom <= desktop.top ||
        r.top >= desktop.bottom)
        OffsetRect(&r, -r.left, -r.top);
    if (placement.showCmd == SW_SHOWMINIMIZED || placement.showCmd == SW_MINIMIZE)
        placement.showCmd = SW_SHOWNORMAL;
    SetWindowPlacement(&placement);
    ShowWindow(placement.showCmd);
}

void CMainFrame::SaveWindowPlacement() {
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(&placement)) return;
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileBinary("Settings", "WindowPlacement", reinterpret_cast<BYTE*>(&placement),
                                sizeof placement);
}

void CMainFrame::ShowFreeSpace(const CString& text) {
    if (!m_statusBar.GetSafeHwnd()) return;
    int index = m_statusBar.CommandToIndex(ID_KM_INDICATOR_SPACE);
    if (index >= 0) m_statusBar.SetPaneText(index, text);
}

void CMainFrame::ShowFormat(const WAVEFORMATEX* format) {
    if (!m_statusBar.GetSafeHwnd()) return;
    CString texts[3];
    if (format) {
        texts[0].Format(KmLoadString(IDS_KM_RATE), static_cast<int>(format->nSamplesPerSec));
        texts[1].Format(KmLoadString(IDS_KM_BITS), static_cast<int>(format->wBitsPerSample));
        texts[2] = format->nChannels == 2   ? KmLoadString(IDS_KM_STEREO)
                   : format->nChannels == 1 ? KmLoadString(IDS_KM_MONO)
                                            : CString();
    }
    for (int i = 0; i < 3; ++i) {
        int index = m_statusBar.CommandToIndex(kIndicators[i + 1]);
        m_statusBar.SetPaneInfo(index, kIndicators[i + 1],
                                format ? SBPS_NORMAL : SBPS_DISABLED | SBPS_NOBORDERS,
                                kWidths[i + 1]);
        m_statusBar.SetPaneText(index, texts[i]);
    }
}

LRESULT CMainFrame::OnGraphDone(WPARAM document, LPARAM) {
    // Only a document that still exists is stopped.
    auto* target = reinterpret_cast<CWavorin32Doc*>(document);
    CWinApp* app = AfxGetApp();
    for (POSITION t = app ? app->GetFirstDocTemplatePosition() : nullptr; t;) {
        CDocTemplate* tmpl = app->GetNextDocTemplate(t);
        for (POSITION d = tmpl->GetFirstDocPosition(); d;)
            if (tmpl->GetNextDoc(d) == target) {
                target->OnStop();
                return 0;
            }
    }
    if (target == CWavorin32Doc::GetTransportDocument()) target->OnStop();
    return 0;
}

LRESULT CMainFrame::OnClipboardDone(WPARAM, LPARAM) {
    m_clipboardTransport->Stop();
    return 0;
}

LRESULT CMainFrame::OnGraphError(WPARAM hr, LPARAM) {
    ShowGraphError(static_cast<HRESULT>(static_cast<DWORD>(hr)));
    return 0;
}

LRESULT CMainFrame::OnGraphText(WPARAM, LPARAM text) {
    std::unique_ptr<CString> owned(reinterpret_cast<CString*>(text));
    if (owned) AfxMessageBox(*owned, MB_OK);
    return 0;
}
