// The two sheets that the Layer page holds as child windows: CZelCCDSheet with the layer's
// pitch, filter, amp and miscellaneous pages, and CZelModSheet with one page per modulator
// segment of the layer and of the program.
#pragma once
#include "zeledit.h"

class CZelPitchPage;
class CZelFilterPage;
class CZelAmpPage;
class CZelMiscPage;
class CZelLfoPage;
class CZelEnvPage;
class CZelFunPage;
class CZelModPage;

class ZELEDIT_API CZelCCDSheet : public CPropertySheet {
    DECLARE_DYNAMIC(CZelCCDSheet)
  public:
    explicit CZelCCDSheet(CWnd* parent);
    ~CZelCCDSheet() override;
    BOOL OnInitDialog() override;
    void RefreshAll();

    CZelPitchPage* m_pitchPage = nullptr;
    CZelFilterPage* m_filterPages[2] = {};
    CZelAmpPage* m_ampPage = nullptr;
    CZelMiscPage* m_miscPage = nullptr;

  protected:
    void DeletePages();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

class ZELEDIT_API CZelModSheet : public CPropertySheet {
    DECLARE_DYNAMIC(CZelModSheet)
  public:
    explicit CZelModSheet(CWnd* parent);
    ~CZelModSheet() override;
    BOOL OnInitDialog() override;

    void RemoveAllPages();
    void AddNonePage();
    void AddLocalEnvPage(UINT slot, UINT segment);
    void AddGlobalEnvPage(UINT slot, UINT segment);
    void AddLocalLfoPage(UINT slot, UINT segment);
    void AddGlobalLfoPage(UINT slot, UINT segment);
    void AddLocalFunPage(UINT slot, UINT segment);
    void AddGlobalFunPage(UINT slot, UINT segment);
    // The same by kind, 0-5 in tab order: local ENV, LFO, FUN, then global ENV, LFO, FUN.
    void AddModPage(int kind, UINT slot, UINT segment);
    // The page of `kind` in `slot`; null when the slot is empty.
    CZelModPage* ModPage(int kind, UINT slot) const;
    // Removes and deletes the page of `kind` in `slot`; an empty slot is left alone.
    void RemoveModPage(int kind, UINT slot);

    CPropertyPage* m_nonePage = nullptr;
    CZelLfoPage* m_localLfo[16] = {};
    CZelEnvPage* m_localEnv[16] = {};
    CZelFunPage* m_localFun[16] = {};
    CZelLfoPage* m_globalLfo[8] = {};
    CZelEnvPage* m_globalEnv[8] = {};
    CZelFunPage* m_globalFun[8] = {};

  protected:
    template <typename Page>
    void Take(Page*& field, CPropertyPage* keep = nullptr);
    // Calls `f` with the slot array of `kind`.
    template <typename F>
    auto WithSlots(int kind, F f) const;
    DECLARE_MESSAGE_MAP()
};

// The caption of a modulator page: the kind's first local caption string, moved on by the slot
// and, for the global set, to the global strings.
CString ModPageCaption(UINT firstLocal, UINT slot, bool global);
