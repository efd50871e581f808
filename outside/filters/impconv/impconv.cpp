// The Import Converter: takes PCM or any compressed audio the compression manager can decode
// and sends it on in the format its downstream takes. The output type is the downstream's own
// first type it can make, else the first of its PCM candidates the downstream accepts: the
// input's own decoding, then PCM at the input's rate and at the common rates.
//
// A conversion runs through up to three compression-manager streams: decoding to PCM (when the
// input is compressed), PCM to PCM (rate, sample size, channels) when the two sides differ,
// and encoding (when the output is compressed), each fed the output of the one before. Seeking
// passes upstream; each new segment starts the streams over.
#include <initguid.h>
#include <mmreg.h>
#include <msacm.h>
#include <streams.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "vimpconv.h"

namespace {

const AMOVIESETUP_MEDIATYPE kPinTypes = {&MEDIATYPE_Audio, &MEDIASUBTYPE_NULL};
const AMOVIESETUP_PIN kPins[] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kPinTypes},
    {u"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kPinTypes}};
// Above MERIT_DO_NOT_USE, so the graph's intelligent connection tries it between audio pins.
const AMOVIESETUP_FILTER kSetup = {&CLSID_ImportConverter, u"Import Converter", MERIT_UNLIKELY, 2,
                                   kPins};

// Source bytes given to one conversion call, and the output bytes per delivered sample.
constexpr DWORD kChunkBytes = 64 << 10;
constexpr LONG kOutputBytes = 64 << 10;
constexpr size_t kFormatBytes = 256;

using Format = std::vector<BYTE>;

const WAVEFORMATEX* Wfx(const Format& f) {
    return reinterpret_cast<const WAVEFORMATEX*>(f.data());
}
WAVEFORMATEX* Wfx(Format& f) {
    return reinterpret_cast<WAVEFORMATEX*>(f.data());
}

// The format block of a media type as a whole WAVEFORMATEX (cbSize 0 for a 16-byte PCM
// block); empty when the type is not audio the compression manager could take.
Format FormatOf(const AM_MEDIA_TYPE* mt) {
    if (mt->majortype != MEDIATYPE_Audio || mt->formattype != FORMAT_WaveFormatEx ||
        !mt->pbFormat || mt->cbFormat < sizeof(PCMWAVEFORMAT))
        return {};
    WAVEFORMATEX w{};
    memcpy(&w, mt->pbFormat, std::min<size_t>(mt->cbFormat, sizeof w));
    if (w.wFormatTag == WAVE_FORMAT_PCM)
        w.cbSize = 0;
    else if (mt->cbFormat < sizeof(WAVEFORMATEX) || mt->cbFormat < sizeof(WAVEFORMATEX) + w.cbSize)
        return {};
    if (w.nChannels == 0 || w.nSamplesPerSec == 0 || w.nBlockAlign == 0 || w.nAvgBytesPerSec == 0)
        return {};
    Format f(sizeof(WAVEFORMATEX) + w.cbSize);
    memcpy(f.data(), &w, sizeof w);
    if (w.cbSize) memcpy(f.data() + sizeof w, mt->pbFormat + sizeof w, w.cbSize);
    return f;
}

bool IsPcm(const Format& f) {
    return Wfx(f)->wFormatTag == WAVE_FORMAT_PCM;
}
bool SamePcm(const Format& a, const Format& b) {
    return memcmp(a.data(), b.data(), sizeof(PCMWAVEFORMAT)) == 0;
}

Format Pcm(DWORD rate, WORD bits, WORD channels) {
    Format f(sizeof(WAVEFORMATEX));
    WORD align = static_cast<WORD>(channels * bits / 8);
    *Wfx(f) = WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
    return f;
}

// The PCM format the compression manager decodes a compressed format to (and encodes it from).
Format SuggestPcm(const Format& compressed) {
    Format f(kFormatBytes);
    Wfx(f)->wFormatTag = WAVE_FORMAT_PCM;
    if (acmFormatSuggest(nullptr, const_cast<WAVEFORMATEX*>(Wfx(compressed)), Wfx(f), kFormatBytes,
                         ACM_FORMATSUGGESTF_WFORMATTAG) != MMSYSERR_NOERROR)
        return {};
    f.resize(sizeof(WAVEFORMATEX));
    Wfx(f)->cbSize = 0;
    return f;
}

// One compression-manager stream and the source bytes it has not taken yet.
class Stage {
  public:
    Stage(Format src, Format dst) : m_src(std::move(src)), m_dst(std::move(dst)) {}
    ~Stage() {
        if (m_stream) acmStreamClose(m_stream, 0);
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    MMRESULT Open(bool query) {
        return acmStreamOpen(query ? nullptr : &m_stream, nullptr, Wfx(m_src), Wfx(m_dst), nullptr,
                             0, 0, query ? ACM_STREAMOPENF_QUERY : 0);
    }
    void Restart() {
        m_pending.clear();
        m_started = false;
    }
    // Converts what it can of the bytes given (all of them at the end of the stream) and
    // appends the result to `out`.
    MMRESULT Push(const BYTE* data, size_t bytes, bool end, std::vector<BYTE>& out) {
        m_pending.insert(m_pending.end(), data, data + bytes);
        while (!m_pending.empty()) {
            const DWORD align = Wfx(m_src)->nBlockAlign;
            DWORD src = static_cast<DWORD>(std::min<size_t>(m_pending.size(), kChunkBytes));
            src -= src % align;
            // The last whole block waits for the end of the stream, so that the call that
            // ends the stream has data and the converter can finish its output.
            if (!end && src > 0 && m_pending.size() - src < align) src -= align;
            bool last = end && src == m_pending.size();
            if (src == 0) {
                if (!end) break;
                src = static_cast<DWORD>(m_pending.size());  // a partial block at the end
                last = true;
            }
            DWORD dstBytes = 0;
            MMRESULT rc = acmStreamSize(m_stream, src, &dstBytes, ACM_STREAMSIZEF_SOURCE);
            if (rc != MMSYSERR_NOERROR || dstBytes == 0) {
                // Too little to make anything of: dropped at the end, kept otherwise.
                if (end) m_pending.clear();
                return end ? MMSYSERR_NOERROR : rc;
            }
            size_t at = out.size();
            out.resize(at + dstBytes);
            ACMSTREAMHEADER h{};
            h.cbStruct = sizeof h;
            h.pbSrc = m_pending.data();
            h.cbSrcLength = src;
            h.pbDst = out.data() + at;
            h.cbDstLength = dstBytes;
            rc = acmStreamPrepareHeader(m_stream, &h, 0);
            if (rc != MMSYSERR_NOERROR) {
                out.resize(at);
                return rc;
            }
            DWORD flags = (m_started ? 0 : ACM_STREAMCONVERTF_START) |
                          (last ? ACM_STREAMCONVERTF_END : ACM_STREAMCONVERTF_BLOCKALIGN);
            rc = acmStreamConvert(m_stream, &h, flags);
            acmStreamUnprepareHeader(m_stream, &h, 0);
            if (rc != MMSYSERR_NOERROR) {
                out.resize(at);
                return rc;
            }
            m_started = true;
            out.resize(at + h.cbDstLengthUsed);
            m_pending.erase(m_pending.begin(), m_pending.begin() + h.cbSrcLengthUsed);
            if (h.cbSrcLengthUsed == 0) {
                if (end) m_pending.clear();
                break;
            }
        }
        return MMSYSERR_NOERROR;
    }

  private:
    Format m_src, m_dst;
    HACMSTREAM m_stream = nullptr;
    std::vector<BYTE> m_pending;
    bool m_started = false;
};

// The streams from one format to another; none when the two are the same.
bool Plan(const Format& in, const Format& out, std::vector<std::unique_ptr<Stage>>* stages,
          bool query) {
    std::vector<std::unique_ptr<Stage>> plan;
    Format from = in;
    if (!IsPcm(in)) {
        Format pcm = SuggestPcm(in);
        if (pcm.empty()) return false;
        plan.push_back(std::make_unique<Stage>(in, pcm));
        from = pcm;
    }
    Format to = IsPcm(out) ? out : SuggestPcm(out);
    if (to.empty()) return false;
    if (!SamePcm(from, to)) plan.push_back(std::make_unique<Stage>(from, to));
    if (!IsPcm(out)) plan.push_back(std::make_unique<Stage>(to, out));
    for (auto& stage : plan)
        if (stage->Open(query) != MMSYSERR_NOERROR) return false;
    if (stages) *stages = std::move(plan);
    return true;
}

class CImportConverter final : public CTransformFilter {
  public:
    CImportConverter(LPUNKNOWN pUnk, HRESULT*)
        : CTransformFilter(NAME("Import Converter"), pUnk, CLSID_ImportConverter) {}

    const AMOVIESETUP_FILTER* GetSetupData() override { return &kSetup; }

    HRESULT CheckInputType(const CMediaType* mt) override {
        Format in = FormatOf(mt);
        if (in.empty()) return VFW_E_TYPE_NOT_ACCEPTED;
        if (IsPcm(in)) {
            const WAVEFORMATEX* w = Wfx(in);
            return (w->wBitsPerSample == 8 || w->wBitsPerSample == 16) &&
                           w->nBlockAlign == w->nChannels * w->wBitsPerSample / 8
                       ? S_OK
                       : VFW_E_TYPE_NOT_ACCEPTED;
        }
        Format pcm = SuggestPcm(in);
        return !pcm.empty() && Plan(in, pcm, nullptr, true) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override {
        Format in = FormatOf(mtIn), out = FormatOf(mtOut);
        if (in.empty() || out.empty()) return VFW_E_TYPE_NOT_ACCEPTED;
        return Plan(in, out, nullptr, true) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    // The PCM candidates, most natural first.
    HRESULT GetMediaType(int position, CMediaType* mt) override {
        if (!m_pInput->IsConnected()) return E_UNEXPECTED;
        if (position < 0) return E_INVALIDARG;
        Format in = FormatOf(&m_pInput->CurrentMediaType());
        Format natural = IsPcm(in) ? in : SuggestPcm(in);
        std::vector<Format> candidates;
        if (!natural.empty()) candidates.push_back(natural);
        const WAVEFORMATEX* w = Wfx(in);
        for (DWORD rate : {w->nSamplesPerSec, 44100u, 22050u, 11025u, 8000u})
            for (WORD bits : {16, 8})
                for (WORD channels : {w->nChannels, WORD(2), WORD(1)}) {
                    if (channels > 2) continue;
                    Format f = Pcm(rate, bits, channels);
                    if (std::none_of(candidates.begin(), candidates.end(),
                                     [&](const Format& c) { return c == f; }))
                        candidates.push_back(f);
                }
        if (size_t(position) >= candidates.size()) return VFW_S_NO_MORE_ITEMS;
        const Format& f = candidates[size_t(position)];
        mt->InitMediaType();
        mt->SetType(&MEDIATYPE_Audio);
        mt->SetSubtype(&MEDIASUBTYPE_PCM);
        mt->SetFormatType(&FORMAT_WaveFormatEx);
        mt->SetSampleSize(Wfx(f)->nBlockAlign);
        return mt->SetFormat(const_cast<BYTE*>(f.data()), ULONG(f.size())) ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) override {
        ALLOCATOR_PROPERTIES want = *request, actual{};
        want.cBuffers = std::max<LONG>(want.cBuffers, 2);
        want.cbBuffer = std::max<LONG>(want.cbBuffer, kOutputBytes);
        if (want.cbAlign < 1) want.cbAlign = 1;
        HRESULT hr = alloc->SetProperties(&want, &actual);
        if (FAILED(hr)) return hr;
        return actual.cbBuffer < OutAlign() ? E_FAIL : S_OK;
    }

    HRESULT StartStreaming() override {
        m_stages.clear();
        m_out.clear();
        m_outBytes = 0;
        Format in = FormatOf(&m_pInput->CurrentMediaType());
        Format out = FormatOf(&m_pOutput->CurrentMediaType());
        return Plan(in, out, &m_stages, false) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT StopStreaming() override {
        m_stages.clear();
        m_out.clear();
        m_out.shrink_to_fit();
        return S_OK;
    }
    HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
        for (auto& stage : m_stages) stage->Restart();
        m_out.clear();
        m_outBytes = 0;
        return CTransformFilter::NewSegment(start, stop, rate);
    }

    HRESULT Receive(IMediaSample* sample) override {
        BYTE* p = nullptr;
        if (FAILED(sample->GetPointer(&p))) return E_POINTER;
        LONG bytes = sample->GetActualDataLength();
        return Run(p, bytes > 0 ? size_t(bytes) : 0, false);
    }
    HRESULT EndOfStream() override {
        HRESULT hr = Run(nullptr, 0, true);
        if (FAILED(hr)) return hr;
        return CTransformFilter::EndOfStream();
    }

  private:
    LONG OutAlign() {
        return m_pOutput->IsConnected()
                   ? reinterpret_cast<const WAVEFORMATEX*>(m_pOutput->CurrentMediaType().Format())
                         ->nBlockAlign
                   : 1;
    }

    // Sends `data` through the streams and delivers what comes out in whole blocks (all of it
    // at the end of the stream).
    HRESULT Run(const BYTE* data, size_t bytes, bool end) {
        try {
            std::vector<BYTE> carry(data, data + bytes), next;
            for (auto& stage : m_stages) {
                next.clear();
                MMRESULT rc = stage->Push(carry.data(), carry.size(), end, next);
                if (rc != MMSYSERR_NOERROR) {
                    NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
                    return E_FAIL;
                }
                carry.swap(next);
            }
            m_out.insert(m_out.end(), carry.begin(), carry.end());
        } catch (const std::bad_alloc&) {
            NotifyEvent(EC_ERRORABORT, E_OUTOFMEMORY, 0);
            return E_OUTOFMEMORY;
        }
        return Deliver(end);
    }

    HRESULT Deliver(bool end) {
        const size_t align = size_t(OutAlign());
        const WAVEFORMATEX* w =
            reinterpret_cast<const WAVEFORMATEX*>(m_pOutput->CurrentMediaType().Format());
        size_t at = 0;
        HRESULT hr = S_OK;
        while (at < m_out.size()) {
            size_t left = m_out.size() - at;
            if (!end && left < align) break;
            IMediaSample* out = nullptr;
            hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, 0);
            if (FAILED(hr)) break;
            BYTE* dst = nullptr;
            out->GetPointer(&dst);
            size_t n = std::min(left, size_t(out->GetSize()));
            if (!end || n < left) n -= n % align;
            memcpy(dst, m_out.data() + at, n);
            out->SetActualDataLength(LONG(n));
            REFERENCE_TIME start = llMulDiv(LONGLONG(m_outBytes), UNITS, w->nAvgBytesPerSec, 0);
            REFERENCE_TIME stop = llMulDiv(LONGLONG(m_outBytes + n), UNITS, w->nAvgBytesPerSec, 0);
            out->SetTime(&start, &stop);
            out->SetSyncPoint(TRUE);
            hr = m_pOutput->Deliver(out);
            out->Release();
            at += n;
            m_outBytes += n;
            if (hr != S_OK) break;
        }
        m_out.erase(m_out.begin(), m_out.begin() + long(at));
        return FAILED(hr) && hr != VFW_E_NOT_COMMITTED ? hr : S_OK;
    }

    std::vector<std::unique_ptr<Stage>> m_stages;
    std::vector<BYTE> m_out;
    ULONGLONG m_outBytes = 0;
};

CUnknown* CALLBACK CreateImportConverter(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* f = new (std::nothrow) CImportConverter(pUnk, phr);
    if (!f) *phr = E_OUTOFMEMORY;
    return f;
}

}  // namespace

CFactoryTemplate g_Templates[] = {
    {u"Import Converter", &CLSID_ImportConverter, CreateImportConverter, nullptr, &kSetup}};
int g_cTemplates = 1;

STDAPI DllRegisterServer() {
    return AMovieDllRegisterServer();
}
STDAPI DllUnregisterServer() {
    return AMovieDllUnregisterServer();
}
