// The edit control driven as a user and a program drive it: typing with injected keys,
// notifications, styles that filter input, limits, selection by keys and mouse, clipboard
// and undo, and the ANSI entry.
#include "edit_fixture.h"

using namespace edittest;

// Drives real edit controls and compares the text, selection, undo state and parent notifications
// they report with exact values. Injected keys go to the window with the focus, so a test calls
// Focus first, and their effects are read only after the queue is pumped; Type pumps by itself,
// while Press and Key leave that to the test. Messages sent with SendMessageW take effect before
// it returns. Notifications gather in the fixture's spy, so a test clears it just before the step
// it measures.
TEST_F(EditTest, TypingNotifiesUpdateThenChangePerCharacter) {
    HWND edit = Make(WS_BORDER | ES_AUTOHSCROLL);
    Focus(edit);
    // Taking the focus has already sent EN_SETFOCUS to the parent, which would otherwise stand
    // first in the codes compared below.
    spy->Clear();
    Type("ab");
    EXPECT_EQ(Text(edit), u"ab");
    // Each character brings its own pair, so two keys give four codes rather than one pair for the
    // whole run.
    EXPECT_EQ(Codes(edit), (std::vector<WORD>{EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE}));
    EXPECT_EQ(Sel(edit), std::make_pair(2, 2));
    EXPECT_TRUE(SendMessageW(edit, EM_GETMODIFY, 0, 0));
    // Backspace removes one; Enter and Tab do nothing on a single line.
    spy->Clear();
    Press(VK_BACK);
    Press(VK_RETURN);
    Press(VK_TAB);
    PumpUntilIdle();
    EXPECT_EQ(Text(edit), u"a");
    // Three keys were pressed but only Backspace changed the text, so a single pair is expected.
    EXPECT_EQ(Codes(edit), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
}

TEST_F(EditTest, StylesFilterAndConvertTypedText) {
    struct Case {
        DWORD style;
        const char* keys;
        std::u16string text;
        // One beep for each refused key: ES_NUMBER turns away the "a" and the space of "1a2 ", and
        // ES_READONLY turns away both letters.
        size_t beeps;
    } cases[] = {
        {ES_UPPERCASE, "ab1", u"AB1", 0},
        {ES_LOWERCASE, "AB1", u"ab1", 0},
        {ES_NUMBER, "1a2 ", u"12", 2},
        {ES_READONLY, "ab", u"", 2},
    };
    for (auto& c : cases) {
        HWND edit = Make(ES_AUTOHSCROLL | c.style);
        Focus(edit);
        // The beep log outlasts a single control, so without this the two beeps of one case would
        // count towards the next.
        zel::user::testing::ClearBeeps();
        Type(c.keys);
        EXPECT_EQ(Text(edit), c.text) << c.keys;
        EXPECT_EQ(zel::user::testing::Beeps().size(), c.beeps) << c.keys;
        DestroyWindow(edit);
    }
    // Text set by the program is converted too.
    HWND upper = Make(ES_UPPERCASE);
    SetWindowTextW(upper, u"mixed Case");
    EXPECT_EQ(Text(upper), u"MIXED CASE");
}

TEST_F(EditTest, TextLimitCutsInsertionsAndReportsMaxText) {
    HWND edit = Make(ES_AUTOHSCROLL);
    // A single-line control starts with a limit of 32,767 characters until the program sets one.
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 0x7FFF);
    SendMessageW(edit, EM_LIMITTEXT, 3, 0);
    EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 3);
    Focus(edit);
    spy->Clear();
    // The first three letters fill the limit and give three EN_CHANGE; "d" is refused with
    // EN_MAXTEXT and no EN_CHANGE.
    Type("abcd");
    EXPECT_EQ(Text(edit), u"abc");
    EXPECT_EQ(Count(edit, EN_MAXTEXT), 1u);
    EXPECT_EQ(Count(edit, EN_CHANGE), 3u);
    // EM_REPLACESEL is cut to the limit; WM_SETTEXT is not.
    SendMessageW(edit, EM_SETSEL, 1, 2);
    // Replacing "b" leaves two characters, so under the limit of 3 only the "X" of "XYZ" fits.
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"XYZ"));
    EXPECT_EQ(Text(edit), u"aXc");
    SetWindowTextW(edit, u"longer than three");
    EXPECT_EQ(Text(edit), u"longer than three");
    // Without ES_AUTOHSCROLL a single line keeps to the width of the control.
    HWND narrow = Make(0, 4 * charWidth + 2);
    Focus(narrow);
    spy->Clear();
    // The width holds four cells and two spare pixels, so "e" and "f" are each refused and each
    // reports EN_MAXTEXT.
    Type("abcdef");
    EXPECT_EQ(Text(narrow), u"abcd");
    EXPECT_EQ(Count(narrow, EN_MAXTEXT), 2u);
    // A multi-line control without ES_AUTOVSCROLL keeps to its visible lines.
    HWND lines = Make(ES_MULTILINE, 300, 2 * lineHeight);
    Focus(lines);
    spy->Clear();
    Type("a");
    Press(VK_RETURN);
    Type("b");
    Press(VK_RETURN);
    Type("c");
    EXPECT_EQ(Text(lines), u"a\r\nbc");  // the second Enter found no third line
    EXPECT_EQ(Count(lines, EN_MAXTEXT), 1u);
}

TEST_F(EditTest, KeyboardMovesAndExtendsTheSelection) {
    struct Case {
        const char* what;
        int start;                                // caret before
        std::vector<std::pair<UINT, UINT>> keys;  // (modifier or 0, key)
        // Lower end first, as Sel returns it: extending left from 4 gives {3, 4}, although the
        // caret is then at 3.
        std::pair<int, int> sel;
    } cases[] = {
        {"left", 3, {{0, VK_LEFT}}, {2, 2}},
        {"right at end", 13, {{0, VK_RIGHT}}, {13, 13}},
        {"shift right twice", 4, {{VK_SHIFT, VK_RIGHT}, {VK_SHIFT, VK_RIGHT}}, {4, 6}},
        {"shift left from 4", 4, {{VK_SHIFT, VK_LEFT}}, {3, 4}},
        {"home", 6, {{0, VK_HOME}}, {0, 0}},
        {"shift end", 4, {{VK_SHIFT, VK_END}}, {4, 13}},
        {"ctrl right: next word", 1, {{VK_CONTROL, VK_RIGHT}}, {4, 4}},
        {"ctrl left: word start", 6, {{VK_CONTROL, VK_LEFT}}, {4, 4}},
        {"ctrl left from word start", 4, {{VK_CONTROL, VK_LEFT}}, {0, 0}},
        {"ctrl shift right", 0, {{VK_CONTROL, VK_RIGHT}, {VK_SHIFT, VK_RIGHT}}, {4, 5}},
        {"ctrl end", 2, {{VK_CONTROL, VK_END}}, {13, 13}},
        {"up is left on one line", 5, {{0, VK_UP}}, {4, 4}},
    };
    HWND edit = Make(ES_AUTOHSCROLL);
    SetWindowTextW(edit, u"one two three");
    Focus(edit);
    for (auto& c : cases) {
        // Equal ends place a bare caret, so no case inherits the selection of the one before. In
        // "one two three" the words start at 0, 4 and 8 and the text ends at 13.
        SendMessageW(edit, EM_SETSEL, c.start, c.start);
        for (auto [mod, vk] : c.keys) {
            // The modifier is held for one key only, so a case can switch between them: "ctrl
            // shift right" goes to 4 with Ctrl, then extends to 5 with Shift alone.
            if (mod) Key(mod, true);
            Press(vk);
            if (mod) Key(mod, false);
        }
        PumpUntilIdle();
        EXPECT_EQ(Sel(edit), c.sel) << c.what;
    }
    // Deleting a selection with Delete, then at the caret.
    SendMessageW(edit, EM_SETSEL, 3, 7);
    // Positions 3 to 7 cover " two". The caret is left at 3, so the next Delete takes the space
    // before "three".
    Press(VK_DELETE);
    PumpUntilIdle();
    EXPECT_EQ(Text(edit), u"one three");
    Press(VK_DELETE);
    PumpUntilIdle();
    EXPECT_EQ(Text(edit), u"onethree");
}

TEST_F(EditTest, SetSelFollowsTheMinusOneRules) {
    HWND edit = Make(ES_AUTOHSCROLL);
    SetWindowTextW(edit, u"hello");
    // Setting the text leaves the caret at the start, not after the last character.
    EXPECT_EQ(Sel(edit), std::make_pair(0, 0));
    struct Case {
        WPARAM start;
        LPARAM end;
        std::pair<int, int> sel;
    } cases[] = {
        {0, -1, {0, 5}},                       // all
        {4, 1, {1, 4}},                        // reversed: reported in order
        {static_cast<WPARAM>(-1), 0, {1, 1}},  // deselects at the caret end
        {2, 99, {2, 5}},                       // clamped
    };
    // The cases share one control and their order matters. The pair 4, 1 leaves the caret at 1,
    // its second value, which is where the following -1 drops the selection. The last case leaves
    // 2 to 5 for the EM_GETSEL check below.
    for (auto& c : cases) {
        SendMessageW(edit, EM_SETSEL, c.start, c.end);
        EXPECT_EQ(Sel(edit), c.sel) << c.start << "," << c.end;
    }
    DWORD s = 0, e = 0;
    // EM_GETSEL answers twice, through the two pointers and packed in the result with the start in
    // the low word and the end in the high word.
    EXPECT_EQ(
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e)),
        MAKELRESULT(2, 5));
    EXPECT_EQ(s, 2u);
    EXPECT_EQ(e, 5u);
}

TEST_F(EditTest, MouseDragSelectsWithCaptureAndDoubleClickSelectsAWord) {
    HWND edit = Make(ES_AUTOHSCROLL);
    SetWindowTextW(edit, u"alpha beta gamma");
    PumpUntilIdle();
    const int y = 5;
    Mouse(edit, WM_LBUTTONDOWN, X(edit, 2), y);
    PumpUntilIdle();
    // Pressing the button takes both the focus and the capture; the capture lasts until the button
    // comes up, so a drag can go on outside the control.
    EXPECT_EQ(GetFocus(), edit);
    EXPECT_EQ(GetCapture(), edit);
    Mouse(edit, WM_MOUSEMOVE, X(edit, 8), y, MK_LBUTTON);
    PumpUntilIdle();
    // The press at character 2 sets the anchor and the move to character 8 puts the caret in front
    // of it, so characters 2 to 7 are selected.
    EXPECT_EQ(Sel(edit), std::make_pair(2, 8));
    Mouse(edit, WM_LBUTTONUP, X(edit, 8), y);
    PumpUntilIdle();
    EXPECT_EQ(GetCapture(), nullptr);
    // Shift-click moves the caret end, keeping the anchor.
    Mouse(edit, WM_LBUTTONDOWN, X(edit, 12), y, MK_SHIFT);
    Mouse(edit, WM_LBUTTONUP, X(edit, 12), y, MK_SHIFT);
    PumpUntilIdle();
    EXPECT_EQ(Sel(edit), std::make_pair(2, 12));
    // Double-click: the word and the spaces after it.
    PumpFor(1000);
    // The wait above outlasts the double-click time, so the first click here starts a new pair
    // instead of joining the Shift-click. Character 7 lies in "beta", which runs from 6 to 10, and
    // the space after it brings the end to 11.
    Click(edit, X(edit, 7), y);
    Click(edit, X(edit, 7), y);
    PumpUntilIdle();
    EXPECT_EQ(Sel(edit), std::make_pair(6, 11));
}

TEST_F(EditTest, DragPastTheEdgeScrollsWhileTheButtonIsHeld) {
    HWND edit = Make(ES_AUTOHSCROLL, 6 * charWidth);
    SetWindowTextW(edit, u"0123456789abcdef");
    PumpUntilIdle();
    Mouse(edit, WM_LBUTTONDOWN, 1, 5);
    // The pointer stops 20 pixels beyond the right edge and no further moves follow, so any later
    // growth of the selection has to come from the timer.
    Mouse(edit, WM_MOUSEMOVE, 6 * charWidth + 20, 5, MK_LBUTTON);
    PumpFor(2000);  // the auto-scroll timer keeps extending
    EXPECT_EQ(Sel(edit), std::make_pair(0, 16));
    // On a single-line control this message returns the index of the first visible character, so a
    // value above 0 shows that the text moved sideways.
    EXPECT_GT(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    Mouse(edit, WM_LBUTTONUP, 6 * charWidth + 20, 5);
    PumpUntilIdle();
}

TEST_F(EditTest, ClipboardCutPasteAndUndoRoundTrip) {
    HWND edit = Make(ES_AUTOHSCROLL);
    SetWindowTextW(edit, u"cut this out");
    Focus(edit);
    // Positions 4 to 9 cover "this " with its trailing space, so the cut leaves "cut out", seven
    // characters long, and 7 is its end.
    SendMessageW(edit, EM_SETSEL, 4, 9);
    // Ctrl+X through the keyboard.
    Key(VK_CONTROL, true);
    // The virtual-key code of a letter is its upper-case character.
    Press('X');
    Key(VK_CONTROL, false);
    PumpUntilIdle();
    EXPECT_EQ(Text(edit), u"cut out");
    EXPECT_EQ(ClipboardAnsi(), "this ");
    // Paste at the end (Shift+Insert), then undo and undo the undo.
    SendMessageW(edit, EM_SETSEL, 7, 7);
    Key(VK_SHIFT, true);
    Press(VK_INSERT);
    Key(VK_SHIFT, false);
    PumpUntilIdle();
    EXPECT_EQ(Text(edit), u"cut outthis ");
    EXPECT_TRUE(SendMessageW(edit, EM_CANUNDO, 0, 0));
    SendMessageW(edit, WM_UNDO, 0, 0);
    EXPECT_EQ(Text(edit), u"cut out");
    // An undo can itself be undone, so a second one brings the pasted text back. WM_UNDO and
    // EM_UNDO act on the same record.
    SendMessageW(edit, EM_UNDO, 0, 0);
    EXPECT_EQ(Text(edit), u"cut outthis ");
    // ANSI text on the clipboard pastes as well; WM_COPY and WM_CLEAR by message.
    SetClipboardAnsi("[x]");
    SendMessageW(edit, EM_SETSEL, 0, 3);
    SendMessageW(edit, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(edit), u"[x] outthis ");
    SendMessageW(edit, EM_SETSEL, 0, 3);
    SendMessageW(edit, WM_COPY, 0, 0);
    SendMessageW(edit, WM_CLEAR, 0, 0);
    EXPECT_EQ(Text(edit), u" outthis ");
    EXPECT_EQ(ClipboardAnsi(), "[x]");
    // Password text is never copied.
    HWND secret = Make(ES_AUTOHSCROLL | ES_PASSWORD);
    SetWindowTextW(secret, u"pw");
    SendMessageW(secret, EM_SETSEL, 0, -1);
    SendMessageW(secret, WM_COPY, 0, 0);
    // The clipboard still holds the earlier copy, which shows that WM_COPY on the password control
    // left it alone.
    EXPECT_EQ(ClipboardAnsi(), "[x]");
    EXPECT_EQ(SendMessageW(secret, EM_GETPASSWORDCHAR, 0, 0), '*');
}

TEST_F(EditTest, TypingRunsUndoAsOneAndReplaceSelHonoursItsUndoFlag) {
    HWND edit = Make(ES_AUTOHSCROLL);
    SetWindowTextW(edit, u"start");
    EXPECT_FALSE(SendMessageW(edit, EM_CANUNDO, 0, 0));
    EXPECT_FALSE(SendMessageW(edit, EM_GETMODIFY, 0, 0));
    Focus(edit);
    SendMessageW(edit, EM_SETSEL, 5, 5);
    // The four typed characters form one undo step, so a single EM_UNDO goes straight back to
    // "start".
    Type(" abc");
    SendMessageW(edit, EM_UNDO, 0, 0);
    EXPECT_EQ(Text(edit), u"start");
    SendMessageW(edit, EM_UNDO, 0, 0);
    EXPECT_EQ(Text(edit), u"start abc");
    EXPECT_EQ(Sel(edit), std::make_pair(5, 9));  // the restored text is selected

    SendMessageW(edit, EM_SETSEL, 0, 5);
    // TRUE records the replacement for undo. FALSE, used further down, leaves nothing to undo, yet
    // the modify flag stays set because it follows changes to the text and not the undo buffer.
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"end"));
    EXPECT_EQ(Text(edit), u"end abc");
    SendMessageW(edit, EM_UNDO, 0, 0);
    EXPECT_EQ(Text(edit), u"start abc");
    SendMessageW(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"!"));
    EXPECT_FALSE(SendMessageW(edit, EM_CANUNDO, 0, 0));
    EXPECT_TRUE(SendMessageW(edit, EM_GETMODIFY, 0, 0));
    SendMessageW(edit, EM_SETMODIFY, FALSE, 0);
    EXPECT_FALSE(SendMessageW(edit, EM_GETMODIFY, 0, 0));
    // WM_SETTEXT empties the undo buffer and clears the modify flag.
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"?"));
    SetWindowTextW(edit, u"fresh");
    EXPECT_FALSE(SendMessageW(edit, EM_CANUNDO, 0, 0));
    EXPECT_FALSE(SendMessageW(edit, EM_GETMODIFY, 0, 0));
    // Gives the undo buffer something to lose, since setting the text has just emptied it.
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(u"?"));
    SendMessageW(edit, EM_EMPTYUNDOBUFFER, 0, 0);
    EXPECT_FALSE(SendMessageW(edit, EM_CANUNDO, 0, 0));
}

TEST_F(EditTest, SetTextNotifiesSingleLineControlsOnly) {
    HWND single = Make(ES_AUTOHSCROLL);
    HWND multi = Make(ES_MULTILINE);
    spy->Clear();
    SetWindowTextW(single, u"x");
    SetWindowTextW(multi, u"x");
    EXPECT_EQ(Codes(single), (std::vector<WORD>{EN_UPDATE, EN_CHANGE}));
    // The multi-line control reports EN_UPDATE without EN_CHANGE when the program sets its text.
    EXPECT_EQ(Codes(multi), (std::vector<WORD>{EN_UPDATE}));
}

TEST_F(EditTest, FocusShowsTheCaretAndNotifiesTheParent) {
    HWND edit = Make(ES_AUTOHSCROLL);
    HWND other = Make(ES_AUTOHSCROLL);
    SetWindowTextW(edit, u"abc");
    SendMessageW(edit, EM_SETSEL, 2, 2);
    spy->Clear();
    SetFocus(edit);
    POINT caret{};
    EXPECT_TRUE(GetCaretPos(&caret));
    // X returns a point one pixel inside the character, so taking that pixel off gives the left
    // edge where the caret stands.
    EXPECT_EQ(caret.x, X(edit, 2) - 1);
    SetFocus(other);
    // The other control's EN_SETFOCUS also reached the parent, but Codes keeps only what came from
    // this handle.
    EXPECT_EQ(Codes(edit), (std::vector<WORD>{EN_SETFOCUS, EN_KILLFOCUS}));
    struct Case {
        DWORD style;
        // Being multi-line does not claim every key; DLGC_WANTALLKEYS is expected only with
        // ES_WANTRETURN.
        LRESULT code;
    } cases[] = {
        {ES_AUTOHSCROLL, DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS},
        {ES_MULTILINE, DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS},
        {ES_MULTILINE | ES_WANTRETURN,
         DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | DLGC_WANTALLKEYS},
    };
    for (auto& c : cases) {
        HWND e = Make(c.style);
        EXPECT_EQ(SendMessageW(e, WM_GETDLGCODE, 0, 0), c.code) << c.style;
    }
}

TEST_F(EditTest, AnsiCallersGetAnsiLinesAndPasswordCharacters) {
    HWND edit = Make(ES_AUTOHSCROLL);
    SendMessageA(edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("caf\xE9"));
    EXPECT_EQ(Text(edit), u"caf\u00E9");
    char line[16] = {};
    *reinterpret_cast<WORD*>(line) = 3;
    // The first WORD of the buffer carries its capacity in and is overwritten by the text. With 3,
    // only three of the four characters are copied.
    EXPECT_EQ(SendMessageA(edit, EM_GETLINE, 0, reinterpret_cast<LPARAM>(line)), 3);
    // EM_GETLINE adds no terminating null, so the length is given explicitly.
    EXPECT_EQ(std::string(line, 3), "caf");
    *reinterpret_cast<WORD*>(line) = sizeof(line);
    EXPECT_EQ(SendMessageA(edit, EM_GETLINE, 0, reinterpret_cast<LPARAM>(line)), 4);
    EXPECT_EQ(std::string(line, 4), "caf\xE9");
    // The cast to BYTE stops a signed char from being sign-extended, which would turn 0xB7 into a
    // much larger WPARAM.
    SendMessageA(edit, EM_SETPASSWORDCHAR, static_cast<BYTE>('\xB7'), 0);
    EXPECT_EQ(SendMessageA(edit, EM_GETPASSWORDCHAR, 0, 0), 0xB7);
    EXPECT_EQ(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0), 0xB7);
    EXPECT_TRUE(GetWindowLongW(edit, GWL_STYLE) & ES_PASSWORD);
    // Zero takes the password character away, and ES_PASSWORD goes with it.
    SendMessageA(edit, EM_SETPASSWORDCHAR, 0, 0);
    EXPECT_FALSE(GetWindowLongW(edit, GWL_STYLE) & ES_PASSWORD);
}

namespace {
// Holds one procedure, so only one control can be subclassed through PassOn at a time. It is
// filled from the result of SetWindowLongPtrW before the test sends its next message.
WNDPROC g_original = nullptr;
// Forwards through CallWindowProcW rather than a direct call, because the saved value may be a
// handle that only that function understands.
LRESULT CALLBACK PassOn(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return CallWindowProcW(g_original, hwnd, msg, wp, lp);
}
}  // namespace

TEST_F(EditTest, AnsiReplaceSelReachesAUnicodeSubclass) {
    HWND edit = Make(WS_BORDER | ES_AUTOHSCROLL);
    SetWindowTextW(edit, u"0.000");
    g_original = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PassOn)));
    SendMessageW(edit, EM_SETSEL, 0, -1);
    // The narrow string has to be widened on its way to the Unicode procedure. "1" replaces the
    // whole selection and leaves the caret behind it, so "2.5" is inserted there and gives "12.5".
    SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("1"));
    SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("2.5"));
    EXPECT_EQ(Text(edit), u"12.5");
    // Takes PassOn off the control before TearDown destroys it along with the parent.
    SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_original));
}
