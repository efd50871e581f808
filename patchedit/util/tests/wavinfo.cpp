// The WAV header reader on files written by libsndfile and byte by byte.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "wavinfo.h"
#include "zel/machine.h"

namespace {

using Bytes = std::vector<BYTE>;

// Feeds VWaveFileInfo two kinds of files: ones that libsndfile writes, and ones assembled from
// bytes to reach malformed or unusual layouts. Fmt and Smpl build chunk bodies, Chunk adds the id
// and size, Riff wraps the chunks, and Write stores the result and returns its Windows path. Host
// and Win name the same file, once for the C++ streams and once for the reader. Each case then
// checks the status together with the values that the getters report.
std::filesystem::path Host(const std::string& name) {
    std::filesystem::create_directories(zel::machine().DriveC() / "TEMP");
    return zel::machine().DriveC() / "TEMP" / name;
}
std::string Win(const std::string& name) {
    return "C:\\TEMP\\" + name;
}

// RIFF numbers are little-endian: 22050 is 0x5622 and goes out as 22 56 00 00.
void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(BYTE(v >> (8 * i)));
}
void Put16(Bytes& b, uint16_t v) {
    b.push_back(BYTE(v));
    b.push_back(BYTE(v >> 8));
}
// A size of -1 means the body's true length; another value lets the header claim more than is
// there. The 64-bit type keeps 0xFFFFFFF0 positive, so it is not mistaken for -1.
Bytes Chunk(const char* id, const Bytes& body, int64_t size = -1) {
    Bytes b;
    for (int i = 0; i < 4; ++i) b.push_back(BYTE(id[i]));
    Put32(b, uint32_t(size < 0 ? int64_t(body.size()) : size));
    for (BYTE byte : body) b.push_back(byte);
    // RIFF chunks start at even offsets. The pad byte is not counted in the size.
    if (body.size() & 1) b.push_back(0);
    return b;
}
Bytes Riff(const char* form, std::initializer_list<Bytes> children) {
    Bytes body;
    for (int i = 0; i < 4; ++i) body.push_back(BYTE(form[i]));
    for (const Bytes& c : children)
        for (BYTE byte : c) body.push_back(byte);
    return Chunk("RIFF", body);
}
// The rates follow from the arguments: stereo at 16 bits gives 88200 bytes a second and 4 bytes a
// frame.
Bytes Fmt(WORD tag, WORD channels, WORD bits, size_t length = 16) {
    Bytes b;
    Put16(b, tag);
    Put16(b, channels);
    Put32(b, 22050);
    Put32(b, 22050u * channels * bits / 8);
    Put16(b, WORD(channels * bits / 8));
    Put16(b, bits);
    // A length of 14 cuts off the bits field just written, which makes the short format case; a
    // larger one pads with zeros.
    b.resize(length, 0);
    return b;
}
// A sampler chunk body: unity note, loop count and the first loop's type.
Bytes Smpl(uint32_t note, uint32_t loops, uint32_t type, size_t length = 60) {
    // The resizes place the fields at their offsets in the chunk: note at 12, loop count at 28,
    // and the first loop's type at 40, which is 4 bytes into the loop record that starts at 36.
    Bytes b(12, 0);
    Put32(b, note);
    b.resize(28, 0);
    Put32(b, loops);
    b.resize(40, 0);
    Put32(b, type);
    // A length of 32 ends right after the loop count, so the type is absent.
    b.resize(length, 0);
    return b;
}
std::string Write(const std::string& name, const Bytes& bytes) {
    // The stream is a temporary, closed before the path is returned, and it replaces an earlier
    // file of the same name.
    std::ofstream(Host(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return Win(name);
}

TEST(ZeleditWavInfo, FilesWrittenByLibsndfile) {
    struct Case {
        int format;
        int channels;
        bool loop;
        WORD tag;
        LONG status;
    } cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, true, WAVE_FORMAT_PCM, 0},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, false, WAVE_FORMAT_PCM, 0},
        {SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, false, 0x11, 0},  // its fact chunk follows
        {SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, false, 3, 0},  // not PCM, but a fact chunk follows
    };
    int n = 0;
    for (const auto& c : cases) {
        std::string name = "s" + std::to_string(n++) + ".wav";
        SF_INFO info = {};
        info.samplerate = 22050;
        info.channels = c.channels;
        info.format = c.format;
        SNDFILE* file = sf_open(Host(name).c_str(), SFM_WRITE, &info);
        ASSERT_TRUE(file) << sf_strerror(nullptr);
        if (c.loop) {
            SF_INSTRUMENT instrument = {};
            // 72 differs from the 60 expected of files without an instrument, so the note must
            // have been read from the file.
            instrument.basenote = 72;
            instrument.loop_count = 1;
            instrument.loops[0].mode = SF_LOOP_FORWARD;
            instrument.loops[0].start = 10;
            instrument.loops[0].end = 500;
            ASSERT_TRUE(sf_command(file, SFC_SET_INSTRUMENT, &instrument, sizeof instrument));
        }
        // The vector counts samples, while the write below counts frames, hence the factor of
        // channels.
        std::vector<short> frames(1000 * c.channels, 100);
        sf_writef_short(file, frames.data(), 1000);
        // Closing completes the file, so it has to happen before the reader opens it.
        sf_close(file);
        VWaveFileInfo wav(Win(name).c_str());
        SCOPED_TRACE(name);
        EXPECT_EQ(wav.m_status, c.status);
        EXPECT_EQ(wav.FormatTag(), c.tag);
        EXPECT_EQ(wav.Channels(), c.status ? 0 : c.channels);
        EXPECT_EQ(wav.UnityNote(), c.loop ? 72 : 60);
        EXPECT_EQ(wav.HasLoop(), c.loop);
    }
}

TEST(ZeleditWavInfo, HeadersByteByByte) {
    // The sampler rows expect a loop when the count is nonzero and the type is not 255; the short
    // sampler, which has no type field, still counts as looped. A non-PCM format is accepted only
    // with a fact chunk after it. In the last sampler row the format chunk is good, yet the
    // truncated chunk behind it fails the whole file.
    struct Case {
        const char* name;
        Bytes bytes;
        LONG status;
        WORD channels;
        WORD note;
        bool loop;
    } cases[] = {
        {"data before format",
         Riff("WAVE", {Chunk("data", Bytes(8, 0)), Chunk("fmt ", Fmt(1, 2, 16))}), 0, 2, 60, false},
        {"loop type 255",
         Riff("WAVE", {Chunk("fmt ", Fmt(1, 1, 8)), Chunk("smpl", Smpl(50, 1, 255))}), 0, 1, 50,
         false},
        {"no loops", Riff("WAVE", {Chunk("fmt ", Fmt(1, 1, 8)), Chunk("smpl", Smpl(50, 0, 7))}), 0,
         1, 50, false},
        {"short sampler",
         Riff("WAVE", {Chunk("fmt ", Fmt(1, 1, 8)), Chunk("smpl", Smpl(61, 1, 0, 32))}), 0, 1, 61,
         true},
        {"short format", Riff("WAVE", {Chunk("fmt ", Fmt(1, 1, 8, 14))}), WAVINFO_UNSUPPORTED, 0,
         60, false},
        {"adpcm without fact", Riff("WAVE", {Chunk("fmt ", Fmt(0x11, 1, 4))}), WAVINFO_UNSUPPORTED,
         0, 60, false},
        {"fact before format",
         Riff("WAVE", {Chunk("fact", Bytes(4, 0)), Chunk("fmt ", Fmt(0x11, 1, 4))}),
         WAVINFO_UNSUPPORTED, 0, 60, false},
        {"no format", Riff("WAVE", {Chunk("data", Bytes(8, 0))}), WAVINFO_NO_FORMAT, 0, 60, false},
        {"midi file", Riff("RMID", {Chunk("data", Bytes(8, 0))}), WAVINFO_NOT_WAVE, 0, 60, false},
        {"not riff", Bytes(40, 'x'), WAVINFO_NOT_WAVE, 0, 60, false},
        {"format past the end", Riff("WAVE", {Chunk("fmt ", Fmt(1, 1, 8), 0x7FFFFFF0)}),
         WAVINFO_UNREADABLE, 0, 60, false},
        {"huge format", Riff("WAVE", {Chunk("fmt ", Fmt(1, 1, 8), 0xFFFFFFF0)}), WAVINFO_UNREADABLE,
         0, 60, false},
        {"sampler past the end",
         Riff("WAVE", {Chunk("fmt ", Fmt(1, 1, 8)), Chunk("smpl", Bytes(20, 0), 60)}),
         WAVINFO_UNREADABLE, 0, 60, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row overwrites the same file, so the reader has to be given the new contents before
        // it is constructed.
        VWaveFileInfo wav(Write("h.wav", c.bytes).c_str());
        EXPECT_EQ(wav.m_status, c.status);
        EXPECT_EQ(wav.Channels(), c.channels);
        EXPECT_EQ(wav.UnityNote(), c.note);
        EXPECT_EQ(wav.HasLoop(), c.loop);
        // A failed read must leave no format behind, even where a format chunk had been present.
        if (c.status) {
            EXPECT_FALSE(wav.m_format);
        }
    }
    // This name is not written by the test. A file that cannot be opened shares its status with a
    // truncated one.
    VWaveFileInfo missing(Win("missing.wav").c_str());
    EXPECT_EQ(missing.m_status, WAVINFO_UNREADABLE);
}

}  // namespace
