/*
 * Runs the page that shows the synth bank (side 0) beside the scratch bank (side 1) and moves
 * whole banks between files, synth and scratch. Loads, resets and bank copies call the Zelcom API,
 * bring the list up to date and drop that side's undo records and clipboard slots, which describe
 * the earlier contents. Each list has one line per slot, so a line index is also a program id. A
 * selection in one list clears the other, which leaves one current program for the hub to load.
 * The audition keyboard exists only from OnInitDialog on, and the handlers that play or draw it
 * test for that.
 */
#include "bankpage.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "bankpagehelpers.h"
#include "bankpagerc.h"
#include "commands.h"
#include "helpers.h"
#include "piano.h"
#include "program.h"
#include "settings.h"
#include "zeleditrc.h"

using namespace bankpage;

// ---- Page -----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CZelBankPage, CZelPropertyPage)
ON_BN_CLICKED(IDC_SYNTH_LOAD, OnSynthLoad)
ON_BN_CLICKED(IDC_SYNTH_SAVE, OnSynthSave)
ON_BN_CLICKED(IDC_SYNTH_RESET, OnSynthReset)
ON_BN_CLICKED(IDC_SCRATCH_LOAD, OnScratchLoad)
ON_BN_CLICKED(IDC_SCRATCH_SAVE, OnScratchSave)
ON_BN_CLICKED(IDC_SCRATCH_RESET, OnScratchReset)
ON_BN_CLICKED(IDC_SYNTH_TO_SCRATCH, OnSynthToScratch)
ON_BN_CLICKED(IDC_SCRATCH_TO_SYNTH, OnScratchToSynth)
ON_BN_CLICKED(ID_BANK_COPY, OnCopy)
ON_BN_CLICKED(ID_BANK_CUT, OnCut)
ON_BN_CLICKED(ID_BANK_PASTE, OnPaste)
ON_BN_CLICKED(ID_BANK_UNDO, OnUndo)
ON_BN_CLICKED(IDC_OCTAVE_DOWN, OnOctaveDown)
ON_BN_CLICKED(IDC_OCTAVE_UP, OnOctaveUp)
ON_BN_CLICKED(IDC_EFFECTS_SYNTH1, OnEffectsSynth1)
ON_BN_CLICKED(IDC_EFFECTS_SYNTH2, OnEffectsSynth2)
ON_COMMAND(IDHELP, OnHelpCommand)
ON_LBN_SELCHANGE(IDC_SYNTH_LIST, OnSynthSelChange)
ON_LBN_SELCHANGE(IDC_SCRATCH_LIST, OnScratchSelChange)
ON_EN_CHANGE(IDC_CHANNEL, OnChannelChange)
ON_EN_CHANGE(IDC_VELOCITY, OnVelocityChange)
ON_WM_DRAWITEM()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONUP()
END_MESSAGE_MAP()

CZelBankPage::CZelBankPage()
    : CZelPropertyPage(IDD_BANK_PAGE), m_scratchList(this, 1), m_synthList(this, 0) {}

CZelBankPage::~CZelBankPage() {
    WriteEditorProfileInt("Audition", "MIDI Channel", m_midiChannel);
    WriteEditorProfileInt("Audition", "Velocity", m_velocity);
    // The keyboard holds the current octave once it exists, so it is read here, before the delete
    // below. Without a keyboard the starting octave is written back.
    WriteEditorProfileInt("Audition", "Octave",
                          m_keyboard ? static_cast<int>(m_keyboard->m_firstOctave) : m_startOctave);
    for (ClipSlot& slot : m_clip) FreeBlock(slot.handle, slot.block);
    for (UndoRecord& record : m_undo) FreeUndoRecord(record);
    m_undo.clear();
    for (HGLOBAL& names : m_names) {
        if (names) GlobalFree(names);
        names = nullptr;
    }
    delete m_keyboard;
    m_keyboard = nullptr;
}

// The start-up, activation and command handlers allow for a null result; the bank and selection
// code needs the main dialog to exist.
CZelEditDlg* CZelBankPage::Hub() const {
    return ZelEditApp()->m_mainDialog;
}

BOOL CZelBankPage::OnInitDialog() {
    CZelPropertyPage::OnInitDialog();
    // The list objects need their windows first: the rectangles below and every later List() call
    // work through these handles.
    m_synthList.SubclassDlgItem(IDC_SYNTH_LIST, this);
    m_scratchList.SubclassDlgItem(IDC_SCRATCH_LIST, this);
    m_velocity = GetAuditionVelocity();
    m_midiChannel = GetAuditionChannel();
    m_startOctave = GetAuditionOctave();

    SendDlgItemMessage(IDC_CHANNEL_SPIN, UDM_SETRANGE32, 1, 16);
    // The field shows channels 1 to 16 while m_midiChannel runs from 0 to 15, so a stored 9
    // appears as 10.
    SendDlgItemMessage(IDC_CHANNEL_SPIN, UDM_SETPOS32, 0, m_midiChannel + 1);
    SendDlgItemMessage(IDC_VELOCITY_SPIN, UDM_SETRANGE32, 0, 127);
    SendDlgItemMessage(IDC_VELOCITY_SPIN, UDM_SETPOS32, 0, m_velocity);
    SendDlgItemMessage(IDC_PATCH_GAUGE, PBM_SETRANGE32, 0, 100);
    SendDlgItemMessage(IDC_SAMPLE_GAUGE, PBM_SETRANGE32, 0, 100);

    // Both rectangles are in screen coordinates, so their difference is the horizontal distance
    // from the synth list to the scratch list wherever the sheet stands.
    m_synthList.GetWindowRect(&m_synthListRect);
    m_scratchList.GetWindowRect(&m_scratchListRect);
    m_listOffset = m_scratchListRect.left - m_synthListRect.left;

    CZelEditDlg* hub = Hub();
    // Created after the spin controls have their values: the change handlers return early while
    // m_keyboard is null, so filling the fields sends no program change.
    m_keyboard = new VPianoKeyboard(static_cast<UINT>(m_startOctave), 1, m_velocity, m_midiChannel,
                                    hub ? hub->m_midiOut : nullptr, 65, 14, 0);
    // With no synth present the synth controls and the two bank menu items are switched off, and
    // the scratch side stays usable.
    if (hub && hub->m_synthCount == 0) {
        for (UINT id : {IDC_SYNTH_LOAD, IDC_SYNTH_SAVE, IDC_SYNTH_RESET, IDC_SYNTH_LIST})
            if (CWnd* control = GetDlgItem(id)) control->EnableWindow(FALSE);
        if (CMenu* menu = hub->GetMenu()) {
            menu->EnableMenuItem(ID_OPEN_BANK, MF_BYCOMMAND | MF_GRAYED);
            menu->EnableMenuItem(ID_SAVE_BANK, MF_BYCOMMAND | MF_GRAYED);
        }
    }
    return TRUE;
}

BOOL CZelBankPage::OnSetActive() {
    BOOL shown = CZelPropertyPage::OnSetActive();
    if (CZelEditDlg* hub = Hub()) hub->m_lastPageWindow = m_hWnd;
    // Read again at each activation, so memory used or freed while another page was in front shows
    // up here.
    UpdateMemoryGauges();
    return shown;
}

// The editor's accelerators are translated against this page: the menu commands it does not
// handle itself go on to the main dialog.
BOOL CZelBankPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CZelPropertyPage::OnCommand(wParam, lParam)) return TRUE;
    CZelEditDlg* hub = Hub();
    // A zero lParam means a menu item or accelerator, as control notifications carry their window
    // handle. Only ids from 0x8000 up go on, which keeps standard ones such as IDOK and IDCANCEL
    // on this page.
    if (lParam == 0 && LOWORD(wParam) >= 0x8000 && hub && hub->m_hWnd) {
        hub->SendMessage(WM_COMMAND, wParam, 0);
        return TRUE;
    }
    return FALSE;
}

// ---- Lists ----------------------------------------------------------------------------------

void CZelBankPage::RefillNames(int side) {
    CZelEditDlg* hub = Hub();
    // The caller must have updated m_programCount first: the API call below gets no buffer size
    // and fills one entry per program. At least one entry is allocated, so an empty bank never
    // asks for a block of zero bytes. If the allocation fails the handle stays null and the
    // callers show lines without names.
    DWORD count = m_programCount[side];
    if (m_names[side]) GlobalFree(m_names[side]);
    m_names[side] = NewBlock(std::max<DWORD>(count, 1) * sizeof(NameAndId));
    if (!m_names[side]) return;
    auto* names = static_cast<NameAndId*>(GlobalLock(m_names[side]));
    if (side == 0)
        ZelcomGetProgramNamesAndIDsInSynth(hub->m_synthId, names);
    else
        ZelcomGetProgramNamesAndIDsInScratchBank(hub->m_scratchId, names);
    GlobalUnlock(m_names[side]);
}

void CZelBankPage::FillProgramList(int side, int listId, BOOL select) {
    CZelEditDlg* hub = Hub();
    CZelProgramListBox& list = List(listId == IDC_SYNTH_LIST ? 0 : 1);
    DWORD count = side == 0 ? ZelcomGetNumberOfProgramsInSynth(hub->m_synthId)
                            : ZelcomGetNumberOfProgramsInScratchBank(hub->m_scratchId);
    m_programCount[side] = static_cast<WORD>(count);
    // Redrawing is held back while the 512 lines are inserted, and one Invalidate at the end
    // paints the result.
    list.SendMessage(WM_SETREDRAW, FALSE);
    list.ResetContent();
    if (m_programCount[side] == 0) {
        for (int id = 0; id < BANK_SLOTS; ++id) list.InsertString(-1, LineText(id, nullptr));
    } else {
        RefillNames(side);
        const NameAndId* names =
            m_names[side] ? static_cast<const NameAndId*>(GlobalLock(m_names[side])) : nullptr;
        DWORD cursor = 0;
        for (int id = 0; id < BANK_SLOTS; ++id) {
            if (names && cursor < m_programCount[side] && names[cursor].Id == id) {
                list.InsertString(-1, LineText(id, names[cursor].Name));
                ++cursor;
            } else {
                list.InsertString(-1, LineText(id, nullptr));
            }
        }
        if (names) GlobalUnlock(m_names[side]);
    }
    list.SendMessage(WM_SETREDRAW, TRUE);
    list.Invalidate();
    // The first line is selected only if the other list has no selection, so refilling one bank
    // does not take the current program away from the other.
    if (select && List(1 - side).GetSelCount() <= 0) {
        list.SetSel(0, TRUE);
        m_currentSide = side;
        m_currentProgram = 0;
    }
    SelectionStep(side);
}

void CZelBankPage::UpdateProgramLine(int side, WORD id) {
    CZelEditDlg* hub = Hub();
    CZelProgramListBox& list = List(side);
    DWORD count = side == 0 ? ZelcomGetNumberOfProgramsInSynth(hub->m_synthId)
                            : ZelcomGetNumberOfProgramsInScratchBank(hub->m_scratchId);
    m_programCount[side] = static_cast<WORD>(count);
    // The line is deleted here and inserted again at the same index below, so the lines after it
    // keep matching their program ids.
    list.DeleteString(id);
    CStringA line = LineText(id, nullptr);
    if (count != 0) {
        RefillNames(side);
        if (m_names[side]) {
            const auto* names = static_cast<const NameAndId*>(GlobalLock(m_names[side]));
            // This search, unlike the merge in FillProgramList, does not depend on the order of
            // the names.
            for (DWORD i = 0; i < count; ++i)
                if (names[i].Id == id) {
                    line = LineText(id, names[i].Name);
                    break;
                }
            GlobalUnlock(m_names[side]);
        }
    }
    list.InsertString(id, line);
    // Setting a selection from code sends no LBN_SELCHANGE, so the program is not loaded here; a
    // caller that wants that has to run SelectionStep.
    list.SetSel(-1, FALSE);
    list.SetSel(id, TRUE);
}

void CZelBankPage::RefreshSynthSide() {
    CZelEditDlg* hub = Hub();
    FillProgramList(0, IDC_SYNTH_LIST, TRUE);
    RemoveUndoRecords(0);
    EmptyClipboardFrom(0);
    char name[260] = {};
    ZelcomGetCurrentBankName(hub->m_synthId, name, sizeof name);
    name[sizeof name - 1] = '\0';
    CStringA file = FilePart(name);
    // For an unnamed or factory bank the field shows the internal text but the stored name stays
    // empty, because SaveBank offers the stored name as the file name.
    if (name[0] && file != Text(IDS_FACTORY_BANK)) {
        lstrcpynA(m_synthBankName, file, sizeof m_synthBankName);
        SetDlgItemText(IDC_SYNTH_BANK_NAME, file);
    } else {
        m_synthBankName[0] = '\0';
        SetDlgItemText(IDC_SYNTH_BANK_NAME, Text(IDS_INTERNAL));
    }
    // The keyboard was given the MIDI output at its creation, so it has to be told when the hub's
    // output has changed.
    if (m_keyboard) m_keyboard->SetMidiOut(hub->m_midiOut);
}

void CZelBankPage::CurrentProgramText(LPSTR buffer, int size) {
    CZelProgramListBox& list = List(m_currentSide);
    if (size <= 0) return;
    // The list has no window before OnInitDialog and no lines while LoadBankIntoSynth is running;
    // both cases give the "none" text.
    if (!list.m_hWnd || m_currentProgram >= list.GetCount()) {
        lstrcpynA(buffer, Text(IDS_NONE), size);
        return;
    }
    CString line;
    list.GetText(m_currentProgram, line);
    lstrcpynA(buffer, line, size);
}

int CZelBankPage::SelectedLines(int side, std::vector<int>& lines) {
    CZelProgramListBox& list = List(side);
    int n = list.GetSelCount();
    // GetSelCount can answer LB_ERR, which is -1; it is treated as no selection.
    lines.assign(static_cast<size_t>(std::max(n, 0)), 0);
    if (n > 0) list.GetSelItems(n, lines.data());
    return static_cast<int>(lines.size());
}

void CZelBankPage::SelectionStep(int side) {
    CZelProgramListBox& list = List(side);
    std::vector<int> lines;
    // With nothing selected, the current program and the other list stay as they are.
    if (SelectedLines(side, lines) == 0) return;
    CZelEditDlg* hub = Hub();
    List(1 - side).SetSel(-1, FALSE);
    m_currentSide = side;
    m_currentProgram = static_cast<WORD>(lines.front());
    // Only a synth program can be selected on the device; for a scratch program no program change
    // is sent.
    if (side == 0)
        ZelcomSendProgramChange(hub->m_synthId, static_cast<DWORD>(m_midiChannel),
                                m_currentProgram);
    if (hub->m_program)
        hub->m_program->Load(side, hub->m_scratchId, hub->m_synthId, m_currentProgram);
    // The layer index belonged to the program shown before, so it starts again at 0.
    hub->m_currentLayer = 0;
    hub->UpdateStatusLine();
    hub->m_layerReload = 1;
    (void)list;
}

void CZelBankPage::OnSynthSelChange() {
    SelectionStep(0);
}

void CZelBankPage::OnScratchSelChange() {
    SelectionStep(1);
}

void CZelBankPage::SelectRange(CZelProgramListBox& list, int first, int count) {
    list.SetSel(-1, FALSE);
    // The message takes both ends of the range, inclusive, in one lParam. For first 510 and count
    // 5 the end is min(515, 512) - 1 = 511. When nothing lies in range the list is left with no
    // selection.
    if (first < BANK_SLOTS && count > 0)
        list.SendMessage(LB_SELITEMRANGE, TRUE,
                         MAKELPARAM(first, std::min(first + count, BANK_SLOTS) - 1));
}

// ---- Banks ----------------------------------------------------------------------------------

void CZelBankPage::SetBankName(int side, LPCSTR name) {
    char* field = side == 0 ? m_synthBankName : m_scratchBankName;
    // The limit of 260 is the size of both name fields; a longer name is cut and still terminated.
    lstrcpynA(field, name, 260);
}

BOOL CZelBankPage::LoadBankIntoSynth(LPCSTR path) {
    CZelEditDlg* hub = Hub();
    HCURSOR old = ::SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    // The main dialog is disabled so that no other command can start during the load. Its earlier
    // state is restored at the end, so a caller that had already disabled it finds it that way.
    BOOL wasEnabled = hub->IsWindowEnabled();
    hub->EnableWindow(FALSE);
    m_synthList.ResetContent();
    DWORD result = ZelcomOpenZelvanorBankFileIntoSynthBank(hub->m_synthId, path);
    ::SetCursor(old ? old : LoadCursorA(nullptr, IDC_ARROW));
    if (result != 0) {
        hub->ShowResultError(result);
        SetBankName(0, "");
        SetDlgItemText(IDC_SYNTH_BANK_NAME, Text(IDS_NONE));
    }
    // A result whose low half is 0 or 140 counts as loaded for the name: the error branch has just
    // shown "none", and this puts the file name back. The function still returns FALSE for it, as
    // only a result of exactly 0 is a success.
    if ((result & 0xFFFF) == 0 || (result & 0xFFFF) == 140) {
        CStringA file = FilePart(path);
        SetBankName(0, file);
        SetDlgItemText(IDC_SYNTH_BANK_NAME, file);
    }
    // Needed after a failure too, because the list was emptied before the load began.
    FillProgramList(0, IDC_SYNTH_LIST, TRUE);
    RemoveUndoRecords(0);
    EmptyClipboardFrom(0);
    UpdateMemoryGauges();
    hub->UpdateStatusLine();
    hub->EnableWindow(wasEnabled);
    return result == 0;
}

bool CZelBankPage::AskBankFile(BOOL open, LPCSTR title, LPCSTR initialName, CStringA& path) {
    CZelEditDlg* hub = Hub();
    CStringA filter = Text(IDS_ZBF_FILTER);
    DWORD flags = OFN_HIDEREADONLY | (open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT);
    CFileDialog dialog(open, "ZBF", initialName, flags, filter, this);
    dialog.m_ofn.lpstrTitle = title;
    dialog.m_ofn.nFilterIndex = 1;
    // The dialog structure keeps bare pointers to the title and the folder, so both must stay
    // valid until DoModal returns.
    dialog.m_ofn.lpstrInitialDir = hub->m_bankFolder;
    if (dialog.DoModal() != IDOK) return false;
    path = dialog.PathName();
    // The folder is the part before the last backslash: C:\Banks\a.zbf gives C:\Banks. It is kept
    // for the next dialog and in the settings, and only after OK.
    int slash = path.ReverseFind('\\');
    CStringA folder = slash >= 0 ? path.Left(slash) : CStringA();
    lstrcpynA(hub->m_bankFolder, folder, sizeof hub->m_bankFolder);
    WriteEditorProfileString("Paths", "Patches", folder);
    return true;
}

void CZelBankPage::LoadSynthBankCommand() {
    OnSynthLoad();
}

void CZelBankPage::OnSynthLoad() {
    CStringA path;
    // The result can be dropped here, since LoadBankIntoSynth shows its own error.
    if (AskBankFile(TRUE, "Load Bank Into Synth", "", path)) LoadBankIntoSynth(path);
}

void CZelBankPage::OnScratchLoad() {
    CZelEditDlg* hub = Hub();
    hub->m_helpContext = 131285;
    CStringA path;
    if (!AskBankFile(TRUE, "Load Bank Into Scratch Bank", m_synthBankName, path)) return;
    DWORD result = ZelcomOpenZelvanorBankFileIntoScratchBank(hub->m_scratchId, path);
    // The list is refilled only after a success, as it was not emptied beforehand; undo records
    // and clipboard slots of this side go in both cases.
    if (result == 0) {
        FillProgramList(1, IDC_SCRATCH_LIST, TRUE);
        SetBankName(1, FilePart(path));
        SetDlgItemText(IDC_SCRATCH_BANK_NAME, m_scratchBankName);
    } else {
        hub->ShowResultError(result);
        SetBankName(1, "");
        SetDlgItemText(IDC_SCRATCH_BANK_NAME, Text(IDS_NONE));
    }
    RemoveUndoRecords(1);
    EmptyClipboardFrom(1);
    hub->UpdateStatusLine();
}

// Saves one side's bank through the save dialog: the name shown follows the file, or "<None>"
// after a failed save. False when the user cancelled or the save failed.
BOOL CZelBankPage::SaveBank(int side) {
    CZelEditDlg* hub = Hub();
    hub->m_helpContext = side == 0 ? 131284 : 131286;
    // This points at the member buffer itself, so after SetBankName below the same pointer gives
    // the new file name for the field.
    const char* name = side == 0 ? m_synthBankName : m_scratchBankName;
    const UINT field = side == 0 ? IDC_SYNTH_BANK_NAME : IDC_SCRATCH_BANK_NAME;
    CStringA path;
    if (!AskBankFile(FALSE, side == 0 ? "Save Synth Bank To a File" : "Save Scratch Bank To a File",
                     name, path))
        return FALSE;
    DWORD result = side == 0 ? ZelcomSaveSynthBankToZelvanorBankFile(hub->m_synthId, path, 0)
                             : ZelcomSaveScratchBankToZelvanorBankFile(hub->m_scratchId, path, 0);
    if (result == 0) {
        SetBankName(side, FilePart(path));
        SetDlgItemText(field, name);
    } else {
        hub->ShowResultError(result);
        SetBankName(side, "");
        SetDlgItemText(field, Text(IDS_NONE));
    }
    return result == 0;
}

BOOL CZelBankPage::SaveSynthBank() {
    return SaveBank(0);
}

BOOL CZelBankPage::SaveScratchBank() {
    return SaveBank(1);
}

void CZelBankPage::OnSynthSave() {
    SaveSynthBank();
}

void CZelBankPage::OnScratchSave() {
    SaveScratchBank();
}

void CZelBankPage::OnSynthReset() {
    CZelEditDlg* hub = Hub();
    if (MessageBox(Text(IDS_ASK_SYNTH_RESET), Text(IDS_WARNING_CAPTION),
                   MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
        return;
    hub->EnableWindow(FALSE);
    ZelcomResetSynth(hub->m_synthId);
    FillProgramList(0, IDC_SYNTH_LIST, TRUE);
    SetBankName(0, "");
    SetDlgItemText(IDC_SYNTH_BANK_NAME, Text(IDS_INTERNAL));
    RemoveUndoRecords(0);
    EmptyClipboardFrom(0);
    // The reset is followed by setting reverb and chorus to preset 1, so both start from a known
    // choice.
    ZelcomSetReverbPreset(hub->m_synthId, 1);
    ZelcomSetChorusPreset(hub->m_synthId, 1);
    // FillProgramList may have run this step already; running it again sends the program change
    // and reloads the program after the effect presets are set.
    if (m_currentSide == 0) SelectionStep(0);
    UpdateMemoryGauges();
    hub->UpdateStatusLine();
    hub->EnableWindow(TRUE);
}

void CZelBankPage::OnScratchReset() {
    CZelEditDlg* hub = Hub();
    if (MessageBox(Text(IDS_ASK_SCRATCH_RESET), Text(IDS_WARNING_CAPTION),
                   MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
        return;
    ZelcomResetScratchBank(hub->m_scratchId);
    FillProgramList(1, IDC_SCRATCH_LIST, TRUE);
    SetBankName(1, "");
    SetDlgItemText(IDC_SCRATCH_BANK_NAME, Text(IDS_NONE));
    RemoveUndoRecords(1);
    if (m_currentSide == 1) SelectionStep(1);
    // The gauges need no update here, because they report the synth's memory only.
    hub->UpdateStatusLine();
    EmptyClipboardFrom(1);
}

void CZelBankPage::OnSynthToScratch() {
    CZelEditDlg* hub = Hub();
    if (MessageBox(Text(IDS_ASK_BANK_COPY), Text(IDS_WARNING_CAPTION),
                   MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
        return;
    DWORD result = ZelcomCopyEntireSynthBankToScratchBank(hub->m_synthId, hub->m_scratchId);
    // An error is shown but does not stop the handler: the list is read again so that it shows
    // what the scratch bank now holds.
    if (result != 0) hub->ShowResultError(result);
    FillProgramList(1, IDC_SCRATCH_LIST, TRUE);
    RemoveUndoRecords(1);
    EmptyClipboardFrom(1);
}

void CZelBankPage::OnScratchToSynth() {
    CZelEditDlg* hub = Hub();
    if (MessageBox(Text(IDS_ASK_BANK_COPY), Text(IDS_WARNING_CAPTION),
                   MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK)
        return;
    // Both copy calls take the synth first and the scratch bank second; only the function name
    // gives the direction.
    DWORD result = ZelcomCopyEntireScratchBankToSynthBank(hub->m_synthId, hub->m_scratchId);
    if (result != 0) hub->ShowResultError(result);
    FillProgramList(0, IDC_SYNTH_LIST, TRUE);
    // The synth's contents no longer come from a file, so the stored name is cleared.
    SetBankName(0, "");
    SetDlgItemText(IDC_SYNTH_BANK_NAME, Text(IDS_INTERNAL));
    RemoveUndoRecords(0);
    EmptyClipboardFrom(0);
    UpdateMemoryGauges();
    hub->UpdateStatusLine();
}

// ---- Audition -------------------------------------------------------------------------------

CRect CZelBankPage::KeyboardRect() {
    CRect down, up, area;
    GetDlgItem(IDC_OCTAVE_DOWN)->GetWindowRect(&down);
    GetDlgItem(IDC_OCTAVE_UP)->GetWindowRect(&up);
    GetDlgItem(IDC_KEYBOARD)->GetWindowRect(&area);
    CRect page;
    GetWindowRect(&page);
    // The width covers 28 white keys, which is four octaves of seven. The keys are centred between
    // the two octave buttons: with a key width of 10, a left button ending at 100 and a right one
    // starting at 500, the left edge is 100 + (400 - 280) / 2 = 160. The result is then made
    // relative to the page. m_keyboard must exist.
    int width = 28 * m_keyboard->m_whiteWidth;
    int left = down.right + static_cast<int>(RoundHalfUp((up.left - down.right - width) / 2.0));
    return CRect(left - page.left, area.top - page.top, left - page.left + width,
                 area.bottom - page.top);
}

void CZelBankPage::RedrawKeyboard() {
    if (!m_keyboard) return;
    CRect r = KeyboardRect();
    HDC dc = ::GetDC(m_hWnd);
    m_keyboard->Paint(dc, r.left, r.top, r.right, r.bottom);
    ::ReleaseDC(m_hWnd, dc);
}

void CZelBankPage::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
    // Focus and selection changes of the control do not repaint the keys. The drawing goes to the
    // page's own device context, as KeyboardRect gives page coordinates.
    if (id == IDC_KEYBOARD && item->itemAction == ODA_DRAWENTIRE) RedrawKeyboard();
    CZelPropertyPage::OnDrawItem(id, item);
}

void CZelBankPage::OnOctaveDown() {
    // The first octave stays within 0 to 7; at either end a click changes and redraws nothing.
    if (m_keyboard && m_keyboard->m_firstOctave > 0) {
        m_keyboard->SetFirstOctave(m_keyboard->m_firstOctave - 1);
        RedrawKeyboard();
    }
}

void CZelBankPage::OnOctaveUp() {
    if (m_keyboard && m_keyboard->m_firstOctave < 7) {
        m_keyboard->SetFirstOctave(m_keyboard->m_firstOctave + 1);
        RedrawKeyboard();
    }
}

void CZelBankPage::OnLButtonDown(UINT flags, CPoint point) {
    if (m_keyboard && m_keyboard->Mouse(m_hWnd, point.x, point.y, WM_LBUTTONDOWN)) {
        // With the capture set, the release reaches this page even outside its window; otherwise a
        // key could stay pressed.
        SetCapture();
        m_tracking = TRUE;
    }
    CZelPropertyPage::OnLButtonDown(flags, point);
}

void CZelBankPage::OnLButtonDblClk(UINT flags, CPoint point) {
    // The second press of a quick pair arrives as a double click instead of a button-down, so it
    // is passed on as a press to let fast repeats play.
    if (m_keyboard && m_keyboard->Mouse(m_hWnd, point.x, point.y, WM_LBUTTONDOWN)) {
        SetCapture();
        m_tracking = TRUE;
    }
    CZelPropertyPage::OnLButtonDblClk(flags, point);
}

void CZelBankPage::OnMouseMove(UINT flags, CPoint point) {
    if (m_tracking && m_keyboard) m_keyboard->Mouse(m_hWnd, point.x, point.y, WM_MOUSEMOVE);
    CZelPropertyPage::OnMouseMove(flags, point);
}

void CZelBankPage::OnLButtonUp(UINT flags, CPoint point) {
    // The release goes to the keyboard only if the press began on it, and before tracking ends.
    if (m_tracking && m_keyboard) m_keyboard->Mouse(m_hWnd, point.x, point.y, WM_LBUTTONUP);
    if (m_tracking) ReleaseCapture();
    m_tracking = FALSE;
    CZelPropertyPage::OnLButtonUp(flags, point);
}

// Reads a number field as the C library reads it; an empty field is 0.
static int FieldNumber(CWnd* page, UINT id) {
    // At most nine characters are read, so the number always fits an int.
    char text[10] = {};
    page->GetDlgItemText(id, text, sizeof text);
    return atoi(text);
}

void CZelBankPage::OnChannelChange() {
    if (!m_keyboard) return;  // the up-down writes its number before the page has started
    int value = FieldNumber(this, IDC_CHANNEL);
    if (value >= 1 && value <= 16) {
        m_midiChannel =
            static_cast<int>(SendDlgItemMessage(IDC_CHANNEL_SPIN, UDM_GETPOS32, 0, 0)) - 1;
    } else {
        // An empty field counts as 0 and becomes 1, and 20 becomes 16. Writing the number back can
        // call this handler again, now with a value in range.
        value = std::clamp(value, 1, 16);
        m_midiChannel = value - 1;
        SendDlgItemMessage(IDC_CHANNEL_SPIN, UDM_SETPOS32, 0, value);
    }
    CZelEditDlg* hub = Hub();
    m_keyboard->SetChannel(m_midiChannel);
    if (hub->m_program) hub->m_program->m_channel = static_cast<DWORD>(m_midiChannel);
    // This call counts channels from 1, while the keyboard, the program object and the program
    // change count from 0.
    ZelcomSetRechannelizeChannel(static_cast<DWORD>(m_midiChannel + 1));
    std::vector<int> lines;
    // The selected synth program is sent again because a program change applies to one channel,
    // and the new one may be set to another program.
    if (SelectedLines(0, lines) > 0)
        ZelcomSendProgramChange(hub->m_synthId, static_cast<DWORD>(m_midiChannel),
                                static_cast<DWORD>(lines.front()));
}

void CZelBankPage::OnVelocityChange() {
    if (!m_keyboard) return;
    int value = FieldNumber(this, IDC_VELOCITY);
    // Unlike the channel, an empty field is in range here and gives velocity 0; 200 is cut to 127
    // and written back.
    if (value >= 0 && value <= 127) {
        m_velocity = static_cast<int>(SendDlgItemMessage(IDC_VELOCITY_SPIN, UDM_GETPOS32, 0, 0));
    } else {
        m_velocity = std::clamp(value, 0, 127);
        SendDlgItemMessage(IDC_VELOCITY_SPIN, UDM_SETPOS32, 0, m_velocity);
    }
    m_keyboard->SetVelocity(m_velocity);
}

// ---- Gauges, effects, help ------------------------------------------------------------------

void CZelBankPage::UpdateMemoryGauges() {
    CZelEditDlg* hub = Hub();
    if (!hub || !m_hWnd) return;
    // Without a synth these stay 0, so both gauges and both texts show nothing free.
    DWORD totalPatch = 0, second = 0, freePatch = 0, freeSample = 0;
    if (hub->m_synthCount > 0) {
        ZelcomReportConfiguration(hub->m_synthId, &totalPatch, &second);
        ZelcomReportFreeMemory(hub->m_synthId, &freePatch, &freeSample);
    }
    int patchPercent = 0, samplePercent = 0;
    // The gauges show the free share, not the used one: 256 free of 1024 gives 25. A total of 0 is
    // handled apart to avoid dividing by it, and fractions are cut off, so 99.9 shows as 99.
    if (totalPatch == 0)
        freePatch = 0;
    else
        patchPercent = static_cast<int>(static_cast<double>(freePatch) / totalPatch * 100.0);
    if (hub->m_sampleMemory == 0)
        freeSample = 0;
    else
        samplePercent =
            static_cast<int>(static_cast<double>(freeSample) / hub->m_sampleMemory * 100.0);
    char text[32];
    FormatMemorySize(text, freePatch);
    SetDlgItemText(IDC_PATCH_FREE, text);
    FormatMemorySize(text, freeSample);
    SetDlgItemText(IDC_SAMPLE_FREE, text);
    SendDlgItemMessage(IDC_PATCH_GAUGE, PBM_SETPOS, static_cast<WPARAM>(patchPercent), 0);
    SendDlgItemMessage(IDC_SAMPLE_GAUGE, PBM_SETPOS, static_cast<WPARAM>(samplePercent), 0);
}

void CZelBankPage::OnEffectsSynth1() {
    ShowEffectsDialog(this, Text(IDS_EFFECTS_CAPTION));
}

void CZelBankPage::OnEffectsSynth2() {
    ShowDaughterFxDialog(this);
}

void CZelBankPage::OnHelpCommand() {
    EditorHelp(HELP_CONTEXT, 0);
}
