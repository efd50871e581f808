// The framework's extensions: control bars (status bar, dialog bar), the mini-frame that holds a
// floating bar, and splitter windows.
#pragma once
#include <afxwin.h>

// The framework's windows and controls declare Create with parameters of their own, hiding
// the base class's virtual Create, as the framework does on Windows.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"

// Control bar styles.
#define CBRS_ALIGN_LEFT 0x1000L
#define CBRS_ALIGN_TOP 0x2000L
#define CBRS_ALIGN_RIGHT 0x4000L
#define CBRS_ALIGN_BOTTOM 0x8000L
#define CBRS_ALIGN_ANY 0xF000L
#define CBRS_BORDER_LEFT 0x0100L
#define CBRS_BORDER_TOP 0x0200L
#define CBRS_BORDER_RIGHT 0x0400L
#define CBRS_BORDER_BOTTOM 0x0800L
#define CBRS_BORDER_ANY 0x0F00L
#define CBRS_TOOLTIPS 0x0010L
#define CBRS_FLYBY 0x0020L
#define CBRS_FLOAT_MULTI 0x0040L
#define CBRS_BORDER_3D 0x0080L
#define CBRS_HIDE_INPLACE 0x0008L
#define CBRS_SIZE_DYNAMIC 0x0004L
#define CBRS_SIZE_FIXED 0x0002L
#define CBRS_FLOATING 0x0001L
#define CBRS_GRIPPER 0x00400000L
#define CBRS_ORIENT_HORZ (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)
#define CBRS_ORIENT_VERT (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)
#define CBRS_ORIENT_ANY (CBRS_ORIENT_HORZ | CBRS_ORIENT_VERT)
#define CBRS_ALL 0x0040FFFFL
#define CBRS_NOALIGN 0x00000000L
#define CBRS_LEFT (CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT)
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_RIGHT (CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)

// Dynamic layout modes.
#define LM_STRETCH 0x01
#define LM_HORZ 0x02
#define LM_MRUWIDTH 0x04
#define LM_HORZDOCK 0x08
#define LM_VERTDOCK 0x10
#define LM_LENGTHY 0x20
#define LM_COMMIT 0x40

// Status bar pane styles.
#define SBPS_NORMAL 0x0000
#define SBPS_NOBORDERS 0x0100
#define SBPS_POPOUT 0x0200
#define SBPS_OWNERDRAW 0x1000
#define SBPS_DISABLED 0x04000000
#define SBPS_STRETCH 0x08000000

class AFX_API CControlBar : public CWnd {
    DECLARE_DYNAMIC(CControlBar)
  public:
    CControlBar();
    ~CControlBar() override;

    // The size the bar wants when docked along an edge (stretched across it or not).
    virtual CSize CalcFixedLayout(BOOL stretch, BOOL horizontal);
    // The size in a given mode (floating or docked, LM_ flags); the bar may change its shape.
    virtual CSize CalcDynamicLayout(int length, DWORD mode);
    virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) = 0;
    virtual void DoPaint(CDC* dc);
    DWORD GetBarStyle() const { return m_dwStyle; }
    void SetBarStyle(DWORD style) { m_dwStyle = style; }
    void EnableDocking(DWORD style) { m_dwDockStyle = style; }
    BOOL IsFloating() const { return m_pFloatingFrame != nullptr; }
    BOOL IsVisible() const;
    CFrameWnd* GetDockingFrame() const;
    int GetCount() const { return static_cast<int>(m_panes.size()); }

    afx_msg LRESULT OnSizeParent(WPARAM, LPARAM);
    afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM, LPARAM);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnDestroy();
    void PostNcDestroy() override;

    DWORD m_dwStyle = 0;
    DWORD m_dwDockStyle = 0;
    BOOL m_bAutoDelete = FALSE;
    CFrameWnd* m_pDockSite = nullptr;
    CFrameWnd* m_pFloatingFrame = nullptr;  // the mini-frame holding the bar while it floats
    CRect m_rectBorder;
    CSize m_sizeFixed;

  protected:
    struct Pane {
        UINT id;
        UINT style;
        int width;
        CStringA text;
    };
    std::vector<Pane> m_panes;

    DECLARE_MESSAGE_MAP()
};

// A status bar of panes: the first stretches and shows prompts; the others show indicators or
// text that their update handlers set.
class AFX_API CStatusBar : public CControlBar {
    DECLARE_DYNAMIC(CStatusBar)
  public:
    CStatusBar();
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
    BOOL SetIndicators(const UINT* ids, int count);
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    void GetItemRect(int index, LPRECT rect) const;
    CString GetPaneText(int index) const {
        return index >= 0 && index < GetCount() ? CString(m_panes[static_cast<size_t>(index)].text) : CString();
    }
    void GetPaneText(int index, CString& text) const { text = GetPaneText(index); }
    BOOL SetPaneText(int index, LPCSTR text, BOOL update = TRUE);
    BOOL SetPaneText(int index, LPCWSTR text, BOOL update = TRUE) { return SetPaneText(index, CStringA(text).GetString(), update); }
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    UINT GetPaneStyle(int index) const;
    void SetPaneStyle(int index, UINT style);

    CSize CalcFixedLayout(BOOL stretch, BOOL horizontal) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
    void DoPaint(CDC* dc) override;

    afx_msg LRESULT OnSetText(WPARAM, LPARAM);
    afx_msg LRESULT OnGetText(WPARAM, LPARAM);
    afx_msg LRESULT OnGetTextLength(WPARAM, LPARAM);
    afx_msg void OnSize(UINT type, int cx, int cy);

  protected:
    int m_cyBar = 0;
    DECLARE_MESSAGE_MAP()
};

// A bar made of a dialog template: docked along an edge or floating in a mini-frame.
class AFX_API CDialogBar : public CControlBar {
    DECLARE_DYNAMIC(CDialogBar)
  public:
    CDialogBar();
    ~CDialogBar() override;
    BOOL Create(CWnd* parent, LPCSTR templateName, UINT style, UINT id);
    BOOL Create(CWnd* parent, UINT templateId, UINT style, UINT id) {
        return Create(parent, MAKEINTRESOURCEA(templateId), style, id);
    }
    CSize CalcFixedLayout(BOOL stretch, BOOL horizontal) override;
    CSize CalcDynamicLayout(int length, DWORD mode) override;
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) override;
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    CSize m_sizeDefault;
};

// A small frame with a tool-window caption that holds one floating control bar.
class AFX_API CMiniFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMiniFrameWnd)
  public:
    CMiniFrameWnd();
    BOOL Create(LPCSTR className, LPCSTR title, DWORD style, const RECT& r, CWnd* parent = nullptr, UINT id = 0);
    void RecalcLayout(BOOL notify = TRUE) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;
    afx_msg void OnClose();
    CControlBar* m_pBar = nullptr;
    CFrameWnd* m_pOwnerFrame = nullptr;
    DECLARE_MESSAGE_MAP()
};

// Splitter windows: panes in rows and columns separated by bars the user drags; a static
// splitter's panes are made once with CreateView.
class AFX_API CSplitterWnd : public CWnd {
    DECLARE_DYNAMIC(CSplitterWnd)
  public:
    enum ESplitType { splitBox, splitBar, splitIntersection, splitBorder };

    CSplitterWnd();
    ~CSplitterWnd() override;
    BOOL CreateStatic(CWnd* parent, int rows, int cols, DWORD style = WS_CHILD | WS_VISIBLE,
                      UINT id = AFX_IDW_PANE_FIRST);
    virtual BOOL CreateView(int row, int col, CRuntimeClass* viewClass, SIZE initialSize, CCreateContext* context);
    virtual BOOL CreateScrollBarCtrl(DWORD style, UINT id);
    virtual void RecalcLayout();
    virtual void OnDrawSplitter(CDC* dc, ESplitType type, const CRect& rect);
    virtual void OnInvertTracker(const CRect& rect);
    int GetRowCount() const { return m_nRows; }
    int GetColumnCount() const { return m_nCols; }
    CWnd* GetPane(int row, int col) const;
    int IdFromRowCol(int row, int col) const { return AFX_IDW_PANE_FIRST + row * 16 + col; }
    BOOL IsChildPane(CWnd* wnd, int* row, int* col);
    void GetRowInfo(int row, int& cur, int& minimum) const;
    void SetRowInfo(int row, int ideal, int minimum);
    void GetColumnInfo(int col, int& cur, int& minimum) const;
    void SetColumnInfo(int col, int ideal, int minimum);
    CWnd* GetActivePane(int* row = nullptr, int* col = nullptr);
    void SetActivePane(int row, int col, CWnd* wnd = nullptr);

    afx_msg void OnPaint();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
    afx_msg void OnCancelMode();

    // Layout values in pixels.
    int m_cxSplitter = 7, m_cySplitter = 7;
    int m_cxBorderShare = 1, m_cyBorderShare = 1;
    int m_cxSplitterGap = 7, m_cySplitterGap = 7;
    int m_cxBorder = 2, m_cyBorder = 2;
    int m_nRows = 0, m_nCols = 0;
    BOOL m_bHasHScroll = FALSE, m_bHasVScroll = FALSE;

  protected:
    struct RowColInfo {
        int nMinSize;
        int nIdealSize;
        int nCurSize;
    };
    std::vector<RowColInfo> m_rows, m_cols;
    int m_trackRow = -1, m_trackCol = -1;  // the bar being dragged
    CPoint m_trackStart;
    int HitTest(CPoint p, bool& rowBar) const;

    DECLARE_MESSAGE_MAP()
};

#pragma GCC diagnostic pop
