// The frame that holds a document's panes inside a container's window while the sound is
// edited in place: the resize border around the object, a drop target for files, and the
// skinned tool bar on the container's frame.
#pragma once
#include <afxole.h>

#include "kmapi.h"
#include "toolbar.h"
#include "wavview.h"

class KM_API CInPlaceFrame : public COleIPFrameWnd {
    DECLARE_DYNCREATE(CInPlaceFrame)
  public:
    CInPlaceFrame();
    ~CInPlaceFrame() override;

    // The tool bar is made on the container's frame window.
    BOOL OnCreateControlBars(CFrameWnd* containerFrame, CFrameWnd* containerDocument) override;
    COleResizeBar& GetResizeBar() { return m_resizeBar; }
    CWnd* GetToolBarOwner() const { return m_toolBarOwner; }
    SpottedToolBar& GetToolBar() { return m_toolBar; }

  protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);
    afx_msg BOOL OnQueryNewPalette();

    CWnd* m_toolBarOwner = nullptr;
    SpottedToolBar m_toolBar;
    COleResizeBar m_resizeBar;
    COleDropTarget m_dropTarget;
    DECLARE_MESSAGE_MAP()
};
