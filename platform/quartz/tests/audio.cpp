// The audio renderer on the null wave-out device: the device plays exactly the data, the end
// of the stream comes after the last byte, and without a device the renderer refuses.
#include <gtest/gtest.h>

#include "../../winmm/nulldrv/mmnull.h"
#include "graphspy.h"
#include "regserver.h"

using namespace zelspy;

namespace {

struct AudioGraph {
    AudioGraph() {
        CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                         reinterpret_cast<void**>(&graph));
        CoCreateInstance(CLSID_AudioRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                         reinterpret_cast<void**>(&renderer));
        graph->AddFilter(renderer, u"Audio Renderer");
    }
    ~AudioGraph() {
        renderer->Release();
        graph->Release();
    }
    IPin* RendererPin() {
        IEnumPins* pins = nullptr;
        renderer->EnumPins(&pins);
        IPin* pin = nullptr;
        pins->Next(1, &pin, nullptr);
        pins->Release();
        pin->Release();  // the filter keeps it
        return pin;
    }
    IGraphBuilder* graph = nullptr;
    IBaseFilter* renderer = nullptr;
};

TEST(AudioRenderer, PlaysEveryByteBeforeTheStreamCompletes) {
    ASSERT_TRUE(NullDrvRegister(u"wave", u"mmnull.dll"));
    zeltest::ComScope com;
    CallLog log;  // outlives the graph, whose filters log into it
    AudioGraph g;
    std::vector<std::vector<BYTE>> buffers;
    std::vector<BYTE> all;
    for (int i = 0; i < 5; i++) {
        std::vector<BYTE> b(4410);
        for (size_t k = 0; k < b.size(); k++) b[k] = BYTE(k * 7 + i);
        all.insert(all.end(), b.begin(), b.end());
        buffers.push_back(b);
    }
    auto* source = new SpySource(&log, AudioType(22050, 16, 2), buffers);
    g.graph->AddFilter(source, u"source");
    ASSERT_EQ(S_OK, g.graph->Connect(source->GetPin(0), g.RendererPin()));
    // The renderer's own clock runs the graph.
    IMediaFilter* mf = nullptr;
    g.graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf));
    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;
    g.graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    g.graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    IReferenceClock* clock = nullptr;
    mf->GetSyncSource(&clock);
    IReferenceClock* own = nullptr;
    g.renderer->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&own));
    EXPECT_EQ(own, clock);
    long code = 0;
    LONG_PTR p1, p2;
    ASSERT_EQ(S_OK, events->GetEvent(&code, &p1, &p2, INFINITE));
    EXPECT_EQ(EC_COMPLETE, code);
    auto take = NullDrvFunction<NULLDRV_TAKEOUTPUT>("mmnull.dll", "NullDrvTakeOutput");
    ASSERT_NE(nullptr, take);
    std::vector<BYTE> played(all.size() + 100);
    played.resize(take(NULLDRV_WAVEOUT, 0, played.data(), DWORD(played.size())));
    EXPECT_EQ(all, played);  // all of it, by the time the stream completed
    control->Stop();
    for (IUnknown* u : {static_cast<IUnknown*>(mf), static_cast<IUnknown*>(control),
                        static_cast<IUnknown*>(events), static_cast<IUnknown*>(clock),
                        static_cast<IUnknown*>(own)})
        u->Release();
}

TEST(AudioRenderer, RefusesWithoutADevice) {
    zeltest::ComScope com;
    CallLog log;  // outlives the graph, whose filters log into it
    AudioGraph g;
    auto* source = new SpySource(&log, AudioType(22050, 16, 2), {std::vector<BYTE>(400)});
    g.graph->AddFilter(source, u"source");
    EXPECT_EQ(VFW_E_NO_AUDIO_HARDWARE,
              g.graph->ConnectDirect(source->GetPin(0), g.RendererPin(), nullptr));
}

}  // namespace
