// The MPU-401 UART: reset answer, UART mode, the output tap and responder, input interrupts.
#include <gtest/gtest.h>
#include <zel/hw/card.h>

#include "host.h"

using namespace zel::hw;

namespace {

constexpr uint16_t kData = 0x330, kStatus = 0x331;

struct MpuTest : ::testing::Test {
    Bus bus;
    hwtest::EdgeCounter edges;
    Card card{bus, {}, "card 1"};
    Mpu401& mpu = *card.mpu();
    MpuTest() { bus.AddListener(&edges); }

    // The driver's detection: wait for bit 6 clear, reset, read until the acknowledgement.
    bool Detect() {
        int looks = 0;
        while (bus.ReadPort(kStatus) & Mpu401::kStatusNotReady)
            if (++looks >= 3000) return false;
        bus.WritePort(kStatus, Mpu401::kCmdReset);
        for (int n = 0; n <= 3000; ++n) {
            for (looks = 0; bus.ReadPort(kStatus) & Mpu401::kStatusNoData;)
                if (++looks >= 3000) return false;
            if (bus.ReadPort(kData) == Mpu401::kAck) return true;
        }
        return false;
    }
    std::vector<uint8_t> ReadAll() {
        std::vector<uint8_t> bytes;
        while (!(bus.ReadPort(kStatus) & Mpu401::kStatusNoData))
            bytes.push_back(bus.ReadPort(kData));
        return bytes;
    }
};

TEST_F(MpuTest, ResetIsAcknowledgedInEveryMode) {
    EXPECT_EQ(bus.ReadPort(kStatus), Mpu401::kStatusNoData);
    ASSERT_TRUE(Detect());
    bus.WritePort(kStatus, Mpu401::kCmdUart);
    EXPECT_TRUE(mpu.uartMode());
    EXPECT_EQ(ReadAll(), (std::vector<uint8_t>{Mpu401::kAck}));
    // A driver that starts again finds the port in UART mode and resets it.
    ASSERT_TRUE(Detect());
    EXPECT_FALSE(mpu.uartMode());
    EXPECT_EQ(mpu.commandsTaken(), (std::vector<uint8_t>{0xFF, 0x3F, 0xFF}));
}

TEST_F(MpuTest, UartBytesReachTheTapAndTheResponder) {
    bus.WritePort(kData, 0x90);  // before UART mode: not for the synthesizer
    bus.WritePort(kStatus, Mpu401::kCmdUart);
    ReadAll();
    mpu.SetResponder([](uint8_t byte, const std::function<void(uint8_t)>& reply) {
        if (byte == 0xF7) {
            for (uint8_t b : {0xF0, 0x07, 0x21, 0x01, 0x7F, 0xF7}) reply(b);
        }
    });
    const std::vector<uint8_t> sent = {0xF0, 0x07, 0x21, 0x01, 0x0E, 0x01, 0xF7, 0x90, 0x3C};
    for (uint8_t b : sent) bus.WritePort(kData, b);
    bus.WritePort(kStatus, 0xAC);  // other commands are ignored in UART mode
    EXPECT_EQ(mpu.tap(), sent);
    EXPECT_EQ(ReadAll(), (std::vector<uint8_t>{0xF0, 0x07, 0x21, 0x01, 0x7F, 0xF7}));
    EXPECT_TRUE(mpu.uartMode());
}

TEST_F(MpuTest, InputRaisesAndReRaisesItsInterrupt) {
    bus.WritePort(kStatus, Mpu401::kCmdUart);
    ReadAll();
    unsigned before = edges.edges[5];
    mpu.Feed({0xF8});
    EXPECT_EQ(edges.edges[5], before + 1);
    EXPECT_TRUE(bus.IrqLevel(5));
    EXPECT_EQ(bus.ReadPort(kData), 0xF8);
    EXPECT_FALSE(bus.IrqLevel(5));

    // More input than one interrupt routine takes: every byte read while others wait gives
    // the controller a new edge, so the rest are asked for again.
    std::vector<uint8_t> burst(20);
    for (size_t i = 0; i < burst.size(); ++i) burst[i] = static_cast<uint8_t>(i);
    before = edges.edges[5];
    mpu.Feed(burst);
    EXPECT_EQ(edges.edges[5], before + 1);
    for (int i = 0; i < 15; ++i) bus.ReadPort(kData);
    EXPECT_TRUE(bus.IrqLevel(5));
    EXPECT_EQ(edges.edges[5], before + 16);
    EXPECT_EQ(ReadAll().size(), 5u);
    EXPECT_FALSE(bus.IrqLevel(5));
}

TEST_F(MpuTest, InputBeyondTheFifoWaitsForTheHost) {
    std::vector<uint8_t> lots(Mpu401::kFifoSize + 10);
    for (size_t i = 0; i < lots.size(); ++i) lots[i] = static_cast<uint8_t>(i);
    mpu.Feed(lots);
    EXPECT_EQ(ReadAll(), lots);
}

}  // namespace
