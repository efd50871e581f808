// The Bank page of the editor's main sheet: the programs of the synthesizer bank and of the
// scratch bank side by side, whole-bank loads, saves, resets and copies, a program clipboard
// with undo, drag and drop between and out of the lists, the memory gauges and an audition
// keyboard.
#pragma once
#include <afxcmn.h>

#include <vector>

#include "zeledit.h"

class VPianoKeyboard;
class CZelBankPage;

#define BANK_SLOTS 512

// A program list of the Bank page. A press starts a drag: releasing on another line copies
// the selection there, over the other list copies it into the other bank, outside both lists
// cuts it away.
class ZELEDIT_API CZelProgramListBox : public CListBox {
  public:
    CZelProgramListBox(CZelBankPage* page, int side) : m_page(page), m_side(side) {}

    BOOL m_passOn = FALSE;
    BOOL m_moved = FALSE;
    BOOL m_focus = FALSE;
    BOOL m_reduce = FALSE;
    BOOL m_dragging = FALSE;
    int m_caret = -2;
    int m_anchor = -1;
    int m_cursorState = 0;

  protected:
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnRButtonUp(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);

    // The line under a point of this list's client area, with whether the point lies outside
    // the list's lines.
    int LineAt(CPoint point, BOOL* outside) const;
    CZelProgramListBox& Other() const;
    void SetCursorState(int state);
    void TellPage(CZelProgramListBox& list);
    void Press(UINT flags, CPoint point);
    void Release(UINT flags, CPoint point);

    CZelBankPage* m_page;
    int m_side;
    DECLARE_MESSAGE_MAP()
};

class ZELEDIT_API CZelBankPage : public CZelPropertyPage {
  public:
    struct ClipSlot {
        int side = 0;
        WORD id = 0xFFFF;
        WORD size = 0;
        HGLOBAL handle = nullptr;
        BYTE* block = nullptr;
    };
    struct UndoRecord {
        BYTE kind = 0;  // 0 the program was cut away, 2 the slot was overwritten by a paste
        int side = 0;
        WORD id = 0;
        WORD size = 0;  // 0: the slot was free before
        HGLOBAL handle = nullptr;
        BYTE* block = nullptr;
    };

    CZelBankPage();
    ~CZelBankPage() override;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    BOOL LoadBankIntoSynth(LPCSTR path);
    void FillProgramList(int side, int listId, BOOL select);
    void RefreshSynthSide();
    void UpdateProgramLine(int side, WORD id);
    void CurrentProgramText(LPSTR buffer, int size);
    // True when the bank was written to a file.
    BOOL SaveSynthBank();
    BOOL SaveScratchBank();
    BOOL SaveBank(int side);
    void LoadSynthBankCommand();
    void UpdateMemoryGauges();
    // The selection step of a side's list.
    void SelectionStep(int side);

    // Clipboard operations on one program; the drag code calls them too.
    void CopyOne(int side, WORD id, int slot);
    void CutOne(int side, WORD id, int slot);
    DWORD PasteOne(int side, WORD target, int slot);

    CZelProgramListBox& List(int side) { return side == 0 ? m_synthList : m_scratchList; }
    int ListSide(const CZelProgramListBox* list) const { return list == &m_synthList ? 0 : 1; }
    // Emptied slot: no block, size 0, id 0xFFFF; Paste is disabled.
    void EmptySlot(int slot);
    void EmptyClipboardFrom(int side);
    void SetClipCount(int count);
    void RemoveUndoRecords(int side);

    char m_scratchBankName[260] = {};
    char m_synthBankName[260] = {};
    int m_midiChannel = 0;
    int m_velocity = 100;
    int m_startOctave = 3;
    int m_clipCount = 0;
    BOOL m_tracking = FALSE;
    int m_currentSide = 0;
    WORD m_currentProgram = 0;
    CRect m_synthListRect, m_scratchListRect;
    int m_listOffset = 0;
    CZelProgramListBox m_scratchList;
    CZelProgramListBox m_synthList;
    WORD m_programCount[2] = {0, 0};
    HGLOBAL m_names[2] = {nullptr, nullptr};
    std::vector<UndoRecord> m_undo;
    ClipSlot m_clip[BANK_SLOTS];
    VPianoKeyboard* m_keyboard = nullptr;

    CZelEditDlg* Hub() const;

  protected:
    void SetBankName(int side, LPCSTR name);
    void FreeUndoRecord(UndoRecord& record);
    // A selection of lines first .. first + count - 1 (those below 512) of a list alone.
    void SelectRange(CZelProgramListBox& list, int first, int count);
    // The file dialog of the four bank buttons; false on Cancel.
    bool AskBankFile(BOOL open, LPCSTR title, LPCSTR initialName, CStringA& path);
    CRect KeyboardRect();
    void RedrawKeyboard();
    void RefillNames(int side);
    int SelectedLines(int side, std::vector<int>& lines);

    afx_msg void OnSynthLoad();
    afx_msg void OnSynthSave();
    afx_msg void OnSynthReset();
    afx_msg void OnScratchLoad();
    afx_msg void OnScratchSave();
    afx_msg void OnScratchReset();
    afx_msg void OnSynthToScratch();
    afx_msg void OnScratchToSynth();
    afx_msg void OnCopy();
    afx_msg void OnCut();
    afx_msg void OnPaste();
    afx_msg void OnUndo();
    afx_msg void OnSynthSelChange();
    afx_msg void OnScratchSelChange();
    afx_msg void OnChannelChange();
    afx_msg void OnVelocityChange();
    afx_msg void OnOctaveDown();
    afx_msg void OnOctaveUp();
    afx_msg void OnEffectsSynth1();
    afx_msg void OnEffectsSynth2();
    afx_msg void OnHelpCommand();
    afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonDblClk(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()
};
