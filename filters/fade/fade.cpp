// The fade filter: a level per frame moving from the start level to the end level over the
// fade's length, along a straight line or an exponential curve, then holding the end level.
#include <initguid.h>

#include "fade.h"

#include <math.h>
#include <string.h>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "cpuinfo.h"

namespace {

const AMOVIESETUP_FILTER kSetup = {&CLSID_Fade, u"Quorvel Fade", MERIT_DO_NOT_USE, 2,
                                   g_sudEffectPins};

// trunc() without a library call: beyond 2^52 every double is whole already, and a value
// that is not a number comes back as it is.
inline double Trunc(double v) {
    return v > -4.5e15 && v < 4.5e15 ? static_cast<double>(static_cast<LONGLONG>(v)) : v;
}

// A sample times a level in thousandths of a percent, truncated and saturated.
inline LONG Scaled(LONG x, double level) {
    return SaturateDouble(x * level * 0.00001, -32768, 32767);
}

}  // namespace

// ---- processor ----

CFadeProcessor::CFadeProcessor() {
    CSingleLock lock(&m_ParamLock, TRUE);
    m_StartLevel = 100;
    m_EndLevel = 0;
    m_Curve = 1;
    m_Time = 1000.0;
}

STDMETHODIMP CFadeProcessor::put_StartLevel(LONG level) {
    CSingleLock lock(&m_ParamLock, TRUE);
    m_StartLevel = level;
    return S_OK;
}
STDMETHODIMP CFadeProcessor::get_StartLevel(LONG* level) {
    CheckPointer(level, E_POINTER);
    CSingleLock lock(&m_ParamLock, TRUE);
    *level = m_StartLevel;
    return S_OK;
}
STDMETHODIMP CFadeProcessor::put_EndLevel(LONG level) {
    CSingleLock lock(&m_ParamLock, TRUE);
    m_EndLevel = level;
    return S_OK;
}
STDMETHODIMP CFadeProcessor::get_EndLevel(LONG* level) {
    CheckPointer(level, E_POINTER);
    CSingleLock lock(&m_ParamLock, TRUE);
    *level = m_EndLevel;
    return S_OK;
}
STDMETHODIMP CFadeProcessor::put_Curve(LONG curve) {
    CSingleLock lock(&m_ParamLock, TRUE);
    m_Curve = curve;
    return S_OK;
}
STDMETHODIMP CFadeProcessor::get_Curve(LONG* curve) {
    CheckPointer(curve, E_POINTER);
    CSingleLock lock(&m_ParamLock, TRUE);
    *curve = m_Curve;
    return S_OK;
}
STDMETHODIMP CFadeProcessor::put_Time(double ms) {
    CSingleLock lock(&m_ParamLock, TRUE);
    m_Time = ms;
    return S_OK;
}
STDMETHODIMP CFadeProcessor::get_Time(double* ms) {
    CheckPointer(ms, E_POINTER);
    CSingleLock lock(&m_ParamLock, TRUE);
    *ms = m_Time;
    return S_OK;
}

void CFadeProcessor::PrepareFade() {
    CSingleLock lock(&m_ParamLock, TRUE);
    m_N = SaturateDouble(m_Time * 0.001 * m_wfx.nSamplesPerSec, -2147483647 - 1, 2147483647);
    m_S = m_StartLevel * 1000.0;
    m_E = m_EndLevel * 1000.0;
    m_D = m_Curve != 0 ? exp(static_cast<double>(m_Curve)) - 1 : 0;
    m_K = m_Curve != 0 ? static_cast<double>(static_cast<LONGLONG>(m_N) / m_Curve) : 0;
    m_Position = 0;
    m_KnownAt = -1;
}

double CFadeProcessor::LevelAt(LONGLONG p) const {
    if (p <= 0) return m_S;
    if (p >= m_N) return m_E;
    // A fade downward runs the same curve backward in time.
    double q = static_cast<double>(m_S > m_E ? m_N - p : p);
    double g = m_K != 0 && m_D != 0 ? (exp(q / m_K) - 1) / m_D : q / m_N;
    return Trunc(g * fabs(m_E - m_S) + (m_S < m_E ? m_S : m_E));
}

double CFadeProcessor::NextLevel() {
    const LONGLONG p = m_Position++;
    return p == m_KnownAt ? m_KnownLevel : LevelAt(p);
}

LONGLONG CFadeProcessor::RunLength(LONGLONG from, LONGLONG most, double level) {
    if (most <= 0) return 0;
    if (from >= m_N) return level == m_E ? most : 0;  // the end level holds
    if (from <= 0) return 0;
    const bool curved = m_K != 0 && m_D != 0;
    LONGLONG last = from + most - 1;
    if (last > m_N - 1) last = m_N - 1;
    // On a straight fade the level never turns back as the frames go on (each step of its
    // arithmetic keeps the order), so the frames with this level are one stretch from the
    // frame before `from`. Where the straight line reaches the next whole level is checked on
    // both sides: the arithmetic's rounding can move the change by a frame, and then the
    // search below finds it. The level found at the change is kept for the next run.
    const double range = fabs(m_E - m_S), low = m_S < m_E ? m_S : m_E;
    if (!curved && range > 0) {
        double q = m_S < m_E ? (level + 1 - low) * m_N / range : (level - low) * m_N / range;
        double guess = m_S < m_E ? ceil(q) : m_N - q + 1;
        if (guess > static_cast<double>(from) && guess <= static_cast<double>(last) + 1) {
            LONGLONG change = static_cast<LONGLONG>(guess);
            if (LevelAt(change - 1) == level) {
                if (change > last) return change - from;
                double next = LevelAt(change);
                if (next != level) {
                    m_KnownAt = change;
                    m_KnownLevel = next;
                    return change - from;
                }
            }
        }
    }
    if (LevelAt(from) != level) return 0;
    // Curved levels are worked out frame by frame.
    if (curved) return 1;
    // Otherwise the end of the stretch is found by doubling, then halving.
    LONGLONG good = from, step = 1;
    while (good + step <= last && LevelAt(good + step) == level) {
        good += step;
        step *= 2;
    }
    LONGLONG bad = good + step <= last ? good + step : last + 1;  // first frame known or
    while (bad - good > 1) {                                      // assumed to differ
        LONGLONG mid = good + (bad - good) / 2;
        if (LevelAt(mid) == level)
            good = mid;
        else
            bad = mid;
    }
    return good - from + 1;
}

HRESULT CFadeProcessor::Process8Mono(BYTE* pData, LONG bytes) {
    return Process(pData, bytes, 1, false);
}
HRESULT CFadeProcessor::Process8Stereo(BYTE* pData, LONG frames) {
    return Process(pData, frames, 2, false);
}
HRESULT CFadeProcessor::Process16Mono(BYTE* pData, LONG samples) {
    return Process(pData, samples, 1, true);
}
HRESULT CFadeProcessor::Process16Stereo(BYTE* pData, LONG frames) {
    return Process(pData, frames, 2, true);
}

#if defined(__x86_64__) || defined(__i386__)
// Levels from 0 up to (not including) full level take a 16-bit path. For such a level L and
// |x| <= 32768, trunc(x * L * 1e-5) in double is exactly x * L / 100000 rounded toward zero:
// x * L is exact, and the product's rounding error is far smaller than the 1e-5 by which a
// quotient that is not whole stays away from the next whole number. That quotient is also
// |x| * G >> 32 with G = ceil(L * 2^32 / 100000): G exceeds the true factor by less than one
// part in 2^32, which adds less than 32768 / 2^32 < 1e-5 to the quotient. G is split into 16-bit
// halves so that the products stay in 16-bit lanes.
struct FixedLevel {
    bool usable;
    WORD high, low;
};
inline FixedLevel FixedFor(double level) {
    if (!(level >= 0 && level < 100000)) return {false, 0, 0};
    const ULONGLONG g = ((static_cast<ULONGLONG>(level) << 32) + 99999) / 100000;
    return {true, static_cast<WORD>(g >> 16), static_cast<WORD>(g)};
}

// Sixteen samples at a fixed level: |x| * G >> 32 as the high half of |x| * high, plus the
// carry out of its low half and of the high half of |x| * low; the sign comes back last.
__attribute__((target("avx2"))) inline __m256i FixedScale16(__m256i x, __m256i high, __m256i low) {
    const __m256i a = _mm256_abs_epi16(x);  // -32768 becomes 32768, read as unsigned
    const __m256i lower = _mm256_mullo_epi16(a, high), carried = _mm256_mulhi_epu16(a, low);
    // A wrapped sum differs from the saturated one exactly when the addition carries.
    const __m256i noCarry =
        _mm256_cmpeq_epi16(_mm256_add_epi16(lower, carried), _mm256_adds_epu16(lower, carried));
    const __m256i r = _mm256_add_epi16(
        _mm256_add_epi16(_mm256_mulhi_epu16(a, high), _mm256_set1_epi16(1)), noCarry);
    return _mm256_sign_epi16(r, x);
}

// The scalar arithmetic four samples to a register: x * L, then * 1e-5, clamped, truncated
// toward zero. Up to full level nothing can leave the sample range, and the clamp is left
// out.
__attribute__((target("avx2"))) inline __m128i Scale4(__m128i x32, __m256d l, __m256d k,
                                                      bool clamp) {
    __m256d v = _mm256_mul_pd(_mm256_mul_pd(_mm256_cvtepi32_pd(x32), l), k);
    if (clamp) v = _mm256_min_pd(_mm256_max_pd(v, _mm256_set1_pd(-32768)), _mm256_set1_pd(32767));
    return _mm256_cvttpd_epi32(v);
}

// Whole blocks of 16 samples; the caller finishes the rest.
__attribute__((target("avx2"))) LONG ApplyBlocks(BYTE* p, LONG samples, double level) {
    LONG i = 0;
    const FixedLevel fixed = FixedFor(level);
    if (fixed.usable) {
        const __m256i high = _mm256_set1_epi16(static_cast<SHORT>(fixed.high)),
                      low = _mm256_set1_epi16(static_cast<SHORT>(fixed.low));
        for (; i + 16 <= samples; i += 16) {
            auto* q = reinterpret_cast<__m256i*>(p + 2 * i);
            _mm256_storeu_si256(q, FixedScale16(_mm256_loadu_si256(q), high, low));
        }
        return i;
    }
    const __m256d l = _mm256_set1_pd(level), k = _mm256_set1_pd(0.00001);
    const bool clamp = !(level >= -100000 && level <= 100000);
    auto scale = [&](__m128i x32) __attribute__((target("avx2"))) {
        return Scale4(x32, l, k, clamp);
    };
    for (; i + 16 <= samples; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i + 16));
        __m128i ra = _mm_packs_epi32(scale(_mm_cvtepi16_epi32(a)),
                                     scale(_mm_cvtepi16_epi32(_mm_srli_si128(a, 8))));
        __m128i rb = _mm_packs_epi32(scale(_mm_cvtepi16_epi32(b)),
                                     scale(_mm_cvtepi16_epi32(_mm_srli_si128(b, 8))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 2 * i), ra);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 2 * i + 16), rb);
    }
    return i;
}

// The same arithmetic eight samples to a register. (The compiler's own 512-bit conversions
// start from an undefined register, which its uninitialised-use check mistakes for a read.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f,avx512bw"))) inline __m256i Scale8(__m256i x32, __m512d l, __m512d k,
                                                                  bool clamp) {
    __m512d v = _mm512_mul_pd(_mm512_mul_pd(_mm512_cvtepi32_pd(x32), l), k);
    if (clamp) v = _mm512_min_pd(_mm512_max_pd(v, _mm512_set1_pd(-32768)), _mm512_set1_pd(32767));
    return _mm512_cvttpd_epi32(v);
}

__attribute__((target("avx512f,avx512bw"))) LONG ApplyBlocks512(BYTE* p, LONG samples,
                                                                double level) {
    LONG i = 0;
    const FixedLevel fixed = FixedFor(level);
    if (fixed.usable) {
        // The fixed-level arithmetic 32 samples to a register, with masks for the carry and
        // the sign; a last block of 16 takes the 256-bit form.
        const __m512i high = _mm512_set1_epi16(static_cast<SHORT>(fixed.high)),
                      low = _mm512_set1_epi16(static_cast<SHORT>(fixed.low)),
                      one = _mm512_set1_epi16(1), zero = _mm512_setzero_si512();
        for (; i + 32 <= samples; i += 32) {
            BYTE* q = p + 2 * i;
            const __m512i x = _mm512_loadu_si512(q);
            const __m512i a = _mm512_abs_epi16(x);
            const __m512i lower = _mm512_mullo_epi16(a, high);
            const __m512i sum = _mm512_add_epi16(lower, _mm512_mulhi_epu16(a, low));
            __m512i r = _mm512_mulhi_epu16(a, high);
            r = _mm512_mask_add_epi16(r, _mm512_cmplt_epu16_mask(sum, lower), r, one);
            r = _mm512_mask_sub_epi16(r, _mm512_movepi16_mask(x), zero, r);
            _mm512_storeu_si512(q, r);
        }
        if (i + 16 <= samples) {
            auto* q = reinterpret_cast<__m256i*>(p + 2 * i);
            _mm256_storeu_si256(q, FixedScale16(_mm256_loadu_si256(q), _mm512_castsi512_si256(high),
                                                _mm512_castsi512_si256(low)));
            i += 16;
        }
        return i;
    }
    const __m512d l = _mm512_set1_pd(level), k = _mm512_set1_pd(0.00001);
    const bool clamp = !(level >= -100000 && level <= 100000);
    for (; i + 16 <= samples; i += 16) {
        __m512i x =
            _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 2 * i)));
        __m512i r = _mm512_inserti64x4(
            _mm512_castsi256_si512(Scale8(_mm512_castsi512_si256(x), l, k, clamp)),
            Scale8(_mm512_extracti64x4_epi64(x, 1), l, k, clamp), 1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 2 * i), _mm512_cvtsepi32_epi16(r));
    }
    return i;
}
#pragma GCC diagnostic pop
#endif

void CFadeProcessor::Apply(BYTE* p, LONG samples, double level, bool wide, int vector) {
    LONG i = 0;
    if (!wide) {
        for (; i < samples; ++i) p[i] = Narrow8(Scaled(Widen8(p[i]), level));
        return;
    }
    if (level == 100000) return;  // full level leaves every 16-bit sample as it is
#if defined(__x86_64__) || defined(__i386__)
    if (vector && level > -1e300 && level < 1e300) {
        LONG (*blocks)(BYTE*, LONG, double) = vector == 512 ? ApplyBlocks512 : ApplyBlocks;
        i = blocks(p, samples, level);
        // The last samples go through the same block arithmetic in a block of their own.
        if (i < samples) {
            BYTE block[32] = {};
            const size_t rest = static_cast<size_t>(samples - i) * 2;
            memcpy(block, p + 2 * i, rest);
            blocks(block, 16, level);
            memcpy(p + 2 * i, block, rest);
            return;
        }
    }
#else
    (void)vector;
#endif
    for (; i < samples; ++i)
        WriteSample16(p + 2 * i, static_cast<SHORT>(Scaled(ReadSample16(p + 2 * i), level)));
}

HRESULT CFadeProcessor::Process(BYTE* p, LONG frames, int channels, bool wide) {
    const int width = wide ? 2 : 1;
    // Vector instructions where the processor has them (and the scalar switch is off).
    const int vector = !CCpuInfo(FALSE).HasMmx() ? 0
                       : CpuHasAvx512()          ? 512
                       : CpuHasAvx2()            ? 256
                                                 : 0;
    for (LONG f = 0; f < frames;) {
        double level = NextLevel();
        // The frames after it that share its level are scaled together.
        LONGLONG more = RunLength(m_Position, frames - f - 1, level);
        m_Position += more;
        LONG run = static_cast<LONG>(1 + more);
        Apply(p + static_cast<size_t>(f) * channels * width, run * channels, level, wide, vector);
        f += run;
    }
    return S_OK;
}

// ---- filter ----

CFadeFilter::CFadeFilter(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr)
    : CEffectFilter(pName, pUnk, CLSID_Fade, phr, this, CLSID_FadePage, &kSetup) {}

CUnknown* WINAPI CFadeFilter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* f = new (std::nothrow) CFadeFilter(nullptr, pUnk, phr);
    if (!f) *phr = E_OUTOFMEMORY;
    return f;
}

STDMETHODIMP CFadeFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IVFadeParams) return GetInterface(static_cast<IVFadeParams*>(this), ppv);
    return CEffectFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CFadeFilter::StartStreaming() {
    // Every start of streaming restarts the fade from its first frame.
    PrepareFade();
    return CEffectFilter::StartStreaming();
}

// ---- library ----

CFactoryTemplate g_Templates[] = {
    {u"Quorvel Fade", &CLSID_Fade, CFadeFilter::CreateInstance, nullptr, nullptr},
    {u"Fade Property Page", &CLSID_FadePage, CFadePage::CreateInstance, nullptr, nullptr}};
int g_cTemplates = 2;

STDAPI DllRegisterServer() {
    return AMovieDllRegisterServer();
}
STDAPI DllUnregisterServer() {
    return AMovieDllUnregisterServer();
}
