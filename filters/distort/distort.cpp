// The distortion: every sample through 2000 * asinh(s) (as ln(s + sqrt(s*s + 1))), clamped
// to +-32767 and truncated, unless bypassed. The 65536 results are worked out once.
#include <initguid.h>

#include <afxmt.h>
#include <math.h>
#include <string.h>
#include <streams.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "effect.h"
#include "effectpage.h"
#include "resource.h"
#include "vdistort.h"

namespace {

// Shapes PCM audio in place by table lookup and exposes one setting, Bypass, through an interface
// and a property page. The streaming calls for each format end in Shape8 or Shape16, which check
// Bypass once and then map every sample through a table built on first use. The 8-bit table is
// derived from the 16-bit one, so both widths follow the same curve. The page writes to the filter
// as soon as the box is clicked and keeps the earlier value for Cancel.
const AMOVIESETUP_FILTER kSetup = {&CLSID_Distortion, u"Quorvel Distortion", MERIT_DO_NOT_USE, 2,
                                   g_sudEffectPins};

// The shaped value of every 16-bit sample, indexed by the sample's bit pattern (so that a
// sample read as an unsigned word is its own index).
const SHORT* ShapeTable() {
    // A function's static is built once, on the first call, even if several threads arrive
    // together; later calls only fetch the pointer.
    static const struct Table {
        SHORT v[65536];
        Table() {
            for (int s = -32768; s <= 32767; ++s) {
                double x = s;
                // An input of 1 gives 1762.7, stored as 1762. The ends of the range give about
                // 22180 in size, so the clamp below is not reached with this factor.
                double r = 2000.0 * log(x + sqrt(x * x + 1));
                // The cast makes the index from the bit pattern: -1 goes to 65535.
                v[static_cast<WORD>(s)] = static_cast<SHORT>(r > 32767    ? 32767
                                                             : r < -32767 ? -32767
                                                                          : trunc(r));
            }
        }
    } table;
    return table.v;
}

// The shaped value of every 8-bit sample: the 16-bit shape of the widened sample, narrowed.
const BYTE* ShapeTable8() {
    static const struct Table {
        BYTE v[256];
        Table() {
            // Builds the 16-bit table first if nothing has used it yet.
            const SHORT* shape = ShapeTable();
            for (int x = 0; x < 256; ++x)
                v[x] = Narrow8(shape[static_cast<WORD>(Widen8(static_cast<BYTE>(x)))]);
        }
    } table;
    return table.v;
}

// Eight 16-bit samples through the table. The samples come in as two 64-bit words and each
// result goes straight into its lane of the block written back, which keeps the work per
// sample to an index, a table read and an insert.
inline void Shape8Samples(BYTE* p, const SHORT* shape) {
#if defined(__SSE2__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Both words are read before anything is written, so working in place is fine, and memcpy and
    // the unaligned store put no demand on p's alignment. p must have 16 bytes. Sample 0 is in the
    // low bits of lo, which is why this branch needs a little-endian machine.
    ULONGLONG lo, hi;
    memcpy(&lo, p, 8);
    memcpy(&hi, p + 8, 8);
    __m128i r = _mm_cvtsi32_si128(static_cast<WORD>(shape[lo & 0xFFFF]));
    r = _mm_insert_epi16(r, shape[(lo >> 16) & 0xFFFF], 1);
    r = _mm_insert_epi16(r, shape[(lo >> 32) & 0xFFFF], 2);
    r = _mm_insert_epi16(r, shape[lo >> 48], 3);
    r = _mm_insert_epi16(r, shape[hi & 0xFFFF], 4);
    r = _mm_insert_epi16(r, shape[(hi >> 16) & 0xFFFF], 5);
    r = _mm_insert_epi16(r, shape[(hi >> 32) & 0xFFFF], 6);
    r = _mm_insert_epi16(r, shape[hi >> 48], 7);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), r);
#else
    for (int i = 0; i < 8; ++i)
        WriteSample16(p + 2 * i, shape[static_cast<WORD>(ReadSample16(p + 2 * i))]);
#endif
}

// The curve has no memory and treats channels alike, so stereo is handled as twice as many
// samples. Bypass is shared between the interface and the streaming calls, and each access takes
// the lock.
class CDistortionProcessor : public CSampleProcessor, public IVDistortionParams {
  public:
    CDistortionProcessor() {
        CSingleLock lock(&m_ParamLock, TRUE);
        m_Bypass = 0;
    }
    STDMETHODIMP put_Bypass(LONG bypass) override {
        CSingleLock lock(&m_ParamLock, TRUE);
        m_Bypass = bypass;
        return S_OK;
    }
    STDMETHODIMP get_Bypass(LONG* bypass) override {
        CheckPointer(bypass, E_POINTER);
        CSingleLock lock(&m_ParamLock, TRUE);
        *bypass = m_Bypass;
        return S_OK;
    }
    HRESULT Process8Mono(BYTE* p, LONG bytes) override { return Shape8(p, bytes); }
    HRESULT Process8Stereo(BYTE* p, LONG frames) override { return Shape8(p, frames * 2); }
    HRESULT Process16Mono(BYTE* p, LONG samples) override { return Shape16(p, samples); }
    HRESULT Process16Stereo(BYTE* p, LONG frames) override { return Shape16(p, frames * 2); }

  protected:
    bool Bypassed() {
        CSingleLock lock(&m_ParamLock, TRUE);
        // Any nonzero value bypasses, while get_Bypass returns the number just as it was put.
        return m_Bypass != 0;
    }
    HRESULT Shape8(BYTE* p, LONG n) {
        if (Bypassed()) return S_OK;
        const BYTE* shape = ShapeTable8();
        for (LONG i = 0; i < n; ++i) p[i] = shape[p[i]];
        return S_OK;
    }
    HRESULT Shape16(BYTE* p, LONG samples) {
        // Read once per call, so a change made meanwhile takes effect with the next call. The
        // untouched buffer is the bypassed output.
        if (Bypassed()) return S_OK;
        const SHORT* shape = ShapeTable();
        LONG i = 0;
        // Whole blocks of eight first, then the rest singly: 19 samples make two blocks and three
        // single steps.
        for (; i + 8 <= samples; i += 8) Shape8Samples(p + 2 * i, shape);
        for (; i < samples; ++i)
            WriteSample16(p + 2 * i, shape[static_cast<WORD>(ReadSample16(p + 2 * i))]);
        return S_OK;
    }

    CCriticalSection m_ParamLock;
    LONG m_Bypass = 0;
};

// Filter and processor are one object, so the interface handed out below sets the very field that
// the Process calls read.
class CDistortionFilter : public CEffectFilter, public CDistortionProcessor {
  public:
    CDistortionFilter(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr)
        : CEffectFilter(pName, pUnk, CLSID_Distortion, phr, this, CLSID_DistortionPage, &kSetup) {}
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
        auto* f = new (std::nothrow) CDistortionFilter(nullptr, pUnk, phr);
        if (!f) *phr = E_OUTOFMEMORY;
        return f;
    }
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        // The cast picks the right one of the object's several interface pointers; other ids go to
        // the base class.
        if (riid == IID_IVDistortionParams)
            return GetInterface(static_cast<IVDistortionParams*>(this), ppv);
        return CEffectFilter::NonDelegatingQueryInterface(riid, ppv);
    }
};

// One check box: Bypass.
class CDistortionPage : public CEffectPage<IVDistortionParams> {
  public:
    explicit CDistortionPage(LPUNKNOWN pUnk)
        : CEffectPage<IVDistortionParams>(pUnk, IID_IVDistortionParams) {}
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
        auto* page = new (std::nothrow) CDistortionPage(pUnk);
        if (!page) *phr = E_OUTOFMEMORY;
        return page;
    }
    // The filter already has the value, so applying only makes it the one that a later Cancel
    // returns to.
    HRESULT OnApplyChanges() override {
        m_pParams->get_Bypass(&m_SavedBypass);
        return S_OK;
    }

  protected:
    void RestoreParameters() override { m_pParams->put_Bypass(m_SavedBypass); }
    void InitControls(HWND hDlg) override {
        m_pParams->get_Bypass(&m_SavedBypass);
        CheckDlgButton(hDlg, IDC_BYPASS, m_SavedBypass ? BST_CHECKED : BST_UNCHECKED);
    }
    void OnCommand(int id, int) override {
        if (id != IDC_BYPASS) return;
        m_pParams->put_Bypass(IsDlgButtonChecked(m_Dlg, IDC_BYPASS) == BST_CHECKED ? 1 : 0);
        MarkDirty();
    }
    void OnScroll(HWND) override {}

    LONG m_SavedBypass = 0;
};

}  // namespace

CFactoryTemplate g_Templates[] = {
    {u"Quorvel Distortion", &CLSID_Distortion, CDistortionFilter::CreateInstance, nullptr, nullptr},
    {u"Distortion Property Page", &CLSID_DistortionPage, CDistortionPage::CreateInstance, nullptr,
     nullptr}};
// Must equal the number of entries in g_Templates, since the base classes' class factory code
// walks the array by this count. Both are found by name, so they stay outside the unnamed
// namespace.
int g_cTemplates = 2;

STDAPI DllRegisterServer() {
    return AMovieDllRegisterServer();
}
STDAPI DllUnregisterServer() {
    return AMovieDllUnregisterServer();
}
