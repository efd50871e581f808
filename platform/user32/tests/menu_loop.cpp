/*
 * Drives menus the way a user does, with keys and clicks, and checks the messages their owner
 * window gets. A handler set with SetModalHandler runs when a pop-up opens and can look at it,
 * choose an item or press keys. A MessageSpy records what reaches the window, and Sequence turns
 * the record into short strings that a test compares as one ordered list. The handler has to be
 * set before the menu opens, because the menu loop keeps control until it ends.
 */
#include "winhelp.h"
#include "zel/testing_gtest.h"

using namespace wintest;

namespace {

// GetModuleHandleW only looks up a module that is already loaded and takes no reference, so the
// handle must not be freed.
HINSTANCE Module() {
    return GetModuleHandleW(u"menutest.exe");
}

const std::vector<UINT> kMenuMessages = {WM_ENTERMENULOOP, WM_INITMENU,     WM_INITMENUPOPUP,
                                         WM_MENUSELECT,    WM_EXITMENULOOP, WM_COMMAND,
                                         WM_SYSCOMMAND};

// The menu messages as "message:wParam" with the low word of wParam for WM_MENUSELECT and
// WM_INITMENUPOPUP's position.
std::vector<std::string> Sequence(const MessageSpy& spy) {
    // Messages without a case below add nothing, so painting or activation traffic cannot upset a
    // comparison.
    std::vector<std::string> out;
    for (const auto& m : spy.Messages()) {
        // The longest text is "syscommand:FFF0", 15 characters and the terminator.
        char buf[48];
        switch (m.msg) {
            case WM_ENTERMENULOOP:
                out.push_back("enter");
                break;
            case WM_EXITMENULOOP:
                out.push_back("exit");
                break;
            case WM_INITMENU:
                out.push_back("init");
                break;
            case WM_INITMENUPOPUP:
                // The text comes from lParam: the low word is the position of the item that opens
                // the pop-up, the high word is nonzero for the window menu. wParam holds a menu
                // handle, which no test could spell out beforehand.
                snprintf(buf, sizeof buf, "popup:%u%s", LOWORD(m.lParam),
                         HIWORD(m.lParam) ? "sys" : "");
                out.push_back(buf);
                break;
            case WM_MENUSELECT:
                // Flags of 0xFFFF with no menu handle mean that the menu has closed. This has to
                // be tested first, since 0xFFFF also contains the MF_POPUP bit and would otherwise
                // pass for a submenu.
                if (HIWORD(m.wParam) == 0xFFFF && m.lParam == 0) {
                    out.push_back("select:close");
                } else {
                    // For an item that opens a submenu the low word is its position, otherwise its
                    // command id: "select:2p" is the third item, "select:201" the command 201.
                    snprintf(buf, sizeof buf, "select:%u%s", LOWORD(m.wParam),
                             (HIWORD(m.wParam) & MF_POPUP) ? "p" : "");
                    out.push_back(buf);
                }
                break;
            case WM_COMMAND:
                snprintf(buf, sizeof buf, "command:%u", LOWORD(m.wParam));
                out.push_back(buf);
                break;
            case WM_SYSCOMMAND:
                // The system uses the low four bits of wParam for itself, so they are masked off:
                // 0xF095 becomes "F090".
                snprintf(buf, sizeof buf, "syscommand:%X", static_cast<UINT>(m.wParam & 0xFFF0));
                out.push_back(buf);
                break;
        }
    }
    return out;
}

HWND Framed() {
    HWND hwnd = TopLevel(Class(u"Framed"), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 400, 300);
    SetMenu(hwnd, LoadMenuW(Module(), MAKEINTRESOURCEW(1)));
    // Handles what creation and the new menu left in the queue, so a spy attached afterwards
    // starts with the test's own input.
    PumpUntilIdle();
    return hwnd;
}

POINT Center(const RECT& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

using Seq = std::vector<std::string>;

}  // namespace

TEST(MenuLoop, KeyboardOpensTheBarWalksItemsAndChoosesWithEnter) {
    HWND hwnd = Framed();
    std::vector<HWND> popups;
    // The handles are kept so that the windows can be checked once the loop has destroyed them.
    SetModalHandler([&](HWND popup) { popups.push_back(popup); });
    MessageSpy spy(hwnd);
    // Alt alone selects the first title; Down opens it; Down twice passes the grayed Save and
    // skips the separator; Enter chooses Exit.
    for (UINT vk : {VK_MENU, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}) Press(vk);
    // The keys are already waiting here, and the menu loop takes them one after another until
    // Enter ends it.
    PumpUntilIdle();
    // The first Down opens the pop-up with 101 selected, the next two reach 102 and 103. The
    // command comes after "exit" because it is posted and only read once the loop is over.
    EXPECT_EQ(Sequence(spy),
              (Seq{"syscommand:F100", "enter", "init", "select:0p", "popup:0", "select:101",
                   "select:102", "select:103", "select:close", "exit", "command:103"}));
    // An ASSERT, because popups[0] is read next.
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_FALSE(IsWindow(popups[0])) << "the pop-up window is gone after the loop";
    for (auto& m : spy.Messages()) {
        if (m.msg == WM_COMMAND) {
            EXPECT_TRUE(m.posted) << "WM_COMMAND is posted";
        }
    }
}

TEST(MenuLoop, MnemonicsArrowsAndEscapeCloseOneLevelAtATime) {
    HWND hwnd = Framed();
    std::vector<std::vector<std::u16string>> shown;
    // The texts are copied while the pop-up is open; its window is gone by the time they are
    // compared.
    SetModalHandler([&](HWND popup) { shown.push_back(MenuItemTexts(popup)); });
    MessageSpy spy(hwnd);
    // Alt+V opens View; Z opens the Zoom submenu; Escape closes Zoom, Escape closes View,
    // Right moves across the bar (to Help), Escape leaves: nothing is chosen.
    zel::user::testing::Key(VK_MENU, true);
    // V is pressed while Alt is held down, which makes it the mnemonic of a title on the bar.
    Press('V');
    zel::user::testing::Key(VK_MENU, false);
    for (UINT vk : {UINT('Z'), UINT(VK_ESCAPE), UINT(VK_ESCAPE), UINT(VK_RIGHT), UINT(VK_ESCAPE)})
        Press(vk);
    PumpUntilIdle();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], (std::vector<std::u16string>{u"&Toolbar", u"&Status bar", u"&Zoom"}));
    EXPECT_EQ(shown[1], (std::vector<std::u16string>{u"Zoom &in", u"Zoom &out"}));
    // The first two Escapes leave no entry of their own; the next one is Right reaching 301. That
    // entry has no "p", so Help is a plain command on the bar and opens nothing.
    EXPECT_EQ(Sequence(spy),
              (Seq{"syscommand:F100", "enter", "init", "select:1p", "popup:1", "select:201",
                   "select:2p", "popup:2", "select:211", "select:301", "select:close", "exit"}));

    // A letter no item has goes to the owner as WM_MENUCHAR.
    spy.Clear();
    Press(VK_F10);
    Press('Q');
    Press(VK_ESCAPE);
    PumpUntilIdle();
    // Sequence leaves WM_MENUCHAR out, so the spy is asked for it directly.
    auto ids = spy.Ids({WM_MENUCHAR});
    ASSERT_EQ(ids.size(), 1u);
}

TEST(MenuLoop, MouseOpensATitleAndTheScriptClicksAnItem) {
    HWND hwnd = Framed();
    HMENU bar = GetMenu(hwnd);
    struct Case {
        UINT choose;
        // What follows the opening, which is the same for both cases and is put in front below.
        Seq tail;
    } cases[] = {
        {101, {"select:101", "select:close", "exit", "command:101"}},
        // A grayed item is not chosen: the menu stays until a click outside cancels it.
        {102, {"select:102", "select:close", "exit"}},
    };
    for (auto& c : cases) {
        SetModalHandler([&](HWND popup) {
            // Four entries for the three commands 101 to 103, since the separator counts as well.
            EXPECT_EQ(MenuItemTexts(popup).size(), 4u);
            EXPECT_TRUE(ChooseMenuItem(popup, c.choose));
            // The window starts at 20,20, so 1,1 lies outside it. For the grayed 102 this click is
            // what ends the loop; for 101 the choice ends it and the click adds nothing to the
            // expected messages.
            MouseAtScreen(WM_LBUTTONDOWN, {1, 1});
            MouseAtScreen(WM_LBUTTONUP, {1, 1});
        });
        MessageSpy spy(hwnd);
        RECT title;
        // The rectangle is in screen coordinates, which is what MouseAtScreen takes.
        ASSERT_TRUE(GetMenuItemRect(hwnd, bar, 0, &title));
        MouseAtScreen(WM_LBUTTONDOWN, Center(title));
        MouseAtScreen(WM_LBUTTONUP, Center(title));
        PumpUntilIdle();
        Seq expected = {"syscommand:F090", "enter", "init", "select:0p", "popup:0"};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(Sequence(spy), expected) << c.choose;
    }
}

TEST(MenuLoop, TrackPopupMenuAlignsKeepsOnScreenAndReturnsTheCommand) {
    HWND hwnd = TopLevel(Class(u"Owner"), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 300, 200);
    PumpUntilIdle();
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 7, u"&Seven");
    AppendMenuW(menu, MF_STRING, 8, u"&Eight");
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        UINT flags;
        POINT at;
        const char* expect;  // which corner or centre lands on the point
    } cases[] = {
        {TPM_LEFTALIGN | TPM_TOPALIGN, {100, 100}, "left top"},
        {TPM_RIGHTALIGN | TPM_BOTTOMALIGN, {300, 300}, "right bottom"},
        {TPM_CENTERALIGN | TPM_VCENTERALIGN, {200, 200}, "centre"},
        {TPM_LEFTALIGN, {sw - 5, sh - 5}, "on screen"},
    };
    for (auto& c : cases) {
        RECT rc{};
        // The position can only be read while the pop-up is open. Escape then ends the loop with
        // nothing chosen, hence the result 0.
        SetModalHandler([&](HWND popup) {
            GetWindowRect(popup, &rc);
            Press(VK_ESCAPE);
        });
        EXPECT_EQ(TrackPopupMenu(menu, c.flags | TPM_RETURNCMD, c.at.x, c.at.y, 0, hwnd, nullptr),
                  0)
            << c.expect;
        std::string what = c.expect;
        if (what == "left top") {
            EXPECT_EQ(rc.left, c.at.x);
            EXPECT_EQ(rc.top, c.at.y);
        } else if (what == "right bottom") {
            EXPECT_EQ(rc.right, c.at.x);
            EXPECT_EQ(rc.bottom, c.at.y);
        } else if (what == "centre") {
            // Halving an odd size may round away one pixel: a width of 101 from 149 to 250 has its
            // centre at 199, not 200.
            EXPECT_LE(std::abs((rc.left + rc.right) / 2 - c.at.x), 1);
            EXPECT_LE(std::abs((rc.top + rc.bottom) / 2 - c.at.y), 1);
        } else {
            // Placed as asked, the pop-up would begin 5 pixels from the corner and run off the
            // screen. It is moved back until its edges meet the screen's.
            EXPECT_EQ(rc.right, sw);
            EXPECT_EQ(rc.bottom, sh);
        }
    }

    // TPM_RETURNCMD hands the command back instead of posting it.
    SetModalHandler([](HWND popup) { ChooseMenuItem(popup, 8); });
    MessageSpy spy(hwnd);
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 50, 50, 0, hwnd, nullptr), 8);
    PumpUntilIdle();
    EXPECT_TRUE(spy.Ids({WM_COMMAND}).empty());
    // There is no "syscommand" and no title selected on a bar, since the call itself starts the
    // loop.
    EXPECT_EQ(Sequence(spy), (Seq{"enter", "init", "popup:0", "select:8", "select:close", "exit"}));

    // Without it the owner gets WM_COMMAND; TPM_NONOTIFY keeps the notifications away.
    spy.Clear();
    SetModalHandler([](HWND popup) { ChooseMenuItem(popup, 7); });
    // Without TPM_RETURNCMD the result only tells success, not the item.
    EXPECT_TRUE(TrackPopupMenu(menu, TPM_NONOTIFY | TPM_RIGHTBUTTON, 50, 50, 0, hwnd, nullptr));
    PumpUntilIdle();
    EXPECT_EQ(Sequence(spy), (Seq{"command:7"}));

    // Cleared so that an error left by an earlier call cannot satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(
        TrackPopupMenu(reinterpret_cast<HMENU>(uintptr_t{0x777}), 0, 0, 0, 0, hwnd, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
    // The menu belongs to no window, so none destroys it along with itself.
    DestroyMenu(menu);
}

TEST(MenuLoop, SystemMenuOpensFromItsIconWithStatesFittingTheStyle) {
    struct Case {
        DWORD style;
        // The sixth entry is the separator, which is true because it never carries MF_GRAYED. The
        // second style has neither a sizing frame nor minimize and maximize boxes, which leaves
        // move and close.
        std::vector<bool> enabled;  // restore, move, size, minimize, maximize, -, close
    } cases[] = {
        {WS_OVERLAPPEDWINDOW, {false, true, true, true, true, true, true}},
        {WS_POPUP | WS_CAPTION | WS_SYSMENU, {false, true, false, false, false, true, true}},
    };
    for (auto& c : cases) {
        HWND hwnd = TopLevel(Class(u"SysLoop"), c.style | WS_VISIBLE, 30, 30, 300, 200);
        PumpUntilIdle();
        MessageSpy spy(hwnd);
        std::vector<bool> enabled;
        SetModalHandler([&](HWND popup) {
            // The pop-up window hands out the menu it shows, so the states are read as they stand
            // after the owner's WM_INITMENUPOPUP.
            HMENU m = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
            for (int i = 0; i < GetMenuItemCount(m); ++i)
                enabled.push_back(!(GetMenuState(m, i, MF_BYPOSITION) & MF_GRAYED));
            ChooseMenuItem(popup, SC_CLOSE);
        });
        // A click on the icon at the caption's left.
        RECT win;
        GetWindowRect(hwnd, &win);
        // The frame's width depends on the style. With win.left at 30 and an edge of 4, the click
        // lands at x = 40.
        int edge = (c.style & WS_THICKFRAME) ? GetSystemMetrics(SM_CXFRAME)
                                             : GetSystemMetrics(SM_CXDLGFRAME);
        POINT icon{win.left + edge + 6, win.top + edge + GetSystemMetrics(SM_CYCAPTION) / 2};
        // Makes sure the point really hits the icon, so a wrong offset fails here and not as a
        // menu that does not open.
        ASSERT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(icon.x, icon.y)), HTSYSMENU);
        MouseAtScreen(WM_LBUTTONDOWN, icon);
        MouseAtScreen(WM_LBUTTONUP, icon);
        PumpUntilIdle();
        EXPECT_EQ(enabled, c.enabled);
        // 61536 is 0xF060, SC_CLOSE, in decimal: first as the selected item, then as the command
        // that follows the loop.
        EXPECT_EQ(Sequence(spy), (Seq{"syscommand:F090", "enter", "init", "popup:0sys",
                                      "select:61536", "select:close", "exit", "syscommand:F060"}));
        EXPECT_FALSE(IsWindow(hwnd)) << "SC_CLOSE closed the window";
    }
}

// A menu nobody answers never hangs a test: a pop-up whose handler queues nothing, or the bar
// selected from the keyboard with no keys to follow, is reported and cancelled.
TEST(MenuLoop, MenuLeftWithoutInputIsReportedAndCancelled) {
    HWND hwnd = Framed();
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 7, u"&Seven");
    struct Case {
        bool popup;  // TrackPopupMenu with a silent handler, else F10 on the bar
        const char* report;
    } cases[] = {
        {true, "menu left open by the handler"},
        {false, "menu left waiting for input"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> reports;
        // Collects the report instead of letting it fail the test. The lambda refers to this
        // round's vector, so it must not stay installed beyond the round.
        zel::user::testing::SetUnexpectedModalReporter(
            [&](HWND, const std::string& what) { reports.push_back(what); });
        HWND shown = nullptr;
        // Only notes the window and queues no input, which is the situation under test.
        SetModalHandler([&](HWND popup) { shown = popup; });
        MessageSpy spy(hwnd);
        if (c.popup) {
            EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 50, 50, 0, hwnd, nullptr), 0);
            EXPECT_NE(shown, nullptr);
            EXPECT_FALSE(IsWindow(shown)) << "the pop-up is closed";
        } else {
            Press(VK_F10);
        }
        PumpUntilIdle();
        SetModalHandler(nullptr);
        zel::user::testing::FailOnUnexpectedModals();
        ASSERT_EQ(reports.size(), 1u) << c.report;
        EXPECT_NE(reports[0].find(c.report), std::string::npos) << reports[0];
        Seq seq = Sequence(spy);
        ASSERT_FALSE(seq.empty());
        // A chosen item would have put a command after "exit".
        EXPECT_EQ(seq.back(), "exit") << c.report << ": the loop ended, nothing chosen";
        // The menu loop holds the mouse capture while it runs and must have given it back.
        EXPECT_EQ(GetCapture(), nullptr);
    }
    DestroyMenu(menu);
}
