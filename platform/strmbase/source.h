// CSource and CSourceStream: a source filter whose output pins each push samples from a
// worker thread of their own. FillBuffer's S_FALSE ends the stream; a failure ends it too and
// reports EC_ERRORABORT.
#pragma once
#include "amfilter.h"

// CSourceStream's Run, Pause and Stop send commands to its worker thread and hide the pin's
// virtual Run of another signature, as in the base classes on Windows.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"

class CSourceStream;

class CSource : public CBaseFilter {
  public:
    CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid, HRESULT* phr);
    CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid);
    ~CSource() override;
    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    CCritSec* pStateLock() { return &m_cStateLock; }
    HRESULT AddPin(CSourceStream*);
    HRESULT RemovePin(CSourceStream*);
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
    int FindPinNumber(IPin* iPin);

  protected:
    int m_iPins = 0;
    CSourceStream** m_paStreams = nullptr;
    CCritSec m_cStateLock;
};

class CSourceStream : public CAMThread, public CBaseOutputPin {
  public:
    CSourceStream(LPCTSTR pObjectName, HRESULT* phr, CSource* pms, LPCWSTR pName);
    ~CSourceStream() override;

  protected:
    CSource* m_pFilter;

    virtual HRESULT FillBuffer(IMediaSample* pSamp) = 0;
    virtual HRESULT OnThreadCreate() { return S_OK; }
    virtual HRESULT OnThreadDestroy() { return S_OK; }
    virtual HRESULT OnThreadStartPlay() { return S_OK; }

  public:
    HRESULT Active() override;
    HRESULT Inactive() override;

    enum Command { CMD_INIT, CMD_PAUSE, CMD_RUN, CMD_STOP, CMD_EXIT };
    HRESULT Init() { return HRESULT(CallWorker(CMD_INIT)); }
    HRESULT Exit() { return HRESULT(CallWorker(CMD_EXIT)); }
    HRESULT Run() { return HRESULT(CallWorker(CMD_RUN)); }
    HRESULT Pause() { return HRESULT(CallWorker(CMD_PAUSE)); }
    HRESULT Stop() { return HRESULT(CallWorker(CMD_STOP)); }

  protected:
    Command GetRequest() { return Command(CAMThread::GetRequest()); }
    BOOL CheckRequest(Command* pCom) {
        return CAMThread::CheckRequest(reinterpret_cast<DWORD*>(pCom));
    }
    HRESULT CheckMediaType(const CMediaType* pMediaType) override;
    virtual HRESULT GetMediaType(CMediaType* pMediaType) {
        (void)pMediaType;
        return E_UNEXPECTED;
    }
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    STDMETHODIMP QueryId(LPWSTR* Id) override;
    DWORD ThreadProc() override;
    virtual HRESULT DoBufferProcessingLoop();
};

#pragma GCC diagnostic pop
