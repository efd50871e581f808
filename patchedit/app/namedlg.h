// The one-line name dialog that renames programs, keymaps and sample headers and names new
// keymaps.
#pragma once
#include <afxwin.h>

#include "zeledit.h"

class ZELEDIT_API VNameDialog : public CDialog {
  public:
    VNameDialog(CWnd* parent, UINT captionId, UINT promptId);
    // Keeps at most the first 16 characters: the longest name a bank object holds.
    void SetInitialName(LPCSTR name);
    const CStringA& Result() const { return m_result; }

    BOOL OnInitDialog() override;

  protected:
    void OnOK() override;

    WORD m_captionId;
    WORD m_promptId;
    CStringA m_initialName;
    CStringA m_result;
};
