// Several cards served at once: each card's wave and MIDI devices move that card's data only.
#include "fixture.h"

using namespace zt;

namespace {

// The first section keeps its defaults; the second gives its own ports, interrupts and window, so
// that the two cards do not collide.
const char kTwoCards[] =
    "[card]\n"
    "[card]\nconfig port = 0x250\nport = 0x2A0\nirq = 11\nmemory = 0xD8000\nmpu port = 0x300\n"
    "mpu irq = 7\n";

void StartTwoCards() {
    WriteHardware(kTwoCards);
    InstallService();
    AddCard(0);
    CardValues second;
    // These repeat the second section of kTwoCards; the two must change together.
    second.pnpPort = 0x250, second.port = 0x2A0, second.irq = 11, second.busAddress = 0xD8000,
    second.mpuPort = 0x300, second.mpuIrq = 7;
    AddCard(1, second);
    // A failed ASSERT only leaves this helper; the calling test still runs on.
    ASSERT_EQ(zel::ntos::LoadDriver("zelvanor"), STATUS_SUCCESS);
}

TEST(TwoCards, PlayAndRecordAtOnceWithoutCrossing) {
    StartTwoCards();
    const char* outs[2] = {"ZelWaveOut0", "ZelWave2Out0"};
    const char* ins[2] = {"ZelWaveIn0", "ZelWave2In0"};
    const Format playFormat[2] = {Pcm(8000, 8, 1), Pcm(22050, 16, 2)};
    const Format recordFormat[2] = {Pcm(8000, 8, 1), Pcm(11025, 8, 2)};
    zel::ntos::DeviceFileRef out[2], in[2];
    std::unique_ptr<Pending> play[2], record[2];
    std::vector<uint8_t> source[2];
    for (int c = 0; c < 2; ++c) {
        out[c] = Open(outs[c], true);
        in[c] = Open(ins[c], true);
        ASSERT_EQ(SetFormat(out[c], playFormat[c]), STATUS_SUCCESS);
        ASSERT_EQ(SetFormat(in[c], recordFormat[c]), STATUS_SUCCESS);
        // The seeds differ, 50 and 150, so that bytes from the wrong card show up. Of the 3000
        // bytes the first read takes 2000, which leaves enough for the read after the stop.
        source[c] = Pattern(3000, static_cast<uint8_t>(50 + 100 * c));
        zel::hw::MachineHardware().card(c).dsp().FeedRecordSource(zel::hw::RecordSource::Analogue,
                                                                  source[c]);
        // Submitted before recording starts, so its 2000 bytes begin with the first one fed.
        record[c] = Submit(in[c], zel::ntos::IoKind::Read, std::vector<uint8_t>(2000));
        ASSERT_EQ(SetState(in[c], WAVE_DD_RECORD), STATUS_SUCCESS);
    }
    // Both cards play while both record.
    for (int c = 0; c < 2; ++c) {
        play[c] = Submit(out[c], zel::ntos::IoKind::Write,
                         Pattern(20000, static_cast<uint8_t>(1 + 7 * c)));
    }
    // The first card needs longest. The second plays 88200 bytes a second and is done in about
    // 0.23 s; the 2000-byte reads need 0.25 s at most.
    AdvanceMs(3000);  // 2.5 s of sound on the first card
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(play[c]->result->status, STATUS_SUCCESS) << c;
        EXPECT_EQ(DacBytes(c), play[c]->buffer) << c;
        auto played = zel::hw::MachineHardware().card(c).dsp().Played();
        ASSERT_FALSE(played.empty());
        EXPECT_EQ(played.back().rate, unsigned{playFormat[c].rate}) << c;
        EXPECT_EQ(played.back().channels, unsigned{playFormat[c].channels}) << c;
        EXPECT_EQ(Position(out[c]).ByteCount, 20000u) << c;

        ASSERT_EQ(record[c]->result->status, STATUS_SUCCESS) << c;
        EXPECT_EQ(record[c]->buffer,
                  std::vector<uint8_t>(source[c].begin(), source[c].begin() + 2000))
            << c;
    }
    // Stopping one card's recording leaves the other recording.
    ASSERT_EQ(SetState(in[0], WAVE_DD_STOP), STATUS_SUCCESS);
    // Continues at byte 2000, right behind the first read, although no read was waiting in
    // between. At 22050 bytes a second, 500 bytes take about 23 ms.
    auto more = Submit(in[1], zel::ntos::IoKind::Read, std::vector<uint8_t>(500));
    AdvanceMs(500);
    ASSERT_EQ(more->result->status, STATUS_SUCCESS);
    EXPECT_EQ(more->buffer,
              std::vector<uint8_t>(source[1].begin() + 2000, source[1].begin() + 2500));
}

TEST(TwoCards, MidiGoesOutOfItsOwnCard) {
    StartTwoCards();
    auto first = Open("ZelExtOut", true);
    auto second = Open("ZelExt2Out", true);
    // A note-on and a program change that differ in every byte, so a message leaving the wrong
    // card is noticed.
    std::vector<uint8_t> a = {0x90, 0x40, 0x7F}, b = {0xC3, 0x05};
    ASSERT_EQ(Ioctl(first, IOCTL_MIDI_PLAY, a.data(), 3, nullptr, 0).status, STATUS_SUCCESS);
    ASSERT_EQ(Ioctl(second, IOCTL_MIDI_PLAY, b.data(), 2, nullptr, 0).status, STATUS_SUCCESS);
    // At MIDI wire speed, 3125 bytes a second, three bytes take about 1 ms.
    AdvanceMs(10);
    EXPECT_EQ(zel::hw::MachineHardware().card(0).dsp().ExternalOut(), a);
    EXPECT_EQ(zel::hw::MachineHardware().card(1).dsp().ExternalOut(), b);
    // Each card's input reaches its own device only.
    auto in0 = Open("ZelExtIn0", true);
    auto in1 = Open("ZelExt2In0", true);
    ULONG start = MIDI_DD_RECORD;
    ASSERT_EQ(Ioctl(in0, IOCTL_MIDI_SET_STATE, &start, 4, nullptr, 0).status, STATUS_SUCCESS);
    ASSERT_EQ(Ioctl(in1, IOCTL_MIDI_SET_STATE, &start, 4, nullptr, 0).status, STATUS_SUCCESS);
    auto read0 = Submit(in0, zel::ntos::IoKind::Read, std::vector<uint8_t>(32));
    auto read1 = Submit(in1, zel::ntos::IoKind::Read, std::vector<uint8_t>(32));
    // Only the second card is fed. 0xF8 is a complete one-byte message, so it finishes a read
    // alone.
    zel::hw::MachineHardware().card(1).dsp().FeedExternalIn({0xF8});
    AdvanceMs(10);
    EXPECT_EQ(read0->result->status, STATUS_PENDING);
    ASSERT_EQ(read1->result->status, STATUS_SUCCESS);
    // Eight bytes of time stamp and the one MIDI byte, which therefore sits at index 8.
    EXPECT_EQ(read1->result->information, 9u);
    EXPECT_EQ(read1->buffer[8], 0xF8);
}

}  // namespace
