// The Layer page driven through its window: modulator counts and their group limits, the
// modulator sheet's tabs, the keymap choice, and a refresh that never writes.
#include "layerfixture.h"
#include "keymap.h"
#include "layerpagerc.h"
#include "lfopage.h"

namespace {

using namespace layertest;

class LayerPageTest : public LayerTest {};

std::vector<std::string> Names(const char* kind, int n) {
    std::vector<std::string> names;
    for (int i = 1; i <= n; ++i) names.push_back(std::string(kind) + " " + std::to_string(i));
    return names;
}

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(LayerPageTest, CountsKeepTheirGroupLimitAndRebuildTheTabs) {
    ASSERT_EQ(Program().SetLocalEnvCount(0, 5), 0);
    ASSERT_EQ(Program().SetLocalFunCount(0, 5), 0);
    ShowLayerPage();
    CZelLayerPage* page = Page();
    ASSERT_NE(page->m_ccdSheet, nullptr);
    ASSERT_NE(page->m_modSheet, nullptr);
    EXPECT_EQ(Tabs(page->m_ccdSheet),
              (std::vector<std::string>{"Pitch", "Filter 1", "Filter 2", "Amp", "Miscellaneous"}));
    EXPECT_EQ(Tabs(page->m_modSheet), Joined({Names("Local ENV", 5), Names("Local FUN", 5)}));
    EXPECT_EQ(Text(page, IDC_LOCAL_ENV_EDIT), "5");
    EXPECT_EQ(Text(page, IDC_LOCAL_LFO_EDIT), "0");
    EXPECT_EQ(Text(page, IDC_LOCAL_FUN_EDIT), "5");
    EXPECT_EQ(page->m_ccdSheet->GetExStyle() & WS_EX_CONTROLPARENT, DWORD(WS_EX_CONTROLPARENT));
    EXPECT_FALSE(page->m_modSheet->GetTabControl()->GetStyle() & TCS_MULTILINE);

    // Eight LFOs do not fit beside five ENVs and five FUNs: the layer gets six.
    Type(page, IDC_LOCAL_LFO_EDIT, "8");
    EXPECT_EQ(Text(page, IDC_LOCAL_LFO_EDIT), "6");
    EXPECT_EQ(Stored()->Layer(0)->m_lfoCount, 6);
    EXPECT_EQ(Tabs(page->m_modSheet),
              Joined({Names("Local ENV", 5), Names("Local LFO", 6), Names("Local FUN", 5)}));
    EXPECT_EQ(page->m_modSheet->GetActiveIndex(), 10) << "the last LFO page";

    // Globals go behind the locals; with every count at 0 only "None" is left.
    Type(page, IDC_GLOBAL_FUN_EDIT, "2");
    EXPECT_EQ(Stored()->m_globalFunCount, 2);
    EXPECT_EQ(Tabs(page->m_modSheet).back(), "Global FUN 2");
    for (int edit :
         {IDC_LOCAL_ENV_EDIT, IDC_LOCAL_LFO_EDIT, IDC_LOCAL_FUN_EDIT, IDC_GLOBAL_FUN_EDIT})
        Type(page, edit, "0");
    EXPECT_EQ(Tabs(page->m_modSheet), std::vector<std::string>{"None"});
    EXPECT_EQ(Text(page->m_modSheet->GetActivePage(), IDC_NONE_TEXT), "No Modulators");
    auto stored = Stored();
    EXPECT_EQ(
        stored->Layer(0)->m_envCount + stored->Layer(0)->m_lfoCount + stored->Layer(0)->m_funCount,
        0);
    EXPECT_TRUE(boxes->texts.empty());
}

TEST_F(LayerPageTest, KeymapChoiceAndARefreshThatNeverWrites) {
    // A stored layer with more segments of one kind than the field offers.
    ASSERT_EQ(Program().SetLocalLfoCount(0, 10), 0);
    ASSERT_EQ(Program().SetLayerCount(2), 0);
    Settle();
    auto before = Synth().ramObject(zel::hw::SynthObject::Program, kProgram);
    size_t wire = Tap().size();
    ShowLayerPage();
    CZelLayerPage* page = Page();
    EXPECT_EQ(Text(page, IDC_LOCAL_LFO_EDIT), "8") << "shown within the field's range";
    EXPECT_EQ(Tabs(page->m_modSheet).size(), 10u);
    // Switching layers and back shows both without writing.
    Choose(page, IDC_LAYER_COMBO, 1);
    EXPECT_EQ(hub->m_currentLayer, 1);
    EXPECT_EQ(Tabs(page->m_modSheet), std::vector<std::string>{"None"});
    Choose(page, IDC_LAYER_COMBO, 0);
    Settle();
    EXPECT_EQ(Synth().ramObject(zel::hw::SynthObject::Program, kProgram), before);
    EXPECT_EQ(Tap().size(), wire);
    EXPECT_EQ(Program().Layer(0)->m_lfoCount, 10);

    // Only the user's change writes: one step down from what the field shows.
    Type(page, IDC_LOCAL_LFO_EDIT, "7");
    EXPECT_EQ(Stored()->Layer(0)->m_lfoCount, 7);

    Choose(page, IDC_LAYER_KEYMAP, 200);
    EXPECT_EQ(Stored()->Layer(0)->m_head.KeymapNumber, 200);
    EXPECT_EQ(hub->m_keymap->m_header.Id, 200);
    EXPECT_TRUE(boxes->texts.empty());
}

// Another layer with some of the same modulator pages keeps those pages (the shown one keeps its
// window) and shows that layer's segments on them; pages it lacks go, also the one shown.
TEST_F(LayerPageTest, AnotherLayerKeepsTheModulatorPagesItShares) {
    ASSERT_EQ(Program().SetLayerCount(2), 0);
    ASSERT_EQ(Program().SetLocalLfoCount(0, 2), 0);
    ASSERT_EQ(Program().SetLocalLfoCount(1, 1), 0);
    auto firstLfo = [&](UINT layer) {
        UINT slot = 0;
        while (!Program().Layer(layer)->m_lfo[slot][0]) ++slot;
        return slot;
    };
    ASSERT_EQ(Program().SetLocalLfoField(0, firstLfo(0), LFO_SHAPE_PHASE, 0x80), 0);
    ASSERT_EQ(Program().SetLocalLfoField(1, firstLfo(1), LFO_SHAPE_PHASE, 0x40), 0);
    ShowLayerPage();
    CZelModSheet* sheet = Page()->m_modSheet;
    CZelLfoPage* first = sheet->m_localLfo[0];
    ASSERT_NE(first, nullptr);
    HWND window = first->m_hWnd;
    EXPECT_EQ(Text(first, IDC_LFO_PHASE), "180");

    Choose(Page(), IDC_LAYER_COMBO, 1);
    EXPECT_EQ(Tabs(sheet), Names("Local LFO", 1));
    EXPECT_EQ(sheet->m_localLfo[0], first);
    EXPECT_EQ(first->m_hWnd, window);
    EXPECT_EQ(sheet->GetActivePage(), first);
    EXPECT_EQ(first->m_segment, firstLfo(1));
    EXPECT_EQ(Text(first, IDC_LFO_PHASE), "90");

    // Back on the first layer, its second page shown, then the second layer again.
    Choose(Page(), IDC_LAYER_COMBO, 0);
    EXPECT_EQ(Tabs(sheet), Names("Local LFO", 2));
    EXPECT_EQ(Text(first, IDC_LFO_PHASE), "180");
    ASSERT_EQ(ShowSheetPage(sheet, 1), sheet->m_localLfo[1]);
    Choose(Page(), IDC_LAYER_COMBO, 1);
    EXPECT_EQ(Tabs(sheet), Names("Local LFO", 1));
    EXPECT_EQ(sheet->m_localLfo[1], nullptr);
    EXPECT_EQ(sheet->GetActivePage(), first);
    EXPECT_EQ(Text(first, IDC_LFO_PHASE), "90");
    EXPECT_TRUE(boxes->texts.empty());
}

TEST_F(LayerPageTest, AnEmptySlotBecomesAnUntitledProgram) {
    hub->m_program->Clear();
    hub->m_program->m_header.Id = 9;
    ShowLayerPage();
    EXPECT_EQ(Program().m_header.ObjectType, OBJECT_PROGRAM);
    EXPECT_EQ(Program().m_layerCount, 1);
    char name[20] = {};
    Program().GetName(name, sizeof name);
    EXPECT_STREQ(name, "Untitled");
    EXPECT_EQ(Text(Page(), IDC_LAYER_COMBO), "1");
    Settle();
    EXPECT_TRUE(Synth().ramObject(zel::hw::SynthObject::Program, 9).has_value());
}

}  // namespace
