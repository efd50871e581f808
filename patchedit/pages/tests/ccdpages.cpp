// The Pitch, Filter, Amp and Miscellaneous pages driven through their windows: typed values as
// stored and shown, filter types, the modulator lists and the modulator dialog.
#include "ccdpages.h"
#include "layerfixture.h"
#include "layerpagerc.h"
#include "miscpage.h"

namespace {

using namespace layertest;

// Adds nothing to LayerTest; the empty type only gives these tests a suite name of their own.
class CcdPagesTest : public LayerTest {};

TEST_F(CcdPagesTest, FilterValuesByTypeAndWhatEachTypeShows) {
    // Set before the layer page is shown; the test then expects sheet page 1 to be the first
    // filter page.
    ASSERT_EQ(Program().SetFilterConfig(0, 0, 0x01), 0);
    ShowLayerPage();
    CWnd* page = ShowSheetPage(Page()->m_ccdSheet, 1);
    ASSERT_EQ(page, Page()->m_ccdSheet->m_filterPages[0]);
    // The rows run in order on one filter, so each leaves its value behind. The last one leaves
    // type 7 with coarse -128, which the checks after the loop start from.
    const struct {
        int type;
        int edit;
        const char* typed;
        int field;
        // The raw signed byte. For type 1 coarse counts semitones with 57 at 440 Hz: 71 is 14
        // higher, 440 * 2^(14/12) = 988. For type 4 velocity tracking counts 1/64ths, so 1 is
        // stored as 64.
        int stored;
        // Computed back from the stored byte, so it can differ from what was typed: a type 1
        // velocity of 150 is cut to one step of 100, and key 3.2 becomes 2 steps of 1.5625.
        const char* shown;
    } cases[] = {
        {1, IDC_FILTER_COARSE_EDIT, "440", FILTER_COARSE, 57, "440"},
        {1, IDC_FILTER_COARSE_EDIT, "20000", FILTER_COARSE, 123, "19912"},
        {1, IDC_FILTER_COARSE_EDIT, "1000", FILTER_COARSE, 71, "988"},
        {1, IDC_FILTER_COARSE_EDIT, "1", FILTER_COARSE, 0, "16"},
        {1, IDC_FILTER_VELOCITY_EDIT, "150", FILTER_VELOCITY_TRACK, 1, "100"},
        {1, IDC_FILTER_VELOCITY_EDIT, "-150", FILTER_VELOCITY_TRACK, -1, "-100"},
        {1, IDC_FILTER_KEY_EDIT, "3.2", FILTER_KEY_TRACK, 2, "3.12"},
        {4, IDC_FILTER_COARSE_EDIT, "18", FILTER_COARSE, 127, "17.88"},
        {4, IDC_FILTER_VELOCITY_EDIT, "1", FILTER_VELOCITY_TRACK, 64, "1.00"},
        {4, IDC_FILTER_FINE_EDIT, "0.25", FILTER_FINE, 64, "0.25"},
        {7, IDC_FILTER_COARSE_EDIT, "-1", FILTER_COARSE, -128, "-1.000"},
    };
    for (const auto& c : cases) {
        Choose(page, IDC_FILTER_TYPE, c.type);
        Type(page, c.edit, c.typed);
        auto stored = Stored();
        // Byte 2 of the filter block holds the type, equal to the combo's index.
        EXPECT_EQ(stored->Layer(0)->m_filter[0][2], c.type) << c.typed;
        // Read as signed, so that a byte of 0x80 compares equal to -128.
        EXPECT_EQ(static_cast<signed char>(stored->Layer(0)->m_filter[0][c.field]), c.stored)
            << c.typed;
        EXPECT_EQ(Text(page, c.edit), c.shown) << c.typed;
    }
    // The same value again sends nothing.
    size_t wire = Tap().size();
    Type(page, IDC_FILTER_COARSE_EDIT, "-1");
    Settle();
    EXPECT_EQ(Tap().size(), wire);

    // Type 7 hides only the fine controls and relabels the others.
    EXPECT_FALSE(Visible(page, IDC_FILTER_FINE_EDIT));
    EXPECT_TRUE(Visible(page, IDC_FILTER_COARSE_EDIT));
    // The leading spaces are part of the label and must match too.
    EXPECT_EQ(Text(page, IDC_FILTER_COARSE_LABEL), "    Coarse:");
    EXPECT_EQ(Text(page, IDC_FILTER_KEY_LABEL), "    Key:");
    // Type 0 leaves only the type combo.
    Choose(page, IDC_FILTER_TYPE, 0);
    EXPECT_EQ(Stored()->Layer(0)->m_filter[0][2], 0);
    for (int id : {IDC_FILTER_COARSE_EDIT, IDC_FILTER_FINE_EDIT, IDC_FILTER_VELOCITY_EDIT,
                   IDC_FILTER_KEY_EDIT, IDC_FILTER_LIST, IDC_FILTER_ADD, IDC_FILTER_TRACKING})
        EXPECT_FALSE(Visible(page, id)) << id;
    EXPECT_TRUE(Visible(page, IDC_FILTER_TYPE));
    // The streamed front() is evaluated only when the expectation fails, so an empty list is not
    // read.
    EXPECT_TRUE(boxes->texts.empty()) << boxes->texts.front();
}

TEST_F(CcdPagesTest, AmpValuesAndTheModulatorList) {
    ShowLayerPage();
    CWnd* page = ShowSheetPage(Page()->m_ccdSheet, 3);
    ASSERT_EQ(page, Page()->m_ccdSheet->m_ampPage);
    Type(page, IDC_AMP_KEY_EDIT, "0.5");
    // Key tracking counts 1/64ths: 0.5 * 64 = 32.
    EXPECT_EQ(Stored()->Layer(0)->m_amp[AMP_KEY_TRACK], 32);
    EXPECT_EQ(Text(page, IDC_AMP_KEY_EDIT), "0.500");
    Choose(page, IDC_AMP_ATTEN1, 2);
    Choose(page, IDC_AMP_ATTEN2, 3);
    // The first combo fills bits 0 and 1 and the second bits 2 and 3, giving 14 here; the mask
    // leaves the upper four bits out of the check.
    EXPECT_EQ(Stored()->Layer(0)->m_amp[AMP_CONFIG] & 0x0F, 2 + 4 * 3);

    HWND list = GetDlgItem(page->m_hWnd, IDC_AMP_LIST);
    EXPECT_EQ(Cell(list, 0, 0), "<None>");
    EXPECT_EQ(Cell(list, 0, 2), "---");
    // Double-clicking "<None>" and confirming the dialog makes modulator 0 with its values.
    WithModal(
        [](HWND dialog) {
            SetDlgItemTextA(dialog, IDC_MODIN_MIN_EDIT, "-200");
            SetDlgItemTextA(dialog, IDC_MODIN_MAX_EDIT, "300");
            // Posted, not sent, so the dialog handles OK after this handler has returned.
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        },
        [&] { DoubleClickRow(list, 0); });
    auto stored = Stored();
    ASSERT_EQ(stored->Layer(0)->m_ampModCount, 1);
    // The typed -200 and 300 are limited to what a signed byte holds.
    EXPECT_EQ(stored->Layer(0)->m_ampMods[0].MinimumDepth, -128);
    EXPECT_EQ(stored->Layer(0)->m_ampMods[0].MaximumDepth, 127);
    EXPECT_EQ(Cell(list, 0, 1), "-128");
    // The handler changed only the two depths, so the source is still the dialog's initial one.
    EXPECT_EQ(Cell(list, 0, 0), "Fixed 0.00000");

    // Add twice, then Delete with rows 0 and 2 selected: modulator 1 is left.
    ClickButton(page, IDC_AMP_ADD);
    ClickButton(page, IDC_AMP_ADD);
    // Marks the middle modulator so that the survivor can be told apart. This goes past the page,
    // hence the explicit list refresh.
    ASSERT_EQ(Program().SetAmpModulator(0, 1, MOD_MIN_DEPTH, 11), 0);
    Page()->m_ccdSheet->m_ampPage->RefreshList();
    // Removing row 0 moves row 2 up to 1, so a deletion that used the old indices in rising order
    // would miss it.
    SelectRows(list, {0, 2});
    ::SetFocus(list);
    // The key goes to the window with the focus, so the list must have it first.
    ut::Press(VK_DELETE);
    ut::PumpUntilIdle();
    stored = Stored();
    ASSERT_EQ(stored->Layer(0)->m_ampModCount, 1);
    EXPECT_EQ(stored->Layer(0)->m_ampMods[0].MinimumDepth, 11);
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 1);

    // Add stops at eight.
    for (int i = 0; i < 8; ++i) ClickButton(page, IDC_AMP_ADD);
    // One modulator was left, so seven clicks fill the list and the eighth must change nothing.
    EXPECT_EQ(Stored()->Layer(0)->m_ampModCount, 8);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page->m_hWnd, IDC_AMP_ADD)));
    EXPECT_TRUE(boxes->texts.empty()) << boxes->texts.front();
}

TEST_F(CcdPagesTest, PitchModulatorDialogInCentsAndTheMiscellaneousPage) {
    ShowLayerPage();
    CWnd* pitch = ShowSheetPage(Page()->m_ccdSheet, 0);
    Type(pitch, IDC_PITCH_FINE_EDIT, "10");
    // A fine step is 100/128 cents: 10 / 0.78125 = 12.8, rounded to 13, which reads back as 10.16.
    EXPECT_EQ(Stored()->Layer(0)->m_pitch[PITCH_FINE], 13);
    EXPECT_EQ(Text(pitch, IDC_PITCH_FINE_EDIT), "10.16");
    HWND list = GetDlgItem(pitch->m_hWnd, IDC_PITCH_LIST);
    std::string minLabel;
    WithModal(
        [&](HWND dialog) {
            char text[40] = {};
            GetDlgItemTextA(dialog, IDC_MODIN_MIN_LABEL, text, sizeof text);
            // Copied out because the dialog is gone by the time the label is checked.
            minLabel = text;
            SetDlgItemTextA(dialog, IDC_MODIN_MIN_EDIT, "162.50");
            SetDlgItemTextA(dialog, IDC_MODIN_MAX_EDIT, "-81.25");
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        },
        [&] { DoubleClickRow(list, 0); });
    EXPECT_EQ(minLabel, "Depth Min (cts):");
    auto stored = Stored();
    ASSERT_EQ(stored->Layer(0)->m_pitchModCount, 1);
    // One depth step is 81.25 cents, so 162.50 is 2 and -81.25 is -1. The list shows the cents
    // without their fraction.
    EXPECT_EQ(stored->Layer(0)->m_pitchMods[0].MinimumDepth, 2);
    EXPECT_EQ(stored->Layer(0)->m_pitchMods[0].MaximumDepth, -1);
    EXPECT_EQ(Cell(list, 0, 1), "162");
    EXPECT_EQ(Cell(list, 0, 2), "-81");

    // Both fields are written before the Miscellaneous page is shown, and its buttons are expected
    // to reflect them.
    ASSERT_EQ(Program().SetLayerField(0, LAYER_PAN, 0x35), 0);
    ASSERT_EQ(Program().SetLayerField(0, LAYER_FLAGS, 0x0068), 0);
    CWnd* misc = ShowSheetPage(Page()->m_ccdSheet, 4);
    ASSERT_EQ(misc, Page()->m_ccdSheet->m_miscPage);
    EXPECT_EQ(IsDlgButtonChecked(misc->m_hWnd, IDC_MISC_PAN_FIXED), BST_CHECKED);
    // The box is the inverse of flag 0x20: unchecked while the bit is set, and checking it clears
    // the bit, 0x68 to 0x48, with the other flags kept.
    EXPECT_EQ(IsDlgButtonChecked(misc->m_hWnd, IDC_MISC_NATURAL_ENV), BST_UNCHECKED);
    EXPECT_EQ(IsDlgButtonChecked(misc->m_hWnd, IDC_MISC_NOISE), BST_CHECKED);
    ClickButton(misc, IDC_MISC_PAN_REVERSE);
    // The pan mode sits in bits 5 and 6: fixed is 0x20, reverse 0x40, auto 0. The remaining bits,
    // 0x15, must survive each change.
    EXPECT_EQ(Stored()->Layer(0)->m_head.Pan, 0x55);
    ClickButton(misc, IDC_MISC_PAN_AUTO);
    EXPECT_EQ(Stored()->Layer(0)->m_head.Pan, 0x15);
    ClickButton(misc, IDC_MISC_NATURAL_ENV);
    EXPECT_EQ(Stored()->Layer(0)->m_head.Flags, 0x0048);
    Type(misc, IDC_MISC_TIMBRE_EDIT, "-5");
    Type(misc, IDC_MISC_DELAY_EDIT, "1000");
    stored = Stored();
    EXPECT_EQ(stored->Layer(0)->m_head.TimbreShift, -5);
    EXPECT_EQ(stored->Layer(0)->m_head.LayerDelay, 1000);
    EXPECT_TRUE(boxes->texts.empty()) << boxes->texts.front();
}

}  // namespace
