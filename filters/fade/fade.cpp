// The fade filter: a level per frame moving from the start level to the end level over the
// fade's length, along a straight line or an exponential curve, then holding the end level.
#include <initguid.h>

#include "fade.h"

#include <math.h>

namespace {

const AMOVIESETUP_FILTER kSetup = {&CLSID_Fade, u"Quorvel Fade", MERIT_DO_NOT_USE, 2,
                                   g_sudEffectPins};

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
}

double CFadeProcessor::NextLevel() {
    LONGLONG p = m_Position++;
    if (p <= 0) return m_S;
    if (p >= m_N) return m_E;
    // A fade downward runs the same curve backward in time.
    double q = static_cast<double>(m_S > m_E ? m_N - p : p);
    double g = m_K != 0 && m_D != 0 ? (exp(q / m_K) - 1) / m_D : q / m_N;
    return trunc(g * fabs(m_E - m_S) + (m_S < m_E ? m_S : m_E));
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

HRESULT CFadeProcessor::Process(BYTE* p, LONG frames, int channels, bool wide) {
    for (LONG f = 0; f < frames; ++f) {
        double level = NextLevel();
        for (int c = 0; c < channels; ++c) {
            if (wide) {
                BYTE* s = p + 2 * (f * channels + c);
                WriteSample16(s, static_cast<SHORT>(Scaled(ReadSample16(s), level)));
            } else {
                BYTE& s = p[f * channels + c];
                s = Narrow8(Scaled(Widen8(s), level));
            }
        }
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
