// The hardware property sheet: one hardware page per card, the sheet's own OK, help and
// system-menu entries, and the dialogs the page opens.
#pragma once
#include <afxdlgs.h>

#include "zelcfg.h"

// Declares a sheet that creates and owns one page per card, and the small dialogs opened around
// it. A page refers to its card's record instead of holding a copy, so what OnOK stores is what
// the sheet then reads, flags included, to decide whether to apply the card. The record array
// therefore has to outlive the sheet and its pages.
class CHardwarePage : public CPropertyPage {
  public:
    CHardwarePage(CardRecord& record, DWORD cardIndex);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    // Writes the shown selections into the card's record (the sheet's OK calls it).
    void OnOK() override;
    // The sheet applies the shown card itself; the common controls' apply adds nothing.
    BOOL OnApply() override { return TRUE; }
    void OnHelpRequest();

    CardRecord& Record;
    DWORD CardIndex;

  protected:
    afx_msg void OnCardTypeChange();
    afx_msg void OnControlPortChange();
    afx_msg void OnDspPortChange();
    afx_msg void OnDspIrqChange();
    afx_msg void OnMemoryChange();
    afx_msg void OnDaughterboardChange();
    afx_msg void OnSynthPortChange();
    afx_msg void OnSynthIrqChange();
    afx_msg void OnEditVolume();
    DECLARE_MESSAGE_MAP()

  private:
    void FillSynthLists(int cardType, bool selectDefaults);
    // The argument names one of the int members below, so one routine can serve several lists.
    void TakeSelection(int CHardwarePage::*selection);

    DWORD digitalIn_ = 0;
    int daughterboard_ = 0;
    // -1 is the combo box index for no selection.
    int dspIrq_ = -1, controlPort_ = -1, cardType_ = -1, dspPort_ = -1, memory_ = -1,
        synthPort_ = -1, synthIrq_ = -1;
    CStringW cardInfo_ = u"Card Info";
};

class CTvProperties : public CPropertySheet {
  public:
    CTvProperties(CardRecord* records, DWORD cardCount, UINT captionId, CWnd* parent);
    ~CTvProperties() override;

    void AddCardPage(DWORD cardIndex);
    void OnSheetHelp();

    // Takes the return value of ApplyCard or RemoveLastCard, or 2 after a card was added; it stays
    // 0 when none of these happened.
    LONG Result = 0;
    // Set by Close before it presses the button; a plain Cancel by the user leaves it FALSE.
    BOOL ClosedWithOk = FALSE;

  protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnSheetOk();
    afx_msg void OnHelpButton();
    DECLARE_MESSAGE_MAP()

  private:
    LRESULT OnSystemCommand(UINT id, LPARAM lParam);
    void ExtendSystemMenu();
    void Close(BOOL ok);

    CardRecord* records_;
    // Also the index of the next card: with one card present, AddCard is called with 1.
    DWORD cardCount_;
    // A null slot means that the card has no page yet.
    CHardwarePage* pages_[ZEL_MAX_CARDS] = {};
    BOOL menuExtended_ = FALSE;
};

class VolumeMessageDialog : public CDialog {
  public:
    explicit VolumeMessageDialog(CWnd* parent) : CDialog(u"Daughterboard Volume Setup", parent) {}
    void DoDataExchange(CDataExchange* pDX) override;
    CStringW Text;
};

class ConfigErrorDialog : public CDialog {
  public:
    ConfigErrorDialog(DWORD code, CWnd* parent)
        : CDialog(u"Configuration Error", parent), code_(code) {}
    BOOL OnInitDialog() override;

  protected:
    afx_msg void OnErrorHelp();
    DECLARE_MESSAGE_MAP()

  private:
    DWORD code_;
};

class DriverAboutDialog : public CDialog {
  public:
    explicit DriverAboutDialog(CWnd* parent)
        : CDialog(u"About Tessivox Windows NT Driver", parent) {}
    BOOL OnInitDialog() override;
};
