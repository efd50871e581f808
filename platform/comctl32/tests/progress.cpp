// The progress bar: every setter answers what it replaced, and the bar fills its share.
#include "harness.h"

using namespace cctest;

namespace {

// Drives a progress bar purely through messages and checks both what each message answers and what
// gets painted. The first test sends a table of messages to one bar, so each row starts from the
// position, range and step the rows before it left. The second makes a new bar per style and
// samples pixels near both ends.
TEST(ProgressTest, SettersAnswerThePreviousValuesAndKeepThePositionInRange) {
    Parent parent;
    HWND p = Child(PROGRESS_CLASSW, parent.hwnd(), 3, 10, 10, 102, 20, 0);
    struct Case {
        UINT msg;
        WPARAM wp;
        LPARAM lp;
        LRESULT answer;
        int pos;
    } cases[] = {
        {PBM_SETPOS, 40, 0, 0, 40},
        {PBM_DELTAPOS, 25, 0, 40, 65},
        {PBM_SETPOS, 500, 0, 65, 100},
        {PBM_SETRANGE, 0, MAKELPARAM(0, 50), MAKELONG(0, 100), 50},
        {PBM_SETRANGE32, static_cast<WPARAM>(-10), 10, MAKELONG(0, 50), 10},
        {PBM_SETSTEP, 7, 0, 10, 10},
        {PBM_SETPOS, 0, 0, 10, 0},
        {PBM_STEPIT, 0, 0, 0, 7},
        {PBM_STEPIT, 0, 0, 7, -6},  // past the end starts again from the beginning
        {PBM_DELTAPOS, static_cast<WPARAM>(-100), 0, -6, -10},
    };
    // Narrowing the range pulls the position in: 100 becomes 50, then 10. The second PBM_STEPIT
    // takes 7 to 14, which is past 10, so the width of the range, 20, comes off and leaves -6.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(&c - cases));
        EXPECT_EQ(SendMessageW(p, c.msg, c.wp, c.lp), c.answer);
        EXPECT_EQ(SendMessageW(p, PBM_GETPOS, 0, 0), c.pos);
    }
    PBRANGE range{};
    // TRUE asks for the low limit as the answer and FALSE for the high one.
    EXPECT_EQ(SendMessageW(p, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range)), -10);
    EXPECT_EQ(range.iHigh, 10);
    EXPECT_EQ(SendMessageW(p, PBM_GETRANGE, FALSE, 0), 10);
}

TEST(ProgressTest, TheBarFillsItsShareOfTheControl) {
    Parent parent;
    for (DWORD style : {0u, static_cast<DWORD>(PBS_SMOOTH), static_cast<DWORD>(PBS_VERTICAL)}) {
        HWND p = Child(PROGRESS_CLASSW, parent.hwnd(), 3, 10, 10, 102, 102, style);
        SendMessageW(p, PBM_SETPOS, 50, 0);
        PumpUntilIdle();
        COLORREF bar = GetSysColor(COLOR_HIGHLIGHT), face = GetSysColor(COLOR_3DFACE);
        bool vertical = style & PBS_VERTICAL;
        // The client area is 100 pixels inside the sunken edge; the bar keeps a pixel off it.
        EXPECT_EQ(PixelAt(p, vertical ? 50 : 3, vertical ? 96 : 50), bar) << style;
        // Half full, a horizontal bar covers the left and a vertical one the bottom, so the
        // opposite end still shows the face colour.
        EXPECT_EQ(PixelAt(p, vertical ? 50 : 96, vertical ? 3 : 50), face) << style;
        EXPECT_EQ(SendMessageW(p, PBM_SETBARCOLOR, 0, RGB(1, 2, 3)),
                  static_cast<LRESULT>(CLR_DEFAULT));
        PumpUntilIdle();
        EXPECT_EQ(PixelAt(p, vertical ? 50 : 3, vertical ? 96 : 50), RGB(1, 2, 3));
        DestroyWindow(p);
    }
}

}  // namespace
