// The Reverse Filter between the system's WAVE parser and the Wave Writer, as the editor's
// Reverse command runs it: the positioned range comes out equal to sox's reverse of the same
// range, for a short range held in memory and for one long enough to be spilled to disk.
#include <gtest/gtest.h>

#include "filtertest.h"
#include "vreverse.h"
#include "vwavewrt.h"

using namespace filtertest;

namespace {

TEST(ReverseFilter, ThePositionedRangeComesOutAsSoxReversesIt) {
    zeltest::ComScope com;
    ASSERT_EQ(S_OK, com.result());
    ASSERT_EQ(S_OK, zeltest::RegisterServer("reverse.ax"));
    ASSERT_EQ(S_OK, zeltest::RegisterServer("wavewrt.ax"));
    struct Case {
        const char* signal;
        LONGLONG first, last;
    };
    // 8-bit mono in memory; 16-bit stereo of 35 s, which passes the memory limit.
    for (Case c : {Case{"-r 8000 -b 8 -c 1", 100, 5100},
                   Case{"-r 44100 -b 16 -c 2", 1000, 1000 + 44100 * 35}}) {
        SCOPED_TRACE(c.signal);
        ASSERT_EQ(0, Sox("-n " + std::string(c.signal) + " src.wav synth 40 sine 300 sine 440"));
        ASSERT_EQ(0, Sox("src.wav ref.wav trim " + std::to_string(c.first) + "s " +
                         std::to_string(c.last - c.first) + "s reverse"));
        std::filesystem::remove(HostPath("out.wav"));
        {
            Graph g;
            IPin* out = g.Source(WindowsPath("src.wav"));
            IBaseFilter* reverse = g.Add(CLSID_ReverseFilter, u"reverse");
            IBaseFilter* writer = g.Add(CLSID_WaveWriter, u"writer");
            IFileSinkFilter* sink = nullptr;
            ASSERT_EQ(S_OK,
                      writer->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink)));
            ASSERT_EQ(S_OK, sink->SetFileName(WindowsPath("out.wav").c_str(), nullptr));
            sink->Release();
            ASSERT_EQ(S_OK, g.ConnectDirect(out, reverse));
            out->Release();
            ASSERT_EQ(S_OK, g.ConnectDirect(reverse, writer));
            EXPECT_EQ(EC_COMPLETE, g.Run(c.first, c.last));
        }
        std::vector<BYTE> expected = Chunk(ReadBytes(HostPath("ref.wav")), "data");
        std::vector<BYTE> written = Chunk(ReadBytes(HostPath("out.wav")), "data");
        ASSERT_EQ(expected.size(), written.size());
        EXPECT_TRUE(expected == written);
    }
    // The spill file went with the run.
    char pattern[MAX_PATH];
    GetTempPathA(MAX_PATH, pattern);
    strcat(pattern, "rev*.tmp");
    WIN32_FIND_DATAA found;
    EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileA(pattern, &found));
}

// Only PCM is taken: a compressed stream is refused so that the editor's converting
// connection puts a converter in front.
TEST(ReverseFilter, RefusesCompressedInput) {
    zeltest::ComScope com;
    ASSERT_EQ(S_OK, zeltest::RegisterServer("reverse.ax"));
    ASSERT_EQ(0, Sox("-n -r 8000 -b 16 -c 1 src.wav synth 0.1 sine 300"));
    ASSERT_EQ(0, Sox("src.wav -e ima-adpcm ima.wav"));
    Graph g;
    IPin* out = g.Source(WindowsPath("ima.wav"));
    IBaseFilter* reverse = g.Add(CLSID_ReverseFilter, u"reverse");
    EXPECT_TRUE(FAILED(g.ConnectDirect(out, reverse)));
    out->Release();
}

}  // namespace
