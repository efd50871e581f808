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
#include <emmintrin.h>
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

// Widens each channel's minimum and maximum by `frames` whole frames of one or two channels.
// Sixteen bytes at a time where the processor has vector registers: a register then holds
// whole frames, so lane i always carries channel i % channels, and the lanes of one channel
// are folded together at the end. 8-bit samples compare as unsigned bytes, which keeps their
// order under (x - 128) * 256.
void ScanFrames(const BYTE* p, LONG frames, int width, int channels, int* lo, int* hi) {
    LONG done = 0;
#if defined(__SSE2__)
    const LONG perVector = 16 / (width * channels);
    const LONG whole = frames / perVector * perVector;
    if (whole > 0 && width == 2) {
        __m128i mn = _mm_set1_epi16(32767), mx = _mm_set1_epi16(-32768);
        for (LONG f = 0; f < whole; f += perVector) {
            __m128i x =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + size_t(f) * 2 * channels));
            mn = _mm_min_epi16(mn, x);
            mx = _mm_max_epi16(mx, x);
        }
        mn = _mm_min_epi16(mn, _mm_srli_si128(mn, 8)),
        mx = _mm_max_epi16(mx, _mm_srli_si128(mx, 8));
        mn = _mm_min_epi16(mn, _mm_srli_si128(mn, 4)),
        mx = _mm_max_epi16(mx, _mm_srli_si128(mx, 4));
        if (channels == 1)
            mn = _mm_min_epi16(mn, _mm_srli_si128(mn, 2)),
            mx = _mm_max_epi16(mx, _mm_srli_si128(mx, 2));
        // Lane 0 holds the first channel, lane 1 the second.
        const int lows = _mm_cvtsi128_si32(mn), highs = _mm_cvtsi128_si32(mx);
        for (int c = 0; c < channels; ++c) {
            lo[c] = std::min(lo[c], static_cast<int>(static_cast<int16_t>(lows >> (16 * c))));
            hi[c] = std::max(hi[c], static_cast<int>(static_cast<int16_t>(highs >> (16 * c))));
        }
        done = whole;
    } else if (whole > 0 && width == 1) {
        __m128i mn = _mm_set1_epi8(-1), mx = _mm_setzero_si128();
        for (LONG f = 0; f < whole; f += perVector) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + size_t(f) * channels));
            mn = _mm_min_epu8(mn, x);
            mx = _mm_max_epu8(mx, x);
        }
        mn = _mm_min_epu8(mn, _mm_srli_si128(mn, 8)), mx = _mm_max_epu8(mx, _mm_srli_si128(mx, 8));
        mn = _mm_min_epu8(mn, _mm_srli_si128(mn, 4)), mx = _mm_max_epu8(mx, _mm_srli_si128(mx, 4));
        mn = _mm_min_epu8(mn, _mm_srli_si128(mn, 2)), mx = _mm_max_epu8(mx, _mm_srli_si128(mx, 2));
        if (channels == 1)
            mn = _mm_min_epu8(mn, _mm_srli_si128(mn, 1)),
            mx = _mm_max_epu8(mx, _mm_srli_si128(mx, 1));
        const int lowBytes = _mm_cvtsi128_si32(mn), highBytes = _mm_cvtsi128_si32(mx);
        for (int c = 0; c < channels; ++c) {
            lo[c] = std::min(lo[c], (((lowBytes >> (8 * c)) & 0xFF) - 128) * 256);
            hi[c] = std::max(hi[c], (((highBytes >> (8 * c)) & 0xFF) - 128) * 256);
        }
        done = whole;
    }
#endif
    const LONG rest = frames - done, align = width * channels;
    const BYTE* s = p + size_t(done) * align;
    for (int c = 0; c < channels; ++c) {
        if (width == 1)
            ScanRange<1>(s + c, rest, align, lo[c], hi[c]);
        else
            ScanRange<2>(s + 2 * c, rest, align, lo[c], hi[c]);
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
        // One entry's run of frames at a time: the frame count within the block is worked out
        // once per run, not per sample, and each channel is scanned in a tight loop.
        for (LONG f = 0; f < frames;) {
            const LONGLONG entry = m_frame / m_block;
            if (entry >= m_count) break;
            const LONGLONG inBlock = m_frame % m_block;
            const LONG run = static_cast<LONG>(std::min<LONGLONG>(m_block - inBlock, frames - f));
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
            m_frame += run;
        }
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
