/*
 * Runs the dialogs for audition input, digital effects, daughterboard effects and tuning. Each one
 * sends a change to the synthesizer library at once, so the user hears it while the dialog is
 * open. The values found at opening are kept aside, and Cancel sends them again. The dialogs reach
 * the current synthesizer through the main dialog, which must exist before they open. They also
 * set its help context while open and reset it to 0 on either way out. Per-synthesizer settings
 * are kept in a profile section named after the device.
 */
#include "effects.h"

#include <stdio.h>

#include "dialogsrc.h"
#include "qctl32.h"
#include "settings.h"
#include "zeleditrc.h"

namespace {

constexpr DWORD kAuditionHelp = 33, kEffectsHelp = 13, kDaughterHelp = 14, kTuningHelp = 34;
// One past the last channel, since channels count from 0 to 15. The level and tuning calls take it
// to mean all channels, and in the tuning box it is also the row of the "all" entry.
constexpr int kAllChannels = 16;

CZelEditDlg* Hub() {
    return ZelEditApp()->m_mainDialog;
}

void SetHelpContext(DWORD context) {
    if (CZelEditDlg* hub = Hub()) hub->m_helpContext = context;
}

// Falls back to synthesizer 0 when there is no main dialog.
DWORD SynthId() {
    CZelEditDlg* hub = Hub();
    return hub ? hub->m_synthId : 0;
}

// The section of zelcom.ini that holds the current synthesizer's settings: its name.
CStringA SynthSection() {
    char name[40] = {};
    ZelcomGetSynthName(SynthId(), name);
    name[sizeof name - 1] = '\0';
    return name;
}

// Joins word and number without a space: "Reverb Level" and 3 give "Reverb Level3". The callers
// count channels from 1 here, although the library calls count from 0.
CStringA ChannelKey(const char* word, int channel) {
    CStringA key;
    key.Format("%s%d", word, channel);
    return key;
}

// The card's own MIDI inputs report the synthesizer's maker; the others belong to the user.
WORD CardMaker() {
    OSVERSIONINFOA os{};
    os.dwOSVersionInfoSize = sizeof os;
    GetVersionExA(&os);
    return os.dwPlatformId == VER_PLATFORM_WIN32_NT ? 0x1E : 0x15;
}

// The strings must have consecutive resource numbers beginning at first. Their order decides the
// row indexes from which the dialogs work out preset numbers, so the combo boxes must not sort.
void FillFromStrings(CWnd* dialog, int list, UINT first, int count) {
    for (int i = 0; i < count; ++i) {
        CStringA text;
        text.LoadString(first + static_cast<UINT>(i));
        dialog->SendDlgItemMessage(list, CB_ADDSTRING, 0,
                                   reinterpret_cast<LPARAM>(text.GetString()));
    }
}

// The answer is CB_ERR, which is -1, when no row is selected, so callers test for a negative
// value.
int Selection(CWnd* dialog, int list) {
    return static_cast<int>(dialog->SendDlgItemMessage(list, CB_GETCURSEL, 0, 0));
}

void ShowHelp(DWORD context) {
    AfxGetApp()->WinHelp(context, HELP_CONTEXT);
}

}  // namespace

// ---- Audition ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(VAuditionDialog, CDialog)
ON_CBN_SELCHANGE(IDC_AUDITION_DEVICE, OnDeviceChange)
ON_BN_CLICKED(IDC_AUDITION_ENABLE, OnEnableClicked)
ON_BN_CLICKED(IDHELP, OnHelpButton)
END_MESSAGE_MAP()

VAuditionDialog::VAuditionDialog(CWnd* parent) : CDialog(IDD_AUDITION, parent) {}

BOOL VAuditionDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    CZelEditDlg* hub = Hub();
    // Both values are remembered for OnCancel, because the handlers below act before the user
    // confirms.
    m_enabledAtOpen = hub->m_auditionEnabled;
    m_inputAtOpen = hub->m_auditionInput;
    CheckDlgButton(IDC_AUDITION_ENABLE, m_enabledAtOpen ? BST_CHECKED : BST_UNCHECKED);

    // The card's own inputs are listed only when the driver marks them as playable by the
    // user (0 or 1 in the extended capability word); every other input is listed.
    WORD maker = CardMaker();
    UINT count = midiInGetNumDevs();
    int selected = 0;
    // The loop stops at 20 listed inputs, so that m_deviceCount stays a valid index into
    // m_devices.
    for (UINT i = 0; i < count && m_deviceCount < 20; ++i) {
        MIDIINCAPSA caps{};
        if (midiInGetDevCapsA(i, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
        if (caps.wMid == maker) {
            // The buffer is larger than MIDIINCAPSA, so a driver can return more than the standard
            // fields. The word is put together from its low and high byte. If the second query
            // fills in nothing, the zeroed buffer gives kind 0 and the input is listed.
            BYTE record[52] = {};
            midiInGetDevCapsA(i, reinterpret_cast<MIDIINCAPSA*>(record), sizeof record);
            WORD kind = static_cast<WORD>(record[40] | record[41] << 8);
            if (kind > 1) continue;
        }
        SendDlgItemMessage(IDC_AUDITION_DEVICE, CB_ADDSTRING, 0,
                           reinterpret_cast<LPARAM>(caps.szPname));
        if (i == hub->m_auditionInput) selected = m_deviceCount;
        // Skipped inputs make rows and device numbers differ, so this array translates between
        // them. If input 1 of three is skipped, rows 0 and 1 stand for devices 0 and 2.
        m_devices[m_deviceCount++] = i;
    }
    if (m_deviceCount > 0) SendDlgItemMessage(IDC_AUDITION_DEVICE, CB_SETCURSEL, selected, 0);
    SetHelpContext(kAuditionHelp);
    return TRUE;
}

// The input is switched for listening at once, but the hub's own record of it changes only in
// OnOK.
void VAuditionDialog::OnDeviceChange() {
    int entry = Selection(this, IDC_AUDITION_DEVICE);
    if (entry >= 0 && entry < m_deviceCount) ZelcomSelectAuditionInput(m_devices[entry]);
}

void VAuditionDialog::OnEnableClicked() {
    DWORD on = IsDlgButtonChecked(IDC_AUDITION_ENABLE) == BST_CHECKED;
    Hub()->m_auditionEnabled = on;
    ZelcomEnableAudition(on);
}

void VAuditionDialog::OnHelpButton() {
    ShowHelp(kAuditionHelp);
}

void VAuditionDialog::OnOK() {
    CZelEditDlg* hub = Hub();
    DWORD on = IsDlgButtonChecked(IDC_AUDITION_ENABLE) == BST_CHECKED;
    hub->m_auditionEnabled = on;
    ZelcomEnableAudition(on);
    int entry = Selection(this, IDC_AUDITION_DEVICE);
    // Without a chosen entry the device is stored as none, which start-up reads as "look for
    // the card's own input".
    CStringA device;
    if (entry >= 0 && entry < m_deviceCount) {
        hub->m_auditionInput = m_devices[entry];
        // A device name has at most 31 characters and a terminator, so it fits. The text is stored
        // instead of the number, which can shift when devices are added or removed.
        char text[64] = {};
        SendDlgItemMessage(IDC_AUDITION_DEVICE, CB_GETLBTEXT, static_cast<WPARAM>(entry),
                           reinterpret_cast<LPARAM>(text));
        device = text;
    } else {
        device.LoadString(IDS_NONE);
    }
    SetHelpContext(0);
    WriteEditorProfileInt("Audition", "AuditionEnabled", on ? 1 : 0);
    WriteEditorProfileString("Audition", "AuditionDevice", device);
    CDialog::OnOK();
}

// The hub's fields and the library are set back together, because the enable handler changes both.
void VAuditionDialog::OnCancel() {
    CZelEditDlg* hub = Hub();
    hub->m_auditionEnabled = m_enabledAtOpen;
    hub->m_auditionInput = m_inputAtOpen;
    ZelcomEnableAudition(m_enabledAtOpen);
    ZelcomSelectAuditionInput(m_inputAtOpen);
    SetHelpContext(0);
    CDialog::OnCancel();
}

// ---- Digital effects --------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(VEffectsDialog, CDialog)
ON_CBN_SELCHANGE(IDC_REVERB_PRESET, OnReverbPreset)
ON_CBN_SELCHANGE(IDC_CHORUS_PRESET, OnChorusPreset)
ON_BN_CLICKED(IDHELP, OnHelpButton)
END_MESSAGE_MAP()

VEffectsDialog::VEffectsDialog(CWnd* parent, LPCSTR caption)
    : CDialog(IDD_EFFECTS, parent), m_caption(caption) {}

BOOL VEffectsDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(m_caption);
    CZelEditDlg* hub = Hub();
    DWORD synth = hub->m_synthId;
    // Reverb and chorus types exist only from firmware 1.04 on.
    m_presetsUsable = hub->m_version.Firmware >= 0x0104;
    CStringA section = SynthSection();
    const char* ini = ZelcomIniPath();
    // Presets count from 1 in the profile and in the library calls, while combo rows count from 0.
    // That is why 1 is taken off for CB_SETCURSEL below and added again in the two preset
    // handlers.
    m_reverbPresetAtOpen = ReadPrivateInt(section, "Reverb Preset", 1, ini);
    m_chorusPresetAtOpen = ReadPrivateInt(section, "Chorus Preset", 1, ini);
    if (m_presetsUsable) {
        ZelcomSetReverbPreset(synth, static_cast<DWORD>(m_reverbPresetAtOpen));
        ZelcomSetChorusPreset(synth, static_cast<DWORD>(m_chorusPresetAtOpen));
    } else {
        // On older firmware the preset boxes are hidden and their labels blanked, but the level
        // knobs stay usable. OnCancel tests the same flag before it sends presets.
        GetDlgItem(IDC_REVERB_PRESET)->ShowWindow(SW_HIDE);
        GetDlgItem(IDC_CHORUS_PRESET)->ShowWindow(SW_HIDE);
        SetDlgItemText(IDC_REVERB_LABEL, " ");
        SetDlgItemText(IDC_CHORUS_LABEL, " ");
    }
    for (int c = 1; c <= 16; ++c) {
        // A channel without a stored level starts at 35 for reverb and 0 for chorus. The levels
        // are also sent to the synthesizer, so that the knobs and the sound agree from the start.
        m_reverbAtOpen[c - 1] = ReadPrivateInt(section, ChannelKey("Reverb Level", c), 35, ini);
        m_chorusAtOpen[c - 1] = ReadPrivateInt(section, ChannelKey("Chorus Level", c), 0, ini);
        ZelcomSetReverbLevel(synth, static_cast<DWORD>(c - 1),
                             static_cast<DWORD>(m_reverbAtOpen[c - 1]));
        ZelcomSetChorusLevel(synth, static_cast<DWORD>(c - 1),
                             static_cast<DWORD>(m_chorusAtOpen[c - 1]));
        m_reverb[c - 1] = m_reverbAtOpen[c - 1];
        m_chorus[c - 1] = m_chorusAtOpen[c - 1];
    }
    FillFromStrings(this, IDC_REVERB_PRESET, IDS_FIRST_REVERB, 9);
    FillFromStrings(this, IDC_CHORUS_PRESET, IDS_FIRST_CHORUS, 8);
    SendDlgItemMessage(IDC_REVERB_PRESET, CB_SETCURSEL,
                       static_cast<WPARAM>(m_reverbPresetAtOpen - 1), 0);
    SendDlgItemMessage(IDC_CHORUS_PRESET, CB_SETCURSEL,
                       static_cast<WPARAM>(m_chorusPresetAtOpen - 1), 0);
    // The knob ids must run without gaps, from the first channel knob through the two master
    // knobs.
    for (UINT id = IDC_FIRST_KNOB; id <= IDC_CHORUS_ALL; ++id)
        SendDlgItemMessage(static_cast<int>(id), KNB_SETRANGE, 0, 127);
    for (int c = 0; c < 16; ++c) {
        // Reverb and chorus knobs alternate: channel index 2 has its reverb knob at offset 4 and
        // its chorus knob at offset 5.
        SendDlgItemMessage(IDC_FIRST_KNOB + 2 * c, KNB_SETPOS, 0, m_reverb[c]);
        SendDlgItemMessage(IDC_FIRST_KNOB + 1 + 2 * c, KNB_SETPOS, 0, m_chorus[c]);
    }
    // The master knobs have no stored value of their own and begin at the levels of the first
    // channel.
    SendDlgItemMessage(IDC_REVERB_ALL, KNB_SETPOS, 0, m_reverb[0]);
    SendDlgItemMessage(IDC_CHORUS_ALL, KNB_SETPOS, 0, m_chorus[0]);
    SetHelpContext(kEffectsHelp);
    return TRUE;
}

// Knob changes are caught here by id range, which spares 34 message map entries. Everything else
// goes on to the base class, which also serves OK, Cancel and the message map.
BOOL VEffectsDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == KNBN_CHANGED && id >= IDC_FIRST_KNOB && id <= IDC_CHORUS_ALL) {
        OnKnob(id);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void VEffectsDialog::OnKnob(UINT id) {
    DWORD synth = SynthId();
    int value = static_cast<int>(SendDlgItemMessage(static_cast<int>(id), KNB_GETPOS, 0, 0));
    if (id == IDC_REVERB_ALL || id == IDC_CHORUS_ALL) {
        bool reverb = id == IDC_REVERB_ALL;
        int* levels = reverb ? m_reverb : m_chorus;
        for (int c = 0; c < 16; ++c) {
            // The channel knobs and the array are brought in line with the master, so that OnOK
            // later saves the levels that are in force.
            SendDlgItemMessage(IDC_FIRST_KNOB + (reverb ? 0 : 1) + 2 * c, KNB_SETPOS, 0, value);
            levels[c] = value;
        }
        // One call sets every channel.
        if (reverb)
            ZelcomSetReverbLevel(synth, kAllChannels, static_cast<DWORD>(value));
        else
            ZelcomSetChorusLevel(synth, kAllChannels, static_cast<DWORD>(value));
        return;
    }
    // Both knobs of a channel share one quotient: offsets 4 and 5 give channel index 2. The parity
    // test below then tells them apart, which needs IDC_FIRST_KNOB to be odd, so renumbering the
    // knobs by an odd step would swap reverb and chorus.
    int channel = static_cast<int>(id - IDC_FIRST_KNOB) / 2;
    if (id % 2 == 1) {
        m_reverb[channel] = value;
        ZelcomSetReverbLevel(synth, static_cast<DWORD>(channel), static_cast<DWORD>(value));
    } else {
        m_chorus[channel] = value;
        ZelcomSetChorusLevel(synth, static_cast<DWORD>(channel), static_cast<DWORD>(value));
    }
}

void VEffectsDialog::OnReverbPreset() {
    int entry = Selection(this, IDC_REVERB_PRESET);
    if (entry >= 0) ZelcomSetReverbPreset(SynthId(), static_cast<DWORD>(entry + 1));
}

void VEffectsDialog::OnChorusPreset() {
    int entry = Selection(this, IDC_CHORUS_PRESET);
    if (entry >= 0) ZelcomSetChorusPreset(SynthId(), static_cast<DWORD>(entry + 1));
}

void VEffectsDialog::OnHelpButton() {
    ShowHelp(kEffectsHelp);
}

void VEffectsDialog::OnOK() {
    CStringA section = SynthSection();
    // The levels go into the profile only on OK, under the keys that OnInitDialog reads.
    for (int c = 1; c <= 16; ++c) {
        WritePrivateInt(section, ChannelKey("Reverb Level", c), m_reverb[c - 1], ZelcomIniPath());
        WritePrivateInt(section, ChannelKey("Chorus Level", c), m_chorus[c - 1], ZelcomIniPath());
    }
    SetHelpContext(0);
    CDialog::OnOK();
}

void VEffectsDialog::OnCancel() {
    DWORD synth = SynthId();
    if (m_presetsUsable) {
        ZelcomSetReverbPreset(synth, static_cast<DWORD>(m_reverbPresetAtOpen));
        ZelcomSetChorusPreset(synth, static_cast<DWORD>(m_chorusPresetAtOpen));
    }
    // Each channel is set on its own, since the levels at opening can differ and the all-channels
    // call carries a single value.
    for (int c = 0; c < 16; ++c) {
        ZelcomSetReverbLevel(synth, static_cast<DWORD>(c), static_cast<DWORD>(m_reverbAtOpen[c]));
        ZelcomSetChorusLevel(synth, static_cast<DWORD>(c), static_cast<DWORD>(m_chorusAtOpen[c]));
    }
    SetHelpContext(0);
    CDialog::OnCancel();
}

// ---- Daughterboard effects --------------------------------------------------------------------

BEGIN_MESSAGE_MAP(VDaughterFxDialog, CDialog)
ON_CBN_SELCHANGE(IDC_DAUGHTER_PRESET, OnPresetChange)
ON_BN_CLICKED(IDHELP, OnHelpButton)
END_MESSAGE_MAP()

VDaughterFxDialog::VDaughterFxDialog(CWnd* parent) : CDialog(IDD_DAUGHTER_FX, parent) {}

BOOL VDaughterFxDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    // Daughterboard presets count from 0, so the row index is the preset number and no shift by
    // one is needed as it is for reverb and chorus.
    m_presetAtOpen = ReadPrivateInt(SynthSection(), "Daughterboard FX Preset", 0, ZelcomIniPath());
    ZelcomSetDaughterboardFXPreset(SynthId(), static_cast<DWORD>(m_presetAtOpen));
    FillFromStrings(this, IDC_DAUGHTER_PRESET, IDS_FIRST_DAUGHTER, 9);
    SendDlgItemMessage(IDC_DAUGHTER_PRESET, CB_SETCURSEL, static_cast<WPARAM>(m_presetAtOpen), 0);
    SetHelpContext(kDaughterHelp);
    return TRUE;
}

void VDaughterFxDialog::OnPresetChange() {
    int entry = Selection(this, IDC_DAUGHTER_PRESET);
    if (entry >= 0) ZelcomSetDaughterboardFXPreset(SynthId(), static_cast<DWORD>(entry));
}

void VDaughterFxDialog::OnHelpButton() {
    ShowHelp(kDaughterHelp);
}

// The API has stored the preset in force.
void VDaughterFxDialog::OnOK() {
    SetHelpContext(0);
    CDialog::OnOK();
}

void VDaughterFxDialog::OnCancel() {
    ZelcomSetDaughterboardFXPreset(SynthId(), static_cast<DWORD>(m_presetAtOpen));
    SetHelpContext(0);
    CDialog::OnCancel();
}

// ---- Tuning -----------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(VTuningDialog, CDialog)
ON_CBN_SELCHANGE(IDC_TUNING_CHANNEL, OnChannelChange)
ON_WM_HSCROLL()
ON_BN_CLICKED(IDC_SAVE_DEFAULTS, OnSaveDefaults)
ON_BN_CLICKED(IDHELP, OnHelpButton)
END_MESSAGE_MAP()

VTuningDialog::VTuningDialog(CWnd* parent) : CDialog(IDD_TUNING, parent) {}

BOOL VTuningDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    ::SetScrollRange(GetDlgItem(IDC_TUNING_BAR)->m_hWnd, SB_CTL, -100, 100, TRUE);
    // The rows 0 to 15 carry the labels 1 to 16, and the "all" entry follows as row 16, which
    // equals kAllChannels. A row index can therefore go straight to ZelcomSetTuning.
    for (int c = 1; c <= 16; ++c) {
        char text[4];
        snprintf(text, sizeof text, "%d", c);
        SendDlgItemMessage(IDC_TUNING_CHANNEL, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    CStringA all;
    all.LoadString(IDS_ALL);
    SendDlgItemMessage(IDC_TUNING_CHANNEL, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(all.GetString()));
    DWORD synth = SynthId();
    // The box opens on the last channel that is out of tune, or on "all" when every tuning is 0.
    // With channels 2 and 5 detuned, it shows channel 5.
    int selected = kAllChannels;
    for (int i = 0; i < 16; ++i) {
        m_tuning[i] = m_tuningAtOpen[i] = ZelcomGetTuning(synth, static_cast<DWORD>(i));
        if (m_tuning[i] != 0) selected = i;
    }
    SendDlgItemMessage(IDC_TUNING_CHANNEL, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    ShowTuning(m_tuning[selected == kAllChannels ? 0 : selected]);
    SetHelpContext(kTuningHelp);
    return TRUE;
}

int VTuningDialog::Selected() {
    int entry = Selection(this, IDC_TUNING_CHANNEL);
    // With nothing selected, the "all" entry is assumed.
    return entry < 0 ? kAllChannels : entry;
}

// The bar and the text are set together so that they agree. The format always shows the sign: 5
// gives "  +5 cents" and -100 gives "-100 cents".
void VTuningDialog::ShowTuning(int cents) {
    ::SetScrollPos(GetDlgItem(IDC_TUNING_BAR)->m_hWnd, SB_CTL, cents, TRUE);
    char text[32];
    snprintf(text, sizeof text, "%+4.0f cents", static_cast<double>(cents));
    SetDlgItemText(IDC_TUNING_TEXT, text);
}

void VTuningDialog::OnChannelChange() {
    int channel = Selected();
    // For "all" the first channel's tuning is shown, as one bar cannot show sixteen values.
    ShowTuning(m_tuning[channel == kAllChannels ? 0 : channel]);
}

void VTuningDialog::OnHScroll(UINT code, UINT pos, CScrollBar* bar) {
    HWND tuningBar = GetDlgItem(IDC_TUNING_BAR)->m_hWnd;
    // Scroll messages of another control, or of the window's own bar, for which the pointer is
    // null, belong to the base class.
    if (!bar || bar->m_hWnd != tuningBar) {
        CDialog::OnHScroll(code, pos, bar);
        return;
    }
    // Windows does not move the thumb of a scroll bar control by itself. The old position is
    // therefore the value in force, and ShowTuning must set the new one.
    int current = ::GetScrollPos(tuningBar, SB_CTL);
    int value;
    switch (code) {
        case SB_LINELEFT:
            value = current - 1;
            break;
        case SB_LINERIGHT:
            value = current + 1;
            break;
        case SB_PAGELEFT:
            value = current - 10;
            break;
        case SB_PAGERIGHT:
            value = current + 10;
            break;
        case SB_THUMBPOSITION:
            // The position travels as a 16-bit signed number.
            value = static_cast<short>(pos);
            break;
        default:
            return;  // dragging the thumb changes nothing until it is released
    }
    // Steps near the ends are limited to the bar's range: a page step from 95 gives 105 and is cut
    // to 100.
    value = value < -100 ? -100 : value > 100 ? 100 : value;
    if (value == current) return;
    int channel = Selected();
    ZelcomSetTuning(SynthId(), static_cast<DWORD>(channel), value);
    for (int i = 0; i < 16; ++i)
        if (channel == kAllChannels || i == channel) m_tuning[i] = value;
    ShowTuning(value);
}

// The tunings are written as soon as the button is clicked, so they stay stored however the dialog
// is closed. OK by itself writes nothing to the profile.
void VTuningDialog::OnSaveDefaults() {
    CStringA section = SynthSection();
    for (int c = 1; c <= 16; ++c)
        WritePrivateInt(section, ChannelKey("Tuning", c), m_tuning[c - 1], ZelcomIniPath());
}

void VTuningDialog::OnHelpButton() {
    ShowHelp(kTuningHelp);
}

void VTuningDialog::OnOK() {
    SetHelpContext(0);
    CDialog::OnOK();
}

void VTuningDialog::OnCancel() {
    DWORD synth = SynthId();
    // The channels are restored one by one, because a change made through "all" may have covered
    // sixteen different tunings.
    for (int i = 0; i < 16; ++i) ZelcomSetTuning(synth, static_cast<DWORD>(i), m_tuningAtOpen[i]);
    SetHelpContext(0);
    CDialog::OnCancel();
}

// ---- The main dialog's commands ---------------------------------------------------------------

void CZelEditDlg::OnAudition() {
    VAuditionDialog dialog(this);
    dialog.DoModal();
}

void CZelEditDlg::OnTuning() {
    VTuningDialog dialog(this);
    dialog.DoModal();
}
