/*
 * Renders samples from an input pin at their time on the reference clock. The pin forwards its
 * calls to the filter. Receive runs on the source's thread: it stores the sample in
 * m_pMediaSample, sets a clock advise, blocks in WaitForRenderTime and then renders. Stop and a
 * flush wake that thread through m_ThreadSignal, and m_RenderEvent tells it that the time has
 * come. Where both locks are held, m_InterfaceLock is taken before m_RendererLock, and neither is
 * held by Receive while it waits.
 */
#include "renbase.h"

#include <new>

// ---- CRendererInputPin ----

CRendererInputPin::CRendererInputPin(CBaseRenderer* pRenderer, HRESULT* phr, LPCWSTR pPinName)
    : CBaseInputPin(TEXT("Renderer pin"), pRenderer, &pRenderer->m_InterfaceLock, phr, pPinName),
      m_pRenderer(pRenderer) {}

STDMETHODIMP CRendererInputPin::EndOfStream() {
    CAutoLock lock(&m_pRenderer->m_InterfaceLock);
    CAutoLock sampleLock(&m_pRenderer->m_RendererLock);
    HRESULT hr = CheckStreaming();
    // Anything but S_OK, S_FALSE included, goes straight back, and the end of the stream is not
    // recorded.
    if (hr != S_OK) return hr;
    hr = m_pRenderer->EndOfStream();
    if (SUCCEEDED(hr)) hr = CBaseInputPin::EndOfStream();
    return hr;
}

STDMETHODIMP CRendererInputPin::BeginFlush() {
    CAutoLock lock(&m_pRenderer->m_InterfaceLock);
    {
        CAutoLock sampleLock(&m_pRenderer->m_RendererLock);
        CBaseInputPin::BeginFlush();
        m_pRenderer->BeginFlush();
    }
    return S_OK;
}

STDMETHODIMP CRendererInputPin::EndFlush() {
    CAutoLock lock(&m_pRenderer->m_InterfaceLock);
    CAutoLock sampleLock(&m_pRenderer->m_RendererLock);
    // The renderer allows waiting again before the base pin starts to accept samples.
    HRESULT hr = m_pRenderer->EndFlush();
    if (SUCCEEDED(hr)) hr = CBaseInputPin::EndFlush();
    return hr;
}

// The string is task memory that the caller frees. It is the same name that FindPin looks for.
STDMETHODIMP CRendererInputPin::QueryId(LPWSTR* Id) {
    CheckPointer(Id, E_POINTER);
    *Id = static_cast<LPWSTR>(CoTaskMemAlloc(3 * sizeof(WCHAR)));
    if (!*Id) return E_OUTOFMEMORY;
    (*Id)[0] = u'I';
    (*Id)[1] = u'n';
    (*Id)[2] = 0;
    return S_OK;
}

HRESULT CRendererInputPin::BreakConnect() {
    // The renderer can refuse, for instance while it is active, so it is asked before the base pin
    // gives up the connection.
    HRESULT hr = m_pRenderer->BreakConnect();
    if (FAILED(hr)) return hr;
    return CBaseInputPin::BreakConnect();
}

HRESULT CRendererInputPin::CompleteConnect(IPin* pReceivePin) {
    HRESULT hr = m_pRenderer->CompleteConnect(pReceivePin);
    if (FAILED(hr)) return hr;
    return CBaseInputPin::CompleteConnect(pReceivePin);
}

HRESULT CRendererInputPin::SetMediaType(const CMediaType* pmt) {
    // The base pin stores the type first, so the renderer sees the pin already holding it.
    HRESULT hr = CBaseInputPin::SetMediaType(pmt);
    if (FAILED(hr)) return hr;
    return m_pRenderer->SetMediaType(pmt);
}

HRESULT CRendererInputPin::CheckMediaType(const CMediaType* pmt) {
    return m_pRenderer->CheckMediaType(pmt);
}

HRESULT CRendererInputPin::Active() {
    return m_pRenderer->Active();
}

HRESULT CRendererInputPin::Inactive() {
    // A run-time error holds only until the pin is deactivated, so a restart begins without it.
    m_bRunTimeError = false;
    return m_pRenderer->Inactive();
}

STDMETHODIMP CRendererInputPin::Receive(IMediaSample* pSample) {
    try {
        return m_pRenderer->Receive(pSample);
    } catch (...) {
        // Stop spins until this flag is clear, so an exception must not leave it set. The
        // exception itself becomes an abort event for the graph and E_FAIL for the source.
        m_pRenderer->m_bInReceive = FALSE;
        m_pRenderer->NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
        return E_FAIL;
    }
}

// ---- CBaseRenderer ----

CBaseRenderer::CBaseRenderer(REFCLSID RenderClass, LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr)
    : CBaseFilter(pName, pUnk, &m_InterfaceLock, RenderClass),
      m_RenderEvent(FALSE, phr),
      m_ThreadSignal(TRUE, phr),
      m_evComplete(TRUE, phr) {
    // A new filter has no state change pending, so GetState must not wait.
    Ready();
}

CBaseRenderer::~CBaseRenderer() {
    StopStreaming();
    ClearPendingSample();
    // The position object is reference counted and held through m_pPositionUnknown, so it is
    // released, whereas the pin belongs to the filter and is deleted.
    if (m_pPositionUnknown) m_pPositionUnknown->Release();
    delete m_pInputPin;
}

// Creates the seeking object on first use. The lock keeps two threads from creating two, and
// GetPin takes it again on the same thread, which a critical section allows.
HRESULT CBaseRenderer::GetMediaPositionInterface(REFIID riid, void** ppv) {
    CAutoLock lock(&m_ObjectCreationLock);
    if (!m_pPositionUnknown) {
        // Makes sure m_pInputPin exists, since the pass-through is built on it.
        GetPin(0);
        HRESULT hr = S_OK;
        m_pPosition = new (std::nothrow)
            CRendererPosPassThru(TEXT("Renderer position"), GetOwner(), &hr, m_pInputPin);
        if (!m_pPosition) return E_OUTOFMEMORY;
        // The reference taken here is the one the filter keeps. Asking the non-delegating way
        // yields the object's own IUnknown and not the owner's.
        m_pPosition->NonDelegatingQueryInterface(IID_IUnknown,
                                                 reinterpret_cast<void**>(&m_pPositionUnknown));
    }
    return m_pPositionUnknown->QueryInterface(riid, ppv);
}

STDMETHODIMP CBaseRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IMediaSeeking) return GetMediaPositionInterface(riid, ppv);
    return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Creates the pin on first use and returns it without adding a reference. An index other than 0
// gives null, as does a failed creation, which a later call tries again.
CBasePin* CBaseRenderer::GetPin(int n) {
    CAutoLock lock(&m_ObjectCreationLock);
    if (n != 0) return nullptr;
    if (!m_pInputPin) {
        HRESULT hr = S_OK;
        m_pInputPin = new (std::nothrow) CRendererInputPin(this, &hr, u"In");
        if (m_pInputPin && FAILED(hr)) {
            delete m_pInputPin;
            m_pInputPin = nullptr;
        }
    }
    return m_pInputPin;
}

STDMETHODIMP CBaseRenderer::FindPin(LPCWSTR Id, IPin** ppPin) {
    CheckPointer(ppPin, E_POINTER);
    CheckPointer(Id, E_POINTER);
    if (std::u16string_view(Id) == u"In" && GetPin(0)) {
        *ppPin = GetPin(0);
        (*ppPin)->AddRef();
        return S_OK;
    }
    *ppPin = nullptr;
    return VFW_E_NOT_FOUND;
}

// FALSE wakes a thread blocked in WaitForRenderTime and keeps later waits from blocking until TRUE
// is passed. The atomic flag mirrors the event so that the wait can be skipped without asking the
// system.
HRESULT CBaseRenderer::SourceThreadCanWait(BOOL bCanWait) {
    m_bThreadSignalled.store(!bCanWait);
    if (bCanWait)
        m_ThreadSignal.Reset();
    else
        m_ThreadSignal.Set();
    return S_OK;
}

HRESULT CBaseRenderer::WaitForRenderTime() {
    // The order matters: when both events are set, the wait reports the lowest index, so a state
    // change wins over rendering.
    HANDLE objects[] = {m_ThreadSignal, m_RenderEvent};
    OnWaitStart();
    DWORD result;
    // Set by ScheduleSample when the sample it got from Receive is due at once. This same thread
    // then goes on without a system wait.
    if (m_bRenderNow.load()) {
        // The wait's answer with the render event set: the thread signal first, else the
        // render event, taken.
        if (m_bThreadSignalled.load()) {
            result = WAIT_OBJECT_0;
        } else {
            m_bRenderNow.store(false);
            result = WAIT_OBJECT_0 + 1;
        }
    } else {
        result = WaitForMultipleObjects(2, objects, FALSE, INFINITE);
    }
    OnWaitEnd();
    // An error code here tells Receive to leave without rendering.
    if (result == WAIT_OBJECT_0) return VFW_E_STATE_CHANGED;
    // The advise has fired, so it must no longer count as outstanding.
    SignalTimerFired();
    return S_OK;
}

void CBaseRenderer::WaitForReceiveToComplete() {
    while (m_bInReceive) Sleep(0);
}

// Decides whether a pause is complete. Without a connection, or after the end of the stream, no
// sample will come, so it is. Otherwise it needs a sample, and S_FALSE tells the caller to wait in
// GetState.
HRESULT CBaseRenderer::CompleteStateChange(FILTER_STATE OldState) {
    if (!m_pInputPin || !m_pInputPin->IsConnected() || IsEndOfStream()) {
        Ready();
        return S_OK;
    }
    // A sample held before a stop is not counted, so pausing from stopped waits for fresh data.
    if (HaveCurrentSample() && OldState != State_Stopped) {
        Ready();
        return S_OK;
    }
    NotReady();
    return S_FALSE;
}

STDMETHODIMP CBaseRenderer::Stop() {
    CAutoLock lock(&m_InterfaceLock);
    if (m_State == State_Stopped) return S_OK;
    if (!m_pInputPin || !m_pInputPin->IsConnected()) {
        m_State = State_Stopped;
        return S_OK;
    }
    CBaseFilter::Stop();
    // Decommitting makes a source thread that is blocked waiting for a buffer return with an
    // error.
    if (m_pInputPin->Allocator()) m_pInputPin->Allocator()->Decommit();
    SetRepaintStatus(TRUE);
    StopStreaming();
    // The waiting thread has to be released before WaitForReceiveToComplete below, or that loop
    // would never end.
    SourceThreadCanWait(FALSE);
    ResetEndOfStream();
    CancelNotification();
    Ready();
    // This spins with m_InterfaceLock held, which is why Receive clears m_bInReceive before it
    // asks for that lock.
    WaitForReceiveToComplete();
    m_bAbort = FALSE;
    return S_OK;
}

// Also entered from running: streaming stops and the clock advise is cancelled, but a held sample
// is kept so that Run can schedule it again.
STDMETHODIMP CBaseRenderer::Pause() {
    CAutoLock lock(&m_InterfaceLock);
    FILTER_STATE OldState = m_State;
    if (m_State == State_Paused) return CompleteStateChange(State_Paused);
    if (!GetPin(0) || !m_pInputPin->IsConnected()) {
        m_State = State_Paused;
        return CompleteStateChange(State_Paused);
    }
    HRESULT hr = CBaseFilter::Pause();
    if (FAILED(hr)) return hr;
    SetRepaintStatus(TRUE);
    StopStreaming();
    SourceThreadCanWait(TRUE);
    CancelNotification();
    ResetEndOfStreamTimer();
    if (m_pInputPin->Allocator()) {
        // A stop decommitted the allocator, so buffers must be made available before the source
        // can send.
        hr = m_pInputPin->Allocator()->Commit();
        if (FAILED(hr)) return hr;
    }
    if (OldState == State_Stopped) {
        m_bAbort = FALSE;
        ClearPendingSample();
    }
    return CompleteStateChange(OldState);
}

STDMETHODIMP CBaseRenderer::Run(REFERENCE_TIME StartTime) {
    CAutoLock lock(&m_InterfaceLock);
    FILTER_STATE OldState = m_State;
    if (m_State == State_Running) return S_OK;
    if (!GetPin(0) || !m_pInputPin->IsConnected()) {
        // An unconnected renderer will never see an end of stream, so it reports completion at
        // once; otherwise the graph would wait for it.
        NotifyEvent(EC_COMPLETE, S_OK, 0);
        m_State = State_Running;
        return S_OK;
    }
    Ready();
    HRESULT hr = CBaseFilter::Run(StartTime);
    if (FAILED(hr)) return hr;
    SourceThreadCanWait(TRUE);
    SetRepaintStatus(FALSE);
    if (m_pInputPin->Allocator()) {
        hr = m_pInputPin->Allocator()->Commit();
        if (FAILED(hr)) return hr;
    }
    if (OldState == State_Stopped) {
        m_bAbort = FALSE;
        ClearPendingSample();
    }
    // This comes last because it may set the render event and wake the source thread, which needs
    // the allocator and the state to be ready.
    return StartStreaming();
}

STDMETHODIMP CBaseRenderer::GetState(DWORD dwMSecs, FILTER_STATE* State) {
    CheckPointer(State, E_POINTER);
    // The event stays unset while a pause waits for its first sample. On a timeout the state is
    // still returned, marked as intermediate.
    if (!m_evComplete.Wait(dwMSecs)) {
        *State = m_State;
        return VFW_S_STATE_INTERMEDIATE;
    }
    *State = m_State;
    return S_OK;
}

HRESULT CBaseRenderer::Inactive() {
    if (m_pPosition) m_pPosition->ResetMediaTime();
    ClearPendingSample();
    return S_OK;
}

HRESULT CBaseRenderer::StartStreaming() {
    CAutoLock lock(&m_RendererLock);
    if (m_bStreaming) return S_OK;
    m_bStreaming = TRUE;
    OnStartStreaming();
    // An end of stream with no data waiting goes out now; a waiting sample is rendered.
    if (!m_pMediaSample) return SendEndOfStream();
    // The sample received while paused is scheduled now, with its thread already blocked in
    // WaitForRenderTime. If scheduling fails, the event is set anyway so that the thread does not
    // wait forever.
    if (!ScheduleSample(m_pMediaSample)) {
        m_bRenderEventArmed.store(true);
        m_RenderEvent.Set();
    }
    return S_OK;
}

HRESULT CBaseRenderer::StopStreaming() {
    CAutoLock lock(&m_RendererLock);
    // Cleared even when not streaming, so after a pause the next run reports the end of the stream
    // again.
    m_bEOSDelivered = FALSE;
    if (m_bStreaming) {
        m_bStreaming = FALSE;
        OnStopStreaming();
    }
    return S_OK;
}

HRESULT CBaseRenderer::BeginFlush() {
    // The paused picture is being discarded, so the pause is incomplete until new data arrives.
    if (m_State == State_Paused) NotReady();
    SourceThreadCanWait(FALSE);
    CancelNotification();
    ClearPendingSample();
    return S_OK;
}

HRESULT CBaseRenderer::EndFlush() {
    // The media times belonged to data from before the flush.
    if (m_pPosition) m_pPosition->ResetMediaTime();
    SourceThreadCanWait(TRUE);
    return S_OK;
}

HRESULT CBaseRenderer::EndOfStream() {
    if (m_State == State_Stopped) return S_OK;
    m_bEOS = TRUE;
    if (m_pMediaSample) return S_OK;  // sent once that sample is rendered
    // No more data can come, so a pause that waits for a sample is complete.
    Ready();
    if (m_bStreaming) SendEndOfStream();
    return S_OK;
}

HRESULT CBaseRenderer::NotifyEndOfStream() {
    CAutoLock lock(&m_RendererLock);
    // Completion is reported only while running. When paused, m_bEOS stays set and StartStreaming
    // sends it.
    if (!m_bStreaming) return S_OK;
    m_EndOfStreamTimer = 0;
    if (m_pPosition) m_pPosition->EOS();
    m_bEOSDelivered = TRUE;
    return NotifyEvent(EC_COMPLETE, S_OK, 0);
}

HRESULT CBaseRenderer::SendEndOfStream() {
    // Makes the call harmless at any time: nothing is sent before the end has arrived, twice in
    // one run, or while a timer is pending.
    if (!m_bEOS || m_bEOSDelivered || m_EndOfStreamTimer) return S_OK;
    if (m_pMediaSample) return S_OK;
    return NotifyEndOfStream();
}

HRESULT CBaseRenderer::ResetEndOfStream() {
    ResetEndOfStreamTimer();
    CAutoLock lock(&m_RendererLock);
    m_bEOS = FALSE;
    m_bEOSDelivered = FALSE;
    m_SignalTime = 0;
    return S_OK;
}

HRESULT CBaseRenderer::BreakConnect() {
    if (m_pQSink) {
        m_pQSink->Release();
        m_pQSink = nullptr;
    }
    if (!m_pInputPin->IsConnected()) return S_FALSE;
    // A running or paused filter keeps its connection unless the pin allows reconnecting while
    // active.
    if (m_State != State_Stopped && !m_pInputPin->CanReconnectWhenActive())
        return VFW_E_NOT_STOPPED;
    SetRepaintStatus(FALSE);
    ResetEndOfStream();
    ClearPendingSample();
    if (m_pPosition) m_pPosition->ResetMediaTime();
    return S_OK;
}

// Withdraws the clock advise and any pending permission to render, so that a stale signal can't
// release the next sample early. Returns S_OK if an advise was outstanding, else S_FALSE.
HRESULT CBaseRenderer::CancelNotification() {
    DWORD_PTR advise = m_dwAdvise;
    if (m_dwAdvise) {
        if (m_pClock) m_pClock->Unadvise(m_dwAdvise);
        SignalTimerFired();
    }
    m_bRenderNow.store(false);
    // The event is reset only if it was handed to the clock or set since the last cancel, which
    // saves a system call for samples that were due at once.
    if (m_bRenderEventArmed.exchange(false)) m_RenderEvent.Reset();
    return advise ? S_OK : S_FALSE;
}

HRESULT CBaseRenderer::ClearPendingSample() {
    CAutoLock lock(&m_RendererLock);
    if (m_pMediaSample) {
        m_pMediaSample->Release();
        m_pMediaSample = nullptr;
    }
    return S_OK;
}

// S_OK means render at once, S_FALSE means wait for the start time, and a failure means drop the
// sample.
HRESULT CBaseRenderer::GetSampleTimes(IMediaSample* pMediaSample, REFERENCE_TIME* pStartTime,
                                      REFERENCE_TIME* pEndTime) {
    if (SUCCEEDED(pMediaSample->GetTime(pStartTime, pEndTime))) {
        if (*pEndTime < *pStartTime) return VFW_E_START_TIME_AFTER_END;
    } else {
        return S_OK;  // no time: render at once
    }
    // Without a clock there is nothing to wait for.
    if (!m_pClock) return S_OK;
    return ShouldDrawSampleNow(pMediaSample, pStartTime, pEndTime);
}

// The default always waits for the clock. An override can return S_OK to draw now or a failure to
// drop a late sample.
HRESULT CBaseRenderer::ShouldDrawSampleNow(IMediaSample*, REFERENCE_TIME*, REFERENCE_TIME*) {
    return S_FALSE;
}

BOOL CBaseRenderer::ScheduleSample(IMediaSample* pMediaSample) {
    REFERENCE_TIME start = 0, end = 0;
    HRESULT hr = GetSampleTimes(pMediaSample, &start, &end);
    if (FAILED(hr)) return FALSE;
    if (hr == S_OK) {
        // Called from Receive, the thread that will wait is this one, so a flag is enough. Called
        // from StartStreaming, another thread is already blocked and only the event can wake it.
        if (m_bSchedulingOnReceive) {
            m_bRenderNow.store(true);
        } else {
            m_bRenderNow.store(false);  // the event alone says it
            m_bRenderEventArmed.store(true);
            m_RenderEvent.Set();
        }
        return TRUE;
    }
    // Marked before the call, since the clock may set the event at any moment after it.
    m_bRenderEventArmed.store(true);
    // The clock adds the two times: with m_tStart at 50,000,000 and a start of 10,000,000 (100 ns
    // units) the event is set at 60,000,000, one second into the run.
    hr = m_pClock->AdviseTime(m_tStart, start, reinterpret_cast<HEVENT>(HANDLE(m_RenderEvent)),
                              &m_dwAdvise);
    return SUCCEEDED(hr);
}

HRESULT CBaseRenderer::PrepareReceive(IMediaSample* pMediaSample) {
    CAutoLock lock(&m_InterfaceLock);
    m_bInReceive = TRUE;
    // Named explicitly to reach the base pin's checks; the pin's own Receive would call back into
    // this renderer.
    HRESULT hr = m_pInputPin->CBaseInputPin::Receive(pMediaSample);
    if (hr != S_OK) {
        m_bInReceive = FALSE;
        return E_FAIL;
    }
    CAutoLock sampleLock(&m_RendererLock);
    // One sample is held at a time, and none is taken after the end of the stream. Ready keeps a
    // pending pause from waiting for a sample that is refused.
    if (m_pMediaSample || m_bEOS || m_bAbort) {
        Ready();
        m_bInReceive = FALSE;
        return E_UNEXPECTED;
    }
    if (m_pPosition) m_pPosition->RegisterMediaTime(pMediaSample);
    // While paused nothing is scheduled; StartStreaming does it once the filter runs.
    if (m_bStreaming) {
        m_bSchedulingOnReceive = true;
        BOOL scheduled = ScheduleSample(pMediaSample);
        m_bSchedulingOnReceive = false;
        if (!scheduled) {
            m_bInReceive = FALSE;
            return VFW_E_SAMPLE_REJECTED;
        }
    }
    REFERENCE_TIME start, stop;
    if (SUCCEEDED(pMediaSample->GetTime(&start, &stop))) m_SignalTime = stop;
    m_pMediaSample = pMediaSample;
    // The sample is used after this method returns and may be released by another thread, so the
    // renderer holds its own reference.
    m_pMediaSample->AddRef();
    if (!m_bStreaming) SetRepaintStatus(TRUE);
    return S_OK;
}

HRESULT CBaseRenderer::Receive(IMediaSample* pSample) {
    CheckPointer(pSample, E_POINTER);
    HRESULT hr = PrepareReceive(pSample);
    // A dropped sample is normal, so the source gets S_OK and goes on sending.
    if (FAILED(hr)) return hr == VFW_E_SAMPLE_REJECTED ? S_OK : hr;
    // The first sample of a pause is shown right away as a still picture. The thread then blocks
    // below until Run schedules that sample.
    if (m_State == State_Paused) {
        PrepareRender();
        // Cleared before asking for m_InterfaceLock: Stop may hold that lock while it waits for
        // this flag, and each would wait for the other.
        m_bInReceive = FALSE;
        {
            CAutoLock lock(&m_InterfaceLock);
            if (m_State == State_Stopped) return S_OK;
            // Set again under the lock, so a Stop that comes later waits for this call once more.
            m_bInReceive = TRUE;
            CAutoLock sampleLock(&m_RendererLock);
            OnReceiveFirstSample(pSample);
        }
        // The pause now has its picture, so a GetState call that is waiting can return.
        Ready();
    }
    hr = WaitForRenderTime();
    // Woken by a stop or a flush, which is no error for the source. The sample is released by that
    // other call.
    if (FAILED(hr)) {
        m_bInReceive = FALSE;
        return S_OK;
    }
    PrepareRender();
    // As above, this must be cleared before the lock is taken.
    m_bInReceive = FALSE;
    CAutoLock lock(&m_InterfaceLock);
    CAutoLock sampleLock(&m_RendererLock);
    // No lock was held during the wait, so another thread may have released the sample meanwhile.
    if (m_pMediaSample) {
        hr = Render(m_pMediaSample);
        ClearPendingSample();
        if (FAILED(hr)) {
            NotifyEvent(EC_ERRORABORT, hr, 0);
            return hr;
        }
    }
    // Must follow ClearPendingSample, since it sends nothing while a sample is held. This delivers
    // an end of stream that arrived during the wait.
    SendEndOfStream();
    CancelNotification();
    return S_OK;
}

BOOL CBaseRenderer::HaveCurrentSample() {
    CAutoLock lock(&m_RendererLock);
    return m_pMediaSample != nullptr;
}

// The caller gets its own reference and must release it. Null means that no sample is held.
IMediaSample* CBaseRenderer::GetCurrentSample() {
    CAutoLock lock(&m_RendererLock);
    if (m_pMediaSample) m_pMediaSample->AddRef();
    return m_pMediaSample;
}

HRESULT CBaseRenderer::Render(IMediaSample* pMediaSample) {
    if (!pMediaSample) return S_FALSE;
    if (!m_bStreaming) return S_FALSE;
    OnRenderStart(pMediaSample);
    // OnRenderEnd runs after the guarded call whether drawing returned success or failure, so it
    // stays paired with OnRenderStart.
    HRESULT hr = StrmbaseGuard([&] { return DoRenderSample(pMediaSample); });
    OnRenderEnd(pMediaSample);
    return hr;
}
