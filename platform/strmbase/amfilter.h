// The filter, pin, enumerator, media sample and allocator base classes.
#pragma once
#include <control.h>
#include <evcode.h>
#include <strmif.h>
#include <vfwmsgs.h>

#include "combase.h"
#include "mtype.h"
#include "reftime.h"

// Lays out the DirectShow object model that concrete filters derive from: a filter hands out pins,
// pins negotiate a media type and an allocator, and the allocator supplies the samples that output
// pins deliver to input pins. The enumerators walk a filter's pins and a pin's media types, and
// compare version counters to notice that the set has changed. Filters and pins keep a pointer to
// a lock supplied by their creator, whereas an allocator owns its lock. The classes point at one
// another, so these names are needed before the definitions.
class CBasePin;
class CBaseFilter;
class CEnumPins;
class CEnumMediaTypes;
class CBaseAllocator;
class CMemAllocator;

// Turns a C++ exception leaving an overridable into a failure result.
template <class Body>
HRESULT StrmbaseGuard(Body&& body) noexcept {
    // The handler has to sit inside the function: as it is noexcept, an exception getting past
    // this block would end the process through std::terminate.
    try {
        // The body's result passes through unchanged, so success codes such as S_FALSE reach the
        // caller as they are.
        return body();
    } catch (...) {
        // The exception's type and text are dropped here. A body that must report a particular
        // failure, such as E_OUTOFMEMORY, has to return it rather than throw.
        return E_FAIL;
    }
}

class CBaseFilter : public CUnknown, public IBaseFilter, public IAMovieSetup {
    // CBasePin::IsStopped reads the protected m_State directly, which needs this friendship.
    friend class CBasePin;

  public:
    CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid);
    CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT* phr);
    ~CBaseFilter() override;

    // Supplies the public IUnknown methods, which forward to the owning object. The NonDelegating
    // versions do the object's own work, and this split is what lets the object be aggregated.
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPersist
    STDMETHODIMP GetClassID(CLSID* pClsID) override;
    // IMediaFilter
    STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    // tStart is a reference clock time, not a position in the media. Stream time is the clock time
    // less this value: with tStart 50,000,000 and the clock at 70,000,000, stream time is
    // 20,000,000 units of 100 ns, or 2 seconds.
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    virtual HRESULT StreamTime(CRefTime& rtStream);
    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* pInfo) override;
    // DirectShow passes a null pGraph when the filter is being removed from its graph, so null is
    // a normal argument here.
    STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* pVendorInfo) override;

    // Paused counts as active because a paused filter already holds resources and may be handling
    // data. The lock is taken through m_pLock, so the constructor must have been given a valid
    // one.
    BOOL IsActive() {
        CAutoLock lock(m_pLock);
        return m_State == State_Paused || m_State == State_Running;
    }
    BOOL IsStopped() { return m_State == State_Stopped; }
    HRESULT NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);
    // Hands back the stored pointer without AddRef, so the caller must not release it. It is null
    // until a graph has been set.
    IFilterGraph* GetFilterGraph() { return m_pGraph; }
    HRESULT ReconnectPin(IPin* pPin, const AM_MEDIA_TYPE* pmt);
    virtual LONG GetPinVersion() { return m_PinVersion; }
    // Call this after adding or removing pins. It is what makes CEnumPins::AreWeOutOfSync report a
    // change; without it, existing enumerators would go on as if the pin set were the same.
    void IncrementPinVersion() { InterlockedIncrement(&m_PinVersion); }
    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;

    // IAMovieSetup
    STDMETHODIMP Register() override;
    STDMETHODIMP Unregister() override;
    // Null means that the class offers no registration data. A filter that has some overrides
    // this.
    virtual const AMOVIESETUP_FILTER* GetSetupData() { return nullptr; }

  protected:
    FILTER_STATE m_State = State_Stopped;
    IReferenceClock* m_pClock = nullptr;
    REFERENCE_TIME m_tStart = 0;
    CLSID m_clsid;
    // Not owned: the lock belongs to whoever built the filter and must outlive it.
    CCritSec* m_pLock;
    WCHAR* m_pName = nullptr;
    IFilterGraph* m_pGraph = nullptr;
    IMediaEventSink* m_pSink = nullptr;
    LONG m_PinVersion = 1;
};

class CBasePin : public CUnknown, public IPin, public IQualityControl {
  public:
    CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
             LPCWSTR pName, PIN_DIRECTION dir);
    ~CBasePin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // Overridden together with NonDelegatingAddRef. The two must count on the same object, so
    // change them as a pair.
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;

    // IPin
    STDMETHODIMP Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pPin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* pInfo) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* pPinDir) override;
    STDMETHODIMP QueryId(LPWSTR* Id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    STDMETHODIMP QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
    STDMETHODIMP EndOfStream() override;
    // Stays abstract although IPin already declares it, because the flush direction matters:
    // CBaseOutputPin and CBaseInputPin each provide their own version.
    STDMETHODIMP BeginFlush() override = 0;
    STDMETHODIMP EndFlush() override = 0;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
    // IQualityControl
    STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;
    STDMETHODIMP SetSink(IQualityControl* piqc) override;

    BOOL IsConnected() { return m_Connected != nullptr; }
    IPin* GetConnected() { return m_Connected; }
    // Goes through m_pFilter to the filter's state, without taking a lock. The answer may be out
    // of date at once unless the caller already holds the lock guarding state changes.
    BOOL IsStopped() { return m_pFilter->m_State == State_Stopped; }
    LPWSTR Name() { return m_pName; }
    BOOL CanReconnectWhenActive() { return m_bCanReconnectWhenActive; }
    void SetReconnectWhenActive(BOOL bCanReconnect) { m_bCanReconnectWhenActive = bCanReconnect; }
    // Returns a reference to the pin's own m_mt, not a copy. Writing through it changes the pin's
    // type without passing through the virtual SetMediaType.
    CMediaType& CurrentMediaType() { return m_mt; }
    REFERENCE_TIME CurrentStartTime() const { return m_tStart; }
    REFERENCE_TIME CurrentStopTime() const { return m_tStop; }
    double CurrentRate() const { return m_dRate; }

    // Active, Inactive and Run succeed by default, so a pin with no resources to manage need not
    // override them. CBaseOutputPin replaces the first two.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME) { return S_OK; }
    // Has no default: each concrete pin must decide which types it accepts.
    virtual HRESULT CheckMediaType(const CMediaType*) = 0;
    virtual HRESULT SetMediaType(const CMediaType* pmt);
    virtual HRESULT CheckConnect(IPin* pPin);
    virtual HRESULT BreakConnect() { return S_OK; }
    virtual HRESULT CompleteConnect(IPin*) { return S_OK; }
    virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType);
    virtual LONG GetMediaTypeVersion() { return m_TypeVersion; }
    // Call this when the list of offered types changes, so that media type enumerators holding the
    // older number see themselves as out of date.
    void IncrementTypeVersion() { InterlockedIncrement(&m_TypeVersion); }
    HRESULT DisconnectInternal();

  protected:
    virtual HRESULT AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt);
    virtual HRESULT AttemptConnection(IPin* pReceivePin, const CMediaType* pmt);
    virtual HRESULT TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum);

    WCHAR* m_pName = nullptr;
    IPin* m_Connected = nullptr;
    PIN_DIRECTION m_dir;
    CCritSec* m_pLock;
    bool m_bRunTimeError = false;
    bool m_bCanReconnectWhenActive = false;
    bool m_bTryMyTypesFirst = false;
    CBaseFilter* m_pFilter;
    IQualityControl* m_pQSink = nullptr;
    LONG m_TypeVersion = 1;
    CMediaType m_mt;
    REFERENCE_TIME m_tStart = 0;
    // The largest signed 64-bit value, which makes the initial segment open-ended: no real stop
    // time lies beyond it.
    REFERENCE_TIME m_tStop = 0x7FFFFFFFFFFFFFFFLL;
    double m_dRate = 1.0;
};

class CEnumPins : public IEnumPins {
  public:
    CEnumPins(CBaseFilter* pFilter, CEnumPins* pEnumPins);
    virtual ~CEnumPins();
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cPins) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins** ppEnum) override;

  private:
    // Compares the filter's current number with the stored one. With 1 stored, a single
    // IncrementPinVersion makes the filter report 2, and 2 != 1 means out of sync. GetPinVersion
    // is virtual, so a filter can supply its own counter.
    BOOL AreWeOutOfSync() { return m_pFilter->GetPinVersion() != m_Version; }
    int m_Position = 0;
    int m_PinCount;
    CBaseFilter* m_pFilter;
    LONG m_Version;
    // Starts at 1, so the creator holds a reference from the outset and must not add another for
    // itself.
    LONG m_cRef = 1;
};

class CEnumMediaTypes : public IEnumMediaTypes {
  public:
    CEnumMediaTypes(CBasePin* pPin, CEnumMediaTypes* pEnumMediaTypes);
    virtual ~CEnumMediaTypes();
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cMediaTypes) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes** ppEnum) override;

  private:
    // The same test as in CEnumPins, but against the pin's type version. A change to the filter's
    // pin set does not affect it.
    BOOL AreWeOutOfSync() { return m_pPin->GetMediaTypeVersion() != m_Version; }
    int m_Position = 0;
    CBasePin* m_pPin;
    LONG m_Version;
    LONG m_cRef = 1;
};

class CBaseOutputPin : public CBasePin {
  public:
    CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                   LPCWSTR pName);
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    virtual HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** pAlloc);
    // Has no default, as only the concrete pin knows how large and how many its buffers must be.
    virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc,
                                     ALLOCATOR_PROPERTIES* ppropInputRequest) = 0;
    virtual HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime,
                                      REFERENCE_TIME* pEndTime, DWORD dwFlags);
    virtual HRESULT Deliver(IMediaSample* pSample);
    virtual HRESULT InitAllocator(IMemAllocator** ppAlloc);
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;
    HRESULT Active() override;
    HRESULT Inactive() override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);
    // Borrowed pointer with no AddRef, and null while m_pInputPin is unset. Check it before use.
    IMemInputPin* ConnectedIMemInputPin() { return m_pInputPin; }
    IMemAllocator* Allocator() { return m_pAllocator; }

  protected:
    IMemAllocator* m_pAllocator = nullptr;
    IMemInputPin* m_pInputPin = nullptr;
};

class CBaseInputPin : public CBasePin, public IMemInputPin {
  public:
    CBaseInputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr,
                  LPCWSTR pName);
    ~CBaseInputPin() override;

    // Declared again because IMemInputPin brings in a further set of IUnknown methods beside those
    // from CBasePin. This gives both one implementation.
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IMemInputPin
    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP ReceiveMultiple(IMediaSample** pSamples, long nSamples,
                                 long* nSamplesProcessed) override;
    STDMETHODIMP ReceiveCanBlock() override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;

    HRESULT BreakConnect() override;
    BOOL IsReadOnly() { return m_bReadOnly; }
    BOOL IsFlushing() { return m_bFlushing; }
    virtual HRESULT CheckStreaming();
    HRESULT PassNotify(Quality& q);
    HRESULT Inactive() override;
    AM_MEDIA_TYPE* SampleProps() { return nullptr; }

  protected:
    IMemAllocator* m_pAllocator = nullptr;
    BYTE m_bReadOnly = FALSE;
    BYTE m_bFlushing = FALSE;
};

// Flags of CMediaSample.
enum {
    Sample_SyncPoint = 0x01,
    Sample_Preroll = 0x02,
    Sample_Discontinuity = 0x04,
    Sample_TypeChanged = 0x08,
    Sample_TimeValid = 0x10,
    Sample_MediaTimeValid = 0x20,
    Sample_TimeDiscontinuity = 0x40,
    // Separate from Sample_TimeValid because a sample may have a start time but no stop time. A
    // start alone gives 0x10; both together give 0x110.
    Sample_StopValid = 0x100,
    // Mask of bits 0 to 8. It also lets through 0x80, which has no name in this list.
    Sample_ValidFlags = 0x1FF,
};

class CMediaSample : public IMediaSample {
  public:
    CMediaSample(LPCTSTR pName, CBaseAllocator* pAllocator, HRESULT* phr, LPBYTE pBuffer = nullptr,
                 LONG length = 0);
    virtual ~CMediaSample();
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    HRESULT SetPointer(BYTE* ptr, LONG cBytes);
    STDMETHODIMP GetPointer(BYTE** ppBuffer) override;
    STDMETHODIMP_(long) GetSize() override;
    STDMETHODIMP GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    STDMETHODIMP SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    STDMETHODIMP IsSyncPoint() override;
    STDMETHODIMP SetSyncPoint(BOOL bIsSyncPoint) override;
    STDMETHODIMP IsPreroll() override;
    STDMETHODIMP SetPreroll(BOOL bIsPreroll) override;
    STDMETHODIMP_(long) GetActualDataLength() override;
    STDMETHODIMP SetActualDataLength(long lLen) override;
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
    STDMETHODIMP IsDiscontinuity() override;
    STDMETHODIMP SetDiscontinuity(BOOL bDiscontinuity) override;
    STDMETHODIMP GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
    STDMETHODIMP SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;

  protected:
    // Also needed by the nested CSampleList, which follows and rewrites the private link m_pNext.
    friend class CBaseAllocator;
    friend class CMemAllocator;
    DWORD m_dwFlags = 0;
    DWORD m_dwTypeSpecificFlags = 0;
    LPBYTE m_pBuffer;
    LONG m_lActual = 0;
    LONG m_cbBuffer;
    CBaseAllocator* m_pAllocator;
    // The link is stored in the sample itself, so listing needs no allocation, but a sample can be
    // on just one list at a time.
    CMediaSample* m_pNext = nullptr;
    REFERENCE_TIME m_Start = 0;
    REFERENCE_TIME m_End = 0;
    LONGLONG m_MediaStart = 0;
    LONG m_MediaEnd = 0;
    AM_MEDIA_TYPE* m_pMediaType = nullptr;
    DWORD m_dwStreamId = 0;

  public:
    // Starts at 0, unlike the enumerators' counts: a newly built sample has no holder yet.
    LONG m_cRef = 0;
};

class CBaseAllocator : public CUnknown, public IMemAllocator {
  public:
    CBaseAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr, BOOL bEvent = TRUE,
                   BOOL fEnableReleaseCallback = FALSE);
    ~CBaseAllocator() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                               ALLOCATOR_PROPERTIES* pActual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStartTime,
                           REFERENCE_TIME* pEndTime, DWORD dwFlags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;

    void NotifySample();
    // A plain increment, not an interlocked one, so callers must serialise it with other uses of
    // m_lWaiting.
    void SetWaiting() { m_lWaiting++; }

  protected:
    class CSampleList {
      public:
        CMediaSample* Head() const { return m_List; }
        // Read the successor before deleting a sample while walking the list, since the link goes
        // with it.
        static CMediaSample* Next(CMediaSample* pSample) { return pSample->m_pNext; }
        int GetCount() const { return m_nOnList; }
        // Pushes at the front, so the list is last in, first out: after adding A then B,
        // RemoveHead returns B. The sample must not be null or already listed; adding the current
        // head again would link it to itself.
        void Add(CMediaSample* pSample) {
            pSample->m_pNext = m_List;
            m_List = pSample;
            m_nOnList++;
        }
        // Returns null on an empty list and leaves the count at 0. The removed sample keeps its
        // old m_pNext, so that link means nothing until Add sets it again.
        CMediaSample* RemoveHead() {
            CMediaSample* pSample = m_List;
            if (pSample) {
                m_List = pSample->m_pNext;
                m_nOnList--;
            }
            return pSample;
        }
        void Remove(CMediaSample* pSample);

      private:
        CMediaSample* m_List = nullptr;
        int m_nOnList = 0;
    };

    // By the time the base destructor runs, the derived part is gone and this can no longer reach
    // its override. Derived classes must therefore finish their cleanup in their own destructors.
    virtual void Free() = 0;
    virtual HRESULT Alloc();

    CSampleList m_lFree;
    HANDLE m_hSem = nullptr;
    long m_lWaiting = 0;
    long m_lCount = 0;
    long m_lAllocated = 0;
    long m_lSize = 0;
    // Zero until properties are set, so it must not be used as a divisor before then.
    long m_lAlignment = 0;
    long m_lPrefix = 0;
    BOOL m_bChanged = FALSE;
    BOOL m_bCommitted = FALSE;
    // Needed as a state of its own because IMemAllocator lets Decommit return while samples are
    // still held downstream; their memory has to stay until they come back.
    BOOL m_bDecommitInProgress = FALSE;
    CCritSec m_csLock;
};

class CMemAllocator : public CBaseAllocator {
  public:
    CMemAllocator(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    ~CMemAllocator() override;
    static CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest,
                               ALLOCATOR_PROPERTIES* pActual) override;

  protected:
    void Free() override;
    // Not virtual, unlike Free, so it can be called from the destructor without depending on
    // dispatch.
    void ReallyFree();
    HRESULT Alloc() override;
    LPBYTE m_pBuffer = nullptr;
};
