// The keymap list controls shared by the Keymap and Layer pages: the keymap combo box that lists
// all 512 keymap slots and opens the keymap menu on a right click, the element list that reports
// clicks on its cells for in-place editing, and the dialog that copies a keymap to other ids.
#pragma once
#include <afxcmn.h>
#include <afxwin.h>

#include <vector>

#include "zeledit.h"

// Cell clicks and the end of an in-place edit, sent by the element list to its parent.
#define WM_LIST_CELLCLICK 0x482
#define WM_LIST_ENDEDIT 0x483

// The number of keymap slots of a bank.
#define KEYMAP_SLOTS 512

// The bank the editor shows: the synthesizer's bank or a scratch bank, as the objects the Bank
// page loads are targeted.
struct ShownBank {
    BOOL inScratch;
    DWORD scratchBank;
    DWORD synth;
};
ZELEDIT_API ShownBank TheShownBank();

// A text of the editor's string table.
ZELEDIT_API CStringA EditorText(UINT id);

// The entry texts of all keymap slots of the bank, "id - name" or "id - <EMPTY>"; the name is cut
// to `nameLength` characters. False (and no entries) when the name list could not be read into
// memory.
ZELEDIT_API bool KeymapEntries(const ShownBank& bank, int nameLength, std::vector<CStringA>& out);

// The cell a left click hit, in the list's client coordinates.
struct ListCell {
    int row;
    int column;
    int left;
    int top;
    int right;
    int bottom;
};

class ZELEDIT_API CZelKeymapCombo : public CComboBox {
  public:
    // All 512 entries, none selected.
    void Fill();
    // Replaces the entry of one id with the bank's current name and selects it.
    void RefreshEntry(UINT id);

  protected:
    afx_msg void OnRButtonUp(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()
};

class ZELEDIT_API CZelElementList : public CListCtrl {
  public:
    // Ends a running edit, then records the editor window and the row it edits.
    void StartEdit(CWnd* editor, int row);
    void EndEdit();
    int EditRow() const { return m_editRow; }
    CWnd* Editor() const { return m_editor; }

    CWnd* m_editor = nullptr;
    int m_editRow = -1;
    DWORD m_ending = 0;

  protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar);
    DECLARE_MESSAGE_MAP()
};

class ZELEDIT_API CZelCopyKeymapDlg : public CDialog {
  public:
    CZelCopyKeymapDlg(CWnd* parent, WORD source);
    BOOL OnInitDialog() override;

    WORD m_source;
    DWORD m_copied = 0;
    CListBox m_list;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    afx_msg void OnListDoubleClick();
    DECLARE_MESSAGE_MAP()
};
