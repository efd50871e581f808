// The wave editor's application: start-up in its fixed order (OLE, settings, single instance,
// document template and OLE server, main frame, command line, placement, default format,
// crash recovery, the named file), File New through the format chooser, File Open, About.
#pragma once
#include <afxole.h>
#include <afxwin.h>

#include "kmapi.h"
#include "vwaveformat.h"

class CWavorin32Doc;
class VInfoTable;

// The document type's OLE class: {67E1D2C0-F6B5-11CF-9E05-008048B9AA2A}.
extern KM_API const CLSID CLSID_KlangmarkDocument;

class KM_API CWavorin32App : public CWinApp {
  public:
    CWavorin32App();
    ~CWavorin32App() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    void SetTransportDocument(CWavorin32Doc* document, BOOL stopPrevious);
    void UpdateAllDocuments(BOOL modified);
    void ReloadRecentFileList(UINT size);
    void RefreshDiskSpace(BOOL keepPath);
    // The "DefaultWaveFormat" profile section: Tag 1, Channels 2, SampSec 44000, BitsSamp 16.
    void ReadDefaultWaveFormat(VWaveFormat& format);

    // The document window's frame and pane classes; by default (none given) the editor's
    // splitter frame and waveform pane, looked up by name.
    static void SetDocumentWindowClasses(CRuntimeClass* frame, CRuntimeClass* view);

    afx_msg void OnFileNew();
    afx_msg void OnFileOpen();
    afx_msg void OnAppAbout();
    afx_msg void OnUpdateRecentFileMenu(CCmdUI* ui);

    VInfoTable* m_table = nullptr;
    LONG m_layout = 1;
    HMODULE m_language = nullptr;
    CMultiDocTemplate* m_template = nullptr;
    COleTemplateServer m_server;
    BOOL m_embedded = FALSE;

  protected:
    // Another editor's main window whose title begins with "Audio Editor"; none otherwise.
    static HWND FindOtherInstance();
    DECLARE_MESSAGE_MAP()
};
