// The modal dialogs that set the synthesizer's audition input, effects and tuning. Each sends
// every change at once, so that it is heard while the dialog is open, and sends the values in
// force at opening back on Cancel.
#pragma once
#include <afxwin.h>

#include "zeledit.h"

class ZELEDIT_API VAuditionDialog : public CDialog {
  public:
    explicit VAuditionDialog(CWnd* parent);
    BOOL OnInitDialog() override;

  protected:
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnDeviceChange();
    afx_msg void OnEnableClicked();
    afx_msg void OnHelpButton();

    UINT m_devices[20] = {};
    int m_deviceCount = 0;
    DWORD m_inputAtOpen = 0;
    DWORD m_enabledAtOpen = 0;
    DECLARE_MESSAGE_MAP()
};

class ZELEDIT_API VEffectsDialog : public CDialog {
  public:
    VEffectsDialog(CWnd* parent, LPCSTR caption);
    BOOL OnInitDialog() override;

  protected:
    void OnOK() override;
    void OnCancel() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnReverbPreset();
    afx_msg void OnChorusPreset();
    afx_msg void OnHelpButton();
    void OnKnob(UINT id);

    CStringA m_caption;
    bool m_presetsUsable = false;
    int m_reverbPresetAtOpen = 1;
    int m_chorusPresetAtOpen = 1;
    int m_reverbAtOpen[16] = {};
    int m_chorusAtOpen[16] = {};
    int m_reverb[16] = {};
    int m_chorus[16] = {};
    DECLARE_MESSAGE_MAP()
};

class ZELEDIT_API VDaughterFxDialog : public CDialog {
  public:
    explicit VDaughterFxDialog(CWnd* parent);
    BOOL OnInitDialog() override;

  protected:
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnPresetChange();
    afx_msg void OnHelpButton();

    int m_presetAtOpen = 0;
    DECLARE_MESSAGE_MAP()
};

class ZELEDIT_API VTuningDialog : public CDialog {
  public:
    explicit VTuningDialog(CWnd* parent);
    BOOL OnInitDialog() override;

  protected:
    void OnOK() override;
    void OnCancel() override;
    afx_msg void OnChannelChange();
    afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* bar);
    afx_msg void OnSaveDefaults();
    afx_msg void OnHelpButton();
    // The selected list entry: a channel 0-15, or 16 for all channels.
    int Selected();
    void ShowTuning(int cents);

    LONG m_tuning[16] = {};
    LONG m_tuningAtOpen[16] = {};
    DECLARE_MESSAGE_MAP()
};
