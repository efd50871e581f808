/*
 * Processes audio buffers in place between one input and one output pin, which are created
 * together on the first GetPin call. A type offered to either pin goes through CheckPinType: the
 * filter's own PCM test first, then a comparison with m_mtAgreed that also gets the opposite pin.
 * CompleteConnect records m_mtAgreed while the opposite pin is still unconnected. SetMediaType
 * passes the wave format to the processor, and it has to run before Transform, because the
 * processor splits a buffer into samples by that format.
 */
#include "effect.h"

#include <string.h>

#include <atomic>

namespace {
// Counts constructions and is not lowered on destruction, so numbers are not reused; the
// pre-increment gives the first object number 1. Atomic, so filters built on different threads get
// different numbers.
std::atomic<LONG> gInstances{0};
}

const AMOVIESETUP_MEDIATYPE g_sudEffectPinType = {&MEDIATYPE_Audio, &MEDIASUBTYPE_NULL};
const AMOVIESETUP_PIN g_sudEffectPins[2] = {
    {u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, u"Output", 1, &g_sudEffectPinType},
    {u"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, u"Input", 1, &g_sudEffectPinType}};

// ---- pins ----

CEffectInputPin::CEffectInputPin(LPCTSTR pObjectName, CEffectFilter* pFilter, HRESULT* phr)
    : CTransInPlaceInputPin(pObjectName, pFilter, phr, u"Input"), m_pEffect(pFilter) {}

HRESULT CEffectInputPin::CheckMediaType(const CMediaType* pmt) {
    return m_pEffect->CheckPinType(m_pEffect->EffectOutput(), pmt);
}

CEffectOutputPin::CEffectOutputPin(LPCTSTR pObjectName, CEffectFilter* pFilter, HRESULT* phr)
    : CTransInPlaceOutputPin(pObjectName, pFilter, phr, u"Output"), m_pEffect(pFilter) {}

HRESULT CEffectOutputPin::CheckMediaType(const CMediaType* pmt) {
    return m_pEffect->CheckPinType(m_pEffect->EffectInput(), pmt);
}

CMeasureInputPin::CMeasureInputPin(LPCTSTR pObjectName, CEffectFilter* pFilter, HRESULT* phr)
    : CEffectInputPin(pObjectName, pFilter, phr) {}

// The filter's hook runs before the base class activates the pin, and whatever the base call
// returns.
HRESULT CMeasureInputPin::Active() {
    m_pEffect->OnInputActive();
    return CEffectInputPin::Active();
}

HRESULT CMeasureInputPin::Inactive() {
    // The hook comes first here too, so it runs before the base class decommits the input's
    // allocator.
    m_pEffect->OnInputInactive();
    return CEffectInputPin::Inactive();
}

// ---- filter ----

CEffectFilter::CEffectFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, HRESULT* phr,
                             CSampleProcessor* processor, REFCLSID pageClsid,
                             const AMOVIESETUP_FILTER* setup)
    : CTransInPlaceFilter(pName, pUnk, clsid, phr),
      m_pProcessor(processor),
      m_PageClsid(pageClsid),
      m_pSetup(setup),
      m_nInstance(++gInstances) {}

CEffectFilter::~CEffectFilter() = default;

STDMETHODIMP CEffectFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
    if (riid == IID_ISpecifyPropertyPages)
        return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
    return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
}

// The array comes from the COM task allocator because the caller frees it with CoTaskMemFree.
STDMETHODIMP CEffectFilter::GetPages(CAUUID* pPages) {
    CheckPointer(pPages, E_POINTER);
    pPages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pPages->pElems) {
        pPages->cElems = 0;  // nothing to free, nothing to read
        return E_OUTOFMEMORY;
    }
    pPages->cElems = 1;
    pPages->pElems[0] = m_PageClsid;
    return S_OK;
}

CEffectInputPin* CEffectFilter::NewInputPin(HRESULT* phr) {
    return new (std::nothrow) CEffectInputPin(TEXT("Effect input pin"), this, phr);
}

// Pins are made on demand, not in the constructor, where a derived class's NewInputPin could not
// be reached yet. Any index triggers the creation, even one that then returns null.
CBasePin* CEffectFilter::GetPin(int n) {
    if (!m_pInput) {
        // Both pins or neither: a failure leaves nothing behind, and the next call tries again.
        HRESULT hr = S_OK;
        CEffectInputPin* in = NewInputPin(&hr);
        CEffectOutputPin* out = in ? new (std::nothrow)
                                         CEffectOutputPin(TEXT("Effect output pin"), this, &hr)
                                   : nullptr;
        if (!in || !out || FAILED(hr)) {
            delete in;
            delete out;
            m_pInput = nullptr;
            m_pOutput = nullptr;
            return nullptr;
        }
        m_pInput = in;
        m_pOutput = out;
    }
    if (n == 0) return m_pInput;
    if (n == 1) return m_pOutput;
    return nullptr;
}

HRESULT CEffectFilter::CheckInputType(const CMediaType* mtIn) {
    CheckPointer(mtIn, E_POINTER);
    if (*mtIn->Type() != MEDIATYPE_Audio || *mtIn->FormatType() != FORMAT_WaveFormatEx)
        return E_FAIL;
    // Only what the processors can work on: anything else would pass through unprocessed or
    // be taken for PCM.
    return IsProcessablePcm(mtIn) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CEffectFilter::CheckPinType(CBasePin* other, const CMediaType* pmt) {
    HRESULT hr = CheckInputType(pmt);
    // Compares with S_OK instead of using FAILED, so an S_FALSE from an overriding CheckInputType
    // also counts as a refusal.
    if (hr != S_OK) return hr;
    return CheckAgainstAgreed(&m_mtAgreed, other, pmt);
}

// The first connection sets the agreed format. With the input connected first, its type is stored;
// connecting the output then only requests a reconnection of the input, and when that completes
// the output is already connected, so the stored format stays as it was.
HRESULT CEffectFilter::CompleteConnect(PIN_DIRECTION direction, IPin*) {
    if (direction == PINDIR_OUTPUT) {
        if (m_pInput->IsConnected()) return ReconnectPin(m_pInput, nullptr);
        m_mtAgreed = m_pOutput->CurrentMediaType();
    } else {
        if (m_pOutput->IsConnected()) return S_OK;
        m_mtAgreed = m_pInput->CurrentMediaType();
    }
    NormalizePcmType(&m_mtAgreed);
    return S_OK;
}

HRESULT CEffectFilter::SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) {
    // The processor reads the 18 bytes of a WAVEFORMATEX; a shorter block is padded with 0.
    WAVEFORMATEX wfx{};
    if (pmt->pbFormat)
        memcpy(&wfx, pmt->pbFormat,
               pmt->cbFormat < sizeof wfx ? size_t(pmt->cbFormat) : sizeof wfx);
    // Runs for both directions, so the processor works with the type set last. With no format
    // block the bits and channels are 0, and ProcessBuffer answers E_FAIL.
    m_pProcessor->SetWaveFormat(&wfx);
    CTransInPlaceFilter::SetMediaType(direction, pmt);
    if (m_bReconnectOnOutputType)
        ReconnectInputOnNewOutputType(this, m_pInput, m_pOutput, direction, pmt);
    return S_OK;
}

HRESULT CEffectFilter::Transform(IMediaSample* pSample) {
    BYTE* p = nullptr;
    HRESULT hr = pSample->GetPointer(&p);
    if (FAILED(hr)) return hr;
    return m_pProcessor->ProcessBuffer(p, pSample->GetActualDataLength());
}

HRESULT CEffectFilter::TransformAndDeliver(IMediaSample* pSample, bool deliver) {
    bool copied = false;
    if (UsingDifferentAllocators() || (InputPin()->ReadOnly() && m_bModifiesData)) {
        // From here pSample is the copy, which this method owns and releases after delivery; the
        // caller's sample is left unmodified.
        pSample = Copy(pSample);
        if (!pSample) return E_UNEXPECTED;
        copied = true;
    }
    HRESULT hr = Transform(pSample);
    if (hr == S_OK) {
        if (deliver) hr = m_pOutput->Deliver(pSample);
    } else if (hr == S_FALSE) {
        // S_FALSE from the processor means drop this buffer: nothing is delivered, yet the caller
        // sees success so that streaming goes on.
        m_bSampleSkipped = TRUE;
        hr = S_OK;
    }
    if (copied) pSample->Release();
    return hr;
}
