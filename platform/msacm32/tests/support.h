// Shared set-up of the compression manager's tests: the drivers in Drivers32, a host folder
// for files that sox reads and writes, and a helper that runs a whole buffer through a stream.
#pragma once
#include <gtest/gtest.h>
#include <msacm.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace acmtest {

// Writes the alias to Drivers32, or deletes it when file is null. Deleting an alias that is not
// there counts as failure.
inline bool SetDriver(const char16_t* alias, const char16_t* file) {
    HKEY key;
    // RegCreateKeyW opens the key if it exists and creates it otherwise, so the first run needs no
    // preparation.
    if (RegCreateKeyW(HKEY_LOCAL_MACHINE,
                      u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32", &key))
        return false;
    LONG rc;
    if (file) {
        std::u16string v = file;
        // The size is in bytes and includes the terminator: "msg711.acm" is 10 characters, so 22
        // bytes.
        rc = RegSetValueExW(key, alias, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                            static_cast<DWORD>((v.size() + 1) * sizeof(char16_t)));
    } else {
        rc = RegDeleteValueW(key, alias);
    }
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// Returns void because ASSERT_TRUE needs that. Writing an entry that already exists just replaces
// it, so this may run before every test.
inline void RegisterDrivers() {
    ASSERT_TRUE(SetDriver(u"msacm.imaadpcm", u"imaadp32.acm"));
    ASSERT_TRUE(SetDriver(u"msacm.msg711", u"msg711.acm"));
    ASSERT_TRUE(SetDriver(u"msacm.pcmconv", u"pcmconv.acm"));
}

inline WAVEFORMATEX Pcm(DWORD rate, WORD bits, WORD channels) {
    // The division comes first, so bits must be a multiple of 8. 16-bit stereo gives 2 * 2 = 4
    // bytes per frame, and at 44100 Hz a byte rate of 176400.
    WORD align = static_cast<WORD>(bits / 8 * channels);
    return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

inline std::vector<BYTE> Bytes(const std::vector<int16_t>& s) {
    std::vector<BYTE> out(s.size() * 2);
    memcpy(out.data(), s.data(), out.size());
    return out;
}
inline std::vector<int16_t> Samples(const std::vector<BYTE>& b) {
    // An odd byte at the end is dropped.
    std::vector<int16_t> out(b.size() / 2);
    memcpy(out.data(), b.data(), out.size() * 2);
    return out;
}

// A test signal: a sine with a little deterministic noise, full of sign changes and steps.
inline std::vector<int16_t> Signal(size_t frames, int channels, double freq, DWORD rate) {
    std::vector<int16_t> out(frames * channels);
    // The fixed seed gives the same samples on every run; the unsigned arithmetic wraps by
    // definition.
    uint32_t noise = 12345;
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            noise = noise * 1103515245 + 12345;
            // The noise lies between -1000 and 1000, so with the sine's 20000 the sum stays within
            // 21000 and fits 16 bits. Each further channel has a higher multiple of the frequency.
            double v = 20000 * std::sin(2 * M_PI * freq * (c + 1) * i / rate) +
                       ((noise >> 16) % 2001) - 1000.0;
            out[i * channels + c] = static_cast<int16_t>(v);
        }
    return out;
}

// Converts `in` through a stream opened on the pair of formats, in chunks of at most `chunk`
// source bytes (0: all at once), with START on the first and END on the last.
inline std::vector<BYTE> Convert(const WAVEFORMATEX* src, const WAVEFORMATEX* dst,
                                 const std::vector<BYTE>& in, size_t chunk = 0,
                                 MMRESULT* openResult = nullptr) {
    HACMSTREAM s = nullptr;
    MMRESULT rc = acmStreamOpen(&s, nullptr, const_cast<WAVEFORMATEX*>(src),
                                const_cast<WAVEFORMATEX*>(dst), nullptr, 0, 0, 0);
    // A caller that passes openResult expects that the open may fail and judges the code itself;
    // otherwise a failure is reported here.
    if (openResult) *openResult = rc;
    if (rc) {
        if (!openResult) ADD_FAILURE() << "acmStreamOpen " << rc;
        return {};
    }
    std::vector<BYTE> out;
    size_t at = 0;
    bool first = true;
    if (chunk == 0) chunk = in.size();
    // Source bytes the stream has not used yet. They stay in front of the next chunk, so a block
    // or frame split between chunks is completed later.
    std::vector<BYTE> pending;
    while (true) {
        size_t n = std::min(chunk, in.size() - at);
        if (n) {
            size_t old = pending.size();
            pending.resize(old + n);
            memcpy(pending.data() + old, in.data() + at, n);
        }
        at += n;
        // Stays true once the input is used up, so further rounds over the leftovers also carry
        // the END flag.
        bool last = at == in.size();
        // Reached with empty input, or when the last chunk has nothing left to convert.
        if (pending.empty()) break;
        // Asked again each round, as the leftovers make the source length vary.
        DWORD outSize = 0;
        EXPECT_EQ(
            acmStreamSize(s, static_cast<DWORD>(pending.size()), &outSize, ACM_STREAMSIZEF_SOURCE),
            0u);
        std::vector<BYTE> dstBuf(outSize);
        ACMSTREAMHEADER h{};
        h.cbStruct = sizeof h;
        h.pbSrc = pending.data();
        h.cbSrcLength = static_cast<DWORD>(pending.size());
        h.pbDst = dstBuf.data();
        h.cbDstLength = outSize;
        EXPECT_EQ(acmStreamPrepareHeader(s, &h, 0), 0u);
        DWORD flags = (first ? ACM_STREAMCONVERTF_START : 0) | (last ? ACM_STREAMCONVERTF_END : 0);
        EXPECT_EQ(acmStreamConvert(s, &h, flags), 0u);
        EXPECT_TRUE(h.fdwStatus & ACMSTREAMHEADER_STATUSF_DONE);
        EXPECT_EQ(acmStreamUnprepareHeader(s, &h, 0), 0u);
        out.insert(out.end(), dstBuf.begin(), dstBuf.begin() + h.cbDstLengthUsed);
        // The stream may use less than it was offered, and only what it used is removed.
        pending.erase(pending.begin(), pending.begin() + h.cbSrcLengthUsed);
        first = false;
        // After the last chunk the loop goes on while there is progress; a round that uses nothing
        // ends it, or a partial unit at the end would keep it running forever.
        if (last && (h.cbSrcLengthUsed == 0 || pending.empty())) break;
    }
    EXPECT_EQ(acmStreamClose(s, 0), 0u);
    return out;
}

// Where two byte strings first differ ("equal" when they do not), for readable failures.
inline std::string FirstDifference(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
    // The common length is compared first, so a difference in size is reported only if the shorter
    // string is a prefix of the longer.
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return "byte " + std::to_string(i) + ": " + std::to_string(a[i]) + " vs " +
                   std::to_string(b[i]);
    if (a.size() != b.size())
        return "sizes " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
    return "equal";
}

// A folder on the host for files handed to sox.
inline std::filesystem::path HostDir() {
    // ZEL_ROOT must be set, since a path cannot be built from a null pointer. All tests share the
    // folder and overwrite files of the same name.
    auto dir = std::filesystem::path(getenv("ZEL_ROOT")) / "host";
    std::filesystem::create_directories(dir);
    return dir;
}

// A file that cannot be opened gives an empty vector, which the callers' comparisons then report.
inline std::vector<BYTE> ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(f), {});
}
inline void WriteFile(const std::filesystem::path& p, const std::vector<BYTE>& b) {
    // The stream closes when the function returns, so the data is written out before sox is
    // started.
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Runs sox in the host folder.
inline int Sox(const std::string& args) {
    // The cd happens in the shell that system() starts, so the test's own working directory does
    // not change. Zero means that both the cd and sox succeeded.
    return std::system(("cd '" + HostDir().string() + "' && sox -V1 " + args).c_str());
}

// A WAVE file of `fmt` (with its extra bytes) and `data`, with a "fact" chunk for non-PCM.
inline std::vector<BYTE> Wave(const WAVEFORMATEX* fmt, const std::vector<BYTE>& data,
                              DWORD frames) {
    std::vector<BYTE> f;
    f.reserve(64 + data.size());
    auto put32 = [&](uint32_t v) {
        // RIFF numbers are little-endian, lowest byte first.
        for (int i = 0; i < 4; ++i) f.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) f.push_back(static_cast<BYTE>(t[i]));
    };
    DWORD fmtSize = 18 + fmt->cbSize;
    tag("RIFF");
    // Holds the place of the RIFF size, which is filled in once the length is known.
    put32(0);
    tag("WAVE");
    tag("fmt ");
    put32(fmtSize);
    const BYTE* p = reinterpret_cast<const BYTE*>(fmt);
    f.insert(f.end(), p, p + fmtSize);
    if (fmt->wFormatTag != WAVE_FORMAT_PCM) {
        tag("fact");
        put32(4);
        put32(frames);
    }
    tag("data");
    put32(static_cast<uint32_t>(data.size()));
    f.insert(f.end(), data.begin(), data.end());
    // Chunks are padded to an even length, but the size written above does not count the padding.
    if (data.size() & 1) f.push_back(0);
    // The RIFF size leaves out its own tag and size field. For PCM with 100 bytes of data the file
    // is 12 + 26 + 108 = 146 bytes and the size 138.
    uint32_t riff = static_cast<uint32_t>(f.size() - 8);
    memcpy(f.data() + 4, &riff, 4);
    return f;
}

// The "fmt " and "data" chunks of a WAVE file.
inline bool ParseWave(const std::vector<BYTE>& f, std::vector<BYTE>& fmt, std::vector<BYTE>& data) {
    // Skips "RIFF", the size and "WAVE" to the first chunk.
    size_t at = 12;
    while (at + 8 <= f.size()) {
        uint32_t size;
        memcpy(&size, &f[at + 4], 4);
        // The end is clipped to the file, so a size larger than what is there yields only the
        // bytes present.
        size_t body = at + 8, end = std::min(f.size(), body + size);
        if (!memcmp(&f[at], "fmt ", 4))
            fmt.assign(f.begin() + static_cast<ptrdiff_t>(body),
                       f.begin() + static_cast<ptrdiff_t>(end));
        if (!memcmp(&f[at], "data", 4))
            data.assign(f.begin() + static_cast<ptrdiff_t>(body),
                        f.begin() + static_cast<ptrdiff_t>(end));
        // An odd size is followed by a padding byte: a chunk of 5 bytes takes up 6. Unknown chunks
        // such as "fact" are passed over the same way.
        at = body + size + (size & 1);
    }
    // Only the format is required; a file without data still counts as parsed.
    return !fmt.empty();
}

}  // namespace acmtest
