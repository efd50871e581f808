// The key-range control through its window: bars clipped to the keyboard's view, selection and
// end drags, the octave auto-scroll while a drag rests at the edge (on the clock), rows that
// scroll, and the keyboard strip that plays notes.
#include "keyrange.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "hosts.h"
#include "mmnull.h"
#include "zel/testing.h"

namespace {

namespace ut = zel::user::testing;

class ZeleditKeyRange : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(host.CreateEx(0, nullptr, "Host", WS_POPUP | WS_VISIBLE, 0, 0, 800, 400,
                                  nullptr, nullptr));
    }
    void TearDown() override {
        if (host.m_hWnd) host.DestroyWindow();
        if (midi) midiOutClose(midi);
    }
    VKeyRange* Make(int width, int height, int bars) {
        window = CreateWindowExA(
            0, VKEYRANGE_CLASS, "", WS_CHILD | WS_VISIBLE, 0, 0, width, height, host.m_hWnd,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(VKEYRANGE_ID)), nullptr, nullptr);
        EXPECT_TRUE(window);
        auto* c = static_cast<VKeyRange*>(CWnd::FromHandlePermanent(window));
        c->SetBarCount(bars, TRUE);
        return c;
    }
    void Settle() {
        ut::PumpUntilIdle();
        ::InvalidateRect(window, nullptr, TRUE);
        ::UpdateWindow(window);
        ut::PumpUntilIdle();
    }
    int RowMiddle(int row) { return UnitY(10 * row + 47) + UnitY(8) / 2; }
    int KeyLeft(VKeyRange* c, int key) {
        int first = 0, left = 0;
        c->GetVisibleKeys(&first, nullptr);
        c->m_keyboard->KeyPosition(key - first, &left, nullptr);
        return left;
    }
    int KeyRight(VKeyRange* c, int key) {
        int first = 0, right = 0;
        c->GetVisibleKeys(&first, nullptr);
        c->m_keyboard->KeyPosition(key - first, nullptr, &right);
        return right;
    }

    CCommandHost host;
    HWND window = nullptr;
    HMIDIOUT midi = nullptr;
};

TEST_F(ZeleditKeyRange, BarsAreClippedToTheKeysInView) {
    VKeyRange* c = Make(400, 200, 4);
    c->SetFirstOctave(3, TRUE);
    c->SetBar(0, 10, 20);   // left of the view
    c->SetBar(1, 20, 45);   // runs on from the left
    c->SetBar(2, 40, 50);   // inside
    c->SetBar(3, 60, 127);  // runs past the right edge
    c->SelectBar(2, FALSE);
    Settle();
    int first = 0, last = 0;
    c->GetVisibleKeys(&first, &last);
    ASSERT_EQ(first, 36);
    ASSERT_GT(last, 60);
    ASSERT_LT(last, 127);
    RECT r0 = c->m_bars[0].rect, r1 = c->m_bars[1].rect, r2 = c->m_bars[2].rect,
         r3 = c->m_bars[3].rect;
    EXPECT_EQ(r0.left, r0.right);
    EXPECT_EQ(r1.left, c->m_margin);
    EXPECT_EQ(r1.right, KeyRight(c, 45));
    EXPECT_EQ(r2.left, KeyLeft(c, 40));
    EXPECT_EQ(r2.right, KeyRight(c, 50));
    EXPECT_EQ(r3.left, KeyLeft(c, 60));
    EXPECT_EQ(r3.right, c->m_rightEdge);
    // The bar running on has no left border: its fill colour reaches the margin.
    const COLORREF grey = RGB(0xC0, 0xC0, 0xC0);
    EXPECT_EQ(ut::PixelAt(window, r1.left, RowMiddle(1)), grey);
    EXPECT_EQ(ut::PixelAt(window, r3.left, RowMiddle(3)), RGB(0, 0, 0));
    EXPECT_EQ(ut::PixelAt(window, (r2.left + r2.right) / 2, r2.top), RGB(255, 0, 0));
    EXPECT_EQ(ut::PixelAt(window, (r2.left + r2.right) / 2, RowMiddle(2)), RGB(0, 0, 0));
}

TEST_F(ZeleditKeyRange, ClicksSelectAndEndDragsStopAtTheOtherEnd) {
    VKeyRange* c = Make(400, 200, 2);
    c->SetBar(0, 40, 50);
    c->SetBar(1, 52, 60);
    Settle();
    RECT r1 = c->m_bars[1].rect;
    ut::Click(window, (r1.left + r1.right) / 2, RowMiddle(1));
    Settle();
    EXPECT_EQ(c->GetSelectedBar(), 1);
    ASSERT_EQ(host.commands.size(), 1u);
    EXPECT_EQ(host.commands[0], (Command{VKEYRANGE_ID, VKRN_SELCHANGED, window}));

    // The low end dragged far past the high end: one key, low = high.
    host.commands.clear();
    ut::Mouse(window, WM_LBUTTONDOWN, r1.left, RowMiddle(1));
    ut::PumpUntilIdle();
    ut::Mouse(window, WM_MOUSEMOVE, KeyLeft(c, 64) + 2, RowMiddle(1));
    ut::Mouse(window, WM_LBUTTONUP, KeyLeft(c, 64) + 2, RowMiddle(1));
    Settle();
    BYTE low = 0, high = 0;
    c->GetBar(1, &low, &high);
    EXPECT_EQ(low, 60);
    EXPECT_EQ(high, 60);
    ASSERT_EQ(host.commands.size(), 1u);
    EXPECT_EQ(host.commands[0], (Command{VKEYRANGE_ID, VKRN_RANGECHANGED, window}));

    // The high end dragged onto the middle of key 55, G.
    c->SetBar(1, 52, 60);
    Settle();
    RECT r = c->m_bars[1].rect;
    ut::Mouse(window, WM_LBUTTONDOWN, r.right, RowMiddle(1));
    ut::PumpUntilIdle();
    int g = (KeyLeft(c, 55) + KeyRight(c, 55)) / 2;
    ut::Mouse(window, WM_MOUSEMOVE, g, RowMiddle(1));
    ut::Mouse(window, WM_LBUTTONUP, g, RowMiddle(1));
    Settle();
    c->GetBar(1, &low, &high);
    EXPECT_EQ(low, 52);
    EXPECT_EQ(high, 55);

    // A press that moves nothing changes nothing and sends nothing.
    host.commands.clear();
    r = c->m_bars[1].rect;
    ut::Click(window, (r.left + r.right) / 2, RowMiddle(1));
    Settle();
    EXPECT_TRUE(host.commands.empty());
}

TEST_F(ZeleditKeyRange, ADragRestingAtTheRightEdgeScrollsAnOctaveEvery400ms) {
    VKeyRange* c = Make(300, 200, 1);
    c->SetFirstOctave(3, TRUE);
    c->SetBar(0, 40, 44);
    Settle();
    int max = c->m_hMax;
    ASSERT_GE(max, 5);
    RECT r = c->m_bars[0].rect;
    ut::Mouse(window, WM_LBUTTONDOWN, r.right, RowMiddle(0));
    ut::PumpUntilIdle();
    ut::Mouse(window, WM_MOUSEMOVE, c->m_rightEdge, RowMiddle(0));
    // The queue goes idle while the drag rests at the edge: the steps come from a timer.
    ut::PumpUntilIdle();
    EXPECT_EQ(c->m_keyboard->m_firstOctave, 4u);
    ut::PumpFor(399);
    EXPECT_EQ(c->m_keyboard->m_firstOctave, 4u);
    ut::PumpFor(1);
    EXPECT_EQ(c->m_keyboard->m_firstOctave, 5u);
    ut::PumpFor(400 * 20);
    EXPECT_EQ(c->m_keyboard->m_firstOctave, static_cast<UINT>(max));
    ut::Mouse(window, WM_LBUTTONUP, c->m_rightEdge, RowMiddle(0));
    Settle();
    int last = 0;
    c->GetVisibleKeys(nullptr, &last);
    BYTE low = 0, high = 0;
    c->GetBar(0, &low, &high);
    EXPECT_EQ(low, 40);
    EXPECT_EQ(high, last);
    // After the release the timer is gone.
    ut::PumpFor(2000);
    EXPECT_EQ(c->m_keyboard->m_firstOctave, static_cast<UINT>(max));
}

TEST_F(ZeleditKeyRange, RowsScrollAndASelectedBarBelowTheViewIsBroughtIn) {
    VKeyRange* c = Make(400, UnitY(45) + 10 * 4 + 2, 8);
    for (int i = 0; i < 8; ++i) c->SetBar(i, static_cast<BYTE>(40 + i), static_cast<BYTE>(41 + i));
    Settle();
    EXPECT_TRUE(::GetWindowLongA(window, GWL_STYLE) & WS_VSCROLL);
    int low = -1, high = -1;
    ::GetScrollRange(window, SB_VERT, &low, &high);
    RECT client;
    ::GetClientRect(window, &client);
    EXPECT_EQ(high, 8 - (client.bottom - UnitY(45)) / 10);
    c->SelectBar(7, TRUE);
    EXPECT_GT(c->m_firstVisible, 0);
    EXPECT_EQ(::GetScrollPos(window, SB_VERT), c->m_firstVisible);
}

TEST_F(ZeleditKeyRange, TheKeyboardStripPlaysTheKeyUnderThePress) {
    ASSERT_TRUE(NullDrvRegister(u"midi", u"mmnull.dll"));
    ASSERT_EQ(midiOutOpen(&midi, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    VKeyRange* c = Make(400, 200, 1);
    c->SetFirstOctave(4, TRUE);
    c->SetVelocity(90);
    c->SetChannel(2);
    c->SetMidiOut(midi);
    Settle();
    // The lower part of the first white key: C of octave 4, key 48.
    ut::Click(window, KeyLeft(c, 48) + 2, UnitY(45) - 4);
    Settle();
    auto take = reinterpret_cast<NULLDRV_TAKEOUTPUT>(
        GetProcAddress(GetModuleHandleA("mmnull.dll"), "NullDrvTakeOutput"));
    std::vector<BYTE> bytes(64);
    bytes.resize(take(NULLDRV_MIDIOUT, 0, bytes.data(), static_cast<DWORD>(bytes.size())));
    EXPECT_EQ(bytes, (std::vector<BYTE>{0x92, 48, 90, 0x82, 48, 0}));
    EXPECT_TRUE(host.commands.empty());
}

}  // namespace
