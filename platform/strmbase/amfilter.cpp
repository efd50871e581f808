/*
 * Implements the base classes of a DirectShow filter: the filter's state changes, pins that
 * negotiate a connection, enumerators over pins and media types, and pooled media samples. An
 * output pin's Connect tries media types until both ends accept one, then settles on an allocator,
 * which both pins keep. Pausing a stopped filter makes its connected pins active, and an output
 * pin then commits its allocator; stopping decommits it and wakes threads waiting for a buffer.
 * Samples return to the allocator's free list when their last reference goes. Pins and filter
 * share the lock they are given, while each allocator has its own.
 */
#include "amfilter.h"

#include <string.h>

#include <new>

namespace {

// A memory allocator's pool starts where memory from the system does: on the allocation
// granularity, which covers every alignment a pin can ask for.
constexpr size_t kPoolAlignment = 65536;

// Gives a heap copy that the owner frees with delete[]. Null comes back both for a null name and
// when memory runs out, so holders of a name must accept null.
WCHAR* CopyName(LPCWSTR name) {
    if (!name) return nullptr;
    size_t n = 0;
    while (name[n]) ++n;
    auto* copy = new (std::nothrow) WCHAR[n + 1];
    if (copy) memcpy(copy, name, (n + 1) * sizeof(WCHAR));
    return copy;
}

// Copies at most size - 1 characters and always terminates: a size of 4 takes three characters and
// the null. A null input gives an empty string; size must be at least 1.
void CopyTruncated(WCHAR* out, size_t size, LPCWSTR in) {
    size_t n = 0;
    if (in)
        for (; in[n] && n + 1 < size; ++n) out[n] = in[n];
    out[n] = 0;
}

// Copies into COM task memory, which the caller frees with CoTaskMemFree. A null input gives an
// allocated empty string, not a null pointer.
HRESULT CoTaskString(LPCWSTR in, LPWSTR* out) {
    size_t n = 0;
    while (in && in[n]) ++n;
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((n + 1) * sizeof(WCHAR)));
    if (!*out) return E_OUTOFMEMORY;
    // The guard keeps a null input away from memcpy; n is zero in that case.
    if (n) memcpy(*out, in, n * sizeof(WCHAR));
    (*out)[n] = 0;
    return S_OK;
}

}  // namespace

// ---- CBaseFilter ----

CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid)
    : CUnknown(pName, pUnk), m_clsid(clsid), m_pLock(pLock) {}

// The HRESULT pointer is accepted but not written, so callers learn nothing from it.
CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT*)
    : CBaseFilter(pName, pUnk, pLock, clsid) {}

// Only the name and the clock are owned. The graph and sink pointers carry no reference, so they
// must not be released here.
CBaseFilter::~CBaseFilter() {
    delete[] m_pName;
    if (m_pClock) m_pClock->Release();
}

// Each cast selects the base whose vtable belongs to the interface asked for; an unlisted
// interface goes on to CUnknown.
STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IBaseFilter) return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    if (riid == IID_IMediaFilter) return GetInterface(static_cast<IMediaFilter*>(this), ppv);
    if (riid == IID_IPersist) return GetInterface(static_cast<IPersist*>(this), ppv);
    if (riid == IID_IAMovieSetup) return GetInterface(static_cast<IAMovieSetup*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* pClsID) {
    CheckPointer(pClsID, E_POINTER);
    *pClsID = m_clsid;
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE* State) {
    CheckPointer(State, E_POINTER);
    *State = m_State;
    return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* pClock) {
    CAutoLock lock(m_pLock);
    // The new clock is referenced before the old one is released, so setting the same clock again
    // cannot destroy it in between. Null is allowed and leaves the filter without a clock.
    if (pClock) pClock->AddRef();
    if (m_pClock) m_pClock->Release();
    m_pClock = pClock;
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** pClock) {
    CheckPointer(pClock, E_POINTER);
    CAutoLock lock(m_pLock);
    // The caller receives its own reference and must release it. With no clock set the result is
    // null and still S_OK.
    if (m_pClock) m_pClock->AddRef();
    *pClock = m_pClock;
    return S_OK;
}

// Makes each connected pin inactive and always ends in State_Stopped. A failing pin does not end
// the loop, so the others are still told; the first failure is what the caller gets.
STDMETHODIMP CBaseFilter::Stop() {
    CAutoLock lock(m_pLock);
    HRESULT hrFirst = S_OK;
    if (m_State != State_Stopped) {
        int cPins = GetPinCount();
        for (int c = 0; c < cPins; c++) {
            CBasePin* pPin = GetPin(c);
            if (pPin && pPin->IsConnected()) {
                HRESULT hr = StrmbaseGuard([&] { return pPin->Inactive(); });
                if (FAILED(hr) && SUCCEEDED(hrFirst)) hrFirst = hr;
            }
        }
    }
    m_State = State_Stopped;
    return hrFirst;
}

// Coming from the stopped state, makes each connected pin active before the state changes. Coming
// from the running state, only the state changes, because the pins are active already. The first
// pin that fails ends the call and leaves m_State at State_Stopped.
STDMETHODIMP CBaseFilter::Pause() {
    CAutoLock lock(m_pLock);
    if (m_State == State_Stopped) {
        int cPins = GetPinCount();
        for (int c = 0; c < cPins; c++) {
            CBasePin* pPin = GetPin(c);
            if (pPin && pPin->IsConnected()) {
                HRESULT hr = StrmbaseGuard([&] { return pPin->Active(); });
                if (FAILED(hr)) return hr;
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

// A stopped filter goes through Pause first, so pins are active before they are told to run. On a
// filter already running only the start time is updated.
STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME tStart) {
    CAutoLock lock(m_pLock);
    // Stored before any pin is started, so a pin that asks for StreamTime from its Run sees the
    // new base.
    m_tStart = tStart;
    if (m_State == State_Stopped) {
        // Pause takes the same lock again on this thread, which a critical section permits.
        HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    if (m_State != State_Running) {
        int cPins = GetPinCount();
        for (int c = 0; c < cPins; c++) {
            CBasePin* pPin = GetPin(c);
            if (pPin && pPin->IsConnected()) {
                HRESULT hr = StrmbaseGuard([&] { return pPin->Run(tStart); });
                if (FAILED(hr)) return hr;
            }
        }
    }
    m_State = State_Running;
    return S_OK;
}

// Stream time is clock time less the start time given to Run. In units of 100 ns, a start of
// 10,000,000 and a clock at 25,000,000 give 15,000,000, or 1.5 seconds.
HRESULT CBaseFilter::StreamTime(CRefTime& rtStream) {
    if (!m_pClock) return VFW_E_NO_CLOCK;
    REFERENCE_TIME now = 0;
    HRESULT hr = m_pClock->GetTime(&now);
    if (FAILED(hr)) return hr;
    rtStream = now - m_tStart;
    return S_OK;
}

// The enumerator takes its own reference on the filter, so it may outlive the caller's.
STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** ppEnum) {
    CheckPointer(ppEnum, E_POINTER);
    *ppEnum = new (std::nothrow) CEnumPins(this, nullptr);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

// Asks each pin for its identifier and compares the whole text, case included. A pin found is
// returned with a reference the caller releases; otherwise *ppPin is null.
STDMETHODIMP CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
    CheckPointer(ppPin, E_POINTER);
    CheckPointer(Id, E_POINTER);
    CAutoLock lock(m_pLock);
    for (int i = 0; i < GetPinCount(); i++) {
        CBasePin* pPin = GetPin(i);
        if (!pPin) continue;
        LPWSTR id = nullptr;
        if (FAILED(pPin->QueryId(&id))) continue;
        bool same = std::u16string_view(id) == std::u16string_view(Id);
        // QueryId allocates a new string on each pass, so it is freed before the result is acted
        // on.
        CoTaskMemFree(id);
        if (same) {
            *ppPin = pPin;
            pPin->AddRef();
            return S_OK;
        }
    }
    *ppPin = nullptr;
    return VFW_E_NOT_FOUND;
}

// The name is cut to fit the fixed array. A graph pointer that is not null carries a reference the
// caller must release.
STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
    CheckPointer(pInfo, E_POINTER);
    CopyTruncated(pInfo->achName, MAX_FILTER_NAME, m_pName);
    pInfo->pGraph = m_pGraph;
    if (m_pGraph) m_pGraph->AddRef();
    return S_OK;
}

// Called with a graph when the filter is added and with null when it is removed. Null clears the
// sink as well, after which NotifyEvent reports nothing.
STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
    CAutoLock lock(m_pLock);
    // The graph holds the filter; the filter keeps weak pointers to the graph and its sink.
    m_pGraph = pGraph;
    m_pSink = nullptr;
    // QueryInterface adds a reference that is dropped at once. Keeping it would make graph and
    // filter hold each other, and neither would ever be freed.
    if (m_pGraph && SUCCEEDED(m_pGraph->QueryInterface(IID_IMediaEventSink,
                                                       reinterpret_cast<void**>(&m_pSink))))
        m_pSink->Release();
    delete[] m_pName;
    m_pName = CopyName(pName);
    return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR*) {
    return E_NOTIMPL;
}

// Passes an event to the graph's sink, or returns E_NOTIMPL when there is none. For EC_COMPLETE
// the second parameter is replaced by this filter, so the sink knows who finished, whatever the
// caller passed.
HRESULT CBaseFilter::NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
    IMediaEventSink* pSink = m_pSink;
    if (!pSink) return E_NOTIMPL;
    if (EventCode == EC_COMPLETE)
        EventParam2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return pSink->Notify(EventCode, EventParam1, EventParam2);
}

// Leaves the work to the graph and ignores the proposed type. Without a graph nobody can do it,
// hence E_NOINTERFACE.
HRESULT CBaseFilter::ReconnectPin(IPin* pPin, const AM_MEDIA_TYPE*) {
    CAutoLock lock(m_pLock);
    if (!m_pGraph) return E_NOINTERFACE;
    return m_pGraph->Reconnect(pPin);
}

// ---- CBasePin ----

CBasePin::CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT*,
                   LPCWSTR pName, PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr),
      m_pName(CopyName(pName)),
      m_dir(dir),
      m_pLock(pLock),
      m_pFilter(pFilter) {}

// The peer is held by a counted reference while connected. The filter is not released here, as the
// constructor took no reference on it.
CBasePin::~CBasePin() {
    delete[] m_pName;
    if (m_Connected) m_Connected->Release();
}

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IPin) return GetInterface(static_cast<IPin*>(this), ppv);
    if (riid == IID_IQualityControl) return GetInterface(static_cast<IQualityControl*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// A pin lives as long as its filter: its references count on the filter.
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef() {
    return m_pFilter->AddRef();
}
// The pin is not deleted by its own count; whoever owns the pins must delete them with the filter.
STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease() {
    return m_pFilter->Release();
}

// Starts a connection from this side. The pin must be unconnected, and the filter stopped unless
// the pin allows reconnecting while active; choosing the type and calling the other pin are left
// to AgreeMediaType.
STDMETHODIMP CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
    CheckPointer(pReceivePin, E_POINTER);
    CAutoLock lock(m_pLock);
    if (m_Connected) return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
    CMediaType type;
    if (pmt) type = *pmt;
    HRESULT hr = AgreeMediaType(pReceivePin, pmt ? &type : nullptr);
    if (FAILED(hr)) return hr;
    return S_OK;
}

// Tries one exact type from start to end: direction and interfaces, our type check, our own state,
// the peer's ReceiveConnection, then CompleteConnect. Every failure undoes the steps taken, so the
// caller can go straight on with another type.
HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt) {
    CAutoLock lock(m_pLock);
    HRESULT hr = StrmbaseGuard([&] { return CheckConnect(pReceivePin); });
    if (FAILED(hr)) {
        // CheckConnect may already have taken resources, such as an output pin's IMemInputPin,
        // which BreakConnect gives back.
        StrmbaseGuard([&] { return BreakConnect(); });
        return hr;
    }
    hr = StrmbaseGuard([&] { return CheckMediaType(pmt); });
    if (hr == S_OK) {
        // Set before SetMediaType and the peer's call, so overridden code and the peer already
        // find this pin connected.
        m_Connected = pReceivePin;
        m_Connected->AddRef();
        hr = StrmbaseGuard([&] { return SetMediaType(pmt); });
        if (SUCCEEDED(hr)) {
            hr = pReceivePin->ReceiveConnection(static_cast<IPin*>(this), pmt);
            if (SUCCEEDED(hr)) {
                hr = StrmbaseGuard([&] { return CompleteConnect(pReceivePin); });
                if (SUCCEEDED(hr)) return hr;
                // The peer accepted before our CompleteConnect failed, so it has to be told to let
                // go, or it would stay connected alone.
                pReceivePin->Disconnect();
            }
        }
    } else if (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) {
        // A refusal such as S_FALSE is a success code, so it is turned into a real failure.
        // General errors are folded into the same code, which AgreeMediaType takes as a reason to
        // try further types.
        hr = VFW_E_TYPE_NOT_ACCEPTED;
    }
    // Still null when our own type check refused, since the peer is recorded only after that
    // check.
    if (m_Connected) {
        m_Connected->Release();
        m_Connected = nullptr;
    }
    StrmbaseGuard([&] { return BreakConnect(); });
    return hr;
}

// Runs through one enumerator and returns at the first type that connects. When the types run out
// it returns the first failure it kept, or VFW_E_NO_ACCEPTABLE_TYPES if it kept none.
HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum) {
    HRESULT hr = pEnum->Reset();
    if (FAILED(hr)) return hr;
    HRESULT hrFailure = S_OK;
    for (;;) {
        AM_MEDIA_TYPE* pMediaType = nullptr;
        ULONG ulMediaCount = 0;
        hr = pEnum->Next(1, &pMediaType, &ulMediaCount);
        // Everything but S_OK ends the search, so an enumerator that falls out of step is treated
        // like one that has run out.
        if (hr != S_OK) {
            if (hrFailure == S_OK) hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
            return hrFailure;
        }
        CMediaType candidate(*pMediaType);
        // The candidate has its own copy, so the enumerator's type can be freed before the attempt
        // and no path below has to do it.
        DeleteMediaType(pMediaType);
        // A partial type acts as a filter: a candidate that differs from it is skipped without
        // troubling the other pin.
        if (pmt && !candidate.MatchesPartial(pmt)) {
            hr = VFW_E_NO_ACCEPTABLE_TYPES;
        } else {
            hr = AttemptConnection(pReceivePin, &candidate);
            if (SUCCEEDED(hr)) return hr;
        }
        // Remember the most telling failure: anything but "no acceptable types".
        if (FAILED(hr) && hr != E_FAIL && hr != E_INVALIDARG && hr != VFW_E_TYPE_NOT_ACCEPTED &&
            hrFailure == S_OK)
            hrFailure = hr;
    }
}

HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt) {
    // A complete proposed type is tried on its own.
    if (pmt && !pmt->IsPartiallySpecified()) return AttemptConnection(pReceivePin, pmt);
    HRESULT hrFailure = VFW_E_NO_ACCEPTABLE_TYPES;
    // The receiving pin's types first, then our own (or the other way round when asked).
    for (int i = 0; i < 2; i++) {
        // With m_bTryMyTypesFirst false, pass 0 gives true (the receiver's types) and pass 1 false
        // (ours); with it true the order is reversed.
        bool receiver = (i == 0) != m_bTryMyTypesFirst;
        IEnumMediaTypes* pEnum = nullptr;
        HRESULT hr = receiver ? pReceivePin->EnumMediaTypes(&pEnum) : EnumMediaTypes(&pEnum);
        if (SUCCEEDED(hr) && pEnum) {
            hr = TryMediaTypes(pReceivePin, pmt, pEnum);
            pEnum->Release();
            if (SUCCEEDED(hr)) return S_OK;
            // The common refusals say little, so they do not replace hrFailure. A more specific
            // error from the second pass replaces one from the first.
            if (hr != E_FAIL && hr != E_INVALIDARG && hr != VFW_E_TYPE_NOT_ACCEPTED &&
                hr != VFW_E_NO_ACCEPTABLE_TYPES)
                hrFailure = hr;
        }
    }
    return hrFailure;
}

// The receiving half of AttemptConnection, called by the connecting pin with one full type. It
// makes the same checks but calls nothing back on the connector to connect it, and it drops all
// its own state on failure.
STDMETHODIMP CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
    CheckPointer(pConnector, E_POINTER);
    CheckPointer(pmt, E_POINTER);
    CAutoLock lock(m_pLock);
    if (m_Connected) return VFW_E_ALREADY_CONNECTED;
    if (!IsStopped() && !m_bCanReconnectWhenActive) return VFW_E_NOT_STOPPED;
    HRESULT hr = StrmbaseGuard([&] { return CheckConnect(pConnector); });
    if (FAILED(hr)) {
        StrmbaseGuard([&] { return BreakConnect(); });
        return hr;
    }
    CMediaType type(*pmt);
    hr = StrmbaseGuard([&] { return CheckMediaType(&type); });
    if (hr != S_OK) {
        StrmbaseGuard([&] { return BreakConnect(); });
        // Reports a plain refusal in the same form as AttemptConnection, so the connecting pin
        // goes on to its next type.
        return (SUCCEEDED(hr) || hr == E_FAIL || hr == E_INVALIDARG) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }
    // Recorded before SetMediaType and CompleteConnect, which may look at the connection; the code
    // after them takes it back if either fails.
    m_Connected = pConnector;
    m_Connected->AddRef();
    hr = StrmbaseGuard([&] { return SetMediaType(&type); });
    if (SUCCEEDED(hr)) {
        hr = StrmbaseGuard([&] { return CompleteConnect(pConnector); });
        if (SUCCEEDED(hr)) return S_OK;
    }
    m_Connected->Release();
    m_Connected = nullptr;
    StrmbaseGuard([&] { return BreakConnect(); });
    return hr;
}

// Breaks only this end; the peer must be disconnected separately. Returns S_FALSE when there was
// no connection. If BreakConnect fails, the connection is left in place.
HRESULT CBasePin::DisconnectInternal() {
    CAutoLock lock(m_pLock);
    if (!m_Connected) return S_FALSE;
    HRESULT hr = StrmbaseGuard([&] { return BreakConnect(); });
    if (FAILED(hr)) return hr;
    m_Connected->Release();
    m_Connected = nullptr;
    return S_OK;
}

// Adds the condition that the filter is stopped. DisconnectInternal takes the same lock again,
// which is allowed on one thread.
STDMETHODIMP CBasePin::Disconnect() {
    CAutoLock lock(m_pLock);
    if (!IsStopped()) return VFW_E_NOT_STOPPED;
    return DisconnectInternal();
}

// The output is written before the test, so an unconnected pin yields null together with
// VFW_E_NOT_CONNECTED. On success the caller releases the peer.
STDMETHODIMP CBasePin::ConnectedTo(IPin** pPin) {
    CheckPointer(pPin, E_POINTER);
    *pPin = m_Connected;
    if (!m_Connected) return VFW_E_NOT_CONNECTED;
    m_Connected->AddRef();
    return S_OK;
}

// The caller gets a copy and frees its format block. Unconnected, the structure is zeroed, so
// freeing it afterwards finds no pointers.
STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
    CheckPointer(pmt, E_POINTER);
    CAutoLock lock(m_pLock);
    if (IsConnected()) return CopyMediaType(pmt, &m_mt);
    memset(pmt, 0, sizeof *pmt);
    return VFW_E_NOT_CONNECTED;
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* pInfo) {
    CheckPointer(pInfo, E_POINTER);
    pInfo->pFilter = m_pFilter;
    // The filter pointer goes out with a reference that the caller must release.
    if (m_pFilter) m_pFilter->AddRef();
    CopyTruncated(pInfo->achName, MAX_PIN_NAME, m_pName);
    pInfo->dir = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* pPinDir) {
    CheckPointer(pPinDir, E_POINTER);
    *pPinDir = m_dir;
    return S_OK;
}

// The pin's name serves as its identifier, the text CBaseFilter::FindPin compares. Names must
// therefore differ within a filter, or only the first match is found.
STDMETHODIMP CBasePin::QueryId(LPWSTR* Id) {
    CheckPointer(Id, E_POINTER);
    return CoTaskString(m_pName, Id);
}

// Folds S_FALSE and every failure of CheckMediaType into S_FALSE, so callers have a plain yes or
// no.
STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
    CheckPointer(pmt, E_POINTER);
    CMediaType type(*pmt);
    HRESULT hr = StrmbaseGuard([&] { return CheckMediaType(&type); });
    return SUCCEEDED(hr) && hr != S_FALSE ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
    CheckPointer(ppEnum, E_POINTER);
    *ppEnum = new (std::nothrow) CEnumMediaTypes(this, nullptr);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

// The base pin offers no types: the enumerator stops at anything but S_OK, so it appears empty
// until a derived pin overrides this.
HRESULT CBasePin::GetMediaType(int, CMediaType*) {
    return E_UNEXPECTED;
}

// Keeps its own copy of the type, which ConnectionMediaType hands out later.
HRESULT CBasePin::SetMediaType(const CMediaType* pmt) {
    return m_mt.Set(*pmt);
}

// Two pins connect only when one is an input and the other an output, so an equal direction is
// refused.
HRESULT CBasePin::CheckConnect(IPin* pPin) {
    PIN_DIRECTION pd;
    HRESULT hr = pPin->QueryDirection(&pd);
    if (FAILED(hr)) return hr;
    return pd == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin**, ULONG*) {
    return E_NOTIMPL;
}

STDMETHODIMP CBasePin::EndOfStream() {
    return S_OK;
}

// Only records the segment. An output pin passes it downstream through DeliverNewSegment.
STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    m_tStart = tStart;
    m_tStop = tStop;
    m_dRate = dRate;
    return S_OK;
}

STDMETHODIMP CBasePin::Notify(IBaseFilter*, Quality) {
    return E_NOTIMPL;
}

STDMETHODIMP CBasePin::SetSink(IQualityControl* piqc) {
    CAutoLock lock(m_pLock);
    // No reference is taken, so the sink must outlive its use here or be cleared with null.
    m_pQSink = piqc;
    return S_OK;
}

// ---- CEnumPins ----

CEnumPins::CEnumPins(CBaseFilter* pFilter, CEnumPins* pEnumPins)
    : m_PinCount(pFilter->GetPinCount()), m_pFilter(pFilter), m_Version(pFilter->GetPinVersion()) {
    m_pFilter->AddRef();
    // A clone takes over the position, count and version of its source instead of the filter's
    // present values, so it continues from the same place.
    if (pEnumPins) {
        m_Position = pEnumPins->m_Position;
        m_PinCount = pEnumPins->m_PinCount;
        m_Version = pEnumPins->m_Version;
    }
}

CEnumPins::~CEnumPins() {
    m_pFilter->Release();
}

STDMETHODIMP CEnumPins::QueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (riid == IID_IEnumPins || riid == IID_IUnknown)
        return GetInterface(static_cast<IEnumPins*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumPins::AddRef() {
    return ULONG(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CEnumPins::Release() {
    LONG n = InterlockedDecrement(&m_cRef);
    if (n == 0) delete this;
    return ULONG(n);
}

// Hands out up to cPins pins, each with a reference for the caller. S_FALSE means fewer than
// asked: with three pins and the position at 2, Next(2) gives one pin, sets *pcFetched to 1 and
// returns S_FALSE.
STDMETHODIMP CEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) {
    CheckPointer(ppPins, E_POINTER);
    // The count may be left out only when at most one pin is asked for, where the return code
    // alone tells whether it came.
    if (pcFetched)
        *pcFetched = 0;
    else if (cPins > 1)
        return E_INVALIDARG;
    // If the filter's pin version has moved on, the recorded count and position mean nothing.
    // Reset brings them up to date.
    if (AreWeOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG fetched = 0;
    while (fetched < cPins && m_Position < m_PinCount) {
        CBasePin* pPin = m_pFilter->GetPin(m_Position++);
        if (!pPin) break;
        ppPins[fetched] = pPin;
        pPin->AddRef();
        fetched++;
    }
    if (pcFetched) *pcFetched = fetched;
    return fetched == cPins ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG cPins) {
    if (AreWeOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG left = ULONG(m_PinCount - m_Position);
    // All or nothing: with three pins and the position at 2, Skip(2) finds one left, returns
    // S_FALSE and does not move.
    if (cPins > left) return S_FALSE;
    m_Position += int(cPins);
    return S_OK;
}

// The way out of VFW_E_ENUM_OUT_OF_SYNC: count and version are read anew and the walk starts over.
STDMETHODIMP CEnumPins::Reset() {
    m_PinCount = m_pFilter->GetPinCount();
    m_Position = 0;
    m_Version = m_pFilter->GetPinVersion();
    return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** ppEnum) {
    CheckPointer(ppEnum, E_POINTER);
    if (AreWeOutOfSync()) {
        *ppEnum = nullptr;
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    *ppEnum = new (std::nothrow) CEnumPins(m_pFilter, this);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

// ---- CEnumMediaTypes ----

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pPin, CEnumMediaTypes* pEnum)
    : m_pPin(pPin), m_Version(pPin->GetMediaTypeVersion()) {
    // Counts on the pin's filter, so the filter and its pins stay alive as long as the enumerator
    // does.
    m_pPin->AddRef();
    if (pEnum) {
        m_Position = pEnum->m_Position;
        m_Version = pEnum->m_Version;
    }
}

CEnumMediaTypes::~CEnumMediaTypes() {
    m_pPin->Release();
}

STDMETHODIMP CEnumMediaTypes::QueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (riid == IID_IEnumMediaTypes || riid == IID_IUnknown)
        return GetInterface(static_cast<IEnumMediaTypes*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CEnumMediaTypes::AddRef() {
    return ULONG(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CEnumMediaTypes::Release() {
    LONG n = InterlockedDecrement(&m_cRef);
    if (n == 0) delete this;
    return ULONG(n);
}

// Asks the pin for types by index until it answers something other than S_OK; the number of types
// is never known beforehand. Each result is a separate copy that the caller frees with
// DeleteMediaType.
STDMETHODIMP CEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes,
                                   ULONG* pcFetched) {
    CheckPointer(ppMediaTypes, E_POINTER);
    if (pcFetched)
        *pcFetched = 0;
    else if (cMediaTypes > 1)
        return E_INVALIDARG;
    if (AreWeOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG fetched = 0;
    while (fetched < cMediaTypes) {
        CMediaType cmt;
        HRESULT hr = StrmbaseGuard([&] { return m_pPin->GetMediaType(m_Position, &cmt); });
        if (hr != S_OK) break;
        m_Position++;
        AM_MEDIA_TYPE* copy = CreateMediaType(&cmt);
        if (!copy) break;
        ppMediaTypes[fetched++] = copy;
    }
    if (pcFetched) *pcFetched = fetched;
    return fetched == cMediaTypes ? S_OK : S_FALSE;
}

// Has to probe each index, as there is no count. Unlike CEnumPins::Skip it moves as far as it can:
// with three types, Skip(5) from the start returns S_FALSE at position 3.
STDMETHODIMP CEnumMediaTypes::Skip(ULONG cMediaTypes) {
    if (AreWeOutOfSync()) return VFW_E_ENUM_OUT_OF_SYNC;
    while (cMediaTypes) {
        CMediaType cmt;
        if (m_pPin->GetMediaType(m_Position, &cmt) != S_OK) return S_FALSE;
        m_Position++;
        cMediaTypes--;
    }
    return S_OK;
}

// Takes the pin's current type version, which lets an enumerator that fell out of step be used
// again.
STDMETHODIMP CEnumMediaTypes::Reset() {
    m_Position = 0;
    m_Version = m_pPin->GetMediaTypeVersion();
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum) {
    CheckPointer(ppEnum, E_POINTER);
    if (AreWeOutOfSync()) {
        *ppEnum = nullptr;
        return VFW_E_ENUM_OUT_OF_SYNC;
    }
    *ppEnum = new (std::nothrow) CEnumMediaTypes(m_pPin, this);
    return *ppEnum ? S_OK : E_OUTOFMEMORY;
}

// ---- CBaseOutputPin ----

CBaseOutputPin::CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock,
                               HRESULT* phr, LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_OUTPUT) {}

// Runs once the peer has accepted the type. m_pInputPin was set by CheckConnect, and a failure
// here makes AttemptConnection undo the connection.
HRESULT CBaseOutputPin::CompleteConnect(IPin*) {
    return DecideAllocator(m_pInputPin, &m_pAllocator);
}

// Offers two allocators in turn. Each must pass DecideBufferSize and then be accepted by the input
// pin through NotifyAllocator. On success *ppAlloc holds a reference; on failure it is null and
// the error is from the second attempt.
HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
    *ppAlloc = nullptr;
    ALLOCATOR_PROPERTIES prop{};
    // The result is ignored because input pins may not implement this; prop then stays zeroed,
    // meaning no wishes.
    pPin->GetAllocatorRequirements(&prop);
    // Zero means no alignment was asked for, but allocators refuse to commit with an alignment
    // below 1.
    if (prop.cbAlign == 0) prop.cbAlign = 1;
    // The downstream pin's allocator first, then our own.
    HRESULT hr = pPin->GetAllocator(ppAlloc);
    if (SUCCEEDED(hr)) {
        hr = DecideBufferSize(*ppAlloc, &prop);
        if (SUCCEEDED(hr)) {
            hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
            if (SUCCEEDED(hr)) return S_OK;
        }
    }
    // The first allocator was rejected somewhere, so its reference must go before the pointer is
    // reused for our own.
    if (*ppAlloc) {
        (*ppAlloc)->Release();
        *ppAlloc = nullptr;
    }
    hr = InitAllocator(ppAlloc);
    if (SUCCEEDED(hr)) {
        hr = DecideBufferSize(*ppAlloc, &prop);
        if (SUCCEEDED(hr)) {
            hr = pPin->NotifyAllocator(*ppAlloc, FALSE);
            if (SUCCEEDED(hr)) return S_OK;
        }
    }
    if (*ppAlloc) {
        (*ppAlloc)->Release();
        *ppAlloc = nullptr;
    }
    return hr;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAlloc) {
    HRESULT hr = S_OK;
    auto* pAlloc = new (std::nothrow) CMemAllocator(TEXT("Output allocator"), nullptr, &hr);
    if (!pAlloc) return E_OUTOFMEMORY;
    if (FAILED(hr)) {
        delete pAlloc;
        return hr;
    }
    // This query creates the first reference, which the caller owns. The non-delegating form is
    // used because no outer object is given.
    return pAlloc->NonDelegatingQueryInterface(IID_IMemAllocator,
                                               reinterpret_cast<void**>(ppAlloc));
}

// Waits for a free buffer unless dwFlags says otherwise. Stopping the filter decommits the
// allocator, which ends the wait with an error.
HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                          REFERENCE_TIME* pEndTime, DWORD dwFlags) {
    if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

// Calls the input pin directly on this thread, so the downstream filter's work is done before this
// returns unless it queues the sample.
HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample) {
    if (!m_pInputPin) return VFW_E_NOT_CONNECTED;
    return m_pInputPin->Receive(pSample);
}

// A successful check keeps a reference in m_pInputPin. It must be paired with BreakConnect before
// the next check, which would otherwise overwrite the pointer; AttemptConnection does this after
// each failure.
HRESULT CBaseOutputPin::CheckConnect(IPin* pPin) {
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr)) return hr;
    hr = pPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
    return FAILED(hr) ? hr : S_OK;
}

// Gives back what CheckConnect and CompleteConnect took, whichever of them ran. After a failed
// check both pointers can be null, and the call then does nothing.
HRESULT CBaseOutputPin::BreakConnect() {
    if (m_pAllocator) {
        HRESULT hr = m_pAllocator->Decommit();
        if (FAILED(hr)) return hr;
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    if (m_pInputPin) {
        m_pInputPin->Release();
        m_pInputPin = nullptr;
    }
    return S_OK;
}

// Committing makes GetDeliveryBuffer usable. An active pin without an allocator would have nothing
// to send, so the filter's Pause fails instead.
HRESULT CBaseOutputPin::Active() {
    if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Commit();
}

// Decommitting releases a streaming thread that is blocked in GetDeliveryBuffer, so it can notice
// the stop.
HRESULT CBaseOutputPin::Inactive() {
    m_bRunTimeError = false;
    if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Decommit();
}

// Stream events travel from output to input, so receiving one on an output pin is an error; the
// flush calls below follow the same rule.
STDMETHODIMP CBaseOutputPin::EndOfStream() {
    return E_UNEXPECTED;
}
STDMETHODIMP CBaseOutputPin::BeginFlush() {
    return E_UNEXPECTED;
}
STDMETHODIMP CBaseOutputPin::EndFlush() {
    return E_UNEXPECTED;
}

// Goes to the peer's IPin, not its IMemInputPin, since stream control calls belong to the pin
// interface.
HRESULT CBaseOutputPin::DeliverEndOfStream() {
    if (!m_Connected) return VFW_E_NOT_CONNECTED;
    return m_Connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
    if (!m_Connected) return VFW_E_NOT_CONNECTED;
    return m_Connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
    if (!m_Connected) return VFW_E_NOT_CONNECTED;
    return m_Connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                          double dRate) {
    if (!m_Connected) return VFW_E_NOT_CONNECTED;
    return m_Connected->NewSegment(tStart, tStop, dRate);
}

// ---- CBaseInputPin ----

CBaseInputPin::CBaseInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock,
                             HRESULT* phr, LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_INPUT) {}

// Covers an allocator made by GetAllocator for a connection that was never completed or broken.
CBaseInputPin::~CBaseInputPin() {
    if (m_pAllocator) m_pAllocator->Release();
}

STDMETHODIMP CBaseInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

// Makes a default allocator on first request and keeps it, so repeated calls return the same one.
// The output pin may still choose another and announce it through NotifyAllocator.
STDMETHODIMP CBaseInputPin::GetAllocator(IMemAllocator** ppAllocator) {
    CheckPointer(ppAllocator, E_POINTER);
    CAutoLock lock(m_pLock);
    if (!m_pAllocator) {
        HRESULT hr = S_OK;
        auto* pAlloc = new (std::nothrow) CMemAllocator(TEXT("Input allocator"), nullptr, &hr);
        if (!pAlloc) return E_OUTOFMEMORY;
        if (FAILED(hr)) {
            delete pAlloc;
            return hr;
        }
        pAlloc->NonDelegatingQueryInterface(IID_IMemAllocator,
                                            reinterpret_cast<void**>(&m_pAllocator));
    }
    // The pin keeps one reference of its own; this second one belongs to the caller.
    m_pAllocator->AddRef();
    *ppAllocator = m_pAllocator;
    return S_OK;
}

// Replaces the kept allocator by the one the output pin decided on, which is often the very one
// GetAllocator gave out.
STDMETHODIMP CBaseInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) {
    CheckPointer(pAllocator, E_POINTER);
    CAutoLock lock(m_pLock);
    IMemAllocator* old = m_pAllocator;
    // Referenced before the old one is released, since both can be the same object with its count
    // at one.
    pAllocator->AddRef();
    m_pAllocator = pAllocator;
    if (old) old->Release();
    m_bReadOnly = BYTE(bReadOnly ? TRUE : FALSE);
    return S_OK;
}

// Dropping the allocator means the next connection starts negotiation afresh. If decommitting
// fails, it is kept.
HRESULT CBaseInputPin::BreakConnect() {
    if (m_pAllocator) {
        HRESULT hr = m_pAllocator->Decommit();
        if (FAILED(hr)) return hr;
        m_pAllocator->Release();
        m_pAllocator = nullptr;
    }
    return S_OK;
}

// Tells whether a sample may be taken now. S_FALSE during a flush is a success code, so callers
// must compare with S_OK and not use SUCCEEDED.
HRESULT CBaseInputPin::CheckStreaming() {
    if (IsStopped()) return VFW_E_WRONG_STATE;
    if (m_bFlushing) return S_FALSE;
    if (m_bRunTimeError) return VFW_E_RUNTIME_ERROR;
    return S_OK;
}

// Does only the state check. A derived pin calls this first and handles the sample when the answer
// is S_OK.
STDMETHODIMP CBaseInputPin::Receive(IMediaSample* pSample) {
    CheckPointer(pSample, E_POINTER);
    return CheckStreaming();
}

// Stops at the first sample not answered with S_OK and returns that code; *nSamplesProcessed
// counts only the accepted ones. If the third of five is refused the count is 2. No samples at all
// gives S_OK.
STDMETHODIMP CBaseInputPin::ReceiveMultiple(IMediaSample** pSamples, long nSamples,
                                            long* nSamplesProcessed) {
    CheckPointer(pSamples, E_POINTER);
    CheckPointer(nSamplesProcessed, E_POINTER);
    HRESULT hr = S_OK;
    *nSamplesProcessed = 0;
    while (nSamples-- > 0) {
        hr = Receive(pSamples[*nSamplesProcessed]);
        if (hr != S_OK) break;
        (*nSamplesProcessed)++;
    }
    return hr;
}

STDMETHODIMP CBaseInputPin::ReceiveCanBlock() {
    // Blocks when some connected output pin downstream of this filter can block.
    int cPins = m_pFilter->GetPinCount();
    int cOutputPins = 0;
    for (int c = 0; c < cPins; c++) {
        CBasePin* pPin = m_pFilter->GetPin(c);
        if (!pPin) continue;
        PIN_DIRECTION pd;
        if (FAILED(pPin->QueryDirection(&pd))) continue;
        if (pd != PINDIR_OUTPUT) continue;
        IPin* pConnected = nullptr;
        // An unconnected output pin returns an error here and is left out of the count.
        if (SUCCEEDED(pPin->ConnectedTo(&pConnected))) {
            cOutputPins++;
            IMemInputPin* pInputPin = nullptr;
            HRESULT hr =
                pConnected->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&pInputPin));
            pConnected->Release();
            if (SUCCEEDED(hr)) {
                hr = pInputPin->ReceiveCanBlock();
                pInputPin->Release();
                // One answer other than S_FALSE settles the matter. A peer without IMemInputPin
                // cannot be asked, so it counts as blocking too.
                if (hr != S_FALSE) return S_OK;
            } else {
                return S_OK;
            }
        }
    }
    // S_FALSE needs at least one connected output and a promise from every one of them. With none,
    // the filter consumes the data itself and is assumed to block.
    return cOutputPins == 0 ? S_OK : S_FALSE;
}

STDMETHODIMP CBaseInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) {
    return E_NOTIMPL;
}

// From here CheckStreaming answers S_FALSE, so samples are turned away until EndFlush.
STDMETHODIMP CBaseInputPin::BeginFlush() {
    CAutoLock lock(m_pLock);
    m_bFlushing = TRUE;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::EndFlush() {
    CAutoLock lock(m_pLock);
    m_bFlushing = FALSE;
    // A flush starts the stream afresh, so an earlier runtime error no longer refuses samples.
    m_bRunTimeError = false;
    return S_OK;
}

STDMETHODIMP CBaseInputPin::Notify(IBaseFilter*, Quality) {
    return S_OK;
}

// Sends a quality message to the sink set by SetSink; VFW_E_NOT_FOUND tells the caller to pass it
// on some other way.
HRESULT CBaseInputPin::PassNotify(Quality& q) {
    if (m_pQSink) return m_pQSink->Notify(m_pFilter, q);
    return VFW_E_NOT_FOUND;
}

// Clears the error and flush marks so the next run starts with neither, then decommits the
// allocator.
HRESULT CBaseInputPin::Inactive() {
    m_bRunTimeError = false;
    if (!m_pAllocator) return VFW_E_NO_ALLOCATOR;
    m_bFlushing = FALSE;
    return m_pAllocator->Decommit();
}

// ---- CMediaSample ----

CMediaSample::CMediaSample(LPCTSTR, CBaseAllocator* pAllocator, HRESULT*, LPBYTE pBuffer,
                           LONG length)
    : m_pBuffer(pBuffer), m_cbBuffer(length), m_pAllocator(pAllocator) {}

CMediaSample::~CMediaSample() {
    if (m_pMediaType) DeleteMediaType(m_pMediaType);
}

// A sample has no outer object and counts its own references, so unlike the pins it answers
// IUnknown itself.
STDMETHODIMP CMediaSample::QueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (riid == IID_IMediaSample || riid == IID_IUnknown)
        return GetInterface(static_cast<IMediaSample*>(this), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMediaSample::AddRef() {
    return ULONG(InterlockedIncrement(&m_cRef));
}

// The last release returns the sample to its allocator instead of deleting it. Clearing the flags
// is enough to void the times, because the getters test the flags first. The count is returned
// from a local variable, as the sample may be gone after ReleaseBuffer.
STDMETHODIMP_(ULONG) CMediaSample::Release() {
    LONG n = InterlockedDecrement(&m_cRef);
    if (n == 0) {
        // Back to the allocator's free list, with no properties left over.
        if (m_dwFlags & Sample_TypeChanged) SetMediaType(nullptr);
        m_dwFlags = 0;
        m_dwTypeSpecificFlags = 0;
        m_dwStreamId = 0;
        m_pAllocator->ReleaseBuffer(this);
    }
    return ULONG(n);
}

// Points the sample at other memory without owning it. The whole new length counts as valid data
// until SetActualDataLength says less.
HRESULT CMediaSample::SetPointer(BYTE* ptr, LONG cBytes) {
    if (cBytes < 0) return VFW_E_BUFFER_OVERFLOW;
    m_pBuffer = ptr;
    m_cbBuffer = cBytes;
    m_lActual = cBytes;
    return S_OK;
}

STDMETHODIMP CMediaSample::GetPointer(BYTE** ppBuffer) {
    CheckPointer(ppBuffer, E_POINTER);
    *ppBuffer = m_pBuffer;
    return S_OK;
}

STDMETHODIMP_(long) CMediaSample::GetSize() {
    return m_cbBuffer;
}

// With both times set it returns them. With only a start of 500 it returns 500 and 501 and
// VFW_S_NO_STOP_TIME, so the span is never empty. With neither, nothing is written.
STDMETHODIMP CMediaSample::GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
    if (!(m_dwFlags & Sample_StopValid)) {
        if (!(m_dwFlags & Sample_TimeValid)) return VFW_E_SAMPLE_TIME_NOT_SET;
        *pTimeStart = m_Start;
        *pTimeEnd = m_Start + 1;
        return VFW_S_NO_STOP_TIME;
    }
    *pTimeStart = m_Start;
    *pTimeEnd = m_End;
    return S_OK;
}

// A null start clears both times, and a null stop keeps only the start. The old stop must be
// marked invalid then, or GetTime would pair it with the new start.
STDMETHODIMP CMediaSample::SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) {
    if (!pTimeStart) {
        m_dwFlags &= ~DWORD(Sample_TimeValid | Sample_StopValid);
    } else if (!pTimeEnd) {
        m_Start = *pTimeStart;
        m_dwFlags |= Sample_TimeValid;
        m_dwFlags &= ~DWORD(Sample_StopValid);
    } else {
        m_Start = *pTimeStart;
        m_End = *pTimeEnd;
        m_dwFlags |= Sample_TimeValid | Sample_StopValid;
    }
    return S_OK;
}

STDMETHODIMP CMediaSample::IsSyncPoint() {
    return (m_dwFlags & Sample_SyncPoint) ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetSyncPoint(BOOL b) {
    if (b)
        m_dwFlags |= Sample_SyncPoint;
    else
        m_dwFlags &= ~DWORD(Sample_SyncPoint);
    return S_OK;
}

STDMETHODIMP CMediaSample::IsPreroll() {
    return (m_dwFlags & Sample_Preroll) ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetPreroll(BOOL b) {
    if (b)
        m_dwFlags |= Sample_Preroll;
    else
        m_dwFlags &= ~DWORD(Sample_Preroll);
    return S_OK;
}

STDMETHODIMP_(long) CMediaSample::GetActualDataLength() {
    return m_lActual;
}

// Accepts 0 up to the buffer size; outside that range the old length stays.
STDMETHODIMP CMediaSample::SetActualDataLength(long lActual) {
    if (lActual < 0 || lActual > m_cbBuffer) return VFW_E_BUFFER_OVERFLOW;
    m_lActual = LONG(lActual);
    return S_OK;
}

// S_FALSE with null means that the type is the same as before. Otherwise the caller receives a
// copy to free with DeleteMediaType.
STDMETHODIMP CMediaSample::GetMediaType(AM_MEDIA_TYPE** ppMediaType) {
    CheckPointer(ppMediaType, E_POINTER);
    if (!(m_dwFlags & Sample_TypeChanged)) {
        *ppMediaType = nullptr;
        return S_FALSE;
    }
    *ppMediaType = CreateMediaType(m_pMediaType);
    return *ppMediaType ? S_OK : E_OUTOFMEMORY;
}

// Frees the previous type first, then stores a copy of the new one. The flag is set only while a
// copy exists, which GetMediaType relies on.
STDMETHODIMP CMediaSample::SetMediaType(AM_MEDIA_TYPE* pMediaType) {
    if (m_pMediaType) {
        DeleteMediaType(m_pMediaType);
        m_pMediaType = nullptr;
    }
    if (!pMediaType) {
        m_dwFlags &= ~DWORD(Sample_TypeChanged);
        return S_OK;
    }
    m_pMediaType = CreateMediaType(pMediaType);
    if (!m_pMediaType) {
        m_dwFlags &= ~DWORD(Sample_TypeChanged);
        return E_OUTOFMEMORY;
    }
    m_dwFlags |= Sample_TypeChanged;
    return S_OK;
}

STDMETHODIMP CMediaSample::IsDiscontinuity() {
    return (m_dwFlags & Sample_Discontinuity) ? S_OK : S_FALSE;
}

STDMETHODIMP CMediaSample::SetDiscontinuity(BOOL b) {
    if (b)
        m_dwFlags |= Sample_Discontinuity;
    else
        m_dwFlags &= ~DWORD(Sample_Discontinuity);
    return S_OK;
}

// m_MediaEnd holds the length, not the end, so the end is worked out here: a start of 1000 and a
// stored 500 give 1500.
STDMETHODIMP CMediaSample::GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
    CheckPointer(pTimeStart, E_POINTER);
    CheckPointer(pTimeEnd, E_POINTER);
    if (!(m_dwFlags & Sample_MediaTimeValid)) return VFW_E_MEDIA_TIME_NOT_SET;
    *pTimeStart = m_MediaStart;
    *pTimeEnd = m_MediaStart + m_MediaEnd;
    return S_OK;
}

// A null start clears the times. Otherwise the end must not lie before the start; 1000 and 1500
// are stored as start 1000 and length 500.
STDMETHODIMP CMediaSample::SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) {
    if (!pTimeStart) {
        m_dwFlags &= ~DWORD(Sample_MediaTimeValid);
        return S_OK;
    }
    CheckPointer(pTimeEnd, E_POINTER);
    if (*pTimeEnd < *pTimeStart) return VFW_E_START_TIME_AFTER_END;
    m_MediaStart = *pTimeStart;
    m_MediaEnd = LONG(*pTimeEnd - *pTimeStart);
    m_dwFlags |= Sample_MediaTimeValid;
    return S_OK;
}

// ---- CBaseAllocator ----

CBaseAllocator::CBaseAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, BOOL, BOOL)
    : CUnknown(pName, pUnk) {
    // Starts at zero because it counts wake-ups, not buffers: a thread waits on it only after
    // finding the free list empty.
    m_hSem = CreateSemaphoreW(nullptr, 0, 0x7FFFFFFF, nullptr);
    if (!m_hSem && phr) *phr = E_OUTOFMEMORY;
}

CBaseAllocator::~CBaseAllocator() {
    if (m_hSem) CloseHandle(m_hSem);
}

STDMETHODIMP CBaseAllocator::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IMemAllocator) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Takes the values as they are; the change takes effect at the next Commit, through m_bChanged.
// Derived allocators override this to adjust them.
STDMETHODIMP CBaseAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                                           ALLOCATOR_PROPERTIES* pActual) {
    CheckPointer(pRequest, E_POINTER);
    CheckPointer(pActual, E_POINTER);
    CAutoLock lock(&m_csLock);
    if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
    // A buffer still in use has the old size, so the properties must wait until all are back on
    // the free list.
    if (m_lAllocated != m_lFree.GetCount()) return VFW_E_BUFFERS_OUTSTANDING;
    *pActual = *pRequest;
    m_lSize = pRequest->cbBuffer;
    m_lCount = pRequest->cBuffers;
    m_lAlignment = pRequest->cbAlign;
    m_lPrefix = pRequest->cbPrefix;
    m_bChanged = TRUE;
    return S_OK;
}

STDMETHODIMP CBaseAllocator::GetProperties(ALLOCATOR_PROPERTIES* pActual) {
    CheckPointer(pActual, E_POINTER);
    CAutoLock lock(&m_csLock);
    pActual->cbBuffer = m_lSize;
    pActual->cBuffers = m_lCount;
    pActual->cbAlign = m_lAlignment;
    pActual->cbPrefix = m_lPrefix;
    return S_OK;
}

// Checks only that the properties are usable. S_OK tells the derived class to build new buffers,
// S_FALSE that the existing ones still fit.
HRESULT CBaseAllocator::Alloc() {
    if (m_lCount <= 0 || m_lSize <= 0 || m_lAlignment <= 0) return VFW_E_SIZENOTSET;
    if (m_bChanged) return S_OK;
    return S_FALSE;
}

// Must succeed before GetBuffer gives anything out; a second call changes nothing. If allocation
// fails, the allocator stays uncommitted.
STDMETHODIMP CBaseAllocator::Commit() {
    CAutoLock lock(&m_csLock);
    if (m_bCommitted) return S_OK;
    // Cancels a decommit that is still waiting for buffers, so their return no longer leads to
    // Free.
    m_bDecommitInProgress = FALSE;
    // Buffers still out from an earlier commit come back to this one.
    if (m_lAllocated == 0 || m_bChanged) {
        HRESULT hr = Alloc();
        if (FAILED(hr)) return hr;
    }
    m_bCommitted = TRUE;
    return S_OK;
}

// New requests fail from here on. If buffers are still out, Free is put off until ReleaseBuffer
// receives the last one.
STDMETHODIMP CBaseAllocator::Decommit() {
    {
        CAutoLock lock(&m_csLock);
        if (!m_bCommitted) return S_OK;
        m_bCommitted = FALSE;
        if (m_lFree.GetCount() < m_lAllocated) {
            m_bDecommitInProgress = TRUE;
        } else {
            m_bDecommitInProgress = FALSE;
            Free();
        }
        // Wake every thread waiting in GetBuffer: they see the decommit.
        if (m_lWaiting) {
            ReleaseSemaphore(m_hSem, m_lWaiting, nullptr);
            m_lWaiting = 0;
        }
    }
    return S_OK;
}

// Takes a sample from the free list, or waits for one unless AM_GBF_NOWAIT is given. The times are
// not used here. After each wait the commit state and list are checked again, because another
// thread may have taken the buffer or the allocator may have been decommitted.
STDMETHODIMP CBaseAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*,
                                       DWORD dwFlags) {
    CheckPointer(ppBuffer, E_POINTER);
    *ppBuffer = nullptr;
    CMediaSample* pSample = nullptr;
    for (;;) {
        {
            CAutoLock lock(&m_csLock);
            if (!m_bCommitted) return VFW_E_NOT_COMMITTED;
            pSample = m_lFree.RemoveHead();
            if (!pSample) {
                if (dwFlags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
                // Announced under the same lock as the empty check. A buffer returned just
                // afterwards finds the waiter and signals the semaphore, which keeps the signal
                // until the wait begins.
                SetWaiting();
            }
        }
        if (pSample) break;
        // The lock is not held here; holding it would keep ReleaseBuffer from ever returning a
        // buffer.
        WaitForSingleObject(m_hSem, INFINITE);
    }
    // A pooled sample has a count of zero, and nobody else can see it now, so a plain assignment
    // gives the caller its one reference.
    pSample->m_cRef = 1;
    *ppBuffer = pSample;
    AddRef();  // a sample that is out keeps its allocator
    return S_OK;
}

// Called from the sample's last Release. The sample is listed before a waiter is woken, so the
// waiter finds it, and a pending decommit is finished when the last buffer arrives.
STDMETHODIMP CBaseAllocator::ReleaseBuffer(IMediaSample* pSample) {
    CheckPointer(pSample, E_POINTER);
    {
        CAutoLock lock(&m_csLock);
        m_lFree.Add(static_cast<CMediaSample*>(pSample));
        if (m_lWaiting) NotifySample();
        if (m_bDecommitInProgress && m_lFree.GetCount() == m_lAllocated) {
            Free();
            m_bDecommitInProgress = FALSE;
        }
    }
    // Done after the lock is gone, since it may destroy the allocator and its lock with it.
    Release();  // the reference the sample held
    return S_OK;
}

// Wakes one waiter for one buffer and takes it off the count. The caller holds m_csLock, which
// guards m_lWaiting.
void CBaseAllocator::NotifySample() {
    if (m_lWaiting) {
        ReleaseSemaphore(m_hSem, 1, nullptr);
        m_lWaiting--;
    }
}

// Walks with a pointer to the link itself, so removing the first sample needs no special case. A
// sample not on the list changes nothing.
void CBaseAllocator::CSampleList::Remove(CMediaSample* pSample) {
    CMediaSample** pp = &m_List;
    while (*pp && *pp != pSample) pp = &(*pp)->m_pNext;
    if (*pp) {
        *pp = pSample->m_pNext;
        m_nOnList--;
    }
}

// ---- CMemAllocator ----

CMemAllocator::CMemAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseAllocator(pName, pUnk, phr, TRUE, FALSE) {}

// Buffers that are out hold a reference on the allocator, so by now all are on the free list and
// ReallyFree gets every one. It is needed because Free keeps the memory.
CMemAllocator::~CMemAllocator() {
    Decommit();
    ReallyFree();
}

// Makes the object for a class factory, aggregated when pUnk is given. Failure to get the
// semaphore is reported only through phr, so the caller must check it as well as the pointer.
CUnknown* CMemAllocator::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* p = new (std::nothrow) CMemAllocator(TEXT("CMemAllocator"), pUnk, phr);
    if (!p && phr) *phr = E_OUTOFMEMORY;
    return p;
}

// Validates the request and rounds the buffer size up, so pActual can exceed what was asked. For
// 1000 bytes, a prefix of 16 and alignment 16: 1016 leaves 8 over, 8 more make 1024, and the
// buffer becomes 1008 bytes.
STDMETHODIMP CMemAllocator::SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                                          ALLOCATOR_PROPERTIES* pActual) {
    CheckPointer(pRequest, E_POINTER);
    CheckPointer(pActual, E_POINTER);
    if (!IsPowerOfTwo(LONG(pRequest->cbAlign))) return VFW_E_BADALIGN;
    if (pRequest->cBuffers < 0 || pRequest->cbBuffer < 0 || pRequest->cbPrefix < 0)
        return E_INVALIDARG;
    CAutoLock lock(&m_csLock);
    if (m_bCommitted) return VFW_E_ALREADY_COMMITTED;
    if (m_lAllocated != m_lFree.GetCount()) return VFW_E_BUFFERS_OUTSTANDING;
    // The buffer plus its prefix is a whole number of alignment units.
    long size = pRequest->cbBuffer + pRequest->cbPrefix;
    long rem = size % pRequest->cbAlign;
    if (rem) size += pRequest->cbAlign - rem;
    pActual->cbBuffer = m_lSize = size - pRequest->cbPrefix;
    pActual->cBuffers = m_lCount = pRequest->cBuffers;
    pActual->cbAlign = m_lAlignment = pRequest->cbAlign;
    pActual->cbPrefix = m_lPrefix = pRequest->cbPrefix;
    m_bChanged = TRUE;
    return S_OK;
}

// Cuts one block into equal units, each a prefix followed by its buffer. With a unit of 1024, a
// prefix of 16 and three buffers, the block is 3072 bytes and the samples point at offsets 16,
// 1040 and 2064.
HRESULT CMemAllocator::Alloc() {
    CAutoLock lock(&m_csLock);
    HRESULT hr = CBaseAllocator::Alloc();
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE) return S_OK;  // the buffers as they were
    // The properties changed, and SetProperties allowed that only with every buffer back, so the
    // old block can go.
    if (m_pBuffer) ReallyFree();
    long long unit = (long long)m_lSize + m_lPrefix;
    long long total = unit * m_lCount;
    // The product is worked out in 64 bits so that an oversized request is seen here instead of
    // wrapping to a small one.
    if (total > 0x7FFFFFFFLL) return E_OUTOFMEMORY;
    // Every unit is a whole number of alignment units, so each buffer starts on its alignment.
    m_pBuffer = static_cast<BYTE*>(
        ::operator new[](SIZE_T(total), std::align_val_t(kPoolAlignment), std::nothrow));
    if (!m_pBuffer) return E_OUTOFMEMORY;
    for (long i = 0; i < m_lCount; i++) {
        auto* pSample =
            new (std::nothrow) CMediaSample(TEXT("Default memory media sample"), this, &hr,
                                            m_pBuffer + unit * i + m_lPrefix, m_lSize);
        // m_bChanged is still TRUE, so the next Commit comes here again and ReallyFree first
        // clears the part already built.
        if (!pSample) return E_OUTOFMEMORY;
        m_lFree.Add(pSample);
        m_lAllocated++;
    }
    m_bChanged = FALSE;
    return S_OK;
}

// Decommitted buffers stay allocated until the properties change or the allocator goes, so a
// commit after a stop need not allocate again.
void CMemAllocator::Free() {}

// Deletes the listed samples, then the block they point into. It needs every sample on the free
// list, as one still out would be left pointing at freed memory.
void CMemAllocator::ReallyFree() {
    while (CMediaSample* pSample = m_lFree.RemoveHead()) {
        delete pSample;
        m_lAllocated--;
    }
    // The block came from an aligned new, so it must be given back with the same alignment.
    if (m_pBuffer) {
        ::operator delete[](m_pBuffer, std::align_val_t(kPoolAlignment));
        m_pBuffer = nullptr;
    }
}
