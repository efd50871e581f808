// "Bitmap Slider" and its thumb: range and value, paging in the track, keys, dragging,
// repeat while a track press is held, the thumb's size and icon.
#include "qctl_fixture.h"

namespace qctltest {
namespace {

// Adds slider helpers to the fixture. Tests drive the slider by messages and read the result back
// in three ways: the position through SLB_GETPOS, the thumb's rectangle in parent coordinates, and
// the notification codes the parent recorded. The thumb is a separate window, so it must be looked
// up before it can be measured or dragged.
class Slider : public QctlTest {
  protected:
    // A horizontal 150 by 20 slider at (10, 10): its thumb (12 by 17) moves on parent x 11..159.
    HWND MakeSlider(DWORD style = 0, UINT id = 600, int w = 150, int h = 20) {
        return Make("Bitmap Slider", style, 10, 10, w, h, id);
    }
    // Walks the children of the slider's parent, because the thumb is a sibling and not a child of
    // the slider. The class is checked before SLBT_GETOWNER is sent, so windows of other classes
    // don't get that message; the owner then tells apart the thumbs of several sliders. Gives null
    // if none matches.
    static HWND ThumbOf(HWND s) {
        for (HWND w = GetWindow(GetParent(s), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
            char cls[16] = "";
            GetClassNameA(w, cls, sizeof cls);
            if (!lstrcmpA(cls, "SlbThumb") && SendMessageA(w, SLBT_GETOWNER, 0, 0) == LRESULT(s))
                return w;
        }
        return nullptr;
    }
    static LONG Pos(HWND s) { return LONG(SendMessageA(s, SLB_GETPOS, 0, 0)); }
    RECT ThumbRect(HWND s) {
        RECT r;
        GetWindowRect(ThumbOf(s), &r);
        // Two points, so both corners of the rectangle go from screen to parent coordinates.
        MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }
};

TEST_F(Slider, ANewSliderAndItsRange) {
    HWND s = MakeSlider();
    HWND t = ThumbOf(s);
    char cls[16] = "";
    GetClassNameA(t, cls, sizeof cls);
    ASSERT_STREQ(cls, "SlbThumb");
    EXPECT_EQ(GetParent(t), parent_) << "a sibling of the slider";
    EXPECT_EQ(SendMessageA(t, SLBT_GETOWNER, 0, 0), LRESULT(s));
    EXPECT_EQ(Pos(s), 0);
    EXPECT_EQ(SendMessageA(s, SLB_GETRANGE, 0, 0), MAKELONG(0, 99));
    RECT r = ThumbRect(s);
    EXPECT_EQ(r.left, 11);
    EXPECT_EQ(r.top, 11);
    EXPECT_EQ(r.right - r.left, 12);
    EXPECT_EQ(r.bottom - r.top, 17);
    // SLB_SETPOS returns the position it replaces, here 0. At the maximum the thumb has used its
    // whole travel: 148 pixels of track less its own 12 is 136.
    EXPECT_EQ(SendMessageA(s, SLB_SETPOS, 99, 0), 0);
    EXPECT_EQ(ThumbRect(s).left, 11 + 136);
    // A position past the range is clamped to 99, which is also the old value returned.
    EXPECT_EQ(SendMessageA(s, SLB_SETPOS, 500, 0), 99);
    EXPECT_EQ(Pos(s), 99);
    // An empty range: the thumb is hidden and the slider disabled, with 0..99.
    EXPECT_EQ(SendMessageA(s, SLB_SETRANGE, 0, MAKELONG(5, 5)), MAKELONG(0, 99));
    EXPECT_FALSE(IsWindowVisible(t));
    EXPECT_FALSE(IsWindowEnabled(s));
    EXPECT_EQ(SendMessageA(s, SLB_GETRANGE, 0, 0), MAKELONG(0, 99));
    // A usable range undoes the hiding and disabling, and the position becomes the new minimum.
    SendMessageA(s, SLB_SETRANGE, 0, MAKELONG(10, 20));
    EXPECT_TRUE(IsWindowVisible(t));
    EXPECT_TRUE(IsWindowEnabled(s));
    EXPECT_EQ(Pos(s), 10);
    EXPECT_EQ(SendMessageA(t, SLBT_SETTRACK, 0, 0), 0);
    EXPECT_EQ(SendMessageA(t, SLBT_GETTRACK, 0, 0), 0);
    EXPECT_EQ(SendMessageA(t, SLBT_GETOWNERID, 0, 0), 600);
}

// With the range 0..120 a page is 10. The row starting at 115 shows the last page cut short at
// 120, and the one at 120 that a click which can't move the thumb sends nothing.
TEST_F(Slider, TrackClicksPageByATwelfthOfTheRange) {
    HWND s = MakeSlider();
    SendMessageA(s, SLB_SETRANGE, 0, MAKELONG(0, 120));
    struct Row {
        LONG start;
        int x;  // after the thumb; at 120 only the last end strip is left
        LONG value;
        std::vector<UINT> codes;
    } rows[] = {{0, 140, 10, {SLBN_PAGEDOWN}},
                {50, 140, 60, {SLBN_PAGEDOWN}},
                {115, 146, 120, {SLBN_PAGEDOWN}},
                {120, 149, 120, {}}};
    for (const auto& r : rows) {
        SendMessageA(s, SLB_SETPOS, WPARAM(r.start), 0);
        // Empties the record, so that the codes read below come from the click alone.
        Notes();
        M(s, WM_LBUTTONDOWN, r.x, 3);
        M(s, WM_LBUTTONUP, r.x, 3);
        EXPECT_EQ(Pos(s), r.value) << r.start;
        auto notes = Notes();
        std::vector<UINT> codes;
        for (const auto& n : notes) {
            codes.push_back(n.code);
            EXPECT_FALSE(n.posted);
            EXPECT_EQ(n.id, 600u);
            EXPECT_EQ(n.lParam, LPARAM(s));
        }
        EXPECT_EQ(codes, r.codes) << r.start;
    }
    // Before the thumb pages up.
    SendMessageA(s, SLB_SETPOS, 60, 0);
    M(s, WM_LBUTTONDOWN, 5, 3);
    M(s, WM_LBUTTONUP, 5, 3);
    EXPECT_EQ(Pos(s), 50);
}

// The rows build on each other: 50, 49, 48, 49, 50, then 99 and 0, so their order matters. Plain
// keypad plus steps down in value, yet with Ctrl it jumps to the maximum.
TEST_F(Slider, KeysMoveTheThumb) {
    HWND s = MakeSlider(SLBS_VERT, 601, 30, 150);
    SendMessageA(s, SLB_SETPOS, 50, 0);
    SetFocus(s);
    Notes();
    struct Row {
        UINT vk;
        bool ctrl;
        LONG value;
        UINT code;
    } rows[] = {
        {VK_ADD, false, 49, SLBN_LINEUP},        {VK_UP, false, 48, SLBN_LINEUP},
        {VK_SUBTRACT, false, 49, SLBN_LINEDOWN}, {VK_RIGHT, false, 50, SLBN_LINEDOWN},
        {VK_ADD, true, 99, SLBN_TOMAX},          {VK_SUBTRACT, true, 0, SLBN_TOMIN},
    };
    for (const auto& r : rows) {
        if (r.ctrl) Key(VK_CONTROL, true);
        Press(r.vk);
        if (r.ctrl) Key(VK_CONTROL, false);
        PumpUntilIdle();
        EXPECT_EQ(Pos(s), r.value) << r.vk;
        EXPECT_EQ(Codes(), std::vector<UINT>{r.code}) << r.vk;
    }
    // Ctrl with keypad plus goes to max, at the bottom of a vertical slider.
    SendMessageA(s, SLB_SETPOS, 99, 0);
    RECT r = ThumbRect(s);
    EXPECT_EQ(r.bottom, 10 + 150 - 1);
}

TEST_F(Slider, DraggingTheThumbAboveTheTrackHoldsItAtTheTop) {
    HWND s = MakeSlider(SLBS_VERT | SLBS_DRAWNTHUMB, 602, 30, 150);
    SendMessageA(s, SLB_SETPOS, 50, 0);
    HWND t = ThumbOf(s);
    RECT r = ThumbRect(s);
    EXPECT_EQ(r.right - r.left, 28) << "a drawn thumb: track width - 2 by 16";
    EXPECT_EQ(r.bottom - r.top, 16);
    Notes();
    M(t, WM_LBUTTONDOWN, 5, 8);
    M(t, WM_MOUSEMOVE, 5, -60);
    M(t, WM_MOUSEMOVE, 5, -200);
    EXPECT_EQ(Pos(s), 0);
    EXPECT_EQ(ThumbRect(s).top, 11);
    // The thumb is already at the top, but a further move still sends SLBN_THUMBTRACK: three
    // moves, three codes.
    M(t, WM_MOUSEMOVE, 5, -201);
    M(t, WM_LBUTTONUP, 5, -201);
    EXPECT_EQ(Codes(), (std::vector<UINT>{SLBN_THUMBDOWN, SLBN_THUMBTRACK, SLBN_THUMBTRACK,
                                          SLBN_THUMBTRACK, SLBN_THUMBUP}));
    // The press was on the thumb, but the focus goes to its slider.
    EXPECT_EQ(GetFocus(), s);
    // Half-way down the track: track 11..159 less the thumb's 16 gives d = 143.
    M(t, WM_LBUTTONDOWN, 5, 0);
    M(t, WM_MOUSEMOVE, 5, 66);
    M(t, WM_LBUTTONUP, 5, 66);
    // The thumb starts this drag at the top, so y 66 is 66 pixels of its 148 - 16 = 132 of travel;
    // 49.5 is cut to 49.
    EXPECT_EQ(Pos(s), 99 * 66 / 132);
}

// A page of the default range is 99 / 12, cut to 8. The press pages at once and the repeats follow
// after the delay. At 88 the thumb covers about x 121..132, short of the pointer at 140; at 96 it
// covers about 132..143, so paging ends there.
TEST_F(Slider, AHeldTrackPressRepeatsAfterItsDelay) {
    HWND s = MakeSlider();
    Notes();
    Mouse(s, WM_LBUTTONDOWN, 140, 3);
    PumpUntilIdle();
    EXPECT_EQ(Pos(s), 8);
    PumpFor(250);
    EXPECT_EQ(Pos(s), 8) << "two ticks of delay";
    PumpFor(100);
    EXPECT_EQ(Pos(s), 16);
    PumpFor(1000);
    EXPECT_EQ(Pos(s), 96) << "stops once the thumb reaches the pointer";
    Mouse(s, WM_LBUTTONUP, 140, 3);
    PumpFor(500);
    EXPECT_EQ(GetCapture(), nullptr);
    // Twelve pages of 8 make 96, one code each; the release and the wait after it add none.
    EXPECT_EQ(Codes().size(), 12u);
}

TEST_F(Slider, ADarkFaceGivesTheSmallThumbItsDarkIcon) {
    HWND s = MakeSlider(SLBS_VERT | SLBS_SMALL, 603, 30, 150);
    RECT r = ThumbRect(s);
    EXPECT_EQ(r.right - r.left, 19);
    EXPECT_EQ(r.bottom - r.top, 25);
    // The message returns the former face colour, which was the system's button face.
    EXPECT_EQ(SendMessageA(s, CTLM_SETFACECOLOR, 1, RGB(0x80, 0x80, 0x80)),
              LRESULT(GetSysColor(COLOR_BTNFACE)));
    PumpUntilIdle();
    r = ThumbRect(s);
    // The thumb window takes the size of the picture it shows: 19 by 25 for the small one, 14 by
    // 19 for the dark one.
    EXPECT_EQ(r.right - r.left, 14);
    EXPECT_EQ(r.bottom - r.top, 19);
    HWND t = ThumbOf(s);
    EXPECT_EQ(PixelAt(t, 7, 4), RGB(0x80, 0x80, 0x80)) << "the dark icon's face";
    // The dark icon's line fills rows 8 and 9, so y 8 hits it while y 4 lies between it and the
    // raised edge.
    EXPECT_EQ(PixelAt(t, 7, 8), RGB(0, 0, 0)) << "its black grip";
}

}  // namespace
}  // namespace qctltest
