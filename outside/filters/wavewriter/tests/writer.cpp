// The Wave Writer registered and created by CLSID, fed by the system's WAVE parser over files
// sox made: appended runs, an empty run, a compressed file named beforehand, its own temporary
// name, StreamDuringPause and a path it cannot create. Files are checked byte for byte and
// read back with libsndfile.
#include <gtest/gtest.h>

#include "filtertest.h"
#include "vsilence.h"
#include "vwavewrt.h"

using namespace filtertest;

namespace {

// Runs the Wave Writer in whole filter graphs and compares the files it leaves with files
// assembled here byte by byte. SetUp makes a short stereo tone and keeps its format block and
// sample bytes. A test runs the graph over ranges of frames, cuts the same ranges out of the kept
// bytes and wraps them in a header to get the expected file. A file name, where a test gives one,
// is set before the run, because the writer opens its file when the graph starts and completes it
// on Stop.
std::vector<BYTE> Le32(uint32_t v) {
    return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
}

// The file the writer must leave for PCM data: RIFF, a 16-byte "fmt " and "data".
std::vector<BYTE> PcmFile(const std::vector<BYTE>& fmt, const std::vector<BYTE>& data) {
    std::vector<BYTE> f;
    auto add = [&](const std::vector<BYTE>& b) { f.insert(f.end(), b.begin(), b.end()); };
    auto tag = [&](const char* t) { f.insert(f.end(), t, t + 4); };
    tag("RIFF");
    // The 36 bytes are "WAVE" (4), the format chunk (8 + 16) and the data chunk's header (8). 100
    // frames of 4 bytes give 436, and no data gives 36. The pad byte counts here but not in the
    // data chunk's own size.
    add(Le32(uint32_t(36 + data.size() + (data.size() & 1))));
    tag("WAVE");
    tag("fmt ");
    add(Le32(16));
    // Only the first 16 bytes are taken, so a longer source block still gives the plain PCM form.
    f.insert(f.end(), fmt.begin(), fmt.begin() + 16);
    tag("data");
    add(Le32(uint32_t(data.size())));
    add(data);
    if (data.size() & 1) f.push_back(0);
    return f;
}

class WaveWriter : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, com.result());
        ASSERT_EQ(S_OK, zeltest::RegisterServer("wavewrt.ax"));
        // 0.2 s at 8000 Hz is 1600 frames, each of two 16-bit samples, so 4 bytes. Each channel
        // has its own tone, so swapped channels would show.
        ASSERT_EQ(0, Sox("-n -r 8000 -b 16 -c 2 src.wav synth 0.2 sine 300 sine 500"));
        source = ReadBytes(HostPath("src.wav"));
        fmt = Chunk(source, "fmt ");
        data = Chunk(source, "data");
        // The frame ranges in the tests rely on this length.
        ASSERT_EQ(1600u * 4, data.size());
    }
    // The range is half open: Frames(300, 1600) is bytes 1200 up to 6400. It needs first <= last
    // <= 1600.
    std::vector<BYTE> Frames(size_t first, size_t last) {
        return std::vector<BYTE>(data.begin() + long(first * 4), data.begin() + long(last * 4));
    }
    // The caller releases the returned interface.
    IFileSinkFilter* Sink(IBaseFilter* writer) {
        IFileSinkFilter* sink = nullptr;
        EXPECT_EQ(S_OK,
                  writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink)));
        return sink;
    }
    // Gives an empty string while the writer has no name: GetCurFile then fails and leaves the
    // pointer null, which CoTaskMemFree accepts.
    std::u16string CurFile(IBaseFilter* writer) {
        IFileSinkFilter* sink = Sink(writer);
        LPOLESTR name = nullptr;
        std::u16string result;
        if (sink->GetCurFile(&name, nullptr) == S_OK) result = name;
        CoTaskMemFree(name);
        sink->Release();
        return result;
    }

    // Built before SetUp and destroyed after TearDown, so it outlives the Graph that each test
    // keeps as a local.
    zeltest::ComScope com;
    std::vector<BYTE> source, fmt, data;
};

TEST_F(WaveWriter, RunsAppendAndEveryStopLeavesACompleteFile) {
    Graph g;
    IPin* out = g.Source(WindowsPath("src.wav"));
    IBaseFilter* writer = g.Add(CLSID_WaveWriter, u"writer");
    IFileSinkFilter* sink = Sink(writer);
    ASSERT_EQ(S_OK, sink->SetFileName(WindowsPath("out.wav").c_str(), nullptr));
    sink->Release();
    ASSERT_EQ(S_OK, g.ConnectDirect(out, writer));
    out->Release();

    // The first run after SetFileName creates the file anew, so data from an earlier file of this
    // name does not count. The sizes match only once Stop has written them.
    ASSERT_EQ(EC_COMPLETE, g.Run(0, 100));
    EXPECT_EQ(PcmFile(fmt, Frames(0, 100)), ReadBytes(HostPath("out.wav")));
    // An empty run leaves the file as it was, complete.
    ASSERT_EQ(EC_COMPLETE, g.Run(700, 700));
    EXPECT_EQ(PcmFile(fmt, Frames(0, 100)), ReadBytes(HostPath("out.wav")));
    // The file ends at byte 44 + 400 = 444, so these 5200 bytes carry it past the 4096 page
    // boundary to 5644. The next run then starts inside the second page, with 1548 bytes of it
    // already written. Both cases of continuing a partly filled page are covered.
    ASSERT_EQ(EC_COMPLETE, g.Run(300, 1600));
    ASSERT_EQ(EC_COMPLETE, g.Run(100, 300));

    // The data follows the order of the runs, not the positions in the source.
    std::vector<BYTE> expected = Frames(0, 100), tail = Frames(300, 1600), mid = Frames(100, 300);
    expected.insert(expected.end(), tail.begin(), tail.end());
    expected.insert(expected.end(), mid.begin(), mid.end());
    EXPECT_EQ(PcmFile(fmt, expected), ReadBytes(HostPath("out.wav")));
    EXPECT_EQ(u"C:\\TEMP\\out.wav", CurFile(writer));
    Sound s = ReadSound(HostPath("out.wav"));
    ASSERT_TRUE(s.opened);
    EXPECT_EQ(1600, s.frames);
    EXPECT_EQ(2, s.channels);
    EXPECT_EQ(0, memcmp(s.samples.data(), expected.data(), expected.size()));
}

// As the editor inserts silence: after a run from the file, the source is disconnected and
// removed and the Silence Generator, connected in the writer's format, appends its frames.
TEST_F(WaveWriter, ASourceConnectedLaterAppendsInTheSameFormat) {
    ASSERT_EQ(S_OK, zeltest::RegisterServer("silence.ax"));
    Graph g;
    IPin* out = g.Source(WindowsPath("src.wav"));
    IBaseFilter* writer = g.Add(CLSID_WaveWriter, u"writer");
    IFileSinkFilter* sink = Sink(writer);
    ASSERT_EQ(S_OK, sink->SetFileName(WindowsPath("out.wav").c_str(), nullptr));
    sink->Release();
    ASSERT_EQ(S_OK, g.ConnectDirect(out, writer));
    ASSERT_EQ(EC_COMPLETE, g.Run(0, 100));
    IPin* in = FirstPin(writer, PINDIR_INPUT);
    // Disconnect frees one pin only, so both ends need the call. That is why the output pin is
    // kept until here.
    ASSERT_EQ(S_OK, g.graph->Disconnect(out));
    ASSERT_EQ(S_OK, g.graph->Disconnect(in));
    in->Release();
    out->Release();
    // Source adds the reader and then the parser, so they are the first two entries, ahead of the
    // writer. They stay in the list, and the Graph still releases them at the end.
    for (IBaseFilter* f : {g.filters[0], g.filters[1]}) ASSERT_EQ(S_OK, g.graph->RemoveFilter(f));
    IBaseFilter* silence = g.Add(CLSID_SilenceGenerator, u"silence");
    ASSERT_EQ(S_OK, g.ConnectDirect(silence, writer));
    // The positions only set how many frames are sent; the writer puts them after the 100 it
    // already has.
    ASSERT_EQ(EC_COMPLETE, g.Run(0, 50));
    std::vector<BYTE> expected = Frames(0, 100);
    // 50 frames of 4 zero bytes bring the data from 400 to 600 bytes.
    expected.resize(expected.size() + 50 * 4, 0);
    EXPECT_EQ(PcmFile(fmt, expected), ReadBytes(HostPath("out.wav")));
}

TEST_F(WaveWriter, ARunWithoutSamplesLeavesAValidEmptyFile) {
    Graph g;
    IPin* out = g.Source(WindowsPath("src.wav"));
    IBaseFilter* writer = g.Add(CLSID_WaveWriter, u"writer");
    IFileSinkFilter* sink = Sink(writer);
    ASSERT_EQ(S_OK, sink->SetFileName(WindowsPath("empty.wav").c_str(), nullptr));
    sink->Release();
    ASSERT_EQ(S_OK, g.ConnectDirect(out, writer));
    out->Release();
    // Run itself creates the file, so the header exists even though no sample arrives.
    ASSERT_EQ(EC_COMPLETE, g.Run(40, 40));
    EXPECT_EQ(PcmFile(fmt, {}), ReadBytes(HostPath("empty.wav")));
    Sound s = ReadSound(HostPath("empty.wav"));
    ASSERT_TRUE(s.opened);
    EXPECT_EQ(0, s.frames);
}

// A compressed file named beforehand fixes the format: a PCM source is refused, the same
// compressed stream is taken and its blocks written with a "fact" chunk.
TEST_F(WaveWriter, AnExistingCompressedFileFixesTheFormat) {
    ASSERT_EQ(0, Sox("src.wav -e ima-adpcm ima.wav"));
    std::vector<BYTE> ima = ReadBytes(HostPath("ima.wav"));
    // The target is a copy, because the original is read as the source while the target is being
    // written.
    WriteBytes(HostPath("target.wav"), ima);
    Sound reference = ReadSound(HostPath("ima.wav"));

    Graph g;
    IBaseFilter* writer = g.Add(CLSID_WaveWriter, u"writer");
    IFileSinkFilter* sink = Sink(writer);
    ASSERT_EQ(S_OK, sink->SetFileName(WindowsPath("target.wav").c_str(), nullptr));
    sink->Release();
    IPin* pcm = g.Source(WindowsPath("src.wav"));
    // ConnectDirect puts no converter between the pins, so the writer's own type check decides.
    EXPECT_TRUE(FAILED(g.ConnectDirect(pcm, writer)));
    pcm->Release();
    // The writer was added first, so these are the PCM reader and parser. They must leave the
    // graph, as the next Source adds another filter named "parser" and expects S_OK, which a
    // duplicate name would not give.
    for (IBaseFilter* f : {g.filters[1], g.filters[2]}) ASSERT_EQ(S_OK, g.graph->RemoveFilter(f));
    IPin* out = g.Source(WindowsPath("ima.wav"));
    ASSERT_EQ(S_OK, g.ConnectDirect(out, writer));
    out->Release();
    ASSERT_EQ(EC_COMPLETE, g.Run());

    std::vector<BYTE> written = ReadBytes(HostPath("target.wav"));
    EXPECT_EQ(Chunk(ima, "fmt "), Chunk(written, "fmt "));
    // Equal data, not doubled: naming an existing file keeps its format, but the first run
    // replaces its contents.
    EXPECT_EQ(Chunk(ima, "data"), Chunk(written, "data"));
    // The count of frames in the whole blocks written.
    std::vector<BYTE> fmtBlock = Chunk(ima, "fmt ");
    // Bytes 12 and 13 hold the block size and bytes 18 and 19 the frames per block, low byte
    // first. With 505 frames per block, 4 blocks would give 2020, so the count can exceed the
    // frames of the original sound.
    uint32_t blocks = uint32_t(Chunk(ima, "data").size() / (fmtBlock[12] | fmtBlock[13] << 8));
    EXPECT_EQ(Le32(blocks * (fmtBlock[18] | fmtBlock[19] << 8)), Chunk(written, "fact"));
    Sound s = ReadSound(HostPath("target.wav"));
    ASSERT_TRUE(s.opened);
    EXPECT_EQ(SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, s.format);
    EXPECT_EQ(reference.frames, s.frames);
    EXPECT_EQ(reference.samples, s.samples);
}

// Without a name the file is named as the editor names its temporary files: its TempPath,
// "PCM", this process's instance number from RECOVERY, "@", the first free sequence number.
TEST_F(WaveWriter, WithoutANameItTakesTheEditorsNextTemporaryName) {
    std::filesystem::create_directories(HostPath("edit"));
    // Takes sequence number 000, so the writer must move on to 001.
    WriteBytes(HostPath("edit/PCM7@000.tmp"), {1});
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Quorvel\\Klangmark\\Defaults", &key));
    // 13 is the 12 characters of the path and the terminating zero. The path has no closing
    // backslash, so the writer has to add it.
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, "TempPath", 0, REG_SZ,
                                            reinterpret_cast<const BYTE*>("C:\\TEMP\\edit"), 13));
    RegCloseKey(key);
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Quorvel\\Klangmark\\Recovery", &key));
    // The writer reads the leading number as a process id and stops at ">", so only the second
    // value names this process.
    std::string other = "999999", own = std::to_string(GetCurrentProcessId()) + ">C:\\a.wav";
    // A decoy with a higher number: choosing the largest entry would give PCM9 instead of PCM7.
    RegSetValueExA(key, "9", 0, REG_SZ, reinterpret_cast<const BYTE*>(other.c_str()),
                   DWORD(other.size() + 1));
    RegSetValueExA(key, "7", 0, REG_SZ, reinterpret_cast<const BYTE*>(own.c_str()),
                   DWORD(own.size() + 1));
    RegCloseKey(key);

    Graph g;
    IPin* out = g.Source(WindowsPath("src.wav"));
    IBaseFilter* writer = g.Add(CLSID_WaveWriter, u"writer");
    ASSERT_EQ(S_OK, g.ConnectDirect(out, writer));
    out->Release();
    // Connecting fixes the format but neither names nor creates a file; the first run does both.
    EXPECT_EQ(u"", CurFile(writer));
    ASSERT_EQ(EC_COMPLETE, g.Run(0, 10));
    EXPECT_EQ(u"C:\\TEMP\\edit\\PCM7@001.tmp", CurFile(writer));
    // The name found by the first run is kept, so this run appends to that file instead of taking
    // 002.
    ASSERT_EQ(EC_COMPLETE, g.Run(10, 20));
    EXPECT_EQ(PcmFile(fmt, Frames(0, 20)), ReadBytes(HostPath("edit/PCM7@001.tmp")));
}

// Record standby: with StreamDuringPause the pause completes at once and nothing is recorded
// until the graph runs; no file is made by a pause alone.
TEST_F(WaveWriter, StreamDuringPauseCompletesThePauseAndRecordsNothing) {
    Graph g;
    IPin* out = g.Source(WindowsPath("src.wav"));
    IBaseFilter* writer = g.Add(CLSID_WaveWriter, u"writer");
    IFileSinkFilter* sink = Sink(writer);
    ASSERT_EQ(S_OK, sink->SetFileName(WindowsPath("standby.wav").c_str(), nullptr));
    sink->Release();
    IVRendererOptions* options = nullptr;
    ASSERT_EQ(S_OK,
              writer->QueryInterface(IID_IVRendererOptions, reinterpret_cast<void**>(&options)));
    ASSERT_EQ(S_OK, options->put_StreamDuringPause(1));
    LONG on = 0;
    EXPECT_EQ(S_OK, options->get_StreamDuringPause(&on));
    EXPECT_EQ(1, on);
    options->Release();
    ASSERT_EQ(S_OK, g.ConnectDirect(out, writer));
    out->Release();

    IMediaControl* control = nullptr;
    ASSERT_EQ(S_OK, g.graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)));
    // The result is not compared, because a pause may still be under way when the call returns;
    // GetState waits for its end.
    control->Pause();
    OAFilterState state;
    // A renderer normally finishes pausing only when its first sample arrives. Here it reports
    // ready without one.
    EXPECT_EQ(S_OK, control->GetState(INFINITE, &state));
    EXPECT_EQ(State_Paused, state);
    EXPECT_EQ(S_OK, control->Stop());
    control->Release();
    EXPECT_FALSE(std::filesystem::exists(HostPath("standby.wav")));
}

TEST_F(WaveWriter, APathItCannotCreateFailsTheRunAndLeavesNoFile) {
    Graph g;
    IPin* out = g.Source(WindowsPath("src.wav"));
    IBaseFilter* writer = g.Add(CLSID_WaveWriter, u"writer");
    IFileSinkFilter* sink = Sink(writer);
    // Naming succeeds because it only tries to read a format from an existing file; the folder is
    // first needed at Run.
    ASSERT_EQ(S_OK, sink->SetFileName(u"C:\\NOSUCHDIR\\out.wav", nullptr));
    // A null name is refused before anything changes, so the bad path above stays in force.
    EXPECT_EQ(E_POINTER, sink->SetFileName(nullptr, nullptr));
    sink->Release();
    ASSERT_EQ(S_OK, g.ConnectDirect(out, writer));
    out->Release();
    IMediaControl* control = nullptr;
    ASSERT_EQ(S_OK, g.graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)));
    // The connection matters: an unconnected writer skips opening its file and would not report
    // this error.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), control->Run());
    // The graph manager pauses its filters before running them, so after the failure they are
    // brought back to stopped.
    control->Stop();
    control->Release();
    EXPECT_FALSE(std::filesystem::exists(zel::machine().DriveC() / "NOSUCHDIR"));
}

}  // namespace
