// The Peak Reader: renders PCM at once (never by sample times), folding every frame into the
// minimum and maximum of its block. Seeking passes upstream, so a run covers the positions the
// graph sets; the first frame received is frame 0 of the buffers. Entries past the caller's
// count are never written.
#include <initguid.h>
#include <streams.h>

#include <algorithm>
#include <climits>
#include <atomic>

#include "vpeakrdr.h"

namespace {

std::atomic<LONG> gRuns{0};

const AMOVIESETUP_MEDIATYPE kPinTypes = {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM};
const AMOVIESETUP_PIN kPins[] = {
    {u"Input", TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kPinTypes}};
const AMOVIESETUP_FILTER kSetup = {&CLSID_PeakReader, u"Peak Reader", MERIT_DO_NOT_USE, 1, kPins};

// Widens the running minimum and maximum by `n` samples `stride` bytes apart: 8-bit samples
// as (x - 128) * 256, 16-bit little-endian as they are. A fixed stride lets the compiler
// vectorise the common 16-bit stereo case.
template <int Width, LONG FixedStride = 0>
void ScanRange(const BYTE* s, LONG n, LONG stride, int& lo, int& hi) {
    if constexpr (FixedStride != 0) stride = FixedStride;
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
            for (int c = 0; c < ch && c < 2; ++c) {
                DWORD* buf = c == 0 ? m_left : m_right;
                if (!buf) break;  // a mono buffer for stereo data keeps the left channel
                DWORD& e = buf[entry];
                // The first sample of a block sets both halves.
                int lo = inBlock == 0 ? INT_MAX : static_cast<int16_t>(LOWORD(e));
                int hi = inBlock == 0 ? INT_MIN : static_cast<int16_t>(HIWORD(e));
                const BYTE* s = frame + c * width;
                if (width == 1)
                    ScanRange<1>(s, run, align, lo, hi);
                else if (align == 4)
                    ScanRange<2, 4>(s, run, align, lo, hi);
                else
                    ScanRange<2>(s, run, align, lo, hi);
                e = MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi));
            }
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
