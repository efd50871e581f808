// The editor started in process through the framework, over the simulated card: what start-up
// sends and shows, its fatal and warning boxes, the status line and the result-code box.
#include <zel/hw/hardware.h>
#include <zel/hw/synth.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "bankpage.h"
#include "bankpagerc.h"
#include "editor.h"
#include "settings.h"

namespace {

using namespace editor;

class Startup : public EditorTest {};

// The status line after start-up: the factory bank shows as "INTERNAL" and the Bank page's
// first line is the current program; each label and name padded to 30.
std::string Line(const std::string& layer) {
    return " Bank: INTERNAL" + std::string(16, ' ') + "Patch: 0 - Program 000" +
           std::string(8, ' ') + "Layer: " + layer;
}

// How often the three bytes of a controller message went out on each of the 16 channels.
int ControllerOnEveryChannel(const Bytes& wire, uint8_t controller, uint8_t value) {
    int channels = 0;
    for (uint8_t ch = 0; ch < 16; ++ch)
        for (size_t i = 0; i + 2 < wire.size(); ++i)
            if (wire[i] == (0xB0 | ch) && wire[i + 1] == controller && wire[i + 2] == value) {
                ++channels;
                break;
            }
    return channels;
}

// How many SysEx frames of `command` went to the synthesizer.
int Frames(const Bytes& wire, uint8_t command) {
    const uint8_t head[] = {0xF0, 0x07, 0x21, 0x01, command};
    int count = 0;
    for (auto at = wire.begin();
         (at = std::search(at, wire.end(), std::begin(head), std::end(head))) != wire.end(); ++at)
        ++count;
    return count;
}

// Whether the reverb (1) or chorus (2) preset went out: the parameter's number on channel 1.
bool PresetSent(const Bytes& wire, uint8_t parameter) {
    const uint8_t select[] = {0xB0, 99, 0, 0xB0, 98, parameter, 0xB0, 6};
    return std::search(wire.begin(), wire.end(), std::begin(select), std::end(select)) != wire.end();
}

zel::hw::Synthesizer& Synth() {
    return zel::hw::MachineHardware().card(0).mpu()->synth();
}

TEST_F(Startup, OneCardShowsTheDialogTheSheetAndTheStatusLine) {
    chain::Start();
    Boxes boxes;
    ASSERT_TRUE(Start());
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
    CZelEditDlg* dialog = theApp.m_mainDialog;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(theApp.m_pMainWnd, dialog);
    EXPECT_TRUE(dialog->IsWindowVisible());
    char title[80] = {};
    dialog->GetWindowText(title, sizeof title);
    EXPECT_STREQ(title, "Zelvanor Patch Editor");
    EXPECT_EQ(dialog->m_synthCount, 1u);
    EXPECT_NE(dialog->m_midiOut, nullptr);
    EXPECT_EQ(dialog->m_starting, 0u);
    EXPECT_TRUE(dialog->IsWindowEnabled());
    // One synthesizer: no "Select" popup before "&Audition...".
    EXPECT_EQ(GetMenuItemCount(GetSubMenu(GetMenu(dialog->m_hWnd), 1)), 7);

    ASSERT_NE(dialog->m_sheet, nullptr);
    ASSERT_NE(dialog->m_sheet->m_hWnd, nullptr);
    EXPECT_EQ(dialog->m_sheet->GetStyle() & WS_CHILD, static_cast<DWORD>(WS_CHILD));
    EXPECT_TRUE(dialog->m_sheet->IsWindowVisible());
    ASSERT_EQ(dialog->m_sheet->GetPageCount(), 4);
    EXPECT_EQ(dialog->m_sheet->GetActivePage(), dialog->m_sheet->m_bankPage);
    CWnd* tabs = dialog->m_sheet->GetTabControl();
    ASSERT_NE(tabs, nullptr);
    std::vector<std::string> captions;
    for (int i = 0; i < 4; ++i) {
        char text[40] = {};
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        tabs->SendMessage(TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
        captions.push_back(text);
    }
    EXPECT_EQ(captions,
              (std::vector<std::string>{"Bank Page", "Patch Page", "Layer Page", "Keymap Page"}));

    // The sheet, as large as its largest page, lies within the dialog; the status line and
    // the progress bar are shown below it, inside the client area and uncovered.
    auto inClient = [&](HWND window) {
        RECT r{};
        GetWindowRect(window, &r);
        MapWindowPoints(nullptr, dialog->m_hWnd, reinterpret_cast<POINT*>(&r), 2);
        return r;
    };
    RECT client{};
    dialog->GetClientRect(&client);
    const RECT sheet = inClient(dialog->m_sheet->m_hWnd);
    const RECT pages = inClient(tabs->m_hWnd);
    EXPECT_GE(pages.left, 0);
    EXPECT_GE(pages.top, 0);
    EXPECT_LE(pages.right, client.right);
    for (int id : {IDC_STATUS, IDC_PROGRESS}) {
        HWND item = GetDlgItem(dialog->m_hWnd, id);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(IsWindowVisible(item)) << id;
        const RECT r = inClient(item);
        EXPECT_GE(r.top, sheet.bottom) << id;
        EXPECT_GT(r.bottom, r.top) << id;
        EXPECT_LE(r.bottom, client.bottom) << id;
        EXPECT_GE(r.left, 0) << id;
        EXPECT_LE(r.right, client.right) << id;
        POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        EXPECT_EQ(ChildWindowFromPoint(dialog->m_hWnd, centre), item) << id;
    }

    // The saved levels' and tunings' defaults went to every channel: reverb 35, chorus 0 and
    // the fine tuning's registered parameter; firmware 1.01 gets no presets.
    Bytes wire = Tap();
    EXPECT_EQ(ControllerOnEveryChannel(wire, 91, 35), 16);
    EXPECT_EQ(ControllerOnEveryChannel(wire, 93, 0), 16);
    EXPECT_EQ(ControllerOnEveryChannel(wire, 100, 1), 16);
    EXPECT_FALSE(PresetSent(wire, 1));
    EXPECT_FALSE(PresetSent(wire, 2));
    // The synthesizer was asked for its version, configuration and free memory, and its whole
    // bank was read: the header of every program, keymap and sample header.
    EXPECT_EQ(dialog->m_version.Firmware, 0x0101);
    EXPECT_GE(Frames(wire, 0x0A), 1);
    EXPECT_GE(Frames(wire, 0x0B), 1);
    EXPECT_GE(Frames(wire, 0x0C), 1);
    EXPECT_GE(Frames(wire, 0x01), 3 * 512) << "each id of each kind asked for";
    DWORD freePatch = 0, freeSample = 0;
    ZelcomReportFreeMemory(0, &freePatch, &freeSample);
    EXPECT_EQ(dialog->m_sampleMemory, freeSample) << "below firmware 1.03";

    EXPECT_EQ(Status(), Line("1"));
    EXPECT_EQ(Progress(), 0);

    // Tab in the main dialog moves the focus on through the controls of the current page.
    CZelBankPage* bank = dialog->m_sheet->m_bankPage;
    HWND first = GetDlgItem(bank->m_hWnd, IDC_SYNTH_LIST);
    ::SetFocus(first);
    ut::Press(VK_TAB);
    PumpAsTheEditor();
    EXPECT_NE(GetFocus(), first);
    EXPECT_TRUE(IsChild(bank->m_hWnd, GetFocus()));

    // Destroying the sheet twice deletes each page once.
    dialog->m_sheet->DestroyWindow();
    EXPECT_EQ(dialog->m_sheet->m_bankPage, nullptr);
    EXPECT_EQ(dialog->m_sheet->m_keymapPage, nullptr);
    dialog->m_sheet->DestroyWindow();
}

TEST_F(Startup, StatusProgressAndActivationMessagesAndTheLineReset) {
    chain::Start();
    Boxes boxes;
    ASSERT_TRUE(Start());
    HWND hub = theApp.m_mainDialog->m_hWnd;
    const UINT status = RegisterWindowMessageA("Zelcom Status Message");
    const UINT progress = RegisterWindowMessageA("Zelcom Progress Message");
    SendMessageA(hub, status, 0, reinterpret_cast<LPARAM>("Reading bank"));
    EXPECT_EQ(Status(), " Reading bank");
    SendMessageA(hub, progress, 42, 0);
    EXPECT_EQ(Progress(), 42);
    SendMessageA(hub, progress, 100, 0);
    EXPECT_EQ(Progress(), 42) << "100 and more leave the bar";
    theApp.m_mainDialog->m_currentLayer = -1;
    theApp.m_mainDialog->UpdateStatusLine();
    EXPECT_EQ(Status(), Line("<None>"));
    EXPECT_EQ(Progress(), 0);

    // Another program took the API and changed the synthesizer's bank (the API's dirty key):
    // activating the editor makes it the owner again and reads the bank anew; deactivating it
    // does nothing.
    const DWORD process = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(GetCurrentProcess()));
    ZelcomSetOwner(4242, nullptr);
    SendMessageA(hub, WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_EQ(ZelcomGetOwner(), 4242u);
    char name[40] = {};
    ZelcomGetSynthName(0, name);
    WritePrivateProfileStringA("Zelcom", (std::string(name) + " Dirty").c_str(), "1",
                               ZelcomIniPath());
    SendMessageA(hub, status, 0, reinterpret_cast<LPARAM>("Busy elsewhere"));
    const size_t mark = Tap().size();
    SendMessageA(hub, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_EQ(ZelcomGetOwner(), process);
    EXPECT_EQ(ZelcomGetOwnerWindow(), hub);
    const Bytes all = Tap();
    EXPECT_GE(Frames(Bytes(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end()), 0x01),
              3 * 512);
    // The lists were refilled and their selection taken up again, which starts at layer 1.
    EXPECT_EQ(Status(), Line("1"));
}

TEST_F(Startup, ResultCodesShowTheirTexts) {
    chain::Start();
    Boxes boxes;
    ASSERT_TRUE(Start());
    const std::string caption = "Zelvanor Patch Editor Error|";
    const struct {
        DWORD code;
        const char* text;
    } cases[] = {
        {2, "Out of system memory. Close any open applications to free memory."},
        {5, "There are no more free sample slots."},
        {140, "There was not enough sample RAM to accomodate all samples. (E-11)"},
        {0x10000 | 114, "Invalid Synth Number. (E-4)"},
        {118, "Error occurred reading data. (E-8)"},
        {138, "Error occurred sending patch data to synth."},
        {139, "There is not enough patch RAM available in the synth for this operation. (E-14)"},
        {9, "Unknown Zelvanor bank file error. (E-10)"},
    };
    theApp.m_mainDialog->ShowResultError(0);
    EXPECT_TRUE(boxes.texts.empty());
    for (const auto& c : cases) {
        boxes.texts.clear();
        theApp.m_mainDialog->ShowResultError(c.code);
        EXPECT_EQ(boxes.texts, std::vector<std::string>{caption + c.text}) << c.code;
    }
}

TEST_F(Startup, NoSynthesizerEndsStartUpUnlessCtrlIsHeld) {
    // No card: the API lends no MIDI output.
    const std::string fe1 =
        "Zelvanor Patch Editor Fatal Error|FATAL ERROR: Zelvanor MIDI driver is not installed. "
        "(FE-1)";
    {
        Boxes boxes;
        EXPECT_FALSE(Start());
        EXPECT_EQ(boxes.texts, std::vector<std::string>{fe1});
        EXPECT_TRUE(theApp.m_quit);
    }
    if (theApp.m_mainDialog) {
        theApp.m_mainDialog->DestroyWindow();
        delete theApp.m_mainDialog;
        theApp.m_mainDialog = nullptr;
        theApp.m_pMainWnd = nullptr;
    }
    Boxes boxes;
    ut::Key(VK_CONTROL, true);
    BOOL started = Start();
    ut::Key(VK_CONTROL, false);
    ASSERT_TRUE(started);
    EXPECT_EQ(boxes.texts, std::vector<std::string>{fe1});
    EXPECT_EQ(theApp.m_mainDialog->m_synthCount, 0u);
    EXPECT_EQ(theApp.m_mainDialog->m_midiOut, nullptr);
    EXPECT_TRUE(theApp.m_mainDialog->IsWindowVisible());
}

// Start-ups with Ctrl held, which skips reading the synthesizer's bank, over a table of what
// the synthesizer reports: the firmware decides where the sample memory comes from and
// whether the saved presets are sent; memory reported as 0xFFFFFFFF is warned about.
TEST_F(Startup, WhatTheSynthesizerReportsDecidesSampleMemoryPresetsAndWarnings) {
    chain::Start();
    const std::string warning = "Zelvanor Patch Editor Warning|Memory error reported by Zelvanor.";
    const struct {
        uint16_t firmware;
        std::array<uint32_t, 2> freeMemory;
        bool fromConfiguration, presets, warned;
    } cases[] = {
        {0x0102, {50000, 1000000}, false, false, false},
        {0x0103, {50000, 1000000}, true, false, false},
        {0x0104, {50000, 1000000}, true, true, false},
        {0x0102, {50000, 0xFFFFFFFF}, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware);
        zel::hw::SynthSettings settings;
        settings.firmware = c.firmware;
        settings.fixedFreeMemory = c.freeMemory;
        Synth().Configure(settings);
        const size_t mark = Tap().size();
        Boxes boxes;
        ASSERT_TRUE(StartWithCtrl());
        CZelEditDlg* dialog = theApp.m_mainDialog;
        EXPECT_EQ(boxes.texts, c.warned ? std::vector<std::string>{warning}
                                        : std::vector<std::string>{});
        EXPECT_EQ(dialog->m_version.Firmware, c.firmware);
        DWORD total = 0, second = 0;
        ZelcomReportConfiguration(0, &total, &second);
        EXPECT_EQ(dialog->m_sampleMemory, c.fromConfiguration ? second : c.freeMemory[1]);
        const Bytes all = Tap();
        const Bytes wire(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end());
        EXPECT_EQ(PresetSent(wire, 1), c.presets);
        EXPECT_EQ(PresetSent(wire, 2), c.presets);
        // The bank was not read, yet both lists hold their 512 lines.
        EXPECT_EQ(Frames(wire, 0x01), 0);
        CZelBankPage* page = dialog->m_sheet->m_bankPage;
        EXPECT_EQ(page->List(0).GetCount(), 512);
        EXPECT_EQ(page->List(1).GetCount(), 512);
        dialog->QuitEditor();
        theApp.ExitInstance();
    }
}

// With two synthesizers the Options menu has a "Select" popup above "&Audition..." with the
// first one checked; closing the menu while the second one was highlighted selects it.
TEST_F(Startup, TwoSynthesizersAreChosenFromTheSelectPopup) {
    chain::Start(2);
    Boxes boxes;
    ASSERT_TRUE(StartWithCtrl());
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
    CZelEditDlg* dialog = theApp.m_mainDialog;
    ASSERT_EQ(dialog->m_synthCount, 2u);
    HMENU options = GetSubMenu(GetMenu(dialog->m_hWnd), 1);
    const int audition = [&] {
        for (int i = 0; i < GetMenuItemCount(options); ++i)
            if (GetMenuItemID(options, i) == ID_AUDITION) return i;
        return -1;
    }();
    ASSERT_GT(audition, 0);
    char title[40] = {};
    GetMenuStringA(options, static_cast<UINT>(audition - 1), title, sizeof title, MF_BYPOSITION);
    EXPECT_STREQ(title, "Select");
    HMENU synths = GetSubMenu(options, audition - 1);
    ASSERT_EQ(synths, dialog->m_synthMenu.m_hMenu);
    ASSERT_EQ(GetMenuItemCount(synths), 2);
    for (int i = 0; i < 2; ++i) {
        char name[40] = {}, expected[40] = {};
        GetMenuStringA(synths, static_cast<UINT>(i), name, sizeof name, MF_BYPOSITION);
        ZelcomGetSynthName(static_cast<DWORD>(i), expected);
        EXPECT_STREQ(name, expected);
        EXPECT_EQ(GetMenuItemID(synths, i), static_cast<UINT>(ID_SELECT_SYNTH_FIRST + i));
    }
    EXPECT_TRUE(GetMenuState(synths, 0, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_FALSE(GetMenuState(synths, 1, MF_BYPOSITION) & MF_CHECKED);

    // Highlighting the second synthesizer, then the menu closes without a choice.
    dialog->m_helpContext = 33;
    SendMessageA(dialog->m_hWnd, WM_MENUSELECT, MAKEWPARAM(ID_SELECT_SYNTH_FIRST + 1, MF_STRING),
                 reinterpret_cast<LPARAM>(synths));
    SendMessageA(dialog->m_hWnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    EXPECT_EQ(dialog->m_synthId, 1u);
    EXPECT_NE(dialog->m_midiOut, nullptr);
    EXPECT_EQ(dialog->m_helpContext, 0u);
    EXPECT_FALSE(GetMenuState(synths, 0, MF_BYPOSITION) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(synths, 1, MF_BYPOSITION) & MF_CHECKED);
    // A menu closed after another entry was highlighted changes nothing.
    SendMessageA(dialog->m_hWnd, WM_MENUSELECT, MAKEWPARAM(ID_AUDITION, MF_STRING),
                 reinterpret_cast<LPARAM>(options));
    SendMessageA(dialog->m_hWnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    EXPECT_EQ(dialog->m_synthId, 1u);
}

// The start-up's last step, reached as the application's own.
struct StartupBank : CZelEditApp {
    using CZelEditApp::LoadStartupBank;
};

// The bank loaded at start comes from the settings: with neither setting nothing is read, and
// with "LoadDefaultBank" the default bank file goes into the synthesizer, its name shown on the
// Bank page and in the status line; both lists hold their 512 lines either way.
TEST_F(Startup, TheStartupBankComesFromTheSettings) {
    chain::Start();
    Boxes boxes;
    ASSERT_TRUE(StartWithCtrl());
    CZelEditDlg* dialog = theApp.m_mainDialog;
    CZelBankPage* page = dialog->m_sheet->m_bankPage;
    ut::PumpUntilIdle();  // Ctrl's release read from the queue
    CreateDirectoryA("C:\\Banks", nullptr);
    ASSERT_EQ(ZelcomSaveScratchBankToZelvanorBankFile(dialog->m_scratchId, "C:\\Banks\\start.zbf", 0),
              0u);
    WriteEditorProfileString("Startup", "DefaultBank", "C:\\Banks\\start.zbf");
    WriteEditorProfileInt("Startup", "GetSynthState", 0);
    for (int loadDefault : {0, 1}) {
        SCOPED_TRACE(loadDefault);
        WriteEditorProfileInt("Startup", "LoadDefaultBank", loadDefault);
        page->m_synthList.ResetContent();
        const size_t mark = Tap().size();
        (theApp.*&StartupBank::LoadStartupBank)();
        const Bytes all = Tap();
        const Bytes wire(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end());
        EXPECT_EQ(Frames(wire, 0x01), 0);
        EXPECT_TRUE(dialog->IsWindowEnabled());
        EXPECT_EQ(page->List(0).GetCount(), 512);
        EXPECT_EQ(page->List(1).GetCount(), 512);
        EXPECT_EQ(std::string(page->m_synthBankName), loadDefault ? "start.zbf" : "");
        EXPECT_EQ(Status().find("Bank: start.zbf") != std::string::npos, loadDefault == 1)
            << Status();
    }
    EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
}

TEST_F(Startup, ClosingHaltsTheApiAndClearsTheWaitKey) {
    chain::Start();
    Boxes boxes;
    ASSERT_TRUE(Start());
    WritePrivateProfileStringA("ZELCOM", "WAIT", "1", ZelcomIniPath());
    SendMessageA(theApp.m_mainDialog->m_hWnd, WM_CLOSE, 0, 0);
    EXPECT_EQ(theApp.m_mainDialog, nullptr);
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
    EXPECT_TRUE(theApp.m_closing);
    char wait[8] = {};
    GetPrivateProfileStringA("ZELCOM", "WAIT", "", wait, sizeof wait, ZelcomIniPath());
    EXPECT_STREQ(wait, "0");
    MSG msg;
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

}  // namespace
