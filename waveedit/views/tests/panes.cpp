// The two panes of a document window driven by injected mouse input: the pixel and sample
// mapping, selection with both panes in step, zoom and scroll, the drawing by pixels on a
// known square wave, and the overview's box drag.
#include "../../frames/tests/fixtures/panes.h"

namespace kmtest {
namespace {

using zel::user::testing::PixelAt;

class Panes : public PaneTest {};

TEST_F(Panes, TheWholeFileShowsAndColumnsMapToSamples) {
    ASSERT_TRUE(Open());
    VMainWaveView* pane = Pane();
    CRect client;
    pane->GetClientRect(client);
    ASSERT_GT(client.Width(), 100);
    EXPECT_EQ(pane->firstVisible, 0u);
    EXPECT_EQ(pane->lastVisible, kFrames - 1);
    double spp = double(kFrames) / client.Width();
    EXPECT_DOUBLE_EQ(pane->samplesPerPixel, spp);
    struct Case {
        int x;
        BOOL clamp;
        DWORD sample;
    } cases[] = {
        {0, TRUE, 0},
        {10, FALSE, DWORD(10 * spp)},
        {-40, TRUE, 0},  // left of the pane: its left edge
        {client.Width() + 50, FALSE, DWORD(client.Width() * spp)},  // right of it: the right edge
        {client.Width() - 1, TRUE, DWORD((client.Width() - 1) * spp)},
    };
    for (const Case& c : cases) EXPECT_EQ(pane->PixelToSample(c.x, c.clamp), c.sample) << c.x;
    EXPECT_EQ(pane->SampleToPixel(DWORD(100 * spp) + 1), 100);
    EXPECT_EQ(pane->SampleToPixel(kFrames + 5), client.Width());
    // Past the end of the data the clamp gives one past the last sample.
    pane->SetVisibleRange(0, 2 * kFrames - 1);
    EXPECT_EQ(pane->PixelToSample(client.Width() - 1, TRUE), kFrames);
    EXPECT_EQ(pane->PixelToSample(client.Width() - 1, FALSE),
              DWORD((client.Width() - 1) * pane->samplesPerPixel));
}

TEST_F(Panes, AnEmptySoundSelectsNothingPastItsStart) {
    ASSERT_TRUE(Open(0));
    Pane()->SetSelection(5, 10, 0);
    EXPECT_EQ(Pane()->selStart, 0u);
    EXPECT_EQ(Pane()->selEnd, 0u);
    EXPECT_EQ(Pane()->samplesPerPixel, 0.0);
}

TEST_F(Panes, DraggingSelectsOnBothPanesAndClicksCollapseOrExtend) {
    ASSERT_TRUE(Open());
    VMainWaveView* pane = Pane();
    VOverView* over = Overview();
    HWND h = pane->m_hWnd;
    Drag(h, {{WM_LBUTTONDOWN, {200, 60}}, {WM_MOUSEMOVE, {120, 60}}, {WM_LBUTTONUP, {120, 60}}});
    DWORD a = pane->PixelToSample(120, TRUE), b = pane->PixelToSample(200, TRUE);
    EXPECT_EQ(pane->selStart, a);
    EXPECT_EQ(pane->selEnd, b);
    EXPECT_EQ(over->selStart, a);
    EXPECT_EQ(over->selEnd, b);
    EXPECT_EQ(::GetCapture(), nullptr);

    // Shift-click before the middle moves the start, at or after it the end.
    Drag(h, {{WM_LBUTTONDOWN, {130, 60}}, {WM_LBUTTONUP, {130, 60}}}, MK_SHIFT);
    EXPECT_EQ(pane->selStart, pane->PixelToSample(130, TRUE));
    EXPECT_EQ(pane->selEnd, b);
    Drag(h, {{WM_LBUTTONDOWN, {300, 60}}, {WM_LBUTTONUP, {300, 60}}}, MK_SHIFT);
    EXPECT_EQ(pane->selStart, pane->PixelToSample(130, TRUE));
    EXPECT_EQ(pane->selEnd, pane->PixelToSample(300, TRUE));

    // A click strictly inside collapses the selection to the clicked sample.
    Drag(h, {{WM_LBUTTONDOWN, {250, 60}}, {WM_LBUTTONUP, {250, 60}}});
    DWORD s = pane->PixelToSample(250, TRUE);
    EXPECT_EQ(pane->selStart, s);
    EXPECT_EQ(pane->selEnd, s);

    // A double click selects all; the button-up that follows does not collapse it.
    Drag(h, {{WM_LBUTTONDOWN, {250, 60}},
             {WM_LBUTTONUP, {250, 60}},
             {WM_LBUTTONDBLCLK, {250, 60}},
             {WM_LBUTTONUP, {250, 60}}});
    EXPECT_EQ(pane->selStart, 0u);
    EXPECT_EQ(pane->selEnd, kFrames - 1);
    EXPECT_EQ(over->selEnd, kFrames - 1);
}

TEST_F(Panes, WithSnapOnSelectionsLandOnZeroCrossingsAndAPointStaysAPoint) {
    VSectionDefault().SetSnapToZero(TRUE);
    ASSERT_TRUE(Open());
    VMainWaveView* pane = Pane();
    // The square wave rises through zero between frames 20k - 1 and 20k.
    pane->SetSelection(9092, 15154, 0);
    EXPECT_EQ(pane->selStart % 20, 0u);
    EXPECT_LT(std::max(pane->selStart, 9092u) - std::min(pane->selStart, 9092u), 20u);
    EXPECT_EQ((pane->selEnd + 1) % 20, 0u);
    pane->SetSelection(18943, 18943, 0);
    EXPECT_EQ(pane->selStart, pane->selEnd);
    EXPECT_EQ(pane->selStart % 20, 0u);
    // Mode 2 moves only the end.
    pane->SetSelection(18943, 30005, 2);
    EXPECT_EQ(pane->selStart, 18943u);
    EXPECT_EQ((pane->selEnd + 1) % 20, 0u);
}

TEST_F(Panes, DraggingOutOfThePaneSelectsToItsEdge) {
    ASSERT_TRUE(Open());
    VMainWaveView* pane = Pane();
    Drag(pane->m_hWnd,
         {{WM_LBUTTONDOWN, {100, 60}}, {WM_MOUSEMOVE, {-30, 60}}, {WM_LBUTTONUP, {-30, 60}}});
    EXPECT_EQ(pane->selStart, 0u);
    EXPECT_EQ(pane->selEnd, pane->PixelToSample(100, TRUE));
}

TEST_F(Panes, ZoomAndScrollKeepTheirSpans) {
    ASSERT_TRUE(Open());
    VMainWaveView* pane = Pane();
    int w = pane->ClientWidth();
    const DWORD L = kFrames;
    // No selection, view at 0: half the span goes at the end.
    pane->ZoomIn();
    EXPECT_EQ(pane->firstVisible, 0u);
    EXPECT_EQ(pane->lastVisible, DWORD((L - 1) - L * 0.5 + 1));
    // Away from the start: a quarter off each side.
    pane->SetVisibleRange(10000, 29999);
    pane->ZoomIn();
    EXPECT_EQ(pane->firstVisible, 15000u);
    EXPECT_EQ(pane->lastVisible, 24999u);
    // Out near the start: from 0, twice the old span long.
    pane->SetVisibleRange(2000, 11999);
    pane->ZoomOut();
    EXPECT_EQ(pane->firstVisible, 0u);
    EXPECT_EQ(pane->lastVisible, 11999u + 10000u - 2000u);
    // A selection narrower than the pane widens to width + 1 samples, the extra one after it.
    pane->SetSelection(20000, 20099, 0);
    pane->ZoomIn();
    DWORD d = DWORD(w) - 100 + 1;
    EXPECT_EQ(pane->firstVisible, 20000u - (d - (d + 1) / 2));
    EXPECT_EQ(pane->lastVisible, 20099u + (d + 1) / 2);
    EXPECT_EQ(pane->lastVisible - pane->firstVisible, DWORD(w));
    EXPECT_FALSE(Splitter().zoomInButton->IsWindowEnabled());
    // The overview's box follows the pane.
    EXPECT_EQ(Overview()->boxFirst, pane->firstVisible);
    EXPECT_EQ(Overview()->boxLast, pane->lastVisible);

    // A line to the right moves a quarter page and keeps the span.
    pane->SetVisibleRange(0, 9999);
    DWORD span = pane->lastVisible - pane->firstVisible;
    CScrollBar* bar = Splitter().GetHScrollBar();
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    bar->GetScrollInfo(&info, SIF_ALL);
    pane->SendMessage(WM_HSCROLL, SB_LINERIGHT, LPARAM(bar->m_hWnd));
    int pos = int(info.nPage >> 2);
    EXPECT_EQ(bar->GetScrollPos(), pos);
    EXPECT_EQ(pane->firstVisible, DWORD(double(L) / (info.nMax + 1) * pos));
    EXPECT_EQ(pane->lastVisible - pane->firstVisible, span);
}

TEST_F(Panes, DrawingFollowsThePeaksSelectionAndEndOfData) {
    ASSERT_TRUE(Open());
    VMainWaveView* pane = Pane();
    CRect client;
    pane->GetClientRect(client);
    int midY = (client.Height() + 1) / 2;
    int upperMid = midY / 2, lowerTop = midY + 1;
    int lowerMid = (client.bottom - lowerTop) / 2 + lowerTop;
    const COLORREF blue = 0x00FF0000, black = 0, cyan = 0x00FFFF00;
    // Each column holds both extremes of the square wave: a stroke over the whole upper band
    // with peak-coloured ends; the silent right channel is a line at its middle.
    EXPECT_EQ(PixelAt(pane->m_hWnd, 50, upperMid), blue);
    EXPECT_EQ(PixelAt(pane->m_hWnd, 50, upperMid - midY / 2 + 1), cyan);
    EXPECT_EQ(PixelAt(pane->m_hWnd, 50, lowerMid + 1), blue);
    EXPECT_EQ(PixelAt(pane->m_hWnd, 50, lowerMid + 10), black);

    // A selection shows inverted over both bands.
    pane->SetSelection(pane->PixelToSample(40, FALSE), pane->PixelToSample(80, FALSE), 0);
    pane->Invalidate();
    pane->UpdateWindow();
    EXPECT_EQ(PixelAt(pane->m_hWnd, 50, upperMid), RGB(255, 255, 0));
    EXPECT_EQ(PixelAt(pane->m_hWnd, 50, lowerMid + 10), RGB(255, 255, 255));
    EXPECT_EQ(PixelAt(pane->m_hWnd, 100, lowerMid + 10), black);

    // A range past the end of the data shows button face right of the last sample's column.
    pane->SetSelection(0, 0, 0);
    pane->SetVisibleRange(0, 2 * kFrames - 1);
    int endColumn = pane->SampleToPixel(kFrames - 1);
    EXPECT_EQ(PixelAt(pane->m_hWnd, endColumn + 5, lowerMid + 10), ::GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(PixelAt(pane->m_hWnd, endColumn - 5, lowerMid + 10), black);
}

TEST_F(Panes, ThePlayCursorIsDrawnByInversionAndMovesWithoutTrails) {
    ASSERT_TRUE(Open());
    for (CWavorin32View* view :
         {static_cast<CWavorin32View*>(Pane()), static_cast<CWavorin32View*>(Overview())}) {
        HWND h = view->m_hWnd;
        int row = 3;  // the top rows of the upper band: background in the pane
        view->Invalidate();
        view->UpdateWindow();
        int a = 120, b = 200;
        COLORREF beforeA = PixelAt(h, a, row), beforeB = PixelAt(h, b, row);
        view->SetPlayPosition(view->PixelToSample(a, FALSE) + 1);
        ASSERT_EQ(view->SampleToPixel(view->cursorPosition), a);
        // Not-XOR with navy: the pixel becomes ~(navy ^ old).
        EXPECT_EQ(PixelAt(h, a, row), ~(RGB(0, 0, 0x80) ^ beforeA) & 0xFFFFFF);
        view->SetPlayPosition(view->PixelToSample(b, FALSE) + 1);
        EXPECT_EQ(PixelAt(h, a, row), beforeA);
        EXPECT_EQ(PixelAt(h, b, row), ~(RGB(0, 0, 0x80) ^ beforeB) & 0xFFFFFF);
        // A repaint over the cursor settles it: the next move leaves nothing behind.
        view->Invalidate();
        view->UpdateWindow();
        view->SetPlayPosition(view->PixelToSample(a, FALSE) + 1);
        EXPECT_EQ(PixelAt(h, b, row), beforeB);
        EXPECT_NE(PixelAt(h, a, row), beforeA);
    }
}

TEST_F(Panes, TheOverviewBoxDragsThePaneAndEscPutsItBack) {
    ASSERT_TRUE(Open());
    VMainWaveView* pane = Pane();
    VOverView* over = Overview();
    pane->SetVisibleRange(10000, 19999);
    int boxMid = (over->SampleToPixel(10000) + over->SampleToPixel(19999)) / 2;
    // The box shows in the waveform pane's colours, the rest in the overview's own.
    CRect client;
    over->GetClientRect(client);
    over->Invalidate();
    over->UpdateWindow();
    EXPECT_EQ(PixelAt(over->m_hWnd, boxMid, client.bottom - 1), pane->backgroundColor);
    EXPECT_EQ(PixelAt(over->m_hWnd, over->SampleToPixel(30000), client.bottom - 1),
              ::GetSysColor(COLOR_BTNFACE));
    Drag(over->m_hWnd, {{WM_LBUTTONDOWN, {boxMid, 5}}, {WM_MOUSEMOVE, {boxMid + 40, 5}}});
    DWORD moved = over->PixelToSample(boxMid + 40, TRUE) - over->PixelToSample(boxMid, TRUE);
    EXPECT_EQ(pane->firstVisible, 10000u + moved);
    EXPECT_EQ(pane->lastVisible - pane->firstVisible, 9999u);
    // Esc during the drag gives the pane back the range it had at the grab.
    over->SendMessage(WM_COMMAND, 32768);
    EXPECT_EQ(pane->firstVisible, 10000u);
    EXPECT_EQ(::GetCapture(), nullptr);

    // Dragging left past the file start stops at sample 0 with the span unchanged.
    Drag(over->m_hWnd,
         {{WM_LBUTTONDOWN, {boxMid + 5, 5}}, {WM_MOUSEMOVE, {2, 5}}, {WM_LBUTTONUP, {2, 5}}});
    EXPECT_EQ(pane->firstVisible, 0u);
    EXPECT_EQ(pane->lastVisible, 9999u);
}

TEST_F(Panes, TheRulerStripZoomsThePaneToTheDraggedStretch) {
    ASSERT_TRUE(Open());
    VOverView* over = Overview();
    auto* container = static_cast<VOverViewContainer*>(Splitter().GetPane(0, 0));
    HWND strip = container->rulerStrip->m_hWnd;
    Drag(strip, {{WM_LBUTTONDOWN, {100, 5}}, {WM_MOUSEMOVE, {300, 5}}, {WM_LBUTTONUP, {300, 5}}});
    EXPECT_EQ(Pane()->firstVisible, over->PixelToSample(100, FALSE));
    EXPECT_EQ(Pane()->lastVisible, over->PixelToSample(300, FALSE));
    // A band of zero width does nothing.
    Pane()->SetVisibleRange(0, kFrames - 1);
    Drag(strip, {{WM_LBUTTONDOWN, {200, 5}}, {WM_LBUTTONUP, {200, 5}}});
    EXPECT_EQ(Pane()->lastVisible, kFrames - 1);
    EXPECT_EQ(container->rulerStrip->bandStart, -1);
}

}  // namespace
}  // namespace kmtest
