// "Chk" and "Swi": clicks and Space toggling, the lamp, moving out of a press, momentary
// repeat on the virtual clock, and the key animation that scrolls the face.
#include <functional>

#include "qctl_fixture.h"

namespace qctltest {
namespace {

// A Chk is 80 by 24 by default, so x = 20 is inside the client and x = 200 outside. State works
// for both classes, as each answers BM_GETCHECK.
class ChkSwi : public QctlTest {
  protected:
    HWND MakeChk(DWORD style = 0, UINT id = 800) {
        return Make("Chk", style, 10, 10, 80, 24, id, "Hold");
    }
    static LRESULT State(HWND h) { return SendMessageA(h, BM_GETCHECK, 0, 0); }
};

// Each row runs on a new Chk with its own id, so a late command from an earlier window would fail
// the id check.
TEST_F(ChkSwi, ChkClicksToggleAndPostTheirCodes) {
    struct Row {
        const char* what;
        DWORD style;
        std::function<void(HWND)> act;
        std::vector<UINT> codes;
        LRESULT state;
    } rows[] = {
        {"click",
         0,
         [](HWND c) {
             M(c, WM_LBUTTONDOWN, 20, 10);
             M(c, WM_LBUTTONUP, 20, 10);
         },
         {0},
         1},
        {"two clicks",
         0,
         [](HWND c) {
             M(c, WM_LBUTTONDOWN, 20, 10);
             M(c, WM_LBUTTONUP, 20, 10);
             // The second press of a pair comes as a double-click message; it toggles too,
             // bringing the state back to 0.
             M(c, WM_LBUTTONDBLCLK, 20, 10);
             M(c, WM_LBUTTONUP, 20, 10);
         },
         {0, 0},
         0},
        {"moved out",
         0,
         [](HWND c) {
             M(c, WM_LBUTTONDOWN, 20, 10);
             M(c, WM_MOUSEMOVE, 200, 10);
             // A release outside posts nothing and leaves the state at 0.
             M(c, WM_LBUTTONUP, 200, 10);
         },
         {},
         0},
        {"out and back",
         0,
         [](HWND c) {
             M(c, WM_LBUTTONDOWN, 20, 10);
             M(c, WM_MOUSEMOVE, 200, 10);
             M(c, WM_MOUSEMOVE, 20, 10);
             M(c, WM_LBUTTONUP, 20, 10);
         },
         {0},
         1},
        {"shift",
         0,
         [](HWND c) {
             M(c, WM_LBUTTONDOWN, 20, 10);
             M(c, WM_LBUTTONUP, 20, 10, MK_SHIFT);
         },
         {5},
         1},
        {"ctrl wins",
         0,
         [](HWND c) {
             M(c, WM_LBUTTONDOWN, 20, 10);
             // With both keys held the code is the one for Ctrl, unlike the Bitmap Button, where
             // Shift wins.
             M(c, WM_LBUTTONUP, 20, 10, MK_SHIFT | MK_CONTROL);
         },
         {6},
         1},
        {"middle",
         0,
         [](HWND c) {
             M(c, WM_MBUTTONDOWN, 20, 10);
             M(c, WM_MBUTTONUP, 20, 10);
         },
         {0},
         1},
        {"right",
         0,
         [](HWND c) {
             // The right button reports its own code, 7, and does not toggle, while the middle
             // button above behaves like the left.
             M(c, WM_RBUTTONDOWN, 20, 10);
             M(c, WM_RBUTTONUP, 20, 10);
         },
         {7},
         0},
        {"space",
         0,
         [](HWND c) {
             SetFocus(c);
             Press(VK_SPACE);
         },
         {0},
         1},
        {"shift space",
         0,
         [](HWND c) {
             SetFocus(c);
             Key(VK_SHIFT, true);
             // Shift is held through the whole Space press here, and the code matches that of a
             // click with Shift.
             Press(VK_SPACE);
             Key(VK_SHIFT, false);
         },
         {5},
         1},
        {"push look",
         CHKS_PUSHLOOK,
         [](HWND c) {
             M(c, WM_LBUTTONDOWN, 20, 10);
             M(c, WM_LBUTTONUP, 20, 10);
         },
         {0},
         1},
    };
    UINT id = 800;
    for (const auto& r : rows) {
        HWND c = MakeChk(r.style, id);
        Notes();
        r.act(c);
        // The codes are posted, so the queue has to run before they are collected.
        PumpUntilIdle();
        auto notes = Notes();
        std::vector<UINT> codes;
        for (const auto& n : notes) {
            codes.push_back(n.code);
            EXPECT_TRUE(n.posted) << r.what;
            EXPECT_EQ(n.id, id) << r.what;
        }
        EXPECT_EQ(codes, r.codes) << r.what;
        EXPECT_EQ(State(c), r.state) << r.what;
        DestroyWindow(c);
        ++id;
    }
}

TEST_F(ChkSwi, TheLampShowsTheStateAndSetCheckInverts) {
    HWND c = MakeChk(1);  // red lamp
    // Off: a 7 by 7 lamp at (80 - 7 - 6, 1 + 4); on, the key is in by 2: at (69, 7).
    EXPECT_EQ(PixelAt(c, 70, 8), RGB(0x80, 0, 0));
    // From off, the value 2 turns the Chk on, while the 1 sent further down leaves an on Chk as it
    // is.
    EXPECT_EQ(SendMessageA(c, BM_SETCHECK, 2, 0), 1);
    PumpUntilIdle();
    EXPECT_EQ(State(c), 1) << "any other value inverts";
    // The centre of the lamp has moved with the key: (67 + 3, 5 + 3) while off, (69 + 3, 7 + 3)
    // while on.
    EXPECT_EQ(PixelAt(c, 72, 10), RGB(0xFF, 0, 0));
    SendMessageA(c, BM_SETCHECK, 1, 0);
    PumpUntilIdle();
    EXPECT_EQ(State(c), 1);
    SendMessageA(c, BM_SETCHECK, 0, 0);
    PumpUntilIdle();
    EXPECT_EQ(PixelAt(c, 70, 8), RGB(0x80, 0, 0));
}

TEST_F(ChkSwi, PressingScrollsTheFaceDiagonally) {
    // Without a lamp, no colour change mixes with the pixels being compared.
    HWND c = MakeChk(CHKS_NOLAMP);
    // Focus is settled before the first sample, so that the press itself does not alter the face
    // by bringing it.
    SetFocus(c);
    PumpUntilIdle();
    std::vector<COLORREF> before;
    // Samples 34 by 12 pixels, 408 in all, well inside the face so that the moving edges stay out
    // of the comparison.
    for (int y = 6; y < 18; ++y)
        for (int x = 6; x < 40; ++x) before.push_back(PixelAt(c, x, y));
    Mouse(c, WM_LBUTTONDOWN, 60, 10);
    PumpUntilIdle();
    size_t i = 0, same = 0;
    for (int y = 6; y < 18; ++y)
        for (int x = 6; x < 40; ++x) same += PixelAt(c, x + 2, y + 2) == before[i++];
    // Every sampled pixel must reappear 2 right and 2 down. A count is compared so that a failure
    // gives one message and not hundreds.
    EXPECT_EQ(same, before.size());
    Mouse(c, WM_LBUTTONUP, 60, 10);
    PumpUntilIdle();
}

TEST_F(ChkSwi, AMomentaryChkRepeatsEveryHalfSecond) {
    HWND c = MakeChk(CHKS_REPEAT);
    Notes();
    Mouse(c, WM_LBUTTONDOWN, 20, 10);
    // Repeats are due at 500 and 1000 ms, so 1200 ms gives the press code 1, two repeats of code 3
    // and, after the release, code 4.
    PumpFor(1200);
    Mouse(c, WM_LBUTTONUP, 20, 10);
    auto notes = Notes();
    ASSERT_EQ(notes.size(), 4u);
    EXPECT_EQ((std::vector<UINT>{notes[0].code, notes[1].code, notes[2].code, notes[3].code}),
              (std::vector<UINT>{1, 3, 3, 4}));
    // The press and the repeat are sent while the button is held; the release is posted.
    EXPECT_FALSE(notes[0].posted);
    EXPECT_FALSE(notes[1].posted);
    EXPECT_TRUE(notes[3].posted);
    // A momentary Chk does not keep its state after the release.
    EXPECT_EQ(State(c), 0);
    // Two further periods without a note show that the timer ended with the press.
    PumpFor(1000);
    EXPECT_TRUE(Notes().empty());
}

TEST_F(ChkSwi, ABitmapChkShowsTheCallersPictures) {
    HWND c = MakeChk(CHKS_BITMAP);
    HDC dc = GetDC(c);
    // One plain colour per picture, so a single pixel tells which of them is on show.
    HBITMAP pics[3];
    COLORREF cols[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};  // up-on, up-off, down
    for (int i = 0; i < 3; ++i) {
        pics[i] = CreateCompatibleBitmap(dc, 20, 20);
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, pics[i]);
        RECT r = {0, 0, 20, 20};
        HBRUSH br = CreateSolidBrush(cols[i]);
        FillRect(mem, &r, br);
        DeleteObject(br);
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    ReleaseDC(c, dc);
    zel::debug::Clear();
    // lParam selects the picture: 1 up-on, 2 up-off, 3 down. Each is accepted with 0, and 4, which
    // names no picture, is answered with 1.
    EXPECT_EQ(SendMessageA(c, CHK_SETBITMAP, WPARAM(pics[0]), 1), 0);
    EXPECT_EQ(SendMessageA(c, CHK_SETBITMAP, WPARAM(pics[1]), 2), 0);
    EXPECT_EQ(SendMessageA(c, CHK_SETBITMAP, WPARAM(pics[2]), 3), 0);
    EXPECT_EQ(SendMessageA(c, CHK_SETBITMAP, 0, 4), 1);
    PumpUntilIdle();
    auto lines = zel::debug::CapturedLines();
    char expect[64];
    wsprintfA(expect, "hBmpUpOn changing to %x", unsigned(UINT_PTR(pics[0])));
    EXPECT_NE(std::find(lines.begin(), lines.end(), expect), lines.end());
    EXPECT_EQ(PixelAt(c, 5, 5), cols[1]) << "off: the up-off picture";
    Mouse(c, WM_LBUTTONDOWN, 5, 5);
    PumpUntilIdle();
    EXPECT_EQ(PixelAt(c, 5, 5), cols[2]) << "pressed: the down picture";
    Mouse(c, WM_LBUTTONUP, 5, 5);
    PumpUntilIdle();
    EXPECT_EQ(PixelAt(c, 5, 5), cols[2]) << "on: the key stays in";
    // Taking the down picture away while the Chk is on makes it fall back to the up-on one.
    SendMessageA(c, CHK_SETBITMAP, 0, 3);
    PumpUntilIdle();
    EXPECT_EQ(PixelAt(c, 5, 5), cols[0]) << "without a down picture: the up-on one";
    DestroyWindow(c);
    // Deleting succeeds just for handles that still exist, so this proves that the control did not
    // delete them.
    for (HBITMAP b : pics) EXPECT_TRUE(DeleteObject(b)) << "the caller's to delete";
}

// The right button turns the switch on and the left one turns it off again, so a press is not tied
// to one button.
TEST_F(ChkSwi, SwitchesToggleWithAnyButton) {
    HWND s = Make("Swi", SWIS_GREEN, 10, 10, 80, 16, 810, "Loop");
    Notes();
    M(s, WM_RBUTTONDOWN, 5, 5);
    M(s, WM_RBUTTONUP, 5, 5);
    EXPECT_EQ(State(s), 1);
    // On: a green indicator inside the square (side 15).
    EXPECT_EQ(PixelAt(s, 7, 7), RGB(0, 0xFF, 0));
    M(s, WM_LBUTTONDOWN, 5, 5);
    M(s, WM_LBUTTONUP, 5, 5);
    EXPECT_EQ(State(s), 0);
    EXPECT_EQ(PixelAt(s, 7, 7), GetSysColor(COLOR_BTNFACE));
    M(s, WM_LBUTTONDOWN, 5, 5);
    // The pointer leaves before the release, so this third press changes nothing and posts
    // nothing.
    M(s, WM_MOUSEMOVE, 200, 5);
    M(s, WM_LBUTTONUP, 200, 5);
    EXPECT_EQ(State(s), 0);
    SendMessageA(s, BM_SETCHECK, 1, 0);
    EXPECT_EQ(State(s), 1);
    // Two notes for the two completed clicks; neither the abandoned press nor BM_SETCHECK adds
    // one.
    auto notes = Notes();
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], (Note{0, 810, LPARAM(s), true}));
    EXPECT_EQ(SendMessageA(s, CTLM_SETFACECOLOR, 1, 0), 1);

    HWND b = Make("Swi", SWIS_BITMAP | SWIS_BLUE, 10, 40, 80, 18, 811, "Pic");
    // The blue picture belongs to the on state. A height of 18 gives a square of 17 and puts the
    // picture at (2, 2), so the pixel probed lies well within it.
    SendMessageA(b, BM_SETCHECK, 1, 0);
    PumpUntilIdle();
    // The 16 by 14 blue picture centred in the 17-pixel square, 2 right and 1 down.
    EXPECT_EQ(PixelAt(b, 8 + 2, 8 + 1), RGB(0, 0, 0xFF));
}

}  // namespace
}  // namespace qctltest
