// The audio capture filter and its output pin.
#include "capture.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <string>

namespace {

// Records from a wave-in device and sends the sound downstream as time-stamped samples. Pausing
// from stopped starts the pin's worker thread, which opens the device in OnThreadCreate and queues
// empty buffers on it. The device hands each one back through WaveInDone, which queues it and
// signals the worker; DoBufferProcessingLoop then has FillBuffer copy it into samples, and a
// used-up buffer returns to the device. The filled queue is shared by the callback and the worker
// under m_streamLock. Stopping flushes downstream first, then ends the worker, and OnThreadDestroy
// closes the device and frees the buffers.
const AMOVIESETUP_MEDIATYPE kAudio = {&MEDIATYPE_Audio, &MEDIASUBTYPE_NULL};
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(u"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kAudio},
};
const AMOVIESETUP_FILTER kSetup = {&CLSID_QuorvelAudioCapture, u"Quorvel Audio Capture", 0x400000,
                                   1, kPins};

// Reference time counts in 100 ns units; this many make one second.
constexpr LONGLONG kUnits = 10000000;
constexpr LONGLONG kForever = 922337203685LL;  // the largest time, in seconds
constexpr DWORD kSeekingCaps = 0x20;           // the duration only
constexpr LONG kLargestBufferKilobytes = 1024;

// Capture pins in the process: one capture filter at a time.
std::atomic<LONG> g_capturePins{0};

// The fields depend on each other: 2 channels of 16 bits make a 4-byte frame, and 44100 frames of
// 4 bytes make 176400 bytes a second.
const WAVEFORMATEX kDefaultFormat = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};

}  // namespace

// ---- Output pin ----

CAudioCaptureStream::CAudioCaptureStream(HRESULT* phr, CAudioCaptureFilter* filter, LPCWSTR name)
    : CSourceStream(TEXT("Audio capture stream"), phr, filter, name), m_capture(filter) {
    auto* p = reinterpret_cast<const BYTE*>(&kDefaultFormat);
    m_format.assign(p, p + sizeof(WAVEFORMATEX));
    // A refused second pin is counted as well; its destructor takes it off again, so the count
    // stays balanced.
    if (++g_capturePins > 1 && phr) *phr = E_UNEXPECTED;
}

CAudioCaptureStream::~CAudioCaptureStream() {
    OnThreadDestroy();
    --g_capturePins;
}

STDMETHODIMP CAudioCaptureStream::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (riid == IID_IVCaptureConfig) return GetInterface(static_cast<IVCaptureConfig*>(this), ppv);
    // Seeking asked of the pin is answered by the filter, while the filter passes IVCaptureConfig
    // to the pin. Each handles the interface it is asked for by the other, so the two never
    // forward in a circle.
    if (riid == IID_IMediaSeeking) return m_capture->NonDelegatingQueryInterface(riid, ppv);
    return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CAudioCaptureStream::GetDevice(LONG* device) {
    CheckPointer(device, E_POINTER);
    *device = m_device;
    return S_OK;
}

STDMETHODIMP CAudioCaptureStream::SetDevice(LONG device) {
    // Only stored here: the device is opened with it when the worker next starts, and a running
    // capture keeps the device it has.
    m_device = device;
    return S_OK;
}

STDMETHODIMP CAudioCaptureStream::GetFormatSize(LONG* size) {
    CheckPointer(size, E_POINTER);
    *size = LONG(m_format.size());
    return S_OK;
}

STDMETHODIMP CAudioCaptureStream::GetFormat(WAVEFORMATEX* format) {
    CheckPointer(format, E_POINTER);
    // Copies the whole stored format, 18 bytes for PCM and more when there are extra bytes, so the
    // caller's buffer must hold what GetFormatSize reports.
    memcpy(format, m_format.data(), m_format.size());
    return S_OK;
}

STDMETHODIMP CAudioCaptureStream::SetFormat(WAVEFORMATEX* format) {
    if (!format) return E_INVALIDARG;
    const bool pcm = format->wFormatTag == WAVE_FORMAT_PCM;
    // WAVE_FORMAT_QUERY asks whether the device takes the format without opening it. A refusal
    // ends the call only for PCM; other format tags go on to the checks below.
    if (waveInOpen(nullptr, UINT(m_device), format, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR &&
        pcm)
        return E_FAIL;
    // The frame size and rate divide the buffer and time arithmetic.
    if (format->nBlockAlign == 0 || format->nSamplesPerSec == 0 || format->nAvgBytesPerSec == 0)
        return E_INVALIDARG;
    if (memcmp(format, m_format.data(), sizeof(WAVEFORMATEX)) == 0) return S_OK;
    // A compressed format keeps its extra bytes; PCM has none.
    const WORD extra = pcm ? 0 : format->cbSize;
    {
        // The lock covers only the swap of the bytes, which the worker reads through Format(); the
        // reconnection below runs without it.
        CAutoLock lock(&m_streamLock);
        auto* p = reinterpret_cast<const BYTE*>(format);
        m_format.assign(p, p + sizeof(WAVEFORMATEX) + extra);
        // Keeps cbSize in step with the stored length, 18 + cbSize bytes, even if a PCM caller
        // left some other value in that field.
        reinterpret_cast<WAVEFORMATEX*>(m_format.data())->cbSize = extra;
    }
    if (!IsConnected()) return S_OK;
    // A connected pin has to agree on the new type with its peer, because OnThreadCreate refuses
    // to start while the connection's type differs from m_format.
    return m_capture->ReconnectPin(this, nullptr);
}

STDMETHODIMP CAudioCaptureStream::SetBuffers(LONG kilobytes, LONG seconds) {
    // At most 1024 KB, so the byte count is at most 1048576 and fits a DWORD easily. Zero seconds
    // is allowed, since OnThreadCreate makes at least two buffers anyway.
    if (kilobytes <= 0 || kilobytes > kLargestBufferKilobytes || seconds < 0) return E_INVALIDARG;
    m_bufferSize = DWORD(kilobytes) * 1024;
    m_bufferSeconds = seconds;
    return S_OK;
}

STDMETHODIMP CAudioCaptureStream::GetBuffers(LONG* kilobytes, LONG* seconds) {
    CheckPointer(kilobytes, E_POINTER);
    CheckPointer(seconds, E_POINTER);
    *kilobytes = LONG(m_bufferSize / 1024);
    *seconds = m_bufferSeconds;
    return S_OK;
}

STDMETHODIMP CAudioCaptureStream::Connect(IPin* receivePin, const AM_MEDIA_TYPE* pmt) {
    // Without a recording device the connection is refused before any type is negotiated.
    if (waveInGetNumDevs() == 0) return E_NO_WAVE_IN_DEVICE;
    return CSourceStream::Connect(receivePin, pmt);
}

HRESULT CAudioCaptureStream::GetMediaType(CMediaType* pmt) {
    CheckPointer(pmt, E_POINTER);
    CAutoLock lock(&m_streamLock);
    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Audio);
    pmt->SetSubtype(&GUID_NULL);
    pmt->SetFormatType(&FORMAT_WaveFormatEx);
    if (!pmt->SetFormat(m_format.data(), ULONG(m_format.size()))) return E_OUTOFMEMORY;
    pmt->SetSampleSize(m_bufferSize);
    return S_OK;
}

HRESULT CAudioCaptureStream::DecideBufferSize(IMemAllocator* allocator,
                                              ALLOCATOR_PROPERTIES* request) {
    CheckPointer(allocator, E_POINTER);
    CheckPointer(request, E_POINTER);
    // Lock order is filter state first, stream second, the same as when Pause holds the state lock
    // and reaches Active. Taking them the other way round could deadlock.
    CAutoLock filterLock(m_pFilter->pStateLock());
    CAutoLock lock(&m_streamLock);
    // A little over 50 ms.
    const WAVEFORMATEX* wfx = Format();
    // For the default format, 44100 * 4 / 20 is 8820, rounded down to 8816 and raised by 8 to 8824
    // bytes. The 64-bit product keeps high rates from wrapping.
    request->cbBuffer = LONG((ULONGLONG(wfx->nSamplesPerSec) * wfx->nBlockAlign / 20) / 8 * 8 + 8);
    request->cBuffers = 2;
    if (request->cbAlign == 0) request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    // An allocator may grant less than was asked for; smaller buffers are refused.
    return actual.cbBuffer < request->cbBuffer ? E_FAIL : S_OK;
}

HRESULT CAudioCaptureStream::Active() {
    {
        // The counters are reset before CSourceStream::Active creates the worker, which starts
        // using them at once.
        CAutoLock lock(&m_streamLock);
        m_framesCaptured = 0;
        m_ended = FALSE;
        // Only the length of the range matters, as nothing is skipped to reach the start: 44100 to
        // 132300 records 88200 frames, two seconds at 44100 Hz.
        if (m_capture->m_positionsSet) m_framesRemaining = m_stop - m_start;
    }
    return CSourceStream::Active();
}

HRESULT CAudioCaptureStream::OnThreadCreate() {
    CAutoLock lock(&m_streamLock);
    m_started = FALSE;
    CMediaType current;
    // The comparison covers the type GUIDs and the format bytes but not the sample size, so a new
    // SetBuffers value does not make the connection look stale.
    if (FAILED(GetMediaType(&current)) || !(current == m_mt)) return E_UNEXPECTED;
    const WAVEFORMATEX* wfx = Format();
    MMRESULT error = waveInOpen(&m_wave, UINT(m_device), wfx,
                                reinterpret_cast<DWORD_PTR>(&WaveInDone), 0, CALLBACK_FUNCTION);
    if (error != MMSYSERR_NOERROR) {
        // A null handle tells OnThreadDestroy that there is nothing to reset or close.
        m_wave = nullptr;
        ReportError(error);
        return E_FAIL;
    }
    // With the defaults, 4 * 176400 / 32768 gives 21 buffers. The minimum of two lets the device
    // fill one while the worker empties the other.
    const ULONGLONG count =
        std::max<ULONGLONG>(2, ULONGLONG(m_bufferSeconds) * wfx->nAvgBytesPerSec / m_bufferSize);
    for (ULONGLONG i = 0; i < count; i++) {
        auto* header = new (std::nothrow) WAVEHDR{};
        char* data = header ? new (std::nothrow) char[m_bufferSize] : nullptr;
        if (!data) {
            delete header;
            // On any failure here the base class's thread procedure calls OnThreadDestroy, which
            // cleans up the headers queued so far. This one is not in the list yet, so it is
            // deleted on the spot.
            return E_OUTOFMEMORY;
        }
        header->lpData = data;
        header->dwBufferLength = m_bufferSize;
        // Carries the pin to WaveInDone, since the device is opened with no instance value.
        header->dwUser = reinterpret_cast<DWORD_PTR>(this);
        // Listed before it is prepared, so that a failure in the next two calls still leaves it
        // for OnThreadDestroy to free.
        m_headers.push_back(header);
        // A header must be prepared before it can be queued on the device.
        error = waveInPrepareHeader(m_wave, header, sizeof *header);
        if (error == MMSYSERR_NOERROR) error = waveInAddBuffer(m_wave, header, sizeof *header);
        if (error != MMSYSERR_NOERROR) {
            ReportError(error);
            return E_FAIL;
        }
    }
    return S_OK;
}

HRESULT CAudioCaptureStream::OnThreadDestroy() {
    HRESULT hr = S_OK;
    if (m_wave) {
        // The stream lock is not held here: the reset returns all pending buffers through
        // WaveInDone, which takes that lock, and holding it could deadlock. The order is fixed
        // too, as buffers must be back before they are unprepared, and the device cannot close
        // while it still holds some.
        MMRESULT error = waveInReset(m_wave);
        if (error != MMSYSERR_NOERROR) ReportError(error);
        for (WAVEHDR* header : m_headers) waveInUnprepareHeader(m_wave, header, sizeof *header);
        error = waveInClose(m_wave);
        if (error != MMSYSERR_NOERROR) {
            ReportError(error);
            hr = E_UNEXPECTED;
        }
        m_wave = nullptr;
    }
    CAutoLock lock(&m_streamLock);
    // Buffers a device that would not close may still fill are left to it.
    if (SUCCEEDED(hr))
        for (WAVEHDR* header : m_headers) {
            delete[] header->lpData;
            delete header;
        }
    // The lists end empty and the handle null, so the destructor can call this again after the
    // worker already did.
    m_headers.clear();
    m_filled.clear();
    m_consumed = 0;
    m_bufferFilled.Reset();
    return hr;
}

void CALLBACK CAudioCaptureStream::WaveInDone(HWAVEIN, UINT msg, DWORD_PTR, DWORD_PTR p1,
                                              DWORD_PTR) {
    // Open and close messages carry no header and leave before the lock is touched, which matters
    // because OnThreadCreate opens the device while holding it.
    if (msg != WIM_DATA || !p1 || g_capturePins == 0) return;
    auto* header = reinterpret_cast<WAVEHDR*>(p1);
    auto* pin = reinterpret_cast<CAudioCaptureStream*>(header->dwUser);
    CAutoLock lock(&pin->m_streamLock);
    pin->m_filled.push_back(header);
    // The event needs setting only when the queue stops being empty. It is manual-reset and stays
    // set until the worker finds or makes the queue empty, under this same lock.
    if (pin->m_filled.size() == 1) pin->m_bufferFilled.Set();
}

HRESULT CAudioCaptureStream::StartDevice() {
    // Repeated calls do nothing once the device is recording, so each pause and run command can
    // come through here.
    if (m_wave && !m_started) {
        MMRESULT error = waveInStart(m_wave);
        if (error != MMSYSERR_NOERROR) {
            ReportError(error);
            return E_FAIL;
        }
    }
    m_started = TRUE;
    return S_OK;
}

HRESULT CAudioCaptureStream::DoBufferProcessingLoop() {
    // The pause or run that started this loop was answered already: the device starts now.
    if (FAILED(StartDevice()) || m_ended) return S_OK;
    for (;;) {
        // The request handle comes first because the lowest signalled index wins: a command is
        // seen even when filled buffers keep the other event set.
        HANDLE waits[] = {GetRequestHandle(), m_bufferFilled};
        DWORD which = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (which == WAIT_OBJECT_0) {
            // Only looks at the request, which stays pending until Reply. A stop or exit that
            // leaves the loop is therefore still there for the thread procedure to take and
            // answer.
            Command command = Command(GetRequestParam());
            if (command == CMD_PAUSE || command == CMD_RUN) {
                // The sender is blocked until this reply and receives the device's start result.
                Reply(DWORD(StartDevice()));
                continue;
            }
            if (command == CMD_STOP) {
                HRESULT hr = S_OK;
                if (m_started && m_wave) {
                    MMRESULT error = waveInStop(m_wave);
                    if (error != MMSYSERR_NOERROR) ReportError(error);
                    // The reset sends the queued buffers back through WaveInDone, so the stream
                    // lock must not be held here either.
                    error = waveInReset(m_wave);
                    if (error != MMSYSERR_NOERROR) {
                        ReportError(error);
                        hr = E_FAIL;
                    }
                }
                m_started = FALSE;
                m_bufferFilled.Reset();
                return hr;  // the thread answers the stop
            }
            if (command == CMD_EXIT) return S_OK;
            // An unknown command still gets an answer, or its sender would wait forever.
            Reply(DWORD(E_UNEXPECTED));
            continue;
        }
        {
            // Buffers the device handed back empty go straight back to it.
            CAutoLock lock(&m_streamLock);
            while (!m_filled.empty() && m_filled.front()->dwBytesRecorded <= m_consumed) {
                WAVEHDR* header = m_filled.front();
                m_filled.pop_front();
                // The offset belongs to the buffer at the front, so it restarts whenever that
                // buffer leaves the queue.
                m_consumed = 0;
                if (m_wave) waveInAddBuffer(m_wave, header, sizeof *header);
            }
            if (m_filled.empty()) {
                // Checked and reset under one lock; otherwise a buffer queued between the two
                // steps would lose its signal and the worker could sleep on it.
                m_bufferFilled.Reset();
                continue;
            }
        }
        IMediaSample* sample = nullptr;
        // May block until downstream releases a sample, so it runs without the stream lock, which
        // WaveInDone needs. After a failure the filled event is still set, and only the wait for a
        // request keeps the loop from spinning.
        if (FAILED(GetDeliveryBuffer(&sample, nullptr, nullptr, 0))) {
            // Decommitted: a stop is on its way.
            WaitForSingleObject(GetRequestHandle(), INFINITE);
            continue;
        }
        HRESULT hr = FillBuffer(sample);
        // FillBuffer returns S_FALSE when no frames remain up to the stop position; the sample is
        // still unused and goes back to the allocator.
        if (hr == S_FALSE) {
            sample->Release();
            m_ended = TRUE;
            DeliverEndOfStream();
            return S_OK;
        }
        if (FAILED(hr)) {
            sample->Release();
            m_ended = TRUE;
            // Ends the stream before reporting the abort, so that downstream filters do not keep
            // waiting for data.
            DeliverEndOfStream();
            m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
            return hr;
        }
        hr = Deliver(sample);
        sample->Release();
        // S_FALSE or an error means downstream wants no more for now. The thread goes back to
        // waiting for commands, and as m_ended is not set, a later run can enter the loop again.
        if (hr != S_OK) return S_OK;
    }
}

HRESULT CAudioCaptureStream::FillBuffer(IMediaSample* sample) {
    CAutoLock lock(&m_streamLock);
    if (m_framesRemaining <= 0) return S_FALSE;
    // The loop calls this only after finding a filled buffer, and nothing but the worker removes
    // one.
    if (m_filled.empty()) return E_UNEXPECTED;
    const WAVEFORMATEX* wfx = Format();
    WAVEHDR* header = m_filled.front();
    // A capture buffer larger than the sample goes out over several samples, whole frames
    // each, and the stream ends exactly at its stop position.
    LONGLONG n = std::min<LONGLONG>(header->dwBytesRecorded - m_consumed, sample->GetSize());
    // The default remaining count is about 9.2e11 frames, so multiplying by the frame size stays
    // far below the 64-bit limit.
    n = std::min<LONGLONG>(n, m_framesRemaining * wfx->nBlockAlign);
    // With 4-byte frames, 8826 bytes become 8824. A leftover shorter than one frame goes out as it
    // is and counts as zero frames; rounding it to nothing would leave the buffer at the front for
    // good.
    if (n >= wfx->nBlockAlign) n = n / wfx->nBlockAlign * wfx->nBlockAlign;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    memcpy(data, header->lpData + m_consumed, size_t(n));
    sample->SetActualDataLength(LONG(n));
    CRefTime now;
    REFERENCE_TIME start = 0;
    // Stream time runs from the graph's start; a buffer captured before it starts at 0.
    if (m_capture->m_State == State_Running && SUCCEEDED(m_capture->StreamTime(now)))
        start = std::max<REFERENCE_TIME>(0, now);
    // The length comes from the byte rate: 8824 bytes at 176400 a second last 500226 units, about
    // 50 ms.
    REFERENCE_TIME end = start + n * kUnits / wfx->nAvgBytesPerSec;
    sample->SetTime(&start, &end);
    m_framesCaptured += n / wfx->nBlockAlign;
    m_framesRemaining -= n / wfx->nBlockAlign;
    m_consumed += DWORD(n);
    if (m_consumed >= header->dwBytesRecorded) {
        // Taken off the queue before it goes back to the device, which may refill it and have
        // WaveInDone queue it again.
        m_filled.pop_front();
        m_consumed = 0;
        if (m_filled.empty()) m_bufferFilled.Reset();
        MMRESULT error =
            m_wave ? waveInAddBuffer(m_wave, header, sizeof *header) : MMSYSERR_NOERROR;
        if (error != MMSYSERR_NOERROR) {
            ReportError(error);
            // The data was already copied, but the loop drops this sample and ends the stream.
            return E_FAIL;
        }
    }
    return S_OK;
}

void CAudioCaptureStream::ReportError(MMRESULT error) {
    // Only the first failure is reported in the pin's lifetime: the flag is never cleared, so one
    // fault does not flood the graph with events.
    if (m_errorReported) return;
    m_errorReported = TRUE;
    char text[256] = {};
    MMRESULT answer = waveInGetErrorTextA(error, text, sizeof text);
    if (answer == MMSYSERR_NOERROR) {
        // The input length of -1 makes the count include the terminating null, so the allocation
        // has room for it.
        int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
        auto* wide = static_cast<LPWSTR>(CoTaskMemAlloc(size_t(length) * sizeof(WCHAR)));
        if (wide) {
            MultiByteToWideChar(CP_ACP, 0, text, -1, wide, length);
            m_pFilter->NotifyEvent(EC_OLE_EVENT, reinterpret_cast<LONG_PTR>(wide), 0);
            return;
        }
        answer = MMSYSERR_NOMEM;
    }
    // Reached when no message text could be had; the reason for that, not the original error,
    // picks the code sent.
    HRESULT code = answer == MMSYSERR_NODRIVER ? HRESULT(0x7D1)
                   : answer == MMSYSERR_NOMEM  ? E_OUTOFMEMORY
                                               : E_FAIL;
    m_pFilter->NotifyEvent(EC_ERRORABORT, code, 0);
}

// ---- Filter ----

CUnknown* WINAPI CAudioCaptureFilter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    // A failing constructor reports through phr and the object is still returned, so the caller
    // has to check both.
    auto* filter = new (std::nothrow) CAudioCaptureFilter(outer, phr);
    if (!filter && phr) *phr = E_OUTOFMEMORY;
    return filter;
}

CAudioCaptureFilter::CAudioCaptureFilter(LPUNKNOWN outer, HRESULT* phr)
    : CSource(TEXT("Audio capture filter"), outer, CLSID_QuorvelAudioCapture, phr) {
    CAutoLock lock(&m_cStateLock);
    std::u16string name = u"No device\n";
    if (waveInGetNumDevs() > 0) {
        WAVEINCAPSA caps{};
        // Asks the wave mapper, the system's default choice, whose name becomes the pin's name. On
        // failure no pin is made and m_stream stays null.
        if (waveInGetDevCapsA(WAVE_MAPPER, &caps, sizeof caps) != MMSYSERR_NOERROR) {
            if (phr) *phr = E_UNEXPECTED;
            return;
        }
        name.clear();
        // The BYTE cast prevents sign extension: 0xE9 becomes 0x00E9 and not 0xFFE9.
        for (const char* c = caps.szPname; *c && c < caps.szPname + MAXPNAMELEN; c++)
            name += char16_t(BYTE(*c));
    }
    // The pin adds itself to the filter's pin list in its base constructor; m_stream is a typed
    // pointer to that same pin.
    m_stream = new (std::nothrow) CAudioCaptureStream(phr, this, name.c_str());
    if (!m_stream && phr) *phr = E_OUTOFMEMORY;
}

CAudioCaptureFilter::~CAudioCaptureFilter() {
    // The pin takes itself off the base class's list as it is destroyed, so the base destructor
    // does not delete it a second time.
    delete m_stream;
}

STDMETHODIMP CAudioCaptureFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (riid == IID_IVCaptureConfig && m_stream)
        return m_stream->NonDelegatingQueryInterface(riid, ppv);
    if (riid == IID_ISpecifyPropertyPages)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CSource::NonDelegatingQueryInterface(riid, ppv);
}

const AMOVIESETUP_FILTER* CAudioCaptureFilter::GetSetupData() {
    return &kSetup;
}

STDMETHODIMP CAudioCaptureFilter::Run(REFERENCE_TIME start) {
    CAutoLock lock(&m_cStateLock);
    if (m_State == State_Running) return S_OK;
    HRESULT hr = CSource::Run(start);
    // Sends the run command and waits for the answer. Without a connection there is no worker to
    // send it to.
    if (SUCCEEDED(hr) && m_stream && m_stream->ThreadExists()) m_stream->CSourceStream::Run();
    return hr;
}

STDMETHODIMP CAudioCaptureFilter::Pause() {
    CAutoLock lock(&m_cStateLock);
    // Going from running to paused does not stop the device: the worker answers the command and
    // recording goes on.
    if (m_State == State_Paused) return S_OK;
    HRESULT hr = CSource::Pause();
    // The worker answers this pause once the device has started, so capture is under way
    // when Pause returns.
    if (SUCCEEDED(hr) && m_stream && m_stream->ThreadExists()) m_stream->CSourceStream::Pause();
    return hr;
}

STDMETHODIMP CAudioCaptureFilter::Stop() {
    CAutoLock lock(&m_cStateLock);
    if (m_State == State_Stopped) return S_OK;
    // The flush comes first because the worker may be blocked delivering a sample, and the base
    // Stop waits for the worker to end. It is closed only after that, when no more samples can
    // follow.
    if (m_stream && m_stream->IsConnected()) m_stream->DeliverBeginFlush();
    HRESULT hr = CSource::Stop();
    if (m_stream && m_stream->IsConnected()) {
        HRESULT flushed = m_stream->DeliverEndFlush();
        if (SUCCEEDED(hr)) hr = flushed;
    }
    return hr;
}

STDMETHODIMP CAudioCaptureFilter::GetPages(CAUUID* pages) {
    CheckPointer(pages, E_POINTER);
    // The count stays 0 unless the allocation succeeds. The caller frees the array with
    // CoTaskMemFree.
    pages->cElems = 0;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) return E_OUTOFMEMORY;
    pages->cElems = 1;
    pages->pElems[0] = CLSID_AudioCapturePropertyPage;
    return S_OK;
}

STDMETHODIMP CAudioCaptureFilter::GetCapabilities(DWORD* caps) {
    CheckPointer(caps, E_POINTER);
    *caps = kSeekingCaps;
    return S_OK;
}

STDMETHODIMP CAudioCaptureFilter::CheckCapabilities(DWORD* caps) {
    if (!caps) return E_INVALIDARG;
    // Asking for 0x20 or nothing gives S_OK; 0x21 is cut down to 0x20 with S_FALSE; 0x01 alone
    // fails and is left unchanged.
    if ((*caps & ~kSeekingCaps) == 0) return S_OK;
    if ((*caps & kSeekingCaps) == 0) return E_FAIL;
    *caps &= kSeekingCaps;
    return S_FALSE;
}

STDMETHODIMP CAudioCaptureFilter::IsFormatSupported(const GUID* format) {
    CheckPointer(format, E_POINTER);
    // Media time counts as supported because ConvertTimeFormat handles it, but positions are kept
    // in sample frames and SetTimeFormat accepts nothing else.
    return (*format == TIME_FORMAT_SAMPLE || *format == TIME_FORMAT_MEDIA_TIME) ? S_OK : S_FALSE;
}

STDMETHODIMP CAudioCaptureFilter::QueryPreferredFormat(GUID* format) {
    CheckPointer(format, E_POINTER);
    *format = TIME_FORMAT_SAMPLE;
    return S_OK;
}

STDMETHODIMP CAudioCaptureFilter::GetTimeFormat(GUID* format) {
    return QueryPreferredFormat(format);
}

STDMETHODIMP CAudioCaptureFilter::IsUsingTimeFormat(const GUID* format) {
    CheckPointer(format, E_POINTER);
    return *format == TIME_FORMAT_SAMPLE ? S_OK : S_FALSE;
}

STDMETHODIMP CAudioCaptureFilter::SetTimeFormat(const GUID* format) {
    CheckPointer(format, E_POINTER);
    if (m_State != State_Stopped) return VFW_E_WRONG_STATE;
    return *format == TIME_FORMAT_SAMPLE ? S_OK : E_FAIL;
}

STDMETHODIMP CAudioCaptureFilter::GetDuration(LONGLONG* duration) {
    // In frames; until a range is set this is the very large default stop position.
    CheckPointer(duration, E_POINTER);
    *duration = m_stream->m_stop - m_stream->m_start;
    return S_OK;
}

STDMETHODIMP CAudioCaptureFilter::GetStopPosition(LONGLONG* stop) {
    CheckPointer(stop, E_POINTER);
    *stop = m_stream->m_stop;
    return S_OK;
}

STDMETHODIMP CAudioCaptureFilter::GetCurrentPosition(LONGLONG* current) {
    // SetPositions puts the start position here, Active sets it to 0, and FillBuffer then adds the
    // frames of each sample.
    CheckPointer(current, E_POINTER);
    *current = m_stream->m_framesCaptured;
    return S_OK;
}

STDMETHODIMP CAudioCaptureFilter::ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat,
                                                    LONGLONG source, const GUID* sourceFormat) {
    if (!target || (!targetFormat && !sourceFormat)) return E_INVALIDARG;
    // A null format stands for sample frames, the current format; at least one of the two must be
    // given.
    const GUID to = targetFormat ? *targetFormat : TIME_FORMAT_SAMPLE;
    const GUID from = sourceFormat ? *sourceFormat : TIME_FORMAT_SAMPLE;
    auto known = [](const GUID& g) {
        return g == TIME_FORMAT_SAMPLE || g == TIME_FORMAT_MEDIA_TIME;
    };
    if (!known(to) || !known(from)) return S_FALSE;
    if (to == from) return S_OK;
    // SetFormat rejects a zero rate, so the division holds. At 44100 Hz, 44100 frames become
    // 10000000 units, and 5000000 units become 22050 frames.
    const LONGLONG rate = m_stream->Format()->nSamplesPerSec;
    *target = from == TIME_FORMAT_SAMPLE ? source * kUnits / rate : source * rate / kUnits;
    return S_OK;
}

STDMETHODIMP CAudioCaptureFilter::SetPositions(LONGLONG* current, DWORD currentFlags,
                                               LONGLONG* stop, DWORD stopFlags) {
    if (!(currentFlags & AM_SEEKING_AbsolutePositioning) ||
        !(stopFlags & AM_SEEKING_AbsolutePositioning))
        return E_NOTIMPL;
    CheckPointer(current, E_POINTER);
    CheckPointer(stop, E_POINTER);
    // The worker updates the captured count under this lock. A new range sets the recording length
    // at the next Active, not in a running capture.
    CAutoLock lock(&m_stream->m_streamLock);
    m_stream->m_start = m_stream->m_framesCaptured = *current;
    m_stream->m_stop = *stop;
    // Passing 0 for both withdraws the range: GetPositions then answers E_FAIL, and Active no
    // longer computes a length from it.
    m_positionsSet = !(*current == 0 && *stop == 0);
    return S_OK;
}

STDMETHODIMP CAudioCaptureFilter::GetPositions(LONGLONG* current, LONGLONG* stop) {
    CheckPointer(current, E_POINTER);
    CheckPointer(stop, E_POINTER);
    *current = m_stream->m_start;
    *stop = m_stream->m_stop;
    // Both values are written even when the result is E_FAIL.
    return m_positionsSet ? S_OK : E_FAIL;
}

STDMETHODIMP CAudioCaptureFilter::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
    return GetPositions(earliest, latest);
}

STDMETHODIMP CAudioCaptureFilter::SetRate(double) {
    // Any rate is accepted and none is applied, since the device sets the pace.
    return S_OK;
}
STDMETHODIMP CAudioCaptureFilter::GetRate(double*) {
    return S_OK;
}
STDMETHODIMP CAudioCaptureFilter::GetPreroll(LONGLONG* preroll) {
    CheckPointer(preroll, E_POINTER);
    *preroll = 0;
    return S_OK;
}
