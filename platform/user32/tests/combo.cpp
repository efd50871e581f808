/*
 * Drives a ComboBox through messages, mouse and keyboard and checks its answers, its notifications
 * and what it shows. A test usually builds a visible parent with a combo of four fixed strings,
 * attaches a MessageSpy to the parent, provokes input, pumps the queue, and compares the filtered
 * notification codes and the selection. Later steps in a test depend on the selection left by
 * earlier ones. The owner-drawn test instead uses a parent procedure that answers measuring and
 * drawing requests and stores copies of them in globals.
 */
#include "winhelp.h"

using namespace wintest;

namespace {

constexpr int kId = 9;

HWND Parent() {
    return TopLevel(Class(u"CbParent"), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 300);
}

// Without CBS_SORT the strings keep this order, so red, green, blue and cyan are items 0 to 3;
// with it they become blue, cyan, green, red. Passing 0 for visible makes the combo start hidden.
HWND Combo(HWND parent, DWORD style, DWORD visible = WS_VISIBLE) {
    HWND cb = Child(u"ComboBox", parent, kId, 10, 10, 150, 120, WS_CHILD | visible | style);
    for (auto s : {u"red", u"green", u"blue", u"cyan"})
        SendMessageW(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    return cb;
}

// Reduces the parent's traffic to this combo's notification codes in arrival order. The cast to
// short keeps a negative code such as CBN_ERRSPACE at -1 instead of 65535.
std::vector<int> Codes(const MessageSpy& spy) {
    std::vector<int> codes;
    for (auto& m : spy.Messages())
        if (m.msg == WM_COMMAND && LOWORD(m.wParam) == kId)
            codes.push_back(static_cast<short>(HIWORD(m.wParam)));
    return codes;
}

std::u16string WindowText(HWND hwnd) {
    char16_t buf[64] = {};
    GetWindowTextW(hwnd, buf, 64);
    return buf;
}

// The drop-down list window of a combo box (shown while dropped).
HWND DroppedList(HWND cb) {
    // The rectangle is in screen coordinates, which is what WindowFromPoint takes. Call this only
    // while the list is down: otherwise the point belongs to whatever window lies there.
    RECT rc{};
    SendMessageW(cb, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&rc));
    return WindowFromPoint(POINT{rc.left + 5, rc.top + 5});
}

void ClickButton(HWND cb) {
    RECT rc;
    GetClientRect(cb, &rc);
    Click(cb, rc.right - 5, rc.bottom / 2);
    PumpUntilIdle();
}

}  // namespace

TEST(ComboBox, MessageResultsAndErrors) {
    HWND parent = Parent();
    HWND cb = Combo(parent, CBS_DROPDOWNLIST | CBS_SORT);
    // The rows run in order on one combo, so moving or removing a row changes later answers.
    // Sorted, the items start as blue, cyan, green, red; adding black puts it at 0 and inserting
    // white at 1 gives black, white, blue, cyan, green, red. That makes "GR" find 4 and "cy"
    // select 3, and deleting item 0 shifts cyan and the selection to 2.
    struct Case {
        const char* what;
        UINT msg;
        WPARAM wp;
        LPARAM lp;
        LRESULT expected;
    } cases[] = {
        {"sorted add", CB_ADDSTRING, 0, (LPARAM)u"black", 0},
        {"insert does not sort", CB_INSERTSTRING, 1, (LPARAM)u"white", 1},
        {"insert past the end", CB_INSERTSTRING, 9, (LPARAM)u"x", CB_ERR},
        {"count", CB_GETCOUNT, 0, 0, 6},
        {"no selection", CB_GETCURSEL, 0, 0, CB_ERR},
        {"set", CB_SETCURSEL, 2, 0, 2},
        {"get", CB_GETCURSEL, 0, 0, 2},
        {"set out of range", CB_SETCURSEL, 6, 0, CB_ERR},
        {"-1 clears, answering CB_ERR", CB_SETCURSEL, (WPARAM)-1, 0, CB_ERR},
        {"cleared", CB_GETCURSEL, 0, 0, CB_ERR},
        {"text length", CB_GETLBTEXTLEN, 0, 0, 5},
        {"text length out of range", CB_GETLBTEXTLEN, 6, 0, CB_ERR},
        {"find prefix", CB_FINDSTRING, (WPARAM)-1, (LPARAM)u"GR", 4},
        {"find exact", CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)u"gr", CB_ERR},
        {"select string", CB_SELECTSTRING, (WPARAM)-1, (LPARAM)u"cy", 3},
        {"select nothing keeps the selection", CB_SELECTSTRING, (WPARAM)-1, (LPARAM)u"q", CB_ERR},
        {"still cyan", CB_GETCURSEL, 0, 0, 3},
        {"item data", CB_SETITEMDATA, 1, 77, TRUE},
        {"item data back", CB_GETITEMDATA, 1, 0, 77},
        {"item data out of range", CB_GETITEMDATA, 8, 0, CB_ERR},
        {"delete", CB_DELETESTRING, 0, 0, 5},
        {"delete out of range", CB_DELETESTRING, 5, 0, CB_ERR},
        {"selection moved up", CB_GETCURSEL, 0, 0, 2},
        {"extended ui", CB_SETEXTENDEDUI, TRUE, 0, CB_OKAY},
        {"extended ui back", CB_GETEXTENDEDUI, 0, 0, TRUE},
        {"edit selection of a list-only combo", CB_GETEDITSEL, 0, 0, CB_ERR},
        {"not dropped", CB_GETDROPPEDSTATE, 0, 0, FALSE},
    };
    for (auto& c : cases) EXPECT_EQ(SendMessageW(cb, c.msg, c.wp, c.lp), c.expected) << c.what;
    EXPECT_EQ(WindowText(cb), u"cyan");
    char ansi[16] = {};
    EXPECT_EQ(SendMessageA(cb, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(ansi)), 4);
    EXPECT_STREQ(ansi, "cyan");
    EXPECT_EQ(SendMessageA(cb, CB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>("WHITE")), 0);
    // The field is one item high; the rest of the creation height is the dropped list's.
    RECT win, drop;
    GetWindowRect(cb, &win);
    int item = static_cast<int>(SendMessageW(cb, CB_GETITEMHEIGHT, 0, 0));
    EXPECT_LT(win.bottom - win.top, 2 * item);
    SendMessageW(cb, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&drop));
    EXPECT_EQ(drop.top, win.bottom);
    EXPECT_EQ(drop.right - drop.left, 150);
    // The creation height of 120 counts from the top of the field. The list may end short of it by
    // less than an item plus two pixels, which leaves room for a list cut to whole items.
    EXPECT_LE(drop.bottom, win.top + 120);
    EXPECT_GT(drop.bottom, win.top + 120 - item - 2);
    DestroyWindow(parent);
}

TEST(ComboBox, DropAndChooseWithTheMouse) {
    HWND parent = Parent();
    HWND cb = Combo(parent, CBS_DROPDOWNLIST);
    PumpUntilIdle();
    // Attached after the pump, so messages from creating and showing the windows are not in the
    // list.
    MessageSpy spy(parent);
    ClickButton(cb);
    EXPECT_EQ(SendMessageW(cb, CB_GETDROPPEDSTATE, 0, 0), TRUE);
    HWND list = DroppedList(cb);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(IsWindowVisible(list));
    EXPECT_EQ(GetCapture(), list);
    int h = static_cast<int>(SendMessageW(cb, CB_GETITEMHEIGHT, 0, 0));
    // The middle of the third row: with items 16 high, y is 40, inside 32 to 47, which is blue at
    // index 2.
    Click(list, 10, 2 * h + h / 2);
    PumpUntilIdle();
    EXPECT_EQ(Codes(spy), (std::vector<int>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK,
                                            CBN_CLOSEUP}));
    EXPECT_EQ(SendMessageW(cb, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(WindowText(cb), u"blue");
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_EQ(GetCapture(), nullptr);
    // A click outside the list cancels and keeps the selection.
    spy.Clear();
    ClickButton(cb);
    // The list holds the capture, so it gets this click although the point lies over the parent.
    Click(parent, 250, 250);
    PumpUntilIdle();
    EXPECT_EQ(Codes(spy), (std::vector<int>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
    EXPECT_EQ(SendMessageW(cb, CB_GETCURSEL, 0, 0), 2);
    DestroyWindow(parent);
}

TEST(ComboBox, KeyboardDropsMovesChoosesAndCancels) {
    HWND parent = Parent();
    HWND cb = Combo(parent, CBS_DROPDOWNLIST);
    SetFocus(cb);
    PumpUntilIdle();
    MessageSpy spy(parent);
    // Each row starts from the selection and drop state the previous one left. The first Down goes
    // from no selection to item 0. Moving in the open list changes the selection at once, and
    // Escape reports a cancel yet leaves it at 2 rather than going back to 1. The second End sends
    // nothing because item 3 is already selected.
    struct Step {
        std::vector<UINT> keys;
        bool alt;
        std::vector<int> codes;
        int cur;
        bool dropped;
    } steps[] = {
        {{VK_DOWN}, false, {CBN_SELCHANGE}, 0, false},
        {{VK_DOWN}, false, {CBN_SELCHANGE}, 1, false},
        {{VK_F4}, false, {CBN_DROPDOWN}, 1, true},
        {{VK_DOWN}, false, {CBN_SELCHANGE}, 2, true},
        {{VK_ESCAPE}, false, {CBN_SELENDCANCEL, CBN_CLOSEUP}, 2, false},
        {{VK_DOWN}, true, {CBN_DROPDOWN}, 2, true},
        {{VK_UP}, false, {CBN_SELCHANGE}, 1, true},
        {{VK_RETURN}, false, {CBN_SELENDOK, CBN_CLOSEUP}, 1, false},
        {{VK_END}, false, {CBN_SELCHANGE}, 3, false},
        {{VK_END}, false, {}, 3, false},
        {{'G'}, false, {CBN_SELCHANGE}, 1, false},
    };
    for (auto& s : steps) {
        spy.Clear();
        if (s.alt) Key(VK_MENU, true);
        for (UINT vk : s.keys) Press(vk);
        if (s.alt) Key(VK_MENU, false);
        PumpUntilIdle();
        EXPECT_EQ(Codes(spy), s.codes) << "key " << s.keys[0];
        EXPECT_EQ(SendMessageW(cb, CB_GETCURSEL, 0, 0), s.cur) << "key " << s.keys[0];
        EXPECT_EQ(SendMessageW(cb, CB_GETDROPPEDSTATE, 0, 0), s.dropped ? TRUE : FALSE)
            << "key " << s.keys[0];
    }
    DestroyWindow(parent);
}

TEST(ComboBox, HiddenComboWorksThroughMessagesAndShowsLater) {
    HWND parent = Parent();
    HWND cb = Combo(parent, CBS_DROPDOWNLIST, 0);
    EXPECT_FALSE(IsWindowVisible(cb));
    EXPECT_EQ(SendMessageW(cb, CB_SELECTSTRING, -1, reinterpret_cast<LPARAM>(u"blu")), 2);
    EXPECT_EQ(WindowText(cb), u"blue");
    ShowWindow(cb, SW_SHOW);
    PumpUntilIdle();
    MessageSpy spy(parent);
    EXPECT_EQ(SendMessageW(cb, CB_SHOWDROPDOWN, TRUE, 0), TRUE);
    EXPECT_EQ(SendMessageW(cb, CB_GETDROPPEDSTATE, 0, 0), TRUE);
    EXPECT_TRUE(IsWindowVisible(DroppedList(cb)));
    // Closing by message counts as a cancel, but the selection made earlier stays.
    EXPECT_EQ(SendMessageW(cb, CB_SHOWDROPDOWN, FALSE, 0), TRUE);
    EXPECT_EQ(Codes(spy), (std::vector<int>{CBN_DROPDOWN, CBN_SELENDCANCEL, CBN_CLOSEUP}));
    EXPECT_EQ(SendMessageW(cb, CB_GETCURSEL, 0, 0), 2);
    DestroyWindow(parent);
}

namespace {

std::vector<MEASUREITEMSTRUCT> g_measured;
std::vector<DRAWITEMSTRUCT> g_drawn;

LRESULT CALLBACK OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_MEASUREITEM) {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
        // Copied before the height is filled in, so the record holds what the combo asked. An
        // itemID of -1 means the field, which gets 24; the list items get 18.
        g_measured.push_back(*mis);
        mis->itemHeight = mis->itemID == static_cast<UINT>(-1) ? 24 : 18;
        return TRUE;
    }
    if (m == WM_DRAWITEM) {
        g_drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(l));
        return TRUE;
    }
    return DefWindowProcW(h, m, w, l);
}

}  // namespace

TEST(ComboBox, OwnerDrawnFieldAndList) {
    HWND parent = TopLevel(Class(u"CbOwner", 0, OwnerProc));
    // Both measuring requests arrive while the combo is being created, so clearing any later would
    // lose them.
    g_measured.clear();
    HWND cb = Child(u"ComboBox", parent, kId, 10, 10, 150, 120,
                    WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED);
    ASSERT_EQ(g_measured.size(), 2u);
    EXPECT_EQ(g_measured[0].CtlType, static_cast<UINT>(ODT_COMBOBOX));
    EXPECT_EQ(g_measured[0].itemID, static_cast<UINT>(-1));
    EXPECT_EQ(g_measured[1].itemID, 0u);
    EXPECT_EQ(g_measured[1].CtlID, static_cast<UINT>(kId));
    EXPECT_EQ(SendMessageW(cb, CB_GETITEMHEIGHT, -1, 0), 24);
    EXPECT_EQ(SendMessageW(cb, CB_GETITEMHEIGHT, 0, 0), 18);
    // Without CBS_HASSTRINGS the lParam is kept as the item's data and not read as a string
    // pointer, so 0x51 comes back in itemData.
    SendMessageW(cb, CB_ADDSTRING, 0, 0x51);
    SendMessageW(cb, CB_SETCURSEL, 0, 0);
    g_drawn.clear();
    InvalidateRect(cb, nullptr, TRUE);
    UpdateWindow(cb);
    ASSERT_EQ(g_drawn.size(), 1u);
    EXPECT_EQ(g_drawn[0].CtlType, static_cast<UINT>(ODT_COMBOBOX));
    EXPECT_EQ(g_drawn[0].itemID, 0u);
    EXPECT_EQ(g_drawn[0].itemData, 0x51u);
    EXPECT_EQ(g_drawn[0].hwndItem, cb);
    EXPECT_TRUE(g_drawn[0].itemState & ODS_COMBOBOXEDIT);
    DestroyWindow(parent);
}

TEST(ComboBox, DropDownEditTypingAndSelection) {
    HWND parent = Parent();
    HWND cb = Combo(parent, CBS_DROPDOWN | CBS_AUTOHSCROLL);
    HWND edit = GetDlgItem(cb, 1001);
    ASSERT_NE(edit, nullptr);
    // Selecting by message fills the edit without edit notifications.
    MessageSpy spy(parent);
    EXPECT_EQ(SendMessageW(cb, CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(WindowText(edit), u"green");
    EXPECT_EQ(WindowText(cb), u"green");
    EXPECT_EQ(Codes(spy), std::vector<int>{});
    SetFocus(cb);
    PumpUntilIdle();
    EXPECT_EQ(GetFocus(), edit);
    // Preset to 9 so that the checks see both values written. The same range also comes back
    // packed in the result, and it covers all five letters of green.
    DWORD start = 9, end = 9;
    EXPECT_EQ(SendMessageW(cb, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start),
                           reinterpret_cast<LPARAM>(&end)),
              MAKELONG(0, 5));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 5u);
    // Moves the caret behind the text; with the whole word selected, the S would replace it.
    EXPECT_EQ(SendMessageW(cb, CB_SETEDITSEL, 0, MAKELPARAM(5, 5)), TRUE);
    spy.Clear();
    Press('S');
    PumpUntilIdle();
    EXPECT_EQ(WindowText(cb), u"greens");
    EXPECT_EQ(Codes(spy), (std::vector<int>{CBN_EDITUPDATE, CBN_EDITCHANGE}));
    // The arrows still step through the list from inside the edit.
    spy.Clear();
    // Starts from the list's selection, still green at 1, and not from the typed text, so it lands
    // on blue.
    Press(VK_DOWN);
    PumpUntilIdle();
    EXPECT_EQ(Codes(spy), std::vector<int>{CBN_SELCHANGE});
    EXPECT_EQ(WindowText(edit), u"blue");
    // While the list is down, typing moves its selection to the matching item.
    Press(VK_F4);
    Press('R');
    PumpUntilIdle();
    EXPECT_EQ(SendMessageW(cb, CB_GETCURSEL, 0, 0), 0);
    Press(VK_RETURN);
    PumpUntilIdle();
    EXPECT_EQ(WindowText(edit), u"red");
    EXPECT_EQ(SendMessageW(cb, CB_GETDROPPEDSTATE, 0, 0), FALSE);
    DestroyWindow(parent);
}
