// Recording on the simulated card: the capture filter on the tessvox wave-in device delivers
// the bytes fed to the card's analogue input, up to its stop position.
#include <gtest/gtest.h>

#include "chain.h"
#include "regserver.h"
#include "streamtest.h"
#include "vcapture.h"

using namespace zelspy;

namespace {

// Runs a recording through the simulated card instead of the null driver. The card is started and
// its analogue source loaded with a pattern before the filter is created; the graph then links the
// capture pin straight to a spy sink and runs until its first event, which must be completion.
// What the sink gathered is compared with the start of the feed, so a lost, repeated or altered
// byte fails the test.
TEST(CardRecordChain, TheCaptureFilterDeliversTheAdcFeed) {
    chain::Start();
    zeltest::ComScope com;
    std::vector<uint8_t> fed(16384);
    for (size_t i = 0; i < fed.size(); i++) fed[i] = uint8_t(i * 13 + i / 97);
    chain::Dsp().FeedRecordSource(zel::hw::RecordSource::Analogue, fed);

    IGraphBuilder* graph = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IGraphBuilder, reinterpret_cast<void**>(&graph)));
    IBaseFilter* capture = nullptr;
    ASSERT_EQ(S_OK, streamtest::CreateFromLibrary("qwavecapture.ax", CLSID_QuorvelAudioCapture,
                                                  IID_IBaseFilter, &capture));
    graph->AddFilter(capture, u"capture");
    IVCaptureConfig* config = nullptr;
    capture->QueryInterface(IID_IVCaptureConfig, reinterpret_cast<void**>(&config));
    ASSERT_EQ(S_OK, config->SetBuffers(4, 1));
    CallLog log;
    auto* sink = new SpySink(&log, {});
    graph->AddFilter(sink, u"sink");
    ASSERT_EQ(S_OK, graph->ConnectDirect(streamtest::PinOf(capture, 0), sink->GetPin(0), nullptr));
    IMediaSeeking* seeking = nullptr;
    capture->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
    // The format is left at its default of 4 bytes a frame, so the stop position is 3072 frames,
    // or 12,288 bytes. The feed holds 16,384, one 4 KB buffer more than the stream may deliver.
    LONGLONG first = 0, last = 3 * 4096 / 4;
    ASSERT_EQ(S_OK, seeking->SetPositions(&first, AM_SEEKING_AbsolutePositioning, &last,
                                          AM_SEEKING_AbsolutePositioning));
    EXPECT_EQ(EC_COMPLETE, RunToFirstEvent(graph));
    EXPECT_EQ(std::vector<BYTE>(fed.begin(), fed.begin() + 3 * 4096), sink->Bytes());
    for (IUnknown* u : std::initializer_list<IUnknown*>{seeking, config, capture, graph})
        u->Release();
}

}  // namespace
