// The FUN page: the function type of one FUN segment, its description and its three inputs.
#pragma once
#include "controllers.h"
#include "modpage.h"

class ZELEDIT_API CZelFunPage : public CZelModPage {
  public:
    CZelFunPage(UINT segment, UINT slot, bool global);
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void Refresh();

    VControllerCombo m_inputs[3];

  protected:
    BYTE* Segment() const override;
    WORD Set(int field, int value);
    afx_msg void OnFunction();
    void OnInput(UINT id);
    afx_msg void OnInput1() { OnInput(1106); }
    afx_msg void OnInput2() { OnInput(1076); }
    afx_msg void OnInput3() { OnInput(1077); }
    DECLARE_MESSAGE_MAP()
};
