// The frame that holds a document's panes inside a container's window while the sound is
// edited in place: the resize border around the object and a drop target for files. The
// skinned tool bar goes on the container's frame.
#pragma once
#include <afxole.h>

#include "kmapi.h"
#include "wavview.h"

class KM_API CInPlaceFrame : public COleIPFrameWnd {
    DECLARE_DYNCREATE(CInPlaceFrame)
  public:
    CInPlaceFrame();
    ~CInPlaceFrame() override;

    // The tool bar is made on the container's frame window (when the editor has one).
    BOOL OnCreateControlBars(CFrameWnd* containerFrame, CFrameWnd* containerDocument) override;
    COleResizeBar& GetResizeBar() { return m_resizeBar; }
    CWnd* GetToolBarOwner() const { return m_toolBarOwner; }

  protected:
    afx_msg int OnCreate(LPCREATESTRUCT cs);

    CWnd* m_toolBarOwner = nullptr;
    COleResizeBar m_resizeBar;
    COleDropTarget m_dropTarget;
    DECLARE_MESSAGE_MAP()
};
