// The distortion: every sample through 2000 * asinh(s) (as ln(s + sqrt(s*s + 1))), clamped
// to +-32767 and truncated, unless bypassed. The 65536 results are worked out once.
#include <initguid.h>

#include <afxmt.h>
#include <math.h>
#include <string.h>
#include <streams.h>

#include "effect.h"
#include "effectpage.h"
#include "resource.h"
#include "vdistort.h"

namespace {

const AMOVIESETUP_FILTER kSetup = {&CLSID_Distortion, u"Quorvel Distortion", MERIT_DO_NOT_USE, 2,
                                   g_sudEffectPins};

// The shaped value of every 16-bit sample, indexed by the sample + 32768.
const SHORT* ShapeTable() {
    static const struct Table {
        SHORT v[65536];
        Table() {
            for (int s = -32768; s <= 32767; ++s) {
                double x = s;
                double r = 2000.0 * log(x + sqrt(x * x + 1));
                v[s + 32768] = static_cast<SHORT>(r > 32767    ? 32767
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
            const SHORT* shape = ShapeTable() + 32768;
            for (int x = 0; x < 256; ++x) v[x] = Narrow8(shape[Widen8(BYTE(x))]);
        }
    } table;
    return table.v;
}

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
        return m_Bypass != 0;
    }
    HRESULT Shape8(BYTE* p, LONG n) {
        if (Bypassed()) return S_OK;
        const BYTE* shape = ShapeTable8();
        for (LONG i = 0; i < n; ++i) p[i] = shape[p[i]];
        return S_OK;
    }
    HRESULT Shape16(BYTE* p, LONG samples) {
        if (Bypassed()) return S_OK;
        const SHORT* shape = ShapeTable() + 32768;
        LONG i = 0;
        // Eight samples are read before any is written back, so that the table reads do not
        // wait behind stores to the same buffer.
        for (; i + 8 <= samples; i += 8) {
            SHORT x[8];
            memcpy(x, p + 2 * i, sizeof x);
            for (SHORT& v : x) v = shape[v];
            memcpy(p + 2 * i, x, sizeof x);
        }
        for (; i < samples; ++i) WriteSample16(p + 2 * i, shape[ReadSample16(p + 2 * i)]);
        return S_OK;
    }

    CCriticalSection m_ParamLock;
    LONG m_Bypass = 0;
};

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
int g_cTemplates = 2;

STDAPI DllRegisterServer() {
    return AMovieDllRegisterServer();
}
STDAPI DllUnregisterServer() {
    return AMovieDllUnregisterServer();
}
