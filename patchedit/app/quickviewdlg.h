// The Quick Patch View: a modal dialog that shows the hub's current program, keymap or sample
// header as plain text and changes nothing.
#pragma once
#include <afxwin.h>

#include "zeledit.h"

class ZELEDIT_API CZelQuickViewDlg : public CDialog {
  public:
    // kind: 1 keymap, 2 sample header, 3 program; any other kind shows an empty field.
    CZelQuickViewDlg(CWnd* parent, WORD object, WORD kind);
    BOOL OnInitDialog() override;

    WORD m_object;
    WORD m_kind;
};
