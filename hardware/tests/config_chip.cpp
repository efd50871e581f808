// The plug-and-play configuration chip: programming, read-back and activation.
#include <gtest/gtest.h>
#include <zel/hw/card.h>

#include "host.h"

using namespace zel::hw;

namespace {

// Fit builds the card inside each test, so a test can choose its configuration first. The card is
// declared last and is therefore destroyed before the bus it was given.
struct ChipTest : ::testing::Test {
    Bus bus;
    hwtest::Host host{bus};
    std::unique_ptr<Card> card;
    void Fit(CardConfig config = {}) { card = std::make_unique<Card>(bus, config, "card 1"); }
};

TEST_F(ChipTest, DriverProgrammingReadsBack) {
    Fit();
    ASSERT_TRUE(host.VerifyHardwareExists());
    host.ProgramLogicalDevice(0, 0x230, 11, 0xC800);
    host.ProgramLogicalDevice(1, 0x300, 7, 0);
    // Wide values are split with the high byte in the lower register: port 0x230 becomes 0x02 and
    // 0x30, and 0xC800, which stands for address 0xC8000, becomes 0x0C and 0x80.
    struct {
        uint8_t ld, reg, value;
    } expected[] = {
        {0, 0x60, 0x02}, {0, 0x61, 0x30}, {0, 0x62, 0},    {0, 0x63, 0}, {0, 0x70, 11},
        {0, 0x71, 0},    {0, 0x40, 0x0C}, {0, 0x41, 0x80}, {0, 0x42, 3}, {0, 0x30, 1},
        {1, 0x60, 0x03}, {1, 0x61, 0x00}, {1, 0x70, 7},    {1, 0x40, 0}, {1, 0x30, 1},
    };
    for (const auto& e : expected) {
        // Both devices use the same register numbers, so the device has to be selected through
        // register 7 before each read.
        host.WriteCfg(0x07, e.ld);
        EXPECT_EQ(host.ReadCfg(e.reg), e.value) << "device " << int(e.ld) << " reg " << int(e.reg);
    }
    // The last row of the table left device 1 selected.
    EXPECT_EQ(host.ReadCfg(0x07), 1);
    // Only the data register answers; the index register and base + 2 float.
    EXPECT_EQ(bus.ReadPort(0x260), 0xFF);
    EXPECT_EQ(bus.ReadPort(0x262), 0xFF);
}

TEST_F(ChipTest, ActivationMovesTheDspAndTheMpu) {
    Fit();
    // This sets only where the host helper looks. It must be changed by hand whenever the card's
    // base moves, as happens below.
    host.port = 0x290;
    EXPECT_EQ(host.In(dsp::kIdentity), 0x0F);
    EXPECT_EQ(bus.ReadMemory(0xD0000), 0);  // window decoded at power-on
    host.ProgramLogicalDevice(0, 0x230, 11, 0xC800);
    EXPECT_EQ(host.In(dsp::kIdentity), 0xFF);
    EXPECT_EQ(bus.ReadMemory(0xD0000), 0xFF);
    host.port = 0x230;
    EXPECT_EQ(host.In(dsp::kIdentity), 0x0F);
    EXPECT_EQ(bus.ReadMemory(0xC8000), 0);
    // The card has to leave its old interrupt line as well as join the new one.
    EXPECT_EQ(bus.IrqUsers(10).size(), 0u);
    EXPECT_EQ(bus.IrqUsers(11).size(), 1u);

    EXPECT_EQ(bus.ReadPort(0x331), Mpu401::kStatusNoData);
    host.ProgramLogicalDevice(1, 0x300, 7, 0);
    EXPECT_EQ(bus.ReadPort(0x331), 0xFF);
    EXPECT_EQ(bus.ReadPort(0x301), Mpu401::kStatusNoData);
    EXPECT_EQ(bus.IrqUsers(7).size(), 1u);

    // Writing 0 to the activate register stops decoding.
    host.WriteCfg(0x07, 0);
    // Register 0x30 acts on the selected device. Device 1 was programmed last, so device 0 had to
    // be selected again first.
    host.WriteCfg(0x30, 0);
    EXPECT_EQ(host.In(dsp::kIdentity), 0xFF);
    EXPECT_TRUE(bus.MemoryUsers(0xC8000, 0x8000).empty());
}

TEST_F(ChipTest, ResourceRegistersTakeEffectAtActivation) {
    Fit();
    host.WriteCfg(0x07, 0);
    host.WriteCfg(0x60, 0x02);
    // The base is written one byte at a time, and waiting for activation keeps the card from
    // decoding a half-written address. The new base 0x210 puts the identity register, at offset 3,
    // on port 0x213.
    host.WriteCfg(0x61, 0x10);
    EXPECT_EQ(bus.ReadPort(0x293), 0x0F);  // still at the old base
    host.WriteCfg(0x30, 1);
    EXPECT_EQ(bus.ReadPort(0x293), 0xFF);
    EXPECT_EQ(bus.ReadPort(0x213), 0x0F);
}

TEST_F(ChipTest, InactiveAtPowerOnDecodesOnlyTheConfigurationPort) {
    CardConfig config;
    config.activeAtPowerOn = false;
    Fit(config);
    EXPECT_EQ(bus.ReadPort(0x293), 0xFF);
    EXPECT_EQ(bus.ReadPort(0x331), 0xFF);
    host.WriteCfg(0x07, 0);
    // 0x90 is the low byte of the base 0x290, readable although nothing has been programmed yet.
    EXPECT_EQ(host.ReadCfg(0x61), 0x90);  // the registers hold the power-on resources
    host.WriteCfg(0x30, 1);
    EXPECT_EQ(bus.ReadPort(0x293), 0x0F);
}

TEST_F(ChipTest, ChipAnswersOnlyAtItsJumperedPort) {
    // Tries all nine pairs of jumper and probe, with a new bus and card for each jumper, and
    // expects an answer only where the two match.
    for (uint16_t jumper : {0x250, 0x260, 0x270}) {
        Bus b;
        CardConfig config;
        config.configPort = jumper;
        Card c(b, config, "card");
        for (uint16_t probe : {0x250, 0x260, 0x270}) {
            hwtest::Host h{b, probe};
            EXPECT_EQ(h.VerifyHardwareExists(), probe == jumper) << jumper << " " << probe;
        }
    }
}

TEST_F(ChipTest, KetralHasNoMpuBehindLogicalDeviceOne) {
    CardConfig config;
    config.model = CardModel::Ketral;
    Fit(config);
    EXPECT_TRUE(host.VerifyHardwareExists());
    // Port 0x330 and interrupt 5 are programmed as for the other model, yet the status port 0x331
    // still floats and nobody joins the line.
    host.ProgramLogicalDevice(1, 0x330, 5, 0);
    EXPECT_EQ(bus.ReadPort(0x331), 0xFF);
    EXPECT_TRUE(bus.IrqUsers(5).empty());
}

}  // namespace
