// The delay filter in a graph: output and echo tail against a delay line written from the
// algorithm (echoes every L samples, in their own channel), modes, queued bypass commands
// that split buffers, the tail's length, the streaming notices, refused settings, and the page.
#include <math.h>
#include <oleauto.h>

#include "filtertest.h"
#include "vdelay.h"

using namespace qfxtest;
using zel::user::testing::Snapshot;
using zelspy::AudioType;

namespace {

// Runs the delay filter in test graphs and compares its output with a sample-by-sample model of
// the echo. One Settings value serves both sides: Set writes it to the filter under test, and
// RefDelay is built from the same numbers. Reference feeds a whole stream through the model,
// switches modes at given frames, then feeds silence to get the tail. Parameters and queued
// commands go in before the graph runs, and the output is compared once the stream has ended.
// Separate tests cover the tail's length, stopping in the middle of it, refused settings, window
// notices and the property page.
struct Settings {
    double input = 1.0, feedback = 0.7, wet = 0.5, output = 1.0, delay = 100.0, depth = 1.0,
           period = 0.0;
};

// The echo, from the algorithm: the line is read first, and that read is what is fed back.
class RefDelay {
  public:
    RefDelay(const Settings& s, DWORD rate, int channels, bool wide) : s_(s), wide_(wide) {
        long D = static_cast<long>(rate * s.delay / 1000);
        // L counts interleaved samples and is made even, so that a stereo echo lands in the
        // channel it came from. 10 ms at 44100 Hz mono gives D = 441 and L = 442; at 22050 Hz it
        // gives 220 for both.
        L = (1 + D * channels) & ~1L;
        S = 2 * L;
        cells.assign(static_cast<size_t>(S), 0);
        // Step moves r on before it reads, so the first read is cell 0 while the first write is
        // cell L. A value written at step n is therefore read back at step n + L. The other half
        // of the ring leaves room for a sweep to read ahead or behind.
        w = L;
        r = S - 1;
        // The sweep's peak and half its period, both in samples. A depth of 50 and a period of 7
        // ms at 22050 Hz give A = 11.025 and M = 154 / 2 = 77.
        A = rate * s.depth * 0.00001;
        M = static_cast<long>(rate * s.period * 0.001) / 2;
        // Only the positive half of the sine is stored; Step turns the sign for the other half.
        // With M at 0 the single zero entry is not looked up.
        for (long i = 0; i < std::max(M, 1L); ++i) table.push_back(M ? A * sin(M_PI * i / M) : 0);
    }
    // One sample (x as the stream's value: 8-bit less 128) in a mode; the value stored.
    double Step(double x, int mode) {
        // Leaves before anything moves: the line, both places and the sweep stay as they are and
        // go on from there when another mode follows.
        if (mode == 3) return x;
        double l = 0;
        if (M) {
            // After M steps the table starts again with the other sign, so a full sweep takes 2 *
            // M steps.
            if (index > M - 1) index -= M, negative = !negative;
            l = table[static_cast<size_t>(index++)] * (negative ? -1 : 1);
        }
        r = (r + 1) % S;
        // trunc cuts toward zero, so f has the sign of l and the second cell lies on that side. l
        // = 2.25 mixes 0.75 of the cell 2 ahead with 0.25 of the cell 3 ahead; l = -2.25 does the
        // same behind r. A positive l reads newer samples and so shortens the delay.
        double whole = trunc(l), f = l - whole;
        // A remainder can be negative in C++, so S is added and the remainder taken again to keep
        // k within the ring.
        long k = ((static_cast<long>(whole) + r) % S + S) % S;
        double delayed = f > 0   ? (1 - f) * cells[k] + f * cells[(k + 1) % S]
                         : f < 0 ? (f + 1) * cells[k] + (-f) * cells[(k - 1 + S) % S]
                                 : cells[k];
        double h = s_.input * x;
        // Mode 1 keeps the input out of the line only; h still reaches the output below.
        double g = s_.feedback * delayed + (mode == 1 ? 0 : h);
        double lo = wide_ ? -32768 : -128, hi = wide_ ? 32767 : 127;
        // Stored values saturate, which bounds the line when the feedback is past 1. Truncation
        // lets faint echoes die out: with a feedback of 0.7, a stored 1 comes back as 0.
        cells[w] = static_cast<int>(g >= hi ? hi : g <= lo ? lo : trunc(g));
        w = (w + 1) % S;
        // The line has already been written here, so its echoes are in place when mode 0 returns.
        if (mode == 2) return x;
        double y = trunc(s_.output * (s_.wet * delayed + h));
        return y >= hi ? hi : y <= lo ? lo : y;
    }
    long L, S;

  private:
    Settings s_;
    bool wide_;
    std::vector<int> cells;
    long w, r, M, index = 0;
    double A;
    std::vector<double> table;
    bool negative = false;
};

// The bytes the reference gives for a stream, with modes switching at given frames, followed
// by `tailBytes` bytes of echo of silence.
std::vector<BYTE> Reference(const std::vector<BYTE>& in, const Settings& s, DWORD rate, WORD bits,
                            WORD channels, std::vector<std::pair<size_t, int>> modes = {},
                            size_t tailBytes = 0) {
    bool wide = bits == 16;
    RefDelay ref(s, rate, channels, wide);
    std::vector<BYTE> out;
    size_t bps = bits / 8, block = bps * channels;
    int mode = 0;
    auto emit = [&](double y) {
        if (wide) {
            auto v = static_cast<int16_t>(y);
            out.push_back(static_cast<BYTE>(v));
            // The shift works on the unsigned pattern, so -2 gives the bytes FE, FF, low byte
            // first.
            out.push_back(static_cast<BYTE>(static_cast<uint16_t>(v) >> 8));
        } else {
            out.push_back(static_cast<BYTE>(static_cast<int>(y) + 128));
        }
    };
    for (size_t i = 0; i < in.size() / bps; ++i) {
        // A switch takes hold at the first sample of its frame: in stereo, frame 100 matches i =
        // 200 alone. If two entries name the same frame the later one wins, and the last mode
        // stays on through the tail.
        for (auto [frame, m] : modes)
            if (frame * block == i * bps) mode = m;
        // The cast brings back the sign: the bytes FE, FF make 65534, which becomes -2.
        double x = wide ? static_cast<int16_t>(in[2 * i] | (in[2 * i + 1] << 8)) : in[i] - 128;
        emit(ref.Step(x, mode));
    }
    // Silence is 0 for both widths, because Step takes 8-bit samples with the 128 already removed.
    for (size_t i = 0; i < tailBytes / bps; ++i) emit(ref.Step(0, mode));
    return out;
}

// The results of the setters are not checked here. RefusedSettingsFailTheStart sends its bad
// values this way too and expects the refusal only when the graph starts.
void Set(IVDelayParams* p, const Settings& s) {
    p->put_InputGain(s.input);
    p->put_Feedback(s.feedback);
    p->put_WetGain(s.wet);
    p->put_OutputGain(s.output);
    p->put_DelayTime(s.delay);
    p->put_ModDepth(s.depth);
    p->put_ModPeriod(s.period);
}

struct Delay : ::testing::Test {
    // The fixture outlives the test body, so graphs held as locals are gone before COM is shut
    // down.
    zeltest::ComScope com;
};

TEST_F(Delay, ImpulseComesBackEveryLSamplesScaledByTheFeedback) {
    // Mono 44100 Hz at 100 ms: L = 4410; the tail of 17 repeats follows the end of the stream.
    Settings s;
    FilterGraph fg("qfxdelay.ax", CLSID_Delay);
    Set(fg.Query<IVDelayParams>(IID_IVDelayParams), s);
    std::vector<int16_t> impulse(8820, 0);
    impulse[0] = 10000;
    auto in = Bytes16(impulse);
    auto out = fg.RunThrough(AudioType(44100, 16, 1), Chunks(in, 8820));
    const size_t tail = 17 * 4410 * 2;  // 17 buffers of 4410 samples
    ASSERT_EQ(in.size() + tail, out.size());
    EXPECT_EQ(Reference(in, s, 44100, 16, 1, {}, tail), out);
    auto y = Samples16(out);
    // The impulse passes at full size because the input and output gains are 1. The line then
    // holds 10000, 7000 and 4900 on successive passes, and the wet gain halves each one. The last
    // two echoes already lie in the tail, since the input ends after 8820 samples.
    EXPECT_EQ(10000, y[0]);
    EXPECT_EQ(5000, y[4410]);
    EXPECT_EQ(3500, y[8820]);
    EXPECT_EQ(2450, y[13230]);
    EXPECT_EQ(0, y[4409] | y[4411] | y[8819]);
    EXPECT_EQ(1, fg.sink->EndOfStreams());
}

TEST_F(Delay, EveryFormatAndSettingMatchesTheLine) {
    const Settings table[] = {
        {},
        {0.8, 0.9, 1.0, 1.2, 10, 1, 0},     // L 442 at 44100 mono; outputs saturate
        {1.0, -0.5, 0.7, 1.0, 3.3, 50, 7},  // negative feedback, a sweep
        {2.0, 1.5, 1.0, 1.0, 2, 20, 3},     // feedback past 1: line writes saturate
        {1.0, 0.0, 0.5, 1.0, 5, 0, 0},
    };
    for (WORD bits : {WORD(8), WORD(16)}) {
        for (WORD channels : {WORD(1), WORD(2)}) {
            for (const Settings& s : table) {
                SCOPED_TRACE(::testing::Message() << bits << "/" << channels << " fb " << s.feedback
                                                  << " delay " << s.delay);
                DWORD rate = 22050;
                // At 22050 Hz the default 100 ms is 2205 frames, longer than this input, so the
                // echoes of that row show only in the tail.
                size_t block = bits / 8 * channels, frames = 1200;
                std::vector<BYTE> in = bits == 8 ? Noise8(frames * block, 21)
                                                 : Bytes16(Noise16(frames * channels, 21));
                FilterGraph fg("qfxdelay.ax", CLSID_Delay);
                Set(fg.Query<IVDelayParams>(IID_IVDelayParams), s);
                auto out = fg.RunThrough(AudioType(rate, bits, channels), Chunks(in, 300 * block));
                ASSERT_GE(out.size(), in.size());
                ASSERT_EQ(0u, (out.size() - in.size()) % (300 * block));  // whole tail buffers
                // The tail's length is taken from the filter's own output, so this checks its
                // content; TailLengths checks the count.
                EXPECT_EQ(Reference(in, s, rate, bits, channels, {}, out.size() - in.size()), out);
            }
        }
    }
}

TEST_F(Delay, StereoEchoesStayInTheirChannel) {
    // 22050 Hz stereo at 100 ms: L = 4410 interleaved samples, 2205 frames.
    Settings s;
    s.feedback = 0;
    FilterGraph fg("qfxdelay.ax", CLSID_Delay);
    Set(fg.Query<IVDelayParams>(IID_IVDelayParams), s);
    std::vector<int16_t> in(2 * 3000, 0);
    in[0] = 8000;   // left
    in[3] = -6000;  // right, frame 1
    auto out = Samples16(fg.RunThrough(AudioType(22050, 16, 2), {Bytes16(in)}));
    ASSERT_EQ(in.size(), out.size());  // no feedback: no tail
    // in[3] comes back at 3 + 4410 = 4413, which is 2 * 2206 + 1, halved by the wet gain. The
    // other channel must stay silent in both frames.
    EXPECT_EQ(4000, out[2 * 2205]);
    EXPECT_EQ(-3000, out[2 * 2206 + 1]);
    EXPECT_EQ(0, out[2 * 2205 + 1]);
    EXPECT_EQ(0, out[2 * 2206]);
}

TEST_F(Delay, ModesCopyPassOrStopFeedingTheLine) {
    Settings s;
    s.delay = 10;
    auto in = Bytes16(Noise16(3000, 22));
    // Mode 1 still passes the dry input. With unit gains and an empty line the model then returns
    // the input itself.
    for (int mode : {1, 2, 3}) {
        FilterGraph fg("qfxdelay.ax", CLSID_Delay);
        Set(fg.Query<IVDelayParams>(IID_IVDelayParams), s);
        ASSERT_EQ(S_OK, fg.Query<IVBypass>(IID_IVBypass)->put_nBypass(mode));
        auto out = fg.RunThrough(AudioType(8000, 16, 1), Split(in, {1000}));
        if (mode == 2 || mode == 3) {
            EXPECT_EQ(in, out) << mode;  // and the end of stream at once
        } else {
            // Nothing enters the line: the echo of nothing, and no tail left to play.
            EXPECT_EQ(Reference(in, s, 8000, 16, 1, {{0, 1}}, out.size() - in.size()), out);
        }
    }
}

TEST_F(Delay, QueuedCommandsSplitBuffersAtTheirFrames) {
    // 8000 Hz mono in 0.5 s buffers: mode 3 from 0, mode 0 from 0.3 s (inside the first
    // buffer), mode 1 from 1.0 s; and a command of another interface that fails harmlessly.
    Settings s;
    s.delay = 50;
    s.feedback = 0.5;
    FilterGraph fg("qfxdelay.ax", CLSID_Delay);
    Set(fg.Query<IVDelayParams>(IID_IVDelayParams), s);
    auto* queue = fg.Query<IQueueCommand>(IID_IQueueCommand);
    ASSERT_NE(nullptr, queue);
    struct Cmd {
        double time;
        int mode;
    };
    std::vector<IDeferredCommand*> cmds;
    GUID bypass = IID_IVBypass;
    // At 8000 Hz these times are frames 0, 2400, 8000 and 9600. With 4000 frames to a buffer, 2400
    // falls inside the first buffer and 8000 on the start of the third.
    for (Cmd c : {Cmd{0.0, 3}, Cmd{0.3, 0}, Cmd{1.0, 1}, Cmd{1.2, 2}}) {
        VARIANT arg;
        VariantInit(&arg);
        V_VT(&arg) = VT_I4;
        V_I4(&arg) = c.mode;
        IDeferredCommand* cmd = nullptr;
        ASSERT_EQ(S_OK, queue->InvokeAtStreamTime(&cmd, c.time, &bypass, 2, DISPATCH_METHOD, 1,
                                                  &arg, nullptr, nullptr));
        cmds.push_back(cmd);
    }
    // Had it run, mode 2 would hold from frame 9600, and both the samples and the mode read at the
    // end would differ.
    ASSERT_EQ(S_OK, cmds.back()->Cancel());  // cancelled: never runs
    GUID other = IID_IVDelayParams;
    IDeferredCommand* stray = nullptr;
    // Queueing succeeds even so; the failure shows up only in this command's own result, and the
    // audio must go on as if it were not there.
    ASSERT_EQ(S_OK, queue->InvokeAtStreamTime(&stray, 0.6, &other, 2, DISPATCH_METHOD, 0, nullptr,
                                              nullptr, nullptr));
    auto in = Bytes16(Noise16(12000, 23));
    auto out = fg.RunThrough(AudioType(8000, 16, 1), Split(in, {8000, 8000}));
    EXPECT_EQ(Reference(in, s, 8000, 16, 1, {{0, 3}, {2400, 0}, {8000, 1}}, out.size() - in.size()),
              out);
    HRESULT result = S_OK;
    EXPECT_EQ(S_OK, cmds[1]->GetHResult(&result));
    EXPECT_EQ(S_OK, result);
    EXPECT_EQ(S_OK, stray->GetHResult(&result));
    EXPECT_EQ(E_NOINTERFACE, result);
    EXPECT_EQ(S_OK, cmds.back()->GetHResult(&result));
    EXPECT_EQ(E_ABORT, result);  // cancelled: never run
    LONG mode = -1;
    fg.Query<IVBypass>(IID_IVBypass)->get_nBypass(&mode);
    EXPECT_EQ(1, mode);
    // The commands are held until now because their results are read from them after the run.
    for (auto* c : cmds) c->Release();
    stray->Release();
}

// In the mode 1 row L is 4410 and the last input enters the line at frame 999, so its echo leaves
// at frame 5409. The input ends after 2000 frames, which leaves 3410 samples, or 341 buffers of
// 10.
TEST_F(Delay, TailLengths) {
    struct Case {
        const char* what;
        double feedback, delay;
        DWORD rate;
        WORD bits;
        size_t bufferFrames, inputFrames;
        long mode1At;  // frame of a queued mode 1, or -1
        // A whole multiple of bufferFrames in each row, because the tail is counted below in whole
        // buffers.
        size_t tailSamples;
    };
    const Case cases[] = {
        {"16-bit 0.7: 17 repeats of L 442", 0.7, 10, 44100, 16, 442, 1768, -1, 17 * 442},
        {"8-bit 0.7: 10 repeats", 0.7, 10, 44100, 8, 442, 1768, -1, 10 * 442},
        {"mode 1, 1000 frames before the end", 0.001, 100, 44100, 16, 10, 2000, 1000, 3410},
        {"no feedback", 0.0, 10, 8000, 16, 100, 400, -1, 0},
        {"negative feedback as its size", -0.7, 10, 44100, 16, 442, 1768, -1, 17 * 442},
        {"endless feedback: the tail of 0.99", 1.5, 1, 8000, 16, 8, 64, -1, 573 * 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FilterGraph fg("qfxdelay.ax", CLSID_Delay);
        Settings s;
        s.feedback = c.feedback;
        s.delay = c.delay;
        Set(fg.Query<IVDelayParams>(IID_IVDelayParams), s);
        if (c.mode1At >= 0) {
            VARIANT arg;
            VariantInit(&arg);
            V_VT(&arg) = VT_I4;
            V_I4(&arg) = 1;
            IDeferredCommand* cmd = nullptr;
            GUID bypass = IID_IVBypass;
            ASSERT_EQ(S_OK, fg.Query<IQueueCommand>(IID_IQueueCommand)
                                ->InvokeAtStreamTime(&cmd, double(c.mode1At) / c.rate, &bypass, 2,
                                                     DISPATCH_METHOD, 1, &arg, nullptr, nullptr));
            cmd->Release();
        }
        size_t bps = c.bits / 8;
        // Silence is 128 in 8 bits and 0 in 16. The full tail is expected even so: its length
        // follows from the settings and modes, not from what the line holds.
        std::vector<BYTE> in(c.inputFrames * bps, c.bits == 8 ? 128 : 0);
        auto out = fg.RunThrough(AudioType(c.rate, c.bits, 1), Chunks(in, c.bufferFrames * bps));
        size_t buffers = c.tailSamples / c.bufferFrames;
        EXPECT_EQ(in.size() + buffers * c.bufferFrames * bps, out.size());
        EXPECT_EQ(1, fg.sink->EndOfStreams());
    }
}

// A sink whose stop frees a sample it holds, as a renderer's stop does.
struct WakingSink : zelspy::SpySink {
    using SpySink::SpySink;
    // Unblocks before the base class stops, so that a delivery waiting in this sink can return. A
    // stop that waits for that delivery could otherwise hang.
    STDMETHODIMP Stop() override {
        Unblock();
        return SpySink::Stop();
    }
};

// The stream ends at once and the sink holds the first tail buffer: stopping the graph then
// ends the tail worker's delivery; the next run delivers its whole tail again.
TEST_F(Delay, StopWhileTheTailIsDelivered) {
    FilterGraph fg("qfxdelay.ax", CLSID_Delay);
    Set(fg.Query<IVDelayParams>(IID_IVDelayParams), Settings{});
    ASSERT_EQ(S_OK, fg.ConnectSource(AudioType(44100, 16, 1), {std::vector<BYTE>(8820)}));
    fg.source->FailAfter(0, S_FALSE);  // no data: the end of stream comes first
    fg.sink = new WakingSink(&fg.log, {});
    fg.sink->AddRef();
    ASSERT_EQ(S_OK, fg.graph->AddFilter(fg.sink, u"sink"));
    IPin* out = PinOf(fg.filter, 1);
    ASSERT_EQ(S_OK, fg.graph->ConnectDirect(out, fg.sink->GetPin(0), nullptr));
    out->Release();
    // The sink is blocked before Run, and the wait below comes before Stop, so the stop is sure to
    // meet a delivery in progress.
    fg.sink->Block();
    IMediaControl* control = nullptr;
    ASSERT_EQ(S_OK,
              fg.graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)));
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    fg.sink->Rendering().Wait();  // a tail buffer is held
    EXPECT_EQ(S_OK, control->Stop());
    control->Release();
    LONG stopped = 0;
    fg.Query<IVDelayParams>(IID_IVDelayParams)->get_Stopped(&stopped);
    EXPECT_EQ(1, stopped);
    // Again, unhindered: 17 echoes of L = 4410 samples, in buffers of as many.
    size_t before = fg.sink->Bytes().size();
    ASSERT_EQ(S_OK, zelspy::SetSamplePositions(fg.graph, 0, 4410));
    auto all = fg.Run();
    // Each buffer is 4410 samples of 2 bytes. All 17 must come again, so the part cut off in the
    // first run may not shorten the second.
    EXPECT_EQ(before + 17 * 8820, all.size());
    EXPECT_EQ(1, fg.sink->EndOfStreams());
}

TEST_F(Delay, RefusedSettingsFailTheStart) {
    // At 8000 Hz, 0.01 ms is 0.08 of a sample, so L comes to 0. A delay of 20000 ms needs a line
    // of 20 s, and a period of 30000 ms sweeps for 15 s each way.
    const Settings bad[] = {
        {1, 0.7, 0.5, 1, 0.01, 1, 0},   // L < 2
        {1, 0.7, 0.5, 1, 20000, 1, 0},  // a line over 10 s
        {1, 0.7, 0.5, 1, NAN, 1, 0},
        {1, 0.7, 0.5, 1, 100, 1, 30000},  // a sweep over 10 s each way
    };
    for (const Settings& s : bad) {
        FilterGraph fg("qfxdelay.ax", CLSID_Delay);
        Set(fg.Query<IVDelayParams>(IID_IVDelayParams), s);
        ASSERT_EQ(S_OK, fg.ConnectSource(AudioType(8000, 16, 1), {Bytes16({1, 2, 3})}));
        ASSERT_EQ(S_OK, fg.ConnectSink());
        IMediaControl* control = nullptr;
        ASSERT_EQ(S_OK,
                  fg.graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)));
        EXPECT_EQ(E_INVALIDARG, control->Pause()) << s.delay << " " << s.period;
        control->Stop();
        control->Release();
    }
    // Not PCM, or not a width it handles: refused at connection.
    CMediaType alaw = AudioType(8000, 8, 1);
    // Only the tag changes. The width stays at 8 bits, which is accepted as PCM, so the refusal
    // must come from the tag.
    reinterpret_cast<WAVEFORMATEX*>(alaw.Format())->wFormatTag = WAVE_FORMAT_ALAW;
    FilterGraph fg("qfxdelay.ax", CLSID_Delay);
    EXPECT_TRUE(FAILED(fg.ConnectSource(alaw, {{1, 2}})));
}

TEST_F(Delay, NoticesTellTheWindowWhenStreamingBeginsAndEnds) {
    HWND window = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    FilterGraph fg("qfxdelay.ax", CLSID_Delay);
    auto* params = fg.Query<IVDelayParams>(IID_IVDelayParams);
    // The interface carries the handle as a LONG; window handles have only 32 significant bits, so
    // nothing is lost.
    ASSERT_EQ(S_OK,
              params->put_NotifyWindow(static_cast<LONG>(reinterpret_cast<LONG_PTR>(window))));
    LONG stopped = 0;
    params->get_Stopped(&stopped);
    EXPECT_EQ(1, stopped);
    fg.RunThrough(AudioType(8000, 16, 1), {Bytes16({1, 2, 3, 4})});
    params->get_Stopped(&stopped);
    EXPECT_EQ(1, stopped);
    std::vector<LPARAM> notices;
    MSG msg;
    // The notices are posted, so they wait in the queue of the thread that created the window, and
    // this loop takes them out in order.
    while (PeekMessageW(&msg, window, WM_DELAY_STREAMING, WM_DELAY_STREAMING, PM_REMOVE))
        notices.push_back(msg.lParam);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(0, notices.front());
    EXPECT_EQ(1, notices.back());
    DestroyWindow(window);
}

TEST(DelayPage, FieldsClampWriteAtOnceAndSpeedLocksWhileStreaming) {
    zeltest::ComScope com(COINIT_APARTMENTTHREADED);
    FilterGraph fg("qfxdelay.ax", CLSID_Delay);
    auto* params = fg.Query<IVDelayParams>(IID_IVDelayParams);
    double v = 0;
    ASSERT_EQ(S_OK, ShowPage(fg.filter, 1002, [&](HWND frame, HWND page) {
                  WCHAR b[16] = {};
                  GetDlgItemTextW(page, 1003, b, 16);
                  EXPECT_EQ(std::u16string(u"100"), b);
                  GetDlgItemTextW(page, 1005, b, 16);
                  EXPECT_EQ(std::u16string(u"70"), b);
                  // Both sliders run backwards: 2000 - 100 ms gives 1900, and 99 - 70 percent
                  // gives 29.
                  EXPECT_EQ(1900, SendDlgItemMessageW(page, 1002, TBM_GETPOS, 0, 0));
                  EXPECT_EQ(29, SendDlgItemMessageW(page, 1007, TBM_GETPOS, 0, 0));
                  LONG window = 0;
                  params->get_NotifyWindow(&window);
                  EXPECT_EQ(static_cast<LONG>(reinterpret_cast<LONG_PTR>(page)), window);
                  ASSERT_TRUE(Snapshot(frame, SnapshotPath("delay-page.png")));

                  // Setting the text makes the edit control notify the page within the call, so
                  // the clamped value can be read back on the next line.
                  SetDlgItemTextW(page, 1003, u"0");
                  params->get_DelayTime(&v);
                  EXPECT_EQ(1.0, v);
                  SetDlgItemTextW(page, 1005, u"150");
                  params->get_Feedback(&v);
                  EXPECT_EQ(0.99, v);
                  EXPECT_EQ(0, SendDlgItemMessageW(page, 1007, TBM_GETPOS, 0, 0));
                  // TBM_SETPOS does not notify the parent, so the scroll message a user's drag
                  // would cause is sent by hand. 2000 - 1500 gives 500 ms.
                  SendDlgItemMessageW(page, 1002, TBM_SETPOS, TRUE, 1500);
                  SendMessageW(page, WM_VSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 1500),
                               reinterpret_cast<LPARAM>(GetDlgItem(page, 1002)));
                  params->get_DelayTime(&v);
                  EXPECT_EQ(500.0, v);
                  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(frame, 0x3021)));  // never dirty

                  SendMessageW(page, WM_DELAY_STREAMING, 0, 0);
                  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1003)));
                  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1002)));
                  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1005)));
                  SendMessageW(page, WM_DELAY_STREAMING, 0, 1);
                  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, 1003)));
                  SendMessageW(GetDlgItem(frame, IDCANCEL), BM_CLICK, 0, 0);
              }));
    params->get_DelayTime(&v);
    EXPECT_EQ(500.0, v);  // Cancel leaves the edits in place
    // Starts at -1 so that the 0 must come from the filter: the closed page no longer receives
    // notices.
    LONG window = -1;
    params->get_NotifyWindow(&window);
    EXPECT_EQ(0, window);
}

}  // namespace
