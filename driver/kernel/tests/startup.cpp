// Driver start-up over the card keys: configuration-port programming, the Devices lists, the
// values written back, "Configuration Error", failures, several cards, unload.
#include "fixture.h"

using namespace zt;

namespace {

TEST(StartUp, OneDefaultCard) {
    InstallService();
    AddCard(0);
    PortLog log;
    auto& bus = zel::hw::MachineHardware().bus();
    auto mapping = bus.MapPorts(0x260, 3, &log, "card 1 configuration port log");

    ASSERT_EQ(zel::ntos::LoadDriver("zelvanor"), STATUS_SUCCESS);
    bus.Unmap(mapping);

    // Presence check on both logical devices, then the DSP and MPU-401 programming.
    std::vector<std::pair<uint16_t, uint8_t>> expected;
    auto reg = [&](uint8_t r, uint8_t v) {
        expected.push_back({0x260, r});
        expected.push_back({0x261, v});
    };
    for (uint8_t ld : {0, 1}) {
        reg(0x07, ld);
        expected.push_back({0x260, 0x61});  // keep register 0x61
        reg(0x61, 0xAA);
        expected.push_back({0x260, 0x61});
        reg(0x61, 0x55);
        expected.push_back({0x260, 0x61});
        reg(0x61, ld == 0 ? 0x90 : 0x30);  // restore what the card held at power-on
    }
    auto program = [&](uint8_t ld, uint16_t io, uint8_t irq, uint16_t paragraph) {
        reg(0x07, ld);
        reg(0x60, io >> 8);
        reg(0x61, io & 0xFF);
        reg(0x62, 0);
        reg(0x63, 0);
        reg(0x70, irq);
        reg(0x71, 0);
        reg(0x40, (paragraph >> 12) & 0x0F);
        reg(0x41, (paragraph >> 4) & 0xFF);
        reg(0x42, 3);
        reg(0x30, 1);
    };
    program(0, 0x290, 10, 0xD000);
    program(1, 0x330, 5, 0);
    EXPECT_EQ(log.writes, expected);

    std::map<std::string, DWORD> devices = {{"ZelWaveIn0", 1}, {"ZelWaveOut0", 2}, {"MPU401In0", 3},
                                            {"ZelExtOut", 4},  {"ZelExtIn0", 3},   {"MPU401Out", 4},
                                            {"ZelAux0", 5},    {"ZelMixer0", 6}};
    EXPECT_EQ(DevicesList(0), devices);
    // The unlisted second outputs and the external port's second input exist all the same.
    EXPECT_NE(zel::ntos::FindDevice("\\Device\\ZelExtOut1"), nullptr);
    EXPECT_NE(zel::ntos::FindDevice("\\Device\\ZelExtIn1"), nullptr);
    EXPECT_NE(zel::ntos::FindDevice("\\Device\\MPU401Out1"), nullptr);
    EXPECT_EQ(zel::ntos::FindDevice("\\Device\\HeaderOut"), nullptr);

    const std::string key = CardKey(0);
    EXPECT_EQ(ReadDword(key, "Port"), 0x290u);
    EXPECT_EQ(ReadDword(key, "Bus Address"), 0xD0000u);
    EXPECT_EQ(ReadDword(key, "Interrupt"), 10u);
    EXPECT_EQ(ReadDword(key, "Type"), 1u);
    EXPECT_EQ(ReadDword(key, "BoardInfo"), 0x22u);
    EXPECT_EQ(ReadDword(key, "Configuration Error"), 0xFFFFFFFFu);

    // Unload saves the mixer, removes the devices and the volatile list.
    ASSERT_EQ(zel::ntos::UnloadDriver("zelvanor"), STATUS_SUCCESS);
    EXPECT_TRUE(DevicesList(0).empty());
    EXPECT_EQ(zel::ntos::FindDevice("\\Device\\ZelWaveOut0"), nullptr);
    EXPECT_EQ(ReadBinary(key, "Mixer Settings").size(), 8u + 4 * 18);
}

struct FaultCase {
    const char* name;
    const char* hardware;  // the card section's extra lines
    CardValues values;
    NTSTATUS status;
    DWORD error;
    DWORD typeWritten;  // 0xFFFFFFFF: nothing written back
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class StartUpFault : public testing::TestWithParam<FaultCase> {};

TEST_P(StartUpFault, ReportsTheFailingStep) {
    const FaultCase& c = GetParam();
    WriteHardware(std::string("[card]\n") + c.hardware);
    InstallService();
    AddCard(0, c.values);
    EXPECT_EQ(zel::ntos::LoadDriver("zelvanor"), c.status);
    EXPECT_EQ(ReadDword(CardKey(0), "Configuration Error"), c.error);
    if (c.typeWritten != 0xFFFFFFFF) {
        EXPECT_EQ(ReadDword(CardKey(0), "Type"), c.typeWritten);
    }
    if (c.status != STATUS_SUCCESS) {
        // Nothing is left behind by a driver that did not load.
        EXPECT_EQ(zel::ntos::FindDevice("\\Device\\ZelWaveOut0"), nullptr);
        EXPECT_TRUE(DevicesList(0).empty());
    }
}

CardValues Values(DWORD type, DWORD irq = 10) {
    CardValues v;
    v.type = type;
    v.irq = irq;
    return v;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartUpFault,
    testing::Values(
        FaultCase{"NoResetAnswer", "faults = no-reset-answer\n", {}, STATUS_DEVICE_BUSY, 2, 1},
        FaultCase{"DspBusy", "faults = dsp-ignores-commands\n", {}, STATUS_DEVICE_BUSY, 2, 1},
        FaultCase{
            "ReadBack", "faults = config-readback\n", {}, STATUS_DEVICE_CONFIGURATION_ERROR, 12, 1},
        FaultCase{"InterruptNotAccepted", "", Values(1, 3), STATUS_DEVICE_CONFIGURATION_ERROR, 2,
                  1},
        FaultCase{"MpuAbsent", "faults = mpu-absent\n", {}, STATUS_SUCCESS, 0xFFFFFFFF, 0},
        FaultCase{"DigitalInputFitted", "digital input = yes\n", {}, STATUS_SUCCESS, 0xFFFFFFFF, 9},
        FaultCase{"DigitalInputRemoved", "", Values(9), STATUS_SUCCESS, 0xFFFFFFFF, 1},
        // "Type" out of range is a bad value in the card's record; Types without a card
        // model start with the second model's mixer.
        FaultCase{"BothModels", "", Values(3), STATUS_DEVICE_CONFIGURATION_ERROR, 0, 3},
        FaultCase{"TypeBeyondItsBits", "", Values(16), STATUS_DEVICE_CONFIGURATION_ERROR, 0, 16},
        FaultCase{"NoModel", "", Values(0), STATUS_SUCCESS, 0xFFFFFFFF, 0},
        FaultCase{"DaughterboardWithoutModel", "", Values(4), STATUS_SUCCESS, 0xFFFFFFFF, 4},
        // Resources that a device of another maker already holds.
        FaultCase{"ConfigPortHeld",
                  "[other device]\nports = 0x261 1\n",
                  {},
                  STATUS_DEVICE_CONFIGURATION_ERROR,
                  7,
                  0xFFFFFFFF},
        FaultCase{"HostPortHeld",
                  "[other device]\nports = 0x29F 1\n",
                  {},
                  STATUS_DEVICE_CONFIGURATION_ERROR,
                  7,
                  0xFFFFFFFF},
        FaultCase{"WindowHeld",
                  "[other device]\nmemory = 0xD7000 0x1000\n",
                  {},
                  STATUS_DEVICE_CONFIGURATION_ERROR,
                  1,
                  0xFFFFFFFF},
        FaultCase{"InterruptHeld",
                  "[other device]\nirq = 10\n",
                  {},
                  STATUS_DEVICE_CONFIGURATION_ERROR,
                  9,
                  0xFFFFFFFF},
        // The on-board synthesizer's resources are not fatal: the card starts without it.
        FaultCase{
            "MpuPortHeld", "[other device]\nports = 0x331 1\n", {}, STATUS_SUCCESS, 0xFFFFFFFF, 0},
        FaultCase{
            "MpuInterruptHeld", "[other device]\nirq = 5\n", {}, STATUS_SUCCESS, 0xFFFFFFFF, 0}),
    [](const testing::TestParamInfo<FaultCase>& i) { return std::string(i.param.name); });

TEST(StartUp, NoCardKeys) {
    InstallService();
    EXPECT_EQ(zel::ntos::LoadDriver("zelvanor"), STATUS_DEVICE_CONFIGURATION_ERROR);
    EXPECT_FALSE(zel::ntos::IsDriverLoaded("zelvanor"));
}

// Three cards at their own resources.
const char kThreeCards[] =
    "[card]\n"
    "[card]\nconfig port = 0x250\nport = 0x2A0\nirq = 11\nmemory = 0xD8000\nmpu port = 0x300\n"
    "mpu irq = 7\n"
    "[card]\nconfig port = 0x270\nport = 0x2B0\nirq = 12\nmemory = 0xE0000\nmpu port = 0x310\n"
    "mpu irq = 9\n";

CardValues Second() {
    CardValues v;
    v.pnpPort = 0x250, v.port = 0x2A0, v.irq = 11, v.busAddress = 0xD8000, v.mpuPort = 0x300,
    v.mpuIrq = 7;
    return v;
}

CardValues Third() {
    CardValues v;
    v.pnpPort = 0x270, v.port = 0x2B0, v.irq = 12, v.busAddress = 0xE0000, v.mpuPort = 0x310,
    v.mpuIrq = 9;
    return v;
}

TEST(StartUp, ThreeCardsGetTheirCardDigits) {
    WriteHardware(kThreeCards);
    InstallService();
    AddCard(0);
    AddCard(1, Second());
    AddCard(2, Third());
    ASSERT_EQ(zel::ntos::LoadDriver("zelvanor"), STATUS_SUCCESS);
    for (const char* name :
         {"\\Device\\ZelWaveOut0", "\\Device\\ZelWave2Out0", "\\Device\\ZelWave3Out0",
          "\\Device\\MPU4012Out", "\\Device\\Zel3Mixer0", "\\Device\\ZelExt2In0"}) {
        EXPECT_NE(zel::ntos::FindDevice(name), nullptr) << name;
    }
    EXPECT_EQ(zel::ntos::SymbolicLinkTarget("\\DosDevices\\ZelWave2In0"), "\\Device\\ZelWave2In0");
    EXPECT_EQ(DevicesList(1).count("ZelWave2Out0"), 1u);
    EXPECT_EQ(DevicesList(2).count("Zel3Aux0"), 1u);
    for (int card = 0; card < 3; ++card) {
        EXPECT_EQ(ReadDword(CardKey(card), "Configuration Error"), 0xFFFFFFFFu);
    }
}

// A card that fails releases every card; the keys after it, never tried, report the failing
// step instead of keeping a "started" value from an earlier start.
struct DuplicateCase {
    const char* name;
    void (*change)(CardValues&);  // makes the second card repeat one of the first card's values
    DWORD error;
};
void PrintTo(const DuplicateCase& c, std::ostream* os) {
    *os << c.name;
}

class StartUpDuplicate : public testing::TestWithParam<DuplicateCase> {};

TEST_P(StartUpDuplicate, SecondCardFailsEveryCard) {
    WriteHardware(kThreeCards);
    InstallService();
    AddCard(0);
    CardValues duplicate = Second();
    GetParam().change(duplicate);
    AddCard(1, duplicate);
    AddCard(2, Third());
    HKEY key = CreateKey(CardKey(2));
    SetDword(key, "Configuration Error", 0xFFFFFFFF);
    RegCloseKey(key);

    EXPECT_EQ(zel::ntos::LoadDriver("zelvanor"), STATUS_DEVICE_CONFIGURATION_ERROR);
    EXPECT_EQ(ReadDword(CardKey(0), "Configuration Error"), 0xFFFFFFFFu);
    EXPECT_EQ(ReadDword(CardKey(1), "Configuration Error"), GetParam().error);
    EXPECT_EQ(ReadDword(CardKey(2), "Configuration Error"), GetParam().error);
    EXPECT_EQ(zel::ntos::FindDevice("\\Device\\ZelWaveOut0"), nullptr);
    EXPECT_TRUE(DevicesList(0).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartUpDuplicate,
    testing::Values(DuplicateCase{"HostPort", [](CardValues& v) { v.port = 0x290; }, 7},
                    // Both cards would claim line 10 exclusively.
                    DuplicateCase{"Interrupt", [](CardValues& v) { v.irq = 10; }, 9}),
    [](const testing::TestParamInfo<DuplicateCase>& i) { return std::string(i.param.name); });

}  // namespace
