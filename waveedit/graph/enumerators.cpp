// The filter enumeration that yields one interface of each filter that has it.
#include "filtergraph.h"

// Narrows an inner enumeration: Next pulls one filter at a time from it, Match swaps the filter
// for the wanted interface or rejects it, and Skip is a Next that hands nothing out. The
// constructor takes over the caller's reference to the inner enumerator, and the destructor gives
// it up once the count, which starts at 1, reaches 0. The position lives in the inner enumerator
// alone, so Reset and Clone go through to it.
CImpIEnumFilters::CImpIEnumFilters(IEnumFilters* inner, REFIID iid) : m_inner(inner), m_iid(iid) {}

CImpIEnumFilters::~CImpIEnumFilters() {
    if (m_inner) m_inner->Release();
}

STDMETHODIMP CImpIEnumFilters::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IEnumFilters) {
        *out = static_cast<IEnumFilters*>(this);
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CImpIEnumFilters::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&m_refs));
}

STDMETHODIMP_(ULONG) CImpIEnumFilters::Release() {
    LONG left = InterlockedDecrement(&m_refs);
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

// On success the filter's reference is traded for one on the m_iid interface, still typed as a
// filter, so callers should query it before using filter methods. On failure the caller still owns
// the filter.
BOOL CImpIEnumFilters::Match(IBaseFilter*& filter) {
    IUnknown* wanted = nullptr;
    if (FAILED(filter->QueryInterface(m_iid, reinterpret_cast<void**>(&wanted))) || !wanted)
        return FALSE;
    filter->Release();
    filter = reinterpret_cast<IBaseFilter*>(wanted);
    return TRUE;
}

STDMETHODIMP CImpIEnumFilters::Next(ULONG count, IBaseFilter** filters, ULONG* fetched) {
    ULONG got = 0;
    while (got < count) {
        IBaseFilter* f = nullptr;
        ULONG one = 0;
        if (m_inner->Next(1, &f, &one) != S_OK || !f) break;
        if (!Match(f)) {
            f->Release();
            continue;
        }
        if (filters)
            filters[got] = f;
        else
            f->Release();
        ++got;
    }
    // Rejected filters do not count: asking for 2 when one of three filters matches gives fetched
    // 1 and S_FALSE.
    if (fetched) *fetched = got;
    return got == count ? S_OK : S_FALSE;
}

STDMETHODIMP CImpIEnumFilters::Skip(ULONG count) {
    return Next(count, nullptr, nullptr);
}

STDMETHODIMP CImpIEnumFilters::Reset() {
    return m_inner->Reset();
}

STDMETHODIMP CImpIEnumFilters::Clone(IEnumFilters** out) {
    if (!out) return E_POINTER;
    IEnumFilters* copy = nullptr;
    HRESULT hr = m_inner->Clone(&copy);
    if (FAILED(hr)) return hr;
    *out = new CImpIEnumFilters(copy, m_iid);
    return S_OK;
}
