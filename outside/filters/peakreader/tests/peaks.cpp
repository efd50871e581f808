// The Peak Reader registered and created by CLSID, fed by a spy source in a graph: entries
// against the test's own minimum and maximum, positions, 8-bit scaling and the count limit.
#include <gtest/gtest.h>

#include <algorithm>

#include "graphspy.h"
#include "regserver.h"
#include "vpeakrdr.h"

using namespace zelspy;

namespace {

// Plays a spy source into the peak reader in a real filter graph and compares the entries it wrote
// with extremes worked out again from the same samples. A test first hands the reader its own
// DWORD arrays, a count and a block size through `peaks`; Run then connects the source and plays
// until the graph's first event, after which the arrays are read. The fixture's raw pointers each
// own one reference: SetUp and Run take them and TearDown gives them back. The refusal test makes
// its connection by hand, because Run asserts that connecting succeeds.
class Peaks : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, com.result());
        // Creating the reader by CLSID further down depends on this registration.
        ASSERT_EQ(S_OK, zeltest::RegisterServer("peakread.ax"));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, reinterpret_cast<void**>(&graph)));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_PeakReader, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IBaseFilter, reinterpret_cast<void**>(&reader)));
        ASSERT_EQ(S_OK, graph->AddFilter(reader, u"reader"));
        ASSERT_EQ(S_OK, reader->QueryInterface(IID_IVPeakReader, reinterpret_cast<void**>(&peaks)));
    }
    // This also runs when an ASSERT in SetUp returned early, hence the null checks. The pointers
    // keep their old values, so a test that calls SetUp again must null them first.
    void TearDown() override {
        for (IUnknown* u : {static_cast<IUnknown*>(peaks), static_cast<IUnknown*>(reader),
                            static_cast<IUnknown*>(graph)})
            if (u) u->Release();
        if (source) source->Release();
    }

    // Connects a source of `buffers` in `type`, optionally positions it, and runs to the end.
    void Run(const CMediaType& type, std::vector<std::vector<BYTE>> buffers, LONGLONG first = -1,
             LONGLONG last = -1) {
        source = new SpySource(&log, type, std::move(buffers));
        // The fixture's own reference, apart from any the graph takes.
        source->AddRef();
        // A failing ASSERT in this helper leaves only Run; the calling test carries on with its
        // comparisons.
        ASSERT_EQ(S_OK, graph->AddFilter(source, u"source"));
        IEnumPins* pins = nullptr;
        IPin* in = nullptr;
        ASSERT_EQ(S_OK, reader->EnumPins(&pins));
        ASSERT_EQ(S_OK, pins->Next(1, &in, nullptr));
        pins->Release();
        // ConnectDirect puts no other filter in between, so the reader gets the source's format
        // unconverted.
        ASSERT_EQ(S_OK, graph->ConnectDirect(source->GetPin(0), in, nullptr));
        in->Release();
        // The default of -1 skips positioning.
        if (first >= 0) {
            ASSERT_EQ(S_OK, SetSamplePositions(graph, first, last));
        }
        EXPECT_EQ(EC_COMPLETE, RunToFirstEvent(graph));
    }

    // Declared first, so it is destroyed after the other members; TearDown has released the
    // interfaces by then.
    zeltest::ComScope com;
    IGraphBuilder* graph = nullptr;
    IBaseFilter* reader = nullptr;
    IVPeakReader* peaks = nullptr;
    SpySource* source = nullptr;
    CallLog log;
};

std::vector<BYTE> Bytes16(const std::vector<int16_t>& s) {
    std::vector<BYTE> b(s.size() * 2);
    // Takes over the memory order of the samples, which on little-endian Windows is the order of
    // 16-bit PCM.
    memcpy(b.data(), s.data(), b.size());
    return b;
}

// The expected entry for frames [from, to) of one channel.
DWORD Expect(const std::vector<int16_t>& s, int channels, int c, size_t from, size_t to) {
    // Starting at the opposite ends lets the first sample replace both values.
    int lo = 32767, hi = -32768;
    for (size_t f = from; f < to; ++f) {
        lo = std::min<int>(lo, s[f * channels + c]);
        hi = std::max<int>(hi, s[f * channels + c]);
    }
    // The minimum is the low word and the maximum the high word, each a 16-bit two's complement
    // value: -2 and 3 give 0x0003FFFE.
    return MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi));
}

TEST_F(Peaks, StereoBlocksWithAPartialLastBlockAcrossBuffers) {
    // Rounds up: 1063 / 64 gives 16 entries, the last covering only the 40 frames from 960.
    const size_t frames = 1000, b = 64, count = (frames + b - 1) / b;
    std::vector<int16_t> s(frames * 2);
    uint32_t x = 7;
    // A fixed seed makes the samples the same on every run. The high half is taken because the low
    // bits of such a generator repeat quickly.
    for (auto& v : s) v = static_cast<int16_t>((x = x * 1664525 + 1013904223) >> 16);
    auto bytes = Bytes16(s);
    // Buffers that split blocks and frames' channels unevenly.
    std::vector<std::vector<BYTE>> buffers{{bytes.begin(), bytes.begin() + 1000},
                                           {bytes.begin() + 1000, bytes.end()}};
    // Two entries more than the reader is told of, filled with a marker so that a write past the
    // count shows.
    std::vector<DWORD> left(count + 2, 0xDEADBEEF), right(count + 2, 0xDEADBEEF);
    ASSERT_EQ(S_OK, peaks->SetStereoBuffers(left.data(), right.data(), static_cast<LONG>(count)));
    ASSERT_EQ(S_OK, peaks->SetBlockSize(b));
    // SetUp has already loaded the server into this process, so its module handle can be looked up
    // without loading it again.
    auto runs = reinterpret_cast<PEAKREADER_RUNS>(
        GetProcAddress(GetModuleHandleA("peakread.ax"), "PeakReaderRuns"));
    ASSERT_TRUE(runs);
    // Only the difference is checked, so runs made by earlier tests in this process do not count.
    LONG before = runs();
    // The first buffer holds 1000 / 4 = 250 frames and ends 58 frames into block 3, whose entry
    // therefore needs samples from both buffers.
    Run(AudioType(22050, 16, 2), buffers);
    EXPECT_EQ(runs(), before + 1);
    for (size_t i = 0; i < count; ++i) {
        size_t to = std::min(frames, (i + 1) * b);
        EXPECT_EQ(left[i], Expect(s, 2, 0, i * b, to)) << i;
        EXPECT_EQ(right[i], Expect(s, 2, 1, i * b, to)) << i;
    }
    EXPECT_EQ(left[count], 0xDEADBEEFu);  // never past the count
    EXPECT_EQ(right[count], 0xDEADBEEFu);
}

// Every width and channel count, with blocks shorter than a vector and blocks that end inside
// a vector's worth of frames, and buffers that split a block: each entry equals the block's
// own minimum and maximum. Crossed buffers: stereo data in a mono buffer keeps the left
// channel, mono data in stereo buffers gives both the same entries.
TEST_F(Peaks, EveryFormatMatchesItsBlocksExtremes) {
    // No block size here divides 1001: sizes 5, 8, 16 and 37 leave last blocks of 1, 1, 9 and 2
    // frames.
    const size_t frames = 1001;
    struct Pass {
        size_t b;
        bool crossed;
    };
    for (Pass pass :
         {Pass{5, false}, Pass{8, false}, Pass{16, false}, Pass{37, false}, Pass{37, true}})
        for (WORD bits : {WORD(8), WORD(16)})
            for (WORD channels : {WORD(1), WORD(2)}) {
                SCOPED_TRACE(testing::Message()
                             << bits << "-bit, " << channels << " channel(s), " << pass.b
                             << " frames a block" << (pass.crossed ? ", crossed buffers" : ""));
                const size_t b = pass.b;
                // Crossing flips the choice: stereo data then gets the mono buffer and mono data
                // the stereo pair.
                const bool stereoBuffers = (channels == 2) != pass.crossed;
                const size_t count = (frames + b - 1) / b;
                // Each combination gets a fresh graph and reader. The pointers are nulled in
                // between so that, if SetUp fails halfway, the final TearDown does not release old
                // ones twice.
                TearDown();
                graph = nullptr, reader = nullptr, peaks = nullptr, source = nullptr;
                SetUp();
                const size_t width = bits / 8, align = width * channels;
                std::vector<BYTE> bytes(frames * align);
                uint32_t x = 11;
                for (auto& v : bytes) v = static_cast<BYTE>((x = x * 1664525 + 1013904223) >> 24);
                // The extremes of the range, in both channels.
                for (size_t i = 0; i < width * channels; ++i)
                    bytes[5 * align + i] = bits == 8 ? 0 : (i % 2 ? 0x80 : 0x00),
                                      bytes[900 * align + i] =
                                          bits == 8 ? 255 : (i % 2 ? 0x7F : 0xFF);
                // The sample on the 16-bit scale. Unsigned 8-bit values are centred and multiplied
                // by 256, so 0 becomes -32768 and 255 becomes 32512; 16-bit values are put
                // together low byte first.
                auto sample = [&](size_t f, int c) {
                    const BYTE* at = &bytes[f * align + c * width];
                    return bits == 8 ? (at[0] - 128) * 256
                                     : static_cast<int16_t>(at[0] | at[1] << 8);
                };
                std::vector<DWORD> left(count, 0xDEADBEEF), right(count, 0xDEADBEEF);
                if (stereoBuffers)
                    ASSERT_EQ(S_OK,
                              peaks->SetStereoBuffers(left.data(), right.data(), LONG(count)));
                else
                    ASSERT_EQ(S_OK, peaks->SetMonoBuffer(left.data(), LONG(count)));
                ASSERT_EQ(S_OK, peaks->SetBlockSize(b));
                // Frame 333 lies 3 frames into a block of 5, 5 into one of 8 and 13 into one of
                // 16; with blocks of 37 it falls between two blocks.
                const size_t cut = 333 * align;
                Run(AudioType(22050, bits, channels),
                    {{bytes.begin(), bytes.begin() + cut}, {bytes.begin() + cut, bytes.end()}});
                for (size_t i = 0; i < count; ++i)
                    for (int c = 0; c < 2; ++c) {
                        // The reader was never given `right` here, so the marker must still be
                        // there.
                        if (c == 1 && !stereoBuffers) {
                            EXPECT_EQ(right[i], 0xDEADBEEFu);
                            continue;
                        }
                        // Mono data has only channel 0, which both stereo buffers must then show.
                        const int from = c < channels ? c : 0;
                        int lo = 32767, hi = -32768;
                        for (size_t f = i * b; f < std::min(frames, (i + 1) * b); ++f)
                            lo = std::min(lo, sample(f, from)), hi = std::max(hi, sample(f, from));
                        EXPECT_EQ((c ? right : left)[i],
                                  MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi)))
                            << "entry " << i << " channel " << c;
                    }
            }
}

TEST_F(Peaks, EightBitMonoFromAPositionWithinTheCount) {
    std::vector<BYTE> first(100), second(100);
    for (int i = 0; i < 100; ++i)
        first[i] = static_cast<BYTE>(i), second[i] = static_cast<BYTE>(255 - i);
    std::vector<DWORD> entries(3, 0xDEADBEEF);
    // The 100 frames of the second buffer would make four blocks of 30, but the count allows two
    // entries; the third keeps its marker.
    ASSERT_EQ(S_OK, peaks->SetMonoBuffer(entries.data(), 2));
    ASSERT_EQ(S_OK, peaks->SetBlockSize(30));
    // The refused 0 must leave the 30 in force, as the entries below are for blocks of 30.
    EXPECT_EQ(E_INVALIDARG, peaks->SetBlockSize(0));
    // Positioned in the second buffer: the reader sees it from its start.
    Run(AudioType(8000, 8, 1), {first, second}, 150, 199);
    auto at = [](int v) { return static_cast<WORD>((v - 128) * 256); };
    // The second buffer falls from 255, so its first 30 frames end at 226: the minimum is (226 -
    // 128) * 256 = 25088 and the maximum 32512. Counting from frame 150 instead would give lower
    // values.
    EXPECT_EQ(entries[0], MAKELONG(at(255 - 29), at(255)));
    EXPECT_EQ(entries[1], MAKELONG(at(255 - 59), at(255 - 30)));
    EXPECT_EQ(entries[2], 0xDEADBEEFu);
}

TEST_F(Peaks, RefusesWhatIsNotPcm) {
    CMediaType type = AudioType(8000, 8, 1);
    // Only the tag changes; the rest of the type stays as AudioType built it.
    reinterpret_cast<WAVEFORMATEX*>(type.Format())->wFormatTag = WAVE_FORMAT_ALAW;
    source = new SpySource(&log, type, {std::vector<BYTE>(10)});
    source->AddRef();
    ASSERT_EQ(S_OK, graph->AddFilter(source, u"source"));
    IEnumPins* pins = nullptr;
    IPin* in = nullptr;
    ASSERT_EQ(S_OK, reader->EnumPins(&pins));
    ASSERT_EQ(S_OK, pins->Next(1, &in, nullptr));
    pins->Release();
    EXPECT_NE(S_OK, graph->ConnectDirect(source->GetPin(0), in, nullptr));
    in->Release();
}

}  // namespace
