// The machine's hardware set-up: the file format, the default machine, and the faults as the
// drivers observe them.
#include <gtest/gtest.h>
#include <zel/hw/hardware.h>
#include <zel/machine.h>

#include <fstream>

#include "host.h"

using namespace zel::hw;

namespace {

// The text mixes what the parser has to accept: both comment signs, a section name in another
// case, keys with spaces, hexadecimal and decimal numbers, and a fault list separated by more than
// one space.
TEST(HardwareSetup, ParsesCardsAndOtherDevices) {
    std::string error;
    auto setup = HardwareSetup::Parse(R"(
; two cards
[card]
model = Ketral
config port = 0x270
port = 0x230
irq = 11
memory = 0xC8000
active = no
board info = 0x27
digital input = yes
faults = dsp-ignores-commands  mpu-absent

[Card]
[other device]
name = network adapter
ports = 0x300 32
irq = 10
memory = 0xD0000 0x8000   # a memory manager's page frame
)",
                                      &error);
    ASSERT_TRUE(setup) << error;
    ASSERT_EQ(setup->cards.size(), 2u);
    // The expected card starts from the defaults and changes just the fields named in the text.
    // Comparing whole structs then also catches a key that lands in the wrong field.
    CardConfig first;
    first.model = CardModel::Ketral;
    first.configPort = 0x270;
    first.port = 0x230;
    first.irq = 11;
    first.memory = 0xC8000;
    first.activeAtPowerOn = false;
    first.boardInfo = 0x27;
    first.digitalInput = true;
    first.faults.dspIgnoresCommands = true;
    first.faults.mpuAbsent = true;
    EXPECT_EQ(setup->cards[0], first);
    // The second section has no keys, so equality with a default CardConfig shows that nothing
    // carries over from the card before it.
    EXPECT_EQ(setup->cards[1], CardConfig{});
    ASSERT_EQ(setup->others.size(), 1u);
    EXPECT_EQ(setup->others[0],
              (OtherDeviceConfig{"network adapter", 0x300, 32, 10, 0xD0000, 0x8000}));
}

// Lines count from 1, and the message must match to the letter. The cases include a number out of
// range (irq 16), an unknown fault name, a key before any section, and a ports line with a base
// but no count.
TEST(HardwareSetup, ReportsMistakesWithTheirLine) {
    struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"[card]\nirq = 16\n", "line 2: bad setting \"irq\""},
        {"[card]\nfaults = on-fire\n", "line 2: bad setting \"faults\""},
        {"port = 0x290\n", "line 1: bad setting \"port\""},
        {"[cards]\n", "line 1: unknown section [cards]"},
        {"[card]\nport 0x290\n", "line 2: expected key = value"},
        {"[other device]\nports = 0x300\n", "line 2: bad setting \"ports\""},
        {"[card]\nmodel = sb16\n", "line 2: bad setting \"model\""},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(HardwareSetup::Parse(c.text, &error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

// This relies on the machine's root having no hardware.ini. The checks then go through the bus
// with Host's own defaults (0x260, 0x290, 0xD0000), so those must stay equal to the defaults of
// CardConfig.
TEST(HardwareSetup, DefaultMachineHasOneCardAtTheInstallationDefaults) {
    Hardware& hw = MachineHardware();
    ASSERT_EQ(hw.cardCount(), 1u);
    EXPECT_EQ(hw.card(0).config(), CardConfig{});
    hwtest::Host host{hw.bus()};
    EXPECT_TRUE(host.VerifyHardwareExists());
    EXPECT_EQ(host.In(zel::hw::dsp::kIdentity), 0x0F);
    EXPECT_EQ(hw.bus().ReadPort(0x331), Mpu401::kStatusNoData);
    EXPECT_EQ(hw.bus().MemoryUsers(0xD0000, 0x8000).size(), 1u);
}

// The temporary stream is destroyed at the end of its statement, which flushes and closes the file
// before MachineHardware() is called to read it.
TEST(HardwareSetup, MachineReadsTheFileInItsRoot) {
    std::ofstream(zel::machine().Root() / "hardware.ini")
        << "[card]\nconfig port = 0x250\n[card]\nconfig port = 0x270\nport = 0x3E0\n";
    Hardware& hw = MachineHardware();
    ASSERT_EQ(hw.cardCount(), 2u);
    // The extra parentheses keep the comma inside the braces from splitting the macro's argument.
    // The port and window of these hosts stay at their defaults, which does no harm because
    // VerifyHardwareExists uses the configuration port alone.
    EXPECT_TRUE((hwtest::Host{hw.bus(), 0x250}.VerifyHardwareExists()));
    EXPECT_TRUE((hwtest::Host{hw.bus(), 0x270}.VerifyHardwareExists()));
    EXPECT_FALSE((hwtest::Host{hw.bus(), 0x260}.VerifyHardwareExists()));
    // The second card's port is 0x3E0 and its identity register lies 3 above it, hence 0x3E3.
    EXPECT_EQ(hw.bus().ReadPort(0x3E3), 0x0F);
}

// A value that is not a number must raise an exception. Falling back to the default machine would
// hide the mistake from whoever wrote the file.
TEST(HardwareSetup, BadFileStopsTheMachineHardware) {
    std::ofstream(zel::machine().Root() / "hardware.ini") << "[card]\nirq = twelve\n";
    EXPECT_THROW(MachineHardware(), std::runtime_error);
}

// Each fault as the driver sees it.
struct FaultTest : ::testing::Test {
    // Owns the bus that the Host from Fit refers to, so it has to outlive that Host. A second call
    // of Fit destroys this machine and leaves an earlier Host dangling.
    std::unique_ptr<Hardware> hw;
    // Builds a machine with one default card that has the given faults, plus any other devices,
    // and returns a Host on its bus.
    hwtest::Host Fit(CardFaults faults, std::vector<OtherDeviceConfig> others = {}) {
        CardConfig config;
        config.faults = faults;
        hw = std::make_unique<Hardware>(HardwareSetup{{config}, others});
        return hwtest::Host{hw->bus()};
    }
};

// Boot gives up after 200 polls without the ready code. The card is then released once more by
// hand, and the two registers must not show 0x06 and 0x12, the values a reset probe looks for.
TEST_F(FaultTest, NoResetAnswerFailsTheBootAndTheProbe) {
    auto host = Fit({.noResetAnswer = true});
    host.InitializeSharedMemory();
    EXPECT_FALSE(host.Boot());
    host.Out(dsp::kControl, 2);
    EXPECT_NE(host.In(dsp::kStatus), 0x06);
    EXPECT_NE(host.In(dsp::kCommand), 0x12);
}

TEST_F(FaultTest, SilentDspBootsButTakesNoCommand) {
    auto host = Fit({.dspIgnoresCommands = true});
    host.InitializeSharedMemory();
    ASSERT_TRUE(host.Boot());
    host.Out(dsp::kIntControl, dsp::kIntEnable);
    // The first host word lands in the empty register and is never taken; the command
    // written after it stays busy, so the driver's level commands all fail.
    EXPECT_TRUE(host.SendHostWord(0, 0, 2));
    // Nothing takes the first word, so the transmit register never becomes empty again.
    EXPECT_FALSE(host.In(dsp::kStatus) & dsp::kTransmitEmpty);
    EXPECT_TRUE(host.SendCommand(0x9C));
    EXPECT_TRUE(host.In(dsp::kCommand) & dsp::kCommandBusy);
    // SendHostWord runs out of its 20000 tries here and returns false, so the command half of
    // HostWordCommand is not even attempted.
    EXPECT_FALSE(host.HostWordCommand(2));
    EXPECT_TRUE(hw->card(0).dsp().commands().empty());
    EXPECT_FALSE(hw->bus().IrqLevel(10));
}

TEST_F(FaultTest, ConfigurationReadBackFails) {
    auto host = Fit({.configReadbackFails = true});
    EXPECT_FALSE(host.VerifyHardwareExists());
    // Programming is lost: the DSP stays where it was at power-on.
    host.ProgramLogicalDevice(0, 0x230, 11, 0xC800);
    // 0x233 would be the identity register at the new base 0x230, and nothing drives it. The same
    // register at the old base, 0x293, still answers 0x0F.
    EXPECT_EQ(hw->bus().ReadPort(0x233), 0xFF);
    EXPECT_EQ(hw->bus().ReadPort(0x293), 0x0F);
}

// The configuration chip still answers for both logical devices, so the fault shows up later:
// status bit 6 stays set and a driver waiting for it to clear runs out of looks.
TEST_F(FaultTest, MissingMpuNeverGetsReady) {
    auto host = Fit({.mpuAbsent = true});
    EXPECT_TRUE(host.VerifyHardwareExists());
    EXPECT_EQ(hw->card(0).mpu(), nullptr);
    EXPECT_EQ(hw->bus().ReadPort(0x331) & Mpu401::kStatusNotReady, Mpu401::kStatusNotReady);
    EXPECT_TRUE(hw->bus().PortUsers(0x330, 2).empty());
}

// The other device takes the card's ports, interrupt and memory window. The user lists must then
// hold two entries each, with the other device ahead of the card in the port list.
TEST_F(FaultTest, ResourcesAlreadyUsedByAnotherDevice) {
    auto host = Fit({}, {{"network adapter", 0x290, 16, 10, 0xD0000, 0x8000}});
    auto ports = hw->bus().PortUsers(0x290, 16);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].owner, "network adapter");
    EXPECT_EQ(hw->bus().IrqUsers(10).size(), 2u);
    EXPECT_EQ(hw->bus().MemoryUsers(0xD0000, 0x8000).size(), 2u);
    // Both drive the data lines: the identity register no longer reads 0x0F.
    EXPECT_EQ(host.In(dsp::kIdentity), 0x00);
    // With the card's window switched off, the other device still answers like memory,
    // which is what the memory-window probe detects.
    host.Out(dsp::kControl, dsp::kWindowOff);
    // The word reads back although the card's window is off, so it must have been kept by the
    // other device.
    host.SetWord(0x10, 0x55AA);
    EXPECT_EQ(host.Word(0x10), 0x55AA);
}

}  // namespace
