// A filter library for the graph tests: registered through the base classes, found by the
// graph manager through the filter mapper.
#include <streams.h>
#include <string.h>

#include "spyfilters.h"

namespace {

const AMOVIESETUP_MEDIATYPE kPcm = {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM};
// A null subtype acts as a wildcard, so this matches audio of any subtype.
const AMOVIESETUP_MEDIATYPE kAnyAudio = {&MEDIATYPE_Audio, &MEDIASUBTYPE_NULL};

// The four flags are rendered, output, may have zero instances, and may have many. Only the output
// flag differs between the two pins.
const AMOVIESETUP_PIN kConverterPins[] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, u"Output", 1, &kPcm},
    {u"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, u"Input", 1, &kPcm},
};
// Normal merit lets the graph manager pick this filter by itself when two pins do not connect
// directly.
const AMOVIESETUP_FILTER kConverter = {&CLSID_SpyConverter, u"Spy Converter", MERIT_NORMAL, 2,
                                       kConverterPins};

const AMOVIESETUP_PIN kPassPins[] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, u"Output", 1, &kAnyAudio},
    {u"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, u"Input", 1, &kAnyAudio},
};
// This merit keeps the filter out of automatic connection, although its pins would take any audio.
const AMOVIESETUP_FILTER kDoNotUse = {&CLSID_SpyDoNotUse, u"Spy Do Not Use", MERIT_DO_NOT_USE, 2,
                                      kPassPins};

bool IsPcm(const CMediaType* mt, DWORD rate, WORD bits, WORD channels) {
    // The length is checked before the cast below; 16 bytes cover every field that is read.
    if (*mt->Type() != MEDIATYPE_Audio || *mt->FormatType() != FORMAT_WaveFormatEx ||
        mt->FormatLength() < 16)
        return false;
    auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt->Format());
    return wfx->wFormatTag == WAVE_FORMAT_PCM && wfx->nSamplesPerSec == rate &&
           wfx->wBitsPerSample == bits && wfx->nChannels == channels;
}

// Turns 22050 Hz 8-bit mono into 44100 Hz 16-bit stereo and refuses everything else, so a graph
// that joins those two formats shows that a converter was inserted.
class CSpyConverter final : public CTransformFilter {
  public:
    explicit CSpyConverter(LPUNKNOWN pUnk)
        : CTransformFilter(NAME("Spy converter"), pUnk, CLSID_SpyConverter) {}
    const AMOVIESETUP_FILTER* GetSetupData() override { return &kConverter; }
    HRESULT CheckInputType(const CMediaType* mtIn) override {
        return IsPcm(mtIn, 22050, 8, 1) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override {
        return IsPcm(mtIn, 22050, 8, 1) && IsPcm(mtOut, 44100, 16, 2) ? S_OK
                                                                      : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override {
        if (iPosition < 0) return E_INVALIDARG;
        if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
        // Four bytes per frame (2 channels of 2 bytes) give a rate of 176400 bytes per second.
        WAVEFORMATEX wfx{WAVE_FORMAT_PCM, 2, 44100, 44100 * 4, 4, 16, 0};
        return CreateAudioMediaType(&wfx, pmt, TRUE);
    }
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override {
        ALLOCATOR_PROPERTIES in{}, request = *pProp, actual{};
        IMemAllocator* upstream = nullptr;
        if (SUCCEEDED(m_pInput->GetAllocator(&upstream))) {
            upstream->GetProperties(&in);
            upstream->Release();
        }
        request.cBuffers = 2;
        // One input byte becomes 2 frames * 2 channels * 2 bytes = 8 bytes, so an input buffer of
        // 100 bytes needs 800.
        request.cbBuffer = in.cbBuffer * 8;
        if (request.cbAlign < 1) request.cbAlign = 1;
        return pAlloc->SetProperties(&request, &actual);
    }
    HRESULT Transform(IMediaSample* pIn, IMediaSample* pOut) override {
        BYTE* in = nullptr;
        BYTE* out = nullptr;
        pIn->GetPointer(&in);
        pOut->GetPointer(&out);
        long n = pIn->GetActualDataLength();
        // Checked before anything is written, since the loop fills n * 8 bytes.
        if (n * 8 > pOut->GetSize()) return E_FAIL;
        auto* samples = reinterpret_cast<short*>(out);
        // Each input sample becomes two frames of two equal channels.
        for (long i = 0; i < n; i++) {
            // 8-bit PCM is unsigned with silence at 128, while 16-bit is signed around 0: 128
            // becomes 0, 0 becomes -32768 and 255 becomes 32512.
            short v = short((in[i] - 128) * 256);
            // Input byte 1 fills samples 4 to 7: left and right of one frame, then the same again.
            // Repeating the frame doubles the rate.
            for (int k = 0; k < 4; k++) samples[i * 4 + k] = v;
        }
        pOut->SetActualDataLength(n * 8);
        return S_OK;
    }
};

class CSpyDoNotUse final : public CTransInPlaceFilter {
  public:
    CSpyDoNotUse(LPUNKNOWN pUnk, HRESULT* phr)
        : CTransInPlaceFilter(NAME("Spy do not use"), pUnk, CLSID_SpyDoNotUse, phr) {}
    const AMOVIESETUP_FILTER* GetSetupData() override { return &kDoNotUse; }
    HRESULT CheckInputType(const CMediaType* mtIn) override {
        return *mtIn->Type() == MEDIATYPE_Audio ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT Transform(IMediaSample*) override { return S_OK; }
};

CUnknown* CALLBACK CreateConverter(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* p = new (std::nothrow) CSpyConverter(pUnk);
    // The plain new would throw; the nothrow form returns null, which is reported through phr. On
    // success phr is left as it was.
    if (!p) *phr = E_OUTOFMEMORY;
    return p;
}

CUnknown* CALLBACK CreateDoNotUse(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* p = new (std::nothrow) CSpyDoNotUse(pUnk, phr);
    if (!p) *phr = E_OUTOFMEMORY;
    return p;
}

}  // namespace

// The class factory looks up the CLSID here and calls the create function. The setup data is the
// same structure that GetSetupData returns, so the two must stay in step.
CFactoryTemplate g_Templates[] = {
    {u"Spy Converter", &CLSID_SpyConverter, CreateConverter, nullptr, &kConverter},
    {u"Spy Do Not Use", &CLSID_SpyDoNotUse, CreateDoNotUse, nullptr, &kDoNotUse},
};
// Must equal the number of entries above, because the base classes walk the table by this count.
int g_cTemplates = 2;

// Registers the classes in g_Templates, which is how the filter mapper comes to know their merit
// and pin types.
STDAPI DllRegisterServer() {
    return AMovieDllRegisterServer();
}
STDAPI DllUnregisterServer() {
    return AMovieDllUnregisterServer();
}
