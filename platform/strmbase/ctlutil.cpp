/*
 * Answers seeking calls by passing them on to the pin that m_pPin is connected to. Each
 * IMediaSeeking method looks up that peer afresh through GetPeerSeeking, so no peer pointer is
 * kept that a reconnection could make stale. The renderer variant also remembers the latest
 * registered media times under m_PositionLock, with m_bReset telling whether they are valid.
 * CreatePosPassThru builds either one for an outer object.
 */
#include "ctlutil.h"

#include <new>

CPosPassThru::CPosPassThru(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT*, IPin* pPin)
    : CUnknown(pName, pUnk), m_pPin(pPin) {}

STDMETHODIMP CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// On success the caller owns a reference to the peer's interface and has to release it. An
// unconnected pin gives VFW_E_NOT_CONNECTED and a peer without IMediaSeeking gives E_NOTIMPL,
// whatever codes the calls themselves returned.
HRESULT CPosPassThru::GetPeerSeeking(IMediaSeeking** ppMS) {
    *ppMS = nullptr;
    IPin* pConnected = nullptr;
    HRESULT hr = m_pPin->ConnectedTo(&pConnected);
    if (FAILED(hr)) return VFW_E_NOT_CONNECTED;
    hr = pConnected->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(ppMS));
    pConnected->Release();
    return FAILED(hr) ? E_NOTIMPL : S_OK;
}

// Expands to a whole method body: it declares locals and returns, so nothing can follow it and it
// can stand only once in a function. The peer's result goes back unchanged.
#define PASS_THROUGH(call)             \
    IMediaSeeking* pMS = nullptr;      \
    HRESULT hr = GetPeerSeeking(&pMS); \
    if (FAILED(hr)) return hr;         \
    hr = pMS->call;                    \
    pMS->Release();                    \
    return hr

STDMETHODIMP CPosPassThru::GetCapabilities(DWORD* p) {
    PASS_THROUGH(GetCapabilities(p));
}
STDMETHODIMP CPosPassThru::CheckCapabilities(DWORD* p) {
    PASS_THROUGH(CheckCapabilities(p));
}
STDMETHODIMP CPosPassThru::IsFormatSupported(const GUID* p) {
    PASS_THROUGH(IsFormatSupported(p));
}
STDMETHODIMP CPosPassThru::QueryPreferredFormat(GUID* p) {
    PASS_THROUGH(QueryPreferredFormat(p));
}
STDMETHODIMP CPosPassThru::GetTimeFormat(GUID* p) {
    PASS_THROUGH(GetTimeFormat(p));
}
STDMETHODIMP CPosPassThru::IsUsingTimeFormat(const GUID* p) {
    PASS_THROUGH(IsUsingTimeFormat(p));
}
STDMETHODIMP CPosPassThru::SetTimeFormat(const GUID* p) {
    PASS_THROUGH(SetTimeFormat(p));
}
STDMETHODIMP CPosPassThru::GetDuration(LONGLONG* p) {
    PASS_THROUGH(GetDuration(p));
}
STDMETHODIMP CPosPassThru::GetStopPosition(LONGLONG* p) {
    PASS_THROUGH(GetStopPosition(p));
}
STDMETHODIMP CPosPassThru::GetCurrentPosition(LONGLONG* p) {
    PASS_THROUGH(GetCurrentPosition(p));
}
STDMETHODIMP CPosPassThru::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat,
                                             LONGLONG Source, const GUID* pSourceFormat) {
    PASS_THROUGH(ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat));
}
STDMETHODIMP CPosPassThru::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                        DWORD dwStopFlags) {
    PASS_THROUGH(SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags));
}
STDMETHODIMP CPosPassThru::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
    PASS_THROUGH(GetPositions(pCurrent, pStop));
}
STDMETHODIMP CPosPassThru::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
    PASS_THROUGH(GetAvailable(pEarliest, pLatest));
}
STDMETHODIMP CPosPassThru::SetRate(double dRate) {
    PASS_THROUGH(SetRate(dRate));
}
STDMETHODIMP CPosPassThru::GetRate(double* p) {
    PASS_THROUGH(GetRate(p));
}
STDMETHODIMP CPosPassThru::GetPreroll(LONGLONG* p) {
    PASS_THROUGH(GetPreroll(p));
}

CRendererPosPassThru::CRendererPosPassThru(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, IPin* pPin)
    : CPosPassThru(pName, pUnk, phr, pPin) {}

HRESULT CRendererPosPassThru::RegisterMediaTime(IMediaSample* pMediaSample) {
    CAutoLock lock(&m_PositionLock);
    LONGLONG start, stop;
    // A sample without media times is no error: it marks the stored ones as invalid, and
    // GetMediaTime then fails until new times are registered.
    if (pMediaSample->GetMediaTime(&start, &stop) != S_OK) {
        m_bReset = TRUE;
        return S_OK;
    }
    m_StartMedia = start;
    m_EndMedia = stop;
    m_bReset = FALSE;
    return S_OK;
}

HRESULT CRendererPosPassThru::RegisterMediaTime(LONGLONG StartTime, LONGLONG EndTime) {
    CAutoLock lock(&m_PositionLock);
    m_StartMedia = StartTime;
    m_EndMedia = EndTime;
    m_bReset = FALSE;
    return S_OK;
}

// The start pointer is required, while the end pointer may be null.
HRESULT CRendererPosPassThru::GetMediaTime(LONGLONG* pStartTime, LONGLONG* pEndTime) {
    CAutoLock lock(&m_PositionLock);
    if (m_bReset) return E_FAIL;
    *pStartTime = m_StartMedia;
    if (pEndTime) *pEndTime = m_EndMedia;
    return S_OK;
}

HRESULT CRendererPosPassThru::ResetMediaTime() {
    CAutoLock lock(&m_PositionLock);
    m_StartMedia = 0;
    m_EndMedia = 0;
    m_bReset = TRUE;
    return S_OK;
}

// Puts the position at the end by registering the peer's stop position as both start and end: a
// stop of 90,000,000 is stored twice. Without a seekable peer the old times stay, and the result
// is still S_OK.
HRESULT CRendererPosPassThru::EOS() {
    LONGLONG stop = 0;
    IMediaSeeking* pMS = nullptr;
    if (SUCCEEDED(GetPeerSeeking(&pMS))) {
        // The lock is taken inside RegisterMediaTime and not held across the calls to the peer.
        if (SUCCEEDED(pMS->GetStopPosition(&stop))) RegisterMediaTime(stop, stop);
        pMS->Release();
    }
    return S_OK;
}

// The new object starts with a count of zero, so the query at the end gives the caller its first
// reference.
STDAPI CreatePosPassThru(LPUNKNOWN pAgg, BOOL bRenderer, IPin* pPin, IUnknown** ppPassThru) {
    *ppPassThru = nullptr;
    HRESULT hr = S_OK;
    CUnknown* p = bRenderer ? static_cast<CUnknown*>(new (std::nothrow) CRendererPosPassThru(
                                  TEXT("Renderer pass-through"), pAgg, &hr, pPin))
                            : new (std::nothrow)
                                  CPosPassThru(TEXT("Pass-through"), pAgg, &hr, pPin);
    if (!p) return E_OUTOFMEMORY;
    // The object is aggregated: its own IUnknown comes back through the non-delegating one.
    p->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppPassThru));
    return S_OK;
}
