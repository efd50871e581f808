// The hardware page as it shows a card's record: the lists' entries for stored values, the
// second model's lists, the board information, help, the about box, and which page OK applies.
#include "cfgtest.h"
#include "zel/testing.h"

#include "../resource.h"

namespace {

using namespace cfgtest;
using zel::user::testing::ChooseMenuItem;
using zel::user::testing::HelpCalls;

// The title of a page's tab.
std::u16string TabText(HWND sheet, int index) {
    WCHAR text[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    SendMessageW(GetDlgItem(sheet, 0x3020), TCM_GETITEMW, index, reinterpret_cast<LPARAM>(&item));
    return text;
}

// Stored values the lists lack show as the list's default; segment forms of the window
// addresses select their entries; the second model has "(None)" synthesizer lists.
TEST(ZelcfgPage, ShowsStoredValuesOfBothModels) {
    const struct {
        CardValues values;
        DWORD boardInfo;
        int type, pnp, port, irq, memory, synthPort, synthIrq;
        std::u16string info;
    } cases[] = {
        {{.port = 0x3E0,
          .pnpPort = 0x270,
          .mpuPort = 0x310,
          .irq = 15,
          .mpuIrq = 12,
          .bus = 0xD800,
          .type = 9},
         0x27,
         0,
         2,
         7,
         3,
         2,
         1,
         4,
         u"Digital i/o installed\nBoard Rev A-E \nROM ver. 1.30"},
        {{.port = 0x123, .pnpPort = 0x250, .irq = 5, .bus = 0xB0000, .type = 2},
         0xF7,
         1,
         0,
         6,
         0,
         1,
         0,
         0,
         u"Board Rev. A-B \nROM ver. 1.15"},
        {{.bus = 0xE800, .type = 1}, 0x44, 0, 1, 6, 3, 4, 3, 0, u"Board Rev. E \nROM ver. 4.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.info));
        WriteCardKey("Device0", c.values);
        SetDword(kParameters + "\\Device0", "BoardInfo", c.boardInfo);
        Library lib;
        Script script;
        script.Then([&](HWND sheet) {
            HWND page = Page(sheet);
            EXPECT_EQ(TabText(sheet, 0), u"QVS Velt Series Card 1");
            EXPECT_EQ(Selection(page, IDC_CARD_TYPE), c.type);
            EXPECT_EQ(Selection(page, IDC_CONTROL_PORT), c.pnp);
            EXPECT_EQ(Selection(page, IDC_DSP_PORT), c.port);
            EXPECT_EQ(Selection(page, IDC_DSP_IRQ), c.irq);
            EXPECT_EQ(Selection(page, IDC_SHARED_MEMORY), c.memory);
            EXPECT_EQ(Selection(page, IDC_SYNTH_PORT), c.synthPort);
            EXPECT_EQ(Selection(page, IDC_SYNTH_IRQ), c.synthIrq);
            EXPECT_EQ(ItemText(page, IDC_CARD_INFO), c.info);
            bool zel = c.type == 0;
            EXPECT_EQ(Items(page, IDC_SYNTH_PORT).size(), zel ? 4u : 1u);
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(page, IDC_SYNTH_PORT)) != 0, zel);
            EXPECT_EQ(IsWindowEnabled(GetDlgItem(page, IDC_SYNTH_IRQ_LABEL)) != 0, zel);
            Click(sheet, IDCANCEL);
        });
        EXPECT_EQ(lib.Configure(), 0);
    }
}

// Switching the model rebuilds the synthesizer lists; back on the first model they show the
// lists' defaults. The second model keeps the stored synthesizer values when written.
TEST(ZelcfgPage, TheModelSwitchRebuildsTheSynthesizerLists) {
    Library lib;
    Script script;
    script.Then([](HWND sheet) {
        HWND page = Page(sheet);
        Choose(page, IDC_CARD_TYPE, 1);
        EXPECT_EQ(Items(page, IDC_SYNTH_IRQ), std::vector<std::u16string>{u"(None)"});
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_SYNTH_IRQ)));
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_SYNTH_PORT_LABEL)));
        Choose(page, IDC_CARD_TYPE, 0);
        EXPECT_EQ(Selection(page, IDC_SYNTH_PORT), 3);
        EXPECT_EQ(Selection(page, IDC_SYNTH_IRQ), 1);
        Choose(page, IDC_CARD_TYPE, 1);
        Click(sheet, IDOK);
    });
    EXPECT_EQ(lib.Install(), 2);
    const std::string card = kParameters + "\\Device0";
    EXPECT_EQ(Dword(card, "MPU Port"), 0x330u);
    EXPECT_EQ(Dword(card, "MPU IRQ"), 5u);
}

// With two pages, only the card of the page shown at OK is written; unchanged, nothing is
// applied.
TEST(ZelcfgPage, OkAppliesOnlyTheShownCard) {
    WriteCardKey("Device0");
    WriteCardKey("Device1", {.port = 0x280});
    Library lib;
    Script script;
    script.Then([](HWND sheet) {
        Choose(Page(sheet), IDC_DSP_IRQ, 0);
        SendMessageW(sheet, PSM_SETCURSEL, 1, 0);
        EXPECT_EQ(TabText(sheet, 1), u"QVS Velt Series Card 2");
        Click(sheet, IDOK);
    });
    EXPECT_EQ(lib.Configure(), 0);
    EXPECT_EQ(Dword(kParameters + "\\Device0", "Interrupt"), 10u);
}

TEST(ZelcfgPage, HelpOpensThePagesTopicAndTheAboutBoxShowsTheVersion) {
    WriteCardKey("Device0");
    InstallHelpFile();
    zel::user::testing::ClearHelpCalls();
    Library lib;
    Script script;
    script.Then([](HWND sheet) {
        Click(sheet, IDHELP);
        auto calls = HelpCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].file, "zelvanor.hlp");
        EXPECT_EQ(calls[0].command, static_cast<UINT>(HELP_CONTEXT));
        EXPECT_EQ(calls[0].data, 101u);
        SendMessageW(sheet, WM_SYSCOMMAND, SC_KEYMENU, ' ');
        zel::user::testing::PumpUntilIdle();
        Click(sheet, IDCANCEL);
    });
    script.Then([](HWND popup) { ChooseMenuItem(popup, IDM_ABOUT); });
    script.Then([](HWND about) {
        EXPECT_EQ(Text(about), u"About Tessivox Windows NT Driver");
        EXPECT_EQ(ItemText(about, IDC_ABOUT_TEXT), u"Tessivox Windows NT Driver Version 1.0.0.1");
        Click(about, IDOK);
    });
    EXPECT_EQ(lib.Configure(), 0);
}

}  // namespace
