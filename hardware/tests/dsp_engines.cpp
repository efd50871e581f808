// The DSP's play and record engines on a hand-moved time source: jobs taken from the shared
// memory queues, bytes moved at the job's rate, the DAC tap, recording sources and reports.
#include <gtest/gtest.h>
#include <zel/hw/card.h>

#include "host.h"

using namespace zel::hw;
using namespace zel::hw::dsp;

namespace {

struct EngineTest : ::testing::Test {
    Bus bus;
    hwtest::Host host{bus};
    ManualTimeSource time;
    Card card{bus, {}, "card 1"};
    Dsp& dsp = card.dsp();

    void SetUp() override {
        host.InitializeSharedMemory();
        ASSERT_TRUE(host.Boot());
        host.Out(kIntControl, kIntEnable);
        dsp.SetTimeSource(&time);
    }
    void TearDown() override { dsp.SetTimeSource(nullptr); }

    // A job descriptor the way the driver writes it.
    void WriteJob(uint32_t descriptor, uint16_t buffer, uint16_t bytes, uint16_t count,
                  uint16_t rate, uint16_t id, uint16_t bits = 8, uint16_t channels = 1) {
        const uint16_t words[8] = {buffer, bytes, count, bits, channels, rate, id, kJobQueued};
        for (uint32_t i = 0; i < 8; ++i) host.SetWord(descriptor + 2 * i, words[i]);
    }
    void FillBank0(uint32_t offset, const std::vector<uint8_t>& bytes) {
        for (size_t i = 0; i < bytes.size(); ++i) host.SetByte(offset + i, bytes[i]);
    }
    std::vector<uint8_t> AllPlayed() {
        std::vector<uint8_t> all;
        for (const auto& block : dsp.Played())
            all.insert(all.end(), block.bytes.begin(), block.bytes.end());
        return all;
    }
};

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

TEST_F(EngineTest, PlaysQueuedJobsInOrderAndReportsEach) {
    // 1,000 bytes of 8-bit mono at 10,000 Hz: 100 ms per job.
    auto a = Pattern(1000, 1), b = Pattern(1000, 2);
    FillBank0(0x0000, a);
    FillBank0(0x2400, b);
    WriteJob(kPlayJobs, 0x4000, 1000, 1, 10000, 0);
    WriteJob(kPlayJobs + 16, 0x5200, 1000, 1, 10000, 1);
    host.SetWord(kPlayQueueHeader + kQueueTail, 16);
    ASSERT_TRUE(host.SendCommand(kCmdPlay));
    EXPECT_TRUE(host.Word(kStatusWord) & kStatusPlaying);

    time.Advance(50 * kTicksPerMillisecond);
    EXPECT_EQ(host.Word(kPlayRemaining), 500);
    EXPECT_TRUE(host.DrainMessages().empty());
    time.Advance(50 * kTicksPerMillisecond);
    EXPECT_EQ(host.DrainMessages(), (std::vector<uint16_t>{0x0000}));
    EXPECT_EQ(host.Word(kPlayQueueHeader + kQueueHead), 8);
    time.Advance(100 * kTicksPerMillisecond);
    // The second job is done and the queue is empty: the channel stops and says so.
    EXPECT_EQ(host.DrainMessages(), (std::vector<uint16_t>{0x0001, 0x0F00}));
    EXPECT_FALSE(host.Word(kStatusWord) & kStatusPlaying);
    std::vector<uint8_t> expected = a;
    expected.insert(expected.end(), b.begin(), b.end());
    EXPECT_EQ(AllPlayed(), expected);
    ASSERT_EQ(dsp.Played().size(), 1u);
    EXPECT_EQ(dsp.Played()[0].rate, 10000u);
}

TEST_F(EngineTest, StopHaltsPlaybackWhereItIs) {
    FillBank0(0, Pattern(2000, 3));
    WriteJob(kPlayJobs, 0x4000, 2000, 1, 20000, 0, 16, 1);  // 1,000 frames: 50 ms
    host.SetWord(kPlayQueueHeader + kQueueTail, 8);
    ASSERT_TRUE(host.SendCommand(kCmdPlay));
    time.Advance(20 * kTicksPerMillisecond);
    ASSERT_TRUE(host.SendCommand(kCmdStopPlay));
    EXPECT_EQ(AllPlayed().size(), 800u);
    EXPECT_EQ(host.Word(kPlayRemaining), 1200);
    EXPECT_FALSE(host.Word(kStatusWord) & kStatusPlaying);
    time.Advance(100 * kTicksPerMillisecond);
    EXPECT_EQ(AllPlayed().size(), 800u);
    EXPECT_TRUE(host.DrainMessages().empty());
    EXPECT_EQ(time.PendingCount(), 0u);
}

TEST_F(EngineTest, RepeatingJobLoopsUntilStopped) {
    // One 9,216-byte region replayed endlessly, 16-bit stereo at 48 kHz (48 ms per pass).
    WriteJob(kPlayJobs, 0x4000, 9216, 0xFFFF, 48000, 0, 16, 2);
    FillBank0(0, Pattern(9216, 9));
    host.SetWord(kPlayQueueHeader + kQueueTail, 8);
    ASSERT_TRUE(host.SendCommand(kCmdPlay));
    time.Advance(120 * kTicksPerMillisecond);
    EXPECT_EQ(AllPlayed().size(), 23040u);  // two and a half passes
    uint32_t position = host.Word(kPlayPosition) | host.Word(kPlayPosition + 2) << 16;
    EXPECT_EQ(position, 4608u);
    EXPECT_TRUE(host.DrainMessages().empty());
    // A new rate written into the job takes effect at the next pass (at 144 ms).
    host.SetWord(kPlayJobs + kJobRate, 24000);
    time.Advance(35 * kTicksPerMillisecond);
    ASSERT_EQ(dsp.Played().size(), 2u);
    EXPECT_EQ(dsp.Played()[0].bytes.size(), 27648u);
    EXPECT_EQ(dsp.Played()[1].rate, 24000u);
    EXPECT_EQ(dsp.Played()[1].bytes.size(), 1056u);  // 11 ms at 24 kHz
    ASSERT_TRUE(host.SendCommand(kCmdStopPlay));
    EXPECT_EQ(time.PendingCount(), 0u);
}

TEST_F(EngineTest, RecordsTheSelectedSourceIntoBankOne) {
    ASSERT_TRUE(host.HostWordCommand(kSubRecordAnalogue));
    host.DrainMessages();
    auto fed = Pattern(300, 5);
    dsp.FeedRecordSource(RecordSource::Analogue, fed);
    dsp.FeedRecordSource(RecordSource::Synthesizer, Pattern(1000, 6));  // not selected
    // Two 8-bit mono jobs of 400 bytes at 8,000 Hz: 50 ms each.
    WriteJob(kRecordJobs, 0x8000, 400, 1, 8000, 0x100);
    WriteJob(kRecordJobs + 16, 0x8FFF, 400, 1, 8000, 0x101);
    host.SetWord(kRecordQueueHeader + kQueueTail, 16);
    ASSERT_TRUE(host.SendCommand(kCmdRecord));
    time.Advance(50 * kTicksPerMillisecond);
    EXPECT_EQ(host.DrainMessages(), (std::vector<uint16_t>{0x0100}));
    host.ShowBank(1);
    for (uint32_t i = 0; i < 400; ++i)
        ASSERT_EQ(host.Byte(i), i < 300 ? fed[i] : 0x80) << i;  // silence once the feed is dry
    host.ShowBank(0);
    // Stopping hands back the job in progress at once.
    time.Advance(10 * kTicksPerMillisecond);
    EXPECT_EQ(host.Word(kRecordRemaining), 320);
    ASSERT_TRUE(host.SendCommand(kCmdStopRecord));
    EXPECT_EQ(host.DrainMessages(), (std::vector<uint16_t>{0x0101}));
    EXPECT_EQ(host.Word(kRecordQueueHeader + kQueueHead), 16);
    EXPECT_EQ(time.PendingCount(), 0u);
}

TEST_F(EngineTest, PeakWordsHoldTheLoudestSampleUntilTheHostClearsThem) {
    struct Case {
        uint16_t bits, channels;
        std::vector<uint8_t> frames;
        uint16_t left, right;
    } cases[] = {
        {8, 1, {0x80, 0x00, 0xC0, 0x90}, 0x8000 - 1, 0x8000 - 1},  // 0x00 is -128: full scale
        {16, 2, {0x00, 0x10, 0x00, 0xF0, 0x00, 0x01, 0x01, 0x00}, 0x1000, 0x1000},
        {16, 2, {0x34, 0x12, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}, 0x1234, 1},
        {24, 1, {0x99, 0x00, 0xC0}, 0x4000, 0x4000},
    };
    for (const auto& c : cases) {
        host.SetWord(kOutputPeakLeft, 0);
        host.SetWord(kOutputPeakRight, 0);
        FillBank0(0, c.frames);
        WriteJob(kPlayJobs, 0x4000, static_cast<uint16_t>(c.frames.size()), 1, 8000, 0, c.bits,
                 c.channels);
        host.SetWord(kPlayQueueHeader + kQueueHead, 0);
        host.SetWord(kPlayQueueHeader + kQueueTail, 8);
        ASSERT_TRUE(host.SendCommand(kCmdPlay));
        time.Advance(10 * kTicksPerMillisecond);
        EXPECT_EQ(host.Word(kOutputPeakLeft), c.left) << c.bits << "/" << c.channels;
        EXPECT_EQ(host.Word(kOutputPeakRight), c.right) << c.bits << "/" << c.channels;
    }
    // Recording keeps the input peaks; the clear-peaks sub-command resets them.
    ASSERT_TRUE(host.HostWordCommand(kSubRecordAnalogue));
    dsp.FeedRecordSource(RecordSource::Analogue, {0x00, 0x20, 0x00, 0xE8});
    WriteJob(kRecordJobs, 0x8000, 4, 1, 8000, 0x100, 16, 2);
    host.SetWord(kRecordQueueHeader + kQueueTail, 8);
    ASSERT_TRUE(host.SendCommand(kCmdRecord));
    time.Advance(10 * kTicksPerMillisecond);
    EXPECT_EQ(host.Word(kInputPeakLeft), 0x2000);
    EXPECT_EQ(host.Word(kInputPeakRight), 0x1800);
    ASSERT_TRUE(host.HostWordCommand(kSubClearPeaks));
    EXPECT_EQ(host.Word(kInputPeakLeft), 0);
}

TEST_F(EngineTest, AnalogueInputsAreMixedAtTheirAppliedLevels) {
    ASSERT_TRUE(host.HostWordCommand(kSubRecordAnalogue));
    // Line: left 255 (full), right 0 (off). Microphone: 51 (a fifth) on both.
    host.SetByte(kLineLevel + 1, 255);
    host.SetByte(kLineLevel, 0);
    ASSERT_TRUE(host.HostWordCommand(kSubLineLevel));
    host.SetByte(kMicLevel, 51);
    host.SetByte(kMicLevel + 1, 51);
    ASSERT_TRUE(host.HostWordCommand(kSubMicLevel));
    // A level written without its sub-command is not applied.
    host.SetByte(kMicLevel, 0);
    host.DrainMessages();
    // One 16-bit stereo frame per input: line 0x1000 / 0x1000, mic 0x0500 / -0x0500.
    dsp.FeedAnalogueInput(AnalogueInput::Line, {0x00, 0x10, 0x00, 0x10});
    dsp.FeedAnalogueInput(AnalogueInput::Microphone, {0x00, 0x05, 0x00, 0xFB});
    WriteJob(kRecordJobs, 0x8000, 8, 1, 8000, 0x100, 16, 2);
    host.SetWord(kRecordQueueHeader + kQueueTail, 8);
    ASSERT_TRUE(host.SendCommand(kCmdRecord));
    time.Advance(10 * kTicksPerMillisecond);
    host.ShowBank(1);
    // Left: 0x1000 + 0x0500 / 5 = 0x1100; right: -0x0500 / 5 = -0x100; then silence.
    std::vector<uint8_t> recorded;
    for (uint32_t i = 0; i < 8; ++i) recorded.push_back(host.Byte(i));
    EXPECT_EQ(recorded, (std::vector<uint8_t>{0x00, 0x11, 0x00, 0xFF, 0, 0, 0, 0}));
    host.ShowBank(0);
}

TEST_F(EngineTest, ResetStopsBothEngines) {
    WriteJob(kPlayJobs, 0x4000, 9216, 1, 11025, 0);
    host.SetWord(kPlayQueueHeader + kQueueTail, 8);
    ASSERT_TRUE(host.SendCommand(kCmdPlay));
    host.Out(kControl, 0);
    EXPECT_EQ(time.PendingCount(), 0u);
    time.Advance(kTicksPerSecond);
    EXPECT_TRUE(AllPlayed().empty());
}

}  // namespace
