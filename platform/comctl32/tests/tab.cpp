// The tab control: items, selection by mouse and keys with a parent that may veto, the row of
// tabs scrolled by its arrows, several rows, and the display rectangle.
#include "harness.h"

using namespace cctest;

namespace {

struct TabTest : ::testing::Test {
    Parent parent;

    HWND Make(DWORD style, int cx, const std::vector<std::u16string>& names) {
        HWND t = Child(WC_TABCONTROLW, parent.hwnd(), 4, 10, 10, cx, 120, style);
        for (size_t i = 0; i < names.size(); ++i) {
            TCITEMW item{};
            item.mask = TCIF_TEXT | TCIF_PARAM;
            std::u16string text = names[i];
            item.pszText = text.data();
            item.lParam = static_cast<LPARAM>(100 + i);
            EXPECT_EQ(SendMessageW(t, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item)),
                      static_cast<LRESULT>(i));
        }
        PumpUntilIdle();
        return t;
    }
    RECT ItemRect(HWND t, int i) {
        RECT r{};
        SendMessageW(t, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
        return r;
    }
    void ClickItem(HWND t, int i) {
        RECT r = ItemRect(t, i);
        Click(t, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        PumpUntilIdle();
        PumpFor(1000);  // no double click with the next
    }
};

TEST_F(TabTest, ItemsKeepTheirTextAndDataInBothCharacterSets) {
    HWND t = Make(0, 300, {u"Bank", u"Patch"});
    EXPECT_EQ(SendMessageW(t, TCM_GETCURSEL, 0, 0), 0);
    TCITEMA a{};
    a.mask = TCIF_TEXT;
    a.pszText = const_cast<char*>("Layer");
    EXPECT_EQ(SendMessageA(t, TCM_INSERTITEMA, 1, reinterpret_cast<LPARAM>(&a)), 1);
    char small[4];
    TCITEMA out{};
    out.mask = TCIF_TEXT | TCIF_PARAM;
    out.pszText = small;
    out.cchTextMax = sizeof small;
    EXPECT_TRUE(SendMessageA(t, TCM_GETITEMA, 2, reinterpret_cast<LPARAM>(&out)));
    EXPECT_STREQ(small, "Pat");  // cut to the buffer
    EXPECT_EQ(out.lParam, 101);
    WCHAR wide[16];
    TCITEMW w{};
    w.mask = TCIF_TEXT;
    w.pszText = wide;
    w.cchTextMax = 16;
    EXPECT_TRUE(SendMessageW(t, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&w)));
    EXPECT_EQ(std::u16string(wide), u"Layer");
    // A longer text widens its tab and moves the ones behind it.
    RECT before = ItemRect(t, 1), next = ItemRect(t, 2);
    a.pszText = const_cast<char*>("Layer and more");
    EXPECT_TRUE(SendMessageA(t, TCM_SETITEMA, 1, reinterpret_cast<LPARAM>(&a)));
    EXPECT_GT(ItemRect(t, 1).right - ItemRect(t, 1).left, before.right - before.left);
    EXPECT_GT(ItemRect(t, 2).left, next.left);
    // Bad indexes and records are refused.
    EXPECT_FALSE(SendMessageW(t, TCM_GETITEMW, 3, reinterpret_cast<LPARAM>(&w)));
    EXPECT_FALSE(SendMessageW(t, TCM_GETITEMW, 0, 0));
    EXPECT_EQ(SendMessageW(t, TCM_INSERTITEMW, 0, 0), -1);
    EXPECT_FALSE(SendMessageW(t, TCM_DELETEITEM, 9, 0));
    EXPECT_EQ(SendMessageW(t, TCM_SETCURSEL, 9, 0), -1);
    EXPECT_FALSE(SendMessageW(t, TCM_GETITEMRECT, 9, 0));
    // Deleting the selected item leaves none selected; deleting before it moves it.
    EXPECT_EQ(SendMessageW(t, TCM_SETCURSEL, 2, 0), 0);
    EXPECT_TRUE(SendMessageW(t, TCM_DELETEITEM, 0, 0));
    EXPECT_EQ(SendMessageW(t, TCM_GETCURSEL, 0, 0), 1);
    EXPECT_TRUE(SendMessageW(t, TCM_DELETEITEM, 1, 0));
    EXPECT_EQ(SendMessageW(t, TCM_GETCURSEL, 0, 0), -1);
    EXPECT_EQ(SendMessageW(t, TCM_GETITEMCOUNT, 0, 0), 1);
}

TEST_F(TabTest, TheParentMayVetoAChangeOfSelection) {
    HWND t = Make(0, 300, {u"One", u"Two", u"Three"});
    ClickItem(t, 2);
    EXPECT_EQ(SendMessageW(t, TCM_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(parent.Codes(WM_NOTIFY),
              (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE, static_cast<UINT>(NM_CLICK)}));
    parent.heard.clear();
    parent.answer = [](NMHDR* h) { return LRESULT{h->code == TCN_SELCHANGING}; };
    ClickItem(t, 0);
    EXPECT_EQ(SendMessageW(t, TCM_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(parent.Codes(WM_NOTIFY),
              (std::vector<UINT>{TCN_SELCHANGING, static_cast<UINT>(NM_CLICK)}));
    // Setting the selection by message asks no one.
    parent.heard.clear();
    EXPECT_EQ(SendMessageW(t, TCM_SETCURSEL, 0, 0), 2);
    EXPECT_TRUE(parent.heard.empty());
}

TEST_F(TabTest, ArrowKeysMoveTheSelection) {
    HWND t = Make(0, 300, {u"One", u"Two", u"Three"});
    SetFocus(t);
    struct Case {
        UINT vk;
        int sel;
    } cases[] = {{VK_RIGHT, 1}, {VK_RIGHT, 2}, {VK_RIGHT, 2},
                 {VK_LEFT, 1},  {VK_HOME, 0},  {VK_END, 2}};
    for (const Case& c : cases) {
        Press(c.vk);
        PumpUntilIdle();
        EXPECT_EQ(SendMessageW(t, TCM_GETCURSEL, 0, 0), c.sel) << c.vk;
    }
    EXPECT_EQ(parent.Codes(WM_NOTIFY).front(), TCN_KEYDOWN);
    // In one row a new selection (the last tab's to the second's) repaints the two tabs it
    // concerns: not the first one, nor the display area.
    SendMessageW(t, TCM_SETCURSEL, 1, 0);
    RECT update{}, first = ItemRect(t, 0), second = ItemRect(t, 1), third = ItemRect(t, 2);
    ASSERT_TRUE(GetUpdateRect(t, &update, FALSE));
    EXPECT_GT(update.left, first.left);
    EXPECT_LE(update.left, second.left);
    EXPECT_GE(update.right, third.right);
    EXPECT_LT(update.bottom, third.bottom + 4);
}

TEST_F(TabTest, CtrlTabInADialogTurnsTheTabs) {
    HWND dlg = CreateWindowExW(WS_EX_CONTROLPARENT, u"#32770", u"", WS_POPUP | WS_VISIBLE, 0, 0,
                               300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(dlg);
    HWND t = CreateWindowExW(0, WC_TABCONTROLW, u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 200,
                             100, dlg, nullptr, nullptr, nullptr);
    CreateWindowExW(0, u"Button", u"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 120, 50, 20, dlg,
                    reinterpret_cast<HMENU>(IDOK), nullptr, nullptr);
    for (const char16_t* name : {u"One", u"Two", u"Three"}) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<LPWSTR>(name);
        SendMessageW(t, TCM_INSERTITEMW, 9, reinterpret_cast<LPARAM>(&item));
    }
    SetFocus(t);
    auto pump = [&] {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            if (!IsDialogMessageW(dlg, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
    };
    Key(VK_CONTROL, true);
    Press(VK_TAB);
    pump();
    EXPECT_EQ(SendMessageW(t, TCM_GETCURSEL, 0, 0), 1);
    Key(VK_SHIFT, true);
    Press(VK_TAB);
    Press(VK_TAB);
    Key(VK_SHIFT, false);
    Key(VK_CONTROL, false);
    pump();
    EXPECT_EQ(SendMessageW(t, TCM_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(GetFocus(), t);
    // A plain Tab moves the focus on.
    Press(VK_TAB);
    pump();
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDOK));
    DestroyWindow(dlg);
}

TEST_F(TabTest, ARowThatDoesNotFitScrollsWithItsArrows) {
    HWND t =
        Make(TCS_SINGLELINE, 120, {u"Alpha", u"Bravo", u"Charlie", u"Delta", u"Echo", u"Foxtrot"});
    RECT last = ItemRect(t, 5);
    EXPECT_TRUE(IsRectEmpty(&last));
    // The right arrow, at the control's right end, brings later tabs in.
    Click(t, 120 - 8, 8);
    PumpUntilIdle();
    RECT first = ItemRect(t, 0);
    EXPECT_TRUE(IsRectEmpty(&first));
    // Selecting the last tab by key scrolls it into view.
    SetFocus(t);
    Press(VK_END);
    PumpUntilIdle();
    last = ItemRect(t, 5);
    EXPECT_FALSE(IsRectEmpty(&last));
    EXPECT_LE(last.right, 120 - 2 * 16);
    EXPECT_EQ(SendMessageW(t, TCM_GETROWCOUNT, 0, 0), 1);
}

TEST_F(TabTest, SeveralRowsKeepTheSelectedRowNextToTheDisplay) {
    HWND t =
        Make(TCS_MULTILINE, 120, {u"Alpha", u"Bravo", u"Charlie", u"Delta", u"Echo", u"Foxtrot"});
    int rows = static_cast<int>(SendMessageW(t, TCM_GETROWCOUNT, 0, 0));
    ASSERT_GE(rows, 2);
    auto bottom = [&](int i) { return ItemRect(t, i).bottom; };
    int lowest = 0;
    for (int i = 0; i < 6; ++i) lowest = std::max(lowest, bottom(i));
    EXPECT_EQ(bottom(0), lowest);
    SendMessageW(t, TCM_SETCURSEL, 5, 0);
    EXPECT_EQ(bottom(5), lowest);
    EXPECT_LT(bottom(0), lowest);
    // The display area lies below every row, and the conversion goes both ways.
    RECT rc{0, 0, 120, 120};
    SendMessageW(t, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&rc));
    EXPECT_GE(rc.top, lowest);
    // The new selection repaints the rows and the frame's edge under them, not the display
    // area that the owner's page covers.
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(t, &update, FALSE));
    EXPECT_EQ(update.top, 0);
    EXPECT_EQ(update.right, 120);
    EXPECT_GT(update.bottom, lowest);
    EXPECT_LT(update.bottom, rc.top);
    EXPECT_GT(rc.left, 0);
    EXPECT_LT(rc.right, 120);
    SendMessageW(t, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&rc));
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(rc.right, 120);
    EXPECT_EQ(rc.bottom, 120);
}

// Below the tabs the control lets the mouse through to a sibling it covers, as a property
// sheet's page lies beneath it.
TEST_F(TabTest, OnlyTheTabsTakeTheMouse) {
    HWND t = Make(0, 300, {u"One", u"Two"});
    HWND below = Child(u"BUTTON", parent.hwnd(), 5, 20, 60, 100, 30, BS_PUSHBUTTON);
    SetWindowPos(below, t, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RECT r = ItemRect(t, 1);
    POINT onTab{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(t, &onTab);
    EXPECT_EQ(SendMessageW(t, WM_NCHITTEST, 0, MAKELPARAM(onTab.x, onTab.y)), HTCLIENT);
    POINT inside{40, 70};
    ClientToScreen(parent.hwnd(), &inside);
    EXPECT_EQ(SendMessageW(t, WM_NCHITTEST, 0, MAKELPARAM(inside.x, inside.y)), HTTRANSPARENT);
    // A press there goes to the button beneath, which takes the mouse.
    Mouse(parent.hwnd(), WM_LBUTTONDOWN, 40, 70);
    PumpUntilIdle();
    EXPECT_EQ(GetCapture(), below);
    Mouse(parent.hwnd(), WM_LBUTTONUP, 40, 70);
    PumpUntilIdle();
}

}  // namespace
