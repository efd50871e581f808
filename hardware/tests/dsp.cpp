// The DSP host port: reset values, boot, commands, banked shared memory, messages and the
// latched interrupt, the MIDI connectors and the digital input.
#include <gtest/gtest.h>
#include <zel/hw/card.h>

#include "host.h"

using namespace zel::hw;
using namespace zel::hw::dsp;

namespace {

struct DspTest : ::testing::Test {
    Bus bus;
    hwtest::Host host{bus};
    hwtest::EdgeCounter edges;
    std::unique_ptr<Card> card;
    void Fit(CardConfig config = {}) {
        card = std::make_unique<Card>(bus, config, "card 1");
        bus.AddListener(&edges);
    }
    // Start-up as the driver does it: lay out the memory, boot, enable the interrupt.
    void Start(CardConfig config = {}) {
        Fit(config);
        host.Out(kControl, 2);
        host.InitializeSharedMemory();
        ASSERT_TRUE(host.Boot());
        host.Out(kIntControl, kIntEnable);
    }
};

TEST_F(DspTest, RegistersInResetAndAfterRelease) {
    CardConfig config;
    config.boardInfo = 0x47;
    Fit(config);
    host.Out(kControl, 0);
    const uint8_t inReset[] = {0x00, 0x00, 0x00, 0x0F, 0x47};
    for (uint16_t r = 0; r < 5; ++r) EXPECT_EQ(host.In(r), inReset[r]) << "offset " << r;
    host.Out(kControl, 2);
    const uint8_t released[] = {0x00, 0x12, 0x06, 0x0F, 0x47};
    for (uint16_t r = 0; r < 5; ++r) EXPECT_EQ(host.In(r), released[r]) << "offset " << r;
    EXPECT_EQ(host.In(8), 0xFF);
    EXPECT_EQ(host.In(15), 0xFF);
}

TEST_F(DspTest, BootTakesBothImagesAndClearsTheFirstWord) {
    Fit();
    host.InitializeSharedMemory();
    ASSERT_TRUE(host.Boot());
    EXPECT_EQ(card->dsp().phase(), Dsp::Phase::Running);
    EXPECT_EQ(host.Word(0), 0);
    EXPECT_EQ(host.Word(kDigitalFitted), 255);  // no digital input on this board
    EXPECT_EQ(host.bootWord, firmware::kVersion);
    EXPECT_EQ(host.In(kCommand), kReadyCode);
    EXPECT_EQ(host.In(kStatus), kRunning | kTransmitEmpty);
}

TEST_F(DspTest, BootRefusesDamagedImages) {
    struct Case {
        const char* what;
        size_t codeByte;  // byte flipped in the code, or SIZE_MAX
        size_t dataByte;  // byte flipped in the data, or SIZE_MAX
    } cases[] = {
        {"code body", 4000, SIZE_MAX},
        {"code magic", 0, SIZE_MAX},
        {"data body", SIZE_MAX, 700},
        {"data check word", SIZE_MAX, 1535},
    };
    for (const auto& c : cases) {
        Bus b;
        Card fitted(b, {}, "card");
        hwtest::Host h{b};
        auto code = firmware::kPermanentCode;
        auto data = firmware::kInitData;
        if (c.codeByte != SIZE_MAX) code[c.codeByte] ^= 0x01;
        if (c.dataByte != SIZE_MAX) data[c.dataByte] ^= 0x80;
        EXPECT_FALSE(h.Boot(code.data(), code.size(), data.data(), data.size())) << c.what;
        EXPECT_EQ(fitted.dsp().phase(), Dsp::Phase::Loader) << c.what;
        EXPECT_NE(h.Word(0), 0) << c.what;
        // A good boot afterwards still works.
        EXPECT_TRUE(h.Boot()) << c.what;
    }
}

TEST_F(DspTest, DigitalInputBoardReportsItsReceiver) {
    CardConfig config;
    config.digitalInput = true;
    Start(config);
    EXPECT_EQ(host.Word(kDigitalFitted), 0);
}

TEST_F(DspTest, BankSwitchingShowsEachBankInTheWindow) {
    Start();
    host.ShowBank(0);
    host.SetWord(0x100, 0xAAAA);
    host.ShowBank(1);
    EXPECT_EQ(host.Word(0x100), 0);
    host.SetWord(0x100, 0xBBBB);
    host.SetWord(0x1FFE, 0x1234);  // second record buffer, DSP address 0x8FFF
    host.ShowBank(0);
    EXPECT_EQ(host.Word(0x100), 0xAAAA);
    EXPECT_EQ(card->dsp().Word(0x4080), 0xAAAA);
    EXPECT_EQ(card->dsp().Word(0x8080), 0xBBBB);
    EXPECT_EQ(card->dsp().Word(0x8FFF), 0x1234);
    // Bit 2 of the control register takes the window off the bus.
    host.Out(kControl, kWindowOff);
    host.SetWord(0x100, 0x55AA);
    EXPECT_EQ(host.Word(0x100), 0xFFFF);
    host.Out(kControl, 2);
    EXPECT_EQ(host.Word(0x100), 0xAAAA);
}

TEST_F(DspTest, LevelCommandRoundTripPostsACompletionAndInterrupts) {
    Start();
    // The driver's input-level command: level bytes, sub-command 2, command 0x9C.
    host.SetByte(kLineLevel, 0x2F);
    host.SetByte(kLineLevel + 1, 0x3F);
    unsigned before = edges.edges[10];
    ASSERT_TRUE(host.HostWordCommand(kSubLineLevel));
    EXPECT_EQ(card->dsp().settings().lineLevel, (std::array<uint8_t, 2>{0x3F, 0x2F}));
    EXPECT_EQ(edges.edges[10], before + 1);
    EXPECT_TRUE(bus.IrqLevel(10));
    // Still latched: a second completion adds no edge until the host acknowledges.
    ASSERT_TRUE(host.HostWordCommand(kSubClearPeaks));
    EXPECT_EQ(edges.edges[10], before + 1);
    EXPECT_EQ(host.DrainMessages(), (std::vector<uint16_t>{0x0200, 0x0200}));
    EXPECT_FALSE(bus.IrqLevel(10));
    ASSERT_TRUE(host.HostWordCommand(kSubMicLevel));
    EXPECT_EQ(edges.edges[10], before + 2);
    EXPECT_EQ(card->dsp().commands(), (std::vector<uint8_t>{0x9C, 0x9C, 0x9C}));
}

TEST_F(DspTest, InterruptNeedsTheEnableBit) {
    Start();
    host.Out(kIntControl, 0);
    ASSERT_TRUE(host.HostWordCommand(kSubClearPeaks));
    EXPECT_FALSE(bus.IrqLevel(10));
    host.Out(kIntControl, kIntEnable);  // the latched request shows once enabled
    EXPECT_TRUE(bus.IrqLevel(10));
}

TEST_F(DspTest, SubCommandsTakeTheirValuesFromSharedMemory) {
    CardConfig config;
    config.digitalInput = true;
    Start(config);
    host.SetByte(kMicLevel, 0x11);
    host.SetByte(kMicLevel + 1, 0x12);
    host.SetByte(kAuxLevel, 0x21);
    host.SetByte(kAuxLevel + 1, 0x22);
    host.SetWord(kCalibrationMode, 1);
    host.SetWord(kCalibrationRate, 22050);
    host.SetWord(kDigitalRateToSet, 44100);
    host.SetWord(kInputPeakLeft, 0x1234);
    card->dsp().SetDigitalSignal(48000);
    host.DrainMessages();
    for (uint8_t sub : {6, 3, 4, 10, 1, 8}) ASSERT_TRUE(host.HostWordCommand(sub));
    DspSettings s = card->dsp().settings();
    EXPECT_EQ(s.micLevel, (std::array<uint8_t, 2>{0x11, 0x12}));
    EXPECT_EQ(s.auxLevel, (std::array<uint8_t, 2>{0x21, 0x22}));
    EXPECT_EQ(s.recordSource, RecordSource::Synthesizer);
    EXPECT_TRUE(s.calibrationMode);
    EXPECT_EQ(s.calibrationRate, 22050u);
    EXPECT_EQ(s.digitalReceiveRate, 44100u);
    EXPECT_EQ(host.Word(kInputPeakLeft), 0);
    EXPECT_EQ(s.synthRate, 48000u);

    // Digital status: the host plants 0x5555 and waits for the DSP's answer.
    host.SetWord(kDigitalStatus, 0x5555);
    ASSERT_TRUE(host.HostWordCommand(kSubRecordDigital));
    ASSERT_TRUE(host.HostWordCommand(kSubSelectDigital2));
    EXPECT_EQ(host.Word(kDigitalStatus), 3);
    EXPECT_EQ(host.Word(kDigitalRate), 48000);
    EXPECT_EQ(card->dsp().settings().recordSource, RecordSource::Digital);
    EXPECT_TRUE(card->dsp().settings().digitalSelectConfirmed);
    EXPECT_EQ(host.DrainMessages().size(), 8u);

    // An unknown sub-command is taken but neither done nor reported.
    ASSERT_TRUE(host.HostWordCommand(11));
    EXPECT_TRUE(host.DrainMessages().empty());
}

TEST_F(DspTest, DigitalSignalChangesAreReported) {
    CardConfig config;
    config.digitalInput = true;
    Start(config);
    card->dsp().SetDigitalSignal(44100);
    card->dsp().SetDigitalSignal(44100);  // no change, no message
    card->dsp().SetDigitalSignal(0);
    EXPECT_EQ(host.DrainMessages(), (std::vector<uint16_t>{0x0300, 0x0300}));
}

TEST_F(DspTest, MessageQueueWrapsAndDropsWhenFull) {
    Start();
    // Put head and tail just before the end of the 720-word queue.
    host.SetWord(kMessageQueueHeader + 4, 718);
    host.SetWord(kMessageQueueHeader + 6, 718);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(host.HostWordCommand(kSubClearPeaks));
    EXPECT_EQ(host.Word(kMessageQueueHeader + 6), 1);
    EXPECT_EQ(host.DrainMessages().size(), 3u);
    // Fill it: 719 messages fit, the rest are dropped.
    for (int i = 0; i < 725; ++i) ASSERT_TRUE(host.HostWordCommand(kSubClearPeaks));
    EXPECT_EQ(card->dsp().droppedMessages(), 6u);
    EXPECT_EQ(host.DrainMessages().size(), 719u);
}

TEST_F(DspTest, MidiOutputFollowsTheRoutingWords) {
    Start();
    const uint32_t q = kMidiOutQueueHeader;
    for (uint16_t w : {0xFE00, 0xFF01, 0x0090, 0x003C, 0x0040, 0xFE00, 0xFF02, 0x00F8})
        ASSERT_TRUE(host.QueueWord(q, w));
    ASSERT_TRUE(host.SendCommand(kCmdMidiOut));
    EXPECT_EQ(card->dsp().HeaderOut(), (std::vector<uint8_t>{0x90, 0x3C, 0x40}));
    EXPECT_EQ(card->dsp().ExternalOut(), (std::vector<uint8_t>{0xF8}));
    EXPECT_EQ(host.Word(q + 4), host.Word(q + 6));  // the DSP emptied the queue
    EXPECT_TRUE(host.DrainMessages().empty());
    // The reporting F7 is sent and answered with a completion message.
    for (uint16_t w : {0xFE00, 0xFF01, 0x00F0, 0x0001, 0x02F7}) ASSERT_TRUE(host.QueueWord(q, w));
    ASSERT_TRUE(host.SendCommand(kCmdMidiOut));
    EXPECT_EQ(card->dsp().HeaderOut().back(), 0xF7);
    EXPECT_EQ(host.DrainMessages(), (std::vector<uint16_t>{0x0200}));
}

TEST_F(DspTest, MidiInputComesFromTheRoutedConnectorWhileStarted) {
    Start();
    card->dsp().FeedExternalIn({0x90});  // not started: lost
    for (uint16_t w : {0xFE00, 0xFF02}) ASSERT_TRUE(host.QueueWord(kMidiOutQueueHeader, w));
    ASSERT_TRUE(host.SendCommand(kCmdMidiOut));
    ASSERT_TRUE(host.SendCommand(kCmdMidiInStart));
    card->dsp().FeedHeaderIn({0xF8});  // routing forwards the external connector
    card->dsp().FeedExternalIn({0x90, 0x3C, 0x40});
    EXPECT_EQ(host.DrainMessages(), (std::vector<uint16_t>{0x0E00}));
    const uint32_t q = kMidiInQueueHeader;
    std::vector<uint16_t> words;
    for (uint16_t i = host.Word(q + 4); i != host.Word(q + 6); ++i)
        words.push_back(host.Word((host.Word(q) - 0x4000u + i) * 2));
    EXPECT_EQ(words, (std::vector<uint16_t>{0x90, 0x3C, 0x40}));
    ASSERT_TRUE(host.SendCommand(kCmdMidiInStop));
    card->dsp().FeedExternalIn({0x80});
    EXPECT_TRUE(host.DrainMessages().empty());
}

TEST_F(DspTest, InterruptMapRegisterOpensWithBitOne) {
    Start();
    host.Out(kIntMap, 0x33);
    host.Out(kIntControl, kIntEnable | kIntMapOpen);
    EXPECT_EQ(host.In(kIntMap), 0x00);
    host.Out(kIntMap, 0x33);
    EXPECT_EQ(host.In(kIntMap), 0x33);
    host.Out(kIntControl, kIntEnable);
    EXPECT_EQ(host.In(kIntMap), 0xFF);
}

}  // namespace
