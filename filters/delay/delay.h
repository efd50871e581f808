// The delay filter: classes of the filter, its delay line and modulator, its echo-tail worker,
// its queued bypass commands and its property page.
#pragma once
#include <afxmt.h>
#include <control.h>
#include <streams.h>

#include <vector>

#include "audiotype.h"
#include "effectpage.h"
#include "sampleproc.h"
#include "vdelay.h"

// The line of 16-bit cells: S = 2 L cells for a delay of L interleaved samples.
class CDelayLine {
  public:
    // E_INVALIDARG for a delay under 2 samples or over 10 seconds, E_OUTOFMEMORY when the
    // cells cannot be had.
    HRESULT Allocate(LONG length, LONG maxLength);
    void Clear();
    void Free();
    bool Usable() const { return !m_cells.empty(); }
    LONG Length() const { return m_L; }

    // Moves the read index on and reads at `offset` samples (fractional) from it.
    double Read(double offset);
    // Writes at the write index and moves it on.
    void Write(SHORT value);

  private:
    std::vector<SHORT> m_cells;
    LONG m_L = 0, m_S = 0, m_w = 0, m_r = 0;
};

// A sine sweep of the read position: amplitude A samples, one period of 2 M samples.
class CDelayModulator {
  public:
    // E_INVALIDARG for a half period over 10 seconds, E_OUTOFMEMORY without table memory.
    HRESULT Create(double rate, double depth, double period);
    void Free();
    double Next();

  private:
    std::vector<double> m_table;
    LONG m_M = 0, m_index = 0;
    bool m_negative = false;
};

class CDelayFilter;

// The worker that delivers the echo tail after the end of the stream.
class CDelayTailStream : public CAMThread {
  public:
    explicit CDelayTailStream(CDelayFilter* filter) : m_pFilter(filter) {}
    ~CDelayTailStream() override;
    // Starts the worker delivering `buffers` buffers, then the end of the stream.
    HRESULT Start(LONGLONG buffers);
    // Stops the worker and waits for its thread to end.
    void Stop();

  protected:
    enum Command : DWORD { CMD_INIT, CMD_PAUSE, CMD_RUN, CMD_STOP, CMD_EXIT };
    DWORD ThreadProc() override;
    void Deliver();

    CDelayFilter* const m_pFilter;
    LONGLONG m_buffers = 0;
};

// The queue of bypass commands; its commands call IVBypass on the filter directly.
class CBypassQueue : public CCmdQueue {
  public:
    explicit CBypassQueue(CDelayFilter* filter) : m_pFilter(filter) {}
    HRESULT New(CDeferredCommand** ppCmd, LPUNKNOWN punk, REFTIME time, GUID* iid,
                long dispidMethod, short wFlags, long cArgs, VARIANT* pDispParams,
                VARIANT* pvarResult, short* puArgErr, BOOL bStream) override;
    // Takes every command due by `end` (a stream time), each with a reference, in time order.
    void CollectDue(REFERENCE_TIME end, std::vector<CDeferredCommand*>* due);

  private:
    CDelayFilter* const m_pFilter;
};

class CDelayFilter : public CTransformFilter,
                     public ISpecifyPropertyPages,
                     public IVDelayParams,
                     public IVBypass,
                     public IQueueCommand {
  public:
    CDelayFilter(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    ~CDelayFilter() override;
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP GetPages(CAUUID* pPages) override;

    // IVDelayParams
    STDMETHODIMP put_InputGain(double v) override { return Put(&m_InputGain, v); }
    STDMETHODIMP get_InputGain(double* v) override { return Get(&m_InputGain, v); }
    STDMETHODIMP put_Feedback(double v) override { return Put(&m_Feedback, v); }
    STDMETHODIMP get_Feedback(double* v) override { return Get(&m_Feedback, v); }
    STDMETHODIMP put_WetGain(double v) override { return Put(&m_WetGain, v); }
    STDMETHODIMP get_WetGain(double* v) override { return Get(&m_WetGain, v); }
    STDMETHODIMP put_OutputGain(double v) override { return Put(&m_OutputGain, v); }
    STDMETHODIMP get_OutputGain(double* v) override { return Get(&m_OutputGain, v); }
    STDMETHODIMP put_DelayTime(double v) override { return Put(&m_DelayTime, v); }
    STDMETHODIMP get_DelayTime(double* v) override { return Get(&m_DelayTime, v); }
    STDMETHODIMP put_ModDepth(double v) override { return Put(&m_ModDepth, v); }
    STDMETHODIMP get_ModDepth(double* v) override { return Get(&m_ModDepth, v); }
    STDMETHODIMP put_ModPeriod(double v) override { return Put(&m_ModPeriod, v); }
    STDMETHODIMP get_ModPeriod(double* v) override { return Get(&m_ModPeriod, v); }
    STDMETHODIMP put_NotifyWindow(LONG v) override { return Put(&m_NotifyWindow, v); }
    STDMETHODIMP get_NotifyWindow(LONG* v) override { return Get(&m_NotifyWindow, v); }
    STDMETHODIMP put_Stopped(LONG v) override { return Put(&m_Stopped, v); }
    STDMETHODIMP get_Stopped(LONG* v) override { return Get(&m_Stopped, v); }

    // IVBypass
    STDMETHODIMP put_nBypass(LONG mode) override;
    STDMETHODIMP get_nBypass(LONG* mode) override;

    // IQueueCommand
    STDMETHODIMP InvokeAtStreamTime(IDeferredCommand** pCmd, REFTIME time, GUID* iid,
                                    long dispidMethod, short wFlags, long cArgs,
                                    VARIANT* pDispParams, VARIANT* pvarResult,
                                    short* puArgErr) override;
    STDMETHODIMP InvokeAtPresentationTime(IDeferredCommand** pCmd, REFTIME time, GUID* iid,
                                          long dispidMethod, short wFlags, long cArgs,
                                          VARIANT* pDispParams, VARIANT* pvarResult,
                                          short* puArgErr) override;

    // The filter
    CBasePin* GetPin(int n) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;
    HRESULT CheckInputType(const CMediaType* mtIn) override;
    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;
    HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;
    HRESULT CompleteConnect(PIN_DIRECTION direction, IPin* pReceivePin) override;
    HRESULT StartStreaming() override;
    HRESULT StopStreaming() override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override;

    // The pins' shared rules.
    HRESULT CheckPinType(CBasePin* other, const CMediaType* pmt);
    void PinDisconnecting(CBasePin* other);
    void PostStreamingNotice(LPARAM ended);

    // Runs `bytes` bytes of input (silence when null) through the echo into `out`.
    void ProcessSegment(const BYTE* in, BYTE* out, LONG bytes);
    // The tail worker's share.
    CTransformOutputPin* Output() { return m_pOutput; }
    WORD BlockAlign() const { return m_wfx.nBlockAlign; }
    void AddFrames(LONGLONG frames) { m_Position += frames; }
    REFERENCE_TIME StreamTime() const;

  private:
    template <class T>
    HRESULT Put(T* field, T v) {
        CSingleLock lock(&m_ParamLock, TRUE);
        *field = v;
        return S_OK;
    }
    template <class T>
    HRESULT Get(T* field, T* v) {
        CheckPointer(v, E_POINTER);
        CSingleLock lock(&m_ParamLock, TRUE);
        *v = *field;
        return S_OK;
    }
    LONGLONG TailBuffers();

    CCriticalSection m_ParamLock;
    double m_InputGain = 1.0, m_Feedback = 0.7, m_WetGain = 0.5, m_OutputGain = 1.0;
    double m_DelayTime = 100.0, m_ModDepth = 1.0, m_ModPeriod = 0.0;
    LONG m_NotifyWindow = 0, m_Stopped = 1, m_Bypass = 0;

    // The connection's format.
    WORD m_Channels = 0, m_BytesPerSample = 0;
    DWORD m_Rate = 0;
    WAVEFORMATEX m_wfx{};
    CMediaType m_mtAgreed;

    // Streaming state: owned by the streaming thread, then by the tail worker.
    CDelayLine m_Line;
    CDelayModulator m_Modulator;
    double m_LastDelayed = 0;
    LONGLONG m_Position = 0;    // frames since streaming began
    LONGLONG m_Mode1Start = 0;  // where mode 1 was last set (0: unset)
    LONG m_OutputBufferSize = 0;
    CDelayTailStream* m_pTail = nullptr;
    CBypassQueue m_Queue;
};

// Speed (the delay) and Length (the feedback) as fields, up-downs and inverted sliders; the
// edits act at once and are not undone by Cancel; Speed is locked while the filter streams.
class CDelayPage : public CEffectPage<IVDelayParams> {
  public:
    explicit CDelayPage(LPUNKNOWN pUnk);
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
    HRESULT OnConnect(IUnknown* pUnknown) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

  protected:
    void RestoreParameters() override {}
    void InitControls(HWND hDlg) override;
    void OnCommand(int id, int code) override;
    void OnScroll(HWND control) override;

    IVBypass* m_pBypass = nullptr;
};
