// The wave devices through the requests the user-mode library sends: data written to the
// wave-out device reaching the DAC, positions on the machine clock, pausing, resetting and
// closing with requests pending, and recording from a fed source.
#include <cstring>
#include <numeric>

#include "fixture.h"

using namespace zt;

namespace {

// The order matters: the simulated hardware, the service and the card's key must exist before the
// driver loads, because it reads them at start-up. The ASSERT ends just this helper, so a failed
// load is reported but the calling test carries on.
void Start(DWORD type = 1, const std::string& hardware = "[card]\n") {
    WriteHardware(hardware);
    InstallService();
    CardValues v;
    v.type = type;
    AddCard(0, v);
    ASSERT_EQ(zel::ntos::LoadDriver("zelvanor"), STATUS_SUCCESS);
}

// Runs three formats through one open handle, so a format change between finished writes is tested
// too. The DAC capture keeps growing across the cases and each case compares just its own tail.
TEST(KernelWave, WrittenBytesReachTheDacUnchanged) {
    Start();
    struct {
        ULONG rate;
        USHORT bits, channels;
    } cases[] = {{8000, 8, 1}, {44100, 16, 2}, {48000, 24, 2}};
    auto out = Open("ZelWaveOut0", true);
    // Length of the DAC capture when the current case begins; bytes before it belong to earlier
    // formats.
    size_t before = 0;
    for (const auto& c : cases) {
        ASSERT_EQ(SetFormat(out, Pcm(c.rate, c.bits, c.channels)), STATUS_SUCCESS);
        // More than the three play buffers hold, with a zero-length request in between that
        // completes only when the data before it has played.
        auto first = Submit(out, zel::ntos::IoKind::Write, Pattern(10008, 1));
        auto empty = Submit(out, zel::ntos::IoKind::Write, {});
        // Both lengths are whole frames in each format: for 24-bit stereo 10008 / 6 = 1668 and
        // 24000 / 6 = 4000, and both also divide by 4 for 16-bit stereo.
        auto second = Submit(out, zel::ntos::IoKind::Write, Pattern(24000, 9));
        // Checked before the clock moves, when nothing of the first write can have played yet.
        EXPECT_EQ(empty->result->status, STATUS_PENDING);
        // Long enough for the slowest case: 34008 bytes at 8000 bytes a second take about 4.25
        // seconds.
        AdvanceMs(5000);
        for (auto* p : {first.get(), empty.get(), second.get()}) {
            EXPECT_EQ(p->result->status, STATUS_SUCCESS) << c.rate;
            EXPECT_EQ(p->result->information, p->buffer.size()) << c.rate;
        }
        auto played = zel::hw::MachineHardware().card(0).dsp().Played();
        ASSERT_FALSE(played.empty());
        EXPECT_EQ(played.back().rate, c.rate);
        EXPECT_EQ(played.back().bits, c.bits);
        EXPECT_EQ(played.back().channels, c.channels);
        auto dac = DacBytes();
        std::vector<uint8_t> expected = first->buffer;
        expected.insert(expected.end(), second->buffer.begin(), second->buffer.end());
        // The sizes must agree before the contents are compared, since std::equal below reads
        // expected.size() bytes from dac without a bound of its own.
        ASSERT_EQ(dac.size(), before + expected.size()) << c.rate;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), dac.begin() + before)) << c.rate;
        before = dac.size();
    }
    // An idle device completes a zero-length write at once.
    EXPECT_EQ(Write(out, nullptr, 0).status, STATUS_SUCCESS);
}

// With 16-bit mono at 8000 Hz a second is 16000 bytes, so 500 ms should read 8000. The tolerance
// of 160 bytes is 10 ms of sound.
TEST(KernelWave, PositionFollowsTheClockAndHoldsWhilePaused) {
    Start();
    auto out = Open("ZelWaveOut0", true);
    ASSERT_EQ(SetFormat(out, Pcm(8000, 16, 1)), STATUS_SUCCESS);
    auto data = Submit(out, zel::ntos::IoKind::Write, Pattern(32000, 3));  // 2 seconds
    AdvanceMs(500);
    auto p = Position(out);
    EXPECT_NEAR(p.ByteCount, 8000, 160);
    // One mono sample takes two bytes here, so the sample count is half the byte count.
    EXPECT_EQ(p.SampleCount, p.ByteCount / 2);
    ASSERT_EQ(SetState(out, WAVE_DD_STOP), STATUS_SUCCESS);
    auto paused = Position(out);
    EXPECT_NEAR(paused.ByteCount, 8000, 160);
    AdvanceMs(1000);
    // Exact, unlike the checks above: once stopped, the position may not move by a single byte,
    // and the write stays pending instead of completing or being cancelled.
    EXPECT_EQ(Position(out).ByteCount, paused.ByteCount);
    EXPECT_EQ(data->result->status, STATUS_PENDING);
    // Restarting plays the rest without repeating or losing a byte.
    ASSERT_EQ(SetState(out, WAVE_DD_PLAY), STATUS_SUCCESS);
    // About 24000 bytes are left, which take 1.5 seconds; the extra second is slack.
    AdvanceMs(2500);
    EXPECT_EQ(data->result->status, STATUS_SUCCESS);
    EXPECT_EQ(Position(out).ByteCount, 32000u);
    EXPECT_EQ(DacBytes(), data->buffer);
}

// Runs once with a reset and once with a close. Each pass starts the driver itself, so it must
// also unload it before the loop goes round, or the next Start would meet a loaded driver.
TEST(KernelWave, ResetAndCloseCompleteEveryPendingRequest) {
    for (bool close : {false, true}) {
        Start();
        auto out = Open("ZelWaveOut0", true);
        ASSERT_EQ(SetFormat(out, Pcm(8000, 8, 1)), STATUS_SUCCESS);
        // Some requests sit in the play buffers, the last one still waits.
        std::vector<std::unique_ptr<Pending>> pending;
        // Four writes of 9000 bytes last 4.5 seconds at 8000 bytes a second. After 100 ms about
        // 800 bytes have played, so not even the first write can have completed normally.
        for (int i = 0; i < 4; ++i)
            pending.push_back(Submit(out, zel::ntos::IoKind::Write, Pattern(9000, i)));
        AdvanceMs(100);
        if (close) {
            zel::ntos::CloseDevice(out);
        } else {
            ASSERT_EQ(SetState(out, WAVE_DD_RESET), STATUS_SUCCESS);
        }
        for (const auto& p : pending) EXPECT_EQ(p->result->status, STATUS_CANCELLED) << close;
        if (close) {
            zel::ntos::UnloadDriver("zelvanor");
            continue;
        }
        // The reset also clears the count of what had already played, unlike the stop in the
        // position test, which keeps it.
        EXPECT_EQ(Position(out).ByteCount, 0u);
        // The device plays again after the reset.
        size_t before = DacBytes().size();
        // The capture still holds what played before the reset, so the check below looks for
        // growth of exactly 800 bytes. These last 100 ms, well within the 300 ms allowed.
        auto again = Submit(out, zel::ntos::IoKind::Write, Pattern(800, 5));
        AdvanceMs(300);
        EXPECT_EQ(again->result->status, STATUS_SUCCESS);
        EXPECT_EQ(DacBytes().size(), before + 800);
        zel::ntos::UnloadDriver("zelvanor");
    }
}

TEST(KernelWave, StateChangesRefuseUnknownStates) {
    Start();
    auto out = Open("ZelWaveOut0", true);
    auto in = Open("ZelWaveIn0", true);
    // Each direction accepts its own running state and refuses the other's: recording on wave-out,
    // playing on wave-in.
    EXPECT_EQ(SetState(out, WAVE_DD_RECORD), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(SetState(in, WAVE_DD_PLAY), STATUS_INVALID_PARAMETER);
    ULONG state = 0;
    // Two bytes are too few for the four-byte state, so the size is refused before the value could
    // matter.
    EXPECT_EQ(Ioctl(out, IOCTL_WAVE_SET_STATE, &state, 2, nullptr, 0).status,
              STATUS_BUFFER_TOO_SMALL);
    // An idle wave-out device reads 0, a stopped wave-in device 1.
    EXPECT_EQ(Ioctl(out, IOCTL_WAVE_GET_STATE, nullptr, 0, &state, 4).status, STATUS_SUCCESS);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(Ioctl(in, IOCTL_WAVE_GET_STATE, nullptr, 0, &state, 4).status, STATUS_SUCCESS);
    EXPECT_EQ(state, ULONG(WAVE_DD_STOP));
}

// Reads are queued first and filled in order once recording starts. Their sizes do not match the
// 1,000-byte jobs, so one job has to be split between two reads.
TEST(KernelWave, RecordingReturnsTheFedSourceBytes) {
    Start();
    auto in = Open("ZelWaveIn0", true);
    ASSERT_EQ(SetFormat(in, Pcm(8000, 8, 1)), STATUS_SUCCESS);  // jobs of 1,000 bytes
    auto source = Pattern(5000, 11);
    zel::hw::MachineHardware().card(0).dsp().FeedRecordSource(zel::hw::RecordSource::Analogue,
                                                              source);
    auto a = Submit(in, zel::ntos::IoKind::Read, std::vector<uint8_t>(1500));
    auto b = Submit(in, zel::ntos::IoKind::Read, std::vector<uint8_t>(1500));
    auto c = Submit(in, zel::ntos::IoKind::Read, std::vector<uint8_t>(4000));
    EXPECT_EQ(a->result->status, STATUS_PENDING);
    ASSERT_EQ(SetState(in, WAVE_DD_RECORD), STATUS_SUCCESS);
    // At 8000 bytes a second a job ends every 125 ms, so three have ended after 450 ms. Their 3000
    // bytes fill a with job one and half of job two, and b with the rest.
    AdvanceMs(450);
    ASSERT_EQ(a->result->status, STATUS_SUCCESS);
    ASSERT_EQ(b->result->status, STATUS_SUCCESS);
    EXPECT_EQ(a->buffer, std::vector<uint8_t>(source.begin(), source.begin() + 1500));
    EXPECT_EQ(b->buffer, std::vector<uint8_t>(source.begin() + 1500, source.begin() + 3000));
    // Stopping hands over the partly filled request with what it holds.
    EXPECT_EQ(c->result->status, STATUS_PENDING);
    ASSERT_EQ(SetState(in, WAVE_DD_STOP), STATUS_SUCCESS);
    ASSERT_EQ(c->result->status, STATUS_SUCCESS);
    // By 450 ms about 3600 bytes have been recorded, which leaves roughly 600 for c. The upper
    // bound is the 2000 source bytes after the first 3000, and it also keeps the comparison below
    // inside source.
    ASSERT_GE(c->result->information, 500u);
    ASSERT_LE(c->result->information, 2000u);
    EXPECT_TRUE(std::equal(c->buffer.begin(), c->buffer.begin() + c->result->information,
                           source.begin() + 3000));
    // The position counts the partly filled request by what it received, not by its size of 4000.
    EXPECT_EQ(Position(in).ByteCount, 3000 + c->result->information);
    // A reset cancels what still waits.
    auto d = Submit(in, zel::ntos::IoKind::Read, std::vector<uint8_t>(100));
    // The stopped device keeps d waiting without filling it; the reset is what ends it.
    ASSERT_EQ(SetState(in, WAVE_DD_RESET), STATUS_SUCCESS);
    EXPECT_EQ(d->result->status, STATUS_CANCELLED);
}

}  // namespace

namespace {

// One handle offers to be displaced, a second writer takes the device, and on its close the first
// resumes. The reads of the first handle must stay queued throughout and not be cancelled.
TEST(KernelWave, DisplacedLowPriorityRecorderContinuesWithItsRequests) {
    Start();
    auto low = Open("ZelWaveIn0", true);
    auto out = Open("ZelWaveOut0", true);
    // The request belongs to recording; a wave-out handle is refused even though it is open for
    // writing.
    EXPECT_EQ(Ioctl(out, IOCTL_WAVE_SET_LOW_PRIORITY, nullptr, 0, nullptr, 0).status,
              STATUS_INVALID_DEVICE_REQUEST);
    ASSERT_EQ(Ioctl(low, IOCTL_WAVE_SET_LOW_PRIORITY, nullptr, 0, nullptr, 0).status,
              STATUS_SUCCESS);
    // Asking a second time on the same handle is refused.
    EXPECT_EQ(Ioctl(low, IOCTL_WAVE_SET_LOW_PRIORITY, nullptr, 0, nullptr, 0).status,
              STATUS_DEVICE_BUSY);
    ASSERT_EQ(SetFormat(low, Pcm(8000, 8, 1)), STATUS_SUCCESS);
    auto first = Submit(low, zel::ntos::IoKind::Read, std::vector<uint8_t>(1000));
    auto kept = Submit(low, zel::ntos::IoKind::Read, std::vector<uint8_t>(2000));
    ASSERT_EQ(SetState(low, WAVE_DD_RECORD), STATUS_SUCCESS);
    // 200 ms yield about 1600 bytes, enough for the 1000 of first but not for the 2000 of kept,
    // which is therefore still unfinished when the device is taken over.
    AdvanceMs(200);
    EXPECT_EQ(first->result->status, STATUS_SUCCESS);

    // A second writer takes the device over and records with its own format.
    NTSTATUS status;
    auto high = Open("ZelWaveIn0", true, &status);
    ASSERT_EQ(status, STATUS_SUCCESS);
    // A displaced handle may still queue reads. This one has to wait until the device comes back,
    // as the PENDING check below shows.
    auto late = Submit(low, zel::ntos::IoKind::Read, std::vector<uint8_t>(1000));
    ASSERT_EQ(SetFormat(high, Pcm(16000, 8, 1)), STATUS_SUCCESS);
    auto taken = Submit(high, zel::ntos::IoKind::Read, std::vector<uint8_t>(2000));
    ASSERT_EQ(SetState(high, WAVE_DD_RECORD), STATUS_SUCCESS);
    // 2000 bytes at 16000 bytes a second take 125 ms, so 300 ms are ample.
    AdvanceMs(300);
    EXPECT_EQ(taken->result->status, STATUS_SUCCESS);
    EXPECT_EQ(late->result->status, STATUS_PENDING);
    // A third writer is refused while the second holds it.
    Open("ZelWaveIn0", true, &status);
    // The second writer never made the low-priority request, so it is not displaced in turn.
    EXPECT_EQ(status, STATUS_DEVICE_BUSY);

    // When the second writer closes, the recorder goes on with the requests it left waiting.
    zel::ntos::CloseDevice(high);
    // No new state request is sent: recording resumes by itself. At most 3000 bytes are
    // outstanding, 375 ms at the recorder's 8000 bytes a second.
    AdvanceMs(600);
    EXPECT_EQ(kept->result->status, STATUS_SUCCESS);
    EXPECT_EQ(late->result->status, STATUS_SUCCESS);
    EXPECT_EQ(late->result->information, 1000u);
}

}  // namespace

namespace {

TEST(KernelWave, CalibrationWritesModeAndRateUnlessRecording) {
    Start();
    auto reader = Open("ZelWaveIn0", false);
    // The rate sits in the high 16 bits and the mode in bit 0. The request works on a handle that
    // was not opened for writing.
    ULONG value = (22050u << 16) | 1;
    EXPECT_EQ(Ioctl(reader, IOCTL_WAVE_CALIBRATE_AD, &value, 2, nullptr, 0).status,
              STATUS_BUFFER_TOO_SMALL);
    ASSERT_EQ(Ioctl(reader, IOCTL_WAVE_CALIBRATE_AD, &value, 4, nullptr, 0).status, STATUS_SUCCESS);
    // Just bit 0 is compared, so the test makes no claim about the other bits of the mode word.
    EXPECT_EQ(SharedWord(0, SMA_CALIBRATION_MODE) & 1, 1);
    EXPECT_EQ(SharedWord(0, SMA_CALIBRATION_RATE), 22050);
    // A second call with the bit clear shows that mode and rate are both rewritten, not merged
    // with the earlier values.
    value = (11025u << 16) | 0;
    ASSERT_EQ(Ioctl(reader, IOCTL_WAVE_CALIBRATE_AD, &value, 4, nullptr, 0).status, STATUS_SUCCESS);
    EXPECT_EQ(SharedWord(0, SMA_CALIBRATION_MODE) & 1, 0);
    EXPECT_EQ(SharedWord(0, SMA_CALIBRATION_RATE), 11025);

    auto in = Open("ZelWaveIn0", true);
    // The clock is not advanced after this, so the recording is still running when calibration is
    // tried. The variable keeps the request's buffer alive meanwhile.
    auto read = Submit(in, zel::ntos::IoKind::Read, std::vector<uint8_t>(100000));
    ASSERT_EQ(SetState(in, WAVE_DD_RECORD), STATUS_SUCCESS);
    EXPECT_EQ(Ioctl(reader, IOCTL_WAVE_CALIBRATE_AD, &value, 4, nullptr, 0).status,
              STATUS_DEVICE_BUSY);
}

}  // namespace

namespace {

TEST(KernelWave, OpeningReportsTheDeviceLineToTheMixer) {
    Start();
    auto mixer = Open("ZelMixer0", false);
    struct {
        const char* device;
        ULONG line;
    } cases[] = {{"ZelWaveOut0", 3}, {"ZelWaveIn0", 6}};  // wave in: first record source
    MIXER_DD_REQUEST_NOTIFY request{};
    std::vector<zel::ntos::DeviceFileRef> opened;
    for (const auto& c : cases) {
        MIXER_DD_REQUEST_NOTIFY answer{};
        auto [submitted, done] = RequestNotify(mixer, request, answer);
        // The wait must be registered before the device is opened, so that the open itself is what
        // answers it.
        ASSERT_EQ(submitted, STATUS_PENDING);
        opened.push_back(Open(c.device, true));
        ASSERT_EQ(done->status, STATUS_SUCCESS) << c.device;
        EXPECT_EQ(answer.Message, MIXER_DD_MSG_LINE_CHANGE) << c.device;
        EXPECT_EQ(answer.Id, c.line) << c.device;
        // Handing the answer back carries its time stamp, so the next wait starts after this
        // change and does not report it again.
        request = answer;
    }
}

}  // namespace

namespace {

TEST(KernelWave, DigitalInputChangeFallsBackToTheLineInput) {
    Start(9, "[card]\ndigital input = yes\n");
    auto mixer = Open("ZelMixer0", false);
    auto mux = [&] {
        ULONG id = 2, items[4] = {};
        EXPECT_EQ(Ioctl(mixer, IOCTL_MIX_GET_CONTROL_DATA, &id, 4, items, 16).status,
                  STATUS_SUCCESS);
        // Packs the four item flags into bits: {0, 0, 1, 0} gives 4, the digital input, and {1, 0,
        // 0, 0} gives 1, the line input.
        return items[0] | items[1] << 1 | items[2] << 2 | items[3] << 3;
    };
    ULONG spdif[4] = {0, 0, 1, 0};
    ASSERT_EQ(Write(mixer, spdif, 16, 2).status, STATUS_SUCCESS);
    ASSERT_EQ(mux(), 4u);
    auto& dsp = zel::hw::MachineHardware().card(0).dsp();
    // "Line if no DAT" off: the change leaves the selection alone.
    dsp.SetDigitalSignal(32000);
    // Gives the driver time to notice the change of signal before the selection is read.
    AdvanceMs(10);
    EXPECT_EQ(mux(), 4u);
    ULONG on = 1;
    // Control 22 switches the fallback on. The digital input is still selected here; the selection
    // moves when the signal is lost below.
    ASSERT_EQ(Write(mixer, &on, 4, 22).status, STATUS_SUCCESS);
    dsp.SetDigitalSignal(0);
    AdvanceMs(10);
    EXPECT_EQ(mux(), 1u);
    // The fallback must reach the DSP as well as the mixer's own record of the selection.
    EXPECT_EQ(dsp.settings().recordSource, zel::hw::RecordSource::Analogue);
}

}  // namespace

namespace {

// Setting the wave-out volume answers a client waiting for it to change; the wave-in device
// has no volume.
TEST(KernelWave, VolumeChangeAnswersAWaitingClient) {
    Start();
    auto out = Open("ZelWaveOut0", true);
    auto watcher = Open("ZelWaveOut0", false);
    // A volume holds its 16-bit level in the high half. This is the level a fresh card has, so
    // there is no change to report and the request stays pending.
    WAVE_DD_VOLUME known = {0x7FFF0000, 0x7FFF0000};
    auto waiting = std::make_unique<Pending>();
    waiting->buffer.resize(8);
    memcpy(waiting->buffer.data(), &known, 8);
    zel::ntos::IoRequest r;
    r.kind = zel::ntos::IoKind::DeviceControl;
    r.controlCode = IOCTL_SOUND_GET_CHANGED_VOLUME;
    // One buffer serves both ways: the known volume goes in and the answer comes back over it. It
    // must therefore live until the request completes.
    r.input = r.output = waiting->buffer.data();
    r.inputLength = r.outputLength = 8;
    auto result = waiting->result;
    ASSERT_EQ(zel::ntos::Submit(watcher, r, [result](const auto& res) { *result = res; }),
              STATUS_PENDING);
    WAVE_DD_VOLUME half = {0x40000000, 0x20000000};
    // Set through a different handle from the waiting one, so the change has to be announced
    // across clients of the device.
    ASSERT_EQ(Ioctl(out, IOCTL_WAVE_SET_VOLUME, &half, 8, nullptr, 0).status, STATUS_SUCCESS);
    EXPECT_EQ(result->status, STATUS_SUCCESS);
    EXPECT_EQ(result->information, 8u);
    WAVE_DD_VOLUME now{};
    ASSERT_EQ(Ioctl(out, IOCTL_WAVE_GET_VOLUME, nullptr, 0, &now, 8).status, STATUS_SUCCESS);
    EXPECT_EQ(now.Left, 0x40000000u);
    EXPECT_EQ(now.Right, 0x20000000u);
    auto in = Open("ZelWaveIn0", true);
    EXPECT_EQ(Ioctl(in, IOCTL_WAVE_SET_VOLUME, &half, 8, nullptr, 0).status, STATUS_NOT_SUPPORTED);
}

}  // namespace

namespace {

// The recording sources that "Wave Mux" selects, heard through the line and microphone
// inputs. Each case starts with both selected, so that switching a source off must reach the
// DSP. The default levels are LinToLog[0x7FFF >> 8] - (255 - (90 + 955) / 5) = 231 - 46 = 185
// for both inputs; the line carries +64 and the microphone -32 (8-bit samples), so the line
// records as 64 * 185 / 255 = 46 and the microphone as -32 * 185 / 255 = -23.
struct SourceCase {
    const char* name;
    // Must hold exactly three items, because the test writes 12 bytes straight from this vector.
    std::vector<ULONG> mux;  // Wave Mux items: CD/Line Input, Mic Input, Digital Synth
    // An unsigned 8-bit sample with silence at 0x80; both inputs together give 128 + 46 - 23 =
    // 151.
    uint8_t recorded;
};
// Found by GoogleTest through its name and signature; failures then show the case name instead of
// the raw bytes of the struct.
void PrintTo(const SourceCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordSources : public testing::TestWithParam<SourceCase> {};

TEST_P(RecordSources, OnlyTheSelectedInputsAreRecorded) {
    Start();
    auto mixer = Open("ZelMixer0", false);
    const ULONG both[3] = {1, 1, 0};
    ASSERT_EQ(Write(mixer, both, sizeof both, 2).status, STATUS_SUCCESS);
    ASSERT_EQ(Write(mixer, GetParam().mux.data(), 12, 2).status, STATUS_SUCCESS);

    auto& dsp = zel::hw::MachineHardware().card(0).dsp();
    // 0xC0 is 0x80 + 64 and 0x60 is 0x80 - 32. The opposite signs and different sizes make each
    // mix of inputs give its own value. 2000 samples last 250 ms, twice what the read needs.
    dsp.FeedAnalogueInput(zel::hw::AnalogueInput::Line, std::vector<uint8_t>(2000, 0xC0));
    dsp.FeedAnalogueInput(zel::hw::AnalogueInput::Microphone, std::vector<uint8_t>(2000, 0x60));
    auto in = Open("ZelWaveIn0", true);
    ASSERT_EQ(SetFormat(in, Pcm(8000, 8, 1)), STATUS_SUCCESS);  // jobs of 1,000 bytes
    auto read = Submit(in, zel::ntos::IoKind::Read, std::vector<uint8_t>(1000));
    ASSERT_EQ(SetState(in, WAVE_DD_RECORD), STATUS_SUCCESS);
    AdvanceMs(300);
    ASSERT_EQ(read->result->status, STATUS_SUCCESS);
    // The inputs are constant, so one wrong byte anywhere, even at the start, means that a level
    // or source was applied late.
    EXPECT_EQ(read->buffer, std::vector<uint8_t>(1000, GetParam().recorded));
}

INSTANTIATE_TEST_SUITE_P(Table, RecordSources,
                         testing::Values(SourceCase{"LineOnly", {1, 0, 0}, 0x80 + 46},
                                         SourceCase{"MicOnly", {0, 1, 0}, 0x80 - 23},
                                         SourceCase{"Both", {1, 1, 0}, 0x80 + 46 - 23}),
                         [](const testing::TestParamInfo<SourceCase>& i) {
                             // GoogleTest requires these names to be unique and made of letters,
                             // digits and underscores.
                             return std::string(i.param.name);
                         });

}  // namespace
