// The Keymap page of the editor's main sheet: the keymap of the current layer as a list of
// elements, the selected element's sample header, its envelope and the memory gauges.
#pragma once
#include <afxcmn.h>
#include <time.h>

#include "keymapctl.h"
#include "spinctrl.h"
#include "zeledit.h"

class VEnvelopeEditor;
class VKeyRange;

// Sent by the main dialog with wParam 1: rebuild the page and refresh changed WAV files.
#define ZEM_REFRESH 0x484

// The record each row of the element list owns.
struct ElementRow {
    WORD sampleId;
    bool hasTime;  // the element's sample came from a WAV file
    time_t fileTime;
};

class ZELEDIT_API CZelKeymapPage : public CZelPropertyPage {
  public:
    CZelKeymapPage();
    ~CZelKeymapPage() override;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // Operations the main dialog calls.
    void ApplyRootKeyMode();
    void RecreateEnvelopeEditor();
    void RefreshWaves(bool force);

    // Rebuild from the bank shown: the combo, the list and the controls.
    void Rebuild();
    // The selected row, -1 without one.
    int SelectedRow() const;
    void SelectRow(int row);
    void SelectionUpdate();
    void UpdateRanges();
    // Rebuilds the key-range bars from the elements (bar i = element i) and the gauges.
    void UpdateBars();
    // The key-range control, null before the page's window exists.
    VKeyRange* KeyRange() const;
    void UpdateGauges();
    // Inserts the row of element `at`; `path` names its WAV file when it was just loaded.
    void AddRow(int at, WORD sampleId, LPCSTR path = nullptr);
    // Refreshes the name and level columns of one row.
    void RefreshRow(int row);
    // Removes element `row` with its sample header; false when the keymap or the API refused.
    bool RemoveElement(int row);
    // Makes the keymap "Untitled" at the combo's selection when the keymap object holds none.
    void EnsureKeymap();
    // The keymap id of the combo's selection, -1 without one.
    int SelectedKeymapId() const;
    ElementRow* Row(int row) const;

    // Sample files, aliases and the wave editor.
    void AddFromDisk(int position);
    void AddAlias();
    void EditWav();
    // One download of the file to the given slots; the status line is restored afterwards.
    DWORD SendWav(LPCSTR path, DWORD rootKey, DWORD loop, DWORD left, DWORD right);

    time_t m_refreshTime = 0;
    int m_responsive = 0;
    DWORD m_baseAddress = 0xFFFFFFFF;
    DWORD m_endAddress = 0xFFFFFFFF;
    DWORD m_unitDivisor = 0xFFFFFFFF;
    VEnvelopeEditor* m_envEditor = nullptr;

    VSpinCtrl m_startSpin;
    VSpinCtrl m_endSpin;
    VSpinCtrl m_loopStartSpin;
    VSpinCtrl m_loopEndSpin;
    VSpinCtrl m_ampSpin;
    VSpinCtrl m_rootSpin;
    VSpinCtrl m_fineSpin;
    VSpinCtrl m_segsSpin;
    VSpinCtrl m_levelSpin;
    CButton m_loopOn;
    CButton m_deThump;
    CZelElementList m_list;
    CZelKeymapCombo m_combo;

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void DeleteAllRows();
    void ChooseKeymap();
    void NewKeymap();
    void DeleteKeymap();
    void CopyKeymap();
    void AddFromMemory();
    void RemoveSelected();
    void DownloadAgain(int row, LPCSTR path);
    void ShowLevelEditor(const ListCell& cell);
    // The selected bar was dragged or typed: its keys go into the element.
    void BarRangeChanged();
    // A click selected another bar: its row becomes the selected row.
    void BarSelected();

    afx_msg LRESULT OnSpinFormat(WPARAM id, LPARAM text);
    afx_msg LRESULT OnSpinChanged(WPARAM id, LPARAM value);
    afx_msg LRESULT OnCellClick(WPARAM editor, LPARAM cell);
    afx_msg LRESULT OnListEndEdit(WPARAM id, LPARAM editor);
    afx_msg LRESULT OnRefresh(WPARAM wParam, LPARAM);
    afx_msg void OnActivateApp(BOOL active, DWORD thread);
    afx_msg void OnDestroy();
    afx_msg void OnItemChanged(NMHDR* header, LRESULT* result);
    afx_msg void OnListKeyDown(NMHDR* header, LRESULT* result);
    afx_msg void OnListRightClick(NMHDR* header, LRESULT* result);
    afx_msg void OnEndLabelEdit(NMHDR* header, LRESULT* result);
    afx_msg void OnEndLabelEditW(NMHDR* header, LRESULT* result);
    afx_msg void OnDeleteRow(NMHDR* header, LRESULT* result);
    afx_msg void OnLevelKillFocus();
    void RenameSelected(LPCSTR text);
    DECLARE_MESSAGE_MAP()
};
