// Samples from WAV files, sample aliases and the dialogs that choose samples and sample slots.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include <vector>

#include "zeledit.h"

#define MAX_CHOSEN_SAMPLES 128

// Chooses up to 128 sample headers of the bank shown.
class ZELEDIT_API CZelRomSampleDlg : public CDialog {
  public:
    explicit CZelRomSampleDlg(CWnd* parent);
    BOOL OnInitDialog() override;
    // The chosen ids in list order; entries not chosen hold 0xFFFF.
    std::vector<WORD> m_chosen;
    CListCtrl m_list;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    afx_msg void OnDoubleClick(NMHDR* header, LRESULT* result);
    DECLARE_MESSAGE_MAP()
};

// Chooses one slot, or two for a stereo file, of the synthesizer's bank.
class ZELEDIT_API CZelSampleSlotDlg : public CDialog {
  public:
    CZelSampleSlotDlg(CWnd* parent, int channels);
    BOOL OnInitDialog() override;
    int m_channels;
    int m_first = -1;
    int m_second = -1;
    CListBox m_single;
    CListBox m_multi;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
};

// Names a new sample header that plays another header's sample.
class ZELEDIT_API CZelAliasDlg : public CDialog {
  public:
    CZelAliasDlg(CWnd* parent, BOOL inScratch, WORD current);
    BOOL OnInitDialog() override;
    BOOL m_inScratch;
    WORD m_current;
    CStringA m_name;
    WORD m_aliasId = 0;
    WORD m_targetId = 0;
    std::vector<WORD> m_targets;  // the ids of the target combo, in list order
    CComboBox m_targetCombo;
    CComboBox m_slotCombo;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
};

// Starts a program through the shell's "open" verb; false when the shell's result is 32 or
// less, which goes to *code.
ZELEDIT_API bool LaunchProgram(HWND owner, LPCSTR program, LPCSTR parameters, LPCSTR folder,
                               int show, DWORD* code);
// The system's message text for an error code, empty when it has none.
ZELEDIT_API CStringA SystemErrorText(DWORD code);
// The header name for channel `channel` of a WAV file: the file's name (its short name from 15
// characters on), with "L" or "R" for a stereo file.
ZELEDIT_API CStringA SampleHeaderName(LPCSTR path, int channels, int channel);
