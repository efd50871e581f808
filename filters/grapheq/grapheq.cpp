// The graphic equalizer: each channel runs through up to ten fixed second-order band-pass
// sections (fewer at 11025 and 22050 Hz, where the top octaves lie above the band), each
// section's output weighted by its band's gain, summed, and scaled by the main gain.
#include <initguid.h>

#include <afxmt.h>
#include <math.h>
#include <streams.h>

#include "effect.h"
#include "effectpage.h"
#include "resource.h"
#include "vgrapheq.h"

namespace {

const AMOVIESETUP_FILTER kSetup = {&CLSID_GraphicEq, u"Quorvel Graphic Equalizer", MERIT_DO_NOT_USE,
                                   2, g_sudEffectPins};

constexpr int kBands = 10, kMain = 10, kIndices = 11;

// The sections' coefficients, single-precision constants used in double.
struct Section {
    float a1, a2, b0, b2;
};
constexpr Section kSections[kBands] = {
    {-1.9968f, 0.9969f, 0.0016f, -0.0016f},  {-1.9937f, 0.9937f, 0.0031f, -0.0031f},
    {-1.9872f, 0.9875f, 0.0062f, -0.0062f},  {-1.9739f, 0.9752f, 0.0124f, -0.0124f},
    {-1.946f, 0.951f, 0.0245f, -0.0245f},    {-1.885f, 0.9042f, 0.0479f, -0.0479f},
    {-1.7435f, 0.8167f, 0.0916f, -0.09162f}, {-1.3963f, 0.6614f, 0.1693f, -0.1693f},
    {-0.5435f, 0.40321f, 0.2984f, -0.2984f}, {0.6173f, 0.4365f, 0.2818f, -0.2818f},
};

// G(i) = (i / 255)^3 rounded to four places, for i = 0..255.
const double* GainTable() {
    static const struct Table {
        double g[256];
        Table() {
            for (int i = 0; i < 256; ++i) {
                double x = i / 255.0;
                g[i] = round(x * x * x * 10000) / 10000;
            }
        }
    } table;
    return table.g;
}

// The gain of an index; indices outside 0..255 take the nearest end of the table.
inline double Gain(const double* table, LONG index) {
    return table[index < 0 ? 0 : index > 255 ? 255 : index];
}

// One channel: its sections with their histories, and the gain indices.
class CEqChannel {
  public:
    explicit CEqChannel(double rate) { SetRate(rate); }

    // The band count and coefficients for a rate; the histories carry on.
    void SetRate(double rate) {
        LONG whole = static_cast<LONG>(SaturateDouble(rate, 0, 2147483647));
        m_n = whole == 11025 ? 8 : whole == 22050 ? 9 : 10;
        for (int j = 0; j < m_n; ++j) {
            const Section& s = kSections[j + kBands - m_n];
            m_slots[j].a1 = s.a1;
            m_slots[j].a2 = s.a2;
            m_slots[j].b0 = s.b0;
            m_slots[j].b2 = s.b2;
        }
    }
    void SetGains(const LONG (&indices)[kIndices]) {
        const double* table = GainTable();
        for (int i = 0; i < kIndices; ++i) m_gains[i] = Gain(table, indices[i]);
    }

    double Process(double x) {
        double s = 0;
        for (int j = 0; j < m_n; ++j) {
            Slot& k = m_slots[j];
            double y = k.b0 * x + k.b2 * k.x2 - k.a1 * k.y1 - k.a2 * k.y2;
            k.x2 = k.x1;
            k.x1 = x;
            k.y2 = k.y1;
            k.y1 = y;
            s += y * m_gains[j];
        }
        m_out = m_gains[kMain] * s * 5.0;
        return m_out;
    }
    double LastOutput() const { return m_out; }

  private:
    struct Slot {
        double a1 = 0, a2 = 0, b0 = 0, b2 = 0;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    int m_n = 10;
    Slot m_slots[kBands];
    double m_gains[kIndices] = {};
    double m_out = 0;
};

class CGraphEqProcessor : public CSampleProcessor, public IVGraphEqParams {
  public:
    CGraphEqProcessor() : m_Left(44100), m_Right(44100) {
        CSingleLock lock(&m_ParamLock, TRUE);
        for (LONG& i : m_Indices) i = 128;
        m_Left.SetGains(m_Indices);
        m_Right.SetGains(m_Indices);
    }

#define ZEL_EQ_BAND(name, n)                        \
    STDMETHODIMP put_##name(LONG index) override {  \
        return Put(n, index);                       \
    }                                               \
    STDMETHODIMP get_##name(LONG* index) override { \
        return Get(n, index);                       \
    }
    ZEL_EQ_BAND(Band0, 0)
    ZEL_EQ_BAND(Band1, 1)
    ZEL_EQ_BAND(Band2, 2)
    ZEL_EQ_BAND(Band3, 3)
    ZEL_EQ_BAND(Band4, 4)
    ZEL_EQ_BAND(Band5, 5)
    ZEL_EQ_BAND(Band6, 6)
    ZEL_EQ_BAND(Band7, 7)
    ZEL_EQ_BAND(Band8, 8)
    ZEL_EQ_BAND(Band9, 9)
    ZEL_EQ_BAND(Main, kMain)
#undef ZEL_EQ_BAND

    void SetWaveFormat(const WAVEFORMATEX* pwfx) override {
        CSampleProcessor::SetWaveFormat(pwfx);
        CSingleLock lock(&m_ParamLock, TRUE);
        m_Left.SetRate(m_wfx.nSamplesPerSec);
        m_Right.SetRate(m_wfx.nSamplesPerSec);
    }

    HRESULT Process8Mono(BYTE* p, LONG bytes) override {
        return Filter(p, bytes, 1, false);
    }
    HRESULT Process8Stereo(BYTE* p, LONG frames) override {
        return Filter(p, frames, 2, false);
    }
    HRESULT Process16Mono(BYTE* p, LONG samples) override {
        return Filter(p, samples, 1, true);
    }
    HRESULT Process16Stereo(BYTE* p, LONG frames) override {
        return Filter(p, frames, 2, true);
    }

  protected:
    HRESULT Put(int n, LONG index) {
        CSingleLock lock(&m_ParamLock, TRUE);
        m_Indices[n] = index;
        m_Left.SetGains(m_Indices);
        m_Right.SetGains(m_Indices);
        return S_OK;
    }
    HRESULT Get(int n, LONG* index) {
        CheckPointer(index, E_POINTER);
        CSingleLock lock(&m_ParamLock, TRUE);
        *index = m_Indices[n];
        return S_OK;
    }

    HRESULT Filter(BYTE* p, LONG frames, int channels, bool wide) {
        // The channel objects are used under the lock for the whole buffer.
        CSingleLock lock(&m_ParamLock, TRUE);
        CEqChannel* chans[2] = {&m_Left, &m_Right};
        const LONG samples = frames * channels;
        for (LONG i = 0; i < samples; ++i) {
            CEqChannel* ch = chans[i & (channels - 1)];
            if (wide) {
                ch->Process(ReadSample16(p + 2 * i));
                WriteSample16(p + 2 * i,
                              static_cast<SHORT>(SaturateDouble(ch->LastOutput(), -32768, 32767)));
            } else {
                ch->Process(Widen8(p[i]));
                p[i] = Narrow8(SaturateDouble(ch->LastOutput(), -32768, 32767));
            }
        }
        return S_OK;
    }

    CCriticalSection m_ParamLock;
    LONG m_Indices[kIndices];
    CEqChannel m_Left, m_Right;
};

class CGraphEqFilter : public CEffectFilter, public CGraphEqProcessor {
  public:
    CGraphEqFilter(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr)
        : CEffectFilter(pName, pUnk, CLSID_GraphicEq, phr, this, CLSID_GraphicEqPage, &kSetup) {}
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
        auto* f = new (std::nothrow) CGraphEqFilter(nullptr, pUnk, phr);
        if (!f) *phr = E_OUTOFMEMORY;
        return f;
    }
    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IVGraphEqParams)
            return GetInterface(static_cast<IVGraphEqParams*>(this), ppv);
        return CEffectFilter::NonDelegatingQueryInterface(riid, ppv);
    }
};

// Eleven inverted sliders (top = 255), each with a read-only field showing its index.
class CGraphEqPage : public CEffectPage<IVGraphEqParams> {
  public:
    explicit CGraphEqPage(LPUNKNOWN pUnk)
        : CEffectPage<IVGraphEqParams>(pUnk, IID_IVGraphEqParams) {}
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) {
        auto* page = new (std::nothrow) CGraphEqPage(pUnk);
        if (!page) *phr = E_OUTOFMEMORY;
        return page;
    }
    HRESULT OnApplyChanges() override {
        ReadAll(m_Saved);
        return S_OK;
    }

  protected:
    struct Column {
        int slider, edit;
        HRESULT (STDMETHODCALLTYPE IVGraphEqParams::*put)(LONG);
        HRESULT (STDMETHODCALLTYPE IVGraphEqParams::*get)(LONG*);
    };
    static constexpr Column kColumns[kIndices] = {
        {IDC_SLIDER0, IDC_VALUE0, &IVGraphEqParams::put_Band0, &IVGraphEqParams::get_Band0},
        {IDC_SLIDER1, IDC_VALUE1, &IVGraphEqParams::put_Band1, &IVGraphEqParams::get_Band1},
        {IDC_SLIDER2, IDC_VALUE2, &IVGraphEqParams::put_Band2, &IVGraphEqParams::get_Band2},
        {IDC_SLIDER3, IDC_VALUE3, &IVGraphEqParams::put_Band3, &IVGraphEqParams::get_Band3},
        {IDC_SLIDER4, IDC_VALUE4, &IVGraphEqParams::put_Band4, &IVGraphEqParams::get_Band4},
        {IDC_SLIDER5, IDC_VALUE5, &IVGraphEqParams::put_Band5, &IVGraphEqParams::get_Band5},
        {IDC_SLIDER6, IDC_VALUE6, &IVGraphEqParams::put_Band6, &IVGraphEqParams::get_Band6},
        {IDC_SLIDER7, IDC_VALUE7, &IVGraphEqParams::put_Band7, &IVGraphEqParams::get_Band7},
        {IDC_SLIDER8, IDC_VALUE8, &IVGraphEqParams::put_Band8, &IVGraphEqParams::get_Band8},
        {IDC_SLIDER9, IDC_VALUE9, &IVGraphEqParams::put_Band9, &IVGraphEqParams::get_Band9},
        {IDC_SLIDER_MAIN, IDC_VALUE_MAIN, &IVGraphEqParams::put_Main, &IVGraphEqParams::get_Main},
    };

    void ReadAll(LONG (&values)[kIndices]) {
        for (int i = 0; i < kIndices; ++i) (m_pParams->*kColumns[i].get)(&values[i]);
    }
    void RestoreParameters() override {
        for (int i = 0; i < kIndices; ++i) (m_pParams->*kColumns[i].put)(m_Saved[i]);
    }
    void InitControls(HWND hDlg) override {
        ReadAll(m_Saved);
        for (int i = 0; i < kIndices; ++i) {
            SendDlgItemMessageW(hDlg, kColumns[i].slider, TBM_SETRANGE, FALSE, MAKELONG(0, 255));
            SendDlgItemMessageW(hDlg, kColumns[i].slider, TBM_SETPOS, TRUE,
                                static_cast<LPARAM>(255 - static_cast<LONGLONG>(m_Saved[i])));
            SetDlgItemInt(hDlg, kColumns[i].edit, static_cast<UINT>(m_Saved[i]), TRUE);
        }
    }
    // The fields are read-only: commands change nothing.
    void OnCommand(int, int) override {}
    void OnScroll(HWND control) override {
        for (const Column& c : kColumns) {
            if (!IsControl(control, c.slider)) continue;
            int index = 255 - static_cast<int>(SendMessageW(control, TBM_GETPOS, 0, 0));
            (m_pParams->*c.put)(index);
            MarkDirty();
            SetDlgItemInt(m_Dlg, c.edit, static_cast<UINT>(index), TRUE);
        }
    }

    LONG m_Saved[kIndices] = {};
};

}  // namespace

CFactoryTemplate g_Templates[] = {{u"Quorvel Graphic Equalizer", &CLSID_GraphicEq,
                                   CGraphEqFilter::CreateInstance, nullptr, nullptr},
                                  {u"Graphic Equalizer Property Page", &CLSID_GraphicEqPage,
                                   CGraphEqPage::CreateInstance, nullptr, nullptr}};
int g_cTemplates = 2;

STDAPI DllRegisterServer() {
    return AMovieDllRegisterServer();
}
STDAPI DllUnregisterServer() {
    return AMovieDllUnregisterServer();
}
