// The mixer filter, its pins and its position object.
#include "mixer.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

#include "audiotype.h"

namespace {

// Adds the PCM data of several inputs into a shared queue of output buffers and delivers from its
// front. Data enters at an input's Receive; MixIn adds it at that input's own place in the queue,
// and Advance and DeliverReady move the place on and send what is ready. Connections set the
// common format and the buffer sizes, while seeking calls on the output travel the other way, to
// the pins upstream of the inputs. m_lock covers pins and format, m_mixLock the queue and
// m_flushLock the flush counts; Pause takes m_mixLock inside m_lock, so the opposite nesting could
// deadlock.
const AMOVIESETUP_MEDIATYPE kAny = {&GUID_NULL, &MEDIASUBTYPE_NULL};
// The registry describes a single input and accepts any type; the real limits on number and format
// are kept by CompleteConnect and the CheckMediaType methods.
const AMOVIESETUP_PIN kPins[] = {
    {const_cast<LPWSTR>(u"Input"), FALSE, FALSE, FALSE, FALSE, &CLSID_NULL,
     const_cast<LPWSTR>(u"Output"), 1, &kAny},
    {const_cast<LPWSTR>(u"Output"), FALSE, TRUE, FALSE, FALSE, &CLSID_NULL,
     const_cast<LPWSTR>(u"Input"), 1, &kAny},
};
const AMOVIESETUP_FILTER kSetup = {&CLSID_QuorvelMixer, u"Quorvel Mixer", 0x200000, 2, kPins};

constexpr int kMaxInputs = 10;
constexpr DWORD kAllCapabilities = 0x7F;

// Adds n bytes of input into the output, saturating each sample.
void MixBlock(BYTE* out, const BYTE* in, LONG n, WORD bits) {
    if (bits == 8) {
        for (LONG i = 0; i < n; i++) {
            // 8-bit samples are unsigned with silence at 128, so one of the two offsets is taken
            // off again: 200 + 200 - 128 = 272 is held to 255, and 20 + 30 - 128 = -78 to 0.
            int s = int(out[i]) + int(in[i]) - 128;
            out[i] = BYTE(s < 0 ? 0 : s > 255 ? 255 : s);
        }
    } else if (bits == 16) {
        // Each sample is put together low byte first, and the cast to int16_t restores its sign.
        // 30000 + 10000 is held to 32767, where plain 16-bit addition would wrap to a negative
        // value. An odd last byte is left alone.
        for (LONG i = 0; i + 1 < n; i += 2) {
            int s = int(int16_t(uint16_t(out[i] | (out[i + 1] << 8)))) +
                    int(int16_t(uint16_t(in[i] | (in[i + 1] << 8))));
            s = s < -32768 ? -32768 : s > 32767 ? 32767 : s;
            out[i] = BYTE(s);
            out[i + 1] = BYTE(unsigned(s) >> 8);
        }
    }
}

// The upstream pin's seeking interface of an input, with a reference.
IMediaSeeking* UpstreamSeeking(CBasePin* input) {
    IPin* up = input ? input->GetConnected() : nullptr;
    // Stays null when the input is missing or unconnected, or when the pin upstream offers no
    // seeking. A caller that gets a pointer must release it.
    IMediaSeeking* seeking = nullptr;
    if (up) up->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
    return seeking;
}

}  // namespace

// ---- Position: settings go to every input's upstream pin, questions to the first ----

class CMixerPosition : public CPosPassThru {
  public:
    // The base class gets no pin to pass calls to, because there may be several; the seeking
    // methods below look up the current inputs at each call.
    CMixerPosition(CMixerFilter* mixer, LPUNKNOWN outer, HRESULT* phr)
        : CPosPassThru(TEXT("Mixer position"), outer, phr, nullptr), m_mixer(mixer) {}

    STDMETHODIMP GetCapabilities(DWORD* caps) override {
        CheckPointer(caps, E_POINTER);
        *caps = kAllCapabilities;
        return S_OK;
    }
    STDMETHODIMP CheckCapabilities(DWORD* caps) override { return GetCapabilities(caps); }
    STDMETHODIMP IsFormatSupported(const GUID* format) override {
        CheckPointer(format, E_POINTER);
        return *format == TIME_FORMAT_SAMPLE ? S_OK : S_FALSE;
    }
    STDMETHODIMP IsUsingTimeFormat(const GUID* format) override {
        return IsFormatSupported(format);
    }
    STDMETHODIMP QueryPreferredFormat(GUID* format) override {
        CheckPointer(format, E_POINTER);
        *format = TIME_FORMAT_SAMPLE;
        return S_OK;
    }
    STDMETHODIMP ConvertTimeFormat(LONGLONG*, const GUID*, LONGLONG, const GUID*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP SetTimeFormat(const GUID* format) override {
        CheckPointer(format, E_POINTER);
        if (*format != TIME_FORMAT_SAMPLE) return E_FAIL;
        return ForEachInput([&](IMediaSeeking* s) { return s->SetTimeFormat(format); });
    }
    STDMETHODIMP SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                              DWORD stopFlags) override {
        return ForEachInput([&](IMediaSeeking* s) {
            return s->SetPositions(current, currentFlags, stop, stopFlags);
        });
    }
    STDMETHODIMP SetRate(double rate) override {
        // A rate of zero is refused here, before any input has been changed.
        if (rate == 0) return E_INVALIDARG;
        return ForEachInput([&](IMediaSeeking* s) { return s->SetRate(rate); });
    }
    STDMETHODIMP GetPositions(LONGLONG* current, LONGLONG* stop) override {
        // Unlike the questions sent through First, this one tries the inputs in turn until one
        // answers. E_UNEXPECTED remains if none could be asked; otherwise the last failure is
        // returned.
        HRESULT hr = E_UNEXPECTED;
        for (CMixerInputPin* pin : Inputs()) {
            IMediaSeeking* s = UpstreamSeeking(pin);
            if (!s) continue;
            hr = s->GetPositions(current, stop);
            s->Release();
            if (SUCCEEDED(hr)) return hr;
        }
        return hr;
    }
    // Questions go to the first input's upstream pin.
    STDMETHODIMP GetTimeFormat(GUID* format) override {
        return First([&](IMediaSeeking* s) { return s->GetTimeFormat(format); });
    }
    STDMETHODIMP GetDuration(LONGLONG* duration) override {
        return First([&](IMediaSeeking* s) { return s->GetDuration(duration); });
    }
    STDMETHODIMP GetStopPosition(LONGLONG* stop) override {
        return First([&](IMediaSeeking* s) { return s->GetStopPosition(stop); });
    }
    STDMETHODIMP GetCurrentPosition(LONGLONG* current) override {
        return First([&](IMediaSeeking* s) { return s->GetCurrentPosition(current); });
    }
    STDMETHODIMP GetAvailable(LONGLONG* earliest, LONGLONG* latest) override {
        return First([&](IMediaSeeking* s) { return s->GetAvailable(earliest, latest); });
    }
    STDMETHODIMP GetRate(double* rate) override {
        return First([&](IMediaSeeking* s) { return s->GetRate(rate); });
    }
    STDMETHODIMP GetPreroll(LONGLONG* preroll) override {
        return First([&](IMediaSeeking* s) { return s->GetPreroll(preroll); });
    }

  private:
    std::vector<CMixerInputPin*> Inputs() {
        // The list is copied under the lock and used after the lock is released, so calls into
        // upstream filters do not hold up the mixer. The copied pointers stay valid if a pin is
        // removed meanwhile, since RetireInput keeps it until the filter is destroyed.
        CAutoLock lock(&m_mixer->m_lock);
        return m_mixer->m_inputs;
    }
    // Every connected input's upstream pin takes the setting; the first refusal is the answer.
    template <class Call>
    HRESULT ForEachInput(Call call) {
        // Free inputs are skipped, so a mixer without connections answers S_OK. A failure ends the
        // loop but does not undo the inputs already set: if the second of three refuses, the first
        // keeps the new setting and the third never sees it.
        for (CMixerInputPin* pin : Inputs()) {
            if (!pin->IsConnected()) continue;
            IMediaSeeking* s = UpstreamSeeking(pin);
            if (!s) return E_NOTIMPL;
            HRESULT hr = call(s);
            s->Release();
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    template <class Call>
    HRESULT First(Call call) {
        auto inputs = Inputs();
        // Only the pin at the front of the list is asked. If that one is free, the answer is
        // E_UNEXPECTED even when later inputs are connected.
        if (inputs.empty() || !inputs[0]->IsConnected()) return E_UNEXPECTED;
        IMediaSeeking* s = UpstreamSeeking(inputs[0]);
        if (!s) return E_NOTIMPL;
        HRESULT hr = call(s);
        s->Release();
        return hr;
    }
    CMixerFilter* m_mixer;
};

// ---- Input pin ----

CMixerInputPin::CMixerInputPin(CMixerFilter* filter, HRESULT* phr, LPCWSTR name)
    : CBaseInputPin(TEXT("Mixer input"), filter, &filter->m_lock, phr, name), m_mixer(filter) {}

STDMETHODIMP CMixerInputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* pmt) {
    CAutoLock lock(&m_mixer->m_lock);
    // The base class calls CompleteConnect from inside this call, so while that runs m_connected
    // does not yet include this pin.
    HRESULT hr = CBaseInputPin::ReceiveConnection(connector, pmt);
    if (SUCCEEDED(hr)) m_mixer->m_connected++;
    return hr;
}

HRESULT CMixerInputPin::BreakConnect() {
    CAutoLock lock(&m_mixer->m_lock);
    HRESULT hr = CBaseInputPin::BreakConnect();
    // On a real disconnect the base class calls this before it lets go of the other pin, so
    // IsConnected still holds. For the same reason UnconnectedInputs below does not count this
    // pin: a result of 1 means that another one is free.
    if (!IsConnected()) return hr;  // a refused connection: it was never counted
    m_mixer->m_connected--;
    // With the last input gone the format is open again, so a mixer that ran at 44100 Hz can next
    // be connected at 22050 Hz.
    if (m_mixer->m_connected == 0) m_mixer->m_format.clear();
    // One free input is enough: a second one leaves the filter.
    if (m_mixer->UnconnectedInputs() >= 1) m_mixer->RetireInput(this);
    return hr;
}

HRESULT CMixerInputPin::CheckMediaType(const CMediaType* pmt) {
    CAutoLock lock(&m_mixer->m_lock);
    // Only PCM the mixing can add: 8 or 16 bits, one or two channels, whole frames.
    if (!pmt || *pmt->Type() != MEDIATYPE_Audio || *pmt->FormatType() != FORMAT_WaveFormatEx ||
        pmt->FormatLength() < sizeof(WAVEFORMATEX) || !IsProcessablePcm(pmt))
        return E_FAIL;
    // Null until the first input has connected, which is what lets that input choose the format.
    // Later ones must agree in rate, channels and sample size.
    const WAVEFORMATEX* mixer = m_mixer->Format();
    auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(pmt->Format());
    if (mixer &&
        (wfx->nSamplesPerSec != mixer->nSamplesPerSec || wfx->nChannels != mixer->nChannels ||
         wfx->wBitsPerSample != mixer->wBitsPerSample))
        return E_FAIL;
    return S_OK;
}

HRESULT CMixerInputPin::SetMediaType(const CMediaType* pmt) {
    CAutoLock lock(&m_mixer->m_lock);
    return CBaseInputPin::SetMediaType(pmt);
}

HRESULT CMixerInputPin::GetMediaType(int position, CMediaType* pmt) {
    CheckPointer(pmt, E_POINTER);
    // Offers one partial type, audio with an open subtype and no format block, and leaves the
    // details to the upstream pin. The failure for higher positions ends the enumeration.
    if (position != 0) return E_FAIL;
    pmt->InitMediaType();
    pmt->SetType(&MEDIATYPE_Audio);
    pmt->SetSubtype(&GUID_NULL);
    pmt->SetFormatType(&FORMAT_WaveFormatEx);
    return S_OK;
}

HRESULT CMixerInputPin::CompleteConnect(IPin* receivePin) {
    CAutoLock lock(&m_mixer->m_lock);
    HRESULT hr = CBaseInputPin::CompleteConnect(receivePin);
    if (FAILED(hr)) return hr;
    // The first input to connect sets the format for all others.
    if (m_mixer->m_format.empty()) {
        auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(m_mt.Format());
        // For plain PCM cbSize carries no meaning and may hold anything, so it counts as 0. For
        // other tags it is believed only if that many bytes are really present; otherwise the copy
        // would read past the format block.
        WORD extra = wfx->wFormatTag == WAVE_FORMAT_PCM ? 0 : wfx->cbSize;
        if (sizeof(WAVEFORMATEX) + extra > m_mt.FormatLength()) extra = 0;
        m_mixer->m_format.assign(m_mt.Format(), m_mt.Format() + sizeof(WAVEFORMATEX) + extra);
        reinterpret_cast<WAVEFORMATEX*>(m_mixer->m_format.data())->cbSize = extra;
    }
    CMixerOutputPin* out = m_mixer->m_output.get();
    // An output connected earlier may hold a type that does not match this input, and is then
    // connected again.
    if (out->IsConnected()) {
        CMediaType mine(m_mt), theirs(out->CurrentMediaType());
        if (MatchAudioType(&mine, &theirs) != S_OK) m_mixer->ReconnectPin(out, nullptr);
    }
    // This pin already counts as connected here. When the only input connects, the free count is 0
    // and a second input appears; if another is still free, or ten exist, nothing is added.
    if (m_mixer->UnconnectedInputs() != 1 && int(m_mixer->m_inputs.size()) < kMaxInputs)
        m_mixer->AddInputPin();
    return S_OK;
}

HRESULT CMixerInputPin::Active() {
    CAutoLock lock(&m_mixer->m_mixLock);
    // A wait or an end of stream left from the last run must not hold back the new one. The
    // filter's own m_ended count was cleared by Stop.
    m_go.Set();
    m_ended = FALSE;
    return CBaseInputPin::Active();
}

STDMETHODIMP CMixerInputPin::EndOfStream() {
    CAutoLock lock(&m_mixer->m_mixLock);
    HRESULT hr = CheckStreaming();
    if (hr != S_OK) return hr;
    // A repeated end of stream is counted once; otherwise one input could use up the place of
    // another that is still streaming.
    if (m_ended) return S_OK;
    m_ended = TRUE;
    m_mixer->m_ended++;
    if (m_mixer->m_ended >= m_mixer->m_connected) {
        // The last stream ended: whatever is mixed goes out, full or not.
        while (!m_mixer->m_pending.empty()) {
            IMediaSample* sample = m_mixer->m_pending.front().sample;
            m_mixer->m_pending.pop_front();
            m_mixer->m_output->Deliver(sample);
            sample->Release();
        }
        return m_mixer->m_output->DeliverEndOfStream();
    }
    // Fewer streams now: a buffer may be complete, and held-back inputs may go on.
    m_mixer->DeliverReady();
    for (auto it = m_mixer->m_inputs.rbegin(); it != m_mixer->m_inputs.rend(); ++it)
        if ((*it)->IsConnected() && !(*it)->m_ended) {
            (*it)->m_go.Set();
            break;
        }
    return S_OK;
}

STDMETHODIMP CMixerInputPin::BeginFlush() {
    HRESULT hr;
    bool all;
    {
        CAutoLock counts(&m_mixer->m_flushLock);
        // The pin is marked as flushing before m_go is set, so a Receive that wakes is turned away
        // by its second CheckStreaming.
        hr = CBaseInputPin::BeginFlush();
        // A Receive waiting to mix wakes and drops its sample.
        m_go.Set();
        // Only the last connected input to begin flushing passes the flush on: with three inputs
        // the first two calls just mark their own pins. The count goes back to 0 at once, ready
        // for the next round.
        all = ++m_mixer->m_beginFlushes >= m_mixer->m_connected;
        if (all) m_mixer->m_beginFlushes = 0;
    }
    if (all) {
        // Downstream first: that releases a delivery blocked there, which holds the mixing
        // lock; then what was mixed is dropped.
        m_mixer->m_output->DeliverBeginFlush();
        CAutoLock mixing(&m_mixer->m_mixLock);
        m_mixer->DropPending();
        m_mixer->Rewind();
    }
    return hr;
}

STDMETHODIMP CMixerInputPin::EndFlush() {
    CAutoLock counts(&m_mixer->m_flushLock);
    HRESULT hr = CBaseInputPin::EndFlush();
    // Counted like the begin calls, so downstream sees one end of flush after the last input has
    // finished its own.
    if (++m_mixer->m_endFlushes >= m_mixer->m_connected) {
        m_mixer->m_endFlushes = 0;
        m_mixer->m_output->DeliverEndFlush();
    }
    return hr;
}

STDMETHODIMP CMixerInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) {
    CheckPointer(props, E_POINTER);
    props->cBuffers = 3;
    props->cbBuffer = 4096;
    props->cbAlign = 0;
    props->cbPrefix = 0;
    return S_OK;
}

STDMETHODIMP CMixerInputPin::NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) {
    HRESULT hr = CBaseInputPin::NotifyAllocator(allocator, readOnly);
    if (FAILED(hr)) return hr;
    ALLOCATOR_PROPERTIES props{};
    // An allocator that cannot tell its size is still accepted; the known sizes then stay as they
    // are.
    if (FAILED(allocator->GetProperties(&props)) || props.cbBuffer <= 0) return hr;
    CAutoLock lock(&m_mixer->m_lock);
    bool changed = false;
    // m_smallest starts at the highest DWORD and m_largest at 0, so the first allocator sets both.
    // Later ones can only widen the span.
    if (DWORD(props.cbBuffer) < m_mixer->m_smallest) {
        m_mixer->m_smallest = DWORD(props.cbBuffer);
        changed = true;
    }
    if (DWORD(props.cbBuffer) > m_mixer->m_largest) {
        m_mixer->m_largest = DWORD(props.cbBuffer);
        changed = true;
    }
    // Reconnecting the output makes DecideBufferSize run again with the new sizes.
    if (changed && m_mixer->m_output->IsConnected())
        m_mixer->ReconnectPin(m_mixer->m_output.get(), nullptr);
    return hr;
}

STDMETHODIMP CMixerInputPin::Receive(IMediaSample* sample) {
    HRESULT hr = CBaseInputPin::Receive(sample);
    if (hr != S_OK) return hr;  // stopped, or flushing: the sample is dropped
    // The wait comes before the lock. An input held back while owning m_mixLock would shut out the
    // very inputs it waits for.
    m_go.Wait();
    CAutoLock lock(&m_mixer->m_mixLock);
    // The filter may have stopped or begun a flush during the wait, so the state is checked a
    // second time.
    hr = CheckStreaming();
    if (hr != S_OK) return hr;
    return m_mixer->MixIn(this, sample);
}
STDMETHODIMP CMixerInputPin::QueryInternalConnections(IPin**, ULONG*) {
    return E_NOTIMPL;
}

// ---- Output pin ----

CMixerOutputPin::CMixerOutputPin(CMixerFilter* filter, HRESULT* phr)
    : CBaseOutputPin(TEXT("Mixer output"), filter, &filter->m_lock, phr, u"Output"),
      m_mixer(filter) {}

CMixerOutputPin::~CMixerOutputPin() {
    // The position object passes its reference counting to its owner, so no Release ever frees it
    // and the pin deletes it here.
    delete m_position;
}

STDMETHODIMP CMixerOutputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    CheckPointer(ppv, E_POINTER);
    if (riid == IID_IMediaSeeking) {
        CAutoLock lock(&m_mixer->m_lock);
        // Made on first request, under the lock so that two callers cannot each create one. It is
        // built with the pin's owner as its outer object, so references to the seeking interface
        // count there.
        if (!m_position) {
            HRESULT hr = S_OK;
            m_position = new (std::nothrow) CMixerPosition(m_mixer, GetOwner(), &hr);
            if (!m_position) return E_OUTOFMEMORY;
        }
        return m_position->NonDelegatingQueryInterface(riid, ppv);
    }
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CMixerOutputPin::CheckMediaType(const CMediaType* pmt) {
    CAutoLock lock(&m_mixer->m_lock);
    // Without a connected input there is nothing to compare with, so no type is accepted.
    // Otherwise the type must match every connected input, and the first result other than S_OK is
    // returned.
    if (m_mixer->m_connected == 0 || !pmt) return E_FAIL;
    for (CMixerInputPin* in : m_mixer->m_inputs) {
        if (!in->IsConnected()) continue;
        HRESULT hr = MatchAudioType(&in->CurrentMediaType(), const_cast<CMediaType*>(pmt));
        if (hr != S_OK) return hr;
    }
    return S_OK;
}

HRESULT CMixerOutputPin::SetMediaType(const CMediaType* pmt) {
    CAutoLock lock(&m_mixer->m_lock);
    if (m_mixer->m_connected == 0) return VFW_E_NOT_CONNECTED;
    return CBaseOutputPin::SetMediaType(pmt);
}

STDMETHODIMP CMixerOutputPin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
    CheckPointer(ppEnum, E_POINTER);
    CAutoLock lock(&m_mixer->m_lock);
    // The output has no list of types of its own and borrows that of the pin upstream of the first
    // input. If that input is free, there is nothing to list.
    IPin* up = m_mixer->m_inputs.empty() ? nullptr : m_mixer->m_inputs[0]->GetConnected();
    if (!up) return VFW_E_NOT_CONNECTED;
    return up->EnumMediaTypes(ppEnum);
}

HRESULT CMixerOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    CheckPointer(allocator, E_POINTER);
    CheckPointer(request, E_POINTER);
    CAutoLock lock(&m_mixer->m_lock);
    // A smaller size asked for by the downstream side also lowers m_smallest, and later
    // negotiations keep it.
    if (request->cbBuffer > 0 && DWORD(request->cbBuffer) < m_mixer->m_smallest)
        m_mixer->m_smallest = DWORD(request->cbBuffer);
    // Before any input allocator is known, buffers of the size the inputs ask for.
    DWORD smallest = m_mixer->m_smallest == 0xFFFFFFFF ? 4096 : m_mixer->m_smallest;
    DWORD largest = std::max(m_mixer->m_largest, smallest);
    request->cbBuffer = LONG(smallest);
    // Rounds up to enough buffers to hold three of the largest input buffers. With sizes 4096 and
    // 5000 that is (15000 + 4095) / 4096 = 4 buffers, or 16384 bytes. The 64-bit product keeps
    // large sizes from overflowing.
    request->cBuffers = LONG((3 * ULONGLONG(largest) + smallest - 1) / smallest);
    if (request->cbAlign == 0) request->cbAlign = 1;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(request, &actual);
    if (FAILED(hr)) return hr;
    // An allocator may grant less than was asked and still succeed, so the granted values are
    // compared here.
    return (actual.cbBuffer < request->cbBuffer || actual.cBuffers < request->cBuffers) ? E_FAIL
                                                                                        : S_OK;
}

// ---- Filter ----

CUnknown* WINAPI CMixerFilter::CreateInstance(LPUNKNOWN outer, HRESULT* phr) {
    auto* filter = new (std::nothrow) CMixerFilter(outer, phr);
    if (!filter && phr) *phr = E_OUTOFMEMORY;
    return filter;
}

CMixerFilter::CMixerFilter(LPUNKNOWN outer, HRESULT* phr)
    : CBaseFilter(TEXT("Mixer"), outer, &m_lock, CLSID_QuorvelMixer, phr) {
    m_output.reset(new (std::nothrow) CMixerOutputPin(this, phr));
    if (!m_output && phr) *phr = E_OUTOFMEMORY;
    // The filter starts with one free input; CompleteConnect adds the others as they are needed.
    AddInputPin();
}

CMixerFilter::~CMixerFilter() {
    // Undelivered samples are returned first, while the output pin they came from still exists.
    // The filter owns its input pins, retired ones included, and deletes them here; m_output
    // follows as a member.
    DropPending();
    for (CMixerInputPin* pin : m_inputs) delete pin;
    for (CMixerInputPin* pin : m_retired) delete pin;
}

const AMOVIESETUP_FILTER* CMixerFilter::GetSetupData() {
    return &kSetup;
}

int CMixerFilter::GetPinCount() {
    CAutoLock lock(&m_lock);
    return int(m_inputs.size()) + 1;
}

CBasePin* CMixerFilter::GetPin(int n) {
    CAutoLock lock(&m_lock);
    // Place 0 is the output, and the inputs follow from 1 in list order, so an input's number
    // changes when one before it is retired.
    if (n == 0) return m_output.get();
    if (n >= 1 && n <= int(m_inputs.size())) return m_inputs[size_t(n - 1)];
    return nullptr;
}

STDMETHODIMP CMixerFilter::FindPin(LPCWSTR id, IPin** pin) {
    CheckPointer(pin, E_POINTER);
    *pin = nullptr;
    CheckPointer(id, E_POINTER);
    // Held over the whole search so that the list cannot change between GetPinCount and GetPin,
    // which take the same lock again; the lock allows this for one thread.
    CAutoLock lock(&m_lock);
    // A pin's identifier is its name.
    for (int n = 0; n < GetPinCount(); n++) {
        CBasePin* p = GetPin(n);
        if (p && std::u16string(p->Name()) == std::u16string(id)) {
            p->AddRef();
            *pin = p;
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

int CMixerFilter::UnconnectedInputs() const {
    return int(std::count_if(m_inputs.begin(), m_inputs.end(),
                             [](CMixerInputPin* p) { return !p->IsConnected(); }));
}

void CMixerFilter::AddInputPin() {
    std::u16string name = u"Input";
    // The counter only goes up, so a retired pin's name is not used again. If Input2 leaves, the
    // next new pin still gets a higher number.
    for (char c : std::to_string(++m_nameCounter)) name += char16_t(c);
    HRESULT hr = S_OK;
    auto* pin = new (std::nothrow) CMixerInputPin(this, &hr, name.c_str());
    // A pin that cannot be made is simply not offered, and the filter goes on with those it has.
    if (!pin) return;
    if (FAILED(hr)) {
        delete pin;
        return;
    }
    m_inputs.push_back(pin);
    // The new version tells pin enumerators already handed out that their list is out of date.
    IncrementPinVersion();
}

void CMixerFilter::RetireInput(CMixerInputPin* pin) {
    auto it = std::find(m_inputs.begin(), m_inputs.end(), pin);
    if (it == m_inputs.end()) return;
    m_inputs.erase(it);
    // BreakConnect calls this from inside the pin's own disconnect, which goes on using the pin
    // afterwards; deleting it here would pull it away from under that call.
    m_retired.push_back(pin);  // others may still hold it; it lives as long as the filter
    IncrementPinVersion();
}

STDMETHODIMP CMixerFilter::Stop() {
    // A Receive waiting for an output buffer holds the filter lock; decommitting first makes
    // that wait fail.
    if (m_output && m_output->Allocator()) m_output->Allocator()->Decommit();
    // Wakes inputs held back for running ahead, so that their Receive calls can return.
    for (CMixerInputPin* pin : m_inputs) pin->m_go.Set();
    HRESULT hr;
    {
        CAutoLock lock(&m_lock);
        hr = CBaseFilter::Stop();
    }
    {
        // The queue is emptied only after the base class has marked the filter as stopped. A
        // Receive that gets the lock later is turned away by CheckStreaming and cannot fill it
        // again.
        CAutoLock mixing(&m_mixLock);
        DropPending();
        Rewind();
        m_ended = 0;
    }
    CAutoLock counts(&m_flushLock);
    // An unfinished flush must not reach into the next run: with two inputs, a leftover count of 1
    // would make the first BeginFlush look like the last.
    m_beginFlushes = m_endFlushes = 0;
    return hr;
}

STDMETHODIMP CMixerFilter::Pause() {
    CAutoLock lock(&m_lock);
    HRESULT hr = CBaseFilter::Pause();
    // With no input connected no end of stream can arrive from upstream, so the filter sends one
    // itself and the downstream side does not wait for data.
    if (SUCCEEDED(hr) && m_connected == 0 && m_output->IsConnected())
        m_output->DeliverEndOfStream();
    return hr;
}

STDMETHODIMP CMixerFilter::Run(REFERENCE_TIME start) {
    CAutoLock lock(&m_lock);
    HRESULT hr = CBaseFilter::Run(start);
    if (SUCCEEDED(hr) && m_connected == 0 && m_output->IsConnected())
        m_output->DeliverEndOfStream();
    return hr;
}

void CMixerFilter::DropPending() {
    for (PendingBuffer& b : m_pending) b.sample->Release();
    m_pending.clear();
}

void CMixerFilter::Rewind() {
    // Places are positions in the pending list, so this belongs together with DropPending: once
    // the list is empty, each input starts again at the first byte of buffer 1.
    for (CMixerInputPin* pin : m_inputs) {
        pin->m_bufferIndex = 1;
        pin->m_fillOffset = 0;
        pin->m_go.Set();
    }
}

HRESULT CMixerFilter::MixIn(CMixerInputPin* pin, IMediaSample* sample) {
    const WAVEFORMATEX* wfx = Format();
    if (!wfx) return VFW_E_NOT_CONNECTED;
    BYTE* in = nullptr;
    sample->GetPointer(&in);
    const LONG length = sample->GetActualDataLength();
    LONG remaining = length;
    while (remaining > 0) {
        PendingBuffer* buffer;
        // The input has moved past the end of the list and needs a new buffer. GetDeliveryBuffer
        // may block here with m_mixLock held, until a buffer comes free or Stop decommits the
        // allocator.
        if (int(m_pending.size()) < pin->m_bufferIndex) {
            IMediaSample* out = nullptr;
            HRESULT hr = m_output->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
            if (FAILED(hr)) return hr;
            BYTE* p = nullptr;
            out->GetPointer(&p);
            // The buffer starts as silence, 0x80 for 8 bits and 0 for 16, so the first input mixed
            // in comes out unchanged.
            memset(p, wfx->wBitsPerSample == 8 ? 0x80 : 0, size_t(out->GetSize()));
            out->SetActualDataLength(0);
            m_pending.push_back({out, {}});
            buffer = &m_pending.back();
        } else {
            buffer = &m_pending[size_t(pin->m_bufferIndex - 1)];
        }
        const LONG size = buffer->sample->GetSize();
        // Bytes at the end that cannot hold a whole frame are left out: a 4099-byte buffer with
        // 4-byte frames takes 4096. A frame is thus not split between two buffers.
        const LONG space = size - pin->m_fillOffset - size % wfx->nBlockAlign;
        const LONG n = std::min(space, remaining);
        BYTE* out = nullptr;
        buffer->sample->GetPointer(&out);
        MixBlock(out + pin->m_fillOffset, in + (length - remaining), n, wfx->wBitsPerSample);
        // The length follows the input that has got furthest; one that lags behind must not
        // shorten it.
        if (buffer->sample->GetActualDataLength() < pin->m_fillOffset + n)
            buffer->sample->SetActualDataLength(pin->m_fillOffset + n);
        pin->m_fillOffset += n;
        remaining -= n;
        // A 6000-byte sample and an empty 4096-byte buffer give 4096 bytes here and 1904 in the
        // next round. Advance may deliver and remove this buffer, so the pointer is not used after
        // it and the loop looks the buffer up again.
        if (n == space) {
            buffer->contributors.push_back(pin);
            Advance(pin);
        }
    }
    return S_OK;
}

void CMixerFilter::Advance(CMixerInputPin* pin) {
    // An input that fills its second pending buffer moves to place 3, and its next Receive waits;
    // the sample in hand is still mixed to its end. The reset must come before DeliverReady, which
    // may bring the place back to 2 and set the event again. A lone stream is never held back.
    const int old = pin->m_bufferIndex++;
    const int streaming = Streaming();
    // An input two buffers ahead of the others waits for them.
    if (old >= 2 && streaming != 0 && streaming != 1) pin->m_go.Reset();
    pin->m_fillOffset = 0;
    DeliverReady();
}

void CMixerFilter::DeliverReady() {
    while (!m_pending.empty()) {
        PendingBuffer& first = m_pending.front();
        const int streaming = Streaming();
        const int contributors = int(first.contributors.size());
        // An ended input may still be among the contributors, so equal numbers alone do not prove
        // the buffer is full. With inputs A, B and C, if A fills it and ends and then B fills it,
        // there are 2 contributors and 2 streams, yet C is missing; C makes it 3 against 2.
        bool anyEnded = std::any_of(first.contributors.begin(), first.contributors.end(),
                                    [](CMixerInputPin* p) { return p->m_ended; });
        if (!(contributors > streaming || (contributors == streaming && !anyEnded))) return;
        // The sample is taken out first, because the reference to the front entry ends with
        // pop_front.
        IMediaSample* sample = first.sample;
        m_pending.pop_front();
        m_output->Deliver(sample);
        sample->Release();
        for (CMixerInputPin* pin : m_inputs) {
            if (!pin->IsConnected() || pin->m_ended) continue;
            // Removing the front shifts the list by one, so each streaming input's place moves
            // down with it: 3 becomes 2, and an input held back may go on.
            if (--pin->m_bufferIndex <= 2) pin->m_go.Set();
        }
    }
}

// ---- Library ----

CFactoryTemplate g_Templates[] = {
    {u"Quorvel Mixer", &CLSID_QuorvelMixer, CMixerFilter::CreateInstance, nullptr, nullptr},
};
// Must equal the number of entries in g_Templates, because the base library's class factory code
// walks the table by this count. The entry holds no setup data; the filter supplies that through
// GetSetupData.
int g_cTemplates = 1;

STDAPI DllRegisterServer() {
    return AMovieDllRegisterServer();
}
STDAPI DllUnregisterServer() {
    return AMovieDllUnregisterServer();
}
