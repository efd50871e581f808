// The Miscellaneous page of the layer's control-data sheet: layer flags, pan mode, timbre
// shift, layer delay and exclusive zone.
#pragma once
#include <afxdlgs.h>

#include "spinctrl.h"
#include "zeledit.h"

class ZELEDIT_API CZelMiscPage : public CPropertyPage {
  public:
    CZelMiscPage();
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void Refresh();

    VSpinCtrl m_timbre, m_delay, m_zone;
    BOOL m_ready = FALSE;

  protected:
    afx_msg void OnPan(UINT id);
    afx_msg void OnFlag(UINT id);
    afx_msg LRESULT OnSpinFormat(WPARAM, LPARAM);
    afx_msg LRESULT OnSpinChanged(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};
