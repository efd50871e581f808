// The mixer: adds any number of PCM streams of one format into one output, sample by sample
// with saturation. It always offers one free input ("Input1", "Input2", ...) until ten exist;
// an output buffer goes out once every input still streaming has filled it.
#pragma once
#include <streams.h>

#include <deque>
#include <memory>
#include <vector>

// {B9DB48A1-9B96-11D0-B111-444553540000}
DEFINE_GUID(CLSID_QuorvelMixer, 0xB9DB48A1, 0x9B96, 0x11D0, 0xB1, 0x11, 0x44, 0x45, 0x53, 0x54,
            0x00, 0x00);

class CMixerFilter;

class CMixerInputPin : public CBaseInputPin {
  public:
    CMixerInputPin(CMixerFilter* filter, HRESULT* phr, LPCWSTR name);

    STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) override;
    HRESULT BreakConnect() override;
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int position, CMediaType* pmt) override;
    HRESULT CompleteConnect(IPin* receivePin) override;
    HRESULT Active() override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
    STDMETHODIMP Receive(IMediaSample* sample) override;
    STDMETHODIMP QueryInternalConnections(IPin** pins, ULONG* count) override;

  private:
    friend class CMixerFilter;
    CMixerFilter* m_mixer;
    int m_bufferIndex = 1;  // 1-based place in the pending list of the buffer it fills next
    LONG m_fillOffset = 0;
    BOOL m_ended = FALSE;
    CAMEvent m_go{TRUE};  // a Receive waits on it before mixing
};

class CMixerPosition;

class CMixerOutputPin : public CBaseOutputPin {
  public:
    CMixerOutputPin(CMixerFilter* filter, HRESULT* phr);
    ~CMixerOutputPin() override;

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;

  private:
    CMixerFilter* m_mixer;
    CMixerPosition* m_position = nullptr;
};

class CMixerFilter : public CBaseFilter {
  public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
    CMixerFilter(LPUNKNOWN outer, HRESULT* phr);
    ~CMixerFilter() override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;
    STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME start) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;

  private:
    friend class CMixerInputPin;
    friend class CMixerOutputPin;
    friend class CMixerPosition;
    struct PendingBuffer {
        IMediaSample* sample;
        std::vector<CMixerInputPin*> contributors;
    };

    const WAVEFORMATEX* Format() const {
        return m_format.empty() ? nullptr : reinterpret_cast<const WAVEFORMATEX*>(m_format.data());
    }
    int Streaming() const { return m_connected - m_ended; }
    int UnconnectedInputs() const;
    void AddInputPin();
    void RetireInput(CMixerInputPin* pin);
    HRESULT MixIn(CMixerInputPin* pin, IMediaSample* sample);
    void Advance(CMixerInputPin* pin);
    void DeliverReady();
    void DropPending();
    void Rewind();

    CCritSec m_lock;  // the filter: state, pins, format
    // Mixing: the pending buffers, the counts and every input's place. Deliveries happen under
    // it, so a downstream filter that blocks never holds up the filter's state changes.
    CCritSec m_mixLock;
    // Guards the flush counts only: a flush must get through while a delivery that holds
    // m_mixLock is blocked downstream, since forwarding the flush is what releases it.
    CCritSec m_flushLock;
    std::unique_ptr<CMixerOutputPin> m_output;
    std::vector<CMixerInputPin*> m_inputs;
    std::vector<CMixerInputPin*> m_retired;  // taken out of the filter, kept until it goes
    int m_nameCounter = 0;
    std::vector<BYTE> m_format;  // cbSize + 18 bytes; empty until an input connects
    DWORD m_smallest = 0xFFFFFFFF, m_largest = 0;
    int m_connected = 0, m_ended = 0, m_beginFlushes = 0, m_endFlushes = 0;
    std::deque<PendingBuffer> m_pending;
};
