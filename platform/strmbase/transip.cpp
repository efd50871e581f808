/*
 * Lets a filter change samples in the buffer they arrived in, by getting the upstream and
 * downstream neighbours to share one allocator. Each pin passes type and allocator questions to
 * the filter on the far side, so both connections tend to settle on the same type and buffers.
 * Connecting one side can reconnect the other to bring them into line. When no allocator can be
 * shared, or the buffers are read-only and the filter modifies data, Receive copies the sample
 * into an output buffer first and works on that.
 */
#include "transip.h"

#include <string.h>

// ---- input pin ----

CTransInPlaceInputPin::CTransInPlaceInputPin(LPCTSTR pObjectName, CTransInPlaceFilter* pFilter,
                                             HRESULT* phr, LPCWSTR pName)
    : CTransformInputPin(pObjectName, pFilter, phr, pName), m_pTIPFilter(pFilter) {}

// Needs the output connected, since the enumerator comes straight from the pin downstream.
// Otherwise *ppEnum is set to null, so the caller is not left with a stray pointer.
STDMETHODIMP CTransInPlaceInputPin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
    CheckPointer(ppEnum, E_POINTER);
    // The types are those of the downstream filter.
    if (!m_pTIPFilter->m_pOutput->IsConnected()) {
        *ppEnum = nullptr;
        return VFW_E_NOT_CONNECTED;
    }
    return m_pTIPFilter->m_pOutput->GetConnected()->EnumMediaTypes(ppEnum);
}

// The data leaves with the type it came with, so the filter downstream has to accept it as well.
// QueryAccept may say no with S_FALSE, a success code, so anything but S_OK is turned into a real
// failure.
HRESULT CTransInPlaceInputPin::CheckMediaType(const CMediaType* pmt) {
    HRESULT hr = m_pTIPFilter->CheckInputType(pmt);
    if (hr != S_OK) return hr;
    if (m_pTIPFilter->m_pOutput->IsConnected())
        return m_pTIPFilter->m_pOutput->GetConnected()->QueryAccept(pmt) == S_OK
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

// Runs while upstream is choosing an allocator. Without an output connection the pin offers its
// own.
STDMETHODIMP CTransInPlaceInputPin::GetAllocator(IMemAllocator** ppAllocator) {
    CheckPointer(ppAllocator, E_POINTER);
    CAutoLock lock(m_pLock);
    // With the output connected, upstream writes straight into the downstream buffers.
    if (m_pTIPFilter->OutputPin()->IsConnected()) {
        HRESULT hr = m_pTIPFilter->OutputPin()->ConnectedIMemInputPin()->GetAllocator(ppAllocator);
        // The output pin takes a reference of its own in SetAllocator; the one returned by
        // GetAllocator belongs to the caller.
        if (SUCCEEDED(hr)) m_pTIPFilter->OutputPin()->SetAllocator(*ppAllocator);
        return hr;
    }
    return CTransformInputPin::GetAllocator(ppAllocator);
}

// Upstream has made its choice. A read-only allocator is not offered downstream if the filter
// modifies data, because Receive will then need writable buffers from another allocator.
STDMETHODIMP CTransInPlaceInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) {
    CheckPointer(pAllocator, E_POINTER);
    CAutoLock lock(m_pLock);
    CTransInPlaceOutputPin* out = m_pTIPFilter->OutputPin();
    if (out->IsConnected() && !(bReadOnly && m_pTIPFilter->m_bModifiesData)) {
        // Offer the same buffers downstream; if it refuses, Receive copies.
        if (SUCCEEDED(out->ConnectedIMemInputPin()->NotifyAllocator(pAllocator, bReadOnly)))
            out->SetAllocator(pAllocator);
    }
    // The input records the allocator even if downstream refused it. The two pins then hold
    // different allocators, which is what makes Receive copy.
    return CBaseInputPin::NotifyAllocator(pAllocator, bReadOnly);
}

// The buffers may end up downstream, so its requirements are the ones that count. E_NOTIMPL tells
// upstream that there are none.
STDMETHODIMP CTransInPlaceInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) {
    CheckPointer(pProps, E_POINTER);
    if (m_pTIPFilter->OutputPin()->IsConnected())
        return m_pTIPFilter->OutputPin()->ConnectedIMemInputPin()->GetAllocatorRequirements(pProps);
    return E_NOTIMPL;
}

HRESULT CTransInPlaceInputPin::CompleteConnect(IPin* pReceivePin) {
    return CTransformInputPin::CompleteConnect(pReceivePin);
}

// ---- output pin ----

CTransInPlaceOutputPin::CTransInPlaceOutputPin(LPCTSTR pObjectName, CTransInPlaceFilter* pFilter,
                                               HRESULT* phr, LPCWSTR pName)
    : CTransformOutputPin(pObjectName, pFilter, phr, pName), m_pTIPFilter(pFilter) {}

STDMETHODIMP CTransInPlaceOutputPin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
    CheckPointer(ppEnum, E_POINTER);
    // The types are those of the upstream filter.
    if (!m_pTIPFilter->m_pInput->IsConnected()) {
        *ppEnum = nullptr;
        return VFW_E_NOT_CONNECTED;
    }
    return m_pTIPFilter->m_pInput->GetConnected()->EnumMediaTypes(ppEnum);
}

// With upstream connected its pin has the last word, since the type must hold on both sides. With
// no input, only the filter's own check applies.
HRESULT CTransInPlaceOutputPin::CheckMediaType(const CMediaType* pmt) {
    // While streaming with two allocators only the current type can go on.
    if (m_pTIPFilter->UsingDifferentAllocators() && !m_pFilter->IsStopped())
        return *pmt == m_mt ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    if (m_pTIPFilter->m_pInput->IsConnected())
        return m_pTIPFilter->m_pInput->GetConnected()->QueryAccept(pmt) == S_OK
                   ? S_OK
                   : VFW_E_TYPE_NOT_ACCEPTED;
    return m_pTIPFilter->CheckInputType(pmt);
}

void CTransInPlaceOutputPin::SetAllocator(IMemAllocator* pAllocator) {
    // The new allocator is referenced before the old one is released, so passing in the one
    // already held cannot destroy it.
    pAllocator->AddRef();
    if (m_pAllocator) m_pAllocator->Release();
    m_pAllocator = pAllocator;
}

// Tries the allocator of the input connection first. It is passed over if there is none yet, or if
// its buffers are read-only and the filter has to write to them.
HRESULT CTransInPlaceOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc) {
    *ppAlloc = nullptr;
    CTransInPlaceInputPin* in = m_pTIPFilter->InputPin();
    IMemAllocator* pAlloc = in->IsConnected() ? in->PeekAllocator() : nullptr;
    if (pAlloc && !(in->ReadOnly() && m_pTIPFilter->m_bModifiesData)) {
        // The upstream buffers pass straight through when downstream takes them.
        if (SUCCEEDED(pPin->NotifyAllocator(pAlloc, in->ReadOnly()))) {
            // *ppAlloc carries its own reference, separate from the one the input pin keeps.
            pAlloc->AddRef();
            *ppAlloc = pAlloc;
            return S_OK;
        }
    }
    // Nothing could be shared, so the base class negotiates an allocator for this connection
    // alone.
    return CBaseOutputPin::DecideAllocator(pPin, ppAlloc);
}

HRESULT CTransInPlaceOutputPin::CompleteConnect(IPin* pReceivePin) {
    return CTransformOutputPin::CompleteConnect(pReceivePin);
}

// ---- filter ----

CTransInPlaceFilter::CTransInPlaceFilter(LPCTSTR pName, LPUNKNOWN pUnk, REFCLSID clsid, HRESULT*,
                                         bool bModifiesData)
    : CTransformFilter(pName, pUnk, clsid), m_bModifiesData(bModifiesData) {}

// Replaces the base version because the code here needs both pins to be of the in-place classes.
CBasePin* CTransInPlaceFilter::GetPin(int n) {
    if (!m_pInput) {
        HRESULT hr = S_OK;
        auto* in = new (std::nothrow)
            CTransInPlaceInputPin(TEXT("TransInPlace input pin"), this, &hr, u"Input");
        auto* out = in ? new (std::nothrow) CTransInPlaceOutputPin(TEXT("TransInPlace output pin"),
                                                                   this, &hr, u"Output")
                       : nullptr;
        // The members are set only after both pins succeed. A failed attempt leaves them null, and
        // the next call tries again.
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

// Matching the upstream allocator lets a copied sample fit its new buffer. If upstream has 4
// buffers of 1000 bytes, the same is requested here; with no upstream allocator and all properties
// zero, the request becomes 1 buffer of 1 byte with alignment 1.
HRESULT CTransInPlaceFilter::DecideBufferSize(IMemAllocator* pAlloc,
                                              ALLOCATOR_PROPERTIES* pProperties) {
    ALLOCATOR_PROPERTIES request{}, actual{};
    // As the upstream allocator has it, else the downstream requirements, else one byte.
    if (InputPin()->IsConnected() && InputPin()->PeekAllocator()) {
        HRESULT hr = InputPin()->PeekAllocator()->GetProperties(&request);
        if (FAILED(hr)) return hr;
    } else {
        request = *pProperties;
    }
    if (request.cBuffers < 1) request.cBuffers = 1;
    if (request.cbBuffer < 1) request.cbBuffer = 1;
    if (request.cbAlign < 1) request.cbAlign = 1;
    return pAlloc->SetProperties(&request, &actual);
}

// Brings the other connection into line. A new output connection reconnects the input, so that its
// allocator is negotiated again with downstream present. A new input connection reconnects the
// output only if the types differ; without that test the two pins could go on reconnecting each
// other endlessly.
HRESULT CTransInPlaceFilter::CompleteConnect(PIN_DIRECTION dir, IPin*) {
    if (dir == PINDIR_OUTPUT) {
        if (m_pInput->IsConnected()) return ReconnectPin(m_pInput, &m_pOutput->CurrentMediaType());
        return S_OK;
    }
    if (m_pOutput->IsConnected() && !TypesMatch())
        return ReconnectPin(m_pOutput, &m_pInput->CurrentMediaType());
    return S_OK;
}

// Returns a new sample from the output's allocator with the source's data, times and flags. The
// caller must release it; null means that no buffer was to be had or the data did not fit. The
// source is left unchanged.
IMediaSample* CTransInPlaceFilter::Copy(IMediaSample* pSource) {
    IMediaSample* pDest = nullptr;
    REFERENCE_TIME start = 0, stop = 0;
    HRESULT timeResult = pSource->GetTime(&start, &stop);
    if (FAILED(m_pOutput->GetDeliveryBuffer(&pDest, SUCCEEDED(timeResult) ? &start : nullptr,
                                            SUCCEEDED(timeResult) ? &stop : nullptr, 0)))
        return nullptr;
    if (timeResult == S_OK)
        pDest->SetTime(&start, &stop);
    else if (timeResult == VFW_S_NO_STOP_TIME)
        pDest->SetTime(&start, nullptr);
    pDest->SetSyncPoint(pSource->IsSyncPoint() == S_OK);
    pDest->SetPreroll(pSource->IsPreroll() == S_OK);
    pDest->SetDiscontinuity(pSource->IsDiscontinuity() == S_OK);
    LONGLONG mstart, mstop;
    if (pSource->GetMediaTime(&mstart, &mstop) == S_OK) pDest->SetMediaTime(&mstart, &mstop);
    AM_MEDIA_TYPE* pType = nullptr;
    // S_OK means the sample carries a type change, which must travel with the copy. The structure
    // was allocated for this caller, so it is freed here once it has been set on the copy.
    if (pSource->GetMediaType(&pType) == S_OK) {
        pDest->SetMediaType(pType);
        DeleteMediaType(pType);
    }
    long length = pSource->GetActualDataLength();
    // Data that does not fit is refused and not cut short: 5000 bytes for a buffer of 4096 give
    // null, and the buffer goes back to its allocator.
    if (length > pDest->GetSize()) {
        pDest->Release();
        return nullptr;
    }
    BYTE *from = nullptr, *to = nullptr;
    pSource->GetPointer(&from);
    pDest->GetPointer(&to);
    if (length) memcpy(to, from, size_t(length));
    // Buffers are reused, so without this the receiver could see a length left from earlier use.
    pDest->SetActualDataLength(length);
    return pDest;
}

// Replaces the two-buffer Receive of the base class: Transform gets one sample and changes it
// where it lies.
HRESULT CTransInPlaceFilter::Receive(IMediaSample* pSample) {
    bool copied = false;
    if (UsingDifferentAllocators() || (InputPin()->ReadOnly() && m_bModifiesData)) {
        // From here on pSample is the copy. The original still belongs to the sender and is not
        // released here, which is why copied is checked before each Release.
        pSample = Copy(pSample);
        if (!pSample) return E_UNEXPECTED;
        copied = true;
    }
    HRESULT hr;
    try {
        hr = Transform(pSample);
    } catch (...) {
        if (copied) pSample->Release();
        NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
        return E_FAIL;
    }
    // A failure matches neither branch: nothing is delivered and the code goes back to the sender
    // after the cleanup below. S_FALSE drops the sample but is reported as S_OK, so the sender
    // keeps going.
    if (hr == S_OK) {
        hr = m_pOutput->Deliver(pSample);
    } else if (hr == S_FALSE) {
        m_bSampleSkipped = TRUE;
        hr = S_OK;
    }
    if (copied) pSample->Release();
    return hr;
}
