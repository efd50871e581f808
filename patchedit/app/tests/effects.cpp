// The audition, effects and tuning dialogs over the simulated card: each change is heard at
// once (bytes on the synthesizer's wire), Cancel sends the values at opening back, OK and
// "Save As Defaults" write zelcom.ini and zeledit.ini.
#include <string>
#include <vector>

#include "dialogsrc.h"
#include "quickeditor.h"
#include "effects.h"
#include "qctl32.h"
#include "settings.h"

namespace {

using namespace dialogs;

// The checks run inside the callback while the dialog is open, and the ones after Run look at what
// closing it left behind. Tap sizes taken just before a step serve as marks, so each count covers
// that step's bytes alone.
TEST_F(SynthDialogs, EffectsAllKnobSetsEveryChannelAndCancelSendsEachBack) {
    // With 0x0104 both effect type lists are visible; the next test starts with 0x0103 and finds
    // them hidden.
    StartEditor(0x0104);
    VEffectsDialog dialog(hub, "Zelvanor Digital Effects - Synth 1");
    // Set as the callback's last step, so the counts after Run hold only what Cancel sends and
    // none of the knob traffic before it.
    size_t atCancel = 0;
    Run(
        dialog,
        [&](HWND window) {
            EXPECT_EQ(hub->m_helpContext, 13u);
            char caption[64] = {};
            GetWindowTextA(window, caption, sizeof caption);
            EXPECT_STREQ(caption, "Zelvanor Digital Effects - Synth 1");
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(window, IDC_REVERB_PRESET)));
            EXPECT_EQ(SendDlgItemMessageA(window, IDC_REVERB_PRESET, CB_GETCOUNT, 0, 0), 9);
            EXPECT_EQ(SendDlgItemMessageA(window, IDC_CHORUS_PRESET, CB_GETCOUNT, 0, 0), 8);
            EXPECT_EQ(SendDlgItemMessageA(window, IDC_REVERB_PRESET, CB_GETCURSEL, 0, 0), 0);
            // Reverb and chorus knob ids alternate by channel: reverb is 1033 + 2 x c and chorus
            // 1034 + 2 x c, with c counted from 0.
            EXPECT_EQ(SendDlgItemMessageA(window, 1033, KNB_GETPOS, 0, 0), 35);
            EXPECT_EQ(SendDlgItemMessageA(window, 1034, KNB_GETPOS, 0, 0), 0);
            EXPECT_EQ(SendDlgItemMessageA(window, IDC_REVERB_ALL, KNB_GETPOS, 0, 0), 35);

            // The reverb "All" knob: every reverb knob and every channel's send at once.
            size_t from = Tap().size();
            KnobToEnd(window, IDC_REVERB_ALL);
            // Sixteen messages on controller 91 and none on 93 show that the reverb knob leaves
            // the chorus sends alone.
            EXPECT_EQ(Controllers(from, 91, 127), 16);
            EXPECT_EQ(Controllers(from, 93), 0);
            for (int c = 0; c < 16; ++c) {
                EXPECT_EQ(SendDlgItemMessageA(window, 1033 + 2 * c, KNB_GETPOS, 0, 0), 127) << c;
                EXPECT_EQ(Synth().channel(static_cast<unsigned>(c)).reverb, 127) << c;
            }
            // A channel knob: that channel only; the "All" knob stays.
            from = Tap().size();
            // 1036 is 1034 + 2 x 1, so the synthesizer's channel index is 1 although the dialog's
            // channel is the second.
            KnobToEnd(window, 1036);  // chorus of channel 2
            EXPECT_EQ(Controllers(from, 93), 1);
            EXPECT_EQ(Synth().channel(1).chorus, 127);
            EXPECT_EQ(SendDlgItemMessageA(window, IDC_CHORUS_ALL, KNB_GETPOS, 0, 0), 0);
            // A reverb type: registered through the API, which keeps it in zelcom.ini.
            Choose(window, IDC_REVERB_PRESET, 3);
            // The file counts effect types from 1 and the list from 0: entry 3 is stored as 4, and
            // the first entry, restored by Cancel, as 1.
            EXPECT_EQ(IniText(section.c_str(), "Reverb Preset", ZelcomIniPath()), "4");
            atCancel = Tap().size();
        },
        IDCANCEL);
    // Cancel: both types and 16 single-channel values of each send, as they were.
    EXPECT_EQ(Controllers(atCancel, 91), 16);
    // The same count with and without the value means that every one of the sixteen messages
    // carried the opening level, 35.
    EXPECT_EQ(Controllers(atCancel, 91, 35), 16);
    EXPECT_EQ(Controllers(atCancel, 93, 0), 16);
    // Controller 98 selects a non-registered parameter in MIDI, so two of them stand for the two
    // effect types sent back.
    EXPECT_EQ(Controllers(atCancel, 98), 2);
    EXPECT_EQ(IniText(section.c_str(), "Reverb Preset", ZelcomIniPath()), "1");
    for (unsigned c = 0; c < 16; ++c) {
        EXPECT_EQ(Synth().channel(c).reverb, 35) << c;
        EXPECT_EQ(Synth().channel(c).chorus, 0) << c;
    }
    // Levels are heard while the dialog is open but reach the file only through OK, so Cancel
    // leaves no level key. The type differs: it is written on each choice and has to be written
    // back.
    EXPECT_EQ(IniText(section.c_str(), "Reverb Level1", ZelcomIniPath()), "(none)");
    EXPECT_EQ(hub->m_helpContext, 0u);
}

// Covers the other way out of the same dialog: the levels are read from the file at opening and
// stored again by OK.
TEST_F(SynthDialogs, EffectsWithoutPresetsHideTheTypesAndOkStoresTheLevels) {
    StartEditor(0x0103);
    // Must be written before the dialog opens, which is when the level is read. The key counts
    // channels from 1, so Level16 is channel index 15, whose chorus knob is 1034 + 2 x 15 = 1064.
    WritePrivateProfileStringA(section.c_str(), "Chorus Level16", "20", ZelcomIniPath());
    VEffectsDialog dialog(hub, "Effects");
    size_t opened = Tap().size();
    Run(
        dialog,
        [&](HWND window) {
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, IDC_REVERB_PRESET)));
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(window, IDC_CHORUS_PRESET)));
            EXPECT_EQ(Text(window, IDC_REVERB_LABEL), " ");
            EXPECT_EQ(Text(window, IDC_CHORUS_LABEL), " ");
            // Opening sent the saved levels, and no effect type.
            EXPECT_EQ(Controllers(opened, 98), 0);
            EXPECT_EQ(Synth().channel(15).chorus, 20);
            EXPECT_EQ(SendDlgItemMessageA(window, 1064, KNB_GETPOS, 0, 0), 20);
            KnobToEnd(window, 1037);           // reverb of channel 3
            // VK_HOME takes the knob to its low end instead of the default high one. It is at 0
            // already, so this covers a move that changes nothing.
            KnobToEnd(window, 1034, VK_HOME);  // chorus of channel 1, already at 0
        },
        IDOK);
    const char* ini = ZelcomIniPath();
    EXPECT_EQ(IniText(section.c_str(), "Reverb Level3", ini), "127");
    // OK stores levels of knobs that were never moved too, here the 35 that channel 1 had at
    // opening.
    EXPECT_EQ(IniText(section.c_str(), "Reverb Level1", ini), "35");
    EXPECT_EQ(IniText(section.c_str(), "Chorus Level16", ini), "20");
    EXPECT_EQ(IniText(section.c_str(), "Chorus Level1", ini), "0");
    EXPECT_EQ(Synth().channel(2).reverb, 127);
}

// The handler runs the whole session while the tuning command is still being processed. It
// collects the text after each step, and the list is compared once the dialog has closed.
TEST_F(SynthDialogs, TuningShowsTheTunedChannelAndMovesOnlyOnFinishedScrolls) {
    // Has to be in the file before the editor starts, since start-up applies it. Tuning5 is
    // channel index 4 in the API.
    WritePrivateProfileStringA("Zelvanor 1", "Tuning5", "10", "zelcom.ini");
    StartEditor();
    ASSERT_EQ(ZelcomGetTuning(0, 4), 10) << "the saved tuning was applied at start-up";
    std::vector<std::string> texts;
    ut::SetModalHandler([&](HWND window) {
        char caption[64] = {};
        GetWindowTextA(window, caption, sizeof caption);
        EXPECT_STREQ(caption, "Tuning Configuration");
        HWND bar = GetDlgItem(window, IDC_TUNING_BAR);
        // Sends one scroll message as the bar would, records the text shown afterwards and returns
        // the bar's resulting position.
        auto scroll = [&](int code, int pos = 0) {
            SendMessageA(window, WM_HSCROLL, MAKEWPARAM(code, static_cast<WORD>(pos)),
                         reinterpret_cast<LPARAM>(bar));
            texts.push_back(Text(window, IDC_TUNING_TEXT));
            return GetScrollPos(bar, SB_CTL);
        };
        // Sixteen channels plus "All", which is entry 16. The dialog opens on entry 4 because that
        // channel is the tuned one.
        EXPECT_EQ(SendDlgItemMessageA(window, IDC_TUNING_CHANNEL, CB_GETCOUNT, 0, 0), 17);
        EXPECT_EQ(SendDlgItemMessageA(window, IDC_TUNING_CHANNEL, CB_GETCURSEL, 0, 0), 4);
        EXPECT_EQ(GetScrollPos(bar, SB_CTL), 10);
        texts.push_back(Text(window, IDC_TUNING_TEXT));
        // A drag still in progress changes neither the position nor the text; only the released
        // thumb below does.
        EXPECT_EQ(scroll(SB_THUMBTRACK, 60), 10);
        // The position travels as 16 bits, so -37 is sent as 65499 and has to be read back as a
        // signed value.
        EXPECT_EQ(scroll(SB_THUMBPOSITION, static_cast<WORD>(-37)), -37);
        EXPECT_EQ(ZelcomGetTuning(0, 4), -37);
        EXPECT_EQ(ZelcomGetTuning(0, 3), 0);
        // "All": shows channel 1, and a change tunes every channel.
        Choose(window, IDC_TUNING_CHANNEL, 16);
        texts.push_back(Text(window, IDC_TUNING_TEXT));
        EXPECT_EQ(scroll(SB_PAGELEFT), -10);
        EXPECT_EQ(scroll(SB_THUMBPOSITION, static_cast<WORD>(-95)), -95);
        // A page is 10 cents, so -95 would become -105; the range stops it at -100.
        EXPECT_EQ(scroll(SB_PAGELEFT), -100);
        size_t from = Tap().size();
        EXPECT_EQ(scroll(SB_LINELEFT), -100);
        EXPECT_EQ(Tap().size(), from) << "an unchanged value sends nothing";
        EXPECT_EQ(scroll(SB_LINERIGHT), -99);
        // Tuning is sent as (cents + 100) x 81.92 with the fraction dropped: -99 gives 81.92,
        // hence 81.
        for (unsigned c = 0; c < 16; ++c) EXPECT_EQ(Synth().channel(c).fineTuning, 81) << c;
        // Sent rather than posted, so the defaults are written before the Cancel posted below
        // closes the dialog.
        SendMessageA(window, WM_COMMAND, IDC_SAVE_DEFAULTS, 0);
        EXPECT_TRUE(IsWindow(window)) << "the dialog stays open";
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    });
    // Returns only after the modal dialog has closed, so everything below sees the state that
    // Cancel left.
    SendMessageA(hub->m_hWnd, WM_COMMAND, ID_TUNING, 0);
    ut::SetModalHandler(nullptr);
    // One text at opening, one after choosing "All" and one for each scroll, including those that
    // moved nothing. Sign and number are padded to four characters.
    EXPECT_EQ(texts, (std::vector<std::string>{" +10 cents", " +10 cents", " -37 cents",
                                               "  +0 cents", " -10 cents", " -95 cents",
                                               "-100 cents", "-100 cents", " -99 cents"}));
    // "Save As Defaults" wrote every channel; Cancel put the tunings at opening back.
    for (int c = 1; c <= 16; ++c)
        EXPECT_EQ(IniText(section.c_str(), ("Tuning" + std::to_string(c)).c_str(), ZelcomIniPath()),
                  "-99");
    // The saved defaults and the live tunings now differ on purpose: the file holds -99 for each
    // channel, while the synthesizer is back at 10 for channel 5 and 0 for channel 1.
    EXPECT_EQ(ZelcomGetTuning(0, 4), 10);
    EXPECT_EQ(ZelcomGetTuning(0, 0), 0);
    EXPECT_EQ(Synth().channel(4).fineTuning, 9011);  // (10 + 100) x 81.92
    EXPECT_EQ(Synth().channel(0).fineTuning, 8192);
    EXPECT_EQ(hub->m_helpContext, 0u);
}

// Runs the dialog twice from the menu command, first with Cancel and then with OK, so the second
// run also relies on the first having restored the enabled switch.
TEST_F(SynthDialogs, AuditionSendsEachChoiceAtOnceAndOkStoresIt) {
    StartEditor();
    UINT inputs = midiInGetNumDevs();
    ASSERT_GE(inputs, 1u);
    MIDIINCAPSA last{};
    midiInGetDevCapsA(inputs - 1, &last, sizeof last);
    DWORD enabledAtStart = hub->m_auditionEnabled;
    ASSERT_EQ(enabledAtStart, 1u);

    // Cancel after a change of both: the values at opening come back.
    ut::SetModalHandler([&](HWND window) {
        EXPECT_EQ(hub->m_helpContext, 33u);
        EXPECT_EQ(SendDlgItemMessageA(window, IDC_AUDITION_DEVICE, CB_GETCOUNT, 0, 0),
                  static_cast<LRESULT>(inputs));
        EXPECT_EQ(SendDlgItemMessageA(window, IDC_AUDITION_DEVICE, CB_GETCURSEL, 0, 0), 0);
        EXPECT_EQ(IsDlgButtonChecked(window, IDC_AUDITION_ENABLE), BST_CHECKED);
        SendDlgItemMessageA(window, IDC_AUDITION_ENABLE, BM_CLICK, 0, 0);
        // The hub's switch follows the click at once, before OK or Cancel, which is why Cancel has
        // something to restore.
        EXPECT_EQ(hub->m_auditionEnabled, 0u);
        Choose(window, IDC_AUDITION_DEVICE, static_cast<int>(inputs - 1));
        PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
    });
    SendMessageA(hub->m_hWnd, WM_COMMAND, ID_AUDITION, 0);
    EXPECT_EQ(hub->m_auditionEnabled, 1u);
    EXPECT_EQ(hub->m_auditionInput, 0u);
    // The default comes back because Cancel writes no device key.
    EXPECT_EQ(EditorProfileString("Audition", "AuditionDevice", "(none)"), "(none)");

    // OK keeps the last device and the unchecked box, in the hub and in zeledit.ini.
    ut::SetModalHandler([&](HWND window) {
        SendDlgItemMessageA(window, IDC_AUDITION_ENABLE, BM_CLICK, 0, 0);
        Choose(window, IDC_AUDITION_DEVICE, static_cast<int>(inputs - 1));
        PostMessageA(window, WM_COMMAND, IDOK, 0);
    });
    SendMessageA(hub->m_hWnd, WM_COMMAND, ID_AUDITION, 0);
    ut::SetModalHandler(nullptr);
    EXPECT_EQ(hub->m_auditionEnabled, 0u);
    EXPECT_EQ(hub->m_auditionInput, inputs - 1);
    // The device is stored by its name, while the hub holds its index.
    EXPECT_EQ(EditorProfileString("Audition", "AuditionDevice", ""), last.szPname);
    // The default of 7 is neither switch state, so a missing key cannot pass for a stored 0.
    EXPECT_EQ(EditorProfileInt("Audition", "AuditionEnabled", 7), 0u);
    EXPECT_EQ(hub->m_helpContext, 0u);
}

TEST_F(SynthDialogs, AuditionWithoutAnyInputListsNothingAndOkStoresTheSwitch) {
    {
        // The inner block matters: the destructor of Boxes clears the modal handler, so it has to
        // run before the test installs its own.
        Boxes boxes;  // no card: the FE-1 box
        StartHoldingCtrl();
    }
    ASSERT_EQ(midiInGetNumDevs(), 0u);
    ut::SetModalHandler([&](HWND window) {
        EXPECT_EQ(SendDlgItemMessageA(window, IDC_AUDITION_DEVICE, CB_GETCOUNT, 0, 0), 0);
        SendDlgItemMessageA(window, IDC_AUDITION_ENABLE, BM_CLICK, 0, 0);
        PostMessageA(window, WM_COMMAND, IDOK, 0);
    });
    SendMessageA(hub->m_hWnd, WM_COMMAND, ID_AUDITION, 0);
    ut::SetModalHandler(nullptr);
    EXPECT_EQ(EditorProfileInt("Audition", "AuditionEnabled", 7), 0u);
    // No device chosen: none, which the next start reads as "look for the card's own input".
    EXPECT_EQ(EditorProfileString("Audition", "AuditionDevice", ""), "<None>");
}

// As with the reverb type, a choice is written to the file immediately, so Cancel is checked by
// the old value returning there.
TEST_F(SynthDialogs, DaughterboardEffectsSendTheChoiceAndCancelRestoresIt) {
    StartEditor();
    // This preset is stored as the list index itself, unlike the reverb type: 2 selects entry 2,
    // and choosing entry 7 writes 7.
    WritePrivateProfileStringA(section.c_str(), "Daughterboard FX Preset", "2", ZelcomIniPath());
    VDaughterFxDialog dialog(hub);
    ut::ClearHelpCalls();
    Run(
        dialog,
        [&](HWND window) {
            EXPECT_EQ(hub->m_helpContext, 14u);
            EXPECT_EQ(SendDlgItemMessageA(window, IDC_DAUGHTER_PRESET, CB_GETCOUNT, 0, 0), 9);
            EXPECT_EQ(SendDlgItemMessageA(window, IDC_DAUGHTER_PRESET, CB_GETCURSEL, 0, 0), 2);
            EXPECT_TRUE(IsWindowVisible(GetDlgItem(window, IDHELP)));
            Choose(window, IDC_DAUGHTER_PRESET, 7);
            EXPECT_EQ(IniText(section.c_str(), "Daughterboard FX Preset", ZelcomIniPath()), "7");
        },
        IDCANCEL);
    EXPECT_EQ(IniText(section.c_str(), "Daughterboard FX Preset", ZelcomIniPath()), "2");
    EXPECT_EQ(hub->m_helpContext, 0u);
}

}  // namespace
