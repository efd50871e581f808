// The LFO, FUN and ENV pages driven through their windows, and the pixels and drags of their
// graphs.
#include "envpage.h"
#include "funpage.h"
#include "layerfixture.h"
#include "layerpagerc.h"
#include "helpers.h"
#include "lfopage.h"
#include "modunits.h"

namespace {

using namespace layertest;

// Adds only the mouse drag to LayerTest; starting the editor, typing, choosing and reading back
// the stored program come from there.
class ModPagesTest : public LayerTest {
  protected:
    // Drags along row `y` only. The queue is emptied after press, move and release, so the graph
    // has handled each step before the next arrives.
    static void Drag(HWND graph, int x, int y, int to) {
        ut::Mouse(graph, WM_LBUTTONDOWN, x, y, MK_LBUTTON);
        ut::PumpUntilIdle();
        ut::Mouse(graph, WM_MOUSEMOVE, to, y, MK_LBUTTON);
        ut::PumpUntilIdle();
        ut::Mouse(graph, WM_LBUTTONUP, to, y);
        ut::PumpUntilIdle();
    }
};

// The row of the red point that the LFO graph drew in column x.
int RedRow(HWND graph, int x) {
    RECT r;
    GetClientRect(graph, &r);
    // Rows are scanned from the top, so where the curve covers several rows of the column its
    // highest one is returned.
    for (int y = 0; y < r.bottom; ++y)
        if (ut::PixelAt(graph, x, y) == RGB(255, 0, 0)) return y;
    return -1;
}

TEST_F(ModPagesTest, LfoShapePhaseRatesAndTheGraph) {
    ASSERT_EQ(Program().SetLocalLfoCount(0, 1), 0);
    // The search has no bound of its own: it ends because the count of 1 set above leaves one slot
    // whose first byte is not 0.
    BYTE slot = 0;
    while (!Program().Layer(0)->m_lfo[slot][0]) ++slot;
    // A stored shape of 0 is shown as Sine and left alone.
    ASSERT_EQ(Program().SetLocalLfoField(0, slot, LFO_SHAPE_PHASE, 0x80), 0);
    Settle();
    // Counted after Settle, so the setup's own traffic is not mistaken for a write by the page.
    size_t wire = Tap().size();
    ShowLayerPage();
    CZelLfoPage* page = Page()->m_modSheet->m_localLfo[0];
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(Page()->m_modSheet->GetActivePage(), page);
    EXPECT_EQ(Text(page, IDC_LFO_SHAPE), "Sine");
    EXPECT_EQ(Text(page, IDC_LFO_PHASE), "180");
    Settle();
    EXPECT_EQ(Tap().size(), wire);
    EXPECT_EQ(Stored()->Layer(0)->m_lfo[slot][LFO_SHAPE_PHASE], 0x80);

    // At phase 180 the sine starts downwards; at phase 0 upwards.
    HWND graph = page->m_graph.m_hWnd;
    // The graph's left margin in pixels: a base unit of 8 gives 10, so the probes below look at
    // column 13, just after the curve starts.
    int m = static_cast<int>(RoundHalfUp(1.25 * LOWORD(GetDialogBaseUnits())));
    RECT r;
    GetClientRect(graph, &r);
    int centre = r.bottom / 2;
    // Rows grow downwards, so a larger row than the centre means a falling curve.
    EXPECT_GT(RedRow(graph, m + 3), centre);
    Choose(page, IDC_LFO_PHASE, 0);
    // One byte holds both choices, phase in the high bits and shape in the low ones. The user's
    // edit also replaces the stored shape 0 with 1, the code for Sine.
    EXPECT_EQ(Stored()->Layer(0)->m_lfo[slot][LFO_SHAPE_PHASE], 0x01);
    EXPECT_LT(RedRow(graph, m + 3), centre);

    Choose(page, IDC_LFO_SHAPE, 1);
    Choose(page, IDC_LFO_PHASE, 4);
    // Entry 1 is stored as shape 2 and phase entry 4 as 0x40, which together make 0x42.
    EXPECT_EQ(Stored()->Layer(0)->m_lfo[slot][LFO_SHAPE_PHASE], 0x42);
    Type(page, IDC_LFO_MAX_EDIT, "10");
    EXPECT_EQ(Stored()->Layer(0)->m_lfo[slot][LFO_MAX_RATE], 102);
    EXPECT_EQ(Text(page, IDC_LFO_MAX_EDIT), "10.00");
    Type(page, IDC_LFO_MIN_EDIT, "30");
    // 30 is above the range: the byte stops at 255 and the field falls back to 25.00.
    EXPECT_EQ(Stored()->Layer(0)->m_lfo[slot][LFO_MIN_RATE], 255);
    EXPECT_EQ(Text(page, IDC_LFO_MIN_EDIT), "25.00");
    EXPECT_TRUE(boxes->texts.empty()) << boxes->texts.front();
}

TEST_F(ModPagesTest, FunTypesDescriptionsAndTheExtraEntryOfProgram511) {
    ASSERT_EQ(Program().NewProgram(511, "Extra"), 0);
    ASSERT_EQ(Program().SetLocalFunCount(0, 2), 0);
    ShowLayerPage();
    CZelFunPage* first = Page()->m_modSheet->m_localFun[0];
    // A property page has no window until it is first shown, so it must be active before its
    // controls are looked up.
    CPropertyPage* shown = ShowSheetPage(Page()->m_modSheet, 0);
    ASSERT_EQ(shown, first);
    HWND types = GetDlgItem(first->m_hWnd, IDC_FUN_TYPE);
    EXPECT_EQ(SendMessageA(types, CB_GETCOUNT, 0, 0), 22);
    Choose(first, IDC_FUN_TYPE, 16);
    EXPECT_EQ(Stored(511)->Layer(0)->m_fun[first->m_segment][FUN_SELECTOR], 16);
    EXPECT_EQ(Text(first, IDC_FUN_DESCRIPTION), "Cos(Input 1)");
    // This one count serves both pages: neither choosing type 16 again nor the extra entry 22 on
    // the second page may send anything.
    size_t wire = Tap().size();
    Choose(first, IDC_FUN_TYPE, 16);
    Settle();
    EXPECT_EQ(Tap().size(), wire);

    CZelFunPage* second = Page()->m_modSheet->m_localFun[1];
    ASSERT_EQ(ShowSheetPage(Page()->m_modSheet, 1), second);
    EXPECT_EQ(SendMessageA(GetDlgItem(second->m_hWnd, IDC_FUN_TYPE), CB_GETCOUNT, 0, 0), 23);
    Choose(second, IDC_FUN_TYPE, 22);
    Settle();
    EXPECT_EQ(Tap().size(), wire);
    EXPECT_EQ(Text(second, IDC_FUN_DESCRIPTION), "Input 1 + Input 2 + Input 3");

    // A stored type beyond the list shows as "Min FUN" until the user picks.
    ASSERT_EQ(Program().SetLocalFunField(0, second->m_segment, FUN_SELECTOR, 30), 0);
    // The setter changes the program behind the page's back, so the page has to read it again.
    second->Refresh();
    EXPECT_EQ(Text(second, IDC_FUN_TYPE), "Min FUN");
    EXPECT_EQ(Stored(511)->Layer(0)->m_fun[second->m_segment][FUN_SELECTOR], 30);
    EXPECT_TRUE(boxes->texts.empty()) << boxes->texts.front();
}

TEST_F(ModPagesTest, EnvelopeTimesAndDraggingPoints) {
    ASSERT_EQ(Program().SetLocalEnvCount(0, 1), 0);
    BYTE slot = 0;
    while (!Program().Layer(0)->m_env[slot][0]) ++slot;
    ShowLayerPage();
    CZelEnvPage* page = Page()->m_modSheet->m_localEnv[0];
    ASSERT_EQ(Page()->m_modSheet->GetActivePage(), page);
    // One segment in each group: three columns, and A1, D1, S, R1 in the graph.
    EXPECT_TRUE(Visible(page, IDC_ENV_TIME_EDIT0 + 4));
    EXPECT_FALSE(Visible(page, IDC_ENV_TIME_EDIT0 + 6));
    Type(page, IDC_ENV_TIME_EDIT0, "3");
    // Points are two bytes each after the first 8 bytes. Times are stored as codes, so 3 becomes
    // code 101 and the field then shows that code's time, 2.96.
    EXPECT_EQ(Stored()->Layer(0)->m_env[slot][8 + ENV_POINT_TIME], 101);
    EXPECT_EQ(Text(page, IDC_ENV_TIME_EDIT0), "2.96");

    // Dragging the decay's end to the right lengthens it and shortens the release.
    const EnvLayout& layout = page->m_graph.m_layout;
    HWND graph = page->m_graph.m_hWnd;
    int x = layout.seg[1].x1, y = layout.seg[1].y1;
    int decayWidth = layout.seg[1].x1 - layout.seg[1].x0;
    int releaseWidth = layout.seg[3].x1 - layout.seg[3].x0;
    BYTE decay = Program().Layer(0)->m_env[slot][8 + 2 + ENV_POINT_TIME];
    BYTE release = Program().Layer(0)->m_env[slot][8 + 4 + ENV_POINT_TIME];
    Drag(graph, x, y, x + 10);
    auto stored = Stored();
    EXPECT_GT(stored->Layer(0)->m_env[slot][8 + 2 + ENV_POINT_TIME], decay);
    EXPECT_LT(stored->Layer(0)->m_env[slot][8 + 4 + ENV_POINT_TIME], release);
    // Widths follow from whole time codes, so they may miss the 10 pixels by a little.
    EXPECT_NEAR(layout.seg[1].x1 - layout.seg[1].x0, decayWidth + 10, 2);
    EXPECT_NEAR(layout.seg[3].x1 - layout.seg[3].x0, releaseWidth - 10, 2);
    EXPECT_EQ(layout.seg[2].x1 - layout.seg[2].x0, 30) << "the sustain keeps its width";

    // With every time 0 the segments are 8 pixels wide; dragging the last point then counts
    // 0.02 s a pixel.
    for (UINT k = 0; k < 3; ++k)
        ASSERT_EQ(Program().SetLocalEnvPoint(0, slot, k, ENV_POINT_TIME, 0), 0);
    page->Refresh();
    EXPECT_EQ(layout.seg[0].x1 - layout.seg[0].x0, 8);
    EXPECT_EQ(layout.seg[3].x1 - layout.seg[3].x0, 8);
    Drag(graph, layout.seg[3].x1, layout.seg[3].y1, layout.seg[3].x1 + 10);
    // 10 pixels at 0.02 s each give 0.2 s, stored in the third point, the release.
    EXPECT_EQ(Stored()->Layer(0)->m_env[slot][8 + 4 + ENV_POINT_TIME], EnvTimeCode(0.2));
    EXPECT_TRUE(boxes->texts.empty()) << boxes->texts.front();
}

}  // namespace
