// WAVE files read through AddSourceFilter, the asynchronous reader and the WAVE parser into a
// spy sink, checked against libsndfile and the files themselves; and files the parser must
// refuse without reading outside them.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <fstream>

#include "graphspy.h"
#include "regserver.h"
#include "zel/machine.h"

using namespace zelspy;

namespace {

// The host path of a file in the machine's C:\TEMP. WindowsTemp names the same file as the graph
// sees it, so tests write through one and open through the other.
std::filesystem::path Temp(const std::string& name) {
    return zel::machine().DriveC() / "TEMP" / name;
}
std::u16string WindowsTemp(const std::string& name) {
    std::u16string s = u"C:\\TEMP\\";
    // Widens one char at a time, which is right for the plain ASCII names used here.
    for (char c : name) s += char16_t(c);
    return s;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<BYTE> ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the graph
// can open the complete file straight away.
void WriteFile(const std::filesystem::path& p, const std::vector<BYTE>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The data chunk of a file, found by walking its chunks.
std::vector<BYTE> DataChunk(const std::vector<BYTE>& file) {
    // Skips the RIFF header: the "RIFF" tag, its size and the "WAVE" tag, 4 bytes each.
    size_t pos = 12;
    while (pos + 8 <= file.size()) {
        // Chunk sizes are little-endian. The top byte is made unsigned before the shift, so a
        // value of 0x80 or more does not run into the sign bit of an int.
        uint32_t size = file[pos + 4] | file[pos + 5] << 8 | file[pos + 6] << 16 |
                        uint32_t(file[pos + 7]) << 24;
        // The chunk must lie wholly inside the file; callers pass files written by sox.
        if (memcmp(&file[pos], "data", 4) == 0)
            return std::vector<BYTE>(file.begin() + long(pos + 8),
                                     file.begin() + long(pos + 8 + size));
        // Chunks are padded to an even length and the pad byte is not counted in the size. A chunk
        // of 5 bytes moves pos on by 8 + 5 + 1 = 14.
        pos += 8 + size + (size & 1);
    }
    return {};
}

// Holds one graph for each test. Tests that go through several files release it and create another
// for each file, so filters from one file cannot take part in connecting the next.
class WaveParser : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, com.result());
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, reinterpret_cast<void**>(&graph)));
    }
    // Play leaves the graph running when it returns, so it is stopped here before its last
    // reference goes.
    void TearDown() override {
        IMediaControl* control = nullptr;
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        control->Stop();
        control->Release();
        graph->Release();
    }
    // Plays a file into a sink that takes any audio; the sink, or null when the graph cannot
    // be built (its result in *hr).
    SpySink* Play(const std::u16string& path, HRESULT* hr) {
        IBaseFilter* reader = nullptr;
        *hr = graph->AddSourceFilter(path.c_str(), nullptr, &reader);
        if (FAILED(*hr)) return nullptr;
        // The empty type list makes the sink accept any audio. The graph holds the sink, so the
        // returned pointer is valid only until the graph is released.
        auto* sink = new SpySink(&log, {});
        graph->AddFilter(sink, u"sink");
        IPin* out = nullptr;
        IEnumPins* pins = nullptr;
        reader->EnumPins(&pins);
        // Takes the reader's first pin as its output. Connect then has to find the parser by
        // itself, as the reader delivers a plain byte stream.
        pins->Next(1, &out, nullptr);
        pins->Release();
        *hr = graph->Connect(out, sink->GetPin(0));
        out->Release();
        reader->Release();
        if (FAILED(*hr)) return nullptr;
        IMediaControl* control = nullptr;
        IMediaEvent* events = nullptr;
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
        *hr = control->Run();
        long code = 0;
        LONG_PTR p1, p2;
        if (SUCCEEDED(*hr)) *hr = events->GetEvent(&code, &p1, &p2, INFINITE);
        // Any first event other than completion, such as an abort, counts as a failure.
        if (SUCCEEDED(*hr) && code != EC_COMPLETE) *hr = E_FAIL;
        control->Release();
        events->Release();
        // The sink is returned even when running failed, so callers must look at *hr before they
        // read its samples.
        return sink;
    }
    zeltest::ComScope com;
    IGraphBuilder* graph = nullptr;
    CallLog log;
};

// Compares the bytes at the sink with the data chunk of a 0.35 s tone in four PCM layouts and IMA
// ADPCM. The expected format comes from libsndfile, so the parser is not measured against itself.
TEST_F(WaveParser, FilesMadeBySoxArriveWhole) {
    struct Case {
        const char* name;
        const char* soxArgs;
        WORD tag;
    } cases[] = {
        {"m8.wav", "-r 22050 -b 8 -c 1", WAVE_FORMAT_PCM},
        {"s8.wav", "-r 22050 -b 8 -c 2", WAVE_FORMAT_PCM},
        {"m16.wav", "-r 44100 -b 16 -c 1", WAVE_FORMAT_PCM},
        {"s16.wav", "-r 44100 -b 16 -c 2", WAVE_FORMAT_PCM},
        {"ima.wav", "-r 22050 -e ima-adpcm -b 4 -c 1", WAVE_FORMAT_IMA_ADPCM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string command = "sox -n " + std::string(c.soxArgs) + " " + Temp(c.name).string() +
                              " synth 0.35 sine 440 2>/dev/null";
        ASSERT_EQ(0, std::system(command.c_str()));
        SF_INFO info{};
        SNDFILE* sf = sf_open(Temp(c.name).c_str(), SFM_READ, &info);
        ASSERT_NE(nullptr, sf);
        std::vector<BYTE> expected = DataChunk(ReadFile(Temp(c.name)));
        // For PCM, libsndfile's raw read also confirms that DataChunk found the right bytes.
        if (c.tag == WAVE_FORMAT_PCM) {
            // The 16 spare bytes let a read that is longer than the chunk show up as a difference;
            // the vector is then cut to the number of bytes really read.
            std::vector<BYTE> raw(expected.size() + 16);
            raw.resize(size_t(sf_read_raw(sf, raw.data(), sf_count_t(raw.size()))));
            EXPECT_EQ(expected, raw);
        }
        sf_close(sf);

        // Replaces the graph of SetUp or of the previous case, and with it the filters it held.
        graph->Release();
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, reinterpret_cast<void**>(&graph)));
        HRESULT hr = S_OK;
        SpySink* sink = Play(WindowsTemp(c.name), &hr);
        ASSERT_EQ(S_OK, hr);
        EXPECT_EQ(expected, sink->Bytes());
        // A copy of the agreed type, whose format block begins with a WAVEFORMATEX for PCM and
        // ADPCM alike.
        CMediaType type = sink->Connected();
        auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(type.Format());
        EXPECT_EQ(c.tag, wfx->wFormatTag);
        EXPECT_EQ(DWORD(info.samplerate), wfx->nSamplesPerSec);
        EXPECT_EQ(WORD(info.channels), wfx->nChannels);
        if (c.tag != WAVE_FORMAT_PCM) {
            // 18 bytes of WAVEFORMATEX and the 2 extra bytes that IMA ADPCM adds for its samples
            // per block.
            EXPECT_EQ(20u, type.FormatLength());  // the whole "fmt " block
        }
        auto samples = sink->Samples();
        ASSERT_FALSE(samples.empty());
        // Time has to start at zero and run on without gaps from sample to sample.
        EXPECT_EQ(0, samples.front().start);
        for (size_t i = 1; i < samples.size(); i++)
            EXPECT_EQ(samples[i - 1].stop, samples[i].start);
        EXPECT_EQ(1, sink->EndOfStreams());
    }
}

TEST_F(WaveParser, CheckBytesFindAWaveFileOfAnyNameAndAMissingFileIsNotFound) {
    ASSERT_EQ(0, std::system(
                     ("sox -n -r 8000 -b 16 -c 1 " + Temp("a.wav").string() + " synth 0.1 sine 300")
                         .c_str()));
    // The copy has no .wav extension, so the file can be recognised only by its content. copy_file
    // fails if the target already exists.
    std::filesystem::copy_file(Temp("a.wav"), Temp("PCM1234.tmp"));
    HRESULT hr = S_OK;
    SpySink* sink = Play(WindowsTemp("PCM1234.tmp"), &hr);
    ASSERT_EQ(S_OK, hr);
    EXPECT_EQ(DataChunk(ReadFile(Temp("a.wav"))), sink->Bytes());
    // Starts as a non-null value to prove that the failing call itself sets the pointer to null.
    IBaseFilter* none = reinterpret_cast<IBaseFilter*>(1);
    EXPECT_EQ(VFW_E_NOT_FOUND, graph->AddSourceFilter(u"C:\\TEMP\\missing.wav", nullptr, &none));
    EXPECT_EQ(nullptr, none);
}

// Builds a WAVE file from sizes that need not be true: riffSize and dataSize are written as given,
// while dataBytes decides how many bytes really follow. With a 16-byte fmt block its size field is
// at offset 16, the block at 20 and the data at 44.
std::vector<BYTE> Header(uint32_t riffSize, const std::vector<BYTE>& fmt, uint32_t dataSize,
                         size_t dataBytes) {
    std::vector<BYTE> f;
    // Appends the value little-endian, lowest byte first.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) f.push_back(BYTE(v >> (8 * i)));
    };
    f.insert(f.end(), {'R', 'I', 'F', 'F'});
    put32(riffSize);
    f.insert(f.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(uint32_t(fmt.size()));
    f.insert(f.end(), fmt.begin(), fmt.end());
    f.insert(f.end(), {'d', 'a', 't', 'a'});
    put32(dataSize);
    for (size_t i = 0; i < dataBytes; i++) f.push_back(BYTE(i));
    return f;
}

TEST_F(WaveParser, BrokenFilesAreRefusedAndHugeSizesCutToTheFile) {
    // The fields are little-endian: 0x1F40 is 8000 samples and 0x3E80 is 16,000 bytes a second,
    // with 2 bytes to a block.
    std::vector<BYTE> pcm16{1,    0,    1, 0, 0x40, 0x1F, 0,  0,
                            0x80, 0x3E, 0, 0, 2,    0,    16, 0};  // 8000 Hz 16-bit mono
    std::vector<BYTE> badAlign = pcm16;
    // Byte 12 is the low byte of the block alignment. 16-bit mono needs 2, so 3 contradicts the
    // rest of the format.
    badAlign[12] = 3;
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        // In "hugedata" the claimed size is cut to the 101 bytes present and then to whole 2-byte
        // blocks, which leaves 100. "fmtpastend" is altered by its index below, so it has to stay
        // the fourth entry.
        size_t played;  // bytes expected at the sink; SIZE_MAX: refused
    } cases[] = {
        {"short.wav", {'R', 'I', 'F', 'F', 0, 0}, SIZE_MAX},
        {"notwave.wav", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, SIZE_MAX},
        {"nofmt.wav",
         {'R', 'I', 'F', 'F', 12, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a', 0, 0, 0, 0},
         SIZE_MAX},
        {"fmtpastend.wav", Header(100, pcm16, 4, 4), SIZE_MAX},
        {"badalign.wav", Header(100, badAlign, 4, 4), SIZE_MAX},
        {"hugedata.wav", Header(0xFFFFFFF0u, pcm16, 0xFFFFFFF0u, 101), 100},
        {"tiny.wav", Header(40, pcm16, 6, 6), 6},
    };
    // "fmtpastend": the fmt chunk claims more than the file holds.
    cases[3].bytes[16] = 200;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Temp(c.name), c.bytes);
        graph->Release();
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IGraphBuilder, reinterpret_cast<void**>(&graph)));
        // Straight to the parser, which gives the reason.
        IBaseFilter* reader = nullptr;
        ASSERT_EQ(S_OK, graph->AddSourceFilter(WindowsTemp(c.name).c_str(), nullptr, &reader));
        IBaseFilter* parser = nullptr;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_WAVEParser, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IBaseFilter, reinterpret_cast<void**>(&parser)));
        graph->AddFilter(parser, u"parser");
        IPin *out = nullptr, *in = nullptr;
        // FindPin returns a reference, and the ids must match the filters' own spelling, including
        // lower case for the parser's pins.
        ASSERT_EQ(S_OK, reader->FindPin(u"Output", &out));
        ASSERT_EQ(S_OK, parser->FindPin(u"input pin", &in));
        // ConnectDirect tries just these two pins, so the parser's own error comes back. Connect
        // could go on to other filters and end with a more general code.
        HRESULT hr = graph->ConnectDirect(out, in, nullptr);
        if (c.played == SIZE_MAX) {
            EXPECT_EQ(VFW_E_INVALID_FILE_FORMAT, hr);
        } else {
            ASSERT_EQ(S_OK, hr);
            auto* sink = new SpySink(&log, {});
            graph->AddFilter(sink, u"sink");
            IPin* pout = nullptr;
            // The output pin is looked up after the input is connected, when the parser has read
            // the file's format.
            ASSERT_EQ(S_OK, parser->FindPin(u"output", &pout));
            ASSERT_EQ(S_OK, graph->ConnectDirect(pout, sink->GetPin(0), nullptr));
            pout->Release();
            IMediaControl* control = nullptr;
            IMediaEvent* events = nullptr;
            graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
            graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
            ASSERT_EQ(S_OK, control->Run());
            long code = 0;
            LONG_PTR p1, p2;
            ASSERT_EQ(S_OK, events->GetEvent(&code, &p1, &p2, INFINITE));
            EXPECT_EQ(EC_COMPLETE, code);
            EXPECT_EQ(c.played, sink->Bytes().size());
            // Stops the streaming before the interfaces are released and the next case replaces
            // the graph.
            control->Stop();
            control->Release();
            events->Release();
        }
        // Reached by refused and played files alike, so both paths give back the pins and filters.
        out->Release();
        in->Release();
        reader->Release();
        parser->Release();
    }
}

}  // namespace
