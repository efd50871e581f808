// The library's WAV reader on files made by sox and byte by byte: what opening accepts and
// refuses, the sampler loop, and one channel streamed as libsndfile reads it.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>

#include "riff.h"
#include "wavreader.h"

namespace {

using namespace riff;

// Streams one channel selection to the end in pieces of `capacity` bytes.
struct Streamed {
    Bytes bytes;
    // One entry per ReadChunk call, the last one included, so a stream that fails ends with a
    // piece of 0 bytes.
    std::vector<DWORD> pieces;
    LONG status = 0;
};
// The reader must have opened a file: with no description Channels() is 0 and the division for the
// remaining count has no result.
Streamed Stream(WaveFileReader& reader, LONG select, LONG capacity = 4096) {
    Streamed s;
    Bytes buffer(static_cast<size_t>(capacity), 0);
    SampleStreamState state{};
    // The count is in bytes of one channel, not of the whole file: 8,196 data bytes in stereo give
    // 4,098.
    state.remaining = reader.DataSize() / reader.Channels();
    state.buffer = buffer.data();
    state.capacity = capacity;
    state.channelSelect = select;
    // The body runs before the status is tested because the first ReadChunk is what opens the
    // stream. The bytes are taken before the test as well, since the last piece arrives together
    // with WAV_STREAM_END.
    do {
        reader.ReadChunk(&state);
        s.pieces.push_back(state.produced);
        s.bytes.insert(s.bytes.end(), buffer.begin(), buffer.begin() + state.produced);
    } while (state.status == WAV_READY);
    s.status = state.status;
    return s;
}

// Each case stops the opening at a different check, and the status tells which one.
TEST(WavReader, OpeningRefusesWhatItCannotDescribe) {
    Bytes data = Chunk("data", Bytes(8, 1));
    Bytes hugeFmt = Fmt(1, 8000, 8);
    // 0x10000 is one byte more than the largest format size the reader takes, 0xFFFF.
    hugeFmt.resize(0x10000);
    struct Case {
        const char* what;
        Bytes file;
        LONG status;
    } cases[] = {
        {"not RIFF", Chunk("LIST", Bytes(12, 0)), WAV_NOT_WAVE},
        {"RIFF of another form", Wave(Cat({Chunk("fmt ", Fmt(1, 8000, 8)), data}), "AVI "),
         WAV_NOT_WAVE},
        {"no fmt", Wave(data), WAV_NO_FORMAT},
        {"fmt cut short", Cat({Wave(Bytes{}), Bytes{'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0}}),
         WAV_READ_FAILED},
        {"zero channels", Wave(Cat({Chunk("fmt ", Fmt(0, 8000, 8, 8000)), data})), WAV_NOT_WAVE},
        {"zero byte rate", Wave(Cat({Chunk("fmt ", Fmt(1, 8000, 8, 0)), data})), WAV_NOT_WAVE},
        {"fmt over 64 KB", Wave(Cat({Chunk("fmt ", hugeFmt), data})), WAV_NOT_WAVE},
        {"not PCM, no fact", Wave(Cat({Chunk("fmt ", Fmt(1, 8000, 4, 4055, 0x11)), data})),
         WAV_NO_FRAME_COUNT},
        {"24-bit PCM, no fact", Wave(Cat({Chunk("fmt ", Fmt(1, 8000, 24)), data})),
         WAV_NO_FRAME_COUNT},
        {"smpl cut short",
         Cat({Wave(Chunk("fmt ", Fmt(1, 8000, 8))), Bytes{'s', 'm', 'p', 'l', 60, 0, 0, 0, 1}}),
         WAV_READ_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = c.file;
        // A file cut inside a chunk keeps the RIFF size of its whole self.
        file[4] = uint8_t(file.size() - 8);
        file[5] = uint8_t((file.size() - 8) >> 8);
        WriteHost(Host("bad.wav"), file);
        WaveFileReader reader(Win("bad.wav").c_str());
        EXPECT_EQ(reader.status, c.status);
        // The accessors give 0 when there is no description, so these two checks show that a
        // refused file leaves none behind, even where its format had already been read.
        EXPECT_EQ(reader.Channels(), 0);
        EXPECT_EQ(reader.DataSize(), 0u);
    }
    // With no file to open, the status is the same as for a read that comes up short.
    WaveFileReader missing(Win("missing.wav").c_str());
    EXPECT_EQ(missing.status, WAV_READ_FAILED);
}

// The 400 data bytes at 4 bytes a frame make 100 frames. Had the later chunks been taken, the
// reader would report one channel and 2 bytes.
TEST(WavReader, FirstChunksCountAndTheLoopComesFromTheSamplerChunk) {
    // A 16-byte fmt, a loop, then a second fmt and data that must not be taken.
    WriteHost(Host("l.wav"),
              Wave(Cat({Chunk("fmt ", Fmt(2, 48000, 16)), Chunk("smpl", Smpl(62, true, 10, 90)),
                        Chunk("data", Bytes(400, 7)), Chunk("fmt ", Fmt(1, 8000, 8)),
                        Chunk("data", Bytes(2, 0))})));
    WaveFileReader reader(Win("l.wav").c_str());
    ASSERT_EQ(reader.status, WAV_READY);
    EXPECT_EQ(reader.Channels(), 2);
    EXPECT_EQ(reader.SampleRate(), 48000u);
    EXPECT_EQ(reader.BitsPerSample(), 16);
    EXPECT_EQ(reader.DataSize(), 400u);
    EXPECT_EQ(reader.SampleFrames(), 100u);
    EXPECT_EQ(reader.formatName, "PCM");
    EXPECT_EQ(reader.unityNote, 62u);
    EXPECT_EQ(reader.LoopStart(), 10u);
    EXPECT_EQ(reader.LoopEnd(), 90u);
    // The block is sized for a full 18-byte WAVEFORMATEX even though the chunk has 16 bytes, plus
    // 104 bytes: 122 in all.
    EXPECT_GE(reader.info->blockSize, 18u + 104u);

    WriteHost(Host("n.wav"),
              Wave(Cat({Chunk("fmt ", Fmt(1, 8000, 8)), Chunk("smpl", Smpl(70, false)),
                        Chunk("data", Bytes(4, 0))})));
    WaveFileReader noLoop(Win("n.wav").c_str());
    // The unity note is read whether or not the chunk has a loop; with a loop count of 0 the loop
    // bounds stay at 0.
    EXPECT_EQ(noLoop.unityNote, 70u);
    EXPECT_EQ(noLoop.LoopStart(), 0u);
    EXPECT_EQ(noLoop.LoopEnd(), 0u);

    // IMA ADPCM with its sample count: described, but not plain PCM.
    Bytes ima = Fmt(1, 8000, 4, 4055, 0x11);
    // These two values extend the format past its first 16 bytes: the size of the extra part, 2
    // bytes, then the extra part itself.
    Put16(ima, 2);
    Put16(ima, 505);
    Bytes count;
    Put32(count, 505);
    WriteHost(Host("a.wav"),
              Wave(Cat({Chunk("fmt ", ima), Chunk("fact", count), Chunk("data", Bytes(256, 0))})));
    WaveFileReader adpcm(Win("a.wav").c_str());
    EXPECT_EQ(adpcm.status, WAV_READY);
    EXPECT_EQ(adpcm.formatName, "<<Unknown Format>>");
    // The frames come straight from the fact chunk. Dividing by the byte rate is done only for
    // plain PCM.
    EXPECT_EQ(adpcm.SampleFrames(), 505u);
    // This must come before Close, which sets info to null.
    EXPECT_FALSE(WaveFileReader::IsPlainPcm(&adpcm.info->format));

    // Closing by hand drops the description and both names. The destructor then closes again and
    // finds nothing left to release.
    adpcm.Close();
    EXPECT_EQ(adpcm.formatName, "Unknown");
    EXPECT_EQ(adpcm.fileName, "");
    EXPECT_EQ(adpcm.DataSize(), 0u);
}

TEST(WavReader, EachChannelOfASoxFileStreamsAsLibsndfileReadsIt) {
    // 2,049 frames of 16-bit stereo: 4,098 bytes per channel, two pieces of 4,096 and 2.
    std::string command = "sox -r 32000 -n -b 16 -c 2 " + Host("s.wav").string() +
                          " synth 2049s sine 440 sine 660 2>/dev/null";
    // The test needs the sox program on the path; without it the command fails here.
    ASSERT_EQ(std::system(command.c_str()), 0);
    SF_INFO sfInfo{};
    SNDFILE* sf = sf_open(Host("s.wav").c_str(), SFM_READ, &sfInfo);
    ASSERT_NE(sf, nullptr);
    // libsndfile counts frames, so the interleaved buffer holds two shorts for each.
    std::vector<short> frames(size_t(sfInfo.frames) * 2);
    ASSERT_EQ(sf_readf_short(sf, frames.data(), sfInfo.frames), sfInfo.frames);
    sf_close(sf);

    // Selection 0 on a stereo file must give the first channel, just as 1 does.
    for (LONG select : {1, 2, 0}) {
        SCOPED_TRACE(select);
        WaveFileReader reader(Win("s.wav").c_str());
        ASSERT_EQ(reader.status, WAV_READY);
        Streamed s = Stream(reader, select);
        EXPECT_EQ(s.status, WAV_STREAM_END);
        EXPECT_EQ(s.pieces, (std::vector<DWORD>{4096, 2}));
        Bytes expected;
        // Frame f has its samples at 2f and 2f + 1, and the comparison adds 1 only for the second
        // channel. Put16 turns the shorts back into the byte form in which the stream delivers
        // them.
        for (sf_count_t f = 0; f < sfInfo.frames; ++f)
            Put16(expected, uint16_t(frames[size_t(f) * 2 + (select == 2)]));
        EXPECT_EQ(s.bytes, expected);
        // Reaching the end closes the stream without a call to Close, and frees the buffer that
        // held the interleaved bytes.
        EXPECT_EQ(reader.streaming, 0);
        EXPECT_EQ(reader.stereoScratch, nullptr);
    }
}

// Adding 0x80 and keeping the low 8 bits maps silence, 0x80, to 0x00, the highest value 0xFF to
// 0x7F and the lowest 0x00 to 0x80.
TEST(WavReader, EightBitSamplesBecomeTwosComplement) {
    WriteHost(
        Host("m8.wav"),
        Wave(Cat({Chunk("fmt ", Fmt(1, 22050, 8)), Chunk("data", Bytes{0x80, 0xFF, 0x00, 0x81})})));
    WaveFileReader mono(Win("m8.wav").c_str());
    EXPECT_EQ(Stream(mono, 0).bytes, (Bytes{0x00, 0x7F, 0x80, 0x01}));

    WriteHost(
        Host("s8.wav"),
        Wave(Cat({Chunk("fmt ", Fmt(2, 22050, 8)), Chunk("data", Bytes{0x80, 0xFF, 0x00, 0x81})})));
    WaveFileReader stereo(Win("s8.wav").c_str());
    // The stereo file has the same four bytes as two frames: the first channel owns 0x80 and 0x00,
    // the second 0xFF and 0x81.
    EXPECT_EQ(Stream(stereo, 1).bytes, (Bytes{0x00, 0x80}));
    EXPECT_EQ(Stream(stereo, 2).bytes, (Bytes{0x7F, 0x01}));
}

// Opening succeeds because it only notes the size of the data chunk and never reads its bytes.
TEST(WavReader, DataShorterThanDeclaredFailsTheStream) {
    // The data chunk claims 8,192 bytes; the file ends after 5,000.
    Bytes cut = Cat({Wave(Chunk("fmt ", Fmt(1, 8000, 8))),
                     Bytes{'d', 'a', 't', 'a', 0x00, 0x20, 0, 0}, Bytes(5000, 1)});
    const uint32_t riffSize =
        4 + 24 + 8 + 8192;  // "WAVE", the fmt chunk, the data chunk as declared
    cut[4] = uint8_t(riffSize);
    cut[5] = uint8_t(riffSize >> 8);
    WriteHost(Host("t.wav"), cut);
    WaveFileReader reader(Win("t.wav").c_str());
    ASSERT_EQ(reader.status, WAV_READY);
    Streamed s = Stream(reader, 0);
    EXPECT_EQ(s.status, WAV_READ_FAILED);
    // The second read asks for 4,096 bytes and finds 904. A short read delivers nothing, so the
    // piece is 0 and those bytes are dropped.
    EXPECT_EQ(s.pieces, (std::vector<DWORD>{4096, 0}));
    EXPECT_EQ(reader.streaming, 0);

    // A file gone between opening and streaming.
    WriteHost(Host("g.wav"),
              Wave(Cat({Chunk("fmt ", Fmt(1, 8000, 8)), Chunk("data", Bytes(4, 0))})));
    WaveFileReader gone(Win("g.wav").c_str());
    // The file can be removed because the constructor closed it. The description stays in memory,
    // and only the first ReadChunk looks for the file again.
    std::filesystem::remove(Host("g.wav"));
    EXPECT_EQ(Stream(gone, 0).status, WAV_READ_FAILED);
}

}  // namespace
