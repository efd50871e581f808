// The graph spy: filters for tests that drive graphs. A source that sends chosen buffers with
// chosen times and formats (and seeks in samples), a sink that takes chosen types and records
// what reaches it, an in-place pass-through, and a log of the calls their pins receive.
#pragma once
#include <streams.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zelspy {

// Every call a spy pin receives, as "<filter>.<pin>: <call>".
class CallLog {
  public:
    void Add(const std::string& line) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line);
    }
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    int Count(const std::string& line) {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (auto& l : m_lines) n += l == line;
        return n;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

  private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// "22050/8/1" for a PCM format, "none" for a type without one.
std::string FormatText(const AM_MEDIA_TYPE* pmt);
CMediaType AudioType(DWORD rate, WORD bits, WORD channels);

DEFINE_GUID(CLSID_SpySource, 0x3C6A1F00, 0x52B1, 0x4E0D, 0x8A, 0x61, 0x0D, 0x9E, 0x44, 0x21, 0x7B,
            0x01);
DEFINE_GUID(CLSID_SpySink, 0x3C6A1F01, 0x52B1, 0x4E0D, 0x8A, 0x61, 0x0D, 0x9E, 0x44, 0x21, 0x7B,
            0x01);
DEFINE_GUID(CLSID_SpyPassThrough, 0x3C6A1F02, 0x52B1, 0x4E0D, 0x8A, 0x61, 0x0D, 0x9E, 0x44, 0x21,
            0x7B, 0x01);

class SpySourceStream;

// A push source. Each buffer goes out as one sample whose times follow from the sample
// count at the format's rate; seeking (in samples or media time) picks the buffer holding
// the position. With looping on, the buffers repeat until the graph stops.
class SpySource : public CSource {
  public:
    SpySource(CallLog* log, const CMediaType& type, std::vector<std::vector<BYTE>> buffers);
    ~SpySource() override;
    // FillBuffer answers this after the given number of buffers (S_FALSE ends the stream).
    void FailAfter(size_t buffers, HRESULT hr) {
        m_failAfter = buffers;
        m_failWith = hr;
    }
    void SetLooping(bool on) { m_looping = on; }
    // FillBuffer waits while held.
    void HoldBuffers() { m_gate.Reset(); }
    void ReleaseBuffers() { m_gate.Set(); }
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    SpySourceStream* Stream() { return m_stream; }
    LONGLONG LastSeek() const { return m_lastSeek; }

  private:
    friend class SpySourceStream;
    CallLog* m_log;
    CMediaType m_type;
    std::vector<std::vector<BYTE>> m_buffers;
    size_t m_failAfter = SIZE_MAX;
    HRESULT m_failWith = S_OK;
    bool m_looping = false;
    LONGLONG m_lastSeek = -1;
    SpySourceStream* m_stream = nullptr;
    CAMEvent m_gate{TRUE};
    CCritSec m_dataLock;  // the buffers and positions, apart from the state lock
};

class SpySourceStream : public CSourceStream, public IMediaSeeking {
  public:
    SpySourceStream(HRESULT* phr, SpySource* filter);
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT FillBuffer(IMediaSample* pSample) override;
    HRESULT GetMediaType(CMediaType* pmt) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
    HRESULT OnThreadStartPlay() override;
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT CheckMediaType(const CMediaType* pmt) override;

    // IMediaSeeking, in samples or media time.
    STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
    STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
    STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                   const GUID* pSourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                              DWORD dwStopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
    STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
    STDMETHODIMP SetRate(double dRate) override;
    STDMETHODIMP GetRate(double* pdRate) override;
    STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override;

  private:
    LONGLONG TotalSamples() const;
    LONGLONG SamplesOf(size_t buffer) const;
    SpySource* m_spy;
    size_t m_next = 0;
    size_t m_sent = 0;
    LONGLONG m_position = 0;  // in samples
    GUID m_format = TIME_FORMAT_MEDIA_TIME;
};

// What a spy sink saw of one sample.
struct Received {
    std::vector<BYTE> bytes;
    REFERENCE_TIME start = 0, stop = 0;
    bool timed = false;
    bool discontinuity = false;
};

// A renderer that accepts the chosen types (offering them in order; none chosen: any audio)
// and records samples,
// ends of stream, flushes and state changes. It can block in rendering until released, or
// fail it.
class SpySink : public CBaseRenderer {
  public:
    SpySink(CallLog* log, std::vector<CMediaType> accepted, const char* name = "sink");
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT DoRenderSample(IMediaSample* pSample) override;
    HRESULT EndOfStream() override;
    HRESULT BeginFlush() override;
    HRESULT EndFlush() override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    HRESULT BreakConnect() override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    CBasePin* GetPin(int n) override;

    std::vector<Received> Samples();
    std::vector<BYTE> Bytes();
    int EndOfStreams() const { return m_eos; }
    CMediaType Connected() { return m_connected; }
    // Rendering waits on this event while it is reset.
    void Block() { m_release.Reset(); }
    void Unblock() { m_release.Set(); }
    CAMEvent& Rendering() { return m_rendering; }
    void FailRendering(HRESULT hr) { m_fail = hr; }
    void ThrowInRendering() { m_throw = true; }
    // GetState answers VFW_S_CANT_CUE in pause, as a live renderer does.
    void CannotCue() { m_cantCue = true; }
    STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override;

    std::vector<CMediaType> m_accepted;

  private:
    CallLog* m_log;
    std::string m_name;
    CCritSec m_recordLock;
    std::vector<Received> m_samples;
    int m_eos = 0;
    CMediaType m_connected;
    CAMEvent m_release{TRUE};
    CAMEvent m_rendering{TRUE};
    HRESULT m_fail = S_OK;
    bool m_throw = false;
    bool m_cantCue = false;
};

// An in-place pass-through that logs the calls of its pins and the allocator it is given.
class SpyPassThrough : public CTransInPlaceFilter {
  public:
    SpyPassThrough(CallLog* log, HRESULT* phr);
    HRESULT CheckInputType(const CMediaType* mtIn) override;
    HRESULT Transform(IMediaSample* pSample) override;
    BOOL SharesAllocator() { return !UsingDifferentAllocators(); }
    int Copies() const { return m_copies; }

  private:
    CallLog* m_log;
    int m_copies = 0;
    friend class SpyReadOnlyCheck;
};

// Drains a graph's events into a list.
struct RecordedEvent {
    long code;
    LONG_PTR p1, p2;
};
std::vector<RecordedEvent> DrainEvents(IMediaEvent* events, long firstTimeout);

// Positions the graph in samples, first..last, as the wave editor does before a run.
HRESULT SetSamplePositions(IFilterGraph* graph, LONGLONG first, LONGLONG last);
// Runs the graph, waits for its first event, stops it and answers the event's code (0 when
// the run could not start).
long RunToFirstEvent(IFilterGraph* graph);

}  // namespace zelspy
