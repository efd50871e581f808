// Multimedia file I/O: a WAV file written through mmio and read back by libsndfile, RIFF
// descend and ascend with odd-sized chunks, buffered and unbuffered, and the open failures.
#include <gtest/gtest.h>
#include <mmsystem.h>
#include <sndfile.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "zel/machine.h"

namespace {

// Checks mmio by writing files through it and comparing them with an independent view: libsndfile,
// or the raw bytes on the host. Host maps a name to the directory behind drive C, so both sides
// see the same file. Most of the work runs once for each entry of kModes, since buffering must not
// change any result. WriteWave builds the nested RIFF file that the writing and the descending
// tests share, and the host side looks at a file only after a close or a flush.
std::filesystem::path Host(const char* name) {
    return zel::machine().DriveC() / name;
}

// Binary mode keeps each byte as stored. A file that can't be opened gives an empty vector, not an
// error.
std::vector<unsigned char> HostBytes(const char* name) {
    std::ifstream in(Host(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct BufferMode {
    const char* name;
    DWORD flags;
    LONG size;  // cchBuffer given to mmioOpen (0: none)
};
// The direct-access test takes the 7-byte entry by its index 2, so keep the order or change that
// test too.
const BufferMode kModes[] = {
    {"unbuffered", 0, 0},
    {"default buffer", MMIO_ALLOCBUF, 0},
    {"7-byte buffer", MMIO_ALLOCBUF, 7},  // chunk headers straddle the buffer's edges
};

HMMIO Open(const char* path, DWORD flags, const BufferMode& mode) {
    MMIOINFO info{};
    info.cchBuffer = mode.size;
    HMMIO h = mmioOpenA(const_cast<LPSTR>(path), &info, flags | mode.flags);
    // ASSERT_NE can't be used in a function that returns a value, so after a failure the null
    // handle still goes back to the caller.
    EXPECT_NE(h, nullptr) << mode.name << " error " << info.wErrorRet;
    return h;
}

// Writes a 16-bit mono WAV file of `samples` with an odd-sized LIST chunk before the data.
void WriteWave(const char* path, const std::vector<short>& samples, const BufferMode& mode) {
    // Chunks are closed innermost first: each ascend moves to the chunk's end, adds a pad byte if
    // the size is odd and patches the size that was unknown at creation. RIFF comes last because
    // its size covers all the others. A failed ASSERT leaves only this function, not the test that
    // called it.
    HMMIO h = Open(path, MMIO_CREATE | MMIO_WRITE, mode);
    MMCKINFO riff{}, fmt{}, list{}, note{}, data{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), MMSYSERR_NOERROR);
    fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    ASSERT_EQ(mmioCreateChunk(h, &fmt, 0), MMSYSERR_NOERROR);
    // 8000 samples a second of 2 bytes each give 16000 bytes a second and a block size of 2.
    PCMWAVEFORMAT pcm{{WAVE_FORMAT_PCM, 1, 8000, 16000, 2}, 16};
    ASSERT_EQ(mmioWrite(h, reinterpret_cast<const char*>(&pcm), sizeof pcm), LONG(sizeof pcm));
    ASSERT_EQ(mmioAscend(h, &fmt, 0), MMSYSERR_NOERROR);
    // The size was created as 0; the ascend stores the real one in the record as well as in the
    // file.
    EXPECT_EQ(fmt.cksize, sizeof pcm);
    list.fccType = mmioFOURCC('I', 'N', 'F', 'O');
    ASSERT_EQ(mmioCreateChunk(h, &list, MMIO_CREATELIST), MMSYSERR_NOERROR);
    note.ckid = mmioFOURCC('I', 'C', 'M', 'T');
    ASSERT_EQ(mmioCreateChunk(h, &note, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioWrite(h, "odd", 4), 4);  // "odd" and its terminator... then one more byte
    ASSERT_EQ(mmioWrite(h, "!", 1), 1);
    ASSERT_EQ(mmioAscend(h, &note, 0), MMSYSERR_NOERROR);  // 5 bytes and a pad byte
    ASSERT_EQ(mmioAscend(h, &list, 0), MMSYSERR_NOERROR);
    data.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ASSERT_EQ(mmioCreateChunk(h, &data, 0), MMSYSERR_NOERROR);
    LONG bytes = static_cast<LONG>(samples.size() * sizeof(short));
    ASSERT_EQ(mmioWrite(h, reinterpret_cast<const char*>(samples.data()), bytes), bytes);
    ASSERT_EQ(mmioAscend(h, &data, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioAscend(h, &riff, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
}

std::vector<short> Samples(size_t n) {
    std::vector<short> s(n);
    // A ramp of -1000, -963, -926 and so on. It passes the range of short at i = 913, where 32781
    // wraps to -32755, so long runs cover both signs and large values.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<short>(i * 37 - 1000);
    return s;
}

TEST(Mmio, WaveWrittenThroughMmioReadsBackWithLibsndfile) {
    for (auto& mode : kModes) {
        auto samples = Samples(20011);
        WriteWave("C:\\out.wav", samples, mode);
        SF_INFO info{};
        SNDFILE* f = sf_open(Host("out.wav").c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr) << mode.name << ": " << sf_strerror(nullptr);
        EXPECT_EQ(info.samplerate, 8000) << mode.name;
        EXPECT_EQ(info.channels, 1);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        // Ten spare places let a file with too many samples show up as a larger count.
        std::vector<short> read(samples.size() + 10);
        EXPECT_EQ(sf_read_short(f, read.data(), static_cast<sf_count_t>(read.size())),
                  static_cast<sf_count_t>(samples.size()));
        read.resize(samples.size());
        EXPECT_EQ(read, samples) << mode.name;
        sf_close(f);
        // The sizes were patched: RIFF covers the file, the comment chunk is 5 bytes and padded.
        auto bytes = HostBytes("out.wav");
        DWORD riffSize, noteSize;
        // The RIFF size leaves out its own 8-byte header. For 20011 samples the file has 40092
        // bytes and the field holds 40084.
        std::memcpy(&riffSize, &bytes[4], 4);
        EXPECT_EQ(riffSize + 8, bytes.size()) << mode.name;
        // Skips the RIFF header (12), the fmt chunk (8 + 16) and the LIST header (12) to reach the
        // comment chunk at 48. Its size is at 52, its text at 56 and its pad byte at 61.
        std::memcpy(&noteSize, &bytes[12 + 24 + 12 + 4], 4);
        EXPECT_EQ(noteSize, 5u);
        EXPECT_EQ(bytes[12 + 24 + 12 + 8 + 5], 0) << "pad byte";
    }
}

TEST(Mmio, DescendFindsChunksSequentiallyAndInsideTheirParents) {
    for (auto& mode : kModes) {
        auto samples = Samples(7);
        WriteWave("C:\\in.wav", samples, mode);
        HMMIO h = Open("C:\\in.wav", MMIO_READ, mode);
        MMCKINFO riff{}, ck{}, list{};
        riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
        ASSERT_EQ(mmioDescend(h, &riff, nullptr, MMIO_FINDRIFF), MMSYSERR_NOERROR) << mode.name;
        // The data of a RIFF chunk starts at its form type, so the offset is 8 while the position
        // is already past the type, at 12.
        EXPECT_EQ(riff.dwDataOffset, 8u);
        EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 12);
        // Sequential: fmt, then the LIST, then data.
        ASSERT_EQ(mmioDescend(h, &ck, &riff, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(ck.ckid, mmioFOURCC('f', 'm', 't', ' '));
        ASSERT_EQ(mmioAscend(h, &ck, 0), MMSYSERR_NOERROR);
        ASSERT_EQ(mmioDescend(h, &list, &riff, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(list.ckid, FOURCC_LIST);
        EXPECT_EQ(list.fccType, mmioFOURCC('I', 'N', 'F', 'O'));
        ASSERT_EQ(mmioDescend(h, &ck, &list, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(ck.cksize, 5u);
        char text[5];
        EXPECT_EQ(mmioRead(h, text, 5), 5);
        EXPECT_EQ(std::string(text, 5), std::string("odd\0!", 5));
        ASSERT_EQ(mmioAscend(h, &ck, 0), MMSYSERR_NOERROR);  // skips the pad byte
        ck.ckid = mmioFOURCC('d', 'a', 't', 'a');
        // The search ends at the LIST chunk's end, although a data chunk follows it in the file.
        EXPECT_EQ(mmioDescend(h, &ck, &list, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
        // Ascending goes to the end of the LIST wherever the failed search left the position.
        ASSERT_EQ(mmioAscend(h, &list, 0), MMSYSERR_NOERROR);
        // A descend fills in the record it is given, so the wanted id is set again before each
        // search.
        ck.ckid = mmioFOURCC('d', 'a', 't', 'a');
        ASSERT_EQ(mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK), MMSYSERR_NOERROR);
        EXPECT_EQ(ck.cksize, 14u);
        std::vector<short> read(7);
        EXPECT_EQ(mmioRead(h, reinterpret_cast<HPSTR>(read.data()), 100), 14);
        EXPECT_EQ(read, samples);
        // A search from the start for a chunk that is not at the top level.
        EXPECT_EQ(mmioSeek(h, 12, SEEK_SET), 12);
        ck.ckid = mmioFOURCC('I', 'C', 'M', 'T');
        EXPECT_EQ(mmioDescend(h, &ck, &riff, MMIO_FINDCHUNK), MMIOERR_CHUNKNOTFOUND);
        EXPECT_EQ(mmioSeek(h, 0, SEEK_SET), 0);
        list.fccType = mmioFOURCC('I', 'N', 'F', 'O');
        // Without a parent only the file's top level is searched, and that holds just the RIFF
        // chunk.
        EXPECT_EQ(mmioDescend(h, &list, nullptr, MMIO_FINDLIST), MMIOERR_CHUNKNOTFOUND);
        EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
    }
}

TEST(Mmio, ReadWriteSeekAcrossBufferEdges) {
    for (auto& mode : kModes) {
        HMMIO h = Open("C:\\rw.bin", MMIO_CREATE | MMIO_READWRITE, mode);
        std::string text = "0123456789abcdefghij";
        ASSERT_EQ(mmioWrite(h, text.data(), 20), 20);
        EXPECT_EQ(mmioSeek(h, 0, SEEK_END), 20);
        EXPECT_EQ(mmioSeek(h, -15, SEEK_CUR), 5);
        // Overwrites "56" in the middle of the file; the length stays 20, so the read from 3 below
        // gets 17 bytes.
        ASSERT_EQ(mmioWrite(h, "XY", 2), 2);
        EXPECT_EQ(mmioSeek(h, 3, SEEK_SET), 3);
        char buf[32] = {};
        EXPECT_EQ(mmioRead(h, buf, 32), 17);
        EXPECT_STREQ(buf, "34XY789abcdefghij") << mode.name;
        // A negative target and an unknown origin both fail with -1.
        EXPECT_EQ(mmioSeek(h, -1, SEEK_SET), -1);
        EXPECT_EQ(mmioSeek(h, 0, 7), -1);
        // The file is still open, so buffered bytes must be flushed before the host reads it.
        EXPECT_EQ(mmioFlush(h, 0), MMSYSERR_NOERROR);
        auto bytes = HostBytes("rw.bin");
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "01234XY789abcdefghij");
        EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(mmioRead(h, buf, 1), -1);  // closed
    }
}

TEST(Mmio, DirectBufferAccessWithGetInfoAndAdvance) {
    HMMIO h = Open("C:\\direct.bin", MMIO_CREATE | MMIO_READWRITE, kModes[2]);
    MMIOINFO info{};
    ASSERT_EQ(mmioGetInfo(h, &info, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(info.cchBuffer, 7);
    for (char c = 'a'; c <= 'j'; ++c) {
        // The 7-byte buffer is full after 'g'. The dirty flag must be set before advancing, or the
        // letters would be dropped instead of written; the advance then gives fresh pointers for
        // 'h'.
        if (info.pchNext == info.pchEndWrite) {
            info.dwFlags |= MMIO_DIRTY;
            ASSERT_EQ(mmioAdvance(h, &info, MMIO_WRITE), MMSYSERR_NOERROR);
        }
        *info.pchNext++ = c;
    }
    info.dwFlags |= MMIO_DIRTY;
    // The test moved its own copy of the pointers. Handing it back tells mmio of the last three
    // letters, which the close then writes.
    ASSERT_EQ(mmioSetInfo(h, &info, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(mmioSeek(h, 0, SEEK_CUR), 10);
    ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
    auto bytes = HostBytes("direct.bin");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcdefghij");
}

TEST(Mmio, OpenFailuresExistAndDelete) {
    MMIOINFO info{};
    EXPECT_EQ(mmioOpenA(const_cast<LPSTR>("C:\\missing.wav"), &info, MMIO_READ), nullptr);
    EXPECT_EQ(info.wErrorRet, UINT(MMIOERR_FILENOTFOUND));
    // A missing directory is reported differently from a missing file.
    EXPECT_EQ(mmioOpenA(const_cast<LPSTR>("C:\\nodir\\x.wav"), &info, MMIO_CREATE | MMIO_WRITE),
              nullptr);
    EXPECT_EQ(info.wErrorRet, UINT(MMIOERR_PATHNOTFOUND));
    EXPECT_EQ(mmioOpenA(const_cast<LPSTR>("C:\\missing.wav"), &info, MMIO_EXIST), nullptr);
    EXPECT_EQ(info.wErrorRet, UINT(MMIOERR_FILENOTFOUND));

    WCHAR name[] = u"C:\\Made.wav";
    HMMIO h = mmioOpenW(name, nullptr, MMIO_CREATE | MMIO_WRITE);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(mmioRead(h, reinterpret_cast<HPSTR>(&info), 1), -1);  // opened for writing only
    EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(mmioClose(h, 0), MMSYSERR_INVALHANDLE);
    // MMIO_EXIST and MMIO_DELETE return non-null for success without leaving a file open, so there
    // is nothing to close. Both find Made.wav whatever the case of the name.
    EXPECT_NE(mmioOpenA(const_cast<LPSTR>("c:\\MADE.WAV"), &info, MMIO_EXIST), nullptr);
    EXPECT_NE(mmioOpenA(const_cast<LPSTR>("C:\\made.wav"), &info, MMIO_DELETE), nullptr);
    EXPECT_FALSE(std::filesystem::exists(Host("Made.wav")));
    EXPECT_EQ(mmioOpenA(const_cast<LPSTR>("C:\\made.wav"), &info, MMIO_DELETE), nullptr);
    EXPECT_EQ(info.wErrorRet, UINT(MMIOERR_FILENOTFOUND));
}

}  // namespace
