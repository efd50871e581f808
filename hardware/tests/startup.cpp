// Whole start-up sequences against the machine's hardware, the way the NT driver brings a card
// up and the way the Windows 95 driver probes it.
#include <gtest/gtest.h>
#include <zel/hw/hardware.h>

#include "host.h"

using namespace zel::hw;
using namespace zel::hw::dsp;

namespace {

// What the NT driver's start-up finds out about a card.
struct StartResult {
    // The case table below fills this struct by position, so a new or moved field means changing
    // every expected row.
    bool configured = false;  // the configuration chip answered
    bool booted = false;
    bool dspAlive = false;
    uint8_t boardInfo = 0;
    bool digitalIn = false;
    bool mpu = false;
};

// Follows the driver from the configuration chip to UART mode and records each finding. A
// configuration chip that doesn't answer ends it at once with every field at its default; later
// failures are recorded and the sequence goes on.
StartResult StartLikeTheNtDriver(Bus& bus, uint16_t pnp, uint16_t port, uint8_t irq,
                                 uint32_t window, uint16_t mpuPort, uint8_t mpuIrq) {
    StartResult r;
    hwtest::Host host{bus, pnp, port, window};
    if (!host.VerifyHardwareExists()) return r;
    r.configured = true;
    // The window goes in as a paragraph number: 0xC8000 >> 4 is 0xC800, which ProgramLogicalDevice
    // splits into 0x0C for register 0x40 and 0x80 for 0x41.
    host.ProgramLogicalDevice(0, port, irq, static_cast<uint16_t>(window >> 4));
    host.ProgramLogicalDevice(1, mpuPort, mpuIrq, 0);
    // Shared memory is laid out before the boot, while the window shows a bank. Boot later waits
    // for word 0 to read zero.
    host.Out(kControl, 2);
    host.InitializeSharedMemory();
    host.Out(kControl, 0);
    // The first read after writing 0 is thrown away; the board info is the value of the second.
    host.In(kControl);
    r.boardInfo = host.In(kControl);
    // Up to five boots, stopping after the first pass in which all three level commands were
    // taken. If none succeeds, booted holds the result of the last pass.
    for (int pass = 0; pass < 5 && !r.dspAlive; ++pass) {
        r.booted = host.Boot();
        host.Out(kIntControl, kIntEnable);
        bool alive = true;
        for (uint8_t level : {0x2F, 0x3F, 0x7F}) {
            host.SetByte(kLineLevel, level);
            host.SetByte(kLineLevel + 1, level);
            // Once one command fails, the && skips the rest of this pass. When all succeed, 0x7F
            // is the last level sent, which is what the test on the default machine finds in the
            // DSP's settings.
            alive = alive && host.HostWordCommand(kSubLineLevel);
            if (host.In(kStatus) & kWordWaiting)
                for (uint16_t o : {5, 6, 7}) host.In(o);
        }
        r.dspAlive = alive;
    }
    // 255 means no digital input. Any other value counts as fitted, including the zero left by
    // InitializeSharedMemory.
    r.digitalIn = host.Word(kDigitalFitted) != 255;
    // MPU-401 detection and UART mode.
    int looks = 0;
    // A port whose bit 6 stays set leaves looks at exactly 3000, and the test below then skips the
    // reset altogether.
    while ((bus.ReadPort(mpuPort + 1) & 0x40) && ++looks < 3000) {
    }
    if (looks < 3000) {
        bus.WritePort(mpuPort + 1, 0xFF);
        // Bytes other than 0xFE are read and dropped, so old input ahead of the acknowledgement
        // doesn't spoil the detection. No data within 3000 looks ends it.
        for (int n = 0; n <= 3000 && !r.mpu; ++n) {
            for (looks = 0; (bus.ReadPort(mpuPort + 1) & 0x80) && looks < 3000; ++looks) {
            }
            if (looks == 3000) break;
            r.mpu = bus.ReadPort(mpuPort) == 0xFE;
        }
        if (r.mpu) bus.WritePort(mpuPort + 1, 0x3F);
    }
    return r;
}

TEST(StartUp, NtDriverSequenceOnTheDefaultMachine) {
    Hardware& hw = MachineHardware();
    // The driver takes the card to resources other than the power-on ones.
    auto r = StartLikeTheNtDriver(hw.bus(), 0x260, 0x230, 11, 0xC8000, 0x300, 7);
    EXPECT_TRUE(r.configured);
    EXPECT_TRUE(r.booted);
    EXPECT_TRUE(r.dspAlive);
    EXPECT_EQ(r.boardInfo, 0x22);
    EXPECT_FALSE(r.digitalIn);
    EXPECT_TRUE(r.mpu);
    EXPECT_TRUE(hw.card(0).mpu()->uartMode());
    // The DSP must now answer at the programmed port and window, away from its power-on 0x290 and
    // 0xD0000.
    EXPECT_EQ(hw.card(0).dsp().Port(), 0x230);
    EXPECT_EQ(hw.card(0).dsp().Memory(), 0xC8000u);
    EXPECT_EQ(hw.card(0).dsp().settings().lineLevel, (std::array<uint8_t, 2>{0x7F, 0x7F}));
}

TEST(StartUp, NtDriverSequenceSeesEachCardVariantAndFault) {
    struct Case {
        const char* what;
        CardConfig config;
        StartResult expected;
    };
    CardConfig digital, ketral, silent, mute, readback, noMpu;
    digital.digitalInput = true;
    digital.boardInfo = 0x57;
    ketral.model = CardModel::Ketral;
    silent.faults.noResetAnswer = true;
    mute.faults.dspIgnoresCommands = true;
    readback.faults.configReadbackFails = true;
    noMpu.faults.mpuAbsent = true;
    // The rows show how far each fault reaches. A failed read-back leaves everything unset because
    // of the early return, while a DSP that ignores commands still boots and fails at the levels
    // alone.
    Case cases[] = {
        {"digital input", digital, {true, true, true, 0x57, true, true}},
        {"ketral", ketral, {true, true, true, 0x22, false, false}},
        {"no reset answer", silent, {true, false, false, 0x22, true, true}},
        {"ignores commands", mute, {true, true, false, 0x22, false, true}},
        {"read-back fails", readback, {false, false, false, 0, false, false}},
        {"mpu absent", noMpu, {true, true, true, 0x22, false, false}},
    };
    for (const auto& c : cases) {
        // A new machine for each case, so no programming or DSP state reaches the next one.
        Hardware hw(HardwareSetup{{c.config}, {}});
        auto r = StartLikeTheNtDriver(hw.bus(), 0x260, 0x290, 10, 0xD0000, 0x330, 5);
        EXPECT_EQ(r.configured, c.expected.configured) << c.what;
        EXPECT_EQ(r.booted, c.expected.booted) << c.what;
        EXPECT_EQ(r.dspAlive, c.expected.dspAlive) << c.what;
        EXPECT_EQ(r.boardInfo, c.expected.boardInfo) << c.what;
        // A DSP that never boots leaves the cleared memory: the fitted word reads 0.
        EXPECT_EQ(r.digitalIn, c.expected.digitalIn) << c.what;
        EXPECT_EQ(r.mpu, c.expected.mpu) << c.what;
    }
}

// The Windows 95 driver's probe: board nibble, memory window test with the window switched off,
// release from reset and the four reset values.
bool ProbeLikeTheWin95Driver(Bus& bus, uint16_t p, uint32_t window) {
    bus.WritePort(p + 4, 0);
    uint8_t nibble = bus.ReadPort(p + 4) >> 4;
    bool ok = true;
    // The memory test runs for board nibbles 2 to 7, such as 0x22 >> 4 = 2. With another nibble
    // the probe goes straight to the reset values.
    if (nibble >= 2 && nibble <= 7) {
        bus.WritePort(p + 4, 4);
        // 0x4000 words cover 32 KB, for 0xD0000 up to the word at 0xD7FFE. With the window off
        // nothing should hold the pattern, so the first word that reads back as 0x55AA ends the
        // probe.
        for (uint32_t w = 0; w < 0x4000 && ok; ++w) {
            uint32_t a = window + 2 * w;
            uint16_t kept = bus.ReadMemory16(a);
            bus.WriteMemory16(a, 0x55AA);
            ok = bus.ReadMemory16(a) != 0x55AA;
            // Put back even when the test has just failed, since the word then belongs to another
            // device.
            bus.WriteMemory16(a, kept);
        }
    }
    if (ok) {
        bus.WritePort(p + 4, 2);
        int reads = 0;
        while (bus.ReadPort(p + 2) != 6 && ++reads < 1000) {
        }
        // The limit is checked first because the loop also ends by timeout, with reads at 1000.
        ok = reads < 1000 && bus.ReadPort(p) == 0x00 && bus.ReadPort(p + 1) == 0x12 &&
             bus.ReadPort(p + 2) == 0x06 && bus.ReadPort(p + 3) == 0x0F;
    }
    // Done on success and failure alike, so the card is not left running after the probe.
    bus.WritePort(p + 4, 0);
    return ok;
}

// The page frame has no ports or interrupt and clashes through memory alone. The DSP held in reset
// passes the memory test and fails while waiting for the value 6.
TEST(StartUp, Win95ProbeFindsTheCardUnlessSomethingElseAnswers) {
    struct Case {
        const char* what;
        CardFaults faults;
        std::vector<OtherDeviceConfig> others;
        bool found;
    } cases[] = {
        {"plain card", {}, {}, true},
        {"memory manager in the window", {}, {{"EMM page frame", 0, 0, 0, 0xD0000, 0x8000}}, false},
        {"DSP stays in reset", {.noResetAnswer = true}, {}, false},
    };
    for (const auto& c : cases) {
        CardConfig config;
        config.faults = c.faults;
        Hardware hw(HardwareSetup{{config}, c.others});
        EXPECT_EQ(ProbeLikeTheWin95Driver(hw.bus(), 0x290, 0xD0000), c.found) << c.what;
    }
}

}  // namespace
