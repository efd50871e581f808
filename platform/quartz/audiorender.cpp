// The audio renderer: plays PCM samples on a WinMM wave-out device. It refuses to connect
// when the machine has no wave-out device, offers a reference clock, and reports the end of
// the stream only once the device has played the last byte.
#include <mmsystem.h>

#include <atomic>
#include <vector>

#include "quartz.h"

namespace {

// Limits both the memory held in copied buffers and how far delivery can run ahead of the sound;
// DoRenderSample blocks at this count.
constexpr LONG kMaxQueued = 8;  // buffers on the device at once

const AMOVIESETUP_MEDIATYPE kPcm = {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM};
const AMOVIESETUP_PIN kRendererPin = {
    u"Audio Input pin (rendered)", TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kPcm};
const AMOVIESETUP_FILTER kRendererSetup = {&CLSID_AudioRender, u"Audio Renderer", MERIT_PREFERRED,
                                           1, &kRendererPin};

// Turns WinMM results into the codes a filter graph understands. A missing device gets its own
// code, and results not listed become E_FAIL.
HRESULT FromMmsystem(MMRESULT r) {
    switch (r) {
        case MMSYSERR_NOERROR:
            return S_OK;
        case MMSYSERR_BADDEVICEID:
        case MMSYSERR_NODRIVER:
            return VFW_E_NO_AUDIO_HARDWARE;
        case WAVERR_BADFORMAT:
            return VFW_E_UNSUPPORTED_AUDIO;
        case MMSYSERR_NOMEM:
            return E_OUTOFMEMORY;
        case MMSYSERR_ALLOCATED:
            return HRESULT_FROM_WIN32(ERROR_BUSY);
        default:
            return E_FAIL;
    }
}

class CAudioRenderer final : public CBaseRenderer, public IReferenceClock {
  public:
    CAudioRenderer(LPUNKNOWN pUnk, HRESULT* phr)
        : CBaseRenderer(CLSID_AudioRender, TEXT("Audio Renderer"), pUnk, phr),
          m_bufferDone(FALSE, phr) {
        HRESULT hr = S_OK;
        m_clock = CreateSystemClock(nullptr, &hr);
        // The interface pointer holds the reference that keeps the clock alive; m_clock is a plain
        // pointer and is never released itself.
        if (m_clock)
            m_clock->NonDelegatingQueryInterface(IID_IReferenceClock,
                                                 reinterpret_cast<void**>(&m_clockItf));
    }
    ~CAudioRenderer() override {
        // The device must be closed while the object is still whole, because its callback holds a
        // pointer to this renderer.
        CloseDevice();
        if (m_clockItf) m_clockItf->Release();
    }
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IReferenceClock)
            return GetInterface(static_cast<IReferenceClock*>(this), ppv);
        return CBaseRenderer::NonDelegatingQueryInterface(riid, ppv);
    }
    const AMOVIESETUP_FILTER* GetSetupData() override { return &kRendererSetup; }

    // The clock: the machine clock, as the system clock has it.
    STDMETHODIMP GetTime(REFERENCE_TIME* pTime) override {
        // The clock methods pass straight through to the system clock and fail if it could not be
        // created.
        return m_clockItf ? m_clockItf->GetTime(pTime) : E_FAIL;
    }
    STDMETHODIMP AdviseTime(REFERENCE_TIME b, REFERENCE_TIME s, HEVENT e, DWORD_PTR* c) override {
        return m_clockItf ? m_clockItf->AdviseTime(b, s, e, c) : E_FAIL;
    }
    STDMETHODIMP AdvisePeriodic(REFERENCE_TIME b, REFERENCE_TIME p, HSEMAPHORE s,
                                DWORD_PTR* c) override {
        return m_clockItf ? m_clockItf->AdvisePeriodic(b, p, s, c) : E_FAIL;
    }
    STDMETHODIMP Unadvise(DWORD_PTR c) override {
        // The cookie was issued by the inner clock, so it has to be cancelled there.
        return m_clockItf ? m_clockItf->Unadvise(c) : E_FAIL;
    }

    HRESULT CheckMediaType(const CMediaType* pmt) override {
        if (*pmt->Type() != MEDIATYPE_Audio || *pmt->FormatType() != FORMAT_WaveFormatEx ||
            pmt->FormatLength() < sizeof(WAVEFORMAT))
            return VFW_E_TYPE_NOT_ACCEPTED;
        // Tested ahead of the format, so a machine without a device reports missing hardware
        // instead of an unsuitable type.
        if (waveOutGetNumDevs() == 0) return VFW_E_NO_AUDIO_HARDWARE;
        WAVEFORMATEX wfx{};
        memcpy(&wfx, pmt->Format(), std::min<size_t>(sizeof wfx, pmt->FormatLength()));
        // A format block shorter than WAVEFORMATEX has no complete cbSize field, so the extra size
        // is set to none.
        if (pmt->FormatLength() < sizeof wfx) wfx.cbSize = 0;
        // WAVE_FORMAT_QUERY only asks whether the format would be accepted; no device is opened
        // and no handle comes back.
        MMRESULT r = waveOutOpen(nullptr, WAVE_MAPPER, &wfx, 0, 0, WAVE_FORMAT_QUERY);
        return r == MMSYSERR_NOERROR   ? S_OK
               : r == WAVERR_BADFORMAT ? VFW_E_TYPE_NOT_ACCEPTED
                                       : FromMmsystem(r);
    }

    HRESULT Active() override {
        CAutoLock lock(&m_deviceLock);
        // An open device is kept, so a repeated activation does not open a second one.
        if (m_device) return S_OK;
        const CMediaType& mt = m_pInputPin->CurrentMediaType();
        WAVEFORMATEX wfx{};
        memcpy(&wfx, mt.Format(), std::min<size_t>(sizeof wfx, mt.FormatLength()));
        MMRESULT r = waveOutOpen(&m_device, WAVE_MAPPER, &wfx,
                                 reinterpret_cast<DWORD_PTR>(&CAudioRenderer::Done),
                                 reinterpret_cast<DWORD_PTR>(this), CALLBACK_FUNCTION);
        if (r != MMSYSERR_NOERROR) {
            m_device = nullptr;
            return FromMmsystem(r);
        }
        waveOutPause(m_device);  // sound starts with Run
        return S_OK;
    }
    HRESULT Inactive() override {
        // Closing comes first because it also wakes a DoRenderSample that is waiting for a free
        // buffer.
        CloseDevice();
        return CBaseRenderer::Inactive();
    }
    STDMETHODIMP Run(REFERENCE_TIME tStart) override {
        HRESULT hr = CBaseRenderer::Run(tStart);
        if (FAILED(hr)) return hr;
        CAutoLock lock(&m_deviceLock);
        // The device restarts only after the base class has accepted the change to running.
        if (m_device) waveOutRestart(m_device);
        return hr;
    }
    STDMETHODIMP Pause() override {
        {
            CAutoLock lock(&m_deviceLock);
            // m_State still holds the old state here, since the base class changes it below.
            // Coming from stopped there is nothing to pause: Active leaves the device paused.
            if (m_device && m_State == State_Running) waveOutPause(m_device);
        }
        return CBaseRenderer::Pause();
    }
    HRESULT BeginFlush() override {
        {
            CAutoLock lock(&m_deviceLock);
            // The reset returns every queued buffer at once, and the resulting callbacks free a
            // thread blocked in DoRenderSample.
            if (m_device) waveOutReset(m_device);
        }
        return CBaseRenderer::BeginFlush();
    }

    HRESULT DoRenderSample(IMediaSample* pSample) override {
        // No more than a few buffers wait on the device; the device's pace sets the graph's.
        while (m_queued >= kMaxQueued) {
            if (!m_bufferDone.Wait(INFINITE)) return E_FAIL;
        }
        BYTE* data = nullptr;
        pSample->GetPointer(&data);
        long length = pSample->GetActualDataLength();
        if (length <= 0) return S_OK;
        CAutoLock lock(&m_deviceLock);
        // The device may have been closed during the wait above, so it is checked again under the
        // lock.
        if (!m_device) return VFW_E_WRONG_STATE;
        Reclaim();
        auto* header = new (std::nothrow) WAVEHDR{};
        if (!header) return E_OUTOFMEMORY;
        // The data is copied because the device goes on playing it after this method returns, when
        // the sample may be reused for other data.
        header->lpData = static_cast<LPSTR>(CoTaskMemAlloc(size_t(length)));
        if (!header->lpData) {
            delete header;
            return E_OUTOFMEMORY;
        }
        memcpy(header->lpData, data, size_t(length));
        header->dwBufferLength = DWORD(length);
        MMRESULT r = waveOutPrepareHeader(m_device, header, sizeof *header);
        if (r == MMSYSERR_NOERROR) {
            // Counted before the write, because the callback can run before waveOutWrite returns;
            // counting afterwards could let the total drop below zero. A failed write takes the
            // count back.
            InterlockedIncrement(&m_queued);
            r = waveOutWrite(m_device, header, sizeof *header);
            if (r != MMSYSERR_NOERROR) {
                InterlockedDecrement(&m_queued);
                waveOutUnprepareHeader(m_device, header, sizeof *header);
            }
        }
        if (r != MMSYSERR_NOERROR) {
            CoTaskMemFree(header->lpData);
            delete header;
            return FromMmsystem(r);
        }
        // From here on the list owns the header and its data, until Reclaim or CloseDevice frees
        // them.
        m_headers.push_back(header);
        return S_OK;
    }

    // The end of stream waits for the device to play everything queued.
    HRESULT SendEndOfStream() override {
        // Nothing is sent before the end has been received, after it has been reported, or while a
        // sample is still waiting to be rendered.
        if (!m_bEOS || m_bEOSDelivered || m_pMediaSample) return S_OK;
        // The compare-exchange of 0 with 0 is just an atomic read of the count.
        if (InterlockedCompareExchange(&m_queued, 0, 0) > 0) {
            m_eosPending = true;
            // The last buffer may have come back meanwhile.
            if (InterlockedCompareExchange(&m_queued, 0, 0) > 0) return S_OK;
            // This method and the callback may both see the count reach zero. The exchange lets
            // only one of them find the flag set, so completion is reported once: if Done cleared
            // it first, false comes back and there is nothing left to do.
            if (!m_eosPending.exchange(false)) return S_OK;
        }
        return NotifyEndOfStream();
    }

  private:
    // Runs on a thread of the device, possibly while another thread holds m_deviceLock inside
    // waveOutReset. It must therefore not take that lock, and it leaves freeing the headers to
    // Reclaim.
    static void CALLBACK Done(HDRVR, UINT msg, DWORD_PTR instance, DWORD_PTR, DWORD_PTR) {
        if (msg != WOM_DONE) return;
        auto* self = reinterpret_cast<CAudioRenderer*>(instance);
        LONG left = InterlockedDecrement(&self->m_queued);
        self->m_bufferDone.Set();
        // The buffer that brings the count to 0 ends the stream, but only if SendEndOfStream has
        // left the flag set; a queue that merely runs dry in mid-stream reports nothing.
        if (left == 0 && self->m_eosPending.exchange(false)) {
            self->m_bEOSDelivered = TRUE;
            self->NotifyEvent(EC_COMPLETE, S_OK, 0);
        }
    }

    // Frees the headers the device has played.
    void Reclaim() {
        for (auto it = m_headers.begin(); it != m_headers.end();) {
            WAVEHDR* h = *it;
            if (!(h->dwFlags & WHDR_DONE)) {
                ++it;
                continue;
            }
            waveOutUnprepareHeader(m_device, h, sizeof *h);
            CoTaskMemFree(h->lpData);
            delete h;
            it = m_headers.erase(it);
        }
    }

    void CloseDevice() {
        CAutoLock lock(&m_deviceLock);
        if (!m_device) return;
        // Cleared before the reset, because the reset returns all buffers and the callback that
        // reaches zero would otherwise report completion for a stream that was stopped.
        m_eosPending = false;
        waveOutReset(m_device);
        Reclaim();
        for (WAVEHDR* h : m_headers) {  // reset returns them all; be safe with any left
            waveOutUnprepareHeader(m_device, h, sizeof *h);
            CoTaskMemFree(h->lpData);
            delete h;
        }
        m_headers.clear();
        waveOutClose(m_device);
        m_device = nullptr;
        // The count is zeroed before the signal, so a thread waiting in DoRenderSample leaves its
        // loop, finds no device and returns VFW_E_WRONG_STATE.
        m_queued = 0;
        m_bufferDone.Set();
    }

    CCritSec m_deviceLock;
    HWAVEOUT m_device = nullptr;
    std::vector<WAVEHDR*> m_headers;
    // Buffers now on the device. The callback changes it without a lock, hence the interlocked
    // calls.
    LONG m_queued = 0;
    std::atomic<bool> m_eosPending{false};
    // An auto-reset event: each signal lets one waiter through and then clears itself.
    CAMEvent m_bufferDone;
    CUnknown* m_clock = nullptr;
    IReferenceClock* m_clockItf = nullptr;
};

}  // namespace

CUnknown* CALLBACK CreateAudioRenderer(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* p = new (std::nothrow) CAudioRenderer(pUnk, phr);
    // As with any failure in the constructors, the caller learns of it through phr.
    if (!p) *phr = E_OUTOFMEMORY;
    return p;
}
