// IMA ADPCM encode and decode of ten minutes of 44.1 kHz stereo through the compression
// manager, against sox doing the same on the same input in the same run. Prints the times and
// the ratio sox / ours (above 1: faster than sox).
#include <msacm.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Measures the codec by encoding generated PCM in memory and then decoding that result, each
// through Run, with a steady clock around the call. The driver must be registered before the first
// conversion, and WriteWave must have stored both inputs before Sox reads them. Both programs
// therefore encode the same samples and decode the same encoded data. All files live in a
// temporary directory named after the process, and the exit code depends only on the length of the
// decoded data.
double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Enters the codec under Drivers32, where the compression manager looks for installed drivers.
// main sets ZEL_ROOT before calling this.
void Register() {
    HKEY key;
    RegCreateKeyW(HKEY_LOCAL_MACHINE, u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Drivers32",
                  &key);
    std::u16string v = u"imaadp32.acm";
    // The size is in bytes and includes the terminating null: 12 characters plus one, at two bytes
    // each, make 26.
    RegSetValueExW(key, u"msacm.imaadpcm", 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()),
                   static_cast<DWORD>((v.size() + 1) * 2));
    RegCloseKey(key);
}

// Converts `in` in source chunks of about 64 KB, as a program streaming a file does.
std::vector<BYTE> Run(WAVEFORMATEX* src, WAVEFORMATEX* dst, const std::vector<BYTE>& in) {
    HACMSTREAM s;
    if (acmStreamOpen(&s, nullptr, src, dst, nullptr, 0, 0, 0)) {
        fprintf(stderr, "acmStreamOpen failed\n");
        exit(1);
    }
    // Rounded down to whole blocks, because a block codec cannot convert part of one. A block of 4
    // bytes gives 65536, and one of 1000 would give 65000.
    DWORD chunk = 65536 / src->nBlockAlign * src->nBlockAlign, outSize = 0;
    acmStreamSize(s, chunk, &outSize, ACM_STREAMSIZEF_SOURCE);
    std::vector<BYTE> out, buf(outSize);
    // The whole result's size, so that the output is not copied as it grows.
    DWORD total = 0;
    acmStreamSize(s, static_cast<DWORD>(in.size()), &total, ACM_STREAMSIZEF_SOURCE);
    // If the size query leaves total at 0, the input's size still serves as a starting capacity.
    out.reserve(std::max<size_t>(total, in.size()));
    // The header is prepared once for fixed buffers, so each piece of input is copied into this
    // one rather than pointing the header into the input.
    std::vector<BYTE> srcBuf(chunk);
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof h;
    h.pbSrc = srcBuf.data();
    h.cbSrcLength = chunk;
    h.pbDst = buf.data();
    h.cbDstLength = outSize;
    acmStreamPrepareHeader(s, &h, 0);
    // Advances by what the codec consumed, not by what was offered, so an unconsumed tail is
    // offered again. The 105,840,000 bytes of PCM take 1615 rounds when chunks are consumed whole,
    // the last with 64,896 bytes.
    for (size_t at = 0; at < in.size();) {
        DWORD n = static_cast<DWORD>(std::min<size_t>(chunk, in.size() - at));
        memcpy(srcBuf.data(), in.data() + at, n);
        h.cbSrcLength = n;
        bool last = at + n == in.size();
        // The first call starts the stream and the one reaching the end of the input flushes it.
        // Input that fits into one chunk gets both flags.
        acmStreamConvert(
            s, &h, (at == 0 ? ACM_STREAMCONVERTF_START : 0) | (last ? ACM_STREAMCONVERTF_END : 0));
        out.insert(out.end(), buf.begin(), buf.begin() + h.cbDstLengthUsed);
        // Without progress the same data would be offered for ever.
        if (h.cbSrcLengthUsed == 0) break;
        at += h.cbSrcLengthUsed;
    }
    // Unpreparing needs the length the header was prepared with, and the last round may have
    // shortened it.
    h.cbSrcLength = chunk;
    acmStreamUnprepareHeader(s, &h, 0);
    acmStreamClose(s, 0);
    return out;
}

void WriteWave(const std::string& path, const WAVEFORMATEX* fmt, const std::vector<BYTE>& data,
               DWORD frames) {
    std::ofstream f(path, std::ios::binary);
    auto put = [&](const void* p, size_t n) {
        f.write(static_cast<const char*>(p), static_cast<std::streamsize>(n));
    };
    // A PCM header ends before the cbSize field, at 16 bytes. Other formats store that field and
    // the extra bytes it counts, 18 plus cbSize.
    DWORD fmtSize = fmt->wFormatTag == WAVE_FORMAT_PCM ? 16 : 18u + fmt->cbSize;
    bool fact = fmt->wFormatTag != WAVE_FORMAT_PCM;
    // Counts everything after the RIFF size field itself. For PCM that is 36 plus the data, here
    // 105,840,036.
    DWORD riff = 4 + 8 + fmtSize + (fact ? 12 : 0) + 8 + static_cast<DWORD>(data.size());
    put("RIFF", 4), put(&riff, 4), put("WAVE", 4), put("fmt ", 4), put(&fmtSize, 4),
        put(fmt, fmtSize);
    // A compressed file rounds its length up to whole blocks, so the true number of frames is
    // stored separately.
    if (fact) {
        DWORD four = 4;
        put("fact", 4), put(&four, 4), put(&frames, 4);
    }
    DWORD size = static_cast<DWORD>(data.size());
    put("data", 4), put(&size, 4), put(data.data(), data.size());
}

// The time includes starting the process and its file input and output. Dithering is switched off
// with -D. A failed command ends the benchmark, so it cannot yield a time.
double Sox(const std::string& args) {
    auto t = Clock::now();
    if (std::system(("sox -D -V1 " + args).c_str()) != 0) {
        fprintf(stderr, "sox failed: %s\n", args.c_str());
        exit(1);
    }
    return Seconds(t);
}

}  // namespace

int main() {
    auto dir =
        std::filesystem::temp_directory_path() / ("zelbench-acm-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "root");
    setenv("ZEL_ROOT", (dir / "root").c_str(), 1);
    Register();

    const DWORD rate = 44100, frames = rate * 600;
    // Two channels of two bytes make 4 bytes a frame, for 26,460,000 frames.
    std::vector<BYTE> pcm(size_t{frames} * 4);
    for (DWORD i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c) {
            // The amplitudes add up to 18000 at most, well inside 16 bits. The frequency depends
            // on the channel, 0.031 against 0.048 radians a sample, so left and right differ.
            auto v = static_cast<int16_t>(12000 * std::sin(i * (0.031 + 0.017 * c)) +
                                          6000 * std::sin(i * 0.0007));
            memcpy(&pcm[(size_t{i} * 2 + c) * 2], &v, 2);
        }
    WAVEFORMATEX src{WAVE_FORMAT_PCM, 2, rate, rate * 4, 4, 16, 0};
    // The IMA format has a field beyond WAVEFORMATEX, so the buffer is sized for the larger
    // structure and used through the common one.
    std::vector<BYTE> imaBuf(sizeof(IMAADPCMWAVEFORMAT));
    auto* ima = reinterpret_cast<WAVEFORMATEX*>(imaBuf.data());
    ima->wFormatTag = WAVE_FORMAT_IMA_ADPCM;
    // With the tag fixed, the manager fills in the remaining fields to suit the PCM source.
    acmFormatSuggest(nullptr, &src, ima, static_cast<DWORD>(imaBuf.size()),
                     ACM_FORMATSUGGESTF_WFORMATTAG);

    auto t = Clock::now();
    auto encoded = Run(&src, ima, pcm);
    double ourEncode = Seconds(t);
    t = Clock::now();
    auto decoded = Run(ima, &src, encoded);
    double ourDecode = Seconds(t);

    std::string inPath = (dir / "in.wav").string(), imaPath = (dir / "ours.wav").string();
    WriteWave(inPath, &src, pcm, frames);
    WriteWave(imaPath, ima, encoded, frames);
    double soxEncode = Sox(inPath + " -e ima-adpcm " + (dir / "sox.wav").string());
    double soxDecode = Sox(imaPath + " -t raw -e signed -b 16 " + (dir / "dec.raw").string());

    printf("IMA ADPCM, 10 min 44.1 kHz stereo (%zu bytes PCM)\n", pcm.size());
    printf("encode: ours %.3f s, sox %.3f s, ratio %.2f\n", ourEncode, soxEncode,
           soxEncode / ourEncode);
    printf("decode: ours %.3f s, sox %.3f s, ratio %.2f\n", ourDecode, soxDecode,
           soxDecode / ourDecode);
    std::filesystem::remove_all(dir);
    // The last block may decode to more samples than went in, so a longer result is accepted.
    // Sample values are not compared.
    return decoded.size() >= pcm.size() ? 0 : 1;
}
