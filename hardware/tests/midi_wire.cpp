// MIDI at wire speed (320 us a byte) once a time source drives the card: DSP output and its
// report, input over the header with a daughterboard answering, and the synthesizer's bytes
// into the MPU-401's FIFO.
#include <gtest/gtest.h>
#include <zel/hw/card.h>

#include "host.h"

using namespace zel::hw;
using namespace zel::hw::dsp;

namespace {

struct WireTest : ::testing::Test {
    Bus bus;
    hwtest::Host host{bus};
    ManualTimeSource time;
    Card card{bus, {}, "card 1"};
    Dsp& dsp = card.dsp();

    void SetUp() override {
        host.InitializeSharedMemory();
        ASSERT_TRUE(host.Boot());
        host.Out(kIntControl, kIntEnable);
        card.SetTimeSource(&time);
    }
    void TearDown() override { card.SetTimeSource(nullptr); }
    void Queue(std::initializer_list<uint16_t> words) {
        for (uint16_t w : words) ASSERT_TRUE(host.QueueWord(kMidiOutQueueHeader, w));
    }
};

TEST_F(WireTest, DspOutputLeavesOneByteAtATimeAndReportsAfterTheLast) {
    Queue({0xFE00, 0xFF01, 0x00F0, 0x007F, 0x0001, 0x02F7});
    ASSERT_TRUE(host.SendCommand(kCmdMidiOut));
    EXPECT_EQ(dsp.HeaderOut(), (std::vector<uint8_t>{0xF0}));
    // The queue is not empty yet, so a driver would not send another 0x9A.
    EXPECT_NE(host.Word(kMidiOutQueueHeader + kQueueHead),
              host.Word(kMidiOutQueueHeader + kQueueTail));
    time.Advance(3 * kMidiByteTicks);
    EXPECT_EQ(dsp.HeaderOut(), (std::vector<uint8_t>{0xF0, 0x7F, 0x01, 0xF7}));
    EXPECT_TRUE(host.DrainMessages().empty());  // F7 is still on the wire
    time.Advance(kMidiByteTicks);
    EXPECT_EQ(host.DrainMessages(), (std::vector<uint16_t>{0x0200}));
    EXPECT_EQ(time.PendingCount(), 0u);
}

TEST_F(WireTest, DaughterboardAnswersOverTheHeaderInput) {
    dsp.SetHeaderResponder([](uint8_t byte, const std::function<void(uint8_t)>& reply) {
        if (byte == 0xF7) {
            reply(0xF0);
            reply(0xF7);
        }
    });
    // Route output and input to the header, then start input.
    Queue({0xFE00, 0xFF05});
    ASSERT_TRUE(host.SendCommand(kCmdMidiOut));
    ASSERT_TRUE(host.SendCommand(kCmdMidiInStart));
    Queue({0x00F0, 0x00F7});
    ASSERT_TRUE(host.SendCommand(kCmdMidiOut));
    time.Advance(kMidiByteTicks);  // F7 goes out; the answer starts coming in
    EXPECT_TRUE(host.DrainMessages().empty());
    time.Advance(kMidiByteTicks);
    EXPECT_EQ(host.DrainMessages(), (std::vector<uint16_t>{0x0E00}));
    time.Advance(kMidiByteTicks);
    const uint32_t q = kMidiInQueueHeader;
    EXPECT_EQ(host.Word(q + kQueueTail), 2);
    EXPECT_EQ(host.Word((host.Word(q) - 0x4000u) * 2), 0xF0);
    EXPECT_EQ(host.Word((host.Word(q) - 0x4000u + 1) * 2), 0xF7);
    // The second byte landed behind one the host had not read: no second message.
    EXPECT_TRUE(host.DrainMessages().empty());
}

TEST_F(WireTest, SynthesizerBytesReachTheMpuFifoAtWireSpeed) {
    Mpu401& mpu = *card.mpu();
    constexpr uint16_t kData = 0x330, kStatus = 0x331;
    std::vector<uint8_t> bytes(Mpu401::kFifoSize + 2);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    mpu.Feed(bytes);
    EXPECT_EQ(bus.ReadPort(kStatus), Mpu401::kStatusNoData);
    time.Advance(kMidiByteTicks);
    EXPECT_EQ(bus.ReadPort(kStatus), 0);
    EXPECT_EQ(bus.ReadPort(kData), 0);
    EXPECT_EQ(bus.ReadPort(kStatus), Mpu401::kStatusNoData);
    // Long after the wire could have delivered everything, the full FIFO holds the rest back.
    time.Advance(100 * kMidiByteTicks);
    size_t read = 0;
    while (!(bus.ReadPort(kStatus) & Mpu401::kStatusNoData)) {
        EXPECT_EQ(bus.ReadPort(kData), bytes[++read]);
    }
    EXPECT_EQ(read, Mpu401::kFifoSize);
    time.Advance(kMidiByteTicks);
    EXPECT_EQ(bus.ReadPort(kData), bytes[++read]);
    EXPECT_EQ(read, bytes.size() - 1);
    EXPECT_EQ(time.PendingCount(), 0u);
}

}  // namespace
