// Graphs of spy filters driven through the graph manager: connection and negotiation, state
// changes, streaming, events and seeking.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "graphspy.h"
#include "regserver.h"
#include "zel/sched.h"

using namespace zelspy;
using testing::ElementsAre;

namespace {

// Moves the scheduler's clock forward by hand, so a test decides how much stream time passes. The
// count is cast to ticks before it is multiplied, so the product is not worked out from a plain
// int.
void AdvanceMs(int ms) {
    zel::sched::TheClock().Advance(static_cast<zel::Ticks>(ms) * zel::kTicksPerMs);
}

template <class T>
struct Ref {
    T* p = nullptr;
    Ref() = default;
    explicit Ref(T* q) : p(q) {}
    ~Ref() {
        if (p) p->Release();
    }
    Ref(const Ref&) = delete;
    T* operator->() const { return p; }
    operator T*() const { return p; }
    T** operator&() { return &p; }
};

// Byte values count up from start and wrap at 256: in Ramp(441, 50) element 205 is 255 and element
// 206 is 0. Giving the buffers of one stream different starts makes a lost, repeated or swapped
// buffer show up when the bytes are compared.
std::vector<BYTE> Ramp(size_t n, BYTE start) {
    std::vector<BYTE> v(n);
    for (size_t i = 0; i < n; i++) v[i] = BYTE(start + i);
    return v;
}

// GetPin of the DirectShow base classes returns the pin without adding a reference, so callers
// must not release the result. The pointer is good for as long as the filter lives.
IPin* PinOf(CBaseFilter* f, int n) {
    return f->GetPin(n);
}

// A line that is not in the log gives lines.size(), which ranks after any line that is. An
// EXPECT_LT on two results therefore fails when the first line is missing, while a missing second
// line counts as coming last.
size_t IndexOf(const std::vector<std::string>& lines, const std::string& line) {
    return size_t(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

// Gives each test a new filter graph, three more interfaces of that same graph, and one call log
// that the spies share, so calls on different filters can be compared in a single order. Tests
// build their filters with Add, connect pins through graph, change state through control and wait
// for results with WaitEvent.
class Graph : public testing::Test {
  protected:
    // A failed assertion here skips the test body, but googletest still runs TearDown, which is
    // why the interface pointers start as null and are checked there.
    void SetUp() override {
        ASSERT_EQ(S_OK, com.result());
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, reinterpret_cast<void**>(&graph)));
        // Each of these holds its own reference to the graph, to be released separately in
        // TearDown.
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
        graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
    }
    // The graph is stopped first, while the filters and their connections still exist. The
    // references in owned are dropped last, so the spies outlive the release of the graph that
    // used them.
    void TearDown() override {
        if (control) control->Stop();
        for (IUnknown* u : {static_cast<IUnknown*>(seeking), static_cast<IUnknown*>(events),
                            static_cast<IUnknown*>(control), static_cast<IUnknown*>(graph)})
            if (u) u->Release();
        for (auto* f : owned) f->Release();
    }
    // Adds a spy filter to the graph; the test keeps a reference until its end.
    template <class F>
    F* Add(F* filter, const char16_t* name) {
        // A filter built on CUnknown starts with a count of zero. Taking a reference before
        // AddFilter makes sure that the graph's own references, when released, cannot destroy a
        // filter the test still calls through its plain pointer.
        filter->AddRef();
        owned.push_back(static_cast<IBaseFilter*>(filter));
        EXPECT_EQ(S_OK, graph->AddFilter(filter, name));
        return filter;
    }
    // Returns the code of the next event, or -1 when GetEvent does not deliver one within the
    // timeout; a timeout of 0 just polls the queue. The first parameter is copied out before the
    // event is freed, so it may be used as a number but not followed as a string.
    long WaitEvent(long timeout, LONG_PTR* p1 = nullptr) {
        long code = 0;
        LONG_PTR a = 0, b = 0;
        if (events->GetEvent(&code, &a, &b, timeout) != S_OK) return -1;
        if (p1) *p1 = a;
        events->FreeEventParams(code, a, b);
        return code;
    }

    // Declared first, so it is constructed before the other members and destroyed after them; COM
    // stays up until TearDown has released its interfaces.
    zeltest::ComScope com;
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;
    IMediaSeeking* seeking = nullptr;
    // Holds one reference for each filter passed to Add.
    std::vector<IBaseFilter*> owned;
    CallLog log;
};

// The sink lists 44100/16/2 before 22050/8/1, and the source can deliver just the second, so the
// log shows one refused attempt followed by one that succeeds.
TEST_F(Graph, NegotiationTriesTheReceiversTypesFirst) {
    auto* source = Add(new SpySource(&log, AudioType(22050, 8, 1), {Ramp(100, 0)}), u"source");
    auto* sink = Add(new SpySink(&log, {AudioType(44100, 16, 2), AudioType(22050, 8, 1)}), u"sink");
    // A null media type leaves the choice to the two pins.
    ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(source, 0), PinOf(sink, 0), nullptr));
    // The whole sequence is compared. The refused type never reaches the sink, and its attempt is
    // closed with BreakConnect before the next one begins. On the second attempt the receiving pin
    // completes before the source's pin does.
    EXPECT_THAT(log.Lines(),
                ElementsAre("source.Out: CheckConnect", "source.Out: CheckMediaType 44100/16/2",
                            "source.Out: BreakConnect", "source.Out: CheckConnect",
                            "source.Out: CheckMediaType 22050/8/1",
                            "sink.In: CheckMediaType 22050/8/1", "sink.In: SetMediaType 22050/8/1",
                            "sink.In: CompleteConnect", "source.Out: CompleteConnect"));
    // A complete proposed type is the only one tried.
    log.Clear();
    // Disconnect breaks one end of a connection, so both pins have to be named; the two counts
    // below check that each pin was told once.
    EXPECT_EQ(S_OK, graph->Disconnect(PinOf(source, 0)));
    EXPECT_EQ(S_OK, graph->Disconnect(PinOf(sink, 0)));
    EXPECT_EQ(1, log.Count("source.Out: BreakConnect"));
    EXPECT_EQ(1, log.Count("sink.In: BreakConnect"));
    log.Clear();
    // The sink would take this type, so the refusal has to come from the source. The log ends
    // after its check, without falling back to 22050/8/1.
    CMediaType other = AudioType(44100, 16, 2);
    EXPECT_EQ(VFW_E_TYPE_NOT_ACCEPTED,
              graph->ConnectDirect(PinOf(source, 0), PinOf(sink, 0), &other));
    EXPECT_THAT(log.Lines(),
                ElementsAre("source.Out: CheckConnect", "source.Out: CheckMediaType 44100/16/2",
                            "source.Out: BreakConnect"));
}

// The order of the checks matters: those on direction and membership need unconnected pins, the
// next needs a finished connection, and the last group needs a graph that has left the stopped
// state.
TEST_F(Graph, BadConnectionsAreRefused) {
    auto* source = Add(new SpySource(&log, AudioType(22050, 8, 1), {Ramp(100, 0)}), u"source");
    auto* sink = Add(new SpySink(&log, {AudioType(22050, 8, 1)}), u"sink");
    auto* sink2 = Add(new SpySink(&log, {AudioType(22050, 8, 1)}, "sink2"), u"sink2");
    // This sink is never added to the graph, so the test takes its reference itself and releases
    // it at the end.
    auto* outside = new SpySink(&log, {AudioType(22050, 8, 1)}, "outside");
    outside->AddRef();
    auto* picky = Add(new SpySink(&log, {AudioType(8000, 16, 1)}, "picky"), u"picky");
    EXPECT_EQ(VFW_E_NOT_IN_GRAPH,
              graph->ConnectDirect(PinOf(source, 0), PinOf(outside, 0), nullptr));
    EXPECT_EQ(VFW_E_INVALID_DIRECTION,
              graph->ConnectDirect(PinOf(sink, 0), PinOf(sink2, 0), nullptr));
    EXPECT_EQ(VFW_E_INVALID_DIRECTION,
              graph->ConnectDirect(PinOf(sink, 0), PinOf(source, 0), nullptr));
    // Connect, unlike ConnectDirect, may also try filters in between. The source offers 22050/8/1
    // and this sink takes 8000/16/1, and the search as a whole is expected to fail.
    EXPECT_EQ(VFW_E_CANNOT_CONNECT, graph->Connect(PinOf(source, 0), PinOf(picky, 0)));
    ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(source, 0), PinOf(sink, 0), nullptr));
    EXPECT_EQ(VFW_E_ALREADY_CONNECTED,
              graph->ConnectDirect(PinOf(source, 0), PinOf(sink2, 0), nullptr));
    // Pause may return S_FALSE while the change is still under way, so any success code will do.
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    EXPECT_EQ(VFW_E_NOT_STOPPED, graph->Disconnect(PinOf(sink, 0)));
    // The same call gave VFW_E_ALREADY_CONNECTED while the graph was stopped. Now the state is
    // what gets reported, although the source is still connected.
    EXPECT_EQ(VFW_E_NOT_STOPPED, graph->ConnectDirect(PinOf(source, 0), PinOf(sink2, 0), nullptr));
    EXPECT_EQ(S_OK, control->Stop());
    EXPECT_EQ(S_FALSE, graph->Disconnect(PinOf(sink2, 0)));  // not connected
    EXPECT_EQ(VFW_E_NOT_FOUND, graph->RemoveFilter(outside));
    outside->Release();
}

// The pass-through is connected to its source before it has anything downstream. It can therefore
// take over the sink's allocator only if its input is connected a second time, which the test
// reads from the log.
TEST_F(Graph, StreamsThroughAnInPlaceFilterOnTheDownstreamBuffers) {
    // At 22,050 Hz, 441 one-byte samples last exactly 20 ms. The 220 samples of the last buffer
    // last 99,773.24 units of 100 ns, so the time stamps also have to cope with a length that is
    // not whole.
    std::vector<std::vector<BYTE>> buffers{Ramp(441, 0), Ramp(441, 50), Ramp(220, 100)};
    auto* source = Add(new SpySource(&log, AudioType(22050, 8, 1), buffers), u"source");
    HRESULT hr = S_OK;
    auto* pass = Add(new SpyPassThrough(&log, &hr), u"pass");
    auto* sink = Add(new SpySink(&log, {AudioType(22050, 8, 1)}), u"sink");
    ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(source, 0), PinOf(pass, 0), nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(pass, 1), PinOf(sink, 0), nullptr));
    // The output's completion asked for the input to be connected again, after the call.
    auto lines = log.Lines();
    // The source's BreakConnect belongs to the reconnection, so it must come after the sink has
    // completed its own connection.
    EXPECT_LT(IndexOf(lines, "sink.In: CompleteConnect"),
              IndexOf(lines, "source.Out: BreakConnect"));
    EXPECT_TRUE(pass->SharesAllocator());
    LPWSTR id = nullptr;
    // QueryId hands over a string that the caller must free with CoTaskMemFree.
    ASSERT_EQ(S_OK, PinOf(pass, 0)->QueryId(&id));
    EXPECT_EQ(std::u16string(u"In"), id);
    CoTaskMemFree(id);

    // Drops the lines from connecting, so the searches below see just the state changes of this
    // run.
    log.Clear();
    ASSERT_EQ(S_OK, control->Run());
    EXPECT_EQ(EC_COMPLETE, WaitEvent(INFINITE));
    lines = log.Lines();
    // A run from the stopped state passes through paused. In both steps the renderer goes before
    // the source, so the receiving end is ready when data starts to flow.
    EXPECT_LT(IndexOf(lines, "sink: Pause"), IndexOf(lines, "source: Pause"));
    EXPECT_LT(IndexOf(lines, "sink: Run"), IndexOf(lines, "source: Run"));
    std::vector<BYTE> all;
    for (auto& b : buffers) all.insert(all.end(), b.begin(), b.end());
    EXPECT_EQ(all, sink->Bytes());
    auto samples = sink->Samples();
    ASSERT_EQ(3u, samples.size());
    // Each sample has to start exactly where the one before it stopped, without a gap or overlap
    // from rounding.
    for (size_t i = 1; i < samples.size(); i++) EXPECT_EQ(samples[i - 1].stop, samples[i].start);
    EXPECT_EQ(1, sink->EndOfStreams());
    EXPECT_EQ(-1, WaitEvent(0));  // once
    EXPECT_EQ(S_OK, control->Stop());
}

// Follows a renderer through cueing: paused without data, paused with data, then running. The end
// of the stream arrives while the graph is paused and may be reported only after Run.
TEST_F(Graph, RendererIsIntermediateUntilItsFirstSampleAndHoldsTheEndUntilRun) {
    auto* source = Add(new SpySource(&log, AudioType(22050, 8, 1), {Ramp(100, 0)}), u"source");
    auto* sink = Add(new SpySink(&log, {AudioType(22050, 8, 1)}), u"sink");
    ASSERT_EQ(S_OK, graph->ConnectDirect(PinOf(source, 0), PinOf(sink, 0), nullptr));
    // Has to come before Pause. With no sample reaching the sink the change cannot finish, hence
    // S_FALSE.
    source->HoldBuffers();
    EXPECT_EQ(S_FALSE, control->Pause());
    OAFilterState state = -1;
    // A timeout of 0 asks without waiting. The state returned is already the one being moved to,
    // and the intermediate result says it has not been reached.
    EXPECT_EQ(VFW_S_STATE_INTERMEDIATE, control->GetState(0, &state));
    EXPECT_EQ(State_Paused, state);
    source->ReleaseBuffers();
    // Waits until the released buffer has reached the sink and completed the pause.
    EXPECT_EQ(S_OK, control->GetState(INFINITE, &state));
    // 50 ms is far more than the 4.5 ms that 100 samples last, so the source has had time to send
    // its end of stream.
    AdvanceMs(50);
    EXPECT_EQ(-1, WaitEvent(0));  // the end of stream waits for Run
    // The cued sample is held while paused and counts as rendered after Run.
    EXPECT_EQ(0u, sink->Samples().size());
    ASSERT_EQ(S_OK, control->Run());
    EXPECT_EQ(EC_COMPLETE, WaitEvent(INFINITE));
    EXPECT_EQ(1u, sink->Samples().size());
}

// One renderer stays intermediate and the other cannot cue. An endless wait on the first would
// never return, so the call coming back at all is part of the check.
TEST_F(Graph, AFilterThatCannotCueAnswersForTheGraphAtOnce) {
    auto* source1 = Add(new SpySource(&log, AudioType(22050, 8, 1), {Ramp(100, 0)}), u"source1");
    auto* source2 = Add(new SpySource(&log, AudioType(22050, 8, 1), {Ramp(100, 0)}), u"source2");
    auto* waiting = Add(new SpySink(&log, {AudioType(22050, 8, 1)}, "waiting"), u"waiting");
    auto* live = Add(new SpySink(&log, {AudioType(22050, 8, 1)}, "live"), u"live");
    ASSERT_EQ(S_OK, graph->Connect(PinOf(source1, 0), PinOf(waiting, 0)));
    ASSERT_EQ(S_OK, graph->Connect(PinOf(source2, 0), PinOf(live, 0)));
    live->CannotCue();
    source1->HoldBuffers();  // the first renderer stays intermediate
    control->Pause();
    OAFilterState state = -1;
    // VFW_S_CANT_CUE is a success code, and the state that comes with it is still paused.
    EXPECT_EQ(VFW_S_CANT_CUE, control->GetState(INFINITE, &state));
    EXPECT_EQ(State_Paused, state);
    // Lets the held source go on before TearDown stops the graph.
    source1->ReleaseBuffers();
}

// Two separate streams in one graph: the first renderer runs to its end while the second is held,
// so the graph has one end of stream and one still outstanding.
TEST_F(Graph, CompleteComesOnceEveryRendererHasFinished) {
    auto* source1 = Add(new SpySource(&log, AudioType(22050, 8, 1), {Ramp(100, 0)}), u"source1");
    auto* source2 = Add(new SpySource(&log, AudioType(22050, 8, 1), {Ramp(100, 0)}), u"source2");
    auto* sink1 = Add(new SpySink(&log, {AudioType(22050, 8, 1)}, "sink1"), u"sink1");
    auto* sink2 = Add(new SpySink(&log, {AudioType(22050, 8, 1)}, "sink2"), u"sink2");
    ASSERT_EQ(S_OK, graph->Connect(PinOf(source1, 0), PinOf(sink1, 0)));
    ASSERT_EQ(S_OK, graph->Connect(PinOf(source2, 0), PinOf(sink2, 0)));
    // Blocked before Run, so that its stream cannot finish early.
    sink2->Block();
    ASSERT_EQ(S_OK, control->Run());
    // Makes sure the second sink is already inside its rendering before time moves on; the 100 ms
    // then give the first stream, 4.5 ms long, ample time to end.
    sink2->Rendering().Wait();
    AdvanceMs(100);
    EXPECT_EQ(1, sink1->EndOfStreams());
    EXPECT_EQ(-1, WaitEvent(0));
    sink2->Unblock();
    EXPECT_EQ(EC_COMPLETE, WaitEvent(INFINITE));
}

// Each case builds its own graph instead of using the fixture's, because the run ends in an abort
// and the final reference count of that graph is checked.
TEST_F(Graph, FailuresOnTheStreamingThreadAbortTheGraph) {
    struct Case {
        const char* what;
        bool sourceFails;
        bool sinkThrows;
        HRESULT expected;
    } cases[] = {{"source error", true, false, E_OUTOFMEMORY},
                 {"exception in a renderer", false, true, E_FAIL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        IGraphBuilder* g = nullptr;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, reinterpret_cast<void**>(&g)));
        auto* source = new SpySource(&log, AudioType(22050, 8, 1), {Ramp(100, 0), Ramp(100, 1)});
        auto* sink = new SpySink(&log, {AudioType(22050, 8, 1)});
        if (c.sourceFails) source->FailAfter(1, E_OUTOFMEMORY);
        if (c.sinkThrows) sink->ThrowInRendering();
        // The test takes no reference of its own here. The graph's references keep both spies
        // alive, so source and sink must not be used after g is released.
        g->AddFilter(source, u"source");
        g->AddFilter(sink, u"sink");
        ASSERT_EQ(S_OK, g->Connect(PinOf(source, 0), PinOf(sink, 0)));
        IMediaControl* mc = nullptr;
        IMediaEvent* me = nullptr;
        g->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&mc));
        g->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&me));
        ASSERT_EQ(S_OK, mc->Run());
        // The abort comes first and no completion follows it.
        auto got = DrainEvents(me, INFINITE);
        // Exactly one event is allowed, which rules out a completion after the abort.
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(EC_ERRORABORT, got[0].code);
        // The first parameter of EC_ERRORABORT carries the failure code. The source's own error
        // comes through unchanged, while the exception appears as E_FAIL.
        EXPECT_EQ(c.expected, HRESULT(got[0].p1));
        mc->Stop();
        mc->Release();
        me->Release();
        // Zero shows that filters, pins and interfaces have given back every reference to the
        // graph.
        EXPECT_EQ(0u, g->Release());
    }
}

TEST_F(Graph, OleEventStringsAreFreedWithTheEvent) {
    auto* sink = Add(new SpySink(&log, {AudioType(22050, 8, 1)}), u"sink");
    // Makes a string on the COM task heap and returns it as an event parameter. The length
    // includes the terminator: "42" gives n = 3 and 6 bytes. The event takes the string over, so
    // the test does not free it directly.
    auto text = [](const char16_t* s) {
        size_t n = std::char_traits<char16_t>::length(s) + 1;
        auto* p = static_cast<char16_t*>(CoTaskMemAlloc(n * 2));
        std::copy(s, s + n, p);
        return reinterpret_cast<LONG_PTR>(p);
    };
    sink->NotifyEvent(EC_OLE_EVENT, text(u"Position"), text(u"42"));
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // NotifyEvent has already queued the event, so no waiting is needed.
    ASSERT_EQ(S_OK, events->GetEvent(&code, &p1, &p2, 0));
    EXPECT_EQ(EC_OLE_EVENT, code);
    // The text has to be read before FreeEventParams, which ends the life of both strings.
    EXPECT_EQ(std::u16string(u"42"), reinterpret_cast<char16_t*>(p2));
    EXPECT_EQ(S_OK, events->FreeEventParams(code, p1, p2));
    // With the queue empty and a timeout of 0, GetEvent gives up with E_ABORT.
    EXPECT_EQ(E_ABORT, events->GetEvent(&code, &p1, &p2, 0));
    // An event left in the queue is freed with the graph.
    sink->NotifyEvent(EC_OLE_EVENT, text(u"Left"), text(u"behind"));
}

// The source holds 1000 + 1000 + 205 = 2205 samples, which is 0.1 s at 22,050 Hz, so the same
// length can be checked in samples and in seconds. Requests have to travel from the sink's end
// through the pass-through to reach the source.
TEST_F(Graph, PositionsReachTheSourceThroughATransform) {
    auto* source = Add(
        new SpySource(&log, AudioType(22050, 8, 1), {Ramp(1000, 0), Ramp(1000, 0), Ramp(205, 0)}),
        u"source");
    HRESULT hr = S_OK;
    auto* pass = Add(new SpyPassThrough(&log, &hr), u"pass");
    auto* sink = Add(new SpySink(&log, {AudioType(22050, 8, 1)}), u"sink");
    ASSERT_EQ(S_OK, graph->Connect(PinOf(source, 0), PinOf(pass, 0)));
    ASSERT_EQ(S_OK, graph->Connect(PinOf(pass, 1), PinOf(sink, 0)));
    // From here on the positions given to seeking and returned by it count samples, not 100 ns
    // units.
    ASSERT_EQ(S_OK, seeking->SetTimeFormat(&TIME_FORMAT_SAMPLE));
    LONGLONG duration = 0;
    EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
    EXPECT_EQ(2205, duration);
    // Sample 1500 lies in the second buffer, which covers 1000 to 1999. Whole buffers are
    // delivered, so the sink gets 1000 + 205 = 1205 bytes.
    LONGLONG at = 1500, stop = 2205;
    ASSERT_EQ(S_OK, seeking->SetPositions(&at, AM_SEEKING_AbsolutePositioning, &stop,
                                          AM_SEEKING_AbsolutePositioning));
    EXPECT_EQ(1500, source->LastSeek());
    // The automation view of the same positions, in seconds.
    IMediaPosition* position = nullptr;
    ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&position)));
    REFTIME seconds = 0;
    EXPECT_EQ(S_OK, position->get_Duration(&seconds));
    EXPECT_DOUBLE_EQ(0.1, seconds);
    position->Release();
    ASSERT_EQ(S_OK, control->Run());
    EXPECT_EQ(EC_COMPLETE, WaitEvent(INFINITE));
    EXPECT_EQ(1205u, sink->Bytes().size());  // from the buffer that holds sample 1500
}

// Two buffers of 100 samples at 1000 Hz make a loop of 200 ms. After 250 ms of running the
// position has wrapped once and stands at 250 - 200 = 50.
TEST_F(Graph, CurrentPositionFollowsALoopingSource) {
    auto* source =
        Add(new SpySource(&log, AudioType(1000, 8, 1), {Ramp(100, 0), Ramp(100, 0)}), u"source");
    auto* sink = Add(new SpySink(&log, {AudioType(1000, 8, 1)}), u"sink");
    // A looping source does not come to an end, so the test reads the position while the graph
    // runs and stops it itself, without waiting for a completion.
    source->SetLooping(true);
    ASSERT_EQ(S_OK, graph->Connect(PinOf(source, 0), PinOf(sink, 0)));
    ASSERT_EQ(S_OK, seeking->SetTimeFormat(&TIME_FORMAT_SAMPLE));
    ASSERT_EQ(S_OK, control->Run());
    AdvanceMs(10 + 250);  // the graph starts 10 ms after Run
    LONGLONG position = -1;
    ASSERT_EQ(S_OK, seeking->GetCurrentPosition(&position));
    EXPECT_GE(position, 50);  // 250 ms at 1000 samples a second, within the 200-sample loop
    // Allows two samples, or 2 ms, beyond the exact position.
    EXPECT_LE(position, 52);
    control->Stop();
}

TEST_F(Graph, ANullSyncSourceRunsWithoutAClockAndOtherwiseOneIsChosen) {
    auto* source = Add(new SpySource(&log, AudioType(22050, 8, 1), {Ramp(100, 0)}), u"source");
    auto* sink = Add(new SpySink(&log, {AudioType(22050, 8, 1)}), u"sink");
    ASSERT_EQ(S_OK, graph->Connect(PinOf(source, 0), PinOf(sink, 0)));
    IMediaFilter* mf = nullptr;
    ASSERT_EQ(S_OK, graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mf)));
    // The default case has to come first: once the clock has been set to null, that choice stays
    // with the graph and no clock is picked at the next pause.
    for (bool none : {false, true}) {
        SCOPED_TRACE(none);
        if (none) {
            ASSERT_EQ(S_OK, mf->SetSyncSource(nullptr));
        }
        ASSERT_TRUE(SUCCEEDED(control->Pause()));
        IReferenceClock *graphClock = nullptr, *sinkClock = nullptr;
        // GetSyncSource returns a reference that the caller owns, so each clock that is not null
        // is released below.
        mf->GetSyncSource(&graphClock);
        sink->GetSyncSource(&sinkClock);
        EXPECT_EQ(none, graphClock == nullptr);  // chosen at pause: the system clock
        EXPECT_EQ(graphClock, sinkClock);        // and given to every filter
        if (graphClock) graphClock->Release();
        if (sinkClock) sinkClock->Release();
        // The clock can be changed only while the graph is stopped, so each pass must end here
        // before the next calls SetSyncSource.
        control->Stop();
    }
    mf->Release();
}

TEST_F(Graph, FailedStateChangeIsRolledBack) {
    auto* source = Add(new SpySource(&log, AudioType(22050, 8, 1), {Ramp(100, 0)}), u"source");
    auto* sink = Add(new SpySink(&log, {AudioType(22050, 8, 1)}), u"sink");
    ASSERT_EQ(S_OK, graph->Connect(PinOf(source, 0), PinOf(sink, 0)));
    // Without an allocator the source pin cannot become active.
    IMemInputPin* input = nullptr;
    PinOf(sink, 0)->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input));
    // Properties cannot be set on a committed allocator. Zero buffers of zero bytes are accepted
    // at this point and make the later commit fail.
    source->Stream()->Allocator()->Decommit();
    ALLOCATOR_PROPERTIES zero{0, 0, 1, 0}, actual{};
    ASSERT_EQ(S_OK, source->Stream()->Allocator()->SetProperties(&zero, &actual));
    input->Release();
    log.Clear();
    // The sink is paused first and fails, so the source never sees Pause. The rollback still sends
    // Stop to both filters, and the graph returns the sink's own error.
    EXPECT_EQ(VFW_E_SIZENOTSET, control->Pause());
    OAFilterState state = -1;
    control->GetState(0, &state);
    EXPECT_EQ(State_Stopped, state);
    // The renderer could not commit the shared allocator; every filter went back to stopped.
    EXPECT_THAT(log.Lines(), ElementsAre("sink: Pause", "sink: Stop", "source: Stop"));
}

}  // namespace
