// The volume control filter: every sample times the gain, clamped to the sample range; in
// peak mode nothing goes downstream and the stop turns the measured peak into a gain.
#include <initguid.h>

#include "volume.h"

#include <math.h>

#include "cpuinfo.h"
#include "resource.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

const AMOVIESETUP_FILTER kSetup = {&CLSID_VolumeControl, u"Quorvel Volume Control",
                                   MERIT_DO_NOT_USE, 2, g_sudEffectPins};

#if defined(__x86_64__) || defined(__i386__)
// Each block: the 32-bit products of the 16-bit samples and the factor (low and high halves
// interleaved within each 128-bit lane), shifted down by 10 and packed back with saturation;
// the unpacks and the pack work lane by lane, so the samples keep their order.
LONG ScaleBlocks128(BYTE* p, LONG samples, int factor) {
    const __m128i f = _mm_set1_epi16(static_cast<short>(factor));
    LONG i = 0;
    for (; i + 8 <= samples; i += 8) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
        __m128i lo = _mm_mullo_epi16(x, f), hi = _mm_mulhi_epi16(x, f);
        __m128i a = _mm_srai_epi32(_mm_unpacklo_epi16(lo, hi), 10);
        __m128i b = _mm_srai_epi32(_mm_unpackhi_epi16(lo, hi), 10);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 2 * i), _mm_packs_epi32(a, b));
    }
    return i;
}

__attribute__((target("avx2"))) LONG ScaleBlocks256(BYTE* p, LONG samples, int factor) {
    const __m256i f = _mm256_set1_epi16(static_cast<short>(factor));
    LONG i = 0;
    for (; i + 16 <= samples; i += 16) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2 * i));
        __m256i lo = _mm256_mullo_epi16(x, f), hi = _mm256_mulhi_epi16(x, f);
        __m256i a = _mm256_srai_epi32(_mm256_unpacklo_epi16(lo, hi), 10);
        __m256i b = _mm256_srai_epi32(_mm256_unpackhi_epi16(lo, hi), 10);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 2 * i), _mm256_packs_epi32(a, b));
    }
    return i;
}

// (The compiler's own 512-bit intrinsics start from an undefined register, which its
// uninitialised-use check mistakes for a read.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f,avx512bw"))) LONG ScaleBlocks512(BYTE* p, LONG samples, int factor) {
    const __m512i f = _mm512_set1_epi16(static_cast<short>(factor));
    LONG i = 0;
    for (; i + 32 <= samples; i += 32) {
        __m512i x = _mm512_loadu_si512(p + 2 * i);
        __m512i lo = _mm512_mullo_epi16(x, f), hi = _mm512_mulhi_epi16(x, f);
        __m512i a = _mm512_srai_epi32(_mm512_unpacklo_epi16(lo, hi), 10);
        __m512i b = _mm512_srai_epi32(_mm512_unpackhi_epi16(lo, hi), 10);
        _mm512_storeu_si512(p + 2 * i, _mm512_packs_epi32(a, b));
    }
    return i;
}
#pragma GCC diagnostic pop
#endif

// 16-bit samples times a gain in 1/1024 units, rounded toward minus infinity, saturated.
void ScaleByFactor(BYTE* p, LONG samples, int factor) {
    LONG i = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (CpuHasAvx512())
        i = ScaleBlocks512(p, samples, factor);
    else if (CpuHasAvx2())
        i = ScaleBlocks256(p, samples, factor);
    i += ScaleBlocks128(p + 2 * i, samples - i, factor);
#endif
    // The samples after the last whole block follow the same rule.
    for (; i < samples; ++i) {
        LONG x = ReadSample16(p + 2 * i);
        WriteSample16(p + 2 * i, Saturate16((x * factor) >> 10));
    }
}

}  // namespace

// ---- processor ----

CVolumeProcessor::CVolumeProcessor() {
    CSingleLock lock(&m_ParamLock, TRUE);
    m_Peak = 0;
    m_Gain = 100.0;
    m_PeakMode = 0;
}

STDMETHODIMP CVolumeProcessor::put_Gain(double gain) {
    CSingleLock lock(&m_ParamLock, TRUE);
    m_Gain = gain;
    return S_OK;
}

STDMETHODIMP CVolumeProcessor::get_Gain(double* gain) {
    CheckPointer(gain, E_POINTER);
    CSingleLock lock(&m_ParamLock, TRUE);
    *gain = m_Gain;
    return S_OK;
}

STDMETHODIMP CVolumeProcessor::put_PeakMode(LONG peakMode) {
    CSingleLock lock(&m_ParamLock, TRUE);
    m_PeakMode = peakMode;
    return S_OK;
}

STDMETHODIMP CVolumeProcessor::get_PeakMode(LONG* peakMode) {
    CheckPointer(peakMode, E_POINTER);
    CSingleLock lock(&m_ParamLock, TRUE);
    *peakMode = m_PeakMode;
    return S_OK;
}

HRESULT CVolumeProcessor::Process8Mono(BYTE* pData, LONG bytes) {
    return Process8(pData, bytes);
}
HRESULT CVolumeProcessor::Process8Stereo(BYTE* pData, LONG frames) {
    return Process8(pData, frames * 2);
}
HRESULT CVolumeProcessor::Process16Mono(BYTE* pData, LONG samples) {
    return Process16(pData, samples);
}
HRESULT CVolumeProcessor::Process16Stereo(BYTE* pData, LONG frames) {
    return Process16(pData, frames * 2);
}

HRESULT CVolumeProcessor::Process8(BYTE* p, LONG samples) {
    // The parameters are read once per buffer: a change made while a buffer is being
    // processed takes effect with the next one.
    double gain;
    LONG peakMode;
    {
        CSingleLock lock(&m_ParamLock, TRUE);
        gain = m_Gain;
        peakMode = m_PeakMode;
    }
    if (peakMode) {
        LONG peak = 0;
        for (LONG i = 0; i < samples; ++i) {
            LONG m = p[i] >= 128 ? p[i] - 128 : 128 - p[i];
            if (m > peak) peak = m;
        }
        CSingleLock lock(&m_ParamLock, TRUE);
        if (peak > m_Peak) m_Peak = peak;
        return S_OK;
    }
    if (gain == 100.0 || samples <= 0) return S_OK;
    // 256 possible inputs: the results are worked out once per buffer.
    BYTE table[256];
    for (int x = 0; x < 256; ++x)
        table[x] = Saturate8(SaturateDouble((x - 128) * gain * 0.01, -1024, 1024) + 128);
    for (LONG i = 0; i < samples; ++i) p[i] = table[p[i]];
    return S_OK;
}

HRESULT CVolumeProcessor::Process16(BYTE* p, LONG samples) {
    double gain;
    LONG peakMode;
    {
        CSingleLock lock(&m_ParamLock, TRUE);
        gain = m_Gain;
        peakMode = m_PeakMode;
    }
    if (peakMode) {
        LONG peak = 0;
        for (LONG i = 0; i < samples; ++i) {
            LONG x = ReadSample16(p + 2 * i);
            LONG m = x < 0 ? -x : x;
            if (m > peak) peak = m;
        }
        CSingleLock lock(&m_ParamLock, TRUE);
        if (peak > m_Peak) m_Peak = peak;
        return S_OK;
    }
    if (gain == 100.0 || samples <= 0) return S_OK;
    CCpuInfo cpu(FALSE);
    if (cpu.HasMmx()) {
        // The factor must fit one signed 16-bit lane; larger gains take the exact rule.
        double factor = trunc(gain * 10.24);
        if (factor >= -32768.0 && factor <= 32767.0) {
            ScaleByFactor(p, samples, static_cast<int>(factor));
            return S_OK;
        }
    }
    for (LONG i = 0; i < samples; ++i) {
        double x = ReadSample16(p + 2 * i);
        WriteSample16(p + 2 * i,
                      static_cast<SHORT>(SaturateDouble(x * gain * 0.01, -32768, 32767)));
    }
    return S_OK;
}

// ---- filter ----

CVolumeFilter::CVolumeFilter(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr)
    : CEffectFilter(pName, pUnk, CLSID_VolumeControl, phr, this, CLSID_VolumeControlPage, &kSetup) {
}

CUnknown* WINAPI CVolumeFilter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* f = new (std::nothrow) CVolumeFilter(nullptr, pUnk, phr);
    if (!f) *phr = E_OUTOFMEMORY;
    return f;
}

STDMETHODIMP CVolumeFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IVVolumeParams) return GetInterface(static_cast<IVVolumeParams*>(this), ppv);
    return CEffectFilter::NonDelegatingQueryInterface(riid, ppv);
}

CEffectInputPin* CVolumeFilter::NewInputPin(HRESULT* phr) {
    return new (std::nothrow) CMeasureInputPin(TEXT("Volume input pin"), this, phr);
}

HRESULT CVolumeFilter::Receive(IMediaSample* pSample) {
    LONG peakMode;
    {
        CSingleLock lock(&m_ParamLock, TRUE);
        peakMode = m_PeakMode;
    }
    return TransformAndDeliver(pSample, !peakMode);
}

void CVolumeFilter::OnInputActive() {
    CSingleLock lock(&m_ParamLock, TRUE);
    m_Peak = 0;
}

void CVolumeFilter::OnInputInactive() {
    CSingleLock lock(&m_ParamLock, TRUE);
    if (!m_PeakMode) return;
    double full = m_wfx.wBitsPerSample == 8 ? 128.0 : 32767.0;
    put_Gain((m_Peak == 0 ? 0.0 : full / m_Peak) * 100.0);
}

// ---- library ----

CFactoryTemplate g_Templates[] = {{u"Quorvel Volume Control", &CLSID_VolumeControl,
                                   CVolumeFilter::CreateInstance, nullptr, nullptr},
                                  {u"Volume Control Property Page", &CLSID_VolumeControlPage,
                                   CVolumePage::CreateInstance, nullptr, nullptr}};
int g_cTemplates = 2;

STDAPI DllRegisterServer() {
    return AMovieDllRegisterServer();
}
STDAPI DllUnregisterServer() {
    return AMovieDllUnregisterServer();
}
