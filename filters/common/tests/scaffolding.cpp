// The scaffolding's own rules, called directly: the audio-type comparison with its in-place
// PCM cbSize clearing, the buffer dispatch by format, and the processor-feature probe.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "audiotype.h"
#include "cpuinfo.h"
#include "graphspy.h"
#include "sampleproc.h"

using zelspy::AudioType;

namespace {

// Builds a 16-bit stereo type whose format block is exactly `block` bytes. A block longer than 18
// bytes gets zeros as its extra data; a 16-byte block ends before cbSize, so that argument is then
// ignored. `block` must at least hold the tag.
CMediaType Typed(DWORD rate, WORD cbSize, ULONG block, const GUID& subtype, WORD tag = 1) {
    CMediaType base = AudioType(rate, 16, 2);
    std::vector<BYTE> bytes(block, 0);
    memcpy(bytes.data(), base.Format(), std::min<ULONG>(block, sizeof(WAVEFORMATEX)));
    // cbSize is the last field of the 18 bytes; writing it into a 16-byte block would run past the
    // vector.
    if (block >= sizeof(WAVEFORMATEX))
        reinterpret_cast<WAVEFORMATEX*>(bytes.data())->cbSize = cbSize;
    reinterpret_cast<WAVEFORMATEX*>(bytes.data())->wFormatTag = tag;
    // SetFormat copies the bytes, so the local vector may go away afterwards.
    base.SetFormat(bytes.data(), block);
    base.SetSubtype(&subtype);
    return base;
}

TEST(MatchAudioType, ComparesFormatsAndClearsPcmExtraSizes) {
    const GUID pcm = MEDIASUBTYPE_PCM, none = GUID_NULL;
    struct Case {
        const char* what;
        CMediaType a, b;
        HRESULT result;
    };
    // This type and otherFormat each differ from the plain PCM type in one field, so a refusal can
    // only come from that field.
    CMediaType video = Typed(22050, 0, 18, pcm);
    video.SetType(&MEDIATYPE_Video);
    CMediaType otherFormat = Typed(22050, 0, 18, pcm);
    otherFormat.SetFormatType(&GUID_NULL);
    // Argument order matters: PCM blocks of 18 and 20 bytes match, but 20 against 18 is refused.
    // For the compressed types cbSize sets the extent: with cbSize 2, 18 + 2 = 20 bytes count, so
    // blocks of 20 and 22 bytes match. With cbSize 200, 218 bytes would be needed and only 20
    // exist, so even identical types are refused.
    const Case cases[] = {
        {"same", Typed(22050, 0, 18, pcm), Typed(22050, 0, 18, pcm), S_OK},
        {"other rate", Typed(22050, 0, 18, pcm), Typed(44100, 0, 18, pcm), VFW_E_TYPE_NOT_ACCEPTED},
        {"pcm extra, no subtype", Typed(22050, 0, 18, none), Typed(22050, 2, 20, none), S_OK},
        {"pcm extra, subtype", Typed(22050, 0, 18, pcm), Typed(22050, 4, 22, pcm), S_OK},
        {"other subtype", Typed(22050, 0, 18, pcm), Typed(22050, 0, 18, none),
         VFW_E_TYPE_NOT_ACCEPTED},
        {"shorter block", Typed(22050, 2, 20, none), Typed(22050, 0, 18, none),
         VFW_E_TYPE_NOT_ACCEPTED},
        {"other major", Typed(22050, 0, 18, pcm), video, VFW_E_TYPE_NOT_ACCEPTED},
        {"other format type", Typed(22050, 0, 18, pcm), otherFormat, VFW_E_TYPE_NOT_ACCEPTED},
        {"compressed, extra differs", Typed(8000, 2, 20, none, 2), Typed(8000, 4, 22, none, 2),
         VFW_E_TYPE_NOT_ACCEPTED},
        {"compressed, same", Typed(8000, 2, 20, none, 2), Typed(8000, 2, 22, none, 2), S_OK},
        {"cbSize past the block", Typed(8000, 200, 20, none, 2), Typed(8000, 200, 20, none, 2),
         VFW_E_TYPE_NOT_ACCEPTED},
        {"16-byte pcm blocks", Typed(8000, 0, 16, none), Typed(8000, 0, 16, none), S_OK},
    };
    for (const Case& c : cases) {
        // MatchAudioType may write to its arguments, so it gets copies of the constant cases.
        CMediaType a(c.a), b(c.b);
        EXPECT_EQ(c.result, MatchAudioType(&a, &b)) << c.what;
    }
    // In place: both PCM cbSize fields end up 0.
    CMediaType a = Typed(22050, 0, 18, none), b = Typed(22050, 2, 20, none);
    ASSERT_EQ(S_OK, MatchAudioType(&a, &b));
    // Only b is checked because a started with cbSize 0; b started with 2.
    EXPECT_EQ(0, reinterpret_cast<WAVEFORMATEX*>(b.Format())->cbSize);
    EXPECT_EQ(E_INVALIDARG, MatchAudioType(nullptr, &b));
    EXPECT_EQ(E_INVALIDARG, MatchAudioType(&a, nullptr));
}

TEST(NormalizePcmType, LeavesAPlainEighteenByteBlock) {
    CMediaType mt = Typed(22050, 2, 20, GUID_NULL);
    NormalizePcmType(&mt);
    EXPECT_EQ(18u, mt.FormatLength());
    EXPECT_EQ(0, reinterpret_cast<WAVEFORMATEX*>(mt.Format())->cbSize);
    EXPECT_EQ(22050u, reinterpret_cast<WAVEFORMATEX*>(mt.Format())->nSamplesPerSec);
    CMediaType adpcm = Typed(8000, 2, 20, GUID_NULL, 2);
    NormalizePcmType(&adpcm);
    EXPECT_EQ(20u, adpcm.FormatLength());  // not PCM: untouched
}

// Records which operation a buffer reached, with its count.
struct Recorder : CSampleProcessor {
    std::string call;
    // An empty call and a count of -1 mean that no operation was reached.
    LONG count = -1;
    HRESULT Process8Mono(BYTE*, LONG n) override { return Note("8m", n); }
    HRESULT Process8Stereo(BYTE*, LONG n) override { return Note("8s", n); }
    HRESULT Process16Mono(BYTE*, LONG n) override { return Note("16m", n); }
    HRESULT Process16Stereo(BYTE*, LONG n) override { return Note("16s", n); }
    // Returns S_OK, which ProcessBuffer must pass on for the supported formats.
    HRESULT Note(const char* c, LONG n) {
        call = c;
        count = n;
        return S_OK;
    }
};

TEST(SampleProcessor, DispatchesByFormatWithShiftedCounts) {
    struct Case {
        WORD bits, channels;
        LONG length;
        const char* call;
        LONG count;
    };
    // The negative length pins down the shift: -5 >> 2 is -2, where a division by 4 would give -1.
    // The last three rows are unsupported formats and must leave the recorder untouched.
    const Case cases[] = {{8, 1, 7, "8m", 7},   {8, 2, 7, "8s", 3},     {16, 1, 7, "16m", 3},
                          {16, 2, 7, "16s", 1}, {16, 2, -5, "16s", -2}, {24, 1, 9, "", -1},
                          {16, 4, 16, "", -1},  {0, 0, 4, "", -1}};
    for (const Case& c : cases) {
        // A new recorder for each case, so a result from the previous one cannot hide a missing
        // call.
        Recorder r;
        WAVEFORMATEX wfx{};
        wfx.wBitsPerSample = c.bits;
        wfx.nChannels = c.channels;
        r.SetWaveFormat(&wfx);
        BYTE buf[16] = {};
        // An empty expected name stands for a refused format and so selects E_FAIL.
        EXPECT_EQ(*c.call ? S_OK : E_FAIL, r.ProcessBuffer(buf, c.length)) << c.bits << c.channels;
        EXPECT_EQ(c.call, r.call);
        EXPECT_EQ(c.count, r.count);
    }
}

TEST(CpuInfo, ReportsTheProcessorAndHidesMmxOnRequest) {
    CCpuInfo cpu(FALSE);
#if defined(__x86_64__)
    // Every x86-64 processor has CPUID, an FPU and MMX.
    EXPECT_GE(cpu.m_Family, 5u);
    EXPECT_TRUE(cpu.m_bFpu);
    EXPECT_TRUE(cpu.HasMmx());
    EXPECT_NE(0u, cpu.m_Features & 1);
    // The variable has to be set before the object is constructed, so each check below builds a
    // new one. It applies to the whole process and is removed again so that later tests see the
    // real processor.
    setenv("ZEL_FILTERS_SCALAR", "1", 1);
    EXPECT_FALSE(CCpuInfo(FALSE).HasMmx());
    unsetenv("ZEL_FILTERS_SCALAR");
    // MMX shows up again, so the hidden state was not remembered from the object before.
    EXPECT_TRUE(CCpuInfo(FALSE).HasMmx());
    CCpuInfo measured(TRUE);
    EXPECT_GT(measured.m_TscTicks, 0);
#else
    // On other processors the probe is expected to report family 3 without MMX.
    EXPECT_EQ(3u, cpu.m_Family);
    EXPECT_FALSE(cpu.HasMmx());
#endif
    EXPECT_EQ(0, cpu.m_TscTicks);  // measured only on request
}

}  // namespace
