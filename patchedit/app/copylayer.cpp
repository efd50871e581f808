/*
 * Lets the user pick a bank, a program and a layer, and hands the choice back as numbers. Picking
 * a bank refills the program list, which in turn refills the layer list, so the lower lists always
 * follow the upper choice. Rows are added in number order and read back by index, so both list
 * boxes must stay unsorted. The bank button is the shared state: the layer list and the final
 * answer both read it again instead of keeping a copy.
 */
#include "copylayer.h"

#include <stdio.h>

#include "copylayerrc.h"
#include "keymap.h"
#include "program.h"
#include "settings.h"
#include "zeleditrc.h"

namespace {

CStringA Text(UINT id) {
    char text[128] = {};
    LoadStringA(AfxGetResourceHandle(), id, text, sizeof text);
    return text;
}

}  // namespace

BEGIN_MESSAGE_MAP(CZelCopyLayerDlg, CDialog)
ON_LBN_SELCHANGE(IDC_COPY_PROGRAMS, OnProgramChanged)
ON_BN_CLICKED(IDC_COPY_SYNTH_BANK, OnSynthBank)
ON_BN_CLICKED(IDC_COPY_SCRATCH_BANK, OnScratchBank)
END_MESSAGE_MAP()

CZelCopyLayerDlg::CZelCopyLayerDlg(CWnd* parent, int toMode)
    : CDialog(IDD_COPY_LAYER, parent), m_toMode(toMode) {}

BOOL CZelCopyLayerDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The bank of the last confirmed choice is offered again, with 0 as the default. A stored
    // value other than 0 or 1 checks neither button and counts as the scratch bank, here as in
    // FillLayers and OnOK.
    int bank = GetLayerCopyBank(0);
    if (bank == 0) CheckDlgButton(IDC_COPY_SYNTH_BANK, BST_CHECKED);
    if (bank == 1) CheckDlgButton(IDC_COPY_SCRATCH_BANK, BST_CHECKED);
    FillPrograms(bank != 0);
    if (!m_toMode) SetWindowText(Text(IDS_COPY_LAYER_FROM).Left(40));
    return TRUE;
}

void CZelCopyLayerDlg::FillPrograms(bool scratch) {
    CZelEditDlg* hub = ZelEditApp()->m_mainDialog;
    DWORD n = scratch ? ZelcomGetNumberOfProgramsInScratchBank(hub->m_scratchId)
                      : ZelcomGetNumberOfProgramsInSynth(hub->m_synthId);
    // All 512 numbers get a row, used or not, so that the row index is the program number.
    SendDlgItemMessage(IDC_COPY_PROGRAMS, LB_RESETCONTENT);
    CStringA empty = Text(IDS_EMPTY);
    HGLOBAL memory = nullptr;
    NameAndId* records = nullptr;
    if (n != 0) {
        memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n * sizeof(NameAndId));
        records = memory ? static_cast<NameAndId*>(GlobalLock(memory)) : nullptr;
        if (records) {
            if (scratch)
                ZelcomGetProgramNamesAndIDsInScratchBank(hub->m_scratchId, records);
            else
                ZelcomGetProgramNamesAndIDsInSynth(hub->m_synthId, records);
        }
    }
    // The records are merged with the numbers in one pass, which requires them in ascending order
    // of Id. With Ids 0 and 3, rows 1 and 2 read as empty and next waits at the second record
    // until number is 3. If the memory could not be had, every row reads as empty.
    DWORD next = 0;
    for (int number = 0; number < 512; ++number) {
        char line[40];
        if (records && next < n && records[next].Id == number) {
            // The record's name is 16 bytes and may lack a terminator, so it is copied into a
            // zeroed buffer of 17.
            char name[17] = {};
            memcpy(name, records[next].Name, 16);
            snprintf(line, sizeof line, "%d - %s", number, name);
            ++next;
        } else {
            snprintf(line, sizeof line, "%d - %s", number, empty.GetString());
        }
        SendDlgItemMessage(IDC_COPY_PROGRAMS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    }
    if (memory) {
        GlobalUnlock(memory);
        GlobalFree(memory);
    }
    SendDlgItemMessage(IDC_COPY_PROGRAMS, LB_SETCURSEL, 0);
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the layer list is refilled by a direct call.
    FillLayers();
}

void CZelCopyLayerDlg::FillLayers() {
    SendDlgItemMessage(IDC_COPY_LAYERS, LB_RESETCONTENT);
    CZelEditDlg* hub = ZelEditApp()->m_mainDialog;
    BOOL scratch = IsDlgButtonChecked(IDC_COPY_SYNTH_BANK) != BST_CHECKED;
    int number = static_cast<int>(SendDlgItemMessage(IDC_COPY_PROGRAMS, LB_GETCURSEL));
    CZelProgram* program = new CZelProgram(hub->m_program ? hub->m_program->m_channel : 0);
    CZelKeymap* keymap = new CZelKeymap;
    UINT layers = 0;
    if (number >= 0) {
        program->Load(scratch, hub->m_scratchId, hub->m_synthId, static_cast<WORD>(number));
        layers = program->m_layerCount;
        for (UINT i = 0; i < layers; ++i) {
            // A layer is shown by the name of its keymap, so one keymap object is loaded anew for
            // each row.
            keymap->Load(scratch, hub->m_scratchId, hub->m_synthId,
                         program->Layer(i)->m_head.KeymapNumber);
            char name[21] = {};
            keymap->GetName(name, sizeof name);
            SendDlgItemMessage(IDC_COPY_LAYERS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        }
    }
    // A program that has all its layers offers no new one: the copy would have nowhere to go.
    if (m_toMode && layers < MAX_LAYERS) {
        CStringA create = Text(IDS_CREATE_NEW_LAYER);
        SendDlgItemMessage(IDC_COPY_LAYERS, LB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(create.GetString()));
    }
    // In an empty list this selects nothing, and OnOK then reads -1 as the layer.
    SendDlgItemMessage(IDC_COPY_LAYERS, LB_SETCURSEL, 0);
    delete program;
    delete keymap;
}

void CZelCopyLayerDlg::OnProgramChanged() {
    FillLayers();
}

void CZelCopyLayerDlg::OnSynthBank() {
    FillPrograms(false);
}

void CZelCopyLayerDlg::OnScratchBank() {
    FillPrograms(true);
}

void CZelCopyLayerDlg::OnOK() {
    // The controls are read before CDialog::OnOK ends the dialog, because the caller sees the
    // members only after the windows are gone.
    m_bank = IsDlgButtonChecked(IDC_COPY_SYNTH_BANK) == BST_CHECKED ? 0 : 1;
    SetLayerCopyBank(m_bank);
    m_program = static_cast<int>(SendDlgItemMessage(IDC_COPY_PROGRAMS, LB_GETCURSEL));
    m_layer = static_cast<int>(SendDlgItemMessage(IDC_COPY_LAYERS, LB_GETCURSEL));
    CDialog::OnOK();
}

// On cancel the three outputs keep the caller's values.
BOOL RunCopyLayerDialog(CWnd* parent, int toMode, int* bank, int* program, int* layer) {
    CZelCopyLayerDlg dialog(parent, toMode);
    if (dialog.DoModal() != IDOK) return FALSE;
    *bank = dialog.m_bank;
    *program = dialog.m_program;
    *layer = dialog.m_layer;
    return TRUE;
}
