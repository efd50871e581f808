// The Save As dialog with the format controls: "&Formats:" lists the ACM's format tags,
// "&Attributes:" the formats of the chosen tag, preselecting the one closest to the document's.
// The format chosen goes into the caller's holder when the user confirms a name.
#pragma once
#include <afxdlgs.h>

#include "acmlists.h"

class KM_API VWaveSaveAsDlg : public CFileDialog {
    DECLARE_DYNAMIC(VWaveSaveAsDlg)
  public:
    VWaveSaveAsDlg(VWaveFormat& holder, BOOL open, LPCSTR defaultExt = nullptr,
                   LPCSTR fileName = nullptr, DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                   LPCSTR filter = nullptr, CWnd* parent = nullptr);
    INT_PTR DoModal() override;

    // The last of the format controls whose window strictly contains the screen point; 0 none.
    UINT ControlAtPoint(POINT screen) const;

  protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnFileNameOK() override;
    void OnInitDone() override;
    afx_msg void OnFormatChange();
    afx_msg void OnHelpCommand();
    DECLARE_MESSAGE_MAP()

    VWaveFormat& m_holder;
    CComboBox m_formats, m_attributes;
    CString m_attributesLabel, m_formatsLabel;
};
