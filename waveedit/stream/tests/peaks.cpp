// Peaks read by the Peak Reader over the stream's file: which reads happen (the reader counts
// its runs), which windows are cached, and values against the samples' own minimum and
// maximum; and a conversion into IMA ADPCM that sox decodes.
#include "vpeakrdr.h"
#include "support.h"

namespace kmtest {
namespace {

class StreamPeaks : public StreamTest {
  protected:
    void SetUp() override {
        StreamTest::SetUp();
        uint32_t x = 12345;
        samples.resize(size_t(kFrames) * 2);
        for (auto& s : samples) s = int16_t((x = x * 1664525 + 1013904223) >> 16);
        Bytes data(samples.size() * 2);
        memcpy(data.data(), samples.data(), data.size());
        stream = new VAudioStream(&doc, UserFile("long.wav", PcmFile(44100, 16, 2, data)));
        runs = reinterpret_cast<PEAKREADER_RUNS>(
            GetProcAddress(GetModuleHandleA("peakread.ax"), "PeakReaderRuns"));
    }
    void TearDown() override {
        delete stream;
        StreamTest::TearDown();
    }
    // Minimum and maximum of channel c over frames [from, to).
    std::pair<int, int> Range(int c, DWORD from, DWORD to) const {
        int lo = 32767, hi = -32768;
        for (DWORD f = from; f < to; ++f)
            lo = std::min<int>(lo, samples[f * 2 + c]), hi = std::max<int>(hi, samples[f * 2 + c]);
        return {lo, hi};
    }
    LONG Runs() { return runs ? runs() : -1; }

    static constexpr DWORD kFrames = 441000;
    std::vector<int16_t> samples;
    CWavorin32Doc doc;
    VAudioStream* stream = nullptr;
    PEAKREADER_RUNS runs = nullptr;
};

TEST_F(StreamPeaks, OverviewReadsTheWholeStreamOnceAtOneHundredFramesAnEntry) {
    ASSERT_NE(runs, nullptr);
    // The reader is loaded by the first read; count from there.
    LONG before = 0;
    EXPECT_EQ(stream->PrepareOverviewPeaks(0, kFrames - 1, 400), S_OK);
    before = Runs() - 1;
    const PeakBuffer* left = stream->CurrentLeft();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->count, 4411u);
    EXPECT_EQ(left->framesPerEntry, 100u);
    EXPECT_EQ(stream->PrepareOverviewPeaks(0, kFrames - 1, 400), S_OK);
    EXPECT_EQ(Runs(), before + 1);
    for (DWORD i : {0u, 1u, 2500u, 4409u}) {
        SHORT lo = 0, hi = 0;
        ASSERT_EQ(stream->GetPeak(i * 100, 100.0, lo, hi, FALSE), S_OK);
        auto expected = Range(1, i * 100, i * 100 + 100);
        EXPECT_EQ(lo, expected.first) << i;
        EXPECT_EQ(hi, expected.second) << i;
    }
    // An edit, an undo or a redo makes the views read again.
    stream->InvalidateOverviewPeaks();
    stream->PrepareOverviewPeaks(0, kFrames - 1, 400);
    EXPECT_EQ(Runs(), before + 2);
}

// The overview read again after an edit goes into the previous overview's pages, and reads
// exactly as a first read: an entry the new read does not reach is empty again, not left over.
TEST_F(StreamPeaks, AnOverviewReadAgainInTheSamePagesHoldsNothingOfTheLastRead) {
    // Fifty more frames: the last entry then holds the last fifty of the original samples.
    delete stream->InsertSilenceSelection(100, 150);
    ASSERT_EQ(stream->GetLength(), kFrames + 50);
    ASSERT_EQ(stream->PrepareOverviewPeaks(0, kFrames + 49, 400), S_OK);
    const PeakBuffer* before = stream->CurrentLeft();
    ASSERT_NE(before, nullptr);
    const DWORD* pages = before->entries.data();
    ASSERT_NE(pages[4410], 0u);
    delete stream->DeleteSelection(100, 150);
    ASSERT_EQ(stream->GetLength(), kFrames);
    stream->InvalidateOverviewPeaks();
    ASSERT_EQ(stream->PrepareOverviewPeaks(0, kFrames - 1, 400), S_OK);
    const PeakBuffer* left = stream->CurrentLeft();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->entries.data(), pages);  // the same pages again
    ASSERT_EQ(left->count, 4411u);
    for (int c = 0; c < 2; ++c) {
        SHORT lo = 0, hi = 0;
        for (DWORD i : {0u, 1u, 2000u, 4409u}) {
            ASSERT_EQ(stream->GetPeak(i * 100, 100.0, lo, hi, c == 0), S_OK);
            auto expected = Range(c, i * 100, i * 100 + 100);
            EXPECT_EQ(lo, expected.first) << c << " " << i;
            EXPECT_EQ(hi, expected.second) << c << " " << i;
        }
    }
    // No frame reaches the last entry: it is empty, as in a first read.
    const DWORD empty = 0;
    EXPECT_EQ(left->entries[4410], empty);
}

TEST_F(StreamPeaks, ViewCachesAWindowAroundTheRequestAndReusesIt) {
    stream->PrepareViewPeaks(0, 9999, 1000);
    const LONG after = Runs();
    const PeakBuffer* left = stream->CurrentLeft();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->count, 32768u);
    EXPECT_EQ(left->framesPerEntry, 1u);
    EXPECT_EQ(left->firstFrame, 0u);
    EXPECT_EQ(left->lastFrame, 32767u);
    stream->PrepareViewPeaks(5000, 9000, 1000);
    stream->PrepareViewPeaks(20000, 30000, 500);
    EXPECT_EQ(Runs(), after);
    struct Row {
        DWORD frame;
        double spp;
        int channel;
    } rows[] = {{123, 1.0, 0}, {123, 1.0, 1}, {200, 10.0, 0}, {32000, 25.5, 1}};
    for (const Row& r : rows) {
        SHORT lo = 0, hi = 0;
        ASSERT_EQ(stream->GetPeak(r.frame, r.spp, lo, hi, r.channel == 0), S_OK);
        // The entry of the end frame is left out; a one-entry range is that entry.
        auto expected =
            Range(r.channel, r.frame, std::max<DWORD>(r.frame + DWORD(r.spp), r.frame + 1));
        EXPECT_EQ(lo, expected.first) << r.frame;
        EXPECT_EQ(hi, expected.second) << r.frame;
    }
    DWORD index = 9;
    EXPECT_EQ(stream->PeakIndex(40000, index), E_FAIL);
    // Beyond the cached window: read again, clamped to the stream.
    stream->PrepareViewPeaks(kFrames - 2000, kFrames + 5000, 1000);
    EXPECT_EQ(Runs(), after + 1);
    EXPECT_LE(stream->CurrentLeft()->lastFrame, kFrames);
}

TEST_F(StreamPeaks, ConvertsToImaAdpcmWithTheFrameCount) {
    ASSERT_EQ(0,
              std::system(("sox -n -r 22050 -b 16 -c 1 " + Host("C:\\Sounds\\tone.wav").string() +
                           " synth 0.5 sine 440 vol 0.5 2>/dev/null")
                              .c_str()));
    CWavorin32Doc toneDoc;
    VAudioStream tone(&toneDoc, "C:\\Sounds\\tone.wav");
    const DWORD frames = tone.GetLength();
    Bytes ima(20, 0);
    WAVEFORMATEX* f = reinterpret_cast<WAVEFORMATEX*>(ima.data());
    *f = {0x11, 1, 22050, 22050 * 512 / 1017, 512, 4, 2};
    ima[18] = BYTE(1017 & 0xFF), ima[19] = BYTE(1017 >> 8);
    VWaveFile* made = nullptr;
    ASSERT_EQ(tone.ConvertToFormat(VWaveFormat(f), &made), S_OK);
    ASSERT_NE(made, nullptr);
    std::unique_ptr<VWaveFile> file(made);
    ASSERT_TRUE(file->Reopen(CFile::modeRead));
    BYTE* fact = nullptr;
    DWORD size = 0;
    ASSERT_TRUE(file->ReadChunkData(kFact, fact, size));
    ASSERT_EQ(size, 4u);
    EXPECT_EQ(fact[0] | fact[1] << 8 | fact[2] << 16 | DWORD(fact[3]) << 24, frames);
    delete[] fact;
    file->Close();
    // sox decodes it close to the original.
    std::filesystem::path decoded = Host("C:\\Sounds\\decoded.raw"),
                          original = Host("C:\\Sounds\\tone.raw");
    ASSERT_EQ(0, std::system(("sox " + Host(file->GetPath()).string() + " -e signed -b 16 -t raw " +
                              decoded.string() + " 2>/dev/null")
                                 .c_str()));
    ASSERT_EQ(0, std::system(("sox " + Host("C:\\Sounds\\tone.wav").string() + " -t raw " +
                              original.string())
                                 .c_str()));
    Bytes a = ReadAll(original), b = ReadAll(decoded);
    ASSERT_GE(b.size(), a.size() - 2048);
    // The codec needs a few samples to adapt its step to the tone's first rise.
    int worst = 0;
    for (size_t i = 128; i + 1 < std::min(a.size(), b.size()); i += 2)
        worst = std::max(worst,
                         std::abs(int16_t(a[i] | a[i + 1] << 8) - int16_t(b[i] | b[i + 1] << 8)));
    EXPECT_LT(worst, 1000);
    CString path = file->GetPath();
    file.reset();
    DeleteFileA(path);
    // An empty target converts nothing.
    EXPECT_EQ(tone.ConvertToFormat(VWaveFormat()), E_FAIL);
}

}  // namespace
}  // namespace kmtest
