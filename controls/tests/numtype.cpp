// "NumType": typing and committing, stepping by buttons and keys with repeat, the none value,
// wrapping, the parent's conversions and vetoes through "VN_MESSAGE", bad input, and the
// field font from qctl.ini.
#include <cstring>
#include <functional>

#include "qctl_fixture.h"

namespace qctltest {
namespace {

// A 60 by 20 field: the up button spans rows 2..10 and the down button 10..18, columns 48..58.
const POINT kUp = {53, 4}, kDown = {53, 16}, kText = {10, 10};

// Taking the focus opens the field for typing. The text stays apart from the value until Return or
// the loss of the focus commits it; Escape discards it. Buttons and stepping keys change the value
// at once. The tests call Notes before they act to empty the record of earlier notifications.
class NumType : public QctlTest {
  protected:
    HWND MakeField(DWORD style = 0, LONG min = 1, LONG max = 100, UINT id = 300) {
        HWND f = Make("NumType", style, 10, 10, 60, 20, id);
        NtRange r = {min, max};
        SendMessageA(f, NTM_SETRANGE, 0, LPARAM(&r));
        return f;
    }
    static LONG Value(HWND f) { return LONG(SendMessageA(f, NTM_GETVALUE, 0, 0)); }
    // Digits can go through Press because their virtual-key codes equal their character codes.
    // Other characters cannot: '-' is 0x2D, the code of the Insert key, so they are posted as
    // WM_CHAR to the focus window, which must be the field.
    static void Type(const char* text) {
        for (const char* p = text; *p; ++p) {
            if (*p < '0' || *p > '9') {
                PostMessageA(GetFocus(), WM_CHAR, WPARAM(*p), 1);
            } else {
                Press(UINT(*p));
            }
        }
        PumpUntilIdle();
    }
};

TEST_F(NumType, ANewFieldShowsOneOfOneToAHundred) {
    HWND f = Make("NumType", 0, 10, 10, 60, 20, 300);
    EXPECT_EQ(Value(f), 1);
    SetFocus(f);
    PumpUntilIdle();
    char buf[8];
    EXPECT_EQ(GetWindowTextA(f, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "1");
    EXPECT_EQ(SendMessageA(f, NTM_GETFRAMEWIDTH, 0, 0), 1);
    EXPECT_EQ(SendMessageA(f, NTM_GETBUTTONWIDTH, 0, 0), 11);
    // One height covers both buttons: rows 2 to 18 make 17, as columns 48 to 58 make the width of
    // 11.
    EXPECT_EQ(SendMessageA(f, NTM_GETBUTTONHEIGHT, 0, 0), 17);
}

// A refused entry leaves the starting value of 1 and posts nothing. It is refused as a whole: "-3"
// in 0..5 does not become 3, and "4x" does not become 4.
TEST_F(NumType, TypedTextIsCommittedOrRefused) {
    struct Row {
        LONG min, max;
        const char* typed;
        UINT commitKey;  // VK_RETURN, VK_ESCAPE or VK_TAB (leaving the field)
        LONG value;
        size_t changes;
    } rows[] = {
        {-5, 5, "-3", VK_RETURN, -3, 1},
        {0, 5, "-3", VK_RETURN, 1, 0},  // no minus sign without negative values
        {0, 5, "9", VK_RETURN, 1, 0},   // out of range
        {0, 50, "42", VK_TAB, 42, 1},
        {0, 50, "42", VK_ESCAPE, 1, 0},
        {0, 50, "4x", VK_RETURN, 1, 0},
    };
    for (const auto& r : rows) {
        HWND f = MakeField(0, r.min, r.max);
        SetFocus(f);
        PumpUntilIdle();
        Notes();
        Type(r.typed);
        if (r.commitKey == VK_TAB)
            SetFocus(parent_);
        else
            Press(r.commitKey);
        PumpUntilIdle();
        EXPECT_EQ(Value(f), r.value) << r.typed;
        auto notes = Notes();
        EXPECT_EQ(notes.size(), r.changes) << r.typed;
        for (const auto& n : notes) EXPECT_EQ(n.code, UINT(VN_CHANGED));
        DestroyWindow(f);
    }
}

TEST_F(NumType, StepsByButtonsAndKeys) {
    struct Row {
        const char* what;
        DWORD style;
        LONG min, max, start;
        std::function<void(HWND)> act;
        LONG value;
        std::vector<UINT> codes;
    } rows[] = {
        {"up", 0, 1, 100, 5, [](HWND f) { Click(f, kUp.x, kUp.y); }, 6, {VN_CHANGED}},
        {"down", 0, 1, 100, 5, [](HWND f) { Click(f, kDown.x, kDown.y); }, 4, {VN_CHANGED}},
        {"held at max", 0, 1, 100, 100, [](HWND f) { Click(f, kUp.x, kUp.y); }, 100, {}},
        {"wrap",
         NTS_WRAP,
         1,
         100,
         100,
         [](HWND f) { Click(f, kUp.x, kUp.y); },
         1,
         {VN_WRAPPED, VN_CHANGED}},
        {"shift 0..300",
         0,
         0,
         300,
         0,
         [](HWND f) {
             // Shift must be down when the click arrives, and up again before the next row runs.
             // The size of the larger step depends on the range: 100 in 0..300, but 12 in 0..200.
             Key(VK_SHIFT, true);
             Click(f, kUp.x, kUp.y);
             Key(VK_SHIFT, false);
         },
         100,
         {VN_CHANGED}},
        {"shift 0..200",
         0,
         0,
         200,
         0,
         [](HWND f) {
             Key(VK_SHIFT, true);
             Click(f, kUp.x, kUp.y);
             Key(VK_SHIFT, false);
         },
         12,
         {VN_CHANGED}},
        {"ctrl",
         0,
         0,
         200,
         3,
         [](HWND f) {
             // With Ctrl the down button goes straight to the minimum, from 3 to 0 instead of 2.
             Key(VK_CONTROL, true);
             Click(f, kDown.x, kDown.y);
             Key(VK_CONTROL, false);
         },
         0,
         {VN_CHANGED}},
        {"keypad star",
         0,
         0,
         50,
         3,
         [](HWND f) {
             SetFocus(f);
             Press(VK_MULTIPLY);
         },
         13,
         {VN_CHANGED}},
        {"keypad minus",
         NTS_NOTIFYSTEP,
         0,
         50,
         3,
         [](HWND f) {
             // NTS_NOTIFYSTEP adds a note for the step itself to the one the key gives, so a
             // single step from 3 to 2 posts two.
             SetFocus(f);
             Press(VK_SUBTRACT);
         },
         2,
         {VN_CHANGED, VN_CHANGED}},
        {"none below min",
         NTS_ALLOWNONE,
         0,
         9,
         0,
         [](HWND f) { Click(f, kDown.x, kDown.y); },
         -1,
         {VN_CHANGED}},
        {"none and back",
         NTS_ALLOWNONE,
         0,
         9,
         -1,
         [](HWND f) { Click(f, kUp.x, kUp.y); },
         0,
         {VN_CHANGED}},
    };
    for (const auto& r : rows) {
        HWND f = MakeField(r.style, r.min, r.max);
        // The start may be -1, one below the minimum of 0, in the rows with NTS_ALLOWNONE: there
        // it is the none value, one step down from 0 and one step up back to it.
        SendMessageA(f, NTM_SETVALUE, 0, r.start);
        PumpUntilIdle();
        Notes();
        r.act(f);
        PumpUntilIdle();
        EXPECT_EQ(Value(f), r.value) << r.what;
        EXPECT_EQ(Codes(), r.codes) << r.what;
        DestroyWindow(f);
    }
}

TEST_F(NumType, TheNoneValueShowsTheNoneText) {
    HWND f = MakeField(NTS_ALLOWNONE, 0, 9);
    SendMessageA(f, NTM_SETVALUE, 0, -1);
    SetFocus(f);
    PumpUntilIdle();
    char buf[40];
    GetWindowTextA(f, buf, sizeof buf);
    EXPECT_STREQ(buf, "--");
    // The none text is cut to 31 characters, which ends it after "than". The 40-byte buffer has
    // room for more, so the limit is the control's own. Leaving the field and coming back brings
    // the new text into it.
    SendMessageA(f, NTM_SETNONETEXT, 0, LPARAM("none at all, a text longer than the buffer"));
    SetFocus(parent_);
    SetFocus(f);
    PumpUntilIdle();
    EXPECT_EQ(GetWindowTextA(f, buf, sizeof buf), 31);
    EXPECT_EQ(std::string(buf),
              std::string("none at all, a text longer than the buffer").substr(0, 31));
}

TEST_F(NumType, HoldingAButtonRepeatsFasterAfterFourTicks) {
    HWND f = MakeField(0, 0, 1000);
    SendMessageA(f, NTM_SETVALUE, 0, 0);
    Notes();
    // The press steps at once, 0 to 1. Four ticks of 200 ms end at 199 + 601 = 800 ms with 5, and
    // two of 50 ms give 7. The release posts the only note and ends the repeating.
    Mouse(f, WM_LBUTTONDOWN, kUp.x, kUp.y);
    PumpUntilIdle();
    EXPECT_EQ(Value(f), 1);
    PumpFor(199);
    EXPECT_EQ(Value(f), 1);
    PumpFor(601);
    EXPECT_EQ(Value(f), 5) << "four more at 200 ms";
    PumpFor(100);
    EXPECT_EQ(Value(f), 7) << "then every 50 ms";
    EXPECT_EQ(Notes().size(), 0u);
    Mouse(f, WM_LBUTTONUP, kUp.x, kUp.y);
    EXPECT_EQ(Codes(), (std::vector<UINT>{VN_CHANGED}));
    PumpFor(500);
    EXPECT_EQ(Value(f), 7);

    // First interval, count, later interval. The count takes in the press itself: with 2, the
    // steps at 0 and 300 ms use it up and the third follows 100 ms later, so 7 becomes 10. The
    // next would come at 500 ms, after the 450 pumped.
    NtRepeat slow = {300, 2, 100};
    SendMessageA(f, NTM_SETREPEAT, 0, LPARAM(&slow));
    Mouse(f, WM_LBUTTONDOWN, kUp.x, kUp.y);
    PumpFor(450);
    EXPECT_EQ(Value(f), 10) << "one at once, one at 300 ms, one at 400 ms";
    Mouse(f, WM_LBUTTONUP, kUp.x, kUp.y);
    PumpUntilIdle();
}

// Must be set before the hook is installed, since the hook tells the field's questions from other
// messages by this number alone.
UINT g_vnMessage;
std::vector<std::pair<WPARAM, UINT>> g_vnSeen;
// Plays the parent's side and logs each question with the message behind it. A result of 1 means
// converted for the two value questions, and refused for a key, a mouse press or the focus.
// Conversions are written into the caller's own structure.
LRESULT ParentAnswers(HWND, UINT m, WPARAM w, LPARAM l, bool* handled) {
    if (m != g_vnMessage) return 0;
    *handled = true;
    auto* vi = reinterpret_cast<VnInfo*>(l);
    g_vnSeen.push_back({w, vi->msg});
    switch (w) {
        case VN_GETTEXT:
            wsprintfA(vi->lpText, "#%ld", vi->lValue);
            return 1;
        case VN_GETVALUE:
            // Text without the mark is left to the field's own conversion, which is why a plainly
            // typed 5 can still be committed.
            if (vi->lpText[0] == '#') {
                vi->lValue = atol(vi->lpText + 1);
                return 1;
            }
            return 0;
        case VN_KEY:
            return vi->msg == WM_CHAR && vi->wParam == '7';  // no sevens
        case VN_MOUSE:
            return vi->msg == WM_RBUTTONDOWN;
        case VN_SETFOCUS:
            return 1;
    }
    return 0;
}

TEST_F(NumType, TheParentConvertsAndVetoes) {
    g_vnMessage = RegisterWindowMessageA("VN_MESSAGE");
    g_parentHook = ParentAnswers;
    HWND f = MakeField(NTS_PARENTFORMAT | NTS_PARENTKEYS | NTS_PARENTMOUSE, 0, 99, 301);
    SendMessageA(f, NTM_SETVALUE, 0, 12);
    SetFocus(f);
    PumpUntilIdle();
    char buf[40];
    GetWindowTextA(f, buf, sizeof buf);
    EXPECT_STREQ(buf, "#12");
    // The first typed character replaces the shown "#12"; were it added, "#125" would be read as
    // 125, beyond the maximum of 99, and the value could not become 5.
    Type("5");
    Type("7");
    Press(VK_RETURN);
    PumpUntilIdle();
    EXPECT_EQ(Value(f), 5) << "the 7 was vetoed";
    SetWindowTextA(f, "#44");
    Press(VK_RETURN);
    PumpUntilIdle();
    EXPECT_EQ(Value(f), 44) << "the parent read its own text";
    g_vnSeen.clear();
    Mouse(f, WM_RBUTTONDOWN, kUp.x, kUp.y);
    PumpUntilIdle();
    EXPECT_EQ(Value(f), 44) << "vetoed press";
    ASSERT_FALSE(g_vnSeen.empty());
    EXPECT_EQ(g_vnSeen[0], (std::pair<WPARAM, UINT>{VN_MOUSE, WM_RBUTTONDOWN}));

    HWND other = MakeField(NTS_PARENTFOCUS, 0, 99, 302);
    SetFocus(other);
    PumpUntilIdle();
    Type("3");
    // The refusal concerns the editing only: the window keeps the keyboard focus.
    EXPECT_EQ(GetFocus(), other);
    EXPECT_EQ(Value(other), 1) << "no editing when the parent refuses the focus";
}

TEST_F(NumType, BadPointersAndShortBuffers) {
    HWND f = MakeField(0, 0, 50);
    SendMessageA(f, NTM_SETVALUE, 0, 12345);
    EXPECT_EQ(Value(f), 50);
    EXPECT_EQ(SendMessageA(f, NTM_SETRANGE, 0, 0), 0);
    EXPECT_EQ(SendMessageA(f, NTM_SETREPEAT, 0, 0), 0);
    EXPECT_EQ(SendMessageA(f, WM_SETTEXT, 0, 0), 0);
    EXPECT_EQ(Value(f), 50);
    SetFocus(f);
    PumpUntilIdle();
    char buf[8];
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(SendMessageA(f, WM_GETTEXT, 0, LPARAM(buf)), 0);
    EXPECT_EQ(buf[0], 'x') << "nothing copied";
    // Two bytes hold one character of "50" and the terminator, and the count leaves the terminator
    // out.
    EXPECT_EQ(SendMessageA(f, WM_GETTEXT, 2, LPARAM(buf)), 1);
    EXPECT_STREQ(buf, "5");
    std::string longText(40, '7');
    // Text that is too long is answered with 0, yet its first 31 characters are kept, as the next
    // read shows. They are still too many digits for the value, so Return leaves the 50 alone.
    EXPECT_EQ(SendMessageA(f, WM_SETTEXT, 0, LPARAM(longText.c_str())), 0);
    char all[64];
    EXPECT_EQ(SendMessageA(f, WM_GETTEXT, sizeof all, LPARAM(all)), 31);
    Press(VK_RETURN);
    PumpUntilIdle();
    EXPECT_EQ(Value(f), 50) << "a number too big for the value is refused";
}

TEST_F(NumType, TheFieldFontComesFromTheSettingsFile) {
    struct Row {
        const char* size8;
        const char* helv;
        LONG height;
        const char* face;
    } rows[] = {
        {nullptr, nullptr, -12, "helv"},
        {"-14", nullptr, -14, "helv"},
        {nullptr, "Arial", -12, "Arial"},
    };
    for (const auto& r : rows) {
        // The settings must be written before the field is made, because the font is read when the
        // first field needs it. A null pointer takes an entry out again: the third row expects -12
        // although the second wrote -14.
        WriteIni("qctl", "8", r.size8);
        WriteIni("qctl", "helv", r.helv);
        HWND f = MakeField();
        LOGFONTA lf = {};
        ASSERT_TRUE(GetObjectA(HGDIOBJ(SendMessageA(f, WM_GETFONT, 0, 0)), sizeof lf, &lf));
        EXPECT_EQ(lf.lfHeight, r.height);
        EXPECT_STREQ(lf.lfFaceName, r.face);
        EXPECT_EQ(lf.lfWeight, 400);
        DestroyWindow(f);  // the last field deletes the font; the next one reads the file again
    }
}

TEST_F(NumType, LedColours) {
    HWND f = Make("NumType", NTS_LED, 10, 10, 60, 20, 300);
    SendMessageA(f, NTM_SETVALUE, 0, 88);
    PumpUntilIdle();
    EXPECT_EQ(PixelAt(f, 30, 3), RGB(0, 0, 0));
    // Looks for any lit pixel instead of a fixed one, so the test does not depend on the exact
    // shape of the digits. Columns 4 to 39 stay clear of the buttons, which start at 48.
    bool green = false;
    for (int x = 4; x < 40 && !green; ++x)
        for (int y = 4; y < 16 && !green; ++y) green = PixelAt(f, x, y) == RGB(0, 0xFF, 0);
    EXPECT_TRUE(green) << "green digits";
}

}  // namespace
}  // namespace qctltest
