// "Bitmap Button": notification sequences of mouse and Space presses, the latch and its lamp,
// auto-repeat on the virtual clock, creation rules and the greyed bitmap.
#include <functional>

#include "qctl_fixture.h"

namespace qctltest {
namespace {

// Buttons are 60 by 24 by default, so in the tests x = 20 or 30 is inside the client and x = 90 is
// outside.
class Button : public QctlTest {
  protected:
    HWND MakeButton(DWORD style = 0, UINT id = 7) {
        return Make("Bitmap Button", style, 10, 10, 60, 24, id, "Go");
    }
    static LRESULT Latch(HWND b) { return SendMessageA(b, PBB_GETLATCH, 0, 0); }
};

// Each row gets a fresh button, plays its input and compares the codes in order, then the latch
// that the input leaves behind.
TEST_F(Button, PressSequencesSendTheirCodes) {
    struct Row {
        const char* what;
        DWORD style;
        std::function<void(HWND)> act;
        std::vector<UINT> codes;
        // The latch starts at 0 and flips at each completed press, so one click gives 1 and two
        // give 0.
        LRESULT latch;
    } rows[] = {
        {"click", 0, [](HWND b) { Click(b, 20, 10); }, {PBN_DOWN, PBN_UP}, 1},
        {"out and back",
         0,
         [](HWND b) {
             M(b, WM_LBUTTONDOWN, 20, 10);
             // Leaving and coming back are both reported during the press, and a release inside
             // still completes it.
             M(b, WM_MOUSEMOVE, 90, 10);
             M(b, WM_MOUSEMOVE, 30, 10);
             M(b, WM_LBUTTONUP, 30, 10);
         },
         {PBN_DOWN, PBN_LEAVE, PBN_ENTER, PBN_UP},
         1},
        {"out and released",
         0,
         [](HWND b) {
             M(b, WM_LBUTTONDOWN, 20, 10);
             M(b, WM_MOUSEMOVE, 90, 10);
             // A release outside sends no up code and leaves the latch alone.
             M(b, WM_LBUTTONUP, 90, 10);
         },
         {PBN_DOWN, PBN_LEAVE},
         0},
        {"shift",
         0,
         [](HWND b) {
             M(b, WM_LBUTTONDOWN, 20, 10);
             // Shift is given with the release alone, which shows that the up code is chosen from
             // the keys held at that moment.
             M(b, WM_LBUTTONUP, 20, 10, MK_SHIFT);
         },
         {PBN_DOWN, PBN_SHFTUP},
         1},
        {"ctrl",
         0,
         [](HWND b) {
             M(b, WM_LBUTTONDOWN, 20, 10);
             M(b, WM_LBUTTONUP, 20, 10, MK_CONTROL);
         },
         {PBN_DOWN, PBN_CTRLUP},
         1},
        {"shift wins",
         0,
         [](HWND b) {
             M(b, WM_LBUTTONDOWN, 20, 10);
             // With both keys held the result is the Shift code; a Chk decides the other way.
             M(b, WM_LBUTTONUP, 20, 10, MK_CONTROL | MK_SHIFT);
         },
         {PBN_DOWN, PBN_SHFTUP},
         1},
        {"double click",
         0,
         [](HWND b) {
             Click(b, 20, 10);
             // The second press is reported as PBN_DBLDOWN but completes like any other, taking
             // the latch from 1 back to 0.
             Click(b, 20, 10);
         },
         {PBN_DOWN, PBN_UP, PBN_DBLDOWN, PBN_UP},
         0},
        {"plain",
         PBNS_PLAIN,
         [](HWND b) {
             M(b, WM_LBUTTONDOWN, 20, 10);
             // The same path as the out and back row, but this style reports a single BN_CLICKED
             // at the end and nothing for the press, leaving or entering.
             M(b, WM_MOUSEMOVE, 90, 10);
             M(b, WM_MOUSEMOVE, 30, 10);
             M(b, WM_LBUTTONUP, 30, 10);
         },
         {BN_CLICKED},
         1},
        {"space",
         0,
         [](HWND b) {
             SetFocus(b);
             Press(VK_SPACE);
         },
         {PBN_DOWN, PBN_UP},
         1},
        {"shift space",
         0,
         [](HWND b) {
             SetFocus(b);
             Key(VK_SPACE, true);
             // Shift goes down after Space, so again it is the state at the release that selects
             // the code.
             Key(VK_SHIFT, true);
             Key(VK_SPACE, false);
             Key(VK_SHIFT, false);
         },
         {PBN_DOWN, PBN_SHFTUP},
         1},
    };
    UINT id = 20;
    for (const auto& r : rows) {
        HWND b = MakeButton(r.style, id);
        // Reading the notes also empties the list, so this discards whatever creation produced.
        Notes();
        r.act(b);
        PumpUntilIdle();
        auto notes = Notes();
        std::vector<UINT> codes;
        for (const auto& n : notes) {
            codes.push_back(n.code);
            // These notifications are sent, not posted, and carry the button's handle in lParam.
            EXPECT_FALSE(n.posted) << r.what;
            EXPECT_EQ(n.id, id) << r.what;
            EXPECT_EQ(n.lParam, LPARAM(b)) << r.what;
        }
        EXPECT_EQ(codes, r.codes) << r.what;
        EXPECT_EQ(Latch(b), r.latch) << r.what;
        DestroyWindow(b);
        ++id;
    }
}

TEST_F(Button, RepeatsWhileHeldOnTheVirtualClock) {
    HWND b = MakeButton();
    Notes();
    Mouse(b, WM_LBUTTONDOWN, 20, 10);
    // With the initial period of 500 ms the repeats fall at 500 and 1000, so 1200 ms holds two of
    // them.
    PumpFor(1200);
    EXPECT_EQ(Codes(), (std::vector<UINT>{PBN_DOWN, PBN_REPEAT, PBN_REPEAT}));
    Mouse(b, WM_LBUTTONUP, 20, 10);
    // Two more periods pass after the release, and the lone PBN_UP shows that the timer was
    // stopped.
    PumpFor(1000);
    EXPECT_EQ(Codes(), (std::vector<UINT>{PBN_UP}));

    // A period of 0 takes the timer's 10 ms minimum.
    EXPECT_EQ(SendMessageA(b, PBB_REPEAT, 0, 0), 500);
    // The call above returned the former period, 500. With the 10 ms minimum now in force, 100 ms
    // has room for ten repeats.
    Mouse(b, WM_LBUTTONDOWN, 20, 10);
    PumpFor(100);
    auto codes = Codes();
    EXPECT_EQ(codes.size(), 11u) << "the press and ten repeats";
    Mouse(b, WM_LBUTTONUP, 20, 10);
    PumpUntilIdle();
    // Returns the period of 0 set earlier and makes it 250. The value 1 that follows starts a
    // press, and 260 ms is just enough for one repeat.
    EXPECT_EQ(SendMessageA(b, PBB_REPEAT, 250, 0), 0);
    EXPECT_EQ(SendMessageA(b, PBB_REPEAT, 1, 0), 0) << "a press by message";
    PumpFor(260);
    // PBN_UP comes from the mouse release above. The press by message adds a repeat but no
    // PBN_DOWN.
    EXPECT_EQ(Codes(), (std::vector<UINT>{PBN_UP, PBN_REPEAT}));
    EXPECT_EQ(SendMessageA(b, PBB_REPEAT, 0, 0), 0) << "a release by message";
    // The two mouse releases and the one by message take the latch from 0 to 1, to 0 and to 1.
    EXPECT_EQ(Latch(b), 1) << "three releases";
}

TEST_F(Button, LampShowsTheLatch) {
    HWND b = Make("Bitmap Button", PBNS_GREENLAMP, 10, 10, 60, 24, 9, "");
    // Both colour bits are set here to find out which one the lamp follows.
    HWND r = Make("Bitmap Button", PBNS_REDLAMP | PBNS_BLUELAMP, 10, 40, 60, 24, 10, "");
    // The 7 by 7 lamp sits at right - 7 - 4, 4 + 2: its centre is (52, 9).
    EXPECT_EQ(PixelAt(b, 52, 9), RGB(0, 0x80, 0));
    Click(b, 20, 10);
    PumpUntilIdle();
    EXPECT_EQ(PixelAt(b, 52, 9), RGB(0, 0xFF, 0));
    // Two more clicks take the latch from 1 to 0 and back, so the lamp must be bright again; had
    // the double-click been ignored it would be dim.
    Click(b, 20, 10);
    Click(b, 20, 10);  // a double-click is a press too
    PumpUntilIdle();
    EXPECT_EQ(PixelAt(b, 52, 9), RGB(0, 0xFF, 0));
    EXPECT_EQ(PixelAt(r, 52, 9), RGB(0x80, 0, 0)) << "red before blue";
    // The latch set by message lights the lamp without any input.
    SendMessageA(r, PBB_SETLATCH, 1, 0);
    PumpUntilIdle();
    EXPECT_EQ(PixelAt(r, 52, 9), RGB(0xFF, 0, 0));
    // On a dark face the lamp's grey corners turn dark grey.
    EXPECT_EQ(PixelAt(r, 49, 6), RGB(0xC0, 0xC0, 0xC0));
    // Pixel (49, 6) is the lamp's top left corner, three pixels up and left of its centre, so it
    // shows the corner colour and not the lamp's.
    SendMessageA(r, CTLM_SETFACECOLOR, 1, RGB(0x80, 0x80, 0x80));
    PumpUntilIdle();
    EXPECT_EQ(PixelAt(r, 49, 6), RGB(0x80, 0x80, 0x80));
}

TEST_F(Button, LowColourLampsAreBlack) {
    // One bit per pixel leaves no colours for a lamp, so off is expected to be white and on black.
    // The depth has to change before the library is loaded again.
    zel::gdi::SetScreenSize(640, 480, 1);
    FreeLibrary(lib_);  // the display depth is measured at registration
    lib_ = LoadLibraryA("QCTL32.DLL");
    HWND b = Make("Bitmap Button", PBNS_GREENLAMP, 10, 10, 60, 24, 9, "");
    EXPECT_EQ(PixelAt(b, 52, 9), RGB(0xFF, 0xFF, 0xFF));
    SendMessageA(b, PBB_SETLATCH, 1, 0);
    PumpUntilIdle();
    EXPECT_EQ(PixelAt(b, 52, 9), RGB(0, 0, 0));
}

HWND g_defIdParent;
WPARAM g_defId;
// A parent hook that notes the window and id of DM_SETDEFID and claims that message; others pass
// with handled untouched.
LRESULT RecordDefId(HWND h, UINT m, WPARAM w, LPARAM, bool* handled) {
    if (m == DM_SETDEFID) {
        g_defIdParent = h;
        g_defId = w;
        *handled = true;
    }
    return 0;
}

TEST_F(Button, LatchLookFocusAndDefaultFrame) {
    HWND b = Make("Bitmap Button", PBNS_LATCHLOOK | PBNS_FOCUSABLE | PBNS_DEFAULT, 10, 10, 60, 24,
                  12, "");
    // A button without the default style, for comparison: its highlight edge is in row 1, where
    // the default frame of the other one pushes the edge down to row 2.
    HWND plain = Make("Bitmap Button", 0, 10, 40, 60, 24, 13, "");
    // Not latched: the top edge in the highlight colour, the face below it, and the default
    // frame one pixel inside the frame rectangle (row 1).
    EXPECT_EQ(PixelAt(b, 20, 2), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(PixelAt(b, 20, 12), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(PixelAt(b, 20, 1), GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_EQ(PixelAt(plain, 20, 1), GetSysColor(COLOR_BTNHIGHLIGHT));
    SendMessageA(b, PBB_SETLATCH, 1, 0);
    PumpUntilIdle();
    // Latched: no edges, and the inside inverted.
    EXPECT_EQ(PixelAt(b, 20, 12), GetSysColor(COLOR_BTNFACE) ^ 0xFFFFFF);
    SendMessageA(b, PBB_SETLATCH, 0, 0);
    Click(b, 20, 12);
    PumpUntilIdle();
    EXPECT_EQ(GetFocus(), b);
    // The focus rectangle: the client inset by 2 and 4, its dots along row 4.
    int dots = 0;
    for (int x = 2; x < 57; ++x) dots += PixelAt(b, x, 4) != PixelAt(plain, x, 4);
    EXPECT_GT(dots, 10);
}

TEST_F(Button, CreationEvensTheRectangleAndAnnouncesTheDefault) {
    g_parentHook = RecordDefId;
    // Empties the captured debug output so that the searches below find lines from this button
    // alone.
    zel::debug::Clear();
    HWND b = Make("Bitmap Button", PBNS_DEFAULT, 11, 7, 61, 25, 44, "OK");
    RECT r;
    GetWindowRect(b, &r);
    // The window rectangle is in screen coordinates, while the creation values were relative to
    // the parent. Odd values are rounded down: 11, 7, 61 and 25 become 10, 6, 60 and 24.
    MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 6);
    EXPECT_EQ(r.right - r.left, 60);
    EXPECT_EQ(r.bottom - r.top, 24);
    EXPECT_EQ(g_defIdParent, parent_);
    EXPECT_EQ(g_defId, 44u);
    EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), DLGC_DEFPUSHBUTTON);
    // Returns the former setting, 1, and the dialog code changes with it, so a dialog sees an
    // ordinary push button from here on.
    EXPECT_EQ(SendMessageA(b, PBB_SETDEFAULT, 0, 0), 1);
    EXPECT_EQ(SendMessageA(b, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
    auto lines = zel::debug::CapturedLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "PBN 44 received set style - we are no longer DEFPUSHBTN"),
              lines.end());
    char sent[80];
    // The handle differs from run to run, so the expected line is built from its low 32 bits.
    wsprintfA(sent, "PBN 44 sent DM_SETDEFID to HWND %x", unsigned(UINT_PTR(parent_)));
    EXPECT_NE(std::find(lines.begin(), lines.end(), sent), lines.end());
}

TEST_F(Button, ABitmapIsGreyedWhenDisabledAndShownAsGivenWithoutRecolouring) {
    HWND b = MakeButton();
    HDC dc = GetDC(b);
    HBITMAP bmp = CreateCompatibleBitmap(dc, 8, 8);
    HDC mem = CreateCompatibleDC(dc);
    ReleaseDC(b, dc);
    HGDIOBJ old = SelectObject(mem, bmp);
    PatBlt(mem, 0, 0, 8, 8, WHITENESS);
    // A black square covering pixels 2 to 5 each way on white, so that inside, edge and background
    // can be probed separately.
    PatBlt(mem, 2, 2, 4, 4, BLACKNESS);
    // Deselected before it is handed over, since a bitmap held by one DC cannot be selected into
    // another.
    SelectObject(mem, old);
    DeleteDC(mem);
    EXPECT_EQ(SendMessageA(b, PBB_SETBITMAP, WPARAM(bmp), 0), 0);
    PumpUntilIdle();
    // The content area of a 60 by 24 button is {0, 1, 59, 23}: the image sits at (25, 8).
    EXPECT_EQ(PixelAt(b, 25 + 3, 8 + 3), GetSysColor(COLOR_BTNTEXT));
    // White is shown in the highlight colour and black in the button text colour while recolouring
    // is on.
    EXPECT_EQ(PixelAt(b, 25 + 0, 8 + 0), GetSysColor(COLOR_BTNHIGHLIGHT));
    EnableWindow(b, FALSE);
    PumpUntilIdle();
    // Disabled, the square is engraved: its inside and the background take the face colour, a
    // highlight lies on its bottom right corner and a shadow one pixel up and left of it.
    EXPECT_EQ(PixelAt(b, 25 + 3, 8 + 3), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(PixelAt(b, 25 + 5, 8 + 5), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(PixelAt(b, 25 + 1, 8 + 1), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(PixelAt(b, 25 + 0, 8 + 0), GetSysColor(COLOR_BTNFACE));
    EnableWindow(b, TRUE);
    SendMessageA(b, PBB_SETRECOLOR, 0, 0);
    // The highlight is made yellow so that the two cases differ: a recoloured white pixel would
    // now be yellow.
    INT idx[] = {COLOR_BTNHIGHLIGHT};
    COLORREF col[] = {RGB(255, 255, 0)};
    SetSysColors(1, idx, col);
    InvalidateRect(b, nullptr, FALSE);
    PumpUntilIdle();
    EXPECT_EQ(PixelAt(b, 25 + 0, 8 + 0), RGB(255, 255, 255)) << "the caller's own white";
    SendMessageA(b, PBB_SETRECOLOR, 1, 0);
    DestroyWindow(b);
    // The button only borrowed the bitmap, so it must still exist after the window is gone.
    EXPECT_EQ(GetObjectType(bmp), DWORD(OBJ_BITMAP));
    DeleteObject(bmp);
}

}  // namespace
}  // namespace qctltest
