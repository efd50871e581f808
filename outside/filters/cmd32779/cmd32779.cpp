// The Command 32779 Effect: an in-place filter that passes PCM audio through unchanged, with
// a one-line property page saying so. It positions, ends and flushes as its upstream does.
#include <initguid.h>
#include <streams.h>

#include "resource.h"
#include "vcmd32779.h"

namespace {

const AMOVIESETUP_MEDIATYPE kPinTypes = {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM};
const AMOVIESETUP_PIN kPins[] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kPinTypes},
    {u"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kPinTypes}};
// MERIT_DO_NOT_USE keeps the graph's intelligent connection from inserting the effect by itself;
// it has to be added by its class ID. The 2 is the number of entries in kPins.
const AMOVIESETUP_FILTER kSetup = {&CLSID_Command32779Effect, u"Command 32779 Effect",
                                   MERIT_DO_NOT_USE, 2, kPins};

class CCommand32779Effect final : public CTransInPlaceFilter, public ISpecifyPropertyPages {
  public:
    CCommand32779Effect(LPUNKNOWN pUnk, HRESULT* phr)
        : CTransInPlaceFilter(NAME("Command 32779 Effect"), pUnk, CLSID_Command32779Effect, phr) {}

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        // The base class does not know this interface, so it is answered here; everything else
        // goes on to the base.
        if (riid == IID_ISpecifyPropertyPages)
            return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
        return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
    }
    const AMOVIESETUP_FILTER* GetSetupData() override { return &kSetup; }

    STDMETHODIMP GetPages(CAUUID* pages) override {
        CheckPointer(pages, E_POINTER);
        pages->cElems = 1;
        // The array passes to the caller, who frees it with CoTaskMemFree. If the allocation
        // fails, the count goes back to 0 so that it never promises an element behind a null
        // pointer.
        pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
        if (!pages->pElems) {
            pages->cElems = 0;
            return E_OUTOFMEMORY;
        }
        pages->pElems[0] = CLSID_Command32779Page;
        return S_OK;
    }

    HRESULT CheckInputType(const CMediaType* mt) override {
        // A 16-byte PCMWAVEFORMAT is enough, although the block is read below as an 18-byte
        // WAVEFORMATEX. That holds only while the code stays within the shared first 16 bytes and
        // leaves cbSize alone.
        if (*mt->Type() != MEDIATYPE_Audio || *mt->FormatType() != FORMAT_WaveFormatEx ||
            mt->FormatLength() < sizeof(PCMWAVEFORMAT))
            return VFW_E_TYPE_NOT_ACCEPTED;
        auto* w = reinterpret_cast<const WAVEFORMATEX*>(mt->Format());
        if (w->wFormatTag != WAVE_FORMAT_PCM || w->nChannels == 0 || w->nSamplesPerSec == 0 ||
            w->nBlockAlign == 0)
            return VFW_E_TYPE_NOT_ACCEPTED;
        return S_OK;
    }
    // S_OK makes the base class deliver the same sample downstream with its data untouched;
    // S_FALSE would drop it.
    HRESULT Transform(IMediaSample*) override { return S_OK; }
};

class CCommand32779Page final : public CBasePropertyPage {
  public:
    explicit CCommand32779Page(LPUNKNOWN pUnk)
        : CBasePropertyPage(NAME("Command 32779 page"), pUnk, IDD_COMMAND32779, IDS_TITLE) {}
};

CUnknown* CALLBACK CreateEffect(LPUNKNOWN pUnk, HRESULT* phr) {
    // The nothrow form turns a failed allocation into a null pointer, reported through phr, so no
    // exception crosses the COM boundary.
    auto* f = new (std::nothrow) CCommand32779Effect(pUnk, phr);
    if (!f) *phr = E_OUTOFMEMORY;
    return f;
}
CUnknown* CALLBACK CreatePage(LPUNKNOWN pUnk, HRESULT* phr) {
    auto* p = new (std::nothrow) CCommand32779Page(pUnk);
    if (!p) *phr = E_OUTOFMEMORY;
    return p;
}

}  // namespace

CFactoryTemplate g_Templates[] = {
    {u"Command 32779 Effect", &CLSID_Command32779Effect, CreateEffect, nullptr, &kSetup},
    {u"Command 32779 Effect Page", &CLSID_Command32779Page, CreatePage, nullptr, nullptr}};
// Has to equal the number of g_Templates entries, since the base classes use it to bound their
// class lookup and registration.
int g_cTemplates = 2;

STDAPI DllRegisterServer() {
    return AMovieDllRegisterServer();
}
STDAPI DllUnregisterServer() {
    return AMovieDllUnregisterServer();
}
