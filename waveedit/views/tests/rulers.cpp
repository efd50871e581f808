// The rulers' scale and labels: steps rounded to whole units, labels every tenth tick in
// samples, time of day or seconds, and the splitter bar's ruler drawn by the waveform pane.
#include "../../frames/tests/fixtures/panes.h"

namespace kmtest {
namespace {

class Rulers : public PaneTest {};

TEST_F(Rulers, LabelsInTimeAndSeconds) {
    ASSERT_TRUE(Open());
    VMainWaveView* pane = Pane();
    struct Case {
        int format;
        DWORD unitsPerTick;
        DWORD ms;
        const char* label;
    } cases[] = {
        {1, 500, 5000, "00:00:05"},    // long-tick step 5 s: no milliseconds
        {1, 25, 250, "00:00:00.250"},  // 250 ms steps: with milliseconds
        {1, 500, 3723000, "01:02:03"}, {2, 5, 1500, "1:500"}, {2, 5, 62, "0:062"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<VRulerBase> ruler(pane->CreateRuler(c.format, 16, 0, 0, 0, pane));
        auto* timed = dynamic_cast<VRulerTimeBased*>(ruler.get());
        ASSERT_NE(timed, nullptr);
        timed->unitsPerTick = c.unitsPerTick;
        CString text;
        timed->FormatLabel(text, c.ms);
        EXPECT_STREQ(text.GetString(), c.label) << c.ms;
    }
    EXPECT_EQ(pane->CreateRuler(3, 16, 0, 0, 0, pane), nullptr);
}

TEST_F(Rulers, StepsRoundUpToTenSamplesOrFiveMilliseconds) {
    ASSERT_TRUE(Open(300));  // shorter than the pane is wide
    VMainWaveView* pane = Pane();
    for (int format : {0, 1, 2}) {
        std::unique_ptr<VRulerBase> ruler(pane->CreateRuler(format, 16, 0, 0, 0, pane));
        auto* h = static_cast<VRulerHorizontal*>(ruler.get());
        h->Refresh(FALSE);
        ASSERT_NE(h->unitsPerTick, 0xFFFFFFFFu);
        EXPECT_EQ(h->unitsPerTick % (format == 0 ? 10 : 5), 0u) << format;
        EXPECT_GT(h->unitsPerTick, 0u);
    }
    // An empty or one-sample view has no scale: plain ticks.
    pane->samplesPerPixel = 0.0;
    std::unique_ptr<VRulerBase> plain(pane->CreateRuler(0, 16, 0, 0, 0, pane));
    plain->Refresh(FALSE);
    EXPECT_EQ(static_cast<VRulerHorizontal*>(plain.get())->unitsPerTick, 0xFFFFFFFFu);
}

TEST_F(Rulers, TheRulersMenuSwitchesThePanesRuler) {
    ASSERT_TRUE(Open());
    struct Case {
        UINT command;
        bool (*is)(VRulerBase*);
    } cases[] = {
        {32783, [](VRulerBase* r) { return dynamic_cast<VRulerSeconds*>(r) != nullptr; }},
        {32784, [](VRulerBase* r) { return dynamic_cast<VRulerTime*>(r) != nullptr; }},
        {32782, [](VRulerBase* r) { return dynamic_cast<VRulerSamples*>(r) != nullptr; }},
    };
    for (const Case& c : cases) {
        Pane()->SendMessage(WM_COMMAND, c.command);
        EXPECT_TRUE(c.is(Pane()->ruler)) << c.command;
    }
}

TEST_F(Rulers, ThePaneRulerDrawsOnTheSplitterBar) {
    ASSERT_TRUE(Open());
    VSplitter& split = Splitter();
    CRect bar;
    split.GetSplitterBarRect(0, bar);
    EXPECT_EQ(bar.Height(), 16);
    split.Invalidate();
    split.UpdateWindow();
    // The long tick at sample 0 stands 8 pixels high on the bar's bottom at the pane's left.
    auto* ruler = static_cast<VRulerHorizontal*>(Pane()->ruler);
    ASSERT_NE(ruler, nullptr);
    CRect r;
    ruler->GetRulerRect(r);
    EXPECT_EQ(r.top, bar.top);
    int x = ruler->originX + Pane()->SampleToPixel(0);
    EXPECT_EQ(zel::user::testing::PixelAt(split.m_hWnd, x, r.bottom - 3),
              ::GetSysColor(COLOR_BTNTEXT));
    EXPECT_EQ(zel::user::testing::PixelAt(split.m_hWnd, x + 1, r.bottom - 3),
              ::GetSysColor(COLOR_BTNFACE));
}

}  // namespace
}  // namespace kmtest
