// The LFO page: waveform, start phase, rate range and rate source of one LFO segment.
#pragma once
#include "controllers.h"
#include "lfograph.h"
#include "modpage.h"
#include "spinctrl.h"

class ZELEDIT_API CZelLfoPage : public CZelModPage {
  public:
    CZelLfoPage(UINT segment, UINT slot, bool global);
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void Refresh();

    VControllerCombo m_rateSource;
    VLfoGraph m_graph;
    VSpinCtrl m_minRate, m_maxRate;

  protected:
    BYTE* Segment() const override;
    WORD Set(int field, int value);
    afx_msg void OnShapeOrPhase();
    afx_msg void OnRateSource();
    afx_msg LRESULT OnSpinFormat(WPARAM, LPARAM);
    afx_msg LRESULT OnSpinChanged(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};
