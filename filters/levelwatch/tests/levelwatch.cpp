// The level meter in a graph on a clock the test sets: samples pass unchanged, each channel's
// level is looked up by stream time in a ring of ten seconds of windows, and the state rules.
#include <gtest/gtest.h>

#include <cmath>

#include "vlevel.h"
#include "streamtest.h"
#include "regserver.h"

using namespace zelspy;

namespace {

const std::pair<LONG, LONG> kSilent{0, 0};

// A reference clock whose time the test sets; every advise fires at once, so renderers never
// wait for it.
class TestClock : public CUnknown, public IReferenceClock {
  public:
    TestClock() : CUnknown(TEXT("Test clock"), nullptr) {}
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IReferenceClock) return GetInterface(static_cast<IReferenceClock*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    STDMETHODIMP GetTime(REFERENCE_TIME* time) override {
        *time = now;
        return S_OK;
    }
    STDMETHODIMP AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT event, DWORD_PTR* cookie) override {
        SetEvent(reinterpret_cast<HANDLE>(event));
        *cookie = 1;
        return S_OK;
    }
    STDMETHODIMP AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE semaphore,
                                DWORD_PTR* cookie) override {
        ReleaseSemaphore(reinterpret_cast<HANDLE>(semaphore), 1, nullptr);
        *cookie = 2;
        return S_OK;
    }
    STDMETHODIMP Unadvise(DWORD_PTR) override { return S_OK; }
    REFERENCE_TIME now = 5000000;
};

class LevelMeter : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, com.result());
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, reinterpret_cast<void**>(&graph)));
        ASSERT_EQ(S_OK, streamtest::CreateFromLibrary("qlevelwatch.ax", CLSID_VolumeWatch,
                                                      IID_IBaseFilter, &meter));
        graph->AddFilter(meter, u"meter");
        meter->QueryInterface(IID_IVLevelMeter, reinterpret_cast<void**>(&levels));
        clock->AddRef();
        IMediaFilter* mf = nullptr;
        graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
        mf->SetSyncSource(clock);
        mf->Release();
    }
    void TearDown() override {
        IMediaControl* control = nullptr;
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        control->Stop();
        control->Release();
        levels->Release();
        meter->Release();
        graph->Release();
        clock->Release();
    }
    // Source → meter → sink with the given buffers; the sink.
    SpySink* Build(const CMediaType& type, std::vector<std::vector<BYTE>> buffers) {
        auto* source = new SpySource(&log, type, std::move(buffers));
        graph->AddFilter(source, u"source");
        auto* sink = new SpySink(&log, {});
        graph->AddFilter(sink, u"sink");
        EXPECT_EQ(S_OK, graph->ConnectDirect(source->GetPin(0), streamtest::PinOf(meter, 0), nullptr));
        EXPECT_EQ(S_OK, graph->ConnectDirect(streamtest::PinOf(meter, 1), sink->GetPin(0), nullptr));
        return sink;
    }
    std::pair<LONG, LONG> Levels() {
        LONG l = -1, r = -1;
        levels->GetLeftLevel(&l);
        levels->GetRightLevel(&r);
        return {l, r};
    }

    zeltest::ComScope com;
    CallLog log;
    TestClock* clock = new TestClock;
    IGraphBuilder* graph = nullptr;
    IBaseFilter* meter = nullptr;
    IVLevelMeter* levels = nullptr;
};

TEST_F(LevelMeter, PassesSamplesUnchangedAndGivesEachChannelsLevel) {
    struct Case {
        const char* name;
        WORD bits, channels;
        std::vector<BYTE> frame;  // repeated through the stream
        LONG left, right;
    } cases[] = {
        {"16-bit stereo", 16, 2, {0x20, 0x4E, 0, 0}, 20000, 0},  // right silent
        {"16-bit mono", 16, 1, {0xE0, 0xB1}, 20000, 0},           // -20000
        {"8-bit full negative", 8, 2, {0, 128}, 32767, 0},        // 32768 stored as 32767
        {"8-bit mono", 8, 1, {255}, 32512, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        clock = new TestClock;
        SetUp();
        std::vector<BYTE> bytes;
        for (int i = 0; i < 8000; i++) bytes.insert(bytes.end(), c.frame.begin(), c.frame.end());
        SpySink* sink = Build(AudioType(8000, c.bits, c.channels), {bytes});
        EXPECT_EQ(kSilent, Levels());  // nothing written yet
        ASSERT_EQ(S_OK, levels->SetInterval(50));
        // Run, and read before stopping at a time well past the stream's end.
        IMediaControl* control = nullptr;
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        IMediaEvent* events = nullptr;
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        long code = 0;
        LONG_PTR p1, p2;
        ASSERT_EQ(S_OK, events->GetEvent(&code, &p1, &p2, INFINITE));
        EXPECT_EQ(EC_COMPLETE, code);
        EXPECT_EQ(bytes, sink->Bytes());
        EXPECT_EQ(E_UNEXPECTED, levels->SetInterval(33));
        clock->now += 50000000;
        EXPECT_EQ(std::make_pair(c.left, c.right), Levels());
        control->Stop();
        EXPECT_EQ(kSilent, Levels());
        events->Release();
        control->Release();
    }
}

TEST_F(LevelMeter, LooksLevelsUpByStreamTimeInTenSecondsOfWindows) {
    // 44,100 Hz, 33 ms: windows of 1,455 frames, a ring of 300 entries. Window j holds the
    // constant amplitude 100 + 50 j on the left, so its entry is exactly that.
    const int windows = 363;
    std::vector<int16_t> samples;
    for (int j = 0; j < windows; j++)
        for (int f = 0; f < 1455; f++) {
            samples.push_back(int16_t(f % 2 ? 100 + 50 * j : -(100 + 50 * j)));
            samples.push_back(0);
        }
    std::vector<BYTE> bytes(samples.size() * 2);
    memcpy(bytes.data(), samples.data(), bytes.size());
    Build(AudioType(44100, 16, 2), {bytes});
    ASSERT_EQ(S_OK, levels->SetInterval(33));
    IMediaControl* control = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    IMediaEvent* events = nullptr;
    graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
    const REFERENCE_TIME start = clock->now;
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    long code = 0;
    LONG_PTR p1, p2;
    ASSERT_EQ(S_OK, events->GetEvent(&code, &p1, &p2, INFINITE));
    ASSERT_EQ(EC_COMPLETE, code);
    // Entry k of the ring: the last window written there.
    auto entry = [&](int k) {
        int w = k % 300;
        while (w + 300 < windows) w += 300;
        return 100.0 + 50.0 * w;
    };
    for (int ms : {5000, 9000, 11000, 11950}) {
        SCOPED_TRACE(ms);
        clock->now = start + REFERENCE_TIME(ms) * 10000;
        // The ring has wrapped: position c lands on entry c mod 300 and its successor.
        double c = ms * 44100.0 / (1455.0 * 1000.0);
        int i = int(c);
        double f = c - i, expected = entry(i % 300) * (1 - f) + entry((i + 1) % 300) * f + 0.5;
        EXPECT_EQ(LONG(expected), Levels().first);
        EXPECT_EQ(0, Levels().second);
    }
    control->Stop();
    events->Release();
    control->Release();
}

TEST_F(LevelMeter, RefusesWhatItCannotMeasure) {
    EXPECT_EQ(E_INVALIDARG, levels->SetInterval(0));
    EXPECT_EQ(E_INVALIDARG, levels->SetInterval(-5));
    EXPECT_EQ(S_OK, levels->SetInterval(1));  // before any format: one-frame windows
    CMediaType alaw = AudioType(8000, 8, 1);
    reinterpret_cast<WAVEFORMATEX*>(alaw.Format())->wFormatTag = WAVE_FORMAT_ALAW;
    auto* source = new SpySource(&log, alaw, {std::vector<BYTE>(100)});
    graph->AddFilter(source, u"source");
    EXPECT_TRUE(FAILED(graph->ConnectDirect(source->GetPin(0), streamtest::PinOf(meter, 0), nullptr)));
    // Without a clock the stream cannot start and the levels read 0.
    IMediaFilter* mf = nullptr;
    graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
    mf->SetSyncSource(nullptr);
    mf->Release();
    EXPECT_EQ(kSilent, Levels());
}

}  // namespace
