// "Num": value texts, owner draw, clicking with repeat, vertical dragging with the hidden
// pointer, keys and the remembered value it shares with the knobs.
#include <cstring>

#include "qctl_fixture.h"

namespace qctltest {
namespace {

// Drives a 60 by 20 box whose upper half steps up and whose lower half steps down. The value
// travels through the combo box messages CB_SETCURSEL and CB_GETCURSEL, the range through
// NUMM_SETMIN and NUMM_SETMAX; a new box holds 1.
class Num : public QctlTest {
  protected:
    HWND MakeNum(DWORD style = 0, UINT id = 500, LPCSTR text = "") {
        return Make("Num", style, 20, 20, 60, 20, id, text);
    }
    static LONG Value(HWND n) { return LONG(SendMessageA(n, CB_GETCURSEL, 0, 0)); }
};

TEST_F(Num, ValueTexts) {
    struct Row {
        DWORD style;
        LONG value;
        const char* text;
        const char* window;
    } rows[] = {
        {0, 7, "7", ""},
        {NUMS_TIME, 125, "2:05", ""},
        {NUMS_TIME | NUMS_HUNDREDTHS, 12345, "2:03.45", ""},
        {NUMS_HUNDREDTHS, 12345, "123.45", ""},
        {NUMS_NONEVALUE, -1, "off", "off"},
        {NUMS_NONEVALUE, -1, "-", ""},
    };
    // The last two rows differ only in the window text: given at creation, it becomes the text of
    // the none value, and an empty one gives a dash.
    for (const auto& r : rows) {
        HWND n = MakeNum(r.style, 500, r.window);
        SendMessageA(n, NUMM_SETMIN, 0, 0);
        SendMessageA(n, NUMM_SETMAX, 0, 20000);
        EXPECT_EQ(SendMessageA(n, CB_SETCURSEL, 0, r.value), 1);
        EXPECT_EQ(Value(n), r.value);
        char buf[32];
        EXPECT_EQ(GetWindowTextA(n, buf, sizeof buf), int(strlen(r.text)));
        EXPECT_STREQ(buf, r.text);
        EXPECT_EQ(GetWindowTextLengthA(n), int(strlen(r.text)));
        DestroyWindow(n);
    }
    HWND n = MakeNum(NUMS_HUNDREDTHS);
    SendMessageA(n, NUMM_SETMAX, 0, 20000);
    SendMessageA(n, CB_SETCURSEL, 0, 12345);
    char shortBuf[4];
    EXPECT_EQ(SendMessageA(n, WM_GETTEXT, sizeof shortBuf, LPARAM(shortBuf)), 3);
    EXPECT_STREQ(shortBuf, "123");
    EXPECT_EQ(SendMessageA(n, WM_GETTEXT, 0, 0), 0);
}

DRAWITEMSTRUCT g_drawn;
int g_drawCount;
// Copies the structure because the pointer is good only while the message is being handled. Other
// messages return before handled is set, so they are not claimed.
LRESULT RecordDraw(HWND, UINT m, WPARAM, LPARAM l, bool* handled) {
    if (m != WM_DRAWITEM) return 0;
    g_drawn = *reinterpret_cast<DRAWITEMSTRUCT*>(l);
    ++g_drawCount;
    *handled = true;
    return 1;
}

TEST_F(Num, TheParentDrawsAnOwnerDrawValue) {
    g_parentHook = RecordDraw;
    HWND n = MakeNum(NUMS_OWNERDRAW, 501);
    SendMessageA(n, CB_SETCURSEL, 0, 42);
    PumpUntilIdle();
    ASSERT_GT(g_drawCount, 0);
    EXPECT_EQ(g_drawn.CtlType, 0xFFFAu);
    EXPECT_EQ(g_drawn.CtlID, 501u);
    EXPECT_EQ(g_drawn.itemID, 0u);
    EXPECT_EQ(g_drawn.hwndItem, n);
    EXPECT_EQ(g_drawn.itemData, 42u);
    // The item is the 60 by 20 box less 3 pixels on each side: 60 - 3 = 57 and 20 - 3 = 17.
    EXPECT_EQ(g_drawn.rcItem.left, 3);
    EXPECT_EQ(g_drawn.rcItem.top, 3);
    EXPECT_EQ(g_drawn.rcItem.right, 57);
    EXPECT_EQ(g_drawn.rcItem.bottom, 17);
}

TEST_F(Num, HoldingRepeatsAtFourHundredThenEightyMilliseconds) {
    HWND n = MakeNum();
    Notes();
    // The press steps at once, 1 to 2; then 2400 / 400 = 6 steps reach 8, and 160 / 80 = 2 more
    // reach 10. Nothing is posted until the release, which posts one change for the whole run.
    Mouse(n, WM_LBUTTONDOWN, 10, 3);
    PumpUntilIdle();
    EXPECT_EQ(Value(n), 2);
    PumpFor(2400);
    EXPECT_EQ(Value(n), 8) << "six more at 400 ms";
    PumpFor(160);
    EXPECT_EQ(Value(n), 10) << "then every 80 ms";
    EXPECT_TRUE(Notes().empty());
    Mouse(n, WM_LBUTTONUP, 10, 3);
    EXPECT_EQ(Codes(), (std::vector<UINT>{NUMN_CHANGED}));
    // The lower half steps down.
    Click(n, 10, 15);
    PumpUntilIdle();
    EXPECT_EQ(Value(n), 9);
}

TEST_F(Num, DraggingStepsByThePixelsPerStep) {
    int anchor = GetSystemMetrics(SM_CYSCREEN) / 2;
    // Each expected value is the starting 1, the press's 1 and the steps of the drag. A range up
    // to 1000 steps once a pixel, so 7 pixels give 7; a range up to 10 needs more travel, so 120
    // pixels give 2 and 30 give none.
    struct Row {
        LONG max;
        int up;  // pixels above the anchor
        LONG value;
    } rows[] = {{1000, 7, 1 + 1 + 7}, {10, 120, 1 + 1 + 2}, {10, 30, 1 + 1}};
    for (const auto& r : rows) {
        HWND n = MakeNum();
        SendMessageA(n, NUMM_SETMAX, 0, r.max);
        M(n, WM_LBUTTONDOWN, 10, 3);  // +1
        M(n, WM_MOUSEMOVE, 10, -40);  // leaves the box: the drag begins
        M(n, WM_MOUSEMOVE, 10, -41);  // the pointer is hidden and put at the anchor
        POINT at;
        GetCursorPos(&at);
        EXPECT_EQ(at.y, anchor);
        MouseAtScreen(WM_MOUSEMOVE, {at.x, anchor - r.up});
        PumpUntilIdle();
        EXPECT_EQ(Value(n), r.value) << r.max << " " << r.up;
        M(n, WM_LBUTTONUP, 10, -41);
        RECT wr;
        GetWindowRect(n, &wr);
        GetCursorPos(&at);
        EXPECT_EQ(at.y, (wr.top + wr.bottom) / 2) << "put back over the box";
        DestroyWindow(n);
    }
}

TEST_F(Num, KeysAndTheRememberedValueSharedWithKnobs) {
    HWND n = MakeNum();
    SetFocus(n);
    Notes();
    Key(VK_END, true);
    PumpUntilIdle();
    EXPECT_EQ(Value(n), 100);
    EXPECT_TRUE(Notes().empty()) << "posted at the key-up";
    Key(VK_END, false);
    EXPECT_EQ(Codes(), (std::vector<UINT>{NUMN_CHANGED}));

    HWND each = Make("Num", NUMS_NOTIFYEACH | NUMS_WRAP, 20, 50, 60, 20, 502);
    SetFocus(each);
    SendMessageA(each, CB_SETCURSEL, 0, 100);
    Notes();
    // NUMS_NOTIFYEACH posts at the step and again at the key-up, so one press that wraps from 100
    // to 0 gives three notes, the wrap first.
    Press(VK_ADD);
    PumpUntilIdle();
    EXPECT_EQ(Value(each), 0);
    EXPECT_EQ(Codes(), (std::vector<UINT>{NUMN_WRAPPED, NUMN_CHANGED, NUMN_CHANGED}));

    HWND knob = Make("Knob", 0, 100, 20, 27, 28, 503);
    SendMessageA(knob, KNB_SETPOS, 0, 40);
    SetFocus(knob);
    // The key press, 40 to 50, makes the knob's value the remembered one; the right click then
    // puts it into the box in place of its 100.
    Press(VK_NEXT);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageA(knob, KNB_GETPOS, 0, 0), 50);
    Click(n, 10, 10, WM_RBUTTONDOWN);
    PumpUntilIdle();
    EXPECT_EQ(Value(n), 50) << "the knob's value, remembered";
}

TEST_F(Num, FocusRectangleIsGreyOrDottedOnLowColour) {
    HWND n = MakeNum();
    SetFocus(n);
    PumpUntilIdle();
    // The focus rectangle lies inside the two-pixel bevel: at x = 3.
    EXPECT_EQ(PixelAt(n, 3, 10), RGB(0x80, 0x80, 0x80));
    // The box goes before the library that owns its class, and the library is loaded again only
    // after the display has changed, so that its start-up meets the low-colour screen.
    DestroyWindow(n);
    zel::gdi::SetScreenSize(640, 480, 2);
    FreeLibrary(lib_);
    lib_ = LoadLibraryA("QCTL32.DLL");
    n = MakeNum();
    SetFocus(n);
    PumpUntilIdle();
    EXPECT_EQ(PixelAt(n, 3, 3), RGB(0, 0, 0));
}

}  // namespace
}  // namespace qctltest
