// Install as the Drivers control panel runs it through tessvox: a new card's page, the key,
// the service and the running driver.
#include "cfgtest.h"

#include "../resource.h"

namespace {

using namespace cfgtest;

// The callback runs while Install() has the sheet open, so the script is queued before that call.
// The checks after it then see what OK left in the registry and the service database.
TEST(ZelcfgInstall, OkInstallsTheDefaultCardAndStartsTheDriver) {
    SetHardware("[card]\n");
    zel::hw::MachineHardware();
    Library lib;
    ASSERT_TRUE(lib.Loaded());
    Script script;
    script.Then([](HWND sheet) {
        EXPECT_EQ(Text(sheet), u"Tessivox Hardware Installation");
        HWND page = Page(sheet);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(Items(page, IDC_CARD_TYPE),
                  (std::vector<std::u16string>{u"Tessivox Zelvanor", u"Tessivox Ketral"}));
        // Item data, not list position, identifies the model: position 1 carries 2, the Type value
        // with which a stored card selects this entry.
        EXPECT_EQ(SendDlgItemMessageW(page, IDC_CARD_TYPE, CB_GETITEMDATA, 1, 0), 2);
        EXPECT_EQ(
            Items(page, IDC_SHARED_MEMORY),
            (std::vector<std::u16string>{u"C800", u"D000 (Default)", u"D800 ", u"E000", u"E800"}));
        EXPECT_EQ(Items(page, IDC_DAUGHTERBOARD).size(), 7u);
        EXPECT_EQ(Items(page, IDC_DAUGHTERBOARD)[6], u"Other");
        EXPECT_EQ(Selection(page, IDC_CARD_TYPE), 0);
        // Position 1 stands for port 0x260, the value that OK writes as "PnP Port" below.
        EXPECT_EQ(Selection(page, IDC_CONTROL_PORT), 1);
        EXPECT_EQ(Selection(page, IDC_DSP_PORT), 6);
        EXPECT_EQ(Selection(page, IDC_DSP_IRQ), 3);
        EXPECT_EQ(Selection(page, IDC_SHARED_MEMORY), 1);
        EXPECT_EQ(Selection(page, IDC_DAUGHTERBOARD), 0);
        EXPECT_EQ(Selection(page, IDC_SYNTH_PORT), 3);
        // The new card's synthesizer interrupt, 5, although the list marks 7 as the default.
        EXPECT_EQ(Selection(page, IDC_SYNTH_IRQ), 0);
        // Editing the message needs "Other", position 6 of the daughterboard list; the new card
        // starts at position 0.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_EDIT_VOLUME)));
        EXPECT_EQ(ItemText(page, IDC_SYNTH_IRQ_LABEL), u"Synthesizer interr&upt:");
        EXPECT_EQ(ItemText(page, IDC_CARD_INFO), u"Board Rev. I \nROM ver. Undefined");
        Click(sheet, IDOK);
    });
    // 2 is DRVCNF_RESTART, the answer the control panel gets through tessvox.
    EXPECT_EQ(lib.Install(), 2);

    std::string card = kParameters + "\\Device0";
    auto names = ValueNames(card);
    // Names are compared in listed order and only up to the eleventh, so later values such as
    // "Configuration Error" are checked by name. The min keeps the range inside the vector when
    // fewer were written.
    std::vector<std::string> written(names.begin(),
                                     names.begin() + std::min<size_t>(names.size(), 11));
    EXPECT_EQ(written, (std::vector<std::string>{"Port", "PnP Port", "MPU Port", "Interrupt",
                                                 "MPU IRQ", "Bus Address", "BitMode", "WaitState",
                                                 "Patchbay", "Type", "Load Type"}));
    EXPECT_EQ(Dword(card, "PnP Port"), 0x260u);
    EXPECT_EQ(Dword(card, "MPU IRQ"), 5u);
    EXPECT_EQ(Dword(card, "Load Type"), 0u);
    EXPECT_EQ(Dword(card, "Configuration Error"), 0xFFFFFFFFu);
    EXPECT_TRUE(ServiceExists());
    EXPECT_TRUE(DriverRunning());
    EXPECT_EQ(StartType(), static_cast<DWORD>(SERVICE_SYSTEM_START));
    // Passes when the Devices key holds a subkey or a value; either one is enough.
    EXPECT_FALSE(Subkeys(card + "\\Devices").empty() && ValueNames(card + "\\Devices").empty());
}

TEST(ZelcfgInstall, CancelLeavesNoKeyAndNoService) {
    Library lib;
    Script script;
    script.Then([](HWND sheet) {
        // The key already exists while the sheet is open, so the empty list after Install() shows
        // that cancelling deleted it.
        EXPECT_TRUE(KeyExists(kParameters + "\\Device0"));
        Click(sheet, IDCANCEL);
    });
    EXPECT_EQ(lib.Install(), 0);
    EXPECT_TRUE(Subkeys(kParameters).empty());
    EXPECT_FALSE(ServiceExists());
}

// A gap left by a removal: the new card never takes the name of a configured one, and
// cancelling it deletes only its own key.
TEST(ZelcfgInstall, ANewCardKeyNeverReusesAConfiguredOne) {
    // Two keys with a gap: a name taken from the count would be Device2, which is in use, so
    // Device3 is expected.
    WriteCardKey("Device0");
    WriteCardKey("Device2", {.port = 0x280});
    Library lib;
    Script script;
    script.Then([](HWND sheet) {
        EXPECT_EQ(Subkeys(kParameters),
                  (std::vector<std::string>{"Device0", "Device2", "Device3"}));
        Click(sheet, IDCANCEL);
    });
    EXPECT_EQ(lib.Install(), 0);
    EXPECT_EQ(Subkeys(kParameters), (std::vector<std::string>{"Device0", "Device2"}));
    // The port tells the configured Device2 from a key recreated under the same name.
    EXPECT_EQ(Dword(kParameters + "\\Device2", "Port"), 0x280u);
}

}  // namespace
