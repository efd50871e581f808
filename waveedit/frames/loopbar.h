// The loop bar: a dockable dialog bar with the first loop's start and end sample and the root
// key of the active document's sound.
#pragma once
#include <afxcmn.h>
#include <afxext.h>

#include "kmapi.h"
#include "wavdoc.h"

class KM_API CLoopBar : public CDialogBar, public VLoopBarSite {
    DECLARE_DYNAMIC(CLoopBar)
  public:
    CLoopBar();
    ~CLoopBar() override;
    BOOL Create(CWnd* parent, UINT style, UINT id);

    void EnableLoopBar();
    void DisableLoopBar();
    void TakeLoopStart();
    void TakeLoopEnd();
    static void FormatNoteName(int note, CString& text);

    // The document's side of the bar.
    CWnd* GetBarWindow() override { return this; }
    CWavorin32Doc* GetBarDocument() override { return loopDocument; }
    void SetBarDocument(CWavorin32Doc* document) override { loopDocument = document; }
    BOOL IsBarShown() override { return loopBarShown; }
    BOOL IsBarEnabled() override { return loopBarEnabled; }
    void EnableBar() override { EnableLoopBar(); }
    void DisableBar() override { DisableLoopBar(); }
    // A field's decimal number (0 when empty) and writing one.
    LONG GetFieldNumber(UINT id);
    void SetFieldNumber(UINT id, LONG value);

    CSize CalcDynamicLayout(int length, DWORD mode) override;
    CSize CalcFixedLayout(BOOL stretch, BOOL horizontal) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    INT_PTR OnToolHitTest(CPoint point, TOOLINFOA* info) const override;

    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT dis);
    afx_msg int OnMouseActivate(CWnd* top, UINT hit, UINT message);
    afx_msg void OnRButtonDown(UINT flags, CPoint point);
    afx_msg void OnDestroy();
    afx_msg BOOL OnToolTipText(UINT id, NMHDR* nmhdr, LRESULT* result);

    CImageList imageLists[4];
    BOOL loopBarEnabled = TRUE;
    BOOL loopBarShown = FALSE;
    CWavorin32Doc* loopDocument = nullptr;

  protected:
    void ShowContextMenu(CPoint screen);
    DECLARE_MESSAGE_MAP()
};

// The main frame's loop bar; none while another frame (an in-place frame) is the main window.
KM_API CLoopBar* GetLoopBar();
