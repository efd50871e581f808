// The mixer in a graph: spy sources into its inputs, a spy sink on its output; the mix against
// a reference with saturation, inputs of different lengths, the free input it keeps offering,
// the types it refuses, and positions passed to every source.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "mixer.h"
#include "regserver.h"
#include "streamtest.h"

using namespace zelspy;

namespace {

class Mixer : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, com.result());
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, reinterpret_cast<void**>(&graph)));
        ASSERT_EQ(S_OK, streamtest::CreateFromLibrary("qfxmixer.ax", CLSID_QuorvelMixer,
                                                      IID_IBaseFilter, &mixer));
        graph->AddFilter(mixer, u"mixer");
    }
    void TearDown() override {
        IMediaControl* control = nullptr;
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        control->Stop();
        control->Release();
        mixer->Release();
        graph->Release();
    }
    IPin* Find(const char16_t* id) {
        IPin* pin = nullptr;
        mixer->FindPin(id, &pin);
        if (pin) pin->Release();
        return pin;
    }
    // A source of one stream cut into buffers of `size` bytes, connected to the next free input.
    HRESULT AddSource(const CMediaType& type, const std::vector<BYTE>& bytes, size_t size) {
        std::vector<std::vector<BYTE>> buffers;
        for (size_t at = 0; at < bytes.size(); at += size)
            buffers.emplace_back(bytes.begin() + long(at),
                                 bytes.begin() + long(std::min(bytes.size(), at + size)));
        auto* source = new SpySource(&log, type, buffers);
        sources.push_back(source);
        graph->AddFilter(source, u"source");
        std::u16string name = u"Input" + std::u16string(1, char16_t(u'0' + sources.size()));
        if (sources.size() == 10) name = u"Input10";
        return graph->ConnectDirect(source->GetPin(0), Find(name.c_str()), nullptr);
    }
    SpySink* AddSink() {
        auto* sink = new SpySink(&log, {});
        graph->AddFilter(sink, u"sink");
        EXPECT_EQ(S_OK, graph->ConnectDirect(Find(u"Output"), sink->GetPin(0), nullptr));
        return sink;
    }

    zeltest::ComScope com;
    CallLog log;
    IGraphBuilder* graph = nullptr;
    IBaseFilter* mixer = nullptr;
    std::vector<SpySource*> sources;
};

std::vector<BYTE> Bytes16(const std::vector<int>& samples) {
    std::vector<BYTE> b;
    for (int s : samples) {
        b.push_back(BYTE(s));
        b.push_back(BYTE(unsigned(s) >> 8));
    }
    return b;
}

// The mix as the filter must make it: 8-bit clamp(o + i - 128), 16-bit sat(o + i); where one
// stream has ended the other passes alone.
std::vector<BYTE> Reference(const std::vector<std::vector<BYTE>>& inputs, WORD bits) {
    size_t length = 0;
    for (auto& in : inputs) length = std::max(length, in.size());
    std::vector<BYTE> out(length, bits == 8 ? 0x80 : 0);
    for (auto& in : inputs)
        for (size_t i = 0; i < in.size(); i += bits / 8) {
            if (bits == 8) {
                out[i] = BYTE(std::clamp(int(out[i]) + int(in[i]) - 128, 0, 255));
            } else {
                int s = int16_t(out[i] | out[i + 1] << 8) + int16_t(in[i] | in[i + 1] << 8);
                s = std::clamp(s, -32768, 32767);
                out[i] = BYTE(s);
                out[i + 1] = BYTE(unsigned(s) >> 8);
            }
        }
    return out;
}

std::vector<BYTE> Noise(size_t n, uint32_t seed) {
    std::vector<BYTE> b(n);
    for (auto& x : b) {
        seed = seed * 1664525 + 1013904223;
        x = BYTE(seed >> 24);
    }
    return b;
}
// 16-bit noise within +-8,000, so that three streams add without clipping in any order.
std::vector<BYTE> Quiet16(size_t n, uint32_t seed) {
    std::vector<int> s(n / 2);
    for (auto& x : s) {
        seed = seed * 1664525 + 1013904223;
        x = int((seed >> 16) % 16000) - 8000;
    }
    return Bytes16(s);
}

// The streams mixed by sox at unit volume ("-m -v 1 a -v 1 b ...", no dither) as raw PCM;
// empty when sox failed. sox clips the sum and pads a shorter input with silence, which is
// the mixer's rule as well.
std::vector<BYTE> SoxMix(const std::vector<std::vector<BYTE>>& inputs, WORD bits, WORD channels) {
    const char* root = getenv("ZEL_ROOT");
    auto dir = std::filesystem::path(root ? root : "/tmp") / "soxmix";
    std::filesystem::create_directories(dir);
    std::string raw = "-t raw -r 22050 -e " + std::string(bits == 8 ? "unsigned" : "signed") +
                      " -b " + std::to_string(bits) + " -c " + std::to_string(channels);
    std::string cmd = "cd '" + dir.string() + "' && sox -D -V1 -m";
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::string name = "in" + std::to_string(i) + ".raw";
        std::ofstream f(dir / name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(inputs[i].data()),
                static_cast<std::streamsize>(inputs[i].size()));
        cmd += " -v 1 " + raw + " " + name;
    }
    cmd += " " + raw + " out.raw";
    if (std::system(cmd.c_str()) != 0) return {};
    std::ifstream f(dir / "out.raw", std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(f), {});
}

TEST_F(Mixer, AddsStreamsWithSaturationAsTheReferenceDoes) {
    struct Case {
        const char* name;
        WORD bits, channels;
        std::vector<std::vector<BYTE>> inputs;
        size_t bufferSize;
    } cases[] = {
        {"16-bit limits",
         16,
         1,
         {Bytes16({20000, -20000, 32767, -32768, 5, 0}), Bytes16({20000, -20000, 1, -1, -5, 0})},
         4},
        {"8-bit limits", 8, 1, {{200, 10, 255, 0, 128}, {200, 10, 255, 0, 128}}, 3},
        {"16-bit stereo noise", 16, 2, {Noise(40000, 1), Noise(40000, 2)}, 4100},
        // Each input is saturated into the sum in turn, so only sums that do not clip on the
        // way are the same whatever order the inputs arrive in.
        {"three inputs, two ending early",
         16,
         2,
         {Quiet16(40000, 1), Quiet16(22004, 2), Quiet16(30000, 3)},
         4100},
        {"8-bit stereo noise", 8, 2, {Noise(9000, 4), Noise(9000, 5)}, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        sources.clear();
        SetUp();
        for (auto& in : c.inputs)
            ASSERT_EQ(S_OK, AddSource(AudioType(22050, c.bits, c.channels), in, c.bufferSize));
        SpySink* sink = AddSink();
        EXPECT_EQ(EC_COMPLETE, RunToFirstEvent(graph));
        auto want = Reference(c.inputs, c.bits), got = sink->Bytes();
        ASSERT_EQ(want.size(), got.size());
        size_t diff = std::mismatch(want.begin(), want.end(), got.begin()).first - want.begin();
        EXPECT_EQ(want.size(), diff) << "first difference at byte " << diff;
        // Two streams mix exactly as sox mixes them (with more, the order of clipping differs).
        if (c.inputs.size() == 2) {
            EXPECT_EQ(SoxMix(c.inputs, c.bits, c.channels), got);
        }
    }
}

TEST_F(Mixer, AlwaysOffersOneFreeInputUpToTen) {
    EXPECT_EQ(Find(u"Input1"), streamtest::PinOf(mixer, 1));
    EXPECT_EQ(Find(u"Output"), streamtest::PinOf(mixer, 0));
    IPin* none = nullptr;
    EXPECT_EQ(VFW_E_NOT_FOUND, mixer->FindPin(u"Input2", &none));
    for (int i = 1; i <= 10; i++) {
        SCOPED_TRACE(i);
        ASSERT_EQ(S_OK, AddSource(AudioType(8000, 16, 1), Noise(800, uint32_t(i)), 400));
        IEnumPins* pins = nullptr;
        mixer->EnumPins(&pins);
        IPin* all[16] = {};
        ULONG count = 0;
        pins->Next(16, all, &count);
        pins->Release();
        for (ULONG k = 0; k < count; k++) all[k]->Release();
        EXPECT_EQ(ULONG(std::min(i + 1, 10) + 1), count);
    }
    // Ten inputs and no free one. A disconnected input stays as the free one; disconnecting a
    // second takes that second one out of the filter.
    for (const char16_t* name : {u"Input1", u"Input2"}) {
        IPin* input = Find(name);
        IPin* upstream = nullptr;
        input->ConnectedTo(&upstream);
        upstream->Disconnect();
        input->Disconnect();
        upstream->Release();
    }
    EXPECT_NE(nullptr, Find(u"Input1"));
    EXPECT_EQ(nullptr, Find(u"Input2"));
    EXPECT_EQ(10, [&] {
        IEnumPins* pins = nullptr;
        mixer->EnumPins(&pins);
        IPin* all[16] = {};
        ULONG count = 0;
        pins->Next(16, all, &count);
        pins->Release();
        for (ULONG k = 0; k < count; k++) all[k]->Release();
        return int(count);
    }());
}

TEST_F(Mixer, RefusesInputsItCannotAdd) {
    CMediaType alaw = AudioType(22050, 8, 1);
    reinterpret_cast<WAVEFORMATEX*>(alaw.Format())->wFormatTag = WAVE_FORMAT_ALAW;
    EXPECT_TRUE(FAILED(AddSource(alaw, Noise(100, 1), 100)));
    sources.clear();
    EXPECT_TRUE(FAILED(AddSource(AudioType(22050, 24, 1), Noise(99, 1), 99)));
    sources.clear();
    ASSERT_EQ(S_OK, AddSource(AudioType(22050, 16, 1), Noise(100, 1), 100));
    // The second input must match the first's rate, channels and width.
    EXPECT_TRUE(FAILED(AddSource(AudioType(44100, 16, 1), Noise(100, 1), 100)));
    sources.pop_back();
    EXPECT_TRUE(FAILED(AddSource(AudioType(22050, 16, 2), Noise(100, 1), 100)));
    sources.pop_back();
    EXPECT_EQ(S_OK, AddSource(AudioType(22050, 16, 1), Noise(100, 2), 100));
}

TEST_F(Mixer, FlushesDownstreamOnceEveryInputFlushes) {
    ASSERT_EQ(S_OK, AddSource(AudioType(8000, 16, 1), Noise(800, 1), 400));
    ASSERT_EQ(S_OK, AddSource(AudioType(8000, 16, 1), Noise(800, 2), 400));
    AddSink();
    IMediaControl* control = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    log.Clear();
    IPin* first = Find(u"Input1");
    IPin* second = Find(u"Input2");
    first->BeginFlush();
    EXPECT_EQ(0, log.Count("sink.In: BeginFlush"));
    // A flushing input drops what it is given.
    IMemInputPin* memory = nullptr;
    first->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&memory));
    HRESULT hr = S_OK;
    auto* allocator = new CMemAllocator(TEXT("test"), nullptr, &hr);
    allocator->AddRef();
    ALLOCATOR_PROPERTIES want{1, 400, 1, 0}, got{};
    allocator->SetProperties(&want, &got);
    allocator->Commit();
    IMediaSample* sample = nullptr;
    ASSERT_EQ(S_OK, allocator->GetBuffer(&sample, nullptr, nullptr, 0));
    sample->SetActualDataLength(400);
    EXPECT_EQ(S_FALSE, memory->Receive(sample));
    sample->Release();
    second->BeginFlush();
    EXPECT_EQ(1, log.Count("sink.In: BeginFlush"));
    first->EndFlush();
    second->EndFlush();
    EXPECT_EQ(1, log.Count("sink.In: EndFlush"));
    allocator->Decommit();
    allocator->Release();
    memory->Release();
    control->Stop();
    control->Release();
}

TEST(MixerLibrary, RegistersItsFilterAndRemovesIt) {
    zeltest::ComScope com;
    streamtest::ExpectRegistrationRoundTrip({"qfxmixer.ax", &CLSID_QuorvelMixer, u"Quorvel Mixer",
                                             0x200000, nullptr, nullptr, u"Output"});
}

TEST_F(Mixer, PassesPositionsToEverySource) {
    ASSERT_EQ(S_OK, AddSource(AudioType(8000, 16, 1), Noise(16000, 1), 1600));
    ASSERT_EQ(S_OK, AddSource(AudioType(8000, 16, 1), Noise(16000, 2), 1600));
    IMediaSeeking* seeking = nullptr;
    ASSERT_EQ(S_OK, Find(u"Output")->QueryInterface(IID_IMediaSeeking,
                                                    reinterpret_cast<void**>(&seeking)));
    EXPECT_EQ(S_OK, seeking->SetTimeFormat(&TIME_FORMAT_SAMPLE));
    LONGLONG first = 1600, last = 4000;
    EXPECT_EQ(S_OK, seeking->SetPositions(&first, AM_SEEKING_AbsolutePositioning, &last,
                                          AM_SEEKING_AbsolutePositioning));
    for (SpySource* s : sources) EXPECT_EQ(1600, s->LastSeek());
    LONGLONG duration = 0;
    EXPECT_EQ(S_OK, seeking->GetDuration(&duration));
    EXPECT_EQ(8000, duration);
    EXPECT_EQ(E_INVALIDARG, seeking->SetRate(0));
    seeking->Release();
}

}  // namespace
