// The wave editor's main frame.
#include "mainfrm.h"

#include <intshcut.h>
#include <objidl.h>
#include <shellapi.h>
#include <uuids.h>

#include "apprc.h"
#include "filtergraph.h"
#include "image.h"
#include "kmres.h"
#include "prefs.h"
#include "splitfrm.h"
#include "tempfile.h"
#include "transport.h"
#include "vlevel.h"
#include "vsettings.h"
#include "vutil.h"
#include "wavdoc.h"

IMPLEMENT_DYNAMIC(CMainFrame, CMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_SETFOCUS()
ON_WM_ACTIVATEAPP()
ON_WM_INITMENUPOPUP()
ON_WM_QUERYNEWPALETTE()
ON_WM_PALETTECHANGED()
ON_MESSAGE(WM_KM_VIEWCLOSED, OnViewGone)
ON_MESSAGE(WM_KM_GRAPHDONE, OnGraphDone)
ON_MESSAGE(WM_KM_CLIPDONE, OnClipboardDone)
ON_MESSAGE(WM_KM_GRAPHERROR, OnGraphError)
ON_MESSAGE(WM_KM_GRAPHTEXT, OnGraphText)
ON_COMMAND(ID_KM_LOOPCONTROL, OnLoopControl)
ON_UPDATE_COMMAND_UI(ID_KM_LOOPCONTROL, OnUpdateLoopControl)
ON_COMMAND(ID_KM_PLAYCLIPBOARD, OnPlayClipboard)
ON_UPDATE_COMMAND_UI(ID_KM_PLAYCLIPBOARD, OnUpdatePlayClipboard)
ON_COMMAND(ID_KM_WEBSITE, OnWebSite)
ON_COMMAND(ID_KM_WHATSTHIS, OnWhatsThis)
ON_COMMAND(ID_KM_PREFERENCES, OnPreferences)
END_MESSAGE_MAP()

namespace {

const UINT kIndicators[] = {ID_SEPARATOR, ID_KM_INDICATOR_RATE, ID_KM_INDICATOR_BITS,
                            ID_KM_INDICATOR_CHANNELS, ID_KM_INDICATOR_SPACE};
const int kWidths[] = {0, 60, 36, 48, 60};

constexpr UINT kLoopBarId = 5001;
constexpr UINT kLoopBarCaption = 61449;
constexpr UINT kDefaultUrlString = 1077;
constexpr UINT kTitleAudioEditor = 1115, kTitleOtherEdition = 1116;
// The maker's site, when neither the settings nor the resources name one.
const char kBuiltInAddress[] = "http://www.quorvel.com/";

// The loop bar's owner-drawn buttons and the bitmaps they are given.
struct ButtonBitmap {
    UINT button;
    int bitmap;  // index into the frame's five bitmaps
};
const UINT kBitmapIds[5] = {275, 271, 274, 269, 275};
const ButtonBitmap kButtonBitmaps[] = {{1062, 0}, {1063, 1}, {1064, 2},
                                       {1070, 2}, {1065, 3}, {1071, 3}};

// The context menus of the panes, the splitter and the bars go through the main frame.
void PopupThroughMainFrame(UINT menuId, CPoint screen, UINT whatsThisId) {
    auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    if (!frame) return;
    KmResourceScope resources(MAKEINTRESOURCEA(menuId), RT_MENU);
    CMenu menu;
    if (!menu.LoadMenu(menuId)) return;
    frame->whatsThisId = whatsThisId;
    frame->ShowPopupMenu(menu.GetSubMenu(0), screen.x, screen.y);
    menu.DestroyMenu();
}

// A name the file system takes: characters a file name may not hold become "_".
CString PlainFileName(CString name) {
    for (int i = 0; i < name.GetLength(); ++i)
        if (strchr("\\/:*?\"<>|", name[i]) || static_cast<unsigned char>(name[i]) < 32)
            name.SetAt(i, '_');
    name.TrimRight(" .");
    return name;
}

BOOL IsWebAddress(const CString& address) {
    CString lower = address;
    lower.MakeLower();
    return lower.Find("http://") == 0 || lower.Find("https://") == 0;
}

}  // namespace

CMainFrame::CMainFrame() : m_clipboardTransport(std::make_unique<VClipboardGraphXport>()) {
    VSectionBase layout("%LAYOUT%");
    LONG value = 1;
    if (layout.GetStorage() && layout.GetStorage()->GetInt("Layout", value)) frameLayout = value;
}

CMainFrame::~CMainFrame() {
    m_clipboardTransport.reset();
    m_clipboardGraph.reset();
    DropClipboardFile();
    if (CWavorin32Doc::GetLoopBarSite() == &m_loopBar) CWavorin32Doc::SetLoopBarSite(nullptr);
}

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTA& cs) {
    if (!CMDIFrameWnd::PreCreateWindow(cs)) return FALSE;
    cs.style &= ~FWS_PREFIXTITLE;
    return TRUE;
}

BOOL CMainFrame::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) {
    if (!CMDIFrameWnd::LoadFrame(resourceId, style, parent, context)) return FALSE;
    UINT titleId = frameLayout == 2 ? kTitleAudioEditor : frameLayout == 3 ? kTitleOtherEdition : 0;
    if (titleId) {
        CString title = KmLoadString(titleId);
        if (!title.IsEmpty()) {
            m_strTitle = title;
            OnUpdateFrameTitle(TRUE);
        }
    }
    return TRUE;
}

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
    CWavorin32Doc::ResetDocumentCount();
    if (!m_toolBar.CreateToolBar(this, WS_CHILD | WS_VISIBLE | CBRS_TOP, AFX_IDW_TOOLBAR))
        return -1;
    if (!m_loopBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_BORDER_BOTTOM, kLoopBarId))
        return -1;
    if (!m_statusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM | CBRS_BORDER_TOP,
                            AFX_IDW_STATUS_BAR) ||
        !m_statusBar.SetIndicators(kIndicators, 5))
        return -1;
    for (int i = 1; i < 5; ++i)
        m_statusBar.SetPaneInfo(i, kIndicators[i],
                                i < 4 ? SBPS_DISABLED | SBPS_NOBORDERS : SBPS_NORMAL, kWidths[i]);
    DiskSpace& space = CWavorin32Doc::GetDiskSpace();
    space.path = VSectionDefault().GetTempPath();
    space.MeasureFreeBytes();
    ShowFreeSpace(space.FormatFreeBytes());

    m_loopBar.SetBarStyle(m_loopBar.GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
    m_loopBar.EnableDocking(CBRS_ALIGN_ANY);
    EnableDocking(CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
    DockControlBar(&m_loopBar, AFX_IDW_DOCKBAR_TOP);
    m_loopBar.SetWindowText(KmLoadString(kLoopBarCaption));

    {
        KmResourceScope resources(MAKEINTRESOURCEA(kBitmapIds[0]), RT_BITMAP);
        for (int i = 0; i < 5; ++i) m_bitmaps[i].LoadBitmap(kBitmapIds[i]);
    }
    for (const ButtonBitmap& b : kButtonBitmaps)
        if (CWnd* button = m_loopBar.GetDlgItem(b.button))
            button->SendMessage(BM_SETIMAGE, IMAGE_BITMAP,
                                reinterpret_cast<LPARAM>(m_bitmaps[b.bitmap].GetSafeHandle()));

    // A saved bar layout that cannot be read is ignored.
    try {
        LoadBarState("Settings");
    } catch (CException* e) {
        e->Delete();
    }
    CWinApp* app = AfxGetApp();
    BOOL show = app ? app->GetProfileInt("Settings", "ShowLoopBar", 1) != 0 : TRUE;
    if (CMenu* menu = GetMenu())
        menu->CheckMenuItem(ID_KM_LOOPCONTROL, MF_BYCOMMAND | (show ? MF_CHECKED : MF_UNCHECKED));
    ShowControlBar(&m_loopBar, show, FALSE);
    m_loopBar.loopBarShown = show;
    m_loopBar.DisableLoopBar();

    m_dropTarget.Register(this);
    KmSetPopupMenuHandler(PopupThroughMainFrame);
    return 0;
}

void CMainFrame::OnClose() {
    SaveWindowPlacement();
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileInt("Settings", "ShowLoopBar",
                             m_loopBar.GetSafeHwnd() && m_loopBar.IsWindowVisible() ? 1 : 0);
    SaveBarState("Settings");
    CMDIFrameWnd::OnClose();
}

void CMainFrame::OnDestroy() {
    // No transport of the clipboard outlives the window it posts to.
    m_clipboardTransport->Stop();
    if (CWavorin32Doc::GetLoopBarSite() == &m_loopBar) CWavorin32Doc::SetLoopBarSite(nullptr);
    KmSetPopupMenuHandler(nullptr);
    CMDIFrameWnd::OnDestroy();
}

// ---- Placement ----

BOOL CMainFrame::RestoreWindowPlacement() {
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    GetWindowPlacement(&placement);
    CWinApp* app = AfxGetApp();
    auto read = [&](LPCSTR key) { return app ? int(app->GetProfileInt("Settings", key, -1)) : -1; };
    int showCmd = read("showCmd"), x1 = read("x1"), y1 = read("y1"), x2 = read("x2"),
        y2 = read("y2");
    BOOL autoMax = VSectionDefault().GetAutoMaxApp();
    if (showCmd == -1 || x1 == -1 || y1 == -1 || x2 == -1 || y2 == -1) {
        ShowWindow(autoMax ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
        return TRUE;
    }
    // At least an icon's width and height of the window stays on the screen.
    x1 = std::min(x1, GetSystemMetrics(SM_CXSCREEN) - GetSystemMetrics(SM_CXICON));
    y1 = std::min(y1, GetSystemMetrics(SM_CYSCREEN) - GetSystemMetrics(SM_CYICON));
    if (showCmd == SW_SHOWMINIMIZED) showCmd = SW_SHOWNORMAL;
    if (autoMax) showCmd = SW_SHOWMAXIMIZED;
    placement.rcNormalPosition = {x1, y1, x2, y2};
    placement.showCmd = static_cast<UINT>(showCmd);
    SetWindowPlacement(&placement);
    return TRUE;
}

void CMainFrame::SaveWindowPlacement() {
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    CWinApp* app = AfxGetApp();
    if (!app || !GetWindowPlacement(&placement)) return;
    app->WriteProfileInt("Settings", "flags", static_cast<int>(placement.flags));
    app->WriteProfileInt("Settings", "showCmd", static_cast<int>(placement.showCmd));
    if (placement.showCmd == SW_SHOWMAXIMIZED) return;
    const RECT& r = placement.rcNormalPosition;
    app->WriteProfileInt("Settings", "x1", r.left);
    app->WriteProfileInt("Settings", "y1", r.top);
    app->WriteProfileInt("Settings", "x2", r.right);
    app->WriteProfileInt("Settings", "y2", r.bottom);
}

// ---- Status bar ----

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

void CMainFrame::OnSetFocus(CWnd* old) {
    CMDIFrameWnd::OnSetFocus(old);
    if (VToolBarSite* bar = CWavorin32Doc::GetToolBarSite()) bar->UpdatePasteButtons(nullptr);
}

void CMainFrame::OnActivateApp(BOOL active, DWORD thread) {
    CMDIFrameWnd::OnActivateApp(active, thread);
    if (!active || !m_statusBar.GetSafeHwnd()) return;
    DiskSpace& space = CWavorin32Doc::GetDiskSpace();
    space.MeasureFreeBytes();
    ShowFreeSpace(space.FormatFreeBytes());
}

void CMainFrame::OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu) {
    CMDIFrameWnd::OnInitMenuPopup(popup, index, sysMenu);
    if (frameLayout == 3 && popup) popup->DeleteMenu(ID_KM_WEBSITE, MF_BYCOMMAND);
}

// ---- Context menus and help ----

void CMainFrame::ShowPopupMenu(CMenu* menu, int x, int y) {
    if (!menu) return;
    SetForegroundWindow();
    menu->TrackPopupMenu(0, x, y, this);
}

BOOL CMainFrame::ShowWhatsThisHelp() {
    CWinApp* app = AfxGetApp();
    if (app && app->m_pszHelpFilePath)
        ::WinHelpA(m_hWnd, app->m_pszHelpFilePath, HELP_CONTEXTPOPUP, whatsThisId);
    return TRUE;
}

void CMainFrame::OnWhatsThis() {
    ShowWhatsThisHelp();
}

CMDIChildWnd* CMainFrame::NextDocumentFrame(BOOL restart) {
    if (restart) m_documentFrameCursor = nullptr;
    HWND next = m_documentFrameCursor ? ::GetWindow(m_documentFrameCursor->m_hWnd, GW_HWNDNEXT)
                                      : ::GetWindow(m_hWndMDIClient, GW_CHILD);
    for (; next; next = ::GetWindow(next, GW_HWNDNEXT)) {
        // Icon titles are owned windows.
        if (::GetWindow(next, GW_OWNER)) continue;
        if (auto* frame = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandlePermanent(next))) {
            m_documentFrameCursor = frame;
            return frame;
        }
    }
    m_documentFrameCursor = nullptr;
    return nullptr;
}

// ---- Private messages ----

LRESULT CMainFrame::OnViewGone(WPARAM, LPARAM) {
    if (CWavorin32Doc::GetDocumentCount() != 1) return 0;
    if (CMenu* menu = GetMenu())
        menu->CheckMenuItem(ID_KM_LOOPCONTROL, MF_BYCOMMAND | MF_UNCHECKED);
    if (m_loopBar.GetSafeHwnd()) m_loopBar.DisableLoopBar();
    return 0;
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

// ---- Loop control ----

void CMainFrame::OnLoopControl() {
    BOOL show = !m_loopBar.IsWindowVisible();
    if (CMenu* menu = GetMenu())
        menu->CheckMenuItem(ID_KM_LOOPCONTROL, MF_BYCOMMAND | (show ? MF_CHECKED : MF_UNCHECKED));
    ShowControlBar(&m_loopBar, show, FALSE);
    m_loopBar.loopBarShown = show;
    // The panes draw the loop markers only while the bar is shown.
    for (CMDIChildWnd* frame = NextDocumentFrame(TRUE); frame; frame = NextDocumentFrame())
        frame->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void CMainFrame::OnUpdateLoopControl(CCmdUI* ui) {
    ui->SetCheck(m_loopBar.GetSafeHwnd() && m_loopBar.IsWindowVisible() ? 1 : 0);
}

// ---- Clipboard player ----

void CMainFrame::DropClipboardFile() {
    if (m_clipboardFile.IsEmpty()) return;
    DeleteFileA(m_clipboardFile);
    m_clipboardFile.Empty();
}

CString CMainFrame::ClipboardSoundFile(BOOL& written) {
    written = FALSE;
    COleDataObject clipboard;
    if (!clipboard.AttachClipboard() || !clipboard.IsDataAvailable(CF_WAVE)) return CString();
    STGMEDIUM medium = {};
    FORMATETC asFile = {CF_WAVE, nullptr, DVASPECT_CONTENT, -1, TYMED_FILE};
    if (clipboard.GetData(CF_WAVE, &medium, &asFile) && medium.tymed == TYMED_FILE) {
        CString name(CStringW(medium.lpszFileName));
        ReleaseStgMedium(&medium);
        return name;
    }
    FORMATETC inMemory = {CF_WAVE, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL | TYMED_ISTREAM};
    medium = {};
    if (!clipboard.GetData(CF_WAVE, &medium, &inMemory)) return CString();
    std::vector<BYTE> bytes;
    if (medium.tymed == TYMED_HGLOBAL) {
        SIZE_T size = GlobalSize(medium.hGlobal);
        const void* data = GlobalLock(medium.hGlobal);
        if (!data) {
            ReleaseStgMedium(&medium);
            AfxThrowMemoryException();
        }
        bytes.assign(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
        GlobalUnlock(medium.hGlobal);
    } else if (medium.tymed == TYMED_ISTREAM && medium.pstm) {
        STATSTG stat = {};
        LARGE_INTEGER zero = {};
        if (SUCCEEDED(medium.pstm->Stat(&stat, STATFLAG_NONAME)) &&
            SUCCEEDED(medium.pstm->Seek(zero, STREAM_SEEK_SET, nullptr))) {
            bytes.resize(static_cast<size_t>(stat.cbSize.QuadPart));
            ULONG got = 0;
            medium.pstm->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &got);
            bytes.resize(got);
        }
    }
    ReleaseStgMedium(&medium);
    if (bytes.empty()) return CString();
    CString name = MakeTempFileName();
    CFile file(name, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary);
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    file.Close();
    written = TRUE;
    return name;
}

void CMainFrame::OnPlayClipboard() {
    BOOL written = FALSE;
    CString file;
    try {
        file = ClipboardSoundFile(written);
    } catch (CException* e) {
        e->ReportError(MB_OK);
        e->Delete();
        return;
    }
    // Nothing the player can read: the previous sound keeps playing.
    if (file.IsEmpty()) return;
    m_clipboardTransport->Stop();
    m_clipboardTransport->Attach(nullptr, nullptr, this);
    m_clipboardGraph.reset();
    DropClipboardFile();
    if (written) m_clipboardFile = file;
    IVLevelMeter* meter = nullptr;
    try {
        m_clipboardGraph = std::make_unique<CFilterGraph>();
        std::unique_ptr<CFilter> source(m_clipboardGraph->AddSourceFilter(file));
        std::unique_ptr<CFilter> level(m_clipboardGraph->AddFilterByCLSID(CLSID_VolumeWatch));
        std::unique_ptr<CFilter> renderer(m_clipboardGraph->AddFilterByCLSID(CLSID_AudioRender));
        std::unique_ptr<CPin> sourceOut(source->FirstOutputPin());
        std::unique_ptr<CPin> levelIn(level->FirstInputPin());
        std::unique_ptr<CPin> levelOut(level->FirstOutputPin());
        std::unique_ptr<CPin> rendererIn(renderer->FirstInputPin());
        m_clipboardGraph->Connect(sourceOut.get(), levelIn.get());
        m_clipboardGraph->Connect(levelOut.get(), rendererIn.get());
        if (SUCCEEDED(
                level->Get()->QueryInterface(IID_IVLevelMeter, reinterpret_cast<void**>(&meter))))
            meter->SetInterval(33);
        m_clipboardTransport->Attach(m_clipboardGraph.get(), meter, this);
        m_clipboardTransport->Run();
    } catch (COleException* e) {
        ShowGraphError(e->m_sc);
        e->Delete();
        m_clipboardTransport->Attach(nullptr, nullptr, this);
        m_clipboardGraph.reset();
    } catch (CException* e) {
        e->ReportError(MB_OK);
        e->Delete();
        m_clipboardTransport->Attach(nullptr, nullptr, this);
        m_clipboardGraph.reset();
    }
    if (meter) meter->Release();
}

void CMainFrame::OnUpdatePlayClipboard(CCmdUI* ui) {
    ui->Enable(::IsClipboardFormatAvailable(CF_WAVE));
}

// ---- Web site ----

CString CMainFrame::GetWebSiteAddress() {
    CString address;
    VSectionBase internet("%Internet%");
    if (internet.GetStorage()) internet.GetStorage()->GetString("DefaultURL", address);
    if (address.IsEmpty()) address = KmLoadString(kDefaultUrlString);
    if (address.IsEmpty()) address = kBuiltInAddress;
    return address;
}

void CMainFrame::AddFavoritesShortcut(const CString& address) {
    char folder[MAX_PATH + 1] = {};
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER,
                      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return;
    DWORD size = MAX_PATH, type = 0;
    LONG read =
        RegQueryValueExA(key, "Favorites", nullptr, &type, reinterpret_cast<BYTE*>(folder), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || !folder[0]) return;
    CString site = address;
    int scheme = site.Find("http://");
    if (scheme >= 0) site = site.Mid(scheme + 7);
    // The address becomes part of a file name: its slashes and the like may not stay.
    CString path = CString(folder) + "\\Link to " + PlainFileName(site);
    if (path.Right(4).CompareNoCase(".url") != 0) path += ".url";
    IUniformResourceLocatorA* url = nullptr;
    if (FAILED(CoCreateInstance(CLSID_InternetShortcut, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IUniformResourceLocatorA, reinterpret_cast<void**>(&url))))
        return;
    IPersistFile* persist = nullptr;
    if (SUCCEEDED(url->SetURL(address, 0)) &&
        SUCCEEDED(url->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
        CStringW wide(path);
        persist->Save(wide.GetString(), TRUE);
        persist->Release();
    }
    url->Release();
}

void CMainFrame::OnWebSite() {
    CString address = GetWebSiteAddress();
    AddFavoritesShortcut(address);
    // Only a web address goes to the shell: a program or file named in the settings does not
    // get started by it.
    if (IsWebAddress(address)) ::ShellExecuteA(nullptr, "open", address, nullptr, nullptr, 10);
}

void CMainFrame::OnPreferences() {
    ShowPreferences(this, frameLayout);
}

// The skin's palette goes to the frame first; the framework then passes the message on.
BOOL CMainFrame::OnQueryNewPalette() {
    RealizeSkinPalette(m_hWnd);
    return CMDIFrameWnd::OnQueryNewPalette();
}

void CMainFrame::OnPaletteChanged(CWnd* changedBy) {
    CMDIFrameWnd::OnPaletteChanged(changedBy);
    OnSkinPaletteChanged(m_hWnd, changedBy ? changedBy->GetSafeHwnd() : nullptr);
}
