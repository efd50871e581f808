// The inverter: every sample negated with saturation (8-bit: 256 - x, 0 giving 255; 16-bit:
// -x, -32768 giving 32767), the same on every processor and for every byte of the buffer.
// Its page edits a Value that the processing does not use.
#include <initguid.h>

#include <afxmt.h>
#include <streams.h>

#include "cpuinfo.h"
#include "effect.h"
#include "effectpage.h"
#include "resource.h"
#include "vinvert.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// MERIT_DO_NOT_USE keeps automatic graph building from choosing the inverter, so an application
// has to add it by its class id.
const AMOVIESETUP_FILTER kSetup = {&CLSID_Inverter, u"Quorvel Inverter", MERIT_DO_NOT_USE, 2,
                                   g_sudEffectPins};

// Unsigned 8-bit audio is silent at 128, so 256 - x mirrors around that point: 128 stays 128 and 1
// becomes 255. For 0 the result 256 would wrap back to 0 in a byte, hence the separate case.
inline BYTE Invert8(BYTE x) {
    return x == 0 ? 255 : static_cast<BYTE>(256 - x);
}
// The negation happens in int, where 32768 exists; casting it back to SHORT would give -32768
// again, so that one input is caught first.
inline SHORT Invert16(SHORT x) {
    return x == -32768 ? 32767 : static_cast<SHORT>(-x);
}

// Whole 16-byte blocks with vector instructions; the caller finishes the rest.
LONG InvertBlocks8(BYTE* p, LONG n) {
    // Counts the samples done and is returned as the point where the caller's scalar loop takes
    // over. Without SSE2 it stays 0 and that loop does everything.
    LONG i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // The byte subtraction wraps, so 0 - x equals 256 - x for every x but 0. There the
        // comparison yields 0xFF and the OR turns the 0 into 255; in other lanes the mask is 0 and
        // changes nothing.
        __m128i y = _mm_or_si128(_mm_sub_epi8(zero, x), _mm_cmpeq_epi8(x, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), y);
    }
#else
    (void)p;
    (void)n;
#endif
    return i;
}
LONG InvertBlocks16(BYTE* p, LONG samples) {
    LONG i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= samples; i += 8) {
        // The index counts samples while p addresses bytes, hence the factor 2. Unaligned loads
        // and stores let a buffer start at any address.
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * i));
        // Signed saturating subtraction turns -32768 into 32767 by itself, so no mask is needed as
        // in the 8-bit version.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 2 * i), _mm_subs_epi16(zero, x));
    }
#else
    (void)p;
    (void)samples;
#endif
    return i;
}

// m_ParamLock guards only m_Value. The processing methods neither read the value nor take the
// lock, so a page changing it cannot hold up a buffer.
class CInverterProcessor : public CSampleProcessor, public IVInverterParams {
  public:
    CInverterProcessor() {
        CSingleLock lock(&m_ParamLock, TRUE);
        m_Value = 1;
    }
    STDMETHODIMP put_Value(LONG value) override {
        CSingleLock lock(&m_ParamLock, TRUE);
        m_Value = value;
        return S_OK;
    }
    STDMETHODIMP get_Value(LONG* value) override {
        CheckPointer(value, E_POINTER);
        CSingleLock lock(&m_ParamLock, TRUE);
        *value = m_Value;
        return S_OK;
    }
    HRESULT Process8Mono(BYTE* p, LONG bytes) override { return Invert8(p, bytes); }
    // Inversion treats both channels alike, so interleaved stereo is simply twice as many samples:
    // 300 frames are 600 samples.
    HRESULT Process8Stereo(BYTE* p, LONG frames) override { return Invert8(p, frames * 2); }
    HRESULT Process16Mono(BYTE* p, LONG samples) override { return Invert16(p, samples); }
    HRESULT Process16Stereo(BYTE* p, LONG frames) override { return Invert16(p, frames * 2); }

  protected:
    static HRESULT Invert8(BYTE* p, LONG n) {
        LONG i = CCpuInfo(FALSE).HasMmx() ? InvertBlocks8(p, n) : 0;
        // Finishes what the blocks left: of 35 bytes the vector code does 32 and this loop 3. The
        // :: is required because the member of the same name hides the single-sample function.
        for (; i < n; ++i) p[i] = ::Invert8(p[i]);
        return S_OK;
    }
    static HRESULT Invert16(BYTE* p, LONG samples) {
        LONG i = CCpuInfo(FALSE).HasMmx() ? InvertBlocks16(p, samples) : 0;
        for (; i < samples; ++i) WriteSample16(p + 2 * i, ::Invert16(ReadSample16(p + 2 * i)));
        return S_OK;
    }

    CCriticalSection m_ParamLock;
    LONG m_Value = 1;
};

// CEffectFilter is constructed before the processor part whose address it is given, so its
// constructor may keep that pointer but not call through it.
class CInverterFilter : public CEffectFilter, public CInverterProcessor {
  public:
    CInverterFilter(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr)
        : CEffectFilter(pName, pUnk, CLSID_Inverter, phr, this, CLSID_InverterPage, &kSetup) {}
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
        auto* f = new (std::nothrow) CInverterFilter(nullptr, pUnk, phr);
        if (!f) *phr = E_OUTOFMEMORY;
        return f;
    }
    // Supplies the one set of IUnknown methods that all the COM bases share, delegating to the
    // owner when the filter is aggregated.
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IVInverterParams)
            return GetInterface(static_cast<IVInverterParams*>(this), ppv);
        return CEffectFilter::NonDelegatingQueryInterface(riid, ppv);
    }
};

// An inverted slider (top = +999), a field, and an up-down of its own beside it.
class CInverterPage : public CEffectPage<IVInverterParams> {
  public:
    explicit CInverterPage(LPUNKNOWN pUnk)
        : CEffectPage<IVInverterParams>(pUnk, IID_IVInverterParams) {}
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
        auto* page = new (std::nothrow) CInverterPage(pUnk);
        if (!page) *phr = E_OUTOFMEMORY;
        return page;
    }
    // Edits reach the filter as they are made, so applying only moves the restore point that
    // RestoreParameters returns to.
    HRESULT OnApplyChanges() override {
        m_pParams->get_Value(&m_SavedValue);
        return S_OK;
    }

  protected:
    void RestoreParameters() override { m_pParams->put_Value(m_SavedValue); }
    void InitControls(HWND hDlg) override {
        // An up-down takes its maximum in the low word and its minimum in the high word, the
        // reverse of the slider's range below.
        SendDlgItemMessageW(hDlg, IDC_SPIN, UDM_SETRANGE, 0, MAKELONG(999, -999));
        m_pParams->get_Value(&m_SavedValue);
        SetDlgItemInt(hDlg, IDC_VALUE, static_cast<UINT>(m_SavedValue), TRUE);
        SendDlgItemMessageW(hDlg, IDC_SLIDER, TBM_SETRANGE, FALSE, MAKELONG(-999, 999));
        // A vertical slider has its minimum at the top, so the negated value is its position: 999
        // sits at -999, the top end.
        SendDlgItemMessageW(hDlg, IDC_SLIDER, TBM_SETPOS, TRUE, Negated(m_SavedValue));
    }
    void OnCommand(int id, int code) override {
        if (id != IDC_VALUE || code != EN_CHANGE) return;
        int v = FieldValue(IDC_VALUE);
        m_pParams->put_Value(v);
        MarkDirty();
        // TBM_SETPOS sends no scroll message, so moving the slider from here does not run
        // OnScroll.
        SendDlgItemMessageW(m_Dlg, IDC_SLIDER, TBM_SETPOS, TRUE, Negated(v));
    }
    void OnScroll(HWND control) override {
        if (!IsControl(control, IDC_SLIDER)) return;
        int v = -static_cast<int>(SendMessageW(control, TBM_GETPOS, 0, 0));
        m_pParams->put_Value(v);
        MarkDirty();
        // Setting the text raises EN_CHANGE, which runs OnCommand with the same number; the
        // exchange ends there.
        SetDlgItemInt(m_Dlg, IDC_VALUE, static_cast<UINT>(v), TRUE);
    }

    LONG m_SavedValue = 1;
};

}  // namespace

CFactoryTemplate g_Templates[] = {
    {u"Quorvel Inverter", &CLSID_Inverter, CInverterFilter::CreateInstance, nullptr, nullptr},
    {u"Quorvel Inverter Property Page", &CLSID_InverterPage, CInverterPage::CreateInstance, nullptr,
     nullptr}};
// Must equal the number of entries in g_Templates, because the base classes' class-object lookup
// runs over that many.
int g_cTemplates = 2;

STDAPI DllRegisterServer() {
    return AMovieDllRegisterServer();
}
STDAPI DllUnregisterServer() {
    return AMovieDllUnregisterServer();
}
