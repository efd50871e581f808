/*
 * Supplies filters that stand at the ends and in the middle of a test graph, plus helpers that run
 * a graph and collect its events. The source's worker thread turns stored buffers into timed
 * samples, and the sink copies what arrives into a list that the test thread reads. One CallLog,
 * owned by the caller, takes lines from the filters and so shows the order of calls between them.
 * Two manual-reset events, the source's gate and the sink's release, let a test freeze the stream
 * at a known point. Stream positions are kept in samples and converted to 100 ns units at the
 * interface.
 */
#include "graphspy.h"

#include <string.h>

#include <algorithm>

namespace zelspy {

std::string FormatText(const AM_MEDIA_TYPE* pmt) {
    // The limit is 16 bytes, WAVEFORMATEX without its trailing cbSize, because a PCM format block
    // may leave that field out. The fields read below all lie within those 16 bytes.
    if (!pmt || pmt->formattype != FORMAT_WaveFormatEx || pmt->cbFormat < sizeof(WAVEFORMATEX) - 2)
        return "none";
    auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(pmt->pbFormat);
    return std::to_string(wfx->nSamplesPerSec) + "/" + std::to_string(wfx->wBitsPerSample) + "/" +
           std::to_string(wfx->nChannels);
}

CMediaType AudioType(DWORD rate, WORD bits, WORD channels) {
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = channels;
    wfx.nSamplesPerSec = rate;
    wfx.wBitsPerSample = bits;
    // Bytes per frame: 16 bits and 2 channels give 2 * 16 / 8 = 4, and at 22050 Hz the byte rate
    // on the next line is 88200.
    wfx.nBlockAlign = WORD(channels * bits / 8);
    wfx.nAvgBytesPerSec = rate * wfx.nBlockAlign;
    CMediaType mt;
    CreateAudioMediaType(&wfx, &mt, TRUE);
    return mt;
}

namespace {

const WAVEFORMATEX* Wave(const CMediaType& mt) {
    return reinterpret_cast<const WAVEFORMATEX*>(mt.Format());
}

// Compares the 16 bytes shared by the short and long PCM layouts, so a cbSize present on one side
// makes no difference. The subtype is not compared.
bool SameAudio(const CMediaType& a, const AM_MEDIA_TYPE& b) {
    if (a.majortype != b.majortype || a.formattype != b.formattype) return false;
    if (b.cbFormat < 16 || a.cbFormat < 16) return false;
    return memcmp(a.pbFormat, b.pbFormat, 16) == 0;
}

}  // namespace

// ---- source ----

SpySource::SpySource(CallLog* log, const CMediaType& type, std::vector<std::vector<BYTE>> buffers)
    : CSource(TEXT("Spy source"), nullptr, CLSID_SpySource),
      m_log(log),
      m_type(type),
      m_buffers(std::move(buffers)) {
    HRESULT hr = S_OK;
    // The base class constructor adds the new pin to this filter, and CSource deletes its pins
    // when it is destroyed, so m_stream is a plain pointer that needs no delete here.
    m_stream = new SpySourceStream(&hr, this);
    // The event starts reset; opening it here lets FillBuffer pass until a test calls HoldBuffers.
    // It is manual-reset, so one Set admits every later wait too.
    m_gate.Set();
}

SpySource::~SpySource() = default;

STDMETHODIMP SpySource::Stop() {
    // Logged before the base class acts, so calls that the base makes in turn appear after this
    // line in the log.
    m_log->Add("source: Stop");
    return CSource::Stop();
}

STDMETHODIMP SpySource::Pause() {
    m_log->Add("source: Pause");
    return CSource::Pause();
}

STDMETHODIMP SpySource::Run(REFERENCE_TIME tStart) {
    m_log->Add("source: Run");
    return CSource::Run(tStart);
}

SpySourceStream::SpySourceStream(HRESULT* phr, SpySource* filter)
    : CSourceStream(TEXT("Spy source stream"), phr, filter, u"Out"), m_spy(filter) {}

STDMETHODIMP SpySourceStream::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    // The base pin does not offer seeking, so this interface has to be answered before the request
    // is passed on.
    if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

// The one type the pin offers. The base CheckMediaType compares proposals with it, so a peer
// cannot talk the source into another format.
HRESULT SpySourceStream::GetMediaType(CMediaType* pmt) {
    *pmt = m_spy->m_type;
    return S_OK;
}

HRESULT SpySourceStream::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) {
    // Starts at 1 so that an empty buffer list, or one of empty buffers, still requests a non-zero
    // sample size.
    long largest = 1;
    for (auto& b : m_spy->m_buffers) largest = std::max(largest, long(b.size()));
    ALLOCATOR_PROPERTIES request = *pRequest, actual{};
    // The peer's wishes in pRequest are kept as a minimum and only raised, to two samples that
    // each hold the largest buffer.
    request.cBuffers = std::max(request.cBuffers, 2L);
    request.cbBuffer = std::max(request.cbBuffer, largest);
    if (request.cbAlign < 1) request.cbAlign = 1;
    HRESULT hr = pAlloc->SetProperties(&request, &actual);
    if (FAILED(hr)) return hr;
    // An allocator may grant less than was asked. FillBuffer would then cut data short, so the
    // connection is refused instead.
    return actual.cbBuffer < largest ? E_FAIL : S_OK;
}

HRESULT SpySourceStream::CheckConnect(IPin* pPin) {
    m_spy->m_log->Add("source.Out: CheckConnect");
    return CSourceStream::CheckConnect(pPin);
}

HRESULT SpySourceStream::BreakConnect() {
    m_spy->m_log->Add("source.Out: BreakConnect");
    return CSourceStream::BreakConnect();
}

HRESULT SpySourceStream::CompleteConnect(IPin* pReceivePin) {
    m_spy->m_log->Add("source.Out: CompleteConnect");
    return CSourceStream::CompleteConnect(pReceivePin);
}

HRESULT SpySourceStream::CheckMediaType(const CMediaType* pmt) {
    m_spy->m_log->Add("source.Out: CheckMediaType " + FormatText(pmt));
    return CSourceStream::CheckMediaType(pmt);
}

// Runs on the worker thread each time its play loop starts, before the first buffer, and so again
// after a seek during streaming.
HRESULT SpySourceStream::OnThreadStartPlay() {
    DeliverNewSegment(0, MAX_TIME, 1.0);
    return S_OK;
}

// Whole frames in one buffer; a partial frame at the end is not counted. With 4 bytes per frame,
// 4410 bytes give 1102 samples. The lower bound of 1 avoids dividing by a zero block size.
LONGLONG SpySourceStream::SamplesOf(size_t buffer) const {
    return LONGLONG(m_spy->m_buffers[buffer].size() /
                    std::max<WORD>(1, Wave(m_spy->m_type)->nBlockAlign));
}

LONGLONG SpySourceStream::TotalSamples() const {
    LONGLONG n = 0;
    for (size_t i = 0; i < m_spy->m_buffers.size(); i++) n += SamplesOf(i);
    return n;
}

HRESULT SpySourceStream::FillBuffer(IMediaSample* pSample) {
    // Waits before taking m_dataLock, so a held source does not keep the lock from other threads.
    m_spy->m_gate.Wait();
    CAutoLock lock(&m_spy->m_dataLock);
    // m_sent counts buffers over the life of the pin; neither looping nor seeking resets it.
    // S_FALSE makes the base class end the stream normally, while a failure code also raises an
    // error event.
    if (m_sent >= m_spy->m_failAfter) return m_spy->m_failWith;
    if (m_next >= m_spy->m_buffers.size()) {
        // The empty check matters with looping on: rewinding to buffer 0 of an empty list would
        // read past its end.
        if (!m_spy->m_looping || m_spy->m_buffers.empty()) return S_FALSE;
        // Only the index rewinds. m_position keeps growing, so sample times continue to rise from
        // one pass to the next.
        m_next = 0;
    }
    const auto& data = m_spy->m_buffers[m_next];
    BYTE* p = nullptr;
    pSample->GetPointer(&p);
    long n = std::min<long>(long(data.size()), pSample->GetSize());
    memcpy(p, data.data(), size_t(n));
    pSample->SetActualDataLength(n);
    DWORD rate = Wave(m_spy->m_type)->nSamplesPerSec;
    LONGLONG samples = SamplesOf(m_next);
    // Both times come from the running sample count, not from adding up durations, so rounding
    // does not build up and each stop equals the next start. At 22050 Hz, 1102 samples end at
    // 499773 and 2204 at 999546, both rounded down.
    REFERENCE_TIME start = llMulDiv(m_position, UNITS, rate, 0);
    REFERENCE_TIME stop = llMulDiv(m_position + samples, UNITS, rate, 0);
    pSample->SetTime(&start, &stop);
    // Media times carry the raw sample numbers, which lets a receiver check positions without
    // rounding.
    LONGLONG mstart = m_position, mstop = m_position + samples;
    pSample->SetMediaTime(&mstart, &mstop);
    pSample->SetSyncPoint(TRUE);
    m_position += samples;
    m_next++;
    m_sent++;
    return S_OK;
}

STDMETHODIMP SpySourceStream::GetCapabilities(DWORD* p) {
    CheckPointer(p, E_POINTER);
    *p = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos |
         AM_SEEKING_CanGetDuration | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards;
    return S_OK;
}
STDMETHODIMP SpySourceStream::CheckCapabilities(DWORD* p) {
    DWORD have;
    GetCapabilities(&have);
    // Saved first, because the mask below overwrites the caller's request with the subset that is
    // supported.
    DWORD wanted = *p;
    *p &= have;
    return *p == wanted ? S_OK : S_FALSE;
}
STDMETHODIMP SpySourceStream::IsFormatSupported(const GUID* f) {
    CheckPointer(f, E_POINTER);
    return *f == TIME_FORMAT_SAMPLE || *f == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}
STDMETHODIMP SpySourceStream::QueryPreferredFormat(GUID* f) {
    *f = TIME_FORMAT_SAMPLE;
    return S_OK;
}
STDMETHODIMP SpySourceStream::GetTimeFormat(GUID* f) {
    *f = m_format;
    return S_OK;
}
STDMETHODIMP SpySourceStream::IsUsingTimeFormat(const GUID* f) {
    return *f == m_format ? S_OK : S_FALSE;
}
STDMETHODIMP SpySourceStream::SetTimeFormat(const GUID* f) {
    CheckPointer(f, E_POINTER);
    // An unsupported format leaves the current one in force.
    if (IsFormatSupported(f) != S_OK) return E_INVALIDARG;
    m_format = *f;
    return S_OK;
}
STDMETHODIMP SpySourceStream::GetDuration(LONGLONG* p) {
    CheckPointer(p, E_POINTER);
    return ConvertTimeFormat(p, &m_format, TotalSamples(), &TIME_FORMAT_SAMPLE);
}
STDMETHODIMP SpySourceStream::GetStopPosition(LONGLONG* p) {
    return GetDuration(p);
}
STDMETHODIMP SpySourceStream::GetCurrentPosition(LONGLONG* p) {
    CheckPointer(p, E_POINTER);
    // m_position is the first sample of the next buffer to send, so this can run ahead of what the
    // sink has rendered.
    return ConvertTimeFormat(p, &m_format, m_position, &TIME_FORMAT_SAMPLE);
}
STDMETHODIMP SpySourceStream::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat,
                                                LONGLONG Source, const GUID* pSourceFormat) {
    CheckPointer(pTarget, E_POINTER);
    // A null format on either side stands for the one set by SetTimeFormat. Every conversion goes
    // through samples as the middle step.
    const GUID& from = pSourceFormat ? *pSourceFormat : m_format;
    const GUID& to = pTargetFormat ? *pTargetFormat : m_format;
    DWORD rate = Wave(m_spy->m_type)->nSamplesPerSec;
    LONGLONG samples;
    if (from == TIME_FORMAT_SAMPLE)
        samples = Source;
    else if (from == TIME_FORMAT_MEDIA_TIME)
        samples = llMulDiv(Source, rate, UNITS, 0);
    else
        return E_INVALIDARG;
    // A looping source answers the sample being heard.
    LONGLONG total = TotalSamples();
    // With 1000 samples in all, position 2300 in the third pass becomes 300. The total is tested
    // because a remainder by zero is undefined.
    if (m_spy->m_looping && total > 0) samples %= total;
    if (to == TIME_FORMAT_SAMPLE)
        *pTarget = samples;
    else if (to == TIME_FORMAT_MEDIA_TIME)
        *pTarget = llMulDiv(samples, UNITS, rate, 0);
    else
        return E_INVALIDARG;
    return S_OK;
}
STDMETHODIMP SpySourceStream::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG*,
                                           DWORD) {
    // Only an absolute current position moves the source. The stop position is ignored, and other
    // requests succeed without effect.
    if (!pCurrent ||
        (dwCurrentFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_AbsolutePositioning)
        return S_OK;
    LONGLONG samples = 0;
    HRESULT hr = ConvertTimeFormat(&samples, &TIME_FORMAT_SAMPLE, *pCurrent, &m_format);
    if (FAILED(hr)) return hr;
    bool streaming = ThreadExists();
    if (streaming) {
        // The order matters. Beginning the flush frees a worker blocked in downstream delivery, so
        // Stop can get its answer; ending it only after Stop keeps old samples from slipping in
        // behind the flush.
        DeliverBeginFlush();
        Stop();
        DeliverEndFlush();
    }
    {
        CAutoLock lock(&m_spy->m_dataLock);
        // Keeps the sample asked for, not the buffer start that is chosen below.
        m_spy->m_lastSeek = samples;
        m_next = 0;
        m_position = 0;
        // Skips buffers that end at or before the target. With buffers of 1102 samples, a seek to
        // 2500 passes two and stops at m_next 2, m_position 2204, so data resumes up to a buffer
        // early. A target past the end leaves no buffer to send.
        while (m_next < m_spy->m_buffers.size() && m_position + SamplesOf(m_next) <= samples)
            m_position += SamplesOf(m_next++);
    }
    // Restarts the worker's loop, which Stop ended without ending the thread. Pause serves for a
    // running graph too, since it is the command that makes the worker fill and deliver.
    if (streaming) Pause();
    return S_OK;
}
STDMETHODIMP SpySourceStream::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
    if (pCurrent) GetCurrentPosition(pCurrent);
    if (pStop) GetStopPosition(pStop);
    return S_OK;
}
STDMETHODIMP SpySourceStream::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
    if (pEarliest) *pEarliest = 0;
    if (pLatest) GetDuration(pLatest);
    return S_OK;
}
STDMETHODIMP SpySourceStream::SetRate(double dRate) {
    return dRate == 1.0 ? S_OK : E_INVALIDARG;
}
STDMETHODIMP SpySourceStream::GetRate(double* p) {
    *p = 1.0;
    return S_OK;
}
STDMETHODIMP SpySourceStream::GetPreroll(LONGLONG* p) {
    *p = 0;
    return S_OK;
}

// ---- sink ----

namespace {

// Offers the sink's accepted types, in list order, to a peer that enumerates them. With an empty
// list it offers none, and the peer must propose its own.
class SpySinkPin final : public CRendererInputPin {
  public:
    SpySinkPin(SpySink* sink, HRESULT* phr) : CRendererInputPin(sink, phr, u"In"), m_sink(sink) {}
    HRESULT GetMediaType(int i, CMediaType* pmt) override {
        if (i < 0) return E_INVALIDARG;
        if (size_t(i) >= m_sink->m_accepted.size()) return VFW_S_NO_MORE_ITEMS;
        *pmt = m_sink->m_accepted[size_t(i)];
        return S_OK;
    }

  private:
    SpySink* m_sink;
};

}  // namespace

SpySink::SpySink(CallLog* log, std::vector<CMediaType> accepted, const char* name)
    : CBaseRenderer(CLSID_SpySink, TEXT("Spy sink"), nullptr, nullptr),
      m_accepted(std::move(accepted)),
      m_log(log),
      m_name(name) {
    m_release.Set();
}

// Replaces the base version so that the pin is a SpySinkPin. It is created on first use, under the
// lock so that two callers cannot create two, and the base renderer deletes it.
CBasePin* SpySink::GetPin(int n) {
    CAutoLock lock(&m_ObjectCreationLock);
    if (n != 0) return nullptr;
    if (!m_pInputPin) {
        HRESULT hr = S_OK;
        m_pInputPin = new SpySinkPin(this, &hr);
    }
    return m_pInputPin;
}

HRESULT SpySink::CheckMediaType(const CMediaType* pmt) {
    m_log->Add(m_name + ".In: CheckMediaType " + FormatText(pmt));
    if (m_accepted.empty()) return *pmt->Type() == MEDIATYPE_Audio ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    for (auto& a : m_accepted)
        if (SameAudio(a, *pmt)) return S_OK;
    return VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT SpySink::SetMediaType(const CMediaType* pmt) {
    m_log->Add(m_name + ".In: SetMediaType " + FormatText(pmt));
    m_connected = *pmt;
    return S_OK;
}

HRESULT SpySink::CompleteConnect(IPin* pReceivePin) {
    m_log->Add(m_name + ".In: CompleteConnect");
    return CBaseRenderer::CompleteConnect(pReceivePin);
}

HRESULT SpySink::BreakConnect() {
    m_log->Add(m_name + ".In: BreakConnect");
    return CBaseRenderer::BreakConnect();
}

HRESULT SpySink::DoRenderSample(IMediaSample* pSample) {
    // Signalled before the wait, so a test can wait on Rendering() and know that a sample is
    // inside the sink. The failure settings are read after the wait and can therefore be changed
    // while rendering is blocked.
    m_rendering.Set();
    m_release.Wait();
    if (m_throw) throw std::runtime_error("sink failure");
    if (FAILED(m_fail)) return m_fail;
    Received r;
    BYTE* p = nullptr;
    pSample->GetPointer(&p);
    r.bytes.assign(p, p + pSample->GetActualDataLength());
    r.timed = SUCCEEDED(pSample->GetTime(&r.start, &r.stop));
    r.discontinuity = pSample->IsDiscontinuity() == S_OK;
    // Held only for the append, so the test thread can read the samples recorded so far while
    // rendering is blocked.
    CAutoLock lock(&m_recordLock);
    m_samples.push_back(std::move(r));
    return S_OK;
}

HRESULT SpySink::EndOfStream() {
    m_log->Add(m_name + ".In: EndOfStream");
    {
        CAutoLock lock(&m_recordLock);
        // Counts the arrival of the end of stream, before the base class deals with it.
        m_eos++;
    }
    return CBaseRenderer::EndOfStream();
}

HRESULT SpySink::BeginFlush() {
    m_log->Add(m_name + ".In: BeginFlush");
    return CBaseRenderer::BeginFlush();
}

HRESULT SpySink::EndFlush() {
    m_log->Add(m_name + ".In: EndFlush");
    return CBaseRenderer::EndFlush();
}

STDMETHODIMP SpySink::Stop() {
    m_log->Add(m_name + ": Stop");
    return CBaseRenderer::Stop();
}

STDMETHODIMP SpySink::Pause() {
    m_log->Add(m_name + ": Pause");
    return CBaseRenderer::Pause();
}

STDMETHODIMP SpySink::Run(REFERENCE_TIME tStart) {
    m_log->Add(m_name + ": Run");
    return CBaseRenderer::Run(tStart);
}

STDMETHODIMP SpySink::GetState(DWORD dwMSecs, FILTER_STATE* State) {
    // A renderer that cannot cue would never finish pausing, so the base is asked with a zero
    // timeout and the caller is not kept waiting.
    HRESULT hr = CBaseRenderer::GetState(m_cantCue ? 0 : dwMSecs, State);
    return m_cantCue && m_State == State_Paused ? VFW_S_CANT_CUE : hr;
}

std::vector<Received> SpySink::Samples() {
    CAutoLock lock(&m_recordLock);
    return m_samples;
}

std::vector<BYTE> SpySink::Bytes() {
    std::vector<BYTE> all;
    for (auto& s : Samples()) all.insert(all.end(), s.bytes.begin(), s.bytes.end());
    return all;
}

// ---- pass-through ----

SpyPassThrough::SpyPassThrough(CallLog* log, HRESULT* phr)
    : CTransInPlaceFilter(TEXT("Spy pass-through"), nullptr, CLSID_SpyPassThrough, phr),
      m_log(log) {}

HRESULT SpyPassThrough::CheckInputType(const CMediaType* mtIn) {
    m_log->Add("pass.In: CheckInputType " + FormatText(mtIn));
    return *mtIn->Type() == MEDIATYPE_Audio ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT SpyPassThrough::Transform(IMediaSample*) {
    // S_OK passes the sample on unchanged; S_FALSE would make the base class drop it.
    return S_OK;
}

// ---- events ----

std::vector<RecordedEvent> DrainEvents(IMediaEvent* events, long firstTimeout) {
    std::vector<RecordedEvent> result;
    long timeout = firstTimeout;
    for (;;) {
        RecordedEvent e{};
        if (events->GetEvent(&e.code, &e.p1, &e.p2, timeout) != S_OK) break;
        result.push_back(e);
        // Frees strings or objects the event carried, so for such events p1 and p2 in the list may
        // be compared but not dereferenced.
        events->FreeEventParams(e.code, e.p1, e.p2);
        // Only the first event is waited for; the rest are taken if already queued.
        timeout = 0;
    }
    return result;
}

HRESULT SetSamplePositions(IFilterGraph* graph, LONGLONG first, LONGLONG last) {
    IMediaSeeking* seeking = nullptr;
    HRESULT hr = graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
    if (FAILED(hr)) return hr;
    // Must come before SetPositions, which reads its numbers in the current format. The graph
    // stays in samples afterwards.
    hr = seeking->SetTimeFormat(&TIME_FORMAT_SAMPLE);
    if (SUCCEEDED(hr))
        hr = seeking->SetPositions(&first, AM_SEEKING_AbsolutePositioning, &last,
                                   AM_SEEKING_AbsolutePositioning);
    seeking->Release();
    return hr;
}

long RunToFirstEvent(IFilterGraph* graph) {
    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;
    long code = 0;
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control))) &&
        SUCCEEDED(graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events))) &&
        SUCCEEDED(control->Run())) {
        LONG_PTR a = 0, b = 0;
        // Waits without limit, so a graph that raises no event never returns from here.
        if (events->GetEvent(&code, &a, &b, INFINITE) == S_OK) events->FreeEventParams(code, a, b);
        control->Stop();
    }
    if (control) control->Release();
    if (events) events->Release();
    return code;
}

}  // namespace zelspy

// The spy filters are made by the tests themselves; the table is empty.
CFactoryTemplate g_Templates[1] = {
    {u"Graph spy", &zelspy::CLSID_SpySink, nullptr, nullptr, nullptr}};
// C++ has no zero-length arrays, hence the one entry above; this count keeps the base classes from
// using it.
int g_cTemplates = 0;
