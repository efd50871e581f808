// Scroll bars driven by the mouse and the keyboard, and how they look: the WM_HSCROLL /
// WM_VSCROLL sequences a frame bar sends its window and a control sends its parent.
#include "scrollbar.h"
#include "winhelp.h"

using namespace wintest;

namespace {

struct Scrolled {
    HWND to;
    UINT msg;
    WORD code;
    WORD pos;
    LPARAM lp;
    int trackPos;  // GetScrollInfo's SIF_TRACKPOS when the message came
};
std::vector<Scrolled> g_scrolled;
bool g_follow = false;  // apply page requests to the bar, as a real program does

LRESULT CALLBACK Recorder(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_VSCROLL || m == WM_HSCROLL) {
        HWND bar = l ? reinterpret_cast<HWND>(l) : h;
        int which = l ? SB_CTL : (m == WM_VSCROLL ? SB_VERT : SB_HORZ);
        SCROLLINFO si{sizeof(si), SIF_ALL, 0, 0, 0, 0, -1};
        GetScrollInfo(bar, which, &si);
        g_scrolled.push_back({h, m, LOWORD(w), HIWORD(w), l, si.nTrackPos});
        if (g_follow && LOWORD(w) == SB_PAGEDOWN)
            SetScrollPos(bar, which, si.nPos + static_cast<int>(si.nPage), TRUE);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

std::vector<WORD> Codes() {
    std::vector<WORD> out;
    for (auto& s : g_scrolled) out.push_back(s.code);
    return out;
}

// A 200-pixel vertical bar with the range 0..100 and no page: 16-pixel arrows, a 16-pixel
// thumb starting at y = 16 and 152 pixels of travel. As a frame bar, the window's client area
// is 184 pixels wide and the bar lies right of it; as a control, it is the whole control.
struct Fixture {
    HWND owner = nullptr;
    HWND mouseTarget = nullptr;  // Mouse() coordinates are this window's client coordinates
    HWND bar = nullptr;          // handle named by the bar functions
    int which = SB_VERT;
    int x = 0;
    LPARAM lp = 0;

    explicit Fixture(bool control, DWORD extra = 0) {
        g_scrolled.clear();
        g_follow = false;
        owner = TopLevel(Class(u"ScrollRecorder", 0, Recorder),
                         WS_POPUP | WS_VISIBLE | (control ? 0 : WS_VSCROLL), 0, 0, 200, 200);
        if (control) {
            bar = Child(u"ScrollBar", owner, 5, 0, 0, 16, 200,
                        WS_CHILD | WS_VISIBLE | SBS_VERT | extra);
            mouseTarget = bar;
            which = SB_CTL;
            x = 8;
            lp = reinterpret_cast<LPARAM>(bar);
        } else {
            bar = mouseTarget = owner;
            RECT rc;
            GetClientRect(owner, &rc);
            x = rc.right + 8;
        }
        PumpUntilIdle();
    }
    ~Fixture() { DestroyWindow(owner); }
    // Each event is handled before the next is made, as the mouse goes to whoever holds the
    // capture when the event is made.
    void Down(int y) { Send(WM_LBUTTONDOWN, y); }
    void Move(int y) { Send(WM_MOUSEMOVE, y); }
    void Up(int y) { Send(WM_LBUTTONUP, y); }
    void Send(UINT msg, int y) {
        Mouse(mouseTarget, msg, x, y);
        PumpUntilIdle();
    }
};

}  // namespace

TEST(ScrollBarInput, ClicksOnEachPartSendTheirRequestsThenEndScroll) {
    struct Case {
        const char* what;
        int startPos;
        int y;
        std::vector<WORD> codes;
    } cases[] = {
        {"up arrow", 50, 8, {SB_LINEUP, SB_ENDSCROLL}},
        {"down arrow", 50, 192, {SB_LINEDOWN, SB_ENDSCROLL}},
        {"page above the thumb", 50, 40, {SB_PAGEUP, SB_ENDSCROLL}},
        {"page below the thumb", 0, 150, {SB_PAGEDOWN, SB_ENDSCROLL}},
        {"thumb clicked without moving", 0, 24, {SB_THUMBPOSITION, SB_ENDSCROLL}},
    };
    for (const auto& c : cases) {
        for (bool control : {false, true}) {
            Fixture f(control);
            SetScrollPos(f.bar, f.which, c.startPos, TRUE);
            f.Down(c.y);
            PumpUntilIdle();
            f.Up(c.y);
            PumpUntilIdle();
            EXPECT_EQ(Codes(), c.codes) << c.what << (control ? " (control)" : " (frame)");
            for (const auto& s : g_scrolled) {
                EXPECT_EQ(s.to, f.owner) << c.what;
                EXPECT_EQ(s.msg, static_cast<UINT>(WM_VSCROLL)) << c.what;
                EXPECT_EQ(s.lp, f.lp) << c.what << ": lParam tells a control from a frame bar";
            }
            EXPECT_EQ(GetCapture(), nullptr) << c.what;
        }
    }
}

TEST(ScrollBarInput, DraggingTheThumbTracksWithoutMovingThePosition) {
    for (bool control : {false, true}) {
        Fixture f(control);
        f.Down(24);        // the middle of the thumb at position 0
        f.Move(24 + 76);   // half the travel
        f.Move(24 + 500);  // beyond the end
        f.Up(24 + 500);
        PumpUntilIdle();
        ASSERT_EQ(Codes(),
                  (std::vector<WORD>{SB_THUMBTRACK, SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL}))
            << control;
        EXPECT_EQ(g_scrolled[0].pos, 50);
        EXPECT_EQ(g_scrolled[0].trackPos, 50) << "SIF_TRACKPOS while tracking";
        EXPECT_EQ(g_scrolled[1].pos, 100);
        EXPECT_EQ(g_scrolled[2].pos, 100);
        EXPECT_EQ(g_scrolled[2].lp, f.lp);
        EXPECT_EQ(GetScrollPos(f.bar, f.which), 0) << "the program moves the bar, not the drag";
    }
}

TEST(ScrollBarInput, HeldArrowRepeatsOnTheClockWhileTheMouseStaysOnIt) {
    using zel::user::scroll::kFirstRepeatDelay;
    using zel::user::scroll::kRepeatInterval;
    for (bool control : {false, true}) {
        Fixture f(control);
        f.Down(192);
        PumpFor(kFirstRepeatDelay - 10);
        EXPECT_EQ(g_scrolled.size(), 1u) << "no repeat before the initial delay";
        PumpFor(10 + 4 * kRepeatInterval + 5);
        EXPECT_EQ(g_scrolled.size(), 6u) << "one at the delay, then one per interval";
        f.Move(100);  // off the arrow: the repeats pause
        PumpFor(10 * kRepeatInterval);
        EXPECT_EQ(g_scrolled.size(), 6u);
        f.Move(192);
        PumpFor(kRepeatInterval);
        f.Up(192);
        PumpUntilIdle();
        std::vector<WORD> expected(7, SB_LINEDOWN);
        expected.push_back(SB_ENDSCROLL);
        EXPECT_EQ(Codes(), expected) << control;
        PumpFor(10 * kRepeatInterval);
        EXPECT_EQ(g_scrolled.size(), 8u) << "nothing after the release";
    }
}

TEST(ScrollBarInput, HeldPageAreaRepeatsUntilTheThumbReachesTheMouse) {
    for (bool control : {false, true}) {
        Fixture f(control);
        g_follow = true;
        SCROLLINFO si{sizeof(si), SIF_PAGE, 0, 0, 10, 0, 0};
        SetScrollInfo(f.bar, f.which, &si, TRUE);
        // Page 10 of 101: a 16-pixel thumb whose leading edge is 16 + pos * 152 / 91.
        f.Down(120);
        PumpFor(5000);
        f.Up(120);
        PumpUntilIdle();
        int pos = GetScrollPos(f.bar, f.which);
        int top = 16 + (pos * 152 + 45) / 91;
        EXPECT_LE(top, 120) << control;
        EXPECT_GT(top + 16, 120) << control << ": the thumb stopped under the mouse";
        std::vector<WORD> expected(pos / 10, SB_PAGEDOWN);
        expected.push_back(SB_ENDSCROLL);
        EXPECT_EQ(Codes(), expected) << control;
    }
}

TEST(ScrollBarInput, DisabledArrowsAndBarsIgnoreTheMouse) {
    for (bool control : {false, true}) {
        Fixture f(control);
        EnableScrollBar(f.bar, f.which, ESB_DISABLE_DOWN);
        f.Down(192);
        f.Up(192);
        f.Down(8);
        f.Up(8);
        PumpUntilIdle();
        EXPECT_EQ(Codes(), (std::vector<WORD>{SB_LINEUP, SB_ENDSCROLL})) << control;
    }
}

TEST(ScrollBarInput, KeyboardOnAFocusedControl) {
    struct Case {
        UINT vk;
        WORD code;
    } cases[] = {
        {VK_UP, SB_LINEUP},      {VK_LEFT, SB_LINEUP},  {VK_DOWN, SB_LINEDOWN},
        {VK_RIGHT, SB_LINEDOWN}, {VK_PRIOR, SB_PAGEUP}, {VK_NEXT, SB_PAGEDOWN},
        {VK_HOME, SB_TOP},       {VK_END, SB_BOTTOM},
    };
    Fixture f(true, WS_TABSTOP);
    SetFocus(f.bar);
    for (const auto& c : cases) {
        g_scrolled.clear();
        Press(c.vk);
        PumpUntilIdle();
        EXPECT_EQ(Codes(), (std::vector<WORD>{c.code, SB_ENDSCROLL})) << c.vk;
        if (!g_scrolled.empty()) {
            EXPECT_EQ(g_scrolled[0].lp, f.lp);
        }
    }
    g_scrolled.clear();
    Press('A');
    PumpUntilIdle();
    EXPECT_TRUE(g_scrolled.empty());
}

TEST(ScrollBarInput, ThumbIsDrawnWhereThePositionPutsIt) {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    static HBRUSH s_page;
    s_page = red;
    // The parent paints the page areas red through WM_CTLCOLORSCROLLBAR.
    auto proc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_CTLCOLORSCROLLBAR) return reinterpret_cast<LRESULT>(s_page);
        return DefWindowProcW(h, m, w, l);
    };
    HWND owner = TopLevel(Class(u"ScrollPainter", 0, proc), WS_POPUP | WS_VISIBLE, 0, 0, 100, 220);
    HWND sb = Child(u"ScrollBar", owner, 1, 0, 0, 16, 200, WS_CHILD | WS_VISIBLE | SBS_VERT);
    SetScrollPos(sb, SB_CTL, 50, TRUE);
    PumpUntilIdle();
    // Position 50 of 0..100: the thumb covers y = 16 + 76 .. 16 + 76 + 16.
    const COLORREF kRed = RGB(255, 0, 0), face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(PixelAt(sb, 8, 60), kRed);
    EXPECT_EQ(PixelAt(sb, 8, 100), face);
    EXPECT_EQ(PixelAt(sb, 8, 130), kRed);
    SetScrollPos(sb, SB_CTL, 0, TRUE);
    PumpUntilIdle();
    EXPECT_EQ(PixelAt(sb, 8, 100), kRed);
    EXPECT_EQ(PixelAt(sb, 8, 24), face);
    // The thumb of a proportional bar is as long as the page is of the range.
    SCROLLINFO si{sizeof(si), SIF_PAGE, 0, 0, 51, 0, 0};  // half of 0..100 (101 positions)
    SetScrollInfo(sb, SB_CTL, &si, TRUE);
    PumpUntilIdle();
    EXPECT_EQ(PixelAt(sb, 8, 16 + 82), face);
    EXPECT_EQ(PixelAt(sb, 8, 16 + 88), kRed);
    DestroyWindow(owner);
    DeleteObject(red);
}

// A press on a frame bar whose release lands on another window (both queued before the pump)
// leaves the bar tracked when the test ends; the thread's windows are then destroyed at exit,
// which must end the tracking cleanly.
TEST(ScrollBarInput, TrackingLeftOpenWhenTheThreadEnds) {
    Fixture f(false);
    HWND other = TopLevel(Class(u"ScrollOther"), WS_POPUP | WS_VISIBLE, 300, 0, 50, 50);
    Mouse(f.owner, WM_LBUTTONDOWN, f.x, 192);
    Mouse(other, WM_LBUTTONUP, 10, 10);
    PumpUntilIdle();
    EXPECT_EQ(Codes(), (std::vector<WORD>{SB_LINEDOWN}));
    EXPECT_NE(GetCapture(), nullptr) << "the bar is still being tracked";
}

// WM_CANCELMODE to the window with the bar, or the capture taken away, ends a held arrow: one
// SB_ENDSCROLL and no more repeats.
TEST(ScrollBarInput, CancelModeAndLostCaptureEndTracking) {
    for (bool takeCapture : {false, true}) {
        for (bool control : {false, true}) {
            Fixture f(control);
            HWND other = TopLevel(Class(u"ScrollOther"), WS_POPUP | WS_VISIBLE, 300, 0, 50, 50);
            f.Down(192);
            ASSERT_NE(GetCapture(), nullptr);
            if (takeCapture)
                SetCapture(other);
            else
                SendMessageW(f.bar, WM_CANCELMODE, 0, 0);
            PumpFor(10 * zel::user::scroll::kRepeatInterval + zel::user::scroll::kFirstRepeatDelay);
            const char* how = takeCapture ? "capture taken" : "cancel mode";
            EXPECT_EQ(Codes(), (std::vector<WORD>{SB_LINEDOWN, SB_ENDSCROLL}))
                << how << (control ? " (control)" : " (frame)");
            EXPECT_EQ(GetCapture(), takeCapture ? other : nullptr) << how;
            ReleaseCapture();
            DestroyWindow(other);
        }
    }
}
