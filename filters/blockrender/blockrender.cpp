// The blocking renderer and its general base.
#include "blockrender.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

const AMOVIESETUP_MEDIATYPE kAudio = {&MEDIATYPE_Audio, &MEDIASUBTYPE_NULL};
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(u"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL,
     const_cast<LPWSTR>(u"Output"), 1, &kAudio},
    {const_cast<LPWSTR>(u"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL,
     const_cast<LPWSTR>(u"Input"), 1, &kAudio},
};
const AMOVIESETUP_FILTER kSetup = {&CLSID_QuorvelBlockingRenderer, u"Quorvel Blocking Renderer",
                                   0x200000, 2, kPins};

LONG g_instances = 0;

// The input pin: named "In", it passes on the size of the upstream allocator's buffers.
class CBlockingInputPin : public CRendererInputPin {
  public:
    CBlockingInputPin(CBlockingRendererBase* owner, HRESULT* phr)
        : CRendererInputPin(owner, phr, u"In"), m_owner(owner) {}
    // The owner hears of a size only after the base pin has accepted the allocator and its
    // properties could be read; otherwise it keeps the size it had. A failure to read them does
    // not fail the connection, since the base class's result is returned.
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override {
        HRESULT hr = CRendererInputPin::NotifyAllocator(allocator, readOnly);
        ALLOCATOR_PROPERTIES props{};
        if (SUCCEEDED(hr) && SUCCEEDED(allocator->GetProperties(&props)))
            m_owner->OnAllocatorBufferSize(props.cbBuffer);
        return hr;
    }
    // Without any wave-out device there is nothing to render to.
    HRESULT CheckConnect(IPin* pin) override {
        if (waveOutGetNumDevs() == 0) return E_NO_WAVE_OUT_DEVICE;
        return CRendererInputPin::CheckConnect(pin);
    }

  private:
    CBlockingRendererBase* m_owner;
};

// A copy of a wave format block, with a cbSize that the block really holds.
std::vector<BYTE> WaveFormatOf(const CMediaType* pmt) {
    // An empty result means that there is no usable format, and both callers turn it into E_FAIL.
    // 16 bytes is the shortest header accepted, the plain PCM form without cbSize.
    if (!pmt->Format() || pmt->FormatLength() < 16) return {};
    // A 16-byte header grows to 18 zeroed bytes, so reading it as WAVEFORMATEX stays inside the
    // block. A 40-byte block with cbSize 22 keeps it, as 18 + 22 = 40; with cbSize 30 it would
    // claim 48 bytes, so the field becomes 0.
    std::vector<BYTE> block(std::max<ULONG>(pmt->FormatLength(), sizeof(WAVEFORMATEX)));
    memcpy(block.data(), pmt->Format(), pmt->FormatLength());
    auto* wfx = reinterpret_cast<WAVEFORMATEX*>(block.data());
    if (pmt->FormatLength() < sizeof(WAVEFORMATEX) || wfx->wFormatTag == WAVE_FORMAT_PCM ||
        sizeof(WAVEFORMATEX) + wfx->cbSize > pmt->FormatLength())
        wfx->cbSize = 0;
    return block;
}

}  // namespace

// ---- CBlockingRendererBase ----

CBlockingRendererBase::CBlockingRendererBase(REFCLSID clsid, LPCTSTR name, LPUNKNOWN outer,
                                             HRESULT* phr)
    : CBaseRenderer(clsid, name, outer, phr) {
    InterlockedIncrement(&g_instances);
}

CBlockingRendererBase::~CBlockingRendererBase() {
    // This is the reference taken in SetSyncSource. The base class holds its own on the clock in
    // use, which may be a different clock or none.
    if (m_offeredClock) m_offeredClock->Release();
}

STDMETHODIMP CBlockingRendererBase::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (riid == IID_IVRendererOptions)
        return GetInterface(static_cast<IVRendererOptions*>(this), ppv);
    if (riid == IID_ISpecifyPropertyPages)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
}

// Only stores the choice. Receive reads it for each sample that gets that far, and
// ApplyClockChoice reads it when a clock is offered or when Stop carries out a waiting change.
STDMETHODIMP CBlockingRendererBase::put_SyncToTimer(LONG sync) {
    CAutoLock lock(&m_optionsLock);
    m_syncToTimer = sync;
    return S_OK;
}
STDMETHODIMP CBlockingRendererBase::get_SyncToTimer(LONG* sync) {
    CheckPointer(sync, E_POINTER);
    CAutoLock lock(&m_optionsLock);
    *sync = m_syncToTimer;
    return S_OK;
}
STDMETHODIMP CBlockingRendererBase::put_StreamDuringPause(LONG stream) {
    CAutoLock lock(&m_optionsLock);
    m_streamDuringPause = stream;
    return S_OK;
}
STDMETHODIMP CBlockingRendererBase::get_StreamDuringPause(LONG* stream) {
    CheckPointer(stream, E_POINTER);
    CAutoLock lock(&m_optionsLock);
    *stream = m_streamDuringPause;
    return S_OK;
}

STDMETHODIMP CBlockingRendererBase::GetPages(CAUUID* pages) {
    CheckPointer(pages, E_POINTER);
    // The count stays 0 until the memory exists, so a caller that looks at it after a failure
    // finds no pages. On success the caller owns the array and frees it with CoTaskMemFree.
    pages->cElems = 0;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) return E_OUTOFMEMORY;
    pages->cElems = 1;
    pages->pElems[0] = CLSID_BlockingRendererPropertyPage;
    return S_OK;
}

// The one pin is made on first request and kept in m_pInputPin, which the base renderer deletes.
// No reference is added for the caller. An index other than 0 and a failed creation both give
// null.
CBasePin* CBlockingRendererBase::GetPin(int n) {
    CAutoLock lock(&m_InterfaceLock);
    if (n != 0) return nullptr;
    if (!m_pInputPin) {
        HRESULT hr = S_OK;
        m_pInputPin = new (std::nothrow) CBlockingInputPin(this, &hr);
        // The pin's constructor reports trouble through hr, so a non-null pointer alone does not
        // prove a usable pin. Clearing the member lets a later call try again.
        if (m_pInputPin && FAILED(hr)) {
            delete m_pInputPin;
            m_pInputPin = nullptr;
        }
    }
    return m_pInputPin;
}

void CBlockingRendererBase::ApplyClockChoice() {
    // The option is copied so that m_optionsLock is free again before the base class is called.
    // Both callers hold m_InterfaceLock, which keeps the state and the clocks steady here.
    LONG sync;
    {
        CAutoLock lock(&m_optionsLock);
        sync = m_syncToTimer;
    }
    // Paused counts as not stopped. While running on clock A, an offer of clock B with sync on is
    // put off, but an offer of A again goes straight through. With sync off, the change is put off
    // only if a clock is in use.
    const bool stopped = m_State == State_Stopped;
    // A running renderer keeps its clock; the change waits for the next stop.
    if (sync ? (m_pClock != m_offeredClock && !stopped) : (m_pClock && !stopped)) {
        m_clockChangePending = TRUE;
        return;
    }
    CBaseFilter::SetSyncSource(sync ? m_offeredClock : nullptr);
}

STDMETHODIMP CBlockingRendererBase::SetSyncSource(IReferenceClock* clock) {
    CAutoLock lock(&m_InterfaceLock);
    // The new clock gains its reference before the old one loses its own, so offering the same
    // clock twice cannot destroy it in between. The offer is remembered even when sync is off or
    // the change has to wait.
    if (clock) clock->AddRef();
    if (m_offeredClock) m_offeredClock->Release();
    m_offeredClock = clock;
    ApplyClockChoice();
    return S_OK;
}

STDMETHODIMP CBlockingRendererBase::Stop() {
    // Wakes a writer that waits for the device before the stop takes the locks it holds.
    m_abortWait.Set();
    HRESULT hr = CBaseRenderer::Stop();
    CAutoLock lock(&m_InterfaceLock);
    // By now the base class has moved to the stopped state, so ApplyClockChoice no longer puts the
    // change off. The flag is cleared first because that call may set it.
    if (m_clockChangePending) {
        m_clockChangePending = FALSE;
        ApplyClockChoice();
    }
    return hr;
}

STDMETHODIMP CBlockingRendererBase::Pause() {
    // Stop leaves the abort event set. Without this reset, a writer in the next session would give
    // up the first time it had to wait for a buffer. Going from running to paused leaves the event
    // alone.
    if (m_State == State_Stopped) m_abortWait.Reset();
    return CBaseRenderer::Pause();
}

HRESULT CBlockingRendererBase::BeginFlush() {
    // Set before the base class starts the flush, so that a writer waiting for a buffer gives up
    // the rest of its sample. EndFlush clears the event again for the data that follows.
    m_abortWait.Set();
    return CBaseRenderer::BeginFlush();
}

HRESULT CBlockingRendererBase::EndFlush() {
    m_abortWait.Reset();
    return CBaseRenderer::EndFlush();
}

void CBlockingRendererBase::OnReceiveFirstSample(IMediaSample*) {
    LONG stream;
    {
        CAutoLock lock(&m_optionsLock);
        stream = m_streamDuringPause;
    }
    // With the option at 0 the usual pause holds: Receive keeps the first sample in
    // WaitForRenderTime until Run. Otherwise StartStreaming lets that wait finish while still
    // paused. Receive calls this with the interface and renderer locks held.
    if (!stream) return;
    // The paused graph already fills the (paused) device; Run starts the sound at once.
    Ready();
    StartStreaming();
}

// Follows one sample from the base class's bookkeeping through the pause and the wait for its time
// to DoRenderSample, then checks for the end of the stream. It blocks the upstream thread
// throughout, which is how a full device slows the source. A rejected sample is dropped and
// reported as S_OK.
HRESULT CBlockingRendererBase::Receive(IMediaSample* sample) {
    CheckPointer(sample, E_POINTER);
    HRESULT hr = PrepareReceive(sample);
    if (FAILED(hr)) return hr == VFW_E_SAMPLE_REJECTED ? S_OK : hr;
    if (m_State == State_Paused) {
        PrepareRender();
        // The flag must be down before the interface lock is requested, or a stop that holds the
        // lock and waits for the flag would deadlock with this thread. Such a stop may have
        // finished meanwhile, hence the second look at the state under the lock.
        m_bInReceive = FALSE;
        {
            CAutoLock lock(&m_InterfaceLock);
            if (m_State == State_Stopped) return S_OK;
            m_bInReceive = TRUE;
            CAutoLock sampleLock(&m_RendererLock);
            OnReceiveFirstSample(sample);
        }
        Ready();
    }
    hr = WaitForRenderTime();
    // A stop or a flush can break the wait. If streaming is over, the sample is given up without
    // an error to the upstream filter.
    if (FAILED(hr) && !m_bStreaming) {
        m_bInReceive = FALSE;
        return S_OK;
    }
    PrepareRender();
    // A stop in progress holds the interface lock and waits for this flag.
    m_bInReceive = FALSE;
    IMediaSample* pending = nullptr;
    {
        CAutoLock lock(&m_InterfaceLock);
        CAutoLock sampleLock(&m_RendererLock);
        pending = m_pMediaSample;
        // ClearPendingSample drops the base class's reference, so this one keeps the sample alive
        // for the write outside the locks. If a flush has already cleared the sample, pending is
        // null and nothing is written.
        if (pending) pending->AddRef();
        ClearPendingSample();
    }
    // The write may wait for the device: it holds neither the interface nor the renderer lock,
    // so Stop, Run and a flush can reach the filter meanwhile.
    hr = S_OK;
    if (pending) {
        hr = DoRenderSample(pending);
        pending->Release();
    }
    LONG sync;
    {
        CAutoLock lock(&m_optionsLock);
        sync = m_syncToTimer;
    }
    // The locks come back in the same order as above, interface before renderer. If the end of
    // stream arrived while this sample was pending, it could not go out then; with the sample
    // gone, SendEndOfStream tries again.
    CAutoLock lock(&m_InterfaceLock);
    CAutoLock sampleLock(&m_RendererLock);
    if (sync) SignalTimerFired();
    SendEndOfStream();
    return FAILED(hr) ? hr : S_OK;
}

// ---- CBlockingRenderer ----

CUnknown* WINAPI CBlockingRenderer::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    auto* filter = new (std::nothrow) CBlockingRenderer(outer, phr);
    if (!filter && phr) *phr = E_OUTOFMEMORY;
    return filter;
}

CBlockingRenderer::CBlockingRenderer(LPUNKNOWN outer, HRESULT* phr)
    : CBlockingRendererBase(CLSID_QuorvelBlockingRenderer, nullptr, outer, phr) {}

// Covers a device that is still open when the last reference goes.
CBlockingRenderer::~CBlockingRenderer() { CloseDevice(); }

STDMETHODIMP CBlockingRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (riid == IID_IVRendererDevice) return GetInterface(static_cast<IVRendererDevice*>(this), ppv);
    return CBlockingRendererBase::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBlockingRenderer::GetDevice(LONG* device) {
    CheckPointer(device, E_POINTER);
    *device = m_device;
    return S_OK;
}

STDMETHODIMP CBlockingRenderer::SetDevice(LONG device) {
    // Takes effect at the next format check or open; a device already open stays in use. The cast
    // to UINT turns -1 into WAVE_MAPPER, the system's own choice of device.
    m_device = device;
    return S_OK;
}

const AMOVIESETUP_FILTER* CBlockingRenderer::GetSetupData() { return &kSetup; }

HRESULT CBlockingRenderer::CheckMediaType(const CMediaType* pmt) {
    if (!pmt || *pmt->Type() != MEDIATYPE_Audio || *pmt->FormatType() != FORMAT_WaveFormatEx)
        return E_FAIL;
    if (waveOutGetNumDevs() == 0) return E_NO_WAVE_OUT_DEVICE;
    std::vector<BYTE> format = WaveFormatOf(pmt);
    if (format.empty()) return E_FAIL;
    // WAVE_FORMAT_QUERY only asks whether the device could play the format. No device is opened,
    // so there is no handle to close.
    return waveOutOpen(nullptr, UINT(m_device), reinterpret_cast<WAVEFORMATEX*>(format.data()), 0,
                       0, WAVE_FORMAT_QUERY) == MMSYSERR_NOERROR
               ? S_OK
               : E_FAIL;
}

STDMETHODIMP CBlockingRenderer::Pause() {
    CAutoLock lock(&m_InterfaceLock);
    HRESULT hr = CBlockingRendererBase::Pause();
    if (SUCCEEDED(hr)) {
        // The base call comes first because, from the stopped state, it leads to Active, which
        // opens the device. Pausing the device then makes it hold the buffers written to it
        // instead of playing them.
        CAutoLock device(&m_RendererLock);
        if (m_wave && !m_errorReported) waveOutPause(m_wave);
    }
    return hr;
}

STDMETHODIMP CBlockingRenderer::Run(REFERENCE_TIME start) {
    {
        CAutoLock lock(&m_InterfaceLock);
        if (m_pInputPin && m_pInputPin->IsConnected()) {
            CAutoLock device(&m_RendererLock);
            // A connected renderer with neither a device nor a reported error was never paused, so
            // Run refuses. After a reported error it goes on without touching the device. An
            // unconnected renderer skips the device altogether.
            if (!m_wave && !m_errorReported) return E_UNEXPECTED;
            if (m_wave && !m_errorReported) waveOutRestart(m_wave);
        }
    }
    HRESULT hr = CBlockingRendererBase::Run(start);
    CAutoLock lock(&m_InterfaceLock);
    CAutoLock device(&m_RendererLock);
    if (FAILED(hr)) {
        // The device was restarted before the base class agreed to run, so a refusal has to pause
        // it again.
        if (m_wave && !m_errorReported) waveOutPause(m_wave);
        return hr;
    }
    // An end of stream that came while the paused device held the data goes out now.
    SendEndOfStream();
    return hr;
}

HRESULT CBlockingRenderer::Active() {
    CAutoLock device(&m_RendererLock);
    m_bufferFree.Set();
    return SUCCEEDED(OpenDevice()) ? S_OK : E_FAIL;
}

HRESULT CBlockingRenderer::Inactive() {
    // Closing needs m_writeLock, which a waiting writer holds. Stop has set the abort event before
    // it gets here, so that writer leaves its wait and lets the lock go.
    CloseDevice();
    return CBlockingRendererBase::Inactive();
}

HRESULT CBlockingRenderer::OpenDevice() {
    if (m_wave || m_errorReported) return S_OK;
    std::vector<BYTE> format = WaveFormatOf(&m_pInputPin->CurrentMediaType());
    if (format.empty()) return E_FAIL;
    auto* wfx = reinterpret_cast<WAVEFORMATEX*>(format.data());
    m_rate = wfx->nSamplesPerSec;
    m_blockAlign = wfx->nBlockAlign;
    // The callback gets no instance pointer from the device; each header carries this in dwUser
    // instead. It must be a static function, as waveOutOpen takes a plain address.
    MMRESULT error = waveOutOpen(&m_wave, UINT(m_device), wfx,
                                 reinterpret_cast<DWORD_PTR>(&WaveOutDone), 0, CALLBACK_FUNCTION);
    if (error != MMSYSERR_NOERROR) {
        m_wave = nullptr;
        ReportError(error);
        return E_FAIL;
    }
    for (int i = 0; i < kBufferCount; i++) {
        auto* header = new (std::nothrow) WAVEHDR{};
        char* data = header ? new (std::nothrow) char[m_bufferSize] : nullptr;
        if (!data) {
            delete header;
            CloseDevice();
            return E_OUTOFMEMORY;
        }
        header->lpData = data;
        header->dwBufferLength = m_bufferSize;
        header->dwUser = reinterpret_cast<DWORD_PTR>(this);
        error = waveOutPrepareHeader(m_wave, header, sizeof *header);
        // This header is not in m_headers yet, so it is freed here. CloseDevice takes care of the
        // ones from earlier rounds of the loop.
        if (error != MMSYSERR_NOERROR) {
            delete[] data;
            delete header;
            ReportError(error);
            CloseDevice();
            return E_FAIL;
        }
        CAutoLock list(&m_listLock);
        // m_headers lists every buffer of the open device, m_free the ones that are idle. Equal
        // sizes therefore mean that the device holds nothing.
        m_headers.push_back(header);
        m_free.push_back(header);
    }
    m_allFree.Set();
    m_bufferFree.Set();
    return S_OK;
}

void CBlockingRenderer::CloseDevice() {
    CAutoLock writer(&m_writeLock);
    if (m_wave) {
        // The reset hands every queued buffer back through the callback, which takes the
        // list lock; it must not be held here.
        MMRESULT error = waveOutReset(m_wave);
        if (error != MMSYSERR_NOERROR) ReportError(error);
        std::vector<WAVEHDR*> headers;
        {
            CAutoLock list(&m_listLock);
            // Both lists are emptied in one step under the lock, while unpreparing and freeing
            // work on the local copy without it.
            headers.swap(m_headers);
            m_free.clear();
        }
        for (WAVEHDR* header : headers) {
            // A buffer the device still holds cannot be freed; it is left to the device.
            if (waveOutUnprepareHeader(m_wave, header, sizeof *header) != MMSYSERR_NOERROR)
                continue;
            delete[] header->lpData;
            delete header;
        }
        error = waveOutClose(m_wave);
        if (error != MMSYSERR_NOERROR) ReportError(error);
        m_wave = nullptr;
    }
    // Lets the next OpenDevice try again and allows a new error to be reported.
    m_errorReported = FALSE;
    m_allFree.Set();
}

void CALLBACK CBlockingRenderer::WaveOutDone(HWAVEOUT, UINT msg, DWORD_PTR, DWORD_PTR p1,
                                             DWORD_PTR) {
    // The device also calls for opening and closing, which carry no header. Only WOM_DONE has one
    // in p1.
    if (msg != WOM_DONE || !p1) return;
    auto* header = reinterpret_cast<WAVEHDR*>(p1);
    reinterpret_cast<CBlockingRenderer*>(header->dwUser)->ReturnBuffer(header);
}

void CBlockingRenderer::ReturnBuffer(WAVEHDR* header) {
    CAutoLock list(&m_listLock);
    m_free.push_back(header);
    // The event changes only when the list goes from empty to one entry, the counterpart of the
    // reset in DoRenderSample when the last one is taken. With four buffers, the fourth return
    // also sets m_allFree. DoRenderSample uses this function too, for a header that the device
    // refused.
    if (m_free.size() == 1) m_bufferFree.Set();
    if (m_free.size() == m_headers.size()) m_allFree.Set();
}

HRESULT CBlockingRenderer::DoRenderSample(IMediaSample* sample) {
    // Held for the whole sample, so CloseDevice cannot free a header or close the handle in the
    // middle of a write.
    CAutoLock writer(&m_writeLock);
    if (!m_wave) return E_FAIL;
    BYTE* p = nullptr;
    sample->GetPointer(&p);
    LONG n = sample->GetActualDataLength();
    while (n > 0) {
        HANDLE waits[] = {m_bufferFree, m_abortWait};
        // If both events are set, the lower index wins, so writing goes on while buffers are free
        // and an abort counts only when it would have to wait. The rest of the sample is then
        // dropped with S_OK.
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) return S_OK;
        WAVEHDR* header = nullptr;
        {
            CAutoLock list(&m_listLock);
            if (!m_free.empty()) {
                header = m_free.back();
                m_free.pop_back();
                if (m_free.empty()) m_bufferFree.Reset();
            }
        }
        if (!header) continue;
        // A sample may need several buffers: with 4096-byte buffers, 10000 bytes go out as 4096,
        // 4096 and 1808. The length is set on every use because an earlier, shorter piece may have
        // left its own value in the header.
        DWORD length = std::min<DWORD>(m_bufferSize, DWORD(n));
        memcpy(header->lpData, p, length);
        header->dwBufferLength = length;
        MMRESULT error = waveOutWrite(m_wave, header, sizeof *header);
        if (error != MMSYSERR_NOERROR) {
            ReportError(error);
            // No callback comes for a refused header. Without this return it would be lost and the
            // two lists could not reach equal size again.
            ReturnBuffer(header);
            return E_FAIL;
        }
        p += length;
        n -= LONG(length);
    }
    return S_OK;
}

HRESULT CBlockingRenderer::SendEndOfStream() {
    CAutoLock device(&m_RendererLock);
    // Nothing goes out before the end has arrived, twice, while an end timer is running or while a
    // sample still waits. Each of these is S_OK, so callers may simply try at any time.
    if (!m_bEOS || m_bEOSDelivered || m_EndOfStreamTimer || m_pMediaSample) return S_OK;
    // A paused device plays nothing: the end goes out once it runs.
    if (!m_bStreaming || m_State != State_Running) return S_OK;
    {
        // Taking a buffer does not reset m_allFree, so the event is worked out afresh here. The
        // list lock keeps a returning buffer from slipping in between the count and the reset,
        // which would leave the wait below without its signal.
        CAutoLock list(&m_listLock);
        if (m_free.size() == m_headers.size())
            m_allFree.Set();
        else
            m_allFree.Reset();
    }
    // The stream is complete when the device has played every buffer.
    HANDLE waits[] = {m_allFree, m_abortWait};
    // An abort ends the wait without announcing the end, and m_bEOSDelivered is not touched here.
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) return S_OK;
    return NotifyEndOfStream();
}

void CBlockingRenderer::ReportError(MMRESULT error) {
    // Only the first error is reported until CloseDevice clears the flag. If the system has a text
    // for it, the event carries that text; otherwise an EC_ERRORABORT with a code is sent.
    if (m_errorReported) return;
    m_errorReported = TRUE;
    char text[256] = {};
    MMRESULT answer = waveOutGetErrorTextA(error, text, sizeof text);
    if (answer == MMSYSERR_NOERROR) {
        // The length includes the terminator because the input length is -1: a three-letter ASCII
        // text gives 4, so 8 bytes are allocated.
        int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
        auto* wide = static_cast<LPWSTR>(CoTaskMemAlloc(size_t(length) * sizeof(WCHAR)));
        if (wide) {
            MultiByteToWideChar(CP_ACP, 0, text, -1, wide, length);
            NotifyEvent(EC_OLE_EVENT, reinterpret_cast<LONG_PTR>(wide), 0);
            return;
        }
        answer = MMSYSERR_NOMEM;
    }
    HRESULT code = answer == MMSYSERR_NODRIVER ? HRESULT(0x7D1)
                   : answer == MMSYSERR_NOMEM  ? E_OUTOFMEMORY
                                               : E_FAIL;
    NotifyEvent(EC_ERRORABORT, code, 0);
}
