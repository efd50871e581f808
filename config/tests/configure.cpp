// Configure on a machine with configured cards: the hardware page, what OK writes and
// applies, the driver's errors explained, adding and removing cards, and the busy test.
#include <mmsystem.h>

#include <algorithm>

#include "cfgtest.h"
#include "zel/testing.h"

#include "../resource.h"

namespace {

using namespace cfgtest;
using zel::user::testing::ChooseMenuItem;
using zel::user::testing::MenuItemTexts;

// Each test sets up a machine, loads the library, queues the answers to its windows, and then
// calls an export and checks what was left behind. Steps are queued in the order in which the
// windows open, so an error dialog raised by a click in the sheet has the next step, although it
// runs inside the sheet's step. In these tests Configure answers 2 after a change was applied and
// the driver runs, 0 when nothing was applied, and -1 when the sheet is cancelled after a failed
// start.
const std::string kCard0 = kParameters + "\\Device0";
const std::string kCard1 = kParameters + "\\Device1";

// A script step that expects the configuration-error dialog with a text and closes it.
Script::Step ErrorDialog(const std::u16string& text) {
    // The text is captured by value, because the step runs long after this function has returned.
    return [text](HWND dlg) {
        EXPECT_EQ(Text(dlg), u"Configuration Error");
        EXPECT_EQ(ItemText(dlg, IDC_ERROR_TEXT), text);
        EXPECT_EQ(ItemText(dlg, IDC_ERROR_HELP), u"&Help");
        Click(dlg, IDOK);
    };
}

TEST(ZelcfgConfigure, ANewDspInterruptIsWrittenAndTheCardReprogrammed) {
    StartConfiguredMachine();
    Library lib;
    Script script;
    script.Then([](HWND sheet) {
        EXPECT_EQ(Text(sheet), u"Tessivox Hardware Configuration");
        HWND page = Page(sheet);
        EXPECT_EQ(ItemText(page, IDC_CARD_INFO), u"Board Rev. G \nROM ver. 1.30");
        EXPECT_EQ(Selection(page, IDC_DSP_IRQ), 3);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(sheet, 0x3021)));  // Apply
        EXPECT_TRUE(IsWindow(GetDlgItem(sheet, IDHELP)));
        // Entry 3 is interrupt 10, which the card key holds, and entry 4 is interrupt 11, the
        // value expected below in both the key and the chip.
        Choose(page, IDC_DSP_IRQ, 4);
        Click(sheet, IDOK);
    });
    EXPECT_EQ(lib.Configure(), 2);
    EXPECT_EQ(Dword(kCard0, "Interrupt"), 11u);
    // The driver leaves this value after a start without an error, so it shows that the driver was
    // started with the new settings.
    EXPECT_EQ(Dword(kCard0, "Configuration Error"), 0xFFFFFFFFu);
    EXPECT_EQ(zel::hw::MachineHardware().card(0).chip().Register(0, 0x70), 11);
    EXPECT_TRUE(DriverRunning());
    EXPECT_EQ(StartType(), static_cast<DWORD>(SERVICE_SYSTEM_START));
}

TEST(ZelcfgConfigure, AnUnchangedCardClosesWithoutWritingOrRestarting) {
    StartConfiguredMachine();
    // Both values are removed while the driver is already running. Applying the card or starting
    // the driver would bring them back, so their absence at the end proves that neither happened.
    HKEY card = CreateKey(kCard0);
    RegDeleteValueA(card, "Configuration Error");
    RegDeleteValueA(card, "Load Type");
    RegCloseKey(card);
    Library lib;
    Script script;
    script.Then([](HWND sheet) {
        HWND page = Page(sheet);
        Choose(page, IDC_DSP_IRQ, Selection(page, IDC_DSP_IRQ));  // chosen again: no change
        Click(sheet, IDOK);
    });
    EXPECT_EQ(lib.Configure(), 0);
    EXPECT_FALSE(Dword(kCard0, "Load Type"));
    EXPECT_FALSE(Dword(kCard0, "Configuration Error"));  // the driver did not start again
    EXPECT_TRUE(DriverRunning());
}

// The driver's start fails: its reason is explained, the sheet stays open for a correction,
// and the corrected settings start it.
TEST(ZelcfgConfigure, AWrongControlPortIsExplainedAndCorrectedInTheOpenSheet) {
    StartConfiguredMachine();
    Library lib;
    Script script;
    HWND shown = nullptr;
    script.Then([&](HWND sheet) {
        shown = sheet;
        HWND page = Page(sheet);
        Choose(page, IDC_CONTROL_PORT, 0);  // 250, where no card answers
        // The error dialog opens and is answered inside this click. When it returns, the rejected
        // port is already in the key, the driver is down and the sheet is still there for a second
        // try.
        Click(sheet, IDOK);
        EXPECT_TRUE(IsWindowVisible(sheet));
        EXPECT_FALSE(DriverRunning());
        EXPECT_EQ(Dword(kCard0, "PnP Port"), 0x250u);
        // Entry 1 is 0x260, where the card does answer, so the second OK closes the sheet.
        Choose(page, IDC_CONTROL_PORT, 1);
        Click(sheet, IDOK);
    });
    script.Then(ErrorDialog(u"The PnP Board address is wrong."));
    EXPECT_EQ(lib.Configure(), 2);
    EXPECT_EQ(Dword(kCard0, "PnP Port"), 0x260u);
    EXPECT_TRUE(DriverRunning());
}

// Card faults that stop the driver: each is explained by the code the driver wrote.
struct CardFault {
    const char* fault;
    const char16_t* text;
};

// gtest finds this overload by itself and names the fault in its messages instead of dumping the
// bytes of the struct.
void PrintTo(const CardFault& fault, std::ostream* os) {
    *os << fault.fault;
}

class ZelcfgCardFault : public ::testing::TestWithParam<CardFault> {};

TEST_P(ZelcfgCardFault, IsExplainedByTheDriversCode) {
    SetHardware(std::string("[card]\nfaults = ") + GetParam().fault + "\n");
    zel::hw::MachineHardware();
    CreateService();
    // The driver is not loaded here: its first start is the one that OK asks for, and that is the
    // one which must fail.
    WriteCardKey("Device0");
    Library lib;
    Script script;
    script.Then([](HWND sheet) {
        // The card counts as configured, so OK would close the sheet without starting the driver
        // if no setting had changed.
        Choose(Page(sheet), IDC_SHARED_MEMORY, 2);
        Click(sheet, IDOK);
        // A failed start leaves the sheet open, so it has to be cancelled for Configure to return.
        Click(sheet, IDCANCEL);
    });
    script.Then(ErrorDialog(GetParam().text));
    EXPECT_EQ(lib.Configure(), -1);
    EXPECT_FALSE(DriverRunning());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ZelcfgCardFault,
    ::testing::Values(CardFault{"no-reset-answer",
                                u"The Interrupt is in use by another part of the system."},
                      CardFault{"dsp-ignores-commands",
                                u"The Interrupt is in use by another part of the system."},
                      CardFault{"config-readback", u"The PnP Board address is wrong."}),
    [](const ::testing::TestParamInfo<CardFault>& info) {
        // gtest does not accept a hyphen in a test name, so "no-reset-answer" becomes
        // "no_reset_answer".
        std::string name = info.param.fault;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace

namespace {

using namespace cfgtest;
using zel::user::testing::ChooseMenuItem;
using zel::user::testing::MenuItemTexts;

// The first section is empty and stands for a card at its defaults. The second gives a card whose
// settings differ from those, so that both can work side by side.
const std::string kSecondCard =
    "[card]\n[card]\nconfig port = 0x250\nport = 0x280\nirq = 11\nmemory = 0xD8000\n"
    "mpu port = 0x300\nmpu irq = 7\n";

// Opens the sheet's system menu as Alt+Space does; the menu is the next modal window.
void OpenSystemMenu(HWND sheet) {
    // The sheet first appends its own entries and then hands this command to the base class, which
    // opens the menu.
    SendMessageW(sheet, WM_SYSCOMMAND, SC_KEYMENU, ' ');
}

// The entries the sheet appended to the system menu, after the last separator but one.
std::vector<std::u16string> AddedEntries(HWND popup) {
    auto texts = MenuItemTexts(popup);
    std::vector<std::u16string> added;
    // Walks back from the last entry to the nearest separator, which has an empty text. Inserting
    // at the front restores the menu's order, so "About", "Help", "Add Second Card" read backwards
    // come out as they are shown.
    for (auto it = texts.rbegin(); it != texts.rend() && !it->empty(); ++it)
        added.insert(added.begin(), *it);
    return added;
}

TEST(ZelcfgCards, AddSecondCardInstallsItsKeyFromTheSystemMenu) {
    StartConfiguredMachine(kSecondCard);
    Library lib;
    Script script;
    script.Then([](HWND sheet) { OpenSystemMenu(sheet); });
    script.Then([](HWND popup) {
        EXPECT_EQ(AddedEntries(popup),
                  (std::vector<std::u16string>{u"Add Second Card", u"Help", u"About"}));
        ChooseMenuItem(popup, IDM_ADD_CARD);
    });
    script.Then([](HWND sheet) {
        EXPECT_EQ(Text(sheet), u"Tessivox Hardware Installation");
        // The new card's key exists as soon as its sheet is shown, before OK, which is why a
        // cancelled installation has to delete it again.
        EXPECT_TRUE(KeyExists(kParameters + "\\Device1"));
        HWND page = Page(sheet);
        // These entries have to match the second card of the hardware text: control port 0x250,
        // port 0x280, interrupt 11, memory 0xD8000 and synthesizer interrupt 7.
        Choose(page, IDC_CONTROL_PORT, 0);
        Choose(page, IDC_DSP_PORT, 5);
        Choose(page, IDC_DSP_IRQ, 4);
        Choose(page, IDC_SHARED_MEMORY, 2);
        Choose(page, IDC_SYNTH_PORT, 0);
        Choose(page, IDC_SYNTH_IRQ, 1);
        Click(sheet, IDOK);
    });
    // The result 2 of the inner installation also closes the outer sheet, so the first sheet needs
    // no click of its own.
    EXPECT_EQ(lib.Configure(), 2);
    EXPECT_EQ(Dword(kCard1, "Port"), 0x280u);
    EXPECT_EQ(Dword(kCard1, "PnP Port"), 0x250u);
    EXPECT_EQ(Dword(kCard1, "Bus Address"), 0xD8000u);
    EXPECT_EQ(Dword(kCard1, "MPU IRQ"), 7u);
    EXPECT_EQ(Dword(kCard1, "Load Type"), 0u);
    EXPECT_EQ(Dword(kCard1, "Configuration Error"), 0xFFFFFFFFu);
    // The restart covers both cards, so the first one has to come through it without an error too.
    EXPECT_EQ(Dword(kCard0, "Configuration Error"), 0xFFFFFFFFu);
    EXPECT_TRUE(DriverRunning());
}

// The second card at the first one's defaults: its host port is taken. Cancelling it deletes
// its key and starts the driver again for the first card.
TEST(ZelcfgCards, ASecondCardOnTheFirstOnesPortIsRefusedAndCancelled) {
    StartConfiguredMachine();
    Library lib;
    Script script;
    script.Then([](HWND sheet) {
        OpenSystemMenu(sheet);
        // Lets the waiting messages run, so that the chosen entry, with the whole installation
        // sheet inside it, is finished before the checks.
        zel::user::testing::PumpUntilIdle();
        // Back in the configuration sheet: the refused card's key is gone and the driver
        // runs again for the first card.
        EXPECT_TRUE(IsWindowVisible(sheet));
        EXPECT_FALSE(KeyExists(kCard1));
        EXPECT_TRUE(DriverRunning());
        Click(sheet, IDCANCEL);
    });
    script.Then([](HWND popup) { ChooseMenuItem(popup, IDM_ADD_CARD); });
    script.Then([](HWND sheet) {
        EXPECT_EQ(Text(sheet), u"Tessivox Hardware Installation");
        // Nothing is chosen, so the new card is applied with the port of the first card, and the
        // driver, stopped for the change, does not start again.
        Click(sheet, IDOK);
        EXPECT_TRUE(IsWindowVisible(sheet));
        EXPECT_FALSE(DriverRunning());
        Click(sheet, IDCANCEL);
    });
    script.Then(ErrorDialog(u"The port is in use by another part of the system."));
    // The refused card did not give 2, so the outer sheet stayed open with its Result untouched,
    // and cancelling it answers 0.
    EXPECT_EQ(lib.Configure(), 0);
    EXPECT_EQ(Subkeys(kParameters), std::vector<std::string>{"Device0"});
    EXPECT_TRUE(DriverRunning());
}

TEST(ZelcfgCards, RemoveCardDeletesTheLastKeyAndRestartsTheDriver) {
    SetHardware(kSecondCard);
    zel::hw::MachineHardware();
    CreateService();
    WriteCardKey("Device0");
    WriteCardKey("Device1", {.port = 0x280,
                             .pnpPort = 0x250,
                             .mpuPort = 0x300,
                             .irq = 11,
                             .mpuIrq = 7,
                             .bus = 0xD8000});
    ASSERT_EQ(zel::ntos::LoadDriver("zelvanor"), STATUS_SUCCESS);
    // The card key must have subkeys here, because Windows does not delete a key that still has
    // some; removing the card has to clear them first.
    ASSERT_FALSE(Subkeys(kCard1).empty());  // the running driver's device list
    Library lib;
    Script script;
    script.Then([](HWND sheet) {
        // 0x3020 is the sheet's tab control, with one tab for each configured card.
        EXPECT_EQ(SendMessageW(GetDlgItem(sheet, 0x3020), TCM_GETITEMCOUNT, 0, 0), 2);
        OpenSystemMenu(sheet);
    });
    script.Then([](HWND popup) {
        EXPECT_EQ(AddedEntries(popup), (std::vector<std::u16string>{
                                           u"Add Third Card", u"Remove Card", u"Help", u"About"}));
        ChooseMenuItem(popup, IDM_REMOVE_CARD);
    });
    // Choosing the entry closes the sheet by itself, whatever the removal answered, so the script
    // ends with the menu.
    EXPECT_EQ(lib.Configure(), 2);
    EXPECT_EQ(Subkeys(kParameters), std::vector<std::string>{"Device0"});
    EXPECT_TRUE(DriverRunning());
    EXPECT_EQ(Dword(kCard0, "Configuration Error"), 0xFFFFFFFFu);
}

// Without the help file the help entry says that help could not be launched.
TEST(ZelcfgCards, TheInstallationSheetOffersNoCardEntries) {
    // No service and no card key are created, as this is a first installation.
    Library lib;
    Script script;
    script.Then([](HWND sheet) {
        OpenSystemMenu(sheet);
        zel::user::testing::PumpUntilIdle();
        Click(sheet, IDCANCEL);
    });
    script.Then([](HWND popup) {
        EXPECT_EQ(AddedEntries(popup), (std::vector<std::u16string>{u"Help", u"About"}));
        ChooseMenuItem(popup, IDM_HELP);
    });
    script.Then([](HWND box) {
        EXPECT_EQ(BoxText(box), u"Failed to launch help.");
        SendMessageW(box, WM_COMMAND, IDOK, 0);
    });
    // Asking for help changes nothing, and the cancelled sheet answers 0.
    EXPECT_EQ(lib.Install(), 0);
}

// The synthesizer output is held twice over (its kernel device and the second one an open
// falls back to): nothing is shown but the busy message, and nothing is written.
TEST(ZelcfgConfigure, ABusyCardIsNotConfigured) {
    StartConfiguredMachine();
    UINT synth = 0;
    MIDIOUTCAPSW caps{};
    ASSERT_EQ(midiOutGetDevCapsW(synth, &caps, sizeof caps), MMSYSERR_NOERROR);
    ASSERT_EQ(caps.wMid, 21);
    HMIDIOUT held[2] = {};
    for (HMIDIOUT& h : held)
        ASSERT_EQ(midiOutOpen(&h, synth, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // Only the names and their order are compared, which is enough to notice a value that was
    // added or deleted.
    auto before = ValueNames(kCard0);
    Library lib;
    Script script;
    script.Then([](HWND box) {
        EXPECT_EQ(BoxText(box),
                  u"Tessivox device is busy!\n Close all applications before reconfiguring\nthe "
                  u"device hardware!");
        SendMessageW(box, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(lib.Configure(), 0);
    EXPECT_EQ(ValueNames(kCard0), before);
    EXPECT_TRUE(DriverRunning());
    for (HMIDIOUT h : held) midiOutClose(h);
}

// The texts of the driver's codes. The driver's start is kept from running (the service
// database is locked), so the page shows the code the card key holds.
TEST(ZelcfgConfigure, EveryConfigurationErrorHasItsText) {
    // Some codes share a text, such as 1 with 6 and 2 with 9. A code without a text of its own is
    // shown in lower-case hexadecimal without leading zeros: 0x8000000A gives "8000000a".
    const struct {
        DWORD code;
        const char16_t* text;
    } cases[] = {
        {0, u"Unexpeced error occurred during installation.  Check your settings and try again."},
        {1,
         u"A Tessivox card cannot be found with this port number.  Check your settings and try "
         u"again."},
        {2, u"The Interrupt is in use by another part of the system."},
        {3, u"Unknown Error 3"},
        {5, u"There was insufficient memory to install the driver."},
        {6,
         u"A Tessivox card cannot be found with this port number.  Check your settings and try "
         u"again."},
        {7, u"The port is in use by another part of the system."},
        {9, u"The Interrupt is in use by another part of the system."},
        {12, u"The PnP Board address is wrong."},
        {13, u"Could not find the Zelvanor/Ketral Hardware!"},
        {32,
         u"The specified volume system exclusive message is invalid. A system exclusive message "
         u"must "
         u"start with an F0 and end with an F7. In addition, all values between F0 and F7 must be "
         u"in "
         u"the range of 00 and 7F."},
        {0x80000002, u"Unknown Error 80000002"},
        {0x8000000A, u"Unknown Error 8000000a"},
    };
    CreateService();
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    // The lock is taken after the service was created and held for all the cases, so no start can
    // replace the code under test.
    SC_LOCK lock = LockServiceDatabase(manager);
    ASSERT_NE(lock, nullptr);
    Library lib;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The key is written anew for each case, because OK stored entry 0 as the port the last
        // time. Choosing entry 0 again would then be no change, and the sheet would close without
        // an error dialog.
        WriteCardKey("Device0");
        SetDword(kCard0, "Configuration Error", c.code);
        // A new script for each case checks at the end of the round that both windows came, so a
        // missing dialog is reported under its own code.
        Script script;
        script.Then([](HWND sheet) {
            Choose(Page(sheet), IDC_DSP_PORT, 0);
            Click(sheet, IDOK);
            Click(sheet, IDCANCEL);
        });
        script.Then(ErrorDialog(c.text));
        EXPECT_EQ(lib.Configure(), -1);
    }
    UnlockServiceDatabase(lock);
    CloseServiceHandle(manager);
}

enum class ServiceState { Running, Stopped, Missing };

std::string StateName(const ::testing::TestParamInfo<std::pair<ServiceState, LONG>>& info) {
    // The names are indexed by the enumerator's value and have to keep the order of ServiceState.
    static const char* const kNames[] = {"Running", "Stopped", "Missing"};
    return kNames[static_cast<int>(info.param.first)];
}

class ZelcfgRemove : public ::testing::TestWithParam<std::pair<ServiceState, LONG>> {};

TEST_P(ZelcfgRemove, AnswersWhatHappenedToTheDriver) {
    ServiceState state = GetParam().first;
    // Running needs the whole machine with the driver loaded, Stopped only the service entry, and
    // Missing nothing at all.
    if (state == ServiceState::Running) StartConfiguredMachine();
    if (state == ServiceState::Stopped) CreateService();
    Library lib;
    // 2 means that a running driver was stopped and removed, and 1 that no driver was running. A
    // service that was never there also gives 1, as the wanted state is reached.
    EXPECT_EQ(lib.Remove(), GetParam().second);
    EXPECT_FALSE(ServiceExists());
    EXPECT_FALSE(DriverRunning());
}

INSTANTIATE_TEST_SUITE_P(States, ZelcfgRemove,
                         ::testing::Values(std::pair{ServiceState::Running, 2L},
                                           std::pair{ServiceState::Stopped, 1L},
                                           std::pair{ServiceState::Missing, 1L}),
                         StateName);

// A service that cannot be deleted is not reported as removed.
TEST(ZelcfgRemoveFailure, AServiceThatStaysIsNotRemoved) {
    CreateService();
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    // Deleting the service is refused while the database is locked, which gives the failure
    // without touching the service itself.
    SC_LOCK lock = LockServiceDatabase(manager);
    ASSERT_NE(lock, nullptr);
    Library lib;
    // 0 is kept apart from 1 and 2, so a caller can tell that the service is still installed.
    EXPECT_EQ(lib.Remove(), 0);
    EXPECT_TRUE(ServiceExists());
    UnlockServiceDatabase(lock);
    CloseServiceHandle(manager);
}

}  // namespace
