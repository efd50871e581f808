// The mixer device: the configuration block of every family, setting controls, notifications
// and the saved settings.
#include <cstring>

#include "fixture.h"

using namespace zt;

namespace {

void Start(DWORD type, const std::string& hardware = "[card]\n") {
    WriteHardware(hardware);
    InstallService();
    CardValues v;
    v.type = type;
    AddCard(0, v);
    ASSERT_EQ(zel::ntos::LoadDriver("zelvanor"), STATUS_SUCCESS);
}

struct FamilyCase {
    DWORD type;
    const char* hardware;
    ULONG lines, controls, texts, size;
};

class MixerFamily : public testing::TestWithParam<FamilyCase> {};

TEST_P(MixerFamily, ConfigurationBlock) {
    const FamilyCase& c = GetParam();
    Start(c.type, c.hardware);
    NTSTATUS status;
    auto mixer = Open("ZelMixer0", false, &status);
    ASSERT_EQ(status, STATUS_SUCCESS);

    auto r = Ioctl(mixer, IOCTL_MIX_GET_CONFIGURATION, nullptr, 0, nullptr, 0);
    EXPECT_EQ(r.status, STATUS_SUCCESS);
    EXPECT_EQ(r.information, 0u);
    ULONG total = 0;
    r = Ioctl(mixer, IOCTL_MIX_GET_CONFIGURATION, nullptr, 0, &total, 4);
    ASSERT_EQ(r.status, STATUS_SUCCESS);
    EXPECT_EQ(r.information, 4u);
    EXPECT_EQ(total, c.size);

    std::vector<BYTE> block(total);
    r = Ioctl(mixer, IOCTL_MIX_GET_CONFIGURATION, nullptr, 0, block.data(), total);
    ASSERT_EQ(r.information, total);
    MIXER_DD_CONFIGURATION_INFO header;
    memcpy(&header, block.data(), sizeof(header));
    EXPECT_EQ(header.wMid, 21);
    EXPECT_EQ(header.wPid, 36);
    EXPECT_EQ(header.NameStringId, 110u);
    EXPECT_EQ(header.NumberOfDestinations, 2u);
    EXPECT_EQ(header.NumberOfLines, c.lines);
    EXPECT_EQ(header.NumberOfControls, c.controls);

    // "Wave Mux" finds its texts through its offset, also behind the reserved slot.
    MIXER_DD_CONTROL_INFO mux;
    memcpy(&mux, block.data() + 32 + 28 * c.lines + 68 * 2, sizeof(mux));
    ULONG textsStart = total - 12 * c.texts;
    EXPECT_EQ(mux.TextDataOffset, textsStart);
    MIXER_DD_CONTROL_LISTTEXT first;
    memcpy(&first, block.data() + mux.TextDataOffset, sizeof(first));
    EXPECT_EQ(first.SubControlTextStringId, 215);
    EXPECT_EQ(first.ControlId, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MixerFamily,
    testing::Values(
        FamilyCase{1, "[card]\n", 9, 23, 3, 1884},
        FamilyCase{2, "[card]\nmodel = ketral\n", 7, 19, 2, 1544},
        FamilyCase{5, "[card]\ndaughterboard = yes\n", 10, 25, 3, 2116},
        FamilyCase{6, "[card]\nmodel = ketral\ndaughterboard = yes\n", 8, 21, 2, 1776},
        FamilyCase{9, "[card]\ndigital input = yes\n", 10, 27, 10, 2268},
        FamilyCase{10, "[card]\nmodel = ketral\ndigital input = yes\n", 8, 21, 3, 1720},
        FamilyCase{13, "[card]\ndaughterboard = yes\ndigital input = yes\n", 11, 29, 10, 2500},
        FamilyCase{14, "[card]\nmodel = ketral\ndaughterboard = yes\ndigital input = yes\n", 9, 23,
                   3, 1952}),
    [](const testing::TestParamInfo<FamilyCase>& i) {
        return "Family" + std::to_string(i.param.type);
    });

ULONG Control(const zel::ntos::DeviceFileRef& mixer, ULONG id, ULONG* values, ULONG length) {
    return static_cast<ULONG>(
        Ioctl(mixer, IOCTL_MIX_GET_CONTROL_DATA, &id, 4, values, length).status);
}

TEST(Mixer, SettingWaveOutputVolumeDrivesTheLevelWords) {
    Start(1);
    auto mixer = Open("ZelMixer0", false);
    ULONG levels[2] = {0xFFFF, 0x8000};
    ASSERT_EQ(Write(mixer, levels, 8, 6).status, STATUS_SUCCESS);
    // Scaled by the master (0x7FFF), squared, halved:
    // 0xFFFF * 0x7FFF / 65535 = 32767, 32767 * 32767 / 65536 = 16383, >> 1 = 0x1FFF;
    // 0x8000 * 0x7FFF / 65535 = 16383, 16383 * 16383 / 65536 = 4095, >> 1 = 0x7FF.
    EXPECT_EQ(SharedWord(0, SMA_OUT_LEVEL_LEFT), 0x1FFF);
    EXPECT_EQ(SharedWord(0, SMA_OUT_LEVEL_RIGHT), 0x7FF);

    // A 4-byte read gives the larger channel; the wave-out device reads it as its volume.
    ULONG one = 0;
    EXPECT_EQ(Control(mixer, 6, &one, 4), STATUS_SUCCESS);
    EXPECT_EQ(one, 0xFFFFu);
    auto wave = Open("ZelWaveOut0", false);
    WAVE_DD_VOLUME volume{};
    ASSERT_EQ(Ioctl(wave, IOCTL_WAVE_GET_VOLUME, nullptr, 0, &volume, 8).status, STATUS_SUCCESS);
    EXPECT_EQ(volume.Left, 0xFFFF0000u);
    EXPECT_EQ(volume.Right, 0x80000000u);

    // Muting the master silences the output levels.
    ULONG mute = 1;
    ASSERT_EQ(Write(mixer, &mute, 4, 1).status, STATUS_SUCCESS);
    EXPECT_EQ(SharedWord(0, SMA_OUT_LEVEL_LEFT), 0);
}

// A 4-byte read gives one value for both channels, combined by the control's units.
TEST(Mixer, FourByteReadCombinesTheChannels) {
    Start(1);
    auto mixer = Open("ZelMixer0", false);
    struct {
        ULONG id;
        LONG left, right;
        ULONG combined;
    } cases[] = {
        {6, 0x1000, 0x2000, 0x2000},  // volume: the larger
        {7, 0, 1, 1},                 // mute: on when either is
        {5, -20, 90, ULONG(-20)},     // decibels: the larger as unsigned numbers
        {5, -10, -300, ULONG(-10)},   // (by magnitude it would be -300)
        {5, 90, 20, 90},
    };
    for (const auto& c : cases) {
        LONG values[2] = {c.left, c.right};
        ASSERT_EQ(Write(mixer, values, 8, c.id).status, STATUS_SUCCESS) << c.id;
        ULONG combined = 0;
        EXPECT_EQ(Control(mixer, c.id, &combined, 4), STATUS_SUCCESS);
        EXPECT_EQ(combined, c.combined) << c.id << " " << c.left << " " << c.right;
    }
}

TEST(Mixer, RejectedValuesAndSizes) {
    Start(1);
    auto mixer = Open("ZelMixer0", false);
    struct {
        ULONG id, length;
        ULONG values[2];
        NTSTATUS status;
    } cases[] = {
        {6, 8, {0x10000, 0}, STATUS_INVALID_PARAMETER},  // above the bound
        {5, 4, {400, 0}, STATUS_INVALID_PARAMETER},      // gain beyond 315
        {8, 8, {0, 0}, STATUS_INVALID_PARAMETER},        // a meter
        {23, 8, {0, 0}, STATUS_INVALID_PARAMETER},       // no such control
        {6, 12, {0, 0}, STATUS_BUFFER_TOO_SMALL},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Write(mixer, c.values, c.length, c.id).status, c.status) << c.id;
    }
    ULONG flags = 0, line = 3;
    EXPECT_EQ(Ioctl(mixer, IOCTL_MIX_GET_LINE_DATA, &line, 4, &flags, 8).status,
              STATUS_BUFFER_TOO_SMALL);
    ASSERT_EQ(Ioctl(mixer, IOCTL_MIX_GET_LINE_DATA, &line, 4, &flags, 4).status, STATUS_SUCCESS);
    EXPECT_EQ(flags, 0x80000001u);
}

TEST(Mixer, WaveMuxSelection) {
    Start(9, "[card]\ndigital input = yes\n");
    auto mixer = Open("ZelMixer0", false);
    auto mux = [&] {
        ULONG items[4] = {};
        EXPECT_EQ(Control(mixer, 2, items, 16), STATUS_SUCCESS);
        return items[0] | items[1] << 1 | items[2] << 2 | items[3] << 3;
    };
    // A fresh card records from CD/Line Input.
    EXPECT_EQ(mux(), 1u);
    ULONG lineAndMic[4] = {1, 1, 0, 0};
    ASSERT_EQ(Write(mixer, lineAndMic, 16, 2).status, STATUS_SUCCESS);
    EXPECT_EQ(mux(), 3u);
    ULONG none[4] = {};
    ASSERT_EQ(Write(mixer, none, 16, 2).status, STATUS_SUCCESS);
    EXPECT_EQ(mux(), 3u);
    ULONG addSpdif[4] = {1, 1, 1, 0};
    ASSERT_EQ(Write(mixer, addSpdif, 16, 2).status, STATUS_SUCCESS);
    EXPECT_EQ(mux(), 4u);
    EXPECT_EQ(zel::hw::MachineHardware().card(0).dsp().settings().recordSource,
              zel::hw::RecordSource::Digital);
}

TEST(Mixer, SecondClientIsNotified) {
    Start(1);
    auto first = Open("ZelMixer0", false);
    auto second = Open("ZelMixer0", false);
    MIXER_DD_REQUEST_NOTIFY request{};
    MIXER_DD_REQUEST_NOTIFY answer{};
    auto [submitted, pending] = RequestNotify(second, request, answer);
    ASSERT_EQ(submitted, STATUS_PENDING);
    ULONG volume = 0x1234;
    ASSERT_EQ(Write(first, &volume, 4, 3).status, STATUS_SUCCESS);
    ULONG gain = 100;
    ASSERT_EQ(Write(first, &gain, 4, 5).status, STATUS_SUCCESS);
    EXPECT_EQ(pending->status, STATUS_SUCCESS);
    EXPECT_EQ(answer.Message, MIXER_DD_MSG_CONTROL_CHANGE);
    EXPECT_EQ(answer.Id, 3u);
    // Sent back with the answer's time: the later change comes at once.
    request = answer;
    auto again = Ioctl(second, IOCTL_MIX_REQUEST_NOTIFY, &request, 16, &answer, 16);
    EXPECT_EQ(again.status, STATUS_SUCCESS);
    EXPECT_EQ(answer.Id, 5u);
    // A time from the future is refused.
    request.TimeLow += 10;
    EXPECT_EQ(Ioctl(second, IOCTL_MIX_REQUEST_NOTIFY, &request, 16, &answer, 16).status,
              STATUS_INVALID_PARAMETER);
}

std::vector<BYTE> Settings(DWORD type, std::vector<ULONG> values) {
    std::vector<BYTE> data(8 + 4 * values.size());
    ULONG head[2] = {type, static_cast<ULONG>(values.size())};
    memcpy(data.data(), head, 8);
    memcpy(data.data() + 8, values.data(), 4 * values.size());
    return data;
}

ULONG AuxVolume() {
    auto mixer = Open("ZelMixer0", false);
    ULONG values[2] = {};
    Control(mixer, 3, values, 8);
    return values[0];
}

// At shutdown every card saves its Type, the number of saved controls and their values in
// control order (meters left out; a value holds the left channel in its low half).
TEST(Mixer, ShutdownSavesTheSettings) {
    Start(1);
    auto mixer = Open("ZelMixer0", false);
    const ULONG wave[2] = {0x1234, 0x5678};
    ASSERT_EQ(Write(mixer, wave, 8, 6).status, STATUS_SUCCESS);
    const ULONG lineAndMic[3] = {1, 1, 0};
    ASSERT_EQ(Write(mixer, lineAndMic, 12, 2).status, STATUS_SUCCESS);
    zel::ntos::ShutdownSystem();
    auto saved = ReadBinary(CardKey(0), "Mixer Settings");
    ASSERT_EQ(saved.size(), 8u + 4 * 18);  // family 1: 23 controls, 5 of them meters
    auto word = [&](size_t i) {
        ULONG v;
        memcpy(&v, saved.data() + 4 * i, 4);
        return v;
    };
    EXPECT_EQ(word(0), 1u);               // Type
    EXPECT_EQ(word(1), 18u);              // count
    EXPECT_EQ(word(2 + 0), 0x7FFF7FFFu);  // Master Out Vol
    EXPECT_EQ(word(2 + 2), 3u);           // Wave Mux: CD/Line Input and Mic Input
    EXPECT_EQ(word(2 + 5), 0x005A005Au);  // Max AUX Gain, 90 on both channels
    EXPECT_EQ(word(2 + 6), 0x56781234u);  // Wave Output Vol
    // Control 8 is a meter; control 9 is the next saved one.
    EXPECT_EQ(word(2 + 8), 0x7FFF7FFFu);
}

TEST(Mixer, SettingsSurviveUnloadAndStart) {
    Start(1);
    {
        auto mixer = Open("ZelMixer0", false);
        ULONG volume = 0x1234;
        ASSERT_EQ(Write(mixer, &volume, 4, 3).status, STATUS_SUCCESS);
        zel::ntos::CloseDevice(mixer);
    }
    ASSERT_EQ(zel::ntos::UnloadDriver("zelvanor"), STATUS_SUCCESS);
    ASSERT_EQ(zel::ntos::LoadDriver("zelvanor"), STATUS_SUCCESS);
    EXPECT_EQ(AuxVolume(), 0x1234u);
}

struct SavedCase {
    const char* name;
    DWORD savedType;
    size_t count;
    ULONG auxGain;  // saved value of control 5
    ULONG expectedAux;
    ULONG expectedGain;
};

class MixerSaved : public testing::TestWithParam<SavedCase> {};

// Saved values are used only for the same card type, with one value per saved control, each
// within its control's bounds.
TEST_P(MixerSaved, TakenOrIgnored) {
    const SavedCase& c = GetParam();
    std::vector<ULONG> values(c.count, 0);
    values[0] = 0x7FFF7FFF;  // master
    values[2] = 1;           // Wave Mux: CD/Line Input
    values[3] = 0x12341234;  // aux volume
    values[5] = c.auxGain;
    WriteHardware("[card]\n");
    InstallService();
    AddCard(0);
    WriteBinary(CardKey(0), "Mixer Settings", Settings(c.savedType, values));
    ASSERT_EQ(zel::ntos::LoadDriver("zelvanor"), STATUS_SUCCESS);
    EXPECT_EQ(AuxVolume(), c.expectedAux);
    auto mixer = Open("ZelMixer0", false);
    ULONG gain[2] = {};
    Control(mixer, 5, gain, 8);
    EXPECT_EQ(gain[0], c.expectedGain);
}

INSTANTIATE_TEST_SUITE_P(Table, MixerSaved,
                         testing::Values(SavedCase{"Taken", 1, 18, 100, 0x1234, 100},
                                         SavedCase{"OtherType", 9, 18, 100, 0x7FFF, 90},
                                         SavedCase{"CountOfAnotherFamily", 1, 21, 100, 0x7FFF, 90},
                                         SavedCase{"ValueOutOfBounds", 1, 18, 4000, 0x1234, 90}),
                         [](const testing::TestParamInfo<SavedCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace

namespace {

// The synthesizer recording rate control's items (0 = 44.1 kHz, 1 = 48 kHz) reach the
// synthesizer as the rate codes of its sample-rate message (1 = 48 kHz, 2 = 44.1 kHz).
TEST(Mixer, SynthRecordRateReachesTheSynthesizer) {
    Start(9, "[card]\ndigital input = yes\n");
    auto mixer = Open("ZelMixer0", false);
    auto& card = zel::hw::MachineHardware().card(0);
    auto tail = [&] {
        auto tap = card.mpu()->tap();
        return std::vector<uint8_t>(tap.end() - 7, tap.end());
    };
    ULONG item48[2] = {0, 1};
    ASSERT_EQ(Write(mixer, item48, 8, 26).status, STATUS_SUCCESS);
    EXPECT_EQ(tail(), (std::vector<uint8_t>{0xF0, 0x07, 0x21, 0x01, 0x0E, 0x01, 0xF7}));
    EXPECT_EQ(card.dsp().settings().synthRate, 48000u);
    ULONG item44[2] = {1, 0};
    ASSERT_EQ(Write(mixer, item44, 8, 26).status, STATUS_SUCCESS);
    EXPECT_EQ(tail(), (std::vector<uint8_t>{0xF0, 0x07, 0x21, 0x01, 0x0E, 0x02, 0xF7}));
    EXPECT_EQ(card.dsp().settings().synthRate, 44100u);
}

}  // namespace

namespace {

// A client waiting for the synthesizer's volume to change is answered when the mixer's synth
// volume is set, and not for other controls.
TEST(Mixer, SynthVolumeChangeAnswersTheSynthesizerDevice) {
    Start(1);
    auto mixer = Open("ZelMixer0", true);
    auto synth = Open("MPU401Out", false);
    WAVE_DD_VOLUME known = {0x7FFF0000, 0x7FFF0000};  // the combined master volume
    auto wait = [&] {
        auto p = std::make_unique<Pending>();
        p->buffer.resize(8);
        memcpy(p->buffer.data(), &known, 8);
        zel::ntos::IoRequest r;
        r.kind = zel::ntos::IoKind::DeviceControl;
        r.controlCode = IOCTL_SOUND_GET_CHANGED_VOLUME;
        r.input = p->buffer.data();
        r.inputLength = 8;
        r.output = p->buffer.data();
        r.outputLength = 8;
        auto result = p->result;
        EXPECT_EQ(zel::ntos::Submit(synth, r, [result](const auto& res) { *result = res; }),
                  STATUS_PENDING);
        return p;
    };
    auto first = wait();
    ULONG level = 0x1234;
    ASSERT_EQ(Write(mixer, &level, 4, 6).status, STATUS_SUCCESS);  // wave output volume
    EXPECT_EQ(first->result->status, STATUS_PENDING);
    ASSERT_EQ(Write(mixer, &level, 4, 13).status, STATUS_SUCCESS);  // synth volume
    EXPECT_EQ(first->result->status, STATUS_SUCCESS);
    EXPECT_EQ(first->result->information, 8u);
}

}  // namespace

namespace {

ULONG DatRateItem() {
    auto mixer = Open("ZelMixer0", false);
    ULONG items[4] = {};
    Control(mixer, 23, items, 16);
    zel::ntos::CloseDevice(mixer);
    for (ULONG k = 0; k < 4; ++k) {
        if (items[k]) return k;
    }
    return 0;
}

// The receive rate a client chose is saved, and saved again after a start that restored it.
TEST(Mixer, DigitalReceiveRateSurvivesRepeatedStarts) {
    Start(9, "[card]\ndigital input = yes\n");
    {
        auto mixer = Open("ZelMixer0", false);
        ULONG rate48[4] = {0, 0, 0, 1};
        ASSERT_EQ(Write(mixer, rate48, 16, 23).status, STATUS_SUCCESS);
        zel::ntos::CloseDevice(mixer);
    }
    for (int start = 0; start < 2; ++start) {
        ASSERT_EQ(zel::ntos::UnloadDriver("zelvanor"), STATUS_SUCCESS);
        ASSERT_EQ(zel::ntos::LoadDriver("zelvanor"), STATUS_SUCCESS);
        EXPECT_EQ(DatRateItem(), 3u) << start;
    }
}

// While recording from the digital input, reading the meters also shows the rate the receiver
// has locked to.
// Writes a word of bank 0 of the card's window, as the DSP does for its peaks.
void SetSharedWord(uint32_t offset, uint16_t value) {
    auto& bus = zel::hw::MachineHardware().bus();
    bus.WriteMemory(0xD0000 + offset, static_cast<uint8_t>(value));
    bus.WriteMemory(0xD0000 + offset + 1, static_cast<uint8_t>(value >> 8));
}

// The meters scale a peak by the squared volume of their line: with the volumes at 0x7FFF,
// ScaleWaveVol is 0x7FFF * 0x7FFF / 65536 = 16383, and a peak of 0x4000 reads
// (0x4000 + 1) * 16383 / 65535 = 0x1000 (a peak of 0 reads 0).
TEST(Mixer, WaveOutputMeterFollowsTheDeviceAndItsMute) {
    Start(1);
    auto mixer = Open("ZelMixer0", false);
    auto meter = [&] {
        SetSharedWord(SMA_OUT_PEAK_LEFT, 0x4000);
        SetSharedWord(SMA_OUT_PEAK_RIGHT, 0);
        ULONG values[2] = {0xEE, 0xEE};
        EXPECT_EQ(Control(mixer, 8, values, 8), STATUS_SUCCESS);
        return std::vector<ULONG>(values, values + 2);
    };
    EXPECT_EQ(meter(), (std::vector<ULONG>{0, 0}));  // no wave output open
    auto out = Open("ZelWaveOut0", true);
    EXPECT_EQ(meter(), (std::vector<ULONG>{0x1000, 0}));
    EXPECT_EQ(SharedWord(0, SMA_OUT_PEAK_LEFT), 0);  // taken, so the next read is fresh
    ULONG mute = 1;
    ASSERT_EQ(Write(mixer, &mute, 4, 7).status, STATUS_SUCCESS);
    EXPECT_EQ(meter(), (std::vector<ULONG>{0, 0}));
}

// The input monitor: its meter and its level words are live while "Monitor In Mute" is off,
// or while a recording runs with "Record Monitor" on. The level words are the monitor volume
// scaled by the master and squared: 0x7FFF * 0x7FFF / 65535 = 16383, 16383 * 16383 / 65536 =
// 4095, halved 0x7FF.
struct MonitorCase {
    const char* name;
    ULONG monitorMute, recordMonitor;
    bool recording;
    ULONG meter;
    USHORT level;
};
void PrintTo(const MonitorCase& c, std::ostream* os) {
    *os << c.name;
}

class InputMonitor : public testing::TestWithParam<MonitorCase> {};

TEST_P(InputMonitor, MeterAndLevel) {
    const MonitorCase& c = GetParam();
    Start(1);
    auto mixer = Open("ZelMixer0", false);
    ASSERT_EQ(Write(mixer, &c.recordMonitor, 4, 11).status, STATUS_SUCCESS);
    ASSERT_EQ(Write(mixer, &c.monitorMute, 4, 10).status, STATUS_SUCCESS);
    zel::ntos::DeviceFileRef in;
    if (c.recording) in = Open("ZelWaveIn0", true);
    EXPECT_EQ(SharedWord(0, SMA_MONITOR_LEVEL_LEFT), c.level);
    EXPECT_EQ(SharedWord(0, SMA_MONITOR_LEVEL_RIGHT), c.level);
    AdvanceMs(2);  // the input peaks are refreshed at most once a millisecond
    SetSharedWord(SMA_INPUT_PEAK_LEFT, 0x4000);
    SetSharedWord(SMA_INPUT_PEAK_RIGHT, 0);
    ULONG values[2] = {0xEE, 0xEE};
    ASSERT_EQ(Control(mixer, 12, values, 8), STATUS_SUCCESS);
    EXPECT_EQ(values[0], c.meter);
    EXPECT_EQ(values[1], 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, InputMonitor,
    testing::Values(MonitorCase{"Unmuted", 0, 0, false, 0x1000, 0x7FF},
                    MonitorCase{"Muted", 1, 0, false, 0, 0},
                    MonitorCase{"MutedWhileRecording", 1, 0, true, 0, 0},
                    MonitorCase{"RecordMonitorWithoutRecording", 1, 1, false, 0, 0},
                    MonitorCase{"RecordMonitorWhileRecording", 1, 1, true, 0x1000, 0x7FF}),
    [](const testing::TestParamInfo<MonitorCase>& i) { return std::string(i.param.name); });

TEST(Mixer, MetersPollTheReceivedDigitalRate) {
    Start(9, "[card]\ndigital input = yes\n");
    auto mixer = Open("ZelMixer0", false);
    ULONG spdif[4] = {0, 0, 1, 0};
    ASSERT_EQ(Write(mixer, spdif, 16, 2).status, STATUS_SUCCESS);
    zel::hw::MachineHardware().card(0).dsp().SetDigitalSignal(44100);
    ULONG meter[2];
    for (int i = 0; i < 19; ++i) {
        AdvanceMs(2);
        Control(mixer, 8, meter, 8);
    }
    EXPECT_EQ(DatRateItem(), 0u);
    AdvanceMs(2);
    Control(mixer, 8, meter, 8);
    EXPECT_EQ(DatRateItem(), 2u);  // 44.1 kHz
}

}  // namespace
