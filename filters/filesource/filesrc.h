// The file source: reads a RIFF WAVE file and delivers its samples on one output pin, over a
// play range that can repeat (after an optional lead-in) and change while it plays.
#pragma once
// The framework first: the base classes keep its ASSERT.
#include "riffwave.h"

#include <streams.h>

#include <memory>
#include <vector>

#include "playrange.h"

class CFileSourceFilter;

class CFileSourceStream : public CSourceStream {
  public:
    CFileSourceStream(HRESULT* phr, CFileSourceFilter* filter);
    ~CFileSourceStream() override;

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int position, CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) override;
    HRESULT OnThreadCreate() override;
    HRESULT Active() override;
    HRESULT Inactive() override;
    HRESULT FillBuffer(IMediaSample* sample) override;
    HRESULT DoBufferProcessingLoop() override;

    HRESULT SetFile(CRiffWaveFile* file);
    // The running stream's part of a range change (under the stream lock).
    void AdjustStart(LONGLONG start);
    void AdjustStop(LONGLONG stop);

  private:
    friend class CFileSourceFilter;
    friend class CTwoReaders;
    LONGLONG ToTime(LONGLONG samples) const;
    // The bytes of the next piece for a sample of `size` bytes: whole frames, no more than
    // remain (under the stream lock).
    LONGLONG PieceBytes(LONG size) const;
    // The time `bytes` of the stream after `start`.
    REFERENCE_TIME TimeAfter(REFERENCE_TIME start, LONGLONG bytes) const;
    // Whether this run's pieces are read by two threads (CTwoReaders).
    bool ReadsInParallel();
    // Reads up to `count` bytes of the data chunk for the stream, through the read-ahead.
    UINT ReadAhead(BYTE* to, UINT count);
    // Forgets the read-ahead: the stream's file position moves.
    void DropReadAhead() { m_aheadAt = m_aheadEnd = 0; }
    CFileSourceFilter* m_source;
    CCritSec m_streamLock;
    CCritSec m_timeLock;
    CRiffWaveFile* m_file = nullptr;
    LONGLONG m_current = 0;
    LONGLONG m_remaining = 0;
    REFERENCE_TIME m_nextTime = 0;
    REFERENCE_TIME m_passBase = 0, m_passEnd = 0, m_loopLength = 0;
    BOOL m_passEndFromLength = TRUE;
    // Bytes read from the file beyond what the stream has delivered: a few large reads cost
    // far less than one per sample. The file is open deny-write, so they cannot go stale.
    std::vector<BYTE> m_ahead;
    size_t m_aheadAt = 0, m_aheadEnd = 0;
};

class CFileSourceFilter : public CSource,
                          public CPersistStream,
                          public IVPlayRange,
                          public IVSampleReader,
                          public IFileSourceFilter,
                          public IMediaSeeking,
                          public ISpecifyPropertyPages {
  public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN outer, HRESULT* phr);
    CFileSourceFilter(LPUNKNOWN outer, HRESULT* phr);
    ~CFileSourceFilter() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    const AMOVIESETUP_FILTER* GetSetupData() override;

    // IVPlayRange
    STDMETHODIMP SetPlayMode(LONG repeat, LONG leadIn, LONG reserved) override;
    STDMETHODIMP GetPlayMode(LONG* repeat, LONG* leadIn, LONG* reserved) override;
    STDMETHODIMP SetStart(LONGLONG* start) override;
    STDMETHODIMP SetStop(LONGLONG* stop) override;
    STDMETHODIMP GetStart(LONGLONG* start) override;
    STDMETHODIMP GetStop(LONGLONG* stop) override;
    STDMETHODIMP SetRange(LONGLONG* start, LONGLONG* stop) override;
    STDMETHODIMP GetRange(LONGLONG* start, LONGLONG* stop) override;
    STDMETHODIMP SetBufferSize(DWORD bytes) override;
    STDMETHODIMP GetBufferSize(DWORD* bytes) override;

    // IVSampleReader
    STDMETHODIMP FindZeroCrossing(LONGLONG* position, LONGLONG* result, LONG direction,
                                  LONG firstChannel, LONG mode, LONGLONG* limit) override;

    // IFileSourceFilter
    STDMETHODIMP Load(LPCOLESTR fileName, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP GetCurFile(LPOLESTR* fileName, AM_MEDIA_TYPE* pmt) override;

    // IMediaSeeking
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

    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pages) override;

    // IPersistStream
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    HRESULT WriteToStream(IStream* stream) override;
    HRESULT ReadFromStream(IStream* stream) override;
    int SizeMax() override;

  private:
    friend class CFileSourceStream;
    std::unique_ptr<CRiffWaveFile> m_file;
    CFileSourceStream* m_stream = nullptr;
    LONG m_repeat = 0, m_leadIn = 0, m_reserved = 0;
    LONGLONG m_rangeStart = 0, m_rangeStop = 0;
    LONGLONG m_seekCurrent = 0, m_seekStop = 0, m_duration = 0;
    GUID m_timeFormat = TIME_FORMAT_SAMPLE;
    LONGLONG m_passBaseSample = 0;
    LONGLONG m_lastPassOffset = 0;
};

class CFileSourcePage : public CBasePropertyPage {
  public:
    explicit CFileSourcePage(LPUNKNOWN pUnk);
    ~CFileSourcePage() override;
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    HRESULT OnConnect(IUnknown* pUnknown) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

  private:
    void Save();
    void Unbind();
    void MarkDirty();
    IVPlayRange* m_pRange = nullptr;
    IMediaSeeking* m_pSeeking = nullptr;
    LONG m_repeat = 0, m_leadIn = 0, m_reserved = 0;
    LONGLONG m_current = 0, m_stop = 0, m_duration = 0;
};
