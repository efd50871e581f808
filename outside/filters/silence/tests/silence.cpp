// The Silence Generator registered and created by CLSID, connected to a spy sink that offers
// one PCM type: the type it takes, the frames it sends for the graph's positions, the mode call.
#include <gtest/gtest.h>

#include <algorithm>

#include "graphspy.h"
#include "regserver.h"
#include "vsilence.h"

using namespace zelspy;

namespace {

// Drives the filter in a real graph and checks what a spy sink receives from it. SetUp builds a
// graph holding only the filter; Run adds a sink that takes one type, connects the two, sets the
// frame range and runs until the first event. The sink then holds the agreed type and the bytes,
// which the first test compares with each case. The second test never runs the graph: it checks
// only that a type and a backward range are refused.
class Silence : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, com.result());
        ASSERT_EQ(S_OK, zeltest::RegisterServer("silence.ax"));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, reinterpret_cast<void**>(&graph)));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SilenceGenerator, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IBaseFilter, reinterpret_cast<void**>(&silence)));
        ASSERT_EQ(S_OK, graph->AddFilter(silence, u"silence"));
    }
    void TearDown() override {
        // The checks matter when SetUp stops at a failed assertion, or when a test makes no sink.
        if (graph) graph->Release();
        if (silence) silence->Release();
        if (sink) sink->Release();
    }

    // Connects to a sink taking only `type`, sets positions first..last, runs to the end.
    void Run(const CMediaType& type, LONGLONG first, LONGLONG last) {
        sink = new SpySink(&log, {type});
        // The test's own reference, released in TearDown, lets the sink be read after the run.
        sink->AddRef();
        ASSERT_EQ(S_OK, graph->AddFilter(sink, u"sink"));
        IEnumPins* pins = nullptr;
        IPin* out = nullptr;
        ASSERT_EQ(S_OK, silence->EnumPins(&pins));
        ASSERT_EQ(S_OK, pins->Next(1, &out, nullptr));
        pins->Release();
        ASSERT_EQ(S_OK, graph->ConnectDirect(out, sink->GetPin(0), nullptr));
        out->Release();
        // This comes after the connection because the graph manager hands seeks to the renderer,
        // which passes them upstream through its connected pin.
        ASSERT_EQ(S_OK, SetSamplePositions(graph, first, last));
        // The call the wave editor makes before each run: the fourth method, with 4.
        ISilenceOptions* options = nullptr;
        ASSERT_EQ(S_OK,
                  silence->QueryInterface(IID_ISilenceOptions, reinterpret_cast<void**>(&options)));
        EXPECT_EQ(S_OK, options->SetMode(4));
        options->Release();
        EXPECT_EQ(EC_COMPLETE, RunToFirstEvent(graph));
    }

    zeltest::ComScope com;
    IGraphBuilder* graph = nullptr;
    IBaseFilter* silence = nullptr;
    SpySink* sink = nullptr;
    CallLog log;
};

TEST_F(Silence, SendsLastMinusFirstFramesInTheSinksFormat) {
    struct Case {
        WORD bits, channels;
        LONGLONG first, last;
        BYTE value;
    };
    // The byte counts are 10000 * 1 * 8 / 8 = 10000, then 4097 * 2 * 16 / 8 = 16388, then 0 for
    // the empty range. Silence is 0x80 in unsigned 8-bit PCM and 0 in signed 16-bit.
    for (Case c : {Case{8, 1, 100, 10100, 0x80}, Case{16, 2, 0, 4097, 0}, Case{16, 1, 50, 50, 0}}) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.first << ".." << c.last);
        // The framework has already called SetUp once, so each case first drops the previous
        // objects. Clearing the pointers keeps a SetUp that fails halfway from leaving old ones to
        // be released twice.
        TearDown();
        graph = nullptr, silence = nullptr, sink = nullptr;
        SetUp();
        Run(AudioType(11025, c.bits, c.channels), c.first, c.last);
        AM_MEDIA_TYPE mt{};
        ASSERT_EQ(S_OK, sink->GetPin(0)->ConnectionMediaType(&mt));
        EXPECT_EQ(FormatText(&mt), std::to_string(11025) + "/" + std::to_string(c.bits) + "/" +
                                       std::to_string(c.channels));
        // ConnectionMediaType allocates the format block for its caller.
        FreeMediaType(mt);
        auto bytes = sink->Bytes();
        EXPECT_EQ(static_cast<LONGLONG>(bytes.size()),
                  (c.last - c.first) * c.channels * c.bits / 8);
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [&](BYTE b) { return b == c.value; }));
    }
}

TEST_F(Silence, RefusesWhatIsNotPcmAndBackwardPositions) {
    CMediaType law = AudioType(8000, 8, 1);
    // Only the tag inside the format block changes, so the refusal must come from reading that
    // block.
    reinterpret_cast<WAVEFORMATEX*>(law.Format())->wFormatTag = WAVE_FORMAT_ALAW;
    sink = new SpySink(&log, {law});
    sink->AddRef();
    ASSERT_EQ(S_OK, graph->AddFilter(sink, u"sink"));
    IEnumPins* pins = nullptr;
    IPin* out = nullptr;
    ASSERT_EQ(S_OK, silence->EnumPins(&pins));
    ASSERT_EQ(S_OK, pins->Next(1, &out, nullptr));
    pins->Release();
    EXPECT_NE(S_OK, graph->ConnectDirect(out, sink->GetPin(0), nullptr));
    IMediaSeeking* seeking = nullptr;
    ASSERT_EQ(S_OK, out->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)));
    // Without this the positions would be read as 100 ns units, the default.
    ASSERT_EQ(S_OK, seeking->SetTimeFormat(&TIME_FORMAT_SAMPLE));
    LONGLONG first = 10, last = 5;
    EXPECT_EQ(E_INVALIDARG, seeking->SetPositions(&first, AM_SEEKING_AbsolutePositioning, &last,
                                                  AM_SEEKING_AbsolutePositioning));
    seeking->Release();
    out->Release();
}

}  // namespace
