// The blocking renderer on the null wave-out device: the bytes it plays, the end of the stream
// after the device returned every buffer, stopping while the writer waits, device errors
// reported once, and the connections it refuses.
#include <gtest/gtest.h>

#include "../../../platform/winmm/nulldrv/mmnull.h"
#include "blockrender.h"
#include "streamtest.h"
#include "regserver.h"

using namespace zelspy;

namespace {

// Each test builds a filter graph around the renderer, with a null wave device standing in for the
// hardware. Source connects a filter that sends known bytes and adds the same bytes to the
// expected output; the test then runs, pauses or stops the graph and compares events or the bytes
// the device took. Source therefore comes before the graph starts, and faults are set before the
// step that should meet them.
class BlockingRenderer : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(NullDrvRegister(u"wave", u"mmnull.dll"));
        ASSERT_EQ(S_OK, com.result());
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, reinterpret_cast<void**>(&graph)));
        ASSERT_EQ(S_OK, streamtest::CreateFromLibrary("qblockrender.ax",
                                                      CLSID_QuorvelBlockingRenderer,
                                                      IID_IBaseFilter, &renderer));
        graph->AddFilter(renderer, u"renderer");
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
        renderer->QueryInterface(IID_IVRendererOptions, reinterpret_cast<void**>(&options));
    }
    void TearDown() override {
        // Streaming ends before the references go. TearDown also runs after a failed SetUp, so
        // pointers may still be null here.
        if (control) control->Stop();
        for (IUnknown* u :
             std::initializer_list<IUnknown*>{options, events, control, renderer, graph})
            if (u) u->Release();
    }
    // A source of `count` buffers of `size` bytes, 22,050 Hz 16-bit stereo, connected.
    SpySource* Source(int count, size_t size, HRESULT expected = S_OK) {
        std::vector<std::vector<BYTE>> buffers;
        for (int i = 0; i < count; i++) {
            std::vector<BYTE> b(size);
            // The value depends on position and buffer, modulo 256: buffer 0 starts 0, 7, 14 and
            // buffer 1 starts 13, 20, 27. Lost, repeated or swapped data therefore shows up in the
            // comparison.
            for (size_t k = 0; k < size; k++) b[k] = BYTE(k * 7 + size_t(i) * 13);
            all.insert(all.end(), b.begin(), b.end());
            buffers.push_back(b);
        }
        auto* source = new SpySource(&log, AudioType(22050, 16, 2), buffers);
        graph->AddFilter(source, u"source");
        HRESULT hr =
            graph->ConnectDirect(source->GetPin(0), streamtest::PinOf(renderer, 0), nullptr);
        // Only success or failure is compared, so passing E_FAIL accepts any failure code.
        EXPECT_EQ(SUCCEEDED(expected), SUCCEEDED(hr)) << std::hex << hr;
        return source;
    }
    std::vector<BYTE> Played() {
        auto take = NullDrvFunction<NULLDRV_TAKEOUTPUT>("mmnull.dll", "NullDrvTakeOutput");
        // The 1,000 spare bytes let surplus output appear as a longer vector and fail the
        // comparison, instead of being cut off at the expected length.
        std::vector<BYTE> played(all.size() + 1000);
        played.resize(take ? take(NULLDRV_WAVEOUT, 0, played.data(), DWORD(played.size())) : 0);
        return played;
    }
    void SetFaults(DWORD faults) {
        waveOutGetNumDevs();  // loads the driver
        auto set = NullDrvFunction<NULLDRV_SETFAULTS>("mmnull.dll", "NullDrvSetFaults");
        ASSERT_NE(nullptr, set);
        set(NULLDRV_WAVEOUT, 0, faults);
    }

    zeltest::ComScope com;
    CallLog log;
    IGraphBuilder* graph = nullptr;
    IBaseFilter* renderer = nullptr;
    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;
    IVRendererOptions* options = nullptr;
    std::vector<BYTE> all;
};

TEST_F(BlockingRenderer, PlaysEveryByteAndCompletesOnlyAfterTheDeviceReturnedEveryBuffer) {
    // Samples longer than the default device buffers are split over several of them.
    Source(5, 20000);
    ASSERT_EQ(S_OK, control->Run());
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // The first event must already be the completion, so an error reported earlier fails the test.
    // Nothing waits between this event and reading the output: a completion sent while the device
    // still held data would leave the played bytes short.
    ASSERT_EQ(S_OK, events->GetEvent(&code, &p1, &p2, INFINITE));
    EXPECT_EQ(EC_COMPLETE, code);
    EXPECT_EQ(all, Played());  // everything played by the time the stream completed
}

TEST_F(BlockingRenderer, StreamingDuringPauseQueuesTheDeviceAndStopWakesTheWaitingWriter) {
    ASSERT_EQ(S_OK, options->put_StreamDuringPause(1));
    // Six buffers against the renderer's two leave the writer with samples it cannot place while
    // the device is paused.
    Source(6, 8192);
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    OAFilterState state = 0;
    // The infinite timeout waits for the pause to finish; S_OK means the graph is no longer in
    // transition.
    EXPECT_EQ(S_OK, control->GetState(INFINITE, &state));
    EXPECT_EQ(State_Paused, state);
    // The paused device holds two buffers; the writer waits for a third. Stop must not hang.
    EXPECT_EQ(S_OK, control->Stop());
    // The queued data was never started, so stopping must discard it rather than play it.
    EXPECT_TRUE(Played().empty());
    // And the graph runs again from the start.
    all.clear();
    EXPECT_EQ(EC_COMPLETE, RunToFirstEvent(graph));
}

TEST_F(BlockingRenderer, StopWhilePlayingResetsTheDevice) {
    // These are 409,600 bytes, about 4.6 seconds at 88,200 bytes a second, so a Stop right after
    // Run comes long before the natural end. Repeating it shows that the device can be started
    // again after each stop.
    Source(50, 8192);
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        EXPECT_EQ(S_OK, control->Stop());
    }
}

TEST_F(BlockingRenderer, ReportsADeviceWriteErrorOnceAndStopsTheStream) {
    Source(5, 8192);
    // The fault is set once the connection stands, so it is a write during streaming that fails.
    SetFaults(NULLDRV_FAIL_WRITE);
    ASSERT_EQ(S_OK, control->Run());
    auto seen = DrainEvents(events, INFINITE);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(EC_OLE_EVENT, seen[0].code);
    // For this event the first parameter points to the message text, so it is checked for null
    // before being read as a string.
    ASSERT_NE(0, seen[0].p1);
    EXPECT_FALSE(std::u16string(reinterpret_cast<const char16_t*>(seen[0].p1)).empty());
    int reports = 0, completes = 0;
    for (auto& e : seen) {
        reports += e.code == EC_OLE_EVENT;
        completes += e.code == EC_COMPLETE;
    }
    // Five samples were on offer, so a report for each failed write would count up to five.
    EXPECT_EQ(1, reports);
    EXPECT_EQ(0, completes);  // the failed write stopped the stream
}

TEST_F(BlockingRenderer, RefusesFormatsTheDeviceRefuses) {
    // The fault comes before the source here because the refusal is expected while connecting.
    SetFaults(NULLDRV_FAIL_FORMAT);
    Source(1, 100, E_FAIL);
}

// This test stays outside the fixture because the fixture's SetUp registers a wave device.
TEST(BlockingRendererWithoutDevice, RefusesToConnect) {
    zeltest::ComScope com;
    CallLog log;
    IBaseFilter* renderer = nullptr;
    ASSERT_EQ(S_OK, streamtest::CreateFromLibrary("qblockrender.ax", CLSID_QuorvelBlockingRenderer,
                                                  IID_IBaseFilter, &renderer));
    IGraphBuilder* graph = nullptr;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     reinterpret_cast<void**>(&graph));
    graph->AddFilter(renderer, u"renderer");
    auto* source = new SpySource(&log, AudioType(22050, 16, 2), {std::vector<BYTE>(400)});
    graph->AddFilter(source, u"source");
    // The exact code matters here, since it tells a missing device apart from a refused format.
    EXPECT_EQ(E_NO_WAVE_OUT_DEVICE,
              graph->ConnectDirect(source->GetPin(0), streamtest::PinOf(renderer, 0), nullptr));
    renderer->Release();
    graph->Release();
}

}  // namespace
