// The trackbar dragged, paged and keyed, with the codes and positions its parent hears, its
// ticks, and styles changed while it is shown.
#include <memory>

#include "harness.h"

using namespace cctest;

namespace {

// Drives a real trackbar child with mouse, key and message input, then compares its position, its
// thumb rectangle, its painted ticks and the scroll codes its parent heard. Input is pumped
// through the message queue before results are checked, while a message sent directly has taken
// effect by the time it returns. The fixture holds one parent per test, so a test that compares
// codes over several rounds clears the heard list between them.
struct TrackbarTest : ::testing::Test {
    Parent parent;

    HWND Make(DWORD style, int cx = 200, int cy = 30) {
        HWND t = Child(TRACKBAR_CLASSW, parent.hwnd(), 5, 10, 10, cx, cy, style);
        // With a range of 0 to 100 a position reads as a percentage of the channel's length.
        SendMessageW(t, TBM_SETRANGE, TRUE, MAKELONG(0, 100));
        return t;
    }
    // Keeps the order of arrival and pairs each code with the position sent along with it, so a
    // drag can be checked for both at once.
    std::vector<std::pair<UINT, WORD>> Scrolls(UINT msg) const {
        std::vector<std::pair<UINT, WORD>> out;
        for (const Heard& h : parent.heard)
            if (h.msg == msg) out.push_back({h.code, h.pos});
        return out;
    }
};

POINT Centre(const RECT& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

TEST_F(TrackbarTest, DraggingTheThumbTracksAndEndsWithItsPosition) {
    for (DWORD style : {TBS_HORZ, TBS_VERT}) {
        // Both styles run against the same parent, so the first round's messages must go before
        // the second is compared.
        parent.heard.clear();
        // TBS_HORZ is zero, so the TBS_VERT bit alone tells the two styles apart.
        bool vertical = style & TBS_VERT;
        HWND t = vertical ? Make(style, 30, 200) : Make(style);
        RECT thumb;
        SendMessageW(t, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
        // Grabbing the thumb at its centre lets the pointer's coordinate stand for the thumb's
        // centre in the sums below.
        POINT at = Centre(thumb);
        // The spy comes after the child is made, because creating a child also sends
        // WM_PARENTNOTIFY and the check below expects exactly one.
        MessageSpy spy(parent.hwnd());
        Mouse(t, WM_LBUTTONDOWN, at.x, at.y);
        PumpUntilIdle();
        // A press on a child tells its parent, as for any child window.
        EXPECT_EQ(spy.Ids({WM_PARENTNOTIFY}), std::vector<UINT>{WM_PARENTNOTIFY});
        // The channel runs from 9 to 191: the middle is position 50.
        for (int c : {60, 100}) {
            // The position is (c - 9) * 100 / 182, so 60 gives about 28 and 100 gives 50. Only the
            // coordinate along the channel changes.
            Mouse(t, WM_MOUSEMOVE, vertical ? at.x : c, vertical ? c : at.y);
            PumpUntilIdle();
        }
        Mouse(t, WM_LBUTTONUP, vertical ? at.x : 100, vertical ? 100 : at.y);
        PumpUntilIdle();
        EXPECT_EQ(SendMessageW(t, TBM_GETPOS, 0, 0), 50);
        UINT msg = vertical ? WM_VSCROLL : WM_HSCROLL;
        // The release reports the final position first and then the end of tracking, which carries
        // 0 and not the position.
        auto expected = std::vector<std::pair<UINT, WORD>>{
            {TB_THUMBTRACK, 28}, {TB_THUMBTRACK, 50}, {TB_THUMBPOSITION, 50}, {TB_ENDTRACK, 0}};
        EXPECT_EQ(Scrolls(msg), expected);
        EXPECT_EQ(parent.heard.back().from, t);
        RECT moved;
        SendMessageW(t, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&moved));
        EXPECT_EQ(vertical ? Centre(moved).y : Centre(moved).x, 100);
        DestroyWindow(t);
    }
}

TEST_F(TrackbarTest, HoldingOnTheChannelPagesUntilTheThumbIsUnderThePointer) {
    HWND t = Make(TBS_HORZ | TBS_AUTOTICKS);
    Mouse(t, WM_LBUTTONDOWN, 150, 15);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageW(t, TBM_GETPOS, 0, 0), 20);
    // The pointer at 150 matches position 77. After pages to 20, 40 and 60 the thumb's centre is
    // near 118, still short of it; at 80 it is near 155 and the thumb covers the pointer. Paging
    // then stops, however long the button is held.
    PumpFor(1000);
    Mouse(t, WM_LBUTTONUP, 150, 15);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageW(t, TBM_GETPOS, 0, 0), 80);
    EXPECT_EQ(parent.Codes(WM_HSCROLL),
              (std::vector<UINT>{TB_PAGEDOWN, TB_PAGEDOWN, TB_PAGEDOWN, TB_PAGEDOWN, TB_ENDTRACK}));
    // Back towards the start with a page size of our own.
    EXPECT_EQ(SendMessageW(t, TBM_SETPAGESIZE, 0, 50), 20);
    parent.heard.clear();
    // The page goes from 80 to 30, with the thumb near 64. The pointer at 20 is still before it,
    // but the button is up before a repeat, so one page is all.
    Click(t, 20, 15);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageW(t, TBM_GETPOS, 0, 0), 30);
    EXPECT_EQ(parent.Codes(WM_HSCROLL), (std::vector<UINT>{TB_PAGEUP, TB_ENDTRACK}));
}

TEST_F(TrackbarTest, KeysMoveByLinePageAndToTheEnds) {
    HWND t = Make(TBS_HORZ);
    SendMessageW(t, TBM_SETLINESIZE, 0, 3);
    SendMessageW(t, TBM_SETPOS, TRUE, 50);
    SetFocus(t);
    struct Case {
        UINT vk;
        UINT code;
        int pos;
    } cases[] = {
        {VK_RIGHT, TB_LINEDOWN, 53}, {VK_UP, TB_LINEUP, 50},   {VK_NEXT, TB_PAGEDOWN, 70},
        {VK_PRIOR, TB_PAGEUP, 50},   {VK_END, TB_BOTTOM, 100}, {VK_RIGHT, TB_LINEDOWN, 100},
        {VK_HOME, TB_TOP, 0},        {VK_LEFT, TB_LINEUP, 0},
    };
    // Each case starts from the position the one before it left, so their order matters: 50 + 3 =
    // 53, back to 50, a page of 20 to 70, and so on.
    for (const Case& c : cases) {
        parent.heard.clear();
        Press(c.vk);
        PumpUntilIdle();
        // A key that cannot move the thumb any further, such as Right at 100 or Left at 0, is
        // still reported to the parent.
        EXPECT_EQ(parent.Codes(WM_HSCROLL), (std::vector<UINT>{c.code, TB_ENDTRACK})) << c.vk;
        EXPECT_EQ(SendMessageW(t, TBM_GETPOS, 0, 0), c.pos) << c.vk;
    }
}

TEST_F(TrackbarTest, TicksFollowTheStyleAtTheNextPaint) {
    HWND t = Make(TBS_HORZ | TBS_AUTOTICKS);
    SendMessageW(t, TBM_SETTICFREQ, 10, 0);
    // Both ends count: 0, 10 and so on up to 100 make eleven.
    EXPECT_EQ(SendMessageW(t, TBM_GETNUMTICS, 0, 0), 11);
    RECT thumb;
    // Parking the thumb at the far end keeps it away from x = 100, where the pixels are read.
    SendMessageW(t, TBM_SETPOS, TRUE, 100);
    SendMessageW(t, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
    PumpUntilIdle();
    // Position 50's tick lies below the channel, at x = 100.
    COLORREF ink = GetSysColor(COLOR_BTNTEXT);
    EXPECT_EQ(PixelAt(t, 100, thumb.bottom + 2), ink);
    EXPECT_NE(PixelAt(t, 100, thumb.top - 3), ink);
    struct Case {
        DWORD style;
        bool below, above;
        int count;
    } cases[] = {
        {TBS_HORZ | TBS_AUTOTICKS | TBS_BOTH, true, true, 11},
        {TBS_HORZ | TBS_AUTOTICKS | TBS_TOP, false, true, 11},
        {TBS_HORZ | TBS_AUTOTICKS | TBS_NOTICKS, false, false, 0},
        {TBS_HORZ, false, true, 2},  // only the ends, since no tick was set
    };
    for (const Case& c : cases) {
        // This replaces the whole style word, so the child and visible bits have to be given again
        // or the control would lose them.
        SetWindowLongW(t, GWL_STYLE, WS_CHILD | WS_VISIBLE | c.style);
        InvalidateRect(t, nullptr, TRUE);
        PumpUntilIdle();
        // The probed pixels are measured from the thumb, whose place may differ from style to
        // style, so its rectangle is read afresh.
        SendMessageW(t, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
        EXPECT_EQ(PixelAt(t, 100, thumb.bottom + 2) == ink, c.below) << c.style;
        EXPECT_EQ(SendMessageW(t, TBM_GETNUMTICS, 0, 0), c.count) << c.style;
        if (c.count == 2) {
            EXPECT_NE(PixelAt(t, 100, thumb.top - 3), ink);
        } else if (c.above) {
            EXPECT_EQ(PixelAt(t, 100, thumb.top - 3), ink) << c.style;
        }
    }
    // Ticks set one by one, inside the range only.
    EXPECT_TRUE(SendMessageW(t, TBM_SETTIC, 0, 50));
    EXPECT_FALSE(SendMessageW(t, TBM_SETTIC, 0, 101));
    // The count includes the two end ticks, but the index does not: index 0 below is the tick at
    // 50, not the one at 0.
    EXPECT_EQ(SendMessageW(t, TBM_GETNUMTICS, 0, 0), 3);
    EXPECT_EQ(SendMessageW(t, TBM_GETTIC, 0, 0), 50);
    EXPECT_EQ(SendMessageW(t, TBM_GETTIC, 5, 0), -1);
    SendMessageW(t, TBM_CLEARTICS, TRUE, 0);
    EXPECT_EQ(SendMessageW(t, TBM_GETNUMTICS, 0, 0), 2);
}

TEST_F(TrackbarTest, PositionsStayInsideTheRange) {
    HWND t = Make(TBS_HORZ);
    struct Case {
        UINT msg;
        LPARAM lp;
        int min, max, pos;
    } cases[] = {
        {TBM_SETPOS, 150, 0, 100, 100},     {TBM_SETPOS, -5, 0, 100, 0},
        {TBM_SETRANGEMIN, 10, 10, 100, 10}, {TBM_SETRANGEMAX, 40, 10, 40, 10},
        {TBM_SETPOS, 30, 10, 40, 30},       {TBM_SETRANGE, MAKELONG(-20, 20), -20, 20, 20},
    };
    // The cases build on each other. Raising the minimum to 10 pulls position 0 up to 10, and the
    // last range, -20 to 20, pulls 30 down to 20.
    for (const Case& c : cases) {
        SendMessageW(t, c.msg, TRUE, c.lp);
        EXPECT_EQ(SendMessageW(t, TBM_GETRANGEMIN, 0, 0), c.min);
        EXPECT_EQ(SendMessageW(t, TBM_GETRANGEMAX, 0, 0), c.max);
        EXPECT_EQ(SendMessageW(t, TBM_GETPOS, 0, 0), c.pos);
    }
    // The last range spans 40, so the page size is 40 / 5 = 8; it follows the range as long as no
    // size has been set.
    EXPECT_EQ(SendMessageW(t, TBM_GETPAGESIZE, 0, 0), 8);  // a fifth of the range
    RECT channel{};
    SendMessageW(t, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
    EXPECT_EQ(channel.left, 4);
    EXPECT_EQ(channel.right, 197);
    EXPECT_EQ(SendMessageW(t, TBM_GETCHANNELRECT, 0, 0), 0);
}

}  // namespace
