// The WAVE parser: pulls a RIFF WAVE stream from an IAsyncReader and delivers its data in
// blocks of about a tenth of a second. The output type carries the whole "fmt " block
// (compressed formats too); positions are in samples or media time.
#include <mmreg.h>

#include "quartz.h"
#include "wavinfo.h"

namespace {

// Connecting the input pin sets everything up: it takes the upstream reader, has ParseWave find
// the format and the data chunk, and stores the result in the filter object that both pins point
// to. The output pin derives its media type and buffer size from that result, and its worker
// thread then reads run after run of whole blocks through the input pin's reader. Positions are
// kept as byte offsets into the data chunk and converted for callers. The output pin therefore has
// no type to offer until the input is connected, and disconnecting the input clears the flag that
// marks the stored format as valid.
class CWavParser;

class CWavInputPin final : public CBasePin {
  public:
    CWavInputPin(CWavParser* parser, CCritSec* lock, HRESULT* phr);
    HRESULT CheckMediaType(const CMediaType* pmt) override {
        if (*pmt->Type() != MEDIATYPE_Stream) return VFW_E_TYPE_NOT_ACCEPTED;
        // An unset subtype is accepted too, because ParseWave checks the actual bytes in
        // CompleteConnect.
        return *pmt->Subtype() == MEDIASUBTYPE_WAVE || *pmt->Subtype() == GUID_NULL
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT CompleteConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;
    STDMETHODIMP BeginFlush() override { return S_OK; }
    STDMETHODIMP EndFlush() override { return S_OK; }
    // Holds the reference that QueryInterface took in CheckConnect, until BreakConnect releases
    // it. It is public because the output pin's FillBuffer reads through it.
    IAsyncReader* m_reader = nullptr;

  private:
    CWavParser* m_parser;
};

class CWavOutputPin final : public CSourceStream, public IMediaSeeking {
  public:
    CWavOutputPin(HRESULT* phr, CWavParser* parser);
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
        return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
    }
    // The text must equal the pin name given to the constructor, because FindPin goes to
    // CBaseFilter, which compares names. The caller frees the string with CoTaskMemFree.
    STDMETHODIMP QueryId(LPWSTR* Id) override {
        CheckPointer(Id, E_POINTER);
        static const char16_t kId[] = u"output";
        *Id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof kId));
        if (!*Id) return E_OUTOFMEMORY;
        memcpy(*Id, kId, sizeof kId);
        return S_OK;
    }
    HRESULT GetMediaType(CMediaType* pmt) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
    HRESULT FillBuffer(IMediaSample* pSample) override;
    HRESULT OnThreadStartPlay() override {
        DeliverNewSegment(0, MAX_TIME, 1.0);
        return S_OK;
    }

    STDMETHODIMP GetCapabilities(DWORD* p) override {
        CheckPointer(p, E_POINTER);
        *p = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards |
             AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
        return S_OK;
    }
    STDMETHODIMP CheckCapabilities(DWORD* p) override {
        CheckPointer(p, E_POINTER);
        DWORD have;
        GetCapabilities(&have);
        DWORD wanted = *p;
        *p &= have;
        // *p now holds the granted subset: S_OK if nothing was dropped, S_FALSE if only part is
        // left, E_FAIL if nothing is. A request of 0 loses nothing and gives S_OK.
        return *p == wanted ? S_OK : *p ? S_FALSE : E_FAIL;
    }
    STDMETHODIMP IsFormatSupported(const GUID* f) override {
        CheckPointer(f, E_POINTER);
        return *f == TIME_FORMAT_SAMPLE || *f == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
    }
    STDMETHODIMP QueryPreferredFormat(GUID* f) override {
        CheckPointer(f, E_POINTER);
        *f = TIME_FORMAT_SAMPLE;
        return S_OK;
    }
    STDMETHODIMP GetTimeFormat(GUID* f) override {
        CheckPointer(f, E_POINTER);
        *f = m_format;
        return S_OK;
    }
    STDMETHODIMP IsUsingTimeFormat(const GUID* f) override {
        CheckPointer(f, E_POINTER);
        return *f == m_format ? S_OK : S_FALSE;
    }
    STDMETHODIMP SetTimeFormat(const GUID* f) override {
        CheckPointer(f, E_POINTER);
        // S_FALSE is a success code, so the test must be against S_OK; FAILED would let an
        // unsupported format through.
        if (IsFormatSupported(f) != S_OK) return E_INVALIDARG;
        m_format = *f;
        return S_OK;
    }
    STDMETHODIMP GetDuration(LONGLONG* p) override {
        CheckPointer(p, E_POINTER);
        return FromSamples(BytesToSamples(DataLength()), p);
    }
    STDMETHODIMP GetStopPosition(LONGLONG* p) override {
        CheckPointer(p, E_POINTER);
        return FromSamples(BytesToSamples(m_stop), p);
    }
    STDMETHODIMP GetCurrentPosition(LONGLONG* p) override {
        CheckPointer(p, E_POINTER);
        return FromSamples(BytesToSamples(m_position), p);
    }
    // Samples are the common step between the two formats, and a null format GUID means the
    // current one. At 44100 Hz, 22050 samples become 5,000,000 units of media time.
    STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                   const GUID* pSourceFormat) override {
        CheckPointer(pTarget, E_POINTER);
        LONGLONG samples = 0;
        HRESULT hr = ToSamples(Source, pSourceFormat ? *pSourceFormat : m_format, &samples);
        if (FAILED(hr)) return hr;
        return Convert(samples, pTargetFormat ? *pTargetFormat : m_format, pTarget);
    }
    STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                              DWORD dwStopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override {
        if (pCurrent) GetCurrentPosition(pCurrent);
        if (pStop) GetStopPosition(pStop);
        return S_OK;
    }
    STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override {
        if (pEarliest) *pEarliest = 0;
        return pLatest ? GetDuration(pLatest) : S_OK;
    }
    STDMETHODIMP SetRate(double dRate) override { return dRate == 1.0 ? S_OK : E_NOTIMPL; }
    STDMETHODIMP GetRate(double* p) override {
        CheckPointer(p, E_POINTER);
        *p = 1.0;
        return S_OK;
    }
    STDMETHODIMP GetPreroll(LONGLONG* p) override {
        CheckPointer(p, E_POINTER);
        *p = 0;
        return S_OK;
    }

    // Called when a new file has been parsed: playback starts at byte 0 and stops at the end of
    // the data. A seek position from an earlier connection is dropped.
    void Reset(LONGLONG length) {
        CAutoLock lock(&m_dataLock);
        m_position = 0;
        m_stop = length;
    }

  private:
    const WAVEFORMATEX* Wave() const;
    LONGLONG DataLength() const;
    // Samples per block of a compressed format (IMA ADPCM says so itself).
    LONGLONG SamplesPerBlock() const {
        const WAVEFORMATEX* w = Wave();
        if (w->wFormatTag == WAVE_FORMAT_PCM) return 1;
        if (w->wFormatTag == WAVE_FORMAT_IMA_ADPCM && w->cbSize >= 2)
            return reinterpret_cast<const IMAADPCMWAVEFORMAT*>(w)->wSamplesPerBlock;
        // 0 means the samples per block are unknown; the conversions below then fall back on the
        // average byte rate.
        return 0;
    }
    // Counts whole blocks where the block's sample count is known. With 512-byte blocks of 1017
    // samples, 1536 bytes are 3 blocks, or 3051 samples.
    LONGLONG BytesToSamples(LONGLONG bytes) const {
        const WAVEFORMATEX* w = Wave();
        if (LONGLONG spb = SamplesPerBlock()) return bytes / w->nBlockAlign * spb;
        return llMulDiv(bytes, w->nSamplesPerSec, w->nAvgBytesPerSec, 0);
    }
    // Rounds down to the start of a block, since a decoder cannot start inside one. With 512-byte
    // blocks of 1017 samples, sample 2500 lies in block 2 and gives byte 1024.
    LONGLONG SamplesToBytes(LONGLONG samples) const {
        const WAVEFORMATEX* w = Wave();
        LONGLONG bytes;
        if (LONGLONG spb = SamplesPerBlock())
            bytes = samples / spb * w->nBlockAlign;
        else
            bytes = llMulDiv(samples, w->nAvgBytesPerSec, w->nSamplesPerSec, 0);
        // The average-rate path can land inside a block. Clamping afterwards keeps the alignment,
        // because ParseWave has already cut the data length to whole blocks.
        bytes -= bytes % w->nBlockAlign;
        return std::clamp<LONGLONG>(bytes, 0, DataLength());
    }
    HRESULT ToSamples(LONGLONG value, const GUID& format, LONGLONG* samples) const {
        if (format == TIME_FORMAT_SAMPLE)
            *samples = value;
        else if (format == TIME_FORMAT_MEDIA_TIME)
            *samples = llMulDiv(value, Wave()->nSamplesPerSec, UNITS, 0);
        else
            return E_INVALIDARG;
        return S_OK;
    }
    HRESULT Convert(LONGLONG samples, const GUID& format, LONGLONG* out) const {
        if (format == TIME_FORMAT_SAMPLE)
            *out = samples;
        else if (format == TIME_FORMAT_MEDIA_TIME)
            *out = llMulDiv(samples, UNITS, Wave()->nSamplesPerSec, 0);
        else
            return E_INVALIDARG;
        return S_OK;
    }
    HRESULT FromSamples(LONGLONG samples, LONGLONG* out) const {
        if (!Wave()) return VFW_E_NOT_CONNECTED;
        return Convert(samples, m_format, out);
    }

    CWavParser* m_parser;
    // Taken by FillBuffer on the worker thread and by Reset and SetPositions, so that a position
    // and stop change never falls in the middle of a read.
    CCritSec m_dataLock;
    LONGLONG m_position = 0;  // bytes into the data chunk
    // Also in bytes, and exclusive: FillBuffer ends the stream once m_position reaches it.
    LONGLONG m_stop = 0;
    GUID m_format = TIME_FORMAT_MEDIA_TIME;
};

const AMOVIESETUP_MEDIATYPE kStreamWave = {&MEDIATYPE_Stream, &MEDIASUBTYPE_WAVE};
const AMOVIESETUP_MEDIATYPE kAnyAudio = {&MEDIATYPE_Audio, &MEDIASUBTYPE_NULL};
// The names repeat those the pins are constructed with. The output's subtype is the null wildcard
// because the real format is known only after a file is connected.
const AMOVIESETUP_PIN kParserPins[] = {
    {u"input pin", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kStreamWave},
    {u"output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kAnyAudio},
};
const AMOVIESETUP_FILTER kParserSetup = {&CLSID_WAVEParser, u"Wave Parser", MERIT_UNLIKELY, 2,
                                         kParserPins};

class CWavParser final : public CSource {
  public:
    const AMOVIESETUP_FILTER* GetSetupData() override { return &kParserSetup; }
    CWavParser(LPUNKNOWN pUnk, HRESULT* phr)
        : CSource(TEXT("Wave Parser"), pUnk, CLSID_WAVEParser, phr),
          m_input(this, pStateLock(), phr) {
        // The CSourceStream constructor adds the pin to this CSource, which deletes it on
        // destruction, so m_output is only a borrowed pointer.
        m_output = new (std::nothrow) CWavOutputPin(phr, this);
        if (!m_output && phr) *phr = E_OUTOFMEMORY;
    }
    // CSource counts only its own stream pins, so the input pin is added here and takes index 0 in
    // GetPin, shifting the output to 1.
    int GetPinCount() override { return 1 + CSource::GetPinCount(); }
    CBasePin* GetPin(int n) override {
        return n == 0 ? static_cast<CBasePin*>(&m_input) : CSource::GetPin(n - 1);
    }
    // CSource::FindPin expects numeric ids; the base filter's version matches the pin names that
    // QueryId returns.
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override {
        return CBaseFilter::FindPin(Id, ppPin);
    }

    CWavInputPin m_input;
    CWavOutputPin* m_output = nullptr;
    // Meaningful only while m_parsed is true; BreakConnect clears the flag and leaves the contents
    // in place.
    zel::quartz::WaveInfo m_info;
    bool m_parsed = false;
};

CWavInputPin::CWavInputPin(CWavParser* parser, CCritSec* lock, HRESULT* phr)
    : CBasePin(TEXT("WAVE parser input"), parser, lock, phr, u"input pin", PINDIR_INPUT),
      m_parser(parser) {}

// The parser pulls its data, so an upstream pin without IAsyncReader is refused even if the media
// type would match.
HRESULT CWavInputPin::CheckConnect(IPin* pPin) {
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr)) return hr;
    hr = pPin->QueryInterface(IID_IAsyncReader, reinterpret_cast<void**>(&m_reader));
    return FAILED(hr) ? VFW_E_NO_TRANSPORT : S_OK;
}

// Parses into a local WaveInfo, so a failed parse returns before the shared state is touched. The
// length check uses the total size, not the part available so far.
HRESULT CWavInputPin::CompleteConnect(IPin*) {
    LONGLONG total = 0, available = 0;
    HRESULT hr = m_reader->Length(&total, &available);
    if (FAILED(hr)) return hr;
    IAsyncReader* reader = m_reader;
    zel::quartz::WaveInfo info;
    hr = zel::quartz::ParseWave(
        [reader](LONGLONG position, LONG length, BYTE* buffer) {
            // SyncRead answers S_FALSE for a short read; ParseWave accepts only S_OK, so a
            // truncated header is rejected.
            return reader->SyncRead(position, length, buffer);
        },
        total, &info);
    if (FAILED(hr)) return hr;
    m_parser->m_info = std::move(info);
    m_parser->m_parsed = true;
    m_parser->m_output->Reset(m_parser->m_info.dataLength);
    // Makes existing media type enumerators of the output pin out of date, as the new file may
    // have another format.
    m_parser->m_output->IncrementTypeVersion();
    return S_OK;
}

HRESULT CWavInputPin::BreakConnect() {
    if (m_reader) {
        m_reader->Release();
        m_reader = nullptr;
    }
    m_parser->m_parsed = false;
    return S_OK;
}

CWavOutputPin::CWavOutputPin(HRESULT* phr, CWavParser* parser)
    : CSourceStream(TEXT("WAVE parser output"), phr, parser, u"output"), m_parser(parser) {}

// Points into m_info.format, so the pointer must not be kept across a reconnect. The cast relies
// on ParseWave storing at least a full WAVEFORMATEX.
const WAVEFORMATEX* CWavOutputPin::Wave() const {
    return m_parser->m_parsed
               ? reinterpret_cast<const WAVEFORMATEX*>(m_parser->m_info.format.data())
               : nullptr;
}

LONGLONG CWavOutputPin::DataLength() const {
    return m_parser->m_parsed ? m_parser->m_info.dataLength : 0;
}

HRESULT CWavOutputPin::GetMediaType(CMediaType* pmt) {
    const WAVEFORMATEX* w = Wave();
    if (!w) return VFW_E_NOT_CONNECTED;
    HRESULT hr = CreateAudioMediaType(w, pmt, FALSE);
    if (FAILED(hr)) return hr;
    // The whole "fmt " block, as the file has it.
    if (!pmt->SetFormat(const_cast<BYTE*>(m_parser->m_info.format.data()),
                        ULONG(m_parser->m_info.format.size())))
        return E_OUTOFMEMORY;
    return S_OK;
}

HRESULT CWavOutputPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) {
    const WAVEFORMATEX* w = Wave();
    if (!w) return VFW_E_NOT_CONNECTED;
    // A tenth of a second, rounded down to whole blocks but never below one. At 44100 bytes per
    // second with 4-byte blocks, 4410 becomes 4408.
    long size = long(w->nAvgBytesPerSec / 10);
    size -= size % w->nBlockAlign;
    if (size < w->nBlockAlign) size = w->nBlockAlign;
    ALLOCATOR_PROPERTIES request = *pRequest, actual{};
    request.cBuffers = std::max(request.cBuffers, 4L);
    request.cbBuffer = std::max(request.cbBuffer, size);
    if (request.cbAlign < 1) request.cbAlign = 1;
    HRESULT hr = pAlloc->SetProperties(&request, &actual);
    if (FAILED(hr)) return hr;
    // The allocator may grant less than requested. Below one block, FillBuffer would round its
    // room down to 0 and never advance.
    return actual.cbBuffer < w->nBlockAlign ? E_FAIL : S_OK;
}

HRESULT CWavOutputPin::FillBuffer(IMediaSample* pSample) {
    CAutoLock lock(&m_dataLock);
    const WAVEFORMATEX* w = Wave();
    if (!w || !m_parser->m_input.m_reader) return E_UNEXPECTED;
    // S_FALSE makes the CSourceStream loop send end of stream and stop calling.
    if (m_position >= m_stop) return S_FALSE;
    long room = pSample->GetSize();
    room -= room % w->nBlockAlign;
    LONG length = LONG(std::min<LONGLONG>(room, m_stop - m_position));
    BYTE* buffer = nullptr;
    pSample->GetPointer(&buffer);
    HRESULT hr = m_parser->m_input.m_reader->SyncRead(m_parser->m_info.dataOffset + m_position,
                                                      length, buffer);
    // A short read comes back as S_FALSE, which the streaming loop would take for a normal end, so
    // it is turned into an error.
    if (hr != S_OK) return FAILED(hr) ? hr : VFW_E_INVALID_FILE_FORMAT;
    pSample->SetActualDataLength(length);
    // For 16-bit stereo at 44100 Hz, 17640 bytes read at position 17640 cover samples 4410 to
    // 8820, stamped 1,000,000 to 2,000,000.
    LONGLONG first = BytesToSamples(m_position), last = BytesToSamples(m_position + length);
    REFERENCE_TIME start = llMulDiv(first, UNITS, w->nSamplesPerSec, 0);
    REFERENCE_TIME stop = llMulDiv(last, UNITS, w->nSamplesPerSec, 0);
    pSample->SetTime(&start, &stop);
    pSample->SetMediaTime(&first, &last);
    pSample->SetSyncPoint(TRUE);
    pSample->SetDiscontinuity(m_position == 0);
    m_position += length;
    return S_OK;
}

STDMETHODIMP CWavOutputPin::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop,
                                         DWORD dwStopFlags) {
    if (!Wave()) return VFW_E_NOT_CONNECTED;
    // -1 means leave unchanged; it cannot clash with a real target, because SamplesToBytes never
    // returns less than 0.
    LONGLONG current = -1, stop = -1;
    if (pCurrent &&
        (dwCurrentFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_AbsolutePositioning) {
        LONGLONG samples;
        HRESULT hr = ToSamples(*pCurrent, m_format, &samples);
        if (FAILED(hr)) return hr;
        current = SamplesToBytes(samples);
    }
    if (pStop && (dwStopFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_AbsolutePositioning) {
        LONGLONG samples;
        HRESULT hr = ToSamples(*pStop, m_format, &samples);
        if (FAILED(hr)) return hr;
        stop = SamplesToBytes(samples);
    }
    // Only a new current position needs the worker restarted; a new stop position alone is picked
    // up by the next FillBuffer.
    bool restart = current >= 0 && ThreadExists();
    if (restart) {
        // The flush must begin first: it frees a worker blocked downstream, which Stop waits for.
        // It ends only after the worker has halted, so no old sample can follow it.
        DeliverBeginFlush();
        Stop();
        DeliverEndFlush();
    }
    {
        // Taken only after Stop has returned. Holding it during Stop could deadlock, as the worker
        // needs it in FillBuffer.
        CAutoLock lock(&m_dataLock);
        if (current >= 0) m_position = current;
        if (stop >= 0) m_stop = stop;
    }
    // Sets the worker streaming again, beginning with OnThreadStartPlay and then reading from the
    // new m_position.
    if (restart) Pause();
    return S_OK;
}

}  // namespace

// The object starts with a reference count of zero, and the class factory takes the first
// reference. Constructor failures are reported through phr, even when a pointer is returned.
CUnknown* CALLBACK CreateWavParser(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* p = new (std::nothrow) CWavParser(pUnk, phr);
    if (!p) *phr = E_OUTOFMEMORY;
    return p;
}
