// The Import Converter between the system's WAVE parser and the Wave Writer, with the
// compression manager's drivers installed: compressed files decoded exactly as sox decodes
// them, a writer whose file fixes another format reached through the graph's intelligent
// connection, and PCM rate and size changes equal to one whole-buffer conversion.
#include <gtest/gtest.h>
#include <msacm.h>

#include "filtertest.h"
#include "vimpconv.h"
#include "vwavewrt.h"

using namespace filtertest;

namespace {

void SetDriver(const char16_t* alias, const char16_t* file) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegCreateKeyW(HKEY_LOCAL_MACHINE,
                            u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32", &key));
    std::u16string v = file;
    RegSetValueExW(key, alias, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                   DWORD((v.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
}

// An empty PCM WAVE file, as the editor makes before a conversion into it.
void EmptyPcmFile(const std::string& name, DWORD rate, WORD bits, WORD channels) {
    WORD align = WORD(bits / 8 * channels);
    WAVEFORMATEX w{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
    std::vector<BYTE> f = {'R', 'I', 'F', 'F', 36,  0,   0,  0, 'W', 'A',
                           'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0,   0};
    const BYTE* p = reinterpret_cast<const BYTE*>(&w);
    f.insert(f.end(), p, p + 16);
    const std::vector<BYTE> data = {'d', 'a', 't', 'a', 0, 0, 0, 0};
    f.insert(f.end(), data.begin(), data.end());
    WriteBytes(HostPath(name), f);
}

class ImportConverter : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, com.result());
        ASSERT_EQ(S_OK, zeltest::RegisterServer("impconv.ax"));
        ASSERT_EQ(S_OK, zeltest::RegisterServer("wavewrt.ax"));
        SetDriver(u"msacm.imaadpcm", u"imaadp32.acm");
        SetDriver(u"msacm.msg711", u"msg711.acm");
        SetDriver(u"msacm.pcmconv", u"pcmconv.acm");
        ASSERT_EQ(0, Sox("-n -r 11025 -b 16 -c 2 src.wav synth 0.7 sine 300 sine 440 "
                         "vol 0.7 dither -s"));
    }

    // Runs `input` into the Wave Writer on `output`, connected through the converter (placed
    // by hand, or found by the graph's intelligent connection), over the frames first..last
    // when given; true when the converter was in the graph.
    bool Convert(const std::string& input, const std::string& output, bool intelligent,
                 LONGLONG first = -1, LONGLONG last = -1) {
        Graph g;
        IBaseFilter* writer = g.Add(CLSID_WaveWriter, u"writer");
        IFileSinkFilter* sink = nullptr;
        EXPECT_EQ(S_OK,
                  writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink)));
        EXPECT_EQ(S_OK, sink->SetFileName(WindowsPath(output).c_str(), nullptr));
        sink->Release();
        IPin* out = g.Source(WindowsPath(input));
        if (intelligent) {
            IPin* in = FirstPin(writer, PINDIR_INPUT);
            EXPECT_EQ(S_OK, g.graph->Connect(out, in));
            in->Release();
        } else {
            IBaseFilter* converter = g.Add(CLSID_ImportConverter, u"converter");
            EXPECT_EQ(S_OK, g.ConnectDirect(out, converter));
            EXPECT_EQ(S_OK, g.ConnectDirect(converter, writer));
        }
        out->Release();
        EXPECT_EQ(EC_COMPLETE, first >= 0 ? g.Run(first, last) : g.Run());
        bool placed = false;
        IEnumFilters* filters = nullptr;
        g.graph->EnumFilters(&filters);
        IBaseFilter* f = nullptr;
        while (filters->Next(1, &f, nullptr) == S_OK) {
            CLSID clsid{};
            f->GetClassID(&clsid);
            placed |= clsid == CLSID_ImportConverter;
            f->Release();
        }
        filters->Release();
        return placed;
    }

    zeltest::ComScope com;
};

// Compressed files made by sox come out as the PCM sox decodes them to, sample for sample
// (the writer keeps the padding of the last ADPCM block beyond the frames sox counts).
TEST_F(ImportConverter, DecodesCompressedFilesAsSoxDoes) {
    for (const char* encoding : {"ima-adpcm", "a-law", "u-law"}) {
        SCOPED_TRACE(encoding);
        ASSERT_EQ(0, Sox("src.wav -e " + std::string(encoding) + " coded.wav"));
        ASSERT_EQ(0, Sox("coded.wav -e signed -b 16 decoded.wav"));
        std::filesystem::remove(HostPath("out.wav"));
        EXPECT_TRUE(Convert("coded.wav", "out.wav", false));
        Sound reference = ReadSound(HostPath("decoded.wav"));
        Sound s = ReadSound(HostPath("out.wav"));
        ASSERT_TRUE(s.opened);
        EXPECT_EQ(SF_FORMAT_WAV | SF_FORMAT_PCM_16, s.format);
        EXPECT_EQ(2, s.channels);
        EXPECT_EQ(11025, s.rate);
        ASSERT_GE(s.frames, reference.frames);
        EXPECT_LT(s.frames, reference.frames + 1017);
        s.samples.resize(reference.samples.size());
        EXPECT_TRUE(reference.samples == s.samples);
    }
}

// The result of converting `data` in one call per step through the formats given.
std::vector<BYTE> OneCallEach(std::vector<BYTE> data, std::vector<std::vector<BYTE>> formats) {
    for (size_t i = 0; i + 1 < formats.size(); ++i) {
        auto* from = reinterpret_cast<WAVEFORMATEX*>(formats[i].data());
        auto* to = reinterpret_cast<WAVEFORMATEX*>(formats[i + 1].data());
        HACMSTREAM s = nullptr;
        EXPECT_EQ(0u, acmStreamOpen(&s, nullptr, from, to, nullptr, 0, 0, 0));
        DWORD size = 0;
        EXPECT_EQ(0u, acmStreamSize(s, DWORD(data.size()), &size, ACM_STREAMSIZEF_SOURCE));
        std::vector<BYTE> out(size);
        ACMSTREAMHEADER h{};
        h.cbStruct = sizeof h;
        h.pbSrc = data.data();
        h.cbSrcLength = DWORD(data.size());
        h.pbDst = out.data();
        h.cbDstLength = size;
        EXPECT_EQ(0u, acmStreamPrepareHeader(s, &h, 0));
        EXPECT_EQ(0u, acmStreamConvert(s, &h, ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END));
        acmStreamUnprepareHeader(s, &h, 0);
        acmStreamClose(s, 0);
        out.resize(h.cbDstLengthUsed);
        data = out;
    }
    return data;
}

std::vector<BYTE> PcmFormat(DWORD rate, WORD bits, WORD channels) {
    WORD align = WORD(bits / 8 * channels);
    WAVEFORMATEX w{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
    const BYTE* p = reinterpret_cast<const BYTE*>(&w);
    return std::vector<BYTE>(p, p + sizeof w);
}

// Positions set on the graph pass through the converter to the file's source.
TEST_F(ImportConverter, PassesSeekingUpstream) {
    ASSERT_EQ(0, Sox("src.wav -e u-law coded.wav"));
    ASSERT_EQ(0, Sox("coded.wav -e signed -b 16 decoded.wav"));
    EXPECT_TRUE(Convert("coded.wav", "out.wav", false, 1000, 3000));
    Sound reference = ReadSound(HostPath("decoded.wav"));
    Sound s = ReadSound(HostPath("out.wav"));
    ASSERT_EQ(2000, s.frames);
    EXPECT_TRUE(std::equal(s.samples.begin(), s.samples.end(), reference.samples.begin() + 2000));
}

// A writer on an existing file of another format takes only that; the graph's intelligent
// connection puts the converter in between, which decodes, changes rate, size and channels,
// and encodes as each case needs. The data equals one whole-buffer conversion per step.
TEST_F(ImportConverter, TheGraphsConnectionInsertsItForTheWritersFormat) {
    ASSERT_EQ(0, Sox("src.wav -e ima-adpcm coded.wav"));
    ASSERT_EQ(0, Sox("src.wav -r 8000 -c 1 -e ima-adpcm target.wav"));
    std::vector<BYTE> coded = Chunk(ReadBytes(HostPath("coded.wav")), "fmt ");
    std::vector<BYTE> target = Chunk(ReadBytes(HostPath("target.wav")), "fmt ");
    std::vector<BYTE> pcm8k16 = PcmFormat(8000, 16, 1);
    struct Case {
        const char* input;
        bool makeEmptyPcm;  // else the writer's file is sox's target.wav
        std::vector<std::vector<BYTE>> steps;
    };
    std::vector<Case> cases = {
        {"coded.wav", true, {coded, PcmFormat(11025, 16, 2), PcmFormat(8000, 8, 1)}},
        {"src.wav", false, {PcmFormat(11025, 16, 2), pcm8k16, target}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        if (c.makeEmptyPcm)
            EmptyPcmFile("out.wav", 8000, 8, 1);
        else
            std::filesystem::copy_file(HostPath("target.wav"), HostPath("out.wav"),
                                       std::filesystem::copy_options::overwrite_existing);
        EXPECT_TRUE(Convert(c.input, "out.wav", true));
        std::vector<BYTE> expected =
            OneCallEach(Chunk(ReadBytes(HostPath(c.input)), "data"), c.steps);
        std::vector<BYTE> written = ReadBytes(HostPath("out.wav"));
        std::vector<BYTE> writtenFmt = Chunk(written, "fmt ");
        const std::vector<BYTE>& last = c.steps.back();
        ASSERT_GE(writtenFmt.size(), 16u);
        EXPECT_EQ(0, memcmp(writtenFmt.data(), last.data(), 16));
        std::vector<BYTE> got = Chunk(written, "data");
        ASSERT_EQ(expected.size(), got.size());
        EXPECT_TRUE(expected == got);
        Sound s = ReadSound(HostPath("out.wav"));
        EXPECT_TRUE(s.opened);
        EXPECT_EQ(8000, s.rate);
    }
}

// Without a compression-manager driver for the file's format the converter refuses it.
TEST_F(ImportConverter, RefusesWhatNoDriverDecodes) {
    ASSERT_EQ(0, Sox("src.wav -e a-law coded.wav"));
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyW(HKEY_LOCAL_MACHINE,
                          u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32", &key));
    RegDeleteValueW(key, u"msacm.msg711");
    RegCloseKey(key);
    Graph g;
    IPin* out = g.Source(WindowsPath("coded.wav"));
    IBaseFilter* converter = g.Add(CLSID_ImportConverter, u"converter");
    EXPECT_TRUE(FAILED(g.ConnectDirect(out, converter)));
    out->Release();
}

}  // namespace
