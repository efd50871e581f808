// The help viewer as WinHelp reaches it, and its help files.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "helpfile.h"
#include "viewer.h"
#include "zel/paths.h"

namespace {

// Binary mode keeps the line endings as they are in the file. If it can't be opened, the result is
// an empty string, which the parser refuses.
std::string Authored() {
    std::ifstream in(ZELVANOR_HLP, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(HelpFile, ReadsTopicsAndContentsAndRefusesMistakes) {
    HelpFile help;
    std::string error;
    // The blank line before TOPIC 9 belongs to topic 7, so the expected text also checks that
    // trailing line breaks are trimmed.
    ASSERT_TRUE(ParseHelpFile(
        "ZELHELP 1\r\nTITLE Card\r\nCONTENTS 7\r\n\r\nTOPIC 7 Seven\r\nline one\r\nline two\r\n\r\n"
        "TOPIC 9 Nine\r\n",
        &help, &error))
        << error;
    EXPECT_EQ(help.title, "Card");
    EXPECT_EQ(help.contents, std::vector<DWORD>{7});
    ASSERT_EQ(help.topics.size(), 2u);
    EXPECT_EQ(help.Find(7)->text, "line one\r\nline two");
    EXPECT_EQ(help.Find(9)->title, "Nine");
    // In order: empty text, wrong signature, no topics, a non-numeric id, an id one past 32 bits,
    // a repeated id, an unknown header line and a contents entry without its topic.
    const char* const refused[] = {
        "",
        "ZELHELP 2\nTOPIC 1 A\n",
        "ZELHELP 1\nTITLE only\n",
        "ZELHELP 1\nTOPIC x A\n",
        "ZELHELP 1\nTOPIC 4294967296 A\n",
        "ZELHELP 1\nTOPIC 1 A\nTOPIC 1 B\n",
        "ZELHELP 1\nSOMETHING\nTOPIC 1 A\n",
        "ZELHELP 1\nCONTENTS 2\nTOPIC 1 A\n",
    };
    for (const char* text : refused) EXPECT_FALSE(ParseHelpFile(text, &help, &error)) << text;
}

TEST(HelpFile, TheConfigurationLibrarysFileHasItsPageTopic) {
    HelpFile help;
    std::string error;
    ASSERT_TRUE(ParseHelpFile(Authored(), &help, &error)) << error;
    ASSERT_NE(help.Find(101), nullptr);
    EXPECT_EQ(help.Find(101)->title, "Hardware Settings");
    EXPECT_FALSE(help.contents.empty());
}

// Each test gets a newly written help file at the path WinHelp is given and its own viewer window.
class HelpViewer : public ::testing::Test {
  protected:
    void SetUp() override {
        // Results are ignored because an earlier test may have made the directories already. The
        // parent has to come first.
        CreateDirectoryA("C:\\WINDOWS", nullptr);
        CreateDirectoryA("C:\\WINDOWS\\HELP", nullptr);
        // The temporary stream closes at the end of this statement, so the whole file is written
        // before the viewer is created.
        std::ofstream(*zel::paths::Resolve("C:\\WINDOWS\\HELP\\zelvanor.hlp"), std::ios::binary)
            << Authored();
        viewer = CreateHelpViewer(GetModuleHandleW(nullptr));
        ASSERT_NE(viewer, nullptr);
    }
    std::u16string Shown() {
        // Zero-filled, so a failed read gives an empty string; longer text is cut at 4095
        // characters.
        WCHAR text[4096] = {};
        GetDlgItemTextW(viewer, HELPVIEW_TEXT, text, 4096);
        return text;
    }
    HWND viewer = nullptr;
};

TEST_F(HelpViewer, WinHelpShowsTopicsContentsAndItsOwnMessage) {
    EXPECT_FALSE(IsWindowVisible(viewer));
    ASSERT_TRUE(WinHelpW(nullptr, u"zelvanor.hlp", HELP_CONTEXT, 101));
    EXPECT_TRUE(IsWindowVisible(viewer));
    WCHAR caption[128] = {};
    GetWindowTextW(viewer, caption, 128);
    EXPECT_EQ(std::u16string(caption), u"Tessivox Hardware Configuration");
    // 17 characters of title plus two line breaks make 21: the title is shown above the topic's
    // text, with a blank line between.
    EXPECT_EQ(Shown().substr(0, 21), u"Hardware Settings\r\n\r\n");

    // Uses the ANSI call, a full path and upper case to reach the same file as the calls around
    // it.
    ASSERT_TRUE(WinHelpA(nullptr, "C:\\WINDOWS\\HELP\\ZELVANOR.HLP", HELP_FINDER, 0));
    EXPECT_EQ(Shown().substr(0, 30), u"Contents\r\nConfiguring the card");
    // An unknown topic id still counts as a successful call; the viewer shows its message in place
    // of a topic.
    ASSERT_TRUE(WinHelpW(nullptr, u"zelvanor.hlp", HELP_CONTEXT, 999));
    EXPECT_EQ(Shown(), u"The topic you asked for is not in this help file.");
}

// A pop-up topic, and What's This for a control through the caller's pairs of ids.
TEST_F(HelpViewer, PopupsShowTopicsAtTheCursor) {
    HWND dialog = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                                  nullptr, nullptr);
    // For a child window the menu parameter carries the control id, here 1082.
    HWND control = CreateWindowExW(0, u"STATIC", u"", WS_CHILD, 0, 0, 50, 20, dialog,
                                   reinterpret_cast<HMENU>(1082), nullptr, nullptr);
    // Control id and topic id pairs, ended by zeros. The control's 1082 is in the second pair, so
    // the lookup must pass over 1081 to reach topic 101.
    const DWORD pairs[] = {1081, 100, 1082, 101, 0, 0};
    ASSERT_TRUE(
        WinHelpW(control, u"zelvanor.hlp", HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(pairs)));
    HWND popup = FindWindowW(HELPVIEW_POPUP_CLASS, nullptr);
    ASSERT_NE(popup, nullptr);
    WCHAR text[256] = {};
    GetDlgItemTextW(popup, HELPVIEW_TEXT, text, 256);
    EXPECT_EQ(std::u16string(text).substr(0, 17), u"Hardware Settings");
    EXPECT_FALSE(IsWindowVisible(viewer));
    // SendMessageW returns only after the popup has handled the click, so its destruction can be
    // checked at once.
    SendMessageW(popup, WM_LBUTTONDOWN, 0, 0);
    EXPECT_FALSE(IsWindow(popup));

    // HELP_CONTEXTPOPUP takes the topic id itself, with no pairs to search.
    ASSERT_TRUE(WinHelpW(dialog, u"zelvanor.hlp", HELP_CONTEXTPOPUP, 102));
    EXPECT_NE(FindWindowW(HELPVIEW_POPUP_CLASS, nullptr), nullptr);
    DestroyWindow(dialog);
}

TEST_F(HelpViewer, QuitClosesTheViewer) {
    ASSERT_TRUE(WinHelpW(nullptr, u"zelvanor.hlp", HELP_CONTENTS, 0));
    ASSERT_TRUE(WinHelpW(nullptr, nullptr, HELP_QUIT, 0));
    EXPECT_FALSE(IsWindow(viewer));
    MSG msg;
    // Quitting must also post WM_QUIT to this thread. Removing it keeps it out of the queue for
    // later tests.
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

}  // namespace
