// The WAV file layer on files written here, by sox and byte by byte: the header the editor
// writes, what Parse takes and refuses, the chunk walk, the loop chunk and chunk rewrites.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tempfile.h"
#include "vsettings.h"
#include "vutil.h"
#include "vwavefile.h"
#include "zel/machine.h"

namespace {

using Bytes = std::vector<BYTE>;

// Host and Win name the same file from its two sides: Host for streams, sox and libsndfile, Win
// for the file layer and the Win32 calls.
std::filesystem::path Host(const std::string& name) {
    return zel::machine().DriveC() / "TEMP" / name;
}
CString Win(const std::string& name) {
    return CString(("C:\\TEMP\\" + name).c_str());
}

// A file that cannot be opened reads as empty, so a missing file shows up as a failed comparison.
Bytes ReadHost(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
// The stream is a temporary, so the file is flushed and closed before the next statement opens it
// by its other path.
void WriteHost(const std::filesystem::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// Low byte first, as RIFF stores its numbers: 44100 (0xAC44) becomes 44 AC 00 00.
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(BYTE(v >> (8 * i)));
}
void Put16(Bytes& b, uint16_t v) {
    b.push_back(BYTE(v));
    b.push_back(BYTE(v >> 8));
}
// One chunk: identifier, size (the body's unless given), body, pad byte when odd.
Bytes Chunk(const char* id, const Bytes& body, int64_t size = -1) {
    Bytes b(id, id + 4);
    // The 64-bit parameter keeps -1 apart from every 32-bit size, so a test can claim 0xFFFFFFF0.
    // The pad byte is not counted: a body of 3 is stored with size 3 but takes 8 + 3 + 1 = 12
    // bytes.
    Put32(b, uint32_t(size < 0 ? int64_t(body.size()) : size));
    b.insert(b.end(), body.begin(), body.end());
    if (body.size() & 1) b.push_back(0);
    return b;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}
// The computed size includes the four bytes of "WAVE"; a given size replaces the whole value.
Bytes Riff(const Bytes& children, int64_t size = -1) {
    return Chunk("RIFF", Cat({Bytes{'W', 'A', 'V', 'E'}, children}), size < 0 ? -1 : size);
}
// A "fmt " body of `length` bytes: PCM unless a tag is given.
Bytes Fmt(size_t length, WORD channels = 2, WORD bits = 16, WORD cbSize = 0, WORD align = 0xFFFF,
          WORD tag = 1) {
    Bytes b;
    Put16(b, tag);
    Put16(b, channels);
    Put32(b, 44100);
    // 0xFFFF asks for the computed alignment, 2 * 16 / 8 = 4 by default, which leaves 0 free as a
    // real value for the test of a zero alignment.
    WORD a = align == 0xFFFF ? WORD(channels * bits / 8) : align;
    Put32(b, 44100u * a);
    Put16(b, a);
    Put16(b, bits);
    Put16(b, cbSize);
    // The fields above make 18 bytes. A length of 16 cuts off cbSize, 14 cuts off the bit depth
    // too, and 20 adds two zero bytes of extra data.
    b.resize(length, 0);
    return b;
}

class WavFile : public ::testing::Test {
  protected:
    void SetUp() override {
        VInfoTable::SetAppTable(&table);
        // Files that VWaveFile creates under a name of its own land in the folder Host looks in.
        VSectionDefault().SetTempPath("C:\\TEMP");
    }
    // The table is a member of the fixture, so the global pointer to it must go before the fixture
    // does.
    void TearDown() override { VInfoTable::SetAppTable(nullptr); }
    VInfoTable table{KmResourceModule()};
};

TEST_F(WavFile, HeaderOfANewFileByteForByte) {
    VWaveFile pcm(VWaveFormat(44100, 2, 16));
    Bytes expected =
        Riff(Cat({Chunk("fmt ", Fmt(18)), Chunk("fact", Bytes(4, 0)), Chunk("data", {})}));
    // 12 bytes of RIFF header and form type, 8 + 18 for "fmt ", 8 + 4 for "fact" and 8 for the
    // empty "data" make 58.
    ASSERT_EQ(expected.size(), 58u);
    std::string name(GetFileNameOfPath(pcm.GetPath()));
    EXPECT_EQ(name.rfind("PCM", 0), 0u) << name;
    // The constructor has already closed the file, so its bytes are complete on disk while the
    // object still lives.
    EXPECT_EQ(ReadHost(Host(name)), expected);
    SF_INFO info{};
    SNDFILE* sf = sf_open(Host(name).c_str(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.frames, 0);
    sf_close(sf);
    EXPECT_EQ(std::system(("soxi -s " + Host(name).string() + " >/dev/null 2>&1").c_str()), 0);

    // One extra format byte: "fmt " of 19 bytes and a pad byte, "fact" at 40.
    Bytes withExtra = Fmt(18, 1, 4, 1, 256, 0x11);
    // This is the one byte that cbSize = 1 announces; without it the format would be read past the
    // end of the vector.
    withExtra.push_back(0x5A);
    VWaveFile odd(VWaveFormat(reinterpret_cast<const WAVEFORMATEX*>(withExtra.data())));
    Bytes oddBytes = ReadHost(Host(std::string(GetFileNameOfPath(odd.GetPath()))));
    EXPECT_EQ(oddBytes,
              Riff(Cat({Chunk("fmt ", withExtra), Chunk("fact", Bytes(4, 0)), Chunk("data", {})})));
    // The size check keeps the iterators below inside the vector. "fact" starts at 12 + 8 + 19 + 1
    // = 40.
    ASSERT_GE(oddBytes.size(), 44u);
    EXPECT_EQ(std::string(oddBytes.begin() + 40, oddBytes.begin() + 44), "fact");
}

TEST_F(WavFile, ParseTakesWhatItCanAndRefusesTheRest) {
    Bytes data16(10, 7);  // five stereo 8-bit... read as 16-bit stereo: two frames and a rest
    // The frames and cbSize columns are compared only for files that parse; a refused row needs
    // just ok = false. In "size that wraps", 0xFFFFFFFC + 8 would be 4 in 32 bits and seem to fit,
    // so the row fails unless the bounds are computed without wrapping.
    struct Row {
        const char* what;
        Bytes file;
        bool ok;
        LONG frames;
        WORD cbSize;
    } rows[] = {
        {"fmt 16", Riff(Cat({Chunk("fmt ", Fmt(16)), Chunk("data", data16)})), true, 2, 0},
        {"fmt 18", Riff(Cat({Chunk("fmt ", Fmt(18)), Chunk("data", data16)})), true, 2, 0},
        {"odd chunk first",
         Riff(Cat({Chunk("junk", Bytes(3, 1)), Chunk("fmt ", Fmt(18)), Chunk("data", data16)})),
         true, 2, 0},
        {"fmt 14", Riff(Cat({Chunk("fmt ", Fmt(14)), Chunk("data", data16)})), false, 0, 0},
        {"cbSize beyond fmt", Riff(Cat({Chunk("fmt ", Fmt(18, 2, 16, 4)), Chunk("data", data16)})),
         false, 0, 0},
        {"block align 0", Riff(Cat({Chunk("fmt ", Fmt(18, 2, 16, 0, 0)), Chunk("data", data16)})),
         false, 0, 0},
        {"no fmt", Riff(Chunk("data", data16)), false, 0, 0},
        {"no data", Riff(Chunk("fmt ", Fmt(18))), false, 0, 0},
        {"not RIFF", Cat({Bytes{'R', 'I', 'F', 'X'}, Riff(Chunk("fmt ", Fmt(18)))}), false, 0, 0},
        {"data beyond file", Riff(Cat({Chunk("fmt ", Fmt(18)), Chunk("data", data16, 0x7FFFFFF0)})),
         false, 0, 0},
        {"size that wraps",
         Riff(Cat({Chunk("junk", Bytes(4, 0), 0xFFFFFFFC), Chunk("fmt ", Fmt(18)),
                   Chunk("data", data16)})),
         false, 0, 0},
        {"RIFF beyond file", Riff(Cat({Chunk("fmt ", Fmt(18)), Chunk("data", data16)}), 0x10000),
         false, 0, 0},
        {"empty", Bytes{}, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The same name serves every row, so each one also depends on the row before having
        // released its handle.
        WriteHost(Host("p.wav"), row.file);
        try {
            VWaveFile f(Win("p.wav"), CFile::shareDenyWrite);
            EXPECT_TRUE(row.ok);
            EXPECT_EQ(f.GetFrameCount(FALSE), row.frames);
            // The constructor's Parse already filled in the format, so this returns the cached one
            // without opening the file.
            VWaveFormat format;
            f.GetFormat(format);
            EXPECT_EQ(format->cbSize, row.cbSize);
            EXPECT_EQ(format->nChannels, 2);
            EXPECT_FALSE(f.IsOpen());
        } catch (VNotWaveException* e) {
            EXPECT_FALSE(row.ok);
            char text[256] = {};
            // The text comes from the string resources, through the table that SetUp installed.
            e->GetErrorMessage(text, sizeof text);
            EXPECT_STREQ(text, "File is not a wave file or contains an error.\nUnable to open.");
            e->Delete();
        }
        // The refused file is closed again: it can be replaced at once.
        WriteHost(Host("p.wav"), {});
        // Windows refuses to delete a file that is still open without delete sharing, so success
        // here proves that no handle leaked, on either path.
        EXPECT_TRUE(DeleteFileA(Win("p.wav")));
    }
}

// The expected values come from libsndfile rather than from constants, so the test does not depend
// on how sox rounds 0.25 seconds to whole samples.
TEST_F(WavFile, SoxFilesParseAsLibsndfileReadsThem) {
    for (const char* args : {"-r 22050 -b 8 -c 1", "-r 44100 -b 16 -c 2"}) {
        SCOPED_TRACE(args);
        std::string command = std::string("sox -n ") + args + " " + Host("s.wav").string() +
                              " synth 0.25 sine 440 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        SF_INFO info{};
        SNDFILE* sf = sf_open(Host("s.wav").c_str(), SFM_READ, &info);
        ASSERT_NE(sf, nullptr);
        // sf_open has already filled info, so the handle can go before the file layer opens the
        // same file.
        sf_close(sf);
        VWaveFile f(Win("s.wav"), CFile::shareDenyWrite);
        VWaveFormat format;
        f.GetFormat(format);
        EXPECT_EQ(f.GetFrameCount(FALSE), info.frames);
        EXPECT_EQ(LONG(format->nChannels), info.channels);
        EXPECT_EQ(LONG(format->nSamplesPerSec), info.samplerate);
    }
}

TEST_F(WavFile, LoopChunkAfterAListAndHugeSizes) {
    Bytes smpl(36, 0);
    // 64 differs from the 60 that NewLoopRecord puts at offset 12, so reading 64 back proves that
    // the value came from the file.
    smpl[12] = 64;
    // The odd "ICMT" body puts a pad byte inside the list. The walk must enter the list, step over
    // the pad and climb out again to reach "smpl".
    Bytes list = Chunk("LIST", Cat({Bytes{'I', 'N', 'F', 'O'}, Chunk("ICMT", Bytes(5, 'x'))}));
    WriteHost(
        Host("l.wav"),
        Riff(Cat({Chunk("fmt ", Fmt(18)), Chunk("data", Bytes(8, 1)), list, Chunk("smpl", smpl)})));
    VWaveFile f(Win("l.wav"), CFile::shareDenyWrite);
    std::unique_ptr<VLoopRecord> loop(f.ReadLoopChunk());
    ASSERT_NE(loop, nullptr);
    // The file holds only the 36 fixed bytes; the record is filled up to 60, so the last 24 must
    // be zero.
    ASSERT_EQ(loop->image.size(), 60u);
    EXPECT_EQ(loop->Get(12), 64u);
    EXPECT_EQ(Bytes(loop->image.begin() + 36, loop->image.end()), Bytes(24, 0));
    EXPECT_FALSE(f.IsOpen());

    // A "smpl" that claims 4 GB is not there: no loop, nothing allocated for it.
    WriteHost(Host("h.wav"), Riff(Cat({Chunk("fmt ", Fmt(18)), Chunk("data", Bytes(8, 1)),
                                       Chunk("smpl", smpl, 0xFFFFFFF0)})));
    // The constructor accepts this file because Parse stops at "data" and never reads the header
    // of the damaged chunk behind it.
    VWaveFile huge(Win("h.wav"), CFile::shareDenyWrite);
    EXPECT_EQ(huge.ReadLoopChunk(), nullptr);
    BYTE* block = nullptr;
    DWORD size = 1;
    // Unlike ReadLoopChunk, ReadChunkData does not open the file itself.
    ASSERT_TRUE(huge.Reopen(CFile::shareDenyWrite));
    EXPECT_FALSE(huge.ReadChunkData(kSmpl, block, size));
    EXPECT_EQ(block, nullptr);
    huge.Close();
}

TEST_F(WavFile, ChunkRewritesKeepTheirSize) {
    VWaveFile f(VWaveFormat(8000, 1, 8));
    std::string name(GetFileNameOfPath(f.GetPath()));
    Bytes before = ReadHost(Host(name));
    ASSERT_TRUE(f.Reopen(CFile::typeBinary | CFile::modeReadWrite));
    BYTE eight[8] = {};
    // "fact" holds 4 bytes, so 8 are refused before anything is written; the comparison after
    // Close proves it.
    EXPECT_FALSE(f.WriteChunkData(kFact, eight, 8));
    f.Close();
    EXPECT_EQ(ReadHost(Host(name)), before);
    ASSERT_TRUE(f.Reopen(CFile::typeBinary | CFile::modeReadWrite));
    // 10000 is 0x2710, stored low byte first.
    BYTE count[4] = {0x10, 0x27, 0, 0};
    EXPECT_TRUE(f.WriteChunkData(kFact, count, 4));
    BYTE* block = nullptr;
    DWORD size = 0;
    ASSERT_TRUE(f.ReadChunkData(kFact, block, size));
    EXPECT_EQ(Bytes(block, block + size), Bytes(count, count + 4));
    // The block belongs to the caller once ReadChunkData has succeeded.
    delete[] block;
    f.Close();
    // "fact" starts at 12 + 26 = 38 and its data at 46. The two upper count bytes were zero
    // already, so only these two change.
    before[46] = 0x10, before[47] = 0x27;
    EXPECT_EQ(ReadHost(Host(name)), before);
}

TEST_F(WavFile, FrameCountIsCachedUntilForced) {
    WriteHost(Host("c.wav"), Riff(Cat({Chunk("fmt ", Fmt(18)), Chunk("data", Bytes(8, 0))})));
    VWaveFile f(Win("c.wav"), CFile::shareDenyWrite);
    EXPECT_EQ(f.GetFrameCount(FALSE), 2);
    // The object holds no open handle between calls, so the file can be replaced under it: 40 / 4
    // = 10 frames on disk against a cached 8 / 4 = 2.
    WriteHost(Host("c.wav"), Riff(Cat({Chunk("fmt ", Fmt(18)), Chunk("data", Bytes(40, 0))})));
    EXPECT_EQ(f.GetFrameCount(FALSE), 2);
    EXPECT_EQ(f.GetFrameCount(TRUE), 10);
}

TEST_F(WavFile, ReadersShareTheFileWritersDoNot) {
    WriteHost(Host("r.wav"), Riff(Cat({Chunk("fmt ", Fmt(18)), Chunk("data", Bytes(8, 0))})));
    VWaveFile f(Win("r.wav"), CFile::shareDenyWrite);
    ASSERT_TRUE(f.Reopen(CFile::typeBinary | CFile::shareDenyWrite));
    // The handle held by f permits other readers, so this second open must succeed.
    HANDLE reader = CreateFileA(Win("r.wav"), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    // Offering to share writing does not help: the request is checked against what the first
    // handle permits, and that excludes writers.
    HANDLE writer = CreateFileA(Win("r.wav"), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    f.Close();
}

TEST_F(WavFile, DataPositioningAndAMissingTemporaryFolder) {
    WriteHost(Host("d.wav"), Riff(Cat({Chunk("fmt ", Fmt(16)), Chunk("LIST", Bytes(6, 0)),
                                       Chunk("data", Bytes(9, 1))})));
    VWaveFile f(Win("d.wav"), CFile::shareDenyWrite);
    ASSERT_TRUE(f.Reopen(CFile::typeBinary | CFile::shareDenyWrite));
    f.SeekDataStart();
    // RIFF header and form type 12, "fmt " 8 + 16, "LIST" 8 + 6 and the "data" header 8 put the
    // first sample byte at 58.
    EXPECT_EQ(f.GetPosition(), 12u + 24 + 14 + 8);
    f.SeekDataEnd();
    // The end is that of the 9 data bytes, at 67; the pad byte lies behind it.
    EXPECT_EQ(f.GetPosition(), 12u + 24 + 14 + 8 + 9);
    // The offset counts from the start of the data, not from where the previous seek ended.
    f.SeekData(4);
    EXPECT_EQ(f.GetPosition(), 12u + 24 + 14 + 8 + 4);
    f.SeekData(1000);  // clamped to the data and its pad byte
    EXPECT_EQ(f.GetPosition(), 12u + 24 + 14 + 8 + 10);
    f.Close();

    // SetUp sets the folder again for each test of this fixture, so the bad path does not outlive
    // this one.
    VSectionDefault().SetTempPath("C:\\NoSuchFolder");
    try {
        VWaveFile lost(VWaveFormat(8000, 1, 8));
        ADD_FAILURE() << "created";
    } catch (CFileException* e) {
        e->Delete();
    }
}

TEST(WaveFormat, ConversionsAndEquality) {
    VWaveFormat f(44100, 2, 16);
    EXPECT_EQ(f->nBlockAlign, 4);
    EXPECT_EQ(f->nAvgBytesPerSec, 176400u);
    EXPECT_EQ(f.SamplesToMs(22050), 500);
    EXPECT_EQ(f.MsToSamples(1000), 44100);
    // Negative sample counts convert to 0, not to a negative time.
    EXPECT_EQ(f.SamplesToMs(-1), 0);
    EXPECT_DOUBLE_EQ(f.SamplesToSeconds(88200), 2.0);
    Bytes extra = Fmt(20, 2, 16, 2);
    // A nonzero extra byte makes g differ from f in its extra data as well as in cbSize, and the
    // two must still compare equal.
    extra[18] = 9;
    VWaveFormat g(reinterpret_cast<const WAVEFORMATEX*>(extra.data()));
    EXPECT_EQ(g.Size(), 20u);
    EXPECT_TRUE(f == g);
    EXPECT_TRUE(VWaveFormat().IsEmpty());
    EXPECT_FALSE(f == VWaveFormat(44100, 1, 16));
}

}  // namespace
