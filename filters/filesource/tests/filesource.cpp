// The file source in a graph: bytes against libsndfile, play ranges and repeats, time
// conversion, zero crossings, buffer size, and the files Load refuses.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <fstream>

#include "filesrc.h"
#include "streamtest.h"
#include "regserver.h"
#include "zel/machine.h"

using namespace zelspy;
using streamtest::CountingSink;

namespace {

// Gives the host path of a file in the machine's C:\TEMP; WindowsTemp gives the name the filter
// opens the same file by. The directory is made on each call, which succeeds when it already
// exists, so no test has to prepare it.
std::filesystem::path Temp(const std::string& name) {
    std::filesystem::create_directories(zel::machine().DriveC() / "TEMP");
    return zel::machine().DriveC() / "TEMP" / name;
}
// Each char is widened by itself, with no decoding, so names must stay ASCII.
std::u16string WindowsTemp(const std::string& name) {
    std::u16string s = u"C:\\TEMP\\";
    for (char c : name) s += char16_t(c);
    return s;
}

// Low byte first, as RIFF stores its numbers: 0x12345678 becomes 78 56 34 12.
void Put32(std::vector<BYTE>& v, uint32_t x) {
    for (int i = 0; i < 4; i++) v.push_back(BYTE(x >> (8 * i)));
}
void Put16(std::vector<BYTE>& v, uint16_t x) {
    v.push_back(BYTE(x));
    v.push_back(BYTE(x >> 8));
}
// Appends one chunk. With the default size of -1 the header tells the body's true length; any size
// from 0 up is written as given, while the whole body still follows, which is how tests make
// headers that disagree with the file. The pad byte depends on the real body: 3 bytes of data take
// 8 + 3 + 1 = 12 bytes.
void Chunk(std::vector<BYTE>& v, const char* id, const std::vector<BYTE>& body, int64_t size = -1) {
    v.insert(v.end(), id, id + 4);
    Put32(v, size < 0 ? uint32_t(body.size()) : uint32_t(size));
    v.insert(v.end(), body.begin(), body.end());
    if (body.size() & 1) v.push_back(0);
}
// The 16-byte format block without a cbSize field; a test that needs one appends it. Fmt(1, 2,
// 44100, 16) gives 176400 bytes a second and 4 bytes a frame.
std::vector<BYTE> Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
    std::vector<BYTE> f;
    Put16(f, tag);
    Put16(f, channels);
    Put32(f, rate);
    Put32(f, rate * channels * bits / 8);
    Put16(f, uint16_t(channels * bits / 8));
    Put16(f, bits);
    return f;
}
std::vector<BYTE> Riff(const std::vector<BYTE>& body, const char* form = "WAVE",
                       const char* id = "RIFF") {
    std::vector<BYTE> v(id, id + 4);
    // The size counts the form type's 4 bytes besides the body, so an empty body gives a size of 4
    // in a 12-byte file.
    Put32(v, uint32_t(body.size() + 4));
    v.insert(v.end(), form, form + 4);
    v.insert(v.end(), body.begin(), body.end());
    return v;
}
std::vector<BYTE> Pcm16(const std::vector<int16_t>& samples) {
    std::vector<BYTE> d;
    for (int16_t s : samples) Put16(d, uint16_t(s));
    return d;
}
std::vector<BYTE> WaveFile(const std::vector<BYTE>& fmt, const std::vector<BYTE>& data) {
    std::vector<BYTE> body;
    Chunk(body, "fmt ", fmt);
    Chunk(body, "data", data);
    return Riff(body);
}
void WriteFile(const std::filesystem::path& p, const std::vector<BYTE>& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before a test goes on to load it. An existing file of that name is replaced.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Each test starts with a new graph holding a new source filter. Since a filter that has loaded a
// file refuses another, tests with several files or settings call TearDown and SetUp themselves
// between cases. Those two calls must stay paired: TearDown leaves the old pointers in place, and
// the framework calls it once more when the test ends.
class FileSource : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, com.result());
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, reinterpret_cast<void**>(&graph)));
        ASSERT_EQ(S_OK, streamtest::CreateFromLibrary("qfilesource.ax", CLSID_QuorvelFileSource,
                                                      IID_IBaseFilter, &source));
        graph->AddFilter(source, u"source");
        source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&file));
        source->QueryInterface(IID_IVPlayRange, reinterpret_cast<void**>(&range));
        source->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    }
    void TearDown() override {
        // Stopped before anything is released, so that no streaming is under way while the
        // interfaces go; the graph is released last.
        control->Stop();
        for (IUnknown* u :
             std::initializer_list<IUnknown*>{control, seeking, range, file, source, graph})
            if (u) u->Release();
    }
    HRESULT Load(const std::string& name) { return file->Load(WindowsTemp(name).c_str(), nullptr); }
    // Connects the source to a sink that keeps `keep` samples (all of them by default).
    SpySink* Connect(int keep = 1 << 30) {
        // The fixture keeps no reference of its own to the sink, so the returned pointer is for
        // use before TearDown releases the graph.
        auto* sink = new CountingSink(&log, keep);
        graph->AddFilter(sink, u"sink");
        // An EXPECT, because gtest's ASSERT macros can't be used in a function that returns a
        // value.
        EXPECT_EQ(S_OK,
                  graph->ConnectDirect(streamtest::PinOf(source, 0), sink->GetPin(0), nullptr));
        return sink;
    }
    // Plays `data`, 16-bit mono at 1 kHz, from the file `name` in 50-frame samples and pauses
    // the graph once its sink holds the first of them.
    SpySink* PausedOn(const std::string& name, const std::vector<BYTE>& data) {
        WriteFile(Temp(name), WaveFile(Fmt(1, 1, 1000, 16), data));
        EXPECT_EQ(S_OK, Load(name));
        // A frame is 2 bytes here, so 100 bytes are 50 frames, or 50 ms at 1 kHz. The size is set
        // before the pin is connected.
        EXPECT_EQ(S_OK, range->SetBufferSize(100));
        SpySink* sink = Connect();
        EXPECT_TRUE(SUCCEEDED(control->Pause()));
        OAFilterState state = 0;
        EXPECT_EQ(S_OK, control->GetState(INFINITE, &state));  // the first sample is held
        return sink;
    }
    // The bytes of frames first up to, but without, last, at `block` bytes a frame: with a block
    // of 2, frames 100 to 200 are bytes 200 to 399. The range must lie inside data.
    static std::vector<BYTE> Frames(const std::vector<BYTE>& data, int block, LONGLONG first,
                                    LONGLONG last) {
        return std::vector<BYTE>(data.begin() + first * block, data.begin() + last * block);
    }

    // Declared first, so it is constructed before the other members and destroyed after them;
    // SetUp checks its result before it creates any object.
    zeltest::ComScope com;
    // Shared by the sinks of all the cases in a test; as a member it is still there while TearDown
    // releases the graph.
    CallLog log;
    IGraphBuilder* graph = nullptr;
    IBaseFilter* source = nullptr;
    IFileSourceFilter* file = nullptr;
    IVPlayRange* range = nullptr;
    IMediaSeeking* seeking = nullptr;
    IMediaControl* control = nullptr;
};

TEST_F(FileSource, DeliversTheBytesLibsndfileReadsWithTimesWithoutGaps) {
    struct Case {
        const char* name;
        const char* soxArgs;
    } cases[] = {
        {"m8.wav", "-r 11025 -b 8 -c 1 -e unsigned-integer"},
        {"s16.wav", "-r 44100 -b 16 -c 2"},
        {"m16.wav", "-r 22050 -b 16 -c 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string command = "sox -n " + std::string(c.soxArgs) + " " + Temp(c.name).string() +
                              " synth 0.77 sine 440 >/dev/null 2>&1";
        // Needs sox on the host's path; its output is thrown away, so a missing program shows only
        // as a non-zero status here.
        ASSERT_EQ(0, std::system(command.c_str()));
        SF_INFO info{};
        SNDFILE* sf = sf_open(Temp(c.name).c_str(), SFM_READ, &info);
        ASSERT_NE(nullptr, sf);
        // Room for 4 bytes a frame, the widest case in the table (16-bit stereo), and 16 more; the
        // vector is then cut to what was really read. A case with wider frames would need a larger
        // factor.
        std::vector<BYTE> expected(size_t(info.frames) * 4 + 16);
        expected.resize(size_t(sf_read_raw(sf, expected.data(), sf_count_t(expected.size()))));
        sf_close(sf);

        TearDown();
        SetUp();
        ASSERT_EQ(S_OK, Load(c.name));
        LONGLONG duration = 0;
        seeking->GetDuration(&duration);
        // Durations are in sample frames as long as no other time format is set.
        EXPECT_EQ(info.frames, duration);
        SpySink* sink = Connect();
        EXPECT_EQ(EC_COMPLETE, RunToFirstEvent(graph));
        EXPECT_EQ(expected, sink->Bytes());
        REFERENCE_TIME next = 0;
        for (const Received& r : sink->Samples()) {
            // Compared exactly: each sample must start at the very time the one before it stopped,
            // so rounding to 100 ns units may not open a gap or an overlap.
            EXPECT_EQ(next, r.start);
            next = r.stop;
        }
        // The end may be off by one frame and one 100 ns unit, at 44100 Hz about 228 units.
        EXPECT_NEAR(double(info.frames) * 1e7 / info.samplerate, double(next),
                    1.0 * 1e7 / info.samplerate + 1);
    }
}

TEST_F(FileSource, PlaysSeekingPositionsAndRepeatsTheRangeWithAndWithoutLeadIn) {
    std::vector<int16_t> ramp(1000);
    // Each frame's value is its own index, so a wrong byte in the result tells which frame was
    // played in its place.
    for (int i = 0; i < 1000; i++) ramp[size_t(i)] = int16_t(i);
    const std::vector<BYTE> data = Pcm16(ramp);
    WriteFile(Temp("ramp.wav"), WaveFile(Fmt(1, 1, 1000, 16), data));
    struct Case {
        LONG repeat, leadIn;
        // The number of samples the sink takes before it refuses more. At 50 frames each, 6
        // samples are 300 frames, three passes of 100 to 200; 8 are 400 frames, the 200 with the
        // lead-in and two further passes.
        int keep;
        std::vector<std::pair<int, int>> expected;  // frame ranges, in order
    } cases[] = {
        {0, 0, 1 << 30, {{100, 300}}},                    // seeking positions only
        {1, 0, 6, {{100, 200}, {100, 200}, {100, 200}}},  // 50-frame samples, three passes
        {1, 1, 8, {{0, 200}, {100, 200}, {100, 200}}},    // lead-in from the file's start
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repeat * 10 + c.leadIn);
        TearDown();
        SetUp();
        ASSERT_EQ(S_OK, Load("ramp.wav"));
        ASSERT_EQ(S_OK, range->SetBufferSize(100));  // 50 frames
        LONGLONG first = 100, last = 200;
        ASSERT_EQ(S_OK, range->SetRange(&first, &last));
        ASSERT_EQ(S_OK, range->SetPlayMode(c.repeat, c.leadIn, 0));
        LONGLONG stop = 0;
        seeking->GetStopPosition(&stop);
        // With no stop position set yet, a repeating source reports the largest 64-bit value as
        // its stop, and otherwise the file's 1000 frames.
        EXPECT_EQ(c.repeat ? 0x7FFFFFFFFFFFFFFFLL : 1000, stop);
        SpySink* sink = Connect(c.keep);
        // Set in every case to show which setting wins: without repeat the positions 100 to 300
        // are played and the range is ignored; with repeat the range is played and the stop at 300
        // has no effect.
        ASSERT_EQ(S_OK, SetSamplePositions(graph, 100, 300));
        long code = RunToFirstEvent(graph);
        // A repeating range doesn't come to an end by itself. The run ends when the sink refuses a
        // sample, which the graph reports as an abort.
        EXPECT_EQ(c.repeat ? EC_ERRORABORT : EC_COMPLETE, code);
        if (!c.repeat) {
            LONGLONG current = 0;
            seeking->GetCurrentPosition(&current);
            EXPECT_EQ(300, current);  // the next sample to read
        }
        std::vector<BYTE> want;
        for (auto [a, b] : c.expected) {
            auto part = Frames(data, 2, a, b);
            want.insert(want.end(), part.begin(), part.end());
        }
        EXPECT_EQ(want, sink->Bytes());
        REFERENCE_TIME next = 0;
        for (const Received& r : sink->Samples()) {
            // Stream time runs on across a repeat, even though the position in the file jumps back
            // to frame 100.
            EXPECT_EQ(next, r.start);
            next = r.stop;
        }
    }
}

// 300,001 stereo frames of noise: four quarter-megabyte pieces and a short fifth one, which
// two threads read at once and deliver in turn.
std::vector<BYTE> WriteBigFile(const std::string& name) {
    // 1,200,004 bytes: four pieces of 65536 frames make 262144, which leaves 37857 frames for the
    // fifth.
    std::vector<BYTE> data(300001 * 4);
    uint32_t x = 99;
    // A linear congruential generator that wraps at 32 bits. The fixed seed gives the same file on
    // every run, and the top byte is taken because the low bits of such a generator repeat after
    // short periods. With noise, swapped or doubled pieces can't pass for the right ones.
    for (BYTE& b : data) b = BYTE((x = x * 1664525 + 1013904223) >> 24);
    WriteFile(Temp(name), WaveFile(Fmt(1, 2, 44100, 16), data));
    return data;
}

TEST_F(FileSource, LargePiecesReadByTwoThreadsArriveWholeAndInOrder) {
    const std::vector<BYTE> data = WriteBigFile("big.wav");
    constexpr LONGLONG kPiece = 65536;  // frames in a quarter megabyte
    struct Case {
        LONGLONG first, last;
        int keep;
        long event;
    } cases[] = {
        {0, 300001, 1 << 30, EC_COMPLETE},
        {1000, 250001, 1 << 30, EC_COMPLETE},    // seeking positions
        {0, 2 * kPiece, 2, EC_ERRORABORT},       // the sink refuses the third piece
    };
    for (const Case& c : cases) {
        // The sum only tells the cases apart in a failure message.
        SCOPED_TRACE(c.first * 10 + c.keep);
        TearDown();
        SetUp();
        ASSERT_EQ(S_OK, Load("big.wav"));
        ASSERT_EQ(S_OK, range->SetBufferSize(kPiece * 4));
        SpySink* sink = Connect(c.keep);
        // Cases that start at 0 play with the default positions. In the third, `last` is therefore
        // no stop position but the end of the two pieces the sink keeps.
        if (c.first) {
            ASSERT_EQ(S_OK, SetSamplePositions(graph, c.first, c.last));
        }
        EXPECT_EQ(c.event, RunToFirstEvent(graph));
        EXPECT_EQ(Frames(data, 4, c.first, c.last), sink->Bytes());
        const std::vector<Received> samples = sink->Samples();
        REFERENCE_TIME next = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            EXPECT_EQ(next, samples[i].start) << i;
            next = samples[i].stop;
            // Only the last piece may be short: frames 1000 to 250001 are three full pieces and
            // one of 52393 frames.
            if (i + 1 < samples.size()) {
                EXPECT_EQ(size_t(kPiece * 4), samples[i].bytes.size());
            }
        }
        if (c.event == EC_COMPLETE) {
            // Two threads read, yet the sink must be told of the end just once.
            EXPECT_EQ(1, sink->EndOfStreams());
            EXPECT_NEAR(double(c.last - c.first) * 1e7 / 44100, double(next), 1e7 / 44100 + 1);
        }
    }
}

// Paused, the sink holds the first piece while the other thread waits with the second; a stop
// then ends both readers, and the next run reads the whole file again.
TEST_F(FileSource, AStopWhileTwoReadersWaitLetsTheNextRunReadTheWholeFile) {
    const std::vector<BYTE> data = WriteBigFile("held.wav");
    ASSERT_EQ(S_OK, Load("held.wav"));
    ASSERT_EQ(S_OK, range->SetBufferSize(256 * 1024));
    SpySink* sink = Connect();
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    OAFilterState state = 0;
    ASSERT_EQ(S_OK, control->GetState(INFINITE, &state));
    ASSERT_EQ(S_OK, control->Stop());
    // The sample held during the pause is dropped by the stop and not counted as received, so the
    // bytes compared below come from the second run alone.
    EXPECT_TRUE(sink->Samples().empty());
    EXPECT_EQ(EC_COMPLETE, RunToFirstEvent(graph));
    EXPECT_EQ(data, sink->Bytes());
    EXPECT_EQ(1, sink->EndOfStreams());
}

TEST_F(FileSource, ConvertsStreamTimeIntoTheSampleHeardAcrossRepeats) {
    WriteFile(Temp("k.wav"), WaveFile(Fmt(1, 1, 1000, 16), Pcm16(std::vector<int16_t>(1000))));
    ASSERT_EQ(S_OK, Load("k.wav"));
    LONGLONG first = 100, last = 200;
    range->SetRange(&first, &last);
    range->SetPlayMode(1, 0, 0);
    SpySink* sink = Connect();
    // Blocked before the pause and let go after the last question, so all the conversions are
    // asked of a paused graph.
    sink->Block();
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    LONGLONG sample = -1;
    const GUID media = TIME_FORMAT_MEDIA_TIME, samples = TIME_FORMAT_SAMPLE;
    // At 1 kHz a frame lasts 10000 units, so 200000 units are 20 frames past the range's start at
    // 100.
    ASSERT_EQ(S_OK, seeking->ConvertTimeFormat(&sample, &samples, 200000, &media));  // 20 ms
    EXPECT_EQ(120, sample);
    // 150 frames are one pass of 100 and 50 more, and those 50 count from frame 100 again.
    ASSERT_EQ(S_OK, seeking->ConvertTimeFormat(&sample, &samples, 1500000, &media));  // 150 ms
    EXPECT_EQ(150, sample);  // 50 ms into the second pass
    // A target format the source can't convert to gives S_FALSE, which a SUCCEEDED check would let
    // through; a null target is an error.
    EXPECT_EQ(S_FALSE, seeking->ConvertTimeFormat(&sample, &TIME_FORMAT_NONE, 1, &media));
    EXPECT_EQ(E_INVALIDARG, seeking->ConvertTimeFormat(nullptr, &samples, 1, &media));
    sink->Unblock();
}

TEST_F(FileSource, FindsZeroCrossingsInEitherDirection) {
    WriteFile(Temp("zc.wav"), WaveFile(Fmt(1, 1, 8000, 16), Pcm16({-3, -1, 2, 4, 3, 1, -2, -5})));
    WriteFile(Temp("quiet.wav"), WaveFile(Fmt(1, 2, 8000, 16), Pcm16(std::vector<int16_t>(16))));
    // The expected result is the frame of the crossing pair that lies nearer zero. When nothing is
    // found, the result is the position the search began at; in the silent file the frame after
    // the start already counts as a crossing.
    struct Case {
        const char* file;
        LONGLONG position;
        LONG direction, mode;
        LONGLONG expected;
    } cases[] = {
        {"zc.wav", 0, ZC_FORWARD, ZC_RISING, 1},   // -1 lies nearer the centre than 2
        {"zc.wav", 0, ZC_FORWARD, ZC_FALLING, 5},  // 1 then -2: 1 is nearer
        {"zc.wav", 0, ZC_FORWARD, ZC_NONE, 0},
        {"zc.wav", 7, ZC_BACKWARD, ZC_FALLING, 5},
        {"zc.wav", 7, ZC_BACKWARD, ZC_RISING, 1},
        {"zc.wav", 3, ZC_FORWARD, ZC_RISING, 3},  // none after frame 3
        {"quiet.wav", 4, ZC_FORWARD, ZC_RISING, 5},
    };
    std::string loaded;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.position));
        // A new filter is made only when the file changes, so the rows for one file must stay
        // together in the table.
        if (loaded != c.file) {
            TearDown();
            SetUp();
            ASSERT_EQ(S_OK, Load(c.file));
            loaded = c.file;
        }
        IVSampleReader* reader = nullptr;
        source->QueryInterface(IID_IVSampleReader, reinterpret_cast<void**>(&reader));
        // The limit of 100 is larger than either file, so it is the file's ends that bound these
        // searches.
        LONGLONG position = c.position, result = -1, limit = 100;
        EXPECT_EQ(S_OK,
                  reader->FindZeroCrossing(&position, &result, c.direction, 1, c.mode, &limit));
        EXPECT_EQ(c.expected, result);
        // Both files hold 8 frames, the second as 16 values in two channels, so 8 is the first
        // position past the end.
        position = 8;
        EXPECT_EQ(E_INVALIDARG, reader->FindZeroCrossing(&position, &result, 0, 1, 0, &limit));
        // Back to a valid position, so that the refusal below comes from the direction 2.
        position = 0;
        EXPECT_EQ(E_INVALIDARG, reader->FindZeroCrossing(&position, &result, 2, 1, 0, &limit));
        reader->Release();
    }
}

TEST_F(FileSource, ASearchWhileThePausedStreamReadsLeavesTheStreamWhereItWas) {
    std::vector<int16_t> ramp(1000);
    // The values climb from -3 to 3 and start again every 7 frames, so there is a rising crossing
    // in each cycle: frame 903 is -3, 905 is -1 and 906 is 0.
    for (int i = 0; i < 1000; i++) ramp[size_t(i)] = int16_t(i % 7 - 3);
    const std::vector<BYTE> data = Pcm16(ramp);
    SpySink* sink = PausedOn("search.wav", data);
    IVSampleReader* reader = nullptr;
    source->QueryInterface(IID_IVSampleReader, reinterpret_cast<void**>(&reader));
    // Far from the 50 frames the sink holds, so the search has to read elsewhere in the file. If
    // that moved the stream's own place, the bytes compared at the end would differ.
    LONGLONG position = 900, result = -1, limit = 50;
    ASSERT_EQ(S_OK, reader->FindZeroCrossing(&position, &result, ZC_FORWARD, 1, ZC_RISING, &limit));
    EXPECT_EQ(906, result);  // -1 at 905, 0 at 906
    reader->Release();
    EXPECT_EQ(EC_COMPLETE, RunToFirstEvent(graph));
    EXPECT_EQ(data, sink->Bytes());
}

// The first 50 frames wait in the paused sink; a start moved past them while paused is where
// reading goes on, whatever the source read before.
TEST_F(FileSource, AStartMovedAheadWhilePausedIsWhereReadingGoesOn) {
    std::vector<int16_t> ramp(1000);
    for (int i = 0; i < 1000; i++) ramp[size_t(i)] = int16_t(i);
    const std::vector<BYTE> data = Pcm16(ramp);
    SpySink* sink = PausedOn("jump.wav", data);
    LONGLONG start = 500;
    ASSERT_EQ(S_OK, range->SetStart(&start));
    EXPECT_EQ(EC_COMPLETE, RunToFirstEvent(graph));
    // The 50 frames already delivered are still played; frames 50 to 499 must not appear at all.
    std::vector<BYTE> want = Frames(data, 2, 0, 50), rest = Frames(data, 2, 500, 1000);
    want.insert(want.end(), rest.begin(), rest.end());
    EXPECT_EQ(want, sink->Bytes());
}

TEST_F(FileSource, AnswersSeekingQuestionsAndItsFileName) {
    WriteFile(Temp("q.wav"), WaveFile(Fmt(1, 1, 8000, 8), std::vector<BYTE>(8000, 0x80)));
    LPOLESTR name = nullptr;
    // Without a file the call still succeeds and gives a null name; the media type is optional.
    EXPECT_EQ(S_OK, file->GetCurFile(&name, nullptr));
    EXPECT_EQ(nullptr, name);
    ASSERT_EQ(S_OK, Load("q.wav"));
    AM_MEDIA_TYPE mt{};
    ASSERT_EQ(S_OK, file->GetCurFile(&name, &mt));
    EXPECT_EQ(std::u16string(u"C:\\TEMP\\q.wav"), std::u16string(name));
    EXPECT_EQ(MEDIATYPE_Audio, mt.majortype);
    // The name is allocated for the caller, who frees it with the COM task allocator.
    CoTaskMemFree(name);
    EXPECT_EQ(E_POINTER, file->GetCurFile(nullptr, nullptr));
    // The source supports the bits in 0x3F. Asking for some of them is S_OK; asking for more gives
    // S_FALSE and cuts the mask, 0x7F to 0x3F; asking for none of them fails and leaves the mask
    // as it was.
    struct Case {
        DWORD asked, kept;
        HRESULT hr;
    } caps[] = {
        {0x3F, 0x3F, S_OK}, {0x21, 0x21, S_OK}, {0x7F, 0x3F, S_FALSE}, {0x40, 0x40, E_FAIL}};
    for (const Case& c : caps) {
        DWORD v = c.asked;
        EXPECT_EQ(c.hr, seeking->CheckCapabilities(&v)) << c.asked;
        EXPECT_EQ(c.kept, v) << c.asked;
    }
    EXPECT_EQ(E_INVALIDARG, seeking->CheckCapabilities(nullptr));
    EXPECT_EQ(S_OK, seeking->IsFormatSupported(&TIME_FORMAT_MEDIA_TIME));
    EXPECT_EQ(S_FALSE, seeking->IsFormatSupported(&TIME_FORMAT_FRAME));
    EXPECT_EQ(S_OK, seeking->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME));
    LONGLONG current = 2000, stop = 4000;
    ASSERT_EQ(S_OK, seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                                          AM_SEEKING_AbsolutePositioning));
    // Only absolute positions are taken, and a relative one is refused even when the stop is
    // absolute.
    EXPECT_EQ(E_NOTIMPL, seeking->SetPositions(&current, AM_SEEKING_RelativePositioning, &stop,
                                               AM_SEEKING_AbsolutePositioning));
    LONGLONG target = 0;
    EXPECT_EQ(S_OK, seeking->ConvertTimeFormat(&target, &TIME_FORMAT_MEDIA_TIME, 800,
                                               &TIME_FORMAT_SAMPLE));
    // 800 samples past the current 2000 make 2800, at 8000 Hz 3,500,000 units or 0.35 s.
    EXPECT_EQ(LONGLONG(2800) * 10000000 / 8000, target);  // from the seeking current position
    Connect();
    ASSERT_TRUE(SUCCEEDED(control->Pause()));
    // The time format can be changed only while the filter is stopped.
    EXPECT_EQ(VFW_E_WRONG_STATE, seeking->SetTimeFormat(&TIME_FORMAT_SAMPLE));
}

TEST_F(FileSource, SetBufferSizeReconnectsThePinWithTheNewSize) {
    // One second of sound: 44100 frames of 4 bytes.
    WriteFile(Temp("b.wav"), WaveFile(Fmt(1, 2, 44100, 16), std::vector<BYTE>(176400, 7)));
    ASSERT_EQ(S_OK, Load("b.wav"));
    SpySink* sink = Connect();
    DWORD size = 0;
    range->GetBufferSize(&size);
    EXPECT_EQ(44100u, size);  // a quarter second
    // Called with the pin already connected. 8820 bytes are 50 ms, so the second takes 20 samples,
    // and the sink gets them without another Connect.
    ASSERT_EQ(S_OK, range->SetBufferSize(8820));
    EXPECT_EQ(EC_COMPLETE, RunToFirstEvent(graph));
    auto samples = sink->Samples();
    ASSERT_EQ(20u, samples.size());
    for (auto& s : samples) EXPECT_EQ(8820u, s.bytes.size());
    // Variable-sized samples take a quarter second each.
    ASSERT_EQ(S_OK, range->SetBufferSize(0));
    range->GetBufferSize(&size);
    EXPECT_EQ(0u, size);
    EXPECT_EQ(EC_COMPLETE, RunToFirstEvent(graph));
    samples = sink->Samples();
    // The sink still holds the 20 samples of the first run; the second adds four of 44100 bytes.
    ASSERT_EQ(24u, samples.size());
    for (size_t i = 20; i < samples.size(); i++) EXPECT_EQ(44100u, samples[i].bytes.size());
}

// What Load throws for a file it refuses: the framework exception's class and cause.
std::string LoadFailure(IFileSourceFilter* file, const std::u16string& name) {
    try {
        HRESULT hr = file->Load(name.c_str(), nullptr);
        return hr == S_OK ? "loaded" : "hr";
    } catch (CException* e) {
        std::string what;
        if (auto* f = dynamic_cast<CFileException*>(e))
            what = "file " + std::to_string(f->m_cause) + " " + std::to_string(f->m_lOsError);
        else if (dynamic_cast<CNotSupportedException*>(e)) {
            char text[256] = {};
            e->GetErrorMessage(text, sizeof text);
            what = std::string("not supported: ") + text;
        } else
            what = "other";
        // The framework throws its exceptions by pointer and the handler has to delete them, here
        // after the cause or message has been copied.
        e->Delete();
        return what;
    }
}

TEST_F(FileSource, LoadRefusesBrokenFilesWithTheFrameworkExceptions) {
    // Expected when the search for the WAVE list or its "fmt " chunk runs off the end of the file.
    // Once a "fmt " chunk is found, an unusable format or a missing "data" chunk gives the message
    // below instead.
    const std::string eof = "file 14 38";
    const std::string bad =
        "not supported: File is not a wave file or contains an error.\nUnable to open.";
    const auto fmt = Fmt(1, 1, 8000, 16);
    // Cuts off the last field, the bits per sample.
    std::vector<BYTE> fmt14(fmt.begin(), fmt.begin() + 14);
    std::vector<BYTE> fmtExtra = Fmt(2, 1, 8000, 4);
    // The chunk is 18 bytes long, but a cbSize of 40 asks for 58.
    Put16(fmtExtra, 40);  // cbSize past the chunk
    std::vector<BYTE> noBlock = fmt;
    noBlock[12] = noBlock[13] = 0;
    std::vector<BYTE> noRate = fmt;
    // The rate 8000 fits in 16 bits, so clearing its two low bytes makes the whole field 0.
    noRate[4] = noRate[5] = 0;
    std::vector<BYTE> noChannels = fmt;
    noChannels[2] = 0;
    std::vector<BYTE> onlyFmt;
    Chunk(onlyFmt, "fmt ", fmt);
    std::vector<BYTE> rifx = WaveFile(fmt, {1, 2});
    memcpy(rifx.data(), "RIFX", 4);
    std::vector<BYTE> wrap;
    // The junk data starts at offset 20, and 20 + 0xFFFFFFFE in 32 bits is 18: a skip computed
    // that way would go backwards and could loop for ever. The search must end at the end of the
    // file instead.
    Chunk(wrap, "junk", {1, 2}, 0xFFFFFFFELL);  // a size that wraps 32 bits
    Chunk(wrap, "fmt ", fmt);
    Chunk(wrap, "data", {1, 2});
    std::vector<BYTE> deep;
    // Each list's size of 4 covers just its form type, so the 2000 lists lie side by side, 12
    // bytes each, and none of them holds a "fmt " chunk.
    for (int i = 0; i < 2000; i++)
        deep.insert(deep.end(), {'L', 'I', 'S', 'T', 4, 0, 0, 0, 'x', 'x', 'x', 'x'});
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        std::string expected;
    } cases[] = {
        {"empty", {}, eof},
        {"text", std::vector<BYTE>(100, 'a'), eof},
        {"rifx", rifx, eof},
        {"avi", Riff({}, "AVI "), eof},
        {"nofmt", Riff({}), eof},
        {"fmt14", WaveFile(fmt14, {1, 2}), bad},
        {"cbsize", WaveFile(fmtExtra, {1, 2}), bad},
        {"noblock", WaveFile(noBlock, {1, 2}), bad},
        {"norate", WaveFile(noRate, {1, 2}), bad},
        {"nochannels", WaveFile(noChannels, {1, 2}), bad},
        {"nodata", Riff(onlyFmt), bad},
        {"wrap", Riff(wrap), eof},
        {"deep", Riff(deep), eof},
    };
    // All cases use the same filter, which works only because a refused file doesn't count as
    // loaded.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Temp(c.name), c.bytes);
        EXPECT_EQ(c.expected, LoadFailure(file, WindowsTemp(c.name)));
    }
    EXPECT_EQ("file 2 2", LoadFailure(file, u"C:\\TEMP\\missing.wav"));
    // A refused file leaves the filter without one; a good file loads after it, once.
    WriteFile(Temp("good.wav"), WaveFile(fmt, {1, 2, 3, 4}));
    EXPECT_EQ(S_OK, Load("good.wav"));
    EXPECT_EQ(E_FAIL, Load("good.wav"));
}

TEST_F(FileSource, SavesAndRestoresItsPositionsRangeAndPlayMode) {
    IPersistStream* persist = nullptr;
    ASSERT_EQ(S_OK, source->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)));
    // Four different values, so that any two saved in the wrong order show up. No file is loaded:
    // the settings are kept without one.
    LONGLONG current = 10, stop = 20, first = 30, last = 40;
    seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                          AM_SEEKING_AbsolutePositioning);
    range->SetRange(&first, &last);
    range->SetPlayMode(1, 1, 7);
    IStream* stream = nullptr;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ASSERT_EQ(S_OK, persist->Save(stream, TRUE));
    ULARGE_INTEGER max{}, written{};
    persist->GetSizeMax(&max);
    LARGE_INTEGER zero{};
    // A seek by 0 from the current position moves nothing and returns the number of bytes written
    // so far.
    stream->Seek(zero, STREAM_SEEK_CUR, &written);
    EXPECT_EQ(max.QuadPart, written.QuadPart);  // the version field and 44 bytes
    persist->Release();

    IBaseFilter* other = nullptr;
    ASSERT_EQ(S_OK, streamtest::CreateFromLibrary("qfilesource.ax", CLSID_QuorvelFileSource,
                                                  IID_IBaseFilter, &other));
    other->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist));
    // Back to the start, since saving left the stream at its end.
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(S_OK, persist->Load(stream));
    IVPlayRange* otherRange = nullptr;
    other->QueryInterface(IID_IVPlayRange, reinterpret_cast<void**>(&otherRange));
    IMediaSeeking* otherSeeking = nullptr;
    other->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&otherSeeking));
    LONG repeat = 0, leadIn = 0, reserved = 0;
    otherRange->GetPlayMode(&repeat, &leadIn, &reserved);
    otherRange->GetRange(&first, &last);
    otherSeeking->GetPositions(&current, &stop);
    EXPECT_EQ(std::vector<LONGLONG>({10, 20, 30, 40, 1, 1, 7}),
              std::vector<LONGLONG>({current, stop, first, last, repeat, leadIn, reserved}));
    for (IUnknown* u :
         std::initializer_list<IUnknown*>{otherSeeking, otherRange, persist, other, stream})
        u->Release();
}

TEST_F(FileSource, PlaysTheDataChunkThatFollowsTheFormat) {
    std::vector<BYTE> body;
    // Skipped by the parse, which looks for the "data" chunk after it has found the format.
    Chunk(body, "data", {9, 9, 9, 9});  // before the format: not the wave's data
    Chunk(body, "fmt ", Fmt(1, 1, 8000, 16));
    Chunk(body, "data", {1, 2, 3, 4, 5, 6});
    WriteFile(Temp("two.wav"), Riff(body));
    ASSERT_EQ(S_OK, Load("two.wav"));
    SpySink* sink = Connect();
    EXPECT_EQ(EC_COMPLETE, RunToFirstEvent(graph));
    EXPECT_EQ(std::vector<BYTE>({1, 2, 3, 4, 5, 6}), sink->Bytes());
}

TEST_F(FileSource, TakesOnlyTheWholeFramesAFileHolds) {
    auto fmt = Fmt(1, 2, 8000, 16);
    std::vector<BYTE> data(403);  // 100 frames and 3 bytes
    for (size_t i = 0; i < data.size(); i++) data[i] = BYTE(i);
    std::vector<BYTE> body;
    Chunk(body, "odd ", {9, 9, 9});  // padded
    Chunk(body, "fmt ", fmt);
    // The header says 4000 bytes where 403 are present, so the length has to come from the file:
    // 403 / 4 is 100 whole frames, and the 3 bytes left over are dropped.
    Chunk(body, "data", data, 4000);  // claims more than the file holds
    auto bytes = Riff(body);
    // Chunk padded the odd 403 bytes; without that byte the file ends on the last byte of data,
    // one short of the size in the RIFF header.
    bytes.pop_back();  // and its pad byte is missing
    WriteFile(Temp("short.wav"), bytes);
    ASSERT_EQ(S_OK, Load("short.wav"));
    LONGLONG duration = 0;
    seeking->GetDuration(&duration);
    EXPECT_EQ(100, duration);
    // Positions reversed and past the end are held inside the file.
    SpySink* sink = Connect();
    ASSERT_EQ(S_OK, SetSamplePositions(graph, 90, 5000));
    EXPECT_EQ(EC_COMPLETE, RunToFirstEvent(graph));
    // The stop at 5000 is cut to 100, so frames 90 to 99 are played, 40 bytes.
    EXPECT_EQ(Frames(data, 4, 90, 100), sink->Bytes());
}

}  // namespace
