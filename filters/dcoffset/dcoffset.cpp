// The DC offset filter: every sample plus its channel's offset, clamped to the sample range;
// in measure mode nothing goes downstream and the stop turns each channel's mean into the
// offset that brings it to silence.
#include <initguid.h>

#include "dcoffset.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const AMOVIESETUP_FILTER kSetup = {&CLSID_DcOffset, u"Quorvel DC Offset", MERIT_DO_NOT_USE, 2,
                                   g_sudEffectPins};

// An offset beyond the sample range gives the same results as the range's width: clamping it
// keeps the sums within 32 bits.
LONG Limited(LONG o) {
    return o > 65535 ? 65535 : o < -65535 ? -65535 : o;
}

#if defined(__SSE2__)
// Whole 16-byte blocks; the caller finishes the rest. Channels alternate in the lanes.
// 16-bit: an offset is split into parts of its own sign that each fit a lane; saturating
// additions of them give exactly the clamped sum. 8-bit: the positive parts are
// added and the negative ones subtracted, each saturating, one of them 0 in every lane.
LONG OffsetBlocks16(BYTE* p, LONG samples, const LONG (&o)[2], int channels) {
    // Up to 65535 in three parts: 32767, 32767 and 1.
    __m128i parts[3];
    LONG rest[2] = {o[0], o[channels - 1]};
    for (__m128i& part : parts) {
        short lane[2];
        for (int c = 0; c < 2; ++c) {
            LONG a = rest[c] > 32767 ? 32767 : rest[c] < -32768 ? -32768 : rest[c];
            lane[c] = static_cast<short>(a);
            rest[c] -= a;
        }
        part =
            _mm_set_epi16(lane[1], lane[0], lane[1], lane[0], lane[1], lane[0], lane[1], lane[0]);
    }
    LONG i = 0;
    for (; i + 8 <= samples; i += 8) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
        x = _mm_adds_epi16(_mm_adds_epi16(_mm_adds_epi16(x, parts[0]), parts[1]), parts[2]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 2 * i), x);
    }
    return i;
}
LONG OffsetBlocks8(BYTE* p, LONG samples, const LONG (&o)[2], int channels) {
    char up[2], down[2];
    for (int c = 0; c < 2; ++c) {
        LONG oc = o[c == 0 ? 0 : channels - 1];
        up[c] = static_cast<char>(oc > 0 ? (oc > 255 ? 255 : oc) : 0);
        down[c] = static_cast<char>(oc < 0 ? (oc < -255 ? 255 : -oc) : 0);
    }
    const __m128i a = _mm_set_epi8(up[1], up[0], up[1], up[0], up[1], up[0], up[1], up[0], up[1],
                                   up[0], up[1], up[0], up[1], up[0], up[1], up[0]);
    const __m128i b =
        _mm_set_epi8(down[1], down[0], down[1], down[0], down[1], down[0], down[1], down[0],
                     down[1], down[0], down[1], down[0], down[1], down[0], down[1], down[0]);
    LONG i = 0;
    for (; i + 16 <= samples; i += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        x = _mm_subs_epu8(_mm_adds_epu8(x, a), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), x);
    }
    return i;
}
#endif

// Signed 64-bit mean rounded by adding half the count, then truncated toward zero.
LONGLONG Mean(LONGLONG sum, LONGLONG n) {
    if (n == 0) return 0;
    LONGLONG half = n / 2;
    // The sums hold at most 2^31 frames of 16-bit samples: no overflow in the addition.
    return (sum + half) / n;
}

}  // namespace

// ---- processor ----

CDcOffsetProcessor::CDcOffsetProcessor() {
    CSingleLock lock(&m_ParamLock, TRUE);
    m_LeftOffset = m_RightOffset = m_Measure = 0;
}

STDMETHODIMP CDcOffsetProcessor::put_LeftOffset(LONG offset) {
    CSingleLock lock(&m_ParamLock, TRUE);
    m_LeftOffset = offset;
    return S_OK;
}
STDMETHODIMP CDcOffsetProcessor::get_LeftOffset(LONG* offset) {
    CheckPointer(offset, E_POINTER);
    CSingleLock lock(&m_ParamLock, TRUE);
    *offset = m_LeftOffset;
    return S_OK;
}
STDMETHODIMP CDcOffsetProcessor::put_RightOffset(LONG offset) {
    CSingleLock lock(&m_ParamLock, TRUE);
    m_RightOffset = offset;
    return S_OK;
}
STDMETHODIMP CDcOffsetProcessor::get_RightOffset(LONG* offset) {
    CheckPointer(offset, E_POINTER);
    CSingleLock lock(&m_ParamLock, TRUE);
    *offset = m_RightOffset;
    return S_OK;
}
STDMETHODIMP CDcOffsetProcessor::put_Measure(LONG measure) {
    CSingleLock lock(&m_ParamLock, TRUE);
    m_Measure = measure;
    return S_OK;
}
STDMETHODIMP CDcOffsetProcessor::get_Measure(LONG* measure) {
    CheckPointer(measure, E_POINTER);
    CSingleLock lock(&m_ParamLock, TRUE);
    *measure = m_Measure;
    return S_OK;
}

HRESULT CDcOffsetProcessor::Process8Mono(BYTE* pData, LONG bytes) {
    return Process(pData, bytes, 1, false);
}
HRESULT CDcOffsetProcessor::Process8Stereo(BYTE* pData, LONG frames) {
    return Process(pData, frames, 2, false);
}
HRESULT CDcOffsetProcessor::Process16Mono(BYTE* pData, LONG samples) {
    return Process(pData, samples, 1, true);
}
HRESULT CDcOffsetProcessor::Process16Stereo(BYTE* pData, LONG frames) {
    return Process(pData, frames, 2, true);
}

HRESULT CDcOffsetProcessor::Process(BYTE* p, LONG frames, int channels, bool wide) {
    if (frames <= 0) return S_OK;
    // The parameters are read once per buffer: a change made while a buffer is being processed
    // takes effect with the next one.
    LONG measure, offsets[2];
    {
        CSingleLock lock(&m_ParamLock, TRUE);
        measure = m_Measure;
        offsets[0] = Limited(m_LeftOffset);
        offsets[1] = Limited(m_RightOffset);
    }
    const LONG samples = frames * channels;
    if (measure) {
        LONGLONG sums[2] = {0, 0};
        for (LONG i = 0; i < samples; ++i)
            sums[i % channels] += wide ? ReadSample16(p + 2 * i) : p[i];
        CSingleLock lock(&m_ParamLock, TRUE);
        m_LeftSum += sums[0];
        m_RightSum += sums[1];
        m_Count += frames;
        return S_OK;
    }
    LONG i = 0;
    if (wide) {
#if defined(__SSE2__)
        i = OffsetBlocks16(p, samples, offsets, channels);
#endif
        for (; i < samples; ++i)
            WriteSample16(p + 2 * i,
                          Saturate16(ReadSample16(p + 2 * i) + offsets[i & (channels - 1)]));
    } else {
#if defined(__SSE2__)
        i = OffsetBlocks8(p, samples, offsets, channels);
#endif
        for (; i < samples; ++i) p[i] = Saturate8(p[i] + offsets[i & (channels - 1)]);
    }
    return S_OK;
}

// ---- filter ----

CDcOffsetFilter::CDcOffsetFilter(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr)
    : CEffectFilter(pName, pUnk, CLSID_DcOffset, phr, this, CLSID_DcOffsetPage, &kSetup) {
    // A new output type never makes this filter reconnect its input.
    m_bReconnectOnOutputType = false;
}

CUnknown* WINAPI CDcOffsetFilter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* f = new (std::nothrow) CDcOffsetFilter(nullptr, pUnk, phr);
    if (!f) *phr = E_OUTOFMEMORY;
    return f;
}

STDMETHODIMP CDcOffsetFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IVDcOffsetParams)
        return GetInterface(static_cast<IVDcOffsetParams*>(this), ppv);
    return CEffectFilter::NonDelegatingQueryInterface(riid, ppv);
}

CEffectInputPin* CDcOffsetFilter::NewInputPin(HRESULT* phr) {
    return new (std::nothrow) CMeasureInputPin(TEXT("DC offset input pin"), this, phr);
}

HRESULT CDcOffsetFilter::Receive(IMediaSample* pSample) {
    LONG measure;
    {
        CSingleLock lock(&m_ParamLock, TRUE);
        measure = m_Measure;
    }
    return TransformAndDeliver(pSample, !measure);
}

void CDcOffsetFilter::OnInputActive() {
    CSingleLock lock(&m_ParamLock, TRUE);
    m_LeftSum = m_RightSum = m_Count = 0;
}

void CDcOffsetFilter::OnInputInactive() {
    CSingleLock lock(&m_ParamLock, TRUE);
    if (!m_Measure) return;
    LONGLONG left = Mean(m_LeftSum, m_Count), right = Mean(m_RightSum, m_Count);
    if (m_wfx.wBitsPerSample == 8) {
        left -= 128;
        right -= 128;
    }
    put_LeftOffset(static_cast<LONG>(-left));
    put_RightOffset(static_cast<LONG>(-right));
}

// ---- library ----

CFactoryTemplate g_Templates[] = {
    {u"Quorvel DC Offset", &CLSID_DcOffset, CDcOffsetFilter::CreateInstance, nullptr, nullptr},
    {u"DC Offset Property Page", &CLSID_DcOffsetPage, CDcOffsetPage::CreateInstance, nullptr,
     nullptr}};
int g_cTemplates = 2;

STDAPI DllRegisterServer() {
    return AMovieDllRegisterServer();
}
STDAPI DllUnregisterServer() {
    return AMovieDllUnregisterServer();
}
