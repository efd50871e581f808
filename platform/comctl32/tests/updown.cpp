// The up-down control as a dialog uses it: a buddy edit showing signed numbers, arrows pressed
// and held with the mouse or the keyboard, a parent that vetoes or rewrites steps.
#include "harness.h"

using namespace cctest;

namespace {

// Pairs an edit with an up-down control under one parent and checks how a step travels: a click, a
// held button or a key makes the control notify the parent, which may alter or refuse the step,
// and then the position and the edit's text change. Each test calls Make first, since both window
// handles start out null. Results are read after the queue has been pumped, from the control, the
// edit and the parent's list of heard messages.
struct UpDownTest : ::testing::Test {
    Parent parent;
    HWND edit = nullptr, spin = nullptr;

    void Make(DWORD style) {
        // The edit must be created first: UDS_AUTOBUDDY takes the window before the control in
        // z-order as its buddy.
        edit = Child(u"Edit", parent.hwnd(), 10, 20, 20, 100, 24, WS_BORDER);
        spin = Child(UPDOWN_CLASSW, parent.hwnd(), 11, 0, 0, 16, 24,
                     UDS_AUTOBUDDY | UDS_ALIGNRIGHT | style);
    }
    void ClickArrow(bool up) {
        RECT rc;
        GetClientRect(spin, &rc);
        // The arrows share the height, up above and down below, so a point near the top or bottom
        // edge picks one. With a height of 24 the lower click lands at y = 21.
        Click(spin, rc.right / 2, up ? 2 : rc.bottom - 3);
        PumpUntilIdle();
    }
    // Lists the steps in the order the parent heard them, positive or negative, leaving out other
    // notifications.
    std::vector<int> Deltas() const {
        std::vector<int> out;
        for (const Heard& h : parent.heard)
            if (h.msg == WM_NOTIFY && h.code == UDN_DELTAPOS) out.push_back(h.iDelta);
        return out;
    }
};

TEST_F(UpDownTest, BuddyShowsSignedValuesAndPlacesTheControlBesideIt) {
    struct Case {
        DWORD style;
        int pos;
        const char16_t* shown;
    } cases[] = {
        {0, -1234567, u"-1,234,567"},
        {UDS_NOTHOUSANDS, -1234567, u"-1234567"},
        {0, 999, u"999"},
        {0, 70000, u"70,000"},
    };
    for (const Case& c : cases) {
        Make(UDS_SETBUDDYINT | c.style);
        EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(spin, UDM_GETBUDDY, 0, 0)), edit);
        SendMessageW(spin, UDM_SETRANGE32, static_cast<WPARAM>(-2000000), 2000000);
        // Setting a position returns the previous one, which is 0 in a new control.
        EXPECT_EQ(SendMessageW(spin, UDM_SETPOS32, 0, c.pos), 0);
        EXPECT_EQ(Text(edit), c.shown);
        EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), c.pos);
        // The control sits at the buddy's right edge, over its border, as tall as the buddy.
        RECT b, s;
        GetWindowRect(edit, &b);
        GetWindowRect(spin, &s);
        EXPECT_EQ(b.right - 2, s.left);
        EXPECT_EQ(b.top, s.top);
        EXPECT_EQ(b.bottom, s.bottom);
        // The buddy gives up the control's 16 pixels but gets 2 back for the overlap. Its 86 plus
        // 16 less 2 fills the original 100.
        EXPECT_EQ(b.right - b.left, 100 - 16 + 2);
        DestroyWindow(spin);
        DestroyWindow(edit);
    }
}

TEST_F(UpDownTest, GetPosReadsTheBuddyAndFlagsTextThatIsNoPosition) {
    Make(UDS_SETBUDDYINT);
    SendMessageW(spin, UDM_SETRANGE32, static_cast<WPARAM>(-100), 5000);
    struct Case {
        const char16_t* text;
        int pos;
        bool bad;
    } cases[] = {
        {u"2,000", 2000, false}, {u"-42", -42, false}, {u"abc", -42, true},
        {u"9999", -42, true},    {u"", -42, true},     {u"17", 17, false},
    };
    // Bad text leaves the last good position in force, so the three bad cases repeat the -42 of
    // the case before them; 9999 is a number but lies above 5000.
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(&c - cases));
        SetWindowTextW(edit, c.text);
        LRESULT r = SendMessageW(spin, UDM_GETPOS, 0, 0);
        // The low word holds a signed 16-bit position, so without the cast -42 would read as
        // 65494. A nonzero high word marks the error.
        EXPECT_EQ(static_cast<short>(LOWORD(r)), c.pos);
        EXPECT_EQ(HIWORD(r) != 0, c.bad);
        // Starting from -1, which is neither TRUE nor FALSE, shows whether the control wrote the
        // flag. It must flag the same text a second time, so the first read may not have corrected
        // it.
        BOOL error = -1;
        EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), c.pos);
        EXPECT_EQ(error, c.bad);
    }
}

TEST_F(UpDownTest, DefaultRangeRunsDownwardsSoUpDecreases) {
    Make(UDS_SETBUDDYINT);
    // The low word is the upper limit, 0, and the high word the lower limit, 100. Up heads for the
    // upper limit, so it takes 50 to 49.
    EXPECT_EQ(SendMessageW(spin, UDM_GETRANGE, 0, 0), MAKELONG(0, 100));
    SendMessageW(spin, UDM_SETPOS, 0, 50);
    ClickArrow(true);
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS, 0, 0), 49);
    ClickArrow(false);
    ClickArrow(false);
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS, 0, 0), 51);
    EXPECT_EQ(Deltas(), (std::vector<int>{-1, 1, 1}));
    // Each press reports the position, then the end of the scroll.
    std::vector<UINT> expected{SB_THUMBPOSITION, SB_ENDSCROLL,     SB_THUMBPOSITION,
                               SB_ENDSCROLL,     SB_THUMBPOSITION, SB_ENDSCROLL};
    EXPECT_EQ(parent.Codes(WM_VSCROLL), expected);
    EXPECT_EQ(parent.heard.back().from, spin);
    EXPECT_EQ(Text(edit), u"51");
}

TEST_F(UpDownTest, ParentSeesEveryStepAndMayRewriteOrVetoIt) {
    Make(UDS_SETBUDDYINT);
    SendMessageW(spin, UDM_SETRANGE32, 0, 10);
    SendMessageW(spin, UDM_SETPOS32, 0, 10);
    // At the top the parent still hears the step; the position stays.
    ClickArrow(true);
    EXPECT_EQ(Deltas(), std::vector<int>{1});
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 10);
    // A rewritten delta is the one taken.
    parent.answer = [](NMHDR* h) {
        // The parent changes the step in place: 10 - 7 = 3, whatever the arrow asked for.
        if (h->code == UDN_DELTAPOS) reinterpret_cast<NMUPDOWN*>(h)->iDelta = -7;
        return LRESULT{0};
    };
    ClickArrow(true);
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 3);
    // A nonzero answer blocks the change.
    parent.answer = [](NMHDR* h) { return LRESULT{h->code == UDN_DELTAPOS}; };
    // Down would have led to 2, so finding 3 in both the control and the edit shows that the
    // refusal held.
    ClickArrow(false);
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 3);
    EXPECT_EQ(Text(edit), u"3");
}

TEST_F(UpDownTest, WrapGoesRoundTheEnds) {
    Make(UDS_SETBUDDYINT | UDS_WRAP);
    // The upper limit is set as the current position, so one step past 3 lands on -3, and one step
    // back lands on 3 again.
    SendMessageW(spin, UDM_SETRANGE32, static_cast<WPARAM>(-3), 3);
    SendMessageW(spin, UDM_SETPOS32, 0, 3);
    ClickArrow(true);
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), -3);
    ClickArrow(false);
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 3);
}

TEST_F(UpDownTest, HoldingAnArrowRepeatsFasterAsTheClockRuns) {
    Make(UDS_SETBUDDYINT);
    SendMessageW(spin, UDM_SETRANGE32, 0, 100000);
    // Each entry gives the seconds held and the step used from then on: 1 at first, 10 after two
    // seconds.
    UDACCEL accel[] = {{0, 1}, {2, 10}};
    EXPECT_TRUE(SendMessageW(spin, UDM_SETACCEL, 2, reinterpret_cast<LPARAM>(accel)));
    UDACCEL back[3] = {};
    // Room for three entries is offered, and the answer is the number in use, not the room.
    EXPECT_EQ(SendMessageW(spin, UDM_GETACCEL, 3, reinterpret_cast<LPARAM>(back)), 2);
    EXPECT_EQ(back[1].nSec, 2u);
    EXPECT_EQ(back[1].nInc, 10u);
    EXPECT_FALSE(SendMessageW(spin, UDM_SETACCEL, 0, reinterpret_cast<LPARAM>(accel)));

    Mouse(spin, WM_LBUTTONDOWN, 8, 2);
    PumpUntilIdle();
    // Stopping at 2550 ms, halfway between two repeats, counts the one at 2500 and leaves out the
    // one at 2600.
    PumpFor(2550);
    Mouse(spin, WM_LBUTTONUP, 8, 2);
    PumpUntilIdle();
    std::vector<int> deltas = Deltas();
    // One step at the press, the first repeat after half a second, then every 100 ms; from
    // two seconds on each step is ten.
    ASSERT_EQ(deltas.size(), 1u + 1u + 20u);
    int ones = static_cast<int>(std::count(deltas.begin(), deltas.end(), 1));
    int tens = static_cast<int>(std::count(deltas.begin(), deltas.end(), 10));
    EXPECT_EQ(ones + tens, static_cast<int>(deltas.size()));
    // The repeats at 2000, 2100 and so on to 2500 make six tens. The other sixteen steps are ones,
    // so the position ends at 16 + 60 = 76.
    EXPECT_EQ(tens, 6);
    EXPECT_EQ(deltas.back(), 10);
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), ones + 10 * tens);
    EXPECT_EQ(parent.Codes(WM_VSCROLL).back(), static_cast<UINT>(SB_ENDSCROLL));
}

TEST_F(UpDownTest, ArrowKeysInTheBuddyStepTheControl) {
    Make(UDS_SETBUDDYINT | UDS_ARROWKEYS);
    SendMessageW(spin, UDM_SETRANGE32, 0, 10);
    SetFocus(edit);
    Press(VK_UP);
    Press(VK_UP);
    Press(VK_DOWN);
    PumpUntilIdle();
    // Two steps up and one down from the initial 0.
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 1);
    EXPECT_EQ(Text(edit), u"1");
    EXPECT_EQ(parent.Codes(WM_VSCROLL).back(), static_cast<UINT>(SB_ENDSCROLL));
    // Without the style the keys stay with the edit.
    HWND other = Child(UPDOWN_CLASSW, parent.hwnd(), 12, 0, 0, 16, 24, UDS_SETBUDDYINT);
    SendMessageW(other, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    // Setting a null buddy detaches the first control and returns the old buddy. The edit keeps
    // the focus, so the next key press shows that this control no longer reacts.
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(spin, UDM_SETBUDDY, 0, 0)), edit);
    Press(VK_UP);
    PumpUntilIdle();
    EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, 0), 1);
}

}  // namespace
