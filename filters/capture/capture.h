// The audio capture filter: a source over a wave-in device. The device fills a ring of
// capture buffers; the worker turns each returned buffer into media samples on the one pin.
#pragma once
#include <streams.h>

#include <deque>
#include <vector>

#include "vcapture.h"

// Declares a filter and its single pin, which work as one unit, and a settings page that stands
// apart. The filter creates and deletes the pin, and they are friends: the filter's seeking
// methods read and write the pin's frame positions directly, and the pin reads the filter's state
// and m_positionsSet. Settings enter through IVCaptureConfig on the pin, and the device and buffer
// choices are applied when the worker thread next starts.
class CAudioCaptureFilter;

// Its code runs on three kinds of thread: the application's calls, the worker, and the device's
// callback in WaveInDone.
class CAudioCaptureStream : public CSourceStream, public IVCaptureConfig {
  public:
    CAudioCaptureStream(HRESULT* phr, CAudioCaptureFilter* filter, LPCWSTR name);
    ~CAudioCaptureStream() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP GetDevice(LONG* device) override;
    STDMETHODIMP SetDevice(LONG device) override;
    STDMETHODIMP GetFormatSize(LONG* size) override;
    STDMETHODIMP GetFormat(WAVEFORMATEX* format) override;
    STDMETHODIMP SetFormat(WAVEFORMATEX* format) override;
    STDMETHODIMP SetBuffers(LONG kilobytes, LONG seconds) override;
    STDMETHODIMP GetBuffers(LONG* kilobytes, LONG* seconds) override;

    STDMETHODIMP Connect(IPin* receivePin, const AM_MEDIA_TYPE* pmt) override;
    HRESULT GetMediaType(CMediaType* pmt) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
    HRESULT Active() override;
    HRESULT OnThreadCreate() override;
    HRESULT OnThreadDestroy() override;
    HRESULT OnThreadStartPlay() override { return S_OK; }
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT DoBufferProcessingLoop() override;

  private:
    friend class CAudioCaptureFilter;
    static void CALLBACK WaveInDone(HWAVEIN wave, UINT msg, DWORD_PTR instance, DWORD_PTR p1,
                                    DWORD_PTR p2);
    // The pointer goes stale when SetFormat reassigns m_format, which it does under m_streamLock;
    // hold that lock while using it across several steps.
    const WAVEFORMATEX* Format() const {
        return reinterpret_cast<const WAVEFORMATEX*>(m_format.data());
    }
    HRESULT StartDevice();
    void ReportError(MMRESULT error);

    CAudioCaptureFilter* m_capture;
    BOOL m_errorReported = FALSE;
    // Bytes in one capture buffer, a whole number of kilobytes, so GetBuffers returns what
    // SetBuffers was given.
    DWORD m_bufferSize = 32 * 1024;
    // How much sound the ring should hold; the buffer count is worked out from it.
    LONG m_bufferSeconds = 4;
    std::vector<BYTE> m_format;  // cbSize + 18 bytes
    // Null while the device is closed, which the code tests before each call that could come too
    // late.
    HWAVEIN m_wave = nullptr;
    // Owns the headers and their data; m_filled only borrows the same pointers.
    std::vector<WAVEHDR*> m_headers;  // every prepared capture buffer
    std::deque<WAVEHDR*> m_filled;    // returned by the device, oldest first
    DWORD m_consumed = 0;             // bytes of the oldest filled buffer already delivered
    // Manual-reset: set while m_filled has something for the worker.
    CAMEvent m_bufferFilled{TRUE};
    // Guards the format, the filled queue and the frame counters. WaveInDone takes it, so it must
    // not be held across a device reset.
    CCritSec m_streamLock;
    // -1 is WAVE_MAPPER, which lets the system pick the device.
    LONG m_device = -1;
    // Sample frames, not time units.
    LONGLONG m_start = 0, m_stop = 922337203685LL;
    // FillBuffer moves both by the same amount, one up and one down; the stream ends when the
    // second reaches 0.
    LONGLONG m_framesCaptured = 0, m_framesRemaining = 922337203685LL;
    BOOL m_started = FALSE;
    // Set by the worker once it has sent the end of the stream.
    BOOL m_ended = FALSE;
};

class CAudioCaptureFilter : public CSource, public ISpecifyPropertyPages, public IMediaSeeking {
  public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
    CAudioCaptureFilter(LPUNKNOWN outer, HRESULT* phr);
    ~CAudioCaptureFilter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Stop() override;

    STDMETHODIMP GetPages(CAUUID* pages) override;

    STDMETHODIMP GetCapabilities(DWORD* caps) override;
    STDMETHODIMP CheckCapabilities(DWORD* caps) override;
    STDMETHODIMP IsFormatSupported(const GUID* format) override;
    STDMETHODIMP QueryPreferredFormat(GUID* format) override;
    STDMETHODIMP GetTimeFormat(GUID* format) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* format) override;
    STDMETHODIMP SetTimeFormat(const GUID* format) override;
    STDMETHODIMP GetDuration(LONGLONG* duration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* stop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* current) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                   const GUID* sourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                              DWORD stopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override;
    STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;
    STDMETHODIMP SetRate(double rate) override;
    STDMETHODIMP GetRate(double* rate) override;
    STDMETHODIMP GetPreroll(LONGLONG* preroll) override;

  private:
    friend class CAudioCaptureStream;
    // Owned. Stays null if the constructor fails before making the pin.
    CAudioCaptureStream* m_stream = nullptr;
    // True while a range other than 0 to 0 is set; Active then limits the recording to its length.
    BOOL m_positionsSet = FALSE;
};

// Holds only an IVCaptureConfig pointer to what it configures, with no tie to the pin or filter
// classes.
class CAudioCaptureConfigPage : public CBasePropertyPage {
  public:
    explicit CAudioCaptureConfigPage(LPUNKNOWN pUnk);
    ~CAudioCaptureConfigPage() override;
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    HRESULT OnConnect(IUnknown* pUnknown) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

  private:
    void MarkDirty();
    IVCaptureConfig* m_pConfig = nullptr;
    // Raw bytes, because a format with extra data is longer than a WAVEFORMATEX.
    std::vector<BYTE> m_format;
};
