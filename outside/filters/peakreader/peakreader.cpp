// The Peak Reader: renders PCM at once (never by sample times), folding every frame into the
// minimum and maximum of its block. Seeking passes upstream, so a run covers the positions the
// graph sets; the first frame received is frame 0 of the buffers. Entries past the caller's
// count are never written.
#include <initguid.h>
#include <streams.h>

#include <algorithm>
#include <climits>
#include <atomic>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "vpeakrdr.h"

namespace {

std::atomic<LONG> gRuns{0};

const AMOVIESETUP_MEDIATYPE kPinTypes = {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM};
const AMOVIESETUP_PIN kPins[] = {
    {u"Input", TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kPinTypes}};
const AMOVIESETUP_FILTER kSetup = {&CLSID_PeakReader, u"Peak Reader", MERIT_DO_NOT_USE, 1, kPins};

// Widens the running minimum and maximum by `n` samples `stride` bytes apart: 8-bit samples
// as (x - 128) * 256, 16-bit little-endian as they are.
template <int Width>
void ScanRange(const BYTE* s, LONG n, LONG stride, int& lo, int& hi) {
    int l = lo, h = hi;
    for (LONG i = 0; i < n; ++i, s += stride) {
        int v;
        if constexpr (Width == 1)
            v = (s[0] - 128) * 256;
        else
            v = static_cast<int16_t>(s[0] | (s[1] << 8));
        l = v < l ? v : l;
        h = v > h ? v : h;
    }
    lo = l;
    hi = h;
}

#if defined(__SSE2__)
// A register's running minimum and maximum. Every load starts at a multiple of the frame size,
// so lane i always carries channel i % channels.
struct Lanes {
    __m128i mn, mx;
};

template <int Width>
inline void Widen(Lanes& a, __m128i x) {
    if constexpr (Width == 2)
        a.mn = _mm_min_epi16(a.mn, x), a.mx = _mm_max_epi16(a.mx, x);
    else
        a.mn = _mm_min_epu8(a.mn, x), a.mx = _mm_max_epu8(a.mx, x);
}

// The minimum of both minimums and the maximum of both maximums, kept apart: a lane that no
// load reached still holds its starting extreme, which must not pass into the other half.
template <int Width>
inline Lanes Merge(Lanes a, Lanes b) {
    if constexpr (Width == 2) return {_mm_min_epi16(a.mn, b.mn), _mm_max_epi16(a.mx, b.mx)};
    return {_mm_min_epu8(a.mn, b.mn), _mm_max_epu8(a.mx, b.mx)};
}

// Merges lanes `Shift` bytes apart.
template <int Width, int Shift>
inline Lanes MergeShifted(Lanes a) {
    return Merge<Width>(a, {_mm_srli_si128(a.mn, Shift), _mm_srli_si128(a.mx, Shift)});
}

template <int Width>
inline Lanes Empty128() {
    if constexpr (Width == 2) return {_mm_set1_epi16(32767), _mm_set1_epi16(-32768)};
    return {_mm_set1_epi8(-1), _mm_setzero_si128()};
}

// Sixteen bytes at a time over `bytes` (at least 16) with two registers in flight. A last
// partial step loads the sixteen bytes that end the range: they overlap bytes already seen,
// which a minimum and maximum do not mind, and their offset is still a multiple of the frame
// size because 16 is.
template <int Width>
Lanes Scan128(const BYTE* p, size_t bytes) {
    Lanes a = Empty128<Width>(), b = a;
    size_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        Widen<Width>(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
        Widen<Width>(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16)));
    }
    if (i + 16 <= bytes)
        Widen<Width>(a, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))), i += 16;
    if (i < bytes)
        Widen<Width>(b, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + bytes - 16)));
    return Merge<Width>(a, b);
}

template <int Width>
__attribute__((target("avx2"), always_inline)) inline void Widen256(__m256i& mn, __m256i& mx,
                                                                    __m256i x) {
    if constexpr (Width == 2)
        mn = _mm256_min_epi16(mn, x), mx = _mm256_max_epi16(mx, x);
    else
        mn = _mm256_min_epu8(mn, x), mx = _mm256_max_epu8(mx, x);
}

// The same in 32-byte steps where the processor has AVX2 (`bytes` at least 32); the two halves
// then merge into one 16-byte register (16 is a multiple of the frame size, so their lanes
// carry the same channels).
template <int Width>
__attribute__((target("avx2"), always_inline)) inline Lanes Scan256(const BYTE* p, size_t bytes) {
    const Lanes e = Empty128<Width>();
    __m256i mn0 = _mm256_broadcastsi128_si256(e.mn), mx0 = _mm256_broadcastsi128_si256(e.mx);
    __m256i mn1 = mn0, mx1 = mx0;
    size_t i = 0;
    for (; i + 64 <= bytes; i += 64) {
        Widen256<Width>(mn0, mx0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)));
        Widen256<Width>(mn1, mx1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32)));
    }
    if (i + 32 <= bytes)
        Widen256<Width>(mn0, mx0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i))),
            i += 32;
    if (i < bytes)
        Widen256<Width>(mn1, mx1,
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + bytes - 32)));
    if constexpr (Width == 2)
        mn0 = _mm256_min_epi16(mn0, mn1), mx0 = _mm256_max_epi16(mx0, mx1);
    else
        mn0 = _mm256_min_epu8(mn0, mn1), mx0 = _mm256_max_epu8(mx0, mx1);
    return Merge<Width>({_mm256_castsi256_si128(mn0), _mm256_castsi256_si128(mx0)},
                        {_mm256_extracti128_si256(mn0, 1), _mm256_extracti128_si256(mx0, 1)});
}

// Scan256 for callers outside the AVX2 code, which cannot take it inline.
template <int Width>
__attribute__((target("avx2"))) Lanes Scan256Call(const BYTE* p, size_t bytes) {
    return Scan256<Width>(p, bytes);
}

bool HasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

// Folds the lanes of each channel together: lane 0 then holds the first channel, lane 1 the
// second (16-bit lanes for 16-bit samples, bytes for 8-bit ones).
template <int Width>
inline Lanes FoldLanes(Lanes a, int channels) {
    a = MergeShifted<Width, 8>(a);
    a = MergeShifted<Width, 4>(a);
    if (Width == 1) a = MergeShifted<Width, 2>(a);
    if (channels == 1) a = MergeShifted<Width, Width>(a);
    return a;
}

// Widens each channel's minimum and maximum by a register's lanes. 8-bit samples compare as
// unsigned bytes, which keeps their order under (x - 128) * 256.
template <int Width>
void Fold(Lanes a, int channels, int* lo, int* hi) {
    a = FoldLanes<Width>(a, channels);
    const int lows = _mm_cvtsi128_si32(a.mn), highs = _mm_cvtsi128_si32(a.mx);
    for (int c = 0; c < channels; ++c) {
        if constexpr (Width == 2) {
            lo[c] = std::min(lo[c], static_cast<int>(static_cast<int16_t>(lows >> (16 * c))));
            hi[c] = std::max(hi[c], static_cast<int>(static_cast<int16_t>(highs >> (16 * c))));
        } else {
            lo[c] = std::min(lo[c], (((lows >> (8 * c)) & 0xFF) - 128) * 256);
            hi[c] = std::max(hi[c], (((highs >> (8 * c)) & 0xFF) - 128) * 256);
        }
    }
}

// Four blocks' 16-bit lanes folded together transposed: 32-bit group k of the result holds
// block k's extremes of the lane pair (stereo: left and right; mono: two samples still to be
// folded). Folding four blocks at once shares the shuffles that one block alone would need.
__attribute__((target("avx2"), always_inline)) inline Lanes Gather4(Lanes a, Lanes b, Lanes c,
                                                                    Lanes d) {
    auto pairs = [](Lanes x, Lanes y) {
        return Lanes{_mm_min_epi16(_mm_unpacklo_epi32(x.mn, y.mn), _mm_unpackhi_epi32(x.mn, y.mn)),
                     _mm_max_epi16(_mm_unpacklo_epi32(x.mx, y.mx), _mm_unpackhi_epi32(x.mx, y.mx))};
    };
    const Lanes ab = pairs(a, b), cd = pairs(c, d);
    return {_mm_min_epi16(_mm_unpacklo_epi64(ab.mn, cd.mn), _mm_unpackhi_epi64(ab.mn, cd.mn)),
            _mm_max_epi16(_mm_unpacklo_epi64(ab.mx, cd.mx), _mm_unpackhi_epi64(ab.mx, cd.mx))};
}

// Whole blocks of `block` frames straight into their entries, `count` of them from `p`, each
// block's lanes folded in the registers: the common case of a long read, where the per-block
// work around the scan is what costs. `right` is null for a mono buffer; mono data in stereo
// buffers mirrors the left entry to the right.
template <int Width, int Channels>
__attribute__((target("avx2"))) void ScanBlocks256(const BYTE* p, LONGLONG count, LONG block,
                                                   DWORD* left, DWORD* right) {
    const size_t bytes = size_t(block) * Width * Channels;
    LONGLONG e = 0;
    if constexpr (Width == 2) {
        for (; e + 4 <= count; e += 4, p += 4 * bytes) {
            Lanes a = Gather4(Scan256<2>(p, bytes), Scan256<2>(p + bytes, bytes),
                              Scan256<2>(p + 2 * bytes, bytes), Scan256<2>(p + 3 * bytes, bytes));
            if constexpr (Channels == 1)
                a = {_mm_min_epi16(a.mn, _mm_srli_epi32(a.mn, 16)),
                     _mm_max_epi16(a.mx, _mm_srli_epi32(a.mx, 16))};
            // Entry k: the minimum of the block's first lane in its low half, the maximum in
            // its high half; the right entries take the second lane's.
            const __m128i first = _mm_blend_epi16(a.mn, _mm_slli_epi32(a.mx, 16), 0xAA);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(left + e), first);
            if (right)
                _mm_storeu_si128(
                    reinterpret_cast<__m128i*>(right + e),
                    Channels == 2 ? _mm_blend_epi16(_mm_srli_epi32(a.mn, 16), a.mx, 0xAA) : first);
        }
    }
    for (; e < count; ++e, p += bytes) {
        const Lanes a = FoldLanes<Width>(Scan256<Width>(p, bytes), Channels);
        __m128i mn = a.mn, mx = a.mx;
        if constexpr (Width == 1) {
            // Byte x becomes the 16-bit (x - 128) * 256: x in the high byte, its top bit flipped.
            const __m128i zero = _mm_setzero_si128(), flip = _mm_set1_epi16(-32768);
            mn = _mm_xor_si128(_mm_unpacklo_epi8(zero, mn), flip);
            mx = _mm_xor_si128(_mm_unpacklo_epi8(zero, mx), flip);
        }
        // 32-bit lane c: the minimum of channel c in its low half, the maximum in its high half.
        const __m128i entries = _mm_unpacklo_epi16(mn, mx);
        left[e] = DWORD(_mm_cvtsi128_si32(entries));
        if (right) right[e] = Channels == 2 ? DWORD(_mm_extract_epi32(entries, 1)) : left[e];
    }
}

// Has the blocks scanned by ScanBlocks256 where the processor and the block size allow it.
bool ScanBlocks(const BYTE* p, LONGLONG count, LONG block, int width, int channels, DWORD* left,
                DWORD* right) {
    if (!HasAvx2() || size_t(block) * width * channels < 32) return false;
    if (width == 2)
        channels == 2 ? ScanBlocks256<2, 2>(p, count, block, left, right)
                      : ScanBlocks256<2, 1>(p, count, block, left, right);
    else
        channels == 2 ? ScanBlocks256<1, 2>(p, count, block, left, right)
                      : ScanBlocks256<1, 1>(p, count, block, left, right);
    return true;
}

template <int Width>
bool ScanVectors(const BYTE* p, size_t bytes, int channels, int* lo, int* hi) {
    if (bytes >= 32 && HasAvx2())
        Fold<Width>(Scan256Call<Width>(p, bytes), channels, lo, hi);
    else if (bytes >= 16)
        Fold<Width>(Scan128<Width>(p, bytes), channels, lo, hi);
    else
        return false;
    return true;
}
#endif

// Widens each channel's minimum and maximum by `frames` whole frames of one or two channels:
// in vector registers where the processor has them and the run fills one, else sample by
// sample.
void ScanFrames(const BYTE* p, LONG frames, int width, int channels, int* lo, int* hi) {
    const LONG align = width * channels;
#if defined(__SSE2__)
    const size_t bytes = size_t(frames) * align;
    if (width == 2 ? ScanVectors<2>(p, bytes, channels, lo, hi)
                   : ScanVectors<1>(p, bytes, channels, lo, hi))
        return;
#endif
    for (int c = 0; c < channels; ++c) {
        if (width == 1)
            ScanRange<1>(p + c, frames, align, lo[c], hi[c]);
        else
            ScanRange<2>(p + 2 * c, frames, align, lo[c], hi[c]);
    }
}

class CPeakReader final : public CBaseRenderer, public IVPeakReader {
  public:
    CPeakReader(LPUNKNOWN pUnk, HRESULT* phr)
        : CBaseRenderer(CLSID_PeakReader, NAME("Peak Reader"), pUnk, phr) {}

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IVPeakReader) return GetInterface(static_cast<IVPeakReader*>(this), ppv);
        return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
    }

    STDMETHODIMP SetStereoBuffers(DWORD* left, DWORD* right, LONG count) override {
        if (!left || !right || count < 0) return E_POINTER;
        CAutoLock lock(&m_RendererLock);
        m_left = left, m_right = right, m_count = count;
        return S_OK;
    }
    STDMETHODIMP SetMonoBuffer(DWORD* entries, LONG count) override {
        if (!entries || count < 0) return E_POINTER;
        CAutoLock lock(&m_RendererLock);
        m_left = entries, m_right = nullptr, m_count = count;
        return S_OK;
    }
    STDMETHODIMP SetBlockSize(LONG frames) override {
        if (frames < 1) return E_INVALIDARG;
        CAutoLock lock(&m_RendererLock);
        m_block = frames;
        return S_OK;
    }

    const AMOVIESETUP_FILTER* GetSetupData() override { return &kSetup; }

    HRESULT CheckMediaType(const CMediaType* mt) override {
        if (*mt->Type() != MEDIATYPE_Audio || *mt->FormatType() != FORMAT_WaveFormatEx ||
            mt->FormatLength() < sizeof(PCMWAVEFORMAT))
            return VFW_E_TYPE_NOT_ACCEPTED;
        auto* w = reinterpret_cast<const WAVEFORMATEX*>(mt->Format());
        if (w->wFormatTag != WAVE_FORMAT_PCM ||
            (w->wBitsPerSample != 8 && w->wBitsPerSample != 16) || w->nChannels < 1 ||
            w->nChannels > 2 || w->nBlockAlign != w->nChannels * w->wBitsPerSample / 8)
            return VFW_E_TYPE_NOT_ACCEPTED;
        return S_OK;
    }
    HRESULT SetMediaType(const CMediaType* mt) override {
        m_format = *reinterpret_cast<const WAVEFORMATEX*>(mt->Format());
        return S_OK;
    }

    // Rendering is immediate: edits and peak reads run at disk speed.
    HRESULT ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) override {
        return S_OK;
    }

    HRESULT OnStartStreaming() override {
        CAutoLock lock(&m_RendererLock);
        m_frame = 0;
        gRuns++;
        // Entries start empty: the first sample of a block sets both halves.
        return S_OK;
    }

    HRESULT DoRenderSample(IMediaSample* sample) override {
        BYTE* p = nullptr;
        if (FAILED(sample->GetPointer(&p))) return S_OK;
        LONG bytes = sample->GetActualDataLength();
        CAutoLock lock(&m_RendererLock);
        if (!m_left || m_count == 0) return S_OK;
        const int ch = m_format.nChannels, width = m_format.wBitsPerSample / 8;
        const LONG align = m_format.nBlockAlign;
        const LONG frames = bytes / align;
        // One entry's run of frames at a time. Where the sample starts inside the block is
        // worked out once; after the first run every run starts a new entry.
        LONGLONG entry = m_frame / m_block;
        LONG inBlock = static_cast<LONG>(m_frame % m_block);
        LONG f = 0;
        for (; f < frames && entry < m_count; ++entry, inBlock = 0) {
#if defined(__SSE2__)
            // Whole blocks from here on go straight into their entries.
            const LONGLONG whole =
                inBlock ? 0 : std::min<LONGLONG>((frames - f) / m_block, m_count - entry);
            if (whole > 0 && ScanBlocks(p + size_t(f) * align, whole, m_block, width, ch,
                                        m_left + entry, m_right ? m_right + entry : nullptr)) {
                f += static_cast<LONG>(whole * m_block);
                entry += whole - 1;
                continue;
            }
#endif
            const LONG run = std::min<LONG>(m_block - inBlock, frames - f);
            const BYTE* frame = p + static_cast<size_t>(f) * align;
            // The first sample of a block sets both halves.
            int lo[2] = {INT_MAX, INT_MAX}, hi[2] = {INT_MIN, INT_MIN};
            for (int c = 0; c < ch && inBlock != 0; ++c) {
                const DWORD e = c == 0 ? m_left[entry] : m_right ? m_right[entry] : 0;
                lo[c] = static_cast<int16_t>(LOWORD(e));
                hi[c] = static_cast<int16_t>(HIWORD(e));
            }
            ScanFrames(frame, run, width, ch, lo, hi);
            m_left[entry] = MAKELONG(static_cast<WORD>(lo[0]), static_cast<WORD>(hi[0]));
            // A mono buffer for stereo data keeps the left channel.
            if (ch == 2 && m_right)
                m_right[entry] = MAKELONG(static_cast<WORD>(lo[1]), static_cast<WORD>(hi[1]));
            // Mono data in stereo buffers: the right side mirrors the left.
            if (ch == 1 && m_right) m_right[entry] = m_left[entry];
            f += run;
        }
        m_frame += f;
        return S_OK;
    }

  private:
    WAVEFORMATEX m_format{};
    DWORD* m_left = nullptr;
    DWORD* m_right = nullptr;
    LONG m_count = 0;
    LONG m_block = 1;
    LONGLONG m_frame = 0;
};

CUnknown* CALLBACK CreatePeakReader(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* f = new (std::nothrow) CPeakReader(pUnk, phr);
    if (!f) *phr = E_OUTOFMEMORY;
    return f;
}

}  // namespace

CFactoryTemplate g_Templates[] = {
    {u"Peak Reader", &CLSID_PeakReader, CreatePeakReader, nullptr, &kSetup}};
int g_cTemplates = 1;

STDAPI DllRegisterServer() {
    return AMovieDllRegisterServer();
}
STDAPI DllUnregisterServer() {
    return AMovieDllUnregisterServer();
}

extern "C" ZEL_API LONG WINAPI PeakReaderRuns() {
    return gRuns;
}
