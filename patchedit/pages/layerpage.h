// The Layer page of the editor's main sheet: the layer and its keymap, the numbers of local
// and global modulators, and the two child sheets that edit the rest of the layer.
#pragma once
#include <vector>

#include "keymapctl.h"
#include "spinctrl.h"
#include "zeledit.h"

class CZelCCDSheet;
class CZelModSheet;

class ZELEDIT_API CZelLayerPage : public CZelPropertyPage {
  public:
    CZelLayerPage();
    ~CZelLayerPage() override;
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void Refresh();
    void RebuildModPages();

    CZelCCDSheet* m_ccdSheet = nullptr;
    CZelModSheet* m_modSheet = nullptr;
    // The keymap combo of the Layer page; the shared keymap combo box takes its place once it
    // exists (it adds the keymap menu on a right click).
    CZelKeymapCombo m_keymapCombo;
    VSpinCtrl m_counts[6];  // local ENV, LFO, FUN; global ENV, LFO, FUN
    BOOL m_ready = FALSE;
    int m_layer = 0;
    BYTE m_local[3] = {};   // ENV, LFO, FUN
    BYTE m_global[3] = {};  // ENV, LFO, FUN

    // Lists the keymaps of the bank shown; the main dialog asks again after a rename.
    void FillKeymapCombo();

  protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void LoadKeymap(WORD number);
    void ShowCount(int field, int value);

    // The bank's keymaps the keymap combo was last filled from.
    std::vector<NameAndId> m_listedKeymaps;
    afx_msg void OnLayerChosen();
    afx_msg void OnKeymapChosen();
    afx_msg LRESULT OnSpinFormat(WPARAM, LPARAM);
    afx_msg LRESULT OnSpinChanged(WPARAM, LPARAM);
    afx_msg LRESULT OnRefresh(WPARAM, LPARAM);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};
