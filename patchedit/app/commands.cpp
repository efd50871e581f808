// The main dialog's commands: its menu, the accelerators that travel up from the Bank page and
// the context menus of the pages.
#include <stdio.h>
#include <string.h>

#include "bankpage.h"
#include "bankpagehelpers.h"
#include "bankpagerc.h"
#include "commands.h"
#include "commandsrc.h"
#include "copylayer.h"
#include "effects.h"
#include "quickviewdlg.h"
#include "samplefiles.h"
#include "keymap.h"
#include "keymappage.h"
#include "layerpage.h"
#include "namedlg.h"
#include "patchpage.h"
#include "program.h"
#include "samplehdr.h"
#include "settings.h"
#include "wavinfo.h"
#include "zeledit.h"
#include "zeleditrc.h"

namespace {

// The editor's resources live in this library, not in the program that loads it.
using bankpage::EditorResources;
using bankpage::Text;

// The filter of a file dialog from a string whose last character separates its parts.
CStringA Filter(UINT id) {
    // The last character of the string is taken as the separator and each occurrence of it becomes
    // '|', the separator CFileDialog expects. For example, "Wave#*.wav#" becomes "Wave|*.wav|". An
    // empty string is returned first, because filter[n - 1] would index before its start.
    CStringA filter = Text(id);
    int n = filter.GetLength();
    if (n == 0) return filter;
    char separator = filter[n - 1];
    if (separator != '|') filter.Replace(separator, '|');
    return filter;
}

// The page is returned even when it has no window yet. Callers that touch its controls therefore
// test m_hWnd themselves, while those that read a plain member such as m_midiChannel need just the
// object.
CZelBankPage* BankPage(CZelEditDlg* hub) {
    return hub->m_sheet ? hub->m_sheet->m_bankPage : nullptr;
}

}  // namespace

// ---- Dialogs and pages the commands reach
// --------------------------------------------------------

namespace {

// A property page gets its window when it is first shown, so the object can exist without any
// controls. Null stands for a missing sheet, page or window alike, and the refresh functions below
// then do nothing.
CZelKeymapPage* LiveKeymapPage(CZelEditDlg* hub) {
    CZelKeymapPage* page = hub->m_sheet ? hub->m_sheet->m_keymapPage : nullptr;
    return page && page->m_hWnd ? page : nullptr;
}

// Same test as for the Keymap page. PatchPageContextLayer relies on the null answer to choose its
// fallback.
CZelPatchPage* LivePatchPage(CZelEditDlg* hub) {
    CZelPatchPage* page = hub->m_sheet ? hub->m_sheet->m_patchPage : nullptr;
    return page && page->m_hWnd ? page : nullptr;
}

}  // namespace

void ShowEffectsDialog(CWnd* parent, LPCSTR caption) {
    VEffectsDialog dialog(parent, caption);
    dialog.DoModal();
}

void ShowDaughterFxDialog(CWnd* parent) {
    VDaughterFxDialog dialog(parent);
    dialog.DoModal();
}

void ShowQuickView(CWnd* parent, int kind) {
    CZelQuickViewDlg dialog(parent, 0, static_cast<WORD>(kind));
    dialog.DoModal();
}

bool AskCopyLayer(CWnd* parent, int mode, int* side, int* program, int* layer) {
    return RunCopyLayerDialog(parent, mode, side, program, layer) != FALSE;
}

// The file path is accepted but not used; the channel count is what shapes the dialog. The outputs
// are written on OK only, so a caller's initial -1 values survive a cancel.
bool AskSampleSlots(CWnd* parent, LPCSTR, int channels, int* left, int* right) {
    CZelSampleSlotDlg dialog(parent, channels);
    if (dialog.DoModal() != IDOK) return false;
    *left = dialog.m_first;
    *right = dialog.m_second;
    return true;
}

void KeymapPageRefreshWaves(CZelEditDlg* hub) {
    if (CZelKeymapPage* page = LiveKeymapPage(hub)) page->RefreshWaves(true);
}

// The root key display and the envelope editor are rebuilt from the current settings before the
// repaint is requested. OnKeymapOption calls this after it has stored a setting, so that the open
// page follows at once.
void KeymapPageRedraw(CZelEditDlg* hub) {
    if (CZelKeymapPage* page = LiveKeymapPage(hub)) {
        page->ApplyRootKeyMode();
        page->RecreateEnvelopeEditor();
        page->Invalidate();
    }
}

void KeymapPageRefreshSampleHdr(CZelEditDlg* hub) {
    if (CZelKeymapPage* page = LiveKeymapPage(hub)) page->SendMessage(ZEM_REFRESH, 1);
}

// The two pages are tested separately, since either can have been opened without the other. Both
// boxes list keymap names, so a rename has to reach both.
void RefillKeymapBoxes(CZelEditDlg* hub) {
    if (CZelKeymapPage* page = LiveKeymapPage(hub)) page->m_combo.Fill();
    CZelLayerPage* layer = hub->m_sheet ? hub->m_sheet->m_layerPage : nullptr;
    if (layer && layer->m_hWnd) layer->FillKeymapCombo();
}

void PatchPageRefresh(CZelEditDlg* hub) {
    if (CZelPatchPage* page = LivePatchPage(hub)) page->SendMessage(ZEM_REFRESH, 1);
}

// Without an open Patch page there is no menu position to go by, and the hub's current layer is
// used instead.
int PatchPageContextLayer(CZelEditDlg* hub) {
    CZelPatchPage* page = LivePatchPage(hub);
    return page ? page->m_contextLayer : hub->m_currentLayer;
}

BOOL EditorHelp(UINT command, ULONG_PTR data) {
    char path[MAX_PATH] = {};
    // A null module handle asks for the path of the running program, not of the library that holds
    // this code.
    GetModuleFileNameA(nullptr, path, sizeof path);
    // The cut is made behind the last backslash, which stays: "C:\Edit\zeledit.exe" becomes
    // "C:\Edit\", ready for the help file's name. Without a backslash the path is emptied and the
    // bare file name is passed on.
    char* slash = strrchr(path, '\\');
    if (slash)
        slash[1] = '\0';
    else
        path[0] = '\0';
    lstrcatA(path, "zeledit.hlp");
    CWnd* main = AfxGetMainWnd();
    return ::WinHelpA(main ? main->m_hWnd : nullptr, path, command, data);
}

// ---- Commands ----------------------------------------------------------------------------------

void CZelEditDlg::ShowWavError(DWORD code) {
    // The codes come from the sample check in AskWavFile and from the two download calls. Code 114
    // is also the number of its own string. A code without a case, 0 included, shows the
    // unknown-error text, so this is to be called after a failure, not to test for one.
    UINT string;
    switch (code) {
        case 2:
            string = IDS_WAV_NO_SYNTH_MEMORY;
            break;
        case 3:
            string = IDS_WAV_NOT_PCM;
            break;
        case 6:
            string = IDS_WAV_NOT_WAV;
            break;
        case 7:
            string = IDS_WAV_RESOLUTION;
            break;
        case 8:
            string = IDS_SAMPLE_RAM;
            break;
        case 9:
            string = IDS_WAV_HEADER_ERROR;
            break;
        case 114:
            string = 114;
            break;
        default:
            string = IDS_WAV_UNKNOWN;
            break;
    }
    MessageBox(Text(string), Text(IDS_ERROR_CAPTION), MB_ICONEXCLAMATION);
}

void CZelEditDlg::OnOpenBank() {
    CZelBankPage* bank = BankPage(this);
    if (!bank || !bank->m_hWnd) return;
    bank->LoadSynthBankCommand();
    // The visible page may still show data of the bank that was replaced, so it is told to refresh
    // before the command returns. SendMessage, unlike PostMessage, waits for that.
    if (CPropertyPage* active = m_sheet->GetActivePage())
        if (active->m_hWnd) active->SendMessage(ZEM_REFRESH, 1);
}

void CZelEditDlg::OnSaveBank() {
    if (CZelBankPage* bank = BankPage(this))
        if (bank->m_hWnd) bank->SaveSynthBank();
}

// The two banks are asked about in turn, and QuitEditor is reached only when neither question
// stopped the exit. Answering Yes without a Bank page also stays, as there is nothing that could
// save. A cancel at the second question does not undo a synthesizer save made at the first.
void CZelEditDlg::OnExit() {
    CZelBankPage* bank = BankPage(this);
    if (ZelcomIsSynthBankDirty(m_synthId)) {
        int answer = MessageBox(Text(IDS_ASK_SAVE_SYNTH), Text(IDS_WARNING_CAPTION),
                                MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL) return;
        // A save that was cancelled or failed keeps the editor, so that the edits survive.
        if (answer == IDYES && !(bank && bank->SaveSynthBank())) return;
    }
    if (ZelcomIsScratchBankDirty(m_scratchId)) {
        int answer = MessageBox(Text(IDS_ASK_SAVE_SCRATCH), Text(IDS_WARNING_CAPTION),
                                MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL) return;
        if (answer == IDYES && !(bank && bank->SaveScratchBank())) return;
    }
    QuitEditor();
}

void CZelEditDlg::OnGetSynthState() {
    CWaitCursor wait;
    // The earlier state is kept and put back at the end, so a dialog that was already disabled is
    // not enabled by accident. Meanwhile the user cannot start another command on data that is
    // being read.
    BOOL wasEnabled = IsWindowEnabled();
    EnableWindow(FALSE);
    // Every synthesizer is read again, not just the current one.
    for (DWORD i = 0; i < m_synthCount; ++i) ZelcomGetAllDatabaseInfo(i);
    CZelBankPage* bank = BankPage(this);
    if (bank && bank->m_hWnd) bank->FillProgramList(0, IDC_SYNTH_LIST, TRUE);
    if (m_sheet) {
        CPropertyPage* active = m_sheet->GetActivePage();
        // The Bank page is left out because its synthesizer list was refilled just above.
        if (active && active != bank && active->m_hWnd) active->SendMessage(ZEM_REFRESH, 1);
    }
    EnableWindow(wasEnabled);
}

void CZelEditDlg::OnRefreshWaves() {
    KeymapPageRefreshWaves(this);
}

void CZelEditDlg::OnQuietSynth() {
    if (!m_midiOut) return;
    CZelBankPage* bank = BankPage(this);
    // The mask keeps the channel within 0 to 15. A larger number would spill into the upper half
    // of the status byte and turn the note message into another kind.
    DWORD channel = bank ? static_cast<DWORD>(bank->m_midiChannel) & 0x0F : 0;
    // A short message packs status, note and velocity from the lowest byte up: channel 2 and note
    // 32 give 0x92 | 0x2000 | 0x10000 = 0x12092. The velocity is 1 because a note-on with velocity
    // 0 counts as a note-off.
    for (int note = 32; note >= 0; --note)
        midiOutShortMsg(m_midiOut, (0x90 + channel) | static_cast<DWORD>(note) << 8 | 1u << 16);
    for (int note = 32; note >= 0; --note)
        midiOutShortMsg(m_midiOut, (0x80 + channel) | static_cast<DWORD>(note) << 8);
    // The reset comes last and also ends notes outside the 33 handled above, on all channels of
    // the port.
    midiOutReset(m_midiOut);
}

void CZelEditDlg::OnHelpContents() {
    EditorHelp(HELP_FINDER, 0);
}

void CZelEditDlg::OnContextHelp() {
    // Context 0 remains when the Bank page is active or no sheet exists.
    DWORD context = 0;
    if (m_sheet) {
        CPropertyPage* active = m_sheet->GetActivePage();
        if (active && active == m_sheet->m_keymapPage)
            context = 3;
        else if (active && active == m_sheet->m_patchPage)
            context = 1;
        else if (active && active == m_sheet->m_layerPage)
            context = 2;
    }
    EditorHelp(HELP_CONTEXT, context);
}

void CZelEditDlg::OnShowData(UINT id) {
    if (!m_sheet) return;
    // An id other than the patch and keymap ones falls through to kind 2, so a new command routed
    // here needs its own case.
    ShowQuickView(this, id == ID_SHOW_PATCH ? 3 : id == ID_SHOW_KEYMAP ? 1 : 2);
}

void CZelEditDlg::OnRename(UINT id) {
    // Names have at most 16 characters, and the extra byte holds the terminator. Each branch
    // leaves before the dialog opens if its object is not loaded, so the matching branch after the
    // dialog can use the pointer without a second test.
    char name[17] = {};
    UINT caption, prompt;
    if (id == ID_RENAME_PATCH) {
        if (!m_program) return;
        m_program->GetName(name, sizeof name);
        caption = IDS_SET_PATCH_NAME, prompt = IDS_PATCH_NAME;
    } else if (id == ID_RENAME_KEYMAP) {
        if (!m_keymap) return;
        m_keymap->GetName(name, sizeof name);
        caption = IDS_SET_KEYMAP_NAME, prompt = IDS_KEYMAP_NAME;
    } else {
        if (!m_sampleHdr) return;
        m_sampleHdr->GetName(name, sizeof name);
        caption = IDS_SET_SAMPLEHDR_NAME, prompt = IDS_SAMPLEHDR_NAME;
    }
    VNameDialog dialog(this, caption, prompt);
    dialog.SetInitialName(name);
    if (dialog.DoModal() != IDOK) return;
    if (id == ID_RENAME_PATCH) {
        m_program->SetName(dialog.Result());
        CZelBankPage* bank = BankPage(this);
        if (bank && bank->m_hWnd) {
            // The list is refilled to show the new name. The side and program are remembered first
            // and written back afterwards, so that the refill cannot change which program counts
            // as current.
            int side = bank->m_currentSide;
            WORD current = bank->m_currentProgram;
            bank->FillProgramList(side, side == 0 ? IDC_SYNTH_LIST : IDC_SCRATCH_LIST, FALSE);
            // Index -1 with FALSE clears the selection of every row in a multiple-selection list
            // box. Without it, rows selected earlier could stay marked beside the current program.
            bank->List(side).SetSel(-1, FALSE);
            bank->List(side).SetSel(current, TRUE);
            bank->m_currentSide = side;
            bank->m_currentProgram = current;
        }
    } else if (id == ID_RENAME_KEYMAP) {
        m_keymap->SetName(dialog.Result());
        RefillKeymapBoxes(this);
    } else {
        m_sampleHdr->SetName(dialog.Result());
        KeymapPageRefreshSampleHdr(this);
    }
}

// The file is checked for download first, then its name length, and only then is its header read.
// On false, hasLoop and channels are untouched, but path may already hold the chosen file. A null
// channels pointer is allowed, which OnQuickSampleLoad uses.
bool CZelEditDlg::AskWavFile(CStringA& path, BOOL* hasLoop, int* channels) {
    CFileDialog dialog(TRUE, "*.WAV", nullptr, OFN_FILEMUSTEXIST | OFN_SHOWHELP | OFN_HIDEREADONLY,
                       Filter(IDS_WAV_FILTER), this);
    dialog.m_ofn.lpstrTitle = "Load WAV File";
    dialog.m_ofn.nFilterIndex = 1;
    if (dialog.DoModal() != IDOK) return false;
    path = dialog.PathName();
    DWORD reason = 0;
    if (!ZelcomIsSampleDownloadable(m_synthId, path, &reason)) {
        ShowWavError(reason);
        return false;
    }
    // The file name with its extension may have at most 15 characters. For "C:\a\kick.wav" the
    // last backslash is at 4 and the length is 13, so 13 - 5 = 8 passes. With no backslash the
    // position is -1 and the whole string is counted.
    int slash = path.ReverseFind('\\');
    if (path.GetLength() - (slash + 1) >= 16) {
        MessageBox(Text(IDS_WAV_NAME_TOO_LONG), Text(IDS_ERROR_CAPTION), MB_ICONEXCLAMATION);
        return false;
    }
    VWaveFileInfo info(path);
    *hasLoop = info.HasLoop();
    if (channels) *channels = info.Channels();
    return true;
}

void CZelEditDlg::OnQuickSampleLoad() {
    CStringA path;
    BOOL hasLoop = FALSE;
    if (!AskWavFile(path, &hasLoop, nullptr)) return;
    CZelBankPage* bank = BankPage(this);
    DWORD program = bank ? bank->m_currentProgram : 0;
    DWORD first = 0, second = 0;
    DWORD result =
        ZelcomLoadSampleFile(m_synthId, path, 60, 127, hasLoop, program, &first, &second);
    // The download's result is reported: sample memory and header errors as WAV errors.
    if (result == 8 || result == 9)
        ShowWavError(result);
    else
        ShowResultError(result);
    // The refill and reselection follow even a failed download, since the result is only reported
    // above and does not end the command.
    if (bank && bank->m_hWnd) {
        int side = bank->m_currentSide;
        WORD current = bank->m_currentProgram;
        int list = side == 0 ? IDC_SYNTH_LIST : IDC_SCRATCH_LIST;
        bank->FillProgramList(side, list, FALSE);
        bank->List(side).SetSel(-1, FALSE);
        bank->List(side).SetSel(current, TRUE);
        // Selecting a row from code sends no LBN_SELCHANGE, so the notification is sent by hand.
        // The Bank page then handles the row as if the user had clicked it.
        bank->SendMessage(WM_COMMAND, MAKEWPARAM(list, LBN_SELCHANGE),
                          reinterpret_cast<LPARAM>(m_hWnd));
    }
    UpdateStatusLine();
    if (bank) bank->UpdateMemoryGauges();
}

void CZelEditDlg::OnLoadWavFile() {
    CStringA path;
    BOOL hasLoop = FALSE;
    int channels = 1;
    if (!AskWavFile(path, &hasLoop, &channels)) return;
    int left = -1, right = -1;
    if (!AskSampleSlots(this, path, channels, &left, &right)) return;
    // A slot left at -1 reaches the call as 0xFFFFFFFF, the unsigned form of "none".
    DWORD result = ZelcomSendWAVToSampleSlot(m_synthId, path, 60, hasLoop, static_cast<DWORD>(left),
                                             static_cast<DWORD>(right));
    if (result != 0) ShowWavError(result);
    UpdateStatusLine();
    if (CZelBankPage* bank = BankPage(this)) bank->UpdateMemoryGauges();
}

// The dump goes where the user says, and its result is shown.
void CZelEditDlg::OnSysExDump() {
    CFileDialog dialog(FALSE, "SYX", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       Filter(IDS_SYX_FILTER), this);
    if (dialog.DoModal() != IDOK) return;
    ShowResultError(ZelcomCreateSYXFileOfCurrentBank(m_synthId, dialog.PathName()));
}

// One program is always the hub's and the other is a local copy loaded from the chosen bank. Mode
// 1 changes the local copy and mode 0 the hub's program. In both, Rewrite comes after CopyFrom,
// because the copy itself only alters the object in memory.
void CZelEditDlg::OnCopyLayer(UINT id) {
    int mode = id == ID_COPY_LAYER_TO ? 1 : 0;
    int side = 0, program = 0, layer = 0;
    if (!AskCopyLayer(this, mode, &side, &program, &layer) || !m_program) return;
    CZelBankPage* bank = BankPage(this);
    DWORD channel = bank ? static_cast<DWORD>(bank->m_midiChannel) : 0;
    UINT context = static_cast<UINT>(PatchPageContextLayer(this));
    if (mode == 1) {
        CZelProgram target(channel);
        target.Load(side, m_scratchId, m_synthId, static_cast<WORD>(program));
        // A position just behind the last layer asks for a new one: with two layers, position 2
        // raises the count to three before Layer(2) is fetched.
        if (static_cast<UINT>(layer) >= target.m_layerCount)
            target.SetLayerCount(target.m_layerCount + 1u);
        CZelLayer* to = target.Layer(static_cast<UINT>(layer));
        CZelLayer* from = m_program->Layer(context);
        if (to && from) to->CopyFrom(*from);
        target.Rewrite();
        if (bank && bank->m_currentSide == side && bank->m_currentProgram == program)
            PatchPageRefresh(this);
    } else {
        // These tests stand before SetLayerCount, so that a missing choice does not add a layer to
        // the edited program.
        if (program < 0 || layer < 0) return;
        // The context layer can also lie behind the last one, and the program then grows by one
        // layer to receive the copy.
        if (context >= m_program->m_layerCount)
            m_program->SetLayerCount(m_program->m_layerCount + 1u);
        CZelProgram source(channel);
        source.Load(side, m_scratchId, m_synthId, static_cast<WORD>(program));
        CZelLayer* from = source.Layer(static_cast<UINT>(layer));
        CZelLayer* to = m_program->Layer(context);
        if (to && from) to->CopyFrom(*from);
        m_program->Rewrite();
        PatchPageRefresh(this);
    }
}

// Values above zero count as on. The cast to int makes a stored -1 count as off, where the
// unsigned value would look like a large positive one, so the next click turns it to 1.
void CZelEditDlg::OnKeymapOption(UINT id) {
    if (id == ID_NOTES_IN_ROOTKEY)
        SetNotesInRootKey(static_cast<int>(GetNotesInRootKey()) > 0 ? 0 : 1);
    else if (id == ID_GRAPHICAL_ENVELOPES)
        SetGraphicEnv(static_cast<int>(GetGraphicEnv()) > 0 ? 0 : 1);
    else
        SetLimitSampleRange(static_cast<int>(GetLimitSampleRange()) > 0 ? 0 : 1);
    KeymapPageRedraw(this);
}

void CZelEditDlg::OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu) {
    CDialog::OnInitMenuPopup(popup, index, sysMenu);
    // Index 1 is the second popup of the menu bar. The index is a position, so moving the menus
    // around requires a change here.
    if (sysMenu || index != 1 || !popup) return;
    CZelKeymapPage* keymap = m_sheet ? m_sheet->m_keymapPage : nullptr;
    bool keymapShown = keymap && keymap->m_hWnd;
    // The marks are set from the stored settings each time the menu opens, so OnKeymapOption need
    // not touch the menu. A submenu has the id 0xFFFFFFFF and matches none of the cases.
    // MF_BYPOSITION is needed because the calls get the position and not the id.
    for (int i = static_cast<int>(popup->GetMenuItemCount()) - 1; i >= 0; --i) {
        UINT id = popup->GetMenuItemID(i);
        UINT at = static_cast<UINT>(i);
        if (id == ID_REFRESH_WAVES)
            popup->EnableMenuItem(at, MF_BYPOSITION | (keymapShown ? MF_ENABLED : MF_GRAYED));
        else if (id == ID_NOTES_IN_ROOTKEY)
            popup->CheckMenuItem(
                at, MF_BYPOSITION |
                        (static_cast<int>(GetNotesInRootKey()) > 0 ? MF_CHECKED : MF_UNCHECKED));
        else if (id == ID_GRAPHICAL_ENVELOPES)
            popup->CheckMenuItem(
                at, MF_BYPOSITION |
                        (static_cast<int>(GetGraphicEnv()) > 0 ? MF_CHECKED : MF_UNCHECKED));
        else if (id == ID_LIMIT_SAMPLE_RANGE)
            popup->CheckMenuItem(
                at, MF_BYPOSITION |
                        (static_cast<int>(GetLimitSampleRange()) > 0 ? MF_CHECKED : MF_UNCHECKED));
    }
}
