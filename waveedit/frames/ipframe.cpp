// The in-place frame.
#include "ipframe.h"

#include "image.h"

IMPLEMENT_DYNCREATE(CInPlaceFrame, COleIPFrameWnd)

BEGIN_MESSAGE_MAP(CInPlaceFrame, COleIPFrameWnd)
ON_WM_CREATE()
ON_WM_QUERYNEWPALETTE()
END_MESSAGE_MAP()

CInPlaceFrame::CInPlaceFrame() = default;
CInPlaceFrame::~CInPlaceFrame() = default;

int CInPlaceFrame::OnCreate(LPCREATESTRUCT cs) {
    if (COleIPFrameWnd::OnCreate(cs) == -1) return -1;
    if (!m_resizeBar.Create(this, WS_CHILD | WS_VISIBLE, AFX_IDW_RESIZE_BAR)) return -1;
    m_dropTarget.Register(this);
    return 0;
}

BOOL CInPlaceFrame::OnCreateControlBars(CFrameWnd* containerFrame, CFrameWnd*) {
    m_toolBarOwner = containerFrame;
    if (!m_toolBar.CreateToolBar(
            containerFrame, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_BORDER_BOTTOM, AFX_IDW_TOOLBAR))
        return FALSE;
    // Its clicks go to this frame's document, not to the container.
    m_toolBar.SetOwner(this);
    return TRUE;
}

// The skin's palette goes to the frame first; the framework then passes the message on.
BOOL CInPlaceFrame::OnQueryNewPalette() {
    RealizeSkinPalette(m_hWnd);
    return COleIPFrameWnd::OnQueryNewPalette();
}
