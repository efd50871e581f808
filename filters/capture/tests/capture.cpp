// The capture filter on the null wave-in device: the bytes fed to the device come out of the
// pin in every format, a capture buffer larger than a sample is split without loss, the stream
// ends at its stop position, and the settings and connections it refuses.
#include <gtest/gtest.h>

#include "../../../platform/winmm/nulldrv/mmnull.h"
#include "regserver.h"
#include "streamtest.h"
#include "vcapture.h"

using namespace zelspy;

namespace {

// "rate/bits/channels" of a type.
std::string Text(const CMediaType& mt) {
    return FormatText(&mt);
}

// Gives each test its own graph with a fresh capture filter in it, not yet connected, so settings
// can be made before Connect. SetUp registers the null driver before it creates the filter, and
// TearDown stops the graph before it lets go of the interfaces.
class Capture : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(NullDrvRegister(u"wave", u"mmnull.dll"));
        ASSERT_EQ(S_OK, com.result());
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, reinterpret_cast<void**>(&graph)));
        ASSERT_EQ(S_OK, streamtest::CreateFromLibrary("qwavecapture.ax", CLSID_QuorvelAudioCapture,
                                                      IID_IBaseFilter, &capture));
        graph->AddFilter(capture, u"capture");
        capture->QueryInterface(IID_IVCaptureConfig, reinterpret_cast<void**>(&config));
        capture->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
    }
    void TearDown() override {
        IMediaControl* control = nullptr;
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        control->Stop();
        control->Release();
        for (IUnknown* u : std::initializer_list<IUnknown*>{seeking, config, capture, graph})
            if (u) u->Release();
    }
    // ConnectDirect puts no converter between the pins, so the sink sees exactly what the capture
    // pin delivers. The graph keeps the sink alive: the returned pointer is good only until
    // TearDown.
    SpySink* Connect() {
        auto* sink = new SpySink(&log, {});
        graph->AddFilter(sink, u"sink");
        EXPECT_EQ(S_OK,
                  graph->ConnectDirect(streamtest::PinOf(capture, 0), sink->GetPin(0), nullptr));
        return sink;
    }
    static void Feed(const std::vector<BYTE>& bytes) {
        auto feed = NullDrvFunction<NULLDRV_FEEDINPUT>("mmnull.dll", "NullDrvFeedInput");
        ASSERT_NE(nullptr, feed);
        feed(NULLDRV_WAVEIN, 0, bytes.data(), DWORD(bytes.size()));
    }
    // Captures `frames` frames of fed bytes (the device is fed a little more) to the end.
    std::vector<BYTE> CaptureFrames(SpySink* sink, LONGLONG frames, const std::vector<BYTE>& fed) {
        LONGLONG first = 0;
        // Positions are counted in frames, not bytes or time units, so the frame count serves
        // directly as the stop position.
        EXPECT_EQ(S_OK, seeking->SetPositions(&first, AM_SEEKING_AbsolutePositioning, &frames,
                                              AM_SEEKING_AbsolutePositioning));
        IMediaControl* control = nullptr;
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        IMediaEvent* events = nullptr;
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
        // Run may answer S_FALSE while the graph is still changing state, which is no failure
        // here.
        EXPECT_TRUE(SUCCEEDED(control->Run()));
        Feed(fed);
        long code = 0;
        LONG_PTR p1, p2;
        EXPECT_EQ(S_OK, events->GetEvent(&code, &p1, &p2, INFINITE));
        EXPECT_EQ(EC_COMPLETE, code);
        // Stopping first ends the streaming, so nothing is still being added when the sink's bytes
        // are read.
        control->Stop();
        events->Release();
        control->Release();
        return sink->Bytes();
    }
    // The factor 31 alone would repeat every 256 bytes; the i / 251 term shifts each repeat. Byte
    // 0 is 0, byte 256 is 1 and byte 4096 is 16, so a lost, doubled or swapped capture buffer
    // shows up in the comparison.
    static std::vector<BYTE> Pattern(size_t n) {
        std::vector<BYTE> b(n);
        for (size_t i = 0; i < n; i++) b[i] = BYTE(i * 31 + i / 251);
        return b;
    }

    zeltest::ComScope com;
    CallLog log;
    IGraphBuilder* graph = nullptr;
    IBaseFilter* capture = nullptr;
    IVCaptureConfig* config = nullptr;
    IMediaSeeking* seeking = nullptr;
};

TEST_F(Capture, DeliversTheBytesTheDeviceRecordsInEachFormat) {
    struct Case {
        DWORD rate;
        WORD bits, channels;
    } cases[] = {{11025, 8, 1}, {8000, 8, 2}, {22050, 16, 1}, {44100, 16, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate * 100 + c.bits + c.channels);
        // The old filter has to be gone before SetUp creates the next, because a second one beside
        // it is refused. This also drops the set that the fixture made before the first case.
        TearDown();
        SetUp();
        WORD block = WORD(c.bits / 8 * c.channels);
        WAVEFORMATEX wfx = {WAVE_FORMAT_PCM, c.channels, c.rate, c.rate * block, block, c.bits, 0};
        ASSERT_EQ(S_OK, config->SetFormat(&wfx));
        ASSERT_EQ(S_OK, config->SetBuffers(4, 1));
        SpySink* sink = Connect();
        EXPECT_EQ(Text(AudioType(c.rate, c.bits, c.channels)), Text(sink->Connected()));
        // Five 4 KB buffers' worth, whatever the frame size: 5120 frames at 4 bytes a frame, 20480
        // at 1. Seven are fed, so the stream must end through its stop position and not for want
        // of data.
        const LONGLONG frames = 5 * 4096 / block;
        auto fed = Pattern(7 * 4096);
        auto got = CaptureFrames(sink, frames, fed);
        EXPECT_EQ(std::vector<BYTE>(fed.begin(), fed.begin() + frames * block), got);
        LONGLONG position = 0;
        seeking->GetCurrentPosition(&position);
        // The position after the run, also in frames, has to stand at the stop position.
        EXPECT_EQ(frames, position);
    }
}

TEST_F(Capture, SplitsALargeCaptureBufferOverSamplesWithoutLoss) {
    // The defaults: 44,100 Hz stereo 16-bit, 32 KB capture buffers, samples of 8,824 bytes.
    LONG kilobytes = 0, seconds = 0;
    config->GetBuffers(&kilobytes, &seconds);
    EXPECT_EQ(32, kilobytes);
    EXPECT_EQ(4, seconds);
    SpySink* sink = Connect();
    auto fed = Pattern(4 * 32768);
    // 3 * 8192 frames of 4 bytes are three whole 32 KB buffers; the fourth one fed lies beyond the
    // stop position. Each buffer needs at least four samples, since three hold only 26,472 bytes.
    auto got = CaptureFrames(sink, 3 * 8192, fed);
    EXPECT_EQ(std::vector<BYTE>(fed.begin(), fed.begin() + 3 * 32768), got);
    for (const Received& r : sink->Samples()) {
        EXPECT_LE(r.bytes.size(), 8824u);
        // A multiple of 4 means that no stereo frame is cut in two between samples.
        EXPECT_EQ(0u, r.bytes.size() % 4);
    }
}

// The expected count is the bytes of the given seconds divided by the buffer size, rounded down,
// but two for zero seconds. At 176,400 bytes a second, 4 seconds are 705,600 bytes: 21 buffers of
// 32,768 or 172 of 4,096.
TEST_F(Capture, QueuesAsManyCaptureBuffersAsTheirSecondsHold) {
    struct Case {
        LONG kilobytes, seconds;
        DWORD buffers;
    } cases[] = {{32, 4, 21}, {4, 4, 172}, {2, 0, 2}};  // 44,100 Hz stereo 16-bit
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kilobytes);
        TearDown();
        SetUp();
        ASSERT_EQ(S_OK, config->SetBuffers(c.kilobytes, c.seconds));
        Connect();
        auto prepared = NullDrvFunction<NULLDRV_PREPARECOUNT>("mmnull.dll", "NullDrvPrepareCount");
        ASSERT_NE(nullptr, prepared);
        // The driver's count is read before and after, so buffers prepared in earlier cases do not
        // matter. Pausing is enough to have them prepared.
        DWORD before = prepared();
        IMediaControl* control = nullptr;
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        ASSERT_TRUE(SUCCEEDED(control->Pause()));
        EXPECT_EQ(c.buffers, prepared() - before);
        control->Stop();
        control->Release();
    }
}

TEST_F(Capture, RefusesBadSettingsAndKeepsTheFormatItHas) {
    EXPECT_EQ(E_INVALIDARG, config->SetFormat(nullptr));
    // These calls pin down both ends of the buffer size: 0, 1025 and negative kilobytes are
    // refused, while 1024 is taken, even with zero seconds.
    EXPECT_EQ(E_INVALIDARG, config->SetBuffers(0, 4));
    EXPECT_EQ(E_INVALIDARG, config->SetBuffers(1025, 4));
    EXPECT_EQ(E_INVALIDARG, config->SetBuffers(-4, 4));
    EXPECT_EQ(S_OK, config->SetBuffers(1024, 0));
    // A compressed format keeps its extra bytes.
    BYTE adpcm[22] = {};
    auto* wfx = reinterpret_cast<WAVEFORMATEX*>(adpcm);
    *wfx = {0x11, 1, 8000, 4055, 256, 4, 2};
    adpcm[18] = 0xF9;
    adpcm[19] = 0x01;
    EXPECT_EQ(S_OK, config->SetFormat(wfx));
    LONG size = 0;
    config->GetFormatSize(&size);
    // The 18 bytes of WAVEFORMATEX plus the 2 that cbSize announces, not the 22 of the test's
    // array.
    EXPECT_EQ(20, size);
    // A PCM format the device refuses is refused, and the format stays.
    waveInGetNumDevs();
    NullDrvFunction<NULLDRV_SETFAULTS>("mmnull.dll", "NullDrvSetFaults")(NULLDRV_WAVEIN, 0,
                                                                         NULLDRV_FAIL_FORMAT);
    WAVEFORMATEX pcm = {WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
    EXPECT_EQ(E_FAIL, config->SetFormat(&pcm));
    // Starting from zeros, the block can match only if GetFormat really fills in the earlier
    // format, extra bytes included.
    BYTE kept[22] = {};
    config->GetFormat(reinterpret_cast<WAVEFORMATEX*>(kept));
    EXPECT_EQ(0, memcmp(adpcm, kept, 20));
    // One capture filter at a time.
    IBaseFilter* second = nullptr;
    // The fixture's own filter is still alive at this point, which is what makes the second
    // creation fail.
    EXPECT_EQ(E_UNEXPECTED,
              streamtest::CreateFromLibrary("qwavecapture.ax", CLSID_QuorvelAudioCapture,
                                            IID_IBaseFilter, &second));
}

TEST_F(Capture, ChangingTheFormatReconnectsThePin) {
    SpySink* sink = Connect();
    WAVEFORMATEX same = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    EXPECT_EQ(S_OK, config->SetFormat(&same));
    WAVEFORMATEX mono = {WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    EXPECT_EQ(S_OK, config->SetFormat(&mono));
    // The test never connects again itself, so the mono type at the sink can only come from
    // SetFormat renewing the connection.
    EXPECT_EQ(Text(AudioType(22050, 16, 1)), Text(sink->Connected()));
}

// A plain TEST, because the Capture fixture would register the null driver and so supply a device.
TEST(CaptureWithoutDevice, NamesItsPinAndRefusesToConnect) {
    zeltest::ComScope com;
    IBaseFilter* capture = nullptr;
    ASSERT_EQ(S_OK, streamtest::CreateFromLibrary("qwavecapture.ax", CLSID_QuorvelAudioCapture,
                                                  IID_IBaseFilter, &capture));
    IPin* pin = streamtest::PinOf(capture, 0);
    PIN_INFO info{};
    pin->QueryPinInfo(&info);
    // QueryPinInfo hands out a reference to the filter, which the caller has to release.
    if (info.pFilter) info.pFilter->Release();
    EXPECT_EQ(std::u16string(u"No device\n"), std::u16string(info.achName));
    CallLog log;
    auto* sink = new SpySink(&log, {});
    // No graph owns this sink, so the test holds a reference itself across the failed connection.
    sink->AddRef();
    EXPECT_EQ(E_NO_WAVE_IN_DEVICE, pin->Connect(sink->GetPin(0), nullptr));
    sink->Release();
    capture->Release();
}

}  // namespace
