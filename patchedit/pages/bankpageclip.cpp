// The Bank page's program clipboard and its undo store.
#include "bankpage.h"

#include <algorithm>

#include "bankpagehelpers.h"
#include "bankpagerc.h"
#include "zelblock.h"
#include "zeleditrc.h"

using namespace bankpage;

// ---- Clipboard and undo ---------------------------------------------------------------------

void CZelBankPage::EmptySlot(int slot) {
    // FreeBlock sets the slot's handle and block to null, and the null handle is what marks a slot
    // as empty for PasteOne and SetClipCount. Paste is greyed here even if other slots still hold
    // programs, so code that fills or empties several slots calls SetClipCount last to settle the
    // button.
    ClipSlot& s = m_clip[slot];
    FreeBlock(s.handle, s.block);
    s.size = 0;
    s.id = 0xFFFF;
    if (CWnd* paste = GetDlgItem(ID_BANK_PASTE)) paste->EnableWindow(FALSE);
}

// Paste is offered while one of the slots it would paste holds a program: a copy of free ids
// emptied theirs.
void CZelBankPage::SetClipCount(int count) {
    m_clipCount = count;
    bool any = false;
    for (int i = 0; i < count && i < BANK_SLOTS; ++i) any = any || m_clip[i].handle != nullptr;
    if (CWnd* paste = GetDlgItem(ID_BANK_PASTE)) paste->EnableWindow(any);
}

void CZelBankPage::EmptyClipboardFrom(int side) {
    if (!m_clip[0].handle || m_clip[0].side != side) return;
    // All slots are emptied, not just the first m_clipCount, because a shorter copy leaves older
    // programs in the slots behind it.
    for (int i = 0; i < BANK_SLOTS; ++i) EmptySlot(i);
    m_clipCount = 0;
}

// A record made for a free id has no block; FreeBlock passes over a null handle, so such a record
// needs no special case.
void CZelBankPage::FreeUndoRecord(UndoRecord& record) {
    FreeBlock(record.handle, record.block);
}

void CZelBankPage::RemoveUndoRecords(int side) {
    // Walks from the back so that erasing record i does not shift the records still to be visited.
    // The blocks are freed by hand before the erase, as the record's handle is a plain HGLOBAL.
    for (size_t i = m_undo.size(); i-- > 0;)
        if (m_undo[i].side == side) {
            FreeUndoRecord(m_undo[i]);
            m_undo.erase(m_undo.begin() + static_cast<std::ptrdiff_t>(i));
        }
    if (m_undo.empty())
        if (CWnd* undo = GetDlgItem(ID_BANK_UNDO)) undo->EnableWindow(FALSE);
}

// A size of 0 stands for a free id in both banks; CopyOne, CutOne and PasteOne rely on that.
static DWORD ProgramSize(int side, DWORD synth, DWORD scratch, WORD id) {
    return side == 0 ? ZelcomGetSizeOfProgramInSynthBank(synth, id)
                     : ZelcomGetSizeOfProgramInScratchBank(scratch, id);
}

void CZelBankPage::CopyOne(int side, WORD id, int slot) {
    CZelEditDlg* hub = Hub();
    DWORD size = ProgramSize(side, hub->m_synthId, hub->m_scratchId, id);
    // A free id empties its slot, so that an older program left there is not pasted for it.
    EmptySlot(slot);
    if (size == 0) return;
    ClipSlot& s = m_clip[slot];
    s.side = side;
    s.id = id;
    s.size = static_cast<WORD>(size);
    // The block stays locked from here until FreeBlock unlocks and frees it, so s.block remains a
    // valid address for as long as the slot is filled.
    s.handle = NewBlock(size);
    if (!s.handle) {
        // Takes back the side's id and size set above, so the slot does not describe a program it
        // lacks.
        EmptySlot(slot);
        return;
    }
    s.block = static_cast<BYTE*>(GlobalLock(s.handle));
    if (side == 0)
        ZelcomGetProgramInSynthBank(hub->m_synthId, s.block, id);
    else
        ZelcomGetProgramInScratchBank(hub->m_scratchId, s.block, id);
    if (CWnd* paste = GetDlgItem(ID_BANK_PASTE)) paste->EnableWindow(TRUE);
}

void CZelBankPage::OnCopy() {
    std::vector<int> lines;
    SelectedLines(m_currentSide, lines);
    int slot = 0;
    for (int line : lines) CopyOne(m_currentSide, static_cast<WORD>(line), slot++);
    SetClipCount(static_cast<int>(lines.size()));
}

// The order matters: the undo copy is secured first, then the clipboard copy is taken, and only
// then is the program deleted. CopyOne reads the bank itself, so after the delete it would find a
// free id and leave the slot empty.
void CZelBankPage::CutOne(int side, WORD id, int slot) {
    CZelEditDlg* hub = Hub();
    DWORD size = ProgramSize(side, hub->m_synthId, hub->m_scratchId, id);
    if (size == 0) {
        EmptySlot(slot);
        return;
    }
    UndoRecord record;
    // OnUndo does not look at the kind; it decides by side and size alone.
    record.kind = 0;
    record.side = side;
    record.id = id;
    record.size = static_cast<WORD>(size);
    record.handle = NewBlock(size);
    if (record.handle) {
        record.block = static_cast<BYTE*>(GlobalLock(record.handle));
        if (side == 0)
            ZelcomGetProgramInSynthBank(hub->m_synthId, record.block, id);
        else
            ZelcomGetProgramInScratchBank(hub->m_scratchId, record.block, id);
    } else {
        // Without a copy the cut could not be undone: the program stays.
        return;
    }
    if (CWnd* undo = GetDlgItem(ID_BANK_UNDO)) undo->EnableWindow(TRUE);
    // The stored record now owns the block; it is freed by OnUndo or RemoveUndoRecords.
    m_undo.push_back(record);
    CopyOne(side, id, slot);
    if (side == 0) {
        DWORD result = ZelcomDeleteProgramInSynthBank(hub->m_synthId, id);
        if (result != 0) hub->ShowResultError(result);
        UpdateProgramLine(0, id);
        UpdateMemoryGauges();
        SelectionStep(0);
    } else {
        ZelcomDeleteProgramInScratchBank(hub->m_scratchId, id);
        UpdateProgramLine(1, id);
        SelectionStep(1);
    }
}

void CZelBankPage::OnCut() {
    int side = m_currentSide;
    std::vector<int> lines;
    SelectedLines(side, lines);
    int slot = 0;
    // The lines were gathered before the first cut, so changes to the selection during the cuts do
    // not alter what is cut.
    for (int line : lines) CutOne(side, static_cast<WORD>(line), slot++);
    CZelProgramListBox& list = List(side);
    list.SetSel(-1, FALSE);
    for (int line : lines)
        if (line < BANK_SLOTS) list.SetSel(line, TRUE);
    SetClipCount(static_cast<int>(lines.size()));
}

// Returns 0 on success and for an empty slot, and 2 when no block could be had for the undo copy,
// in which case the target is untouched. A paste into the synth bank otherwise returns that bank's
// result code.
DWORD CZelBankPage::PasteOne(int side, WORD target, int slot) {
    ClipSlot& s = m_clip[slot];
    if (!s.handle) return 0;
    CZelEditDlg* hub = Hub();
    UndoRecord record;
    record.kind = 2;
    record.side = side;
    record.id = target;
    DWORD size = ProgramSize(side, hub->m_synthId, hub->m_scratchId, target);
    // The program about to be overwritten is saved first. For a free target there is nothing to
    // save, and OnUndo deletes the pasted program when the record's size is 0.
    if (size != 0) {
        record.handle = NewBlock(size);
        if (!record.handle) return 2;
        record.size = static_cast<WORD>(size);
        record.block = static_cast<BYTE*>(GlobalLock(record.handle));
        if (side == 0)
            ZelcomGetProgramInSynthBank(hub->m_synthId, record.block, target);
        else
            ZelcomGetProgramInScratchBank(hub->m_scratchId, record.block, target);
    }
    if (CWnd* undo = GetDlgItem(ID_BANK_UNDO)) undo->EnableWindow(TRUE);
    m_undo.push_back(record);
    // The block carries its own id, so it is set to the target in the clipboard's copy itself.
    // Pasting the slot again just sets it anew; s.id keeps the id the program was copied from.
    reinterpret_cast<BlockHeader*>(s.block)->Id = target;

    DWORD result = 0;
    // Within one bank the block is inserted directly; between the banks a transfer call is used.
    // The two transfer calls take their arguments in different orders: the target stands last in
    // one and before the block in the other.
    if (s.side == side && side == 0) {
        result = ZelcomInsertProgramInSynthBank(hub->m_synthId, s.block, target);
        if (result != 0) hub->ShowResultError(result);
        UpdateProgramLine(0, target);
        UpdateMemoryGauges();
        hub->UpdateStatusLine();
    } else if (s.side == side) {
        ZelcomInsertProgramInScratchBank(hub->m_scratchId, s.block, target);
        UpdateProgramLine(1, target);
    } else if (side == 1) {
        if (ZelcomTransferProgramFromSynthToScratchBank(hub->m_synthId, hub->m_scratchId, s.block,
                                                        s.size, target) != 0)
            MessageBox(Text(IDS_TRANSFER_ERROR), Text(IDS_ERROR_CAPTION), MB_ICONEXCLAMATION);
        UpdateProgramLine(1, target);
    } else {
        result = ZelcomTransferProgramFromScratchBankToSynth(hub->m_synthId, hub->m_scratchId,
                                                             target, s.block, s.size);
        if (result != 0) hub->ShowResultError(result);
        UpdateProgramLine(0, target);
        UpdateMemoryGauges();
        hub->UpdateStatusLine();
    }
    return result;
}

void CZelBankPage::OnPaste() {
    int side = m_currentSide;
    WORD first = m_currentProgram;
    int t = first;
    // An empty slot still uses up its target. With slots 0 and 2 filled and a paste at 10, the
    // programs go to 10 and 12 and id 11 keeps what it had. Slots that would land past the last id
    // are passed over.
    for (int i = 0; i < m_clipCount; ++i) {
        if (t >= BANK_SLOTS) continue;
        if (PasteOne(side, static_cast<WORD>(t), i) != 0) {
            List(side).SetSel(-1, FALSE);
            // Programs pasted before the failure stay, each with its own undo record.
            return;
        }
        ++t;
    }
    SelectRange(List(side), first, m_clipCount);
    SelectionStep(side);
}

// Takes back one program per call, newest first: a cut of three programs needs three undos. The
// record leaves the store before it is used, so this method owns its block and must free it.
void CZelBankPage::OnUndo() {
    if (m_undo.empty()) return;
    CZelEditDlg* hub = Hub();
    UndoRecord record = m_undo.back();
    m_undo.pop_back();
    if (record.side == 0) {
        // Size 0 means the id was free before the paste, so undoing deletes; otherwise the saved
        // program is put back.
        DWORD result = record.size == 0 ? ZelcomDeleteProgramInSynthBank(hub->m_synthId, record.id)
                                        : ZelcomInsertProgramInSynthBank(hub->m_synthId,
                                                                         record.block, record.id);
        if (result != 0) hub->ShowResultError(result);
        ZelcomUndoActionWasPerformed(hub->m_synthId);
        UpdateProgramLine(0, record.id);
        m_scratchList.SetSel(-1, FALSE);
        m_currentSide = 0;
        m_currentProgram = record.id;
        UpdateMemoryGauges();
    } else {
        if (record.size == 0)
            ZelcomDeleteProgramInScratchBank(hub->m_scratchId, record.id);
        else
            ZelcomInsertProgramInScratchBank(hub->m_scratchId, record.block, record.id);
        UpdateProgramLine(1, record.id);
        m_synthList.SetSel(-1, FALSE);
        m_currentSide = 1;
        m_currentProgram = record.id;
    }
    // Only the handle and block are cleared, so record.side can still be read below.
    FreeUndoRecord(record);
    if (m_undo.empty())
        if (CWnd* undo = GetDlgItem(ID_BANK_UNDO)) undo->EnableWindow(FALSE);
    SelectionStep(record.side);
}
