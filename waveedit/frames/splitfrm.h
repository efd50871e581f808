// The document window: a child frame whose client is a two-row splitter, the overview strip
// above the waveform pane, with the pane's ruler on the fixed bar between them and zoom
// buttons at the end of the horizontal scroll bar.
#pragma once
#include <afxext.h>

#include "kmapi.h"

class KM_API VSplitter : public CSplitterWnd {
    DECLARE_DYNAMIC(VSplitter)
  public:
    VSplitter();
    ~VSplitter() override;

    BOOL CreateScrollBarCtrl(DWORD style, UINT id) override;
    void RecalcLayout() override;
    void OnDrawSplitter(CDC* dc, ESplitType type, const CRect& rect) override;
    CScrollBar* GetHScrollBar();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void GetSplitterBarRect(int row, CRect& rect);

    afx_msg void OnLButtonDown(UINT, CPoint) {}
    afx_msg void OnMouseMove(UINT, CPoint) { Default(); }
    afx_msg BOOL OnSetCursor(CWnd*, UINT, UINT) { return BOOL(Default()); }
    afx_msg void OnPaint();
    afx_msg void OnContextMenu(CWnd* wnd, CPoint point);

    CButton* zoomInButton = nullptr;
    CButton* zoomOutButton = nullptr;
    HICON zoomInIcon = nullptr, zoomOutIcon = nullptr;
    BOOL firstPaint = TRUE;
    DECLARE_MESSAGE_MAP()
};

class KM_API VSplitterFrame : public CMDIChildWnd {
    DECLARE_DYNCREATE(VSplitterFrame)
  public:
    VSplitterFrame() = default;
    BOOL OnCreateClient(LPCREATESTRUCT cs, CCreateContext* context) override;
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;

    afx_msg void OnZoomIn();
    afx_msg void OnZoomOut();
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnDestroy();
    afx_msg LRESULT OnActivationChange(WPARAM wParam, LPARAM lParam);

    VSplitter splitter;
    DECLARE_MESSAGE_MAP()
};

// The main frame's pop-up operation: shows a context menu (the first submenu of a menu
// resource) at a screen point and records its what's-this help id. The main frame installs
// it; without one the panes and bars show no context menu.
using KmPopupMenuHandler = void (*)(UINT menuId, CPoint screen, UINT whatsThisId);
KM_API void KmSetPopupMenuHandler(KmPopupMenuHandler handler);
KM_API void KmShowPopupMenu(UINT menuId, CPoint screen, UINT whatsThisId);
