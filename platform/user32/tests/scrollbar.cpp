// Scroll bar values and visibility: SetScrollInfo and friends on frame bars and on controls,
// their errors, and how frame bars come and go with ranges and ShowScrollBar.
#include <functional>

#include "winhelp.h"

using namespace wintest;

namespace {

constexpr UINT kAll = SIF_ALL;

// The trailing 0 is nTrackPos. With the defaults this makes an empty record for GetScrollInfo to
// fill: cbSize must be right even for reading, and the mask picks the fields that come back.
SCROLLINFO Info(UINT mask, int nMin = 0, int nMax = 0, UINT page = 0, int pos = 0) {
    return SCROLLINFO{sizeof(SCROLLINFO), mask, nMin, nMax, page, pos, 0};
}

// The default style has no border, caption or WS_VSCROLL, so the client area starts at the full
// 200 by 200 and a frame bar appears only if a test causes it.
HWND Owner(DWORD style = WS_POPUP | WS_VISIBLE) {
    return TopLevel(Class(u"ScrollOwner"), style, 0, 0, 200, 200);
}

// The control is a child window, so destroying the parent destroys it too; the tests clean up only
// the owner.
HWND Control(HWND parent, DWORD style = SBS_VERT) {
    return Child(u"ScrollBar", parent, 7, 10, 10, 16, 200, WS_CHILD | WS_VISIBLE | style);
}

// A client rectangle starts at 0,0, so its right edge is the width.
int ClientWidth(HWND hwnd) {
    RECT rc;
    GetClientRect(hwnd, &rc);
    return rc.right;
}

// Every bit in the mask has to be set; one out of several gives false.
bool HasStyle(HWND hwnd, DWORD bits) {
    return (GetWindowLongW(hwnd, GWL_STYLE) & bits) == bits;
}

// True when both arrows are already disabled (EnableScrollBar reports no change).
bool ArrowsDisabled(HWND hwnd, int bar) {
    // This probe is not read-only: if the arrows were enabled, the call disables them while
    // answering false. Ask once per state, and let nothing afterwards depend on the arrows being
    // enabled.
    return !EnableScrollBar(hwnd, bar, ESB_DISABLE_BOTH);
}

}  // namespace

TEST(ScrollBar, SetScrollInfoClampsPageAndPositionOnFrameBarsAndControls) {
    struct Case {
        const char* what;
        SCROLLINFO set;
        // SetScrollInfo answers the position after clamping, not the one asked for.
        int returned;
        int nMin, nMax;
        UINT page;
        int pos;
        // True where the highest position lies above the minimum, except in the SIF_POS row: it
        // sets neither range nor page, so the bar stays hidden although the default 0..100 could
        // scroll.
        bool frameShown;  // the frame bar after the call (window made without WS_VSCROLL)
    } cases[] = {
        {"position stops at max - (page - 1)", Info(kAll, 0, 100, 10, 95), 91, 0, 100, 10, 91,
         true},
        {"position without a page reaches max", Info(kAll, 0, 100, 0, 250), 100, 0, 100, 0, 100,
         true},
        {"position below the minimum", Info(kAll, 10, 20, 0, 5), 10, 10, 20, 0, 10, true},
        {"page larger than the range", Info(kAll, 0, 9, 20, 3), 0, 0, 9, 10, 0, false},
        {"maximum below minimum is an empty range", Info(kAll, 50, 10, 0, 70), 50, 50, 50, 0, 50,
         false},
        {"position alone keeps the default range", Info(SIF_POS, 0, 0, 0, 150), 100, 0, 100, 0, 100,
         false},
        {"page equal to the range does not scroll", Info(kAll, 0, 99, 100, 0), 0, 0, 99, 100, 0,
         false},
        {"page one less than the range scrolls by one", Info(kAll, 0, 99, 99, 5), 1, 0, 99, 99, 1,
         true},
    };
    for (const auto& c : cases) {
        for (bool control : {false, true}) {
            // A new window for each pass keeps earlier values out; the SIF_POS row relies on the
            // untouched default range.
            HWND owner = Owner();
            HWND hwnd = control ? Control(owner) : owner;
            int bar = control ? SB_CTL : SB_VERT;
            EXPECT_EQ(SetScrollInfo(hwnd, bar, &c.set, TRUE), c.returned) << c.what;
            SCROLLINFO got = Info(kAll);
            ASSERT_TRUE(GetScrollInfo(hwnd, bar, &got)) << c.what;
            EXPECT_EQ(got.nMin, c.nMin) << c.what;
            EXPECT_EQ(got.nMax, c.nMax) << c.what;
            EXPECT_EQ(got.nPage, c.page) << c.what;
            EXPECT_EQ(got.nPos, c.pos) << c.what;
            EXPECT_EQ(got.nTrackPos, c.pos) << c.what << ": not tracking";
            EXPECT_EQ(GetScrollPos(hwnd, bar), c.pos) << c.what;
            // WS_VSCROLL stands for a bar in the window's own frame, so it says nothing about a
            // control.
            if (!control) {
                EXPECT_EQ(HasStyle(hwnd, WS_VSCROLL), c.frameShown) << c.what;
            }
            DestroyWindow(owner);
        }
    }
}

TEST(ScrollBar, DisableNoScrollKeepsTheBarAndDisablesItsArrows) {
    for (bool control : {false, true}) {
        HWND owner = Owner();
        HWND hwnd = control ? Control(owner) : owner;
        int bar = control ? SB_CTL : SB_VERT;
        // Range 0..9 with page 10 leaves only position 0. Without SIF_DISABLENOSCROLL the frame
        // bar would be hidden, as in the table of the clamping test.
        SCROLLINFO empty = Info(SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 9, 10);
        SetScrollInfo(hwnd, bar, &empty, TRUE);
        if (!control) {
            EXPECT_TRUE(HasStyle(hwnd, WS_VSCROLL));
        }
        EXPECT_TRUE(ArrowsDisabled(hwnd, bar)) << control;
        // Scrolling again enables them.
        SCROLLINFO scrolls = Info(SIF_RANGE | SIF_DISABLENOSCROLL, 0, 50);
        // The mask leaves out SIF_PAGE, so page 10 from the first call still counts: positions
        // 0..41 are now reachable, since 50 - 9 = 41.
        SetScrollInfo(hwnd, bar, &scrolls, TRUE);
        EXPECT_FALSE(ArrowsDisabled(hwnd, bar)) << control;
        DestroyWindow(owner);
    }
}

TEST(ScrollBar, PositionAndRangeFunctions) {
    for (bool control : {false, true}) {
        // The frame bar has to exist from the start here, because reading the range of a window
        // without bars fails with ERROR_NO_SCROLLBARS.
        HWND owner = Owner(WS_POPUP | WS_VISIBLE | WS_VSCROLL);
        HWND hwnd = control ? Control(owner) : owner;
        int bar = control ? SB_CTL : SB_VERT;
        // Starting at -1 shows that the call really wrote the 0 it reports for the minimum.
        int lo = -1, hi = -1;
        // Both kinds start with the range 0..100.
        EXPECT_TRUE(GetScrollRange(hwnd, bar, &lo, &hi));
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, 100);
        EXPECT_EQ(SetScrollPos(hwnd, bar, 30, TRUE), 0);
        EXPECT_EQ(SetScrollPos(hwnd, bar, 40, FALSE), 30) << "returns the previous position";
        EXPECT_TRUE(SetScrollRange(hwnd, bar, -20, 20, TRUE));
        // There is no page, so position 40 is cut to the new maximum itself, 20.
        EXPECT_EQ(GetScrollPos(hwnd, bar), 20) << "clamped into the new range";
        EXPECT_TRUE(GetScrollRange(hwnd, bar, &lo, &hi));
        EXPECT_EQ(lo, -20);
        EXPECT_EQ(hi, 20);
        SetLastError(0);
        // SetScrollRange refuses a maximum below the minimum, whereas SetScrollInfo accepts one
        // and turns 50..10 into 50..50.
        EXPECT_FALSE(SetScrollRange(hwnd, bar, 5, 4, TRUE));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SCROLLBAR_RANGE));
        DestroyWindow(owner);
    }
}

TEST(ScrollBar, ControlMessages) {
    HWND owner = Owner();
    HWND sb = Control(owner, SBS_HORZ);
    EXPECT_EQ(SendMessageW(sb, SBM_SETPOS, 60, FALSE), 0);
    EXPECT_EQ(SendMessageW(sb, SBM_GETPOS, 0, 0), 60);
    // SBM_SETRANGE answers the old position when it had to move, else 0.
    EXPECT_EQ(SendMessageW(sb, SBM_SETRANGE, 0, 80), 0);
    // Position 60 fitted into 0..80, so the call before answered 0. The range 0..50 pushes it to
    // 50, and the answer is the 60 it had.
    EXPECT_EQ(SendMessageW(sb, SBM_SETRANGEREDRAW, 0, 50), 60);
    int lo = -1, hi = -1;
    SendMessageW(sb, SBM_GETRANGE, reinterpret_cast<WPARAM>(&lo), reinterpret_cast<LPARAM>(&hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 50);
    EXPECT_EQ(SendMessageW(sb, SBM_GETPOS, 0, 0), 50);
    EXPECT_TRUE(SendMessageW(sb, SBM_ENABLE_ARROWS, ESB_DISABLE_LEFT, 0));
    // Repeating the request changes nothing and so answers FALSE, the same rule ArrowsDisabled
    // builds on.
    EXPECT_FALSE(SendMessageW(sb, SBM_ENABLE_ARROWS, ESB_DISABLE_LEFT, 0));
    EXPECT_EQ(SendMessageW(sb, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
    DestroyWindow(owner);
}

TEST(ScrollBar, Errors) {
    HWND plain = Owner();  // no frame bars and never given a range
    // The handle is kept after the window is destroyed, to serve as an invalid one.
    HWND gone = Owner();
    DestroyWindow(gone);
    SCROLLINFO si = Info(kAll);
    SCROLLINFO badSize = Info(kAll);
    badSize.cbSize = 12;
    SCROLLINFO badMask = Info(kAll | 0x100);
    int lo, hi;
    struct Case {
        const char* what;
        // The lambdas capture by reference, so the records above must outlive the table.
        // GetScrollPos returns an int, which converts to BOOL here.
        std::function<BOOL()> call;
        DWORD error;
    } cases[] = {
        {"GetScrollInfo of a destroyed window", [&] { return GetScrollInfo(gone, SB_VERT, &si); },
         ERROR_INVALID_WINDOW_HANDLE},
        {"SetScrollInfo of a destroyed window",
         [&] { return SetScrollInfo(gone, SB_VERT, &si, TRUE); }, ERROR_INVALID_WINDOW_HANDLE},
        {"GetScrollInfo without bars", [&] { return GetScrollInfo(plain, SB_VERT, &si); },
         ERROR_NO_SCROLLBARS},
        {"GetScrollPos without bars", [&] { return GetScrollPos(plain, SB_HORZ); },
         ERROR_NO_SCROLLBARS},
        {"GetScrollRange without bars", [&] { return GetScrollRange(plain, SB_HORZ, &lo, &hi); },
         ERROR_NO_SCROLLBARS},
        {"unknown bar", [&] { return GetScrollInfo(plain, 9, &si); }, ERROR_NO_SCROLLBARS},
        {"SB_BOTH is not one bar", [&] { return SetScrollPos(plain, SB_BOTH, 1, TRUE); },
         ERROR_NO_SCROLLBARS},
        {"record of a wrong size", [&] { return SetScrollInfo(plain, SB_VERT, &badSize, TRUE); },
         ERROR_INVALID_PARAMETER},
        {"unknown mask bits", [&] { return GetScrollInfo(plain, SB_VERT, &badMask); },
         ERROR_INVALID_PARAMETER},
        {"ShowScrollBar of a destroyed window", [&] { return ShowScrollBar(gone, SB_BOTH, TRUE); },
         ERROR_INVALID_WINDOW_HANDLE},
    };
    for (auto& c : cases) {
        SetLastError(0);
        // For GetScrollPos and SetScrollPos 0 is also an ordinary answer, so only the last error,
        // cleared before each call, proves the failure.
        EXPECT_EQ(c.call(), 0) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    EXPECT_FALSE(HasStyle(plain, WS_VSCROLL)) << "failed calls show nothing";
    DestroyWindow(plain);
}

TEST(ScrollBar, ShowScrollBarReframesTheWindow) {
    HWND hwnd = Owner(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    PumpUntilIdle();
    RECT before;
    GetClientRect(hwnd, &before);
    int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
    // The steps build on each other: hiding SB_VERT in the third leaves the horizontal bar from
    // the second. The size changes are still measured from the window without bars, as a vertical
    // bar takes width and a horizontal one height.
    struct Step {
        int bar;
        BOOL show;
        int dx, dy;  // client size change from the start
        DWORD style;
    } steps[] = {
        {SB_VERT, TRUE, -cx, 0, WS_VSCROLL},
        {SB_BOTH, TRUE, -cx, -cy, WS_VSCROLL | WS_HSCROLL},
        {SB_VERT, FALSE, 0, -cy, WS_HSCROLL},
        {SB_BOTH, FALSE, 0, 0, 0},
    };
    for (const auto& s : steps) {
        EXPECT_TRUE(ShowScrollBar(hwnd, s.bar, s.show));
        RECT rc;
        GetClientRect(hwnd, &rc);
        EXPECT_EQ(rc.right, before.right + s.dx) << s.bar << s.show;
        EXPECT_EQ(rc.bottom, before.bottom + s.dy) << s.bar << s.show;
        EXPECT_EQ(GetWindowLongW(hwnd, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL),
                  static_cast<LONG>(s.style));
    }
    // SB_CTL shows and hides the control window itself.
    HWND sb = Control(hwnd);
    EXPECT_TRUE(ShowScrollBar(sb, SB_CTL, FALSE));
    EXPECT_FALSE(IsWindowVisible(sb));
    DestroyWindow(hwnd);
}

TEST(ScrollBar, FrameBarsComeWithARangeAndGoWhenItEmpties) {
    HWND hwnd = Owner();
    int full = ClientWidth(hwnd);
    EXPECT_TRUE(SetScrollRange(hwnd, SB_VERT, 0, 50, TRUE));
    EXPECT_TRUE(HasStyle(hwnd, WS_VSCROLL));
    EXPECT_EQ(ClientWidth(hwnd), full - GetSystemMetrics(SM_CXVSCROLL));
    // A position other than 0 makes the clamping by the empty range below visible.
    SetScrollPos(hwnd, SB_VERT, 20, TRUE);
    EXPECT_TRUE(SetScrollRange(hwnd, SB_VERT, 0, 0, TRUE));
    EXPECT_FALSE(HasStyle(hwnd, WS_VSCROLL));
    EXPECT_EQ(ClientWidth(hwnd), full);
    // The hidden bar keeps its values.
    SCROLLINFO si = Info(kAll);
    // Reading succeeds although the bar is gone, because the window was once given a range; one
    // that never was fails with ERROR_NO_SCROLLBARS.
    EXPECT_TRUE(GetScrollInfo(hwnd, SB_VERT, &si));
    EXPECT_EQ(si.nMax, 0);
    // The 20 set earlier was cut to 0, the only position in 0..0.
    EXPECT_EQ(si.nPos, 0);
    // A position alone never shows a bar.
    SetScrollPos(hwnd, SB_VERT, 5, TRUE);
    EXPECT_FALSE(HasStyle(hwnd, WS_VSCROLL));
    DestroyWindow(hwnd);
}
