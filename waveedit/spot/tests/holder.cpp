// Spots on a holder window: what the user's mouse and keys make the spots report, what the
// window shows, focus and Tab order, the blinker on the virtual clock.
#include "holder_fixture.h"

using namespace skintest;

namespace {

using Notes = std::vector<std::pair<WORD, UINT>>;

// Button 101 is shaped (transparent corners); button 102, added later, overlaps its right half
// and is hit anywhere in its rectangle.
void TwoButtons(TestBar& bar) {
    bar.AddSpot(RoundButton(101, 10, 10, SPOT_FOCUSABLE));
    bar.AddSpot(RoundButton(102, 25, 10, SPOT_FOCUSABLE | SPOT_HIT_RECT));
    // The last argument is the mode. Mode 0 springs back when the mouse lets go, mode 1 keeps the
    // new state until the next click.
    auto* mode0 = new CVBtnToggle(103, 50, 10, 0, 0, SPOT_FOCUSABLE | SPOT_HIT_RECT, 0);
    mode0->SetImages(kRound, kRoundPressed, kLatched, nullptr);
    bar.AddSpot(mode0);
    // Has no SPOT_FOCUSABLE, so Tab passes over it; the Tab order test depends on that.
    auto* mode1 = new CVBtnToggle(104, 75, 10, 0, 0, SPOT_HIT_RECT, 1);
    mode1->SetImages(kRound, kRoundPressed, kLatched, nullptr);
    bar.AddSpot(mode1);
}

// Runs each mouse sequence on the same window and compares the exact list of notes. A press gives
// 5, dragging off 7, coming back 8 and letting go 6. A click, 1, follows the 6 only if the release
// is over the spot. Toggles add a 3 right after the 5.
TEST_F(HolderTest, MouseSequencesGiveTheirNotifications) {
    ASSERT_TRUE(Create(TwoButtons));
    struct Event {
        UINT msg;
        int x, y;
    };
    struct Case {
        const char* what;
        std::vector<Event> events;
        Notes notes;
    } cases[] = {
        {"press, off, back, release",
         {{WM_LBUTTONDOWN, 15, 20},
          {WM_MOUSEMOVE, 15, 60},
          {WM_MOUSEMOVE, 15, 20},
          {WM_LBUTTONUP, 15, 20}},
         {{101, 5}, {101, 7}, {101, 8}, {101, 6}, {101, 1}}},
        {"release outside",
         {{WM_LBUTTONDOWN, 15, 20}, {WM_MOUSEMOVE, 15, 60}, {WM_LBUTTONUP, 15, 60}},
         {{101, 5}, {101, 7}, {101, 6}}},
        {"off the shape onto its transparent corner",
         {{WM_LBUTTONDOWN, 15, 20}, {WM_MOUSEMOVE, 11, 11}, {WM_LBUTTONUP, 11, 11}},
         {{101, 5}, {101, 7}, {101, 6}}},
        {"double click gives one click",
         {{WM_LBUTTONDOWN, 15, 20},
          {WM_LBUTTONUP, 15, 20},
          {WM_LBUTTONDOWN, 15, 20},
          {WM_LBUTTONUP, 15, 20}},
         {{101, 5}, {101, 6}, {101, 1}, {101, 5}, {101, 6}}},
        {"transparent pixel reaches nothing",
         {{WM_LBUTTONDOWN, 11, 11}, {WM_LBUTTONUP, 11, 11}},
         {}},
        {"the topmost of two overlapping spots",
         {{WM_LBUTTONDOWN, 27, 20}, {WM_LBUTTONUP, 27, 20}},
         {{102, 5}, {102, 6}, {102, 1}}},
        {"mode-0 toggle returns to off",
         {{WM_LBUTTONDOWN, 55, 20}, {WM_LBUTTONUP, 55, 20}},
         {{103, 5}, {103, 3}, {103, 6}, {103, 1}}},
        {"mode-1 toggle latches",
         {{WM_LBUTTONDOWN, 80, 20}, {WM_LBUTTONUP, 80, 20}},
         {{104, 5}, {104, 3}, {104, 6}, {104, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bar_.Taken();
        // No time passes between the events of a case, so two presses in a row count as a double
        // click. The second then brings 5 and 6 but no further 1.
        for (const auto& e : c.events) M(e.msg, e.x, e.y);
        EXPECT_EQ(bar_.Taken(), c.notes);
        // Both the holder's own record and the system's capture must be gone after the release,
        // wherever it happened. A capture left over would send the next case's events to the wrong
        // spot.
        EXPECT_EQ(bar_.m_captured, nullptr);
        EXPECT_EQ(GetCapture(), nullptr);
        // Parks the pointer away from the spots, so that the next case doesn't start with it over
        // the button where this one ended.
        M(WM_MOUSEMOVE, 110, 35);
        PumpFor(1000);  // no double click across cases
    }
    // Both toggles reported a 3, but only the mode-1 one kept its value. The further click below
    // turns that one off again.
    EXPECT_EQ(bar_.FindSpot(103)->GetValue(), 0);
    EXPECT_EQ(bar_.FindSpot(104)->GetValue(), 1);
    M(WM_LBUTTONDOWN, 80, 20);
    M(WM_LBUTTONUP, 80, 20);
    EXPECT_EQ(bar_.FindSpot(104)->GetValue(), 0);
}

TEST_F(HolderTest, TheWindowShowsBackgroundSpotsAndPressedLooks) {
    ASSERT_TRUE(Create(TwoButtons));
    CRect rc;
    bar_.GetWindowRect(rc);
    EXPECT_EQ(rc.Size(), CSize(120, 40));  // the background's size
    EXPECT_EQ(Shown(5, 5), kGreen);
    EXPECT_EQ(Shown(15, 20), kRed);
    EXPECT_EQ(Shown(11, 11), kGreen);  // transparent corner
    EXPECT_EQ(Shown(28, 20), kRed);    // the upper spot over the lower one
    // The pressed picture is shown only while the pointer is over the button: blue on the press,
    // red again once dragged below the 40-pixel-high window.
    M(WM_LBUTTONDOWN, 15, 20);
    EXPECT_EQ(Shown(15, 20), kBlue);
    M(WM_MOUSEMOVE, 15, 60);
    EXPECT_EQ(Shown(15, 20), kRed);
    // Ends the press outside the button before the toggle is tried, so no capture is left.
    M(WM_LBUTTONUP, 15, 60);
    // Setting the value from code shows the latched picture without any mouse event.
    static_cast<CVBtnToggle*>(bar_.FindSpot(104))->SetValue(&bar_, 1, TRUE);
    EXPECT_EQ(Shown(80, 20), kWhite);
}

// m_state is 2 while latched plus 1 while pressed. Here it goes 0, 2, 3 under the mouse, 2 on
// release and 0 when the value is cleared. SetValue returns the previous value each time.
TEST_F(HolderTest, ToggleSetValueLatchesWithoutAPress) {
    ASSERT_TRUE(Create(TwoButtons));
    auto* toggle = static_cast<CVBtnToggle*>(bar_.FindSpot(103));
    EXPECT_EQ(toggle->SetValue(&bar_, 1, TRUE), 0);
    EXPECT_EQ(toggle->m_state, 2);
    EXPECT_EQ(toggle->GetValue(), 1);
    // Pressed and released by mouse in mode 0 it returns to the latched state.
    M(WM_LBUTTONDOWN, 55, 20);
    EXPECT_EQ(toggle->m_state, 3);
    M(WM_LBUTTONUP, 55, 20);
    EXPECT_EQ(toggle->m_state, 2);
    EXPECT_EQ(toggle->SetValue(&bar_, 0, TRUE), 1);
    EXPECT_EQ(toggle->m_state, 0);
    EXPECT_TRUE(bar_.Taken().size() == 4);  // 5, 3, 6, 1 of the mouse, none from SetValue
}

TEST_F(HolderTest, TabAndShiftTabWrapAmongFocusableSpots) {
    ASSERT_TRUE(Create(TwoButtons));
    EXPECT_EQ(GetFocus(), bar_.m_hWnd);
    ASSERT_EQ(bar_.m_focus, bar_.FindSpot(101));  // the first focusable one
    // Clears what gaining the first focus reported, so that entries 0 and 1 below belong to the
    // first Tab.
    bar_.notes.clear();
    std::vector<WORD> order;
    for (int i = 0; i < 3; ++i) {
        Press(VK_TAB);
        // Lets the key take effect before m_focus is read; each entry in the order is the spot
        // reached by that Tab.
        PumpUntilIdle();
        order.push_back(bar_.m_focus->m_id);
    }
    Key(VK_SHIFT, true);
    Press(VK_TAB);
    Key(VK_SHIFT, false);
    PumpUntilIdle();
    order.push_back(bar_.m_focus->m_id);
    // From 101, three Tabs visit 102 and 103 and wrap to 101. Shift+Tab then wraps backwards to
    // 103. 104 is left out as it can't take the focus.
    EXPECT_EQ(order, (std::vector<WORD>{102, 103, 101, 103}));
    // The spot losing the focus is told before the one gaining it.
    EXPECT_EQ(bar_.notes[0], std::make_pair(WORD(101), UINT(SPN_KILLFOCUS)));
    EXPECT_EQ(bar_.notes[1], std::make_pair(WORD(102), UINT(SPN_SETFOCUS)));
    // Shift alone may come back as unhandled. A Tab in this list would mean the holder hadn't used
    // it up.
    EXPECT_TRUE(bar_.unhandledKeys.empty() || bar_.unhandledKeys == std::vector<UINT>{VK_SHIFT});
}

TEST_F(HolderTest, SpaceHeldPressesOnceIgnoresTheMouseAndClicksOnRelease) {
    ASSERT_TRUE(Create(TwoButtons));
    // Space acts on the spot with the focus, so the notes below are 101's only if it starts there.
    ASSERT_EQ(bar_.m_focus, bar_.FindSpot(101));
    bar_.Taken();
    // The repeats send further key-down messages while the key is held; they must not add a second
    // 5.
    for (int i = 0; i < 3; ++i) Key(VK_SPACE, true);  // a press and two auto-repeats
    PumpUntilIdle();
    EXPECT_EQ(bar_.Taken(), (Notes{{101, 5}}));
    M(WM_MOUSEMOVE, 100, 35);  // ignored while Space is down: the button stays pressed
    EXPECT_EQ(bar_.Taken(), Notes{});
    EXPECT_EQ(Shown(15, 20), kBlue);
    // The click belongs to the release, as with the mouse: 6 first, then 1, although the pointer
    // was last moved away from the button.
    Key(VK_SPACE, false);
    PumpUntilIdle();
    EXPECT_EQ(bar_.Taken(), (Notes{{101, 6}, {101, 1}}));
    EXPECT_EQ(Shown(15, 20), kRed);
}

TEST_F(HolderTest, ASpaceReleaseWhosePressWentElsewhereIsNotTheSpots) {
    ASSERT_TRUE(Create(TwoButtons));
    // Sends the key-down to the parent, so the holder sees only the key-up. With no press of its
    // own to finish, it must report neither 6 nor 1.
    parent_.SetFocus();
    Key(VK_SPACE, true);
    PumpUntilIdle();
    bar_.SetFocus();
    PumpUntilIdle();
    // Discards whatever the focus moves brought, leaving only the effect of the release.
    bar_.Taken();
    Key(VK_SPACE, false);
    PumpUntilIdle();
    EXPECT_TRUE(bar_.Taken().empty());
}

TEST_F(HolderTest, AHolderWithoutSpotsHasNoWindow) {
    // Create fails when the callback adds no spot, and no window handle is left behind.
    EXPECT_FALSE(Create([](TestBar&) {}));
    EXPECT_EQ(bar_.m_hWnd, nullptr);
}

// A disabled button follows the press through dragging off and back like an enabled one, but the
// release over it ends with 6 and no 1. Once enabled, the same press and release gives the click
// again.
TEST_F(HolderTest, DisabledButtonsReportPressesButNeverClick) {
    ASSERT_TRUE(Create([](TestBar& bar) {
        auto* b = new CVBtnDisabled(105, 10, 10, 0, 0, SPOT_HIT_RECT);
        b->SetImages(kRound, kRoundPressed, kDisabled);
        b->Enable(&bar, FALSE);
        bar.AddSpot(b);
    }));
    EXPECT_EQ(Shown(15, 20), kBlack);
    bar_.Taken();
    M(WM_LBUTTONDOWN, 15, 20);
    M(WM_MOUSEMOVE, 15, 60);
    M(WM_MOUSEMOVE, 15, 20);
    M(WM_LBUTTONUP, 15, 20);
    EXPECT_EQ(bar_.Taken(), (Notes{{105, 5}, {105, 7}, {105, 8}, {105, 6}}));
    bar_.FindSpot(105)->Enable(&bar_, TRUE);
    EXPECT_EQ(Shown(15, 20), kRed);  // not left pressed by the drag
    PumpFor(1000);                   // a new click, not a double click
    M(WM_LBUTTONDOWN, 15, 20);
    M(WM_LBUTTONUP, 15, 20);
    EXPECT_EQ(bar_.Taken(), (Notes{{105, 5}, {105, 6}, {105, 1}}));
}

// A hot picture answers the press itself with a click, without a 5 before it. A text spot ignores
// presses but can still be found for its tip.
TEST_F(HolderTest, HotPicturesClickOnPressAndDisplaysAnswerOnlyTips) {
    ASSERT_TRUE(Create([](TestBar& bar) {
        auto* hot = new CVHotPicture(106, 10, 10, 0, 0, 0);
        hot->SetImage(kRound);
        bar.AddSpot(hot);
        auto* text = new CVTextSpot(107, 40, 10, 50, 20, 0);
        bar.AddSpot(text);
    }));
    bar_.Taken();
    // The picture has no SPOT_HIT_RECT, so its transparent corner isn't hit and only the second
    // press is reported.
    M(WM_LBUTTONDOWN, 11, 11);  // transparent
    M(WM_LBUTTONDOWN, 15, 20);
    M(WM_LBUTTONDOWN, 60, 20);  // a display spot takes no press
    EXPECT_EQ(bar_.Taken(), (Notes{{106, 1}}));
    EXPECT_EQ(bar_.OnToolHitTest(CPoint(60, 20), nullptr), -1);  // tips not enabled yet
    // Until tips are enabled the hit test returns -1 even over a spot, so the same point is tried
    // before and after.
    bar_.EnableToolTips(TRUE);
    TOOLINFOA info{};
    info.cbSize = sizeof info;
    EXPECT_EQ(bar_.OnToolHitTest(CPoint(60, 20), &info), 107);
    EXPECT_EQ(info.hwnd, bar_.m_hWnd);
    // Left 40 plus width 50 and top 10 plus height 20 give the right and bottom edges, in the
    // window's own coordinates.
    EXPECT_EQ(CRect(info.rect), CRect(40, 10, 90, 30));
    // The mask looks at these two flags only, so others may be set as well.
    EXPECT_EQ(info.uFlags & (TTF_CENTERTIP | TTF_NOTBUTTON), UINT(TTF_CENTERTIP | TTF_NOTBUTTON));
    // The callback value makes the tooltip control ask for the text when it needs it, instead of
    // taking a string here.
    EXPECT_EQ(info.lpszText, LPSTR_TEXTCALLBACKA);
    EXPECT_EQ(bar_.OnToolHitTest(CPoint(100, 35), &info), -1);
}

TEST_F(HolderTest, TheBlinkerFlashesItsSpotsOnTheClockAndStopsAtAValue) {
    CVLed* leds[2] = {};
    ASSERT_TRUE(Create([&](TestBar& bar) {
        for (int i = 0; i < 2; ++i) {
            leds[i] = new CVLed(WORD(110 + i), 10 + 10 * i, 10, 0, 0, 0);
            leds[i]->SetImages(kLedOff, kLedOn);
            bar.AddSpot(leds[i]);
        }
    }));
    CBlinker blinker(&bar_);
    blinker.Add(reinterpret_cast<CSpot**>(leds), 2);
    // Adding a spot a second time must not list it twice; otherwise it would be flipped twice per
    // beat and seem not to blink.
    blinker.Add(reinterpret_cast<CSpot**>(leds), 1);  // already listed
    EXPECT_EQ(blinker.m_spots.GetCount(), 2);
    blinker.Start();
    // Flips come every 500 ms, so this offset puts the looks at 750, 1250 and 1750 ms, after the
    // first, second and third flip: on, off, on.
    PumpFor(250);  // look between the flips, never at the instant of one
    std::vector<COLORREF> seen;
    for (int i = 0; i < 3; ++i) {
        PumpFor(500);
        seen.push_back(Shown(11, 11));
        EXPECT_EQ(leds[0]->m_state, leds[1]->m_state);
    }
    EXPECT_EQ(seen, (std::vector<COLORREF>{kRed, kBlack, kRed}));
    // Stop leaves the listed spots at the value it is given, whichever half of the blink they were
    // in.
    blinker.Stop(1);
    // Long enough for three more flips. That is an odd number, so a blinker still running would
    // end with the lamps off.
    PumpFor(1500);
    EXPECT_EQ(leds[0]->m_state, 1);
    EXPECT_EQ(leds[1]->m_state, 1);
    EXPECT_EQ(Shown(21, 11), kRed);
}

}  // namespace

namespace {

TEST_F(HolderTest, RightPressesToggleAndLosingTheFocusCancelsAPress) {
    ASSERT_TRUE(Create(TwoButtons));
    bar_.Taken();
    // The right button reaches spots through the holder's entries (the tool bar routes it).
    bar_.RightButtonDown(0, CPoint(80, 20));
    bar_.RightButtonUp(0, CPoint(80, 20));
    // Compared with a left click on the same toggle, 27 stands in place of 3 and 26 in place of 1.
    // The value still changes to 1.
    EXPECT_EQ(bar_.Taken(), (Notes{{104, 5}, {104, 27}, {104, 6}, {104, 26}}));
    EXPECT_EQ(bar_.FindSpot(104)->GetValue(), 1);

    M(WM_LBUTTONDOWN, 15, 20);
    EXPECT_EQ(Shown(15, 20), kBlue);
    // Takes the focus away in the middle of a press. The button reports 6 without a click, the
    // capture is given up and the normal picture returns.
    parent_.SetFocus();
    PumpUntilIdle();
    EXPECT_EQ(bar_.Taken(), (Notes{{101, 5}, {101, 6}}));
    EXPECT_EQ(bar_.m_captured, nullptr);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Shown(15, 20), kRed);
    M(WM_LBUTTONUP, 15, 20);  // a release reaches the button, but the press is over: no click
    EXPECT_EQ(bar_.Taken(), (Notes{{101, 6}}));
}

}  // namespace

namespace {

TEST_F(HolderTest, PaletteChangesRepaintTheWindowAndItsChildrenWhetherOrNotItClipsThem) {
    ASSERT_TRUE(Create(TwoButtons));
    ASSERT_NE(GetSkinPalette(), nullptr);  // made from the first image converted
    auto pending = [](CWnd& w) {
        RECT rc;
        return GetUpdateRect(w.m_hWnd, &rc, FALSE) != FALSE;
    };
    for (bool clips : {false, true}) {
        SCOPED_TRACE(clips);
        // ModifyStyle takes the flags to remove first and those to add second, so each pass sets
        // WS_CLIPCHILDREN one way or the other regardless of the style before.
        parent_.ModifyStyle(clips ? 0 : WS_CLIPCHILDREN, clips ? WS_CLIPCHILDREN : 0);
        // Both windows are painted up to date first, so an update region found later can only come
        // from the palette call.
        parent_.UpdateWindow();
        bar_.UpdateWindow();
        // The second argument is the window that changed the palette. When it is the window being
        // told, nothing is invalidated; with null, as below, the repaint goes ahead.
        OnSkinPaletteChanged(parent_.m_hWnd, parent_.m_hWnd);  // its own change: nothing to do
        EXPECT_FALSE(pending(parent_));
        OnSkinPaletteChanged(parent_.m_hWnd, nullptr);
        EXPECT_TRUE(pending(parent_));
        EXPECT_TRUE(pending(bar_));  // through the parent's area, or the walk when it clips
    }
}

}  // namespace
