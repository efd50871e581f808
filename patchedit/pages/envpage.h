// The ENV page: counts, start level, curve, sources and the first points of one envelope
// segment, with the whole envelope in a graph whose points the user drags.
#pragma once
#include "controllers.h"
#include "envgraph.h"
#include "modpage.h"
#include "spinctrl.h"

class ZELEDIT_API CZelEnvPage : public CZelModPage {
  public:
    CZelEnvPage(UINT segment, UINT slot, bool global);
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void Refresh();

    VEnvGraph m_graph;
    VSpinCtrl m_times[6], m_levels[6];
    VControllerCombo m_sources[4];  // trigger, attack, decay, release
    VSpinCtrl m_counts[3];          // attack, decay, release
    VSpinCtrl m_start;
    EnvRecord m_record{};
    int m_columnPoint[6] = {-1, -1, -1, -1, -1, -1};

  protected:
    BYTE* Segment() const override;
    WORD SetField(int field, int value);
    WORD SetPoint(UINT k, int field, int value);
    WORD SetSection(int section, UINT n);
    void ShowColumns();
    void CopyToGraph();
    afx_msg void OnCurve();
    afx_msg void OnSource(UINT id);
    afx_msg LRESULT OnSpinFormat(WPARAM, LPARAM);
    afx_msg LRESULT OnSpinChanged(WPARAM, LPARAM);
    afx_msg LRESULT OnEnvelopeChanged(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};
