// The status bar: its place along the parent, parts and their texts in every kind, simple
// mode, the size grip; and the animation control, which is only ever placed.
#include "harness.h"

using namespace cctest;

namespace {

// Makes a status bar with a size grip, the text "Ready" and control id 7 under a 300 by 200 parent
// for each test, then checks its placement, parts, drawing and simple mode through messages. The
// tests rely on those starting values: the width gives the last part's right edge, the text turns
// up in part 0, and the id comes back in WM_DRAWITEM. A separate test places an animation control
// that refuses its clip.
struct StatusBarTest : ::testing::Test {
    Parent parent{300, 200};
    HWND bar = nullptr;

    void SetUp() override {
        bar =
            CreateStatusWindowW(WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, u"Ready", parent.hwnd(), 7);
        ASSERT_TRUE(bar);
        PumpUntilIdle();
    }
};

TEST_F(StatusBarTest, SitsAlongTheBottomOfItsParentAndFollowsItsSize) {
    RECT rc;
    GetWindowRect(bar, &rc);
    // A RECT is mapped as two points, which turns the screen rectangle into the parent's client
    // coordinates.
    MapWindowPoints(nullptr, parent.hwnd(), reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.right, 300);
    EXPECT_EQ(rc.bottom, 200);
    EXPECT_GT(rc.bottom - rc.top, 10);
    SetWindowPos(parent.hwnd(), nullptr, 0, 0, 250, 150, SWP_NOMOVE | SWP_NOZORDER);
    // The message carries no size, so the bar has to work out its new place from the parent
    // itself.
    SendMessageW(bar, WM_SIZE, 0, 0);
    GetWindowRect(bar, &rc);
    MapWindowPoints(nullptr, parent.hwnd(), reinterpret_cast<POINT*>(&rc), 2);
    EXPECT_EQ(rc.right, 250);
    EXPECT_EQ(rc.bottom, 150);
    // The grip takes the corner for sizing the parent.
    POINT corner{rc.right - 2, rc.bottom - 2};
    ClientToScreen(parent.hwnd(), &corner);
    // Hit testing takes screen coordinates, hence the conversion of the corner first.
    EXPECT_EQ(SendMessageW(bar, WM_NCHITTEST, 0, MAKELPARAM(corner.x, corner.y)), HTBOTTOMRIGHT);
}

TEST_F(StatusBarTest, PartsHoldTextsOfEveryKind) {
    // These are right edges in client coordinates, not widths; -1 runs the last part to the end of
    // the bar.
    int edges[] = {60, 120, -1};
    EXPECT_TRUE(SendMessageW(bar, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges)));
    int back[4] = {};
    EXPECT_EQ(SendMessageW(bar, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(back)), 3);
    EXPECT_EQ(back[2], -1);
    RECT r1, r2;
    EXPECT_TRUE(SendMessageW(bar, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&r1)));
    EXPECT_TRUE(SendMessageW(bar, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&r2)));
    // Part 1 begins 2 pixels after part 0's edge: 60 + 2 = 62.
    EXPECT_EQ(r1.left, 62);
    EXPECT_EQ(r1.right, 120);
    EXPECT_EQ(r2.right, 300);
    // Valid indexes are 0 to 2 here, so 3 is refused, as are an empty part list and a null one.
    EXPECT_FALSE(SendMessageW(bar, SB_GETRECT, 3, reinterpret_cast<LPARAM>(&r1)));
    EXPECT_FALSE(SendMessageW(bar, SB_SETPARTS, 0, reinterpret_cast<LPARAM>(edges)));
    EXPECT_FALSE(SendMessageW(bar, SB_SETPARTS, 2, 0));

    // The first part kept the window's text.
    WCHAR text[32];
    // The low word is the text length and the high word the drawing type: 5 characters, normal
    // border.
    EXPECT_EQ(SendMessageW(bar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text)), MAKELONG(5, 0));
    EXPECT_EQ(std::u16string(text), u"Ready");
    struct Case {
        WPARAM how;
        COLORREF corner;  // the part's top-left pixel
    } cases[] = {
        {0, GetSysColor(COLOR_3DSHADOW)},
        {SBT_NOBORDERS, GetSysColor(COLOR_3DFACE)},
        {SBT_POPOUT, GetSysColor(COLOR_3DHILIGHT)},
    };
    for (const Case& c : cases) {
        // The part index sits in the low byte and the drawing type in the bits above it, so one
        // wParam carries both.
        EXPECT_TRUE(
            SendMessageA(bar, SB_SETTEXTA, 1 | c.how, reinterpret_cast<LPARAM>("44100 Hz")));
        char ansi[32];
        EXPECT_EQ(SendMessageA(bar, SB_GETTEXTA, 1, reinterpret_cast<LPARAM>(ansi)),
                  MAKELONG(8, c.how));
        EXPECT_STREQ(ansi, "44100 Hz");
        EXPECT_EQ(SendMessageW(bar, SB_GETTEXTLENGTHW, 1, 0), MAKELONG(8, c.how));
        PumpUntilIdle();
        // r1 still has to hold part 1's rectangle, although the refused SB_GETRECT for part 3 was
        // given it too.
        EXPECT_EQ(PixelAt(bar, r1.left, r1.top), c.corner) << c.how;
    }
    EXPECT_FALSE(SendMessageW(bar, SB_SETTEXTW, 5, reinterpret_cast<LPARAM>(u"x")));
    EXPECT_EQ(SendMessageW(bar, SB_GETTEXTLENGTHW, 5, 0), 0);

    // An owner-drawn part is drawn by the parent with the value it was given.
    MessageSpy spy(parent.hwnd());
    // With SBT_OWNERDRAW the lParam is a plain value rather than a string pointer, and SB_GETTEXTW
    // hands it back as its answer, which is why no buffer is passed.
    EXPECT_TRUE(SendMessageW(bar, SB_SETTEXTW, 2 | SBT_OWNERDRAW, 0x1234));
    EXPECT_EQ(SendMessageW(bar, SB_GETTEXTW, 2, 0), 0x1234);
    // Paints at once, so that WM_DRAWITEM has reached the parent before the spy's messages are
    // read.
    UpdateWindow(bar);
    bool drawn = false;
    for (const auto& m : spy.Messages()) {
        if (m.msg != WM_DRAWITEM) continue;
        EXPECT_EQ(m.wParam, 7u);
        drawn = true;
    }
    EXPECT_TRUE(drawn);
}

TEST_F(StatusBarTest, SimpleModeShowsItsOwnText) {
    int edges[] = {60, -1};
    SendMessageW(bar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
    SendMessageW(bar, SB_SIMPLE, TRUE, 0);
    EXPECT_TRUE(SendMessageW(bar, SB_ISSIMPLE, 0, 0));
    EXPECT_TRUE(
        SendMessageW(bar, SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(u"Menu help")));
    RECT r;
    // While simple mode is on, part 0 reports the whole width of 300 rather than its own edge at
    // 60.
    EXPECT_TRUE(SendMessageW(bar, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&r)));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 300);
    // Leaving simple mode shows the parts again, their texts kept.
    SendMessageW(bar, SB_SIMPLE, FALSE, 0);
    WCHAR text[32];
    SendMessageW(bar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(std::u16string(text), u"Ready");
    EXPECT_TRUE(SendMessageW(bar, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&r)));
    EXPECT_EQ(r.right, 60);
}

TEST(AnimateTest, IsPlacedAndOpensNothing) {
    Parent parent;
    HWND a = Child(ANIMATE_CLASSW, parent.hwnd(), 3, 10, 10, 100, 4, ACS_CENTER);
    ASSERT_TRUE(a);
    EXPECT_FALSE(SendMessageW(a, ACM_OPENW, 0, reinterpret_cast<LPARAM>(u"clip.avi")));
    EXPECT_FALSE(SendMessageW(a, ACM_PLAY, static_cast<WPARAM>(-1), MAKELONG(0, -1)));
    // The middle of the 100 by 4 control shows plain face colour, as no clip was opened.
    EXPECT_EQ(PixelAt(a, 50, 2), GetSysColor(COLOR_3DFACE));
}

}  // namespace
