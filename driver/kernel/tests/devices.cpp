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

// The device's volume as its writer reads it (0 for devices without a volume).
ULONG ReadVolume(const zel::ntos::DeviceFileRef& writer, const std::string& device) {
    ULONG code = device.rfind("ZelWave", 0) == 0           ? IOCTL_WAVE_GET_VOLUME
                 : device.find("Out") != std::string::npos ? IOCTL_MIDI_GET_VOLUME
                                                           : 0;
    if (code == 0) return 0;
    WAVE_DD_VOLUME v{};
    Ioctl(writer, code, nullptr, 0, &v, sizeof v);
    return v.Left;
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

// What a handle opened only for reading may do beside the device's writer.
struct ReaderCase {
    const char* name;
    const char* device;
    ULONG code;
    std::vector<uint8_t> input;
    bool writerSharesWrite;  // the writer opened sharing write access
    bool internal;           // sent as an internal device control, which nothing checks before
    NTSTATUS status;
};
void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

class ReaderAccess : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderAccess, RefusedUnlessTheCodeAllowsIt) {
    const ReaderCase& c = GetParam();
    Start();
    zel::ntos::DeviceFileRef writer;
    ULONG share = FILE_SHARE_READ | (c.writerSharesWrite ? FILE_SHARE_WRITE : 0);
    ASSERT_EQ(zel::ntos::OpenDevice(std::string("\\\\.\\") + c.device, GENERIC_READ | GENERIC_WRITE,
                                    share, &writer),
              STATUS_SUCCESS);
    auto reader = Open(c.device, false);
    auto synthBefore = zel::hw::MachineHardware().card(0).mpu()->tap();
    auto volumeBefore = ReadVolume(writer, c.device);

    zel::ntos::IoRequest r;
    r.kind =
        c.internal ? zel::ntos::IoKind::InternalDeviceControl : zel::ntos::IoKind::DeviceControl;
    r.controlCode = c.code;
    r.input = c.input.data();
    r.inputLength = static_cast<ULONG>(c.input.size());
    BYTE out[128] = {};
    if (c.code != IOCTL_MIDI_PLAY) {
        r.output = out;
        r.outputLength = sizeof(out);
    }
    EXPECT_EQ(zel::ntos::Call(reader, r).status, c.status);
    if (c.status != STATUS_SUCCESS) {
        // Nothing reached the synthesizer and the writer's volume stands.
        EXPECT_EQ(zel::hw::MachineHardware().card(0).mpu()->tap(), synthBefore);
        EXPECT_EQ(ReadVolume(writer, c.device), volumeBefore);
    }
}

const std::vector<uint8_t> kNote = {0x90, 0x3C, 0x40};
const std::vector<uint8_t> kReset = {4, 0, 0, 0};
const std::vector<uint8_t> kStart = {3, 0, 0, 0};
const std::vector<uint8_t> kHalfVolume = {0, 0, 0, 0x80, 0, 0, 0, 0x80};

INSTANTIATE_TEST_SUITE_P(
    Table, ReaderAccess,
    testing::Values(
        // Codes that need write access are refused before the driver sees them...
        ReaderCase{"MidiPlay", "MPU401Out", IOCTL_MIDI_PLAY, kNote, true, false,
                   STATUS_ACCESS_DENIED},
        ReaderCase{"MidiReset", "MPU401Out", IOCTL_MIDI_SET_STATE, kReset, true, false,
                   STATUS_ACCESS_DENIED},
        ReaderCase{"MidiInStart", "ZelExtIn0", IOCTL_MIDI_SET_STATE, kStart, true, false,
                   STATUS_ACCESS_DENIED},
        ReaderCase{"WaveSetState", "ZelWaveOut0", IOCTL_WAVE_SET_STATE, kReset, true, false,
                   STATUS_ACCESS_DENIED},
        // ...and by the driver when they come another way.
        ReaderCase{"InternalMidiPlay", "MPU401Out", IOCTL_MIDI_PLAY, kNote, true, true,
                   STATUS_ACCESS_DENIED},
        ReaderCase{"InternalWaveSetState", "ZelWaveOut0", IOCTL_WAVE_SET_STATE, kReset, true, true,
                   STATUS_INVALID_DEVICE_REQUEST},
        // The volume belongs to a writer that does not share write access.
        ReaderCase{"MidiVolumeHeld", "MPU401Out", IOCTL_MIDI_SET_VOLUME, kHalfVolume, false, false,
                   STATUS_ACCESS_DENIED},
        ReaderCase{"MidiVolumeShared", "MPU401Out", IOCTL_MIDI_SET_VOLUME, kHalfVolume, true, false,
                   STATUS_SUCCESS},
        ReaderCase{"MidiGetVolumeHeld",
                   "MPU401Out",
                   IOCTL_MIDI_GET_VOLUME,
                   {},
                   false,
                   false,
                   STATUS_SUCCESS},
        ReaderCase{"WaveVolumeHeld", "ZelWaveOut0", IOCTL_WAVE_SET_VOLUME, kHalfVolume, false,
                   false, STATUS_INVALID_DEVICE_REQUEST},
        ReaderCase{"WaveGetVolumeHeld",
                   "ZelWaveOut0",
                   IOCTL_WAVE_GET_VOLUME,
                   {},
                   false,
                   false,
                   STATUS_INVALID_DEVICE_REQUEST},
        ReaderCase{"WaveVolumeShared", "ZelWaveOut0", IOCTL_WAVE_SET_VOLUME, kHalfVolume, true,
                   false, STATUS_SUCCESS},
        // Capabilities are anyone's.
        ReaderCase{"WaveCapabilitiesHeld",
                   "ZelWaveOut0",
                   IOCTL_WAVE_GET_CAPABILITIES,
                   {},
                   false,
                   false,
                   STATUS_SUCCESS}),
    [](const testing::TestParamInfo<ReaderCase>& i) { return std::string(i.param.name); });

// Every field of every capability record, on each of three daughterboard cards (cards 2 and
// 3 carry their own string ids, 12 and 24 above the first card's).
struct CapsField {
    ULONG offset, width, value;
};
struct CapsCase {
    const char* device;  // %s: the card digit ("" for the first card)
    ULONG code, size;
    USHORT pid;
    ULONG stringId;
    std::vector<CapsField> fields;  // behind the name
};

class Capabilities : public testing::TestWithParam<int> {};

TEST_P(Capabilities, EveryField) {
    const int card = GetParam();
    std::string hardware;
    const char* sections[] = {
        "[card]\ndaughterboard = yes\n",
        "[card]\ndaughterboard = yes\nconfig port = 0x250\nport = 0x2A0\nirq = 11\n"
        "memory = 0xD8000\nmpu port = 0x300\nmpu irq = 7\n",
        "[card]\ndaughterboard = yes\nconfig port = 0x270\nport = 0x2B0\nirq = 12\n"
        "memory = 0xE0000\nmpu port = 0x310\nmpu irq = 9\n"};
    for (const char* section : sections) hardware += section;
    WriteHardware(hardware);
    InstallService();
    const CardValues values[] = {
        {0x290, 0x260, 0x330, 10, 5, 0xD0000, 5},
        {0x2A0, 0x250, 0x300, 11, 7, 0xD8000, 5},
        {0x2B0, 0x270, 0x310, 12, 9, 0xE0000, 5},
    };
    for (int i = 0; i < 3; ++i) AddCard(i, values[i]);
    ASSERT_EQ(zel::ntos::LoadDriver("zelvanor"), STATUS_SUCCESS);

    const CapsCase cases[] = {
        {"ZelWave%sOut0",
         IOCTL_WAVE_GET_CAPABILITIES,
         84,
         30,
         100,
         {{72, 4, 0xFFF}, {76, 2, 2}, {78, 2, 0}, {80, 4, 0x2C}}},
        {"ZelWave%sIn0",
         IOCTL_WAVE_GET_CAPABILITIES,
         80,
         31,
         101,
         {{72, 4, 0xFFF}, {76, 2, 2}, {78, 2, 0}}},
        {"MPU401%sOut",
         IOCTL_MIDI_GET_CAPABILITIES,
         84,
         20,
         102,
         {{72, 2, 1}, {74, 2, 0}, {76, 2, 0}, {78, 2, 0xFFFF}, {80, 4, 3}}},
        {"Header%sOut",
         IOCTL_MIDI_GET_CAPABILITIES,
         84,
         25,
         104,
         {{72, 2, 2}, {74, 2, 128}, {76, 2, 18}, {78, 2, 0xFFFF}, {80, 4, 1}}},
        {"ZelExt%sOut",
         IOCTL_MIDI_GET_CAPABILITIES,
         84,
         26,
         106,
         {{72, 2, 1}, {74, 2, 0}, {76, 2, 0}, {78, 2, 0xFFFF}, {80, 4, 0}}},
        {"MPU401%sIn0", IOCTL_MIDI_GET_CAPABILITIES, 76, 22, 103, {{72, 4, 0}}},
        {"Header%sIn0", IOCTL_MIDI_GET_CAPABILITIES, 76, 28, 105, {{72, 4, 0}}},
        {"ZelExt%sIn0", IOCTL_MIDI_GET_CAPABILITIES, 76, 29, 107, {{72, 4, 0}}},
        {"Zel%sAux0",
         IOCTL_AUX_GET_CAPABILITIES,
         80,
         32,
         108,
         {{72, 2, 2}, {74, 2, 0}, {76, 4, 3}}},
    };
    const std::string digit = card == 0 ? "" : std::to_string(card + 1);
    for (const auto& c : cases) {
        char device[32];
        snprintf(device, sizeof device, c.device, digit.c_str());
        auto file = Open(device, false);
        BYTE caps[128];
        memset(caps, 0xEE, sizeof caps);
        auto r = Ioctl(file, c.code, nullptr, 0, caps, sizeof(caps));
        ASSERT_EQ(r.status, STATUS_SUCCESS) << device;
        EXPECT_EQ(r.information, c.size) << device;
        auto field = [&](ULONG offset, ULONG width) {
            ULONG v = 0;
            memcpy(&v, caps + offset, width);
            return v;
        };
        EXPECT_EQ(field(0, 2), 21u) << device;
        EXPECT_EQ(field(2, 2), c.pid) << device;
        EXPECT_EQ(field(4, 4), 0x100u) << device;
        EXPECT_EQ(field(8, 4), c.stringId + 12u * card) << device;
        // The rest of the name field is zero.
        for (ULONG i = 12; i < 72; ++i) ASSERT_EQ(caps[i], 0) << device << " byte " << i;
        for (const auto& f : c.fields)
            EXPECT_EQ(field(f.offset, f.width), f.value) << device << " offset " << f.offset;
        EXPECT_EQ(caps[c.size], 0xEE) << device;  // nothing beyond the record
        // A short buffer gets as much as fits.
        EXPECT_EQ(Ioctl(file, c.code, nullptr, 0, caps, 6).information, 6u) << device;
        // No output buffer at all gets nothing, and nothing is copied.
        r = Ioctl(file, c.code, nullptr, 0, nullptr, 0);
        EXPECT_EQ(r.status, STATUS_SUCCESS) << device;
        EXPECT_EQ(r.information, 0u) << device;
    }
}

INSTANTIATE_TEST_SUITE_P(Cards, Capabilities, testing::Values(0, 1, 2),
                         [](const testing::TestParamInfo<int>& i) {
                             return "Card" + std::to_string(i.param + 1);
                         });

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
    // A reader may query formats but not change the state, a code that needs write access.
    auto reader = Open("ZelWaveOut0", false);
    ULONG state = WAVE_DD_STOP;
    EXPECT_EQ(Ioctl(reader, IOCTL_WAVE_SET_STATE, &state, 4, nullptr, 0).status,
              STATUS_ACCESS_DENIED);
    EXPECT_EQ(Ioctl(out, IOCTL_WAVE_SET_PITCH, &state, 4, nullptr, 0).status, STATUS_NOT_SUPPORTED);
}

// Recording from the digital input takes only 16 or 24 bits at exactly the rate the
// receiver has locked to, as the DSP reports it at the time of the query.
TEST(Devices, DigitalInputFormatsFollowTheReceivedRate) {
    Start(9, "[card]\ndigital input = yes\n");
    auto mixer = Open("ZelMixer0", false);
    const ULONG spdif[4] = {0, 0, 1, 0};
    ASSERT_EQ(Write(mixer, spdif, sizeof spdif, 2).status, STATUS_SUCCESS);
    auto in = Open("ZelWaveIn0", false);
    auto& dsp = zel::hw::MachineHardware().card(0).dsp();
    struct {
        unsigned signal;
        Format format;
        NTSTATUS status;
    } cases[] = {
        {44100, Pcm(44100, 16, 2), STATUS_SUCCESS},
        {44100, Pcm(44100, 24, 1), STATUS_SUCCESS},
        {44100, Pcm(44100, 8, 2), STATUS_NOT_SUPPORTED},
        {44100, Pcm(48000, 16, 2), STATUS_NOT_SUPPORTED},
        {48000, Pcm(48000, 16, 2), STATUS_SUCCESS},
        {48000, Pcm(44100, 16, 2), STATUS_NOT_SUPPORTED},
        {32000, Pcm(32000, 16, 1), STATUS_SUCCESS},
        {0, Pcm(44100, 16, 2), STATUS_NOT_SUPPORTED},  // no signal locked
    };
    for (const auto& c : cases) {
        dsp.SetDigitalSignal(c.signal);
        EXPECT_EQ(Ioctl(in, IOCTL_WAVE_QUERY_FORMAT, &c.format, 16, nullptr, 0).status, c.status)
            << c.signal << " " << c.format.rate << " " << c.format.bits;
    }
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
    // Volume from the mixer's start values: synth 0x7FFF scaled by the master 0x7FFF is
    // 0x7FFF * 0x7FFF / 65535 = 16383; lut[16383 / 512] = lut[31] = 84; with the voice gain
    // 96 that is 84 + 96 - 127 = 53. Equal channels put the pan in the middle, 63.
    const uint8_t volume = 53;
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

enum class MidiSource { External, Header, Mpu401 };

struct MidiInCase {
    const char* name;
    DWORD type;
    const char* hardware;
    const char* device;
    MidiSource source;
};

void PrintTo(const MidiInCase& c, std::ostream* os) {
    *os << c.name;
}

class MidiInput : public testing::TestWithParam<MidiInCase> {};

// A read waiting on a MIDI input completes when bytes arrive, time-stamped, with whole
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
    switch (c.source) {
        case MidiSource::Header:
            dsp.FeedHeaderIn(bytes);
            break;
        case MidiSource::External:
            dsp.FeedExternalIn(bytes);
            break;
        case MidiSource::Mpu401:
            zel::hw::MachineHardware().card(0).mpu()->Feed(bytes);
            break;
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

    // A stop cancels what waits on the DSP ports; the MPU-401 keeps it until a reset.
    PendingRead waiting;
    ASSERT_EQ(SubmitRead(in, waiting, 64), STATUS_PENDING);
    ULONG stop = MIDI_DD_STOP;
    ASSERT_EQ(Ioctl(in, IOCTL_MIDI_SET_STATE, &stop, 4, nullptr, 0).status, STATUS_SUCCESS);
    if (c.source == MidiSource::Mpu401) {
        EXPECT_FALSE(waiting.done);
        ULONG reset = MIDI_DD_RESET;
        ASSERT_EQ(Ioctl(in, IOCTL_MIDI_SET_STATE, &reset, 4, nullptr, 0).status, STATUS_SUCCESS);
    }
    ASSERT_TRUE(waiting.done);
    EXPECT_EQ(waiting.result.status, STATUS_CANCELLED);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MidiInput,
    testing::Values(MidiInCase{"External", 1, "[card]\n", "ZelExtIn0", MidiSource::External},
                    MidiInCase{"Daughterboard", 5, "[card]\ndaughterboard = yes\n", "HeaderIn0",
                               MidiSource::Header},
                    MidiInCase{"Mpu401", 1, "[card]\n", "MPU401In0", MidiSource::Mpu401}),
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
