/*
 * Tests menu editing, item state, resource templates, menu bars and system menus through the Win32
 * calls. Most editing tests start from the small tree made by Build, change it, and compare the
 * text that Dump produces from it. Menus form an ownership tree: destroying a bar destroys the
 * pop-ups attached to it, and a window destroys the bar it holds. Failure cases clear the last
 * error before the call, so a leftover code cannot satisfy the check.
 */
#include <functional>

#include "winhelp.h"

using namespace wintest;

namespace {

// The templates come from this module's resources, so it must already be loaded under that name
// when a test calls LoadMenuW or LoadMenuA.
HINSTANCE Module() {
    return GetModuleHandleW(u"menutest.exe");
}

// A menu as text: items by position, "text:id" with g/d/c/b/r/B/h markers for grayed,
// disabled, checked, menu-bar break, menu break, radio check and help, "-" for separators and
// "text{...}" for pop-ups.
std::string Dump(HMENU menu) {
    std::string out;
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        if (i) out += ",";
        UINT state = GetMenuState(menu, i, MF_BYPOSITION);
        // Separators are handled first because they contribute neither text nor id to the dump.
        if (state & MF_SEPARATOR) {
            out += "-";
            continue;
        }
        char text[64];
        GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
        out += text;
        if (HMENU sub = GetSubMenu(menu, i)) {
            // A pop-up has no command id here, so GetMenuItemID gives -1, and GetMenuState packs
            // the submenu's item count into the bits above the low byte. These checks run on each
            // pop-up that any test dumps, and a failure does not stop the dump.
            EXPECT_EQ(GetMenuItemID(menu, i), static_cast<UINT>(-1));
            EXPECT_EQ(state >> 8, static_cast<UINT>(GetMenuItemCount(sub))) << text;
            EXPECT_TRUE(state & MF_POPUP);
            out += "{" + Dump(sub) + "}";
            continue;
        }
        out += ":" + std::to_string(GetMenuItemID(menu, i));
        // Markers are added in this fixed order, so expected strings must follow it: a grayed,
        // disabled and checked item reads "gdc", never "cgd".
        if (state & MF_GRAYED) out += "g";
        if (state & MF_DISABLED) out += "d";
        if (state & MF_CHECKED) out += "c";
        if (state & MF_MENUBARBREAK) out += "b";
        if (state & MF_MENUBREAK) out += "r";
        if (state & MF_HELP) out += "h";
    }
    return out;
}

// The three handles of one tree: bar holds file, and file holds recent. Keeping the inner handles
// lets a test address a pop-up directly or check whether it survived.
struct Sample {
    HMENU bar, file, recent;
};

// Produces "File{New:10,Open:11,Recent{A:20,B:21}},Help:30" in Dump's notation. The caller
// releases the tree by destroying bar, which reaches the attached pop-ups as well.
Sample Build() {
    Sample s;
    s.bar = CreateMenu();
    s.file = CreatePopupMenu();
    s.recent = CreatePopupMenu();
    AppendMenuW(s.recent, MF_STRING, 20, u"A");
    AppendMenuW(s.recent, MF_STRING, 21, u"B");
    AppendMenuW(s.file, MF_STRING, 10, u"New");
    AppendMenuW(s.file, MF_STRING, 11, u"Open");
    AppendMenuW(s.file, MF_POPUP, reinterpret_cast<UINT_PTR>(s.recent), u"Recent");
    AppendMenuW(s.bar, MF_POPUP, reinterpret_cast<UINT_PTR>(s.file), u"File");
    AppendMenuW(s.bar, MF_STRING, 30, u"Help");
    return s;
}

}  // namespace

TEST(Menu, EditsByCommandSearchSubmenusAndByPositionStayInTheMenu) {
    // Each row edits a fresh tree and gives the expected return value and the whole tree
    // afterwards. The two failing rows expect the original text, which shows that a refused edit
    // changes nothing.
    struct Case {
        const char* what;
        std::function<BOOL(const Sample&)> edit;
        BOOL result;
        std::string after;
    } cases[] = {
        {"insert before a command deep in a submenu",
         [](const Sample& s) { return InsertMenuW(s.bar, 21, MF_BYCOMMAND, 22, u"X"); }, TRUE,
         "File{New:10,Open:11,Recent{A:20,X:22,B:21}},Help:30"},
        {"insert by position",
         [](const Sample& s) { return InsertMenuA(s.bar, 1, MF_BYPOSITION, 31, "Edit"); }, TRUE,
         "File{New:10,Open:11,Recent{A:20,B:21}},Edit:31,Help:30"},
        {"insert past the end appends",
         [](const Sample& s) { return InsertMenuW(s.file, 99, MF_BYPOSITION, 12, u"Z"); }, TRUE,
         "File{New:10,Open:11,Recent{A:20,B:21},Z:12},Help:30"},
        {"modify by command through the bar",
         [](const Sample& s) {
             // Modifying replaces id, text and flags together: item 11 "Open" becomes 12 "Load".
             // MF_GRAYED alone sets one bit, so the dump shows "gc" without a "d".
             return ModifyMenuW(s.bar, 11, MF_BYCOMMAND | MF_GRAYED | MF_CHECKED, 12, u"Load");
         },
         TRUE, "File{New:10,Load:12gc,Recent{A:20,B:21}},Help:30"},
        {"modify by position into a separator",
         [](const Sample& s) { return ModifyMenuW(s.file, 0, MF_BYPOSITION | MF_SEPARATOR, 0, 0); },
         TRUE, "File{-,Open:11,Recent{A:20,B:21}},Help:30"},
        {"append with breaks and help",
         [](const Sample& s) {
             // Chaining with && makes the row fail if any append fails, and the resulting true
             // converts to 1, which equals TRUE.
             return AppendMenuW(s.file, MF_MENUBARBREAK, 13, u"M") &&
                    AppendMenuW(s.file, MF_MENUBREAK | MF_DISABLED, 14, u"N") &&
                    AppendMenuW(s.bar, MF_HELP, 32, u"About");
         },
         TRUE, "File{New:10,Open:11,Recent{A:20,B:21},M:13b,N:14dr},Help:30,About:32h"},
        {"delete by command in a submenu",
         [](const Sample& s) { return DeleteMenu(s.bar, 20, MF_BYCOMMAND); }, TRUE,
         "File{New:10,Open:11,Recent{B:21}},Help:30"},
        {"delete a pop-up by position destroys it",
         [](const Sample& s) { return DeleteMenu(s.file, 2, MF_BYPOSITION) && !IsMenu(s.recent); },
         TRUE, "File{New:10,Open:11},Help:30"},
        {"remove a pop-up keeps it",
         [](const Sample& s) {
             // Position 2 is Recent, after New and Open. RemoveMenu only detaches it, so its
             // handle and both of its items must remain, unlike the DeleteMenu row above.
             return RemoveMenu(s.file, 2, MF_BYPOSITION) && IsMenu(s.recent) &&
                    GetMenuItemCount(s.recent) == 2;
         },
         TRUE, "File{New:10,Open:11},Help:30"},
        {"unknown command", [](const Sample& s) { return DeleteMenu(s.bar, 99, MF_BYCOMMAND); },
         FALSE, "File{New:10,Open:11,Recent{A:20,B:21}},Help:30"},
        {"position past the end",
         [](const Sample& s) { return ModifyMenuW(s.bar, 2, MF_BYPOSITION, 1, u"Q"); }, FALSE,
         "File{New:10,Open:11,Recent{A:20,B:21}},Help:30"},
    };
    for (auto& c : cases) {
        Sample s = Build();
        EXPECT_EQ(c.edit(s), c.result) << c.what;
        EXPECT_EQ(Dump(s.bar), c.after) << c.what;
        DestroyMenu(s.bar);
        // File is the pop-up to check because it stays attached to the bar in each row, whereas
        // the remove row detaches Recent.
        EXPECT_FALSE(IsMenu(s.file)) << "destroying the bar destroys its pop-ups: " << c.what;
    }
}

TEST(Menu, StateChangesReturnThePreviousStateOrMinusOne) {
    Sample s = Build();
    // Item 21 lives two levels down in Recent, so by-command calls on the bar must search the
    // submenus. The return value is the state before the call, which is why the second call
    // reports MF_GRAYED.
    EXPECT_EQ(EnableMenuItem(s.bar, 21, MF_BYCOMMAND | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(EnableMenuItem(s.bar, 21, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
    EXPECT_EQ(EnableMenuItem(s.bar, 77, MF_BYCOMMAND | MF_GRAYED), -1);
    EXPECT_EQ(CheckMenuItem(s.file, 1, MF_BYPOSITION | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(CheckMenuItem(s.file, 11, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    // File has three items, so position 9 does not exist and the call reports -1.
    EXPECT_EQ(CheckMenuItem(s.file, 9, MF_BYPOSITION), static_cast<DWORD>(-1));
    EXPECT_EQ(GetMenuState(s.bar, 77, MF_BYCOMMAND), static_cast<UINT>(-1));

    // The range 20 to 21 forms one radio group: 21 gets the check and the radio type, and 20 ends
    // up with neither.
    EXPECT_TRUE(CheckMenuRadioItem(s.recent, 20, 21, 21, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuState(s.recent, 21, MF_BYCOMMAND), MF_CHECKED | MFT_RADIOCHECK);
    EXPECT_EQ(GetMenuState(s.recent, 20, MF_BYCOMMAND), 0u);

    EXPECT_TRUE(SetMenuDefaultItem(s.file, 11, FALSE));
    // The item was set by command id 11 but is queried by position, so the answer is its index, 1.
    EXPECT_EQ(GetMenuDefaultItem(s.file, TRUE, 0), 1u);
    EXPECT_FALSE(SetMenuDefaultItem(s.file, 55, FALSE));

    // The string of an item, with the length alone and truncation.
    char16_t text[3];
    // Without a buffer the full length of "File" comes back. With room for 3 characters one goes
    // to the terminator, leaving "Fi" and a return of 2.
    EXPECT_EQ(GetMenuStringW(s.bar, 0, nullptr, 0, MF_BYPOSITION), 4);
    EXPECT_EQ(GetMenuStringW(s.bar, 0, text, 3, MF_BYPOSITION), 2);
    EXPECT_EQ(std::u16string(text), u"Fi");
    EXPECT_EQ(GetMenuCheckMarkDimensions(),
              MAKELONG(GetSystemMetrics(SM_CXMENUCHECK), GetSystemMetrics(SM_CYMENUCHECK)));
    DestroyMenu(s.bar);
}

TEST(Menu, StaleHandlesFailWithInvalidMenuHandle) {
    HMENU m = CreatePopupMenu();
    ASSERT_TRUE(DestroyMenu(m));
    // The lambdas capture the destroyed handle by reference and return true when the call fails in
    // its own way: FALSE, -1 or a null-like result. The loop then checks that they share one error
    // code.
    struct Case {
        const char* what;
        std::function<bool()> fails;
    } cases[] = {
        {"IsMenu", [&] { return !IsMenu(m); }},
        {"DestroyMenu", [&] { return !DestroyMenu(m); }},
        {"AppendMenu", [&] { return !AppendMenuW(m, MF_STRING, 1, u"x"); }},
        {"GetMenuItemCount", [&] { return GetMenuItemCount(m) == -1; }},
        {"GetMenuState", [&] { return GetMenuState(m, 0, MF_BYPOSITION) == UINT(-1); }},
        {"a stale pop-up",
         [&] {
             HMENU bar = CreateMenu();
             // The bar is valid and just the pop-up handle is stale. The result is saved before
             // cleanup, and the loop reads the last error after it, so a successful DestroyMenu
             // must leave that error alone.
             bool failed = !AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(m), u"x");
             DestroyMenu(bar);
             return failed;
         }},
        {"SetMenu",
         [&] {
             HWND w = TopLevel(Class(u"Stale"));
             // As with the pop-up row, the window is valid, so the error has to come from the menu
             // handle.
             bool failed = !SetMenu(w, m);
             DestroyWindow(w);
             return failed;
         }},
    };
    for (auto& c : cases) {
        SetLastError(0);
        EXPECT_TRUE(c.fails()) << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE)) << c.what;
    }
}

TEST(Menu, ItemInfoReadsAndWritesEachPart) {
    Sample s = Build();
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING | MIIM_ID | MIIM_SUBMENU | MIIM_STATE;
    // TRUE selects by position. dwTypeData is still null from the zero initialisation, so the call
    // reports the length of "Recent" in cch and copies no text.
    ASSERT_TRUE(GetMenuItemInfoW(s.file, 2, TRUE, &info));
    EXPECT_EQ(info.cch, 6u);  // the length alone without a buffer
    EXPECT_EQ(info.hSubMenu, s.recent);
    char16_t text[4];
    info.dwTypeData = text;
    // cch is both input and output: it held 6 after the last call and must be reset to the buffer
    // size. A size of 4 yields "Rec" plus a terminator and sets cch to 3.
    info.cch = 4;
    ASSERT_TRUE(GetMenuItemInfoW(s.file, 2, TRUE, &info));
    EXPECT_EQ(std::u16string(text), u"Rec");
    EXPECT_EQ(info.cch, 3u);

    MENUITEMINFOA set{};
    set.cbSize = sizeof set;
    // The mask decides which fields are written. MIIM_ID is absent, so the item keeps id 10
    // although wID is zero.
    set.fMask = MIIM_STRING | MIIM_STATE | MIIM_DATA;
    set.dwTypeData = const_cast<char*>("Caf\xe9");
    set.fState = MFS_CHECKED | MFS_GRAYED;
    set.dwItemData = 77;
    // FALSE selects by command, so the bar is searched down into File to find item 10.
    ASSERT_TRUE(SetMenuItemInfoA(s.bar, 10, FALSE, &set));
    EXPECT_EQ(Dump(s.file), "Caf\xe9:10gdc,Open:11,Recent{A:20,B:21}");

    MENUITEMINFOW add{};
    add.cbSize = sizeof add;
    add.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
    add.fType = MFT_RADIOCHECK;
    add.wID = 15;
    add.dwTypeData = const_cast<char16_t*>(u"Radio");
    // The new item goes in front of command 11, inside File where that command was found. It is a
    // radio item but unchecked, so it gets no marker in the dump.
    ASSERT_TRUE(InsertMenuItemW(s.bar, 11, FALSE, &add));
    EXPECT_EQ(Dump(s.file), "Caf\xe9:10gdc,Radio:15,Open:11,Recent{A:20,B:21}");

    MENUITEMINFOW bad{};
    // A cbSize too small for the structure is rejected as an invalid parameter, before the item is
    // looked up.
    bad.cbSize = 12;
    SetLastError(0);
    EXPECT_FALSE(GetMenuItemInfoW(s.bar, 0, TRUE, &bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    // Here the structure size is valid and the position is not, as the bar has two items, so the
    // error names the item instead.
    EXPECT_FALSE(GetMenuItemInfoW(s.bar, 9, TRUE, &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MENU_ITEM_NOT_FOUND));
    DestroyMenu(s.bar);
}

TEST(Menu, LoadsMenuAndMenuexTemplatesFromResources) {
    HMENU m = LoadMenuW(Module(), MAKEINTRESOURCEW(1));
    ASSERT_TRUE(m);
    // The tab and the shortcut after it are part of the item's text and come back unchanged, as do
    // the ampersands.
    EXPECT_EQ(Dump(m),
              "&File{&Open...\tCtrl+O:101,&Save:102g,-,E&xit:103},"
              "&View{&Toolbar:201c,&Status bar:202b,&Zoom{Zoom &in:211,Zoom &out:212}},"
              "&Help:301h");
    DestroyMenu(m);

    HMENU ex = LoadMenuA(Module(), MAKEINTRESOURCEA(2));
    ASSERT_TRUE(ex);
    EXPECT_EQ(Dump(ex), "&Edit{&Undo:401gd,-,&Radio:402c}");  // MFS_GRAYED is both bits
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_ID;
    ASSERT_TRUE(GetMenuItemInfoW(ex, 0, TRUE, &info));
    EXPECT_EQ(info.wID, 400u);  // MENUEX pop-ups carry an id of their own
    // The separator counts as a position, so the radio item is at index 2. Its type is read
    // separately from the check mark.
    ASSERT_TRUE(GetMenuItemInfoW(GetSubMenu(ex, 0), 2, TRUE, &info));
    EXPECT_EQ(info.fType, static_cast<UINT>(MFT_RADIOCHECK));
    DestroyMenu(ex);

    SetLastError(0);
    // No menu resource has id 9, so loading gives null and an error about the name rather than the
    // handle.
    EXPECT_EQ(LoadMenuW(Module(), MAKEINTRESOURCEW(9)), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST(Menu, MenuBarShrinksTheClientAreaAndDiesWithItsWindow) {
    HWND hwnd = TopLevel(Class(u"Bar"), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 200);
    RECT before, after;
    GetClientRect(hwnd, &before);
    HMENU bar = LoadMenuW(Module(), MAKEINTRESOURCEW(1));
    ASSERT_TRUE(SetMenu(hwnd, bar));
    EXPECT_EQ(GetMenu(hwnd), bar);
    GetClientRect(hwnd, &after);
    int row = GetSystemMetrics(SM_CYMENU);
    // The bar takes its height from the client area, not from the outer window size, so attaching
    // it costs exactly one SM_CYMENU row.
    EXPECT_EQ(before.bottom - after.bottom, row);

    // The bar is drawn in the menu colour between the caption and the client area.
    PumpUntilIdle();
    RECT item;
    ASSERT_TRUE(GetMenuItemRect(hwnd, bar, 0, &item));
    RECT win;
    GetWindowRect(hwnd, &win);
    // GetMenuItemRect answers in screen coordinates, so the window's origin is subtracted. The
    // extra pixel moves the sample just inside the item, clear of its edge.
    EXPECT_EQ(PixelAt(hwnd, item.left - win.left + 1, item.top - win.top + 1, true),
              GetSysColor(COLOR_MENU));
    POINT center{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    EXPECT_EQ(MenuItemFromPoint(hwnd, bar, center), 0);
    // The same screen point must be found by MenuItemFromPoint and by hit testing, which keeps
    // layout and mouse input in agreement.
    EXPECT_EQ(SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(center.x, center.y)), HTMENU);
    RECT help;
    ASSERT_TRUE(GetMenuItemRect(hwnd, bar, 2, &help));
    // Item 2 carries the help flag in the template, which pushes it to the right end of the bar,
    // up against the window frame.
    EXPECT_EQ(help.right, win.right - GetSystemMetrics(SM_CXFRAME)) << "help is right-justified";

    // Too many titles for one row: after DrawMenuBar the bar takes two.
    AppendMenuW(bar, MF_STRING, 401, u"A rather long title");
    AppendMenuW(bar, MF_STRING, 402, u"Another long title");
    DrawMenuBar(hwnd);
    RECT narrow;
    GetClientRect(hwnd, &narrow);
    // Appending does not lay the bar out again by itself in this test; the height is measured
    // after DrawMenuBar, once the titles have wrapped.
    EXPECT_EQ(narrow.bottom, before.bottom - 2 * row);

    ASSERT_TRUE(SetMenu(hwnd, nullptr));
    GetClientRect(hwnd, &after);
    // Removing the bar gives back both rows, so the client area returns to its size before any
    // menu was set.
    EXPECT_EQ(after.bottom, narrow.bottom + 2 * row);
    EXPECT_TRUE(IsMenu(bar)) << "SetMenu does not destroy the menu it replaces";
    // The bar has to be attached again, since DestroyWindow destroys just the menu that the window
    // holds at that moment.
    SetMenu(hwnd, bar);
    DestroyWindow(hwnd);
    EXPECT_FALSE(IsMenu(bar)) << "a window destroys its menu";

    HWND child = Child(Class(u"BarChild"), TopLevel(Class(u"Bar")), 1, 0, 0, 10, 10);
    SetLastError(0);
    HMENU other = CreateMenu();
    // A child window uses its menu slot for a control id, so SetMenu refuses it. The menu stays
    // with the caller, who destroys it below.
    EXPECT_FALSE(SetMenu(child, other));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CHILD_WINDOW_MENU));
    DestroyMenu(other);
}

TEST(Menu, CreateWindowTakesTheClassMenuOrRejectsABadOne) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = Module();
    wc.lpszMenuName = MAKEINTRESOURCEW(1);
    wc.lpszClassName = u"WithMenu";
    ASSERT_TRUE(RegisterClassW(&wc));
    // The menu argument is null, so the window loads its bar from the class's lpszMenuName. The
    // three items are those of template 1.
    HWND hwnd = CreateWindowExW(0, u"WithMenu", u"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                                nullptr, Module(), nullptr);
    ASSERT_TRUE(hwnd);
    HMENU bar = GetMenu(hwnd);
    EXPECT_EQ(GetMenuItemCount(bar), 3);

    SetLastError(0);
    // An explicit menu handle takes precedence over the class menu. As this one is not a menu,
    // creation fails instead of falling back to the class.
    HWND bad = CreateWindowExW(0, u"WithMenu", u"", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                               reinterpret_cast<HMENU>(uintptr_t{0x1234}), Module(), nullptr);
    EXPECT_EQ(bad, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MENU_HANDLE));
    DestroyWindow(hwnd);
    EXPECT_FALSE(IsMenu(bar));
}

TEST(Menu, SystemMenuIsACopyPerWindowAndRevertsToTheDefault) {
    HWND a = TopLevel(Class(u"Sys"));
    HWND b = TopLevel(Class(u"Sys"));
    HMENU sa = GetSystemMenu(a, FALSE);
    ASSERT_TRUE(sa);
    EXPECT_EQ(GetSystemMenu(a, FALSE), sa);
    EXPECT_NE(GetSystemMenu(b, FALSE), sa);
    // Listed by position, with 0 standing for the separator's id, so the order of the default
    // items is checked too.
    const UINT ids[] = {SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, 0, SC_CLOSE};
    ASSERT_EQ(GetMenuItemCount(sa), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(GetMenuItemID(sa, i), ids[i]) << i;
    EXPECT_TRUE(GetMenuState(sa, 5, MF_BYPOSITION) & MF_SEPARATOR);

    AppendMenuW(sa, MF_STRING, 0x100, u"About");
    // Passing TRUE drops the window's modified copy and returns null, so sa is dead afterwards.
    // The next call with FALSE hands out a fresh copy with 7 items, without the added "About".
    EXPECT_EQ(GetSystemMenu(a, TRUE), nullptr);
    EXPECT_FALSE(IsMenu(sa));
    EXPECT_EQ(GetMenuItemCount(GetSystemMenu(a, FALSE)), 7);

    SetLastError(0);
    EXPECT_EQ(GetSystemMenu(reinterpret_cast<HWND>(uintptr_t{0x4444}), FALSE), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    DestroyWindow(a);
    DestroyWindow(b);
}

TEST(Menu, SysCommandIgnoresTheLowFourBits) {
    HWND hwnd = TopLevel(Class(u"Masked"));
    // Windows keeps the low four bits of a system command for itself, so they must be masked off
    // before comparing. SC_MINIMIZE | 0x3 is 0xF023, which masks back to 0xF020.
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE | 0x3, 0);
    EXPECT_TRUE(IsIconic(hwnd));
    // Setting all four bits is the extreme case: 0xF06F must still be taken as SC_CLOSE and
    // destroy the window.
    SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE | 0xF, 0);
    EXPECT_FALSE(IsWindow(hwnd));
}
