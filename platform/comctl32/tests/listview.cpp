// The list view in report mode as the editor's pages use it: columns and rows of texts,
// selection by mouse and keyboard with the notifications a parent sees, label editing, the
// Insert and Delete keys heard through LVN_KEYDOWN, and scrolling.
#include <string>

#include "harness.h"

using namespace cctest;

namespace {

// Each test calls Make once to build a three-column list under a parent that records
// notifications, then drives the list by messages or by simulated mouse and keys. CellText,
// Selected and RowPoint ask the control itself for its state, so the checks rest on what it
// reports and not on a copy kept by the test. ClickRow uses RowPoint to find where to click. What
// the parent hears gathers in parent.heard until a test clears it, and parent.answer lets a test
// grant or refuse a change. Input must be pumped before the state is read.
struct ListViewTest : ::testing::Test {
    Parent parent{400, 300};
    HWND list = nullptr;

    // Returns void because the fatal assertion inside needs that; a failure there leaves only
    // Make, not the calling test.
    void Make(DWORD style, int rows = 5) {
        list = Child(WC_LISTVIEWW, parent.hwnd(), 9, 10, 10, 300, 200,
                     LVS_REPORT | WS_BORDER | WS_VSCROLL | style);
        ASSERT_TRUE(list);
        const char16_t* titles[] = {u"Input Ctrl", u"Min (dB)", u"Max (dB)"};
        for (int c = 0; c < 3; ++c) {
            LVCOLUMNW col{};
            col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
            col.fmt = c ? LVCFMT_CENTER : LVCFMT_LEFT;
            col.cx = 80;
            col.pszText = const_cast<LPWSTR>(titles[c]);
            EXPECT_EQ(SendMessageW(list, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&col)), c);
        }
        for (int i = 0; i < rows; ++i) {
            // The digit is the index modulo 10, so names repeat in longer lists: row 12 is also
            // "Row 2". Tests with more than ten rows have to tell them apart by index.
            std::u16string name = u"Row " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
            LVITEMW item{};
            item.mask = LVIF_TEXT | LVIF_PARAM;
            item.iItem = i;
            item.pszText = name.data();
            item.lParam = 100 + i;
            EXPECT_EQ(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), i);
            // Column 1 gets a minus sign and the same digit, "-3" for row 3. Column 2 is never
            // filled, which gives the tests an empty cell to read.
            std::u16string min = u"-" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10));
            LVITEMW sub{};
            sub.iSubItem = 1;
            sub.pszText = min.data();
            SendMessageW(list, LVM_SETITEMTEXTW, i, reinterpret_cast<LPARAM>(&sub));
        }
        PumpUntilIdle();
        // Drops whatever building the list reported, so a test starts with an empty record.
        parent.heard.clear();
    }
    std::u16string CellText(int row, int sub) {
        // Zeroed so that an empty cell reads as an empty string; texts over 63 characters would be
        // cut.
        WCHAR buf[64] = {};
        LVITEMW item{};
        item.iSubItem = sub;
        item.pszText = buf;
        item.cchTextMax = 64;
        SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
        return buf;
    }
    std::vector<int> Selected() {
        std::vector<int> out;
        // LVM_GETNEXTITEM searches after the index it is given, so -1 starts at row 0 and a result
        // of -1 ends the loop. With rows 3 and 5 selected, i runs -1, 3, 5, -1.
        for (int i = -1;
             (i = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, i, LVNI_SELECTED))) >= 0;)
            out.push_back(i);
        return out;
    }
    POINT RowPoint(int row, int column = 0) {
        RECT r{};
        // The rectangle is input as well as output: top carries the column and left the part
        // wanted, and the call replaces both with client coordinates.
        r.top = column;
        r.left = LVIR_LABEL;
        SendMessageW(list, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&r));
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void ClickRow(int row, UINT keys = 0, int column = 0) {
        POINT p = RowPoint(row, column);
        // The modifier is given both as a held key and in the mouse message's flags, so the two
        // agree. It stays down until after the button is released.
        if (keys & MK_CONTROL) Key(VK_CONTROL, true);
        if (keys & MK_SHIFT) Key(VK_SHIFT, true);
        Mouse(list, WM_LBUTTONDOWN, p.x, p.y, keys);
        Mouse(list, WM_LBUTTONUP, p.x, p.y, keys);
        if (keys & MK_SHIFT) Key(VK_SHIFT, false);
        if (keys & MK_CONTROL) Key(VK_CONTROL, false);
        PumpUntilIdle();
        PumpFor(1000);  // no double click with the next
    }
};

TEST_F(ListViewTest, RowsAndColumnsHoldTheirTextsAndValues) {
    Make(0);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 5);
    EXPECT_EQ(CellText(0, 0), u"Row 0");
    EXPECT_EQ(CellText(3, 1), u"-3");
    EXPECT_EQ(CellText(4, 0), u"Row 4");
    EXPECT_EQ(CellText(4, 2), u"");
    LVITEMA a{};
    char text[4];
    a.mask = LVIF_TEXT | LVIF_PARAM;
    a.iItem = 1;
    a.pszText = text;
    // Four bytes hold three characters and the terminator, so "Row 1" comes back as "Row".
    a.cchTextMax = sizeof text;
    EXPECT_TRUE(SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&a)));
    EXPECT_STREQ(text, "Row");  // cut to the buffer
    EXPECT_EQ(a.lParam, 101);
    LVCOLUMNW col{};
    WCHAR title[32];
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    col.pszText = title;
    col.cchTextMax = 32;
    EXPECT_TRUE(SendMessageW(list, LVM_GETCOLUMNW, 1, reinterpret_cast<LPARAM>(&col)));
    EXPECT_EQ(std::u16string(title), u"Min (dB)");
    EXPECT_EQ(col.fmt, LVCFMT_CENTER);
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, 2, 0), 80);
    EXPECT_TRUE(SendMessageW(list, LVM_SETCOLUMNWIDTH, 2, 120));
    // The header is a window of its own; a width set through the list must reach it too.
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    HDITEMW hi{};
    hi.mask = HDI_WIDTH;
    SendMessageW(header, HDM_GETITEMW, 2, reinterpret_cast<LPARAM>(&hi));
    EXPECT_EQ(hi.cxy, 120);
    // Rectangles: the label is the first column; a subitem's is its column.
    RECT label{LVIR_LABEL, 0, 0, 0}, sub{LVIR_LABEL, 2, 0, 0}, bounds{LVIR_BOUNDS, 0, 0, 0};
    EXPECT_TRUE(SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&label)));
    EXPECT_TRUE(SendMessageW(list, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&sub)));
    EXPECT_TRUE(SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&bounds)));
    // With widths 80, 80 and now 120, the columns span 0-80, 80-160 and 160-280.
    EXPECT_EQ(label.right, 80);
    EXPECT_EQ(sub.left, 160);
    EXPECT_EQ(sub.right, 280);
    EXPECT_EQ(bounds.right, 280);
    EXPECT_EQ(label.top, sub.top);
    LVHITTESTINFO hit{};
    // x = 170 lies in column 2. The subitem test finds the row there, while the plain hit test
    // counts only the label until full-row selection is switched on.
    hit.pt = {170, (sub.top + sub.bottom) / 2};
    EXPECT_EQ(SendMessageW(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
    EXPECT_EQ(hit.iSubItem, 2);
    EXPECT_EQ(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), -1);
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    EXPECT_EQ(SendMessageW(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);

    // Bad indexes and records are refused.
    EXPECT_FALSE(SendMessageW(list, LVM_GETITEMW, 0, 0));
    a.iItem = 9;
    EXPECT_FALSE(SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&a)));
    EXPECT_FALSE(SendMessageW(list, LVM_DELETEITEM, 5, 0));
    EXPECT_FALSE(SendMessageW(list, LVM_GETITEMRECT, 7, reinterpret_cast<LPARAM>(&label)));
    EXPECT_EQ(SendMessageW(list, LVM_INSERTITEMW, 0, 0), -1);
    EXPECT_FALSE(SendMessageW(list, LVM_SETCOLUMNWIDTH, 3, 10));

    // Deleting tells the parent each row, or once for all when it asks so.
    EXPECT_TRUE(SendMessageW(list, LVM_DELETEITEM, 0, 0));
    // The record has not been cleared since Make, so this also shows that the messages before,
    // refused ones included, notified the parent of nothing.
    EXPECT_EQ(parent.Codes(WM_NOTIFY), std::vector<UINT>{LVN_DELETEITEM});
    parent.heard.clear();
    parent.answer = [](NMHDR* h) { return LRESULT{h->code == LVN_DELETEALLITEMS}; };
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(parent.Codes(WM_NOTIFY), std::vector<UINT>{LVN_DELETEALLITEMS});
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(ListViewTest, MouseAndKeysSelectSeveralRowsAndTheParentHearsEachChange) {
    Make(LVS_SHOWSELALWAYS, 8);
    ClickRow(1);
    EXPECT_EQ(Selected(), std::vector<int>{1});
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 1);
    ClickRow(3, MK_CONTROL);
    EXPECT_EQ(Selected(), (std::vector<int>{1, 3}));
    // The Ctrl click moved the anchor to row 3, so Shift selects 3 to 5 and drops row 1.
    ClickRow(5, MK_SHIFT);
    EXPECT_EQ(Selected(), (std::vector<int>{3, 4, 5}));
    ClickRow(4, MK_CONTROL);
    EXPECT_EQ(Selected(), (std::vector<int>{3, 5}));
    // A click beside the label of a row without full-row selection hits no row.
    ClickRow(6, 0, 2);
    EXPECT_EQ(Selected(), std::vector<int>{});

    SetFocus(list);
    ClickRow(0);
    parent.heard.clear();
    Key(VK_SHIFT, true);
    Press(VK_DOWN);
    Press(VK_DOWN);
    Key(VK_SHIFT, false);
    PumpUntilIdle();
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2}));
    // Ctrl with Down moves only the focus, from row 2 to row 4, and Space then adds row 4. Row 3
    // is passed over unselected.
    Key(VK_CONTROL, true);
    Press(VK_DOWN);
    Press(VK_DOWN);
    Press(VK_SPACE);
    Key(VK_CONTROL, false);
    PumpUntilIdle();
    EXPECT_EQ(Selected(), (std::vector<int>{0, 1, 2, 4}));
    Press(VK_END);
    PumpUntilIdle();
    EXPECT_EQ(Selected(), std::vector<int>{7});
    EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    // Every key is told to the parent first: the editor adds and deletes rows by Insert and
    // Delete this way.
    parent.heard.clear();
    Press(VK_INSERT);
    Press(VK_DELETE);
    PumpUntilIdle();
    EXPECT_EQ(parent.Codes(WM_NOTIFY), (std::vector<UINT>{LVN_KEYDOWN, LVN_KEYDOWN}));

    // A parent may refuse a change.
    parent.answer = [](NMHDR* h) { return LRESULT{h->code == LVN_ITEMCHANGING}; };
    ClickRow(2);
    EXPECT_EQ(Selected(), std::vector<int>{7});
    parent.answer = nullptr;
    // A single-selection list keeps one row.
    SetWindowLongW(list, GWL_STYLE, GetWindowLongW(list, GWL_STYLE) | LVS_SINGLESEL);
    ClickRow(2);
    // Ctrl no longer adds a row under LVS_SINGLESEL: row 4 replaces row 2.
    ClickRow(4, MK_CONTROL);
    EXPECT_EQ(Selected(), std::vector<int>{4});
}

TEST_F(ListViewTest, LabelsAreEditedWithTheParentsConsent) {
    Make(LVS_EDITLABELS | LVS_SINGLESEL);
    std::u16string ended;
    bool accept = true;
    // Captures by reference, so changing accept later changes the answer without installing a new
    // handler.
    parent.answer = [&](NMHDR* h) -> LRESULT {
        if (h->code == LVN_ENDLABELEDITW) {
            auto* di = reinterpret_cast<NMLVDISPINFOW*>(h);
            // A cancelled edit is reported with a null text, which is turned into a marker the
            // checks can compare.
            ended = di->item.pszText ? di->item.pszText : u"<cancelled>";
            return accept;
        }
        return 0;
    };
    HWND edit = reinterpret_cast<HWND>(SendMessageW(list, LVM_EDITLABELW, 2, 0));
    ASSERT_TRUE(edit);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(list, LVM_GETEDITCONTROL, 0, 0)), edit);
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(Text(edit), u"Row 2");
    SetWindowTextW(edit, u"Pitch wheel");
    Press(VK_RETURN);
    PumpUntilIdle();
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(ended, u"Pitch wheel");
    EXPECT_EQ(CellText(2, 0), u"Pitch wheel");
    EXPECT_EQ(GetFocus(), list);

    // Escape cancels; a refusing parent keeps the old text.
    edit = reinterpret_cast<HWND>(SendMessageW(list, LVM_EDITLABELW, 1, 0));
    SetWindowTextW(edit, u"Never");
    Press(VK_ESCAPE);
    PumpUntilIdle();
    EXPECT_EQ(ended, u"<cancelled>");
    EXPECT_EQ(CellText(1, 0), u"Row 1");
    accept = false;
    SendMessageW(list, LVM_EDITLABELW, 1, 0);
    SetFocus(parent.hwnd());  // leaving the edit ends it
    // Nothing is pumped before this check: the focus change itself must have ended the edit by the
    // time SetFocus returns.
    EXPECT_EQ(SendMessageW(list, LVM_GETEDITCONTROL, 0, 0), 0);
    EXPECT_EQ(CellText(1, 0), u"Row 1");
    // The parent may refuse to begin; F2 begins on the focused row.
    parent.answer = [](NMHDR* h) { return LRESULT{h->code == LVN_BEGINLABELEDITW}; };
    // The answers have opposite senses: nonzero refuses LVN_BEGINLABELEDITW but accepts
    // LVN_ENDLABELEDITW.
    EXPECT_EQ(SendMessageW(list, LVM_EDITLABELW, 0, 0), 0);
    parent.answer = nullptr;
    // The focus was left on the parent window, so the click must bring it to the list as well as
    // make row 3 the focused row, or F2 would not reach it.
    ClickRow(3);
    Press(VK_F2);
    PumpUntilIdle();
    HWND f2 = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETEDITCONTROL, 0, 0));
    ASSERT_TRUE(f2);
    EXPECT_EQ(Text(f2), u"Row 3");
}

TEST_F(ListViewTest, ScrollsToKeepTheFocusedRowInView) {
    Make(0, 40);
    int page = static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
    // The bounds keep the later arithmetic meaningful: the list must need scrolling, and page - 2
    // must stay above row 0.
    ASSERT_GT(page, 3);
    ASSERT_LT(page, 40);
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 0);
    EXPECT_TRUE(SendMessageW(list, LVM_ENSUREVISIBLE, 30, FALSE));
    // Row 30 becomes the last fully visible row. With a page of 10 the top would be 21, showing 21
    // to 30.
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 30 - page + 1);
    SetFocus(list);
    Press(VK_HOME);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), 0);
    Press(VK_NEXT);
    PumpUntilIdle();
    // From row 0, Page Down first goes to the last row of the page in view, without scrolling. The
    // next step relies on the top still being 0, as SB_PAGEDOWN then moves it by exactly one page.
    EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED),
              page - 1);
    SendMessageW(list, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), page);
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(list, SB_VERT, &si);
    EXPECT_EQ(si.nPos, page);
    // The range ends at the last row's index, 39 for 40 rows, not at the count.
    EXPECT_EQ(si.nMax, 39);
    RECT r{};
    SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
    // LVM_SCROLL takes pixels in report mode, negative for up, so two row heights move the top
    // back two rows. Row 0 is out of view by now, but only its height is used.
    EXPECT_TRUE(SendMessageW(list, LVM_SCROLL, 0, -(r.bottom - r.top) * 2));
    EXPECT_EQ(SendMessageW(list, LVM_GETTOPINDEX, 0, 0), page - 2);
    // Clicking a column's header asks the parent to sort.
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    // x = 100 falls in the second column, which spans 80 to 160.
    Click(header, 100, 5);
    PumpUntilIdle();
    // Only the last code is compared, because the keys and scrolling above have left their own
    // notifications in the record.
    EXPECT_EQ(parent.Codes(WM_NOTIFY).back(), LVN_COLUMNCLICK);
}

}  // namespace
