// The delay filter: each sample goes into a delay line together with the fed-back line
// output, and the output mixes the input with the delayed signal. Processing runs from the
// input buffer into a separate output buffer, split at the frames where queued bypass
// commands fall due; after the end of the stream a worker delivers the echo tail.
#include <initguid.h>

#include "delay.h"

#include <math.h>
#include <string.h>

namespace {

// Registration names audio without a particular subtype; which formats are really accepted is
// decided in CheckInputType.
const AMOVIESETUP_MEDIATYPE kPinType = {&MEDIATYPE_Audio, &MEDIASUBTYPE_NULL};
const AMOVIESETUP_PIN kPins[2] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, u"Output", 1, &kPinType},
    {u"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, u"Input", 1, &kPinType}};
const AMOVIESETUP_FILTER kSetup = {&CLSID_Delay, u"Quorvel Delay", MERIT_DO_NOT_USE, 2, kPins};

// Both pin classes check a proposed type against the opposite pin and the agreed format, so the
// two sides can't settle on different formats whichever connects first.
class CDelayInputPin final : public CTransformInputPin {
  public:
    CDelayInputPin(CDelayFilter* filter, HRESULT* phr)
        : CTransformInputPin(TEXT("Delay input pin"), filter, phr, u"Input"), m_pDelay(filter) {}
    HRESULT CheckMediaType(const CMediaType* pmt) override {
        return m_pDelay->CheckPinType(m_pDelay->Output(), pmt);
    }
    HRESULT BreakConnect() override {
        // The opposite pin is passed because the agreed format may be forgotten only when that one
        // is unconnected too.
        m_pDelay->PinDisconnecting(m_pDelay->Output());
        return CTransformInputPin::BreakConnect();
    }
    HRESULT Active() override {
        m_pDelay->PostStreamingNotice(0);
        return CTransformInputPin::Active();
    }
    // The base class keeps its allocator protected; DecideBufferSize needs it to copy the upstream
    // buffer properties.
    IMemAllocator* Allocator() const { return m_pAllocator; }

  private:
    CDelayFilter* const m_pDelay;
};

class CDelayOutputPin final : public CTransformOutputPin {
  public:
    CDelayOutputPin(CDelayFilter* filter, HRESULT* phr)
        : CTransformOutputPin(TEXT("Delay output pin"), filter, phr, u"Output"), m_pDelay(filter) {}
    HRESULT CheckMediaType(const CMediaType* pmt) override {
        return m_pDelay->CheckPinType(m_pDelay->InputPin(), pmt);
    }
    HRESULT BreakConnect() override {
        m_pDelay->PinDisconnecting(m_pDelay->InputPin());
        return CTransformOutputPin::BreakConnect();
    }

  private:
    CDelayFilter* const m_pDelay;
};

// A sample of the stream: 8-bit samples less 128, 16-bit ones as they are.
inline double ReadSample(const BYTE* p, bool wide) {
    // The two bytes are joined low byte first and the cast to SHORT restores the sign: FF FF is
    // 65535 as an int and -1 as a sample.
    return wide ? static_cast<SHORT>(p[0] | (p[1] << 8)) : p[0] - 128;
}
inline void WriteSample(BYTE* p, double y, bool wide) {
    if (wide) {
        LONG v = SaturateDouble(y, -32768, 32767);
        p[0] = static_cast<BYTE>(v);
        p[1] = static_cast<BYTE>(static_cast<WORD>(v) >> 8);
    } else {
        // The clamp comes before the shift back to unsigned, so the result lies in 0 to 255.
        p[0] = static_cast<BYTE>(SaturateDouble(y, -128, 127) + 128);
    }
}

}  // namespace

// ---- filter ----

CDelayFilter::CDelayFilter(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT*)
    : CTransformFilter(pName, pUnk, CLSID_Delay), m_Queue(this) {}

CDelayFilter::~CDelayFilter() {
    // The tail stream holds a pointer to this filter, so it is stopped before the members it may
    // use are destroyed.
    if (m_pTail) {
        m_pTail->Stop();
        delete m_pTail;
    }
}

CUnknown* WINAPI CDelayFilter::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* f = new (std::nothrow) CDelayFilter(nullptr, pUnk, phr);
    if (!f) *phr = E_OUTOFMEMORY;
    return f;
}

STDMETHODIMP CDelayFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_IVDelayParams) return GetInterface(static_cast<IVDelayParams*>(this), ppv);
    if (riid == IID_IVBypass) return GetInterface(static_cast<IVBypass*>(this), ppv);
    if (riid == IID_IQueueCommand) return GetInterface(static_cast<IQueueCommand*>(this), ppv);
    if (riid == IID_ISpecifyPropertyPages)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CDelayFilter::GetPages(CAUUID* pPages) {
    CheckPointer(pPages, E_POINTER);
    // The array goes to the caller, who frees it with CoTaskMemFree. On failure the count is set
    // to 0 so that nobody reads through the null pointer.
    pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pPages->pElems) {
        pPages->cElems = 0;
        return E_OUTOFMEMORY;
    }
    pPages->cElems = 1;
    pPages->pElems[0] = CLSID_DelayPage;
    return S_OK;
}

// The base class's Register and Unregister take the filter's registration data from here.
const AMOVIESETUP_FILTER* CDelayFilter::GetSetupData() {
    return &kSetup;
}

CBasePin* CDelayFilter::GetPin(int n) {
    // Both pins are made together on the first call, in place of the plain ones that
    // CTransformFilter would create. If either fails, both are deleted and the members stay null,
    // so a later call tries again.
    if (!m_pInput) {
        HRESULT hr = S_OK;
        auto* in = new (std::nothrow) CDelayInputPin(this, &hr);
        auto* out = in ? new (std::nothrow) CDelayOutputPin(this, &hr) : nullptr;
        if (!in || !out || FAILED(hr)) {
            delete in;
            delete out;
            return nullptr;
        }
        m_pInput = in;
        m_pOutput = out;
    }
    if (n == 0) return m_pInput;
    if (n == 1) return m_pOutput;
    return nullptr;
}

STDMETHODIMP CDelayFilter::SetSyncSource(IReferenceClock* pClock) {
    m_Queue.SetSyncSource(pClock);
    return CTransformFilter::SetSyncSource(pClock);
}

// ---- parameters and commands ----

STDMETHODIMP CDelayFilter::put_nBypass(LONG mode) {
    CSingleLock lock(&m_ParamLock, TRUE);
    m_Bypass = mode;
    // In mode 1 the input no longer enters the delay line, so the echo starts to die away at this
    // frame. TailBuffers subtracts the frames played since then.
    if (mode == 1) m_Mode1Start = m_Position;
    return S_OK;
}

STDMETHODIMP CDelayFilter::get_nBypass(LONG* mode) {
    CheckPointer(mode, E_POINTER);
    CSingleLock lock(&m_ParamLock, TRUE);
    *mode = m_Bypass;
    return S_OK;
}

STDMETHODIMP CDelayFilter::InvokeAtStreamTime(IDeferredCommand** pCmd, REFTIME time, GUID* iid,
                                              long dispidMethod, short wFlags, long cArgs,
                                              VARIANT* pDispParams, VARIANT* pvarResult,
                                              short* puArgErr) {
    CheckPointer(pCmd, E_POINTER);
    CDeferredCommand* cmd = nullptr;
    // The last argument is what separates the two Invoke methods: TRUE for stream time here, FALSE
    // for presentation time below. The command waits in the queue until Transform reaches its
    // time.
    HRESULT hr = m_Queue.New(&cmd, nullptr, time, iid, dispidMethod, wFlags, cArgs, pDispParams,
                             pvarResult, puArgErr, TRUE);
    *pCmd = cmd;
    return hr;
}

STDMETHODIMP CDelayFilter::InvokeAtPresentationTime(IDeferredCommand** pCmd, REFTIME time,
                                                    GUID* iid, long dispidMethod, short wFlags,
                                                    long cArgs, VARIANT* pDispParams,
                                                    VARIANT* pvarResult, short* puArgErr) {
    CheckPointer(pCmd, E_POINTER);
    CDeferredCommand* cmd = nullptr;
    HRESULT hr = m_Queue.New(&cmd, nullptr, time, iid, dispidMethod, wFlags, cArgs, pDispParams,
                             pvarResult, puArgErr, FALSE);
    *pCmd = cmd;
    return hr;
}

// ---- types and connection ----

HRESULT CDelayFilter::CheckInputType(const CMediaType* mtIn) {
    CheckPointer(mtIn, E_POINTER);
    if (*mtIn->Type() != MEDIATYPE_Audio || *mtIn->FormatType() != FORMAT_WaveFormatEx)
        return E_FAIL;
    return IsProcessablePcm(mtIn) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CDelayFilter::CheckPinType(CBasePin* other, const CMediaType* pmt) {
    HRESULT hr = CheckInputType(pmt);
    if (hr != S_OK) return hr;
    return CheckAgainstAgreed(&m_mtAgreed, other, pmt);
}

HRESULT CDelayFilter::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
    if (*mtIn->Type() != MEDIATYPE_Audio || *mtOut->Type() != MEDIATYPE_Audio) return E_INVALIDARG;
    // MatchAudioType works on copies, so the caller's types stay as they were.
    CMediaType in(*mtIn), out(*mtOut);
    return MatchAudioType(&in, &out);
}

void CDelayFilter::PinDisconnecting(CBasePin* other) {
    // With neither pin connected the next connection agrees a format afresh.
    if (!other || !other->IsConnected()) m_mtAgreed = CMediaType();
}

// One type is offered, the input's own, because the filter doesn't convert formats. Until the
// input is connected there is nothing to offer.
HRESULT CDelayFilter::GetMediaType(int iPosition, CMediaType* pMediaType) {
    if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
    if (iPosition < 0) return E_INVALIDARG;
    if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
    *pMediaType = m_pInput->CurrentMediaType();
    return S_OK;
}

HRESULT CDelayFilter::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) {
    if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
    // The output buffers match the upstream ones, so every input buffer fits one of them.
    ALLOCATOR_PROPERTIES want{}, got{};
    // The cast relies on GetPin, which makes the input pin a CDelayInputPin.
    IMemAllocator* upstream = static_cast<CDelayInputPin*>(m_pInput)->Allocator();
    if (upstream) {
        HRESULT hr = upstream->GetProperties(&want);
        if (FAILED(hr)) return hr;
    } else {
        want = *pProp;
    }
    if (want.cBuffers < 1) want.cBuffers = 1;
    // Without a size from upstream a buffer holds a quarter of a second: 176400 bytes per second
    // give 44100 bytes. An unknown byte rate falls back to 4096.
    if (want.cbBuffer < 1)
        want.cbBuffer = m_wfx.nAvgBytesPerSec ? LONG(m_wfx.nAvgBytesPerSec / 4) : 4096;
    if (want.cbAlign < 1) want.cbAlign = 1;
    // TailBuffers divides by this size to turn the tail's length into a number of buffers.
    m_OutputBufferSize = want.cbBuffer;
    HRESULT hr = pAlloc->SetProperties(&want, &got);
    if (FAILED(hr)) return hr;
    // SetProperties can succeed and still grant less than was asked. Smaller buffers would make
    // Transform fail on a full input buffer, so the connection is refused here.
    if (got.cBuffers < want.cBuffers || got.cbBuffer < want.cbBuffer) return E_FAIL;
    return S_OK;
}

HRESULT CDelayFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) {
    if (direction == PINDIR_INPUT && pmt->pbFormat && pmt->cbFormat >= sizeof(PCMWAVEFORMAT)) {
        WAVEFORMATEX wfx{};
        // A PCMWAVEFORMAT is shorter than a WAVEFORMATEX, so only the bytes present are copied and
        // the extra-size field stays zero.
        memcpy(&wfx, pmt->pbFormat, pmt->cbFormat < sizeof wfx ? pmt->cbFormat : sizeof wfx);
        m_Channels = wfx.nChannels;
        m_Rate = wfx.nSamplesPerSec;
        m_BytesPerSample = static_cast<WORD>(wfx.wBitsPerSample / 8);
        m_wfx = wfx;
    }
    CTransformFilter::SetMediaType(direction, pmt);
    ReconnectInputOnNewOutputType(this, m_pInput, m_pOutput, direction, pmt);
    return S_OK;
}

HRESULT CDelayFilter::CompleteConnect(PIN_DIRECTION direction, IPin*) {
    if (direction == PINDIR_OUTPUT) {
        // The first pin to connect sets the agreed format. When the output comes second, the input
        // is reconnected instead; the output is connected during that, so PinDisconnecting keeps
        // the format and the input's own CompleteConnect returns early.
        if (m_pInput->IsConnected()) return ReconnectPin(m_pInput, nullptr);
        m_mtAgreed = m_pOutput->CurrentMediaType();
    } else {
        if (m_pOutput->IsConnected()) return S_OK;
        m_mtAgreed = m_pInput->CurrentMediaType();
    }
    NormalizePcmType(&m_mtAgreed);
    if (m_mtAgreed.pbFormat && m_mtAgreed.cbFormat >= sizeof(WAVEFORMATEX))
        memcpy(&m_wfx, m_mtAgreed.pbFormat, sizeof m_wfx);
    return S_OK;
}

// ---- streaming ----

void CDelayFilter::PostStreamingNotice(LPARAM ended) {
    LONG window;
    {
        // The handle is copied under the lock and the message posted after it is released. Posting
        // doesn't wait for the window, so streaming isn't held up by it.
        CSingleLock lock(&m_ParamLock, TRUE);
        window = m_NotifyWindow;
    }
    if (window)
        PostMessageW(reinterpret_cast<HWND>(static_cast<LONG_PTR>(window)), WM_DELAY_STREAMING, 0,
                     ended);
}

REFERENCE_TIME CDelayFilter::StreamTime() const {
    // Frames become 100 ns units: 22050 frames at 22050 Hz are 10000000. A rate of 0 means no
    // format yet and gives 0.
    return m_Rate ? REFERENCE_TIME(llMulDiv(m_Position, UNITS, m_Rate, 0)) : 0;
}

HRESULT CDelayFilter::StartStreaming() {
    // A tail left from an earlier run is ended first, before the line and the position are reset
    // below.
    if (m_pTail) {
        m_pTail->Stop();
        delete m_pTail;
        m_pTail = nullptr;
    }
    double delayTime, depth, period;
    {
        CSingleLock lock(&m_ParamLock, TRUE);
        delayTime = m_DelayTime;
        depth = m_ModDepth;
        period = m_ModPeriod;
    }
    if (m_pInput->IsConnected() && !m_Line.Usable()) {
        // D frames of delay: L interleaved samples, even, so each channel hears its own echo.
        LONG D = SaturateDouble(m_Rate * delayTime / 1000, -1, 2147483647 / 4);
        // Adding 1 and clearing the lowest bit rounds up to an even count. At 44100 Hz, 10 ms is
        // 441 frames: 882 samples in stereo, and 442 in mono. The limit on D keeps the product
        // within 32 bits for two channels.
        LONG L = D < 0 ? 0 : (1 + D * m_Channels) & ~1;
        HRESULT hr = m_Line.Allocate(L, static_cast<LONG>(10 * m_Rate) * m_Channels + 1);
        if (FAILED(hr)) return hr;
    }
    // A line that was already usable isn't allocated again, so it is cleared here; old echoes
    // would otherwise sound in the new stream.
    m_Line.Clear();
    m_LastDelayed = 0;
    m_Position = 0;
    {
        CSingleLock lock(&m_ParamLock, TRUE);
        // Positions count from 0 again, so a start frame from the previous run would mean nothing.
        m_Mode1Start = 0;
    }
    HRESULT hr = m_Modulator.Create(m_Rate, depth, period);
    if (FAILED(hr)) {
        // A failed start leaves no line behind, and the next start allocates one afresh.
        m_Line.Free();
        return hr;
    }
    PostStreamingNotice(0);
    put_Stopped(0);
    return S_OK;
}

HRESULT CDelayFilter::StopStreaming() {
    // The worker goes first: the line and the modulator mustn't be freed while it can still use
    // this filter.
    if (m_pTail) {
        m_pTail->Stop();
        delete m_pTail;
        m_pTail = nullptr;
    }
    m_Line.Free();
    m_Modulator.Free();
    PostStreamingNotice(1);
    put_Stopped(1);
    return S_OK;
}

// Gives the number of whole output buffers the echo needs to fade after the input ends; 0 means no
// tail.
LONGLONG CDelayFilter::TailBuffers() {
    double b;
    LONGLONG sinceMode1 = 0;
    LONG mode;
    {
        CSingleLock lock(&m_ParamLock, TRUE);
        b = fabs(m_Feedback);
        mode = m_Bypass;
        if (mode == 1 && m_Mode1Start) sinceMode1 = m_Position - m_Mode1Start;
    }
    if (!(b > 0)) return 0;  // no feedback, or not a number
    if (b >= 1) b = 0.99;    // an endless echo gets the tail of a long one
    // The echo is followed until it falls below 10 to this power, lower for 16-bit streams because
    // they can still show quieter echoes. With b = 0.5 at 16 bits, 2.5 / 0.301 + 1 = 9.3 gives 9
    // repeats; 0.5 to the 9th is 0.002, under the 0.0032 sought. At 8 bits it is 5 repeats.
    const double level = m_BytesPerSample > 1 ? -2.5 : -1.5;
    LONGLONG repeats = static_cast<LONGLONG>(trunc(level / log10(b) + 1));
    LONGLONG tail = static_cast<LONGLONG>(m_Line.Length()) * repeats;
    // The tail counts interleaved samples, as the line does.
    tail -= sinceMode1 * m_Channels;
    if (tail < 0) tail = 0;
    // Both sides of the division are in samples. A line of 882 samples and 9 repeats make 7938;
    // with 4096-byte buffers of 16-bit samples, 2048 each, that is 3 buffers, the remainder being
    // dropped. An unset sample size gives 0.
    LONG samplesPerBuffer = m_BytesPerSample ? m_OutputBufferSize / m_BytesPerSample : 0;
    return samplesPerBuffer > 0 ? tail / samplesPerBuffer : 0;
}

HRESULT CDelayFilter::EndOfStream() {
    LONG mode;
    {
        CSingleLock lock(&m_ParamLock, TRUE);
        mode = m_Bypass;
    }
    // Modes 2 and 3 put no echo in the output, and without a line there is none, so the end of the
    // stream goes straight on.
    if (mode == 2 || mode == 3 || !m_Line.Usable()) return CTransformFilter::EndOfStream();
    CAutoLock lock(&m_csFilter);
    if (m_pTail) {
        m_pTail->Stop();
        delete m_pTail;
    }
    m_pTail = new (std::nothrow) CDelayTailStream(this);
    // If the tail can't be created or started, the end of the stream is passed on at once;
    // downstream would otherwise wait for it.
    if (!m_pTail) return CTransformFilter::EndOfStream();
    HRESULT hr = m_pTail->Start(TailBuffers());
    if (FAILED(hr)) {
        delete m_pTail;
        // Cleared because the destructor and the stop path delete whatever this points to.
        m_pTail = nullptr;
        return CTransformFilter::EndOfStream();
    }
    // The base method isn't called on this path: its notice would reach downstream ahead of the
    // tail.
    return S_OK;
}

HRESULT CDelayFilter::BeginFlush() {
    // The flush reaches downstream first, which frees a tail delivery that waits there; then
    // the tail of the stream being flushed away is stopped.
    HRESULT hr = CTransformFilter::BeginFlush();
    CAutoLock lock(&m_csFilter);
    if (m_pTail) {
        m_pTail->Stop();
        delete m_pTail;
        m_pTail = nullptr;
    }
    return hr;
}

// Runs one stretch of samples through the line with a single set of parameters. A null input
// stands for silence, which lets the echo go on after the input has ended.
void CDelayFilter::ProcessSegment(const BYTE* in, BYTE* out, LONG bytes) {
    LONG mode;
    double b, c, d, e;
    {
        // Copied once, so a change made meanwhile waits for the next segment. Transform relies on
        // this when it splits a buffer at a command.
        CSingleLock lock(&m_ParamLock, TRUE);
        mode = m_Bypass;
        b = m_Feedback;
        c = m_WetGain;
        d = m_OutputGain;
        e = m_InputGain;
    }
    const bool wide = m_BytesPerSample == 2;
    // Here the line is neither read nor written, so its contents stand still while mode 3 lasts.
    if (mode == 3 || !m_Line.Usable()) {
        if (in)
            memcpy(out, in, static_cast<size_t>(bytes));
        else
            memset(out, wide ? 0 : 128, static_cast<size_t>(bytes));
        return;
    }
    const int bps = wide ? 2 : 1;
    const LONG samples = bytes / bps;
    const double lo = wide ? -32768 : -128, hi = wide ? 32767 : 127;
    for (LONG i = 0; i < samples; ++i) {
        double x = in ? ReadSample(in + i * bps, wide) : 0;
        double h = e * x;
        // The line is read first, so the echo fed back is the one heard with this sample:
        // echoes repeat every L samples and stay in their channel.
        double delayed = m_Line.Read(m_Modulator.Next());
        // In mode 1 only the echo is written back, so it dies away while the input is still heard
        // directly. With b = 0.5 and e = 1, a single sample of 1000 enters the line as 1000, then
        // as 500 and 250 on later passes.
        double g = b * delayed + (mode == 1 ? 0 : h);
        // The line holds SHORTs, so the sum is clamped to the stream's range before the cast. This
        // also bounds the echo when the feedback is 1 or more.
        m_Line.Write(
            static_cast<SHORT>(SaturateDouble(g, static_cast<LONG>(lo), static_cast<LONG>(hi))));
        m_LastDelayed = delayed;
        // Mode 2 outputs the input unchanged but has fed the line above, so the echo is already
        // there when the mode is left.
        if (mode == 2)
            WriteSample(out + i * bps, x, wide);
        else
            WriteSample(out + i * bps, d * (c * delayed + h), wide);
    }
}

HRESULT CDelayFilter::Transform(IMediaSample* pIn, IMediaSample* pOut) {
    REFERENCE_TIME start = 0, end = 0;
    std::vector<CDeferredCommand*> due;
    bool timed = pIn->GetTime(&start, &end) == S_OK;
    // Commands due before the buffer's end are taken now. A sample without times can't be placed
    // on the stream's clock, so it collects none.
    if (timed) m_Queue.CollectDue(end, &due);

    AM_MEDIA_TYPE* type = nullptr;
    if (pIn->GetMediaType(&type) == S_OK) {
        pOut->SetMediaType(type);
        DeleteMediaType(type);
    }
    HRESULT preroll = pIn->IsPreroll();
    if (preroll != S_OK && preroll != S_FALSE) {
        // Each collected command carries a reference that has to be given back on every way out;
        // on the error paths the commands are released without being run.
        for (CDeferredCommand* cmd : due) cmd->Release();
        return E_UNEXPECTED;
    }
    pOut->SetPreroll(preroll == S_OK);
    BYTE *src = nullptr, *dst = nullptr;
    pIn->GetPointer(&src);
    pOut->GetPointer(&dst);
    const LONG length = pIn->GetActualDataLength();
    // Checked before anything is written, as the output buffer must hold the whole input.
    if (length > pOut->GetSize() || !src || !dst) {
        for (CDeferredCommand* cmd : due) cmd->Release();
        return E_FAIL;
    }
    pOut->SetActualDataLength(length);

    const LONG block = m_wfx.nBlockAlign ? m_wfx.nBlockAlign : 1;
    LONG done = 0;
    for (CDeferredCommand* cmd : due) {
        // The command takes effect from the first frame at or after its time.
        LONGLONG frames =
            m_Rate ? llMulDiv(cmd->GetTime().m_time - start, m_Rate, UNITS, UNITS - 1) : 0;
        // The frame count is rounded up: 1 ms at 22050 Hz is 22.05 frames, so the command takes
        // effect at frame 23. Multiplying by the block size keeps the split between whole frames.
        LONGLONG at = frames * block;
        // A command already late, or earlier than the one before it, runs at the current point,
        // and one past the data runs at its end. The segments therefore never go backward or
        // overlap.
        at = at < done ? done : at > length ? length : at;
        ProcessSegment(src + done, dst + done, static_cast<LONG>(at) - done);
        // The position moves on before the command runs, because a switch to mode 1 records it as
        // the frame where the echo starts to fade.
        m_Position += (at - done) / block;
        done = static_cast<LONG>(at);
        cmd->Invoke();
        cmd->Release();
    }
    // What follows the last command, or the whole buffer when none was due.
    ProcessSegment(src + done, dst + done, length - done);
    m_Position += (length - done) / block;
    return S_OK;
}

// ---- library ----

CFactoryTemplate g_Templates[] = {
    {u"Quorvel Delay", &CLSID_Delay, CDelayFilter::CreateInstance, nullptr, nullptr},
    {u"Quorvel Delay Property Page", &CLSID_DelayPage, CDelayPage::CreateInstance, nullptr,
     nullptr}};
// The base classes read this count with the table, so it has to match the number of entries.
int g_cTemplates = 2;

STDAPI DllRegisterServer() {
    return AMovieDllRegisterServer();
}
STDAPI DllUnregisterServer() {
    return AMovieDllUnregisterServer();
}
