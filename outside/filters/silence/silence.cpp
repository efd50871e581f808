// The Silence Generator: one output pin that takes whatever PCM format the downstream pin
// offers and sends last − first frames of silence (0, or 0x80 for 8-bit samples) for the
// positions first..last the graph sets, then ends the stream. Without positions it sends none.
#include <initguid.h>
#include <streams.h>

#include <algorithm>
#include <cstring>

#include "vsilence.h"

namespace {

// Makes silence on a worker thread owned by the output pin. When the thread starts playing,
// OnThreadStartPlay goes back to m_first; FillBuffer is then called again and again, moving m_next
// on until it reaches m_stop and the stream ends. Seeking reaches the pin through IMediaSeeking:
// positions are held in frames and converted to or from the caller's time format on the way in and
// out. SetPositions halts a running thread, changes the range under m_lock and starts it again,
// which brings the thread back through OnThreadStartPlay.
const AMOVIESETUP_MEDIATYPE kPinTypes = {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM};
const AMOVIESETUP_PIN kPins[] = {
    {u"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kPinTypes}};
const AMOVIESETUP_FILTER kSetup = {&CLSID_SilenceGenerator, u"Silence Generator", MERIT_DO_NOT_USE,
                                   1, kPins};

// A length the graph can set stop positions within: silence has no end of its own.
constexpr LONGLONG kUnbounded = 0x7FFFFFFF;
// At 44100 frames a second this is about 93 ms; in 16-bit stereo, 16384 bytes.
constexpr LONG kFramesPerSample = 4096;

bool IsPcm(const CMediaType* mt) {
    if (*mt->Type() != MEDIATYPE_Audio || *mt->FormatType() != FORMAT_WaveFormatEx ||
        mt->FormatLength() < sizeof(PCMWAVEFORMAT))
        return false;
    auto* w = reinterpret_cast<const WAVEFORMATEX*>(mt->Format());
    // FillBuffer relies on these limits: it divides by the block align and the rate, and fills
    // with one byte value chosen by sample width.
    return w->wFormatTag == WAVE_FORMAT_PCM &&
           (w->wBitsPerSample == 8 || w->wBitsPerSample == 16) && w->nChannels >= 1 &&
           w->nChannels <= 2 && w->nSamplesPerSec > 0 &&
           w->nBlockAlign == w->nChannels * w->wBitsPerSample / 8;
}

// Seeking sits on the pin because a renderer hands seek requests to the output pin it is connected
// to, not to that pin's filter.
class CSilenceStream final : public CSourceStream, public IMediaSeeking {
  public:
    CSilenceStream(HRESULT* phr, CSource* filter)
        : CSourceStream(NAME("Silence"), phr, filter, u"Output") {}

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), ppv);
        return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
    }

    HRESULT CheckMediaType(const CMediaType* mt) override {
        return IsPcm(mt) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // The one type the pin proposes itself: 16-bit stereo at 44100. The downstream pin may propose
    // another, which CheckMediaType judges.
    HRESULT GetMediaType(CMediaType* mt) override {
        WAVEFORMATEX w{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
        mt->InitMediaType();
        mt->SetType(&MEDIATYPE_Audio);
        mt->SetSubtype(&MEDIASUBTYPE_PCM);
        mt->SetFormatType(&FORMAT_WaveFormatEx);
        mt->SetSampleSize(w.nBlockAlign);
        return mt->SetFormat(reinterpret_cast<BYTE*>(&w), sizeof w) ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) override {
        ALLOCATOR_PROPERTIES want = *request, actual{};
        LONG size = kFramesPerSample * Format().nBlockAlign;
        want.cBuffers = std::max<LONG>(want.cBuffers, 2);
        want.cbBuffer = std::max<LONG>(want.cbBuffer, size);
        if (want.cbAlign < 1) want.cbAlign = 1;
        HRESULT hr = alloc->SetProperties(&want, &actual);
        if (FAILED(hr)) return hr;
        // A buffer smaller than one frame would make FillBuffer send empty samples without ever
        // advancing.
        return actual.cbBuffer < Format().nBlockAlign ? E_FAIL : S_OK;
    }
    HRESULT OnThreadStartPlay() override {
        CAutoLock lock(&m_lock);
        // Every start of play begins at the first position again. The segment starts at 0 because
        // FillBuffer stamps its samples relative to m_first.
        m_next = m_first;
        DeliverNewSegment(0, MAX_TIME, 1.0);
        return S_OK;
    }
    HRESULT FillBuffer(IMediaSample* sample) override {
        CAutoLock lock(&m_lock);
        const WAVEFORMATEX& w = Format();
        // S_FALSE makes the base class end the stream. The range is 0 to 0 until positions are
        // set, so this then happens on the first call.
        if (m_next >= m_stop) return S_FALSE;
        BYTE* p = nullptr;
        sample->GetPointer(&p);
        // A range of 10000 frames with buffers of 4096 goes out as 4096, 4096 and 1808.
        LONGLONG frames = std::min<LONGLONG>(m_stop - m_next, sample->GetSize() / w.nBlockAlign);
        LONG bytes = static_cast<LONG>(frames * w.nBlockAlign);
        // 8-bit PCM is unsigned with its middle at 0x80; 16-bit PCM is signed, so its silence is
        // all zero bytes.
        memset(p, w.wBitsPerSample == 8 ? 0x80 : 0, static_cast<size_t>(bytes));
        sample->SetActualDataLength(bytes);
        // Stream time counts from m_first, while the media time below keeps the absolute frame.
        // With first 1000 at 8000 Hz, frame 5096 is stamped 4096 / 8000 s = 5,120,000 units, and
        // 5096 as media time.
        REFERENCE_TIME start = llMulDiv(m_next - m_first, UNITS, w.nSamplesPerSec, 0);
        REFERENCE_TIME end = llMulDiv(m_next - m_first + frames, UNITS, w.nSamplesPerSec, 0);
        sample->SetTime(&start, &end);
        LONGLONG mstart = m_next, mend = m_next + frames;
        sample->SetMediaTime(&mstart, &mend);
        sample->SetSyncPoint(TRUE);
        m_next += frames;
        return S_OK;
    }

    // IMediaSeeking, in frames or media time.
    STDMETHODIMP GetCapabilities(DWORD* p) override {
        CheckPointer(p, E_POINTER);
        *p = AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanGetCurrentPos | AM_SEEKING_CanGetStopPos |
             AM_SEEKING_CanGetDuration | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards;
        return S_OK;
    }
    STDMETHODIMP CheckCapabilities(DWORD* p) override {
        CheckPointer(p, E_POINTER);
        // The request is saved first because `*p` is overwritten with the part that is supported.
        // All of it gives S_OK, some S_FALSE, none E_FAIL.
        DWORD have = 0, wanted = *p;
        GetCapabilities(&have);
        *p &= have;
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
        *f = m_timeFormat;
        return S_OK;
    }
    STDMETHODIMP IsUsingTimeFormat(const GUID* f) override {
        CheckPointer(f, E_POINTER);
        return *f == m_timeFormat ? S_OK : S_FALSE;
    }
    STDMETHODIMP SetTimeFormat(const GUID* f) override {
        CheckPointer(f, E_POINTER);
        // An unsupported format gives S_FALSE, which is a success code, so a FAILED test would let
        // it through.
        if (IsFormatSupported(f) != S_OK) return E_INVALIDARG;
        m_timeFormat = *f;
        return S_OK;
    }
    STDMETHODIMP GetDuration(LONGLONG* p) override { return ToCurrent(p, kUnbounded); }
    STDMETHODIMP GetStopPosition(LONGLONG* p) override { return ToCurrent(p, m_stop); }
    // The next frame to be generated, which runs ahead of what is being heard.
    STDMETHODIMP GetCurrentPosition(LONGLONG* p) override { return ToCurrent(p, m_next); }
    STDMETHODIMP ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                   const GUID* sourceFormat) override {
        CheckPointer(target, E_POINTER);
        // A null format means the one currently set.
        const GUID& from = sourceFormat ? *sourceFormat : m_timeFormat;
        const GUID& to = targetFormat ? *targetFormat : m_timeFormat;
        // Keeps the rate from being 0 as a divisor. Every conversion goes through frames:
        // 15,000,000 units at 8000 Hz are 12000 frames, and fractions are dropped.
        DWORD rate = std::max<DWORD>(1, Format().nSamplesPerSec);
        LONGLONG frames;
        if (from == TIME_FORMAT_SAMPLE)
            frames = source;
        else if (from == TIME_FORMAT_MEDIA_TIME)
            frames = llMulDiv(source, rate, UNITS, 0);
        else
            return E_INVALIDARG;
        if (to == TIME_FORMAT_SAMPLE)
            *target = frames;
        else if (to == TIME_FORMAT_MEDIA_TIME)
            *target = llMulDiv(frames, UNITS, rate, 0);
        else
            return E_INVALIDARG;
        return S_OK;
    }
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                              DWORD stopFlags) override {
        // Starts from the present range, so a position that is not given stays as it is. The
        // results go into locals, and a refused call changes nothing.
        LONGLONG first = m_first, last = m_stop;
        if (current && (currentFlags & AM_SEEKING_PositioningBitsMask)) {
            // Relative and incremental positioning are refused.
            if ((currentFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_AbsolutePositioning)
                return E_INVALIDARG;
            if (FAILED(ConvertTimeFormat(&first, &TIME_FORMAT_SAMPLE, *current, &m_timeFormat)))
                return E_INVALIDARG;
        }
        if (stop && (stopFlags & AM_SEEKING_PositioningBitsMask)) {
            if ((stopFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_AbsolutePositioning)
                return E_INVALIDARG;
            if (FAILED(ConvertTimeFormat(&last, &TIME_FORMAT_SAMPLE, *stop, &m_timeFormat)))
                return E_INVALIDARG;
        }
        // The check is on the combined range: while the stop is still 0, setting only a start of
        // 100 is refused. Equal positions are allowed and give no samples.
        if (first < 0 || last < first) return E_INVALIDARG;
        bool streaming = ThreadExists();
        if (streaming) {
            // The flush comes first because the worker may be blocked delivering downstream, and
            // Stop waits for it to answer. The flush ends only once the worker has stopped
            // pushing, so no old sample can follow it.
            DeliverBeginFlush();
            Stop();
            DeliverEndFlush();
        }
        {
            // Taken only after Stop: FillBuffer needs the same lock, so holding it while waiting
            // for the worker could deadlock.
            CAutoLock lock(&m_lock);
            m_first = m_next = first;
            m_stop = last;
        }
        // Puts the worker back into its loop, which sends a new segment and begins at the new
        // first position.
        if (streaming) Pause();
        return S_OK;
    }
    STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override {
        if (current) GetCurrentPosition(current);
        if (stop) GetStopPosition(stop);
        return S_OK;
    }
    STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override {
        if (earliest) ToCurrent(earliest, 0);
        if (latest) ToCurrent(latest, kUnbounded);
        return S_OK;
    }
    // Samples are always stamped at normal speed, so no other rate is accepted.
    STDMETHODIMP SetRate(double rate) override { return rate == 1.0 ? S_OK : E_INVALIDARG; }
    STDMETHODIMP GetRate(double* rate) override {
        CheckPointer(rate, E_POINTER);
        *rate = 1.0;
        return S_OK;
    }
    STDMETHODIMP GetPreroll(LONGLONG* preroll) override {
        CheckPointer(preroll, E_POINTER);
        *preroll = 0;
        return S_OK;
    }

  private:
    const WAVEFORMATEX& Format() {
        // Stands in until a media type is set, so that the rate and block align are never 0. It
        // has 1 frame a second, so converting media time gives useful results only after
        // connecting.
        static const WAVEFORMATEX kNone{WAVE_FORMAT_PCM, 1, 1, 1, 1, 8, 0};
        return m_mt.FormatLength() >= sizeof(PCMWAVEFORMAT)
                   ? *reinterpret_cast<const WAVEFORMATEX*>(m_mt.Format())
                   : kNone;
    }
    // Turns frames into the caller's chosen format and refuses a null pointer for the position
    // getters.
    HRESULT ToCurrent(LONGLONG* out, LONGLONG frames) {
        CheckPointer(out, E_POINTER);
        return ConvertTimeFormat(out, &m_timeFormat, frames, &TIME_FORMAT_SAMPLE);
    }

    // Held while the range is changed and while a buffer is filled, so a sample is never built
    // from half-changed positions.
    CCritSec m_lock;
    GUID m_timeFormat = TIME_FORMAT_MEDIA_TIME;
    // In frames whatever the time format, with 0 <= m_first <= m_next <= m_stop.
    LONGLONG m_first = 0, m_stop = 0, m_next = 0;
};

class CSilenceGenerator final : public CSource, public ISilenceOptions {
  public:
    CSilenceGenerator(LPUNKNOWN pUnk, HRESULT* phr)
        : CSource(NAME("Silence Generator"), pUnk, CLSID_SilenceGenerator) {
        // The stream adds itself to the filter's pins in its base constructor, and CSource deletes
        // it, so the pointer is not kept.
        auto* stream = new (std::nothrow) CSilenceStream(phr, this);
        if (!stream) *phr = E_OUTOFMEMORY;
    }
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_ISilenceOptions)
            return GetInterface(static_cast<ISilenceOptions*>(this), ppv);
        return CSource::NonDelegatingQueryInterface(riid, ppv);
    }
    const AMOVIESETUP_FILTER* GetSetupData() override { return &kSetup; }

    STDMETHODIMP GetOption(LONG, LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP SetOption(LONG, LONG) override { return E_NOTIMPL; }
    STDMETHODIMP GetMode(LONG* mode) override {
        CheckPointer(mode, E_POINTER);
        *mode = m_mode;
        return S_OK;
    }
    // Any value is accepted and handed back by GetMode; the samples do not depend on it.
    STDMETHODIMP SetMode(LONG mode) override {
        m_mode = mode;
        return S_OK;
    }

  private:
    LONG m_mode = 0;
};

CUnknown* CALLBACK CreateSilence(LPUNKNOWN pUnk, HRESULT* phr) {
    // The constructor can also report failure through phr while an object exists; the class
    // factory then deletes that object.
    auto* f = new (std::nothrow) CSilenceGenerator(pUnk, phr);
    if (!f) *phr = E_OUTOFMEMORY;
    return f;
}

}  // namespace

// Links the CLSID to its creation function; kSetup supplies the name, merit and pin that
// registration writes.
CFactoryTemplate g_Templates[] = {
    {u"Silence Generator", &CLSID_SilenceGenerator, CreateSilence, nullptr, &kSetup}};
int g_cTemplates = 1;

STDAPI DllRegisterServer() {
    return AMovieDllRegisterServer();
}
STDAPI DllUnregisterServer() {
    return AMovieDllUnregisterServer();
}
