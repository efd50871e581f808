// The multimedia control panel as the setup launcher and the user reach it: "control" runs
// the applet at its MIDI page, and the Devices page configures, adds and removes the card's
// driver through tessvox and the configuration library.
#include <mmsystem.h>

#include <algorithm>

#include "cfgtest.h"
#include "mmsys.h"

#include "../../../config/resource.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int);

namespace {

using namespace cfgtest;

const std::string kDrivers32 = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32";

int RunControl(const char* commandLine) {
    // WinMain takes a writable LPSTR, so the literal is copied into a local string that outlives
    // the call. The applet runs inside the test process, and its exit code comes back as the
    // return value.
    std::string line = commandLine;
    return WinMain(GetModuleHandleA(nullptr), nullptr, line.data(), SW_SHOWNORMAL);
}

int TabSelection(HWND sheet) {
    return static_cast<int>(SendMessageW(GetDlgItem(sheet, 0x3020), TCM_GETCURSEL, 0, 0));
}

// Chooses a list box entry as the user does.
void ChooseEntry(HWND page, int id, int index) {
    HWND list = GetDlgItem(page, id);
    SendMessageW(list, LB_SETCURSEL, index, 0);
    // LB_SETCURSEL changes the selection without notifying the parent, so LBN_SELCHANGE is sent by
    // hand; otherwise the page would not learn of the choice and could not enable its Properties
    // button.
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

// The Devices page's entry of an alias.
int DeviceEntry(HWND page, const std::u16string& alias) {
    HWND list = GetDlgItem(page, IDC_DEVICES);
    int n = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        WCHAR text[128] = {};
        SendMessageW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        // The whole text has to match, so asking for wave does not find the entry of wave1.
        // Without a match the result is -1, which the Add test takes as proof of absence.
        if (std::u16string(text) == u"tessvox.dll (" + alias + u")") return i;
    }
    return -1;
}

HWND DevicesPage(HWND sheet) {
    // SendMessageW returns after the sheet has handled the switch to page index 3, so Page is
    // asked only then.
    SendMessageW(sheet, PSM_SETCURSEL, 3, 0);
    return Page(sheet);
}

Script::Step RestartMessage() {
    return [](HWND box) {
        EXPECT_EQ(BoxText(box),
                  u"You must restart your computer before the new settings will take effect.");
        SendMessageW(box, WM_COMMAND, IDOK, 0);
    };
}

TEST(ControlPanel, OpensTheMidiPageAndStoresTheChosenInstrument) {
    StartConfiguredMachine();
    // The test expects output 0 to be selected at first and then picks output 1, so it needs two
    // of them to tell the choice from the default.
    ASSERT_GE(midiOutGetNumDevs(), 2u);
    MIDIOUTCAPSW second{};
    ASSERT_EQ(midiOutGetDevCapsW(1, &second, sizeof second), MMSYSERR_NOERROR);
    Script script;
    script.Then([](HWND sheet) {
        EXPECT_EQ(Text(sheet), u"Multimedia Properties");
        EXPECT_EQ(TabSelection(sheet), 2);
        HWND page = Page(sheet);
        EXPECT_EQ(SendDlgItemMessageW(page, IDC_MIDI_OUTPUTS, LB_GETCURSEL, 0, 0), 0);
        ChooseEntry(page, IDC_MIDI_OUTPUTS, 1);
        Click(sheet, IDOK);
    });
    // The last field is a zero-based page number, the same 2 that TabSelection reports. The script
    // is filled beforehand because this call returns only after the sheet has closed.
    EXPECT_EQ(RunControl("mmsys.cpl,multimedia,2"), 0);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER,
                            u"Software\\Microsoft\\Windows\\CurrentVersion\\Multimedia\\MIDIMap", 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    WCHAR chosen[64] = {};
    // Two bytes are held back so that the last zeroed WCHAR stays as terminator: of 128 bytes the
    // query may fill 126, or 63 characters.
    DWORD size = sizeof chosen - 2;
    RegQueryValueExW(key, u"CurrentInstrument", nullptr, nullptr, reinterpret_cast<BYTE*>(chosen),
                     &size);
    RegCloseKey(key);
    EXPECT_EQ(std::u16string(chosen), std::u16string(second.szPname));
    // Opening the mapper shows that the stored name takes effect: it has to resolve to device 1.
    HMIDIOUT mapped = nullptr;
    ASSERT_EQ(midiOutOpen(&mapped, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // 99 differs from the expected 1, so the check cannot pass unless midiOutGetID wrote the
    // number.
    UINT id = 99;
    EXPECT_EQ(midiOutGetID(mapped, &id), MMSYSERR_NOERROR);
    EXPECT_EQ(id, 1u);
    midiOutClose(mapped);
}

TEST(ControlPanel, AnUnknownAppletOrLibraryEndsWithoutASheet) {
    EXPECT_EQ(RunControl("mmsys.cpl,nosuch,2"), 1);
    EXPECT_EQ(RunControl("nosuch.cpl,multimedia"), 1);
}

// Properties: the card's driver is configured through tessvox and zelcfg; the applied
// settings ask for a restart.
TEST(ControlPanel, PropertiesConfiguresTheCard) {
    StartConfiguredMachine();
    Script script;
    script.Then([](HWND sheet) {
        HWND page = DevicesPage(sheet);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_DEVICE_PROPERTIES)));
        ChooseEntry(page, IDC_DEVICES, DeviceEntry(page, u"wave"));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_DEVICE_PROPERTIES)));
        Click(page, IDC_DEVICE_PROPERTIES);
        // Cancelling the sheet does not undo the card's settings: the configuration dialog has its
        // own OK, and the interrupt is still expected in the registry afterwards.
        Click(sheet, IDCANCEL);
    });
    script.Then([](HWND config) {
        EXPECT_EQ(Text(config), u"Tessivox Hardware Configuration");
        Choose(Page(config), IDC_DSP_IRQ, 4);
        Click(config, IDOK);
    });
    script.Then(RestartMessage());
    EXPECT_EQ(RunControl("mmsys.cpl,Multimedia"), 0);
    EXPECT_EQ(Dword(kParameters + "\\Device0", "Interrupt"), 11u);
}

// Add names the card's driver under free aliases and runs its installation; cancelled, the
// aliases go again. Remove takes the driver's service and every alias naming it.
TEST(ControlPanel, AddAndRemoveTheCardsDriver) {
    StartConfiguredMachine();
    Script script;
    script.Then([](HWND sheet) {
        HWND page = DevicesPage(sheet);
        Click(page, IDC_DEVICE_ADD);
        // The click returns after the installation was cancelled, so wave1 is gone again here,
        // although the install step below saw it registered.
        EXPECT_EQ(DeviceEntry(page, u"wave1"), -1);
        ChooseEntry(page, IDC_DEVICES, DeviceEntry(page, u"midi"));
        Click(page, IDC_DEVICE_REMOVE);
        EXPECT_EQ(SendDlgItemMessageW(page, IDC_DEVICES, LB_GETCOUNT, 0, 0), 0);
        Click(sheet, IDCANCEL);
    });
    script.Then([](HWND install) {
        EXPECT_EQ(Text(install), u"Tessivox Hardware Installation");
        EXPECT_TRUE(KeyExists(kParameters + "\\Device1"));
        auto aliases = ValueNames(kDrivers32);
        for (const char* added : {"wave1", "midi1", "mixer1", "aux1"})
            EXPECT_NE(std::find(aliases.begin(), aliases.end(), added), aliases.end()) << added;
        Click(install, IDCANCEL);
    });
    script.Then(RestartMessage());
    EXPECT_EQ(RunControl("mmsys.cpl,Multimedia,3"), 0);
    EXPECT_TRUE(ValueNames(kDrivers32).empty());
    EXPECT_FALSE(KeyExists(kParameters + "\\Device1"));
    EXPECT_FALSE(ServiceExists());
}

}  // namespace
