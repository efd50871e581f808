// The wave, MIDI and aux devices through the requests the user-mode library sends: opening
// and sharing, capabilities, formats, MIDI output with the driver's own messages.
#include <cstring>

#include "fixture.h"

using namespace zt;

namespace {

void Start(DWORD type = 1, const std::string& hardware = "[card]\n") {
    WriteHardware(hardware);
    InstallService();
    CardValues v;
    v.type = type;
    AddCard(0, v);
    ASSERT_EQ(zel::ntos::LoadDriver("zelvanor"), STATUS_SUCCESS);
}

TEST(Devices, OneWriterPerDevice) {
    Start();
    NTSTATUS status;
    auto writer = Open("MPU401Out", true, &status);
    ASSERT_EQ(status, STATUS_SUCCESS);
    Open("MPU401Out", true, &status);
    EXPECT_EQ(status, STATUS_DEVICE_BUSY);
    auto reader = Open("MPU401Out", false, &status);
    EXPECT_EQ(status, STATUS_SUCCESS);
    // The aux and mixer devices take any number of writers.
    Open("ZelAux0", true, &status);
    EXPECT_EQ(status, STATUS_SUCCESS);
    Open("ZelAux0", true, &status);
    EXPECT_EQ(status, STATUS_SUCCESS);
    // After the writer's clean-up the device is free again.
    zel::ntos::CloseDevice(writer);
    Open("MPU401Out", true, &status);
    EXPECT_EQ(status, STATUS_SUCCESS);
}

TEST(Devices, Capabilities) {
    Start();
    struct {
        const char* device;
        ULONG code;
        ULONG size;
        USHORT pid;
        ULONG stringId;
    } cases[] = {
        {"ZelWaveOut0", IOCTL_WAVE_GET_CAPABILITIES, 84, 30, 100},
        {"ZelWaveIn0", IOCTL_WAVE_GET_CAPABILITIES, 80, 31, 101},
        {"MPU401Out", IOCTL_MIDI_GET_CAPABILITIES, 84, 20, 102},
        {"MPU401In0", IOCTL_MIDI_GET_CAPABILITIES, 76, 22, 103},
        {"ZelExtOut", IOCTL_MIDI_GET_CAPABILITIES, 84, 26, 106},
        {"ZelExtIn0", IOCTL_MIDI_GET_CAPABILITIES, 76, 29, 107},
        {"ZelAux0", IOCTL_AUX_GET_CAPABILITIES, 80, 32, 108},
    };
    for (const auto& c : cases) {
        auto file = Open(c.device, false);
        BYTE caps[128] = {};
        auto r = Ioctl(file, c.code, nullptr, 0, caps, sizeof(caps));
        ASSERT_EQ(r.status, STATUS_SUCCESS) << c.device;
        EXPECT_EQ(r.information, c.size) << c.device;
        USHORT mid, pid;
        ULONG version, stringId;
        memcpy(&mid, caps, 2);
        memcpy(&pid, caps + 2, 2);
        memcpy(&version, caps + 4, 4);
        memcpy(&stringId, caps + 8, 4);
        EXPECT_EQ(mid, 21) << c.device;
        EXPECT_EQ(pid, c.pid) << c.device;
        EXPECT_EQ(version, 0x100u) << c.device;
        EXPECT_EQ(stringId, c.stringId) << c.device;
        // A short buffer gets as much as fits.
        EXPECT_EQ(Ioctl(file, c.code, nullptr, 0, caps, 6).information, 6u) << c.device;
    }
}

TEST(Devices, WaveFormats) {
    Start();
    auto out = Open("ZelWaveOut0", true);
    auto in = Open("ZelWaveIn0", true);
    struct {
        const zel::ntos::DeviceFileRef* file;
        Format format;
        ULONG length;
        NTSTATUS status;
    } cases[] = {
        {&out, {1, 2, 44100, 176400, 4, 16, 0}, 16, STATUS_SUCCESS},
        {&out, {1, 2, 44100, 176400, 4, 16, 0}, 12, STATUS_BUFFER_TOO_SMALL},
        {&out, {1, 3, 44100, 0, 0, 16, 0}, 16, STATUS_NOT_SUPPORTED},
        {&out, {1, 1, 7999, 0, 0, 8, 0}, 16, STATUS_NOT_SUPPORTED},
        // ADPCM would reach the DSP as PCM: refused.
        {&out, {2, 1, 22050, 11155, 512, 4, 0}, 18, STATUS_NOT_SUPPORTED},
        // A fresh card records from the analogue input.
        {&in, {1, 1, 22050, 22050, 1, 8, 0}, 16, STATUS_SUCCESS},
        {&in, {1, 1, 96000, 96000, 1, 8, 0}, 16, STATUS_NOT_SUPPORTED},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ioctl(*c.file, IOCTL_WAVE_QUERY_FORMAT, &c.format, c.length, nullptr, 0).status,
                  c.status)
            << c.format.tag << " " << c.format.channels << " " << c.format.rate;
    }
    // A reader may query formats but not change the state.
    auto reader = Open("ZelWaveOut0", false);
    ULONG state = WAVE_DD_STOP;
    EXPECT_EQ(Ioctl(reader, IOCTL_WAVE_SET_STATE, &state, 4, nullptr, 0).status,
              STATUS_INVALID_DEVICE_REQUEST);
    EXPECT_EQ(Ioctl(out, IOCTL_WAVE_SET_PITCH, &state, 4, nullptr, 0).status, STATUS_NOT_SUPPORTED);
}

std::vector<uint8_t> MidiPlay(const zel::ntos::DeviceFileRef& file, std::vector<uint8_t> bytes,
                              NTSTATUS* status = nullptr) {
    auto r =
        Ioctl(file, IOCTL_MIDI_PLAY, bytes.data(), static_cast<ULONG>(bytes.size()), nullptr, 0);
    if (status) *status = r.status;
    return zel::hw::MachineHardware().card(0).mpu()->tap();
}

TEST(Devices, FirstSynthesizerMessageIsPrecededByVolumeAndRate) {
    Start();
    auto out = Open("MPU401Out", true);
    NTSTATUS status;
    auto tap = MidiPlay(out, {0x90, 0x3C, 0x40}, &status);
    ASSERT_EQ(status, STATUS_SUCCESS);
    // Volume from the mixer's start values: synth 0x7FFF scaled by the master 0x7FFF, voice
    // gain 96.
    ULONG level = 0x7FFFu * 0x7FFF / 65535;
    static const UCHAR lut[] = {
        0,  6,  11, 20, 27, 33, 37, 41, 45, 48,  51,  54,  57,  59,  61,  63,  65,  67,  68, 70, 71,
        73, 74, 76, 77, 78, 79, 80, 81, 82, 84,  84,  85,  86,  87,  88,  89,  90,  91,  91, 92, 93,
        94, 94, 95, 96, 96, 97, 98, 98, 99, 100, 100, 101, 101, 102, 102, 103, 103, 104, 105};
    uint8_t volume = static_cast<uint8_t>(lut[level / 512] + 96 - 127);
    std::vector<uint8_t> expected = {0xB0, 0x62, 0x06, 0xB0, 0x63, 0x00, 0xB0, 0x06, volume, 0xB0,
                                     0x62, 0x07, 0xB0, 0x63, 0x00, 0xB0, 0x06, 63,   0xB0,   0x62,
                                     0x7F, 0xB0, 0x63, 0x7F, 0xB0, 0x06, 0x00, 0xF0, 0x07,   0x21,
                                     0x01, 0x0E, 0x01, 0xF7, 0x90, 0x3C, 0x40};
    EXPECT_EQ(tap, expected);
    EXPECT_EQ(zel::hw::MachineHardware().card(0).dsp().settings().synthRate, 48000u);
    // Nothing is repeated before the next message.
    tap = MidiPlay(out, {0x80, 0x3C, 0x00});
    EXPECT_EQ(tap.size(), expected.size() + 3);
}

// A mixer change during a sample download waits for the download's end: its raw bytes (which
// may look like any MIDI) reach the synthesizer untouched, and the volume block follows the F7.
TEST(Devices, PendingSynthesizerMessagesWaitForTheEndOfASampleDownload) {
    Start();
    auto out = Open("MPU401Out", true);
    MidiPlay(out, {0xFE});  // the start-up's volume and rate go out first
    // Sample 400, data count 8 + 16.
    MidiPlay(out, {0xF0, 0x07, 0x21, 0x01, 0x05, 0x48, 0x00, 0x23, 0x00, 0x00, 0x00, 0x00});
    auto mixer = Open("ZelMixer0", false);
    ULONG level = 0x1234;
    ASSERT_EQ(Write(mixer, &level, 4, 13).status, STATUS_SUCCESS);  // synth volume
    const std::vector<uint8_t> data = {0xB0, 0x62, 0xF0, 0xF7, 0x01, 0x90, 0x3C, 0x40};
    size_t before = MidiPlay(out, data).size();
    std::vector<uint8_t> end(16, 0);
    end.push_back(0xF7);
    auto tap = MidiPlay(out, end);
    ASSERT_EQ(tap.size(), before + 17 + 27);
    EXPECT_EQ(std::vector<uint8_t>(tap.end() - 27, tap.end() - 24), (std::vector<uint8_t>{0xB0, 0x62, 0x06}));
    EXPECT_EQ(zel::hw::MachineHardware().card(0).mpu()->synth().ramSample(400), data);
}

TEST(Devices, MidiPlayWithAnUnreadableBuffer) {
    Start();
    auto out = Open("ZelExtOut", true);
    zel::ntos::IoRequest r;
    r.kind = zel::ntos::IoKind::DeviceControl;
    r.controlCode = IOCTL_MIDI_PLAY;
    r.input = reinterpret_cast<const void*>(0x10);
    r.inputLength = 3;
    EXPECT_EQ(zel::ntos::Call(out, r).status, STATUS_ACCESS_VIOLATION);
}

TEST(Devices, ExternalOutputSendsRoutingAndBytes) {
    Start();
    auto out = Open("ZelExtOut", true);
    NTSTATUS status;
    MidiPlay(out, {0x90, 0x40, 0x7F}, &status);
    ASSERT_EQ(status, STATUS_SUCCESS);
    auto& dsp = zel::hw::MachineHardware().card(0).dsp();
    // The DSP sends at wire speed, on the machine clock.
    std::vector<uint8_t> expected = {0x90, 0x40, 0x7F};
    Sleep(10);
    EXPECT_EQ(dsp.ExternalOut(), expected);

    // A reset sends all notes off on every channel and no patch command to this output.
    ULONG reset = MIDI_DD_RESET;
    ASSERT_EQ(Ioctl(out, IOCTL_MIDI_SET_STATE, &reset, 4, nullptr, 0).status, STATUS_SUCCESS);
    Sleep(100);
    for (int c = 0; c < 16; ++c) {
        expected.insert(expected.end(), {static_cast<uint8_t>(0xB0 + c), 0x7B, 0x00});
    }
    EXPECT_EQ(dsp.ExternalOut(), expected);
}

}  // namespace

namespace {

struct PendingRead {
    std::vector<uint8_t> buffer;
    zel::ntos::IoResult result;
    bool done = false;
};

NTSTATUS SubmitRead(const zel::ntos::DeviceFileRef& file, PendingRead& read, ULONG length) {
    read.buffer.assign(length, 0);
    zel::ntos::IoRequest r;
    r.kind = zel::ntos::IoKind::Read;
    r.output = read.buffer.data();
    r.outputLength = length;
    return zel::ntos::Submit(file, r, [&read](const zel::ntos::IoResult& res) {
        read.result = res;
        read.done = true;
    });
}

struct MidiInCase {
    const char* name;
    DWORD type;
    const char* hardware;
    const char* device;
    bool header;
};

class MidiInput : public testing::TestWithParam<MidiInCase> {};

// A read waiting on either DSP input completes when bytes arrive, time-stamped, with whole
// messages (running status included).
TEST_P(MidiInput, PendingReadCompletesWithTheBytes) {
    const MidiInCase& c = GetParam();
    Start(c.type, c.hardware);
    auto in = Open(c.device, true);
    ULONG start = MIDI_DD_RECORD;
    ASSERT_EQ(Ioctl(in, IOCTL_MIDI_SET_STATE, &start, 4, nullptr, 0).status, STATUS_SUCCESS);
    PendingRead small;
    EXPECT_EQ(SubmitRead(in, small, 12), STATUS_BUFFER_TOO_SMALL);

    PendingRead read;
    ASSERT_EQ(SubmitRead(in, read, 64), STATUS_PENDING);
    Sleep(20);
    std::vector<uint8_t> bytes = {0x90, 0x3C, 0x40, 0x3E, 0x40};
    auto& dsp = zel::hw::MachineHardware().card(0).dsp();
    if (c.header) {
        dsp.FeedHeaderIn(bytes);
    } else {
        dsp.FeedExternalIn(bytes);
    }
    Sleep(50);
    // The waiting read completes at the first whole message; the running-status message
    // behind it is ready for the next read at once.
    ASSERT_TRUE(read.done);
    EXPECT_EQ(read.result.status, STATUS_SUCCESS);
    ASSERT_EQ(read.result.information, 8u + 3);
    LONGLONG time;
    memcpy(&time, read.buffer.data(), 8);
    EXPECT_GE(time, 20);
    EXPECT_LT(time, 70);
    EXPECT_EQ(std::vector<uint8_t>(read.buffer.begin() + 8, read.buffer.begin() + 11),
              std::vector<uint8_t>(bytes.begin(), bytes.begin() + 3));
    PendingRead next;
    ASSERT_EQ(SubmitRead(in, next, 64), STATUS_SUCCESS);
    ASSERT_EQ(next.result.information, 8u + 2);
    EXPECT_EQ(std::vector<uint8_t>(next.buffer.begin() + 8, next.buffer.begin() + 10),
              std::vector<uint8_t>(bytes.begin() + 3, bytes.end()));

    // A stop cancels what waits.
    PendingRead waiting;
    ASSERT_EQ(SubmitRead(in, waiting, 64), STATUS_PENDING);
    ULONG stop = MIDI_DD_STOP;
    ASSERT_EQ(Ioctl(in, IOCTL_MIDI_SET_STATE, &stop, 4, nullptr, 0).status, STATUS_SUCCESS);
    ASSERT_TRUE(waiting.done);
    EXPECT_EQ(waiting.result.status, STATUS_CANCELLED);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MidiInput,
    testing::Values(MidiInCase{"External", 1, "[card]\n", "ZelExtIn0", false},
                    MidiInCase{"Daughterboard", 5, "[card]\ndaughterboard = yes\n", "HeaderIn0",
                               true}),
    [](const testing::TestParamInfo<MidiInCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// A daughterboard card (family 5) with its "MIDI Volume Type" and "MIDI Volume" template.
void StartDaughterboard(DWORD kind, const std::vector<BYTE>& volumeTemplate = {}) {
    WriteHardware("[card]\ndaughterboard = yes\n");
    InstallService();
    CardValues v;
    v.type = 5;
    AddCard(0, v);
    HKEY key = CreateKey(CardKey(0));
    SetDword(key, "MIDI Volume Type", kind);
    RegCloseKey(key);
    if (!volumeTemplate.empty()) WriteBinary(CardKey(0), "MIDI Volume", volumeTemplate);
    ASSERT_EQ(zel::ntos::LoadDriver("zelvanor"), STATUS_SUCCESS);
}

std::vector<uint8_t> HeaderPlay(const zel::ntos::DeviceFileRef& file, std::vector<uint8_t> bytes) {
    EXPECT_EQ(
        Ioctl(file, IOCTL_MIDI_PLAY, bytes.data(), static_cast<ULONG>(bytes.size()), nullptr, 0)
            .status,
        STATUS_SUCCESS);
    AdvanceMs(100);
    return zel::hw::MachineHardware().card(0).dsp().HeaderOut();
}

struct VolumeCase {
    const char* name;
    DWORD kind;
    std::vector<BYTE> volumeTemplate;
    std::vector<uint8_t> message;  // at the start levels: daughter and master 0x7FFF
};

class DaughterboardVolume : public testing::TestWithParam<VolumeCase> {};

// The start levels give the level byte 10: (0x3FFF >> 9) + 106 - 127. Kind 5 carries the level
// in two bytes: m = (0xFFFF - (127 - 84) * 170) >> 8 = 0xE3, mm = 0x60, nn = 0x38.
TEST_P(DaughterboardVolume, MessageGoesOutBeforeTheFirstBytes) {
    const VolumeCase& c = GetParam();
    StartDaughterboard(c.kind, c.volumeTemplate);
    auto out = Open("HeaderOut", true);
    std::vector<uint8_t> expected = c.message;
    expected.insert(expected.end(), {0x90, 0x3C, 0x40});
    EXPECT_EQ(HeaderPlay(out, {0x90, 0x3C, 0x40}), expected);
    // Sent once: the next bytes go out alone.
    expected.insert(expected.end(), {0x80, 0x3C, 0x00});
    EXPECT_EQ(HeaderPlay(out, {0x80, 0x3C, 0x00}), expected);
}

const std::vector<BYTE> kTemplate = {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0xFF, 0xF7, 0, 0,
                                     0,    0,    0,    0,    0,    0,    0,    0,    0, 0};

INSTANTIATE_TEST_SUITE_P(
    Table, DaughterboardVolume,
    testing::Values(
        VolumeCase{"Kind0", 0, {}, {}},
        VolumeCase{"Kind1", 1, {}, {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 10, 0xF7}},
        VolumeCase{"Kind2", 2, {}, {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 10, 0xF7}},
        VolumeCase{"Kind3", 3, {}, {0xF0, 0x7F, 0x7F, 0x04, 0x01, 10, 10, 0xF7}},
        VolumeCase{"Kind4", 4, {}, {0xF0, 0x00, 0x00, 0x65, 0x20, 0x01, 0x09, 10, 0xF7}},
        VolumeCase{"Kind5",
                   5,
                   {},
                   {0xF0, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x3F, 0x03, 0x01, 0x00, 0x00, 0x60,
                    0x38, 0xF7}},
        VolumeCase{"Kind6", 6, kTemplate, {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 10, 0xF7}},
        // Only up to the first F7; a template without FF goes out unchanged.
        VolumeCase{"Kind6NoLevel", 6, {0xF0, 0x43, 0x10, 0xF7, 0x55}, {0xF0, 0x43, 0x10, 0xF7}},
        // A template longer than 20 bytes is ignored.
        VolumeCase{"Kind6TooLong", 6, std::vector<BYTE>(21, 0xF7), {}}),
    [](const testing::TestParamInfo<VolumeCase>& i) { return std::string(i.param.name); });

// Setting the daughterboard's volume (through its device, bound to the mixer's daughter
// volume) makes a new message pending; muting the master sends level 0.
TEST(Devices, DaughterboardVolumeFollowsTheMixer) {
    StartDaughterboard(1);
    auto out = Open("HeaderOut", true);
    auto sent = HeaderPlay(out, {0xFE});
    WAVE_DD_VOLUME full = {0xFFFF0000, 0xFFFF0000};
    ASSERT_EQ(Ioctl(out, IOCTL_MIDI_SET_VOLUME, &full, 8, nullptr, 0).status, STATUS_SUCCESS);
    // 0xFFFF scaled by the master 0x7FFF: (0x7FFF >> 9) + 106 - 127 = 42.
    std::vector<uint8_t> expected = sent;
    expected.insert(expected.end(), {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 42, 0xF7, 0xFE});
    EXPECT_EQ(HeaderPlay(out, {0xFE}), expected);

    auto mixer = Open("ZelMixer0", true);
    ULONG on = 1;
    ASSERT_EQ(Write(mixer, &on, 4, 1).status, STATUS_SUCCESS);  // Master Mute
    expected.insert(expected.end(), {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0, 0xF7, 0xFE});
    EXPECT_EQ(HeaderPlay(out, {0xFE}), expected);
    // A pending message never goes out of the external output.
    auto ext = Open("ZelExtOut", true);
    ULONG off = 0;
    ASSERT_EQ(Write(mixer, &off, 4, 1).status, STATUS_SUCCESS);
    std::vector<uint8_t> note = {0x90, 0x3C, 0x40};
    ASSERT_EQ(Ioctl(ext, IOCTL_MIDI_PLAY, note.data(), 3, nullptr, 0).status, STATUS_SUCCESS);
    AdvanceMs(100);
    EXPECT_EQ(zel::hw::MachineHardware().card(0).dsp().ExternalOut(), note);
}

// Without a volume message the daughterboard is given time after each SysEx: the request
// returns only once the DSP has reported the F7 sent, and 50 ms later.
TEST(Devices, DaughterboardSysexWaitsForTheDspReport) {
    StartDaughterboard(0);
    auto out = Open("HeaderOut", true);
    std::vector<uint8_t> sysex = {0xF0, 0x7D, 0x01, 0xF7};
    zel::Ticks before = zel::machine().clock().Now();
    ASSERT_EQ(Ioctl(out, IOCTL_MIDI_PLAY, sysex.data(), 4, nullptr, 0).status, STATUS_SUCCESS);
    zel::Ticks waited = zel::machine().clock().Now() - before;
    EXPECT_GE(waited, 50 * zel::kTicksPerMs);
    EXPECT_LT(waited, 100 * zel::kTicksPerMs);
    EXPECT_EQ(zel::hw::MachineHardware().card(0).dsp().HeaderOut(), sysex);
}

// Taking and releasing a synthesizer output reports its mixer line to a waiting client.
TEST(Devices, SynthesizerOutputsReportTheirLine) {
    StartDaughterboard(1);
    auto mixer = Open("ZelMixer0", false);
    struct {
        const char* device;
        ULONG line;
    } cases[] = {{"HeaderOut", 6}, {"MPU401Out", 5}};  // Daughter Synth, Main Synth
    MIXER_DD_REQUEST_NOTIFY request{};
    auto expectLine = [&](ULONG line, auto&& action) {
        MIXER_DD_REQUEST_NOTIFY answer{};
        auto [submitted, done] = RequestNotify(mixer, request, answer);
        ASSERT_EQ(submitted, STATUS_PENDING);
        action();
        ASSERT_EQ(done->status, STATUS_SUCCESS) << line;
        EXPECT_EQ(answer.Message, MIXER_DD_MSG_LINE_CHANGE) << line;
        EXPECT_EQ(answer.Id, line);
        request = answer;
    };
    for (const auto& c : cases) {
        zel::ntos::DeviceFileRef out;
        expectLine(c.line, [&] { out = Open(c.device, true); });
        expectLine(c.line, [&] { zel::ntos::CloseDevice(out); });
    }
}

}  // namespace

namespace {

// F5 on the daughterboard output is the patch command: it sets the routing byte and sends
// nothing. A reset sends all notes off and the routing again as a patch command, which never
// reaches the wire either.
TEST(Devices, PatchCommandOnTheDaughterboardOutput) {
    StartDaughterboard(0);
    auto out = Open("HeaderOut", true);
    auto& dsp = zel::hw::MachineHardware().card(0).dsp();
    EXPECT_TRUE(HeaderPlay(out, {0xF5, 0x05}).empty());
    EXPECT_EQ(dsp.settings().midiRouting, 5);
    EXPECT_TRUE(HeaderPlay(out, {0xF5}).empty());
    ULONG reset = MIDI_DD_RESET;
    ASSERT_EQ(Ioctl(out, IOCTL_MIDI_SET_STATE, &reset, 4, nullptr, 0).status, STATUS_SUCCESS);
    AdvanceMs(100);
    std::vector<uint8_t> expected;
    for (int c = 0; c < 16; ++c) {
        expected.insert(expected.end(), {static_cast<uint8_t>(0xB0 + c), 0x7B, 0x00});
    }
    EXPECT_EQ(dsp.HeaderOut(), expected);
    EXPECT_EQ(dsp.settings().midiRouting, 5);
    EXPECT_TRUE(dsp.ExternalOut().empty());
}

}  // namespace
