// The Preferences sheet: the Start-up, Audio and Defaults pages of the editor's settings.
#pragma once
#include <afxdlgs.h>

#include "spinctrl.h"
#include "zeledit.h"

class ZELEDIT_API VPrefStartupPage : public CPropertyPage {
  public:
    VPrefStartupPage();
    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    void OnOK() override;

  protected:
    afx_msg void OnLoadSynthState();
    afx_msg void OnSendDefaultBank();
    afx_msg void OnBrowse();
    afx_msg void OnBankChange();

    int m_state = 0;  // 0 constructing, 1 initialising, 2 ready
    DECLARE_MESSAGE_MAP()
};

class ZELEDIT_API VPrefWavePage : public CPropertyPage {
  public:
    VPrefWavePage();
    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    void OnOK() override;

  protected:
    afx_msg void OnBrowse();
    afx_msg void OnEditorChange();

    int m_state = 0;
    DECLARE_MESSAGE_MAP()
};

class ZELEDIT_API VPrefDefaultPage : public CPropertyPage {
  public:
    VPrefDefaultPage();
    BOOL OnInitDialog() override;
    void OnOK() override;

    VSpinCtrl m_ram, m_rom, m_sampleHdr, m_layerLevel;

  protected:
    afx_msg LRESULT OnSpinFormat(WPARAM id, LPARAM text);
    afx_msg LRESULT OnSpinChanged(WPARAM id, LPARAM value);
    DECLARE_MESSAGE_MAP()
};

class ZELEDIT_API VPreferenceSheet : public CPropertySheet {
  public:
    VPreferenceSheet(UINT captionId, CWnd* parent);
    // Runs the sheet modally with its three pages; 3 when a page cannot be made.
    INT_PTR DoModal() override;

  protected:
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};
