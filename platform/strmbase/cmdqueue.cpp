/*
 * Holds calls to be made on a COM object at a set time and hands each one out when it falls due.
 * New builds a command with its own copy of the arguments, and Insert files it in one of two
 * lists. GetDueCommand, which needs a clock and a call to Run first, and GetCommandDueFor pass a
 * due command to the caller, who is left to call Invoke and release it. Whenever a command leaves
 * a list its m_pQueue is cleared, which is how the command knows it is no longer waiting.
 */
#include "cmdqueue.h"

#include <oleauto.h>
#include <vfwmsgs.h>

#include <algorithm>

CDeferredCommand::CDeferredCommand(CCmdQueue* pQ, LPUNKNOWN pUnk, HRESULT* phr,
                                   LPUNKNOWN pUnkExecutor, REFTIME time, GUID* iid,
                                   long dispidMethod, short wFlags, long cArgs,
                                   VARIANT* pDispParams, VARIANT* pvarResult, short* puArgErr,
                                   BOOL bStream)
    : CUnknown(TEXT("Deferred command"), pUnk),
      m_pQueue(pQ),
      m_pUnk(pUnkExecutor),
      m_iid(iid ? *iid : GUID_NULL),
      m_dispidMethod(dispidMethod),
      m_wFlags(wFlags),
      m_pvarResult(pvarResult),
      m_puArgErr(puArgErr),
      m_time(REFERENCE_TIME(time * UNITS)),
      m_bStream(bStream) {
    if (m_pUnk) m_pUnk->AddRef();
    if (cArgs > 0 && pDispParams) {
        m_DispParams.rgvarg = new (std::nothrow) VARIANT[size_t(cArgs)];
        if (!m_DispParams.rgvarg) {
            if (phr) *phr = E_OUTOFMEMORY;
            return;
        }
        for (long i = 0; i < cArgs; i++) {
            // VariantCopy clears its destination first, so the new array memory has to hold a
            // valid empty VARIANT before the copy.
            VariantInit(&m_DispParams.rgvarg[i]);
            VariantCopy(&m_DispParams.rgvarg[i], &pDispParams[i]);
        }
        m_DispParams.cArgs = UINT(cArgs);
    }
}

CDeferredCommand::~CDeferredCommand() {
    for (UINT i = 0; i < m_DispParams.cArgs; i++) VariantClear(&m_DispParams.rgvarg[i]);
    delete[] m_DispParams.rgvarg;
    if (m_pUnk) m_pUnk->Release();
}

STDMETHODIMP CDeferredCommand::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IDeferredCommand)
        return GetInterface(static_cast<IDeferredCommand*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CDeferredCommand::Cancel() {
    if (!m_pQueue) return E_UNEXPECTED;
    CCmdQueue* queue = m_pQueue;
    // Remove drops the queue's reference, which may be the last one, so no member is touched after
    // this call.
    HRESULT hr = queue->Remove(this);
    return hr;
}

STDMETHODIMP CDeferredCommand::Confidence(LONG* pConfidence) {
    CheckPointer(pConfidence, E_POINTER);
    *pConfidence = 100;
    return S_OK;
}

STDMETHODIMP CDeferredCommand::Postpone(REFTIME newtime) {
    REFERENCE_TIME t = REFERENCE_TIME(newtime * UNITS);
    if (t < m_time.m_time) return E_INVALIDARG;
    if (!m_pQueue) return E_UNEXPECTED;
    CCmdQueue* queue = m_pQueue;
    // Remove gives up the queue's reference; this one keeps the command alive until Insert has
    // taken a new one. The time changes only while the command is in neither list, because the
    // lists must stay sorted.
    AddRef();
    HRESULT hr = queue->Remove(this);
    if (SUCCEEDED(hr)) {
        m_time = t;
        hr = queue->Insert(this);
    }
    Release();
    return hr;
}

STDMETHODIMP CDeferredCommand::GetHResult(HRESULT* phrResult) {
    CheckPointer(phrResult, E_POINTER);
    // A cancelled command gets past this test: the caller then receives S_OK, with the initial
    // E_ABORT as the stored result.
    if (m_pQueue) return E_ABORT;  // not run yet
    *phrResult = m_hrResult;
    return S_OK;
}

HRESULT CDeferredCommand::Invoke() {
    IUnknown* itf = nullptr;
    HRESULT hr = m_pUnk ? m_pUnk->QueryInterface(m_iid, reinterpret_cast<void**>(&itf)) : E_POINTER;
    if (FAILED(hr)) {
        m_hrResult = hr;
        return hr;
    }
    IDispatch* dispatch = nullptr;
    hr = itf->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    itf->Release();
    if (FAILED(hr)) {
        m_hrResult = DISP_E_MEMBERNOTFOUND;
        return m_hrResult;
    }
    UINT argErr = 0;
    m_hrResult = dispatch->Invoke(m_dispidMethod, IID_NULL, 0, WORD(m_wFlags), &m_DispParams,
                                  m_pvarResult, nullptr, &argErr);
    if (m_puArgErr) *m_puArgErr = short(argErr);
    dispatch->Release();
    return m_hrResult;
}

CCmdQueue::CCmdQueue(HRESULT*) {}

CCmdQueue::~CCmdQueue() {
    for (auto* list : {&m_listPresentation, &m_listStream}) {
        for (CDeferredCommand* c : *list) {
            // Clients may still hold the command; with the link cut, its Cancel and Postpone
            // return E_UNEXPECTED instead of reaching a destroyed queue.
            c->m_pQueue = nullptr;
            c->Release();
        }
        list->clear();
    }
    if (m_pClock) m_pClock->Release();
}

HRESULT CCmdQueue::New(CDeferredCommand** ppCmd, LPUNKNOWN punk, REFTIME time, GUID* iid,
                       long dispidMethod, short wFlags, long cArgs, VARIANT* pDispParams,
                       VARIANT* pvarResult, short* puArgErr, BOOL bStream) {
    CheckPointer(ppCmd, E_POINTER);
    *ppCmd = nullptr;
    HRESULT hr = S_OK;
    auto* cmd = new (std::nothrow)
        CDeferredCommand(this, nullptr, &hr, punk, time, iid, dispidMethod, wFlags, cArgs,
                         pDispParams, pvarResult, puArgErr, bStream);
    if (!cmd) return E_OUTOFMEMORY;
    if (FAILED(hr)) {
        delete cmd;
        return hr;
    }
    cmd->NonDelegatingAddRef();  // the caller's reference
    hr = Insert(cmd);
    if (FAILED(hr)) {
        cmd->NonDelegatingRelease();
        return hr;
    }
    *ppCmd = cmd;
    return S_OK;
}

HRESULT CCmdQueue::Insert(CDeferredCommand* pCmd) {
    CAutoLock lock(&m_Lock);
    auto& list = pCmd->IsStreamTime() ? m_listStream : m_listPresentation;
    // upper_bound places a command behind those with the same time, so equal times keep their
    // order of arrival: 20 added to 10, 20, 30 lands just before 30.
    auto at = std::upper_bound(list.begin(), list.end(), pCmd,
                               [](const CDeferredCommand* a, const CDeferredCommand* b) {
                                   return a->GetTime().m_time < b->GetTime().m_time;
                               });
    pCmd->AddRef();
    pCmd->m_pQueue = this;
    list.insert(at, pCmd);
    if (IsDue(list.front())) m_evDue.Set();
    return S_OK;
}

HRESULT CCmdQueue::Remove(CDeferredCommand* pCmd) {
    CAutoLock lock(&m_Lock);
    for (auto* list : {&m_listPresentation, &m_listStream}) {
        auto it = std::find(list->begin(), list->end(), pCmd);
        if (it == list->end()) continue;
        list->erase(it);
        pCmd->m_pQueue = nullptr;
        pCmd->Release();
        return S_OK;
    }
    return VFW_E_NOT_FOUND;
}

// The caller holds m_Lock. A stream time is moved onto the clock by the offset from Run: with an
// offset of 50,000,000, a command for 20,000,000 is due once the clock reads 70,000,000. Without a
// clock nothing is due.
BOOL CCmdQueue::IsDue(const CDeferredCommand* pCmd) {
    if (!m_bRunning) return FALSE;
    REFERENCE_TIME now = 0;
    if (!m_pClock || FAILED(m_pClock->GetTime(&now))) return FALSE;
    REFERENCE_TIME due = pCmd->GetTime().m_time;
    if (pCmd->IsStreamTime()) due += m_StreamTimeOffset;
    return due <= now;
}

// A timeout of zero means one look at the lists; a negative one waits without limit. When both
// lists have a due command, the presentation one goes first, whatever the two times are.
HRESULT CCmdQueue::GetDueCommand(CDeferredCommand** ppCmd, long msTimeout) {
    CheckPointer(ppCmd, E_POINTER);
    *ppCmd = nullptr;
    DWORD start = GetTickCount();
    for (;;) {
        {
            CAutoLock lock(&m_Lock);
            for (auto* list : {&m_listPresentation, &m_listStream}) {
                if (list->empty() || !IsDue(list->front())) continue;
                CDeferredCommand* cmd = list->front();
                list->erase(list->begin());
                cmd->m_pQueue = nullptr;
                *ppCmd = cmd;  // the queue's reference goes to the caller
                return S_OK;
            }
            m_evDue.Reset();
        }
        long waited = long(GetTickCount() - start);
        if (msTimeout >= 0 && waited >= msTimeout) return E_ABORT;
        // The wait is cut into slices of at most 10 ms because Insert and Run set the event, while
        // the clock reaching a command's time does not. With a timeout of 25 and 20 ms gone, the
        // slice is 5.
        DWORD wait = msTimeout < 0 ? 10 : DWORD(std::min<long>(10, msTimeout - waited));
        WaitForSingleObject(m_evDue, wait);
    }
}

// Goes by the given time alone, without the clock or the running state, and looks at the stream
// list first. S_FALSE passes SUCCEEDED, so callers have to test for S_OK or a null pointer.
HRESULT CCmdQueue::GetCommandDueFor(REFERENCE_TIME tStream, CDeferredCommand** ppCmd) {
    CheckPointer(ppCmd, E_POINTER);
    *ppCmd = nullptr;
    CAutoLock lock(&m_Lock);
    if (!m_listStream.empty() && m_listStream.front()->GetTime().m_time <= tStream) {
        *ppCmd = m_listStream.front();
        m_listStream.erase(m_listStream.begin());
        (*ppCmd)->m_pQueue = nullptr;
        return S_OK;
    }
    if (!m_listPresentation.empty() && m_listPresentation.front()->GetTime().m_time <= tStream) {
        *ppCmd = m_listPresentation.front();
        m_listPresentation.erase(m_listPresentation.begin());
        (*ppCmd)->m_pQueue = nullptr;
        return S_OK;
    }
    return S_FALSE;
}

HRESULT CCmdQueue::Run(REFERENCE_TIME tStreamTimeOffset) {
    CAutoLock lock(&m_Lock);
    m_StreamTimeOffset = tStreamTimeOffset;
    m_bRunning = TRUE;
    m_evDue.Set();
    return S_OK;
}

HRESULT CCmdQueue::EndRun() {
    CAutoLock lock(&m_Lock);
    m_bRunning = FALSE;
    return S_OK;
}

HRESULT CCmdQueue::SetSyncSource(IReferenceClock* pClock) {
    CAutoLock lock(&m_Lock);
    // AddRef comes before Release so that setting the same clock again cannot destroy it in
    // between.
    if (pClock) pClock->AddRef();
    if (m_pClock) m_pClock->Release();
    m_pClock = pClock;
    return S_OK;
}
