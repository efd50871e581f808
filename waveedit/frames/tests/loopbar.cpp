// The loop bar and the loop markers in the waveform pane: fields taken by the document on
// leaving them and on up-down steps, marker drags that cannot cross, the note names, the
// floating layout, and the splitter's fixed bar and zoom buttons.
#include "fixtures/panes.h"

namespace kmtest {
namespace {

using zel::user::testing::PumpUntilIdle;

// Drives the bar and the waveform pane with window messages and compares what the fields show with
// what the document holds. The loop tests start from OpenWithLoop, which puts 10000 and 20000 into
// the document and the bar. Control 1061 is the start field with up-down 1068, and 1069 is the end
// field with up-down 1073. Focus changes and clicks are followed by PumpUntilIdle, so that their
// effects have arrived before a value is read. The last tests use the same base fixture for the
// splitter and the document frame.
class LoopBar : public PaneTest {
  protected:
    CLoopBar& Bar() { return main_->loopBar; }
    // Opens the file with the loop 10000..20000 in the bar, the pane focused.
    void OpenWithLoop() {
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(Open());
        doc_->NewLoopRecord(10000, 20000);
        Pane()->SetFocus();
        PumpUntilIdle();
        doc_->RefreshLoopBar();
        ASSERT_TRUE(Bar().loopBarEnabled);
        ASSERT_EQ(Bar().loopDocument, doc_);
        ASSERT_EQ(Bar().GetFieldNumber(1061), 10000);
        ASSERT_EQ(Bar().GetFieldNumber(1069), 20000);
    }
    // Reads the document and not the field, so a test can tell a typed value from one that was
    // taken over.
    DWORD LoopStart() {
        DWORD s = 0, e = 0;
        doc_->GetLoopPoints(s, e);
        return s;
    }
    DWORD LoopEnd() {
        DWORD s = 0, e = 0;
        doc_->GetLoopPoints(s, e);
        return e;
    }
};

TEST_F(LoopBar, WithoutASoundTheFieldsAreEmptyAndEverythingDisabled) {
    // The field gets a value first, so that finding it empty afterwards shows that disabling
    // clears it.
    Bar().SetFieldNumber(1061, 5);
    Bar().DisableLoopBar();
    for (UINT id : {1061u, 1069u, 1010u}) {
        CString text;
        Bar().GetDlgItemText(id, text);
        EXPECT_TRUE(text.IsEmpty()) << id;
    }
    for (UINT id : {1062u, 1063u, 1064u, 1061u, 1068u, 1009u, 1076u})
        EXPECT_FALSE(Bar().GetDlgItem(id)->IsWindowEnabled()) << id;
    Bar().EnableLoopBar();
    EXPECT_TRUE(Bar().GetDlgItem(1068)->IsWindowEnabled());
}

TEST_F(LoopBar, LeavingAFieldAppliesItTypingAloneDoesNot) {
    OpenWithLoop();
    CWnd* start = Bar().GetDlgItem(1061);
    start->SetFocus();
    PumpUntilIdle();
    // Changing the text while the focus stays in the field must leave the document at 10000; the
    // move to the end field below is what applies 12345.
    start->SetWindowText("12345");
    PumpUntilIdle();
    EXPECT_EQ(LoopStart(), 10000u);
    Bar().GetDlgItem(1069)->SetFocus();
    PumpUntilIdle();
    EXPECT_EQ(LoopStart(), 12345u);
    EXPECT_EQ(LoopEnd(), 20000u);
    // A start past the end is refused with a beep and the field restored.
    zel::user::testing::ClearBeeps();
    // The beeps were cleared just before, so the count of one below belongs to the refused 30000,
    // which lies past the end at 20000.
    Bar().GetDlgItem(1061)->SetFocus();
    PumpUntilIdle();
    Bar().SetFieldNumber(1061, 30000);
    Bar().GetDlgItem(1069)->SetFocus();
    PumpUntilIdle();
    EXPECT_EQ(zel::user::testing::Beeps().size(), 1u);
    EXPECT_EQ(Bar().GetFieldNumber(1061), 12345);
    EXPECT_EQ(LoopStart(), 12345u);
}

TEST_F(LoopBar, UpDownStepsMoveTheFieldByOneAndTheDocumentTakesIt) {
    OpenWithLoop();
    // The notification's delta is subtracted and the up-down is told not to move itself.
    for (auto [spin, field, delta] :
         {std::tuple{1068u, 1061u, 1}, {1068u, 1061u, -1}, {1073u, 1069u, -1}}) {
        // The steps build on each other: delta 1 takes the start from 10000 to 9999, delta -1
        // takes it back to 10000, and delta -1 on the end gives 20001.
        LONG before = Bar().GetFieldNumber(field);
        NMUPDOWN change{};
        change.hdr.hwndFrom = Bar().GetDlgItem(spin)->m_hWnd;
        change.hdr.idFrom = spin;
        change.hdr.code = UDN_DELTAPOS;
        change.iDelta = delta;
        // A result of 1 to UDN_DELTAPOS stops the up-down from changing its own position.
        EXPECT_EQ(Bar().SendMessage(WM_NOTIFY, spin, LPARAM(&change)), 1);
        EXPECT_EQ(Bar().GetFieldNumber(field), before - delta);
        EXPECT_EQ(LONG(field == 1061u ? LoopStart() : LoopEnd()), before - delta);
    }
    // A click on the up-down's arrow goes the same way.
    CRect r;
    Bar().GetDlgItem(1068)->GetClientRect(r);
    LONG before = Bar().GetFieldNumber(1061);
    // The point lies two pixels below the top edge, on one of the arrows. The check takes the
    // absolute difference, so either direction passes as long as the step is one.
    zel::user::testing::Click(Bar().GetDlgItem(1068)->m_hWnd, r.Width() / 2, 2);
    PumpUntilIdle();
    EXPECT_EQ(std::abs(Bar().GetFieldNumber(1061) - before), 1);
    EXPECT_EQ(LONG(LoopStart()), Bar().GetFieldNumber(1061));
}

TEST_F(LoopBar, MarkerDragsCannotCrossOrLeaveTheData) {
    OpenWithLoop();
    VMainWaveView* pane = Pane();
    HWND h = pane->m_hWnd;
    // Pixel positions hold for the current visible range only. The drags take hold at E - 3 and S
    // + 3 near the top edge, where the flags are: the end's flag points left and the start's
    // points right.
    int S = pane->SampleToPixel(10000), E = pane->SampleToPixel(20000);
    // The end marker dragged onto the start stops one sample after it.
    Drag(h, {{WM_LBUTTONDOWN, {E - 3, 5}},
             {WM_MOUSEMOVE, {E - 4, 5}},
             {WM_MOUSEMOVE, {S - 20, 5}},
             {WM_LBUTTONUP, {S - 20, 5}}});
    EXPECT_EQ(Bar().GetFieldNumber(1069), 10001);
    EXPECT_EQ(LoopEnd(), 10001u);
    EXPECT_FALSE(pane->draggingLoopEnd);
    // The selection did not move with the marker.
    EXPECT_EQ(pane->selStart, pane->selEnd);

    // The start marker dragged past the end stops one sample before it.
    Bar().SetFieldNumber(1069, 20000);
    // SetFieldNumber changes just the text, so TakeLoopEnd is called to hand the 20000 to the
    // document. S and E are valid again because the start is still 10000 and the range has not
    // changed.
    Bar().TakeLoopEnd();
    ASSERT_EQ(LoopEnd(), 20000u);
    Drag(h, {{WM_LBUTTONDOWN, {S + 3, 5}},
             {WM_MOUSEMOVE, {S + 4, 5}},
             {WM_MOUSEMOVE, {E + 40, 5}},
             {WM_LBUTTONUP, {E + 40, 5}}});
    // The end is at 20000, so the start stops at 20000 - 1 = 19999.
    EXPECT_EQ(Bar().GetFieldNumber(1061), 19999);
    EXPECT_EQ(LoopStart(), 19999u);

    // Past the data's end the end marker stops at the last sample.
    pane->SetVisibleRange(0, 2 * kFrames - 1);
    E = pane->SampleToPixel(20000);
    Drag(h, {{WM_LBUTTONDOWN, {E - 3, 5}},
             {WM_MOUSEMOVE, {E - 4, 5}},
             {WM_MOUSEMOVE, {pane->ClientWidth() - 2, 5}},
             {WM_LBUTTONUP, {pane->ClientWidth() - 2, 5}}});
    // Samples count from 0, so the last of kFrames samples is kFrames - 1.
    EXPECT_EQ(Bar().GetFieldNumber(1069), LONG(kFrames - 1));
}

TEST_F(LoopBar, TheLoopShowsAsFlaggedLinesWhileTheBarIsShown) {
    OpenWithLoop();
    VMainWaveView* pane = Pane();
    HWND h = pane->m_hWnd;
    // Invalidate with UpdateWindow repaints at once, so the pixels read below show the present
    // state.
    pane->Invalidate();
    pane->UpdateWindow();
    int S = pane->SampleToPixel(10000), E = pane->SampleToPixel(20000);
    const COLORREF loop = pane->loopColor;
    // Lines over the full height; the start's flag points right, the end's left.
    EXPECT_EQ(zel::user::testing::PixelAt(h, S, 60), loop);
    EXPECT_EQ(zel::user::testing::PixelAt(h, E, 60), loop);
    EXPECT_EQ(zel::user::testing::PixelAt(h, S + 5, 2), loop);
    EXPECT_EQ(zel::user::testing::PixelAt(h, E - 5, 2), loop);
    EXPECT_NE(zel::user::testing::PixelAt(h, S - 5, 2), loop);
    EXPECT_NE(zel::user::testing::PixelAt(h, E + 5, 2), loop);
    // Hidden bar: no markers.
    Bar().loopBarShown = FALSE;
    pane->Invalidate();
    pane->UpdateWindow();
    EXPECT_NE(zel::user::testing::PixelAt(h, S, 60), loop);
}

TEST_F(LoopBar, DoubleClickInsideTheLoopSelectsIt) {
    OpenWithLoop();
    VMainWaveView* pane = Pane();
    // Sample 15000 lies between the two markers, and height 60 keeps the click off their flags.
    int x = pane->SampleToPixel(15000);
    // Windows sends the second press of a double click as WM_LBUTTONDBLCLK in place of another
    // button-down, so the sequence is down, up, double click, up.
    Drag(pane->m_hWnd, {{WM_LBUTTONDOWN, {x, 60}},
                        {WM_LBUTTONUP, {x, 60}},
                        {WM_LBUTTONDBLCLK, {x, 60}},
                        {WM_LBUTTONUP, {x, 60}}});
    EXPECT_EQ(pane->selStart, 10000u);
    EXPECT_EQ(pane->selEnd, 20000u);
    EXPECT_EQ(Overview()->selEnd, 20000u);
}

TEST_F(LoopBar, SetLoopToSelectionWritesBothFields) {
    OpenWithLoop();
    // The new start of 30000 lies past the old end of 20000 and would be refused in the start
    // field alone, so this also shows that the command moves both ends together.
    Pane()->SetSelection(30000, 40000, 0);
    Pane()->SendMessage(WM_COMMAND, 32824);
    EXPECT_EQ(Bar().GetFieldNumber(1061), 30000);
    EXPECT_EQ(Bar().GetFieldNumber(1069), 40000);
    EXPECT_EQ(LoopStart(), 30000u);
    EXPECT_EQ(LoopEnd(), 40000u);
}

// The context menus go through the main frame's pop-up operation with their help id.
struct PopupCall {
    UINT menu;
    UINT help;
};
// The handler is a plain function pointer, so the lambda that fills this list cannot capture
// anything and the list has to live outside the test.
std::vector<PopupCall> g_popups;

TEST_F(LoopBar, RightClicksShowTheMenusWithTheHelpIdUnderThePointer) {
    ASSERT_TRUE(Open());
    g_popups.clear();
    KmSetPopupMenuHandler([](UINT menu, CPoint, UINT help) { g_popups.push_back({menu, help}); });
    auto clickOn = [&](CWnd* w, UINT msg) {
        CRect r;
        w->GetClientRect(r);
        zel::user::testing::Click(w->m_hWnd, r.Width() / 2, r.Height() / 2, msg);
        PumpUntilIdle();
    };
    clickOn(Bar().GetDlgItem(1066), WM_RBUTTONDOWN);  // the "Start" label: the bar's own help
    clickOn(Pane(), WM_RBUTTONDOWN);
    // The handler is removed before the first check of the list, so a failing ASSERT cannot leave
    // it installed for later tests.
    KmSetPopupMenuHandler(nullptr);
    // This has to be an ASSERT because the entries are indexed below.
    ASSERT_EQ(g_popups.size(), 2u);
    EXPECT_EQ(g_popups[0].menu, 285u);
    EXPECT_EQ(g_popups[0].help, 5001u);
    EXPECT_EQ(g_popups[1].menu, 288u);

    // Tool tips are the strings of the controls' ids.
    NMTTDISPINFOA info{};
    info.hdr.code = TTN_NEEDTEXTA;
    // With TTF_IDISHWND the id field carries the control's window handle, from which the bar has
    // to find the control's id.
    info.hdr.idFrom = UINT_PTR(Bar().GetDlgItem(1063)->m_hWnd);
    info.uFlags = TTF_IDISHWND;
    LRESULT result = 0;
    ASSERT_TRUE(Bar().OnNotify(0, LPARAM(&info), &result));
    EXPECT_STREQ(info.lpszText, "Play & Repeat Loop Range");
}

TEST_F(LoopBar, NoteNames) {
    struct Case {
        int note;
        const char* name;
    } cases[] = {{60, "C  3"}, {61, "C# 3"}, {0, "C  -2"}, {127, "G  8"}, {128, "G# 8"}};
    // The octave is the note divided by 12, less 2: 60 gives 5 - 2 = 3, and 127 gives 10 - 2 = 8
    // with remainder 7, which is G. Natural notes are padded to the width of the sharps, and 128,
    // past the MIDI range, still gets a name.
    for (const Case& c : cases) {
        CString text;
        CLoopBar::FormatNoteName(c.note, text);
        EXPECT_STREQ(text.GetString(), c.name) << c.note;
    }
}

TEST_F(LoopBar, FloatingAndDockingMoveTheControlsAndRecordFloat) {
    main_->EnableDocking(CBRS_ALIGN_ANY);
    Bar().EnableDocking(CBRS_ALIGN_ANY);
    // Gives a control's corner in the bar's own client coordinates, so the result does not depend
    // on where the bar floats or docks.
    auto where = [&](UINT id) {
        CRect r;
        Bar().GetDlgItem(id)->GetWindowRect(r);
        Bar().ScreenToClient(r);
        return r.TopLeft();
    };
    main_->FloatControlBar(&Bar(), CPoint(100, 100));
    PumpUntilIdle();
    EXPECT_EQ(where(1062), CPoint(55, 10));
    EXPECT_EQ(where(1076), CPoint(125, 103));
    // The default of -1 tells a value that was never written from a stored 0 or 1.
    EXPECT_EQ(AfxGetApp()->GetProfileInt("Settings", "Float", -1), 1u);
    main_->DockControlBar(&Bar());
    PumpUntilIdle();
    EXPECT_EQ(where(1062), CPoint(3, 6));
    EXPECT_EQ(where(1076), CPoint(577, 10));
    EXPECT_EQ(AfxGetApp()->GetProfileInt("Settings", "Float", -1), 0u);
}

class DocumentFrame : public PaneTest {};

TEST_F(DocumentFrame, TheBarBetweenThePanesCannotBeDraggedAndZoomButtonsEndTheScrollBar) {
    ASSERT_TRUE(Open());
    VSplitter& split = Splitter();
    int before = 0, minimum = 0;
    split.GetRowInfo(0, before, minimum);
    CRect bar;
    split.GetSplitterBarRect(0, bar);
    // Eight pixels down is the middle of the 16-pixel bar.
    int y = bar.top + 8;
    Drag(split.m_hWnd,
         {{WM_LBUTTONDOWN, {30, y}}, {WM_MOUSEMOVE, {30, y + 30}}, {WM_LBUTTONUP, {30, y + 30}}});
    int after = 0;
    split.GetRowInfo(0, after, minimum);
    // The splitter's button-down handler is empty, so MFC never starts tracking and the row keeps
    // its height.
    EXPECT_EQ(after, before);

    auto rectOf = [&](CWnd* w) {
        CRect r;
        w->GetWindowRect(r);
        split.ScreenToClient(r);
        return r;
    };
    // The gap to the right edge is measured at the first width, and the second width must give the
    // same one.
    int gap = -1;
    for (int width : {700, 500}) {
        main_->MDIGetActive()->SetWindowPos(nullptr, 0, 0, width, 400, SWP_NOMOVE | SWP_NOZORDER);
        PumpUntilIdle();
        CRect sb = rectOf(split.GetHScrollBar()), in = rectOf(split.zoomInButton),
              out = rectOf(split.zoomOutButton);
        EXPECT_EQ(in.left, sb.right) << width;
        EXPECT_EQ(out.left, in.right) << width;
        EXPECT_EQ(in.Width(), sb.Height());
        // The buttons are one pixel lower than the bar is high, because a line above them is left
        // for the splitter to paint.
        EXPECT_EQ(in.Height(), sb.Height() - 1);
        CRect client;
        split.GetClientRect(client);
        if (gap < 0) gap = client.right - out.right;
        EXPECT_EQ(client.right - out.right, gap) << width;
        // The room on the right comes from the border and from the width of the hidden vertical
        // scroll bar, which the buttons leave free.
        EXPECT_LE(gap, split.m_cxBorder * 2 + ::GetSystemMetrics(SM_CXVSCROLL));
    }
    // The zoom buttons run the pane's zoom.
    DWORD span = Pane()->lastVisible - Pane()->firstVisible;
    // BM_CLICK makes the button send its command to the splitter, so this covers the whole way
    // through the frame to the pane.
    split.zoomInButton->SendMessage(BM_CLICK);
    PumpUntilIdle();
    EXPECT_LT(Pane()->lastVisible - Pane()->firstVisible, span);
}

TEST_F(DocumentFrame, WithAutoMaxViewANewWindowComesUpMaximised) {
    // The setting has to be stored before the file is opened, because the frame reads it while its
    // window is being created.
    VSectionDefault().SetAutoMaxView(TRUE);
    ASSERT_TRUE(Open());
    EXPECT_TRUE(main_->MDIGetActive()->IsZoomed());
}

}  // namespace
}  // namespace kmtest
