// The editor started in process through the framework, over the simulated card: what start-up
// sends and shows, its fatal and warning boxes, the status line and the result-code box.
#include <string>
#include <vector>

#include "bankpage.h"
#include "editor.h"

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

    // The saved levels' defaults went to every channel: reverb 35, chorus 0.
    Bytes wire = Tap();
    EXPECT_EQ(ControllerOnEveryChannel(wire, 91, 35), 16);
    EXPECT_EQ(ControllerOnEveryChannel(wire, 93, 0), 16);

    EXPECT_EQ(Status(), Line("1"));
    EXPECT_EQ(Progress(), 0);
}

TEST_F(Startup, StatusAndProgressMessagesAndTheLineReset) {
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
