/*
 * Keeps a source filter's array of stream pins and runs the worker thread with which each pin
 * fills and delivers samples. A stream enters its filter's array in its constructor and leaves it
 * in its destructor. Active commits the allocator, creates the thread and sends it init, then
 * pause; ThreadProc answers both and enters the buffer loop, which works until a stop, the end of
 * the stream, an error or a refusal downstream. Inactive decommits, then sends stop and exit.
 * CallWorker blocks its caller until the worker replies, so each request needs its reply.
 */
#include "source.h"

#include <new>

// ---- CSource ----

CSource::CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid, HRESULT*)
    : CBaseFilter(pName, lpunk, &m_cStateLock, clsid) {}

CSource::CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid)
    : CBaseFilter(pName, lpunk, &m_cStateLock, clsid) {}

// Deleting the last stream first leaves RemovePin nothing to shift, and the loop ends because each
// deletion lowers m_iPins.
CSource::~CSource() {
    // Each stream removes itself from the array as it goes.
    while (m_iPins != 0) delete m_paStreams[m_iPins - 1];
    delete[] m_paStreams;
}

HRESULT CSource::AddPin(CSourceStream* pStream) {
    CAutoLock lock(&m_cStateLock);
    // The old array stays in use until the copy is complete, so a failed allocation leaves the
    // pins as they were.
    auto** paStreams = new (std::nothrow) CSourceStream*[m_iPins + 1];
    if (!paStreams) return E_OUTOFMEMORY;
    for (int i = 0; i < m_iPins; i++) paStreams[i] = m_paStreams[i];
    paStreams[m_iPins] = pStream;
    delete[] m_paStreams;
    m_paStreams = paStreams;
    m_iPins++;
    IncrementPinVersion();
    return S_OK;
}

HRESULT CSource::RemovePin(CSourceStream* pStream) {
    for (int i = 0; i < m_iPins; i++) {
        if (m_paStreams[i] != pStream) continue;
        // Removing B from A, B, C leaves A, C, C with a count of 2; the stale last slot lies past
        // m_iPins, and AddPin copies only the counted ones.
        for (int j = i; j + 1 < m_iPins; j++) m_paStreams[j] = m_paStreams[j + 1];
        m_iPins--;
        IncrementPinVersion();
        return S_OK;
    }
    return S_FALSE;
}

STDMETHODIMP CSource::FindPin(LPCWSTR Id, IPin** ppPin) {
    CheckPointer(ppPin, E_POINTER);
    CheckPointer(Id, E_POINTER);
    // Pins are found by their one-based number, as their ids say.
    int i = 0;
    for (const WCHAR* p = Id; *p; ++p) {
        // The limit is tested before the multiplication, so i reaches 1000009 at most and cannot
        // overflow. A number that goes on beyond that, or an id with other characters, is left to
        // the base class.
        if (*p < u'0' || *p > u'9' || i > 100000) {
            *ppPin = nullptr;
            return CBaseFilter::FindPin(Id, ppPin);
        }
        i = i * 10 + (*p - u'0');
    }
    *ppPin = (i >= 1 && i <= m_iPins) ? GetPin(i - 1) : nullptr;
    if (!*ppPin) return VFW_E_NOT_FOUND;
    (*ppPin)->AddRef();
    return S_OK;
}

int CSource::FindPinNumber(IPin* iPin) {
    for (int i = 0; i < m_iPins; ++i)
        if (static_cast<IPin*>(m_paStreams[i]) == iPin) return i;
    return -1;
}

int CSource::GetPinCount() {
    CAutoLock lock(&m_cStateLock);
    return m_iPins;
}

CBasePin* CSource::GetPin(int n) {
    CAutoLock lock(&m_cStateLock);
    return (n >= 0 && n < m_iPins) ? m_paStreams[n] : nullptr;
}

// ---- CSourceStream ----

CSourceStream::CSourceStream(LPCTSTR pObjectName, HRESULT* phr, CSource* ps, LPCWSTR pPinName)
    : CAMThread(phr),
      CBaseOutputPin(pObjectName, ps, ps->pStateLock(), phr, pPinName),
      m_pFilter(ps) {
    HRESULT hr = m_pFilter->AddPin(this);
    if (FAILED(hr) && phr) *phr = hr;
}

CSourceStream::~CSourceStream() {
    m_pFilter->RemovePin(this);
}

HRESULT CSourceStream::CheckMediaType(const CMediaType* pMediaType) {
    CAutoLock lock(m_pFilter->pStateLock());
    CMediaType mt;
    GetMediaType(&mt);
    return mt == *pMediaType ? S_OK : E_FAIL;
}

HRESULT CSourceStream::GetMediaType(int iPosition, CMediaType* pMediaType) {
    CAutoLock lock(m_pFilter->pStateLock());
    if (iPosition < 0) return E_INVALIDARG;
    // This is a success code, so a caller walking the types has to compare with S_OK to stop here.
    if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
    return GetMediaType(pMediaType);
}

STDMETHODIMP CSourceStream::QueryId(LPWSTR* Id) {
    CheckPointer(Id, E_POINTER);
    int i = 1 + m_pFilter->FindPinNumber(this);
    if (i < 1) return VFW_E_NOT_FOUND;
    *Id = static_cast<LPWSTR>(CoTaskMemAlloc(12 * sizeof(WCHAR)));
    if (!*Id) return E_OUTOFMEMORY;
    char digits[12];
    int n = snprintf(digits, sizeof digits, "%d", i);
    // Running to n inclusive copies the terminator too; the longest int takes 11 characters, which
    // with it fill the 12.
    for (int k = 0; k <= n; k++) (*Id)[k] = WCHAR(digits[k]);
    return S_OK;
}

HRESULT CSourceStream::Active() {
    CAutoLock lock(m_pFilter->pStateLock());
    if (m_pFilter->IsActive()) return S_FALSE;
    if (!IsConnected()) return S_OK;
    // The allocator has to be committed before the worker starts asking it for buffers.
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr)) return hr;
    if (!Create()) return E_FAIL;
    hr = Init();
    if (FAILED(hr)) return hr;
    return Pause();
}

// The state lock is held while Stop and Exit wait for the worker, so FillBuffer must not wait for
// that lock.
HRESULT CSourceStream::Inactive() {
    CAutoLock lock(m_pFilter->pStateLock());
    if (!IsConnected()) return S_OK;
    // Decommit first: a worker blocked in GetBuffer wakes and sees the command.
    HRESULT hr = CBaseOutputPin::Inactive();
    if (FAILED(hr)) return hr;
    if (ThreadExists()) {
        hr = Stop();
        if (FAILED(hr)) return hr;
        // The buffer loop would refuse CMD_EXIT with E_UNEXPECTED, so Stop has to bring the worker
        // back to ThreadProc first.
        hr = Exit();
        if (FAILED(hr)) return hr;
        Close();
    }
    return S_OK;
}

DWORD CSourceStream::ThreadProc() {
    Command com;
    do {
        com = GetRequest();
        if (com != CMD_INIT) Reply(DWORD(E_UNEXPECTED));
    } while (com != CMD_INIT);
    HRESULT hr = StrmbaseGuard([&] { return OnThreadCreate(); });
    if (FAILED(hr)) {
        StrmbaseGuard([&] { return OnThreadDestroy(); });
        Reply(DWORD(hr));
        return 1;
    }
    Reply(S_OK);
    Command cmd;
    do {
        cmd = GetRequest();
        switch (cmd) {
            case CMD_EXIT:
                Reply(S_OK);
                break;
            case CMD_RUN:
            case CMD_PAUSE:
                // The reply goes out before the loop starts; otherwise the caller would be blocked
                // for as long as the stream plays.
                Reply(S_OK);
                DoBufferProcessingLoop();
                break;
            case CMD_STOP:
                Reply(S_OK);
                break;
            default:
                Reply(DWORD(E_NOTIMPL));
                break;
        }
    } while (cmd != CMD_EXIT);
    StrmbaseGuard([&] { return OnThreadDestroy(); });
    return 0;
}

HRESULT CSourceStream::DoBufferProcessingLoop() {
    Command com;
    StrmbaseGuard([&] { return OnThreadStartPlay(); });
    do {
        while (!CheckRequest(&com)) {
            IMediaSample* pSample = nullptr;
            HRESULT hr = GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
            if (FAILED(hr)) {
                // Decommitted: a stop is on its way; wait for it.
                WaitForSingleObject(GetRequestHandle(), INFINITE);
                continue;
            }
            // Success codes other than S_OK and S_FALSE land in the error branch as well.
            hr = StrmbaseGuard([&] { return FillBuffer(pSample); });
            if (hr == S_OK) {
                hr = Deliver(pSample);
                pSample->Release();
                // Downstream refused the sample (S_FALSE to stop, or an error it reports).
                if (hr != S_OK) return S_OK;
            } else if (hr == S_FALSE) {
                pSample->Release();
                DeliverEndOfStream();
                return S_OK;
            } else {
                // The error is reported before the end of stream goes out, so that nobody
                // takes the stream for complete.
                pSample->Release();
                m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
                DeliverEndOfStream();
                return hr;
            }
        }
        // A run or pause while streaming needs only a reply.
        if (com == CMD_RUN || com == CMD_PAUSE)
            Reply(S_OK);
        else if (com != CMD_STOP)
            Reply(DWORD(E_UNEXPECTED));
    } while (com != CMD_STOP);
    // The stop is still unanswered here: CheckRequest only looks at a request, and ThreadProc's
    // GetRequest then takes it and replies.
    return S_FALSE;
}
