// The warning the DC Offset command shows first, with its "don't show again" box.
#pragma once
#include <afxwin.h>

#include "kmapi.h"

class KM_API DCOffsetDlg : public CDialog {
  public:
    explicit DCOffsetDlg(CWnd* parent = nullptr);
    INT_PTR DoModal() override;
    // Toggled by each click on the box; read after the dialog closes.
    BOOL m_dontShowAgain = FALSE;

  protected:
    afx_msg void OnDontShow();
    DECLARE_MESSAGE_MAP()
};
