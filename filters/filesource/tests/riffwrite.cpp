// The RIFF file's writing side: chunks created and closed get their sizes (in the file's byte
// order) and pad bytes, and WriteHeader makes the empty WAVE file that the reader and
// libsndfile both take.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "riffwave.h"
#include "zel/machine.h"

// The module whose string table names a refused file; these tests refuse none.
HINSTANCE RiffStringModule() {
    return nullptr;
}

namespace {

using Bytes = std::vector<BYTE>;

Bytes ReadHost(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The terminating zero is left out, so a tag takes exactly four bytes.
Bytes Text(const char* s) {
    return Bytes(s, s + strlen(s));
}

void Append(Bytes& b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
}

// Low byte first: 50 becomes 32 00 00 00 in hex.
Bytes Le(DWORD v) {
    return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
}
Bytes Be(DWORD v) {
    return {BYTE(v >> 24), BYTE(v >> 16), BYTE(v >> 8), BYTE(v)};
}

TEST(RiffWrite, NestedChunksGetTheirSizesInTheirByteOrderAndPadBytes) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "RIFX" : "RIFF");
        CFile file("C:\\chunks.bin", CFile::modeCreate | CFile::modeReadWrite);
        {
            // The chunk writer holds a pointer to the file, so its scope ends before the file is
            // closed.
            CRiffChunkFile riff(&file);
            // With two arguments the second is the chunk's id and the first is the type written
            // after its size: here RIFF or RIFX, the size, then TEST.
            riff.CreateChunk(
                RIFF_FOURCC('T', 'E', 'S', 'T'),
                big ? RIFF_FOURCC('R', 'I', 'F', 'X') : RIFF_FOURCC('R', 'I', 'F', 'F'));
            riff.CreateChunk(RIFF_FOURCC('i', 'n', 'f', 'o'), RIFF_FOURCC('L', 'I', 'S', 'T'));
            riff.CreateChunk(RIFF_FOURCC('o', 'd', 'd', ' '));
            riff.Write("abc", 3);
            // The first Ascend closes the odd chunk and the second closes the LIST around it, so
            // the next chunk becomes a sibling of the LIST.
            riff.Ascend();
            riff.Ascend();
            riff.CreateChunk(RIFF_FOURCC('e', 'v', 'e', 'n'));
            riff.Write("wxyz", 4);
            riff.Ascend();
            riff.Ascend();
            EXPECT_EQ(riff.Depth(), 0u);
        }
        file.Close();
        // The byte order affects the sizes alone; tags and data are the same in both files.
        auto size = [&](DWORD v) { return big ? Be(v) : Le(v); };
        Bytes expected = Text(big ? "RIFX" : "RIFF");
        // The type TEST, the LIST header with its type, the odd chunk's header, three bytes and a
        // pad, then the even chunk's header and data: 40.
        Append(expected, size(4 + 12 + 8 + 4 + 8 + 4));
        Append(expected, Text("TESTLIST"));
        // The pad byte counts in the parent's size, giving 16, but not in the chunk's own size,
        // which stays 3.
        Append(expected, size(4 + 8 + 4));
        Append(expected, Text("infoodd "));
        Append(expected, size(3));
        Append(expected, Text("abc"));
        expected.push_back(0);  // the pad byte after the odd chunk
        Append(expected, Text("even"));
        Append(expected, size(4));
        Append(expected, Text("wxyz"));
        EXPECT_EQ(ReadHost(zel::machine().DriveC() / "chunks.bin"), expected);
    }
}

TEST(RiffWrite, WriteHeaderMakesTheEmptyWaveFileOfTheFormat) {
    // The fields agree with each other: two 16-bit channels make a 4-byte block, and 22050 * 4 =
    // 88200 bytes a second.
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
    {
        // This scope destroys the wave object and then the file, so the file is closed before the
        // host reads it.
        CFile file("C:\\empty.wav", CFile::modeCreate | CFile::modeReadWrite);
        CRiffWaveFile wave(&file, format);
        EXPECT_EQ(wave.GetFrameCount(FALSE), 0u);
        ASSERT_NE(wave.Format(), nullptr);
        EXPECT_EQ(wave.Format()->nSamplesPerSec, 22050u);
        // 18 bytes is the whole WAVEFORMATEX, with its cbSize field.
        EXPECT_EQ(wave.GetFormat().size(), 18u);
    }
    const auto host = zel::machine().DriveC() / "empty.wav";
    Bytes expected = Text("RIFF");
    // 4 for WAVE, 8 + 18 for the format chunk, 8 + 4 for the fact chunk and 8 for the empty data
    // chunk make 50.
    Append(expected, Le(50));
    Append(expected, Text("WAVEfmt "));
    Append(expected, Le(18));
    const BYTE* raw = reinterpret_cast<const BYTE*>(&format);
    expected.insert(expected.end(), raw, raw + 18);
    Append(expected, Text("fact"));
    Append(expected, Le(4));
    Append(expected, Le(0));
    Append(expected, Text("data"));
    Append(expected, Le(0));
    EXPECT_EQ(ReadHost(host), expected);
    // libsndfile wants the format field zero when it opens an ordinary file for reading, so the
    // structure is cleared first.
    SF_INFO info{};
    SNDFILE* sf = sf_open(host.c_str(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr);
    EXPECT_EQ(info.frames, 0);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 22050);
    sf_close(sf);
}

}  // namespace
