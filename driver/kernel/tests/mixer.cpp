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
    // Scaled by the master (0x7FFF), squared, halved.
    auto level = [](ULONG v) {
        ULONG scaled = v * 0x7FFF / 65535;
        return static_cast<uint16_t>((scaled * scaled / 65536 >> 1) & 0x7FFF);
    };
    EXPECT_EQ(SharedWord(0, SMA_OUT_LEVEL_LEFT), level(0xFFFF));
    EXPECT_EQ(SharedWord(0, SMA_OUT_LEVEL_RIGHT), level(0x8000));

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
