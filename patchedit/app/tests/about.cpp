// The About box over the simulated card: the editor's version strings, the synthesizer's
// version words, the library's file version, where the box opens and its help context.
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "about.h"
#include "bankpage.h"
#include "effects.h"
#include "helpfile.h"
#include "dialogsrc.h"
#include "quickeditor.h"

namespace {

using namespace dialogs;

class EditorAbout : public SynthDialogs {};

TEST_F(EditorAbout, ShowsTheVersionsAndOpensOverTheMainWindow) {
    zel::hw::SynthSettings settings;
    settings.firmware = 0x0104;
    settings.database = 0x0A03;
    settings.soundRom = 0x0101;
    StartEditor(settings);
    std::map<int, std::string> shown;
    RECT box{}, client{};
    DWORD context = 0;
    ut::SetModalHandler([&](HWND window) {
        for (int id :
             {IDC_ABOUT_DESCRIPTION, IDC_ABOUT_VERSION, IDC_ABOUT_COPYRIGHT, IDC_ABOUT_SPECIAL,
              IDC_ABOUT_FIRMWARE, IDC_ABOUT_DATABASE, IDC_ABOUT_SOUND_ROM, IDC_ABOUT_DLL})
            shown[id] = Text(window, id);
        GetWindowRect(window, &box);
        context = hub->m_helpContext;
        PostMessageA(window, WM_COMMAND, IDOK, 0);
    });
    SendMessageA(hub->m_hWnd, WM_COMMAND, ID_ABOUT, 0);
    ut::SetModalHandler(nullptr);
    EXPECT_EQ(shown[IDC_ABOUT_DESCRIPTION], "Zelvanor Patch Editor");
    EXPECT_EQ(shown[IDC_ABOUT_VERSION], "Version 1.0.0.1");
    EXPECT_EQ(shown[IDC_ABOUT_COPYRIGHT], "Copyright (C) Zelvanor");
    EXPECT_EQ(shown[IDC_ABOUT_SPECIAL], "") << "a string the block lacks stays empty";
    EXPECT_EQ(shown[IDC_ABOUT_FIRMWARE], " 1.04");
    EXPECT_EQ(shown[IDC_ABOUT_DATABASE], " a.03");
    EXPECT_EQ(shown[IDC_ABOUT_SOUND_ROM], " 1.01");
    EXPECT_EQ(shown[IDC_ABOUT_DLL], " 1.4.0.2");
    EXPECT_EQ(context, 38u);
    EXPECT_EQ(hub->m_helpContext, 0u);
    // Centred on the main window's client size, or 10 where that would be negative.
    GetClientRect(hub->m_hWnd, &client);
    int x = (client.right - (box.right - box.left)) / 2,
        y = (client.bottom - (box.bottom - box.top)) / 2;
    EXPECT_EQ(box.left, x < 0 ? 10 : x);
    EXPECT_EQ(box.top, y < 0 ? 10 : y);

    char text[32] = "unchanged";
    EXPECT_TRUE(GetVersionText(VERSION_OF_EDITOR, text, sizeof text));
    EXPECT_STREQ(text, "1.0.0.1");
    EXPECT_TRUE(GetVersionText(VERSION_OF_API, text, 4));
    EXPECT_STREQ(text, "1.4");
}

// The help file beside the program: a topic for each page the F1 key names (0 Bank, 1 Patch,
// 2 Layer, 3 Keymap) and for each dialog's help context, all in the contents.
TEST(EditorHelpFile, HasTheContextsOfTheKeyAndOfEveryDialog) {
    std::ifstream in(ZELEDIT_HLP, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    HelpFile file;
    std::string error;
    ASSERT_TRUE(ParseHelpFile(text.str(), &file, &error)) << error;
    EXPECT_EQ(file.title, "Zelvanor Patch Editor");
    for (DWORD context : {0u, 1u, 2u, 3u, 13u, 14u, 33u, 34u, 38u}) {
        EXPECT_NE(file.Find(context), nullptr) << context;
        EXPECT_NE(std::find(file.contents.begin(), file.contents.end(), context),
                  file.contents.end())
            << context;
    }
}

TEST_F(EditorAbout, TheHelpButtonOpensTheDialogsContext) {
    StartEditor();
    // The help file where an installation puts it, which the framework names after the program.
    ASSERT_TRUE(CopyFileA((std::string("Z:") + ZELEDIT_HLP).c_str(),
                          "C:\\Program Files\\Zelvanor\\zeledit.hlp", FALSE));
    // The framework's own name is put back for it to free.
    struct HelpPath {
        LPCSTR own = theApp.m_pszHelpFilePath;
        HelpPath() { theApp.m_pszHelpFilePath = "C:\\Program Files\\Zelvanor\\zeledit.HLP"; }
        ~HelpPath() { theApp.m_pszHelpFilePath = own; }
    } helpPath;
    ut::ClearHelpCalls();
    VDaughterFxDialog dialog(hub);
    Run(
        dialog, [&](HWND window) { SendDlgItemMessageA(window, IDHELP, BM_CLICK, 0, 0); }, IDOK);
    auto calls = ut::HelpCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file, "C:\\Program Files\\Zelvanor\\zeledit.HLP");
    EXPECT_EQ(calls[0].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(calls[0].data, 14u);
}

// The help commands open the editor's help file beside the program: Contents with the finder,
// F1 with the active page's context wherever the focus is, the Bank page's help command with
// context 0, the framework's help command with the context of the dialog that is open, and
// closing the editor closes help.
TEST_F(EditorAbout, HelpCommandsOpenTheEditorsFileWithTheirContexts) {
    StartEditor();
    ut::ClearHelpCalls();
    SendMessageA(hub->m_hWnd, WM_COMMAND, ID_HELP_CONTENTS, 0);
    auto calls = ut::HelpCalls();
    ASSERT_EQ(calls.size(), 1u);
    const std::string file = calls[0].file;
    ASSERT_GT(file.size(), 12u);
    EXPECT_EQ(file.substr(file.size() - 12), "\\zeledit.hlp");
    EXPECT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(calls[0].hwnd, hub->m_hWnd);
    EXPECT_EQ(calls[0].command, static_cast<UINT>(HELP_FINDER));
    EXPECT_EQ(calls[0].data, 0u);

    // F1 on each page, pressed in the sheet's tab control.
    for (int page = 0; page < 4; ++page) {
        hub->m_sheet->SetActivePage(page);
        ut::PumpUntilIdle();
        ::SetFocus(hub->m_sheet->GetTabControl()->m_hWnd);
        ut::ClearHelpCalls();
        ut::Press(VK_F1);
        PumpAsTheEditor();
        calls = ut::HelpCalls();
        ASSERT_EQ(calls.size(), 1u) << page;
        EXPECT_EQ(calls[0].file, file);
        EXPECT_EQ(calls[0].command, static_cast<UINT>(HELP_CONTEXT));
        EXPECT_EQ(calls[0].data, static_cast<ULONG_PTR>(page)) << "Bank 0, Patch 1, Layer 2, Keymap 3";
    }

    ut::ClearHelpCalls();
    hub->m_sheet->m_bankPage->SendMessage(WM_COMMAND, IDHELP);
    ut::SetModalHandler([&](HWND window) {
        SendMessageA(hub->m_hWnd, WM_COMMAND, ID_HELP, 0);
        PostMessageA(window, WM_COMMAND, IDOK, 0);
    });
    SendMessageA(hub->m_hWnd, WM_COMMAND, ID_ABOUT, 0);
    ut::SetModalHandler(nullptr);
    SendMessageA(hub->m_hWnd, WM_COMMAND, ID_HELP, 0);
    calls = ut::HelpCalls();
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& call : calls) {
        EXPECT_EQ(call.file, file);
        EXPECT_EQ(call.command, static_cast<UINT>(HELP_CONTEXT));
    }
    EXPECT_EQ(calls[0].data, 0u) << "the Bank page's help command";
    EXPECT_EQ(calls[1].data, 38u) << "the About box is open";
    EXPECT_EQ(calls[2].data, 0u) << "no dialog is open";

    ut::ClearHelpCalls();
    HWND main = hub->m_hWnd;
    hub->QuitEditor();
    calls = ut::HelpCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].hwnd, main);
    EXPECT_EQ(calls[0].command, static_cast<UINT>(HELP_QUIT));
}

}  // namespace
