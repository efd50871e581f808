// The wave editor's application object.
#include "wavapp.h"

#include <afxext.h>

#include "aboutbox.h"
#include "audiostream.h"
#include "acmlists.h"
#include "apprc.h"
#include "docstrings.h"
#include "ipframe.h"
#include "mainfrm.h"
#include "prompt.h"
#include "resource.h"
#include "tempfile.h"
#include "vsettings.h"
#include "vutil.h"
#include "wavdoc.h"

// {67E1D2C0-F6B5-11CF-9E05-008048B9AA2A}
const CLSID CLSID_KlangmarkDocument = {
    0x67E1D2C0, 0xF6B5, 0x11CF, {0x9E, 0x05, 0x00, 0x80, 0x48, 0xB9, 0xAA, 0x2A}};

namespace {
CRuntimeClass* g_frameClass = nullptr;
CRuntimeClass* g_viewClass = nullptr;
}  // namespace

void CWavorin32App::SetDocumentWindowClasses(CRuntimeClass* frame, CRuntimeClass* view) {
    g_frameClass = frame;
    g_viewClass = view;
}

BEGIN_MESSAGE_MAP(CWavorin32App, CWinApp)
ON_COMMAND(ID_FILE_NEW, OnFileNew)
ON_COMMAND(ID_FILE_OPEN, OnFileOpen)
ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
END_MESSAGE_MAP()

CWavorin32App::CWavorin32App() : CWinApp("Klangmark") {}

CWavorin32App::~CWavorin32App() {
    if (VInfoTable::GetAppTable() == m_table) VInfoTable::SetAppTable(nullptr);
    delete m_table;
}

namespace {

BOOL CALLBACK FindEditorWindow(HWND window, LPARAM found) {
    CString prefix = KmLoadString(IDS_KM_AUDIO_EDITOR);
    char title[256] = {};
    GetWindowTextA(window, title, sizeof title);
    if (CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, title,
                       std::min<int>(static_cast<int>(strlen(title)), prefix.GetLength()), prefix,
                       prefix.GetLength()) == CSTR_EQUAL) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND CWavorin32App::FindOtherInstance() {
    HWND found = nullptr;
    EnumWindows(FindEditorWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

BOOL CWavorin32App::InitInstance() {
    // The compression manager is bound once, before anything else starts: File New's format
    // chooser and Save As's format lists work through it. Without it the editor still runs.
    BindAcm();
    // 1-2. OLE.
    if (!AfxOleInit()) {
        AfxMessageBox(KmLoadString(IDS_KM_OLE_INIT_FAILED), MB_OK | MB_ICONSTOP);
        return FALSE;
    }
    // 3. The language library beside the program gives every resource when it is there.
    m_language = LoadLibraryA(GetModuleFolder() + "KgmLang.dll");
    AfxSetResourceHandle(m_language ? m_language : KmResourceModule());
    // 4-6. Settings.
    LoadRootTexts(KmResourceModule());
    SetRegistryKey("Quorvel");
    m_table = new VInfoTable(KmResourceModule());
    VInfoTable::SetAppTable(m_table);
    // 7. Layout.
    {
        VSectionBase layout("%LAYOUT%");
        LONG value = 1;
        if (layout.GetStorage() && layout.GetStorage()->GetInt("Layout", value)) m_layout = value;
    }
    // 8. Single instance.
    {
        VSectionBase global("GLOBALSETTINGS");
        LONG allow = 1;
        if (global.GetStorage() && !global.GetStorage()->GetInt("AllowMultipleInstances", allow))
            allow = 1;
        if (allow == 0) {
            if (HWND other = FindOtherInstance()) {
                if (IsIconic(other)) ShowWindow(other, SW_RESTORE);
                SetForegroundWindow(other);
                return FALSE;
            }
        }
    }
    // 9. Recent files, within 0..16.
    LoadStdProfileSettings(
        static_cast<UINT>(std::clamp<LONG>(VSectionDefault().GetMRUSize(), 0, 16)));
    // 11. The document template and the OLE server of its class.
    CRuntimeClass* frame = g_frameClass ? g_frameClass : CRuntimeClass::FromName("VSplitterFrame");
    CRuntimeClass* view = g_viewClass ? g_viewClass : CRuntimeClass::FromName("VMainWaveView");
    if (frame && view) {
        m_template =
            new CMultiDocTemplate(IDR_KM_DOCTYPE, RUNTIME_CLASS(CWavorin32Doc), frame, view);
        m_template->SetServerInfo(IDR_KM_SRVR_EMBEDDED, IDR_KM_SRVR_INPLACE,
                                  RUNTIME_CLASS(CInPlaceFrame));
        AddDocTemplate(m_template);
        m_server.ConnectTemplate(CLSID_KlangmarkDocument, m_template, FALSE);
        COleTemplateServer::RegisterAll();
    }
    // 12. The main frame.
    auto* mainFrame = new CMainFrame;
    // A frame whose creation fails has deleted itself.
    if (!mainFrame->LoadFrame(IDR_KLANGMARK, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE)) return FALSE;
    m_pMainWnd = mainFrame;
    // 13. The command line; without a file nothing is created.
    CCommandLineInfo info;
    ParseCommandLine(info);
    if (info.m_strFileName.IsEmpty()) info.m_nShellCommand = CCommandLineInfo::FileNothing;
    // 14. The help file beside the program: the framework names it after the executable with
    // the extension "HLP" (file names ignore case).
    // 15. An OLE start ends here; OLE shows the window.
    m_embedded = info.m_bRunEmbedded || info.m_bRunAutomated;
    if (m_embedded) {
        // A document made for a container takes the profile's format too.
        VWaveFormat format;
        ReadDefaultWaveFormat(format);
        CWavorin32Doc::SetDefaultFormat(format);
        return TRUE;
    }
    // 16. Registration refreshed.
    COleTemplateServer::UpdateRegistryAll();
    // 17. No shell command without a file.
    if (info.m_strFileName.IsEmpty() && !ProcessShellCommand(info)) return FALSE;
    // 18. Placement.
    mainFrame->RestoreWindowPlacement();
    mainFrame->UpdateWindow();
    // 19. Default format.
    VWaveFormat format;
    ReadDefaultWaveFormat(format);
    CWavorin32Doc::SetDefaultFormat(format);
    // 20. Crash recovery.
    CheckRecovery();
    RefreshDiskSpace(FALSE);
    // 21. The named file.
    if (!info.m_strFileName.IsEmpty()) OpenDocumentFile(info.m_strFileName);
    return TRUE;
}

int CWavorin32App::ExitInstance() {
    if (m_table) {
        // Data another program may still paste is rendered first; then the files behind it go.
        OleFlushClipboard();
        RemoveOwnInstance();
    }
    if (m_language) FreeLibrary(m_language);
    m_language = nullptr;
    int code = CWinApp::ExitInstance();
    UnbindAcm();
    return code;
}

void CWavorin32App::SetTransportDocument(CWavorin32Doc* document, BOOL stopPrevious) {
    CWavorin32Doc::SetTransportDocument(document, stopPrevious);
}

void CWavorin32App::UpdateAllDocuments(BOOL modified) {
    if (!m_template) return;
    for (POSITION pos = m_template->GetFirstDocPosition(); pos;) {
        CDocument* doc = m_template->GetNextDoc(pos);
        if (modified) doc->SetModifiedFlag(modified);
        doc->UpdateAllViews(nullptr);
    }
}

void CWavorin32App::ReloadRecentFileList(UINT size) {
    if (!m_pRecentFileList) return;
    SaveStdProfileSettings();
    LoadStdProfileSettings(std::min(size, 16u));
}

void CWavorin32App::RefreshDiskSpace(BOOL keepPath) {
    DiskSpace& space = CWavorin32Doc::GetDiskSpace();
    if (!keepPath) space.path = VSectionDefault().GetTempPath();
    space.MeasureFreeBytes();
    if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd))
        frame->ShowFreeSpace(space.FormatFreeBytes());
}

void CWavorin32App::ReadDefaultWaveFormat(VWaveFormat& format) {
    WORD tag = static_cast<WORD>(GetProfileInt("DefaultWaveFormat", "Tag", WAVE_FORMAT_PCM));
    WORD channels = static_cast<WORD>(GetProfileInt("DefaultWaveFormat", "Channels", 2));
    DWORD rate = GetProfileInt("DefaultWaveFormat", "SampSec", 44000);
    WORD bits = static_cast<WORD>(GetProfileInt("DefaultWaveFormat", "BitsSamp", 16));
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = tag;
    wfx.nChannels = channels;
    wfx.nSamplesPerSec = rate;
    wfx.wBitsPerSample = bits;
    wfx.nBlockAlign = static_cast<WORD>(bits * channels / 8);
    wfx.nAvgBytesPerSec = rate * wfx.nBlockAlign;
    wfx.cbSize = 0;
    format = &wfx;
}

void CWavorin32App::OnFileNew() {
    VWaveFormat format;
    // The chooser starts from the clipboard's sound, else the active document's, else the
    // profile's format.
    BOOL found = FALSE;
    COleDataObject clipboard;
    if (clipboard.AttachClipboard() && clipboard.IsDataAvailable(CF_WAVE)) {
        FORMATETC asFile = {CF_WAVE, nullptr, DVASPECT_CONTENT, -1, TYMED_FILE};
        STGMEDIUM medium = {};
        if (clipboard.GetData(CF_WAVE, &medium, &asFile) && medium.tymed == TYMED_FILE) {
            try {
                VWaveFile file(CString(CStringW(medium.lpszFileName)),
                               CFile::modeRead | CFile::shareDenyNone);
                file.GetFormat(format);
                found = !format.IsEmpty();
            } catch (CException* e) {
                e->Delete();
            }
            ReleaseStgMedium(&medium);
        }
    }
    if (!found)
        if (CWavorin32Doc* active = CWavorin32Doc::GetActiveWaveDoc();
            active && active->GetStream() && active->GetStream()->GetFile()) {
            active->GetStream()->GetFile()->GetFormat(format);
            found = TRUE;
        }
    if (!found) ReadDefaultWaveFormat(format);
    VAcmFormatChooser chooser(format, m_pMainWnd);
    if (chooser.Choose() != 0) return;
    CWavorin32Doc::SetDefaultFormat(format);
    CWinApp::OnFileNew();
}

void CWavorin32App::OnFileOpen() {
    CString name;
    VWaveFormat format;
    if (!PromptFileName(format, name, AFX_IDS_OPENFILE, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, TRUE,
                        nullptr))
        return;
    OpenDocumentFile(name);
}

void CWavorin32App::OnAppAbout() {
    VAboutBox box(m_pMainWnd);
    box.DoModal();
}

void CWavorin32App::OnUpdateRecentFileMenu(CCmdUI* ui) {
    if (!m_pRecentFileList) {
        ui->Enable(FALSE);
        return;
    }
    CWinApp::OnUpdateRecentFileMenu(ui);
}
