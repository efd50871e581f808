// The wave editor's main window: the multiple-document frame with the loop bar and the status
// bar, the window placement and the bar layout kept in the profile, dropped files, the
// clipboard player, the web-site command with its Favorites shortcut, the context menus and
// what's-this help of the other windows, and the private messages of the views and the
// transports.
#pragma once
#include <afxext.h>
#include <afxole.h>
#include <afxwin.h>

#include <memory>

#include <mmreg.h>

#include "kmapi.h"
#include "loopbar.h"
#include "wavview.h"
#include "toolbar.h"

class CFilterGraph;
class VClipboardGraphXport;

// Commands of the main frame.
constexpr UINT ID_KM_PLAYCLIPBOARD = 32796, ID_KM_LOOPCONTROL = 32807, ID_KM_WEBSITE = 32810,
               ID_KM_WHATSTHIS = 32811, ID_KM_PREFERENCES = 32826;

class KM_API CMainFrame : public CMDIFrameWnd {
    DECLARE_DYNAMIC(CMainFrame)
  public:
    CMainFrame();
    ~CMainFrame() override;

    BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE,
                   CWnd* parent = nullptr, CCreateContext* context = nullptr) override;
    // The application's name stays first in the title, so that another start that looks for a
    // running editor by its title finds it while a document is open too.
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;

    // Placement from the "Settings" values "showCmd", "x1", "y1", "x2", "y2"; maximised with
    // AutoMaxApp; a plain show when any is missing. Result 1.
    BOOL RestoreWindowPlacement();
    // "flags" and "showCmd"; the normal rectangle unless maximised.
    void SaveWindowPlacement();
    // Pane 4: the free space of the temporary files' drive.
    void ShowFreeSpace(const CString& text);
    // Panes 1-3: rate, resolution and channels of a format; greyed without one.
    void ShowFormat(const WAVEFORMATEX* format);
    CStatusBar& GetStatusBar() { return m_statusBar; }
    CLoopBar& GetLoopBarObject() { return m_loopBar; }
    SpottedToolBar& GetToolBar() { return m_toolBar; }
    VClipboardGraphXport* GetClipboardTransport() const { return m_clipboardTransport.get(); }
    CFilterGraph* GetClipboardGraph() const { return m_clipboardGraph.get(); }

    // Tracks a pop-up menu at a screen point, owned by the frame (brought to the foreground).
    virtual void ShowPopupMenu(CMenu* menu, int x, int y);
    // The help file's context pop-up for whatsThisId. TRUE.
    BOOL ShowWhatsThisHelp();
    // The document frames among the client area's children: first (restart) or the next one
    // after the last returned; none at the end.
    CMDIChildWnd* NextDocumentFrame(BOOL restart = FALSE);

    // Writes "Link to <site>.url" into the user's Favorites folder for the address.
    static void AddFavoritesShortcut(const CString& address);
    // The address the web-site command opens: "DefaultURL" of %Internet%, else string 1077,
    // else the maker's site.
    static CString GetWebSiteAddress();

    UINT whatsThisId = 0;
    LONG frameLayout = 1;

  protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnActivateApp(BOOL active, DWORD thread);
    afx_msg void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu);
    afx_msg BOOL OnQueryNewPalette();
    afx_msg void OnPaletteChanged(CWnd* changedBy);
    afx_msg LRESULT OnViewGone(WPARAM, LPARAM);
    afx_msg LRESULT OnGraphDone(WPARAM document, LPARAM);
    afx_msg LRESULT OnClipboardDone(WPARAM, LPARAM);
    afx_msg LRESULT OnGraphError(WPARAM hr, LPARAM);
    afx_msg LRESULT OnGraphText(WPARAM, LPARAM text);
    afx_msg void OnLoopControl();
    afx_msg void OnUpdateLoopControl(CCmdUI* ui);
    afx_msg void OnPlayClipboard();
    afx_msg void OnUpdatePlayClipboard(CCmdUI* ui);
    afx_msg void OnWebSite();
    afx_msg void OnWhatsThis();
    afx_msg void OnPreferences();

    // The clipboard's sound as a file: the data source's own, or one written here from memory
    // or a stream (then owned by the player and deleted when replaced).
    CString ClipboardSoundFile(BOOL& written);
    void DropClipboardFile();

    CWnd* m_documentFrameCursor = nullptr;
    CStatusBar m_statusBar;
    CLoopBar m_loopBar;
    SpottedToolBar m_toolBar;
    std::unique_ptr<VClipboardGraphXport> m_clipboardTransport;
    std::unique_ptr<CFilterGraph> m_clipboardGraph;
    CString m_clipboardFile;
    VOleDropTarget m_dropTarget;
    CBitmap m_bitmaps[5];
    DECLARE_MESSAGE_MAP()
};
