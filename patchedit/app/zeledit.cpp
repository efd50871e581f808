/*
 * Runs the patch editor's main window over the synthesizer library. InitInstance builds the
 * dialog; its OnInitDialog starts the library, applies the saved settings, creates the shared
 * models and puts the four-page sheet inside; LoadStartupBank then fills the synthesizer bank.
 * After that the library reports back through registered messages, while menu choices and
 * activation lead to SelectSynth, the status line and the Bank page's lists. State meant for all
 * pages sits in the dialog and is reached through ZelEditApp(). Because messages can be handled
 * during long library calls, the flags m_starting, m_quit and m_closing tell the start-up code and
 * the handlers how far the editor has come.
 */
#include "zeledit.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "bankpage.h"
#include "bankpagehelpers.h"
#include "ctlhost.h"
#include "bankpagerc.h"
#include "commands.h"
#include "commandsrc.h"
#include "helpers.h"
#include "keymappage.h"
#include "layerpage.h"
#include "patchpage.h"
#include "keymap.h"
#include "program.h"
#include "samplehdr.h"
#include "settings.h"
#include "zeleditrc.h"

namespace {
// Empty until ApplySavedSynthSettings has run for the first time.
char g_zelcomIniPath[MAX_PATH] = {};
// StartSynthApi may raise this; it must do so before the sample header object is built, which
// takes the limit in its constructor.
UINT g_sampleSlotLimit = 512;
// The API's messages, registered as the application starts, before any window exists; the
// handlers' map entries read the numbers through these variables.
UINT g_statusMessage = 0;
UINT g_progressMessage = 0;
UINT g_updateRamMessage = 0;

// The editor's resources live in this library, not in the program that loads it.
using bankpage::EditorResources;
using bankpage::Text;

// Pads `text` with blanks to `width` characters; a longer text stays as it is.
CStringA Padded(const CStringA& text, int width) {
    CStringA out = text;
    while (out.GetLength() < width) out += ' ';
    return out;
}

// The key is down, as the keyboard state has it now.
bool KeyDown(int key) {
    // The top bit of GetKeyState's result is the pressed state; the lowest bit is the toggle state
    // and is masked out.
    return (GetKeyState(key) & 0x8000) != 0;
}

}  // namespace

const char* ZelcomIniPath() {
    return g_zelcomIniPath;
}
UINT SampleSlotLimit() {
    return g_sampleSlotLimit;
}

CZelEditApp* ZelEditApp() {
    // The cast is unchecked, so the program that hosts the editor must have a CZelEditApp as its
    // one application object.
    return static_cast<CZelEditApp*>(AfxGetApp());
}

// ---- Sheet and pages --------------------------------------------------------------------------

CZelPropSheet::CZelPropSheet(CWnd* parent) : CPropertySheet(IDS_SHEET_CAPTION, parent) {
    // The order of the AddPage calls fixes the page indexes: Bank 0, Patch 1, Layer 2, Keymap 3.
    // Callers that activate a page by number depend on it, and page 0 is the one shown first.
    m_bankPage = new CZelBankPage;
    AddPage(m_bankPage);
    m_patchPage = new CZelPatchPage;
    AddPage(m_patchPage);
    m_layerPage = new CZelLayerPage;
    AddPage(m_layerPage);
    m_keymapPage = new CZelKeymapPage;
    AddPage(m_keymapPage);
}

CZelPropSheet::~CZelPropSheet() {
    // A window still open here is destroyed while this class's override can still run; once the
    // base destructor has begun, the call would no longer reach it.
    if (m_hWnd) DestroyWindow();
    DeletePages();
}

// Removes and deletes each page that is still there, clearing its field as it goes, so that a
// second pass finds nothing to delete.
void CZelPropSheet::DeletePages() {
    // Addresses of the fields, so that the loop can clear them. The casts hold as long as
    // CPropertyPage is at the very start of each page object; a page class that puts another base
    // in front of it would break them.
    CPropertyPage** fields[] = {reinterpret_cast<CPropertyPage**>(&m_bankPage),
                                reinterpret_cast<CPropertyPage**>(&m_patchPage),
                                reinterpret_cast<CPropertyPage**>(&m_layerPage),
                                reinterpret_cast<CPropertyPage**>(&m_keymapPage)};
    for (CPropertyPage** field : fields) {
        if (!*field) continue;
        CPropertyPage* page = *field;
        *field = nullptr;
        // The sheet keeps its own list of page pointers, so a page leaves that list before it is
        // deleted. Its field is null by this time, so code that tests the field, as
        // UpdateStatusLine does, finds no page while the removal is under way.
        if (GetPageIndex(page) >= 0) RemovePage(page);
        delete page;
    }
}

BOOL CZelPropSheet::DestroyWindow() {
    // The pages go first, while the sheet's window still exists to take them out of its tabs. The
    // destructor calls DeletePages again, which then finds null fields.
    DeletePages();
    return CPropertySheet::DestroyWindow();
}

BOOL CZelPropSheet::OnInitDialog() {
    // Dialog navigation of the main dialog (Tab, arrows, mnemonics) enters the current page.
    ModifyStyleEx(0, WS_EX_CONTROLPARENT);
    return CPropertySheet::OnInitDialog();
}

// ---- Main dialog ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CZelEditDlg, CDialog)
ON_REGISTERED_MESSAGE(g_statusMessage, OnZelcomStatus)
ON_REGISTERED_MESSAGE(g_progressMessage, OnZelcomProgress)
ON_REGISTERED_MESSAGE(g_updateRamMessage, OnZelcomUpdateRam)
ON_WM_ACTIVATEAPP()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_MENUSELECT()
ON_COMMAND(ID_EXIT, OnExit)
ON_COMMAND(ID_OPEN_BANK, OnOpenBank)
ON_COMMAND(ID_SAVE_BANK, OnSaveBank)
ON_COMMAND(ID_AUDITION, OnAudition)
ON_COMMAND(ID_TUNING, OnTuning)
ON_COMMAND(ID_PREFERENCES, OnPreferences)
ON_COMMAND(ID_ABOUT, OnAbout)
ON_COMMAND(ID_GET_SYNTH_STATE, OnGetSynthState)
ON_COMMAND(ID_REFRESH_WAVES, OnRefreshWaves)
ON_COMMAND(ID_QUIET_SYNTH, OnQuietSynth)
ON_COMMAND(ID_HELP_CONTENTS, OnHelpContents)
ON_COMMAND(ID_EDITOR_HELP, OnContextHelp)
ON_COMMAND_RANGE(ID_SHOW_KEYMAP, ID_SHOW_SAMPLEHDR, OnShowData)
ON_COMMAND_RANGE(ID_SHOW_PATCH, ID_SHOW_PATCH, OnShowData)
ON_COMMAND_RANGE(ID_RENAME_PATCH, ID_RENAME_SAMPLEHDR, OnRename)
ON_COMMAND(ID_QUICK_SAMPLE, OnQuickSampleLoad)
ON_COMMAND(ID_LOAD_WAV_FILE, OnLoadWavFile)
ON_COMMAND(ID_SYSEX_DUMP, OnSysExDump)
ON_COMMAND_RANGE(ID_COPY_LAYER_TO, ID_COPY_LAYER_FROM, OnCopyLayer)
ON_COMMAND_RANGE(ID_NOTES_IN_ROOTKEY, ID_LIMIT_SAMPLE_RANGE, OnKeymapOption)
ON_WM_INITMENUPOPUP()
END_MESSAGE_MAP()

CZelEditDlg::CZelEditDlg() : CDialog(IDD_ZELEDIT_DIALOG) {
    m_icon = LoadIconA(EditorResources(), MAKEINTRESOURCEA(150));
}

CZelEditDlg::~CZelEditDlg() {
    // The dialog owns the sheet and the three models. The sheet is deleted first so that no page
    // outlives the model objects it shows.
    delete m_sheet;
    m_sheet = nullptr;
    delete m_program;
    delete m_keymap;
    delete m_sampleHdr;
    m_synthMenu.DestroyMenu();
}

// Each step uses what the one before it left: the saved settings need the synthesizer id and
// firmware version, the sample header needs the slot limit, and the sheet's pages find the models
// through this dialog.
BOOL CZelEditDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (m_icon) {
        SetIcon(m_icon, TRUE);
        SetIcon(m_icon, FALSE);
    }
    if (!StartSynthApi()) {
        // Returning FALSE from here just tells Windows not to set the focus; Create still
        // succeeds. m_quit carries the failure to InitInstance, which tests it after Create.
        ZelEditApp()->m_quit = true;
        return FALSE;
    }
    ApplySavedSynthSettings();
    m_program = new CZelProgram(0);
    m_keymap = new CZelKeymap;
    m_sampleHdr = new CZelSampleHdr(g_sampleSlotLimit);
    m_currentLayer = 0;
    // The callback looks the dialog up at each call instead of capturing `this`. QuitEditor clears
    // m_mainDialog, so a refresh that comes after it does nothing.
    SetStatusRefresh([] {
        if (CZelEditApp* app = ZelEditApp(); app && app->m_mainDialog)
            app->m_mainDialog->UpdateStatusLine();
    });

    m_sheet = new CZelPropSheet(this);
    if (!m_sheet->Create(this, WS_CHILD)) {
        delete m_sheet;
        m_sheet = nullptr;
        ZelEditApp()->m_quit = true;
        return FALSE;
    }
    // The sheet's own margin is pulled back into the dialog's corner: -6/8 and -7/16 of the
    // dialog base units, each rounded half up.
    LONG units = GetDialogBaseUnits();
    // With base units of 8 by 16 this gives x = -6 and y = -7.
    double x = -6.0 * LOWORD(units) / 8.0, y = -7.0 * HIWORD(units) / 16.0;
    m_sheet->SetWindowPos(nullptr, static_cast<int>(RoundHalfUp(x)),
                          static_cast<int>(RoundHalfUp(y)), 0, 0,
                          SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_sheet->ShowWindow(SW_SHOW);
    FitAroundSheet();
    // The model's MIDI channel starts out as the one the Bank page has after its creation.
    if (m_sheet->m_bankPage)
        m_program->m_channel = static_cast<DWORD>(m_sheet->m_bankPage->m_midiChannel);
    // From here on OnActivateApp does its work; activations that arrived during start-up were
    // ignored, as the models and pages were not complete.
    m_starting = 0;
    return TRUE;
}

// The sheet is as large as its largest page, which the template does not know: the status line
// and the progress bar go right below the sheet, keeping the template's margin and widths, and
// the dialog's client area grows or shrinks to hold the sheet and the bottom line. The sheet's
// left margin was pulled back into the corner; the same amount comes off its right margin.
void CZelEditDlg::FitAroundSheet() {
    // The status line's left edge in the template supplies the margin used on every side.
    CWnd* status = GetDlgItem(IDC_STATUS);
    CWnd* progress = GetDlgItem(IDC_PROGRESS);
    if (!m_sheet || !m_sheet->m_hWnd || !status || !progress) return;
    CRect sheet, line, bar;
    m_sheet->GetWindowRect(&sheet);
    ScreenToClient(&sheet);
    status->GetWindowRect(&line);
    ScreenToClient(&line);
    progress->GetWindowRect(&bar);
    ScreenToClient(&bar);
    const int margin = line.left;
    // sheet.left is negative after the pull into the corner, so adding it trims the right side.
    // With left = -6 and right = 494 the client width becomes 488.
    const int width = sheet.right + sheet.left;
    const int top = sheet.bottom + margin;
    const int barLeft = width - margin - bar.Width();
    progress->SetWindowPos(nullptr, barLeft, top, bar.Width(), bar.Height(),
                           SWP_NOZORDER | SWP_NOACTIVATE);
    // The width leaves one margin on the left and one before the bar. With a margin of 7, a width
    // of 488 and a bar 100 wide, barLeft is 381 and the line is 367 wide, ending at 374.
    status->SetWindowPos(nullptr, margin, top, barLeft - 2 * margin, line.Height(),
                         SWP_NOZORDER | SWP_NOACTIVATE);
    CRect window, client;
    GetWindowRect(&window);
    GetClientRect(&client);
    // Window size minus client size is what the frame, caption and menu take up; adding it turns
    // the wanted client size into a window size.
    SetWindowPos(nullptr, 0, 0, window.Width() - client.Width() + width,
                 window.Height() - client.Height() + top + line.Height() + margin,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Starts the library, opens synthesizer 0 and reads its version and memory figures. False ends the
// start-up.
bool CZelEditDlg::StartSynthApi() {
    m_ownWindow = m_hWnd;
    m_synthId = 0;
    m_scratchId = 0;
    ZelcomInitialize();
    ZelcomSetOwner(static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(GetCurrentProcess())), m_hWnd);
    m_midiOut = ZelcomInitializeSynth(m_synthId, 0);
    if (!m_midiOut) {
        MessageBox(Text(IDS_FE1), Text(IDS_FATAL_CAPTION), MB_ICONSTOP);
        // With Ctrl or the right Shift key held, the editor opens without a synthesizer.
        // m_synthCount = 0 marks this state: OnActivateApp then skips the bank sync and
        // LoadStartupBank has no synthesizer to query.
        if (KeyDown(VK_CONTROL) || KeyDown(VK_RSHIFT)) {
            m_synthCount = 0;
            return true;
        }
        return false;
    }
    m_synthCount = ZelcomGetMainSynthCount();
    // The selection submenu exists just for two or more synthesizers; SelectSynth makes the same
    // test before it touches the check marks.
    if (m_synthCount > 1) {
        m_synthMenu.CreatePopupMenu();
        for (DWORD i = 0; i < m_synthCount; ++i) {
            char name[40];
            memset(name, 0, sizeof name);
            ZelcomGetSynthName(i, name);
            name[sizeof name - 1] = '\0';
            // The command id encodes the synthesizer's index, which OnMenuSelect gets back by
            // subtracting ID_SELECT_SYNTH_FIRST.
            m_synthMenu.AppendMenu(MF_STRING, ID_SELECT_SYNTH_FIRST + i, name);
        }
        if (CMenu* menu = GetMenu())
            ::InsertMenuA(menu->m_hMenu, ID_AUDITION, MF_BYCOMMAND | MF_POPUP,
                          reinterpret_cast<UINT_PTR>(m_synthMenu.m_hMenu), "Select");
    }
    // The index equals m_synthId, so this call sets the check mark and the audition output and
    // returns before initialising anything again.
    SelectSynth(m_synthId);
    m_version = ZelcomReportVersionInfo(m_synthId);
    DWORD first = 0, second = 0;
    ZelcomReportConfiguration(m_synthId, &first, &second);
    if (first > 100000) g_sampleSlotLimit = 1024;
    DWORD freePatch = 0, freeSample = 0;
    ZelcomReportFreeMemory(m_synthId, &freePatch, &freeSample);
    // Firmware below 0x0103 takes the free sample memory as the size; later firmware takes the
    // second configuration value. 0xFFFFFFFF in either figure brings up a warning, but the editor
    // goes on.
    m_sampleMemory = m_version.Firmware < 0x0103 ? freeSample : second;
    if (freeSample == 0xFFFFFFFF || m_sampleMemory == 0xFFFFFFFF)
        MessageBox(Text(IDS_MEMORY_ERROR), Text(IDS_WARNING_CAPTION), MB_ICONEXCLAMATION);
    return true;
}

// Runs at start-up and after each change of synthesizer. It reads settings by the name of
// synthesizer m_synthId, so that field must be set before the call.
void CZelEditDlg::ApplySavedSynthSettings() {
    char windows[MAX_PATH] = {};
    UINT length = GetWindowsDirectoryA(windows, sizeof windows);
    CStringA ini = CStringA(windows) + (length > 3 ? "\\" : "") + "zelcom.ini";
    lstrcpynA(g_zelcomIniPath, ini, sizeof g_zelcomIniPath);

    m_auditionEnabled = EditorProfileInt("Audition", "AuditionEnabled", 1);
    CStringA none = Text(IDS_NONE);
    CStringA device = EditorProfileString("Audition", "AuditionDevice", none).Left(34);
    // Device 0 stays selected when neither search below finds a match.
    m_auditionInput = 0;
    UINT devices = midiInGetNumDevs();
    if (device != none) {
        // The search runs through to the end, so among devices of the same name the last one is
        // taken.
        for (UINT i = 0; i < devices; ++i) {
            MIDIINCAPSA caps{};
            if (midiInGetDevCapsA(i, &caps, sizeof caps) == MMSYSERR_NOERROR &&
                device == caps.szPname)
                m_auditionInput = i;
        }
    } else {
        OSVERSIONINFOA os{};
        os.dwOSVersionInfoSize = sizeof os;
        GetVersionExA(&os);
        // With no device configured, one is looked for by its driver's manufacturer id, which is a
        // different one on the NT platform.
        WORD maker = os.dwPlatformId == VER_PLATFORM_WIN32_NT ? 0x1E : 0x15;
        for (UINT i = 0; i < devices; ++i) {
            MIDIINCAPSA caps{};
            if (midiInGetDevCapsA(i, &caps, sizeof caps) != MMSYSERR_NOERROR || caps.wMid != maker)
                continue;
            // The capabilities are fetched again with a larger size into raw bytes. Offset 40 lies
            // right behind the 32-character name (2 + 2 + 4 + 32 = 40), and the two bytes there
            // form a little-endian word. The first device where it is 1 is used.
            BYTE record[52] = {};
            midiInGetDevCapsA(i, reinterpret_cast<MIDIINCAPSA*>(record), sizeof record);
            if ((record[40] | record[41] << 8) == 1) {
                m_auditionInput = i;
                break;
            }
        }
    }
    ZelcomSelectAuditionInput(m_auditionInput);
    ZelcomEnableAudition(m_auditionEnabled);

    // The synthesizer's name is the section name in zelcom.ini, so each differently named
    // synthesizer keeps its own presets, levels and tunings.
    char section[40] = {};
    ZelcomGetSynthName(m_synthId, section);
    section[sizeof section - 1] = '\0';
    int reverb = ReadPrivateInt(section, "Reverb Preset", 1, g_zelcomIniPath);
    int chorus = ReadPrivateInt(section, "Chorus Preset", 1, g_zelcomIniPath);
    int daughter = ReadPrivateInt(section, "Daughterboard FX Preset", 0, g_zelcomIniPath);
    if (m_version.Firmware >= 0x0104) {
        ZelcomSetReverbPreset(m_synthId, static_cast<DWORD>(reverb));
        ZelcomSetChorusPreset(m_synthId, static_cast<DWORD>(chorus));
        ZelcomSetDaughterboardFXPreset(m_synthId, static_cast<DWORD>(daughter));
    }
    // Keys count from 1 and channels from 0: "Reverb Level1" and "Tuning1" belong to channel 0,
    // "Reverb Level16" to channel 15. A missing key gives reverb 35, chorus 0 and tuning 0.
    for (int n = 1; n <= 16; ++n) {
        char key[32];
        snprintf(key, sizeof key, "Reverb Level%d", n);
        int level = ReadPrivateInt(section, key, 35, g_zelcomIniPath);
        snprintf(key, sizeof key, "Chorus Level%d", n);
        int chorusLevel = ReadPrivateInt(section, key, 0, g_zelcomIniPath);
        ZelcomSetReverbLevel(m_synthId, static_cast<DWORD>(n - 1), static_cast<DWORD>(level));
        ZelcomSetChorusLevel(m_synthId, static_cast<DWORD>(n - 1), static_cast<DWORD>(chorusLevel));
        snprintf(key, sizeof key, "Tuning%d", n);
        ZelcomSetTuning(m_synthId, static_cast<DWORD>(n - 1),
                        ReadPrivateInt(section, key, 0, g_zelcomIniPath));
    }
    CStringA folder = EditorProfileString("Paths", "Patches", "");
    lstrcpynA(m_bankFolder, folder, sizeof m_bankFolder);
}

// True means that another synthesizer is now in use. False covers both the index already in use
// and a synthesizer that could not be initialised.
bool CZelEditDlg::SelectSynth(DWORD index) {
    if (m_synthCount > 1)
        for (DWORD i = 0; i < m_synthCount; ++i)
            m_synthMenu.CheckMenuItem(i, MF_BYPOSITION | (i == index ? MF_CHECKED : MF_UNCHECKED));
    ZelcomSelectAuditionOutput(index);
    if (index == m_synthId) return false;
    HMIDIOUT out = ZelcomInitializeSynth(index, 0);
    if (!out) return false;
    // Stored after a successful initialisation, so a refusal leaves the handle and id of the
    // synthesizer in use. Both must be set before the settings are applied, which are read and
    // sent by m_synthId.
    m_midiOut = out;
    m_synthId = index;
    ApplySavedSynthSettings();
    if (m_sheet && m_sheet->m_bankPage && m_sheet->m_bankPage->m_hWnd) {
        m_sheet->m_bankPage->UpdateMemoryGauges();
        m_sheet->m_bankPage->RefreshSynthSide();
    }
    m_version = ZelcomReportVersionInfo(index);
    return true;
}

void CZelEditDlg::UpdateStatusLine() {
    CStringA none = Text(IDS_NONE);
    CStringA bank = none, patch = none;
    CZelBankPage* page = m_sheet ? m_sheet->m_bankPage : nullptr;
    if (page && page->m_hWnd) {
        // Side 0 is the synthesizer bank, which shows the internal bank's text while it has no
        // name; an unnamed scratch bank shows as none.
        if (page->m_currentSide == 0)
            bank = page->m_synthBankName[0] ? CStringA(page->m_synthBankName) : Text(IDS_INTERNAL);
        else
            bank = page->m_scratchBankName[0] ? CStringA(page->m_scratchBankName) : none;
        char text[25] = {};
        page->CurrentProgramText(text, sizeof text);
        patch = text;
    }
    CStringA layer;
    // Layers are stored from 0 and shown from 1; a negative number means no layer.
    if (m_currentLayer < 0)
        layer = none;
    else
        layer.Format("%d", m_currentLayer + 1);
    CStringA line = " " + Padded(Text(IDS_BANK_LABEL) + bank, 30) +
                    Padded(Text(IDS_PATCH_LABEL) + patch, 30) + Text(IDS_LAYER_LABEL) + ": " +
                    layer;
    // Every page activation and refresh asks for the line: a line that reads so already is not
    // set (and repainted) again.
    CString shown;
    GetDlgItemText(IDC_STATUS, shown);
    if (shown != line.GetString()) SetDlgItemText(IDC_STATUS, line);
    // Done even when the text stayed the same: OnZelcomProgress ignores 100 and above, so after an
    // operation the bar still stands at its last lower value until it is cleared here.
    SendDlgItemMessage(IDC_PROGRESS, PBM_SETPOS, 0, 0);
}

void CZelEditDlg::ShowResultError(DWORD code) {
    UINT string;
    // The low word alone selects the message. 0x00010000 counts as success and shows nothing;
    // 0x00020070 has the low word 112 and shows string 112.
    switch (code & 0xFFFF) {
        case 0:
            return;
        case 2:
            string = IDS_NO_MEMORY;
            break;
        case 5:
            string = IDS_NO_SAMPLE_SLOT;
            break;
        case 8:
        case 140:
            string = IDS_SAMPLE_RAM;
            break;
        case 111:
        case 112:
        case 113:
        case 114:
        case 115:
        case 116:
        case 117:
        case 118:
            // For these codes the result number is itself the id of the string resource.
            string = code & 0xFFFF;
            break;
        case 138:
            string = IDS_SEND_ERROR;
            break;
        case 139:
            string = IDS_PATCH_RAM;
            break;
        default:
            string = IDS_UNKNOWN_ERROR;
            break;
    }
    MessageBox(Text(string), Text(IDS_ERROR_CAPTION), MB_ICONEXCLAMATION);
}

// Ends the editor and deletes this dialog, so a caller must not touch the object afterwards.
void CZelEditDlg::QuitEditor() {
    CZelEditApp* app = ZelEditApp();
    // Set before the library is halted: a bank read that LoadStartupBank is still waiting for may
    // return after this, and the flag is how it learns that the dialog is gone.
    app->m_closing = true;
    ZelcomHaltAllProcesses();
    PostQuitMessage(0);
    DestroyWindow();
    // Cleared before the deletion, so that the status callback and the help command, which test
    // m_mainDialog, don't reach a deleted object.
    app->m_mainDialog = nullptr;
    app->m_pMainWnd = nullptr;
    delete this;
}

LRESULT CZelEditDlg::OnZelcomStatus(WPARAM, LPARAM lParam) {
    CStringA text = " ";
    // lParam is a pointer to an ANSI string, copied before the handler returns; null blanks the
    // line.
    if (lParam) text += reinterpret_cast<LPCSTR>(lParam);
    SetDlgItemText(IDC_STATUS, text);
    return 0;
}

LRESULT CZelEditDlg::OnZelcomProgress(WPARAM wParam, LPARAM) {
    // 99 still moves the bar, 100 does not; UpdateStatusLine sets it back to 0.
    if (wParam < 100) SendDlgItemMessage(IDC_PROGRESS, PBM_SETPOS, wParam, 0);
    return 0;
}

LRESULT CZelEditDlg::OnZelcomUpdateRam(WPARAM, LPARAM) {
    if (m_sheet && m_sheet->m_bankPage && m_sheet->m_bankPage->m_hWnd)
        m_sheet->m_bankPage->UpdateMemoryGauges();
    return 0;
}

void CZelEditDlg::OnActivateApp(BOOL active, DWORD thread) {
    if (m_starting || !active) return;
    // Claims the library for this window again each time the editor comes to the front.
    ZelcomSetOwner(static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(GetCurrentProcess())), m_hWnd);
    // A nonzero result from the sync is taken as a sign that the bank display is out of date, so
    // the status line and both lists are filled again.
    if (m_synthCount != 0 && ZelcomSyncSynthBankData(m_synthId) != 0) {
        UpdateStatusLine();
        RefreshBankLists();
    }
    // Windows sends WM_ACTIVATEAPP to top-level windows, so a page that wants it gets it by this
    // forwarding. The handle may be stale, hence the IsWindow test.
    if (m_lastPageWindow && ::IsWindow(m_lastPageWindow))
        ::SendMessageA(m_lastPageWindow, WM_ACTIVATEAPP, static_cast<WPARAM>(active),
                       static_cast<LPARAM>(thread));
}

void CZelEditDlg::OnMenuSelect(UINT item, UINT flags, HMENU menu) {
    // Flags of 0xFFFF with a null menu mean that the menu has closed. The synthesizer items have
    // no entry in the message map: the item highlighted last, remembered by the earlier calls, is
    // acted on here.
    if (flags == 0xFFFF && menu == nullptr) {
        m_helpContext = 0;
        UINT last = m_lastMenuItem;
        // Cleared before SelectSynth, so one choice is not acted on twice.
        m_lastMenuItem = 0;
        if (last >= ID_SELECT_SYNTH_FIRST && last <= ID_SELECT_SYNTH_LAST)
            SelectSynth(last - ID_SELECT_SYNTH_FIRST);
        return;
    }
    m_lastMenuItem = item;
}

void CZelEditDlg::RefreshBankLists() {
    CZelBankPage* page = m_sheet ? m_sheet->m_bankPage : nullptr;
    if (!page || !page->m_hWnd) return;
    page->FillProgramList(0, IDC_SYNTH_LIST, TRUE);
    page->FillProgramList(1, IDC_SCRATCH_LIST, TRUE);
}

void CZelEditDlg::OnClose() {
    // The default handling of WM_CLOSE in a dialog ends in OnCancel, which is empty here so that
    // Esc does not close the editor; closing therefore goes the same way as the Exit command.
    OnExit();
}

void CZelEditDlg::OnDestroy() {
    WritePrivateProfileStringA("ZELCOM", "WAIT", "0", g_zelcomIniPath);
    CDialog::OnDestroy();
    ::WinHelpA(m_hWnd, nullptr, HELP_QUIT, 0);
}

// ---- Application ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CZelEditApp, CWinApp)
ON_COMMAND(ID_HELP, OnEditorHelp)
END_MESSAGE_MAP()

CZelEditApp::CZelEditApp() = default;

void CZelEditApp::OnEditorHelp() {
    EditorHelp(HELP_CONTEXT, m_mainDialog ? m_mainDialog->m_helpContext : 0);
}

// Returning FALSE ends the program, though the framework still calls ExitInstance.
BOOL CZelEditApp::InitInstance() {
    g_statusMessage = RegisterWindowMessageA("Zelcom Status Message");
    g_progressMessage = RegisterWindowMessageA("Zelcom Progress Message");
    g_updateRamMessage = RegisterWindowMessageA("Zelcom Update RAM Message");
    Enable3dControls();
    // Must come before the first text or dialog template is loaded, since the framework looks for
    // them in the module set here.
    AfxSetResourceHandle(EditorResources());
    m_quit = false;
    m_closing = false;
    m_controlLibrary = LoadLibraryA("QCTL32.DLL");
    if (!m_controlLibrary) {
        CStringA text = Text(IDS_FE3_HEAD) + "QCTL32.DLL" + Text(IDS_FE3_TAIL);
        ::MessageBoxA(nullptr, text, Text(IDS_FATAL_CAPTION), MB_ICONSTOP);
        return FALSE;
    }
    m_mainDialog = new CZelEditDlg;
    m_pMainWnd = m_mainDialog;

    // The profile lies beside the program file: C:\EDIT\HOST.EXE gives C:\EDIT plus the ini name.
    // It has to be set before Create, because OnInitDialog already reads profile values.
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    if (char* slash = strrchr(path, '\\')) *slash = '\0';
    CStringA profile = CStringA(path) + "\\" + Text(IDS_INI_NAME);
    lstrcpynA(m_profilePath, profile, sizeof m_profilePath);
    // The framework's default profile name gives way to the buffer; it is freed as the
    // framework frees the strings it gave the application.
    if (m_pszProfileName && m_pszProfileName != m_profilePath)
        free(const_cast<char*>(m_pszProfileName));
    m_pszProfileName = m_profilePath;

    if (!m_mainDialog->Create(IDD_ZELEDIT_DIALOG)) return FALSE;
    m_accelerators = LoadAcceleratorsA(EditorResources(), MAKEINTRESOURCEA(IDR_ZELEDIT_ACCEL));
    // Create can succeed although OnInitDialog gave up, so the flag is tested separately.
    if (m_quit) return FALSE;
    m_mainDialog->ShowWindow(SW_SHOW);
    // Painted before the bank is read, which takes a while on a full bank.
    ::RedrawWindow(m_mainDialog->m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    LoadStartupBank();
    return TRUE;
}

void CZelEditApp::LoadStartupBank() {
    CWnd* main = m_mainDialog;
    // Messages are still dispatched while the bank is read; disabling the window keeps mouse and
    // keyboard input from starting commands in the middle of it. The earlier state is restored at
    // the end.
    BOOL wasEnabled = main->IsWindowEnabled();
    main->EnableWindow(FALSE);
    // Holding Ctrl skips both ways of reading a bank.
    if (!KeyDown(VK_CONTROL)) {
        CStringA bank;
        CZelBankPage* page = m_mainDialog->m_sheet ? m_mainDialog->m_sheet->m_bankPage : nullptr;
        // A default bank takes precedence: once it is loaded, the synthesizers' own state is not
        // read, even if that setting is on as well.
        if (GetLoadDefaultBank() && page && page->m_hWnd) {
            GetDefaultBank(bank);
            page->LoadBankIntoSynth(bank);
        } else if (GetGetSynthState())
            for (DWORD i = 0; i < m_mainDialog->m_synthCount; ++i) ZelcomGetAllDatabaseInfo(i);
        // QuitEditor may have run during the read and deleted the dialog. The process ends here,
        // because the next line would go through a null m_mainDialog.
        if (m_closing) exit(0);
        m_mainDialog->UpdateStatusLine();
    }
    if (m_closing) exit(0);
    m_mainDialog->RefreshBankLists();
    if (wasEnabled) main->EnableWindow(TRUE);
}

int CZelEditApp::ExitInstance() {
    // Null when InitInstance failed to load the library, as this also runs after a failed start.
    if (m_controlLibrary) FreeLibrary(m_controlLibrary);
    m_controlLibrary = nullptr;
    return CWinApp::ExitInstance();
}

// The framework calls this from its message filter hook, which IsDialogMessage triggers before it
// handles a key. Accelerators thus come ahead of dialog navigation, and TRUE marks the key as used
// up. They are sent to the Bank page's window whichever page is in front, so none work until that
// window exists.
BOOL CZelEditApp::ProcessMessageFilter(int code, LPMSG msg) {
    CZelEditDlg* dialog = m_mainDialog;
    if (dialog && dialog->m_sheet && dialog->m_sheet->m_bankPage &&
        dialog->m_sheet->m_bankPage->m_hWnd && m_accelerators && msg->message >= WM_KEYFIRST &&
        msg->message <= WM_KEYLAST)
        if (TranslateAcceleratorA(dialog->m_sheet->m_bankPage->m_hWnd, m_accelerators, msg))
            return TRUE;
    return CWinApp::ProcessMessageFilter(code, msg);
}
