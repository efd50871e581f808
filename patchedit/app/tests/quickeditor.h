// The fixture of the tests of the editor's settings dialogs: the editor started over the
// simulated card without reading its bank, and small helpers that drive dialog controls.
#pragma once
#include <string>

#include "editor.h"
#include "settings.h"

namespace dialogs {

using namespace editor;

inline zel::hw::Synthesizer& Synth() {
    return zel::hw::MachineHardware().card(0).mpu()->synth();
}

// How many controller messages `controller` = `value` went out since `from`, on any channel.
inline int Controllers(size_t from, uint8_t controller, int value = -1) {
    Bytes wire = Tap();
    int count = 0;
    for (size_t i = from; i + 2 < wire.size(); ++i)
        if ((wire[i] & 0xF0) == 0xB0 && wire[i + 1] == controller &&
            (value < 0 || wire[i + 2] == value)) {
            ++count;
            i += 2;
        }
    return count;
}

inline std::string Text(HWND dialog, int id) {
    char text[128] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

inline std::string IniText(const char* section, const char* key, const char* file) {
    char text[64] = {};
    GetPrivateProfileStringA(section, key, "(none)", text, sizeof text, file);
    return text;
}

// A knob turned to its end by the keyboard, as a user does it; its notification is posted.
inline void KnobToEnd(HWND dialog, int id, UINT key = VK_END) {
    SetFocus(GetDlgItem(dialog, id));
    ut::Press(key);
    ut::PumpUntilIdle();
}

inline void Choose(HWND dialog, int list, int entry) {
    SendDlgItemMessageA(dialog, list, CB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(list, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, list)));
}

class SynthDialogs : public EditorTest {
  protected:
    // Starts the editor with Ctrl held, which skips reading the synthesizer's bank that these
    // dialogs do not need; `firmware` is what the synthesizer reports.
    void StartEditor(uint16_t firmware = 0x0101) {
        zel::hw::SynthSettings settings;
        settings.firmware = firmware;
        StartEditor(settings);
    }
    void StartEditor(const zel::hw::SynthSettings& settings) {
        chain::Start();
        Synth().Configure(settings);
        Boxes boxes;
        StartHoldingCtrl();
        ASSERT_TRUE(boxes.texts.empty()) << boxes.texts.front();
    }
    // Without the card the editor starts only with Ctrl held, after its FE-1 box.
    void StartHoldingCtrl() {
        ASSERT_TRUE(StartWithCtrl());
        hub = theApp.m_mainDialog;
        char name[40] = {};
        ZelcomGetSynthName(0, name);
        section = name;
    }
    // Runs `dialog` modally; `script` acts on its window, then `button` ends it.
    template <class Dialog, class Script>
    INT_PTR Run(Dialog& dialog, Script script, int button) {
        ut::SetModalHandler([&](HWND window) {
            script(window);
            PostMessageA(window, WM_COMMAND, static_cast<WPARAM>(button), 0);
        });
        INT_PTR result = dialog.DoModal();
        ut::SetModalHandler(nullptr);
        return result;
    }
    CZelEditDlg* hub = nullptr;
    std::string section;
};

}  // namespace dialogs
