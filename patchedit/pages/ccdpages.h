// The pages that edit the current layer's control-data segments: Pitch, Filter (two
// instances) and Amp. They share the modulator list and its Add, Delete and Edit handling.
#pragma once
#include <afxdlgs.h>

#include <vector>

#include "controllers.h"
#include "spinctrl.h"
#include "zeledit.h"

// Splits a property page into a shared base and three derived pages. The base declares the
// modulator list, the source picker and the command routing, and asks its pure virtual hooks for
// what differs by segment: the modulators, their count, how one is changed and how a depth reads
// as text. A new page of this kind fills in those hooks and its own spin controls instead of
// repeating the list handling.
struct Modulator;
class CZelLayer;

class ZELEDIT_API CZelCcdPage : public CPropertyPage {
  public:
    CZelCcdPage(UINT templateId, UINT listId, UINT addId, UINT pickerId);
    virtual void Refresh() = 0;
    void RefreshList();

    VModulatorList m_list;
    VControllerCombo m_picker;
    // FALSE from construction on, because the page object exists before its window and controls
    // do.
    BOOL m_ready = FALSE;

  protected:
    virtual BYTE ModCount(const CZelLayer& layer) const = 0;
    // The pointer carries no length, so an index must stay below ModCount for the same layer.
    virtual const Modulator* Mods(const CZelLayer& layer) const = 0;
    virtual WORD SetModCount(UINT n) = 0;
    virtual WORD DeleteMod(UINT k) = 0;
    // The editing hooks take no layer, unlike the two readers above, so an override has to find
    // the layer to change by itself.
    virtual WORD SetMod(UINT k, int field, int value) = 0;
    virtual CString DepthText(int depth) const = 0;
    virtual int ModKind() const = 0;
    virtual bool EditsOnReturn() const { return false; }
    // Called after the first modulator of an empty list was made by the modulator dialog.
    virtual void AfterFirstModulator() {}

    void AddModulator();
    void DeleteSelected();
    void EditModulator();
    void BindList();
    // A message map needs ids fixed at compile time, while these controls' ids are constructor
    // arguments that differ by page.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The double-click that VModulatorList sends up carries id 0, so it can be told by hwndFrom
    // but not by m_listId.
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    UINT m_listId, m_addId, m_pickerId;
};

class ZELEDIT_API CZelPitchPage : public CZelCcdPage {
  public:
    CZelPitchPage();
    BOOL OnInitDialog() override;
    void Refresh() override;

    VSpinCtrl m_coarse, m_fine;
    // Runs parallel to the combo, so both must be filled together and in the same order.
    std::vector<WORD> m_keymapIds;  // the ids of the keymap combo's entries

  protected:
    BYTE ModCount(const CZelLayer& layer) const override;
    const Modulator* Mods(const CZelLayer& layer) const override;
    WORD SetModCount(UINT n) override;
    WORD DeleteMod(UINT k) override;
    WORD SetMod(UINT k, int field, int value) override;
    CString DepthText(int depth) const override;
    int ModKind() const override;
    afx_msg void OnDetune();
    afx_msg void OnKeymap();
    afx_msg LRESULT OnSpinFormat(WPARAM, LPARAM);
    afx_msg LRESULT OnSpinChanged(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};

class ZELEDIT_API CZelFilterPage : public CZelCcdPage {
  public:
    explicit CZelFilterPage(UINT filter);
    BOOL OnInitDialog() override;
    // MFC calls this each time the page is brought to the front, whereas OnInitDialog runs once
    // per window.
    BOOL OnSetActive() override;
    void Refresh() override;

    // Tells the two instances of this class apart.
    UINT m_filter;
    VSpinCtrl m_coarse, m_fine, m_velocity, m_key;

  protected:
    // The type shown: the low four bits of the Configuration, 0 above 7.
    int Type() const;
    BYTE ModCount(const CZelLayer& layer) const override;
    const Modulator* Mods(const CZelLayer& layer) const override;
    WORD SetModCount(UINT n) override;
    WORD DeleteMod(UINT k) override;
    WORD SetMod(UINT k, int field, int value) override;
    CString DepthText(int depth) const override;
    int ModKind() const override;
    afx_msg void OnType();
    afx_msg LRESULT OnSpinFormat(WPARAM, LPARAM);
    afx_msg LRESULT OnSpinChanged(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};

class ZELEDIT_API CZelAmpPage : public CZelCcdPage {
  public:
    CZelAmpPage();
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    void Refresh() override;

    VSpinCtrl m_coarse, m_velocity, m_key;

  protected:
    BYTE ModCount(const CZelLayer& layer) const override;
    const Modulator* Mods(const CZelLayer& layer) const override;
    WORD SetModCount(UINT n) override;
    WORD DeleteMod(UINT k) override;
    WORD SetMod(UINT k, int field, int value) override;
    CString DepthText(int depth) const override;
    int ModKind() const override;
    bool EditsOnReturn() const override { return true; }
    void AfterFirstModulator() override;
    afx_msg void OnXFade();
    afx_msg void OnAttenuation1();
    afx_msg void OnAttenuation2();
    afx_msg LRESULT OnSpinFormat(WPARAM, LPARAM);
    afx_msg LRESULT OnSpinChanged(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};
