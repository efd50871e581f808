// The pickers of control sources (VMenuCombo, VControllerCombo), the list of a CCD's
// modulators (VModulatorList) and the dialog that edits one modulator (CZelModInputDlg).
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "spinctrl.h"
#include "zeledit.h"

class CZelProgram;

// A combo box whose choice comes from a popup menu instead of its drop-down list; the box
// holds one entry, the name of the current command.
class ZELEDIT_API VMenuCombo : public CComboBox {
  public:
    ~VMenuCombo() override;
    BOOL LoadMenu(UINT controlId, UINT menuId, UINT first, UINT last);
    // Takes `id` as the current choice: shows its name and tells the parent CBN_SELCHANGE.
    void Command(UINT id);
    // The name of a command without "&"; false when the menu has none.
    BOOL NameOf(UINT id, LPSTR buffer, int size) const;

    CMenu m_menu;
    WORD m_current = 0;
    WORD m_controlId = 0;
    WORD m_first = 0;
    WORD m_last = 0;

  protected:
    // Forgets the command names read from the menu; the menu has changed.
    void ForgetNames() const { m_names.clear(); }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnDropDown();
    DECLARE_MESSAGE_MAP()

  private:
    // The menu's command texts by id, as the menu gives them, read once per menu: every
    // refresh of a page names its sources and modulators through them.
    mutable std::unordered_map<UINT, std::string> m_names;
};

// The picker of a ControlSource: menu 138 with the program's and layer's modulators and the
// fixed values added.
class ZELEDIT_API VControllerCombo : public VMenuCombo {
  public:
    void Build(UINT controlId, UINT menuId, const CZelProgram* program, UINT layer);
    BYTE GetCode() const;
    void SetCode(BYTE code);
    // The source's name as this picker's menu has it, or "Unknown".
    CString NameOfCode(BYTE code) const;

  private:
    std::vector<BYTE> m_shape;  // what the menu was built from
};

// A report list of modulators: input, minimum and maximum depth, depth control.
class ZELEDIT_API VModulatorList : public CListCtrl {
  public:
    void SetupColumns(LPCSTR input, LPCSTR minimum, LPCSTR maximum, LPCSTR depth);
    void SetColumnTexts(LPCSTR input, LPCSTR minimum, LPCSTR maximum, LPCSTR depth);
    // The selected rows, lowest first.
    int SelectedCount() const;

  protected:
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

// Segment kinds of the modulator dialog.
#define MOD_KIND_PITCH 13
#define MOD_KIND_AMP 14
#define MOD_KIND_FILTER1 15
#define MOD_KIND_FILTER2 16

class ZELEDIT_API CZelModInputDlg : public CDialog {
  public:
    CZelModInputDlg(CWnd* parent, BYTE input, signed char minimum, signed char maximum, BYTE depth,
                    int kind);
    BOOL OnInitDialog() override;
    void OnOK() override;

    VControllerCombo m_inputPicker;
    VControllerCombo m_depthPicker;
    VSpinCtrl m_minSpin;
    VSpinCtrl m_maxSpin;
    BYTE m_input;
    BYTE m_depth;
    signed char m_min;
    signed char m_max;
    int m_kind;
    BOOL m_ready = FALSE;

  protected:
    // Depth units: 81.25 cents (pitch), 100 cents (filters of the frequency types), else 1.
    double Unit() const;
    bool LevelFilter() const;
    afx_msg LRESULT OnSpinFormat(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};

// True for the filter types whose values are levels (4 and 7); a type above 7 counts as 0.
bool FilterTypeIsLevel(BYTE configuration);
