/*
 * Exercises the ListBox control through its messages and through simulated clicks and keys. The
 * helpers build a parent window, place lists in it and fill them; results are then read back with
 * LB_ messages, from the WM_COMMAND notifications a spy catches at the parent, or from painted
 * pixels. The owner-draw and keyboard-owner tests use OwnerProc as the parent's procedure, which
 * records what the control sends in globals that a test clears before the step it examines. Clicks
 * that must not pair into double clicks are kept apart by pumping the clock for a second.
 * Destroying the parent takes its lists with it.
 */
#include <cstring>

#include "winhelp.h"

using namespace wintest;

namespace {

// The control ID given to every list here. Codes uses it to pick out list notifications, so it
// cannot tell two lists in one parent apart.
constexpr int kId = 7;

HWND Parent() {
    return TopLevel(Class(u"LbParent"), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 300, 300);
}

// Each new list goes to the right of the previous one so that clicks reach it.
HWND List(HWND parent, DWORD style, int cy = 100) {
    // The counter runs on across tests and picks one of three columns, at x 5, 100 and 195, for
    // lists 90 wide. Any three lists made in a row are therefore side by side, but a fourth in the
    // same parent would cover the first.
    static int n = 0;
    int x = 5 + (n++ % 3) * 95;
    return Child(u"ListBox", parent, kId, x, 10, 90, cy, WS_CHILD | WS_VISIBLE | style);
}

// Returns the control's answer, which is the index where the item ended up; in a sorted list that
// need not be the last one.
LRESULT Add(HWND lb, const char16_t* text, UINT msg = LB_ADDSTRING, WPARAM wp = 0) {
    return SendMessageW(lb, msg, wp, reinterpret_cast<LPARAM>(text));
}

// LB_GETTEXT is given no buffer size, so items read this way must be shorter than 64 characters. A
// bad index gives a marker string, which shows up in a failed comparison instead of looking like
// an empty item.
std::u16string Text(HWND lb, int i) {
    char16_t buf[64] = {};
    if (SendMessageW(lb, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf)) == LB_ERR) return u"<err>";
    return buf;
}

// Reads at most 32 indices. A single-selection list answers LB_ERR, which becomes {-1} so that it
// differs from a list with nothing selected.
std::vector<int> SelItems(HWND lb) {
    INT items[32];
    LRESULT n = SendMessageW(lb, LB_GETSELITEMS, 32, reinterpret_cast<LPARAM>(items));
    if (n < 0) return {-1};
    return std::vector<int>(items, items + n);
}

// The notification codes the parent received from the control.
std::vector<int> Codes(const MessageSpy& spy) {
    std::vector<int> codes;
    for (auto& m : spy.Messages())
        if (m.msg == WM_COMMAND && LOWORD(m.wParam) == kId)
            codes.push_back(static_cast<short>(HIWORD(m.wParam)));
    return codes;
}

int ItemHeight(HWND lb) {
    return static_cast<int>(SendMessageW(lb, LB_GETITEMHEIGHT, 0, 0));
}

}  // namespace

// The rows of the table run in order on the same three lists and build on each other, so inserting
// or moving one changes what later rows should expect. The sorted list, for example, starts as
// Apple, apricot, banana, pear; Cherry then goes in at 3, and zebra, inserted at 0 without
// sorting, pushes the others down by one. The searches below it rely on those shifted indices.
TEST(ListBox, MessageResultsAndErrors) {
    HWND parent = Parent();
    HWND sorted = List(parent, LBS_SORT);
    HWND plain = List(parent, 0);
    HWND multi = List(parent, LBS_MULTIPLESEL);
    for (auto s : {u"pear", u"Apple", u"banana", u"apricot"}) Add(sorted, s);
    for (auto s : {u"one", u"two", u"three"}) Add(plain, s);
    for (auto s : {u"a", u"b", u"c"}) Add(multi, s);
    // The out-of-range LB_GETTEXT passes a null buffer, so it also shows that nothing is written
    // when the index is bad.
    const char16_t* none = nullptr;
    // Some answers need a trace. LB_SELITEMRANGEEX with first 1 and last 0 is a backwards range,
    // which deselects items 0 and 1 and leaves one of three selected. A search begins after the
    // given index and wraps: from 1, "ap" finds apricot at 2; from 2 it passes the end and finds
    // Apple at 1. On a multiple-selection list LB_GETCURSEL gives the caret, which LB_SETSEL has
    // moved to 2.
    struct Case {
        const char* what;
        HWND lb;
        UINT msg;
        WPARAM wp;
        LPARAM lp;
        LRESULT expected;
    } cases[] = {
        {"sorted add goes in order", sorted, LB_ADDSTRING, 0, (LPARAM)u"Cherry", 3},
        {"insert does not sort", sorted, LB_INSERTSTRING, 0, (LPARAM)u"zebra", 0},
        {"insert -1 appends", plain, LB_INSERTSTRING, (WPARAM)-1, (LPARAM)u"four", 3},
        {"insert past the end", plain, LB_INSERTSTRING, 9, (LPARAM)u"x", LB_ERR},
        {"count", plain, LB_GETCOUNT, 0, 0, 4},
        {"text length", plain, LB_GETTEXTLEN, 2, 0, 5},
        {"text length out of range", plain, LB_GETTEXTLEN, 4, 0, LB_ERR},
        {"get text out of range", plain, LB_GETTEXT, (WPARAM)-1, (LPARAM)none, LB_ERR},
        {"delete returns what is left", plain, LB_DELETESTRING, 3, 0, 3},
        {"delete out of range", plain, LB_DELETESTRING, 3, 0, LB_ERR},
        {"no selection yet", plain, LB_GETCURSEL, 0, 0, LB_ERR},
        {"select", plain, LB_SETCURSEL, 1, 0, 1},
        {"selected", plain, LB_GETCURSEL, 0, 0, 1},
        {"select out of range", plain, LB_SETCURSEL, 5, 0, LB_ERR},
        {"kept", plain, LB_GETCURSEL, 0, 0, 1},
        {"-1 clears but answers LB_ERR", plain, LB_SETCURSEL, (WPARAM)-1, 0, LB_ERR},
        {"cleared", plain, LB_GETCURSEL, 0, 0, LB_ERR},
        {"sel count is for multiple lists", plain, LB_GETSELCOUNT, 0, 0, LB_ERR},
        {"set sel is for multiple lists", plain, LB_SETSEL, TRUE, 0, LB_ERR},
        {"get sel", plain, LB_GETSEL, 0, 0, 0},
        {"get sel out of range", plain, LB_GETSEL, 3, 0, LB_ERR},
        {"set cur sel on a multiple list", multi, LB_SETCURSEL, 1, 0, LB_ERR},
        {"set sel", multi, LB_SETSEL, TRUE, 2, LB_OKAY},
        {"cur sel of a multiple list is the caret", multi, LB_GETCURSEL, 0, 0, 2},
        {"set sel out of range", multi, LB_SETSEL, TRUE, 3, LB_ERR},
        {"set sel -1 selects all", multi, LB_SETSEL, TRUE, (LPARAM)-1, LB_OKAY},
        {"all selected", multi, LB_GETSELCOUNT, 0, 0, 3},
        {"backwards range clears", multi, LB_SELITEMRANGEEX, 1, 0, LB_OKAY},
        {"two cleared", multi, LB_GETSELCOUNT, 0, 0, 1},
        {"range", multi, LB_SELITEMRANGE, TRUE, MAKELPARAM(0, 1), LB_OKAY},
        {"three again", multi, LB_GETSELCOUNT, 0, 0, 3},
        {"find prefix, any case", sorted, LB_FINDSTRING, (WPARAM)-1, (LPARAM)u"AP", 1},
        {"find prefix after an index", sorted, LB_FINDSTRING, 1, (LPARAM)u"ap", 2},
        {"find wraps round", sorted, LB_FINDSTRING, 2, (LPARAM)u"ap", 1},
        {"find exact needs the whole text", sorted, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)u"ap",
         LB_ERR},
        {"find exact ignores case", sorted, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)u"CHERRY", 4},
        {"find nothing", sorted, LB_FINDSTRING, (WPARAM)-1, (LPARAM)u"q", LB_ERR},
        {"select string", sorted, LB_SELECTSTRING, (WPARAM)-1, (LPARAM)u"ban", 3},
        {"selected by string", sorted, LB_GETCURSEL, 0, 0, 3},
        {"set item data", sorted, LB_SETITEMDATA, 2, 0x1234, TRUE},
        {"get item data", sorted, LB_GETITEMDATA, 2, 0, 0x1234},
        {"item data out of range", sorted, LB_GETITEMDATA, 9, 0, LB_ERR},
        {"set item data out of range", sorted, LB_SETITEMDATA, 9, 1, LB_ERR},
        {"caret out of range", sorted, LB_SETCARETINDEX, 9, 0, LB_ERR},
        {"top index out of range", sorted, LB_SETTOPINDEX, 9, 0, LB_ERR},
        {"item rect out of range", sorted, LB_GETITEMRECT, 9, 0, LB_ERR},
    };
    for (auto& c : cases) {
        EXPECT_EQ(SendMessageW(c.lb, c.msg, c.wp, c.lp), c.expected) << c.what;
    }
    std::vector<std::u16string> order;
    // Four initial items plus Cherry and zebra make six. zebra still in front shows that
    // LB_INSERTSTRING ignored LBS_SORT and that the later calls did not sort the list again.
    for (int i = 0; i < 6; ++i) order.push_back(Text(sorted, i));
    EXPECT_EQ(order, (std::vector<std::u16string>{u"zebra", u"Apple", u"apricot", u"banana",
                                                  u"Cherry", u"pear"}));
    EXPECT_EQ(SendMessageW(plain, LB_RESETCONTENT, 0, 0), TRUE);
    EXPECT_EQ(SendMessageW(plain, LB_GETCOUNT, 0, 0), 0);
    DestroyWindow(parent);
}

// The byte 0xE9 stands for é in the Western code page, and these expectations hold only where that
// is the ANSI code page. Text added through the A call must read back as U+00E9 through the W call
// and as the same single byte through the A call, with a length of 4 either way.
TEST(ListBox, AnsiCallersSeeCodePageText) {
    HWND parent = Parent();
    HWND lb = List(parent, LBS_SORT);
    EXPECT_EQ(SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("caf\xe9")), 0);
    // Bar sorts before the first item and takes index 0, which moves the accented text to 1 for
    // the rest of the test.
    EXPECT_EQ(SendMessageA(lb, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Bar")), 0);
    EXPECT_EQ(Text(lb, 1), u"caf\u00e9");
    char buf[16] = {};
    EXPECT_EQ(SendMessageA(lb, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(buf)), 4);
    EXPECT_STREQ(buf, "caf\xe9");
    EXPECT_EQ(SendMessageA(lb, LB_GETTEXTLEN, 1, 0), 4);
    // The capital 0xC9 finds the small 0xE9, so case is ignored beyond ASCII too.
    EXPECT_EQ(SendMessageA(lb, LB_FINDSTRINGEXACT, -1, reinterpret_cast<LPARAM>("CAF\xc9")), 1);
    EXPECT_EQ(SendMessageA(lb, LB_GETTEXT, 5, reinterpret_cast<LPARAM>(buf)), LB_ERR);
    DestroyWindow(parent);
}

// Compares positions with multiples of the item height h, measured at run time, so the test does
// not depend on a particular font.
TEST(ListBox, GeometryFollowsTheFontHeight) {
    HWND parent = Parent();
    HWND lb = List(parent, LBS_NOTIFY, 100);
    int h = ItemHeight(lb);
    ASSERT_GT(h, 0);
    RECT rc;
    GetClientRect(lb, &rc);
    EXPECT_EQ(rc.bottom % h, 0) << "integral height trims the window";
    // With LBS_NOINTEGRALHEIGHT the list keeps the full 100 pixels even if the last row is cut
    // off.
    HWND loose = List(parent, LBS_NOINTEGRALHEIGHT, 100);
    GetClientRect(loose, &rc);
    EXPECT_EQ(rc.bottom, 100);
    for (int i = 0; i < 20; ++i) Add(lb, u"item");
    int visible = rc.bottom / h;
    // The low word of the answer is the nearest item and the high word is 1 when the point lies
    // outside the client area. So y = -3 still names item 0, and x = 500 names item 1, each with
    // the outside flag set.
    struct {
        int x, y;
        LRESULT expected;
    } points[] = {
        {5, 0, MAKELONG(0, 0)},
        {5, h * 2 + 1, MAKELONG(2, 0)},
        {5, -3, MAKELONG(0, 1)},
        {500, h + 1, MAKELONG(1, 1)},
    };
    for (auto& p : points)
        EXPECT_EQ(SendMessageW(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(p.x, p.y)), p.expected)
            << p.x << "," << p.y;
    EXPECT_EQ(SendMessageW(lb, LB_SETTOPINDEX, 3, 0), LB_OKAY);
    EXPECT_EQ(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), 3);
    RECT item{};
    EXPECT_NE(SendMessageW(lb, LB_GETITEMRECT, 5, reinterpret_cast<LPARAM>(&item)), LB_ERR);
    // With item 3 at the top, item 5 is the third visible row and spans 2h to 3h.
    EXPECT_EQ(item.top, 2 * h);
    EXPECT_EQ(item.bottom, 3 * h);
    EXPECT_EQ(SendMessageW(lb, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, 1)), MAKELONG(3, 0));
    // The top index stops where the last page is full.
    SendMessageW(lb, LB_SETTOPINDEX, 19, 0);
    // rc last held the size of the other list, so the client area of lb has to be read again
    // before its rows are counted.
    GetClientRect(lb, &rc);
    EXPECT_EQ(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), 20 - rc.bottom / h);
    (void)visible;
    DestroyWindow(parent);
}

// Changing the selection by message is silent; only clicks produce LBN_SELCHANGE. The first click
// also brings the focus, so LBN_SETFOCUS comes before the selection change.
TEST(ListBox, SelectionChangeIsNotifiedForTheUserOnly) {
    HWND parent = Parent();
    HWND lb = List(parent, LBS_NOTIFY);
    for (auto s : {u"a", u"b", u"c"}) Add(lb, s);
    PumpUntilIdle();
    MessageSpy spy(parent);
    SendMessageW(lb, LB_SETCURSEL, 1, 0);
    SendMessageW(lb, LB_SELECTSTRING, -1, reinterpret_cast<LPARAM>(u"c"));
    EXPECT_EQ(Codes(spy), std::vector<int>{});
    int h = ItemHeight(lb);
    Click(lb, 5, h / 2);
    PumpUntilIdle();
    EXPECT_EQ(Codes(spy), (std::vector<int>{LBN_SETFOCUS, LBN_SELCHANGE}));
    EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), 0);
    spy.Clear();
    // This pause keeps the next click from pairing with the one above, while the 50 ms between the
    // following two is short enough to make them a double click.
    PumpFor(1000);
    // Row 1 starts at y = h, so h + 1 is just inside it.
    Click(lb, 5, h + 1);
    PumpFor(50);
    Click(lb, 5, h + 1);
    PumpUntilIdle();
    EXPECT_EQ(Codes(spy), (std::vector<int>{LBN_SELCHANGE, LBN_DBLCLK}));
    // Without LBS_NOTIFY only the focus notifications are sent.
    HWND quiet = List(parent, 0);
    Add(quiet, u"x");
    spy.Clear();
    Click(quiet, 5, 2);
    PumpUntilIdle();
    // The two codes come from different controls: lb loses the focus and quiet gains it. Both have
    // the ID kId, so both pass the filter in Codes.
    EXPECT_EQ(Codes(spy), (std::vector<int>{LBN_KILLFOCUS, LBN_SETFOCUS}));
    DestroyWindow(parent);
}

// The steps build on each other, and the anchor is what explains them. A plain click selects one
// item and sets the anchor there; Shift selects from the anchor to the click and drops the rest;
// Ctrl toggles one item and moves the anchor to it. After Ctrl on 6, Shift with Ctrl on 7 adds 6
// to 7 and keeps 1 and 2. Ctrl on 2 then deselects it, yet still makes it the anchor.
TEST(ListBox, MultipleAndExtendedSelectionByClicks) {
    HWND parent = Parent();
    HWND ext = List(parent, LBS_EXTENDEDSEL | LBS_NOTIFY, 200);
    HWND multi = List(parent, LBS_MULTIPLESEL, 200);
    for (int i = 0; i < 8; ++i) {
        Add(ext, u"item");
        Add(multi, u"item");
    }
    int h = ItemHeight(ext);
    // Gives the middle of a row as it stands when the list is not scrolled, so the clicked rows
    // have to fit in the 200 pixel height.
    auto at = [h](int i) { return i * h + h / 2; };
    struct Step {
        int item;
        UINT keys;
        std::vector<int> selected;
        int anchor;
    } steps[] = {
        {1, 0, {1}, 1},
        {4, MK_SHIFT, {1, 2, 3, 4}, 1},
        {2, MK_SHIFT, {1, 2}, 1},
        {6, MK_CONTROL, {1, 2, 6}, 6},
        {7, MK_SHIFT | MK_CONTROL, {1, 2, 6, 7}, 6},
        {2, MK_CONTROL, {1, 6, 7}, 2},
        {5, 0, {5}, 5},
    };
    PumpFor(1000);
    for (auto& s : steps) {
        Mouse(ext, WM_LBUTTONDOWN, 5, at(s.item), s.keys);
        Mouse(ext, WM_LBUTTONUP, 5, at(s.item), s.keys);
        PumpFor(1000);  // no double clicks
        EXPECT_EQ(SelItems(ext), s.selected) << "click on " << s.item;
        EXPECT_EQ(SendMessageW(ext, LB_GETANCHORINDEX, 0, 0), s.anchor) << s.item;
        // The caret follows the clicked item in each step, even where Shift leaves the anchor
        // behind.
        EXPECT_EQ(SendMessageW(ext, LB_GETCARETINDEX, 0, 0), s.item);
    }
    // Dragging extends from the anchor.
    Mouse(ext, WM_LBUTTONDOWN, 5, at(1));
    // Pumping here lets the list handle the press before the mouse moves.
    PumpUntilIdle();
    Mouse(ext, WM_MOUSEMOVE, 5, at(3), MK_LBUTTON);
    Mouse(ext, WM_LBUTTONUP, 5, at(3));
    PumpUntilIdle();
    EXPECT_EQ(SelItems(ext), (std::vector<int>{1, 2, 3}));
    // The list must have let go of the mouse once the button is up.
    EXPECT_EQ(GetCapture(), nullptr);
    // A multiple-selection list toggles each clicked item.
    for (int i : {1, 3, 1, 6}) {
        Click(multi, 5, at(i));
        PumpFor(1000);
    }
    EXPECT_EQ(SelItems(multi), (std::vector<int>{3, 6}));
    EXPECT_EQ(SendMessageW(multi, LB_GETSELCOUNT, 0, 0), 2);
    DestroyWindow(parent);
}

// Holding the mouse below the list scrolls it by time, not by movement: after the move alone the
// top index is still 0, and it rises only once the clock has run.
TEST(ListBox, DragBelowTheListScrollsOnTheClock) {
    HWND parent = Parent();
    HWND lb = List(parent, 0, 80);
    for (int i = 0; i < 30; ++i) Add(lb, u"row");
    int h = ItemHeight(lb);
    RECT rc;
    GetClientRect(lb, &rc);
    Mouse(lb, WM_LBUTTONDOWN, 5, h / 2);
    PumpUntilIdle();
    Mouse(lb, WM_MOUSEMOVE, 5, rc.bottom + 10, MK_LBUTTON);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), 0);
    PumpFor(1000);
    LRESULT top = SendMessageW(lb, LB_GETTOPINDEX, 0, 0);
    EXPECT_GE(top, 5);
    // The selection keeps to the last full row in view while the list scrolls, so it equals the
    // top index plus the number of visible rows minus one.
    EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), top + rc.bottom / h - 1);
    Mouse(lb, WM_LBUTTONUP, 5, rc.bottom + 10);
    PumpFor(1000);
    EXPECT_EQ(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), top) << "stops with the button";
    DestroyWindow(parent);
}

TEST(ListBox, KeyboardNavigation) {
    HWND parent = Parent();
    HWND lb = List(parent, LBS_NOTIFY, 100);
    for (auto s : {u"alpha", u"beta", u"gamma", u"delta", u"epsilon", u"zeta", u"eta", u"theta",
                   u"iota", u"kappa", u"lambda", u"mu"})
        Add(lb, s);
    RECT rc;
    GetClientRect(lb, &rc);
    // The number of whole rows in view, from which the Page Down and scrolling expectations are
    // worked out.
    int page = rc.bottom / ItemHeight(lb);
    SetFocus(lb);
    PumpUntilIdle();
    // Each key starts from where the one before left the selection. Nothing is selected at first
    // but the caret is on item 0, so Down goes to 1. Down at the end and Up at the start stay put,
    // and Page Down from 0 stops at the last visible row. A letter searches onward from the
    // current item and wraps: E finds epsilon at 4, eta at 6, then 4 again. Q matches nothing and
    // leaves 5 selected.
    struct {
        UINT vk;
        int expected;
    } keys[] = {
        {VK_DOWN, 1},  {VK_DOWN, 2}, {VK_UP, 1}, {VK_END, 11},
        {VK_DOWN, 11}, {VK_HOME, 0}, {VK_UP, 0}, {VK_NEXT, page - 1},
        {VK_PRIOR, 0}, {'E', 4},     {'E', 6},   {'E', 4},
        {'Z', 5},      {'Q', 5},
    };
    for (auto& k : keys) {
        Press(k.vk);
        PumpUntilIdle();
        EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), k.expected) << "key " << k.vk;
    }
    // The list scrolls to keep the caret in view.
    Press(VK_END);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), 12 - page);
    // Space toggles in a multiple-selection list; arrows only move the caret.
    HWND multi = List(parent, LBS_MULTIPLESEL);
    for (int i = 0; i < 4; ++i) Add(multi, u"m");
    SetFocus(multi);
    // Space selects item 0, two Downs take the caret to 2, Space selects that one, and Up leaves
    // the caret on 1 without changing the selection.
    for (UINT vk : {VK_SPACE, VK_DOWN, VK_DOWN, VK_SPACE, VK_UP}) Press(vk);
    PumpUntilIdle();
    EXPECT_EQ(SelItems(multi), (std::vector<int>{0, 2}));
    EXPECT_EQ(SendMessageW(multi, LB_GETCARETINDEX, 0, 0), 1);
    // Shift extends an extended selection from the anchor.
    HWND ext = List(parent, LBS_EXTENDEDSEL);
    for (int i = 0; i < 6; ++i) Add(ext, u"x");
    SetFocus(ext);
    // The plain Down selects item 1 and sets the anchor there; two more with Shift held extend the
    // range to 3.
    Press(VK_DOWN);
    Key(VK_SHIFT, true);
    Press(VK_DOWN);
    Press(VK_DOWN);
    Key(VK_SHIFT, false);
    PumpUntilIdle();
    EXPECT_EQ(SelItems(ext), (std::vector<int>{1, 2, 3}));
    DestroyWindow(parent);
}

namespace {

// Copies of the structures OwnerProc receives, in order of arrival. They keep growing until a test
// clears them, and a device context stored in a draw record is of no use once the message has been
// handled.
std::vector<DRAWITEMSTRUCT> g_drawn;
std::vector<MEASUREITEMSTRUCT> g_measured;
std::vector<DELETEITEMSTRUCT> g_deleted;
// The owner's answer to WM_VKEYTOITEM: -1 asks for the default action, -2 for none, and zero or
// more names the item to select.
int g_vkeyAnswer = -1;

// Plays the owner of the lists: it records the requests for measuring, drawing and deleting, and
// answers those that need a result. It draws nothing itself, as the tests look only at what was
// asked of it.
LRESULT CALLBACK OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
        case WM_MEASUREITEM: {
            auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
            // The copy is taken before the height is filled in, so the record shows what the
            // control sent.
            g_measured.push_back(*mis);
            // The height depends on the item data, so variable-height items get different sizes:
            // data 5 gives 25 and data 15 gives 35.
            mis->itemHeight = 20 + static_cast<UINT>(mis->itemData);
            return TRUE;
        }
        case WM_DRAWITEM:
            g_drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(l));
            return TRUE;
        case WM_DELETEITEM:
            g_deleted.push_back(*reinterpret_cast<DELETEITEMSTRUCT*>(l));
            return TRUE;
        case WM_COMPAREITEM: {
            auto* cis = reinterpret_cast<COMPAREITEMSTRUCT*>(l);
            // The item data is unsigned, so the values are compared and not subtracted; a negative
            // difference would wrap.
            return cis->itemData1 < cis->itemData2 ? -1 : cis->itemData1 > cis->itemData2 ? 1 : 0;
        }
        case WM_VKEYTOITEM:
            return g_vkeyAnswer;
    }
    return DefWindowProcW(h, m, w, l);
}

}  // namespace

TEST(ListBox, OwnerDrawnItemsAreMeasuredDrawnComparedAndDeleted) {
    HWND parent = TopLevel(Class(u"LbOwner", 0, OwnerProc));
    // A fixed-height list asks for its item height once, while it is being created, so the record
    // has to be cleared before List is called.
    g_measured.clear();
    HWND lb = List(parent, LBS_OWNERDRAWFIXED | LBS_SORT, 100);
    ASSERT_EQ(g_measured.size(), 1u);
    EXPECT_EQ(g_measured[0].CtlType, static_cast<UINT>(ODT_LISTBOX));
    EXPECT_EQ(g_measured[0].CtlID, static_cast<UINT>(kId));
    EXPECT_EQ(ItemHeight(lb), 20);
    // Without strings the owner orders the items and their data stands for the text.
    for (LPARAM d : {30, 10, 20}) SendMessageW(lb, LB_ADDSTRING, 0, d);
    EXPECT_EQ(SendMessageW(lb, LB_GETITEMDATA, 0, 0), 10);
    EXPECT_EQ(SendMessageW(lb, LB_GETITEMDATA, 2, 0), 30);
    EXPECT_EQ(SendMessageW(lb, LB_FINDSTRING, -1, 20), 1);
    SendMessageW(lb, LB_SETCURSEL, 1, 0);
    // Drawing recorded so far is dropped, so that the three records counted below come from this
    // one UpdateWindow, which paints the list before it returns.
    g_drawn.clear();
    UpdateWindow(lb);
    ASSERT_EQ(g_drawn.size(), 3u);
    // This refers to an element of g_drawn, so it must not be used after another draw message,
    // which may make the vector move its contents.
    const DRAWITEMSTRUCT& d = g_drawn[1];
    EXPECT_EQ(d.CtlType, static_cast<UINT>(ODT_LISTBOX));
    EXPECT_EQ(d.itemID, 1u);
    EXPECT_EQ(d.itemAction, static_cast<UINT>(ODA_DRAWENTIRE));
    EXPECT_EQ(d.itemState & ODS_SELECTED, static_cast<UINT>(ODS_SELECTED));
    EXPECT_EQ(d.hwndItem, lb);
    EXPECT_EQ(d.itemData, 20u);
    EXPECT_EQ(d.rcItem.top, 20);
    EXPECT_EQ(d.rcItem.bottom, 40);
    EXPECT_EQ(g_drawn[0].itemState & ODS_SELECTED, 0u);
    g_deleted.clear();
    SendMessageW(lb, LB_DELETESTRING, 0, 0);
    ASSERT_EQ(g_deleted.size(), 1u);
    EXPECT_EQ(g_deleted[0].itemData, 10u);
    EXPECT_EQ(g_deleted[0].itemID, 0u);
    // Variable height items are measured one by one.
    g_measured.clear();
    // Unlike the fixed list, this one is measured as each item is added, so two items give two
    // records.
    HWND var = List(parent, LBS_OWNERDRAWVARIABLE | LBS_NOINTEGRALHEIGHT, 100);
    SendMessageW(var, LB_ADDSTRING, 0, 5);
    SendMessageW(var, LB_ADDSTRING, 0, 15);
    ASSERT_EQ(g_measured.size(), 2u);
    EXPECT_EQ(g_measured[1].itemID, 1u);
    EXPECT_EQ(g_measured[1].itemData, 15u);
    EXPECT_EQ(SendMessageW(var, LB_GETITEMHEIGHT, 1, 0), 35);
    RECT rc{};
    SendMessageW(var, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&rc));
    // Item 0 is 25 high, so item 1 starts at 25 and, being 35 high, ends at 60.
    EXPECT_EQ(rc.top, 25);
    EXPECT_EQ(rc.bottom, 60);
    DestroyWindow(parent);
}

// Each step presses Down but the owner decides what happens. From item 0, -1 lets the list move to
// 1; -2 stops the key, so 1 stays; 3 selects item 3 directly; and the last -1 moves on from there
// to 4.
TEST(ListBox, WantKeyboardInputAsksTheOwner) {
    HWND parent = TopLevel(Class(u"LbOwner", 0, OwnerProc));
    HWND lb = List(parent, LBS_WANTKEYBOARDINPUT | LBS_HASSTRINGS);
    for (int i = 0; i < 5; ++i) Add(lb, u"k");
    SetFocus(lb);
    struct {
        int answer;
        int expected;
    } cases[] = {{-1, 1}, {-2, 1}, {3, 3}, {-1, 4}};
    for (auto& c : cases) {
        g_vkeyAnswer = c.answer;
        Press(VK_DOWN);
        PumpUntilIdle();
        EXPECT_EQ(SendMessageW(lb, LB_GETCURSEL, 0, 0), c.expected) << c.answer;
    }
    // The answer is shared by every parent that uses OwnerProc, so the default is put back.
    g_vkeyAnswer = -1;
    DestroyWindow(parent);
}

TEST(ListBox, SelectedItemsUseTheHighlightColours) {
    HWND parent = Parent();
    HWND lb = List(parent, 0);
    Add(lb, u"first");
    Add(lb, u"second");
    SendMessageW(lb, LB_SETCURSEL, 1, 0);
    int h = ItemHeight(lb);
    UpdateWindow(parent);
    // x = 80 lies to the right of the short text but inside the 90 pixel list, so the sampled
    // pixel is row background and not part of a letter.
    EXPECT_EQ(PixelAt(lb, 80, h + h / 2), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(PixelAt(lb, 80, h / 2), GetSysColor(COLOR_WINDOW));
    DestroyWindow(parent);
}

// A line down moves the top to 1. A page down then moves by one row less than a page, so that one
// row stays in view, and the top ends at 1 + (page - 1) = page. The range runs from 0 to 24, the
// last of the 25 items.
TEST(ListBox, ScrollBarFollowsTheTopIndex) {
    HWND parent = Parent();
    HWND lb = List(parent, WS_VSCROLL, 100);
    for (int i = 0; i < 25; ++i) Add(lb, u"s");
    RECT rc;
    GetClientRect(lb, &rc);
    UINT page = static_cast<UINT>(rc.bottom / ItemHeight(lb));
    SendMessageW(lb, WM_VSCROLL, SB_LINEDOWN, 0);
    SendMessageW(lb, WM_VSCROLL, SB_PAGEDOWN, 0);
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(lb, SB_VERT, &si));
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, 24);
    EXPECT_EQ(si.nPage, page);
    EXPECT_EQ(si.nPos, static_cast<int>(page));
    EXPECT_EQ(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), static_cast<LRESULT>(page));
    // A thumb position of 30 is past the end and is held at 25 - page, where the last page is
    // full.
    SendMessageW(lb, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 30), 0);
    EXPECT_EQ(SendMessageW(lb, LB_GETTOPINDEX, 0, 0), static_cast<LRESULT>(25 - page));
    SendMessageW(lb, WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(GetScrollPos(lb, SB_VERT), 0);
    DestroyWindow(parent);
}
