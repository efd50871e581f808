// The blocking renderer: writes every sample into a wave-out device of its own on the
// streaming thread, which waits for a free device buffer, so the device paces the stream.
#pragma once
#include <streams.h>

#include <vector>

#include "renderopts.h"

// The general part: options, the page and the changed streaming logic; it renders nothing.
class CBlockingRendererBase : public CBaseRenderer,
                              public ISpecifyPropertyPages,
                              public IVRendererOptions {
  public:
    CBlockingRendererBase(REFCLSID clsid, LPCTSTR name, LPUNKNOWN outer, HRESULT* phr);
    ~CBlockingRendererBase() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP put_SyncToTimer(LONG sync) override;
    STDMETHODIMP get_SyncToTimer(LONG* sync) override;
    STDMETHODIMP put_StreamDuringPause(LONG stream) override;
    STDMETHODIMP get_StreamDuringPause(LONG* stream) override;
    STDMETHODIMP GetPages(CAUUID* pages) override;

    CBasePin* GetPin(int n) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* clock) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    HRESULT Receive(IMediaSample* sample) override;
    void OnReceiveFirstSample(IMediaSample* sample) override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;

    // The input pin tells the size of the upstream allocator's buffers.
    virtual void OnAllocatorBufferSize(LONG) {}

  protected:
    void ApplyClockChoice();
    CCritSec m_optionsLock;
    LONG m_syncToTimer = 0;
    LONG m_streamDuringPause = 0;
    IReferenceClock* m_offeredClock = nullptr;
    BOOL m_clockChangePending = FALSE;
    // Set while the graph stops or flushes: a writer waiting for the device gives up.
    CAMEvent m_abortWait{TRUE};
};

class CBlockingRenderer : public CBlockingRendererBase, public IVRendererDevice {
  public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
    CBlockingRenderer(LPUNKNOWN outer, HRESULT* phr);
    ~CBlockingRenderer() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP GetDevice(LONG* device) override;
    STDMETHODIMP SetDevice(LONG device) override;

    const AMOVIESETUP_FILTER* GetSetupData() override;
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    HRESULT Active() override;
    HRESULT Inactive() override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    HRESULT SendEndOfStream() override;
    void OnAllocatorBufferSize(LONG size) override { m_bufferSize = size > 0 ? DWORD(size) : m_bufferSize; }

  private:
    static void CALLBACK WaveOutDone(HWAVEOUT wave, UINT msg, DWORD_PTR instance, DWORD_PTR p1,
                                     DWORD_PTR p2);
    void ReturnBuffer(WAVEHDR* header);
    HRESULT OpenDevice();
    void CloseDevice();
    void ReportError(MMRESULT error);

    LONG m_device = -1;
    HWAVEOUT m_wave = nullptr;
    DWORD m_bufferSize = 8192;
    static constexpr int kBufferCount = 2;
    std::vector<WAVEHDR*> m_headers;  // every prepared buffer
    std::vector<WAVEHDR*> m_free;
    CCritSec m_listLock;
    CAMEvent m_bufferFree{TRUE};
    CAMEvent m_allFree{TRUE};
    CCritSec m_writeLock;  // held by the writer while it uses the device
    BOOL m_errorReported = FALSE;
    DWORD m_rate = 0;
    WORD m_blockAlign = 0;
};
