// CBaseRenderer: a filter with one input pin that renders each sample at its time on the
// graph's clock (at once without a clock). In pause it holds its first sample and stays in an
// intermediate state until that sample arrives; an end of stream waits for Run.
#pragma once
#include <atomic>

#include "amfilter.h"
#include "ctlutil.h"

class CBaseRenderer;

class CRendererInputPin : public CBaseInputPin {
  protected:
    CBaseRenderer* m_pRenderer;

  public:
    CRendererInputPin(CBaseRenderer* pRenderer, HRESULT* phr, LPCWSTR Name);
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP QueryId(LPWSTR* Id) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT Active() override;
    HRESULT Inactive() override;
    STDMETHODIMP Receive(IMediaSample* pMediaSample) override;
    IMemAllocator* Allocator() const { return m_pAllocator; }
};

class CBaseRenderer : public CBaseFilter {
  protected:
    friend class CRendererInputPin;
    CRendererPosPassThru* m_pPosition = nullptr;
    IUnknown* m_pPositionUnknown = nullptr;
    CAMEvent m_RenderEvent;
    CAMEvent m_ThreadSignal;
    CAMEvent m_evComplete;
    BOOL m_bAbort = FALSE;
    BOOL m_bStreaming = FALSE;
    DWORD_PTR m_dwAdvise = 0;
    IMediaSample* m_pMediaSample = nullptr;
    BOOL m_bEOS = FALSE;
    BOOL m_bEOSDelivered = FALSE;
    CRendererInputPin* m_pInputPin = nullptr;
    CCritSec m_InterfaceLock;
    CCritSec m_RendererLock;
    IQualityControl* m_pQSink = nullptr;
    BOOL m_bRepaintStatus = TRUE;
    volatile BOOL m_bInReceive = FALSE;
    REFERENCE_TIME m_SignalTime = 0;
    UINT m_EndOfStreamTimer = 0;
    CCritSec m_ObjectCreationLock;

  private:
    // A sample to render at once, scheduled by the thread that receives it, is marked here
    // instead of in m_RenderEvent, and that thread's wait takes the mark: setting and waiting
    // on an event for every sample costs more than rendering it. m_bThreadSignalled follows
    // m_ThreadSignal, which such a wait must still answer first.
    std::atomic<bool> m_bRenderNow{false};
    std::atomic<bool> m_bThreadSignalled{false};
    bool m_bSchedulingOnReceive = false;
    // Whether m_RenderEvent may be set: set here, armed with the clock or handed out. A
    // cancellation resets the event only then, so that the samples rendered at once do not
    // pay for a reset each.
    std::atomic<bool> m_bRenderEventArmed{false};

  public:
    CBaseRenderer(REFCLSID RenderClass, LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    ~CBaseRenderer() override;

    virtual HRESULT GetMediaPositionInterface(REFIID riid, void** ppv);
    STDMETHODIMP NonDelegatingQueryInterface(REFIID, void**) override;

    virtual HRESULT SourceThreadCanWait(BOOL bCanWait);
    virtual HRESULT WaitForRenderTime();
    virtual HRESULT CompleteStateChange(FILTER_STATE OldState);

    BOOL IsEndOfStream() { return m_bEOS; }
    BOOL IsEndOfStreamDelivered() { return m_bEOSDelivered; }
    BOOL IsStreaming() { return m_bStreaming; }
    void SetAbortSignal(BOOL bAbort) { m_bAbort = bAbort; }
    virtual void OnReceiveFirstSample(IMediaSample*) {}
    CAMEvent* GetRenderEvent() {
        m_bRenderEventArmed.store(true);
        return &m_RenderEvent;
    }

    void Ready() { m_evComplete.Set(); }
    void NotReady() { m_evComplete.Reset(); }
    BOOL CheckReady() { return m_evComplete.Check(); }

    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int n) override;
    FILTER_STATE GetRealState() { return m_State; }
    void SendRepaint() {}
    void SendNotifyWindow(IPin*, HWND) {}
    BOOL OnDisplayChange() { return FALSE; }
    void SetRepaintStatus(BOOL bRepaint) { m_bRepaintStatus = bRepaint; }

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME StartTime) override;
    STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override;
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;

    virtual void OnRenderStart(IMediaSample*) {}
    virtual void OnRenderEnd(IMediaSample*) {}
    virtual HRESULT OnStartStreaming() { return S_OK; }
    virtual HRESULT OnStopStreaming() { return S_OK; }
    virtual void OnWaitStart() {}
    virtual void OnWaitEnd() {}
    virtual void PrepareRender() {}

    virtual BOOL ScheduleSample(IMediaSample* pMediaSample);
    virtual HRESULT GetSampleTimes(IMediaSample* pMediaSample, REFERENCE_TIME* pStartTime,
                                   REFERENCE_TIME* pEndTime);
    virtual HRESULT ShouldDrawSampleNow(IMediaSample* pMediaSample, REFERENCE_TIME* ptrStart,
                                        REFERENCE_TIME* ptrEnd);

    void SignalTimerFired() { m_dwAdvise = 0; }
    virtual HRESULT CancelNotification();
    virtual HRESULT ClearPendingSample();

    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive();
    virtual HRESULT StartStreaming();
    virtual HRESULT StopStreaming();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT EndOfStream();
    virtual HRESULT NotifyEndOfStream();
    virtual HRESULT SendEndOfStream();
    virtual HRESULT ResetEndOfStream();
    virtual HRESULT ResetEndOfStreamTimer() { return S_OK; }

    virtual HRESULT BreakConnect();
    virtual HRESULT CompleteConnect(IPin*) { return S_OK; }
    virtual HRESULT SetMediaType(const CMediaType*) { return S_OK; }
    virtual HRESULT CheckMediaType(const CMediaType*) = 0;
    virtual HRESULT DoRenderSample(IMediaSample* pMediaSample) = 0;

    virtual HRESULT PrepareReceive(IMediaSample* pMediaSample);
    virtual HRESULT Receive(IMediaSample* pMediaSample);
    virtual BOOL HaveCurrentSample();
    virtual IMediaSample* GetCurrentSample();
    virtual HRESULT Render(IMediaSample* pMediaSample);
    void WaitForReceiveToComplete();
};
