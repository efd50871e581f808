/*
 * Turns a bank's sparse list of named keymaps into a fixed list of 512 entries, one per slot, and
 * feeds it to the keymap combo box and the copy dialog. Both depend on list positions matching
 * keymap ids, directly in the combo and shifted past the source in the dialog. The element list
 * does no editing itself: it sends cell clicks and the end of an edit to its parent, which
 * supplies the editor window. Bank choice and the loaded keymap come from the main dialog, which
 * the copy dialog shares with the rest of the editor.
 */
#include "keymapctl.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "keymap.h"
#include "keymappagerc.h"
#include "program.h"
#include "zeleditrc.h"

// Without a main dialog the result is synthesizer 0; without a program the synthesizer's bank is
// assumed.
ShownBank TheShownBank() {
    CZelEditDlg* hub = ZelEditApp()->m_mainDialog;
    ShownBank bank{FALSE, 0, 0};
    if (!hub) return bank;
    bank.scratchBank = hub->m_scratchId;
    bank.synth = hub->m_synthId;
    if (hub->m_program) bank.inScratch = hub->m_program->m_inScratch;
    return bank;
}

// The buffer starts zeroed, so an unknown id yields an empty text. Longer texts are cut to 511
// characters.
CStringA EditorText(UINT id) {
    char text[512] = {};
    LoadStringA(AfxGetResourceHandle(), id, text, sizeof text);
    return text;
}

// Walks the slots and the name list side by side, which requires the names in ascending id order.
// With names for ids 0 and 2, slot 1 gets the empty text while `next` waits at the second name
// until slot 2. A success always yields 512 entries, so an entry's index is its id.
bool KeymapEntries(const ShownBank& bank, int nameLength, std::vector<CStringA>& out) {
    out.clear();
    CStringA empty = EditorText(IDS_EMPTY);
    DWORD count = bank.inScratch ? ZelcomGetNumberOfKeymapsInScratchBank(bank.scratchBank)
                                 : ZelcomGetNumberOfKeymapsInSynth(bank.synth);
    HGLOBAL block = nullptr;
    const NameAndId* names = nullptr;
    if (count != 0) {
        block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, count * sizeof(NameAndId));
        if (!block) return false;
        NameAndId* list = static_cast<NameAndId*>(GlobalLock(block));
        if (!list) {
            GlobalFree(block);
            return false;
        }
        if (bank.inScratch)
            ZelcomGetKeymapNamesAndIDsInScratchBank(bank.scratchBank, list);
        else
            ZelcomGetKeymapNamesAndIDsInSynth(bank.synth, list);
        names = list;
    }
    DWORD next = 0;
    for (UINT id = 0; id < KEYMAP_SLOTS; ++id) {
        char name[24] = {};
        if (names && next < count && names[next].Id == id) {
            // The copy adds no terminator; the zeroed 24-byte buffer supplies it. The callers pass
            // 16 or 20, which leaves room.
            memcpy(name, names[next].Name, std::min<size_t>(sizeof names[next].Name, nameLength));
            ++next;
        } else {
            lstrcpynA(name, empty, sizeof name);
        }
        CStringA entry;
        entry.Format("%u - %s", id, name);
        out.push_back(entry);
    }
    // Released only after the loop, because `names` points into the locked block.
    if (block) {
        GlobalUnlock(block);
        GlobalFree(block);
    }
    return true;
}

// ---- Keymap combo box ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CZelKeymapCombo, CComboBox)
ON_WM_RBUTTONUP()
END_MESSAGE_MAP()

void CZelKeymapCombo::Fill() {
    // Cleared first, so the combo is left empty rather than stale if the names cannot be read.
    ResetContent();
    std::vector<CStringA> entries;
    if (!KeymapEntries(TheShownBank(), 16, entries)) return;
    for (const CStringA& entry : entries) AddString(entry);
}

void CZelKeymapCombo::RefreshEntry(UINT id) {
    std::vector<CStringA> entries;
    if (!KeymapEntries(TheShownBank(), 20, entries) || id >= entries.size()) return;
    // A combo box cannot change an entry's text, so it is deleted and inserted at the same
    // position, which keeps index and id equal. Deleting a selected entry drops the selection,
    // hence the SetCurSel.
    DeleteString(id);
    InsertString(static_cast<int>(id), entries[id]);
    SetCurSel(static_cast<int>(id));
}

void CZelKeymapCombo::OnRButtonUp(UINT, CPoint point) {
    // The menu opens where the click was, measured from the combo's window corner, not from its
    // drop-down list.
    CMenu menu;
    if (!menu.LoadMenu(IDR_KEYMAP_MENU)) return;
    CRect window;
    GetWindowRect(&window);
    if (CMenu* popup = menu.GetSubMenu(0))
        popup->TrackPopupMenu(TPM_RIGHTBUTTON, window.left + point.x, window.top + point.y,
                              AfxGetMainWnd());
    menu.DestroyMenu();
}

// ---- Element list ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CZelElementList, CListCtrl)
ON_WM_LBUTTONDOWN()
ON_WM_VSCROLL()
END_MESSAGE_MAP()

void CZelElementList::StartEdit(CWnd* editor, int row) {
    // The old edit must end before m_editor is overwritten, or the parent would never be told
    // about the old editor.
    EndEdit();
    m_editor = editor;
    m_editRow = row;
}

void CZelElementList::EndEdit() {
    // Bit 0 of m_ending blocks re-entry: the parent's handling of the message may itself lead back
    // here, for example through a focus change.
    if (!m_editor || (m_ending & 1)) return;
    m_ending |= 1;
    CWnd* editor = m_editor;
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_LIST_ENDEDIT, static_cast<WPARAM>(editor->GetDlgCtrlID()),
                            reinterpret_cast<LPARAM>(editor));
    // m_editor stays set while the parent handles the message and is cleared afterwards, so the
    // parent must not start a new edit from inside that message. The window itself is left to the
    // parent.
    m_editor = nullptr;
    m_ending &= ~1u;
}

void CZelElementList::OnLButtonDown(UINT flags, CPoint point) {
    // The list selects the clicked row first.
    CListCtrl::OnLButtonDown(flags, point);
    // Selecting the row notifies the parent, which may have destroyed the list by now.
    if (!m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    int sum = 0;
    int column = -1, left = 0, right = 0;
    // Adds up column widths until the sum reaches the click. With widths 40 and 60, a click at x =
    // 70 gives column 1, left 40, right 100. The loop ends when the list has no further column,
    // and a click beyond the last one sends nothing.
    for (int i = 0;; ++i) {
        LVCOLUMNA c{};
        c.mask = LVCF_WIDTH | LVCF_SUBITEM;
        if (!SendMessage(LVM_GETCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c)))
            break;
        sum += c.cx;
        if (sum >= point.x) {
            column = c.iSubItem;
            left = sum - c.cx;
            // Cut at the client edge so that an editor placed on the cell does not reach past the
            // visible list.
            right = std::min<int>(sum, client.right);
            break;
        }
    }
    if (column < 0) return;
    for (int row = GetItemCount() - 1; row >= 0; --row) {
        // The message reads the wanted rectangle type from the `left` member and then overwrites
        // the structure, so it is set up anew for each row.
        RECT label{LVIR_LABEL, 0, 0, 0};
        if (!SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(row),
                         reinterpret_cast<LPARAM>(&label)))
            continue;
        if (point.y >= label.top && point.y < label.bottom) {
            ListCell cell{row, column, left, label.top, right, label.bottom};
            // Tells the parent which editor is still open, 0 for none; the edit is not ended here.
            WPARAM editorId = m_editor ? static_cast<WPARAM>(m_editor->GetDlgCtrlID()) : 0;
            if (CWnd* parent = GetParent())
                parent->SendMessage(WM_LIST_CELLCLICK, editorId, reinterpret_cast<LPARAM>(&cell));
            return;
        }
    }
}

void CZelElementList::OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
    // The cell rectangle the editor was placed by holds only for the old scroll position, so the
    // edit ends before the rows move.
    EndEdit();
    CListCtrl::OnVScroll(code, pos, bar);
}

// ---- Copy Keymap dialog ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CZelCopyKeymapDlg, CDialog)
ON_LBN_DBLCLK(IDC_CK_LIST, OnListDoubleClick)
END_MESSAGE_MAP()

CZelCopyKeymapDlg::CZelCopyKeymapDlg(CWnd* parent, WORD source)
    : CDialog(IDD_COPY_KEYMAP, parent), m_source(source) {}

void CZelCopyKeymapDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CK_LIST, m_list);
}

BOOL CZelCopyKeymapDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    ShownBank bank = TheShownBank();
    CZelKeymap* keymap = ZelEditApp()->m_mainDialog->m_keymap;
    // Loads the source into the main dialog's shared keymap object. OnOK copies from that object,
    // so nothing may load another keymap into it while the dialog is open.
    keymap->Load(bank.inScratch, bank.scratchBank, bank.synth, m_source);
    char name[23] = {};
    keymap->GetName(name, 22);
    CStringA text;
    text.Format(EditorText(IDS_COPY_KEYMAP_TO), name);
    SetDlgItemText(IDC_CK_TEXT, text);

    std::vector<CStringA> entries;
    KeymapEntries(bank, 16, entries);
    // Leaving out the source shifts the later rows: from row m_source on, a row stands for the id
    // one higher. OnOK undoes this shift.
    for (UINT id = 0; id < entries.size(); ++id)
        if (id != m_source) m_list.AddString(entries[id]);
    DWORD count = bank.inScratch ? ZelcomGetNumberOfKeymapsInScratchBank(bank.scratchBank)
                                 : ZelcomGetNumberOfKeymapsInSynth(bank.synth);
    if (count != 0) {
        if (m_source >= 1) m_list.SetTopIndex(m_source - 1);
        // Because of the shift, this row is the slot after the source: with source 5, row 5 is
        // keymap 6.
        m_list.SetSel(m_source, TRUE);
    } else {
        m_list.SetSel(0, TRUE);
    }
    return TRUE;
}

void CZelCopyKeymapDlg::OnOK() {
    CZelEditDlg* hub = ZelEditApp()->m_mainDialog;
    CZelKeymap* keymap = hub->m_keymap;
    char name[23] = {};
    keymap->GetName(name, 22);
    for (int p = 0; p < KEYMAP_SLOTS - 1; ++p) {
        // Skips unselected rows (0) and rows the list does not have (-1).
        if (m_list.GetSel(p) <= 0) continue;
        m_copied = 1;
        // With source 5, row 4 is keymap 4 and row 5 is keymap 6, so the source can never be its
        // own target.
        DWORD target = p < m_source ? static_cast<DWORD>(p) : static_cast<DWORD>(p) + 1;
        DWORD result = keymap->CopyKeymapTo(keymap->m_inScratch, keymap->m_scratchBank,
                                            keymap->m_synth, name, target);
        // The number used sits in the high half; the write's result is the low half.
        if (LOWORD(result) != 0) {
            // The first failure stops the copying; copies already made are not undone.
            hub->ShowResultError(LOWORD(result));
            break;
        }
    }
    EndDialog(m_copied ? IDOK : IDCANCEL);
}

void CZelCopyKeymapDlg::OnListDoubleClick() {
    // Copies every selected row, not just the one clicked, and closes the dialog.
    OnOK();
}
