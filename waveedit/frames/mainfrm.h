// The wave editor's main window: the multiple-document frame with the status bar, the window
// placement kept in the profile, and the private messages of the views and the transports.
#pragma once
#include <afxext.h>
#include <afxwin.h>

#include <memory>

#include <mmreg.h>

#include "kmapi.h"
#include "toolbar.h"

class VClipboardGraphXport;

class KM_API CMainFrame : public CMDIFrameWnd {
    DECLARE_DYNAMIC(CMainFrame)
  public:
    CMainFrame();
    ~CMainFrame() override;

    // Placement from "Settings" "WindowPlacement"; maximised with AutoMaxApp; the given show
    // mode otherwise. A placement off every screen is pulled back onto the desktop.
    void RestoreWindowPlacement(int show);
    void SaveWindowPlacement();
    // Pane 4: the free space of the temporary files' drive.
    void ShowFreeSpace(const CString& text);
    // Panes 1-3: rate, resolution and channels of a format; greyed without one.
    void ShowFormat(const WAVEFORMATEX* format);
    CStatusBar& GetStatusBar() { return m_statusBar; }
    SpottedToolBar& GetToolBar() { return m_toolBar; }
    VClipboardGraphXport* GetClipboardTransport() const { return m_clipboardTransport.get(); }

    // The application's name stays first in the title, so that another start that looks for a
    // running editor by its title finds it while a document is open too.
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;

  protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnClose();
    afx_msg LRESULT OnGraphDone(WPARAM document, LPARAM);
    afx_msg LRESULT OnClipboardDone(WPARAM, LPARAM);
    afx_msg LRESULT OnGraphError(WPARAM hr, LPARAM);
    afx_msg LRESULT OnGraphText(WPARAM, LPARAM text);

    CStatusBar m_statusBar;
    SpottedToolBar m_toolBar;
    std::unique_ptr<VClipboardGraphXport> m_clipboardTransport;
    DECLARE_MESSAGE_MAP()
};
