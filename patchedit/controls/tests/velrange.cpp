// The velocity-range control through its window: geometry, selection, end drags with the
// velocity taken from the scale's whole width, the scroll bar and the colours of its bars.
#include "velrange.h"

#include <gtest/gtest.h>

#include <functional>

#include "hosts.h"
#include "zel/testing.h"

namespace {

namespace ut = zel::user::testing;

class ZeleditVelRange : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(host.CreateEx(0, nullptr, "Host", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                                  nullptr, nullptr));
    }
    void TearDown() override {
        if (host.m_hWnd) host.DestroyWindow();
    }
    VVelRange* Make(int width, int height, int bars) {
        HWND w = CreateWindowExA(
            0, VVELRANGE_CLASS, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, width, height,
            host.m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(77)), nullptr, nullptr);
        EXPECT_TRUE(w);
        window = w;
        auto* control = static_cast<VVelRange*>(CWnd::FromHandlePermanent(w));
        control->SetBarCount(bars, TRUE);
        control->Invalidate(TRUE);
        control->UpdateWindow();
        return control;
    }
    // Paints what is pending and runs the queue.
    void Settle() {
        ut::PumpUntilIdle();
        ::UpdateWindow(window);
    }
    int RowMiddle(int row) { return UnitY(10 * row + 66) + UnitY(8) / 2; }

    CCommandHost host;
    HWND window = nullptr;
};

TEST_F(ZeleditVelRange, BarsFollowTheScaleAndTheRowsAndTheScrollBarComesAtFiveBars) {
    VVelRange* c = Make(300, 200, 4);
    c->SetBar(0, 0, 127);
    c->SetBar(1, 32, 64);
    c->SetBar(2, 0, 0);
    c->SetBar(3, 100, 120);
    c->Invalidate(TRUE);
    Settle();
    int left = UnitX(14) + 1, right = 300 - 1, width = right - left;
    EXPECT_EQ(c->m_scaleLeft, left);
    EXPECT_EQ(c->m_scaleRight, right);
    struct Case {
        int bar, low, high;
    } cases[] = {{0, 0, 127}, {1, 32, 64}, {2, 0, 0}, {3, 100, 120}};
    for (const Case& k : cases) {
        RECT r = c->BarRect(k.bar);
        EXPECT_EQ(r.left, left + k.low * width / 127) << k.bar;
        EXPECT_EQ(r.right, std::min(left + k.high * width / 127, right)) << k.bar;
        EXPECT_EQ(r.top, UnitY(10 * k.bar + 66)) << k.bar;
        EXPECT_EQ(r.bottom - r.top, UnitY(8)) << k.bar;
    }
    // Four bars: no scroll bar; five: rows 0 to 2.
    EXPECT_FALSE(::GetWindowLongA(window, GWL_STYLE) & WS_VSCROLL);
    c->SetBarCount(5, TRUE);
    Settle();
    EXPECT_TRUE(::GetWindowLongA(window, GWL_STYLE) & WS_VSCROLL);
    int low = -1, high = -1;
    ::GetScrollRange(window, SB_VERT, &low, &high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 2);
    ::SendMessageA(window, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(c->m_firstVisible, 1);
    ::SendMessageA(window, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 2), 0);
    EXPECT_EQ(c->m_firstVisible, 2);
    ::SendMessageA(window, WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(c->m_firstVisible, 2);
}

TEST_F(ZeleditVelRange, ClicksSelectAndDragsOnANarrowScaleGiveVelocitiesWithinTheOtherEnd) {
    // 100 pixels leave a scale narrower than 127: each velocity step is under a pixel.
    VVelRange* c = Make(100, 200, 2);
    c->SetBar(0, 0, 127);
    c->SetBar(1, 40, 127);
    c->Invalidate(TRUE);
    Settle();
    int left = c->m_scaleLeft, width = c->m_scaleRight - left;
    ASSERT_LT(width, 127);

    // A click on bar 2 selects it and says so.
    ut::Click(window, 60, RowMiddle(1));
    Settle();
    EXPECT_EQ(c->GetSelectedBar(), 1);
    ASSERT_EQ(host.commands.size(), 1u);
    EXPECT_EQ(host.commands[0], (Command{VVELRANGE_ID, VVRN_SELCHANGED, window}));
    host.commands.clear();

    // Its high end dragged to the middle of the scale: (x - left) x 127 / W, rounded.
    RECT r = c->BarRect(1);
    ut::Mouse(window, WM_LBUTTONDOWN, r.right - 1, RowMiddle(1));
    int x = left + width / 2;
    ut::Mouse(window, WM_MOUSEMOVE, x, RowMiddle(1));
    Settle();
    EXPECT_TRUE(host.commands.empty());
    ut::Mouse(window, WM_LBUTTONUP, x, RowMiddle(1));
    Settle();
    BYTE low = 0, high = 0;
    c->GetBar(1, &low, &high);
    EXPECT_EQ(low, 40);
    EXPECT_EQ(high, static_cast<int>(floor((x - left) * 127.0 / width + 0.5)));
    ASSERT_EQ(host.commands.size(), 1u);
    EXPECT_EQ(host.commands[0], (Command{VVELRANGE_ID, VVRN_RANGECHANGED, window}));

    // Dragged past the low end to the far left, the high end stops at the low end.
    r = c->BarRect(1);
    ut::Mouse(window, WM_LBUTTONDOWN, r.right, RowMiddle(1));
    ut::Mouse(window, WM_MOUSEMOVE, 0, RowMiddle(1));
    ut::Mouse(window, WM_LBUTTONUP, 0, RowMiddle(1));
    Settle();
    c->GetBar(1, &low, &high);
    EXPECT_EQ(low, 40);
    EXPECT_EQ(high, 40);

    // And a low end dragged past the high end stops there.
    c->SetBar(1, 40, 60);
    c->Invalidate(TRUE);
    Settle();
    r = c->BarRect(1);
    ut::Mouse(window, WM_LBUTTONDOWN, r.left, RowMiddle(1));
    ut::Mouse(window, WM_MOUSEMOVE, 99, RowMiddle(1));
    ut::Mouse(window, WM_LBUTTONUP, 99, RowMiddle(1));
    Settle();
    c->GetBar(1, &low, &high);
    EXPECT_EQ(low, 60);
    EXPECT_EQ(high, 60);
}

TEST_F(ZeleditVelRange, TheSelectedBarIsBlackInARedFrameAndTheOthersGrey) {
    VVelRange* c = Make(300, 200, 2);
    c->SetBar(0, 20, 100);
    c->SetBar(1, 20, 100);
    c->SelectBar(1, TRUE);
    c->Invalidate(TRUE);
    Settle();
    RECT selected = c->BarRect(1), other = c->BarRect(0);
    int midX = (selected.left + selected.right) / 2;
    EXPECT_EQ(ut::PixelAt(window, midX, selected.top), RGB(255, 0, 0));
    EXPECT_EQ(ut::PixelAt(window, midX, (selected.top + selected.bottom) / 2), RGB(0, 0, 0));
    EXPECT_EQ(ut::PixelAt(window, midX, other.top), RGB(0, 0, 0));
    EXPECT_EQ(ut::PixelAt(window, midX, (other.top + other.bottom) / 2), RGB(0xC0, 0xC0, 0xC0));
}

}  // namespace
