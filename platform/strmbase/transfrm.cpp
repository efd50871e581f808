/*
 * Takes samples from the input pin, runs them through Transform into buffers obtained from the
 * output pin and delivers the results downstream. The pins hold little logic of their own: they
 * pass connection, type and streaming calls to the filter's virtual methods and combine the
 * answers with those of the base pins. Types flow from input to output, so the output pin refuses
 * to connect or list types until the input is connected. m_csFilter covers state changes and
 * flushes and m_csReceive covers data; code that needs both takes m_csFilter first.
 */
#include "transfrm.h"

#include "ctlutil.h"

namespace {

// The copy comes from the COM task allocator because whoever calls QueryId frees the string with
// CoTaskMemFree.
HRESULT CoTaskId(const char16_t* id, LPWSTR* out) {
    size_t n = std::char_traits<char16_t>::length(id);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc((n + 1) * sizeof(WCHAR)));
    if (!*out) return E_OUTOFMEMORY;
    // n leaves out the terminator, so n + 1 characters are copied. "In" has n = 2 and takes 3
    // characters, or 6 bytes.
    std::char_traits<char16_t>::copy(*out, id, n + 1);
    return S_OK;
}

}  // namespace

// ---- input pin ----

CTransformInputPin::CTransformInputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter,
                                       HRESULT* phr, LPCWSTR pName)
    : CBaseInputPin(pObjectName, pTransformFilter, &pTransformFilter->m_csFilter, phr, pName),
      m_pTransformFilter(pTransformFilter) {}

// This id must stay equal to the one FindPin compares with, or a saved graph could not find the
// pin again. It is not the pin's name, which is "XForm In".
STDMETHODIMP CTransformInputPin::QueryId(LPWSTR* Id) {
    CheckPointer(Id, E_POINTER);
    return CoTaskId(u"In", Id);
}

// The filter can veto the connection before the base class does any checks of its own.
HRESULT CTransformInputPin::CheckConnect(IPin* pPin) {
    HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_INPUT, pPin);
    if (FAILED(hr)) return hr;
    return CBaseInputPin::CheckConnect(pPin);
}

// The filter's answer is dropped on purpose of order: whatever it returns, the base class must
// still undo its part of the connection.
HRESULT CTransformInputPin::BreakConnect() {
    m_pTransformFilter->BreakConnect(PINDIR_INPUT);
    return CBaseInputPin::BreakConnect();
}

HRESULT CTransformInputPin::CompleteConnect(IPin* pReceivePin) {
    HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_INPUT, pReceivePin);
    if (FAILED(hr)) return hr;
    return CBaseInputPin::CompleteConnect(pReceivePin);
}

// The test is for S_OK and not FAILED, so an S_FALSE from CheckInputType also turns the type down.
// Once the output is connected, the new input type must in addition be convertible to the output
// type already agreed.
HRESULT CTransformInputPin::CheckMediaType(const CMediaType* pmt) {
    HRESULT hr = m_pTransformFilter->CheckInputType(pmt);
    if (hr != S_OK) return hr;
    if (m_pTransformFilter->m_pOutput && m_pTransformFilter->m_pOutput->IsConnected())
        return m_pTransformFilter->CheckTransform(
            pmt, &m_pTransformFilter->m_pOutput->CurrentMediaType());
    return S_OK;
}

// The type is stored in the pin first, so the filter's SetMediaType can already read it through
// CurrentMediaType.
HRESULT CTransformInputPin::SetMediaType(const CMediaType* mt) {
    HRESULT hr = CBasePin::SetMediaType(mt);
    if (FAILED(hr)) return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_INPUT, mt);
}

HRESULT CTransformInputPin::CheckStreaming() {
    if (!m_pTransformFilter->m_pOutput->IsConnected()) return VFW_E_NOT_CONNECTED;
    return CBaseInputPin::CheckStreaming();
}

// Holding the receive lock makes the end of stream wait for a Receive in progress, so it cannot
// overtake the last sample. Only S_OK is passed on; while the pin is flushing, CheckStreaming
// answers S_FALSE and nothing goes downstream.
STDMETHODIMP CTransformInputPin::EndOfStream() {
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    HRESULT hr = CheckStreaming();
    if (hr == S_OK) hr = m_pTransformFilter->EndOfStream();
    return hr;
}

// Takes m_csFilter and not m_csReceive: a Receive may be blocked downstream while holding
// m_csReceive, and this flush is what frees it. Waiting for that lock here would deadlock. The pin
// is marked as flushing first, so new samples are refused before downstream is told.
STDMETHODIMP CTransformInputPin::BeginFlush() {
    CAutoLock lock(&m_pTransformFilter->m_csFilter);
    if (!IsConnected() || !m_pTransformFilter->m_pOutput->IsConnected()) return VFW_E_NOT_CONNECTED;
    HRESULT hr = CBaseInputPin::BeginFlush();
    if (FAILED(hr)) return hr;
    return m_pTransformFilter->BeginFlush();
}

// Runs in the reverse order of BeginFlush: downstream leaves its flush first, and only then does
// this pin accept samples again. If downstream fails, the pin stays in the flushing state.
STDMETHODIMP CTransformInputPin::EndFlush() {
    CAutoLock lock(&m_pTransformFilter->m_csFilter);
    if (!IsConnected() || !m_pTransformFilter->m_pOutput->IsConnected()) return VFW_E_NOT_CONNECTED;
    HRESULT hr = m_pTransformFilter->EndFlush();
    if (FAILED(hr)) return hr;
    return CBaseInputPin::EndFlush();
}

STDMETHODIMP CTransformInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                                            double dRate) {
    CBasePin::NewSegment(tStart, tStop, dRate);
    return m_pTransformFilter->NewSegment(tStart, tStop, dRate);
}

// The base class checks the state and the sample first. Any result but S_OK, such as S_FALSE
// during a flush, goes straight back to the sender and the filter never sees the sample.
STDMETHODIMP CTransformInputPin::Receive(IMediaSample* pSample) {
    CAutoLock lock(&m_pTransformFilter->m_csReceive);
    HRESULT hr = CBaseInputPin::Receive(pSample);
    if (hr == S_OK) hr = m_pTransformFilter->Receive(pSample);
    return hr;
}

// ---- output pin ----

CTransformOutputPin::CTransformOutputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter,
                                         HRESULT* phr, LPCWSTR pName)
    : CBaseOutputPin(pObjectName, pTransformFilter, &pTransformFilter->m_csFilter, phr, pName),
      m_pTransformFilter(pTransformFilter) {}

CTransformOutputPin::~CTransformOutputPin() {
    if (m_pPosition) m_pPosition->Release();
}

// The seeking helper is built at the first request and then kept, so later requests for either
// interface reach the same object. It is tied to the input pin because seeking must travel
// upstream.
STDMETHODIMP CTransformOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IMediaSeeking || riid == IID_IMediaPosition) {
        if (!m_pPosition) {
            HRESULT hr =
                CreatePosPassThru(GetOwner(), FALSE, m_pTransformFilter->m_pInput, &m_pPosition);
            if (FAILED(hr)) return hr;
        }
        return m_pPosition->QueryInterface(riid, ppv);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CTransformOutputPin::QueryId(LPWSTR* Id) {
    CheckPointer(Id, E_POINTER);
    return CoTaskId(u"Out", Id);
}

// The output types are derived from the input type, so there is nothing to negotiate until the
// input is connected.
HRESULT CTransformOutputPin::CheckConnect(IPin* pPin) {
    if (!m_pTransformFilter->m_pInput->IsConnected()) return E_UNEXPECTED;
    HRESULT hr = m_pTransformFilter->CheckConnect(PINDIR_OUTPUT, pPin);
    if (FAILED(hr)) return hr;
    return CBaseOutputPin::CheckConnect(pPin);
}

HRESULT CTransformOutputPin::BreakConnect() {
    m_pTransformFilter->BreakConnect(PINDIR_OUTPUT);
    return CBaseOutputPin::BreakConnect();
}

HRESULT CTransformOutputPin::CompleteConnect(IPin* pReceivePin) {
    HRESULT hr = m_pTransformFilter->CompleteConnect(PINDIR_OUTPUT, pReceivePin);
    if (FAILED(hr)) return hr;
    return CBaseOutputPin::CompleteConnect(pReceivePin);
}

HRESULT CTransformOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) {
    return m_pTransformFilter->DecideBufferSize(pAlloc, pProp);
}

// Judges the type only as a pair with the current input type; without an input connection there is
// no pair to check.
HRESULT CTransformOutputPin::CheckMediaType(const CMediaType* pmtOut) {
    if (!m_pTransformFilter->m_pInput->IsConnected()) return E_INVALIDARG;
    return m_pTransformFilter->CheckTransform(&m_pTransformFilter->m_pInput->CurrentMediaType(),
                                              pmtOut);
}

HRESULT CTransformOutputPin::SetMediaType(const CMediaType* pmtOut) {
    HRESULT hr = CBasePin::SetMediaType(pmtOut);
    if (FAILED(hr)) return hr;
    return m_pTransformFilter->SetMediaType(PINDIR_OUTPUT, pmtOut);
}

HRESULT CTransformOutputPin::GetMediaType(int iPosition, CMediaType* pMediaType) {
    if (!m_pTransformFilter->m_pInput->IsConnected()) return E_UNEXPECTED;
    return m_pTransformFilter->GetMediaType(iPosition, pMediaType);
}

// S_FALSE from AlterQuality means the filter did not deal with the message, and only then does it
// go upstream through the input pin. Any other result, failures included, ends it here.
STDMETHODIMP CTransformOutputPin::Notify(IBaseFilter*, Quality q) {
    HRESULT hr = m_pTransformFilter->AlterQuality(q);
    if (hr != S_FALSE) return hr;
    return m_pTransformFilter->m_pInput->PassNotify(q);
}

// ---- filter ----

CTransformFilter::CTransformFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid)
    : CBaseFilter(pName, pUnk, &m_csFilter, clsid) {}

// The filter owns both pins. They are null if GetPin was never called, which delete accepts.
CTransformFilter::~CTransformFilter() {
    delete m_pInput;
    delete m_pOutput;
}

// Fails by default, so a derived filter must override either this or Receive to get samples
// through.
HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*) {
    return E_UNEXPECTED;
}

// Both pins are made at the first call, whatever n is. Other methods rely on the result: if
// m_pInput is set, so is m_pOutput.
CBasePin* CTransformFilter::GetPin(int n) {
    if (!m_pInput) {
        HRESULT hr = S_OK;
        m_pInput = new (std::nothrow)
            CTransformInputPin(TEXT("Transform input pin"), this, &hr, u"XForm In");
        if (!m_pInput) return nullptr;
        m_pOutput = new (std::nothrow)
            CTransformOutputPin(TEXT("Transform output pin"), this, &hr, u"XForm Out");
        if (!m_pOutput) {
            // Undoes the half-made pair, so the next call starts over and does not find an input
            // without an output.
            delete m_pInput;
            m_pInput = nullptr;
            return nullptr;
        }
    }
    if (n == 0) return m_pInput;
    if (n == 1) return m_pOutput;
    return nullptr;
}

// Going through GetPin creates the pins if needed. The pin comes back with a reference that the
// caller must release, and an unknown id leaves *ppPin null.
STDMETHODIMP CTransformFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
    CheckPointer(Id, E_POINTER);
    CheckPointer(ppPin, E_POINTER);
    std::u16string_view id(Id);
    *ppPin = id == u"In" ? GetPin(0) : id == u"Out" ? GetPin(1) : nullptr;
    if (!*ppPin) return VFW_E_NOT_FOUND;
    (*ppPin)->AddRef();
    return S_OK;
}

STDMETHODIMP CTransformFilter::Stop() {
    CAutoLock lock(&m_csFilter);
    if (m_State == State_Stopped) return S_OK;
    // Pause calls StartStreaming only with both pins connected, so without that there is no
    // streaming to stop and only the state changes.
    if (!m_pInput || !m_pInput->IsConnected() || !m_pOutput->IsConnected()) {
        m_State = State_Stopped;
        m_bEOSDelivered = FALSE;
        return S_OK;
    }
    // Decommitting the input first makes a Receive in progress fail, so the receive lock
    // below is soon free.
    m_pInput->Inactive();
    CAutoLock receive(&m_csReceive);
    m_pOutput->Inactive();
    HRESULT hr = StrmbaseGuard([&] { return StopStreaming(); });
    // If StopStreaming fails, the state is left as it was and a later Stop tries again.
    if (SUCCEEDED(hr)) {
        m_State = State_Stopped;
        m_bEOSDelivered = FALSE;
    }
    return hr;
}

// Reached both from stopped and from running. The early branches cover a filter with a missing
// connection, which changes state without starting to stream.
STDMETHODIMP CTransformFilter::Pause() {
    CAutoLock lock(&m_csFilter);
    HRESULT hr = S_OK;
    if (m_State == State_Paused) {
        // nothing to do
    } else if (!GetPin(0) || !m_pInput->IsConnected()) {
        // Without an input nothing will come: tell downstream at once.
        if (m_pOutput && m_pOutput->IsConnected() && !m_bEOSDelivered) {
            m_pOutput->DeliverEndOfStream();
            m_bEOSDelivered = TRUE;
        }
        m_State = State_Paused;
    } else if (!m_pOutput->IsConnected()) {
        m_State = State_Paused;
    } else {
        // Coming from running, streaming is already under way and must not be started twice. From
        // stopped it has to start before CBaseFilter::Pause activates the pins, since samples may
        // arrive as soon as that is done.
        if (m_State == State_Stopped) {
            CAutoLock receive(&m_csReceive);
            hr = StrmbaseGuard([&] { return StartStreaming(); });
        }
        if (SUCCEEDED(hr)) hr = CBaseFilter::Pause();
    }
    m_bSampleSkipped = FALSE;
    m_bQualityChanged = FALSE;
    return hr;
}

// Gets an empty output buffer and copies the input's times and flags to it, but not its data. On
// success the caller owns the reference in *ppOutSample.
HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* pSample,
                                                 IMediaSample** ppOutSample) {
    IMediaSample* pOut = nullptr;
    HRESULT hr = m_pOutput->GetDeliveryBuffer(&pOut, nullptr, nullptr,
                                              m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0);
    *ppOutSample = pOut;
    if (FAILED(hr)) return hr;
    REFERENCE_TIME start, stop;
    HRESULT timeResult = pSample->GetTime(&start, &stop);
    // A sample may have both times, only a start, or none. With none, no time is set on the
    // output.
    if (timeResult == S_OK)
        pOut->SetTime(&start, &stop);
    else if (timeResult == VFW_S_NO_STOP_TIME)
        pOut->SetTime(&start, nullptr);
    pOut->SetSyncPoint(pSample->IsSyncPoint() == S_OK);
    // A dropped sample leaves a gap, so the next one delivered is marked as a discontinuity even
    // if its input was not.
    pOut->SetDiscontinuity(m_bSampleSkipped || pSample->IsDiscontinuity() == S_OK);
    pOut->SetPreroll(pSample->IsPreroll() == S_OK);
    LONGLONG mstart, mstop;
    if (pSample->GetMediaTime(&mstart, &mstop) == S_OK) pOut->SetMediaTime(&mstart, &mstop);
    return S_OK;
}

// The output buffer is released on each way out after it was obtained, the exception path
// included; a lost one would in time leave the allocator with no free buffers. The input sample
// stays with the caller.
HRESULT CTransformFilter::Receive(IMediaSample* pSample) {
    IMediaSample* pOut = nullptr;
    HRESULT hr = InitializeOutputSample(pSample, &pOut);
    if (FAILED(hr)) return hr;
    try {
        hr = Transform(pSample, pOut);
    } catch (...) {
        pOut->Release();
        // An exception cannot cross the COM boundary, so it becomes an abort event for the graph
        // and a plain failure for the sender.
        NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
        return E_FAIL;
    }
    if (FAILED(hr)) {
        pOut->Release();
        return hr;
    }
    if (hr == S_OK) {
        hr = m_pOutput->Deliver(pOut);
        m_bSampleSkipped = FALSE;
    } else {
        // S_FALSE: the transform dropped this sample.
        m_bSampleSkipped = TRUE;
        // The drop is hidden from upstream, because S_FALSE from Receive would tell the sender to
        // stop sending.
        hr = S_OK;
    }
    pOut->Release();
    return hr;
}

// The flag keeps Pause from sending a second end of stream when the input is no longer connected.
// Stop clears it.
HRESULT CTransformFilter::EndOfStream() {
    m_bEOSDelivered = TRUE;
    return m_pOutput ? m_pOutput->DeliverEndOfStream() : S_OK;
}

HRESULT CTransformFilter::BeginFlush() {
    return m_pOutput ? m_pOutput->DeliverBeginFlush() : S_OK;
}

HRESULT CTransformFilter::EndFlush() {
    return m_pOutput ? m_pOutput->DeliverEndFlush() : S_OK;
}

// Unlike a flush, a new segment is not checked by the input pin for an output connection, so that
// is done here; with none, the call succeeds and does nothing.
HRESULT CTransformFilter::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    return m_pOutput && m_pOutput->IsConnected()
               ? m_pOutput->DeliverNewSegment(tStart, tStop, dRate)
               : S_OK;
}
