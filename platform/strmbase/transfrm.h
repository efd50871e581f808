// CTransformFilter: one input, one output, each sample transformed into a new output buffer.
#pragma once
#include "amfilter.h"

class CTransformFilter;

// Receives data for the filter. Most overrides consult the method of the same name in
// CTransformFilter, so derived filters rarely need a pin class of their own.
class CTransformInputPin : public CBaseInputPin {
    friend class CTransformFilter;

  public:
    CTransformInputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr,
                       LPCWSTR pName);
    STDMETHODIMP QueryId(LPWSTR* Id) override;
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT CheckMediaType(const CMediaType* mtIn) override;
    HRESULT SetMediaType(const CMediaType* mt) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    HRESULT CheckStreaming() override;
    // Refers to the pin's live type, not a copy, so it changes with the next SetMediaType. The
    // other pin reads it to check input and output types as a pair.
    CMediaType& CurrentMediaType() { return m_mt; }

  protected:
    // Not owned: the filter deletes its pins, so the pointer stays valid for the life of the pin.
    CTransformFilter* m_pTransformFilter;
};

// Hands results downstream, and takes its types and buffer sizes from the filter. It also sends
// quality messages and seeking requests back upstream.
class CTransformOutputPin : public CBaseOutputPin {
    friend class CTransformFilter;

  public:
    CTransformOutputPin(LPCTSTR pObjectName, CTransformFilter* pTransformFilter, HRESULT* phr,
                        LPCWSTR pName);
    ~CTransformOutputPin() override;
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP QueryId(LPWSTR* Id) override;
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;
    HRESULT CheckMediaType(const CMediaType* mtOut) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;
    CMediaType& CurrentMediaType() { return m_mt; }

  protected:
    CTransformFilter* m_pTransformFilter;
    // Null until a seeking interface is first asked for. The pin holds this reference and releases
    // it in its destructor.
    IUnknown* m_pPosition = nullptr;  // passes seeking upstream
};

// Base for filters that write their result to a second buffer. A derived class supplies the four
// pure virtual methods and Transform; the other virtual methods are hooks whose defaults let
// things pass.
class CTransformFilter : public CBaseFilter {
  public:
    CTransformFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid);
    ~CTransformFilter() override;

    int GetPinCount() override { return 2; }
    // Index 0 is the input and 1 the output; any other gives null. The pin is returned without an
    // added reference.
    CBasePin* GetPin(int n) override;
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

    // S_OK delivers pOut, S_FALSE drops it without an error, and a failure goes back to the
    // sender.
    virtual HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut);
    virtual HRESULT CheckInputType(const CMediaType* mtIn) = 0;
    // Called from either pin: for a new input type while the output is connected, and for each
    // type proposed on the output.
    virtual HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) = 0;
    virtual HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) = 0;
    virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) = 0;

    // Called by Pause when leaving the stopped state, with m_csFilter and m_csReceive both held,
    // so no Receive runs at the same time. StopStreaming is called under the same locks.
    virtual HRESULT StartStreaming() { return S_OK; }
    virtual HRESULT StopStreaming() { return S_OK; }
    virtual HRESULT AlterQuality(Quality) { return S_FALSE; }
    virtual HRESULT SetMediaType(PIN_DIRECTION, const CMediaType*) { return S_OK; }
    // A failure here or in CompleteConnect refuses the connection, whereas the result of
    // BreakConnect is ignored.
    virtual HRESULT CheckConnect(PIN_DIRECTION, IPin*) { return S_OK; }
    virtual HRESULT BreakConnect(PIN_DIRECTION) { return S_OK; }
    virtual HRESULT CompleteConnect(PIN_DIRECTION, IPin*) { return S_OK; }
    virtual HRESULT Receive(IMediaSample* pSample);
    HRESULT InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample);
    virtual HRESULT EndOfStream();
    virtual HRESULT BeginFlush();
    virtual HRESULT EndFlush();
    virtual HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

    CTransformInputPin* InputPin() { return m_pInput; }
    CTransformOutputPin* OutputPin() { return m_pOutput; }

  protected:
    // Set once the end of stream has gone downstream, and cleared by Stop.
    BOOL m_bEOSDelivered = FALSE;
    // Remembers that the last sample was dropped. Pause clears it, so a gap is not reported across
    // a pause.
    BOOL m_bSampleSkipped = FALSE;
    BOOL m_bQualityChanged = FALSE;
    // Also handed to the base filter and both pins as their lock, so connecting and changing state
    // exclude each other.
    CCritSec m_csFilter;
    // Held for the whole of a Receive. Take it after m_csFilter and never before, or Stop and the
    // streaming thread can deadlock.
    CCritSec m_csReceive;
    friend class CTransformInputPin;
    friend class CTransformOutputPin;
    // Both pins are created by GetPin and deleted by the filter's destructor; until GetPin is
    // called they are null.
    CTransformInputPin* m_pInput = nullptr;
    CTransformOutputPin* m_pOutput = nullptr;
};
