// Multi-line edit controls: lines from hard breaks and word wrap at a fixed width, line
// queries, moving between lines, scrolling a long read-only text, colours and the highlighted
// selection.
#include "edit_fixture.h"

using namespace edittest;

namespace {

struct LineInfo {
    int index;
    int length;
};

std::vector<LineInfo> Lines(HWND edit) {
    std::vector<LineInfo> lines;
    int count = static_cast<int>(SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        int index = static_cast<int>(SendMessageW(edit, EM_LINEINDEX, i, 0));
        lines.push_back({index, static_cast<int>(SendMessageW(edit, EM_LINELENGTH, index, 0))});
    }
    return lines;
}

bool operator==(const LineInfo& a, const LineInfo& b) {
    return a.index == b.index && a.length == b.length;
}
[[maybe_unused]] std::ostream& operator<<(std::ostream& os, const LineInfo& l) {
    return os << "{" << l.index << "," << l.length << "}";
}

}  // namespace

TEST_F(EditTest, LinesComeFromHardBreaksAndWordWrapAtTheWidth) {
    struct Case {
        const char16_t* text;
        DWORD style;
        std::vector<LineInfo> lines;
    } cases[] = {
        {u"", 0, {{0, 0}}},
        {u"ab\r\n\r\ncd\r\n", 0, {{0, 2}, {4, 0}, {6, 2}, {10, 0}}},
        // Ten characters fit; the space after a word stays on its line.
        {u"aaaa bbbb cccc\r\ndd", 0, {{0, 10}, {10, 4}, {16, 2}}},
        {u"one two three four", 0, {{0, 8}, {8, 10}}},
        // A word longer than the line breaks where the width ends.
        {u"abcdefghijklmn", 0, {{0, 10}, {10, 4}}},
        // Horizontal scrolling means no wrap.
        {u"one two three four", ES_AUTOHSCROLL, {{0, 18}}},
    };
    for (auto& c : cases) {
        HWND edit = Make(ES_MULTILINE | c.style, 10 * charWidth);
        SetWindowTextW(edit, c.text);
        EXPECT_EQ(Lines(edit), c.lines) << "case " << (&c - cases);
        DestroyWindow(edit);
    }
    HWND edit = Make(ES_MULTILINE, 10 * charWidth);
    SetWindowTextW(edit, u"aaaa bbbb cccc\r\ndd");
    EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, 3, 0), -1);
    EXPECT_EQ(SendMessageW(edit, EM_LINEFROMCHAR, 12, 0), 1);
    EXPECT_EQ(SendMessageW(edit, EM_LINEFROMCHAR, 99, 0), 2);
    SendMessageW(edit, EM_SETSEL, 11, 17);
    EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, static_cast<WPARAM>(-1), 0), 16);
    EXPECT_EQ(SendMessageW(edit, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), 1);
    // Unselected characters on the lines the selection touches: "c" before and "d" after.
    EXPECT_EQ(SendMessageW(edit, EM_LINELENGTH, static_cast<WPARAM>(-1), 0), 2);
    WCHAR line[8] = {};
    line[0] = 8;
    EXPECT_EQ(SendMessageW(edit, EM_GETLINE, 1, reinterpret_cast<LPARAM>(line)), 4);
    EXPECT_EQ(std::u16string(line, 4), u"cccc");
    line[0] = 8;
    EXPECT_EQ(SendMessageW(edit, EM_GETLINE, 5, reinterpret_cast<LPARAM>(line)), 0);
    // Character positions and the characters at points.
    EXPECT_EQ(SendMessageW(edit, EM_POSFROMCHAR, 12, 0), MAKELONG(2 * charWidth, lineHeight));
    EXPECT_EQ(SendMessageW(edit, EM_POSFROMCHAR, 18, 0), -1);
    EXPECT_EQ(
        SendMessageW(edit, EM_CHARFROMPOS, 0, MAKELPARAM(charWidth * 3 + 1, 2 * lineHeight + 1)),
        MAKELONG(18, 2));
    // Soft breaks show as "\r\r\n" in the text when asked for.
    EXPECT_TRUE(SendMessageW(edit, EM_FMTLINES, TRUE, 0));
    EXPECT_EQ(Text(edit), u"aaaa bbbb \r\r\ncccc\r\ndd");
    SendMessageW(edit, EM_FMTLINES, FALSE, 0);
    EXPECT_EQ(Text(edit), u"aaaa bbbb cccc\r\ndd");
}

TEST_F(EditTest, MultiLineKeysMoveBetweenLinesKeepingTheColumn) {
    HWND edit = Make(ES_MULTILINE | ES_AUTOVSCROLL);
    SetWindowTextW(edit, u"abc\r\nde\r\nfghij");
    Focus(edit);
    SendMessageW(edit, EM_SETSEL, 2, 2);
    struct Step {
        UINT mod, vk;
        std::pair<int, int> sel;
    } steps[] = {
        {0, VK_DOWN, {7, 7}},            // "de" is shorter: its end
        {0, VK_DOWN, {11, 11}},          // the column comes back
        {VK_SHIFT, VK_UP, {7, 11}},      //
        {0, VK_HOME, {5, 5}},            //
        {0, VK_LEFT, {3, 3}},            // "\r\n" counts as one step
        {VK_CONTROL, VK_END, {14, 14}},  //
        {VK_CONTROL, VK_HOME, {0, 0}},
    };
    for (auto& s : steps) {
        if (s.mod) Key(s.mod, true);
        Press(s.vk);
        if (s.mod) Key(s.mod, false);
        PumpUntilIdle();
        EXPECT_EQ(Sel(edit), s.sel) << s.vk;
    }
    // Enter breaks the line; Backspace joins it again.
    SendMessageW(edit, EM_SETSEL, 1, 1);
    Press(VK_RETURN);
    PumpUntilIdle();
    EXPECT_EQ(Text(edit), u"a\r\nbc\r\nde\r\nfghij");
    EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 4);
    Press(VK_BACK);
    PumpUntilIdle();
    EXPECT_EQ(Text(edit), u"abc\r\nde\r\nfghij");
}

TEST_F(EditTest, LongReadOnlyTextScrollsByPageAndScrollMessages) {
    // 1,000 lines of 62 characters and a line break: 64,000 characters.
    std::u16string text;
    for (int i = 0; i < 1000; ++i) {
        std::u16string line(62, u'a' + i % 26);
        text += line + u"\r\n";
    }
    ASSERT_EQ(text.size(), 64000u);
    HWND edit = Make(ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL,
                     64 * charWidth + GetSystemMetrics(SM_CXVSCROLL), 10 * lineHeight);
    SetWindowTextW(edit, text.c_str());
    EXPECT_EQ(GetWindowTextLengthW(edit), 64000);
    EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 1001);
    Focus(edit);
    spy->Clear();
    Press(VK_NEXT);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 10);
    EXPECT_EQ(SendMessageW(edit, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), 10);
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(edit, SB_VERT, &si));
    EXPECT_EQ(si.nMin, 0);
    EXPECT_EQ(si.nMax, 1000);
    EXPECT_EQ(si.nPage, 10u);
    EXPECT_EQ(si.nPos, 10);
    // The scroll bar's messages scroll and tell the parent.
    SendMessageW(edit, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 20);
    SendMessageW(edit, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 500), 0);
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 500);
    SendMessageW(edit, WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 991);
    EXPECT_EQ(GetScrollPos(edit, SB_VERT), 991);
    EXPECT_EQ(Count(edit, EN_VSCROLL), 3u);
    // EM_SCROLL reports the lines moved; EM_LINESCROLL moves by a count.
    EXPECT_EQ(SendMessageW(edit, EM_SCROLL, SB_PAGEUP, 0), MAKELRESULT(static_cast<WORD>(-10), 1));
    EXPECT_EQ(SendMessageW(edit, EM_SCROLL, 99, 0), FALSE);
    EXPECT_TRUE(SendMessageW(edit, EM_LINESCROLL, 0, -81));
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 900);
    // The caret scrolls back into view when asked.
    SendMessageW(edit, EM_SETSEL, 0, 0);
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 900);
    SendMessageW(edit, EM_SCROLLCARET, 0, 0);
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    // Ctrl+End goes to the last line and shows it.
    Key(VK_CONTROL, true);
    Press(VK_END);
    Key(VK_CONTROL, false);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 991);
    EXPECT_EQ(Sel(edit), std::make_pair(64000, 64000));
    // A click on the bar's up arrow scrolls one line.
    RECT client;
    GetClientRect(edit, &client);
    const int arrowX = client.right + GetSystemMetrics(SM_CXVSCROLL) / 2;
    Mouse(edit, WM_LBUTTONDOWN, arrowX, 3);
    PumpUntilIdle();  // the bar takes the capture before the button comes up
    Mouse(edit, WM_LBUTTONUP, arrowX, 3);
    PumpUntilIdle();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 990);
}

TEST_F(EditTest, ReadOnlyAndDisabledControlsAskForStaticColours) {
    struct Case {
        DWORD style;
        bool enabled;
        UINT expected;
    } cases[] = {
        {ES_AUTOHSCROLL, true, WM_CTLCOLOREDIT},
        {ES_AUTOHSCROLL | ES_READONLY, true, WM_CTLCOLORSTATIC},
        {ES_AUTOHSCROLL, false, WM_CTLCOLORSTATIC},
    };
    for (auto& c : cases) {
        HWND edit = Make(c.style);
        EnableWindow(edit, c.enabled);
        UpdateWindow(edit);
        spy->Clear();
        InvalidateRect(edit, nullptr, TRUE);
        UpdateWindow(edit);
        EXPECT_EQ(spy->Ids({WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC}), std::vector<UINT>{c.expected})
            << c.style << " " << c.enabled;
        DestroyWindow(edit);
    }
    HWND edit = Make(ES_AUTOHSCROLL);
    EXPECT_TRUE(SendMessageW(edit, EM_SETREADONLY, TRUE, 0));
    EXPECT_TRUE(GetWindowLongW(edit, GWL_STYLE) & ES_READONLY);
    UpdateWindow(edit);
    EXPECT_EQ(PixelAt(edit, 2, 2), GetSysColor(COLOR_3DFACE));
}

TEST_F(EditTest, SelectionIsDrawnHighlightedWhileFocused) {
    HWND plain = Make(ES_AUTOHSCROLL);
    HWND keeps = Make(ES_AUTOHSCROLL | ES_NOHIDESEL, 300, 0, 10, 60);
    for (HWND edit : {plain, keeps}) {
        SetWindowTextW(edit, u"xxxxxx");
        SendMessageW(edit, EM_SETSEL, 1, 3);
    }
    const int y = lineHeight - 1;  // below the glyphs
    auto selected = [&](HWND edit) { return PixelAt(edit, X(edit, 2), y); };
    auto unselected = [&](HWND edit) { return PixelAt(edit, X(edit, 4), y); };
    Focus(plain);
    EXPECT_EQ(selected(plain), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(unselected(plain), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(selected(keeps), GetSysColor(COLOR_HIGHLIGHT));  // ES_NOHIDESEL
    Focus(keeps);
    EXPECT_EQ(selected(plain), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(selected(keeps), GetSysColor(COLOR_HIGHLIGHT));
}

TEST_F(EditTest, AlignmentPlacesEachLineInTheFormatRectangle) {
    struct Case {
        DWORD style;
        int x;  // of "ab" in a 10-character wide control
    } cases[] = {{ES_LEFT, 0}, {ES_CENTER, 4}, {ES_RIGHT, 8}};
    for (auto& c : cases) {
        HWND edit = Make(ES_MULTILINE | c.style, 10 * charWidth);
        SetWindowTextW(edit, u"abcdef\r\nab");
        EXPECT_EQ(LOWORD(SendMessageW(edit, EM_POSFROMCHAR, 8, 0)), c.x * charWidth) << c.style;
        DestroyWindow(edit);
    }
    // Margins move the format rectangle in from the client edges.
    HWND edit = Make(ES_MULTILINE, 10 * charWidth);
    SendMessageW(edit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(3, 5));
    EXPECT_EQ(SendMessageW(edit, EM_GETMARGINS, 0, 0), MAKELONG(3, 5));
    RECT rc{};
    SendMessageW(edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&rc));
    EXPECT_EQ(rc.left, 3);
    EXPECT_EQ(rc.right, 10 * charWidth - 5);
    SetWindowTextW(edit, u"ab");
    EXPECT_EQ(LOWORD(SendMessageW(edit, EM_POSFROMCHAR, 1, 0)), 3 + charWidth);
}
