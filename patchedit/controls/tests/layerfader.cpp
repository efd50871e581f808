// The layer fader through its window: the stored values and their limits, columns and
// trackbars from the width, drags onto columns and out of the strip, trackbar steps with
// their notifications in order, and the selected column's frame.
#include "layerfader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "hosts.h"
#include "zel/testing.h"

namespace {

namespace ut = zel::user::testing;

class ZeleditLayerFader : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(host.CreateEx(0, nullptr, "Host", WS_POPUP | WS_VISIBLE, 0, 0, 800, 300,
                                  nullptr, nullptr));
    }
    void TearDown() override {
        if (host.m_hWnd) host.DestroyWindow();
    }
    VLayerFader* Make(int width, int layers) {
        window = CreateWindowExA(
            0, VLAYERFADER_CLASS, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_HSCROLL, 0, 0,
            width, UnitY(198), host.m_hWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(55)),
            nullptr, nullptr);
        EXPECT_TRUE(window);
        auto* fader = static_cast<VLayerFader*>(CWnd::FromHandlePermanent(window));
        fader->SetLayerCount(layers, FALSE);
        fader->SelectLayer(0, FALSE);
        fader->Invalidate(TRUE);
        Settle();
        return fader;
    }
    void Settle() {
        ut::PumpUntilIdle();
        ::UpdateWindow(window);
        ut::PumpUntilIdle();
    }
    // A point in the label row of visible column c.
    POINT Label(int c) { return {UnitX(68 * c + 30), UnitY(8)}; }
    std::vector<WORD> Codes() {
        std::vector<WORD> codes;
        for (const Command& c : host.commands) codes.push_back(c.code);
        return codes;
    }

    CCommandHost host;
    HWND window = nullptr;
};

TEST_F(ZeleditLayerFader, StoredValuesArePackedAndLimited) {
    VLayerFader* f = Make(UnitX(552), 4);
    struct Pan {
        UINT in;
        BYTE mode, pan, out;
    } pans[] = {{0, 0, 0, 0},   {31, 0, 31, 31}, {40, 1, 8, 40},  {63, 1, 31, 63},
                {64, 2, 0, 64}, {95, 2, 31, 95}, {200, 2, 31, 95}};
    for (const Pan& p : pans) {
        f->SetLayerPan(3, p.in);
        EXPECT_EQ(f->m_panMode[3], p.mode) << p.in;
        EXPECT_EQ(f->m_pan[3], p.pan) << p.in;
        EXPECT_EQ(f->GetLayerPan(3), p.out) << p.in;
    }
    struct Volume {
        int in, out;
    } volumes[] = {{-128, -64}, {-64, -64}, {0, 0}, {64, 64}, {127, 64}};
    for (const Volume& v : volumes) {
        f->SetLayerVolume(2, v.in);
        EXPECT_EQ(f->GetLayerVolume(2), v.out) << v.in;
    }
    f->SetLayerName(1, "");
    EXPECT_STREQ(f->GetLayerName(1), " ");
    f->SetLayerName(1, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_STREQ(f->GetLayerName(1), "ABCDEFGHIJKLMNOP");

    // Layers from 32 on are not in the strip: nothing of the 32 changes.
    VLayerFader before;
    memcpy(before.m_volume, f->m_volume, sizeof before.m_volume);
    memcpy(before.m_pan, f->m_pan, sizeof before.m_pan);
    f->SetLayerVolume(32, 10);
    f->SetLayerVolume(260, 10);
    f->SetLayerPan(40, 3);
    f->SetLayerName(33, "x");
    EXPECT_EQ(memcmp(before.m_volume, f->m_volume, sizeof before.m_volume), 0);
    EXPECT_EQ(memcmp(before.m_pan, f->m_pan, sizeof before.m_pan), 0);
    EXPECT_EQ(f->GetLayerPan(40), 0);
}

TEST_F(ZeleditLayerFader, ColumnsAndTrackbarsComeFromTheWidth) {
    struct Case {
        int width, visible, scrollMax;
    } cases[] = {{UnitX(552), 9, 24}, {UnitX(736), 10, 22}, {3 * UnitX(68), 3, 29}};
    for (const Case& k : cases) {
        VLayerFader* f = Make(k.width, 4);
        RECT client;
        ::GetClientRect(window, &client);
        ASSERT_EQ(client.right, k.width);
        EXPECT_EQ(f->m_visibleColumns, k.visible) << k.width;
        int low = -1, high = -1;
        ::GetScrollRange(window, SB_HORZ, &low, &high);
        EXPECT_EQ(high, k.scrollMax) << k.width;
        for (int c = 0; c < k.visible; ++c) {
            HWND pan = ::GetDlgItem(window, IDC_FADER_PAN_FIRST + c);
            HWND volume = ::GetDlgItem(window, IDC_FADER_VOLUME_FIRST + c);
            ASSERT_TRUE(pan && volume) << c;
            EXPECT_EQ(::SendMessageA(pan, TBM_GETRANGEMAX, 0, 0), 31);
            EXPECT_EQ(::SendMessageA(volume, TBM_GETRANGEMAX, 0, 0), 128);
            // Existing layers have live trackbars, empty slots disabled ones without ticks.
            bool exists = c < 4;
            EXPECT_EQ(::IsWindowEnabled(pan) != 0, exists) << c;
            EXPECT_EQ(::IsWindowEnabled(volume) != 0, exists) << c;
            EXPECT_EQ((::GetWindowLongA(pan, GWL_STYLE) & TBS_NOTICKS) != 0, !exists) << c;
        }
        EXPECT_FALSE(::GetDlgItem(window, IDC_FADER_PAN_FIRST + k.visible));
        ::DestroyWindow(window);
    }
}

TEST_F(ZeleditLayerFader, DragsDropOnColumnsUpToTheFirstEmptyOneOrOutOfTheStrip) {
    Make(UnitX(552), 4);
    auto drag = [&](int from, POINT to) {
        host.commands.clear();
        POINT p = Label(from);
        ut::Mouse(window, WM_LBUTTONDOWN, p.x, p.y);
        // The press takes the capture before the moves are sent.
        ut::PumpUntilIdle();
        ut::Mouse(window, WM_MOUSEMOVE, (p.x + to.x) / 2, to.y);
        ut::Mouse(window, WM_MOUSEMOVE, to.x, to.y);
        ut::Mouse(window, WM_LBUTTONUP, to.x, to.y);
        Settle();
    };
    drag(2, Label(4));
    ASSERT_EQ(host.commands.size(), 2u);
    EXPECT_EQ(host.commands[0], (Command{VLAYERFADER_ID, LFN_SELCHANGED, window}));
    EXPECT_EQ(host.commands[1], (Command{2 * 256 + 4, LFN_LAYERDROPPED, window}));
    drag(2, Label(0));
    EXPECT_EQ(host.commands.back(), (Command{2 * 256 + 0, LFN_LAYERDROPPED, window}));
    // Onto itself or past the first empty column: nothing.
    drag(2, Label(2));
    EXPECT_EQ(Codes(), std::vector<WORD>{LFN_SELCHANGED});
    drag(2, Label(5));
    EXPECT_EQ(Codes(), std::vector<WORD>{LFN_SELCHANGED});
    // Out of the strip (below it).
    drag(2, POINT{Label(2).x, UnitY(198) + 20});
    EXPECT_EQ(host.commands.back(), (Command{2, LFN_LAYERDRAGGEDOUT, window}));
    // A press on an empty column selects nothing and drags nothing.
    drag(6, Label(1));
    EXPECT_TRUE(host.commands.empty());
}

TEST_F(ZeleditLayerFader, TrackbarStepsStoreTheValueAndSelectTheirLayer) {
    VLayerFader* f = Make(UnitX(552), 4);
    // The first layer is selected: its volume trackbar has the focus. Page up: 128 -> 126.
    ASSERT_EQ(::GetFocus(), ::GetDlgItem(window, IDC_FADER_VOLUME_FIRST));
    ut::Press(VK_PRIOR);
    Settle();
    EXPECT_EQ(f->GetLayerVolume(0), -62);
    EXPECT_EQ(Codes(), std::vector<WORD>{LFN_VOLUMECHANGED});

    // The pan trackbar of the third layer: the selection is reported before the pan.
    host.commands.clear();
    ::SetFocus(::GetDlgItem(window, IDC_FADER_PAN_FIRST + 2));
    ut::Press(VK_RIGHT);
    Settle();
    EXPECT_EQ(f->GetLayerPan(2), 16);
    EXPECT_EQ(f->GetSelectedLayer(), 2);
    EXPECT_EQ(Codes(), (std::vector<WORD>{LFN_SELCHANGED, LFN_PANCHANGED}));

    // The volume of the second: the volume first, then the selection.
    host.commands.clear();
    ::SetFocus(::GetDlgItem(window, IDC_FADER_VOLUME_FIRST + 1));
    ut::Press(VK_END);
    ut::Press(VK_UP);
    Settle();
    EXPECT_EQ(f->GetLayerVolume(1), -63);
    EXPECT_EQ(Codes(), (std::vector<WORD>{LFN_VOLUMECHANGED, LFN_SELCHANGED}));
    // Home moves the thumb to the top: only the status line hears of it.
    host.commands.clear();
    ut::Press(VK_HOME);
    Settle();
    EXPECT_EQ(f->GetLayerVolume(1), -63);
    EXPECT_TRUE(host.commands.empty());

    // A press on a trackbar of another layer selects that layer first.
    host.commands.clear();
    RECT r;
    ::GetWindowRect(::GetDlgItem(window, IDC_FADER_PAN_FIRST + 3), &r);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
    ut::Click(window, r.left + 2, (r.top + r.bottom) / 2);
    Settle();
    EXPECT_EQ(f->GetSelectedLayer(), 3);
    ASSERT_FALSE(host.commands.empty());
    EXPECT_EQ(host.commands[0].code, LFN_SELCHANGED);
}

TEST_F(ZeleditLayerFader, TheSelectedColumnHasARedFrame) {
    VLayerFader* f = Make(UnitX(552), 4);
    f->SelectLayer(2, TRUE);
    Settle();
    int y = UnitY(198) / 2 + 30;
    EXPECT_EQ(ut::PixelAt(window, UnitX(68 * 2 + 1), y), RGB(255, 0, 0));
    EXPECT_NE(ut::PixelAt(window, UnitX(68 * 1 + 1), y), RGB(255, 0, 0));
    EXPECT_NE(ut::PixelAt(window, UnitX(68 * 0 + 1), y), RGB(255, 0, 0));
}

}  // namespace
