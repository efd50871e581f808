// Deferred commands: calls to a filter's interface queued for a stream time or a
// presentation time (IQueueCommand), kept in two time-ordered lists until they fall due.
#pragma once
#include <control.h>

#include <vector>

#include "combase.h"
#include "reftime.h"

class CCmdQueue;

class CDeferredCommand : public CUnknown, public IDeferredCommand {
  public:
    CDeferredCommand(CCmdQueue* pQ, LPUNKNOWN pUnk, HRESULT* phr, LPUNKNOWN pUnkExecutor,
                     REFTIME time, GUID* iid, long dispidMethod, short wFlags, long cArgs,
                     VARIANT* pDispParams, VARIANT* pvarResult, short* puArgErr, BOOL bStream);
    ~CDeferredCommand() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP Cancel() override;
    STDMETHODIMP Confidence(LONG* pConfidence) override;
    STDMETHODIMP Postpone(REFTIME newtime) override;
    STDMETHODIMP GetHResult(HRESULT* phrResult) override;

    // Runs the call: through the interface's IDispatch when the object has one. A filter
    // whose interface has no dispatch part makes the call itself in a class of its own.
    virtual HRESULT Invoke();

    const CRefTime& GetTime() const { return m_time; }
    BOOL IsStreamTime() const { return m_bStream; }
    REFIID GetIID() const { return m_iid; }
    long GetDispID() const { return m_dispidMethod; }
    short GetFlags() const { return m_wFlags; }
    const DISPPARAMS* GetParams() const { return &m_DispParams; }
    LPUNKNOWN GetExecutor() const { return m_pUnk; }
    void SetResult(HRESULT hr) { m_hrResult = hr; }

  protected:
    friend class CCmdQueue;
    CCmdQueue* m_pQueue;
    LPUNKNOWN m_pUnk;
    GUID m_iid;
    long m_dispidMethod;
    short m_wFlags;
    DISPPARAMS m_DispParams{};
    VARIANT* m_pvarResult;
    short* m_puArgErr;
    HRESULT m_hrResult = E_ABORT;
    CRefTime m_time;
    BOOL m_bStream;
};

class CCmdQueue {
  public:
    explicit CCmdQueue(HRESULT* phr = nullptr);
    virtual ~CCmdQueue();

    virtual HRESULT New(CDeferredCommand** ppCmd, LPUNKNOWN punk, REFTIME time, GUID* iid,
                        long dispidMethod, short wFlags, long cArgs, VARIANT* pDispParams,
                        VARIANT* pvarResult, short* puArgErr, BOOL bStream);
    virtual HRESULT Insert(CDeferredCommand* pCmd);
    virtual HRESULT Remove(CDeferredCommand* pCmd);
    // The first command due now (at most msTimeout ms of waiting for one), with a reference.
    virtual HRESULT GetDueCommand(CDeferredCommand** ppCmd, long msTimeout);
    HANDLE GetDueHandle() { return m_evDue; }
    // The first command due by the given stream time, with a reference; S_FALSE when none.
    HRESULT GetCommandDueFor(REFERENCE_TIME tStream, CDeferredCommand** ppCmd);
    virtual HRESULT Run(REFERENCE_TIME tStreamTimeOffset);
    virtual HRESULT EndRun();
    HRESULT SetSyncSource(IReferenceClock* pClock);
    IReferenceClock* SyncSource() const { return m_pClock; }

  protected:
    BOOL IsDue(const CDeferredCommand* pCmd);
    CCritSec m_Lock;
    std::vector<CDeferredCommand*> m_listPresentation;  // by time, each with a reference
    std::vector<CDeferredCommand*> m_listStream;
    CAMEvent m_evDue{TRUE};
    BOOL m_bRunning = FALSE;
    REFERENCE_TIME m_StreamTimeOffset = 0;
    IReferenceClock* m_pClock = nullptr;
};
